/*
 * Runs a strip made of a home button, a list of tabs with scroll arrows, and an add button. Row i
 * of m_tabList shows m_items[i], so the two must change together, and m_curIndex names the current
 * tab, with -1 standing for home. Clicks go through activateTab() or onHomeBtnClicked(), which
 * announce the change, while the selected...() methods change the state silently. The children sit
 * in no layout: adjustTitleWidth() places them after a resize and whenever a tab is added or
 * removed. Sizes and most colours are looked up in the current theme by key.
 */
#include "MXNavigationBar.h"

#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTitleBarTabItem.h"
#include "TitleDelegate.h"

#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

MXTheme *currentTheme()
{
    return MXThemeManager::instance()->theme();
}

// Without a theme the result is 0, so callers must cope with zero sizes.
int themeInt(const char *key)
{
    MXTheme *theme = currentTheme();
    return theme ? theme->findInt(QLatin1String(key)) : 0;
}

// "RRGGBB" in lower case, as the strip's style sheets take colours.
QString themeHex(const char *key)
{
    MXTheme *theme = currentTheme();
    const QColor color = theme ? theme->findColor(QLatin1String(key)) : QColor(Qt::black);
    // name() yields "#rrggbb" and mid(1) drops the "#", which the style sheet templates supply
    // themselves: QColor(86, 143, 255) becomes "568fff".
    return color.name(QColor::HexRgb).mid(1);
}

QString themePicture(const QString &name)
{
    MXTheme *theme = currentTheme();
    return theme ? theme->resource(name) : QString();
}

// A picture that cannot be loaded gives a null icon, so the button simply shows none.
QIcon scaledIcon(const QString &name, int side)
{
    const QPixmap picture = MXUtil_loadPixmap(themePicture(name));
    if (picture.isNull())
        return QIcon();
    return QIcon(MXUtil_scalePixmap(picture, QSize(side, side), Qt::FastTransformation));
}

} // namespace

MXNavigationBar::MXNavigationBar(QWidget *parent)
    : QWidget(parent)
{
    QFont stripFont;
    if (MXTheme *theme = currentTheme())
        stripFont.setFamily(theme->fontName());
    // QFont accepts only pixel sizes above 0, hence the lower bound when the theme gives 0.
    stripFont.setPixelSize(qMax(1, themeInt("MXTitleBar.TabBar.Font.Size")));
    setFont(stripFont);

    // All three must have run before adjustTitleWidth() is first called, since it uses every child
    // widget without a null check.
    initHomeBtn();
    initTab();
    initAddBtn();
}

void MXNavigationBar::initHomeBtn()
{
    const int offsetY = themeInt("MXTitleBar.TabBar.HomeButton.OffsetY");
    const int width = themeInt("MXTitleBar.TabBar.HomeButton.Width");
    const QString textColor = themeHex("MXTitleBar.TabBar.HomeButton.Text.TextColor");
    const QString background = themeHex("MXTitleBar.TabBar.HomeButton.Background");
    const QString hover = themeHex("MXTitleBar.TabBar.HomeButton.Hover.Background");

    m_homeBtn = new QPushButton(this);
    m_homeBtn->setObjectName(QStringLiteral("homeButton"));
    m_homeBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_homeBtn->setCheckable(true);
    m_homeBtn->setChecked(true);
    m_homeBtn->resize(width, height());
    m_homeBtn->setText(QStringLiteral("首页"));
    // The first arg() fills %1 and the three-string arg() then fills %2 to %4 in one pass, so the
    // order background, text, hover has to match the template.
    m_homeBtn->setStyleSheet(
        QStringLiteral("QPushButton{outline:none;border-top-left-radius:3px;border-top-right-radius:3px;"
                       "margin-top:%1px;background-color:#%2;color:#%3;}"
                       "QPushButton:hover{border-color:#%4;}"
                       "QPushButton:checked{color:#333333;background-color:#ffffff;}")
            .arg(offsetY)
            .arg(background, textColor, hover));
    connect(m_homeBtn, &QPushButton::clicked, this, &MXNavigationBar::onHomeBtnClicked);
}

