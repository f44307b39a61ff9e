// What each kind of device call weighs against what drawing it costs.
//
// For every kind of call the engine weighs (fills, shadings by type,
// meshes, groups, soft masks, clips, tiles), a PDF page holds it some
// number of times; the page is drawn through the engine at zoom 1 and 4
// (recording and replay, as the page view draws it), and the processor
// time of the drawing is set against what the engine weighed
// (zel_document_get_drawing_work).  Two pages of each kind, one holding
// more of it than the other, are drawn so that what every page costs
// anyway (opening, the white pixmap) drops out: the figure is the time
// the added calls took per unit of weight they added.  A unit is meant to
// be about 200 ns: a ratio of 1 says the weight is right, 2 that it is
// twice the real cost.  Build in a Release build directory and run
//   cmake --build <dir> --target bench-draw-kinds
#include "../benchpdf.h"
#include "zel.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

double threadSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

std::string g_dir;

// A one-page PDF, A4.
std::string pdf(const std::string &content, const std::string &resources = "<< >>",
                const std::vector<std::string> &extra = {})
{
    return benchPdf("595", "842", content, resources, extra);
}

std::string stream(const std::string &dict, const std::string &data)
{
    return benchPdfStream(dict, data);
}

std::string repeat(const std::string &op, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += op;
    return out;
}

// A free-form mesh (type 4) of `triangles` triangles, 32-bit coordinates
// over the page's corners, one 8-bit grey component: each triangle
// covers half the page when `large`, a 2 pt triangle otherwise.
std::string meshType4(int triangles, bool large)
{
    std::string data;
    auto put32 = [&](unsigned v) {
        for (int s = 24; s >= 0; s -= 8)
            data += char((v >> s) & 0xff);
    };
    for (int t = 0; t < triangles; t++) {
        const double x = large ? 0 : (t * 7) % 590, y = large ? 0 : (t * 13) % 835;
        const double w = large ? 595 : 2, h = large ? 842 : 2;
        const double pts[3][2] = {{x, y}, {x + w, y}, {x, y + h}};
        for (int v = 0; v < 3; v++) {
            data += char(0);
            put32(unsigned(pts[v][0] / 595 * 4294967295.0));
            put32(unsigned(pts[v][1] / 842 * 4294967295.0));
            data += char((t * 37 + v * 80) & 0xff);
        }
    }
    return stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 32 /BitsPerComponent 8 "
                  "/BitsPerFlag 8 /Decode [0 595 0 842 0 1]",
                  data);
}

// A Coons patch mesh (type 6) of `patches` patches each covering the page.
std::string meshType6(int patches)
{
    std::string data;
    auto put16 = [&](double v, double range) {
        const unsigned u = unsigned(v / range * 65535);
        data += char((u >> 8) & 0xff);
        data += char(u & 0xff);
    };
    for (int p = 0; p < patches; p++) {
        data += char(0);
        // Twelve points along the page's border, clockwise from (0, 0).
        const double pts[12][2] = {{0, 0},     {0, 280},   {0, 560},   {0, 842},   {198, 842}, {396, 842},
                                   {595, 842}, {595, 560}, {595, 280}, {595, 0},   {396, 0},   {198, 0}};
        for (const auto &pt : pts) {
            put16(pt[0], 595);
            put16(pt[1], 842);
        }
        for (int c = 0; c < 4; c++)
            data += char((p * 31 + c * 60) & 0xff);
    }
    return stream("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 8 "
                  "/BitsPerFlag 8 /Decode [0 595 0 842 0 1]",
                  data);
}

struct Kind {
    const char *what;
    const char *unit; // what n counts
    std::string (*page)(int n);
    int few, many;
};

std::string fills(int n)
{
    return pdf(repeat("0 0 1 rg 0 0 595 842 re f\n", n));
}

std::string axialPage(int n)
{
    return pdf(repeat("q 0 0 595 842 re W n /Sh1 sh Q\n", n),
               "<< /Shading << /Sh1 5 0 R >> >>",
               {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 595 842] /Extend [true true] "
                "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"});
}

