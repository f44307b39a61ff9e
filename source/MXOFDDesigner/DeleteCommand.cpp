#include "DeleteCommand.h"

#include "FieldHost.h"
#include "FieldItem.h"

#include <algorithm>

DeleteCommand::DeleteCommand(MXDocViewScene *canvas, QList<FieldItem *> fields, QUndoCommand *parent)
    : QUndoCommand(parent), m_canvas(canvas), m_fields(fields)
{
    for (FieldItem *field : qAsConst(m_fields)) {
        FieldItem *group = field ? field->parentGroup() : nullptr;
        if (group)
            m_memberships.append({field, group, group->members().indexOf(field)});
    }
    // Put back lowest place first, each member finds the ones before it.
    std::stable_sort(m_memberships.begin(), m_memberships.end(),
                     [](const Membership &a, const Membership &b) { return a.index < b.index; });
}

void DeleteCommand::redo()
{
    auto *host = dynamic_cast<FieldHost *>(m_canvas.data());
    if (!host)
        return;
    host->removeFields(m_fields);
    m_canvas->viewport()->update();
}

void DeleteCommand::undo()
{
    auto *host = dynamic_cast<FieldHost *>(m_canvas.data());
    if (!host)
        return;
    host->beginListChange();
    // Back into the groups first: a member whose group is in the canvas, or
    // comes back with this command, rejoins it where it stood.
    for (const Membership &m : qAsConst(m_memberships)) {
        if (!m.field || !m.group || !(host->containsField(m.group) || m_fields.contains(m.group.data())))
            continue;
        QList<FieldItem *> members = m.group->members();
        if (!members.contains(m.field.data())) {
            members.insert(qBound(0, m.index, members.size()), m.field.data());
            m.group->setMembers(members);
        }
        m.field->setParentGroup(m.group.data());
    }
    for (FieldItem *field : qAsConst(m_fields)) {
        if (field)
            field->setSelected(false);
    }
    host->addFields(m_fields);
    host->endListChange();
    m_canvas->viewport()->update();
}
