/*
 * Builds the two controls at the right end of the bar and keeps three things in step: the toggle's
 * state, the ribbonBarVisible setting and the active window's ribbon. Layout runs through
 * adjustControl, which the constructor, each resize and the account button's textChanged signal
 * all reach. Account actions are passed on to the login button, whose autoLoginEnded signal comes
 * back here to be shown. The constructor must make the login button first, since the toggle
 * borrows its style sheet.
 */
#include "MXFrameApplicationBar.h"

#include "MXDialogParts_p.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXLoginButton.h"
#include "MXMessageBox.h"
#include "MXNavigationBar.h"
#include "MXPicture.h"
#include "MXRibbonBar.h"
#include "MXSetting.h"
#include "MXTitleBar.h"

#include <QFontMetrics>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>

namespace {

// The widest text the account button makes room for, in plain pixels.
const int kMaxNameWidth = 100;

// The bar's construction trace goes to Qt's debug output, off unless
// QT_LOGGING_RULES="mirvex.applicationbar.debug=true": a start that goes
// well says nothing on standard error.
Q_LOGGING_CATEGORY(lcApplicationBar, "mirvex.applicationbar", QtInfoMsg)

} // namespace

MXFrameApplicationBar::MXFrameApplicationBar(MXUserInfoManager *manager, MXFrame *frame)
    : MXApplicationBar(frame)
    , m_manager(manager)
    , m_frame(frame)
{
    qCDebug(lcApplicationBar) << "[MXFrameApplicationBar::MXFrameApplicationBar] ...begin";
    // The account button brings its own look, menu and login dialog.
    m_loginBtn = new MXLoginButton(manager, frame, this);
    // Connected once the button exists, so text it set while being constructed is not signalled
    // here; the adjustControl call at the end of the constructor covers that first text.
    connect(m_loginBtn, &MXLoginButton::textChanged, this, &MXFrameApplicationBar::adjustControl);
    connect(m_loginBtn, &MXLoginButton::autoLoginEnded, this, &MXFrameApplicationBar::showAutoLoginFailure);

    m_ribbonBtn = new QToolButton(this);
    m_ribbonBtn->setObjectName(QStringLiteral("ribbonToggle"));
    m_ribbonBtn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_ribbonBtn->setCheckable(true);
    // Set before clicked is connected, and setChecked does not emit clicked anyway, so the initial
    // state never writes to the settings.
    m_ribbonBtn->setChecked(true);
    m_ribbonBtn->setIconSize(QSize(MXUtil_scalePixel(20), MXUtil_scalePixel(20)));
    m_ribbonBtn->setIcon(MXUtil_loadIcon(mxThemeFile(QStringLiteral("login/up.png"))));
    m_ribbonBtn->setStyleSheet(m_loginBtn->styleSheet());
    connect(m_ribbonBtn, &QToolButton::clicked, this, &MXFrameApplicationBar::onRibbonBarCtrBtnClicked);

    m_autoLoginTimer = new QTimer(this);
    m_autoLoginTimer->setObjectName(QStringLiteral("autoLoginTimer"));
    m_autoLoginTimer->setSingleShot(true);
    m_autoLoginTimer->setInterval(200);
    connect(m_autoLoginTimer, &QTimer::timeout, this, &MXFrameApplicationBar::autoLogin);
    // The timeout needs a running event loop, so autoLogin cannot run before this constructor has
    // returned.
    m_autoLoginTimer->start();
    adjustControl();
    qCDebug(lcApplicationBar) << "[MXFrameApplicationBar::MXFrameApplicationBar] ...end";
}

MXFrameApplicationBar::~MXFrameApplicationBar() = default;

QToolButton *MXFrameApplicationBar::loginButton() const
{
    return m_loginBtn;
}

QToolButton *MXFrameApplicationBar::ribbonButton() const
{
    return m_ribbonBtn;
}

void MXFrameApplicationBar::resizeEvent(QResizeEvent *event)
{
    MXApplicationBar::resizeEvent(event);
    adjustControl();
}

