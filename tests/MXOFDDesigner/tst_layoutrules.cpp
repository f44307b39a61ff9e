// Text layout rules: which rule serves a text, what painting with a rule
// looks like (the label changes size as the value grows, a line of zero
// characters, hostile numbers from a record), and the rule dialog reached
// through the field's "Layout" entry.
#include "designertest.h"
#include "modalwatch.h"

#include "FieldLayoutRule.h"
#include "LayoutDesignDialog.h"
#include "MXMessageBox.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <climits>

using namespace DesignerTest;

// Checks layout rules at three levels: the choice and bounding of a rule's numbers, the pixels a
// field paints with a rule, and the edits made in the modal dialog. Rules are written as
// slash-separated texts, turned into stLayoutRule lists for the field and back into texts for
// comparison. The painting tests grab the canvas viewport and compare bounding boxes of dark
// pixels, so they measure relative sizes rather than exact glyphs. The dialog test scripts its
// steps into a handler that must be registered before the click that opens the dialog. Theme and
// utility setup in initTestCase has to succeed first, since QtTest skips the test functions when
// it fails.
class tst_LayoutRules : public QObject
{
    Q_OBJECT
private:
    // Being a member, the directory outlives the test functions and is removed with the test
    // object, so HOME stays valid while they run.
    QTemporaryDir m_home;

private slots:
    void initTestCase();
    void cleanupTestCase() { MXUtil_Uninitialize(); }
    void choosesTheClosestMaximum_data();
    void choosesTheClosestMaximum();
    void recordNumbersAreBounded();
    void labelChangesSizeAsTheValueGrows();
    void zeroCharactersPerLineStacksTheText();
    void hugeLineLengthPaintsWithoutExhaustingMemory();
    void picturesWithoutValueUseTheRules();
    void dialogEditsTheRules_data();
    void dialogEditsTheRules();
};

namespace {

// "FontSize/WrapLineSpace/CnLength/WrapLength/Min" per rule.
QList<stLayoutRule> rulesOf(const QStringList &texts)
{
    QList<stLayoutRule> rules;
    for (const QString &text : texts) {
        // Missing parts come out as empty texts and, for the three integers, as 0. toInt() also
        // gives 0 for a number outside int, so 2147483647 is the largest that gets through.
        // FontSize and WrapLineSpace stay text, which lets "nan" or "x" reach the code under test
        // unchanged.
        const QStringList p = text.split(QLatin1Char('/'));
        stLayoutRule rule;
        rule.FontSize = p.value(0);
        rule.WrapLineSpace = p.value(1);
        rule.CnLength = p.value(2).toInt();
        rule.WrapLength = p.value(3).toInt();
        rule.Min = p.value(4).toInt();
        rules << rule;
    }
    return rules;
}

// Reverses rulesOf(). The two text members are copied as they stand, so "12" and "12.00" compare
// as different and the expected lists must use the dialog's two-decimal form.
QStringList textsOf(const QList<stLayoutRule> &rules)
{
    QStringList texts;
    for (const stLayoutRule &r : rules)
        texts << QStringLiteral("%1/%2/%3/%4/%5").arg(r.FontSize, r.WrapLineSpace).arg(r.CnLength).arg(r.WrapLength).arg(r.Min);
    return texts;
}

// Keeps the order of `wrapLengths`, so the index that choose() returns is also an index into that
// list. Members other than FontSize and WrapLength keep their defaults.
QList<stLayoutRule> maxima(const QList<int> &wrapLengths)
{
    QList<stLayoutRule> rules;
    for (int i = 0; i < wrapLengths.size(); ++i) {
        stLayoutRule rule;
        rule.FontSize = QString::number(10 + i);
        rule.WrapLength = wrapLengths.at(i);
        rules << rule;
    }
    return rules;
}

// The bounding box of the dark pixels inside `r`.
QRect ink(const QImage &shot, const QRect &r)
{
    // Starts as a null rectangle, which |= replaces with the first dark pixel's. If no pixel is
    // darker than grey 100 it stays null, and callers test isEmpty() to tell that nothing was
    // drawn.
    QRect box;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (qGray(shot.pixel(x, y)) < 100)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// A text field of 400 x 200 page pixels, unselected.
FieldItem *textField(Fixture &f, const QStringList &rules)
{
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(0, 0)));
    field->setProperty("Boundary", QRectF(100, 100, 400, 200));
    field->setLayoutRules(rulesOf(rules));
    // Anything dark drawn for a selected field would count as ink and falsify the measured box.
    f.canvas->select(nullptr);
    return field;
}

