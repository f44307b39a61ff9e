// The online update: version comparison, the product list's reader, checks
// against a loopback HTTPS server with a signed list, and the installation
// roads with a fake runner (no package tool, sudo or pkexec ever runs).
#include "boxanswer.h"
#include "httptestserver.h"
#include "mainframetest.h"
#include "showntexts.h"
#include "testcerts.h"

#include "MXHttpFile.h"
#include "MXPassWordDlg.h"
#include "MXUpdateManager.h"
#include "MXUpdateRunner.h"
#include "MXUpdateSystem.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The address in Config.ini ends in /upd/, and the manager asks for these two names below it.
// publish() serves them, and cleanup() turns both back into a 404.
const char kListPath[] = "/upd/GR_ProductInfo.ini";
const char kSigPath[] = "/upd/GR_ProductInfo.ini.sig";
// The amd64 part and the ending matter: they match the fake runner's defaults, an x86_64 machine
// with the deb tool.
const char kPackage[] = "mirvex_3.0.0.121.amd64.deb";
// Holds a space, both kinds of quotes and a shell substitution, so a password that passed through
// a shell or was trimmed would no longer compare equal.
const char kPassword[] = "pa ss'\"$(id)";
// The second question of an update, put after the package was downloaded and verified and before
// anything is installed.
const char kCloseQuestion[] = "更新需要关闭阅读器，当前如有打开的插件请手动关闭，更新成功后，阅读器会自动重启。";

// Stands in for the system: uname, root, programs on the path and the
// package tool.  Queries answer the installed version; every other command
// exits with its scripted code (0 by default) and a successful one leaves
// `afterInstall` installed.
class FakeRunner : public MXUpdateRunner
{
public:
    // One command as it was received. The arguments stay a list, so the tests can compare them one
    // by one without any joining or quoting.
    struct Call
    {
        QString program;
        QStringList arguments;
        QByteArray input;
        QByteArray fileSha256; // of the last argument when it is a file
    };

    QString machine = QStringLiteral("x86_64");
    // The kernel's name says nothing about the packages the system takes.
    QString kernel = QStringLiteral("6.1.0-generic");
    // The tool decides which package ending is taken from the list; installRoads() switches it to
    // CmdRpm.
    int tool = CmdDeb;
    bool root = false;
    // Empty by default, so pkexec is not found and a user who is not root ends up on the sudo
    // road.
    QStringList programs;
    // One build behind what group() offers by default, so a case that changes nothing is offered
    // the update.
    QString installed = QStringLiteral("3.0.0.120");
    QString afterInstall = QStringLiteral("3.0.0.121");
    QMap<QString, int> exitCodes; // "sudo -n" -> code
    QList<Call> calls;

    // Records the call, then answers it without starting a process. A query reports `installed`;
    // another command takes its scripted exit code and, on 0, changes `installed`, so that the
    // manager's query after an install sees the result.
    Result run(const QString &program, const QStringList &arguments, const QByteArray &input, int) override
    {
        Call call{program, arguments, input, QByteArray()};
        // The file must be hashed now, while the command is being run: the manager removes the
        // download folder when the check ends. Without arguments the name is empty, the open fails
        // and the digest stays empty.
        QFile file(arguments.isEmpty() ? QString() : arguments.last());
        if (file.open(QIODevice::ReadOnly))
            call.fileSha256 = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        calls << call;
        Result result;
        // Commands always start and finish here; a failure is expressed by the exit code alone.
        result.started = result.finished = true;
        if (isQuery(program, arguments)) {
            // With nothing installed the query exits with 1 and prints nothing, and the manager
            // has to read that as no version.
            result.exitCode = installed.isEmpty() ? 1 : 0;
            result.output = installed.toUtf8();
            return result;
        }
        // The key is the program and its first argument, so "sudo -n" can fail while "sudo -S"
        // still succeeds in the same case.
        result.exitCode = exitCodes.value(program + QLatin1Char(' ') + arguments.value(0), 0);
        // A test that sets afterInstall to the installed version gets a command that reports
        // success and changes nothing.
        if (result.exitCode == 0)
            installed = afterInstall;
        return result;
    }
    QString uname(const QString &option) override
    {
        // Options other than -m and -r give an empty string.
        return option == QLatin1String("-m") ? machine : option == QLatin1String("-r") ? kernel : QString();
    }
    bool isRoot() override { return root; }
    int packageTool() override { return tool; }
    bool hasProgram(const QString &name) override { return programs.contains(name); }

    // dpkg-query only ever asks, but rpm does both: "rpm -q" is a query and "rpm -Uvh" an install,
    // so its first argument decides.
    static bool isQuery(const QString &program, const QStringList &arguments)
    {
        return program == QLatin1String("dpkg-query")
            || (program == QLatin1String("rpm") && arguments.value(0) == QLatin1String("-q"));
    }
    // The recorded calls without the version queries, in the order they were made. An empty result
    // means that no attempt to install was made.
    QList<Call> installs() const
    {
        QList<Call> out;
        for (const Call &call : calls)
            if (!isQuery(call.program, call.arguments))
                out << call;
        return out;
    }
};

// Keeps every debug line written while it lives.
struct TraceCatcher
{
    // Lines come from the worker thread too.
    static QMutex &mutex()
    {
        // The message handler is a plain function without an object, so the lock and the lines it
        // needs are static and shared by all catchers.
        static QMutex lock;
        return lock;
    }
    static QStringList &lines()
    {
        static QStringList seen;
        return seen;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        // Qt calls the handler on the thread that writes the message, so each append is made under
        // the lock.
        QMutexLocker lock(&mutex());
        lines() << text;
    }
    QtMessageHandler previous;
    TraceCatcher()
    {
        // Emptied before the handler is installed, so lines of an earlier catcher are gone and no
        // writer can be active yet.
        lines().clear();
        // From here on messages are only collected, not printed; the destructor puts the handler
        // found here back.
        previous = qInstallMessageHandler(&TraceCatcher::handler);
    }
    ~TraceCatcher() { qInstallMessageHandler(previous); }
};

