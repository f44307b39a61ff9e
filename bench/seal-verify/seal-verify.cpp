// seal-verify: how long the engine takes to verify seals and to draw them.
//
//   seal-verify [-n RUNS] FILE...
//
// For every signature of every file it prints the result of zel_verify and
// the best time of RUNS verifications (default 5); each verification reads
// and digests every file the signature lists and checks every signature of
// the value, as a user's "verify" does.  Then, for the first file, it prints
// the time to print page 1 at 96 pixels per inch without seals, with seals
// the first time (the seal picture is decoded then) and with seals again
// (the picture is kept: a repeat must cost about as much as a page without
// seals), each from a freshly loaded page, with a checksum of each page's
// pixels: the seal drawn again must give the pixels of the first drawing
// (and the same as another build's, run with its library).
//
// Last, the screen row: page 1 drawn the way the page view draws it (one
// page handle, zel_page_get_custom_pixmap over the whole page at zoom 1,
// the page's recorded content replayed each time), the first time and
// again, against the same page of a second copy of the document whose
// signatures were deleted.
#include "zel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void verify_file(const char *file, int runs)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(file, &doc, 0) != 0) {
        printf("  %s: cannot open\n", base_name(file));
        return;
    }
    int index = 0;
    for (zel_sign_s *s = zel_get_sign_list(doc); s; s = zel_get_sign_next(doc, s)) {
        double best = 1e30;
        zel_result rc = 0;
        for (int r = 0; r < runs; r++) {
            double t0 = now_ms();
            rc = zel_verify(doc, nullptr, s, 0);
            best = std::min(best, now_ms() - t0);
        }
        printf("  %-32s #%d %-5s result 0x%08llx  %8.2f ms\n", base_name(file), ++index,
               zel_sign_get_type(doc, s), (unsigned long long)rc, best);
    }
    if (index == 0)
        printf("  %-32s no signatures\n", base_name(file));
    zel_close_document(doc);
}

// FNV-1a over the pixels of the last page printed.
unsigned long long g_last_sum;

unsigned long long pixel_sum(zel_pixmap *pix)
{
    const unsigned char *p = zel_pixmap_get_data(pix);
    const size_t n = size_t(zel_pixmap_get_width(pix)) * zel_pixmap_get_height(pix) * zel_pixmap_get_depth(pix);
    unsigned long long h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

double print_page(zel_document_s *doc, int options)
{
    int32_t box[4] = {0, 0, 0, 0};
    zel_document_get_page_box(doc, 1, 0, box);
    const float b[4] = {float(box[0]), float(box[1]), float(box[2]), float(box[3])};
    double t0 = now_ms();
    zel_pixmap *pix = zel_print_get_page_pixmap(doc, 1, 0, b, options | ZEL_PRINT_JOB, 1.0f, nullptr, 0,
                                                96, 96);
    double ms = now_ms() - t0;
    if (!pix)
        return -1;
    g_last_sum = pixel_sum(pix);
    zel_drop_pixmap(doc, pix);
    return ms;
}

void render_times(const char *file, int runs)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(file, &doc, 0) != 0)
        return;
    const int plain = ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS;
    double without = 1e30, again = 1e30;
    print_page(doc, plain); /* fonts and page content into the caches */
    for (int r = 0; r < runs; r++)
        without = std::min(without, print_page(doc, plain));
    const unsigned long long plain_sum = g_last_sum;
    double first = print_page(doc, plain | ZEL_PRINT_SEALS);
    const unsigned long long first_sum = g_last_sum;
    bool same = true;
    for (int r = 0; r < runs; r++) {
        again = std::min(again, print_page(doc, plain | ZEL_PRINT_SEALS));
        same = same && g_last_sum == first_sum;
    }
    printf("\n%s page 1 at 96 dpi (print, best of %d):\n", base_name(file), runs);
    printf("  without seals               %8.2f ms   pixels %016llx\n", without, plain_sum);
    printf("  with seals, first time      %8.2f ms   pixels %016llx\n", first, first_sum);
    printf("  with seals, again           %8.2f ms   %s\n", again,
           same ? "same pixels" : "PIXELS DIFFER from the first time");
    printf("  again / without seals       %8.2fx  (goal <= 1.10x)\n", again / without);
    zel_close_document(doc);
}

