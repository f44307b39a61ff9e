// Pictures weighed by what decoding them costs at the size drawn: large
// real pictures (a 48-million-pixel PNG, a large-format scan of a PDF, a
// JPEG scan) are drawn whole at zoom 1 to 8, and pictures whose header
// declares far more than they show (a JBIG2 mask declaring a page of
// 40,000 x 40,000, JPEG 2000 of tens of millions of pixels in a PDF and in
// an OFD package) are refused before anything of them is decoded: the page
// says so, and a document whose memory budget is far below what decoding
// them takes never meets that budget.
#include "failurecontext.h"
#include "codedjp2.h"
#include "drawingtimelimit.h"
#include "emptyjpx.h"
#include "ofdtexttest.h"
#include "type3testpdf.h"
#include "zellimitstest.h"
#include "zeltestpdf.h"

#include <QColor>
#include <QtTest>

#include <zlib.h>

using namespace OfdTest;

namespace {

using MirvexTest::TimeLimit;

// The memory budget of the documents opened in the scope.
struct MemoryBudget {
    explicit MemoryBudget(qint64 bytes) { zel_library_set_memory_budget(bytes); }
    ~MemoryBudget() { zel_library_set_memory_budget(0); }
};

QByteArray be16(unsigned v)
{
    QByteArray b(2, 0);
    b[0] = char(v >> 8);
    b[1] = char(v);
    return b;
}

QByteArray be32(quint32 v)
{
    return be16(v >> 16) + be16(v & 0xffff);
}

QByteArray deflated(const QByteArray &raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(int(size), 0);
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), 1);
    out.resize(int(size));
    return out;
}

// Rows of an RGB picture of one colour (a filter byte before each row when
// `png`): hundreds of megabytes that deflate to a few.
QByteArray rgbRows(int width, int height, QRgb colour, bool png)
{
    QByteArray row;
    if (png)
        row += char(0);
    for (int x = 0; x < width; x++)
        row += QByteArray() + char(qRed(colour)) + char(qGreen(colour)) + char(qBlue(colour));
    QByteArray rows;
    rows.reserve(row.size() * height);
    for (int y = 0; y < height; y++)
        rows += row;
    return rows;
}

QByteArray rgbPng(int width, int height, QRgb colour)
{
    const auto chunk = [](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(quint32(data.size())) + body + be32(MirvexTest::crc32(body));
    };
    const QByteArray ihdr = be32(quint32(width)) + be32(quint32(height)) + QByteArray::fromHex("0802000000");
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", ihdr) +
           chunk("IDAT", deflated(rgbRows(width, height, colour, true))) + chunk("IEND", QByteArray());
}

