#pragma once
// The system code page: on Linux the character set of the user's locale. Core text is bytes in
// it; texts from the XML parser (UTF-8) come into it, and the window takes its texts out of it.
#include <array>
#include <string>
#include <string_view>

class CodePage {
  public:
    // A character set's name ("UTF-8", "BIG5"); on Windows also a code page's number ("950").
    explicit CodePage(std::string charset);
    // The code page of the user's locale settings.
    static const CodePage& system();

    bool isUtf8() const { return isUtf8_; }
    // True for the first byte of a double-byte character; never under UTF-8.
    bool isLeadByte(unsigned char byte) const { return leadBytes_[byte]; }
    // A character the code page lacks becomes a near equivalent where there is one, else "?".
    // On POSIX both conversions fail, with iconv's reason, where iconv knows no such character set;
    // on Windows, with the system's reason, where a conversion call itself fails
    // (message::cannotConvertText).
    std::string fromUtf8(std::string text) const;
    // Bytes that are no character of the code page become U+FFFD; UTF-8 passes unchecked.
    std::string toUtf8(std::string_view text) const;

  private:
    std::string charset_;
    bool isUtf8_;
    std::array<bool, 256> leadBytes_{};
};
