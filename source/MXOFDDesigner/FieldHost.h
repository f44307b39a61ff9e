// What a field needs of the canvas that shows it, beyond the page view:
// the window's undo stack, whether the canvas still holds a field (undo
// commands of removed fields do nothing) and whether the rulers are shown
// (a selected field then draws its position guides).  The design canvas
// implements it next to MXDocViewScene; a field whose canvas does not
// works without undo and without guides.
#ifndef FIELDHOST_H
#define FIELDHOST_H

#include <QList>

class FieldItem;
class QUndoStack;

class FieldHost
{
public:
    virtual ~FieldHost() = default;
    virtual QUndoStack *undoStack() const = 0;
    virtual bool containsField(FieldItem *field) const = 0;
    virtual bool isRulerVisible() const = 0;
    // Whether a field other than `field` holds `id` (the sheet refuses
    // such an ID).
    virtual bool isIdTaken(const FieldItem *field, int id) const
    {
        Q_UNUSED(field)
        Q_UNUSED(id)
        return false;
    }
    // The two primitives of the add and delete commands: the fields join
    // the template (records appended) or leave it.  A field whose parent
    // group is held by the canvas joins as that group's member.
    virtual void addFields(const QList<FieldItem *> &fields) { Q_UNUSED(fields) }
    virtual void removeFields(const QList<FieldItem *> &fields) { Q_UNUSED(fields) }
    // Bracket a change of the canvas's lists that starts before the
    // primitives run (a member put back into its group): views of the
    // lists see the change once, as a whole.
    virtual void beginListChange() {}
    virtual void endListChange() {}
};

#endif // FIELDHOST_H
