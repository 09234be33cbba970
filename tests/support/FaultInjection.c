/*
 * fault_injection.dll - loaded into Corvane.exe by fault_launch.exe before the program's own code
 * runs, it points the program's imports of chosen KERNEL32 and WS2_32 functions at stubs that
 * count each call and pass it on, or fail it. The program is linked statically, so its import
 * table names the system's DLLs and every call it makes to them goes through these stubs.
 *
 * CORVANE_FAULT_TRACE=FILE  appends one line per call: the function, its call number, the name
 *                           of the file its path argument names ("-" for none), and "pre" for
 *                           a call made before WinMain's first call (GetCommandLineA).
 * CORVANE_FAULT=FUNCTION N MODE [ERROR]
 *                           fails the Nth call of FUNCTION (MODE "once") or every call from the
 *                           Nth on ("on") with the system error ERROR (the function's own
 *                           default otherwise); MODE "short" passes the Nth WriteFile on with
 *                           half of its bytes, as a write cut short. A failed CloseHandle has
 *                           closed the handle first.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#ifndef _WIN64
#error "The stubs are written for x64's calling convention"
#endif

#define SHARING ERROR_SHARING_VIOLATION
#define DENIED ERROR_ACCESS_DENIED
#define BROKEN ERROR_GEN_FAILURE
#define RESET 10054 /* WSAECONNRESET */

