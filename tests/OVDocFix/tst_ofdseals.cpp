// Seal pictures on OFD pages: the samples' seals appear in their boxes and
// nowhere else, each box holds the seal's own picture, a seal across pages
// is cut into strips that make the whole seal, the print bits keep content,
// annotations and seals apart, and every kind of picture is drawn or left
// out as it should be; a page cut short still shows its seals.
#include "drawingtimelimit.h"
#include "sealtest.h"

#include <QPainter>
#include <QtTest>

using namespace SealTest;

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// 10 output pixels per millimetre: seal boxes of whole millimetres start
// on whole pixels, so that separate renderings line up exactly.
const float kTenPerMm = float(25.4 / 96.0 * 10.0);

QString samplePath(const QString &name)
{
    return MirvexTest::samplesDir() + "/" + name;
}

// A box of a page (page pixels) printed at a zoom into a deep copy.
QImage print(zel_document_s *doc, int page, const QRectF &box, int options, float zoom)
{
    const float b[4] = {float(box.left()), float(box.top()), float(box.right()), float(box.bottom())};
    zel_pixmap *pix =
        zel_print_get_page_pixmap(doc, page, 0, b, options | ZEL_PRINT_JOB, zoom, nullptr, 0, 96, 96);
    if (!pix)
        return QImage();
    const int w = zel_pixmap_get_width(pix), h = zel_pixmap_get_height(pix);
    const uchar *data = zel_pixmap_get_data(pix);
    QImage image;
    if (zel_pixmap_get_depth(pix) == 4) {
        image = QImage(data, w, h, w * 4, QImage::Format_ARGB32_Premultiplied).copy();
    } else { // grey, then alpha
        image = QImage(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const int g = data[(y * w + x) * 2];
                image.setPixel(x, y, qRgb(g, g, g));
            }
    }
    zel_drop_pixmap(doc, pix);
    return image;
}

QRectF pageRect(zel_document_s *doc, int page)
{
    int32_t box[4] = {};
    zel_document_get_page_box(doc, page, 0, box);
    return QRectF(box[0], box[1], box[2] - box[0], box[3] - box[1]);
}

// The seal boxes of every signature on a page (page pixels).
QList<QRect> sealBoxes(zel_document_s *doc, int page)
{
    QList<QRect> out;
    for (zel_sign_s *s = zel_get_sign_list(doc); s; s = zel_get_sign_next(doc, s))
        for (zel_page_sign_s *p = zel_sign_get_page_sign(s); p; p = zel_page_sign_next(p)) {
            int l, t, r, b;
            if (zel_page_sign_get_pageno(p) == page && zel_page_sign_get_rect(doc, p, &l, &t, &r, &b) == 0)
                out << QRect(l, t, r - l, b - t);
        }
    return out;
}

