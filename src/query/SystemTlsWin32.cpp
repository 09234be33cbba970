/*
 * Fills the table of Secur32 and Crypt32 entries that the TLS code calls through. The first
 * request loads each library by its full path and looks up its entries; later ones get the same
 * table back. Any step that fails ends in one kind of TransferFailure, its text naming what was
 * missing.
 */
#include "query/SystemTlsWin32.h"

#include <optional>
#include <string>

#include "platform/SystemError.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

constexpr char kSecur32[] = "secur32.dll";
constexpr char kCrypt32[] = "crypt32.dll";

[[noreturn]] void cannotLoad(const std::string& what) {
    throw TransferFailure(message::cannotLoadWindowsTls(what));
}

// A library of the system's own folder, never one found beside the program or on the path.
HMODULE systemLibrary(const std::string& name) {
    wchar_t folder[MAX_PATH];
    // On success the length leaves out the closing null; a buffer too small gives the size needed
    // instead, hence the test against MAX_PATH.
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    platform::Error error;
    if (length == 0 || length >= MAX_PATH) {
        platform::lastFailure(error);
        cannotLoad(message::systemFolderUnknown(platform::errorText(error)));
    }
    // Widens char by char, which holds only for ASCII names.
    const std::wstring path =
        std::wstring(folder, length) + L"\\" + std::wstring(name.begin(), name.end());
    const HMODULE library = LoadLibraryW(path.c_str());
    if (!library) {
        platform::lastFailure(error);
        cannotLoad(name + ": " + platform::errorText(error));
    }
    return library;
}

// Fills a local table, so a throw midway publishes nothing; libraries already loaded stay loaded.
SystemTls load() {
    SystemTls loaded;
    const HMODULE secur32 = systemLibrary(kSecur32);
    const auto tableEntry = reinterpret_cast<INIT_SECURITY_INTERFACE_W>(
        reinterpret_cast<void*>(GetProcAddress(secur32, SECURITY_ENTRYPOINT_ANSIW)));
    loaded.sspi = tableEntry ? tableEntry() : nullptr;
    if (!loaded.sspi) cannotLoad(message::libraryLacks(kSecur32, SECURITY_ENTRYPOINT_ANSIW));
    const HMODULE crypt32 = systemLibrary(kCrypt32);
// decltype takes the type from the header's declaration without calling it, so no import arises.
#define CORVANE_LOOK_UP(name)                                     \
    loaded.name = reinterpret_cast<decltype(&::name)>(            \
        reinterpret_cast<void*>(GetProcAddress(crypt32, #name))); \
    if (!loaded.name) cannotLoad(message::libraryLacks(kCrypt32, #name));
    CORVANE_CRYPT32_FUNCTIONS(CORVANE_LOOK_UP)
#undef CORVANE_LOOK_UP
    return loaded;
}

}  // namespace

const SystemTls& systemTls() {
    // Kept only once whole: after a failure the next transfer tries again.
    static std::optional<SystemTls> loaded;
    if (!loaded) loaded = load();
    return *loaded;
}