std::string axialSmall(int n)
{
    return pdf(repeat("q 100 100 28 28 re W n /Sh1 sh Q\n", n),
               "<< /Shading << /Sh1 5 0 R >> >>",
               {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 100 128 128] /Extend [true true] "
                "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"});
}

std::string radialPage(int n)
{
    return pdf(repeat("q 0 0 595 842 re W n /Sh1 sh Q\n", n),
               "<< /Shading << /Sh1 5 0 R >> >>",
               {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [300 400 5 310 410 200] /Extend [true true] "
                "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"});
}

std::string functionPage(int n)
{
    return pdf(repeat("q 0 0 595 842 re W n /Sh1 sh Q\n", n),
               "<< /Shading << /Sh1 5 0 R >> >>",
               {"<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 595 0 842] /Function 6 0 R >>",
                stream("/FunctionType 4 /Domain [0 595 0 842] /Range [0 1]", "{ add 1437 div }")});
}

std::string meshLarge(int n)
{
    return pdf("/Sh1 sh\n", "<< /Shading << /Sh1 5 0 R >> >>", {meshType4(n, true)});
}

std::string meshSmall(int n)
{
    return pdf("/Sh1 sh\n", "<< /Shading << /Sh1 5 0 R >> >>", {meshType4(n, false)});
}

std::string coons(int n)
{
    return pdf("/Sh1 sh\n", "<< /Shading << /Sh1 5 0 R >> >>", {meshType6(n)});
}

std::string groups(int n)
{
    return pdf(repeat("/Fm1 Do\n", n), "<< /XObject << /Fm1 5 0 R >> >>",
               {stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] "
                       "/Group << /S /Transparency /I true >>",
                       "0 1 0 rg 10 10 5 5 re f")});
}

// Groups that are not isolated: each starts from a copy of what is under
// it and keeps its own alpha besides, blended back through it.
std::string groupsOverBackdrop(int n)
{
    return pdf(repeat("/Fm1 Do\n", n), "<< /XObject << /Fm1 5 0 R >> >>",
               {stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency >>",
                       "0 1 0 rg 10 10 5 5 re f")});
}

// One knockout group of the page holding n small fills spread over it:
// MuPDF copies and blends the group's area around each of them.
std::string knockoutFills(int n)
{
    std::string fills;
    for (int i = 0; i < n; i++)
        fills += "0 0 1 rg " + std::to_string(10 + i * 7 % 575) + " " + std::to_string(10 + i * 13 % 822) +
                 " 1 1 re f\n";
    return pdf("/Fm1 Do\n", "<< /XObject << /Fm1 5 0 R >> >>",
               {stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency /K true "
                       "/I true >>",
                       fills)});
}

std::string softMasks(int n)
{
    return pdf(repeat("q /GS1 gs 0 0 1 rg 10 10 5 5 re f Q\n", n),
               "<< /ExtGState << /GS1 << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>",
               {stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency /CS "
                       "/DeviceGray >>",
                       "0.5 g 0 0 595 842 re f")});
}

std::string triangleClips(int n)
{
    return pdf(repeat("q 0 0 m 595 0 l 0 842 l h W n 0 0 1 rg 10 10 5 5 re f Q\n", n));
}

std::string triangleClipsOfFills(int n)
{
    return pdf(repeat("q 0 0 m 595 0 l 0 842 l h W n 0 0 1 rg 0 0 595 842 re f Q\n", n));
}

std::string nestedClips(int n)
{
    return pdf(repeat("q 0 0 m 595 0 l 0 842 l h W n ", n) + "0 0 1 rg 10 10 5 5 re f" + repeat(" Q", n));
}

