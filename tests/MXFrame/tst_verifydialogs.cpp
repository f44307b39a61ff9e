// The verification dialogs: sign times shown in UTC+8 whatever the local
// zone, the component that reads a seal, reading a seal through answers
// that fail or lie, the entry a row becomes, the batch list, and the real
// samples verified and read by our own component.
#include "signtest.h"
#include "verifytest.h"
#include "screengrab.h"

#include "MXBatchVeriftyDlg.h"
#include "MXCerPropertyDlg.h"
#include "MXCertTool.h"
#include "MXDocManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocument.h"
#include "MXSign.h"
#include "MXSignPropertyDlg.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "MXVerifyEntry.h"
#include "MXVerifyPanel.h"
#include "OESPluginManager.h"

#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <ctime>

using namespace VerifyTest;

namespace {

// Looks the label up by object name, at any depth under the panel. A missing label comes back as
// text such as "<no vendor>", so a renamed or dropped field fails the comparison with its name in
// the output instead of crashing on a null pointer.
QString valueOf(const QWidget *panel, const char *name)
{
    const auto *label = panel->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Sets TZ for the life of the object.
class ZoneGuard
{
public:
    explicit ZoneGuard(const QByteArray &zone)
        : m_env(new OesLoaderTest::EnvGuard("TZ", zone))
    {
        // The C library keeps the zone it read last; changing TZ has no sure effect on local-time
        // calls until tzset() reads it again.
        tzset();
    }
    ~ZoneGuard()
    {
        // The guard has to go before tzset() is called. Left to the member's own destruction,
        // which runs after this body, tzset() would still read the test's zone. That is why the
        // guard is held by pointer.
        m_env.reset();
        tzset();
    }

private:
    std::unique_ptr<OesLoaderTest::EnvGuard> m_env;
};

// Closes the modal window of the given class once it is up; counts them.
class ModalCloser : public QObject
{
public:
    // Must be created before the call that opens the modal window: that call blocks, and the poll
    // then runs inside the window's own event loop. The class name is kept as a pointer, so pass a
    // string literal. It is matched with inherits(), so subclasses count as well.
    explicit ModalCloser(const char *className)
        : m_className(className)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == m_last || !modal->inherits(m_className))
                return;
            // Remembered so that a window still on its way out at the next poll, 20 ms later, is
            // not counted and rejected twice.
            m_last = modal;
            ++seen;
            // Rejecting is put off to the next turn of the event loop, with the window as context,
            // so nothing is called if the window is destroyed first. "reject" is invoked by name,
            // which spares a cast to QDialog.
            QTimer::singleShot(0, modal, [modal] { QMetaObject::invokeMethod(modal, "reject"); });
        });
        m_poll.start(20);
    }
    int seen = 0;

private:
    const char *m_className;
    QTimer m_poll;
    // A QPointer turns null when the window is deleted, so a later window that happens to get the
    // same address is still seen as new.
    QPointer<QWidget> m_last;
};

} // namespace

// Qt Test runs initTestCase first, then the other slots, calling a test once per row of the
// function of the same name ending in _data. The tests share the temporary folder and the
// certificate, which are set up once and not changed afterwards, except that samples() writes a
// seal file into the folder.
class tst_VerifyDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formatSignTime_data();
    void formatSignTime();
    void componentChoice_data();
    void componentChoice();
    void sealReading_data();
    void sealReading();
    void batchListsEveryRowInOrder();
    void batchWithoutRows();
    void reasonLineKeepsWhatFollowsThePath();
    void fittedText_data();
    void fittedText();
    void samples_data();
    void samples();

private:
    QTemporaryDir m_dir;
    // Empty when no certificate could be made; the sealReading rows that expect a working
    // certificate link are then skipped, the others still run.
    QByteArray m_certificate;
};

// Utilities, theme and document manager are set up before a dialog is built. A failed check here
// makes Qt Test skip all the tests, so the certificate is deliberately left unchecked: without it
// just some rows have to be skipped.
void tst_VerifyDialogs::initTestCase()
{
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme(QStringLiteral("default")));
    MXDocManager::instance();
    QVERIFY(m_dir.isValid());
    m_certificate = makeCertificate(QStringLiteral("v3"), m_dir.path());
}

