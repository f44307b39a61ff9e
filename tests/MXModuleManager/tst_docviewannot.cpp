// The annotation drawing tool in a real page view, driven by mouse events:
// the geometry of arrow heads, note-box callouts and clipping; the point
// lists handed to the annotation manager for every kind, at zoom 1, at zoom
// 2 scrolled and on a turned page; the text-box and note-box editor; text
// that survives a scroll, a zoom or a tool change; and, with the real
// managers, a drawn rectangle that shows in the page's own picture.
#include "annotviewtest.h"
#include "frametest.h"

#include "MXDocManager.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "MXDocViewAnnot.h"
#include "MXDocViewPageCached.h"
#include "MXNoteBoxCtrl.h"
#include "MXTextEditCtrl.h"
#include "mirvextest.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using namespace AnnotViewTest;
using ViewTest::Fixture;

// Feeds synthetic mouse and key events to the annotation tool and compares what comes out, first
// as points, then as pixels. The geometry tests call the tool's calculations directly. The middle
// group builds a Drawing, runs a gesture string on it and reads what the recording manager
// collected, so no document file is involved. The last two tests write a blank PDF, draw on it
// through the real managers and look for red in the page picture. The style record belongs to the
// test while the manager keeps a pointer to it, so it is detached before it goes out of scope.
Q_DECLARE_METATYPE(QVector<QPoint>)

namespace {

// Two pages of 400 x 300 page pixels.
const QSize kPage(400, 300);

// One page view with the drawing tool active and a recording manager in place of a real one. A
// test builds it for a kind, calls run() with a gesture and then reads annots->added. Tests may
// change style after construction, since the manager refers to this very record:
// previewWhileDrawing sets its colour that way.
struct Drawing
{
    // Declared first so that it is destroyed last: the view and the document in it outlive the
    // style record below.
    Fixture fixture{2, kPage};
    RecordingAnnotManager *annots = nullptr;
    // The record the manager points at while the test runs. It is the test's own copy to edit, as
    // pickingAnotherKindKeepsTheBox does when it changes the type under an open box.
    stAnnotation style;

    // The kind is given as a plain int so that data rows can carry it. Zoom and rotation are
    // applied before the tool is chosen, so a gesture starts on a page that already has its final
    // layout. withStyle = false leaves the manager without a record, for
    // withoutStyleNothingHappens.
    explicit Drawing(int kind, float zoom = 1.0f, int rotate = 0, bool withStyle = true)
    {
        annots = new RecordingAnnotManager(&fixture.doc);
        // The manager and its record must be in place before setTool below, because the view
        // chooses its cursor from the style when the tool is set.
        fixture.fake->m_annotManager = annots;
        style.type = enAnnotType(kind);
        style.lineWidth = 2;
        if (withStyle)
            annots->setAnnotationArg(&style);
        if (zoom != 1.0f)
            fixture.doc.setScale(zoom);
        if (rotate)
            fixture.doc.setRotate(rotate);
        // Tool 5 is the drawing tool in these tests; what it draws depends on the type in the
        // style record, not on the tool number.
        view().setTool(5);
    }
    // Members are destroyed after this body, style before fixture. Without the reset the manager
    // would still point at a dead record while the view and document are taken down.
    ~Drawing() { annots->setAnnotationArg(nullptr); }
    MXDocViewScene &view() { return *fixture.view; }
    MXDocViewAnnot *tool() { return view().annotTool(); }

