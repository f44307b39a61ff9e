// The seal dialog "电子印章" over stub components: its lists, the provider a
// chosen seal makes current, the password row, what OK refuses, the page
// range, the preview at the seal's true size, and the remembered password.
#include "showntexts.h"
#include "signtest.h"

#include "MXScale.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

using namespace SignTest;

namespace {

// "folder|conf" items: each becomes a stub in that folder.
bool addAll(Components &c, const QStringList &items)
{
    // The first bar ends the folder name; the rest is the configuration, further bars included.
    // The backslash and n written in the items become a real line break, so the item for folder b
    // with a name and a seals entry yields two configuration lines. The first item that cannot be
    // added ends the loop, and the caller's QVERIFY reports it.
    for (const QString &item : items) {
        const QString folder = item.section('|', 0, 0);
        const QByteArray conf = item.section('|', 1).toUtf8().replace("\\n", "\n");
        if (!c.add(folder, conf))
            return false;
    }
    return true;
}

// Holds the dialog under test and the steps the tests repeat. load() comes first: it fills the
// dialog and shows it, and choice() is null when there was no seal to offer.
struct Dialog
{
    explicit Dialog(const std::shared_ptr<OESPluginManager> &manager)
        : dialog(nullptr, manager)
    {
    }
    bool load(const QString &filter = QString())
    {
        if (!dialog.Load(filter))
            return false;
        dialog.show();
        return true;
    }
    // As typed: the box's text shares no buffer with the test's, which the
    // login wipes wherever it is shared.
    void type(const QString &password)
    {
        choice()->passwordEdit()->setText(QString(password.unicode(), password.size()));
    }
    bool ok()
    {
        // mouseClick() delivers press and release before it returns, so result() already tells
        // what OK decided.
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        return dialog.result() == QDialog::Accepted;
    }
    // Asked of the dialog at each call instead of being kept, because another load() replaces the
    // window's contents and an old pointer would dangle.
    MXSealChoice *choice() const { return dialog.sealChoice(); }
    OESPluginManager *manager() const { return dialog.getPluginMgr(); }
    MXSignatureDlg dialog;
};

// Has to equal the error_text in kPinConf, since okRefuses() expects the component's own words in
// the message box.
const QString kWrongPin = QStringLiteral("印章口令错误");
// Sign type 0 makes the provider ask for a password. The tests type right-pin for a login that
// succeeds and anything else for one that fails.
const QByteArray kPinConf = "sign_type=0\npin=right-pin\nerror_text=印章口令错误\n";

} // namespace

// Lets QTest carry a Stub in a data column and QFETCH read it back. The macro specialises a
// template of Qt's, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Stub)

class tst_SignatureDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lists_data();
    void lists();
    void changingProviderShowsItsFirstSeal();
    void passwordRowFollowsProvider_data();
    void passwordRowFollowsProvider();
    void okRefuses_data();
    void okRefuses();
    void pageRange_data();
    void pageRange();
    void typedRangeKeepsItsItem();
    void preview_data();
    void preview();
    void rememberPassword_data();
    void rememberPassword();
    void forgottenPasswordIsOverwritten();
    void reshowingFreesTheOldWindowAndSeal();
};

void tst_SignatureDlg::initTestCase()
{
    // Fixes the resolution, so that the pixel sizes expected by preview() do not depend on the
    // screen the test runs on.
    MXUtil_setScaleDpi(96);
}

