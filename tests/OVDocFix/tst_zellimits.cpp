// What one document or page may cost.  Small files that ask for gigabytes
// or hours: a page tree claiming two billion pages, a picture of 16384 x
// 16384 pixels, a path drawn millions of times, thousands of clips or
// templates.  Each is held by a budget of the engine: the page is drawn as
// far as the budget goes and the engine says what it left out, or the call
// fails cleanly; the program never goes down and the document stays usable.
// A drawing is bounded by its thread's processor time (the clock), and one
// device call the clock cannot interrupt by its weight at the size drawn.
#include "failurecontext.h"
#include "drawingtimelimit.h"
#include "ofdtexttest.h"
#include "sealtest.h"
#include "type3testpdf.h"
#include "zellimitstest.h"
#include "zigzagfont.h"

#include <QtTest>

#include <time.h>

using namespace OfdTest;
using namespace OfdTextTest;

namespace {
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);


QRgb pixelAt(const QImage &image, double xmm, double ymm)
{
    return image.pixel(px(xmm), px(ymm)) | 0xff000000u;
}

// What cuts a drawing short: its clock, or the weight of one call.
const char *const kByClock = "ms of processor time";
const char *const kByWeight = "units of drawing work in one call";
// What a page ended early by its forecast says.
const char *const kForeseen = "page cut short: its drawing would take more than";

// The engine's own limit, and the multiple of it past which a drawing is
// foreseen and ended early.
const qint64 kDefaultLimit = 3000;
const double kEndedEarlyPast = 1.5;

// What the forecast of the last drawing on this thread foresaw, whatever
// its clock did; `seen` false when no drawing has ended.
struct Forecast {
    bool seen = false;
    zel_drawing_forecast_for_test told{0, 0, 0, 0, 0};
    QByteArray said() const
    {
        return QString("foreseen at %1 ms%2, given %3 ms of %4")
            .arg(told.foreseen_ms, 0, 'f', 0)
            .arg(told.ended_early ? QString(", ended early with %1 ms from its start").arg(told.early_given_ms, 0, 'f', 0)
                                  : QString())
            .arg(told.given_ms, 0, 'f', 0)
            .arg(told.whole_ms, 0, 'f', 0)
            .toUtf8();
    }
};

Forecast lastForecast()
{
    Forecast f;
    f.seen = zel_get_drawing_forecast_for_test(&f.told) == 0;
    return f;
}

using MirvexTest::TimeLimit;

// A limit a hostile page passes quickly however slow the build: far below
// what the shapes ask (seconds to minutes), far above what the few objects
// drawn before them take.
const qint64 kShortLimit = 300;

// Draws page 1 under a short clock: the red square at (10, 10) drawn
// before the costly part is there, the point (x, y) that the costly part
// would have covered is white, and the page says the clock cut it.
void checkCutShort(zel_document_s *doc, double x, double y)
{
    TimeLimit limit(kShortLimit);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QCOMPARE(pixelAt(image, 20, 20), kRed);
    QCOMPARE(pixelAt(image, x, y), kWhite);
    const auto missing = incomplete(doc);
    QCOMPARE(missing.first, 1);
    QVERIFY2(missing.second.contains("page cut short") && missing.second.contains(kByClock),
             missing.second.constData());
}

// A PNG of the given size, one bit of grey per pixel, every row black:
// a few kilobytes for any size, which is what makes such files hostile.
QByteArray hugeBlackPng(int width, int height)
{
    using Type3TestPdf::be32;
    const auto chunk = [&](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(quint32(data.size())) + body + be32(MirvexTest::crc32(body));
    };
    const QByteArray rows(height * (1 + (width + 7) / 8), '\0');
    QByteArray ihdr = be32(quint32(width)) + be32(quint32(height));
    ihdr += QByteArray::fromHex("0100000000"); // 1 bit, grey, deflate, no filter, no interlace
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", ihdr)
        + chunk("IDAT", qCompress(rows, 9).mid(4)) + chunk("IEND", QByteArray());
}

// A 200 x 200 pt PDF page with a red square, under a page tree whose root
// holds the given Kids and claims the given Count; more objects follow.
QByteArray pdfWithPageTree(const QByteArray &kids, const QByteArray &count,
                           const QList<QByteArray> &more = {})
{
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + count + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        MirvexTest::pdfStream("1 0 0 rg 10 10 50 50 re f"),
    };
    return MirvexTest::assemblePdf(objects + more);
}

// A path of `segments` lines that each cross much of a 100 mm page,
// stroked with a 0.1 mm line: few commands, much work for the rasteriser.
QString pageCrossingPath(int id, int segments)
{
    static const char *const corners[4] = {"100 100", "0 100", "100 0", "0 0"};
    QString data = "M 0 0";
    data.reserve(segments * 10 + 8);
    for (int i = 0; i < segments; i++)
        data += QLatin1String(" L ") + QLatin1String(corners[i % 4]);
    return QString("<ofd:PathObject ID=\"%1\" Boundary=\"0 0 100 100\" LineWidth=\"0.1\">"
                   "<ofd:AbbreviatedData>%2</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(id)
        .arg(data);
}
// A small path (5 mm square at 40, 40) clipped by each Clip given.
QString clippedSquare(int id, const QString &clips)
{
    return QString("<ofd:PathObject ID=\"%1\" Boundary=\"40 40 5 5\" Fill=\"true\" Stroke=\"false\">"
                   "<ofd:FillColor Value=\"0 0 255\"/><ofd:Clips>%2</ofd:Clips>"
                   "<ofd:AbbreviatedData>M 0 0 L 5 0 L 5 5 L 0 5 C</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(id)
        .arg(clips);
}

// A clip Area holding a Text of `glyphs` glyphs, 3 mm high, stacked over
// the 100 mm page (a few hundred bytes for any count).
QString textArea(int glyphs)
{
    return QString("<ofd:Area><ofd:Text Font=\"2\" Size=\"3\" Boundary=\"0 0 100 100\">"
                   "<ofd:TextCode X=\"0\" Y=\"50\" DeltaX=\"g %1 %2\">%3</ofd:TextCode></ofd:Text></ofd:Area>")
        .arg(glyphs - 1)
        .arg(95.0 / glyphs)
        .arg(QString(glyphs, QChar('a')));
}

// A path of `segments` lines each from the top of the 100 mm page to its
// bottom, a little further right each time.
QString topToBottomPath(int id, int segments, bool fill)
{
    QString data = "M 0 0";
    data.reserve(segments * 16 + 8);
    for (int i = 1; i <= segments; i++)
        data += QString(" L %1 %2").arg(i * 90.0 / segments, 0, 'f', 4).arg(i % 2 ? 100 : 0);
    return QString("<ofd:PathObject ID=\"%1\" Boundary=\"0 0 100 100\" LineWidth=\"0.1\" Fill=\"%2\" "
                   "Stroke=\"%3\"><ofd:AbbreviatedData>%4</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(id)
        .arg(fill ? "true" : "false")
        .arg(fill ? "false" : "true")
        .arg(data);
}

// The calling thread's processor time, in ms.
double threadMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// `count` fills of the whole 100 mm page, in blue unless told.
QString pageFills(int count, int firstId, const char *colour = "0 0 255")
{
    QString units;
    for (int i = 0; i < count; i++)
        units += square(0, 0, 100, colour, firstId + i);
    return units;
}

// A 100 mm page holding `units`, with the annotations `annots` (the
// Annot elements of its PageAnnot).
QByteArray pageWithAnnots(const QString &units, const QString &annots)
{
    QByteArray document = documentXml("0 0 100 100", 1);
    document.replace("</ofd:Document>", "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations></ofd:Document>");
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", document);
    zip.add("Doc_0/DocumentRes.xml", resXml(QString()));
    zip.add("Doc_0/Pages/Page_0/Content.xml",
            pageXml(QString("<ofd:Layer ID=\"2\" Type=\"Body\">%1</ofd:Layer>").arg(units)));
    zip.add("Doc_0/Annots/Annotations.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Annotations %1><ofd:Page PageID=\"1000\">"
                    "<ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page></ofd:Annotations>")
                .arg(ns())
                .toUtf8());
    zip.add("Doc_0/Annots/Page_0/Annotation.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:PageAnnot %1>%2</ofd:PageAnnot>")
                .arg(ns(), annots)
                .toUtf8());
    return zip.bytes();
}

// A 100 mm page holding `units`, with an annotation whose appearance
// holds `appearance` and, when `underlay` is given, a watermark drawn
// under the page's content whose appearance holds it.
QByteArray pageWithAnnotation(const QString &units, const QString &appearance, const QString &underlay = QString())
{
    QString watermark;
    if (!underlay.isEmpty())
        watermark = QString("<ofd:Annot ID=\"9001\" Type=\"Watermark\"><ofd:Parameters>"
                            "<ofd:Parameter Name=\"zel.type\">27</ofd:Parameter>"
                            "<ofd:Parameter Name=\"zel.blend\">1</ofd:Parameter></ofd:Parameters>"
                            "<ofd:Appearance Boundary=\"0 0 100 100\">%1</ofd:Appearance></ofd:Annot>")
                        .arg(underlay);
    return pageWithAnnots(units, QString("<ofd:Annot ID=\"9000\" Type=\"Stamp\"><ofd:Appearance Boundary=\"0 0 100 "
                                         "100\">%1</ofd:Appearance></ofd:Annot>%2")
                                     .arg(appearance, watermark));
}

// A 200 x 200 pt PDF page with one path of `segments` lines from its top
// to its bottom, stroked, then a red square at its lower right.
QByteArray pdfWithLongPath(int segments)
{
    QByteArray ops = "0 0 1 RG 0.2 w 0 0 m";
    ops.reserve(segments * 16 + 64);
    for (int i = 1; i <= segments; i++)
        ops += " " + QByteArray::number(i * 150.0 / segments, 'f', 3) + (i % 2 ? " 200 l" : " 0 l");
    ops += " S 1 0 0 rg 160 10 30 30 re f";
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        MirvexTest::pdfStream(ops),
    });
}

// A 200 x 200 pt PDF page with a red square at its lower right, then one
// text of `glyphs` W's of the standard Helvetica at 400 pt, each drawn
// back over the one before: every one is a path the size of the page, too
// large for the glyph cache.
QByteArray pdfWithStackedGlyphs(int glyphs)
{
    QByteArray ops = "1 0 0 rg 160 10 30 30 re f 0 0 1 rg BT /F1 400 Tf 0 20 Td [";
    ops.reserve(glyphs * 9 + 64);
    for (int i = 0; i < glyphs; i++)
        ops += "(W) 944 ";
    ops += "] TJ ET";
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        MirvexTest::pdfStream(ops),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// A 200 x 200 pt PDF page showing one RGB picture of `width` x `height`
// pixels over the whole page (one grey, run-length coded: a few
// megabytes for hundreds of decoded ones), then a red square at its
// lower right.
QByteArray pdfWithLargePicture(int width, int height)
{
    const qint64 bytes = qint64(width) * height * 3;
    QByteArray runs;
    runs.reserve(int(bytes / 128 * 2 + 8));
    for (qint64 left = bytes; left > 0; left -= 128) {
        const int n = int(qMin<qint64>(left, 128));
        runs += char(257 - n); // repeat the next byte n times (n >= 2)
        runs += char(0x80);
    }
    runs += char(128); // end of data
    const QByteArray picture = "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(width) +
                               " /Height " + QByteArray::number(height) +
                               " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /RunLengthDecode /Length " +
                               QByteArray::number(runs.size()) + " >>\nstream\n" + runs + "\nendstream";
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /XObject << /Im1 5 0 R >> >> >>",
        MirvexTest::pdfStream("q 200 0 0 200 0 0 cm /Im1 Do Q 1 0 0 rg 160 10 30 30 re f"),
        picture,
    });
}

// A signed 100 mm page with a red square at (10, 10), whose seal picture
// is a small OFD page holding one path of `segments` lines from its top
// to its bottom, shown by `placements` stamps a little apart (40 mm, from
// (40, 40) on): each placement draws the path anew.
QByteArray pageSealedOften(int segments, int placements)
{
    using namespace SealTest;
    Entries picture = document(topToBottomPath(20, segments, false));
    setEntry(picture, "OFD.xml", OfdTest::ofdXml());
    SealSpec spec;
    spec.pictureType = "ofd";
    spec.picture = zipOf(picture);
    QString stamps;
    for (int i = 0; i < placements; i++)
        stamps += QString("<ofd:StampAnnot ID=\"%1\" PageRef=\"1000\" Boundary=\"%2 %3 40 40\"/>")
                      .arg(100 + i)
                      .arg(40 + i % 40 * 0.25)
                      .arg(40 + i / 40 * 0.25);
    Entries e = document(square(10, 10, 20, "255 0 0"));
    seal(e, Signer::make(), spec, stamps);
    return zipOf(e);
}

// Composite units 60-63, each using the one before ten times by `use`
// ("%1" the unit used); 60 holds `inner`: a use of 63 draws it a thousand
// times.
QString amplified(const QString &inner, const QString &use)
{
    QString res = "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"60\" Width=\"100\" "
                  "Height=\"100\"><ofd:Content>" + inner + "</ofd:Content></ofd:CompositeGraphicUnit>";
    for (int level = 1; level <= 3; level++)
        res += QString("<ofd:CompositeGraphicUnit ID=\"%1\" Width=\"100\" Height=\"100\"><ofd:Content>%2"
                       "</ofd:Content></ofd:CompositeGraphicUnit>")
                   .arg(60 + level)
                   .arg(QString(use).arg(59 + level).repeated(10));
    return res + "</ofd:CompositeGraphicUnits>";
}
const char *const kPlainUse = "<ofd:CompositeObject ID=\"70\" ResourceID=\"%1\" Boundary=\"0 0 100 100\"/>";

// A package whose one large entry (a small picture or font followed by
// 16 MiB of zeros: a few kilobytes deflated) is named by `count`
// resources of their own IDs, each drawn once on the page.  The names
// spell the entry in several ways.
Zip oneEntryNamedOften(bool font, const QByteArray &file, int count)
{
    static const char *const spellings[] = {"big.dat", "./big.dat", "/Doc_0/Res/big.dat", "BIG.DAT",
                                            "sub/../big.dat"};
    QString res = font ? "<ofd:Fonts>" : "<ofd:MultiMedias>", units;
    for (int i = 0; i < count; i++) {
        const QString ref = spellings[i % 5];
        const int id = 100 + i;
        if (font) {
            res += QString("<ofd:Font ID=\"%1\" FontName=\"Face%1\"><ofd:FontFile>%2</ofd:FontFile></ofd:Font>")
                       .arg(id)
                       .arg(ref);
            units += QString("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"%2\" Size=\"5\">"
                             "<ofd:TextCode X=\"%3\" Y=\"50\">A</ofd:TextCode></ofd:TextObject>")
                         .arg(1000 + i)
                         .arg(id)
                         .arg(i % 90 + 2);
        } else {
            res += QString("<ofd:MultiMedia ID=\"%1\" Type=\"Image\"><ofd:MediaFile>%2</ofd:MediaFile>"
                           "</ofd:MultiMedia>")
                       .arg(id)
                       .arg(ref);
            units += QString("<ofd:ImageObject ID=\"%1\" ResourceID=\"%2\" Boundary=\"40 40 20 20\" "
                             "CTM=\"20 0 0 20 0 0\"/>")
                         .arg(1000 + i)
                         .arg(id);
        }
    }
    res += font ? "</ofd:Fonts>" : "</ofd:MultiMedias>";
    Zip zip = onePage(square(10, 10, 20, "255 0 0") + units, res);
    zip.addDeflated("Doc_0/Res/big.dat", file + QByteArray(16 << 20, '\0'));
    return zip;
}

// ---- one shape of each kind of device call ----------------------------

// A 200 pt PDF page: a red square at (10, 10) drawn first, `ops`, then a
// blue square at (160, 160); `resources` its resources, `more` objects
// numbered from 5, `page` more keys of the page.
QByteArray kindPdf(const QByteArray &ops, const QByteArray &resources = "<< >>",
                   const QList<QByteArray> &more = {}, const QByteArray &page = QByteArray())
{
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " + resources + " " +
            page + " >>",
        MirvexTest::pdfStream("1 0 0 rg 10 10 30 30 re f\n" + ops + "\n0 0 1 rg 160 160 30 30 re f"),
    };
    return MirvexTest::assemblePdf(objects + more);
}

QByteArray pdfStreamWith(const QByteArray &dict, const QByteArray &data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A mesh over the 200 pt page: `count` free-form triangles (type 4) each
// covering half of it, or `count` Coons patches (type 6) each over it.
QByteArray meshPdf(int count, bool patches, double side = 200)
{
    QByteArray data;
    const auto put16 = [&](double v) {
        const quint16 u = quint16(v / 200 * 65535);
        data += char(u >> 8);
        data += char(u & 0xff);
    };
    const double k = side / 200;
    for (int i = 0; i < count; i++) {
        data += char(0);
        if (patches) {
            const double border[12][2] = {{0, 0},     {0, 66},    {0, 133},  {0, 200}, {66, 200}, {133, 200},
                                          {200, 200}, {200, 133}, {200, 66}, {200, 0}, {133, 0},  {66, 0}};
            for (const auto &p : border) {
                put16(p[0] * k);
                put16(p[1] * k);
            }
            for (int c = 0; c < 4; c++)
                data += char((i * 31 + c * 60) & 0xff);
        } else {
            const double tri[3][2] = {{0, 0}, {200, 0}, {0, 200}};
            for (int v = 0; v < 3; v++) {
                if (v)
                    data += char(0);
                put16(tri[v][0] * k + (200 - side) / 2);
                put16(tri[v][1] * k + (200 - side) / 2);
                data += char((i * 37 + v * 80) & 0xff);
            }
        }
    }
    return kindPdf("/Sh1 sh", "<< /Shading << /Sh1 5 0 R >> >>",
                   {pdfStreamWith(QByteArray("/ShadingType ") + (patches ? "6" : "4") +
                                      " /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 8 "
                                      "/BitsPerFlag 8 /Decode [0 200 0 200 0 1]",
                                  data)});
}

// The page filled with a tiling pattern whose cell is `step` pt square.
QByteArray patternPdf(const QByteArray &step)
{
    return kindPdf("q /Pattern cs /P1 scn 0 40 200 110 re f Q", "<< /Pattern << /P1 5 0 R >> >>",
                   {pdfStreamWith("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + step + " " +
                                      step + "] /XStep " + step + " /YStep " + step + " /Resources << >>",
                                  "0 0.5 0 rg 0 0 " + step + " " + step + " re f")});
}

// `uses` uses of a form holding a transparency group of the whole page
// (or of a soft mask of the whole page), each drawing a small square: the
// pixels are the group's and the mask's, not what they hold.
QByteArray groupUsesPdf(int uses, bool masks)
{
    if (masks)
        return kindPdf(QByteArray("q /GS1 gs 0 1 0 rg 50 50 5 5 re f Q\n").repeated(uses),
                       "<< /ExtGState << /GS1 << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>",
                       {pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency "
                                      "/CS /DeviceGray >>",
                                      "0.5 g 45 45 15 15 re f")});
    return kindPdf(QByteArray("/Fm1 Do\n").repeated(uses), "<< /XObject << /Fm1 5 0 R >> >>",
                   {pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >>",
                                  "0 1 0 rg 50 50 5 5 re f")});
}

