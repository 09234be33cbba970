#include <windows.h>

#include <atomic>

#include "platform/FileIoWin32.h"
#include "platform/FileReplacement.h"
#include "text/TemporaryName.h"

namespace platform {

namespace {

// How long a replacement of a file that another program holds open is tried again, and the
// pause between the tries.
constexpr ULONGLONG kHeldFileRetryMs = 2000;
constexpr DWORD kHeldFileRetryPauseMs = 100;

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
// another program holds open: only a holder that lets others write allows it, and never through
// a hard link.
bool writeInPlace(const std::string& path, std::string_view bytes, Error& error) {
    const HANDLE file = ::CreateFileA(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastFailure(error);
    bool written = checkRegular(file, Use::Writing, error);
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

bool replaceFile(const std::string& path, std::string_view bytes, Error& error) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    // Only a file that is not there is a new one; a check that cannot be made says why.
    if (!existed && ::GetLastError() != ERROR_FILE_NOT_FOUND) return lastFailure(error);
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

bool removeLeftTemporaries(const std::string& path, std::string& left, Error& error) {
    const size_t cut = path.find_last_of("\\:") + 1;
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA((path + ".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        left = path.substr(0, cut);
        return lastFailure(error);
    }
    bool removedAll = true;
    do {
        const std::string name = path.substr(0, cut) + found.cFileName;
        if (isTemporaryOf(found.cFileName, std::string_view(path).substr(cut)) &&
            ::DeleteFileA(name.c_str()) == 0 && removedAll) {
            left = name;
            removedAll = lastFailure(error);
        }
    } while (::FindNextFileA(search, &found) != 0);
    ::FindClose(search);
    return removedAll;
}

}  // namespace platform
