#pragma once
// What the Win32 files of the seam share about file handles.
#include <windows.h>

#include "platform/FileIo.h"

namespace platform {

inline HANDLE handle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

// What a file opened is for: a file to be written must have no other name (a hard link), so that
// nothing is written through to a file that may lie outside the program's folder.
enum class Use { Reading, Writing };

// Whether the file is a regular one: on disk, neither a folder nor a reparse point (a link or a
// junction), and for writing of one name only. False with the reason where it is not, or where
// the system cannot tell.
bool checkRegular(HANDLE file, Use use, Error& error);

}  // namespace platform
