/*
 * Receives messages from later starts over a local socket, driven by the event loop and without
 * blocking. The server wraps each accepted socket in a connection object, which checks the peer's
 * user, reads a 4-byte length and the body, answers, and reports back through messageRead and
 * finished. A finished connection frees its slot and makes the server look at its queue again.
 * Success and failure both end in finish(), which m_done lets through once.
 */
#include "MXInstanceServer.h"

#include "MXInstanceChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

using namespace MXInstanceChannel;

// --- Server ---------------------------------------------------------------------

MXInstanceServer::MXInstanceServer(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
    , m_connectionTime(kConnectionTimeoutMs)
{
    // Must be set before listen(), which creates the socket with these rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &MXInstanceServer::takeConnections);
}

MXInstanceServer::~MXInstanceServer()
{
    m_server->close();
}

bool MXInstanceServer::listen(const QString &path)
{
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

void MXInstanceServer::takeConnections()
{
    // Connections beyond the limit wait in the server's queue (and, once it
    // is full, in the system's) until a slot frees.
    while (m_active.size() < kMaxConnections && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        auto *connection = new MXInstanceConnection(socket, m_connectionTime, this);
        m_active.insert(connection);
        connect(connection, &MXInstanceConnection::messageRead, this,
            &MXInstanceServer::messageReceived);
        // Queued, since finished can be emitted inside start() or the connection's own read
        // handler: takeConnections() must not run again while such a call is still on the stack.
        connect(connection, &MXInstanceConnection::finished, this,
            &MXInstanceServer::onConnectionFinished, Qt::QueuedConnection);
        connection->start();
    }
}

void MXInstanceServer::onConnectionFinished(MXInstanceConnection *connection)
{
    if (m_active.remove(connection))
        connection->deleteLater();
    takeConnections();
}

// --- One connection ---------------------------------------------------------------

MXInstanceConnection::MXInstanceConnection(QLocalSocket *socket, int connectionTime, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_timer(new QTimer(this))
    , m_connectionTime(connectionTime)
{
    m_socket->setParent(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kFirstByteTimeoutMs);
}

void MXInstanceConnection::start()
{
    connect(m_timer, &QTimer::timeout, this, &MXInstanceConnection::abandon);
    connect(m_socket, &QLocalSocket::readyRead, this, &MXInstanceConnection::onReadyRead);
    connect(m_socket, &QLocalSocket::disconnected, this, &MXInstanceConnection::abandon);
    if (!peerIsThisUser()) {
        abandon();
        return;
    }
    m_timer->start();
    // Bytes may have arrived before the connection was taken.
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
}

bool MXInstanceConnection::peerIsThisUser() const
{
    const qintptr fd = m_socket->socketDescriptor();
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    if (fd < 0 || getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0
        || size != sizeof peer)
        return false;
    return peer.uid == geteuid();
}

void MXInstanceConnection::onReadyRead()
{
    if (m_done)
        return;
    // The first bytes earn the rest of the connection's time.
    if (!m_heard && m_socket->bytesAvailable() > 0) {
        m_heard = true;
        // With the default 2000 ms the timer restarts at 1500: a first byte at 500 ms gives an end
        // at 2000, one at 100 ms an end at 1600.
        m_timer->start(qMax(0, m_connectionTime - kFirstByteTimeoutMs));
    }
    if (m_expected < 0) {
        // The prefix may come in pieces: after 3 bytes the next call asks for 1 more, so body
        // bytes never enter the prefix.
        m_buffer += m_socket->read(4 - m_buffer.size());
        if (m_buffer.size() < 4)
            return;
        // The field is 64 bits wide, so a prefix of FF FF FF FF stays positive and fails the limit
        // below instead of looking like a length not yet read.
        m_expected = qFromBigEndian<quint32>(m_buffer.constData());
        m_buffer.clear();
        if (m_expected > kMaxMessageBytes) {
            abandon();
            return;
        }
    }
    // A length of 0 is complete at once and gives an empty message.
    m_buffer += m_socket->read(m_expected - m_buffer.size());
    if (m_buffer.size() < m_expected)
        return;
    // Anything after the body is not part of the channel.
    QString message;
    if (m_socket->bytesAvailable() > 0 || !decode(m_buffer, &message)) {
        abandon();
        return;
    }
    // Written and flushed before messageRead is emitted, so the sender need not wait for what the
    // receivers do.
    m_socket->write(ack());
    m_socket->flush();
    emit messageRead(message);
    finish();
}

void MXInstanceConnection::abandon()
{
    if (m_done)
        return;
    m_socket->abort();
    finish();
}

void MXInstanceConnection::finish()
{
    // abort() can emit disconnected, which enters abandon() again and finishes there; the outer
    // call then stops here, so finished is emitted once.
    if (m_done)
        return;
    m_done = true;
    m_timer->stop();
    // The answer, if any, goes out before the connection closes.
    m_socket->disconnectFromServer();
    emit finished(this);
}
