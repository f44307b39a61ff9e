/*
 * Shows the application settings in five tabs and writes each change into the shared MXSetting at
 * the moment the user makes it. The constructor runs in a fixed order: the pages create their
 * controls, initDlgData() puts the current values into them, and only then createConnects() ties
 * them to the slots, so that filling a control is not taken for editing. The server page differs
 * in that it fills and connects its address fields itself. OK merely accepts the dialog; taking
 * edits back after a cancel is left to the caller, through the snapshot in MXSetting.
 */
#include "MXSettingDialog.h"

#include "MXDialogParts_p.h"
#include "MXInfoLabel.h"
#include "MXScrollCentralArea.h"
#include "MXSetting.h"
#include "MXTinyTabWidget.h"
#include "MXUserInfoManager.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A choice of a combo box: the text goes through tr() when the item is added, the value becomes
// the item's data.
struct Item
{
    const char *text;
    int value;
};

// The numbers are what MXSetting stores, and the combo boxes work by this data, not by position.
// Entries may therefore be reordered freely, but a changed number would give settings already
// stored another meaning.
const Item kLayouts[] = {{"单页连续", 0}, {"单页", 1}, {"双页连续", 2}, {"双页", 3}};
const Item kZoomModes[]
    = {{"实际大小", 0}, {"宽度适应", 1}, {"高度适应", 2}, {"页面适应", 3}, {"比例缩放", 4}};
const int kZoomPercents[] = {10, 25, 50, 75, 100, 125, 150, 200, 400, 800};
// These texts are both shown and compared: initDlgData() looks the stored minutes up as text and
// slotTimeIntervalChanged() turns the text back into a number. Each must stay a plain decimal
// without unit or leading zero.
const char *const kIntervals[] = {"5", "10", "15", "30", "60"};

// The page of one tab: the dialog's grey scroll area around content.
MXScrollCentralArea *makePage(QWidget *content)
{
    auto *page = new MXScrollCentralArea;
    page->setWidget(content);
    return page;
}

// A row of the widgets given, closed by a stretch.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets)
{
    // Made without a parent: the caller has to add it to another layout, which then owns it.
    // Widgets without a parent get theirs at that point too, if the outer layout already sits on a
    // widget.
    auto *layout = new QHBoxLayout;
    layout->setSpacing(MXUtil_scalePixel(6));
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    layout->addStretch();
    return layout;
}

// Selects the item whose data equals value. With the zoom percents, 200 is found at index 7; 110
// is not found, findData() gives -1 and the box goes blank.
void selectByData(QComboBox *combo, int value)
{
    combo->setCurrentIndex(combo->findData(value));
}

} // namespace

// setting must not be null, because the signature and server pages read it while they are being
// built. It is also the object the slots write to, so it has to outlive the dialog's use.
MXSettingDialog::MXSettingDialog(const QStringList &providers, MXSetting *setting, QWidget *parent)
    : MXDialog(parent)
    , m_providers(providers)
    , m_setting(setting)
    , m_chooseColor([](const QColor &initial, QWidget *owner) {
        // A cancelled colour dialog returns an invalid colour, which slotPageBGChanged() takes as
        // no change. A chooser set in its place has to keep to that.
        return QColorDialog::getColor(initial, owner);
    })
{
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(MXUtil_scalePixel(50), MXUtil_scalePixel(10),
        MXUtil_scalePixel(50), MXUtil_scalePixel(30));
    layout->setSpacing(10);

    m_tabs = new MXTinyTabWidget(central);
    m_tabs->setTabPosition(MXTinyTabWidget::West);
    m_tabs->setTabSpace(MXUtil_scalePixel(20));
    m_tabs->addTab(createShowPage(), QIcon(mxThemeFile(QStringLiteral("dialog/appset/show.png"))),
        tr("显示"));
    m_tabs->addTab(createCommonPage(),
        QIcon(mxThemeFile(QStringLiteral("dialog/appset/common.png"))), tr("通用"));
    m_tabs->addTab(createSignPage(), QIcon(mxThemeFile(QStringLiteral("dialog/appset/sign.png"))),
        tr("签章"));
    // Room for the plug-ins' own settings; none has any yet.
    m_tabs->addTab(makePage(new QWidget),
        QIcon(mxThemeFile(QStringLiteral("dialog/appset/plugin.png"))), tr("插件"));
    m_tabs->addTab(createServerPage(),
        QIcon(mxThemeFile(QStringLiteral("dialog/appset/server.png"))), tr("服务器"));
    layout->addWidget(m_tabs);

    m_ok = mxAddOkRow(layout, central);
    setCentralWidget(central);
    mxFrameDialog(this, 560, 394, tr("设置"));
    // Keep this before createConnects(). With the slots already connected, ticking the auto-save
    // box here would call syncAutoSaveTimer() and restart a countdown that is under way.
    initDlgData();
    createConnects();
}

