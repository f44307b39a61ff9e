// The cross-page seal dialog "骑缝章" and its distribution dialog
// "骑缝章页面分配" over stub components: the pages a range needs, what
// each distribution writes into the record, what OK refuses (leaving the
// record as it was), the share cells, the list in any locale, the login,
// and the signing service that resets and hands over the record.
#include "annotviewtest.h"
#include "ofdbook.h"
#include "signtest.h"

#include "MXCrossSignatureDlg.h"
#include "MXCrossSignatureSetDlg.h"
#include "MXDocManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocument.h"
#include "MXScale.h"
#include "MXSign.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace SignTest;

namespace {

// Expected by both dialogs: the distribution dialog gives this text when a one-page document is
// shared out, and the cross-page dialog gives it when fewer than two pages fall in the range.
// Changing one wording breaks tests of both.
const QString kFewPages = QStringLiteral("签章的页数不能少于2页！");
// Stub component settings for the login rows: the password it accepts and the text it reports for
// a wrong one. The bytes are compared as UTF-8, so the source has to be compiled with a UTF-8
// execution character set.
const QByteArray kPinConf = "sign_type=0\npin=密码1\nerror_text=印章口令错误\n";

// Drives a shown distribution dialog as a person would.
struct SetDriver
{
    // A plain reference, so whoever makes the driver keeps the dialog alive for as long as the
    // driver is used.
    MXCrossSignatureSetDlg &dialog;
    // The explicit point replaces the widget's centre, where QTest clicks by default; on a radio
    // button wider than its label the centre can miss the clickable area.
    void clickType(int id) { QTest::mouseClick(dialog.typeGroup()->button(id), Qt::LeftButton, {}, QPoint(6, 6)); }
    void clickOption(int id)
    {
        // The option buttons are disabled while type 0 is chosen, so scripts put "type 1" before
        // an option step; a click on a disabled button changes nothing.
        QTest::mouseClick(dialog.optionGroup()->button(id), Qt::LeftButton, {}, QPoint(6, 6));
    }
    void type(int field, const QString &text)
    {
        // Fields are numbered from 1: 1 to 3 hold shares, 4 and 5 hold page steps.
        QLineEdit *edit = dialog.field(field);
        edit->setFocus();
        edit->selectAll();
        // Deleting the selection first lets an empty text leave the field empty: keyClicks sends
        // no key for it, so "Edit1=" ends as a cleared field.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Opens the share cell by a double-click, types and commits with Enter.
    bool editShare(int row, const QString &text)
    {
        QTableWidget *table = dialog.table();
        // Column 1 holds the shares, column 0 the page names. The rectangle is in viewport
        // coordinates, which is why the mouse events go to the viewport and not to the table.
        const QRect cell = table->visualItemRect(table->item(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        // The editor of an earlier edit may still wait to be deleted.
        auto openEditor = [table]() -> QLineEdit * {
            for (QLineEdit *edit : table->viewport()->findChildren<QLineEdit *>()) {
                if (edit->isVisible())
                    return edit;
            }
            return nullptr;
        };
        // Gives up after 30 seconds without an editor, for instance when the cell is not editable,
        // so the caller sees false instead of a null editor being used below.
        if (!QTest::qWaitFor([&]() { return openEditor() != nullptr; }, 30000))
            return false;
        QLineEdit *editor = openEditor();
        // The typed text has to replace the share already in the cell; without the selection "20"
        // could be added to "33%".
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits the edit from the event loop.
        const QPointer<QLineEdit> open(editor);
        // The editor counts as closed when it is hidden or already deleted, and the QPointer turns
        // null in the second case. True means the edit has ended, not that the share was taken: a
        // refused "0" gives true as well.
        return QTest::qWaitFor([&]() { return !open || !open->isVisible(); }, 30000);
    }
    bool ok()
    {
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        // A refused OK leaves the result at its initial Rejected, so this tells acceptance without
        // closing or reopening the dialog.
        return dialog.result() == QDialog::Accepted;
    }
    QStringList column(int c) const
    {
        // Reads the texts from top to bottom. Each row needs an item in the column, since item()
        // gives null for a cell without one.
        QStringList texts;
        for (int row = 0; row < dialog.table()->rowCount(); ++row)
            texts << dialog.table()->item(row, c)->text();
        return texts;
    }
};

// The distribution dialog shown on its own.
struct SetDialog : SetDriver
{
    // The base is built before the members, so the reference is bound to the new dialog by the
    // time `own` takes ownership of it. The record is passed by pointer and written on OK, so it
    // has to outlive this object. Shown with show() and not exec(), so the test keeps control.
    SetDialog(stCrossSignature *record, int pages)
        : SetDriver{*new MXCrossSignatureSetDlg(nullptr, record, pages)}
        , own(&dialog)
    {
        dialog.show();
    }
    std::unique_ptr<MXCrossSignatureSetDlg> own;
};

// Runs a script of steps: "type N", "option N", "EditN=text", "cellR=text".
bool runScript(SetDriver &d, const QStringList &steps)
{
    // Steps run in order and stop at the first that fails. "Edit2=45" types 45 into field 2,
    // "cell1=30" sets the second row to 30. An unknown step gives false, so a misspelt one fails
    // the test instead of being skipped.
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1String("type ")))
            d.clickType(step.mid(5).toInt());
        else if (step.startsWith(QLatin1String("option ")))
            d.clickOption(step.mid(7).toInt());
        else if (step.startsWith(QLatin1String("Edit")))
            d.type(step.mid(4, 1).toInt(), step.section(QLatin1Char('='), 1));
        else if (step.startsWith(QLatin1String("cell"))) {
            // Everything between "cell" and "=" is the zero-based row, so it may have several
            // digits, while an Edit step reads a single digit for its field.
            if (!d.editShare(step.section(QLatin1Char('='), 0, 0).mid(4).toInt(),
                             step.section(QLatin1Char('='), 1)))
                return false;
        } else
            return false;
    }
    return true;
}

// A copy by value of the fields the distribution writes. The dialog works on the record through a
// pointer, so comparing before and after needs a snapshot taken beforehand.
struct RecordState
{
    int range, kind, share, step;
    QString list;
    explicit RecordState(const stCrossSignature &r)
        : range(r.pageRangeKind), kind(r.distributionKind), share(r.firstPageShare),
          step(r.pageStep), list(r.customList)
    {
    }
    // Compares the distribution fields alone; the seal is left out. A field added to the
    // distribution has to be added here too, or a refusal that changes it goes unnoticed.
    bool operator==(const RecordState &o) const
    {
        return range == o.range && kind == o.kind && share == o.share && step == o.step
            && list == o.list;
    }
};

// Builds the expected list for equal shares: whole percents rounded down, with the remainder on
// the last page. Seven pages give 14 each and 100 - 6 * 14 = 16 for the last, written as 0.14 and
// 0.16.
QString equalList(const QList<int> &pages)
{
    QStringList items;
    // Integer division, so the list must not be empty; above 100 pages the share would drop to 0.
    const int equal = 100 / pages.size();
    for (int i = 0; i < pages.size(); ++i) {
        const int percent = i + 1 < pages.size() ? equal : 100 - equal * (pages.size() - 1);
        // Six significant digits hide the binary rounding of percent * 0.01, and QString::number
        // writes a point in any locale.
        items << QStringLiteral("%1-%2").arg(pages.at(i)).arg(QString::number(percent * 0.01, 'g', 6));
    }
    return items.join(',');
}

// The cross-page dialog over one stub component.
struct CrossDialog
{
    // The dialog receives the address of the record before the record is cleared here, and the
    // page count is set before load() runs.
    CrossDialog(const std::shared_ptr<OESPluginManager> &manager, int pages)
        : dialog(nullptr, &record, manager)
    {
        record.clear();
        dialog.setPageCount(pages);
    }
    bool load()
    {
        // A failed Load leaves the dialog unshown, and the tests stop there through QVERIFY.
        if (!dialog.Load(QString()))
            return false;
        dialog.show();
        return true;
    }
    bool ok()
    {
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        return dialog.result() == QDialog::Accepted;
    }
    // Clicks the link; `inside` runs on the distribution dialog once shown,
    // which is then accepted (when `inside` says so) or closed.
    void openSettings(std::function<bool(SetDriver &)> inside)
    {
        // Set before `inside` runs: its waits spin the event loop, the timer fires again during
        // them, and without the flag the script would start a second time inside itself.
        bool ran = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&]() {
            // Polling for the active modal widget finds the dialog although it is created inside
            // the blocking call below. The cast passes over other modal windows, such as a message
            // box.
            auto *set = qobject_cast<MXCrossSignatureSetDlg *>(QApplication::activeModalWidget());
            if (!set || !set->isVisible() || ran)
                return;
            ran = true;
            SetDriver drive{*set};
            // Also closes the dialog when its own OK was refused, since `inside` then returns
            // false. Left open, it would keep the modal call from returning.
            if (!inside(drive))
                set->reject();
        });
        // Has to start before the link is activated, because that call does not return until the
        // distribution dialog is closed.
        poll.start();
        // What the link's activation calls.
        QMetaObject::invokeMethod(dialog.settingsLink(), "linkActivated",
                                  Q_ARG(QString, QStringLiteral("骑缝章设置")));
        // By now the dialog has closed, so callers can read the record straight after
        // openSettings. The lambda's references to local variables end with the timer.
        poll.stop();
    }
    // Declared before the dialog, so it exists when the dialog takes its address and is destroyed
    // after it.
    stCrossSignature record;
    MXCrossSignatureDlg dialog;
};

