#ifndef MXFAVORITESWIDGET_H
#define MXFAVORITESWIDGET_H

#include "MXFrame_global.h"

#include <QPoint>
#include <QWidget>

class MXFavoriteItemWidget;
class QListWidget;
class QListWidgetItem;
class QMenu;

// The start page's list of local favourites, newest first: row i is
// favourite i of FavoritesManager, and the list follows the manager's
// signals.  A click asks to open the favourite; the context menu of a row
// removes it.  Favourites that cannot be reached now are drawn grey.
//
// Each row is a widget of its own, so the list shows the newest
// kShownRows favourites only; a longer list ends with a row that says how
// many more there are.
class MXFRAME_EXPORT MXFavoritesWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShownRows = 300;

    explicit MXFavoritesWidget(QWidget *parent = nullptr);

    // Fills the list from the manager.
    void loadData();

    QListWidget *list() const { return m_list; }
    // The rows that show favourites (0 to shownRows() - 1); the row that
    // counts the others, when there is one, follows them.
    int shownRows() const;
    MXFavoriteItemWidget *rowWidget(int row) const;
    // The context menu of the row under pos (list viewport coordinates),
    // or null beside the rows.  The caller owns it.
    QMenu *makeRowMenu(const QPoint &pos);

signals:
    void openFavoriteFile(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onFileItemClicked(QListWidgetItem *item);
    void onAddFavorite(int index);
    void onRemoveFavorite(int index);
    void onCustomContextMenu(QPoint pos);

private:
    void init();
    void insertRow(int index);
    void updateMoreRow();

    QListWidget *m_list = nullptr;
    QListWidgetItem *m_more = nullptr;
};

#endif // MXFAVORITESWIDGET_H
