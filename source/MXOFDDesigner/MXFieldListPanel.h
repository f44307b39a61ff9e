// The field list dock of the designer window: a two-column tree of the
// canvas's fields (groups with their members below them).  A click on a
// row selects that field on the canvas; the canvas in turn shows the row
// of the field it selects.  The current row survives every change of the
// canvas's lists when its field is still listed.
#ifndef MXFIELDLISTPANEL_H
#define MXFIELDLISTPANEL_H

#include "MXPanel.h"

#include <QModelIndex>
#include <QPointer>
#include <QTreeView>

class FieldItem;
class FieldListModel;
class TemplateDesignScene;

// The tree of the dock, with the dock's preferred size.
class FieldListView : public QTreeView
{
    Q_OBJECT
public:
    using QTreeView::QTreeView;
    QSize sizeHint() const override;
};

class MXFieldListPanel : public MXPanel
{
    Q_OBJECT
public:
    MXFieldListPanel(const QString &title, TemplateDesignScene *canvas, Qt::WindowFlags flags = Qt::WindowFlags());

    FieldListView *view() const { return m_view; }
    FieldListModel *model() const { return m_model; }
    // Selects the field's row (both columns) and expands the tree.
    void setCurrentField(FieldItem *item);
    // The field of the current row, or null.
    FieldItem *currentField() const;
    void OnUpdateContent() override;

signals:
    void selectFieldItemChanged(FieldItem *item);

public slots:
    void fieldItemClicked(const QModelIndex &index);

private:
    QPointer<TemplateDesignScene> m_canvas;
    FieldListView *m_view = nullptr;
    FieldListModel *m_model = nullptr;
    QPointer<FieldItem> m_kept;
};

#endif // MXFIELDLISTPANEL_H
