// A TrueType font made at test time whose glyph 1 is one closed outline of
// `points` on-curve points zig-zagging across its em (1,000 units), a
// little further right at each point: a few bytes per point, and a glyph
// whose every edge crosses the whole em.  Glyph 0 is empty; there is no
// character map, so text names glyph 1 through a CGTransform.  Only the
// tables FreeType needs to draw a glyph are written.  fontOf() puts
// another glyph 1 (bar(), a filled box) in such a font, with the box the
// head table claims for all glyphs.
#ifndef ZIGZAGFONT_H
#define ZIGZAGFONT_H

#include <QByteArray>
#include <QList>
#include <QPair>

#include <algorithm>

namespace ZigZagFont {

inline void put16(QByteArray &b, int v)
{
    b.append(char((v >> 8) & 0xff));
    b.append(char(v & 0xff));
}

inline void put32(QByteArray &b, quint32 v)
{
    put16(b, int(v >> 16));
    put16(b, int(v & 0xffff));
}

inline QByteArray glyph(int points)
{
    QByteArray g;
    put16(g, 1);            // one contour
    put16(g, 0);            // xMin
    put16(g, 0);            // yMin
    put16(g, 1000);         // xMax
    put16(g, 1000);         // yMax
    put16(g, points - 1);   // the contour's last point
    put16(g, 0);            // no instructions
    // x moves one unit right every few points, y from bottom to top and back.
    const int every = std::max(1, points / 1000);
    QByteArray flags, xs, ys;
    for (int i = 0; i < points; i++) {
        const bool step = i > 0 && i % every == 0;
        // on curve; x: one positive byte, or the same as before; y: a word
        flags.append(char(step ? 0x01 | 0x02 | 0x10 : 0x01 | 0x10));
        if (step)
            xs.append(char(1));
        put16(ys, i == 0 ? 0 : (i % 2 ? 1000 : -1000));
    }
    g += flags + xs + ys;
    if (g.size() % 2)
        g.append('\0');
    return g;
}

// Glyph 1 a filled box from (0, yMin) to (800, yMax), its header saying
// so.
inline QByteArray bar(int yMin, int yMax)
{
    QByteArray g;
    put16(g, 1);            // one contour
    put16(g, 0);
    put16(g, yMin);
    put16(g, 800);
    put16(g, yMax);
    put16(g, 3);            // four points
    put16(g, 0);            // no instructions
    for (int i = 0; i < 4; i++)
        g.append(char(0x01)); // on curve, x and y words
    for (int dx : {0, 0, 800, 0})
        put16(g, dx);
    for (int dy : {yMin, yMax - yMin, 0, yMin - yMax})
        put16(g, dy);
    return g;
}

// The font of glyph 1 `outline` (of `points` points at most) whose head
// table says every glyph lies within (0, headYMin) - (1000, 1000).  With
// `empty` more empty glyphs before it the outline is glyph 1 + empty (as
// in a subset that keeps its font's numbering); loca holds 4-byte offsets,
// or halved 2-byte ones when `shortOffsets`.
inline QByteArray fontOf(const QByteArray &outline, int points, int headYMin = 0, int empty = 0,
                         bool shortOffsets = false)
{
    const int glyphs = 2 + empty;
    QByteArray head;
    put32(head, 0x00010000);
    put32(head, 0x00010000);
    put32(head, 0);          // checksum adjustment, unchecked
    put32(head, 0x5F0F3CF5); // magic
    put16(head, 0x000B);     // flags
    put16(head, 1000);       // units per em
    for (int i = 0; i < 4; i++)
        put32(head, 0);      // created, modified
    put16(head, 0);
    put16(head, headYMin);
    put16(head, 1000);
    put16(head, 1000);       // the box of every glyph
    put16(head, 0);          // mac style
    put16(head, 8);          // smallest readable size
    put16(head, 2);          // font direction hint
    put16(head, shortOffsets ? 0 : 1); // offsets in loca
    put16(head, 0);          // glyph data format

    QByteArray hhea;
    put32(hhea, 0x00010000);
    put16(hhea, 1000);       // ascender
    put16(hhea, 0);          // descender
    put16(hhea, 0);          // line gap
    put16(hhea, 1000);       // widest advance
    put16(hhea, 0);
    put16(hhea, 0);
    put16(hhea, 1000);
    put16(hhea, 1);          // caret slope
    put16(hhea, 0);
    put16(hhea, 0);
    for (int i = 0; i < 4; i++)
        put16(hhea, 0);
    put16(hhea, 0);          // metric data format
    put16(hhea, 2);          // metrics for both glyphs

    QByteArray maxp;
    put32(maxp, 0x00010000);
    put16(maxp, glyphs);
    put16(maxp, points);     // points of a simple glyph at most
    put16(maxp, 1);          // contours
    for (int i = 0; i < 2; i++)
        put16(maxp, 0);
    put16(maxp, 1);          // zones
    for (int i = 0; i < 8; i++)
        put16(maxp, 0);

    QByteArray hmtx;
    for (int i = 0; i < 2; i++) {
        put16(hmtx, 1000);
        put16(hmtx, 0);
    }
    for (int i = 2; i < glyphs; i++)
        put16(hmtx, 0);      // left side bearings of the glyphs past the metrics
    QByteArray loca;
    for (int i = 0; i <= glyphs; i++) {
        const int at = i == glyphs ? outline.size() : 0;
        if (shortOffsets)
            put16(loca, at / 2);
        else
            put32(loca, quint32(at));
    }

    QList<QPair<QByteArray, QByteArray>> tables = {
        {"glyf", outline}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    QByteArray out;
    put32(out, 0x00010000);
    put16(out, tables.size());
    put16(out, 64);
    put16(out, 2);
    put16(out, tables.size() * 16 - 64);
    quint32 offset = 12 + 16 * quint32(tables.size());
    QByteArray data;
    for (const auto &t : tables) {
        out += t.first;
        put32(out, 0);       // checksum, unchecked
        put32(out, offset + quint32(data.size()));
        put32(out, quint32(t.second.size()));
        data += t.second;
        while (data.size() % 4)
            data.append('\0');
    }
    return out + data;
}

inline QByteArray font(int points)
{
    return fontOf(glyph(points), points);
}

} // namespace ZigZagFont

#endif