void tst_SignatureDlg::lists_data()
{
    QTest::addColumn<QStringList>("components");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("seals");
    // An index into the list as filtered, not into all seals. The row without a match uses -1,
    // which is not read because the test returns before choosing.
    QTest::addColumn<int>("choose");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<int>("currentId");

    // "b-dup" repeats a provider name and is dropped: Beta keeps id 2 at
    // position 1.
    const QStringList three = {"a-first|name=Alpha\\nseals=a1:Seal A1,a2:Seal A2",
                               "b-dup|name=Alpha\\nseals=x:Dropped",
                               "c-beta|name=Beta\\nseals=b1:Seal B1"};
    QTest::newRow("2 and 1 seals, first") << three << QString()
                                          << QStringList{"Seal A1（Alpha）", "Seal A2（Alpha）",
                                                         "Seal B1（Beta）"}
                                          << 0 << "Alpha" << 0;
    // The third seal is Beta's. Its provider stands at position 1 of the provider box but has id
    // 2, so using the position as the id would make the wrong provider current.
    QTest::newRow("2 and 1 seals, the second's")
        << three << QString()
        << QStringList{"Seal A1（Alpha）", "Seal A2（Alpha）", "Seal B1（Beta）"} << 2 << "Beta"
        << 2;
    QTest::newRow("filter by name") << three << "Seal A2" << QStringList{"Seal A2（Alpha）"} << 0
                                    << "Alpha" << 0;
    // The filter compares the seal's id as well as its name; b1 occurs in no listed name in that
    // spelling.
    QTest::newRow("filter by id") << three << "b1" << QStringList{"Seal B1（Beta）"} << 0 << "Beta"
                                  << 2;
    QTest::newRow("no match") << three << "nothing" << QStringList() << -1 << QString() << -1;
    // Without a name the provider is listed under a placeholder and still takes up id 0, which
    // leaves id 1 for the second. With nothing dropped, id and position agree here.
    QTest::newRow("unnamed provider")
        << QStringList{"a|name=\\nseals=u1:Seal U", "b|name=Named\\nseals=n1:Seal N"} << QString()
        << QStringList{"Seal U（未命名厂商）", "Seal N（Named）"} << 1 << "Named" << 1;
}

// Every listed provider's seals in one list; choosing one makes its
// provider current by id, which is not its position once a duplicate was
// dropped.  No seal to offer: no window and no box.
void tst_SignatureDlg::lists()
{
    QFETCH(QStringList, components);
    QFETCH(QString, filter);
    QFETCH(QStringList, seals);
    QFETCH(int, choose);
    QFETCH(QString, provider);
    QFETCH(int, currentId);

    Components c;
    QVERIFY(addAll(c, components));
    Boxes boxes;
    Dialog d(c.manager());
    // Load() reports an empty list by its return value alone. The dialog builds no seal choice
    // then, so choice() must not be used past this point.
    if (seals.isEmpty()) {
        QVERIFY(!d.load(filter));
        QVERIFY(!d.dialog.sealChoice());
        QVERIFY(boxes.messages.texts.isEmpty());
        return;
    }
    QVERIFY(d.load(filter));
    QCOMPARE(comboTexts(d.choice()->sealBox()), seals);
    // A combo box emits no change when the index is already current, so where 0 is already chosen
    // the checks below look at what loading itself selected.
    d.choice()->sealBox()->setCurrentIndex(choose);
    QCOMPARE(d.choice()->providerBox()->currentText(), provider);
    QCOMPARE(d.manager()->GetCurOESFlag(), currentId);
    QVERIFY(d.manager()->GetCurSeal());
    // The list entry is the seal's name followed by the provider in full-width brackets. Cutting
    // at the opening bracket turns "Seal A1（Alpha）" into "Seal A1", the name as the component
    // gives it.
    QCOMPARE(QString::fromStdString(d.manager()->GetCurSeal()->sealName),
             seals.at(choose).section(QStringLiteral("（"), 0, 0));
    QVERIFY(!d.choice()->preview().isNull());
    QVERIFY(boxes.messages.texts.isEmpty());
}

void tst_SignatureDlg::changingProviderShowsItsFirstSeal()
{
    Components c;
    QVERIFY(addAll(c, {"a|name=Alpha\\nseals=a1:Seal A1,a2:Seal A2",
                       "b|name=Beta\\nseals=b1:Seal B1,b2:Seal B2"}));
    Dialog d(c.manager());
    QVERIFY(d.load());
    // Moves off the first seal of Alpha, so that the return to Alpha below can tell the first seal
    // from the one chosen last.
    d.choice()->sealBox()->setCurrentIndex(1);
    d.choice()->providerBox()->setCurrentIndex(1);
    QCOMPARE(d.choice()->sealBox()->currentText(), QStringLiteral("Seal B1（Beta）"));
    QCOMPARE(d.manager()->GetCurSeal()->sealId, std::string("b1"));
    // Going back selects Seal A1 and not Seal A2: a provider's earlier choice is not remembered.
    d.choice()->providerBox()->setCurrentIndex(0);
    QCOMPARE(d.choice()->sealBox()->currentText(), QStringLiteral("Seal A1（Alpha）"));
}

void tst_SignatureDlg::passwordRowFollowsProvider_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<Stub>("stub");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("OES_GetSignType 0") << QByteArray("sign_type=0\n") << Stub::Full << true;
    QTest::newRow("OES_GetSignType 1") << QByteArray("sign_type=1\n") << Stub::Full << false;
    // The sign type is not configured in this row; the missing login function alone is enough to
    // switch the row off.
    QTest::newRow("no OES_Login") << QByteArray() << Stub::NoOptional << false;
}