    // Runs a gesture written as "p 10,10; m 20,20; r 30,30": p, m and r
    // are a left press, move and release, R a right press, d a double
    // click; "2:" before the numbers puts them on page 2.  Points are the
    // page's own view pixels.
    void run(const QString &gesture)
    {
        // Starts empty on each call, so a left press left open by one run() is not carried into
        // the next as a held button.
        Qt::MouseButtons held = Qt::NoButton;
        // Empty parts are skipped, but a part made of blanks alone would leave nothing for at(0)
        // below, so each step needs its letter.
        for (const QString &step : gesture.split(';', Qt::SkipEmptyParts)) {
            const QString s = step.trimmed();
            const QChar what = s.at(0);
            QString where = s.mid(1).trimmed();
            int page = 1;
            // Page numbers count from 1, and 1 is assumed. "p 2:50,50" gives page 2 and the point
            // (50,50) in that page's own view pixels.
            if (where.contains(':')) {
                page = where.section(':', 0, 0).toInt();
                where = where.section(':', 1);
            }
            // The point may lie outside the page, even at negative coordinates: rows such as "r
            // 450,350" or "p -60,10" depend on the position being passed on unclamped, so that the
            // tool does the clamping.
            const QPoint pos = viewportPos(view(), page, QPoint(where.section(',', 0, 0).toInt(),
                                                                 where.section(',', 1, 1).toInt()));
            // Qt's convention for the held buttons is kept in each branch: a press already
            // includes its own button, a release no longer does, and a move has no button of its
            // own but reports those held.
            if (what == 'p') {
                held = Qt::LeftButton;
                send(view(), QEvent::MouseButtonPress, pos, Qt::LeftButton, held);
            } else if (what == 'm') {
                send(view(), QEvent::MouseMove, pos, Qt::NoButton, held);
            } else if (what == 'r') {
                held = Qt::NoButton;
                // Sent with held already cleared, as a real release would report it.
                send(view(), QEvent::MouseButtonRelease, pos, Qt::LeftButton, held);
            } else if (what == 'R') {
                // Sends the press and release of one right click and leaves held alone. A row can
                // therefore right-click in the middle of a left drag, without a left release, to
                // see whether the shape is completed.
                send(view(), QEvent::MouseButtonPress, pos, Qt::RightButton, Qt::RightButton);
                send(view(), QEvent::MouseButtonRelease, pos, Qt::RightButton, Qt::NoButton);
            } else if (what == 'd') {
                // Sends the double click and its release without the ordinary click that comes
                // before it on a real desktop. Rows that need that first click write it out, as in
                // "p 100,100; r 100,100; d 100,100".
                send(view(), QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
                send(view(), QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
                held = Qt::NoButton;
            }
        }
    }
};

// Turns a point list into text such as "(100,100) (200,150)" for failure messages, where a bare
// comparison of vectors would not show the points.
QString describe(const QVector<QPoint> &points)
{
    QStringList parts;
    for (const QPoint &p : points)
        parts << QString("(%1,%2)").arg(p.x()).arg(p.y());
    return parts.join(' ');
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the test of the same name, which then runs once for each row; renaming one of the pair
// without the other loses the rows.
class tst_DocViewAnnot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void arrowWings_data();
    void arrowWings();
    void noteBoxCallout_data();
    void noteBoxCallout();
    void segmentClipping_data();
    void segmentClipping();

    void gestures_data();
    void gestures();
    void previewWhileDrawing_data();
    void previewWhileDrawing();
    void linkAreaOnlyEmitsTheSignal();
    void withoutStyleNothingHappens();
    void textBoxOpensTheEditorAndCommits();
    void textBoxDraggedPastTheEdgeStopsThere();
    void noteBoxGoesTipThenBoxThenCommit();
    void noteBoxTakesTextTypedBeforeItsPlace_data();
    void noteBoxTakesTextTypedBeforeItsPlace();
    void noteBoxStaysOnThePage();
    void noteBoxAtASmallZoomStaysOnThePage();
    void noteBoxToolGoesOnAfterABox();
    void typedTextSurvives_data();
    void typedTextSurvives();
    void pickingAnotherKindKeepsTheBox_data();
    void pickingAnotherKindKeepsTheBox();
    void finishingBeforeSavingCommits();
    void finishedShapeStaysUntilThePageIsRendered();
    void frameSavingCommitsTheOpenBox();
    void drawingCursorFollowsTheKind();

    void realManagerDrawsARedRectangle();
    void realManagerMovesItAndTheCopyKeepsIt();
};

// Runs once before the tests. The scale is fixed at 96 dpi so that expected pixel values do not
// depend on the screen. The point list is registered by type because QSignalSpy has to store it as
// an argument of addLinkAnnot.
void tst_DocViewAnnot::initTestCase()
{
    MXUtil_setScaleDpi(96);
    qRegisterMetaType<QVector<QPoint>>();
}

// ---- geometry --------------------------------------------------------------

void tst_DocViewAnnot::arrowWings_data()
{
    QTest::addColumn<QPoint>("tip");
    QTest::addColumn<QPoint>("tail");
    QTest::addColumn<float>("factor");
    QTest::addColumn<QPoint>("wing1");
    QTest::addColumn<QPoint>("wing2");
    // The wings lie 10 back along the shaft, with 6 to one side and 5 to the other. The uneven
    // pair is the exact integer result, and stored arrows are compared pixel for pixel, so a
    // change in rounding shows up here first.
    QTest::newRow("shaft to the right") << QPoint(0, 0) << QPoint(10, 0) << 1.0f << QPoint(10, 6) << QPoint(10, -5);
    QTest::newRow("shaft downwards") << QPoint(0, 0) << QPoint(0, 10) << 1.0f << QPoint(-6, 10) << QPoint(5, 10);
    // The same head on a shaft pointing the other way: from the tip (200,100) back towards
    // (100,100) gives x = 190, with 94 and 105 across. The arrow rows of gestures() expect these
    // numbers again.
    QTest::newRow("stored width 2") << QPoint(200, 100) << QPoint(100, 100) << 1.0f << QPoint(190, 94)
                                    << QPoint(190, 105);
    // With tip and tail equal there is no direction, so both wings fall on the tip instead of
    // coming from a division by zero.
    QTest::newRow("zero shaft has no head") << QPoint(7, 9) << QPoint(7, 9) << 1.0f << QPoint(7, 9) << QPoint(7, 9);
}

void tst_DocViewAnnot::arrowWings()
{
    QFETCH(QPoint, tip);
    QFETCH(QPoint, tail);
    QFETCH(float, factor);
    QFETCH(QPoint, wing1);
    QFETCH(QPoint, wing2);
    MXDocViewScene view;
    MXDocViewAnnot tool(&view);
    // The starting value matches no row, so a call that leaves the wings unset fails even for the
    // zero shaft.
    QPoint w1(-99, -99), w2(-99, -99);
    tool.calcArrowPoint(tip, tail, w1, w2, factor);
    QCOMPARE(w1, wing1);
    QCOMPARE(w2, wing2);
}

void tst_DocViewAnnot::noteBoxCallout_data()
{
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<float>("scale");
    QTest::addColumn<QPoint>("edge");
    QTest::addColumn<QPoint>("elbow");
    // Box 146 x 50 at (0, 0): midpoints top (73,0), left (0,25), right
    // (146,25), bottom (73,50).
    QTest::newRow("far left, middle height") << QPoint(-200, 25) << QPoint(0, 0) << 1.0f << QPoint(0, 25)
                                             << QPoint(-100, 25);
    // From (24,-24) the top midpoint (73,0) is 49 across and 24 down, the left one (0,25) is 24
    // across and 49 down: equal distances. The row fixes which edge wins. The elbow then sits
    // straight above the midpoint, halfway up to the anchor: -24 / 2 = -12.
    QTest::newRow("top and left tie: top wins") << QPoint(24, -24) << QPoint(0, 0) << 1.0f << QPoint(73, 0)
                                                << QPoint(73, -12);
    // The mirrored tie: (122,74) is as far from (146,25) as from (73,50). The elbow's y is (74 +
    // 50) / 2 = 62.
    QTest::newRow("right and bottom tie: bottom wins") << QPoint(122, 74) << QPoint(0, 0) << 1.0f << QPoint(73, 50)
                                                       << QPoint(73, 62);
    // Halfway between -41 and 0 is -20.5, and the expected -20 shows that the half is cut towards
    // zero.
    QTest::newRow("above: vertical elbow") << QPoint(80, -41) << QPoint(0, 0) << 1.0f << QPoint(73, 0)
                                           << QPoint(73, -20);
    // The box grows with the scale to 292 x 100, so its right midpoint is (292,50). The elbow lies
    // halfway to the anchor: (500 + 292) / 2 = 396.
    QTest::newRow("zoom 2 box, right side") << QPoint(500, 60) << QPoint(0, 0) << 2.0f << QPoint(292, 50)
                                            << QPoint(396, 50);
}

void tst_DocViewAnnot::noteBoxCallout()
{
    QFETCH(QPoint, anchor);
    QFETCH(QPoint, corner);
    QFETCH(float, scale);
    QFETCH(QPoint, edge);
    QFETCH(QPoint, elbow);
    MXDocViewScene view;
    MXDocViewAnnot tool(&view);
    QPoint e, b, w1, w2;
    tool.calcNoteBoxLinePoint(anchor, corner, e, b, w1, w2, scale);
    QCOMPARE(e, edge);
    QCOMPARE(b, elbow);
    // The head at the anchor points back along the leader, 12 long.
    QPoint a1, a2;
    // The head is computed again from anchor and elbow, not from anchor and box edge, because the
    // leader leaves the anchor along its first part.
    tool.calcArrowPoint(anchor, elbow, a1, a2, 1.0f);
    QCOMPARE(w1, a1);
    QCOMPARE(w2, a2);
    // Guards against both calculations agreeing on "no head", which the two comparisons above
    // would accept.
    QVERIFY(w1 != anchor);

    // An anchor on the box edge has no direction: no head, and no
    // undefined arithmetic.
    tool.calcNoteBoxLinePoint(QPoint(0, 25), QPoint(0, 0), e, b, w1, w2, 1.0f);
    QCOMPARE(b, QPoint(0, 25));
    QCOMPARE(w1, QPoint(0, 25));
    QCOMPARE(w2, QPoint(0, 25));
}

void tst_DocViewAnnot::segmentClipping_data()
{
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QPoint>("out1");
    QTest::addColumn<QPoint>("out2");
    // Covers 0 to 99 both ways, since QRect counts its last pixel. Ends at 99 are still inside; a
    // cut end lands at 100 or at -1.
    const QRect r(0, 0, 100, 100);
    QTest::newRow("both ends inside") << QPoint(10, 10) << QPoint(50, 60) << r << QPoint(10, 10) << QPoint(50, 60);
    QTest::newRow("ends on the edges count as inside") << QPoint(0, 0) << QPoint(99, 99) << r << QPoint(0, 0)
                                                       << QPoint(99, 99);
    QTest::newRow("exit right ends one pixel outside") << QPoint(50, 50) << QPoint(150, 50) << r << QPoint(50, 50)
                                                       << QPoint(100, 50);
    // The line drops 100 while moving 20 to the right. It reaches y = 100 halfway down, where x =
    // 50 + 10 = 60.
    QTest::newRow("exit diagonally through the bottom") << QPoint(50, 50) << QPoint(70, 150) << r << QPoint(50, 50)
                                                        << QPoint(60, 100);
    QTest::newRow("entry from the left") << QPoint(-50, 50) << QPoint(50, 50) << r << QPoint(-1, 50)
                                         << QPoint(50, 50);
    QTest::newRow("both outside, across") << QPoint(-50, 50) << QPoint(150, 50) << r << QPoint(-1, 50)
                                          << QPoint(100, 50);
    QTest::newRow("both outside, top to bottom") << QPoint(50, -50) << QPoint(50, 150) << r << QPoint(50, -1)
                                                 << QPoint(50, 100);
    // The same line as in the row before last but one, travelled backwards, gives the same result:
    // with both ends outside, the left cut comes first whatever the direction.
    QTest::newRow("both outside, right to left") << QPoint(150, 50) << QPoint(-50, 50) << r << QPoint(-1, 50)
                                                 << QPoint(100, 50);
    // A line that misses the rectangle gives (0,0) twice, the same answer as an invalid rectangle.
    // Callers cannot tell this from a cut at the origin by the points alone.
    QTest::newRow("both outside, missing") << QPoint(-50, -50) << QPoint(-10, -20) << r << QPoint(0, 0)
                                           << QPoint(0, 0);
    QTest::newRow("invalid rectangle") << QPoint(10, 10) << QPoint(20, 20) << QRect() << QPoint(0, 0)
                                       << QPoint(0, 0);
}

void tst_DocViewAnnot::segmentClipping()
{
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    QFETCH(QRect, rect);
    QFETCH(QPoint, out1);
    QFETCH(QPoint, out2);
    MXDocViewScene view;
    MXDocViewAnnot tool(&view);
    // Seeded with (5,5) so that the (0,0) expected for a miss has to be written by the call and
    // cannot be a leftover.
    QPoint o1(5, 5), o2(5, 5);
    tool.getLineRectIntersectPos(a, b, rect, o1, o2);
    QCOMPARE(o1, out1);
    QCOMPARE(o2, out2);
}

// ---- the drawing tool --------------------------------------------------------

void tst_DocViewAnnot::gestures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotate");
    QTest::addColumn<int>("scroll");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QVector<QPoint>>("stored");

    using P = QVector<QPoint>;
    // A rectangle is stored as the press point and the release point; the move in between adds
    // nothing.
    QTest::newRow("rectangle") << 1 << 1.0f << 0 << 0 << "p 100,100; m 150,120; r 200,150"
                               << P{{100, 100}, {200, 150}};
    // A 400 x 300 page has its last pixel at (399,299), and a dragged corner stops there. Lines
    // behave differently: they are cut, not clamped, and end at 400.
    QTest::newRow("rectangle past the corner is clamped")
        << 1 << 1.0f << 0 << 0 << "p 350,250; m 420,330; r 450,350" << P{{350, 250}, {399, 299}};
    // The second point ends up above and left of the first. The pair is stored as drawn, not
    // sorted into top-left and bottom-right.
    QTest::newRow("ellipse past the top left is clamped") << 4 << 1.0f << 0 << 0 << "p 50,40; m 0,0; r -30,-20"
                                                          << P{{50, 40}, {0, 0}};
    QTest::newRow("rectangle without a drag") << 1 << 1.0f << 0 << 0 << "p 30,30; r 30,30" << P{{30, 30}, {30, 30}};
    QTest::newRow("line") << 5 << 1.0f << 0 << 0 << "p 10,10; m 50,30; r 100,50" << P{{10, 10}, {100, 50}};
    // Halfway along the drag x reaches 400, and there y is 100 + 50 = 150. Cutting keeps the
    // slope; clamping each coordinate by itself would give (399,200) and bend the line.
    QTest::newRow("line cut at the right edge") << 5 << 1.0f << 0 << 0 << "p 300,100; r 500,200"
                                                << P{{300, 100}, {400, 150}};
    QTest::newRow("level line off the page is cut, not lost")
        << 5 << 1.0f << 0 << 0 << "p 300,100; r 500,100" << P{{300, 100}, {400, 100}};
    // Four points are stored: the tail, the tip and the two wings as calcArrowPoint gives them for
    // tip (200,100) and tail (100,100).
    QTest::newRow("arrow gets its head") << 6 << 1.0f << 0 << 0 << "p 100,100; m 150,100; r 200,100"
                                         << P{{100, 100}, {200, 100}, {190, 94}, {190, 105}};
    // An arrow without length has no direction and is dropped, while a rectangle or an ellipse of
    // one point is a different matter: the rectangle row above is stored.
    QTest::newRow("arrow without a drag makes nothing") << 6 << 1.0f << 0 << 0 << "p 100,100; r 100,100" << P{};
    // Each pair of points is one segment: (10,10) to (20,10), then (20,10) to (20,20). The release
    // adds a last pair running back to the point before it, so a stroke of three points gives six
    // entries.
    QTest::newRow("ink gives segment pairs") << 0 << 1.0f << 0 << 0 << "p 10,10; m 20,10; r 20,20"
                                             << P{{10, 10}, {20, 10}, {20, 10}, {20, 20}, {20, 20}, {20, 10}};
    QTest::newRow("print mask") << 2 << 1.0f << 0 << 0 << "p 10,10; r 50,40" << P{{10, 10}, {50, 40}};
    // Drawn from right to left: the points keep that order here too.
    QTest::newRow("display mask") << 3 << 1.0f << 0 << 0 << "p 60,10; r 20,40" << P{{60, 10}, {20, 40}};
    // Each click adds a vertex. The double click lands on the last one and closes the shape
    // without storing (100,100) a second time.
    QTest::newRow("polygon ends on a double click")
        << 9 << 1.0f << 0 << 0
        << "p 10,10; r 10,10; m 100,10; p 100,10; r 100,10; m 100,100; p 100,100; r 100,100; d 100,100"
        << P{{10, 10}, {100, 10}, {100, 100}};
    // The click on page 2 in the middle of the gesture neither adds a vertex nor ends the
    // polyline; page 1 still takes the double click.
    QTest::newRow("polyline ignores clicks on another page")
        << 10 << 1.0f << 0 << 0 << "p 10,10; r 10,10; m 100,10; p 100,10; r 100,10; p 2:50,50; r 2:50,50; d 100,10"
        << P{{10, 10}, {100, 10}};
    QTest::newRow("cloud keeps its vertices") << 12 << 1.0f << 0 << 0
                                              << "p 10,10; r 10,10; m 60,10; p 60,10; r 60,10; m 60,60; p 60,60; "
                                                 "r 60,60; d 60,60"
                                              << P{{10, 10}, {60, 10}, {60, 60}};
    // There is no left release in this gesture: the right click takes its place and the shape is
    // stored with the last position.
    QTest::newRow("right click completes a rectangle") << 1 << 1.0f << 0 << 0 << "p 10,10; m 60,50; R 60,50"
                                                       << P{{10, 10}, {60, 50}};
    // The right click at (50,50) neither ends the polygon nor adds a vertex, so the left click at
    // the same place still counts as the second point.
    QTest::newRow("right click does nothing to a polygon")
        << 9 << 1.0f << 0 << 0 << "p 10,10; r 10,10; m 50,50; R 50,50; p 50,50; r 50,50; d 50,50"
        << P{{10, 10}, {50, 50}};
    // The press decides the page. With none under it, the later move and release over page 1 have
    // nothing to continue.
    QTest::newRow("press off every page starts nothing") << 1 << 1.0f << 0 << 0 << "p -60,10; m 20,20; r 30,30"
                                                         << P{};

    // Zoom 2, scrolled into the page: view pixels halve, halves round up.
    QTest::newRow("zoom 2 rectangle") << 1 << 2.0f << 0 << 150 << "p 201,301; m 300,400; r 401,501"
                                      << P{{101, 151}, {201, 251}};
    // The page is 800 x 600 view pixels here, so the drag is clamped to (799,599) first and halved
    // afterwards: 399.5 and 299.5 round up to 400 and 300. At zoom 1 the same clamp gives 399 and
    // 299.
    QTest::newRow("zoom 2 rectangle clamped") << 1 << 2.0f << 0 << 150 << "p 700,500; r 900,700"
                                              << P{{350, 250}, {400, 300}};
    // In view pixels the line crosses x = 800 halfway, at y = 400, and is halved afterwards to
    // (400,200).
    QTest::newRow("zoom 2 line cut") << 5 << 2.0f << 0 << 150 << "p 600,300; r 1000,500" << P{{300, 150}, {400, 200}};
    QTest::newRow("zoom 2 arrow head stays 12 at width 2")
        << 6 << 2.0f << 0 << 150 << "p 200,200; r 400,200" << P{{100, 100}, {200, 100}, {190, 94}, {190, 105}};

    // A quarter turn: the page is 300 wide and 400 high on screen; view
    // (x, y) is physical (y, 300 - x).
    QTest::newRow("turned rectangle") << 1 << 1.0f << 90 << 0 << "p 10,20; r 110,70" << P{{20, 290}, {70, 190}};
    // On the turned page the lower edge on screen is at y = 400. The cut end (100,400) becomes
    // (400, 300 - 100) = (400,200), so the cut is made on screen and converted after it.
    QTest::newRow("turned line cut at the bottom") << 5 << 1.0f << 90 << 0 << "p 100,300; r 100,500"
                                                   << P{{300, 200}, {400, 200}};
    // Without a move there is one segment from press to release and then the pair running back:
    // (10,10) becomes (10,290) and (20,10) becomes (10,280).
    QTest::newRow("turned ink") << 0 << 1.0f << 90 << 0 << "p 10,10; r 20,10"
                                << P{{10, 290}, {10, 280}, {10, 280}, {10, 290}};
}

// Runs one gesture and compares the exact points handed to the manager. An empty list in the row
// means that nothing at all may be stored.
void tst_DocViewAnnot::gestures()
{
    QFETCH(int, kind);
    QFETCH(float, zoom);
    QFETCH(int, rotate);
    QFETCH(int, scroll);
    QFETCH(QString, gesture);
    QFETCH(QVector<QPoint>, stored);
    Drawing d(kind, zoom, rotate);
    if (scroll)
        d.view().verticalScrollBar()->setValue(d.view().verticalScrollBar()->value() + scroll);
    QSignalSpy links(&d.view(), &MXDocViewScene::addLinkAnnot);
    d.run(gesture);
    // Link areas are reported through this signal instead of the manager. None of the kinds in the
    // table may use that way.
    QCOMPARE(links.count(), 0);
    if (stored.isEmpty()) {
        QCOMPARE(d.annots->added.size(), 0);
        return;
    }
    QCOMPARE(d.annots->added.size(), 1);
    QVERIFY2(d.annots->added.first().points == stored, qPrintable(describe(d.annots->added.first().points)));
    QCOMPARE(d.annots->added.first().page, 1);
    // The tool has to be idle again after storing, or the next press would be taken as part of the
    // old shape.
    QVERIFY(!d.tool()->isDrawing());
    if (kind == ANNOT_PRINT_MASK || kind == ANNOT_DISPLAY_MASK) {
        // The masks of the kind stay outlined.
        QCOMPARE(d.annots->loads, 1);
    }
}

void tst_DocViewAnnot::previewWhileDrawing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QPoint>("stroked");
    QTest::addColumn<QPoint>("clear");
    // Points in page 1's view pixels; the gesture stops before it ends.
    QTest::newRow("rectangle edge") << 1 << "p 100,100; m 200,160" << QPoint(150, 100) << QPoint(150, 130);
    // The ellipse touches the top of its frame in the middle, at x = 150, while the corner of the
    // frame stays empty. A rectangle drawn by mistake would colour (101,101).
    QTest::newRow("ellipse top") << 4 << "p 100,100; m 200,160" << QPoint(150, 100) << QPoint(101, 101);
    QTest::newRow("line middle") << 5 << "p 100,100; m 200,160" << QPoint(150, 130) << QPoint(150, 100);
    // The wing runs from the tip (200,100) to (190,94) and passes close to (194,96), well away
    // from the shaft's own row.
    QTest::newRow("arrow wing") << 6 << "p 100,100; m 200,100" << QPoint(194, 96) << QPoint(150, 110);
    QTest::newRow("polygon rubber band") << 9 << "p 100,100; r 100,100; m 200,100" << QPoint(150, 100)
                                         << QPoint(150, 110);
    // The drag ends at x = 600, beyond the page's 400. The right edge has to appear at the last
    // page pixel, 399, with nothing drawn past it.
    QTest::newRow("kept on its page") << 1 << "p 300,200; m 600,280" << QPoint(399, 250) << QPoint(405, 250);
    // The point (-1,-1) stands for "no stroke expected"; the test then checks just the clear
    // point.
    QTest::newRow("handwriting draws nothing") << 11 << "p 100,100; m 200,160" << QPoint(-1, -1)
                                               << QPoint(150, 100);
}

void tst_DocViewAnnot::previewWhileDrawing()
{
    QFETCH(int, kind);
    QFETCH(QString, gesture);
    QFETCH(QPoint, stroked);
    QFETCH(QPoint, clear);
    Drawing d(kind);
    d.style.strokeColor = QColor(0, 0, 255);
    d.style.lineWidth = 3;
    d.run(gesture);
    // The gestures stop before the shape is complete, so what shows in the picture is the tool's
    // preview and not a stored annotation.
    QVERIFY(d.tool()->isDrawing());
    const QImage shot = ViewTest::grabViewport(d.view());
    // The fake pages are never this blue.
    auto blue = [&](QPoint p) {
        // Loose limits instead of an exact colour leave room for antialiased edges.
        const QColor c = shot.pixelColor(viewportPos(d.view(), 1, p));
        return c.blue() > 220 && c.red() < 60 && c.green() < 60;
    };
    if (stroked != QPoint(-1, -1))
        QVERIFY(blue(stroked));
    QVERIFY(!blue(clear));
    QCOMPARE(d.annots->added.size(), 0);
}

void tst_DocViewAnnot::linkAreaOnlyEmitsTheSignal()
{
    // At zoom 2 the drag from (20,20) to (120,80) has to be reported in page pixels, as (10,10)
    // and (60,40).
    Drawing d(ANNOT_LINK, 2.0f);
    QSignalSpy links(&d.view(), &MXDocViewScene::addLinkAnnot);
    QSignalSpy finished(&d.view(), &MXDocViewScene::annotFinished);
    d.run("p 20,20; m 60,60; r 120,80");
    QCOMPARE(links.count(), 1);
    QCOMPARE(links.first().at(0).value<QVector<QPoint>>(), (QVector<QPoint>{{10, 10}, {60, 40}}));
    QCOMPARE(links.first().at(1).toInt(), 1);
    // A click without a drag is no area.
    d.run("p 30,30; r 30,30");
    QCOMPARE(links.count(), 1);
    QCOMPARE(d.annots->added.size(), 0);
    // A link area is handed on by the signal alone, so the view must not announce a finished
    // annotation for it, with or without a drag.
    QCOMPARE(finished.count(), 0);
}

void tst_DocViewAnnot::withoutStyleNothingHappens()
{
    // The manager has no style record here. A press, move, release and right click have to pass
    // without a shape, a signal or a tool left in the drawing state.
    Drawing d(ANNOT_RECT, 1.0f, 0, false);
    QSignalSpy finished(&d.view(), &MXDocViewScene::annotFinished);
    d.run("p 10,10; m 50,50; r 60,60; R 60,60");
    QCOMPARE(d.annots->added.size(), 0);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!d.tool()->isDrawing());
}

