// The frameless window's caption: caption buttons, window drags,
// double-clicks, the hidden title and what the bar paints.

#include "ctrltest.h"
#include "ctrltheme.h"

#include "MXNavigationBar.h"
#include "MXScale.h"
#include "MXTitleBar.h"
#include "MXUtil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Mouse events at a local position of the bar.
void press(QWidget *w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    // Qt reports the buttons held after the event, so a press includes its own button, while a
    // release passes none.
    CtrlTest::sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}
void release(QWidget *w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    CtrlTest::sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}
void hover(QWidget *w, QPoint pos)
{
    CtrlTest::sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
}
// At a screen position: a dragged window moves under the pointer.
void moveTo(QWidget *w, QPoint global, Qt::MouseButtons held = Qt::LeftButton)
{
    // A local position would shift with the window during a drag, while a screen position stays
    // put. The move itself has no causing button, only held ones.
    CtrlTest::sendMouseAt(w, QEvent::MouseMove, global, Qt::NoButton, held);
}
void releaseAt(QWidget *w, QPoint global, Qt::MouseButton button = Qt::LeftButton)
{
    CtrlTest::sendMouseAt(w, QEvent::MouseButtonRelease, global, button, Qt::NoButton);
}

// Records every signal of a title bar by name, in order.
class SignalLog : public QObject
{
public:
    // The log is the context object of each connection, so Qt drops them when either the log or
    // the bar is destroyed.
    explicit SignalLog(MXTitleBar *bar)
    {
        connect(bar, &MXTitleBar::minBtnClicked, this, [this] { names << "min"; });
        connect(bar, &MXTitleBar::restoreBtnClicked, this, [this] { names << "restore"; });
        connect(bar, &MXTitleBar::closeBtnClicked, this, [this] { names << "close"; });
        connect(bar, &MXTitleBar::needShowNormal, this, [this] { names << "normal"; });
        connect(bar, &MXTitleBar::needShowMaxizied, this, [this] { names << "maximise"; });
        connect(bar, &MXTitleBar::needSaveWindowPos, this, [this](const QPoint &pos) {
            // The position goes into the text, for example "save 140,125", so that one list
            // comparison covers order, count and argument.
            names << QStringLiteral("save %1,%2").arg(pos.x()).arg(pos.y());
        });
    }
    QStringList names;
};

const int kWindowWidth = 600;

// Centres of the caption buttons of a bar kW wide: 26-pixel squares at the
// top right, minimise, restore, close from left to right.
QPoint buttonCentre(const QString &area)
{
    // Follows the same scaling as the bar. With a side of 26 the centres are close (587, 13),
    // restore (561, 13) and minimise (535, 13).
    const int side = MXUtil_scalePixel(26);
    if (area == "close")
        return QPoint(kWindowWidth - side / 2, side / 2);
    if (area == "restore")
        return QPoint(kWindowWidth - side - side / 2, side / 2);
    if (area == "min")
        return QPoint(kWindowWidth - 2 * side - side / 2, side / 2);
    // Any name other than the three above ends up here, a misspelt one included.
    return QPoint(200, 15); // caption, away from the buttons
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row, so every
// run has a new window with its title shown and not maximised. The scale and the theme are set
// once and shared by all runs.
class TestTitleBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nothingIsHitBeforeTheFirstLayout();
    void captionButtonNeedsPressAndReleaseOnIt_data();
    void captionButtonNeedsPressAndReleaseOnIt();
    void doubleClickFollowsMaximisedState();
    void dragStartsOnlyOnFreeCaption_data();
    void dragStartsOnlyOnFreeCaption();
    void dragKeepsPointerOnAvailableArea();
    void hiddenTitleIgnoresClicksAndLowersStrip();
    void paintsHoverFillAndNoButtonsWhileHidden();

private:
    CtrlTest::Theme m_theme;
    QWidget *m_window = nullptr;
    // Child of m_window and deleted with it.
    MXTitleBar *m_bar = nullptr;
};

