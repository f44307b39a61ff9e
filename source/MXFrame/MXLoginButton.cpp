#include "MXLoginButton.h"

#include "MXDialogParts_p.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXLogin.h"
#include "MXLoginStore.h"
#include "MXUserInfoManager.h"

#include <QBitmap>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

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
    setIcon(QIcon(mxThemeFile(QStringLiteral("login/login.png"))));
    setText(tr("登录"));
    emit textChanged();
}

QPixmap MXLoginButton::roundAvatar(const QPixmap &avatar)
{
    if (avatar.isNull())
        return avatar;
    QPixmap mask(avatar.size());
    mask.fill(Qt::white);
    QPainter painter(&mask);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(mask.rect(), 99, 99);
    painter.end();
    QPixmap round = avatar;
    round.setMask(mask.createMaskFromColor(Qt::white));
    return round;
}

void MXLoginButton::onLoginBtnClicked()
{
    if (m_client && m_client->isLogin()) {
        if (QMenu *userMenu = menu())
            userMenu->exec(mapToGlobal(QPoint(0, height() + MXUtil_scalePixel(5))));
        return;
    }
    MXLogin dialog(m_client, m_frame);
    dialog.exec();
}

void MXLoginButton::updateUserInfo()
{
    if (!m_client || !m_client->isLogin())
        return;
    const MXUserInfoManager::UserInfo user = m_client->getUserInfo();
    setText(user.userName);
    if (!user.avatarPixmap.isNull())
        setIcon(QIcon(roundAvatar(user.avatarPixmap)));
    if (QMenu *old = menu()) {
        setMenu(nullptr);
        old->deleteLater();
    }
    auto *userMenu = new QMenu(this);
    QAction *personal = userMenu->addAction(
        QIcon(mxThemeFile(QStringLiteral("login/userIcon.png"))), tr("个人中心"));
    QAction *logout = userMenu->addAction(
        QIcon(mxThemeFile(QStringLiteral("appmenu/tuichu-1.png"))), tr("退出"));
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
    if (QMenu *old = menu()) {
        setMenu(nullptr);
        old->deleteLater();
    }
    if (m_client)
        m_client->unregister();
    showLoggedOut();
}

bool MXLoginButton::autoLogin()
{
    QString user;
    QString password;
    MXLoginStore store;
    if (!m_client || !store.readAutoLogin(&user, &password))
        return false;
    MXFRAME_INFO("MXLoginButton::autoLogin", QStringLiteral("MXLoginButton: automatic login"));
    return m_client->login(user, password);
}
