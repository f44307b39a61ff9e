/*
 * Logs a user in at the account server, keeps the tokens and user record in memory, and uses them
 * for the avatar, the personal page and the cloud list. Most replies are tracked by kind and reach
 * their handler through finished(); a login leads on to the user record and that to the avatar.
 * Logins and cloud calls wait in a nested event loop, so this object may be destroyed before they
 * return. Requests start from an https address, and replies are bounded in size and time.
 */
#include "MXUserInfoManager.h"

#include "MXBoundedBody_p.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXHttpFile.h"
#include "MXPicture.h"
#include "MXSetting.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QEventLoop>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Keys of the pending map, which finished() uses to pick the handler. Cloud requests pass -1
// instead and are not tracked.
enum Kind { PasswordLogin, SmsLogin, Renewal, UserInformation, Avatar, SmsCode, SessionId };

// The client credential of the token endpoint (HTTP Basic).
const char kClientCredential[] = "pelmarook:pelmarook-vubnax";

// Shown when the server reports no error code but leaves out a token; with an error code its own
// message is shown.
QString wrongPassword()
{
    return QStringLiteral("用户名或密码错误!");
}

// What a person reads when a request could not be made or answered.
namespace Failure {
QString noServer()
{
    return QStringLiteral("未设置账号服务器地址（设置 → 服务器）");
}
QString notHttps()
{
    return QStringLiteral("账号服务器不是 https 地址，未发送密码");
}
QString untrusted()
{
    return QStringLiteral("账号服务器的证书不受信任，未发送密码");
}
QString unreachable()
{
    return QStringLiteral("无法连接账号服务器，请检查网络连接");
}
QString noAnswer()
{
    return QStringLiteral("账号服务器没有及时应答，请稍后重试");
}
QString serverError(int status)
{
    return QStringLiteral("账号服务器出错（HTTP %1），请稍后重试").arg(status);
}
QString unreadable()
{
    return QStringLiteral("账号服务器的应答无法识别");
}
QString tooLarge()
{
    return QStringLiteral("账号服务器的应答过大，已中止");
}
} // namespace Failure

// Why a request was ended by this client, kept on the reply.
const char kStopReason[] = "mirvexStopReason";
// Compared by content with the QByteArray kept on the reply, so the texts must differ from each
// other.
const char kTooLarge[] = "large";
const char kTooLong[] = "time";

// Largest answer of every kind but the avatar: user records, tokens and
// the cloud list are a few kilobytes each.
const qint64 kAnswerLimit = 4 * 1024 * 1024;

void stopReply(QNetworkReply *reply, const char *reason)
{
    if (reply->isFinished())
        return;
    // Set before abort(), which emits finished() at once: the handlers run inside that call and
    // read the reason from the reply.
    reply->setProperty(kStopReason, QByteArray(reason));
    MXFRAME_INFO("MXUserInfoManager",
        QStringLiteral("MXUserInfoManager: answer stopped (%1)").arg(QLatin1String(reason)));
    reply->abort();
}

// The text for a reply that brought no usable answer: stopped by this
// client, refused or cut on the way, or a server error.
QString failureOf(QNetworkReply *reply)
{
    // The client's own reason is looked at first. An aborted reply carries OperationCanceledError,
    // so an answer stopped for its size would otherwise be reported as a missing one.
    const QByteArray stopped = reply->property(kStopReason).toByteArray();
    if (stopped == kTooLarge)
        return Failure::tooLarge();
    if (stopped == kTooLong)
        return Failure::noAnswer();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 500)
        return Failure::serverError(status);
    switch (reply->error()) {
    case QNetworkReply::SslHandshakeFailedError:
        return Failure::untrusted();
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return Failure::noAnswer();
    default:
        return Failure::unreachable();
    }
}

using Fields = QList<QPair<QString, QString>>;