// Accepts or closes the cross-page dialog of the service's next showing.
void answerCrossDialog(MXSign &sign, bool accept)
{
    // Call this before ShowCrossSign, which blocks: the zero timer fires from the event loop that
    // runs while the dialog is open. The pointer is tested before the visibility because the first
    // showing may not have created the dialog yet.
    QTimer::singleShot(0, &sign, [&sign, accept]() {
        QTRY_VERIFY_WITH_TIMEOUT(sign.crossSignatureDlg() && sign.crossSignatureDlg()->isVisible(), 30000);
        if (accept)
            QTest::mouseClick(sign.crossSignatureDlg()->okButton(), Qt::LeftButton);
        else
            sign.crossSignatureDlg()->reject();
    });
}

} // namespace

// Qt Test runs initTestCase first, then the tests in the order declared. A slot ending in _data
// fills the rows for the test of the same name, which then runs once per row.
class tst_CrossSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshRecordIsShown();
    void distributionToRecord_data();
    void distributionToRecord();
    void refusalsKeepRecord_data();
    void refusalsKeepRecord();
    void shareCells_data();
    void shareCells();
    void listIgnoresLocale();
    void pagesInRange_data();
    void pagesInRange();
    void linkRunsDistributionOnTheRange();
    void login_data();
    void login();
    void serviceResetsAndReusesItsDialog();
    void viewKeepsItsCopyAcrossShowings();
};

