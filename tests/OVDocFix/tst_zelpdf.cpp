// PDF through the engine: a fixture written by the test (coloured rectangles
// at known page-pixel positions) is opened, measured, rendered at several
// zooms and rotations, and saved in place and under a new name.
#include "failurecontext.h"
#include "zeltestpdf.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where a point of the page (page pixels) lands in the picture of `area`
// rendered at zoom z and a clockwise rotation.
QPointF toPicture(QPointF p, const QRectF &area, float z, int rotation)
{
    const QPointF u = (p - area.topLeft()) * z;
    const qreal w = area.width() * z, h = area.height() * z;
    switch (rotation) {
    case 90: return QPointF(h - u.y(), u.x());
    case 180: return QPointF(w - u.x(), h - u.y());
    case 270: return QPointF(u.y(), w - u.x());
    default: return u;
    }
}

// The device rectangle of an area within the whole page's picture.
QRect pictureRectInPage(const QRectF &area, const QSizeF &page, float z, int rotation)
{
    const QRectF whole(QPointF(0, 0), page);
    const QPointF a = toPicture(area.topLeft(), whole, z, rotation);
    const QPointF b = toPicture(area.bottomRight(), whole, z, rotation);
    const int x0 = qFloor(qMin(a.x(), b.x()) + 0.5), x1 = qFloor(qMax(a.x(), b.x()) + 0.5);
    const int y0 = qFloor(qMin(a.y(), b.y()) + 0.5), y1 = qFloor(qMax(a.y(), b.y()) + 0.5);
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

bool sameColour(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 &&
           qAbs(qBlue(a) - qBlue(b)) <= 2 && qAlpha(a) == qAlpha(b);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Probe {
    QPointF point; // page pixels
    QRgb colour;
    bool edge; // next to a rectangle's edge: exact only on whole device pixels
};

const QRgb kWhite = qRgb(255, 255, 255), kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0),
           kBlue = qRgb(0, 0, 255);

// Centres of the rectangles and of white space, and points half a device
// pixel inside and outside the red rectangle's left and top edges.
QVector<Probe> probes(float z)
{
    using ZelFixture::kRedRect;
    const qreal half = 0.5 / z;
    return {
        {QRectF(kRedRect).center(), kRed, false},
        {QRectF(ZelFixture::kGreenRect).center(), kGreen, false},
        {QRectF(ZelFixture::kBlueRect).center(), kBlue, false},
        {QPointF(720, 500), kWhite, false},
        {QPointF(40, 400), kWhite, false},
        {QPointF(kRedRect.left() + half, 100), kRed, true},
        {QPointF(kRedRect.left() - half, 100), kWhite, true},
        {QPointF(200, kRedRect.top() + half), kRed, true},
        {QPointF(200, kRedRect.top() - half), kWhite, true},
    };
}

} // namespace

class TestZelPdf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void opensAndCounts();
    void pageBoxes_data();
    void pageBoxes();
    void physicalBoxIsFirstPage();
    void millimetreRoundTrip_data();
    void millimetreRoundTrip();
    void pixelProbes_data();
    void pixelProbes();
    void blocksTileThePage_data();
    void blocksTileThePage();
    void hiddenBodyLayer();
    void reusedPixelsStartWhite();
    void showParamsDefinePagePixels();
    void pathWithQuery();
    void saveInPlaceWhileOpen();
    void saveAsRebindsTheDocument();
    void failedSaveKeepsOriginal();
    void saveIntoReadOnlyFolderFails();
    void saveTargets_data();
    void saveTargets();
    void staleTemporaryFilesGo();
    void temporaryFileNamesItsWriter();
    void ownTemporaryFilesGoAtTheEnd();
    void openFailures_data();
    void openFailures();

private:
    QString copyFixture(const QString &name);

    QTemporaryDir m_dir;
    QString m_fixture;
    zel_document_s *m_doc = nullptr;
    fz_page_s *m_page1 = nullptr;
};

void TestZelPdf::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(zel_library_init(1, 0), zel_result(0));
    m_fixture = m_dir.filePath("fixture.pdf");
    QVERIFY(MirvexTest::writeFile(m_fixture, zeltestFixturePdf()));
}

void TestZelPdf::cleanupTestCase()
{
    zel_library_release();
}

void TestZelPdf::init()
{
    QCOMPARE(zel_open_document(m_fixture.toUtf8().constData(), &m_doc, 0), zel_result(0));
    QVERIFY(m_doc);
    zel_set_show_params(m_doc, 1.0f, 0.0f);
    m_page1 = zel_load_page(m_doc, 1);
    QVERIFY(m_page1);
}

void TestZelPdf::cleanup()
{
    zel_drop_page(m_page1);
    zel_close_document(m_doc);
    m_page1 = nullptr;
    m_doc = nullptr;
}

