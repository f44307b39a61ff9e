// The document tab strip: tab sizing and scrolling, selection, removal with
// its veto and the pages a receiver keeps in step, close clicks and labels.

#include "ctrltest.h"
#include "ctrltheme.h"

#include "MXNavigationBar.h"
#include "MXScale.h"
#include "MXTitleBarTabItem.h"
#include "MXUtil.h"
#include "TitleDelegate.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

using CtrlTest::sendMouse;

namespace {

// Used to size the strip and again as the row height expected in the tabs' size hints.
const int kStripHeight = 32;
// The test theme's tab area starts at 70 and leaves 30 + 6 for the add
// button: the available width A is W - 106.
int stripWidthFor(int available)
{
    // 70 + 30 + 6 = 106, so the tables can speak of A alone: stripWidthFor(320) makes a strip 426
    // wide.
    return available + 106;
}

// A receiver that keeps a page per tab in step with the strip, as the main
// window does: page 0 is home, the tab at index i shows page i + 1.  It
// allows or vetoes removals and records every signal.
class InStepPages : public QObject
{
public:
    // The connections name this object as their context, so they end with it. A test's local
    // receiver is gone before cleanup() deletes the strip, and the strip must not call into it
    // after that.
    explicit InStepPages(MXNavigationBar *strip)
        : m_strip(strip)
    {
        pages.addWidget(new QLabel("home"));
        connect(strip, &MXNavigationBar::homeClicked, this, [this] {
            log << "home";
            pages.setCurrentIndex(0);
        });
        connect(strip, &MXNavigationBar::tabSelectedChanged, this, [this](int index) {
            log << QStringLiteral("selected %1").arg(index);
            pages.setCurrentIndex(index + 1);
        });
        // The strip asks by passing a bool to be filled in, so the slot has to run during the
        // emit. A queued call would come after the strip had read the answer.
        connect(
            strip, &MXNavigationBar::tabRemovedChanged, this,
            [this](int index, bool &isClose) {
                log << QStringLiteral("remove? %1").arg(index);
                // Returning without touching isClose refuses the removal. An index below 0 means
                // the strip found no such tab, and there is no page to drop.
                if (veto || index < 0)
                    return;
                QWidget *page = pages.widget(index + 1);
                // removeWidget takes the page out of the stack but does not delete it, hence the
                // delete. With tab 2 of five removed, page 3 goes and t3 moves into its place; the
                // "selected 2" that follows shows page 3, which is t3.
                pages.removeWidget(page);
                delete page;
                isClose = true;
            },
            Qt::DirectConnection);
    }

    // The new tab becomes current without a signal, so the page is brought to the front by hand.
    // Page and tab are both appended, which keeps tab i paired with page i + 1.
    MXTitleBarTabItem *add(const QString &name)
    {
        pages.addWidget(new QLabel(name));
        MXTitleBarTabItem *item = m_strip->addTab("/docs/" + name + ".ofd", name, QString());
        pages.setCurrentIndex(pages.count() - 1);
        return item;
    }

    // The cast holds because this class puts nothing but labels in the stack. There is always a
    // current page, since removals start at page 1 and leave home in place.
    QString shown() const { return static_cast<QLabel *>(pages.currentWidget())->text(); }

    QStackedWidget pages;
    QStringList log;
    // When true, each removal is asked about and logged but refused.
    bool veto = false;

private:
    // Borrowed: the test class creates and deletes the strip.
    MXNavigationBar *m_strip;
};

// The strip's parts are reached by object name, as in button() below. Renaming one in the strip
// makes the lookup return null here without any compile error.
QListWidget *tabList(MXNavigationBar *strip)
{
    return strip->findChild<QListWidget *>("tabList");
}

QPushButton *button(MXNavigationBar *strip, const char *name)
{
    return strip->findChild<QPushButton *>(name);
}

} // namespace

