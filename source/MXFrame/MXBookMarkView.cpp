/*
 * Lists the document's bookmarks and lets the user add, rename, move, delete and visit them. Rows
 * point at bookmarks that the manager holds, and parse() rebuilds them. Adding takes two steps:
 * onAddBookmark() puts in a row with an editor and remembers it in m_pending, and
 * finishPendingAdd() later creates the bookmark or drops the row. Renaming also opens an editor
 * first and applies the name when it closes. Editor signals are disconnected before an editor is
 * taken down, so that closing one does not start the same step again.
 */
#include "MXBookMarkView.h"

#include "MXDocBookmarkManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXMenuStyle_p.h"
#include "MXMessageBox.h"
#include "MXNaviPanel.h"
#include "MXPushButton.h"
#include "MXScale.h"
#include "MXTreeWidget.h"
#include "MXValueLine.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTreeWidgetItem>

#include <climits>
#include <cmath>

namespace {

// Initialising this constant is what registers the view, before any panel asks for it.
const bool kBookMarkViewRegistered = (MXNaviPanel::registerView(2, [](MXDocViewScene *scene) { return new MXBookMarkView(scene); }),
                         true);

const QString kUntitled = QStringLiteral("无标题");

// The row holds the bookmark's address as a number and does not own it. A row still being added
// has no number, which reads as 0 and comes back as null, so callers must test for that.
MXDocBookmark *bookmarkOf(const QTreeWidgetItem *row)
{
    return row ? reinterpret_cast<MXDocBookmark *>(row->data(0, Qt::UserRole).toULongLong()) : nullptr;
}

} // namespace

MXBookMarkView::MXBookMarkView(MXDocViewScene *scene, QWidget *parent)
    : MXPanelView(scene, parent)
{
    Q_UNUSED(kBookMarkViewRegistered);
    // The actions serve the context menu; the buttons borrow their texts and are connected to the
    // same slots directly.
    m_addAction = new QAction(tr("添加书签"), this);
    m_deleteAction = new QAction(tr("删除书签"), this);
    m_renameAction = new QAction(tr("重命名"), this);
    m_resetAction = new QAction(tr("重设位置"), this);
    const bool allowed = editAllowed();

    m_title = makeTitle(tr("书签"), 30);
    m_tree = makeTree(tr("书签"));
    m_tree->setIconSize(QSize(MXUtil_scalePixel(10), MXUtil_scalePixel(15)));
    connect(m_tree, &QTreeWidget::itemClicked, this, &MXBookMarkView::onBookmarkItemClicked);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &MXBookMarkView::onBookmarkPopMenu);

    m_add = makeButton(m_addAction, QStringLiteral("panel/nav_add.png"));
    m_delete = makeButton(m_deleteAction, QStringLiteral("panel/nav_delete.png"));
    // Set once, at construction. buildMenu() asks again at each opening, and the add and delete
    // slots check mayEdit() for themselves.
    m_add->setEnabled(allowed);
    m_delete->setEnabled(allowed);
    connect(m_add, &QPushButton::clicked, this, &MXBookMarkView::onAddBookmark);
    connect(m_delete, &QPushButton::clicked, this, &MXBookMarkView::onDeleteBookmark);

    connect(m_addAction, &QAction::triggered, this, &MXBookMarkView::onAddBookmark);
    connect(m_deleteAction, &QAction::triggered, this, &MXBookMarkView::onDeleteBookmark);
    connect(m_renameAction, &QAction::triggered, this, &MXBookMarkView::onRenameBookmark);
    connect(m_resetAction, &QAction::triggered, this, &MXBookMarkView::onResetBookmark);
}

// This overload hides the base class's makeButton(), hence the qualified call. addAction() only
// attaches the action; a click does not trigger it.
MXPushButton *MXBookMarkView::makeButton(QAction *action, const QString &picture)
{
    MXPushButton *button = MXPanelView::makeButton(picture, action->text());
    button->addAction(action);
    return button;
}

