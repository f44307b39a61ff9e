// The canvas's editing operations beyond placing: Delete and its context
// menu, copy and paste, duplicating, grouping and dissolving groups, and
// alignment.  Every change of the template goes onto the window's undo
// stack as an add or delete command (whose redo runs addFields or
// removeFields) or as property commands; what a paste or a grouping
// refuses, and how copies and groups are made, is FieldEditing's.

#include "TemplateDesignScene.h"

#include "AddCommand.h"
#include "DeleteCommand.h"
#include "FieldEditing.h"
#include "FieldItem.h"
#include "FieldItemGroup.h"
#include "MXFieldPropertyPanel.h"
#include "TemplateDesignChildFrame.h"

#include "MXMessageBox.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QUndoStack>

void TemplateDesignScene::refuse(const QString &text)
{
    MXMessageBox::information(this, QStringLiteral("错误"), text, MXMessageBox::Ok, MXMessageBox::Information);
}

void TemplateDesignScene::clearSheet()
{
    if (MXFieldPropertyPanel *sheet = m_window ? m_window->fieldPropertyPanel() : nullptr)
        sheet->showField(nullptr);
}

void TemplateDesignScene::copy()
{
    m_copyBuffer = m_selection;
}

void TemplateDesignScene::deleteField()
{
    if (m_selection.isEmpty())
        return;
    const QList<FieldItem *> doomed = m_selection;
    beginListChange();
    undoStack()->push(new DeleteCommand(this, doomed));
    endListChange();
    clearSelection();
    clearSheet();
    viewport()->update();
    updateWindowRibbons(1);
}

void TemplateDesignScene::paste()
{
    pasteFields(m_copyBuffer);
}

void TemplateDesignScene::duplicateSelection()
{
    pasteFields(m_selection);
}

void TemplateDesignScene::showContextMenu()
{
    if (m_selection.isEmpty())
        return;
    QMenu menu(this);
    QAction *remove = menu.addAction(QStringLiteral("删除"));
    connect(remove, &QAction::triggered, this, &TemplateDesignScene::deleteField);
    menu.exec(QCursor::pos());
}

void TemplateDesignScene::pasteFields(const QList<FieldItem *> &sources)
{
    const QString refusal = FieldEditing::pasteRefusal(sources);
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    // The sources may be the selection itself (duplicating).
    const QList<FieldItem *> originals = sources;
    clearSelection();
    QList<FieldItem *> copies;
    for (FieldItem *source : originals) {
        const int id = m_nextFieldId;
        FieldItem *copy = FieldEditing::pastedCopy(source, this, id);
        if (!copy)
            continue;
        connectField(copy);
        m_nextFieldId = qMax(m_nextFieldId, id + 1);
        copies.append(copy);
    }
    if (copies.isEmpty())
        return;
    m_selection = copies;
    undoStack()->push(new AddCommand(this, copies));
    setTool(MoveTool);
    showInDocks(copies.last());
    viewport()->update();
    emit fieldEditFinished();
    updateWindowRibbons(1);
}

void TemplateDesignScene::groupSelection()
{
    QList<FieldItem *> chosen = m_selection;
    chosen.removeAll(nullptr);
    if (chosen.isEmpty())
        return;
    const QString refusal = FieldEditing::groupRefusal(chosen);
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    // The members leave the top level before the add command's redo
    // takes them off it: the lists change as one.
    beginListChange();
    FieldItemGroup *group = FieldEditing::groupOf(chosen, this, m_nextFieldId);
    if (!group) {
        endListChange();
        return;
    }
    connectField(group);
    ++m_nextFieldId;
    m_selection = {group};
    undoStack()->push(new AddCommand(this, {group}));
    endListChange();
    group->setSelected(true);
    updateWindowRibbons(1);
    showInDocks(group);
    viewport()->update();
}

void TemplateDesignScene::ungroupSelection()
{
    QList<FieldItem *> groups;
    for (FieldItem *field : qAsConst(m_selection)) {
        if (field && field->typeId() == 8)
            groups.append(field);
    }
    if (groups.isEmpty())
        return;
    beginListChange();
    undoStack()->push(new DeleteCommand(this, groups));
    endListChange();
    clearSheet();
    updateWindowRibbons(1);
    viewport()->update();
}

void TemplateDesignScene::alignSelection(int align)
{
    if (m_selection.size() < 2 || !m_selection.first())
        return;
    const QRectF reference = m_selection.first()->property(QStringLiteral("Boundary")).toRectF();
    bool moves = false;
    for (FieldItem *field : m_selection.mid(1)) {
        const QRectF r = field ? field->property(QStringLiteral("Boundary")).toRectF() : QRectF();
        if (field && field->property(QStringLiteral("BoundaryEnabled")).toBool() &&
            FieldEditing::alignedRect(align, reference, r) != r)
            moves = true;
    }
    // Nothing to move leaves no empty step on the stack.
    if (!moves)
        return;
    // One press of an alignment button is one undo step, however many
    // fields it moves.
    undoStack()->beginMacro(QStringLiteral("对齐"));
    FieldEditing::alignFields(m_selection, align);
    undoStack()->endMacro();
    viewport()->update();
}
