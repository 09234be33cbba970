// The parser on Windows is built without iconv and reads only UTF-8, UTF-16, Latin-1 and ASCII by
// itself; the code pages a reply may declare besides are converted by the system.
#include <libxml/encoding.h>
#include <windows.h>

#include <algorithm>

#include "platform/XmlEncodings.h"

namespace {

// Converts whole characters of the code page into UTF-8, no more than the output can take (one
// input byte never gives more than three output bytes); a lead byte whose second byte has not
// come yet stays for the next call. The parser calls it again for the rest; it takes no memory,
// as nothing may throw through the parser.
constexpr size_t kWideChunk = 4096;

template <unsigned kCodePage>
int toUtf8(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
    const size_t limit =
        std::min({static_cast<size_t>(*inlen), static_cast<size_t>(*outlen) / 3, kWideChunk});
    size_t whole = 0;
    while (whole < limit) {
        const size_t width = ::IsDBCSLeadByteEx(kCodePage, in[whole]) ? 2 : 1;
        if (whole + width > limit) break;
        whole += width;
    }
    int written = 0;
    if (whole > 0) {
        wchar_t wide[kWideChunk];
        const int count =
            ::MultiByteToWideChar(kCodePage, 0, reinterpret_cast<const char*>(in),
                                  static_cast<int>(whole), wide, static_cast<int>(whole));
        written = ::WideCharToMultiByte(CP_UTF8, 0, wide, count, reinterpret_cast<char*>(out),
                                        *outlen, nullptr, nullptr);
        if (count == 0 || written == 0) return -2;
    }
    *inlen = static_cast<int>(whole);
    *outlen = written;
    return written;
}

}  // namespace

void registerXmlEncodings() {
    static const bool registered = [] {
        const struct {
            const char* name;
            xmlCharEncodingInputFunc input;
        } kEncodings[] = {
            {"BIG5", toUtf8<950>},          {"GBK", toUtf8<936>},
            {"GB2312", toUtf8<936>},        {"SHIFT_JIS", toUtf8<932>},
            {"EUC-KR", toUtf8<949>},        {"WINDOWS-1250", toUtf8<1250>},
            {"WINDOWS-1251", toUtf8<1251>}, {"WINDOWS-1252", toUtf8<1252>},
            {"WINDOWS-1253", toUtf8<1253>}, {"WINDOWS-1254", toUtf8<1254>},
            {"WINDOWS-1255", toUtf8<1255>}, {"WINDOWS-1256", toUtf8<1256>},
            {"WINDOWS-1257", toUtf8<1257>}, {"WINDOWS-1258", toUtf8<1258>},
        };
        // Each handler registers itself as it is made, and lives as long as the process.
        for (const auto& encoding : kEncodings) {
            xmlNewCharEncodingHandler(encoding.name, encoding.input, nullptr);
        }
        return true;
    }();
    (void)registered;
}