MXSettingDialog::~MXSettingDialog() = default;

// An empty chooser is ignored, so m_chooseColor can be called without a check.
void MXSettingDialog::setColorChooser(ColorChooser chooser)
{
    if (chooser)
        m_chooseColor = std::move(chooser);
}

// --- Pages ------------------------------------------------------------------------

QComboBox *MXSettingDialog::createCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    // The dialog's style sheet reaches the pop-up's items only through a
    // styled delegate.
    combo->setItemDelegate(new QStyledItemDelegate(combo));
    return combo;
}

QWidget *MXSettingDialog::createShowPage()
{
    auto *content = new QWidget;
    m_pageLayout = createCombo(content);
    m_pageLayout->setObjectName(QStringLiteral("pageLayout"));
    for (const Item &item : kLayouts)
        m_pageLayout->addItem(tr(item.text), item.value);
    m_zoomMode = createCombo(content);
    m_zoomMode->setObjectName(QStringLiteral("zoomMode"));
    for (const Item &item : kZoomModes)
        m_zoomMode->addItem(tr(item.text), item.value);
    m_zoomPercent = createCombo(content);
    m_zoomPercent->setObjectName(QStringLiteral("zoomPercent"));
    for (int percent : kZoomPercents)
        m_zoomPercent->addItem(QStringLiteral("%1%").arg(percent), percent);
    m_pageColor = new QPushButton(content);
    m_pageColor->setObjectName(QStringLiteral("pageColor"));
    // Only a placeholder: initDlgData() replaces it with the stored colour before the constructor
    // ends.
    showPageColor(QStringLiteral("#CCC"));

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, MXUtil_scalePixel(5), 0, 0);
    grid->setHorizontalSpacing(MXUtil_scalePixel(10));
    const QString captions[] = {tr("页面布局方式"), tr("默认缩放模式"), tr("默认缩放比例"),
        tr("页面背景颜色")};
    // Paired with captions by index, so both arrays need the same order and the loop's count of
    // four.
    QWidget *controls[] = {m_pageLayout, m_zoomMode, m_zoomPercent, m_pageColor};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new MXInfoLabel(captions[i]), i, 0);
        grid->addWidget(controls[i], i, 1);
    }
    // Column 2 holds nothing and takes the spare width, which keeps captions and controls together
    // on the left.
    grid->setColumnStretch(2, 1);
    auto *column = new QVBoxLayout(content);
    column->addLayout(grid);
    column->addStretch();
    return makePage(content);
}

// The box is created without a parent and gets one through column, which the callers have already
// set on their page.
QCheckBox *MXSettingDialog::addCheckRow(QVBoxLayout *column, const QString &label)
{
    auto *box = new QCheckBox(label);
    column->addLayout(row({box}));
    return box;
}

QWidget *MXSettingDialog::createCommonPage()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    m_autoSave = new QCheckBox(tr("每隔"));
    m_autoSave->setObjectName(QStringLiteral("autoSave"));
    m_interval = createCombo(content);
    m_interval->setObjectName(QStringLiteral("interval"));
    for (const char *minutes : kIntervals)
        m_interval->addItem(QString::fromLatin1(minutes));
    m_interval->setStyleSheet(QStringLiteral("min-width:60;max-width:60"));
    // Check box, number and label read as one sentence ("every 5 minutes, save automatically"), so
    // their order matters.
    column->addLayout(row({m_autoSave, m_interval, new QLabel(tr("分钟，自动保存"))}));
    m_closeSave = addCheckRow(column, tr("关闭前自动保存"));
    m_closeSave->setObjectName(QStringLiteral("closeSave"));
    m_showPos = addCheckRow(column, tr("鼠标悬停显示坐标"));
    m_showPos->setObjectName(QStringLiteral("showPos"));
    m_fullScreen = addCheckRow(column, tr("多屏时，全屏阅读启用分屏显示"));
    m_fullScreen->setObjectName(QStringLiteral("fullScreen"));
    column->addStretch();
    return makePage(content);
}