// Names and values percent-encoded one by one: "+" and "&" inside a value
// travel as "%2B" and "%26".
QByteArray formBody(const Fields &fields)
{
    // For example, the field "code" with the value "a+b&c" becomes "code=a%2Bb%26c"; the "=" and
    // "&" added here are the only bare ones.
    QList<QByteArray> items;
    for (const auto &field : fields)
        items << QUrl::toPercentEncoding(field.first) + '=' + QUrl::toPercentEncoding(field.second);
    QByteArray body;
    for (int i = 0; i < items.size(); ++i)
        body += (i ? "&" : "") + items.at(i);
    return body;
}

// 0 when no HTTP answer came, as the attribute is then invalid.
int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// No status at all (refused, TLS, aborted), a server error, or an answer
// cut on the way (by the network or by this client's bounds).
bool failedOnTheWay(QNetworkReply *reply)
{
    const int status = statusOf(reply);
    const int error = int(reply->error());
    // Qt numbers connection and proxy errors below 200 and content errors such as 401 or 404
    // above. A 401 therefore does not count as failed here, and its body can still be read for the
    // server's message.
    return status == 0 || status >= 500 || (error > 0 && error < 200) || reply->property(kStopReason).isValid();
}

bool succeeded(QNetworkReply *reply)
{
    const int status = statusOf(reply);
    return status >= 200 && status < 300;
}

// The body as its coding gives it, within limit; false when it is larger
// or cannot be read.
bool bodyOf(QNetworkReply *reply, qint64 limit, QByteArray *body, bool *tooLarge = nullptr)
{
    // One byte more than allowed is asked for, which is enough to tell an oversized body from one
    // of exactly `limit` bytes. The decoder gets the same limit, since a compressed body can grow.
    const QByteArray raw = reply->read(limit + 1);
    const MXBoundedBody::Outcome outcome = raw.size() > limit
        ? MXBoundedBody::TooLarge
        : MXBoundedBody::decode(reply, raw, limit, body);
    if (tooLarge)
        *tooLarge = outcome == MXBoundedBody::TooLarge;
    if (outcome == MXBoundedBody::TooLarge)
        MXFRAME_INFO("MXUserInfoManager", QStringLiteral("MXUserInfoManager: answer larger than %1 bytes").arg(limit));
    return outcome == MXBoundedBody::Good;
}

// An array or a bare value is refused like malformed text, and *object is then left untouched.
bool parseObject(const QByteArray &body, QJsonObject *object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *object = document.object();
    return true;
}

// A value as an integer, whether it came as a number or as text; missing
// or malformed gives 0.
int integerOf(const QJsonValue &value)
{
    // 200 and " 200 " both give 200. As a missing value gives 0, callers that take 0 for success
    // also accept an answer without a code.
    if (value.isDouble())
        return value.toInt();
    return value.toVariant().toString().trimmed().toInt();
}

// A number such as 42 becomes "42"; null or a missing value becomes an empty text.
QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : value.toVariant().toString();
}

// True once reply finished within msecs.  The caller checks its own
// objects afterwards (anything may have gone during the wait) and aborts a
// reply that did not answer.
bool waitForReply(QNetworkReply *reply, int msecs)
{
    // A finished reply does not emit finished() again, so waiting for it would last until the
    // timer ends.
    if (reply->isFinished())
        return true;
    QPointer<QNetworkReply> guard(reply);
    bool answered = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&answered, &loop]() {
        answered = true;
        loop.quit();
    });
    // A slot run by this loop may delete the manager and the reply with it; the loop then ends
    // with `answered` still false.
    QObject::connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(msecs);
    loop.exec();
    return answered;
}

} // namespace

// The state and request handling behind MXUserInfoManager. Handlers run on signals connected with
// the owner as receiver, so they end with it; after any wait or emitted signal this object may be
// gone.
class MXUserInfoManagerPrivate
{
public:
    explicit MXUserInfoManagerPrivate(MXUserInfoManager *owner, MXSetting *setting)
        : q(owner)
        , settings(setting)
    {
    }