// `uses` uses of a form holding an isolated group of the whole page
// around a fill of 5 pt, painted under a fill alpha of 0.5 and Multiply:
// each group's picture painted back through the alpha, pixel by pixel.
QByteArray groupsThroughAlphaPdf(int uses)
{
    return kindPdf("/GS1 gs\n" + QByteArray("/Fm1 Do\n").repeated(uses),
                   "<< /ExtGState << /GS1 << /ca 0.5 /CA 0.5 /BM /Multiply >> >> /XObject << /Fm1 5 0 R >> >>",
                   {pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency "
                                  "/I true >>",
                                  "0 1 0 rg 50 50 5 5 re f")});
}

// `uses` soft masks of the whole 200 pt page (a luminosity mask is a
// picture of all the clip in force holds), each made from a group of a
// 15 pt square only: what they weigh is the masks', not their groups'.
QByteArray pageMasksOfSmallGroupsPdf(int uses)
{
    return kindPdf(QByteArray("q /GS1 gs 0 1 0 rg 50 50 5 5 re f Q\n").repeated(uses),
                   "<< /ExtGState << /GS1 << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>",
                   {pdfStreamWith("/Type /XObject /Subtype /Form /BBox [45 45 60 60] /Group << /S /Transparency "
                                  "/CS /DeviceGray >>",
                                  "0.5 g 45 45 15 15 re f")});
}

// `depth` page-size isolated transparency groups around a fill of the
// page's middle, or clips by a triangle of the page nested around a fill
// of the whole page (a clip holds a mask and a picture of what it clips).
QByteArray nestedPdf(int depth, bool clips)
{
    const QByteArray fill = "0 1 0 rg 60 60 80 80 re f";
    if (clips)
        return kindPdf(QByteArray("q 0 0 m 200 0 l 0 200 l h W n ").repeated(depth) + "0 1 0 rg 0 0 200 200 re f" +
                       QByteArray(" Q").repeated(depth));
    QList<QByteArray> forms;
    for (int i = 0; i < depth; i++)
        forms << pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /I true >> "
                               "/Resources << /XObject << /Fm1 " + QByteArray::number(6 + i) + " 0 R >> >>",
                               i + 1 < depth ? QByteArray("/Fm1 Do") : fill);
    return kindPdf("/Fm1 Do", "<< /XObject << /Fm1 5 0 R >> >>", forms);
}

// One knockout group of the whole page holding `count` fills of `side` pt
// spread over it: MuPDF copies and blends the group's area around each.
QByteArray knockoutPdf(int count, double side)
{
    QByteArray fills;
    for (int i = 0; i < count; i++)
        fills += "0 0 1 rg " + QByteArray::number(10 + i * 7 % 150) + " " + QByteArray::number(10 + i * 13 % 150) +
                 " " + QByteArray::number(side) + " " + QByteArray::number(side) + " re f\n";
    return kindPdf("/Fm1 Do", "<< /XObject << /Fm1 5 0 R >> >>",
                   {pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency "
                                  "/K true /I true >>",
                                  fills)});
}

// An A4 PDF page (the size a printer's page is) with a red square at its
// lower left, then `ops`; `more` objects numbered from 5.
QByteArray a4Pdf(const QByteArray &ops, const QByteArray &resources, const QList<QByteArray> &more)
{
    return MirvexTest::assemblePdf(QList<QByteArray>{
                                       "<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                                       "/Resources " + resources + " >>",
                                       MirvexTest::pdfStream("1 0 0 rg 10 10 30 30 re f\n" + ops),
                                   } + more);
}

// `uses` uses of a form holding a transparency group of the whole A4 page.
QByteArray a4GroupUsesPdf(int uses)
{
    return a4Pdf(QByteArray("/Fm1 Do\n").repeated(uses), "<< /XObject << /Fm1 5 0 R >> >>",
                 {pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency >>",
                                "0 1 0 rg 50 50 5 5 re f")});
}

// Forms nested `depth` deep, each using the next `uses` times, the last a
// small fill: reading them is the work (8 deep, 8 uses: 16.8 million
// fills), each call light.
// The forms of a4NestedFormsPdf, objects 5 on.
QList<QByteArray> nestedForms(int depth, int uses)
{
    QList<QByteArray> forms;
    for (int i = 0; i < depth; i++)
        forms << pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /XObject << /Fm1 " +
                                   QByteArray::number(6 + i) + " 0 R >> >>",
                               i + 1 < depth ? QByteArray("/Fm1 Do ").repeated(uses)
                                             : QByteArray("0 0 1 rg 50 50 1 1 re f"));
    return forms;
}

QByteArray a4NestedFormsPdf(int depth, int uses)
{
    return a4Pdf("/Fm1 Do", "<< /XObject << /Fm1 5 0 R >> >>", nestedForms(depth, uses));
}

// A tiling pattern of one cell over the A4 page whose content uses forms
// nested `depth` deep as a4NestedFormsPdf's, painted in `fills` squares:
// MuPDF reads the cell, and the forms in it, again for each square.
// The pattern is chosen by `chooser` (scn, or sc as some writers use it),
// after `before`.
QByteArray a4PatternOfNestedFormsPdf(int depth, int uses, int fills, const QByteArray &chooser = "scn",
                                     const QByteArray &before = QByteArray())
{
    QList<QByteArray> objects{pdfStreamWith("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                            "/BBox [0 0 595 842] /XStep 595 /YStep 842 "
                                            "/Resources << /XObject << /Fm1 6 0 R >> >>",
                                            "/Fm1 Do")};
    for (int i = 0; i < depth; i++)
        objects << pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /XObject << /Fm1 " +
                                     QByteArray::number(7 + i) + " 0 R >> >>",
                                 i + 1 < depth ? QByteArray("/Fm1 Do ").repeated(uses)
                                               : QByteArray("0 0 1 rg 50 50 1 1 re f"));
    QByteArray squares;
    for (int i = 0; i < fills; i++)
        squares += QByteArray::number(100 + 20 * (i % 20)) + " " + QByteArray::number(400 + 20 * (i / 20)) +
                   " 15 15 re f ";
    return a4Pdf(before + "/Pattern cs /P " + chooser + " " + squares, "<< /Pattern << /P 5 0 R >> >>", objects);
}

// A4 pages written as print systems and stamping tools write them: the
// page's content uses each of `forms` forms `uses` times, each form of
// resources of its own naming one empty transparency group, which its
// content uses `groupUses` times after `strokes` strokes.
QByteArray a4StampedFormsPdf(int forms, int uses, int groupUses, int strokes = 4000)
{
    QList<QByteArray> objects;
    QByteArray names, ops;
    const QByteArray group = QByteArray::number(5 + forms);
    for (int i = 0; i < forms; i++) {
        const QByteArray name = "/Fx" + QByteArray::number(i);
        objects << pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 595 842] "
                                 "/Group << /S /Transparency >> /Resources << /XObject << /Tr " + group + " 0 R >> >>",
                                 "q 0 0 0 rg " + QByteArray("10 10 m 20 20 l S\n").repeated(strokes) +
                                     QByteArray("/Tr Do\n").repeated(groupUses) + "Q");
        names += name + " " + QByteArray::number(5 + i) + " 0 R ";
        ops += QByteArray("q 1 0 0 1 0 0 cm " + name + " Do Q\n").repeated(uses);
    }
    objects << pdfStreamWith("/Type /XObject /Subtype /Form /BBox [-9 420 604 420.1] "
                             "/Group << /S /Transparency /K true >>", "");
    return a4Pdf(ops, "<< /XObject << " + names + ">> >>", objects);
}

// Forms nested `depth` deep, each using the next `uses` times, none with
// resources of its own: all named by the page, the innermost first, the
// page using the outermost.  Each reads the others with the page's
// resources, and those of a form reckoned ahead of the one using it are
// the same names.
QByteArray a4NestedFormsWithoutResourcesPdf(int depth, int uses)
{
    QList<QByteArray> forms;
    QByteArray names;
    for (int i = 0; i < depth; i++) {
        // Object 5 + i is /Fm<i>, using /Fm<i - 1>; /Fm0 a small fill.
        forms << pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 595 842]",
                               i > 0 ? ("/Fm" + QByteArray::number(i - 1) + " Do ").repeated(uses)
                                     : QByteArray("0 0 1 rg 50 50 1 1 re f"));
        names += "/Fm" + QByteArray::number(i) + " " + QByteArray::number(5 + i) + " 0 R ";
    }
    return a4Pdf("/Fm" + QByteArray::number(depth - 1) + " Do", "<< /XObject << " + names + ">> >>", forms);
}

// a4NestedFormsPdf's forms, the page's resources naming `names` other
// XObjects ahead of them (empty dictionaries the content never uses).
QByteArray a4NestedFormsAfterNamesPdf(int depth, int uses, int names)
{
    QByteArray others;
    others.reserve(names * 16);
    for (int i = 0; i < names; i++)
        others += "/A" + QByteArray::number(i) + " << >> ";
    return a4Pdf("/Fm1 Do", "<< /XObject << " + others + "/Fm1 5 0 R >> >>", nestedForms(depth, uses));
}

// A luminosity soft mask whose group uses forms nested `depth` deep as
// a4NestedFormsPdf's, in force over `fills` squares: MuPDF makes the mask,
// and reads the forms in it, again for each square.
// With `inForm`, the squares are in a form without a group of its own,
// used once under the mask: the mask is made for each square all the same.
QByteArray a4SoftMaskOfNestedFormsPdf(int depth, int uses, int fills, bool inForm = false)
{
    QList<QByteArray> objects{"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>",
                              pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 595 842] "
                                            "/Group << /S /Transparency /CS /DeviceGray >> "
                                            "/Resources << /XObject << /Fm1 7 0 R >> >>",
                                            "1 g 0 0 595 842 re f /Fm1 Do")};
    for (int i = 0; i < depth; i++)
        objects << pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /XObject << /Fm1 " +
                                     QByteArray::number(8 + i) + " 0 R >> >>",
                                 i + 1 < depth ? QByteArray("/Fm1 Do ").repeated(uses)
                                               : QByteArray("0 g 50 50 1 1 re f"));
    QByteArray squares;
    for (int i = 0; i < fills; i++)
        squares += QByteArray::number(100 + 20 * (i % 20)) + " " + QByteArray::number(400 + 20 * (i / 20)) +
                   " 15 15 re f ";
    if (inForm)
        return a4Pdf("/GS gs /Sq Do",
                     "<< /ExtGState << /GS 5 0 R >> /XObject << /Sq " + QByteArray::number(7 + depth) + " 0 R >> >>",
                     objects << pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 595 842]", squares));
    return a4Pdf("/GS gs " + squares, "<< /ExtGState << /GS 5 0 R >> >>", objects);
}

// An A4 page whose content is one form holding a red square painted
// through a luminosity soft mask (or filled and stroked with a tiling
// pattern) inside q ... Q, the square first or `last`, with 200,000 short
// strokes in the blue chosen before it and 8 lines of text: the mask or
// pattern is in force for the square alone.  With `bare`, the same in the
// page's own content, the mask's group drawing a form.  The mask's group
// and the pattern's 10 pt cell hold 200 small fills, as a drawing program
// writes them.
QByteArray a4SquareThroughMaskPdf(bool pattern, bool last, bool bare)
{
    const QByteArray square = pattern ? "q /Pattern cs /P scn /Pattern CS /P SCN 50 700 100 100 re B Q\n"
                                      : "q /GS gs 1 0 0 rg 50 700 100 100 re f Q\n";
    QByteArray body;
    body.reserve(6 << 20);
    body += "0 0 1 RG 0.2 w\n";
    if (!last)
        body += square;
    for (int i = 0; i < 200000; i++) {
        const QByteArray x = QByteArray::number(20 + i % 500), y = QByteArray::number(100 + i / 500 % 400);
        body += x + ' ' + y + " m " + QByteArray::number(22 + i % 500) + ' ' + QByteArray::number(101 + i / 500 % 400) +
                " l S\n";
    }
    body += "0 g BT /F1 12 Tf\n";
    for (int i = 0; i < 8; i++)
        body += "1 0 0 1 60 " + QByteArray::number(600 - 20 * i) + " Tm (Eight lines of text, drawn whole.) Tj\n";
    body += "ET\n";
    if (last)
        body += square;
    QByteArray cell;
    for (int i = 0; i < 200; i++)
        cell += "0.9 g " + QByteArray::number(i % 20 * 0.5) + " " + QByteArray::number(i / 20 * 0.5) + " 0.5 0.5 re f ";
    const QByteArray res = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> " +
                           QByteArray(pattern ? "/Pattern << /P 6 0 R >>" : "/ExtGState << /GS 6 0 R >>");
    QList<QByteArray> objects{
        pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << " + res + " >>", body),
        pattern ? pdfStreamWith("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                "/XStep 10 /YStep 10 /Resources << /XObject << /Fx 8 0 R >> >>",
                                "1 0 0 rg 0 0 5 5 re f /Fx Do " + cell)
                : QByteArray("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 7 0 R >> >>"),
        pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency "
                      "/CS /DeviceGray >> /Resources << /XObject << /Fx 8 0 R >> >>",
                      (bare ? "1 g 0 0 595 842 re f /Fx Do " : "1 g 0 0 595 842 re f ") + cell),
        pdfStreamWith("/Type /XObject /Subtype /Form /BBox [0 0 595 842]", "0.5 g 0 0 10 10 re f"),
    };
    if (bare)
        return a4Pdf(body, "<< " + res + " >>", objects);
    return a4Pdf("/Fm Do", "<< /XObject << /Fm 5 0 R >> >>", objects);
}

// A path over the 100 mm OFD page filled by a Gouraud shading of `points`
// points on the page's corners (each triangle half the page), or by the
// lattice form of them two a row; the red square first, a blue one after.
QByteArray gouraudPage(int points, bool lattice)
{
    QString pts;
    const char *corners[4] = {"0 0", "100 0", "0 100", "100 100"};
    for (int i = 0; i < points; i++) {
        const QStringList xy = QString(corners[lattice ? (i % 2) + 2 * (i / 2 % 2) : i % 3 + (i / 3) % 2]).split(' ');
        pts += QString("<ofd:Point X=\"%1\" Y=\"%2\"%3><ofd:Color Value=\"%4 0 255\"/></ofd:Point>")
                   .arg(xy[0], xy[1], lattice ? QString() : QString(" EdgeFlag=\"0\""))
                   .arg(i * 37 % 256);
    }
    const QString shd = lattice ? "<ofd:LaGourandShd VerticesPerRow=\"2\">" + pts + "</ofd:LaGourandShd>"
                                : "<ofd:GouraudShd>" + pts + "</ofd:GouraudShd>";
    return onePage(square(10, 10, 20, "255 0 0") +
                   "<ofd:PathObject ID=\"20\" Boundary=\"0 0 100 100\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor>" +
                   shd + "</ofd:FillColor><ofd:AbbreviatedData>M 0 0 L 100 0 L 100 100 L 0 100 C"
                   "</ofd:AbbreviatedData></ofd:PathObject>" + square(60, 60, 20, "0 0 255", 90))
        .bytes();
}

// `count` Highlight annotations whose appearance is a square of `side` mm
// (small by default) but whose box, multiplied with the page as a group,
// is the whole page.
QByteArray highlightsPage(int count, double side = 1)
{
    QString annots;
    for (int i = 0; i < count; i++)
        annots += QString("<ofd:Annot ID=\"%1\" Type=\"Highlight\"><ofd:Appearance Boundary=\"0 0 100 100\">%2"
                          "</ofd:Appearance></ofd:Annot>")
                      .arg(90000 + i)
                      .arg(square(side < 100 ? 50 : 0, side < 100 ? 50 : 0, side, "255 255 0", 91000 + i));
    return pageWithAnnots(square(10, 10, 20, "255 0 0"), annots);
}

// An A4 OFD page holding an emblem: a 10 mm square filled by an axial
// shading extended both ways, at (100, 140) mm.
QByteArray emblemPage()
{
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 210 297", 1));
    zip.add("Doc_0/DocumentRes.xml", resXml(QString()));
    zip.add("Doc_0/Pages/Page_0/Content.xml",
            pageXml("<ofd:Layer ID=\"2\" Type=\"Body\"><ofd:PathObject ID=\"20\" Boundary=\"100 140 10 10\" "
                    "Fill=\"true\" Stroke=\"false\"><ofd:FillColor><ofd:AxialShd MapType=\"Direct\" StartPoint=\"0 0\" "
                    "EndPoint=\"10 10\" Extend=\"3\"><ofd:Segment Position=\"0\"><ofd:Color Value=\"255 0 0\"/>"
                    "</ofd:Segment><ofd:Segment Position=\"1\"><ofd:Color Value=\"0 0 255\"/></ofd:Segment>"
                    "</ofd:AxialShd></ofd:FillColor><ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C"
                    "</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer>"));
    return zip.bytes();
}

// An A4 OFD page filled `count` times by a radial shading from radius 0 to
// `radius` mm about its middle, extended both ways, through a square of
// `side` mm about the middle (0: the whole page): MuPDF paints each as a
// fan of thin triangles about the middle (up to 4,096 for a large radius),
// each stepped over every row it crosses.  5,000 of them are 2.4 MB: read
// in pieces.
QByteArray radialFillsPage(int count, double radius, double side = 0)
{
    const QString box = side > 0 ? QString("%1 %2 %3 %3").arg(105 - side / 2).arg(148 - side / 2).arg(side)
                                 : QString("0 0 210 297");
    const QString path = side > 0 ? QString("M 0 0 L %1 0 L %1 %1 L 0 %1 C").arg(side)
                                  : QString("M 0 0 L 210 0 L 210 297 L 0 297 C");
    const double centreX = side > 0 ? side / 2 : 105, centreY = side > 0 ? side / 2 : 148;
    QString units;
    units.reserve(count * 480);
    for (int i = 0; i < count; i++)
        units += QString("<ofd:PathObject ID=\"%1\" Boundary=\"%2\" Fill=\"true\" Stroke=\"false\">"
                         "<ofd:FillColor><ofd:RadialShd MapType=\"Direct\" StartPoint=\"%3 %4\" "
                         "EndPoint=\"%5 %4\" StartRadius=\"0\" EndRadius=\"%6\" Extend=\"3\">"
                         "<ofd:Segment Position=\"0\"><ofd:Color Value=\"255 0 0\"/></ofd:Segment>"
                         "<ofd:Segment Position=\"1\"><ofd:Color Value=\"0 0 255\"/></ofd:Segment></ofd:RadialShd>"
                         "</ofd:FillColor><ofd:AbbreviatedData>%7</ofd:AbbreviatedData></ofd:PathObject>")
                     .arg(100 + i)
                     .arg(box)
                     .arg(centreX)
                     .arg(centreY)
                     .arg(centreX + i % 7)
                     .arg(radius)
                     .arg(path);
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 210 297", 1));
    zip.add("Doc_0/DocumentRes.xml", resXml(QString()));
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml("<ofd:Layer ID=\"2\" Type=\"Body\">" + units + "</ofd:Layer>"));
    return zip.bytes();
}

