#ifndef TITLEDELEGATE_H
#define TITLEDELEGATE_H

#include "MXCtrl_global.h"

#include <QFontMetrics>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class MXNavigationBar;

// Paints the document tabs of MXNavigationBar (its parent) and turns a
// press and release on a tab's close icon into the removal of that tab.
class MXCTRL_EXPORT TitleDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TitleDelegate(QObject *parent = nullptr);

    bool eventFilter(QObject *object, QEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where a cell's close icon is drawn and hit, for the cell rectangle.
    static QRect closeRect(const QRect &cell);
    // The tab label: the file-name part of the text, "*" when changed.
    static QString tabLabel(const QString &text, bool changed);
    // The label cut to a width so that what tells two names apart stays:
    // the end of the name before its extension ("…__ano.ofd"), and the
    // extension with what follows it (a document index, "*").  Too narrow
    // for that, the label's end is kept.
    static QString elidedLabel(const QString &label, const QFontMetrics &metrics, int width);

signals:
    void close(const QModelIndex &index);

private:
    MXNavigationBar *strip() const;

    bool m_pressed = false;
    QPersistentModelIndex m_hoverCloseIndex;
};

#endif // TITLEDELEGATE_H
