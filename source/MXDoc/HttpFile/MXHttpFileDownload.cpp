// Downloads of MXHttpFilePrivate: into memory (pieces handed on as they
// arrive) or into a local file, and the name the server gives the file.

#include "MXHttpFile_p.h"

#include "MXFileDialog.h"
#include "MXWebAddress.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QUrl>

#define MXDOC_LOG_SOURCE "MXHttpFile"
#include "MXDocLog_p.h"

namespace {

// What the network thread may read ahead of us.  Without a bound it reads
// as fast as a local server sends, whatever the size limit, while this
// thread is busy with the pieces it already has.
const qint64 kReadAhead = qint64(1) << 20;

bool isSuccessStatus(QNetworkReply *reply)
{
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !code.isValid() || (code.toInt() >= 200 && code.toInt() < 300);
}

// Whether something at path that is no regular file (a FIFO, a device, a
// socket) would be replaced by the downloaded file: it is left alone, as
// the document's own save leaves it.  A folder refuses the write itself.
bool wouldReplaceSpecialFile(const QString &path)
{
    const QFileInfo target(path);
    return target.exists() && !target.isFile() && !target.isDir();
}

} // namespace

QBuffer *MXHttpFilePrivate::downloadFile(
    const QString &url, const QList<QPair<QString, QString>> &headers)
{
    MXDOC_DEBUG("downloadFile",
        QStringLiteral("MXHttpFilePrivate downloadFile(%1)").arg(MXDoc_addressForLog(url)));
    if (!m_buffer && !m_file) {
        m_buffer = new QBuffer();
        m_bufferGiven = false;
    }
    QPointer<QBuffer> buffer = m_buffer;
    if (!download(url, headers) || !buffer)
        return nullptr;
    m_bufferGiven = true;
    return buffer;
}

bool MXHttpFilePrivate::downloadFile(const QString &url, const QString &localPath)
{
    MXDOC_DEBUG("downloadFile",
        QStringLiteral("MXHttpFilePrivate downloadFile(%1,%2)")
            .arg(MXDoc_addressForLog(url), localPath));
    if (!MXDoc_isWebAddress(url)) {
        MXDOC_INFO("downloadFile",
            QStringLiteral("MXHttpFilePrivate downloadFile(%1,%2) refused address")
                .arg(MXDoc_addressForLog(url), localPath));
        m_status = 2;
        return false;
    }
    if (!m_buffer && !m_file) {
        if (wouldReplaceSpecialFile(localPath)) {
            MXDOC_INFO("downloadFile",
                QStringLiteral("MXHttpFilePrivate downloadFile(%1,%2) refused: %3")
                    .arg(MXDoc_addressForLog(url), localPath, MXUtil_notRegularText(localPath)));
            m_status = 2;
            return false;
        }
        // The target is written through a temporary file that replaces it
        // only when the whole body has arrived.
        m_file = new QSaveFile(localPath, this);
        if (!m_file->open(QIODevice::WriteOnly)) {
            MXDOC_INFO("downloadFile",
                QStringLiteral("MXHttpFilePrivate downloadFile(%1,%2) open file fail")
                    .arg(MXDoc_addressForLog(url), localPath));
            delete m_file;
            m_file = nullptr;
            return false;
        }
    }
    return download(url, QList<QPair<QString, QString>>());
}

