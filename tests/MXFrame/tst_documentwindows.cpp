// The OFD and PDF windows as the main frame opens them: their ribbon's
// zoom and page buttons, the exact-signature dispatch, the zoom limits,
// page moves in the reading modes, and the OFD window's application menu.
// The OFD window's set-up (validity period, settings and the document's
// view preferences, ribbon elements left out), the annotation context
// menu, the changed mark, and closing with its question.

#include "mainframetest.h"
#include "httptestserver.h"
#include "lockedplace.h"
#include "navipaneltest.h"
#include "showntexts.h"

#include "MXAnnotPanel.h"
#include "MXBookMarkView.h"
#include "MXButton.h"
#include "MXDocBookmarkManager.h"
#include "MXDocAnnotManager.h"
#include "MXDocManager.h"
#include "MXDocViewRenderQueue.h"
#include "MXDocViewAnnot.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFixedDocViewScene.h"
#include "MXNaviPanel.h"
#include "MXPenInput.h"
#include "MXPanelView.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "MXRibbonQuickAccessBar.h"
#include "MXRibbonSystemMenu.h"
#include "MXSetting.h"
#include "MXTextEditCtrl.h"
#include "MXTitleBarTabItem.h"
#include "MXTreeWidget.h"
#include "OfdChildFrame.h"
#include "PdfChildFrame.h"
#include "UILoad.h"

#include <QAbstractButton>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace MainFrameTest;

namespace {

// Sends a ribbon event to whichever kind of document window it is.
void sendCommand(MXFixedChildFrame *window, QObject *control, const QString &signature,
    QList<void *> values = {})
{
    // The handler is called directly, past the ribbon's own controls, so a test can send names and
    // signatures that no button would produce. The pointers in values belong to the caller and
    // have to stay valid for the length of the call. A window that is neither of the two kinds
    // gets nothing, without a failure.
    if (auto *ofd = qobject_cast<OfdChildFrame *>(window))
        ofd->onRibbonControlEvent(control, signature, values);
    else if (auto *pdf = qobject_cast<PdfChildFrame *>(window))
        pdf->onRibbonControlEvent(control, signature, values);
}

// Clicks the ribbon button of that id as a person would.
bool clickRibbon(MXFixedChildFrame *window, const char *id)
{
    // The id is the control's object name, and the button to click is its content widget. False
    // means that no such control exists or that its content is not a button.
    auto *control = window->ribbonBar()->findChild<MXRibbonControl *>(QLatin1String(id));
    auto *button = control ? qobject_cast<QAbstractButton *>(control->contentWidget()) : nullptr;
    if (!button)
        return false;
    // QAbstractButton::click() does nothing on a disabled button, and this still returns true. A
    // caller therefore has to check the effect of the click and not just the result.
    button->click();
    return true;
}

// Watches every ribbon made: whether the view of the window it is made for
// had its first page on the way to the render thread by then.
class RibbonArrival : public QObject
{
public:
    // Bars already recorded, so that each is looked at once although many events reach it.
    QSet<QObject *> ribbons;
    // Set for the first recorded ribbon and then left alone. It stays false when no ribbon was
    // seen.
    bool rendering = false;

protected:
    // Installed on the application, so it sees the events of its objects in this thread. Each path
    // returns false, since true would swallow the event and change the very start-up being
    // watched.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(event);
        auto *bar = qobject_cast<MXRibbonBar *>(watched);
        if (!bar || ribbons.contains(bar))
            return false;
        // The document window is found by walking up the parents. A bar that has no such ancestor
        // yet is not recorded, so its next event tries again.
        MXFixedChildFrame *window = nullptr;
        for (QWidget *up = bar->parentWidget(); up && !window; up = up->parentWidget())
            window = qobject_cast<MXFixedChildFrame *>(up);
        if (!window)
            return false;
        // The state counts at the moment the first ribbon turns up. A later bar must not overwrite
        // it, because by then the queue may have emptied or another document may be drawing.
        if (ribbons.isEmpty()) {
            MXDocViewScene *view = window->getView();
            // A rendered block stays counted until the event loop delivers it.
            rendering = view && view->getDoc() && view->renderQueue() && !view->renderQueue()->isIdle();
        }
        ribbons.insert(bar);
        return false;
    }
};

// Builds the permission element for makeOfdBook's extras. An empty argument leaves its attribute
// out altogether, which gives a period open on that side: an empty start and an end of
// 2026-05-09T12:00:00 give a ValidPeriod with EndDate alone.
QByteArray validity(const QByteArray &start, const QByteArray &end)
{
    QByteArray period = "<ofd:ValidPeriod";
    if (!start.isEmpty())
        period += " StartDate=\"" + start + "\"";
    if (!end.isEmpty())
        period += " EndDate=\"" + end + "\"";
    return "<ofd:Permissions>" + period + "/></ofd:Permissions>";
}

// A day counted from today, with a fixed noon time after it. Run on 2026-05-10, isoDay(-1) gives
// 2026-05-09T12:00:00, whose first ten characters are the date that validityPeriod() cuts out
// again.
QByteArray isoDay(int fromToday)
{
    return QDate::currentDate().addDays(fromToday).toString(Qt::ISODate).toLatin1() + "T12:00:00";
}

// The modal question a window shows without waiting, or null.
MXMessageBox *questionOf(QWidget *window)
{
    // The search goes through all descendants of the given window, so a box that belongs to
    // another tab's window is not found here. Tests with several tabs rely on this to tell whose
    // question is showing. Hidden boxes are passed over.
    for (MXMessageBox *box : window->findChildren<MXMessageBox *>()) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

// The texts of every message box on screen now, for a failure's message
// when the box a test waits for is not there.
QString openBoxes()
{
    // Goes through all widgets of the application and not one window's children, so that a box
    // with an unexpected parent shows up in the message too. Each box gives one entry, its
    // non-empty labels joined by line breaks.
    QStringList texts;
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *box = qobject_cast<MXMessageBox *>(widget);
        if (!box || !box->isVisible())
            continue;
        QStringList lines;
        for (QLabel *label : box->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                lines << label->text();
        texts << lines.join(QLatin1Char('\n'));
    }
    return QStringLiteral("boxes on screen: ") + MirvexTest::shownTexts(texts);
}

// A failure's message when the box waited for over a window did not come.
QByteArray noBoxOver()
{
    // Returned as bytes because the test macros want a C string. Callers take constData() within
    // the macro's own expression, while the temporary still lives.
    return (QStringLiteral("no box over the window; ") + openBoxes()).toUtf8();
}

// The first line of each box's text: the failure itself, without the file
// and the reason that follow it.
QStringList firstLinesOf(const QStringList &texts)
{
    // Gives one line for each text and keeps duplicates, so two failed saves compare as two
    // entries. A text of 保存失败！ followed by a path and a reason on further lines becomes just
    // 保存失败！.
    QStringList lines;
    for (const QString &text : texts)
        lines << text.section(QLatin1Char('\n'), 0, 0);
    return lines;
}

// The order of the result is that of the name list here, not that of the buttons on screen: yes,
// no, cancel, ok. Expected lists have to be written in this order. A button that does not exist is
// skipped, and one that exists counts whether it is visible or not.
QStringList buttonsOf(MXMessageBox *box)
{
    QStringList texts;
    for (const char *name : {"YesBtn", "NoBtn", "CancelBtn", "OkBtn"}) {
        if (auto *button = box->findChild<MXButton *>(QLatin1String(name)))
            texts << button->text();
    }
    return texts;
}

// Hands the button straight to the box's slot, without a mouse event. The name has to be that of a
// button the box has, because the result of the search is passed on as it is.
void press(MXMessageBox *box, const char *name)
{
    box->on_btn_clicked(box->findChild<MXButton *>(QLatin1String(name)));
}

// A rectangle annotation written into the file at page pixels
// (100, 100)-(300, 250) of page 1.
bool addRectangle(const QString &path)
{
    // Works on a document of its own without a window and closes it on return, so the window
    // opened later reads the rectangle from the file. The middle of the rectangle is (200, 175),
    // half of 100 + 300 and half of 100 + 250, and this is the point where the tests later look
    // for it.
    MXDocument doc;
    if (!doc.open(path))
        return false;
    MXDocAnnotManager *annots = doc.getAnnotManager();
    stAnnotation style;
    style.type = ANNOT_RECT;
    // The manager is given the address of a local object, so it is set back to null before the
    // object goes out of scope.
    annots->setAnnotationArg(&style);
    const bool added = annots->addAnnotation({QPoint(100, 100), QPoint(300, 250)}, 1);
    annots->setAnnotationArg(nullptr);
    // The file is saved only when the annotation was accepted. A false result therefore covers a
    // refused annotation as well as a failed save.
    return added && doc.save();
}

// Reads the file through a new document, so the count is what was written and not what a window
// holds in memory. The result -1 for a file that does not open keeps that case apart from a
// document with no annotations.
int annotationsIn(const QString &path)
{
    MXDocument doc;
    if (!doc.open(path))
        return -1;
    MXDocAnnotManager *annots = doc.getAnnotManager();
    annots->loadAllAnnot();
    return annots->annotCount();
}

// A missing item counts as disabled. A check that an item is off thus proves little alone, and the
// annotation test later finds the same two items enabled, which shows that they exist.
bool itemEnabled(MXFixedChildFrame *window, const char *id)
{
    auto *widget = window->ribbonBar()->findChild<QWidget *>(QLatin1String(id));
    return widget && widget->isEnabled();
}

// Compares the whole text and returns the first match, or null when the menu has no such entry.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots as test functions, each once for every row of its _data function.
// initTestCase() runs once before them and cleanup() after each row. The rows share the temporary
// folder and the process-wide settings, so a test that changes a file writes its own copy first
// and one that changes a global default puts it back.
class TestDocumentWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void ribbonButtonsZoomAndMove_data();
    void ribbonButtonsZoomAndMove();
    void localDocumentDrawsWhileItsRibbonIsBuilt_data();
    void localDocumentDrawsWhileItsRibbonIsBuilt();
    void backgroundWindowHasTheSameRibbonLayout();
    void zoomStepsStopAtTheLimits_data();
    void zoomStepsStopAtTheLimits();
    void dispatchNeedsTheExactSignature();
    void pageMovesFollowTheReadingMode_data();
    void pageMovesFollowTheReadingMode();
    void ofdApplicationMenuOpensClosesAndLeaves();
    void toolStateTwoLeavesElementsOut();
    void validityPeriod_data();
    void validityPeriod();
    void lateDownloadOutsideItsPeriodClosesOnlyItsTab();
    void documentPreferences_data();
    void documentPreferences();
    void settingsReachNewDocuments_data();
    void settingsReachNewDocuments();
    void settingsZoom_data();
    void settingsZoom();
    void preferenceMappingsOutsideTheirLists();
    void deletedAnnotationMarksTheTabAndSaves();
    void closing_data();
    void closing();
    void closingTheMainWindowAsksFirst();
    void closingAfterTheAutomaticSaveFailed_data();
    void closingAfterTheAutomaticSaveFailed();
    void bookmarkAddedLowOnAPage_data();
    void bookmarkAddedLowOnAPage();
    void closingCommitsPendingStrokes();
    void closingKeepsTypedBoxes_data();
    void closingKeepsTypedBoxes();

private:
    // Opens the file in a shown frame and returns its window.
    MXFixedChildFrame *open(FrameWindow &shown, const QString &name);
    // A fresh copy of the six-page book with extras in Document.xml.
    QString book(const QString &name, const QByteArray &extras = QByteArray());

    // Holds the test files and serves as the home folder. It is removed with the test object, so
    // nothing of a run stays on disk.
    QTemporaryDir m_dir;
};

