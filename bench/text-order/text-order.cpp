// text-order: how the time to read a page's text in reading order grows
// with its glyphs, on generated OFD pages of the shapes that once cost a
// time quadratic in the glyphs.
//
//   text-order [-n RUNS] [OUTDIR]
//
// For each shape and glyph count it writes one page (into OUTDIR, else a
// temporary folder, removed at the end) and prints the best of RUNS
// (default 3) times of zel_page_load_text on a freshly opened document
// (the page is drawn into MuPDF's text device, then put in reading
// order), with the time per 1,000 glyphs: near-linear reading keeps that
// column flat as the count grows.  Goal: 100,000 glyphs heaped on one spot
// read in under 0.5 s.
#include "../benchzip.h"
#include "zel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void utf8(std::string &out, int c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | c >> 6);
        out += char(0x80 | (c & 63));
    } else {
        out += char(0xe0 | c >> 12);
        out += char(0x80 | ((c >> 6) & 63));
        out += char(0x80 | (c & 63));
    }
}

std::string text_object(int id, double x, double y, double size, int font, const std::string &text,
                        const std::string &delta)
{
    char head[256];
    snprintf(head, sizeof head,
             "<ofd:TextObject ID=\"%d\" Boundary=\"%.3f %.3f 100 %.3f\" Font=\"%d\" Size=\"%.3f\">"
             "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"%.3f\"",
             id, x, y, size * 1.4, font, size, size);
    std::string s = head;
    if (!delta.empty())
        s += " DeltaX=\"" + delta + "\"";
    return s + ">" + text + "</ofd:TextCode></ofd:TextObject>";
}

// The shapes: what a page holds for `n` glyphs.
std::string stacked(int n, bool ideographs, int objects)
{
    std::string body;
    int per = n / objects;
    for (int o = 0; o < objects; o++) {
        std::string text;
        for (int i = 0; i < per; i++)
            utf8(text, ideographs ? 0x4e00 + (o * per + i) % 400 : 'a' + (o * per + i) % 26);
        char delta[32];
        snprintf(delta, sizeof delta, "g %d 0", per - 1);
        body += text_object(1000 + o, 20, 20, 5, ideographs ? 1 : 2, text, delta);
    }
    return body;
}

// A page of running text: lines of 40 ideographs, as small as it takes.
std::string dense(int n)
{
    int lines = (n + 39) / 40;
    double step = 270.0 / lines, size = step / 1.3;
    std::string body;
    for (int l = 0; l * 40 < n; l++) {
        std::string text;
        for (int i = 0; i < 40 && l * 40 + i < n; i++)
            utf8(text, 0x4e00 + (l * 40 + i) % 400);
        char delta[32];
        snprintf(delta, sizeof delta, "g 39 %.4f", size * 1.1);
        body += text_object(1000 + l, 10, 10 + l * step, size, 1, text, delta);
    }
    return body;
}

bool write_page(const std::string &path, const std::string &body)
{
    const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    std::vector<std::pair<std::string, std::string>> files = {
        {"OFD.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD " + ns +
                        " Version=\"1.1\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>text-order</ofd:DocID>"
                        "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"},
        {"Doc_0/Document.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document " + ns +
             "><ofd:CommonData><ofd:MaxUnitID>999999</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
             "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>"
             "<ofd:Pages><ofd:Page ID=\"100\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages></ofd:Document>"},
        {"Doc_0/PublicRes.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res " + ns +
                                    " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\"/>"
                                    "<ofd:Font ID=\"2\" FontName=\"Arial\"/></ofd:Fonts></ofd:Res>"},
        {"Doc_0/Pages/Page_0/Content.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page " + ns +
                                               "><ofd:Content><ofd:Layer ID=\"900\" Type=\"Body\">" + body +
                                               "</ofd:Layer></ofd:Content></ofd:Page>"},
    };
    const std::string zip = BenchZip::zip_of(files);
    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(zip.data(), 1, zip.size(), f) == zip.size();
    if (f)
        ok = fclose(f) == 0 && ok;
    return ok;
}

// Best time of `runs` to read page 1's text from a fresh document; the
// glyphs read go to *glyphs.
double read_ms(const std::string &path, int runs, int *glyphs)
{
    double best = -1;
    for (int r = 0; r < runs; r++) {
        zel_document_s *doc = nullptr;
        if (zel_open_document(path.c_str(), &doc, 0) != 0)
            return -1;
        fz_page_s *page = zel_load_page(doc, 1);
        zel_text_s *text = nullptr;
        double t0 = now_ms();
        int rc = page ? zel_page_load_text(page, &text) : -1;
        double ms = now_ms() - t0;
        *glyphs = rc == 0 ? zel_page_glyph_count(page, text) : -1;
        zel_page_free_text(page, text);
        zel_drop_page(page);
        zel_close_document(doc);
        if (rc != 0)
            return -1;
        if (best < 0 || ms < best)
            best = ms;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 3;
    int opt;
    while ((opt = getopt(argc, argv, "n:")) != -1) {
        if (opt == 'n')
            runs = atoi(optarg) > 0 ? atoi(optarg) : 1;
        else {
            fprintf(stderr, "usage: text-order [-n RUNS] [OUTDIR]\n");
            return 2;
        }
    }
    char tmp[] = "/tmp/text-order-XXXXXX";
    std::string dir = optind < argc ? argv[optind] : "";
    bool own = dir.empty();
    if (own) {
        if (!mkdtemp(tmp)) {
            perror("mkdtemp");
            return 1;
        }
        dir = tmp;
    }
    zel_library_init(1, 0);
    struct Shape {
        const char *name;
        std::string (*make)(int);
    };
    const Shape shapes[] = {
        {"stacked, letters, one object", [](int n) { return stacked(n, false, 1); }},
        {"stacked, ideographs, one object", [](int n) { return stacked(n, true, 1); }},
        {"stacked, ideographs, two objects", [](int n) { return stacked(n, true, 2); }},
        {"stacked, letters, 1,000 objects", [](int n) { return stacked(n, false, 1000); }},
        {"page of running text", dense},
    };
    printf("%-34s %8s %10s %14s\n", "shape", "glyphs", "text ms", "ms/1000 glyphs");
    int failed = 0;
    for (const Shape &s : shapes)
        for (int n : {25000, 50000, 100000}) {
            const std::string path = dir + "/text-order.ofd";
            int glyphs = 0;
            double ms = write_page(path, s.make(n)) ? read_ms(path, runs, &glyphs) : -1;
            unlink(path.c_str());
            if (ms < 0) {
                printf("%-34s %8d %10s\n", s.name, n, "failed");
                failed++;
                continue;
            }
            printf("%-34s %8d %10.1f %14.2f\n", s.name, glyphs, ms, ms * 1000.0 / (glyphs > 0 ? glyphs : 1));
            fflush(stdout);
        }
    zel_library_release();
    if (own)
        rmdir(dir.c_str());
    return failed ? 1 : 0;
}
