// The base of the value managers: it makes and owns entries and tells the
// browsers when one is inserted, removed or changed.  A manager keeps the
// values of its entries in a map of its own (see the concrete managers).
#ifndef QTABSTRACTPROPERTYMANAGER_H
#define QTABSTRACTPROPERTYMANAGER_H

#include "MXPropertyBrowser_global.h"
#include "QtProperty.h"

#include <QObject>
#include <QSet>

class MXPROPERTYBROWSER_EXPORT QtAbstractPropertyManager : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractPropertyManager(QObject *parent = nullptr);
    ~QtAbstractPropertyManager() override;

    QSet<QtProperty *> properties() const { return m_properties; }
    // A new entry labelled `name`, owned by this manager.
    QtProperty *addProperty(const QString &name = QString());
    // Deletes every entry of this manager.
    void clear();

signals:
    void propertyInserted(QtProperty *property, QtProperty *parent, QtProperty *after);
    void propertyChanged(QtProperty *property);
    void propertyRemoved(QtProperty *property, QtProperty *parent);
    void propertyDestroyed(QtProperty *property);

protected:
    friend class QtProperty;
    virtual bool hasValue(const QtProperty *property) const;
    virtual QIcon valueIcon(const QtProperty *property) const;
    virtual QString valueText(const QtProperty *property) const;
    virtual void initializeProperty(QtProperty *property) = 0;
    virtual void uninitializeProperty(QtProperty *property);
    virtual QtProperty *createProperty();

private:
    void dropProperty(QtProperty *property);
    QSet<QtProperty *> m_properties;
};

#endif // QTABSTRACTPROPERTYMANAGER_H
