// One entry of a property sheet: a label, tips, an enabled flag and an
// ordered list of sub-entries.  Its value lives in the manager that made
// it; the entry asks the manager for its value text.
#ifndef QTPROPERTY_H
#define QTPROPERTY_H

#include "MXPropertyBrowser_global.h"

#include <QIcon>
#include <QMetaType>
#include <QList>
#include <QString>

class QtAbstractPropertyManager;

class MXPROPERTYBROWSER_EXPORT QtProperty
{
public:
    virtual ~QtProperty();

    QList<QtProperty *> subProperties() const { return m_subs; }
    QtAbstractPropertyManager *propertyManager() const { return m_manager; }

    QString propertyName() const { return m_name; }
    QString toolTip() const { return m_toolTip; }
    QString statusTip() const { return m_statusTip; }
    bool isEnabled() const { return m_enabled; }
    bool hasValue() const;
    QString valueText() const;
    QIcon valueIcon() const;

    void setPropertyName(const QString &name);
    void setToolTip(const QString &text);
    void setStatusTip(const QString &text);
    void setEnabled(bool enabled);

    // Appends `property` (once; an entry never holds itself or an entry
    // that holds it) and announces it through the parent's manager.
    void addSubProperty(QtProperty *property);
    void insertSubProperty(QtProperty *property, QtProperty *after);
    void removeSubProperty(QtProperty *property);

protected:
    explicit QtProperty(QtAbstractPropertyManager *manager);
    void propertyChanged();

private:
    friend class QtAbstractPropertyManager;
    bool holds(const QtProperty *property) const;

    QtAbstractPropertyManager *m_manager;
    QList<QtProperty *> m_subs;
    QList<QtProperty *> m_parents;
    QString m_name;
    QString m_toolTip;
    QString m_statusTip;
    bool m_enabled = true;
};

Q_DECLARE_METATYPE(QtProperty *)

#endif // QTPROPERTY_H
