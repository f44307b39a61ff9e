// One document rendered from other threads while the GUI thread goes on
// using it: the engine lock, renderPageArea, sizes answered without the
// lock, announcements of loaded pages, and aboutToClose.
//
// Also run by hand under ThreadSanitizer, with tests/common/tsan-qt-locks.cpp
// preloaded as described there: no reports.

#include "mxdoctest.h"
#include "helddrawing.h"

#include "MXDocEngineLocker.h"
#include "MXDocManager.h"
#include "MXDocWatermarkManager.h"
#include "MXDocumentPrivate.h"
#include "MXDocument.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace mxdoctest;

namespace {

// A PDF of `pages` pages, each with a coloured band whose colour tells the
// page apart.
QByteArray bandsPdf(int pages)
{
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents " + QByteArray::number(4 + 2 * i)
                + " 0 R >>";
        const QByteArray colour = QByteArray::number((i * 40 % 255) / 255.0, 'f', 3) + " 0.2 0.6 rg";
        objects << MirvexTest::pdfStream(colour + " 30 30 240 340 re f");
    }
    return MirvexTest::assemblePdf(objects);
}

} // namespace

class tst_DocumentThreads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rendersOnManyThreadsAsOnTheGuiThread_data();
    void rendersOnManyThreadsAsOnTheGuiThread();
    void loadedPageSizeDoesNotWaitForTheLock();
    void printedPixelsLeaveTheLockFree();
    void pageLoadedArrivesOnTheDocumentsThread();
    void watermarksReachRendersOnOtherThreads();
    void aboutToCloseComesFirst();

private:
    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_ofd;
};

void tst_DocumentThreads::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXDocManager::instance();
    m_pdf = m_dir.filePath(QStringLiteral("bands.pdf"));
    QVERIFY(writeFile(m_pdf, bandsPdf(6)));
    m_ofd = m_dir.filePath(QStringLiteral("doc.ofd"));
    QVERIFY(writeFile(m_ofd, makeOfd(6)));
}

void tst_DocumentThreads::rendersOnManyThreadsAsOnTheGuiThread_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pdf") << "pdf";
    QTest::newRow("ofd") << "ofd";
}

// Four threads render areas of one document at once while the GUI thread
// reads sizes, hides a page and prints: each picture equals the one the
// GUI thread makes of the same area alone.
void tst_DocumentThreads::rendersOnManyThreadsAsOnTheGuiThread()
{
    QFETCH(QString, kind);
    MXDocument doc;
    QVERIFY(doc.open(kind == QLatin1String("pdf") ? m_pdf : m_ofd));
    const int pages = doc.getPageCount();
    QVERIFY(pages >= 6);

    struct Request
    {
        int page;
        QRectF area;
        float zoom;
        int rotate;
    };
    std::vector<Request> requests;
    for (int i = 0; i < 48; ++i)
        requests.push_back({1 + i % pages, QRectF(10 * (i % 5), 20 * (i % 3), 150, 120), 0.5f + 0.25f * (i % 4),
                            90 * (i % 4)});
    std::vector<QImage> results(requests.size());
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&]() {
            for (int i = next++; i < int(requests.size()); i = next++) {
                const Request &r = requests[size_t(i)];
                QScopedPointer<QImage> image(doc.renderPageArea(r.page, r.area, r.zoom, r.rotate));
                if (image)
                    results[size_t(i)] = *image;
            }
        });
    }
    // Meanwhile the GUI thread keeps using the document.
    stPrintParam print;
    print.options = 0x127;
    print.area = QRectF(0, 0, 50, 50);
    for (int i = 0; i < 20; ++i) {
        QVERIFY(doc.getPageSize(1 + i % pages).isValid());
        QScopedPointer<QImage> printed(doc.printPage(1 + i % pages, print));
        QVERIFY(printed);
        doc.getDocPhysicalSize();
    }
    for (std::thread &thread : threads)
        thread.join();

    for (size_t i = 0; i < requests.size(); ++i) {
        const Request &r = requests[i];
        QScopedPointer<QImage> alone(doc.renderPageArea(r.page, r.area, r.zoom, r.rotate));
        QVERIFY(alone);
        QVERIFY2(!results[i].isNull(), qPrintable(QString::number(int(i))));
        QCOMPARE(results[i], *alone);
    }
}

// A size already read is answered while another thread holds the engine
// lock (a render in progress); the GUI thread never waits behind it.
void tst_DocumentThreads::loadedPageSizeDoesNotWaitForTheLock()
{
    MXDocument doc;
    QVERIFY(doc.open(m_pdf));
    const QSize size = doc.getPageSize(2);
    QCOMPARE(size, QSize(400, 533));
    QScopedPointer<QImage> warm(doc.renderPageArea(3, QRectF(0, 0, 10, 10), 1.0f, 0));
    QVERIFY(warm);

    // The lock is held until the answers are in; a call that waited for it
    // would come back only once the holder gave up, and that tells (not a
    // clock: a loaded machine takes its time over the calls).
    std::atomic<bool> holding{false};
    std::atomic<bool> done{false};
    std::atomic<bool> gaveUp{false};
    std::thread holder([&]() {
        MXDocEngineLocker locker(&doc);
        holding = true;
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 120000)
            QThread::msleep(1);
        gaveUp = !done;
    });
    while (!holding)
        QThread::msleep(1);
    QCOMPARE(doc.getPageSize(2), size);
    QCOMPARE(doc.getPageSize(3), size); // loaded by the render
    QVERIFY(doc.getDocPhysicalSize().isValid());
    const bool answeredWhileHeld = !gaveUp;
    done = true;
    holder.join();
    QVERIFY2(answeredWhileHeld, "the sizes waited for the engine lock");
}

