// The page view's input: which tool each mouse event reaches, the cursors,
// hover switching, the right-click signals, the lock, full screen, the
// document actions and the view's search.

#include "annotviewtest.h"

#include "MXDocActionManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocTempFiles.h"
#include "MXDocTextManager.h"
#include "MXDocViewAnnot.h"
#include "MXDocViewLauncher.h"
#include "MXDocViewModAnnot.h"
#include "MXDocViewSignature.h"
#include "MXDocViewText.h"
#include "MXDocumentPrivate.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

using namespace AnnotViewTest;
using ViewTest::Fixture;

namespace {

// Every tool records the handlers it was given, in one shared log.
struct Log
{
    QStringList calls;
};

// The mouse and wheel handlers only log and do not call the base, so no real selection or
// scrolling comes from this tool. An entry reads "tool.handler", which lets one list comparison
// check both the receiver and the order across tools.
class RecText : public MXDocViewText
{
public:
    RecText(MXDocViewScene *view, Log *log) : MXDocViewText(view), log(log) {}
    void mousePressEvent(QMouseEvent *) override { log->calls << "text.press"; }
    void mouseMoveEvent(QMouseEvent *) override { log->calls << "text.move"; }
    void mouseReleaseEvent(QMouseEvent *) override { log->calls << "text.release"; }
    void wheelEvent(QWheelEvent *) override { log->calls << "text.wheel"; }
    void clear() override
    {
        // Logs first, then runs the real clear, so the base tool still handles its own state when
        // the view asks for this.
        log->calls << "text.clear";
        MXDocViewText::clear();
    }
    Log *log;
};

class RecSeal : public MXDocViewSignature
{
public:
    RecSeal(MXDocViewScene *view, Log *log) : MXDocViewSignature(view), log(log) {}
    void mousePressEvent(QMouseEvent *) override { log->calls << "seal.press"; }
    void mouseMoveEvent(QMouseEvent *) override { log->calls << "seal.move"; }
    void mouseReleaseEvent(QMouseEvent *) override { log->calls << "seal.release"; }
    Log *log;
};

// Of the four recording tools this one alone also logs double clicks, so a "draw.double" entry
// shows that a double click was passed on to the drawing tool.
class RecDraw : public MXDocViewAnnot
{
public:
    RecDraw(MXDocViewScene *view, Log *log) : MXDocViewAnnot(view), log(log) {}
    void mousePressEvent(QMouseEvent *) override { log->calls << "draw.press"; }
    void mouseMoveEvent(QMouseEvent *) override { log->calls << "draw.move"; }
    void mouseReleaseEvent(QMouseEvent *) override { log->calls << "draw.release"; }
    void mouseDoubleClickEvent(QMouseEvent *) override { log->calls << "draw.double"; }
    Log *log;
};

class RecModify : public MXDocViewModAnnot
{
public:
    RecModify(MXDocViewScene *view, Log *log) : MXDocViewModAnnot(view), log(log) {}
    void mousePressEvent(QMouseEvent *) override { log->calls << "modify.press"; }
    void mouseMoveEvent(QMouseEvent *) override { log->calls << "modify.move"; }
    void mouseReleaseEvent(QMouseEvent *) override { log->calls << "modify.release"; }
    Log *log;
};

// Seals answer from a list of page rectangles.
class FakeSeals : public MXDocSignatureManager
{
public:
    explicit FakeSeals(MXDocument *doc) : MXDocSignatureManager(doc) {}
    // Both the page and the rectangle must match. QRect counts its edges as integer pixels:
    // QRect(10, 10, 50, 50) holds x and y from 10 to 59, and 60 is already outside.
    bool hasSign(int page, QPoint point) override
    {
        ++hits;
        return page == sealPage && sealRect.contains(point);
    }
    void *verifySignature(int, QPoint, stSignature *, bool) override { return nullptr; }
    QString deleteSignature(int, QPoint, stSignature *) override { return QString(); }
    void deleteAllSignature(QVector<stOESinterface *> &) override {}
    bool addSignature(int, QPoint, stSignature *, int) override { return false; }
    // Goes through hasSign, so the provider's name is given at exactly the points that count as a
    // seal, and is a null string elsewhere.
    QString getProviderName(int page, QPoint point) override
    {
        return hasSign(page, point) ? QStringLiteral("mirvex") : QString();
    }
    void autoVerifySign(QVector<stOESinterface *> &) override {}
    void batchVerifySign(QString, QVector<stOESinterface *> &, QVector<stVerifySignData *> &) override {}
    void loadAllSign() override {}
    int getSignCount() override { return 0; }
    int sealPage = 1;
    // Stays a null rectangle, which contains no point, until a test or Input sets it; until then
    // no seal is found.
    QRect sealRect;
    int hits = 0;
};

class FakeActions : public MXDocActionManager
{
public:
    explicit FakeActions(MXDocument *doc) : MXDocActionManager(doc) {}
    bool hasAction(QPointF pos, int page) override { return page == linkPage && linkRect.contains(pos); }
    // Uses the same test as hasAction, so the two cannot disagree about where the link lies; off
    // the link the list is empty.
    QList<ActionInfo> getAction(QPointF pos, int page) override
    {
        return hasAction(pos, page) ? linkActions : QList<ActionInfo>();
    }
    QList<ActionInfo> getDocOpenAction() override { return docOpen; }
    QList<ActionInfo> getPageOpenAction(int page) override
    {
        // Counts the question even when the page has no open actions. The hash starts a missing
        // page at 0, so a first question gives 1, and a page that was not asked about still reads
        // as 0 through value().
        ++pageOpenAsked[page];
        return pageOpen.value(page);
    }
    QList<ActionInfo> getOulineAction(MXDocOutline *) override { return {}; }
    int linkPage = 1;
    QRectF linkRect;
    QList<ActionInfo> linkActions;
    QList<ActionInfo> docOpen;
    QHash<int, QList<ActionInfo>> pageOpen;
    QHash<int, int> pageOpenAsked;
};

// Finds a one-glyph hit on the pages listed, from the start page on.
class FakeText : public MXDocTextManager
{
public:
    explicit FakeText(MXDocument *doc) : MXDocTextManager(doc) {}
    // Returns the first listed page after the start page, or the start page itself if it did not
    // give the last hit. With hitPages {3, 5}, a start on 1 gives 3; a start on 3 skips 3, as it
    // was the last hit, and gives 5; a start on 5 gives null. The list must therefore be in
    // ascending order.
    MXTextInfo *searchStart(const QString &, int page, bool, bool matchCase, bool) override
    {
        // Noted before the search, so a test can read the start page even when nothing is found.
        starts << page;
        lastMatchCase = matchCase;
        for (int hit : hitPages) {
            if (hit > page || (hit == page && !continuing(page))) {
                auto *node = new MXTextInfo;
                node->pageNo = hit;
                // The fractional rectangle spans y from 120.4 to 132.4 on its page;
                // searchResultsAndState checks the scroll position against these same numbers, so
                // change both together.
                node->rect = QRectF(40.6, 120.4, 10, 12);
                lastHit = hit;
                return node;
            }
        }
        return nullptr;
    }
    // Further hits come from searchStart only; stepping with this or searchPrev finds nothing.
    MXTextInfo *searchNext(bool) override { return nullptr; }
    MXTextInfo *searchPrev(bool) override { return nullptr; }
    void searchEnd() override {}
    QList<MXTextInfo *> searchAllText(const QString &, bool, bool) override { return {}; }
    MXTextInfo *getText(int, QPoint, int, QPoint) override { return nullptr; }
    MXTextInfo *getText(int) override { return nullptr; }
    MXTextInfo *getAllText() override { return nullptr; }
    QList<QPolygonF> hitQuads() override { return {}; }
    // Pages count from 1, so the initial lastHit of 0 matches none of them and the first search
    // may hit its own start page.
    bool continuing(int page) const { return lastHit == page; }
    QList<int> hitPages;
    QList<int> starts;
    int lastHit = 0;
    bool lastMatchCase = false;
};

// A text tool that pretends a run on pages 2 and 3 is selected.
class SelectedText : public MXDocViewText
{
public:
    // With selected false the tool is left as the base built it, with no run, which gives the
    // caller the matching case without a selection.
    SelectedText(MXDocViewScene *view, bool selected) : MXDocViewText(view)
    {
        if (!selected)
            return;
        auto *a = new MXTextInfo;
        a->pageNo = 2;
        auto *b = new MXTextInfo;
        b->pageNo = 3;
        // The inner append starts a run from null with page 2 and the outer one adds page 3 behind
        // it, so the run's head is the node of page 2.
        setHighlightText(MXTextInfo::append(MXTextInfo::append(nullptr, a), b), HighlightSelection);
    }
};

class MarkupAnnots : public RecordingAnnotManager
{
public:
    using RecordingAnnotManager::RecordingAnnotManager;
    // Records only the page of the run's head, with 0 for a null run. One entry therefore stands
    // for one call, however many pages the run covers.
    bool addHighLightAnnot(MXTextInfo *run, enAnnotHighlightSubtype type) override
    {
        marked << qMakePair(run ? int(run->pageNo) : 0, int(type));
        return true;
    }
    QList<QPair<int, int>> marked;
};

// Six pages of 400 x 300 with recording tools and fake managers.
struct Input
{
    Fixture fixture{6, QSize(400, 300)};
    Log log;
    FakeSeals *seals = nullptr;
    FakeActions *actions = nullptr;
    RecordingAnnotManager *annots = nullptr;

