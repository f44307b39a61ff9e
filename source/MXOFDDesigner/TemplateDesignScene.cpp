// The canvas's lists and its road to the document's form store: loading,
// saving, adding and removing fields, and the choice made in the field
// list.  Mouse, keys and painting are in TemplateDesignSceneMouse.cpp, the
// editing operations in TemplateDesignSceneEditing.cpp.

#include "TemplateDesignScene.h"

#include "FieldEditing.h"
#include "FieldItemGroup.h"

#include "FieldItem.h"
#include "FieldItemCheckBox.h"
#include "FieldRecord.h"
#include "MXFieldListPanel.h"
#include "MXFieldPropertyPanel.h"
#include "TemplateDesignChildFrame.h"
#include "TemplateRecords.h"

#include "Log.h"
#include "MXDocFormManager.h"
#include "MXDocument.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QSet>
#include <QShortcut>
#include <QUndoStack>

TemplateDesignScene::TemplateDesignScene(TemplateDesignChildFrame *window, QWidget *parent)
    : MXDocViewScene(parent), m_window(window)
{
    setFont(QFont(QStringLiteral("宋体")));
    // Fields change the cursor over their handles without a button held.
    viewport()->setMouseTracking(true);
    // The page view copies selected text on Ctrl+C; the canvas selects
    // fields, not text, and copies those: a second shortcut of the key on
    // this widget would make both ambiguous.
    const QList<QShortcut *> inherited = findChildren<QShortcut *>(QString(), Qt::FindDirectChildrenOnly);
    for (QShortcut *shortcut : inherited) {
        if (shortcut->key() == QKeySequence(Qt::CTRL + Qt::Key_C))
            shortcut->setEnabled(false);
    }
    // A hidden tab's shortcuts do not take part, so two designer tabs in
    // one window never make these ambiguous.
    const struct {
        QKeySequence keys;
        void (TemplateDesignScene::*run)();
    } keys[] = {
        {QKeySequence(Qt::Key_Delete), &TemplateDesignScene::deleteField},
        {QKeySequence(Qt::CTRL + Qt::Key_C), &TemplateDesignScene::copy},
        {QKeySequence(Qt::CTRL + Qt::Key_V), &TemplateDesignScene::paste},
    };
    for (const auto &key : keys) {
        auto *shortcut = new QShortcut(key.keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, key.run, Qt::DirectConnection);
        m_shortcuts << shortcut;
    }
    setUpRulers();
}

TemplateDesignScene::~TemplateDesignScene() = default;

TemplateDesignChildFrame *TemplateDesignScene::designWindow() const
{
    return m_window;
}

QUndoStack *TemplateDesignScene::undoStack() const
{
    if (m_window)
        return m_window->undoStack();
    if (!m_ownStack)
        m_ownStack = new QUndoStack(const_cast<TemplateDesignScene *>(this));
    return m_ownStack;
}

bool TemplateDesignScene::containsField(FieldItem *field) const
{
    return field && m_allFields.contains(field);
}

bool TemplateDesignScene::isSingleGroupSelected() const
{
    return m_selection.size() == 1 && m_selection.first() && m_selection.first()->typeId() == 8;
}

void TemplateDesignScene::setTool(int tool)
{
    // The page view's hover turns to its seal, annotation (1) and link (2)
    // browse tools over such marks; the designer has neither, and would
    // stay stuck in a tool its mouse handlers do not serve.
    if (tool == 1 || tool == 2)
        tool = MoveTool;
    MXDocViewScene::setTool(tool);
    if (tool == SelectTool)
        viewport()->setCursor(Qt::ArrowCursor);
    else if (tool >= FirstPlacementTool && tool <= LastPlacementTool)
        viewport()->setCursor(Qt::CrossCursor);
    else if (tool == FormatPainterTool)
        viewport()->setCursor(Qt::PointingHandCursor);
}

void TemplateDesignScene::loadDoc(MXDocument *doc)
{
    // The saved appearance of the fields would show every field twice: it
    // is hidden before the first page is drawn.
    if (MXDocFormManager *store = doc ? doc->getFormManager() : nullptr)
        store->setAppearanceVisible(false);
    MXDocViewScene::loadDoc(doc);
    loadFields();
}

void TemplateDesignScene::beginListChange()
{
    if (m_listChangeDepth++ == 0)
        emit listsAboutToChange();
}

