/*
 * caller.c - a sample of how a point-of-sale program calls Corvane.exe for one card.
 *
 *   caller.exe CARD LAST_ID PIN [TIMEOUT_SECONDS]
 *
 * It starts Corvane.exe from its own folder (put caller.exe beside Corvane.exe), waits for it,
 * tells from the exit code and END.TXT whether the result files are this run's, reads the
 * [result] section of corvane.ini and prints what of it this run wrote. Take from it what your
 * own program needs.
 *
 * END.TXT alone cannot say whose it is: Corvane.exe removes an earlier run's END.TXT only once its
 * own process runs, some time after CreateProcess returns, and an older run still busy in the
 * folder cannot know of this one before then either. So this caller removes END.TXT itself before
 * the start (and does not start when it cannot), and then waits for the process, not for the file:
 * exit code 0 and END.TXT mean this run's files. A caller that can only poll for END.TXT must also
 * have no older run in the folder when it starts one (end it, or wait for it, first), and should
 * compare card_no with the card it passed.
 *
 * Its own exit code: 0 top-ups read (con=ok), 1 the query failed (con=no; Corvane's reason is
 * on standard error), 2 no result of this run (Corvane could not write its files, or a newer
 * run took the folder over), 3 Corvane was not started (an END.TXT that cannot be removed, an
 * argument it cannot pass) or did not end in time.
 *
 * Build: x86_64-w64-mingw32-gcc -O2 -o caller.exe caller.c    or    cl caller.c
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Windows limits a command line to 32767 characters. */
typedef struct {
    char text[32768];
    size_t length;
    int too_long;
} CommandLine;

static void put(CommandLine* line, char c) {
    if (line->length + 1 >= sizeof line->text) {
        line->too_long = 1;
        return;
    }
    line->text[line->length++] = c;
    line->text[line->length] = '\0';
}

/*
 * Adds one argument as Corvane.exe splits its command line: spaces, tabs and every other code
 * from 1 to 32 separate arguments, and double quotes group them; a quote is never part of an
 * argument, and a backslash is an ordinary character (there is no \" escape as in the C
 * runtime's rules). So an argument with such a code goes in quotes, backslashes as they are, and
 * an argument with a quote cannot be passed at all. Returns 0 for that case.
 */
static int add_argument(CommandLine* line, const char* argument) {
    if (strchr(argument, '"') != NULL) return 0;
    int separated = 0;
    for (const char* c = argument; *c != '\0'; ++c) separated |= (unsigned char)*c <= ' ';
    if (line->length > 0) put(line, ' ');
    if (separated) put(line, '"');
    while (*argument != '\0') put(line, *argument++);
    if (separated) put(line, '"');
    return 1;
}

/* Reads one key of corvane.ini's [result] section; Windows trims the spaces around the value
   (amt is written right-aligned). */
