// The signing service over stub components: the sign record it fills and
// the provider it falls back to, the seal dialog run and cancelled, the key
// password on both roads and never in a log, seals read for scripted
// placement and who frees them, the logout at the end.
#include "signtest.h"
#include "stdoutcapture.h"

#include "Log.h"
#include "MXSign.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>


using namespace SignTest;

namespace {

// Runs `act` on the seal dialog once its modal loop runs.
void whenShown(MXSign &sign, std::function<void(MXSignatureDlg *)> act)
{
    // A failing QVERIFY returns from the lambda, so `act` is not run on a null or hidden dialog.
    // The zero timer fires in the next event loop, so call this just before ShowSign().
    QTimer::singleShot(0, &sign, [&sign, act] {
        MXSignatureDlg *dialog = sign.signatureDlg();
        QVERIFY(dialog && dialog->isVisible());
        act(dialog);
    });
}

// The remember box is set on every call, also to false, so a state left over from earlier cannot
// decide the result.
void acceptWith(MXSignatureDlg *dialog, const QString &password, bool remember = false)
{
    dialog->sealChoice()->passwordEdit()->setText(password);
    dialog->sealChoice()->rememberBox()->setChecked(remember);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
}

// Stub settings are lines of key=value. Here `pin` is the password the stub accepts and
// `error_text` is the message expected in the box after a wrong one.
const QByteArray kPinConf = "sign_type=0\npin=密码1\nerror_text=印章口令错误\n";

} // namespace

// There is no shared member: each test builds its own Components and MXSign, so a login, a current
// seal or a current provider does not carry over. What is global, such as the log and the
// remembered password, must be put back by the test that uses it.
class tst_SignService : public QObject
{
    Q_OBJECT

private slots:
    void signData_data();
    void signData();
    void showSignAcceptedFillsTheRecord();
    void showSignCancelled();
    void wrongPasswordKeepsTheDialogOpen();
    void passwordReachesLoginAsUtf8_data();
    void passwordReachesLoginAsUtf8();
    void passwordIsInNoLog();
    void scriptedSealsAreOwnedByTheManager();
    void sealImageFailureLeavesOutArgument_data();
    void sealImageFailureLeavesOutArgument();
    void verifyAndDeleteChooseTheProvider();
    void componentListIsTheCallers();
};

// `tableOf` names the provider whose function table the record must hold, and `providerName` the
// name written in it; the two can differ. A name with "own:" in front is installed in the program
// folder and not among the listed components. `record` is false where no record may come back.
void tst_SignService::signData_data()
{
    QTest::addColumn<QStringList>("providers");
    QTest::addColumn<bool>("chooseSeal");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("record");
    QTest::addColumn<QString>("tableOf");
    QTest::addColumn<QString>("providerName");

    // The longer name comes first on purpose: a search that took the first name containing "ABC"
    // would stop at "ABC Ltd", while the row asking for "ABC" expects the exact one behind it.
    const QStringList abc = {"ABC Ltd", "ABC"};
    QTest::newRow("empty name, no seal yet")
        << abc << false << QString() << true << true << "ABC Ltd" << QString();
    QTest::newRow("empty name, a seal") << abc << true << QString() << true << true << "ABC Ltd"
                                        << QString();
    QTest::newRow("ABC beside ABC Ltd") << abc << false << "ABC" << true << true << "ABC" << "ABC";
    // With no exact match, a provider whose name contains the asked one is taken without a
    // question. The record gets the table of "ABC Ltd" but keeps the asked name "ABC".
    QTest::newRow("ABC, only ABC Ltd") << QStringList{"XYZ", "ABC Ltd"} << false << "ABC" << true << true
                                       << "ABC Ltd" << "ABC";
    QTest::newRow("a miss, No") << abc << false << "XYZ" << false << false << QString()
                                << QString();
    QTest::newRow("a miss, Yes, default absent: the first")
        << abc << false << "XYZ" << true << true << "ABC Ltd" << "ABC Ltd";
    // "mirvex" is second here, so this row shows that the default name goes before the first place
    // in the list.
    QTest::newRow("a miss, Yes, the default")
        << QStringList{"ABC", "mirvex"} << false << "XYZ" << true << true << "mirvex" << "mirvex";
    QTest::newRow("a miss, Yes, only the own provider")
        << QStringList{"own:mirvex"} << false << "XYZ" << true << true << "own:mirvex" << "mirvex";
    // Even with no provider at all, Yes gives a record, with a null table and an empty name.
    QTest::newRow("a miss, Yes, none") << QStringList() << false << "XYZ" << true << true
                                       << QString() << QString();
}