    // Pass false where a press has to have its real effect, such as following a link: the
    // recording tools swallow the mouse events they log.
    explicit Input(bool recordTools = true)
    {
        MXDocViewScene &v = view();
        if (recordTools)
            v.replaceTools(new RecText(&v, &log), new RecSeal(&v, &log), new RecDraw(&v, &log),
                           new RecModify(&v, &log));
        seals = new FakeSeals(&fixture.doc);
        // On page 1 the seal, the link and the annotation lie side by side in one band at the top,
        // starting at x 10, 100 and 200, each 50 wide. The point (300, 200) is clear of all three
        // and serves the tests as the empty spot.
        seals->sealRect = QRect(10, 10, 50, 50);
        actions = new FakeActions(&fixture.doc);
        actions->linkRect = QRectF(100, 10, 50, 50);
        annots = new RecordingAnnotManager(&fixture.doc);
        annots->existing.append({1, QRectF(200, 10, 50, 50), ANNOT_RECT});
        // The managers are set after the fixture has built its view. The fakes read their
        // rectangles and lists at each call, so a test may still change them after Input is
        // constructed.
        fixture.fake->m_signatureManager = seals;
        fixture.fake->m_actionManager = actions;
        fixture.fake->m_annotManager = annots;
    }
    MXDocViewScene &view() { return *fixture.view; }
    // Worked out anew at each call, so the position follows the view's present scroll and zoom; do
    // not keep the result across a step that moves the page.
    QPoint at(QPointF page1Point) { return viewportPos(view(), 1, page1Point.toPoint()); }
    // Moves the pointer there and lets its hit test run (again a little
    // later while a render holds the document).
    void hover(QPoint pos)
    {
        // Taken before the move is sent, because the wait below needs a count from before this
        // move's hit test.
        const int before = view().hoverTestCount();
        send(view(), QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        // The hit test runs from the event loop, not inside the move event, so the wait has to
        // turn the loop. On a timeout the macro records the failure and returns from hover only;
        // the caller's next lines still run.
        QTRY_VERIFY_WITH_TIMEOUT(view().hoverTestCount() > before, 30000);
    }
};

} // namespace

class tst_DocViewInput : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other test functions and runs none of them if it fails, so
    // a theme that cannot be set stops the program here and not in later cursor checks.
    void initTestCase()
    {
        MXUtil_Initialize();
        QVERIFY(MXThemeManager::instance()->setTheme("default"));
    }
    void dispatchTable_data();
    void dispatchTable();
    void hoverPriority_data();
    void hoverPriority();
    void hoverHandlesTheLatestMoveOnce();
    void rightClickSignals();
    void lockIgnoresMouseWheelAndDoubleClicks();
    void markupMarksOnlyASelection();
    void fullScreenFillsTheViewsScreen();
    void linkPressRunsItsActions();
    void destinations_data();
    void destinations();
    void openActionsOnlyNavigateAndRunOnce();
    void launcherAsksAndRefuses();
    void filesOnlyFromTheActionFolder();
    void searchResultsAndState();
};

