/*
 * schannel.dll - a library planted beside a program under the name of one that the system's TLS
 * loads by name. Loaded, it leaves the empty file planted-library-loaded beside itself and
 * refuses to stay, so that a test can tell from the folder alone whether it was ever loaded.
 */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH + 32];
    const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return FALSE;
    DWORD folder = length;
    while (folder > 0 && path[folder - 1] != L'\\') --folder;
    lstrcpyW(path + folder, L"planted-library-loaded");
    const HANDLE marker =
        CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    return FALSE;
}
