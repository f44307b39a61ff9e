// The page view over real documents and the real engine: what the view
// shows is the document's own picture of that part of the page, a long
// document opens without reading every page, and a page that cannot load
// rests as failed.

#include "viewtest.h"

#include "MXDocManager.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "ofdbook.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace ViewTest;

class tst_DocViewSamples : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void viewShowsTheDocumentsPixels_data();
    void viewShowsTheDocumentsPixels();
    void longDocumentOpensWithoutReadingEveryPage();
    void pageThatCannotLoadRestsAndSaysWhy_data();
    void pageThatCannotLoadRestsAndSaysWhy();

private:
    QTemporaryDir m_dir;
};

void tst_DocViewSamples::initTestCase()
{
    MXUtil_setScaleDpi(96);
    // Starts the engine.
    MXDocManager::instance();
    QVERIFY(m_dir.isValid());
}

void tst_DocViewSamples::viewShowsTheDocumentsPixels_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotate");
    for (const char *file : {"valgrind_manual.pdf", "ofdrw__1.ofd"}) {
        for (float zoom : {1.0f, 2.0f, 1.37f}) {
            for (int rotate : {0, 90})
                QTest::addRow("%s at %.2f, %d degrees", file, double(zoom), rotate) << file << zoom << rotate;
        }
    }
}

// The viewport's picture of page 1 equals the engine's picture of the
// visible area of page 1, pixel for pixel (within 2 per channel); at a
// zoom that does not divide the blocks evenly, the seams between blocks may
// differ in at most 0.1 % of the pixels.  The frame lies just outside.
// (Also run by hand under ThreadSanitizer, with tests/common/tsan-qt-locks.cpp
// preloaded as described there: no reports.)
void tst_DocViewSamples::viewShowsTheDocumentsPixels()
{
    QFETCH(QString, file);
    QFETCH(float, zoom);
    QFETCH(int, rotate);
    const QString path = MirvexTest::samplesDir() + QLatin1Char('/') + file;
    if (!QFileInfo::exists(path))
        QSKIP("the sample documents are not available");

    MXDocument doc;
    QVERIFY(doc.open(path));
    MXDocViewScene view;
    view.show();
    QVERIFY(setViewportSize(view, QSize(1000, 800)));
    view.loadDoc(&doc);
    doc.setScale(zoom);
    doc.setRotate(rotate);
    view.initFinished();
    view.gotoPage(1);
    // Somewhere inside the page, so that blocks meet on screen.
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + 300);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 200);
    QTest::qWait(30);
    QVERIFY(waitIdle(view, 60000));
    const QImage shot = grabViewport(view);

    const QPoint scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    const QRect page = view.getPageArea(1).translated(-scroll);
    const QRect visible = page.intersected(shot.rect());
    QVERIFY(!visible.isEmpty());
    const QRect inPage = visible.translated(-page.topLeft());
    const QPointF a = view.viewPagePosTophysicalPagePos(1, QPointF(inPage.left(), inPage.top()));
    const QPointF b = view.viewPagePosTophysicalPagePos(1, QPointF(inPage.right() + 1, inPage.bottom() + 1));
    QScopedPointer<QImage> reference(doc.getPageImage(1, QRectF(a, b).normalized()));
    QVERIFY(reference);
    const QImage ref = reference->convertToFormat(QImage::Format_RGB32);
    QVERIFY(qAbs(ref.width() - visible.width()) <= 1 && qAbs(ref.height() - visible.height()) <= 1);

    const int w = qMin(ref.width(), visible.width());
    const int h = qMin(ref.height(), visible.height());
    qint64 beyond = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < h; ++y) {
        const QRgb *mine = reinterpret_cast<const QRgb *>(shot.constScanLine(visible.top() + y)) + visible.left();
        const QRgb *theirs = reinterpret_cast<const QRgb *>(ref.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int d = qMax(qAbs(qRed(mine[x]) - qRed(theirs[x])),
                               qMax(qAbs(qGreen(mine[x]) - qGreen(theirs[x])), qAbs(qBlue(mine[x]) - qBlue(theirs[x]))));
            if (d > 2) {
                if (beyond++ == 0)
                    first = QPoint(x, y);
            }
        }
    }
    // The engine rasterises a path that crosses an area's edge with a few
    // units of rounding of its own: a handful of pixels near block edges
    // may differ by a little more than 2 even at whole zooms.
    const qint64 allowed = zoom == 1.37f ? qint64(w) * h / 1000 : qint64(w) * h / 100000;
    QVERIFY2(beyond <= allowed, qPrintable(QStringLiteral("%1 of %2 pixels differ, the first at %3,%4")
                                               .arg(beyond).arg(qint64(w) * h).arg(first.x()).arg(first.y())));

    // The grey frame one pixel outside the page, where it is on screen.
    if (page.left() - 1 >= 0)
        QCOMPARE(QColor(shot.pixel(page.left() - 1, visible.center().y())), QColor(120, 120, 120));
    if (page.top() - 1 >= 0)
        QCOMPARE(QColor(shot.pixel(visible.center().x(), page.top() - 1)), QColor(120, 120, 120));
    view.loadDoc(nullptr);
}

