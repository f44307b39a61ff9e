/*
 * Builds the login dialog with two pages in the same place, password and text message, and shows
 * the one m_method names. A click on the login button checks the fields of that page and then
 * calls login(), which asks the client and shows a warning if the call fails. The client's signals
 * report the outcome separately: success may store the typed login and closes the dialog, failure
 * opens a message box. A stored login is filled in at the start, the password possibly much later.
 */
#include "MXLogin.h"

#include "MXDialogParts_p.h"
#include "MXFrame.h"
#include "MXLoginStore.h"
#include "MXMessageBox.h"
#include "MXSetting.h"
#include "MXUserInfoManager.h"
#include "VerificationCodeBtn.h"
#include "VerificationCodeLabel.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {

// Geometry in pixels at 96 dpi, scaled for the display.
void place(QWidget *widget, int x, int y, int w, int h)
{
    // Each value is scaled by itself. Coordinates are relative to the parent, so fields on a page
    // count from the page's corner, not the dialog's.
    widget->setGeometry(
        MXUtil_scalePixel(x), MXUtil_scalePixel(y), MXUtil_scalePixel(w), MXUtil_scalePixel(h));
}

QLineEdit *makeEdit(QWidget *parent, const char *name, const QString &placeholder)
{
    auto *edit = new QLineEdit(parent);
    // The object names are what the style sheet can select by, so renaming one can cost the widget
    // its look.
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    // The edit draws no frame, because addFieldBack() supplies a background behind it.
    edit->setFrame(false);
    edit->setFocusPolicy(Qt::StrongFocus);
    return edit;
}

// The field background and its icon label, as the style sheet draws them.
void addFieldBack(QWidget *parent, const char *name, int y, int w)
{
    // Siblings created later are stacked on top, so this has to be called before the edit of the
    // same row is made. For "pwd" the labels are named "pwdBg" and "pwdLabel"; the edits start at
    // x 45, clear of the 40 wide icon.
    auto *back = new QLabel(parent);
    back->setObjectName(QLatin1String(name) + QStringLiteral("Bg"));
    place(back, 0, y, w, 35);
    auto *icon = new QLabel(parent);
    icon->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
    place(icon, 0, y, 40, 35);
}

QPushButton *makeTab(QWidget *parent, const char *name, const QString &text, int x)
{
    auto *tab = new QPushButton(text, parent);
    tab->setObjectName(QLatin1String(name));
    tab->setCheckable(true);
    tab->setFlat(true);
    tab->setFocusPolicy(Qt::NoFocus);
    place(tab, x, 90, 110, 40);
    return tab;
}

QFrame *makeLine(QWidget *parent, const char *name, int x)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(5);
    place(line, x, 125, 50, 2);
    return line;
}

QString link(const QString &address, const QString &text)
{
    // The address is escaped because it stands inside a quoted attribute, while `text` goes in as
    // it is. Both are given to one arg() call, which replaces them in a single pass; chained calls
    // could take a "%20" in the address for a place marker.
    return QStringLiteral("<a href=\"%1\" style=\"color:#0000ff;\">%2</a>")
        .arg(address.toHtmlEscaped(), text);
}

} // namespace

MXLogin::MXLogin(MXUserInfoManager *client, MXFrame *frame)
    : MXDialog(frame)
    , m_client(client)
{
    // Without a frame or its settings the base is empty, and the links at the bottom hold only
    // their paths.
    const QString loginServer =
        frame && frame->getSetting() ? frame->getSetting()->gzAddress : QString();
    setWindowTitle(tr("登录"));
    buildTabs();
    buildPasswordPage();
    buildMessagePage();
    buildBottom(loginServer);
    setFixedSize(MXUtil_scalePixel(460), MXUtil_scalePixel(450));
    // Shows or hides widgets from all four build methods, so it cannot run before any of them.
    updateLoginMethod();
    setTitleFontSize(MXUtil_scalePixel(22));
    // A dialog without a client still opens; login() then ends with the network error text.
    if (m_client) {
        connect(m_client, &MXUserInfoManager::accountLoginFailed, this, &MXLogin::onAccountLoginFailed);
        connect(m_client, &MXUserInfoManager::accountLoginSuccess, this, &MXLogin::onAccountLoginSuccess);
    }
    MXTool::setModelSkin(this, mxThemeFile(QStringLiteral("login/login.qss")));
    // Comes after the build methods because it writes into their fields.
    loadStored();
    setFocusPolicy(Qt::StrongFocus);
}