MXTreeWidget *MXBookMarkView::tree() const
{
    return m_tree;
}

MXPushButton *MXBookMarkView::addButton() const
{
    return m_add;
}

MXPushButton *MXBookMarkView::deleteButton() const
{
    return m_delete;
}

QLineEdit *MXBookMarkView::editor() const
{
    return m_editor;
}

// A persistent index follows its row when others come or go and turns invalid when the row is
// removed, where a kept pointer would dangle.
QTreeWidgetItem *MXBookMarkView::pendingRow() const
{
    return m_pending.isValid() ? m_tree->topLevelItem(m_pending.row()) : nullptr;
}

void MXBookMarkView::onUpdateContent()
{
    parse();
}

// Keeps m_untitled above the numbers seen: "无标题7" moves it to 8 if it was 7 or less. A bare "无标题"
// or one with other text behind it counts as 0. INT_MAX is left out because adding one would
// overflow. Deleting a bookmark does not give its number back.
void MXBookMarkView::countName(const QString &name)
{
    if (!name.startsWith(kUntitled))
        return;
    bool ok = false;
    const int number = name.mid(kUntitled.size()).toInt(&ok, 10);
    const int n = ok ? number : 0;
    if (n >= m_untitled && n < INT_MAX)
        m_untitled = n + 1;
}

QString MXBookMarkView::nextDefaultName() const
{
    return kUntitled + QString::number(m_untitled);
}

// Drops the editing state without touching the row or the document. The editor is disconnected
// because losing the focus while it is destroyed could still report editingFinished.
void MXBookMarkView::forgetPending()
{
    if (m_editor)
        m_editor->disconnect(this);
    m_editor = nullptr;
    m_pending = QPersistentModelIndex();
    m_editing = false;
}

void MXBookMarkView::parse()
{
    if (!m_tree || !scene())
        return;
    // The rows go, an editor with them: it must not report to a row that
    // is gone.
    forgetPending();
    m_tree->clear();
    MXDocument *doc = document();
    MXDocBookmarkManager *manager = doc ? doc->getBookMarkManager() : nullptr;
    if (!manager)
        return;
    const QIcon icon = themeIcon(QStringLiteral("panel/bookmark_ico.png"));
    // Rows have to stay in the manager's order, since deleteBookmark() passes a row's position as
    // the manager's index.
    for (int i = 0; i < manager->getBookmarkCount(); ++i) {
        MXDocBookmark *mark = manager->getBookmark(i);
        if (!mark)
            continue;
        auto *row = new QTreeWidgetItem(QStringList(mark->getName()));
        // A fixed 64-bit number holds the address on 32-bit and 64-bit builds alike.
        row->setData(0, Qt::UserRole, QVariant::fromValue<quint64>(reinterpret_cast<quintptr>(mark)));
        row->setIcon(0, icon);
        m_tree->addTopLevelItem(row);
        countName(mark->getName());
    }
    m_tree->expandAll();
}

// Finds the page and the point on it at the window's top left corner. With the page's area
// starting at y 1200 and the scroll bar at 1350, the point is 150 below the page's top, then
// converted to page units. Results are rounded and kept from going below 0: 12.5 becomes 13, -40
// becomes 0. On failure the outputs are left untouched.
bool MXBookMarkView::placeShown(int *page, QPoint *pos)
{
    MXDocViewScene *view = scene();
    if (!view || !document())
        return false;
    const int first = view->firstPageNo();
    const QPoint origin = view->getPageArea(first).topLeft();
    const QPointF onPage(view->horizontalScrollBar()->value() - origin.x(),
                         view->verticalScrollBar()->value() - origin.y());
    const QPointF physical = view->viewPagePosTophysicalPagePos(first, onPage);
    auto round = [](double v) { return qMax(0, int(std::floor(v + 0.5))); };
    *page = first;
    *pos = QPoint(round(physical.x()), round(physical.y()));
    return true;
}

