// Machine description, running a program for its output, and the start
// report against a local server.

#include "MXComputerInfo.h"
#include "MXGlobalManager.h"
#include "MXUtil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A one-connection HTTP server on 127.0.0.1 that either never answers or
// answers 200 once it has the whole request.
class LoopbackServer : public QTcpServer
{
public:
    // The answering mode is fixed at construction. Requests are recorded either way, so a silent
    // server can still be asked what reached it.
    explicit LoopbackServer(bool answers)
        : m_answers(answers)
    {
        // Port 0 lets the system pick a free port, so runs side by side do not collide; base()
        // reads the chosen port back.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, hence the loop.
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                // A request may arrive in pieces, so each piece is appended and completeness is
                // tested again. All sockets share the one request buffer, which suits a single
                // connection per server object.
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    request += socket->readAll();
                    if (m_answers && requestComplete())
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                });
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    // The request is whole once the bytes after the blank line reach Content-Length. With the
    // blank line at 100 and a length of 55, at least 100 + 4 + 55 = 159 bytes must be there. A
    // missing header converts to 0, so the headers alone are then enough.
    bool requestComplete() const
    {
        const int end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        return request.size() - end - 4 >= header("Content-Length").toInt();
    }
    // Matches the name in any letter case and returns the first hit. Lines are cut at the line
    // feed, so trimmed() is what removes the carriage return left at the end.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : request.split('\n')) {
            if (line.toLower().startsWith(name.toLower() + ":"))
                return line.mid(name.size() + 1).trimmed();
        }
        return QByteArray();
    }
    // Meaningful only after the blank line has arrived: before that indexOf gives -1 and the
    // result would begin at byte 3.
    QByteArray body() const { return request.mid(request.indexOf("\r\n\r\n") + 4); }

    QByteArray request;
    // Counted in silent mode too, which lets a test tell "never contacted" from "contacted but not
    // answered".
    int connections = 0;

private:
    bool m_answers;
};

} // namespace

class TestComputerInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void machineDescription();
    void commandOutput_data();
    void commandOutput();
    void commandIsNotRunThroughShell();
    void programWithArgumentList();

    void reportIsOffUnlessSwitchedOn();
    void reportSendsFormToConfiguredAddress();
    void reportGivesUpOnSilentServer();
    void reportRefusesAddressesThatAreNotWeb_data();
    void reportRefusesAddressesThatAreNotWeb();

private:
    void writeReportSettings(const QVariant &enabled, const QVariant &address);

    QTemporaryDir m_tmp;
};

void TestComputerInfo::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // HOME has to change before the global manager is dropped and asked for again, because the
    // next instance takes its paths from it. The check below confirms that Config.ini now lies in
    // the temporary folder.
    qputenv("HOME", m_tmp.path().toLocal8Bit());
    MXUtil_Uninitialize();
    QVERIFY(MXGlobalManager::instance()->configData("Config.ini").startsWith(m_tmp.path()));
}

void TestComputerInfo::cleanupTestCase()
{
    MXUtil_Uninitialize();
}

// Qt Test calls this before every test function and every data row, so no case sees the report
// settings of an earlier one.
void TestComputerInfo::init()
{
    QFile::remove(MXGlobalManager::instance()->configData("Config.ini"));
}

// An invalid QVariant leaves its key untouched. Two calls in one case therefore add up: an address
// written by the first is still there when the second writes only the switch.
void TestComputerInfo::writeReportSettings(const QVariant &enabled, const QVariant &address)
{
    QSettings ini(MXGlobalManager::instance()->configData("Config.ini"), QSettings::IniFormat);
    if (enabled.isValid())
        ini.setValue("Mirvex/StartReportEnabled", enabled);
    if (address.isValid())
        ini.setValue("Mirvex/StartReportAddress", address);
    // Forces the values onto the disk before the code under test opens the file; a failed write
    // shows up in status() only after this.
    ini.sync();
    QCOMPARE(ini.status(), QSettings::NoError);
}

void TestComputerInfo::machineDescription()
{
    MXComputerInfo *info = MXComputerInfo::instance();
    QCOMPARE(MXComputerInfo::instance(), info);
    // Empty strings are the expected answers for the hardware queries here; only the system name
    // is filled in.
    QCOMPARE(info->getCPUID(), QString());
    QCOMPARE(info->getDiskInfo(0), QString());
    QCOMPARE(info->getDiskInfo(3), QString());
    QCOMPARE(info->getMachineCode(), QString());
    QCOMPARE(MXComputerInfo::osVersion(), QStringLiteral("Linux"));

    // Objects of their own clean up after themselves, with or without a
    // parent (the leak checker watches this).
    {
        MXComputerInfo own;
    }
    {
        QObject parent;
        // Deleting the child first takes it off the parent's list, so the parent's destructor does
        // not delete it a second time.
        auto *child = new MXComputerInfo(&parent);
        delete child;
    }
}

