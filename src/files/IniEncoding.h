#pragma once
// The encodings an INI file may come in, told as the profile functions tell them: a UTF-8,
// UTF-16LE or UTF-16BE byte-order mark at the start; a file without one is bytes in the system
// code page. A file is read through its mark and written back in its own encoding, mark and all.
#include <string>
#include <string_view>

// The UTF-8 byte-order mark, as Notepad's "UTF-8" starts a file with it.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

enum class IniEncoding { SystemCodePage, Utf8, Utf16Le, Utf16Be };

struct IniText {
    IniEncoding encoding = IniEncoding::SystemCodePage;
    // Bytes in the system code page for a file without a mark, else UTF-8 (a lone UTF-16
    // surrogate in its three-byte form, so that every line not written comes back as it was).
    std::string text;
};

// The file's text behind its mark; a last odd byte of a UTF-16 file is no character and goes.
IniText decodeIni(std::string bytes);
// The file's bytes: the mark of its encoding, then its text in that encoding.
std::string encodeIni(const IniText& ini);
