#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include "platform/FileIoPosix.h"
#include "platform/FolderLock.h"

namespace platform {

namespace {

// A run's start on a clock every process shares, in nanoseconds: the place of its mark in the
// folder's range of record locks.
std::int64_t startInstant() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Whether a lock of another open folder description lies within [start, start + length), length
// 0 meaning up to the end; nothing, with errno set, when the query fails.
std::optional<bool> othersMarked(int folder, std::int64_t start, std::int64_t length) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    if (::fcntl(folder, F_OFD_GETLK, &probe) != 0) return std::nullopt;
    return probe.l_type != F_UNLCK;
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
    : lockObject_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      setUpError_(lockObject_ == kNoFile ? errno : 0) {}

FolderLock::~FolderLock() {
    if (lockObject_ == kNoFile) return;
    if (holdTaken_) ::flock(descriptor(lockObject_), LOCK_UN);
    ::close(descriptor(lockObject_));
}

bool FolderLock::markStart(Error& error) {
    if (lockObject_ == kNoFile) return fail(error, setUpError_);
    for (;;) {
        start_ = startInstant();
        if (!setMark(descriptor(lockObject_), F_RDLCK, start_)) return fail(error, errno);
        // Two runs that read the same instant could not tell which is newer: both take another.
        const auto sameInstant = othersMarked(descriptor(lockObject_), start_, 1);
        if (!sameInstant) return fail(error, errno);
        if (!*sameInstant) return true;
        setMark(descriptor(lockObject_), F_UNLCK, start_);
    }
}

FolderLock::Wait FolderLock::acquire(std::chrono::milliseconds limit, Error& error) {
    if (lockObject_ == kNoFile) {
        fail(error, setUpError_);
        return Wait::Failed;
    }
    // Neither marks nor flock have a timed wait; polling keeps the process free of signals and
    // threads.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // In the order of their starts: a run that started earlier ends before a newer one
        // begins, so the newer one is still marked when the earlier one looks for it.
        const auto earlierRuns = othersMarked(descriptor(lockObject_), 0, start_);
        if (!earlierRuns) {
            fail(error, errno);
            return Wait::Failed;
        }
        if (!*earlierRuns) {
            if (::flock(descriptor(lockObject_), LOCK_EX | LOCK_NB) == 0) break;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                fail(error, errno);
                return Wait::Failed;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return Wait::RanOut;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    holdTaken_ = true;
    return Wait::Held;
}

std::optional<bool> FolderLock::newerRunStarted(Error& error) const {
    const auto newer = othersMarked(descriptor(lockObject_), start_ + 1, 0);
    if (!newer) fail(error, errno);
    return newer;
}

}  // namespace platform