// tool, event, locked -> handlers reached (in order).
void tst_DocViewInput::dispatchTable_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QStringList>("calls");
    // An empty list means that the event must reach none of the recording tools.
    const QStringList none;
    // The order counts: the text tool is cleared before the press reaches the modifying tool. A
    // right press in the same tool stops after the clearing.
    QTest::newRow("0 left press") << 0 << "lpress" << false << QStringList{"text.clear", "modify.press"};
    QTest::newRow("0 right press") << 0 << "rpress" << false << QStringList{"text.clear"};
    QTest::newRow("0 release") << 0 << "lrelease" << false << QStringList{"modify.release"};
    QTest::newRow("1 left press beside") << 1 << "lpress" << false << none;
    // In tools 1 and 2 a release goes to the modifying tool, even though tool 1's left press
    // beside everything reached no tool.
    QTest::newRow("1 release") << 1 << "lrelease" << false << QStringList{"modify.release"};
    QTest::newRow("2 release") << 2 << "lrelease" << false << QStringList{"modify.release"};
    QTest::newRow("3 left press") << 3 << "lpress" << false << QStringList{"text.press"};
    QTest::newRow("3 right press") << 3 << "rpress" << false << QStringList{"text.press"};
    QTest::newRow("3 move") << 3 << "move" << false << QStringList{"text.move"};
    QTest::newRow("3 release") << 3 << "lrelease" << false << QStringList{"text.release"};
    QTest::newRow("4 press") << 4 << "lpress" << false << QStringList{"seal.press"};
    QTest::newRow("4 move") << 4 << "move" << false << QStringList{"seal.move"};
    QTest::newRow("4 release") << 4 << "lrelease" << false << QStringList{"seal.release"};
    QTest::newRow("5 press") << 5 << "lpress" << false << QStringList{"draw.press"};
    QTest::newRow("5 move") << 5 << "move" << false << QStringList{"draw.move"};
    QTest::newRow("5 release") << 5 << "lrelease" << false << QStringList{"draw.release"};
    QTest::newRow("5 double") << 5 << "double" << false << QStringList{"draw.double"};
    // Press and release differ here: tool 6 passes no press on, yet its release goes to the seal
    // tool.
    QTest::newRow("6 press") << 6 << "lpress" << false << none;
    QTest::newRow("6 release") << 6 << "lrelease" << false << QStringList{"seal.release"};
    // Tool 8 shares the text tool's left press and move with tool 3, but a right press, which tool
    // 3 does pass on, reaches no tool.
    QTest::newRow("8 left press") << 8 << "lpress" << false << QStringList{"text.press"};
    QTest::newRow("8 right press") << 8 << "rpress" << false << none;
    QTest::newRow("8 move") << 8 << "move" << false << QStringList{"text.move"};
    QTest::newRow("10 release") << 10 << "lrelease" << false << QStringList{"text.release"};
    // With tool number 42 press, move and release reach no tool, while a double click still
    // reaches the drawing tool just as it does with tool 5.
    QTest::newRow("42 press") << 42 << "lpress" << false << none;
    QTest::newRow("42 move") << 42 << "move" << false << none;
    QTest::newRow("42 release") << 42 << "lrelease" << false << none;
    QTest::newRow("42 double") << 42 << "double" << false << QStringList{"draw.double"};
    // Five tools with four events make twenty rows, named like "locked 3 move". All of them expect
    // silence, including those that reach a tool when unlocked.
    for (int tool : {0, 3, 4, 5, 8}) {
        for (const char *event : {"lpress", "move", "lrelease", "double"})
            QTest::newRow(qPrintable(QStringLiteral("locked %1 %2").arg(tool).arg(event)))
                << tool << QString::fromLatin1(event) << true << none;
    }
}

