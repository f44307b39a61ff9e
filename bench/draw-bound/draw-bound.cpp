// What bounding a drawing costs ordinary pages, and how hostile pages end.
//
// First table: the instructions of a whole ovdraw process under callgrind,
// drawing page 1 at zoom 1 ("-z 1 -p 1"), converting to PDF ("-F pdf") and
// page 1 to PDF as a picture of 150 dpi ("-F pdf -R 150 -p 1"),
// for every sample, with this build's ovdraw and an earlier one (-B), and
// page 1 printed at 150, 300 and 600 dpi as a print job asks for it by
// this program, with this build's engine and the earlier one's; and their
// ratios.  Second table: generated hostile pages (and any files given
// with -X) drawn by this build's ovdraw at zoom 1, 2 and 4 in fresh
// processes: the processor time and peak memory of each, and what ovdraw
// said of the page.  Third table: the same pages converted to PDF, as
// vectors and with pages as pictures of 72, 150 and 300 dpi (-C: this
// table alone).  Fourth table: the same pages printed at 150 and 300 dpi as
// a print job asks for them (the page's content, as the reader prints it,
// in its tiles), each in a fresh process of this program.  Build in a Release build directory; run
//   bench-bin/draw-bound -B /path/to/earlier/ovdraw [-S samples] [-I file]... [-X file]... [-O name] [-L ratio]
// (-I: a file more for the first table, -O: only the hostile pages whose
// file name holds the name, -L: after each instruction table, the ratios
// above that bound named, or PASS: 1.02 against the engine before any
// bound, 1.01 against the last round's).  Before them, a table of the
// CUPS forms (alone, stamped one onto the other, wrapped in a form) drawn
// at zoom 1, 4 and 8 and printed at 150, 300 and 600 dpi, before and
// after (-G: that table alone).  The instruction tables lift the drawing
// clock (OVDRAW_DRAWING_MS): under callgrind a page runs some fifty times
// slower, and a page cut by the clock would be counted cheap.
#include "../benchpdf.h"
#include "zel.h"
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

extern char **environ;

namespace {

std::string g_tmp;

// Runs argv; its stderr into *err; its user time and peak memory.
bool run(const std::vector<std::string> &args, std::string *err, double *user_s, long *peak_kb)
{
    std::vector<char *> argv;
    std::vector<std::string> a = args;
    for (std::string &x : a)
        argv.push_back(&x[0]);
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        err->append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (user_s)
        *user_s = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6;
    if (peak_kb)
        *peak_kb = usage.ru_maxrss;
    return WIFEXITED(status);
}

// Each build keeps the font choices it makes in a cache folder of its
// own, made for each file by a run before the first counted one: a build
// reading the file another wrote (or making its own, a new user's first
// start) is not counted against one that reads its own.
void useOwnCache(const std::string &ovdraw, const std::vector<std::string> &args)
{
    static std::vector<std::string> warmed;
    // The engine a program runs with: its own, or the library path's.
    const char *engine = getenv("LD_LIBRARY_PATH");
    const std::string who = ovdraw + "\n" + (engine ? engine : ""), file = args.back();
    const std::string cache = g_tmp + "/cache-" + std::to_string(std::hash<std::string>()(who));
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (std::find(warmed.begin(), warmed.end(), who + "\n" + file) == warmed.end()) {
        // Warmed by the first road asked of it (ovdraw: drawing page 1).
        std::vector<std::string> first = {ovdraw};
        first.insert(first.end(), args.begin(), args.end());
        std::string err;
        run(first, &err, nullptr, nullptr);
        warmed.push_back(who + "\n" + file);
    }
}

// This program's own path, for the printed road.
std::string selfPath()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, size_t(n)) : std::string();
}

// Instructions of `ovdraw args` under callgrind, or 0.
double instructions(const std::string &ovdraw, std::vector<std::string> args)
{
    useOwnCache(ovdraw, args);
    // Under callgrind a drawing's processor time is some fifty times its
    // own: the clock lifted, a page costs what it costs drawn whole (an
    // engine before the clock ignores the setting).
    setenv("OVDRAW_DRAWING_MS", "3600000", 1);
    std::vector<std::string> all = {"/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", ovdraw};
    all.insert(all.end(), args.begin(), args.end());
    std::string err;
    const bool ran = run(all, &err, nullptr, nullptr);
    unsetenv("OVDRAW_DRAWING_MS");
    if (!ran)
        return 0;
    const size_t at = err.find("Collected : ");
    return at == std::string::npos ? 0 : atof(err.c_str() + at + 12);
}

// ---- a minimal ZIP writer (stored entries) -----------------------------

struct ZipEntry {
    std::string name, data;
};

void put16(std::string &s, unsigned v)
{
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}

void put32(std::string &s, unsigned long v)
{
    put16(s, unsigned(v & 0xffff));
    put16(s, unsigned((v >> 16) & 0xffff));
}

std::string zip(const std::vector<ZipEntry> &entries)
{
    std::string out, dir;
    for (const ZipEntry &e : entries) {
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef *>(e.data.data()), uInt(e.data.size()));
        const unsigned long offset = out.size();
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, crc);
        put32(out, e.data.size());
        put32(out, e.data.size());
        put16(out, unsigned(e.name.size()));
        put16(out, 0);
        out += e.name + e.data;
        put32(dir, 0x02014b50);
        put16(dir, 20);
        put16(dir, 20);
        put16(dir, 0);
        put16(dir, 0);
        put32(dir, 0);
        put32(dir, crc);
        put32(dir, e.data.size());
        put32(dir, e.data.size());
        put16(dir, unsigned(e.name.size()));
        put32(dir, 0); // extra field and comment lengths
        put16(dir, 0); // disk
        put16(dir, 0); // internal attributes
        put32(dir, 0); // external attributes
        put32(dir, offset);
        dir += e.name;
    }
    const unsigned long at = out.size();
    out += dir;
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, unsigned(entries.size()));
    put16(out, unsigned(entries.size()));
    put32(out, dir.size());
    put32(out, at);
    put16(out, 0);
    return out;
}

const char *kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// A one-page 100 mm OFD package: the body layer's units, the document's
// resources, and an annotation's appearance when given.
std::string ofdPage(const std::string &units, const std::string &res = std::string(),
                    const std::string &annotation = std::string(), const std::vector<ZipEntry> &more = {},
                    const std::string &physicalBox = "0 0 100 100")
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    std::vector<ZipEntry> e;
    e.push_back({"OFD.xml", head + "<ofd:OFD " + kNs + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo>"
                                   "<ofd:DocID>bench</ofd:DocID></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml"
                                   "</ofd:DocRoot></ofd:DocBody></ofd:OFD>"});
    e.push_back({"Doc_0/Document.xml",
                 head + "<ofd:Document " + kNs + "><ofd:CommonData><ofd:MaxUnitID>99999</ofd:MaxUnitID><ofd:PageArea>"
                        "<ofd:PhysicalBox>" + physicalBox + "</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>"
                        "DocumentRes.xml</ofd:DocumentRes></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1000\" "
                        "BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>" +
                        (annotation.empty() ? "" : "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>") +
                        "</ofd:Document>"});
    e.push_back({"Doc_0/DocumentRes.xml", head + "<ofd:Res " + kNs + " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"2\" "
                                                 "FontName=\"Arial\"/></ofd:Fonts>" + res + "</ofd:Res>"});
    e.push_back({"Doc_0/Pages/Page_0/Content.xml", head + "<ofd:Page " + kNs + "><ofd:Content><ofd:Layer ID=\"2\" "
                                                          "Type=\"Body\">" + units + "</ofd:Layer></ofd:Content></ofd:Page>"});
    if (!annotation.empty()) {
        e.push_back({"Doc_0/Annots/Annotations.xml",
                     head + "<ofd:Annotations " + kNs + "><ofd:Page PageID=\"1000\"><ofd:FileLoc>Page_0/Annotation.xml"
                            "</ofd:FileLoc></ofd:Page></ofd:Annotations>"});
        // Whole annotations as given, else one stamp whose appearance is given.
        const std::string annots = annotation.compare(0, 10, "<ofd:Annot") == 0
            ? annotation
            : "<ofd:Annot ID=\"90000\" Type=\"Stamp\"><ofd:Appearance Boundary=\"0 0 100 100\">" + annotation +
                  "</ofd:Appearance></ofd:Annot>";
        e.push_back({"Doc_0/Annots/Page_0/Annotation.xml",
                     head + "<ofd:PageAnnot " + kNs + ">" + annots + "</ofd:PageAnnot>"});
    }
    e.insert(e.end(), more.begin(), more.end());
    return zip(e);
}

std::string num(double v)
{
    char b[32];
    snprintf(b, sizeof b, "%.3f", v);
    return b;
}

// A path of `segments` lines from the page's top to its bottom.
std::string longPath(int id, int segments, bool fill)
{
    std::string d = "M 0 0";
    for (int i = 1; i <= segments; i++)
        d += " L " + num(i * 90.0 / segments) + (i % 2 ? " 100" : " 0");
    return "<ofd:PathObject ID=\"" + std::to_string(id) + "\" Boundary=\"0 0 100 100\" LineWidth=\"0.1\" Fill=\"" +
           (fill ? "true" : "false") + "\" Stroke=\"" + (fill ? "false" : "true") + "\"><ofd:AbbreviatedData>" + d +
           "</ofd:AbbreviatedData></ofd:PathObject>";
}

std::string square(int id, double x, double y, double side)
{
    return "<ofd:PathObject ID=\"" + std::to_string(id) + "\" Boundary=\"" + num(x) + " " + num(y) + " " + num(side) +
           " " + num(side) + "\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"0 0 255\"/><ofd:AbbreviatedData>"
           "M 0 0 L " + num(side) + " 0 L " + num(side) + " " + num(side) + " L 0 " + num(side) +
           " C</ofd:AbbreviatedData></ofd:PathObject>";
}

// Units 60-63, each using the one before ten times; 60 holds `inner`.
std::string amplified(const std::string &inner)
{
    std::string res = "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"60\" Width=\"100\" Height=\"100\">"
                      "<ofd:Content>" + inner + "</ofd:Content></ofd:CompositeGraphicUnit>";
    for (int level = 1; level <= 3; level++) {
        res += "<ofd:CompositeGraphicUnit ID=\"" + std::to_string(60 + level) +
               "\" Width=\"100\" Height=\"100\"><ofd:Content>";
        for (int i = 0; i < 10; i++)
            res += "<ofd:CompositeObject ID=\"70\" ResourceID=\"" + std::to_string(59 + level) +
                   "\" Boundary=\"0 0 100 100\"/>";
        res += "</ofd:Content></ofd:CompositeGraphicUnit>";
    }
    return res + "</ofd:CompositeGraphicUnits>";
}

