#ifndef MXANNOTVIEW_H
#define MXANNOTVIEW_H

#include "MXPanelView.h"

class MXTreeWidget;
class QLabel;
class QTreeWidgetItem;

// The annotations of the document grouped by page: a row "第 N 页" per page
// in the order the pages first occur in the annotation manager's list, under
// it one row per annotation (its author, with a box that shows or hides it)
// with its date and kind below.  The list follows every annotation added or
// removed through the manager and every page edit, shown or not.  A click
// on an annotation's row applies its box, goes to it and selects it.
class MXFRAME_EXPORT MXAnnotView : public MXPanelView
{
    Q_OBJECT
public:
    // The item type of an annotation's row.
    enum { AnnotRow = 1001 };

    explicit MXAnnotView(MXDocViewScene *scene, QWidget *parent = nullptr);

    void onUpdateContent() override;
    MXTreeWidget *tree() const { return m_tree; }

private slots:
    void updateAnnot();
    void onItemClicked(QTreeWidgetItem *item, int column);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MXTreeWidget *m_tree = nullptr;
    QLabel *m_title = nullptr;
};

#endif // MXANNOTVIEW_H