// An empty zone leaves the machine's own zone in place. The rows pin three outcomes: a well-formed
// UTC text is moved by eight hours, a text of another shape comes back unchanged, and a text of
// the right shape that is no real date or time gives an empty string.
void tst_VerifyDialogs::formatSignTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // 23-01-15 08:30:00 UTC plus 8 hours is 16:30:00 on the same day. The next row crosses
    // midnight: 20:00 on 31 December becomes 04:00 on 1 January of the next year.
    QTest::newRow("two-digit year") << QByteArray() << "230115083000Z" << "2023-01-15 16:30:00";
    QTest::newRow("four-digit year, next year") << QByteArray() << "20231231200000Z"
                                                << "2024-01-01 04:00:00";
    QTest::newRow("not a UTC text") << QByteArray() << "2023-01-15" << "2023-01-15";
    QTest::newRow("lower-case z") << QByteArray() << "20231231200000z" << "20231231200000z";
    // Thirteen digits and a Z: neither the 12 digits of a two-digit year nor the 14 of a
    // four-digit one, so it is not taken for a time at all.
    QTest::newRow("14 characters") << QByteArray() << "2023123120000Z" << "2023123120000Z";
    QTest::newRow("30 February") << QByteArray() << "20230230120000Z" << "";
    QTest::newRow("letters in place of digits") << QByteArray() << "2023AB31200000Z" << "";
    QTest::newRow("year 00 is 2000") << QByteArray() << "000101000000Z" << "2000-01-01 08:00:00";
    // Two-digit years belong to 2000-2099 here, unlike in X.509, where 99 means 1999. 23:00 on 31
    // December 2099 plus 8 hours lands in 2100.
    QTest::newRow("year 99 is 2099") << QByteArray() << "991231230000Z" << "2100-01-01 07:00:00";
    QTest::newRow("empty") << QByteArray() << "" << "";
    // 02:30 on 12 March 2023 does not exist in New York's local time; a
    // UTC text knows no local zone.
    QTest::newRow("New York's daylight-saving gap")
        << QByteArray("America/New_York") << "20230312023000Z" << "2023-03-12 10:30:00";
    // Here the local zone is itself UTC+8, so an offset added twice or left out because of the
    // local zone would show: 02:30 must become 10:30, the same as in New York.
    QTest::newRow("in Shanghai") << QByteArray("Asia/Shanghai") << "20230312023000Z"
                                 << "2023-03-12 10:30:00";
}

void tst_VerifyDialogs::formatSignTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // Filled just for rows that name a zone. It lives to the end of the function, so the old zone
    // is put back even when a comparison fails and returns early.
    std::unique_ptr<ZoneGuard> guard;
    if (!zone.isEmpty())
        guard.reset(new ZoneGuard(zone));
    QCOMPARE(MXSignPropertyDlg::formatSignTime(text), shown);
    // A named vector, because the dialog's constructor empties the one it is given. Both dialogs
    // must format a time alike, hence the same text goes through each.
    QVector<stVerifySignData *> none;
    MXBatchVeriftyDlg batch(nullptr, none);
    QCOMPARE(batch.formatSignTime(text), shown);
    // Shown to a person, a converted time names its zone; any other text
    // is left as it is.
    const bool converted = !shown.isEmpty() && shown != text;
    // For example "230115083000Z" is shown as "2023-01-15 16:30:00 (UTC+8)", while "2023-01-15"
    // gets no suffix, since its zone is not known, and an empty result stays empty.
    QCOMPARE(MXSignPropertyDlg::shownSignTime(text), converted ? shown + QStringLiteral(" (UTC+8)") : shown);
}

// Position 0 is "ABC Ltd" and position 1 is "ABC". The rows fix the order of preference: the exact
// name, then the first provider whose name contains the text, then the current one. Where a name
// should match, the current position is set to the other provider, so falling back to the current
// one cannot pass for a match.
void tst_VerifyDialogs::componentChoice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("current");  // position made current first
    QTest::addColumn<QString>("chosen"); // provider whose table is taken

    QTest::newRow("exact name") << "ABC" << 0 << "ABC";
    QTest::newRow("ABC beside ABC Ltd, listed first") << "ABC" << 0 << "ABC";
    QTest::newRow("the longer name") << "ABC Ltd" << 1 << "ABC Ltd";
    QTest::newRow("empty name takes the current one") << "" << 1 << "ABC";
    QTest::newRow("no match takes the current one") << "XYZ" << 0 << "ABC Ltd";
    QTest::newRow("a name held by another") << "Ltd" << 1 << "ABC Ltd";
    QTest::newRow("held by both: the first") << "AB" << 1 << "ABC Ltd";
}

