/*
 * Applies the new or the old value of one field property through a shared path, which first checks
 * that canvas and field are still there and then marks the document changed. The old value is read
 * when the command is built, so it must be built before the property changes; pushing it on a
 * QUndoStack calls redo() and makes the change.
 */
#include "propertyChangedCommand.h"

#include "FieldHost.h"
#include "FieldItem.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"

propertyChangedCommand::propertyChangedCommand(MXDocViewScene *canvas, FieldItem *field, const QString &name,
                                               const QVariant &value, QUndoCommand *parent)
    : QUndoCommand(parent), m_canvas(canvas), m_field(field), m_name(name), m_new(value)
{
    setText(QStringLiteral("%1 changed").arg(name));
    if (field)
        m_old = field->property(name);
}

void propertyChangedCommand::apply(const QVariant &value)
{
    auto *host = dynamic_cast<FieldHost *>(m_canvas.data());
    if (!m_field || !host || !host->containsField(m_field))
        return;
    // Recording is off while the value is set and then put back to what it was, so a field that
    // was not recording stays that way.
    const bool recording = m_field->isRecording();
    m_field->setRecording(false);
    m_field->setProperty(m_name, value);
    m_field->setRecording(recording);
    m_field->repaintCanvas();
    if (MXDocument *doc = m_canvas->getDoc())
        doc->changeDocStatus(true);
}

void propertyChangedCommand::undo()
{
    apply(m_old);
}

void propertyChangedCommand::redo()
{
    apply(m_new);
}

bool propertyChangedCommand::mergeWith(const QUndoCommand *other)
{
    auto *next = static_cast<const propertyChangedCommand *>(other);
    if (next->m_field != m_field || next->m_name != m_name)
        return false;
    // Only the new value moves over: 10 to 12 followed by 12 to 15 becomes 10 to 15.
    m_new = next->m_new;
    return true;
}
