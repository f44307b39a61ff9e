// What a field needs of the canvas that shows it, beyond the page view:
// the window's undo stack, whether the canvas still holds a field (undo
// commands of removed fields do nothing) and whether the rulers are shown
// (a selected field then draws its position guides).  The design canvas
// implements it next to MXDocViewScene; a field whose canvas does not
// works without undo and without guides.
#ifndef FIELDHOST_H
#define FIELDHOST_H

class FieldItem;
class QUndoStack;

class FieldHost
{
public:
    virtual ~FieldHost() = default;
    virtual QUndoStack *undoStack() const = 0;
    virtual bool containsField(FieldItem *field) const = 0;
    virtual bool isRulerVisible() const = 0;
};

#endif // FIELDHOST_H