    // Made on the first request: an access manager loads Qt's network
    // bearer plug-ins and starts their thread, which a window that never
    // logs in does not need.
    QNetworkAccessManager *access()
    {
        // A child of the public object, so it is destroyed with it and not by this class.
        if (!network)
            network = new QNetworkAccessManager(q);
        return network;
    }

    // The base of setting `name` when it is an https address; otherwise a
    // log line naming the setting (never its value), the reason in
    // lastError and empty.
    QString secureBase(const char *name, const QString &base);
    QNetworkRequest request(const QString &address) const;
    QNetworkReply *post(const QNetworkRequest &request, const QByteArray &body, int kind);
    QNetworkReply *get(const QNetworkRequest &request, int kind);
    void track(QNetworkReply *reply, int kind);
    // Stops the reply past `limit` bytes or after the transfer limit.
    void bound(QNetworkReply *reply, qint64 limit) const;
    void dropPending();

    bool tokenGrant(const Fields &fields, int kind);
    void finished(int kind, QNetworkReply *reply);
    void tokenReply(int kind, QNetworkReply *reply);
    void userInfoReply(QNetworkReply *reply);
    void avatarReply(QNetworkReply *reply);
    void sessionReply(QNetworkReply *reply);
    void requestUserInfo();
    void requestAvatar(const QString &address);
    // The cloud service's answer to a list request, or false.
    bool cloudData(int page, int size, QJsonObject *data);

    // The public object, which owns this one and emits its signals.
    MXUserInfoManager *q;
    // Not owned and possibly null. Addresses are read from it for each request, so a changed
    // setting counts from the next one.
    MXSetting *settings;
    QNetworkAccessManager *network = nullptr;
    // The reply still awaited for each Kind. A reply that is not in here has been replaced or
    // given up, and its answer is ignored.
    QMap<int, QNetworkReply *> pending;
    QString accessToken;
    QString refreshToken;
    // A filled userName is what isLogin() goes by.
    MXUserInfoManager::UserInfo user;
    // Milliseconds that a login or cloud call waits for its answer.
    int timeout = 4000;
    // Milliseconds a reply may take in all, counted from the request and not from the last byte
    // received.
    int transferLimit = 60000;
    // Why a request could not be made or answered; a refusal by the server goes out with
    // accountLoginFailed instead.
    QString lastError;
    // Whether the same request might succeed later, as after a timeout.
    bool lastTransient = false;
};

QString MXUserInfoManagerPrivate::secureBase(const char *name, const QString &base)
{
    if (MXUserInfoManager::isSecureAddress(base))
        return base;
    // Blank and non-https addresses get different texts. Neither is transient: trying again does
    // not help until the setting changes.
    lastError = base.trimmed().isEmpty() ? Failure::noServer() : Failure::notHttps();
    lastTransient = false;
    MXFRAME_INFO("MXUserInfoManager",
        QStringLiteral("MXUserInfoManager: the %1 address is not an https address; nothing sent")
            .arg(QLatin1String(name)));
    return QString();
}

QNetworkRequest MXUserInfoManagerPrivate::request(const QString &address) const
{
    // The braces matter: with parentheses the line would declare a function.
    QNetworkRequest request{QUrl(address)};
    request.setSslConfiguration(MXHttpFile::sslConfiguration());
    MXBoundedBody::ask(request);
    return request;
}

void MXUserInfoManagerPrivate::bound(QNetworkReply *reply, qint64 limit) const
{
    // `total` is the announced length, so an oversized answer can be stopped before its body has
    // arrived; it is -1 when unknown and then has no effect. With the reply as context, the
    // connection goes when the reply does.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 got, qint64 total) {
        if (got > limit || total > limit)
            stopReply(reply, kTooLarge);
    });
    // The limit is read now, so a later change leaves running requests alone.
    QTimer::singleShot(transferLimit, reply, [reply]() { stopReply(reply, kTooLong); });
}

