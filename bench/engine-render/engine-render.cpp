// engine-render: times ovdraw against mutool draw on the same document.
//
//   engine-render [-n RUNS] OVDRAW MUTOOL FILE
//
// Both render every page at 96 pixels per inch and discard the pictures, so
// the difference is what our layer adds over MuPDF.  Prints the best wall
// time of RUNS runs (default 3) and the peak resident memory of each tool,
// then their ratio; the target is ovdraw <= 1.10 x mutool.  Exit code 0 when
// both tools ran, 1 otherwise (the ratio itself never fails the run).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

struct Figures {
    double best_ms = 1e30;
    long peak_kb = 0;
    bool ok = true;
};

double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs argv with stdout and stderr discarded; wall time and peak memory.
bool run_once(const std::vector<const char *> &argv, double *ms, long *peak_kb)
{
    double start = now_ms();
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    *ms = now_ms() - start;
    *peak_kb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Figures measure(const std::vector<const char *> &argv, int runs)
{
    Figures f;
    for (int i = 0; i < runs && f.ok; i++) {
        double ms = 0;
        long kb = 0;
        f.ok = run_once(argv, &ms, &kb);
        f.best_ms = std::min(f.best_ms, ms);
        f.peak_kb = std::max(f.peak_kb, kb);
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 3;
    int c;
    while ((c = getopt(argc, argv, "n:")) != -1) {
        if (c == 'n' && atoi(optarg) > 0)
            runs = atoi(optarg);
        else
        {
            fprintf(stderr, "usage: engine-render [-n RUNS] OVDRAW MUTOOL FILE\n");
            return 1;
        }
    }
    if (argc - optind != 3) {
        fprintf(stderr, "usage: engine-render [-n RUNS] OVDRAW MUTOOL FILE\n");
        return 1;
    }
    const char *ovdraw = argv[optind], *mutool = argv[optind + 1], *file = argv[optind + 2];
    if (access(file, R_OK) != 0) {
        fprintf(stderr, "engine-render: %s: %s\n", file, strerror(errno));
        return 1;
    }
    // One unmeasured run of each warms the file cache.
    std::vector<const char *> ours = {ovdraw, "-z", "1", file, nullptr};
    std::vector<const char *> theirs = {mutool, "draw", "-q", "-r", "96", file, nullptr};
    measure(ours, 1);
    measure(theirs, 1);
    Figures a = measure(ours, runs), b = measure(theirs, runs);
    if (!a.ok || !b.ok) {
        fprintf(stderr, "engine-render: %s failed\n", !a.ok ? ovdraw : mutool);
        return 1;
    }
    double ratio = a.best_ms / b.best_ms;
    printf("file:   %s\n", file);
    printf("ovdraw: %8.1f ms, peak %6.1f MB\n", a.best_ms, a.peak_kb / 1024.0);
    printf("mutool: %8.1f ms, peak %6.1f MB\n", b.best_ms, b.peak_kb / 1024.0);
    printf("ratio:  %.3f (target <= 1.10: %s)\n", ratio, ratio <= 1.10 ? "met" : "missed");
    return 0;
}
