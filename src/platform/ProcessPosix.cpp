#include <malloc.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/Process.h"

namespace platform {

namespace {

void removeTemporaryAndEnd(int signal) {
    removeReplacementInProgress();
    // The handler was reset on entry: the signal now ends the process as it would have.
    ::raise(signal);
}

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

void prepareProcess() {
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction ending {};
    ending.sa_handler = removeTemporaryAndEnd;
    ending.sa_flags = SA_RESETHAND;
    ::sigemptyset(&ending.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &ending, nullptr);
}

unsigned long processId() {
    return static_cast<unsigned long>(::getpid());
}

std::size_t allocatedSize(void* block) {
    return ::malloc_usable_size(block);
}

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

}  // namespace platform
