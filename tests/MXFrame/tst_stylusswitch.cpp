// The page view's stylus switch against a private dbus-daemon that stands
// in for the system bus (DBUS_SYSTEM_BUS_ADDRESS, read by QtDBus when the
// system bus is first used), with a probe object in place of the desktop's
// touch-event service.

#include "penviewtest.h"

#include "MXStylusSwitch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace PenViewTest;

namespace {

const char kService[] = "com.deepin.daemon.TouchEvent";
const char kPath[] = "/com/deepin/daemon/TouchEvent";

// Counts the calls; with `silent` it never answers them.
class TouchProbe : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.deepin.daemon.TouchEvent")
public:
    QList<bool> calls;
    bool silent = false;

public slots:
    void SetStylusEnable(bool enable)
    {
        calls << enable;
        if (silent)
            setDelayedReply(true);
    }
};

} // namespace

class tst_StylusSwitch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void oneCallPerSetTool();
    void activationInHandwritingMode();
    void silentServiceDoesNotHoldTheView();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    TouchProbe m_probe;
};

void tst_StylusSwitch::initTestCase()
{
    MXUtil_setScaleDpi(96);
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(m_dir.isValid());
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>system</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
        "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
        "<allow receive_sender=\"*\"/></policy></busconfig>\n")
                     .arg(m_dir.path())
                     .toUtf8());
    config.close();
    m_daemon.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                            QStringLiteral("--config-file=") + config.fileName()});
    QVERIFY(m_daemon.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine() || m_daemon.waitForReadyRead(100), 30000);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // Before anything in the process opens the system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    QDBusConnection probe = QDBusConnection::connectToBus(m_address, QStringLiteral("probe"));
    QVERIFY(probe.isConnected());
    QVERIFY(probe.registerObject(QLatin1String(kPath), &m_probe, QDBusConnection::ExportAllSlots));
    QVERIFY(probe.registerService(QLatin1String(kService)));
    QVERIFY(QDBusConnection::systemBus().isConnected());
}

void tst_StylusSwitch::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(30000);
    }
}

void tst_StylusSwitch::init()
{
    // Calls of the previous case's view (its last tool change) are done.
    QCoreApplication::processEvents();
    m_probe.calls.clear();
}

void tst_StylusSwitch::oneCallPerSetTool()
{
    PenFixture f;
    // The fixture entered handwriting mode: true.
    QTRY_COMPARE_WITH_TIMEOUT(m_probe.calls.size(), 1, 30000);
    QCOMPARE(m_probe.calls.last(), true);
    m_probe.calls.clear();
    f.view->setTool(0);
    f.view->setTool(0);
    f.view->setTool(5);
    f.style.type = ANNOT_PEN;
    f.view->setTool(5);
    QTRY_COMPARE_WITH_TIMEOUT(m_probe.calls.size(), 4, 30000);
    QCOMPARE(m_probe.calls, (QList<bool>{false, false, true, false}));
}

void tst_StylusSwitch::activationInHandwritingMode()
{
    PenFixture f;
    QTRY_COMPARE_WITH_TIMEOUT(m_probe.calls.size(), 1, 30000);
    m_probe.calls.clear();
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(f.view.get(), &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(f.view.get(), &activate);
    QTRY_COMPARE_WITH_TIMEOUT(m_probe.calls.size(), 2, 30000);
    QCOMPARE(m_probe.calls, (QList<bool>{false, true}));
    // Outside handwriting mode activation says nothing.
    f.view->setTool(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_probe.calls.size(), 3, 30000);
    QApplication::sendEvent(f.view.get(), &deactivate);
    QApplication::sendEvent(f.view.get(), &activate);
    const int sent = MXStylusSwitch::instance()->sentCount();
    f.view->setTool(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_probe.calls.size(), 4, 30000);
    QCOMPARE(MXStylusSwitch::instance()->sentCount(), sent + 1);
}

void tst_StylusSwitch::silentServiceDoesNotHoldTheView()
{
    PenFixture f;
    QTRY_COMPARE_WITH_TIMEOUT(m_probe.calls.size(), 1, 30000);
    m_probe.calls.clear();
    m_probe.silent = true;
    // A call that waited for the reply would hold the window for the bus's
    // 25-second timeout, five of them two minutes; the bound leaves a loaded
    // machine ample room and still tells the two apart.
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 5; ++i)
        f.view->setTool(i % 2 ? 0 : 5);
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(m_probe.calls.size(), 5, 30000);
    m_probe.silent = false;
}

QTEST_MAIN(tst_StylusSwitch)
#include "tst_stylusswitch.moc"