// True only if the tool ended by itself within five minutes with exit code 0. A program that
// cannot be started also gives false.
bool runDpkgDeb(const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("dpkg-deb"), args);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Digest as hex text, the form used in the list's sha256 entry and in Call::fileSha256.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// One product section of the list, closed by a blank line so that sections can simply be joined.
// The digest comes from the given bytes; the size does too, unless one is passed, which lets a
// test state a size that does not belong to the digest.
QByteArray group(int n, const QString &file, const QByteArray &package, const QString &version = "3.0.0.121",
    const QString &name = "Mirvex", qint64 size = -1)
{
    // The four texts are filled in by a single arg() call, so a percent sign inside one of them is
    // not taken for a marker. The number goes in before them and the size after.
    return QStringLiteral("[Product_%1]\nname=%2\nversion=%3\nfilename=%4\nsha256=%5\nsize=%6\n\n")
        .arg(n)
        .arg(name, version, file, QString::fromLatin1(sha256(package)))
        .arg(size < 0 ? package.size() : size)
        .toUtf8();
}

} // namespace

// A case publishes a signed list on the loopback server, scripts the fake runner and the answers
// to the message boxes, and starts a check with onCreate(). It then waits for checkFinished and
// compares the boxes shown, the commands recorded and the requests received. The manager is a
// shared instance: init() gives it the settings of this test and cleanup() takes them away again,
// after the running check has ended.
class TestUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void versionsCompare_data();
    void versionsCompare();
    void listReadingFollowsTheMachine_data();
    void listReadingFollowsTheMachine();
    void checkOutcomes_data();
    void checkOutcomes();
    void unansweredCheckTimesOutAndAnotherFollows();
    void unwritableTemporaryFolderEndsTheCheck();
    void secondCheckMeanwhileIsRefused();
    void signedPackageInstallsThroughThePackageTool();
    void installRoads_data();
    void installRoads();
    void passwordGoesOnlyToStandardInput();
    void downloadEndsOnEveryWayOut_data();
    void downloadEndsOnEveryWayOut();
    void abandonedFoldersGo();
    // Last: the last frame of a process takes the theme along.
    void onlyTheReaderFrameChecksAtStart();

private:
    void publish(const QByteArray &list, const QByteArray &signature = QByteArray());
    QByteArray sign(const QByteArray &list, const QString &key);
    bool waitForCheck(QSignalSpy &spy);

    // Holds the keys, the configuration, the built package and, in tmp, the folders the manager
    // makes for its checks.
    QTemporaryDir m_dir;
    QString m_tls;
    // Stays empty when dpkg-deb is missing; the one case that needs a real package then skips
    // itself.
    QByteArray m_deb;
    std::unique_ptr<HttpTest::Server> m_server;
    // Shared with the manager, which keeps using it during a check while the test changes and
    // reads it. Each case gets a fresh one.
    std::shared_ptr<FakeRunner> m_runner;
    std::unique_ptr<QWidget> m_parent;
    // The shared instance, not owned here.
    MXUpdateManager *m_manager = nullptr;
};

void TestUpdate::initTestCase()
{
    // The update's debug lines must be switched on, or passwordGoesOnlyToStandardInput() would
    // have no lines to search.
    QLoggingCategory::setFilterRules(QStringLiteral("mirvex.update.debug=true"));
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    m_tls = m_dir.filePath(QStringLiteral("tls"));
    // A skip in initTestCase() skips all the cases: without the certificates there is no server,
    // and without the keys no signature.
    if (!HttpTest::makeTlsFiles(m_tls))
        QSKIP("the openssl command is missing");
    const QString dir = m_dir.path();
    // Two key pairs: the public half of the first is what the manager verifies with, and the
    // second signs lists that must be refused.
    QVERIFY(HttpTest::runOpenssl({"genpkey", "-algorithm", "SM2", "-out", "update.key"}, dir));
    QVERIFY(HttpTest::runOpenssl({"pkey", "-in", "update.key", "-pubout", "-out", "update-key.pem"}, dir));
    QVERIFY(HttpTest::runOpenssl({"genpkey", "-algorithm", "SM2", "-out", "other.key"}, dir));
    // The package tools are optional. Only signedPackageInstallsThroughThePackageTool() needs a
    // real package; the others serve plain bytes.
    if (!QStandardPaths::findExecutable("dpkg-deb").isEmpty()) {
        QDir().mkpath(dir + "/tree/DEBIAN");
        QDir().mkpath(dir + "/tree/usr/share/doc/mirvex");
        MirvexTest::writeFile(dir + "/tree/DEBIAN/control",
            "Package: mirvex\nVersion: 3.0.0.121\nArchitecture: amd64\nMaintainer: Test <t@example.invalid>\n"
            "Description: update test package\n");
        MirvexTest::writeFile(dir + "/tree/usr/share/doc/mirvex/README", "test\n");
        // Files in the package are recorded as owned by root, so the build needs no root itself.
        QVERIFY(runDpkgDeb({"--root-owner-group", "--build", "tree", kPackage}, dir));
        m_deb = MirvexTest::readFile(dir + "/" + kPackage);
    }
    // The server's certificate is issued by a CA made for this run, which no system store knows;
    // without this line the HTTPS connections would be refused.
    MXHttpFile::setTrustedCaFile(m_tls + "/ca.pem");
    m_server.reset(new HttpTest::Server(
        MirvexTest::readFile(m_tls + "/good.pem"), MirvexTest::readFile(m_tls + "/good.key")));
    // Written after the server was created, because the address contains the port it got.
    MirvexTest::writeFile(dir + "/Config.ini",
        QStringLiteral("[URL]\nenable=0\npersonal_url=%1\nprofessional_url=\nedition=personal\n")
            .arg(m_server->url("/upd/"))
            .toUtf8());
    // The root under which each check makes its private folder. cleanup() expects it to be empty
    // after every case.
    QDir().mkpath(dir + "/tmp");
}

// Sets everything a check reads before any case can start one. Cases then change single settings,
// such as the key path or the timeout, and the next init() sets them back.
void TestUpdate::init()
{
    m_manager = MXUpdateManager::instance();
    m_runner = std::make_shared<FakeRunner>();
    m_manager->setRunner(m_runner);
    m_manager->setConfigPath(m_dir.filePath("Config.ini"));
    m_manager->setPublicKeyPath(m_dir.filePath("update-key.pem"));
    m_manager->setTemporaryRoot(m_dir.filePath("tmp"));
    m_manager->setTimeout(30000);
    m_parent.reset(new QWidget);
    m_parent->resize(600, 400);
    m_parent->show();
}