void TestDocumentWindows::initTestCase()
{
    // Set before the first frame exists, so that code which looks up the home folder through the
    // environment gets the temporary one and leaves the user's own alone.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    QVERIFY(MirvexTest::writeFile(m_dir.filePath("book.ofd"), MirvexTest::makeOfdBook(6)));
    QVERIFY(MirvexTest::writeFile(m_dir.filePath("manual.pdf"), makePdf(6)));
    // Views for every button, as the navigation views register theirs.
    for (int i = 0; i < MXNaviPanel::ViewCount; ++i)
        MXNaviPanel::registerView(i, [](MXDocViewScene *scene) { return new CountingView(scene); });
}

QString TestDocumentWindows::book(const QString &name, const QByteArray &extras)
{
    // An earlier row may have saved into a file of the same name, so the old one is removed and
    // written anew. An empty string reports that writing failed, and callers test for it.
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    return MirvexTest::writeFile(path, MirvexTest::makeOfdBook(6, false, extras)) ? path : QString();
}

void TestDocumentWindows::cleanup()
{
    // Objects given to deleteLater() wait for an event loop, and the test functions run directly
    // under none that would delete them between rows. Sending the pending deletions here keeps the
    // windows of one row from living into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MXFixedChildFrame *TestDocumentWindows::open(FrameWindow &shown, const QString &name)
{
    // The frame is shown and exposed before the file is opened, so the document window is created
    // in a frame that already has its size. Null is returned at each step that fails, so callers
    // check the result before using it. The name has to be relative, since m_dir puts its own path
    // in front.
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

    // One step is 0.1: from 1.0 up to 1.1, then two steps down through 1.0 to 0.9. The comparison
    // allows a small difference because the steps are added up as floats. A step also leaves the
    // zoom in mode 4, the custom one.
    QVERIFY(clickRibbon(window, "ribbon_button_bilijia"));
    QVERIFY(qAbs(doc->getScale() - 1.1f) < 1e-4f);
    QCOMPARE(view->zoomMode(), 4);
    QVERIFY(clickRibbon(window, "ribbon_button_bilijian"));
    QVERIFY(clickRibbon(window, "ribbon_button_bilijian"));
    QVERIFY(qAbs(doc->getScale() - 0.9f) < 1e-4f);
    // Actual size is mode 0 and sets the scale afresh, so 1.0 can be compared exactly after the
    // steps that led to 0.9.
    QVERIFY(clickRibbon(window, "ribbon_button_sjdx"));
    QCOMPARE(view->zoomMode(), 0);
    QCOMPARE(doc->getScale(), 1.0f);
    QVERIFY(clickRibbon(window, "ribbon_button_shiying"));
    QCOMPARE(view->zoomMode(), 1);
    QVERIFY(clickRibbon(window, "ribbon_button_shiyingye"));
    QCOMPARE(view->zoomMode(), 3);

    // The spy is set up before the first page move, as it records only what is emitted after it
    // was made.
    QSignalSpy pageText(shown.frame, &MXFrame::OnPageNoChange);
    // The view may reach a page only after some events have run, so each move is waited for before
    // the next click. Without that, the next button would count from a page still on its way out.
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
    // A waiting comparison would pass at once here, because the page is 1 already. The pause gives
    // a wrong move time to happen before the page is read.
    QTest::qWait(50);
    QCOMPARE(view->curPageNo(), 1);
}

// A document from disk starts drawing its first page before its window
// builds the ribbon, so that both go on at once; the ribbon built last
// still follows the document: its document controls work.
void TestDocumentWindows::localDocumentDrawsWhileItsRibbonIsBuilt_data()
{
    // The same two windows, one for each file kind, are what this test needs.
    ribbonButtonsZoomAndMove_data();
}

void TestDocumentWindows::localDocumentDrawsWhileItsRibbonIsBuilt()
{
    QFETCH(QString, name);
    FrameWindow shown;
    RibbonArrival arrival;
    // The filter has to be in place before the window opens, because the ribbon is built within
    // open(). It is taken off straight afterwards, so events of the later checks add nothing.
    qApp->installEventFilter(&arrival);
    MXFixedChildFrame *window = open(shown, name);
    qApp->removeEventFilter(&arrival);
    QVERIFY(window && window->ribbonBar());
    // Exactly one ribbon makes the recorded state belong to this window. With none seen, the flag
    // would be false for a quite different reason.
    QCOMPARE(arrival.ribbons.size(), 1);
    QVERIFY(arrival.rendering);
    auto *zoomIn = window->ribbonBar()->findChild<MXRibbonControl *>(QStringLiteral("ribbon_button_bilijia"));
    // The button is checked for being enabled first, since clicking a disabled one does nothing
    // and would show up below merely as a wrong scale.
    QVERIFY(zoomIn && zoomIn->contentWidget() && zoomIn->contentWidget()->isEnabled());
    QVERIFY(clickRibbon(window, "ribbon_button_bilijia"));
    QVERIFY(qAbs(window->getDoc()->getScale() - 1.1f) < 1e-4f);
    QTRY_VERIFY_WITH_TIMEOUT(window->getView()->isRenderIdle(), 30000);
}

// Where the page box and a few buttons of a window's ribbon lie in the bar.
static QList<QRect> ribbonPlaces(MXFixedChildFrame *window)
{
    // Places are given relative to the bar, so that two windows can be compared wherever they
    // stand. A control that is missing adds a null rectangle and so keeps the order of the list.
    QList<QRect> places;
    MXRibbonBar *bar = window->ribbonBar();
    for (const char *id : {"ribbon_button_goto", "ribbon_button_bilijia", "ribbon_button_shiyingye",
                           "ribbon_button_zuihouyiye", "ribbon_button_xiayiye"}) {
        auto *control = bar->findChild<MXRibbonControl *>(QLatin1String(id));
        QWidget *widget = control ? control->contentWidget() : nullptr;
        places << (widget ? QRect(widget->mapTo(bar, QPoint(0, 0)), widget->size()) : QRect());
    }
    return places;
}

// Documents opened together at start-up: the one left in a background tab
// shows, once chosen, the same ribbon as the one opened in front.
void TestDocumentWindows::backgroundWindowHasTheSameRibbonLayout()
{
    // Offscreen the windows settle in another order and the squeezed
    // layout does not show: it passes whatever the ribbon does.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("needs an X display: tst_documentwindows_xdisplay runs it under Xvfb");
    // The default belongs to the whole process, so the old value is kept and the guard puts it
    // back. A failing QVERIFY returns from the function at once, and the guard runs then as well.
    const bool deferred = UILoad::deferredBuildDefault();
    UILoad::setDeferredBuildDefault(true);
    const auto restore = qScopeGuard([deferred]() { UILoad::setDeferredBuildDefault(deferred); });
    FrameWindow shown;
    const QString first = book(QStringLiteral("first.ofd"));
    const QString second = book(QStringLiteral("second.ofd"));
    shown.top->resize(1280, 800);
    shown.top->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.top.get()));
    // Both files are opened one right after the other, without waiting in between, so the first
    // window goes to the background before it has settled.
    QVERIFY(shown.frame->openFile(first));
    QVERIFY(shown.frame->openFile(second));
    auto *back = qobject_cast<MXFixedChildFrame *>(shown.window(0));
    auto *front = qobject_cast<MXFixedChildFrame *>(shown.window(1));
    QVERIFY(back && front && back != front);
    QCOMPARE(shown.current(), front);
    // Both views have to finish drawing before anything is measured, so that the places of the
    // front window are its final ones.
    QTRY_VERIFY_WITH_TIMEOUT(front->getView()->isRenderIdle() && back->getView()->isRenderIdle(), 30000);
    const QList<QRect> wanted = ribbonPlaces(front);
    // Without this check a control missing from both ribbons would give two equal null rectangles
    // and pass unnoticed.
    QVERIFY(!wanted.contains(QRect()));
    shown.tabs()->selectedTabByIndex(0);
    shown.frame->setActiveSubWindow(back);
    QTRY_COMPARE_WITH_TIMEOUT(shown.current(), back, 30000);
    // The places depend on how wide the bar is, so the widths have to agree before a difference in
    // the places means anything.
    QTRY_COMPARE_WITH_TIMEOUT(back->ribbonBar()->width(), front->ribbonBar()->width(), 30000);
    QCoreApplication::processEvents();
    QCOMPARE(ribbonPlaces(back), wanted);
}

