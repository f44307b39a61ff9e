// Uploads of MXHttpFilePrivate: a local file sent as a multipart form
// (RFC 7578), plain or with the office server's JSON description.

#include "MXHttpFile_p.h"

#include "MXWebAddress.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

// Posts a local file as a two-part form and turns the reply's signals into one end signal for the
// owner. upload() builds the form, sends it and waits in a nested event loop, while the reply's
// handlers record what happened in m_uploadEnded, m_uploadFailed and m_uploadMoved and wake it
// with stopWaiting(). It then works out its result from those flags. Whichever end comes first
// sets m_uploadEnded before it emits, so a later one finds the flag and does nothing.
#define MXDOC_LOG_SOURCE "MXHttpFile"
#include "MXDocLog_p.h"

namespace {

// A file name inside a part header's quotes, as UTF-8: a quote or a line
// break in it would end the header's value early (RFC 7578, 4.2).
QByteArray quotedFileName(const QString &name)
{
    // For example, a"b.ofd becomes a%22b.ofd.
    QByteArray bytes = name.toUtf8();
    bytes.replace('"', "%22");
    bytes.replace('\r', "%0D");
    bytes.replace('\n', "%0A");
    return bytes;
}

QHttpPart formPart(const QByteArray &disposition, const QByteArray &contentType)
{
    QHttpPart part;
    if (!contentType.isEmpty())
        part.setRawHeader("Content-Type", contentType);
    part.setRawHeader("Content-Disposition", disposition);
    return part;
}

// The office server's description of the file, real UTF-8 JSON.
QByteArray officeFormData(const QString &fileName, const QString &url)
{
    // Only the text after the last dot counts: a.b.ofd gives ofd. A name without a dot gives an
    // empty suffix, and FILETYPE is then a lone dot.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1);
    // Taken from the query of the upload address itself and percent-decoded; empty when the
    // address has no such item.
    const QString recordId
        = QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("RECORDID"), QUrl::FullyDecoded);
    QJsonObject form;
    // These keys are sent with empty strings rather than left out.
    for (const char *empty : {"AUTHOR", "DATABASE", "FILESOURCE", "HTMLPATH", "OPENSTATUS",
             "READFROM", "SUBJECT", "USERNAME"})
        form.insert(QLatin1String(empty), QString());
    form.insert(QStringLiteral("FILENAME"), fileName);
    form.insert(QStringLiteral("FILETYPE"), QLatin1Char('.') + suffix);
    form.insert(QStringLiteral("ISTEMPLATE"), QStringLiteral("0"));
    form.insert(QStringLiteral("OPTION"), QStringLiteral("SAVEOFD"));
    form.insert(QStringLiteral("RECORDID"), recordId);
    form.insert(QStringLiteral("TEMPLATE"), QStringLiteral("0"));
    return QJsonDocument(form).toJson(QJsonDocument::Compact);
}

} // namespace

bool MXHttpFilePrivate::uploadFile(const QString &localPath, const QString &url)
{
    return upload(localPath, url, false);
}

bool MXHttpFilePrivate::uploadFileToOfficeServer(const QString &localPath, const QString &url)
{
    return upload(localPath, url, true);
}