void tst_CrossSignature::initTestCase()
{
    // Fixes the scale before any dialog is built, because the drivers click at fixed pixel
    // positions.
    MXUtil_setScaleDpi(96);
}

// A fresh record: "对侧双开", the options off and unchosen, 20 and 2 in the
// fields, no rows.
void tst_CrossSignature::freshRecordIsShown()
{
    stCrossSignature record;
    record.clear();
    SetDialog d(&record, 5);
    QCOMPARE(d.dialog.typeGroup()->checkedId(), 0);
    // QButtonGroup gives -1 when no button is checked.
    QCOMPARE(d.dialog.optionGroup()->checkedId(), -1);
    for (QAbstractButton *option : d.dialog.optionGroup()->buttons())
        QVERIFY(!option->isEnabled());
    // Shares for fields 1 to 3, then steps for fields 4 and 5; the list counts from 0 and the
    // fields from 1, hence n - 1 below.
    const QStringList values = {"20", "20", "20", "2", "2"};
    for (int n = 1; n <= 5; ++n)
        QCOMPARE(d.dialog.field(n)->text(), values.at(n - 1));
    QCOMPARE(d.dialog.table()->rowCount(), 0);
    // Back to "单侧多页": the options come back with none chosen.
    d.clickType(1);
    QVERIFY(d.dialog.optionGroup()->button(0)->isEnabled());
    QCOMPARE(d.dialog.optionGroup()->checkedId(), -1);
    // A record that chose the custom shares shows that option again, with
    // equal shares.
    record.distributionKind = 5;
    record.customList = QStringLiteral("1-0.2,2-0.8");
    SetDialog again(&record, 2);
    // Options 4 and 5 both store kind 5, so the record cannot tell them apart and reopens on 4.
    // The stored 0.2 and 0.8 are not read back either: two pages show 50% each.
    QCOMPARE(again.dialog.optionGroup()->checkedId(), 4);
    QCOMPARE(again.column(1), (QStringList{"50%", "50%"}));
}

