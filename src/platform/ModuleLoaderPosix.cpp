#include <dlfcn.h>

#include "platform/ModuleLoader.h"
#include "platform/Process.h"
#include "text/Messages.h"

namespace platform {

namespace {

// The dynamic loader's own words for its last failure; the fallback where it has none.
std::string loaderFailure(const std::string& fallback) {
    const char* text = ::dlerror();
    return text != nullptr ? text : fallback;
}

}  // namespace

std::optional<std::string> besideExecutable(const char* module, std::string& reason) {
    Error error;
    const auto program = executablePath(error);
    if (!program) {
        reason = message::ownFileUnknown(errorText(error));
        return std::nullopt;
    }
    return program->substr(0, program->rfind('/') + 1) + module;
}

void* loadModule(const std::string& path, std::string& reason) {
    // A path with a separator is loaded from there; a bare name would be searched for.
    if (path.find('/') == std::string::npos) {
        reason = message::notAPath(path);
        return nullptr;
    }
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) reason = loaderFailure(message::cannotLoadModule(path));
    return module;
}

void* moduleEntry(void* module, const char* name, std::string& reason) {
    ::dlerror();
    void* entry = ::dlsym(module, name);
    if (entry == nullptr) reason = loaderFailure(message::noEntryInModule(name));
    return entry;
}

}  // namespace platform
