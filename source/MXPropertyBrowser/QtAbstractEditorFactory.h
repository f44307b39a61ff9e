// Editor factories make the in-place editor of an entry when the sheet
// asks for one.  A factory serves the managers it was paired with; it
// keeps the editors it made in step with later changes of their values
// (made by code or by another editor) without reporting them back.
#ifndef QTABSTRACTEDITORFACTORY_H
#define QTABSTRACTEDITORFACTORY_H

#include "MXPropertyBrowser_global.h"
#include "QtAbstractPropertyManager.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

class MXPROPERTYBROWSER_EXPORT QtAbstractEditorFactoryBase : public QObject
{
    Q_OBJECT
public:
    // An editor for `property` as a child of `parent`, or null when this
    // factory serves none of the entry's managers.
    virtual QWidget *createEditor(QtProperty *property, QWidget *parent) = 0;

protected:
    explicit QtAbstractEditorFactoryBase(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};

template <class PropertyManager> class QtAbstractEditorFactory : public QtAbstractEditorFactoryBase
{
public:
    explicit QtAbstractEditorFactory(QObject *parent = nullptr)
        : QtAbstractEditorFactoryBase(parent)
    {
    }

    QWidget *createEditor(QtProperty *property, QWidget *parent) override
    {
        PropertyManager *manager = propertyManager(property);
        if (!manager)
            return nullptr;
        QWidget *editor = createEditor(manager, property, parent);
        if (editor)
            m_editors[property].append(QPointer<QWidget>(editor));
        return editor;
    }

    void addPropertyManager(PropertyManager *manager)
    {
        if (!manager || m_managers.contains(manager))
            return;
        m_managers.insert(manager);
        QObject::connect(manager, &QtAbstractPropertyManager::propertyChanged, this,
                         [this, manager](QtProperty *property) { syncEditors(manager, property); });
        QObject::connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
                         [this](QtProperty *property) { m_editors.remove(property); });
        QObject::connect(manager, &QObject::destroyed, this,
                         [this, manager]() { m_managers.remove(manager); });
    }
    QSet<PropertyManager *> propertyManagers() const { return m_managers; }
    // The manager of `property` if this factory serves it, else null.
    PropertyManager *propertyManager(QtProperty *property) const
    {
        if (!property)
            return nullptr;
        for (PropertyManager *manager : m_managers) {
            if (manager == property->propertyManager())
                return manager;
        }
        return nullptr;
    }

protected:
    virtual QWidget *createEditor(PropertyManager *manager, QtProperty *property, QWidget *parent) = 0;
    // Shows the entry's current value in `editor` (signals blocked).
    virtual void updateEditor(PropertyManager *, QtProperty *, QWidget *) {}
    // Whether the entry still belongs to a manager this factory serves:
    // editors check before they commit.
    bool isLive(PropertyManager *manager, QtProperty *property) const
    {
        return m_managers.contains(manager) && manager->properties().contains(property);
    }

private:
    void syncEditors(PropertyManager *manager, QtProperty *property)
    {
        auto it = m_editors.find(property);
        if (it == m_editors.end())
            return;
        QList<QPointer<QWidget>> &editors = it.value();
        editors.removeAll(QPointer<QWidget>());
        for (const QPointer<QWidget> &editor : qAsConst(editors)) {
            const bool blocked = editor->blockSignals(true);
            updateEditor(manager, property, editor);
            editor->blockSignals(blocked);
        }
    }

    QSet<PropertyManager *> m_managers;
    QMap<QtProperty *, QList<QPointer<QWidget>>> m_editors;
};

#endif // QTABSTRACTEDITORFACTORY_H