int channelDiff(QRgb a, QRgb b)
{
    return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

// Pixels that differ by more than a few levels.
int differing(const QImage &a, const QImage &b, int tolerance = 8)
{
    int n = 0;
    for (int y = 0; y < qMin(a.height(), b.height()); y++)
        for (int x = 0; x < qMin(a.width(), b.width()); x++)
            n += channelDiff(a.pixel(x, y), b.pixel(x, y)) > tolerance;
    return n;
}

bool near(QRgb a, QRgb b)
{
    return channelDiff(a, b) <= 40;
}

// The seal picture's OFD package inside an SES v4 value.
QByteArray pictureOfValue(const QByteArray &value)
{
    const QByteArray tbs = derChildren(value)[0];
    const QByteArray sealInfo = derChildren(derChildren(tbs)[1])[0];
    return derContent(derChildren(derChildren(sealInfo)[3])[1]);
}

// An OFD package of one page whose area and content are given (for seal
// pictures).
QByteArray smallOfd(const QString &area, const QString &units)
{
    Entries e = document(units);
    setEntry(e, "OFD.xml", OfdTest::ofdXml());
    setEntry(e, "Doc_0/Document.xml", OfdTest::documentXml(area, 1));
    return zipOf(e);
}

QString square(double x, double y, double w, double h, const QString &rgb)
{
    return QString("<ofd:PathObject ID=\"30\" Boundary=\"%1 %2 %3 %4\" Fill=\"true\" Stroke=\"false\">"
                   "<ofd:FillColor Value=\"%5\"/><ofd:AbbreviatedData>M 0 0 L %3 0 L %3 %4 L 0 %4 C"
                   "</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(x)
        .arg(y)
        .arg(w)
        .arg(h)
        .arg(rgb);
}

QByteArray solidPng(QRgb rgb, const char *format = "PNG")
{
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(rgb | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

// A page drawn as the page view draws it at high zoom: in areas of a
// grid (page pixels) whose lines cross the seals, each put at its origin
// in a picture of the whole page's size.
QImage renderInAreas(zel_document_s *doc, int number, float zoom, float rotation, int columns,
    int rows, const QSize &size)
{
    int32_t box[4] = {0, 0, 0, 0};
    zel_document_get_page_box(doc, number, 0, box);
    const int width = box[2] - box[0], height = box[3] - box[1];
    fz_page_s *page = zel_load_page(doc, number);
    QImage whole(size, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    for (int r = 0; r < rows && page; r++)
        for (int c = 0; c < columns; c++) {
            const int x0 = box[0] + width * c / columns, x1 = box[0] + width * (c + 1) / columns;
            const int y0 = box[1] + height * r / rows, y1 = box[1] + height * (r + 1) / rows;
            zel_pixmap *pix = nullptr;
            if (zel_page_get_custom_pixmap(page, &pix, x0, y0, x1 - x0, y1 - y0, zoom, rotation) != 0
                || !pix) {
                zel_drop_page(page);
                return QImage();
            }
            int x = 0, y = 0;
            zel_pixmap_get_origin(pix, &x, &y);
            const int w = zel_pixmap_get_width(pix), h = zel_pixmap_get_height(pix);
            const QImage part(
                zel_pixmap_get_data(pix), w, h, w * 4, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&whole);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(x, y, part);
            painter.end();
            zel_drop_pixmap(doc, pix);
        }
    zel_drop_page(page);
    return whole;
}

struct Probe {
    double x, y; // mm
    QRgb rgb;
};

} // namespace

Q_DECLARE_METATYPE(SealTest::SealSpec)
Q_DECLARE_METATYPE(QVector<Probe>)

class TestOfdSeals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void samplesShowTheirSeals_data();
    void samplesShowTheirSeals();
    void boxHoldsThePictureRenderedAlone_data();
    void boxHoldsThePictureRenderedAlone();
    void stripsAcrossPagesMakeTheSeal();
    void screenAreasAgree_data();
    void screenAreasAgree();
    void sealsFollowThePageUnderThem();
    void printBitsKeepPartsApart_data();
    void printBitsKeepPartsApart();
    void pictureKinds_data();
    void pictureKinds();
    void sealsAreNotPageText();
    void pageCutShortShowsItsSeal_data();
    void pageCutShortShowsItsSeal();

private:
    zel_document_s *open(const QByteArray &bytes) { return OfdTextTest::openPackage(m_dir, bytes); }
    zel_document_s *openSample(const QString &name)
    {
        zel_document_s *doc = nullptr;
        return zel_open_document(samplePath(name).toUtf8().constData(), &doc, 0) == 0 ? doc : nullptr;
    }

    QTemporaryDir m_dir;
};

void TestOfdSeals::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

void TestOfdSeals::samplesShowTheirSeals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::newRow("ofdrw__1") << "ofdrw__1.ofd" << 1;
    QTest::newRow("ofdrw__999") << "ofdrw__999.ofd" << 1;
    QTest::newRow("ofdrw__draw_param_ref") << "ofdrw__draw_param_ref.ofd" << 1;
    QTest::newRow("ofdrw__SignScaleError") << "ofdrw__SignScaleError.ofd" << 1;
    QTest::newRow("ofdrw__n page 2") << "ofdrw__n.ofd" << 2;
    for (int p = 1; p <= 5; p++)
        QTest::addRow("ofdrw__h page %d", p) << "ofdrw__h.ofd" << p;
}

void TestOfdSeals::samplesShowTheirSeals()
{
    QFETCH(QString, file);
    QFETCH(int, page);
    if (!QFile::exists(samplePath(file)))
        QSKIP("sample documents are not available");
    zel_document_s *doc = openSample(file);
    QVERIFY(doc);
    const QRectF area = pageRect(doc, page);
    // Background templates print as the screen shows them.
    const int content = ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS | ZEL_PRINT_BACKGROUND;
    const QImage with = print(doc, page, area, content | ZEL_PRINT_SEALS, 1);
    const QImage without = print(doc, page, area, content, 1);
    QVERIFY(!with.isNull() && !without.isNull());
    const QList<QRect> boxes = sealBoxes(doc, page);
    QVERIFY(!boxes.isEmpty());
    // Outside the boxes nothing changes.
    int outside = 0;
    for (int y = 0; y < with.height(); y++)
        for (int x = 0; x < with.width(); x++) {
            bool inBox = false;
            for (const QRect &b : boxes)
                inBox = inBox || b.adjusted(-1, -1, 1, 1).contains(x, y);
            outside += !inBox && with.pixel(x, y) != without.pixel(x, y);
        }
    QCOMPARE(outside, 0);
    // Inside each box the seal shows: red where the page had none.
    for (const QRect &b : boxes) {
        int added = 0;
        for (int y = b.top(); y <= b.bottom(); y++)
            for (int x = b.left(); x <= b.right(); x++) {
                const QRgb p = with.pixel(x, y), q = without.pixel(x, y);
                added += qRed(p) > 180 && qGreen(p) < 100 && qBlue(p) < 100 && p != q;
            }
        QVERIFY2(added > b.width() * b.height() / 50, qPrintable(QString("%1 red pixels").arg(added)));
    }
    // The screen shows what the print shows.
    const QImage screen = zeltestRenderPage(doc, page, 1.0f, 0);
    QCOMPARE(screen.size(), with.size());
    QVERIFY(differing(screen, with) < with.width() * with.height() / 1000);
    // Seals printed again come from pixels kept for each placement: at
    // another zoom they are drawn for that zoom, and back at the first
    // the pixels are the very same.
    const QImage zoomed = print(doc, page, area, content | ZEL_PRINT_SEALS, 2);
    const QImage zoomedScreen = zeltestRenderPage(doc, page, 2.0f, 0);
    QCOMPARE(zoomedScreen.size(), zoomed.size());
    QVERIFY(differing(zoomedScreen, zoomed) < zoomed.width() * zoomed.height() / 1000);
    QVERIFY(print(doc, page, area, content | ZEL_PRINT_SEALS, 1) == with);
    zel_close_document(doc);
}

void TestOfdSeals::boxHoldsThePictureRenderedAlone_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("ofdrw__1") << "ofdrw__1.ofd";
    QTest::newRow("ofdrw__999") << "ofdrw__999.ofd";
    QTest::newRow("ofdrw__draw_param_ref") << "ofdrw__draw_param_ref.ofd";
}

void TestOfdSeals::boxHoldsThePictureRenderedAlone()
{
    QFETCH(QString, file);
    if (!QFile::exists(samplePath(file)))
        QSKIP("sample documents are not available");
    zel_document_s *doc = openSample(file);
    QVERIFY(doc);
    zel_sign_s *sign = zel_get_sign_list(doc);
    long length = 0;
    zel_get_doc_sign_value_dat_content(doc, sign, &length, nullptr);
    QByteArray value(int(length), 0);
    zel_get_doc_sign_value_dat_content(doc, sign, &length, reinterpret_cast<unsigned char *>(value.data()));
    // The seal's box on the page (whole millimetres), printed with seals
    // only at 10 pixels per mm.
    const QRect box = sealBoxes(doc, 1).value(0);
    const double k = 96 / 25.4;
    const QRectF exact(qRound(box.x() / k) * k, qRound(box.y() / k) * k, 30 * k, 20 * k);
    const QImage seal = print(doc, 1, exact, ZEL_PRINT_SEALS, kTenPerMm);
    // The picture alone: page 1 of its own package, whose area is the
    // box's 30 x 20 mm, at the same scale.
    const QString alonePath = m_dir.filePath(file + "-picture.ofd");
    QVERIFY(MirvexTest::writeFile(alonePath, pictureOfValue(value)));
    zel_document_s *alone = nullptr;
    QCOMPARE(zel_open_document(alonePath.toUtf8().constData(), &alone, 0), ZEL_OK);
    fz_page_s *page = zel_load_page(alone, 1);
    const QImage picture = zeltestRender(page, QRectF(0, 0, 30 * k, 20 * k), kTenPerMm, 0);
    zel_drop_page(page);
    zel_close_document(alone);
    QCOMPARE(seal.size(), QSize(300, 200));
    QCOMPARE(picture.size(), seal.size());
    QVERIFY2(differing(picture, seal) < 300 * 200 / 200, qPrintable(QString::number(differing(picture, seal))));
    zel_close_document(doc);
}

void TestOfdSeals::stripsAcrossPagesMakeTheSeal()
{
    if (!QFile::exists(samplePath("ofdrw__h.ofd")))
        QSKIP("sample documents are not available");
    zel_document_s *doc = openSample("ofdrw__h.ofd");
    QVERIFY(doc);
    const double k = 96 / 25.4;
    // The second signature shows the same seal whole at 50 50 40 40 mm; the
    // first shows an 8 mm strip of it at the right edge of pages 1 to 5.
    const QImage whole = print(doc, 1, QRectF(50 * k, 50 * k, 40 * k, 40 * k), ZEL_PRINT_SEALS, kTenPerMm);
    QCOMPARE(whole.size(), QSize(400, 400));
    QImage joined(400, 400, QImage::Format_ARGB32_Premultiplied);
    for (int p = 1; p <= 5; p++) {
        const QImage strip =
            print(doc, p, QRectF(202 * k, 128.5 * k, 8 * k, 40 * k), ZEL_PRINT_SEALS, kTenPerMm);
        QCOMPARE(strip.size(), QSize(80, 400));
        for (int y = 0; y < 400; y++)
            for (int x = 0; x < 80; x++)
                joined.setPixel((p - 1) * 80 + x, y, strip.pixel(x, y));
    }
    QVERIFY2(differing(joined, whole) < 400 * 400 / 200, qPrintable(QString::number(differing(joined, whole))));
    zel_close_document(doc);
}

void TestOfdSeals::screenAreasAgree_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<float>("rotation");
    QTest::newRow("ofdrw__1") << "ofdrw__1.ofd" << 1 << 1.0f << 0.0f;
    QTest::newRow("ofdrw__1 zoom 2 turned") << "ofdrw__1.ofd" << 1 << 2.0f << 90.0f;
    QTest::newRow("ofdrw__SignScaleError") << "ofdrw__SignScaleError.ofd" << 1 << 1.0f << 0.0f;
    QTest::newRow("ofdrw__h strip") << "ofdrw__h.ofd" << 2 << 2.0f << 0.0f;
    QTest::newRow("ofdrw__999 upside down") << "ofdrw__999.ofd" << 1 << 1.0f << 180.0f;
}

