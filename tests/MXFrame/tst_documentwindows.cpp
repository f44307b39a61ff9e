// The OFD and PDF windows as the main frame opens them: their ribbon's
// zoom and page buttons, the exact-signature dispatch, the zoom limits,
// page moves in the reading modes, and the OFD window's application menu.

#include "mainframetest.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "OfdChildFrame.h"
#include "PdfChildFrame.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace MainFrameTest;

namespace {

// Sends a ribbon event to whichever kind of document window it is.
void sendCommand(MXFixedChildFrame *window, QObject *control, const QString &signature,
    QList<void *> values = {})
{
    if (auto *ofd = qobject_cast<OfdChildFrame *>(window))
        ofd->onRibbonControlEvent(control, signature, values);
    else if (auto *pdf = qobject_cast<PdfChildFrame *>(window))
        pdf->onRibbonControlEvent(control, signature, values);
}

// Clicks the ribbon button of that id as a person would.
bool clickRibbon(MXFixedChildFrame *window, const char *id)
{
    auto *control = window->ribbonBar()->findChild<MXRibbonControl *>(QLatin1String(id));
    auto *button = control ? qobject_cast<QAbstractButton *>(control->contentWidget()) : nullptr;
    if (!button)
        return false;
    button->click();
    return true;
}

} // namespace

class TestDocumentWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void ribbonButtonsZoomAndMove_data();
    void ribbonButtonsZoomAndMove();
    void zoomStepsStopAtTheLimits_data();
    void zoomStepsStopAtTheLimits();
    void dispatchNeedsTheExactSignature();
    void pageMovesFollowTheReadingMode_data();
    void pageMovesFollowTheReadingMode();
    void ofdApplicationMenuOpensClosesAndLeaves();

private:
    // Opens the file in a shown frame and returns its window.
    MXFixedChildFrame *open(FrameWindow &shown, const QString &name);

    QTemporaryDir m_dir;
};

void TestDocumentWindows::initTestCase()
{
    qputenv("HOME", m_dir.path().toLocal8Bit());
    QVERIFY(MirvexTest::writeFile(m_dir.filePath("book.ofd"), MirvexTest::makeOfdBook(6)));
    QVERIFY(MirvexTest::writeFile(m_dir.filePath("manual.pdf"), makePdf(6)));
}

void TestDocumentWindows::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MXFixedChildFrame *TestDocumentWindows::open(FrameWindow &shown, const QString &name)
{
    shown.top->resize(1000, 700);
    shown.top->show();
    if (!QTest::qWaitForWindowExposed(shown.top.get()))
        return nullptr;
    if (!shown.frame->openFile(m_dir.filePath(name)))
        return nullptr;
    return shown.frame->activeMdiChild();
}

void TestDocumentWindows::ribbonButtonsZoomAndMove_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("OFD window") << QStringLiteral("book.ofd");
    QTest::newRow("PDF window") << QStringLiteral("manual.pdf");
}

void TestDocumentWindows::ribbonButtonsZoomAndMove()
{
    QFETCH(QString, name);
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, name);
    QVERIFY(window && window->ribbonBar());
    MXDocument *doc = window->getDoc();
    MXDocViewScene *view = window->getView();

    QVERIFY(clickRibbon(window, "ribbon_button_bilijia"));
    QVERIFY(qAbs(doc->getScale() - 1.1f) < 1e-4f);
    QCOMPARE(view->zoomMode(), 4);
    QVERIFY(clickRibbon(window, "ribbon_button_bilijian"));
    QVERIFY(clickRibbon(window, "ribbon_button_bilijian"));
    QVERIFY(qAbs(doc->getScale() - 0.9f) < 1e-4f);
    QVERIFY(clickRibbon(window, "ribbon_button_sjdx"));
    QCOMPARE(view->zoomMode(), 0);
    QCOMPARE(doc->getScale(), 1.0f);
    QVERIFY(clickRibbon(window, "ribbon_button_shiying"));
    QCOMPARE(view->zoomMode(), 1);
    QVERIFY(clickRibbon(window, "ribbon_button_shiyingye"));
    QCOMPARE(view->zoomMode(), 3);

    QSignalSpy pageText(shown.frame, &MXFrame::OnPageNoChange);
    QVERIFY(clickRibbon(window, "ribbon_button_zuihouyiye"));
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 6, 30000);
    // The frame passes the view's page on to the embedding page.
    QVERIFY(pageText.count() > 0);
    QVERIFY(clickRibbon(window, "ribbon_button_diyiye"));
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 1, 30000);
    QVERIFY(clickRibbon(window, "ribbon_button_xiayiye"));
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 2, 30000);
    QVERIFY(clickRibbon(window, "ribbon_button_shangyiye"));
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), 1, 30000);
    // Before the first page nothing moves.
    QVERIFY(clickRibbon(window, "ribbon_button_shangyiye"));
    QTest::qWait(50);
    QCOMPARE(view->curPageNo(), 1);
}

