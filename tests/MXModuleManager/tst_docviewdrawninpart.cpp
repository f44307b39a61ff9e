// Pages the engine draws only in part, in the page view over the real
// engine: the view says so over the page, in the user's words, and keeps
// quiet over pages drawn whole; and a view that goes away while its worker
// draws a page stops that drawing rather than waiting for it.

#include "drawingtimelimit.h"
#include "helddrawing.h"
#include "timedwaitwatch.h"
#include "screengrab.h"
#include "viewtest.h"

#include "MXDocManager.h"
#include "MXDocumentPrivate_Ofd.h"
#include "partlydrawnofd.h"
#include "showntexts.h"
#include "slowpageofd.h"

#include "zel.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace ViewTest;

namespace {

const char *const kStopped = "page cut short: its drawing was stopped";

using MirvexTest::TimeLimit;

// A 100 x 100 mm page laid out as an invoice is: a title line in 6 mm
// letters 3 mm below the top edge, across the middle, lines of text from
// 40 mm, and a seal picture at the lower right that the engine refuses (a
// PNG that claims 20000 x 20000 pixels), so that the page is drawn in part.
QByteArray titledInvoiceOfd()
{
    const QString ns = QStringLiteral("xmlns:ofd=\"http://www.ofdspec.org/2016\"");
    QString units
        = QStringLiteral("<ofd:TextObject ID=\"5\" Boundary=\"0 0 100 12\" Font=\"1\" Size=\"6\">"
                         "<ofd:TextCode X=\"12\" Y=\"8\">INVOICE HHHH TITLE MMMM</ofd:TextCode>"
                         "</ofd:TextObject>");
    for (int l = 0; l < 5; ++l)
        units += QStringLiteral(
            "<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"1\" Size=\"4\">"
            "<ofd:TextCode X=\"10\" Y=\"%2\">Item %3 WWWWWWWWWWWWWWWWWWWW 12.00</ofd:TextCode>"
            "</ofd:TextObject>")
                     .arg(10 + l)
                     .arg(40 + 7 * l)
                     .arg(l + 1);
    units += QStringLiteral(
        "<ofd:ImageObject ID=\"30\" Boundary=\"70 75 20 20\" CTM=\"20 0 0 20 0 0\" "
        "ResourceID=\"40\"/>");
    MirvexTest::Zip zip;
    zip.add(QStringLiteral("OFD.xml"),
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 DocType=\"OFD\" Version=\"1.0\">"
            "<ofd:DocBody><ofd:DocInfo><ofd:DocID>invoice</ofd:DocID></ofd:DocInfo>"
            "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>")
            .arg(ns)
            .toUtf8());
    zip.add(QStringLiteral("Doc_0/Document.xml"),
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
            "<ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100"
            "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
            "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
            "</ofd:Pages></ofd:Document>")
            .arg(ns)
            .toUtf8());
    zip.add(QStringLiteral("Doc_0/PublicRes.xml"),
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res %1 BaseLoc=\"Res\"><ofd:Fonts>"
            "<ofd:Font ID=\"1\" FontName=\"宋体\" "
            "FamilyName=\"宋体\"/></ofd:Fonts><ofd:MultiMedias>"
            "<ofd:MultiMedia ID=\"40\" Type=\"Image\"><ofd:MediaFile>big.png</ofd:MediaFile>"
            "</ofd:MultiMedia></ofd:MultiMedias></ofd:Res>")
            .arg(ns)
            .toUtf8());
    zip.add(QStringLiteral("Doc_0/Pages/Page_0/Content.xml"),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page %1><ofd:Content>"
                       "<ofd:Layer ID=\"2\" Type=\"Body\">%2</ofd:Layer></ofd:Content></ofd:Page>")
            .arg(ns, units)
            .toUtf8());
    zip.add(QStringLiteral("Doc_0/Res/big.png"), MirvexTest::pngClaimingPixels(20000));
    return zip.bytes();
}

// The page's picture as its blocks show it in the viewport, white where
// there is none; `shot` is the viewport's grab.
QImage pagePictureOnScreen(MXDocViewScene &view, int page, const QImage &shot)
{
    QImage picture(shot.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QPoint scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    const QRect area = view.getPageArea(page).translated(-scroll);
    std::unique_ptr<QPixmap> block(view.pageCache()->pageBlockPixmap(page, 1));
    if (!block || block->size() != area.size())
        return QImage();
    QPainter painter(&picture);
    painter.drawPixmap(area.topLeft(), *block);
    return picture;
}

bool isInk(QRgb pixel)
{
    return qRed(pixel) < 200 || qGreen(pixel) < 200 || qBlue(pixel) < 200;
}

} // namespace

class tst_DocViewDrawnInPart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noticeSaysWhatIsMissing_data();
    void noticeSaysWhatIsMissing();
    void noticeStaysWithThePageCutShort();
    void noticeKeepsOffTheText_data();
    void noticeKeepsOffTheText();
    void viewGoingAwayStopsTheDrawing();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void tst_DocViewDrawnInPart::initTestCase()
{
    MXUtil_setScaleDpi(96);
    // Starts the engine.
    MXDocManager::instance();
    QVERIFY(m_dir.isValid());
}