void TestDocumentWindows::zoomStepsStopAtTheLimits_data()
{
    // A step adds or takes 0.1 of scale and is then held between 0.1 and 64. So 63.9 reaches 64.0,
    // a step from 64.0 would give 64.1 and is held, and 0.15 down would give 0.05 and stops at
    // 0.1. The last row shows that a step adds points and does not multiply: 0.333 becomes 0.433.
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
    // The start is set on the document itself, because the buttons move in steps of 0.1 and could
    // not reach a value such as 0.333 from 1.0.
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
    // Plain objects that have nothing but a name are enough, as the dispatch goes by the object's
    // name and the signature and not by the sender's class.
    QObject zoomIn;
    zoomIn.setObjectName(QStringLiteral("page_button_bilijia"));
    QObject stranger;
    stranger.setObjectName(QStringLiteral("ribbon_button_unknown"));

    // Each of these three calls spoils one thing: the signature, the sender, the name. The first
    // uses the name that works further down with clicked(), so the signature alone is what turns
    // it away.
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
    // Mode 0 shows single pages in a column, so next goes from 2 to 3. Mode 2 shows the pairs 1-2,
    // 3-4 and 5-6, so 1 goes on to 3 and 5 goes back to 3. Mode 4 leaves page 1 alone and pairs
    // 2-3 and 4-5, so 2 goes on to 4.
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
    // The reading mode and the zoom come first and the page last, so that the page is reached in
    // the layout in which the button is then clicked.
    view->changeReadMode(mode);
    view->changeZoomMode(3);
    view->gotoPage(from);
    // The click moves relative to the current page, so the starting page has to be reached first.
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

    // Without a value the entry has no file to open and the tab count stays at 1. With one, the
    // first pointer in the list is taken as the path, which is why manual is a QString that
    // outlives the call.
    QObject recent;
    recent.setObjectName(QStringLiteral("ribbon_start_action_recentFile"));
    sendCommand(window, &recent, QStringLiteral("clicked()"));
    QCOMPARE(shown.tabCount(), 1);
    QString manual = m_dir.filePath(QStringLiteral("manual.pdf"));
    sendCommand(window, &recent, QStringLiteral("clicked()"), {&manual});
    QCOMPARE(shown.tabCount(), 2);
    QVERIFY(qobject_cast<PdfChildFrame *>(shown.frame->activeMdiChild()));

    // The command is sent through the OFD window while the PDF is the active one. The PDF's tab
    // goes and the OFD window remains, so closing acts on the current document and not on the
    // window whose menu sent it.
    QObject close;
    close.setObjectName(QStringLiteral("ribbon_start_action_close"));
    sendCommand(window, &close, QStringLiteral("clicked()"));
    QCOMPARE(shown.tabCount(), 1);
    QCOMPARE(shown.frame->activeMdiChild(), window);

    // The remaining document has no changes, so leaving asks nothing and the main window is gone
    // as soon as the call returns.
    QObject exit;
    exit.setObjectName(QStringLiteral("ribbon_start_action_exit"));
    sendCommand(window, &exit, QStringLiteral("clicked()"));
    QVERIFY(!shown.top->isVisible());
}

void TestDocumentWindows::toolStateTwoLeavesElementsOut()
{
    FrameWindow shown;
    // Set before the file is opened, because the states are applied while the window's ribbon is
    // built. State 2 leaves an element out. For a group this takes its content along: the
    // first-page and last-page buttons are not listed here and still have to be missing below.
    shown.frame->getSetting()->toolStates = {{QStringLiteral("ribbon_button_sjdx"), 2},
        {QStringLiteral("ribbon_group_page"), 2}, {QStringLiteral("ribbon_start_action_close"), 2},
        {QStringLiteral("ribbon_button_shiying"), 0}, {QStringLiteral("ribbon_button_shiyingye"), 1}};
    MXFixedChildFrame *window = open(shown, QStringLiteral("book.ofd"));
    QVERIFY(window && window->ribbonBar());
    MXRibbonBar *bar = window->ribbonBar();
    // The element, a group with everything in it, a system-menu entry.
    for (const char *id : {"ribbon_button_sjdx", "ribbon_group_page", "ribbon_button_diyiye",
             "ribbon_button_zuihouyiye", "ribbon_start_action_close"})
        QVERIFY2(!bar->findChild<QObject *>(QLatin1String(id)), id);
    // States 0 and 1 are built; 0 votes the control off, 1 on.
    auto *off = bar->findChild<MXRibbonControl *>(QStringLiteral("ribbon_button_shiying"));
    auto *on = bar->findChild<MXRibbonControl *>(QStringLiteral("ribbon_button_shiyingye"));
    QVERIFY(off && on);
    QCOMPARE(window->getControlProp(QStringLiteral("ribbon_button_shiying"), QStringLiteral("enabled")), QVariant(false));
    QCOMPARE(window->getControlProp(QStringLiteral("ribbon_button_shiyingye"), QStringLiteral("enabled")), QVariant(true));
    // An element that has no entry in the states is built as usual.
    QVERIFY(bar->findChild<QObject *>(QStringLiteral("ribbon_button_bilijia")));
}

void TestDocumentWindows::validityPeriod_data()
{
    // The dates are made from the current day, so the rows hold whenever the test runs. A row
    // without an answer expects no notice at all.
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QByteArray>("answer");
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QTest::newRow("ended yesterday, 确认") << QByteArray() << isoDay(-1) << false << QByteArray("YesBtn");
    QTest::newRow("ended yesterday, Escape") << QByteArray() << isoDay(-1) << false << QByteArray("Escape");
    // The end is noon today, and the document has to be readable in the afternoon too: the day
    // counts, not the time.
    QTest::newRow("ends today") << isoDay(-3) << isoDay(0) << true << QByteArray();
    QTest::newRow("starts tomorrow") << isoDay(1) << QByteArray() << false << QByteArray("YesBtn");
    // A text that gives no date sets no limit on its side, so this document opens as one without a
    // period would.
    QTest::newRow("dates that are no dates") << QByteArray("soon") << QByteArray("never") << true << QByteArray();
}

void TestDocumentWindows::validityPeriod()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, end);
    QFETCH(bool, readable);
    QFETCH(QByteArray, answer);
    QVERIFY(!book(QStringLiteral("dated.ofd"), validity(start, end)).isEmpty());
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, QStringLiteral("dated.ofd"));
    QVERIFY(window);
    if (readable) {
        // A notice that was merely posted gets its chance to appear before the test states that
        // there is none.
        QCoreApplication::processEvents();
        QVERIFY(!questionOf(window));
        QCOMPARE(window->getView()->getDoc(), window->getDoc());
        return;
    }
    // The notice comes up over the window once it is on screen.
    QTRY_VERIFY2_WITH_TIMEOUT(questionOf(window), noBoxOver().constData(), 30000);
    MXMessageBox *box = questionOf(window);
    // The document never reaches the view.
    QVERIFY(!window->getView()->getDoc());
    // Rebuilds each limit as the notice writes it. The time is cut off after ten characters, and a
    // limit that is not stated becomes an empty string, so with an end of 2026-05-09 alone the
    // notice reads 请在有效期内(~2026-05-09)阅读此文件！.
    const auto day = [](const QByteArray &iso) {
        const QDate date = QDate::fromString(QString::fromLatin1(iso.left(10)), Qt::ISODate);
        return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    };
    const QString text = QStringLiteral("请在有效期内(%1~%2)阅读此文件！").arg(day(start), day(end));
    bool shownText = false;
    for (QLabel *label : box->findChildren<QLabel *>())
        shownText = shownText || label->text() == text;
    QVERIFY2(shownText, qUtf8Printable(QStringLiteral("%1 not shown; ").arg(text) + openBoxes()));
    MX_COMPARE_TEXTS(buttonsOf(box), QStringList{QStringLiteral("确认")});
    // Escape has to do the same as the single button. Either way the notice goes and takes the tab
    // with it, so an unreadable document cannot be kept open by dismissing the box.
    if (answer == "Escape")
        QTest::keyClick(box, Qt::Key_Escape);
    else
        press(box, answer.constData());
    QTRY_COMPARE_WITH_TIMEOUT(shown.tabCount(), 0, 30000);
}