void TestTitleBar::initTestCase()
{
    MXUtil_Initialize();
    // Pins the scale, so the pixel values in the tests, such as 60, 28 and 32, do not depend on
    // the screen's resolution.
    MXUtil_setScaleDpi(96);
    QVERIFY(m_theme.activate("titlebar", CtrlTest::titleBarThemeXml()));
}

void TestTitleBar::init()
{
    // Without a native frame, pos() is also the origin of the content, so pointer distances can be
    // compared directly with window positions.
    m_window = new QWidget(nullptr, Qt::FramelessWindowHint);
    m_bar = new MXTitleBar(m_window);
    m_window->setGeometry(100, 100, kWindowWidth, 200);
    // No layout manages the bar, so it gets the window's width by hand and keeps its own height.
    // buttonCentre() relies on this width.
    m_bar->resize(kWindowWidth, m_bar->height());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestTitleBar::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_bar = nullptr;
}

// Uses a bar of its own, because the one from init() has been shown and laid out. Qt holds back
// the resize event of a hidden widget, so this bar has not yet placed its button areas.
void TestTitleBar::nothingIsHitBeforeTheFirstLayout()
{
    MXTitleBar bar(nullptr);
    bar.resize(kWindowWidth, 60); // pending until shown: no layout yet
    SignalLog log(&bar);
    for (const char *area : {"close", "restore", "min"}) {
        const QPoint pos = buttonCentre(area);
        press(&bar, pos);
        release(&bar, pos);
    }
    // A press in the corner of an unlaid bar is a caption press: it starts
    // (and ends) a drag, and fires no caption button.
    QVERIFY(!log.names.contains("close"));
    QVERIFY(!log.names.contains("restore"));
    QVERIFY(!log.names.contains("min"));
}

void TestTitleBar::captionButtonNeedsPressAndReleaseOnIt_data()
{
    QTest::addColumn<QString>("pressOn");
    QTest::addColumn<QString>("releaseOn");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("close") << "close" << "close" << QStringList{"close"};
    QTest::newRow("restore") << "restore" << "restore" << QStringList{"restore"};
    QTest::newRow("minimise") << "min" << "min" << QStringList{"min"};
    QTest::newRow("minimise slid onto close") << "min" << "close" << QStringList{};
    QTest::newRow("close slid onto restore") << "close" << "restore" << QStringList{};
    // The list is empty here because the "save" entry of this row depends on the window's
    // position, and the test adds it at run time.
    QTest::newRow("caption slid onto close") << "caption" << "close" << QStringList{};
}

void TestTitleBar::captionButtonNeedsPressAndReleaseOnIt()
{
    QFETCH(QString, pressOn);
    QFETCH(QString, releaseOn);
    QFETCH(QStringList, expected);

    SignalLog log(m_bar);
    const QPoint start = m_window->pos();
    const QPoint from = buttonCentre(pressOn);
    // Converted to screen coordinates before the press, while the window is still at its starting
    // place.
    const QPoint to = m_bar->mapToGlobal(buttonCentre(releaseOn));
    press(m_bar, from);
    // The pointer slides with the button held.  A caption press drags the
    // window along, so the release lands on the caption again.
    moveTo(m_bar, to);
    releaseAt(m_bar, to);
    if (pressOn == "caption") {
        // The window moves as far as the pointer. From (100, 100), a slide from (200, 15) to (587,
        // 13) ends at (487, 98).
        const QPoint moved = start + buttonCentre(releaseOn) - from;
        expected << QStringLiteral("save %1,%2").arg(moved.x()).arg(moved.y());
    }
    QCOMPARE(log.names, expected);
}