// The record the page view gets: the exact provider, else (when the user
// agrees) the default one "mirvex", else the first; with an empty name the
// current provider and the current seal.
void tst_SignService::signData()
{
    QFETCH(QStringList, providers);
    QFETCH(bool, chooseSeal);
    QFETCH(QString, asked);
    QFETCH(bool, yes);
    QFETCH(bool, record);
    QFETCH(QString, tableOf);
    QFETCH(QString, providerName);

    Components c;
    QTemporaryDir prog;
    int n = 0;
    for (const QString &name : providers) {
        // mid(4) cuts off "own:", so "own:mirvex" is installed as "mirvex". Only the other names
        // advance `n`, which makes the first listed component "p0"; the seal id "p0-1" expected
        // below depends on that.
        if (name.startsWith(QLatin1String("own:")))
            QVERIFY(installStub(prog.path(), "name=" + name.mid(4).toUtf8() + "\n"));
        else
            QVERIFY(c.add(QStringLiteral("p%1").arg(n++), "name=" + name.toUtf8() + "\n"));
    }
    auto manager = std::make_shared<OESPluginManager>(toStd(prog.path()));
    manager->Load(nullptr, false, QString());
    MXSign sign(nullptr, manager);
    Boxes boxes(yes);
    stSeal *seal = nullptr;
    if (chooseSeal) {
        QVERIFY(sign.GetSealImage(0, &seal));
        // The manager owns the seal from here on, so the test does not free it and may still
        // compare against the pointer below.
        manager->SetCurSeal(seal);
    }
    // The record starts dirty, so that a reset shows.
    stSignature *filled = sign.getSignData(QString());
    filled->positionMode = 2;
    filled->pageRange = QStringLiteral("odd");

    stSignature *got = sign.getSignData(asked);
    // Only a real miss asks. An empty name and "ABC" find a provider in every row that uses them;
    // "XYZ" finds none and gives one question.
    QCOMPARE(boxes.questions.size(), asked.isEmpty() || asked == QLatin1String("ABC") ? 0 : 1);
    QCOMPARE(got != nullptr, record);
    if (!got) {
        // No returns null, yet `filled` still points to the service's record. It must have been
        // cleared, or the provider, seal and range of an earlier command would stay in it.
        QVERIFY(!filled->functions && !filled->sealData && filled->positionMode == 0
                && filled->pageRange.isEmpty());
        return;
    }
    // Stays null for the row without providers, where a null table is the right result.
    stOESWrapper *expected = nullptr;
    if (tableOf.startsWith(QLatin1String("own:")))
        expected = manager->getMirvexOesInfo()->functions;
    else if (!tableOf.isEmpty())
        expected = manager->findProvider(tableOf.toStdString())->functions;
    QCOMPARE(got->functions, expected);
    QCOMPARE(got->providerName, providerName);
    QCOMPARE(got->positionMode, 0);
    QVERIFY(got->pageRange.isEmpty());
    QCOMPARE(got->sealData != nullptr, chooseSeal);
    if (chooseSeal) {
        // The id is compared by its stored length, so nothing depends on a terminating zero.
        QCOMPARE(QByteArray(got->sealId, int(got->sealIdLen)), QByteArray("p0-1"));
        // The record has its own copy of the seal data, so the manager can replace its current
        // seal without pulling the bytes from under the record.
        QVERIFY(got->sealData != seal->sealData);
        QCOMPARE(got->width, 40.0f);
    }
}