void TestDocumentWindows::lateDownloadOutsideItsPeriodClosesOnlyItsTab()
{
    HttpTest::Server server;
    // The rest of the file comes only once the other document is current,
    // however long the windows take to open on a loaded machine.
    HttpTest::Reply late =
        HttpTest::Reply::ok(MirvexTest::makeOfdBook(2, false, validity(QByteArray(), isoDay(-1))), 8, 150);
    late.holdAfter = 1;
    server.route("/late.ofd", late);
    FrameWindow shown;
    shown.top->resize(1000, 700);
    shown.top->show();
    QVERIFY(shown.frame->openFile(server.url(QStringLiteral("/late.ofd"))));
    auto *web = qobject_cast<MXFixedChildFrame *>(shown.window(0));
    QVERIFY2(web, "the address opened no document window");
    // The order matters for what is tested: if the download had ended already, its window would
    // still be the active one when the period is checked.
    QVERIFY2(!web->getDoc()->isDownloadCloudFileFinished(), "the download ended with most of the file held back");
    // Another document becomes current while the download runs.
    QVERIFY(shown.frame->openFile(m_dir.filePath(QStringLiteral("book.ofd"))));
    // With the local document active, code that closed the current tab in place of the downloaded
    // one would take the wrong window.
    MXFixedChildFrame *local = shown.frame->activeMdiChild();
    QVERIFY(local && local != web);
    server.releaseHeld();
    // The notice is looked for over the downloaded document's own window, although that window is
    // in the background by now.
    QTRY_VERIFY2_WITH_TIMEOUT(questionOf(web), noBoxOver().constData(), 30000);
    press(questionOf(web), "YesBtn");
    QTRY_COMPARE_WITH_TIMEOUT(shown.tabCount(), 1, 30000);
    QCOMPARE(shown.window(0), local);
}

void TestDocumentWindows::documentPreferences_data()
{
    QTest::addColumn<QByteArray>("prefs");
    QTest::addColumn<int>("navigator");
    QTest::addColumn<int>("view");      // navigation view shown
    QTest::addColumn<bool>("naviOpen");
    QTest::addColumn<int>("readMode");
    QTest::addColumn<int>("zoomMode");
    QTest::addColumn<float>("scale");
    // Settings: reading mode 0, zoom mode 0 (actual size), 100 %.  A
    // document that names no page mode has page mode 0: with the settings'
    // -2 its panel starts collapsed.  What a document does not state, and a
    // "Default" zoom mode without a zoom, leaves the settings' zoom mode.
    const char *const modes[] = {"None", "FullScreen", "UseOutlines", "UseThumbs", "UseCustomTags",
        "UseLayers", "UseAttatchs", "UseBookmarks"};
    // Goes with the list above entry by entry: UseThumbs leads to view 1, UseCustomTags to 3,
    // UseLayers to 5, UseAttatchs to 9 and UseBookmarks to 2. The other three stay at view 0.
    const int views[] = {0, 0, 0, 1, 3, 5, 9, 2};
    // Each mode gives two rows. With -2 in the settings the document chooses the view, and the
    // panel is open for all modes but None. With 0 the settings win: UseThumbs, for one, then
    // opens view 0 and not view 1.
    for (int mode = 0; mode < 8; ++mode) {
        const QByteArray prefs = QByteArray("<ofd:PageMode>") + modes[mode] + "</ofd:PageMode>";
        QTest::addRow("page mode %d, the document decides", mode)
            << prefs << -2 << views[mode] << (mode != 0) << 0 << 0 << 1.0f;
        QTest::addRow("page mode %d, the settings say outline", mode) << prefs << 0 << 0 << true << 0 << 0 << 1.0f;
    }
    const char *const layouts[] = {"OnePage", "OneColumn", "TwoPageL", "TwoColumnL", "TwoPageR", "TwoColumnR"};
    // The page layouts map to the odd modes 1, 3 and 5 and the column layouts to the even ones 0,
    // 2 and 4. TwoPageL, the third entry, therefore expects mode 3.
    const int readModes[] = {1, 0, 3, 2, 5, 4};
    for (int layout = 0; layout < 6; ++layout)
        QTest::addRow("layout %d", layout)
            << QByteArray("<ofd:PageLayout>") + layouts[layout] + "</ofd:PageLayout>" << -2 << 0 << false
            << readModes[layout] << 0 << 1.0f;
    const char *const zooms[] = {"Default", "FitHeight", "FitWidth", "FitRect"};
    // FitHeight is mode 2 and FitWidth mode 1, so the order differs from that of the names. The
    // scale of -1 in these rows means that it is not checked, as a fit depends on the size of the
    // view.
    const int zoomModes[] = {0, 2, 1, 3};
    for (int zoom = 0; zoom < 4; ++zoom)
        QTest::addRow("zoom mode %d", zoom)
            << QByteArray("<ofd:ZoomMode>") + zooms[zoom] + "</ofd:ZoomMode>" << -2 << 0 << false << 0
            << zoomModes[zoom] << -1.0f;
    QTest::newRow("zoom mode not named") << QByteArray("<ofd:ZoomMode>Sideways</ofd:ZoomMode>") << -2 << 0
                                         << false << 0 << 0 << 1.0f;
    QTest::newRow("zoom 0 keeps the settings' scale") << QByteArray("<ofd:Zoom>0</ofd:Zoom>") << -2 << 0 << false
                                                       << 0 << 0 << 1.0f;
    QTest::newRow("zoom 0.01 is not above 0.01") << QByteArray("<ofd:Zoom>0.01</ofd:Zoom>") << -2 << 0 << false
                                                  << 0 << 0 << 1.0f;
    // A usable zoom turns the mode into 4, the custom one, even where the document names the
    // default mode as well.
    QTest::newRow("default zoom mode with a zoom")
        << QByteArray("<ofd:ZoomMode>Default</ofd:ZoomMode><ofd:Zoom>1.5</ofd:Zoom>") << -2 << 0 << false << 0 << 4
        << 1.5f;
    QTest::newRow("zoom 2") << QByteArray("<ofd:Zoom>2</ofd:Zoom>") << -2 << 0 << false << 0 << 4 << 2.0f;
    QTest::newRow("zoom 1000 held to 6400 %") << QByteArray("<ofd:Zoom>1000</ofd:Zoom>") << -2 << 0 << false
                                               << 0 << 4 << 64.0f;
}

void TestDocumentWindows::documentPreferences()
{
    QFETCH(QByteArray, prefs);
    QFETCH(int, navigator);
    QFETCH(int, view);
    QFETCH(bool, naviOpen);
    QFETCH(int, readMode);
    QFETCH(int, zoomMode);
    QFETCH(float, scale);
    QVERIFY(!book(QStringLiteral("prefs.ofd"), "<ofd:VPreferences>" + prefs + "</ofd:VPreferences>").isEmpty());
    FrameWindow shown;
    // Has to be set before the document is opened, since the panel's first view is chosen while
    // the window is being set up.
    shown.frame->getSetting()->navigatorView = navigator;
    auto *window = qobject_cast<OfdChildFrame *>(open(shown, QStringLiteral("prefs.ofd")));
    QVERIFY(window);
    MXNaviPanel *panel = window->naviPanel();
    QCOMPARE(panel->currentIndex(), view);
    // The window and the panel each keep an answer to whether the panel is open, and the two have
    // to agree. A collapsed panel is still visible, which the check below covers.
    QCOMPARE(window->isNaviOpen(), naviOpen);
    QCOMPARE(panel->isPanelOpen(), naviOpen);
    QVERIFY(panel->isVisible());
    QCOMPARE(window->getView()->readMode(), readMode);
    QCOMPARE(window->getView()->zoomMode(), zoomMode);
    if (scale > 0)
        QVERIFY2(qAbs(window->getDoc()->getScale() - scale) < 1e-4f,
            qPrintable(QString::number(window->getDoc()->getScale())));
    // Read from the row's own text, so both full-screen rows are covered, whatever the settings
    // say about the navigation view.
    const bool fullScreen = prefs.contains("FullScreen");
    QCOMPARE(window->getView()->isFullScreenRead(), fullScreen);
    // Leaves full-screen reading again before the frame is destroyed at the end of the row.
    if (fullScreen)
        window->SmallSize();
}

// The display settings reach a document in all it does not state itself,
// in the OFD and the PDF window alike, and a fit mode is computed for the
// view's size once it has one.
void TestDocumentWindows::settingsReachNewDocuments_data()
{
    // The settings used below are reading mode 2 and zoom mode 3. Each value is replaced on its
    // own: a document that states one column gets reading mode 0 and keeps zoom mode 3, and one
    // that states fit width keeps reading mode 2 and gets zoom mode 1.
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<QByteArray>("prefs");
    QTest::addColumn<int>("readMode");
    QTest::addColumn<int>("zoomMode");
    QTest::newRow("nothing stated") << false << QByteArray() << 2 << 3;
    QTest::newRow("an empty preference list") << false << QByteArray("<ofd:VPreferences/>") << 2 << 3;
    QTest::newRow("one column stated") << false
                                       << QByteArray("<ofd:VPreferences><ofd:PageLayout>OneColumn</ofd:PageLayout>"
                                                     "</ofd:VPreferences>")
                                       << 0 << 3;
    QTest::newRow("fit width stated") << false
                                      << QByteArray("<ofd:VPreferences><ofd:ZoomMode>FitWidth</ofd:ZoomMode>"
                                                    "</ofd:VPreferences>")
                                      << 2 << 1;
    QTest::newRow("PDF, nothing stated") << true << QByteArray() << 2 << 3;
    QTest::newRow("PDF, one page at a time stated") << true << QByteArray("/PageLayout /SinglePage") << 1 << 3;
    QTest::newRow("PDF, fit width stated") << true << QByteArray("/OpenAction [3 0 R /FitH null]") << 2 << 1;
}