void tst_CrossSignature::distributionToRecord_data()
{
    // Pages, range and steps are the input, the rest is the record expected after OK. Type 0 gives
    // kind 0, options 0 to 3 give kinds 1 to 4, and options 4 and 5 both give kind 5. Share and
    // step stay at 20 and 2 where the choice does not write them.
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("range");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("share");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("list");

    QTest::newRow("two-sided 30") << 5 << 0 << QStringList{"Edit1=30"} << 0 << 30 << 2 << "";
    QTest::newRow("option 0, 45") << 5 << 0 << QStringList{"type 1", "option 0", "Edit2=45"} << 1
                                  << 45 << 2 << "";
    // An empty field 1 or a step of 1 would be refused if it were read. Option 1 uses neither, so
    // OK succeeds and the record keeps 20 and 2.
    QTest::newRow("option 1, other fields not read")
        << 5 << 0 << QStringList{"Edit1=", "Edit5=1", "type 1", "option 1"} << 2 << 20 << 2 << "";
    QTest::newRow("option 2, 25 and 3")
        << 5 << 0 << QStringList{"type 1", "option 2", "Edit3=25", "Edit4=3"} << 3 << 25 << 3 << "";
    QTest::newRow("option 3, 4") << 5 << 0 << QStringList{"type 1", "option 3", "Edit5=4"} << 4
                                 << 20 << 4 << "";
    // Replaces the initial 33, 33 and 34. The sum is 100 again at the end, and it is not checked
    // between the edits.
    QTest::newRow("option 4, 30/30/40")
        << 3 << 0 << QStringList{"type 1", "option 4", "cell0=30", "cell1=30", "cell2=40"} << 5 << 20
        << 2 << "1-0.3,2-0.3,3-0.4";
    // Range 1 leaves pages 1, 3 and 5 of five, so the rows 0 to 2 are written under those page
    // numbers and not under their row numbers.
    QTest::newRow("option 4, custom 20/30/50 on odd pages")
        << 5 << 1 << QStringList{"type 1", "option 4", "cell0=20", "cell1=30", "cell2=50"} << 5 << 20
        << 2 << "1-0.2,3-0.3,5-0.5";
    // 100 / 7 is 14 in whole percents, and the last page takes the remaining 16.
    QTest::newRow("option 5, 7 pages") << 7 << 0 << QStringList{"type 1", "option 5"} << 5 << 20 << 2
                                       << "1-0.14,2-0.14,3-0.14,4-0.14,5-0.14,6-0.14,7-0.16";
    QTest::newRow("option 5, odd of 5") << 5 << 1 << QStringList{"type 1", "option 5"} << 5 << 20
                                        << 2 << "1-0.33,3-0.33,5-0.34";
    QTest::newRow("option 5, even of 5") << 5 << 2 << QStringList{"type 1", "option 5"} << 5 << 20
                                         << 2 << "2-0.5,4-0.5";
    // The largest count that works, with exactly 1% for each page; the refusal rows try 101.
    QTest::newRow("option 5, 100 pages") << 100 << 0 << QStringList{"type 1", "option 5"} << 5 << 20
                                         << 2 << equalList([] {
                                                QList<int> p;
                                                for (int i = 1; i <= 100; ++i)
                                                    p << i;
                                                return p;
                                            }());
}

void tst_CrossSignature::distributionToRecord()
{
    QFETCH(int, pages);
    QFETCH(int, range);
    QFETCH(QStringList, steps);
    QFETCH(int, kind);
    QFETCH(int, share);
    QFETCH(int, step);
    QFETCH(QString, list);

    Boxes boxes;
    stCrossSignature record;
    record.clear();
    // Set before the dialog is built on the record, because the range decides which pages become
    // table rows.
    record.pageRangeKind = range;
    SetDialog d(&record, pages);
    QVERIFY(runScript(d, steps));
    // Filling the table leaves the record alone until OK.
    QCOMPARE(record.distributionKind, 0);
    // On failure the collected message texts are printed, which tells which refusal stopped OK.
    QVERIFY2(d.ok(), qPrintable(boxes.messages.texts.join('|')));
    QCOMPARE(record.distributionKind, kind);
    QCOMPARE(record.firstPageShare, share);
    QCOMPARE(record.pageStep, step);
    QCOMPARE(record.customList, list);
    QCOMPARE(record.pageRangeKind, range);
    QVERIFY(boxes.messages.texts.isEmpty());
    // Picks out the seven-page row, the one whose list holds 0.14.
    if (list.contains(QLatin1String("0.14"))) {
        // The smart shares cannot be edited.
        for (int row = 0; row < d.dialog.table()->rowCount(); ++row)
            QVERIFY(!(d.dialog.table()->item(row, 1)->flags() & Qt::ItemIsEditable));
    }
}