void tst_VerifyDialogs::componentChoice()
{
    QFETCH(QString, name);
    QFETCH(int, current);
    QFETCH(QString, chosen);
    SignTest::Components components;
    QVERIFY(components.add("a", "name=ABC Ltd\n"));
    QVERIFY(components.add("b", "name=ABC\n"));
    std::shared_ptr<OESPluginManager> manager = components.manager();
    QCOMPARE(manager->InitMgr(), 0L);
    // The load order is checked first because the rows give the current provider as a position and
    // because "the first" match depends on it.
    QCOMPARE(OesLoaderTest::providerNames(*manager), (QStringList{"ABC Ltd", "ABC"}));
    manager->SetCurOESInfoFlag(current);
    const stOESInfo *expected = manager->findProvider(chosen.toStdString());
    QVERIFY(expected && expected->functions);
    // Compares the addresses of the function tables, so it is the very provider that is checked
    // and not one that merely looks the same.
    QCOMPARE(MXSealInfoReader::chooseComponent(manager.get(), name), expected->functions);

    // Nothing loaded: no component, and reading asks nobody.
    SignTest::Components empty;
    std::shared_ptr<OESPluginManager> none = empty.manager();
    none->InitMgr();
    QVERIFY(!MXSealInfoReader::chooseComponent(none.get(), name));
    QVERIFY(!MXSealInfoReader::chooseComponent(nullptr, name));
}

// sizeRc and readRc are the codes the fake component returns from its two calls, the size query
// and the reading. The calls column shows how far the reader gets: 2 when the sizes are usable, 1
// when the size query fails or gives a negative length, 0 when there is no seal to ask about.
void tst_VerifyDialogs::sealReading_data()
{
    QTest::addColumn<int>("sizeRc");
    QTest::addColumn<int>("readRc");
    QTest::addColumn<int>("certLen");
    QTest::addColumn<int>("overflowItem");
    QTest::addColumn<bool>("hasSeal");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("box");     // the component's words, in a box
    QTest::addColumn<QString>("message"); // under the result
    QTest::addColumn<bool>("link");

    // A marker no real length can have; it leaves the fake's certificate length alone, whereas 0
    // and -1 are lengths to be reported. In the overflowItem column -1 means that no item
    // overruns.
    const int own = INT_MIN;
    QTest::newRow("all values") << 0 << 0 << own << -1 << true << int(MXSealInfoReader::Read) << 2
                                << "" << "" << true;
    // 0x3001 is 12289, the number in the box text. A box appears just where the component returned
    // an error code. In the rows with length -1 and with an overlong answer it claims success, so
    // the failure shows only as the message under the result.
    QTest::newRow("size query fails") << 0x3001 << 0 << own << -1 << true
                                      << int(MXSealInfoReader::SizeQueryFailed) << 1
                                      << "组件错误 12289" << "无法读取印章信息" << false;
    QTest::newRow("reading fails") << 0 << 0x3002 << own << -1 << true
                                   << int(MXSealInfoReader::ReadFailed) << 2 << "组件错误 12290"
                                   << "无法读取印章信息" << false;
    // The other values are read all the same; there is no signer.
    QTest::newRow("certificate length 0") << 0 << 0 << 0 << -1 << true
                                          << int(MXSealInfoReader::Read) << 2 << "" << "" << false;
    QTest::newRow("certificate length -1") << 0 << 0 << -1 << -1 << true
                                           << int(MXSealInfoReader::ReadFailed) << 1 << ""
                                           << "无法读取印章信息" << false;
    QTest::newRow("answer longer than its buffer")
        << 0 << 0 << own << 4 << true << int(MXSealInfoReader::ReadFailed) << 2 << ""
        << "无法读取印章信息" << false;
    QTest::newRow("no seal data") << 0 << 0 << own << -1 << false
                                  << int(MXSealInfoReader::NoSealData) << 0 << "" << "无印章"
                                  << false;
}

