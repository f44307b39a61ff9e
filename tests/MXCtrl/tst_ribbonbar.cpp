// The ribbon bar's layout, its system menu with hover pop-ups, and the
// recent-file page.

#include "MXGlobalManager.h"
#include "MXRecentFileBtn.h"
#include "MXRecentFileManager.h"
#include "MXRibbonBar.h"
#include "MXRibbonPage.h"
#include "MXRibbonPageSystemPopup.h"
#include "MXRibbonPageSystemRecentFileList.h"
#include "MXRibbonQuickAccessBar.h"
#include "MXRibbonSystemButton.h"
#include "MXRibbonSystemMenu.h"
#include "MXSystemAction.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QFrame>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Counts the presses that reach it.
class Window : public QWidget
{
public:
    int presses = 0;

protected:
    // The event is accepted and goes no further. Qt passes a press that a child ignores on to its
    // parent, so a rise in the count after a click on a child means that the child let it through.
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// Gives one string per row, such as "MenuRecentWidgetItem0=/docs/7.ofd", so that one comparison
// covers the order, the object names and the paths. A row whose widget is not a MXRecentFileBtn
// gives "?", which keeps the row count right.
QStringList recentButtonNames(MXRibbonPageSystemRecentFileList *page)
{
    QStringList names;
    QListWidget *list = page->list();
    for (int i = 0; i < list->count(); ++i) {
        auto *button = qobject_cast<MXRecentFileBtn *>(list->itemWidget(list->item(i)));
        names << (button ? button->objectName() + '=' + button->getRecentFile() : QString("?"));
    }
    return names;
}

// The separator lines among the bar's own children (the page stack is a
// frame too).
int separators(MXRibbonBar *bar)
{
    // Only vertical lines count, which leaves out the page stack; looking at direct children
    // leaves out lines inside the pages.
    int count = 0;
    for (QFrame *f : bar->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly))
        count += f->frameShape() == QFrame::VLine ? 1 : 0;
    return count;
}

// Sends the event straight to the widget without moving the pointer. sendEvent returns after the
// widget has handled it, so its effect can be checked on the next line.
void hoverEnter(QWidget *w)
{
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(w, &enter);
}

// The counterpart of hoverEnter; what the widget does later, on a timer, still needs the event
// loop to run.
void hoverLeave(QWidget *w)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

} // namespace

