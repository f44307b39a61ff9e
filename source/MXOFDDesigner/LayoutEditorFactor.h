// The editor of a text field's "Layout" entry: one button that opens the
// rule dialog on the field's layout rules and gives the field the edited
// list when the dialog changed it.
#ifndef LAYOUTEDITORFACTOR_H
#define LAYOUTEDITORFACTOR_H

#include "QtEditorFactories.h"

#include <QPointer>

class FieldItem;

class LayoutEditorFactor : public QtLineEditFactory
{
    Q_OBJECT
public:
    LayoutEditorFactor(QObject *parent, FieldItem *field);

private slots:
    void onSelectBtnClicked();

protected:
    QWidget *createEditor(QtStringPropertyManager *manager, QtProperty *property, QWidget *parent) override;
    void updateEditor(QtStringPropertyManager *manager, QtProperty *property, QWidget *editor) override;

private:
    QPointer<FieldItem> m_field;
    QtStringPropertyManager *m_manager = nullptr;
    QtProperty *m_property = nullptr;
};

#endif // LAYOUTEDITORFACTOR_H