// OK hands the dialog's choice over: the record gets the chosen provider's
// table, the seal, the mode and the range.
void tst_SignService::showSignAcceptedFillsTheRecord()
{
    Components c;
    QVERIFY(c.add("a", "name=Alpha\nseals=a1:Seal A1\n"));
    QVERIFY(c.add("b", "name=Beta\nseals=b1:Seal B1,b2:Seal B2\n"));
    Boxes boxes;
    MXSign sign(nullptr, c.manager());
    sign.setPageCount(5);
    whenShown(sign, [](MXSignatureDlg *dialog) {
        // The box lists the seals of all providers one after another: a1 is index 0, b1 is 1 and
        // b2 is 2. Choosing index 2 therefore has to switch the provider to Beta as well.
        dialog->sealChoice()->sealBox()->setCurrentIndex(2);
        dialog->modeBox()->setCurrentIndex(2);
        dialog->rangeBox()->setCurrentIndex(1);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    QVERIFY(sign.ShowSign());
    QVERIFY(boxes.messages.texts.isEmpty());
    stSignature *record = sign.getSignData(QString());
    QCOMPARE(record->functions, sign.pluginManager()->findProvider("Beta")->functions);
    QCOMPARE(QByteArray(record->sealId, int(record->sealIdLen)), QByteArray("b2"));
    QCOMPARE(record->positionMode, 2);
    QCOMPARE(record->pageRange, QStringLiteral("odd"));
    QStringList seals;
    // The list now holds Beta's seals alone, which shows that the dialog's choice became the
    // current provider.
    sign.GetSealList(seals);
    QCOMPARE(seals, (QStringList{"Seal B1", "Seal B2"}));
}

void tst_SignService::showSignCancelled()
{
    Components c;
    QVERIFY(c.add("a", kPinConf));
    Boxes boxes;
    MXSign sign(nullptr, c.manager());
    whenShown(sign, [](MXSignatureDlg *dialog) { dialog->reject(); });
    QVERIFY(!sign.ShowSign());
    QCOMPARE(boxes.messages.texts, QStringList{QStringLiteral("操作已取消")});
    // The stub logs the calls it receives, and an empty log means that cancelling did not try to
    // log in.
    QVERIFY(c.calls("a").isEmpty());

    // Nothing to offer: false without showing the dialog.
    MXSign filtered(nullptr, c.manager());
    // The name filter leaves no seal to offer. No action is queued for this service because no
    // modal loop may start; if one did, nothing here would close it.
    filtered.SetDisplaySignName(QStringLiteral("no such seal"));
    QVERIFY(!filtered.ShowSign());
    QVERIFY(!filtered.signatureDlg()->isVisible());
}

void tst_SignService::wrongPasswordKeepsTheDialogOpen()
{
    Components c;
    QVERIFY(c.add("a", kPinConf));
    Boxes boxes;
    MXSign sign(nullptr, c.manager());
    bool stayedOpen = false;
    whenShown(sign, [&](MXSignatureDlg *dialog) {
        acceptWith(dialog, QStringLiteral("wrong"));
        // Both facts are read inside the dialog's loop, since the dialog is closed by the time
        // ShowSign() returns.
        stayedOpen = dialog->isVisible() && dialog->sealChoice()->passwordEdit()->text().isEmpty();
        dialog->reject();
    });
    QVERIFY(!sign.ShowSign());
    QVERIFY(stayedOpen);
    // The order matters: the refused password is reported first, and the cancel text follows from
    // reject().
    QCOMPARE(boxes.messages.texts,
             (QStringList{QStringLiteral("印章口令错误"), QStringLiteral("操作已取消")}));
}

void tst_SignService::passwordReachesLoginAsUtf8_data()
{
    QTest::addColumn<bool>("throughDialog");
    QTest::newRow("the dialog") << true;
    QTest::newRow("setPassword") << false;
}

// "密码1" is 7 bytes of UTF-8, not 3 characters of Latin-1; the login is
// ended with the service.
void tst_SignService::passwordReachesLoginAsUtf8()
{
    QFETCH(bool, throughDialog);
    Components c;
    QVERIFY(c.add("a", kPinConf));
    Boxes boxes;
    {
        // The inner block ends the service while the stub's call log can still be read, so the
        // logout at destruction shows up in it.
        MXSign sign(nullptr, c.manager());
        if (throughDialog) {
            whenShown(sign, [](MXSignatureDlg *dialog) {
                acceptWith(dialog, QStringLiteral("密码1"));
            });
            QVERIFY(sign.ShowSign());
        } else {
            // On the dialog road ShowSign() is enough; without it the components have to be loaded
            // before a password can be tried.
            sign.pluginManager()->Load(nullptr, false, QString());
            QVERIFY(sign.setPassword(QStringLiteral("密码1")));
            // A wrong password is refused even after a good login. That further attempt is why the
            // check below looks at the first logged call.
            QVERIFY(!sign.setPassword(QStringLiteral("密码")));
        }
        QCOMPARE(c.calls("a").first(), loginLine(QStringLiteral("密码1")));
        // Field 1 of the login line is the length in bytes: 3 + 3 for the two Chinese characters
        // and 1 for the digit make 7.
        QCOMPARE(loginLine(QStringLiteral("密码1")).section(' ', 1, 1), QStringLiteral("7"));
        QVERIFY(!c.calls("a").contains(QStringLiteral("logout")));
    }
    QCOMPARE(c.calls("a").last(), QStringLiteral("logout"));
}

// With the event log on, the password reaches neither the log nor the
// standard streams, whether the login succeeds or fails.
void tst_SignService::passwordIsInNoLog()
{
    // The secret mixes ASCII and Chinese characters so that the search below can look for both the
    // whole text and its plain ASCII part.
    const QString secret = QStringLiteral("S3cr3t-密码");
    Components c;
    QVERIFY(c.add("a", "sign_type=0\npin=S3cr3t-密码\n"));
    QTemporaryDir dir;
    const QString logFile = dir.filePath(QStringLiteral("event.log"));
    Log::instance()->init(logFile);
    Log::instance()->enable(true);
    Boxes boxes;
    StdoutCapture out;
    // Descriptor 2 is standard error, captured apart from standard output and joined with it
    // afterwards.
    StdoutCapture err(2);
    {
        MXSign sign(nullptr, c.manager());
        whenShown(sign, [&](MXSignatureDlg *dialog) {
            // The first attempt fails and leaves the dialog open, so the second can succeed in the
            // same run. Remember is ticked both times to take the storing of the password into the
            // test as well.
            acceptWith(dialog, secret + QStringLiteral("x"), true);
            acceptWith(dialog, secret, true);
        });
        QVERIFY(sign.ShowSign());
        QVERIFY(!sign.setPassword(secret + QStringLiteral("y")));
        QVERIFY(sign.setPassword(secret));
    }
    // Taken after the service is gone, so whatever its destructor and the logout print is searched
    // too.
    const QByteArray printed = out.take() + err.take();
    Log::instance()->enable(false);
    Log::instance()->uninit();
    // The remembered password lives in a global object and would otherwise reach the tests that
    // follow.
    MXGlobalManager::instance()->forgetSignPassword();
    const QByteArray logged = MirvexTest::readFile(logFile);
    // An empty log would pass the searches below without proving anything.
    QVERIFY(!logged.isEmpty());
    // The ASCII part is searched on its own because a log that changed the encoding of the Chinese
    // characters would no longer contain the full byte sequence.
    for (const QByteArray &secretBytes : {secret.toUtf8(), QByteArray("S3cr3t")}) {
        QVERIFY(!logged.contains(secretBytes));
        QVERIFY(!printed.contains(secretBytes));
    }
}

// Each scripted placement reads a seal and hands it to the manager, which
// frees the one it replaces; LeakSanitizer checks that nothing stays.
void tst_SignService::scriptedSealsAreOwnedByTheManager()
{
    Components c;
    QVERIFY(c.add("a", "name=Alpha\nseals=a1:Seal A1,a2:Seal A2\n"));
    MXSign sign(nullptr, c.manager());
    QCOMPARE(sign.pluginManager()->Load(nullptr, false, QString()), 0L);
    for (int i = 0; i < 100; ++i) {
        stSeal *seal = nullptr;
        // The index runs through -1, 0 and 1. Both -1 and 0 give the first seal, a1, and 1 gives
        // a2, which is what the check on i % 3 == 2 expects.
        QVERIFY(sign.GetSealImage(i % 3 - 1, &seal));
        sign.pluginManager()->SetCurSeal(seal);
        QCOMPARE(sign.pluginManager()->GetCurSeal(), seal);
        QCOMPARE(seal->sealId, std::string(i % 3 == 2 ? "a2" : "a1"));
        QVERIFY(seal->picture && seal->pictureLen > 0);
        // The record is filled again in each round and must follow the seal just set, not the one
        // before it.
        stSignature *record = sign.getSignData(QStringLiteral("Alpha"));
        QCOMPARE(QByteArray(record->sealId, int(record->sealIdLen)),
                 QByteArray::fromStdString(seal->sealId));
    }
    // The same seal again is kept, not freed.
    stSeal *last = sign.pluginManager()->GetCurSeal();
    sign.pluginManager()->SetCurSeal(last);
    // Reading last->sealId is the real test: had the manager freed the seal on being given it
    // again, this would touch freed memory.
    QCOMPARE(sign.pluginManager()->GetCurSeal()->sealId, last->sealId);
}

void tst_SignService::sealImageFailureLeavesOutArgument_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("shown");
    // A stub without a seals line offers one seal, so index 1 is already past the end. That case
    // is refused without a message, while the two component failures show the component's own
    // error text.
    QTest::newRow("index past the end") << QByteArray() << 1 << QStringList();
    QTest::newRow("OES_GetSeal fails") << QByteArray("seal_rc=4100\nerror_text=找不到该印章\n") << 0
                                       << QStringList{QStringLiteral("找不到该印章")};
    QTest::newRow("no picture") << QByteArray("picture=missing.png\nerror_text=读不到图片\n") << 0
                                << QStringList{QStringLiteral("读不到图片")};
}

void tst_SignService::sealImageFailureLeavesOutArgument()
{
    QFETCH(QByteArray, conf);
    QFETCH(int, index);
    QFETCH(QStringList, shown);
    Components c;
    QVERIFY(c.add("a", conf));
    Boxes boxes;
    MXSign sign(nullptr, c.manager());
    QCOMPARE(sign.pluginManager()->Load(nullptr, false, QString()), 0L);
    // The out argument starts at a local object, so a failed call that set it to null or to a
    // half-filled seal would be noticed.
    stSeal mine;
    stSeal *out = &mine;
    QVERIFY(!sign.GetSealImage(index, &out));
    QCOMPARE(out, &mine);
    QCOMPARE(boxes.messages.texts, shown);
}

void tst_SignService::verifyAndDeleteChooseTheProvider()
{
    Components c;
    QVERIFY(c.add("a", "name=ABC Ltd\n"));
    QVERIFY(c.add("b", "name=ABC\n"));
    Boxes boxes;
    MXSign sign(nullptr, c.manager());
    // "ABC Ltd" has index 0 and "ABC" index 1. The result 1 shows that the exact name wins over
    // the earlier one that merely contains it.
    QVERIFY(sign.VerifySign(QStringLiteral("ABC"), 0));
    QCOMPARE(sign.pluginManager()->GetCurOESFlag(), 1);
    // A name no provider has keeps the current one.
    QVERIFY(sign.VerifySign(QStringLiteral("Orvanta"), 0));
    QCOMPARE(sign.pluginManager()->GetCurOESFlag(), 1);

    // Deleting asks first, and No makes it return false even though the provider exists.
    boxes.answer = false;
    QVERIFY(!sign.DeleteSign(QStringLiteral("ABC Ltd")));
    boxes.answer = true;
    QVERIFY(sign.DeleteSign(QStringLiteral("ABC Ltd")));
    QCOMPARE(sign.pluginManager()->GetCurOESFlag(), 0);
    QVERIFY(sign.DeleteSign(QStringLiteral("ABC")));
    QCOMPARE(sign.pluginManager()->GetCurOESFlag(), 1);
    // An empty name is accepted and leads to the first provider, moving the index from 1 back to
    // 0.
    QVERIFY(sign.DeleteSign(QString()));
    QCOMPARE(sign.pluginManager()->GetCurOESFlag(), 0);
    // A signature recorded as "AB" belongs to the first provider whose
    // name holds it, as in the batch verification; only a name no
    // provider holds is refused.
    QVERIFY(sign.DeleteSign(QStringLiteral("ABC")));
    QVERIFY(sign.DeleteSign(QStringLiteral("AB")));
    QCOMPARE(sign.pluginManager()->GetCurOESFlag(), 0);
    QVERIFY(sign.DeleteSign(QStringLiteral("Ltd")));
    QCOMPARE(sign.pluginManager()->GetCurOESFlag(), 0);
    QVERIFY(sign.VerifySign(QStringLiteral("AB"), 0));
    QCOMPARE(sign.pluginManager()->GetCurOESFlag(), 0);
    QVERIFY(boxes.messages.texts.isEmpty());
    // Deleting differs here from verifying: VerifySign() accepted an unknown name and kept the
    // current provider, while DeleteSign() refuses it with a message.
    QVERIFY(!sign.DeleteSign(QStringLiteral("XYZ")));
    QCOMPARE(boxes.messages.texts.last(), QStringLiteral("没有找到对应的签章插件，无法删除该印章！"));
}

void tst_SignService::componentListIsTheCallers()
{
    Components c;
    QTemporaryDir prog;
    QVERIFY(c.add("a", "name=Alpha\n"));
    QVERIFY(installStub(prog.path(), "name=mirvex\n"));
    MXSign sign(nullptr, std::make_shared<OESPluginManager>(toStd(prog.path())));
    QVERIFY(sign.Load());
    QVector<stOESinterface *> list;
    sign.getallOESList(list);
    // The listed component comes first and the one from the program folder last.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0)->providerName, QStringLiteral("Alpha"));
    QCOMPARE(list.at(1)->providerName, QStringLiteral("mirvex"));
    // The entry is a separate object but shares its function table with the manager's own
    // provider.
    QCOMPARE(list.at(1)->functions, sign.pluginManager()->getMirvexOesInfo()->functions);
    // The caller frees the entries; the manager keeps its own objects and is not affected.
    qDeleteAll(list);
}

QTEST_MAIN(tst_SignService)
#include "tst_signservice.moc"