// Covers the bar's geometry, tabs and pages first, then the system menu with its pop-ups, then the
// page of recent files. Bars and menus are built anew in each test, but the list of recent files
// belongs to the global manager and outlives them. A test that depends on its content therefore
// empties it with clearRecent before filling it. Several expected sizes are worked out from the
// bar's margins and button sizes, so a change to those has to be carried over here.
class TestRibbonBar : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // This is the one list shared by the whole run, so what a test adds is still there for the
    // next one.
    MXRecentFileManager *recent() { return MXGlobalManager::instance()->recentFileManager(); }

    void clearRecent()
    {
        // The count is read again on each pass and the first entry is removed, so no index has to
        // be adjusted as the list shrinks.
        while (recent()->count() > 0) {
            // The path is copied to a local first, since the entry it came from goes away during
            // the removal.
            QString path = recent()->at(0).pathname;
            recent()->removeFile(path);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // HOME is changed before the library starts, so that what it keeps under the home
        // directory lands in the temporary one, which is deleted with m_home.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        MXUtil_Initialize();
        QVERIFY(MXThemeManager::instance()->setTheme("default"));
    }
    void cleanupTestCase() { MXUtil_Uninitialize(); }

    void systemButtonAndTabRow()
    {
        MXRibbonBar bar;
        bar.resize(800, 120);
        bar.show();
        bar.addPage("开始");
        // With no system button the tab row starts at the bar's margin of 4 pixels.
        QCOMPARE(bar.tabBar()->geometry().topLeft(), QPoint(4, 4));

        MXRibbonSystemButton *button = bar.addSystemMenu("文件", QIcon());
        const int textWidth = button->fontMetrics().horizontalAdvance("文件");
        // The conversion to int cuts the fraction off. A text 30 pixels wide gives (30 + 8 + 15) x
        // 1.8 = 95.4, so 95. The text is measured because its width depends on the font.
        const int width = int((textWidth + 8 + 15) * 1.8);
        QCOMPARE(button->geometry(), QRect(4, 4, width, 30));
        // Following that example, the tabs start at 4 + 95 + 7 = 106.
        QCOMPARE(bar.tabBar()->x(), 4 + width + 7);
        // The parent of a page is the page stack. It takes the full width and all the height below
        // y = 41, which is 79 pixels here.
        QCOMPARE(bar.getPage(0)->parentWidget()->geometry(), QRect(0, 41, 800, 120 - 41));

        // The same button again: new text, no second separator.
        QCOMPARE(bar.addSystemMenu("File", QIcon()), button);
        QCOMPARE(button->text(), QString("File"));
        QCOMPARE(separators(&bar), 1);
        QVERIFY(bar.hasSystemMenu());
        QCOMPARE(bar.getSystemMenu(), button->systemMenu());

        // Three tabs ask for (90 + 7) x 4 - 7, cut to the width left.
        bar.addPage("批注");
        bar.addPage("页面");
        QCOMPARE(bar.tabBar()->width(), qMin(381, 800 - bar.tabBar()->x()));
        // At 300 pixels the room left is certainly below 381, so this checks the cut whatever the
        // font gave above.
        bar.resize(300, 120);
        QCOMPARE(bar.tabBar()->width(), 300 - bar.tabBar()->x());
    }

    // Every tab is as wide as its own state's box: 82 + 7 of margin, and
    // the chosen tab 2 more for its border.  A tab must not keep the hover
    // box it gets when the tabs are first laid out, whatever the order of
    // building, showing and restyling.
    void tabWidthsFollowTheirState_data()
    {
        QTest::addColumn<QString>("order");
        // Tabs added in one batch settle once, at its end, even when
        // something lays them out before that.
        QTest::addColumn<bool>("batch");
        QTest::newRow("built hidden, then shown") << "hidden" << false;
        QTest::newRow("built while shown") << "shown" << false;
        QTest::newRow("moved into a styled window") << "moved" << false;
        QTest::newRow("batch built hidden, then shown") << "hidden" << true;
        QTest::newRow("batch built while shown") << "shown" << true;
        QTest::newRow("batch moved into a styled window") << "moved" << true;
    }
    void tabWidthsFollowTheirState()
    {
        QFETCH(QString, order);
        QFETCH(bool, batch);
        QMainWindow window;
        // The rule does not concern tabs. It gives the window a style sheet of its own, so that
        // the bar enters a styled window, which is what the "moved" rows are about.
        window.setStyleSheet("QMainWindow::separator{ background:#a0a0a0; width:3px; }");
        window.resize(900, 200);
        auto *bar = new MXRibbonBar;
        // In the "moved" rows the bar has no parent until its tabs exist. The other rows put it
        // into the window, which then owns it, before the first tab is added.
        if (order != "moved")
            window.addToolBar(Qt::TopToolBarArea, bar);
        if (order == "shown")
            window.show();
        // The spy has to exist before the first page is added, or the signals of the unbatched
        // rows would be missed.
        QSignalSpy settled(bar, &MXRibbonBar::tabsSettled);
        if (batch)
            bar->beginPages();
        // In a batch, asking for the size hint after each page makes the tab bar measure its tabs
        // too early, while the batch is still open.
        for (const char *title : {"开始", "批注", "页面", "签章", "转换"}) {
            bar->addPage(title);
            if (batch)
                bar->tabBar()->sizeHint();
        }
        // A batch has not settled before its end, and settles once there.
        if (batch)
            QCOMPARE(settled.count(), 0);
        if (batch)
            bar->endPages();
        // Outside a batch each of the five addPage calls settles the tabs by itself; a batch does
        // so once, in endPages.
        QCOMPARE(settled.count(), batch ? 1 : 5);
        if (order == "moved")
            window.addToolBar(Qt::TopToolBarArea, bar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTabBar *tabs = bar->tabBar();
        QCOMPARE(tabs->currentIndex(), 0);
        // The first tab is the chosen one: 82 + 7 + 2 = 91.
        QCOMPARE(tabs->tabRect(0).width(), 91);
        for (int i = 1; i < tabs->count(); ++i) {
            QCOMPARE(tabs->tabRect(i).width(), 89);
            // The position shows that the tabs stand side by side with no gap: tab 3 starts at 91
            // + 2 x 89 = 269.
            QCOMPARE(tabs->tabRect(i).x(), 91 + (i - 1) * 89);
        }
    }

    void quickAccessWidth_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("width");
        // The width is 30 for the customise button plus 30 for each button shown, up to 150. Two
        // buttons give 90 and four give 150; six would need 210 and are cut to 150.
        QTest::newRow("none") << 0 << 30;
        QTest::newRow("two") << 2 << 90;
        QTest::newRow("four") << 4 << 150;
        QTest::newRow("six") << 6 << 150;
    }
    void quickAccessWidth()
    {
        QFETCH(int, shown);
        QFETCH(int, width);
        MXRibbonBar bar;
        bar.resize(800, 120);
        MXRibbonQuickAccessBar *quick = bar.addQuickAccessBar(QIcon());
        // One button more than needed is added, and it is hidden, so a width that counted hidden
        // buttons would fail in the rows below the limit.
        for (int i = 0; i < shown + 1; ++i)
            quick->addQuickAccess(QIcon(), QString::number(i), i < shown);
        bar.addPage("开始");
        QCOMPARE(quick->geometry(), QRect(4, 4, width, 30));
        // The gap after the quick access bar is 15 pixels, not the 7 that follow the system
        // button.
        QCOMPARE(bar.tabBar()->x(), 4 + width + 15);
    }

    void quickAccessFollowsTheMenu()
    {
        MXRibbonBar bar;
        bar.resize(800, 120);
        MXRibbonQuickAccessBar *quick = bar.addQuickAccessBar(QIcon());
        quick->addQuickAccess(QIcon(), "a", true);
        quick->addQuickAccess(QIcon(), "b", true);
        bar.addPage("开始");
        QCOMPARE(quick->width(), 90);
        // Entry 0 is the menu's header, so entry 1 belongs to the first button. Triggering the
        // action has the effect of a choice without opening the menu.
        quick->customizeMenu()->actions().at(1)->trigger(); // the user hides "a"
        QCOMPARE(quick->width(), 60);
        // The tabs move along with the narrower bar, from 4 + 90 + 15 = 109 to 79.
        QCOMPARE(bar.tabBar()->x(), 4 + 60 + 15);
    }

    void hiddenTabs()
    {
        MXRibbonBar bar;
        bar.resize(800, 120);
        bar.addPage("开始");
        bar.setTabVisible(false);
        QVERIFY(bar.tabBar()->isHidden());
        // Without the tab row the page stack starts at the top and takes the whole bar, not just
        // the part below y = 41.
        QCOMPARE(bar.getPage(0)->parentWidget()->geometry(), QRect(0, 0, 800, 120));
    }

    void tabsSwitchPages()
    {
        MXRibbonBar bar;
        MXRibbonPage *first = bar.addPage("开始");
        MXRibbonPage *second = bar.addPage("批注");
        bar.show();
        // The spy starts after both pages were added, so it counts only what selecting the tab
        // causes.
        QSignalSpy active(second, &MXRibbonPage::activeChanged);
        bar.selectTab(1);
        QCOMPARE(bar.currentPageIndex(), 1);
        QVERIFY(second->isVisible() && !first->isVisible());
        QCOMPARE(active.count(), 1);
        QCOMPARE(bar.pageCount(), 2);
        QCOMPARE(bar.getPage(1), second);
        // An index past the last page gives a null pointer.
        QVERIFY(!bar.getPage(2));
    }

    void resetLeavesNothing()
    {
        MXRibbonBar bar;
        bar.addSystemMenu("文件", QIcon());
        // The bar is given a system button, a quick access bar and pages with groups, so that
        // reset has something of each kind to remove.
        bar.addQuickAccessBar(QIcon())->addQuickAccess(QIcon(), "a", true);
        for (const char *title : {"一", "二", "三"})
            bar.addPage(title)->addGroup("组");
        bar.reset();
        QCOMPARE(bar.pageCount(), 0);
        QCOMPARE(bar.tabBar()->count(), 0);
        // The getters must be empty as soon as reset returns, before any deletion that it put off
        // has been carried out.
        QVERIFY(!bar.hasSystemMenu());
        QVERIFY(!bar.getSystemMenu());
        QVERIFY(!bar.getQuickAccessBar());
        // A widget given to deleteLater stays a child of the bar until its deferred delete event
        // is handled. No event loop runs here, so the events are sent by hand before the children
        // are searched.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(separators(&bar), 0);
        QVERIFY(!bar.findChild<MXRibbonSystemButton *>());
        QVERIFY(!bar.findChild<MXRibbonQuickAccessBar *>());
        QVERIFY(!bar.findChild<MXRibbonPage *>());
    }

    void styleSheetRadius()
    {
        MXRibbonBar bar;
        // A radius of 3 is what a bar has before setRound is called.
        QVERIFY(bar.styleSheet().contains("border-radius:3px"));
        bar.setRound(6);
        QCOMPARE(bar.round(), 6);
        QVERIFY(bar.styleSheet().contains("border-radius:6px"));
        // Neither the radius placeholder nor the MX_POINT mark may be left in the sheet once the
        // values are filled in.
        QVERIFY(!bar.styleSheet().contains("{radius}"));
        QVERIFY(!bar.styleSheet().contains("MX_POINT"));
        const QString sheet = bar.styleSheet();
        bar.setFontSize(20);
        // The font size is not part of the sheet, so changing it must leave the text exactly as it
        // was.
        QCOMPARE(bar.styleSheet(), sheet);
    }

    void pressesStayInTheBar()
    {
        Window window;
        auto *bar = new MXRibbonBar(&window);
        bar->setGeometry(0, 0, 400, 120);
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The point lies near the bar's lower right corner, where there is no tab or page to take
        // the press, so the bar itself has to stop it.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(390, 110));
        QCOMPARE(window.presses, 0);
        // This point is below the bar, which ends at y = 120. It shows that the counter does work
        // when a press reaches the window.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(10, 150));
        QCOMPARE(window.presses, 1);
    }

    void menuSize()
    {
        MXRibbonSystemMenu menu;
        for (const char *text : {"打开", "保存", "退出"})
            menu.addAction(QPixmap(), text);
        // The menu is 150 wide, with 10 above and below the entries and 40 for each of them: 20 +
        // 120 = 140.
        QCOMPARE(menu.size(), QSize(150, 2 * 10 + 3 * 40));
        clearRecent();
        menu.addPageRecentFile("最近打开的文档");
        // The page is added beside the entries and brings 400 pixels, even when the list is empty.
        QCOMPARE(menu.width(), 150 + 400);
        // A pop-up needs an entry to hang on. A widget that is not one, such as the menu itself,
        // is refused with a null result, and so is a null pointer.
        QVERIFY(!menu.addPageSystemPopup("x", &menu));
        QVERIFY(!menu.addPageSystemPopup("x", nullptr));
    }

    // A choice is a release inside the entry after a press on it: sliding
    // off "退出" before letting go takes the choice back.
    void entryTriggersOnReleaseInside()
    {
        MXRibbonSystemMenu menu;
        MXSystemAction *exit = menu.addAction(QPixmap(), "退出");
        // The size is set so that the points below are certain: y = 20 is inside the entry and y =
        // 60 is under its lower edge.
        exit->resize(150, 40);
        QSignalSpy triggered(exit, &MXSystemAction::trigger);
        QTest::mousePress(exit, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(exit, Qt::LeftButton, {}, QPoint(20, 60));
        QCOMPARE(triggered.count(), 0);
        QTest::mouseRelease(exit, Qt::LeftButton, {}, QPoint(20, 20)); // no press before it
        QCOMPARE(triggered.count(), 0);
        QTest::mouseClick(exit, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(triggered.count(), 1);
    }

    void entryHoverAndIndicator()
    {
        MXRibbonSystemMenu menu;
        MXSystemAction *plain = menu.addAction(QPixmap(), "保存");
        MXSystemAction *open = menu.addAction(QPixmap(), "打开");
        MXRibbonPageSystemPopup *popup = menu.addPageSystemPopup("打开", open);
        QVERIFY(popup && popup->isHidden());
        // The indicator label exists only on an entry that has been given a pop-up.
        QVERIFY(!plain->findChild<QLabel *>("indicator"));
        QVERIFY(open->findChild<QLabel *>("indicator"));

        hoverEnter(plain);
        QCOMPARE(plain->property("hover").toBool(), true);
        hoverLeave(plain);
        QCOMPARE(plain->property("hover").toBool(), false);

        // A disabled entry must ignore the mouse altogether: it is not marked as hovered and its
        // pop-up stays hidden.
        open->setEnabled(false);
        hoverEnter(open);
        QCOMPARE(open->property("hover").toBool(), false);
        QVERIFY(popup->isHidden());
        open->setEnabled(true);
        hoverEnter(open);
        QCOMPARE(open->property("hover").toBool(), true);
        // The menu is never shown in this test, so isVisible would be false in any case; isHidden
        // tells whether the pop-up itself was asked to show.
        QVERIFY(!popup->isHidden());
        // The pop-up begins one pixel before the entry's right edge, at x = 149 for an entry 150
        // wide, so the mouse crosses no gap between them. It is as high as the whole menu.
        QCOMPARE(popup->geometry(), QRect(open->width() - 1, 0, 400, menu.height()));
    }

    // The pop-up stays while the mouse goes from the entry into it, or back
    // onto the entry, within 200 ms; otherwise it hides.
    void popupDelay_data()
    {
        // The text is searched for each step in a fixed order, so "enter pop-up, leave pop-up"
        // runs both of its steps, entering first.
        QTest::addColumn<QString>("after"); // what follows leaving the entry
        QTest::addColumn<bool>("shown");
        QTest::newRow("into the pop-up") << "enter pop-up" << true;
        QTest::newRow("back onto the entry") << "enter entry" << true;
        QTest::newRow("elsewhere") << "" << false;
        QTest::newRow("into the pop-up and out again") << "enter pop-up, leave pop-up" << false;
    }
    void popupDelay()
    {
        QFETCH(QString, after);
        QFETCH(bool, shown);

        MXRibbonSystemMenu menu;
        MXSystemAction *open = menu.addAction(QPixmap(), "打开");
        MXRibbonPageSystemPopup *popup = menu.addPageSystemPopup("打开", open);
        // The real pointer is moved out of the way, so that only the events sent below count.
        QCursor::setPos(-1000, -1000);
        hoverEnter(open);
        QVERIFY(!popup->isHidden());
        hoverLeave(open);
        if (after.contains("enter pop-up"))
            hoverEnter(popup);
        if (after.contains("enter entry"))
            hoverEnter(open);
        if (after.contains("leave pop-up"))
            hoverLeave(popup);
        if (shown) {
            // Nothing must hide it: give its delay time to pass.
            QTest::qWait(350);
            QVERIFY(!popup->isHidden());
        } else {
            // This polls and goes on as soon as the pop-up is hidden. The long limit only matters
            // on a slow machine.
            QTRY_VERIFY_WITH_TIMEOUT(popup->isHidden(), 30000);
        }
    }

    void popupButtonClosesEverything()
    {
        MXRibbonSystemMenu menu;
        MXSystemAction *open = menu.addAction(QPixmap(), "打开");
        MXRibbonPageSystemPopup *popup = menu.addPageSystemPopup("打开", open);
        QPushButton *local = popup->addAction(QIcon(), "打开本地文档");
        popup->addAction(QIcon(), "打开云文档");
        QCOMPARE(popup->buttons().size(), 2);
        // The menu has to be shown here, because isVisible is true for a pop-up only while its
        // parents are visible too.
        menu.show();
        hoverEnter(open);
        QVERIFY(popup->isVisible());
        QSignalSpy chosen(popup, &MXRibbonPageSystemPopup::actionTrigger);
        // One click on a pop-up button does three things: it reports the choice once, hides the
        // pop-up and closes the menu.
        QTest::mouseClick(local, Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QVERIFY(!popup->isVisible());
        QVERIFY(!menu.isVisible());
    }

    void recentPageFollowsTheList()
    {
        clearRecent();
        // The newest document comes first and the page holds five, so of the seven added,
        // documents 7 down to 3 are expected.
        for (int i = 1; i <= 7; ++i)
            recent()->add(QString("/docs/%1.ofd").arg(i), "ofd");
        MXRibbonSystemMenu menu;
        MXRibbonPageSystemRecentFileList *page = menu.addPageRecentFile("最近打开的文档");
        const QStringList five = {"MenuRecentWidgetItem0=/docs/7.ofd", "MenuRecentWidgetItem1=/docs/6.ofd",
            "MenuRecentWidgetItem2=/docs/5.ofd", "MenuRecentWidgetItem3=/docs/4.ofd",
            "MenuRecentWidgetItem4=/docs/3.ofd"};
        QCOMPARE(recentButtonNames(page), five);

        // Opening the third document again puts it first.
        recent()->add("/docs/5.ofd", "ofd");
        // The page may follow the list with a delay, so the first row is polled. value(0) gives an
        // empty string if the page has no rows at that moment, where at(0) would stop the program.
        QTRY_COMPARE_WITH_TIMEOUT(recentButtonNames(page).value(0), QString("MenuRecentWidgetItem0=/docs/5.ofd"),
                                  30000);
        // The order is now 5, 7, 6, 4, 3, which puts document 6 in the third row.
        QCOMPARE(recentButtonNames(page).value(2), QString("MenuRecentWidgetItem2=/docs/6.ofd"));

        // The list announces a removal before making it; the page shows the
        // list as it is afterwards.
        QString removed = "/docs/5.ofd";
        recent()->removeFile(removed);
        QTRY_COMPARE_WITH_TIMEOUT(recentButtonNames(page).value(0), QString("MenuRecentWidgetItem0=/docs/7.ofd"),
                                  30000);
        QVERIFY(!recentButtonNames(page).join(' ').contains("/docs/5.ofd"));
        // Six documents are left in the list, so document 2 moves up and the page is full again:
        // 7, 6, 4, 3, 2.
        QCOMPARE(recentButtonNames(page).size(), 5);

        QSignalSpy opened(page, &MXRibbonPageSystemRecentFileList::openRecentFile);
        QListWidget *list = page->list();
        // The click goes to the widget in the second row, as a user's would, and must come out of
        // the page as the path of document 6.
        QTest::mouseClick(list->itemWidget(list->item(1)), Qt::LeftButton);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), QString("/docs/6.ofd"));
    }

    void recentPageShowsFiveWhole_data()
    {
        QTest::addColumn<int>("entries");
        // By the sizes in menuSize, three entries need 140 pixels, less than the 5 x 48 = 240 of
        // the five rows; ten need 420. So once the page and once the entries call for the greater
        // height.
        QTest::newRow("three entries") << 3;
        QTest::newRow("ten entries") << 10;
    }
    // Whatever the entry column needs, the pane shows the five newest of
    // twelve documents whole, and the keys move through them.
    void recentPageShowsFiveWhole()
    {
        QFETCH(int, entries);
        clearRecent();
        // Documents 12 down to 8 are the five that the page shows.
        for (int i = 1; i <= 12; ++i)
            recent()->add(QString("/docs/%1.ofd").arg(i), "ofd");
        MXRibbonSystemMenu menu;
        for (int i = 0; i < entries; ++i)
            menu.addAction(QPixmap(), QString("操作%1").arg(i));
        MXRibbonPageSystemRecentFileList *page = menu.addPageRecentFile("最近打开的文档");
        // The menu takes its height from what the page needs, whatever a
        // label's own hint says; a window system may show it at exactly the
        // size it was given.
        QVERIFY(page->minimumSizeHint().height() >= 5 * 48);
        QVERIFY(menu.minimumHeight() >= page->minimumSizeHint().height());
        QVERIFY(menu.height() >= page->minimumSizeHint().height());
        // The size is kept from before showing, to check that show does not enlarge the menu
        // afterwards.
        const QSize before = menu.size();
        menu.show();
        QCOMPARE(menu.size(), before);
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QListWidget *list = page->list();
        QCOMPARE(list->count(), 5);
        // A row that is only partly in view fails, since its whole rectangle has to lie inside the
        // viewport.
        for (int i = 0; i < list->count(); ++i)
            QVERIFY2(list->viewport()->rect().contains(list->visualItemRect(list->item(i))), qPrintable(QString::number(i)));

        list->setFocus();
        list->setCurrentRow(0);
        // End goes to the last row, document 8, and Up goes one back to document 9, which Return
        // then opens.
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->currentRow(), 4);
        QTest::keyClick(list, Qt::Key_Up);
        QSignalSpy opened(page, &MXRibbonPageSystemRecentFileList::openRecentFile);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), QString("/docs/9.ofd"));

        // Eighteen more documents arrive while the menu is open; the page must change its rows
        // without growing past five.
        for (int i = 13; i <= 30; ++i)
            recent()->add(QString("/docs/%1.ofd").arg(i), "ofd");
        QTRY_COMPARE_WITH_TIMEOUT(recentButtonNames(page).value(0), QString("MenuRecentWidgetItem0=/docs/30.ofd"), 30000);
        QCOMPARE(list->count(), 5);
    }

    void recentButtonShowsTypeNameAndPath()
    {
        MXRecentFileBtn button("/home/u/A.OFD");
        // The size is fixed because the areas searched below are given in pixels of a button 350
        // by 48.
        button.resize(350, 48);
        const QImage picture = button.grab().toImage();
        auto hasColour = [&picture](QRect area, QColor colour, int tolerance) {
            // bottom() and right() of a QRect are the last row and column inside it, hence <= in
            // both loops. One pixel close enough in all three channels is sufficient; the
            // tolerance allows for smoothed edges.
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c(picture.pixel(x, y));
                    if (qAbs(c.red() - colour.red()) <= tolerance && qAbs(c.green() - colour.green()) <= tolerance
                        && qAbs(c.blue() - colour.blue()) <= tolerance)
                        return true;
                }
            return false;
        };
        // The theme's ofd.png (its red band) though the suffix is in capitals.
        QVERIFY(hasColour(QRect(15, 12, 24, 24), QColor(0xd0, 0x3a, 0x2f), 30));
        // The name in dark grey above the path in light grey.
        QVERIFY(hasColour(QRect(49, 4, 200, 20), QColor(0x29, 0x29, 0x29), 12));
        QVERIFY(hasColour(QRect(49, 24, 200, 20), QColor(0xbf, 0xbf, 0xbf), 12));
        // The dark grey of the name must not appear in the lower line, so the two texts neither
        // overlap nor change places.
        QVERIFY(!hasColour(QRect(49, 24, 200, 20), QColor(0x29, 0x29, 0x29), 12));
    }
};

QTEST_MAIN(TestRibbonBar)
#include "tst_ribbonbar.moc"