void TestUpdate::cleanup()
{
    // A check still running would go on using the runner, the parent and the paths that are taken
    // away below, so wait for its end first.
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->isBusy(), 30000);
    // Every check leaves its private folder behind it.
    QCOMPARE(QDir(m_dir.filePath("tmp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // Empty paths and a null runner take this test's settings out of the manager again.
    m_manager->setConfigPath(QString());
    m_manager->setPublicKeyPath(QString());
    m_manager->setTemporaryRoot(QString());
    m_manager->setRunner(nullptr);
    m_parent.reset();
    // Without this a list published by one case would still be served in the next. The "404" rows
    // of checkOutcomes() publish nothing and rely on it.
    for (const char *path : {kListPath, kSigPath, "/upd/mirvex_3.0.0.121.amd64.deb"})
        m_server->route(path, HttpTest::Reply::answer("404 Not Found"));
}

// Signs the bytes with openssl and returns the signature, or an empty array if the command fails.
// publish() treats an empty signature as none, so a failed signing shows up in a case as a refused
// list.
QByteArray TestUpdate::sign(const QByteArray &list, const QString &key)
{
    const QString dir = m_dir.path();
    MirvexTest::writeFile(dir + "/list.ini", list);
    // SM2 mixes the signer's id into the digest that is signed, so the manager has to verify with
    // the same distid as well as with SM3.
    if (!HttpTest::runOpenssl({"pkeyutl", "-sign", "-rawin", "-digest", "sm3", "-inkey", key, "-in", "list.ini",
                                "-out", "list.sig", "-pkeyopt", "distid:1234567812345678"},
            dir))
        return QByteArray();
    return MirvexTest::readFile(dir + "/list.sig");
}

// Serves the list, and the signature only if there is one; otherwise its path answers 404. The two
// are independent, so a case can pair a list with the signature of another.
void TestUpdate::publish(const QByteArray &list, const QByteArray &signature)
{
    m_server->route(kListPath, HttpTest::Reply::ok(list));
    m_server->route(kSigPath,
        signature.isEmpty() ? HttpTest::Reply::answer("404 Not Found") : HttpTest::Reply::ok(signature));
}

bool TestUpdate::waitForCheck(QSignalSpy &spy)
{
    // The signal may already have come while onCreate() ran. wait() looks only for a further one
    // and would then sit out its whole 30 seconds, so the count is checked first.
    return spy.count() > 0 || spy.wait(30000);
}

void TestUpdate::versionsCompare_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("newer");
    QTest::newRow("same") << "3.0.0.120" << "3.0.0.120" << false;
    QTest::newRow("next build") << "3.0.0.120" << "3.0.0.121" << true;
    // The parts are compared from the left: 3 equals 3, then 1 is above 0, and the rest no longer
    // matters.
    QTest::newRow("shorter offer") << "3.0.0.120" << "3.1" << true;
    QTest::newRow("shorter installed") << "3.1" << "3.0.9.9" << false;
    QTest::newRow("nothing installed") << "" << "1" << true;
    QTest::newRow("extra part") << "3.0" << "3.0.1" << true;
    // A missing part counts as zero, so 3.0.0.121.0 is the same version and not a newer one.
    QTest::newRow("extra zero") << "3.0.0.121" << "3.0.0.121.0" << false;
    // What stands before the colon and after the hyphen belongs to the package and not to the
    // version, so both are left out of the comparison.
    QTest::newRow("epoch and revision") << "1:3.0.0.121-2" << "3.0.0.121" << false;
    QTest::newRow("revision only") << "3.0.0.121-1" << "3.0.0.121" << false;
    QTest::newRow("older with revision") << "3.0.0.120-9" << "3.0.0.121" << true;
    // As text "9" would sort after "10"; as numbers 10 is the newer build.
    QTest::newRow("numbers, not text") << "3.0.0.9" << "3.0.0.10" << true;
}

void TestUpdate::versionsCompare()
{
    QFETCH(QString, installed);
    QFETCH(QString, offered);
    QFETCH(bool, newer);
    // The order of the arguments matters: the result is true only when the second version is newer
    // than the first.
    QCOMPARE(CheckVersion(installed, offered), newer);
}

void TestUpdate::listReadingFollowsTheMachine_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<int>("tool");
    QTest::addColumn<QStringList>("taken");
    const QByteArray p = "package";
    const int amd = CmdDeb;
    // The reading stops at the first group that lacks its name, so the complete second group is
    // not reached and nothing is taken.
    QTest::newRow("first group without name")
        << QByteArray("[Product_1]\nversion=1\nfilename=a.amd64.deb\n\n" + group(2, "b.amd64.deb", p)) << "x86_64"
        << amd << QStringList();
    // The second group has a name but no version, which ends the reading just the same: c, though
    // complete, is not taken.
    QTest::newRow("a gap ends the list")
        << QByteArray(group(1, "a.amd64.deb", p) + "[Product_2]\nname=Mirvex\nfilename=b.amd64.deb\n\n"
               + group(3, "c.amd64.deb", p))
        << "x86_64" << amd << QStringList{"a.amd64.deb"};
    QTest::newRow("aarch64") << QByteArray(group(1, "a.amd64.deb", p) + group(2, "b.arm64.deb", p)) << "aarch64"
                             << amd << QStringList{"b.arm64.deb"};
    QTest::newRow("arm64") << QByteArray(group(1, "a.amd64.deb", p) + group(2, "b.aarch64.deb", p)) << "arm64"
                           << amd << QStringList{"b.aarch64.deb"};
    QTest::newRow("mips64") << QByteArray(group(1, "a.arm64.deb", p) + group(2, "b.mips64el.deb", p)) << "mips64"
                            << amd << QStringList{"b.mips64el.deb"};
    // Both the ending and the machine must fit. c.deb names no machine and is left out.
    QTest::newRow("dpkg takes deb")
        << QByteArray(group(1, "a.amd64.rpm", p) + group(2, "b.amd64.deb", p) + group(3, "c.deb", p)) << "x86_64"
        << amd << QStringList{"b.amd64.deb"};
    // Either spelling, amd64 or x86_64, counts for an x86_64 machine, and the order of the list is
    // kept.
    QTest::newRow("rpm takes rpm")
        << QByteArray(group(1, "a.amd64.rpm", p) + group(2, "b.amd64.deb", p) + group(3, "c.x86_64.rpm", p))
        << "x86_64" << int(CmdRpm) << QStringList{"a.amd64.rpm", "c.x86_64.rpm"};
    QTest::newRow("no package tool takes nothing")
        << QByteArray(group(1, "a.amd64.rpm", p) + group(2, "b.amd64.deb", p)) << "x86_64" << int(CmdOther)
        << QStringList();
    QTest::newRow("unknown machine") << QByteArray(group(1, "a.amd64.deb", p)) << "riscv64" << amd << QStringList();
    // Unlike a missing name or version, an unfit file name drops only its own group. Four are
    // passed over, for a path, a leading hyphen, a space and a semicolon, and the fifth is still
    // taken.
    QTest::newRow("unsafe names skipped")
        << QByteArray(group(1, "../x.amd64.deb", p) + group(2, "-x.amd64.deb", p) + group(3, "a b.amd64.deb", p)
               + group(4, "x;y.amd64.deb", p) + group(5, "ok.amd64.deb", p))
        << "x86_64" << amd << QStringList{"ok.amd64.deb"};
    // A group without a digest or a size is skipped too and does not end the reading, since c is
    // still found behind them.
    QTest::newRow("no digest or size skipped")
        << QByteArray("[Product_1]\nname=Mirvex\nversion=3\nfilename=a.amd64.deb\nsize=3\n\n"
               "[Product_2]\nname=Mirvex\nversion=3\nfilename=b.amd64.deb\nsha256="
               + sha256(p) + "\n\n" + group(3, "c.amd64.deb", p))
        << "x86_64" << amd << QStringList{"c.amd64.deb"};
}