std::string textClips(int count, int glyphs)
{
    std::string units;
    for (int i = 0; i < count; i++)
        units += "<ofd:PathObject ID=\"" + std::to_string(20 + i) + "\" Boundary=\"40 40 5 5\" Fill=\"true\" "
                 "Stroke=\"false\"><ofd:Clips><ofd:Clip><ofd:Area><ofd:Text Font=\"2\" Size=\"3\" Boundary=\"0 0 100 "
                 "100\"><ofd:TextCode X=\"0\" Y=\"50\" DeltaX=\"g " + std::to_string(glyphs - 1) + " " +
                 num(95.0 / glyphs) + "\">" + std::string(size_t(glyphs), 'a') + "</ofd:TextCode></ofd:Text>"
                 "</ofd:Area></ofd:Clip></ofd:Clips><ofd:AbbreviatedData>M 0 0 L 5 0 L 5 5 L 0 5 C"
                 "</ofd:AbbreviatedData></ofd:PathObject>";
    return units;
}

// Big-endian numbers, as TrueType and PNG write them.
void be16(std::string &s, unsigned v)
{
    s += char((v >> 8) & 0xff);
    s += char(v & 0xff);
}

void be32(std::string &s, unsigned long v)
{
    be16(s, unsigned((v >> 16) & 0xffff));
    be16(s, unsigned(v & 0xffff));
}

// A TrueType font file of `tables` (tag, bytes), in that order.
std::string sfnt(const std::vector<std::pair<std::string, std::string>> &tables)
{
    std::string out, data;
    be32(out, 0x00010000);
    for (unsigned v : {unsigned(tables.size()), 64u, 2u, unsigned(tables.size() * 16 - 64)})
        be16(out, v);
    const unsigned long offset = 12 + 16 * tables.size();
    for (const auto &t : tables) {
        out += t.first;
        be32(out, 0);
        be32(out, offset + data.size());
        be32(out, t.second.size());
        data += t.second;
        while (data.size() % 4)
            data += '\0';
    }
    return out + data;
}

// A TrueType font of `glyphs` glyphs after the empty glyph 0, glyph g
// being `bars` bars 4 units wide across the em (1,000 units), shifted by
// g units: each glyph distinct, each with many edges.  No character map:
// text names the glyphs through a CGTransform.
std::string barsFont(int glyphs, int bars)
{
    std::string glyf, loca, hmtx;
    be32(loca, 0);
    be32(loca, 0);
    be16(hmtx, 1000);
    be16(hmtx, 0);
    for (int g = 1; g <= glyphs; g++) {
        std::string d;
        be16(d, unsigned(bars));
        be16(d, 0);
        be16(d, 0);
        be16(d, 1000);
        be16(d, 1000);
        for (int b = 0; b < bars; b++)
            be16(d, unsigned(b * 4 + 3)); // the last point of each bar
        be16(d, 0);                       // no instructions
        std::string flags, xs, ys;
        int x = 0, y = 0;
        for (int b = 0; b < bars; b++) {
            const int x0 = b * 1000 / bars + g % (1000 / bars - 4), corners[4][2] = {
                {x0, 0}, {x0 + 4, 0}, {x0 + 4, 1000}, {x0, 1000}};
            for (const auto &c : corners) {
                flags += char(0x01); // on curve, both as signed words
                be16(xs, unsigned(c[0] - x) & 0xffff);
                be16(ys, unsigned(c[1] - y) & 0xffff);
                x = c[0];
                y = c[1];
            }
        }
        d += flags + xs + ys;
        if (d.size() % 2)
            d += '\0';
        glyf += d;
        be32(loca, glyf.size());
        be16(hmtx, 1000);
        be16(hmtx, 0);
    }
    std::string head, hhea, maxp;
    be32(head, 0x00010000);
    be32(head, 0x00010000);
    be32(head, 0);
    be32(head, 0x5F0F3CF5);
    be16(head, 0x000B);
    be16(head, 1000);
    for (int i = 0; i < 8; i++)
        be16(head, 0);
    for (unsigned v : {0u, 0u, 1000u, 1000u, 0u, 8u, 2u, 1u, 0u})
        be16(head, v);
    be32(hhea, 0x00010000);
    for (unsigned v : {1000u, 0u, 0u, 1000u, 0u, 0u, 1000u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        be16(hhea, v);
    be16(hhea, unsigned(glyphs + 1));
    be32(maxp, 0x00010000);
    be16(maxp, unsigned(glyphs + 1));
    be16(maxp, unsigned(bars * 4));
    be16(maxp, unsigned(bars));
    for (unsigned v : {0u, 0u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        be16(maxp, v);
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    return sfnt(tables);
}

// One TextObject of `count` glyphs `size` mm high across the page, cycling
// through the bars font's `distinct` glyphs.
std::string barsText(int count, int distinct, double size)
{
    std::string glyphs;
    for (int i = 0; i < count; i++)
        glyphs += (i ? " " : "") + std::to_string(i % distinct + 1);
    return "<ofd:TextObject ID=\"20\" Boundary=\"0 0 100 100\" Font=\"3\" Size=\"" + num(size) +
           "\"><ofd:CGTransform CodePosition=\"0\" CodeCount=\"" + std::to_string(count) + "\" GlyphCount=\"" +
           std::to_string(count) + "\"><ofd:Glyphs>" + glyphs + "</ofd:Glyphs></ofd:CGTransform><ofd:TextCode "
           "X=\"0\" Y=\"" + num(size) + "\" DeltaX=\"g " + std::to_string(count - 1) + " " + num(70.0 / count) +
           "\">" + std::string(size_t(count), 'a') + "</ofd:TextCode></ofd:TextObject>";
}

// A PNG of width x height RGBA pixels, all transparent black: a few
// kilobytes for hundreds of megabytes of pixels.
std::string emptyRgbaPng(unsigned width, unsigned height)
{
    const auto chunk = [](const char *type, const std::string &data) {
        std::string body = std::string(type) + data, out;
        be32(out, data.size());
        out += body;
        be32(out, crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size())));
        return out;
    };
    std::string ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace
    z_stream z{};
    deflateInit(&z, 9);
    const std::string row(size_t(width) * 4 + 1, '\0');
    std::string idat;
    char buf[65536];
    for (unsigned y = 0; y < height; y++) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.data()));
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            idat.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", std::string());
}

// `count` fills of the page with a radial shading extended both ways.
std::string radialFills(int count)
{
    std::string units;
    for (int i = 0; i < count; i++)
        units += "<ofd:PathObject ID=\"" + std::to_string(100 + i) + "\" Boundary=\"0 0 100 100\" Fill=\"true\" "
                 "Stroke=\"false\"><ofd:FillColor><ofd:RadialShd MapType=\"Direct\" StartPoint=\"50 50\" "
                 "EndPoint=\"" + num(50 + i % 7) + " 50\" StartRadius=\"1\" EndRadius=\"" + num(20 + i % 11) +
                 "\" Extend=\"3\"><ofd:Segment Position=\"0\"><ofd:Color Value=\"255 0 0\"/></ofd:Segment>"
                 "<ofd:Segment Position=\"1\"><ofd:Color Value=\"0 0 255\"/></ofd:Segment></ofd:RadialShd>"
                 "</ofd:FillColor><ofd:AbbreviatedData>M 0 0 L 100 0 L 100 100 L 0 100 C</ofd:AbbreviatedData>"
                 "</ofd:PathObject>";
    return units;
}

// `count` fills of an A4 page with a radial shading from radius 0 to
// 100,000 mm, extended both ways: a fan of thin triangles about the
// page's middle, each crossing half the page (2.4 MB: read in pieces).
std::string wideRadialFills(int count)
{
    std::string units;
    for (int i = 0; i < count; i++)
        units += "<ofd:PathObject ID=\"" + std::to_string(100 + i) + "\" Boundary=\"0 0 210 297\" Fill=\"true\" "
                 "Stroke=\"false\"><ofd:FillColor><ofd:RadialShd MapType=\"Direct\" StartPoint=\"105 148\" "
                 "EndPoint=\"" + num(105 + i % 7) + " 148\" StartRadius=\"0\" EndRadius=\"100000\" Extend=\"3\">"
                 "<ofd:Segment Position=\"0\"><ofd:Color Value=\"255 0 0\"/></ofd:Segment>"
                 "<ofd:Segment Position=\"1\"><ofd:Color Value=\"0 0 255\"/></ofd:Segment></ofd:RadialShd>"
                 "</ofd:FillColor><ofd:AbbreviatedData>M 0 0 L 210 0 L 210 297 L 0 297 C</ofd:AbbreviatedData>"
                 "</ofd:PathObject>";
    return units;
}

// Units 1-`depth`, each holding the one before half transparent and a
// square: `depth` groups of the page open at once.
std::string nestedTransparent(int depth)
{
    std::string res = "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"1001\" Width=\"100\" "
                      "Height=\"100\"><ofd:Content>" + square(2001, 0, 0, 100) + "</ofd:Content>"
                      "</ofd:CompositeGraphicUnit>";
    for (int level = 2; level <= depth; level++)
        res += "<ofd:CompositeGraphicUnit ID=\"" + std::to_string(1000 + level) + "\" Width=\"100\" "
               "Height=\"100\"><ofd:Content><ofd:CompositeObject ID=\"" + std::to_string(3000 + level) +
               "\" ResourceID=\"" + std::to_string(999 + level) + "\" Boundary=\"0 0 100 100\" Alpha=\"200\"/>" +
               square(2000 + level, level * 0.5, level * 0.5, 10) + "</ofd:Content></ofd:CompositeGraphicUnit>";
    return res + "</ofd:CompositeGraphicUnits>";
}

// A JPEG 2000 codestream declaring side x side pixels of `comps`
// components in one tile, `levels` wavelet levels and code blocks of
// 2^blockExp samples square, every packet empty.
std::string emptyJpx(unsigned side, int comps, int levels, int blockExp)
{
    std::string b;
    be16(b, 0xff4f);
    be16(b, 0xff51);
    be16(b, unsigned(38 + 3 * comps));
    be16(b, 0);
    for (unsigned v : {side, side, 0u, 0u, side, side, 0u, 0u})
        be32(b, v);
    be16(b, unsigned(comps));
    for (int c = 0; c < comps; c++)
        b += std::string("\x07\x01\x01", 3);
    be16(b, 0xff52);
    be16(b, 12);
    b += std::string("\0\0\0\x01\0", 5) + char(levels) + char(blockExp - 2) + char(blockExp - 2) + '\0' + '\x01';
    const int bands = 1 + 3 * levels;
    be16(b, 0xff5c);
    be16(b, unsigned(3 + bands));
    b += std::string(size_t(bands + 1), '\x40');
    be16(b, 0xff90);
    be16(b, 10);
    be16(b, 0);
    be32(b, 12 + 2 + unsigned(comps));
    b += std::string("\0\x01", 2);
    be16(b, 0xff93);
    b += std::string(size_t(comps), '\0');
    be16(b, 0xffd9);
    return b;
}

