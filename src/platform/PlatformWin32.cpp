#include <malloc.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/Platform.h"
#include "platform/TemporaryName.h"

namespace platform {

namespace {

// How long a replacement of a file that another program holds open is tried again, and the
// pause between the tries.
constexpr ULONGLONG kHeldFileRetryMs = 2000;
constexpr DWORD kHeldFileRetryPauseMs = 100;

HANDLE handle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

bool fail(Error& error, int code, bool notRegular = false) {
    error = {code, notRegular};
    return false;
}

bool lastFailure(Error& error) {
    return fail(error, static_cast<int>(::GetLastError()));
}

// A regular file: on disk, neither a folder nor a reparse point (a link or a junction).
bool isRegular(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    return ::GetFileType(file) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandle(file, &information) != 0 &&
           (information.dwFileAttributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Opens the temporary file a replacement is written to: a new name in the file's folder,
// created exclusively, so no two writers can ever share one.
HANDLE createTemporary(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter = 0;
    for (;;) {
        temporary = temporaryName(path, ::GetCurrentProcessId(), counter++);
        const HANDLE file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
}

// True when another program's open handle is what refused the rename: the file is not
// read-only (that is refused before), so a denied access is a holder too.
bool heldByAnother(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// Writes the bytes over the file where it stands, as the profile functions update a file that
// another program holds open: only a holder that lets others write allows it.
bool writeInPlace(const std::string& path, std::string_view bytes, Error& error) {
    const HANDLE file = ::CreateFileA(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastFailure(error);
    bool written = isRegular(file) || fail(error, 0, true);
    written = written && writeAll(reinterpret_cast<FileHandle>(file), bytes, error);
    if (written && ::SetEndOfFile(file) == 0) written = lastFailure(error);
    if (::CloseHandle(file) == 0 && written) written = lastFailure(error);
    return written;
}

// Moves the temporary file over the file. A file that another program holds open (a scanner, a
// caller reading it) refuses the rename; it is tried again for a while, and a holder that stays
// but lets others write gets the bytes written into the file in place.
bool renameOverHeldFile(const std::string& temporary, const std::string& path,
                        std::string_view bytes, Error& error) {
    const ULONGLONG deadline = ::GetTickCount64() + kHeldFileRetryMs;
    for (;;) {
        if (::MoveFileExA(temporary.c_str(), path.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
            return true;
        }
        const DWORD code = ::GetLastError();
        if (!heldByAnother(code)) return fail(error, static_cast<int>(code));
        if (::GetTickCount64() >= deadline) break;
        ::Sleep(kHeldFileRetryPauseMs);
    }
    return writeInPlace(path, bytes, error);
}

}  // namespace

FileHandle openRegularFile(const std::string& path, Access access, Error& error) {
    const bool write = access == Access::Write;
    const DWORD rights = access == Access::Read ? GENERIC_READ
                         : access == Access::Write
                             ? GENERIC_WRITE
                             : FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE;
    // Appends share the file: a run that does not hold the folder adds its line whenever it ends,
    // also while another run adds its own, and the holder may rename the file meanwhile.
    const DWORD sharing = access == Access::Append
                              ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                              : FILE_SHARE_READ;
    // Opened where it stands, never through a link; a write empties the file only once it is
    // known to be a regular one.
    const HANDLE file = ::CreateFileA(
        path.c_str(), rights, sharing, nullptr,
        access == Access::Read ? OPEN_EXISTING : OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        lastFailure(error);
        return kNoFile;
    }
    if (!isRegular(file)) {
        BY_HANDLE_FILE_INFORMATION information{};
        ::GetFileInformationByHandle(file, &information);
        const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        ::CloseHandle(file);
        fail(error, folder ? ERROR_ACCESS_DENIED : 0, !folder);
        return kNoFile;
    }
    if (write && ::SetEndOfFile(file) == 0) {
        lastFailure(error);
        ::CloseHandle(file);
        return kNoFile;
    }
    return reinterpret_cast<FileHandle>(file);
}

std::optional<std::uint64_t> fileSize(FileHandle file, Error& error) {
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(handle(file), &size) == 0) {
        lastFailure(error);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool renameFile(const std::string& from, const std::string& to, Error& error) {
    return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0 ||
           lastFailure(error);
}

unsigned long processId() {
    return ::GetCurrentProcessId();
}

std::size_t allocatedSize(void* block) {
    return ::_msize(block);
}

LocalTime localTimeNow() {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias;
    if (kind == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    if (kind == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    return {local.wYear,   local.wMonth,  local.wDay,          local.wHour,
            local.wMinute, local.wSecond, local.wMilliseconds, static_cast<int>(-bias)};
}

std::optional<size_t> readSome(FileHandle file, char* buffer, size_t size, Error& error) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (::ReadFile(handle(file), buffer, wanted, &got, nullptr) == 0) {
        lastFailure(error);
        return std::nullopt;
    }
    return got;
}

std::optional<size_t> readAt(FileHandle file, std::uint64_t offset, char* buffer, size_t size,
                             Error& error) {
    LARGE_INTEGER before{};
    const LARGE_INTEGER none{};
    if (::SetFilePointerEx(handle(file), none, &before, FILE_CURRENT) == 0) {
        lastFailure(error);
        return std::nullopt;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    const bool read = ::ReadFile(handle(file), buffer, wanted, &got, &at) != 0 ||
                      ::GetLastError() == ERROR_HANDLE_EOF;
    if (!read) lastFailure(error);
    // A read at an offset moves the file pointer of a handle opened for synchronous use.
    ::SetFilePointerEx(handle(file), before, nullptr, FILE_BEGIN);
    if (!read) return std::nullopt;
    return got;
}

bool writeAll(FileHandle file, std::string_view bytes, Error& error) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        if (::WriteFile(handle(file), bytes.data(), piece, &written, nullptr) == 0) {
            return lastFailure(error);
        }
        if (written == 0) return fail(error, ERROR_DISK_FULL);
        bytes.remove_prefix(written);
    }
    return true;
}

bool closeFile(FileHandle file, Error& error) {
    return ::CloseHandle(handle(file)) != 0 || lastFailure(error);
}

bool replaceFile(const std::string& path, std::string_view bytes, Error& error) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    if (existed && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return fail(error, 0, true);
    }
    if (existed && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return fail(error, ERROR_ACCESS_DENIED);
    }
    std::string temporary;
    const HANDLE file = createTemporary(path, temporary);
    if (file == INVALID_HANDLE_VALUE) return lastFailure(error);
    bool written = writeAll(reinterpret_cast<FileHandle>(file), bytes, error);
    if (::CloseHandle(file) == 0 && written) written = lastFailure(error);
    // A rename over the file is the one step a reader sees (ReplaceFile takes several, and a run
    // killed between them would leave no file); the file's attributes go over with it.
    if (written && existed && ::SetFileAttributesA(temporary.c_str(), attributes) == 0) {
        written = lastFailure(error);
    }
    if (written) written = renameOverHeldFile(temporary, path, bytes, error);
    ::DeleteFileA(temporary.c_str());
    return written;
}

void removeLeftTemporaries(const std::string& path) {
    const size_t cut = path.find_last_of("\\:") + 1;
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA((path + ".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (isTemporaryOf(found.cFileName, std::string_view(path).substr(cut))) {
            ::DeleteFileA((path.substr(0, cut) + found.cFileName).c_str());
        }
    } while (::FindNextFileA(search, &found) != 0);
    ::FindClose(search);
}

// A program of the GUI subsystem has no console whose signals it could take; a broken standard
// error fails its writes without ending anything.
void prepareProcess() {}

bool existsAsNonFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
}

bool removeFile(const std::string& path, Error& error) {
    if (::DeleteFileA(path.c_str()) != 0) return true;
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
           fail(error, static_cast<int>(code));
}

std::optional<std::string> executablePath(Error& error) {
    std::vector<wchar_t> wide(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
        if (length == 0) {
            lastFailure(error);
            return std::nullopt;
        }
        if (length < wide.size()) {
            wide.resize(length);
            break;
        }
        wide.resize(wide.size() * 2);
    }
    // Every file is opened by its name in the system code page: a path that code page cannot
    // spell would lead somewhere else.
    BOOL lossy = FALSE;
    const int wideLength = static_cast<int>(wide.size());
    std::string path(
        static_cast<size_t>(::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                                  wideLength, nullptr, 0, nullptr, nullptr)),
        '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, path.data(),
                          static_cast<int>(path.size()), nullptr, &lossy);
    if (lossy) {
        fail(error, ERROR_NO_UNICODE_TRANSLATION);
        return std::nullopt;
    }
    return path;
}

// Windows keeps the executable's own path, as the calling program's platform does.
std::optional<std::string> startPath(const char*, Error& error) {
    return executablePath(error);
}

std::string errorText(const Error& error) {
    if (error.notRegular) return "Not a regular file";
    char* buffer = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error.code), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text =
        length > 0 ? std::string(buffer, length) : "System error " + std::to_string(error.code);
    ::LocalFree(buffer);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

char userDecimalSymbol() {
    char symbol[8] = {};
    const int length =
        ::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol, sizeof symbol);
    return length == 2 ? symbol[0] : '.';
}

long double decimalToLongDouble(const std::string& text) {
    // mingw-w64's own conversion keeps the 80-bit precision that the C runtime's lacks; the
    // process's locale is never changed, so "." is the decimal point.
    return __mingw_strtold(text.c_str(), nullptr);
}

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

}  // namespace

// The hold is a named mutex; starts are counted in a named section of shared memory, which lives
// as long as a run that counted in it. A run remembers the count its start made.
FolderLock::FolderLock(const std::string& folder)
    : hold_(reinterpret_cast<FileHandle>(
          ::CreateMutexA(nullptr, FALSE, ("Global\\" + folderObjectName(folder)).c_str()))) {
    if (hold_ == 0) {
        openError_ = static_cast<int>(::GetLastError());
        hold_ = kNoFile;
        return;
    }
    // Sections in the global namespace ask for a privilege a cashier's account lacks; the
    // session's own namespace holds every run one calling program starts.
    const std::string starts = "Local\\" + folderObjectName(folder) + "-starts";
    const HANDLE section = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                sizeof(LONG64), starts.c_str());
    if (section == nullptr) {
        openError_ = static_cast<int>(::GetLastError());
        return;
    }
    starts_ = reinterpret_cast<FileHandle>(section);
    startCount_ = ::MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LONG64));
    if (startCount_ == nullptr) openError_ = static_cast<int>(::GetLastError());
}