void TestUpdate::listReadingFollowsTheMachine()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, machine);
    QFETCH(int, tool);
    QFETCH(QStringList, taken);
    m_runner->machine = machine;
    m_runner->tool = tool;
    // Must come after the runner was given its machine and tool and before ParseParams(), which
    // picks the packages by them.
    m_manager->CheckSystemArch();
    QTemporaryDir folder;
    QVERIFY(MirvexTest::writeFile(folder.filePath("ProductInfo.ini"), list));
    // ParseParams() is called directly on a folder, so no server and no signature take part. It
    // returns true when at least one product was taken.
    QCOMPARE(m_manager->ParseParams(folder.path()), !taken.isEmpty());
    QStringList files;
    for (const QProductName &product : m_manager->products())
        files << product.fileName;
    QCOMPARE(files, taken);
}

void TestUpdate::checkOutcomes_data()
{
    QTest::addColumn<QString>("served");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QStringList>("texts");
    const QString failed = "检查更新失败，请检查网络连接是否可用";
    const QString untrusted = "更新信息校验失败，未进行更新。";
    QTest::newRow("current, silent") << "signed" << "3.0.0.121" << false << QStringList();
    QTest::newRow("current") << "signed" << "3.0.0.121" << true << QStringList{"当前软件已经是最新版本!"};
    QTest::newRow("newer installed") << "signed" << "1:3.0.0.122-1" << true << QStringList{"当前软件已经是最新版本!"};
    // The list is valid but names another product, which gives a different text from a list whose
    // products are all unusable, as in the unsafe name row.
    QTest::newRow("other product") << "other product" << "3.0.0.120" << true << QStringList{"没检测到需要更新的文件!"};
    QTest::newRow("404") << "404" << "3.0.0.120" << true << QStringList{"检查更新失败：服务器答复 HTTP 404。"};
    QTest::newRow("404, silent") << "404" << "3.0.0.120" << false << QStringList();
    QTest::newRow("html page, unsigned") << "html" << "3.0.0.120" << true << QStringList{untrusted};
    QTest::newRow("no signature") << "unsigned" << "3.0.0.120" << true << QStringList{untrusted};
    QTest::newRow("other key") << "other key" << "3.0.0.120" << true << QStringList{untrusted};
    QTest::newRow("changed after signing") << "changed" << "3.0.0.120" << true << QStringList{untrusted};
    QTest::newRow("no update key") << "no key" << "3.0.0.120" << true << QStringList{untrusted};
    QTest::newRow("unsafe name only") << "unsafe name" << "3.0.0.120" << true
                                      << QStringList{"检查更新失败：更新服务器的产品列表中没有可用的产品。"};
    // The machine's own kind, not the kernel's name, picks the package;
    // with none for it the user reads that, not a network fault.
    QTest::newRow("no package for this machine") << "riscv64" << "3.0.0.120" << true
                                                 << QStringList{"更新服务器上没有适合本机（riscv64，deb 软件包）的安装包。"};
    // Never older than what runs (3.0.0.120), whatever is installed.
    QTest::newRow("older offer, nothing installed") << "old offer" << "" << true << QStringList{"当前软件已经是最新版本!"};
    // The offer 2.5 is newer than the installed 2.0 but older than the running version, and the
    // running one decides.
    QTest::newRow("older offer, older installed") << "old offer" << "2.0" << true << QStringList{"当前软件已经是最新版本!"};
    // The list's bound holds as sent and as inflated, before any parsing.
    const QString tooLarge = "检查更新失败：服务器发送的内容超过了允许的大小。";
    QTest::newRow("oversized list") << "oversized" << "3.0.0.120" << true << QStringList{tooLarge};
    // The two rows reach the bound by different ways: the oversized list is too long as sent,
    // while the bomb is short on the wire and grows past the bound only when inflated.
    QTest::newRow("coded list bomb") << "bomb" << "3.0.0.120" << true << QStringList{tooLarge};
    QTest::newRow("coded list") << "coded" << "3.0.0.121" << true << QStringList{"当前软件已经是最新版本!"};
}

