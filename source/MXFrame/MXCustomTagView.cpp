/*
 * Shows the document's semantic tree as rows and lets the user edit, link, import and export it.
 * Each row carries the address of its document node, and nodeOf() turns a row back into that node.
 * parse() rebuilds all rows from the manager's root; adding and deleting change the document first
 * and then only the row concerned. The slots work on the tree's current row, so it must be set
 * before an action runs. Rows do not own nodes, so a row must not outlive its node.
 */
#include "MXCustomTagView.h"

#include "MXCustomTagImportDialog.h"
#include "MXCustomTagInputDialog.h"
#include "MXDocCustomTag.h"
#include "MXDocCustomTagManager.h"
#include "MXDocDefine.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFileDialog.h"
#include "MXFixedDocViewScene.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXMenuStyle_p.h"
#include "MXMessageBox.h"
#include "MXNaviPanel.h"
#include "MXPushButton.h"
#include "MXScale.h"
#include "MXSetting.h"
#include "MXTreeWidget.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTreeWidgetItem>

namespace {

// The comma expression runs registerView() while static objects are initialised and then yields
// true, so the factory is registered before a view exists. The constant itself carries no
// information.
const bool kCustomTagViewRegistered = (MXNaviPanel::registerView(
                             3, [](MXDocViewScene *scene) { return new MXCustomTagView(scene); }),
    true);

} // namespace

MXCustomTagView::MXCustomTagView(MXDocViewScene *scene, QWidget *parent)
    : MXPanelView(scene, parent)
{
    Q_UNUSED(kCustomTagViewRegistered);
    // The actions belong to the view and are shared by the buttons and by each context menu, so
    // deleting a menu leaves them alive.
    m_addAction = new QAction(tr("添加子节点"), this);
    m_addAboveAction = new QAction(tr("插入同级上节点"), this);
    m_addBelowAction = new QAction(tr("插入同级下节点"), this);
    m_deleteAction = new QAction(tr("删除语义"), this);
    m_linkAction = new QAction(tr("关联"), this);

    m_title = makeTitle(tr("语义树"), 30);
    m_tree = makeTree(tr("语义树"));
    m_tree->setItemsExpandable(true);
    connect(m_tree, &QTreeWidget::itemClicked, this, &MXCustomTagView::on_SenmanticItemClicked);
    connect(
        m_tree, &QWidget::customContextMenuRequested, this, &MXCustomTagView::onSenmanticPopMenu);

    m_export = makeButton(QStringLiteral("panel/nav_export.png"), tr("导出语义"));
    m_export->setEnabled(frameSwitch(true));
    m_import = makeButton(QStringLiteral("panel/nav_import.png"), tr("导入语义"));
    m_import->setEnabled(frameSwitch(false));
    m_add = makeButton(QStringLiteral("panel/navctrl/nav_add.png"), tr("添加子节点"));
    m_add->addAction(m_addAction);
    m_delete = makeButton(QStringLiteral("panel/navctrl/nav_delete.png"), tr("删除节点"));
    m_delete->addAction(m_deleteAction);

    connect(m_addAction, &QAction::triggered, this, &MXCustomTagView::onAdd);
    connect(m_addAboveAction, &QAction::triggered, this, &MXCustomTagView::onAddPre);
    connect(m_addBelowAction, &QAction::triggered, this, &MXCustomTagView::onAddNext);
    connect(m_deleteAction, &QAction::triggered, this, &MXCustomTagView::onDel);
    connect(m_linkAction, &QAction::triggered, this, &MXCustomTagView::onLink);
    connect(m_import, &QPushButton::clicked, this, &MXCustomTagView::onImport);
    connect(m_export, &QPushButton::clicked, this, &MXCustomTagView::onExport);
    // The two tree buttons do what the actions they carry do.
    connect(m_add, &QPushButton::clicked, m_addAction, &QAction::trigger);
    connect(m_delete, &QPushButton::clicked, m_deleteAction, &QAction::trigger);
}

MXDocCustomTag *MXCustomTagView::nodeOf(const QTreeWidgetItem *row)
{
    // Reverses the cast in makeRow(). A row without stored data reads as 0 and so gives null, like
    // a null row.
    return row ? reinterpret_cast<MXDocCustomTag *>(row->data(0, Qt::UserRole).toULongLong())
               : nullptr;
}

