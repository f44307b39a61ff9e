// Themed push and tool buttons: the theme style sheet, rules added one at a
// time and keyed to the theme the button had, and what the button paints.

#include "ctrltheme.h"

#include "MXPushButton.h"
#include "MXToolBar.h"
#include "MXTheme.h"
#include "MXToolButton.h"
#include "MXUtil.h"

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <QtTest>

// Builds push and tool buttons, calls their style setters and checks either the exact style sheet
// text or a pixel grabbed from the painted button. The text checks work on buttons that are not
// shown, while the pixel checks put a button on a host window and wait until it is exposed. The
// theme manager is one shared instance: initTestCase activates "default", and the test that
// switches to another theme restores it at its end, because the tests after it start from the
// "default" sheets.
class TestThemedButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void startsFromThemeSheet();
    void missingThemeSheetLeavesNoSheet();
    void laterRuleWins_data();
    void laterRuleWins();
    void rulesStayKeyedToTheirTheme();
    void appendedRuleTexts_data();
    void appendedRuleTexts();
    void toolButtonMenuAndRaise();

private:
    CtrlTest::Theme m_bare;
};

// Qt Test runs this once before the other slots, and a failed check here stops them from running.
void TestThemedButtons::initTestCase()
{
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme("default"));
}

void TestThemedButtons::startsFromThemeSheet()
{
    MXPushButton push(nullptr);
    MXToolButton tool(nullptr);
    // The sheets' attribute selectors match against these two properties, so their initial values
    // decide which rules apply to a new button.
    QCOMPARE(push.property("theme").toString(), QStringLiteral("primary"));
    QCOMPARE(push.property("classify").toString(), QStringLiteral("ribbion"));
    QCOMPARE(push.getGroupId(), -1);
    QCOMPARE(tool.getGroupId(), -1);
    // The shipped sheets select on both properties, and their size markers
    // were scaled away when they were applied.
    for (const QString &sheet : {push.styleSheet(), tool.styleSheet()}) {
        QVERIFY(sheet.contains("[theme=\"primary\"]"));
        QVERIFY(sheet.contains("[classify=\"ribbion\"]"));
        QVERIFY(!sheet.contains("MX_POINT"));
    }
    QVERIFY(tool.autoRaise());
}

void TestThemedButtons::missingThemeSheetLeavesNoSheet()
{
    // The switch comes before the buttons are built, because a button already carries its theme's
    // sheet when the constructor returns.
    QVERIFY(m_bare.activate("bare", CtrlTest::titleBarThemeXml(), CtrlTest::Theme::StyleSheets::Absent));
    MXPushButton push(nullptr);
    MXToolButton tool(nullptr);
    QCOMPARE(push.styleSheet(), QString());
    QCOMPARE(tool.styleSheet(), QString());
    // With no theme sheet in front of it, the added rule is the whole text, so it can be compared
    // without a saved prefix.
    push.setRound(4);
    QCOMPARE(push.styleSheet(), QStringLiteral("QPushButton[theme=\"primary\"]{border-radius:4px;}"));

    // A sheet that cannot be read leaves the rules a button already has.
    push.loadQSS(m_bare.folder() + "/qss/none.qss");
    QCOMPARE(push.styleSheet(), QStringLiteral("QPushButton[theme=\"primary\"]{border-radius:4px;}"));
    // The active theme outlives this function, and the tests that follow expect the "default"
    // sheets.
    QVERIFY(MXThemeManager::instance()->setTheme("default"));
}

void TestThemedButtons::laterRuleWins_data()
{
    QTest::addColumn<bool>("toolButton");
    QTest::newRow("push button") << false;
    QTest::newRow("tool button") << true;
}

// Both setColor calls produce a rule with the same selector. Equal selectors have equal weight in
// a Qt style sheet, so the one further down decides, and blue has to win over red.
void TestThemedButtons::laterRuleWins()
{
    QFETCH(bool, toolButton);
    QWidget host;
    host.resize(200, 100);
    QAbstractButton *button = nullptr;
    if (toolButton) {
        auto *tool = new MXToolButton(&host);
        tool->setColor(QColor(200, 30, 30));
        tool->setColor(QColor(30, 40, 200));
        button = tool;
    } else {
        auto *push = new MXPushButton(&host);
        push->setColor(QColor(200, 30, 30));
        push->setColor(QColor(30, 40, 200));
        button = push;
    }
    button->setGeometry(10, 10, 120, 40);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QImage image = button->grab().toImage();
    // The button has no text or icon set here, so its centre, about (60, 20) in a 120x40 button,
    // is plain background and can be compared exactly.
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(30, 40, 200));
}

