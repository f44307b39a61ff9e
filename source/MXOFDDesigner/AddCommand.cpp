/*
 * Enters fields into the canvas on redo and takes them out on undo; QUndoStack::push() calls
 * redo(), so that also does the first insertion.
 */
#include "AddCommand.h"

#include "FieldItem.h"
#include "TemplateDesignScene.h"

AddCommand::AddCommand(TemplateDesignScene *canvas, const QList<FieldItem *> &fields, QUndoCommand *parent)
    : QUndoCommand(parent), m_canvas(canvas), m_fields(fields)
{
}

void AddCommand::redo()
{
    // The listed field pointers are unguarded, so they are left alone once the canvas is gone.
    if (!m_canvas)
        return;
    for (FieldItem *field : qAsConst(m_fields)) {
        if (field)
            field->setSelected(false);
    }
    m_canvas->addFields(m_fields);
    m_canvas->viewport()->update();
}

void AddCommand::undo()
{
    if (!m_canvas)
        return;
    m_canvas->removeFields(m_fields);
    m_canvas->viewport()->update();
}
