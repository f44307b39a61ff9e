#ifndef MXMULTIDOCVIEW_H
#define MXMULTIDOCVIEW_H

#include "MXPanelView.h"

class MXTreeWidget;
class QTreeWidgetItem;

// The documents of the window's file and, for a document of several
// versions, its versions; the one the window shows is marked.  A double
// click opens another one through the main frame, in a tab of its own.
class MXFRAME_EXPORT MXMultiDocView : public MXPanelView
{
    Q_OBJECT
public:
    explicit MXMultiDocView(MXDocViewScene *scene, QWidget *parent = nullptr);

    // Fills the list once, the first time it is shown with a document.
    void onUpdateContent() override;
    // The reference that opens document `docIndex` of file `name` at
    // version `version` (-1: the document has no versions), whose default
    // version is `defaultVersion`.  The first document at its default
    // version is the plain file.
    static QString reference(const QString &name, int docIndex, int version, int defaultVersion);
    // The reference of a row; empty for a document row that lists
    // versions, and without a document.
    QString referenceOf(QTreeWidgetItem *row) const;

    MXTreeWidget *tree() const { return m_tree; }

private slots:
    void onItemDoubleClicked(QTreeWidgetItem *item, int column);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MXTreeWidget *m_tree = nullptr;
    QLabel *m_title = nullptr;
};

#endif // MXMULTIDOCVIEW_H
