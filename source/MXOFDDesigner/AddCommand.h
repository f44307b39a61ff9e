// The undo entry of fields that join the template: placed, pasted or a
// new group.  Redo appends their records to the document's form store
// (TemplateDesignScene::addFields), undo removes them again.  The field
// objects belong to the canvas; the command only lists them.
#ifndef ADDCOMMAND_H
#define ADDCOMMAND_H

#include <QList>
#include <QPointer>
#include <QUndoCommand>

class FieldItem;
class TemplateDesignScene;

class AddCommand : public QUndoCommand
{
public:
    AddCommand(TemplateDesignScene *canvas, const QList<FieldItem *> &fields, QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;

    QList<FieldItem *> fields() const { return m_fields; }

private:
    QPointer<TemplateDesignScene> m_canvas;
    QList<FieldItem *> m_fields;
};

#endif // ADDCOMMAND_H