// Seals on screen are filled in from pixels kept for their place and zoom:
// whatever area first drew them, whichever zoom came between, every
// drawing gives the pixels of a document that drew the page once whole.
void TestOfdSeals::screenAreasAgree()
{
    QFETCH(QString, file);
    QFETCH(int, page);
    QFETCH(float, zoom);
    QFETCH(float, rotation);
    if (!QFile::exists(samplePath(file)))
        QSKIP("sample documents are not available");
    zel_document_s *once = openSample(file), *doc = openSample(file);
    QVERIFY(once && doc);
    const QImage expected = zeltestRenderPage(once, page, zoom, rotation);
    QVERIFY(!expected.isNull());
    for (int round = 0; round < 3; round++) {
        QCOMPARE(renderInAreas(doc, page, zoom, rotation, 3, 4, expected.size()), expected);
        QCOMPARE(zeltestRenderPage(doc, page, zoom, rotation), expected);
        QVERIFY(!zeltestRenderPage(doc, page, zoom * 1.5f, rotation).isNull());
        QCOMPARE(renderInAreas(doc, page, zoom, rotation, 5, 2, expected.size()), expected);
    }
    zel_close_document(once);
    zel_close_document(doc);
}

// A seal drawn again over pixels that changed under it (the body layer
// hidden, a print without the content) is composed with the new pixels;
// once deleted it is gone.  All on the same page handle and document.
void TestOfdSeals::sealsFollowThePageUnderThem()
{
    SealSpec spec;
    spec.pictureType = "ofd";
    spec.picture = smallOfd("0 0 20 20", square(0, 0, 10, 10, "255 0 0"));
    const QString units = square(0, 0, 100, 100, "0 255 0");
    Entries e = document(units);
    seal(e, Signer::make(), spec, stamp("20 20 40 40"));
    const QByteArray sealed = zipOf(e);
    zel_document_s *doc = open(sealed), *fresh = open(sealed), *bare = open(zipOf(document(units)));
    QVERIFY(doc && fresh && bare);
    fz_page_s *page = zel_load_page(doc, 1), *freshPage = zel_load_page(fresh, 1);
    fz_page_s *barePage = zel_load_page(bare, 1);
    const QRectF area = pageRect(doc, 1);
    const QImage shown = zeltestRender(page, area, 1.0f, 0);
    QVERIFY(!shown.isNull() && shown != zeltestRender(barePage, area, 1.0f, 0));
    QCOMPARE(zeltestRender(page, area, 1.0f, 0), shown);
    QCOMPARE(zeltestRender(page, area, 1.0f, 0), shown);

    QCOMPARE(zel_page_set_layer_visibility(page, 1), ZEL_OK);
    QCOMPARE(zel_page_set_layer_visibility(freshPage, 1), ZEL_OK);
    const QImage hidden = zeltestRender(page, area, 1.0f, 0);
    QVERIFY(hidden != shown);
    QCOMPARE(hidden, zeltestRender(freshPage, area, 1.0f, 0));

    for (int i = 0; i < 3; i++)
        QVERIFY(!print(doc, 1, area, ZEL_PRINT_BODY | ZEL_PRINT_SEALS, 1).isNull());
    const QImage sealsAlone = print(doc, 1, area, ZEL_PRINT_SEALS, 1);
    QVERIFY(!sealsAlone.isNull());
    QCOMPARE(sealsAlone, print(fresh, 1, area, ZEL_PRINT_SEALS, 1));

    QCOMPARE(zel_delete_sign(doc, nullptr, zel_get_sign_list(doc)), ZEL_OK);
    QCOMPARE(zel_page_set_layer_visibility(page, 0), ZEL_OK);
    QCOMPARE(zeltestRender(page, area, 1.0f, 0), zeltestRender(barePage, area, 1.0f, 0));
    zel_drop_page(barePage);
    zel_drop_page(freshPage);
    zel_drop_page(page);
    zel_close_document(bare);
    zel_close_document(fresh);
    zel_close_document(doc);
}

