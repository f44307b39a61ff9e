/*
 * Builds the home tab and links its function buttons to stacked pages. The constructor lays out
 * logo, content and version lines; addFunction() then appends buttons and records each page's
 * index in m_pages, which funcBtnClicked() reads to switch pages. loadPlugin() feeds the plug-ins
 * through the same addFunction() and closes the column, so other buttons belong before it.
 */
#include "HomeChildFrame.h"

#include "MXAbstractPlugin.h"
#include "MXDocManager.h"
#include "MXModuleManager.h"
#include "MXProductVersion.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Without a theme the name is empty, and callers end up with a null picture or an empty icon
// instead of a crash.
QString themePicture(const QString &name)
{
    MXTheme *theme = MXThemeManager::instance()->theme();
    return theme ? theme->resource(name) : QString();
}

QLabel *makeLogo()
{
    auto *logo = new QLabel;
    logo->setObjectName(QStringLiteral("logo"));
    logo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const QPixmap picture(themePicture(QStringLiteral("home/logo.png")));
    if (!picture.isNull())
        logo->setPixmap(picture.scaledToHeight(MXUtil_scalePixel(64), Qt::FastTransformation));
    // The unscaled sizes add up: 64 for the picture plus margins of 10 above and below make 84.
    // The height is fixed even when the picture is missing, so the layout below does not move.
    logo->setFixedHeight(MXUtil_scalePixel(84));
    logo->setContentsMargins(
        MXUtil_scalePixel(30), MXUtil_scalePixel(10), MXUtil_scalePixel(10), MXUtil_scalePixel(10));
    return logo;
}

QLabel *makeVersionLabel(const QString &objectName, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setStyleSheet(
        QStringLiteral("background-color:#FFF;font-size:12px;color:rgba(100,100,100,100)"));
    label->setAlignment(Qt::AlignLeft);
    return label;
}

} // namespace

HomeChildFrame::HomeChildFrame(MXMainWindow *window)
    : MXChildFrame(window, false)
{
    auto *central = new QWidget;
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(central);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("contentWidget"));
    auto *contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(MXUtil_scalePixel(5), 0, MXUtil_scalePixel(5), 0);
    // The selector names the object, so the gradient stays on this widget and is not inherited by
    // the buttons and pages inside it.
    content->setStyleSheet(QStringLiteral(
        "QWidget#contentWidget{background:qlineargradient(spread:pad,x1:0,y1:0,x2:0,y2:1,"
        "stop:0 rgba(220, 220, 220, 255),stop:0.003 rgba(238, 238, 238, 255),"
        "stop:0.05 rgba(255, 255, 255, 255),stop:1 rgba(255, 255, 255, 255));}"));

    // The version lines' margins are not scaled: they frame 12-pixel text
    // whose size the style sheet fixes.
    auto *versions = new QVBoxLayout;
    versions->setContentsMargins(10, 10, 10, 10);
    // The version macro must be a string literal, because it is joined to the prefix at compile
    // time.
    versions->addWidget(makeVersionLabel(
        QStringLiteral("productVersion"), QStringLiteral("Mirvex:" MIRVEX_PRODUCT_VERSION)));
    versions->addWidget(makeVersionLabel(QStringLiteral("engineVersion"),
        QStringLiteral("Zel:") + MXDocManager::instance()->getVersion()));

    centralLayout->addWidget(makeLogo());
    centralLayout->addWidget(content);
    centralLayout->addLayout(versions);

    auto *functionPanel = new QWidget(content);
    functionPanel->setObjectName(QStringLiteral("functionPanel"));
    functionPanel->setFixedWidth(MXUtil_scalePixel(70));
    m_functionLayout = new QVBoxLayout(functionPanel);
    m_functionLayout->setContentsMargins(0, MXUtil_scalePixel(20), 0, 0);

    m_funcArea = new QStackedWidget(content);
    m_funcArea->setObjectName(QStringLiteral("funcArea"));
    m_funcArea->setStyleSheet(
        tr("QStackedWidget#funcArea{border-top:10px solid "
           "qlineargradient(spread:pad,x1:0,y1:0,x2:0,y2:1,"
           "stop:0 rgba(230, 230, 230, 255),stop:0.1 rgba(238, 238, 238, 200),stop:1 rgba(255, "
           "255, 255, 0));"
           "border-left:20px solid qlineargradient(spread:pad,x1:0,y1:0,x2:1,y2:0,"
           "stop:0 rgba(230, 230, 230, 255),stop:0.1 rgba(238, 238, 238, 200),stop:1 rgba(255, "
           "255, 255, 0));}"));

    contentLayout->addWidget(functionPanel);
    contentLayout->addWidget(m_funcArea);

    m_buttonGroup = new QButtonGroup(this);
    // Checking one button unchecks the one before, so the highlighted button follows the page
    // chosen by click.
    m_buttonGroup->setExclusive(true);

    // Set on the frame, the sheet also reaches buttons that addFunction() creates later, as well
    // as tool buttons inside the pages.
    setStyleSheet(
        QStringLiteral("QToolButton{padding:5px;border:none;font-size: %1px;color:#666;}"
                       "QToolButton:hover,QToolButton:checked{background:rgb(232,232,232);"
                       "border-radius:4px;color:rgb(65,127,232);}")
            .arg(MXUtil_scalePixel(14)));
}

