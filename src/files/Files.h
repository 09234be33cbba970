#pragma once
// The few file facilities every file of the system goes through. Paths are bytes in the system
// code page; the application folder is the folder of the path the program was started by, never
// the working one. A file is opened without following a link and without waiting, and must be a
// regular file; any other kind fails with the reason message::kNotRegularFile.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FileIo.h"
#include "text/Failure.h"

// The full path the program was started by (platform::startPath of argv[0]); its folder is the
// application folder, a link's folder where a link to the program was started. Fails with
// message::cannotFindOwnPath when the system cannot tell it.
std::string applicationPath(const char* startedAs);
// The folder part of a path: everything up to and including its last separator (on Windows a
// backslash or a colon, never the second byte of a double-byte character).
std::string extractFilePath(std::string_view path);
// True for anything of that name but a folder; a link or a FIFO exists, and fails when opened.
// Where the system cannot tell, fails as opening would (message::cannotOpenFile): a file that may
// be there is never taken for a missing one.
bool fileExists(const std::string& path);
// Removes a file; a file that is not there counts as removed. Fails with
// message::cannotDeleteFile.
void deleteFile(const std::string& path);

// What opening a file that is not there does: fail as opening anything else that cannot be
// read, or read nothing.
enum class IfMissing { Fails, ReadsNothing };

// A file opened for reading, read piece by piece. Opening and reading fail with
// message::cannotOpenFile.
class FileReader {
  public:
    explicit FileReader(std::string path, IfMissing missing = IfMissing::Fails);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Up to `size` bytes; 0 at the end of the file.
    size_t read(char* buffer, size_t size);

  private:
    std::string path_;
    platform::FileHandle file_;
};

// The whole content of a file. Fails with message::cannotOpenFile, also for a file longer than
// `limit` bytes; a file that is not there reads as empty where `missing` says so.
std::string readWholeFile(const std::string& path, size_t limit = SIZE_MAX,
                          IfMissing missing = IfMissing::Fails);

// Creates the file, or empties and replaces it, and writes it piece by piece: small pieces are
// gathered, large ones go straight to the file. A file the writer made and could not finish (a
// failure, or a writer left before close) is removed again, so no half-written file looks like a
// finished one; where the removal fails, the failure's reason says so too. A file that was there
// ends after the last byte written (it is written over and then cut, see platform::endFileHere).
// Opening fails with message::cannotCreateFile, also on a read-only file; writing fails with
// message::kStreamWriteError, the file and the error its reason.
class FileWriter {
  public:
    explicit FileWriter(std::string path);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void write(std::string_view bytes);
    // Writes what is gathered and closes the file.
    void close();

  private:
    void flush();
    // Ends the writer after a failure: the file closed, and removed where the writer made it.
    [[noreturn]] void abandon(const Failure& failure);
    // Closes the file; a file the writer made is removed. Gives why the removal failed, if it did.
    std::string closeUnfinished();

    std::string path_;
    platform::FileHandle file_;
    bool created_ = false;
    std::string gathered_;
};

// The whole file in one piece, as FileWriter writes it.
void writeWholeFile(const std::string& path, std::string_view bytes);
