#pragma once
// A file's content replaced in one step: what INI and result writes go through, so that a reader
// never sees a half-written file and a run that dies leaves at most a temporary file behind, which
// the next holder of the folder removes.
#include <string>
#include <string_view>

#include "platform/SystemError.h"

namespace platform {

// Replaces the file's content in one step through a temporary file of a unique name in the same
// folder: a reader sees the old or the new bytes, never a mix. Keeps the file's permissions (on
// Windows its attributes; access rights come from the folder);
// refuses a read-only file, a link or anything but a regular file; leaves no temporary file. A
// hard link is replaced by the rename like any file, so its other names keep their old bytes;
// Windows' write in place of a held file refuses one.
bool replaceFile(const std::string& path, std::string_view bytes, Error& error);

// Removes the temporary files that replacements of the file at `path` left when their process
// ended before it could (killed, or the power lost); only the folder's holder may call it. False
// when one of them stays or the folder cannot be read: `left` then names the first such file (or
// the folder) and `error` says why; every other one is removed all the same.
bool removeLeftTemporaries(const std::string& path, std::string& left, Error& error);

#ifndef _WIN32
// Removes the temporary file of the replacement in progress, if any; safe in a signal handler,
// which is how a POSIX process that is told to end keeps its folder clean.
void removeReplacementInProgress();
#endif

}  // namespace platform
