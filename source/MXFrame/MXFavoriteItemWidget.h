#ifndef MXFAVORITEITEMWIDGET_H
#define MXFAVORITEITEMWIDGET_H

#include "MXDocRowWidget.h"

class QListWidgetItem;

// A row of the favourites list; it names its list item when clicked.
class MXFRAME_EXPORT MXFavoriteItemWidget : public MXDocRowWidget
{
    Q_OBJECT
public:
    explicit MXFavoriteItemWidget(QListWidgetItem *item, QWidget *parent = nullptr);

    QListWidgetItem *item() const { return m_item; }

signals:
    void clicked(QListWidgetItem *item);

private:
    QListWidgetItem *m_item = nullptr;
};

#endif // MXFAVORITEITEMWIDGET_H