QString TestZelPdf::copyFixture(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    return MirvexTest::writeFile(path, zeltestFixturePdf()) ? path : QString();
}

void TestZelPdf::opensAndCounts()
{
    QCOMPARE(zel_count_pages(m_doc), 3);
    QCOMPARE(zel_document_get_format(m_doc), int(ZEL_FORMAT_PDF));
    QCOMPARE(zel_get_document_count(m_doc), 1);
    QVERIFY(zel_load_page(m_doc, 0) == nullptr);
    QCOMPARE(zel_get_last_error(m_doc), zel_result(ZEL_ERROR_PAGE));
    QVERIFY(zel_load_page(m_doc, 4) == nullptr);
    QVERIFY(zel_load_page(m_doc, int64_t(1) << 40) == nullptr);
}

void TestZelPdf::pageBoxes_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("kind");
    QTest::addColumn<zel_result>("result");
    QTest::addColumn<QRect>("box"); // from (x0, y0) to (x1, y1) exclusive

    QTest::newRow("page 1, 576 x 432 pt") << 1 << 0 << zel_result(0) << QRect(0, 0, 768, 576);
    QTest::newRow("A4 is 794 x 1123 px") << 2 << 0 << zel_result(0) << QRect(0, 0, 794, 1123);
    QTest::newRow("crop box turned by /Rotate 90") << 3 << 0 << zel_result(0) << QRect(0, 0, 267, 400);
    QTest::newRow("crop box asked by name") << 3 << 2 << zel_result(0) << QRect(0, 0, 267, 400);
    QTest::newRow("missing trim box is the crop box") << 3 << 4 << zel_result(0) << QRect(0, 0, 267, 400);
    QTest::newRow("page 0") << 0 << 0 << zel_result(ZEL_ERROR_PAGE) << QRect();
    QTest::newRow("page after the last") << 4 << 0 << zel_result(ZEL_ERROR_PAGE) << QRect();
    QTest::newRow("unknown box kind") << 1 << 9 << zel_result(ZEL_ERROR_ARGUMENT) << QRect();
}

void TestZelPdf::pageBoxes()
{
    QFETCH(int, page);
    QFETCH(int, kind);
    QFETCH(zel_result, result);
    QFETCH(QRect, box);
    int32_t v[4] = {-1, -1, -1, -1};
    QCOMPARE(zel_document_get_page_box(m_doc, page, kind, v), result);
    const QRect got(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
    QCOMPARE(got, result == 0 ? box : QRect(0, 0, 0, 0));
}

void TestZelPdf::physicalBoxIsFirstPage()
{
    int a = -1, b = -1, w = -1, h = -1;
    QCOMPARE(zel_get_physical_box(m_doc, &a, &b, &w, &h), zel_result(0));
    QCOMPARE(QRect(a, b, w, h), QRect(0, 0, 768, 576));
    // The media box of the rotated page 3: 600 x 300 pt turned upright.
    int32_t v[4];
    QCOMPARE(zel_document_get_page_box(m_doc, 3, 1, v), zel_result(0));
    QCOMPARE(QSize(v[2] - v[0], v[3] - v[1]), QSize(400, 800));
}

void TestZelPdf::millimetreRoundTrip_data()
{
    QTest::addColumn<float>("px");
    QTest::addColumn<float>("mm");
    QTest::newRow("zero") << 0.0f << 0.0f;
    QTest::newRow("one inch") << 96.0f << 25.4f;
    QTest::newRow("A4 width") << 793.7008f << 210.0f;
    QTest::newRow("one pixel") << 1.0f << 0.2645833f;
    QTest::newRow("large") << 100000.0f << 26458.333f;
    QTest::newRow("negative") << -48.0f << -12.7f;
}

void TestZelPdf::millimetreRoundTrip()
{
    QFETCH(float, px);
    QFETCH(float, mm);
    for (zel_document_s *doc : {m_doc, static_cast<zel_document_s *>(nullptr)}) {
        QVERIFY(qAbs(zel_ofd_px_to_mm(doc, px) - mm) <= 1e-4f * qMax(1.0f, qAbs(mm)));
        QVERIFY(qAbs(zel_ofd_mm_to_px(doc, mm) - px) <= 1e-4f * qMax(1.0f, qAbs(px)));
        QVERIFY(qAbs(zel_ofd_mm_to_px(doc, zel_ofd_px_to_mm(doc, px)) - px) <=
                1e-5f * qMax(1.0f, qAbs(px)));
    }
}

void TestZelPdf::pixelProbes_data()
{
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("wholePixels"); // area edges fall on device pixels

    const QVector<QPair<const char *, QRectF>> areas = {
        {"page", QRectF(0, 0, 768, 576)},
        {"offset area", QRectF(80, 40, 320, 240)},
        {"odd offset", QRectF(33, 17, 601, 501)},
    };
    for (const auto &area : areas)
        for (float zoom : {0.5f, 1.0f, 2.0f, 4.0f})
            for (int rotation : {0, 90, 180, 270})
                QTest::addRow("%s, zoom %g, %d deg", area.first, zoom, rotation)
                    << area.second << zoom << rotation << (area.second.x() != 33);
}

void TestZelPdf::pixelProbes()
{
    QFETCH(QRectF, area);
    QFETCH(float, zoom);
    QFETCH(int, rotation);
    QFETCH(bool, wholePixels);

    zel_result rc = -1;
    const QImage image = zeltestRender(m_page1, area, zoom, float(rotation), &rc);
    QCOMPARE(rc, zel_result(0));
    QSize expected(qRound(area.width() * zoom), qRound(area.height() * zoom));
    if (rotation % 180)
        expected.transpose();
    if (wholePixels)
        QCOMPARE(image.size(), expected);
    else
        QVERIFY(qAbs(image.width() - expected.width()) <= 1 &&
                qAbs(image.height() - expected.height()) <= 1);

    for (const Probe &probe : probes(zoom)) {
        if (!area.adjusted(2, 2, -2, -2).contains(probe.point) || (probe.edge && !wholePixels))
            continue;
        const QPointF at = toPicture(probe.point, area, zoom, rotation);
        const QPoint pixel(qFloor(at.x()), qFloor(at.y()));
        QVERIFY2(image.rect().contains(pixel), qPrintable(QString("probe %1,%2 outside").arg(pixel.x()).arg(pixel.y())));
        const QRgb got = image.pixel(pixel);
        QVERIFY2(sameColour(got, probe.colour),
                 qPrintable(QString("page point %1,%2 -> pixel %3,%4: got #%5, expected #%6")
                                .arg(probe.point.x()).arg(probe.point.y())
                                .arg(pixel.x()).arg(pixel.y())
                                .arg(got, 8, 16, QChar('0')).arg(probe.colour, 8, 16, QChar('0'))));
    }
}

void TestZelPdf::blocksTileThePage_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QPointF>("split"); // page pixels where the 4 blocks meet
    for (float zoom : {0.5f, 1.0f, 2.0f, 4.0f})
        for (int rotation : {0, 90, 180, 270}) {
            QTest::addRow("zoom %g, %d deg", zoom, rotation) << zoom << rotation << QPointF(300, 200);
            QTest::addRow("zoom %g, %d deg, split off the pixel grid", zoom, rotation)
                << zoom << rotation << QPointF(301.3, 190.7);
        }
}