bool MXHttpFilePrivate::download(const QString &url, const QList<QPair<QString, QString>> &headers)
{
    m_address = url;
    const QString shown = MXDoc_addressForLog(url);
    if (!MXDoc_isWebAddress(url)) {
        // Only web addresses are fetched: no file, ftp or data road here.
        MXDOC_INFO("download",
            QStringLiteral("MXHttpFilePrivate download(%1) refused address").arg(shown));
        m_status = 2;
        releaseSinks();
        return false;
    }
    const QNetworkRequest request = makeRequest(url, headers);
    m_downloadName.clear();
    m_status = 0;
    m_received = 0;
    m_downloadEnded = false;
    QNetworkReply *reply = manager()->get(request);
    reply->setReadBufferSize(kReadAhead);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, &MXHttpFilePrivate::onDownloadReplyFinished);
    connect(reply, &QNetworkReply::downloadProgress, this, &MXHttpFilePrivate::onDownloadProgress);
    connect(reply, &QNetworkReply::readyRead, this, &MXHttpFilePrivate::onReadyRead);
    watchActivity(reply);

    if (!waitForAnswer())
        return false;
    if (m_status == 2) {
        MXDOC_DEBUG(
            "download", QStringLiteral("MXHttpFilePrivate download(%1) reply error").arg(shown));
        return false;
    }
    MXDOC_DEBUG("download", QStringLiteral("MXHttpFilePrivate download(%1) success").arg(shown));
    return true;
}

void MXHttpFilePrivate::onReadyRead()
{
    QNetworkReply *reply = m_reply;
    if (!reply || m_downloadEnded)
        return;
    // A redirection or an error page is not the document: its body is
    // neither kept nor handed on.
    if (!isSuccessStatus(reply)) {
        failDownload(QStringLiteral("HTTP status %1")
                         .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        return;
    }
    // An announced size over the cap fails at the first bytes, before the
    // document is handed out, whenever the progress report comes.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!m_file && announced.isValid() && announced.toLongLong() > m_memoryLimit) {
        failDownload(QStringLiteral("%1 bytes announced").arg(announced.toLongLong()));
        return;
    }
    m_status = 1;
    if (m_downloadName.isEmpty())
        m_downloadName = parseDownloadFileName();
    const QByteArray piece = reply->readAll();
    MXDOC_DEBUG("onReadyRead",
        QStringLiteral("MXHttpFilePrivate onReadyRead() data length:%1").arg(piece.size()));
    if (!m_file && m_received + piece.size() > m_memoryLimit) {
        failDownload(QStringLiteral("more than %1 bytes").arg(m_memoryLimit));
        return;
    }
    m_received += piece.size();
    if (m_buffer)
        m_buffer->buffer().append(piece);
    if (m_file && m_file->write(piece) != piece.size()) {
        failDownload(QStringLiteral("cannot write %1").arg(m_file->fileName()));
        return;
    }
    QPointer<MXHttpFilePrivate> self(this);
    emit q_ptr->downloadAppData(piece);
    if (self)
        emit stopWaiting();
}

void MXHttpFilePrivate::onDownloadProgress(qint64 received, qint64 total)
{
    MXDOC_DEBUG("onDownloadProgress",
        QStringLiteral("MXHttpFilePrivate onDownloadProgress(%1,%2)").arg(received).arg(total));
    if (m_downloadEnded)
        return;
    // The announced size alone can tell that an in-memory download will
    // not fit; so can what has come so far, before it is read.
    if (!m_file && total > m_memoryLimit) {
        failDownload(QStringLiteral("%1 bytes announced").arg(total));
        return;
    }
    if (!m_file && received > m_memoryLimit) {
        failDownload(QStringLiteral("more than %1 bytes").arg(m_memoryLimit));
        return;
    }
    if (total > 0)
        emit q_ptr->downloadProgress(float(double(received) / double(total)));
}

