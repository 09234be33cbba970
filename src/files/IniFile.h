#pragma once
// INI files as the calling program's platform keeps them: section and key names match without
// regard to case; a write replaces a key where it stands, adds a new key at the end of its
// section, and leaves every other line byte for byte. The file is held as one text, never as a
// string per line, and each write replaces it in one step.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using IniKeys = std::vector<std::pair<std::string_view, std::string_view>>;

class IniFile {
  public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    // The key's value, blanks around it and one pair of enclosing quotes removed, at most 2047
    // characters; the default when the file, the section or the key is missing, or when the file
    // cannot be read.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Writes the keys in their order, the file replaced once: the same bytes as writing them one
    // after another. Fails with "Unable to write to %s", the system's error its reason.
    void WriteStrings(std::string_view section, const IniKeys& keys);

  private:
    std::string path_;
};

// The file's text after writing one key into it; the file's text is empty for a missing file.
// Control bytes in the value are percent-encoded, so that it stays on its own line.
std::string withKeyWritten(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view value);
