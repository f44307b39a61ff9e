// PDF pages of Type 3 glyphs, made by the tests.  A Type 3 glyph is a
// little page of its own, which may show glyphs of another Type 3 font and
// draw pictures: small files whose glyphs ask for minutes of drawing.
#ifndef TYPE3TESTPDF_H
#define TYPE3TESTPDF_H

#include "mirvextest.h"

#include <QByteArray>
#include <QList>

namespace Type3TestPdf {

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

// A stream object of `data` with the keys `dict` besides its length.
inline QByteArray stream(const QByteArray &dict, const QByteArray &data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The same, deflated: a glyph procedure showing thousands of glyphs is a
// few dozen bytes.
inline QByteArray deflatedStream(const QByteArray &data)
{
    return stream("/Filter /FlateDecode", qCompress(data, 9).mid(4));
}

// A Type 3 font of `glyphs` glyphs (codes 1 to glyphs, glyph i drawn by
// the procedure of object firstProc + i * procStep), each `width` wide in
// its space of 1000 units to the em, with the resources `resources`.
inline QByteArray font(int glyphs, int firstProc, int procStep, int width, const QByteArray &resources)
{
    QByteArray procs, names, widths;
    for (int i = 0; i < glyphs; i++) {
        procs += " /g" + QByteArray::number(i) + " " + QByteArray::number(firstProc + i * procStep) + " 0 R";
        names += " /g" + QByteArray::number(i);
        widths += " " + QByteArray::number(width);
    }
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
           "/CharProcs <<" + procs + " >> /Encoding << /Type /Encoding /Differences [1" + names + "] >> "
           "/FirstChar 1 /LastChar " + QByteArray::number(glyphs) + " /Widths [" + widths + "] /Resources " +
           resources + " >>";
}

// `count` codes 1, 2, ... glyphs (cycling) as a PDF hex string.
inline QByteArray codes(int count, int glyphs)
{
    QByteArray hex;
    for (int i = 0; i < count; i++)
        hex += QByteArray::number(i % glyphs + 1, 16).rightJustified(2, '0');
    return "<" + hex + ">";
}

// A 200 pt page: red squares at (10, 10) and (10, 160) drawn first, `ops`
// in green, then a blue square at (160, 160); its resources name the font F1 (object
// 5) and the font F2 (object 7) when there is one, and `more` objects
// follow from 5.
inline QByteArray page(const QByteArray &ops, const QList<QByteArray> &more)
{
    const QByteArray second = more.size() > 2 && more[2].contains("/Type /Font") ? " /F2 7 0 R" : "";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R" +
            second + " >> >> >>",
        MirvexTest::pdfStream("1 0 0 rg 10 10 30 30 re f 10 160 30 30 re f\n0 0.6 0 rg " + ops +
                              "\n0 0 1 rg 160 160 30 30 re f"),
    };
    return MirvexTest::assemblePdf(objects + more);
}

// A glyph of the second font shown by the page first, a point high: MuPDF
// loads a Type 3 font met while it loads another's glyphs only when it
// has loaded it already.
const QByteArray kSecondFontFirst = "BT /F2 1 Tf 100 100 Td <01> Tj ET ";

// `outer` glyphs `size` pt high stacked at the page's origin, of a Type 3
// font whose one glyph shows `inner` glyphs of a second Type 3 font, each
// the size of the first's em, stacked too; the second's glyph fills its
// box.  Each glyph drawn is `inner` pictures of a glyph as large as itself.
inline QByteArray nestedGlyphs(int outer, int inner, double size)
{
    const QByteArray text =
        kSecondFontFirst + "BT /F1 " + QByteArray::number(size) + " Tf 0 0 Td " + codes(outer, 1) + " Tj ET";
    return page(text, {
                          font(1, 6, 1, 0, "<< /Font << /F2 7 0 R >> >>"),
                          deflatedStream("1000 0 0 0 1000 1000 d1 BT /F2 1000 Tf 0 0 Td " + codes(inner, 1) +
                                         " Tj ET"),
                          font(1, 8, 1, 0, "<< >>"),
                          MirvexTest::pdfStream("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"),
                      });
}

// Type 3 fonts as a page nests them three deep: font C's one glyph fills
// its box; font B's glyph (painted in its own colours) shows 100 glyphs of
// C a font size of 1000 with a character spacing of -1; font A's glyph
// shows 100 glyphs of B the same way; widths 0.  The page, of US Letter,
// shows 40 glyphs of A 500 pt high at (0, 100).  MuPDF does not load a
// Type 3 font it first meets while loading another's glyphs: A's glyph
// shows its 100 glyphs in a font standing in for B, side by side, two of
// them on the page.  `clipGlyphs` > 0: that many glyphs of A make a clip
// (render mode 7) that a dark fill of the page is painted through.
inline QByteArray fontsNestedThreeDeep(int clipGlyphs = 0)
{
    const auto nestedFont = [](int proc, const QByteArray &resources) {
        return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
               "/CharProcs << /a " + QByteArray::number(proc) + " 0 R >> /Encoding << /Type /Encoding "
               "/Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [0] /Resources " + resources + " >>";
    };
    const QByteArray shows = "1000 0 d0 BT /I 1000 Tf -1 Tc 0 0 Td (" + QByteArray(100, 'A') + ") Tj ET";
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /T0 5 0 R "
        ">> >> >>",
        MirvexTest::pdfStream(clipGlyphs > 0 ? "q BT 7 Tr /T0 500 Tf 0 100 Td (" + QByteArray(clipGlyphs, 'A') +
                                                   ") Tj ET 0 0 0.4 rg 0 0 612 792 re f Q"
                                             : "BT /T0 500 Tf 0 100 Td (" + QByteArray(40, 'A') + ") Tj ET"),
        nestedFont(6, "<< /Font << /I 7 0 R >> >>"),
        MirvexTest::pdfStream(shows),
        nestedFont(8, "<< /Font << /I 9 0 R >> >>"),
        MirvexTest::pdfStream(shows),
        nestedFont(10, "<< >>"),
        MirvexTest::pdfStream("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"),
    });
}