// Each test function, and each row of a table, works on a strip of its own, so tabs and selection
// do not carry over. The theme and the scale are set once and shared.
class TestNavigationBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabsShrinkThenScroll_data();
    void tabsShrinkThenScroll();
    void scrollButtonsPageTheRow();
    void removalKeepsPagesInStep_data();
    void removalKeepsPagesInStep();
    void clickOnTabBodySelectsWithoutClosing();
    void closeClicksInPlaceCloseTabAfterTab();
    void homeAndSelectionFromCode();
    void renamedItemUpdatesItsRow();
    void closeIconOnCurrentAndHoveredTabOnly();
    void tabLabel_data();
    void tabLabel();
    void elidedLabelsTellNamesApart_data();
    void elidedLabelsTellNamesApart();
    void fitWidthPath_data();
    void fitWidthPath();

private:
    void showStrip(int width);

    CtrlTest::Theme m_theme;
    MXNavigationBar *m_strip = nullptr;
};

void TestNavigationBar::initTestCase()
{
    MXUtil_Initialize();
    // The pixel numbers in the tables are checked under this one DPI setting, which is made before
    // the theme is activated.
    MXUtil_setScaleDpi(96);
    QVERIFY(m_theme.activate("navigation", CtrlTest::titleBarThemeXml()));
}

// Qt Test calls this before each test function and each data row, and cleanup() after it.
void TestNavigationBar::init()
{
    m_strip = new MXNavigationBar;
}

void TestNavigationBar::cleanup()
{
    delete m_strip;
    m_strip = nullptr;
}

// Width is set before any tab is added, and the strip is shown because the tests read visibility
// and item positions. A test that needs neither can leave this out.
void TestNavigationBar::showStrip(int width)
{
    m_strip->resize(width, kStripHeight);
    m_strip->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_strip));
}

// Tabs are 100 wide while they fit with 5 between them, then share the space, and stop shrinking
// at 40. Three need 310 of the 320 and stay full; four would need 415, so each gets (320 - 15) / 4
// = 76, rounded down. Eight would get 35, below the minimum, so they stay at 40 and the row
// scrolls.
void TestNavigationBar::tabsShrinkThenScroll_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("tabWidth");
    QTest::addColumn<bool>("scrolls");
    QTest::addColumn<int>("addX");

    // Add button: right edge of the tab list + 6; the list is 70 + its width
    // - 1 until it scrolls, then previous (20 wide) + list + next.
    QTest::newRow("none") << 320 << 0 << 100 << false << 70 + 0 - 1 + 6;
    QTest::newRow("1 full width") << 320 << 1 << 100 << false << 70 + 100 - 1 + 6;
    QTest::newRow("2 full width") << 320 << 2 << 100 << false << 70 + 205 - 1 + 6;
    QTest::newRow("3 full width") << 320 << 3 << 100 << false << 70 + 310 - 1 + 6;
    // Sharing rounds down, so four tabs and their gaps fill 319, but the list still takes the full
    // 320 and the add button stays at 395.
    QTest::newRow("4 share") << 320 << 4 << 76 << false << 70 + 320 - 1 + 6;
    QTest::newRow("5 share") << 320 << 5 << 60 << false << 70 + 320 - 1 + 6;
    QTest::newRow("6 share") << 320 << 6 << 49 << false << 70 + 320 - 1 + 6;
    QTest::newRow("7 share") << 320 << 7 << 41 << false << 70 + 320 - 1 + 6;
    QTest::newRow("8 minimum, scrolls") << 320 << 8 << 40 << true << 90 + 320 - 1 + 20 - 1 + 6;
    // The two limits treat equality differently. At full width a row exactly as wide as A still
    // fits; at the minimum, 7 * 40 + 30 = 310 in 310 already scrolls, and one pixel more, 311,
    // avoids it.
    QTest::newRow("full width equals A") << 310 << 3 << 100 << false << 70 + 310 - 1 + 6;
    QTest::newRow("minimum width equals A") << 310 << 7 << 40 << true << 90 + 310 - 1 + 20 - 1 + 6;
    QTest::newRow("minimum width one below A") << 311 << 7 << 40 << false << 70 + 311 - 1 + 6;
}

