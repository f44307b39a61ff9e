/*
 * Keeps one tree row per shown entry and at most one open editor. addItem builds a row with its
 * sub-rows and connects to the entry's manager; from then on the manager's signals add, refresh
 * and drop rows. m_items and m_properties are inverse maps and change together, in addItem and
 * dropItem. A click or editProperty asks the manager's factory for an editor, and closeEditor
 * takes it away before its row is deleted or when another row becomes current.
 */
#include "QtTreePropertyBrowser.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

QtTreePropertyBrowser::QtTreePropertyBrowser(QWidget *parent)
    : QWidget(parent), m_tree(new QTreeWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Property"), tr("Value")});
    m_tree->setAlternatingRowColors(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Names are read whole ("SaveAsFreeText", not "SaveAsFre…"); values
    // take the width left.
    m_tree->header()->setStretchLastSection(true);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    connect(m_tree, &QTreeWidget::itemClicked, this, &QtTreePropertyBrowser::onClicked);
    // editProperty records its row before making it current, so opening an editor does not close
    // it again here.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (current != m_editorItem)
            closeEditor();
    });
}

// Destroyed managers have already left m_attached, so the pointers met here are live.
QtTreePropertyBrowser::~QtTreePropertyBrowser()
{
    // The managers may outlive the sheet: stop hearing them first.
    for (QtAbstractPropertyManager *manager : qAsConst(m_attached))
        disconnect(manager, nullptr, this, nullptr);
}

QTreeWidgetItem *QtTreePropertyBrowser::addProperty(QtProperty *property)
{
    if (!property || m_top.contains(property))
        return nullptr;
    m_top.append(property);
    return addItem(property, nullptr, nullptr);
}

void QtTreePropertyBrowser::removeProperty(QtProperty *property)
{
    if (!m_top.removeOne(property))
        return;
    if (QTreeWidgetItem *item = m_items.value(property))
        dropItem(item);
}

void QtTreePropertyBrowser::clear()
{
    while (!m_top.isEmpty())
        removeProperty(m_top.first());
}

void QtTreePropertyBrowser::setRootIsDecorated(bool show)
{
    m_tree->setRootIsDecorated(show);
}

bool QtTreePropertyBrowser::rootIsDecorated() const
{
    return m_tree->rootIsDecorated();
}

void QtTreePropertyBrowser::setHeaderVisible(bool visible)
{
    m_tree->header()->setVisible(visible);
}

bool QtTreePropertyBrowser::isHeaderVisible() const
{
    return m_tree->header()->isVisible();
}

void QtTreePropertyBrowser::attach(QtAbstractPropertyManager *manager)
{
    // A second connection would run every handler twice per signal.
    if (!manager || m_attached.contains(manager))
        return;
    m_attached.insert(manager);
    connect(manager, &QtAbstractPropertyManager::propertyInserted, this, &QtTreePropertyBrowser::onInserted);
    connect(manager, &QtAbstractPropertyManager::propertyRemoved, this, &QtTreePropertyBrowser::onRemoved);
    connect(manager, &QtAbstractPropertyManager::propertyChanged, this, &QtTreePropertyBrowser::refresh);
    // The entry is going away: its pointer serves only as a key here and is not read through.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this, [this](QtProperty *property) {
        m_top.removeAll(property);
        if (QTreeWidgetItem *item = m_items.value(property))
            dropItem(item);
    });
    // Forgetting the address matters, as a later manager may get the same one and must be
    // connected afresh.
    connect(manager, &QObject::destroyed, this, [this, manager]() {
        m_attached.remove(manager);
        m_factories.remove(manager);
    });
}

QTreeWidgetItem *QtTreePropertyBrowser::addItem(QtProperty *property, QTreeWidgetItem *parent,
                                                QTreeWidgetItem *after)
{
    // One row per entry: an entry shown twice keeps its first row.
    if (m_items.contains(property))
        return nullptr;
    attach(property->propertyManager());
    QTreeWidgetItem *item = nullptr;
    if (parent)
        item = new QTreeWidgetItem(parent, after);
    else
        item = new QTreeWidgetItem(m_tree, after);
    // Both maps are filled before refresh, which finds the row through m_items and does nothing
    // without it.
    m_items.insert(property, item);
    m_properties.insert(item, property);
    item->setExpanded(true);
    refresh(property);
    QTreeWidgetItem *last = nullptr;
    for (QtProperty *sub : property->subProperties()) {
        // An entry that already has a row yields null; last then stays at the previous new row, so
        // the order of the others holds.
        if (QTreeWidgetItem *child = addItem(sub, item, last))
            last = child;
    }
    item->setExpanded(true);
    return item;
}

