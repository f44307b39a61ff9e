// A page printed in tiles, as the reader prints a large page: it is read
// and recorded once for all its tiles, and its tiles share one clock, so
// that a heavy page ends within its picture's time however many tiles it
// takes, says so, and keeps the ink of what it drew.  A request that does
// not go on from the kept recording reads the page again with a clock of
// its own.
#include "ofdtestpackage.h"
#include "zellimitstest.h"
#include "type3testpdf.h"
#include "zeltestpdf.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPrintBody = ZEL_PRINT_BODY | ZEL_PRINT_JOB;

// An A0 page (2384 x 3370 pt) of a form of 10,000 fills of 4 pt squares
// (100 rows of 100 on a 6 pt grid) used 500 times, from the top left
// corner, each use 4 pt right of and 6 pt below the one before: five
// million fills in a file of about 1.4 KB, whose drawing takes far longer
// than any clock.  What is read first lies in the first tile.
QByteArray formFillsA0()
{
    QByteArray row;
    for (int i = 0; i < 100; ++i)
        row += "0 0 4 4 re f 1 0 0 1 6 0 cm\n";
    QByteArray form = "0 0 0.6 rg\n";
    for (int i = 0; i < 100; ++i)
        form += row + "1 0 0 1 -600 6 cm\n";
    QByteArray uses = "1 0 0 1 100 2670 cm\n";
    for (int i = 0; i < 500; ++i)
        uses += "q /F0 Do Q 1 0 0 1 4 -6 cm\n";
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2384 3370] /Contents 4 0 R "
        "/Resources << /XObject << /F0 5 0 R >> >> >>",
        "<< /Filter /FlateDecode /Length " + QByteArray::number(qCompress(uses, 9).size() - 4)
            + " >>\nstream\n" + qCompress(uses, 9).mid(4) + "\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 600 600] /Filter /FlateDecode /Length "
            + QByteArray::number(qCompress(form, 9).size() - 4) + " >>\nstream\n"
            + qCompress(form, 9).mid(4) + "\nendstream",
    };
    return MirvexTest::assemblePdf(objects);
}

// A PDF page of w x h pt whose content is `content`, deflated.
QByteArray onePagePdf(int w, int h, const QByteArray &content)
{
    const QByteArray packed = qCompress(content, 9).mid(4);
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(w) + " "
            + QByteArray::number(h) + "] /Contents 4 0 R >>",
        "<< /Filter /FlateDecode /Length " + QByteArray::number(packed.size()) + " >>\nstream\n"
            + packed + "\nendstream",
    };
    return MirvexTest::assemblePdf(objects);
}

// A chart of one stroked line of `points` points across a page of w x h
// pt, a data series swinging over most of the page's height `cycles`
// times: one call whose rows reach from the top tiles to the bottom ones.
QByteArray chartPdf(int w, int h, int points, int cycles)
{
    QByteArray content = "1 w 0 0 1 RG 1 J 1 j\n";
    content.reserve(points * 16);
    for (int i = 0; i < points; ++i) {
        const double x = 40 + (w - 80) * double(i) / (points - 1);
        const double y = h / 2.0 + (h / 2.0 - 60) * std::sin(2 * M_PI * cycles * double(i) / points);
        content += QByteArray::number(x, 'f', 2) + ' ' + QByteArray::number(y, 'f', 2)
            + (i == 0 ? " m\n" : " l\n");
    }
    content += "S\n";
    return onePagePdf(w, h, content);
}

// A form of 200 x 200 cells of 2.5 x 3.5 pt whose outlines are one
// stroked path, over most of an A4 page.
QByteArray cellsFormPdf()
{
    QByteArray content = "0.5 w 0 G\n";
    for (int row = 0; row < 200; ++row) {
        for (int col = 0; col < 200; ++col)
            content += QByteArray::number(47.5 + 2.5 * col, 'f', 1) + ' '
                + QByteArray::number(71 + 3.5 * row, 'f', 1) + " 2.5 3.5 re\n";
    }
    content += "S\n";
    return onePagePdf(595, 842, content);
}

// An A0 page with one picture over the whole page, 2 x 2 dark grey
// samples, or an image mask of 8 x 4 dots painted black (`mask`), clipped
// to a square of 600 pt in the middle of the page, as a photograph is
// cropped: printed at 600 dpi the picture covers 558 million pixels, each
// printed tile 17 million.
// That square in the page's units (96 a inch, from the top left corner).
const QRectF kCropInPage(892 * 4.0 / 3, 1385 * 4.0 / 3, 600 * 4.0 / 3, 600 * 4.0 / 3);

QByteArray pagePicturePdf(bool mask)
{
    const QByteArray image = mask
        ? "<< /Type /XObject /Subtype /Image /Width 8 /Height 4 /ImageMask true /BitsPerComponent 1 "
          "/Length 4 >>\nstream\n" + QByteArray(4, '\0') + "\nendstream"
        : "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
          "/BitsPerComponent 8 /Length 12 >>\nstream\n"
            + QByteArray("\x14\x14\x14\x28\x28\x28\x3c\x3c\x3c\x1e\x1e\x1e", 12) + "\nendstream";
    const QByteArray content
        = QByteArray(mask ? "0 0 0 rg " : "") + "q 892 1385 600 600 re W n 2384 0 0 3370 0 0 cm /Im1 Do Q";
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2384 3370] /Contents 4 0 R "
        "/Resources << /XObject << /Im1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        image,
    };
    return MirvexTest::assemblePdf(objects);
}

// How a page is asked for: printed in the reader's tiles, drawn whole in
// one picture, or in the page view's blocks.
enum class Road { Printed, Whole, Blocks };

// Where the squares drawn first lie.
enum class Squares {
    OnThePage,
    // In a page-size form painted through an alpha of 0.8, on a page that
    // is a transparency group: the page's group, the form's, its box.
    InAFormThroughAlpha,
    // The same form a transparency group itself.
    InAGroupFormThroughAlpha,
    // In such a group form painted through an alpha inside another: three
    // groups in force around them.
    InNestedGroupForms,
};

