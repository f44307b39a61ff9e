/*
 * Joins a tab bar and a stack of pages and keeps both on the same index through signals in both
 * directions. Callers change the page through the stack, which moves the bar; a change in the bar
 * moves the stack, and the stack's own signal is the one passed on as currentChanged(). The
 * private part builds the widgets and a single box layout, whose direction decides the side the
 * tabs are on. Tabs and pages are matched by index alone, so they have to be added in pairs, as
 * addTab() does.
 */
#include "MXTinyTabWidget.h"
#include "MXTinyTabWidget_p.h"

#include "MXScale.h"
#include "TinyTab.h"
#include "TinyTabBar.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

MXTinyTabWidgetPrivate::MXTinyTabWidgetPrivate(MXTinyTabWidget *widget)
    : QObject(widget)
    , q_ptr(widget)
{
}

void MXTinyTabWidgetPrivate::init(bool framedPages)
{
    Q_Q(MXTinyTabWidget);
    tabBar = new TinyTabBar(q);
    pages = new QStackedWidget(q);
    // This connection and the one from the stack back to the bar form a loop. It ends because
    // QStackedWidget emits nothing when the index it is given is already current.
    connect(tabBar, &TinyTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);
    connect(pages, &QStackedWidget::currentChanged, q, &MXTinyTabWidget::currentChanged);
    connect(pages, &QStackedWidget::currentChanged, tabBar, &TinyTabBar::setCurrentIndex);

    layout = new QBoxLayout(QBoxLayout::TopToBottom);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    line = new QFrame(q);
    line->setObjectName(QStringLiteral("tabLine"));
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(QStringLiteral("background-color:#FFF"));
    line->setFrameShadow(QFrame::Sunken);

    // The gap depends on the layout's direction: 20 before scaling when bar and pages are side by
    // side, but only 1 when they are stacked.
    spacer = new QSpacerItem(MXUtil_scalePixel(20), 1, QSizePolicy::Fixed, QSizePolicy::Fixed);

    layout->addWidget(tabBar);
    layout->addItem(spacer);
    layout->addWidget(line);
    if (framedPages) {
        auto *frame = new QGroupBox(q);
        frame->setStyleSheet(QStringLiteral("QGroupBox {border-color: rgb(213, 213, 213); border-width: 1px; "
                                            "border-style: solid; margin-top: 1px;}"));
        auto *inner = new QVBoxLayout(frame);
        const int margin = MXUtil_scalePixel(0);
        inner->setContentsMargins(margin, margin, margin, margin);
        // Adding the stack to the frame's layout moves it from the widget into the frame, so the
        // frame's border surrounds the pages.
        inner->addWidget(pages);
        layout->addWidget(frame);
    } else {
        layout->addWidget(pages);
    }
    // The layout was created without a parent and manages the widget's area only from here on.
    q->setLayout(layout);
}

void MXTinyTabWidgetPrivate::updateTabBarPosition()
{
    // The items keep their order of bar, gap, line and pages; only the direction they run in
    // changes. BottomToTop therefore puts the bar at the bottom, and RightToLeft puts it at the
    // right. The line is turned to run along the bar.
    switch (position) {
    case MXTinyTabWidget::North:
        tabBar->setDirection(TinyTabBar::Horizontal);
        layout->setDirection(QBoxLayout::TopToBottom);
        line->setFrameShape(QFrame::HLine);
        break;
    case MXTinyTabWidget::South:
        tabBar->setDirection(TinyTabBar::Horizontal);
        layout->setDirection(QBoxLayout::BottomToTop);
        line->setFrameShape(QFrame::HLine);
        break;
    case MXTinyTabWidget::West:
        tabBar->setDirection(TinyTabBar::Vertical);
        layout->setDirection(QBoxLayout::LeftToRight);
        line->setFrameShape(QFrame::VLine);
        break;
    case MXTinyTabWidget::East:
        tabBar->setDirection(TinyTabBar::Vertical);
        layout->setDirection(QBoxLayout::RightToLeft);
        line->setFrameShape(QFrame::VLine);
        break;
    }
}