// The colour of the point (x, y) of a PDF page of 200 pt drawn whole at
// zoom (PDF's y grows upwards).
QRgb pdfPixel(const QImage &image, double x, double y, float zoom)
{
    const double k = 96.0 / 72 * zoom;
    return image.pixel(int(x * k), int((200 - y) * k)) | 0xff000000u;
}
} // namespace

class TestZelLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void pageTreeClaims_data();
    void pageTreeClaims();
    void memoryBudget();
    void oversizedPicture();
    void drawingWorkBudget();
    void glyphsCostMoreThanCommands();
    void largeGlyphsWeighedByTheirPixels_data();
    void largeGlyphsWeighedByTheirPixels();
    void compositeOverBudgetNotBegun();
    void coveredAreaCounts_data();
    void coveredAreaCounts();
    void longSegmentsCount_data();
    void longSegmentsCount();
    void everyDrawingPays_data();
    void everyDrawingPays();
    void drawingTimeLimit();
    void heavyPathUsedOften();
    void pathsWeighedAlikeAtEveryTurn();
    void drawingRoads_data();
    void drawingRoads();
    void foreseenPastItsTime_data();
    void foreseenPastItsTime();
    void contentReadAgainForeseen_data();
    void contentReadAgainForeseen();
    void formsReadOnceNotScanned_data();
    void formsReadOnceNotScanned();
    void maskInForceForOnePaintingDrawnWhole_data();
    void maskInForceForOnePaintingDrawnWhole();
    void manyLightObjectsDrawnWhole();
    void wideRadialShadingsEndEarly_data();
    void wideRadialShadingsEndEarly();
    void listsCutAfterAnEarlyEndGetTheEarlyTime_data();
    void listsCutAfterAnEarlyEndGetTheEarlyTime();
    void everyKindOfCallWeighed_data();
    void everyKindOfCallWeighed();
    void type3GlyphsPrinted_data();
    void type3GlyphsPrinted();
    void type3GlyphLeftOutOfItsFont();
    void type3FontsNestedDrawn_data();
    void type3FontsNestedDrawn();
    void realContentOfEachKindDrawnWhole_data();
    void realContentOfEachKindDrawnWhole();
    void sharedFixtures_data();
    void sharedFixtures();
    void clipsInForce();
    void clipsDeeperThanAListNarrows();
    void largeScanIsDrawn();
    void groupsInForce();
    void templatesNamingThePage();
    void entriesReadAgainCountOnce();
    void annotationListReadOnce();
    void contentPastThePackageTotal();
    void structurePastThePackageTotal();
    void entryNamedByManyResources_data();
    void entryNamedByManyResources();
    void contentPastTheDocumentTotal();

private:
    zel_document_s *openFile(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void TestZelLimits::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

zel_document_s *TestZelLimits::openFile(const QString &name, const QByteArray &bytes)
{
    return openNamed(m_dir, name, bytes);
}

// The page count is what the tree really reaches: every caller that lists
// pages (ovdraw, page ranges, print dialogs) sizes its tables by it.
void TestZelLimits::pageTreeClaims_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<int>("pages");
    QTest::newRow("a count of two billion") << pdfWithPageTree("3 0 R", "2000000000") << 1;
    QTest::newRow("a cycle and a huge count")
        << pdfWithPageTree("3 0 R 5 0 R", "2000000000",
                           {"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 5 0 R 3 0 R] /Count 1999999999 >>"})
        << 2;
    QTest::newRow("a truthful count") << pdfWithPageTree("3 0 R", "1") << 1;
}

void TestZelLimits::pageTreeClaims()
{
    QFETCH(QByteArray, pdf);
    QFETCH(int, pages);
    zel_document_s *doc = openFile(QString("tree-%1.pdf").arg(QTest::currentDataTag()), pdf);
    QVERIFY(doc);
    QCOMPARE(zel_count_pages(doc), pages);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QCOMPARE(image.size(), QSize(267, 267));
    QCOMPARE(image.pixel(40, 267 - 40) | 0xff000000u, kRed);
    QVERIFY(!zel_load_page(doc, pages + 1));
    QCOMPARE(zel_get_last_error(doc), zel_result(ZEL_ERROR_PAGE));
    zel_close_document(doc);
}

// Memory is counted per document.  What the renderer cannot get within the
// budget is left out of the picture, which the engine then calls
// incomplete; a page whose content cannot even be read within it fails
// with ZEL_ERROR_MEMORY.  Either way the document stays usable.
void TestZelLimits::memoryBudget()
{
    // A group (the composite's Alpha) over the whole page: drawing it takes
    // a picture of the area drawn, about 36 MB at zoom 8.
    const QString units = "<ofd:CompositeObject ID=\"4\" ResourceID=\"20\" Alpha=\"128\" "
                          "Boundary=\"0 0 100 100\"/>";
    const QString res = "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"20\" Width=\"100\" "
                        "Height=\"100\"><ofd:Content>" + square(0, 0, 100, "255 0 0") +
                        "</ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits>";
    const QByteArray package = onePage(units, res).bytes();

    zel_library_set_memory_budget(16 << 20);
    zel_document_s *doc = openPackage(m_dir, package);
    zel_library_set_memory_budget(0);
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    const float side = px(100);
    zel_result rc = -1;
    QVERIFY(!zeltestRender(page, QRectF(0, 0, side, side), 8.0f, 0, &rc).isNull());
    QCOMPARE(rc, zel_result(0));
    auto missing = incomplete(doc);
    QCOMPARE(missing.first, 1);
    QVERIFY2(missing.second.contains("memory budget of 16 MiB"), missing.second.constData());

    const QImage small = zeltestRender(page, QRectF(0, 0, side, side), 1.0f, 0, &rc);
    QCOMPARE(rc, zel_result(0));
    QCOMPARE(pixelAt(small, 50, 50), qRgb(255, 127, 127));
    QCOMPARE(incomplete(doc).first, 0);
    zel_drop_page(page);
    zel_close_document(doc);

    // Documents opened later have the default budget again.
    doc = openPackage(m_dir, package);
    QVERIFY(doc);
    page = zel_load_page(doc, 1);
    QVERIFY(!zeltestRender(page, QRectF(0, 0, side, side), 8.0f, 0, &rc).isNull());
    QCOMPARE(incomplete(doc).first, 0);
    zel_drop_page(page);
    zel_close_document(doc);

    // Page 1 uses a path of a quarter of a million points five times: more
    // than 8 MB to hold, though each point is a step down its own row (the
    // CTM squeezes it into 90 mm), cheap to fill.  Page 2 is plain.
    QString path = "M 0 0";
    for (int i = 0; i < 240000; i++)
        path += QString(" L %1 %2").arg(i % 2).arg(i);
    QString uses;
    for (int i = 0; i < 5; i++)
        uses += "<ofd:CompositeObject ID=\"6\" ResourceID=\"21\"/>";
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 100 100", 2));
    zip.add("Doc_0/DocumentRes.xml",
            resXml("<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"21\" Width=\"10\" Height=\"10\">"
                   "<ofd:Content><ofd:PathObject ID=\"7\" CTM=\"1 0 0 0.000375 0 0\" Fill=\"true\" "
                   "Stroke=\"false\"><ofd:AbbreviatedData>" + path +
                   "</ofd:AbbreviatedData></ofd:PathObject></ofd:Content></ofd:CompositeGraphicUnit>"
                   "</ofd:CompositeGraphicUnits>"));
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml("<ofd:Layer ID=\"2\">" + uses + "</ofd:Layer>"));
    zip.add("Doc_0/Pages/Page_1/Content.xml",
            pageXml("<ofd:Layer ID=\"2\">" + square(10, 10, 20, "255 0 0") + "</ofd:Layer>"));
    zel_library_set_memory_budget(8 << 20);
    doc = openPackage(m_dir, zip.bytes());
    zel_library_set_memory_budget(0);
    QVERIFY(doc);
    page = zel_load_page(doc, 1);
    QVERIFY(page);
    zel_pixmap *pix = nullptr;
    QCOMPARE(zel_page_get_custom_pixmap(page, &pix, 0, 0, side, side, 1.0f, 0), zel_result(ZEL_ERROR_MEMORY));
    QVERIFY(!pix);
    char *msg = zel_get_error_msg(doc, ZEL_ERROR_MEMORY);
    QVERIFY2(QByteArray(msg).contains("memory budget of 8 MiB"), msg);
    zel_free(msg);
    zel_drop_page(page);
    QCOMPARE(pixelAt(zeltestRenderPage(doc, 2, 1.0f, 0.0f), 20, 20), kRed);
    zel_close_document(doc);
}

// A picture is measured before anything of it is decoded: one of 16384 x
// 16384 pixels (used as picture and as its own mask) is left out, the rest
// of the page is drawn, and the page says what is missing.
void TestZelLimits::oversizedPicture()
{
    Zip zip = onePage(square(10, 10, 20, "255 0 0") +
                          "<ofd:ImageObject ID=\"5\" ResourceID=\"30\" ImageMask=\"30\" "
                          "Boundary=\"40 40 50 50\" CTM=\"50 0 0 50 0 0\"/>",
                      "<ofd:MultiMedias><ofd:MultiMedia ID=\"30\" Type=\"Image\">"
                      "<ofd:MediaFile>huge.png</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>");
    const QByteArray png = hugeBlackPng(16384, 16384);
    QVERIFY(png.size() < 100 * 1024);
    zip.add("Doc_0/Res/huge.png", png);
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QVERIFY(!image.isNull());
    QCOMPARE(pixelAt(image, 20, 20), kRed);
    QCOMPARE(pixelAt(image, 60, 60), kWhite);
    const auto missing = incomplete(doc);
    QCOMPARE(missing.first, 1);
    QVERIFY2(missing.second.contains("16384 x 16384"), missing.second.constData());
    zel_close_document(doc);
}

// A scan is a JPEG of tens of millions of pixels, decoded at the size it
// is drawn (down to an eighth): one of 6,000 x 7,600 drawn whole at zoom 1
// and 4, not left out as if it were decoded whole.
void TestZelLimits::largeScanIsDrawn()
{
    QImage scan(6000, 7600, QImage::Format_Grayscale8);
    scan.fill(0);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(scan.save(&buffer, "JPG", 90));
    }
    Zip zip = onePage(square(10, 10, 20, "255 0 0") +
                          "<ofd:ImageObject ID=\"5\" ResourceID=\"30\" Boundary=\"40 40 50 50\" "
                          "CTM=\"50 0 0 50 0 0\"/>",
                      "<ofd:MultiMedias><ofd:MultiMedia ID=\"30\" Type=\"Image\">"
                      "<ofd:MediaFile>scan.jpg</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>");
    zip.add("Doc_0/Res/scan.jpg", jpeg);
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    for (const float zoom : {1.0f, 4.0f}) {
        MX_FAILURE_CONTEXT("at zoom %g", double(zoom));
        const QImage image = zeltestRenderPage(doc, 1, zoom, 0.0f);
        QVERIFY(!image.isNull());
        const auto missing = incomplete(doc);
        QVERIFY2(missing.first == 0, missing.second.constData());
        const QRgb scanned = image.pixel(int(px(65) * zoom), int(px(65) * zoom)) | 0xff000000u;
        QVERIFY2(scanned == 0xff000000u, qPrintable(QString("the scan's middle is #%1 at zoom %2, not black")
                                                        .arg(scanned & 0xffffff, 6, 16, QChar('0'))
                                                        .arg(zoom)));
    }
    zel_close_document(doc);
}

// Work is bounded, not objects: one path of a quarter of a million
// commands used a thousand times through composite units stops at the
// drawing's clock, for drawing and for the page's text alike.
void TestZelLimits::drawingWorkBudget()
{
    const QString commands = "M 0 0 L 1 1 " + QString(249990, QChar('C'));
    QString res = "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"40\" Width=\"10\" Height=\"10\">"
                  "<ofd:Content><ofd:PathObject ID=\"41\"><ofd:AbbreviatedData>" + commands +
                  "</ofd:AbbreviatedData></ofd:PathObject></ofd:Content></ofd:CompositeGraphicUnit>";
    for (int level = 1; level <= 3; level++) {
        QString uses;
        for (int i = 0; i < 10; i++)
            uses += QString("<ofd:CompositeObject ID=\"42\" ResourceID=\"%1\"/>").arg(39 + level);
        res += QString("<ofd:CompositeGraphicUnit ID=\"%1\" Width=\"10\" Height=\"10\"><ofd:Content>%2"
                       "</ofd:Content></ofd:CompositeGraphicUnit>").arg(40 + level).arg(uses);
    }
    res += "</ofd:CompositeGraphicUnits>";
    const QString units = square(10, 10, 20, "255 0 0") +
                          "<ofd:CompositeObject ID=\"45\" ResourceID=\"43\"/>" +
                          square(60, 60, 20, "255 0 0", 44);
    zel_document_s *doc = openPackage(m_dir, onePage(units, res).bytes());
    QVERIFY(doc);
    TimeLimit limit(kShortLimit);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QCOMPARE(pixelAt(image, 14, 26), kRed); // before the clock ran out, off the path's diagonal
    QCOMPARE(pixelAt(image, 70, 70), kWhite);
    QVERIFY2(incomplete(doc).second.contains(kByClock), incomplete(doc).second.constData());

    bool ok = false;
    pageGlyphs(doc, 1, &ok);
    QVERIFY(ok);
    QCOMPARE(incomplete(doc).first, 1);
    zel_close_document(doc);
}

// Text of 2,000,000 glyphs, which a DeltaX run makes of two megabytes, is
// made in several calls and cut short between them by the clock instead of
// keeping the page busy.
void TestZelLimits::glyphsCostMoreThanCommands()
{
    const QString code = QString("<ofd:TextCode X=\"0\" Y=\"50\" DeltaX=\"g 99999 0.001\">%1</ofd:TextCode>")
                             .arg(QString(100000, QChar('a')));
    QString units = square(10, 10, 20, "255 0 0");
    for (int i = 0; i < 20; i++)
        units += QString("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"2\" Size=\"3\">%2"
                         "</ofd:TextObject>").arg(20 + i).arg(code);
    units += square(60, 60, 20, "255 0 0", 44);
    zel_document_s *doc = openPackage(m_dir, onePage(units, fonts()).bytes());
    QVERIFY(doc);
    checkCutShort(doc, 70, 70);
    zel_close_document(doc);
}

void TestZelLimits::largeGlyphsWeighedByTheirPixels_data()
{
    QTest::addColumn<QByteArray>("embedded"); // the font file; none: an installed font stands in
    QTest::addColumn<double>("emPx");
    QTest::addColumn<bool>("outlinesRead");
    // An installed font standing in for a name: its glyphs are not
    // hostile, and FreeType reads each outline the glyph cache takes
    // anyway; reading it again to weigh it cost a printed page of
    // headings 12 % more.
    QTest::newRow("installed, 60 px") << QByteArray() << 60.0 << false;
    QTest::newRow("installed, 128 px") << QByteArray() << 128.0 << false;
    QTest::newRow("installed, 250 px") << QByteArray() << 250.0 << false;
    // Too large for the glyph cache: filled as a path at each use.
    QTest::newRow("installed, 400 px") << QByteArray() << 400.0 << true;
    // The document's own small font whose one glyph has 30,000 points:
    // past what its bytes allow at that size, whole or glyph by glyph.
    const QByteArray zigzag = ZigZagFont::font(30000);
    QTest::newRow("small font of 30,000 points, 128 px") << zigzag << 128.0 << true;
    // A document's font of 300 KB (a CJK subset) past what a program of
    // its size may be at 60 px, drawing one plain glyph of a few bytes:
    // the glyph's bytes are what is rasterised.
    const QByteArray padded = ZigZagFont::fontOf(ZigZagFont::bar(0, 700), 4) + QByteArray(300 * 1024, '\0');
    QTest::newRow("300 KB font, a plain glyph, 60 px") << padded << 60.0 << false;
    QTest::newRow("300 KB font, a plain glyph, 200 px") << padded << 200.0 << false;
}

// Glyphs the glyph cache takes, of a font that cannot be hostile, are
// weighed by the pixels they cover without their outlines being read:
// each as many glyphs of the light size as its em holds, however often it
// comes again (each is painted again).  Others are weighed by their
// outlines.
void TestZelLimits::largeGlyphsWeighedByTheirPixels()
{
    QFETCH(QByteArray, embedded);
    QFETCH(double, emPx);
    QFETCH(bool, outlinesRead);
    const int glyphs = 200;
    const double size = emPx * 25.4 / 96; // mm, at zoom 1
    const QString cg = embedded.isEmpty()
                           ? QString()
                           : QString("<ofd:CGTransform CodePosition=\"0\" CodeCount=\"%1\" GlyphCount=\"%1\">"
                                     "<ofd:Glyphs>%2</ofd:Glyphs></ofd:CGTransform>")
                                 .arg(glyphs)
                                 .arg(QString("1 ").repeated(glyphs).trimmed());
    const QString units = QString("<ofd:TextObject ID=\"20\" Boundary=\"0 0 100 100\" Font=\"%1\" Size=\"%2\">"
                                  "%3<ofd:TextCode X=\"0\" Y=\"60\" DeltaX=\"g %4 0.2\">%5</ofd:TextCode>"
                                  "</ofd:TextObject>")
                              .arg(embedded.isEmpty() ? 1 : 3)
                              .arg(size, 0, 'f', 3)
                              .arg(cg)
                              .arg(glyphs - 1)
                              .arg(QString(glyphs, QChar(0x6c49)));
    Zip zip = onePage(units, fonts("<ofd:Font ID=\"3\" FontName=\"Own\"><ofd:FontFile>own.ttf</ofd:FontFile>"
                                   "</ofd:Font>"));
    if (!embedded.isEmpty())
        zip.add("Doc_0/Res/own.ttf", embedded);
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    const int before = zel_get_glyph_outlines_read_for_test();
    TimeLimit limit(600000);
    QVERIFY(!zeltestRenderPage(doc, 1, 1.0f, 0.0f).isNull());
    char last[160] = "";
    const int read = zel_get_glyph_outline_read_said_for_test(last, sizeof last) - before;
    // The row's glyph: the document's own font's glyph 1, or the
    // installed font's glyph for U+6C49.
    const QString glyph = QString("%1 at %2 px")
                              .arg(embedded.isEmpty() ? "U+6C49 of the installed font standing in" : "glyph 1 of own.ttf")
                              .arg(emPx);
    QVERIFY2(outlinesRead ? read > 0 : read == 0,
             qPrintable(outlinesRead
                            ? QString("no outline read to weigh %1").arg(glyph)
                            : QString("%1 outlines read to weigh %2, the last %3").arg(read).arg(glyph).arg(last)));
    if (!outlinesRead) {
        const double light = glyphs * 16.0 * qMax(1.0, emPx * emPx / (64.0 * 64.0));
        const double work = zel_document_get_drawing_work(doc);
        QVERIFY2(work >= light * 0.95,
                 qPrintable(QString("%1 units for glyphs whose pixels weigh %2").arg(work).arg(light)));
    }
    zel_close_document(doc);
}

// Composite units that use each other ten times over six levels ask for
// two thousand million path commands from a few kilobytes: the clock ends
// them, and the page says it was cut.
void TestZelLimits::compositeOverBudgetNotBegun()
{
    const QString res = OfdTest::compositeUnitsTenTimesSixDeep("255 0 0");
    const QString units = square(10, 10, 20, "255 0 0") +
                          "<ofd:CompositeObject ID=\"53\" ResourceID=\"56\" Boundary=\"40 40 20 20\"/>" +
                          square(70, 70, 20, "255 0 0", 54);
    zel_document_s *doc = openPackage(m_dir, onePage(units, res).bytes());
    QVERIFY(doc);
    checkCutShort(doc, 80, 80);
    zel_close_document(doc);
}

