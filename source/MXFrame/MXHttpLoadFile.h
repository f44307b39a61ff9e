#ifndef MXHTTPLOADFILE_H
#define MXHTTPLOADFILE_H

#include "MXFrame_global.h"

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <atomic>

class QFile;
class QNetworkAccessManager;

// One HTTP GET into a local file, for the online update: the product list
// on the worker thread, a package on the GUI thread.  The transfer counts
// as good only with status 200 and a body no larger than the limit, both
// as it arrives and once a content coding the server used anyway is undone
// (the body is asked for uncoded: Qt's own decompression has no bound); a
// failed transfer leaves no file behind.  It always finishes: when the file
// cannot be opened, the address is refused, the server fails, nothing
// arrives for the transfer time-out, the deadline passes or the caller
// cancels.  TLS is verified with the program's trusted-CA setting.
class MXFRAME_EXPORT MXHttpLoadFile : public QObject
{
    Q_OBJECT
public:
    // With an empty file name the last part of the address's path is used;
    // the file goes into `folder` (joined with "/").
    MXHttpLoadFile(const QString &url, const QString &fileName, const QString &folder, QObject *parent = nullptr);
    ~MXHttpLoadFile() override;

    void setFileName(const QString &fileName) { m_fileName = fileName; }
    // Largest body accepted, in bytes (default 1 MiB).
    void setMaximumSize(qint64 bytes) { m_maximum = bytes; }
    // Milliseconds without any progress after which the transfer fails.
    void setTransferTimeout(int msecs) { m_timeout = msecs; }

    // Starts the transfer; `finished` follows on every path.
    void DownLoadFile();
    // Ends the transfer as failed (Cancelled).
    void cancel();
    // Runs the calling thread's events until the transfer has finished or
    // `msecs` have passed (then the transfer is ended as failed); returns
    // whether it succeeded.
    bool waitForFinished(int msecs);

    // Why a transfer failed.
    enum Failure { NoFailure, Refused, Cancelled, Stalled, TooLong, TooLarge, BadStatus, Untrusted, NetworkError,
        Unwritable, Unreadable };
    Failure failure() const { return m_failure; }
    // The failure as a person reads it (Chinese), empty when none.
    QString failureText() const;

    bool isFinished() const { return m_finished; }
    bool succeeded() const { return m_succeeded; }
    int statusCode() const { return m_status; }
    // The local file's path, known once DownLoadFile() has run.
    QString filePath() const { return m_path; }
    qint64 bytesReceived() const { return m_received; }

signals:
    void downloadProgress(qint64 received, qint64 total);
    void finished(bool succeeded);

private slots:
    void ReplyNewDataArrived();
    void ReplyFinished();
    void ReplyDownloadProgress(qint64 received, qint64 total);

private:
    void fail(Failure failure, const QString &why);
    // Undoes a content coding of the finished body in the file, within
    // the limit.
    bool decodeFile(const QByteArray &coding);
    void finish(bool succeeded);

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QUrl m_url;
    QString m_fileName;
    QString m_folder;
    QString m_path;
    QFile *m_file = nullptr;
    QTimer m_idle;
    qint64 m_received = 0;
    qint64 m_total = -1;
    qint64 m_maximum = 1024 * 1024;
    int m_timeout = 60000;
    int m_status = 0;
    std::atomic<bool> m_finished{false};
    bool m_succeeded = false;
    Failure m_failure = NoFailure;
};

#endif // MXHTTPLOADFILE_H
