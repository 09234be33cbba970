#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <malloc.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/TemporaryName.h"

namespace platform {

namespace {

bool isReadOnly(const struct stat& info) {
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

int descriptor(FileHandle file) {
    return static_cast<int>(file);
}

bool fail(Error& error, int code, bool notRegular = false) {
    error = {code, notRegular};
    return false;
}

// A link (ELOOP under O_NOFOLLOW) and a FIFO without a reader (ENXIO under O_NONBLOCK) are
// refused as what they are: no regular file.
bool openFailureIsNotRegular(int code) {
    return code == ELOOP || code == ENXIO;
}

// The temporary file a replacement is writing, for the signal handler: named before it is
// created, and no longer once it is renamed or removed.
char gTemporary[PATH_MAX];
volatile sig_atomic_t gTemporaryNamed = 0;

void nameTemporary(const std::string& temporary) {
    gTemporaryNamed = 0;
    if (temporary.size() >= sizeof gTemporary) return;
    std::memcpy(gTemporary, temporary.c_str(), temporary.size() + 1);
    gTemporaryNamed = 1;
}

void removeTemporaryAndEnd(int signal) {
    if (gTemporaryNamed) ::unlink(gTemporary);
    // The handler was reset on entry: the signal now ends the process as it would have.
    ::raise(signal);
}

// Opens the temporary file a replacement is written to: a new name in the file's folder,
// created exclusively, so no two writers can ever share one.
int createTemporary(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter = 0;
    for (;;) {
        temporary = temporaryName(path, static_cast<unsigned long>(::getpid()), counter++);
        nameTemporary(temporary);
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

}  // namespace

FileHandle openRegularFile(const std::string& path, Access access, Error& error) {
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (access != Access::Read) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && isReadOnly(info)) {
            fail(error, EACCES);
            return kNoFile;
        }
        flags |= O_CREAT | (access == Access::Append ? O_RDWR | O_APPEND : O_WRONLY | O_TRUNC);
    } else {
        flags |= O_RDONLY;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        fail(error, errno, openFailureIsNotRegular(errno));
        return kNoFile;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int code = S_ISDIR(info.st_mode) ? EISDIR : 0;
        ::close(fd);
        fail(error, code, code == 0);
        return kNoFile;
    }
    return fd;
}

std::optional<std::uint64_t> fileSize(FileHandle file, Error& error) {
    struct stat info {};
    if (::fstat(descriptor(file), &info) != 0) {
        fail(error, errno);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool renameFile(const std::string& from, const std::string& to, Error& error) {
    return ::rename(from.c_str(), to.c_str()) == 0 || fail(error, errno);
}

unsigned long processId() {
    return static_cast<unsigned long>(::getpid());
}

std::size_t allocatedSize(void* block) {
    return ::malloc_usable_size(block);
}

LocalTime localTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / 1'000'000),
            static_cast<int>(local.tm_gmtoff / 60)};
}

std::optional<size_t> readSome(FileHandle file, char* buffer, size_t size, Error& error) {
    for (;;) {
        const ssize_t got = ::read(descriptor(file), buffer, size);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) {
            fail(error, errno);
            return std::nullopt;
        }
    }
}

std::optional<size_t> readAt(FileHandle file, std::uint64_t offset, char* buffer, size_t size,
                             Error& error) {
    for (;;) {
        const ssize_t got = ::pread(descriptor(file), buffer, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) {
            fail(error, errno);
            return std::nullopt;
        }
    }
}

bool writeAll(FileHandle file, std::string_view bytes, Error& error) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor(file), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A short write that sets no error number counts as no space.
        if (written <= 0) return fail(error, written < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool closeFile(FileHandle file, Error& error) {
    return ::close(descriptor(file)) == 0 || fail(error, errno);
}

bool replaceFile(const std::string& path, std::string_view bytes, Error& error) {
    struct stat original {};
    const bool existed = ::lstat(path.c_str(), &original) == 0;
    if (existed && !S_ISREG(original.st_mode)) return fail(error, 0, true);
    if (existed && isReadOnly(original)) return fail(error, EACCES);
    std::string temporary;
    const int fd = createTemporary(path, temporary);
    if (fd < 0) return fail(error, errno);
    bool written = writeAll(fd, bytes, error);
    if (written && existed && ::fchmod(fd, original.st_mode & 07777) != 0) {
        written = fail(error, errno);
    }
    if (::close(fd) != 0 && written) written = fail(error, errno);
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) written = fail(error, errno);
    if (!written) ::unlink(temporary.c_str());
    gTemporaryNamed = 0;
    return written;
}

void removeLeftTemporaries(const std::string& path) {
    const size_t cut = path.rfind('/') + 1;
    const std::string folder = cut == 0 ? "." : path.substr(0, cut);
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) return;
    while (const dirent* entry = ::readdir(entries)) {
        if (isTemporaryOf(entry->d_name, std::string_view(path).substr(cut))) {
            ::unlinkat(::dirfd(entries), entry->d_name, 0);
        }
    }
    ::closedir(entries);
}

