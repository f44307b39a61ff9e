/*
 * Builds a ribbon from a top row (system button, quick access bar, tab bar) and a page stack below
 * it, placed by hand in layout() instead of by a QLayout. Tab i and stack page i belong together,
 * so addPage() and reset() change both in step. A tab change, by click or through selectTab(),
 * reaches showPage() by way of currentChanged. layout() works out the row's widths afresh from
 * texts and counts, so a change to those needs another call. Callers adding many pages wrap them
 * in beginPages() and endPages().
 */
#include "MXRibbonBar.h"
#include "MXRibbonBar_p.h"

#include "MXRibbonControl.h"
#include "MXRibbonPage.h"
#include "MXRibbonQuickAccessBar.h"
#include "MXRibbonStyleSheets.h"
#include "MXRibbonSystemButton.h"
#include "MXScale.h"

#include <QFrame>
#include <QStackedWidget>
#include <QTabBar>

namespace {
const int kTopRowHeight = 30;
const int kTopMargin = 4;
const int kGap = 7;
} // namespace

void MXRibbonBarPrivate::layout()
{
    const int width = q->width();
    const int height = q->height();
    const int rowTop = MXUtil_scalePixel(kTopMargin);
    const int rowHeight = MXUtil_scalePixel(kTopRowHeight);
    const int belowRow = rowTop + rowHeight + MXUtil_scalePixel(kGap);
    int x = MXUtil_scalePixel(kTopMargin);
    // Stays 0 when the row is empty, and the pages then get the full height; unscaled, any row
    // item moves them down to 4 + 30 + 7 = 41.
    int stackTop = 0;

    if (systemButton) {
        const int textWidth = systemButton->fontMetrics().horizontalAdvance(systemButton->text());
        // A text 32 wide with an icon 15 wide gives (32 + 8 + 15) * 1.8 = 99.
        const int buttonWidth = int((textWidth + 8 + systemButton->iconSize().width()) * 1.8);
        systemButton->setGeometry(x, rowTop, buttonWidth, rowHeight);
        if (!separators.isEmpty()) {
            QFrame *separator = separators.first();
            separator->resize(1, int(rowHeight * 0.7));
            separator->move(x + buttonWidth + MXUtil_scalePixel(kGap) / 2 - 1, int(rowTop + rowHeight * 0.15));
        }
        x = x + buttonWidth + MXUtil_scalePixel(kGap);
        stackTop = belowRow;
    }
    if (quickAccessBar) {
        // One slot more than visibleCount(), up to a cap: unscaled, a count of three gives 4 * 30
        // = 120, and four or more give 150.
        const int barWidth = qMin((quickAccessBar->visibleCount() + 1) * MXUtil_scalePixel(30),
            MXUtil_scalePixel(150));
        quickAccessBar->move(x, rowTop);
        quickAccessBar->resize(barWidth, rowHeight);
        x += barWidth + MXUtil_scalePixel(15);
        stackTop = belowRow;
    }
    if (tabBar && tabVisible) {
        // Room for one tab more than there are: unscaled, five tabs give 97 * 6 - 7 = 575, cut
        // below to what is left of the bar.
        const int wanted = (MXUtil_scalePixel(90) + MXUtil_scalePixel(kGap)) * (tabBar->count() + 1)
            - MXUtil_scalePixel(kGap);
        tabBar->setGeometry(x, rowTop, qMin(wanted, width - x), rowHeight);
        stackTop = belowRow;
    }
    stack->setGeometry(0, stackTop, width, height - stackTop);
}

void MXRibbonBarPrivate::applyStyleSheet()
{
    q->setStyleSheet(MXRibbonStyleSheets::bar(round));
}

// A tab bar sizes a tab that has no place yet as if the mouse were over
// it (its empty rectangle matches the empty hover rectangle), so a new tab
// would take the wider box of the ":hover" rule until something happens to
// lay the tabs out again.  Lay them out once now and mark the layout stale,
// so that the next pass, which has real places, sizes each tab by its own
// state.
void MXRibbonBarPrivate::settleTabs()
{
    if (tabBar->count() == 0)
        return;
    // Asking for a rectangle makes the tab bar carry out a pending layout; setting the unchanged
    // icon size then marks that layout stale.
    tabBar->tabRect(0);
    tabBar->setIconSize(tabBar->iconSize());
    emit q->tabsSettled();
}

