// The PDF window, a reader: every row of its dispatch table by its effect,
// every control of its shipped ribbon backed by a row, no context menu in
// the view, the move tool that stays, elements the tool-state map would
// leave out in the OFD window, and a web document whose ribbon waits for
// its download.

#include "mainframetest.h"
#include "httptestserver.h"
#include "ribboncommandtest.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXGlobalManager.h"
#include "MXSetting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace MainFrameTest;
using namespace RibbonTest;

namespace {

// The effect picks which piece of window state a row is judged by, and so how its expected number
// is read: a mode index, a scale times 1000, or a page number. Checked and FullScreen rows are
// judged by fixed conditions, and their expected value is not compared.
enum Effect { Checked, ZoomMode, Permille, Page, ReadMode, FullScreen };

struct CommandRow
{
    QString id;
    QString signature;
    Effect effect;
    int expected;
};

// Builds the one table that both the data-driven test and the ribbon coverage test read. A row
// added here is therefore fired and judged, and its id must also occur in the ribbon description.
QList<CommandRow> pdfRows()
{
    QList<CommandRow> rows;
    const auto row = [&](const char *id, Effect effect, int expected,
                         const QString &signature = QStringLiteral("clicked()")) {
        rows << CommandRow{QString::fromLatin1(id), signature, effect, expected};
    };
    // Before each: page 3 of 6, scale 1.0 in the custom zoom mode, one page
    // at a time (the buttons still showing the mode of the set-up).
    row("ribbon_button_yidong", Checked, 1);
    // The expected 2500 comes from the text "250" that the test types into both boxes beforehand:
    // 250 percent is scale 2.5, or 2500 permille. Each box is tried through both of its signals.
    for (const char *id : {"ribbon_button_bili", "page_button_bili"}) {
        row(id, Permille, 2500, QStringLiteral("editingFinished()"));
        row(id, Permille, 2500, QStringLiteral("currentIndexChanged(int)"));
    }
    // One step down or up from the starting scale of 1.0 moves it by a tenth, giving 900 or 1100
    // permille.
    for (const char *id : {"ribbon_button_bilijian", "page_button_bilijian"})
        row(id, Permille, 900);
    for (const char *id : {"ribbon_button_bilijia", "page_button_bilijia"})
        row(id, Permille, 1100);
    // The position in this array is the zoom mode the pair must produce, so reordering the entries
    // changes what the rows expect.
    const char *const modes[4][2] = {{"ribbon_button_sjdx", "page_button_sjdx"},
        {"ribbon_button_shiying", "page_button_shiying"}, {"ribbon_button_yegao", "page_button_yegao"},
        {"ribbon_button_shiyingye", "page_button_shiyingye"}};
    for (int mode = 0; mode < 4; ++mode) {
        row(modes[mode][0], ZoomMode, mode);
        row(modes[mode][1], ZoomMode, mode);
    }
    // Targets follow from starting on page 3 of 6: previous gives 2, next gives 4, and the ends
    // are 1 and 6.
    row("ribbon_button_diyiye", Page, 1);
    row("ribbon_button_shangyiye", Page, 2);
    row("ribbon_button_xiayiye", Page, 4);
    row("ribbon_button_zuihouyiye", Page, 6);
    // Page 5 is the number the test puts into this edit before firing the signal.
    row("ribbon_button_goto", Page, 5, QStringLiteral("editingFinished()"));
    row("ribbon_button_fullscreen", FullScreen, 1);
    row("page_button_dylx", ReadMode, 0);
    // The view is already in mode 1 when this row fires, so its visible result is the change in
    // which mode button is checked.
    row("page_button_dy", ReadMode, 1);
    row("page_button_sylx", ReadMode, 2);
    row("page_button_sy", ReadMode, 3);
    return rows;
}

} // namespace

// Lets the enum travel through QVariant, which addColumn and QFETCH need. The macro specialises a
// Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Effect)

class TestPdfWindowReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void dispatchRowsTakeEffect_data();
    void dispatchRowsTakeEffect();
    void everyShippedControlHasARow();
    void rightClickShowsNoMenu();
    void toolStateTwoKeepsTheControlDisabled();
    void lastPageGreysNextAndLast();
    void webDocumentRefreshesAfterItsDownload();

private:
    MXFixedChildFrame *open(FrameWindow &shown, const QString &path);

    QTemporaryDir m_dir;
};