void TestDocumentWindows::zoomStepsStopAtTheLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<float>("start");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<float>("scale");
    QTest::newRow("OFD: 6390 % up to 6400 %") << "book.ofd" << 63.9f << QByteArray("ribbon_button_bilijia") << 64.0f;
    QTest::newRow("OFD: 6400 % stays") << "book.ofd" << 64.0f << QByteArray("ribbon_button_bilijia") << 64.0f;
    QTest::newRow("PDF: 15 % down to 10 %") << "manual.pdf" << 0.15f << QByteArray("ribbon_button_bilijian") << 0.1f;
    QTest::newRow("PDF: 33.3 % up by points") << "manual.pdf" << 0.333f << QByteArray("ribbon_button_bilijia") << 0.433f;
}

void TestDocumentWindows::zoomStepsStopAtTheLimits()
{
    QFETCH(QString, name);
    QFETCH(float, start);
    QFETCH(QByteArray, button);
    QFETCH(float, scale);
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, name);
    QVERIFY(window);
    window->getDoc()->setScale(start);
    QVERIFY(clickRibbon(window, button.constData()));
    QVERIFY2(qAbs(window->getDoc()->getScale() - scale) < 1e-4f,
        qPrintable(QString::number(window->getDoc()->getScale())));
}

void TestDocumentWindows::dispatchNeedsTheExactSignature()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, QStringLiteral("book.ofd"));
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    QObject zoomIn;
    zoomIn.setObjectName(QStringLiteral("page_button_bilijia"));
    QObject stranger;
    stranger.setObjectName(QStringLiteral("ribbon_button_unknown"));

    sendCommand(window, &zoomIn, QStringLiteral("clicked(bool)"));
    sendCommand(window, nullptr, QStringLiteral("clicked()"));
    sendCommand(window, &stranger, QStringLiteral("clicked()"));
    QCOMPARE(doc->getScale(), 1.0f);
    // The second name of a row works as the first does.
    sendCommand(window, &zoomIn, QStringLiteral("clicked()"));
    QVERIFY(qAbs(doc->getScale() - 1.1f) < 1e-4f);
}

void TestDocumentWindows::pageMovesFollowTheReadingMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("from");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("to");
    QTest::newRow("one page: next") << 0 << 2 << QByteArray("ribbon_button_xiayiye") << 3;
    QTest::newRow("pairs: next by two") << 2 << 1 << QByteArray("ribbon_button_xiayiye") << 3;
    QTest::newRow("pairs: previous by two") << 2 << 5 << QByteArray("ribbon_button_shangyiye") << 3;
    QTest::newRow("page 1 alone: next by two") << 4 << 2 << QByteArray("ribbon_button_xiayiye") << 4;
    // One page back from 4 is 3, shown in the row of 2 and 3, which the
    // view calls page 2.
    QTest::newRow("page 1 alone: previous by one") << 4 << 4 << QByteArray("ribbon_button_shangyiye") << 2;
}

void TestDocumentWindows::pageMovesFollowTheReadingMode()
{
    QFETCH(int, mode);
    QFETCH(int, from);
    QFETCH(QByteArray, button);
    QFETCH(int, to);
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, QStringLiteral("book.ofd"));
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    view->changeReadMode(mode);
    view->changeZoomMode(3);
    view->gotoPage(from);
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), from, 30000);
    QVERIFY(clickRibbon(window, button.constData()));
    QTRY_COMPARE_WITH_TIMEOUT(view->curPageNo(), to, 30000);
}

void TestDocumentWindows::ofdApplicationMenuOpensClosesAndLeaves()
{
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, QStringLiteral("book.ofd"));
    QVERIFY(window);
    // The menu entries and the quick-access button are in the ribbon.
    for (const char *id : {"ribbon_start_action_open", "ribbon_start_popup_open_openlocal",
             "ribbon_start_action_recentFile", "ribbon_start_action_close",
             "ribbon_start_action_exit", "quick_access_open"})
        QVERIFY2(window->ribbonBar()->findChild<QObject *>(QLatin1String(id)), id);

    QObject recent;
    recent.setObjectName(QStringLiteral("ribbon_start_action_recentFile"));
    sendCommand(window, &recent, QStringLiteral("clicked()"));
    QCOMPARE(shown.tabCount(), 1);
    QString manual = m_dir.filePath(QStringLiteral("manual.pdf"));
    sendCommand(window, &recent, QStringLiteral("clicked()"), {&manual});
    QCOMPARE(shown.tabCount(), 2);
    QVERIFY(qobject_cast<PdfChildFrame *>(shown.frame->activeMdiChild()));

    QObject close;
    close.setObjectName(QStringLiteral("ribbon_start_action_close"));
    sendCommand(window, &close, QStringLiteral("clicked()"));
    QCOMPARE(shown.tabCount(), 1);
    QCOMPARE(shown.frame->activeMdiChild(), window);

    QObject exit;
    exit.setObjectName(QStringLiteral("ribbon_start_action_exit"));
    sendCommand(window, &exit, QStringLiteral("clicked()"));
    QVERIFY(!shown.top->isVisible());
}

QTEST_MAIN(TestDocumentWindows)
#include "tst_documentwindows.moc"
