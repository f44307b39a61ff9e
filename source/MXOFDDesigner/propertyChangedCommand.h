// The undo entry of one property change of one field.  A run of changes
// of the same property of the same field (the steps of a drag, repeated
// nudges) merges into one entry that restores the value from before the
// run.  Undo and redo do nothing once the canvas no longer holds the
// field.
#ifndef PROPERTYCHANGEDCOMMAND_H
#define PROPERTYCHANGEDCOMMAND_H

#include "MXDocViewScene.h"

#include <QPointer>
#include <QUndoCommand>
#include <QVariant>

class FieldItem;


class propertyChangedCommand : public QUndoCommand
{
public:
    propertyChangedCommand(MXDocViewScene *canvas, FieldItem *field, const QString &name, const QVariant &value,
                           QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;
    int id() const override { return 3131; }
    bool mergeWith(const QUndoCommand *other) override;

    FieldItem *field() const { return m_field; }
    QString propertyName() const { return m_name; }
    QVariant oldValue() const { return m_old; }
    QVariant newValue() const { return m_new; }

private:
    void apply(const QVariant &value);

    QPointer<MXDocViewScene> m_canvas;
    QPointer<FieldItem> m_field;
    QString m_name;
    QVariant m_old;
    QVariant m_new;
};

#endif // PROPERTYCHANGEDCOMMAND_H
