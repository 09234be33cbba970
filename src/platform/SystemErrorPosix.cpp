/*
 * Words an Error through strerror, unless linked or notRegular picks the program's own message;
 * linked is asked first because failLinked sets both flags.
 */
#include <cerrno>
#include <cstring>

#include "platform/SystemError.h"
#include "text/Messages.h"

namespace platform {

std::string errorText(const Error& error) {
    std::string text = error.linked       ? message::kLinkedFile
                       : error.notRegular ? message::kNotRegularFile
                                          : std::strerror(error.code);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
}

bool isNotFound(const Error& error) {
    // ENOTDIR counts too: a path that runs through a plain file leads to nothing.
    return !error.notRegular && (error.code == ENOENT || error.code == ENOTDIR);
}

}  // namespace platform
