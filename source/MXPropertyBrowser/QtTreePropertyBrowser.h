// A property sheet as a two-column tree: the entry labels and their value
// texts.  Entries come from any manager; sub-entries become child rows,
// headings (entries without a value) span the row in bold, disabled
// entries are greyed.  A click in an enabled entry's value cell makes the
// editor of the factory paired with the entry's manager; entries whose
// manager has no factory only show their text.
#ifndef QTTREEPROPERTYBROWSER_H
#define QTTREEPROPERTYBROWSER_H

#include "MXPropertyBrowser_global.h"
#include "QtAbstractEditorFactory.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

class MXPROPERTYBROWSER_EXPORT QtTreePropertyBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit QtTreePropertyBrowser(QWidget *parent = nullptr);
    ~QtTreePropertyBrowser() override;

    // Adds a top-level entry with its sub-entries (once); its row.
    QTreeWidgetItem *addProperty(QtProperty *property);
    void removeProperty(QtProperty *property);
    QList<QtProperty *> properties() const { return m_top; }
    void clear();

    template <class PropertyManager>
    void setFactoryForManager(PropertyManager *manager, QtAbstractEditorFactory<PropertyManager> *factory)
    {
        if (!manager || !factory)
            return;
        factory->addPropertyManager(manager);
        m_factories.insert(manager, factory);
    }
    void unsetFactoryForManager(QtAbstractPropertyManager *manager) { m_factories.remove(manager); }

    void setRootIsDecorated(bool show);
    bool rootIsDecorated() const;
    void setHeaderVisible(bool visible);
    bool isHeaderVisible() const;

    // The tree and the row of an entry (null when not shown), for the
    // sheet's owner and its tests.
    QTreeWidget *treeWidget() const { return m_tree; }
    QTreeWidgetItem *itemOf(QtProperty *property) const { return m_items.value(property); }
    QtProperty *propertyOf(QTreeWidgetItem *item) const { return m_properties.value(item); }
    // Opens the entry's editor as a click in its value cell does; the
    // editor, or null (disabled entry, no factory).
    QWidget *editProperty(QtProperty *property);
    QWidget *currentEditor() const { return m_editor; }

private:
    void attach(QtAbstractPropertyManager *manager);
    QTreeWidgetItem *addItem(QtProperty *property, QTreeWidgetItem *parent, QTreeWidgetItem *after);
    void dropItem(QTreeWidgetItem *item);
    void refresh(QtProperty *property);
    void closeEditor();
    void onInserted(QtProperty *property, QtProperty *parent, QtProperty *after);
    void onRemoved(QtProperty *property, QtProperty *parent);
    void onClicked(QTreeWidgetItem *item, int column);

    QTreeWidget *m_tree;
    QList<QtProperty *> m_top;
    QHash<QtProperty *, QTreeWidgetItem *> m_items;
    QHash<QTreeWidgetItem *, QtProperty *> m_properties;
    QHash<QtAbstractPropertyManager *, QtAbstractEditorFactoryBase *> m_factories;
    QSet<QtAbstractPropertyManager *> m_attached;
    QPointer<QWidget> m_editor;
    QTreeWidgetItem *m_editorItem = nullptr;
};

#endif // QTTREEPROPERTYBROWSER_H
