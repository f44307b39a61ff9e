// ofd-render: how fast the engine opens and draws OFD documents.
//
//   ofd-render [-n RUNS] [--ovdraw PROGRAM] [--installed PROGRAM] [--whole-process] [SAMPLES_FOLDER]
//
// For every *.ofd file of the folder (default: $MIRVEX_SAMPLES), and for two
// generated packages of 1 and 1,000 pages with the same page content, it
// prints the time to open the document, the time from opening to the first
// page's picture (at 96 pixels per inch), the mean time to render one page,
// and, at the end, the process's peak resident memory.  The best of RUNS
// runs (default 3) is kept.  The 1,000-page package should open in about the
// time of the 1-page one, since pages are read only when they are loaded.
// Then the whole-process table of whole-process.h: one-page files through
// ovdraw against mutool on the same page as PDF, and the table of a new
// user's first page in several languages, with ovdraw of the build tree
// and of an installed copy (--installed: its ovdraw) (alone with
// --whole-process).
#include "whole-process.h"
#include "zel.h"

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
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

// ---- a stored ZIP, enough for a generated package ------------------------

uint32_t crc32(const std::string &data)
{
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put(std::string &out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out += char((v >> (8 * i)) & 0xff);
}

std::string zip(const std::vector<std::pair<std::string, std::string>> &files)
{
    std::string out, dir;
    for (const auto &f : files) {
        uint32_t offset = uint32_t(out.size()), crc = crc32(f.second), size = uint32_t(f.second.size());
        for (std::string *h : {&out, &dir}) {
            bool central = h == &dir;
            put(*h, central ? 0x02014b50 : 0x04034b50, 4);
            if (central)
                put(*h, 20, 2);
            put(*h, 20, 2);
            put(*h, 0x0800, 2);
            put(*h, 0, 4);
            put(*h, 0x21, 2);
            put(*h, crc, 4);
            put(*h, size, 4);
            put(*h, size, 4);
            put(*h, uint32_t(f.first.size()), 2);
            put(*h, 0, 2);
            if (central) {
                put(*h, 0, 2); /* comment length */
                put(*h, 0, 2); /* disk */
                put(*h, 0, 2); /* internal attributes */
                put(*h, 0, 4); /* external attributes */
                put(*h, offset, 4);
            }
            *h += f.first;
        }
        out += f.second;
    }
    uint32_t at = uint32_t(out.size());
    out += dir;
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, uint32_t(files.size()), 2);
    put(out, uint32_t(files.size()), 2);
    put(out, uint32_t(dir.size()), 4);
    put(out, at, 4);
    put(out, 0, 2);
    return out;
}

// A package of `pages` A4 pages, each with a grid of 40 stroked and filled
// paths (kept small: the bytes of the package count in the peak memory).
std::string generated_package(int pages)
{
    const char *ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    std::vector<std::pair<std::string, std::string>> files;
    files.push_back({"OFD.xml", std::string("<ofd:OFD ") + ns + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody>"
                                "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"});
    std::string list;
    for (int i = 0; i < pages; i++)
        list += "<ofd:Page ID=\"" + std::to_string(10 + i) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) +
                "/Content.xml\"/>";
    files.push_back({"Doc_0/Document.xml", std::string("<ofd:Document ") + ns + "><ofd:CommonData><ofd:PageArea>"
                                           "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                                           "</ofd:CommonData><ofd:Pages>" + list + "</ofd:Pages></ofd:Document>"});
    std::string units;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 5; x++)
            units += "<ofd:PathObject ID=\"5\" Boundary=\"" + std::to_string(10 + x * 38) + " " +
                     std::to_string(10 + y * 35) + " 12 12\" Fill=\"true\" LineWidth=\"0.5\"><ofd:FillColor Value=\"" +
                     std::to_string(x * 18) + " 120 " + std::to_string(y * 12) +
                     "\"/><ofd:AbbreviatedData>M 1 1 L 11 1 L 11 11 L 1 11 C M 6 1 A 5 5 0 1 1 6 11 "
                     "</ofd:AbbreviatedData></ofd:PathObject>";
    const std::string page = std::string("<ofd:Page ") + ns + "><ofd:Content><ofd:Layer ID=\"4\">" + units +
                             "</ofd:Layer></ofd:Content></ofd:Page>";
    for (int i = 0; i < pages; i++)
        files.push_back({"Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", page});
    return zip(files);
}

// ---- measuring -------------------------------------------------------------

struct Figures {
    double open_ms = 1e30, first_ms = 1e30, page_ms = 1e30;
    int pages = 0;
    bool ok = true;
};

