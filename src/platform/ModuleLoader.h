#pragma once
// Loading a shared library at run time, for the platforms whose window lives in a module beside
// the program (Linux); the Windows program carries its window itself.
#include <optional>
#include <string>

namespace platform {

// The path of a module installed beside the program's own file, which a start through a link in
// another folder or through the dynamic loader does not change; nothing where the system cannot
// tell that file, with the reason.
std::optional<std::string> besideExecutable(const char* module, std::string& reason);
// A shared library loaded from exactly this path, never found through a search path; nothing on
// a failure, with the loader's reason.
void* loadModule(const std::string& path, std::string& reason);
// An entry of a loaded module by its name; nothing when it has none, with the loader's reason.
void* moduleEntry(void* module, const char* name, std::string& reason);

}  // namespace platform
