#ifndef MXMODIFYVIEW_H
#define MXMODIFYVIEW_H

#include "MXPanelView.h"

class MXTreeWidget;
class QLabel;

// The place for a document's revisions: its title and an empty list.
class MXFRAME_EXPORT MXModifyView : public MXPanelView
{
    Q_OBJECT
public:
    explicit MXModifyView(MXDocViewScene *scene, QWidget *parent = nullptr);

    void onUpdateContent() override;
    MXTreeWidget *tree() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MXTreeWidget *m_tree = nullptr;
    QLabel *m_title = nullptr;
};

#endif // MXMODIFYVIEW_H