// An A4 page that draws first a blue square at its top and a red one at
// its foot, then 10,000 page-wide radial shadings through an alpha of 0.5
// between them, then a line of text: far more than its clock, so that the
// page ends early.
QByteArray squaresThenShadingsPdf(Squares where = Squares::OnThePage)
{
    const QByteArray squares = "0 0 1 rg 40 742 60 60 re f 1 0 0 rg 495 40 60 60 re f";
    QByteArray content = where == Squares::OnThePage ? squares + "\n" : QByteArray("q /GA gs /Fm Do Q\n");
    content += "q 0 110 595 622 re W n /GS gs\n";
    for (int i = 0; i < 10000; ++i)
        content += "/S sh\n";
    content += "Q BT /F 24 Tf 0 g 100 400 Td (The foot of the page) Tj ET\n";
    const QByteArray group = where == Squares::OnThePage ? "" : "/Group << /S /Transparency >> ";
    const QByteArray formGroup = where >= Squares::InAGroupFormThroughAlpha ? "/Group << /S /Transparency >> " : "";
    const QByteArray inner = "<< /Type /XObject /Subtype /Form /BBox [0 0 595 842] " + formGroup + "/Length "
        + QByteArray::number(squares.size()) + " >>\nstream\n" + squares + "\nendstream";
    const QByteArray outer = "/GA gs /Fi Do";
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R " + group + "/Resources << "
        "/ExtGState << /GS << /ca 0.5 >> /GA << /ca 0.8 /CA 0.8 >> >> "
        "/XObject << /Fm 5 0 R >> "
        "/Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
        "/Shading << /S << /ShadingType 3 /Coords [297 421 10 297 421 600] /ColorSpace /DeviceRGB "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0 0.6 0.2] /N 1 >> "
        "/Extend [true true] >> >> >> >>",
        MirvexTest::pdfStream(content),
        where != Squares::InNestedGroupForms ? inner
            : "<< /Type /XObject /Subtype /Form /BBox [0 0 595 842] " + formGroup
                + "/Resources << /ExtGState << /GA << /ca 0.8 /CA 0.8 >> >> /XObject << /Fi 6 0 R >> >> /Length "
                + QByteArray::number(outer.size()) + " >>\nstream\n" + outer + "\nendstream",
        inner,
    });
}

// An A4 page of one glyph 100 pt high of a Type 3 font whose procedure
// uses forms nested 8 deep, each using the next 8 times: too costly to
// read, the glyph is left out whatever its size.
QByteArray formsGlyphA4()
{
    QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
        ">> >> >>",
        MirvexTest::pdfStream("BT /F1 100 Tf 100 400 Td <01> Tj ET"),
        Type3TestPdf::font(1, 6, 1, 1000, "<< /XObject << /Fm1 7 0 R >> >>"),
        MirvexTest::pdfStream("1000 0 0 0 1000 1000 d1 /Fm1 Do"),
    };
    for (int i = 0; i < 8; i++)
        objects << Type3TestPdf::stream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Resources << /XObject "
                                        "<< /Fm1 " + QByteArray::number(8 + i) + " 0 R >> >>",
            i + 1 < 8 ? QByteArray("/Fm1 Do ").repeated(8) : QByteArray("0 0 1000 1000 re f"));
    return MirvexTest::assemblePdf(objects);
}

// The tiles the reader cuts an area into at `zoom` (MXPrintLayout::tiles):
// at most 4,000 page pixels and 4,096 device pixels an edge, row by row.
QVector<QRectF> readerTiles(const QRectF &area, float zoom)
{
    QVector<QRectF> cut;
    const double edge = std::min<double>(4000, 4095 / double(zoom));
    for (double y = area.top(); y < area.bottom(); y += edge) {
        for (double x = area.left(); x < area.right(); x += edge)
            cut.append(
                QRectF(x, y, std::min(edge, area.right() - x), std::min(edge, area.bottom() - y)));
    }
    return cut;
}

// Page 1 of doc cut as the reader cuts it at `zoom` (empty when its box
// cannot be read).
QVector<QRectF> pageTiles(zel_document_s *doc, float zoom)
{
    int32_t box[4] = {0, 0, 0, 0};
    if (zel_document_get_page_box(doc, 1, 0, box) != 0)
        return {};
    return readerTiles(QRectF(box[0], box[1], box[2] - box[0], box[3] - box[1]), zoom);
}

// The option bits of tile i of n.
int tileBits(int i, int n)
{
    return (i + 1 < n ? ZEL_PRINT_TILES_FOLLOW : 0) | (i > 0 ? ZEL_PRINT_FURTHER_TILE : 0);
}

// One tile printed as the reader prints it: recorded under the lock,
// rasterised without it, finished under it again.
struct Tile
{
    zel_result rc = ZEL_ERROR_RENDER;
    QImage image;
    QByteArray missing; // what the engine said the page left out
    zel_drawing_forecast_for_test forecast = {0, 0, 0, 0, 0, 0};
};

Tile printTile(zel_document_s *doc, int page, const QRectF &area, float zoom, int options)
{
    Tile t;
    const float box[4]
        = {float(area.left()), float(area.top()), float(area.right()), float(area.bottom())};
    const float dpi = zoom * 96.0f;
    zel_drawing *drawing = nullptr;
    t.rc
        = zel_print_begin_drawing(doc, page, 0, box, options, zoom, nullptr, 0, dpi, dpi, &drawing);
    if (t.rc != ZEL_OK)
        return t;
    zel_drawing_rasterize(drawing);
    zel_pixmap *pix = nullptr;
    t.rc = zel_drawing_finish(drawing, &pix);
    zel_get_drawing_forecast_for_test(&t.forecast);
    t.missing = incomplete(doc).second;
    if (pix) {
        t.image = QImage(zel_pixmap_get_data(pix), zel_pixmap_get_width(pix),
            zel_pixmap_get_height(pix), QImage::Format_ARGB32_Premultiplied)
                      .copy();
        zel_drop_pixmap(doc, pix);
    }
    return t;
}

// An area of page 1 drawn as the page view draws its blocks, through the
// page's handle that keeps its lists: begun, rasterised, finished.
Tile drawArea(zel_document_s *doc, fz_page_s *page, const QRectF &area, float zoom)
{
    Tile t;
    zel_drawing *drawing = nullptr;
    zel_pixmap *pix = nullptr;
    t.rc = zel_page_begin_drawing(page, &drawing, float(area.x()), float(area.y()), float(area.width()),
                                  float(area.height()), zoom, 0.0f);
    if (t.rc == ZEL_OK) {
        zel_drawing_rasterize(drawing);
        t.rc = zel_drawing_finish(drawing, &pix);
    }
    zel_get_drawing_forecast_for_test(&t.forecast);
    t.missing = incomplete(doc).second;
    if (pix) {
        t.image = QImage(zel_pixmap_get_data(pix), zel_pixmap_get_width(pix), zel_pixmap_get_height(pix),
                         QImage::Format_ARGB32_Premultiplied)
                      .copy();
        zel_drop_pixmap(doc, pix);
    }
    return t;
}

// The page view's blocks of 1000 pixels over page 1 at `zoom`, from its top
// left corner, row by row (page pixels).
QVector<QRectF> viewBlocks(zel_document_s *doc, float zoom)
{
    int32_t box[4] = {0, 0, 0, 0};
    if (zel_document_get_page_box(doc, 1, 0, box) != 0)
        return {};
    const double step = 1000 / double(zoom);
    QVector<QRectF> blocks;
    for (double y = box[1]; y < box[3]; y += step) {
        for (double x = box[0]; x < box[2]; x += step)
            blocks.append(QRectF(x, y, std::min(step, box[2] - x), std::min(step, box[3] - y)));
    }
    return blocks;
}