// grab() renders the viewport anew, so a property set just before is already in the picture. The
// field has to lie within the viewport, as pixels are read over its whole viewRect().
QRect inkOf(Fixture &f, FieldItem *field)
{
    return ink(f.canvas->viewport()->grab().toImage(), field->viewRect());
}

} // namespace

void tst_LayoutRules::initTestCase()
{
    qRegisterMetaType<QtProperty *>();
    // The dialogs draw with the theme; nothing is written to the real home.
    qputenv("HOME", m_home.path().toLocal8Bit());
    // Runs after HOME is redirected, so that whatever it looks up there lands in the temporary
    // directory.
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme(QStringLiteral("default")));
}

void tst_LayoutRules::choosesTheClosestMaximum_data()
{
    QTest::addColumn<QList<int>>("wrapLengths");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("chosen");
    // A maximum must be greater than the length, not equal to it: for length 5, 6 and 10 qualify,
    // 5 does not, and 6 is the closest, so index 0 is chosen.
    QTest::newRow("length 5, maxima 6 10 5") << QList<int>{6, 10, 5} << 5 << 0;
    QTest::newRow("length 5, maxima 10 6") << QList<int>{10, 6} << 5 << 1;
    QTest::newRow("length 5, maxima 5 3: none") << QList<int>{5, 3} << 5 << -1;
    QTest::newRow("equal maxima: the first") << QList<int>{9, 7, 7} << 5 << 1;
    QTest::newRow("no rules") << QList<int>{} << 0 << -1;
    QTest::newRow("empty text, maximum 1") << QList<int>{1} << 0 << 0;
    QTest::newRow("largest maximum") << QList<int>{INT_MAX, 0} << 5 << 0;
    // INT_MIN is where a difference such as maximum minus length would overflow int; the expected
    // answer is that no rule serves the text.
    QTest::newRow("negative maximum") << QList<int>{INT_MIN} << 0 << -1;
}

void tst_LayoutRules::choosesTheClosestMaximum()
{
    QFETCH(QList<int>, wrapLengths);
    QFETCH(int, length);
    QFETCH(int, chosen);
    QCOMPARE(FieldLayoutRule::choose(maxima(wrapLengths), length), chosen);
}

void tst_LayoutRules::recordNumbersAreBounded()
{
    const struct
    {
        QString record;
        // Expected bounds: 5000 points become 1000, while 0 and "nan" become 1. Line lengths of
        // 2147483647 and -5 become 1000 and 0. The last case, 10.5 and 30, is within bounds and
        // passes unchanged.
        double points;
        int lineLength;
    } cases[] = {{"5000/0/2147483647/9/0", 1000, 1000},
                 {"0/0/-5/9/0", 1, 0},
                 {"nan/x/0/9/0", 1, 0},
                 {"10.5/1/30/9/0", 10.5, 30}};
    for (const auto &c : cases) {
        const stLayoutRule rule = rulesOf({c.record}).first();
        QCOMPARE(FieldLayoutRule::fontPoints(rule), c.points);
        QCOMPARE(FieldLayoutRule::lineLength(rule), c.lineLength);
    }
    // Read from a record, the same numbers reach painting bounded.
    Fixture f;
    FieldItem *field = f.load(QStringLiteral("<TextBox Boundary=\"10 10 100 40\" Value=\"abc\"><Layouts>"
                                             "<Layout FontSize=\"5000\" CnLength=\"2147483647\" WrapLength=\"9\" "
                                             "WrapLineSpace=\"1e300\" Min=\"0\"/></Layouts></TextBox>"));
    QVERIFY(field);
    QCOMPARE(field->layoutRules().size(), 1);
    // "abc" is shorter than the maximum of 9, so the rule is used here. There is nothing to
    // compare afterwards: the test passes if painting returns.
    f.canvas->viewport()->grab();
}

void tst_LayoutRules::labelChangesSizeAsTheValueGrows()
{
    Fixture f;
    // The maxima are 5 and 20. Three letters take the 20 pt rule, eight letters are too many for
    // it and take the 12 pt one, and twenty letters reach the second maximum, so neither rule
    // applies.
    FieldItem *field = textField(f, {"20.00/0/10/5/0", "12.00/0/30/20/0"});
    field->setProperty("Value", QStringLiteral("abc"));
    const QRect big = inkOf(f, field);
    // Letters without descenders, so that heights compare sizes.
    field->setProperty("Value", QStringLiteral("abcdefhk"));
    const QRect small = inkOf(f, field);
    field->setProperty("Value", QStringLiteral("abcdefhiklmnortuvwxz"));
    const QRect fallback = inkOf(f, field);
    // An empty box has height 0 and would make the comparisons below meaningless.
    QVERIFY(!big.isEmpty() && !small.isEmpty() && !fallback.isEmpty());
    // 20 pt letters against 12 pt ones ("b" and "d" rise, nothing descends).
    QVERIFY2(big.height() * 10 > small.height() * 14,
             qPrintable(QStringLiteral("%1 against %2").arg(big.height()).arg(small.height())));
    // Without a rule, the field's own 12 pt font draws it.
    QVERIFY(qAbs(fallback.height() - small.height()) <= 2);
    // The line of ten "金" is centred in the field, and the text within it.
    const QRect v = field->viewRect();
    QVERIFY(qAbs(big.center().x() - v.center().x()) <= 4);
}

