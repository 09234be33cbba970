#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#include <filesystem>
#include <string>
#include <vector>

// Takes the write permission from a file: read-only on Windows too.
void makeReadOnly(const std::string& path);

// Called, where set, with a folder just before it is removed: the end-to-end tests' support tells
// there what the folder of a failed test held.
inline void (*beforeTempFolderRemoved)(const std::filesystem::path& folder) = nullptr;

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with its trailing separator.
    std::string path() const { return path_.string() + "/"; }
    std::string file(const std::string& name) const { return path() + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // The names of everything in the folder, sorted.
    std::vector<std::string> names() const;

  private:
    std::filesystem::path path_;
};