void prepareProcess() {
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction ending {};
    ending.sa_handler = removeTemporaryAndEnd;
    ending.sa_flags = SA_RESETHAND;
    ::sigemptyset(&ending.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &ending, nullptr);
}

bool existsAsNonFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool removeFile(const std::string& path, Error& error) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT || fail(error, errno);
}

namespace {

// The absolute path with every link, "." and ".." resolved; nothing when a part of it is missing.
std::optional<std::string> resolvedPath(const char* path, Error& error) {
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr) {
        fail(error, errno);
        return std::nullopt;
    }
    std::string result = resolved;
    ::free(resolved);
    return result;
}

}  // namespace

std::optional<std::string> executablePath(Error& error) {
    // Started as `ld.so PROGRAM` the process is the loader's (it has no interpreter of its own
    // then): the program is the file the loader was given, which it names in AT_EXECFN.
    const auto* loaded = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (::getauxval(AT_BASE) == 0 && loaded != nullptr) return resolvedPath(loaded, error);
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            fail(error, errno);
            return std::nullopt;
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> startPath(const char* startedAs, Error& error) {
    if (startedAs == nullptr || std::strchr(startedAs, '/') == nullptr)
        return executablePath(error);
    struct stat info {};
    if (::lstat(startedAs, &info) != 0) {
        fail(error, errno);
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        fail(error, EISDIR);
        return std::nullopt;
    }
    // Only the folder is resolved: the last part may be a link to the program in another folder.
    const std::string_view given = startedAs;
    const size_t cut = given.rfind('/');
    const std::string folder(cut == 0 ? "/" : given.substr(0, cut));
    auto path = resolvedPath(folder.c_str(), error);
    if (!path) return std::nullopt;
    if (path->back() != '/') *path += '/';
    return path->append(given.substr(cut + 1));
}

std::string errorText(const Error& error) {
    std::string text = error.notRegular ? "Not a regular file" : std::strerror(error.code);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
}

char userDecimalSymbol() {
    const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", nullptr);
    if (user == nullptr) return '.';
    const char* symbol = ::nl_langinfo_l(RADIXCHAR, user);
    const char result = std::strlen(symbol) == 1 ? symbol[0] : '.';
    ::freelocale(user);
    return result;
}

long double decimalToLongDouble(const std::string& text) {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return ::strtold_l(text.c_str(), nullptr, c);
}

namespace {

// A run's start on a clock every process shares, in nanoseconds: the place of its mark in the
// folder's range of record locks.
std::int64_t startInstant() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Whether a lock of another open folder description lies within [start, start + length), length
// 0 meaning up to the end. A query that fails counts as one found: the caller then waits, or
// leaves END.TXT to the other run.
bool othersMarked(int folder, std::int64_t start, std::int64_t length) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    return ::fcntl(folder, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

bool setMark(int folder, short type, std::int64_t at) {
    struct flock mark {};
    mark.l_type = type;
    mark.l_whence = SEEK_SET;
    mark.l_start = at;
    mark.l_len = 1;
    return ::fcntl(folder, F_OFD_SETLK, &mark) == 0;
}

}  // namespace

// The marks are shared record locks on the folder (a folder opens for reading only, so shared
// ones are all it can take), one byte each at the run's start instant; the hold is a flock on it.
// Both kinds go with the process, however it ends.
FolderLock::FolderLock(const std::string& folder)
    : hold_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      openError_(hold_ == kNoFile ? errno : 0) {}

FolderLock::~FolderLock() {
    if (hold_ == kNoFile) return;
    if (held_) ::flock(descriptor(hold_), LOCK_UN);
    ::close(descriptor(hold_));
}

bool FolderLock::markStart(Error& error) {
    if (hold_ == kNoFile) return fail(error, openError_);
    for (;;) {
        start_ = startInstant();
        if (!setMark(descriptor(hold_), F_RDLCK, start_)) return fail(error, errno);
        // Two runs that read the same instant could not tell which is newer: both take another.
        if (!othersMarked(descriptor(hold_), start_, 1)) return true;
        setMark(descriptor(hold_), F_UNLCK, start_);
    }
}

FolderLock::Wait FolderLock::acquire(std::chrono::milliseconds limit, Error& error) {
    if (hold_ == kNoFile) {
        fail(error, openError_);
        return Wait::Failed;
    }
    // Neither marks nor flock have a timed wait; polling keeps the process free of signals and
    // threads.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // In the order of their starts: a run that started earlier ends before a newer one
        // begins, so the newer one is still marked when the earlier one looks for it.
        if (!othersMarked(descriptor(hold_), 0, start_)) {
            if (::flock(descriptor(hold_), LOCK_EX | LOCK_NB) == 0) break;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                fail(error, errno);
                return Wait::Failed;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return Wait::RanOut;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    held_ = true;
    return Wait::Held;
}

bool FolderLock::newerRunStarted() const {
    return othersMarked(descriptor(hold_), start_ + 1, 0);
}

}  // namespace platform