// Every road of a check that ends before any package is fetched.
void TestUpdate::checkOutcomes()
{
    QFETCH(QString, served);
    QFETCH(QString, installed);
    QFETCH(bool, interactive);
    QFETCH(QStringList, texts);
    m_runner->installed = installed;
    // The package is three bytes that are never fetched; they only give the list a digest and a
    // size.
    const QByteArray list = group(1, kPackage, "deb");
    const QString key = m_dir.filePath("update.key");
    // These three publish the same properly signed list and differ only in what is changed below:
    // the key path or the machine. "404" has no branch at all and leaves the paths as cleanup()
    // set them.
    if (served == "signed" || served == "no key" || served == "riscv64")
        publish(list, sign(list, key));
    else if (served == "old offer")
        publish(group(1, kPackage, "deb", "2.5"), sign(group(1, kPackage, "deb", "2.5"), key));
    else if (served == "oversized")
        publish(list + "\n; padding\n" + QByteArray(2 * 1024 * 1024, ';'), sign(list, key));
    else if (served == "bomb" || served == "coded") {
        // 64 MiB of line breaks shrink to a small fraction of that when compressed.
        const QByteArray plain = served == "bomb" ? list + QByteArray(64 * 1024 * 1024, '\n') : list;
        // qCompress() puts a four-byte length in front of the zlib stream. Without those bytes the
        // rest is what HTTP calls deflate.
        HttpTest::Reply coded = HttpTest::Reply::ok(qCompress(plain, 9).mid(4));
        coded.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate"));
        m_server->route(kListPath, coded);
        // For the coded list the signature covers the plain text, so the manager has to inflate
        // before it verifies.
        m_server->route(kSigPath, HttpTest::Reply::ok(sign(served == "coded" ? plain : list, key)));
    }
    else if (served == "other product")
        publish(group(1, kPackage, "deb", "3.0.0.121", "Other"), sign(group(1, kPackage, "deb", "3.0.0.121", "Other"), key));
    else if (served == "html")
        m_server->route(kListPath, HttpTest::Reply::ok("<html><body>Welcome</body></html>"));
    else if (served == "unsigned")
        publish(list);
    else if (served == "other key")
        publish(list, sign(list, m_dir.filePath("other.key")));
    else if (served == "changed")
        publish(group(1, kPackage, "evil"), sign(list, key));
    else if (served == "unsafe name")
        publish(group(1, "-x.amd64.deb", "deb"), sign(group(1, "-x.amd64.deb", "deb"), key));
    // Points to a file that does not exist. Without a key nothing can be verified, so even a
    // rightly signed list must be refused.
    if (served == "no key")
        m_manager->setPublicKeyPath(m_dir.filePath("missing.pem"));
    if (served == "riscv64")
        m_runner->machine = QStringLiteral("riscv64");

    // No answers are scripted, since these roads only inform and do not ask.
    BoxAnswerer boxes;
    QSignalSpy ended(m_manager, &MXUpdateManager::checkFinished);
    // The server keeps its requests across cases; only those after this count belong to this
    // check.
    const int before = m_server->requests().size();
    m_manager->onCreate(m_parent.get(), interactive);
    QVERIFY(waitForCheck(ended));
    MX_COMPARE_TEXTS(boxes.take(), texts);
    // A list that does not verify is refused in a failure box.
    for (int i = 0; i < texts.size(); ++i) {
        // Only the signature failure is shown as an error. Network faults and the answers about
        // versions are information boxes.
        const bool refused = texts.at(i) == QStringLiteral("更新信息校验失败，未进行更新。");
        MX_COMPARE_TEXT(boxes.titles.value(i), refused ? QStringLiteral("错误") : QStringLiteral("提示"));
        QVERIFY2(boxes.icons.value(i) == int(refused ? MXMessageBox::Error : MXMessageBox::Information),
            QStringLiteral("box %1 (\"%2\"): icon %3").arg(i).arg(texts.at(i)).arg(boxes.icons.value(i)).toUtf8().constData());
    }
    // None of these roads may run an install command, whichever message was shown.
    QVERIFY(m_runner->installs().isEmpty());
    // The prefix fits both the list and its signature, so a request for a package would fail here.
    for (const HttpTest::Request &request : m_server->requests().mid(before))
        QVERIFY2(request.target.startsWith("/upd/GR_ProductInfo.ini"), request.target.constData());
}

void TestUpdate::unansweredCheckTimesOutAndAnotherFollows()
{
    HttpTest::Reply silent;
    silent.silent = true;
    m_server->route(kListPath, silent);
    // Short enough to end the case quickly; the server accepts the request and never answers it.
    m_manager->setTimeout(1500);
    BoxAnswerer boxes;
    QSignalSpy ended(m_manager, &MXUpdateManager::checkFinished);
    m_manager->onCreate(m_parent.get(), true);
    QVERIFY(waitForCheck(ended));
    MX_COMPARE_TEXTS(boxes.take(), QStringList{"检查更新失败：更新服务器没有及时应答。"});

    // The second check shows that the timeout left the manager free again. The installed version
    // now equals the offer, so it ends with a plain message.
    m_runner->installed = QStringLiteral("3.0.0.121");
    const QByteArray list = group(1, kPackage, "deb");
    publish(list, sign(list, m_dir.filePath("update.key")));
    m_manager->setTimeout(30000);
    m_manager->onCreate(m_parent.get(), true);
    // The same spy counts both checks, so the second end is count 2.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
    MX_COMPARE_TEXTS(boxes.take(), QStringList{"当前软件已经是最新版本!"});
}

void TestUpdate::unwritableTemporaryFolderEndsTheCheck()
{
    // Below a plain file no folder can be made, not even by root.
    const QString file = m_dir.filePath("plain");
    QVERIFY(MirvexTest::writeFile(file, "x"));
    m_manager->setTemporaryRoot(file + "/sub");
    // Not a usable list, which does not matter: the check must fail before it asks for anything.
    publish("x", "y");
    BoxAnswerer boxes;
    QSignalSpy ended(m_manager, &MXUpdateManager::checkFinished);
    const int before = m_server->requests().size();
    m_manager->onCreate(m_parent.get(), true);
    QVERIFY(waitForCheck(ended));
    MX_COMPARE_TEXTS(boxes.take(), QStringList{"检查更新失败：无法创建临时文件夹。"});
    // The folder is made before the first request, so the server must not have heard from this
    // check.
    QCOMPARE(m_server->requests().size(), before);
}

