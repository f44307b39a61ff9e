/*
 * Shows the document's attachments and lets the user open, add, delete and export them. Button
 * slots check permission and ask the user, then hand over to addAttachment(), deleteRow() and
 * exportRow(), which check again because they can be called directly. Rows carry only a manager
 * index under Qt::UserRole, so rebuild() reads the whole list again after a successful add or
 * delete. That destroys the old rows: a row pointer held from before is no longer valid.
 */
#include "MXAttachedView.h"

#include "MXDocAttachedManager.h"
#include "MXDocDefine.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFileDialog.h"
#include "MXFrameLog_p.h"
#include "MXFormat.h"
#include "MXMessageBox.h"
#include "MXNaviPanel.h"
#include "MXPushButton.h"
#include "MXScale.h"
#include "MXTreeWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTreeWidgetItem>

namespace {

// Registration happens during static initialisation; the constant only gives the call a place to
// run.
const bool kAttachedViewRegistered = (MXNaviPanel::registerView(
                             9, [](MXDocViewScene *scene) { return new MXAttachedView(scene); }),
    true);

// The five values go in with one arg() call, which replaces the markers in a single pass: a file
// named "a%2.txt" keeps its name instead of having the size put into it. A free function has no
// tr(), hence the explicit context.
QString toolTipOf(const MXAttachedInfo &info)
{
    return QCoreApplication::translate(
        "MXAttachedView", "文件名：%1\n大　小：%2\n用　途：%3\n创建时间：%4\n修改时间：%5")
        .arg(info.name, info.size, info.usage, MXFormat_dateText(info.createDate), MXFormat_dateText(info.modifyDate));
}

} // namespace

MXAttachedView::MXAttachedView(MXDocViewScene *scene, QWidget *parent)
    : MXPanelView(scene, parent)
{
    Q_UNUSED(kAttachedViewRegistered);
    m_title = makeTitle(tr("附件"), 40);
    m_add = makeButton(QStringLiteral("panel/nav_add.png"), tr("添加附件"));
    m_delete = makeButton(QStringLiteral("panel/nav_delete.png"), tr("删除附件"));
    m_export = makeButton(QStringLiteral("panel/nav_export.png"), tr("导出附件"));
    m_delete->setEnabled(false);
    m_export->setEnabled(false);
    m_tree = makeTree(tr("附件"));
    // With one row selected at most, firstSelected() is the whole selection.
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);

    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &MXAttachedView::onItemDoubleClicked);
    connect(
        m_tree, &QTreeWidget::itemSelectionChanged, this, &MXAttachedView::onItemSelectionChanged);
    connect(m_add, &QPushButton::clicked, this, &MXAttachedView::onAddBtnClicked);
    connect(m_delete, &QPushButton::clicked, this, &MXAttachedView::onDeleteBtnClicked);
    connect(m_export, &QPushButton::clicked, this, &MXAttachedView::onExportBtnClicked);
}

// Null without a document, so callers test the result before using it.
MXDocAttachedManager *MXAttachedView::manager() const
{
    MXDocument *doc = document();
    return doc ? doc->getAttachedManager() : nullptr;
}

// Gives -1 for a null row or one without a number. The ok flag is needed because a failed toInt()
// returns 0, which is also the first attachment's index.
int MXAttachedView::indexOf(const QTreeWidgetItem *row)
{
    bool ok = false;
    const int index = row ? row->data(0, Qt::UserRole).toInt(&ok) : -1;
    return ok ? index : -1;
}

void MXAttachedView::onUpdateContent()
{
    // A filled list is left alone, with its selection; this view's own edits call rebuild()
    // themselves.
    if (!scene() || !document() || m_tree->topLevelItemCount() > 0)
        return;
    rebuild();
}

// Nameless entries get no row but still use up an index: with "a", a nameless one and "b", the two
// rows hold 0 and 2. Without a manager the list just ends up empty.
void MXAttachedView::rebuild(int keep)
{
    m_tree->clear();
    MXDocAttachedManager *attached = manager();
    const int count = attached ? attached->getAttachedCount() : 0;
    for (int i = 0; i < count; ++i) {
        const MXAttachedInfo info = attached->getAttachInfo(i);
        if (info.name.isEmpty())
            continue;
        auto *row = new QTreeWidgetItem(QStringList(info.name));
        row->setData(0, Qt::UserRole, i);
        row->setToolTip(0, toolTipOf(info));
        m_tree->addTopLevelItem(row);
        // Hiding works only on an item that is already in a tree, so this follows
        // addTopLevelItem().
        row->setHidden(!info.visible);
        if (i == keep && info.visible)
            m_tree->setCurrentItem(row);
    }
    // Called by hand because clear() resets the selection without a selection signal; the buttons
    // would stay enabled over an empty selection.
    onItemSelectionChanged();
}