void TestZelLimits::coveredAreaCounts_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("resources");
    // Composite units that use each other ten times over three levels,
    // twice: two thousand uses of the innermost unit, from a few bytes.
    const QString twice = QString(kPlainUse).arg(63).repeated(2);
    // Plain fills are the cheapest: twenty thousand of them.
    QTest::newRow("page-sized fills") << QString(kPlainUse).arg(63).repeated(20)
                                      << amplified(square(0, 0, 100, "0 0 255", 71), kPlainUse);
    // Each use of a translucent unit is a group: a picture of the page
    // made and blended again.
    QTest::newRow("page-sized groups")
        << twice
        << amplified(square(0, 0, 100, "0 0 255", 71),
                     "<ofd:CompositeObject ID=\"70\" ResourceID=\"%1\" Boundary=\"0 0 100 100\" Alpha=\"250\"/>");
    QTest::newRow("page-sized pictures")
        << twice
        << "<ofd:MultiMedias><ofd:MultiMedia ID=\"80\" Type=\"Image\"><ofd:MediaFile>blue.png</ofd:MediaFile>"
           "</ofd:MultiMedia></ofd:MultiMedias>" +
               amplified("<ofd:ImageObject ID=\"71\" Boundary=\"0 0 100 100\" CTM=\"100 0 0 100 0 0\" "
                         "ResourceID=\"80\"/>",
                         kPlainUse);
    // Three thousand glyphs each larger than the page: few for the glyph
    // count, minutes for the renderer when there are tens of thousands.
    QString glyphs;
    for (int i = 0; i < 3; i++)
        glyphs += QString("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"2\" Size=\"400\">"
                          "<ofd:FillColor Value=\"0 0 255\"/><ofd:TextCode X=\"-50\" Y=\"300\" "
                          "DeltaX=\"g 999 0\">%2</ofd:TextCode></ofd:TextObject>")
                      .arg(72 + i)
                      .arg(QString(1000, QChar('W')));
    QTest::newRow("page-sized glyphs") << glyphs << fonts();
}

// A page whose few objects each cover it, drawn over and over, costs the
// renderer by the pixels they cover: its clock cuts it short and it says
// so.  What comes before the cut is drawn (the red square first, under as
// many of the blue objects as the clock let through), what comes after
// it is not (the red square after them).
void TestZelLimits::coveredAreaCounts()
{
    QFETCH(QString, units);
    QFETCH(QString, resources);
    Zip zip = onePage(square(10, 10, 20, "255 0 0", 89) + units + square(60, 60, 20, "255 0 0", 90), resources);
    QImage blue(4, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    zip.add("Doc_0/Res/blue.png", pngOf(blue));
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    TimeLimit limit(kShortLimit);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QVERIFY(!image.isNull());
    // Red, blue, or the one through the other; never the page's white.
    const QRgb first = pixelAt(image, 20, 20);
    QVERIFY2(qGreen(first) <= 8 && qRed(first) + qBlue(first) >= 240,
             qPrintable(QString("the first square shows #%1").arg(first & 0xffffff, 6, 16, QChar('0'))));
    QVERIFY(pixelAt(image, 70, 70) != kRed);
    const auto missing = incomplete(doc);
    QCOMPARE(missing.first, 1);
    QVERIFY2(missing.second.contains(kByClock), missing.second.constData());
    zel_close_document(doc);
}

void TestZelLimits::longSegmentsCount_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("resources");
    QTest::addColumn<QString>("templates");
    QTest::addColumn<QString>("uses");
    QTest::addColumn<QString>("templateLayer");
    // 20,000 commands in all, a four-hundredth of the budget in commands;
    // each path is drawn when it fits, none is cut in the middle.
    QString paths;
    for (int i = 0; i < 40; i++)
        paths += pageCrossingPath(71 + i, 500);
    QTest::newRow("stroked paths") << paths << QString() << QString() << QString() << QString();
    // The unit's path is counted each time the unit is drawn.
    QTest::newRow("composite unit drawn many times")
        << QString("<ofd:CompositeObject ID=\"70\" ResourceID=\"60\" Boundary=\"0 0 100 100\"/>").repeated(40)
        << "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"60\" Width=\"100\" Height=\"100\">"
           "<ofd:Content>" + pageCrossingPath(61, 500) + "</ofd:Content></ofd:CompositeGraphicUnit>"
           "</ofd:CompositeGraphicUnits>"
        << QString() << QString() << QString();
    // So is a template's, each time the page names it.
    QTest::newRow("template named many times")
        << QString() << QString()
        << "<ofd:TemplatePage ID=\"500\" BaseLoc=\"Tpl_0/Content.xml\"/>"
        << QString("<ofd:Template TemplateID=\"500\"/>").repeated(40)
        << "<ofd:Layer ID=\"2\">" + square(10, 10, 20, "255 0 0", 89) + pageCrossingPath(61, 500) + "</ofd:Layer>";
}

// Lines that cross the page cost the rasteriser by their length, not by
// their count: a page of such lines, few in commands, kept a window busy
// for minutes.  Its clock cuts it short (what comes first, the red square
// at the top, and the lines are drawn as far as it goes, the red square
// after them is not) and it says so.
void TestZelLimits::longSegmentsCount()
{
    QFETCH(QString, units);
    QFETCH(QString, resources);
    QFETCH(QString, templates);
    QFETCH(QString, uses);
    QFETCH(QString, templateLayer);
    const QString first = templateLayer.isEmpty() ? square(10, 10, 20, "255 0 0", 89) : QString();
    Zip zip = onePage(first + units + square(60, 60, 20, "255 0 0", 90), resources, templates, uses);
    if (!templateLayer.isEmpty())
        zip.add("Doc_0/Tpl_0/Content.xml", pageXml(templateLayer));
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    TimeLimit limit(kShortLimit);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QVERIFY(!image.isNull());
    QCOMPARE(pixelAt(image, 14, 26), kRed); // off the lines that cross it
    QVERIFY(pixelAt(image, 70, 70) != kRed);
    const auto missing = incomplete(doc);
    QCOMPARE(missing.first, 1);
    QVERIFY2(missing.second.contains(kByClock), missing.second.constData());
    zel_close_document(doc);
}

void TestZelLimits::everyDrawingPays_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("resources");
    QTest::addColumn<bool>("zigzagFont");
    // What the drawing's bound meets first ("": the clock), and where.
    QTest::addColumn<QString>("heavyCall");
    // Text as a clip is rasterised as its glyphs' outlines, every one of
    // them each time: a few such clips of 50,000 glyphs crowded on the same
    // rows kept a window busy for minutes.
    QString clips;
    for (int i = 0; i < 3; i++)
        clips += clippedSquare(20 + i, "<ofd:Clip>" + textArea(50000) + "</ofd:Clip>");
    QTest::newRow("text clips") << clips << fonts() << false << "(at a text clip)";
    QString unions;
    for (int i = 0; i < 3; i++)
        unions += clippedSquare(20 + i, "<ofd:Clip><ofd:Area><ofd:Path><ofd:AbbreviatedData>M 0 0 L 1 0 L 1 1 C"
                                        "</ofd:AbbreviatedData></ofd:Path></ofd:Area>" + textArea(50000) +
                                        "</ofd:Clip>");
    // The union's text is weighed as the text clip it is, before its
    // outline is made: weighing the union's path alone comes too late.
    QTest::newRow("union clips with text") << unions << fonts() << false << "(at a text clip)";
    QTest::newRow("text clip in a composite unit used many times")
        << QString("<ofd:CompositeObject ID=\"30\" ResourceID=\"60\" Boundary=\"0 0 100 100\"/>").repeated(60)
        << fonts() + "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"60\" Width=\"100\" "
                     "Height=\"100\"><ofd:Content>" +
               clippedSquare(61, "<ofd:Clip>" + textArea(2000) + "</ofd:Clip>") +
               "</ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits>"
        << false << QString();
    // A glyph is weighed by its outline: one of 30,000 points, each edge
    // across its em, drawn 90 mm high, is heavier than a page of text.
    const QString cg = "<ofd:CGTransform CodePosition=\"0\" CodeCount=\"1\" GlyphCount=\"1\">"
                       "<ofd:Glyphs>1</ofd:Glyphs></ofd:CGTransform>";
    QTest::newRow("glyph of 30,000 points")
        << QString("<ofd:TextObject ID=\"20\" Boundary=\"0 0 100 100\" Font=\"3\" Size=\"90\">" + cg +
                   "<ofd:TextCode X=\"0\" Y=\"95\">A</ofd:TextCode></ofd:TextObject>")
        << fonts("<ofd:Font ID=\"3\" FontName=\"ZigZag\"><ofd:FontFile>zigzag.ttf</ofd:FontFile></ofd:Font>")
        << true << "(at a glyph)";
    // Lines that cross the page are weighed by the rows they cross: one
    // path of 30,000 such lines, stroked or filled.
    QTest::newRow("long stroked segments") << topToBottomPath(20, 30000, false) << QString() << false
                                           << "(at a path)";
    QTest::newRow("long filled segments") << topToBottomPath(20, 30000, true) << QString() << false
                                          << "(at a path)";
    // A mesh shading is drawn triangle by triangle, however small: one of
    // 100,000 points filling a 1 mm square, used a hundred times.
    QString points;
    for (int i = 0; i < 100000; i++)
        points += QString("<ofd:Point X=\"%1\" Y=\"%2\"%3><ofd:Color Value=\"%4 0 0\"/></ofd:Point>")
                      .arg(i * 7 % 1000 / 100.0)
                      .arg(i * 13 % 1000 / 100.0)
                      .arg(i < 3 ? QString() : QString(" EdgeFlag=\"%1\"").arg(1 + i % 2))
                      .arg(i % 256);
    QTest::newRow("mesh shading used many times")
        << QString("<ofd:CompositeObject ID=\"30\" ResourceID=\"60\" Boundary=\"30 30 1 1\"/>").repeated(100)
        << "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"60\" Width=\"10\" Height=\"10\">"
           "<ofd:Content><ofd:PathObject ID=\"61\" Boundary=\"0 0 10 10\" Fill=\"true\"><ofd:FillColor>"
           "<ofd:GouraudShd>" + points + "</ofd:GouraudShd></ofd:FillColor><ofd:AbbreviatedData>"
           "M 0 0 L 10 0 L 10 10 L 0 10 C</ofd:AbbreviatedData></ofd:PathObject></ofd:Content>"
           "</ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits>"
        << false << QString();
}

// Whatever road a drawing takes to the renderer (a clip made of text, a
// glyph of a font, a path), it is bounded: one call too heavy to be
// interrupted is left out by its weight (the rest of the page is drawn, the
// red square after it too), and many calls that each fit end at the
// drawing's clock; either way the page says what it left out.
void TestZelLimits::everyDrawingPays()
{
    QFETCH(QString, units);
    QFETCH(QString, resources);
    QFETCH(bool, zigzagFont);
    QFETCH(QString, heavyCall);
    Zip zip = onePage(square(10, 10, 20, "255 0 0") + units + square(60, 60, 20, "255 0 0", 90), resources);
    if (zigzagFont)
        zip.add("Doc_0/Res/zigzag.ttf", ZigZagFont::font(30000));
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    if (heavyCall.isEmpty()) {
        checkCutShort(doc, 70, 70);
    } else {
        // Left out by its weight, not by the clock, which a slow build
        // reaches too, weighed or not.
        TimeLimit limit(600000);
        const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
        QCOMPARE(pixelAt(image, 20, 20), kRed);
        QCOMPARE(pixelAt(image, 70, 70), kRed);
        const QByteArray why = incomplete(doc).second;
        QVERIFY2(why.contains(kByWeight) && why.contains(heavyCall.toUtf8()), why.constData());
    }
    zel_close_document(doc);
}

// The processor time of a page's drawing: past it the page is cut short
// and says so, whether the clock runs out while the page is recorded or
// while its recorded lists are drawn into pixels.  The limit is the
// library's setting; a page of 20,000 small squares takes far more than
// the millisecond it is lowered to here, and is drawn whole under the
// default.
void TestZelLimits::drawingTimeLimit()
{
    QString units = square(10, 10, 20, "255 0 0");
    for (int i = 0; i < 20000; i++)
        units += square(40 + i % 50 * 0.2, 40, 0.2, "0 0 255", 100 + i);
    units += square(60, 60, 20, "255 0 0", 90);
    const QByteArray package = onePage(units).bytes();
    // A quarter of what the page takes drawn whole here, once the process
    // has drawn it (its fonts and caches warm): however fast or loaded the
    // machine, the clock runs out well after the first square and well
    // before the last.
    double whole = 0;
    for (int run = 0; run < 2; run++) {
        zel_document_s *doc = openPackage(m_dir, package);
        QVERIFY(doc);
        const double start = threadMs();
        zeltestRenderPage(doc, 1, 0.25f, 0.0f);
        whole = threadMs() - start;
        zel_close_document(doc);
    }
    const qint64 limitMs = qMax<qint64>(1, qint64(whole / 4));
    for (const bool recorded : {false, true}) {
        zel_document_s *doc = openPackage(m_dir, package);
        QVERIFY(doc);
        if (recorded) {
            // Recorded whole first, by a small picture; then the lists'
            // replay into the larger one is what the clock cuts.
            zeltestRenderPage(doc, 1, 0.05f, 0.0f);
            QCOMPARE(incomplete(doc).first, 0);
        }
        QImage image;
        {
            TimeLimit limit(limitMs);
            image = zeltestRenderPage(doc, 1, 0.25f, 0.0f);
        }
        const QByteArray run = recorded ? "lists recorded first" : "lists recorded by the drawing";
        QVERIFY2((image.pixel(px(20) / 4, px(20) / 4) | 0xff000000u) == kRed, (run + ": no red square before the cut").constData());
        QVERIFY2((image.pixel(px(70) / 4, px(70) / 4) | 0xff000000u) == kWhite, (run + ": drawn past the cut").constData());
        auto missing = incomplete(doc);
        QVERIFY2(missing.first == 1 && missing.second.contains(kByClock),
                 (run + ": page " + QByteArray::number(missing.first) + " named: " + missing.second).constData());
        zel_close_document(doc);
    }

    zel_document_s *doc = openPackage(m_dir, package);
    QVERIFY(doc);
    const QImage image = zeltestRenderPage(doc, 1, 0.25f, 0.0f);
    QCOMPARE(image.pixel(px(70) / 4, px(70) / 4) | 0xff000000u, kRed);
    QCOMPARE(incomplete(doc).first, 0);
    zel_close_document(doc);
}

// A path left out for its weight, drawn again through the same matrix by
// a composite unit used five thousand times, is left out again without
// being read and weighed anew: the square after it is drawn within a
// clock far shorter than five thousand readings of it take.
// A 200 x 200 pt PDF page filled with one path that a quarter turn about
// the page's centre maps onto itself: 400 squares (lines along the axes,
// closed), 400 diamonds and 100 circles of four curves each.  `cm` goes
// before it.
QByteArray pdfWithTurningPath(const QByteArray &cm)
{
    QByteArray ops = cm + " 0 0 1 rg";
    auto n = [](double v) { return QByteArray::number(v, 'f', 3); };
    for (int i = 0; i < 20; i++) {
        for (int j = 0; j < 20; j++) {
            const double x = 100 + (i - 9.5) * 9, y = 100 + (j - 9.5) * 9;
            ops += " " + n(x - 3) + " " + n(y - 3) + " m " + n(x + 3) + " " + n(y - 3) + " l " + n(x + 3) + " " +
                   n(y + 3) + " l " + n(x - 3) + " " + n(y + 3) + " l h";
            ops += " " + n(x) + " " + n(y - 4) + " m " + n(x + 4) + " " + n(y) + " l " + n(x) + " " + n(y + 4) +
                   " l " + n(x - 4) + " " + n(y) + " l h";
        }
    }
    const double k = 0.5523 * 8;
    for (int i = 0; i < 10; i++) {
        for (int j = 0; j < 10; j++) {
            const double x = 100 + (i - 4.5) * 18, y = 100 + (j - 4.5) * 18;
            ops += " " + n(x + 8) + " " + n(y) + " m";
            ops += " " + n(x + 8) + " " + n(y + k) + " " + n(x + k) + " " + n(y + 8) + " " + n(x) + " " + n(y + 8) + " c";
            ops += " " + n(x - k) + " " + n(y + 8) + " " + n(x - 8) + " " + n(y + k) + " " + n(x - 8) + " " + n(y) + " c";
            ops += " " + n(x - 8) + " " + n(y - k) + " " + n(x - k) + " " + n(y - 8) + " " + n(x) + " " + n(y - 8) + " c";
            ops += " " + n(x + k) + " " + n(y - 8) + " " + n(x + 8) + " " + n(y - k) + " " + n(x + 8) + " " + n(y) + " c h";
        }
    }
    ops += " f";
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        MirvexTest::pdfStream(ops),
    });
}

// A path is weighed from MuPDF's own arrays of it, as MuPDF's walk over
// it would give it to the measure, and through a matrix that keeps the
// axes in the path's own units: the path turned by quarter turns weighs
// what it weighs a hair off them (measured point by point on the device).
void TestZelLimits::pathsWeighedAlikeAtEveryTurn()
{
    // The arrays are read with the MuPDF whose layout the engine knows;
    // with another, every path is walked (and weighed the same).
    if (QByteArray(zel_library_get_version()).contains("(MuPDF 1.21")) {
        char said[512] = "";
        const int otherwise = zel_check_path_reading_said_for_test(said, sizeof said);
        QVERIFY2(otherwise == 0,
                 qPrintable(QString("%1 of 200 paths read otherwise than MuPDF walks them (-1: every path walked): %2")
                                .arg(otherwise)
                                .arg(said)));
    }
    const QList<QPair<QString, QByteArray>> turns = {
        {"not turned", ""},
        {"a quarter turn", "0 1 -1 0 200 0 cm"},
        {"a half turn", "-1 0 0 -1 200 200 cm"},
        {"three quarters", "0 -1 1 0 0 200 cm"},
    };
    zel_document_s *askew = openFile("askew.pdf", pdfWithTurningPath("1 0.0001 -0.0001 1 0 0 cm"));
    QVERIFY(askew);
    for (const auto &turn : turns) {
        zel_document_s *doc = openFile("turned.pdf", pdfWithTurningPath(turn.second));
        QVERIFY(doc);
        for (float zoom : {1.0f, 3.0f}) {
            QVERIFY(!zeltestRenderPage(askew, 1, zoom, 0).isNull());
            const double expected = zel_document_get_drawing_work(askew);
            QVERIFY(!zeltestRenderPage(doc, 1, zoom, 0).isNull());
            const double work = zel_document_get_drawing_work(doc);
            QVERIFY2(expected > 1000 && qAbs(work - expected) < expected * 0.01,
                     qPrintable(QString("%1, zoom %2: %3 units, %4 a hair off the axes")
                                    .arg(turn.first).arg(zoom).arg(work).arg(expected)));
        }
        zel_close_document(doc);
    }
    zel_close_document(askew);
}

