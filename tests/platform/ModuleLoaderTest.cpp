/*
 * Checks how a shared library is loaded on Linux: loadModule opens a path, moduleEntry looks up a
 * symbol in the result, and besideExecutable builds a path next to the running program. The first
 * two report failure as a null pointer plus a reason string, which the tests compare word for word
 * with the dynamic loader's messages.
 */
#include "platform/ModuleLoader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TempFolder.h"

namespace {

// The C library's own file, a module every process has loaded.
std::string cLibraryPath() {
    // dladdr names the file that holds getpid; an empty result means it found none.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&::getpid), &info) == 0) return {};
    return info.dli_fname;
}

// Every refusal carries the loader's own words for it, with the path it concerns.
TEST(ModuleLoader, AModuleThatCannotBeLoadedSaysWhy) {
    TempFolder folder;
    folder.write("libBroken.so", "not a library");
    // dlopen would search the system's library folders for a name without a slash, so libc.so.6
    // must be refused for its form, not for being absent.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {folder.file("libMissing.so"), folder.file("libMissing.so") +
                                           ": cannot open shared object file: No such file or "
                                           "directory"},
        {folder.file("libBroken.so"), folder.file("libBroken.so") + ": file too short"},
        {"libc.so.6", "Not a path: libc.so.6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_EQ(platform::loadModule(c.path, reason), nullptr) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }
}

TEST(ModuleLoader, AMissingEntrySaysWhy) {
    const std::string library = cLibraryPath();
    ASSERT_FALSE(library.empty());
    std::string reason;
    void* module = platform::loadModule(library, reason);
    ASSERT_NE(module, nullptr) << reason;
    EXPECT_NE(platform::moduleEntry(module, "getpid", reason), nullptr);
    EXPECT_EQ(platform::moduleEntry(module, "corvaneNoSuchEntry", reason), nullptr);
    EXPECT_EQ(reason, library + ": undefined symbol: corvaneNoSuchEntry");
    ::dlclose(module);
}

TEST(ModuleLoader, TheModuleIsLookedForBesideTheProgramsOwnFile) {
    std::string reason;
    const auto path = platform::besideExecutable("libX.so", reason);
    ASSERT_TRUE(path) << reason;
    char own[4096] = {};
    // readlink adds no terminator; the zeroed buffer and the byte held back provide it.
    ASSERT_GT(::readlink("/proc/self/exe", own, sizeof own - 1), 0);
    const std::string program = own;
    EXPECT_EQ(*path, program.substr(0, program.rfind('/') + 1) + "libX.so");
}

}  // namespace