/* What a failed call returns and the error it leaves, by function. */
static const struct Hooked {
    const char* name;
    LONG_PTR failed; /* the return value */
    DWORD error;     /* left for GetLastError; WSAStartup returns it instead */
} kHooked[] = {
    /* Counted only, never to be failed: its first call marks WinMain's start. */
    {"GetCommandLineA", 0, 0},
    {"CreateFileW", -1, SHARING},
    {"CreateFileA", -1, SHARING},
    {"DeleteFileW", 0, SHARING},
    {"DeleteFileA", 0, SHARING},
    {"MoveFileExW", 0, SHARING},
    {"MoveFileExA", 0, SHARING},
    {"ReplaceFileW", 0, SHARING},
    {"CreateDirectoryW", 0, DENIED},
    {"RemoveDirectoryW", 0, SHARING},
    {"ReadFile", 0, BROKEN},
    {"WriteFile", 0, ERROR_DISK_FULL},
    {"SetEndOfFile", 0, BROKEN},
    {"FlushFileBuffers", 0, BROKEN},
    {"SetFilePointerEx", 0, BROKEN},
    {"SetFilePointer", 0xFFFFFFFF, BROKEN},
    {"GetFileSizeEx", 0, BROKEN},
    {"GetFileSize", 0xFFFFFFFF, BROKEN},
    {"GetFileType", 0, BROKEN},
    {"GetFileAttributesW", 0xFFFFFFFF, DENIED},
    {"GetFileAttributesA", 0xFFFFFFFF, DENIED},
    {"GetFileAttributesExW", 0, DENIED},
    {"SetFileAttributesW", 0, DENIED},
    {"GetFileInformationByHandle", 0, BROKEN},
    {"GetFileInformationByHandleEx", 0, BROKEN},
    {"SetFileInformationByHandle", 0, SHARING},
    {"GetFinalPathNameByHandleW", 0, BROKEN},
    {"GetFullPathNameW", 0, BROKEN},
    {"GetFullPathNameA", 0, BROKEN},
    {"GetModuleFileNameW", 0, BROKEN},
    {"GetModuleFileNameA", 0, BROKEN},
    {"FindFirstFileW", -1, DENIED},
    {"FindFirstFileExW", -1, DENIED},
    {"FindNextFileW", 0, BROKEN},
    {"FindFirstFileA", -1, DENIED},
    {"FindNextFileA", 0, BROKEN},
    {"SetFileAttributesA", 0, DENIED},
    {"DuplicateHandle", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"GetSystemDirectoryW", 0, BROKEN},
    {"OpenProcess", 0, DENIED},
    {"ProcessIdToSessionId", 0, DENIED},
    {"CreateSemaphoreA", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"ReleaseSemaphore", 0, BROKEN},
    {"OpenEventA", 0, DENIED},
    {"ResetEvent", 0, BROKEN},
    {"GetVolumeInformationByHandleW", 0, BROKEN},
    {"LockFileEx", 0, ERROR_LOCK_VIOLATION},
    {"UnlockFileEx", 0, BROKEN},
    {"CreateMutexW", 0, DENIED},
    {"CreateMutexA", 0, DENIED},
    {"OpenMutexW", 0, DENIED},
    {"CreateEventW", 0, DENIED},
    {"CreateEventA", 0, DENIED},
    {"OpenEventW", 0, DENIED},
    {"CreateFileMappingW", 0, DENIED},
    {"CreateFileMappingA", 0, DENIED},
    {"OpenFileMappingW", 0, DENIED},
    {"MapViewOfFile", 0, DENIED},
    {"UnmapViewOfFile", 0, BROKEN},
    {"WaitForSingleObject", 0xFFFFFFFF, BROKEN},
    {"WaitForMultipleObjects", 0xFFFFFFFF, BROKEN},
    {"ReleaseMutex", 0, BROKEN},
    {"SetEvent", 0, BROKEN},
    {"CloseHandle", 0, ERROR_INVALID_HANDLE},
    {"CreateThread", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"LoadLibraryExW", 0, ERROR_MOD_NOT_FOUND},
    {"LoadLibraryW", 0, ERROR_MOD_NOT_FOUND},
    {"LoadLibraryA", 0, ERROR_MOD_NOT_FOUND},
    {"GetProcAddress", 0, ERROR_PROC_NOT_FOUND},
    {"MultiByteToWideChar", 0, ERROR_NO_UNICODE_TRANSLATION},
    {"WideCharToMultiByte", 0, ERROR_NO_UNICODE_TRANSLATION},
    {"GetLocaleInfoW", 0, BROKEN},
    {"GetLocaleInfoA", 0, BROKEN},
    {"GetLocaleInfoEx", 0, BROKEN},
    {"FormatMessageW", 0, BROKEN},
    {"FormatMessageA", 0, BROKEN},
    {"CreateIoCompletionPort", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"GetQueuedCompletionStatus", 0, ERROR_INVALID_HANDLE},
    {"GetQueuedCompletionStatusEx", 0, ERROR_INVALID_HANDLE},
    {"PostQueuedCompletionStatus", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"CancelIo", 0, BROKEN},
    {"CancelIoEx", 0, BROKEN},
    {"SetFileCompletionNotificationModes", 0, BROKEN},
    {"CreateWaitableTimerW", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"SetWaitableTimer", 0, BROKEN},
    {"WSAStartup", 10091 /* WSASYSNOTREADY */, 10091},
    {"WSASocketW", -1, 10055 /* WSAENOBUFS */},
    {"socket", -1, 10055},
    {"bind", -1, 10048 /* WSAEADDRINUSE */},
    {"connect", -1, 10061 /* WSAECONNREFUSED */},
    {"WSAConnect", -1, 10061},
    {"WSAIoctl", -1, 10045 /* WSAEOPNOTSUPP */},
    {"ioctlsocket", -1, 10045},
    {"setsockopt", -1, 10042 /* WSAENOPROTOOPT */},
    {"getsockopt", -1, 10042},
    {"WSASend", -1, RESET},
    {"WSARecv", -1, RESET},
    {"send", -1, RESET},
    {"recv", -1, RESET},
    {"select", -1, 10022 /* WSAEINVAL */},
    {"shutdown", -1, 10057 /* WSAENOTCONN */},
    {"closesocket", -1, 10038 /* WSAENOTSOCK */},
    {"getaddrinfo", 11001 /* WSAHOST_NOT_FOUND */, 11001},
    {"GetAddrInfoW", 11001, 11001},
    {"getpeername", -1, 10057},
    {"getsockname", -1, 10022},
    {"accept", -1, 10055},
    {"listen", -1, 10055},
    {"WSAStringToAddressA", -1, 10022},
};
#define HOOKED (sizeof kHooked / sizeof kHooked[0])

