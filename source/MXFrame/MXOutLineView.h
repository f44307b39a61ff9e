#ifndef MXOUTLINEVIEW_H
#define MXOUTLINEVIEW_H

#include "MXPanelView.h"

class MXDocOutline;
class MXTreeWidget;
class QLabel;
class QTreeWidgetItem;

// The outline (table of contents) of the document as a read-only tree.
// Each row holds its outline node's address under Qt::UserRole; the nodes
// belong to the document's outline manager.  The rows are rebuilt on every
// refresh, each expanded or collapsed as the document says.  A click on a
// row runs the node's actions through the page view; a PDF (whose entries
// the action manager does not read) or a document without an action
// manager goes to the node's own page and point instead.
class MXFRAME_EXPORT MXOutLineView : public MXPanelView
{
    Q_OBJECT
public:
    explicit MXOutLineView(MXDocViewScene *scene, QWidget *parent = nullptr);
    ~MXOutLineView() override;

    void onUpdateContent() override;
    void parse();
    // Fills the top level from the root's children; false without tree or
    // root.
    bool parseRootOutline(MXDocOutline *root);
    // Adds the rows of the node's whole subtree under `row`; false without
    // page view, document, node or row.  Deep outlines are walked with a
    // stack of their own, so no file can exhaust the call stack.
    bool parseOutline(MXDocOutline *node, QTreeWidgetItem *row);
    MXTreeWidget *tree() const;

public slots:
    void on_outlineItemClicked(QTreeWidgetItem *row, int column);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Deletes every row, deepest first.
    void clearRows();

    MXTreeWidget *m_tree = nullptr;
    QLabel *m_title = nullptr;
};

#endif // MXOUTLINEVIEW_H
