#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/FileIoWin32.h"
#include "platform/FolderLock.h"

namespace platform {

namespace {

// A name for a folder's objects: its identity, the volume's serial number and the folder's file
// index, the same whatever path leads to it (a link, a junction, a substituted drive, a short
// name). Only a folder that cannot be opened is named by its full path's spelling.
std::string folderObjectName(const std::string& folder) {
    char name[64];
    const HANDLE opened =
        ::CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION identity{};
    const bool known =
        opened != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(opened, &identity) != 0;
    if (opened != INVALID_HANDLE_VALUE) ::CloseHandle(opened);
    if (known) {
        std::snprintf(name, sizeof name, "Corvane-%08lx-%08lx%08lx", identity.dwVolumeSerialNumber,
                      identity.nFileIndexHigh, identity.nFileIndexLow);
        return name;
    }
    std::vector<char> full(32768);
    const DWORD length =
        ::GetFullPathNameA(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    std::string path =
        length > 0 && length < full.size() ? std::string(full.data(), length) : folder;
    ::CharUpperBuffA(path.data(), static_cast<DWORD>(path.size()));
    // FNV-1a: a name of fixed length whatever the path's.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    std::snprintf(name, sizeof name, "Corvane-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

volatile LONG64* startCount(void* view) {
    return static_cast<volatile LONG64*>(view);
}

LONG64 countNow(void* view) {
    return ::InterlockedCompareExchange64(startCount(view), 0, 0);
}

std::string startName(const std::string& starts, LONG64 number) {
    return starts + "-" + std::to_string(number);
}

}  // namespace

// The hold is a named mutex; starts are counted in a named section of shared memory, which lives
// as long as a run that counted in it. A run remembers the count its start made, and keeps an
// object named by that number for as long as it lives: a run that ends, however, leaves no start
// behind, as on POSIX.
FolderLock::FolderLock(const std::string& folder)
    : lockObject_(reinterpret_cast<FileHandle>(
          ::CreateMutexA(nullptr, FALSE, ("Global\\" + folderObjectName(folder)).c_str()))) {
    if (lockObject_ == 0) {
        setUpError_ = static_cast<int>(::GetLastError());
        lockObject_ = kNoFile;
        return;
    }
    // Sections in the global namespace ask for a privilege a cashier's account lacks; the
    // session's own namespace holds every run one calling program starts.
    startsName_ = "Local\\" + folderObjectName(folder) + "-starts";
    const HANDLE section = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                sizeof(LONG64), startsName_.c_str());
    if (section == nullptr) {
        setUpError_ = static_cast<int>(::GetLastError());
        return;
    }
    starts_ = reinterpret_cast<FileHandle>(section);
    startCount_ = ::MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LONG64));
    if (startCount_ == nullptr) setUpError_ = static_cast<int>(::GetLastError());
}

FolderLock::~FolderLock() {
    if (startMark_ != kNoFile) ::CloseHandle(handle(startMark_));
    if (startCount_ != nullptr) ::UnmapViewOfFile(startCount_);
    if (starts_ != kNoFile) ::CloseHandle(handle(starts_));
    if (lockObject_ == kNoFile) return;
    if (holdTaken_) ::ReleaseMutex(handle(lockObject_));
    ::CloseHandle(handle(lockObject_));
}

bool FolderLock::markStart(Error& error) {
    if (lockObject_ == kNoFile || startCount_ == nullptr) return fail(error, setUpError_);
    // The number's object comes before the count shows it, so every start a run can count is
    // there while its run lives. A number whose object exists is another run's, or is about to
    // be: this run takes the next, so no other process can keep it waiting here. The count
    // only grows, to the highest number taken.
    for (LONG64 number = countNow(startCount_) + 1;; ++number) {
        const HANDLE mark =
            ::CreateEventA(nullptr, TRUE, FALSE, startName(startsName_, number).c_str());
        if (mark == nullptr) return lastFailure(error);
        if (::GetLastError() == ERROR_ALREADY_EXISTS) {
            ::CloseHandle(mark);
            continue;
        }
        for (LONG64 seen = countNow(startCount_); seen < number;) {
            const LONG64 was =
                ::InterlockedCompareExchange64(startCount(startCount_), number, seen);
            if (was == seen) break;
            seen = was;
        }
        startMark_ = reinterpret_cast<FileHandle>(mark);
        start_ = number;
        return true;
    }
}

FolderLock::Wait FolderLock::acquire(std::chrono::milliseconds limit, Error& error) {
    if (lockObject_ == kNoFile) {
        fail(error, setUpError_);
        return Wait::Failed;
    }
    // An abandoned mutex belonged to a run that died: the folder is ours now.
    const DWORD waited =
        ::WaitForSingleObject(handle(lockObject_), static_cast<DWORD>(limit.count()));
    if (waited == WAIT_TIMEOUT) return Wait::RanOut;
    if (waited == WAIT_FAILED) {
        lastFailure(error);
        return Wait::Failed;
    }
    holdTaken_ = true;
    return Wait::Held;
}

std::optional<bool> FolderLock::newerRunStarted(Error& error) const {
    for (LONG64 later = countNow(startCount_); later > start_; --later) {
        const HANDLE mark = ::OpenEventA(SYNCHRONIZE, FALSE, startName(startsName_, later).c_str());
        if (mark != nullptr) {
            ::CloseHandle(mark);
            return true;
        }
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
            lastFailure(error);
            return std::nullopt;
        }
    }
    return false;
}

}  // namespace platform