bool render_page(zel_document_s *doc, int n)
{
    int32_t box[4];
    if (zel_document_get_page_box(doc, n, 0, box) != 0)
        return false;
    fz_page_s *page = zel_load_page(doc, n);
    zel_pixmap *pix = nullptr;
    bool ok = page && zel_page_get_custom_pixmap(page, &pix, box[0], box[1], box[2] - box[0],
                                                 box[3] - box[1], 1.0f, 0.0f) == 0;
    zel_drop_pixmap(doc, pix);
    zel_drop_page(page);
    return ok;
}

// One run: open, first page, then up to `max_pages` pages for the mean.
void measure_once(const std::string &path, int max_pages, Figures *f)
{
    double t0 = now_ms();
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.c_str(), &doc, 0) != 0) {
        f->ok = false;
        return;
    }
    zel_set_show_params(doc, 1.0f, 0.0f);
    double t1 = now_ms();
    f->pages = zel_count_pages(doc);
    f->ok = f->pages > 0 && render_page(doc, 1);
    double t2 = now_ms();
    int last = std::min(f->pages, max_pages);
    for (int n = 1; n <= last && f->ok; n++)
        f->ok = render_page(doc, n);
    double t3 = now_ms();
    zel_close_document(doc);
    f->open_ms = std::min(f->open_ms, t1 - t0);
    f->first_ms = std::min(f->first_ms, t2 - t0);
    if (last > 0)
        f->page_ms = std::min(f->page_ms, (t3 - t2) / last);
}

void report(const char *name, const Figures &f)
{
    if (!f.ok)
        printf("%-44s FAILED\n", name);
    else
        printf("%-44s %6d %10.2f %12.2f %12.2f\n", name, f.pages, f.open_ms, f.first_ms, f.page_ms);
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 3;
    const char *folder = getenv("MIRVEX_SAMPLES");
    const char *ovdraw = OVDRAW_PROGRAM; /* another build's, to compare */
    const char *installed = nullptr;
    bool wholeOnly = false;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-n") && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--ovdraw") && i + 1 < argc)
            ovdraw = argv[++i];
        else if (!strcmp(argv[i], "--installed") && i + 1 < argc)
            installed = argv[++i];
        else if (!strcmp(argv[i], "--whole-process"))
            wholeOnly = true;
        else
            folder = argv[i];
    }
    zel_library_init(1, 0);

    bool ok = true;
    std::vector<std::string> names;
    if (DIR *d = folder ? opendir(folder) : nullptr) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".ofd") == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    if (wholeOnly) {
        if (folder) {
            whole_process::print_table(ovdraw, folder, names, std::max(runs, 11));
            whole_process::print_new_user_table(ovdraw, installed, folder, names, std::max(runs, 11));
        }
        zel_library_release();
        return 0;
    }
    printf("%-44s %6s %10s %12s %12s\n", "document", "pages", "open ms", "1st page ms", "ms per page");
    for (const std::string &n : names) {
        Figures f;
        for (int r = 0; r < runs; r++)
            measure_once(std::string(folder) + "/" + n, 1000, &f);
        report(n.c_str(), f);
        ok = ok && f.ok;
    }

    // Generated packages: the 1,000-page one is timed over its first 20 pages.
    char dir[] = "/tmp/ofd-render-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    Figures small, large;
    for (int pages : {1, 1000}) {
        std::string path = std::string(dir) + "/generated-" + std::to_string(pages) + ".ofd";
        {
            const std::string bytes = generated_package(pages);
            FILE *f = fopen(path.c_str(), "wb");
            bool written = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            if (f)
                fclose(f);
            if (!written)
                return 1;
        }
        Figures &fig = pages == 1 ? small : large;
        for (int r = 0; r < runs; r++)
            measure_once(path, 20, &fig);
        report(pages == 1 ? "generated, 1 page" : "generated, 1,000 pages", fig);
        remove(path.c_str());
        ok = ok && fig.ok;
    }
    rmdir(dir);
    if (small.ok && large.ok) {
        printf("open to first page, 1,000 pages / 1 page: %.2fx\n", large.first_ms / small.first_ms);
        printf("open alone (reads the page list), 1,000 pages / 1 page: %.2fx\n",
               large.open_ms / small.open_ms);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("peak memory: %ld MiB\n", usage.ru_maxrss / 1024);
    if (folder) {
        whole_process::print_table(ovdraw, folder, names, std::max(runs, 11));
        whole_process::print_new_user_table(ovdraw, installed, folder, names, std::max(runs, 11));
    }
    zel_library_release();
    return ok ? 0 : 1;
}