double draw_page(fz_page_s *page, const int32_t box[4])
{
    zel_pixmap *pix = nullptr;
    double t0 = now_ms();
    zel_result rc = zel_page_get_custom_pixmap(page, &pix, float(box[0]), float(box[1]), float(box[2] - box[0]),
                                               float(box[3] - box[1]), 1.0f, 0.0f);
    double ms = now_ms() - t0;
    if (rc != 0 || !pix)
        return -1;
    g_last_sum = pixel_sum(pix);
    zel_drop_pixmap(nullptr, pix);
    return ms;
}

// Best time of drawing page 1 again on screen, after a first drawing
// whose time goes to *first; sum gets the pixels of the first drawing and
// *same says whether every later one gave them too.
double screen_again(zel_document_s *doc, int runs, double *first, unsigned long long *sum, bool *same)
{
    int32_t box[4] = {0, 0, 0, 0};
    zel_document_get_page_box(doc, 1, 0, box);
    fz_page_s *page = zel_load_page(doc, 1);
    if (!page)
        return -1;
    *first = draw_page(page, box);
    *sum = g_last_sum;
    *same = true;
    double again = 1e30;
    for (int r = 0; r < runs; r++) {
        again = std::min(again, draw_page(page, box));
        *same = *same && g_last_sum == *sum;
    }
    zel_drop_page(page);
    return again;
}

void screen_times(const char *file, int runs)
{
    zel_document_s *doc = nullptr, *bare = nullptr;
    if (zel_open_document(file, &doc, 0) != 0)
        return;
    if (zel_open_document(file, &bare, 0) != 0) {
        zel_close_document(doc);
        return;
    }
    int deleted = 0;
    for (zel_sign_s *s = zel_get_sign_list(bare); s; s = zel_get_sign_next(bare, s))
        deleted += zel_delete_sign(bare, nullptr, s) == 0;
    double first = 0, bare_first = 0;
    unsigned long long sum = 0, bare_sum = 0;
    bool same = true, bare_same = true;
    double again = screen_again(doc, runs, &first, &sum, &same);
    double without = screen_again(bare, runs, &bare_first, &bare_sum, &bare_same);
    printf("\n%s page 1 at zoom 1 (screen, best of %d):\n", base_name(file), runs);
    printf("  without seals (%d deleted)    %8.2f ms   pixels %016llx\n", deleted, without, bare_sum);
    printf("  with seals, first time      %8.2f ms   pixels %016llx\n", first, sum);
    printf("  with seals, again           %8.2f ms   %s\n", again,
           same ? "same pixels" : "PIXELS DIFFER from the first time");
    printf("  again / without seals       %8.2fx  (goal <= 1.10x)\n", again / without);
    zel_close_document(bare);
    zel_close_document(doc);
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5, opt;
    while ((opt = getopt(argc, argv, "n:")) != -1) {
        if (opt == 'n')
            runs = std::max(1, atoi(optarg));
        else {
            fprintf(stderr, "usage: seal-verify [-n RUNS] FILE...\n");
            return 2;
        }
    }
    if (optind >= argc) {
        fprintf(stderr, "usage: seal-verify [-n RUNS] FILE...\n");
        return 2;
    }
    zel_library_init(1, 0);
    printf("zel_verify per seal (best of %d):\n", runs);
    for (int i = optind; i < argc; i++)
        verify_file(argv[i], runs);
    render_times(argv[optind], runs);
    screen_times(argv[optind], runs);
    zel_library_release();
    return 0;
}