void MXUserInfoManagerPrivate::track(QNetworkReply *reply, int kind)
{
    // The caller of an untracked request waits for the reply and deletes it itself.
    if (kind < 0)
        return;
    // One reply per kind: a replaced one is dropped when it finishes.
    pending.insert(kind, reply);
    // This connection is made before the one in waitForReply(), and slots run in that order: the
    // answer is handled before the waiting call returns.
    QObject::connect(reply, &QNetworkReply::finished, q, [this, kind, reply]() { finished(kind, reply); });
}

QNetworkReply *MXUserInfoManagerPrivate::post(const QNetworkRequest &request, const QByteArray &body, int kind)
{
    // Every body is a form (formBody); named, so that the network layer
    // need not guess it and warn.
    QNetworkRequest form(request);
    form.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = access()->post(form, body);
    bound(reply, kAnswerLimit);
    track(reply, kind);
    return reply;
}

QNetworkReply *MXUserInfoManagerPrivate::get(const QNetworkRequest &request, int kind)
{
    QNetworkReply *reply = access()->get(request);
    // Pictures have a limit of their own, as they may differ much in size from the JSON answers.
    bound(reply, kind == Avatar ? MXUserInfoManager::kMaxAvatarBytes : kAnswerLimit);
    track(reply, kind);
    return reply;
}

void MXUserInfoManagerPrivate::dropPending()
{
    // abort() emits finished() at once and so re-enters finished(), which reads and changes the
    // map. The loop therefore runs over a copy, and the map is emptied first so that no handler
    // takes an aborted reply for a current one.
    const QList<QNetworkReply *> replies = pending.values();
    pending.clear();
    for (QNetworkReply *reply : replies)
        reply->abort();
}

void MXUserInfoManagerPrivate::finished(int kind, QNetworkReply *reply)
{
    // Done before the check below, so that replaced and dropped replies are freed too.
    reply->deleteLater();
    if (pending.value(kind) != reply)
        return;
    pending.remove(kind);
    switch (kind) {
    case PasswordLogin:
    case SmsLogin:
    case Renewal:
        tokenReply(kind, reply);
        break;
    case UserInformation:
        userInfoReply(reply);
        break;
    case Avatar:
        avatarReply(reply);
        break;
    case SessionId:
        sessionReply(reply);
        break;
    // The answer to an SmsCode request ends here; nothing is reported for it.
    default:
        break;
    }
}

// --- Logins -----------------------------------------------------------------------

bool MXUserInfoManagerPrivate::tokenGrant(const Fields &fields, int kind)
{
    // Cleared at each attempt, so that afterwards an empty lastError means the request was sent
    // and answered readably.
    lastError.clear();
    lastTransient = false;
    const QString base = secureBase("AuthAddress", settings ? settings->AuthAddress : QString());
    if (base.isEmpty())
        return false;
    QNetworkRequest token = request(base + QStringLiteral("/auth/oauth/token"));
    token.setRawHeader("content-type", "application/x-www-form-urlencoded");
    token.setRawHeader("Authorization", "Basic " + QByteArray(kClientCredential).toBase64());
    QNetworkReply *reply = post(token, formBody(fields), kind);
    // A renewal does not wait: true only says that it was sent, and tokenReply() stores the new
    // tokens later.
    if (kind == Renewal)
        return true;
    // The wait runs an event loop in which both the owner and the reply may be destroyed.
    QPointer<MXUserInfoManager> self(q);
    QPointer<QNetworkReply> guard(reply);
    const bool answered = waitForReply(reply, timeout);
    // The private object dies with its owner, so no member may be touched from here on.
    if (!self)
        return false;
    // No signal is emitted for a timeout; the caller learns of it from the false result and
    // lastError.
    if (!answered) {
        lastError = Failure::noAnswer();
        lastTransient = true;
        if (guard) {
            // Forgotten first, so that the abort's end is no late answer.
            if (pending.value(kind) == reply)
                pending.remove(kind);
            guard->abort();
        }
    }
    return answered;
}