QWidget *MXSettingDialog::createSignPage()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    m_openVerify = addCheckRow(column, tr("打开文档时验证签章"));
    m_openVerify->setObjectName(QStringLiteral("openVerify"));
    m_printVerify = addCheckRow(column, tr("打印文档时验证签章"));
    m_printVerify->setObjectName(QStringLiteral("printVerify"));
    m_deleteSeal = addCheckRow(column, tr("显示删除印章"));
    m_deleteSeal->setObjectName(QStringLiteral("deleteSeal"));

    m_provider = createCombo(content);
    m_provider->setObjectName(QStringLiteral("provider"));
    m_provider->setFixedWidth(MXUtil_scalePixel(70));
    m_provider->addItems(m_providers);
    // The provider shown first need not be the one set: one that is not
    // loaded now stays the setting until the user picks another.
    const int current = m_provider->findText(
        m_setting->defaultSealProvider, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // With providers A and B and a setting of C, findText() gives -1 and A is shown, while the
    // setting remains C because the box is not connected yet. With no providers the index is -1
    // and the box is blank.
    m_provider->setCurrentIndex(current >= 0 ? current : (m_provider->count() > 0 ? 0 : -1));
    column->addLayout(row({new QLabel(tr("默认签名插件厂商")), m_provider}));
    column->addSpacing(MXUtil_scalePixel(10));
    column->addStretch();
    return makePage(content);
}

QLineEdit *MXSettingDialog::addAddressRow(
    QVBoxLayout *column, const QString &label, const QString &text)
{
    column->addWidget(new QLabel(label));
    // The text is passed in before the caller connects textChanged, so the first filling does not
    // reach the slots.
    auto *edit = new QLineEdit(text);
    column->addWidget(edit);
    return edit;
}

// The three edits are kept in local variables only, which is why they are filled and connected
// here and not in initDlgData() and createConnects().
QWidget *MXSettingDialog::createServerPage()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    QLineEdit *auth = addAddressRow(column, tr("认证服务器地址"), m_setting->AuthAddress);
    auth->setObjectName(QStringLiteral("authAddress"));
    connect(auth, &QLineEdit::textChanged, this, &MXSettingDialog::slotAuthAddrChanged);
    QLineEdit *res = addAddressRow(column, tr("资源服务器地址"), m_setting->ResAddress);
    res->setObjectName(QStringLiteral("resAddress"));
    connect(res, &QLineEdit::textChanged, this, &MXSettingDialog::slotResAddrChanged);
    QLineEdit *login = addAddressRow(column, tr("登录服务器地址"), m_setting->gzAddress);
    login->setObjectName(QStringLiteral("gzAddress"));
    connect(login, &QLineEdit::textChanged, this, &MXSettingDialog::slotGzAddrChanged);
    // Passwords, codes and tokens go to https addresses only: an http one
    // is kept as typed, but the user is told that logins will not go out.
    m_serverWarning = new QLabel(tr("注意：密码、验证码和令牌只通过 https 发送，http 地址无法登录。"));
    m_serverWarning->setObjectName(QStringLiteral("serverWarning"));
    m_serverWarning->setWordWrap(true);
    m_serverWarning->setStyleSheet(QStringLiteral("color:#c00000;"));
    // The label needs its parent before updateServerWarning() runs: setVisible(true) on a widget
    // without one would open it as a window of its own.
    column->addWidget(m_serverWarning);
    // Sets the first state; a label is visible by default and would otherwise show the warning
    // even with nothing to warn about.
    updateServerWarning();
    column->addStretch();
    return makePage(content);
}

// --- Values -----------------------------------------------------------------------

