// The single-instance channel between real processes: probe programs built
// on MXSingleApplication (probe/instanceprobe.cpp) elect a primary, hand
// messages over and end; the test also speaks to the primary's socket
// directly to send what no well-behaved sender would, and runs the
// primary's server itself where it needs a connection's time lengthened.

#include "MXInstanceChannel.h"
#include "MXInstanceServer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray lengthPrefix(quint32 length)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(length, bytes.data());
    return bytes;
}

QByteArray framed(const QByteArray &body)
{
    return lengthPrefix(quint32(body.size())) + body;
}

// One probe process with its output read line by line.
class Probe
{
public:
    // An empty runtimeDir leaves XDG_RUNTIME_DIR unset and takes the
    // temporary folder from tempDir.
    Probe(const QString &runtimeDir, const QString &id, const QStringList &args,
        const QString &tempDir = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (runtimeDir.isEmpty()) {
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            env.insert(QStringLiteral("TMPDIR"), tempDir);
        } else {
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(MIRVEX_INSTANCE_PROBE));
        m_process.setArguments(QStringList {QStringLiteral("--id"), id} + args);
        m_process.start();
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The next line of standard output; empty when none came in time.
    QByteArray line(int timeout = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < timeout) {
            if (!m_process.waitForReadyRead(int(timeout - clock.elapsed())))
                break;
        }
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }
    // The next message the primary reports, decoded; a null text when
    // none came in time.
    QString message(int timeout = 60000)
    {
        const QByteArray next = line(timeout);
        if (!next.startsWith("message"))
            return QString();
        return QString::fromUtf8(QByteArray::fromHex(next.mid(8)));
    }
    // Whether a whole line of output has come (read while the caller's
    // event loop runs).
    bool hasLine() const { return m_process.canReadLine(); }
    // Whether it has ended: at once when it has already been seen to end
    // (QProcess's wait says false then), else waiting without an event
    // loop.
    bool finished(int timeout = 60000)
    {
        return ended() || m_process.waitForFinished(timeout);
    }
    // Whether it has been seen to end, for waits that keep this process's
    // event loop running.
    bool ended() const
    {
        return m_process.state() == QProcess::NotRunning && m_process.error() != QProcess::FailedToStart;
    }
    int exitCode() const { return m_process.exitCode(); }
    QByteArray errors() { return m_process.readAllStandardError(); }
    void killHard()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

// Writes bytes to the primary as a client and returns what it answered
// before it closed the connection.  The primary closes every connection
// within its time (MXInstanceChannel::kConnectionTimeoutMs); the ceiling,
// a minute, is a bar for a hang only, so that a busy primary's answer is
// never cut off.
QByteArray exchange(const QString &path, const QByteArray &bytes)
{
    const int ceiling = 60000;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(ceiling))
        return QByteArrayLiteral("<no connection>");
    socket.write(bytes);
    socket.waitForBytesWritten(ceiling);
    QByteArray answer;
    const QDeadlineTimer hang(ceiling);
    while (socket.state() == QLocalSocket::ConnectedState && !hang.hasExpired()) {
        if (socket.waitForReadyRead(50))
            answer += socket.readAll();
    }
    answer += socket.readAll();
    return socket.state() == QLocalSocket::ConnectedState ? answer + "<still open after a minute>" : answer;
}

} // namespace

class TestInstanceChannel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void namesTheSocketAfterTheId();
    void bareStartSendsOneEmptyMessage();
    void pathsArriveInOrder();
    void killedPrimaryLeavesTheWayFree();
    void malformedMessagesAreDropped_data();
    void malformedMessagesAreDropped();
    void largestMessageArrivesWhole();
    void silentClientsBlockNobody();
    void unansweredSenderStillEnds();
    void untrustedFolderRunsAlone_data();
    void untrustedFolderRunsAlone();
    void otherUsersAreRefused();

private:
    // A fresh private run-time folder and id per test.
    QString id() const { return QStringLiteral("mirvex test %1").arg(QTest::currentTestFunction()); }
    // Starts the primary and returns it with its socket path.
    std::unique_ptr<Probe> startPrimary(QString *path);

    std::unique_ptr<QTemporaryDir> m_runtime;
};

void TestInstanceChannel::init()
{
    m_runtime.reset(new QTemporaryDir);
    QVERIFY(m_runtime->isValid());
    QVERIFY(QFile::setPermissions(m_runtime->path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
            | QFile::WriteUser | QFile::ExeUser));
}

std::unique_ptr<Probe> TestInstanceChannel::startPrimary(QString *path)
{
    std::unique_ptr<Probe> primary(new Probe(m_runtime->path(), id(), {}));
    const QByteArray first = primary->line();
    if (first.startsWith("primary "))
        *path = QString::fromUtf8(first.mid(8));
    return primary;
}

