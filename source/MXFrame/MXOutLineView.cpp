#include "MXOutLineView.h"

#include "MXDocActionManager.h"
#include "MXDocOutlineManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXNaviPanel.h"
#include "MXTreeWidget.h"

#include <QLabel>
#include <QPair>
#include <QTreeWidgetItem>
#include <QVector>

namespace {

const bool kOutLineViewRegistered = (MXNaviPanel::registerView(0, [](MXDocViewScene *scene) { return new MXOutLineView(scene); }),
                         true);

MXDocOutline *nodeOf(const QTreeWidgetItem *row)
{
    return row ? reinterpret_cast<MXDocOutline *>(row->data(0, Qt::UserRole).toULongLong()) : nullptr;
}

} // namespace

MXOutLineView::MXOutLineView(MXDocViewScene *scene, QWidget *parent)
    : MXPanelView(scene, parent)
{
    Q_UNUSED(kOutLineViewRegistered);
    m_title = makeTitle(tr("大纲"), 40);
    m_tree = makeTree(tr("大纲"));
    connect(m_tree, &QTreeWidget::itemClicked, this, &MXOutLineView::on_outlineItemClicked);
}

MXOutLineView::~MXOutLineView()
{
    // A deep outline would otherwise be torn down by nested destructors.
    clearRows();
}

MXTreeWidget *MXOutLineView::tree() const
{
    return m_tree;
}

void MXOutLineView::onUpdateContent()
{
    parse();
}

void MXOutLineView::clearRows()
{
    if (!m_tree)
        return;
    // Out of the tree first, in one go: rows deleted away from it tell no
    // model about it.
    const QList<QTreeWidgetItem *> top = m_tree->invisibleRootItem()->takeChildren();
    QVector<QTreeWidgetItem *> order;
    QVector<QTreeWidgetItem *> stack(top.cbegin(), top.cend());
    while (!stack.isEmpty()) {
        QTreeWidgetItem *row = stack.takeLast();
        order.append(row);
        for (int i = 0; i < row->childCount(); ++i)
            stack.append(row->child(i));
    }
    // Every row comes after its parent: backwards, each is a leaf when
    // deleted.
    for (int i = order.size() - 1; i >= 0; --i)
        delete order.at(i);
    m_tree->clear();
}

void MXOutLineView::parse()
{
    if (!m_tree || !scene())
        return;
    clearRows();
    MXDocument *doc = document();
    MXDocOutlineManager *manager = doc ? doc->getOutlineManager() : nullptr;
    if (MXDocOutline *root = manager ? manager->getOutlineRoot() : nullptr)
        parseRootOutline(root);
}

bool MXOutLineView::parseRootOutline(MXDocOutline *root)
{
    if (!m_tree || !root)
        return false;
    return parseOutline(root, m_tree->invisibleRootItem());
}

bool MXOutLineView::parseOutline(MXDocOutline *node, QTreeWidgetItem *row)
{
    if (!scene() || !document() || !node || !row)
        return false;
    // Rows are built away from the tree, then handed over in one go and
    // expanded as the document says (expansion needs the tree).
    QVector<QPair<MXDocOutline *, QTreeWidgetItem *>> stack{{node, nullptr}};
    QVector<QPair<QTreeWidgetItem *, bool>> expansion;
    QList<QTreeWidgetItem *> top;
    while (!stack.isEmpty()) {
        const auto entry = stack.takeLast();
        for (int i = 0; i < entry.first->childCount(); ++i) {
            MXDocOutline *child = entry.first->child(i);
            if (!child)
                continue;
            auto *item = new QTreeWidgetItem(QStringList(child->getName()));
            item->setData(0, Qt::UserRole, QVariant::fromValue<quint64>(reinterpret_cast<quintptr>(child)));
            if (entry.second)
                entry.second->addChild(item);
            else
                top.append(item);
            expansion.append({item, child->isExpanded()});
            stack.append({child, item});
        }
    }
    row->addChildren(top);
    for (const auto &entry : qAsConst(expansion))
        entry.first->setExpanded(entry.second);
    return true;
}

void MXOutLineView::on_outlineItemClicked(QTreeWidgetItem *row, int column)
{
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    MXDocOutline *node = nodeOf(row);
    if (column != 0 || !view || !doc || !node)
        return;
    MXDocActionManager *actions = doc->getActionManager();
    // The action manager reads OFD outline actions only: a PDF's entries
    // (and a document without a manager) lead through the node's own
    // destination, at the zoom shown now.
    if (!actions || doc->fileFormat() == 1) {
        const int page = node->linkPageNo();
        if (page < 1)
            return;
        const QPointF at = view->physicalPagePosToviewPagePos(page, QPointF(node->linkPos()));
        view->gotoPage(page, QPoint(qRound(at.x()), qRound(at.y())));
        return;
    }
    const QList<MXDocActionManager::ActionInfo> list = actions->getOulineAction(node);
    for (const MXDocActionManager::ActionInfo &action : list)
        view->doAction(action);
}

void MXOutLineView::resizeEvent(QResizeEvent *event)
{
    placeTitleAndBody(m_title, m_tree, 30);
    MXPanelView::resizeEvent(event);
}
