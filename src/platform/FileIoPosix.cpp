#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/FileIo.h"
#include "platform/FileIoPosix.h"

namespace platform {

namespace {

// A link (ELOOP under O_NOFOLLOW) and a FIFO without a reader (ENXIO under O_NONBLOCK) are
// refused as what they are: no regular file.
bool openFailureIsNotRegular(int code) {
    return code == ELOOP || code == ENXIO;
}

}  // namespace

FileHandle openRegularFile(const std::string& path, Access access, Error& error, bool* created) {
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (access != Access::Read) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && isReadOnly(info)) {
            fail(error, EACCES);
            return kNoFile;
        }
        flags |= O_CREAT | (access == Access::Append ? O_RDWR | O_APPEND : O_WRONLY);
    } else {
        flags |= O_RDONLY;
    }
    // Made exclusively first, so the call knows the file is its own; else opened where it stands.
    int fd = access == Access::Read ? -1 : ::open(path.c_str(), flags | O_EXCL, 0666);
    const bool made = fd >= 0;
    if (created != nullptr) *created = made;
    if (!made) fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        fail(error, errno, openFailureIsNotRegular(errno));
        return kNoFile;
    }
    struct stat info {};
    // A check that cannot be made says why; it tells nothing about the file.
    if (::fstat(fd, &info) != 0) {
        fail(error, errno);
        ::close(fd);
        return kNoFile;
    }
    if (!S_ISREG(info.st_mode)) {
        const int code = S_ISDIR(info.st_mode) ? EISDIR : 0;
        ::close(fd);
        fail(error, code, code == 0);
        return kNoFile;
    }
    // A hard link is refused for writing as a symbolic one is: nothing is written through it.
    if (access != Access::Read && info.st_nlink > 1) {
        ::close(fd);
        failLinked(error);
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
        // pread takes its own offset and leaves the descriptor's position alone.
        const ssize_t got = ::pread(descriptor(file), buffer, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) {
            fail(error, errno);
            return std::nullopt;
        }
    }
}

bool writeAll(FileHandle file, std::string_view bytes, Error& error) {
    // A short write goes on with the rest: if 60 of 100 bytes are taken, the next call gets 40.
    // After a failure the file may hold part of the bytes.
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor(file), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A short write that sets no error number counts as no space.
        if (written <= 0) return fail(error, written < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool endFileHere(FileHandle file, Error& error) {
    // Moving by 0 from the current place only asks for the position, which after writeAll is the
    // end of the new content.
    const off_t end = ::lseek(descriptor(file), 0, SEEK_CUR);
    return (end >= 0 && ::ftruncate(descriptor(file), end) == 0) || fail(error, errno);
}

bool closeFile(FileHandle file, Error& error) {
    return ::close(descriptor(file)) == 0 || fail(error, errno);
}

std::optional<bool> existsAsNonFolder(const std::string& path, Error& error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return !S_ISDIR(info.st_mode);
    if (errno == ENOENT || errno == ENOTDIR) return false;
    fail(error, errno);
    return std::nullopt;
}

bool removeFile(const std::string& path, Error& error) {
    for (int attempt = 1;; ++attempt) {
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
        if (attempt == 2) return fail(error, errno);
        std::this_thread::sleep_for(kRemovalRetryPause);
    }
}

}  // namespace platform
