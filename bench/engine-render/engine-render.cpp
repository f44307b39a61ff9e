// engine-render: times ovdraw against mutool draw on the same document.
//
//   engine-render [-n RUNS] [-I] OVDRAW MUTOOL FILE
//
// Both render every page at 96 pixels per inch and discard the pictures, so
// the difference is what our layer adds over MuPDF.  The two run in turn,
// ours then theirs, RUNS times (default 5) after one unmeasured run of each,
// so that a machine whose speed drifts slows both alike; each pair gives a
// ratio.  Prints the minimum, median and maximum wall time and the peak
// resident memory of each tool, then the median ratio; the target is
// ovdraw <= 1.10 x mutool.  With -I, each tool also runs once under
// callgrind and its instruction count is printed (a figure that load does
// not move).  OVDRAW and MUTOOL are paths or names looked up in PATH.
// Exit code 0 when both tools ran, 1 otherwise (the ratio itself never
// fails the run).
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
#include <string>
#include <vector>

namespace {

double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs argv (argv[0] looked up in PATH) with stdout discarded and stderr
// sent to errFd (or discarded when -1); wall time and peak memory.
bool run_once(const std::vector<const char *> &argv, double *ms, long *peak_kb, int errFd = -1)
{
    double start = now_ms();
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(errFd >= 0 ? errFd : null, 2);
        execvp(argv[0], const_cast<char *const *>(argv.data()));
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The instructions callgrind counts for argv, or -1 when it cannot run.
double instructions(std::vector<const char *> argv)
{
    char path[] = "/tmp/engine-render-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return -1;
    unlink(path);
    argv.insert(argv.begin(), {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"});
    double ms = 0;
    long kb = 0;
    double count = -1;
    if (run_once(argv, &ms, &kb, fd)) {
        std::string text;
        char buf[4096];
        ssize_t n;
        lseek(fd, 0, SEEK_SET);
        while ((n = read(fd, buf, sizeof buf)) > 0)
            text.append(buf, size_t(n));
        size_t at = text.find("Collected :");
        if (at != std::string::npos)
            count = strtod(text.c_str() + at + strlen("Collected :"), nullptr);
    }
    close(fd);
    return count;
}

void usage()
{
    fprintf(stderr, "usage: engine-render [-n RUNS] [-I] OVDRAW MUTOOL FILE\n");
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    bool counts = false;
    int c;
    while ((c = getopt(argc, argv, "n:I")) != -1) {
        if (c == 'n' && atoi(optarg) > 0) {
            runs = atoi(optarg);
        } else if (c == 'I') {
            counts = true;
        } else {
            usage();
            return 1;
        }
    }
    if (argc - optind != 3) {
        usage();
        return 1;
    }
    const char *ovdraw = argv[optind], *mutool = argv[optind + 1], *file = argv[optind + 2];
    if (access(file, R_OK) != 0) {
        fprintf(stderr, "engine-render: %s: %s\n", file, strerror(errno));
        return 1;
    }
    const std::vector<const char *> ours = {ovdraw, "-z", "1", file, nullptr};
    const std::vector<const char *> theirs = {mutool, "draw", "-q", "-r", "96", file, nullptr};
    std::vector<double> a, b, ratio;
    long peakA = 0, peakB = 0;
    // The first pair warms the file cache and is not counted.
    for (int i = 0; i <= runs; i++) {
        double msA = 0, msB = 0;
        long kbA = 0, kbB = 0;
        if (!run_once(ours, &msA, &kbA)) {
            fprintf(stderr, "engine-render: %s failed on %s\n", ovdraw, file);
            return 1;
        }
        if (!run_once(theirs, &msB, &kbB)) {
            fprintf(stderr, "engine-render: %s failed on %s\n", mutool, file);
            return 1;
        }
        if (i == 0)
            continue;
        a.push_back(msA);
        b.push_back(msB);
        ratio.push_back(msA / msB);
        peakA = std::max(peakA, kbA);
        peakB = std::max(peakB, kbB);
    }
    auto row = [](const char *name, const std::vector<double> &v, long kb) {
        printf("%s %8.1f %8.1f %8.1f ms (min, median, max), peak %6.1f MB\n", name,
               *std::min_element(v.begin(), v.end()), median(v),
               *std::max_element(v.begin(), v.end()), kb / 1024.0);
    };
    printf("file:   %s (%d runs each, alternating)\n", file, runs);
    row("ovdraw:", a, peakA);
    row("mutool:", b, peakB);
    const double r = median(ratio);
    printf("ratio:  %.3f median of pairs, %.3f to %.3f (target <= 1.10: %s)\n", r,
           *std::min_element(ratio.begin(), ratio.end()),
           *std::max_element(ratio.begin(), ratio.end()), r <= 1.10 ? "met" : "missed");
    if (counts) {
        const double ia = instructions(ours), ib = instructions(theirs);
        if (ia < 0 || ib < 0)
            printf("instructions: callgrind could not run\n");
        else
            printf("instructions: ovdraw %.1f M, mutool %.1f M, ratio %.3f\n", ia / 1e6, ib / 1e6,
                   ia / ib);
    }
    return 0;
}
