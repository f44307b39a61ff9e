#ifndef MXSINGLEAPPLICATION_H
#define MXSINGLEAPPLICATION_H

#include <QApplication>
#include <QString>
#include <QStringList>

#include <functional>

class MXSingleApplicationPrivate;
class QWidget;

// The program's application object, which keeps one primary process per
// user and id.  The first isRunning() holds the election: the winner listens
// on a local socket in the user's private run-time folder, every later start
// finds it running, hands its messages over with sendMessage() and ends.
//
// Channel: one connection per message; the message's UTF-8 bytes preceded by
// their length as a 32-bit big-endian number; the primary answers "ack" and
// then emits messageReceived() (queued, so a receiver connected before the
// event loop runs gets every message).  The primary never waits for a client:
// a connection lives at most two seconds, one that sends nothing at all for
// half a second is dropped, at most eight are served at once, and one that
// sends more than 64 KiB, ends early, is not UTF-8, holds a NUL or comes from
// another user is closed without an answer.
//
// A run-time folder that is missing, not a directory of this user with mode
// 0700, or a symbolic link is not trusted: the process runs alone (neither
// listens nor sends) and says so on standard error.
class MXSingleApplication : public QApplication
{
    Q_OBJECT
public:
    MXSingleApplication(const QString &id, int &argc, char **argv);
    ~MXSingleApplication() override;

    QString id() const;
    // True when another process of this user serves the id.
    bool isRunning();
    // Sends one message to the running process and waits, at most timeout
    // milliseconds in all, for the connection and its "ack".  False when
    // nothing runs, the message is longer than the channel takes, or no
    // answer came in time.
    bool sendMessage(const QString &message, int timeout = 5000);
    // A later start's whole hand-over: each message in turn (none: the empty
    // one, which raises the running window), each within timeout.  Every
    // message that could not be handed over is named on standard error; the
    // result is the process's exit code, 0 when all arrived, else 1.  each,
    // when given, learns every message's index, outcome and milliseconds.
    using HandOverStep = std::function<void(int index, bool ok, qint64 ms)>;
    int handOver(const QStringList &messages, int timeout = 5000,
        const HandOverStep &each = HandOverStep());

    // The window raised by activateWindow(); with activateOnMessage every
    // received message raises it too.
    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    QWidget *activationWindow() const;

    // Path of the local socket (also when another process listens on it);
    // empty when the process runs alone.  Valid after isRunning().
    QString serverName() const;

public slots:
    // Shows the activation window unminimised, raises and activates it.
    void activateWindow();

signals:
    void messageReceived(const QString &message);

private:
    void elect();

    MXSingleApplicationPrivate *d;
};

#endif // MXSINGLEAPPLICATION_H