void tst_DocViewSamples::longDocumentOpensWithoutReadingEveryPage()
{
    const QString path = m_dir.filePath(QStringLiteral("book.ofd"));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(1000, true)));
    MXDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(doc.getPageCount(), 1000);
    QSignalSpy loaded(&doc, &MXDocument::pageLoaded);
    MXDocViewScene view;
    view.show();
    QVERIFY(setViewportSize(view, QSize(1000, 800)));
    view.loadDoc(&doc);
    view.initFinished();
    QVERIFY(waitIdle(view, 60000));
    QCoreApplication::processEvents();
    // Ten sizes at load, then the pages that were rendered.
    QVERIFY2(loaded.size() <= 12, qPrintable(QString::number(loaded.size())));
    QCOMPARE(view.curPageNo(), 1);

    // Far into the document only the pages there are read, and page 504,
    // landscape, gets its own size once it is loaded.
    view.gotoPage(504);
    QVERIFY(waitIdle(view, 60000));
    QTest::qWait(50);
    QVERIFY(waitIdle(view, 60000));
    QVERIFY2(loaded.size() <= 20, qPrintable(QString::number(loaded.size())));
    const QRect landscape = view.getPageArea(504);
    QVERIFY(landscape.width() > landscape.height());
    QCOMPARE(view.curPageNo(), 504);
    view.loadDoc(nullptr);
}