void TemplateDesignScene::endListChange()
{
    if (m_listChangeDepth > 0 && --m_listChangeDepth == 0)
        emit listsChanged();
}

void TemplateDesignScene::connectField(FieldItem *field)
{
    connect(field, QOverload<QString>::of(&FieldItem::propertyValueChanged), this,
            &TemplateDesignScene::onPropertyValueChanged, Qt::UniqueConnection);
}

void TemplateDesignScene::loadFields()
{
    MXDocument *doc = getDoc();
    MXDocFormManager *store = doc ? doc->getFormManager() : nullptr;
    if (!store)
        return;
    m_loading = true;
    m_templateRefusal.clear();
    beginListChange();
    if (!store->loadTemplate(1))
        Log::instance()->warn(QStringLiteral("designer: %1 has no form page").arg(doc->fileName()));
    const TemplateRecords read =
        TemplateRecords::read(store->getFieldCount(), [store](int i) { return store->getField(i); });
    if (read.isRefused()) {
        // The pages still show; the fields stay out of reach (see
        // isTemplateRefused).
        Log::instance()->warn(QStringLiteral("designer: ") + read.reason(doc->fileName()));
        m_templateRefusal = read.message(QFileInfo(doc->fileName()).fileName());
    }
    for (int i = 0; i < read.records.size(); ++i) {
        const QDomElement root = read.records.at(i).documentElement();
        const int type = root.isNull() ? -1 : FieldRecord::typeOf(root.tagName());
        FieldItem *field = type >= 0 ? FieldItem::createFieldItem(type, this) : nullptr;
        if (field) {
            connectField(field);
            QDomElement element = root;
            field->fromXml(element);
        }
        // An unread record keeps its slot: index i stays record i.
        m_allFields.append(field);
        if (!field) {
            Log::instance()->warn(QStringLiteral("designer: record %1 left as it is (not a field this build reads)").arg(i));
            continue;
        }
        m_topLevel.append(field);
        const int id = field->property(QStringLiteral("ID")).toInt();
        if (id >= m_nextFieldId)
            m_nextFieldId = id + 1;
        emit fieldAdd(field);
    }
    linkGroups();
    for (FieldItem *field : qAsConst(m_allFields)) {
        if (field)
            field->setRecording(true);
    }
    endListChange();
    viewport()->update();
    undoStack()->clear();
    m_loading = false;
}

void TemplateDesignScene::linkGroups()
{
    // A group names its members by ID, and a member may come after it:
    // groups take their members once every record is read.
    const QHash<int, QList<FieldItem *>> byId = FieldItemGroup::membersById(m_topLevel);
    QSet<FieldItem *> taken;
    for (FieldItem *field : qAsConst(m_allFields)) {
        if (auto *group = qobject_cast<FieldItemGroup *>(field)) {
            for (FieldItem *member : group->linkMembers(byId))
                taken.insert(member);
        }
    }
    if (!taken.isEmpty())
        m_topLevel.erase(std::remove_if(m_topLevel.begin(), m_topLevel.end(),
                                        [&taken](FieldItem *field) { return taken.contains(field); }),
                         m_topLevel.end());
}

QString TemplateDesignScene::fieldRecordText(FieldItem *field)
{
    const QString rootName = field ? FieldRecord::rootName(field->typeId()) : QString();
    if (rootName.isEmpty())
        return QString();
    QDomDocument doc;
    QDomElement root = doc.createElement(rootName);
    doc.appendChild(root);
    field->toXml(doc, root);
    return doc.toString(1);
}

bool TemplateDesignScene::saveFields()
{
    MXDocument *doc = getDoc();
    MXDocFormManager *store = doc ? doc->getFormManager() : nullptr;
    if (!store)
        return true;
    for (int i = 0; i < m_allFields.size(); ++i) {
        FieldItem *field = m_allFields.at(i);
        if (!field)
            continue;
        const QString text = fieldRecordText(field);
        if (text == store->getField(i))
            continue;
        if (!store->changeField(i, text)) {
            Log::instance()->warn(QStringLiteral("designer: the form store refused record %1 of %2").arg(i).arg(doc->fileName()));
            return false;
        }
    }
    // Ticked boxes name the check-mark font: it goes into the document
    // once per save (the engine keeps one resource for the same bytes).
    FieldItemCheckBox::handOverCheckMarkFont(doc, m_allFields);
    return true;
}

