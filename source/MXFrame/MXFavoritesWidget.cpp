/*
 * Shows the first favourites, up to kShownRows, as list rows, followed by one plain line that
 * counts the rest. Row numbers equal the favourites' indexes in FavoritesManager, and opening and
 * removing both rely on that, so the counting line must stay last. loadData() builds the list from
 * scratch; after that the manager's add and remove signals adjust single rows. The constructor
 * connects those signals but loads no rows itself.
 */
#include "MXFavoritesWidget.h"

#include "FavoritesManager.h"
#include "MXDialogParts_p.h"
#include "MXFavoriteItemWidget.h"
#include "MXFormat.h"
#include "MXMenuStyle_p.h"
#include "MXScale.h"
#include "MXTool.h"

#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QResizeEvent>
#include <QScopedPointer>

MXFavoritesWidget::MXFavoritesWidget(QWidget *parent)
    : QWidget(parent)
{
    init();
}

void MXFavoritesWidget::init()
{
    m_list = new QListWidget(this);
    m_list->move(MXUtil_scalePixel(40), MXUtil_scalePixel(30));
    m_list->setStyleSheet(QStringLiteral(
        "QListWidget{background:transparent;border:none;} "
        "QListWidget::item::selected{background-color:white;} "
        "QListWidget::item::hover{background-color:#E1E1E1;}"));
    m_list->setFocusPolicy(Qt::NoFocus);
    // Without this policy the list would not emit customContextMenuRequested.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListWidget::customContextMenuRequested, this,
        &MXFavoritesWidget::onCustomContextMenu);
    FavoritesManager *manager = FavoritesManager::instance();
    connect(manager, &FavoritesManager::addFavorite, this, &MXFavoritesWidget::onAddFavorite);
    connect(manager, &FavoritesManager::removeFavorite, this, &MXFavoritesWidget::onRemoveFavorite);
    MXTool::setModelSkin(this, mxThemeFile(QStringLiteral("qss/qscrollbar_common.qss")));
}

// The list starts 40 and 30 scaled pixels in, so taking off the same amounts makes it end at the
// right and bottom edges: at a scale of 1, a widget of 800 by 600 gives a list of 760 by 570.
void MXFavoritesWidget::resizeEvent(QResizeEvent *event)
{
    m_list->resize(event->size().width() - MXUtil_scalePixel(40),
        event->size().height() - MXUtil_scalePixel(30));
    QWidget::resizeEvent(event);
}

void MXFavoritesWidget::loadData()
{
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    // clear() has already deleted the counting line along with the other items; keeping the
    // pointer would leave it dangling.
    m_more = nullptr;
    const int shown = qMin(FavoritesManager::instance()->count(), kShownRows);
    for (int i = 0; i < shown; ++i)
        insertRow(i);
    updateMoreRow();
    m_list->setUpdatesEnabled(true);
}

int MXFavoritesWidget::shownRows() const
{
    return m_list->count() - (m_more ? 1 : 0);
}

// Has to follow every change of the rows, as it compares the manager's count with the rows now
// shown: 12 favourites with 10 rows give a line saying 2.
void MXFavoritesWidget::updateMoreRow()
{
    const int hidden = FavoritesManager::instance()->count() - shownRows();
    if (hidden <= 0) {
        // Deleting a list item also takes it out of its list.
        delete m_more;
        m_more = nullptr;
        return;
    }
    if (!m_more) {
        m_more = new QListWidgetItem;
        // With no flags the line can be neither selected nor used; it also has no row widget.
        m_more->setFlags(Qt::NoItemFlags);
        m_more->setTextAlignment(Qt::AlignCenter);
        m_more->setSizeHint(QSize(0, MXUtil_scalePixel(50)));
        m_list->addItem(m_more);
    }
    m_more->setText(tr("另有 %1 个收藏未在此列出").arg(hidden));
}

