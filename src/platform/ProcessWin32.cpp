#include <malloc.h>
#include <windows.h>

#include <vector>

#include "platform/Process.h"

namespace platform {

// A program of the GUI subsystem has no console whose signals it could take; a broken standard
// error fails its writes without ending anything. What it must do first is keep the libraries
// that system libraries load by name (Secur32 its security providers, schannel.dll among them)
// out of the program's folder, where anybody who may write there could plant one: the search for
// them is limited to the system folder. Windows 7 without KB2533623 and older lack
// SetDefaultDllDirectories, looked up here for that reason; there the working folder at least
// leaves the search, and the program's folder stays in it.
void prepareProcess() {
    using SetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
    const auto setDefault = reinterpret_cast<SetDefaultDllDirectories>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0) return;
    ::SetDllDirectoryW(L"");
}

unsigned long processId() {
    return ::GetCurrentProcessId();
}

std::size_t allocatedSize(void* block) {
    return ::_msize(block);
}

std::optional<std::string> executablePath(Error& error) {
    std::vector<wchar_t> wide(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
        if (length == 0) {
            lastFailure(error);
            return std::nullopt;
        }
        if (length < wide.size()) {
            wide.resize(length);
            break;
        }
        wide.resize(wide.size() * 2);
    }
    // Every file is opened by its name in the system code page: a path that code page cannot
    // spell would lead somewhere else.
    // A conversion that fails spells no path at all: the folder would be the working folder's.
    BOOL lossy = FALSE;
    const int wideLength = static_cast<int>(wide.size());
    const int needed = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                             nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<size_t>(needed), '\0');
    if (needed == 0 || ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                             path.data(), needed, nullptr, &lossy) != needed) {
        lastFailure(error);
        return std::nullopt;
    }
    if (lossy) {
        fail(error, ERROR_NO_UNICODE_TRANSLATION);
        return std::nullopt;
    }
    return path;
}

// Windows keeps the executable's own path, as the calling program's platform does.
std::optional<std::string> startPath(const char*, Error& error) {
    return executablePath(error);
}

}  // namespace platform