void TestZelPdf::blocksTileThePage()
{
    QFETCH(float, zoom);
    QFETCH(int, rotation);
    QFETCH(QPointF, split);
    const QSizeF pageSize(ZelFixture::kPage1Width, ZelFixture::kPage1Height);
    const QImage whole = zeltestRender(m_page1, QRectF(QPointF(0, 0), pageSize), zoom, rotation);
    QVERIFY(!whole.isNull());

    const qreal sx = split.x(), sy = split.y(), w = pageSize.width(), h = pageSize.height();
    const QVector<QRectF> blocks = {QRectF(0, 0, sx, sy), QRectF(sx, 0, w - sx, sy),
                                    QRectF(0, sy, sx, h - sy), QRectF(sx, sy, w - sx, h - sy)};
    qint64 pixels = 0;
    for (const QRectF &block : blocks) {
        const QImage part = zeltestRender(m_page1, block, zoom, rotation);
        const QRect where = pictureRectInPage(block, pageSize, zoom, rotation);
        QCOMPARE(part.size(), where.size());
        QVERIFY2(part == whole.copy(where),
                 qPrintable(QString("block %1,%2 %3x%4 differs from the whole page")
                                .arg(block.x()).arg(block.y()).arg(block.width()).arg(block.height())));
        pixels += qint64(part.width()) * part.height();
    }
    QCOMPARE(pixels, qint64(whole.width()) * whole.height());
}

void TestZelPdf::hiddenBodyLayer()
{
    const QRectF area(ZelFixture::kRedRect);
    QCOMPARE(zel_page_get_layer_visibility(m_page1), 0);
    QCOMPARE(zel_page_set_layer_visibility(m_page1, 1), zel_result(0));
    QVERIFY(zel_page_get_layer_visibility(m_page1) != 0);
    QCOMPARE(zeltestRender(m_page1, area, 1, 0).pixel(10, 10), kWhite);
    QCOMPARE(zel_page_set_layer_visibility(m_page1, 0), zel_result(0));
    QCOMPARE(zel_page_get_layer_visibility(m_page1), 0);
    QCOMPARE(zeltestRender(m_page1, area, 1, 0).pixel(10, 10), kRed);
}

