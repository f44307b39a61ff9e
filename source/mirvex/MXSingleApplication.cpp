/*
 * Elects one process to own the program's window and has later starts pass it their files. The
 * first isRunning() or sendMessage() runs elect(), which tries a lock file in the run-time folder:
 * the holder listens on a socket beside it, a start that finds the lock held becomes a sender, and
 * one that cannot use the folder, lock or socket runs alone. handOver() sends its messages one by
 * one, each on its own connection. In the holder they come out of messageReceived and may bring
 * the activation window forward.
 */
#include "MXSingleApplication.h"

#include "MXInstanceChannel.h"
#include "MXInstanceServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

class MXSingleApplicationPrivate
{
public:
    QString id;
    bool elected = false;
    bool running = false;
    QString socketPath;
    QLockFile *lock = nullptr;
    MXInstanceServer *server = nullptr;
    QPointer<QWidget> window;
    bool activateOnMessage = false;
};

namespace {

void warnAlone(const QString &why)
{
    std::fprintf(stderr, "mirvex: %s; this start runs alone and does not hand its files over\n",
        qPrintable(why));
}

// The run-time folder is trusted only as the user's own private directory:
// a link could point anywhere, and a folder others may enter lets them
// replace the socket.
bool isPrivateFolder(const QString &folder, QString *why)
{
    // lstat() describes a link itself; stat() would follow it, and the check for links below could
    // not see one.
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        *why = QStringLiteral("the run-time folder %1 cannot be read").arg(folder);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        *why = QStringLiteral("the run-time folder %1 is a symbolic link").arg(folder);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 0777) != 0700) {
        *why = QStringLiteral("the run-time folder %1 is not a private folder of this user")
                   .arg(folder);
        return false;
    }
    return true;
}

int remaining(const QElapsedTimer &clock, int timeout)
{
    // Never negative, as Qt's wait functions take -1 as no time limit: 1200 ms into a timeout of
    // 1000 gives 0.
    return int(qMax<qint64>(0, timeout - clock.elapsed()));
}

} // namespace

MXSingleApplication::MXSingleApplication(const QString &id, int &argc, char **argv)
    : QApplication(argc, argv)
    , d(new MXSingleApplicationPrivate)
{
    d->id = id;
}

MXSingleApplication::~MXSingleApplication()
{
    // The server goes first, while the lock is still held, so its socket is closed before a new
    // start can take the lock and listen at the same path.
    delete d->server;
    if (d->lock)
        d->lock->unlock();
    delete d->lock;
    delete d;
}

QString MXSingleApplication::id() const
{
    return d->id;
}

QString MXSingleApplication::serverName() const
{
    return d->socketPath;
}

bool MXSingleApplication::isRunning()
{
    if (!d->elected)
        elect();
    return d->running;
}

void MXSingleApplication::elect()
{
    // Set before the early returns, so the election runs and warns once; its result stays even if
    // the holder ends later.
    d->elected = true;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QString why;
    if (folder.isEmpty()) {
        warnAlone(QStringLiteral("there is no run-time folder"));
        return;
    }
    if (!isPrivateFolder(folder, &why)) {
        warnAlone(why);
        return;
    }

    const QString path = folder + QLatin1Char('/') + MXInstanceChannel::socketName(d->id);
    d->lock = new QLockFile(path + QStringLiteral(".lock"));
    // Age never makes the lock stale; a holder that died does (the lock
    // names its process).
    d->lock->setStaleLockTime(0);
    if (d->lock->tryLock(0)) {
        d->server = new MXInstanceServer;
        // Queued, so receivers run after the connection's read handler has returned and not inside
        // it.
        connect(d->server, &MXInstanceServer::messageReceived, this,
            &MXSingleApplication::messageReceived, Qt::QueuedConnection);
        if (!d->server->listen(path)) {
            warnAlone(QStringLiteral("cannot listen at %1").arg(path));
            delete d->server;
            d->server = nullptr;
            return;
        }
        d->socketPath = path;
        return;
    }
    // LockFailedError means that another process holds the lock. Other errors say nothing about a
    // running program, so this start goes on alone.
    if (d->lock->error() != QLockFile::LockFailedError) {
        warnAlone(QStringLiteral("cannot use the lock file %1.lock").arg(path));
        return;
    }
    d->socketPath = path;
    d->running = true;
}

// Blocks the caller, with one clock for connecting, writing and the answer together. True means
// that the message arrived well formed, not that its file opened.
bool MXSingleApplication::sendMessage(const QString &message, int timeout)
{
    if (!isRunning())
        return false;
    const QByteArray frame = MXInstanceChannel::frame(message);
    // Empty only for a message over the limit: an empty message still has its 4-byte prefix and is
    // sent.
    if (frame.isEmpty())
        return false;

    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    // The primary may have won the election and not be listening yet.
    for (;;) {
        socket.connectToServer(d->socketPath);
        if (socket.waitForConnected(remaining(clock, timeout)))
            break;
        socket.abort();
        if (remaining(clock, timeout) == 0)
            return false;
        QThread::msleep(qMin(50, remaining(clock, timeout)));
    }
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining(clock, timeout)))
            return false;
    }
    QByteArray answer;
    while (answer.size() < MXInstanceChannel::ack().size()) {
        // The answer may already be buffered from the waits above; waiting for new bytes would
        // then run into the timeout.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining(clock, timeout)))
            return false;
        answer += socket.read(MXInstanceChannel::ack().size() - answer.size());
    }
    return answer == MXInstanceChannel::ack();
}

int MXSingleApplication::handOver(
    const QStringList &messages, int timeout, const HandOverStep &each)
{
    // Without messages one empty message is sent, so the running program still hears of this
    // start.
    const QStringList all = messages.isEmpty() ? QStringList {QString()} : messages;
    int failed = 0;
    for (int i = 0; i < all.size(); ++i) {
        const QString &message = all.at(i);
        QElapsedTimer clock;
        clock.start();
        // Each message gets the full timeout, so three that time out at 1000 ms take about 3
        // seconds; a failure does not stop the rest.
        const bool ok = sendMessage(message, timeout);
        if (each)
            each(i, ok, clock.elapsed());
        if (ok)
            continue;
        ++failed;
        if (message.isEmpty())
            std::fprintf(stderr, "mirvex: the running program did not answer\n");
        else
            std::fprintf(stderr, "mirvex: could not hand %s over to the running program\n",
                qPrintable(message));
    }
    return failed == 0 ? 0 : 1;
}

void MXSingleApplication::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    // The old connection goes first, so repeated calls do not activate the window twice per
    // message.
    if (d->activateOnMessage)
        disconnect(this, &MXSingleApplication::messageReceived, this,
            &MXSingleApplication::activateWindow);
    d->window = window;
    d->activateOnMessage = activateOnMessage;
    if (activateOnMessage)
        connect(this, &MXSingleApplication::messageReceived, this,
            &MXSingleApplication::activateWindow);
}

QWidget *MXSingleApplication::activationWindow() const
{
    return d->window;
}

void MXSingleApplication::activateWindow()
{
    QWidget *window = d->window;
    if (!window)
        return;
    // Clears just this bit, so a maximised window comes back maximised.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
