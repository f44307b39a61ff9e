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
#include <string.h>
#include <sys/stat.h>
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

// Changes to a child's environment: a name with a value is set, without
// one (nullptr) removed.
using EnvChanges = std::vector<std::pair<std::string, const char *>>;

// Wall milliseconds of one run of argv, its output thrown away (its errors
// written to errors when given); -1 when it could not run or failed.
inline double run_ms(const std::vector<std::string> &args, const EnvChanges &env,
                     const std::string &errors = std::string())
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    double t0 = monotonic_ms();
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto &e : env) {
            if (e.second)
                setenv(e.first.c_str(), e.second, 1);
            else
                unsetenv(e.first.c_str());
        }
        int null = open("/dev/null", O_WRONLY);
        int err = errors.empty() ? null : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 1);
        dup2(err, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    double ms = monotonic_ms() - t0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// The same; cache, when given, is the run's XDG_CACHE_HOME.
inline double run_ms(const std::vector<std::string> &args, const std::string &cache = std::string())
{
    EnvChanges env;
    if (!cache.empty())
        env.emplace_back("XDG_CACHE_HOME", cache.c_str());
    return run_ms(args, env);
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

// A one-page OFD and the same page as PDF (for mutool), written to pdf.
inline bool one_page_as_pdf(const std::string &ofd, const std::string &pdf)
{
    return page_count(ofd) == 1 && zel_document_convert(ofd.c_str(), pdf.c_str(), "ofd", "pdf", 0, "1", 0) == 0;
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
        const std::string pdf = std::string(dir) + "/" + n + ".pdf";
        if (!one_page_as_pdf(ofd, pdf))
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


// Instructions of one run of args under env (callgrind's count), -1 when
// valgrind is missing or the run failed.
inline double instructions(const std::vector<std::string> &args, const EnvChanges &env,
                           const std::string &errors)
{
    std::vector<std::string> measured = {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"};
    measured.insert(measured.end(), args.begin(), args.end());
    if (run_ms(measured, env, errors) < 0)
        return -1;
    FILE *f = fopen(errors.c_str(), "r");
    double count = -1;
    char line[512];
    while (f && fgets(line, sizeof line, f)) {
        const char *at = strstr(line, "Collected : ");
        if (at)
            count = atof(at + 12);
    }
    if (f)
        fclose(f);
    return count;
}

// A new user's first page: a home folder of nothing (no font choices
// remembered, no fontconfig places of their own), no XDG_* folders, and
// only LANG naming the language (none in the last row), drawn by ovdraw
// of the build tree and of a copy installed to another folder
// (--installed, as the bench-ofd-render target makes with "cmake
// --install").  Every row takes turns with mutool on the same page as PDF,
// all rows in the same turn, so each ratio is one of neighbouring runs;
// beside them, the instructions of each program (callgrind), the median
// over the files.  Goal: median <= 0.9x, none above 1.2x.
inline void print_new_user_table(const char *ovdraw, const char *installed, const char *folder,
                                 const std::vector<std::string> &names, int pairs)
{
    if (run_ms({"sh", "-c", "command -v mutool"}) < 0)
        return;
    char dir[] = "/tmp/ofd-render-new-user-XXXXXX";
    if (!mkdtemp(dir))
        return;
    struct Row {
        const char *language;
        const char *copy;
        const char *program;
        std::vector<double> ratios;          /* per file: median over the turns */
        std::vector<double> ours, theirs;    /* per file: instructions */
    };
    std::vector<Row> rows;
    for (const char *language : {"zh_CN.UTF-8", "en_US.UTF-8", "C.UTF-8", static_cast<const char *>(nullptr)}) {
        rows.push_back({language, "build tree", ovdraw, {}, {}, {}});
        if (installed)
            rows.push_back({language, "installed", installed, {}, {}, {}});
    }
    const std::string png = std::string(dir) + "/page.png", errors = std::string(dir) + "/errors";
    int homes = 0;
    // A new user's environment, with a home folder never used before.
    auto newUser = [&](const char *language, std::string *home) {
        *home = std::string(dir) + "/home-" + std::to_string(homes++);
        mkdir(home->c_str(), 0700);
        return EnvChanges{{"HOME", home->c_str()},      {"XDG_CACHE_HOME", nullptr}, {"XDG_CONFIG_HOME", nullptr},
                          {"XDG_DATA_HOME", nullptr},   {"FC_LANG", nullptr},        {"LC_ALL", nullptr},
                          {"LC_CTYPE", nullptr},        {"LANG", language}};
    };
    const bool counted = run_ms({"valgrind", "--version"}) >= 0;
    for (const std::string &n : names) {
        const std::string ofd = std::string(folder) + "/" + n;
        const std::string pdf = std::string(dir) + "/" + n + ".pdf";
        if (!one_page_as_pdf(ofd, pdf))
            continue;
        const std::vector<std::string> theirs = {"mutool", "draw", "-q", "-r", "96", "-o", png, pdf, "1"};
        run_ms(theirs); /* the system's page cache */
        std::vector<std::vector<double>> ratios(rows.size());
        for (int i = 0; i < pairs; i++) {
            for (size_t r = 0; r < rows.size(); r++) {
                std::string home;
                const EnvChanges env = newUser(rows[r].language, &home);
                const double to = run_ms({rows[r].program, "-z", "1", "-p", "1", "-o", png, ofd}, env);
                const double tm = run_ms(theirs, env);
                if (to > 0 && tm > 0)
                    ratios[r].push_back(to / tm);
            }
        }
        for (size_t r = 0; r < rows.size(); r++) {
            if (ratios[r].empty())
                continue;
            rows[r].ratios.push_back(median(ratios[r]));
            if (!counted)
                continue;
            std::string home;
            const EnvChanges env = newUser(rows[r].language, &home);
            rows[r].ours.push_back(instructions({rows[r].program, "-z", "1", "-p", "1", "-o", png, ofd}, env, errors));
            rows[r].theirs.push_back(instructions(theirs, env, errors));
        }
        remove(pdf.c_str());
    }
    const std::string clean = std::string("rm -rf '") + dir + "'";
    if (system(clean.c_str()) != 0)
        printf("could not remove %s\n", dir);

    printf("\nnew user's first page, one-page files, page written as PNG (median of %d turns):\n", pairs);
    printf("%-12s %-11s %7s %8s %6s %12s %12s\n", "LANG", "ovdraw", "median", "largest", ">1.2x",
           "instr. ours", "mutool");
    for (const Row &r : rows) {
        if (r.ratios.empty())
            continue;
        printf("%-12s %-11s %6.2fx %7.2fx %6zu", r.language ? r.language : "(none)", r.copy, median(r.ratios),
               *std::max_element(r.ratios.begin(), r.ratios.end()),
               size_t(std::count_if(r.ratios.begin(), r.ratios.end(), [](double x) { return x > 1.2; })));
        if (!r.ours.empty())
            printf(" %10.1f M %10.1f M", median(r.ours) / 1e6, median(r.theirs) / 1e6);
        printf("\n");
    }
}

} // namespace whole_process

#endif // BENCH_WHOLE_PROCESS_H
