#pragma once
// What the Win32 files of the seam share about file handles.
#include <windows.h>

#include "platform/FileIo.h"

namespace platform {

inline HANDLE handle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

// A regular file: on disk, neither a folder nor a reparse point (a link or a junction).
bool isRegular(HANDLE file);

}  // namespace platform
