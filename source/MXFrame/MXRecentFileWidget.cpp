/*
 * Shows the recent-file manager's entries as rows in a tree with three fixed group items. init()
 * builds the headings once; loadData() fills the groups and, on its first call, connects to the
 * manager's signals. From then on the manager stays the owner of the list: a click or a clear asks
 * it to remove a path, and its signal comes back to take the row out. Each row keeps its full path
 * under Qt::UserRole, and that path, not a position, ties a row to a manager entry.
 */
#include "MXRecentFileWidget.h"

#include "MXDialogParts_p.h"
#include "MXFileDialog.h"
#include "MXFormat.h"
#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXMessageBox.h"
#include "MXRecentFileManager.h"
#include "MXRecentItemWidget.h"
#include "MXRecentTitleWidget.h"
#include "MXScale.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

// Builds the three empty groups only. Rows and the manager's connections wait for loadData(), so
// entries added before that call show up through the load, not through a signal.
MXRecentFileWidget::MXRecentFileWidget(QWidget *parent)
    : QWidget(parent)
{
    init();
}

MXRecentFileManager *MXRecentFileWidget::manager() const
{
    return MXGlobalManager::instance()->recentFileManager();
}

void MXRecentFileWidget::init()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 0, 0);

    auto *heading = new QHBoxLayout;
    auto *picture = new QLabel(this);
    picture->setStyleSheet(QStringLiteral("border:none;min-height:20px;max-height:20px;color:#666"));
    const QPixmap history = MXUtil_loadPixmap(mxThemeFile(QStringLiteral("home/history.png")));
    // A picture that cannot be loaded leaves the label empty; the heading text still shows.
    if (!history.isNull())
        picture->setPixmap(history.scaledToHeight(18, Qt::SmoothTransformation));
    heading->addWidget(picture);
    heading->addWidget(new QLabel(tr("最近访问文档"), this));
    heading->addStretch();
    layout->addLayout(heading);

    m_tree = new QTreeWidget(this);
    m_tree->setStyleSheet(QStringLiteral(
        "QTreeWidget{border:none;} QTreeWidget::item::selected{background-color:white;} "
        "QTreeWidget::item::hover{background-color:#E1E1E1;}"));
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setRootIsDecorated(false);
    m_tree->setHeaderHidden(true);
    layout->addWidget(m_tree);

    // Titles, slots and m_groups share one order: 0 today, 1 within seven days, 2 earlier.
    // MXDocRowWidget's group values are used as indexes into m_groups, so a change of order here
    // has to match them.
    const QString titles[3] = {tr("今天"), tr("7天内"), tr("更早")};
    // closeBtnClicked carries no argument, so every heading is tied to a slot of its own, and the
    // slot knows which group to clear.
    void (MXRecentFileWidget::*clears[3])() = {&MXRecentFileWidget::deleteHistory_Today,
        &MXRecentFileWidget::deleteHistory_seven, &MXRecentFileWidget::deleteHistory_other};
    for (int i = 0; i < 3; ++i) {
        m_groups[i] = new QTreeWidgetItem(m_tree);
        auto *title = new MXRecentTitleWidget;
        title->setTitle(titles[i]);
        // The heading is made without a parent because the tree takes ownership of it here. The
        // group item is already in the tree by then, which setItemWidget needs.
        m_tree->setItemWidget(m_groups[i], 0, title);
        connect(title, &MXRecentTitleWidget::closeBtnClicked, this, clears[i]);
    }

    QFile sheet(mxThemeFile(QStringLiteral("qss/qscrollbar_common.qss")));
    if (sheet.open(QIODevice::ReadOnly))
        setStyleSheet(stringScalePixel(QString::fromUtf8(sheet.readAll())));
}

void MXRecentFileWidget::loadData()
{
    loadData(QDate::currentDate());
}