void MXUserInfoManagerPrivate::tokenReply(int kind, QNetworkReply *reply)
{
    // A renewal runs in the background, so its failures are recorded or dropped without a login
    // signal.
    const bool reports = kind != Renewal;
    QJsonObject answer;
    QByteArray body;
    bool tooLarge = false;
    QString failure;
    if (failedOnTheWay(reply))
        failure = failureOf(reply);
    else if (!bodyOf(reply, kAnswerLimit, &body, &tooLarge))
        failure = tooLarge ? Failure::tooLarge() : Failure::unreadable();
    else if (!parseObject(body, &answer))
        failure = Failure::unreadable();
    if (!failure.isEmpty()) {
        MXFRAME_INFO("MXUserInfoManager",
            QStringLiteral("MXUserInfoManager: token reply failed (HTTP %1, error %2)")
                .arg(statusOf(reply))
                .arg(int(reply->error())));
        lastError = failure;
        // An HTTP 503 or a lost connection may pass, so it is transient; an answer with status 200
        // that is no JSON object is not.
        lastTransient = failedOnTheWay(reply);
        if (reports)
            emit q->accountLoginFailed(failure);
        return;
    }
    // An answer without a code reads as 0 and goes on to the token checks, where a missing access
    // token is reported as a wrong name or password.
    const int code = integerOf(answer.value(QStringLiteral("code")));
    if (code != 0) {
        // The refusal is passed on in the server's own words; lastError is not set, since an
        // answer did come.
        if (reports)
            emit q->accountLoginFailed(textOf(answer.value(QStringLiteral("msg"))));
        return;
    }
    const QString access = textOf(answer.value(QStringLiteral("access_token")));
    if (access.isEmpty()) {
        if (reports)
            emit q->accountLoginFailed(wrongPassword());
        return;
    }
    accessToken = access;
    const QString refresh = textOf(answer.value(QStringLiteral("refresh_token")));
    if (refresh.isEmpty()) {
        if (reports)
            emit q->accountLoginFailed(wrongPassword());
        return;
    }
    refreshToken = refresh;
    // For a renewal the stored tokens are all that changes; the user record is not fetched again.
    if (!reports)
        return;
    MXFRAME_INFO("MXUserInfoManager", QStringLiteral("MXUserInfoManager: logged in"));
    // Only started here: the record arrives later with userInfoUpdate, so at accountLoginSuccess a
    // first login still has an empty user name. The signal comes last because a slot may delete
    // this object.
    requestUserInfo();
    emit q->accountLoginSuccess();
}

// --- User information ---------------------------------------------------------------

void MXUserInfoManagerPrivate::requestUserInfo()
{
    const QString base = secureBase("ResAddress", settings ? settings->ResAddress : QString());
    // Without a token there is nothing to identify the user by, so no request is made.
    if (base.isEmpty() || accessToken.isEmpty())
        return;
    QNetworkRequest info = request(base + QStringLiteral("/res/user/info"));
    info.setRawHeader("content-type", "application/x-www-form-urlencoded");
    info.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    get(info, UserInformation);
}

void MXUserInfoManagerPrivate::userInfoReply(QNetworkReply *reply)
{
    QJsonObject answer;
    QByteArray body;
    if (!succeeded(reply) || !bodyOf(reply, kAnswerLimit, &body) || !parseObject(body, &answer))
        return;
    // Here success is 200, unlike the token and cloud answers where it is 0, so a missing code is
    // refused. A status_code of 2001 refuses the record even beside code 200.
    if (integerOf(answer.value(QStringLiteral("code"))) != 200
        || integerOf(answer.value(QStringLiteral("status_code"))) == 2001)
        return;
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    // The record known so far stays when the answer carries none.
    if (data.isEmpty())
        return;
    // Fields missing from the answer become empty. avatarPixmap is not touched; it changes when
    // avatarReply() has a new picture.
    user.loginName = textOf(data.value(QStringLiteral("loginName")));
    user.userName = textOf(data.value(QStringLiteral("userName")));
    user.email = textOf(data.value(QStringLiteral("email")));
    user.phonenumber = textOf(data.value(QStringLiteral("phonenumber")));
    user.sex = textOf(data.value(QStringLiteral("sex")));
    user.avatar = textOf(data.value(QStringLiteral("avatar")));
    user.status = textOf(data.value(QStringLiteral("status")));
    // The texts are announced below without waiting for the picture, so listeners get a second
    // userInfoUpdate once it has been decoded.
    if (!user.avatar.isEmpty())
        requestAvatar(user.avatar);
    emit q->userInfoUpdate();
}