void tst_DocViewAnnot::textBoxOpensTheEditorAndCommits()
{
    Drawing d(ANNOT_TEXT);
    QSignalSpy finished(&d.view(), &MXDocViewScene::annotFinished);
    MXTextEditCtrl *editor = d.tool()->textEditor();
    d.run("p 100,100; m 200,150; r 250,180");
    QVERIFY(editor->isVisible());
    QCOMPARE(d.annots->added.size(), 0);
    const QPoint corner = viewportPos(d.view(), 1, QPoint(100, 100));
    // The text area sits 10 to the right and 45 below the editor's own corner. Placing the whole
    // editor that much up and left puts the text exactly where the box was dragged.
    QCOMPARE(editor->pos(), corner - QPoint(10, 45));
    // Both end pixels count: from 100 to 250 is 151 wide, from 100 to 180 is 81 high.
    QCOMPARE(editor->textArea()->size(), QSize(151, 81));

    // Bold is switched on through the button, so the stored style has to pick it up from the
    // editor at commit time; the test leaves the style record alone.
    QTest::mouseClick(editor->boldButton(), Qt::LeftButton);
    QTest::keyClicks(editor->textArea(), "first");
    QTest::keyClick(editor->textArea(), Qt::Key_Return);
    QTest::keyClicks(editor->textArea(), "second");
    // The next click on the page commits.
    d.run("p 300,250; r 300,250");
    QVERIFY(!editor->isVisible());
    QCOMPARE(d.annots->added.size(), 1);
    const RecordingAnnotManager::Added &box = d.annots->added.first();
    // The box is stored from the drag. The committing click at (300,250) leaves no trace in the
    // points.
    QCOMPARE(box.points, (QVector<QPoint>{{100, 100}, {250, 180}}));
    QCOMPARE(box.style.textLines, (QStringList{"first", "second"}));
    QVERIFY(box.style.bold);
    QCOMPARE(box.style.fontSize, 11);
    QCOMPARE(box.style.fontFamily, editor->getTextFont());
    QCOMPARE(finished.count(), 1);
    // The click that committed started nothing new.
    QVERIFY(!d.tool()->isDrawing());
}

