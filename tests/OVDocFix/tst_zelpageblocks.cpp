// Pages whose content is one call over the whole page (a shading filling
// it, as slides with a gradient background are), drawn as the page view
// draws them: blocks of 1000 pixels, each its own drawing, sharing the
// page's lists.  One call is weighed by what it can paint of the picture it
// is drawn into, not of the whole page: a block at zoom 8 paints its own
// million pixels of a page-size shading, not the page's 57 million.
#include "drawingtimelimit.h"
#include "ofdtestpackage.h"
#include "ofdtexttest.h"
#include "zeltestpdf.h"
#include "zellimitstest.h"

#include <QtTest>

using namespace OfdTest;
using namespace OfdTextTest;

namespace {

// An A4 PDF page whose content is one shading over it, extended both
// ways: radial about the middle from 0 to 600 pt, or axial from corner
// to corner; red to blue, so that no pixel of it is white.
QByteArray pageShadingPdf(bool radial)
{
    const QByteArray shading = radial ? "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [297 421 0 297 421 600] "
                                        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> "
                                        "/Extend [true true] >>"
                                      : "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 595 842] "
                                        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> "
                                        "/Extend [true true] >>";
    return MirvexTest::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Shading << /Sh1 5 0 R >> >> >>",
        MirvexTest::pdfStream("/Sh1 sh"),
        shading,
    });
}

// An A4 OFD page filled by one shading, extended both ways, red to blue:
// radial about its middle from radius 0 to 150 mm, or axial from corner to
// corner.
QByteArray pageShadingOfd(bool radial = true)
{
    const QString stops = "<ofd:Segment Position=\"0\"><ofd:Color Value=\"255 0 0\"/></ofd:Segment>"
                          "<ofd:Segment Position=\"1\"><ofd:Color Value=\"0 0 255\"/></ofd:Segment>";
    const QString shading = radial ? "<ofd:RadialShd MapType=\"Direct\" StartPoint=\"105 148\" EndPoint=\"106 148\" "
                                     "StartRadius=\"0\" EndRadius=\"150\" Extend=\"3\">" + stops + "</ofd:RadialShd>"
                                   : "<ofd:AxialShd MapType=\"Direct\" StartPoint=\"0 0\" EndPoint=\"210 297\" "
                                     "Extend=\"3\">" + stops + "</ofd:AxialShd>";
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 210 297", 1));
    zip.add("Doc_0/DocumentRes.xml", resXml(QString()));
    zip.add("Doc_0/Pages/Page_0/Content.xml",
            pageXml("<ofd:Layer ID=\"2\" Type=\"Body\"><ofd:PathObject ID=\"100\" Boundary=\"0 0 210 297\" "
                    "Fill=\"true\" Stroke=\"false\"><ofd:FillColor>" + shading +
                    "</ofd:FillColor><ofd:AbbreviatedData>M 0 0 L 210 0 L 210 297 L 0 297 C</ofd:AbbreviatedData>"
                    "</ofd:PathObject></ofd:Layer>"));
    return zip.bytes();
}

const int kBlock = 1000; // pixels of a page view block each way

struct Blocks {
    int count = 0;
    QStringList faults; // each block drawn in part or without the shading, and why
};

// Draws page 1 of doc (`page` a handle of it) at `zoom` as the page view
// does: blocks of kBlock pixels, each begun, rasterised and finished as a
// drawing of its own.
Blocks drawInBlocks(zel_document_s *doc, fz_page_s *page, float zoom)
{
    Blocks out;
    int32_t box[4] = {0, 0, 0, 0};
    if (zel_document_get_page_box(doc, 1, 0, box) != 0) {
        out.faults << "no page box";
        return out;
    }
    // The box is in the page's pixels at zoom 1.
    const double step = kBlock / zoom;
    for (double y = box[1]; y < box[3]; y += step) {
        for (double x = box[0]; x < box[2]; x += step) {
            const QString where = QString("block at %1, %2").arg(int((x - box[0]) / step)).arg(int((y - box[1]) / step));
            out.count++;
            zel_drawing *drawing = nullptr;
            zel_pixmap *pix = nullptr;
            const float w = float(qMin(step, box[2] - x)), h = float(qMin(step, box[3] - y));
            if (zel_page_begin_drawing(page, &drawing, float(x), float(y), w, h, zoom, 0.0f) != 0 || !drawing) {
                out.faults << where + ": not begun";
                continue;
            }
            if (zel_drawing_rasterize(drawing) != 0 || zel_drawing_finish(drawing, &pix) != 0 || !pix) {
                out.faults << where + ": not drawn";
                zel_drop_pixmap(doc, pix);
                continue;
            }
            const auto missing = incomplete(doc);
            const QImage image(zel_pixmap_get_data(pix), zel_pixmap_get_width(pix), zel_pixmap_get_height(pix),
                               QImage::Format_ARGB32_Premultiplied);
            const QRgb middle = image.pixel(image.width() / 2, image.height() / 2) | 0xff000000u;
            if (missing.first != 0)
                out.faults << where + ": in part: " + QString::fromUtf8(missing.second);
            else if (middle == qRgb(255, 255, 255))
                out.faults << where + ": white in its middle";
            zel_drop_pixmap(doc, pix);
        }
    }
    return out;
}

// Page 1 drawn whole at `zoom` in one picture through the handle `page`:
// whether it was drawn in part, and what the engine said.
QPair<int, QByteArray> drawWhole(zel_document_s *doc, fz_page_s *page, float zoom)
{
    int32_t box[4] = {0, 0, 0, 0};
    if (zel_document_get_page_box(doc, 1, 0, box) != 0)
        return qMakePair(-1, QByteArray("no page box"));
    const QImage image = zeltestRender(page, QRectF(box[0], box[1], box[2] - box[0], box[3] - box[1]), zoom, 0.0f);
    if (image.isNull())
        return qMakePair(-1, QByteArray("no picture"));
    return incomplete(doc);
}

