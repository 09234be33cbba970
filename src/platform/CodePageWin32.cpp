/*
 * Converts text between Windows code pages, with UTF-16 as the middle step of every byte-to-byte
 * conversion. CodePage keeps its character set as a decimal code page number in text and turns it
 * back into a number for each conversion. Its members throw a Failure when Windows fails a step,
 * while the free functions toWide and fromWide give an empty text instead.
 */
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/CodePage.h"
#include "platform/SystemError.h"
#include "platform/WideTextWin32.h"
#include "text/AsciiText.h"
#include "text/Failure.h"
#include "text/Messages.h"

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
    // A number passes through as it stands ("950" gives 950), which lets charset_ be resolved
    // again later; what is neither a listed name nor a number falls back to the system's ANSI code
    // page.
    return parseNumber<unsigned>(charset).value_or(CP_ACP);
}

// The conversions themselves: nothing where Windows fails one (a failure of its own, not a
// character the code page lacks), its error in `failure`.
std::optional<std::wstring> converted(unsigned codePage, std::string_view text,
                                      platform::Error& failure) {
    // Windows fails a call given length 0, so an empty text has to be answered here or it would
    // count as a failure.
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    // The first call only measures. The explicit length means no terminating null is needed or
    // counted, and with flags 0 malformed bytes do not make the call fail.
    const int needed = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    if (needed == 0 ||
        ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), needed) != needed) {
        platform::lastFailure(failure);
        return std::nullopt;
    }
    return wide;
}

std::optional<std::string> converted(unsigned codePage, std::wstring_view wide,
                                     platform::Error& failure) {
    if (wide.empty()) return std::string();
    const int size = static_cast<int>(wide.size());
    // "?" for a character the code page lacks; a near equivalent where the system knows one.
    const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
    // Windows rejects a default character for UTF-8 as an invalid parameter, hence the null
    // fallback there.
    const int needed =
        ::WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, fallback, nullptr);
    std::string text(static_cast<size_t>(needed), '\0');
    if (needed == 0 || ::WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), needed,
                                             fallback, nullptr) != needed) {
        platform::lastFailure(failure);
        return std::nullopt;
    }
    return text;
}

// A conversion the reply's texts or the result files depend on: a failure is the run's, never
// an empty text handed on as if it had been read.
template <typename To, typename From>
To convertedOrFailure(unsigned from, unsigned to, unsigned codePage, const From& text) {
    platform::Error failure;
    // The type of `text` picks the overload; `from` and `to` serve only the message.
    std::optional<To> result = converted(codePage, text, failure);
    if (!result) {
        throw Failure(message::cannotConvertText(std::to_string(from), std::to_string(to)),
                      platform::errorText(failure));
    }
    return std::move(*result);
}

}  // namespace

// A failure looks the same as empty input to the caller.
std::wstring toWide(unsigned codePage, std::string_view text) {
    platform::Error ignored;
    return converted(codePage, text, ignored).value_or(std::wstring());
}

std::string fromWide(unsigned codePage, std::wstring_view wide) {
    platform::Error ignored;
    return converted(codePage, wide, ignored).value_or(std::string());
}

CodePage::CodePage(std::string charset)
    : charset_(std::to_string(codePageNumber(charset))),
      isUtf8_(codePageNumber(charset) == CP_UTF8) {
    if (isUtf8_) return;
    const unsigned number = codePageNumber(charset);
    // Bytes below 0x80 are never lead bytes; in code page 932, 0x81 is one.
    for (unsigned byte = 0x80; byte < 256; ++byte) {
        leadBytes_[byte] = ::IsDBCSLeadByteEx(number, static_cast<BYTE>(byte)) != 0;
    }
}

const CodePage& CodePage::system() {
    static const CodePage page(std::to_string(::GetACP()));
    return page;
}

// For code page 950, the UTF-8 bytes E4 B8 AD become U+4E2D, then A4 A4.
std::string CodePage::fromUtf8(std::string text) const {
    if (isUtf8_) return text;
    const unsigned number = codePageNumber(charset_);
    return convertedOrFailure<std::string>(
        CP_UTF8, number, number,
        convertedOrFailure<std::wstring>(CP_UTF8, number, CP_UTF8, std::string_view(text)));
}

// Either step's failure names the whole conversion, not the UTF-16 between.
std::string CodePage::toUtf8(std::string_view text) const {
    if (isUtf8_) return std::string(text);
    const unsigned number = codePageNumber(charset_);
    return convertedOrFailure<std::string>(
        number, CP_UTF8, CP_UTF8, convertedOrFailure<std::wstring>(number, CP_UTF8, number, text));
}