// Covers the row with an editor holding its text. setItemWidget() gives the editor to the tree, so
// m_editor is only a borrowed pointer. Callers connect editingFinished after this returns, so
// focus changes during the opening reach no slot.
QLineEdit *MXBookMarkView::openEditor(QTreeWidgetItem *row)
{
    // A value line: the toolkit's own kept 32,767 characters of a longer
    // name and renamed the bookmark to them.
    QLineEdit *edit = MXValueLine::create(nullptr);
    MXValueLine::put(edit, row->text(0));
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    m_tree->setItemWidget(row, 0, edit);
    edit->selectAll();
    edit->setFocus();
    m_editor = edit;
    return edit;
}

// Returns what was typed, or the row's own text when no editor is open. Disconnecting comes first:
// moving the focus to the tree makes the editor report editingFinished, which would call back into
// the function now running.
QString MXBookMarkView::closeEditor(QTreeWidgetItem *row)
{
    QString text = row->text(0);
    if (m_editor) {
        m_editor->disconnect(this);
        text = MXValueLine::value(m_editor);
        // The focus stays in the panel rather than going with the editor.
        if (m_editor->hasFocus())
            m_tree->setFocus(Qt::OtherFocusReason);
    }
    m_editor = nullptr;
    m_tree->removeItemWidget(row, 0);
    return text;
}

void MXBookMarkView::onAddBookmark()
{
    if (!m_tree)
        return;
    // A second add first tries to complete the one under way. Called from here, onFinishAdd() sees
    // the button or action as its sender; if the editor still has the focus it leaves the add
    // open, and no second row is started.
    if (m_pending.isValid()) {
        onFinishAdd();
        if (m_pending.isValid())
            return;
    }
    if (!mayEdit())
        return;
    auto *row = new QTreeWidgetItem(QStringList(nextDefaultName()));
    row->setIcon(0, themeIcon(QStringLiteral("panel/bookmark_ico.png")));
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    m_tree->addTopLevelItem(row);
    m_tree->setCurrentItem(row);
    QLineEdit *edit = openEditor(row);
    // Taken once the row is in the tree, since only then does it have a model index.
    m_pending = QPersistentModelIndex(m_tree->model()->index(m_tree->indexOfTopLevelItem(row), 0));
    m_editing = true;
    connect(edit, &QLineEdit::editingFinished, this, &MXBookMarkView::onFinishAdd);
}

void MXBookMarkView::onFinishAdd()
{
    // Asked by another command while the user still types: the add goes
    // on.  The editor itself reporting (Return, focus gone) ends it.
    if (pendingRow() && m_editor && m_editor->hasFocus() && sender() != m_editor)
        return;
    finishPendingAdd(false);
}

bool MXBookMarkView::commitPendingAdd()
{
    return finishPendingAdd(true);
}

// m_pending is cleared only after addBookmark(), which finds its row through pendingRow(). That
// call may delete the row, so `row` is not used after it. With keepDefaultName an emptied editor
// on the row "无标题4" still gives "无标题4", because the editor does not write into the row; without it
// the empty name is passed on.
bool MXBookMarkView::finishPendingAdd(bool keepDefaultName)
{
    bool added = false;
    if (QTreeWidgetItem *row = pendingRow()) {
        QString name = closeEditor(row);
        // Nothing typed yet: the name the row was offered with.
        if (keepDefaultName && name.isEmpty())
            name = row->text(0);
        row->setText(0, name);
        added = addBookmark(name);
        m_pending = QPersistentModelIndex();
    }
    m_editing = false;
    return added;
}