// A PNG of side x side transparent RGBA pixels, its rows deflated as they
// are made: a few hundred kilobytes for hundreds of megabytes of pixels.
QByteArray transparentPng(int side)
{
    const auto chunk = [](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(quint32(data.size())) + body + be32(MirvexTest::crc32(body));
    };
    const QByteArray ihdr = be32(quint32(side)) + be32(quint32(side)) + QByteArray::fromHex("0806000000");
    QByteArray row(side * 4 + 1, 0), idat;
    z_stream z{};
    deflateInit(&z, 1);
    char buf[65536];
    for (int y = 0; y < side; y++) {
        z.next_in = reinterpret_cast<Bytef *>(row.data());
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            idat.append(buf, int(sizeof buf - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", ihdr) + chunk("IDAT", idat) +
           chunk("IEND", QByteArray());
}

// JBIG2 segments declaring a page of pageSide x pageSide, then a generic
// region of 16 x 16 coded with MMR (every row white) and the page's end:
// a stream of a few dozen bytes (ITU-T T.88 7.2-7.4).
QByteArray jbig2Segments(quint32 pageSide)
{
    const auto segment = [](quint32 number, int type, const QByteArray &data) {
        return be32(number) + char(type) + char(0) + char(1) + be32(quint32(data.size())) + data;
    };
    const QByteArray page = be32(pageSide) + be32(pageSide) + be32(0) + be32(0) + char(0) + be16(0);
    const QByteArray region = be32(16) + be32(16) + be32(0) + be32(0) + char(0) + char(1) + QByteArray(4, '\xff');
    return segment(0, 48, page) + segment(1, 38, region) + segment(2, 49, QByteArray());
}

// The same as a JBIG2 file: its header, one page, the file's end.
QByteArray jbig2File(quint32 pageSide)
{
    return QByteArray::fromHex("974a42320d0a1a0a01") + be32(1) + jbig2Segments(pageSide) +
           be32(3) + char(51) + char(0) + char(0) + be32(0);
}

// A JPEG 2000 codestream of side x side pixels of three components in one
// tile, without wavelet levels, every packet empty: a decoder takes it for
// a picture of that size and fills it, from 80 bytes.
QByteArray emptyJpx(quint32 side)
{
    return JpxTest::emptyCodestream(side);
}

// A PDF page of `box` pt square showing one picture (an XObject whose
// dictionary starts with `dict` and whose stream is `data`) over
// `placed` (a cm operator's six numbers), then a red square at its lower
// left.  Its resources name `before` other pictures of one grey pixel
// ahead of it, which the page does not show.
QByteArray pdfWithPicture(int box, const QByteArray &dict, const QByteArray &data, const QByteArray &placed,
                          int before = 0)
{
    const QByteArray picture = "<< /Type /XObject /Subtype /Image " + dict + " /Length " +
                               QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    QByteArray names;
    QList<QByteArray> others;
    for (int i = 0; i < before; i++) {
        names += "/I" + QByteArray::number(i) + " " + QByteArray::number(6 + i) + " 0 R ";
        others << "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream";
    }
    return MirvexTest::assemblePdf(QList<QByteArray>{
                                       "<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(box) + " " +
                                           QByteArray::number(box) + "] /Contents 4 0 R /Resources << /XObject << " +
                                           names + "/Im1 5 0 R >> >> >>",
                                       MirvexTest::pdfStream("q " + placed + " cm 0 0 1 rg /Im1 Do Q 1 0 0 rg 5 5 20 20 re f"),
                                       picture,
                                   } +
                                   others);
}

// An OFD page of 100 mm with a red square at (5, 5) and the picture
// `file` (a MultiMedia entry) over (30, 30)-(90, 90).
QByteArray ofdWithPicture(const QString &name, const QByteArray &file)
{
    Zip zip = onePage("<ofd:PathObject ID=\"3\" Boundary=\"5 5 20 20\" Fill=\"true\" Stroke=\"false\">"
                      "<ofd:FillColor Value=\"255 0 0\"/><ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 L 0 20 C"
                      "</ofd:AbbreviatedData></ofd:PathObject>"
                      "<ofd:ImageObject ID=\"5\" ResourceID=\"30\" Boundary=\"30 30 60 60\" "
                      "CTM=\"60 0 0 60 0 0\"/>",
                      "<ofd:MultiMedias><ofd:MultiMedia ID=\"30\" Type=\"Image\"><ofd:MediaFile>" + name +
                          "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>");
    zip.add("Doc_0/Res/" + name, file);
    return zip.bytes();
}

} // namespace

class TestZelPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void realPicturesDrawnWhole_data();
    void realPicturesDrawnWhole();
    void hostilePicturesRefused_data();
    void hostilePicturesRefused();
    void jp2HeaderKept_data();
    void jp2HeaderKept();
    void jp2CutShortSaid_data();
    void jp2CutShortSaid();

private:
    zel_document_s *open(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void TestZelPictures::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

zel_document_s *TestZelPictures::open(const QString &name, const QByteArray &bytes)
{
    return OfdTextTest::openNamed(m_dir, name, bytes);
}

// What a reader meets: a page whose one picture holds tens of millions of
// pixels.  `middle` is the middle of the picture in page pixels at zoom 1,
// where it shows `colour`.
void TestZelPictures::realPicturesDrawnWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QPointF>("middle");
    QTest::addColumn<QRgb>("colour");
    const QRgb teal = qRgb(0x20, 0x80, 0x90);
    // Under the reader's own limit of 64 Mi pixels: decoded whole by
    // MuPDF's PNG reader in about a second.
    QTest::newRow("OFD, a PNG of 6000 x 8000 RGB")
        << "png48.ofd" << ofdWithPicture("scan.png", rgbPng(6000, 8000, teal)) << QPointF(px(60), px(60)) << teal;
    // A large-format scan of 108 million pixels, decoded row by row and
    // thinned to the size drawn.
    QTest::newRow("PDF, a Flate picture of 9000 x 12000 RGB")
        << "flate.pdf"
        << pdfWithPicture(842,
                          "/Width 9000 /Height 12000 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                          "/Filter /FlateDecode",
                          deflated(rgbRows(9000, 12000, teal, false)), "595 0 0 842 123 0")
        << QPointF((123 + 297) * 96.0 / 72, 421 * 96.0 / 72) << teal;
    // A JPEG scan, decoded at the size drawn down to an eighth.
    QImage scan(6000, 7600, QImage::Format_Grayscale8);
    scan.fill(0x40);
    QTest::newRow("OFD, a JPEG scan of 6000 x 7600")
        << "jpeg.ofd" << ofdWithPicture("scan.jpg", imageBytes(scan, "JPG", 90)) << QPointF(px(60), px(60))
        << qRgb(0x40, 0x40, 0x40);
    // JPEG 2000 coded as encoders code it (code blocks of 64 x 64, five
    // wavelet levels), every packet empty: OpenJPEG decodes it to mid grey.
    const QRgb grey = qRgb(0x80, 0x80, 0x80);
    const QByteArray ordinaryJpx = JpxTest::emptyCodestream(2000, 3, 5, 6);
    QTest::newRow("OFD, a JPEG 2000 of 2000 x 2000 in code blocks of 64 x 64")
        << "jpx-ordinary.ofd" << ofdWithPicture("photo.j2k", ordinaryJpx) << QPointF(px(60), px(60)) << grey;
    // A JP2 file of one grey component, its header box before or after
    // its codestream (both as writers make them).
    const QByteArray greyJpx = JpxTest::emptyCodestream(800, 1, 5, 6);
    QTest::newRow("OFD, a JP2 file of 800 x 800")
        << "jp2-header-first.ofd" << ofdWithPicture("photo.jp2", JpxTest::jp2WithFreeBoxes(greyJpx, 800, 0))
        << QPointF(px(60), px(60)) << grey;
    QTest::newRow("OFD, a JP2 file of 800 x 800 whose header box follows its codestream")
        << "jp2-header-after.ofd"
        << ofdWithPicture("photo.jp2", JpxTest::jp2WithFreeBoxes(greyJpx, 800, 0, false)) << QPointF(px(60), px(60))
        << grey;
    QTest::newRow("PDF, a JPEG 2000 of 2000 x 2000 in code blocks of 64 x 64")
        << "jpx-ordinary.pdf"
        << pdfWithPicture(200, "/Width 2000 /Height 2000 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                               "/Filter /JPXDecode",
                          ordinaryJpx, "100 0 0 100 50 50")
        << QPointF(100 * 96.0 / 72, 100 * 96.0 / 72) << grey;
}

void TestZelPictures::realPicturesDrawnWhole()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QPointF, middle);
    QFETCH(QRgb, colour);
    zel_document_s *doc = open(name, file);
    QVERIFY(doc);
    // The pictures drawn whole take seconds on a loaded machine, and what
    // is checked here is their weight, not the clock.
    TimeLimit limit(600000);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    for (const float zoom : {1.0f, 2.0f, 4.0f, 8.0f}) {
        MX_FAILURE_CONTEXT("at zoom %g", double(zoom));
        // The picture's middle, 40 page pixels square at the zoom.
        zel_result rc = -1;
        const QImage image = zeltestRender(page, QRectF(middle - QPointF(20, 20), QSizeF(40, 40)), zoom, 0, &rc);
        if (rc != 0) {
            char *msg = zel_get_error_msg(doc, rc);
            const QByteArray why(msg);
            zel_free(msg);
            QFAIL(qPrintable(QString("zoom %1: the picture was not drawn: %2").arg(zoom).arg(why.constData())));
        }
        QVERIFY2(!image.isNull(), qPrintable(QString("zoom %1: no picture").arg(zoom)));
        const auto missing = incomplete(doc);
        QVERIFY2(missing.first == 0, qPrintable(QString("zoom %1: %2").arg(zoom).arg(missing.second.constData())));
        const QRgb seen = image.pixel(image.width() / 2, image.height() / 2);
        const auto hex = [](QRgb rgb) { return QColor(rgb).name(); };
        QVERIFY2(qAbs(qRed(seen) - qRed(colour)) <= 2 && qAbs(qGreen(seen) - qGreen(colour)) <= 2 &&
                     qAbs(qBlue(seen) - qBlue(colour)) <= 2,
                 qPrintable(QString("%1 at zoom %2: the picture's middle (page point %3, %4) is %5, expected %6%7")
                                .arg(name)
                                .arg(zoom)
                                .arg(middle.x())
                                .arg(middle.y())
                                .arg(hex(seen), hex(colour),
                                     qGray(seen) == 255 && qAlpha(seen) == 255 ? ": the picture was not drawn there"
                                                                               : "")));
    }
    zel_drop_page(page);
    zel_close_document(doc);
}