void tst_CrossSignature::refusalsKeepRecord_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("message");

    // The bounds are inclusive, and the rows below try the nearest values outside them: 2 and 98
    // for a share, 1 and 51 for a step, besides empty fields.
    const QString share = QStringLiteral("比例须在3%至97%之间");
    const QString step = QStringLiteral("页数须在2至50之间");
    QTest::newRow("empty share") << 5 << QStringList{"Edit1="} << share;
    QTest::newRow("share 2") << 5 << QStringList{"Edit1=2"} << share;
    QTest::newRow("share 98") << 5 << QStringList{"Edit1=98"} << share;
    QTest::newRow("option 0 share 2") << 5 << QStringList{"type 1", "option 0", "Edit2=2"} << share;
    QTest::newRow("option 2 share empty") << 5 << QStringList{"type 1", "option 2", "Edit3="} << share;
    QTest::newRow("option 2 step 1") << 5 << QStringList{"type 1", "option 2", "Edit4=1"} << step;
    QTest::newRow("option 3 step 51") << 5 << QStringList{"type 1", "option 3", "Edit5=51"} << step;
    QTest::newRow("option 3 step empty") << 5 << QStringList{"type 1", "option 3", "Edit5="} << step;
    // All three cells are typed because the last starts at 34; with 33 in it the sum is 99.
    QTest::newRow("custom sum 99")
        << 3 << QStringList{"type 1", "option 4", "cell0=33", "cell1=33", "cell2=33"}
        << QStringLiteral("所有比例之和不是100%！");
    // One edit is enough here: 33 + 33 + 35 = 101.
    QTest::newRow("custom sum 101")
        << 3 << QStringList{"type 1", "option 4", "cell2=35"} << QStringLiteral("所有比例之和不是100%！");
    // 100 / 101 is 0 in whole percents, so no page could get its 1%.
    QTest::newRow("101 pages smart") << 101 << QStringList{"type 1", "option 5"}
                                     << QStringLiteral("每页分配比例不能少于1%，请缩小页面范围！");
    QTest::newRow("101 pages custom") << 101 << QStringList{"type 1", "option 4"}
                                      << QStringLiteral("每页分配比例不能少于1%，请缩小页面范围！");
    QTest::newRow("one page custom") << 1 << QStringList{"type 1", "option 4"} << kFewPages;
    QTest::newRow("no option") << 5 << QStringList{"type 1"} << QStringLiteral("请选择骑缝章分配方式");
}

// Each refusal is said, the dialog stays open and the record keeps every
// field, the custom list included.
void tst_CrossSignature::refusalsKeepRecord()
{
    QFETCH(int, pages);
    QFETCH(QStringList, steps);
    QFETCH(QString, message);

    Boxes boxes;
    stCrossSignature record;
    record.clear();
    // Starts from values that differ from a cleared record, so a refused OK that reset the fields
    // would show up in the comparison.
    record.distributionKind = 5;
    record.customList = QStringLiteral("1-0.5,2-0.5");
    const RecordState before(record);
    SetDialog d(&record, pages);
    // Kind 5 opens with option 4 checked. Going to type 0 drops that choice, which the "no option"
    // row depends on, and makes field 1 the one that OK reads.
    d.clickType(0);
    QVERIFY(runScript(d, steps));
    QVERIFY(!d.ok());
    QVERIFY(d.dialog.isVisible());
    // Compares the whole list, so a second message for the same refusal fails the test too.
    QCOMPARE(boxes.messages.texts, QStringList{message});
    QVERIFY(RecordState(record) == before);
    // Closing without OK keeps it too.
    d.dialog.reject();
    QVERIFY(RecordState(record) == before);
}

void tst_CrossSignature::shareCells_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shares");
    QTest::addColumn<bool>("refused");
    // The test types 20 into the first cell beforehand. For accepted rows it puts 20% in place of
    // the first entry; for refused rows 33% stands as written, because the reset discards the
    // earlier edit as well.
    QTest::newRow("45") << "45" << QStringList{"33%", "45%", "34%"} << false;
    QTest::newRow("45%") << "45%" << QStringList{"33%", "45%", "34%"} << false;
    QTest::newRow("0") << "0" << QStringList{"33%", "33%", "34%"} << true;
    QTest::newRow("101") << "101" << QStringList{"33%", "33%", "34%"} << true;
    QTest::newRow("abc") << "abc" << QStringList{"33%", "33%", "34%"} << true;
}