void QtTreePropertyBrowser::dropItem(QTreeWidgetItem *item)
{
    if (item == m_editorItem)
        closeEditor();
    // Children go through dropItem as well: deleting the item alone would delete them too but
    // leave their pointers in both maps.
    while (item->childCount() > 0)
        dropItem(item->child(0));
    m_items.remove(m_properties.take(item));
    delete item;
}

// Also runs after an edit from the open editor, which stays open unless the entry is now disabled.
void QtTreePropertyBrowser::refresh(QtProperty *property)
{
    QTreeWidgetItem *item = m_items.value(property);
    if (!item)
        return;
    item->setText(0, property->propertyName());
    item->setToolTip(0, property->toolTip().isEmpty() ? property->propertyName() : property->toolTip());
    item->setStatusTip(0, property->statusTip());
    const bool heading = !property->hasValue();
    item->setFirstColumnSpanned(heading);
    QFont font = item->font(0);
    font.setBold(heading);
    item->setFont(0, font);
    if (!heading) {
        item->setText(1, property->valueText());
        item->setToolTip(1, property->valueText());
        item->setIcon(1, property->valueIcon());
    }
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    if (property->isEnabled())
        flags |= Qt::ItemIsEnabled;
    item->setFlags(flags);
    if (!property->isEnabled() && item == m_editorItem)
        closeEditor();
}

void QtTreePropertyBrowser::onInserted(QtProperty *property, QtProperty *parent, QtProperty *after)
{
    QTreeWidgetItem *parentItem = m_items.value(parent);
    if (!parentItem)
        return;
    QTreeWidgetItem *afterItem = after ? m_items.value(after) : nullptr;
    addItem(property, parentItem, afterItem);
}

void QtTreePropertyBrowser::onRemoved(QtProperty *property, QtProperty *parent)
{
    QTreeWidgetItem *item = m_items.value(property);
    // An entry listed under two parents has its row under one; leaving the other must not drop it.
    // The parent() test stops a top-level row from matching a parent without a row, as both would
    // be null.
    if (item && item->parent() && item->parent() == m_items.value(parent))
        dropItem(item);
}

void QtTreePropertyBrowser::onClicked(QTreeWidgetItem *item, int column)
{
    if (column == 1)
        editProperty(m_properties.value(item));
}

QWidget *QtTreePropertyBrowser::editProperty(QtProperty *property)
{
    QTreeWidgetItem *item = m_items.value(property);
    if (!item)
        return nullptr;
    if (item == m_editorItem && m_editor)
        return m_editor;
    // Comes before the checks, so a request that is then refused still closes the editor of
    // another row.
    closeEditor();
    if (!property->isEnabled() || !property->hasValue())
        return nullptr;
    QtAbstractEditorFactoryBase *factory = m_factories.value(property->propertyManager());
    if (!factory)
        return nullptr;
    QWidget *editor = factory->createEditor(property, m_tree->viewport());
    if (!editor)
        return nullptr;
    m_editor = editor;
    m_editorItem = item;
    m_tree->setCurrentItem(item);
    m_tree->setItemWidget(item, 1, editor);
    // Without a filled background the cell's text would show through the editor.
    editor->setAutoFillBackground(true);
    editor->setFocus(Qt::OtherFocusReason);
    return editor;
}

void QtTreePropertyBrowser::closeEditor()
{
    QTreeWidgetItem *item = m_editorItem;
    QPointer<QWidget> editor = m_editor;
    // Cleared first because the focus change below can commit a value, and its signals may lead
    // back into closeEditor; that inner call then finds nothing to do.
    m_editorItem = nullptr;
    m_editor = nullptr;
    if (!item || !editor)
        return;
    // Losing the focus commits what was typed before the editor goes.
    if (editor->isAncestorOf(QApplication::focusWidget()) || editor->hasFocus())
        m_tree->setFocus(Qt::OtherFocusReason);
    // The commit may have dropped the row or deleted the editor, so both are checked again; until
    // then item serves only as a key.
    if (editor && m_properties.contains(item))
        m_tree->removeItemWidget(item, 1);
    // Deletion is deferred, since this can run inside a signal of the editor itself.
    if (editor)
        editor->deleteLater();
}
