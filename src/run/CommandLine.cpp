/*
 * Cuts a raw command line into arguments in one pass from left to right, and separately reduces an
 * already split list to three fixed fields.
 */
#include "run/CommandLine.h"

namespace {

// The cast keeps bytes from 0x80 up, negative where char is signed, from passing as separators.
bool isSeparator(char c) {
    return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}

// Skips separators and empty quoted pairs up to where the next argument begins.
size_t nextArgumentStart(std::string_view line, size_t at) {
    for (;;) {
        while (at < line.size() && isSeparator(line[at])) ++at;
        if (line.substr(at, 2) != "\"\"") return at;
        at += 2;
    }
}

}  // namespace

Arguments argumentsFrom(const std::vector<std::string>& given) {
    std::vector<std::string> counted;
    for (const auto& argument : given) {
        if (!argument.empty()) counted.push_back(argument);
    }
    // Pads with empty texts or cuts the surplus, so the three indexes below exist for a list of
    // any length.
    counted.resize(3);
    return {counted[0], counted[1], counted[2]};
}

std::vector<std::string> splitCommandLine(std::string_view line, const CodePage& codePage) {
    line = line.substr(0, line.find('\0'));
    std::vector<std::string> arguments;
    size_t at = nextArgumentStart(line, 0);
    while (at < line.size()) {
        std::string argument;
        bool quoted = false;
        while (at < line.size() && (quoted || !isSeparator(line[at]))) {
            const char c = line[at];
            // A quote toggles grouping anywhere in an argument: a"b c"d becomes ab cd, and an
            // unclosed one runs to the end of the line.
            if (c == '"') {
                quoted = !quoted;
                ++at;
            } else if (codePage.isLeadByte(static_cast<unsigned char>(c)) && at + 1 < line.size()) {
                argument += line.substr(at, 2);
                at += 2;
            } else {
                argument += c;
                ++at;
            }
        }
        arguments.push_back(argument);
        at = nextArgumentStart(line, at);
    }
    return arguments;
}
