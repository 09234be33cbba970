#pragma once
// Every call into the operating system that the core makes, behind one seam: the POSIX
// implementations live in PlatformPosix.cpp, and a port adds its own file beside it. Nothing
// here throws; the layers above turn failures into the system's messages.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Why a call failed: the system's error number, or a file that is not a regular file.
struct Error {
    int code = 0;
    bool notRegular = false;
};

// Write empties the file; Append writes every piece at its end.
enum class Access { Read, Write, Append };

// Opens a file beside the program: a link is not followed, a FIFO or device never makes the
// call wait, and anything but a regular file is refused. Writing creates the file or empties it,
// and refuses a read-only file even to a superuser, as the calling program's platform does.
FileHandle openRegularFile(const std::string& path, Access access, Error& error);
// Up to `size` bytes; 0 at the end of the file; nothing on a failure.
std::optional<size_t> readSome(FileHandle file, char* buffer, size_t size, Error& error);
bool writeAll(FileHandle file, std::string_view bytes, Error& error);
bool closeFile(FileHandle file, Error& error);
std::optional<std::uint64_t> fileSize(FileHandle file, Error& error);
// Gives the file the new name, replacing a file of that name.
bool renameFile(const std::string& from, const std::string& to, Error& error);

// Replaces the file's content in one step through a temporary file of a unique name in the same
// folder: a reader sees the old or the new bytes, never a mix. Keeps the file's permissions (on
// Windows its attributes; access rights come from the folder);
// refuses a read-only file, a link or anything but a regular file; leaves no temporary file.
bool replaceFile(const std::string& path, std::string_view bytes, Error& error);

// True for anything of that name but a folder.
bool existsAsNonFolder(const std::string& path);
// Removes the file; a file that is not there counts as removed.
bool removeFile(const std::string& path, Error& error);

// The running program's own path; nothing when the system cannot tell it.
std::optional<std::string> executablePath(Error& error);

// This process's id.
unsigned long processId();

// The local date and time now, and how far local time is ahead of UTC.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
    int utcOffsetMinutes;
};
LocalTime localTimeNow();

// The system's description of an error, without trailing blanks and full stops.
std::string errorText(const Error& error);

// The decimal symbol of the user's locale settings; "." where it gives no single-byte symbol.
char userDecimalSymbol();
// A plain decimal number ("12.5e-3") at extended precision, correctly rounded, read as in the
// "C" locale whatever the process's locale is.
long double decimalToLongDouble(const std::string& text);

// How a wait for a folder's hold ended.
enum class Hold { Held, WaitRanOut, Failed };

// An exclusive hold on a folder for one process, released when the object goes; it leaves no
// file behind.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Waits for the hold at most `limit`; Failed, with the error, when the folder cannot be held
    // at all.
    Hold acquire(std::chrono::milliseconds limit, Error& error);

  private:
    FileHandle folder_;  // what the hold is taken on: the folder itself, or a named mutex
    Error openError_;    // why there is no folder_
    bool held_ = false;
};

}  // namespace platform