MXRibbonBar::MXRibbonBar(QWidget *parent)
    : QToolBar(parent)
    , m_d(new MXRibbonBarPrivate)
{
    Q_D(MXRibbonBar);
    // applyStyleSheet() and layout() work through q, and layout() uses the stack without a null
    // check, so q, the radius and both widgets come before the first calls.
    d->q = this;
    d->round = MXUtil_scalePixel(3);
    d->fontSize = MXUtil_scalePixel(13);
    d->tabBar = new QTabBar(this);
    d->tabBar->setObjectName("ribbonTabBar");
    d->stack = new QStackedWidget(this);
    d->stack->setObjectName("ribbonPageStack");
    d->applyStyleSheet();
    d->layout();
    d->tabBar->setDrawBase(false);
    d->tabBar->setUsesScrollButtons(false);
    // Tabs keep the width of the style sheet instead of sharing out the row.
    d->tabBar->setExpanding(false);
    connect(d->tabBar, &QTabBar::currentChanged, this, &MXRibbonBar::showPage);
    setMovable(false);
    setFloatable(false);
}

MXRibbonBar::~MXRibbonBar() = default;

MXRibbonSystemButton *MXRibbonBar::addSystemMenu(QString text, QIcon icon)
{
    Q_D(MXRibbonBar);
    // A second call reuses the button and changes just its text and icon, so pointers handed out
    // before stay valid.
    if (!d->systemButton) {
        d->systemButton = new MXRibbonSystemButton(this);
        d->systemButton->setIconSize(QSize(MXUtil_scalePixel(15), MXUtil_scalePixel(15)));
        d->systemButton->setFont(font());
        auto *separator = new QFrame(this);
        separator->setVisible(true);
        separator->setLineWidth(1);
        separator->setMidLineWidth(1);
        separator->setFrameShape(QFrame::VLine);
        separator->setFrameShadow(QFrame::Sunken);
        separator->setStyleSheet(MXRibbonStyleSheets::separator());
        d->separators.append(separator);
    }
    d->systemButton->setText(text);
    d->systemButton->setIcon(icon);
    d->systemButton->show();
    d->layout();
    return d->systemButton;
}

MXRibbonSystemMenu *MXRibbonBar::getSystemMenu() const
{
    const MXRibbonSystemButton *button = d_func()->systemButton;
    return button ? button->systemMenu() : nullptr;
}

bool MXRibbonBar::hasSystemMenu() const
{
    return d_func()->systemButton;
}

MXRibbonSystemButton *MXRibbonBar::systemButton() const
{
    return d_func()->systemButton;
}

MXRibbonQuickAccessBar *MXRibbonBar::addQuickAccessBar(const QIcon &icon)
{
    Q_D(MXRibbonBar);
    // The old bar lives until the event loop deletes it; pointers to it dangle from then on.
    if (d->quickAccessBar)
        d->quickAccessBar->deleteLater();
    d->quickAccessBar = new MXRibbonQuickAccessBar(this);
    d->quickAccessBar->setObjectName("MXRibbonQuickAccessBar");
    d->quickAccessBar->show();
    d->quickAccessBar->setQuickAccessIcon(icon);
    d->layout();
    // The bar's width follows its visible count, so a change moves the tabs beside it.
    connect(d->quickAccessBar, &MXRibbonQuickAccessBar::visibleCountChanged, this, &MXRibbonBar::updateLayout);
    return d->quickAccessBar;
}

MXRibbonQuickAccessBar *MXRibbonBar::getQuickAccessBar() const
{
    return d_func()->quickAccessBar;
}

void MXRibbonBar::addPage(MXRibbonPage *page)
{
    Q_D(MXRibbonBar);
    if (!page)
        return;
    d->tabBar->setFont(font());
    // The first tab becomes current at once, so showPage(0) runs while the stack is still empty;
    // the stack itself then shows the first widget it is given.
    d->tabBar->addTab(page->title());
    // Each settling lays every tab out: a ribbon of many tabs settles once.
    if (d->pageBatch == 0)
        d->settleTabs();
    d->stack->addWidget(page);
    d->layout();
    // A page made elsewhere brings its controls along.
    for (MXRibbonControl *control : page->findChildren<MXRibbonControl *>())
        indexControl(control);
}

