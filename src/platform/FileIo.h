#pragma once
// Files beside the program: opened where they stand (no link followed, nothing that could block),
// read, written, renamed and removed. Nothing here throws; a failure says why in its Error.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SystemError.h"

namespace platform {

// The characters that end the folder part of a path.
#ifdef _WIN32
inline constexpr std::string_view kFolderSeparators = "\\:";
#else
inline constexpr std::string_view kFolderSeparators = "/";
#endif

// An open file: a descriptor on POSIX, a handle elsewhere; kNoFile when none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Write starts at the file's beginning, over what it held, and endFileHere cuts off the rest of the
// old content; Append writes every piece at its end and can read the file too.
enum class Access { Read, Write, Append };

// Opens a file beside the program: a link is not followed, a FIFO or device never makes the
// call wait, and anything but a regular file is refused. Writing creates the file or writes over
// it, and refuses a read-only file even to a superuser, as the calling program's platform does,
// and a file that another name links to (a hard link), whose bytes may lie outside the folder.
// Appending leaves the file open to other writers and to a rename. `created`, where given, tells
// whether this call made the file, also when it then fails: a file it made stays for the caller
// to remove.
FileHandle openRegularFile(const std::string& path, Access access, Error& error,
                           bool* created = nullptr);
// Up to `size` bytes; 0 at the end of the file; nothing on a failure.
std::optional<size_t> readSome(FileHandle file, char* buffer, size_t size, Error& error);
// Up to `size` bytes from the offset, the place where the next read or write goes unchanged.
std::optional<size_t> readAt(FileHandle file, std::uint64_t offset, char* buffer, size_t size,
                             Error& error);
bool writeAll(FileHandle file, std::string_view bytes, Error& error);
// Ends the file where the next write would go. A file written over is cut once written, never
// emptied first: emptying frees its space at once, and where the disk is told of every freed
// block the writer waits for the disk (milliseconds a file, on a file system mounted to discard).
bool endFileHere(FileHandle file, Error& error);
bool closeFile(FileHandle file, Error& error);
std::optional<std::uint64_t> fileSize(FileHandle file, Error& error);
// Gives the file the new name, replacing a file of that name.
bool renameFile(const std::string& from, const std::string& to, Error& error);

// Whether anything but a folder has that name; nothing, with the error, where the system cannot
// tell (a failing disk, a folder of the path that may not be searched).
std::optional<bool> existsAsNonFolder(const std::string& path, Error& error);
// How long a refused removal waits before its one more try: a scanner or an indexer that opened
// the file a moment ago has let it go by then.
inline constexpr std::chrono::milliseconds kRemovalRetryPause{75};
// Removes the file; a file that is not there counts as removed. A removal the system refuses is
// tried once more after kRemovalRetryPause.
bool removeFile(const std::string& path, Error& error);

}  // namespace platform
