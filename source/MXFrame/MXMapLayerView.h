#ifndef MXMAPLAYERVIEW_H
#define MXMAPLAYERVIEW_H

#include "MXPanelView.h"

class MXTreeWidget;
class QLabel;
class QTreeWidgetItem;

// The document's background and foreground templates and the current
// page's body, each with a box that shows or hides it.  Templates are
// shown or hidden throughout the document, the body on the current page
// only.  The tree is built once, the first time the view is shown with a
// document; afterwards only the page row follows the current page.
class MXFRAME_EXPORT MXMapLayerView : public MXPanelView
{
    Q_OBJECT
public:
    // Row types.
    enum RowType {
        BackgroundGroup = 1001,
        ForegroundGroup = 1002,
        BackgroundTemplate = 1003,
        ForegroundTemplate = 1004,
        PageRow = 1005,
        BodyRow = 1006
    };

    explicit MXMapLayerView(MXDocViewScene *scene, QWidget *parent = nullptr);

    void onUpdateContent() override;
    MXTreeWidget *tree() const;

private slots:
    void onCurrentPageChanged();
    void onItemClicked(QTreeWidgetItem *item, int column);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void addTemplates(int count, bool background);

    MXTreeWidget *m_tree = nullptr;
    QLabel *m_title = nullptr;
    QTreeWidgetItem *m_pageRow = nullptr;
};

#endif // MXMAPLAYERVIEW_H
