/*
 * Holds the rules and geometry for copying, grouping and aligning fields. The two refusal
 * functions return a message for the user, or an empty string when the action may go ahead.
 * pastedCopy() and groupOf() do not ask them, so the caller has to check first. Positions are read
 * and written through each field's "Boundary" property.
 */
#include "FieldEditing.h"

#include "FieldItemGroup.h"

namespace {

const double pasteOffset = 20;

QRectF boundaryOf(const FieldItem *field)
{
    return field->property(QStringLiteral("Boundary")).toRectF();
}

} // namespace

QString FieldEditing::pasteRefusal(const QList<FieldItem *> &sources)
{
    if (sources.isEmpty())
        return QStringLiteral("没有选中域，至少需要先选中一个域才能复制！");
    for (FieldItem *source : sources) {
        if (source && !source->members().isEmpty())
            return QStringLiteral("组合不能复制！");
    }
    return QString();
}

QString FieldEditing::groupRefusal(const QList<FieldItem *> &selection)
{
    int page = 0;
    bool pagesDiffer = false;
    // Only remembered, not returned at once: a field that is grouped already, or is itself a
    // group, is reported first even when it stands later in the selection.
    for (FieldItem *field : selection) {
        if (!field)
            continue;
        if (field->parentGroup())
            return QStringLiteral("在组合中的节点不能再组合！");
        if (!field->members().isEmpty() || field->typeId() == 8)
            return QStringLiteral("组合节点不能组合！");
        // Comparing neighbours is enough: pages 1, 1, 2 differ at the third field, and the flag
        // stays set afterwards.
        if (page && field->page() != page)
            pagesDiffer = true;
        page = field->page();
    }
    return pagesDiffer ? QStringLiteral("不同页的域不能组合！") : QString();
}

FieldItem *FieldEditing::pastedCopy(FieldItem *source, MXDocViewScene *canvas, int id)
{
    if (!source)
        return nullptr;
    FieldItem *copy = FieldItem::createFieldItem(source->typeId(), canvas);
    if (!copy)
        return nullptr;
    source->setSelected(false);
    copy->copyFormat(source);
    // A copy of a laid-out member stands on its own: its boundary is free.
    copy->setBoundaryEnabled(true);
    copy->placeAt(source->page(), 0, 0);
    // A source at (10, 30) gives a copy at (30, 50) of the same size, so the copy does not hide
    // it.
    copy->setProperty(QStringLiteral("Boundary"), boundaryOf(source).translated(pasteOffset, pasteOffset));
    const QVariant value = source->property(QStringLiteral("Value"));
    if (value.isValid())
        copy->setProperty(QStringLiteral("Value"), value);
    copy->setId(id);
    copy->setDefaultDataRef();
    copy->setRecording(true);
    copy->setSelected(true);
    return copy;
}

FieldItemGroup *FieldEditing::groupOf(const QList<FieldItem *> &selection, MXDocViewScene *canvas, int id)
{
    auto *group = qobject_cast<FieldItemGroup *>(FieldItem::createFieldItem(8, canvas));
    if (!group)
        return nullptr;
    QList<FieldItem *> members;
    QRectF united;
    for (FieldItem *field : selection) {
        if (!field)
            continue;
        field->setSelected(false);
        // A null rectangle adds nothing to a union, so the first boundary is taken as it is. (10,
        // 10, 20, 20) and (40, 20, 10, 30) unite to (10, 10, 40, 40).
        united = united | boundaryOf(field);
        members.append(field);
    }
    // The rectangle first: members adopted later are not moved by it.
    group->setProperty(QStringLiteral("Boundary"), united);
    group->setId(id);
    group->setRecording(true);
    group->adoptMembers(members);
    return group;
}

// Moves r along one axis only and keeps its size. With a reference at x 100, 50 wide, and r 20
// wide, code 2 puts r at x 130 so that the right edges meet, and the default puts it at 115,
// centre on centre.
QRectF FieldEditing::alignedRect(int code, const QRectF &reference, const QRectF &r)
{
    QRectF n = r;
    switch (code) {
    case 1: n.moveLeft(reference.x()); break;
    case 2: n.moveLeft(reference.x() + reference.width() - r.width()); break;
    case 4: n.moveTop(reference.y() + reference.height() / 2 - r.height() / 2); break;
    case 32: n.moveTop(reference.y()); break;
    case 64: n.moveTop(reference.y() + reference.height() - r.height()); break;
    default: n.moveLeft(reference.x() + reference.width() / 2 - r.width() / 2); break;
    }
    return n;
}

void FieldEditing::alignFields(const QList<FieldItem *> &selection, int code)
{
    if (selection.size() < 2 || !selection.first())
        return;
    // The first field selected is the reference and stays where it is, so the order of the
    // selection decides the result.
    const QRectF reference = boundaryOf(selection.first());
    for (int i = 1; i < selection.size(); ++i) {
        FieldItem *field = selection.at(i);
        if (!field || !field->property(QStringLiteral("BoundaryEnabled")).toBool())
            continue;
        field->setProperty(QStringLiteral("Boundary"), alignedRect(code, reference, boundaryOf(field)));
    }
}

bool FieldEditing::isIdTaken(const QList<FieldItem *> &fields, const FieldItem *field, int id)
{
    for (const FieldItem *other : fields) {
        // The field itself is passed over, so it may keep its own ID; with a null field the whole
        // list is compared.
        if (other && other != field && other->property(QStringLiteral("ID")).toInt() == id)
            return true;
    }
    return false;
}