void TestOfdSeals::printBitsKeepPartsApart_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("body");
    QTest::addColumn<bool>("annot");
    QTest::addColumn<bool>("seal");
    QTest::newRow("content") << ZEL_PRINT_BODY << true << false << false;
    QTest::newRow("annotations") << ZEL_PRINT_ANNOTS << false << true << false;
    QTest::newRow("seals") << ZEL_PRINT_SEALS << false << false << true;
    QTest::newRow("content and annotations") << (ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS) << true << true << false;
    QTest::newRow("content and seals") << (ZEL_PRINT_BODY | ZEL_PRINT_SEALS) << true << false << true;
    QTest::newRow("annotations and seals") << (ZEL_PRINT_ANNOTS | ZEL_PRINT_SEALS) << false << true << true;
    QTest::newRow("all, in grey") << (ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS | ZEL_PRINT_SEALS | ZEL_PRINT_GREY)
                                  << true << true << true;
}

void TestOfdSeals::printBitsKeepPartsApart()
{
    QFETCH(int, options);
    QFETCH(bool, body);
    QFETCH(bool, annot);
    QFETCH(bool, seal);
    // Content: green at 10 10; an annotation: blue at 40 10; a seal: red
    // at 70 10 (each 20 mm square).
    Entries e = document(square(10, 10, 20, 20, "0 255 0"));
    setEntry(e, "Doc_0/Document.xml",
        QString(OfdTest::documentXml("0 0 100 100", 1))
            .replace("</ofd:Document>", "<ofd:Annotations>Annots.xml</ofd:Annotations></ofd:Document>")
            .toUtf8());
    setEntry(e, "Doc_0/Annots.xml",
        QString("<?xml version=\"1.0\"?><ofd:Annotations %1><ofd:Page PageID=\"1000\"><ofd:FileLoc>"
                "A.xml</ofd:FileLoc></ofd:Page></ofd:Annotations>")
            .arg(ns())
            .toUtf8());
    setEntry(e, "Doc_0/A.xml",
        QString("<?xml version=\"1.0\"?><ofd:PageAnnot %1><ofd:Annot ID=\"9\" Type=\"Stamp\"><ofd:Appearance "
                "Boundary=\"40 10 20 20\">%2</ofd:Appearance></ofd:Annot></ofd:PageAnnot>")
            .arg(ns(), square(0, 0, 20, 20, "0 0 255"))
            .toUtf8());
    SealSpec spec;
    spec.picture = solidPng(kRed);
    SealTest::seal(e, Signer::make(), spec, stamp("70 10 20 20"));
    zel_document_s *doc = open(zipOf(e));
    QVERIFY(doc);
    const QImage image = print(doc, 1, pageRect(doc, 1), options, 1);
    QVERIFY(!image.isNull());
    auto at = [&](double mm) { return image.pixel(OfdTest::px(mm), OfdTest::px(20)); };
    // Grey pictures keep only the lightness: anything but white is drawn.
    auto drawn = [&](double mm, QRgb rgb) {
        return (options & ZEL_PRINT_GREY) ? at(mm) != kWhite : near(at(mm), rgb);
    };
    QCOMPARE(drawn(20, kGreen), body);
    QCOMPARE(drawn(50, kBlue), annot);
    QCOMPARE(drawn(80, kRed), seal);
    if (!(options & ZEL_PRINT_GREY)) {
        QCOMPARE(at(20) == kWhite, !body);
        QCOMPARE(at(50) == kWhite, !annot);
        QCOMPARE(at(80) == kWhite, !seal);
    }
    zel_close_document(doc);
}

