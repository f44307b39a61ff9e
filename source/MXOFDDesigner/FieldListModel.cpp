/*
 * Presents the canvas's fields as a two-column tree without keeping a copy of them. Each index
 * carries the FieldItem pointer itself, and parents are worked out from the field's parentGroup
 * and its place in the canvas's lists. Changes of the lists arrive as a pair of signals that open
 * and close a model reset, while a change within one field goes through fieldDataChange and
 * refreshes only that field's row.
 */
#include "FieldListModel.h"

#include "FieldItem.h"
#include "TemplateDesignScene.h"

#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"

FieldListModel::FieldListModel(TemplateDesignScene *canvas)
    : QAbstractItemModel(canvas), m_canvas(canvas)
{
    // beginResetModel and endResetModel must pair up, so the two canvas signals have to come
    // strictly in turn. m_resetting spans the whole reset, including the views' reaction to its
    // end, because the flag is cleared after endResetModel.
    connect(canvas, &TemplateDesignScene::listsAboutToChange, this, [this]() {
        m_resetting = true;
        beginResetModel();
    });
    connect(canvas, &TemplateDesignScene::listsChanged, this, [this]() {
        endResetModel();
        m_resetting = false;
    });
    connect(canvas, &TemplateDesignScene::fieldChanged, this, &FieldListModel::fieldDataChange);
}

int FieldListModel::columnCount(const QModelIndex &) const
{
    return 2;
}

// The cast relies on index() and parent() storing nothing but FieldItem pointers in the indexes
// they create.
FieldItem *FieldListModel::fieldOf(const QModelIndex &index)
{
    return index.isValid() ? static_cast<FieldItem *>(index.internalPointer()) : nullptr;
}

int FieldListModel::rowCount(const QModelIndex &parent) const
{
    // The canvas is this model's QObject parent, and the QPointer turns null during the canvas's
    // destruction before its children are deleted, so a view may still ask then.
    if (!m_canvas)
        return 0;
    if (!parent.isValid())
        return m_canvas->topLevelFieldCount();
    // Only column 0 has children, as views expect of a tree.
    FieldItem *field = parent.column() == 0 ? fieldOf(parent) : nullptr;
    return field ? field->members().size() : 0;
}

QModelIndex FieldListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!m_canvas || row < 0 || column < 0 || column > 1)
        return QModelIndex();
    if (!parent.isValid()) {
        FieldItem *field = m_canvas->topLevelField(row);
        return field ? createIndex(row, column, field) : QModelIndex();
    }
    FieldItem *group = fieldOf(parent);
    // value() gives null for a row past the end, which becomes an invalid index.
    FieldItem *member = group ? group->members().value(row) : nullptr;
    return member ? createIndex(row, column, member) : QModelIndex();
}

QModelIndex FieldListModel::parent(const QModelIndex &child) const
{
    FieldItem *field = fieldOf(child);
    if (!m_canvas || !field || !field->parentGroup())
        return QModelIndex();
    // The group is looked up among the top-level fields alone, so the tree has two levels. The
    // result is in column 0 whatever the child's column, matching rowCount, which gives children
    // to column 0 only.
    const int row = m_canvas->topLevelFields().indexOf(field->parentGroup());
    return row < 0 ? QModelIndex() : createIndex(row, 0, field->parentGroup());
}

QModelIndex FieldListModel::indexOf(FieldItem *field, int column) const
{
    if (!m_canvas || !field)
        return QModelIndex();
    // A member needs two rows: that of its group on the canvas and its own within the group. If
    // either is not found the field counts as not listed.
    if (FieldItem *group = field->parentGroup()) {
        const int groupRow = m_canvas->topLevelFields().indexOf(group);
        const int row = group->members().indexOf(field);
        if (groupRow < 0 || row < 0)
            return QModelIndex();
        return index(row, column, index(groupRow, 0));
    }
    const int row = m_canvas->topLevelFields().indexOf(field);
    return row < 0 ? QModelIndex() : index(row, column);
}

QVariant FieldListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return QStringLiteral("ID");
    if (section == 1)
        return QStringLiteral("DataRef");
    return QVariant();
}

// The order of the tests decides the text: a fixed node is named as such even without a DataRef,
// and a missing DataRef is reported before a value is shown. Type 7, the check box, shows its
// DataRef even when it has a value.
QString FieldListModel::describe(FieldItem *field) const
{
    const QString kind = FieldItem::fieldTypeName(field->typeId());
    if (field->property(QStringLiteral("FixedNode")).toBool())
        return kind + QStringLiteral(":") + tr("模板底图域");
    const QString dataRef = field->property(QStringLiteral("DataRef")).toString();
    if (dataRef.isEmpty())
        return tr("DataRef不能为空");
    const QString value = field->property(QStringLiteral("Value")).toString();
    // A row shows the start of the value, elided: a value of hundreds of
    // kilobytes was laid out whole every time its row was drawn.  A
    // thousand characters are wider than the list ever is.
    const int shownCharacters = 1000;
    if (!value.isEmpty() && field->typeId() != 7)
        return kind + QStringLiteral(":(") + value.left(shownCharacters) + QStringLiteral(")");
    return kind + QStringLiteral(":(") + dataRef + QStringLiteral(")");
}

QPixmap FieldListModel::warningPicture() const
{
    if (m_warning.isNull()) {
        MXTheme *theme = MXThemeManager::instance()->theme();
        const QPixmap picture = theme ? MXUtil_loadPixmap(theme->resource(QStringLiteral("warning.png"))) : QPixmap();
        // Loaded and scaled once, then kept. A picture that fails to load is not remembered, so
        // the next call tries again.
        if (!picture.isNull())
            m_warning = picture.scaled(MXUtil_scalePixel(15), MXUtil_scalePixel(15), Qt::IgnoreAspectRatio,
                                       Qt::FastTransformation);
    }
    return m_warning;
}

QVariant FieldListModel::data(const QModelIndex &index, int role) const
{
    FieldItem *field = fieldOf(index);
    if (!field)
        return QVariant();
    const bool group = field->typeId() == 8;
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0) {
            const int id = field->property(QStringLiteral("ID")).toInt();
            return group ? QVariant(tr("Group_") + QString::number(id)) : QVariant(id);
        }
        return group ? QVariant() : QVariant(describe(field));
    case Qt::DecorationRole:
        // The same case in which describe() reports the empty DataRef: fixed nodes and groups get
        // no warning picture.
        if (index.column() == 1 && !group && !field->property(QStringLiteral("FixedNode")).toBool()
            && field->property(QStringLiteral("DataRef")).toString().isEmpty())
            return warningPicture();
        return QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == 0 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

void FieldListModel::fieldDataChange(FieldItem *item)
{
    // Inside a reset the rows are read afresh at its end.
    if (m_resetting)
        return;
    // Both columns are announced, since a changed DataRef or Value alters the text and picture of
    // column 1. A field the canvas does not list gives an invalid index and no signal.
    const QModelIndex first = indexOf(item, 0);
    if (first.isValid())
        emit dataChanged(first, indexOf(item, 1));
}
