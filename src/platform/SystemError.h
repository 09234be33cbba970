#pragma once
// Why a call into the operating system failed, and the system's own words for it. Every seam call
// that can fail fills an Error; the layers above turn it into the system's messages.
#include <string>

namespace platform {

// The system's error number, or a file that is not a regular file (of its own, where `linked`), or
// bytes read back that differ from those written.
struct Error {
    int code = 0;
    bool notRegular = false;
    bool linked = false;
    bool readBackDiffers = false;
};

// Records why a call failed; false, so that a failing call can end with it.
inline bool fail(Error& error, int code, bool notRegular = false) {
    error = {code, notRegular, false};
    return false;
}

// Records that a file to be written has more names than its own: a write would reach the file
// behind another one too, which may lie outside the program's folder. False, as fail.
inline bool failLinked(Error& error) {
    error = {0, true, true};
    return false;
}

#ifdef _WIN32
// Records the calling thread's last error (GetLastError); false, as fail.
bool lastFailure(Error& error);

// The system's words for an error number, without trailing blanks and full stops; empty where
// the system has none.
std::string systemWords(unsigned long code);
#endif

// The system's description of an error, without trailing blanks and full stops.
std::string errorText(const Error& error);

// Whether the error says that nothing of the name is there (nor a folder of its path).
bool isNotFound(const Error& error);

}  // namespace platform
