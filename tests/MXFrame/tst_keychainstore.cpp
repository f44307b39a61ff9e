// The secret store over the desktop's Secret Service: a round trip through
// a gnome-keyring of its own on a private session bus, a keyring that
// answers only after the caller gave up waiting (the daemon is stopped for
// a while, as when it waits for the user to type a keyring password), and
// no answer when the session bus is not there.  Each case runs the test program again as a
// child in the environment it needs (the session bus is chosen once per
// process).
#include "MXKeychainStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

namespace {

const char kChildVariable[] = "MIRVEX_KEYRING_CHILD";

// The keyring's answer is taken by code built without the sanitizers, so
// an answer that reaches a deleted job reads a freed copy that ASan keeps
// whole and the fault passes unseen.  The child's allocator overwrites
// what is freed, under ASan and under glibc's malloc alike (its per-thread
// cache, which is never overwritten, turned off): such an answer then
// follows a wild pointer and the child crashes.
void overwriteFreedMemory(QProcessEnvironment *env)
{
    const auto append = [env](const QString &name, const QString &value, QChar separator) {
        const QString old = env->value(name);
        env->insert(name, old.isEmpty() ? value : old + separator + value);
    };
    append(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("max_free_fill_size=1048576:free_fill_byte=190"),
        QLatin1Char(':'));
    append(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.tcache_count=0"), QLatin1Char(':'));
    env->insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("65"));
}

} // namespace

class TestKeychainStore : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void lateAnswer();
    void noBusNoAnswer();

private:
    // Runs this program's test function `function` as a child; its exit
    // code, or -1.
    int runChild(const QString &function, const QProcessEnvironment &environment,
        const QStringList &wrapper);
    // Runs function as a child on a private bus with an unlocked keyring.
    void runWithKeyring(const QString &function);
    void childRoundTrip();
    void childLateAnswer();
    void childNoAnswer();
};

int TestKeychainStore::runChild(
    const QString &function, const QProcessEnvironment &environment, const QStringList &wrapper)
{
    QProcess child;
    QProcessEnvironment env = environment;
    env.insert(QLatin1String(kChildVariable), function);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments = wrapper;
    arguments << QCoreApplication::applicationFilePath() << function;
    const QString program = arguments.takeFirst();
    child.start(program, arguments);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

void TestKeychainStore::roundTrip()
{
    if (qEnvironmentVariable(kChildVariable) == QLatin1String("roundTrip")) {
        childRoundTrip();
        return;
    }
    runWithKeyring(QStringLiteral("roundTrip"));
}

void TestKeychainStore::lateAnswer()
{
    if (qEnvironmentVariable(kChildVariable) == QLatin1String("lateAnswer")) {
        childLateAnswer();
        return;
    }
    runWithKeyring(QStringLiteral("lateAnswer"));
}

void TestKeychainStore::runWithKeyring(const QString &function)
{
    for (const char *tool : {"dbus-run-session", "gnome-keyring-daemon"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    overwriteFreedMemory(&env);
    // A keyring unlocked with a password of its own: an empty one gives
    // no login collection.
    const QStringList wrapper{QStringLiteral("dbus-run-session"), QStringLiteral("--"),
        QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
                       "&& exec \"$@\""),
        QStringLiteral("sh")};
    QCOMPARE(runChild(function, env, wrapper), 0);
}

void TestKeychainStore::childRoundTrip()
{
    MXKeychainStore store;
    store.setTimeout(30000);
    QCOMPARE(store.store(QStringLiteral("test/key"), QStringLiteral("s3cret+&")), MXSecretStore::Done);
    QString secret;
    QCOMPARE(store.read(QStringLiteral("test/key"), &secret), MXSecretStore::Done);
    QCOMPARE(secret, QStringLiteral("s3cret+&"));
    QCOMPARE(store.remove(QStringLiteral("test/key")), MXSecretStore::Done);
    QVERIFY(store.read(QStringLiteral("test/key"), &secret) != MXSecretStore::Done);
}

void TestKeychainStore::childLateAnswer()
{
    MXKeychainStore store;
    store.setTimeout(30000);
    // A first round trip starts the keyring's service.
    QCOMPARE(store.store(QStringLiteral("test/warm"), QStringLiteral("w")), MXSecretStore::Done);
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    QVERIFY(bus);
    const uint daemon = bus->servicePid(QStringLiteral("org.freedesktop.secrets")).value();
    QVERIFY(daemon > 0);

    // The keyring stops answering: a waiting call gives up, while its
    // request stays pending in the keyring.  It goes on on every way out.
    struct Resume
    {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid_t(daemon)};
    QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
    store.setTimeout(300);
    QCOMPARE(store.store(QStringLiteral("test/late"), QStringLiteral("first")), MXSecretStore::NoAnswer);
    // Calls that do not wait return at once and answer later.
    QElapsedTimer clock;
    clock.start();
    bool stored = false;
    MXSecretStore::Result storeResult = MXSecretStore::NoAnswer;
    store.storeLater(QStringLiteral("test/later"), QStringLiteral("second"), nullptr,
        [&](MXSecretStore::Result result, const QString &) {
            stored = true;
            storeResult = result;
        });
    // An answer whose asker is gone is dropped.
    bool droppedAnswerCame = false;
    {
        QObject gone;
        store.readLater(QStringLiteral("test/warm"), &gone,
            [&](MXSecretStore::Result, const QString &) { droppedAnswerCame = true; });
    }
    // Neither call waited for the stopped keyring: the store's answer has
    // not come.  A call that waited on it with no time of its own would
    // hang for the bus's 25 s, which the bar names.
    QVERIFY2(!stored, "storeLater answered while the keyring was stopped: it waited for it");
    QVERIFY2(clock.elapsed() < 20000,
        qPrintable(QStringLiteral("the calls that do not wait took %1 ms").arg(clock.elapsed())));
    // Let the event loop turn while the keyring is still silent, as a
    // window's would: every posted call and deferred deletion runs, and none
    // may take the given-up job away before its answer comes.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCOMPARE(::kill(pid_t(daemon), SIGCONT), 0);

    // The late answers reach live jobs: the given-up store was made, the
    // later one answers Done.  The keyring's jobs run one at a time, so the
    // later store answers only after the given-up one has had its answer.
    QTRY_VERIFY_WITH_TIMEOUT(stored, 30000);
    QCOMPARE(storeResult, MXSecretStore::Done);
    store.setTimeout(30000);
    QString secret;
    QCOMPARE(store.read(QStringLiteral("test/late"), &secret), MXSecretStore::Done);
    QCOMPARE(secret, QStringLiteral("first"));
    QCOMPARE(store.read(QStringLiteral("test/later"), &secret), MXSecretStore::Done);
    QCOMPARE(secret, QStringLiteral("second"));
    QVERIFY(!droppedAnswerCame);
}

void TestKeychainStore::noBusNoAnswer()
{
    if (qEnvironmentVariable(kChildVariable) == QLatin1String("noBusNoAnswer")) {
        childNoAnswer();
        return;
    }
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=%1/no-such-socket").arg(home.path()));
    QCOMPARE(runChild(QStringLiteral("noBusNoAnswer"), env, QStringList()), 0);
}

void TestKeychainStore::childNoAnswer()
{
    MXKeychainStore store;
    store.setTimeout(30000);
    QString secret;
    QCOMPARE(store.store(QStringLiteral("test/key"), QStringLiteral("x")), MXSecretStore::NoAnswer);
    QCOMPARE(store.read(QStringLiteral("test/key"), &secret), MXSecretStore::NoAnswer);
    QVERIFY(secret.isEmpty());
}

QTEST_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
