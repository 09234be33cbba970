#pragma once
// The system's own descriptions of the failures the tests bring about, as the program reports
// them on this platform.
#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/SystemError.h"

// Opening a file that is not there.
inline std::string noSuchFileText() {
#ifdef _WIN32
    return platform::errorText({ERROR_FILE_NOT_FOUND, false});
#else
    return platform::errorText({ENOENT, false});
#endif
}

// Replacing a read-only file.
inline std::string readOnlyText() {
#ifdef _WIN32
    return platform::errorText({ERROR_ACCESS_DENIED, false});
#else
    return platform::errorText({EACCES, false});
#endif
}

// Opening or replacing anything but a regular file beside the program.
inline std::string notRegularText() {
    return platform::errorText({0, true});
}

// Writing to a file whose name a folder has.
inline std::string folderInTheWayText() {
#ifdef _WIN32
    return platform::errorText({ERROR_ACCESS_DENIED, false});
#else
    return platform::errorText({EISDIR, false});
#endif
}