// Those of `areas` that reach `only` (all of them when it is empty).
QVector<QRectF> reaching(const QVector<QRectF> &areas, const QRectF &only)
{
    if (only.isEmpty())
        return areas;
    QVector<QRectF> kept;
    for (const QRectF &a : areas)
        if (a.intersects(only))
            kept.append(a);
    return kept;
}

qint64 inkOf(const QImage &image)
{
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(row[x]) < 160;
    }
    return ink;
}

// A page of A4 whose content goes through a page group in DeviceRGB, as
// CUPS's forms and many writers make their pages: fills in RGB, CMYK and
// grey, one through Multiply and one through `blend` inside the group, a
// picture, and a Square annotation drawn over the group with fills in RGB
// and CMYK through `annotBlend` (each an ExtGState's entries).
QByteArray pageGroupPdf(const QByteArray &blend, const QByteArray &annotBlend)
{
    const QByteArray content = "q 1 0 0 rg 50 600 200 150 re f Q q 0 0 1 0 k 300 600 200 150 re f Q\n"
                               "q 0.3 g 50 400 200 150 re f Q q /Gm gs 0 1 0 rg 150 450 250 250 re f Q\n"
                               "q /Gl gs 0.2 0.6 0.9 rg 100 100 400 200 re f Q q 120 0 0 120 380 380 cm /Im Do Q\n";
    QByteArray picture;
    for (int i = 0; i < 16 * 16 * 3; ++i)
        picture += char(i * 8 % 256);
    const QByteArray look = "q /Ga gs 0.9 0.2 0.1 rg 0 0 300 300 re f 0 0 0.8 0.1 k 50 50 100 100 re f Q";
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Group << /S /Transparency /CS /DeviceRGB /I true >> /Annots [6 0 R] "
        "/Resources << /ExtGState << /Gm << /ca 0.5 /BM /Multiply >> /Gl << " + blend + " >> >> "
        "/XObject << /Im 5 0 R >> >> >>",
        MirvexTest::pdfStream(content),
        "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Length 768 >>\nstream\n" + picture + "\nendstream",
        "<< /Type /Annot /Subtype /Square /Rect [200 300 500 600] /F 4 /AP << /N 7 0 R >> >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /ExtGState << /Ga << " + annotBlend
            + " >> >> >> /Length " + QByteArray::number(look.size()) + " >>\nstream\n" + look + "\nendstream",
    };
    return MirvexTest::assemblePdf(objects);
}

// The ways an OFD page below makes its text one call.
enum class TallText { ShadedFill, ClipArea, Outlined };

// An A4 OFD page of twelve lines of glyphs "W" stretched 8 or 26 times as
// high as wide (about 20 mm), from the top of the page to its foot, the text
// made one call that weighs more than one call may in the whole page's
// picture printed at 600 dpi, a few lines in each band, tile or block: the
// text filled with an axial shading (its 2,880 glyphs 4 mm wide, each over
// the next three, one clip), clipping a dark fill of the page as a clip
// Area (2,400 glyphs 1.1 mm wide, their outlines one path), or filled and
// stroked (840 such glyphs, their outlines stroked as one path).
QByteArray tallTextOfd(TallText how)
{
    const int perLine = how == TallText::ShadedFill ? 240 : how == TallText::ClipArea ? 200 : 70;
    const double width = how == TallText::ShadedFill ? 4 : 1.1, stretch = how == TallText::ShadedFill ? 8 : 26;
    QString codes;
    for (int line = 1; line <= 12; ++line)
        codes += QStringLiteral("<ofd:TextCode X=\"10\" Y=\"%1\" DeltaX=\"g %2 %3\">%4</ofd:TextCode>")
                     .arg((19 + line * 22.5) / stretch, 0, 'f', 5)
                     .arg(perLine - 1)
                     .arg(190.0 / perLine, 0, 'f', 4)
                     .arg(QString(perLine, QLatin1Char('W')));
    const QString text = QStringLiteral("Font=\"5\" Size=\"%1\" Boundary=\"0 0 210 297\" CTM=\"1 0 0 %2 0 0\"")
                             .arg(width)
                             .arg(stretch);
    const QString dark = QStringLiteral("<ofd:FillColor Value=\"0 0 80\"/>");
    QString unit;
    switch (how) {
    case TallText::ShadedFill:
        unit = "<ofd:TextObject ID=\"10\" " + text + "><ofd:FillColor><ofd:AxialShd StartPoint=\"0 0\" "
               "EndPoint=\"210 0\"><ofd:Segment Position=\"0\"><ofd:Color Value=\"0 0 80\"/></ofd:Segment>"
               "<ofd:Segment Position=\"1\"><ofd:Color Value=\"80 0 0\"/></ofd:Segment></ofd:AxialShd>"
               "</ofd:FillColor>" + codes + "</ofd:TextObject>";
        break;
    case TallText::ClipArea:
        unit = "<ofd:PathObject ID=\"10\" Boundary=\"0 0 210 297\" Fill=\"true\" Stroke=\"false\">" + dark +
               "<ofd:Clips><ofd:Clip><ofd:Area><ofd:Text " + text + ">" + codes + "</ofd:Text></ofd:Area>"
               "</ofd:Clip></ofd:Clips><ofd:AbbreviatedData>M 0 0 L 210 0 L 210 297 L 0 297 C"
               "</ofd:AbbreviatedData></ofd:PathObject>";
        break;
    case TallText::Outlined:
        unit = "<ofd:TextObject ID=\"10\" " + text + " Stroke=\"true\" LineWidth=\"0.05\">" + dark +
               "<ofd:StrokeColor Value=\"80 0 0\"/>" + codes + "</ofd:TextObject>";
        break;
    }
    OfdTest::Zip zip;
    zip.add("OFD.xml", OfdTest::ofdXml());
    zip.add("Doc_0/Document.xml", OfdTest::documentXml("0 0 210 297", 1));
    zip.add("Doc_0/DocumentRes.xml", OfdTest::resXml("<ofd:Fonts><ofd:Font ID=\"5\" FontName=\"Arial\"/></ofd:Fonts>"));
    zip.add("Doc_0/Pages/Page_0/Content.xml",
        OfdTest::pageXml("<ofd:Layer ID=\"2\" Type=\"Body\">" + unit + "</ofd:Layer>"));
    return zip.bytes();
}