// A text of two glyphs 100 pt high at (20, 60), of a Type 3 font whose
// first glyph's procedure uses a form nested `depth` deep, each form
// using the next `uses` times (the last a fill of the glyph's box), and
// whose second glyph fills its box: loading the font reads the first
// procedure's forms as often as their uses multiply.
inline QByteArray formGlyphs(int depth, int uses)
{
    QList<QByteArray> objects{
        font(2, 6, 1, 1000, "<< /XObject << /Fm1 8 0 R >> >>"),
        MirvexTest::pdfStream("1000 0 0 0 1000 1000 d1 /Fm1 Do"),
        MirvexTest::pdfStream("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"),
    };
    for (int i = 0; i < depth; i++)
        objects << stream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Resources << /XObject << /Fm1 " +
                              QByteArray::number(9 + i) + " 0 R >> >>",
                          i + 1 < depth ? QByteArray("/Fm1 Do ").repeated(uses) : QByteArray("0 0 1000 1000 re f"));
    return page("BT /F1 100 Tf 20 60 Td <0102> Tj ET", objects);
}

// The same for real: a glyph of a 10 pt text (a logo, a ligature) made of
// four glyphs of another Type 3 font, each a quarter of its box.
inline QByteArray glyphsOfGlyphs()
{
    return page(kSecondFontFirst + "BT /F1 10 Tf 20 100 Td " + codes(30, 1) + " Tj ET",
                {
                    font(1, 6, 1, 1000, "<< /Font << /F2 7 0 R >> >>"),
                    MirvexTest::pdfStream("1000 0 0 0 1000 1000 d1 BT /F2 500 Tf 0 0 Td <0101> Tj 0 500 Td <0101> "
                                          "Tj ET"),
                    font(1, 8, 1, 500, "<< >>"),
                    MirvexTest::pdfStream("1000 0 0 0 1000 1000 d1 100 100 800 800 re f"),
                });
}

// `glyphs` glyphs `size` pt high stacked at the page's origin, of a Type 3
// font whose one glyph (d0) sets a fill alpha of 0.5 (and a soft mask when
// `masked`) and paints `groups` isolated transparency groups the size of
// its box: each glyph drawn is that many pictures of its size blended back
// through the alpha, in one call when the glyph is too large for the
// glyph cache.
inline QByteArray groupGlyphs(int glyphs, int groups, double size, bool masked)
{
    const QByteArray alpha = masked ? "<< /ca 0.5 /SMask << /Type /Mask /S /Luminosity /G 9 0 R >> >>"
                                    : "<< /ca 0.5 >>";
    return page("BT /F1 " + QByteArray::number(size) + " Tf 0 0 Td " + codes(glyphs, 1) + " Tj ET",
                {
                    font(1, 6, 1, 0, "<< /XObject << /X0 7 0 R >> /ExtGState << /A 8 0 R >> >>"),
                    MirvexTest::pdfStream("1000 0 d0 /A gs " + QByteArray("/X0 Do ").repeated(groups)),
                    stream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Group << /S /Transparency /I true >>",
                           "0 0 1 rg 0 0 1000 1000 re f"),
                    alpha,
                    stream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Group << /S /Transparency /CS "
                           "/DeviceGray >>",
                           "0.8 g 0 0 1000 1000 re f"),
                });
}

