#ifndef MXBOOKMARKVIEW_H
#define MXBOOKMARKVIEW_H

#include "MXPanelView.h"

#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>

class MXDocBookmark;
class MXPushButton;
class MXTreeWidget;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTreeWidgetItem;

// The document's bookmarks as a flat list, in the bookmark manager's order
// (a row's index is its bookmark's index).  Each row holds its bookmark's
// address under Qt::UserRole.  The user adds a bookmark at the place shown
// (its name typed in place, "无标题N" offered), renames, moves it to the
// place shown, deletes it after a question, and goes to it by a click.
// Adding and deleting need the document's edit permission.
//
// Default names never repeat a number a listed "无标题N" uses: every name
// that passes through the view raises the counter past its number.
class MXFRAME_EXPORT MXBookMarkView : public MXPanelView
{
    Q_OBJECT
public:
    explicit MXBookMarkView(MXDocViewScene *scene, QWidget *parent = nullptr);

    void onUpdateContent() override;
    // Rebuilds the rows; an add still being typed is forgotten with its
    // row (the typed name is dropped).
    void parse();
    // Creates the bookmark of the pending row at the place shown; a name
    // already taken becomes the next default name (and `name` says which).
    // When the document takes no bookmark there, the row goes and the
    // user is told "添加书签失败！".
    bool addBookmark(QString &name);
    // Ends an add whose name is still being typed as if the user had
    // pressed Return (an empty editor keeps the offered default name), so
    // that a save or a close takes the bookmark the list shows.  True when
    // a bookmark was added; false also when no add was pending.
    bool commitPendingAdd();
    bool deleteBookmark(QTreeWidgetItem *row);
    bool deleteBookmark(const QString &name);
    // Opens the in-place editor on the row.
    bool renameBookmark(QTreeWidgetItem *row);
    // False (the row shows the old name again) for an empty or taken name.
    bool renameBookmark(QTreeWidgetItem *row, const QString &name);
    bool resetBookmark(QTreeWidgetItem *row);
    QString selectBookmark();
    void jumpToBookmark(const QString &name);

    // The place shown: the page at the top of the view and the viewport's
    // top-left corner on it in page units, never negative.
    bool placeShown(int *page, QPoint *pos);
    // The next default name.
    QString nextDefaultName() const;
    // The menu a right click at `pos` (tree viewport coordinates) would
    // run; the caller owns it.
    QMenu *buildMenu(const QPoint &pos);
    MXTreeWidget *tree() const;
    MXPushButton *addButton() const;
    MXPushButton *deleteButton() const;
    // The editor of the add or rename in progress, or null.
    QLineEdit *editor() const;
    QTreeWidgetItem *pendingRow() const;

public slots:
    void onBookmarkPopMenu(const QPoint &pos);
    void onAddBookmark();
    void onDeleteBookmark();
    void onRenameBookmark();
    void onResetBookmark();
    void onFinishAdd();
    void onFinishRename();
    void onBookmarkItemClicked(QTreeWidgetItem *row, int column);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MXPushButton *makeButton(QAction *action, const QString &picture);
    QTreeWidgetItem *rowNamed(const QString &name) const;
    // Raises the counter past the number of a default name.
    void countName(const QString &name);
    QLineEdit *openEditor(QTreeWidgetItem *row);
    // Takes the editor off its row and gives its text.
    QString closeEditor(QTreeWidgetItem *row);
    void forgetPending();
    bool finishPendingAdd(bool keepDefaultName);

    MXTreeWidget *m_tree = nullptr;
    QLabel *m_title = nullptr;
    MXPushButton *m_add = nullptr;
    MXPushButton *m_delete = nullptr;
    QAction *m_addAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_renameAction = nullptr;
    QAction *m_resetAction = nullptr;
    bool m_editing = false;
    // The row of an add whose name is being typed.  Rows are no QObjects:
    // a persistent index goes invalid when the row goes.
    QPersistentModelIndex m_pending;
    QPointer<QLineEdit> m_editor;
    int m_untitled = 1;
};

#endif // MXBOOKMARKVIEW_H
