#include "LayoutEditorFactor.h"

#include "FieldItem.h"
#include "LayoutDesignDialog.h"

#include <QHBoxLayout>
#include <QPushButton>

LayoutEditorFactor::LayoutEditorFactor(QObject *parent, FieldItem *field)
    : QtLineEditFactory(parent), m_field(field)
{
}

QWidget *LayoutEditorFactor::createEditor(QtStringPropertyManager *manager, QtProperty *property, QWidget *parent)
{
    m_manager = manager;
    m_property = property;
    auto *editor = new QWidget(parent);
    auto *row = new QHBoxLayout(editor);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *button = new QPushButton(QStringLiteral("布局查看编辑"), editor);
    button->setObjectName(QStringLiteral("selectBtn"));
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, &LayoutEditorFactor::onSelectBtnClicked);
    return editor;
}

void LayoutEditorFactor::updateEditor(QtStringPropertyManager *, QtProperty *, QWidget *)
{
}

void LayoutEditorFactor::onSelectBtnClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button || !m_field)
        return;
    // On the heap: the dialog is the button's child, and the sheet may
    // drop the button (and so the dialog) while the dialog runs.
    QPointer<LayoutDesignDialog> dialog = new LayoutDesignDialog(button);
    const QList<stLayoutRule> rules = m_field->layoutRules();
    if (!rules.isEmpty()) {
        dialog->rules = rules;
        dialog->fillRuleTable();
    }
    dialog->doModel();
    if (!dialog)
        return;
    // The field may have gone while the dialog ran.
    if (dialog->modified && m_field)
        m_field->setLayoutRules(dialog->rules);
    delete dialog;
}
