/*
 * Takes the thread's last error into an Error and words it: a message of the program's own for a
 * flagged Error, else the system's text, else one built from the bare number.
 */
#include <windows.h>

#include "platform/SystemError.h"
#include "text/Messages.h"

namespace platform {

bool lastFailure(Error& error) {
    // Must directly follow the failing call, since another system call may replace the number.
    return fail(error, static_cast<int>(::GetLastError()));
}

std::string systemWords(unsigned long code) {
    char* buffer = nullptr;
    // The system allocates the text and stores its address in buffer, which stays null on failure;
    // LocalFree accepts both.
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? std::string(buffer, length) : std::string();
    ::LocalFree(buffer);
    // Unsigned, so that letters above 0x7F are not negative and trimmed as blanks.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::string errorText(const Error& error) {
    if (error.linked) return message::kLinkedFile;
    if (error.notRegular) return message::kNotRegularFile;
    if (error.readBackDiffers) return message::kReadBackDiffers;
    std::string text = systemWords(static_cast<DWORD>(error.code));
    return text.empty() ? message::systemError(error.code) : text;
}

bool isNotFound(const Error& error) {
    return !error.notRegular &&
           (error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND);
}

}  // namespace platform