void TestNavigationBar::tabsShrinkThenScroll()
{
    QFETCH(int, available);
    QFETCH(int, tabs);
    QFETCH(int, tabWidth);
    QFETCH(bool, scrolls);
    QFETCH(int, addX);

    showStrip(stripWidthFor(available));
    for (int i = 0; i < tabs; ++i)
        m_strip->addTab(QStringLiteral("/docs/file%1.ofd").arg(i), QString(), QString());

    QListWidget *list = tabList(m_strip);
    // An empty strip hides its list altogether.
    QCOMPARE(list->isVisible(), tabs > 0);
    for (int row = 0; row < tabs; ++row) {
        // Later rows carry the 5-pixel gap the delegate leaves on their left.
        const int expected = row == 0 ? tabWidth : tabWidth + 5;
        QCOMPARE(list->item(row)->sizeHint(), QSize(expected, kStripHeight));
    }
    QCOMPARE(button(m_strip, "prevButton")->isVisible(), scrolls);
    QCOMPARE(button(m_strip, "nextButton")->isVisible(), scrolls);
    // While scrolling, the previous button takes the place where the list began and pushes it from
    // 70 to 90. The list keeps its width A.
    if (scrolls) {
        QCOMPARE(button(m_strip, "prevButton")->x(), 70);
        QCOMPARE(list->x(), 90);
        QCOMPARE(list->width(), available);
    }
    QPushButton *add = button(m_strip, "addButton");
    QCOMPARE(add->x(), addX);
    // The add button carries its caption only while there are no tabs.
    QCOMPARE(add->text(), tabs == 0 ? QStringLiteral("新建") : QString());
    // The tab added last is current. Without tabs this is -1, which stands for home.
    QCOMPARE(m_strip->curIndex(), tabs - 1);
}

void TestNavigationBar::scrollButtonsPageTheRow()
{
    showStrip(stripWidthFor(320));
    for (int i = 0; i < 12; ++i)
        m_strip->addTab(QStringLiteral("/docs/file%1.ofd").arg(i), QString(), QString());
    QListWidget *list = tabList(m_strip);
    QScrollBar *bar = list->horizontalScrollBar();
    QVERIFY(button(m_strip, "nextButton")->isVisible());
    // Twelve tabs of 40 with 5 between them overflow the 320 pixels.
    QTRY_COMPARE_WITH_TIMEOUT(bar->maximum(), 12 * 45 - 5 - list->viewport()->width(), 30000);
    // The row is 12 * 45 - 5 = 535 wide. With a viewport of 320 the bar ends at 215, less than one
    // page, so the first click on next already reaches the end and the second must stay there; the
    // way back runs the same with 0.
    const int page = list->viewport()->width();
    // Adding tabs makes the last one current, which may have scrolled the row, so the test starts
    // from a known place.
    bar->setValue(0);

    QTest::mouseClick(button(m_strip, "nextButton"), Qt::LeftButton);
    QCOMPARE(bar->value(), qMin(page, bar->maximum()));
    QTest::mouseClick(button(m_strip, "nextButton"), Qt::LeftButton);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::mouseClick(button(m_strip, "prevButton"), Qt::LeftButton);
    QCOMPARE(bar->value(), qMax(0, bar->maximum() - page));
    QTest::mouseClick(button(m_strip, "prevButton"), Qt::LeftButton);
    QCOMPARE(bar->value(), 0);
}

