#pragma once
// Small text helpers for protocol and file names, which are ASCII whatever the code page.
#include <string_view>

// Equal but for the case of the letters A to Z.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Without the spaces and tabs around it.
std::string_view trimBlanks(std::string_view text);
