// link-hit: how long one link hit test takes once a page's links are
// indexed, and how long a document's outline takes to read.
//
//   link-hit [-n QUERIES] [-p PAGE] FILE...
//
// For each file it picks the page with the most links (or PAGE), makes
// QUERIES hit tests at points spread over the page, the way the action
// manager answers hasAction (take the page's link list, test each link's
// regions or rectangle, release the list), and prints the p50 and p99 time
// per query in microseconds.  It also prints the time to open the file and
// walk its whole outline from a fresh document, and the entry count; and,
// in a fresh document, what the window asks first of each page it shows,
// without drawing it: the page's open actions and its first link query
// (the first hover), the slowest page and the sum over the pages; beside
// them, the yardstick: that slowest page's first drawing at zoom 1 in a
// fresh document.  A large page (bench/ofd-scale -k keeps its 100,000-path
// page) shows what reading the file again costs.
#include "zel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

double now_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

bool contains(const int32_t r[4], double x, double y)
{
    return r[2] > r[0] && r[3] > r[1] && x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
}

bool hit(fz_page_s *page, double x, double y)
{
    _zel_action_s *first = zel_page_get_click_actions(page);
    bool found = false;
    for (_zel_action_s *a = first; a && !found; a = zel_action_next(a)) {
        uint32_t count = 0;
        zel_action_get_region_area_count(a, &count);
        int32_t r[4];
        if (count == 0) {
            found = zel_action_get_rect(a, r) == 0 && contains(r, x, y);
            continue;
        }
        for (uint32_t i = 0; i < count && !found; i++)
            found = zel_action_get_region_area(a, i, r) == 0 && contains(r, x, y);
    }
    zel_release_actions(first);
    return found;
}

int link_count(zel_document_s *doc, int number)
{
    fz_page_s *page = zel_load_page(doc, number);
    int n = 0;
    _zel_action_s *first = page ? zel_page_get_click_actions(page) : nullptr;
    for (_zel_action_s *a = first; a; a = zel_action_next(a))
        n++;
    zel_release_actions(first);
    zel_drop_page(page);
    return n;
}

int walk(fz_outline_s *node)
{
    int n = 0;
    for (; node; node = zel_outline_next(node))
        n += 1 + walk(zel_outline_down(node));
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    int queries = 20000, forced = 0;
    int opt;
    while ((opt = getopt(argc, argv, "n:p:")) != -1) {
        if (opt == 'n')
            queries = atoi(optarg);
        else if (opt == 'p')
            forced = atoi(optarg);
        else
            return 2;
    }
    zel_library_init(1, 0);
    for (int f = optind; f < argc; f++) {
        zel_document_s *doc = nullptr;
        if (zel_open_document(argv[f], &doc, 0) != 0) {
            printf("%s: cannot open\n", argv[f]);
            continue;
        }
        int best = forced, most = -1;
        for (int p = 1; !forced && p <= zel_count_pages(doc); p++) {
            int n = link_count(doc, p);
            if (n > most) {
                most = n;
                best = p;
            }
        }
        if (forced)
            most = link_count(doc, best);
        fz_page_s *page = zel_load_page(doc, best);
        int32_t box[4] = {0, 0, 0, 0};
        zel_document_get_page_box(doc, best, 0, box);
        std::vector<double> times;
        times.reserve((size_t)queries);
        int hits = 0;
        hit(page, 0, 0); /* the page's links are indexed on the first query */
        for (int q = 0; q < queries; q++) {
            double x = box[0] + (box[2] - box[0]) * ((q * 7919) % 1000) / 1000.0;
            double y = box[1] + (box[3] - box[1]) * ((q * 104729) % 997) / 997.0;
            double t0 = now_us();
            hits += hit(page, x, y);
            times.push_back(now_us() - t0);
        }
        std::sort(times.begin(), times.end());
        zel_drop_page(page);
        zel_close_document(doc);

        double t0 = now_us();
        zel_open_document(argv[f], &doc, 0);
        int entries = walk(zel_outline_root(doc));
        double outline_ms = (now_us() - t0) / 1e3;
        zel_close_document(doc);

        double first_worst = 0, first_sum = 0;
        int worst_page = 0;
        zel_open_document(argv[f], &doc, 0);
        for (int p = 1; doc && p <= zel_count_pages(doc); p++) {
            fz_page_s *shown = zel_load_page(doc, p);
            if (!shown)
                continue;
            double t1 = now_us();
            zel_release_actions(zel_page_get_open_actions(shown));
            hit(shown, 0, 0);
            const double ms = (now_us() - t1) / 1e3;
            zel_drop_page(shown);
            first_sum += ms;
            if (ms > first_worst) {
                first_worst = ms;
                worst_page = p;
            }
        }
        zel_close_document(doc);

        // The yardstick: the first drawing of that page.
        double drawn_ms = -1;
        if (worst_page && zel_open_document(argv[f], &doc, 0) == 0) {
            int32_t area[4] = {0, 0, 0, 0};
            zel_pixmap *pix = nullptr;
            double t1 = now_us();
            fz_page_s *shown = zel_load_page(doc, worst_page);
            if (shown && zel_document_get_page_box(doc, worst_page, 0, area) == 0 &&
                zel_page_get_custom_pixmap(shown, &pix, area[0], area[1], area[2] - area[0], area[3] - area[1], 1,
                                           0) == 0)
                drawn_ms = (now_us() - t1) / 1e3;
            zel_drop_pixmap(doc, pix);
            zel_drop_page(shown);
            zel_close_document(doc);
        }

        printf("%s\n  page %d, %d links: hasAction p50 %.2f us, p99 %.2f us (%d of %d queries hit)\n"
               "  open + outline of %d entries: %.2f ms\n"
               "  a page's first questions, page not drawn (open actions and first link query): slowest %.3f ms "
               "(page %d), all pages %.3f ms\n"
               "  yardstick: page %d loaded and drawn at zoom 1, first time: %.3f ms\n",
               argv[f], best, most, times[times.size() / 2], times[times.size() * 99 / 100], hits, queries,
               entries, outline_ms, first_worst, worst_page, first_sum, worst_page, drawn_ms);
    }
    zel_library_release();
    return 0;
}