void MXUserInfoManagerPrivate::requestAvatar(const QString &address)
{
    // The address comes from the user record and may name another host. It has to be https like
    // the configured ones, and the access token is not sent along.
    if (secureBase("avatar", address).isEmpty())
        return;
    // A body larger than any avatar is stopped on its way.
    get(request(address), Avatar);
}

void MXUserInfoManagerPrivate::avatarReply(QNetworkReply *reply)
{
    QByteArray body;
    if (!succeeded(reply) || !bodyOf(reply, MXUserInfoManager::kMaxAvatarBytes, &body))
        return;
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    MXUtil_releaseImagePlugins(); // a picture of any kind
    QImageReader reader(&buffer);
    // size() is taken from the picture's header before the pixels are decoded, so a small file
    // that declares huge dimensions is refused before memory is spent on it. A format that tells
    // no size is refused as well.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MXUserInfoManager::kMaxAvatarSide
        || size.height() > MXUserInfoManager::kMaxAvatarSide)
        return;
    const QImage picture = reader.read();
    if (picture.isNull())
        return;
    user.avatarPixmap = QPixmap::fromImage(picture);
    emit q->userInfoUpdate();
}

// --- Personal page ------------------------------------------------------------------

void MXUserInfoManagerPrivate::sessionReply(QNetworkReply *reply)
{
    // Second half of goPersonal(): the session id just received goes into the page's address,
    // which is opened in the user's browser.
    QJsonObject answer;
    QByteArray body;
    if (!succeeded(reply) || !bodyOf(reply, kAnswerLimit, &body) || !parseObject(body, &answer)
        || integerOf(answer.value(QStringLiteral("code"))) != 200)
        return;
    const QString sid = textOf(answer.value(QStringLiteral("data")));
    const QString base = secureBase("gzAddress", settings ? settings->gzAddress : QString());
    if (sid.isEmpty() || base.isEmpty())
        return;
    QUrl page(base + QStringLiteral("/system/user/info/profile"));
    QUrlQuery query;
    // Encoded beforehand, because QUrlQuery leaves "+" as it is and a server may read that as a
    // space: "a+b" travels as "a%2Bb".
    query.addQueryItem(QStringLiteral("sid"), QString::fromLatin1(QUrl::toPercentEncoding(sid)));
    query.addQueryItem(QStringLiteral("cliendCode"), QStringLiteral("ov"));
    page.setQuery(query);
    MXFRAME_INFO("MXUserInfoManager", QStringLiteral("MXUserInfoManager: personal page opened"));
    QDesktopServices::openUrl(page);
}

// --- Cloud --------------------------------------------------------------------------