void tst_LayoutRules::zeroCharactersPerLineStacksTheText()
{
    Fixture f;
    FieldItem *field = textField(f, {"12.00/0/0/9/0"});
    field->setProperty("Value", QStringLiteral("HHH"));
    const QRect stacked = inkOf(f, field);
    // Only the line length differs from the first rule, so any change in the ink comes from the
    // wrapping.
    field->setLayoutRules(rulesOf({"12.00/0/10/9/0"}));
    const QRect line = inkOf(f, field);
    QVERIFY(!stacked.isEmpty() && !line.isEmpty());
    // A line width of 0 holds one character: three lines, one letter wide.
    QVERIFY2(stacked.height() > line.height() * 5 / 2,
             qPrintable(QStringLiteral("%1 against %2").arg(stacked.height()).arg(line.height())));
    // Three letters side by side should be about three times as wide as one; asking for more than
    // twice leaves room for glyph margins.
    QVERIFY(stacked.width() * 2 < line.width());
}

void tst_LayoutRules::hugeLineLengthPaintsWithoutExhaustingMemory()
{
    Fixture f;
    FieldItem *field = textField(f, {QStringLiteral("12.00/0/%1/9/0").arg(INT_MAX)});
    field->setProperty("Value", QStringLiteral("abc"));
    // Without the bound, this builds a string of 2^31 - 1 characters.
    const QRect drawn = inkOf(f, field);
    QVERIFY(!drawn.isEmpty());
}

void tst_LayoutRules::picturesWithoutValueUseTheRules()
{
    Fixture f;
    FieldItem *image = f.canvas->place(3, 1, f.viewPos(QPointF(0, 0)));
    image->setProperty("Boundary", QRectF(100, 100, 500, 200));
    f.canvas->select(nullptr);
    const QRect plain = inkOf(f, image);
    // The field has no Value, so its label is what gets measured. The maximum of 50 has to exceed
    // the label's length, or the rule would not be chosen and both boxes would be alike.
    image->setLayoutRules(rulesOf({"36.00/0/20/50/0"}));
    const QRect ruled = inkOf(f, image);
    QVERIFY(!plain.isEmpty() && ruled.height() > plain.height() * 2);
}

void tst_LayoutRules::dialogEditsTheRules_data()
{
    QTest::addColumn<QStringList>("initial");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("marked");
    // An empty message means that no message box is expected, and none is then watched for. Each
    // list of steps must end with "apply" or "cancel", because that is what closes the dialog.
    QTest::addColumn<QString>("message");
    // Steps: "add SIZE SPACE LINE MAX", "delete ROW", "apply", "cancel".
    QTest::newRow("add") << QStringList{} << QStringList{"add 12 1.5 10 20", "apply"}
                         << QStringList{"12.00/1.50/10/20/0"} << true << QString();
    // The new maximum of 30 equals that of the 14 pt rule, yet the rule is accepted: matching the
    // font size 12 makes it a replacement. The next row adds a new font size and is refused for
    // its duplicate maximum.
    QTest::newRow("equal font size replaces and moves to the end")
        << QStringList{"12.00/1.00/10/20/0", "14.00/0.00/8/30/0"} << QStringList{"add 12 2 6 30", "apply"}
        << QStringList{"14.00/0.00/8/30/0", "12.00/2.00/6/30/0"} << true << QString();
    QTest::newRow("duplicate maximum is refused")
        << QStringList{"12.00/1.00/10/20/0"} << QStringList{"add 14 0 10 20", "apply"}
        << QStringList{"12.00/1.00/10/20/0"} << false << QStringLiteral("最大字数(20)已有重复规则，请重设！");
    QTest::newRow("cancel keeps everything")
        << QStringList{"12.00/1.00/10/20/0"} << QStringList{"add 16 0 10 40", "delete 0", "cancel"}
        << QStringList{"12.00/1.00/10/20/0"} << false << QString();
    QTest::newRow("apply without change on no rules") << QStringList{} << QStringList{"apply"} << QStringList{}
                                                      << false << QString();
    // The new rule goes to the end although its maximum of 3 is below 9, so the list is not
    // sorted. The old rule's spacing "1" also returns as "1.00".
    QTest::newRow("apply rebuilds: Min becomes 0")
        << QStringList{"10.50/1/5/9/3"} << QStringList{"add 20 0 4 3", "apply"}
        << QStringList{"10.50/1.00/5/9/0", "20.00/0.00/4/3/0"} << true << QString();
    QTest::newRow("delete") << QStringList{"12.00/1.00/10/20/0", "14.00/0.00/8/30/0"}
                            << QStringList{"delete 0", "apply"} << QStringList{"14.00/0.00/8/30/0"} << true << QString();
}