void TestZelLimits::heavyPathUsedOften()
{
    zel_document_s *doc = openPackage(
        m_dir, onePage(square(10, 10, 20, "255 0 0") + QString(kPlainUse).arg(63).repeated(5) +
                       square(60, 60, 20, "255 0 0", 90),
                       amplified(topToBottomPath(71, 30000, false), kPlainUse)).bytes());
    QVERIFY(doc);
    TimeLimit limit(kShortLimit);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QCOMPARE(pixelAt(image, 20, 20), kRed);
    QCOMPARE(pixelAt(image, 70, 70), kRed);
    const auto missing = incomplete(doc);
    zel_close_document(doc);
    QCOMPARE(missing.first, 1);
    QVERIFY2(missing.second.contains(kByWeight), missing.second.constData());
}

enum DrawingRoad {
    Zoomed,
    Replayed,
    ContentAndAnnotation,
    ContentUnderlayAndAnnotation,
    SealPlacedOften,
    PdfPage,
    PrintedPdfPage,
    PdfText,
    PrintedPdfText,
    PdfPicture
};

void TestZelLimits::drawingRoads_data()
{
    QTest::addColumn<int>("road");
    QTest::newRow("a path light at zoom 1, heavy at zoom 4") << int(Zoomed);
    QTest::newRow("lists recorded light, replayed heavy") << int(Replayed);
    QTest::newRow("content and annotation under one clock") << int(ContentAndAnnotation);
    QTest::newRow("content, underlay and annotation under one clock") << int(ContentUnderlayAndAnnotation);
    QTest::newRow("a seal picture placed 2,000 times") << int(SealPlacedOften);
    QTest::newRow("a PDF page's long path") << int(PdfPage);
    QTest::newRow("a PDF page's long path printed") << int(PrintedPdfPage);
    QTest::newRow("a PDF page's text of stacked large glyphs") << int(PdfText);
    QTest::newRow("a PDF page's text of stacked large glyphs printed") << int(PrintedPdfText);
    QTest::newRow("a PDF page's picture of 320 million pixels") << int(PdfPicture);
}

// Every road to the pixels is bounded: a call is weighed at the size it is
// drawn (a page drawn larger records again), recorded lists are replayed
// under the drawing's clock, the content and annotations of a page share
// one clock with the watermarks under them and the seals over them, and a
// PDF page's calls are weighed as an OFD page's are.
void TestZelLimits::drawingRoads()
{
    QFETCH(int, road);
    switch (road) {
    case Zoomed: {
        // About a third of one call's limit at zoom 1, four times that at
        // zoom 4; drawn whole at zoom 1 before and after.
        zel_document_s *doc = openPackage(
            m_dir, onePage(square(10, 10, 20, "255 0 0") + topToBottomPath(20, 2500, false) +
                           square(60, 60, 20, "255 0 0", 90)).bytes());
        QVERIFY(doc);
        TimeLimit limit(600000);
        for (const float zoom : {1.0f, 4.0f, 1.0f}) {
            const QImage image = zeltestRenderPage(doc, 1, zoom, 0.0f);
            const QByteArray at = "zoom " + QByteArray::number(zoom);
            QVERIFY2((image.pixel(int(px(70) * zoom), int(px(70) * zoom)) | 0xff000000u) == kRed,
                     (at + ": the square after the path is missing").constData());
            const auto missing = incomplete(doc);
            if (zoom == 1.0f) {
                QVERIFY2(missing.first == 0, (at + ": " + missing.second).constData());
            } else {
                QVERIFY2(missing.first == 1 && missing.second.contains(kByWeight),
                         (at + ": page " + QByteArray::number(missing.first) + " named: " + missing.second).constData());
            }
        }
        zel_close_document(doc);
        break;
    }
    case Replayed: {
        // Twenty thousand fills of the page: a few milliseconds to record,
        // seconds of pixels at zoom 1.
        zel_document_s *doc = openPackage(
            m_dir, onePage(square(10, 10, 20, "255 0 0") + QString(kPlainUse).arg(63).repeated(20) +
                           square(60, 60, 20, "255 0 0", 90),
                           amplified(square(0, 0, 100, "0 0 255", 71), kPlainUse)).bytes());
        QVERIFY(doc);
        zeltestRenderPage(doc, 1, 0.02f, 0.0f);
        QCOMPARE(incomplete(doc).first, 0);
        TimeLimit limit(kShortLimit);
        const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
        QVERIFY(pixelAt(image, 70, 70) != kRed);
        const auto missing = incomplete(doc);
        QCOMPARE(missing.first, 1);
        QVERIFY2(missing.second.contains(kByClock), missing.second.constData());
        zel_close_document(doc);
        break;
    }
    case ContentAndAnnotation:
    case ContentUnderlayAndAnnotation: {
        // Each part alone takes t to replay, four times the limit L, in
        // fills of the whole page, each part in a colour of its own: under
        // one clock the drawing ends about L in, inside the first part
        // replayed (the watermark, under the content, or the content), and
        // nothing of the parts after it is drawn; a clock of its own for
        // each part would draw some of each.  What the page shows is the
        // colour of the last part drawn, whatever the machine's speed.  The
        // page is first drawn whole at the size it is drawn again, which
        // records its lists for the page's handle (after a tiny picture: a
        // page large enough to be read in pieces draws its first picture
        // straight, without lists), so that the drawing cut is their replay
        // alone, in the order the parts lie (a recording cut holds the
        // content first, the parts after it missing from the lists
        // themselves).  The fills grow until t is long enough for the
        // thread's clock to cut well inside the first part, and t is timed
        // on a second document, past what the first drawing of any
        // document sets up.
        const bool underlay = road == ContentUnderlayAndAnnotation;
        // Each part's IDs of its own, clear of the annotations' (9000 on)
        // however many fills a fast build needs.
        const int kContentIds = 100000, kPartIds = 100000;
        const QRgb content = qRgb(0, 0, 255), annotation = qRgb(0, 255, 0);
        int count = 300;
        double t = 0;
        {
            TimeLimit generous(600000);
            for (int i = 0; i < 9; i++) {
                zel_document_s *alone =
                    openPackage(m_dir, pageWithAnnotation(pageFills(count, kContentIds), QString()));
                QVERIFY(alone);
                zeltestRenderPage(alone, 1, 0.02f, 0.0f);
                const double start = threadMs();
                zeltestRenderPage(alone, 1, 1.0f, 0.0f);
                t = threadMs() - start;
                const int cut = incomplete(alone).first;
                zel_close_document(alone);
                QCOMPARE(cut, 0);
                if (i > 0 && t >= 600)
                    break;
                if (i > 0)
                    count *= 2;
            }
        }
        QVERIFY2(t >= 600, qPrintable(QString("%1 fills take only %2 ms").arg(count).arg(t)));
        const qint64 limitMs = qint64(t / 4);
        zel_document_s *doc = openPackage(m_dir,
            pageWithAnnotation(pageFills(count, kContentIds), pageFills(count, kContentIds + kPartIds, "0 255 0"),
                               underlay ? pageFills(count, kContentIds + 2 * kPartIds, "255 255 0") : QString()));
        QVERIFY(doc);
        int32_t box[4] = {0, 0, 0, 0};
        QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), 0);
        const QRectF whole(box[0], box[1], box[2] - box[0], box[3] - box[1]);
        fz_page_s *page = zel_load_page(doc, 1);
        QVERIFY(page);
        {
            TimeLimit generous(600000);
            for (const float zoom : {0.02f, 1.0f})
                zeltestRender(page, whole, zoom, 0.0f);
            QCOMPARE(incomplete(doc).first, 0);
        }
        QImage image;
        {
            TimeLimit limit(limitMs);
            image = zeltestRender(page, whole, 1.0f, 0.0f);
        }
        const auto missing = incomplete(doc);
        zel_drop_page(page);
        zel_close_document(doc);
        QVERIFY2(missing.first == 1 && missing.second.contains(kByClock),
                 ("page " + QByteArray::number(missing.first) + " named: " + missing.second).constData());
        const QRgb shown = pixelAt(image, 50, 50);
        const QString seen = QString("the page shows #%1 under a limit of %2 ms (a part alone takes %3 ms)")
                                 .arg(shown & 0xffffff, 6, 16, QChar('0'))
                                 .arg(limitMs)
                                 .arg(t, 0, 'f', 0);
        QVERIFY2(shown != kWhite, qPrintable("nothing drawn: " + seen));
        QVERIFY2(shown != annotation, qPrintable("the annotation drawn after the clock ran out: " + seen));
        if (underlay)
            QVERIFY2(shown != content, qPrintable("the content drawn after the clock ran out: " + seen));
        break;
    }
    case SealPlacedOften: {
        // Each placement draws 3,250 lines across the seal: a minute and
        // more in all, though the page itself is one square.
        zel_document_s *doc = openPackage(m_dir, pageSealedOften(3250, 2000));
        QVERIFY(doc);
        TimeLimit limit(kShortLimit);
        const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
        QCOMPARE(pixelAt(image, 20, 20), kRed);
        const auto missing = incomplete(doc);
        zel_close_document(doc);
        QCOMPARE(missing.first, 1);
        QVERIFY2(missing.second.contains(kByClock), missing.second.constData());
        break;
    }
    case PdfPage:
    case PrintedPdfPage:
    case PdfText:
    case PrintedPdfText:
    case PdfPicture: {
        // 30,000 lines each across the page: one call of seconds to
        // minutes.  It is left out, the square after it drawn.  Or 40,000
        // glyphs the size of the page in one text (tens of seconds in one
        // call): the text is made in pieces the clock ends between.
        const bool text = road == PdfText || road == PrintedPdfText;
        // A picture decoded row by row takes seconds for 320 million pixels
        // (one of 100 million is drawn, in a second), in one call.
        zel_document_s *doc = text ? openFile("stacked-glyphs.pdf", pdfWithStackedGlyphs(40000))
                              : road == PdfPicture ? openFile("large-picture.pdf", pdfWithLargePicture(20000, 16000))
                                                   : openFile("long-path.pdf", pdfWithLongPath(30000));
        QVERIFY(doc);
        TimeLimit limit(text ? kShortLimit : 600000);
        const double start = threadMs();
        QImage image;
        if (road == PdfPage || road == PdfText) {
            image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
        } else {
            const float box[4] = {0, 0, 267, 267};
            image = printedPage(doc, box);
            QVERIFY(!image.isNull());
        }
        const double spent = threadMs() - start;
        const auto missing = incomplete(doc);
        // The square's middle: 175 pt from the left, 25 pt from the bottom.
        const QRgb square = image.pixel(image.width() * 175 / 200, image.height() * 175 / 200) | 0xff000000u;
        QVERIFY2(square == kRed, qPrintable(QString("the square after it is #%1; the engine said: %2")
                                                .arg(square & 0xffffff, 6, 16, QChar('0'))
                                                .arg(missing.second.isEmpty() ? QString("the page is whole")
                                                                              : QString(missing.second))));
        QCOMPARE(missing.first, 1);
        QVERIFY2(missing.second.contains(text ? kByClock : kByWeight), missing.second.constData());
        // One call the clock cannot end runs on far past its limit.
        if (text)
            QVERIFY2(spent < 10 * kShortLimit,
                     qPrintable(QString("the drawing ran %1 ms under a limit of %2 ms").arg(spent).arg(kShortLimit)));
        zel_close_document(doc);
        break;
    }
    }
}

enum ForeseenShape {
    StackedPdfText,
    PrintedStackedText,
    PrintedGroupUses,
    PrintedNestedForms,
    NestedForms,
    NestedFormsZoom4,
    NestedFormsRead,
    PatternOfNestedForms,
    SoftMaskOfNestedForms,
    ReplayedLists,
    PageViewBlock,
    PageViewBlocks,
    SealPlacements,
    PageReadInPieces,
    HighlightsHalfSize,
    GlyphSizes
};

// Many paths each of `segments` stroked lines from the top of the 100 mm
// page to its bottom, from ID `firstId` on, until the units hold `bytes`.
QString crossingPaths(int firstId, int segments, int bytes)
{
    QString units;
    units.reserve(bytes + 2048);
    for (int id = firstId; units.size() < bytes; id++)
        units += topToBottomPath(id, segments, false);
    return units;
}

void TestZelLimits::foreseenPastItsTime_data()
{
    QTest::addColumn<int>("shape");
    QTest::newRow("a PDF text of stacked page-high glyphs") << int(StackedPdfText);
    QTest::newRow("the same printed") << int(PrintedStackedText);
    QTest::newRow("an A4 PDF page of 20,000 page-size groups printed at 300 dpi") << int(PrintedGroupUses);
    QTest::newRow("A4 PDF forms nested 8 deep printed at 300 dpi") << int(PrintedNestedForms);
    // Reading the forms again is the work, at any size, a call at a time:
    // what they read again is foreseen before the page runs.
    QTest::newRow("A4 PDF forms nested 8 deep") << int(NestedForms);
    QTest::newRow("A4 PDF forms nested 8 deep, zoom 4") << int(NestedFormsZoom4);
    QTest::newRow("A4 PDF forms nested 8 deep, its text read") << int(NestedFormsRead);
    QTest::newRow("a tiling pattern's cell of forms nested 6 deep, painted 30 times") << int(PatternOfNestedForms);
    QTest::newRow("a soft mask's group of forms nested 6 deep, over 30 squares") << int(SoftMaskOfNestedForms);
    QTest::newRow("lists recorded by a drawing before, replayed") << int(ReplayedLists);
    QTest::newRow("a block of the page view") << int(PageViewBlock);
    QTest::newRow("each block of the page view in turn") << int(PageViewBlocks);
    QTest::newRow("a seal picture placed 2,000 times") << int(SealPlacements);
    QTest::newRow("a large page read in pieces") << int(PageReadInPieces);
    QTest::newRow("10,000 page-size highlights at zoom 0.5") << int(HighlightsHalfSize);
    QTest::newRow("2,000 texts of a glyph of 30,000 points, each at its own size near 4 mm") << int(GlyphSizes);
}

// 2,000 texts of one glyph of an embedded font, each at its own size near
// 4 mm (the glyph cache keeps a glyph by its size: each is rasterised
// anew), the glyph being `points` points zig-zagging across its em; all
// stacked at (50, 50).
QByteArray glyphSizesPage(int points)
{
    const QString cg = "<ofd:CGTransform CodePosition=\"0\" CodeCount=\"1\" GlyphCount=\"1\">"
                       "<ofd:Glyphs>1</ofd:Glyphs></ofd:CGTransform>";
    QString texts;
    for (int i = 0; i < 2000; i++)
        texts += QString("<ofd:TextObject ID=\"%1\" Boundary=\"50 40 10 10\" Font=\"3\" Size=\"%2\">%3"
                         "<ofd:TextCode X=\"0\" Y=\"10\">A</ofd:TextCode></ofd:TextObject>")
                     .arg(100 + i)
                     .arg(4 + i * 0.0002, 0, 'f', 4)
                     .arg(cg);
    Zip zip = onePage(square(10, 10, 20, "255 0 0") + texts,
                      fonts("<ofd:Font ID=\"3\" FontName=\"ZigZag\"><ofd:FontFile>zigzag.ttf</ofd:FontFile>"
                            "</ofd:Font>"));
    zip.add("Doc_0/Res/zigzag.ttf", ZigZagFont::font(points));
    return zip.bytes();
}

// A drawing whose calls weigh far more than its time can draw will be
// cut short whatever it does: it ends at a third of its time instead of
// keeping the user waiting all of it for a page shown in part.  Every
// shape here takes tens of seconds to draw whole, in calls of a few
// milliseconds each, and is known to by what it has taken on long before
// its time is spent: its lists recorded, its seal's placements counted,
// the first pieces of a page read in pieces, or the first piece of a text
// printed straight into pixels.
void TestZelLimits::foreseenPastItsTime()
{
    QFETCH(int, shape);
    zel_document_s *doc = nullptr;
    switch (shape) {
    case StackedPdfText:
    case PrintedStackedText:
        doc = openFile("stacked-glyphs.pdf", pdfWithStackedGlyphs(40000));
        break;
    case PrintedGroupUses:
        // An A4 page at 300 dpi, whose picture gets five and a half times
        // the time: only what is weighed before the pixels are made can
        // end it early within a third of the plain time, whatever the
        // machine (the groups it would draw before knowing cost seconds).
        doc = openFile("group-uses.pdf", a4GroupUsesPdf(20000));
        break;
    case PrintedNestedForms:
    case NestedForms:
    case NestedFormsZoom4:
    case NestedFormsRead:
        doc = openFile("nested-forms.pdf", a4NestedFormsPdf(8, 8));
        break;
    case PatternOfNestedForms:
        doc = openFile("pattern-forms.pdf", a4PatternOfNestedFormsPdf(6, 8, 30));
        break;
    case SoftMaskOfNestedForms:
        doc = openFile("mask-forms.pdf", a4SoftMaskOfNestedFormsPdf(6, 8, 30));
        break;
    case ReplayedLists:
    case PageViewBlock:
    case PageViewBlocks:
        doc = openPackage(m_dir, onePage(square(10, 10, 20, "255 0 0") + QString(kPlainUse).arg(63),
                                         amplified(topToBottomPath(71, 300, false), kPlainUse)).bytes());
        break;
    case SealPlacements:
        doc = openPackage(m_dir, pageSealedOften(3250, 2000));
        break;
    case PageReadInPieces:
        doc = openPackage(m_dir, onePage(square(10, 10, 20, "255 0 0") + crossingPaths(100, 60, 4 << 20)).bytes());
        break;
    case HighlightsHalfSize:
        // Each filling the page, blended back by Multiply pixel by pixel:
        // ten times what the fill costs.
        doc = openPackage(m_dir, highlightsPage(10000, 100));
        break;
    case GlyphSizes:
        // Small glyphs of a small embedded font, drawn without reading
        // their outlines while their sizes are few; 11 ms each here.
        doc = openPackage(m_dir, glyphSizesPage(30000));
        break;
    }
    QVERIFY(doc);
    int32_t box[4] = {0, 0, 0, 0};
    QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), 0);
    // The page view's block: the upper half of the page; or its quarters in
    // turn, the first recording the page's lists (ended early) and the
    // others replaying them, each its share of the early time.
    const QRectF whole(box[0], box[1], box[2] - box[0], box[3] - box[1]);
    QRectF area(whole.left(), whole.top(), whole.width(), whole.height() / (shape == PageViewBlock ? 2 : 1));
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    const qint64 limitMs = 1500;
    TimeLimit limit(limitMs);
    // Replayed lists were recorded by a drawing before this one, of the
    // same page, which the same forecast ended.
    const int drawings = shape == ReplayedLists ? 2 : shape == PageViewBlocks ? 4 : 1;
    for (int drawing = 0; drawing < drawings; drawing++) {
        if (shape == PageViewBlocks)
            area = QRectF(whole.left() + whole.width() / 2 * (drawing % 2),
                          whole.top() + whole.height() / 2 * (drawing / 2), whole.width() / 2, whole.height() / 2);
        const double start = threadMs();
        QImage image;
        const bool at300 = shape == PrintedGroupUses || shape == PrintedNestedForms;
        if (shape == PrintedStackedText || at300) {
            const float printed[4] = {float(area.left()), float(area.top()), float(area.right()), float(area.bottom())};
            // At 300 dpi, as a printer asks for them.
            image = printedPage(doc, printed, at300 ? 300.0f / 96 : 1.0f);
            QVERIFY(!image.isNull());
        } else if (shape == NestedFormsRead) {
            // Text is read by the same interpreter, under a clock of its own.
            bool ok = false;
            pageGlyphs(doc, 1, &ok);
            QVERIFY(ok);
            image = QImage(1, 1, QImage::Format_RGB32);
        } else {
            image = zeltestRender(page, area, shape == HighlightsHalfSize ? 0.5f : shape == NestedFormsZoom4 ? 4.0f : 1.0f,
                                  0.0f);
        }
        const double spent = threadMs() - start;
        const QByteArray which = "drawing " + QByteArray::number(drawing) + ": ";
        QVERIFY2(!image.isNull(), which.constData());
        const auto missing = incomplete(doc);
        QVERIFY2(missing.first == 1 && missing.second.contains(kForeseen),
                 (which + "page " + QByteArray::number(missing.first) + " named: " + missing.second).constData());
        // Ended by its forecast, which gives it a third of its time (forms
        // read ahead for the time a page's lists get to be recorded in, as
        // every other road reads them, then printed for a ninth of a
        // third), not the whole time its picture's size gives it (five and
        // a half times the limit at 300 dpi): its clock is set then to end
        // a third of the plain limit from its start, its share of that for
        // a block.  How much of that third a drawing takes is the
        // machine's: a call or two past it, and more on a loaded machine.
        // A call the clock cannot end would run on: held to a bar several
        // times the picture's time.
        const Forecast seen = lastForecast();
        qInfo("%s%s", which.constData(), seen.said().constData());
        QVERIFY2(seen.seen && seen.told.ended_early, (which + seen.said()).constData());
        QVERIFY2(seen.told.early_given_ms > 0 && seen.told.early_given_ms <= limitMs / 3.0 + 1,
                 (which + "its early end left it " + QByteArray::number(seen.told.early_given_ms, 'f', 0)
                  + " ms from its start, not at most a third of the " + QByteArray::number(limitMs)
                  + " ms limit: the early end did not shorten its clock (" + seen.said() + ")")
                     .constData());
        QVERIFY2(spent < 5 * qMax(double(limitMs), seen.told.whole_ms),
                 qPrintable(QString("drawing %1 ran %2 ms under a limit of %3 ms").arg(drawing).arg(spent).arg(limitMs)));
    }
    zel_drop_page(page);
    zel_close_document(doc);
}