/* The functions whose first argument is a path, narrow (A) or wide (W). */
static const char* const kPathTaking[] = {
    "CreateFileA",      "CreateFileW",      "DeleteFileA",        "DeleteFileW",
    "MoveFileExA",      "MoveFileExW",      "GetFileAttributesA", "GetFileAttributesW",
    "FindFirstFileA",   "FindFirstFileW",   "SetFileAttributesA", "SetFileAttributesW",
    "CreateDirectoryW", "RemoveDirectoryW", "ReplaceFileW",       "GetFileAttributesExW",
};

static FARPROC original[HOOKED];
static volatile LONG calls[HOOKED];
static volatile LONG mainReached;
static int faultAt = -1; /* the index into kHooked of the function to fail */
static LONG faultCall;
static enum { Once, From, Short } faultMode;
static DWORD faultError;
static HANDLE trace = INVALID_HANDLE_VALUE;
static CRITICAL_SECTION traceLock;

/* The last part of the path the call names, or "-". */
static void namedFile(int index, LONG_PTR argument, char* name, size_t size) {
    const char* function = kHooked[index].name;
    snprintf(name, size, "-");
    for (size_t i = 0; i < sizeof kPathTaking / sizeof kPathTaking[0]; ++i) {
        if (strcmp(kPathTaking[i], function) != 0 || argument == 0) continue;
        char path[MAX_PATH * 2];
        if (function[strlen(function) - 1] == 'W') {
            if (WideCharToMultiByte(CP_UTF8, 0, (const wchar_t*)argument, -1, path, sizeof path,
                                    NULL, NULL) == 0)
                return;
        } else {
            snprintf(path, sizeof path, "%s", (const char*)argument);
        }
        const char* last = path;
        for (const char* at = path; *at != 0; ++at) {
            if (*at == '\\' || *at == '/') last = at + 1;
        }
        snprintf(name, size, "%s", *last != 0 ? last : "-");
        return;
    }
}

/*
 * What the stub asks before a call: the function to go on to, or 0 with the return value in
 * frame[0]. frame[1..4] are the call's first four arguments as the stub saved them (r9, r8, rdx,
 * rcx), which it passes on.
 */
FARPROC faultDecide(int index, LONG_PTR* frame) {
    const DWORD error = GetLastError();
    const LONG call = InterlockedIncrement(&calls[index]);
    const int pre = !mainReached;
    if (strcmp(kHooked[index].name, "GetCommandLineA") == 0) InterlockedExchange(&mainReached, 1);
    if (trace != INVALID_HANDLE_VALUE) {
        char name[MAX_PATH], line[MAX_PATH + 96];
        namedFile(index, frame[4], name, sizeof name);
        const int size = snprintf(line, sizeof line, "%s %ld %s%s\n", kHooked[index].name, call,
                                  name, pre ? " pre" : "");
        DWORD written;
        EnterCriticalSection(&traceLock);
        WriteFile(trace, line, (DWORD)size, &written, NULL);
        LeaveCriticalSection(&traceLock);
    }
    const int failing =
        index == faultAt && (faultMode == From ? call >= faultCall : call == faultCall);
    if (failing && faultMode == Short) {
        frame[2] /= 2; /* WriteFile's nNumberOfBytesToWrite, in r8 */
        SetLastError(error);
        return original[index];
    }
    if (failing && strcmp(kHooked[index].name, "CloseHandle") == 0) {
        /* Closed, and then failed, as a close whose last flush fails: a handle kept open would be
           a fault no system makes. */
        ((BOOL(WINAPI*)(HANDLE))(void*)original[index])((HANDLE)frame[4]);
    }
    if (failing) {
        frame[0] = kHooked[index].failed;
        SetLastError(faultError);
        return 0;
    }
    SetLastError(error);
    return original[index];
}

/*
 * Every stub loads its function's index into r10d and jumps here. The four argument registers are
 * saved around the question and restored for the jump on, so the function runs with the caller's
 * own arguments and stack; a failed call returns straight to the caller.
 */
