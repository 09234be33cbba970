#include <dlfcn.h>

#include "platform/ModuleLoader.h"
#include "platform/Process.h"

namespace platform {

std::string besideExecutable(const char* module) {
    Error ignored;
    const auto program = executablePath(ignored);
    return program ? program->substr(0, program->rfind('/') + 1) + module : module;
}

void* loadModule(const std::string& path, std::string& reason) {
    // A path with a separator is loaded from there; a bare name would be searched for.
    if (path.find('/') == std::string::npos) {
        reason = "Not a path: " + path;
        return nullptr;
    }
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) reason = ::dlerror();
    return module;
}

void* moduleEntry(void* module, const char* name, std::string& reason) {
    void* entry = ::dlsym(module, name);
    if (entry == nullptr) reason = std::string("No entry ") + name + " in the module";
    return entry;
}

}  // namespace platform