MXDocCustomTagManager *MXCustomTagView::manager() const
{
    MXDocument *doc = document();
    return doc ? doc->getCustomTagManager() : nullptr;
}

bool MXCustomTagView::frameSwitch(bool exportSwitch) const
{
    // When the scene is of another kind, or has no frame or settings, there is no switch to read
    // and both buttons count as allowed.
    auto *fixed = qobject_cast<MXFixedDocViewScene *>(scene());
    MXFrame *frame = fixed ? fixed->getMainFrame() : nullptr;
    const MXSetting *settings = frame ? frame->getSetting() : nullptr;
    if (!settings)
        return true;
    return exportSwitch ? settings->f_export : settings->f_import;
}

void MXCustomTagView::setExportEnabled(bool enabled)
{
    // The frame's switch has the last word: passing true cannot enable the button while the switch
    // is off.
    m_export->setEnabled(enabled && frameSwitch(true));
}

void MXCustomTagView::setImportEnabled(bool enabled)
{
    m_import->setEnabled(enabled && frameSwitch(false));
}

void MXCustomTagView::onUpdateContent()
{
    parse();
}

QTreeWidgetItem *MXCustomTagView::makeRow(MXDocCustomTag *node) const
{
    auto *row = new QTreeWidgetItem(QStringList(node->getName()));
    // The address is widened to quint64, a type QVariant can hold, and nodeOf() reads it back the
    // same way. The row is not in the tree yet; the caller inserts it.
    row->setData(0, Qt::UserRole, QVariant::fromValue<quint64>(reinterpret_cast<quintptr>(node)));
    return row;
}

void MXCustomTagView::parse()
{
    if (!m_tree || !scene())
        return;
    // Cleared before the manager is asked, so a view without a document or a tag root ends up
    // empty and keeps no rows with old node addresses.
    m_tree->clearSelection();
    m_tree->clear();
    MXDocCustomTagManager *tags = manager();
    MXDocCustomTag *root = tags ? tags->getCustomTagRoot() : nullptr;
    if (!root)
        return;
    // The root gets no row of its own; its children become the top-level rows.
    parseCustomTag(root, m_tree->invisibleRootItem());
    m_tree->expandAll();
}

void MXCustomTagView::parseCustomTag(MXDocCustomTag *node, QTreeWidgetItem *row)
{
    if (!scene() || !document() || !node || !row)
        return;
    // Breadth by breadth with an explicit list: a deep tree must not
    // exhaust the stack.
    QList<QPair<MXDocCustomTag *, QTreeWidgetItem *>> pending {{node, row}};
    while (!pending.isEmpty()) {
        // Taking from the front and appending at the back visits level by level: with children A
        // and B under the root and A1 under A, rows are made for A, B, A1. Each node is queued
        // with its row, so children land under the right parent.
        const auto next = pending.takeFirst();
        for (int i = 0; i < next.first->childCount(); ++i) {
            MXDocCustomTag *child = next.first->child(i);
            if (!child)
                continue;
            QTreeWidgetItem *childRow = makeRow(child);
            next.second->addChild(childRow);
            pending.append({child, childRow});
        }
    }
}

void MXCustomTagView::on_SenmanticItemClicked(QTreeWidgetItem *row, int column)
{
    MXDocViewScene *view = scene();
    MXDocCustomTag *node = nodeOf(row);
    if (column != 0 || !view || !node)
        return;
    // Page 0 or position (0, 0) stands for "not linked": the old highlight is cleared and the view
    // stays where it is.
    if (node->linkPageNo() == 0 || node->linkPos() == QPoint(0, 0)) {
        view->setHighLightText(nullptr, HighlightNone);
        return;
    }
    const int page = node->linkPageNo();
    // The link is stored in the page's physical coordinates, while gotoPage() needs whole view
    // coordinates, hence the conversion and the rounding.
    const QPointF at = view->physicalPagePosToviewPagePos(page, QPointF(node->linkPos()));
    view->gotoPage(page, QPoint(qRound(at.x()), qRound(at.y())));
    view->setHighLightText(node->getTextInfo(), HighlightOther);
}