void TestOfdSeals::pictureKinds_data()
{
    QTest::addColumn<SealSpec>("spec");
    QTest::addColumn<QString>("stampExtra");
    QTest::addColumn<QVector<Probe>>("probes");

    // The page is green; seals sit at 20 20, 40 mm square.
    SealSpec framed;
    framed.picture = framedPng(kRed);
    QTest::newRow("png keeps its transparency")
        << framed << "" << QVector<Probe>{{40, 40, kRed}, {22, 22, kGreen}, {70, 70, kGreen}};
    SealSpec upper = framed;
    upper.pictureType = "PNG";
    QTest::newRow("type compared without case") << upper << "" << QVector<Probe>{{40, 40, kRed}};
    // The size written in the seal does not matter: the place does.
    SealSpec negative = framed;
    negative.width = -40;
    negative.height = -0x7fffffff;
    QTest::newRow("negative picture size") << negative << "" << QVector<Probe>{{40, 40, kRed}};
    SealSpec jpeg;
    jpeg.pictureType = "jpg";
    jpeg.picture = solidPng(kRed, "JPG");
    // Pictures without transparency of their own multiply with the page:
    // red over green comes out black.
    QTest::newRow("jpeg") << jpeg << "" << QVector<Probe>{{22, 22, kBlack}, {58, 58, kBlack}};
    SealSpec bmp;
    bmp.pictureType = "bmp";
    bmp.picture = solidPng(kRed, "BMP");
    QTest::newRow("bmp") << bmp << "" << QVector<Probe>{{22, 22, kBlack}, {58, 58, kBlack}};
    SealSpec solid;
    solid.picture = solidPng(kRed);
    QTest::newRow("clip in the boundary's space")
        << solid << "Clip=\"0 0 20 40\"" << QVector<Probe>{{30, 40, kRed}, {50, 40, kGreen}};
    QTest::newRow("clip reaching out of the boundary")
        << solid << "Clip=\"30 30 40 40\"" << QVector<Probe>{{55, 55, kRed}, {50, 40, kGreen}, {65, 65, kGreen}};
    SealSpec stretched;
    stretched.pictureType = "ofd";
    stretched.picture = smallOfd("0 0 20 10", square(0, 0, 10, 10, "255 0 0"));
    QTest::newRow("ofd picture stretched onto the boundary")
        << stretched << "" << QVector<Probe>{{22, 22, kBlack}, {38, 58, kBlack}, {42, 22, kGreen}};
    // A seal whose own picture carries a (blue) seal: drawn without it (its
    // white page multiplies to the green under it; blue would make black).
    Entries inner = document(square(0, 0, 100, 100, "255 255 255"));
    SealSpec blue;
    blue.picture = solidPng(kBlue);
    seal(inner, Signer::make(), blue, stamp("0 0 100 100"));
    SealSpec carrying;
    carrying.pictureType = "ofd";
    carrying.picture = zipOf(inner);
    QTest::newRow("seal picture carrying seals") << carrying << "" << QVector<Probe>{{40, 40, kGreen}};
    SealSpec junk;
    junk.picture = "junk, not a picture";
    QTest::newRow("png holding junk") << junk << "" << QVector<Probe>{{40, 40, kGreen}};
    SealSpec truncated;
    truncated.picture = solidPng(kRed).left(60);
    QTest::newRow("png cut short") << truncated << "" << QVector<Probe>{{70, 70, kGreen}};
    SealSpec svg = solid;
    svg.pictureType = "svg";
    QTest::newRow("unknown picture type") << svg << "" << QVector<Probe>{{40, 40, kGreen}};
    SealSpec brokenOfd;
    brokenOfd.pictureType = "ofd";
    brokenOfd.picture = QByteArray("PK\x03\x04", 4) + QByteArray(200, 'x');
    QTest::newRow("ofd picture that is no package") << brokenOfd << "" << QVector<Probe>{{40, 40, kGreen}};
}

