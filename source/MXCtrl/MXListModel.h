#ifndef MXLISTMODEL_H
#define MXLISTMODEL_H

#include "MXCtrl_global.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

class QDomNode;

// The model of MXListView: a two-level tree of groups and their items, and
// the flat list of rows that are visible (a collapsed group hides its
// items).  It is filled from an XML layout (a file or a string) or from a
// list of "label|parent|collapse|info" strings; each fill replaces the
// previous tree.
class MXCTRL_EXPORT MXListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct TreeNode
    {
        QString label;
        int kind = 1; // 1 group, 2 item
        bool collapsed = false; // groups only
        bool lineBelow = false; // items only: a separator under this row
        QString info; // badge text; empty for none
        QList<TreeNode *> children;
    };

    struct ListNode
    {
        QString text;
        TreeNode *node = nullptr;
    };

    explicit MXListModel(QObject *parent = nullptr);
    ~MXListModel() override;

    // The visible rows; a list has no rows below a row.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Qt::DisplayRole: the row's text; Qt::UserRole: its TreeNode*.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Rebuilds the visible rows from the tree.
    void refreshList();

public slots:
    // A file that cannot be read or text that is not XML changes nothing.
    void readData(QString xmlFileName);
    void readDataString(QString xmlString);
    // An empty list changes nothing.
    void setItems(QStringList listItem);
    // Collapses or expands the group of the row; other rows change nothing.
    void collapse(QModelIndex index);

private:
    void replaceTree(const QList<TreeNode *> &groups);
    static QList<TreeNode *> groupsFromLayout(const QDomNode &layout);
    static QList<TreeNode *> groupsFromStrings(const QStringList &lines);
    static void deleteTree(QList<TreeNode *> &groups);

    QList<TreeNode *> m_groups;
    QList<ListNode> m_rows;
};

Q_DECLARE_METATYPE(MXListModel::TreeNode *)

#endif // MXLISTMODEL_H
