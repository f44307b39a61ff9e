// The panel tool bar, and the two small widgets of dialog pages: the
// scrolling page holder and the information label.

#include "ctrltest.h"

#include "MXButton.h"
#include "MXCtrl.h"
#include "MXInfoLabel.h"
#include "MXPanel.h"
#include "MXPanelToolBar.h"
#include "MXScrollCentralArea.h"

#include <QLayout>
#include <QMainWindow>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Reads the checked state of the buttons in index order. Comparing the whole list, not one button,
// also catches a second button that was left checked.
QList<bool> checkedPattern(const MXPanelToolBar &bar)
{
    QList<bool> pattern;
    for (int i = 0; i < MXPanelToolBar::ButtonCount; ++i)
        pattern << bar.button(i)->checked();
    return pattern;
}

// Builds the list that checkedPattern is compared with. An index that no button has matches
// nothing, so onlyChecked(-1) is the pattern for "no button checked".
QList<bool> onlyChecked(int index)
{
    QList<bool> pattern;
    for (int i = 0; i < MXPanelToolBar::ButtonCount; ++i)
        pattern << (i == index);
    return pattern;
}

// Counts calls of OnUpdateContent, so that a call through an MXPanel pointer can be seen to reach
// the override.
class CountingPanel : public MXPanel
{
public:
    using MXPanel::MXPanel;
    int updates = 0;
    void OnUpdateContent() override { ++updates; }
};

} // namespace

// Each test builds its own widgets on the stack, so no bar state passes from one test to the next;
// the theme loaded in initTestCase is what they share. Tool bar states are compared as whole
// patterns through checkedPattern and onlyChecked. A slot whose name ends in _data supplies the
// rows for the slot of the same name without that ending, which then runs once per row.
class TestPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void toolBarStartsWithTheOutlineChecked();
    void toolBarPicturesAndTips();
    void clickCycle();
    void setCheckStatusOutsideTheRangeUnchecksAll_data();
    void setCheckStatusOutsideTheRangeUnchecksAll();
    void buttonsStandInA32PixelColumn();
    void panelDocksAndUpdates();
    void scrollAreaScrollsVerticallyOnly_data();
    void scrollAreaScrollsVerticallyOnly();
    void infoLabelLook();
    void libraryEntryPoints();
};

void TestPanel::initTestCase()
{
    // The theme has to be in place before a bar is built, because toolBarPicturesAndTips looks at
    // its pictures. A failure here makes Qt Test skip the test functions.
    QVERIFY(CtrlTest::useDefaultTheme());
}

void TestPanel::cleanupTestCase()
{
    MXUtil_Uninitialize();
}

void TestPanel::toolBarStartsWithTheOutlineChecked()
{
    MXPanelToolBar bar;
    QCOMPARE(checkedPattern(bar), onlyChecked(0));
    // The two indexes just outside 0 to 9 give a null pointer, so a caller can test the result
    // instead of the index.
    QVERIFY(!bar.button(-1));
    QVERIFY(!bar.button(10));
    QCOMPARE(bar.contextMenuPolicy(), Qt::CustomContextMenu);
}

// Every button shows its theme picture, and the "_hover" one while hovered
// and checked; the shipped theme has all twenty.
void TestPanel::toolBarPicturesAndTips()
{
    MXPanelToolBar bar;
    // The tips stand in button index order, and the same text names the failing button in the
    // messages below.
    const QStringList tips = {"大纲", "缩略图", "书签", "语义树", "批注", "图层", "数字签名", "多文档", "修订", "附件"};
    for (int i = 0; i < MXPanelToolBar::ButtonCount; ++i) {
        MXButton *button = bar.button(i);
        QCOMPARE(button->toolTip(), tips.at(i));
        QVERIFY2(button->image(MXButton::Normal), qPrintable(tips.at(i)));
        QVERIFY2(button->image(MXButton::Hover), qPrintable(tips.at(i)));
        QVERIFY2(button->image(MXButton::Checked), qPrintable(tips.at(i)));
        QVERIFY(!button->image(MXButton::Pressed));
        // The pointers are followed so that the pictures are compared, not their addresses. The
        // checks above leave the test first if one of the three is null.
        QVERIFY(*button->image(MXButton::Normal) != *button->image(MXButton::Hover));
        QCOMPARE(*button->image(MXButton::Hover), *button->image(MXButton::Checked));
        QCOMPARE(button->alignment(), Qt::Alignment(Qt::AlignTop));
    }
}