void tst_SignatureDlg::passwordRowFollowsProvider()
{
    QFETCH(QByteArray, conf);
    QFETCH(Stub, stub);
    QFETCH(bool, enabled);
    Components c;
    QVERIFY(c.add("p", conf, stub));
    Dialog d(c.manager());
    QVERIFY(d.load());
    QLineEdit *edit = d.choice()->passwordEdit();
    QCOMPARE(edit->isEnabled(), enabled);
    QCOMPARE(d.choice()->rememberBox()->isEnabled(), enabled);
    // These settings hold whether or not the row is enabled. The echo mode hides the text on
    // screen, and the hints ask an input method not to store it, predict from it or show it.
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QCOMPARE(edit->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(edit->inputMethodHints().testFlag(Qt::ImhSensitiveData));
    QVERIFY(edit->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    QVERIFY(edit->inputMethodHints().testFlag(Qt::ImhHiddenText));
    // Without a login OK needs no password.
    if (!enabled)
        QVERIFY(d.ok());
}

void tst_SignatureDlg::okRefuses_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("shownOnLoad");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("title"); // what is missing: "提示"; refused by the component: "错误"

    const QString notice = QStringLiteral("提示");
    const QString failure = QStringLiteral("错误");
    const QByteArray png = stampPng(QSize(100, 100));
    // Two messages come one after the other: the component's own text while loading, when the seal
    // cannot be read, and then the dialog's request to choose a seal once OK is pressed.
    QTest::newRow("OES_GetSeal fails")
        << QByteArray("seal_rc=4100\nerror_text=找不到该印章\n") << png << QString()
        << QStringLiteral("找不到该印章") << QStringLiteral("请选择电子印章！") << notice;
    // The size is allowed above 0 and up to 500 mm. The 501 mm row sets the width alone, so one
    // side out of range is enough to refuse.
    QTest::newRow("0 mm") << QByteArray("width=0\nheight=0\n") << png << QString() << QString()
                          << QStringLiteral("印章尺寸无效，应大于0且不超过500毫米！") << notice;
    QTest::newRow("501 mm") << QByteArray("width=501\n") << png << QString() << QString()
                            << QStringLiteral("印章尺寸无效，应大于0且不超过500毫米！") << notice;
    // The title separates the cases: with no password the dialog asks for one as a notice, while a
    // login the component turned down is shown as an error.
    QTest::newRow("no password") << kPinConf << png << QString() << QString()
                                 << QStringLiteral("请输入钥匙密码！") << notice;
    QTest::newRow("wrong password") << kPinConf << png << "wrong" << QString() << kWrongPin << failure;
    // A message box may take text with tags for rich text and swallow them. The expected string
    // has the brackets escaped, so the user reads the component's text literally.
    QTest::newRow("component text is shown as text")
        << QByteArray("sign_type=0\npin=x\nerror_text=<b>口令</b>\n") << png << "y" << QString()
        << Qt::convertFromPlainText(QStringLiteral("<b>口令</b>"), Qt::WhiteSpaceNormal) << failure;
}

// Each refusal is said, the dialog stays open and no seal is accepted.
void tst_SignatureDlg::okRefuses()
{
    QFETCH(QByteArray, conf);
    QFETCH(QByteArray, picture);
    QFETCH(QString, password);
    QFETCH(QString, shownOnLoad);
    QFETCH(QString, refusal);
    QFETCH(QString, title);

    PasswordGuard guard;
    Components c;
    QVERIFY(c.add("p", conf, Stub::Full, picture));
    Boxes boxes;
    Dialog d(c.manager());
    QVERIFY(d.load());
    // Compared as a whole list, so a message box that appears while loading without being expected
    // fails the row too.
    QCOMPARE(boxes.messages.texts, shownOnLoad.isEmpty() ? QStringList() : QStringList{shownOnLoad});
    // Ticked in every row, so the last check proves that a refusal keeps no password even when the
    // user asked to remember it.
    d.choice()->rememberBox()->setChecked(true);
    d.type(password);
    QVERIFY(!d.ok());
    QVERIFY(d.dialog.isVisible());
    QCOMPARE(boxes.messages.texts.last(), refusal);
    MX_COMPARE_TEXT(boxes.messages.titles.last(), title);
    // After a refusal the typed password must be gone from the box. Rows that type nothing pass
    // through the second condition.
    QVERIFY(d.choice()->passwordEdit()->text().isEmpty() || password.isEmpty());
    QVERIFY(MXGlobalManager::instance()->getSignPassworod().isEmpty());
}

void tst_SignatureDlg::pageRange_data()
{
    // The item is an index in the range box: all, odd, even, or the list typed by hand. An empty
    // handedOn marks a range that OK must refuse.
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("handedOn");

    QTest::newRow("all") << 0 << QString() << 5 << "all";
    // Page 1 is odd, so a single page is enough here. The same document has no even page, which is
    // why "even on 1 page" below is refused as a range that names nothing.
    QTest::newRow("odd on 1 page") << 1 << QString() << 1 << "odd";
    QTest::newRow("even") << 2 << QString() << 5 << "even";
    // The text is handed on as typed; it is not expanded to 1,3,4,5.
    QTest::newRow("list") << 3 << "1,3-5" << 5 << "1,3-5";
    QTest::newRow("even on 1 page") << 2 << QString() << 1 << QString();
    QTest::newRow("letters") << 3 << "abc" << 5 << QString();
    QTest::newRow("backwards") << 3 << "3-1" << 5 << QString();
    QTest::newRow("page 0") << 3 << "0" << 5 << QString();
    QTest::newRow("past the end") << 3 << "9" << 5 << QString();
    // A gap between two commas spoils the whole list, although pages 1 and 2 both exist.
    QTest::newRow("empty item") << 3 << "1,,2" << 5 << QString();
}

// The mode that seals several pages takes the range's data; a range that
// names a page the document lacks, or none, is refused with the dialog open.
void tst_SignatureDlg::pageRange()
{
    QFETCH(int, item);
    QFETCH(QString, typed);
    QFETCH(int, pages);
    QFETCH(QString, handedOn);

    Components c;
    QVERIFY(c.add("p"));
    Boxes boxes;
    Dialog d(c.manager());
    d.dialog.setPageCount(pages);
    QVERIFY(d.load());
    // isVisibleTo() asks whether the box would show together with the dialog, so the answer does
    // not depend on the dialog being on screen.
    QVERIFY(!d.dialog.rangeBox()->isVisibleTo(&d.dialog));
    d.dialog.modeBox()->setCurrentIndex(2);
    QVERIFY(d.dialog.rangeBox()->isVisibleTo(&d.dialog));
    d.dialog.rangeBox()->setCurrentIndex(item);
    QCOMPARE(d.dialog.rangeBox()->isEditable(), item == 3);
    // A null text means that nothing is typed. The other items are not editable, and there
    // setEditText() would have no line edit to fill.
    if (!typed.isNull())
        d.dialog.rangeBox()->setEditText(typed);
    // With a range to hand on, OK must accept; without one it must refuse, and the single message
    // checked below is what tells the user.
    QCOMPARE(d.ok(), !handedOn.isEmpty());
    if (handedOn.isEmpty()) {
        QCOMPARE(boxes.messages.texts.size(), 1);
        return;
    }
    // Starting from values the dialog would not give shows that getSignType() has written both of
    // them.
    int mode = -1;
    QString range = QStringLiteral("untouched");
    d.dialog.getSignType(mode, range);
    QCOMPARE(mode, 2);
    QCOMPARE(range, handedOn);
    // The other modes leave the range as the caller had it.
    d.dialog.modeBox()->setCurrentIndex(1);
    range = QStringLiteral("untouched");
    d.dialog.getSignType(mode, range);
    QCOMPARE(mode, 1);
    QCOMPARE(range, QStringLiteral("untouched"));
}

// Typing into the "1,2-3" item and pressing Enter once appended an item
// without data, which read as "all pages".
void tst_SignatureDlg::typedRangeKeepsItsItem()
{
    Components c;
    QVERIFY(c.add("p"));
    Dialog d(c.manager());
    d.dialog.setPageCount(5);
    QVERIFY(d.load());
    QComboBox *range = d.dialog.rangeBox();
    d.dialog.modeBox()->setCurrentIndex(2);
    range->setCurrentIndex(3);
    // The item comes with a sample text. Selecting it first makes the keys replace that text
    // instead of being added to it.
    range->lineEdit()->selectAll();
    QTest::keyClicks(range->lineEdit(), QStringLiteral("2-4"));
    QTest::keyClick(range->lineEdit(), Qt::Key_Return);
    // By default an editable combo box appends the typed text as a new item when Enter is pressed,
    // which would make five here.
    QCOMPARE(range->count(), 4);
    QCOMPARE(range->currentIndex(), 3);
    QVERIFY(d.ok());
    int mode = -1;
    QString text;
    d.dialog.getSignType(mode, text);
    QCOMPARE(text, QStringLiteral("2-4"));
}

void tst_SignatureDlg::preview_data()
{
    QTest::addColumn<int>("widthMm");
    QTest::addColumn<int>("heightMm");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QSize>("shown");

    const QByteArray png = stampPng(QSize(480, 480));
    // 40 mm / 25.4 * 96 = 151.2, which gives 151 pixels; the picture's own 480 pixels play no
    // part.
    QTest::newRow("40 mm") << 40 << 40 << png << QSize(151, 151);
    // 50 mm come to 188.98 pixels and are shown as 188, so the fraction is cut off, not rounded.
    // 25 mm come to 94.5 and give 94.
    QTest::newRow("50 x 25 mm") << 50 << 25 << stampPng(QSize(600, 300)) << QSize(188, 94);
    // 60 mm would be 226 pixels, over the limit of 200. Both sides shrink by the same factor, so
    // the 2 to 1 shape stays.
    QTest::newRow("60 x 30 mm, fitted") << 60 << 30 << stampPng(QSize(720, 360)) << QSize(200, 100);
    QTest::newRow("80 mm, fitted") << 80 << 80 << png << QSize(200, 200);
    // The picture is square but the seal is not: the size in millimetres decides the shape, and
    // the picture is stretched to it.
    QTest::newRow("80 x 40 mm, fitted") << 80 << 40 << png << QSize(200, 100);
    // The same pixels with another resolution stored in the picture must give the same size as the
    // first row.
    QTest::newRow("300 dpi picture") << 40 << 40 << stampPng(QSize(480, 480), 300)
                                     << QSize(151, 151);
    QTest::newRow("junk") << 40 << 40 << QByteArray("not a picture at all") << QSize();
    QTest::newRow("0 mm") << 0 << 0 << png << QSize();
    // One pixel past the limit on one side. The picture is only 8 pixels high, so it is the length
    // of a side that counts and not the area.
    QTest::newRow("over 8192 px")
        << 40 << 40 << stampPng(QSize(8193, 8)) << QSize();
}

// The preview shows the seal at its size in millimetres at 96 dpi, fitted
// into 200 pixels; a picture that does not decode shows nothing.
void tst_SignatureDlg::preview()
{
    QFETCH(int, widthMm);
    QFETCH(int, heightMm);
    QFETCH(QByteArray, picture);
    QFETCH(QSize, shown);

    Components c;
    QVERIFY(c.add("p", QStringLiteral("width=%1\nheight=%2\n").arg(widthMm).arg(heightMm).toUtf8(),
                  Stub::Full, picture));
    Dialog d(c.manager());
    // Loading succeeds even for a picture that cannot be decoded or a size of 0 mm. The dialog
    // opens with an empty preview, and it is OK that refuses a bad size.
    QVERIFY(d.load());
    const QPixmap preview = d.choice()->preview();
    QCOMPARE(preview.isNull(), shown.isEmpty());
    if (!shown.isEmpty())
        QCOMPARE(preview.size(), shown);
    // The label has to agree with preview(): a picture left in it would show a seal that is not
    // the current one.
    QCOMPARE(!d.choice()->pictureLabel()->pixmap(Qt::ReturnByValue).isNull(), !shown.isEmpty());
}

void tst_SignatureDlg::rememberPassword_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("after");

    QTest::newRow("tick, right") << QString() << true << "right-pin" << false << "right-pin";
    // A right password without the tick also clears what was kept before, so unticking the box is
    // the way to forget it.
    QTest::newRow("no tick, right, forgets") << "right-pin" << false << "right-pin" << false
                                             << QString();
    QTest::newRow("tick, wrong") << QString() << true << "wrong" << false << QString();
    // A failed login drops the password kept earlier, not just the one typed now.
    QTest::newRow("tick, wrong, forgets") << "right-pin" << true << "wrong" << false << QString();
    QTest::newRow("tick, cancel") << QString() << true << "right-pin" << true << QString();
}