// A large picture's pixels may be kept when it is dropped and handed to
// the next picture of its size: that picture must show only what it draws.
void TestZelPdf::reusedPixelsStartWhite()
{
    const QRectF page(0, 0, ZelFixture::kPage1Width, ZelFixture::kPage1Height);
    for (float zoom : {2.0f, 3.0f}) {
        MX_FAILURE_CONTEXT("at zoom %g", double(zoom));
        const QImage drawn = zeltestRender(m_page1, page, zoom, 0);
        QVERIFY(!drawn.isNull());
        QVERIFY(qint64(drawn.width()) * drawn.height() * 4 >= (qint64(1) << 20));
        QCOMPARE(zel_page_set_layer_visibility(m_page1, 1), zel_result(0));
        const QImage blank = zeltestRender(m_page1, page, zoom, 0);
        QCOMPARE(zel_page_set_layer_visibility(m_page1, 0), zel_result(0));
        QCOMPARE(blank.size(), drawn.size());
        QImage white(blank.size(), blank.format());
        white.fill(kWhite);
        QVERIFY2(blank == white, qPrintable(QString("zoom %1: a hidden body left ink").arg(zoom)));
        // Drawn again, into the block the blank picture gave back.
        QVERIFY2(zeltestRender(m_page1, page, zoom, 0) == drawn,
                 qPrintable(QString("zoom %1: the page drawn again differs").arg(zoom)));
    }
}

void TestZelPdf::showParamsDefinePagePixels()
{
    // Page pixels at show scale 2 and rotation 90: the page is twice as
    // large and turned, and millimetres follow the scale.
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(m_fixture.toUtf8().constData(), &doc, 0), zel_result(0));
    zel_set_show_params(doc, 2.0f, 90.0f);
    int32_t v[4];
    QCOMPARE(zel_document_get_page_box(doc, 1, 0, v), zel_result(0));
    QCOMPARE(QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1)), QRect(0, 0, 1152, 1536));
    QVERIFY(qAbs(zel_ofd_px_to_mm(doc, 96) - 12.7f) < 1e-4f);

    fz_page_s *page = zel_load_page(doc, 1);
    const QImage image = zeltestRender(page, QRectF(0, 0, 1152, 1536), 0.5f, 0);
    zel_drop_page(page);
    zel_close_document(doc);
    QCOMPARE(image.size(), QSize(576, 768));
    // The red centre (192, 144) becomes (1152 - 288, 384) at scale 2, turned.
    QCOMPARE(image.pixel(864 / 2, 384 / 2), kRed);
    QCOMPARE(image.pixel(5, 5), kWhite);
}

void TestZelPdf::pathWithQuery()
{
    // The document model passes the path with its query items unchanged.
    zel_document_s *doc = nullptr;
    const QByteArray path = (m_fixture + "?docIndex=1&docVersion=2").toUtf8();
    QCOMPARE(zel_open_document(path.constData(), &doc, 0), zel_result(0));
    QCOMPARE(zel_count_pages(doc), 3);
    zel_close_document(doc);
}

void TestZelPdf::saveInPlaceWhileOpen()
{
    const QString path = copyFixture("inplace.pdf");
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    const QImage before = zeltestRender(page, QRectF(0, 0, 768, 576), 1, 0);

    // Twice: the second save reads the document after the file was replaced.
    for (int round = 0; round < 2; round++) {
        QCOMPARE(zel_save_document(doc), zel_result(0));
        QCOMPARE(zel_count_pages(doc), 3);
        QCOMPARE(zeltestRender(page, QRectF(0, 0, 768, 576), 1, 0), before);
    }
    zel_drop_page(page);
    zel_close_document(doc);
    QCOMPARE(QDir(m_dir.path()).entryList({".mxsave-*"}, QDir::Hidden | QDir::Files), QStringList());

    zel_document_s *again = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &again, 0), zel_result(0));
    QCOMPARE(zel_count_pages(again), 3);
    for (int n = 1; n <= 3; n++)
        QCOMPARE(zeltestRenderPage(again, n, 1, 0), zeltestRenderPage(m_doc, n, 1, 0));
    zel_close_document(again);
}