void tst_DocViewAnnot::textBoxDraggedPastTheEdgeStopsThere()
{
    Drawing d(ANNOT_TEXT);
    d.run("p 300,200; m 450,350; r 500,400");
    QTest::keyClicks(d.tool()->textEditor()->textArea(), "x");
    // Commits without a further click, the way a save does. The drag to (500,400) is stored as
    // (399,299), the page's last pixel.
    d.view().finishenAnnotAction();
    QCOMPARE(d.annots->added.size(), 1);
    QCOMPARE(d.annots->added.first().points, (QVector<QPoint>{{300, 200}, {399, 299}}));
}

void tst_DocViewAnnot::noteBoxGoesTipThenBoxThenCommit()
{
    Drawing d(ANNOT_NOTE_BOX);
    MXTextEditCtrl *editor = d.tool()->textEditor();
    // Tip, then the box corner follows the mouse; the second click's own
    // position is not used.
    d.run("p 50,50; r 50,50; m 100,70; m 120,80");
    QVERIFY(!editor->isVisible());
    d.run("p 300,250; r 300,250");
    QVERIFY(editor->isVisible());
    const QPoint anchor = viewportPos(d.view(), 1, QPoint(50, 50));
    const QPoint corner = viewportPos(d.view(), 1, QPoint(120, 80));
    QCOMPARE(editor->pos(), corner - QPoint(10, 45));
    // The height of 95 is the 45 above the text area plus the box height of 50. The width of 300
    // is more than the box's 146, so it cannot be used to work out the box.
    QCOMPARE(editor->size(), QSize(300, 95));
    MXNoteBoxCtrl *callout = d.tool()->noteBox();
    QCOMPARE(callout->point(0), anchor);
    QCOMPARE(callout->point(2), corner + QPoint(0, 25)); // the left edge's middle
    // The elbow lies halfway between the tip and the left edge in x, at the height of the edge's
    // middle: x = (50 + 120) / 2 = 85 on the page.
    QCOMPARE(callout->point(1), QPoint((anchor.x() + corner.x()) / 2, corner.y() + 25));

    // The callout is drawn in red (a one-pixel antialiased line shares
    // its colour between two rows).
    const QImage shot = ViewTest::grabViewport(d.view());
    const QPoint onLeader = callout->point(1) + QPoint(5, 0);
    const QColor a = shot.pixelColor(onLeader);
    const QColor b = shot.pixelColor(onLeader - QPoint(0, 1));
    // Takes whichever of the two rows has more red, because the antialiased line may fall mostly
    // into either.
    const QColor &mid = a.red() > b.red() ? a : b;
    QVERIFY2(mid.red() >= 140 && mid.red() - mid.green() >= 80, qPrintable(mid.name()));

    QTest::keyClicks(editor->textArea(), "note");
    d.run("p 300,250; r 300,250");
    QVERIFY(!editor->isVisible());
    // The callout's points are back at zero after the commit, so the red outline does not stay
    // over the stored note.
    QCOMPARE(callout->point(0), QPoint(0, 0));
    QCOMPARE(d.annots->added.size(), 1);
    // In order: tip, box corner, opposite corner (120 + 146, 80 + 50), middle of the left edge,
    // elbow; the two wings follow. This order is what the manager receives, so the list is
    // compared as a whole.
    QVector<QPoint> expected{{50, 50}, {120, 80}, {266, 130}, {120, 105}, {85, 105}};
    QPoint w1, w2;
    d.tool()->calcArrowPoint(QPoint(50, 50), QPoint(85, 105), w1, w2, 1.0f);
    expected << w1 << w2;
    QVERIFY2(d.annots->added.first().points == expected, qPrintable(describe(d.annots->added.first().points)));
    QCOMPARE(d.annots->added.first().style.textLines, QStringList{"note"});
}