void MXRecentFileWidget::loadData(const QDate &today)
{
    // Old rows go first, so that a second load does not show entries twice. The group items and
    // their headings stay.
    for (QTreeWidgetItem *group : m_groups) {
        while (group->childCount() > 0)
            delete group->takeChild(0);
    }
    MXRecentFileManager *recent = manager();
    for (int i = 0; i < recent->count(); ++i) {
        // The result of dateGroup() is used as an index unchecked, so it has to be 0, 1 or 2.
        // Adding at childCount() puts each row last, which keeps the manager's order inside a
        // group.
        QTreeWidgetItem *group = m_groups[MXDocRowWidget::dateGroup(recent->at(i).date, today)];
        insertRow(i, group, group->childCount());
    }
    // Runs on each load, so a group that was collapsed opens again.
    for (QTreeWidgetItem *group : m_groups)
        group->setExpanded(true);
    // The signals are connected once only. A second connection would run onHistoryAdd() twice for
    // one new entry and show it in two rows.
    if (m_following)
        return;
    m_following = true;
    connect(recent, &MXRecentFileManager::recentFileAdd, this, &MXRecentFileWidget::onHistoryAdd);
    connect(recent, &MXRecentFileManager::recentFileDelete, this, &MXRecentFileWidget::onHistoryDelete);
    connect(recent, &MXRecentFileManager::recentFileUpdate, this, &MXRecentFileWidget::onHistoryUpdate);
}

// The caller chooses group and position; the entry's date is only shown, not used to place the
// row. Returns the new item, which its group owns.
QTreeWidgetItem *MXRecentFileWidget::insertRow(int index, QTreeWidgetItem *group, int position)
{
    const MXRecentFile entry = manager()->at(index);
    auto *row = new QTreeWidgetItem;
    // The path as the manager holds it is the row's key for findRow(), groupPaths() and the click
    // handler. The widget gets the form from shownPath() instead, so its text should not be used
    // for lookups.
    row->setData(0, Qt::UserRole, entry.pathname);
    group->insertChild(position, row);

    auto *widget = new MXRecentItemWidget(row);
    widget->setFileName(QFileInfo(MXDocRowWidget::shownPath(entry.pathname)).fileName());
    widget->setPathName(MXDocRowWidget::shownPath(entry.pathname));
    widget->setDataSize(MXDocRowWidget::fileSizeText(entry.pathname));
    widget->setDate(MXFormat_dateText(entry.date));
    widget->setTypeImage(MXDocRowWidget::typePicture(entry.type, entry.pathname));
    // The tree does not take a row's height from the widget set on it, so the widget's size is
    // handed over as the item's size hint.
    row->setData(0, Qt::SizeHintRole, widget->sizeHint());
    connect(widget, &MXRecentItemWidget::clicked, this, &MXRecentFileWidget::onFileItemClicked);
    // Works only for an item already in the tree, hence after insertChild().
    m_tree->setItemWidget(row, 0, widget);
    return row;
}

QTreeWidgetItem *MXRecentFileWidget::group(int index) const
{
    return index >= 0 && index < 3 ? m_groups[index] : nullptr;
}

QStringList MXRecentFileWidget::groupPaths(int index) const
{
    QStringList paths;
    QTreeWidgetItem *g = group(index);
    // An index outside 0 to 2 makes g null, which ends the loop at once and gives an empty list.
    for (int i = 0; g && i < g->childCount(); ++i)
        paths << g->child(i)->data(0, Qt::UserRole).toString();
    return paths;
}

QTreeWidgetItem *MXRecentFileWidget::findRow(const QString &path) const
{
    for (QTreeWidgetItem *g : m_groups) {
        for (int i = 0; i < g->childCount(); ++i) {
            // An exact, case-sensitive match; the first row found wins, searching today's group
            // first.
            if (g->child(i)->data(0, Qt::UserRole).toString() == path)
                return g->child(i);
        }
    }
    return nullptr;
}

