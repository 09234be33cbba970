// The INI layer fed a file and a write: the written value reads back, whatever the file's
// encoding, and the text's first line, which no write of a key in a section replaces, stays.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "TempFolder.h"
#include "files/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TempFolder folder;
    const std::string path = folder.file("usecard.ini");
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The file, then after the last NUL the value to write: a value as the steps write them.
    const size_t split = input.rfind('\0');
    const std::string text = input.substr(0, split == std::string::npos ? 0 : split);
    std::string value = input.substr(split == std::string::npos ? 0 : split + 1, 40);
    for (char& c : value) {
        if (c < '0' || c > 'z') c = '0';
    }
    const std::string written = withKeyWritten(text, "result", "amt", value);
    if (written.find(text.substr(0, text.find_first_of("\r\n"))) == std::string::npos) std::abort();
    // The same text as a file, which may start with a byte-order mark.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    IniFile ini(path);
    ini.WriteStrings("result", {{"amt", value}});
    if (IniFile(path).ReadString("result", "amt", "(missing)") != value) std::abort();
    return 0;
}