// Typing after the tip's click, before the box's: the box is placed where
// its outline shows (beside the tip until the pointer moves) and keeps
// every key.
void tst_DocViewAnnot::noteBoxTakesTextTypedBeforeItsPlace_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QPoint>("corner");
    QTest::newRow("pointer moved") << "p 50,50; r 50,50; m 100,70; m 120,80" << QPoint(120, 80);
    // Without a move the box goes 20 right and 20 below the tip: (50,50) gives (70,70).
    QTest::newRow("pointer still") << "p 50,50; r 50,50" << QPoint(70, 70);
}

void tst_DocViewAnnot::noteBoxTakesTextTypedBeforeItsPlace()
{
    QFETCH(QString, gesture);
    QFETCH(QPoint, corner);
    Drawing d(ANNOT_NOTE_BOX);
    d.view().show();
    // Keyboard focus depends on an active window. Without this wait the focus checks below could
    // fail although the tool works.
    QVERIFY(QTest::qWaitForWindowActive(&d.view()));
    MXTextEditCtrl *editor = d.tool()->textEditor();
    d.run(gesture);
    QVERIFY(!editor->isVisible());
    // The outline shows where the box will go before it is placed.
    const QImage shot = ViewTest::grabViewport(d.view());
    // A point on the top edge of the outline, 60 from its corner and so clear of the corner and of
    // the leader.
    const QPoint outline = viewportPos(d.view(), 1, corner + QPoint(60, 0));
    const QColor a = shot.pixelColor(outline);
    const QColor b = shot.pixelColor(outline - QPoint(0, 1));
    const QColor &c = a.red() - a.green() > b.red() - b.green() ? a : b;
    QVERIFY2(c.red() >= 140 && c.red() - c.green() >= 80, qPrintable(c.name()));

    // The first key reaches the page view: it places the box and goes
    // into it; the box has the focus for the keys after it.
    QTest::keyClick(&d.view(), 'n');
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->textArea()->toPlainText(), QStringLiteral("n"));
    QCOMPARE(editor->pos(), viewportPos(d.view(), 1, corner) - QPoint(10, 45));
    // Focus may arrive through the event loop, so it is waited for and not checked at once. The
    // next keys go to whatever widget has the focus, which is the point of the test.
    QTRY_VERIFY_WITH_TIMEOUT(editor->textArea()->hasFocus(), 30000);
    QTest::keyClicks(QApplication::focusWidget(), "otes");
    d.run("p 300,250; r 300,250");
    QCOMPARE(d.annots->added.size(), 1);
    QCOMPARE(d.annots->added.first().style.textLines, QStringList{"notes"});
    // The first two points are the tip and the corner; the remaining ones follow from them and are
    // checked in noteBoxGoesTipThenBoxThenCommit.
    QCOMPARE(d.annots->added.first().points.mid(0, 2), (QVector<QPoint>{{50, 50}, corner}));
}