MXRecentItemWidget *MXRecentFileWidget::rowWidget(QTreeWidgetItem *row) const
{
    // A group item gives null too, because its widget is a heading and the cast fails.
    return row ? qobject_cast<MXRecentItemWidget *>(m_tree->itemWidget(row, 0)) : nullptr;
}

void MXRecentFileWidget::dropRow(QTreeWidgetItem *row)
{
    // Group items have no parent, so they cannot be dropped by mistake. Null is accepted, which
    // lets callers pass on the result of findRow() unchecked.
    if (!row || !row->parent())
        return;
    // Deleting the item takes its row widget with it.
    delete row->parent()->takeChild(row->parent()->indexOfChild(row));
}

// --- Following the manager --------------------------------------------------------

void MXRecentFileWidget::onHistoryAdd(int index)
{
    if (index < 0 || index >= manager()->count())
        return;
    // A new entry carries the current time: it always goes first of today.
    insertRow(index, m_groups[MXDocRowWidget::Today], 0);
}

void MXRecentFileWidget::onHistoryDelete(int index)
{
    // Sent before the entry goes, so the manager still names it.
    if (index < 0 || index >= manager()->count())
        return;
    dropRow(findRow(manager()->at(index).pathname));
}

void MXRecentFileWidget::onHistoryUpdate(int, int newIndex)
{
    // Sent after the move: the moved entry is at newIndex now.
    if (newIndex < 0 || newIndex >= manager()->count())
        return;
    // The old row may sit in any group, so it is looked up by path and rebuilt at the top of
    // today. When no row shows the path, nothing is dropped and the row is still added.
    dropRow(findRow(manager()->at(newIndex).pathname));
    onHistoryAdd(newIndex);
}

// --- The user ---------------------------------------------------------------------

void MXRecentFileWidget::onFileItemClicked(QTreeWidgetItem *item)
{
    if (!item || !item->parent())
        return;
    // A copy of the path, because the item is deleted further down while the path is still needed.
    QString path = item->data(0, Qt::UserRole).toString();
    // A web file has no local file to look for, so it is opened without the existence check.
    if (MXUtil_isWebFile(path) || QFileInfo::exists(path)) {
        emit openRecentFile(path);
        return;
    }
    MXFRAME_INFO("MXRecentFileWidget::onFileItemClicked",
        QStringLiteral("missing recent file: %1").arg(path));
    MXMessageBox box(this, tr("提示"), tr("文件已不存在，将从历史记录中移除！"), MXMessageBox::Ok,
        MXMessageBox::Information);
    box.setButtonText(MXMessageBox::Ok, tr("确认"));
    box.doModel();
    // The manager's recentFileDelete normally takes the row away through onHistoryDelete() during
    // this call; the search below then finds nothing.
    manager()->removeFile(path);
    // A row the manager did not hold goes all the same.
    dropRow(findRow(path));
}

void MXRecentFileWidget::clearGroup(int index, const QString &question)
{
    const int answer = MXMessageBox::information(this, tr("提示"), question,
        MXMessageBox::Yes | MXMessageBox::No, MXMessageBox::Information);
    // Any answer but Yes, such as No, leaves the group as it is.
    if (answer != MXMessageBox::Yes)
        return;
    // Over a copy of the paths: each removal takes its row away through
    // recentFileDelete, and a row whose path the manager does not hold is
    // dropped here, so the loop always ends.
    for (QString path : groupPaths(index))
        manager()->removeFile(path);
    QTreeWidgetItem *g = m_groups[index];
    while (g->childCount() > 0)
        dropRow(g->child(0));
}

void MXRecentFileWidget::deleteHistory_Today()
{
    clearGroup(MXDocRowWidget::Today, tr("是否移除今日的历史记录？"));
}

void MXRecentFileWidget::deleteHistory_seven()
{
    clearGroup(MXDocRowWidget::WithinWeek, tr("是否移除近七日的历史记录？"));
}

void MXRecentFileWidget::deleteHistory_other()
{
    clearGroup(MXDocRowWidget::Earlier, tr("是否移除七日前的历史记录？"));
}
