#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/FileIoPosix.h"
#include "platform/FileReplacement.h"
#include "text/TemporaryName.h"

namespace platform {

namespace {

// The temporary file a replacement is writing, for the signal handler: named before it is
// created, and no longer once it is renamed or removed.
char gTemporary[PATH_MAX];
volatile sig_atomic_t gTemporaryNamed = 0;

// The flag goes down before the buffer changes and up once the name is whole, so a handler that
// interrupts the copy never unlinks a partial path. A name too long for the buffer stays
// unregistered.
void nameTemporary(const std::string& temporary) {
    gTemporaryNamed = 0;
    if (temporary.size() >= sizeof gTemporary) return;
    std::memcpy(gTemporary, temporary.c_str(), temporary.size() + 1);
    gTemporaryNamed = 1;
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
        // Only a name already taken leads to another try, with the next counter value; other
        // failures return with errno set for the caller.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

// The folder of the file at `path`, as a path of its own.
std::string folderOf(const std::string& path) {
    const size_t cut = path.rfind('/') + 1;
    return cut == 0 ? "." : path.substr(0, cut);
}

// Flushes the folder's entries to the disk: a rename lasts through a power cut only once they are.
bool syncFolder(const std::string& path, Error& error) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(error, errno);
    const bool synced = ::fsync(fd) == 0 || fail(error, errno);
    ::close(fd);
    return synced;
}

Replacement refused(Error& error, int code, bool notRegular = false) {
    fail(error, code, notRegular);
    return Replacement::Refused;
}

}  // namespace

Replacement replaceFile(const std::string& path, std::string_view bytes, Error& error) {
    struct stat original {};
    const bool existed = ::lstat(path.c_str(), &original) == 0;
    // Only a file that is not there is a new one; a check that cannot be made says why.
    if (!existed && errno != ENOENT) return refused(error, errno);
    if (existed && !S_ISREG(original.st_mode)) return refused(error, 0, true);
    if (existed && isReadOnly(original)) return refused(error, EACCES);
    std::string temporary;
    const int fd = createTemporary(path, temporary);
    if (fd < 0) return refused(error, errno);
    bool written = writeAll(fd, bytes, error);
    if (written && existed && ::fchmod(fd, original.st_mode & 07777) != 0) {
        written = fail(error, errno);
    }
    // The data reaches the disk before the name points at it: else a power cut can leave the name
    // on an empty file.
    if (written && ::fdatasync(fd) != 0) written = fail(error, errno);
    if (::close(fd) != 0 && written) written = fail(error, errno);
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) written = fail(error, errno);
    if (!written) {
        Error ignored;
        removeFile(temporary, ignored);
    }
    gTemporaryNamed = 0;
    if (!written) return Replacement::Refused;
    return syncFolder(path, error) ? Replacement::Done : Replacement::Refused;
}

bool removeLeftTemporaries(const std::string& path, std::string& left, Error& error) {
    const size_t cut = path.rfind('/') + 1;
    const std::string folder = folderOf(path);
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) {
        left = folder;
        return fail(error, errno);
    }
    bool removedAll = true;
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryOf(entry->d_name, std::string_view(path).substr(cut))) continue;
        const std::string name = path.substr(0, cut) + entry->d_name;
        Error removal;
        if (!removeFile(name, removal) && removedAll) {
            left = name;
            error = removal;
            removedAll = false;
        }
    }
    ::closedir(entries);
    return removedAll;
}

void removeReplacementInProgress() {
    // unlink is among the calls POSIX allows in a signal handler.
    if (gTemporaryNamed) ::unlink(gTemporary);
}

}  // namespace platform
