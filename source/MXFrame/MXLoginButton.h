#ifndef MXLOGINBUTTON_H
#define MXLOGINBUTTON_H

#include "MXFrame_global.h"

#include <QToolButton>

class MXFrame;
class MXUserInfoManager;

// The account button of the application bar.  Logged out it reads "登录"
// and opens the login dialog; after a login it shows the user's name and
// round avatar and opens the user menu ("个人中心", "退出").  autoLogin()
// logs in with what MXLoginStore remembered.
class MXFRAME_EXPORT MXLoginButton : public QToolButton
{
    Q_OBJECT
public:
    MXLoginButton(MXUserInfoManager *client, MXFrame *frame, QWidget *parent);

    // The avatar cut to a circle (a rounded rectangle of radius 99).
    static QPixmap roundAvatar(const QPixmap &avatar);

public slots:
    // The login dialog, or the user menu below the button when logged in.
    void onLoginBtnClicked();
    // Name, avatar and menu of the logged-in user.
    void updateUserInfo();
    void goPersonal();
    // Logs out: the menu goes, the button reads "登录" again.
    void unregister();
    // Logs in with the remembered user name and password, when the
    // automatic login is on; nothing otherwise.  The keyring is waited for
    // as long as it takes to answer (it may first ask to be unlocked), never
    // in a loop of the window's; a login the server did not answer or could
    // not be reached for is tried again after a pause, twice; a login that
    // still fails says why in the button's tooltip and in the log.
    void autoLogin();

signals:
    // The text changed: the bar re-places its buttons.
    void textChanged();
    // The automatic login has ended: logged in (the user record follows),
    // or not, with the reason (empty when nothing was remembered).
    void autoLoginEnded(bool loggedIn, const QString &reason);

private:
    void showLoggedOut();
    void tryAutoLogin(const QString &user, const QString &password, int attempt);

    MXUserInfoManager *m_client;
    MXFrame *m_frame;
};

#endif // MXLOGINBUTTON_H