// The page filled with a tiling pattern whose cell is n/100 pt square.
std::string tiles(int n)
{
    const std::string step = std::to_string(n / 100.0);
    return pdf("/Pattern cs /P1 scn 0 0 595 842 re f\n", "<< /Pattern << /P1 5 0 R >> >>",
               {stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + step + " " +
                           step + "] /XStep " + step + " /YStep " + step + " /Resources << >>",
                       "0 0 1 rg 0 0 " + step + " " + step + " re f")});
}

const Kind kKinds[] = {
    {"page fills", "fills", fills, 50, 250},
    {"axial shading over the page (clip: the page)", "shadings", axialPage, 5, 25},
    {"axial shading, extended, in a 28 pt clip", "shadings", axialSmall, 100, 2100},
    {"radial shading, extended, over the page", "shadings", radialPage, 5, 25},
    {"function shading (type 1) over the page", "shadings", functionPage, 2, 10},
    {"mesh: triangles each half the page", "triangles", meshLarge, 10, 60},
    {"mesh: triangles 2 pt wide", "triangles", meshSmall, 1000, 21000},
    {"Coons patches each over the page", "patches", coons, 2, 12},
    {"transparency groups of the page (a form)", "groups", groups, 20, 120},
    {"transparency groups of the page, not isolated", "groups", groupsOverBackdrop, 20, 120},
    {"small fills in a knockout group of the page", "fills", knockoutFills, 20, 120},
    {"soft masks of the page", "masks", softMasks, 5, 25},
    {"triangle clips of the page", "clips", triangleClips, 20, 120},
    {"triangle clips of the page, each around a page fill", "clips", triangleClipsOfFills, 20, 120},
    {"triangle clips of the page, nested", "clips", nestedClips, 4, 24},
    {"tiling pattern over the page, cell side n/100 pt", "(side)", tiles, 400, 100},
};

struct Drawn {
    double seconds = 0, work = 0;
    bool whole = false;
};

Drawn draw(const std::string &bytes, float zoom)
{
    Drawn out;
    const std::string path = g_dir + "/kind.pdf";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return out;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.c_str(), &doc, 0) != 0)
        return out;
    int32_t box[4] = {0, 0, 0, 0};
    zel_document_get_page_box(doc, 1, 0, box);
    fz_page_s *page = zel_load_page(doc, 1);
    zel_pixmap *pix = nullptr;
    const double t0 = threadSeconds();
    zel_page_get_custom_pixmap(page, &pix, box[0], box[1], box[2] - box[0], box[3] - box[1], zoom, 0);
    out.seconds = threadSeconds() - t0;
    out.work = zel_document_get_drawing_work(doc);
    out.whole = zel_document_get_incomplete_page(doc, nullptr) == 0;
    zel_drop_pixmap(doc, pix);
    zel_drop_page(page);
    zel_close_document(doc);
    return out;
}

} // namespace

int main()
{
    char dir[] = "/tmp/draw-kinds-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_dir = dir;
    zel_library_init(1, 0);
    // Nothing is cut: the figures are of whole drawings.
    zel_library_set_drawing_time_limit(600000);
    printf("Each kind drawn twice, with few and with many calls; the difference's time against its weight\n");
    printf("%-52s %4s %8s %9s %12s %9s %7s\n", "kind", "zoom", "n", "ms added", "units added", "ns/unit", "weight/time");
    for (const Kind &k : kKinds) {
        for (float zoom : {1.0f, 4.0f}) {
            const std::string few = k.page(k.few), many = k.page(k.many);
            draw(few, zoom); // fonts, caches and the allocator warmed once
            Drawn a = draw(few, zoom), b = draw(many, zoom);
            const double dt = b.seconds - a.seconds, dw = b.work - a.work;
            printf("%-52s %4.0f %8d %9.1f %12.0f %9.1f %7.2f%s\n", k.what, zoom, k.many, dt * 1e3, dw,
                   dw > 0 ? dt * 1e9 / dw : 0, dt > 0 ? dw * 200e-9 / dt : 0,
                   a.whole && b.whole ? "" : "  (drawn in part)");
            fflush(stdout);
        }
    }
    zel_library_release();
    return 0;
}
