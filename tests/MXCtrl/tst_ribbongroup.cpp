// Ribbon groups place controls in a four-row grid; pages lay groups out side
// by side and slide them with arrow buttons when they do not fit.

#include "MXGridLayout.h"
#include "MXRibbonControl.h"
#include "MXRibbonGroup.h"
#include "MXRibbonPage.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QAbstractAnimation>
#include <QFrame>
#include <QMenu>
#include <QToolButton>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Gives the cell as "row,column". The widget has to be the control's content widget, since that is
// what the grid holds. A widget that is not in the grid leaves the start values and reads "-1,-1".
// The spans are fetched only because getItemPosition asks for them.
QString cellOf(MXRibbonGroup *group, QWidget *widget)
{
    auto *grid = qobject_cast<QGridLayout *>(group->layout());
    int row = -1, column = -1, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(widget), &row, &column, &rows, &columns);
    return QString("%1,%2").arg(row).arg(column);
}

// A page of `groups` groups, each with `buttons` large buttons.
MXRibbonPage *pageOfGroups(int groups, int buttons)
{
    // The page has no parent, so the caller owns it; the tests keep it in a QScopedPointer. Every
    // group gets one control more than `buttons`, the wide one with its caption beside the icon,
    // so pageOfGroups(3, 3) holds twelve controls.
    auto *page = new MXRibbonPage("页面");
    for (int g = 0; g < groups; ++g) {
        MXRibbonGroup *group = page->addGroup(QString("组%1").arg(g));
        for (int b = 0; b < buttons; ++b)
            group->addAction(QString("按钮%1").arg(b), QIcon(), Qt::ToolButtonTextUnderIcon);
        group->addAction("a longer caption", QIcon(), Qt::ToolButtonTextBesideIcon);
    }
    return page;
}

} // namespace

// Covers the grid placement inside one group and the sliding of groups inside a page. The scroll
// tests work on the page's inner widgets, found by object name, and read positions from their
// geometry, so renaming "groupContainer" or one of the two scroll buttons breaks them.
class TestRibbonGroup : public QObject
{
    Q_OBJECT

    QWidget *container(MXRibbonPage *page) { return page->findChild<QWidget *>("groupContainer"); }
    // Returns null when no child has that name; the callers use the result without checking it.
    QPushButton *button(MXRibbonPage *page, const char *name) { return page->findChild<QPushButton *>(name); }

private slots:
    void initTestCase()
    {
        MXUtil_Initialize();
        QVERIFY(MXThemeManager::instance()->setTheme("default"));
    }
    void cleanupTestCase() { MXUtil_Uninitialize(); }

    // Spans read rows x columns, cells read row,column. An ordinary control is two rows high, so
    // it starts in row 0 or row 2, and a high one fills all four. The columns of controls count
    // from 1.
    void placement_data()
    {
        QTest::addColumn<QString>("spans"); // row span x column span, in order of adding
        QTest::addColumn<QString>("cells"); // row,column of each

        QTest::newRow("three ordinary controls") << "2x2 2x2 2x2" << "0,1 2,1 0,3";
        QTest::newRow("a high control, then an ordinary one") << "4x2 2x2" << "0,1 0,3";
        // The 2x3 control covers columns 1 to 3 above and the 2x2 one columns 1 and 2 below, which
        // leaves column 3 free in the lower half. The 2x1 control takes it at 2,3, and the next
        // one starts a new pair at column 4.
        QTest::newRow("a narrow control fills the gap under a wide one")
            << "2x3 2x2 2x1 2x2" << "0,1 2,1 2,3 0,4";
        // A high control always starts a fresh column pair: placed by the
        // halves' state it would hang below the grid (rows 2 to 5) ...
        QTest::newRow("a high control after one ordinary control") << "2x2 4x2" << "0,1 0,3";
        // ... or overlap the wider lower control.
        QTest::newRow("a high control after a narrow upper and a wide lower control")
            << "2x1 2x2 4x2" << "0,1 2,1 0,3";
        // The first takes columns 1 and 2, the second only column 3, so the ordinary control
        // begins at 0,4.
        QTest::newRow("two high controls") << "4x2 4x1 2x2" << "0,1 0,3 0,4";
    }
    void placement()
    {
        QFETCH(QString, spans);
        QFETCH(QString, cells);

        MXRibbonGroup group("组");
        QStringList got;
        QList<QWidget *> widgets;
        for (const QString &span : spans.split(' ')) {
            auto *control = new MXRibbonControl(MXRibbonControl::ToolButton, &group);
            // The spans are set before the control is added, because its cell is to follow from
            // them.
            control->setRowSpan(span.section('x', 0, 0).toInt());
            control->setColSpan(span.section('x', 1, 1).toInt());
            group.addControl(control);
            widgets << control->contentWidget();
        }
        // Cells are read after the last control has joined, so a later control that moved an
        // earlier one would show up too.
        for (QWidget *w : widgets)
            got << cellOf(&group, w);
        QCOMPARE(got.join(' '), cells);
        QCOMPARE(group.controlCount(), widgets.size());
    }

