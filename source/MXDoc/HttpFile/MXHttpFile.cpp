#include "MXHttpFile.h"
#include "MXHttpFile_p.h"

#include "MXConfigManager.h"
#include "MXGlobalManager.h"
#include "MXWebAddress.h"

#include <QDateTime>
#include <QDomElement>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslCertificateExtension>
#include <QSslConfiguration>
#include <QTimer>

#include <mutex>

#define MXDOC_LOG_SOURCE "MXHttpFile"
#include "MXDocLog_p.h"

namespace {

struct TransferSettings
{
    int timeout = 30000;
    qint64 memoryLimit = qint64(1) << 30;
    QString caFile;
    bool read = false;
};

QString settingText(const QDomElement &group, const char *name)
{
    return group.firstChildElement(QLatin1String(name)).text().trimmed();
}

// The settings and the roots read from the trusted-CA file are shared by
// every thread that transfers: the GUI thread (login, cloud) and the update
// check's worker ask for them at the same moment at start-up.  One lock
// guards both; callers get copies.
std::mutex &sharedStateLock()
{
    static std::mutex lock;
    return lock;
}

// The settings, read from the configuration document the first time it is
// there to read (the shell loads it at start-up).  Called with the lock
// held.
TransferSettings &settingsLocked()
{
    static TransferSettings s;
    if (s.read || !MXGlobalManager::hasInstance())
        return s;
    MXConfigManager *config = MXGlobalManager::instance()->configManager();
    const QDomElement root = config ? config->document().documentElement() : QDomElement();
    if (root.isNull())
        return s;
    s.read = true;
    const QDomElement group = root.firstChildElement(QStringLiteral("AppSet"))
                                  .firstChildElement(QStringLiteral("Network"));
    bool ok = false;
    const int seconds = settingText(group, "TransferTimeout").toInt(&ok);
    if (ok && seconds > 0)
        s.timeout = seconds * 1000;
    const qint64 mib = settingText(group, "DownloadMemoryLimit").toLongLong(&ok);
    if (ok && mib > 0)
        s.memoryLimit = mib << 20;
    s.caFile = settingText(group, "TrustedCaFile");
    return s;
}

TransferSettings settings()
{
    std::lock_guard<std::mutex> hold(sharedStateLock());
    return settingsLocked();
}

template <typename Change> void changeSettings(Change change)
{
    std::lock_guard<std::mutex> hold(sharedStateLock());
    change(settingsLocked());
}

// A root: self-signed, and a CA when it says what it is.
bool isRootCertificate(const QSslCertificate &certificate)
{
    if (certificate.isNull() || !certificate.isSelfSigned())
        return false;
    const QList<QSslCertificateExtension> extensions = certificate.extensions();
    for (const QSslCertificateExtension &extension : extensions) {
        if (extension.name() == QLatin1String("basicConstraints"))
            return extension.value().toMap().value(QStringLiteral("ca")).toBool();
    }
    return true;
}

// The system's roots and those of the trusted-CA file; empty while no such
// file is set (Qt's default then applies).  Read again when the file
// changes; a caller meanwhile waits for the reading, never takes a list
// half made.
QList<QSslCertificate> trustedRoots()
{
    std::lock_guard<std::mutex> hold(sharedStateLock());
    static QString readPath;
    static QDateTime readTime;
    static QList<QSslCertificate> roots;
    const QString path = settingsLocked().caFile;
    const QDateTime time = path.isEmpty() ? QDateTime() : QFileInfo(path).lastModified();
    if (path == readPath && time == readTime)
        return roots;
    QList<QSslCertificate> extra;
    const QList<QSslCertificate> all = path.isEmpty()
        ? QList<QSslCertificate>()
        : QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    for (const QSslCertificate &certificate : all) {
        if (isRootCertificate(certificate))
            extra.append(certificate);
        else
            MXDOC_INFO("trustedRoots",
                QStringLiteral("MXHttpFile not a root certificate, ignored: %1")
                    .arg(certificate.subjectDisplayName()));
    }
    roots = extra.isEmpty() ? QList<QSslCertificate>() : QSslConfiguration::systemCaCertificates() + extra;
    readPath = path;
    readTime = time;
    return roots;
}

} // namespace

MXHttpFile::MXHttpFile(QObject *parent)
    : QObject(parent)
    , d_ptr(new MXHttpFilePrivate(this))
{
}

MXHttpFile::~MXHttpFile() = default;

QBuffer *MXHttpFile::downloadFile(const QString &url, QList<QPair<QString, QString>> headers)
{
    Q_D(MXHttpFile);
    return d->downloadFile(url, headers);
}

bool MXHttpFile::downloadFile(const QString &url, const QString &localPath)
{
    Q_D(MXHttpFile);
    return d->downloadFile(url, localPath);
}

bool MXHttpFile::uploadFile(const QString &localPath, const QString &url)
{
    Q_D(MXHttpFile);
    return d->uploadFile(localPath, url);
}

bool MXHttpFile::uploadFileToOfficeServer(const QString &localPath, const QString &url)
{
    Q_D(MXHttpFile);
    return d->uploadFileToOfficeServer(localPath, url);
}

QString MXHttpFile::downloadFileName()
{
    Q_D(MXHttpFile);
    return d->m_downloadName;
}

QString MXHttpFile::uploadFileName()
{
    Q_D(MXHttpFile);
    return d->m_uploadPath;
}

