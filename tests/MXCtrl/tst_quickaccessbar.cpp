// The quick access bar: its buttons, their customise menu and the click
// signal that the loader forwards.

#include "MXRibbonQuickAccessBar.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

// Drives a bar of three buttons through its functions and through real mouse clicks, and checks
// that the buttons, the check marks of the customise menu and the visible count agree. Each test
// gets a fresh bar from makeBar, whose middle button starts hidden. checkMarks reads the whole
// menu, and withOpenMenu runs a test's steps while the menu is open. The menu's first entry is a
// header, so button i belongs to entry i + 1.
class TestQuickAccessBar : public QObject
{
    Q_OBJECT

    // Three buttons shown, hidden, shown.
    MXRibbonQuickAccessBar *makeBar()
    {
        // The bar has no parent, so the caller owns it; the tests hold it in a QScopedPointer.
        auto *bar = new MXRibbonQuickAccessBar;
        bar->addQuickAccess(QIcon(), "打开", true);
        bar->addQuickAccess(QIcon(), "保存", false);
        bar->addQuickAccess(QIcon(), "打印", true);
        return bar;
    }

    QList<bool> checkMarks(MXRibbonQuickAccessBar *bar)
    {
        // The header's mark is in the list as well. A new bar therefore gives false, true, false,
        // true: the header, then the shown, hidden and shown buttons.
        QList<bool> marks;
        for (QAction *a : bar->customizeMenu()->actions())
            marks << a->isChecked();
        return marks;
    }

    // Opens the customise menu as the user does and runs `inMenu` while it
    // is open; the menu's own event loop ends when an entry is chosen.
    void withOpenMenu(MXRibbonQuickAccessBar *bar, std::function<void(QMenu *)> inMenu)
    {
        bool ran = false;
        // The timer must be started before the click, because the click does not return while the
        // menu is open. The menu's own event loop then fires it.
        QTimer::singleShot(0, [&]() {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu, bar->customizeMenu());
            inMenu(menu);
            ran = true;
            // If the steps left the menu open, its loop would go on and the click below would
            // never return.
            if (menu->isVisible())
                menu->close();
        });
        QTest::mouseClick(bar->customizeButton(), Qt::LeftButton);
        // A failed check inside the lambda leaves only the lambda. The flag then stays false and
        // the failure shows here too, as it does when no menu opened.
        QVERIFY(ran);
    }

private slots:
    void initTestCase()
    {
        MXUtil_Initialize();
        QVERIFY(MXThemeManager::instance()->setTheme("default"));
    }
    void cleanupTestCase() { MXUtil_Uninitialize(); }

    void visibilityIsHeldTwice()
    {
        QScopedPointer<MXRibbonQuickAccessBar> bar(makeBar());
        bar->show();
        QCOMPARE(bar->visibleCount(), 2);
        QCOMPARE(checkMarks(bar.data()), QList<bool>({false, true, false, true}));
        QVERIFY(bar->isActionVisible(0));
        QVERIFY(!bar->isActionVisible(1));
        // isHidden reads the button's own state and does not depend on whether the bar is on
        // screen.
        QVERIFY(bar->button(1)->isHidden());

        QSignalSpy changed(bar.data(), &MXRibbonQuickAccessBar::visibleCountChanged);
        bar->setActionVisible(1, true);
        bar->setActionVisible(0, false);
        // Changes made through setActionVisible are silent, even though the count went from 2 to 3
        // and back to 2. A choice in the menu does send the signal, as menuEntryShowsAndHides
        // checks.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(checkMarks(bar.data()), QList<bool>({false, false, true, true}));
        QVERIFY(bar->button(0)->isHidden());
        QVERIFY(!bar->button(1)->isHidden());
        QCOMPARE(bar->visibleCount(), 2);
    }

    void indexesOutOfRange()
    {
        QScopedPointer<MXRibbonQuickAccessBar> bar(makeBar());
        QToolButton stranger;
        QCOMPARE(bar->getIndex(nullptr), -1);
        // A button that belongs to no bar, and below it the bar itself, give -1 just as a null
        // pointer does.
        QCOMPARE(bar->getIndex(&stranger), -1);
        QCOMPARE(bar->getIndex(bar.data()), -1);
        QCOMPARE(bar->getIndex(bar->button(2)), 2);

        // Calls with an index outside 0 to 2 are ignored. The marks, shortcuts and enabled states
        // read afterwards must be those of a new bar.
        bar->setShortcut(-1, "Ctrl+P");
        bar->setActionEnabled(7, false);
        bar->setActionVisible(7, false);
        bar->setActionVisible(-1, false);
        QCOMPARE(checkMarks(bar.data()), QList<bool>({false, true, false, true}));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(bar->button(i)->shortcut().isEmpty());
            QVERIFY(bar->button(i)->isEnabled());
        }
        QVERIFY(!bar->isActionVisible(7));
        // The same call with a valid index takes effect, so it was the index that kept the
        // shortcuts empty above.
        bar->setShortcut(2, "Ctrl+P");
        QCOMPARE(bar->button(2)->shortcut(), QKeySequence("Ctrl+P"));
    }

    void clickSendsTheButton()
    {
        QScopedPointer<MXRibbonQuickAccessBar> bar(makeBar());
        bar->show();
        QSignalSpy sent(bar.data(), &MXRibbonQuickAccessBar::sendSignal);
        QTest::mouseClick(bar->button(2), Qt::LeftButton);
        QCOMPARE(sent.count(), 1);
        // The signal carries the button and the text of its signal, not an index; getIndex turns
        // the button back into its position.
        QCOMPARE(sent.at(0).at(0).value<QObject *>(), bar->button(2));
        QCOMPARE(sent.at(0).at(1).toString(), QString("clicked()"));
    }

    void menuEntryShowsAndHides()
    {
        QScopedPointer<MXRibbonQuickAccessBar> bar(makeBar());
        bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar.data()));
        QSignalSpy changed(bar.data(), &MXRibbonQuickAccessBar::visibleCountChanged);

        withOpenMenu(bar.data(), [](QMenu *menu) {
            QAction *header = menu->actions().at(0);
            QCOMPARE(header->text(), QString("自定义快速访问工具栏"));
            QVERIFY(!header->isEnabled());
            QSignalSpy headerTriggered(header, &QAction::triggered);
            // actionGeometry is in the menu's own coordinates, so the click is sent to the menu at
            // the centre of the entry.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(header).center());
            QCOMPARE(headerTriggered.count(), 0);
            QVERIFY(menu->isVisible()); // the header neither acts nor closes the menu
            QAction *first = menu->actions().at(1);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(first).center());
        });
        // The click on the header sent nothing, so the one signal comes from the first entry,
        // which hid button 0 and took the count from 2 to 1.
        QCOMPARE(changed.count(), 1);
        QVERIFY(bar->button(0)->isHidden());
        QCOMPARE(bar->visibleCount(), 1);

        withOpenMenu(bar.data(), [](QMenu *menu) {
            // Entry 2 belongs to button 1, which makeBar hid, so choosing it shows the button.
            QAction *second = menu->actions().at(2);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(second).center());
        });
        // The spy is not emptied between the two menus, so this is the total of both choices.
        QCOMPARE(changed.count(), 2);
        QVERIFY(!bar->button(1)->isHidden());
        QCOMPARE(bar->visibleCount(), 2);
    }
};

QTEST_MAIN(TestQuickAccessBar)
#include "tst_quickaccessbar.moc"