void TestPdfWindowReader::initTestCase()
{
    // Set before the first frame is created, so whatever looks up the home directory through HOME
    // lands in the temporary directory, which is removed along with the test object.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    QVERIFY(MirvexTest::writeFile(m_dir.filePath("six.pdf"), makePdf(6)));
}

// Runs after every test function and every data row. Objects released with deleteLater are
// destroyed here, so they do not linger into the next row.
void TestPdfWindowReader::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns null if the window is not exposed, the file does not open, or the active child is not a
// PDF window. QVERIFY cannot be used here because it returns without a value, so callers check the
// pointer themselves.
MXFixedChildFrame *TestPdfWindowReader::open(FrameWindow &shown, const QString &path)
{
    shown.top->resize(1100, 760);
    shown.top->show();
    if (!QTest::qWaitForWindowExposed(shown.top.get()) || !shown.frame->openFile(path))
        return nullptr;
    return qobject_cast<PdfChildFrame *>(shown.frame->activeMdiChild());
}

void TestPdfWindowReader::dispatchRowsTakeEffect_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<Effect>("effect");
    QTest::addColumn<int>("expected");
    // The tag joins id and signature because the scale boxes appear twice, once per signal.
    for (const CommandRow &row : pdfRows())
        QTest::addRow("%s %s", qPrintable(row.id), qPrintable(row.signature))
            << row.id << row.signature << row.effect << row.expected;
}

void TestPdfWindowReader::dispatchRowsTakeEffect()
{
    QFETCH(QString, id);
    QFETCH(QString, signature);
    QFETCH(Effect, effect);
    QFETCH(int, expected);
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, m_dir.filePath(QStringLiteral("six.pdf")));
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    MXDocViewScene *view = window->getView();
    // Mode 4 lies outside the 0 to 3 the zoom rows expect, so each of those rows has to cause a
    // real change.
    view->changeZoomMode(4);
    doc->setScale(1.0f);
    view->changeReadMode(1);
    view->gotoPage(3);
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 3, 30000);
    // Filled in for every row, though only the box rows use it. Setting text from code does not
    // emit editingFinished, so the command waits for the send below.
    for (const char *box : {"ribbon_button_bili", "page_button_bili"})
        contentOf<QComboBox>(window, box)->setEditText(QStringLiteral("250"));
    contentOf<QLineEdit>(window, "ribbon_button_goto")->setText(QStringLiteral("5"));

    send(window, id, signature);
    switch (effect) {
    case Checked:
        QVERIFY(checked(window, "ribbon_button_yidong"));
        // Clicked again by hand, the only tool stays chosen.
        QVERIFY(clickRibbonButton(window, "ribbon_button_yidong"));
        QVERIFY(checked(window, "ribbon_button_yidong"));
        QCOMPARE(view->tool(), 0);
        break;
    case ZoomMode:
        QCOMPARE(view->zoomMode(), expected);
        break;
    case Permille:
        // Rounding absorbs floating-point error: a scale held as 0.89999998 still compares equal
        // to 900.
        QCOMPARE(qRound(doc->getScale() * 1000), expected);
        break;
    case Page:
        QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), expected, 30000);
        break;
    case ReadMode:
        QCOMPARE(view->readMode(), expected);
        // Exactly one button may be checked. With expected 2, the button at index 2 must be down
        // and those at 0, 1 and 3 up.
        for (int mode = 0; mode < 4; ++mode)
            QVERIFY(checked(window, kModeButtons[mode]) == (mode == expected));
        break;
    case FullScreen:
        QVERIFY(view->isFullScreenRead());
        window->switchFullScreenRead(0);
        QVERIFY(!view->isFullScreenRead());
        break;
    }
}

void TestPdfWindowReader::everyShippedControlHasARow()
{
    QStringList rowIds;
    for (const CommandRow &row : pdfRows())
        rowIds << row.id;
    const QStringList ids
        = firableIds(MXGlobalManager::instance()->resource(QStringLiteral("ribbon/ribbon_pdf.xml")));
    // With an empty list the loop below would pass without checking anything.
    QVERIFY(!ids.isEmpty());
    for (const QString &id : ids) {
        // Printing runs over a recording printer in tst_printroads.
        if (id != QLatin1String("ribbon_button_zongyeshu") && id != QLatin1String("ribbon_button_print"))
            QVERIFY2(rowIds.contains(id), qPrintable(id + " fires nothing"));
    }
    // The reverse direction: a row whose id has left the ribbon description fails here.
    for (const QString &id : qAsConst(rowIds))
        QVERIFY2(ids.contains(id), qPrintable(id + " is not in the description"));
}