void MXSettingDialog::initDlgData()
{
    // A stored value the dialog does not offer shows blank and stays.
    selectByData(m_pageLayout, m_setting->PageLayout);
    selectByData(m_zoomMode, m_setting->DefaultZoomMode);
    selectByData(m_zoomPercent, m_setting->DefaultZoomPercent);
    showPageColor(m_setting->DefaultpPageBG);
    m_autoSave->setChecked(m_setting->SaveDocIntervalEnable);
    m_closeSave->setChecked(m_setting->IsSaveDocBeforeClose);
    // The setting is an integer and any non-zero value shows as ticked. A stored 2 stays 2 until
    // the user toggles the box, which then writes 0 or 1.
    m_showPos->setChecked(m_setting->IsShowMousePos != 0);
    m_fullScreen->setChecked(m_setting->IsFullScreenInOther != 0);
    m_openVerify->setChecked(m_setting->CheckSignOnOpen);
    m_printVerify->setChecked(m_setting->CheckSignOnPrint);
    m_deleteSeal->setChecked(m_setting->ShowDeleteSign);
    // The interval items carry no data, so the match is by text: 15 becomes "15" and selects index
    // 2, while 7 is not offered and leaves the box blank.
    m_interval->setCurrentIndex(
        m_interval->findText(QString::number(m_setting->SaveDocIntervalMin), Qt::MatchExactly));
}

void MXSettingDialog::createConnects()
{
    // Names the int overload, since in Qt 5 the signal also exists with a QString and its bare
    // address would be ambiguous.
    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(m_pageLayout, indexChanged, this, &MXSettingDialog::slotPageLayoutChanged);
    connect(m_zoomMode, indexChanged, this, &MXSettingDialog::slotZoomModeChanged);
    connect(m_zoomPercent, indexChanged, this, &MXSettingDialog::slotZoomPercentChanged);
    connect(m_interval, indexChanged, this, &MXSettingDialog::slotTimeIntervalChanged);
    connect(m_provider, indexChanged, this, &MXSettingDialog::slotCheckSignChanged);
    // Uses pressed, not clicked, so the colour dialog opens while the mouse button is still down;
    // slotPageBGChanged() has to clear that press afterwards.
    connect(m_pageColor, &QPushButton::pressed, this, &MXSettingDialog::slotPageBGChanged);
    connect(m_autoSave, &QCheckBox::stateChanged, this, &MXSettingDialog::slotSaveTimeChecked);
    connect(m_closeSave, &QCheckBox::stateChanged, this, &MXSettingDialog::slotCloseSaveChecked);
    connect(m_showPos, &QCheckBox::stateChanged, this, &MXSettingDialog::slotShowPosChecked);
    connect(m_fullScreen, &QCheckBox::stateChanged, this, &MXSettingDialog::slotFullScreenChecked);
    connect(m_openVerify, &QCheckBox::stateChanged, this, &MXSettingDialog::slotOpenVerifyChecked);
    connect(m_printVerify, &QCheckBox::stateChanged, this, &MXSettingDialog::slotPrintVerifyChecked);
    connect(m_deleteSeal, &QCheckBox::stateChanged, this, &MXSettingDialog::slotDeleteShowChecked);
    connect(m_ok, &QPushButton::clicked, this, &MXSettingDialog::slotOkClicked);
}

// Replaces the button's whole style sheet, so the width limit has to be given again with the
// colour.
void MXSettingDialog::showPageColor(const QString &color)
{
    m_pageColor->setStyleSheet(
        QStringLiteral("background-color :%1;max-width :180px;").arg(color));
}

// --- Slots ------------------------------------------------------------------------

void MXSettingDialog::slotOkClicked()
{
    // Reacts only to the OK button's signal; in a direct call sender() is null and nothing
    // happens. No values are copied here, as the slots have already stored them.
    if (sender() == m_ok)
        accept();
}

void MXSettingDialog::slotPageLayoutChanged(int index)
{
    // An index of -1 means no selection. Its item data would read as 0 and silently store layout
    // 0, so it is skipped; the zoom slots guard against the same thing.
    if (index >= 0)
        m_setting->PageLayout = m_pageLayout->itemData(index).toInt();
}

void MXSettingDialog::slotZoomModeChanged(int index)
{
    if (index >= 0)
        m_setting->DefaultZoomMode = m_zoomMode->itemData(index).toInt();
}