QTreeWidgetItem *MXAttachedView::firstSelected() const
{
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void MXAttachedView::onItemSelectionChanged()
{
    const bool any = !m_tree->selectedItems().isEmpty();
    m_delete->setEnabled(any);
    m_export->setEnabled(any);
}

void MXAttachedView::onItemDoubleClicked(QTreeWidgetItem *item, int)
{
    openRow(item);
}

bool MXAttachedView::openRow(QTreeWidgetItem *row)
{
    MXDocAttachedManager *attached = manager();
    const int index = indexOf(row);
    if (!scene() || !attached || index < 0)
        return false;
    // The manager answers with the path of the extracted copy; an empty path means it could not be
    // opened.
    const QString path = attached->openAttached(index);
    if (path.isEmpty()) {
        MXMessageBox::information(
            this, tr("错误"), tr("文件打开失败"), MXMessageBox::Ok, MXMessageBox::Information);
        return false;
    }
    // The page view's road: only copies in the private folder, no shell,
    // no waiting, a question before anything that may run code.
    return scene()->openActionFile(path);
}

void MXAttachedView::onAddBtnClicked()
{
    // Permission comes before the file dialog, so nobody picks a file only to be refused.
    if (!manager() || !mayEdit())
        return;
    const QString path = getOpenFileName(this, "", QString(), tr("所有文件(*.*)"), nullptr);
    if (!path.isEmpty())
        addAttachment(path);
}

bool MXAttachedView::addAttachment(const QString &path)
{
    MXDocAttachedManager *attached = manager();
    if (!attached || path.isEmpty() || !editAllowed())
        return false;
    if (!attached->addAttached(path)) {
        MXFRAME_INFO(
            "MXAttachedView::addAttachment", QStringLiteral("the document refused an attachment"));
        failure(tr("附件添加失败：无法读取文件 %1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // A name listed already (in any case) was replaced in place; a new one
    // is the last.  Either way the list is read again.
    const QString name = QFileInfo(path).fileName();
    // The old rows are still in place here and tell a replacement from a new file. If "b.pdf"
    // holds index 1, adding "B.PDF" selects index 1; a new name added to three attachments makes
    // the count 4 and selects index 3.
    int keep = attached->getAttachedCount() - 1;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_tree->topLevelItem(i);
        if (row->text(0).compare(name, Qt::CaseInsensitive) == 0)
            keep = indexOf(row);
    }
    rebuild(keep);
    return true;
}

void MXAttachedView::onDeleteBtnClicked()
{
    if (!manager() || !mayEdit())
        return;
    QTreeWidgetItem *row = firstSelected();
    if (!row)
        return;
    const int answer = MXMessageBox::information(this, tr("提示"),
        tr("是否要删除附件 - ") + row->text(0) + QStringLiteral("?"),
        MXMessageBox::Yes | MXMessageBox::No, MXMessageBox::Information);
    if (answer == MXMessageBox::Yes)
        deleteRow(row);
}

// The manager deletes first, and a refusal leaves the list as it was. On success rebuild() renews
// the indexes in the rows and leaves nothing selected; `row` is gone by then, so its text is used
// only on the failure path.
bool MXAttachedView::deleteRow(QTreeWidgetItem *row)
{
    MXDocAttachedManager *attached = manager();
    const int index = indexOf(row);
    if (!attached || index < 0 || !editAllowed())
        return false;
    if (!attached->deleteAttached(index)) {
        MXFRAME_INFO("MXAttachedView::deleteRow",
            QStringLiteral("the document kept attachment %1").arg(index));
        failure(tr("附件删除失败：%1").arg(row->text(0)));
        return false;
    }
    rebuild();
    return true;
}

bool MXAttachedView::mayExport()
{
    MXDocument *doc = document();
    // The default of -1 converts to true, so a document that does not state the permission may be
    // exported. Callers have already turned back when there is no document.
    if (!doc || doc->getDocProperty(QStringLiteral("PermsExport"), -1).toBool())
        return true;
    notice(tr("当前文档不允许导出"));
    return false;
}

// suffix() is the part after the last dot: "a.tar.gz" gives the filter "*.gz".
QString MXAttachedView::exportFilter(const QString &extracted)
{
    return tr("文件(*.%1)").arg(QFileInfo(extracted).suffix());
}

void MXAttachedView::onExportBtnClicked()
{
    MXDocAttachedManager *attached = manager();
    if (!attached || !mayExport())
        return;
    QTreeWidgetItem *row = firstSelected();
    const int index = indexOf(row);
    if (index < 0)
        return;
    // Extracted before the dialog opens, because the copy supplies both the proposed name and the
    // filter.
    const QString extracted = attached->openAttached(index);
    const QString target
        = getSaveFileName(this, "导出", extracted, exportFilter(extracted), nullptr);
    if (!target.isEmpty())
        exportRow(row, target);
}

// The manager writes the target from the index; the copy made for the dialog plays no part here. A
// refusal or a failed write returns false, and the failed write is also reported to the user.
bool MXAttachedView::exportRow(QTreeWidgetItem *row, const QString &target)
{
    MXDocAttachedManager *attached = manager();
    const int index = indexOf(row);
    if (!attached || index < 0 || target.isEmpty() || !mayExport())
        return false;
    const bool written = attached->exportAttached(index, target);
    if (!written) {
        MXFRAME_INFO(
            "MXAttachedView::exportRow", QStringLiteral("attachment %1 not exported").arg(index));
        failure(tr("附件导出失败：无法写入文件 %1").arg(QDir::toNativeSeparators(target)));
    }
    return written;
}

void MXAttachedView::resizeEvent(QResizeEvent *event)
{
    placeToolRow({m_export, m_delete, m_add}, 35);
    placeTitleAndBody(m_title, m_tree, 60);
    MXPanelView::resizeEvent(event);
}