void TestOfdSeals::pictureKinds()
{
    QFETCH(SealSpec, spec);
    QFETCH(QString, stampExtra);
    QFETCH(QVector<Probe>, probes);
    Entries e = document(square(0, 0, 100, 100, "0 255 0"));
    seal(e, Signer::make(), spec, stamp("20 20 40 40", stampExtra));
    zel_document_s *doc = open(zipOf(e));
    QVERIFY(doc);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0);
    QVERIFY(!image.isNull());
    for (const Probe &p : probes) {
        const QRgb got = image.pixel(OfdTest::px(p.x), OfdTest::px(p.y));
        QVERIFY2(near(got, p.rgb), qPrintable(QString("at %1,%2 mm: %3").arg(p.x).arg(p.y).arg(got, 8, 16)));
    }
    // A second rendering of another area reuses the picture and agrees.
    const QImage again = zeltestRenderPage(doc, 1, 1.0f, 0);
    QCOMPARE(again, image);
    zel_close_document(doc);
}

void TestOfdSeals::sealsAreNotPageText()
{
    const QString text = OfdTextTest::textObject("Font=\"1\" Size=\"5\"",
        "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"5\" Y=\"10\">正文</ofd:TextCode>");
    Entries e = document(text);
    setEntry(e, "Doc_0/DocumentRes.xml", OfdTest::resXml(OfdTextTest::fonts()));
    Entries pictureDoc = document(OfdTextTest::textObject("Font=\"1\" Size=\"5\"",
        "<ofd:FillColor Value=\"255 0 0\"/><ofd:TextCode X=\"5\" Y=\"10\">印章</ofd:TextCode>"));
    setEntry(pictureDoc, "Doc_0/DocumentRes.xml", OfdTest::resXml(OfdTextTest::fonts()));
    SealSpec spec;
    spec.pictureType = "ofd";
    spec.picture = zipOf(pictureDoc);
    seal(e, Signer::make(), spec, stamp("0 50 100 50"));
    zel_document_s *doc = open(zipOf(e));
    QVERIFY(doc);
    bool ok = false;
    QCOMPARE(OfdTextTest::textOf(OfdTextTest::pageGlyphs(doc, 1, &ok)), QString("正文"));
    QVERIFY(ok);
    // The seal's text is drawn, in the lower half.
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0);
    int red = 0;
    for (int y = image.height() / 2; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            red += near(image.pixel(x, y), kRed);
    QVERIFY(red > 20);
    zel_close_document(doc);
}

