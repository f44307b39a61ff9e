/*
 * Shows a document's layers as a tree with check boxes and carries clicks on them over to the
 * document. onUpdateContent() fills the tree once, with m_pageRow as the sign that this is done;
 * from then on onCurrentPageChanged() rewrites only that row and its body child. onItemClicked()
 * applies the state of the box, redraws the view, and turns the box back if the document did not
 * follow.
 */
#include "MXMapLayerView.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXNaviPanel.h"
#include "MXTreeWidget.h"

#include <QLabel>
#include <QTreeWidgetItem>

namespace {

// The comma expression registers the factory during static initialization and leaves true as the
// constant's value. The view's number in MXNaviPanel is 5.
const bool kMapLayerViewRegistered =
    (MXNaviPanel::registerView(5, [](MXDocViewScene *scene) { return new MXMapLayerView(scene); }), true);

} // namespace

MXMapLayerView::MXMapLayerView(MXDocViewScene *scene, QWidget *parent)
    : MXPanelView(scene, parent)
{
    Q_UNUSED(kMapLayerViewRegistered);
    if (scene)
        connect(scene, QOverload<int>::of(&MXDocViewScene::currentPageChanged), this,
                &MXMapLayerView::onCurrentPageChanged);
    m_title = makeTitle(tr("图层"), 40);
    m_tree = makeTree(tr("图层"));
    connect(m_tree, &QTreeWidget::itemClicked, this, &MXMapLayerView::onItemClicked);
}

MXTreeWidget *MXMapLayerView::tree() const
{
    return m_tree;
}

void MXMapLayerView::addTemplates(int count, bool background)
{
    if (count <= 0)
        return;
    const QString name = background ? tr("背景模板") : tr("前景模板");
    // The second argument is the item's type, by which onItemClicked() tells the rows apart; a
    // click on a group falls to its default case.
    auto *group = new QTreeWidgetItem(QStringList(name), background ? BackgroundGroup : ForegroundGroup);
    m_tree->addTopLevelItem(group);
    // The shown names count from 1 but the child positions from 0: the row ending in 1 is child 0,
    // and onItemClicked() passes 0 to the document.
    for (int i = 1; i <= count; ++i) {
        auto *row = new QTreeWidgetItem(QStringList(name + QString::number(i)),
                                        background ? BackgroundTemplate : ForegroundTemplate);
        row->setCheckState(0, Qt::Checked);
        group->addChild(row);
    }
}

void MXMapLayerView::onUpdateContent()
{
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    if (!view || !doc || m_pageRow)
        return;
    // A kind of template with a count of 0 gets no group row.
    addTemplates(doc->getBackgroundTemplateCount(), true);
    addTemplates(doc->getForegroundTemplateCount(), false);
    const int page = view->curPageNo();
    m_pageRow = new QTreeWidgetItem(QStringList(tr("第%1页").arg(page)), PageRow);
    m_tree->addTopLevelItem(m_pageRow);
    auto *body = new QTreeWidgetItem(QStringList(tr("正文")), BodyRow);
    body->setCheckState(0, doc->getBodyVisible(page) ? Qt::Checked : Qt::Unchecked);
    m_pageRow->addChild(body);
    m_tree->expandAll();
}

void MXMapLayerView::onCurrentPageChanged()
{
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    // Without a page row there is nothing to follow yet: onUpdateContent() asks the view for its
    // page when it builds the row.
    if (!view || !doc || !m_pageRow)
        return;
    const int page = view->curPageNo();
    m_pageRow->setText(0, tr("第%1页").arg(page));
    if (QTreeWidgetItem *body = m_pageRow->child(0))
        body->setCheckState(0, doc->getBodyVisible(page) ? Qt::Checked : Qt::Unchecked);
}

void MXMapLayerView::onItemClicked(QTreeWidgetItem *item, int)
{
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    if (!item || !view || !doc)
        return;
    // Qt switches the box before it sends itemClicked, so this is the state the user wants. A
    // click beside the box arrives here too and applies the state it already has.
    const bool shown = item->checkState(0) == Qt::Checked;
    bool switched = true;
    switch (item->type()) {
    case BackgroundTemplate:
    case ForegroundTemplate: {
        // Rows were added in the document's order, so the position within the group is the
        // template's index.
        const int index = item->parent() ? item->parent()->indexOfChild(item) : 0;
        switched = doc->setTemplateVisible(index, shown, item->type() == BackgroundTemplate);
        view->updateView(-1);
        break;
    }
    case BodyRow: {
        const int page = view->curPageNo();
        doc->setBodyVisible(page, shown);
        // The outcome is read back from the document and compared with the wish.
        switched = doc->getBodyVisible(page) == shown;
        view->updateView(page);
        break;
    }
    default:
        return;
    }
    // Turning the box back in code raises itemChanged, not itemClicked, so this slot is not
    // entered again.
    if (switched)
        return;
    // The box shows what the page shows.
    item->setCheckState(0, shown ? Qt::Unchecked : Qt::Checked);
    failure(shown ? tr("图层显示失败：%1").arg(item->text(0)) : tr("图层隐藏失败：%1").arg(item->text(0)));
}

void MXMapLayerView::resizeEvent(QResizeEvent *event)
{
    placeTitleAndBody(m_title, m_tree, 30);
    MXPanelView::resizeEvent(event);
}
