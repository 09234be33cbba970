#include "text/TemporaryName.h"

#include "text/AsciiText.h"

std::string temporaryName(const std::string& path, unsigned long process, unsigned count) {
    return path + "." + std::to_string(process) + "-" + std::to_string(count) + ".tmp";
}

bool isTemporaryOf(std::string_view name, std::string_view file) {
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() <= file.size() + 1 + kEnd.size() || !name.starts_with(file) ||
        name[file.size()] != '.' || !name.ends_with(kEnd)) {
        return false;
    }
    const std::string_view numbers =
        name.substr(file.size() + 1, name.size() - file.size() - 1 - kEnd.size());
    const size_t dash = numbers.find('-');
    return dash != std::string_view::npos && isDigits(numbers.substr(0, dash)) &&
           isDigits(numbers.substr(dash + 1));
}