void MXLogin::buildTabs()
{
    m_byMsg = makeTab(this, "loginByMsg", tr("短信登录"), 60);
    m_byPwd = makeTab(this, "loginByPWD", tr("密码登录"), 175);
    m_lineMsg = makeLine(this, "line2", 90);
    m_linePwd = makeLine(this, "line", 205);
    connect(m_byMsg, &QPushButton::clicked, this, &MXLogin::on_loginByMsg_clicked);
    connect(m_byPwd, &QPushButton::clicked, this, &MXLogin::on_loginByPWD_clicked);
}

void MXLogin::buildPasswordPage()
{
    m_pwdPage = new QWidget(this);
    m_pwdPage->setObjectName(QStringLiteral("loginBypwdGroup"));
    place(m_pwdPage, 90, 150, 280, 135);
    addFieldBack(m_pwdPage, "userName", 0, 280);
    m_userName = makeEdit(m_pwdPage, "userName", tr("请输入手机号或账号"));
    place(m_userName, 45, 0, 235, 35);
    addFieldBack(m_pwdPage, "pwd", 50, 280);
    m_pwd = makeEdit(m_pwdPage, "pwd", tr("请输入密码"));
    m_pwd->setEchoMode(QLineEdit::Password);
    place(m_pwd, 45, 50, 200, 35);
    m_pwdVisible = new QPushButton(m_pwdPage);
    m_pwdVisible->setObjectName(QStringLiteral("pwdVisible"));
    m_pwdVisible->setCheckable(true);
    // Checked means that the password is hidden, which matches the Password echo mode set above.
    // The two must start out in agreement, as on_pwdVisible_clicked() only follows later clicks.
    m_pwdVisible->setChecked(true);
    m_pwdVisible->setFocusPolicy(Qt::NoFocus);
    m_pwdVisible->setIconSize(QSize(MXUtil_scalePixel(24), MXUtil_scalePixel(24)));
    m_pwdVisible->setIcon(QIcon(mxThemeFile(QStringLiteral("login/pwdShow.png"))));
    place(m_pwdVisible, 245, 50, 35, 35);
    connect(m_pwdVisible, &QPushButton::clicked, this, &MXLogin::on_pwdVisible_clicked);
    addFieldBack(m_pwdPage, "code", 100, 175);
    m_code = makeEdit(m_pwdPage, "code", tr("请输入验证码"));
    place(m_code, 45, 100, 130, 35);
    // Supplies the code that on_login_clicked() compares with the typed one, here in the dialog
    // and before the client is asked.
    m_codeDemo = new VerificationCodeLabel(m_pwdPage);
    m_codeDemo->setObjectName(QStringLiteral("codeDemo"));
    place(m_codeDemo, 180, 100, 100, 35);
}

void MXLogin::buildMessagePage()
{
    m_msgPage = new QWidget(this);
    m_msgPage->setObjectName(QStringLiteral("loginBymsgGroup"));
    // The same rectangle as the password page; updateLoginMethod() keeps just one of the two
    // visible.
    place(m_msgPage, 90, 150, 280, 135);
    addFieldBack(m_msgPage, "userName_msg", 0, 280);
    m_mobile = makeEdit(m_msgPage, "userName_msg", tr("请输入手机号"));
    place(m_mobile, 45, 0, 235, 35);
    addFieldBack(m_msgPage, "code_msg", 70, 170);
    m_messageCode = makeEdit(m_msgPage, "code_msg", tr("请输入短信验证码"));
    place(m_messageCode, 45, 70, 125, 35);
    m_codeSend = new VerificationCodeBtn(m_msgPage);
    m_codeSend->setObjectName(QStringLiteral("codeSend"));
    m_codeSend->setText(tr("发送验证码"));
    m_codeSend->setFocusPolicy(Qt::NoFocus);
    place(m_codeSend, 175, 70, 105, 35);
    connect(m_codeSend, &QPushButton::clicked, this, &MXLogin::on_codeSend_clicked);
}

