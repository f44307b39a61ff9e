// The small tab widget: adding tabs, switching by click and from code, the
// tab positions, colours and what a tab paints.

#include "MXTinyTabWidget.h"
#include "MXUtil.h"
#include "TinyTab.h"
#include "TinyTabBar.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

// Drives the tab widget with mouse events and setters, and watches two currentChanged signals, the
// widget's own and the one of its tab bar. A click enters through the bar and reaches the page
// stack, while a change from code starts at the stack and the bar follows, so the tests check
// index, selected tab and signal counts on both sides. Each test builds its own widget or bar, so
// no tab state passes from one to the next. Colours, by contrast, are held per tab, which makes
// the order of addTab and the colour setters matter.
class TestTinyTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void firstTabIsCurrentWithOneSignal();
    void clicksSwitchOnce();
    void tabAddedLaterKeepsCurrentTab();
    void positionsSwapDirectionAndLine();
    void barIgnoresIndexOutsideTabs();
    void coloursReachPresentTabsOnly();
    void currentTabPaintsPressColour();
};

void TestTinyTab::initTestCase()
{
    MXUtil_Initialize();
}

void TestTinyTab::firstTabIsCurrentWithOneSignal()
{
    MXTinyTabWidget tabs(nullptr);
    // Both spies are attached before the first addTab, since that call already emits.
    QSignalSpy changed(&tabs, &MXTinyTabWidget::currentChanged);
    QSignalSpy barChanged(tabs.tabBar(), &TinyTabBar::currentChanged);
    QCOMPARE(tabs.tabBar()->currentIndex(), -1);

    QCOMPARE(tabs.addTab(new QLabel("一"), "一"), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 0);
    // The first tab becomes current without a signal from the bar; only the widget reports it.
    QCOMPARE(barChanged.count(), 0);
    QCOMPARE(tabs.tabBar()->currentIndex(), 0);
    QVERIFY(tabs.tabBar()->tab(0)->isSelected());

    QCOMPARE(tabs.addTab(new QLabel("二"), QIcon(), "二"), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tabs.currentIndex(), 0);
    QVERIFY(!tabs.tabBar()->tab(1)->isSelected());
}

void TestTinyTab::clicksSwitchOnce()
{
    MXTinyTabWidget tabs(nullptr, true);
    auto *first = new QLabel("一");
    auto *second = new QLabel("二");
    tabs.addTab(first, "一");
    tabs.addTab(second, "二");
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QSignalSpy changed(&tabs, &MXTinyTabWidget::currentChanged);
    QSignalSpy barChanged(tabs.tabBar(), &TinyTabBar::currentChanged);

    QTest::mousePress(tabs.tabBar()->tab(0), Qt::LeftButton);
    // Pressing the tab that is already current is silent. The sum is zero only if neither the
    // widget nor the bar emitted.
    QCOMPARE(changed.count() + barChanged.count(), 0);

    QTest::mousePress(tabs.tabBar()->tab(1), Qt::RightButton);
    QCOMPARE(changed.count() + barChanged.count(), 0);

    // The press switches; the release that follows does nothing more.
    QTest::mousePress(tabs.tabBar()->tab(1), Qt::LeftButton);
    QCOMPARE(barChanged.count(), 1);
    // One press gives exactly one signal from each side, so the stack's change does not come back
    // through the bar as a second switch.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    QCOMPARE(tabs.currentWidget(), second);
    QVERIFY(tabs.tabBar()->tab(1)->isSelected());
    QVERIFY(!tabs.tabBar()->tab(0)->isSelected());
    QTest::mouseRelease(tabs.tabBar()->tab(1), Qt::LeftButton);
    QCOMPARE(changed.count(), 1);

    // From code: the stack leads and the bar follows.
    tabs.setCurrentWidget(first);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(tabs.tabBar()->currentIndex(), 0);
    QVERIFY(tabs.tabBar()->tab(0)->isSelected());

    // Qt delivers no mouse presses to a disabled widget, so the first page stays current.
    tabs.tabBar()->tab(1)->setEnabled(false);
    QTest::mousePress(tabs.tabBar()->tab(1), Qt::LeftButton);
    QCOMPARE(tabs.currentIndex(), 0);
}

// Only the first tab added selects itself; a third one must not take the selection from index 1.
void TestTinyTab::tabAddedLaterKeepsCurrentTab()
{
    MXTinyTabWidget tabs(nullptr);
    tabs.addTab(new QLabel("一"), "一");
    tabs.addTab(new QLabel("二"), "二");
    tabs.setCurrentIndex(1);
    tabs.addTab(new QLabel("三"), "三");
    QCOMPARE(tabs.tabBar()->currentIndex(), 1);
    QCOMPARE(tabs.currentIndex(), 1);
    QVERIFY(!tabs.tabBar()->tab(0)->isSelected());
    QVERIFY(tabs.tabBar()->tab(1)->isSelected());
    QVERIFY(!tabs.tabBar()->tab(2)->isSelected());
}