// Where two pictures of the same size first differ, or "" when they agree
// byte for byte.
QString firstDifference(const QImage &printed, const QImage &shown)
{
    if (printed.size() != shown.size())
        return QStringLiteral("printed %1 x %2, shown %3 x %4")
            .arg(printed.width()).arg(printed.height()).arg(shown.width()).arg(shown.height());
    qint64 differ = 0;
    QString first;
    for (int y = 0; y < printed.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(printed.constScanLine(y));
        const QRgb *s = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        for (int x = 0; x < printed.width(); ++x) {
            if (p[x] == s[x])
                continue;
            if (differ++ == 0)
                first = QStringLiteral("(%1, %2): printed #%3, shown #%4")
                            .arg(x).arg(y).arg(p[x], 8, 16, QLatin1Char('0')).arg(s[x], 8, 16, QLatin1Char('0'));
        }
    }
    return differ ? QStringLiteral("%1 pixels differ, the first at %2").arg(differ).arg(first) : QString();
}

} // namespace

class TestZelPrintTiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void heavyPageInTiles_data();
    void heavyPageInTiles();
    void unmatchedTileReadsAgain_data();
    void unmatchedTileReadsAgain();
    void heavyCallInEveryTile_data();
    void heavyCallInEveryTile();
    void heavyCallInEveryBlock_data();
    void heavyCallInEveryBlock();
    void glyphLeftOutStaysOutInBands();
    void endedEarlyInEveryTile_data();
    void endedEarlyInEveryTile();
    void keptRecordingGoesWithThePrint_data();
    void keptRecordingGoesWithThePrint();
    void pageGroupPrintedAsShown_data();
    void pageGroupPrintedAsShown();

private:
    zel_document_s *openFile(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void TestZelPrintTiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

zel_document_s *TestZelPrintTiles::openFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    if (!MirvexTest::writeFile(path, bytes))
        return nullptr;
    zel_document_s *doc = nullptr;
    return zel_open_document(QFile::encodeName(path).constData(), &doc, 0) == 0 ? doc : nullptr;
}

// The A0 page printed through the reader's tiles: one recording for all of
// them, one clock that each tile goes on with and that no tile is given
// more than, the page said to be cut short after N ms and given no more
// than twice that (a recording the clock cut gives the pixels no clock of
// their own), and the first tile's ink kept.
void TestZelPrintTiles::heavyPageInTiles_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("A0 page of five million fills at 150 dpi, 4 tiles") << 150;
    QTest::newRow("A0 page of five million fills at 300 dpi, 12 tiles") << 300;
}

void TestZelPrintTiles::heavyPageInTiles()
{
    QFETCH(int, dpi);
    const QByteArray bytes = formFillsA0();
    QVERIFY2(bytes.size() < 2048,
        qPrintable(QStringLiteral("the A0 fixture is %1 bytes").arg(bytes.size())));
    zel_document_s *doc = openFile(QStringLiteral("form-fills-a0.pdf"), bytes);
    QVERIFY(doc);
    const float zoom = float(dpi) / 96.0f;
    const QVector<QRectF> tiles = pageTiles(doc, zoom);
    QVERIFY2(tiles.size() > 1, "the A0 page is printed in one tile");
    const int recordingsBefore = zel_get_print_recordings_for_test();
    QVector<Tile> printed;
    for (int i = 0; i < tiles.size(); ++i)
        printed.append(
            printTile(doc, 1, tiles.at(i), zoom, kPrintBody | tileBits(i, tiles.size())));
    const int recordings = zel_get_print_recordings_for_test() - recordingsBefore;
    zel_close_document(doc);

    const QByteArray said = printed.last().missing;
    const int at = said.indexOf("more than ");
    const double saidMs = at < 0 ? 0 : said.mid(at + 10).split(' ').first().toDouble();
    QVERIFY2(said.contains("cut short") && saidMs > 0,
        ("the last tile says of the page: \"" + said + "\"").constData());
    QString failures;
    for (int i = 0; i < printed.size(); ++i) {
        const Tile &t = printed.at(i);
        const QString tile = QStringLiteral("tile %1 of %2").arg(i + 1).arg(printed.size());
        if (t.rc != ZEL_OK || t.image.isNull()) {
            failures += tile + QStringLiteral(": not printed (%1)\n").arg(int(t.rc));
            continue;
        }
        // One clock: the whole page's picture's, the same for every tile.
        if (qAbs(t.forecast.whole_ms - printed.first().forecast.whole_ms) > 1)
            failures += tile
                + QStringLiteral(": a clock of %1 ms, the first tile's %2 ms\n")
                      .arg(t.forecast.whole_ms)
                      .arg(printed.first().forecast.whole_ms);
        // No tile is given more than the page's time from the page's start.
        if (t.forecast.given_ms > t.forecast.whole_ms * 1.001 + 1)
            failures += tile
                + QStringLiteral(": given %1 ms from the page's start, past its clock of %2 ms\n")
                      .arg(t.forecast.given_ms)
                      .arg(t.forecast.whole_ms);
        // Cut short after N ms, and given a ninth of that at least to show
        // what was recorded: within twice N.
        if (t.forecast.given_ms > saidMs * (2 + 1.0 / 9) + 1)
            failures += tile
                + QStringLiteral(
                    ": given %1 ms from the page's start, for a page cut short after %2 ms\n")
                      .arg(t.forecast.given_ms)
                      .arg(saidMs);
        // Each tile after the first goes on from what the page had spent.
        if (i > 0 && !(t.forecast.carried_ms > 0))
            failures += tile + ": started a clock of its own\n";
        if (i > 0 && !(t.forecast.carried_ms >= printed.at(i - 1).forecast.carried_ms))
            failures += tile
                + QStringLiteral(": went on from %1 ms, the tile before from %2 ms\n")
                      .arg(t.forecast.carried_ms)
                      .arg(printed.at(i - 1).forecast.carried_ms);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.trimmed()));
    QVERIFY2(recordings == 1,
        qPrintable(QStringLiteral("the page was recorded %1 times for %2 tiles")
                       .arg(recordings)
                       .arg(tiles.size())));
    QVERIFY2(
        inkOf(printed.first().image) > 0, "the first tile, drawn before the page's end, is blank");
}

// A further tile that does not go on from what was kept reads the page
// again, with a clock of its own: after another page, at another zoom,
// on another thread, or with nothing kept.
void TestZelPrintTiles::unmatchedTileReadsAgain_data()
{
    QTest::addColumn<QString>("between");
    QTest::newRow("the same page goes on from its recording") << QString();
    QTest::newRow("another page printed between") << QStringLiteral("page");
    QTest::newRow("the page at another zoom between") << QStringLiteral("zoom");
    QTest::newRow("the first tile on another thread") << QStringLiteral("thread");
    QTest::newRow("the first tile without tiles to follow") << QStringLiteral("alone");
}