void TestNavigationBar::removalKeepsPagesInStep_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("remove"); // -1: the null item; -2: an item of no strip
    QTest::addColumn<bool>("veto");
    QTest::addColumn<bool>("byClick");
    QTest::addColumn<bool>("removed");
    // The exact signals in order, with nothing extra: the question about the removal first, then
    // the new selection if there is one.
    QTest::addColumn<QStringList>("expectedSignals");
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<QString>("pageShown");

    // The removed tab's page goes in the veto; the tab that becomes current
    // is announced with its index in the strip as it then stands, so the
    // page shown is that tab's own.
    QTest::newRow("current middle") << 5 << 2 << 2 << false << false << true
                                    << QStringList{"remove? 2", "selected 2"} << 2 << "t3";
    QTest::newRow("current middle by close click") << 5 << 2 << 2 << false << true << true
                                                   << QStringList{"remove? 2", "selected 2"} << 2 << "t3";
    QTest::newRow("current first") << 3 << 0 << 0 << false << false << true
                                   << QStringList{"remove? 0", "selected 0"} << 0 << "t1";
    // With no tab to the right, the left neighbour takes over, and the index announced is 1.
    QTest::newRow("current last") << 3 << 2 << 2 << false << false << true
                                  << QStringList{"remove? 2", "selected 1"} << 1 << "t1";
    // Removing the last remaining tab leads to home: the home signal is sent in place of a
    // selection, and the current index becomes -1.
    QTest::newRow("only tab") << 1 << 0 << 0 << false << false << true << QStringList{"remove? 0", "home"} << -1
                              << "home";
    // The current tab is still t3 and only its index drops from 3 to 2. No selection is signalled,
    // so a receiver that stores the index must read it again after a removal.
    QTest::newRow("before current") << 5 << 3 << 1 << false << false << true << QStringList{"remove? 1"} << 2
                                    << "t3";
    QTest::newRow("after current") << 5 << 1 << 3 << false << false << true << QStringList{"remove? 3"} << 1
                                   << "t1";
    QTest::newRow("after current by close click") << 5 << 1 << 3 << false << true << true
                                                  << QStringList{"remove? 3"} << 1 << "t1";
    QTest::newRow("vetoed") << 3 << 1 << 1 << true << false << false << QStringList{"remove? 1"} << 1 << "t1";
    // A refused close click is still a click on the tab: it selects it.
    QTest::newRow("vetoed close click") << 3 << 1 << 1 << true << true << false
                                        << QStringList{"remove? 1", "selected 1"} << 1 << "t1";
    // An item the strip does not hold is still put to the receiver, with index -1. Receivers
    // therefore have to check the index before using it.
    QTest::newRow("null item") << 2 << 1 << -1 << false << false << false << QStringList{"remove? -1"} << 1 << "t1";
    QTest::newRow("item of no strip") << 2 << 1 << -2 << false << false << false << QStringList{"remove? -1"} << 1
                                      << "t1";
}

void TestNavigationBar::removalKeepsPagesInStep()
{
    QFETCH(int, tabs);
    QFETCH(int, current);
    QFETCH(int, remove);
    QFETCH(bool, veto);
    QFETCH(bool, byClick);
    QFETCH(bool, removed);
    QFETCH(QStringList, expectedSignals);
    QFETCH(int, currentAfter);
    QFETCH(QString, pageShown);

    showStrip(stripWidthFor(600));
    InStepPages receiver(m_strip);
    QList<MXTitleBarTabItem *> items;
    for (int i = 0; i < tabs; ++i)
        items << receiver.add(QStringLiteral("t%1").arg(i));
    // Selecting from code sends no signal, so the receiver's page is set to match by hand. That
    // also keeps the log empty until the removal under test.
    m_strip->selectedTabByIndex(current);
    receiver.pages.setCurrentIndex(current + 1);
    receiver.veto = veto;

    bool result = false;
    if (byClick) {
        // Into the close icon, press, release: what a person does.
        QListWidget *list = tabList(m_strip);
        const QRect cell = list->visualItemRect(list->item(remove));
        const QPoint target = TitleDelegate::closeRect(cell).center();
        sendMouse(list->viewport(), QEvent::MouseMove, target, Qt::NoButton, Qt::NoButton);
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, target);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, target);
        // A click returns nothing, so its outcome is read from the tab count.
        result = m_strip->getTabCount() == tabs - 1;
    } else if (remove == -1) {
        // The cast makes this a call with a null item, as distinct from the call by index below.
        result = m_strip->removeTab(static_cast<MXTitleBarTabItem *>(nullptr));
    } else if (remove == -2) {
        MXTitleBarTabItem stranger;
        result = m_strip->removeTab(&stranger);
    } else {
        result = m_strip->removeTab(remove);
    }

    QCOMPARE(result, removed);
    // Compares order as well as content: a selection announced before the removal question would
    // fail.
    QCOMPARE(receiver.log, expectedSignals);
    QCOMPARE(m_strip->getTabCount(), removed ? tabs - 1 : tabs);
    QCOMPARE(tabList(m_strip)->count(), m_strip->getTabCount());
    QCOMPARE(m_strip->curIndex(), currentAfter);
    QCOMPARE(receiver.shown(), pageShown);
    // The home button is checked exactly when no tab is current.
    QCOMPARE(button(m_strip, "homeButton")->isChecked(), currentAfter == -1);
    if (removed && remove >= 0) {
        // None of these tabs has a child frame. Looking up null must still find nothing, not the
        // first tab without a frame.
        QVERIFY(!m_strip->findItem(nullptr));
        // Compares addresses only; the removed item is not read.
        for (int i = 0; i < m_strip->getTabCount(); ++i)
            QVERIFY(m_strip->getItem(i) != items.at(remove));
    }
}