void TestInstanceChannel::namesTheSocketAfterTheId()
{
    QString path;
    auto primary = startPrimary(&path);
    const QByteArray digest
        = QCryptographicHash::hash(id().toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    QCOMPARE(path, m_runtime->path() + QStringLiteral("/mirvex-") + QString::fromLatin1(digest));

    // The socket answers its owner alone; the lock names the primary.
    struct stat info;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    QVERIFY(QFile::exists(path + QStringLiteral(".lock")));
}

void TestInstanceChannel::bareStartSendsOneEmptyMessage()
{
    QString path;
    auto primary = startPrimary(&path);
    QVERIFY(!path.isEmpty());

    Probe second(m_runtime->path(), id(), {});
    QCOMPARE(second.line(), QByteArray("sent 0 ok"));
    QVERIFY(second.finished());
    QCOMPARE(second.exitCode(), 0);

    const QString message = primary->message();
    QVERIFY(!message.isNull());
    QVERIFY(message.isEmpty());
    QVERIFY2(primary->line(300).isEmpty(), "one empty message, nothing more");
}

void TestInstanceChannel::pathsArriveInOrder()
{
    QString path;
    auto primary = startPrimary(&path);
    QVERIFY(!path.isEmpty());

    const QString first = QStringLiteral("/tmp/a b.ofd");
    const QString second = QStringLiteral("/tmp/发票 100%.pdf?docIndex=1");
    Probe sender(m_runtime->path(), id(), {first, second});
    QCOMPARE(sender.line(), QByteArray("sent 0 ok"));
    QCOMPARE(sender.line(), QByteArray("sent 1 ok"));
    QVERIFY(sender.finished());
    QCOMPARE(sender.exitCode(), 0);

    QCOMPARE(primary->message(), first);
    QCOMPARE(primary->message(), second);
    QVERIFY2(primary->line(300).isEmpty(), "no empty message when paths were given");
}

void TestInstanceChannel::killedPrimaryLeavesTheWayFree()
{
    QString path;
    auto primary = startPrimary(&path);
    QVERIFY(!path.isEmpty());
    // Killed, it leaves its lock file and socket behind.
    primary->killHard();
    QVERIFY(QFile::exists(path));

    QString again;
    auto next = startPrimary(&again);
    QCOMPARE(again, path);
    Probe sender(m_runtime->path(), id(), {QStringLiteral("/tmp/x.ofd")});
    QCOMPARE(sender.line(), QByteArray("sent 0 ok"));
    QCOMPARE(next->message(), QStringLiteral("/tmp/x.ofd"));
}

void TestInstanceChannel::malformedMessagesAreDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("clientCloses");

    QTest::newRow("longer than 64 KiB")
        << lengthPrefix(MXInstanceChannel::kMaxMessageBytes + 1) + QByteArray(16, 'a') << false;
    QTest::newRow("length larger than the body, then closed")
        << lengthPrefix(10) + QByteArray("abc") << true;
    QTest::newRow("half a length, then closed") << QByteArray(2, '\0') << true;
    QTest::newRow("invalid UTF-8") << framed("/tmp/\xff\xfe.ofd") << false;
    QTest::newRow("UTF-8 cut off inside a character") << framed("/tmp/\xe6\x96") << false;
    QTest::newRow("encoded surrogate") << framed("/tmp/\xed\xa0\x80.ofd") << false;
    QTest::newRow("NUL inside") << framed(QByteArray("/tmp/a\0.ofd", 11)) << false;
    QTest::newRow("bytes after the message") << framed("/tmp/a.ofd") + "extra" << false;
}

void TestInstanceChannel::malformedMessagesAreDropped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, clientCloses);
    QString path;
    auto primary = startPrimary(&path);
    QVERIFY(!path.isEmpty());

    if (clientCloses) {
        QLocalSocket socket;
        socket.connectToServer(path);
        QVERIFY(socket.waitForConnected(60000));
        socket.write(bytes);
        socket.waitForBytesWritten(60000);
        socket.disconnectFromServer();
    } else {
        QCOMPARE(exchange(path, bytes), QByteArray());
    }
    // The next well-formed message is served and is the only one reported.
    QCOMPARE(exchange(path, framed("/tmp/next.ofd")), QByteArray("ack"));
    QCOMPARE(primary->message(), QStringLiteral("/tmp/next.ofd"));
    QVERIFY(primary->line(200).isEmpty());
}

void TestInstanceChannel::largestMessageArrivesWhole()
{
    QString path;
    auto primary = startPrimary(&path);
    QVERIFY(!path.isEmpty());
    // A byte-order mark is part of the text, not a header to drop.
    const QByteArray body = "\xef\xbb\xbf" + QByteArray(MXInstanceChannel::kMaxMessageBytes - 3, 'a');
    QCOMPARE(exchange(path, framed(body)), QByteArray("ack"));
    QCOMPARE(primary->message(), QString::fromUtf8(body));
}

