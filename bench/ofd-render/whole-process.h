// The one-page OFD files of the samples folder drawn by a whole ovdraw
// process ("ovdraw -z 1 -p 1 -o page.png", start-up and writing the picture
// included, as a user's double click or conversion costs) against "mutool
// draw -r 96 -o page.png" drawing the same page converted to PDF.  ovdraw
// runs three ways: with the font matches of earlier runs remembered
// (warm), with none remembered (cold: a new user's first page; fontconfig's
// own caches stay as installed), and warm without writing the picture.
// The runs take turns, so that a machine whose speed drifts still gives a
// fair ratio; each line gives the medians of the times and the median of
// the ratios of each turn, the last lines the median and the largest of
// those ratios over the files.  Goal: median <= 1.0, none above 1.2, cold
// and warm.
#ifndef BENCH_WHOLE_PROCESS_H
#define BENCH_WHOLE_PROCESS_H

#include "zel.h"

#include <fcntl.h>
#include <stdlib.h>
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
// could not run or failed.  cache, when given, is the run's XDG_CACHE_HOME.
inline double run_ms(const std::vector<std::string> &args, const std::string &cache = std::string())
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    double t0 = monotonic_ms();
    pid_t pid = fork();
    if (pid == 0) {
        if (!cache.empty())
            setenv("XDG_CACHE_HOME", cache.c_str(), 1);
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
    const std::string warm = std::string(dir) + "/warm", cold = std::string(dir) + "/cold";
    const std::string coldMatches = cold + "/mirvex/font-matches";
    const std::string ourPng = std::string(dir) + "/ours.png", theirPng = std::string(dir) + "/theirs.png";
    printf("\nwhole process, one-page files, page written as PNG (median of %d turns):\n", pairs);
    printf("%-40s %8s %8s %8s %8s %7s %7s %7s\n", "document", "warm ms", "cold ms", "no-png", "mutool",
           "warm", "cold", "no-png");
    std::vector<double> warmRatios, coldRatios, bareRatios;
    for (const std::string &n : names) {
        const std::string ofd = std::string(folder) + "/" + n;
        if (page_count(ofd) != 1)
            continue;
        const std::string pdf = std::string(dir) + "/" + n + ".pdf";
        if (zel_document_convert(ofd.c_str(), pdf.c_str(), "ofd", "pdf", 0, "1", 0) != 0)
            continue;
        const std::vector<std::string> ours = {ovdraw, "-z", "1", "-p", "1", "-o", ourPng, ofd};
        const std::vector<std::string> bare = {ovdraw, "-z", "1", "-p", "1", ofd};
        const std::vector<std::string> theirs = {"mutool", "draw", "-q", "-r", "96", "-o", theirPng, pdf, "1"};
        run_ms(ours, warm); /* the system's page cache and the warm font matches */
        run_ms(theirs);
        std::vector<double> w, c, b, m, wr, cr, br;
        for (int i = 0; i < pairs; i++) {
            remove(coldMatches.c_str());
            const double tc = run_ms(ours, cold);
            const double tw = run_ms(ours, warm);
            const double tb = run_ms(bare, warm);
            const double tm = run_ms(theirs);
            if (tw < 0 || tc < 0 || tb < 0 || tm <= 0)
                continue;
            w.push_back(tw);
            c.push_back(tc);
            b.push_back(tb);
            m.push_back(tm);
            wr.push_back(tw / tm);
            cr.push_back(tc / tm);
            br.push_back(tb / tm);
        }
        remove(pdf.c_str());
        if (m.empty())
            continue;
        warmRatios.push_back(median(wr));
        coldRatios.push_back(median(cr));
        bareRatios.push_back(median(br));
        printf("%-40s %8.1f %8.1f %8.1f %8.1f %6.2fx %6.2fx %6.2fx\n", n.c_str(), median(w), median(c),
               median(b), median(m), median(wr), median(cr), median(br));
    }
    remove(coldMatches.c_str());
    remove(ourPng.c_str());
    remove(theirPng.c_str());
    const std::string clean = std::string("rm -rf '") + dir + "'";
    if (system(clean.c_str()) != 0)
        printf("could not remove %s\n", dir);
    auto summary = [](const char *what, const std::vector<double> &r) {
        if (r.empty())
            return;
        printf("%s over %zu files: median %.2fx, largest %.2fx, above 1.2x: %zu\n", what, r.size(), median(r),
               *std::max_element(r.begin(), r.end()),
               size_t(std::count_if(r.begin(), r.end(), [](double x) { return x > 1.2; })));
    };
    summary("warm ratio", warmRatios);
    summary("cold ratio", coldRatios);
    summary("warm ratio without the PNG", bareRatios);
}

} // namespace whole_process

#endif // BENCH_WHOLE_PROCESS_H
