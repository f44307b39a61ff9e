#ifndef MXINSTANCESERVER_H
#define MXINSTANCESERVER_H

#include <QObject>
#include <QSet>
#include <QString>

class MXInstanceConnection;
class QLocalServer;

// The primary process's end of the single-instance channel: accepts local
// connections and reads one message from each without ever waiting for a
// client (MXInstanceChannel gives the wire form and the limits).
class MXInstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit MXInstanceServer(QObject *parent = nullptr);
    ~MXInstanceServer() override;

    // Listens at path (a stale socket there is removed first: the caller
    // holds the lock that makes it ours), readable and writable by this user
    // alone.  False when it cannot listen.
    bool listen(const QString &path);
    // How long a connection taken from now on may last in all,
    // kConnectionTimeoutMs unless set; one that stays silent is dropped
    // long before, whatever this time.  Tests lengthen it so that a
    // silent connection's drop cannot be told from the end of its time by
    // a loaded machine's delays.
    void setConnectionTime(int ms) { m_connectionTime = ms; }

signals:
    // A well-formed message from a process of this user, after its "ack".
    void messageReceived(const QString &message);

private slots:
    void takeConnections();
    void onConnectionFinished(MXInstanceConnection *connection);

private:
    QLocalServer *m_server = nullptr;
    QSet<MXInstanceConnection *> m_active;
    int m_connectionTime;
};

// One accepted connection: a state machine driven by readyRead that reads
// the length, then the body, answers and closes; or closes without an answer
// on any fault or when its time is up.
class MXInstanceConnection : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the socket (it becomes a child); the connection
    // lasts at most connectionTime milliseconds.
    MXInstanceConnection(class QLocalSocket *socket, int connectionTime, QObject *parent = nullptr);

    void start();

signals:
    void messageRead(const QString &message);
    // Emitted once, whatever the outcome; the server deletes it later.
    void finished(MXInstanceConnection *connection);

private slots:
    void onReadyRead();
    void abandon();

private:
    bool peerIsThisUser() const;
    void finish();

    class QLocalSocket *m_socket = nullptr;
    class QTimer *m_timer = nullptr;
    int m_connectionTime;
    QByteArray m_buffer;
    qint64 m_expected = -1; // body length once the prefix is read
    bool m_heard = false; // a first byte came
    bool m_done = false;
};

#endif // MXINSTANCESERVER_H
