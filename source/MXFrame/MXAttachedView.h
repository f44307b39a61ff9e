#ifndef MXATTACHEDVIEW_H
#define MXATTACHEDVIEW_H

#include "MXPanelView.h"

struct MXAttachedInfo;
class MXDocAttachedManager;
class MXTreeWidget;
class QTreeWidgetItem;

// The files the document carries: a double click opens one with the
// desktop's opener (through the page view, which opens only the copies the
// document wrote into the private folder); add, delete and export work on
// the selected row.  Each row keeps the attachment's index in the manager
// under Qt::UserRole, so hidden attachments keep the others' indexes.
class MXFRAME_EXPORT MXAttachedView : public MXPanelView
{
    Q_OBJECT
public:
    explicit MXAttachedView(MXDocViewScene *scene, QWidget *parent = nullptr);

    // Fills the list the first time it is shown with a document.
    void onUpdateContent() override;

    // What the buttons do after their file dialogs: each answers whether
    // the document changed (or, for export, the file was written).
    bool addAttachment(const QString &path);
    bool deleteRow(QTreeWidgetItem *row);
    bool exportRow(QTreeWidgetItem *row, const QString &target);
    // Opens the row's attachment; whether a program was started.
    bool openRow(QTreeWidgetItem *row);
    // The export dialog's filter for an extracted copy.
    static QString exportFilter(const QString &extracted);

    MXTreeWidget *tree() const { return m_tree; }
    MXPushButton *addButton() const { return m_add; }
    MXPushButton *deleteButton() const { return m_delete; }
    MXPushButton *exportButton() const { return m_export; }
    static int indexOf(const QTreeWidgetItem *row);

private slots:
    void onItemDoubleClicked(QTreeWidgetItem *item, int column);
    void onItemSelectionChanged();
    void onAddBtnClicked();
    void onDeleteBtnClicked();
    void onExportBtnClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MXDocAttachedManager *manager() const;
    // Rebuilds the rows from the manager; the selection follows `keep`
    // (a manager index) when it is still listed.
    void rebuild(int keep = -1);
    QTreeWidgetItem *firstSelected() const;
    bool mayExport();

    MXTreeWidget *m_tree = nullptr;
    QLabel *m_title = nullptr;
    MXPushButton *m_add = nullptr;
    MXPushButton *m_delete = nullptr;
    MXPushButton *m_export = nullptr;
};

#endif // MXATTACHEDVIEW_H
