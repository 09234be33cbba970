/*
 * end_run_by_pid.exe PROGRAM CARD LAST_ID PIN - a caller that keeps only the process id of the run
 * it starts, and ends that run as the integrators' page shows it ("Ending a run"). It starts
 * PROGRAM with the three arguments, closes the handles CreateProcess gave, waits until a folder
 * named end-now appears beside PROGRAM (the test makes it once the run is under way), then opens
 * the process by its id, makes sure it is still PROGRAM and running, and ends it.
 *
 * Prints "ended" when it ended the run, "not ended" when the check refused; exit code 0 for
 * either, 1 when PROGRAM could not be started or end-now never came.
 */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 1;
    wchar_t program[MAX_PATH];
    if (GetFullPathNameW(argv[1], MAX_PATH, program, NULL) == 0) return 1;
    wchar_t line[4 * MAX_PATH];
    swprintf(line, sizeof line / sizeof *line, L"\"%ls\" %ls %ls %ls", program, argv[2], argv[3],
             argv[4]);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (!CreateProcessW(program, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &started)) {
        return 1;
    }
    const DWORD pid = started.dwProcessId;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);

    wchar_t signal[MAX_PATH];
    swprintf(signal, sizeof signal / sizeof *signal, L"%ls", program);
    wchar_t* name = wcsrchr(signal, L'\\');
    if (name == NULL) return 1;
    wcscpy(name + 1, L"end-now");
    int waited = 0;
    while (GetFileAttributesW(signal) == INVALID_FILE_ATTRIBUTES) {
        if (++waited > 6000) return 1;
        Sleep(10);
    }

    /* As the page shows it, the program's path in place of C:\Lane1\Corvane.exe. */
    int ended = 0;
    HANDLE run = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                             FALSE, pid);
    WCHAR image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (run != NULL && QueryFullProcessImageNameW(run, 0, image, &size) &&
        lstrcmpiW(image, program) == 0 && WaitForSingleObject(run, 0) == WAIT_TIMEOUT) {
        ended = TerminateProcess(run, 1) && WaitForSingleObject(run, 5000) == WAIT_OBJECT_0;
    }
    if (run != NULL) CloseHandle(run);
    printf(ended ? "ended\n" : "not ended\n");
    return 0;
}
