/*
 * Builds a column of buttons beside a stack of three document lists and turns what the user does
 * there into the panel's own signals. The list buttons go through switchTo(), which changes the
 * page and keeps one button on; the other two buttons, the shortcuts and the lists' signals are
 * passed on without touching the stack. The click slots name pages by number, so they depend on
 * the order in which initDocPanel() adds the lists.
 */
#include "MXDocPanel.h"

#include "MXCloudFileWidget.h"
#include "MXDialogParts_p.h"
#include "MXFavoritesWidget.h"
#include "MXFrame.h"
#include "MXGlobalManager.h"
#include "MXRecentFileWidget.h"
#include "MXScale.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

MXDocPanel::MXDocPanel(MXFrame *frame)
    : QWidget(frame)
    , m_frame(frame)
{
    initDocPanel();
    auto *open = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_O), this);
    // With the window context the key works while the panel's window is active, even when the
    // focus is outside the panel.
    open->setContext(Qt::WindowShortcut);
    connect(open, &QShortcut::activated, this, &MXDocPanel::openLocalFile, Qt::DirectConnection);
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, &MXDocPanel::openHelpFile, Qt::DirectConnection);
}

QToolButton *MXDocPanel::addPaneButton(const QString &text, const QString &icon, bool checkable)
{
    auto *button = new QToolButton(this);
    button->setText(text);
    button->setIcon(QIcon(mxThemeFile(icon)));
    button->setIconSize(QSize(MXUtil_scalePixel(20), MXUtil_scalePixel(20)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    button->setCheckable(checkable);
    // Buttons stack from the top in the order of the calls, and m_pane must exist before the first
    // one.
    m_pane->addWidget(button);
    return button;
}

void MXDocPanel::initDocPanel()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("leftPane"));
    pane->setFixedWidth(MXUtil_scalePixel(200));
    m_pane = new QVBoxLayout(pane);
    m_pane->setContentsMargins(0, 0, 0, 0);
    m_pane->setSpacing(MXUtil_scalePixel(10));

    QToolButton *recent = addPaneButton(tr("最近"), QStringLiteral("home/history.png"), true);
    recent->setObjectName(QStringLiteral("recentBtn"));
    QToolButton *favorite = addPaneButton(tr("本地收藏夹"), QStringLiteral("home/favorite.png"), true);
    favorite->setObjectName(QStringLiteral("favoriteBtn"));
    QToolButton *cloud = addPaneButton(tr("我的云文档"), QStringLiteral("home/cloud.png"), true);
    cloud->setObjectName(QStringLiteral("cloudBtn"));
    QToolButton *local = addPaneButton(tr("打开本地文档"), QStringLiteral("home/localfile.png"), false);
    local->setObjectName(QStringLiteral("localFileBtn"));
    QToolButton *remote = addPaneButton(tr("打开远程文档"), QStringLiteral("home/remotefile.png"), false);
    remote->setObjectName(QStringLiteral("remoteFileBtn"));
    m_pane->addStretch();
    connect(recent, &QToolButton::clicked, this, &MXDocPanel::recentBtnClicked);
    connect(favorite, &QToolButton::clicked, this, &MXDocPanel::favoriteBtnClicked);
    connect(cloud, &QToolButton::clicked, this, &MXDocPanel::cloudBtnClicked);
    // These two buttons have no page: their clicks are connected straight to the panel's signals,
    // and they are not checkable.
    connect(local, &QToolButton::clicked, this, &MXDocPanel::openLocalFile);
    connect(remote, &QToolButton::clicked, this, &MXDocPanel::openRemoteFile);

    auto *separator = new QWidget(this);
    separator->setFixedWidth(1);
    separator->setAttribute(Qt::WA_StyledBackground);
    separator->setStyleSheet(QStringLiteral(
        "QWidget{background:rgb(200,200,200);margin-top:20px;margin-bottom:20px;border:none;}"));

    m_stack = new QStackedWidget(this);
    // The order of the addWidget() calls fixes the page numbers that the click slots pass to
    // switchTo(): 0 recent, 1 favorites, 2 cloud.
    m_recent = new MXRecentFileWidget(m_stack);
    m_stack->addWidget(m_recent);
    m_recent->loadData();
    m_favorites = new MXFavoritesWidget(m_stack);
    m_stack->addWidget(m_favorites);
    m_favorites->loadData();
    // Unlike the other two lists, this one is not loaded here; cloudBtnClicked() loads it.
    m_cloud = new MXCloudFileWidget(m_frame ? m_frame->getUserInfoMng() : nullptr, m_stack);
    m_stack->addWidget(m_cloud);
    connect(m_recent, &MXRecentFileWidget::openRecentFile, this, &MXDocPanel::openRecentFile);
    connect(m_cloud, &MXCloudFileWidget::openCloudFile, this, &MXDocPanel::openCloudFile);
    connect(m_favorites, &MXFavoritesWidget::openFavoriteFile, this, &MXDocPanel::openFavoriteFile);

    layout->addWidget(pane);
    layout->addWidget(separator);
    layout->addWidget(m_stack);

    m_recentBtn = recent;
    m_favoriteBtn = favorite;
    m_cloudBtn = cloud;
    // The first widget added to a stack becomes its current page, so checking this button is
    // enough to make button, page and m_current agree. setChecked() emits no clicked(), so no slot
    // runs.
    recent->setChecked(true);
    m_current = recent;
}

void MXDocPanel::switchTo(int page, QAbstractButton *button)
{
    m_stack->setCurrentIndex(page);
    if (m_current && m_current != button)
        m_current->setChecked(false);
    // A click on the button that is already on makes Qt switch it off before the slot runs; this
    // puts it back on. The test above leaves that button alone, since it is m_current itself.
    if (button)
        button->setChecked(true);
    m_current = button;
}

void MXDocPanel::recentBtnClicked()
{
    switchTo(0, m_recentBtn);
}

void MXDocPanel::favoriteBtnClicked()
{
    switchTo(1, m_favoriteBtn);
}

void MXDocPanel::cloudBtnClicked()
{
    switchTo(2, m_cloudBtn);
    m_cloud->loadData();
}

void MXDocPanel::openHelpFile()
{
    // The manual takes the same way as a file picked in the recent list, so it needs no signal of
    // its own.
    emit openRecentFile(MXFrame::userManualPath());
}