void MXHttpFilePrivate::onDownloadReplyFinished()
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply || m_downloadEnded)
        return;
    MXDOC_DEBUG("onDownloadReplyFinished",
        QStringLiteral("MXHttpFilePrivate onDownloadReplyFinished():%1").arg(int(reply->error())));
    if (reply->error() != QNetworkReply::NoError || !isSuccessStatus(reply)) {
        // Qt's error text repeats the address: the log gets the codes only.
        failDownload(QStringLiteral("network error %1, HTTP status %2")
                         .arg(int(reply->error()))
                         .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        return;
    }
    // An empty body is no document (and for a file, no reason to replace
    // the old one).
    if (m_received == 0) {
        failDownload(QStringLiteral("empty body"));
        return;
    }
    if (m_file && wouldReplaceSpecialFile(m_file->fileName())) {
        failDownload(MXUtil_notRegularText(m_file->fileName()));
        return;
    }
    if (m_file && !m_file->commit()) {
        failDownload(QStringLiteral("cannot write %1").arg(m_file->fileName()));
        return;
    }
    delete m_file;
    m_file = nullptr;
    if (m_buffer)
        m_buffer->close();
    m_downloadEnded = true;
    m_status = 3;
    reply->deleteLater();
    QPointer<MXHttpFilePrivate> self(this);
    emit q_ptr->downloadFinished();
    if (self)
        emit stopWaiting();
}

void MXHttpFilePrivate::failDownload(const QString &why)
{
    if (m_downloadEnded)
        return;
    MXDOC_INFO("failDownload",
        QStringLiteral("MXHttpFilePrivate download(%1) failed: %2")
            .arg(MXDoc_addressForLog(m_address), why));
    m_downloadEnded = true;
    m_status = 2;
    releaseSinks();
    if (QNetworkReply *reply = m_reply) {
        // Deleting the reply closes its connection; aborting it would make
        // Qt report a second error for a reply that already failed.
        reply->disconnect(this);
        reply->deleteLater();
        m_reply = nullptr;
    }
    QPointer<MXHttpFilePrivate> self(this);
    emit q_ptr->openURLError();
    if (self)
        emit stopWaiting();
}

void MXHttpFilePrivate::releaseSinks()
{
    // The buffer is the caller's once handed out, but after a failure it
    // holds nothing worth keeping (the caller may still be using it now);
    // a file not committed is discarded.
    if (m_buffer && m_bufferGiven)
        m_buffer->deleteLater();
    else
        delete m_buffer;
    m_buffer = nullptr;
    if (m_file) {
        m_file->cancelWriting();
        delete m_file;
        m_file = nullptr;
    }
}

QString MXHttpFilePrivate::parseDownloadFileName()
{
    const QUrl url(m_address);
    const QString path = url.path(QUrl::FullyDecoded);
    const QString urlName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = urlName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : urlName.mid(dot + 1);
    static const QStringList documentSuffixes = {QStringLiteral("ofd"), QStringLiteral("pdf"),
        QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("bmp")};
    if (documentSuffixes.contains(suffix)) {
        MXDOC_DEBUG("parseDownloadFileName",
            QStringLiteral("MXHttpFilePrivate parseDownloadFileName() local file:%1").arg(urlName));
        return MXDoc_safeFileName(urlName);
    }
    const QByteArray header = m_reply ? m_reply->rawHeader("Content-Disposition") : QByteArray();
    const int at = header.indexOf("filename=");
    if (at < 0) {
        MXDOC_DEBUG("parseDownloadFileName",
            QStringLiteral("MXHttpFilePrivate parseDownloadFileName() no Content-Disposition"));
        return QString();
    }
    const QByteArray rest = header.mid(at + 9);
    if (rest.isEmpty()) {
        MXDOC_DEBUG("parseDownloadFileName",
            QStringLiteral("MXHttpFilePrivate parseDownloadFileName() no filename"));
        return QString();
    }
    QByteArray value;
    if (rest.startsWith('"')) {
        const int close = rest.indexOf('"', 1);
        if (close < 0)
            return QString(); // tried again with the next piece
        value = rest.mid(1, close - 1);
    } else {
        const int semicolon = rest.indexOf(';');
        value = semicolon < 0 ? rest : rest.left(semicolon);
    }
    MXDOC_DEBUG("parseDownloadFileName",
        QStringLiteral("MXHttpFilePrivate parseDownloadFileName() filename:%1")
            .arg(QString::fromLatin1(value)));
    // A server decides the name, not where the file goes: only its last
    // element counts, and names that are no plain file name are refused.
    return MXDoc_safeFileName(QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
}
