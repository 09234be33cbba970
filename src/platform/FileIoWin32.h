#pragma once
// What the Win32 files of the seam share about file handles.
#include <windows.h>

#include "platform/FileIo.h"

namespace platform {

inline HANDLE handle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

// Whether the file is a regular one: on disk, neither a folder nor a reparse point (a link or a
// junction). False with the reason where it is not, or where the system cannot tell.
bool checkRegular(HANDLE file, Error& error);

}  // namespace platform