static void read_result(const char* ini, const char* key, char* value, DWORD size) {
    GetPrivateProfileStringA("result", key, "", value, size, ini);
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: caller.exe CARD LAST_ID PIN [TIMEOUT_SECONDS]\n");
        return 3;
    }
    /* Corvane's own limits add up to 308 s: 150 s waiting for a run before it in the same folder,
       120 s for the transfer, 30 s reading the reply, 8 s for result files other programs hold.
       Longer means a person has its window open. */
    const DWORD timeout_s = argc > 4 ? (DWORD)strtoul(argv[4], NULL, 10) : 330;

    /* Corvane.exe, and every file it reads and writes, is in this program's own folder. */
    char folder[MAX_PATH], program[MAX_PATH], end_txt[MAX_PATH], corvane_ini[MAX_PATH];
    const DWORD length = GetModuleFileNameA(NULL, folder, sizeof folder);
    char* last_separator = strrchr(folder, '\\');
    if (length == 0 || length >= sizeof folder || last_separator == NULL) {
        fprintf(stderr, "caller: cannot tell its own folder\n");
        return 3;
    }
    last_separator[1] = '\0';
    snprintf(program, sizeof program, "%sCorvane.exe", folder);
    snprintf(end_txt, sizeof end_txt, "%sEND.TXT", folder);
    snprintf(corvane_ini, sizeof corvane_ini, "%scorvane.ini", folder);

    /* An empty argument does not count: the ones behind it move up. So only the PIN, the last,
       may be empty. */
    if (argv[1][0] == '\0' || argv[2][0] == '\0') {
        fprintf(stderr, "caller: CARD and LAST_ID must not be empty\n");
        return 3;
    }
    static CommandLine line;
    if (!add_argument(&line, program) || !add_argument(&line, argv[1]) /* card number */ ||
        !add_argument(&line, argv[2]) /* last record id */ ||
        !add_argument(&line, argv[3]) /* PIN */) {
        fprintf(stderr, "caller: an argument cannot hold a double quote\n");
        return 3;
    }
    if (line.too_long) {
        fprintf(stderr, "caller: the arguments are too long for a command line\n");
        return 3;
    }

    /* An END.TXT left by an earlier run would be taken for this run's until Corvane.exe's own
       process runs and removes it. Where it cannot be removed (a folder of that name, no right to
       delete it), no run is started: none could be told apart from the earlier one. */
    if (!DeleteFileA(end_txt) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        fprintf(stderr, "caller: cannot remove %s (error %lu); Corvane.exe not started\n", end_txt,
                GetLastError());
        return 3;
    }

    /* Corvane.exe is a windowed program and opens no console. It writes the reason of a failure
       to standard error, which it gets here from this program; a real caller may hand it a log
       file instead (an inheritable handle). */
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(program, line.text, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "caller: cannot start %s (error %lu)\n", program, GetLastError());
        return 3;
    }
    CloseHandle(process.hThread);

    const DWORD waited = WaitForSingleObject(process.hProcess, timeout_s * 1000);
    DWORD exit_code = 0;
    if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &exit_code)) {
        /* Ending it is safe: each result file is replaced in one step, so none is ever half
           written, and without END.TXT nobody takes the files for this run's. */
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        if (waited == WAIT_TIMEOUT)
            fprintf(stderr, "caller: Corvane.exe did not end within %lu s\n", timeout_s);
        else
            fprintf(stderr, "caller: cannot wait for Corvane.exe (error %lu)\n", GetLastError());
        return 3;
    }
    CloseHandle(process.hProcess);

    /* Exit code 0 and END.TXT: the result files are this run's and final. Exit code 1 and no
       END.TXT: they could not be written, or a newer run in the folder took over; Corvane's
       reason is on standard error. Read the files only in the first case. */
    const int end_txt_there = GetFileAttributesA(end_txt) != INVALID_FILE_ATTRIBUTES;
    if (exit_code != 0 || !end_txt_there) {
        printf("no result: Corvane.exe ended with exit code %lu, END.TXT %s\n", exit_code,
               end_txt_there ? "there" : "missing");
        return 2;
    }

    char card_no[256], amt[64], con[16], note[256];
    read_result(corvane_ini, "card_no", card_no, sizeof card_no);
    read_result(corvane_ini, "amt", amt, sizeof amt);
    read_result(corvane_ini, "con", con, sizeof con);
    read_result(corvane_ini, "note", note, sizeof note);
    /* con=ok: amt is the sum of the top-ups, 0 when there are none, and card_no is this run's card.
       con=no: the server could not be reached, refused the request or sent something unreadable,
       and amt is 0; card_no is then not written when the transfer failed, so what stands there may
       be an earlier customer's card and is not printed. */
    const int found = strcmp(con, "ok") == 0;
    if (found) printf("card_no=%s\n", card_no);
    printf("amt=%s\ncon=%s\nnote=%s\n", amt, con, note);
    return found ? 0 : 1;
}