bool MXUserInfoManagerPrivate::cloudData(int page, int size, QJsonObject *data)
{
    // Needs an earlier login; without a token the call returns at once and nothing is sent.
    if (accessToken.isEmpty())
        return false;
    const QString base = secureBase("cloud", settings ? settings->CloudAddress : QString());
    if (base.isEmpty())
        return false;
    QNetworkRequest list = request(base + QStringLiteral("/api/service/doc/list"));
    list.setRawHeader("token", accessToken.toUtf8());
    const Fields fields{{QStringLiteral("page"), QString::number(page)},
        {QStringLiteral("size"), QString::number(size)}};
    // Sent with kind -1, so finished() does not see the reply and dropPending() does not abort it;
    // this function handles and frees it.
    QPointer<QNetworkReply> reply = post(list, formBody(fields), -1);
    QPointer<MXUserInfoManager> self(q);
    const bool answered = waitForReply(reply, timeout);
    // Either may have been destroyed during the wait. The owner is tested first, since nothing of
    // this object can be used without it.
    if (!self || !reply)
        return false;
    // Deletion is deferred to the event loop, so the reply can still be aborted or read below.
    reply->deleteLater();
    if (!answered) {
        reply->abort();
        return false;
    }
    QJsonObject answer;
    QByteArray body;
    // Success is 0 here, and an answer without a code counts as 0 too.
    if (!succeeded(reply) || !bodyOf(reply, kAnswerLimit, &body) || !parseObject(body, &answer)
        || integerOf(answer.value(QStringLiteral("code"))) != 0)
        return false;
    *data = answer.value(QStringLiteral("data")).toObject();
    // An empty `data` counts as a failure, so callers cannot tell it from a lost connection.
    return !data->isEmpty();
}

// --- Public -------------------------------------------------------------------------

MXUserInfoManager::MXUserInfoManager(MXFrame *frame)
    : MXUserInfoManager(frame ? frame->getSetting() : nullptr, frame)
{
}

// The settings are kept as a plain pointer and must outlive this object; null is allowed and reads
// as unset addresses.
MXUserInfoManager::MXUserInfoManager(MXSetting *settings, QObject *parent)
    : QObject(parent)
    , d(new MXUserInfoManagerPrivate(this, settings))
{
}

MXUserInfoManager::~MXUserInfoManager()
{
    // The replies go with the access manager; none may call back.
    if (d->network) {
        for (QNetworkReply *reply : d->network->findChildren<QNetworkReply *>())
            reply->disconnect(this);
    }
    // The access manager is a child and is destroyed later, by the QObject destructor. The replies
    // were disconnected first because the slots they would call use d.
    delete d;
}

// True says that an answer came, not that the login was accepted; accountLoginSuccess or
// accountLoginFailed tells that and is emitted before the call returns. Events are still processed
// during the wait, so other slots may run.
bool MXUserInfoManager::login(const QString &userName, const QString &password)
{
    return d->tokenGrant({{QStringLiteral("grant_type"), QStringLiteral("password")},
                             {QStringLiteral("username"), userName},
                             {QStringLiteral("password"), password}},
        PasswordLogin);
}

// Returns like login(). It has a kind of its own, so it does not replace a password login still
// under way.
bool MXUserInfoManager::loginByPhone(const QString &mobile, const QString &code)
{
    return d->tokenGrant({{QStringLiteral("grant_type"), QStringLiteral("sms_code")},
                             {QStringLiteral("mobile"), mobile}, {QStringLiteral("code"), code}},
        SmsLogin);
}

// Returns at once and reports no outcome by signal; when the address is refused, the reason is
// left in lastError.
void MXUserInfoManager::sendCode(const QString &phone)
{
    const QString base = d->secureBase("gzAddress", d->settings ? d->settings->gzAddress : QString());
    if (base.isEmpty())
        return;
    d->post(d->request(base + QStringLiteral("/smscode/send")),
        formBody({{QStringLiteral("phone"), phone}}), SmsCode);
}

// Goes by the user record and not the token, so it turns true a little after accountLoginSuccess,
// when the record has arrived.
bool MXUserInfoManager::isLogin() const
{
    return !d->user.userName.isEmpty();
}

// True as soon as a token is stored, which may be before isLogin().
bool MXUserInfoManager::hasToken() const
{
    return !d->accessToken.isEmpty();
}

MXUserInfoManager::UserInfo MXUserInfoManager::getUserInfo() const
{
    return d->user;
}