void tst_VerifyDialogs::sealReading()
{
    QFETCH(int, sizeRc);
    QFETCH(int, readRc);
    QFETCH(int, certLen);
    QFETCH(int, overflowItem);
    QFETCH(bool, hasSeal);
    QFETCH(int, outcome);
    QFETCH(int, calls);
    QFETCH(QString, box);
    QFETCH(QString, message);
    QFETCH(bool, link);
    if (link && m_certificate.isEmpty())
        QSKIP("openssl is not available to make a certificate");

    // The script is shared by all rows, so it is reset as a whole first; otherwise a code or
    // length from the previous row would carry over.
    script() = SealScript();
    script().sizeRc = sizeRc;
    script().readRc = readRc;
    script().certLen = certLen;
    script().overflowItem = overflowItem;
    script().certificate = m_certificate;
    stOESWrapper table = fakeTable();

    const QByteArray seal("SEAL");
    MXSealValues values;
    // Starts at a value no row expects, which proves that the reader sets the code itself, even
    // when it returns without calling the component.
    int code = -7;
    QCOMPARE(int(MXSealInfoReader::read(&table, hasSeal ? reinterpret_cast<const uchar *>(seal.data())
                                                        : nullptr,
                                        hasSeal ? seal.size() : 0, &values, &code)),
             outcome);
    QCOMPARE(script().calls, calls);
    // A failed reading can leave code 0: with a certificate length of -1 or an overlong answer the
    // component's own return code was 0. Callers must go by the outcome, not by the code.
    QCOMPARE(code, outcome == MXSealInfoReader::SizeQueryFailed ? sizeRc
                   : outcome == MXSealInfoReader::ReadFailed    ? readRc
                                                                : 0);

    // The same row through the entry and the panel.
    script().calls = 0;
    // Has to exist before the entry is taken, since reading the seal there is what raises the
    // component's message.
    SignTest::Boxes boxes;
    // The names in the report differ from those the fake component gives, so the checks below can
    // tell which of the two sources the panel used.
    const QString report = QStringLiteral("state=untrusted\nreason=\nsigner=报告中的签章人\n"
                                          "seal=报告中的印章\nsigntime=20230115083000Z\n");
    std::unique_ptr<MXVerifyEntry> entry = MXVerifyEntry::take(
        makeRow(QStringLiteral("fake"), report, hasSeal ? seal : QByteArray()), &table, nullptr);
    QCOMPARE(script().calls, calls);
    QCOMPARE(boxes.messages.texts, box.isEmpty() ? QStringList() : QStringList{box});
    MXVerifyPanel panel;
    panel.showEntry(entry.get());
    QCOMPARE(valueOf(&panel, "resultDetail"), message);
    QCOMPARE(panel.certificateLink()->isEnabled(), link);
    // These three come from the row and not from the seal, so they are shown whatever became of
    // the reading.
    QCOMPARE(valueOf(&panel, "sealKind"), QStringLiteral("ES"));
    QCOMPARE(valueOf(&panel, "docId"), QStringLiteral("doc-id"));
    QCOMPARE(valueOf(&panel, "signDate"), QStringLiteral("2023-01-15 16:30:00 (UTC+8)"));
    // Once the seal is read, its values replace the report's without mixing. With certificate
    // length 0 the signer is therefore empty, although the report does name one.
    if (outcome == MXSealInfoReader::Read) {
        QCOMPARE(valueOf(&panel, "number"), QStringLiteral("SN-0001"));
        QCOMPARE(valueOf(&panel, "vendor"), QStringLiteral("VENDOR"));
        QCOMPARE(valueOf(&panel, "sealName"), QStringLiteral("测试专用章"));
        QCOMPARE(valueOf(&panel, "validFrom"), QStringLiteral("2023-01-01 08:00:00 (UTC+8)"));
        QCOMPARE(valueOf(&panel, "madeOn"), QStringLiteral("2023-01-01 08:00:00 (UTC+8)"));
        QCOMPARE(valueOf(&panel, "algorithm"), QStringLiteral("1.2.156.10197.1.501"));
        QCOMPARE(valueOf(&panel, "signer"), link ? QStringLiteral("测试签章人") : QString());
    } else {
        // Nothing read: the engine's own reading of the value.
        QCOMPARE(valueOf(&panel, "vendor"), QString());
        QCOMPARE(valueOf(&panel, "sealName"), QStringLiteral("报告中的印章"));
        QCOMPARE(valueOf(&panel, "signer"), QStringLiteral("报告中的签章人"));
    }
}