void TestZelPdf::saveAsRebindsTheDocument()
{
    const QString source = copyFixture("source.pdf");
    const QString target = m_dir.filePath("target.pdf");
    QFile::remove(target);
    const QByteArray sourceBytes = readAll(source);

    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(source.toUtf8().constData(), &doc, 0), zel_result(0));
    QCOMPARE(zel_saveas_document(doc, target.toUtf8().constData()), zel_result(0));
    QVERIFY(QFileInfo::exists(target));
    // A later save goes to the new file, and the old one stays as it was.
    QVERIFY(QFile::remove(target));
    QCOMPARE(zel_save_document(doc), zel_result(0));
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(readAll(source), sourceBytes);
    QCOMPARE(zeltestRenderPage(doc, 1, 1, 0), zeltestRenderPage(m_doc, 1, 1, 0));
    zel_close_document(doc);

    zel_document_s *reopened = nullptr;
    QCOMPARE(zel_open_document(target.toUtf8().constData(), &reopened, 0), zel_result(0));
    QCOMPARE(zel_count_pages(reopened), 3);
    for (int n = 1; n <= 3; n++) {
        int32_t a[4], b[4];
        QCOMPARE(zel_document_get_page_box(reopened, n, 0, a), zel_result(0));
        QCOMPARE(zel_document_get_page_box(m_doc, n, 0, b), zel_result(0));
        QCOMPARE(QRect(QPoint(a[0], a[1]), QPoint(a[2], a[3])), QRect(QPoint(b[0], b[1]), QPoint(b[2], b[3])));
        QCOMPARE(zeltestRenderPage(reopened, n, 1, 90), zeltestRenderPage(m_doc, n, 1, 90));
    }
    zel_close_document(reopened);
}

void TestZelPdf::failedSaveKeepsOriginal()
{
    const QString path = copyFixture("kept.pdf");
    const QByteArray original = readAll(path);
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));

    const QString missingFolder = m_dir.filePath("no-such-folder/doc.pdf");
    QCOMPARE(zel_saveas_document(doc, missingFolder.toUtf8().constData()), zel_result(ZEL_ERROR_SAVE));
    QCOMPARE(zel_saveas_document(doc, m_dir.path().toUtf8().constData()), zel_result(ZEL_ERROR_SAVE));
    QCOMPARE(zel_saveas_document(doc, "https://example.com/doc.pdf"), zel_result(ZEL_ERROR_ARGUMENT));
    char *msg = zel_get_error_msg(doc, ZEL_ERROR_SAVE);
    QVERIFY(msg && QByteArray(msg).contains("cannot be saved"));
    zel_free(msg);
    QCOMPARE(readAll(path), original);

    // A write that fails half-way (the file size limit stands in for a full
    // disk) leaves neither a changed file nor a temporary one behind.
    rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit small = {100, old.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const zel_result rc = zel_save_document(doc);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    QCOMPARE(rc, zel_result(ZEL_ERROR_SAVE));
    QCOMPARE(readAll(path), original);
    QCOMPARE(QDir(m_dir.path()).entryList({".mxsave-*"}, QDir::Hidden | QDir::Files), QStringList());

    // After the failures the document is still bound to its own file.
    QCOMPARE(zel_count_pages(doc), 3);
    QCOMPARE(zel_save_document(doc), zel_result(0));
    zel_close_document(doc);
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(missingFolder));
}

// Saves in place in a folder the saving user may not write to.  Root may
// write anywhere, so as root the save runs in a child process that has
// become the unprivileged user "nobody".
static zel_result saveInPlace(const QString &path)
{
    zel_document_s *doc = nullptr;
    zel_result rc = zel_open_document(path.toUtf8().constData(), &doc, 0);
    if (rc == 0)
        rc = zel_save_document(doc);
    zel_close_document(doc);
    return rc;
}

void TestZelPdf::saveIntoReadOnlyFolderFails()
{
    const QString folder = m_dir.filePath("locked");
    QDir(m_dir.path()).mkdir("locked");
    const QString path = folder + "/doc.pdf";
    QVERIFY(MirvexTest::writeFile(path, zeltestFixturePdf()));
    const QByteArray original = readAll(path);
    const auto rx = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                    QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(m_dir.path(), rx | QFile::WriteOwner);
    // The file itself may be written by whoever saves: only the folder
    // stands in the way (a file the saver may not write is refused as
    // read-only before the folder is tried).
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
    QFile::setPermissions(folder, rx);

    zel_result rc = -1;
    if (geteuid() == 0) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            const zel_result r = saveInPlace(path);
            _exit(r == ZEL_ERROR_SAVE ? 0 : r == 0 ? 1 : 2);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QVERIFY2(WEXITSTATUS(status) != 3, "cannot become the user nobody");
        rc = WEXITSTATUS(status) == 0 ? zel_result(ZEL_ERROR_SAVE) : WEXITSTATUS(status) == 1 ? 0 : -1;
    } else {
        rc = saveInPlace(path);
    }
    QFile::setPermissions(folder, rx | QFile::WriteOwner);
    QCOMPARE(rc, zel_result(ZEL_ERROR_SAVE));
    QCOMPARE(readAll(path), original);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.pdf"});
}