// A pattern or soft mask in force is foreseen for every painting it is in
// force for, however it came to be in force: a pattern chosen by sc, or by
// scn after inline picture data holding " EI (" (the data read as data,
// not as the start of a string running to the content's end), and a soft
// mask over one use of a form without a group (made anew for each square
// the form paints).  Each reads forms nested 6 deep 30 times over, tens of
// seconds.  And forms nested 8 deep without resources of their own, all
// named by the page innermost first: each is read with the page's
// resources, which name the forms using it too.  And forms nested 8 deep
// the page names after 50,001 other names.  Each page is cut short at
// once for what it would take.
void TestZelLimits::contentReadAgainForeseen_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::newRow("a pattern of forms nested 6 deep chosen by sc") << a4PatternOfNestedFormsPdf(6, 8, 30, "sc");
    QTest::newRow("the same chosen by scn after inline picture data holding \" EI (\"")
        << a4PatternOfNestedFormsPdf(6, 8, 30, "scn", "q 10 0 0 1 10 10 cm BI /W 8 /H 1 /BPC 8 /CS /G ID  EI (xx  EI Q\n");
    QTest::newRow("a soft mask of forms nested 6 deep over one use of a form of 30 squares")
        << a4SoftMaskOfNestedFormsPdf(6, 8, 30, true);
    QTest::newRow("forms nested 8 deep without resources of their own") << a4NestedFormsWithoutResourcesPdf(8, 8);
    QTest::newRow("forms nested 8 deep named after 50,001 other names") << a4NestedFormsAfterNamesPdf(8, 8, 50001);
    QTest::newRow("a form used twice that uses an empty group 200,000 times") << a4StampedFormsPdf(1, 2, 200000, 0);
}

void TestZelLimits::contentReadAgainForeseen()
{
    QFETCH(QByteArray, pdf);
    zel_document_s *doc = openFile("in-force.pdf", pdf);
    QVERIFY(doc);
    QImage image;
    {
        TimeLimit limit(1500);
        image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    }
    const auto missing = incomplete(doc);
    zel_close_document(doc);
    QVERIFY(!image.isNull());
    QCOMPARE(missing.first, 1);
    QVERIFY2(missing.second.contains("page cut short: its drawing would take more than"), missing.second.constData());
}

// A page that is one form, or two stamped one over the other, as print
// systems and stamping tools write pages: each form is read once for each
// reading of the page, as the page's own content is, and its uses of an
// empty group are not counted, nor its content scanned for them (the CUPS
// forms stamped one onto the other scanned 1.6 MB at every drawing, 38 %
// of drawing them at zoom 1).  A form used twice is scanned, each of its
// uses counted (contentReadAgainForeseen: such a form using the group
// 200,000 times ends early).
void TestZelLimits::formsReadOnceNotScanned_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<bool>("scanned");
    QTest::newRow("a page that is one form") << a4StampedFormsPdf(1, 1, 1) << false;
    QTest::newRow("two forms stamped one over the other") << a4StampedFormsPdf(2, 1, 1) << false;
    QTest::newRow("one form used twice") << a4StampedFormsPdf(1, 2, 1) << true;
}

void TestZelLimits::formsReadOnceNotScanned()
{
    QFETCH(QByteArray, pdf);
    QFETCH(bool, scanned);
    zel_document_s *doc = openFile("stamped.pdf", pdf);
    QVERIFY(doc);
    const long long formBytes = 4000 * 18;
    const long long before = zel_get_content_scanned_for_test();
    QImage image;
    {
        TimeLimit limit(600000);
        image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    }
    const long long read = zel_get_content_scanned_for_test() - before;
    const auto missing = incomplete(doc);
    zel_close_document(doc);
    QVERIFY(!image.isNull());
    QVERIFY2(missing.first == 0, missing.second.constData());
    QVERIFY2(scanned ? read >= formBytes : read < formBytes,
             qPrintable(QString("%1 bytes of content scanned for what they read again, where each form holds %2: %3")
                            .arg(read)
                            .arg(formBytes)
                            .arg(scanned ? "a form used twice was not scanned for the uses it reads again"
                                         : "forms the page reads once were scanned, as forms read again are")));
}

// The other side: a mask or pattern used once, inside q ... Q, in a form
// that is the whole page, is in force for that square alone, not for the
// 200,000 strokes and the text the form paints after (or before) it, nor
// the mask for the paintings of the form its group draws.  At zoom 4 and
// printed at 300 dpi (the roads where such a page weighs the most), the
// page is drawn whole, its text included, and its forecast stays short of
// what the engine's own limit ends early.  Under a generous limit of 20 s:
// the sanitizers' build on a loaded machine takes more than the reader's
// 3 s to draw the strokes at zoom 4, and that limit's forecast would let
// through a page the reader's ends; so the forecast is read as it is.
void TestZelLimits::maskInForceForOnePaintingDrawnWhole_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::newRow("a soft mask") << a4SquareThroughMaskPdf(false, false, false);
    QTest::newRow("a soft mask, the square painted last") << a4SquareThroughMaskPdf(false, true, false);
    QTest::newRow("a tiling pattern") << a4SquareThroughMaskPdf(true, false, false);
    QTest::newRow("a soft mask whose group draws a form, no form around the page")
        << a4SquareThroughMaskPdf(false, false, true);
}

void TestZelLimits::maskInForceForOnePaintingDrawnWhole()
{
    QFETCH(QByteArray, pdf);
    zel_document_s *doc = openFile("one-painting.pdf", pdf);
    QVERIFY(doc);
    int32_t box[4] = {0, 0, 0, 0};
    QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), 0);
    const float printed[4] = {float(box[0]), float(box[1]), float(box[2]), float(box[3])};
    for (const bool print : {false, true}) {
        const QString road = print ? "printed at 300 dpi" : "zoom 4";
        QImage image;
        {
            TimeLimit limit(20000);
            image = print ? printedPage(doc, printed, 300.0f / 96) : zeltestRenderPage(doc, 1, 4.0f, 0.0f);
        }
        QVERIFY2(!image.isNull(), qPrintable(road));
        const auto missing = incomplete(doc);
        QVERIFY2(missing.first == 0, qPrintable(road + ": " + missing.second));
        const Forecast seen = lastForecast();
        QVERIFY2(seen.seen && seen.told.foreseen_ms <= kEndedEarlyPast * kDefaultLimit,
                 qPrintable(road + ": " + seen.said() + ", which the engine's own limit of " +
                            QString::number(kDefaultLimit) + " ms ends early"));
        // Each line of text, black over nothing or over the blue strokes:
        // dark opaque pixels in the band of its capitals (8 pt from its
        // baseline up).
        const double k = image.height() / 842.0;
        for (int line = 0; line < 8; line++) {
            const double baseline = 600 - 20 * line;
            bool drawn = false;
            for (int y = int((842 - baseline - 8) * k); y < int((842 - baseline) * k) && !drawn; y++)
                for (int x = int(60 * k); x < int(200 * k) && !drawn; x++) {
                    const QRgb c = image.pixel(x, y);
                    drawn = qAlpha(c) > 200 && qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100;
                }
            QVERIFY2(drawn, qPrintable(QString("%1: line %2 of the text is not drawn").arg(road).arg(line + 1)));
        }
    }
    zel_close_document(doc);
}

// The other side of the forecast: a large page of 20,000 small objects,
// read in pieces (as a real map or drawing is), is foreseen within what the
// engine's own limit lets through and drawn whole, to the square after the
// last of them.  And a PDF page of 40,000 small fills each clipped by the
// page's rectangle, as many programs write every object: such a clip costs
// MuPDF no mask and is not reckoned as the page's pixels each time, so the
// page is foreseen within what a limit of two and a half times what it
// takes lets through (reckoned as pixels, its clips would weigh seven
// seconds and end it at a third).  Each is drawn under a generous clock
// and its forecast read as it is: a loaded machine draws slower than the
// time it was measured in, and a clock near that time would cut it.
void TestZelLimits::manyLightObjectsDrawnWhole()
{
    QByteArray ops;
    for (int i = 0; i < 40000; i++)
        ops += "q 0 0 200 200 re W n 0 0.5 0 rg " + QByteArray::number(10 + i % 150) + " " +
               QByteArray::number(50 + i / 150 % 100) + " 0.5 0.5 re f Q\n";
    ops += "1 0 0 rg 160 10 30 30 re f";
    const QByteArray clipped = MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        MirvexTest::pdfStream(ops),
    });
    // Timed on the second drawing: the first pays for the process's cold
    // caches, and a limit taken from it would let a page through that a
    // weight far above its cost ends early.
    double t = 0;
    for (int run = 0; run < 2; run++) {
        TimeLimit generous(600000);
        zel_document_s *pdf = openFile("clipped-fills.pdf", clipped);
        QVERIFY(pdf);
        const double start = threadMs();
        zeltestRenderPage(pdf, 1, 1.0f, 0.0f);
        t = threadMs() - start;
        zel_close_document(pdf);
    }
    {
        TimeLimit generous(600000);
        zel_document_s *pdf = openFile("clipped-fills.pdf", clipped);
        QVERIFY(pdf);
        const QImage drawn = zeltestRenderPage(pdf, 1, 1.0f, 0.0f);
        const auto cut = incomplete(pdf);
        const Forecast seen = lastForecast();
        zel_close_document(pdf);
        QVERIFY2(cut.first == 0, qPrintable(QString("%1 (drawn whole in %2 ms)").arg(cut.second.constData()).arg(t)));
        const double limitMs = qMax(60.0, 2.5 * t);
        QVERIFY2(seen.seen && seen.told.foreseen_ms <= kEndedEarlyPast * limitMs,
                 qPrintable(QString("%1, which a limit of %2 ms ends early (drawn whole in %3 ms)")
                                .arg(seen.said().constData())
                                .arg(limitMs, 0, 'f', 0)
                                .arg(t, 0, 'f', 0)));
        const QRgb square = drawn.pixel(drawn.width() * 175 / 200, drawn.height() * 175 / 200) | 0xff000000u;
        QVERIFY2(square == kRed, "the square after the fills is missing");
    }

    QString units;
    for (int i = 0; i < 20000; i++) {
        const double x = 2 + i % 140 * 0.6, y = 2 + i / 140 * 0.6;
        units += QString("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 0.5 0.5\" Fill=\"true\" LineWidth=\"0.1\">"
                         "<ofd:FillColor Value=\"0 128 0\"/><ofd:StrokeColor Value=\"0 0 0\"/>"
                         "<ofd:AbbreviatedData>M 0 0 L 0.5 0 L 0.5 0.5 L 0 0.5 C</ofd:AbbreviatedData>"
                         "</ofd:PathObject>")
                     .arg(100 + i)
                     .arg(x, 0, 'f', 2)
                     .arg(y, 0, 'f', 2);
    }
    units += square(90, 90, 8, "255 0 0", 90000);
    QVERIFY(units.size() > (2 << 20)); // read in pieces
    zel_document_s *doc = openPackage(m_dir, onePage(units).bytes());
    QVERIFY(doc);
    TimeLimit generous(600000);
    for (const float zoom : {1.0f, 4.0f}) {
        MX_FAILURE_CONTEXT("at zoom %g", double(zoom));
        const QImage image = zeltestRenderPage(doc, 1, zoom, 0.0f);
        const auto missing = incomplete(doc);
        QVERIFY2(missing.first == 0, missing.second.constData());
        const Forecast seen = lastForecast();
        QVERIFY2(seen.seen && seen.told.foreseen_ms <= kEndedEarlyPast * kDefaultLimit,
                 qPrintable(QString("%1, which the engine's own limit of %2 ms ends early")
                                .arg(seen.said().constData())
                                .arg(kDefaultLimit)));
        const QRgb square = image.pixel(int(px(94) * zoom), int(px(94) * zoom)) | 0xff000000u;
        QVERIFY2(square == kRed, "the square after the objects is missing");
    }
    zel_close_document(doc);
}

void TestZelLimits::wideRadialShadingsEndEarly_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("printed");
    QTest::newRow("zoom 1") << 1.0f << false;
    QTest::newRow("zoom 2") << 2.0f << false;
    QTest::newRow("zoom 4") << 4.0f << false;
    QTest::newRow("printed at 300 dpi") << 300.0f / 96 << true;
}

// 5,000 page fills of a radial shading from radius 0 to 100 m, each a
// tenth to two thirds of a second of slivers crossing half the page: such
// a shading weighs the rows its triangles cross, and the large page is
// judged as soon as what it drew weighs a sixth of its time.  Weighed by
// its pixels alone, and judged from its first 16 KB (34 fills), it ran
// 3 s to the clock at zoom 1 and 19 s at zoom 4, where the picture's size
// gives the clock eight times the plain limit.  It ends early, by what it
// is foreseen to take, within the plain limit, on every road that draws.
void TestZelLimits::wideRadialShadingsEndEarly()
{
    QFETCH(float, zoom);
    QFETCH(bool, printed);
    zel_document_s *doc = openPackage(m_dir, radialFillsPage(5000, 100000));
    QVERIFY(doc);
    int32_t box[4] = {0, 0, 0, 0};
    QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), 0);
    QImage image;
    const qint64 limitMs = 3000;
    double spent = 0;
    {
        TimeLimit limit(limitMs);
        const float page[4] = {float(box[0]), float(box[1]), float(box[2]), float(box[3])};
        const double start = threadMs();
        image = printed ? printedPage(doc, page, zoom) : zeltestRenderPage(doc, 1, zoom, 0.0f);
        spent = threadMs() - start;
    }
    const auto missing = incomplete(doc);
    const Forecast seen = lastForecast();
    zel_close_document(doc);
    QVERIFY(!image.isNull());
    QVERIFY2(missing.first == 1 && missing.second.contains(kForeseen),
             ("page " + QByteArray::number(missing.first) + " named: " + missing.second).constData());
    // Ended by its forecast at a third of the plain limit, not by the
    // picture's own clock (eight times the limit at zoom 4).  It ends a
    // fill or two past that third, and a fill takes up to a few seconds
    // under the sanitizers on a loaded machine; a forecast that comes only
    // as the picture's clock runs out (19 s at zoom 4, when the page was
    // judged from its first 16 KB) fails the hang bar.
    QVERIFY2(seen.seen && seen.told.ended_early, seen.said().constData());
    QVERIFY2(seen.told.early_given_ms > 0 && seen.told.early_given_ms <= limitMs / 3.0 + 1,
             ("its early end did not shorten its clock to a third of the limit: " + seen.said()).constData());
    QVERIFY2(spent < 5 * limitMs, qPrintable(QString("ran %1 ms under a limit of %2 ms").arg(spent).arg(limitMs)));
    // The fills drawn before the end are there.
    const QRgb drawn = image.pixel(image.width() / 3, image.height() / 3) | 0xff000000u;
    QVERIFY2(drawn != kWhite, "nothing drawn before the end");
}

void TestZelLimits::listsCutAfterAnEarlyEndGetTheEarlyTime_data()
{
    QTest::addColumn<bool>("printed");
    QTest::newRow("on screen") << false;
    QTest::newRow("printed") << true;
}

// A drawing whose recording runs past its early end (a slow or loaded
// machine, here a recording that begins with the early time already
// spent) shows what its cut lists hold, with the early time afresh for
// its pixels: a printed page as the page view's.  Printing gave them a
// third of it, which on a loaded machine was not one fill of a page at
// 300 dpi: the printed page came out blank where the screen showed it.
void TestZelLimits::listsCutAfterAnEarlyEndGetTheEarlyTime()
{
    QFETCH(bool, printed);
    zel_document_s *doc = openPackage(m_dir, radialFillsPage(5000, 100000));
    QVERIFY(doc);
    const auto closeDoc = qScopeGuard([doc] { zel_close_document(doc); });
    int32_t box[4] = {0, 0, 0, 0};
    QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), 0);
    const float zoom = 300.0f / 96;
    const double earlyMs = kDefaultLimit / 3.0;
    const QRectF area(box[0], box[1], box[2] - box[0], box[3] - box[1]);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    const auto dropPage = qScopeGuard([page] { zel_drop_page(page); });
    // A page this large is drawn straight from the document into its first
    // picture; the page view records lists from its second on.
    if (!printed)
        QVERIFY(!zeltestRender(page, area, 0.25f, 0.0f).isNull());
    // Processor time spent on the drawing's thread as it begins, past the
    // time it will be given once foreseen too long.
    static double s_burnMs = 0;
    s_burnMs = earlyMs * 1.2;
    zel_set_drawing_hook_for_test(
        [](void *) {
            const double start = threadMs();
            while (threadMs() - start < s_burnMs) {
            }
        },
        nullptr);
    const auto dropHook = qScopeGuard([] { zel_set_drawing_hook_for_test(nullptr, nullptr); });
    QImage image;
    {
        TimeLimit limit(kDefaultLimit);
        const float printedBox[4] = {float(box[0]), float(box[1]), float(box[2]), float(box[3])};
        image = printed ? printedPage(doc, printedBox, zoom) : zeltestRender(page, area, zoom, 0.0f);
    }
    const auto missing = incomplete(doc);
    const Forecast seen = lastForecast();
    QVERIFY(!image.isNull());
    QVERIFY2(missing.first == 1 && missing.second.contains(kForeseen),
             ("page " + QByteArray::number(missing.first) + " named: " + missing.second).constData());
    QVERIFY2(seen.seen && seen.told.ended_early, seen.said().constData());
    // Read from the clock as the lists were done: a little less than what
    // was set a moment before.
    QVERIFY2(seen.told.pixels_given_ms >= earlyMs * 0.95,
             qPrintable(QString("its pixels were given %1 ms; the early time is %2 ms; %3")
                            .arg(seen.told.pixels_given_ms, 0, 'f', 0)
                            .arg(earlyMs, 0, 'f', 0)
                            .arg(QString(seen.said()))));
}