void TestUpdate::secondCheckMeanwhileIsRefused()
{
    m_runner->installed = QStringLiteral("3.0.0.121");
    const QByteArray list = group(1, kPackage, "deb");
    HttpTest::Reply slow = HttpTest::Reply::ok(list);
    // Holds back the first answer so that the first check is still running when the second is
    // asked for.
    slow.firstDelay = 1500;
    m_server->route(kListPath, slow);
    m_server->route(kSigPath, HttpTest::Reply::ok(sign(list, m_dir.filePath("update.key"))));
    BoxAnswerer boxes;
    QSignalSpy ended(m_manager, &MXUpdateManager::checkFinished);
    const int before = m_server->requests().size();
    m_manager->onCreate(m_parent.get(), false);
    QVERIFY(m_manager->isBusy());
    // The first check is silent and ends with nothing to tell, so the one box expected below can
    // only come from this refused one.
    m_manager->onCreate(m_parent.get(), true);
    QVERIFY(waitForCheck(ended));
    MX_COMPARE_TEXTS(boxes.take(), QStringList{"正在检查更新中，请勿重复操作...."});
    int lists = 0;
    for (const HttpTest::Request &request : m_server->requests().mid(before))
        lists += request.target == kListPath;
    // Only requests for the list are counted, not those for the signature: two would mean that the
    // second check had started after all.
    QCOMPARE(lists, 1);
}

void TestUpdate::signedPackageInstallsThroughThePackageTool()
{
    if (m_deb.isEmpty())
        QSKIP("dpkg-deb is missing");
    const QByteArray list = group(1, kPackage, m_deb);
    publish(list, sign(list, m_dir.filePath("update.key")));
    m_server->route(QByteArray("/upd/") + kPackage, HttpTest::Reply::ok(m_deb, 8, 100));
    // As root the package tool is called directly, without pkexec or sudo.
    m_runner->root = true;

    int progressShown = 0;
    Qt::WindowFlags progressFlags;
    QTimer watch;
    watch.setInterval(10);
    // The progress dialog is up only while the package is loading, so a timer looks for it during
    // the download. Values of 0 are passed over, because they would not show that the progress
    // moved.
    connect(&watch, &QTimer::timeout, this, [&]() {
        auto *progress = m_parent->findChild<QProgressDialog *>();
        if (progress && progress->isVisible() && progress->value() > 0) {
            progressShown = qMax(progressShown, progress->value());
            progressFlags = progress->window()->windowFlags();
        }
    });
    watch.start();
    // The first Yes accepts the download, the second agrees to close the reader.
    BoxAnswerer boxes({MXMessageBox::Yes, MXMessageBox::Yes});
    QSignalSpy ended(m_manager, &MXUpdateManager::checkFinished);
    m_manager->onCreate(m_parent.get(), true);
    QVERIFY(waitForCheck(ended));

    MX_COMPARE_TEXTS(boxes.take(), (QStringList{"发现新版本，是否下载并安装新版本？", kCloseQuestion}));
    QVERIFY(progressShown > 0);
    // The progress has the suite's own frame, as the other dialogs.
    QVERIFY(progressFlags & Qt::FramelessWindowHint);
    const QList<FakeRunner::Call> installs = m_runner->installs();
    QCOMPARE(installs.size(), 1);
    // The arguments are "-i" and the path; value(1) gives an empty string instead of failing if
    // the path is missing.
    const QString path = installs.first().arguments.value(1);
    QCOMPARE(installs.first().program, QStringLiteral("dpkg"));
    QCOMPARE(installs.first().arguments, (QStringList{"-i", path}));
    // The package must lie in this check's own folder below the temporary root, under the name
    // from the list.
    QVERIFY(path.startsWith(m_dir.filePath("tmp/mirvex-update-")));
    QVERIFY(path.endsWith(QStringLiteral("/") + kPackage));
    // The digest was taken when the command ran, so it proves that the tool was handed exactly the
    // bytes the server sent.
    QCOMPARE(installs.first().fileSha256, sha256(m_deb));
    // The re-query after the install answered the offer: nothing more.
    QCOMPARE(m_runner->calls.last().program, QStringLiteral("dpkg-query"));
    QCOMPARE(m_runner->installed, QStringLiteral("3.0.0.121"));
    // The whole private folder is gone after the install, not just the package in it.
    QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
}

void TestUpdate::installRoads_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QStringList>("programs"); // of the install commands, in order
    QTest::addColumn<QString>("text"); // after the question; empty when installed
    const QString failed = "更新安装失败。";
    const QString notLoaded = "下载更新失败（%1），未进行更新。";
    QTest::newRow("root") << "root" << QStringList{"dpkg -i"} << QString();
    QTest::newRow("pkexec") << "pkexec" << QStringList{"pkexec dpkg"} << QString();
    QTest::newRow("sudo without password") << "sudo" << QStringList{"sudo -n"} << QString();
    QTest::newRow("rpm as root") << "rpm" << QStringList{"rpm -Uvh"} << QString();
    QTest::newRow("tool fails") << "exit 1" << QStringList{"pkexec dpkg"} << failed;
    // The command exits with 0 but the version asked afterwards is still the old one, which counts
    // as a failure just like an exit code of 1.
    QTest::newRow("version unchanged") << "unchanged" << QStringList{"pkexec dpkg"} << failed;
    QTest::newRow("digest mismatch") << "digest" << QStringList()
                                     << "下载更新失败（安装包与签名的产品列表不符），未进行更新。";
    QTest::newRow("larger than listed") << "oversize" << QStringList()
                                        << notLoaded.arg("服务器发送的内容超过了允许的大小");
    QTest::newRow("status 500") << "500" << QStringList() << notLoaded.arg("服务器答复 HTTP 500");
    // Declining the second question ends the update without a further box, although the package
    // was already verified.
    QTest::newRow("user keeps the reader") << "no close" << QStringList() << QString();
}