// A box placed near the page's corner is moved in to lie whole on it.
void tst_DocViewAnnot::noteBoxStaysOnThePage()
{
    Drawing d(ANNOT_NOTE_BOX);
    MXTextEditCtrl *editor = d.tool()->textEditor();
    d.run("p 50,50; r 50,50; m 390,290; p 390,290; r 390,290");
    QVERIFY(editor->isVisible());
    // A 146 x 50 box that ends at the page's corner starts at (254,250), although the click was at
    // (390,290).
    const QPoint corner(kPage.width() - 146, kPage.height() - 50);
    QCOMPARE(editor->pos(), viewportPos(d.view(), 1, corner) - QPoint(10, 45));
    QTest::keyClicks(editor->textArea(), "edge");
    d.run("p 300,250; r 300,250");
    QCOMPARE(d.annots->added.size(), 1);
    const QVector<QPoint> points = d.annots->added.first().points;
    // The opposite corner is stored as (400,300), the page size itself: 254 + 146 and 250 + 50.
    QVERIFY2(points.size() > 2 && points.at(1) == corner && points.at(2) == QPoint(kPage.width(), kPage.height()),
        qPrintable(describe(points)));
}

// At a small zoom the editor keeps its least size, taller than the box is
// at that zoom: a box placed at the page's bottom edge is moved up so that
// what is drawn, and typed, lies whole on the page.
void tst_DocViewAnnot::noteBoxAtASmallZoomStaysOnThePage()
{
    Drawing d(ANNOT_NOTE_BOX, 0.7f);
    MXTextEditCtrl *editor = d.tool()->textEditor();
    // The page is 280 x 210 view pixels at this zoom.
    d.run("p 30,30; r 30,30; m 270,205; p 270,205; r 270,205");
    QVERIFY(editor->isVisible());
    const QPoint corner = editor->pos() + QPoint(10, 45);
    // Measured with the text area's minimum size, since the scaled box would be just 50 x 0.7 = 35
    // high and would hide an overlap with the page's edge.
    const QRect drawn(corner, editor->textArea()->minimumSize());
    const QRect page(viewportPos(d.view(), 1, QPoint(0, 0)), d.view().getPageArea(1).size());
    QVERIFY2(page.contains(drawn),
        qPrintable(QStringLiteral("box %1,%2 %3x%4 on a page to %5,%6")
                       .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                       .arg(page.right()).arg(page.bottom())));
    // The box is moved up just far enough to end on the page's last row, no further.
    QCOMPARE(drawn.bottom(), page.bottom());
    QTest::keyClicks(editor->textArea(), "edge");
    d.run("p 100,100; r 100,100");
    QCOMPARE(d.annots->added.size(), 1);
    const QVector<QPoint> points = d.annots->added.first().points;
    // The stored corner is where the box was drawn.
    QVERIFY2(points.size() > 2 && qAbs(points.at(1).y() - qRound((drawn.top() - page.top()) / 0.7)) <= 1,
        qPrintable(describe(points)));
}

// The view alone keeps its tool after a box: a click and typing make the
// next box; no key goes into the hidden editor of the box before.
void tst_DocViewAnnot::noteBoxToolGoesOnAfterABox()
{
    Drawing d(ANNOT_NOTE_BOX);
    d.view().show();
    QVERIFY(QTest::qWaitForWindowActive(&d.view()));
    MXTextEditCtrl *editor = d.tool()->textEditor();
    QWidget *port = d.view().viewport();
    const auto click = [&](QPoint onPage) {
        QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, viewportPos(d.view(), 1, onPage));
    };
    click(QPoint(40, 40));
    // The first click sets the tip, the second one at the same place puts the box down beside it.
    click(QPoint(40, 40));
    QVERIFY(editor->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(editor->textArea()->hasFocus(), 30000);
    QTest::keyClicks(editor->textArea(), "one");
    click(QPoint(350, 250));
    QCOMPARE(d.annots->added.size(), 1);
    QVERIFY(!editor->isVisible());
    // The hidden editor has to give up the focus. Otherwise the key sent below would be typed into
    // the old box and open no new one.
    QVERIFY(!editor->textArea()->hasFocus());

    click(QPoint(150, 150));
    // The key is sent to the focused widget, so there has to be one; a null pointer here would
    // crash the next line instead of failing the test.
    QVERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), 't');
    QVERIFY(editor->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(editor->textArea()->hasFocus(), 30000);
    QTest::keyClicks(QApplication::focusWidget(), "wo");
    // "two" and not "onetwo": the new box starts empty, and the key that opened it is its first
    // letter.
    QCOMPARE(editor->textArea()->toPlainText(), QStringLiteral("two"));
    click(QPoint(350, 250));
    QCOMPARE(d.annots->added.size(), 2);
    QCOMPARE(d.annots->added.last().style.textLines, QStringList{"two"});
}

void tst_DocViewAnnot::typedTextSurvives_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("kept");
    QTest::newRow("wheel notch keeps text") << "wheel" << "keep" << true;
    QTest::newRow("zoom change keeps text") << "zoom" << "keep" << true;
    QTest::newRow("tool change keeps text") << "tool" << "keep" << true;
    QTest::newRow("rotation keeps text") << "rotate" << "keep" << true;
    QTest::newRow("reading mode keeps text") << "mode" << "keep" << true;
    QTest::newRow("view resize keeps text") << "resize" << "keep" << true;
    QTest::newRow("rotation drops an empty box") << "rotate" << "" << false;
    QTest::newRow("wheel drops an empty box") << "wheel" << "" << false;
    QTest::newRow("tool change drops an empty box") << "tool" << "" << false;
    // The one row where typed text is lost: a right click is a deliberate cancel, unlike a scroll
    // or a zoom that happens to close the editor.
    QTest::newRow("right click still cancels") << "right" << "keep" << false;
}

// Opens a text box, types into it, disturbs the view in the way the row names and then checks that
// the editor is closed and the text was stored or dropped.
void tst_DocViewAnnot::typedTextSurvives()
{
    QFETCH(QString, how);
    QFETCH(QString, typed);
    QFETCH(bool, kept);
    Drawing d(ANNOT_TEXT);
    d.run("p 100,100; r 250,180");
    MXTextEditCtrl *editor = d.tool()->textEditor();
    QVERIFY(editor->isVisible());
    QTest::keyClicks(editor->textArea(), typed);
    if (how == "wheel")
        ViewTest::wheel(d.view().viewport(), -120);
    else if (how == "zoom")
        d.fixture.doc.setScale(2.0f);
    else if (how == "tool")
        d.view().setTool(0);
    else if (how == "rotate")
        d.fixture.doc.setRotate(90);
    else if (how == "mode")
        d.view().changeReadMode(2);
    else if (how == "resize")
        d.view().resize(d.view().size() + QSize(120, 80));
    else
        d.run("R 10,10");
    QVERIFY(!editor->isVisible());
    // An empty box leaves no annotation behind, whichever way it is closed.
    QCOMPARE(d.annots->added.size(), kept ? 1 : 0);
    if (kept) {
        // Taken at zoom 1 upright, stored at the same physical place
        // whatever the zoom, rotation, layout or size is now.
        QCOMPARE(d.annots->added.first().points, (QVector<QPoint>{{100, 100}, {250, 180}}));
        QCOMPARE(d.annots->added.first().style.textLines, QStringList{typed});
    }
}

void tst_DocViewAnnot::pickingAnotherKindKeepsTheBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("text box, new record") << int(ANNOT_TEXT) << "p 100,100; r 250,180" << false;
    QTest::newRow("text box, record changed in place") << int(ANNOT_TEXT) << "p 100,100; r 250,180" << true;
    QTest::newRow("note box, new record")
        << int(ANNOT_NOTE_BOX) << "p 50,50; r 50,50; m 100,70; p 100,70; r 100,70" << false;
}