// The password is kept only after a login that succeeded with the box
// ticked; the next showing starts from what was kept.
void tst_SignatureDlg::rememberPassword()
{
    QFETCH(QString, before);
    QFETCH(bool, tick);
    QFETCH(QString, password);
    QFETCH(bool, cancel);
    QFETCH(QString, after);

    PasswordGuard guard;
    // Set before loading, because load() is what fills the password box and the tick from the kept
    // password.
    MXGlobalManager::instance()->setSignPassworod(before);
    Components c;
    QVERIFY(c.add("p", kPinConf));
    Boxes boxes;
    Dialog d(c.manager());
    QVERIFY(d.load());
    QCOMPARE(d.choice()->passwordEdit()->text(), before);
    QCOMPARE(d.choice()->rememberBox()->isChecked(), !before.isEmpty());
    d.choice()->rememberBox()->setChecked(tick);
    d.type(password);
    // Cancelling skips the login altogether, so the right password with the tick set still leaves
    // nothing behind.
    if (cancel)
        d.dialog.reject();
    else
        QCOMPARE(d.ok(), password == QLatin1String("right-pin"));
    QCOMPARE(MXGlobalManager::instance()->getSignPassworod(), after);

    QVERIFY(d.load());
    QCOMPARE(d.choice()->passwordEdit()->text(), after);
    QCOMPARE(d.choice()->rememberBox()->isChecked(), !after.isEmpty());
}