void TestZelPrintTiles::unmatchedTileReadsAgain()
{
    QFETCH(QString, between);
    zel_document_s *doc = nullptr;
    const QByteArray fixture = zeltestFixturePdf();
    doc = openFile(QStringLiteral("fixture.pdf"), fixture);
    QVERIFY(doc);
    const float zoom = 2.0f;
    const QRectF left(0, 0, ZelFixture::kPage1Width / 2, ZelFixture::kPage1Height);
    const QRectF right(
        ZelFixture::kPage1Width / 2, 0, ZelFixture::kPage1Width / 2, ZelFixture::kPage1Height);
    const int before = zel_get_print_recordings_for_test();
    const int firstBits = between == QLatin1String("alone") ? 0 : ZEL_PRINT_TILES_FOLLOW;
    Tile first;
    if (between == QLatin1String("thread")) {
        QThread *other = QThread::create(
            [&] { first = printTile(doc, 1, left, zoom, kPrintBody | firstBits); });
        other->start();
        QVERIFY(other->wait(600000));
        delete other;
    } else {
        first = printTile(doc, 1, left, zoom, kPrintBody | firstBits);
    }
    QCOMPARE(first.rc, zel_result(ZEL_OK));
    if (between == QLatin1String("page"))
        QCOMPARE(
            printTile(doc, 2, QRectF(0, 0, 100, 100), zoom, kPrintBody).rc, zel_result(ZEL_OK));
    if (between == QLatin1String("zoom"))
        QCOMPARE(printTile(doc, 1, left, 1.0f, kPrintBody | ZEL_PRINT_TILES_FOLLOW).rc,
            zel_result(ZEL_OK));
    const Tile second = printTile(doc, 1, right, zoom, kPrintBody | ZEL_PRINT_FURTHER_TILE);
    const int recordings = zel_get_print_recordings_for_test() - before;
    QCOMPARE(second.rc, zel_result(ZEL_OK));
    // Either way the tile is the page's: the green square lies in it.
    const QImage shown = zeltestRenderPage(doc, 1, zoom, 0.0f);
    zel_close_document(doc);
    const QImage expected
        = shown.copy(int(right.left() * zoom), 0, second.image.width(), second.image.height());
    QCOMPARE(second.image.size(), expected.size());
    qint64 differ = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x)
            differ += qAbs(qGray(expected.pixel(x, y)) - qGray(second.image.pixel(x, y))) > 32;
    }
    QVERIFY2(differ < 48,
        qPrintable(
            QStringLiteral("the second tile differs from the view in %1 pixels").arg(differ)));
    const int drawnBetween
        = between == QLatin1String("page") || between == QLatin1String("zoom") ? 1 : 0;
    if (between.isEmpty()) {
        QVERIFY2(recordings == 1,
            qPrintable(
                QStringLiteral("the page was recorded %1 times for two tiles").arg(recordings)));
        QVERIFY2(second.forecast.carried_ms > 0, "the further tile started a clock of its own");
    } else {
        QVERIFY2(recordings == 2 + drawnBetween,
            qPrintable(QStringLiteral("%1 recordings for two tiles and %2 between")
                           .arg(recordings)
                           .arg(drawnBetween)));
        QVERIFY2(second.forecast.carried_ms == 0,
            qPrintable(QStringLiteral("the tile read again went on from %1 ms of another clock")
                           .arg(second.forecast.carried_ms)));
    }
}

// A long path, a Type 3 glyph drawing glyphs of the page's height, a
// picture over an A0 page, or an OFD text of many tall glyphs made one
// clip or outline, that each tile of a page draws whole, asked for
// alone, is whole in every tile that replays the page's one recording, and
// in the view's whole picture made in bands: weighed in each band it
// reaches, not over the whole page's picture.  The tiles asked for alone
// are the measure; where `only` is given, the tiles that reach it are
// printed (the A0 page's others are white and each as dear to print).
void TestZelPrintTiles::heavyCallInEveryTile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("view");
    QTest::addColumn<QRectF>("only");
    QTest::newRow("A2 chart, one line of 50,000 points, printed at 300 dpi")
        << chartPdf(1191, 1684, 50000, 200) << 300 << false << QRectF();
    QTest::newRow("A4 chart, one stroked polyline of 30,000 points, printed at 600 dpi")
        << chartPdf(595, 842, 30000, 300) << 600 << false << QRectF();
    QTest::newRow("A4 form, 40,000 cells in one path, printed at 600 dpi")
        << cellsFormPdf() << 600 << false << QRectF();
    QTest::newRow("A4 form, 40,000 cells in one path, its whole picture at zoom 8")
        << cellsFormPdf() << 768 << true << QRectF();
    QTest::newRow("Type 3 fonts nested three deep, printed at 600 dpi")
        << Type3TestPdf::fontsNestedThreeDeep() << 600 << false << QRectF();
    QTest::newRow("two glyphs of Type 3 fonts nested three deep as a clip, printed at 600 dpi")
        << Type3TestPdf::fontsNestedThreeDeep(2) << 600 << false << QRectF();
    QTest::newRow("A0 page-size picture, cropped, printed at 600 dpi")
        << pagePicturePdf(false) << 600 << false << kCropInPage;
    QTest::newRow("OFD text filled with a shading, 2,880 tall glyphs as a clip, printed at 600 dpi")
        << tallTextOfd(TallText::ShadedFill) << 600 << false << QRectF();
    QTest::newRow("OFD clip Area of a text of 2,400 tall glyphs, printed at 600 dpi")
        << tallTextOfd(TallText::ClipArea) << 600 << false << QRectF();
    QTest::newRow("OFD text filled and stroked, 840 tall glyphs' outlines, printed at 600 dpi")
        << tallTextOfd(TallText::Outlined) << 600 << false << QRectF();
}

void TestZelPrintTiles::heavyCallInEveryTile()
{
    QFETCH(QByteArray, file);
    QFETCH(int, dpi);
    QFETCH(bool, view);
    QFETCH(QRectF, only);
    zel_library_set_drawing_time_limit(3600000);
    zel_document_s *doc = openFile(file.startsWith("PK") ? QStringLiteral("long-path.ofd") : QStringLiteral("long-path.pdf"), file);
    QVERIFY(doc);
    const float zoom = float(dpi) / 96.0f;
    const QVector<QRectF> tiles = reaching(pageTiles(doc, zoom), only);
    QVERIFY2(tiles.size() > 1, "the page is printed in one tile");
    QVector<Tile> alone, following;
    for (int i = 0; i < tiles.size(); ++i)
        alone.append(printTile(doc, 1, tiles.at(i), zoom, kPrintBody));
    QImage whole;
    QByteArray wholeSaid;
    if (view) {
        whole = zeltestRenderPage(doc, 1, zoom, 0.0f);
        wholeSaid = incomplete(doc).second;
    } else {
        for (int i = 0; i < tiles.size(); ++i)
            following.append(
                printTile(doc, 1, tiles.at(i), zoom, kPrintBody | tileBits(i, tiles.size())));
    }
    zel_close_document(doc);
    zel_library_set_drawing_time_limit(0);

    QString failures;
    qint64 aloneInk = 0;
    for (int i = 0; i < alone.size(); ++i) {
        const Tile &a = alone.at(i);
        if (a.rc != ZEL_OK || a.image.isNull() || !a.missing.isEmpty())
            failures += QStringLiteral("tile %1 asked for alone: %2 \"%3\"\n")
                            .arg(i + 1)
                            .arg(int(a.rc))
                            .arg(QString::fromUtf8(a.missing));
        aloneInk += inkOf(a.image);
    }
    if (!(aloneInk > 0))
        failures += "the tiles asked for alone are blank\n";
    if (view) {
        const qint64 ink = inkOf(whole);
        if (whole.isNull() || !wholeSaid.isEmpty() || qAbs(ink - aloneInk) > aloneInk / 100)
            failures += QStringLiteral("the whole picture at %1 dpi: %2 dark pixels against %3 in "
                                       "the tiles asked for alone, said \"%4\"\n")
                            .arg(dpi)
                            .arg(ink)
                            .arg(aloneInk)
                            .arg(QString::fromUtf8(wholeSaid));
    }
    for (int i = 0; i < following.size(); ++i) {
        const Tile &t = following.at(i);
        const qint64 ink = inkOf(t.image), expected = inkOf(alone.at(i).image);
        if (t.rc != ZEL_OK || !t.missing.isEmpty() || qAbs(ink - expected) > expected / 100)
            failures += QStringLiteral("tile %1 of %2 from the page's one recording: %3 dark "
                                       "pixels against %4 asked for alone, said \"%5\"\n")
                            .arg(i + 1)
                            .arg(following.size())
                            .arg(ink)
                            .arg(expected)
                            .arg(QString::fromUtf8(t.missing));
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.trimmed()));
}

