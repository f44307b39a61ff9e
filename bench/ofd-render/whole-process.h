// The one-page OFD files of the samples folder drawn by a whole ovdraw
// process ("ovdraw -p 1", start-up included, as a user's double click
// costs) against "mutool draw" drawing the same page converted to PDF.
// The two run in turn, pair by pair, so that a machine whose speed drifts
// still gives a fair ratio; each line gives the medians of both and the
// median of the pair ratios, the last line the median and the largest of
// those ratios over the files.  Goal: median <= 1.0, none above 1.2.
#ifndef BENCH_WHOLE_PROCESS_H
#define BENCH_WHOLE_PROCESS_H

#include "zel.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace whole_process {

inline double monotonic_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Wall milliseconds of one run of argv, its output thrown away; -1 when it
// could not run or failed.
inline double run_ms(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    double t0 = monotonic_ms();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    double ms = monotonic_ms() - t0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline int page_count(const std::string &path)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.c_str(), &doc, 0) != 0)
        return 0;
    int n = zel_count_pages(doc);
    zel_close_document(doc);
    return n;
}

inline void print_table(const char *ovdraw, const char *folder, const std::vector<std::string> &names,
                        int pairs)
{
    if (run_ms({"mutool", "-v"}) < 0 && run_ms({"sh", "-c", "command -v mutool"}) < 0) {
        printf("\nwhole process: mutool is not installed, no comparison\n");
        return;
    }
    char dir[] = "/tmp/ofd-render-pdf-XXXXXX";
    if (!mkdtemp(dir))
        return;
    printf("\nwhole process, one-page files (median of %d pairs):\n", pairs);
    printf("%-44s %10s %10s %8s\n", "document", "ovdraw ms", "mutool ms", "ratio");
    std::vector<double> ratios;
    for (const std::string &n : names) {
        const std::string ofd = std::string(folder) + "/" + n;
        if (page_count(ofd) != 1)
            continue;
        const std::string pdf = std::string(dir) + "/" + n + ".pdf";
        if (zel_document_convert(ofd.c_str(), pdf.c_str(), "ofd", "pdf", 0, "1", 0) != 0)
            continue;
        std::vector<double> ours, theirs, pair;
        run_ms({ovdraw, "-p", "1", ofd}); /* the page cache of the system, warm */
        run_ms({"mutool", "draw", "-q", "-r", "96", pdf, "1"});
        for (int i = 0; i < pairs; i++) {
            double a = run_ms({ovdraw, "-p", "1", ofd});
            double b = run_ms({"mutool", "draw", "-q", "-r", "96", pdf, "1"});
            if (a < 0 || b <= 0)
                continue;
            ours.push_back(a);
            theirs.push_back(b);
            pair.push_back(a / b);
        }
        remove(pdf.c_str());
        if (pair.empty())
            continue;
        ratios.push_back(median(pair));
        printf("%-44s %10.1f %10.1f %7.2fx\n", n.c_str(), median(ours), median(theirs), median(pair));
    }
    rmdir(dir);
    if (!ratios.empty())
        printf("ratio over %zu files: median %.2fx, largest %.2fx\n", ratios.size(), median(ratios),
               *std::max_element(ratios.begin(), ratios.end()));
}

} // namespace whole_process

#endif // BENCH_WHOLE_PROCESS_H