// A page printed on a worker holds the engine lock while the page is read,
// not while its pixels are made: with the worker held inside its
// rasterisation, the lock is free for the window's calls (a save, a page
// change, a press), and the picture still comes whole once let go.  With
// the lock kept over the pixels the GUI thread would get it only once the
// hold gave up, and that tells (not a clock).
void tst_DocumentThreads::printedPixelsLeaveTheLockFree()
{
    MXDocument doc;
    QVERIFY(doc.open(m_pdf));
    stPrintParam param;
    param.options = ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS | ZEL_PRINT_JOB;
    param.zoom = 2.0f;
    param.area = QRectF(QPointF(0, 0), QSizeF(doc.getPageSize(1)));
    std::unique_ptr<QImage> image;
    {
        MirvexTest::HeldDrawing held(20000, zel_set_rasterizing_hook_for_test);
        std::thread printer([&]() { image.reset(doc.printPage(1, param)); });
        // Let go and waited for however the row ends.
        const auto printerDone = qScopeGuard([&]() {
            held.release();
            printer.join();
        });
        QTRY_VERIFY2_WITH_TIMEOUT(held.holding(), "the print never reached its pixels", 60000);
        const bool lockFree = doc.engineMutex()->tryLock(10000);
        if (lockFree)
            doc.engineMutex()->unlock();
        QVERIFY2(lockFree && !held.gaveUp(), "the engine lock was held while the printed page's pixels were made");
    }
    QVERIFY2(image && !image->isNull(), "the printed page gave no picture");
    QCOMPARE(image->size(), QSize(qRound(param.area.width() * 2), qRound(param.area.height() * 2)));
    // The page's band is there: the pixels were made after the hold.
    const QRgb middle = image->pixel(image->width() / 2, image->height() / 2);
    QVERIFY2(qGray(middle) < 200, qPrintable(QString("the band is missing: #%1").arg(middle, 8, 16)));
}

void tst_DocumentThreads::pageLoadedArrivesOnTheDocumentsThread()
{
    MXDocument doc;
    QVERIFY(doc.open(m_ofd));
    QList<int> pages;
    QList<bool> onGuiThread;
    connect(&doc, &MXDocument::pageLoaded, this, [&](int page) {
        pages << page;
        onGuiThread << (QThread::currentThread() == qApp->thread());
    });
    std::thread worker([&]() {
        for (int page : {4, 5, 4})
            delete doc.renderPageArea(page, QRectF(0, 0, 20, 20), 1.0f, 0);
    });
    worker.join();
    // Not from inside the render: later, on the GUI thread, once per page.
    QVERIFY(pages.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(pages, QList<int>({4, 5}), 30000);
    QCOMPARE(onGuiThread, QList<bool>({true, true}));
}

// The watermark manager exists from the open on, and what the GUI thread
// adds to it shows in renders made elsewhere.
void tst_DocumentThreads::watermarksReachRendersOnOtherThreads()
{
    MXDocument doc;
    QVERIFY(doc.open(m_ofd));
    QVERIFY(doc.documentPrivate()->m_watermarkManager);
    QImage plain;
    std::thread([&]() {
        QScopedPointer<QImage> image(doc.renderPageArea(1, QRectF(0, 0, 794, 1123), 0.25f, 0));
        plain = *image;
    }).join();

    stWatermarkParam mark;
    mark.kind = 0;
    mark.text = QStringLiteral("MIRVEX");
    mark.fontSize = 60;
    mark.color = QColor(200, 0, 0);
    mark.opacity = 1.0f;
    mark.pages = QStringLiteral("all");
    QVERIFY(doc.getWatermarkManager()->addWatermark(mark, MXDocWatermarkManager::RunningWatermark));
    QImage marked;
    std::thread([&]() {
        QScopedPointer<QImage> image(doc.renderPageArea(1, QRectF(0, 0, 794, 1123), 0.25f, 0));
        marked = *image;
    }).join();
    QVERIFY(!plain.isNull() && !marked.isNull());
    QVERIFY(plain != marked);
    doc.getWatermarkManager()->clearRunningWatermark();
    QScopedPointer<QImage> again(doc.renderPageArea(1, QRectF(0, 0, 794, 1123), 0.25f, 0));
    QCOMPARE(*again, plain);
}

// aboutToClose() comes while the document still renders, from close(),
// from a new open() and from the document's end.
void tst_DocumentThreads::aboutToCloseComesFirst()
{
    auto *doc = new MXDocument;
    QVERIFY(doc->open(m_pdf));
    QList<bool> rendered;
    connect(doc, &MXDocument::aboutToClose, this, [&]() {
        QScopedPointer<QImage> image(doc->renderPageArea(1, QRectF(0, 0, 10, 10), 1.0f, 0));
        rendered << !image.isNull();
    });
    doc->close();
    QCOMPARE(rendered, QList<bool>({true}));
    QVERIFY(!doc->renderPageArea(1, QRectF(0, 0, 10, 10), 1.0f, 0));

    QVERIFY(doc->open(m_ofd));
    rendered.clear();
    QVERIFY(doc->open(m_pdf)); // the OFD document is dropped first
    QCOMPARE(rendered, QList<bool>({true}));
    rendered.clear();
    delete doc;
    QCOMPARE(rendered, QList<bool>({true}));
}

QTEST_MAIN(tst_DocumentThreads)
#include "tst_documentthreads.moc"