void MXNavigationBar::initTab()
{
    const int offsetY = themeInt("MXTitleBar.TabBar.Tabs.OffsetY");
    const int tabWidth = themeInt("MXTitleBar.TabBar.Tabs.Tab.Width");
    const int tabMinWidth = themeInt("MXTitleBar.TabBar.Tabs.Tab.MinWidth");
    const int moveSpace = themeInt("MXTitleBar.TabBar.Tabs.MoveButton.Space");
    const QString transparent = QStringLiteral("QPushButton{outline:none;background:transparent;border:none;}");
    const int arrowSide = MXUtil_scalePixel(13);

    m_prevBtn = new QPushButton(this);
    m_prevBtn->setObjectName(QStringLiteral("prevButton"));
    m_prevBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_prevBtn->resize(moveSpace, height());
    m_prevBtn->setIcon(scaledIcon(QStringLiteral("left.png"), arrowSide));
    m_prevBtn->setStyleSheet(transparent);
    connect(m_prevBtn, &QPushButton::clicked, this, &MXNavigationBar::onPrevBtnClicked);

    m_tabList = new QListWidget(this);
    m_tabList->setObjectName(QStringLiteral("tabList"));
    m_tabList->setFlow(QListView::LeftToRight);
    m_tabList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tabList->setResizeMode(QListView::Adjust);
    m_tabList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The arrow buttons move the scroll bar by the viewport's width in pixels, which is a page
    // only while the bar counts pixels rather than items.
    m_tabList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tabList->setMouseTracking(true);
    // Hover events give the delegate the row under the mouse, which shows
    // its close icon.
    m_tabList->viewport()->setAttribute(Qt::WA_Hover);
    m_delegate = new TitleDelegate(this);
    m_tabList->setItemDelegate(m_delegate);
    m_tabList->installEventFilter(m_delegate);
    connect(m_tabList, &QListWidget::clicked, this, &MXNavigationBar::onTabClicked);
    connect(m_tabList, &QListWidget::customContextMenuRequested, this,
            &MXNavigationBar::onTitleCustomContextMenu);
    m_tabList->setStyleSheet(QStringLiteral("QListView{background:transparent;outline:none;border:none;"
                                            "margin-top:%1px;}QListView::item{max-width:%2px;min-width:%3px;}")
                                 .arg(offsetY)
                                 .arg(tabWidth)
                                 .arg(tabMinWidth));

    m_nextBtn = new QPushButton(this);
    m_nextBtn->setObjectName(QStringLiteral("nextButton"));
    m_nextBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_nextBtn->resize(moveSpace, height());
    m_nextBtn->setIcon(scaledIcon(QStringLiteral("right.png"), arrowSide));
    m_nextBtn->setStyleSheet(transparent);
    connect(m_nextBtn, &QPushButton::clicked, this, &MXNavigationBar::onNextBtnClicked);
}

void MXNavigationBar::initAddBtn()
{
    const int addSpace = themeInt("MXTitleBar.TabBar.Tabs.AddButton.Space");
    m_addBtn = new QPushButton(QStringLiteral("新建"), this);
    m_addBtn->setObjectName(QStringLiteral("addButton"));
    m_addBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const int side = MXUtil_scalePixel(9);
    m_addBtn->setIcon(scaledIcon(QStringLiteral("add.png"), side));
    m_addBtn->setIconSize(QSize(side, side));
    m_addBtn->resize(addSpace, height());
    connect(m_addBtn, &QPushButton::clicked, this, &MXNavigationBar::onAddBtnClicked);
}

// Appends a tab and makes it current without emitting tabSelectedChanged(); the caller learns of
// it from the returned item, which is a child of the bar.
MXTitleBarTabItem *MXNavigationBar::addTab(QString text, QString tips, QString image)
{
    auto *item = new MXTitleBarTabItem(this);
    item->setText(text);
    item->setTips(tips);
    item->setImage(image);

    auto *row = new QListWidgetItem(text);
    row->setToolTip(tips);
    m_tabList->addItem(row);
    // Both the row and the item must be in place before selectedTab(), which looks up the item's
    // index and scrolls to the row of the same number.
    m_items.append(item);
    selectedTab(item);

    // Connected only after the initial setters, as the row was already built with this text and
    // tool tip.
    connect(item, &MXTitleBarTabItem::textChanged, this, &MXNavigationBar::onTabTitleChanged);
    connect(item, &MXTitleBarTabItem::tipsChanged, this, &MXNavigationBar::onTabTipsChanged);
    adjustTitleWidth();
    return item;
}