// Replacing, forgetting and the end of the manager overwrite the kept
// password where it is stored.
void tst_SignatureDlg::forgottenPasswordIsOverwritten()
{
    MXGlobalManager *global = MXGlobalManager::instance();
    // A literal's characters are not written to, so the setter has to store a copy of its own for
    // the later overwriting to reach.
    global->setSignPassworod(QStringLiteral("S3cr3t-密码"));
    // QString copies share one buffer. Held therefore looks at the very characters the manager
    // keeps and shows whether they are overwritten in place; a normal write would detach first and
    // leave held unchanged.
    QString held = global->getSignPassworod();
    global->forgetSignPassword();
    // Nine zero characters, as many as the password had: seven up to the hyphen and two Chinese
    // ones. The length stays because held still owns the buffer.
    QCOMPARE(held, QString(9, QChar(0)));
    QVERIFY(global->getSignPassworod().isEmpty());

    global->setSignPassworod(QStringLiteral("first"));
    // Reads the new password's buffer, letting go of the one checked above.
    held = global->getSignPassworod();
    global->setSignPassworod(QStringLiteral("second"));
    QCOMPARE(held, QString(5, QChar(0)));

    held = global->getSignPassworod();
    MXGlobalManager::destroyInstance();
    // Destroying the manager wipes as well: "second" has 6 characters. The pointer global is no
    // longer valid from here on, so the next line asks instance() for a new manager.
    QCOMPARE(held, QString(6, QChar(0)));
    QVERIFY(MXGlobalManager::instance()->getSignPassworod().isEmpty());
    // A literal is only dropped, never written to.
    QString literal = QStringLiteral("literal");
    // The characters of a QStringLiteral lie in the program's constant data, where writing could
    // crash.
    MXGlobalManager::wipeText(literal);
    QVERIFY(literal.isEmpty());
}