void TestNavigationBar::clickOnTabBodySelectsWithoutClosing()
{
    showStrip(stripWidthFor(600));
    InStepPages receiver(m_strip);
    for (int i = 0; i < 3; ++i)
        receiver.add(QStringLiteral("t%1").arg(i));
    QListWidget *list = tabList(m_strip);
    const QRect cell = list->visualItemRect(list->item(0));
    // 40 pixels from the left edge of a tab 100 wide, on its body and off the close icon.
    const QPoint body(cell.left() + 40, cell.center().y());

    sendMouse(list->viewport(), QEvent::MouseMove, body, Qt::NoButton, Qt::NoButton);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, body);
    QCOMPARE(receiver.log, QStringList{"selected 0"});
    QCOMPARE(m_strip->getTabCount(), 3);
    QCOMPARE(receiver.shown(), QStringLiteral("t0"));
    QVERIFY(!button(m_strip, "homeButton")->isChecked());

    // A press on one tab's close icon released on another tab's closes none.
    receiver.log.clear();
    const QPoint closeOf1 = TitleDelegate::closeRect(list->visualItemRect(list->item(1))).center();
    const QPoint closeOf2 = TitleDelegate::closeRect(list->visualItemRect(list->item(2))).center();
    sendMouse(list->viewport(), QEvent::MouseMove, closeOf1, Qt::NoButton, Qt::NoButton);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, closeOf1);
    // The move is sent with the left button held, as in a drag from one close icon to the other.
    sendMouse(list->viewport(), QEvent::MouseMove, closeOf2, Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, closeOf2);
    QCOMPARE(m_strip->getTabCount(), 3);
    // Only removal questions are ruled out here. Whether the drag also selects a tab is left open.
    QVERIFY(!receiver.log.contains("remove? 1"));
    QVERIFY(!receiver.log.contains("remove? 2"));

    // A context-menu request names the tab; on empty space it names none.
    QSignalSpy menu(m_strip, &MXNavigationBar::tabCustomContextMenu);
    // The list's signal is emitted directly in place of a real right click. The second point lies
    // 10 pixels beyond the list, so there is no tab under it and nothing is passed on.
    emit list->customContextMenuRequested(cell.center());
    emit list->customContextMenuRequested(QPoint(list->width() + 10, 5));
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toInt(), 0);
}

// Clicks on the close icon of the current tab, one after another with the
// pointer not moved: each closes the tab under it, and the next one slides
// into its place, current, its icon under the pointer.  A pointer that has
// not moved sends no move before the press, and the close was taken only
// after a move: the second click selected the tab and left it open (as a
// new window's tab under the pointer of a closed one's stayed open).
void TestNavigationBar::closeClicksInPlaceCloseTabAfterTab()
{
    showStrip(stripWidthFor(600));
    InStepPages receiver(m_strip);
    for (int i = 0; i < 4; ++i)
        receiver.add(QStringLiteral("t%1").arg(i));
    m_strip->selectedTabByIndex(0);
    receiver.pages.setCurrentIndex(1);
    QListWidget *list = tabList(m_strip);
    const QPoint target = TitleDelegate::closeRect(list->visualItemRect(list->item(0))).center();
    sendMouse(list->viewport(), QEvent::MouseMove, target, Qt::NoButton, Qt::NoButton);
    // Three of the four tabs are closed at the same point, which leaves 3, 2 and then 1.
    for (int click = 0; click < 3; ++click) {
        // Read before the click, because afterwards row 0 is another tab and the message would
        // name the wrong one.
        const QString under = m_strip->getItem(0)->text();
        // Checks first that the next tab did slide under the pointer, so a change in layout is not
        // reported as a close click that failed.
        QVERIFY2(TitleDelegate::closeRect(list->visualItemRect(list->item(0))).contains(target),
            qPrintable(QStringLiteral("the close icon of %1 is not under the pointer: no click in place to try")
                           .arg(under)));
        // No move is sent in the loop; the one before it is the last the list sees. Adding one
        // here would remove the case being tested.
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, target);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, target);
        QVERIFY2(m_strip->getTabCount() == 3 - click,
            qPrintable(QStringLiteral("click %1 in place on the close icon of %2 left it open (%3 tabs)")
                           .arg(click + 1)
                           .arg(under)
                           .arg(m_strip->getTabCount())));
    }
    QCOMPARE(receiver.shown(), QStringLiteral("t3"));
}