QString tst_DocViewDrawnInPart::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    return MirvexTest::writeFile(path, bytes) ? path : QString();
}

void tst_DocViewDrawnInPart::noticeSaysWhatIsMissing_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("notice");
    QTest::newRow("page drawn whole") << 1 << QString();
    QTest::newRow("object under too many clips") << 2 << "本页未完整显示：有对象过于复杂，未画出";
    QTest::newRow("picture of too many pixels") << 3 << "本页未完整显示：有图片过大，未画出";
}

// Three small pages on screen at once: each page the engine drew in part
// carries the notice of what it left out, painted over the top of its
// picture; the page drawn whole shows its picture alone.
void tst_DocViewDrawnInPart::noticeSaysWhatIsMissing()
{
    QFETCH(int, page);
    QFETCH(QString, notice);
    const QString path = write(QStringLiteral("partly.ofd"), MirvexTest::partlyDrawnOfd());
    MXDocument doc;
    QVERIFY(doc.open(path));
    MXDocViewScene view;
    view.show();
    QVERIFY(setViewportSize(view, QSize(1000, 1250)));
    view.loadDoc(&doc);
    view.initFinished();
    QVERIFY(waitIdle(view, 60000));
    MX_COMPARE_TEXT(view.drawnInPartNotice(page), notice);
    const int differ = pixelsOverThePicture(view, page);
    if (notice.isEmpty())
        QCOMPARE(differ, 0);
    else
        QVERIFY2(differ > 200, qPrintable(QString::number(differ)));
}

// A page cut short by its drawing's clock carries the notice wherever it
// is shown, and only it: the page after it, drawn whole, shown alone on
// the screen, has none.  (The engine keeps a page's lists as its clock
// left them: the page is drawn whole again once they are recorded anew.)
void tst_DocViewDrawnInPart::noticeStaysWithThePageCutShort()
{
    const QString notice = QStringLiteral("本页未完整显示：页面内容过多，未能在限定时间内画完");
    const QString path = write(QStringLiteral("slow.ofd"), MirvexTest::slowPageOfd(20000));
    MXDocument doc;
    QVERIFY(doc.open(path));
    // Far below what the slow page takes (seconds), far above what its
    // neighbour takes, even built with checks on a busy machine.
    TimeLimit limit(400);
    MXDocViewScene view;
    view.show();
    QVERIFY(setViewportSize(view, QSize(1000, 800)));
    view.loadDoc(&doc);
    view.initFinished();
    QVERIFY(waitIdle(view, 60000));
    MX_COMPARE_TEXT(view.drawnInPartNotice(1), notice);
    QVERIFY(pixelsOverThePicture(view, 1) > 200);
    MX_COMPARE_TEXT(view.drawnInPartNotice(2), QString());
    QCOMPARE(pixelsOverThePicture(view, 2), 0);

    // Each page a screen of its own.
    doc.setScale(2.5f);
    view.gotoPage(2);
    QVERIFY(waitIdle(view, 60000));
    QVERIFY(!view.getPageArea(1).intersects(QRect(QPoint(0, view.verticalScrollBar()->value()), view.viewport()->size())));
    MX_COMPARE_TEXT(view.drawnInPartNotice(1), QString());
    MX_COMPARE_TEXT(view.drawnInPartNotice(2), QString());
    QCOMPARE(pixelsOverThePicture(view, 2), 0);
    view.gotoPage(1);
    QVERIFY(waitIdle(view, 60000));
    MX_COMPARE_TEXT(view.drawnInPartNotice(1), notice);
    QVERIFY(pixelsOverThePicture(view, 1) > 200);
}

void tst_DocViewDrawnInPart::noticeKeepsOffTheText_data()
{
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("drawnAgain");
    // The page is 756 pixels wide at zoom 2.
    QTest::newRow("room beside the page") << QSize(1400, 900) << true << false;
    QTest::newRow("no room beside the page") << QSize(790, 900) << false << false;
    // As once a seal is added: the page's old picture stands in for its
    // blocks until they are drawn anew, and its text shows as before.
    QTest::newRow("no room beside, the page drawn again") << QSize(790, 900) << false << true;
}