void TestTitleBar::doubleClickFollowsMaximisedState()
{
    SignalLog log(m_bar);
    const QPoint onClose = buttonCentre("close");
    // What the toolkit delivers for a double-click: press, release,
    // double-click, release.
    auto doubleClick = [&](const QPoint &pos) {
        press(m_bar, pos);
        release(m_bar, pos);
        CtrlTest::sendMouse(m_bar, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
        release(m_bar, pos);
    };

    doubleClick(onClose);
    // The first click fires close, the double-click maximises even though it is on a button, and
    // the release after it fires close again.
    QCOMPARE(log.names, (QStringList{"close", "maximise", "close"}));

    log.names.clear();
    // The signals are only logged here, so the test sets the state itself before it tries the
    // other direction.
    m_bar->setMaximized(true);
    QVERIFY(m_bar->isMaximized());
    doubleClick(buttonCentre("caption"));
    // The exact list also shows that a maximised bar starts no drag, as that would have added
    // "save" entries.
    QCOMPARE(log.names, (QStringList{"normal"}));

    log.names.clear();
    m_bar->setMaximized(false);
    doubleClick(buttonCentre("caption"));
    // Filtered because each press and release on the free caption of a normal window also logs a
    // "save" entry.
    QCOMPARE(log.names.filter("maximise").size(), 1);
    QVERIFY(log.names.filter("normal").isEmpty());
}

// Qt Test calls this after initTestCase(), so the scale is already fixed when buttonCentre() is
// used in the last rows.
void TestTitleBar::dragStartsOnlyOnFreeCaption_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<bool>("drags");

    QTest::newRow("caption") << QPoint(200, 15) << int(Qt::LeftButton) << false << true;
    // Together with the next row this marks the edge: y = 2 starts a drag, y = 1 does not.
    QTest::newRow("third row from the top") << QPoint(200, 2) << int(Qt::LeftButton) << false << true;
    QTest::newRow("second row from the top") << QPoint(200, 1) << int(Qt::LeftButton) << false << false;
    QTest::newRow("right button") << QPoint(200, 15) << int(Qt::RightButton) << false << false;
    QTest::newRow("maximised") << QPoint(200, 15) << int(Qt::LeftButton) << true << false;
    QTest::newRow("on close") << buttonCentre("close") << int(Qt::LeftButton) << false << false;
    QTest::newRow("on minimise") << buttonCentre("min") << int(Qt::LeftButton) << false << false;
}

void TestTitleBar::dragStartsOnlyOnFreeCaption()
{
    // This local hides the helper function of the same name, which is why the helpers are called
    // with a leading :: below.
    QFETCH(QPoint, press);
    QFETCH(int, button);
    QFETCH(bool, maximised);
    QFETCH(bool, drags);

    m_bar->setMaximized(maximised);
    QSignalSpy saved(m_bar, &MXTitleBar::needSaveWindowPos);
    const QPoint start = m_window->pos();
    const QPoint global = m_bar->mapToGlobal(press);
    const auto mouseButton = Qt::MouseButton(button);

    ::press(m_bar, press, mouseButton);
    moveTo(m_bar, global + QPoint(30, 20), mouseButton);
    // Each move counts from the press point and not from the previous move, so the two add up to
    // (40, 25) and not (70, 45).
    moveTo(m_bar, global + QPoint(40, 25), mouseButton);
    releaseAt(m_bar, global + QPoint(40, 25), mouseButton);

    if (drags) {
        QTRY_COMPARE_WITH_TIMEOUT(m_window->pos(), start + QPoint(40, 25), 30000);
        // Two moves but one signal: the position is reported at the release, not along the way.
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toPoint(), start + QPoint(40, 25));
    } else {
        QCOMPARE(m_window->pos(), start);
        QCOMPARE(saved.count(), 0);
    }

    // A drag that ends where it began still reports the position once.
    if (drags) {
        saved.clear();
        ::press(m_bar, press);
        ::release(m_bar, press);
        QCOMPARE(saved.count(), 1);
    }
}

// Only the pointer's grab point is kept in the area; most of the window may still end up beyond
// the edge.
void TestTitleBar::dragKeepsPointerOnAvailableArea()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint press(200, 15);
    const QPoint global = m_bar->mapToGlobal(press);
    const QPoint start = m_window->pos();

    ::press(m_bar, press);
    // Far beyond the right edge of the screen: the grab point stops one
    // pixel past the available area's right edge.
    const QPoint farAway(area.right() + 5000, global.y());
    moveTo(m_bar, farAway);
    // QRect::right() is left + width - 1, so left + width is the pixel just past it. With an area
    // from 0 to 1919 and a press at x = 300, the window moves by 1620. The y offset is 0 because
    // the pointer stayed at its height.
    const QPoint expected = start + QPoint(area.left() + area.width() - global.x(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->pos(), expected, 30000);
    releaseAt(m_bar, farAway);
}