// `glyphs` glyphs `size` pt high stacked at the page's origin, of a Type 3
// font whose one glyph (d0: painted in its own colours) fills its box with
// a tiling pattern whose cell is `step` units of the glyph's 1000 square:
// each glyph drawn copies the cell to every place over it.
inline QByteArray tileGlyphs(int glyphs, const QByteArray &step, double size)
{
    return page("BT /F1 " + QByteArray::number(size) + " Tf 0 0 Td " + codes(glyphs, 1) + " Tj ET",
                {
                    font(1, 6, 1, 0, "<< /Pattern << /P1 7 0 R >> >>"),
                    MirvexTest::pdfStream("1000 0 d0 /Pattern cs /P1 scn 0 0 1000 1000 re f"),
                    stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + step + " " + step +
                               "] /XStep " + step + " /YStep " + step + " /Resources << >>",
                           "0 0 1 rg 0 0 " + step + " " + step + " re f"),
                });
}

// `glyphs` glyphs `size` pt high stacked at the page's origin, of a Type 3
// font whose one glyph draws a form holding a knockout group of `fills`
// fills of one unit spread over the glyph's 1000 square: each fill is a
// picture of the group's area made and blended back.
inline QByteArray knockoutGlyphs(int glyphs, int fills, double size)
{
    QByteArray body;
    for (int i = 0; i < fills; i++)
        body += QByteArray::number(10 + i * 7 % 980) + " " + QByteArray::number(10 + i * 13 % 980) + " 1 1 re f\n";
    return page("BT /F1 " + QByteArray::number(size) + " Tf 0 0 Td " + codes(glyphs, 1) + " Tj ET",
                {
                    font(1, 6, 1, 0, "<< /XObject << /Fm1 7 0 R >> >>"),
                    MirvexTest::pdfStream("1000 0 0 0 1000 1000 d1 /Fm1 Do"),
                    stream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Group << /S /Transparency /K true "
                           "/I true >> /Filter /FlateDecode",
                           qCompress(body, 9).mid(4)),
                });
}

// JBIG2 segments (embedded form) declaring a page of pageSide x pageSide,
// then a generic region of 16 x 16 coded with MMR and the page's end
// (ITU-T T.88 7.2-7.4): what jbig2dec allocates and clears is the page.
inline QByteArray jbig2Segments(quint32 pageSide)
{
    const auto segment = [](quint32 number, int type, const QByteArray &data) {
        return be32(number) + char(type) + char(0) + char(1) + be32(quint32(data.size())) + data;
    };
    const QByteArray page = be32(pageSide) + be32(pageSide) + be32(0) + be32(0) + char(0) + QByteArray(2, 0);
    const QByteArray region = be32(16) + be32(16) + be32(0) + be32(0) + char(0) + char(1) + QByteArray(4, '\xff');
    return segment(0, 48, page) + segment(1, 38, region) + segment(2, 49, QByteArray());
}

// A text of `glyphs` glyphs `size` pt high, each its own glyph of a Type 3
// font whose procedure draws a picture of its own: a 16 x 16 JBIG2 mask
// declaring a page of pageSide x pageSide.
inline QByteArray pictureGlyphs(int glyphs, quint32 pageSide, double size)
{
    QByteArray pictures;
    QList<QByteArray> objects{QByteArray()};
    for (int i = 0; i < glyphs; i++) {
        pictures += " /I" + QByteArray::number(i) + " " + QByteArray::number(7 + 2 * i) + " 0 R";
        objects << MirvexTest::pdfStream("1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm /I" +
                                         QByteArray::number(i) + " Do Q")
                << stream("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ImageMask true /BitsPerComponent 1 "
                          "/Filter /JBIG2Decode",
                          jbig2Segments(pageSide));
    }
    objects[0] = font(glyphs, 6, 2, 300, "<< /XObject <<" + pictures + " >> >>");
    return page("BT /F1 " + QByteArray::number(size) + " Tf 10 60 Td " + codes(glyphs, glyphs) + " Tj ET",
                objects);
}

// The same for real: a bitmap font (as TeX's are written), each glyph a
// 16 x 16 mask in its procedure, a text of 200 of them 12 pt high.
inline QByteArray bitmapGlyphs()
{
    QByteArray mask;
    for (int row = 0; row < 16; row++)
        mask += row % 4 < 2 ? QByteArray::fromHex("0000") : QByteArray::fromHex("0ff0");
    QList<QByteArray> objects{font(4, 6, 1, 800, "<< >>")};
    for (int i = 0; i < 4; i++)
        objects << MirvexTest::pdfStream("800 0 0 0 800 1000 d1 q 800 0 0 1000 0 0 cm BI /W 16 /H 16 /IM true "
                                         "/BPC 1 /D [" + QByteArray(i % 2 ? "1 0" : "0 1") + "] ID " + mask +
                                         " EI Q");
    QByteArray lines;
    for (int line = 0; line < 10; line++)
        lines += "BT /F1 12 Tf 20 " + QByteArray::number(150 - line * 12) + " Td " + codes(20, 4) + " Tj ET\n";
    return page(lines, objects);
}

} // namespace Type3TestPdf

#endif
