/*
 * Lists the document's annotations as a tree and lets a click show, hide and find one.
 * updateAnnot() throws the rows away and reads the annotation manager afresh, storing each
 * annotation's list index in its row under Qt::UserRole. onItemClicked() takes that index back to
 * the manager, so rows are good only while the list is unchanged. That is why onUpdateContent()
 * ties the rebuild to the manager's and the document's change signals.
 */
#include "MXAnnotView.h"

#include "MXDocAnnotManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXNaviPanel.h"
#include "MXTreeWidget.h"

#include <QHash>
#include <QLabel>
#include <QTreeWidgetItem>

#include <cmath>

namespace {

// The comma expression runs registerView() while the library's static objects are set up and
// leaves true as the constant's value.
const bool kAnnotViewRegistered = (MXNaviPanel::registerView(4, [](MXDocViewScene *scene) { return new MXAnnotView(scene); }),
                         true);

} // namespace

MXAnnotView::MXAnnotView(MXDocViewScene *scene, QWidget *parent)
    : MXPanelView(scene, parent)
{
    Q_UNUSED(kAnnotViewRegistered);
    m_title = makeTitle(tr("批注"), 40);
    m_tree = makeTree(tr("批注"));
    connect(m_tree, &QTreeWidget::itemClicked, this, &MXAnnotView::onItemClicked);
}

void MXAnnotView::onUpdateContent()
{
    MXDocument *doc = document();
    MXDocAnnotManager *annots = doc ? doc->getAnnotManager() : nullptr;
    if (!scene() || !annots)
        return;
    // Each once, however often the view is shown.
    const auto unique = Qt::UniqueConnection;
    connect(annots, &MXDocAnnotManager::addAnnotSuccess, this, &MXAnnotView::updateAnnot, unique);
    connect(annots, &MXDocAnnotManager::deleteAnnotSuccess, this, &MXAnnotView::updateAnnot, unique);
    connect(doc, &MXDocument::removePageFinished, this, &MXAnnotView::updateAnnot, unique);
    connect(doc, &MXDocument::insertPageFinished, this, &MXAnnotView::updateAnnot, unique);
    connect(doc, &MXDocument::movePageFinished, this, &MXAnnotView::updateAnnot, unique);
    // Later showings keep the rows, since the signals above have kept them current.
    if (m_tree->topLevelItemCount() == 0)
        updateAnnot();
}

void MXAnnotView::updateAnnot()
{
    MXDocument *doc = document();
    MXDocAnnotManager *annots = doc ? doc->getAnnotManager() : nullptr;
    if (!scene() || !annots)
        return;
    m_tree->clear();
    // Loaded before counting: the indexes stored below must refer to the complete list.
    annots->loadAllAnnot();
    const int count = annots->annotCount();
    // Rows are built away from the tree and handed over in one go; pages
    // are found by their number, not by walking the rows.
    QHash<int, QTreeWidgetItem *> pages;
    QList<QTreeWidgetItem *> pageRows;
    for (int i = 0; i < count; ++i) {
        const stAnnotMark mark = annots->getAnnotInfo(i);
        if (!mark.annot)
            continue;
        // operator[] inserts a null entry for a new page, and the reference lets the new row be
        // written straight into the hash. Marks on pages 3, 1, 3 give the rows 3 and 1, with two
        // annotations under 3.
        QTreeWidgetItem *&pageRow = pages[mark.pageNo];
        if (!pageRow) {
            pageRow = new QTreeWidgetItem(QStringList(tr("第 %1 页").arg(mark.pageNo)));
            pageRow->setData(0, Qt::UserRole, mark.pageNo);
            pageRows.append(pageRow);
        }
        auto *row = new QTreeWidgetItem(QStringList(mark.creator), AnnotRow);
        row->setCheckState(0, mark.visible ? Qt::Checked : Qt::Unchecked);
        // The manager's index, not the row's position: skipped marks still count.
        row->setData(0, Qt::UserRole, i);
        row->addChild(new QTreeWidgetItem(QStringList(mark.modifyDate)));
        row->addChild(new QTreeWidgetItem(QStringList(mark.typeName)));
        pageRow->addChild(row);
    }
    m_tree->addTopLevelItems(pageRows);
    m_tree->expandAll();
}

void MXAnnotView::onItemClicked(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column);
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    MXDocAnnotManager *annots = doc ? doc->getAnnotManager() : nullptr;
    // Page, date and kind rows have the default item type and stop here.
    if (!item || item->type() != AnnotRow || !view || !annots)
        return;
    const int index = item->data(0, Qt::UserRole).toInt();
    const stAnnotMark mark = annots->getAnnotInfo(index);
    if (!mark.annot)
        return;
    // The tree flips a clicked box before it reports the click, so this is the new state. A click
    // beside the box applies the present state again.
    annots->setAnnotVisable(mark.annot, item->checkState(0) != Qt::Unchecked);
    // The mark's top left corner, in view units: 10.5 is rounded to 11 and -10.5 to -10.
    const QPointF at = view->physicalPagePosToviewPagePos(mark.pageNo, mark.rect.topLeft());
    // Halves go up, also below zero.
    view->gotoPage(mark.pageNo, QPoint(int(std::floor(at.x() + 0.5)), int(std::floor(at.y() + 0.5))));
    view->selectedAnnot(index);
    view->updateView(-1);
}

void MXAnnotView::resizeEvent(QResizeEvent *event)
{
    placeTitleAndBody(m_title, m_tree, 30);
    MXPanelView::resizeEvent(event);
}
