/*
 * ofd-cff.cpp: OpenType fonts with CFF outlines, made from glyph outlines.
 *
 * A PDF's Type 1 fonts (and any font whose file OFD cannot carry as it is)
 * are written into the OFD package as new fonts: the outlines of the
 * glyphs the pages use, as Type 2 charstrings in a CFF table (Adobe TN
 * 5176, 5177), wrapped as an OpenType font (a bare CFF would do for our
 * own reader, but HarfBuzz, and with it the PDF export's subsetter, and
 * many other OFD readers want an sfnt).  Glyph 0 is .notdef; every other
 * glyph is named after the characters it stands for ("uni4E2D", "u1F600",
 * "uni00660069" for a ligature), so that readers that map characters
 * through glyph names find them, and the cmap table maps single
 * characters to glyphs.  Units: 1000 per em, y up.
 */
#include "ofd-out.h"

#include <math.h>
#include <string.h>

#include <algorithm>

/* ---- numbers --------------------------------------------------------------- */

static void cff_put16(std::string &s, unsigned v)
{
    s += (char)((v >> 8) & 0xff);
    s += (char)(v & 0xff);
}

static void cff_put32(std::string &s, uint32_t v)
{
    cff_put16(s, v >> 16);
    cff_put16(s, v & 0xffff);
}

/* A charstring number (Type 2). */
static void cff_charstring_number(std::string &s, int v)
{
    if (v >= -107 && v <= 107) {
        s += (char)(v + 139);
    } else if (v >= 108 && v <= 1131) {
        v -= 108;
        s += (char)((v >> 8) + 247);
        s += (char)(v & 0xff);
    } else if (v >= -1131 && v <= -108) {
        v = -v - 108;
        s += (char)((v >> 8) + 251);
        s += (char)(v & 0xff);
    } else {
        v = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
        s += (char)28;
        cff_put16(s, (unsigned)(v & 0xffff));
    }
}

/* A DICT integer; `wide` always takes the five-byte form (offsets that
 * are filled in later must keep their size). */
static void cff_dict_number(std::string &s, int v, bool wide = false)
{
    if (!wide && v >= -107 && v <= 107) {
        s += (char)(v + 139);
    } else if (!wide && v >= -32768 && v <= 32767) {
        s += (char)28;
        cff_put16(s, (unsigned)(v & 0xffff));
    } else {
        s += (char)29;
        cff_put32(s, (uint32_t)v);
    }
}

/* ---- charstrings ----------------------------------------------------------- */

struct cff_pen {
    std::string *out;
    int x = 0, y = 0;   /* current point, rounded */
    int sx = 0, sy = 0; /* start of the subpath */
    float fx = 0, fy = 0; /* current point as given (for quadratic curves) */
};

static void cff_op(cff_pen *pen, int op)
{
    *pen->out += (char)op;
}

static void cff_moveto(fz_context *, void *arg, float x, float y)
{
    cff_pen *pen = static_cast<cff_pen *>(arg);
    int ix = (int)lrintf(x), iy = (int)lrintf(y);
    cff_charstring_number(*pen->out, ix - pen->x);
    cff_charstring_number(*pen->out, iy - pen->y);
    cff_op(pen, 21); /* rmoveto */
    pen->x = pen->sx = ix;
    pen->y = pen->sy = iy;
    pen->fx = x;
    pen->fy = y;
}

static void cff_lineto(fz_context *, void *arg, float x, float y)
{
    cff_pen *pen = static_cast<cff_pen *>(arg);
    int ix = (int)lrintf(x), iy = (int)lrintf(y);
    cff_charstring_number(*pen->out, ix - pen->x);
    cff_charstring_number(*pen->out, iy - pen->y);
    cff_op(pen, 5); /* rlineto */
    pen->x = ix;
    pen->y = iy;
    pen->fx = x;
    pen->fy = y;
}

