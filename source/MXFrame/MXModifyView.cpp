/*
 * Supplies a panel view made of a title and a tree without rows, and registers it as number 8.
 */
#include "MXModifyView.h"

#include "MXNaviPanel.h"
#include "MXTreeWidget.h"

#include <QLabel>

namespace {

// Registered during static initialization. MXNaviPanel hides the button of number 8, so the view
// is reached by a call such as showView(8).
const bool kModifyViewRegistered =
    (MXNaviPanel::registerView(8, [](MXDocViewScene *scene) { return new MXModifyView(scene); }), true);

} // namespace

MXModifyView::MXModifyView(MXDocViewScene *scene, QWidget *parent)
    : MXPanelView(scene, parent)
{
    Q_UNUSED(kModifyViewRegistered);
    m_title = makeTitle(tr("修订"), 40);
    m_tree = makeTree(tr("修订"));
}

void MXModifyView::onUpdateContent()
{
    // Revisions are not kept yet: the list stays empty.
}

MXTreeWidget *MXModifyView::tree() const
{
    return m_tree;
}

void MXModifyView::resizeEvent(QResizeEvent *event)
{
    placeTitleAndBody(m_title, m_tree, 30);
    MXPanelView::resizeEvent(event);
}