void TestZelPdf::saveTargets_data()
{
    QTest::addColumn<int>("nameLength"); // bytes of the target's name
    QTest::addColumn<bool>("readOnly"); // the target exists, mode 0444
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("inPlace"); // zel_save_document, else save-as
    QTest::addColumn<zel_result>("result");

    // The file system allows 255 bytes: the temporary name must not grow
    // with the target's.
    QTest::newRow("name of 255 bytes") << 255 << false << 0 << false << zel_result(0);
    QTest::newRow("name of 248 bytes, in place") << 248 << false << 0 << true << zel_result(0);
    QTest::newRow("read-only target") << 12 << true << 0 << false << zel_result(ZEL_ERROR_READ_ONLY);
    QTest::newRow("read-only file saved in place") << 12 << true << 0 << true << zel_result(ZEL_ERROR_READ_ONLY);
    QTest::newRow("read-only target, overwrite asked")
        << 12 << true << int(ZEL_SAVE_OVERWRITE_READONLY) << false << zel_result(0);
    QTest::newRow("read-only file in place, overwrite asked")
        << 12 << true << int(ZEL_SAVE_OVERWRITE_READONLY) << true << zel_result(0);
}

void TestZelPdf::saveTargets()
{
    QFETCH(int, nameLength);
    QFETCH(bool, readOnly);
    QFETCH(int, flags);
    QFETCH(bool, inPlace);
    QFETCH(zel_result, result);
    QTemporaryDir dir;
    const QString target = dir.filePath(QString(nameLength - 4, QLatin1Char('n')) + ".pdf");
    const QByteArray before = "what was there before";
    if (readOnly) {
        QVERIFY(MirvexTest::writeFile(target, before));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    zel_document_s *doc = nullptr;
    const QString source = inPlace ? target : m_fixture;
    if (inPlace && readOnly) {
        // The document is opened from another file and bound to the target.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::remove(target));
        QVERIFY(QFile::copy(m_fixture, target));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (inPlace) {
        QVERIFY(QFile::copy(m_fixture, target));
    }
    const QByteArray original = readAll(target);
    QCOMPARE(zel_open_document(source.toUtf8().constData(), &doc, 0), zel_result(0));
    const QByteArray path = target.toUtf8();
    const zel_result rc = inPlace ? zel_save_document_flags(doc, flags)
                                  : zel_saveas_document_flags(doc, path.constData(), flags);
    QCOMPARE(rc, result);
    if (rc == ZEL_ERROR_READ_ONLY) {
        char *msg = zel_get_error_msg(doc, rc);
        QVERIFY2(msg && QByteArray(msg).contains("read-only"), msg);
        zel_free(msg);
        QCOMPARE(readAll(target), original);
    } else {
        QCOMPARE(zel_count_pages(doc), 3);
        zel_document_s *again = nullptr;
        QCOMPARE(zel_open_document(path.constData(), &again, 0), zel_result(0));
        QCOMPARE(zel_count_pages(again), 3);
        zel_close_document(again);
    }
    // A file made read-only stays so when its owner chose to replace it.
    if (readOnly)
        QCOMPARE(int(QFileInfo(target).permissions() & QFile::WriteOwner), 0);
    zel_close_document(doc);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

namespace {

// Starts a save of `source` into `folder` in a child process and catches
// the child in the middle of it, at its first write: killed, or with
// `stop` stopped for good (alive until the caller kills it).  The child's
// pid; `leftover` is the name of the temporary file it left.
pid_t caughtSaving(const QString &source, const QString &folder, bool stop, QString *leftover)
{
    const QByteArray target = QDir(folder).filePath(QStringLiteral("big.pdf")).toUtf8();
    const QByteArray from = source.toUtf8();
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        zel_document_s *doc = nullptr;
        if (zel_open_document(from.constData(), &doc, 0) != 0)
            _exit(2);
        struct rlimit tiny = {1, 1};
        struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (stop)
            signal(SIGXFSZ, [](int) { raise(SIGSTOP); });
        else
            signal(SIGXFSZ, SIG_DFL);
        setrlimit(RLIMIT_FSIZE, &tiny);
        zel_document_write_copy(doc, target.constData());
        _exit(3);
    }
    int status = 0;
    if (waitpid(child, &status, stop ? WUNTRACED : 0) != child)
        return -1;
    const bool caught = stop ? WIFSTOPPED(status) : (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    const QStringList left = QDir(folder).entryList({".mxsave-*"}, QDir::Hidden | QDir::Files);
    if (!caught || left.size() != 1) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }
    *leftover = left.first();
    return child;
}

// The writer's part of a temporary file's name: "s<start>-h<host>" of
// ".mxsave-<pid>-s<start>-h<host>-XXXXXX".
QString writerTagOf(const QString &leftover)
{
    return leftover.section(QLatin1Char('-'), 2, 3);
}

} // namespace

// A save killed half-way leaves its temporary file; the next save into the
// folder removes it at once when its writer on this machine is gone (the
// name tells the process and when it started, so a later process with the
// same number does not keep it).  Files of other machines, and names
// without start and machine, go once their process is gone and they are an
// hour old.  Nothing else is touched.  The writers' names are those real
// saves gave their files: one writer killed, one stopped and still there.
void TestZelPdf::staleTemporaryFilesGo()
{
    QTemporaryDir scratch;
    QString killedFile, liveFile;
    QVERIFY(QDir().mkpath(scratch.filePath("killed")) && QDir().mkpath(scratch.filePath("live")));
    const pid_t dead = caughtSaving(m_fixture, scratch.filePath("killed"), false, &killedFile);
    QVERIFY(dead > 0);
    const pid_t live = caughtSaving(m_fixture, scratch.filePath("live"), true, &liveFile);
    QVERIFY(live > 0);
    struct Reap
    {
        pid_t pid;
        ~Reap()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reap{live};
    QVERIFY2(killedFile.startsWith(QStringLiteral(".mxsave-%1-s").arg(dead)), qPrintable(killedFile));
    QVERIFY2(liveFile.startsWith(QStringLiteral(".mxsave-%1-s").arg(live)), qPrintable(liveFile));
    const QString deadTag = writerTagOf(killedFile);
    const QString liveTag = writerTagOf(liveFile);
    QVERIFY2(QRegularExpression(QStringLiteral("^s[0-9]+-h[0-9a-f]{8}$")).match(liveTag).hasMatch(), qPrintable(liveTag));
    // The live writer's number with another start: a process gone, its
    // number now another's.
    const QString reusedTag = QStringLiteral("s%1-h%2")
                                  .arg(liveTag.section(QLatin1Char('-'), 0, 0).mid(1).toULongLong() - 1)
                                  .arg(liveTag.section(QStringLiteral("-h"), 1));
    const QString otherHost = QStringLiteral("s1-h%1").arg(liveTag.section("-h", 1).toUInt(nullptr, 16) ^ 1u, 8, 16, QLatin1Char('0'));
    QTemporaryDir dir;
    const QDateTime old = QDateTime::currentDateTime().addSecs(-2 * 3600);
    struct Leftover {
        QString name;
        bool old;
        bool removed;
    };
    const QList<Leftover> leftovers = {
        {QString(".mxsave-%1-%2-a1b2c3").arg(dead).arg(deadTag), false, true}, // killed just now
        {QString(".mxsave-%1-%2-b1b2c3").arg(live).arg(liveTag), true, false}, // its writer runs
        {QString(".mxsave-%1-%2-c1b2c3").arg(live).arg(reusedTag), false, true}, // number reused
        {QString(".mxsave-%1-%2-d1b2c3").arg(dead).arg(otherHost), false, false}, // another machine's
        {QString(".mxsave-%1-%2-e1b2c3").arg(dead).arg(otherHost), true, true},
        {QString(".mxsave-%1-a1b2c3").arg(dead), true, true}, // older names
        {QString(".mxsave-%1-d4e5f6").arg(dead), false, false},
        {QString(".mxsave-%1-g7h8i9").arg(live), true, false}, // still runs
        {QString(".mxsave-%1-j0k1l2").arg(getpid()), true, false}, // our own
        {QStringLiteral(".mxsave-x-m3n4o5"), true, false},
        {QStringLiteral(".doc.pdf.AbCdEf"), true, false}, // not ours to judge
    };
    for (const Leftover &l : leftovers) {
        QFile file(dir.filePath(l.name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("partial");
        QVERIFY(file.flush());
        if (l.old)
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(m_fixture.toUtf8().constData(), &doc, 0), zel_result(0));
    QCOMPARE(zel_document_write_copy(doc, dir.filePath("doc.pdf").toUtf8().constData()), zel_result(0));
    zel_close_document(doc);
    for (const Leftover &l : leftovers)
        QVERIFY2(QFileInfo::exists(dir.filePath(l.name)) != l.removed, qPrintable(l.name));
    QVERIFY(QFileInfo::exists(dir.filePath("doc.pdf")));
}

// The temporary file of a save names its writer as the sweep reads it.
void TestZelPdf::temporaryFileNamesItsWriter()
{
    QTemporaryDir dir;
    QString left;
    const pid_t child = caughtSaving(m_fixture, dir.path(), false, &left);
    QVERIFY(child > 0);
    QVERIFY2(left.startsWith(QStringLiteral(".mxsave-%1-s").arg(child)), qPrintable(left));
    QCOMPARE(zel_remove_stale_temp_files(dir.path().toUtf8().constData()), 1);
    QVERIFY(QDir(dir.path()).entryList({".mxsave-*"}, QDir::Hidden | QDir::Files).isEmpty());
}

// A program that ends while one of its writers is under way removes that
// writer's temporary file from the target's folder (links followed): only
// the names this process gives, never another writer's of the same number
// on another machine, or of another start, nor another process's.
void TestZelPdf::ownTemporaryFilesGoAtTheEnd()
{
    QTemporaryDir scratch;
    QString killedFile;
    QVERIFY(QDir().mkpath(scratch.filePath("killed")));
    const pid_t dead = caughtSaving(m_fixture, scratch.filePath("killed"), false, &killedFile);
    QVERIFY(dead > 0);
    // This machine's part of a name, from a real save's; this process's
    // start as /proc gives it (field 22, counted after the command's ")").
    const QString host = writerTagOf(killedFile).section(QStringLiteral("-h"), 1);
    QFile stat(QStringLiteral("/proc/self/stat"));
    QVERIFY(stat.open(QIODevice::ReadOnly));
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    QVERIFY(fields.size() > 19);
    const qulonglong start = fields.at(19).toULongLong();
    const QString otherHost = QStringLiteral("%1").arg(host.toUInt(nullptr, 16) ^ 1u, 8, 16, QLatin1Char('0'));

    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("real")));
    QVERIFY(MirvexTest::writeFile(dir.filePath("real/doc.pdf"), "%PDF-1.4"));
    QVERIFY(QFile::link(dir.filePath("real/doc.pdf"), dir.filePath("doc.pdf")));
    struct Leftover {
        QString name;
        bool removed;
    };
    const QList<Leftover> leftovers = {
        {QString(".mxsave-%1-s%2-h%3-a1b2c3").arg(getpid()).arg(start).arg(host), true}, // ours
        {QString(".mxsave-%1-s%2-h%3-b1b2c3").arg(getpid()).arg(start + 1).arg(host), false}, // another start
        {QString(".mxsave-%1-s%2-h%3-c1b2c3").arg(getpid()).arg(start).arg(otherHost), false}, // another machine
        {QString(".mxsave-%1-%2-d1b2c3").arg(dead).arg(writerTagOf(killedFile)), false}, // another process
        {QString(".mxsave-%1-e1b2c3").arg(getpid()), false}, // an older name
    };
    for (const Leftover &l : leftovers) {
        for (const char *folder : {"real", "."}) {
            QFile file(QDir(dir.filePath(folder)).filePath(l.name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    // Written through the link: the files are beside the file it names.
    const int removed = zel_remove_own_temp_files(dir.filePath("doc.pdf").toUtf8().constData());
    for (const Leftover &l : leftovers) {
        QVERIFY2(QFileInfo::exists(dir.filePath("real/" + l.name)) != l.removed,
                 qPrintable(l.name + (l.removed ? " stayed" : " was removed")));
        QVERIFY2(QFileInfo::exists(dir.filePath(l.name)), qPrintable(l.name + " was removed beside the link"));
    }
    QCOMPARE(removed, 1);
}

void TestZelPdf::openFailures_data()
{
    QTest::addColumn<QByteArray>("content"); // written to the file; null: no file
    QTest::addColumn<zel_result>("result");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("missing file") << QByteArray() << zel_result(ZEL_ERROR_OPEN) << QByteArray("No such file");
    QTest::newRow("plain text") << QByteArray("hello") << zel_result(ZEL_ERROR_FORMAT) << QByteArray("neither");
    QTest::newRow("empty file") << QByteArray("") << zel_result(ZEL_ERROR_FORMAT) << QByteArray("neither");
    QTest::newRow("ZIP without OFD.xml")
        << QByteArray::fromHex("504b0506000000000000000000000000000000000000")
        << zel_result(ZEL_ERROR_FORMAT) << QByteArray("without OFD.xml");
    QTest::newRow("PDF header, nothing after") << QByteArray("%PDF-1.7\n") << zel_result(ZEL_ERROR_DAMAGED)
                                               << QByteArray("damaged");
}

void TestZelPdf::openFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(zel_result, result);
    QFETCH(QByteArray, text);
    const QString path = m_dir.filePath(QString("bad-%1").arg(QTest::currentDataTag()));
    QFile::remove(path);
    if (!content.isNull())
        QVERIFY(MirvexTest::writeFile(path, content));

    zel_document_s *doc = reinterpret_cast<zel_document_s *>(0x1);
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), result);
    QVERIFY(doc == nullptr);
    QCOMPARE(zel_get_last_error(nullptr), result);
    char *msg = zel_get_error_msg(nullptr, result);
    QVERIFY(msg);
    QVERIFY2(QByteArray(msg).contains(text), msg);
    zel_free(msg);
}

QTEST_GUILESS_MAIN(TestZelPdf)
#include "tst_zelpdf.moc"