// An invoice whose seal picture is refused: the notice stood across the
// top of the page, over its title line.  It stands beside the page where
// the view has room, else over the paper between the title and the lines
// below, hiding no pixel of the page's text; and it is painted there.  So
// too while the page is drawn again (its drawing held here), its old
// picture standing in.
void tst_DocViewDrawnInPart::noticeKeepsOffTheText()
{
    QFETCH(QSize, viewport);
    QFETCH(bool, beside);
    QFETCH(bool, drawnAgain);
    const QString path = write(QStringLiteral("invoice.ofd"), titledInvoiceOfd());
    MXDocument doc;
    QVERIFY(doc.open(path));
    MXDocViewScene view;
    view.show();
    QVERIFY(setViewportSize(view, viewport));
    view.loadDoc(&doc);
    view.initFinished();
    doc.setScale(2.0f);
    view.gotoPage(1);
    QVERIFY(waitIdle(view, 60000));
    const QImage picture = pagePictureOnScreen(view, 1, grabViewport(view));
    QVERIFY(!picture.isNull());
    std::unique_ptr<MirvexTest::HeldDrawing> hold;
    if (drawnAgain) {
        hold = std::make_unique<MirvexTest::HeldDrawing>();
        view.updateView(1);
        QTRY_VERIFY_WITH_TIMEOUT(hold->holding(), 60000);
        QVERIFY(!view.pageCache()->hasPageBlockPixmap(1, 1));
    }
    MX_COMPARE_TEXT(view.drawnInPartNotice(1), QStringLiteral("本页未完整显示：有图片过大，未画出"));
    const QImage shot = grabViewport(view);
    MirvexTest::grabShown(&view,
        QStringLiteral("notice-off-the-text-%1").arg(QLatin1String(QTest::currentDataTag())).replace(' ', '-'));
    const QRect notice = view.drawnInPartNoticeArea(1);
    QVERIFY(!notice.isNull());
    QVERIFY(shot.rect().contains(notice));
    const QPoint scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    const QRect page = view.getPageArea(1).translated(-scroll);
    QCOMPARE(!page.intersects(notice), beside);
    // The title line is there to be hidden: ink across the page's top.
    int titleInk = 0;
    for (int y = page.top(); y < page.top() + page.height() / 8; ++y)
        for (int x = page.left(); x <= page.right(); ++x)
            titleInk += isInk(picture.pixel(x, y));
    QVERIFY2(titleInk > 500, qPrintable(QString::number(titleInk)));
    int inkCovered = 0;
    int painted = 0;
    for (int y = notice.top(); y <= notice.bottom(); ++y) {
        for (int x = notice.left(); x <= notice.right(); ++x) {
            inkCovered += page.contains(x, y) && isInk(picture.pixel(x, y));
            painted += shot.pixel(x, y)
                != (page.contains(x, y) ? picture.pixel(x, y)
                                        : shot.pixel(notice.topLeft() - QPoint(2, 2)));
        }
    }
    QCOMPARE(inkCovered, 0);
    QVERIFY2(painted > 200, qPrintable(QString::number(painted)));
    // Every inked pixel of the page shows as drawn.
    int hidden = 0;
    for (int y = std::max(0, page.top()); y <= std::min(shot.height() - 1, page.bottom()); ++y)
        for (int x = std::max(0, page.left()); x <= std::min(shot.width() - 1, page.right()); ++x)
            hidden += isInk(picture.pixel(x, y)) && shot.pixel(x, y) != picture.pixel(x, y);
    QCOMPARE(hidden, 0);
    if (hold) {
        QVERIFY2(!hold->gaveUp(), "the view waited for the page's drawing");
        hold->release();
        QVERIFY(waitIdle(view, 60000));
    }
}

// The view goes away while its worker turns a page into pixels (held
// there by the engine's test hook, as a call that looks at no stop request
// would be): the view is gone at once, the drawing still held; let go, the
// drawing is stopped (the engine says so of the page) rather than drawn
// to its end, and the worker ends on its own.
void tst_DocViewDrawnInPart::viewGoingAwayStopsTheDrawing()
{
    const QString path = write(QStringLiteral("slower.ofd"), MirvexTest::slowPageOfd(45000));
    MXDocument doc;
    QVERIFY(doc.open(path));
    auto *engine = dynamic_cast<MXDocumentPrivate_Ofd *>(doc.documentPrivate());
    QVERIFY(engine);
    // Only a stop ends the slow page: the clock would take minutes.
    TimeLimit limit(600000);
    MirvexTest::HeldDrawing hold(20000, zel_set_rasterizing_hook_for_test);
    auto view = std::make_unique<MXDocViewScene>();
    view->show();
    // The slow page fills the screen: its block is the first the worker
    // takes.
    QVERIFY(setViewportSize(*view, QSize(1000, 700)));
    view->loadDoc(&doc);
    doc.setScale(2.0f);
    view->initFinished();
    QTRY_VERIFY_WITH_TIMEOUT(hold.holding(), 60000);
    // A view's end that waited for its worker would come back once the
    // hold gave up, or, waiting with a time-out, after the drawing was
    // let go when that wait was found.
    MX_VERIFY_RUN_HELD(hold, "the view's end", view.reset());
    QVERIFY2(!hold.gaveUp(), "the view's end waited for its drawing until the hold gave up");
    hold.release();
    // Its worker ends on its own, its drawing cut.
    QTRY_VERIFY_WITH_TIMEOUT(MXDocWorkers::busy() == 0, 60000);
    QCOMPARE(hold.onGuiThread(), 0);
    char *reason = nullptr;
    const int page = zel_document_get_incomplete_page(engine->document(), &reason);
    const auto freeReason = qScopeGuard([reason] { zel_free(reason); });
    QCOMPARE(page, 1);
    QCOMPARE(QByteArray(reason), QByteArray(kStopped));
}

QTEST_MAIN(tst_DocViewDrawnInPart)
#include "tst_docviewdrawninpart.moc"