void TestTitleBar::hiddenTitleIgnoresClicksAndLowersStrip()
{
    const int shownHeight = m_bar->calcTitleHeight();
    // The sum of the two parts checked next: a 28-pixel caption and the 32-pixel strip under it.
    QCOMPARE(shownHeight, 60);
    QCOMPARE(m_bar->naviBar()->geometry(), QRect(0, 28, kWindowWidth, 32));

    m_bar->hideTitle(true);
    QCOMPARE(m_bar->calcTitleHeight(), 6 + 28);
    QCOMPARE(m_bar->height(), 6 + 28);
    // The heights change at once, but the strip is moved by a later layout pass, hence the
    // repeated check.
    QTRY_COMPARE_WITH_TIMEOUT(m_bar->naviBar()->geometry(), QRect(0, 6, kWindowWidth, 28), 30000);

    SignalLog log(m_bar);
    // The place where the close button was while the title was shown.
    const QPoint onClose = buttonCentre("close");
    press(m_bar, onClose);
    release(m_bar, onClose);
    CtrlTest::sendMouse(m_bar, QEvent::MouseButtonDblClick, onClose, Qt::LeftButton, Qt::LeftButton);
    press(m_bar, QPoint(200, 15));
    release(m_bar, QPoint(200, 15));
    // An empty list covers the caption press as well: it starts no drag, or a "save" entry would
    // be here.
    QCOMPARE(log.names, QStringList());

    m_bar->hideTitle(false);
    QCOMPARE(m_bar->calcTitleHeight(), shownHeight);
    QTRY_COMPARE_WITH_TIMEOUT(m_bar->naviBar()->geometry(), QRect(0, 28, kWindowWidth, 32), 30000);
}

void TestTitleBar::paintsHoverFillAndNoButtonsWhileHidden()
{
    // Expected at every unfilled point below, so the theme's gradient has to have this one colour
    // at all of them.
    const QColor gradient(0x20, 0x40, 0x80);
    const QPoint closeCorner(kWindowWidth - 3, 2);        // inside the close area, off its icon
    const QPoint closeIconCentre(kWindowWidth - 13, 13);  // the cross of close.png
    // x = 550 lies in the restore area, which spans 548 to 573, and off its icon. It shows whether
    // a hover fill spreads to the neighbour.
    const QPoint restoreCorner(kWindowWidth - 50, 2);

    QImage plain = m_bar->grab().toImage();
    QCOMPARE(plain.pixelColor(closeCorner), gradient);
    QVERIFY2(plain.pixelColor(closeIconCentre) != gradient, "close.png is drawn");

    hover(m_bar, closeCorner);
    QImage hovered = m_bar->grab().toImage();
    const QColor fill = hovered.pixelColor(closeCorner);
    // Half-transparent red over the gradient.
    QVERIFY2(fill.red() > 140 && fill.green() < 60, qPrintable(fill.name()));
    QCOMPARE(hovered.pixelColor(restoreCorner), gradient);

    // Without the leave event the bar would still count the close button as hovered in the grabs
    // below.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_bar, &leave);
    QCOMPARE(m_bar->grab().toImage().pixelColor(closeCorner), gradient);

    // A long title spans much of the caption, so any text still painted while hidden would show up
    // in the scan below.
    m_bar->setWindowTitle("A title that is long enough to be shortened in the middle of it, surely");
    m_bar->hideTitle(true);
    QImage hidden = m_bar->grab().toImage();
    // At y = 13 this point now lies inside the raised strip, which starts at y = 6. The scan below
    // stays above it, at y = 3.
    QCOMPARE(hidden.pixelColor(closeIconCentre), gradient);
    // No title text: the band above the strip is the plain gradient.
    for (int x = 0; x < kWindowWidth; x += 3)
        QCOMPARE(hidden.pixelColor(x, 3), gradient);
}

QTEST_MAIN(TestTitleBar)
#include "tst_titlebar.moc"
