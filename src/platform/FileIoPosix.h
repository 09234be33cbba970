#pragma once
// What the POSIX files of the seam share about files.
#include <sys/stat.h>

#include "platform/FileIo.h"

namespace platform {

inline int descriptor(FileHandle file) {
    return static_cast<int>(file);
}

// Whether nobody may write the file, whoever asks.
inline bool isReadOnly(const struct stat& info) {
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace platform