void TestOfdSeals::pageCutShortShowsItsSeal_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("resources");
    QTest::newRow("composite units") << "<ofd:CompositeObject ID=\"53\" ResourceID=\"56\" Boundary=\"10 40 20 20\"/>"
                                     << OfdTest::compositeUnitsTenTimesSixDeep("0 0 255");
    // Twenty texts of 100,000 glyphs each, in one line across the page.
    const QString code = QString("<ofd:TextCode X=\"0\" Y=\"50\" DeltaX=\"g 99999 0.0005\">%1</ofd:TextCode>")
                             .arg(QString(100000, QChar('a')));
    QString texts;
    for (int i = 0; i < 20; i++)
        texts += QString("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"1\" Size=\"3\">%2"
                         "</ofd:TextObject>").arg(20 + i).arg(code);
    QTest::newRow("texts of many glyphs") << texts << OfdTextTest::fonts();
}

// A page whose content its drawing's clock cuts short still shows the
// seal over it (the seal has its own time): the seal's red is where the
// same page unsealed is white, and the page is still said to be drawn in
// part, for its content.
void TestOfdSeals::pageCutShortShowsItsSeal()
{
    QFETCH(QString, units);
    QFETCH(QString, resources);
    Entries plain = document(units);
    setEntry(plain, "Doc_0/DocumentRes.xml", OfdTest::resXml(resources));
    Entries sealed = plain;
    SealSpec spec;
    spec.picture = solidPng(kRed);
    // In the top right corner, away from the content.
    seal(sealed, Signer::make(), spec, stamp("65 5 30 30"));
    // Far below what the content asks (seconds to minutes), far above
    // what a seal of one small picture takes, even under the sanitizers.
    MirvexTest::TimeLimit limit(300);
    QImage shown[2];
    for (int s = 0; s < 2; s++) {
        zel_document_s *doc = open(zipOf(s ? sealed : plain));
        QVERIFY(doc);
        shown[s] = zeltestRenderPage(doc, 1, 1.0f, 0);
        QVERIFY(!shown[s].isNull());
        char *reason = nullptr;
        const int page = zel_document_get_incomplete_page(doc, &reason);
        const QByteArray why(reason);
        zel_free(reason);
        zel_close_document(doc);
        QCOMPARE(page, 1);
        QVERIFY2(why.startsWith("page cut short"), why.constData());
    }
    const QRect box(OfdTest::px(67), OfdTest::px(7), OfdTest::px(26), OfdTest::px(26));
    int red = 0;
    int whiteBefore = 0;
    for (int y = box.top(); y <= box.bottom(); y++)
        for (int x = box.left(); x <= box.right(); x++) {
            red += near(shown[1].pixel(x, y), kRed);
            whiteBefore += shown[0].pixel(x, y) == kWhite;
        }
    const int area = box.width() * box.height();
    QCOMPARE(whiteBefore, area);
    QVERIFY2(red == area, qPrintable(QString("%1 of %2 pixels red").arg(red).arg(area)));
}

QTEST_GUILESS_MAIN(TestOfdSeals)
#include "tst_ofdseals.moc"
