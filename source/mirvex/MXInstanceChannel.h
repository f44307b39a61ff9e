#ifndef MXINSTANCECHANNEL_H
#define MXINSTANCECHANNEL_H

#include <QByteArray>
#include <QString>

// The wire form of the single-instance channel, shared by the sender and the
// primary's server.
namespace MXInstanceChannel {

// Longest message body the primary reads.
constexpr int kMaxMessageBytes = 64 * 1024;
// How long one connection may take from acceptance to its last byte.
constexpr int kConnectionTimeoutMs = 2000;
// How long a connection may stay silent after its acceptance: a sender
// writes its message at once, and a silent one holds a slot that later
// starts wait for.
constexpr int kFirstByteTimeoutMs = 500;
// Connections served at once; later ones wait in the server's queue.
constexpr int kMaxConnections = 8;

inline QByteArray ack()
{
    return QByteArrayLiteral("ack");
}

// Length prefix and body of one message; empty for a body that is too long.
QByteArray frame(const QString &message);

// The body as text: false for bytes that are not valid UTF-8 or hold a NUL.
bool decode(const QByteArray &body, QString *message);

// "mirvex-" and the first 8 hexadecimal digits of the SHA-1 of the id: the
// name of the socket, and with ".lock" of the lock file, in the run-time
// folder.
QString socketName(const QString &id);

} // namespace MXInstanceChannel

#endif // MXINSTANCECHANNEL_H
