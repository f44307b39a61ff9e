/*
 * Keeps a tool button in step with the login state held by the user manager. A click opens either
 * the login dialog or the user menu, and the manager's userInfoUpdate signal leads to a new name,
 * icon and menu; unregister() takes the menu away and restores the logged-out look. The automatic
 * login first gets the remembered credentials through a callback, then makes up to three attempts,
 * and reports an outcome through autoLoginEnded.
 */
#include "MXLoginButton.h"

#include "MXDialogParts_p.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXLogin.h"
#include "MXLoginStore.h"
#include "MXPicture.h"
#include "MXUserInfoManager.h"

#include <QBitmap>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

MXLoginButton::MXLoginButton(MXUserInfoManager *client, MXFrame *frame, QWidget *parent)
    : QToolButton(parent)
    , m_client(client)
    , m_frame(frame)
{
    setObjectName(QStringLiteral("loginButton"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(MXUtil_scalePixel(20), MXUtil_scalePixel(20)));
    setStyleSheet(QStringLiteral(
        "QToolButton{color:white;background:transparent;border-radius:10px;}"
        "QToolButton:pressed{background:grey;}QToolButton:hover{background:grey;}"
        "QToolButton::menu-indicator {image: none;}"));
    showLoggedOut();
    connect(this, &QToolButton::clicked, this, &MXLoginButton::onLoginBtnClicked);
    if (m_client)
        connect(m_client, &MXUserInfoManager::userInfoUpdate, this, &MXLoginButton::updateUserInfo);
}

void MXLoginButton::showLoggedOut()
{
    setIcon(MXUtil_loadIcon(mxThemeFile(QStringLiteral("login/login.png"))));
    setText(tr("登录"));
    emit textChanged();
}

QPixmap MXLoginButton::roundAvatar(const QPixmap &avatar)
{
    if (avatar.isNull())
        return avatar;
    // The shape is painted black on white, and createMaskFromColor(Qt::white) then makes exactly
    // the white pixels transparent. The grey pixels of the smoothed edge are not white, so they
    // stay visible.
    QPixmap mask(avatar.size());
    mask.fill(Qt::white);
    QPainter painter(&mask);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    // Qt limits the radius to half the side: a 100x100 avatar gets radius 50 and becomes a circle,
    // while a 400x400 one keeps a straight stretch of 202 pixels on each side.
    painter.drawRoundedRect(mask.rect(), 99, 99);
    painter.end();
    QPixmap round = avatar;
    round.setMask(mask.createMaskFromColor(Qt::white));
    return round;
}

void MXLoginButton::onLoginBtnClicked()
{
    if (m_client && m_client->isLogin()) {
        // The menu exists only after updateUserInfo() has run; a click before that does nothing.
        if (QMenu *userMenu = menu())
            userMenu->exec(mapToGlobal(QPoint(0, height() + MXUtil_scalePixel(5))));
        return;
    }
    // exec() returns when the dialog closes, and its result is not needed: after a login the
    // button changes through userInfoUpdate.
    MXLogin dialog(m_client, m_frame);
    dialog.exec();
}

void MXLoginButton::updateUserInfo()
{
    // Logged out, the look is left alone; going back to it is the work of unregister().
    if (!m_client || !m_client->isLogin())
        return;
    const MXUserInfoManager::UserInfo user = m_client->getUserInfo();
    setText(user.userName);
    if (!user.avatarPixmap.isNull())
        setIcon(QIcon(roundAvatar(user.avatarPixmap)));
    // Each update builds a new menu. The old one is detached at once but deleted later, because
    // its exec() may still be running further up the stack.
    if (QMenu *old = menu()) {
        setMenu(nullptr);
        old->deleteLater();
    }
    auto *userMenu = new QMenu(this);
    QAction *personal = userMenu->addAction(
        MXUtil_loadIcon(mxThemeFile(QStringLiteral("login/userIcon.png"))), tr("个人中心"));
    QAction *logout = userMenu->addAction(
        MXUtil_loadIcon(mxThemeFile(QStringLiteral("appmenu/tuichu-1.png"))), tr("退出"));
    connect(personal, &QAction::triggered, this, &MXLoginButton::goPersonal);
    connect(logout, &QAction::triggered, this, &MXLoginButton::unregister);
    setMenu(userMenu);
    emit textChanged();
}

void MXLoginButton::goPersonal()
{
    if (m_client)
        m_client->goPersonal();
}

void MXLoginButton::unregister()
{
    // This slot is triggered by an action of the very menu it removes, so the menu has to outlive
    // the call: deleteLater(), not delete.
    if (QMenu *old = menu()) {
        setMenu(nullptr);
        old->deleteLater();
    }
    if (m_client)
        m_client->unregister();
    showLoggedOut();
}

namespace {

const int kAutoLoginAttempts = 3;
// In milliseconds, and multiplied by the number of the attempt that failed.
const int kAutoLoginPause = 3000;

} // namespace

void MXLoginButton::autoLogin()
{
    if (!m_client)
        return;
    // The lambda uses the button, so the button is also the context: an answer that comes after
    // its end is dropped. The MXLoginStore is a temporary and dies with this statement, which
    // works because the pending read captures nothing of it.
    MXLoginStore().readAutoLogin(this, [this](bool found, const QString &user, const QString &password) {
        if (!found) {
            emit autoLoginEnded(false, QString());
            return;
        }
        tryAutoLogin(user, password, 1);
    });
}

void MXLoginButton::tryAutoLogin(const QString &user, const QString &password, int attempt)
{
    // Checked again on each attempt: a login made by hand during the pause ends the series here,
    // without autoLoginEnded.
    if (!m_client || m_client->isLogin())
        return;
    MXFRAME_INFO("MXLoginButton::autoLogin", QStringLiteral("MXLoginButton: automatic login"));
    // The outcome of an answered login comes by signal inside the wait.
    QPointer<MXLoginButton> self(this);
    // Button and client may both be deleted during the wait inside login(), so the guards are
    // tested before a member is touched again.
    QPointer<MXUserInfoManager> client(m_client);
    QString failure;
    bool succeeded = false;
    // Both lambdas write to local variables, so the connections must be cut before this call ends.
    // If button or client is gone, its connections went with it.
    const QMetaObject::Connection failed = connect(
        m_client, &MXUserInfoManager::accountLoginFailed, this, [&failure](const QString &why) { failure = why; });
    const QMetaObject::Connection done
        = connect(m_client, &MXUserInfoManager::accountLoginSuccess, this, [&succeeded]() { succeeded = true; });
    const bool answered = client->login(user, password);
    if (!self || !client)
        return;
    disconnect(failed);
    disconnect(done);
    if (answered && succeeded) {
        setToolTip(QString());
        emit autoLoginEnded(true, QString());
        return;
    }
    // The reason sent with the signal comes first; the client's last error fills in when there was
    // none.
    if (failure.isEmpty())
        failure = client->lastError();
    // Attempt 1 is followed by a pause of 3 seconds and attempt 2 by one of 6; after attempt 3 the
    // test 3 < 3 fails and the failure is final. While a further attempt is due, autoLoginEnded is
    // not sent.
    if (client->lastErrorTransient() && attempt < kAutoLoginAttempts) {
        MXFRAME_INFO("MXLoginButton::autoLogin",
            QStringLiteral("MXLoginButton: automatic login not answered (%1); trying again").arg(failure));
        QTimer::singleShot(kAutoLoginPause * attempt, this,
            [this, user, password, attempt]() { tryAutoLogin(user, password, attempt + 1); });
        return;
    }
    MXFRAME_INFO("MXLoginButton::autoLogin", QStringLiteral("MXLoginButton: automatic login failed: %1").arg(failure));
    setToolTip(tr("自动登录失败：%1").arg(failure));
    emit autoLoginEnded(false, failure);
}
