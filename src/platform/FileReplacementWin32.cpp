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

Replacement refused(Error& error) {
    lastFailure(error);
    return Replacement::Refused;
}

bool seekToStart(HANDLE file, Error& error) {
    const LARGE_INTEGER start{};
    return ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0 || lastFailure(error);
}

bool readWhole(HANDLE file, std::string& content, Error& error) {
    content.clear();
    if (!seekToStart(file, error)) return false;
    char buffer[65536];
    for (;;) {
        const auto got = readSome(reinterpret_cast<FileHandle>(file), buffer, sizeof buffer, error);
        if (!got) return false;
        if (*got == 0) return true;
        content.append(buffer, *got);
    }
}

// Writes the bytes over the file's content, cuts it after them, flushes it and reads it back: true
// only where the file holds exactly these bytes on the disk.
bool writeOver(HANDLE file, std::string_view bytes, WriteBytes write, Error& error) {
    if (!seekToStart(file, error) || !write(reinterpret_cast<FileHandle>(file), bytes, error)) {
        return false;
    }
    // Only a file longer than the bytes is cut: a cut to its own length changes nothing, and
    // Wine refuses even that on a full disk.
    const auto size = fileSize(reinterpret_cast<FileHandle>(file), error);
    if (!size) return false;
    if (*size > bytes.size() && ::SetEndOfFile(file) == 0) return lastFailure(error);
    if (::FlushFileBuffers(file) == 0) return lastFailure(error);
    std::string back;
    if (!readWhole(file, back, error)) return false;
    if (back == bytes) return true;
    error = {};
    error.readBackDiffers = true;
    return false;
}

// Moves the temporary file over the file. A file that another program holds open (a scanner, a
// caller reading it) refuses the rename; it is tried again for a while, and a holder that stays
// but lets others write gets the bytes written into the file in place.
Replacement renameOverHeldFile(const std::string& temporary, const std::string& path,
                               std::string_view bytes, Error& error) {
    const ULONGLONG deadline = ::GetTickCount64() + kHeldFileRetryMs;
    for (;;) {
        if (::MoveFileExA(temporary.c_str(), path.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
            return Replacement::Done;
        }
        const DWORD code = ::GetLastError();
        if (!heldByAnother(code)) return refused(error);
        if (::GetTickCount64() >= deadline) break;
        ::Sleep(kHeldFileRetryPauseMs);
    }
    return updateInPlace(path, bytes, error);
}

}  // namespace

Replacement updateInPlace(const std::string& path, std::string_view bytes, Error& error,
                          WriteBytes write) {
    const HANDLE file = ::CreateFileA(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return refused(error);
    Replacement result = Replacement::Refused;
    std::string old;
    // Never through a hard link: its other names are not this file's to change.
    if (checkRegular(file, Use::Writing, error) && readWhole(file, old, error)) {
        Error restoring;
        result = writeOver(file, bytes, write, error)     ? Replacement::Done
                 : writeOver(file, old, write, restoring) ? Replacement::OldBytesBack
                                                          : Replacement::Mixed;
    }
    // A failing close after the bytes were read back says nothing of them, but is a failure.
    if (::CloseHandle(file) == 0 && result == Replacement::Done) return refused(error);
    return result;
}

Replacement replaceFile(const std::string& path, std::string_view bytes, Error& error) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    // Only a file that is not there is a new one; a check that cannot be made says why.
    if (!existed && ::GetLastError() != ERROR_FILE_NOT_FOUND) return refused(error);
    if (existed && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        fail(error, 0, true);
        return Replacement::Refused;
    }
    if (existed && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        fail(error, ERROR_ACCESS_DENIED);
        return Replacement::Refused;
    }
    std::string temporary;
    const HANDLE file = createTemporary(path, temporary);
    if (file == INVALID_HANDLE_VALUE) return refused(error);
    bool written = writeAll(reinterpret_cast<FileHandle>(file), bytes, error);
    // The data reaches the disk before the rename: else a power cut can leave the name on a file
    // of zeros.
    if (written && ::FlushFileBuffers(file) == 0) written = lastFailure(error);
    if (::CloseHandle(file) == 0 && written) written = lastFailure(error);
    // A rename over the file is the one step a reader sees (ReplaceFile takes several, and a run
    // killed between them would leave no file); the file's attributes go over with it.
    if (written && existed && ::SetFileAttributesA(temporary.c_str(), attributes) == 0) {
        written = lastFailure(error);
    }
    const Replacement result =
        written ? renameOverHeldFile(temporary, path, bytes, error) : Replacement::Refused;
    Error ignored;
    removeFile(temporary, ignored);
    return result;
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
        Error removal;
        if (isTemporaryOf(found.cFileName, std::string_view(path).substr(cut)) &&
            !removeFile(name, removal) && removedAll) {
            left = name;
            error = removal;
            removedAll = false;
        }
    } while (::FindNextFileA(search, &found) != 0);
    ::FindClose(search);
    return removedAll;
}

}  // namespace platform
