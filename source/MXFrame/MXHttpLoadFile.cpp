/*
 * Fetches one address over HTTP into a local file, driven by signals of the network reply and by
 * an idle timer. DownLoadFile() opens the file and sends the request, arriving data is appended
 * under a size limit, and the end of the reply leads to the status checks and, if the body is
 * coded, to decoding it in place. Errors go through fail() into finish(), where success ends as
 * well; it releases reply and file and emits the result. Limits and time-outs have to be set
 * before DownLoadFile(). That call may emit `finished` before it returns, so connect first.
 */
#include "MXHttpLoadFile.h"

#include "MXBoundedBody_p.h"
#include "MXHttpFile.h"
#include "MXUpdateSystem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

// What Qt's network thread may read ahead of this object: a bound past
// the limit is then seen within this many bytes.
const qint64 kReadAhead = 1024 * 1024;

} // namespace

// Nothing is sent yet. Manager, reply and timer belong to the thread that builds the object, so
// the transfer has to run there too.
MXHttpLoadFile::MXHttpLoadFile(const QString &url, const QString &fileName, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_url(url)
    , m_fileName(fileName)
    , m_folder(folder)
{
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this]() { fail(Stalled, QStringLiteral("no progress in time")); });
}

// finish() leaves both pointers null, so there is work here only when a transfer is dropped
// midway: the partial file goes and no `finished` is emitted.
MXHttpLoadFile::~MXHttpLoadFile()
{
    if (m_reply) {
        // abort() emits `finished` at once; without the disconnect it would run ReplyFinished() on
        // an object being destroyed.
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
    // Checked before the old file is removed, so a refused address leaves an existing file alone.
    if (!m_url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        fail(Refused, QStringLiteral("address refused: %1").arg(m_url.toString()));
        return;
    }
    if (!m_folder.isEmpty())
        QDir().mkpath(m_folder);
    QFile::remove(m_path);
    m_file = new QFile(m_path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        delete m_file;
        m_file = nullptr;
        fail(Unwritable, QStringLiteral("open file error... %1").arg(m_path));
        return;
    }
    QNetworkRequest request(m_url);
    request.setSslConfiguration(MXHttpFile::sslConfiguration());
    // Redirects are not followed: a 302 reaches ReplyFinished() with its own status and ends as
    // BadStatus.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    MXBoundedBody::ask(request);
    m_reply = m_manager->get(request);
    m_reply->setReadBufferSize(kReadAhead);
    connect(m_reply, &QNetworkReply::readyRead, this, &MXHttpLoadFile::ReplyNewDataArrived);
    connect(m_reply, &QNetworkReply::finished, this, &MXHttpLoadFile::ReplyFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &MXHttpLoadFile::ReplyDownloadProgress);
    // The first span also covers connecting and waiting for the answer; after that, only stored
    // data starts it again.
    m_idle.start(m_timeout);
}

// Other slots of this thread run during the wait. None of them may delete this object, since its
// members are read once the loop returns.
bool MXHttpLoadFile::waitForFinished(int msecs)
{
    // The transfer may have failed inside DownLoadFile() already; no further signal would then
    // come to end the loop.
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
    // Either timer or signal may have ended the loop; m_finished tells which.
    if (!m_finished)
        fail(TooLong, QStringLiteral("transfer took too long"));
    return m_succeeded;
}

void MXHttpLoadFile::cancel()
{
    fail(Cancelled, QStringLiteral("cancelled"));
}

// Built from m_failure and m_status alone; the reason text handed to fail() is not kept.
QString MXHttpLoadFile::failureText() const
{
    switch (m_failure) {
    case NoFailure:
        return QString();
    case Refused:
        return tr("地址无效");
    case Cancelled:
        return tr("已取消");
    case Stalled:
        return tr("服务器长时间没有发送数据");
    case TooLong:
        return tr("下载超过了时限");
    case TooLarge:
        return tr("服务器发送的内容超过了允许的大小");
    case BadStatus:
        return tr("服务器答复 HTTP %1").arg(m_status);
    case Untrusted:
        return tr("服务器的证书不受信任");
    case NetworkError:
        return tr("无法连接服务器，请检查网络连接是否可用");
    case Unwritable:
        return tr("无法写入临时文件");
    case Unreadable:
        return tr("服务器发送的内容无法读取");
    }
    return QString();
}

void MXHttpLoadFile::ReplyNewDataArrived()
{
    if (!m_reply || !m_file)
        return;
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An error page is never stored.
    if (m_status != 200) {
        // Discarding the data keeps the bounded read buffer from filling up and holding back the
        // end of the reply. The idle timer is not restarted for it.
        m_reply->readAll();
        return;
    }
    const QByteArray bytes = m_reply->readAll();
    // Tested before writing, so the file never grows past the limit: with a limit of 1048576 and
    // 1000000 bytes stored, another 50000 are refused. A body of exactly the limit passes.
    if (m_file->size() + bytes.size() > m_maximum) {
        fail(TooLarge, QStringLiteral("answer larger than %1 bytes").arg(m_maximum));
        return;
    }
    if (m_file->write(bytes) != bytes.size()) {
        fail(Unwritable, QStringLiteral("cannot write %1").arg(m_path));
        return;
    }
    m_idle.start(m_timeout);
}

void MXHttpLoadFile::ReplyFinished()
{
    if (!m_reply)
        return;
    // Takes what is still buffered in the reply. This can fail by itself, and m_reply is then
    // null, hence the check that follows.
    ReplyNewDataArrived();
    if (m_finished)
        return;
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Comes before error() because Qt reports a 404 as an error too, which would otherwise read as
    // a network failure. Status 0 means no HTTP answer came, so the cause is left to error().
    if (m_status != 200 && m_status != 0) {
        fail(BadStatus, QStringLiteral("server answered %1").arg(m_status));
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_reply->error() == QNetworkReply::SslHandshakeFailedError ? Untrusted : NetworkError,
            QStringLiteral("transfer failed: %1").arg(m_reply->errorString()));
        return;
    }
    if (m_status != 200) {
        fail(BadStatus, QStringLiteral("server answered %1").arg(m_status));
        return;
    }
    LG(QStringLiteral("ReplyFinished........... %1").arg(m_path));
    // Written bytes may still sit in QFile's buffer; a full disk can show up only here.
    if (!m_file || !m_file->flush()) {
        fail(Unwritable, QStringLiteral("cannot write %1").arg(m_path));
        return;
    }
    const QByteArray coding = m_reply->rawHeader("Content-Encoding");
    if (!coding.isEmpty() && !decodeFile(coding))
        return;
    finish(true);
}