void TestNavigationBar::homeAndSelectionFromCode()
{
    showStrip(stripWidthFor(600));
    InStepPages receiver(m_strip);
    // The state of a strip without tabs: home is current, its button is checked and the list is
    // hidden.
    QCOMPARE(m_strip->curIndex(), -1);
    QVERIFY(button(m_strip, "homeButton")->isChecked());
    QVERIFY(!tabList(m_strip)->isVisible());

    receiver.add("t0");
    receiver.add("t1");
    QSignalSpy added(m_strip, &MXNavigationBar::addClicked);
    // With two tabs the valid indexes are 0 and 1. The three calls are ignored and tab 1 stays
    // current, even for -1, the value curIndex() gives for home.
    m_strip->selectedTabByIndex(-5);
    m_strip->selectedTabByIndex(2);
    m_strip->selectedTabByIndex(-1);
    QCOMPARE(m_strip->curIndex(), 1);
    QVERIFY(!m_strip->getItem(-5));
    QVERIFY(!m_strip->getItem(2));
    m_strip->selectedTabByIndex(0);
    m_strip->selectedHome();
    QCOMPARE(m_strip->curIndex(), -1);
    m_strip->selectedTab(m_strip->getItem(1));
    QCOMPARE(m_strip->curIndex(), 1);
    // A null item does lead home, unlike the index -1 above.
    m_strip->selectedTab(nullptr);
    QCOMPARE(m_strip->curIndex(), -1);
    // Selecting from code never signals.
    QCOMPARE(receiver.log, QStringList());

    m_strip->selectedTabByIndex(1);
    // A user's click on home does signal, unlike selectedHome().
    QTest::mouseClick(button(m_strip, "homeButton"), Qt::LeftButton);
    QCOMPARE(receiver.log, QStringList{"home"});
    QCOMPARE(m_strip->curIndex(), -1);
    QVERIFY(button(m_strip, "homeButton")->isChecked());

    QTest::mouseClick(button(m_strip, "addButton"), Qt::LeftButton);
    QCOMPARE(added.count(), 1);
    // The signal carries the strip it came from, so one receiver can serve several strips.
    QCOMPARE(added.at(0).at(0).value<MXNavigationBar *>(), m_strip);

    QWidget frame;
    m_strip->getItem(1)->setChildFrame(&frame);
    // A tab is found by the frame set on it. Tab 0 has none, and the null lookup below must not
    // return it.
    QCOMPARE(m_strip->findItem(&frame), m_strip->getItem(1));
    QVERIFY(!m_strip->findItem(nullptr));
}