MXTinyTabWidget::MXTinyTabWidget(QWidget *parent, bool framedPages)
    : QWidget(parent)
    , d_ptr(new MXTinyTabWidgetPrivate(this))
{
    d_ptr->init(framedPages);
}

// The private part is a QObject child and goes with the widget.
MXTinyTabWidget::~MXTinyTabWidget() = default;

int MXTinyTabWidget::addTab(QWidget *page, const QString &text)
{
    Q_D(MXTinyTabWidget);
    // The tab goes in before the page: the first page added to an empty stack becomes current and
    // signals index 0, and the bar should have that tab by then.
    d->tabBar->addTab(text);
    d->pages->addWidget(page);
    // Pages are appended, so the new one has the last index: 2 if there were two before it.
    return d->pages->count() - 1;
}

int MXTinyTabWidget::addTab(QWidget *page, const QIcon &icon, const QString &text)
{
    Q_D(MXTinyTabWidget);
    // Same order as in the overload without an icon, tab first and page second.
    d->tabBar->addTab(icon, text);
    d->pages->addWidget(page);
    return d->pages->count() - 1;
}

void MXTinyTabWidget::setTabPosition(TabPosition position)
{
    Q_D(MXTinyTabWidget);
    // An unchanged side returns early and leaves the layout untouched.
    if (position == d->position)
        return;
    d->position = position;
    d->updateTabBarPosition();
}

MXTinyTabWidget::TabPosition MXTinyTabWidget::tabPosition() const
{
    Q_D(const MXTinyTabWidget);
    return d->position;
}

void MXTinyTabWidget::setTabSpace(int space)
{
    Q_D(MXTinyTabWidget);
    d->tabBar->setTabSpace(space);
}

void MXTinyTabWidget::setHoverColor(const QColor &color)
{
    Q_D(MXTinyTabWidget);
    d->tabBar->setHoverColor(color);
}

void MXTinyTabWidget::setPressColor(const QColor &color)
{
    Q_D(MXTinyTabWidget);
    d->tabBar->setPressColor(color);
}

void MXTinyTabWidget::setNormalColor(const QColor &color)
{
    Q_D(MXTinyTabWidget);
    d->tabBar->setNormalColor(color);
}

QColor MXTinyTabWidget::hoverColor() const
{
    Q_D(const MXTinyTabWidget);
    return d->tabBar->hoverColor();
}

QColor MXTinyTabWidget::pressColor() const
{
    Q_D(const MXTinyTabWidget);
    return d->tabBar->pressColor();
}

void MXTinyTabWidget::setBackgroundColor(const QColor &color)
{
    Q_D(MXTinyTabWidget);
    QPalette palette;
    // Only the Window brush is set in a fresh palette, so the bar's other colours are still
    // inherited.
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(color));
    d->tabBar->setPalette(palette);
    // The brush has an effect only when the bar fills its own background.
    d->tabBar->setAutoFillBackground(true);
}

int MXTinyTabWidget::currentIndex() const
{
    Q_D(const MXTinyTabWidget);
    // The stack is the reference for the current index; it gives -1 while there are no pages.
    return d->pages->currentIndex();
}

QWidget *MXTinyTabWidget::currentWidget() const
{
    Q_D(const MXTinyTabWidget);
    return d->pages->currentWidget();
}

QWidget *MXTinyTabWidget::widget(int index) const
{
    Q_D(const MXTinyTabWidget);
    // An index out of range gives null.
    return d->pages->widget(index);
}

TinyTabBar *MXTinyTabWidget::tabBar() const
{
    Q_D(const MXTinyTabWidget);
    // Hands out the bar itself. Adding or removing tabs directly on it would shift them against
    // the pages.
    return d->tabBar;
}

void MXTinyTabWidget::setCurrentIndex(int index)
{
    Q_D(MXTinyTabWidget);
    // Goes to the stack, whose signal then moves the bar; QStackedWidget ignores an index out of
    // range.
    d->pages->setCurrentIndex(index);
}

void MXTinyTabWidget::setCurrentWidget(QWidget *widget)
{
    Q_D(MXTinyTabWidget);
    // The widget must already be a page here, since QStackedWidget does not switch to one it does
    // not hold.
    d->pages->setCurrentWidget(widget);
}