bool MXHttpLoadFile::decodeFile(const QByteArray &coding)
{
    // The coded body is within the limit already (it was counted as it
    // came); what it inflates to must be too.
    m_file->close();
    if (!m_file->open(QIODevice::ReadOnly)) {
        fail(Unwritable, QStringLiteral("cannot read %1").arg(m_path));
        return false;
    }
    // One byte beyond the limit, so that an overlong file would not be cut silently to an
    // acceptable length.
    const QByteArray coded = m_file->read(m_maximum + 1);
    QByteArray plain;
    const MXBoundedBody::Outcome outcome = MXBoundedBody::decode(coding, coded, m_maximum, &plain);
    if (outcome != MXBoundedBody::Good) {
        fail(outcome == MXBoundedBody::TooLarge ? TooLarge : Unreadable,
            QStringLiteral("%1 body: %2").arg(QString::fromLatin1(coding),
                outcome == MXBoundedBody::TooLarge ? QStringLiteral("larger than %1 bytes inflated").arg(m_maximum)
                                                   : QStringLiteral("cannot be inflated")));
        return false;
    }
    m_file->close();
    // Truncating matters when the decoded body is shorter than the coded one, whose tail would
    // otherwise remain.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate) || m_file->write(plain) != plain.size()
        || !m_file->flush()) {
        fail(Unwritable, QStringLiteral("cannot write %1").arg(m_path));
        return false;
    }
    return true;
}

void MXHttpLoadFile::ReplyDownloadProgress(qint64 received, qint64 total)
{
    m_received = received;
    m_total = total;
    // An announced size over the limit ends the transfer before the body is fetched. An unknown
    // total is -1 and never triggers this.
    if ((total > m_maximum || received > m_maximum) && !m_finished) {
        fail(TooLarge, QStringLiteral("size %1 (announced %2) is larger than %3").arg(received).arg(total).arg(m_maximum));
        return;
    }
    emit downloadProgress(received, total);
}

// The first outcome stands: a later failure, or cancel() after success, changes nothing.
void MXHttpLoadFile::fail(Failure failure, const QString &why)
{
    if (m_finished)
        return;
    m_failure = failure;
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
        // m_reply is cleared and disconnected before abort(), whose signals would otherwise lead
        // back into the slots. Deletion is deferred because this often runs inside one of the
        // reply's own signals.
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
    // Set after the result is stored and the file closed, so whoever sees it true finds both in
    // their final state.
    m_finished = true;
    emit finished(succeeded);
}