    void addedControls()
    {
        MXRibbonGroup group("组");
        group.setControlWidth(60);
        // Neither a control of kind Invalid nor a null pointer may enter the group or count in it.
        auto *invalid = new MXRibbonControl(MXRibbonControl::Invalid, &group);
        group.addControl(invalid);
        group.addControl(nullptr);
        QCOMPARE(group.controlCount(), 0);

        // The odd width shows the order of the arithmetic: 61 x 3 = 183, halved and cut to 91.
        // Halving first would give 30 x 3 = 90.
        group.setControlWidth(61);
        auto *combo = new MXRibbonControl(MXRibbonControl::ComboBox, &group);
        group.addControl(combo);
        QCOMPARE(combo->contentWidget()->minimumWidth(), 91); // 61 x 3 columns / 2
        QCOMPARE(group.getControl(0), combo);
        // An index past the end or below zero gives null.
        QVERIFY(!group.getControl(1));
        QVERIFY(!group.getControl(-1));

        MXRibbonControl *narrow = group.addAction("小", QIcon(), Qt::ToolButtonIconOnly);
        QCOMPARE(narrow->colSpan(), 1);
        QMenu *menu = group.addMenu("菜单", QIcon(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(menu);
        // Index 2 follows from the order of adding: combo box, small button, menu button. addMenu
        // hands back only the menu, so its button is fetched from the group.
        QCOMPARE(static_cast<QToolButton *>(group.getControl(2)->contentWidget())->menu(), menu);
        QCOMPARE(group.getControl(2)->rowSpan(), 4);

        group.setOptionButtonVisible(true);
        QVERIFY(!group.isOptionButtonVisible());
    }

    // A plain QGridLayout with the same content serves as the yardstick. Without limits
    // MXGridLayout has to report the same sizes, and each limit may change only its own end.
    void gridHeights()
    {
        QWidget owner;
        auto *grid = new MXGridLayout(&owner);
        grid->addWidget(new QPushButton("x"), 0, 0);
        QWidget plainOwner;
        auto *plain = new QGridLayout(&plainOwner);
        plain->addWidget(new QPushButton("x"), 0, 0);
        QCOMPARE(grid->minimumSize(), plain->minimumSize());
        QCOMPARE(grid->maximumSize(), plain->maximumSize());
        grid->setMaxHeight(100);
        QCOMPARE(grid->maximumSize().height(), 100);
        QCOMPARE(grid->minimumSize(), plain->minimumSize());
        grid->setMinHeight(40);
        QCOMPARE(grid->minimumSize().height(), 40);
        // -1 lifts the limit again and brings back the maximum the grid works out itself.
        grid->setMaxHeight(-1);
        QCOMPARE(grid->maximumSize(), plain->maximumSize());
    }

    void groupResizeSignal()
    {
        MXRibbonGroup group("组");
        QSignalSpy resized(&group, &MXRibbonGroup::sizeChanged);
        group.resize(100, 80);
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        // Neither the size given before showing nor the first show counts as a change. Only the
        // resize of the visible group below emits, and exactly once.
        QCOMPARE(resized.count(), 0);
        group.resize(120, 80);
        QCOMPARE(resized.count(), 1);
    }

    void scrollButtonsFollowTheWidth()
    {
        QScopedPointer<MXRibbonPage> page(pageOfGroups(3, 3));
        page->resize(2000, 90);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.data()));
        QWidget *groups = container(page.data());
        // The groups take only the width they need, so at 2000 there is room to spare and no arrow
        // button is wanted.
        QVERIFY(groups && groups->width() < 2000);
        QVERIFY(button(page.data(), "leftScrollButton")->isHidden());
        QVERIFY(button(page.data(), "rightScrollButton")->isHidden());
        // Separators between the groups, none after the last.
        const auto lines = groups->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly);
        // Only visible lines count, so a separator that exists but is hidden behind the last group
        // does no harm. Three groups give two.
        int separators = 0;
        for (QFrame *f : lines)
            separators += f->frameShape() == QFrame::VLine && f->isVisible() ? 1 : 0;
        QCOMPARE(separators, 2);
        // Separators and spacing are part of the width, and the page is laid
        // out after the pass that placed the groups: no group is squeezed
        // below the size it asks for.
        QCoreApplication::processEvents();
        for (int i = 0; i < page->groupCount(); ++i)
            QVERIFY(page->getGroup(i)->width() >= page->getGroup(i)->sizeHint().width());

