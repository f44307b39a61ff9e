/*
 * Declares a dialog that keeps the chosen login method in one number, m_method, and holds pointers
 * to the widgets of a password page and a message page. The public getters hand out those widgets
 * themselves, not copies of their text, so a caller can read or fill the form from outside. The
 * widget pointers start out null, so a getter returns null until its widget has been made.
 */
#ifndef MXLOGIN_H
#define MXLOGIN_H

#include "MXDialog.h"
#include "MXFrame_global.h"

class MXFrame;
class MXUserInfoManager;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class VerificationCodeBtn;
class VerificationCodeLabel;

// "登录": the modal login dialog, by text-message code (where it opens) or
// by user name, password and picture code.  Only a password login with
// "自动登录" checked is remembered for the next start (the password goes
// to the secret store, see MXLoginStore); unchecking the box forgets it.
class MXFRAME_EXPORT MXLogin : public MXDialog
{
    Q_OBJECT
public:
    MXLogin(MXUserInfoManager *client, MXFrame *frame);

    // The numbers are spelled out because method() returns a plain int: a caller that compares it
    // with 0, 1 or 2 relies on them.
    enum Method { ByPassword = 0, ByMessage = 1, ByScan = 2 };
    int method() const { return m_method; }

    QLineEdit *userName() const { return m_userName; }
    QLineEdit *password() const { return m_pwd; }
    QLineEdit *code() const { return m_code; }
    QLineEdit *mobile() const { return m_mobile; }
    QLineEdit *messageCode() const { return m_messageCode; }
    VerificationCodeLabel *pictureCode() const { return m_codeDemo; }
    VerificationCodeBtn *sendButton() const { return m_codeSend; }
    QCheckBox *autoLoginBox() const { return m_autoLogin; }
    QLabel *warning() const { return m_warning; }

private slots:
    void on_loginByPWD_clicked();
    void on_login_clicked();
    void on_pwdVisible_clicked(bool checked);
    void onAccountLoginFailed(const QString &message);
    void onAccountLoginSuccess();
    void onLinkActivated(const QString &link);
    void on_loginByMsg_clicked();
    void on_autoLogin_clicked();
    void on_codeSend_clicked();

protected:
    // Keys come here before the base class sees them; a key that is not passed on loses whatever
    // the base does with it.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildTabs();
    void buildPasswordPage();
    void buildMessagePage();
    void buildBottom(const QString &loginServer);
    void loadStored();
    void login();
    void updateLoginMethod();
    bool checkPhone(const QString &phone);

    // MXLoginButton hands over its own pointer without a null test, so the dialog can be built
    // with no client.
    MXUserInfoManager *m_client;
    int m_method = ByMessage;
    QPushButton *m_byMsg = nullptr;
    QPushButton *m_byPwd = nullptr;
    QFrame *m_lineMsg = nullptr;
    QFrame *m_linePwd = nullptr;
    QWidget *m_pwdPage = nullptr;
    QWidget *m_msgPage = nullptr;
    QLineEdit *m_userName = nullptr;
    QLineEdit *m_pwd = nullptr;
    QPushButton *m_pwdVisible = nullptr;
    QLineEdit *m_code = nullptr;
    VerificationCodeLabel *m_codeDemo = nullptr;
    QLineEdit *m_mobile = nullptr;
    QLineEdit *m_messageCode = nullptr;
    VerificationCodeBtn *m_codeSend = nullptr;
    QPushButton *m_login = nullptr;
    QCheckBox *m_autoLogin = nullptr;
    QLabel *m_forget = nullptr;
    QLabel *m_warning = nullptr;
};

#endif // MXLOGIN_H