void TestNavigationBar::renamedItemUpdatesItsRow()
{
    // The first argument becomes the row's text and the second its tooltip. The strip is not
    // shown: rows follow their items without being painted.
    MXTitleBarTabItem *item = m_strip->addTab("a.ofd", "/docs/a.ofd", QString());
    QListWidgetItem *row = tabList(m_strip)->item(0);
    QCOMPARE(row->text(), QStringLiteral("a.ofd"));
    QCOMPARE(row->toolTip(), QStringLiteral("/docs/a.ofd"));

    QSignalSpy texts(item, &MXTitleBarTabItem::textChanged);
    item->setText("b.ofd");
    // Setting the same text again sends no second signal, and neither does changing the tip, so
    // the spy counts 1.
    item->setText("b.ofd");
    item->setTips("/docs/b.ofd");
    QCOMPARE(texts.count(), 1);
    QCOMPARE(row->text(), QStringLiteral("b.ofd"));
    QCOMPARE(row->toolTip(), QStringLiteral("/docs/b.ofd"));

    // An item taken out of the strip no longer reaches a row.
    bool allow = true;
    // A removal needs a receiver that says yes; one that leaves isClose alone keeps its tab, as
    // the vetoed rows show.
    connect(m_strip, &MXNavigationBar::tabRemovedChanged, this, [&](int, bool &isClose) { isClose = allow; });
    m_strip->addTab("c.ofd", QString(), QString());
    QVERIFY(m_strip->removeTab(item));
    // The item is still usable after its removal. Row 0 now belongs to c.ofd and must not take on
    // the old item's new text.
    item->setText("gone.ofd");
    QCOMPARE(tabList(m_strip)->item(0)->text(), QStringLiteral("c.ofd"));
}

void TestNavigationBar::closeIconOnCurrentAndHoveredTabOnly()
{
    showStrip(stripWidthFor(600));
    for (int i = 0; i < 3; ++i)
        m_strip->addTab(QStringLiteral("/docs/t%1.ofd").arg(i), QString(), QString());
    m_strip->selectedTabByIndex(0);
    QListWidget *list = tabList(m_strip);
    const QColor tabFill(0xC0, 0xC0, 0xC0);
    const QColor currentFill(0xF0, 0xF0, 0xF0);

    // Rows after the first begin with the 5-pixel gap, which is taken off the cell so that the
    // point falls on the icon as drawn.
    auto closeCentre = [&](int row) {
        QRect cell = list->visualItemRect(list->item(row));
        if (row > 0)
            cell.setLeft(cell.left() + 5);
        return TitleDelegate::closeRect(cell).center();
    };
    auto hasCross = [](const QImage &image, const QPoint &centre, const QColor &fill) {
        // The grey cross of tab_close.png darkens the middle of its square.
        const QColor middle = image.pixelColor(centre);
        // The margin of 30 separates a cross from plain fill: on the current tab, with lightness
        // 240, the middle must be below 210, and on the others, at 192, below 162.
        return middle.lightness() < fill.lightness() - 30;
    };

    QImage image = list->viewport()->grab().toImage();
    // Ten pixels above the icon's centre is plain tab colour. Checking it first shows that the
    // sampled points do lie on the tabs.
    QCOMPARE(image.pixelColor(closeCentre(1) + QPoint(0, -10)), tabFill);
    QCOMPARE(image.pixelColor(closeCentre(0) + QPoint(0, -10)), currentFill);
    QVERIFY(hasCross(image, closeCentre(0), currentFill));
    QVERIFY(!hasCross(image, closeCentre(1), tabFill));
    QVERIFY(!hasCross(image, closeCentre(2), tabFill));

    // The pointer over tab 2 (offscreen gives no hover by itself).
    const QPoint over2 = list->visualItemRect(list->item(2)).center();
    QHoverEvent hover(QEvent::HoverEnter, over2, QPoint(-1, -1));
    // The events go to the viewport, which is where an item view handles hovering. The picture is
    // then grabbed again, since the earlier image does not change.
    QCoreApplication::sendEvent(list->viewport(), &hover);
    QHoverEvent move(QEvent::HoverMove, over2, over2);
    QCoreApplication::sendEvent(list->viewport(), &move);
    image = list->viewport()->grab().toImage();
    QVERIFY(hasCross(image, closeCentre(2), tabFill));
    QVERIFY(!hasCross(image, closeCentre(1), tabFill));
}

