// The document frame over real documents and the engine: a trace watermark
// shows on every page on screen, in the page pictures and in the printed
// pictures, and clearing it gives back the very same pictures; pictures
// exported from a long PDF are the document's own page pictures.

#include "frametest.h"
#include "viewtest.h"

#include "MXDocManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocWatermarkManager.h"
#include "mirvextest.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using FrameTest::TestDocFrame;

namespace {

const QString kTrace = QStringLiteral(
    "<TrackInfo><parameter name=\"text\" value=\"机密\"/><parameter name=\"alpha\" value=\"30\"/>"
    "<parameter name=\"alignMode\" value=\"0\"/><parameter name=\"fontSize\" value=\"40\"/>"
    "<parameter name=\"printable\" value=\"1\"/></TrackInfo>");

QString samplePath(const QString &name)
{
    return MirvexTest::samplesDir() + QLatin1Char('/') + name;
}

// The pictures a page gives: at scale 0.5, and printed at 96 dpi.
struct PagePictures
{
    QImage screen;
    QImage printed;
};

PagePictures picturesOf(MXDocument &doc, int page)
{
    PagePictures pictures;
    std::unique_ptr<QImage> screen(doc.getThumbnail(page, 0.5f));
    if (screen)
        pictures.screen = *screen;
    stPrintParam param;
    param.zoom = 0.5f;
    param.area = QRectF(QPointF(0, 0), QSizeF(doc.getPageSize(page)));
    std::unique_ptr<QImage> printed(doc.printPage(page, param));
    if (printed)
        pictures.printed = *printed;
    return pictures;
}

// Whether the middle of two pictures of one page differs.
bool middleDiffers(const QImage &a, const QImage &b)
{
    const QRect middle(a.width() / 4, a.height() / 3, a.width() / 2, a.height() / 3);
    return a.copy(middle) != b.copy(middle);
}

} // namespace

class tst_FrameSamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void traceWatermarkOnEveryPage_data();
    void traceWatermarkOnEveryPage();
    void exportPdfPagesAsPictures();
    void signatureCountAndSealId_data();
    void signatureCountAndSealId();
};

void tst_FrameSamples::initTestCase()
{
    MXUtil_setScaleDpi(96);
    MXDocManager::instance();
}

void tst_FrameSamples::traceWatermarkOnEveryPage_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("OFD") << "ofdrw__1.ofd";
    QTest::newRow("PDF") << "valgrind_manual.pdf";
}

void tst_FrameSamples::traceWatermarkOnEveryPage()
{
    QFETCH(QString, file);
    const QString path = samplePath(file);
    if (!QFileInfo::exists(path))
        QSKIP("the sample documents are not available");

    TestDocFrame frame;
    QVERIFY(frame.loadFile(path));
    MXDocument *doc = frame.getDoc();
    auto *view = new MXDocViewScene(&frame);
    frame.setView(view);
    frame.setCentralWidget(view);
    frame.resize(900, 700);
    frame.show();
    view->loadDoc(doc);
    view->changeReadMode(0);
    view->changeZoomMode(3); // the whole first page in sight
    view->initFinished();
    QVERIFY(ViewTest::waitIdle(*view, 60000));
    const QImage shownBefore = view->viewport()->grab().toImage();

    // Every page of a short document; the first, a middle and the last of
    // a long one.
    const int count = doc->getPageCount();
    QVector<int> pages;
    if (count <= 12) {
        for (int page = 1; page <= count; ++page)
            pages << page;
    } else {
        pages << 1 << count / 2 << count;
    }
    QVector<PagePictures> before;
    for (int page : pages)
        before << picturesOf(*doc, page);

    frame.addTrackInfo(kTrace);
    QCOMPARE(doc->getWatermarkManager()->runningWatermark().size(), 1);
    QCOMPARE(doc->getWatermarkManager()->printWatermark().size(), 1);
    QVERIFY(ViewTest::waitIdle(*view, 60000));
    QVERIFY2(middleDiffers(view->viewport()->grab().toImage(), shownBefore), "not shown on screen");
    for (int i = 0; i < pages.size(); ++i) {
        const PagePictures marked = picturesOf(*doc, pages.at(i));
        QVERIFY2(middleDiffers(marked.screen, before.at(i).screen), qPrintable(QString::number(pages.at(i))));
        QVERIFY2(middleDiffers(marked.printed, before.at(i).printed), qPrintable(QString::number(pages.at(i))));
    }

    frame.clearTrackInfo();
    QVERIFY(ViewTest::waitIdle(*view, 60000));
    QCOMPARE(view->viewport()->grab().toImage(), shownBefore);
    for (int i = 0; i < pages.size(); ++i) {
        const PagePictures cleared = picturesOf(*doc, pages.at(i));
        QCOMPARE(cleared.screen, before.at(i).screen);
        QCOMPARE(cleared.printed, before.at(i).printed);
    }
}

