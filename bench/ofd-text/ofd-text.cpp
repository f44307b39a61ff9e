// ofd-text: how fast the engine draws and extracts the text of OFD pages.
//
//   ofd-text [-n RUNS] FILE...
//
// For each file it prints the mean time per page to render the page at 96
// pixels per inch from a freshly loaded page handle (so parsing, fonts and
// glyph drawing all count), the mean time per page to extract its text
// (also from a fresh handle), and the number of characters per page; at the
// end the process's peak resident memory.  The best of RUNS runs (default
// 3) is kept.  The first run also loads the fonts that later runs find in
// the font caches; its figures are printed as "cold".
//
// With -T PDF it then prints a whole-process row: the text of every page
// of PDF by "ovdraw -t" (start-up included, as a user's command costs)
// against "pdftotext PDF -", best time of RUNS and peak resident memory of
// each.  Goal: at most 1.2x pdftotext's time and 2x its memory.
#include "zel.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace {

double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct PageTimes {
    double render_ms = 0;
    double text_ms = 0;
    long chars = 0;
    bool ok = true;
};

PageTimes time_page(zel_document_s *doc, int number)
{
    PageTimes t;
    double t0 = now_ms();
    fz_page_s *page = zel_load_page(doc, number);
    int32_t box[4] = {0, 0, 0, 0};
    zel_pixmap *pix = nullptr;
    t.ok = page && zel_document_get_page_box(doc, number, 0, box) == 0 &&
           zel_page_get_custom_pixmap(page, &pix, box[0], box[1], box[2] - box[0], box[3] - box[1], 1.0f,
                                      0.0f) == 0;
    zel_drop_pixmap(doc, pix);
    zel_drop_page(page);
    t.render_ms = now_ms() - t0;

    t0 = now_ms();
    page = zel_load_page(doc, number);
    zel_text_s *text = nullptr;
    t.ok = t.ok && page && zel_page_load_text(page, &text) == 0;
    t.chars = page ? zel_page_glyph_count(page, text) : 0;
    zel_page_free_text(page, text);
    zel_drop_page(page);
    t.text_ms = now_ms() - t0;
    return t;
}

// One pass over the document: mean render and text times per page.
bool time_document(const char *file, PageTimes *mean, int *pages)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(file, &doc, 0) != 0)
        return false;
    zel_set_show_params(doc, 1.0f, 0.0f);
    *pages = zel_count_pages(doc);
    PageTimes sum;
    for (int p = 1; p <= *pages; p++) {
        PageTimes t = time_page(doc, p);
        sum.render_ms += t.render_ms;
        sum.text_ms += t.text_ms;
        sum.chars += t.chars;
        sum.ok = sum.ok && t.ok;
    }
    zel_close_document(doc);
    int n = std::max(1, *pages);
    mean->render_ms = sum.render_ms / n;
    mean->text_ms = sum.text_ms / n;
    mean->chars = sum.chars / n;
    mean->ok = sum.ok;
    return true;
}

const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Best wall time (ms) of `runs` runs of argv, output thrown away, and the
// largest peak resident memory (KiB) among them; false when it failed.
bool whole_process(const char *const *argv, int runs, double *best_ms, long *peak_kib)
{
    *best_ms = 1e30;
    *peak_kib = 0;
    for (int r = 0; r < runs; r++) {
        const double t0 = now_ms();
        const pid_t pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp(argv[0], const_cast<char *const *>(argv));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return false;
        *best_ms = std::min(*best_ms, now_ms() - t0);
        *peak_kib = std::max(*peak_kib, usage.ru_maxrss);
    }
    return true;
}

void text_row(const char *pdf, int runs)
{
    const char *ovdraw[] = {OVDRAW_PROGRAM, "-t", pdf, nullptr};
    const char *poppler[] = {"pdftotext", pdf, "-", nullptr};
    double ours_ms, theirs_ms;
    long ours_kib, theirs_kib;
    printf("\nwhole-process page text of %s (best of %d):\n", base_name(pdf), runs);
    if (!whole_process(ovdraw, runs, &ours_ms, &ours_kib)) {
        printf("  ovdraw -t failed\n");
        return;
    }
    printf("  ovdraw -t   %9.1f ms %8.1f MB\n", ours_ms, ours_kib / 1024.0);
    if (!whole_process(poppler, runs, &theirs_ms, &theirs_kib)) {
        printf("  pdftotext   not run (not installed?)\n");
        return;
    }
    printf("  pdftotext   %9.1f ms %8.1f MB\n", theirs_ms, theirs_kib / 1024.0);
    printf("  ratio       %9.2fx %8.2fx  (goal <= 1.20x time, <= 2.00x memory)\n", ours_ms / theirs_ms,
           double(ours_kib) / std::max(1L, theirs_kib));
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 3, c;
    const char *text_pdf = nullptr;
    while ((c = getopt(argc, argv, "n:T:")) != -1) {
        if (c == 'n')
            runs = std::max(1, atoi(optarg));
        else if (c == 'T')
            text_pdf = optarg;
        else
            return 1;
    }
    if (optind >= argc && !text_pdf) {
        fprintf(stderr, "usage: ofd-text [-n RUNS] [-T PDF] FILE...\n");
        return 1;
    }
    zel_library_init(1, 0);
    int failed = 0;
    printf("%-40s %6s %12s %12s %12s %10s\n", "file", "pages", "cold ms/pg", "render ms/pg", "text ms/pg",
           "chars/pg");
    for (int i = optind; i < argc; i++) {
        PageTimes best, cold;
        best.render_ms = best.text_ms = 1e30;
        int pages = 0;
        bool ok = true;
        for (int r = 0; r < runs && ok; r++) {
            PageTimes t;
            ok = time_document(argv[i], &t, &pages) && t.ok;
            if (r == 0)
                cold = t;
            best.render_ms = std::min(best.render_ms, t.render_ms);
            best.text_ms = std::min(best.text_ms, t.text_ms);
            best.chars = t.chars;
        }
        if (!ok) {
            printf("%-40s failed\n", base_name(argv[i]));
            failed++;
            continue;
        }
        printf("%-40s %6d %12.2f %12.2f %12.2f %10ld\n", base_name(argv[i]), pages, cold.render_ms,
               best.render_ms, best.text_ms, best.chars);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("peak memory: %ld MiB\n", usage.ru_maxrss / 1024);
    zel_library_release();
    if (text_pdf)
        text_row(text_pdf, runs);
    return failed ? 1 : 0;
}
