// The undo entry of fields that leave the template (deleted, or a group
// dissolved).  Redo removes them through the canvas; undo adds them back,
// their records appended at the end of the template's field list.
//
// A member of a group leaves its group when it is deleted.  The command
// remembers each field's group and place in it, so that undo puts the
// member back into its group at its place instead of the top level, and a
// group deleted together with one of its members comes back holding that
// member once.  The field objects belong to the canvas: the command never
// destroys them.
#ifndef DELETECOMMAND_H
#define DELETECOMMAND_H

#include "MXDocViewScene.h"

#include <QList>
#include <QPointer>
#include <QUndoCommand>

class FieldItem;

class DeleteCommand : public QUndoCommand
{
public:
    DeleteCommand(MXDocViewScene *canvas, QList<FieldItem *> fields, QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;

    QList<FieldItem *> fields() const { return m_fields; }

private:
    struct Membership
    {
        QPointer<FieldItem> field;
        QPointer<FieldItem> group;
        int index;
    };

    QPointer<MXDocViewScene> m_canvas;
    QList<FieldItem *> m_fields;
    QList<Membership> m_memberships;
};

#endif // DELETECOMMAND_H
