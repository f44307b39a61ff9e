/*
 * Forwards stylus on/off requests over D-Bus, steered by one state, m_owner. The first request
 * moves it out of Unknown through askOwner() and onOwnerAnswer() to Present or Absent, where it
 * then stays. Requests made while the answer is awaited collect in m_queued, and the answer either
 * sends them or drops them.
 */
#include "MXStylusSwitch.h"

#include "MXFrameLog_p.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const char kService[] = "com.deepin.daemon.TouchEvent";
const char kPath[] = "/com/deepin/daemon/TouchEvent";
const char kInterface[] = "com.deepin.daemon.TouchEvent";

} // namespace

MXStylusSwitch *MXStylusSwitch::instance()
{
    // The first call should come once the application object exists: it is taken as the parent
    // here, one time.
    static MXStylusSwitch *one = new MXStylusSwitch(QCoreApplication::instance());
    return one;
}

MXStylusSwitch::MXStylusSwitch(QObject *parent)
    : QObject(parent)
{
}

void MXStylusSwitch::setStylusEnable(bool enable)
{
    switch (m_owner) {
    case Owner::Present:
        send(enable);
        break;
    case Owner::Absent:
        break;
    case Owner::Unknown:
        // Queued before asking: without a bus askOwner() answers at once and empties the queue,
        // and a request appended after that would be left in it.
        m_queued.append(enable);
        askOwner();
        break;
    case Owner::Asking:
        m_queued.append(enable);
        break;
    }
}

void MXStylusSwitch::askOwner()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        MXFRAME_INFO("MXStylusSwitch::askOwner", QStringLiteral("no system bus: the stylus stays as it is"));
        onOwnerAnswer(false);
        return;
    }
    // From here on further requests only queue, so the question is not asked twice.
    m_owner = Owner::Asking;
    const QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("NameHasOwner"))
        << QString::fromLatin1(kService);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        QDBusPendingReply<bool> reply = *call;
        // A failed query counts as no owner.
        onOwnerAnswer(!reply.isError() && reply.value());
        call->deleteLater();
    });
}

void MXStylusSwitch::onOwnerAnswer(bool owned)
{
    m_owner = owned ? Owner::Present : Owner::Absent;
    const QVector<bool> queued = m_queued;
    m_queued.clear();
    if (owned) {
        for (bool enable : queued)
            send(enable);
    }
}

void MXStylusSwitch::send(bool enable)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
        QString::fromLatin1(kInterface), QStringLiteral("SetStylusEnable"));
    call << enable;
    // Keeps the bus from starting the service just for this call.
    call.setAutoStartService(false);
    // The reply is never read: a slow or absent service must not hold the
    // window.
    QDBusConnection::systemBus().call(call, QDBus::NoBlock);
    ++m_sent;
}
