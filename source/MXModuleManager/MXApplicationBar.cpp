/*
 * Stretches a title bar over an immovable tool bar: the title bar's computed height fixes the
 * bar's, and resize events pass the bar's size back.
 */
#include "MXApplicationBar.h"

#include "Log.h"
#include "MXTitleBar.h"

#include <QResizeEvent>

MXApplicationBar::MXApplicationBar(QWidget *parent)
    : MXToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    m_titleBar = new MXTitleBar(this);
    setFixedHeight(m_titleBar->calcTitleHeight());
    m_titleBar->resize(size());
    setContextMenuPolicy(Qt::CustomContextMenu);
}

MXTitleBar *MXApplicationBar::titleBar()
{
    return m_titleBar;
}

void MXApplicationBar::showTitle(bool show)
{
    // Switched before the height is computed, so the bar takes the new state's height; the resize
    // event that follows refits the title bar.
    m_titleBar->hideTitle(!show);
    const int height = m_titleBar->calcTitleHeight();
    Log::instance()->info(tr("titleBarHeight:%1").arg(height));
    setFixedHeight(height);
}

void MXApplicationBar::resizeEvent(QResizeEvent *event)
{
    // The title bar covers the whole bar; the tool bar lays out no actions.
    m_titleBar->resize(event->size());
}
