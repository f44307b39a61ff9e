#include "MXPanelView.h"

#include "MXDocViewScene.h"
#include "MXPushButton.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"

#include <QIcon>

MXPanelView::MXPanelView(MXDocViewScene *scene, QWidget *parent)
    : QWidget(parent)
    , m_scene(scene)
{
    m_closeButton = new MXPushButton(this);
    m_closeButton->setSize(MXUtil_scalePixel(6), MXUtil_scalePixel(6));
    m_closeButton->setColor(QColor(255, 255, 255));
    m_closeButton->setHoverColor(QColor(242, 242, 244));
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        m_closeButton->setIcon(QIcon(theme->resource(QStringLiteral("tab_close.png"))));
    m_closeButton->setToolTip(tr("关闭"));
    connect(m_closeButton, &MXPushButton::clicked, this, &MXPanelView::closeBtnClicked);
}

MXDocViewScene *MXPanelView::scene() const
{
    return m_scene;
}

MXPushButton *MXPanelView::closeButton() const
{
    return m_closeButton;
}

void MXPanelView::resizeEvent(QResizeEvent *event)
{
    if (m_closeButton)
        m_closeButton->move(width() - MXUtil_scalePixel(32), MXUtil_scalePixel(12));
    QWidget::resizeEvent(event);
}