        // The exact limit: one pixel less than the groups need brings both buttons out, and the
        // full width further down hides them again.
        page->resize(groups->width() - 1, 90);
        QVERIFY(!button(page.data(), "leftScrollButton")->isHidden());
        QVERIFY(!button(page.data(), "rightScrollButton")->isHidden());
        // The button is 20 wide and starts 25 before the page's right edge, which leaves a gap of
        // 5.
        QCOMPARE(button(page.data(), "rightScrollButton")->geometry(),
            QRect(page->width() - 25, 0, 20, 90));
        // Away from the mouse the arrow buttons show what lies below them.
        page->setStyleSheet("MXRibbonPage{background:white;}");
        // Without this attribute a QWidget subclass may not paint the background its style sheet
        // asks for, and the pixel below would prove nothing.
        page->setAttribute(Qt::WA_StyledBackground);
        const QImage picture = page->grab().toImage();
        // x = width - 15 lies ten pixels inside the button, which starts at width - 25.
        QCOMPARE(QColor(picture.pixel(page->width() - 15, 2)), QColor(Qt::white));
        page->resize(groups->width(), 90);
        QVERIFY(button(page.data(), "leftScrollButton")->isHidden());
    }

    void scrollingStopsAtTheEnds()
    {
        QScopedPointer<MXRibbonPage> page(pageOfGroups(4, 4));
        page->resize(300, 90);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.data()));
        QCoreApplication::processEvents(); // the layout after the groups settled
        QWidget *groups = container(page.data());
        const int width = groups->width();
        // Makes sure the first slide is a full one. It ends at -300 only if the right limit, 300 -
        // width, lies no higher, which holds from a width of 600 on.
        QVERIFY2(width > 700, qPrintable(QString::number(width)));
        auto *animation = page->findChild<QPropertyAnimation *>();
        QVERIFY(animation);

        // The right button slides one page width to the left ...
        QTest::mouseClick(button(page.data(), "rightScrollButton"), Qt::LeftButton);
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
        // The animation moves a whole rectangle, so the target is read from its x.
        QCOMPARE(animation->endValue().toRect().x(), -300);
        // ... and a second click during the slide changes nothing.
        QTest::mouseClick(button(page.data(), "rightScrollButton"), Qt::LeftButton);
        QCOMPARE(animation->endValue().toRect().x(), -300);
        QTRY_COMPARE_WITH_TIMEOUT(animation->state(), QAbstractAnimation::Stopped, 30000);
        QCOMPARE(groups->x(), -300);

        // Never past the point where the right edges meet.
        QTest::mouseClick(button(page.data(), "rightScrollButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(animation->state(), QAbstractAnimation::Stopped, 30000);
        // With a width of 800 the limit is 300 - 800 = -500 and the second slide stops there. With
        // 1000 the limit is -700, so the slide goes its full way to -600 and the loop below clicks
        // once more.
        QCOMPARE(groups->x(), qMax(300 - width, -600));
        while (groups->x() > 300 - width) {
            QTest::mouseClick(button(page.data(), "rightScrollButton"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(animation->state(), QAbstractAnimation::Stopped, 30000);
        }
        QCOMPARE(groups->x(), 300 - width);
        // Sliding moves the groups and must not resize them.
        QCOMPARE(groups->width(), width);

        // The left button slides back, never past x 0.
        QTest::mouseClick(button(page.data(), "leftScrollButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(animation->state(), QAbstractAnimation::Stopped, 30000);
        // One page back from the right end: with a width of 800, from -500 to -200. A result above
        // 0 is cut to 0.
        QCOMPARE(groups->x(), qMin(300 - width + 300, 0));
        QTest::mouseClick(button(page.data(), "leftScrollButton"), Qt::LeftButton);
        QTest::mouseClick(button(page.data(), "leftScrollButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(animation->state(), QAbstractAnimation::Stopped, 30000);
        QVERIFY(groups->x() <= 0);

        // A width at which everything fits puts the groups back at x 0.
        QTest::mouseClick(button(page.data(), "rightScrollButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(animation->state(), QAbstractAnimation::Stopped, 30000);
        // The groups must really be away from 0, or the resize below would have nothing to put
        // back.
        QVERIFY(groups->x() < 0);
        page->resize(width + 50, 90);
        // Checked right after the resize with no waiting: the groups return at once, not by a
        // slide.
        QCOMPARE(groups->x(), 0);
    }

    void activeFollowsVisibility()
    {
        MXRibbonPage page("页面");
        QSignalSpy active(&page, &MXRibbonPage::activeChanged);
        // No wait is needed: Qt delivers the show and hide events within these calls, so both
        // signals have arrived when they are counted.
        page.show();
        page.hide();
        QCOMPARE(active.count(), 2);
        QCOMPARE(active.at(0).at(0).toBool(), true);
        QCOMPARE(active.at(1).at(0).toBool(), false);
    }
};

QTEST_MAIN(TestRibbonGroup)
#include "tst_ribbongroup.moc"
