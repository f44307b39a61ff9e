#ifndef MXHTTPFILE_H
#define MXHTTPFILE_H

#include "MXDoc_global.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>

class QBuffer;
class MXHttpFilePrivate;

// One transfer of a document to or from a web server (http and https only):
// a download into memory, handed over piece by piece while it arrives, a
// download into a local file, or an upload of a local file.  Calls that
// need the server's first answer wait for it in a nested event loop; the
// rest of the transfer is told by signals.  Every transfer that was sent
// ends with exactly one end signal: openURLError() or downloadFinished()
// for a download, uploadURLError() or uploadURLFinished() for an upload.
//
// Waits and transfers end when nothing moves for transferTimeout()
// milliseconds.  TLS certificates are always verified (system roots, plus
// the roots of the configured trusted-CA file).
//
// Download status, as status() gives it: 8 created, 0 requested, 1 data
// arriving, 2 failed, 3 finished.
class MXDOC_EXPORT MXHttpFile : public QObject
{
    Q_OBJECT
public:
    explicit MXHttpFile(QObject *parent = nullptr);
    ~MXHttpFile() override;

    // Starts an in-memory download and waits for the first data: the
    // buffer with the bytes so far (no parent; the caller deletes it), or
    // null when the download failed or was refused.  Pieces arriving later
    // are appended to the buffer while it lives and given out as
    // downloadAppData().  Past memoryLimit() bytes the download fails.
    QBuffer *downloadFile(const QString &url, QList<QPair<QString, QString>> headers);
    // Starts a download into a local file and waits for the first data;
    // false when the file cannot be written or the download failed.  The
    // file is replaced only when the download has ended well.
    bool downloadFile(const QString &url, const QString &localPath);
    // Multipart uploads of a local file (a plain form, or the office
    // server's form with its JSON description).  True once bytes move or
    // the server answered well; the end signal tells the rest.  False
    // without any signal when the file cannot be read or the address is
    // refused.
    bool uploadFile(const QString &localPath, const QString &url);
    bool uploadFileToOfficeServer(const QString &localPath, const QString &url);

    // The file name the server gave the download (from the address or
    // its Content-Disposition, made safe), empty until the first data.
    QString downloadFileName();
    // The local path given to the last upload.
    QString uploadFileName();
    int status();

    // Ends every running transfer of this object without a further signal
    // (a download into a file leaves the file as it was).
    void abort();

    void setTransferTimeout(int msecs);
    int transferTimeout() const;
    void setMemoryLimit(qint64 bytes);
    qint64 memoryLimit() const;

    // Values every new transfer object starts with.  They are read once
    // from the settings (AppSet/Network: TransferTimeout in seconds,
    // DownloadMemoryLimit in MiB, TrustedCaFile a PEM file) when the
    // configuration is loaded; 30 s and 1 GiB otherwise.
    static int defaultTransferTimeout();
    static void setDefaultTransferTimeout(int msecs);
    static qint64 defaultMemoryLimit();
    static void setDefaultMemoryLimit(qint64 bytes);
    // A PEM file of extra root certificates for private servers; only
    // self-signed CA certificates in it are trusted.  Empty: none.
    static QString trustedCaFile();
    static void setTrustedCaFile(const QString &pemPath);
    // The TLS set-up every request of the program uses: peer and host
    // verified against the system's roots, or the trusted-CA setting's
    // roots when it names any.  Other network clients take it from here so
    // that one setting trusts a private server everywhere.
    static QSslConfiguration sslConfiguration();

signals:
    void openURLError();
    void downloadProgress(float progress);
    void downloadFinished();
    void downloadAppData(QByteArray data);
    void uploadURLError();
    void uploadProgress(float progress);
    void uploadURLFinished();

private:
    MXHttpFilePrivate *d_ptr;
    Q_DECLARE_PRIVATE(MXHttpFile)
    Q_DISABLE_COPY(MXHttpFile)
};

#endif // MXHTTPFILE_H