void TestDocumentWindows::settingsReachNewDocuments()
{
    QFETCH(bool, pdf);
    QFETCH(QByteArray, prefs);
    QFETCH(int, readMode);
    QFETCH(int, zoomMode);
    const QString name = pdf ? QStringLiteral("settled.pdf") : QStringLiteral("settled.ofd");
    if (pdf)
        QVERIFY(MirvexTest::writeFile(m_dir.filePath(name), makePdf(6, prefs)));
    else
        QVERIFY(!book(name, prefs).isEmpty());
    FrameWindow shown;
    shown.frame->getSetting()->PageLayout = 2; // two pages, continuous
    shown.frame->getSetting()->DefaultZoomMode = 3; // fit page
    MXFixedChildFrame *window = open(shown, name);
    QVERIFY(window);
    QCOMPARE(bool(qobject_cast<PdfChildFrame *>(window)), pdf);
    MXDocViewScene *view = window->getView();
    QCOMPARE(view->readMode(), readMode);
    QCOMPARE(view->zoomMode(), zoomMode);
    // A fit can be judged only when the view has a real size, so the test waits until the viewport
    // is more than 300 pixels wide.
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible() && view->viewport()->width() > 300, 30000);
    QCoreApplication::processEvents();
    // The zoom the view has is the one its mode gives for its size now
    // (within what the scroll bar's coming or going changes).
    const float scale = window->getDoc()->getScale();
    QVERIFY2(scale > 0.2f, qPrintable(QString::number(scale)));
    // A fit mode, not the 100 % a window that ignored the settings kept.
    QVERIFY2(qAbs(scale - 1.0f) > 0.05f, qPrintable(QString::number(scale)));
    // A PDF's page size is learned after the first fit, and the view does
    // not fit again for it: only the OFD book is measured here.
    if (pdf)
        return;
    // Setting the same mode again computes the fit for the present size. The two scales may differ
    // by 8 % of the first, so 0.75 allows a difference of 0.06.
    view->changeZoomMode(zoomMode);
    QVERIFY2(qAbs(window->getDoc()->getScale() - scale) < scale * 0.08f,
        qPrintable(QStringLiteral("%1 then %2").arg(scale).arg(window->getDoc()->getScale())));
}

void TestDocumentWindows::settingsZoom_data()
{
    // The percentage counts only in mode 4. Mode 0 gives 1.0 for 0 % and for 150 % alike, while
    // mode 4 gives 1.5 for 150 % and holds 0 % to the lower limit of 0.1.
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("scale");
    QTest::newRow("0 %, actual size") << 0 << 0 << 1.0f;
    QTest::newRow("0 %, custom: held to 10 %") << 0 << 4 << 0.1f;
    QTest::newRow("150 %, actual size") << 150 << 0 << 1.0f;
    QTest::newRow("150 %, custom") << 150 << 4 << 1.5f;
}

void TestDocumentWindows::settingsZoom()
{
    QFETCH(int, percent);
    QFETCH(int, mode);
    QFETCH(float, scale);
    FrameWindow shown;
    shown.frame->getSetting()->DefaultZoomPercent = percent;
    shown.frame->getSetting()->DefaultZoomMode = mode;
    MXFixedChildFrame *window = open(shown, QStringLiteral("book.ofd"));
    QVERIFY(window);
    QVERIFY2(qAbs(window->getDoc()->getScale() - scale) < 1e-4f,
        qPrintable(QString::number(window->getDoc()->getScale())));
}

void TestDocumentWindows::preferenceMappingsOutsideTheirLists()
{
    // There are six layouts, 0 to 5, and eight page modes, 0 to 7. The values on either side and
    // one far outside have to give -1, which stands for no mapping.
    for (int value : {-1, 6, 1000})
        QCOMPARE(OfdChildFrame::readModeForLayout(value), -1);
    for (int value : {-1, 8, 1000})
        QCOMPARE(OfdChildFrame::naviViewForPageMode(value), -1);
    QCOMPARE(OfdChildFrame::zoomModeForDocument(4), -1);
    QCOMPARE(OfdChildFrame::zoomModeForDocument(-1), -1);
    // Both limit days belong to the period; an invalid bound is no bound.
    const QDate today(2026, 5, 10);
    QVERIFY(OfdChildFrame::isWithinValidity(today, today, today));
    QVERIFY(OfdChildFrame::isWithinValidity(QDate(), QDate(), today));
    QVERIFY(!OfdChildFrame::isWithinValidity(today.addDays(1), QDate(), today));
    QVERIFY(!OfdChildFrame::isWithinValidity(QDate(), today.addDays(-1), today));
}

void TestDocumentWindows::deletedAnnotationMarksTheTabAndSaves()
{
    const QString path = book(QStringLiteral("marked.ofd"));
    QVERIFY(addRectangle(path));
    QCOMPARE(annotationsIn(path), 1);
    FrameWindow shown;
    // With the automatic save off, closing would ask if a change were left. That closeFile() later
    // succeeds at once shows that the shortcut did save.
    shown.frame->getSetting()->IsSaveDocBeforeClose = false;
    auto *window = qobject_cast<OfdChildFrame *>(open(shown, QStringLiteral("marked.ofd")));
    QVERIFY(window);
    MXDocViewScene *view = window->getView();
    MXTitleBarTabItem *tab = shown.tabs()->findItem(window);
    QVERIFY(!tab->getChanged());
    QVERIFY(!itemEnabled(window, "ribbon_start_action_save"));
    QVERIFY(!itemEnabled(window, "quick_access_save"));

    // A right click in the middle of the rectangle.
    const QRect page = view->getPageArea(1);
    const QPointF inPage = view->physicalPagePosToviewPagePos(1, QPointF(200, 175));
    const QPoint at(int(page.left() + inPage.x()) - view->horizontalScrollBar()->value(),
        int(page.top() + inPage.y()) - view->verticalScrollBar()->value());
    QStringList entries;
    // The handler is set before the click, because the menu comes up and is dealt with while the
    // click is still being handled. The entries are compared as soon as the click returns. The
    // menu is closed before the entry is triggered, so the deletion runs without it.
    onPopupMenu([&entries](QMenu *menu) {
        for (QAction *action : menu->actions())
            entries << action->text();
        QAction *remove = actionNamed(menu, QStringLiteral("删除批注"));
        menu->close();
        if (remove)
            remove->trigger();
    });
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QCOMPARE(entries, QStringList{QStringLiteral("删除批注")});
    stAnnotMark mark;
    QVERIFY(!window->getDoc()->getAnnotManager()->hasAnnot(QPointF(200, 175), 1, mark));
    QVERIFY(tab->getChanged());
    QVERIFY(itemEnabled(window, "ribbon_start_action_save"));
    QVERIFY(itemEnabled(window, "quick_access_save"));

    // The shortcut is the window's: it works once the menu has gone.
    shown.top->activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(shown.top.get()), 30000);
    // Saving runs within the key event, so the mark on the tab and the menu entry are checked
    // without waiting.
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!tab->getChanged());
    QVERIFY(!itemEnabled(window, "ribbon_start_action_save"));
    QVERIFY(shown.frame->closeFile());
    // The closed window is really deleted before the file is read again through a document of its
    // own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(annotationsIn(path), 0);
}