void TestTinyTab::positionsSwapDirectionAndLine()
{
    MXTinyTabWidget tabs(nullptr);
    // The labels differ in length so that equal tab widths further down can only come from
    // stretching.
    tabs.addTab(new QLabel("页一"), "短");
    tabs.addTab(new QLabel("页二"), "长一些的标签");
    tabs.resize(400, 300);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    auto *line = tabs.findChild<QFrame *>("tabLine");
    QVERIFY(line);
    TinyTabBar *bar = tabs.tabBar();
    // The page's parent is the container that switches pages. Its geometry is compared with the
    // bar's below, which needs both to be placed in the same parent's coordinates.
    QWidget *pages = tabs.currentWidget()->parentWidget();

    // A new widget keeps the vertical line until its position changes.
    QCOMPARE(tabs.tabPosition(), MXTinyTabWidget::North);
    QCOMPARE(line->frameShape(), QFrame::VLine);
    // Setting the position it already has changes nothing. The line turns horizontal only when
    // North is reached from another position, as happens after West below.
    tabs.setTabPosition(MXTinyTabWidget::North);
    QCOMPARE(line->frameShape(), QFrame::VLine);

    tabs.setTabPosition(MXTinyTabWidget::West);
    QCOMPARE(bar->direction(), TinyTabBar::Vertical);
    QCOMPARE(line->frameShape(), QFrame::VLine);
    // The new layout takes effect in a later pass of the event loop, so the check is repeated
    // until it holds.
    QTRY_VERIFY_WITH_TIMEOUT(bar->geometry().right() < pages->geometry().left(), 30000);
    QCOMPARE(bar->tab(0)->width(), bar->tab(1)->width()); // stretched to the bar
    QVERIFY(bar->tab(0)->y() < bar->tab(1)->y());

    tabs.setTabPosition(MXTinyTabWidget::North);
    QCOMPARE(bar->direction(), TinyTabBar::Horizontal);
    QCOMPARE(line->frameShape(), QFrame::HLine);
    QTRY_VERIFY_WITH_TIMEOUT(bar->geometry().bottom() < pages->geometry().top(), 30000);
    QVERIFY(bar->tab(0)->x() < bar->tab(1)->x());

    tabs.setTabPosition(MXTinyTabWidget::TabPosition(7)); // stored, nothing else
    QCOMPARE(int(tabs.tabPosition()), 7);
    QCOMPARE(bar->direction(), TinyTabBar::Horizontal);
}

void TestTinyTab::barIgnoresIndexOutsideTabs()
{
    TinyTabBar bar;
    QSignalSpy changed(&bar, &TinyTabBar::currentChanged);
    bar.setCurrentIndex(0); // no tabs at all
    bar.addTab("一");
    bar.addTab("二");
    bar.setCurrentIndex(7);
    bar.setCurrentIndex(-1);
    // The first addTab made index 0 current; neither 7, past the last tab, nor -1 clears or moves
    // it.
    QCOMPARE(bar.currentIndex(), 0);
    QVERIFY(bar.tab(0)->isSelected());
    QCOMPARE(changed.count(), 0);
    bar.setCurrentIndex(1);
    // A valid index does emit, which also proves that the zero above was not due to a spy that
    // hears nothing.
    QCOMPARE(changed.count(), 1);
}

void TestTinyTab::coloursReachPresentTabsOnly()
{
    MXTinyTabWidget tabs(nullptr);
    // With no tabs there is nothing to hold the colour: the call is lost and the getters return an
    // invalid colour.
    tabs.setHoverColor(Qt::red);
    QVERIFY(!tabs.hoverColor().isValid());
    QVERIFY(!tabs.pressColor().isValid());

    tabs.addTab(new QLabel, "一");
    // The new tab comes with its built-in hover colour, not with the red set earlier.
    QCOMPARE(tabs.hoverColor(), QColor(86, 143, 255, 50));
    tabs.setPressColor(Qt::green);
    tabs.addTab(new QLabel, "二");
    QCOMPARE(tabs.pressColor(), QColor(Qt::green));
    // Tab 1 was added after setPressColor and keeps its default, so code that wants a uniform look
    // has to set colours after the last addTab.
    QCOMPARE(tabs.tabBar()->tab(1)->pressColor(), QColor(86, 143, 255, 50));
}

void TestTinyTab::currentTabPaintsPressColour()
{
    MXTinyTabWidget tabs(nullptr);
    tabs.addTab(new QLabel, "一");
    tabs.addTab(new QLabel, "二");
    // Set after both tabs exist, since the setters reach only present tabs. The three colours are
    // distinct, so a pixel tells which state was painted.
    tabs.setPressColor(QColor(200, 40, 40));
    tabs.setNormalColor(QColor(40, 200, 40));
    tabs.setHoverColor(QColor(40, 40, 200));
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));

    // Pixel (1, 1) lies in the tab's corner, away from the label text, and so shows the fill.
    auto corner = [](TinyTab *tab) { return tab->grab().toImage().pixelColor(1, 1); };
    QCOMPARE(corner(tabs.tabBar()->tab(0)), QColor(200, 40, 40));
    QCOMPARE(corner(tabs.tabBar()->tab(1)), QColor(40, 200, 40));

    // Sent straight to the tab, so the result does not depend on where the real pointer is.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(tabs.tabBar()->tab(1), &enter);
    QCOMPARE(corner(tabs.tabBar()->tab(1)), QColor(40, 40, 200));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tabs.tabBar()->tab(1), &leave);
    QCOMPARE(corner(tabs.tabBar()->tab(1)), QColor(40, 200, 40));
}

QTEST_MAIN(TestTinyTab)
#include "tst_tinytab.moc"