// A row that could not be checked, or whose seal cannot be read, is listed
// in its place: later rows never vanish.
void tst_VerifyDialogs::batchListsEveryRowInOrder()
{
    SignTest::Boxes boxes;
    // The second row is given an empty seal, the others makeRow's default one. The panel must tell
    // these apart: "无印章" for no seal, "无法读取印章信息" for a seal that no component is there to read.
    QVector<stVerifySignData *> rows{
        makeRow("first", "state=untrusted\nreason=\nseal=第一章\nsigner=甲\n"),
        makeRow("second", "state=cannot\nreason=签名值不含签名证书\nseal=第二章\n", QByteArray()),
        makeRow("third", "state=invalid\nreason=文档已被修改\nchanged=/Doc_0/Pages/Page_0/Content.xml\n"
                         "seal=第一章\n")};
    MXBatchVeriftyDlg dialog(nullptr, rows, nullptr);
    // The dialog has taken the rows over and left the vector empty; the caller must not delete
    // them any more.
    QVERIFY(rows.isEmpty());
    QCOMPARE(dialog.entryCount(), 3);
    QListWidget *list = dialog.list();
    QCOMPARE(list->count(), 3);
    // Two entries of one seal name: the item's index, not its text, picks.
    QCOMPARE(list->item(0)->text(), QStringLiteral("第一章"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("第二章"));
    QCOMPARE(list->item(2)->text(), QStringLiteral("第一章"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(!list->item(i)->icon().isNull());
    // No component: the seals could not be read; said once per seal kept.
    QVERIFY(boxes.messages.texts.isEmpty());

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));
    MXVerifyPanel *panel = dialog.panel();
    QCOMPARE(valueOf(panel, "result"), QStringLiteral("验证结果：文档完好无损，签名者不受信任！"));
    // The first entry is on the panel before anything is clicked. Its reason is empty, so the line
    // is free for the note about the unreadable seal.
    QCOMPARE(valueOf(panel, "resultDetail"), QStringLiteral("无法读取印章信息"));
    QCOMPARE(valueOf(panel, "provider"), QStringLiteral("first"));

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(valueOf(panel, "result"),
             QStringLiteral("验证结果：无法验证（签名值不含签名证书）"));
    QCOMPARE(valueOf(panel, "resultDetail"), QStringLiteral("无印章"));
    QVERIFY(!panel->certificateLink()->isEnabled());
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(valueOf(panel, "result"), QStringLiteral("验证结果：文档被篡改！"));
    // The changed file takes this line even though this seal could not be read either.
    QCOMPARE(valueOf(panel, "resultDetail"),
             QStringLiteral("已改动：/Doc_0/Pages/Page_0/Content.xml"));
    // The first and third entries share a seal name, so the provider is what proves that the panel
    // moved on to the right one.
    QCOMPARE(valueOf(panel, "provider"), QStringLiteral("third"));

    const QRect first = list->visualItemRect(list->item(0));
    // visualItemRect() gives viewport coordinates, so the click has to be sent to the viewport and
    // not to the list widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    QCOMPARE(valueOf(panel, "provider"), QStringLiteral("first"));
    // Already on the top row: the selection must neither wrap round nor be lost.
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(valueOf(panel, "provider"), QStringLiteral("first"));

    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
}

// Why a signer is not trusted names the trust file that was passed over,
// and why after it: the reason line of 批量验证 shows it whole on two
// lines, shortened only inside the folders of a long path, never cut
// inside the path with what follows lost.
void tst_VerifyDialogs::reasonLineKeepsWhatFollowsThePath()
{
    SignTest::Boxes boxes;
    const QString reason = QStringLiteral(
        "证书链未通向受信任的根证书：签名者的根证书不在受信任根证书目录中；受信任根证书文件已被忽略"
        "（/home/someone/.config/Mirvex/seals/trust/makers-of-2024/provincial/root.pem）：它同组或其他用户可以修改");
    QVector<stVerifySignData *> rows{makeRow("first", QStringLiteral("state=untrusted\nreason=%1\nseal=第一章\n").arg(reason))};
    MXBatchVeriftyDlg dialog(nullptr, rows, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));
    const auto *detail = dialog.panel()->findChild<QLabel *>(QStringLiteral("resultDetail"));
    QVERIFY(detail);
    // The label's text stays whole and shortening is left to the drawing. The test therefore
    // repeats the fitting below with the label's own font and width, for two lines.
    const QString whole = detail->text();
    QVERIFY2(whole.startsWith(reason), qPrintable(whole));
    const QFontMetrics metrics = detail->fontMetrics();
    const QRect area = detail->contentsRect();
    const QString shown = MXVerifyPanel::fittedText(whole, metrics, area.width(), 2);
    // Runs to the end of the whole text and not just of the reason, so anything the dialog adds
    // after the reason has to survive as well.
    const QString after = whole.mid(whole.indexOf(QStringLiteral("root.pem）")));
    QVERIFY2(shown.startsWith(QStringLiteral("证书链未通向受信任的根证书：")), qPrintable(shown));
    QVERIFY2(shown.endsWith(after), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("（/home/")), qPrintable(shown));
    // What is drawn fits the label.
    const QRect needed = metrics.boundingRect(area, int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere), shown);
    QVERIFY2(needed.height() <= area.height() && needed.width() <= area.width(),
             qPrintable(QStringLiteral("%1 x %2 in %3 x %4: %5")
                            .arg(needed.width()).arg(needed.height()).arg(area.width()).arg(area.height()).arg(shown)));
    QCOMPARE(detail->toolTip(), whole);
    MirvexTest::grabShown(&dialog, QStringLiteral("batch-verify-reason"));
}

