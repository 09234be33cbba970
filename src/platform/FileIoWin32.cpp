#include <windows.h>

#include <algorithm>

#include "platform/FileIo.h"
#include "platform/FileIoWin32.h"

namespace platform {

bool checkRegular(HANDLE file, Use use, Error& error) {
    ::SetLastError(NO_ERROR);
    const DWORD type = ::GetFileType(file);
    // A check that cannot be made says why; it tells nothing about the file.
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return lastFailure(error);
    if (type != FILE_TYPE_DISK) return fail(error, 0, true);
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(file, &information) == 0) return lastFailure(error);
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return fail(error, 0, true);
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail(error, ERROR_ACCESS_DENIED);
    }
    if (use == Use::Writing && information.nNumberOfLinks > 1) return failLinked(error);
    return true;
}

FileHandle openRegularFile(const std::string& path, Access access, Error& error, bool* created) {
    const DWORD rights = access == Access::Read ? GENERIC_READ
                         : access == Access::Write
                             ? GENERIC_WRITE
                             : FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE;
    // Appends share the file: a run that does not hold the folder adds its line whenever it ends,
    // also while another run adds its own, and the holder may rename the file meanwhile. What a
    // run writes may be removed meanwhile, as on POSIX: a newer run removes END.TXT at its start,
    // also in the instant an older one writes it.
    const DWORD sharing = access == Access::Append
                              ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                          : access == Access::Write ? FILE_SHARE_READ | FILE_SHARE_DELETE
                                                    : FILE_SHARE_READ;
    // Opened where it stands, never through a link; a write goes over the old content and cuts
    // the rest once done (endFileHere).
    const HANDLE file = ::CreateFileA(
        path.c_str(), rights, sharing, nullptr,
        access == Access::Read ? OPEN_EXISTING : OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        lastFailure(error);
        if (created != nullptr) *created = false;
        return kNoFile;
    }
    // OPEN_ALWAYS tells a file that was there by this error, and one it made by none.
    if (created != nullptr) {
        *created = access != Access::Read && ::GetLastError() != ERROR_ALREADY_EXISTS;
    }
    if (!checkRegular(file, access == Access::Read ? Use::Reading : Use::Writing, error)) {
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
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy
    // that readers could see half done.
    return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0 ||
           lastFailure(error);
}

std::optional<size_t> readSome(FileHandle file, char* buffer, size_t size, Error& error) {
    DWORD got = 0;
    // ReadFile takes a 32-bit count. Uncapped, a size of 4 GiB would be cast to 0 and the read
    // would look like the end of the file.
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
    // The position is noted before the read, since it is needed to put the pointer back.
    if (::SetFilePointerEx(handle(file), none, &before, FILE_CURRENT) == 0) {
        lastFailure(error);
        return std::nullopt;
    }
    OVERLAPPED at{};
    // The offset goes in two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    // With an offset given, a read at or past the end fails with ERROR_HANDLE_EOF. That counts as
    // a read of 0 bytes, and `got` is still 0.
    const bool read = ::ReadFile(handle(file), buffer, wanted, &got, &at) != 0 ||
                      ::GetLastError() == ERROR_HANDLE_EOF;
    // Recorded before the pointer is put back, because that call may overwrite the last error.
    if (!read) lastFailure(error);
    // A read at an offset moves the file pointer of a handle opened for synchronous use.
    ::SetFilePointerEx(handle(file), before, nullptr, FILE_BEGIN);
    if (!read) return std::nullopt;
    return got;
}

bool writeAll(FileHandle file, std::string_view bytes, Error& error) {
    while (!bytes.empty()) {
        DWORD written = 0;
        // Pieces of at most 1 GiB fit the 32-bit count; 2.5 GiB goes out as 1, 1 and 0.5.
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        if (::WriteFile(handle(file), bytes.data(), piece, &written, nullptr) == 0) {
            return lastFailure(error);
        }
        // A write that succeeds with no bytes would repeat forever, so it is reported as a full
        // disk.
        if (written == 0) return fail(error, ERROR_DISK_FULL);
        bytes.remove_prefix(written);
    }
    return true;
}

bool endFileHere(FileHandle file, Error& error) {
    // Cuts at the file pointer, so it belongs right after the last write.
    return ::SetEndOfFile(handle(file)) != 0 || lastFailure(error);
}

bool closeFile(FileHandle file, Error& error) {
    return ::CloseHandle(handle(file)) != 0 || lastFailure(error);
}

std::optional<bool> existsAsNonFolder(const std::string& path, Error& error) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
    fail(error, static_cast<int>(code));
    return std::nullopt;
}

bool removeFile(const std::string& path, Error& error) {
    for (int attempt = 1;; ++attempt) {
        if (::DeleteFileA(path.c_str()) != 0) return true;
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
        if (attempt == 2) return fail(error, static_cast<int>(code));
        ::Sleep(static_cast<DWORD>(kRemovalRetryPause.count()));
    }
}

}  // namespace platform
