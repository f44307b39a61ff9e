/*
 * Builds a tree of groups and items from XML or strings, then flattens it into the rows a view
 * sees. A fill parses into a new tree first and hands it to replaceTree, which swaps it in under a
 * model reset. Collapsing keeps the tree, flips one flag and rebuilds the rows between the row
 * signals. The rows hold bare pointers into the tree, so both must change together.
 */
#include "MXListModel.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>

namespace {

// Any child node but blank text: elements, comments and text alike make a
// row; a node that is not an element has no attributes, so an empty one.
bool makesRow(const QDomNode &node)
{
    if (node.isText())
        return !node.nodeValue().trimmed().isEmpty();
    return true;
}

QString attribute(const QDomNode &node, const char *name)
{
    // A missing attribute reads as empty: no label, no badge, and a group that starts open.
    return node.isElement() ? node.toElement().attribute(QLatin1String(name)) : QString();
}

} // namespace

MXListModel::MXListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    qRegisterMetaType<MXListModel::TreeNode *>("MXListModel::TreeNode *");
}

MXListModel::~MXListModel()
{
    deleteTree(m_groups);
}

// Frees exactly two levels, which is as deep as the builders below go; nodes do not delete their
// own children.
void MXListModel::deleteTree(QList<TreeNode *> &groups)
{
    for (TreeNode *group : qAsConst(groups)) {
        qDeleteAll(group->children);
        delete group;
    }
    groups.clear();
}

int MXListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant MXListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const ListNode &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole)
        return row.text;
    // The node still belongs to the model and dies with the next successful fill, so the pointer
    // must not be kept.
    if (role == Qt::UserRole)
        return QVariant::fromValue(row.node);
    return QVariant();
}

// Sends no signals itself; callers wrap it in a reset or in begin and end row calls, or an
// attached view goes out of step.
void MXListModel::refreshList()
{
    m_rows.clear();
    // An open group A with items a and b, then a collapsed B with c, gives the rows A, a, b, B,
    // and b carries the separator.
    for (TreeNode *group : qAsConst(m_groups)) {
        m_rows.append({group->label, group});
        if (group->collapsed)
            continue;
        for (TreeNode *item : qAsConst(group->children)) {
            item->lineBelow = false;
            m_rows.append({item->label, item});
        }
        // The line under the group's last row; a group without items keeps
        // it, where it changes nothing (group rows always have one).
        m_rows.last().node->lineBelow = true;
    }
}

// Takes ownership of the new nodes. An empty list is valid and leaves the model without rows.
void MXListModel::replaceTree(const QList<TreeNode *> &groups)
{
    beginResetModel();
    // The rows point into the old tree, so they go before its nodes are deleted.
    m_rows.clear();
    deleteTree(m_groups);
    m_groups = groups;
    refreshList();
    endResetModel();
}

QList<MXListModel::TreeNode *> MXListModel::groupsFromLayout(const QDomNode &layout)
{
    QList<TreeNode *> groups;
    for (QDomNode g = layout.firstChild(); !g.isNull(); g = g.nextSibling()) {
        if (!makesRow(g))
            continue;
        auto *group = new TreeNode;
        group->kind = 1;
        group->label = attribute(g, "label");
        // Only a non-zero number collapses the group; a word such as "true" converts to 0 and
        // leaves it open.
        group->collapsed = attribute(g, "collapse").toInt() != 0;
        group->info = attribute(g, "info");
        // Only direct children become items; anything nested deeper is ignored.
        for (QDomNode i = g.firstChild(); !i.isNull(); i = i.nextSibling()) {
            if (!makesRow(i))
                continue;
            auto *item = new TreeNode;
            item->kind = 2;
            item->label = attribute(i, "label");
            item->info = attribute(i, "info");
            group->children.append(item);
        }
        groups.append(group);
    }
    return groups;
}

QList<MXListModel::TreeNode *> MXListModel::groupsFromStrings(const QStringList &lines)
{
    QList<QStringList> rows;
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('|'));
        // Shorter lines are dropped and fields after the fourth are ignored. "Fruit||0|3" is an
        // open group with badge 3, and "Apple|Fruit||" is an item in it.
        if (fields.size() >= 4)
            rows.append(fields);
    }
    QList<TreeNode *> groups;
    for (const QStringList &fields : qAsConst(rows)) {
        if (!fields.at(1).isEmpty())
            continue;
        auto *group = new TreeNode;
        group->kind = 1;
        group->label = fields.at(0);
        group->collapsed = fields.at(2).toInt() != 0;
        group->info = fields.at(3);
        // Items name their group by label wherever they stand in the list,
        // and join every group of that label.
        for (const QStringList &itemFields : qAsConst(rows)) {
            // Without the empty test, a group with an empty label would take every group line as
            // its item. An item whose parent matches no group gets no row.
            if (itemFields.at(1).isEmpty() || itemFields.at(1) != group->label)
                continue;
            auto *item = new TreeNode;
            item->kind = 2;
            item->label = itemFields.at(0);
            item->info = itemFields.at(3);
            group->children.append(item);
        }
        groups.append(group);
    }
    return groups;
}

void MXListModel::readData(QString xmlFileName)
{
    QFile file(xmlFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QDomDocument document;
    if (!document.setContent(&file))
        return;
    // Well-formed XML without a "layout" element yields no groups, so it empties the list, unlike
    // a file that fails to parse.
    replaceTree(groupsFromLayout(document.documentElement().firstChildElement(QStringLiteral("layout"))));
}

void MXListModel::readDataString(QString xmlString)
{
    QDomDocument document;
    if (!document.setContent(xmlString))
        return;
    replaceTree(groupsFromLayout(document.documentElement().firstChildElement(QStringLiteral("layout"))));
}

void MXListModel::setItems(QStringList listItem)
{
    if (listItem.isEmpty())
        return;
    // If every line is too short, the new tree is empty and the old rows are still cleared.
    replaceTree(groupsFromStrings(listItem));
}

void MXListModel::collapse(QModelIndex index)
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return;
    TreeNode *node = m_rows.at(index.row()).node;
    const int count = node->children.size();
    // Stops items and empty groups here, since the row range announced below would be empty.
    if (count == 0)
        return;
    const int row = index.row();
    // Flipped first because refreshList reads the flag, while the rows themselves change only
    // between the begin and end calls. For a group at row 2 with 3 items, the range is rows 3 to
    // 5.
    node->collapsed = !node->collapsed;
    if (node->collapsed) {
        beginRemoveRows(QModelIndex(), row + 1, row + count);
        refreshList();
        endRemoveRows();
    } else {
        beginInsertRows(QModelIndex(), row + 1, row + count);
        refreshList();
        endInsertRows();
    }
}
