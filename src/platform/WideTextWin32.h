#pragma once
// Text between a Windows code page and UTF-16, the form Windows' own functions take it in.
#include <string>
#include <string_view>

std::wstring toWide(unsigned codePage, std::string_view text);
// A character the code page lacks becomes "?", or a near equivalent where Windows knows one.
std::string fromWide(unsigned codePage, std::wstring_view wide);
