#include "platform/CodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>

#include "platform/SystemError.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

bool namesUtf8(const std::string& charset) {
    return charset == "UTF-8" || charset == "utf8" || charset == "UTF8";
}

// Asks a locale object of its own, so the process's global locale stays untouched. Where the
// environment names a locale that cannot be loaded, the answer is plain ASCII under its formal
// name.
std::string userCharset() {
    const locale_t user = ::newlocale(LC_CTYPE_MASK, "", nullptr);
    if (user == nullptr) return "ANSI_X3.4-1968";
    // Copied into a string before the locale is freed, because the text may belong to it.
    std::string charset = ::nl_langinfo_l(CODESET, user);
    ::freelocale(user);
    return charset;
}

// Converts with iconv; every character that cannot be converted becomes `replacement`. A pair of
// character sets that iconv cannot convert fails: passing the bytes on would hand text of one
// character set on as another's.
std::string convert(const std::string& to, const std::string& from, std::string_view text,
                    std::string_view replacement) {
    if (text.empty()) return {};
    const iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw Failure(message::cannotConvertText(from, to.substr(0, to.find('/'))),
                      platform::errorText({errno}));
    }
    std::string out;
    out.reserve(text.size());
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            out += replacement;
            do {
                ++in;
                --inLeft;
            } while (from == "UTF-8" && inLeft > 0 &&
                     (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        }
    }
    ::iconv_close(cd);
    return out;
}

// iconv answers EINVAL when the input ends inside a character, which is what a lead byte alone
// does; a complete or an invalid byte gives another result.
bool isIncompleteAlone(const std::string& charset, unsigned char byte) {
    const iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char in[1] = {static_cast<char>(byte)};
    char* inPtr = in;
    size_t inLeft = 1;
    char out[16];
    char* outPtr = out;
    size_t outLeft = sizeof out;
    const bool incomplete =
        ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) &&
        errno == EINVAL;
    ::iconv_close(cd);
    return incomplete;
}

}  // namespace

CodePage::CodePage(std::string charset)
    : charset_(std::move(charset)), isUtf8_(namesUtf8(charset_)) {
    if (isUtf8_) return;
    for (unsigned byte = 0x80; byte < 256; ++byte) {
        leadBytes_[byte] = isIncompleteAlone(charset_, static_cast<unsigned char>(byte));
    }
}

const CodePage& CodePage::system() {
    static const CodePage page(userCharset());
    return page;
}

std::string CodePage::fromUtf8(std::string text) const {
    if (isUtf8_) return text;
    return convert(charset_ + "//TRANSLIT", "UTF-8", text, "?");
}

std::string CodePage::toUtf8(std::string_view text) const {
    if (isUtf8_) return std::string(text);
    return convert("UTF-8", charset_, text, "\xEF\xBF\xBD");
}
