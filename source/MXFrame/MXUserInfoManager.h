#ifndef MXUSERINFOMANAGER_H
#define MXUSERINFOMANAGER_H

#include "MXFrame_global.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QUrl>

class MXFrame;
class MXSetting;
class MXUserInfoManagerPrivate;
class QNetworkReply;

// The client of the account server and of the cloud document service, one
// per main frame.  It logs a user in by password or text-message code
// (OAuth 2 token grants), keeps both tokens in memory only, fetches the
// user's record and avatar, opens the personal page in the browser, and
// lists the user's cloud documents.
//
// The base addresses are read from the settings at every request
// (AuthAddress, ResAddress, gzAddress, and MXSetting::cloudAddress()).
// Whatever carries a password, a code, a token or a session id goes to an
// https base only, with the program's TLS set-up; another base fails
// before anything is sent.  Logins, the cloud calls and their waits block
// in a local event loop that only their own reply or the time-out ends; a
// timed-out request is aborted.  Every answer is read within a size bound
// (a few MB; the avatar 1 MiB), before and after its content coding, and
// within a time limit.  Nothing secret is ever logged.
class MXFRAME_EXPORT MXUserInfoManager : public QObject
{
    Q_OBJECT
public:
    struct UserInfo
    {
        QString loginName;
        QString userName;
        QString email;
        QString phonenumber;
        QString sex;
        QString avatar;
        QString status;
        QPixmap avatarPixmap;
    };

    struct CloudFileInfo
    {
        QString id;
        QString createDate;
        QString modifyDate;
        QString fileName; // docName "." docType
        QString docPath;
        int docSize = 0;
    };

    explicit MXUserInfoManager(MXFrame *frame);
    // A client reading settings (not owned); for frames and tests alike.
    MXUserInfoManager(MXSetting *settings, QObject *parent);
    ~MXUserInfoManager() override;

    // Password and text-message grants.  True when the reply came within
    // the wait (its outcome has then come by signal); false on time-out, a
    // network failure before sending, or a base that is not https.
    bool login(const QString &userName, const QString &password);
    bool loginByPhone(const QString &mobile, const QString &code);
    // Asks the login server to text a code to phone; no answer is awaited.
    void sendCode(const QString &phone);

    bool isLogin() const;
    bool hasToken() const;
    UserInfo getUserInfo() const;
    // Opens the user's personal page in the browser once the server gave a
    // session id for it.
    void goPersonal();
    // Forgets user and tokens, drops every request in flight, then emits
    // accountLogout().
    void unregister();

    // Synchronous; empty or 0 on any failure, and without a token nothing
    // is asked.
    QList<CloudFileInfo> getCloudFile(int page, int size);
    int getCloudFileCount();
    // The cloud service's download address, without a document.
    QString downloadAddress() const;
    // The download address of document id and the header it needs.
    void getDownloadUrl(const QString &id, QUrl &url, QList<QPair<QString, QString>> &headers);

    // Why the last login could not be sent or was not answered, as the
    // user reads it (no server set, not https, no answer in time, ...);
    // empty after a login that was answered.
    QString lastError() const;
    // Whether that failure may pass by itself (no answer in time, no
    // connection, a server error), so that trying again can help.
    bool lastErrorTransient() const;
    // Whether address is one credentials may go to: https with a host.
    static bool isSecureAddress(const QString &address);

    // The longest wait of a synchronous call, 4000 ms by default.
    int waitTimeout() const;
    void setWaitTimeout(int msecs);
    // Largest avatar accepted: body bytes and picture size.
    static constexpr qint64 kMaxAvatarBytes = 1024 * 1024;
    static constexpr int kMaxAvatarSide = 1024;
    // Longest time any one request may take, answer included (60 s by
    // default); every answer is also cut at a size suited to its kind.
    void setTransferLimit(int msecs);

signals:
    void accountLoginFailed(QString message);
    void accountLoginSuccess();
    void userInfoUpdate();
    void accountLogout();

private:
    friend class MXUserInfoManagerPrivate;
    MXUserInfoManagerPrivate *d;
};

#endif // MXUSERINFOMANAGER_H
