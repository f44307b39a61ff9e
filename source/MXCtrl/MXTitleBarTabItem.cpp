/*
 * Holds the values of one tab. Only text and tips announce a change; the image, child window and
 * changed flag are set silently, so whoever shows them must read them again.
 */
#include "MXTitleBarTabItem.h"

#include <QWidget>

MXTitleBarTabItem::MXTitleBarTabItem(QWidget *parent)
    : QObject(parent)
{
}

void MXTitleBarTabItem::setText(QString text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

QString MXTitleBarTabItem::text() const
{
    return m_text;
}

void MXTitleBarTabItem::setTips(QString tips)
{
    if (tips == m_tips)
        return;
    m_tips = tips;
    emit tipsChanged();
}

QString MXTitleBarTabItem::tips() const
{
    return m_tips;
}

void MXTitleBarTabItem::setImage(QString image)
{
    m_image = image;
}

QString MXTitleBarTabItem::image()
{
    return m_image;
}

void MXTitleBarTabItem::setChildFrame(QWidget *frame)
{
    m_childFrame = frame;
}

QWidget *MXTitleBarTabItem::getChildFrame()
{
    // Null when no window was set or it has since been destroyed, so callers must check.
    return m_childFrame.data();
}

void MXTitleBarTabItem::setChanged(bool changed)
{
    m_changed = changed;
}

bool MXTitleBarTabItem::getChanged()
{
    return m_changed;
}