// The owner answers each click with setCheckStatus(index).
void TestPanel::clickCycle()
{
    MXPanelToolBar bar;
    QSignalSpy clicked(&bar, &MXPanelToolBar::toolBarClicked);
    // The bar stands in for its owner here: the index sent by toolBarClicked goes straight back
    // into setCheckStatus.
    connect(&bar, &MXPanelToolBar::toolBarClicked, &bar, &MXPanelToolBar::setCheckStatus);
    bar.show();

    QTest::mouseClick(bar.button(5), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    // takeFirst also empties the spy, so the next click is again expected to bring the count to 1.
    QCOMPARE(clicked.takeFirst().at(0).toInt(), 5);
    QCOMPARE(checkedPattern(bar), onlyChecked(5));

    // With no owner to answer, the button's own toggle shows: button 3 is checked, the click
    // unchecks it, and no button is left checked although index 3 was still reported.
    disconnect(&bar, &MXPanelToolBar::toolBarClicked, &bar, &MXPanelToolBar::setCheckStatus);
    QVERIFY(bar.setCheckStatus(3));
    QTest::mouseClick(bar.button(3), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.takeFirst().at(0).toInt(), 3);
    QCOMPARE(checkedPattern(bar), onlyChecked(-1));
    bar.setCheckStatus(3);
    QCOMPARE(checkedPattern(bar), onlyChecked(3));

    // A right click toggles the button but reports nothing.
    QTest::mouseClick(bar.button(7), Qt::RightButton);
    QCOMPARE(clicked.count(), 0);
}

void TestPanel::setCheckStatusOutsideTheRangeUnchecksAll_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    QTest::newRow("10") << 10;
}

void TestPanel::setCheckStatusOutsideTheRangeUnchecksAll()
{
    QFETCH(int, index);
    MXPanelToolBar bar;
    bar.setCheckStatus(6);
    // The call returns true for these indexes too, so the result does not tell a caller that the
    // index matched no button.
    QVERIFY(bar.setCheckStatus(index));
    QCOMPARE(checkedPattern(bar), onlyChecked(-1));
}

// 32 pixels plus 10 of spacing from the top; hiding a button (as the
// navigation panel hides its modifications view) closes the gap.
void TestPanel::buttonsStandInA32PixelColumn()
{
    MXPanelToolBar bar;
    bar.resize(32, 600);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.width(), 32);
    // The step is 32 + 10 = 42, so button 3 starts at y = 126 and the last one ends at 378 + 32 =
    // 410, well inside the height of 600.
    for (int i = 0; i < MXPanelToolBar::ButtonCount; ++i)
        QCOMPARE(bar.button(i)->geometry(), QRect(0, 42 * i, 32, 32));

    bar.button(8)->hide();
    // Hiding a button only posts a layout request. Activating the layout carries it out now, so
    // button 9 has already moved from y = 378 to y = 336 when it is read.
    bar.layout()->activate();
    QCOMPARE(bar.button(9)->geometry(), QRect(0, 42 * 8, 32, 32));
}

void TestPanel::panelDocksAndUpdates()
{
    QMainWindow window;
    auto *panel = new CountingPanel(QStringLiteral("导航"), &window);
    window.addDockWidget(Qt::LeftDockWidgetArea, panel);
    // The call goes through the base class, so the count rises only if OnUpdateContent is virtual.
    MXPanel *base = panel;
    base->OnUpdateContent();
    QCOMPARE(panel->updates, 1);
    QCOMPARE(panel->windowTitle(), QStringLiteral("导航"));
    QCOMPARE(window.dockWidgetArea(panel), Qt::LeftDockWidgetArea);
}

void TestPanel::scrollAreaScrollsVerticallyOnly_data()
{
    QTest::addColumn<QSize>("pageMinimum");
    QTest::addColumn<bool>("vertical");

    QTest::newRow("short and narrow") << QSize(50, 50) << false;
    QTest::newRow("tall") << QSize(50, 900) << true;
    // 900 is three times the width given to the area below, yet no horizontal bar is expected:
    // what does not fit in width is cut off.
    QTest::newRow("wide") << QSize(900, 50) << false;
    QTest::newRow("tall and wide") << QSize(900, 900) << true;
}

void TestPanel::scrollAreaScrollsVerticallyOnly()
{
    QFETCH(QSize, pageMinimum);
    QFETCH(bool, vertical);

    MXScrollCentralArea area;
    auto *page = new QWidget;
    page->setMinimumSize(pageMinimum);
    area.setWidget(page);
    // At 300 by 200, a page with a minimum height of 900 must scroll and one of 50 fits.
    area.resize(300, 200);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCOMPARE(area.verticalScrollBar()->isVisible(), vertical);
    QVERIFY(!area.horizontalScrollBar()->isVisible());
    QCOMPARE(area.frameShape(), QFrame::NoFrame);
    // The page follows the area's width when it can.
    if (pageMinimum.width() < 200)
        QCOMPARE(page->width(), area.viewport()->width());
}

void TestPanel::infoLabelLook()
{
    MXInfoLabel label(QStringLiteral("以下设置在下次打开文档时生效。"));
    // The sheet is compared character by character, spaces included, so a change to it in the
    // widget has to be made here too.
    QCOMPARE(label.styleSheet(), QStringLiteral("font-size:14px;font - weight: 300;min - height:24;color: #666;"));
    QCOMPARE(label.text(), QStringLiteral("以下设置在下次打开文档时生效。"));
    // The sheet takes effect despite the declarations Qt cannot read.
    label.ensurePolished();
    // The label is never shown, so it is the polishing above that applies the sheet before the
    // font and palette are read.
    QCOMPARE(label.font().pixelSize(), 14);
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(0x66, 0x66, 0x66));
}

void TestPanel::libraryEntryPoints()
{
    QVERIFY(MXCtrl_Initialize());
    // A second initialisation must succeed as well, and the second uninitialisation below must do
    // no harm.
    QVERIFY(MXCtrl_Initialize());
    MXCtrl_Uninitialize();
    MXCtrl_Uninitialize();
}

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