// Widths are counted in full-width characters so that the rows hold for any font. In the one-line
// path row about 16 of the 30 places go to the Chinese text around the path, which leaves some 14
// for the path itself. The last row has 18 characters and room for 8.
void tst_VerifyDialogs::fittedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("chars"); // the width, in widths of "中"
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("shown"); // empty: check the shape only
    const QString named = QStringLiteral("文件已被忽略（/a/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb/root.pem）：它属于其他用户");
    QTest::newRow("fits: unchanged") << QStringLiteral("证书已过期") << 10 << 1 << QStringLiteral("证书已过期");
    QTest::newRow("a path: its middle goes") << named << 30 << 1 << QString();
    QTest::newRow("a path over two lines") << named << 16 << 2 << QString();
    QTest::newRow("no path: cut at the end") << QStringLiteral("签名者的根证书不在受信任根证书目录中") << 8 << 1 << QString();
}

void tst_VerifyDialogs::fittedText()
{
    QFETCH(QString, text);
    QFETCH(int, chars);
    QFETCH(int, lines);
    QFETCH(QString, shown);
    QFont font;
    // A pixel size, so the metrics do not change with the screen's resolution.
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int width = chars * metrics.horizontalAdvance(QStringLiteral("中"));
    const QString fitted = MXVerifyPanel::fittedText(text, metrics, width, lines);
    if (!shown.isEmpty()) {
        QCOMPARE(fitted, shown);
        return;
    }
    if (lines == 1) {
        QVERIFY2(metrics.horizontalAdvance(fitted) <= width, qPrintable(fitted));
    } else {
        const QRect needed = metrics.boundingRect(QRect(0, 0, width, 1000), int(Qt::TextWrapAnywhere), fitted);
        // The rectangle's 1000 pixels are just room to measure in. The real limit for two lines is
        // one line spacing plus one font height, as no leading follows the last line.
        QVERIFY2(needed.width() <= width && needed.height() <= (lines - 1) * metrics.lineSpacing() + metrics.height(),
                 qPrintable(fitted));
    }
    if (text.contains(QStringLiteral("root.pem"))) {
        // What follows the folders says which file it is and why it was passed over, so the cut
        // has to fall between "/a/" and "root.pem".
        QVERIFY2(fitted.endsWith(QStringLiteral("root.pem）：它属于其他用户")), qPrintable(fitted));
        QVERIFY2(fitted.startsWith(QStringLiteral("文件已被忽略（/a/")), qPrintable(fitted));
    } else {
        // U+2026 is the ellipsis. With no path in the text there is no middle to give up, so the
        // end goes and the mark shows it.
        QVERIFY2(fitted.endsWith(QChar(0x2026)), qPrintable(fitted));
    }
}

void tst_VerifyDialogs::batchWithoutRows()
{
    SignTest::Boxes boxes;
    QWidget frame;
    SignTest::Components components;
    MXSign sign(&frame, components.manager());
    // Keeps the test from hanging: should a dialog open after all, it is closed and counted, and
    // the check for 0 fails.
    ModalCloser closer("MXBatchVeriftyDlg");
    QVector<stVerifySignData *> rows;
    QVERIFY(!sign.ShowBatchVeriftyDlg(rows));
    QCOMPARE(boxes.messages.texts, QStringList{QStringLiteral("该文档没有可用签章！")});
    QCOMPARE(closer.seen, 0);

    // An empty list in the dialog itself: nothing shown, the link off.
    MXBatchVeriftyDlg dialog(nullptr, rows, nullptr);
    QCOMPARE(dialog.list()->count(), 0);
    QVERIFY(!dialog.panel()->certificateLink()->isEnabled());
    // With no entry there is no certificate to show, so the call must simply return. The closer
    // above would not help here, since it looks for another class of window.
    dialog.openSignatureCerDlg();
}

