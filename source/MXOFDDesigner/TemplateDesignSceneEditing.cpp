// The canvas's editing operations beyond placing: Delete, copy and paste,
// duplicating, groups, alignment and the rulers.  The copy buffer is
// filled here; the operations that need the delete command, the group
// field and the rulers answer nothing yet and are completed with them.

#include "TemplateDesignScene.h"

#include "FieldItem.h"

void TemplateDesignScene::copy()
{
    m_copyBuffer = m_selection;
}

void TemplateDesignScene::deleteField()
{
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
}

void TemplateDesignScene::pasteFields(const QList<FieldItem *> &sources)
{
    Q_UNUSED(sources)
}

void TemplateDesignScene::groupSelection()
{
}

void TemplateDesignScene::ungroupSelection()
{
}

void TemplateDesignScene::alignSelection(int align)
{
    Q_UNUSED(align)
}