MXRibbonPage *MXRibbonBar::addPage(QString title)
{
    auto *page = new MXRibbonPage(title, d_func()->stack);
    addPage(page);
    return page;
}

void MXRibbonBar::beginPages()
{
    ++d_func()->pageBatch;
}

void MXRibbonBar::endPages()
{
    Q_D(MXRibbonBar);
    // Batches nest: after two beginPages() calls it is the second endPages() that settles the
    // tabs. A surplus endPages() does nothing.
    if (d->pageBatch > 0 && --d->pageBatch == 0)
        d->settleTabs();
}

MXRibbonPage *MXRibbonBar::getPage(int index) const
{
    // buildPage() is not const, hence the cast: even this getter can change the bar.
    const_cast<MXRibbonBar *>(this)->buildPage(index);
    return qobject_cast<MXRibbonPage *>(d_func()->stack->widget(index));
}

int MXRibbonBar::pageCount() const
{
    return d_func()->stack->count();
}

int MXRibbonBar::currentPageIndex() const
{
    return d_func()->tabBar->currentIndex();
}

void MXRibbonBar::selectTab(int index)
{
    d_func()->tabBar->setCurrentIndex(index);
}

QTabBar *MXRibbonBar::tabBar() const
{
    return d_func()->tabBar;
}

bool MXRibbonBar::isTabVisible() const
{
    return d_func()->tabVisible;
}

void MXRibbonBar::setTabVisible(bool visible)
{
    Q_D(MXRibbonBar);
    // Set before layout(), which reads it: with the tabs hidden and no other row item, the pages
    // move up to the top edge.
    d->tabVisible = visible;
    d->tabBar->setVisible(visible);
    d->layout();
}

void MXRibbonBar::setHegiht(int height)
{
    resize(width(), height);
}

int MXRibbonBar::round() const
{
    return d_func()->round;
}

void MXRibbonBar::setRound(int radius)
{
    Q_D(MXRibbonBar);
    d->round = radius;
    d->applyStyleSheet();
}

int MXRibbonBar::fontSize() const
{
    return d_func()->fontSize;
}

void MXRibbonBar::setFontSize(int size)
{
    Q_D(MXRibbonBar);
    d->fontSize = size;
    d->applyStyleSheet();
}

void MXRibbonBar::reset()
{
    Q_D(MXRibbonBar);
    if (!d->tabBar || !d->stack)
        return;
    // Cleared before the loop, since removing the current tab emits currentChanged and so runs
    // showPage() while pages are going.
    d->deferred.clear();
    d->index.clear();
    d->idlePassStarted = false;
    while (d->stack->count() > 0) {
        QWidget *page = d->stack->widget(0);
        // removeWidget() does not delete the page; the delete below does, and takes its child
        // controls along.
        d->stack->removeWidget(page);
        delete page;
        d->tabBar->removeTab(0);
    }
    if (d->systemButton) {
        // Deletion waits for the event loop, so a reset started from the button's own signal can
        // still return into it.
        d->systemButton->deleteLater();
        d->systemButton = nullptr;
    }
    qDeleteAll(d->separators);
    // Without this, layout() would place a deleted separator once a system button is added again.
    d->separators.clear();
    if (d->quickAccessBar) {
        d->quickAccessBar->deleteLater();
        d->quickAccessBar = nullptr;
    }
}

// Mouse events arrive accepted and an empty handler leaves them so: presses on the bare ribbon do
// not go on to the parent widget. The release, double-click and move handlers do the same.
void MXRibbonBar::mousePressEvent(QMouseEvent *)
{
}

void MXRibbonBar::mouseReleaseEvent(QMouseEvent *)
{
}

void MXRibbonBar::mouseDoubleClickEvent(QMouseEvent *)
{
}

void MXRibbonBar::mouseMoveEvent(QMouseEvent *)
{
}

void MXRibbonBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No QLayout follows the new size, so the children are placed again here.
    updateLayout();
}

void MXRibbonBar::updateLayout()
{
    d_func()->layout();
}