// An index out of range is refused here, without asking the receivers.
bool MXNavigationBar::removeTab(int index)
{
    if (index < 0 || index >= m_items.size())
        return false;
    return removeTab(m_items.at(index));
}

bool MXNavigationBar::removeTab(MXTitleBarTabItem *item)
{
    // The receiver consents by setting isClose through the signal's argument, so it must be
    // connected directly. With no consent the tab stays. A null item is still announced, with
    // index -1, but removes nothing.
    bool isClose = false;
    emit tabRemovedChanged(item ? m_items.indexOf(item) : -1, isClose);
    if (!isClose || !item)
        return false;
    // The receiver may have changed the strip while it decided.
    const int row = m_items.indexOf(item);
    if (row < 0)
        return false;

    const int count = m_items.size();
    const int current = m_curIndex;
    bool toHome = false;
    int nextCurrent = -1;
    // With three tabs and tab 1 current, removing tab 1 makes the old tab 2 current at index 1.
    // Removing tab 2 while it is current falls back to 1, and removing the only tab leads home.
    if (row == current) {
        if (count == 1)
            toHome = true;
        else
            nextCurrent = (row + 1 == count) ? row - 1 : row; // the next tab moves into row
        m_curIndex = -1;
    } else if (current > row) {
        // A tab to the left of the current one is leaving, so the same tab stays current under a
        // smaller index: current 2 becomes 1 when row 0 goes. Nothing is announced in that case.
        m_curIndex = current - 1;
    }

    // The tab goes first, and the new current tab is announced afterwards
    // with the index it has in the strip as it now stands: receivers that
    // keep pages in step with the tabs have already dropped the removed
    // tab's page in the veto.
    m_items.removeAt(row);
    // takeItem() hands the row over to the caller, so it has to be deleted here.
    delete m_tabList->takeItem(row);
    adjustTitleWidth();

    if (toHome)
        onHomeBtnClicked();
    else if (nextCurrent >= 0)
        activateTab(nextCurrent);
    return true;
}

// Makes a tab current without emitting a signal; null selects home. The row is scrolled into view,
// as it may lie outside the visible part when the arrows are in use.
void MXNavigationBar::selectedTab(MXTitleBarTabItem *item)
{
    if (!item) {
        m_homeBtn->setChecked(true);
        m_curIndex = -1;
        return;
    }
    m_homeBtn->setChecked(false);
    m_curIndex = m_items.indexOf(item);
    if (m_curIndex >= 0)
        m_tabList->scrollTo(m_tabList->model()->index(m_curIndex, 0), QAbstractItemView::EnsureVisible);
    // m_curIndex is separate from the list's own selection, so changing it causes no repaint by
    // itself.
    m_tabList->viewport()->update();
}

void MXNavigationBar::selectedTabByIndex(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    selectedTab(m_items.at(index));
}

void MXNavigationBar::selectedHome()
{
    m_homeBtn->setChecked(true);
    m_curIndex = -1;
}

int MXNavigationBar::getTabCount()
{
    return m_items.size();
}

int MXNavigationBar::curIndex()
{
    return m_curIndex;
}

MXTitleBarTabItem *MXNavigationBar::getItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.at(index);
}

MXTitleBarTabItem *MXNavigationBar::findItem(QWidget *frame)
{
    if (!frame)
        return nullptr;
    for (MXTitleBarTabItem *item : qAsConst(m_items)) {
        if (item->getChildFrame() == frame)
            return item;
    }
    return nullptr;
}

// Gives the visible part of a tab in the bar's coordinates, or a null rectangle when the item is
// not in the strip or is scrolled out of sight. A cell at x 150, 100 wide, in a 200-wide viewport
// is cut to 50; if that viewport starts at x 30 in the bar, the result starts at 180.
QRect MXNavigationBar::tabRect(MXTitleBarTabItem *item) const
{
    const int row = m_items.indexOf(item);
    if (row < 0)
        return QRect();
    const QWidget *viewport = m_tabList->viewport();
    const QRect cell = m_tabList->visualItemRect(m_tabList->item(row)) & viewport->rect();
    return cell.isEmpty() ? QRect() : cell.translated(viewport->mapTo(this, QPoint()));
}