void TestNavigationBar::tabLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("label");

    // The label is what follows the last slash of either kind, with * added for changed text. An
    // address is cut the same way, and an empty text that has changed gives just the star.
    QTest::newRow("windows path") << "C:\\docs\\a.ofd" << false << "a.ofd";
    QTest::newRow("unix path changed") << "/home/u/a.ofd" << true << "a.ofd*";
    QTest::newRow("bare name") << "a.ofd" << false << "a.ofd";
    QTest::newRow("address") << "http://host/dir/b.pdf" << false << "b.pdf";
    QTest::newRow("empty changed") << "" << true << "*";
}

void TestNavigationBar::tabLabel()
{
    QFETCH(QString, text);
    QFETCH(bool, changed);
    QFETCH(QString, label);
    QCOMPARE(TitleDelegate::tabLabel(text, changed), label);
}

// Two open names that differ near their ends stay different at every width
// a tab's text gets, and each fits its width.
void TestNavigationBar::elidedLabelsTellNamesApart_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("width");
    // The pairs differ near the end, with the difference placed before an extension, inside a
    // bracketed suffix, before a trailing star, or in a name with no extension. Eliding that keeps
    // only the start of a name would make many of them look alike.
    const QList<QPair<QString, QString>> pairs{
        {"ofdrw__1.ofd", "ofdrw__ano.ofd"},
        {"annual-report-2023-final.ofd", "annual-report-2023-draft.ofd"},
        {"签章版合同_甲方.ofd", "签章版合同_乙方.ofd"},
        {"scan 0001.pdf", "scan 0002.pdf"},
        {"report.ofd(文档:1)", "report.ofd(文档:2)"},
        {"invoice-march.ofd*", "invoice-april.ofd*"},
        {"README", "READYOU"},
    };
    for (const auto &pair : pairs) {
        // Eight widths from 60 to 200 for seven pairs give 56 rows.
        for (int width = 60; width <= 200; width += 20)
            QTest::addRow("%s | %s at %d px", qPrintable(pair.first), qPrintable(pair.second), width)
                << pair.first << pair.second << width;
    }
}

void TestNavigationBar::elidedLabelsTellNamesApart()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, width);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // The size goes through the same scaling as the strip's DPI setting, so the widths are
    // measured with a scaled 12-pixel font.
    font.setPixelSize(MXUtil_scalePixel(12));
    const QFontMetrics metrics(font);
    // Each label is made without knowledge of the other name, so the difference has to survive in
    // what is kept of each one.
    const QString a = TitleDelegate::elidedLabel(first, metrics, width);
    const QString b = TitleDelegate::elidedLabel(second, metrics, width);
    QVERIFY2(a != b, qPrintable(a));
    QVERIFY2(metrics.horizontalAdvance(a) <= width, qPrintable(a));
    QVERIFY2(metrics.horizontalAdvance(b) <= width, qPrintable(b));
    // A name that fits is shown whole.
    QCOMPARE(TitleDelegate::elidedLabel(first, metrics, metrics.horizontalAdvance(first)), first);
}

void TestNavigationBar::fitWidthPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("result");

    const QString path = "/data/reports/2021/annual.ofd";
    // The length counts characters, not pixels. Of 20, the file name takes 10 and the dots 3,
    // which leaves the first 7 of the path: "/data/r" + "..." + "annual.ofd".
    QTest::newRow("shortened") << path << "annual.ofd" << 20 << "/data/r...annual.ofd";
    QTest::newRow("short file name") << path << "a.ofd" << 20 << path;
    QTest::newRow("longer than the path") << path << "annual.ofd" << 100 << path;
    // At 11 the path comes back whole, 29 characters long, and a file name as short as a.ofd has
    // the same effect. The result can thus be longer than maxLength, and callers must allow for
    // that.
    QTest::newRow("at most 11") << path << "annual.ofd" << 11 << path;
}

void TestNavigationBar::fitWidthPath()
{
    QFETCH(QString, path);
    QFETCH(QString, fileName);
    QFETCH(int, maxLength);
    QFETCH(QString, result);
    // Works on the strings alone, so the strip needs neither tabs nor to be shown.
    QCOMPARE(m_strip->getFitWidthPath(path, fileName, maxLength), result);
}

// Defines main(), so this test is an executable of its own and cannot be linked together with
// another test that does the same.
QTEST_MAIN(TestNavigationBar)
#include "tst_navigationbar.moc"