QMenu *MXCustomTagView::menuFor(QTreeWidgetItem *row)
{
    MXDocCustomTag *node = nodeOf(row);
    if (!node)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setStyleSheet(mxContextMenuStyle(20));
    // A node with children offers adding, a leaf offers linking. The test below brings in adding
    // for an unlinked leaf as well, so it shows both; a linked leaf shows only linking.
    menu->addAction(node->childCount() > 0 ? m_addAction : m_linkAction);
    if (node->linkPos() == QPoint(0, 0)) {
        // Shown once, at this place.
        menu->removeAction(m_addAction);
        menu->addAction(m_addAction);
    }
    menu->addActions({m_addAboveAction, m_addBelowAction, m_deleteAction});
    return menu;
}

void MXCustomTagView::onSenmanticPopMenu(const QPoint &pos)
{
    QTreeWidgetItem *row = m_tree ? m_tree->itemAt(pos) : nullptr;
    if (!row)
        return;
    // The actions' slots read the current row, not the row under the cursor, so the clicked row
    // must become current before the menu opens.
    m_tree->setCurrentItem(row);
    QMenu *menu = menuFor(row);
    if (!menu)
        return;
    menu->exec(QCursor::pos());
    // The menu is a child of the view and would otherwise pile up there with each right click.
    delete menu;
}

void MXCustomTagView::onAdd()
{
    askAndAdd(AddChild);
}

void MXCustomTagView::onAddPre()
{
    askAndAdd(AddAbove);
}

void MXCustomTagView::onAddNext()
{
    askAndAdd(AddBelow);
}

void MXCustomTagView::askAndAdd(Placement where)
{
    if (!m_tree || !nodeOf(m_tree->currentItem()) || !mayEdit())
        return;
    MXCustomTagInputDialog dialog(this);
    // 1 is QDialog::Accepted. A rejected dialog gives an empty name, which addNode() turns down
    // just as it does an accepted empty one.
    const QString name = dialog.exec() == 1 ? dialog.getInputName() : QString();
    addNode(where, name);
}

QTreeWidgetItem *MXCustomTagView::addNode(Placement where, const QString &name)
{
    QTreeWidgetItem *current = m_tree ? m_tree->currentItem() : nullptr;
    MXDocCustomTag *node = nodeOf(current);
    if (!node || name.isEmpty() || !editAllowed())
        return nullptr;
    // The document adds its node first and a row is made only when that worked, so a refusal
    // leaves the tree as it was.
    MXDocCustomTag *added = where == AddChild ? node->addDown(name)
        : where == AddAbove                   ? node->addPrev(name)
                                              : node->addNext(name);
    if (!added) {
        MXFRAME_INFO(
            "MXCustomTagView::addNode", QStringLiteral("the document refused a node name"));
        return nullptr;
    }
    QTreeWidgetItem *row = makeRow(added);
    if (where == AddChild) {
        current->addChild(row);
        current->setExpanded(true);
    } else {
        // A top-level row has no parent item; the invisible root stands in for it.
        QTreeWidgetItem *parent
            = current->parent() ? current->parent() : m_tree->invisibleRootItem();
        // With the current row at index 2, AddAbove inserts at 2 and pushes it to 3, while
        // AddBelow inserts at 3.
        const int index = parent->indexOfChild(current) + (where == AddBelow ? 1 : 0);
        parent->insertChild(index, row);
    }
    // The new row becomes current, so the next addition is placed relative to it.
    m_tree->setCurrentItem(row);
    return row;
}

void MXCustomTagView::onDel()
{
    QTreeWidgetItem *row = m_tree ? m_tree->currentItem() : nullptr;
    MXDocCustomTag *node = nodeOf(row);
    if (!node || !mayEdit())
        return;
    // The node leaves the tree (and is deleted) whatever the document
    // answered.
    node->remove();
    m_tree->removeItemWidget(row, 0);
    // Deleting the row takes it out of the tree together with its child rows, which hold addresses
    // of nodes below the removed one.
    delete row;
}