// Each kind of call MuPDF's device takes is weighed at the size drawn, so
// that one call the clock cannot interrupt never runs for seconds, and a
// page of many calls that each fit is foreseen past its time and ended
// early: mesh shadings by their triangles, tiled patterns by their cells,
// groups and soft masks by their pixels, and the groups and clips in force
// by the pixels they hold.  Each shape takes seconds to minutes drawn
// whole; under a short clock it ends by its weight, its forecast or what
// it would hold, never by the clock, and draws what comes before it (the
// red square) and, when only the heavy call is left out, after it (the
// blue one).  Groups nested that bands of fewer rows hold are drawn whole.
void TestZelLimits::everyKindOfCallWeighed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("after"); // the blue square after the shape is drawn
    QTest::addColumn<qint64>("limit"); // ms of processor time
    const QString weight = "units of drawing work in one call (at %1)";
    const QString forecast = kForeseen;
    const QString held = "in force would hold more than";
    QTest::newRow("PDF mesh of triangles each half the page")
        << meshPdf(10000, false) << true << 1.0f << weight.arg("a shading") << true << kShortLimit;
    QTest::newRow("PDF mesh of Coons patches over the page")
        << meshPdf(3000, true) << true << 1.0f << weight.arg("a shading") << true << kShortLimit;
    QTest::newRow("OFD Gouraud shading on the page's corners")
        << gouraudPage(9000, false) << false << 1.0f << weight.arg("a shading") << true << kShortLimit;
    QTest::newRow("OFD lattice Gouraud shading on the page's corners")
        << gouraudPage(9000, true) << false << 1.0f << weight.arg("a shading") << true << kShortLimit;
    QTest::newRow("PDF tiled pattern of 0.05 pt cells")
        << patternPdf("0.05") << true << 1.0f << weight.arg("a tiled pattern") << true << kShortLimit;
    QTest::newRow("PDF page-size transparency groups used 20,000 times")
        << groupUsesPdf(20000, false) << true << 1.0f << forecast << false << kShortLimit;
    QTest::newRow("PDF 1,500 page-size groups over what lies under them")
        << groupUsesPdf(1500, false) << true << 1.0f << forecast << false << kShortLimit;
    QTest::newRow("PDF 1,000 page-size isolated groups painted through an alpha of 0.5")
        << groupsThroughAlphaPdf(1000) << true << 1.0f << forecast << false << kShortLimit;
    QTest::newRow("PDF 3,000 small fills in a knockout group of the page")
        << knockoutPdf(3000, 1) << true << 1.0f << forecast << false << kShortLimit;
    QTest::newRow("PDF page-size soft masks used 5,000 times, zoom 4")
        << pageMasksOfSmallGroupsPdf(5000) << true << 4.0f << forecast << false << kShortLimit;
    QTest::newRow("OFD highlights multiplied over the page 3,000 times")
        << highlightsPage(3000) << false << 1.0f << forecast << false << kShortLimit;
    // A Type 3 glyph is a little page, run into a picture of the glyph
    // each time it is drawn: its weight is what its procedure draws, the
    // glyphs it shows weighed as on the page and the pictures it draws read
    // as any picture is; 40 glyphs 500 pt high each showing 2,000 Type 3
    // glyphs as large (a minute and more, in one call), and 50 glyphs each
    // drawing a 16 x 16 JBIG2 mask declaring a page of 30000 x 30000 (the
    // 50 pages allocated and cleared in one call).
    for (const float zoom : {1.0f, 2.0f, 4.0f}) {
        MX_FAILURE_CONTEXT("at zoom %g", double(zoom));
        QTest::addRow("PDF Type 3 glyphs each showing 2,000 page-size Type 3 glyphs, zoom %g", double(zoom))
            << Type3TestPdf::nestedGlyphs(40, 2000, 500) << true << zoom << weight.arg("a glyph") << true
            << kShortLimit;
        QTest::addRow("PDF Type 3 glyphs each drawing a JBIG2 mask declaring a page of 30000 x 30000, zoom %g",
                      double(zoom))
            << Type3TestPdf::pictureGlyphs(50, 30000, 100) << true << zoom << weight.arg("a glyph") << true
            << kShortLimit;
        // Loading the font reads the glyph's forms, in one call of MuPDF's:
        // the font is loaded without that glyph before the page runs.
        QTest::addRow("PDF Type 3 glyph of forms nested 8 deep, zoom %g", double(zoom))
            << Type3TestPdf::formGlyphs(8, 8) << true << zoom << weight.arg("a glyph") << true << kShortLimit;
        // What a glyph's procedure paints through a tiling pattern or in a
        // knockout group is made when the glyph's list is run into its
        // picture, where no clock reaches: 40 glyphs of 500 pt filled with
        // cells of 0.05 pt ran for minutes, 20 glyphs of a knockout group
        // of 2,000 fills 16 s at zoom 1.
        QTest::addRow("PDF Type 3 glyphs filled with a pattern of 0.05 pt cells, zoom %g", double(zoom))
            << Type3TestPdf::tileGlyphs(40, "0.1", 500) << true << zoom << weight.arg("a glyph") << true
            << kShortLimit;
        QTest::addRow("PDF Type 3 glyphs each drawing a knockout group of 2,000 fills, zoom %g", double(zoom))
            << Type3TestPdf::knockoutGlyphs(20, 2000, 500) << true << zoom << weight.arg("a glyph") << true
            << kShortLimit;
    }
    // Made in bands as high as their layers let them be (three of some 500
    // rows), the groups are held, and the page is drawn whole, as the
    // engine before any bound drew it: under a clock lifted, as a loaded
    // machine under the sanitizers takes longer than the default for it.
    QTest::newRow("PDF 60 page-size groups nested, zoom 4, held in bands of fewer rows")
        << nestedPdf(60, false) << true << 4.0f << QString() << true << qint64(600000);
    QTest::newRow("PDF 60 clips by a triangle of the page nested, zoom 4")
        << nestedPdf(60, true) << true << 4.0f << held << true << qint64(0);
}

void TestZelLimits::everyKindOfCallWeighed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, pdf);
    QFETCH(float, zoom);
    QFETCH(QString, reason);
    QFETCH(bool, after);
    QFETCH(qint64, limit);
    zel_document_s *doc = pdf ? openFile("kind.pdf", bytes) : openPackage(m_dir, bytes);
    QVERIFY(doc);
    QImage image;
    {
        // Under a short clock, which what is weighed ends before; what
        // the groups and clips in force hold is bounded under the plain
        // one (a page of them drawn whole takes less).
        TimeLimit clock(limit);
        image = zeltestRenderPage(doc, 1, zoom, 0.0f);
    }
    QVERIFY(!image.isNull());
    const auto missing = incomplete(doc);
    const Forecast seen = lastForecast();
    zel_close_document(doc);
    // A shape ended by its forecast is foreseen past its time by the
    // forecast's own verdict, whatever the clock then does: its pixels are
    // given a third of its time, in which a build fast enough draws some of
    // these pages whole (the 3,000 knockout fills take 80 ms in Release),
    // which is no fault.  Any other outcome says the page cut for the
    // reason its shape gives, and never by the clock itself.
    const bool foreseen = reason.startsWith(QLatin1String(kForeseen));
    if (foreseen)
        QVERIFY2(seen.seen && seen.told.ended_early, qPrintable("not ended early by its forecast: " + seen.said()));
    if (reason.isEmpty()) // a page drawn whole
        QVERIFY2(missing.first == 0, ("page " + QByteArray::number(missing.first) + " named: " + missing.second).constData());
    else if (!(foreseen && missing.first == 0))
        QVERIFY2(missing.first == 1 && missing.second.contains(reason.toUtf8()),
                 ("page " + QByteArray::number(missing.first) + " named: " + missing.second).constData());
    QVERIFY2(!missing.second.startsWith("page cut short: more than"), missing.second.constData());
    const QRgb first = pdf ? pdfPixel(image, 20, 20, zoom) : pixelAt(image, 20, 20);
    QVERIFY2(first == kRed, qPrintable(QString("the red square drawn first is #%1").arg(first & 0xffffff, 6, 16, QChar('0'))));
    if (after) {
        const QRgb last =
            pdf ? pdfPixel(image, 175, 175, zoom) : image.pixel(int(px(70) * zoom), int(px(70) * zoom)) | 0xff000000u;
        QVERIFY2(last == qRgb(0, 0, 255),
                 qPrintable(QString("the blue square drawn after is #%1").arg(last & 0xffffff, 6, 16, QChar('0'))));
    }
}

// Printing draws a page straight into pixels at the printer's resolution:
// a Type 3 glyph too heavy to draw is left out there too, before its
// picture is made, and the page printed says so.
void TestZelLimits::type3GlyphsPrinted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Type 3 glyphs each showing 2,000 page-size Type 3 glyphs")
        << Type3TestPdf::nestedGlyphs(40, 2000, 500);
    QTest::newRow("Type 3 glyphs each drawing a JBIG2 mask declaring a page of 30000 x 30000")
        << Type3TestPdf::pictureGlyphs(50, 30000, 100);
    QTest::newRow("a Type 3 glyph of forms nested 8 deep") << Type3TestPdf::formGlyphs(8, 8);
    QTest::newRow("Type 3 glyphs filled with a pattern of 0.05 pt cells") << Type3TestPdf::tileGlyphs(40, "0.1", 500);
    QTest::newRow("Type 3 glyphs each drawing a knockout group of 2,000 fills")
        << Type3TestPdf::knockoutGlyphs(20, 2000, 500);
    QTest::newRow("Type 3 glyphs each painting 200 groups of their size through an alpha")
        << Type3TestPdf::groupGlyphs(40, 200, 500, false);
    QTest::newRow("the same through a soft mask") << Type3TestPdf::groupGlyphs(40, 200, 500, true);
    QTest::newRow("Type 3 glyphs each painting 1,000 such groups") << Type3TestPdf::groupGlyphs(40, 1000, 500, false);
}

void TestZelLimits::type3GlyphsPrinted()
{
    QFETCH(QByteArray, bytes);
    zel_document_s *doc = openFile("type3-printed.pdf", bytes);
    QVERIFY(doc);
    const float box[4] = {0, 0, 267, 267};
    QImage image;
    {
        TimeLimit limit(kShortLimit);
        image = printedPage(doc, box, 300.0f / 96);
    }
    QVERIFY(!image.isNull());
    const auto missing = incomplete(doc);
    zel_close_document(doc);
    QCOMPARE(missing.first, 1);
    QVERIFY2(missing.second.contains(kByWeight) && missing.second.contains("(at a glyph)"),
             missing.second.constData());
    QCOMPARE(image.pixel(image.width() * 20 / 200, image.height() * 180 / 200) | 0xff000000u, kRed);
    QCOMPARE(image.pixel(image.width() * 175 / 200, image.height() * 25 / 200) | 0xff000000u, qRgb(0, 0, 255));
}

// A font loaded without its glyph of nested forms is the font still: its
// other glyph is drawn, its text read whole and at once, on a page whose
// content runs within any clock.
void TestZelLimits::type3GlyphLeftOutOfItsFont()
{
    zel_document_s *doc = openFile("type3-forms.pdf", Type3TestPdf::formGlyphs(8, 8));
    QVERIFY(doc);
    {
        TimeLimit limit(kShortLimit);
        bool ok = false;
        pageGlyphs(doc, 1, &ok);
        QVERIFY(ok);
        QCOMPARE(incomplete(doc).first, 0);
        const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
        QVERIFY(!image.isNull());
        QCOMPARE(pdfPixel(image, 70, 110, 1.0f), kWhite);
        QCOMPARE(pdfPixel(image, 170, 110, 1.0f), qRgb(0, 153, 0));
    }
    const auto missing = incomplete(doc);
    QCOMPARE(missing.first, 1);
    QVERIFY2(missing.second.contains("(at a glyph)"), missing.second.constData());
    zel_close_document(doc);
}

// Type 3 fonts nested three deep, the page as a report gave it: each
// glyph of its outer font is a row of a hundred glyphs of 500 pt, two of
// them on the page, and the rest beside it cost MuPDF their outlines, not
// their pixels.  The glyphs are drawn, as many as the page's clock
// allows, not refused at the first one with a blank page; a page the
// clock ends says so.
void TestZelLimits::type3FontsNestedDrawn_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<qint64>("limit"); // ms of processor time; 0: the default
    for (const float zoom : {1.0f, 2.0f, 4.0f})
        QTest::addRow("zoom %g", double(zoom)) << zoom << qint64(0);
    // A third of the default: the page is foreseen past it and ended early
    // a third of the way into its picture's longer limit, which leaves the
    // first glyphs the time to be drawn on a loaded machine (a clock of
    // 300 ms ended this page blank at a load of 12).
    QTest::newRow("zoom 4, a short clock") << 4.0f << qint64(1000);
}

void TestZelLimits::type3FontsNestedDrawn()
{
    QFETCH(float, zoom);
    QFETCH(qint64, limit);
    zel_document_s *doc = openFile("type3-three-deep.pdf", Type3TestPdf::fontsNestedThreeDeep());
    QVERIFY(doc);
    QImage image;
    {
        TimeLimit clock(limit);
        image = zeltestRenderPage(doc, 1, zoom, 0.0f);
    }
    const auto missing = incomplete(doc);
    zel_close_document(doc);
    QVERIFY(!image.isNull());
    // The two glyphs on the page, each 500 pt high, ink far more than a
    // twentieth of it (a page left blank inks nothing).
    qint64 inked = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            inked += qGray(image.pixel(x, y)) < 128;
    const qint64 looked = qint64((image.height() + 3) / 4) * ((image.width() + 3) / 4);
    const QString said = missing.first ? QString("the page said: %1").arg(missing.second.constData())
                                       : QString("the page said whole");
    QVERIFY2(!missing.second.contains("(at a glyph)"), qPrintable("a glyph refused for its weight; " + said));
    QVERIFY2(inked * 20 > looked,
             qPrintable(QString("%1 of %2 pixels looked at are inked; %3").arg(inked).arg(looked).arg(said)));
    if (missing.first)
        QVERIFY2(missing.first == 1 && missing.second.startsWith("page cut short"), qPrintable(said));
}

// The other side: real content of each kind is drawn whole at the sizes a
// user asks for.  An emblem's shading on an A4 page is bounded by the
// path it fills, not by the whole picture (at zoom 12, as a block of the
// page view around it); a small mesh, a pattern of ordinary cells, a soft
// mask of the whole page with its group at zoom 4, a few nested groups.
void TestZelLimits::realContentOfEachKindDrawnWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QRectF>("area"); // of the page, in its own units; empty: the whole page
    QTest::addColumn<QPointF>("shown"); // a point of the picture that the content colours
    QTest::newRow("an emblem's extended axial shading on A4 at zoom 12")
        << emblemPage() << false << 12.0f << QRectF(px(95), px(135), px(20), px(20)) << QPointF(0.5, 0.5);
    QTest::newRow("a small mesh") << meshPdf(20, false, 60) << true << 4.0f << QRectF() << QPointF(0.40, 0.55);
    QTest::newRow("an emblem's extended radial shading on A4 at zoom 12")
        << radialFillsPage(1, 14, 20) << false << 12.0f << QRectF(px(95), px(138), px(20), px(20))
        << QPointF(0.5, 0.5);
    QTest::newRow("a radial shading over A4 at zoom 4") << radialFillsPage(1, 150) << false << 4.0f << QRectF()
                                                        << QPointF(0.5, 0.5);
    QTest::newRow("a radial shading of radius 100 m at zoom 4")
        << radialFillsPage(1, 100000) << false << 4.0f << QRectF() << QPointF(0.5, 0.5);
    QTest::newRow("a pattern of 5 pt cells") << patternPdf("5") << true << 4.0f << QRectF() << QPointF(0.5, 0.5);
    QTest::newRow("a soft mask of the page with its group, zoom 4")
        << groupUsesPdf(1, true) << true << 4.0f << QRectF() << QPointF(0.26, 0.73);
    QTest::newRow("three page-size groups nested, zoom 4")
        << nestedPdf(3, false) << true << 4.0f << QRectF() << QPointF(0.5, 0.5);
    QTest::newRow("three clips by a triangle of the page nested, zoom 4")
        << nestedPdf(3, true) << true << 4.0f << QRectF() << QPointF(0.35, 0.5);
    QTest::newRow("a knockout group of 20 fills of 30 pt, zoom 4")
        << knockoutPdf(20, 30) << true << 4.0f << QRectF() << QPointF(0.125, 0.875);
    QTest::newRow("Type 3 glyphs each of four Type 3 glyphs, zoom 4")
        << Type3TestPdf::glyphsOfGlyphs() << true << 4.0f << QRectF() << QPointF(0.1125, 0.4875);
    QTest::newRow("a bitmap font's Type 3 glyphs, zoom 4")
        << Type3TestPdf::bitmapGlyphs() << true << 4.0f << QRectF() << QPointF(0.125, 0.25);
    // Many sizes of a glyph of 400 points of an embedded font: past the
    // sizes light without reading the outline, weighed by it (at zoom 4
    // the same page takes seconds: it ends early).
    QTest::newRow("2,000 texts of an embedded font's glyph, each at its own size")
        << glyphSizesPage(400) << false << 1.0f << QRectF() << QPointF(0.508, 0.48);
}

void TestZelLimits::realContentOfEachKindDrawnWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, pdf);
    QFETCH(float, zoom);
    QFETCH(QRectF, area);
    QFETCH(QPointF, shown);
    zel_document_s *doc = pdf ? openFile("real-kind.pdf", bytes) : openPackage(m_dir, bytes);
    QVERIFY(doc);
    int32_t box[4] = {0, 0, 0, 0};
    QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), 0);
    if (area.isEmpty())
        area = QRectF(box[0], box[1], box[2] - box[0], box[3] - box[1]);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    const QImage image = zeltestRender(page, area, zoom, 0.0f);
    zel_drop_page(page);
    const auto missing = incomplete(doc);
    zel_close_document(doc);
    QVERIFY(!image.isNull());
    QVERIFY2(missing.first == 0, missing.second.constData());
    const QRgb colour = image.pixel(int(image.width() * shown.x()), int(image.height() * shown.y())) | 0xff000000u;
    QVERIFY2(colour != kWhite, qPrintable(QString("white at %1, %2 of the picture").arg(shown.x()).arg(shown.y())));
}