void TestInstanceChannel::silentClientsBlockNobody()
{
    // The primary's server, here, with its lock held as a primary holds
    // it.  A connection may last ten minutes in all: if silent connections
    // were kept for their whole time, a sender that gives up after a minute
    // could not get through, while dropping them for their silence (half a
    // second) lets it in whatever a loaded machine adds to that.
    const QString path = m_runtime->path() + QLatin1Char('/') + MXInstanceChannel::socketName(id());
    QLockFile lock(path + QStringLiteral(".lock"));
    QVERIFY(lock.tryLock(0));
    MXInstanceServer server;
    const int wholeTime = 10 * 60 * 1000;
    const int senderTimeout = 60 * 1000;
    server.setConnectionTime(wholeTime);
    QVERIFY(server.listen(path));
    QSignalSpy received(&server, &MXInstanceServer::messageReceived);

    // As many silent connections as are served at once, and one more.
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i <= MXInstanceChannel::kMaxConnections; ++i) {
        silent.emplace_back(new QLocalSocket);
        silent.back()->connectToServer(path);
        QVERIFY(silent.back()->waitForConnected(60000));
    }
    Probe sender(m_runtime->path(), id(),
        {QStringLiteral("--timeout"), QString::number(senderTimeout), QStringLiteral("/tmp/waited.ofd")});
    // The server works in this process's event loop: wait with it running.
    QTRY_VERIFY2_WITH_TIMEOUT(sender.hasLine(), "the sender said nothing", 2 * senderTimeout);
    const QByteArray said = sender.line(0);
    QVERIFY2(said == "sent 0 ok",
        ("the sender did not get through the silent connections within its minute: " + said).constData());
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().first().toString(), QStringLiteral("/tmp/waited.ofd"));
    // The server answers it from this event loop: wait with it running.
    QTRY_VERIFY2_WITH_TIMEOUT(sender.ended(), "the sender did not end after it got through", 2 * senderTimeout);
    QCOMPARE(sender.exitCode(), 0);
    // Every silent connection is closed by the server, long before its
    // whole time.
    for (std::size_t i = 0; i < silent.size(); ++i)
        QTRY_VERIFY2_WITH_TIMEOUT(silent[i]->state() == QLocalSocket::UnconnectedState,
            qPrintable(QStringLiteral("silent connection %1 is still open").arg(i)), senderTimeout);
}

void TestInstanceChannel::unansweredSenderStillEnds()
{
    // Someone holds the lock and listens, but never answers.
    const QByteArray digest
        = QCryptographicHash::hash(id().toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    const QString path = m_runtime->path() + QStringLiteral("/mirvex-") + QString::fromLatin1(digest);
    QLockFile lock(path + QStringLiteral(".lock"));
    QVERIFY(lock.tryLock(0));
    QLocalServer mute;
    QVERIFY(mute.listen(path));

    // A time-out longer than the default five seconds: a loaded machine
    // only lengthens the send, so the send lasting past the default shows
    // the sender kept to its own time-out.
    Probe sender(m_runtime->path(), id(),
        {QStringLiteral("--time"), QStringLiteral("--timeout"), QStringLiteral("8000"),
            QStringLiteral("/tmp/lost.ofd")});
    QCOMPARE(sender.line(120000), QByteArray("sent 0 failed"));
    const QByteArray took = sender.line();
    QVERIFY2(took.startsWith("took ") && took.mid(5).toInt() >= 7000,
        ("the sender gave up before its own time-out of 8 s (the default is 5 s): " + took).constData());
    QVERIFY(sender.finished(30000));
    // The document is not lost in silence: the start says so and fails.
    QCOMPARE(sender.exitCode(), 1);
    const QByteArray errors = sender.errors();
    QVERIFY2(errors.contains("could not hand /tmp/lost.ofd over"), errors.constData());
}

void TestInstanceChannel::untrustedFolderRunsAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("symbolic link to a private folder") << QStringLiteral("link");
    QTest::newRow("regular file") << QStringLiteral("file");
}

void TestInstanceChannel::untrustedFolderRunsAlone()
{
    QFETCH(QString, kind);
    // Without XDG_RUNTIME_DIR the folder is "runtime-<user>" in the
    // temporary folder, where anyone may have put something first.
    QTemporaryDir temp;
    const struct passwd *user = ::getpwuid(::geteuid());
    QVERIFY(user);
    const QString folder = temp.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name));
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(m_runtime->path(), folder));
    } else {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Probe first(QString(), id(), {}, temp.path());
    QCOMPARE(first.line(), QByteArray("alone"));
    QVERIFY(first.finished());
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(first.errors().contains("runs alone"));
    // Nothing was created where the link points.
    QVERIFY(QDir(m_runtime->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestInstanceChannel::otherUsersAreRefused()
{
    if (::geteuid() != 0)
        QSKIP("a peer of another user needs a test run by root");
    // The primary runs as "nobody" in a folder of its own; root, who may
    // enter any folder, is refused as the wrong user.
    const uid_t nobody = 65534;
    QVERIFY(::chown(QFile::encodeName(m_runtime->path()).constData(), nobody, nobody) == 0);
    std::unique_ptr<Probe> primary(new Probe(
        m_runtime->path(), id(), {QStringLiteral("--uid"), QString::number(nobody)}));
    const QByteArray first = primary->line();
    QVERIFY2(first.startsWith("primary "), first.constData());
    const QString path = QString::fromUtf8(first.mid(8));

    QCOMPARE(exchange(path, framed("/tmp/foreign.ofd")), QByteArray());
    QVERIFY(primary->line(300).isEmpty());
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
