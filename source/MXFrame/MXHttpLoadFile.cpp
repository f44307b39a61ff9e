#include "MXHttpLoadFile.h"

#include "MXHttpFile.h"
#include "MXUpdateSystem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

MXHttpLoadFile::MXHttpLoadFile(const QString &url, const QString &fileName, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_url(url)
    , m_fileName(fileName)
    , m_folder(folder)
{
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this]() { fail(QStringLiteral("no progress in time")); });
}

MXHttpLoadFile::~MXHttpLoadFile()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
    if (m_file) {
        m_file->close();
        if (!m_succeeded)
            m_file->remove();
        delete m_file;
    }
}

void MXHttpLoadFile::DownLoadFile()
{
    if (m_fileName.isEmpty())
        m_fileName = QFileInfo(m_url.path()).fileName();
    m_path = m_folder.isEmpty() ? m_fileName : QDir(m_folder).filePath(m_fileName);
    const QString scheme = m_url.scheme().toLower();
    if (!m_url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        fail(QStringLiteral("address refused: %1").arg(m_url.toString()));
        return;
    }
    if (!m_folder.isEmpty())
        QDir().mkpath(m_folder);
    QFile::remove(m_path);
    m_file = new QFile(m_path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        delete m_file;
        m_file = nullptr;
        fail(QStringLiteral("open file error... %1").arg(m_path));
        return;
    }
    QNetworkRequest request(m_url);
    request.setSslConfiguration(MXHttpFile::sslConfiguration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &MXHttpLoadFile::ReplyNewDataArrived);
    connect(m_reply, &QNetworkReply::finished, this, &MXHttpLoadFile::ReplyFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &MXHttpLoadFile::ReplyDownloadProgress);
    m_idle.start(m_timeout);
}

bool MXHttpLoadFile::waitForFinished(int msecs)
{
    if (!m_finished) {
        QEventLoop loop;
        connect(this, &MXHttpLoadFile::finished, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(msecs);
        if (!m_finished)
            loop.exec();
    }
    if (!m_finished)
        fail(QStringLiteral("transfer took too long"));
    return m_succeeded;
}

void MXHttpLoadFile::ReplyNewDataArrived()
{
    if (!m_reply || !m_file)
        return;
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An error page is never stored.
    if (m_status != 200) {
        m_reply->readAll();
        return;
    }
    const QByteArray bytes = m_reply->readAll();
    if (m_file->size() + bytes.size() > m_maximum) {
        fail(QStringLiteral("answer larger than %1 bytes").arg(m_maximum));
        return;
    }
    if (m_file->write(bytes) != bytes.size()) {
        fail(QStringLiteral("cannot write %1").arg(m_path));
        return;
    }
    m_idle.start(m_timeout);
}

void MXHttpLoadFile::ReplyFinished()
{
    if (!m_reply)
        return;
    ReplyNewDataArrived();
    if (m_finished)
        return;
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("transfer failed: %1").arg(m_reply->errorString()));
        return;
    }
    if (m_status != 200) {
        fail(QStringLiteral("server answered %1").arg(m_status));
        return;
    }
    LG(QStringLiteral("ReplyFinished........... %1").arg(m_path));
    finish(m_file && m_file->flush());
}

void MXHttpLoadFile::ReplyDownloadProgress(qint64 received, qint64 total)
{
    m_received = received;
    m_total = total;
    if (total > m_maximum && !m_finished) {
        fail(QStringLiteral("announced size %1 is larger than %2").arg(total).arg(m_maximum));
        return;
    }
    emit downloadProgress(received, total);
}

void MXHttpLoadFile::fail(const QString &why)
{
    if (m_finished)
        return;
    LG(QStringLiteral("download of %1 failed: %2").arg(m_url.toString(), why));
    finish(false);
}

void MXHttpLoadFile::finish(bool succeeded)
{
    if (m_finished)
        return;
    m_idle.stop();
    m_succeeded = succeeded;
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_file) {
        m_file->close();
        if (!succeeded)
            m_file->remove();
        delete m_file;
        m_file = nullptr;
    }
    m_finished = true;
    emit finished(succeeded);
}