void MXSettingDialog::slotZoomPercentChanged(int index)
{
    if (index >= 0)
        m_setting->DefaultZoomPercent = m_zoomPercent->itemData(index).toInt();
}

void MXSettingDialog::slotPageBGChanged()
{
    // Blocks until the user has chosen. The stored colour is offered as the starting point.
    const QColor chosen = m_chooseColor(QColor(m_setting->DefaultpPageBG), parentWidget());
    // The chooser took the release of the press that opened it.
    clearMousePress();
    if (!chosen.isValid())
        return;
    // Two upper-case hexadecimal digits per channel, the form DefaultpPageBG is kept in: red 204,
    // green 0, blue 10 gives "#CC000A". Any alpha value is dropped.
    const QString text
        = QString::asprintf("#%02X%02X%02X", chosen.red(), chosen.green(), chosen.blue());
    showPageColor(text);
    m_setting->DefaultpPageBG = text;
}

void MXSettingDialog::slotSaveTimeChecked(int state)
{
    // Has to be stored before the next call, which starts or leaves the timer according to this
    // member. The change thus works at once, without waiting for OK.
    m_setting->SaveDocIntervalEnable = state != 0;
    m_setting->syncAutoSaveTimer();
}

void MXSettingDialog::slotCloseSaveChecked(int state)
{
    m_setting->IsSaveDocBeforeClose = state != 0;
}

void MXSettingDialog::slotTimeIntervalChanged(int index)
{
    if (index < 0)
        return;
    // The text "15" gives 15 minutes, and 15 * 60000 = 900000 ms for the timer.
    m_setting->SaveDocIntervalMin = m_interval->itemText(index).toInt();
    // A running timer starts counting again; a stopped one stays stopped.
    m_setting->autoSaveTimer->setInterval(m_setting->SaveDocIntervalMin * 60000);
}

void MXSettingDialog::slotShowPosChecked(int state)
{
    // This value is not part of MXSetting::Snapshot, so cancelling the dialog does not bring the
    // old one back. The same holds for the full-screen setting, the seal provider and the server
    // addresses.
    m_setting->IsShowMousePos = state != 0 ? 1 : 0;
}

void MXSettingDialog::slotFullScreenChecked(int state)
{
    m_setting->IsFullScreenInOther = state != 0 ? 1 : 0;
}

void MXSettingDialog::slotOpenVerifyChecked(int state)
{
    m_setting->CheckSignOnOpen = state != 0;
}

void MXSettingDialog::slotPrintVerifyChecked(int state)
{
    m_setting->CheckSignOnPrint = state != 0;
}

void MXSettingDialog::slotDeleteShowChecked(int state)
{
    m_setting->ShowDeleteSign = state != 0;
}

// Stores the name of the chosen seal provider; the signature checks have slots of their own.
void MXSettingDialog::slotCheckSignChanged(int index)
{
    if (index >= 0)
        m_setting->defaultSealProvider = m_provider->currentText();
}

// Runs at every change of the text, so half-typed addresses are stored too. The member is set
// first because updateServerWarning() reads the settings, not the edits.
void MXSettingDialog::slotAuthAddrChanged(const QString &text)
{
    m_setting->AuthAddress = text;
    updateServerWarning();
}

void MXSettingDialog::slotResAddrChanged(const QString &text)
{
    m_setting->ResAddress = text;
    updateServerWarning();
}

void MXSettingDialog::slotGzAddrChanged(const QString &text)
{
    m_setting->gzAddress = text;
    updateServerWarning();
}

void MXSettingDialog::updateServerWarning()
{
    // The address edits are connected before the label is made, and without a label there is
    // nothing to switch.
    if (!m_serverWarning)
        return;
    bool plain = false;
    // One address is enough to raise the warning: with an https one, an empty one and an http one,
    // the third sets plain. Empty or blank addresses do not count, so an unused server causes no
    // warning.
    for (const QString &address : {m_setting->AuthAddress, m_setting->ResAddress, m_setting->gzAddress})
        plain = plain || (!address.trimmed().isEmpty() && !MXUserInfoManager::isSecureAddress(address));
    m_serverWarning->setVisible(plain);
}
