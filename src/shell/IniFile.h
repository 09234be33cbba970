#pragma once
// INI files as the calling program's platform keeps them: section and key names match without
// regard to case; a write replaces a key where it stands, adds a new key at the end of its
// section, and leaves every other line byte for byte. Each write goes straight to the file.
#include <string>
#include <string_view>

class IniFile {
  public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    // The key's value, blanks around it and one pair of enclosing quotes removed, at most 2047
    // characters; the default when the file, the section or the key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Fails with "Unable to write to %s".
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

  private:
    std::string path_;
};

// The file's text after writing one key into it; the file's text is empty for a missing file.
std::string withKeyWritten(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view value);