// Pictures whose stream declares far more than they show.  Each is opened
// with a memory budget of 64 MiB, far below what decoding it takes: it is
// refused for its weight before anything of it is decoded, the page says
// `reason`, and the budget is never met.  The red square drawn after it
// is there.
void TestZelPictures::hostilePicturesRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("reason");
    const QByteArray byWeight = "units of drawing work in one call (at a picture)";
    // 16 x 16 pixels of mask, whose JBIG2 stream declares a page of 40000
    // x 40000 that jbig2dec allocates and decodes (200 MB).
    QTest::newRow("PDF, a JBIG2 mask declaring a page of 40000 x 40000")
        << "jbig2.pdf"
        << pdfWithPicture(200, "/Width 16 /Height 16 /ImageMask true /BitsPerComponent 1 /Filter /JBIG2Decode",
                          jbig2Segments(40000), "100 0 0 100 50 50")
        << byWeight;
    // The same mask drawn by the procedures of 50 Type 3 glyphs, each its
    // own picture: the glyphs are left out before any page is decoded.
    QTest::newRow("PDF, Type 3 glyphs each drawing a JBIG2 mask declaring a page of 30000 x 30000")
        << "jbig2-glyphs.pdf" << Type3TestPdf::pictureGlyphs(50, 30000, 100)
        << QByteArray("units of drawing work in one call (at a glyph)");
    // MuPDF decodes a PDF's JPEG 2000 when the page loads it, before any
    // device call (8000 x 8000: seconds, 768 MB in OpenJPEG).
    QTest::newRow("PDF, a JPEG 2000 of 8000 x 8000")
        << "jpx.pdf"
        << pdfWithPicture(200, "/Width 8000 /Height 8000 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                               "/Filter /JPXDecode",
                          emptyJpx(8000), "100 0 0 100 50 50")
        << byWeight;
    // Under the reader's pixel limit, but JPEG 2000 costs several times a
    // PNG's pixel: decoded whole in one call of seconds.
    QTest::newRow("OFD, a JPEG 2000 of 6000 x 6000") << "jpx.ofd" << ofdWithPicture("big.j2k", emptyJpx(6000))
                                                    << byWeight;
    // MuPDF decodes an OFD package's JPEG 2000 whole to learn its size:
    // its header says it first.
    QTest::newRow("OFD, a JPEG 2000 of 8000 x 8000") << "jpx8000.ofd" << ofdWithPicture("big.j2k", emptyJpx(8000))
                                                    << byWeight;
    QTest::newRow("OFD, a JPEG 2000 of 12000 x 12000")
        << "jpx12000.ofd" << ofdWithPicture("big.j2k", emptyJpx(12000))
        << QByteArray("of 12000 x 12000 pixels not drawn: more than");
    // Few samples for their cost: OpenJPEG sets up each of a million code
    // blocks of 4 x 4 samples (450 MiB, seconds) from 100 bytes.
    const QByteArray tinyBlocks = JpxTest::emptyCodestream(4000, 1, 5, 2);
    QTest::newRow("PDF, a JPEG 2000 of 4000 x 4000 in code blocks of 4 x 4")
        << "jpx-blocks.pdf"
        << pdfWithPicture(200, "/Width 4000 /Height 4000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                               "/Filter /JPXDecode",
                          tinyBlocks, "100 0 0 100 50 50")
        << byWeight;
    QTest::newRow("OFD, a JPEG 2000 of 4000 x 4000 in code blocks of 4 x 4")
        << "jpx-blocks.ofd" << ofdWithPicture("blocks.j2k", tinyBlocks) << byWeight;
    // Its header out of easy reach: found past 1,100 empty boxes (a reader
    // that stops looking leaves it to OpenJPEG, which decodes it whole), or
    // in a picture the page's resources name after 20,001 others (past the
    // objects a page's walk looks at).  A picture whose header is not read
    // is never decoded unweighed.
    const QByteArray farBlocks = JpxTest::jp2WithFreeBoxes(tinyBlocks, 4000, 1100);
    QTest::newRow("PDF, the same in a JP2 file after 1,100 free boxes")
        << "jp2-free-boxes.pdf"
        << pdfWithPicture(200, "/Width 4000 /Height 4000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                               "/Filter /JPXDecode",
                          farBlocks, "100 0 0 100 50 50")
        << byWeight;
    QTest::newRow("OFD, the same in a JP2 file after 1,100 free boxes")
        << "jp2-free-boxes.ofd" << ofdWithPicture("blocks.jp2", farBlocks) << byWeight;
    QTest::newRow("PDF, the same named after 20,001 other pictures")
        << "jpx-after-pictures.pdf"
        << pdfWithPicture(200, "/Width 4000 /Height 4000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                               "/Filter /JPXDecode",
                          tinyBlocks, "100 0 0 100 50 50", 20001)
        << byWeight;
    // MuPDF decodes a JBIG2 file whole to learn its size.
    QTest::newRow("OFD, a JBIG2 file declaring a page of 40000 x 40000")
        << "jbig2.ofd" << ofdWithPicture("page.jb2", jbig2File(40000))
        << QByteArray("of 40000 x 40000 pixels not drawn: more than");
    // Under the reader's pixel limit, but decoded whole with its inflated
    // rows beside it: 415 MB held, seconds of the system's page faults.
    QTest::newRow("OFD, a PNG of 7200 x 7200 with alpha")
        << "rgba.ofd" << ofdWithPicture("big.png", transparentPng(7200))
        << QByteArray("the pictures decoded for the page would hold more than");
}