void TestDocumentWindows::closing_data()
{
    // Both f_save and the save right are needed for saving. With either one off, the automatic
    // save does not happen although saveBefore is on, and the question lacks its 保存 button, as the
    // last two rows show. The column written says whether the file's bytes change.
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("fSave");
    QTest::addColumn<bool>("saveRight");
    QTest::addColumn<bool>("saveBefore");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<QByteArray>("answer");   // empty: no question
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QStringList>("messages");
    const QStringList three{QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")};
    const QStringList two{QStringLiteral("不保存"), QStringLiteral("取消")};
    const QStringList none;
    const QStringList failed{QStringLiteral("保存失败！")};
    QTest::newRow("unchanged") << false << true << true << true << false << QByteArray() << none << true << false << none;
    QTest::newRow("saved without a word") << true << true << true << true << false << QByteArray() << none << true << true << none;
    QTest::newRow("asked, 保存") << true << true << true << false << false << QByteArray("YesBtn") << three << true << true << none;
    QTest::newRow("asked, 保存 fails: kept") << true << true << true << false << true << QByteArray("YesBtn") << three << false << false << failed;
    QTest::newRow("asked, 不保存") << true << true << true << false << false << QByteArray("NoBtn") << three << true << false << none;
    QTest::newRow("asked, 取消") << true << true << true << false << false << QByteArray("CancelBtn") << three << false << false << none;
    QTest::newRow("asked, Escape") << true << true << true << false << false << QByteArray("Escape") << three << false << false << none;
    QTest::newRow("f_save off: asked without 保存") << true << false << true << true << false << QByteArray("NoBtn") << two << true << false << none;
    QTest::newRow("no save right: 取消 keeps") << true << true << false << true << false << QByteArray("CancelBtn") << two << false << false << none;
}

void TestDocumentWindows::closing()
{
    QFETCH(bool, changed);
    QFETCH(bool, fSave);
    QFETCH(bool, saveRight);
    QFETCH(bool, saveBefore);
    QFETCH(bool, saveFails);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, buttons);
    QFETCH(bool, closes);
    QFETCH(bool, written);
    QFETCH(QStringList, messages);
    // A folder of its own: taking it away makes every save fail.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("closing.ofd"));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(3)));
    QVERIFY(addRectangle(path));
    // Taken after the rectangle was written, so a difference later on comes from the save on
    // closing and not from the preparation.
    const QByteArray before = MirvexTest::readFile(path);
    FrameWindow shown;
    MXSetting *setting = shown.frame->getSetting();
    setting->f_save = fSave;
    setting->IsSaveDocBeforeClose = saveBefore;
    shown.top->resize(1000, 700);
    shown.top->show();
    QVERIFY(shown.frame->openFile(path));
    auto *window = qobject_cast<OfdChildFrame *>(shown.frame->activeMdiChild());
    QVERIFY(window);
    window->setSaveRight(saveRight ? 1 : 0);
    // A guarded pointer turns null when the document is deleted, so the last check can tell a
    // document that was kept from one that is gone.
    QPointer<MXDocument> doc = window->getDoc();
    // Removes the rectangle in memory only, which makes the document changed while the file still
    // has it.
    if (changed)
        QVERIFY(doc->getAnnotManager()->deleteAnnot(QPointF(200, 175), 1));
    // The folder goes after the document was opened, so that opening works and just the saving
    // fails.
    if (saveFails)
        QVERIFY(QDir(folder.path()).removeRecursively());

    // Where no question is expected, the catcher has to be there before the close. Otherwise it is
    // made once the question has been found and checked, so that it collects just what the answer
    // brings up.
    BoxCatcher *boxes = nullptr;
    if (answer.isEmpty())
        boxes = new BoxCatcher;
    // The close question does not block: closeFile() returns false with the box already on screen,
    // and the answer closes the tab later.
    const bool closedAtOnce = shown.frame->closeFile();
    if (!answer.isEmpty()) {
        QVERIFY(!closedAtOnce);
        MXMessageBox *box = questionOf(window);
        QVERIFY2(box, qUtf8Printable(QStringLiteral("no close question; ") + openBoxes()));
        MX_COMPARE_TEXTS(buttonsOf(box), buttons);
        bool asked = false;
        for (QLabel *label : box->findChildren<QLabel *>())
            asked = asked || label->text() == QStringLiteral("是否保存对文件%1的修改?").arg(path);
        QVERIFY(asked);
        boxes = new BoxCatcher;
        if (answer == "Escape") {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            // Clicked from the event loop, as a user's click is: the box
            // closes itself and must outlive what its answer starts.
            bool pressed = false;
            // The box is the timer's context, so the click is dropped if the box goes first. The
            // lambda refers to locals, and the wait below keeps them alive until it has run.
            QTimer::singleShot(0, box, [box, &answer, &pressed]() {
                press(box, answer.constData());
                pressed = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(pressed, 30000);
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A failure names the file on the line after it.
    QVERIFY2(QTest::qWaitFor([&]() { return firstLinesOf(boxes->texts) == messages; }, 30000),
        MirvexTest::textsDiffer(boxes->texts, messages).constData());
    for (const QString &text : qAsConst(boxes->texts))
        QVERIFY2(!saveFails || text.contains(path), qUtf8Printable(text));
    delete boxes;
    QCOMPARE(shown.tabCount(), closes ? 0 : 1);
    // The registry lets the document go with its window, once.
    QCOMPARE(MXDocManager::instance()->getDoc(path) == nullptr, closes);
    // Compared only when the folder still exists, as there is no file left to read otherwise.
    if (!saveFails)
        QCOMPARE(MirvexTest::readFile(path) != before, written);
    if (!closes) {
        QCOMPARE(shown.frame->activeMdiChild(), window);
        QVERIFY(doc);
    }
}

// Closing the main window with one changed document among others: the
// question comes before any tab closes, and 取消 keeps every tab; 不保存
// then lets them all go.
void TestDocumentWindows::closingTheMainWindowAsksFirst()
{
    // The changed document stands in the middle. If tabs were closed one by one until a question
    // came up, the first would already be gone when the count is taken.
    const QStringList names{QStringLiteral("first.ofd"), QStringLiteral("changed.ofd"), QStringLiteral("last.ofd")};
    for (const QString &name : names)
        QVERIFY(!book(name).isEmpty());
    FrameWindow shown;
    shown.frame->getSetting()->IsSaveDocBeforeClose = false;
    QList<MXFixedChildFrame *> windows;
    for (const QString &name : names) {
        windows << open(shown, name);
        QVERIFY(windows.last());
    }
    // Marks the document as changed without an edit, which is enough for the question.
    windows.at(1)->getDoc()->changeDocStatus(true);
    QVERIFY(windows.at(1)->hasUnsavedChanges());

    QVERIFY(!shown.frame->closeWindow());
    QCOMPARE(shown.tabCount(), 3);
    QTRY_VERIFY2_WITH_TIMEOUT(questionOf(windows.at(1)), noBoxOver().constData(), 30000);
    // Presses the button from the event loop and then sends the pending deletions, so the answered
    // box is gone before the next question is looked for. A failed check in here leaves just the
    // lambda, so the counts that follow each call matter too.
    const auto answer = [](QWidget *window, const char *button) {
        MXMessageBox *box = questionOf(window);
        bool pressed = false;
        QTimer::singleShot(0, box, [box, button, &pressed]() {
            press(box, button);
            pressed = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(pressed, 30000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    answer(windows.at(1), "CancelBtn");
    QCOMPARE(shown.tabCount(), 3);
    QVERIFY(shown.top->isVisible());

    // The second attempt has to ask again from the start, as 取消 must leave nothing of the first
    // one behind.
    QVERIFY(!shown.frame->closeWindow());
    QCOMPARE(shown.tabCount(), 3);
    QTRY_VERIFY2_WITH_TIMEOUT(questionOf(windows.at(1)), noBoxOver().constData(), 30000);
    answer(windows.at(1), "NoBtn");
    QTRY_COMPARE_WITH_TIMEOUT(shown.tabCount(), 0, 30000);
}

// The automatic save on closing fails: the document's folder went, or the
// system will not let the file be written while its folder stays (the file
// is locked, or its disk is a read-only one).  The failure is told with the
// file and its reason, then the close question is asked as without the
// setting, so that the user is neither held nor loses the change unasked.
// The tab's close and the window's close go the same road; a failed save
// leaves the file as it was and nothing beside it.
void TestDocumentWindows::closingAfterTheAutomaticSaveFailed_data()
{
    // The list of failures includes the one from the automatic save. 不保存 and 取消 add none, so it
    // stays at one. 保存 tries once more and fails again, which makes two and keeps the tab.
    QTest::addColumn<QString>("fault");   // "folder gone", "file locked" or "folder read-only"
    QTest::addColumn<bool>("wholeWindow");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("failures");   // first lines of the boxes besides the question
    const QStringList once{QStringLiteral("保存失败！")};
    const QStringList twice{QStringLiteral("保存失败！"), QStringLiteral("保存失败！")};
    const QString gone = QStringLiteral("folder gone");
    const QString locked = QStringLiteral("file locked");
    QTest::newRow("tab, 不保存") << gone << false << QByteArray("NoBtn") << true << once;
    QTest::newRow("tab, 取消") << gone << false << QByteArray("CancelBtn") << false << once;
    QTest::newRow("tab, 保存 fails again") << gone << false << QByteArray("YesBtn") << false << twice;
    QTest::newRow("window, 不保存") << gone << true << QByteArray("NoBtn") << true << once;
    QTest::newRow("window, 取消") << gone << true << QByteArray("CancelBtn") << false << once;
    QTest::newRow("file locked, tab, 保存 fails again") << locked << false << QByteArray("YesBtn") << false << twice;
    QTest::newRow("file locked, window, 不保存") << locked << true << QByteArray("NoBtn") << true << once;
    QTest::newRow("folder read-only, tab, 取消") << QStringLiteral("folder read-only") << false << QByteArray("CancelBtn")
                                             << false << once;
}

void TestDocumentWindows::closingAfterTheAutomaticSaveFailed()
{
    QFETCH(QString, fault);
    QFETCH(bool, wholeWindow);
    QFETCH(QByteArray, answer);
    QFETCH(bool, closes);
    QFETCH(QStringList, failures);
    const bool folderGone = fault == QLatin1String("folder gone");
    if (!folderGone)
        MX_IN_OWN_MOUNTS();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("unsaved.ofd"));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(3)));
    // Taken before any change. The rectangle is added below in memory only, so the file has to
    // equal these bytes for as long as the saves fail.
    const QByteArray before = MirvexTest::readFile(path);
    FrameWindow shown;
    shown.frame->getSetting()->IsSaveDocBeforeClose = true;
    shown.top->resize(1000, 700);
    shown.top->show();
    QVERIFY(shown.frame->openFile(path));
    auto *window = qobject_cast<OfdChildFrame *>(shown.frame->activeMdiChild());
    QVERIFY(window);
    QPointer<MXDocument> doc = window->getDoc();
    MXDocAnnotManager *annots = doc->getAnnotManager();
    stAnnotation style;
    style.type = ANNOT_RECT;
    annots->setAnnotationArg(&style);
    QVERIFY(annots->addAnnotation({QPoint(100, 100), QPoint(300, 250)}, 1));
    // The manager holds the address of the local style and must not keep it after this function.
    annots->setAnnotationArg(nullptr);
    QVERIFY(window->hasUnsavedChanges());
    // Declared after the folder and the frame, so it is destroyed before them on each way out,
    // early returns included. The folder is thus unlocked by the time it is to be removed.
    std::unique_ptr<MirvexTest::LockedPlace> lock;
    // Why the file could not be written, as the box says it.
    QString reason;
    if (folderGone) {
        QVERIFY(QDir(folder.path()).removeRecursively());
        reason = QStringLiteral("文件或文件夹不存在");
    } else if (fault == QLatin1String("file locked")) {
        lock.reset(new MirvexTest::LockedPlace(path, MirvexTest::LockedPlace::File));
        reason = QStringLiteral("没有访问权限");
    } else {
        lock.reset(new MirvexTest::LockedPlace(folder.path(), MirvexTest::LockedPlace::Folder));
        reason = QStringLiteral("文件所在的磁盘是只读的，不能写入");
    }
    // Not every system lets the test lock a file or a folder. Without the lock the save would
    // succeed, so the row is skipped with the reason.
    if (lock && !lock->isLocked())
        QSKIP(qUtf8Printable(lock->why()));

    // The failure boxes wait for their 确定; the close question does not.
    QStringList told;
    QTimer answerFailures;
    answerFailures.setInterval(5);
    // The timer can fire again before the box has closed, and this keeps one box from being
    // counted twice. It turns null when the box is deleted, so a new box at the same address is
    // not taken for the old one.
    QPointer<QWidget> last;
    // A failure box holds closeFile() or closeWindow() up in its own event loop, so the test
    // cannot answer it from the line after the call. The timer runs within that loop, notes the
    // text and closes the box.
    connect(&answerFailures, &QTimer::timeout, this, [&]() {
        auto *box = qobject_cast<MXMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == last)
            return;
        QStringList lines;
        for (QLabel *label : box->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                lines << label->text();
        // The close question is left alone here, because the test checks it and answers it further
        // down.
        if (lines.join(QLatin1Char('\n')).contains(QStringLiteral("是否保存对文件")))
            return;
        last = box;
        told << lines.join(QLatin1Char('\n'));
        // The close is put off to the next turn of the event loop, when this handler has returned.
        QTimer::singleShot(0, box, &QWidget::close);
    });
    answerFailures.start();
    // Returns after the failure box has been answered, and returns false because the question is
    // now open. Exactly one failure has been told by then.
    const bool closedAtOnce = wholeWindow ? shown.frame->closeWindow() : shown.frame->closeFile();
    QVERIFY(!closedAtOnce);
    const QStringList once{QStringLiteral("保存失败！")};
    QVERIFY2(firstLinesOf(told) == once, MirvexTest::textsDiffer(told, once).constData());
    QTRY_VERIFY2_WITH_TIMEOUT(questionOf(window),
        qUtf8Printable(QStringLiteral("no close question; told: %1; %2")
                           .arg(MirvexTest::shownTexts(told), openBoxes())),
        30000);
    MXMessageBox *box = questionOf(window);
    MX_COMPARE_TEXTS(buttonsOf(box), (QStringList{QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")}));
    bool asked = false;
    for (QLabel *label : box->findChildren<QLabel *>())
        asked = asked || label->text() == QStringLiteral("是否保存对文件%1的修改?").arg(path);
    QVERIFY2(asked, qUtf8Printable(openBoxes()));
    // With the variable set, pictures of the window and the question are saved under the row's
    // name. They play no part in the result.
    const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
    if (!grabs.isEmpty()) {
        shown.top->grab().save(grabs + QStringLiteral("/closing-window-%1.png").arg(QTest::currentDataTag()));
        box->grab().save(grabs + QStringLiteral("/closing-question-%1.png").arg(QTest::currentDataTag()));
    }
    bool pressed = false;
    QTimer::singleShot(0, box, [box, &answer, &pressed]() {
        press(box, answer.constData());
        pressed = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(pressed, 30000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After 保存 the second failure box comes up from the event loop, so the list is waited for. A
    // box too many makes it differ as well.
    QVERIFY2(QTest::qWaitFor([&]() { return firstLinesOf(told) == failures; }, 30000),
        MirvexTest::textsDiffer(told, failures).constData());
    // Each failure names the file and why.
    for (const QString &text : qAsConst(told))
        QVERIFY2(text.contains(path) && text.contains(reason),
            qUtf8Printable(QStringLiteral("\"%1\" does not name %2 and \"%3\"").arg(text, path, reason)));
    QTRY_COMPARE_WITH_TIMEOUT(shown.tabCount(), closes ? 0 : 1, 30000);
    QCOMPARE(MXDocManager::instance()->getDoc(path) == nullptr, closes);
    if (!closes) {
        // Still changed, and 另存为 can take it elsewhere.
        QCOMPARE(shown.frame->activeMdiChild(), window);
        QVERIFY(doc && doc->isDocModifyed());
        // The answer is part of the name, so rows with different answers write different files,
        // such as kept-CancelBtn.ofd. One left by an earlier row with the same answer is removed
        // first.
        const QString elsewhere = m_dir.filePath(QStringLiteral("kept-%1.ofd").arg(QString::fromLatin1(answer)));
        QFile::remove(elsewhere);
        QVERIFY(window->saveAs(elsewhere));
        QCOMPARE(annotationsIn(elsewhere), 1);
    }
    // The failed saves must not have brought the folder and the file back.
    if (folderGone) {
        QVERIFY(!QFileInfo::exists(path));
        return;
    }
    // The file is as it was, and the folder holds nothing else: no
    // temporary file of the failed saves is left beside it.
    lock->unlock();
    QVERIFY(MirvexTest::readFile(path) == before);
    // Hidden entries are listed too, since a temporary file could have a name that starts with a
    // dot.
    const QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    MX_COMPARE_TEXTS(left, QStringList{QStringLiteral("unsaved.ofd")});
}

void TestDocumentWindows::bookmarkAddedLowOnAPage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("screen");
    // The depth is a share of the first page's height: 0.0 is its top, 0.9 close to its end. The
    // view is scrolled until its upper edge lies there.
    QTest::addColumn<double>("depth");
    QTest::addColumn<int>("zoomMode");
    QTest::newRow("doc1File 1600x1000, top") << QStringLiteral("ofdrw__doc1File.ofd") << QSize(1600, 1000) << 0.0 << 4;
    QTest::newRow("doc1File 1600x1000, 60%") << QStringLiteral("ofdrw__doc1File.ofd") << QSize(1600, 1000) << 0.6 << 4;
    QTest::newRow("doc1File 1600x1000, 60%, page width") << QStringLiteral("ofdrw__doc1File.ofd") << QSize(1600, 1000) << 0.6 << 1;
    QTest::newRow("doc1File 1280x800, 80%") << QStringLiteral("ofdrw__doc1File.ofd") << QSize(1280, 800) << 0.8 << 4;
    QTest::newRow("doc1File 1280x800, 90%, page width") << QStringLiteral("ofdrw__doc1File.ofd") << QSize(1280, 800) << 0.9 << 1;
    QTest::newRow("Page5 1600x1000, 70%") << QStringLiteral("ofdrw__Page5.ofd") << QSize(1600, 1000) << 0.7 << 4;
}

// A bookmark added in the OFD window with the view deep in the first
// page: the tab is changed, the save writes it, and it is there again
// once the file is opened anew.
void TestDocumentWindows::bookmarkAddedLowOnAPage()
{
    QFETCH(QString, file);
    QFETCH(QSize, screen);
    QFETCH(double, depth);
    QFETCH(int, zoomMode);
    // The samples are not made by the test, so the row is skipped where they are absent.
    const QString sample = QDir(MirvexTest::samplesDir()).filePath(file);
    if (!QFileInfo::exists(sample))
        QSKIP("the sample documents are not there");
    const QString path = m_dir.filePath(QStringLiteral("marked-") + file);
    // QFile::copy() does not overwrite, so an older copy has to go first.
    QFile::remove(path);
    QVERIFY(QFile::copy(sample, path));
    // A copy takes over the permissions of its source. If the sample is read-only, the save below
    // could not write the copy.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    int before = 0;
    {
        // The inner block ends the frame and its document before the file is opened anew, so the
        // last checks see what is on disk and not a document still in memory.
        FrameWindow shown;
        shown.top->resize(screen);
        shown.top->show();
        QVERIFY(shown.frame->openFile(path));
        auto *window = qobject_cast<OfdChildFrame *>(shown.frame->activeMdiChild());
        QVERIFY(window);
        MXDocument *doc = window->getDoc();
        // A sample may have bookmarks of its own, so the checks compare with this count and not
        // with fixed numbers.
        before = doc->getBookMarkManager()->getBookmarkCount();
        // The panel's views are stand-ins here: the real bookmark view on
        // the window's own page view.
        auto *marks = new MXBookMarkView(window->getView(), window);
        marks->resize(260, 500);
        marks->show();
        marks->onUpdateContent();
        MXDocViewScene *view = window->getView();
        view->changeZoomMode(zoomMode);
        QTRY_VERIFY_WITH_TIMEOUT(view->isRenderIdle(), 30000);
        const QRect area = view->getPageArea(1);
        // Turned down with the wheel, as a reader does, until the top of
        // the view lies that deep in the first page.
        QWidget *port = view->viewport();
        const QPointF at(port->width() / 2.0, port->height() / 2.0);
        // The goal is the page's top plus the share of its height: a top of 10, a height of 1000
        // and a depth of 0.6 give 610. The limit of 200 turns ends the loop if the view cannot
        // scroll that far.
        for (int turns = 0; turns < 200 && view->verticalScrollBar()->value() < area.top() + area.height() * depth;
             ++turns) {
            // An angle of -120 is one notch of an ordinary wheel, turned towards the reader.
            QWheelEvent turn(at, port->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(port, &turn);
            // The events are processed after each turn, so that the loop's condition reads the
            // scroll position this turn has led to.
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(view->isRenderIdle(), 30000);
        // However deep the view lies, the first page still has to be the one at its top, or the
        // bookmark would belong to another page.
        QCOMPARE(view->firstPageNo(), 1);
        BoxCatcher boxes;
        // "+", a name, Enter: as a user adds one.
        QAbstractButton *add = nullptr;
        // The button is found by its tool tip, so a changed tip text makes the check below fail.
        for (QAbstractButton *button : marks->findChildren<QAbstractButton *>())
            if (button->toolTip() == QStringLiteral("添加书签"))
                add = button;
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(marks->editor());
        marks->editor()->setText(QStringLiteral("低处"));
        QTest::keyClick(marks->editor(), Qt::Key_Return);
        // No message box may have come up while the bookmark was added.
        MX_COMPARE_TEXTS(boxes.take(), QStringList());
        // The tree on screen and the document's own list are counted separately, as either could
        // miss the new entry.
        QCOMPARE(marks->tree()->topLevelItemCount(), before + 1);
        QCOMPARE(doc->getBookMarkManager()->getBookmarkCount(), before + 1);
        QVERIFY(window->hasUnsavedChanges());
        QVERIFY(window->save());
        QVERIFY(!doc->isDocModifyed());
    }
    MXDocument again;
    QVERIFY(again.open(path));
    QCOMPARE(again.getBookMarkManager()->getBookmarkCount(), before + 1);
    QVERIFY(again.getBookMarkManager()->getBookmarkByName(QStringLiteral("低处")));
}

void TestDocumentWindows::closingCommitsPendingStrokes()
{
    const QString path = book(QStringLiteral("strokes.ofd"));
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, QStringLiteral("strokes.ofd"));
    QVERIFY(window);
    auto *view = qobject_cast<MXFixedDocViewScene *>(window->getView());
    QVERIFY(view);
    // A stroke drawn with the handwriting style, closed before its pause
    // has made it an annotation.
    stAnnotation *style = qobject_cast<OfdChildFrame *>(window)->annotPanel()->getAnnotSetting();
    style->type = ANNOT_HANDWRITING;
    view->setTool(5);
    QVERIFY(view->isHandWritingMode());
    const QRect page = view->getPageArea(1);
    const QPoint from(page.left() - view->horizontalScrollBar()->value() + 60,
        page.top() - view->verticalScrollBar()->value() + 60);
    // Sends the mouse event synchronously. The button is the one that changed and held is what is
    // down after the event, so a move while drawing has no button but the left one held, and the
    // release has none held.
    const auto send = [view](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, pos, view->viewport()->mapToGlobal(pos), button, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Ten moves of 8 by 4 pixels lead to (80, 40) from the start, which is where the button is
    // released.
    for (int step = 1; step <= 10; ++step)
        send(QEvent::MouseMove, from + QPoint(step * 8, step * 4), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPoint(80, 40), Qt::LeftButton, Qt::NoButton);
    // The stroke is still with the pen input at this point. Without this check the test could pass
    // with a stroke that had already become an annotation before the close.
    QVERIFY(!view->penInput()->pathToString().isEmpty());
    QVERIFY(shown.frame->closeFile());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The one annotation in the file shows that the close turned the stroke into an annotation
    // first and saved afterwards.
    QCOMPARE(annotationsIn(path), 1);
}

void TestDocumentWindows::closingKeepsTypedBoxes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("askFirst");
    // How many annotations the file holds after the close. A box left empty makes none.
    QTest::addColumn<int>("kept");
    // The document has no other change: the box being typed is the only
    // one, and closing used to drop it unasked.
    QTest::newRow("note box, saved on close") << int(ANNOT_NOTE_BOX) << QStringLiteral("note") << false << 1;
    QTest::newRow("text box, saved on close") << int(ANNOT_TEXT) << QStringLiteral("text") << false << 1;
    QTest::newRow("note box, asked first") << int(ANNOT_NOTE_BOX) << QStringLiteral("note") << true << 1;
    QTest::newRow("empty note box") << int(ANNOT_NOTE_BOX) << QString() << false << 0;
    // Turning the pages while typing ends the box first.
    QTest::newRow("note box, pages turned") << int(ANNOT_NOTE_BOX) << QStringLiteral("turn") << false << 1;
}

void TestDocumentWindows::closingKeepsTypedBoxes()
{
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(bool, askFirst);
    QFETCH(int, kept);
    // The row's name becomes part of the file name, with underscores for spaces, so each row has a
    // file of its own.
    const QString name = QStringLiteral("typed-%1.ofd").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString path = book(name);
    FrameWindow shown;
    MXFixedChildFrame *window = open(shown, name);
    QVERIFY(window);
    // Set after the document is open, as the setting is needed only when it closes.
    shown.frame->getSetting()->IsSaveDocBeforeClose = !askFirst;
    auto *view = qobject_cast<MXFixedDocViewScene *>(window->getView());
    QVERIFY(view);
    stAnnotation *style = qobject_cast<OfdChildFrame *>(window)->annotPanel()->getAnnotSetting();
    style->type = enAnnotType(kind);
    view->setTool(5);
    QWidget *port = view->viewport();
    // Shifted by the scroll positions, the page area is in viewport coordinates, and the spot a
    // quarter of the way into the page can be used for mouse events as it is.
    const QRect page = view->getPageArea(1).translated(-view->horizontalScrollBar()->value(),
        -view->verticalScrollBar()->value());
    const QPoint tip = page.topLeft() + QPoint(page.width() / 4, page.height() / 4);
    const auto send = [port](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, port->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
    };
    // A note box: a click at the spot, a click where the box goes; a text
    // box: a drag over its area.
    send(QEvent::MouseButtonPress, tip, Qt::LeftButton, Qt::LeftButton);
    if (kind == ANNOT_NOTE_BOX) {
        send(QEvent::MouseButtonRelease, tip, Qt::LeftButton, Qt::NoButton);
        send(QEvent::MouseMove, tip + QPoint(60, 40), Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, tip + QPoint(60, 40), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, tip + QPoint(60, 40), Qt::LeftButton, Qt::NoButton);
    } else {
        // Four moves of 40 by 20 pixels end at (160, 80), the corner where the button is released.
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, tip + QPoint(step * 40, step * 20), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, tip + QPoint(160, 80), Qt::LeftButton, Qt::NoButton);
    }
    MXDocViewAnnot *annotTool = view->annotTool();
    QTRY_VERIFY_WITH_TIMEOUT(annotTool->textEditor()->isVisible(), 30000);
    QTextEdit *area = annotTool->textEditor()->textArea();
    if (!typed.isEmpty())
        QTest::keyClicks(area, typed);
    // While the editor is open, the typed text is not yet a change of the document. A close that
    // looked at this flag alone would take the document for unchanged.
    QVERIFY(!window->getDoc()->isDocModifyed());
    if (typed == QLatin1String("turn")) {
        // Turning the pages ends the editor at once, and what was typed becomes an annotation. The
        // document therefore counts as changed before the close begins.
        window->getDoc()->setRotate(90);
        QVERIFY(!annotTool->textEditor()->isVisible());
        QVERIFY(window->getDoc()->isDocModifyed());
    }

    if (askFirst) {
        // The question is asked about the box as about any change, and
        // with the editor gone: nothing of it stands over the question.
        QVERIFY(!shown.frame->closeFile());
        QTRY_VERIFY2_WITH_TIMEOUT(questionOf(window), noBoxOver().constData(), 30000);
        QVERIFY(!annotTool->textEditor()->isVisible());
        QVERIFY(window->getDoc()->isDocModifyed());
        // Answered with 保存, so the box has to be in the file here too, just as in the rows that
        // save without asking.
        press(questionOf(window), "YesBtn");
        QTRY_COMPARE_WITH_TIMEOUT(shown.tabCount(), 0, 30000);
    } else {
        // The close has to succeed at once, whether the typed box is saved or an empty one is
        // dropped.
        QVERIFY(shown.frame->closeFile());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(annotationsIn(path), kept);
}

QTEST_MAIN(TestDocumentWindows)
#include "tst_documentwindows.moc"