void TestPdfWindowReader::rightClickShowsNoMenu()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, m_dir.filePath(QStringLiteral("six.pdf")));
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    QSignalSpy asked(view, &MXDocViewScene::contextMenu);
    ModalCatcher catcher;
    const QPoint middle = view->viewport()->rect().center();
    QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, middle);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, middle);
    // Waiting for the view's own signal proves the click arrived; only then does the absence of a
    // menu mean anything. The extra event pass gives a queued menu time to appear.
    QTRY_VERIFY_WITH_TIMEOUT(asked.count() > 0, 30000);
    QCoreApplication::processEvents();
    QVERIFY2(catcher.seen.isEmpty(), qPrintable(catcher.seen.join(',')));
    QVERIFY(!QApplication::activePopupWidget());
}

void TestPdfWindowReader::toolStateTwoKeepsTheControlDisabled()
{
    FrameWindow shown;
    // The states are set before the file is opened, so they are in place when the window is built.
    // State 2 must leave the control present but disabled, while state 1 leaves it enabled.
    shown.frame->getSetting()->toolStates = {{QStringLiteral("ribbon_button_sjdx"), 2},
        {QStringLiteral("ribbon_button_shiying"), 1}};
    MXFixedChildFrame *window = open(shown, m_dir.filePath(QStringLiteral("six.pdf")));
    QVERIFY(window);
    QVERIFY(control(window, "ribbon_button_sjdx"));
    QVERIFY(!enabled(window, "ribbon_button_sjdx"));
    QVERIFY(enabled(window, "ribbon_button_shiying"));
}

void TestPdfWindowReader::lastPageGreysNextAndLast()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, m_dir.filePath(QStringLiteral("six.pdf")));
    QVERIFY(window);
    QVERIFY(!enabled(window, "ribbon_button_diyiye"));
    QVERIFY(enabled(window, "ribbon_button_zuihouyiye"));
    // One page at a time: the last page can be the current one.
    send(window, QStringLiteral("page_button_dy"), QStringLiteral("clicked()"));
    send(window, QStringLiteral("ribbon_button_zuihouyiye"), QStringLiteral("clicked()"));
    // Only this check polls, since the page change may take effect later; once it holds, the
    // remaining controls are read at once.
    QTRY_VERIFY_WITH_TIMEOUT(!enabled(window, "ribbon_button_xiayiye"), 30000);
    QVERIFY(!enabled(window, "ribbon_button_zuihouyiye"));
    QVERIFY(enabled(window, "ribbon_button_shangyiye"));
    QCOMPARE(window->getControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text")).toString(),
        QStringLiteral("6"));
    QCOMPARE(window->getControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text")).toString(),
        QStringLiteral("共6页"));
}

void TestPdfWindowReader::webDocumentRefreshesAfterItsDownload()
{
    HttpTest::Server server;
    server.route("/slow.pdf", HttpTest::Reply::ok(makePdf(6), 8, 150));
    FrameWindow shown;
    shown.top->resize(1100, 760);
    shown.top->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.top.get()));
    QVERIFY(shown.frame->openFile(server.url(QStringLiteral("/slow.pdf"))));
    auto *window = qobject_cast<PdfChildFrame *>(shown.window(0));
    QVERIFY(window && window->getDoc());
    // The checks that follow describe a document still on its way, so the test stops here if the
    // download has already ended.
    QVERIFY(!window->getDoc()->isDownloadCloudFileFinished());
    // Refreshes the ribbon by hand during the download, giving a count of 0 pages. The test asks
    // for no further refresh, so the later change to 6 has to come from the window itself.
    window->updateRibbons(MXFixedChildFrame::RibbonAll);
    const QString count = QStringLiteral("ribbon_button_zongyeshu");
    QCOMPARE(window->getControlProp(count, QStringLiteral("text")).toString(), QStringLiteral("共0页"));
    QVERIFY(!enabled(window, "ribbon_button_bilijia"));
    QTRY_VERIFY_WITH_TIMEOUT(window->getDoc()->isDownloadCloudFileFinished(), 30000);
    // Polled separately, because the ribbon may catch up a little after the download reports its
    // end.
    QTRY_COMPARE_WITH_TIMEOUT(window->getControlProp(count, QStringLiteral("text")).toString(),
        QStringLiteral("共6页"), 30000);
    QVERIFY(enabled(window, "ribbon_button_bilijia"));
}

QTEST_MAIN(TestPdfWindowReader)
#include "tst_pdfwindowreader.moc"