namespace {

// Three pages of the generated book whose first page's content is
// `firstPage` (a null array: no such file in the package).
QByteArray bookWithBrokenFirstPage(const QByteArray &firstPage)
{
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    MirvexTest::Zip zip;
    zip.add(QStringLiteral("OFD.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD " + ns
                + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>broken</ofd:DocID>"
                  "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    QByteArray list;
    for (int i = 0; i < 3; ++i)
        list += "<ofd:Page ID=\"" + QByteArray::number(10 + i) + "\" BaseLoc=\"Pages/Page_"
            + QByteArray::number(i) + "/Content.xml\"/>";
    zip.add(QStringLiteral("Doc_0/Document.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document " + ns
                + "><ofd:CommonData><ofd:MaxUnitID>3000</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
                  "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>"
                  "<ofd:Pages>" + list + "</ofd:Pages></ofd:Document>");
    zip.add(QStringLiteral("Doc_0/PublicRes.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res " + ns
                + " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\" FamilyName=\"宋体\"/>"
                  "</ofd:Fonts></ofd:Res>");
    if (!firstPage.isNull())
        zip.add(QStringLiteral("Doc_0/Pages/Page_0/Content.xml"), firstPage);
    for (int i = 1; i < 3; ++i)
        zip.add(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i), MirvexTest::ofdBookPage(i, false));
    return zip.bytes();
}

int countOf(const QSignalSpy &spy, int page)
{
    int n = 0;
    for (const QList<QVariant> &call : spy)
        n += call.value(0).toInt() == page ? 1 : 0;
    return n;
}

} // namespace

void tst_DocViewSamples::pageThatCannotLoadRestsAndSaysWhy_data()
{
    QTest::addColumn<QByteArray>("firstPage");
    QTest::newRow("content missing") << QByteArray();
    QTest::newRow("content empty") << QByteArray("");
    QTest::newRow("content garbage") << QByteArray(1400, '\x9c');
}

// A first page the engine cannot load: the document opens, the page takes
// the document's page size and shows why in place of its picture, the
// pages after it render, and the view comes to rest: the failure is not
// announced as a load, and no size request or render pass tries the page
// again.  Only an edit of the pages (reset) tries once more.
void tst_DocViewSamples::pageThatCannotLoadRestsAndSaysWhy()
{
    QFETCH(QByteArray, firstPage);
    const QString path = m_dir.filePath(QStringLiteral("broken.ofd"));
    QFile::remove(path);
    QVERIFY(MirvexTest::writeFile(path, bookWithBrokenFirstPage(firstPage)));
    MXDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(doc.getPageCount(), 3);
    QSignalSpy loaded(&doc, &MXDocument::pageLoaded);
    QSignalSpy failed(&doc, &MXDocument::pageFailed);
    MXDocViewScene view;
    view.show();
    QVERIFY(setViewportSize(view, QSize(1000, 800)));
    view.loadDoc(&doc);
    view.changeReadMode(0);
    view.changeZoomMode(3); // the whole first page and the top of page 2
    view.initFinished();
    QVERIFY(waitIdle(view, 60000));
    QTRY_COMPARE_WITH_TIMEOUT(countOf(failed, 1), 1, 30000);
    // Turns of the event loop: each retry used to post the next one.
    for (int turn = 0; turn < 200; ++turn)
        QCoreApplication::processEvents();
    QVERIFY(view.isRenderIdle());
    QCOMPARE(countOf(loaded, 1), 0);
    QCOMPARE(countOf(failed, 1), 1);
    QVERIFY(!doc.pageLoadError(1).isEmpty());
    QVERIFY(doc.pageLoadError(2).isEmpty());

    // Laid out with the document's page size, like its neighbour.
    const QRect first = view.getPageArea(1);
    const QRect second = view.getPageArea(2);
    QCOMPARE(first.size(), second.size());
    QVERIFY(first.height() > 300);
    // The reason is written on it, in the window's language: the text
    // drawn is the page's load error under "第1页无法显示" (drawn anew with
    // the view's font, its ink covers the same pixels).
    const QString reason = doc.pageLoadError(1);
    QVERIFY2(!reason.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(reason));
    const QImage shot = grabViewport(view).convertToFormat(QImage::Format_RGB32);
    const QPoint scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    const QRect shown = first.translated(-scroll).intersected(shot.rect());
    QImage expected(shot.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        QFont font = view.viewport()->font();
        if (MXTheme *theme = MXThemeManager::instance()->theme()) {
            font = QFont(theme->fontName());
            font.setPixelSize(MXUtil_scalePixel(12));
        }
        painter.setFont(font);
        painter.setPen(QColor(120, 120, 120));
        const int margin = MXUtil_scalePixel(12);
        painter.drawText(shown.adjusted(margin, margin, -margin, -margin), Qt::AlignCenter | Qt::TextWordWrap,
            QStringLiteral("第1页无法显示\n") + reason);
    }
    const auto ink = [&shown](const QImage &image) {
        QRect box;
        for (int y = shown.top() + 2; y < shown.bottom() - 1; ++y)
            for (int x = shown.left() + 2; x < shown.right() - 1; ++x)
                if (qGray(image.pixel(x, y)) < 200)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect drawn = ink(shot);
    QVERIFY(!drawn.isEmpty());
    QCOMPARE(drawn, ink(expected));
    int differing = 0;
    for (int y = drawn.top(); y <= drawn.bottom(); ++y)
        for (int x = drawn.left(); x <= drawn.right(); ++x)
            differing += qAbs(qGray(shot.pixel(x, y)) - qGray(expected.pixel(x, y))) > 40 ? 1 : 0;
    QVERIFY2(differing <= drawn.width() * drawn.height() / 100, qPrintable(QString::number(differing)));
    // Page 2 shows its own picture.
    view.gotoPage(2);
    QVERIFY(waitIdle(view, 60000));
    const QImage shot2 = grabViewport(view).convertToFormat(QImage::Format_RGB32);
    const QPoint scroll2(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    const QRect page2Area = view.getPageArea(2).translated(-scroll2);
    const QRect below = page2Area.intersected(shot2.rect());
    QVERIFY(below.height() > 20);
    const QPointF a = view.viewPagePosTophysicalPagePos(2, QPointF(below.topLeft() - page2Area.topLeft()));
    const QPointF b = view.viewPagePosTophysicalPagePos(
        2, QPointF(below.bottomRight() + QPoint(1, 1) - page2Area.topLeft()));
    QScopedPointer<QImage> page2(doc.getPageImage(2, QRectF(a, b).normalized()));
    QVERIFY(page2);
    const QImage own = page2->convertToFormat(QImage::Format_RGB32);
    QVERIFY(qAbs(own.width() - below.width()) <= 1 && qAbs(own.height() - below.height()) <= 1);
    int dark = 0;
    int off = 0;
    for (int y = 0; y < qMin(own.height(), below.height()); ++y) {
        for (int x = 0; x < qMin(own.width(), below.width()); ++x) {
            const QRgb mine = shot2.pixel(below.left() + x, below.top() + y);
            dark += qGray(own.pixel(x, y)) < 128 ? 1 : 0;
            off += qAbs(qGray(mine) - qGray(own.pixel(x, y))) > 8 ? 1 : 0;
        }
    }
    QVERIFY2(dark > 0, "page 2's picture shows nothing to compare");
    QVERIFY2(off <= below.width() * below.height() / 1000, qPrintable(QString::number(off)));
    QCOMPARE(view.renderStats().failedResults, 0);

    // An edit of the pages tries again, once.
    view.reset();
    QVERIFY(waitIdle(view, 60000));
    QTRY_COMPARE_WITH_TIMEOUT(countOf(failed, 1), 2, 30000);
    for (int turn = 0; turn < 200; ++turn)
        QCoreApplication::processEvents();
    QCOMPARE(countOf(failed, 1), 2);
    QCOMPARE(countOf(loaded, 1), 0);
    view.loadDoc(nullptr);
}

QTEST_MAIN(tst_DocViewSamples)
#include "tst_docviewsamples.moc"
