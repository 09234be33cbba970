#pragma once
// The names of the temporary files that replacements write: "<file>.<process id>-<count>.tmp"
// beside the file, unique to the process and to each replacement in it.
#include <string>
#include <string_view>

std::string temporaryName(const std::string& path, unsigned long process, unsigned count);

// Whether a name in a folder is a temporary file of the file named `file` in that folder.
bool isTemporaryOf(std::string_view name, std::string_view file);