// A 200 pt PDF page showing such a picture over its middle.
std::string pdfJpx(unsigned side, int comps, int levels, int blockExp)
{
    const std::string n = std::to_string(side);
    return benchPdf("200", "200", "q 100 0 0 100 50 50 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>",
                    {benchPdfStream("/Type /XObject /Subtype /Image /Width " + n + " /Height " + n +
                                        (comps == 3 ? " /ColorSpace /DeviceRGB" : " /ColorSpace /DeviceGray") +
                                        " /BitsPerComponent 8 /Filter /JPXDecode",
                                    emptyJpx(side, comps, levels, blockExp))});
}

// An OFD page showing such a picture.
std::string ofdJpx(unsigned side, int comps, int levels, int blockExp)
{
    return ofdPage("<ofd:ImageObject ID=\"20\" ResourceID=\"40\" Boundary=\"0 0 100 100\" CTM=\"100 0 0 100 0 0\"/>",
                   "<ofd:MultiMedias><ofd:MultiMedia ID=\"40\" Type=\"Image\"><ofd:MediaFile>a.j2k</ofd:MediaFile>"
                   "</ofd:MultiMedia></ofd:MultiMedias>",
                   std::string(), {{"Doc_0/Res/a.j2k", emptyJpx(side, comps, levels, blockExp)}});
}

std::string pdfLongPath(int segments)
{
    std::string ops = "0 0 1 RG 0.2 w 0 0 m";
    for (int i = 1; i <= segments; i++)
        ops += " " + num(i * 150.0 / segments) + (i % 2 ? " 200 l" : " 0 l");
    ops += " S";
    return benchOnePagePdf("200", "200", ops);
}

// `count` small fills on a 200 pt page, each clipped by the page's
// rectangle, as many programs write every object.
std::string pdfClippedFills(int count)
{
    std::string ops;
    for (int i = 0; i < count; i++)
        ops += "q 0 0 200 200 re W n 0 0.5 0 rg " + std::to_string(10 + i % 150) + " " +
               std::to_string(50 + i / 150 % 100) + " 0.5 0.5 re f Q\n";
    return benchOnePagePdf("200", "200", ops);
}

// One text of `glyphs` W's of the standard Helvetica at 400 pt on a
// 200 pt page, each drawn back over the one before.
std::string pdfStackedGlyphs(int glyphs)
{
    std::string ops = "BT /F1 400 Tf 0 20 Td [";
    for (int i = 0; i < glyphs; i++)
        ops += "(W) 944 ";
    ops += "] TJ ET";
    return benchOnePagePdf("200", "200", ops,
                           "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
}

// A path over the 100 mm page filled by a Gouraud shading of `points`
// points on the page's corners (every triangle covers half the page), or
// by the lattice form of the same points two to a row.
std::string gouraudFill(int points, bool lattice)
{
    std::string pts;
    const char *corners[4] = {"0 0", "100 0", "0 100", "100 100"};
    for (int i = 0; i < points; i++) {
        const char *xy = corners[lattice ? (i % 2) + 2 * (i / 2 % 2) : i % 3 + (i / 3) % 2];
        const std::string x(xy, strchr(xy, ' ')), y(strchr(xy, ' ') + 1);
        pts += "<ofd:Point X=\"" + x + "\" Y=\"" + y + "\"" + (lattice ? std::string() : " EdgeFlag=\"0\"") +
               "><ofd:Color Value=\"" + std::to_string(i * 37 % 256) + " 0 255\"/></ofd:Point>";
    }
    const std::string shd = lattice ? "<ofd:LaGourandShd VerticesPerRow=\"2\">" + pts + "</ofd:LaGourandShd>"
                                    : "<ofd:GouraudShd>" + pts + "</ofd:GouraudShd>";
    return "<ofd:PathObject ID=\"20\" Boundary=\"0 0 100 100\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor>" + shd +
           "</ofd:FillColor><ofd:AbbreviatedData>M 0 0 L 100 0 L 100 100 L 0 100 C</ofd:AbbreviatedData>"
           "</ofd:PathObject>";
}

// A 200 pt PDF page filled by a mesh shading: `count` free-form triangles
// (type 4) each covering half the page, or `count` Coons patches (type 6)
// each over the whole page.
std::string pdfMesh(int count, bool patches)
{
    std::string data;
    const auto put16 = [&](double v) {
        const unsigned u = unsigned(v / 200 * 65535);
        data += char((u >> 8) & 0xff);
        data += char(u & 0xff);
    };
    for (int i = 0; i < count; i++) {
        data += char(0);
        if (patches) {
            const double border[12][2] = {{0, 0},     {0, 66},    {0, 133},   {0, 200}, {66, 200}, {133, 200},
                                          {200, 200}, {200, 133}, {200, 66},  {200, 0}, {133, 0},  {66, 0}};
            for (const auto &p : border) {
                put16(p[0]);
                put16(p[1]);
            }
            for (int c = 0; c < 4; c++)
                data += char((i * 31 + c * 60) & 0xff);
        } else {
            const double tri[3][2] = {{0, 0}, {200, 0}, {0, 200}};
            for (int v = 0; v < 3; v++) {
                if (v)
                    data += char(0);
                put16(tri[v][0]);
                put16(tri[v][1]);
                data += char((i * 37 + v * 80) & 0xff);
            }
        }
    }
    return benchPdf("200", "200", "/Sh1 sh", "<< /Shading << /Sh1 5 0 R >> >>",
                    {benchPdfStream(std::string("/ShadingType ") + (patches ? "6" : "4") +
                                        " /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 8 "
                                        "/BitsPerFlag 8 /Decode [0 200 0 200 0 1]",
                                    data)});
}

// A 200 pt PDF page filled with a pattern whose cell is `step` pt square.
std::string pdfFinePattern(const std::string &step)
{
    return benchPdf("200", "200", "/Pattern cs /P1 scn 0 0 200 200 re f", "<< /Pattern << /P1 5 0 R >> >>",
                    {benchPdfStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + step + " " +
                                        step + "] /XStep " + step + " /YStep " + step + " /Resources << >>",
                                    "0 0 1 rg 0 0 " + step + " " + step + " re f")});
}

// An A0 page of a form of 10,000 fills of 4 pt squares used 500 times
// from its top left corner down to the right: five million fills that the
// reader prints in tiles.
std::string pdfFormFillsA0()
{
    std::string row, form = "0 0 0.6 rg\n", uses = "1 0 0 1 100 2670 cm\n";
    for (int i = 0; i < 100; i++)
        row += "0 0 4 4 re f 1 0 0 1 6 0 cm\n";
    for (int i = 0; i < 100; i++)
        form += row + "1 0 0 1 -600 6 cm\n";
    for (int i = 0; i < 500; i++)
        uses += "q /F0 Do Q 1 0 0 1 4 -6 cm\n";
    return benchPdf("2384", "3370", uses, "<< /XObject << /F0 5 0 R >> >>",
                    {benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 600 600]", form)});
}

// `uses` uses of a form holding a transparency group (not isolated) of the
// whole page of `w` x `h` pt.
std::string pdfGroupUses(int uses, const std::string &w = "200", const std::string &h = "200")
{
    std::string ops;
    for (int i = 0; i < uses; i++)
        ops += "/Fm1 Do\n";
    return benchPdf(w, h, ops, "<< /XObject << /Fm1 5 0 R >> >>",
                    {benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 " + w + " " + h +
                                        "] /Group << /S /Transparency >>",
                                    "0 1 0 rg 10 10 5 5 re f")});
}

// `depth` clips by a triangle of the page of `w` x `h` pt nested around a
// fill of it.
std::string pdfNestedClips(int depth, const std::string &w, const std::string &h)
{
    std::string ops;
    for (int i = 0; i < depth; i++)
        ops += "q 0 0 m " + w + " 0 l 0 " + h + " l h W n ";
    ops += "0 0 1 rg 0 0 " + w + " " + h + " re f";
    for (int i = 0; i < depth; i++)
        ops += " Q";
    return benchOnePagePdf(w, h, ops);
}

// `depth` page-size transparency groups, or clips by a triangle of the
// page, nested, around a fill of the page.
std::string pdfNested(int depth, bool clips)
{
    if (clips)
        return pdfNestedClips(depth, "200", "200");
    // Each form names the next: form i (object 5 + i) holds form i + 1.
    std::vector<std::string> forms(size_t(depth > 0 ? depth : 0));
    for (int i = 0; i < depth; i++)
        forms[size_t(i)] = benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency "
                                          "/I true >> /Resources << /XObject << /Fm1 " +
                                              std::to_string(6 + i) + " 0 R >> >>",
                                          i + 1 < depth ? "/Fm1 Do" : "0 0 1 rg 0 0 200 200 re f");
    return benchPdf("200", "200", "/Fm1 Do", "<< /XObject << /Fm1 5 0 R >> >>", forms);
}

// An A4 page's knockout group holding `count` fills of 1 pt spread over it.
std::string pdfKnockoutFills(int count)
{
    std::string fills;
    for (int i = 0; i < count; i++)
        fills += "0 0 1 rg " + std::to_string(10 + i * 7 % 575) + " " + std::to_string(10 + i * 13 % 822) +
                 " 1 1 re f\n";
    return benchPdf("595", "842", "/Fm1 Do", "<< /XObject << /Fm1 5 0 R >> >>",
                    {benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency "
                                    "/K true /I true >>",
                                    fills)});
}

// Forms nested `depth` deep from object `first` on, each form using the
// next `uses` times, the last a small fill, each of the box `box`.
std::vector<std::string> nestedForms(int depth, int uses, int first, const std::string &box)
{
    std::vector<std::string> forms;
    for (int i = 0; i < depth; i++) {
        std::string body;
        for (int u = 0; i + 1 < depth && u < uses; u++)
            body += "/Fm1 Do ";
        forms.push_back(benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 " + box + "] /Resources << /XObject << "
                                       "/Fm1 " + std::to_string(first + 1 + i) + " 0 R >> >>",
                                       i + 1 < depth ? body : "0 0 1 rg 50 50 1 1 re f"));
    }
    return forms;
}

// Forms of an A4 page nested `depth` deep, each using the next `uses`
// times, the last a fill of 1 pt.
std::string pdfNestedForms(int depth, int uses)
{
    return benchPdf("595", "842", "/Fm1 Do", "<< /XObject << /Fm1 5 0 R >> >>", nestedForms(depth, uses, 5, "595 842"));
}

