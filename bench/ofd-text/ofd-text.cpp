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
#include "zel.h"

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

} // namespace

int main(int argc, char **argv)
{
    int runs = 3, c;
    while ((c = getopt(argc, argv, "n:")) != -1) {
        if (c == 'n')
            runs = std::max(1, atoi(optarg));
        else
            return 1;
    }
    if (optind >= argc) {
        fprintf(stderr, "usage: ofd-text [-n RUNS] FILE...\n");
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
    return failed ? 1 : 0;
}