// Expects the favourite to be in the manager at this index already, and puts its row at the same
// index.
void MXFavoritesWidget::insertRow(int index)
{
    const stFavoriteInfo favorite = FavoritesManager::instance()->getFavorite(index);
    auto *item = new QListWidgetItem;
    item->setData(Qt::UserRole, favorite.pathname);
    auto *widget = new MXFavoriteItemWidget(item);
    widget->setFileName(QFileInfo(favorite.pathname).fileName());
    widget->setPathName(favorite.pathname);
    widget->setDataSize(MXDocRowWidget::fileSizeText(favorite.pathname));
    widget->setDate(tr("收藏时间: ") + MXFormat_dateText(favorite.date));
    widget->setTypeImage(MXDocRowWidget::typePicture(favorite.type, favorite.pathname));
    widget->setUnavailable(!FavoritesManager::isAvailable(favorite));
    // A list does not size a row by its item widget, so the height has to be handed to the item.
    item->setData(Qt::SizeHintRole, widget->sizeHint());
    connect(widget, &MXFavoriteItemWidget::clicked, this, &MXFavoritesWidget::onFileItemClicked);
    // The item must be in the list before setItemWidget() can attach the widget, which the list
    // then owns.
    m_list->insertItem(index, item);
    m_list->setItemWidget(item, widget);
}

MXFavoriteItemWidget *MXFavoritesWidget::rowWidget(int row) const
{
    QListWidgetItem *item = m_list->item(row);
    return item ? qobject_cast<MXFavoriteItemWidget *>(m_list->itemWidget(item)) : nullptr;
}

void MXFavoritesWidget::onFileItemClicked(QListWidgetItem *item)
{
    const int row = m_list->row(item);
    if (row >= 0)
        emit openFavoriteFile(row);
}

// A favourite past the limit changes only the count. One within it pushes the others down, and if
// that makes one row too many, the row now at index kShownRows is dropped. takeItem() gives up
// ownership, hence the delete.
void MXFavoritesWidget::onAddFavorite(int index)
{
    if (index < kShownRows) {
        insertRow(index);
        if (shownRows() > kShownRows)
            delete m_list->takeItem(kShownRows);
    }
    updateMoreRow();
}

// Relies on the manager's count already being without the removed favourite. With a limit of 5 and
// 6 favourites, removing row 2 leaves 4 rows against a count of 5, so insertRow(4) brings in the
// former sixth.
void MXFavoritesWidget::onRemoveFavorite(int index)
{
    if (index < shownRows()) {
        delete m_list->takeItem(index);
        // The first favourite not shown so far moves up into the list.
        if (shownRows() < qMin(FavoritesManager::instance()->count(), kShownRows))
            insertRow(shownRows());
    }
    updateMoreRow();
}

// Returns null over empty space and over the counting line. Otherwise the caller owns the menu and
// deletes it.
QMenu *MXFavoritesWidget::makeRowMenu(const QPoint &pos)
{
    QListWidgetItem *item = m_list->itemAt(pos);
    if (!item || item == m_more)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setStyleSheet(mxContextMenuStyle(20));
    // The row is followed while the menu is open: the list may change.
    const QPersistentModelIndex row(m_list->model()->index(m_list->row(item), 0));
    // If row 1 goes while the menu is open on row 3, the index reads 2; if row 3 itself goes, it
    // turns invalid and nothing is removed. The list is not touched here: onRemoveFavorite() does
    // that on the manager's signal.
    menu->addAction(tr("删除"), this, [row]() {
        if (row.isValid())
            FavoritesManager::instance()->remove(row.row());
    });
    return menu;
}

void MXFavoritesWidget::onCustomContextMenu(QPoint pos)
{
    QScopedPointer<QMenu> menu(makeRowMenu(pos));
    // The position is relative to the viewport, the same coordinates itemAt() takes, so the
    // viewport also maps it to the screen.
    if (menu)
        menu->exec(m_list->viewport()->mapToGlobal(pos));
}