static void cff_curveto(fz_context *, void *arg, float x1, float y1, float x2, float y2, float x3,
                        float y3)
{
    cff_pen *pen = static_cast<cff_pen *>(arg);
    int p[6] = {(int)lrintf(x1), (int)lrintf(y1), (int)lrintf(x2),
                (int)lrintf(y2), (int)lrintf(x3), (int)lrintf(y3)};
    int cx = pen->x, cy = pen->y;
    for (int i = 0; i < 6; i += 2) {
        cff_charstring_number(*pen->out, p[i] - cx);
        cff_charstring_number(*pen->out, p[i + 1] - cy);
        cx = p[i];
        cy = p[i + 1];
    }
    cff_op(pen, 8); /* rrcurveto */
    pen->x = p[4];
    pen->y = p[5];
    pen->fx = x3;
    pen->fy = y3;
}

static void cff_quadto(fz_context *ctx, void *arg, float x1, float y1, float x2, float y2)
{
    /* The cubic curve with the same shape as TrueType's quadratic one. */
    cff_pen *pen = static_cast<cff_pen *>(arg);
    float x0 = pen->fx, y0 = pen->fy;
    cff_curveto(ctx, arg, x0 + (x1 - x0) * 2 / 3, y0 + (y1 - y0) * 2 / 3, x2 + (x1 - x2) * 2 / 3,
                y2 + (y1 - y2) * 2 / 3, x2, y2);
}

static void cff_closepath(fz_context *, void *arg)
{
    /* Type 2 closes every subpath itself; the pen returns to its start. */
    cff_pen *pen = static_cast<cff_pen *>(arg);
    pen->x = pen->sx;
    pen->y = pen->sy;
    pen->fx = (float)pen->sx;
    pen->fy = (float)pen->sy;
}

static const fz_path_walker cff_walker = {cff_moveto, cff_lineto, cff_curveto, cff_closepath,
                                          cff_quadto, nullptr, nullptr, nullptr};

std::string ofd_cff_charstring(fz_context *ctx, const fz_path *outline, int width)
{
    std::string out;
    cff_pen pen;
    pen.out = &out;
    /* The width goes first, before the first operator that clears the
     * stack (nominalWidthX is 0). */
    cff_charstring_number(out, width);
    if (outline)
        fz_walk_path(ctx, outline, &cff_walker, &pen);
    out += (char)14; /* endchar */
    return out;
}

/* ---- the CFF table ------------------------------------------------------- */

/* An INDEX of the items. */
static std::string cff_index(const std::vector<std::string> &items)
{
    std::string s;
    cff_put16(s, (unsigned)items.size());
    if (items.empty())
        return s;
    size_t total = 1;
    for (const std::string &it : items)
        total += it.size();
    int off_size = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
    s += (char)off_size;
    size_t at = 1;
    auto put_offset = [&](size_t v) {
        for (int b = off_size - 1; b >= 0; b--)
            s += (char)((v >> (8 * b)) & 0xff);
    };
    put_offset(at);
    for (const std::string &it : items) {
        at += it.size();
        put_offset(at);
    }
    for (const std::string &it : items)
        s += it;
    return s;
}

/* A PostScript name: printable ASCII without delimiters, at most 63. */
static std::string cff_ps_name(const std::string &name)
{
    std::string out;
    for (char c : name) {
        if (c > 32 && c < 127 && !strchr("[](){}<>/%", c))
            out += c;
        if (out.size() >= 63)
            break;
    }
    return out.empty() ? std::string("MirvexFont") : out;
}

