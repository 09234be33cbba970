/*
 * Wraps the POSIX file calls and reports trouble by throwing Failure or, in replaceFileAtomically,
 * by returning the error number. Reading gathers a file into one string. Writing goes through
 * FileWriter, which must be ended with close(), because its destructor closes the descriptor
 * without writing what is still gathered. replaceFileAtomically instead fills a temporary file
 * beside the target and renames it into place.
 */
#include "shell/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include "shell/Failure.h"

namespace {

// Read-only means that nobody has a write bit: mode 0444 counts, mode 0464 does not.
bool isReadOnly(const struct stat& info) {
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Returns 0 or the error number; a short write that sets no errno counts as no space.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : ENOSPC;
        // A write may take fewer bytes than offered; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

// Opens for writing from the start; a read-only file is refused even for a superuser, as the
// calling program's platform refuses it.
int openForWriting(const std::string& path, int flags) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && isReadOnly(info)) {
        // Set by hand because FileWriter's constructor builds its message from errno when it gets
        // -1.
        errno = EACCES;
        return -1;
    }
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
}

}  // namespace

std::string applicationFolder() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the returned length alone marks the end of the path.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "./";
    return extractFilePath(std::string_view(buffer, static_cast<size_t>(length)));
}

std::string extractFilePath(std::string_view path) {
    const size_t separator = path.find_last_of('/');
    // "/opt/app/run" gives "/opt/app/"; a bare "run" gives the empty text.
    return std::string(separator == std::string_view::npos ? "" : path.substr(0, separator + 1));
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void deleteFile(const std::string& path) {
    ::unlink(path.c_str());
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

int openForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure("Cannot open file \"" + path + "\". " + systemErrorText(errno));
    return fd;
}

void closeFile(int descriptor) {
    ::close(descriptor);
}

std::string readWholeFile(const std::string& path) {
    const auto fail = [&](int error) {
        return Failure("Cannot open file \"" + path + "\". " + systemErrorText(error));
    };
    const int fd = openForReading(path);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Saved before the close, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw fail(error);
        }
        if (got == 0) break;
        content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return content;
}

namespace {

// The most bytes held back in memory, 65536, before they go to the file.
constexpr size_t kGatherLimit = 1 << 16;

}  // namespace

FileWriter::FileWriter(const std::string& path) : fd_(openForWriting(path, O_TRUNC)) {
    if (fd_ < 0) throw Failure("Cannot create file \"" + path + "\". " + systemErrorText(errno));
}

FileWriter::~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void FileWriter::write(std::string_view bytes) {
    // With 60000 bytes gathered, a piece of 10000 would pass the limit: the 60000 are flushed and
    // the 10000 gathered anew. A piece of 70000 is written directly, but after the flush, which
    // keeps the bytes in order.
    if (gathered_.size() + bytes.size() <= kGatherLimit) {
        gathered_ += bytes;
        return;
    }
    flush();
    if (bytes.size() < kGatherLimit) {
        gathered_ = bytes;
    } else if (writeAll(fd_, bytes) != 0) {
        throw Failure("Stream write error");
    }
}

void FileWriter::flush() {
    if (writeAll(fd_, gathered_) != 0) throw Failure("Stream write error");
    gathered_.clear();
}

void FileWriter::close() {
    // If this throws, fd_ is still set and the destructor closes it. On success fd_ becomes -1
    // below, so the descriptor is not closed twice.
    flush();
    ::close(std::exchange(fd_, -1));
}

void writeWholeFile(const std::string& path, std::string_view bytes) {
    FileWriter file(path);
    file.write(bytes);
    file.close();
}

int replaceFileAtomically(const std::string& path, std::string_view bytes) {
    struct stat original {};
    const bool existed = ::stat(path.c_str(), &original) == 0;
    // Checked up front because rename needs write permission on the folder, not on the file, and
    // would replace a read-only file.
    if (existed && (!S_ISREG(original.st_mode) || isReadOnly(original))) return EACCES;
    // A fixed name: a run killed half-way leaves at most this one file, which the next write
    // takes over.
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int error = writeAll(fd, bytes);
    // The mode given to open is cut by the umask, so the old permissions are set explicitly, and
    // before the rename, so that the file does not appear under its final name with other ones.
    if (error == 0 && existed && ::fchmod(fd, original.st_mode & 07777) != 0) error = errno;
    // close can report a write error of its own; an earlier error is kept, as it is the cause.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}