// The page view draws a page in blocks of 1000 pixels that share the
// page's lists: a call each block draws is drawn in every block it reaches,
// as when that block's area is printed alone (recorded and weighed for it
// only).  Weighed over the whole page's picture, the long paths and the
// Type 3 glyphs below were left out of every block from zoom 6.25, and the
// A0 page's picture too.  Where `only` is given, the blocks that reach it
// are drawn.
void TestZelPrintTiles::heavyCallInEveryBlock_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("lastFirst");
    QTest::addColumn<QRectF>("only");
    QTest::newRow("A4 form, 40,000 cells in one path, zoom 6.25") << cellsFormPdf() << 6.25f << false << QRectF();
    QTest::newRow("A4 form, 40,000 cells in one path, zoom 8") << cellsFormPdf() << 8.0f << false << QRectF();
    QTest::newRow("A4 form, 40,000 cells in one path, zoom 8, the last block drawn first")
        << cellsFormPdf() << 8.0f << true << QRectF();
    QTest::newRow("A4 chart, one stroked polyline of 30,000 points, zoom 6.25")
        << chartPdf(595, 842, 30000, 300) << 6.25f << false << QRectF();
    QTest::newRow("A4 chart, one stroked polyline of 30,000 points, zoom 8")
        << chartPdf(595, 842, 30000, 300) << 8.0f << false << QRectF();
    QTest::newRow("A4 chart, one stroked polyline of 30,000 points, zoom 8, the last block drawn first")
        << chartPdf(595, 842, 30000, 300) << 8.0f << true << QRectF();
    QTest::newRow("Type 3 fonts nested three deep, zoom 8") << Type3TestPdf::fontsNestedThreeDeep() << 8.0f
                                                           << false << QRectF();
    QTest::newRow("two glyphs of Type 3 fonts nested three deep as a clip, zoom 8")
        << Type3TestPdf::fontsNestedThreeDeep(2) << 8.0f << false << QRectF();
    QTest::newRow("A0 page-size image mask, cropped, zoom 6.25, the last block drawn first")
        << pagePicturePdf(true) << 6.25f << true << kCropInPage;
    // The third column of blocks, from the page's top to its foot: the
    // text's lines are alike across the page.
    const QRectF thirdColumn(265, 0, 95, 1123);
    QTest::newRow("OFD text filled with a shading, 2,880 tall glyphs as a clip, zoom 8")
        << tallTextOfd(TallText::ShadedFill) << 8.0f << false << thirdColumn;
    QTest::newRow("OFD clip Area of a text of 2,400 tall glyphs, zoom 8")
        << tallTextOfd(TallText::ClipArea) << 8.0f << false << thirdColumn;
    QTest::newRow("OFD text filled and stroked, 840 tall glyphs' outlines, zoom 8")
        << tallTextOfd(TallText::Outlined) << 8.0f << true << thirdColumn;
}

void TestZelPrintTiles::heavyCallInEveryBlock()
{
    QFETCH(QByteArray, file);
    QFETCH(float, zoom);
    QFETCH(bool, lastFirst);
    QFETCH(QRectF, only);
    zel_library_set_drawing_time_limit(3600000);
    zel_document_s *doc = openFile(
        file.startsWith("PK") ? QStringLiteral("long-path-blocks.ofd") : QStringLiteral("long-path-blocks.pdf"), file);
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    QVector<QRectF> blocks = reaching(viewBlocks(doc, zoom), only);
    // The view draws first the block nearest the middle of the window,
    // which may be one of the last row, shorter than the others: the
    // lists the blocks share are recorded for it.
    if (lastFirst)
        std::reverse(blocks.begin(), blocks.end());
    QVector<Tile> inView;
    for (const QRectF &b : blocks)
        inView.append(drawArea(doc, page, b, zoom));
    zel_drop_page(page);
    QVector<Tile> alone;
    for (const QRectF &b : blocks)
        alone.append(printTile(doc, 1, b, zoom, kPrintBody));
    zel_close_document(doc);
    zel_library_set_drawing_time_limit(0);

    QString failures;
    qint64 aloneInk = 0;
    int wrong = 0;
    for (int i = 0; i < blocks.size(); ++i) {
        const Tile &v = inView.at(i), &a = alone.at(i);
        if (a.rc != ZEL_OK || a.image.isNull() || !a.missing.isEmpty()) {
            failures += QStringLiteral("block %1 printed alone: %2 \"%3\"\n")
                            .arg(i + 1)
                            .arg(int(a.rc))
                            .arg(QString::fromUtf8(a.missing));
            continue;
        }
        const qint64 ink = inkOf(v.image), expected = inkOf(a.image);
        aloneInk += expected;
        if (v.rc == ZEL_OK && v.missing.isEmpty() && qAbs(ink - expected) <= expected / 100)
            continue;
        // The first few blocks named; the count says how many more.
        if (++wrong <= 3)
            failures += QStringLiteral("block %1 of %2 in the page view: %3 dark pixels against %4 printed "
                                       "alone, said \"%5\"\n")
                            .arg(i + 1)
                            .arg(blocks.size())
                            .arg(ink)
                            .arg(expected)
                            .arg(QString::fromUtf8(v.missing));
    }
    if (wrong > 3)
        failures += QStringLiteral("and %1 blocks more\n").arg(wrong - 3);
    if (!(aloneInk > 0))
        failures += "the blocks printed alone are blank\n";
    QVERIFY2(failures.isEmpty(), qPrintable(failures.trimmed()));
}

