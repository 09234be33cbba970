// Preloaded into the program under test: fails the completion of END.TXT as a disk can, so a test
// sees what the run does with an END.TXT it created but could not finish. CORVANE_END_FAULT picks
// the call: "close" (the close reports an I/O error after closing) or "check" (the file check
// right after the creation fails). Other files are left alone.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

int endMarker = -1;

std::string_view fault() {
    const char* chosen = std::getenv("CORVANE_END_FAULT");
    return chosen != nullptr ? chosen : "";
}

template <typename Call>
Call next(const char* name) {
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

int noted(int fd, const char* path, int flags) {
    if (fd >= 0 && (flags & O_CREAT) != 0 && std::string_view(path).ends_with("/END.TXT")) {
        endMarker = fd;
    }
    return fd;
}

int failed() {
    errno = EIO;
    return -1;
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
    if (fd == endMarker && fault() == "check") return failed();
    return next<int (*)(int, struct stat*)>("fstat")(fd, info);
}

int fstat64(int fd, struct stat64* info) {
    if (fd == endMarker && fault() == "check") return failed();
    return next<int (*)(int, struct stat64*)>("fstat64")(fd, info);
}

int close(int fd) {
    const int result = next<int (*)(int)>("close")(fd);
    if (fd != endMarker) return result;
    endMarker = -1;
    return fault() == "close" ? failed() : result;
}
}