void TestThemedButtons::rulesStayKeyedToTheirTheme()
{
    QWidget host;
    host.resize(200, 100);
    auto *button = new MXPushButton(&host);
    button->setGeometry(10, 10, 120, 40);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Grabs again at each call, so the result reflects the theme and rules in force at that
    // moment.
    const auto centre = [&] {
        const QImage image = button->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    const QColor red(200, 30, 30);
    const QColor green(30, 160, 40);

    button->setColor(red); // keyed to "primary"
    button->setTheme("accent");
    button->setColor(green); // keyed to "accent"
    // The shipped sheet has no "accent" rules, so the native frame shades
    // the colour: green dominates, the red rule no longer applies.
    const QColor accent = centre();
    // The set green passes with 160 > 2 * 30 and 160 > 2 * 40; the red rule would fail with 30 > 2
    // * 200. Ratios are used because the frame's shading rules out an exact match.
    QVERIFY2(accent.green() > 2 * accent.red() && accent.green() > 2 * accent.blue(), qPrintable(accent.name()));

    // Back to "primary": only its own rule matches, the green one does not.
    button->setTheme("primary");
    // Qt does not match property selectors again when a property changes, so the button is
    // polished anew. After setTheme("accent") this was not needed, since setColor changed the
    // sheet and that polishes too.
    button->style()->unpolish(button);
    button->style()->polish(button);
    QCOMPARE(centre(), red);

    // Loading the theme sheet again drops every added rule.
    button->loadQSS(MXThemeManager::instance()->theme()->resource("qss/qpushbutton.qss"));
    // Added colour rules are written with "rgba(", so its absence shows that they are gone. This
    // holds only while the shipped push button sheet does not use "rgba(" itself.
    QVERIFY(!button->styleSheet().contains("rgba("));
    QVERIFY(centre() != red);
}

// Every rule is compared character by character, including tabs, the lone space after the first
// colon and a missing last semicolon. A change to how a setter formats its rule has to be repeated
// here.
void TestThemedButtons::appendedRuleTexts_data()
{
    QTest::addColumn<bool>("toolButton");
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QString>("rule");

    QTest::newRow("padding keeps its tabs")
        << false << "padding"
        << "QPushButton[theme=\"primary\"]\t\t{padding-left: 1px;\t\tpadding-top:2px;\t\tpadding-right:3px; "
           "\t\tpadding-bottom:4px;}";
    // Two setters in a row give two separate rules in call order; they are not merged into one
    // block.
    QTest::newRow("colour then round")
        << false << "colour+round"
        << "QPushButton[theme=\"primary\"]{background-color:rgba(240,240,240,255)}"
           "QPushButton[theme=\"primary\"]{border-radius:4px;}";
    QTest::newRow("rounds in corner order")
        << false << "rounds"
        << "QPushButton[theme=\"primary\"]\t\t{border-top-left-radius: 1px;\t\tborder-top-right-radius:2px;"
           "\t\tborder-bottom-left-radius:3px; \t\tborder-bottom-right-radius:4px;}";
    QTest::newRow("size") << false << "size" << "QPushButton[theme=\"primary\"]{width:30px;height:20px;}";
    QTest::newRow("tool hover") << true << "hover"
                                << "QToolButton[theme=\"primary\"]:hover{background-color:rgba(1,2,3,128)}";
    QTest::newRow("tool checked and unchecked")
        << true << "checked"
        << "QToolButton[theme=\"primary\"]:checked{background-color:rgba(1,2,3,128)}"
           "QToolButton[theme=\"primary\"]:unchecked{background-color:rgba(4,5,6,255)}";
    QTest::newRow("tool borders")
        << true << "borders"
        << "QToolButton[theme=\"primary\"]\t\t{border-left-width: 1px;\t\tborder-top-width:2px;"
           "\t\tborder-right-width:3px; \t\tborder-bottom-width:4px;}";
}

// A row's setter name has to match one of the branches below. With an unknown name no rule is
// added, and the final comparison fails.
void TestThemedButtons::appendedRuleTexts()
{
    QFETCH(bool, toolButton);
    QFETCH(QString, setter);
    QFETCH(QString, rule);

    MXPushButton push(nullptr);
    MXToolButton tool(nullptr);
    const QString before = toolButton ? tool.styleSheet() : push.styleSheet();
    if (setter == "padding") {
        push.setPadding(1, 2, 3, 4);
    } else if (setter == "colour+round") {
        push.setColor(QColor(240, 240, 240));
        push.setRound(4);
    } else if (setter == "rounds") {
        push.setRounds(1, 2, 3, 4);
    } else if (setter == "size") {
        push.setSize(30, 20);
    } else if (setter == "hover") {
        tool.setHoverColor(QColor(1, 2, 3, 128));
    } else if (setter == "checked") {
        tool.setCheckedColor(QColor(1, 2, 3, 128));
        // A colour given without alpha is opaque, hence the 255 in the expected rule, against 128
        // for the checked colour.
        tool.setUnCheckedColor(QColor(4, 5, 6));
    } else if (setter == "borders") {
        tool.setBorders(1, 2, 3, 4);
    }
    const QString after = toolButton ? tool.styleSheet() : push.styleSheet();
    // Comparing with the old text plus the rule shows that a setter only appends and leaves the
    // earlier text untouched, whatever the shipped sheet contains.
    QCOMPARE(after, before + rule);
}

// Goes through the three cases of actionHasMenu(): no default action, an action without a menu,
// and an action with one.
void TestThemedButtons::toolButtonMenuAndRaise()
{
    MXToolButton tool(nullptr);
    QVERIFY(!tool.actionHasMenu());
    QAction plain("plain");
    tool.setDefaultAction(&plain);
    QVERIFY(!tool.actionHasMenu());
    QMenu menu;
    QAction withMenu("with menu");
    withMenu.setMenu(&menu);
    tool.setDefaultAction(&withMenu);
    QVERIFY(tool.actionHasMenu());

    MXToolBar bar("Tools");
    QCOMPARE(bar.windowTitle(), QStringLiteral("Tools"));
}

QTEST_MAIN(TestThemedButtons)
#include "tst_themedbuttons.moc"