// A typed share takes its "%"; one outside 1 to 100 is said once the edit
// has ended and every share goes back to equal.
void tst_CrossSignature::shareCells()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shares);
    QFETCH(bool, refused);

    Boxes boxes;
    stCrossSignature record;
    record.clear();
    SetDialog d(&record, 3);
    d.clickType(1);
    d.clickOption(4);
    QVERIFY(d.editShare(0, "20"));
    QCOMPARE(d.column(1).first(), QStringLiteral("20%"));
    QVERIFY(d.editShare(1, typed));
    if (refused) {
        // The message comes from the event loop after the editor has closed, so it may not be
        // there yet when editShare returns; the reset shares are waited for in the same way.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.messages.texts,
                                  QStringList{QStringLiteral("无效比例，每页分配比例在1~100")}, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(d.column(1), shares, 30000);
    } else {
        shares[0] = QStringLiteral("20%");
        QCOMPARE(d.column(1), shares);
        // 20 + 45 + 34 is 99, yet nothing is said: the sum is checked on OK and not after each
        // edit.
        QVERIFY(boxes.messages.texts.isEmpty());
    }
    QCOMPARE(d.column(0), (QStringList{"第1页", "第2页", "第3页"}));
}

void tst_CrossSignature::listIgnoresLocale()
{
    // A default-constructed QLocale copies the current default, kept here to be restored.
    const QLocale old;
    // German writes a decimal comma, so a list formatted by locale would read "1-0,33" and clash
    // with the comma between the items.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    stCrossSignature record;
    record.clear();
    SetDialog d(&record, 3);
    d.clickType(1);
    d.clickOption(5);
    const QString list = d.dialog.getPageValueList();
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the German locale to later tests.
    QLocale::setDefault(old);
    QCOMPARE(list, QStringLiteral("1-0.33,2-0.33,3-0.34"));
}

void tst_CrossSignature::pagesInRange_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("range");
    QTest::addColumn<bool>("accepted");
    const char *names[] = {"all", "odd", "even"};
    for (int pages = 1; pages <= 4; ++pages) {
        for (int range = 0; range < 3; ++range) {
            // The flag comes from the dialog's own page selection, and the test checks it against
            // a hand-written rule. Three pages with the even range leave page 2 alone and are
            // refused; four leave 2 and 4 and pass.
            const int inRange = MXCrossSignatureSetDlg::rangePages(pages, range).size();
            QTest::addRow("%d pages, %s", pages, names[range]) << pages << range << (inRange >= 2);
        }
    }
}

// OK needs two pages in the range; an accepted record carries the range,
// the component's table and a copy of the seal, and no provider name.
void tst_CrossSignature::pagesInRange()
{
    QFETCH(int, pages);
    QFETCH(int, range);
    QFETCH(bool, accepted);
    // The expectation is the rule itself, written out for the small counts.
    const bool expected = !(pages <= 1 || (pages == 2 && range != 0) || (pages == 3 && range == 2));
    QCOMPARE(accepted, expected);

    Components c;
    QVERIFY(c.add("p"));
    Boxes boxes;
    CrossDialog d(c.manager(), pages);
    QVERIFY(d.load());
    QCOMPARE(comboTexts(d.dialog.rangeBox()), (QStringList{"所有页", "奇数页", "偶数页"}));
    d.dialog.rangeBox()->setCurrentIndex(range);
    // The range reaches the record as soon as the box changes, before OK; the box index is the
    // stored kind.
    QCOMPARE(d.record.pageRangeKind, range);
    QCOMPARE(d.ok(), accepted);
    if (!accepted) {
        QVERIFY(d.dialog.isVisible());
        QCOMPARE(boxes.messages.texts, QStringList{kFewPages});
        // A refused OK must not have started filling in the seal.
        QVERIFY(!d.record.sealData);
        return;
    }
    QVERIFY(boxes.messages.texts.isEmpty());
    QCOMPARE(d.record.pageRangeKind, range);
    QVERIFY(d.record.functions);
    QCOMPARE(d.record.functions, d.dialog.getPluginMgr()->GetCurOES());
    const stSeal *seal = d.dialog.getPluginMgr()->GetCurSeal();
    // The pointers have to differ: the record holds its own copy, which does not depend on the
    // component's seal staying in memory.
    QVERIFY(seal && d.record.sealData && d.record.sealData != seal->sealData);
    // Compared by length, since seal data is binary and may contain zero bytes.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(d.record.sealData), int(d.record.sealDataLen)),
             QByteArray(reinterpret_cast<const char *>(seal->sealData), seal->sealDataLen));
    QCOMPARE(QByteArray(d.record.sealId, int(d.record.sealIdLen)),
             QByteArray::fromStdString(seal->sealId));
    QVERIFY(d.record.picture && d.record.pictureLen == seal->pictureLen);
    QCOMPARE(d.record.width, 40.0f);
    QVERIFY(d.record.providerName.isEmpty());
}

