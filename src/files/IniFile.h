#pragma once
// INI files as the calling program's profile functions keep them. Section and key names match
// without regard to case; a section line is one whose first non-blank is "[" with a "]" after it,
// the name standing up to the line's last "]" (a "[SET" alone is a key); a line without "=" is a
// key without a value; a NUL byte ends a section name, a key name or a value. A write gives an
// existing key its value where it stands, in the key's own spelling, adds a new key at the end of
// its section, and leaves every other line byte for byte. A file with a byte-order mark is read
// through it, its texts taken into the system code page, and written back in its own encoding.
// The file is read once, into one text that every key is looked up in (never a string per line),
// and each write replaces it in one step.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/IniEncoding.h"
#include "platform/CodePage.h"
#include "text/Failure.h"

using IniKeys = std::vector<std::pair<std::string_view, std::string_view>>;

class IniFile {
  public:
    // What counts as no file: the profile functions take a folder of the name for none; settings
    // that must not fall back to their defaults take only a name that is not there.
    enum class Missing { NothingOrFolder, NothingThere };

    // Reads the file; one that cannot be read holds no key, and readFailure() says why.
    explicit IniFile(std::string path, Missing missing = Missing::NothingOrFolder);

    // Why the file could not be read (message::cannotOpenFile); nothing when it could or is
    // missing.
    const std::optional<Failure>& readFailure() const { return readFailure_; }
    // The key's value, blanks around it and one pair of enclosing quotes removed, at most 2047
    // bytes; the default when the file, the section, the key or its "=" is missing, or when the
    // file cannot be read.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Hands every value the key is given to `take`, in the file's order, until it returns false:
    // each line of that key in each section of that name (ReadString reads only the first
    // section), each read as ReadString reads one (a line without "=" gives the default).
    void ReadEveryString(std::string_view section, std::string_view key,
                         std::string_view defaultValue,
                         const std::function<bool(const std::string&)>& take) const;
    // Writes the keys in their order into the text read, the file replaced once: the same bytes
    // as writing them one after another; the text written is the one the next write builds on.
    // Fails with message::unableToWriteTo, the system's error its reason, also when the file
    // could not be read; a HeldFileFailure where the update of a file another program holds open
    // failed where it stands (its reason says whether the file holds its earlier content again).
    // A failed write leaves the text as it was: the next write never builds on a file it may have
    // torn.
    void WriteStrings(std::string_view section, const IniKeys& keys);

  private:
    std::string path_;
    IniText ini_;
    std::optional<Failure> readFailure_;
};

// The text after writing one key into it; the text is empty for a missing file. `codePage` tells
// the double-byte characters of the text, whose second bytes are never "[", "]" or "=". Control
// bytes in the value are percent-encoded, so that it stays on its own line.
std::string withKeyWritten(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view value, const CodePage& codePage = CodePage::system());