// A Type 3 glyph left out whatever its size (its procedure of forms nested
// 8 deep too costly to read) stays out of a picture made in bands, said:
// weighed over the bands, it reached none and passed for drawn whole.
void TestZelPrintTiles::glyphLeftOutStaysOutInBands()
{
    zel_document_s *doc = openFile(QStringLiteral("type3-forms.pdf"), formsGlyphA4());
    QVERIFY(doc);
    const QImage whole = zeltestRenderPage(doc, 1, 4.0f, 0.0f);
    const QByteArray said = incomplete(doc).second;
    zel_close_document(doc);
    QVERIFY(!whole.isNull());
    QVERIFY2(said.contains("(at a glyph)"),
        ("the page at zoom 4 said \"" + said + "\" of its glyph left out").constData());
}

// A page ended early shows what it draws first in every tile, as in every
// band of a picture made at once: the tiles after the one its clock ran
// out in share once more the time the page was given.
void TestZelPrintTiles::endedEarlyInEveryTile_data()
{
    QTest::addColumn<int>("road");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("where");
    const struct {
        Road road;
        float zoom;
        const char *name;
    } roads[] = {{Road::Printed, 600 / 96.0f, "at 600 dpi (4 tiles)"},
        {Road::Printed, 450 / 96.0f, "at 450 dpi (2 tiles)"},
        {Road::Whole, 8.0f, "its whole picture at zoom 8"},
        {Road::Blocks, 8.0f, "the page view's blocks at zoom 8"}};
    for (const auto &r : roads) {
        if (r.road == Road::Printed)
            QTest::addRow("squares, then 10,000 shadings, %s", r.name)
                << int(r.road) << r.zoom << int(Squares::OnThePage);
        QTest::addRow("squares in a form through alpha, then 10,000 shadings, %s", r.name)
            << int(r.road) << r.zoom << int(Squares::InAFormThroughAlpha);
        QTest::addRow("squares in a group form through alpha, then 10,000 shadings, %s", r.name)
            << int(r.road) << r.zoom << int(Squares::InAGroupFormThroughAlpha);
        if (r.road != Road::Blocks)
            QTest::addRow("squares in group forms through alpha nested, then 10,000 shadings, %s", r.name)
                << int(r.road) << r.zoom << int(Squares::InNestedGroupForms);
    }
}

void TestZelPrintTiles::endedEarlyInEveryTile()
{
    QFETCH(int, road);
    QFETCH(float, zoom);
    QFETCH(int, where);
    zel_document_s *doc
        = openFile(QStringLiteral("squares-then-shadings.pdf"), squaresThenShadingsPdf(Squares(where)));
    QVERIFY(doc);
    int32_t box[4] = {0, 0, 0, 0};
    QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), 0);
    const QVector<QRectF> tiles = Road(road) == Road::Printed ? pageTiles(doc, zoom)
        : Road(road) == Road::Blocks ? viewBlocks(doc, zoom)
                                     : QVector<QRectF>{QRectF(box[0], box[1], box[2] - box[0], box[3] - box[1])};
    QVERIFY2(tiles.size() > 1 || Road(road) == Road::Whole, "the page is drawn in one tile");
    // Under three times the default clock, so that on a loaded machine
    // under the sanitizers each tile's or band's share of the early time
    // is more than setting its picture up takes; the page is foreseen far
    // past it all the same.  Drawn at zoom 8, the square at the top is
    // looked for under the default clock too: made at once, the page-size
    // groups the squares lie in took more than the time the picture was
    // left with.  A band below the cut opens the groups as far as its own
    // time lets it end them, which a loaded machine shortens: the square at
    // the foot is looked for under the longer clock only.
    const auto drawAll = [&](int limitMs) {
        zel_library_set_drawing_time_limit(limitMs);
        QVector<Tile> all;
        fz_page_s *page = Road(road) == Road::Printed ? nullptr : zel_load_page(doc, 1);
        for (int i = 0; i < tiles.size(); ++i)
            all.append(page
                    ? drawArea(doc, page, tiles.at(i), zoom)
                    : printTile(doc, 1, tiles.at(i), zoom, kPrintBody | tileBits(i, tiles.size())));
        zel_drop_page(page);
        zel_library_set_drawing_time_limit(0);
        return all;
    };
    const bool shallow = Squares(where) != Squares::InNestedGroupForms;
    const QVector<Tile> printed = drawAll(9000);
    const QVector<Tile> atDefault
        = Road(road) != Road::Printed && shallow ? drawAll(3000) : QVector<Tile>();
    zel_close_document(doc);

    const QString part = Road(road) == Road::Printed ? QStringLiteral("tile")
        : Road(road) == Road::Blocks                 ? QStringLiteral("block")
                                                     : QStringLiteral("picture");
    for (const QVector<Tile> *run : {&printed, &atDefault}) {
        if (run->isEmpty())
            continue;
        QVERIFY2(run->first().forecast.ended_early,
                 qPrintable(QStringLiteral("the page, foreseen at %1 ms, was not ended early")
                                .arg(run->first().forecast.foreseen_ms)));
    }
    // The squares' centres in page pixels (72 pt are 96 of them), from the
    // page's top.
    const double px = 96.0 / 72;
    const struct Square
    {
        const char *name;
        QPointF centre;
        bool blue;
    } squares[] = {{"the blue square at the top", QPointF(70 * px, (842 - 772) * px), true},
        {"the red square at the foot", QPointF(525 * px, (842 - 70) * px), false}};
    QString failures;
    for (const Square &square : squares) {
        for (const QVector<Tile> *run : {&printed, &atDefault}) {
            if (run->isEmpty() || (run == &atDefault && !square.blue))
                continue;
            int at = -1;
            for (int i = 0; i < tiles.size(); ++i) {
                if (tiles.at(i).contains(square.centre))
                    at = i;
            }
            if (at < 0) {
                failures += QStringLiteral("%1 lies in no tile\n").arg(QLatin1String(square.name));
                continue;
            }
            const Tile &t = run->at(at);
            const QPoint p((square.centre - tiles.at(at).topLeft()).toPoint() * zoom);
            const QColor c = t.image.isNull() ? QColor(Qt::white) : t.image.pixelColor(p);
            const bool shown
                = square.blue ? c.blue() > 150 && c.red() < 100 : c.red() > 150 && c.blue() < 100;
            if (t.rc != ZEL_OK || !shown)
                failures
                    += QStringLiteral("%1 is %2 in %3 %4 of %5, given %6 ms from the page's start "
                                      "(said \"%7\")\n")
                           .arg(QLatin1String(square.name), c.name(), part)
                           .arg(at + 1)
                           .arg(tiles.size())
                           .arg(t.forecast.given_ms)
                           .arg(QString::fromUtf8(t.missing));
        }
    }
    // A block that draws all it holds within its time is whole.
    for (int i = 0; i < printed.size() && Road(road) != Road::Blocks; ++i) {
        if (printed.at(i).missing.isEmpty())
            failures += QStringLiteral("%1 %2 does not say the page was cut short\n")
                            .arg(part)
                            .arg(i + 1);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.trimmed()));
}