// Creates the bookmark for the pending row at the place now shown. A name already taken is
// replaced by the next default one, and the caller's `name` changes with it.
bool MXBookMarkView::addBookmark(QString &name)
{
    MXDocument *doc = document();
    MXDocBookmarkManager *manager = doc ? doc->getBookMarkManager() : nullptr;
    QTreeWidgetItem *row = pendingRow();
    if (!scene() || !manager || !row)
        return false;
    if (manager->getBookmarkByName(name)) {
        notice(tr("名字重复，请重新命名"));
        name = nextDefaultName();
        row->setText(0, name);
    }
    int page = 0;
    QPoint pos;
    MXDocBookmark *mark
        = placeShown(&page, &pos) ? manager->addBookmark(-1, page, name, pos) : nullptr;
    if (!mark) {
        // A row without its bookmark would look saved and be lost: the
        // row goes, and the user is told.
        delete row;
        failure(tr("添加书签失败！"));
        return false;
    }
    // Counted only after success, so a failed add leaves its number free for the next try.
    countName(name);
    row->setData(0, Qt::UserRole, QVariant::fromValue<quint64>(reinterpret_cast<quintptr>(mark)));
    return true;
}

void MXBookMarkView::onDeleteBookmark()
{
    // Settles an add whose editor has lost the focus, so that the row has its bookmark before the
    // deletion is asked about.
    if (m_pending.isValid())
        onFinishAdd();
    if (!mayEdit())
        return;
    QTreeWidgetItem *row = m_tree ? m_tree->currentItem() : nullptr;
    if (!row)
        return;
    const int answer = MXMessageBox::information(this, tr("提示"),
        tr("是否要删除书签 - ") + row->text(0) + QStringLiteral("?"), MXMessageBox::Yes | MXMessageBox::No,
        MXMessageBox::Information);
    if (answer == MXMessageBox::Yes)
        deleteBookmark(row);
}

// The document goes first: if the manager refuses, the row stays. The pending state is dropped
// before the row is deleted, while the editor still exists to be disconnected. After true, `row`
// must not be used. A null or nested row has no top-level position and gives false.
bool MXBookMarkView::deleteBookmark(QTreeWidgetItem *row)
{
    const int index = row && m_tree ? m_tree->indexOfTopLevelItem(row) : -1;
    MXDocument *doc = document();
    MXDocBookmarkManager *manager = doc ? doc->getBookMarkManager() : nullptr;
    if (index < 0 || !manager)
        return false;
    if (!manager->deleteBookmark(index))
        return false;
    if (pendingRow() == row)
        forgetPending();
    m_tree->removeItemWidget(row, 0);
    delete row;
    return true;
}

// The comparison is exact, including case, and the first match wins. The null test sits in the
// loop condition, so without a tree the answer is null.
QTreeWidgetItem *MXBookMarkView::rowNamed(const QString &name) const
{
    for (int i = 0; m_tree && i < m_tree->topLevelItemCount(); ++i) {
        if (m_tree->topLevelItem(i)->text(0) == name)
            return m_tree->topLevelItem(i);
    }
    return nullptr;
}

bool MXBookMarkView::deleteBookmark(const QString &name)
{
    QTreeWidgetItem *row = rowNamed(name);
    return row && deleteBookmark(row);
}

void MXBookMarkView::onRenameBookmark()
{
    if (QTreeWidgetItem *row = m_tree ? m_tree->currentItem() : nullptr)
        renameBookmark(row);
}

// Only opens the editor, so true means that editing began. The overload with a name does the
// renaming, once onFinishRename() has read the editor.
bool MXBookMarkView::renameBookmark(QTreeWidgetItem *row)
{
    if (!row || !m_tree)
        return false;
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    QLineEdit *edit = openEditor(row);
    m_editing = true;
    connect(edit, &QLineEdit::editingFinished, this, &MXBookMarkView::onFinishRename);
    return true;
}

void MXBookMarkView::onFinishRename()
{
    // An editor can report twice, for Return and again for the lost focus; the flag lets one
    // report through.
    if (!m_editing)
        return;
    QTreeWidgetItem *row = m_tree->currentItem();
    if (row) {
        const QString name = closeEditor(row);
        renameBookmark(row, name);
    }
    m_editing = false;
}