bool MXHttpFilePrivate::upload(const QString &localPath, const QString &url, bool office)
{
    const QString call = QStringLiteral("MXHttpFilePrivate %1(%2,%3)")
                             .arg(QLatin1String(office ? "uploadFileToOfficeServer" : "uploadFile"),
                                 localPath, MXDoc_addressForLog(url));
    MXDOC_DEBUG("upload", call);
    // Kept before the checks, so it names the last attempt even when that was refused.
    m_uploadPath = localPath;
    if (!MXDoc_isWebAddress(url)) {
        MXDOC_INFO("upload", call + QStringLiteral(" refused address"));
        return false;
    }
    QFile *file = new QFile(localPath);
    if (!file->open(QIODevice::ReadOnly)) {
        MXDOC_INFO("upload", call + QStringLiteral(" open file fail"));
        delete file;
        return false;
    }

    const QByteArray name = quotedFileName(QFileInfo(localPath).fileName());
    QHttpMultiPart *form = new QHttpMultiPart(QHttpMultiPart::FormDataType, this);
    // setBodyDevice() takes no ownership, so the file is tied to the form, and the form to the
    // reply further down; deleting the reply then frees all three.
    file->setParent(form);
    QHttpPart description = formPart(
        office ? "form-data; name=\"FormData\"" : "form-data; name=\"text\"", QByteArray());
    description.setBody(
        office ? officeFormData(QFileInfo(localPath).fileName(), url) : QByteArray("file"));
    // The parentheses make the name and closing quote follow whichever text is chosen; without
    // them they would join the plain form's text only.
    QHttpPart content = formPart((office ? "form-data; name=\"FileData\"; filename=\""
                                         : "form-data; name=\"file\"; filename=\"")
            + name + '"',
        office ? "octet-stream" : "application/ofd");
    content.setBodyDevice(file);
    form->append(description);
    form->append(content);

    // Reset before the request goes out, because the handlers ignore signals while m_uploadEnded
    // is true.
    m_uploadEnded = false;
    m_uploadFailed = false;
    m_uploadMoved = false;
    QNetworkReply *reply
        = manager()->post(makeRequest(url, QList<QPair<QString, QString>>()), form);
    form->setParent(reply); // the body lives as long as its reply
    m_uploadReply = reply;
    connect(reply, &QNetworkReply::uploadProgress, this, &MXHttpFilePrivate::onUploadProgress);
    connect(reply, &QNetworkReply::finished, this, &MXHttpFilePrivate::onUploadReplyFinished);
    // An answer body also ends the wait. Here a status of 400 or more clears m_uploadMoved even if
    // bytes went out before; a missing status counts as good.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_uploadReply && !m_uploadEnded) {
            const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            m_uploadMoved = !code.isValid() || code.toInt() < 400;
            emit stopWaiting();
        }
    });
    watchActivity(reply);

    if (!waitForAnswer())
        return false;
    // A known outcome outranks movement: if a 404 has already ended the transfer, the result is
    // false although bytes were sent.
    const bool started = m_uploadEnded ? !m_uploadFailed : m_uploadMoved;
    MXDOC_DEBUG(
        "upload", call + (started ? QStringLiteral(" success") : QStringLiteral(" reply error")));
    return started;
}

void MXHttpFilePrivate::onUploadProgress(qint64 sent, qint64 total)
{
    MXDOC_DEBUG("onUploadProgress",
        QStringLiteral("MXHttpFilePrivate onUploadProgress(%1,%2)").arg(sent).arg(total));
    // Drops late signals from the reply of an earlier upload.
    if (sender() != m_uploadReply || m_uploadEnded)
        return;
    // A slot connected to the owner's signal may delete this object, so members are touched
    // afterwards only if the pointer still holds.
    QPointer<MXHttpFilePrivate> self(this);
    // 50 of 200 bytes gives 0.25; an unknown or zero total is reported as 1.0. A report with
    // nothing sent passes on the progress but does not end the wait.
    emit q_ptr->uploadProgress(total > 0 ? float(double(sent) / double(total)) : 1.0f);
    if (self && sent > 0) {
        m_uploadMoved = true;
        emit stopWaiting();
    }
}

void MXHttpFilePrivate::onUploadReplyFinished()
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_uploadReply || m_uploadEnded)
        return;
    MXDOC_DEBUG("onUploadReplyFinished",
        QStringLiteral("MXHttpFilePrivate onUploadReplyFinished():%1").arg(int(reply->error())));
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    m_uploadEnded = true;
    // Without a status only the network error decides. With one, anything outside 200 to 299
    // fails, so an unfollowed 302 is a failure even when no error is reported.
    m_uploadFailed = reply->error() != QNetworkReply::NoError
        || (code.isValid() && (code.toInt() < 200 || code.toInt() >= 300));
    // Deferred, since the reply is still emitting the signal that led here.
    reply->deleteLater();
    QPointer<MXHttpFilePrivate> self(this);
    if (m_uploadFailed)
        emit q_ptr->uploadURLError();
    else
        emit q_ptr->uploadURLFinished();
    if (self)
        emit stopWaiting();
}

// Ends a running upload as failed without waiting for the reply to finish; does nothing once an
// end was recorded.
void MXHttpFilePrivate::failUpload(const QString &why)
{
    if (m_uploadEnded)
        return;
    // Logged before the reply is dropped, because the address is read from it.
    MXDOC_INFO("failUpload",
        QStringLiteral("MXHttpFilePrivate upload(%1,%2) failed: %3")
            .arg(m_uploadPath,
                MXDoc_addressForLog(m_uploadReply ? m_uploadReply->url().toString() : QString()),
                why));
    m_uploadEnded = true;
    m_uploadFailed = true;
    if (QNetworkReply *reply = m_uploadReply) {
        // Disconnected first, so nothing the reply still emits before its deferred deletion
        // reaches the handlers.
        reply->disconnect(this);
        reply->deleteLater();
        m_uploadReply = nullptr;
    }
    QPointer<MXHttpFilePrivate> self(this);
    emit q_ptr->uploadURLError();
    if (self)
        emit stopWaiting();
}
