// A small HTTP(S) server for the tests of web documents: it runs in its own
// thread, listens on 127.0.0.1 only, answers each path as the test scripted
// it (status, headers, body in timed pieces, stalls, broken connections)
// and records every request it read (method, path, headers, body).
#ifndef HTTPTESTSERVER_H
#define HTTPTESTSERVER_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace HttpTest {

// How one path is answered.
struct Reply
{
    QByteArray status = "200 OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QList<QByteArray> pieces; // the body, written piece by piece
    int firstDelay = 0; // ms before the status line
    int pieceDelay = 0; // ms before each piece
    bool contentLength = true; // announce the whole body's length
    int breakAfter = -1; // drop the connection after this many pieces
    bool breakHeld = false; // and only once the test calls Server::releaseBreaks()
    bool stall = false; // after the pieces, keep the connection and send nothing
    bool silent = false; // never answer at all
    qint64 bytesPerSecond = 0; // write the pieces at this rate (in 50 ms slices)
    bool held = false; // answer only once the test calls Server::releaseHeld()
    int holdAfter = -1; // after this many pieces, write the rest only once the test calls releaseHeld()

    static Reply ok(const QByteArray &body, int pieces = 1, int pieceDelay = 0)
    {
        Reply r;
        const int step = pieces > 0 ? (body.size() + pieces - 1) / pieces : body.size();
        for (int at = 0; at < body.size(); at += qMax(1, step))
            r.pieces << body.mid(at, step);
        r.pieceDelay = pieceDelay;
        return r;
    }
    static Reply answer(const QByteArray &line, const QByteArray &body = QByteArray())
    {
        Reply r;
        r.status = line;
        if (!body.isEmpty())
            r.pieces << body;
        return r;
    }
};

struct Request
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QByteArray();
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