static std::string cff_table(const std::string &name, const std::vector<ofd_cff_glyph> &glyphs,
                             const int bbox[4])
{
    std::string header("\x01\x00\x04\x04", 4);
    std::string names = cff_index({cff_ps_name(name)});
    std::vector<std::string> strings, charstrings;
    std::string charset(1, '\0'); /* format 0 */
    for (size_t i = 0; i < glyphs.size(); i++) {
        charstrings.push_back(glyphs[i].charstring);
        if (i == 0)
            continue; /* .notdef has no entry */
        cff_put16(charset, (unsigned)(391 + strings.size()));
        strings.push_back(glyphs[i].name);
    }
    std::string string_index = cff_index(strings);
    std::string gsubrs = cff_index({});
    std::string charstring_index = cff_index(charstrings);
    std::string priv;
    cff_dict_number(priv, 0);
    priv += (char)20; /* defaultWidthX */
    cff_dict_number(priv, 0);
    priv += (char)21; /* nominalWidthX */

    /* The Top DICT with offsets of fixed size, filled in once its size is
     * known. */
    auto top_dict = [&](int charset_at, int charstrings_at, int private_at) {
        std::string d;
        for (int i = 0; i < 4; i++)
            cff_dict_number(d, bbox[i]);
        d += (char)5; /* FontBBox */
        cff_dict_number(d, charset_at, true);
        d += (char)15; /* charset */
        cff_dict_number(d, charstrings_at, true);
        d += (char)17; /* CharStrings */
        cff_dict_number(d, (int)priv.size(), true);
        cff_dict_number(d, private_at, true);
        d += (char)18; /* Private */
        return d;
    };
    size_t top_size = cff_index({top_dict(0, 0, 0)}).size();
    int charset_at = (int)(header.size() + names.size() + top_size + string_index.size() + gsubrs.size());
    int charstrings_at = charset_at + (int)charset.size();
    int private_at = charstrings_at + (int)charstring_index.size();
    return header + names + cff_index({top_dict(charset_at, charstrings_at, private_at)}) +
           string_index + gsubrs + charset + charstring_index + priv;
}

/* ---- the OpenType wrapper ------------------------------------------------ */

static uint32_t otf_checksum(const std::string &t)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < t.size(); i += 4) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; k++)
            v = (v << 8) | (i + k < t.size() ? (unsigned char)t[i + k] : 0);
        sum += v;
    }
    return sum;
}

/* cmap: format 4 for the Basic Multilingual Plane (3,1), and format 12 for
 * all characters (3,10) when some lie beyond it. */
static std::string otf_cmap(const std::vector<ofd_cff_glyph> &glyphs)
{
    std::map<int, int> map; /* character -> glyph, the first glyph wins */
    for (size_t g = 1; g < glyphs.size(); g++)
        if (glyphs[g].unicode.size() == 1 && glyphs[g].unicode[0] > 0 && glyphs[g].unicode[0] <= 0x10ffff)
            map.emplace(glyphs[g].unicode[0], (int)g);
    bool beyond = !map.empty() && map.rbegin()->first > 0xffff;

    /* Format 4: one segment per run of consecutive characters and glyphs. */
    struct seg { int start, end, delta; };
    std::vector<seg> segs;
    for (const auto &kv : map) {
        if (kv.first > 0xfffe)
            break;
        if (!segs.empty() && segs.back().end + 1 == kv.first &&
            segs.back().delta == kv.second - kv.first)
            segs.back().end = kv.first;
        else
            segs.push_back({kv.first, kv.first, kv.second - kv.first});
    }
    segs.push_back({0xffff, 0xffff, 1});
    std::string f4;
    unsigned n = (unsigned)segs.size();
    unsigned search = 1, select = 0;
    while (search * 2 <= n) {
        search *= 2;
        select++;
    }
    cff_put16(f4, 4);
    cff_put16(f4, 16 + 8 * n);
    cff_put16(f4, 0);
    cff_put16(f4, 2 * n);
    cff_put16(f4, 2 * search);
    cff_put16(f4, select);
    cff_put16(f4, 2 * n - 2 * search);
    for (const seg &s : segs)
        cff_put16(f4, (unsigned)s.end);
    cff_put16(f4, 0);
    for (const seg &s : segs)
        cff_put16(f4, (unsigned)s.start);
    for (const seg &s : segs)
        cff_put16(f4, (unsigned)(s.delta & 0xffff));
    for (size_t i = 0; i < segs.size(); i++)
        cff_put16(f4, 0);

    std::string f12;
    if (beyond) {
        cff_put16(f12, 12);
        cff_put16(f12, 0);
        cff_put32(f12, (uint32_t)(16 + 12 * map.size()));
        cff_put32(f12, 0);
        cff_put32(f12, (uint32_t)map.size());
        for (const auto &kv : map) {
            cff_put32(f12, (uint32_t)kv.first);
            cff_put32(f12, (uint32_t)kv.first);
            cff_put32(f12, (uint32_t)kv.second);
        }
    }
    std::string t;
    cff_put16(t, 0);
    cff_put16(t, beyond ? 2 : 1);
    unsigned at = beyond ? 20 : 12;
    cff_put16(t, 3);
    cff_put16(t, 1);
    cff_put32(t, at);
    if (beyond) {
        cff_put16(t, 3);
        cff_put16(t, 10);
        cff_put32(t, at + (unsigned)f4.size());
    }
    return t + f4 + f12;
}