void TestZelPictures::hostilePicturesRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, reason);
    zel_document_s *doc = nullptr;
    {
        MemoryBudget budget(64 << 20);
        doc = open(name, file);
    }
    QVERIFY(doc);
    TimeLimit limit(600000);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QVERIFY(!image.isNull());
    // The red square at the page's lower left (PDF) or upper left (OFD).
    const bool pdf = name.endsWith(".pdf");
    const QPoint square = pdf ? QPoint(image.width() * 15 / 200, image.height() * 185 / 200)
                              : QPoint(px(15), px(15));
    const QRgb drawn = image.pixel(square) | 0xff000000u;
    const auto missing = incomplete(doc);
    const QString said = missing.first ? QString("page %1 named: %2").arg(missing.first).arg(missing.second.constData())
                                       : QString("the page is said whole");
    QVERIFY2(drawn == qRgb(255, 0, 0),
             qPrintable(QString("the red square after the picture is #%1; %2").arg(drawn & 0xffffff, 6, 16, QChar('0')).arg(said)));
    QVERIFY2(missing.first == 1 && missing.second.contains(reason),
             qPrintable(QString("%1, not for \"%2\"").arg(said, reason.constData())));
    zel_close_document(doc);
}

namespace {

// 16 x 16 pixels in four quadrants of 8 x 8 (upper left, upper right,
// lower left, lower right), each component's value in each quadrant.
Jp2Test::Planes quadrants(const QVector<QVector<int>> &values)
{
    Jp2Test::Planes p;
    p.width = p.height = 16;
    for (const QVector<int> &byQuadrant : values) {
        QVector<int> plane(16 * 16);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                plane[y * 16 + x] = byQuadrant[(y >= 8) * 2 + (x >= 8)];
        p.comps.append(plane);
    }
    return p;
}

// Full-range YCbCr of an RGB colour, as an sYCC picture holds it.
QVector<int> ycc(QRgb c)
{
    const double r = qRed(c), g = qGreen(c), b = qBlue(c);
    return {qRound(0.299 * r + 0.587 * g + 0.114 * b), qRound(128 - 0.168736 * r - 0.331264 * g + 0.5 * b),
            qRound(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)};
}

// The picture's quadrants as ofdWithPicture places it, in page pixels.
const QPoint quadrantMiddles[4] = {QPoint(px(45), px(45)), QPoint(px(75), px(45)), QPoint(px(45), px(75)),
                                   QPoint(px(75), px(75))};

enum class Jp2Kind { Palette, Rgba, Sycc };

// How a JP2 file's last box, its header box, gives its length: as long as
// it is, 0 (to the end of the file, as the last box may say), more than
// the file holds, or a long length of 2^63.
enum class HeaderLength { True, ToTheEnd, PastTheEnd, LongPastTheEnd };

QByteArray withLastBoxLength(const QByteArray &file, HeaderLength length)
{
    int at = 12;
    for (int next = at; next + 8 <= file.size(); next += int(qFromBigEndian<quint32>(file.constData() + next)))
        at = next;
    const QByteArray type = file.mid(at + 4, 4);
    switch (length) {
    case HeaderLength::True:
        return file;
    case HeaderLength::ToTheEnd:
        return file.left(at) + be32(0) + file.mid(at + 4);
    case HeaderLength::PastTheEnd:
        return file.left(at) + be32(quint32(file.size() - at + 5000)) + file.mid(at + 4);
    case HeaderLength::LongPastTheEnd:
        return file.left(at) + be32(1) + type + be32(0x80000000u) + be32(0) + file.mid(at + 8);
    }
    return file;
}

// A JP2 file whose header tells how its samples become colours, and the
// colour each quadrant is drawn in on the white page.
QByteArray jp2OfKind(Jp2Kind kind, bool headerFirst, QVector<QRgb> *seen)
{
    const QRgb red = qRgb(200, 30, 40), green = qRgb(20, 160, 60), blue = qRgb(30, 60, 200),
               yellow = qRgb(240, 200, 20);
    switch (kind) {
    case Jp2Kind::Palette: {
        // One component of indices 0-3: drawn without its palette, the
        // indices are near-black greys.
        const QByteArray code = Jp2Test::codestream(quadrants({{0, 1, 2, 3}}));
        *seen = {red, green, blue, yellow};
        return Jp2Test::jp2(code, 16, 16, 1, Jp2Test::colourSpace(16) + Jp2Test::palette(*seen), headerFirst);
    }
    case Jp2Kind::Rgba: {
        // Opaque red, blue half covering the page, green a quarter, the
        // last quadrant transparent: without its channel definitions the
        // fourth component is read as a colour.
        const QByteArray code = Jp2Test::codestream(
            quadrants({{255, 0, 0, 0}, {0, 0, 160, 0}, {0, 255, 0, 0}, {255, 128, 64, 0}}));
        *seen = {qRgb(255, 0, 0), qRgb(128, 128, 255), qRgb(191, 231, 191), qRgb(255, 255, 255)};
        return Jp2Test::jp2(code, 16, 16, 4, Jp2Test::colourSpace(16) + Jp2Test::lastIsOpacity(4), headerFirst);
    }
    case Jp2Kind::Sycc: {
        // Luma and chroma: drawn as raw samples they are other colours.
        *seen = {red, green, blue, yellow};
        QVector<QVector<int>> planes(3, QVector<int>(4));
        for (int q = 0; q < 4; q++) {
            const QVector<int> v = ycc(seen->at(q));
            for (int k = 0; k < 3; k++)
                planes[k][q] = v[k];
        }
        return Jp2Test::jp2(Jp2Test::codestream(quadrants(planes)), 16, 16, 3, Jp2Test::colourSpace(18), headerFirst);
    }
    }
    return QByteArray();
}

} // namespace

