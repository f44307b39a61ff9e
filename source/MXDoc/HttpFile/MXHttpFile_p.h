#ifndef MXHTTPFILE_P_H
#define MXHTTPFILE_P_H

#include "MXHttpFile.h"

#include <QBuffer>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

// The state of one MXHttpFile and the receiver of the network library's
// signals; it emits the owner's signals.  GUI thread only.
class MXHttpFilePrivate : public QObject
{
    Q_OBJECT
public:
    explicit MXHttpFilePrivate(MXHttpFile *owner);
    ~MXHttpFilePrivate() override;

    QBuffer *downloadFile(const QString &url, const QList<QPair<QString, QString>> &headers);
    bool downloadFile(const QString &url, const QString &localPath);
    bool uploadFile(const QString &localPath, const QString &url);
    bool uploadFileToOfficeServer(const QString &localPath, const QString &url);
    QString parseDownloadFileName();
    void abort();

    MXHttpFile *q_ptr;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply; // the download's reply
    QPointer<QNetworkReply> m_uploadReply; // the upload's reply
    QPointer<QBuffer> m_buffer; // in-memory sink; the caller owns it
    bool m_bufferGiven = false; // once handed out
    QSaveFile *m_file = nullptr; // file sink, committed at a good end
    int m_status = 8;
    QString m_address;
    QString m_uploadPath;
    QString m_downloadName;
    qint64 m_received = 0;
    bool m_downloadEnded = true; // no download running (or its end was told)
    bool m_uploadEnded = true;
    bool m_uploadFailed = false;
    bool m_uploadMoved = false; // bytes went out, or the server answered well
    int m_timeout;
    qint64 m_memoryLimit;

signals:
    // Ends a wait: the transfer it waits for has ended or been dropped.
    void stopWaiting();

private slots:
    void onDownloadReplyFinished();
    void onDownloadProgress(qint64 received, qint64 total);
    void onReadyRead();
    void onUploadProgress(qint64 sent, qint64 total);
    void onUploadReplyFinished();

private:
    // A request for the address with the suite's TLS settings and none of
    // Qt's redirections.
    QNetworkRequest makeRequest(const QUrl &url) const;
    // The request for an address that leaves the program: without its
    // "header" query item, whose pairs (then `headers`) go as request
    // headers; a header that could break the request is left out and
    // logged by its name only.
    QNetworkRequest makeRequest(
        const QString &address, const QList<QPair<QString, QString>> &headers) const;
    QNetworkAccessManager *manager();
    // Fails the reply when nothing moves for the transfer timeout.
    void watchActivity(QNetworkReply *reply);
    bool download(const QString &url, const QList<QPair<QString, QString>> &headers);
    // Ends the download as failed: no further data, one openURLError().
    void failDownload(const QString &why);
    void releaseSinks();
    bool upload(const QString &localPath, const QString &url, bool office);
    void failUpload(const QString &why);
    // Runs a nested event loop until stopWaiting() (first data, upload
    // progress, an end, an abort) or until this object goes; false when it
    // went, and then nothing of it may be touched.
    bool waitForAnswer();
};

#endif // MXHTTPFILE_P_H