void MXLogin::buildBottom(const QString &loginServer)
{
    m_login = new QPushButton(tr("登录"), this);
    m_login->setObjectName(QStringLiteral("login"));
    m_login->setAutoDefault(true);
    m_login->setFocusPolicy(Qt::NoFocus);
    place(m_login, 90, 300, 280, 39);
    connect(m_login, &QPushButton::clicked, this, &MXLogin::on_login_clicked);

    m_autoLogin = new QCheckBox(tr("自动登录"), this);
    m_autoLogin->setObjectName(QStringLiteral("autoLogin"));
    m_autoLogin->setIconSize(QSize(MXUtil_scalePixel(10), MXUtil_scalePixel(10)));
    m_autoLogin->setFocusPolicy(Qt::NoFocus);
    place(m_autoLogin, 90, 350, 90, 30);
    connect(m_autoLogin, &QCheckBox::clicked, this, &MXLogin::on_autoLogin_clicked);

    m_forget = new QLabel(link(loginServer + QStringLiteral("/system/user/password/reset"), tr("忘记密码")), this);
    m_forget->setObjectName(QStringLiteral("forgetpwd"));
    m_forget->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(m_forget, 310, 350, 60, 30);
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("loginWarning"));
    m_warning->setAlignment(Qt::AlignCenter);
    place(m_warning, 60, 380, 340, 20);
    auto *reg = new QLabel(
        tr("没有账号？") + link(loginServer + QStringLiteral("/users/info/register"), tr("注册申请")), this);
    reg->setObjectName(QStringLiteral("reg"));
    reg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(reg, 90, 410, 150, 20);
    // Opening the links is left to onLinkActivated(), since a QLabel by default only emits the
    // signal for a clicked link.
    for (QLabel *label : {m_forget, reg}) {
        label->setTextFormat(Qt::RichText);
        connect(label, &QLabel::linkActivated, this, &MXLogin::onLinkActivated);
    }
}

void MXLogin::loadStored()
{
    MXLoginStore store;
    // setChecked() does not emit clicked(), so loading the setting does not write it back through
    // on_autoLogin_clicked().
    m_autoLogin->setChecked(store.autoLogin());
    // Has to precede readAutoLogin(): its callback fills in the password only while this field
    // still holds the stored user.
    m_userName->setText(store.userName());
    // The keyring may answer much later (after asking the user to unlock
    // it): the password is filled in then, unless the user has typed
    // something meanwhile; a dialog that is gone by then drops it.
    store.readAutoLogin(this, [this](bool found, const QString &user, const QString &password) {
        if (found && m_pwd->text().isEmpty() && m_userName->text() == user)
            m_pwd->setText(password);
    });
}

// Derives the whole look from m_method. Clicking the tab that is already active would uncheck it,
// as the buttons are checkable; setting both states here puts that right.
void MXLogin::updateLoginMethod()
{
    m_byPwd->setChecked(m_method == ByPassword);
    m_linePwd->setVisible(m_method == ByPassword);
    m_autoLogin->setVisible(m_method == ByPassword);
    m_forget->setVisible(m_method == ByPassword);
    m_pwdPage->setVisible(m_method == ByPassword);
    m_byMsg->setChecked(m_method == ByMessage);
    m_msgPage->setVisible(m_method == ByMessage);
    m_lineMsg->setVisible(m_method == ByMessage);
}

void MXLogin::on_loginByPWD_clicked()
{
    m_method = ByPassword;
    updateLoginMethod();
}

void MXLogin::on_loginByMsg_clicked()
{
    m_method = ByMessage;
    updateLoginMethod();
}

// Puts the reason in the warning line itself, so callers simply return on false. The tests are for
// an empty text and for a length of exactly 11 characters.
bool MXLogin::checkPhone(const QString &phone)
{
    if (phone.isEmpty()) {
        m_warning->setText(tr("请输入手机号码！"));
        return false;
    }
    if (phone.length() != 11) {
        m_warning->setText(tr("请输入正确的手机号码！"));
        return false;
    }
    return true;
}

