// Hostile servers at full loopback speed: an endless body, plain or
// chunked, must end at the size limit with what the process holds bounded,
// even while the thread that takes the pieces is busy; and a compressed
// body is neither asked for nor inflated.
#include "MXHttpFile.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A server on 127.0.0.1 that answers one request with a header and then
// writes its body as fast as the peer takes it: endless (the piece over and
// over) or once.  It counts what it wrote and tells when the peer stopped
// taking bytes for a whole second.
class FloodServer
{
public:
    FloodServer(const QByteArray &header, const QByteArray &piece, bool endless)
        : m_header(header)
        , m_piece(piece)
        , m_endless(endless)
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr *>(&addr), len) != 0
            || listen(m_listen, 1) != 0
            || getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~FloodServer()
    {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        close(m_listen);
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }
    qint64 sent() const { return m_sent; }
    bool stalled() const { return m_stalled; }
    bool ended() const { return m_ended; }
    QByteArray request() const { return m_stop || m_ended ? m_request : QByteArray(); }

private:
    void run()
    {
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            readRequest(fd);
            bool ok = writeAll(fd, m_header);
            do
                ok = ok && writeAll(fd, m_piece);
            while (ok && m_endless && !m_stop);
            close(fd);
        }
        m_ended = true;
    }
    void readRequest(int fd)
    {
        char buf[4096];
        while (!m_request.contains("\r\n\r\n") && !m_stop) {
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            m_request.append(buf, int(n));
        }
    }
    bool writeAll(int fd, const QByteArray &data)
    {
        qint64 at = 0;
        while (at < data.size() && !m_stop) {
            pollfd p = {fd, POLLOUT, 0};
            const int ready = poll(&p, 1, 1000);
            if (ready == 0) {
                m_stalled = true;
                continue;
            }
            const ssize_t n = ready > 0
                ? send(fd, data.constData() + at, size_t(data.size() - at), MSG_NOSIGNAL | MSG_DONTWAIT)
                : -1;
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            at += n;
            m_sent += n;
        }
        return !m_stop;
    }

    QByteArray m_header, m_piece, m_request;
    bool m_endless;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<qint64> m_sent {0};
    std::atomic<bool> m_stalled {false}, m_stop {false}, m_ended {false};
};

QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

} // namespace

class tst_HttpFlood : public QObject
{
    Q_OBJECT

private slots:
    void endlessBodyStopsAtTheLimit_data();
    void endlessBodyStopsAtTheLimit();
    void compressedBodyIsNotInflated();
};

void tst_HttpFlood::endlessBodyStopsAtTheLimit_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("piece");
    const QByteArray data(256 * 1024, 'x');
    QTest::newRow("plain") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") << data;
    QTest::newRow("chunked")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") << chunk(data);
    QTest::newRow("PDF") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n"
                                       "Connection: close\r\n\r\n%PDF-1.7\n")
                         << data;
}

// The thread that takes the pieces is held up at the first one (as a busy
// program is) until the server has written three times the limit or cannot
// write more; the network thread must not read ahead without bound.
void tst_HttpFlood::endlessBodyStopsAtTheLimit()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, piece);
    const qint64 limit = qint64(16) << 20;
    FloodServer server(header, piece, true);
    MXHttpFile file;
    file.setMemoryLimit(limit);
    QSignalSpy error(&file, &MXHttpFile::openURLError);
    QSignalSpy finished(&file, &MXHttpFile::downloadFinished);
    qint64 handedOn = 0;
    bool held = false;
    connect(&file, &MXHttpFile::downloadAppData, this, [&](const QByteArray &data) {
        handedOn += data.size();
        while (!held && server.sent() < 3 * limit && !server.stalled() && !server.ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        held = true;
    });
    // After a failure the buffer is the download's to free.
    file.downloadFile(server.url("/endless.pdf"), QList<QPair<QString, QString>>());
    QTRY_COMPARE_WITH_TIMEOUT(error.count(), 1, 30000);
    QCOMPARE(finished.count(), 0);
    QVERIFY2(handedOn <= limit, qPrintable(QString::number(handedOn)));
    // What was read ahead of the held thread stays small beside the limit.
    QVERIFY2(server.sent() < 2 * limit, qPrintable(QString::number(server.sent())));
}

// A server that compresses anyway: the body is taken as it came, and a
// small one never grows to what it would inflate to.
void tst_HttpFlood::compressedBodyIsNotInflated()
{
    const QByteArray deflated = qCompress(QByteArray(64 << 20, '\0'), 9).mid(4);
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: "
        + QByteArray::number(deflated.size()) + "\r\n\r\n";
    FloodServer server(header, deflated, false);
    MXHttpFile file;
    file.setMemoryLimit(qint64(8) << 20);
    QSignalSpy error(&file, &MXHttpFile::openURLError);
    QSignalSpy finished(&file, &MXHttpFile::downloadFinished);
    QBuffer *buffer = file.downloadFile(server.url("/zeros.ofd"), QList<QPair<QString, QString>>());
    QTRY_COMPARE_WITH_TIMEOUT(error.count() + finished.count(), 1, 30000);
    // The whole body can reach us before the server has marked its end.
    QTRY_VERIFY_WITH_TIMEOUT(server.ended(), 30000);
    QVERIFY2(server.request().toLower().contains("\r\naccept-encoding: identity\r\n"),
             server.request().constData());
    QCOMPARE(error.count(), 0);
    QVERIFY(buffer);
    QCOMPARE(buffer->data(), deflated);
    delete buffer;
}

QTEST_GUILESS_MAIN(tst_HttpFlood)
#include "tst_httpflood.moc"