void tst_LayoutRules::dialogEditsTheRules()
{
    QFETCH(QStringList, initial);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QFETCH(bool, marked);
    QFETCH(QString, message);
    Fixture f;
    FieldItem *field = textField(f, {});
    field->setLayoutRules(rulesOf(initial));
    // Forgets the changes recorded while the field was set up, so that the later check sees those
    // caused by the dialog alone.
    f.fake->clearStatusChanges();

    QWidget *editor = field->propertyBrowser()->editProperty(entry(field, "Layout"));
    QVERIFY(editor);
    // Without a line edit the rules cannot be typed in the sheet, which leaves the button as the
    // way to change them.
    QVERIFY(!editor->findChild<QLineEdit *>());
    auto *open = editor->findChild<QPushButton *>(QStringLiteral("selectBtn"));
    QVERIFY(open);
    QCOMPARE(open->text(), QStringLiteral("布局查看编辑"));

    QString shownMessage;
    QStringList tableAtOpen;
    bool ran = false;
    // Registered before the click, because click() does not return until the modal dialog is
    // closed. The locals captured by reference are still alive while the handler runs.
    ModalWatch::whenModal<LayoutDesignDialog>([&](LayoutDesignDialog *dialog) {
        ran = true;
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("layoutRulesTabe"));
        for (int row = 0; row < table->rowCount(); ++row)
            tableAtOpen << table->item(row, 0)->text() + QLatin1Char('/') + table->item(row, 3)->text();
        auto button = [dialog](const char *name) { return dialog->findChild<QPushButton *>(QLatin1String(name)); };
        for (const QString &step : steps) {
            const QStringList p = step.split(QLatin1Char(' '));
            if (p.first() == QLatin1String("add")) {
                dialog->findChild<QDoubleSpinBox *>(QStringLiteral("fontSize"))->setValue(p.at(1).toDouble());
                dialog->findChild<QDoubleSpinBox *>(QStringLiteral("lineSpace"))->setValue(p.at(2).toDouble());
                dialog->findChild<QSpinBox *>(QStringLiteral("lineLength"))->setValue(p.at(3).toInt());
                dialog->findChild<QSpinBox *>(QStringLiteral("maxLength"))->setValue(p.at(4).toInt());
                if (!message.isEmpty()) {
                    // Also set up ahead of its click: the message box is modal and would hold up
                    // the remaining steps until something closes it.
                    ModalWatch::whenModal<MXMessageBox>([&shownMessage](MXMessageBox *box) {
                        for (QLabel *label : box->findChildren<QLabel *>())
                            shownMessage += label->text();
                        // Closing is put off to the event loop so that this handler returns first.
                        // With `box` as context, the call is dropped if the box is gone by then.
                        QTimer::singleShot(0, box, &QWidget::close);
                    });
                }
                button("addLayoutButton")->click();
            } else if (p.first() == QLatin1String("delete")) {
                // The button takes no row of its own, so the row to delete is made current first.
                table->setCurrentCell(p.at(1).toInt(), 0);
                button("deleteLayoutButton")->click();
            } else {
                button(p.first() == QLatin1String("apply") ? "applyButton" : "cancelButton")->click();
            }
        }
    });
    open->click();
    // Fails if the dialog never appeared; in the rows that expect no change, the checks below
    // could otherwise pass without it.
    QVERIFY(ran);
    QCOMPARE(tableAtOpen.size(), initial.size());
    QCOMPARE(textsOf(field->layoutRules()), expected);
    // Compares both ways: a real edit must report a change, while cancelling, a refused rule or
    // applying an unchanged list must not.
    QCOMPARE(f.fake->statusChanges().contains(true), marked);
    if (!message.isEmpty())
        QVERIFY2(shownMessage.contains(message), qPrintable(shownMessage));
}

QTEST_MAIN(tst_LayoutRules)
#include "tst_layoutrules.moc"
