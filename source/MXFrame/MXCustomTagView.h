#ifndef MXCUSTOMTAGVIEW_H
#define MXCUSTOMTAGVIEW_H

#include "MXPanelView.h"

class MXDocCustomTag;
class MXDocCustomTagManager;
class MXTreeWidget;
class QAction;
class QMenu;
class QTreeWidgetItem;

// The semantic tree of the document (its custom tags): a click highlights
// a node's text; nodes are added under names the user types, deleted and
// linked to the text selected in the page view; the whole tree is imported
// from a shipped template and exported to an XML file.  Every change of
// the document needs its edit permission.
class MXFRAME_EXPORT MXCustomTagView : public MXPanelView
{
    Q_OBJECT
public:
    // Where a new node goes, relative to the current row.
    enum Placement { AddChild, AddAbove, AddBelow };

    explicit MXCustomTagView(MXDocViewScene *scene, QWidget *parent = nullptr);

    void onUpdateContent() override;
    // Rebuilds the rows from the document's tree.
    void parse();
    // Enable the export (import) button when `enabled` and the frame's
    // switch f_export (f_import) allow it.
    void setExportEnabled(bool enabled);
    void setImportEnabled(bool enabled);

    // Adds a node named `name` at `where` relative to the current row, as
    // the add actions do after their dialog; the new row, or null when
    // nothing was added (no current node, empty name, the document
    // refused, no permission).
    QTreeWidgetItem *addNode(Placement where, const QString &name);
    // Imports template `fileName` of the shipped "template" folder, asking
    // first when the tree has rows; whether the tree was replaced.
    bool importTemplate(const QString &fileName);
    // Writes the tree to `chosen` (".xml" appended when the path holds
    // none); whether it was written.
    bool exportTo(const QString &chosen);
    // The file an export writes for the path the user chose.
    static QString exportPath(const QString &chosen);
    // The menu of a row, built as the context menu shows it; the caller
    // deletes it.
    QMenu *menuFor(QTreeWidgetItem *row);

    MXTreeWidget *tree() const { return m_tree; }
    MXPushButton *importButton() const { return m_import; }
    MXPushButton *exportButton() const { return m_export; }
    MXPushButton *addButton() const { return m_add; }
    MXPushButton *deleteButton() const { return m_delete; }
    static MXDocCustomTag *nodeOf(const QTreeWidgetItem *row);

public slots:
    void on_SenmanticItemClicked(QTreeWidgetItem *row, int column);
    void onSenmanticPopMenu(const QPoint &pos);
    void onAdd();
    void onAddPre();
    void onAddNext();
    void onDel();
    void onLink();
    void onImport();
    void onExport();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void parseCustomTag(MXDocCustomTag *node, QTreeWidgetItem *row);
    MXDocCustomTagManager *manager() const;
    QTreeWidgetItem *makeRow(MXDocCustomTag *node) const;
    void askAndAdd(Placement where);
    bool frameSwitch(bool exportSwitch) const;

    MXTreeWidget *m_tree = nullptr;
    QLabel *m_title = nullptr;
    MXPushButton *m_import = nullptr;
    MXPushButton *m_export = nullptr;
    MXPushButton *m_add = nullptr;
    MXPushButton *m_delete = nullptr;
    QAction *m_addAction = nullptr;
    QAction *m_addAboveAction = nullptr;
    QAction *m_addBelowAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_linkAction = nullptr;
};

#endif // MXCUSTOMTAGVIEW_H