// A JP2 file's header says how its samples become colours: a palette,
// which component is opacity, a colour space.  Writers put that box
// before the codestream or after it; the picture is drawn in the same
// colours either way.
// The header box after the codestream is the file's last box, which may
// say it runs to the file's end.
void TestZelPictures::jp2HeaderKept_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("headerFirst");
    QTest::addColumn<int>("length");
    const struct {
        const char *name;
        Jp2Kind kind;
    } kinds[] = {{"palette", Jp2Kind::Palette}, {"RGBA with channel definitions", Jp2Kind::Rgba},
                 {"sYCC", Jp2Kind::Sycc}};
    const struct {
        const char *name;
        HeaderLength length;
    } lengths[] = {{"of length 0, to the end", HeaderLength::ToTheEnd},
                   {"of a length past the end", HeaderLength::PastTheEnd},
                   {"of a long length of 2^63", HeaderLength::LongPastTheEnd}};
    for (const auto &k : kinds) {
        QTest::newRow(qPrintable(QString("%1, header first").arg(k.name)))
            << int(k.kind) << true << int(HeaderLength::True);
        QTest::newRow(qPrintable(QString("%1, header after the codestream").arg(k.name)))
            << int(k.kind) << false << int(HeaderLength::True);
        for (const auto &l : lengths)
            QTest::newRow(qPrintable(QString("%1, header after the codestream %2").arg(k.name, l.name)))
                << int(k.kind) << false << int(l.length);
    }
}

