/*
 * hold_file.exe FILE SIGNAL [alone] - another program that keeps FILE open as an editor or a virus
 * scanner may: sharing reading and writing but not deletion, so that FILE cannot be deleted
 * meanwhile; with "alone" sharing nothing, so that FILE cannot even be read. It makes the folder
 * SIGNAL once FILE is held, and lets FILE go once SIGNAL is gone again.
 *
 * Exit code 0; 1 when FILE could not be opened, SIGNAL not made, or SIGNAL never went (2 minutes).
 */
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 && (argc != 4 || lstrcmpW(argv[3], L"alone") != 0)) return 1;
    const DWORD sharing = argc == 4 ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE held = CreateFileW(argv[1], GENERIC_READ, sharing, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE) return 1;
    if (!CreateDirectoryW(argv[2], NULL)) return 1;
    int waited = 0;
    while (GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES) {
        if (++waited > 12000) return 1;
        Sleep(10);
    }
    CloseHandle(held);
    return 0;
}
