/*
 * Keeps a list of tabs and a box layout in step, so that a tab's place in the list is also its
 * place on screen and the index callers use. A click on a tab reaches switchTab, which looks the
 * sender up in the list and hands its position to setCurrentIndex; that moves the selection and
 * emits currentChanged. The layout ends in a stretch, which has to stay behind the last tab.
 */
#include "TinyTabBar.h"

#include "TinyTab.h"

#include <QBoxLayout>
#include <QIcon>

TinyTabBar::TinyTabBar(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    m_layout->addStretch();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TinyTab *TinyTabBar::tab(int index) const
{
    return index >= 0 && index < m_tabs.size() ? m_tabs.at(index) : nullptr;
}

// Along the bar a tab keeps its own length, across it the tab fills the thickness; the stretch
// takes the space left over.
void TinyTabBar::applyTabPolicy(TinyTab *tab) const
{
    if (m_direction == Horizontal)
        tab->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    else
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TinyTabBar::addTab(TinyTab *tab)
{
    if (!tab)
        return;
    applyTabPolicy(tab);
    m_tabs.append(tab);
    connect(tab, &TinyTab::clicked, this, &TinyTabBar::switchTab);
    // The tab is already in the list, so size minus one is its own index: a third tab goes to
    // layout position 2 and pushes the stretch to 3.
    m_layout->insertWidget(m_tabs.size() - 1, tab); // before the trailing stretch
    // The first tab is current from the start; later tabs change nothing,
    // so a tab added after a switch leaves the current tab as it is.
    if (m_currentIndex == -1) {
        m_tabs.first()->select(true);
        m_currentIndex = 0;
    }
}

void TinyTabBar::addTab(const QString &text)
{
    auto *tab = new TinyTab(this);
    tab->setText(text);
    addTab(tab);
}

void TinyTabBar::addTab(const QIcon &icon, const QString &text)
{
    auto *tab = new TinyTab(this);
    tab->setText(text);
    tab->setIcon(icon);
    addTab(tab);
}

void TinyTabBar::setDirection(Direction direction)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    if (direction == Horizontal) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_layout->setDirection(QBoxLayout::LeftToRight);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        m_layout->setDirection(QBoxLayout::TopToBottom);
    }
    for (TinyTab *tab : qAsConst(m_tabs))
        applyTabPolicy(tab);
}

void TinyTabBar::setTabSpace(int space)
{
    m_layout->setSpacing(space);
}

void TinyTabBar::setHoverColor(const QColor &color)
{
    for (TinyTab *tab : qAsConst(m_tabs))
        tab->setHoverColor(color);
}

void TinyTabBar::setPressColor(const QColor &color)
{
    for (TinyTab *tab : qAsConst(m_tabs))
        tab->setPressColor(color);
}

void TinyTabBar::setNormalColor(const QColor &color)
{
    for (TinyTab *tab : qAsConst(m_tabs))
        tab->setNormalColor(color);
}

QColor TinyTabBar::hoverColor() const
{
    return m_tabs.isEmpty() ? QColor() : m_tabs.first()->hoverColor();
}

QColor TinyTabBar::pressColor() const
{
    return m_tabs.isEmpty() ? QColor() : m_tabs.first()->pressColor();
}

void TinyTabBar::setCurrentIndex(int index)
{
    if (index == m_currentIndex || index < 0 || index >= m_tabs.size())
        return;
    if (TinyTab *current = tab(m_currentIndex))
        current->select(false);
    // Stored before the signal goes out, so that a slot reading currentIndex() gets the new tab.
    m_currentIndex = index;
    m_tabs.at(index)->select(true);
    emit currentChanged(index);
}

void TinyTabBar::switchTab()
{
    // Called without a signal, sender() is null; addTab lets no null into the list, so the lookup
    // gives -1 and nothing changes.
    const int index = m_tabs.indexOf(qobject_cast<TinyTab *>(sender()));
    if (index >= 0)
        setCurrentIndex(index);
}