// What a page printed in tiles kept for its further tiles goes when the
// print ends, however it ends: with its last tile, or with zel_print_end()
// after a print stopped between tiles; another thread's print keeps its
// own until it ends.
void TestZelPrintTiles::keptRecordingGoesWithThePrint_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("the last tile printed") << QStringLiteral("last");
    QTest::newRow("stopped after the first tile") << QStringLiteral("stopped");
    QTest::newRow("another thread's print ends") << QStringLiteral("other thread");
}

void TestZelPrintTiles::keptRecordingGoesWithThePrint()
{
    QFETCH(QString, end);
    zel_document_s *doc = openFile(QStringLiteral("fixture.pdf"), zeltestFixturePdf());
    QVERIFY(doc);
    const float zoom = 2.0f;
    const QRectF left(0, 0, ZelFixture::kPage1Width / 2, ZelFixture::kPage1Height);
    const QRectF right(ZelFixture::kPage1Width / 2, 0, ZelFixture::kPage1Width / 2, ZelFixture::kPage1Height);
    const int before = zel_get_print_kept_for_test();
    QCOMPARE(printTile(doc, 1, left, zoom, kPrintBody | ZEL_PRINT_TILES_FOLLOW).rc, zel_result(ZEL_OK));
    const int kept = zel_get_print_kept_for_test() - before;
    if (end == QLatin1String("last")) {
        QCOMPARE(printTile(doc, 1, right, zoom, kPrintBody | ZEL_PRINT_FURTHER_TILE).rc, zel_result(ZEL_OK));
    } else if (end == QLatin1String("other thread")) {
        QThread *other = QThread::create([&] { zel_print_end(doc); });
        other->start();
        QVERIFY(other->wait(600000));
        delete other;
        QVERIFY2(zel_get_print_kept_for_test() - before == 1, "another thread's end dropped this thread's tiles");
        zel_print_end(doc);
    } else {
        zel_print_end(doc);
    }
    const int left_kept = zel_get_print_kept_for_test() - before;
    zel_close_document(doc);
    QVERIFY2(kept == 1, qPrintable(QStringLiteral("%1 recordings kept for the page's further tiles").arg(kept)));
    QVERIFY2(left_kept == 0,
        qPrintable(QStringLiteral("%1 recordings still kept once the print ended (%2)").arg(left_kept).arg(end)));
}

// A page whose content goes through a page group in RGB is printed in
// RGB order and turned into BGR at the end, where MuPDF converted the
// group pixel by pixel: whole and in tiles from one recording it is the
// page view's picture byte for byte, what lies outside the group (an
// annotation) included.  MuPDF blends by hue, saturation, colour and
// luminosity in the order of the picture's channels: a page with such a
// group is printed in BGR as the view is.
void TestZelPrintTiles::pageGroupPrintedAsShown_data()
{
    QTest::addColumn<QByteArray>("blend");
    QTest::addColumn<QByteArray>("annotBlend");
    QTest::addColumn<int>("dpi");
    const QByteArray alpha = "/ca 0.6", screen = "/ca 0.6 /BM /Screen", luminosity = "/ca 0.6 /BM /Luminosity";
    for (int dpi : {150, 600}) {
        const QByteArray road = dpi == 150 ? ", whole at 150 dpi" : ", in tiles at 600 dpi";
        QTest::newRow(("annotation through alpha" + road).constData()) << screen << alpha << dpi;
        QTest::newRow(("annotation through Screen" + road).constData()) << alpha << screen << dpi;
        QTest::newRow(("annotation through Luminosity" + road).constData()) << alpha << luminosity << dpi;
        QTest::newRow(("a fill through Luminosity in the group" + road).constData()) << luminosity << alpha << dpi;
    }
}

void TestZelPrintTiles::pageGroupPrintedAsShown()
{
    QFETCH(QByteArray, blend);
    QFETCH(QByteArray, annotBlend);
    QFETCH(int, dpi);
    zel_document_s *doc = openFile(QStringLiteral("group.pdf"), pageGroupPdf(blend, annotBlend));
    QVERIFY(doc);
    int32_t box[4] = {0, 0, 0, 0};
    QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), zel_result(ZEL_OK));
    const float zoom = dpi / 96.0f;
    // The reader's tiles: at most 4,095 device pixels an edge.
    const float edge = std::min(4000.0f, 4095.0f / zoom);
    QVector<QRectF> tiles;
    for (float y = float(box[1]); y < float(box[3]); y += edge) {
        for (float x = float(box[0]); x < float(box[2]); x += edge)
            tiles.append(QRectF(QPointF(x, y), QPointF(std::min(x + edge, float(box[2])), std::min(y + edge, float(box[3])))));
    }
    QString failures;
    for (int i = 0; i < tiles.size(); ++i) {
        const int bits = (i + 1 < tiles.size() ? ZEL_PRINT_TILES_FOLLOW : 0) | (i > 0 ? ZEL_PRINT_FURTHER_TILE : 0);
        const Tile printed = printTile(doc, 1, tiles.at(i), zoom, kPrintBody | ZEL_PRINT_ANNOTS | bits);
        const QRectF &t = tiles.at(i);
        fz_page_s *page = zel_load_page(doc, 1);
        zel_pixmap *pix = nullptr;
        const zel_result shown = zel_page_get_custom_pixmap(page, &pix, float(t.left()), float(t.top()),
                                                            float(t.width()), float(t.height()), zoom, 0.0f);
        zel_drop_page(page);
        QString differs;
        if (printed.rc != ZEL_OK || shown != ZEL_OK || !pix) {
            differs = QStringLiteral("printed %1, shown %2").arg(int(printed.rc)).arg(int(shown));
        } else {
            const QImage view(zel_pixmap_get_data(pix), zel_pixmap_get_width(pix), zel_pixmap_get_height(pix),
                              QImage::Format_ARGB32_Premultiplied);
            differs = firstDifference(printed.image, view);
        }
        zel_drop_pixmap(doc, pix);
        if (!differs.isEmpty())
            failures += QStringLiteral("tile %1 of %2 against the page view's picture of it: %3\n")
                            .arg(i + 1).arg(tiles.size()).arg(differs);
    }
    zel_close_document(doc);
    QVERIFY2(tiles.size() == (dpi == 150 ? 1 : 4), qPrintable(QStringLiteral("%1 tiles").arg(tiles.size())));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.trimmed()));
}

QTEST_GUILESS_MAIN(TestZelPrintTiles)
#include "tst_zelprinttiles.moc"