void MXLogin::on_login_clicked()
{
    // The text-message page has no picture code, so its refusals return without drawing a new one.
    if (m_method == ByMessage) {
        if (!checkPhone(m_mobile->text()))
            return;
        if (m_messageCode->text().isEmpty()) {
            m_warning->setText(tr("验证码不能为空！"));
            return;
        }
        login();
        return;
    }
    // The checks run from cheap to specific, and the first that fails sets the warning. Each
    // refusal falls through to the refresh at the end, so the next try needs a new picture code,
    // even if only the password was missing.
    if (m_userName->text().isEmpty() || m_pwd->text().isEmpty() || m_code->text().isEmpty()) {
        m_warning->setText(tr("用户名、密码、验证码不能为空！"));
    } else if (m_code->text().compare(m_codeDemo->getVerificationCode(), Qt::CaseInsensitive) != 0) {
        m_warning->setText(tr("验证码不正确，请重新输入！"));
    } else if (m_client && m_client->isLogin()
        && (m_userName->text() == m_client->getUserInfo().loginName
            || m_userName->text() == m_client->getUserInfo().phonenumber)) {
        m_warning->setText(tr("%1已经登录，不能重复登录").arg(m_userName->text()));
    } else {
        login();
        // login() refreshes the picture code itself; falling through would do it twice, and would
        // touch this dialog after it may have been destroyed.
        return;
    }
    m_codeDemo->slt_reflushVerification();
}

void MXLogin::login()
{
    // The client waits for the server in a local event loop: this dialog
    // and the client may be gone when it returns.
    QPointer<MXLogin> self(this);
    QPointer<MXUserInfoManager> client(m_client);
    bool answered = false;
    if (client && m_method == ByPassword)
        answered = client->login(m_userName->text(), m_pwd->text());
    else if (client && m_method == ByMessage)
        answered = client->loginByPhone(m_mobile->text(), m_messageCode->text());
    // No member may be used before this test, not even m_method or m_warning.
    if (!self)
        return;
    if (!answered) {
        // The client can be gone while the dialog remains, and then the general network message is
        // shown.
        const QString why = client ? client->lastError() : QString();
        m_warning->setText(why.isEmpty() ? tr("网络连接错误！") : why);
    }
    // Runs after a failed and an answered request alike, so a picture code serves for one attempt.
    m_codeDemo->slt_reflushVerification();
}

void MXLogin::on_codeSend_clicked()
{
    if (!checkPhone(m_mobile->text()))
        return;
    if (m_client)
        m_client->sendCode(m_mobile->text());
    // The countdown starts for a number that passed the check and does not depend on what
    // sendCode() reports.
    m_codeSend->countDownStart();
}

void MXLogin::onAccountLoginSuccess()
{
    // Only what was typed for a password login is worth remembering: a
    // text-message login leaves the stored login as it was.
    // The store answers when it can (a new keyring first asks the user for
    // its password): the dialog neither waits for it nor takes back the
    // choice the user ticked.
    if (m_method == ByPassword && m_autoLogin->isChecked())
        MXLoginStore().remember(m_userName->text(), m_pwd->text());
    accept();
}

void MXLogin::onAccountLoginFailed(const QString &message)
{
    // The dialog stays open behind the message with its fields as typed, so the user can correct
    // them and try again.
    MXMessageBox::information(this, tr("登录失败"), message, MXMessageBox::Ok, MXMessageBox::Information);
}

void MXLogin::on_autoLogin_clicked()
{
    MXLoginStore store;
    // Saved at the click, whether or not a login follows. The user name and password are stored
    // only after a successful password login.
    store.setAutoLogin(m_autoLogin->isChecked());
}

void MXLogin::on_pwdVisible_clicked(bool checked)
{
    // The icon and the echo mode change together: a checked button hides the password, an
    // unchecked one shows it as plain text.
    m_pwdVisible->setIcon(QIcon(mxThemeFile(checked ? QStringLiteral("login/pwdShow.png")
                                                    : QStringLiteral("login/pwdHide.png"))));
    m_pwd->setEchoMode(checked ? QLineEdit::Password : QLineEdit::Normal);
}

void MXLogin::onLinkActivated(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link));
    clearMousePress();
}

void MXLogin::keyPressEvent(QKeyEvent *event)
{
    // Qt::Key_Enter is the key on the number pad. The main Return key is Qt::Key_Return and goes
    // to the base class with all other keys.
    if (event->key() == Qt::Key_Enter) {
        on_login_clicked();
        return;
    }
    MXDialog::keyPressEvent(event);
}
