// Preloaded into the program under test: fails a call of the run's hand-off as a disk can, so a
// test sees what the run does then. CORVANE_HAND_OFF_FAULT picks the call:
// - "close": the close of END.TXT reports an I/O error (after closing);
// - "check": the file check right after END.TXT's creation fails;
// - "checks from END.TXT": every file check (by descriptor or by name) fails from END.TXT's
//   creation on, as on a disk that has begun to fail;
// - "checks from the reply file", "writes from the reply file": every file check, or every write
//   to a file (standard error's aside), fails from the reply file's creation on;
// - "first name check of corvane.ini": the first check of corvane.ini by its name fails, as a
//   disk's passing fault does;
// - "query before END.TXT": the folder's lock cannot be asked once a result file has been renamed
//   into place, so the run cannot tell whether a newer run has started before it writes END.TXT;
// - "query after END.TXT": the same once END.TXT has been created;
// - "data flushes": every flush of a file's data to the disk (fdatasync) fails;
// - "folder flushes": every flush of a folder (fsync of a folder's descriptor) fails;
// - "first removal of the reply file", "removals of the reply file": the first removal of the
//   reply file once it has been written fails, or every one, as while a scanner has it open.
// Other files and calls are left alone.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace {

int endMarker = -1;
bool resultRenamed = false;
bool endMarkerCreated = false;
bool replyFileCreated = false;

std::string_view fault() {
    const char* chosen = std::getenv("CORVANE_HAND_OFF_FAULT");
    return chosen != nullptr ? chosen : "";
}

template <typename Call>
Call next(const char* name) {
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

int noted(int fd, const char* path, int flags) {
    if (fd < 0 || (flags & O_CREAT) == 0) return fd;
    if (std::string_view(path).ends_with("/END.TXT")) {
        endMarker = fd;
        endMarkerCreated = true;
    }
    if (std::string_view(path).ends_with("/temp.adpheadlines.xml")) replyFileCreated = true;
    return fd;
}

int failed() {
    errno = EIO;
    return -1;
}

bool lockQuery(int command) {
    return command == F_GETLK || command == F_OFD_GETLK;
}

bool checksFail() {
    return (fault() == "checks from END.TXT" && endMarkerCreated) ||
           (fault() == "checks from the reply file" && replyFileCreated);
}

bool checkFails(int fd) {
    return (fault() == "check" && fd >= 0 && fd == endMarker) || checksFail();
}

bool queryFails() {
    return (fault() == "query before END.TXT" && resultRenamed) ||
           (fault() == "query after END.TXT" && endMarkerCreated);
}

bool nameCheckFails(const char* path) {
    static bool resultChecked = false;
    if (fault() == "first name check of corvane.ini" && !resultChecked &&
        std::string_view(path).ends_with("/corvane.ini")) {
        resultChecked = true;
        return true;
    }
    return checksFail();
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return noted(next<int (*)(const char*, int, ...)>("open")(path, flags, mode), path, flags);
}

int open64(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return noted(next<int (*)(const char*, int, ...)>("open64")(path, flags, mode), path, flags);
}

int fstat(int fd, struct stat* info) {
    if (checkFails(fd)) return failed();
    return next<int (*)(int, struct stat*)>("fstat")(fd, info);
}

int fstat64(int fd, struct stat64* info) {
    if (checkFails(fd)) return failed();
    return next<int (*)(int, struct stat64*)>("fstat64")(fd, info);
}

// A check by name fails as one by descriptor does, on a disk that has begun to fail.
int lstat(const char* path, struct stat* info) {
    if (nameCheckFails(path)) return failed();
    return next<int (*)(const char*, struct stat*)>("lstat")(path, info);
}

int lstat64(const char* path, struct stat64* info) {
    if (nameCheckFails(path)) return failed();
    return next<int (*)(const char*, struct stat64*)>("lstat64")(path, info);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    if (fault() == "writes from the reply file" && replyFileCreated && fd != STDERR_FILENO) {
        return failed();
    }
    return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, size);
}

int close(int fd) {
    const int result = next<int (*)(int)>("close")(fd);
    if (fd != endMarker) return result;
    endMarker = -1;
    return fault() == "close" ? failed() : result;
}

int fdatasync(int fd) {
    if (fault() == "data flushes") return failed();
    return next<int (*)(int)>("fdatasync")(fd);
}

int fsync(int fd) {
    struct stat info {};
    if (fault() == "folder flushes" && next<int (*)(int, struct stat*)>("fstat")(fd, &info) == 0 &&
        S_ISDIR(info.st_mode)) {
        return failed();
    }
    return next<int (*)(int)>("fsync")(fd);
}

int unlink(const char* path) {
    static bool replyRemovalFailed = false;
    if (replyFileCreated && std::string_view(path).ends_with("/temp.adpheadlines.xml") &&
        (fault() == "removals of the reply file" ||
         (fault() == "first removal of the reply file" && !replyRemovalFailed))) {
        replyRemovalFailed = true;
        return failed();
    }
    return next<int (*)(const char*)>("unlink")(path);
}

int rename(const char* from, const char* to) {
    const int result = next<int (*)(const char*, const char*)>("rename")(from, to);
    const std::string_view target(to);
    if (result == 0 && (target.ends_with("/corvane.ini") || target.ends_with("/usecard.ini"))) {
        resultRenamed = true;
    }
    return result;
}

// The program calls fcntl itself (only a build with _FILE_OFFSET_BITS=64 calls fcntl64; the
// tests of such a build would find no fault, and fail). The third argument is an int, a pointer
// or nothing, by command; each travels in one 64-bit slot, so it is passed on as it came.
int fcntl(int fd, int command, ...) {
    va_list rest;
    va_start(rest, command);
    void* argument = va_arg(rest, void*);
    va_end(rest);
    if (lockQuery(command) && queryFails()) return failed();
    return next<int (*)(int, int, ...)>("fcntl")(fd, command, argument);
}
}