// Picking another kind in the ribbon while typing replaces the style
// record before the tool change reaches the view: the typed box is still
// stored as the kind and style it was started with, and the picked record
// stays the manager's.
void tst_DocViewAnnot::pickingAnotherKindKeepsTheBox()
{
    QFETCH(int, kind);
    QFETCH(QString, gesture);
    QFETCH(bool, inPlace);
    // Declared before the Drawing so that it outlives it; the manager may still point at this
    // record until the Drawing's destructor resets it.
    stAnnotation picked;
    picked.type = ANNOT_RECT;
    Drawing d(kind);
    d.style.strokeColor = QColor(0, 0, 255);
    d.run(gesture);
    QVERIFY(d.tool()->textEditor()->isVisible());
    QTest::keyClicks(d.tool()->textEditor()->textArea(), "typed");
    stAnnotation *after = &picked;
    // Two ways in which the style can change under an open box: the same record gets another type,
    // or the manager is given another record. The tool must rely on neither, so it has to remember
    // the kind and style it started with.
    if (inPlace) {
        d.style.type = ANNOT_RECT;
        after = &d.style;
    } else {
        d.annots->setAnnotationArg(&picked);
    }
    d.view().setTool(5);
    QVERIFY(!d.tool()->textEditor()->isVisible());
    QCOMPARE(d.annots->added.size(), 1);
    QCOMPARE(int(d.annots->added.first().style.type), kind);
    QCOMPARE(d.annots->added.first().style.strokeColor, QColor(0, 0, 255));
    QCOMPARE(d.annots->added.first().style.textLines, QStringList{"typed"});
    // Committing may use the remembered style for a moment, but afterwards the manager has to hold
    // the picked record again, with its type untouched, or the next shape would be drawn as a text
    // box.
    QCOMPARE(d.annots->getAnnotationArg(), after);
    QCOMPARE(int(after->type), int(ANNOT_RECT));
}

void tst_DocViewAnnot::finishingBeforeSavingCommits()
{
    Drawing d(ANNOT_TEXT);
    d.run("p 100,100; r 250,180");
    QTest::keyClicks(d.tool()->textEditor()->textArea(), "saved");
    // The call a save makes first. It stores an open box, and the second call below has to do
    // nothing.
    d.view().finishenAnnotAction();
    QCOMPARE(d.annots->added.size(), 1);
    // Nothing open: nothing more.
    d.view().finishenAnnotAction();
    QCOMPARE(d.annots->added.size(), 1);
}

void tst_DocViewAnnot::finishedShapeStaysUntilThePageIsRendered()
{
    Drawing d(ANNOT_RECT);
    d.style.strokeColor = QColor(0, 0, 255);
    d.style.lineWidth = 4;
    QVERIFY(ViewTest::waitIdle(d.view()));
    // The page must have a finished picture before rendering is held back; otherwise the check for
    // a blank page would have no old picture to find.
    QVERIFY(d.view().pageCache()->hasPageBlockPixmap(1, 1));
    // From here the fake delivers no new picture, which stretches the short time between storing a
    // shape and seeing it rendered until release().
    d.fixture.fake->hold();
    d.run("p 100,100; m 150,150; r 200,200");
    QCOMPARE(d.annots->added.size(), 1);
    // The page is being rendered again: the shape and the old picture show.
    const QImage during = ViewTest::grabViewport(d.view());
    const QColor edge = during.pixelColor(viewportPos(d.view(), 1, QPoint(150, 100)));
    QVERIFY2(edge.blue() > 200 && edge.red() < 80, qPrintable(edge.name()));
    const QColor inside = during.pixelColor(viewportPos(d.view(), 1, QPoint(20, 20)));
    QVERIFY2(inside != QColor(Qt::white), "the page went blank while it is rendered again");
    d.fixture.fake->release();
    QVERIFY(ViewTest::waitIdle(d.view()));
    // The fake page has no annotations of its own: the kept shape is gone.
    const QImage after = ViewTest::grabViewport(d.view());
    QVERIFY(after.pixelColor(viewportPos(d.view(), 1, QPoint(150, 100))).blue() < 200);
}

// Goes through the frame's save() and saveAs() instead of calling the view, so it covers the step
// from the frame to the open editor.
void tst_DocViewAnnot::frameSavingCommitsTheOpenBox()
{
    FrameTest::FramedFake framed(1);
    framed.startView();
    auto *annots = new RecordingAnnotManager(&framed.doc);
    framed.fake->m_annotManager = annots;
    stAnnotation style;
    style.type = ANNOT_TEXT;
    annots->setAnnotationArg(&style);
    MXDocViewScene &view = *framed.view;
    view.setTool(5);
    // Drags out a text box and types into it, leaving it open: the save that follows has to commit
    // it.
    auto openBox = [&view](const QString &text) {
        send(view, QEvent::MouseButtonPress, viewportPos(view, 1, QPoint(100, 100)), Qt::LeftButton, Qt::LeftButton);
        send(view, QEvent::MouseButtonRelease, viewportPos(view, 1, QPoint(250, 180)), Qt::LeftButton, Qt::NoButton);
        QTest::keyClicks(view.annotTool()->textEditor()->textArea(), text);
    };
    // Saving an unchanged document writes nothing, but the box is kept.
    openBox("one");
    // save() answers false because the recording manager does not change the document, yet the
    // typed box must have reached the manager by then.
    QVERIFY(!framed.frame->save());
    QCOMPARE(annots->added.size(), 1);
    openBox("two");
    QVERIFY(framed.frame->saveAs(QStringLiteral("/copies/a.ofd")));
    QCOMPARE(annots->added.size(), 2);
    QCOMPARE(annots->added.last().style.textLines, QStringList{"two"});
    // style is a local that goes away before framed does, so the manager has to let go of it
    // first.
    annots->setAnnotationArg(nullptr);
}

void tst_DocViewAnnot::drawingCursorFollowsTheKind()
{
    // The library and the theme have to be ready before the Drawing is built, because its
    // constructor already sets the tool and with it the cursor.
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme("default"));
    Drawing d(ANNOT_RECT);
    // The theme's pen picture, except for text and note boxes.
    QCOMPARE(d.view().viewport()->cursor().shape(), Qt::BitmapCursor);
    d.style.type = ANNOT_NOTE_BOX;
    // Setting the same tool again makes the view read the changed type; the change to the record
    // alone does not tell the view anything.
    d.view().setTool(5);
    QCOMPARE(d.view().viewport()->cursor().shape(), Qt::CrossCursor);
    // Without a style record the pen picture shows.
    d.annots->setAnnotationArg(nullptr);
    d.view().setTool(5);
    QCOMPARE(d.view().viewport()->cursor().shape(), Qt::BitmapCursor);
}

// ---- the real managers -------------------------------------------------------

namespace {

// A blank PDF page of 400 x 300 page pixels.
bool writeBlankPdf(const QString &path)
{
    // The references count this list from 1, so the order matters. The media box is in points: at
    // 96 dpi, 300 x 96 / 72 = 400 and 225 x 96 / 72 = 300 pixels.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 225] /Resources << >> /Contents 4 0 R >>",
        MirvexTest::pdfStream(QByteArray()),
    };
    return MirvexTest::writeFile(path, MirvexTest::assemblePdf(objects));
}

bool isRedPixel(const QColor &c)
{
    // Accepts slightly mixed reds from antialiasing but no white or grey, since both green and
    // blue have to be low.
    return c.red() > 200 && c.green() < 90 && c.blue() < 90;
}

// Whether the page's own picture has red on the rectangle's top edge.
bool pageHasRedAt(MXDocument &doc, QPoint at)
{
    // The image returned is owned here and freed on return. The area asked for is the whole page
    // at its own size, so a page pixel is also an image pixel. No image counts as "no red".
    QScopedPointer<QImage> page(doc.getPageImage(1, QRectF(0, 0, 400, 300)));
    return page && isRedPixel(page->pixelColor(at));
}

} // namespace

