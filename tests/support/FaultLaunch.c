/*
 * fault_launch.exe DLL PROGRAM [ARGUMENT...] - starts PROGRAM suspended, loads DLL into it
 * before any of its own code runs (a thread of ours calls LoadLibraryW there), then lets it run,
 * waits for it and ends with its exit code. The DLL reads its plan from the environment, which
 * PROGRAM inherits. Standard handles are passed on. A PROGRAM still running after the
 * milliseconds CORVANE_FAULT_WAIT_MS gives (default: no limit) is ended, so that a run that hangs
 * under a fault ends with its launcher.
 *
 * Exit code: PROGRAM's; 120 when it could not be started or DLL not loaded into it, 124 when it
 * was ended at the limit.
 */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

/* The command line after our own first two arguments, as the caller wrote it. */
static wchar_t* programCommandLine(void) {
    wchar_t* line = GetCommandLineW();
    for (int skip = 0; skip < 2; ++skip) {
        int quoted = 0;
        while (*line == L' ' || *line == L'\t') ++line;
        for (; *line != 0 && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
            if (*line == L'"') quoted = !quoted;
        }
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

static int failed(const char* what, PROCESS_INFORMATION* started) {
    fprintf(stderr, "fault_launch: %s failed (%lu)\n", what, GetLastError());
    if (started != NULL && started->hProcess != NULL) TerminateProcess(started->hProcess, 120);
    return 120;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: fault_launch DLL PROGRAM [ARGUMENT...]\n");
        return 120;
    }
    wchar_t dll[MAX_PATH];
    if (GetFullPathNameW(argv[1], MAX_PATH, dll, NULL) == 0)
        return failed("GetFullPathNameW", NULL);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    ZeroMemory(&started, sizeof started);
    if (!CreateProcessW(argv[2], programCommandLine(), NULL, NULL, TRUE, CREATE_SUSPENDED, NULL,
                        NULL, &startup, &started)) {
        return failed("CreateProcessW", NULL);
    }
    const SIZE_T size = (wcslen(dll) + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(started.hProcess, NULL, size, MEM_COMMIT, PAGE_READWRITE);
    if (remote == NULL || !WriteProcessMemory(started.hProcess, remote, dll, size, NULL)) {
        return failed("writing the DLL's path", &started);
    }
    LPTHREAD_START_ROUTINE load = (LPTHREAD_START_ROUTINE)(void*)GetProcAddress(
        GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW");
    HANDLE loader = CreateRemoteThread(started.hProcess, NULL, 0, load, remote, 0, NULL);
    if (loader == NULL) return failed("CreateRemoteThread", &started);
    DWORD loaded = 0;
    if (WaitForSingleObject(loader, 60000) != WAIT_OBJECT_0 ||
        !GetExitCodeThread(loader, &loaded) || loaded == 0) {
        return failed("LoadLibraryW in the program", &started);
    }
    CloseHandle(loader);
    ResumeThread(started.hThread);
    wchar_t limit[16];
    const DWORD given = GetEnvironmentVariableW(L"CORVANE_FAULT_WAIT_MS", limit, 16);
    const DWORD wait = given > 0 && given < 16 ? (DWORD)wcstoul(limit, NULL, 10) : INFINITE;
    if (WaitForSingleObject(started.hProcess, wait) != WAIT_OBJECT_0) {
        TerminateProcess(started.hProcess, 124);
        WaitForSingleObject(started.hProcess, INFINITE);
    }
    DWORD code = 120;
    GetExitCodeProcess(started.hProcess, &code);
    return (int)code;
}