FolderLock::~FolderLock() {
    if (startCount_ != nullptr) ::UnmapViewOfFile(startCount_);
    if (starts_ != kNoFile) ::CloseHandle(handle(starts_));
    if (hold_ == kNoFile) return;
    if (held_) ::ReleaseMutex(handle(hold_));
    ::CloseHandle(handle(hold_));
}

bool FolderLock::markStart(Error& error) {
    if (hold_ == kNoFile || startCount_ == nullptr) return fail(error, openError_);
    start_ = ::InterlockedIncrement64(startCount(startCount_));
    return true;
}

FolderLock::Wait FolderLock::acquire(std::chrono::milliseconds limit, Error& error) {
    if (hold_ == kNoFile) {
        fail(error, openError_);
        return Wait::Failed;
    }
    // An abandoned mutex belonged to a run that died: the folder is ours now.
    const DWORD waited = ::WaitForSingleObject(handle(hold_), static_cast<DWORD>(limit.count()));
    if (waited == WAIT_TIMEOUT) return Wait::RanOut;
    if (waited == WAIT_FAILED) {
        lastFailure(error);
        return Wait::Failed;
    }
    held_ = true;
    return Wait::Held;
}

bool FolderLock::newerRunStarted() const {
    return ::InterlockedCompareExchange64(startCount(startCount_), 0, 0) != start_;
}

}  // namespace platform