QRect MXNavigationBar::tabCloseRect(MXTitleBarTabItem *item) const
{
    const int row = m_items.indexOf(item);
    if (row < 0)
        return QRect();
    const QWidget *viewport = m_tabList->viewport();
    // The cell is left uncut here, unlike in tabRect(): closeRect() needs the whole cell to place
    // the icon, and only the icon is then clipped to the viewport.
    const QRect cell = m_tabList->visualItemRect(m_tabList->item(row));
    const QRect icon = TitleDelegate::closeRect(cell) & viewport->rect();
    return icon.isEmpty() ? QRect() : icon.translated(viewport->mapTo(this, QPoint()));
}

// Shortens a path to its beginning, "..." and the last 10 characters of the file name. With
// maxLength 30, a 50-character path and a 20-character name, that is 17 + 3 + 10 = 30 characters.
// The path comes back whole if it is shorter than maxLength, if maxLength is 11 or less, or if the
// name is shorter than half of maxLength.
QString MXNavigationBar::getFitWidthPath(const QString &path, const QString &fileName, int maxLength)
{
    if (maxLength > path.length() || maxLength <= 11 || fileName.length() < maxLength / 2)
        return path;
    return path.left(maxLength - 13) + QStringLiteral("...") + fileName.right(10);
}

// Places every child and picks the tab width from one of three cases: full width when all tabs
// fit, an equal share when they fit only if narrowed, and the minimum width with scroll arrows
// otherwise.
void MXNavigationBar::adjustTitleWidth()
{
    const int W = width();
    const int H = height();
    const int count = m_items.size();

    m_homeBtn->setGeometry(themeInt("MXTitleBar.TabBar.HomeButton.OffsetX"), 0, m_homeBtn->width(), H);

    const int tabsX = themeInt("MXTitleBar.TabBar.Tabs.OffsetX");
    const int w = themeInt("MXTitleBar.TabBar.Tabs.Tab.Width");
    const int m = themeInt("MXTitleBar.TabBar.Tabs.Tab.MinWidth");
    const int s = themeInt("MXTitleBar.TabBar.Tabs.Space");
    const int a = themeInt("MXTitleBar.TabBar.Tabs.AddButton.Space");
    const int g = themeInt("MXTitleBar.TabBar.Tabs.AddButton.OffsetX");
    const int available = W - tabsX - a - g;

    // This is the widget's last pixel, not the one after it: x 100 and width 50 give 149.
    auto rightEdge = [](const QWidget *widget) { return widget->x() + widget->width() - 1; };

    // Starts with the list filling the free space and the arrows hidden, which is already the
    // final placement for narrowed tabs; the other two cases move things from there.
    m_tabList->resize(available, H);
    m_tabList->setVisible(count > 0);
    m_prevBtn->hide();
    m_nextBtn->hide();
    m_tabList->move(tabsX, 0);
    m_addBtn->setGeometry(rightEdge(m_tabList) + g, 0, m_addBtn->width(), H);

    int tabWidth = w;
    // There is one gap fewer than there are tabs, hence the "- s". With w 200, m 80, s 2 and 1000
    // pixels available, 4 tabs need 806 and keep their full width, 8 need 1614 but at least 654
    // and get narrowed, and 13 need at least 1064 and bring up the arrows.
    const int full = (w + s) * count - s;
    const int least = (m + s) * count - s;
    if (full <= available) {
        // The list shrinks to its tabs so that the add button follows the last one. Without tabs
        // full is -s, which the lower bound turns into 0.
        m_tabList->resize(qMax(full, 0), H);
        m_addBtn->setGeometry(rightEdge(m_tabList) + g, 0, m_addBtn->width(), H);
    } else if (least < available) {
        // In the example, (1000 - 14) / 8 gives 123, rounded down so that the sum stays within the
        // free space. The count cannot be 0 here: full and least are then equal, so one of the
        // other branches is taken.
        tabWidth = (available - (count - 1) * s) / count;
    } else {
        tabWidth = m;
        m_prevBtn->show();
        m_nextBtn->show();
        m_prevBtn->setGeometry(tabsX, 0, m_prevBtn->width(), H);
        m_tabList->move(tabsX + m_prevBtn->width(), 0);
        m_nextBtn->setGeometry(rightEdge(m_tabList), 0, m_nextBtn->width(), H);
        m_addBtn->setGeometry(rightEdge(m_nextBtn) + g, 0, m_addBtn->width(), H);
    }

    // Every tab after the first is s wider: the delegate leaves that gap on
    // its left.
    for (int row = 0; row < m_tabList->count(); ++row)
        m_tabList->item(row)->setSizeHint(QSize(row == 0 ? tabWidth : tabWidth + s, H));

    // The caption appears only while there are no tabs; beside tabs the button shows just its
    // icon, and the right padding set below takes up the rest of its width.
    m_addBtn->setText(count == 0 ? QStringLiteral("新建") : QString());
    // Without a border of its own the native frame would be drawn and
    // shaded from the transparent fill, which comes out black.
    m_addBtn->setStyleSheet(QStringLiteral("QPushButton{outline:none;background:transparent;border:none;"
                                           "padding-right:%1px;color:#c8c8c8;}")
                                .arg(count > 0 ? a - MXUtil_scalePixel(9) : 0));
}

void MXNavigationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    adjustTitleWidth();
}

// Also called by removeTab() when the last tab goes, so receivers see the same signal as for a
// click. The button is checkable and a click on it while checked would uncheck it, hence
// setChecked(true).
void MXNavigationBar::onHomeBtnClicked()
{
    m_homeBtn->setChecked(true);
    m_curIndex = -1;
    emit homeClicked();
}

void MXNavigationBar::onAddBtnClicked()
{
    emit addClicked(this);
}

// Scrolls back by one viewport width. The scroll bar clamps the value to its range: from 250 with
// a 600-pixel viewport it stops at 0.
void MXNavigationBar::onPrevBtnClicked()
{
    QScrollBar *bar = m_tabList->horizontalScrollBar();
    bar->setValue(bar->value() - m_tabList->viewport()->width());
}

void MXNavigationBar::onNextBtnClicked()
{
    QScrollBar *bar = m_tabList->horizontalScrollBar();
    bar->setValue(bar->value() + m_tabList->viewport()->width());
}

void MXNavigationBar::onTabClicked(QModelIndex index)
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return;
    activateTab(index.row());
}

// The announcing counterpart of selectedTabByIndex(), used for clicks and after a removal. The
// signal comes last, so receivers that call curIndex() already see the new tab, and it is sent
// even if the tab was current before.
void MXNavigationBar::activateTab(int row)
{
    m_homeBtn->setChecked(false);
    selectedTabByIndex(row);
    emit tabSelectedChanged(m_curIndex);
}

void MXNavigationBar::onTitleCustomContextMenu(QPoint pos)
{
    // The position of this signal is in the viewport's coordinates, as indexAt() expects. A click
    // beside the tabs gives an invalid index and is ignored.
    const QModelIndex index = m_tabList->indexAt(pos);
    if (index.isValid())
        emit tabCustomContextMenu(index.row());
}

void MXNavigationBar::onTabTitleChanged()
{
    // sender() tells which tab changed, so this slot works only when called through a signal. A
    // direct call, or an item no longer in m_items, ends with row -1 and changes nothing.
    auto *item = qobject_cast<MXTitleBarTabItem *>(sender());
    const int row = item ? m_items.indexOf(item) : -1;
    if (row >= 0)
        m_tabList->item(row)->setText(item->text());
}

// Copies the tips to the row in the same way as onTabTitleChanged() does the title, with the same
// dependence on sender().
void MXNavigationBar::onTabTipsChanged()
{
    auto *item = qobject_cast<MXTitleBarTabItem *>(sender());
    const int row = item ? m_items.indexOf(item) : -1;
    if (row >= 0)
        m_tabList->item(row)->setToolTip(item->tips());
}