void tst_DocViewAnnot::realManagerDrawsARedRectangle()
{
    MXDocManager::instance();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("blank.pdf");
    QVERIFY(writeBlankPdf(path));
    MXDocument doc;
    QVERIFY(doc.open(path));
    MXDocAnnotManager *annots = doc.getAnnotManager();
    QVERIFY(annots);
    stAnnotation style;
    style.type = ANNOT_RECT;
    style.strokeColor = QColor(255, 0, 0);
    style.lineWidth = 3;
    annots->setAnnotationArg(&style);

    MXDocViewScene view;
    view.show();
    QVERIFY(ViewTest::setViewportSize(view, QSize(800, 600)));
    view.loadDoc(&doc);
    // The test uses the same numbers as view pixels and as page pixels, so the page has to be
    // shown at its own size from here on.
    view.changeZoomMode(4);
    view.initFinished();
    view.setTool(5);
    QVERIFY(ViewTest::waitIdle(view));
    // Created after the setup, so the count belongs to the one shape drawn below.
    QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);
    const QPoint from = viewportPos(view, 1, QPoint(100, 80));
    const QPoint to = viewportPos(view, 1, QPoint(250, 200));
    send(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(added.count(), 1);

    // Right after the release the rectangle shows, before any new block.
    const auto isRed = isRedPixel;
    // Taken without waiting for the renderer: what shows at this moment has to come from the tool
    // or the view, not from a new page block.
    const QImage grabbed = ViewTest::grabViewport(view);
    QVERIFY(isRed(grabbed.pixelColor(viewportPos(view, 1, QPoint(175, 80)))));
    QVERIFY(ViewTest::waitIdle(view));
    const QImage settled = ViewTest::grabViewport(view);
    QVERIFY(isRed(settled.pixelColor(viewportPos(view, 1, QPoint(175, 80)))));
    // The middle of the left edge, halfway between y = 80 and y = 200. Two edges together rule out
    // a single line.
    QVERIFY(isRed(settled.pixelColor(viewportPos(view, 1, QPoint(100, 140)))));

    // The document's own picture has it, in the chosen colour.
    QScopedPointer<QImage> page(doc.getPageImage(1, QRectF(0, 0, 400, 300)));
    QVERIFY(page);
    QVERIFY(isRed(page->pixelColor(175, 80)));
    // The middle of the rectangle stays unfilled; a filled shape would pass the edge checks above.
    QVERIFY(!isRed(page->pixelColor(175, 140)));
    annots->setAnnotationArg(nullptr);
}

void tst_DocViewAnnot::realManagerMovesItAndTheCopyKeepsIt()
{
    MXDocManager::instance();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("blank.pdf");
    const QString copy = dir.filePath("moved.pdf");
    QVERIFY(writeBlankPdf(path));
    {
        // The document, its view and the style live in this block, so the original is closed
        // before the copy is opened and the copy is read from disk alone.
        MXDocument doc;
        QVERIFY(doc.open(path));
        MXDocAnnotManager *annots = doc.getAnnotManager();
        QVERIFY(annots);
        stAnnotation style;
        style.type = ANNOT_RECT;
        style.strokeColor = QColor(255, 0, 0);
        style.lineWidth = 3;
        annots->setAnnotationArg(&style);
        MXDocViewScene view;
        view.show();
        QVERIFY(ViewTest::setViewportSize(view, QSize(800, 600)));
        view.loadDoc(&doc);
        view.changeZoomMode(4);
        view.initFinished();
        view.setTool(5);
        QVERIFY(ViewTest::waitIdle(view));
        send(view, QEvent::MouseButtonPress, viewportPos(view, 1, QPoint(50, 40)), Qt::LeftButton, Qt::LeftButton);
        send(view, QEvent::MouseButtonRelease, viewportPos(view, 1, QPoint(150, 100)), Qt::LeftButton, Qt::NoButton);
        QVERIFY(pageHasRedAt(doc, QPoint(100, 40)));

        // Picked on its edge and dragged far down and right: it stops at
        // the page's corner.
        view.setTool(1);
        // A point on the top edge, halfway between x = 50 and x = 150. The rectangle is picked by
        // its outline, so the start has to lie on the stroke.
        const QPoint start = viewportPos(view, 1, QPoint(100, 40));
        send(view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        send(view, QEvent::MouseMove, start + QPoint(1000, 1000), Qt::NoButton, Qt::LeftButton);
        send(view, QEvent::MouseButtonRelease, start + QPoint(1000, 1000), Qt::LeftButton, Qt::NoButton);
        QVERIFY(ViewTest::waitIdle(view));
        QVERIFY(!pageHasRedAt(doc, QPoint(100, 40)));
        // Fills the manager's list, which annotCount() and getAnnotInfo() read from. The count of
        // 1 shows that the move changed the annotation and did not add a second one.
        annots->loadAllAnnot();
        QCOMPARE(annots->annotCount(), 1);
        // The shape is 100 wide, so with its right side stopped at 400 the left one is near 300.
        // The limit of 280 and the extra half pixel leave room for the line width and rounding.
        const QRectF moved = annots->getAnnotInfo(0).rect;
        QVERIFY2(moved.right() <= 400.5 && moved.bottom() <= 300.5 && moved.left() > 280,
                 qPrintable(QString("%1 %2 %3 %4").arg(moved.left()).arg(moved.top()).arg(moved.right()).arg(moved.bottom())));
        // The view shows it there too, and no more at the old place.
        const QImage shot = ViewTest::grabViewport(view);
        // Counts red pixels of the grabbed view inside an area given in page pixels. It works by
        // plain translation, which holds because the page is shown at its own size.
        auto redIn = [&](const QRect &pageRect) {
            int count = 0;
            const QRect area = pageRect.translated(viewportPos(view, 1, QPoint(0, 0)));
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    count += isRedPixel(shot.pixelColor(x, y)) ? 1 : 0;
            return count;
        };
        // Grown by 3 on each side to take in the stroke. The outline is about 2 x (100 + 60) = 320
        // long, so more than 100 red pixels means most of it is there even if antialiasing dulls
        // some.
        QVERIFY(redIn(moved.toAlignedRect().adjusted(-3, -3, 3, 3)) > 100);
        // The old place with a margin of about 10 around it. The new place begins near x = 300, so
        // the two areas cannot overlap.
        QCOMPARE(redIn(QRect(40, 30, 120, 80)), 0);
        QVERIFY(doc.saveAs(copy));
        annots->setAnnotationArg(nullptr);
    }
    MXDocument reopened;
    QVERIFY(reopened.open(copy));
    MXDocAnnotManager *annots = reopened.getAnnotManager();
    QVERIFY(annots);
    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), 1);
    const QRectF kept = annots->getAnnotInfo(0).rect;
    // The saved file may round the position, so the corner is accepted within 2 pixels of
    // (400,300).
    QVERIFY(qAbs(kept.right() - 400) < 2 && qAbs(kept.bottom() - 300) < 2);
    QScopedPointer<QImage> page(reopened.getPageImage(1, QRectF(0, 0, 400, 300)));
    QVERIFY(page);
    int redInside = 0;
    int redBefore = 0;
    for (int y = 0; y < page->height(); ++y) {
        for (int x = 0; x < page->width(); ++x) {
            if (!isRedPixel(page->pixelColor(x, y)))
                continue;
            // Splits the red of the whole page into what lies at the new place and what lies
            // elsewhere. The second count has to be zero, so a copy of the rectangle left anywhere
            // else fails, not just one at the old place.
            ++(kept.adjusted(-3, -3, 3, 3).contains(QPointF(x, y)) ? redInside : redBefore);
        }
    }
    QVERIFY2(redInside > 100 && redBefore == 0, qPrintable(QString("%1 %2").arg(redInside).arg(redBefore)));
}

// Provides main() with an application object. The class with Q_OBJECT is defined in this source
// file, so its generated code has to be included after it, as the next line does.
QTEST_MAIN(tst_DocViewAnnot)
#include "tst_docviewannot.moc"