HomeChildFrame::~HomeChildFrame() = default;

// Buttons stand in the column in the order of the calls. The returned button is owned by the panel
// whose layout takes it, and the stacked area takes over the widget.
QToolButton *HomeChildFrame::addFunction(QString text, QIcon icon, QWidget *widget)
{
    auto *button = new QToolButton;
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setText(text);
    button->setIcon(icon);
    button->setIconSize(QSize(MXUtil_scalePixel(24), MXUtil_scalePixel(24)));
    m_functionLayout->addWidget(button);
    // A button without a page stays out of the group and of m_pages, so clicking it leaves the
    // checked button and the shown page alone.
    if (!widget)
        return button;

    button->setCheckable(true);
    m_buttonGroup->addButton(button);
    m_funcArea->addWidget(widget);
    // addWidget() appends, so the new page is the last one: the third page gets index 2. The
    // stored indexes hold only while pages are neither removed nor inserted in between.
    m_pages.insert(button, m_funcArea->count() - 1);
    connect(button, &QToolButton::clicked, this, &HomeChildFrame::funcBtnClicked);
    return button;
}

void HomeChildFrame::loadPlugin()
{
    if (m_pluginsLoaded)
        return;
    // Set before the loading starts, so a call that comes in while plug-ins are being loaded
    // returns at once and adds no second set of buttons.
    m_pluginsLoaded = true;

    MXModuleManager *manager = MXModuleManager::instance();
    manager->loadPlugin(mainWindow(), false);
    const QList<MXModuleManager::PluginInfo> plugins = manager->getPluginList();
    for (const MXModuleManager::PluginInfo &info : plugins) {
        MXAbstractPlugin *plugin = info.plugin;
        if (!plugin)
            continue;
        QWidget *page = plugin->funcArea();
        const QString iconName = plugin->icon();
        const QIcon icon = iconName.isEmpty() ? QIcon() : QIcon(themePicture(iconName));
        QToolButton *button = addFunction(plugin->text(), icon, page);
        // Slots run in the order they were connected, and addFunction() has already connected the
        // page switch. A plug-in with a page therefore has it in front when its own slot runs.
        connect(button, &QToolButton::clicked, plugin, &MXAbstractPlugin::funcBtnClicked);
    }
    // The stretch takes the spare height and pushes the buttons to the top; a button added after
    // it would land at the bottom of the column.
    m_functionLayout->addStretch(0);
}

void HomeChildFrame::funcBtnClicked()
{
    // sender() is null when this is called directly instead of through a signal; the page is then
    // -1 and nothing changes.
    auto *button = qobject_cast<QToolButton *>(sender());
    const int page = button ? m_pages.value(button, -1) : -1;
    if (page != -1)
        m_funcArea->setCurrentIndex(page);
}

void HomeChildFrame::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 255));
    // Ended before the base class handles the event, since two painters must not be active on one
    // widget.
    painter.end();
    MXChildFrame::paintEvent(event);
}