void TemplateDesignScene::addFields(const QList<FieldItem *> &fields)
{
    MXDocument *doc = getDoc();
    MXDocFormManager *store = doc ? doc->getFormManager() : nullptr;
    if (!store || isTemplateRefused())
        return;
    beginListChange();
    for (FieldItem *field : fields) {
        if (!field)
            continue;
        store->addField(fieldRecordText(field));
        connectField(field);
        m_allFields.append(field);
        // A member whose group the canvas holds joins that group, not the
        // top level.
        FieldItem *group = field->parentGroup();
        if (!group || !m_allFields.contains(group) || !group->members().contains(field))
            m_topLevel.append(field);
        emit fieldAdd(field);
        if (auto *group = qobject_cast<FieldItemGroup *>(field)) {
            // Back in its group, a laid-out member is placed by the group
            // again.
            for (FieldItem *member : field->members()) {
                member->setParentGroup(field);
                member->setBoundaryEnabled(!group->laysOut());
                m_topLevel.removeOne(member);
            }
        }
    }
    endListChange();
}

void TemplateDesignScene::removeFields(const QList<FieldItem *> &fields)
{
    beginListChange();
    for (FieldItem *field : fields) {
        if (!field)
            continue;
        MXDocument *doc = getDoc();
        MXDocFormManager *store = doc ? doc->getFormManager() : nullptr;
        if (!store) {
            endListChange();
            return;
        }
        const int index = m_allFields.indexOf(field);
        if (index < 0)
            continue;
        store->deleteField(index);
        m_selection.removeOne(field);
        if (field->typeId() == 8) {
            // Out of its group a member is free again: left fixed by the
            // group's layout, it could be neither moved nor aligned, and
            // would be free after the next reopen anyway.
            for (FieldItem *member : field->members()) {
                member->setParentGroup(nullptr);
                member->setBoundaryEnabled(true);
                m_topLevel.append(member);
            }
        }
        emit fieldRemove(field);
        m_allFields.removeAt(index);
        if (FieldItem *group = field->parentGroup()) {
            field->setParentGroup(nullptr);
            group->removeMember(field);
        } else {
            m_topLevel.removeOne(field);
        }
    }
    endListChange();
    updateWindowRibbons(1);
}

void TemplateDesignScene::clearSelection()
{
    for (FieldItem *field : qAsConst(m_selection))
        field->setSelected(false);
    m_selection.clear();
}

void TemplateDesignScene::showInDocks(FieldItem *field)
{
    if (!m_window)
        return;
    if (MXFieldPropertyPanel *sheet = m_window->fieldPropertyPanel())
        sheet->showField(field);
    if (MXFieldListPanel *list = m_window->fieldListPanel())
        list->setCurrentField(field);
}

void TemplateDesignScene::selectField(FieldItem *item)
{
    if (!item)
        return;
    clearSelection();
    item->setSelected(true);
    if (m_window) {
        if (MXFieldPropertyPanel *sheet = m_window->fieldPropertyPanel())
            sheet->showField(item);
    }
    m_selection.append(item);
    viewport()->update();
    updateWindowRibbons(1);
}

void TemplateDesignScene::onPropertyValueChanged(QString propertyName)
{
    auto *field = qobject_cast<FieldItem *>(sender());
    if (!field)
        return;
    static const QStringList listed = {QStringLiteral("ID"), QStringLiteral("DataRef"), QStringLiteral("Value"),
                                       QStringLiteral("Checked"), QStringLiteral("FixedNode")};
    if (listed.contains(propertyName)) {
        if (propertyName == QLatin1String("ID")) {
            const int id = field->property(QStringLiteral("ID")).toInt();
            if (id >= m_nextFieldId)
                m_nextFieldId = id + 1;
        }
        emit fieldChanged(field);
    }
    if (getDoc() && !m_loading)
        getDoc()->changeDocStatus(true);
}

void TemplateDesignScene::updateWindowRibbons(int mask)
{
    if (m_window)
        m_window->updateRibbons(mask);
}

bool TemplateDesignScene::isIdTaken(const FieldItem *field, int id) const
{
    return FieldEditing::isIdTaken(m_allFields, field, id);
}
