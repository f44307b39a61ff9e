// Managers whose value is edited through sub-entries of other managers:
// rectangles (X, Y, Width, Height), fonts (Family, Point Size, Bold,
// Italic, Underline, Strikeout, Kerning) and colours (Red, Green, Blue,
// Alpha).  An edit of a sub-entry sets the whole value, so valueChanged
// is reported once, for the parent entry.  Sub-entries may be renamed or
// removed by the sheet that uses them.  Rectangle sizes are not clamped at
// zero: the same entries carry margins.
#ifndef QTCOMPOUNDPROPERTYMANAGERS_H
#define QTCOMPOUNDPROPERTYMANAGERS_H

#include "QtPropertyManagers.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRectF>

// What every compound manager shares: the sub-entries of each parent and
// the parent of each sub-entry.
class MXPROPERTYBROWSER_EXPORT QtCompoundPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;

protected:
    // Makes a sub-entry of `manager` labelled `name` below `parent`.
    QtProperty *addPart(QtAbstractPropertyManager *manager, QtProperty *parent, const QString &name);
    // The parent of a sub-entry and the sub-entry's index among its parts,
    // or null.
    QtProperty *partOwner(QtProperty *part, int *index) const;
    QList<QtProperty *> parts(const QtProperty *parent) const { return m_parts.value(parent); }
    void uninitializeProperty(QtProperty *property) override;

private:
    QMap<const QtProperty *, QList<QtProperty *>> m_parts;
    QMap<const QtProperty *, QtProperty *> m_owner;
};

class MXPROPERTYBROWSER_EXPORT QtRectPropertyManager : public QtCompoundPropertyManager
{
    Q_OBJECT
public:
    explicit QtRectPropertyManager(QObject *parent = nullptr);
    ~QtRectPropertyManager() override { clear(); }
    QtIntPropertyManager *subIntPropertyManager() const { return m_ints; }
    QRect value(const QtProperty *property) const { return m_values.value(property); }
public slots:
    void setValue(QtProperty *property, const QRect &value);
signals:
    void valueChanged(QtProperty *property, const QRect &value);
protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;
private:
    void partChanged(QtProperty *part, int value);
    QtIntPropertyManager *m_ints;
    QMap<const QtProperty *, QRect> m_values;
};

class MXPROPERTYBROWSER_EXPORT QtRectFPropertyManager : public QtCompoundPropertyManager
{
    Q_OBJECT
public:
    explicit QtRectFPropertyManager(QObject *parent = nullptr);
    ~QtRectFPropertyManager() override { clear(); }
    QtDoublePropertyManager *subDoublePropertyManager() const { return m_doubles; }
    QRectF value(const QtProperty *property) const { return m_values.value(property).value; }
    int decimals(const QtProperty *property) const { return m_values.value(property).decimals; }
public slots:
    void setValue(QtProperty *property, const QRectF &value);
    void setDecimals(QtProperty *property, int decimals);
signals:
    void valueChanged(QtProperty *property, const QRectF &value);
protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;
private:
    struct Data
    {
        QRectF value;
        int decimals = 2;
    };
    void partChanged(QtProperty *part, double value);
    QtDoublePropertyManager *m_doubles;
    QMap<const QtProperty *, Data> m_values;
};

class MXPROPERTYBROWSER_EXPORT QtFontPropertyManager : public QtCompoundPropertyManager
{
    Q_OBJECT
public:
    explicit QtFontPropertyManager(QObject *parent = nullptr);
    ~QtFontPropertyManager() override { clear(); }
    QtIntPropertyManager *subIntPropertyManager() const { return m_ints; }
    QtEnumPropertyManager *subEnumPropertyManager() const { return m_enums; }
    QtBoolPropertyManager *subBoolPropertyManager() const { return m_bools; }
    QFont value(const QtProperty *property) const { return m_values.value(property); }
public slots:
    void setValue(QtProperty *property, const QFont &value);
signals:
    void valueChanged(QtProperty *property, const QFont &value);
protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;
private:
    void showParts(const QtProperty *property);
    void partChanged(QtProperty *part, const QVariant &value);
    QtIntPropertyManager *m_ints;
    QtEnumPropertyManager *m_enums;
    QtBoolPropertyManager *m_bools;
    QStringList m_families;
    QMap<const QtProperty *, QFont> m_values;
};

class MXPROPERTYBROWSER_EXPORT QtColorPropertyManager : public QtCompoundPropertyManager
{
    Q_OBJECT
public:
    explicit QtColorPropertyManager(QObject *parent = nullptr);
    ~QtColorPropertyManager() override { clear(); }
    QtIntPropertyManager *subIntPropertyManager() const { return m_ints; }
    QColor value(const QtProperty *property) const { return m_values.value(property); }
public slots:
    void setValue(QtProperty *property, const QColor &value);
signals:
    void valueChanged(QtProperty *property, const QColor &value);
protected:
    QString valueText(const QtProperty *property) const override;
    QIcon valueIcon(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;
private:
    void partChanged(QtProperty *part, int value);
    QtIntPropertyManager *m_ints;
    QMap<const QtProperty *, QColor> m_values;
};

#endif // QTCOMPOUNDPROPERTYMANAGERS_H