bool MXBookMarkView::renameBookmark(QTreeWidgetItem *row, const QString &name)
{
    MXDocBookmark *mark = bookmarkOf(row);
    if (!mark)
        return false;
    // A name left as it was is no rename: the bookmark's own name counted
    // as taken, and leaving the editor unchanged said "名字重复".
    if (name == mark->getName()) {
        row->setText(0, name);
        return true;
    }
    const bool renamed = mark->rename(name);
    if (!renamed)
        notice(tr("名字重复，请重新命名"));
    // Reads the name back from the bookmark, which suits both outcomes: the new name after a
    // rename, the old one after a refusal.
    row->setText(0, mark->getName());
    countName(name);
    return renamed;
}

// Moves the bookmark to the place now shown and leaves its name alone. A row without a bookmark
// gives false.
bool MXBookMarkView::resetBookmark(QTreeWidgetItem *row)
{
    MXDocBookmark *mark = bookmarkOf(row);
    int page = 0;
    QPoint pos;
    if (!mark || !placeShown(&page, &pos))
        return false;
    return mark->relocate(page, pos);
}

void MXBookMarkView::onResetBookmark()
{
    QTreeWidgetItem *row = m_tree ? m_tree->currentItem() : nullptr;
    if (!row)
        return;
    const QString head = tr("书签 ") + row->text(0);
    notice(head + (resetBookmark(row) ? tr(" 重设位置成功!") : tr(" 重设位置失败!")));
}

// Empty when no row is current or the current one has no bookmark yet.
QString MXBookMarkView::selectBookmark()
{
    MXDocBookmark *mark = bookmarkOf(m_tree ? m_tree->currentItem() : nullptr);
    return mark ? mark->getName() : QString();
}

// Goes through the click handler, so a jump by name acts just like a click in column 0; an unknown
// name does nothing.
void MXBookMarkView::jumpToBookmark(const QString &name)
{
    if (QTreeWidgetItem *row = rowNamed(name))
        onBookmarkItemClicked(row, 0);
}

void MXBookMarkView::onBookmarkItemClicked(QTreeWidgetItem *row, int column)
{
    MXDocBookmark *mark = bookmarkOf(row);
    if (column == 0 && scene() && mark)
        scene()->gotoBookmark(mark);
}

// The caller deletes the menu. The actions belong to the view and outlive it, so their enabled
// state is set again at each opening.
QMenu *MXBookMarkView::buildMenu(const QPoint &pos)
{
    const bool allowed = editAllowed();
    for (QAction *action : {m_addAction, m_deleteAction, m_renameAction, m_resetAction})
        action->setEnabled(allowed);
    auto *menu = new QMenu(this);
    menu->setStyleSheet(mxContextMenuStyle(20));
    if (QTreeWidgetItem *row = m_tree->itemAt(pos)) {
        // The slots behind the actions work on the current row, so the row under the pointer has
        // to become current before the menu appears.
        m_tree->setCurrentItem(row);
        menu->addActions({m_addAction, m_deleteAction, m_renameAction, m_resetAction});
    } else {
        menu->addAction(m_addAction);
    }
    return menu;
}

void MXBookMarkView::onBookmarkPopMenu(const QPoint &pos)
{
    if (!m_tree)
        return;
    QMenu *menu = buildMenu(pos);
    // exec() waits until the menu closes, which is why it can be deleted on the next line.
    menu->exec(QCursor::pos());
    delete menu;
}

void MXBookMarkView::resizeEvent(QResizeEvent *event)
{
    const int w = width();
    m_title->move(MXUtil_scalePixel(2), MXUtil_scalePixel(9));
    placeToolRow({m_delete, m_add}, 35);
    // The tree fills what is left below the title and buttons: at a scale of 1, a panel 500 high
    // gives a tree 440 high that starts at 60. qMax() keeps a very small panel from producing a
    // negative size.
    m_tree->resize(qMax(0, w - MXUtil_scalePixel(24)), qMax(0, height() - MXUtil_scalePixel(60)));
    m_tree->move(MXUtil_scalePixel(2), MXUtil_scalePixel(60));
    MXPanelView::resizeEvent(event);
}
