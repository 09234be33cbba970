#pragma once
// A file's content replaced in one step: what INI and result writes go through, so that a reader
// never sees a half-written file and a run that dies leaves at most a temporary file behind, which
// the next holder of the folder removes.
#include <string>
#include <string_view>

#include "platform/FileIo.h"
#include "platform/SystemError.h"

namespace platform {

// How a replacement ended. Only Done puts the new bytes in place for good; after Refused the file
// holds its old bytes, or the new ones whole where the folder could not be flushed after the
// rename. The other two come from the in-place update of a file another program holds open
// (Windows): the holder may have read the file in between, so neither is a result to hand over.
enum class Replacement {
    Done,
    Refused,
    OldBytesBack,  // the update failed, and the old bytes were written back and read back
    Mixed,         // the update failed, and so did writing the old bytes back
};

// Replaces the file's content in one step through a temporary file of a unique name in the same
// folder: a reader sees the old or the new bytes, never a mix. The temporary file's data reaches
// the disk before the rename, and on POSIX the folder after it, so that a power cut leaves either
// content, never an empty file. Keeps the file's permissions (on Windows its attributes; access
// rights come from the folder); refuses a read-only file, a link or anything but a regular file;
// leaves no temporary file. A hard link is replaced by the rename like any file, so its other
// names keep their old bytes; Windows' write in place of a held file refuses one.
Replacement replaceFile(const std::string& path, std::string_view bytes, Error& error);

// Removes the temporary files that replacements of the file at `path` left when their process
// ended before it could (killed, or the power lost); only the folder's holder may call it. False
// when one of them stays or the folder cannot be read: `left` then names the first such file (or
// the folder) and `error` says why; every other one is removed all the same.
bool removeLeftTemporaries(const std::string& path, std::string& left, Error& error);

#ifdef _WIN32
// Writes bytes where the file's position stands, as writeAll does; a test hands in one that fails.
using WriteBytes = bool (*)(FileHandle file, std::string_view bytes, Error& error);

// The update of a file that another program holds open and lets others write, made where the
// file stands: the old bytes read, the new ones written over them, cut, flushed and read back.
// Where any step fails or what is read back differs, the old bytes are written back the same way
// (OldBytesBack, or Mixed where that fails too); `error` says why the update failed.
Replacement updateInPlace(const std::string& path, std::string_view bytes, Error& error,
                          WriteBytes write = writeAll);
#else
// Removes the temporary file of the replacement in progress, if any; safe in a signal handler,
// which is how a POSIX process that is told to end keeps its folder clean.
void removeReplacementInProgress();
#endif

}  // namespace platform