void TestZelPictures::jp2HeaderKept()
{
    QFETCH(int, kind);
    QFETCH(bool, headerFirst);
    QFETCH(int, length);
    QVector<QRgb> expected;
    const QByteArray file = withLastBoxLength(jp2OfKind(Jp2Kind(kind), headerFirst, &expected), HeaderLength(length));
    QVERIFY2(file.size() > 100, "OpenJPEG's encoder made no codestream");
    zel_document_s *doc =
        open(QString("jp2-%1-%2-%3.ofd").arg(kind).arg(headerFirst).arg(length), ofdWithPicture("photo.jp2", file));
    QVERIFY(doc);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QVERIFY(!image.isNull());
    const auto missing = incomplete(doc);
    QVERIFY2(missing.first == 0, missing.second.constData());
    const char *names[4] = {"upper left", "upper right", "lower left", "lower right"};
    for (int q = 0; q < 4; q++) {
        const QRgb seen = image.pixel(quadrantMiddles[q]);
        const QRgb want = expected[q];
        QVERIFY2(qAbs(qRed(seen) - qRed(want)) <= 3 && qAbs(qGreen(seen) - qGreen(want)) <= 3 &&
                     qAbs(qBlue(seen) - qBlue(want)) <= 3,
                 qPrintable(QString("the picture's %1 quadrant is #%2, not #%3")
                                .arg(names[q])
                                .arg(seen & 0xffffff, 6, 16, QChar('0'))
                                .arg(want & 0xffffff, 6, 16, QChar('0'))));
    }
    zel_close_document(doc);
}