int MXHttpFile::status()
{
    Q_D(MXHttpFile);
    return d->m_status;
}

void MXHttpFile::abort()
{
    Q_D(MXHttpFile);
    d->abort();
}

void MXHttpFile::setTransferTimeout(int msecs)
{
    Q_D(MXHttpFile);
    d->m_timeout = qMax(0, msecs);
}

int MXHttpFile::transferTimeout() const
{
    return d_ptr->m_timeout;
}

void MXHttpFile::setMemoryLimit(qint64 bytes)
{
    Q_D(MXHttpFile);
    d->m_memoryLimit = qMax<qint64>(0, bytes);
}

qint64 MXHttpFile::memoryLimit() const
{
    return d_ptr->m_memoryLimit;
}

int MXHttpFile::defaultTransferTimeout()
{
    return settings().timeout;
}
void MXHttpFile::setDefaultTransferTimeout(int msecs)
{
    changeSettings([msecs](TransferSettings &s) { s.timeout = qMax(0, msecs); });
}
qint64 MXHttpFile::defaultMemoryLimit()
{
    return settings().memoryLimit;
}
void MXHttpFile::setDefaultMemoryLimit(qint64 bytes)
{
    changeSettings([bytes](TransferSettings &s) { s.memoryLimit = qMax<qint64>(0, bytes); });
}
QString MXHttpFile::trustedCaFile()
{
    return settings().caFile;
}
void MXHttpFile::setTrustedCaFile(const QString &pemPath)
{
    changeSettings([pemPath](TransferSettings &s) { s.caFile = pemPath; });
}

QSslConfiguration MXHttpFile::sslConfiguration()
{
    // Certificates are always checked: Qt's default configuration verifies
    // the peer and the host against the system's roots; a private server's
    // roots come from the trusted-CA setting.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> roots = trustedRoots();
    if (!roots.isEmpty())
        tls.setCaCertificates(roots);
    return tls;
}

// ---- The private part: what every transfer shares --------------------

MXHttpFilePrivate::MXHttpFilePrivate(MXHttpFile *owner)
    : QObject(owner)
    , q_ptr(owner)
    , m_timeout(settings().timeout)
    , m_memoryLimit(settings().memoryLimit)
{
}

MXHttpFilePrivate::~MXHttpFilePrivate()
{
    // Replies go with the manager, a child; none may call back into a
    // half-destroyed object, and an unfinished file is discarded.
    abort();
}

QNetworkAccessManager *MXHttpFilePrivate::manager()
{
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    return m_manager;
}

QNetworkRequest MXHttpFilePrivate::makeRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setSslConfiguration(MXHttpFile::sslConfiguration());
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Documents are compressed already.  Asking for the body as it is also
    // keeps Qt from inflating it before any limit sees a byte: a small
    // compressed body can inflate to many gigabytes.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

QNetworkRequest MXHttpFilePrivate::makeRequest(
    const QString &address, const QList<QPair<QString, QString>> &headers) const
{
    QNetworkRequest request = makeRequest(QUrl(MXDoc_addressWithoutHeader(address)));
    for (const auto &header : MXDoc_headersOfAddress(address) + headers) {
        if (!MXDoc_isSafeRequestHeader(header.first, header.second)) {
            MXDOC_INFO("makeRequest",
                QStringLiteral("MXHttpFilePrivate header refused: %1")
                    .arg(QString::fromLatin1(header.first.toUtf8().toPercentEncoding())));
            continue;
        }
        request.setRawHeader(header.first.toLatin1(), header.second.toLatin1());
    }
    return request;
}

void MXHttpFilePrivate::watchActivity(QNetworkReply *reply)
{
    if (m_timeout <= 0)
        return;
    QTimer *idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(m_timeout);
    auto moved = [idle] { idle->start(); };
    connect(reply, &QNetworkReply::readyRead, idle, moved);
    connect(reply, &QNetworkReply::metaDataChanged, idle, moved);
    connect(reply, &QNetworkReply::downloadProgress, idle, moved);
    connect(reply, &QNetworkReply::uploadProgress, idle, moved);
    connect(idle, &QTimer::timeout, this, [this, reply] {
        if (reply == m_reply)
            failDownload(QStringLiteral("nothing received for %1 ms").arg(m_timeout));
        else if (reply == m_uploadReply)
            failUpload(QStringLiteral("nothing moved for %1 ms").arg(m_timeout));
    });
    idle->start();
}

bool MXHttpFilePrivate::waitForAnswer()
{
    QPointer<MXHttpFilePrivate> self(this);
    QEventLoop loop;
    connect(this, &MXHttpFilePrivate::stopWaiting, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return !self.isNull();
}

void MXHttpFilePrivate::abort()
{
    const QList<QPointer<QNetworkReply>> replies = {m_reply, m_uploadReply};
    m_reply = nullptr;
    m_uploadReply = nullptr;
    if (!m_uploadEnded)
        m_uploadFailed = true;
    m_downloadEnded = true;
    m_uploadEnded = true;
    for (QNetworkReply *reply : replies) {
        if (!reply)
            continue;
        reply->disconnect(this);
        if (reply->isRunning() && reply->error() == QNetworkReply::NoError)
            reply->abort();
        reply->deleteLater();
    }
    releaseSinks();
    emit stopWaiting();
}
