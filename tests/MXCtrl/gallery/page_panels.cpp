// Gallery page "panels": a side panel as the document windows dock it, with
// the ten-button tool bar in its 32-pixel column switching the views, and a
// long settings page in a scroll area with information labels.

#include "GalleryPage.h"

#include "MXButton.h"
#include "MXInfoLabel.h"
#include "MXPanel.h"
#include "MXPanelToolBar.h"
#include "MXScale.h"
#include "MXScrollCentralArea.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Sets a dock panel inside an embedded main window beside a scrolled settings page. One index ties
// the panel together: a name's place in this array is its view's place in the stack, and the bar's
// toolBarClicked signal carries that same number. The order of names must therefore follow the
// order of the bar's buttons. The button under the panel calls its update method directly, and
// both paths write to the gallery log.
const char *const kViewNames[MXPanelToolBar::ButtonCount] = {
    "大纲", "缩略图", "书签", "语义树", "批注", "图层", "数字签名", "多文档", "修订", "附件"};

// The navigation panel's shape: the tool bar beside a stack of views.
class GalleryNavigationPanel : public MXPanel
{
public:
    explicit GalleryNavigationPanel(QWidget *parent)
        : MXPanel(QStringLiteral("导航"), parent)
    {
        auto *body = new QWidget;
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(MXUtil_scalePixel(6), MXUtil_scalePixel(6), 0, 0);
        m_bar = new MXPanelToolBar;
        m_views = new QStackedWidget;
        // Adds one view per name in array order, which makes the stack index equal to the button
        // index.
        for (const char *name : kViewNames) {
            auto *view = new QLabel(QString::fromUtf8(name));
            view->setAlignment(Qt::AlignCenter);
            m_views->addWidget(view);
        }
        row->addWidget(m_bar);
        row->addWidget(m_views, 1);
        setWidget(body);
        // The handler sets both the checked button and the visible view, so the two change
        // together.
        QObject::connect(m_bar, &MXPanelToolBar::toolBarClicked, m_views, [this](int index) {
            gallery::log(QStringLiteral("toolBarClicked %1").arg(index));
            m_bar->setCheckStatus(index);
            m_views->setCurrentIndex(index);
        });
    }

    // Counts its calls, so the log tells repeated updates apart.
    void OnUpdateContent() override
    {
        ++m_updates;
        gallery::log(QStringLiteral("OnUpdateContent %1").arg(m_updates));
    }

private:
    MXPanelToolBar *m_bar = nullptr;
    QStackedWidget *m_views = nullptr;
    int m_updates = 0;
};

QWidget *makeLongPage()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // Twelve groups of three widgets make the page tall enough to need scrolling.
    for (int section = 1; section <= 12; ++section) {
        column->addWidget(new MXInfoLabel(QStringLiteral("第 %1 组：以下设置在下次打开文档时生效。").arg(section)));
        column->addWidget(new QCheckBox(QStringLiteral("选项 %1").arg(section)));
        auto *edit = new QLineEdit(QStringLiteral("一行很长的文字，宽于滚动区域也不会出现水平滚动条，页面随区域变窄。"));
        column->addWidget(edit);
    }
    column->addStretch();
    return page;
}

QWidget *makePanelsPage(QWidget *parent)
{
    auto *page = new QWidget(parent);

    auto *host = new QMainWindow;
    // A QMainWindow starts as a top-level window; as a plain widget it can sit in the page's
    // layout and still offer dock areas.
    host->setWindowFlags(Qt::Widget);
    auto *document = new QLabel(QStringLiteral("文档区域"));
    document->setAlignment(Qt::AlignCenter);
    host->setCentralWidget(document);
    auto *panel = new GalleryNavigationPanel(host);
    // Without features the panel cannot be closed, moved or floated.
    panel->setFeatures(QDockWidget::NoDockWidgetFeatures);
    host->addDockWidget(Qt::LeftDockWidgetArea, panel);
    host->resizeDocks({panel}, {MXUtil_scalePixel(220)}, Qt::Horizontal);

    auto *refresh = new QPushButton(QStringLiteral("刷新面板 (OnUpdateContent)"));
    QObject::connect(refresh, &QPushButton::clicked, panel, [panel]() { panel->OnUpdateContent(); });

    auto *scroll = new MXScrollCentralArea;
    scroll->setObjectName("long-page");
    scroll->setWidget(makeLongPage());

    auto *left = new QVBoxLayout;
    left->addWidget(host, 1);
    left->addWidget(refresh);
    auto *row = new QHBoxLayout(page);
    row->addLayout(left, 3);
    row->addWidget(scroll, 2);
    return page;
}

// Constructed before main() runs, which adds the page to the registry under the name --page
// expects.
gallery::Registrar reg("panels", "Panels", &makePanelsPage);

} // namespace