// The state, the seal and the link vary on their own: the seal of ofdrw__n is read although its
// signature cannot be checked, and ofdrw__h holds one seal that fails and one that does not, which
// index picks out.
void tst_VerifyDialogs::samples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sealRead");
    QTest::addColumn<bool>("link");

    const QString untrusted = QStringLiteral("验证结果：文档完好无损，签名者不受信任！");
    for (const char *file : {"ofdrw__1.ofd", "ofdrw__999.ofd", "ofdrw__SignScaleError.ofd",
                             "ofdrw__draw_param_ref.ofd"})
        QTest::newRow(file) << file << 0 << int(VERIFY_STATE_UNTRUSTED) << untrusted << true << true;
    QTest::newRow("ofdrw__h, first seal") << "ofdrw__h.ofd" << 0 << int(VERIFY_STATE_INVALID)
                                          << "验证结果：文档被篡改！" << true << true;
    QTest::newRow("ofdrw__h, second seal") << "ofdrw__h.ofd" << 1 << int(VERIFY_STATE_UNTRUSTED)
                                           << untrusted << true << true;
    QTest::newRow("ofdrw__DigitalSign") << "ofdrw__DigitalSign.ofd" << 0
                                        << int(VERIFY_STATE_CANNOT_CHECK)
                                        << "验证结果：无法验证（签名值不含签名证书，无法验证签名）"
                                        << false << false;
    QTest::newRow("ofdrw__n") << "ofdrw__n.ofd" << 0 << int(VERIFY_STATE_CANNOT_CHECK)
                              << "验证结果：无法验证（不支持该版本的签名值（GM/T 0031））"
                              << true << false;
}

