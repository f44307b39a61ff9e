#ifndef MXFRAMEAPPLICATIONBAR_H
#define MXFRAMEAPPLICATIONBAR_H

#include "MXFrame_global.h"
#include "MXApplicationBar.h"

class MXFrame;
class MXLoginButton;
class MXUserInfoManager;
class QTimer;
class QToolButton;

// The main frame's application bar: the shell's bar with the document tab
// strip, and at its right end the account button and the ribbon toggle.
//
// The account button (MXLoginButton) reads "登录" and opens the login
// dialog while nobody is logged in; afterwards it shows the user's name and
// round avatar and opens the user menu.  The toggle shows or hides the
// ribbon of the active document window and keeps the choice in the frame's
// settings (ribbonBarVisible), which windows opened later follow.  200 ms
// after the bar is made it tries the automatic login once; when that login
// gives up with a reason, a message box over the window (not modal, named
// "autoLoginFailure") says "自动登录失败：" and the reason.
class MXFRAME_EXPORT MXFrameApplicationBar : public MXApplicationBar
{
    Q_OBJECT
public:
    // A child of frame; neither the client nor the frame is owned.
    MXFrameApplicationBar(MXUserInfoManager *manager, MXFrame *frame);
    ~MXFrameApplicationBar() override;

    // Places both buttons at the bar's right end and narrows the tab strip
    // to the rest: on every resize and whenever the account button's text
    // changes.
    void adjustControl();
    // Enables or disables the toggle and gives it the picture of its
    // state.
    void setRibbonBarCtrBtnEnabled(bool enabled);

    QToolButton *loginButton() const;
    QToolButton *ribbonButton() const;

public slots:
    // Keeps `checked` in the settings, checks the toggle accordingly and
    // shows or hides the active window's ribbon.
    void onRibbonBarCtrBtnClicked(bool checked);

private slots:
    void onLoginBtnClicked();
    void updateUserInfo();
    void goPersonal();
    void unregister();
    void autoLogin();
    void showAutoLoginFailure(bool loggedIn, const QString &reason);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MXUserInfoManager *m_manager;
    MXFrame *m_frame;
    MXLoginButton *m_loginBtn = nullptr;
    QToolButton *m_ribbonBtn = nullptr;
    // Single shot, 200 ms; named "autoLoginTimer".
    QTimer *m_autoLoginTimer = nullptr;
};

#endif // MXFRAMEAPPLICATIONBAR_H