__asm__(
    ".text\n"
    ".globl faultCommon\n"
    "faultCommon:\n"
    "    pushq %rcx\n"
    "    pushq %rdx\n"
    "    pushq %r8\n"
    "    pushq %r9\n"
    "    subq $40, %rsp\n"
    "    movl %r10d, %ecx\n"
    "    leaq 32(%rsp), %rdx\n"
    "    call faultDecide\n"
    "    testq %rax, %rax\n"
    "    jz 1f\n"
    "    movq %rax, %r11\n"
    "    addq $40, %rsp\n"
    "    popq %r9\n"
    "    popq %r8\n"
    "    popq %rdx\n"
    "    popq %rcx\n"
    "    jmpq *%r11\n"
    "1:\n"
    "    movq 32(%rsp), %rax\n"
    "    addq $72, %rsp\n"
    "    ret\n");
void faultCommon(void);

/* mov r10d, index; jmp [rip]; the address of faultCommon. */
static void writeStub(unsigned char* stub, int index) {
    const unsigned char head[] = {0x41, 0xBA};
    const unsigned char jump[] = {0xFF, 0x25, 0, 0, 0, 0};
    const ULONG_PTR common = (ULONG_PTR)&faultCommon;
    const DWORD value = (DWORD)index;
    memcpy(stub, head, 2);
    memcpy(stub + 2, &value, 4);
    memcpy(stub + 6, jump, 6);
    memcpy(stub + 12, &common, 8);
}

#define STUB_SIZE 24

static int hookedIndex(const char* name) {
    for (size_t i = 0; i < HOOKED; ++i) {
        if (strcmp(kHooked[i].name, name) == 0) return (int)i;
    }
    return -1;
}

/* Points the program's imports of the hooked functions at their stubs. */
static void patchImports(void) {
    unsigned char* base = (unsigned char*)GetModuleHandleW(NULL);
    const IMAGE_NT_HEADERS* nt =
        (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY* imports =
        &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    unsigned char* stubs =
        VirtualAlloc(NULL, HOOKED * STUB_SIZE, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    if (imports->Size == 0 || stubs == NULL) return;
    for (const IMAGE_IMPORT_DESCRIPTOR* dll =
             (const IMAGE_IMPORT_DESCRIPTOR*)(base + imports->VirtualAddress);
         dll->Name != 0; ++dll) {
        const char* name = (const char*)(base + dll->Name);
        if (_stricmp(name, "KERNEL32.dll") != 0 && _stricmp(name, "WS2_32.dll") != 0) continue;
        const IMAGE_THUNK_DATA* names =
            (const IMAGE_THUNK_DATA*)(base + (dll->OriginalFirstThunk ? dll->OriginalFirstThunk
                                                                      : dll->FirstThunk));
        IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*)(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* byName =
                (const IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData);
            const int index = hookedIndex((const char*)byName->Name);
            if (index < 0 || original[index] != NULL) continue;
            original[index] = (FARPROC)slots->u1.Function;
            writeStub(stubs + index * STUB_SIZE, index);
            DWORD was;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was);
            slots->u1.Function = (ULONG_PTR)(stubs + index * STUB_SIZE);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
        }
    }
}

/* Reads CORVANE_FAULT: "FUNCTION N MODE [ERROR]". */
static void readPlan(void) {
    char plan[160];
    const DWORD size = GetEnvironmentVariableA("CORVANE_FAULT", plan, sizeof plan);
    if (size == 0 || size >= sizeof plan) return;
    char function[64] = "", mode[16] = "";
    long call = 0;
    unsigned long error = 0;
    const int read = sscanf(plan, "%63s %ld %15s %lu", function, &call, mode, &error);
    if (read < 3 || (faultAt = hookedIndex(function)) < 0) return;
    faultCall = call;
    faultMode = strcmp(mode, "on") == 0 ? From : strcmp(mode, "short") == 0 ? Short : Once;
    faultError = read == 4 ? (DWORD)error : kHooked[faultAt].error;
}

static void openTrace(void) {
    wchar_t path[MAX_PATH];
    const DWORD size = GetEnvironmentVariableW(L"CORVANE_FAULT_TRACE", path, MAX_PATH);
    if (size == 0 || size >= MAX_PATH) return;
    InitializeCriticalSection(&traceLock);
    trace = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    openTrace();
    readPlan();
    patchImports();
    return TRUE;
}