class Server
{
public:
    // With a certificate and key (PEM) the server speaks TLS only.
    explicit Server(
        const QByteArray &certificatePem = QByteArray(), const QByteArray &keyPem = QByteArray())
        : m_tls(!certificatePem.isEmpty())
    {
        m_thread.start();
        m_home = new QObject;
        m_home->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_home,
            [this, certificatePem, keyPem] {
                m_server = new Listener(this, certificatePem, keyPem);
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }

    ~Server()
    {
        QMetaObject::invokeMethod(
            m_home, [this] { delete m_home; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    QString url(const QString &target) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(m_tls ? "https" : "http")
            .arg(m_port)
            .arg(target);
    }

    // Answers requests whose path (without query) is `path`; anything
    // else gets 404.
    void route(const QByteArray &path, const Reply &reply)
    {
        QMutexLocker lock(&m_mutex);
        m_routes[path] = reply;
    }
    // Answers requests whose path is `path` with what `make` gives for
    // each request, as a server that reads its parameters does.  `make`
    // runs on the server's thread.
    void routeBy(const QByteArray &path, const std::function<Reply(const Request &)> &make)
    {
        QMutexLocker lock(&m_mutex);
        m_makers[path] = make;
    }
    // Reads request bodies `bytes` at a time, every `interval` ms.
    void setSlowReading(int bytes, int interval)
    {
        QMutexLocker lock(&m_mutex);
        m_slowBytes = bytes;
        m_slowInterval = interval;
    }
    // With slow reading: reads nothing more of any request until
    // releaseReading(), as a server that has stopped reading does (what
    // the client writes meanwhile waits in the connection).
    void holdReading()
    {
        QMutexLocker lock(&m_mutex);
        m_readingHeld = true;
    }
    void releaseReading()
    {
        QMutexLocker lock(&m_mutex);
        m_readingHeld = false;
    }
    // Answers every request held so far (see Reply::held), as its reply
    // says otherwise.
    void releaseHeld()
    {
        QMetaObject::invokeMethod(
            m_home,
            [this] {
                const QList<QPair<QPointer<QSslSocket>, Reply>> held = m_held;
                m_held.clear();
                for (auto entry : held) {
                    entry.second.held = false;
                    if (entry.first)
                        answer(entry.first, entry.second);
                }
                const QList<std::function<void()>> rests = m_heldRests;
                m_heldRests.clear();
                for (const auto &rest : rests)
                    rest();
            },
            Qt::BlockingQueuedConnection);
    }
    // Drops every connection held before its drop (see Reply::breakHeld):
    // a drop that comes before the client has read what came first takes
    // those bytes with it.
    void releaseBreaks()
    {
        QMetaObject::invokeMethod(
            m_home,
            [this] {
                const QList<QPointer<QSslSocket>> breaks = m_breaks;
                m_breaks.clear();
                for (const QPointer<QSslSocket> &socket : breaks)
                    if (socket)
                        socket->abort();
            },
            Qt::BlockingQueuedConnection);
    }
    QList<Request> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }
    int connections() const
    {
        QMutexLocker lock(&m_mutex);
        return m_connections;
    }
    // Connections closed by the client (or by the server after answering).
    int closedConnections() const
    {
        QMutexLocker lock(&m_mutex);
        return m_closed;
    }

private:
    class Listener : public QTcpServer
    {
    public:
        Listener(Server *owner, const QByteArray &cert, const QByteArray &key)
            : QTcpServer(owner->m_home)
            , m_owner(owner)
            , m_cert(cert, QSsl::Pem)
            , m_key(loadKey(key))
        {
        }

    protected:
        static QSslKey loadKey(const QByteArray &pem)
        {
            QSslKey key(pem, QSsl::Rsa, QSsl::Pem);
            return key.isNull() ? QSslKey(pem, QSsl::Ec, QSsl::Pem) : key;
        }

        void incomingConnection(qintptr descriptor) override
        {
            QSslSocket *socket = new QSslSocket(this);
            socket->setSocketDescriptor(descriptor);
            m_owner->serve(socket);
            if (!m_cert.isNull()) {
                socket->setLocalCertificate(m_cert);
                socket->setPrivateKey(m_key);
                socket->startServerEncryption();
            }
        }

    private:
        Server *m_owner;
        QSslCertificate m_cert;
        QSslKey m_key;
    };

    struct Connection
    {
        QByteArray in;
        bool headerDone = false;
        qint64 bodyLength = 0;
        Request request;
        bool answered = false;
    };

    void serve(QSslSocket *socket)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_connections++;
        }
        auto state = std::make_shared<Connection>();
        int slowBytes, slowInterval;
        {
            QMutexLocker lock(&m_mutex);
            slowBytes = m_slowBytes;
            slowInterval = m_slowInterval;
        }
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] {
            {
                QMutexLocker lock(&m_mutex);
                m_closed++;
            }
            socket->deleteLater();
        });
        if (slowBytes > 0) {
            socket->setReadBufferSize(slowBytes);
            QTimer *reader = new QTimer(socket);
            QObject::connect(reader, &QTimer::timeout, socket, [this, socket, state, slowBytes] {
                {
                    QMutexLocker lock(&m_mutex);
                    if (m_readingHeld)
                        return;
                }
                take(socket, state, socket->read(slowBytes));
            });
            reader->start(slowInterval);
        } else {
            QObject::connect(socket, &QIODevice::readyRead, socket,
                [this, socket, state] { take(socket, state, socket->readAll()); });
        }
    }

    void take(QSslSocket *socket, const std::shared_ptr<Connection> &c, const QByteArray &bytes)
    {
        if (c->answered || bytes.isEmpty())
            return;
        c->in += bytes;
        if (!c->headerDone) {
            const int end = c->in.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = c->in.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            c->request.method = first.value(0);
            c->request.target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const int colon = line.indexOf(':');
                if (colon > 0)
                    c->request.headers
                        << qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
            }
            c->bodyLength = c->request.header("Content-Length").toLongLong();
            c->in = c->in.mid(end + 4);
            c->headerDone = true;
        }
        if (c->in.size() < c->bodyLength)
            return;
        c->request.body = c->in.left(int(c->bodyLength));
        c->answered = true;
        Reply reply;
        {
            QMutexLocker lock(&m_mutex);
            m_requests << c->request;
            QByteArray path = c->request.target;
            const int q = path.indexOf('?');
            if (q >= 0)
                path.truncate(q);
            const auto maker = m_makers.constFind(path);
            reply = maker != m_makers.constEnd() ? (*maker)(c->request)
                                                 : m_routes.value(path, Reply::answer("404 Not Found", "no such path"));
        }
        answer(socket, reply);
    }

    void answer(QSslSocket *socket, const Reply &reply)
    {
        if (reply.silent)
            return;
        QPointer<QSslSocket> guard(socket);
        if (reply.held) {
            m_held << qMakePair(guard, reply);
            return;
        }
        QTimer::singleShot(reply.firstDelay, socket, [this, guard, reply] {
            if (!guard)
                return;
            qint64 total = 0;
            for (const QByteArray &piece : reply.pieces)
                total += piece.size();
            QByteArray head = "HTTP/1.1 " + reply.status + "\r\nConnection: close\r\n";
            for (const auto &h : reply.headers)
                head += h.first + ": " + h.second + "\r\n";
            if (reply.contentLength)
                head += "Content-Length: " + QByteArray::number(total) + "\r\n";
            guard->write(head + "\r\n");
            QList<QByteArray> pieces = reply.pieces;
            if (reply.bytesPerSecond > 0) {
                const QByteArray all = pieces.isEmpty() ? QByteArray() : QByteArray(pieces.join());
                pieces.clear();
                const int slice = int(qMax<qint64>(1, reply.bytesPerSecond / 20));
                for (int at = 0; at < all.size(); at += slice)
                    pieces << all.mid(at, slice);
            }
            const int delay = reply.bytesPerSecond > 0 ? 50 : reply.pieceDelay;
            writePieces(guard, pieces, 0, delay, reply);
        });
    }

    void writePieces(QPointer<QSslSocket> socket, const QList<QByteArray> &pieces, int index,
        int delay, const Reply &reply)
    {
        if (!socket)
            return;
        if (reply.breakAfter >= 0 && index >= reply.breakAfter) {
            if (reply.breakHeld) {
                m_breaks << socket;
                return;
            }
            QTimer::singleShot(delay, socket, [socket] {
                if (socket)
                    socket->abort();
            });
            return;
        }
        if (index >= pieces.size()) {
            if (!reply.stall)
                socket->disconnectFromHost();
            return;
        }
        if (reply.holdAfter >= 0 && index == reply.holdAfter) {
            Reply rest = reply;
            rest.holdAfter = -1;
            m_heldRests << [this, socket, pieces, index, delay, rest] { writePieces(socket, pieces, index, delay, rest); };
            return;
        }
        QTimer::singleShot(delay, socket, [this, socket, pieces, index, delay, reply] {
            if (!socket)
                return;
            socket->write(pieces.at(index));
            socket->flush();
            writePieces(socket, pieces, index + 1, delay, reply);
        });
    }

    const bool m_tls;
    QThread m_thread;
    QObject *m_home = nullptr;
    Listener *m_server = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QMap<QByteArray, Reply> m_routes;
    QMap<QByteArray, std::function<Reply(const Request &)>> m_makers;
    QList<Request> m_requests;
    // Held answers, touched on the server's thread only.
    QList<QPair<QPointer<QSslSocket>, Reply>> m_held;
    QList<std::function<void()>> m_heldRests; // of replies held part way (Reply::holdAfter)
    // Connections waiting for their drop, touched on the server's thread only.
    QList<QPointer<QSslSocket>> m_breaks;
    int m_slowBytes = 0;
    int m_slowInterval = 0;
    bool m_readingHeld = false;
    int m_connections = 0;
    int m_closed = 0;
};

// The parts of a multipart/form-data body, in order: each with its raw
// header block and its body.
struct Part
{
    QByteArray headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : headers.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }
};

inline QList<Part> multipartParts(const Request &request)
{
    QList<Part> parts;
    const QByteArray type = request.header("Content-Type");
    const int at = type.indexOf("boundary=");
    if (at < 0)
        return parts;
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray &body = request.body;
    int pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF
        const int next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            break;
        const QByteArray whole = body.mid(pos, next - pos);
        const int split = whole.indexOf("\r\n\r\n");
        parts << Part {whole.left(split), whole.mid(split + 4)};
        pos = next + 2;
    }
    return parts;
}

} // namespace HttpTest

#endif // HTTPTESTSERVER_H
