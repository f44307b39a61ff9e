// The secret store over the desktop's Secret Service: a round trip through
// a gnome-keyring of its own on a private session bus, and no answer when
// the session bus is not there.  Each case runs the test program again as a
// child in the environment it needs (the session bus is chosen once per
// process).
#include "MXKeychainStore.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char kChildVariable[] = "MIRVEX_KEYRING_CHILD";

} // namespace

class TestKeychainStore : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void noBusNoAnswer();

private:
    // Runs this program's test function `function` as a child; its exit
    // code, or -1.
    int runChild(const QString &function, const QProcessEnvironment &environment,
        const QStringList &wrapper);
    void childRoundTrip();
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
    // A keyring unlocked with a password of its own: an empty one gives
    // no login collection.
    const QStringList wrapper{QStringLiteral("dbus-run-session"), QStringLiteral("--"),
        QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
                       "&& exec \"$@\""),
        QStringLiteral("sh")};
    QCOMPARE(runChild(QStringLiteral("roundTrip"), env, wrapper), 0);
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
