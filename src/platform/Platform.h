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

// Write empties the file; Append writes every piece at its end and can read the file too.
enum class Access { Read, Write, Append };

// Opens a file beside the program: a link is not followed, a FIFO or device never makes the
// call wait, and anything but a regular file is refused. Writing creates the file or empties it,
// and refuses a read-only file even to a superuser, as the calling program's platform does.
// Appending leaves the file open to other writers and to a rename.
FileHandle openRegularFile(const std::string& path, Access access, Error& error);
// Up to `size` bytes; 0 at the end of the file; nothing on a failure.
std::optional<size_t> readSome(FileHandle file, char* buffer, size_t size, Error& error);
// Up to `size` bytes from the offset, the place where the next read or write goes unchanged.
std::optional<size_t> readAt(FileHandle file, std::uint64_t offset, char* buffer, size_t size,
                             Error& error);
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

// Removes the temporary files that replacements of the file at `path` left when their process
// ended before it could (killed, or the power lost); only the folder's holder may call it.
void removeLeftTemporaries(const std::string& path);

// Readies the process for a run that nobody may watch: a standard error that nobody reads any
// more ends nothing (its writes fail instead), and SIGTERM, SIGINT or SIGHUP remove the temporary
// file of a replacement in progress before the process ends as the signal asks.
void prepareProcess();

// True for anything of that name but a folder.
bool existsAsNonFolder(const std::string& path);
// Removes the file; a file that is not there counts as removed.
bool removeFile(const std::string& path, Error& error);

// The running program's own file, also where the dynamic loader was started with it; nothing when
// the system cannot tell it.
std::optional<std::string> executablePath(Error& error);
// The path the program was started by, made absolute. On POSIX that is `startedAs` (argv[0]) where
// it names a path (holds a '/'): its folder resolved against the working folder, its last part
// kept as given, so that a link to the program stands for the program in the link's folder.
// Otherwise (a name found through PATH, no argv[0]), and on Windows, the executable's own path.
// Nothing when that path is gone, is a folder, or its working folder is gone.
std::optional<std::string> startPath(const char* startedAs, Error& error);

// This process's id.
unsigned long processId();

// How many bytes a block from malloc holds: at least what was asked, the same until it is freed.
std::size_t allocatedSize(void* block);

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

// A run's place in its folder: its start, marked where every other run can see it, and an
// exclusive hold on the folder for one process at a time. Runs take the hold in the order they
// started. Nothing of it outlives the process, and it leaves no file behind.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Marks this run's start: from now on every run that started earlier counts it as newer.
    // False when the folder cannot be marked.
    bool markStart(Error& error);

    enum class Wait { Held, RanOut, Failed };
    // After markStart: waits at most `limit` until the runs that started earlier have ended and
    // the folder is free, then holds it.
    Wait acquire(std::chrono::milliseconds limit, Error& error);

    // Whether a run has started in the folder since this one did.
    bool newerRunStarted() const;

  private:
    FileHandle hold_;    // what the hold is taken on: the folder itself, or a mutex
    int openError_ = 0;  // why there is no hold_
#ifdef _WIN32
    // Windows counts starts in named shared memory; POSIX marks them on hold_ itself.
    FileHandle starts_ = kNoFile;  // the section that holds the count
    void* startCount_ = nullptr;   // the count of starts, mapped
#endif
    std::int64_t start_ = 0;  // this run's mark
    bool held_ = false;
};

}  // namespace platform