// The link opens the distribution on the range chosen; a cancelled run
// leaves the record; a list accepted for one range is refused for another.
void tst_CrossSignature::linkRunsDistributionOnTheRange()
{
    Components c;
    QVERIFY(c.add("p"));
    Boxes boxes;
    CrossDialog d(c.manager(), 5);
    QVERIFY(d.load());
    d.dialog.rangeBox()->setCurrentIndex(1);

    QStringList listed;
    d.openSettings([&](SetDriver &set) {
        set.clickType(1);
        set.clickOption(4);
        listed = set.column(0);
        // Makes openSettings reject the dialog, although option 4 has already filled the table.
        return false;
    });
    QCOMPARE(listed, (QStringList{"第1页", "第3页", "第5页"}));
    QCOMPARE(d.record.distributionKind, 0);
    QVERIFY(d.record.customList.isEmpty());

    d.openSettings([&](SetDriver &set) {
        set.clickType(1);
        set.clickOption(5);
        return set.ok();
    });
    QCOMPARE(d.record.distributionKind, 5);
    QCOMPARE(d.record.customList, QStringLiteral("1-0.33,3-0.33,5-0.34"));

    // The stored list names pages 1, 3 and 5, while the range now holds all five, so OK must ask
    // for a new distribution instead of using the old list.
    d.dialog.rangeBox()->setCurrentIndex(0);
    QVERIFY(!d.ok());
    QCOMPARE(boxes.messages.texts, QStringList{QStringLiteral("页面范围已改变，请重新设置骑缝章页面分配！")});
    QVERIFY(!d.record.sealData);

    d.openSettings([&](SetDriver &set) {
        set.clickType(1);
        set.clickOption(5);
        return set.ok();
    });
    QCOMPARE(d.record.customList, QStringLiteral("1-0.2,2-0.2,3-0.2,4-0.2,5-0.2"));
    QVERIFY(d.ok());
    QCOMPARE(d.record.pageRangeKind, 0);
}

void tst_CrossSignature::login_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    QTest::newRow("right") << kPinConf << QStringLiteral("密码1") << QString();
    QTest::newRow("wrong") << kPinConf << QStringLiteral("密码2") << QStringLiteral("印章口令错误");
    QTest::newRow("none typed") << kPinConf << QString() << QStringLiteral("请输入钥匙密码！");
    // The dialog's own request to choose a seal is expected here, not the error text of the
    // component.
    QTest::newRow("seal read fails") << QByteArray("seal_rc=4100\nerror_text=找不到该印章\n")
                                     << QString() << QStringLiteral("请选择电子印章！");
}

// The password reaches the component as its UTF-8 bytes; a refused one is
// said, keeps the dialog open and is not remembered.
void tst_CrossSignature::login()
{
    QFETCH(QByteArray, conf);
    QFETCH(QString, password);
    QFETCH(QString, message);

    PasswordGuard guard;
    Components c;
    QVERIFY(c.add("p", conf));
    Boxes boxes;
    CrossDialog d(c.manager(), 4);
    QVERIFY(d.load());
    // Drops whatever loading has said, so that the last text checked below belongs to OK.
    boxes.messages.texts.clear();
    // Ticked in the refused rows too; otherwise an empty remembered password would prove nothing.
    d.dialog.sealChoice()->rememberBox()->setChecked(true);
    d.dialog.sealChoice()->passwordEdit()->setText(password);
    const bool accepted = d.ok();
    if (message.isEmpty()) {
        QVERIFY(accepted);
        QVERIFY(c.calls("p").contains(loginLine(password)));
        // Seven bytes for three characters: two Chinese characters of three UTF-8 bytes each and
        // one digit.
        QVERIFY(loginLine(password).startsWith(QLatin1String("login 7 ")));
        QCOMPARE(MXGlobalManager::instance()->getSignPassworod(), password);
        QVERIFY(d.record.sealData);
        return;
    }
    QVERIFY(!accepted);
    QVERIFY(d.dialog.isVisible());
    QCOMPARE(boxes.messages.texts.last(), message);
    QVERIFY(MXGlobalManager::instance()->getSignPassworod().isEmpty());
    QVERIFY(!d.record.sealData);
    QVERIFY(!d.record.functions);
}