void tst_FrameSamples::exportPdfPagesAsPictures()
{
    const QString path = samplePath(QStringLiteral("valgrind_manual.pdf"));
    if (!QFileInfo::exists(path))
        QSKIP("the sample documents are not available");
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // Relative to the current folder, as the embedding page may give it.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));

    TestDocFrame frame;
    QVERIFY(frame.loadFile(path));
    const bool exported = frame.exportFile(QStringLiteral("out/x.png"), 0, 0, QStringLiteral("2,5"), 0);
    QDir::setCurrent(previous);
    QVERIFY(exported);

    const QString out = dir.filePath(QStringLiteral("out"));
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), (QStringList{"000001.png", "000002.png"}));
    const int pages[] = {2, 5};
    QList<QByteArray> bytes;
    for (int k = 0; k < 2; ++k) {
        const QString file = QStringLiteral("%1/00000%2.png").arg(out).arg(k + 1);
        std::unique_ptr<QImage> page(frame.getDoc()->getThumbnail(pages[k], 1.0f));
        QVERIFY(page);
        QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGB32), page->convertToFormat(QImage::Format_RGB32));
        bytes << MirvexTest::readFile(file);
    }

    QVERIFY(!frame.exportFile(out + QStringLiteral("/x.png"), 0, 0, QStringLiteral("2,5"), 0));
    QCOMPARE(MirvexTest::readFile(out + QStringLiteral("/000001.png")), bytes.at(0));
    QCOMPARE(MirvexTest::readFile(out + QStringLiteral("/000002.png")), bytes.at(1));
}

QTEST_MAIN(tst_FrameSamples)
// The frame passes the signature count and the required seal id through to
// the document's signature manager, and answers neutrally without a document.
void tst_FrameSamples::signatureCountAndSealId_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("signatures");
    QTest::newRow("invoice with one seal") << "ofdrw__1.ofd" << 1;
    QTest::newRow("strip seal and a second one") << "ofdrw__h.ofd" << 2;
    QTest::newRow("PDF") << "libtasn1.pdf" << 0;
}

void tst_FrameSamples::signatureCountAndSealId()
{
    QFETCH(QString, file);
    QFETCH(int, signatures);

    TestDocFrame bare;
    QCOMPARE(bare.GetDocSignsCount(), 0);
    bare.setSealId(QStringLiteral("ignored")); // no document: nothing to reach

    const QString path = samplePath(file);
    if (!QFileInfo::exists(path))
        QSKIP("the sample documents are not available");
    TestDocFrame frame;
    QVERIFY(frame.loadFile(path));
    QCOMPARE(frame.GetDocSignsCount(), signatures);
    frame.setSealId(QStringLiteral("seal-42"));
    MXDocSignatureManager *signs = frame.getDoc()->getSignatureManager();
    QVERIFY(signs);
    QCOMPARE(signs->sealId(), QStringLiteral("seal-42"));
}

#include "tst_framesamples.moc"