void tst_VerifyDialogs::samples()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(bool, sealRead);
    QFETCH(bool, link);
    const QString path = MirvexTest::samplesDir() + QLatin1Char('/') + file;
    if (!QFile::exists(path))
        QSKIP("sample documents are not available");
    // Points the trust setting at a name under the temporary folder where this test puts nothing,
    // so the expected "untrusted" does not depend on the certificates the machine trusts. Set
    // before the manager and the engine start.
    OesLoaderTest::EnvGuard trust("MIRVEX_SEAL_TRUST", QFile::encodeName(m_dir.path() + "/no-trust"));
    OwnProvider own;
    QVERIFY(own.isReady());
    OESPluginManager manager(own.programFolder());
    QCOMPARE(manager.InitMgr(), 0L);
    QVERIFY(manager.getMirvexOesInfo());

    MXDocument doc;
    QVERIFY(doc.open(path));
    QVector<stOESinterface *> components{new stOESinterface};
    components.first()->functions = manager.getMirvexOesInfo()->functions;
    components.first()->providerName = QStringLiteral("mirvex");
    QVector<stVerifySignData *> rows;
    doc.getSignatureManager()->batchVerifySign(QStringLiteral("mirvex"), components, rows);
    qDeleteAll(components);
    QVERIFY(rows.size() > index);
    // Copied now, because the row is handed to the dialog further down.
    const QString engineSigner = rows.at(index)->reportValue(QStringLiteral("signer"));
    const QString engineSeal = rows.at(index)->reportValue(QStringLiteral("seal"));

    // The seal values as the component's own tool reads them.
    QMap<QString, QString> toolSays;
    // Taken out of the list so that deleting the remaining rows below does not delete this one,
    // which goes to the dialog. After that deletion the list holds dangling pointers and must not
    // be used.
    stVerifySignData *chosen = rows.takeAt(index);
    if (chosen->sealDataLen > 0) {
        const QString sealFile = m_dir.path() + "/seal.esl";
        QVERIFY(MirvexTest::writeFile(sealFile, QByteArray(reinterpret_cast<char *>(chosen->sealData),
                                                           int(chosen->sealDataLen))));
        QProcess tool;
        tool.start(QStringLiteral(OES_TOOL), {"--lib", QStringLiteral(OES_LIBRARY), "info", "--seal-file", sealFile});
        QVERIFY(tool.waitForFinished(60000));
        for (const QString &line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n')) {
            // Cuts at the first ": ", so a value may contain another one; "valid from: X" gives
            // the key "valid from". Lines without a key are dropped.
            const int colon = line.indexOf(QLatin1String(": "));
            if (colon > 0)
                toolSays.insert(line.left(colon), line.mid(colon + 2));
        }
    }
    SignTest::Boxes boxes;
    MXSignPropertyDlg dialog;
    dialog.setPluginManager(&manager);
    qDeleteAll(rows);
    // The manager is set before the row and Load() comes last, as it is then that the entry and
    // the panel are checked. No message box may have been raised on the way.
    dialog.setVerifyRow(chosen);
    QVERIFY(dialog.Load());
    const MXVerifyEntry *entry = dialog.entry();
    QCOMPARE(int(entry->result.state), state);
    MXVerifyPanel *panel = dialog.panel();
    QCOMPARE(valueOf(panel, "result"), text);
    QCOMPARE(entry->sealRead, sealRead);
    QCOMPARE(panel->certificateLink()->isEnabled(), link);
    QCOMPARE(valueOf(panel, "provider"), QStringLiteral("mirvex"));
    QVERIFY(boxes.messages.texts.isEmpty());
    if (state == VERIFY_STATE_INVALID)
        QCOMPARE(valueOf(panel, "resultDetail"), QStringLiteral("已改动：/Doc_0/Signs/Signatures.xml"));
    if (sealRead) {
        // Our component and the engine read the seal independently.
        QCOMPARE(valueOf(panel, "sealName"), engineSeal);
        QCOMPARE(valueOf(panel, "sealName"), toolSays.value("name"));
        QCOMPARE(valueOf(panel, "number"), toolSays.value("seal id"));
        QCOMPARE(valueOf(panel, "version"), toolSays.value("version"));
        QCOMPARE(valueOf(panel, "vendor"), toolSays.value("vendor"));
        QCOMPARE(valueOf(panel, "type"), toolSays.value("type"));
        QCOMPARE(valueOf(panel, "maker"), toolSays.value("maker"));
        QCOMPARE(valueOf(panel, "algorithm"), toolSays.value("algorithm"));
        // The tool prints the raw UTC text, so it goes through the same conversion as the panel's
        // before the two are compared.
        QCOMPARE(valueOf(panel, "validFrom"), MXSignPropertyDlg::shownSignTime(toolSays.value("valid from")));
        QCOMPARE(valueOf(panel, "validTo"), MXSignPropertyDlg::shownSignTime(toolSays.value("valid to")));
        // A key missing from the tool's output reads as an empty string, which would match an
        // empty field; this makes sure that real values were compared.
        QVERIFY(!valueOf(panel, "validFrom").isEmpty());
    }
    if (link) {
        QCOMPARE(valueOf(panel, "signer"), engineSigner);
        // The signer's name is confirmed from three sides: the engine's report, the panel, and the
        // subject of the certificate taken from the seal.
        QCOMPARE(entry->certificate->getSubjectCN(), engineSigner);
    }
    if (file == QLatin1String("ofdrw__1.ofd")) {
        // Expired since, but in force when the document was signed.
        QCOMPARE(MXCerPropertyDlg::validityAt(entry->certificate.get(), entry->signInstant()),
                 QStringLiteral("有效"));
        QCOMPARE(MXCerPropertyDlg::validityAt(entry->certificate.get(),
                                              QDateTime::currentDateTimeUtc()),
                 QStringLiteral("已过期"));
    }

    // The link opens the certificate, "确定" closes the dialog.
    ModalCloser closer("MXCerPropertyDlg");
    // The connected code runs inside this emit and a modal dialog blocks it, so the count is final
    // on the next line. The signal is sent even when the link is disabled, and then nothing may
    // open.
    emit panel->certificateLink()->linkActivated(QStringLiteral("cert"));
    QCOMPARE(closer.seen, link ? 1 : 0);
    // Queued beforehand because doModel() blocks until the dialog closes; the click is delivered
    // by the dialog's own event loop.
    QTimer::singleShot(0, panel->okButton(), [panel] { QTest::mouseClick(panel->okButton(), Qt::LeftButton); });
    QCOMPARE(dialog.doModel(), int(QDialog::Accepted));
}

// Supplies main() with an application object. The .moc file has to be included after it because
// the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(tst_VerifyDialogs)
#include "tst_verifydialogs.moc"
