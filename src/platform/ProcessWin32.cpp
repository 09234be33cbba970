#include <malloc.h>
#include <windows.h>

#include <vector>

#include "platform/Process.h"

namespace platform {

// A program of the GUI subsystem has no console whose signals it could take; a broken standard
// error fails its writes without ending anything.
void prepareProcess() {}

unsigned long processId() {
    return ::GetCurrentProcessId();
}

std::size_t allocatedSize(void* block) {
    return ::_msize(block);
}

std::optional<std::string> executablePath(Error& error) {
    std::vector<wchar_t> wide(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
        if (length == 0) {
            lastFailure(error);
            return std::nullopt;
        }
        if (length < wide.size()) {
            wide.resize(length);
            break;
        }
        wide.resize(wide.size() * 2);
    }
    // Every file is opened by its name in the system code page: a path that code page cannot
    // spell would lead somewhere else.
    // A conversion that fails spells no path at all: the folder would be the working folder's.
    BOOL lossy = FALSE;
    const int wideLength = static_cast<int>(wide.size());
    const int needed = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                             nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<size_t>(needed), '\0');
    if (needed == 0 || ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                             path.data(), needed, nullptr, &lossy) != needed) {
        lastFailure(error);
        return std::nullopt;
    }
    if (lossy) {
        fail(error, ERROR_NO_UNICODE_TRANSLATION);
        return std::nullopt;
    }
    return path;
}

// Windows keeps the executable's own path, as the calling program's platform does.
std::optional<std::string> startPath(const char*, Error& error) {
    return executablePath(error);
}

}  // namespace platform