// Every showing starts from a cleared record and the same dialog; a
// cancelled one gives false without a box.
void tst_CrossSignature::serviceResetsAndReusesItsDialog()
{
    Components c;
    QVERIFY(c.add("p"));
    Boxes boxes;
    MXSign sign(nullptr, c.manager());
    sign.setPageCount(4);
    stCrossSignature *record = sign.getCrossSignData();
    // Values unlike those of a cleared record, so the checks after the cancelled showing prove
    // that the service reset them.
    record->pageRangeKind = 2;
    record->distributionKind = 4;
    record->customList = QStringLiteral("1-1");
    record->providerName = QStringLiteral("other");

    auto answer = [&sign](bool accept) { answerCrossDialog(sign, accept); };
    // Queued before the blocking call on the next line, which returns once the dialog is answered.
    answer(false);
    QVERIFY(!sign.ShowCrossSign());
    // The service clears its record in place, so a pointer fetched earlier stays usable across
    // showings.
    QCOMPARE(sign.getCrossSignData(), record);
    QCOMPARE(record->pageRangeKind, 0);
    QCOMPARE(record->distributionKind, 0);
    QCOMPARE(record->firstPageShare, 20);
    QCOMPARE(record->pageStep, 2);
    QVERIFY(record->customList.isEmpty());
    QVERIFY(record->providerName.isEmpty());
    QVERIFY(boxes.messages.texts.isEmpty());
    MXCrossSignatureDlg *first = sign.crossSignatureDlg();

    answer(true);
    QVERIFY(sign.ShowCrossSign());
    QCOMPARE(sign.crossSignatureDlg(), first);
    QVERIFY(record->sealData && record->functions);
    QVERIFY(record->providerName.isEmpty());
}

// A seal placed with the cross-page tool, a new showing that is closed
// (which clears the service's record and frees its seal), then another
// click with the tool still active: the page view seals with its own copy.
void tst_CrossSignature::viewKeepsItsCopyAcrossShowings()
{
    Components c;
    QVERIFY(c.add("p"));
    Boxes boxes;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.ofd"));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(5)));
    MXDocManager::instance();
    MXDocument doc;
    QVERIFY(doc.open(path));
    MXDocViewScene view;
    view.show();
    QVERIFY(ViewTest::setViewportSize(view, QSize(800, 600)));
    view.loadDoc(&doc);
    view.initFinished();
    // Clicks are placed by page position, so the view has to finish its loading and layout first.
    QVERIFY(ViewTest::waitIdle(view, 60000));

    MXSign sign(nullptr, c.manager());
    sign.setPageCount(doc.getPageCount());
    answerCrossDialog(sign, true);
    QVERIFY(sign.ShowCrossSign());
    view.setSimpleSign(sign.getCrossSignData());
    view.setTool(6);
    // Both outcomes are watched and later added up: the test asks that each click leads to one
    // finished signing attempt, whichever way it ends.
    QSignalSpy sealed(doc.getSignatureManager(), &MXDocSignatureManager::addSignatureSuccess);
    QSignalSpy refused(doc.getSignatureManager(), &MXDocSignatureManager::addSignatureFail);
    auto click = [&view]() {
        const QPoint pos = AnnotViewTest::viewportPos(view, 1, QPoint(200, 200));
        // Qt's button state goes with each event: none during the move, left while pressed, none
        // again on release, although the release still names the left button.
        AnnotViewTest::send(view, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        AnnotViewTest::send(view, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
        AnnotViewTest::send(view, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    };
    click();
    // Checked without waiting, so the result has to be reported before the click returns.
    QCOMPARE(sealed.count() + refused.count(), 1);

    answerCrossDialog(sign, false);
    QVERIFY(!sign.ShowCrossSign());
    // The service's seal is gone at this point and setSimpleSign is not called again, so the
    // second click depends on what the view kept from the first showing.
    QVERIFY(!sign.getCrossSignData()->sealData);
    view.setTool(6);
    click();
    QCOMPARE(sealed.count() + refused.count(), 2);
    // Detaches the document from the view before the local objects are destroyed.
    view.loadDoc(nullptr);
}

// Creates the QApplication that the widgets need and runs the tests. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_CrossSignature)
#include "tst_crosssignature.moc"