// Forms of an A4 page nested 8 deep, each using the next 8 times, none
// with resources of its own: all named by the page, the innermost first.
std::string pdfNestedFormsWithoutResources()
{
    std::vector<std::string> forms;
    std::string names;
    for (int i = 0; i < 8; i++) {
        std::string body;
        for (int u = 0; i > 0 && u < 8; u++)
            body += "/Fm" + std::to_string(i - 1) + " Do ";
        forms.push_back(benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 595 842]",
                                       i > 0 ? body : "0 0 1 rg 50 50 1 1 re f"));
        names += "/Fm" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
    }
    return benchPdf("595", "842", "/Fm7 Do", "<< /XObject << " + names + ">> >>", forms);
}

// The nested forms named by the page after `names` other XObject names.
std::string pdfNestedFormsAfterNames(int names)
{
    std::string others;
    for (int i = 0; i < names; i++)
        others += "/A" + std::to_string(i) + " << >> ";
    return benchPdf("595", "842", "/Fm1 Do", "<< /XObject << " + others + "/Fm1 5 0 R >> >>",
                    nestedForms(8, 8, 5, "595 842"));
}

// A tiling pattern of one cell over the A4 page whose content uses such
// forms, painted in `fills` squares: its cell read again for each.
std::string pdfPatternOfNestedForms(int depth, int uses, int fills)
{
    std::vector<std::string> objects{benchPdfStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                                    "/BBox [0 0 595 842] /XStep 595 /YStep 842 "
                                                    "/Resources << /XObject << /Fm1 6 0 R >> >>",
                                                    "/Fm1 Do")};
    for (const std::string &f : nestedForms(depth, uses, 6, "595 842"))
        objects.push_back(f);
    std::string squares = "/Pattern cs /P scn ";
    for (int i = 0; i < fills; i++)
        squares += std::to_string(100 + 20 * (i % 20)) + " " + std::to_string(400 + 20 * (i / 20)) + " 15 15 re f ";
    return benchPdf("595", "842", squares, "<< /Pattern << /P 5 0 R >> >>", objects);
}

// A luminosity soft mask whose group uses such forms, in force over
// `fills` squares: the mask made, and its forms read, again for each.
std::string pdfSoftMaskOfNestedForms(int depth, int uses, int fills)
{
    std::vector<std::string> objects{"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>",
                                     benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] "
                                                    "/Group << /S /Transparency /CS /DeviceGray >> "
                                                    "/Resources << /XObject << /Fm1 7 0 R >> >>",
                                                    "1 g 0 0 595 842 re f /Fm1 Do")};
    for (const std::string &f : nestedForms(depth, uses, 7, "595 842"))
        objects.push_back(f);
    std::string squares = "/GS gs ";
    for (int i = 0; i < fills; i++)
        squares += std::to_string(100 + 20 * (i % 20)) + " " + std::to_string(400 + 20 * (i / 20)) + " 15 15 re f ";
    return benchPdf("595", "842", squares, "<< /ExtGState << /GS 5 0 R >> >>", objects);
}

// An A4 page whose content is one form (or, with `bare`, the page's own
// content) holding a red square painted through a soft mask (or a tiling
// pattern) inside q ... Q, first or `last`, then 200,000 short strokes and
// 8 lines of text: the mask or pattern is in force for the square alone.
// With `bare`, the mask's group draws a form.
std::string pdfSquareThroughMask(bool pattern, bool last, bool bare)
{
    const std::string square = pattern ? "q /Pattern cs /P scn 50 700 100 100 re f Q "
                                       : "q /GS gs 1 0 0 rg 50 700 100 100 re f Q ";
    std::string body = last ? std::string() : square;
    body += "0 0 1 RG 0.2 w ";
    for (int i = 0; i < 200000; i++)
        body += std::to_string(20 + i % 500) + " " + std::to_string(100 + (i / 500) % 400) + " m " +
                std::to_string(22 + i % 500) + " " + std::to_string(101 + (i / 500) % 400) + " l S ";
    body += "BT /F1 12 Tf ";
    for (int i = 0; i < 8; i++)
        body += "1 0 0 1 60 " + std::to_string(600 - 20 * i) + " Tm (Eight lines of text, drawn whole.) Tj ";
    body += "ET ";
    if (last)
        body += square;
    // The mask's group and the pattern's cell: a white page and 200 small
    // fills (4 KB), as a drawing program writes them.
    std::string cell;
    for (int i = 0; i < 200; i++)
        cell += "0.9 g " + std::to_string(i % 20) + " " + std::to_string(i / 20) + " 0.5 0.5 re f ";
    const std::string res = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> " +
                            std::string(pattern ? "/Pattern << /P 6 0 R >>" : "/ExtGState << /GS 6 0 R >>");
    std::vector<std::string> objects{
        benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << " + res + " >>", body)};
    if (pattern)
        objects.push_back(benchPdfStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                         "/XStep 10 /YStep 10 /Resources << /XObject << /Fx 8 0 R >> >>",
                                         "1 0 0 rg 0 0 5 5 re f /Fx Do " + cell));
    else
        objects.push_back("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 7 0 R >> >>");
    objects.push_back(benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] "
                                     "/Group << /S /Transparency /CS /DeviceGray >> /Resources << /XObject << "
                                     "/Fx 8 0 R >> >>",
                                     (bare ? "1 g 0 0 595 842 re f /Fx Do " : "1 g 0 0 595 842 re f ") + cell));
    objects.push_back(benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 595 842]", "0.5 g 0 0 10 10 re f"));
    if (bare)
        return benchPdf("595", "842", body, "<< " + res + " >>", objects);
    return benchPdf("595", "842", "/Fm Do", "<< /XObject << /Fm 5 0 R >> >>", objects);
}

// A JP2 file around a codestream, its codestream box after `freeBoxes`
// empty free boxes.
std::string jp2WithFreeBoxes(const std::string &codestream, int freeBoxes)
{
    std::string f("\0\0\0\x0cjP  \r\n\x87\n", 12);
    f += std::string("\0\0\0\x14" "ftypjp2 \0\0\0\0jp2 ", 20);
    // Its header box: the image header (4000 x 4000, one component of 8
    // bits) and a grey colour specification.
    f += std::string("\0\0\0\x2d" "jp2h" "\0\0\0\x16" "ihdr", 16);
    be32(f, 4000);
    be32(f, 4000);
    f += std::string("\0\x01\x07\x07\0\0", 6);
    f += std::string("\0\0\0\x0f" "colr" "\x01\0\0\0\0\0\x11", 15);
    for (int i = 0; i < freeBoxes; i++)
        f += std::string("\0\0\0\x08" "free", 8);
    be32(f, 8 + unsigned(codestream.size()));
    f += "jp2c" + codestream;
    return f;
}

// A 200 pt PDF page naming `before` small pictures, then the JPEG 2000
// `jpx` (a codestream or JP2 file) it shows over its middle.
std::string pdfJpxAfterPictures(const std::string &jpx, int before)
{
    std::string names;
    std::vector<std::string> objects;
    for (int i = 0; i < before; i++) {
        names += "/I" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
        objects.push_back(benchPdfStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                         "/BitsPerComponent 8", std::string(1, '\x80')));
    }
    objects.insert(objects.begin(), benchPdfStream("/Type /XObject /Subtype /Image /Width 4000 /Height 4000 "
                                                   "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode",
                                                   jpx));
    return benchPdf("200", "200", "q 100 0 0 100 50 50 cm /Im1 Do Q",
                    "<< /XObject << " + names + "/Im1 5 0 R >> >>", objects);
}

// An A4 page of 30 squares of a tiling pattern whose cell uses forms
// nested 6 deep, chosen with `op` (sc, or scn after inline picture data
// holding " EI (" when `inlineFirst`).
std::string pdfPatternChosenBy(const std::string &op, bool inlineFirst)
{
    std::vector<std::string> objects{benchPdfStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                                    "/BBox [0 0 595 842] /XStep 595 /YStep 842 "
                                                    "/Resources << /XObject << /Fm1 6 0 R >> >>",
                                                    "/Fm1 Do")};
    for (const std::string &f : nestedForms(6, 8, 6, "595 842"))
        objects.push_back(f);
    std::string squares = inlineFirst ? "q 10 0 0 1 10 10 cm BI /W 8 /H 1 /BPC 8 /CS /G ID  EI (xx  EI Q " : "";
    squares += "/Pattern cs /P " + op + " ";
    for (int i = 0; i < 30; i++)
        squares += std::to_string(100 + 20 * (i % 20)) + " " + std::to_string(400 + 20 * (i / 20)) + " 15 15 re f ";
    return benchPdf("595", "842", squares, "<< /Pattern << /P 5 0 R >> >>", objects);
}

// A soft mask whose group uses forms nested 6 deep, in force over one use
// of a form without a group of its own holding 30 squares: the mask is
// made for each square.
std::string pdfMaskOverOneForm()
{
    std::string squares;
    for (int i = 0; i < 30; i++)
        squares += std::to_string(100 + 20 * (i % 20)) + " " + std::to_string(400 + 20 * (i / 20)) + " 15 15 re f ";
    std::vector<std::string> objects{"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>",
                                     benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] "
                                                    "/Group << /S /Transparency /CS /DeviceGray >> "
                                                    "/Resources << /XObject << /Fm1 8 0 R >> >>",
                                                    "1 g 0 0 595 842 re f /Fm1 Do"),
                                     benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 595 842]", squares)};
    for (const std::string &f : nestedForms(6, 8, 8, "595 842"))
        objects.push_back(f);
    return benchPdf("595", "842", "/GS gs /Sq Do", "<< /ExtGState << /GS 5 0 R >> /XObject << /Sq 7 0 R >> >>",
                    objects);
}

// A text of one glyph 100 pt high of a Type 3 font whose procedure uses
// such forms: MuPDF reads them all when it loads the font.
std::string pdfFormsGlyph(int depth, int uses)
{
    std::vector<std::string> objects{
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /g 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /g] >> /FirstChar 97 /LastChar 97 "
        "/Widths [1000] /Resources << /XObject << /Fm1 7 0 R >> >> >>",
        benchPdfStream("", "1000 0 0 0 1000 1000 d1 /Fm1 Do")};
    for (const std::string &f : nestedForms(depth, uses, 7, "1000 1000"))
        objects.push_back(f);
    return benchPdf("595", "842", "BT /F1 100 Tf 100 400 Td (a) Tj ET", "<< /Font << /F1 5 0 R >> >>", objects);
}

// `count` TextObjects of one glyph each, a glyph of `bars` bars (four
// points each) `size` mm high, over the 100 mm page.
std::string oneGlyphTexts(int count, double size)
{
    std::string units;
    for (int i = 0; i < count; i++)
        units += "<ofd:TextObject ID=\"" + std::to_string(100 + i) + "\" Boundary=\"0 0 100 100\" Font=\"3\" Size=\"" +
                 num(size) + "\"><ofd:CGTransform CodePosition=\"0\" CodeCount=\"1\" GlyphCount=\"1\"><ofd:Glyphs>1"
                 "</ofd:Glyphs></ofd:CGTransform><ofd:TextCode X=\"" + num(i % 90) + "\" Y=\"" + num(10 + i / 90 % 80) +
                 "\">a</ofd:TextCode></ofd:TextObject>";
    return units;
}