void MXCustomTagView::onLink()
{
    MXDocViewScene *view = scene();
    MXDocCustomTag *node = nodeOf(m_tree ? m_tree->currentItem() : nullptr);
    if (!view || !node)
        return;
    // The link target is the text highlighted in the view; without a highlight nothing changes.
    const MXTextInfo *run = view->getHighLightText();
    if (!run || !mayEdit())
        return;
    // One link piece per run of glyphs of one text object.
    node->relocate(int(run->pageNo), run->textRef, false);
    // Each glyph is compared with the one just before it. Text objects A A B B A give three calls:
    // A with false above, then B and A with true, so an object that comes back gets another piece.
    for (const MXTextInfo *glyph = run->next, *before = run; glyph;
         before = glyph, glyph = glyph->next) {
        if (glyph->textRef != before->textRef)
            node->relocate(int(glyph->pageNo), glyph->textRef, true);
    }
}

QString MXCustomTagView::exportPath(const QString &chosen)
{
    // "tree" becomes "tree.xml" and "tree.xml" stays. An empty choice stays empty, so exportTo()
    // can recognise it and write nothing.
    if (chosen.isEmpty() || chosen.contains(QLatin1String(".xml")))
        return chosen;
    return chosen + QStringLiteral(".xml");
}

bool MXCustomTagView::exportTo(const QString &chosen)
{
    MXDocCustomTagManager *tags = manager();
    const QString path = exportPath(chosen);
    // Returns false without a message, unlike a failed write, which is logged and shown to the
    // user.
    if (!tags || path.isEmpty())
        return false;
    const bool written = tags->exportCustomTagToXml(path);
    if (!written) {
        MXFRAME_INFO(
            "MXCustomTagView::exportTo", QStringLiteral("the semantic tree was not written"));
        failure(tr("语义树导出失败：无法写入文件 %1").arg(QDir::toNativeSeparators(path)), tr("导出"));
    }
    return written;
}

void MXCustomTagView::onExport()
{
    MXDocument *doc = document();
    if (!doc)
        return;
    // Asked before the file dialog, so the user does not pick a name for an export that is then
    // refused.
    if (!doc->getDocProperty(QStringLiteral("PermsExport"), -1).toBool()) {
        notice(tr("当前文档不允许导出语义树"), tr("导出"));
        return;
    }
    const QString chosen = getSaveFileName(this, "导出", QString(), tr("语义树(*.xml)"), nullptr);
    if (!chosen.isEmpty())
        exportTo(chosen);
}

void MXCustomTagView::onImport()
{
    if (!document() || !mayEdit())
        return;
    MXCustomTagImportDialog dialog(this);
    if (dialog.exec() != 1)
        return;
    importTemplate(dialog.getImportName());
}

bool MXCustomTagView::importTemplate(const QString &fileName)
{
    MXDocCustomTagManager *tags = manager();
    if (!tags || fileName.isEmpty() || !editAllowed())
        return false;
    const QString path
        = MXGlobalManager::instance()->config(QStringLiteral("/template/") + fileName);
    MXDocCustomTag *root = tags->getCustomTagRoot();
    // The question comes up only when there are nodes to lose; a missing or childless root is
    // filled at once.
    if (root && root->childCount() > 0) {
        const int answer = MXMessageBox::information(this, tr("提示"), tr("是否替换现有语义树"),
            MXMessageBox::Yes | MXMessageBox::No, MXMessageBox::Information);
        // Anything but Yes keeps the present tree.
        if (answer != MXMessageBox::Yes)
            return false;
    }
    // A failed import returns before parse(), so the rows shown stay as they are.
    if (!tags->importCustomTagFromXml(path)) {
        MXFRAME_INFO("MXCustomTagView::importTemplate",
            QStringLiteral("template %1 not imported").arg(fileName));
        failure(tr("语义树导入失败：模板 %1 无法读取或不是语义树").arg(QDir::toNativeSeparators(path)), tr("导入"));
        return false;
    }
    parse();
    return true;
}

void MXCustomTagView::resizeEvent(QResizeEvent *event)
{
    const int w = width();
    m_title->move(MXUtil_scalePixel(2), MXUtil_scalePixel(9));
    placeToolRow({m_export, m_import, m_delete, m_add}, 35);
    // The tree fills what is left below the title and the tool row. qMax() keeps a small panel
    // from asking for a negative size: at unscaled pixels a width of 20 gives 0, not -4.
    m_tree->resize(qMax(0, w - MXUtil_scalePixel(24)), qMax(0, height() - MXUtil_scalePixel(60)));
    m_tree->move(MXUtil_scalePixel(2), MXUtil_scalePixel(60));
    MXPanelView::resizeEvent(event);
}
