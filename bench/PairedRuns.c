// Times two programs started alternately, each straight from this small process (no shell in
// between, whose own start would weigh on both alike and hide their ratio), output discarded:
//   paired-runs PAIRS PROGRAM [ARGS...] -- REFERENCE [ARGS...]
// prints the median time of each in milliseconds and the median of the ratios of each pair.
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static double startAndWait(char** command, posix_spawn_file_actions_t* toNull) {
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child;
    int status;
    if (posix_spawn(&child, command[0], toNull, NULL, command, environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "paired-runs: %s did not run and end with 0\n", command[0]);
        exit(1);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    return (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
}

static int byValue(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* values, int count) {
    qsort(values, count, sizeof *values, byValue);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? atoi(argv[1]) : 0;
    int split = 2;
    while (split < argc && strcmp(argv[split], "--") != 0) ++split;
    if (pairs < 1 || split == 2 || split + 1 >= argc) {
        fprintf(stderr, "usage: paired-runs PAIRS PROGRAM [ARGS...] -- REFERENCE [ARGS...]\n");
        return 2;
    }
    argv[split] = NULL;
    char** program = argv + 2;
    char** reference = argv + split + 1;
    posix_spawn_file_actions_t toNull;
    posix_spawn_file_actions_init(&toNull);
    posix_spawn_file_actions_addopen(&toNull, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&toNull, 2, "/dev/null", O_WRONLY, 0);
    double* times = malloc(3 * pairs * sizeof *times);
    double *programTimes = times, *referenceTimes = times + pairs, *ratios = times + 2 * pairs;
    for (int i = 0; i < pairs; ++i) {
        programTimes[i] = startAndWait(program, &toNull);
        referenceTimes[i] = startAndWait(reference, &toNull);
        ratios[i] = programTimes[i] / referenceTimes[i];
    }
    printf("%.3f %.3f %.3f\n", median(programTimes, pairs), median(referenceTimes, pairs),
           median(ratios, pairs));
    return 0;
}
