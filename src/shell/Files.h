#pragma once
// The few file facilities every file of the system goes through. Paths are bytes in the system
// code page; the application folder is the running program's folder, never the working one.
#include <string>
#include <string_view>

// The folder of the running executable, with its trailing separator.
std::string applicationFolder();
// The folder part of a path: everything up to and including its last separator.
std::string extractFilePath(std::string_view path);
// True for an existing file; false for a folder or for nothing.
bool fileExists(const std::string& path);
// Removes a file; whether it worked is of no interest to any caller.
void deleteFile(const std::string& path);
// Drops leading and trailing characters of codes 0 to 32.
std::string_view trim(std::string_view text);

// The whole content of a file. Fails with "Cannot open file "%s". %s".
std::string readWholeFile(const std::string& path);
// A file opened for reading, for a reader that takes a descriptor; the caller closes it with
// closeFile. Fails with "Cannot open file "%s". %s".
int openForReading(const std::string& path);
void closeFile(int descriptor);

// Creates the file, or empties and replaces it, and writes it piece by piece: small pieces are
// gathered, large ones go straight to the file. Opening fails with "Cannot create file "%s". %s",
// also on a read-only file; writing fails with "Stream write error".
class FileWriter {
  public:
    explicit FileWriter(const std::string& path);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void write(std::string_view bytes);
    // Writes what is gathered and closes the file.
    void close();

  private:
    void flush();

    int fd_;
    std::string gathered_;
};

// The whole file in one piece, as FileWriter writes it.
void writeWholeFile(const std::string& path, std::string_view bytes);
// Replaces the file's content in one step: a reader sees the old or the new bytes, never a mix.
// Keeps the file's permissions and fails, giving the error number, on a read-only file; a
// failed replacement leaves neither a changed file nor a temporary one. Returns 0 on success.
int replaceFileAtomically(const std::string& path, std::string_view bytes);