// The shared fixtures stand for real pages.  Every page of a file in
// "drawn-whole" is drawn whole at each zoom from 1 to 12, block by block
// as the page view draws it (1000 pixels a side), and shows something;
// every page of "hostile" is left out in part by the weight of a call,
// not by waiting for the clock, and says so.
void TestZelLimits::sharedFixtures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("whole");
    const QDir root(MirvexTest::fixturesDir());
    for (const QString folder : {"drawn-whole", "hostile"}) {
        const QDir dir(root.filePath(folder));
        const QStringList names = dir.entryList({"*.ofd", "*.pdf"}, QDir::Files, QDir::Name);
        if (names.isEmpty())
            QTest::newRow(qPrintable(folder)) << QString() << false;
        for (const QString &name : names)
            QTest::newRow(qPrintable(folder + "/" + name)) << dir.filePath(name) << (folder == "drawn-whole");
    }
}

void TestZelLimits::sharedFixtures()
{
    QFETCH(QString, path);
    QFETCH(bool, whole);
    if (path.isEmpty())
        QSKIP("the shared fixtures are not there (set MIRVEX_FIXTURES or MIRVEX_SAMPLES)");
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), 0);
    zel_set_show_params(doc, 1.0f, 0.0f);
    const int pages = zel_count_pages(doc);
    QVERIFY(pages > 0);
    for (int number = 1; number <= pages; number++) {
        int32_t box[4] = {0, 0, 0, 0};
        QCOMPARE(zel_document_get_page_box(doc, number, 0, box), 0);
        const QRectF page(box[0], box[1], box[2] - box[0], box[3] - box[1]);
        fz_page_s *loaded = zel_load_page(doc, number);
        QVERIFY(loaded);
        if (!whole) {
            const QImage image = zeltestRender(loaded, page, 1.0f, 0.0f);
            zel_drop_page(loaded);
            QVERIFY(!image.isNull());
            const auto missing = incomplete(doc);
            QCOMPARE(missing.first, number);
            QVERIFY2(missing.second.contains(kByWeight), missing.second.constData());
            continue;
        }
        for (int zoom = 1; zoom <= 12; zoom++) {
            const qreal side = 1000.0 / zoom;
            qint64 shown = 0;
            for (qreal top = page.top(); top < page.bottom(); top += side) {
                for (qreal left = page.left(); left < page.right(); left += side) {
                    const QRectF block = QRectF(left, top, side, side) & page;
                    const QImage image = zeltestRender(loaded, block, float(zoom), 0.0f);
                    QVERIFY(!image.isNull());
                    const auto missing = incomplete(doc);
                    QVERIFY2(missing.first == 0, qPrintable(QString("page %1 at zoom %2, block at %3, %4: %5")
                                                                .arg(number).arg(zoom).arg(left).arg(top)
                                                                .arg(QString::fromUtf8(missing.second))));
                    for (int y = 0; y < image.height(); y++) {
                        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                        for (int x = 0; x < image.width(); x++)
                            shown += (row[x] | 0xff000000u) != kWhite;
                    }
                }
            }
            QVERIFY2(shown > 0, qPrintable(QString("page %1 blank at zoom %2").arg(number).arg(zoom)));
        }
        zel_drop_page(loaded);
    }
    zel_close_document(doc);
}

// Every clip in force costs a mask of the area drawn: an object with
// twenty thousand clips is not drawn (nor drawn without them).
void TestZelLimits::clipsInForce()
{
    QString clips;
    for (int i = 0; i < 20000; i++)
        clips += "<ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 100 100\"><ofd:AbbreviatedData>"
                 "M 0 0 L 100 0 L 100 100 L 0 100 C</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip>";
    const QString clipped = QString("<ofd:PathObject ID=\"7\" Boundary=\"0 0 100 100\" Fill=\"true\">"
                                    "<ofd:Clips>%1</ofd:Clips><ofd:FillColor Value=\"0 0 255\"/>"
                                    "<ofd:AbbreviatedData>M 40 40 L 90 40 L 90 90 L 40 90 C"
                                    "</ofd:AbbreviatedData></ofd:PathObject>").arg(clips);
    zel_document_s *doc = openPackage(m_dir, onePage(square(10, 10, 20, "255 0 0") + clipped).bytes());
    QVERIFY(doc);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QCOMPARE(pixelAt(image, 20, 20), kRed);
    QCOMPARE(pixelAt(image, 60, 60), kWhite);
    const auto missing = incomplete(doc);
    QCOMPARE(missing.first, 1);
    QVERIFY2(missing.second.contains("clips in force"), missing.second.constData());
    zel_close_document(doc);
}

// A display list narrows the clips it holds to what is drawn within them
// only 96 deep: past that a clip is replayed over all it reaches, and
// those around it too.  200 clips by a triangle of a PDF page nested
// around a fill of it hold 71 MB at zoom 1, drawn whole; at zoom 4 they
// would hold 1 GiB, counted before it is taken: the clip that would pass
// the bound is left out with the fill, and the page takes far less than
// a memory budget of 256 MiB, which it met before.
void TestZelLimits::clipsDeeperThanAListNarrows()
{
    zel_library_set_memory_budget(256 << 20);
    zel_document_s *doc = openFile("deep-clips.pdf", nestedPdf(200, true));
    zel_library_set_memory_budget(0);
    QVERIFY(doc);
    TimeLimit limit(600000);
    for (const float zoom : {1.0f, 4.0f}) {
        MX_FAILURE_CONTEXT("at zoom %g", double(zoom));
        const QImage image = zeltestRenderPage(doc, 1, zoom, 0.0f);
        QVERIFY(!image.isNull());
        QCOMPARE(pdfPixel(image, 175, 175, zoom), qRgb(0, 0, 255));
        // The fill within the clips covers the red square drawn first.
        const QRgb clipped = pdfPixel(image, 20, 20, zoom);
        const auto missing = incomplete(doc);
        if (zoom == 1.0f) {
            QVERIFY2(missing.first == 0, missing.second.constData());
            QCOMPARE(clipped, qRgb(0, 255, 0));
        } else {
            QCOMPARE(missing.first, 1);
            QVERIFY2(missing.second.contains("the groups and clips in force would hold more than 128 MiB"),
                     missing.second.constData());
            QCOMPARE(clipped, kRed);
        }
    }
    zel_close_document(doc);
}

// Every transparent composite unit is a group, a picture of its area held
// until it ends: twenty nested ones over the page hold some 12 MiB drawn
// at zoom 1 and 180 MiB at zoom 4.  At zoom 4 the one that would pass the
// groups' share is not drawn, and the page says so.
void TestZelLimits::groupsInForce()
{
    QString units = "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"1001\" Width=\"100\" "
                    "Height=\"100\"><ofd:Content>" + square(60, 60, 20, "0 0 255", 2001) +
                    "</ofd:Content></ofd:CompositeGraphicUnit>";
    const QString use = "<ofd:CompositeObject ID=\"%1\" ResourceID=\"%2\" Boundary=\"0 0 100 100\" Alpha=\"250\"/>";
    for (int level = 2; level <= 20; level++)
        units += QString("<ofd:CompositeGraphicUnit ID=\"%1\" Width=\"100\" Height=\"100\"><ofd:Content>%2"
                         "</ofd:Content></ofd:CompositeGraphicUnit>")
                     .arg(1000 + level)
                     .arg(use.arg(3000 + level).arg(999 + level));
    units += "</ofd:CompositeGraphicUnits>";
    zel_document_s *doc =
        openPackage(m_dir, onePage(square(10, 10, 20, "255 0 0") + use.arg(30).arg(1020), units).bytes());
    QVERIFY(doc);
    TimeLimit limit(600000);
    for (const float zoom : {1.0f, 4.0f}) {
        MX_FAILURE_CONTEXT("at zoom %g", double(zoom));
        const QImage image = zeltestRenderPage(doc, 1, zoom, 0.0f);
        QCOMPARE(image.pixel(int(px(20) * zoom), int(px(20) * zoom)) | 0xff000000u, kRed);
        const QRgb inner = image.pixel(int(px(70) * zoom), int(px(70) * zoom)) | 0xff000000u;
        const auto missing = incomplete(doc);
        if (zoom == 1.0f) {
            QVERIFY2(missing.first == 0, missing.second.constData());
            QVERIFY(qBlue(inner) > 200 && qRed(inner) < 150);
        } else {
            QCOMPARE(inner, kWhite);
            QCOMPARE(missing.first, 1);
            QVERIFY2(missing.second.contains("its group and those in force would hold more than"),
                     missing.second.constData());
        }
    }
    zel_close_document(doc);
}

// Three thousand templates naming the page's own content file share one
// parse of it; the page draws whole.
void TestZelLimits::templatesNamingThePage()
{
    QString templates, uses;
    for (int i = 0; i < 3000; i++) {
        templates += QString("<ofd:TemplatePage ID=\"%1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>").arg(500 + i);
        uses += QString("<ofd:Template TemplateID=\"%1\"/>").arg(500 + i);
    }
    // A page of 200 KB: read and parsed 3000 times, it passed the package's
    // read budget; parsed once it costs nothing.
    const QString padding = "<!--" + QString(200 * 1024, QChar('x')) + "-->";
    Zip zip = onePage(square(10, 10, 20, "255 0 0") + padding, QString(), templates, uses);
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    // Drawing the 3,000 uses takes about the whole default limit built
    // with checks on a loaded machine: what is shown here is the parse.
    TimeLimit limit(600000);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QCOMPARE(pixelAt(image, 20, 20), kRed);
    const auto missing = incomplete(doc);
    QVERIFY2(missing.first == 0, missing.second.constData());
    zel_close_document(doc);
}

// Every load of a page reads its PageRes again.  The package's read budget
// is on its content: an entry read again costs nothing more, so the
// document's life can load pages as often as it likes.
void TestZelLimits::entriesReadAgainCountOnce()
{
    const QString res = "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"60\" Width=\"20\" Height=\"20\">"
                        "<ofd:Content>" + square(0, 0, 20, "255 0 0") +
                        "</ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits><!--" +
                        QString(4 << 20, QChar(' ')) + "-->";
    Zip zip = onePage("<ofd:CompositeObject ID=\"4\" ResourceID=\"60\" Boundary=\"10 10 20 20\"/>", QString(),
                      QString(), "<ofd:PageRes>PageRes.xml</ofd:PageRes>");
    zip.addDeflated("Doc_0/Pages/Page_0/PageRes.xml", resXml(res));
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    // 150 loads read 600 MB: more than the 512 MB a package may expand to.
    for (int i = 0; i < 150; i++) {
        fz_page_s *page = zel_load_page(doc, 1);
        QVERIFY(page);
        const QImage image = zeltestRender(page, QRectF(0, 0, px(40), px(40)), 1.0f, 0);
        zel_drop_page(page);
        QVERIFY2(pixelAt(image, 20, 20) == kRed, qPrintable(QString("load %1").arg(i + 1)));
        const auto missing = incomplete(doc);
        QVERIFY2(missing.first == 0, missing.second.constData());
    }
    zel_close_document(doc);
}

// Annotations.xml is read once per document, however many pages ask for
// their annotations: a large list made stamps vanish, silently, after
// about sixty pages.
void TestZelLimits::annotationListReadOnce()
{
    const int pages = 80;
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    QByteArray document = documentXml("0 0 100 100", pages);
    document.replace("</ofd:CommonData>", "</ofd:CommonData><ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>");
    zip.add("Doc_0/Document.xml", document);
    zip.add("Doc_0/DocumentRes.xml", resXml(QString()));
    QString list;
    for (int i = 0; i < pages; i++) {
        list += QString("<ofd:Page PageID=\"%1\"><ofd:FileLoc>Page_%2/Annotation.xml</ofd:FileLoc></ofd:Page>")
                    .arg(1000 + i)
                    .arg(i);
        zip.add(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i), pageXml(QString()));
        zip.add(QString("Doc_0/Annots/Page_%1/Annotation.xml").arg(i),
                QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:PageAnnot %1><ofd:Annot ID=\"9\" "
                        "Type=\"Stamp\"><ofd:Appearance Boundary=\"10 10 20 20\">%2</ofd:Appearance>"
                        "</ofd:Annot></ofd:PageAnnot>")
                    .arg(ns(), square(0, 0, 20, "255 0 0"))
                    .toUtf8());
    }
    zip.addDeflated("Doc_0/Annots/Annotations.xml",
                    QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Annotations %1>%2<!--%3-->"
                            "</ofd:Annotations>")
                        .arg(ns(), list, QString(8 << 20, QChar(' ')))
                        .toUtf8());
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    for (int n = 1; n <= pages; n++) {
        const QImage image = zeltestRenderPage(doc, n, 1.0f, 0.0f);
        QVERIFY2(pixelAt(image, 20, 20) == kRed, qPrintable(QString("page %1").arg(n)));
        const auto missing = incomplete(doc);
        QVERIFY2(missing.first == 0, missing.second.constData());
    }
    zel_close_document(doc);
}

// A long book whose pages each inflate to 1 MiB holds more content than
// the package's 512 MiB total: a pass over every page draws them all.  The
// total is on what the document's structure reads, not on pages read one
// at a time as they are wanted (pages past the 512th used to fail).
void TestZelLimits::contentPastThePackageTotal()
{
    const int pages = 530;
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 100 100", pages));
    zip.add("Doc_0/DocumentRes.xml", resXml(QString()));
    QByteArray page = pageXml(QString("<ofd:Layer ID=\"2\" Type=\"Body\">%1</ofd:Layer>")
                                  .arg(square(10, 10, 20, "255 0 0")));
    page.replace("</ofd:Page>", "<!--" + QByteArray(1 << 20, ' ') + "--></ofd:Page>");
    for (int i = 0; i < pages; i++)
        zip.addDeflated(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i), page);
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    for (int n = 1; n <= pages; n++) {
        const QImage image = zeltestRenderPage(doc, n, 1.0f, 0.0f);
        QVERIFY2(pixelAt(image, 20, 20) == kRed, qPrintable(QString("page %1").arg(n)));
        const auto missing = incomplete(doc);
        QVERIFY2(missing.first == 0, missing.second.constData());
    }
    zel_close_document(doc);
}

// What the structure names is still held by the total: nine document
// resource files of 60 MiB each (a few hundred kilobytes deflated) stop at
// 512 MiB, and the page says what it lacks.
void TestZelLimits::structurePastThePackageTotal()
{
    QString extra;
    for (int i = 0; i < 9; i++)
        extra += QString("<ofd:DocumentRes>Res_%1.xml</ofd:DocumentRes>").arg(i);
    Zip zip = onePage(square(10, 10, 20, "255 0 0"), QString(), extra);
    QByteArray big = resXml(QString());
    big.replace("</ofd:Res>", "<!--" + QByteArray(60 << 20, ' ') + "--></ofd:Res>");
    for (int i = 0; i < 9; i++)
        zip.addDeflated(QString("Doc_0/Res_%1.xml").arg(i), big);
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QCOMPARE(pixelAt(image, 20, 20), kRed);
    const auto missing = incomplete(doc);
    zel_close_document(doc);
    QCOMPARE(missing.first, 1);
    QVERIFY2(missing.second.contains("expands beyond"), missing.second.constData());
}

// One package entry is read once per document, however many resources
// name it and however they spell it: a picture or font made of it is
// shared.  Each resource holding its own copy, 24 copies of 16 MiB pass
// the document's budget of 96 MiB, and the page fails; pages inserted
// into another document share the same way.
void TestZelLimits::entryNamedByManyResources_data()
{
    QTest::addColumn<bool>("font");
    QTest::addColumn<bool>("inserted");
    QTest::newRow("pictures") << false << false;
    QTest::newRow("fonts") << true << false;
    QTest::newRow("pictures of inserted pages") << false << true;
    QTest::newRow("fonts of inserted pages") << true << true;
}

void TestZelLimits::entryNamedByManyResources()
{
    QFETCH(bool, font);
    QFETCH(bool, inserted);
    QByteArray file;
    if (font) {
        QFile face("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
        if (!face.open(QIODevice::ReadOnly))
            QSKIP("Liberation Sans is not installed");
        file = face.readAll();
    } else {
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(kRed);
        file = pngOf(red);
    }
    const QByteArray package = oneEntryNamedOften(font, file, 24).bytes();
    QVERIFY(package.size() < 200 * 1024);
    const QString source = m_dir.filePath(QString("named-often-%1.ofd").arg(font));
    QVERIFY(writeFile(source, package));

    zel_library_set_memory_budget(96 << 20);
    zel_document_s *doc = inserted ? openPackage(m_dir, onePage(QString()).bytes()) : openOfdFile(source);
    zel_library_set_memory_budget(0);
    QVERIFY(doc);
    int number = 1;
    if (inserted) {
        QCOMPARE(zel_insert_page_from_file(doc, QFile::encodeName(source).constData(), "*", 2), zel_result(ZEL_OK));
        number = 2;
    }
    fz_page_s *page = zel_load_page(doc, number);
    QVERIFY(page);
    zel_result rc = -1;
    const QImage image = zeltestRender(page, QRectF(0, 0, px(100), px(100)), 1.0f, 0, &rc);
    zel_drop_page(page);
    const auto missing = incomplete(doc);
    zel_close_document(doc);
    QCOMPARE(rc, zel_result(0));
    QVERIFY2(missing.first == 0, missing.second.constData());
    QCOMPARE(pixelAt(image, 20, 20), kRed);
    if (!font)
        QCOMPARE(pixelAt(image, 50, 50), kRed);
}

// Content is counted against a total of its own, each entry once: twice
// the document's memory budget.  Under a budget of 48 MiB, a package of
// eight distinct entries that each inflate to 20 MiB stops past 96 MiB,
// and the page says what it lacks; drawing it again reads nothing more.
void TestZelLimits::contentPastTheDocumentTotal()
{
    const int count = 8;
    QString res = "<ofd:MultiMedias>", units;
    for (int i = 0; i < count; i++) {
        res += QString("<ofd:MultiMedia ID=\"%1\" Type=\"Image\"><ofd:MediaFile>z%1.png</ofd:MediaFile>"
                       "</ofd:MultiMedia>")
                   .arg(100 + i);
        units += QString("<ofd:ImageObject ID=\"%1\" ResourceID=\"%2\" Boundary=\"40 40 20 20\" "
                         "CTM=\"20 0 0 20 0 0\"/>")
                     .arg(1000 + i)
                     .arg(100 + i);
    }
    Zip zip = onePage(square(10, 10, 20, "255 0 0") + units, res + "</ofd:MultiMedias>");
    const QByteArray zeros(20 << 20, '\0');
    const QByteArray z = qCompress(zeros, 9);
    for (int i = 0; i < count; i++)
        zip.addDeflatedAs(QString("Doc_0/Res/z%1.png").arg(100 + i), z.mid(6, z.size() - 10), zeros);
    zel_library_set_memory_budget(48 << 20);
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    zel_library_set_memory_budget(0);
    QVERIFY(doc);
    for (int pass = 0; pass < 2; pass++) {
        const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
        QCOMPARE(pixelAt(image, 20, 20), kRed);
        const auto missing = incomplete(doc);
        QCOMPARE(missing.first, 1);
        QVERIFY2(missing.second.contains("content expands beyond 96 MiB"), missing.second.constData());
    }
    zel_close_document(doc);
}

QTEST_GUILESS_MAIN(TestZelLimits)
#include "tst_zellimits.moc"
