#include <windows.h>

#include <cstdlib>

#include "platform/CodePage.h"
#include "platform/WideTextWin32.h"
#include "text/AsciiText.h"

namespace {

// The Windows code page of a character set's name or number.
unsigned codePageNumber(const std::string& charset) {
    static const struct {
        const char* name;
        unsigned number;
    } kNames[] = {{"UTF-8", CP_UTF8}, {"UTF8", CP_UTF8},     {"BIG5", 950},
                  {"GBK", 936},       {"GB2312", 936},       {"SHIFT_JIS", 932},
                  {"EUC-KR", 949},    {"ISO-8859-1", 28591}, {"ANSI_X3.4-1968", 20127},
                  {"CP1252", 1252}};
    for (const auto& known : kNames) {
        if (equalsIgnoringCase(charset, known.name)) return known.number;
    }
    return parseNumber<unsigned>(charset).value_or(CP_ACP);
}

}  // namespace

std::wstring toWide(unsigned codePage, std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    std::wstring wide(
        static_cast<size_t>(::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0)),
        L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(),
                          static_cast<int>(wide.size()));
    return wide;
}

std::string fromWide(unsigned codePage, std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    // "?" for a character the code page lacks; a near equivalent where the system knows one.
    const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
    std::string text(static_cast<size_t>(::WideCharToMultiByte(codePage, 0, wide.data(), size,
                                                               nullptr, 0, fallback, nullptr)),
                     '\0');
    ::WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(),
                          static_cast<int>(text.size()), fallback, nullptr);
    return text;
}

CodePage::CodePage(std::string charset)
    : charset_(std::to_string(codePageNumber(charset))),
      isUtf8_(codePageNumber(charset) == CP_UTF8) {
    if (isUtf8_) return;
    const unsigned number = codePageNumber(charset);
    for (unsigned byte = 0x80; byte < 256; ++byte) {
        leadBytes_[byte] = ::IsDBCSLeadByteEx(number, static_cast<BYTE>(byte)) != 0;
    }
}

const CodePage& CodePage::system() {
    static const CodePage page(std::to_string(::GetACP()));
    return page;
}

std::string CodePage::fromUtf8(std::string text) const {
    if (isUtf8_) return text;
    return fromWide(codePageNumber(charset_), toWide(CP_UTF8, text));
}

std::string CodePage::toUtf8(std::string_view text) const {
    if (isUtf8_) return std::string(text);
    return fromWide(CP_UTF8, toWide(codePageNumber(charset_), text));
}