void TestUpdate::installRoads()
{
    QFETCH(QString, road);
    QFETCH(QStringList, programs);
    QFETCH(QString, text);
    QByteArray package = "a small package";
    QString file = QString::fromLatin1(kPackage);
    if (road == "rpm") {
        file = QStringLiteral("mirvex-3.0.0.121.amd64.rpm");
        m_runner->tool = CmdRpm;
    }
    QByteArray list = group(1, file, package);
    // Each of the two lists is wrong in one way. "digest" states the right size with the digest of
    // other bytes, so only the digest can catch it; "oversize" lists 5 bytes while the server
    // sends 15, so the size stops it first.
    if (road == "digest")
        list = group(1, file, "another package", "3.0.0.121", "Mirvex", package.size());
    else if (road == "oversize")
        list = group(1, file, package.left(5), "3.0.0.121", "Mirvex", 5);
    publish(list, sign(list, m_dir.filePath("update.key")));
    m_server->route("/upd/" + file.toLatin1(),
        road == "500" ? HttpTest::Reply::answer("500 Internal Server Error", package) : HttpTest::Reply::ok(package));
    // Being root comes first; otherwise pkexec is used if it is present, and sudo is left for the
    // road where neither is set.
    m_runner->root = road == "root" || road == "rpm";
    if (road == "pkexec" || road == "exit 1" || road == "unchanged")
        m_runner->programs << "pkexec";
    if (road == "exit 1")
        m_runner->exitCodes["pkexec dpkg"] = 1;
    if (road == "unchanged")
        m_runner->afterInstall = m_runner->installed;

    // On the roads where the download fails, the second answer is not used.
    BoxAnswerer boxes({MXMessageBox::Yes, road == "no close" ? MXMessageBox::No : MXMessageBox::Yes});
    QSignalSpy ended(m_manager, &MXUpdateManager::checkFinished);
    // The check is not interactive, yet the offer is still put to the user: a silent check only
    // keeps quiet when there is nothing to offer or it fails.
    m_manager->onCreate(m_parent.get(), false);
    QVERIFY(waitForCheck(ended));
    QStringList expected{"发现新版本，是否下载并安装新版本？"};
    // The reader is asked to close only for a package that verified.
    const bool verified = road != "digest" && road != "oversize" && road != "500";
    if (verified)
        expected << kCloseQuestion;
    if (!text.isEmpty())
        expected << text;
    MX_COMPARE_TEXTS(boxes.take(), expected);
    QStringList ran;
    for (const FakeRunner::Call &call : m_runner->installs()) {
        // Program and first argument are enough to tell the roads apart, as "sudo -n" or "pkexec
        // dpkg".
        ran << call.program + " " + call.arguments.value(0);
        // On each road the package is the last argument, whatever stands in front of it, and
        // carries the bytes that were published.
        QCOMPARE(call.arguments.last().section('/', -1), file);
        QCOMPARE(call.fileSha256, sha256(package));
    }
    QCOMPARE(ran, programs);
}

void TestUpdate::passwordGoesOnlyToStandardInput()
{
    const QByteArray package = "a small package";
    const QByteArray list = group(1, kPackage, package);
    publish(list, sign(list, m_dir.filePath("update.key")));
    m_server->route(QByteArray("/upd/") + kPackage, HttpTest::Reply::ok(package));
    // The attempt without a password fails, so the manager has to ask for one.
    m_runner->exitCodes["sudo -n"] = 1;

    bool hidden = false;
    QTimer typist;
    typist.setInterval(10);
    // The dialog runs its own event loop inside the check, so a timer is what can reach it. Ticks
    // before it appears find no such dialog and return.
    connect(&typist, &QTimer::timeout, this, [&]() {
        auto *dialog = qobject_cast<MXPassWordDlg *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto *edit = dialog->findChild<QLineEdit *>("passwordEdit");
        // Read before the text is set: the field must already hide its contents when the dialog
        // opens.
        hidden = edit->echoMode() == QLineEdit::Password;
        edit->setText(QString::fromUtf8(kPassword));
        dialog->findChild<QPushButton *>("dlgOK")->click();
    });
    typist.start();
    // Installed before the check starts, so every line the check writes is caught.
    TraceCatcher traces;
    BoxAnswerer boxes({MXMessageBox::Yes, MXMessageBox::Yes});
    QSignalSpy ended(m_manager, &MXUpdateManager::checkFinished);
    m_manager->onCreate(m_parent.get(), true);
    QVERIFY(waitForCheck(ended));
    typist.stop();

    MX_COMPARE_TEXTS(boxes.take(), (QStringList{"发现新版本，是否下载并安装新版本？", kCloseQuestion}));
    QVERIFY(hidden);
    const QList<FakeRunner::Call> installs = m_runner->installs();
    // Two attempts: the first with -n, which never prompts, the second with the password. Both
    // install the same file.
    QCOMPARE(installs.size(), 2);
    const QString path = installs.at(0).arguments.last();
    QCOMPARE(installs.at(0).arguments, (QStringList{"-n", "dpkg", "-i", path}));
    QVERIFY(installs.at(0).input.isEmpty());
    QCOMPARE(installs.at(1).program, QStringLiteral("sudo"));
    // With -S sudo reads the password from standard input, -k makes it ignore remembered
    // credentials, and the empty -p suppresses the prompt.
    QCOMPARE(installs.at(1).arguments, (QStringList{"-S", "-k", "-p", "", "dpkg", "-i", path}));
    // The line break ends the password for sudo; apart from that the bytes must arrive unchanged.
    QCOMPARE(installs.at(1).input, QByteArray(kPassword) + "\n");
    // The queries are searched as well as the installs, since a command line can be read by other
    // users of the machine.
    for (const FakeRunner::Call &call : m_runner->calls)
        QVERIFY(!call.arguments.join(' ').contains(QString::fromUtf8(kPassword)));
    // A worker thread may still be writing lines, so the lock is held for the whole search.
    QMutexLocker lock(&TraceCatcher::mutex());
    // With no lines caught the search below would pass without having looked at anything.
    QVERIFY(!TraceCatcher::lines().isEmpty());
    for (const QString &line : TraceCatcher::lines())
        QVERIFY2(!line.contains(QString::fromUtf8(kPassword)), qPrintable(line));
}

// The package's download ends, with its reason and its folder gone, when
// the server stalls, trickles past the deadline, sends more than the signed
// list states (also once inflated) or the user cancels.
void TestUpdate::downloadEndsOnEveryWayOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text");
    QTest::newRow("stall") << "stall" << "下载更新失败（服务器长时间没有发送数据），未进行更新。";
    QTest::newRow("trickle past the deadline") << "trickle" << "下载更新失败（下载超过了时限），未进行更新。";
    QTest::newRow("more than listed") << "endless" << "下载更新失败（服务器发送的内容超过了允许的大小），未进行更新。";
    QTest::newRow("coded bomb") << "bomb" << "下载更新失败（服务器发送的内容超过了允许的大小），未进行更新。";
    QTest::newRow("cancelled") << "cancel" << "已取消下载，未进行更新。";
}

