#pragma once
// One run per application folder at a time: a lock on the folder's identity that leaves no file,
// taken in the order the runs started, and the way a run learns that a newer one has started.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/FileIo.h"
#include "platform/SystemError.h"

namespace platform {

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

    // Whether a run that started in the folder since this one did is still there (a run that
    // has ended no longer counts); nothing, with the error, when the folder cannot be asked.
    std::optional<bool> newerRunStarted(Error& error) const;

  private:
    // What the hold is taken on: on POSIX the folder's own open descriptor, which carries the
    // marks too; on Windows a named mutex.
    FileHandle lockObject_;
    int setUpError_ = 0;  // why lockObject_ (or on Windows the count of starts) could not be made
#ifdef _WIN32
    // Windows counts starts in named shared memory; POSIX marks them on lockObject_ itself.
    FileHandle starts_ = kNoFile;     // the section that holds the count
    void* startCount_ = nullptr;      // the count of starts, mapped
    std::string startsName_;          // the section's name, which each start's object extends
    FileHandle startMark_ = kNoFile;  // the object of this run's start, while it lives
#endif
    std::int64_t start_ = 0;  // this run's mark
    bool holdTaken_ = false;  // whether acquire took the hold, to be given back at the end
};

}  // namespace platform