// Asks for a session id with the access token; sessionReply() then opens the page. Without a token
// or an https address nothing happens.
void MXUserInfoManager::goPersonal()
{
    const QString base = d->secureBase("ResAddress", d->settings ? d->settings->ResAddress : QString());
    if (base.isEmpty() || d->accessToken.isEmpty())
        return;
    QNetworkRequest sid = d->request(base + QStringLiteral("/res/user/getSid"));
    sid.setRawHeader("Authorization", "Bearer " + d->accessToken.toUtf8());
    d->get(sid, SessionId);
}

void MXUserInfoManager::unregister()
{
    // Comes first, so that an answer still on its way cannot fill in the user or tokens again
    // after they are cleared. The logout is local: no request tells the server.
    d->dropPending();
    d->user = UserInfo();
    d->accessToken.clear();
    d->refreshToken.clear();
    MXFRAME_INFO("MXUserInfoManager::unregister", QStringLiteral("MXUserInfoManager: logged out"));
    emit accountLogout();
}

QList<MXUserInfoManager::CloudFileInfo> MXUserInfoManager::getCloudFile(int page, int size)
{
    QList<CloudFileInfo> files;
    QJsonObject data;
    // A failed request gives an empty list, just like a page without files.
    if (!d->cloudData(page, size, &data))
        return files;
    const QJsonArray records = data.value(QStringLiteral("records")).toArray();
    for (const QJsonValue &value : records) {
        const QJsonObject record = value.toObject();
        // Going through QVariant, true, 1 and "1" count as set, while "0", "false" and a missing
        // flag do not. Skipped records are not made up for, so fewer than `size` files may come
        // back.
        if (record.value(QStringLiteral("deleteFlag")).toVariant().toBool())
            continue;
        CloudFileInfo file;
        file.id = textOf(record.value(QStringLiteral("id")));
        file.createDate = textOf(record.value(QStringLiteral("createDate")));
        file.modifyDate = textOf(record.value(QStringLiteral("modifyDate")));
        // Name and type arrive apart: "report" and "pdf" become "report.pdf".
        file.fileName = textOf(record.value(QStringLiteral("docName"))) + QLatin1Char('.')
            + textOf(record.value(QStringLiteral("docType")));
        file.docPath = textOf(record.value(QStringLiteral("docPath")));
        file.docSize = int(record.value(QStringLiteral("docSize")).toVariant().toLongLong());
        files << file;
    }
    return files;
}

int MXUserInfoManager::getCloudFileCount()
{
    QJsonObject data;
    // The total comes with every page, so the smallest one, a single record, is requested. 0 also
    // stands for a failed request.
    if (!d->cloudData(1, 1, &data))
        return 0;
    return integerOf(data.value(QStringLiteral("total")));
}

QString MXUserInfoManager::downloadAddress() const
{
    return (d->settings ? d->settings->CloudAddress : QString())
        + QStringLiteral("/api/service/doc/download");
}

// Sends nothing: it prepares the address and the token header for the caller's own download. The
// header is appended, so entries already in `headers` stay.
void MXUserInfoManager::getDownloadUrl(
    const QString &id, QUrl &url, QList<QPair<QString, QString>> &headers)
{
    url = QUrl(downloadAddress());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(id)));
    url.setQuery(query);
    headers.append(qMakePair(QStringLiteral("token"), d->accessToken));
}

QString MXUserInfoManager::lastError() const
{
    return d->lastError;
}

// Lets a caller tell a failure worth another try from one that needs a changed setting.
bool MXUserInfoManager::lastErrorTransient() const
{
    return d->lastTransient;
}

bool MXUserInfoManager::isSecureAddress(const QString &address)
{
    const QUrl url(address.trimmed());
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty();
}

// Milliseconds; counts for requests made from now on.
void MXUserInfoManager::setTransferLimit(int msecs)
{
    d->transferLimit = msecs;
}

int MXUserInfoManager::waitTimeout() const
{
    return d->timeout;
}

// Milliseconds; read when a login or cloud call starts to wait. Renewals do not use it, as they do
// not wait.
void MXUserInfoManager::setWaitTimeout(int msecs)
{
    d->timeout = msecs;
}