// Page 1 of a document opened from bytes, through one handle that keeps
// its lists; both let go at the end of the scope.
struct OpenPage {
    zel_document_s *doc = nullptr;
    fz_page_s *page = nullptr;
    OpenPage(QTemporaryDir &dir, const QByteArray &bytes, bool pdf)
    {
        static int files = 0;
        doc = pdf ? openNamed(dir, QString("page%1.pdf").arg(++files), bytes) : openPackage(dir, bytes);
        page = doc ? zel_load_page(doc, 1) : nullptr;
    }
    ~OpenPage()
    {
        zel_drop_page(page);
        zel_close_document(doc);
    }
    OpenPage(const OpenPage &) = delete;
    OpenPage &operator=(const OpenPage &) = delete;
};

} // namespace

class TestZelPageBlocks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void pageShadingWholeInEveryBlock_data();
    void pageShadingWholeInEveryBlock();
    void wholePictureWeighedAsWhole_data();
    void wholePictureWeighedAsWhole();

private:
    QTemporaryDir m_dir;
};

void TestZelPageBlocks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

// A page whose content is one shading over it is drawn whole in every
// block of the page view at any zoom: weighed over the whole page, it was
// left out of all 48 blocks at zoom 7 and 70 at zoom 8, "(at a shading)",
// where each block paints it in a few hundredths of a second.
void TestZelPageBlocks::pageShadingWholeInEveryBlock_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<float>("zoom");
    for (const float zoom : {4.0f, 7.0f, 8.0f, 12.0f}) {
        QTest::addRow("PDF radial, zoom %g", double(zoom)) << pageShadingPdf(true) << true << zoom;
        QTest::addRow("PDF axial, zoom %g", double(zoom)) << pageShadingPdf(false) << true << zoom;
    }
    QTest::newRow("OFD radial, zoom 8") << pageShadingOfd() << false << 8.0f;
    QTest::newRow("OFD radial, zoom 12") << pageShadingOfd() << false << 12.0f;
    QTest::newRow("OFD axial, zoom 8") << pageShadingOfd(false) << false << 8.0f;
}

void TestZelPageBlocks::pageShadingWholeInEveryBlock()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, pdf);
    QFETCH(float, zoom);
    Blocks blocks;
    {
        const OpenPage opened(m_dir, bytes, pdf);
        QVERIFY(opened.page);
        blocks = drawInBlocks(opened.doc, opened.page, zoom);
    }
    QVERIFY2(blocks.count > 1, "the page is not drawn in blocks");
    QVERIFY2(blocks.faults.isEmpty(), qPrintable(QString("%1 of %2 blocks: %3")
                                                     .arg(blocks.faults.size())
                                                     .arg(blocks.count)
                                                     .arg(blocks.faults.mid(0, 3).join("; "))));
}

// The page's lists are weighed for the blocks that share them: a picture
// of the whole page at the same zoom, after its blocks, is weighed as a
// whole picture, and says what a whole picture drawn first says; the
// blocks drawn after a whole picture are as whole as those drawn first.
// A whole picture is made in bands, each making the shading over its own
// rows: drawn first or after the blocks, it is drawn whole.
void TestZelPageBlocks::wholePictureWeighedAsWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<float>("zoom");
    QTest::newRow("PDF radial, zoom 8") << pageShadingPdf(true) << true << 8.0f;
    QTest::newRow("PDF axial, zoom 8") << pageShadingPdf(false) << true << 8.0f;
    QTest::newRow("OFD radial, zoom 8") << pageShadingOfd() << false << 8.0f;
    QTest::newRow("OFD axial, zoom 8") << pageShadingOfd(false) << false << 8.0f;
}

void TestZelPageBlocks::wholePictureWeighedAsWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, pdf);
    QFETCH(float, zoom);
    // The whole picture's verdict on a document that drew nothing else.
    QPair<int, QByteArray> alone;
    {
        const OpenPage fresh(m_dir, bytes, pdf);
        QVERIFY(fresh.page);
        alone = drawWhole(fresh.doc, fresh.page, zoom);
    }
    QVERIFY2(alone.first >= 0, "no whole picture");
    QVERIFY2(alone.first == 0, ("the whole picture is drawn in part: " + alone.second).constData());

    // The same page's handle, which keeps its lists, draws them all.
    const OpenPage opened(m_dir, bytes, pdf);
    QVERIFY(opened.page);
    const Blocks before = drawInBlocks(opened.doc, opened.page, zoom);
    const auto after = drawWhole(opened.doc, opened.page, zoom);
    const Blocks again = drawInBlocks(opened.doc, opened.page, zoom);
    QVERIFY2(before.faults.isEmpty(), qPrintable("blocks first: " + before.faults.mid(0, 3).join("; ")));
    QVERIFY2(after == alone, qPrintable(QString("whole after the blocks: page %1 \"%2\"; drawn first: page %3 \"%4\"")
                                            .arg(after.first)
                                            .arg(QString::fromUtf8(after.second))
                                            .arg(alone.first)
                                            .arg(QString::fromUtf8(alone.second))));
    QVERIFY2(again.faults.isEmpty(), qPrintable("blocks after the whole picture: " + again.faults.mid(0, 3).join("; ")));
}

QTEST_GUILESS_MAIN(TestZelPageBlocks)
#include "tst_zelpageblocks.moc"