void TestUpdate::downloadEndsOnEveryWayOut()
{
    QFETCH(QString, way);
    QFETCH(QString, text);
    const QByteArray package(64 * 1024, 'p');
    const QByteArray list = group(1, kPackage, package);
    publish(list, sign(list, m_dir.filePath("update.key")));
    HttpTest::Reply reply;
    if (way == "stall" || way == "cancel") {
        // The server sends 1000 of the listed 65536 bytes and then nothing more, with the
        // connection left open.
        reply = HttpTest::Reply::ok(package.left(1000));
        reply.contentLength = false;
        reply.stall = true;
        // The cancel road keeps the long stall bound, so the click on the button ends the download
        // before the stall can.
        if (way == "stall")
            m_manager->setStallTimeout(1500);
    } else if (way == "trickle") {
        // Some bytes every 50 ms: never stalled, never done in time.
        reply = HttpTest::Reply::ok(package);
        // At 2000 bytes a second the 65536 bytes would take about 33 seconds, far past the
        // 2-second deadline set next.
        reply.bytesPerSecond = 2000;
        m_manager->setDownloadDeadline(2000);
    } else if (way == "endless") {
        // 64 MiB where the list states 64 KiB, so the download must be cut off long before its
        // end.
        reply = HttpTest::Reply::ok(QByteArray(64 * 1024 * 1024, 'p'), 64);
        reply.contentLength = false;
    } else {
        // The same amount, compressed: it is the inflated length that passes the listed size.
        reply = HttpTest::Reply::ok(qCompress(QByteArray(64 * 1024 * 1024, 'p'), 9).mid(4));
        reply.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate"));
    }
    m_server->route(QByteArray("/upd/") + kPackage, reply);
    // The manager is shared by every test: its bounds go back on every way
    // out of this one, a failed check included.
    const auto resetBounds = qScopeGuard([this] {
        // One minute without data and half an hour in all.
        m_manager->setStallTimeout(60000);
        m_manager->setDownloadDeadline(30 * 60 * 1000);
    });
    QTimer canceller;
    canceller.setInterval(20);
    connect(&canceller, &QTimer::timeout, this, [&]() {
        // The dialog's own 取消 button, as the user clicks it.
        auto *progress = m_parent->findChild<QProgressDialog *>();
        // Pressed only when both the dialog and its button are visible, so ticks before the
        // download do nothing.
        auto *button = progress && progress->isVisible() ? progress->findChild<QPushButton *>() : nullptr;
        if (button && button->isVisible())
            button->click();
    });
    if (way == "cancel")
        canceller.start();
    // One Yes, for the download. The question about closing the reader must not come, because no
    // package was verified.
    BoxAnswerer boxes({MXMessageBox::Yes});
    QSignalSpy ended(m_manager, &MXUpdateManager::checkFinished);
    m_manager->onCreate(m_parent.get(), true);
    QVERIFY(waitForCheck(ended));
    canceller.stop();
    MX_COMPARE_TEXTS(boxes.take(), (QStringList{"发现新版本，是否下载并安装新版本？", text}));
    QVERIFY(m_runner->installs().isEmpty());
    // cleanup() checks that the private folder went.
}

// A folder a killed check left goes at the next check; one whose process
// still runs stays.
void TestUpdate::abandonedFoldersGo()
{
    // A process that has ended: its id is free.
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    QVERIFY(gone.waitForStarted(30000));
    // Taken while the process is known to have been started; after it has ended Qt no longer gives
    // the id.
    const qint64 deadPid = gone.processId();
    // This also collects the ended child. Until then its id would still exist in the system and
    // its folder would look as if it were in use.
    QVERIFY(gone.waitForFinished(30000));
    QProcess alive;
    alive.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(alive.waitForStarted(30000));
    const QString root = m_dir.filePath("tmp");
    // The folder's name carries the id of the process that made it, and by that id a later check
    // tells a left folder from one in use.
    const QString abandoned = QStringLiteral("%1/mirvex-update-%2-abcdef").arg(root).arg(deadPid);
    const QString inUse = QStringLiteral("%1/mirvex-update-%2-abcdef").arg(root).arg(alive.processId());
    // A folder with contents, so removing it has to go down into it.
    QVERIFY(QDir().mkpath(abandoned + "/sub"));
    QVERIFY(MirvexTest::writeFile(abandoned + "/sub/package.deb", "x"));
    QVERIFY(QDir().mkpath(inUse));
    m_runner->installed = QStringLiteral("3.0.0.121");
    const QByteArray list = group(1, kPackage, "deb");
    publish(list, sign(list, m_dir.filePath("update.key")));
    QSignalSpy ended(m_manager, &MXUpdateManager::checkFinished);
    // Any check will do; this silent one ends with nothing to install.
    m_manager->onCreate(m_parent.get(), false);
    QVERIFY(waitForCheck(ended));
    QVERIFY(!QFileInfo::exists(abandoned));
    QVERIFY(QFileInfo::exists(inUse));
    alive.kill();
    alive.waitForFinished(30000);
    // Removed here because the check rightly left it, and cleanup() requires an empty temporary
    // root.
    QVERIFY(QDir(inUse).removeRecursively());
}

void TestUpdate::onlyTheReaderFrameChecksAtStart()
{
    m_runner->installed = QStringLiteral("3.0.0.121");
    const QByteArray list = group(1, kPackage, "deb");
    publish(list, sign(list, m_dir.filePath("update.key")));
    BoxAnswerer boxes;
    // Connections, not requests: the frame's settings replace the trusted
    // CA of this test before the check starts.
    const int before = m_server->connections();
    {
        QMainWindow top(nullptr, Qt::Window | Qt::FramelessWindowHint);
        // A frame embedded in another window, as a plugin has it. Creating it must not start a
        // check.
        auto *plugin = new MXFrame(&top, true);
        top.setCentralWidget(plugin);
        QVERIFY(!m_manager->isBusy());
        // Deleted before the connections are counted, so the whole life of the frame is covered.
        delete plugin;
    }
    QCOMPARE(m_server->connections(), before);

    QSignalSpy ended(m_manager, &MXUpdateManager::checkFinished);
    {
        MainFrameTest::FrameWindow reader;
        // Waits inside the block, so the reader's window lives until its check has ended.
        QVERIFY(waitForCheck(ended));
    }
    // Puts back the CA that the reader frame replaced, so the process ends with the setting from
    // initTestCase().
    MXHttpFile::setTrustedCaFile(m_tls + "/ca.pem");
    // A connection shows that the check was started. The outcome is not looked at, since with the
    // replaced CA the list may not be reached.
    QVERIFY(m_server->connections() > before);
    // Silent: nothing to tell.
    MX_COMPARE_TEXTS(boxes.take(), QStringList());
}

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