void tst_DocViewInput::dispatchTable()
{
    QFETCH(int, tool);
    QFETCH(QString, event);
    QFETCH(bool, locked);
    QFETCH(QStringList, calls);
    Input in;
    // The log is not emptied after this, so a recorded handler called by the tool change itself,
    // or by locking, would also show in the final comparison.
    in.view().setTool(tool);
    if (locked)
        QVERIFY(in.view().LockScreen());
    // Checked for the unlocked rows too, which proves that a new view starts unlocked.
    QCOMPARE(in.view().isLockScreen(), locked);
    // Empty page area: no seal, link or annotation there.
    const QPoint pos = in.at(QPointF(300, 200));
    if (event == "lpress")
        send(in.view(), QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    else if (event == "rpress")
        send(in.view(), QEvent::MouseButtonPress, pos, Qt::RightButton, Qt::RightButton);
    else if (event == "move")
        send(in.view(), QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
    else if (event == "lrelease")
        send(in.view(), QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    else if (event == "double")
        send(in.view(), QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
    // Lets work queued by the event, such as the hit test after a move, run before the log is
    // compared, so a late call to a tool is caught as well.
    QCoreApplication::processEvents();
    QCOMPARE(in.log.calls, calls);
}

void tst_DocViewInput::hoverPriority_data()
{
    // The points are meant for the widened rectangles that hoverPriority sets, not for Input's
    // own: (20, 20) lies in seal, link and annotation, (120, 20) in link and annotation, and (220,
    // 20) in the annotation alone.
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("offPage");
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("cursor");
    // Seal and annotation share tool 1 and the bitmap cursor; the link has tool 2 and the pointing
    // hand. This row thus shows the seal winning over the link.
    QTest::newRow("seal") << QPointF(20, 20) << false << 1 << int(Qt::BitmapCursor);
    QTest::newRow("link") << QPointF(120, 20) << false << 2 << int(Qt::PointingHandCursor);
    QTest::newRow("annotation") << QPointF(220, 20) << false << 1 << int(Qt::BitmapCursor);
    QTest::newRow("nothing") << QPointF(300, 200) << false << 0 << int(Qt::OpenHandCursor);
    // The point is not used when offPage is set; the test then hovers near the viewport's corner,
    // outside the page.
    QTest::newRow("off the page") << QPointF(0, 0) << true << 0 << int(Qt::OpenHandCursor);
}

void tst_DocViewInput::hoverPriority()
{
    QFETCH(QPointF, point);
    QFETCH(bool, offPage);
    QFETCH(int, tool);
    QFETCH(int, cursor);
    Input in;
    // The seal lies over the link and the annotation: it wins.
    in.actions->linkRect = QRectF(10, 10, 150, 50);
    // The annotation now reaches from x 10 to 260 and the link from 10 to 160, so both cover the
    // seal and they overlap each other.
    in.annots->existing.first().rect = QRectF(10, 10, 250, 50);
    // Starting from tool 2 makes the last two rows meaningful: the hover has to switch back to
    // tool 0, which a view left untouched would not show.
    in.view().setTool(2);
    in.hover(offPage ? QPoint(2, 2) : in.at(point));
    QCOMPARE(in.view().tool(), tool);
    QCOMPARE(int(in.view().viewport()->cursor().shape()), cursor);
    // Moving off again returns to the hand.
    in.hover(QPoint(2, 2));
    QCOMPARE(in.view().tool(), 0);
    QCOMPARE(in.view().viewport()->cursor().shape(), Qt::OpenHandCursor);
}

// Covers the delayed hit test from both sides: many moves are merged into one test, and a press
// does not wait for a pending one.
void tst_DocViewInput::hoverHandlesTheLatestMoveOnce()
{
    Input in;
    const int before = in.view().hoverTestCount();
    // A burst of moves in one turn of the event loop: one hit test, at the
    // last position (the link).
    for (int x = 250; x > 120; x -= 10)
        send(in.view(), QEvent::MouseMove, in.at(QPointF(x, 200)), Qt::NoButton, Qt::NoButton);
    // The loop above sent thirteen moves, x from 250 down to 130, all over empty page. This
    // fourteenth is the only one on the link, so ending in tool 2 proves that the last position
    // was used.
    send(in.view(), QEvent::MouseMove, in.at(QPointF(120, 20)), Qt::NoButton, Qt::NoButton);
    // No event loop has run since the first move, so the count must be unchanged; a hit test
    // inside the move event would fail here.
    QCOMPARE(in.view().hoverTestCount(), before);
    QTRY_COMPARE_WITH_TIMEOUT(in.view().hoverTestCount(), before + 1, 30000);
    // One more turn of the loop would run a second queued hit test, which the repeated count then
    // reveals.
    QCoreApplication::processEvents();
    QCOMPARE(in.view().hoverTestCount(), before + 1);
    QCOMPARE(in.view().tool(), 2);
    // A press right after a move acts on what is under the press.
    send(in.view(), QEvent::MouseMove, in.at(QPointF(300, 200)), Qt::NoButton, Qt::NoButton);
    // The move just before left a test pending for an empty spot. The press on the seal must give
    // tool 1 at once, with no turn of the event loop between them.
    send(in.view(), QEvent::MouseButtonPress, in.at(QPointF(20, 20)), Qt::RightButton, Qt::RightButton);
    QCOMPARE(in.view().tool(), 1);
}

void tst_DocViewInput::rightClickSignals()
{
    // The three spies live through the whole test and are not emptied, so the later counts of
    // context menus are running totals.
    Input in;
    QSignalSpy context(&in.view(), &MXDocViewScene::contextMenu);
    QSignalSpy sealMenu(&in.view(), &MXDocViewScene::rightSignMenu);
    QSignalSpy annotMenu(&in.view(), &MXDocViewScene::rightAnnotMenu);
    auto rightClick = [&](QPoint pos) {
        send(in.view(), QEvent::MouseButtonPress, pos, Qt::RightButton, Qt::RightButton);
        send(in.view(), QEvent::MouseButtonRelease, pos, Qt::RightButton, Qt::NoButton);
    };
    // Tool 0 over a seal (no hover turn has run yet): the seal menu with
    // its provider, no context menu.
    in.view().setTool(0);
    rightClick(in.at(QPointF(20, 20)));
    QCOMPARE(sealMenu.size(), 1);
    // The signal carries the global position first and the provider's name second; the name comes
    // from FakeSeals, so the seal under the pointer was really asked.
    QCOMPARE(sealMenu.first().at(1).toString(), QStringLiteral("mirvex"));
    QCOMPARE(sealMenu.first().at(0).toPoint(), in.view().viewport()->mapToGlobal(in.at(QPointF(20, 20))));
    QCOMPARE(context.size(), 0);
    // Tool 0 on empty page area: the context menu once, on release.
    in.view().setTool(0);
    // Press and release are sent apart here, not through rightClick, to show which of the two
    // raises the menu.
    send(in.view(), QEvent::MouseButtonPress, in.at(QPointF(300, 200)), Qt::RightButton, Qt::RightButton);
    QCOMPARE(context.size(), 0);
    send(in.view(), QEvent::MouseButtonRelease, in.at(QPointF(300, 200)), Qt::RightButton, Qt::NoButton);
    QCOMPARE(context.size(), 1);
    // Tools 1 and 2 on nothing: on press.
    for (int tool : {1, 2}) {
        in.view().setTool(tool);
        send(in.view(), QEvent::MouseButtonPress, in.at(QPointF(300, 200)), Qt::RightButton, Qt::RightButton);
        // One context menu was counted before the loop, so the press in tool 1 makes it two and
        // the one in tool 2 makes it three.
        QCOMPARE(context.size(), tool == 1 ? 2 : 3);
        // This release must add no menu. After tool 1 the next pass would notice an extra one,
        // after tool 2 the last comparison of the test would.
        send(in.view(), QEvent::MouseButtonRelease, in.at(QPointF(300, 200)), Qt::RightButton, Qt::NoButton);
    }
    // Over an annotation in the text tool: the annotation menu, and the
    // text tool gets nothing.
    in.view().setTool(3);
    // The steps before this have already logged handlers, so the log is emptied to leave only what
    // this press causes.
    in.log.calls.clear();
    send(in.view(), QEvent::MouseButtonPress, in.at(QPointF(220, 20)), Qt::RightButton, Qt::RightButton);
    QCOMPARE(annotMenu.size(), 1);
    QVERIFY(!in.log.calls.contains("text.press"));
    QCOMPARE(context.size(), 3);
}

// Uses the view's own tools, not the recording ones, because the question is whether a locked view
// changes anything: scroll position, zoom or annotations.
void tst_DocViewInput::lockIgnoresMouseWheelAndDoubleClicks()
{
    Fixture f(6, QSize(400, 300));
    MXDocViewScene &v = *f.view;
    auto *annots = new RecordingAnnotManager(&f.doc);
    f.fake->m_annotManager = annots;
    stAnnotation style;
    style.type = ANNOT_RECT;
    // A rectangle style is set so that the drawing gesture below has something to draw; without it
    // an empty list of additions would prove little.
    annots->setAnnotationArg(&style);
    QVERIFY(v.LockScreen());
    const float zoom = f.doc.getScale();
    ViewTest::wheel(v.viewport(), -120);
    // The plain wheel step before this would scroll and this one, with Control, would zoom, so
    // position and scale are both compared below.
    ViewTest::wheel(v.viewport(), 120, Qt::ControlModifier);
    QCOMPARE(f.vbar()->value(), 0);
    QCOMPARE(f.doc.getScale(), zoom);
    // A drawing double click while locked adds nothing.
    v.setTool(5);
    const QPoint p = viewportPos(v, 1, QPoint(50, 50));
    // Follows the double click with a press and a release 40 pixels away in both directions, a
    // full drag, so neither way of drawing may add an annotation.
    send(v, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    send(v, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    send(v, QEvent::MouseButtonRelease, p + QPoint(40, 40), Qt::LeftButton, Qt::NoButton);
    QVERIFY(annots->added.isEmpty());
    // The scroll bar still works, and unlocking gives the wheel back.
    f.vbar()->setValue(30);
    // The position of 30 set here is also the starting mark for the wheel check after unlocking,
    // which must end beyond it.
    QCOMPARE(f.vbar()->value(), 30);
    QVERIFY(v.UnLockScreen());
    QVERIFY(!v.isLockScreen());
    ViewTest::wheel(v.viewport(), -120);
    QVERIFY(f.vbar()->value() > 30);
    // A view without a document refuses the lock: the call returns false and the state stays
    // unlocked.
    MXDocViewScene empty;
    QVERIFY(!empty.LockScreen());
    QVERIFY(!empty.isLockScreen());
}

// The same release in tool 8 is played twice, first without and then with a selection, so the
// difference comes from the selection alone.
void tst_DocViewInput::markupMarksOnlyASelection()
{
    for (bool selected : {false, true}) {
        Fixture f(4, QSize(400, 300));
        MXDocViewScene &v = *f.view;
        auto *annots = new MarkupAnnots(&f.doc);
        f.fake->m_annotManager = annots;
        // The first renders must be finished before the calls are counted; a late one would
        // otherwise look like a render caused by the marking.
        QVERIFY(ViewTest::waitIdle(v));
        v.replaceTools(new SelectedText(&v, selected), nullptr, nullptr, nullptr);
        const int rendered = f.fake->calls().size();
        v.setTool(8);
        send(v, QEvent::MouseButtonRelease, viewportPos(v, 2, QPoint(10, 10)), Qt::LeftButton, Qt::NoButton);
        QVERIFY(ViewTest::waitIdle(v));
        if (!selected) {
            QVERIFY(annots->marked.isEmpty());
            // Without a selection the release must also start no new rendering, so the count of
            // calls stays the same.
            QCOMPARE(f.fake->calls().size(), rendered);
            continue;
        }
        // One call for the whole run, seen by its head on page 2, although the selection goes on
        // to page 3.
        QCOMPARE(annots->marked, (QList<QPair<int, int>>{{2, int(ANNOT_UNDERLINE)}}));
        QVERIFY(!v.getHighLightText());
        // Only pages 2 and 3 were rendered again, page 1 kept its blocks.
        QVERIFY(f.fake->calls().size() > rendered);
        // Starts at the count taken before the release, so only renders caused by the marking are
        // looked at.
        for (int i = rendered; i < f.fake->calls().size(); ++i) {
            const int page = f.fake->calls().at(i).page;
            QVERIFY2(page == 2 || page == 3, qPrintable(QString::number(page)));
        }
    }
}

// The frame has no layout, unlike a real document window. On leaving full screen the view is then
// expected to fill its parent from (0, 0).
void tst_DocViewInput::fullScreenFillsTheViewsScreen()
{
    QWidget frame;
    frame.resize(700, 500);
    auto *v = new MXDocViewScene(&frame);
    frame.show();
    v->loadDoc(nullptr);
    QVERIFY(!v->isFullScreenRead());
    QSignalSpy f11(v, &MXDocViewScene::fullScreenRead);
    frame.activateWindow();
    // F11 acts as a window shortcut, so the frame has to be active before the key is sent.
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame, Qt::Key_F11);
    // Nothing is connected to the signal, so the key only asks for full screen; the test makes the
    // switches itself.
    QCOMPARE(f11.size(), 1);
    QScreen *screen = QGuiApplication::primaryScreen();
    v->switchFullScreenRead(1); // one screen: the view's own
    QVERIFY(v->isFullScreenRead());
    QCOMPARE(v->geometry(), screen->geometry());
    v->switchFullScreenRead(0); // a second switch leaves
    QVERIFY(!v->isFullScreenRead());
    QCOMPARE(v->size(), frame.size());
    QCOMPARE(v->pos(), QPoint(0, 0));
    v->switchFullScreenRead(0);
    QVERIFY(v->isFullScreenRead());
    // Leaves through the explicit call this time, where the first round left by switching again;
    // both ways must end the state, and the view must be a child of the frame again.
    v->exitFullScreenRead();
    QVERIFY(!v->isFullScreenRead());
    QCOMPARE(v->parentWidget(), &frame);
}

// One press has to run the link's whole list in order: type 3 hands its text to the launcher, type
// 0 jumps inside the document.
void tst_DocViewInput::linkPressRunsItsActions()
{
    Input in(false);
    auto *launcher = new RecLauncher;
    in.view().setLauncher(launcher);
    MXDocActionManager::ActionInfo web;
    web.type = 3;
    web.text = QStringLiteral("https://example.org/a");
    MXDocActionManager::ActionInfo jump;
    jump.type = 0;
    jump.destType = QStringLiteral("XYZ");
    jump.page = 2;
    in.actions->linkActions = {web, jump};
    // The hover puts the view into tool 2 first, as happens when a reader's pointer reaches the
    // link before pressing.
    in.hover(in.at(QPointF(120, 20)));
    QCOMPARE(in.view().tool(), 2);
    send(in.view(), QEvent::MouseButtonPress, in.at(QPointF(120, 20)), Qt::LeftButton, Qt::LeftButton);
    // Checked straight after the press without a wait, so both actions have to run within the
    // press event.
    QCOMPARE(launcher->opened, QStringList{"https://example.org/a"});
    QCOMPARE(in.view().curPageNo(), 2);
}

void tst_DocViewInput::destinations_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("zoomMode");
    // A negative scale means that the scale is not compared, as with the fitting kinds, where it
    // depends on the viewport's size.
    QTest::addColumn<float>("scale");
    // Two special values: (-1, -1) checks only that page 5 is current, and (-2, -2) expects the
    // action to change nothing.
    QTest::addColumn<QPoint>("topLeft"); // page 5's point at the viewport's top left, in page pixels at zoom 1
    QTest::newRow("XYZ zoom 2") << "XYZ" << QRectF(40, 60, 0, 0) << 2.0f << 4 << 2.0f << QPoint(40, 60);
    QTest::newRow("xyz lower case") << "xyz" << QRectF(40, 60, 0, 0) << 2.0f << 4 << 2.0f << QPoint(40, 60);
    // Zoom 0 means keep the present scale, which is 1 here, while the jump to y 60 still happens.
    QTest::newRow("XYZ zoom 0 keeps") << "XYZ" << QRectF(0, 60, 0, 0) << 0.0f << 4 << 1.0f << QPoint(0, 60);
    // A huge zoom is cut to 64 and not refused; the jump to the page's top is still made.
    QTest::newRow("XYZ zoom 1e9 clamped") << "XYZ" << QRectF(0, 0, 0, 0) << 1e9f << 4 << 64.0f << QPoint(0, 0);
    QTest::newRow("Fit") << "Fit" << QRectF() << 0.0f << 3 << -1.0f << QPoint(-1, -1);
    QTest::newRow("FitH") << "FitH" << QRectF(0, 60, 0, 0) << 0.0f << 1 << -1.0f << QPoint(-1, -1);
    QTest::newRow("FitV") << "FitV" << QRectF(40, 0, 0, 0) << 0.0f << 2 << -1.0f << QPoint(-1, -1);
    // A rectangle without size gives nothing to fit, so the jump keeps scale 1 and zoom mode 4 and
    // only moves to the rectangle's corner.
    QTest::newRow("zero FitR") << "FitR" << QRectF(0, 60, 0, 0) << 0.0f << 4 << 1.0f << QPoint(0, 60);
    // An unknown kind is ignored as a whole: the scale stays 1 although the action asks for 2, and
    // the view stays on page 1.
    QTest::newRow("unknown") << "Fill" << QRectF(0, 60, 0, 0) << 2.0f << 4 << 1.0f << QPoint(-2, -2);
}

void tst_DocViewInput::destinations()
{
    QFETCH(QString, kind);
    QFETCH(QRectF, rect);
    QFETCH(float, zoom);
    QFETCH(int, zoomMode);
    QFETCH(float, scale);
    QFETCH(QPoint, topLeft);
    // Eight pages leave three of 300 pixels below page 5, enough for a point on it to be scrolled
    // up to the viewport's top.
    Fixture f(8, QSize(400, 300), 0, QSize(600, 400));
    MXDocViewScene &v = *f.view;
    MXDocActionManager::ActionInfo action;
    action.type = 0;
    action.destType = kind;
    action.page = 5;
    action.rect = rect;
    action.zoom = zoom;
    v.doAction(action);
    QCOMPARE(v.zoomMode(), zoomMode);
    if (scale > 0)
        QCOMPARE(f.doc.getScale(), scale);
    if (topLeft == QPoint(-2, -2)) {
        QCOMPARE(v.curPageNo(), 1);
        QCOMPARE(f.vbar()->value(), 0);
        return;
    }
    QCOMPARE(v.curPageNo(), 5);
    if (topLeft.x() >= 0) {
        const QPointF shown = v.clientViewPosTophysicalPagePos(5, QPointF(0, 0));
        // The viewport's corner is turned back into page coordinates, so the expected 60 holds at
        // scale 2 as well as at 1. One pixel of slack covers rounding to whole scroll steps.
        QVERIFY2(qAbs(shown.y() - topLeft.y()) <= 1, qPrintable(QString::number(shown.y())));
    }
}

// The same two kinds of action as on a link, but run on opening: here the address must not even
// lead to a question, and the jump after it must still run.
void tst_DocViewInput::openActionsOnlyNavigateAndRunOnce()
{
    Input in(false);
    auto *launcher = new RecLauncher;
    in.view().setLauncher(launcher);
    MXDocActionManager::ActionInfo web;
    web.type = 3;
    web.text = QStringLiteral("https://example.org/");
    MXDocActionManager::ActionInfo jump;
    jump.type = 0;
    jump.destType = QStringLiteral("Fit");
    jump.page = 2;
    in.actions->docOpen = {web, jump};
    in.view().initAction();
    // The address waits for a click; the jump ran, and page 2's open
    // actions ran when it became current.
    QVERIFY(launcher->asked.isEmpty());
    QCOMPARE(in.view().curPageNo(), 2);
    QCOMPARE(in.actions->pageOpenAsked.value(2), 1);
    in.view().gotoPage(1);
    // Waits, because the current page may change only after the event loop has turned.
    QTRY_COMPARE_WITH_TIMEOUT(in.view().curPageNo(), 1, 30000);
    in.view().gotoPage(2);
    QTRY_COMPARE_WITH_TIMEOUT(in.view().curPageNo(), 2, 30000);
    // Page 2 has now been current twice, yet its open actions were asked for once; page 1's single
    // question is checked in the same way.
    QCOMPARE(in.actions->pageOpenAsked.value(2), 1);
    QCOMPARE(in.actions->pageOpenAsked.value(1), 1);
}

void tst_DocViewInput::launcherAsksAndRefuses()
{
    struct Case
    {
        // The fields are the address, the reply the launcher is set to give, and whether a
        // question and an opening are expected. The second row separates the last two: asked, but
        // not opened after a no.
        const char *address;
        bool answer;
        bool asked;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/x", true, true, true},
        {"https://example.org/x", false, true, false},
        {"mailto:a@example.org", true, true, true},
        {"javascript:alert(1)", true, false, false},
        {"file:///etc/passwd", true, false, false},
        {"HTTP://EXAMPLE.ORG/", true, true, true},
        {"", true, false, false},
    };
    for (const Case &c : cases) {
        // A new view and launcher for each case, so the empty or filled lists below belong to this
        // address alone.
        Fixture f(1, QSize(400, 300));
        auto *launcher = new RecLauncher;
        launcher->answer = c.answer;
        f.view->setLauncher(launcher);
        MXDocActionManager::ActionInfo action;
        action.type = 3;
        action.text = QString::fromLatin1(c.address);
        f.view->doAction(action);
        // The comparison passes when the list is filled exactly if asked is true: a filled list
        // gives false != true, an empty one true != false. The address is the message on failure.
        QVERIFY2(launcher->asked.isEmpty() != c.asked, c.address);
        QVERIFY2(launcher->opened.isEmpty() != c.opened, c.address);
    }
}

void tst_DocViewInput::filesOnlyFromTheActionFolder()
{
    const QString inside = MXDocTempFiles::store(QStringLiteral("input-test.txt"), QByteArray("x"));
    if (inside.isEmpty())
        QSKIP("no private folder for handed-out files here");
    // The file outside is really created, so its refusal comes from where it lies and not from its
    // being absent.
    QTemporaryDir outsideDir;
    const QString outside = outsideDir.filePath(QStringLiteral("outside.txt"));
    QFile out(outside);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.close();
    Fixture f(1, QSize(400, 300));
    auto *launcher = new RecLauncher;
    f.view->setLauncher(launcher);
    MXDocActionManager::ActionInfo action;
    action.type = 2;
    action.text = inside;
    f.view->doAction(action);
    // The launcher must receive the canonical path, with links and dots resolved, so the stored
    // path is resolved the same way before comparing.
    QCOMPARE(launcher->files, QStringList{QFileInfo(inside).canonicalFilePath()});
    QCOMPARE(launcher->failures, 0);
    // Three refusals: an existing file elsewhere, an empty path, and one that begins with the
    // folder's own path but climbs out of it through "..". Comparing only the beginning of the
    // text would let the last one pass.
    for (const QString &path : {outside, QString(), MXDocTempFiles::folder() + QStringLiteral("/../x")}) {
        action.text = path;
        f.view->doAction(action);
    }
    QCOMPARE(launcher->files.size(), 1);
    // One reported failure for each of the three refused paths, while the list of opened files
    // keeps its single entry.
    QCOMPARE(launcher->failures, 3);
    // The stored file lies outside the temporary directory made by this test, so it has to be
    // removed by hand.
    QFile::remove(inside);
}

// Results expected here are 0 for a hit, -1 when there is no text manager to search with, and 1 or
// 2 when no hit is left. Two views run side by side to show that the search state belongs to the
// view.
void tst_DocViewInput::searchResultsAndState()
{
    Fixture a(12, QSize(400, 300));
    Fixture b(12, QSize(400, 300));
    MXDocViewScene empty;
    QCOMPARE(empty.searchText(QStringLiteral("abc"), false, true, false), -1);
    QCOMPARE(a.view->searchText(QStringLiteral("abc"), false, true, false), -1); // no text manager
    auto *texts = new FakeText(&a.doc);
    texts->hitPages = {3, 5};
    a.fake->m_textManager = texts;
    auto *textsB = new FakeText(&b.doc);
    textsB->hitPages = {2};
    b.fake->m_textManager = textsB;

    QCOMPARE(a.view->searchText(QStringLiteral("abc"), false, true, false), 0);
    QCOMPARE(texts->starts.last(), 1);
    // The third argument of searchText reaches the manager inverted: true gives matchCase false
    // here, and false gives true further down.
    QVERIFY(!texts->lastMatchCase);
    QVERIFY(a.view->getHighLightText());
    QCOMPARE(int(a.view->getHighLightText()->pageNo), 3);
    // The hit (120.4 to 132.4 on its page) stands in the viewport with
    // room above it, not at its very top.
    const auto shownWhole = [&a](int page) {
        // Turns the viewport's top and bottom edges into coordinates on the hit's page. The top
        // must be at 108.4 or above, which is 12, the hit's own height, over its start, and the
        // bottom at 132.4 or below.
        const qreal top = a.view->clientViewPosTophysicalPagePos(page, QPointF(0, 0)).y();
        const qreal bottom =
            a.view->clientViewPosTophysicalPagePos(page, QPointF(0, a.view->viewport()->height())).y();
        return top <= 120.4 - 12 && bottom >= 132.4;
    };
    QVERIFY(shownWhole(3));
    // Continuing starts from the last hit's page.
    QCOMPARE(a.view->searchText(QStringLiteral("abc"), false, true, false), 0);
    // The start page is 3, the last hit's page, and FakeText passes over a page that has just
    // given a hit, which leads to 5.
    QCOMPARE(texts->starts.last(), 3);
    QCOMPARE(int(a.view->getHighLightText()->pageNo), 5);
    QVERIFY(shownWhole(5));
    // FakeText has no hit after page 5. The last argument is true in this call and the result is
    // 2; the next call passes false and expects 1.
    QCOMPARE(a.view->searchText(QStringLiteral("abc"), false, true, true), 2);
    // A changed flag starts again from the top page shown.
    QCOMPARE(a.view->searchText(QStringLiteral("abc"), false, false, false), 1);
    QCOMPARE(texts->starts.last(), a.view->firstPageNo());
    QVERIFY(texts->lastMatchCase);
    // The other view starts its own search from its own top page.
    QCOMPARE(b.view->searchText(QStringLiteral("abc"), false, true, false), 0);
    // The first view has already moved on to page 5; a start on page 1 here shows that neither its
    // position nor its last hit leaks into the second view.
    QCOMPARE(textsB->starts.last(), 1);
    a.view->setHighLightText(nullptr, HighlightNone);
    QVERIFY(!a.view->getHighLightText());
}

QTEST_MAIN(tst_DocViewInput)
#include "tst_docviewinput.moc"