// A PDF stream of `data` deflated, with the keys `dict` besides.
std::string deflatedStream(const std::string &dict, const std::string &data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(&out[0]), &size, reinterpret_cast<const Bytef *>(data.data()),
              uLong(data.size()), 9);
    out.resize(size);
    return benchPdfStream(dict + " /Filter /FlateDecode", out);
}

// A Type 3 font of `glyphs` glyphs (codes 1 to glyphs), glyph i drawn by
// object firstProc + i * step, `width` wide of 1000 units to the em.
std::string type3Font(int glyphs, int firstProc, int step, int width, const std::string &resources)
{
    std::string procs, names, widths;
    for (int i = 0; i < glyphs; i++) {
        procs += " /g" + std::to_string(i) + " " + std::to_string(firstProc + i * step) + " 0 R";
        names += " /g" + std::to_string(i);
        widths += " " + std::to_string(width);
    }
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs "
           "<<" + procs + " >> /Encoding << /Type /Encoding /Differences [1" + names + "] >> /FirstChar 1 "
           "/LastChar " + std::to_string(glyphs) + " /Widths [" + widths + "] /Resources " + resources + " >>";
}

// `count` codes cycling through 1 to glyphs, as a PDF hex string.
std::string type3Codes(int count, int glyphs)
{
    std::string hex = "<";
    char b[4];
    for (int i = 0; i < count; i++) {
        snprintf(b, sizeof b, "%02x", i % glyphs + 1);
        hex += b;
    }
    return hex + ">";
}

