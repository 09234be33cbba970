#pragma once
// The three positional arguments: card number, last record id, PIN code. A missing one is the
// empty text and an empty one does not count, so those behind it move up; the rest are ignored.
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"

struct Arguments {
    std::string card;
    std::string lastId;
    std::string pin;
};

// From arguments the caller has already split (the program's name not among them).
Arguments argumentsFrom(const std::vector<std::string>& given);

// Splits a whole command line as the calling program's platform does: runs of codes 1 to 32
// separate, double quotes group and never belong to an argument, a pair of quotes where an
// argument would begin is skipped, a double-byte character stays whole. The first element is
// the program's name.
std::vector<std::string> splitCommandLine(std::string_view line, const CodePage& codePage);