// At a scale of 1, with w = 1000 and a text 60 wide, the account button spans 870 to 970, the
// toggle 975 to 995, and the tab strip gets 865. That leaves gaps of 5 between the three and at
// the right edge. The null checks let it run before either button exists.
void MXFrameApplicationBar::adjustControl()
{
    const int w = width();
    const int h = height();
    int reserved = MXUtil_scalePixel(5);
    if (m_ribbonBtn) {
        m_ribbonBtn->setGeometry(w - MXUtil_scalePixel(25), h - MXUtil_scalePixel(25), MXUtil_scalePixel(20),
            MXUtil_scalePixel(20));
        reserved = MXUtil_scalePixel(30);
    }
    if (m_loginBtn) {
        // The cap applies to the measured text, so a longer name cannot push the button further
        // into the tab strip.
        const int text = qMin(m_loginBtn->fontMetrics().horizontalAdvance(m_loginBtn->text()), kMaxNameWidth);
        m_loginBtn->setGeometry(w - text - MXUtil_scalePixel(70), h - MXUtil_scalePixel(25),
            text + MXUtil_scalePixel(40), MXUtil_scalePixel(20));
        reserved = text + MXUtil_scalePixel(75);
    }
    MXTitleBar *bar = titleBar();
    // The qMax keeps the width from going negative when the bar is narrower than the reserved
    // part.
    if (bar && bar->naviBar())
        bar->naviBar()->setFixedWidth(qMax(0, w - reserved));
}

// The picture depends on both states: checked and enabled gives up.png, unchecked and disabled
// gives down_d.png. It reads the current check state, so a caller changing both must call again
// after setChecked, as onRibbonBarCtrBtnClicked does.
void MXFrameApplicationBar::setRibbonBarCtrBtnEnabled(bool enabled)
{
    const bool checked = m_ribbonBtn->isChecked();
    QString picture;
    if (enabled)
        picture = checked ? QStringLiteral("login/up.png") : QStringLiteral("login/down.png");
    else
        picture = checked ? QStringLiteral("login/up_d.png") : QStringLiteral("login/down_d.png");
    m_ribbonBtn->setIcon(MXUtil_loadIcon(mxThemeFile(picture)));
    m_ribbonBtn->setEnabled(enabled);
}

void MXFrameApplicationBar::onRibbonBarCtrBtnClicked(bool checked)
{
    if (MXSetting *settings = m_frame ? m_frame->getSetting() : nullptr)
        settings->ribbonBarVisible = checked;
    // A user's click has already set this, but setCompositeVisible calls the slot directly. It
    // must come before the picture is chosen, and as setChecked emits no clicked, the slot does
    // not call itself.
    m_ribbonBtn->setChecked(checked);
    setRibbonBarCtrBtnEnabled(m_ribbonBtn->isEnabled());
    MXFixedChildFrame *window = m_frame ? m_frame->activeMdiChild() : nullptr;
    if (MXRibbonBar *ribbon = window ? window->ribbonBar() : nullptr)
        ribbon->setVisible(checked);
}

void MXFrameApplicationBar::onLoginBtnClicked()
{
    m_loginBtn->onLoginBtnClicked();
}

void MXFrameApplicationBar::updateUserInfo()
{
    // The button follows the client itself; this refreshes on demand.
    m_loginBtn->updateUserInfo();
}

void MXFrameApplicationBar::goPersonal()
{
    m_loginBtn->goPersonal();
}

void MXFrameApplicationBar::unregister()
{
    m_loginBtn->unregister();
}

void MXFrameApplicationBar::autoLogin()
{
    m_loginBtn->autoLogin();
}

void MXFrameApplicationBar::showAutoLoginFailure(bool loggedIn, const QString &reason)
{
    // Nothing remembered is no failure; a login that was tried and failed
    // must be seen, not only found in the button's tooltip.
    if (loggedIn || reason.isEmpty())
        return;
    auto *box = new MXMessageBox(window(), tr("提示"), tr("自动登录失败：%1").arg(reason), MXMessageBox::Ok,
        MXMessageBox::Warning);
    box->setObjectName(QStringLiteral("autoLoginFailure"));
    // Nothing here keeps a pointer to the box: show() returns at once and the box deletes itself
    // when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}