// `outer` glyphs `size` pt high stacked on a 200 pt page, of a Type 3
// font whose glyph shows `inner` glyphs of a second Type 3 font as large
// as its em, stacked, whose glyph fills its box.  The page shows a glyph
// of the second font first: MuPDF loads a Type 3 font met while it loads
// another's glyphs only once it has it.
std::string pdfNestedType3(int outer, int inner, int size)
{
    return benchPdf("200", "200",
                    "1 0 0 rg 10 10 30 30 re f BT /F2 1 Tf 100 100 Td <01> Tj ET 0 0.6 0 rg BT /F1 " +
                        std::to_string(size) + " Tf 0 0 Td " + type3Codes(outer, 1) + " Tj ET",
                    "<< /Font << /F1 5 0 R /F2 7 0 R >> >>",
                    {type3Font(1, 6, 1, 0, "<< /Font << /F2 7 0 R >> >>"),
                     deflatedStream("", "1000 0 0 0 1000 1000 d1 BT /F2 1000 Tf 0 0 Td " + type3Codes(inner, 1) +
                                            " Tj ET"),
                     type3Font(1, 8, 1, 0, "<< >>"), benchPdfStream("", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f")});
}

// `glyphs` glyphs `size` pt high stacked on a 200 pt page, of a Type 3
// font whose one glyph (d0: painted in its own colours) fills its box with
// a tiling pattern whose cell is `step` units of the glyph's 1000 square.
std::string pdfTileType3(int glyphs, const std::string &step, int size)
{
    return benchPdf("200", "200",
                    "1 0 0 rg 10 10 30 30 re f BT /F1 " + std::to_string(size) + " Tf 0 0 Td " +
                        type3Codes(glyphs, 1) + " Tj ET",
                    "<< /Font << /F1 5 0 R >> >>",
                    {type3Font(1, 6, 1, 0, "<< /Pattern << /P1 7 0 R >> >>"),
                     benchPdfStream("", "1000 0 d0 /Pattern cs /P1 scn 0 0 1000 1000 re f"),
                     benchPdfStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + step +
                                        " " + step + "] /XStep " + step + " /YStep " + step + " /Resources << >>",
                                    "0 0 1 rg 0 0 " + step + " " + step + " re f")});
}

// `glyphs` glyphs `size` pt high stacked on a 200 pt page, of a Type 3
// font whose one glyph draws a form holding a knockout group of `fills`
// fills of one unit spread over the glyph's 1000 square.
std::string pdfKnockoutType3(int glyphs, int fills, int size)
{
    std::string body;
    for (int i = 0; i < fills; i++)
        body += std::to_string(10 + i * 7 % 980) + " " + std::to_string(10 + i * 13 % 980) + " 1 1 re f\n";
    return benchPdf("200", "200",
                    "1 0 0 rg 10 10 30 30 re f BT /F1 " + std::to_string(size) + " Tf 0 0 Td " +
                        type3Codes(glyphs, 1) + " Tj ET",
                    "<< /Font << /F1 5 0 R >> >>",
                    {type3Font(1, 6, 1, 0, "<< /XObject << /Fm1 7 0 R >> >>"),
                     benchPdfStream("", "1000 0 0 0 1000 1000 d1 /Fm1 Do"),
                     deflatedStream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Group << /S /Transparency "
                                    "/K true /I true >>",
                                    body)});
}

// `glyphs` glyphs `size` pt high stacked on a 200 pt page, of a Type 3
// font whose glyph shows one glyph of a second as large as its em, whose
// glyph shows one of a third, whose glyph fills its box: three pictures
// of the glyph's box for each glyph drawn.  The page shows the third's and
// the second's glyphs first (MuPDF loads a Type 3 font met while it loads
// another's glyphs only once it has it).
std::string pdfNestedType3Deep(int glyphs, int size)
{
    return benchPdf("200", "200",
                    "1 0 0 rg 10 10 30 30 re f BT /F3 1 Tf 100 100 Td <01> Tj /F2 1 Tf <01> Tj ET 0 0.6 0 rg BT /F1 " +
                        std::to_string(size) + " Tf 0 0 Td " + type3Codes(glyphs, 1) + " Tj ET",
                    "<< /Font << /F1 5 0 R /F2 7 0 R /F3 9 0 R >> >>",
                    {type3Font(1, 6, 1, 0, "<< /Font << /F2 7 0 R >> >>"),
                     benchPdfStream("", "1000 0 0 0 1000 1000 d1 BT /F2 1000 Tf 0 0 Td <01> Tj ET"),
                     type3Font(1, 8, 1, 0, "<< /Font << /F3 9 0 R >> >>"),
                     benchPdfStream("", "1000 0 0 0 1000 1000 d1 BT /F3 1000 Tf 0 0 Td <01> Tj ET"),
                     type3Font(1, 10, 1, 0, "<< >>"),
                     benchPdfStream("", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f")});
}

// An A4 page that sets a fill and stroke alpha of 0.5 and the blend mode
// Multiply, then paints `uses` times a form holding an isolated group of
// the whole page around a fill of 1 pt: each use a picture of the page
// made, cleared and multiplied back.
std::string pdfMultipliedGroups(int uses)
{
    std::string ops = "/GS1 gs\n";
    for (int i = 0; i < uses; i++)
        ops += "/Fm1 Do\n";
    return benchPdf("595", "842", ops, "<< /ExtGState << /GS1 5 0 R >> /XObject << /Fm1 6 0 R >> >>",
                    {"<< /Type /ExtGState /ca 0.5 /CA 0.5 /BM /Multiply >>",
                     benchPdfStream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency "
                                    "/I true >>",
                                    "0 1 0 rg 10 10 1 1 re f")});
}

// `glyphs` Type 3 glyphs `size` pt high, each drawing a picture of its own:
// a 16 x 16 JBIG2 mask whose stream declares a page of side x side.
std::string pdfJbig2Type3(int glyphs, unsigned side, int size)
{
    const auto segment = [](unsigned number, int type, const std::string &data) {
        std::string s;
        be32(s, number);
        s += char(type);
        s += char(0);
        s += char(1);
        be32(s, data.size());
        return s + data;
    };
    std::string page, region;
    be32(page, side);
    be32(page, side);
    be32(page, 0);
    be32(page, 0);
    page += std::string(3, '\0');
    be32(region, 16);
    be32(region, 16);
    be32(region, 0);
    be32(region, 0);
    region += char(0);
    region += char(1);
    region += std::string(4, '\xff');
    const std::string jbig2 = segment(0, 48, page) + segment(1, 38, region) + segment(2, 49, std::string());
    std::string pictures;
    std::vector<std::string> more(1);
    for (int i = 0; i < glyphs; i++) {
        pictures += " /I" + std::to_string(i) + " " + std::to_string(7 + 2 * i) + " 0 R";
        more.push_back(benchPdfStream("", "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm /I" + std::to_string(i) +
                                              " Do Q"));
        more.push_back(benchPdfStream("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ImageMask true "
                                      "/BitsPerComponent 1 /Filter /JBIG2Decode",
                                      jbig2));
    }
    more[0] = type3Font(glyphs, 6, 2, 300, "<< /XObject <<" + pictures + " >> >>");
    return benchPdf("200", "200",
                    "1 0 0 rg 10 10 30 30 re f BT /F1 " + std::to_string(size) + " Tf 10 60 Td " +
                        type3Codes(glyphs, glyphs) + " Tj ET",
                    "<< /Font << /F1 5 0 R >> >>", more);
}

// A TrueType font whose glyph 1 is one outline of `points` points
// zig-zagging across its em, a unit further right every few points.
std::string zigzagFont(int points)
{
    std::string g;
    for (unsigned v : {1u, 0u, 0u, 1000u, 1000u, unsigned(points - 1), 0u})
        be16(g, v);
    const int every = std::max(1, points / 1000);
    std::string flags, xs, ys;
    for (int i = 0; i < points; i++) {
        const bool step = i > 0 && i % every == 0;
        flags += char(step ? 0x13 : 0x11);
        if (step)
            xs += char(1);
        be16(ys, unsigned(i == 0 ? 0 : (i % 2 ? 1000 : -1000)) & 0xffff);
    }
    g += flags + xs + ys;
    if (g.size() % 2)
        g += '\0';
    std::string head, hhea, maxp, hmtx, loca;
    be32(head, 0x00010000);
    be32(head, 0x00010000);
    be32(head, 0);
    be32(head, 0x5F0F3CF5);
    be16(head, 0x000B);
    be16(head, 1000);
    for (int i = 0; i < 8; i++)
        be16(head, 0);
    for (unsigned v : {0u, 0u, 1000u, 1000u, 0u, 8u, 2u, 1u, 0u})
        be16(head, v);
    be32(hhea, 0x00010000);
    for (unsigned v : {1000u, 0u, 0u, 1000u, 0u, 0u, 1000u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 2u})
        be16(hhea, v);
    be32(maxp, 0x00010000);
    for (unsigned v : {2u, unsigned(points), 1u, 0u, 0u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        be16(maxp, v);
    for (int i = 0; i < 2; i++) {
        be16(hmtx, 1000);
        be16(hmtx, 0);
    }
    be32(loca, 0);
    be32(loca, 0);
    be32(loca, g.size());
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"glyf", g}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    return sfnt(tables);
}

// `count` texts of the zigzag font's glyph, each at its own size from 4 mm
// up by 0.0002 mm, in rows over the page.
std::string zigzagSizes(int count)
{
    std::string units;
    const std::string cg = "<ofd:CGTransform CodePosition=\"0\" CodeCount=\"1\" GlyphCount=\"1\"><ofd:Glyphs>1"
                           "</ofd:Glyphs></ofd:CGTransform>";
    char size[32];
    for (int i = 0; i < count; i++) {
        snprintf(size, sizeof size, "%.4f", 4 + i % 50000 * 0.0002);
        units += "<ofd:TextObject ID=\"" + std::to_string(100 + i) + "\" Boundary=\"" + num(i % 20 * 4.5) + " " +
                 num(5 + i / 20 % 20 * 4.5) + " 6 6\" Font=\"3\" Size=\"" + size + "\">" + cg +
                 "<ofd:TextCode X=\"0\" Y=\"4\">A</ofd:TextCode></ofd:TextObject>";
    }
    return units;
}

// `count` Highlight annotations over the whole 100 mm OFD page.
std::string ofdHighlights(int count)
{
    std::string annots;
    for (int i = 0; i < count; i++)
        annots += "<ofd:Annot ID=\"" + std::to_string(90000 + i) + "\" Type=\"Highlight\"><ofd:Appearance Boundary=\"0 0 "
                  "100 100\">" + square(91000 + i, 0, 0, 100) + "</ofd:Appearance></ofd:Annot>";
    return ofdPage(square(20, 10, 10, 10), std::string(), annots);
}

std::string write(const std::string &name, const std::string &bytes)
{
    const std::string path = g_tmp + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return std::string();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

std::string lastLine(const std::string &s)
{
    const size_t incomplete = s.find("incomplete: ");
    if (incomplete == std::string::npos)
        return s.find("ovdraw:") == std::string::npos ? "whole" : s.substr(s.find("ovdraw:"), s.find('\n', s.find("ovdraw:")) - s.find("ovdraw:"));
    const size_t end = s.find('\n', incomplete);
    return s.substr(incomplete + 12, end == std::string::npos ? std::string::npos : end - incomplete - 12);
}

// Prints page 1 of `file` whole at `dpi`, as a print job asks for it
// (its content, as the reader prints it, in the reader's tiles of at most
// 4,000 page pixels and 4,096 device pixels an edge: one for a page of A4
// at 600 dpi), and says on stderr, as ovdraw does, what the engine left
// out.
int printPage(const char *file, float dpi)
{
    // Lifted as ovdraw lifts it, for the instruction table.  An earlier
    // engine run beside this one (-B) may be from before the clock and
    // have no such call: looked up, not linked, or the process would end
    // at it and be counted as a print that cost nothing.
    using set_limit = void (*)(int64_t);
    const set_limit lift = reinterpret_cast<set_limit>(dlsym(RTLD_DEFAULT, "zel_library_set_drawing_time_limit"));
    if (const char *ms = getenv("OVDRAW_DRAWING_MS"))
        if (atoll(ms) > 0 && lift)
            lift(atoll(ms));
    zel_library_init(1, 0);
    zel_document_s *doc = nullptr;
    if (zel_open_document(file, &doc, 0) != 0 || !doc) {
        fprintf(stderr, "print: cannot open %s\n", file);
        return 1;
    }
    int32_t box[4] = {0, 0, 0, 0};
    zel_document_get_page_box(doc, 1, 0, box);
    const float zoom = dpi / 96;
    const double edge = std::min(4000.0, 4095.0 / zoom);
    std::vector<std::array<float, 4>> tiles;
    for (double y = box[1]; y < box[3]; y += edge) {
        for (double x = box[0]; x < box[2]; x += edge)
            tiles.push_back({float(x), float(y), float(std::min(x + edge, double(box[2]))),
                             float(std::min(y + edge, double(box[3])))});
    }
    bool printed = !tiles.empty();
    std::string missing;
    for (size_t i = 0; i < tiles.size(); i++) {
        const int bits = (i + 1 < tiles.size() ? ZEL_PRINT_TILES_FOLLOW : 0) | (i > 0 ? ZEL_PRINT_FURTHER_TILE : 0);
        zel_pixmap *pix = zel_print_get_page_pixmap(doc, 1, 0, tiles[i].data(), ZEL_PRINT_BODY | ZEL_PRINT_JOB | bits,
                                                    zoom, nullptr, 0, dpi, dpi);
        printed = printed && pix;
        char *reason = nullptr;
        if (missing.empty() && zel_document_get_incomplete_page(doc, &reason) > 0)
            missing = reason ? reason : "";
        zel_free(reason);
        zel_drop_pixmap(doc, pix);
    }
    if (!printed)
        fprintf(stderr, "print: page 1 not printed\n");
    if (!missing.empty())
        fprintf(stderr, "print: page 1 (%zu tiles): incomplete: %s\n", tiles.size(), missing.c_str());
    zel_close_document(doc);
    zel_library_release();
    return printed ? 0 : 1;
}

// The instructions of this program printing `file` at `dpi` with the
// engine of the directory `engine` (its library found first), or with
// this build's when `engine` is empty.
double printedInstructions(const std::string &self, const std::string &engine, const char *dpi, const std::string &file)
{
    const std::vector<std::string> printed = {"-P", dpi, file};
    if (engine.empty())
        return instructions(self, printed);
    const char *had = getenv("LD_LIBRARY_PATH");
    const std::string kept = had ? had : "";
    setenv("LD_LIBRARY_PATH", engine.c_str(), 1);
    const double n = instructions(self, printed);
    if (had)
        setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
    return n;
}

// Ratios above the bound -L sets, named in the verdict after a table.
std::vector<std::string> g_over;
double g_bound = 0;

void judge(const std::string &row, const char *road, double before, double after)
{
    if (g_bound > 0 && before > 0 && after / before > g_bound) {
        char b[64];
        snprintf(b, sizeof b, " %.4f", after / before);
        g_over.push_back(row + " " + road + b);
    }
}

void verdict(const char *table)
{
    if (g_bound <= 0)
        return;
    if (g_over.empty())
        printf("%s: PASS, no ratio above %.4f\n", table, g_bound);
    else
        printf("%s: FAIL, %zu ratios above %.4f:\n", table, g_over.size(), g_bound);
    for (const std::string &o : g_over)
        printf("  %s\n", o.c_str());
    printf("\n");
    g_over.clear();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "-P") == 0)
        return printPage(argv[3], float(atof(argv[2])));
    std::string base, samples = getenv("MIRVEX_SAMPLES") ? getenv("MIRVEX_SAMPLES") : "";
    std::vector<std::string> extra, costed;
    std::string only;
    bool no_samples = false, conversions_only = false, forms_only = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "-B" && i + 1 < argc)
            base = argv[++i];
        else if (a == "-S" && i + 1 < argc)
            samples = argv[++i];
        else if (a == "-X" && i + 1 < argc)
            extra.push_back(argv[++i]);
        else if (a == "-I" && i + 1 < argc)
            costed.push_back(argv[++i]);
        else if (a == "-O" && i + 1 < argc)
            only = argv[++i];
        else if (a == "-H")
            no_samples = true;
        else if (a == "-C")
            no_samples = conversions_only = true;
        else if (a == "-G")
            forms_only = true;
        else if (a == "-L" && i + 1 < argc)
            g_bound = atof(argv[++i]);
        else {
            fprintf(stderr, "usage: draw-bound [-B EARLIER_OVDRAW] [-S SAMPLES] [-I FILE]... [-X FILE]... [-O NAME] "
                            "[-H: hostile only] [-C: hostile conversions only] [-G: the CUPS forms' table only] [-L RATIO]\n"
                            "  -I: a file more in the instruction table; -O: only the hostile pages whose "
                            "file name holds NAME; -L: name the ratios above RATIO\n");
            return 2;
        }
    }
    char dir[] = "/tmp/draw-bound-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_tmp = dir;
    const std::string ovdraw = OVDRAW_PATH;

    // The CUPS forms, alone, stamped one onto the other and wrapped in a
    // form on an empty page (as qpdf writes them): pages that are forms
    // holding forms, drawn at zoom 1, 4 and 8 and printed at 150 and 300
    // dpi, before and after, when qpdf and CUPS's data files are there.
    if (!no_samples) {
        const std::string english = "/usr/share/cups/data/form_english.pdf",
                          russian = "/usr/share/cups/data/form_russian.pdf";
        const std::string stamped = g_tmp + "/stamped.pdf", wrapped = g_tmp + "/wrapped.pdf",
                          empty = g_tmp + "/empty.pdf";
        std::string err;
        FILE *blank = fopen(empty.c_str(), "wb");
        if (blank) {
            const std::string page = benchOnePagePdf("595", "842", "");
            fwrite(page.data(), 1, page.size(), blank);
            fclose(blank);
        }
        if (access("/usr/bin/qpdf", X_OK) == 0 && access(english.c_str(), R_OK) == 0 &&
            access(russian.c_str(), R_OK) == 0 &&
            run({"/usr/bin/qpdf", russian, "--overlay", english, "--", stamped}, &err, nullptr, nullptr) &&
            run({"/usr/bin/qpdf", empty, "--overlay", english, "--", wrapped}, &err, nullptr, nullptr)) {
            printf("CUPS forms: instructions of the whole process (callgrind, the drawing clock lifted), millions; "
                   "earlier: %s\n",
                   base.empty() ? "(none: -B)" : base.c_str());
            printf("%-10s %9s %9s %7s %9s %9s %7s %9s %9s %7s %9s %9s %7s %9s %9s %7s %9s %9s %7s\n", "form", "-z1 bef",
                   "after", "ratio", "-z4 bef", "after", "ratio", "-z8 bef", "after", "ratio", "P150 bef", "after", "ratio",
                   "P300 bef", "after", "ratio", "P600 bef", "after", "ratio");
            const std::string self = selfPath(), earlierEngine = base.empty() ? "" : base.substr(0, base.rfind('/'));
            const std::pair<const char *, std::string> forms[] = {
                {"english", english}, {"russian", russian}, {"stamped", stamped}, {"wrapped", wrapped}};
            const char *roads[] = {"-z1", "-z4", "-z8", "P150", "P300", "P600"};
            for (const auto &form : forms) {
                double v[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
                const char *zooms[] = {"1", "4", "8"};
                for (int z = 0; z < 3; z++) {
                    const std::vector<std::string> draw = {"-z", zooms[z], "-p", "1", form.second};
                    v[2 * z] = base.empty() ? 0 : instructions(base, draw);
                    v[2 * z + 1] = instructions(ovdraw, draw);
                }
                const char *dpis[] = {"150", "300", "600"};
                for (int d = 0; d < 3; d++) {
                    if (!earlierEngine.empty())
                        v[6 + 2 * d] = printedInstructions(self, earlierEngine, dpis[d], form.second);
                    v[7 + 2 * d] = printedInstructions(self, "", dpis[d], form.second);
                }
                printf("%-10s", form.first);
                for (int r = 0; r < 6; r++) {
                    printf(" %9.1f %9.1f %7.4f", v[2 * r] / 1e6, v[2 * r + 1] / 1e6,
                           v[2 * r] > 0 ? v[2 * r + 1] / v[2 * r] : 0);
                    judge(form.first, roads[r], v[2 * r], v[2 * r + 1]);
                }
                printf("\n");
                fflush(stdout);
            }
            printf("\n");
            verdict("CUPS forms");
        } else {
            printf("CUPS forms: not measured (qpdf or CUPS's data files are not there)\n\n");
        }
    }
    if (forms_only)
        return 0;

    if (!no_samples && (!samples.empty() || !costed.empty())) {
        std::vector<std::string> files;
        if (DIR *d = samples.empty() ? nullptr : opendir(samples.c_str())) {
            while (dirent *e = readdir(d)) {
                const std::string n = e->d_name;
                if (n.size() > 4 && (n.compare(n.size() - 4, 4, ".ofd") == 0 || n.compare(n.size() - 4, 4, ".pdf") == 0))
                    files.push_back(samples + "/" + n);
            }
            closedir(d);
        }
        std::sort(files.begin(), files.end());
        files.insert(files.end(), costed.begin(), costed.end());
        printf("Instructions of the whole ovdraw process (callgrind, the drawing clock lifted), millions; "
               "earlier: %s\n",
               base.empty() ? "(none: -B)" : base.c_str());
        // Printed at 150, 300 and 600 dpi (page 1 whole, as a print job
        // asks for it) by this program with this build's engine, and with
        // the earlier ovdraw's engine beside it (its directory's library,
        // found first).
        const std::string self = selfPath(), earlierEngine = base.empty() ? "" : base.substr(0, base.rfind('/'));
        printf("%-36s %9s %9s %7s %9s %9s %7s %9s %9s %7s %9s %9s %7s %9s %9s %7s %9s %9s %7s\n", "sample", "-z1 bef",
               "after", "ratio", "-F pdf bef", "after", "ratio", "-R150 bef", "after", "ratio", "P150 bef", "after",
               "ratio", "P300 bef", "after", "ratio", "P600 bef", "after", "ratio");
        const char *roadNames[] = {"-z1", "-F pdf", "-R150", "P150", "P300", "P600"};
        for (const std::string &path : files) {
            const std::string n = path.substr(path.rfind('/') + 1), pdf = g_tmp + "/out.pdf";
            const std::vector<std::string> draw = {"-z", "1", "-p", "1", path}, conv = {"-F", "pdf", "-o", pdf, path},
                                           r150 = {"-F", "pdf", "-R", "150", "-p", "1", "-o", pdf, path};
            double v[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            const std::vector<std::string> *roads[3] = {&draw, &conv, &r150};
            for (int r = 0; r < 3; r++) {
                v[2 * r] = base.empty() ? 0 : instructions(base, *roads[r]);
                v[2 * r + 1] = instructions(ovdraw, *roads[r]);
            }
            const char *dpis[] = {"150", "300", "600"};
            for (int d = 0; d < 3; d++) {
                if (!earlierEngine.empty())
                    v[6 + 2 * d] = printedInstructions(self, earlierEngine, dpis[d], path);
                v[7 + 2 * d] = printedInstructions(self, "", dpis[d], path);
            }
            printf("%-36s", n.substr(0, 36).c_str());
            for (int r = 0; r < 6; r++) {
                printf(" %9.1f %9.1f %7.4f", v[2 * r] / 1e6, v[2 * r + 1] / 1e6, v[2 * r] > 0 ? v[2 * r + 1] / v[2 * r] : 0);
                judge(n, roadNames[r], v[2 * r], v[2 * r + 1]);
            }
            printf("\n");
            fflush(stdout);
        }
        printf("\n");
        verdict("Samples");
    }

    struct Shape {
        const char *what;
        std::string path;
    };
    std::string fills;
    for (int i = 0; i < 20; i++)
        fills += "<ofd:CompositeObject ID=\"70\" ResourceID=\"63\" Boundary=\"0 0 100 100\"/>";
    std::string layerFills, annotFills;
    for (int i = 0; i < 400; i++) {
        layerFills += square(100 + i, 0, 0, 100);
        annotFills += square(1000 + i, 0, 0, 100);
    }
    std::vector<Shape> shapes = {
        {"one path of 30,000 page-high segments, stroked", write("long-path.ofd", ofdPage(longPath(20, 30000, false)))},
        {"one path of 3,000 page-high segments (light at zoom 1)", write("path-3000.ofd", ofdPage(longPath(20, 3000, false)))},
        {"3 squares clipped by texts of 50,000 glyphs", write("text-clips.ofd", ofdPage(textClips(3, 50000)))},
        {"20,000 page fills through composite units", write("fills.ofd", ofdPage(fills, amplified(square(71, 0, 0, 100))))},
        {"400 page fills in the content and 400 in an annotation",
         write("layers.ofd", ofdPage(layerFills, std::string(), annotFills))},
        {"PDF: one path of 30,000 page-high segments", write("long-path.pdf", pdfLongPath(30000))},
        {"48,000 glyphs 31 mm high through 120 distinct glyphs of 40 bars each",
         write("bars-text.ofd", ofdPage(barsText(48000, 120, 31),
                                        "<ofd:Fonts><ofd:Font ID=\"3\" FontName=\"Bars\"><ofd:FontFile>bars.ttf"
                                        "</ofd:FontFile></ofd:Font></ofd:Fonts>",
                                        std::string(), {{"Doc_0/Res/bars.ttf", barsFont(120, 40)}}))},
        {"900 glyphs 31 mm high through 120 distinct glyphs of 40 bars each",
         write("bars-900.ofd", ofdPage(barsText(900, 120, 31),
                                       "<ofd:Fonts><ofd:Font ID=\"3\" FontName=\"Bars\"><ofd:FontFile>bars.ttf"
                                       "</ofd:FontFile></ofd:Font></ofd:Fonts>",
                                       std::string(), {{"Doc_0/Res/bars.ttf", barsFont(120, 40)}}))},
        {"two 8192 x 8191 RGBA PNGs",
         write("rgba-pictures.ofd",
               ofdPage("<ofd:ImageObject ID=\"20\" ResourceID=\"40\" Boundary=\"0 0 100 100\" CTM=\"100 0 0 100 0 0\"/>"
                       "<ofd:ImageObject ID=\"21\" ResourceID=\"41\" Boundary=\"0 0 100 100\" CTM=\"100 0 0 100 0 0\"/>",
                       "<ofd:MultiMedias><ofd:MultiMedia ID=\"40\" Type=\"Image\"><ofd:MediaFile>a.png</ofd:MediaFile>"
                       "</ofd:MultiMedia><ofd:MultiMedia ID=\"41\" Type=\"Image\"><ofd:MediaFile>b.png"
                       "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>",
                       std::string(), {{"Doc_0/Res/a.png", emptyRgbaPng(8192, 8191)},
                                       {"Doc_0/Res/b.png", emptyRgbaPng(8192, 8191)}}))},
        {"5,000 page fills with an extended radial shading", write("radial.ofd", ofdPage(radialFills(5000)))},
        {"63 nested transparent composite units",
         write("nested-alpha.ofd", ofdPage("<ofd:CompositeObject ID=\"30\" ResourceID=\"1063\" Boundary=\"0 0 100 "
                                           "100\" Alpha=\"200\"/>", nestedTransparent(63)))},
    };
    shapes.push_back({"PDF: 48,000 glyphs the size of the page in one text",
                      write("stacked-glyphs.pdf", pdfStackedGlyphs(48000))});
    shapes.push_back({"PDF: 40,000 small fills each clipped by the page (a real page: drawn whole)",
                      write("clipped-fills.pdf", pdfClippedFills(40000))});
    shapes.push_back({"OFD: a page fill by a GouraudShd of 30,000 points on the page's corners",
                      write("gouraud.ofd", ofdPage(gouraudFill(30000, false)))});
    shapes.push_back({"OFD: the same points as a LaGourandShd, two a row",
                      write("lattice.ofd", ofdPage(gouraudFill(30000, true)))});
    shapes.push_back({"PDF: a mesh of 10,000 triangles each half the page (type 4)", write("mesh4.pdf", pdfMesh(10000, false))});
    shapes.push_back({"PDF: a mesh of 10,000 Coons patches over the page (type 6)", write("mesh6.pdf", pdfMesh(10000, true))});
    shapes.push_back({"PDF: the page filled with a pattern of step 0.05 pt", write("pattern.pdf", pdfFinePattern("0.05"))});
    shapes.push_back({"PDF: 20,000 uses of a form holding a page-size transparency group",
                      write("group-uses.pdf", pdfGroupUses(20000))});
    shapes.push_back({"PDF: 60 page-size transparency groups nested", write("nested-groups.pdf", pdfNested(60, false))});
    shapes.push_back({"PDF: an A0 page of a form of 10,000 fills used 500 times",
                      write("form-fills-a0.pdf", pdfFormFillsA0())});
    shapes.push_back({"PDF: 60 clips by a triangle of the page nested", write("nested-clips.pdf", pdfNested(60, true))});
    shapes.push_back({"OFD: 10,000 page-size Highlight annotations", write("highlights.ofd", ofdHighlights(10000))});
    shapes.push_back({"PDF: a JPEG 2000 of 4000 x 4000 in 4 x 4 code blocks",
                      write("jpx-blocks.pdf", pdfJpx(4000, 1, 5, 2))});
    shapes.push_back({"OFD: a JPEG 2000 of 4000 x 4000 in 4 x 4 code blocks",
                      write("jpx-blocks.ofd", ofdJpx(4000, 1, 5, 2))});
    shapes.push_back({"PDF: a JPEG 2000 declaring 8000 x 8000", write("jpx-8000.pdf", pdfJpx(8000, 3, 0, 6))});
    shapes.push_back({"PDF: a JPEG 2000 declaring 12000 x 12000", write("jpx-12000.pdf", pdfJpx(12000, 3, 0, 6))});
    shapes.push_back({"OFD: a JPEG 2000 of 6000 x 6000", write("jpx-6000.ofd", ofdJpx(6000, 3, 0, 6))});
    shapes.push_back({"OFD: a JPEG 2000 of 8000 x 8000", write("jpx-8000.ofd", ofdJpx(8000, 3, 0, 6))});
    shapes.push_back({"OFD: a JPEG 2000 of 2000 x 2000 in 64 x 64 code blocks (real shape: drawn whole)",
                      write("jpx-ordinary.ofd", ofdJpx(2000, 3, 5, 6))});
    shapes.push_back({"OFD: 5,000 A4 fills with a radial shading of radii 0 to 100,000, extended (read in pieces)",
                      write("wide-radial.ofd", ofdPage(wideRadialFills(5000), std::string(), std::string(), {},
                                                       "0 0 210 297"))});
    shapes.push_back({"PDF: 2,000 fills of 1 pt in a knockout group of an A4 page",
                      write("knockout-2000.pdf", pdfKnockoutFills(2000))});
    shapes.push_back({"PDF: 20,000 fills of 1 pt in a knockout group of an A4 page",
                      write("knockout-20000.pdf", pdfKnockoutFills(20000))});
    shapes.push_back({"PDF: 200 clips by a triangle of an A4 page nested",
                      write("a4-clips-200.pdf", pdfNestedClips(200, "595", "842"))});
    shapes.push_back({"PDF: 2,000 clips by a triangle of an A4 page nested",
                      write("a4-clips-2000.pdf", pdfNestedClips(2000, "595", "842"))});
    shapes.push_back({"PDF: 1,000 uses of a form holding a group of an A4 page, not isolated",
                      write("a4-groups-1000.pdf", pdfGroupUses(1000, "595", "842"))});
    shapes.push_back({"PDF: forms of an A4 page nested 8 deep, each using the next 8 times",
                      write("nested-forms.pdf", pdfNestedForms(8, 8))});
    shapes.push_back({"PDF: a tiling pattern's cell of forms nested 6 deep, painted 20 times",
                      write("pattern-forms.pdf", pdfPatternOfNestedForms(6, 8, 20))});
    shapes.push_back({"PDF: a soft mask's group of forms nested 6 deep, in force over 20 squares",
                      write("mask-forms.pdf", pdfSoftMaskOfNestedForms(6, 8, 20))});
    shapes.push_back({"PDF: a Type 3 glyph of forms nested 8 deep, each using the next 8 times",
                      write("forms-glyph.pdf", pdfFormsGlyph(8, 8))});
    shapes.push_back({"OFD: 100,000 TextObjects of one glyph of 30,000 points",
                      write("one-glyph-texts.ofd",
                            ofdPage(oneGlyphTexts(100000, 5),
                                    "<ofd:Fonts><ofd:Font ID=\"3\" FontName=\"Bars\"><ofd:FontFile>bars.ttf"
                                    "</ofd:FontFile></ofd:Font></ofd:Fonts>",
                                    std::string(), {{"Doc_0/Res/bars.ttf", barsFont(1, 7500)}}))});
    shapes.push_back({"PDF: 40 Type 3 glyphs of 500 pt each showing 20,000 Type 3 glyphs as large",
                      write("type3-nested.pdf", pdfNestedType3(40, 20000, 500))});
    shapes.push_back({"PDF: 50 Type 3 glyphs each drawing a 16 x 16 JBIG2 mask declaring 30000 x 30000",
                      write("type3-jbig2.pdf", pdfJbig2Type3(50, 30000, 100))});
    shapes.push_back({"PDF: 40 Type 3 glyphs of 500 pt each filling its box with a pattern of step 0.05 pt",
                      write("type3-tile.pdf", pdfTileType3(40, "0.1", 500))});
    shapes.push_back({"PDF: 20 Type 3 glyphs of 500 pt each drawing a knockout group of 2,000 fills",
                      write("type3-knockout.pdf", pdfKnockoutType3(20, 2000, 500))});
    shapes.push_back({"PDF: 30 Type 3 glyphs of 500 pt nested 3 deep", write("type3-deep-30.pdf", pdfNestedType3Deep(30, 500))});
    shapes.push_back({"PDF: 100 Type 3 glyphs of 500 pt nested 3 deep",
                      write("type3-deep-100.pdf", pdfNestedType3Deep(100, 500))});
    shapes.push_back({"PDF: 1,000 page-size isolated groups multiplied at alpha 0.5 on an A4 page",
                      write("multiplied-groups-1000.pdf", pdfMultipliedGroups(1000))});
    shapes.push_back({"PDF: 500 page-size isolated groups multiplied at alpha 0.5 on an A4 page",
                      write("multiplied-groups-500.pdf", pdfMultipliedGroups(500))});
    shapes.push_back({"PDF: 200 page-size isolated groups multiplied at alpha 0.5 on an A4 page",
                      write("multiplied-groups-200.pdf", pdfMultipliedGroups(200))});
    shapes.push_back({"OFD: 100,000 texts of a glyph of 30,000 points, each at its own size near 4 mm",
                      write("glyph-sizes.ofd",
                            ofdPage(zigzagSizes(100000),
                                    "<ofd:Fonts><ofd:Font ID=\"3\" FontName=\"ZigZag\"><ofd:FontFile>zigzag.ttf"
                                    "</ofd:FontFile></ofd:Font></ofd:Fonts>",
                                    std::string(), {{"Doc_0/Res/zigzag.ttf", zigzagFont(30000)}}))});
    shapes.push_back({"PDF: a form of a red square through a soft mask, 200,000 strokes, 8 lines (real: whole)",
                      write("mask-square.pdf", pdfSquareThroughMask(false, false, false))});
    shapes.push_back({"PDF: the same, the square painted last (real: whole)",
                      write("mask-square-last.pdf", pdfSquareThroughMask(false, true, false))});
    shapes.push_back({"PDF: the same through a tiling pattern (real: whole)",
                      write("pattern-square.pdf", pdfSquareThroughMask(true, false, false))});
    shapes.push_back({"PDF: the same with no form, the mask's group drawing a form (real: whole)",
                      write("mask-square-bare.pdf", pdfSquareThroughMask(false, false, true))});
    {
        const std::string blocks = emptyJpx(4000, 1, 5, 2);
        shapes.push_back({"PDF: the 4000 x 4000 JPEG 2000 of 4 x 4 code blocks in a JP2 after 1,100 free boxes",
                          write("jp2-free-boxes.pdf", pdfJpxAfterPictures(jp2WithFreeBoxes(blocks, 1100), 0))});
        shapes.push_back({"OFD: the same JP2 file",
                          write("jp2-free-boxes.ofd",
                                ofdPage("<ofd:ImageObject ID=\"20\" ResourceID=\"40\" Boundary=\"0 0 100 100\" "
                                        "CTM=\"100 0 0 100 0 0\"/>",
                                        "<ofd:MultiMedias><ofd:MultiMedia ID=\"40\" Type=\"Image\"><ofd:MediaFile>"
                                        "a.jp2</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>",
                                        std::string(), {{"Doc_0/Res/a.jp2", jp2WithFreeBoxes(blocks, 1100)}}))});
        shapes.push_back({"PDF: that codestream named after 20,001 other pictures",
                          write("jpx-after-pictures.pdf", pdfJpxAfterPictures(blocks, 20001))});
    }
    shapes.push_back({"PDF: a tiling pattern of forms nested 6 deep chosen by sc, 30 squares",
                      write("pattern-sc.pdf", pdfPatternChosenBy("sc", false))});
    shapes.push_back({"PDF: the same chosen by scn after inline picture data holding \" EI (\"",
                      write("pattern-inline-ei.pdf", pdfPatternChosenBy("scn", true))});
    shapes.push_back({"PDF: a soft mask of forms nested 6 deep over one use of a form of 30 squares, no group",
                      write("mask-over-form.pdf", pdfMaskOverOneForm())});
    shapes.push_back({"PDF: forms nested 8 deep without resources of their own, named innermost first",
                      write("forms-bare-resources.pdf", pdfNestedFormsWithoutResources())});
    shapes.push_back({"PDF: forms nested 8 deep named after 50,001 other names",
                      write("forms-bare-names.pdf", pdfNestedFormsAfterNames(50001))});
    {
        // The bars text as the conversion writes it: one text operator.
        const std::string pdf = g_tmp + "/bars-text.pdf";
        std::string err;
        double user = 0;
        long peak = 0;
        run({ovdraw, "-F", "pdf", "-o", pdf, g_tmp + "/bars-text.ofd"}, &err, &user, &peak);
        shapes.push_back({"PDF: the bars text above, converted", pdf});
    }
    for (const std::string &x : extra)
        shapes.push_back({"(given)", x});
    if (!only.empty())
        shapes.erase(std::remove_if(shapes.begin(), shapes.end(),
                                    [&](const Shape &s) {
                                        return s.path.substr(s.path.rfind('/') + 1).find(only) == std::string::npos;
                                    }),
                     shapes.end());
    // One line: ovdraw's processor time, peak memory and what it said of
    // the shape's page.
    auto measure = [&](const Shape &s, const std::string &road, std::vector<std::string> args,
                       const std::string &program = std::string()) {
        std::string err;
        double user = 0;
        long peak = 0;
        // Through GNU time, forked from a small process: a child
        // spawned from this one starts its peak at this one's memory.
        args.insert(args.begin(), {"/usr/bin/time", "-f", "peak-kb %M", program.empty() ? ovdraw : program});
        args.push_back(s.path);
        run(args, &err, &user, &peak);
        const size_t at = err.rfind("peak-kb ");
        if (at != std::string::npos)
            peak = atol(err.c_str() + at + 8);
        const std::string name = s.path.substr(s.path.rfind('/') + 1);
        printf("%-24s %-4s %6.2f s %7ld KB  %s  [%s]\n", name.c_str(), road.c_str(), user, peak, lastLine(err).c_str(),
               s.what);
        fflush(stdout);
    };
    if (!conversions_only) {
        printf("\nHostile pages drawn by this build's ovdraw: processor time, peak memory, what it said\n");
        for (const Shape &s : shapes)
            for (const char *zoom : {"1", "2", "4"})
                measure(s, std::string("z") + zoom, {"-z", zoom, "-p", "1"});
    }
    // Converted to PDF: as vectors (R0), and with pages as pictures.
    printf("\nHostile pages converted to PDF by this build's ovdraw: processor time, peak memory, what it said\n");
    const std::string pdf = g_tmp + "/converted.pdf";
    for (const Shape &s : shapes) {
        measure(s, "R0", {"-F", "pdf", "-o", pdf});
        for (const char *dpi : {"72", "150", "300"})
            measure(s, std::string("R") + dpi, {"-F", "pdf", "-R", dpi, "-o", pdf});
    }
    if (!conversions_only) {
        printf("\nHostile pages printed at 150 and 300 dpi (page 1's content, in the reader's tiles), each in a fresh "
               "process\n");
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = 0;
            for (const Shape &s : shapes)
                for (const char *dpi : {"150", "300"})
                    measure(s, std::string("P") + dpi, {"-P", dpi}, self);
        }
    }
    return 0;
}