static std::string otf_name(const std::string &family, const std::string &ps)
{
    /* Family (1), subfamily (2), full name (4) and PostScript name (6),
     * for Windows (UTF-16BE). */
    std::vector<std::pair<int, std::string>> records = {
        {1, family}, {2, "Regular"}, {4, family}, {6, ps}};
    std::string strings, t;
    cff_put16(t, 0);
    cff_put16(t, (unsigned)records.size());
    cff_put16(t, (unsigned)(6 + 12 * records.size()));
    for (const auto &r : records) {
        std::string utf16;
        for (unsigned char c : r.second)
            cff_put16(utf16, c < 0x80 ? c : '_');
        cff_put16(t, 3);
        cff_put16(t, 1);
        cff_put16(t, 0x409);
        cff_put16(t, (unsigned)r.first);
        cff_put16(t, (unsigned)utf16.size());
        cff_put16(t, (unsigned)strings.size());
        strings += utf16;
    }
    return t + strings;
}

std::string ofd_build_otf_cff(const std::string &name, const std::vector<ofd_cff_glyph> &glyphs)
{
    int bbox[4] = {0, 0, 0, 0};
    bool any = false;
    int max_width = 0;
    for (const ofd_cff_glyph &g : glyphs) {
        max_width = std::max(max_width, g.width);
        if (g.bbox[2] <= g.bbox[0] || g.bbox[3] <= g.bbox[1])
            continue;
        if (!any) {
            memcpy(bbox, g.bbox, sizeof bbox);
            any = true;
        }
        bbox[0] = std::min(bbox[0], g.bbox[0]);
        bbox[1] = std::min(bbox[1], g.bbox[1]);
        bbox[2] = std::max(bbox[2], g.bbox[2]);
        bbox[3] = std::max(bbox[3], g.bbox[3]);
    }
    std::string ps = cff_ps_name(name);
    std::map<std::string, std::string> tables; /* sorted by tag, as the directory must be */
    tables["CFF "] = cff_table(name, glyphs, bbox);
    unsigned count = (unsigned)glyphs.size();

    std::string head;
    cff_put32(head, 0x00010000);
    cff_put32(head, 0x00010000);
    cff_put32(head, 0); /* checkSumAdjustment, set below */
    cff_put32(head, 0x5F0F3CF5);
    cff_put16(head, 0x000B);
    cff_put16(head, 1000); /* units per em */
    for (int i = 0; i < 4; i++)
        cff_put32(head, 0); /* created, modified */
    for (int i = 0; i < 4; i++)
        cff_put16(head, (unsigned)(bbox[i] & 0xffff));
    cff_put16(head, 0); /* macStyle */
    cff_put16(head, 8); /* lowestRecPPEM */
    cff_put16(head, 2);
    cff_put16(head, 0); /* indexToLocFormat */
    cff_put16(head, 0);
    tables["head"] = head;

    std::string hhea;
    cff_put32(hhea, 0x00010000);
    cff_put16(hhea, (unsigned)(bbox[3] & 0xffff)); /* ascender */
    cff_put16(hhea, (unsigned)(bbox[1] & 0xffff)); /* descender */
    cff_put16(hhea, 0);
    cff_put16(hhea, (unsigned)max_width);
    cff_put16(hhea, (unsigned)(bbox[0] & 0xffff));
    cff_put16(hhea, 0);
    cff_put16(hhea, (unsigned)(bbox[2] & 0xffff));
    cff_put16(hhea, 1);
    cff_put16(hhea, 0);
    cff_put16(hhea, 0);
    for (int i = 0; i < 4; i++)
        cff_put16(hhea, 0);
    cff_put16(hhea, 0);
    cff_put16(hhea, count); /* numberOfHMetrics */
    tables["hhea"] = hhea;

    std::string hmtx;
    for (const ofd_cff_glyph &g : glyphs) {
        cff_put16(hmtx, (unsigned)(g.width & 0xffff));
        cff_put16(hmtx, (unsigned)(g.bbox[0] & 0xffff));
    }
    tables["hmtx"] = hmtx;

    std::string maxp;
    cff_put32(maxp, 0x00005000); /* version 0.5: CFF outlines */
    cff_put16(maxp, count);
    tables["maxp"] = maxp;

    std::string os2;
    cff_put16(os2, 3);            /* version */
    cff_put16(os2, (unsigned)(max_width / 2));
    cff_put16(os2, 400);          /* weight */
    cff_put16(os2, 5);            /* width class */
    cff_put16(os2, 0);            /* fsType: installable */
    for (int i = 0; i < 10; i++)
        cff_put16(os2, 0);        /* sub/superscript, strikeout */
    cff_put16(os2, 0);            /* family class */
    os2.append(10, '\0');         /* panose */
    for (int i = 0; i < 4; i++)
        cff_put32(os2, 0);        /* unicode ranges */
    os2 += "MRVX";
    cff_put16(os2, 0x40);         /* regular */
    cff_put16(os2, 0x20);
    cff_put16(os2, 0xffff);
    cff_put16(os2, (unsigned)(bbox[3] & 0xffff));
    cff_put16(os2, (unsigned)(bbox[1] & 0xffff));
    cff_put16(os2, 0);
    cff_put16(os2, (unsigned)(std::max(bbox[3], 0) & 0xffff));
    cff_put16(os2, (unsigned)(std::max(-bbox[1], 0) & 0xffff));
    cff_put32(os2, 1);
    cff_put32(os2, 0);
    cff_put16(os2, 0);            /* x height */
    cff_put16(os2, 0);            /* cap height */
    cff_put16(os2, 0);
    cff_put16(os2, 0x20);
    cff_put16(os2, 0);
    tables["OS/2"] = os2;

    tables["cmap"] = otf_cmap(glyphs);
    tables["name"] = otf_name(name, ps);

    std::string post;
    cff_put32(post, 0x00030000);
    for (int i = 0; i < 7; i++)
        cff_put32(post, 0);
    tables["post"] = post;

    unsigned n = (unsigned)tables.size();
    unsigned search = 1, select = 0;
    while (search * 2 <= n) {
        search *= 2;
        select++;
    }
    std::string font("OTTO", 4);
    cff_put16(font, n);
    cff_put16(font, search * 16);
    cff_put16(font, select);
    cff_put16(font, n * 16 - search * 16);
    uint32_t at = 12 + 16 * n;
    std::string body;
    size_t head_at = 0;
    for (auto &kv : tables) {
        cff_put32(font, ((uint32_t)(unsigned char)kv.first[0] << 24) |
                            ((uint32_t)(unsigned char)kv.first[1] << 16) |
                            ((uint32_t)(unsigned char)kv.first[2] << 8) |
                            (uint32_t)(unsigned char)kv.first[3]);
        cff_put32(font, otf_checksum(kv.second));
        cff_put32(font, at + (uint32_t)body.size());
        cff_put32(font, (uint32_t)kv.second.size());
        if (kv.first == "head")
            head_at = at + body.size();
        body += kv.second;
        body.append((4 - body.size() % 4) % 4, '\0');
    }
    font += body;
    uint32_t adjust = 0xB1B0AFBAu - otf_checksum(font);
    for (int i = 0; i < 4; i++)
        font[head_at + 8 + i] = (char)((adjust >> (24 - 8 * i)) & 0xff);
    return font;
}