// A picture whose codestream is cut short, its JP2 header before or after
// it or none: the page says the picture is not drawn whole, not a blank
// page said whole, and why.  The red square drawn before it is there.
void TestZelPictures::jp2CutShortSaid_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("reason");
    const QByteArray cutShort("cut short");
    QVector<QRgb> colours;
    const QByteArray whole = jp2OfKind(Jp2Kind::Palette, true, &colours);
    const QByteArray code = Jp2Test::codestream(quadrants({{0, 1, 2, 3}}));
    const QByteArray cut = code.left(code.size() - 40);
    const QByteArray boxes = Jp2Test::colourSpace(16) + Jp2Test::palette(colours);
    // Its boxes whole, the codestream in its box cut short.
    QTest::newRow("JP2, header first, codestream cut short") << Jp2Test::jp2(cut, 16, 16, 1, boxes, true) << cutShort;
    QTest::newRow("JP2, header after, codestream cut short") << Jp2Test::jp2(cut, 16, 16, 1, boxes, false) << cutShort;
    QTest::newRow("JP2, header after of length 0, codestream cut short")
        << withLastBoxLength(Jp2Test::jp2(cut, 16, 16, 1, boxes, false), HeaderLength::ToTheEnd) << cutShort;
    // The file itself ends within the codestream its box declares.
    QTest::newRow("JP2, header first, file ends in the codestream") << whole.left(whole.size() - 40) << cutShort;
    QTest::newRow("bare codestream cut short") << cut << cutShort;
    // A codestream whose tiles are 0 samples wide: no decoder reads it,
    // and what it would cost is not known either.
    QByteArray noTiles = code;
    noTiles.replace(24, 4, be32(0));
    const QByteArray damaged("damaged");
    QTest::newRow("JP2, header after, its codestream's tiles of no width")
        << withLastBoxLength(Jp2Test::jp2(noTiles, 16, 16, 1, boxes, false), HeaderLength::ToTheEnd) << damaged;
    QTest::newRow("bare codestream, its tiles of no width") << noTiles << damaged;
}

void TestZelPictures::jp2CutShortSaid()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, reason);
    zel_document_s *doc = open(QString("jp2-cut-%1.ofd").arg(QTest::currentDataTag()).replace(' ', '-'),
                               ofdWithPicture("photo.jp2", file));
    QVERIFY(doc);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    QVERIFY(!image.isNull());
    const QRgb square = image.pixel(px(15), px(15)) | 0xff000000u;
    QVERIFY2(square == qRgb(255, 0, 0), qPrintable(QString("the red square before the picture is #%1")
                                                       .arg(square & 0xffffff, 6, 16, QChar('0'))));
    const auto missing = incomplete(doc);
    QVERIFY2(missing.first == 1 && missing.second.contains(reason),
             qPrintable(missing.first ? QString("page %1 said: %2").arg(missing.first).arg(missing.second.constData())
                                      : QString("the page with the cut picture is said whole")));
    zel_close_document(doc);
}

QTEST_GUILESS_MAIN(TestZelPictures)
#include "tst_zelpictures.moc"