void TestComputerInfo::commandOutput_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("output");

    // printf prints the heading line and the value; the last word of the
    // command is the heading, which is taken out in any letter case.
    QTest::newRow("heading removed") << "printf SerialNumber\\nABC123%.0s\\n serialnumber"
                                     << "ABC123";
    // printf puts x in place of %s and prints "a" and "bx" among line ends and tabs. Taking out
    // the heading x and squeezing each run of blanks to one space leaves "a b".
    QTest::newRow("line ends and blanks squeezed") << "printf \\r\\n\\ta\\r\\n\\n\\tb%s\\n x"
                                                   << "a b";
    // The quotes keep "x y" together as one argument. The program prints "x y|z", and the heading
    // z is then taken out.
    QTest::newRow("quoted argument") << "printf \"%s|%s\" \"x y\" z"
                                     << "x y|";
    QTest::newRow("empty command") << ""
                                   << "";
    QTest::newRow("only blanks") << "   "
                                 << "";
    QTest::newRow("no such program") << "/nonexistent/mirvex-tool arg"
                                     << "";
    QTest::newRow("program fails") << "false"
                                   << "";
}

void TestComputerInfo::commandOutput()
{
    QFETCH(QString, command);
    QFETCH(QString, output);
    QCOMPARE(MXComputerInfo::instance()->getWMIC(command), output);
}

void TestComputerInfo::commandIsNotRunThroughShell()
{
    // The marker file would appear if a shell ran either touch, the one after the semicolon or the
    // one in the substitution.
    const QString marker = m_tmp.filePath("shell-ran");
    const QString result = MXComputerInfo::instance()->getWMIC(
        "echo hi; touch " + marker + " $(touch " + marker + ")");
    QVERIFY(!QFile::exists(marker));
    // Only the start is compared, because the last word of the command counts as the heading and
    // is cut from the end of the output.
    QVERIFY2(result.startsWith("hi; touch"), qPrintable(result));
}

// The heading is the last blank-separated word, not the whole last argument: "a; b | c" comes back
// without its c and the blank before it.
void TestComputerInfo::programWithArgumentList()
{
    MXComputerInfo *info = MXComputerInfo::instance();
    // %.0s consumes the heading argument but prints none of it, so the heading appears once in the
    // output, in other letter case.
    QCOMPARE(info->getWMIC("printf", {"SerialNumber\\nABC123  \\n%.0s", "serialnumber"}),
        QStringLiteral("ABC123"));
    // An argument with blanks and shell characters reaches the program whole.
    QCOMPARE(info->getWMIC("printf", {"%s", "a; b | c"}), QStringLiteral("a; b |"));
    QCOMPARE(info->getWMIC(QString(), {}), QString());
}

void TestComputerInfo::reportIsOffUnlessSwitchedOn()
{
    // This server would answer, so a false result can come only from the switch and not from a
    // lack of reply.
    LoopbackServer server(true);
    QVERIFY(server.isListening());
    writeReportSettings(QVariant(), server.base());
    QVERIFY(!MXComputerInfo::instance()->reportStartMsg());
    // The address from the first call stays in the file, so this covers a switch set to false
    // beside a usable address.
    writeReportSettings(false, QVariant());
    QVERIFY(!MXComputerInfo::instance()->reportStartMsg());
    // The server notices connections only while events are processed; without this pause a late
    // one would be missed by the count.
    QTest::qWait(50);
    QCOMPARE(server.connections, 0);
}

void TestComputerInfo::reportSendsFormToConfiguredAddress()
{
    LoopbackServer server(true);
    QVERIFY(server.isListening());
    // The trailing slash checks the joining of address and path: the request line must still hold
    // a single slash before "api".
    writeReportSettings(true, server.base() + "/");
    // true: the server's answer ended the wait (a wait that runs out
    // answers false, as the silent server below shows).
    QVERIFY(MXComputerInfo::instance()->reportStartMsg());
    QVERIFY2(server.request.startsWith("POST /api/service/signin/report HTTP/1.1\r\n"),
        server.request.constData());
    // The blank is sent as %20, and source keeps its key although its value is empty.
    QCOMPARE(server.body(), QByteArray("appName=mirvex%20office&appVersion=3.0.0.120&source="));
    QCOMPARE(server.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

void TestComputerInfo::reportGivesUpOnSilentServer()
{
    LoopbackServer server(false);
    QVERIFY(server.isListening());
    writeReportSettings(true, server.base());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!MXComputerInfo::instance()->reportStartMsg());
    // The wait's length is the bound itself: a loaded machine only
    // lengthens it, so only its lower side is a verdict (the ceiling
    // catches a wait that never ends).
    const qint64 waited = timer.elapsed();
    QVERIFY2(waited >= 3900 && waited < 300000, qPrintable(QString::number(waited)));
    // One connection shows that the false came from the silence, not from a failure to connect,
    // and that nothing was retried.
    QCOMPARE(server.connections, 1);
}

void TestComputerInfo::reportRefusesAddressesThatAreNotWeb_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << "file:///etc";
    QTest::newRow("no scheme") << "127.0.0.1";
    QTest::newRow("empty") << "";
}

void TestComputerInfo::reportRefusesAddressesThatAreNotWeb()
{
    QFETCH(QString, address);
    // The empty address is still a valid QVariant, so the key is written with an empty value,
    // which differs from a missing key.
    writeReportSettings(true, address);
    QVERIFY(!MXComputerInfo::instance()->reportStartMsg());
}

QTEST_GUILESS_MAIN(TestComputerInfo)
#include "tst_computerinfo.moc"