// Showing again reads the first seal anew; the seal read before and the old
// window go (ASan reports what leaks or is used after it went).
void tst_SignatureDlg::reshowingFreesTheOldWindowAndSeal()
{
    Components c;
    QVERIFY(addAll(c, {"a|name=Alpha\\nseals=a1:Seal A1,a2:Seal A2"}));
    Dialog d(c.manager());
    QVERIFY(d.load());
    // Leaves the first seal, so that finding a1 after the next load() proves the seal was read
    // anew and not carried over.
    d.choice()->sealBox()->setCurrentIndex(1);
    QVERIFY(d.ok());
    // A QPointer turns null when its widget is destroyed, which makes the end of the old window
    // visible without touching freed memory.
    QPointer<QWidget> oldWindow = d.dialog.centralWidget();
    QVERIFY(d.load());
    QCOMPARE(d.manager()->GetCurSeal()->sealId, std::string("a1"));
    // Waits with the event loop running, since a widget given to deleteLater() goes only when its
    // event is handled.
    QTRY_VERIFY_WITH_TIMEOUT(oldWindow.isNull(), 30000);
    d.dialog.reject();
    QVERIFY(d.load());
    // After a cancelled showing the third window must work like the first: its list is connected
    // and makes a2 current.
    d.choice()->sealBox()->setCurrentIndex(1);
    QCOMPARE(d.manager()->GetCurSeal()->sealId, std::string("a2"));
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_SignatureDlg)
#include "tst_signaturedlg.moc"
