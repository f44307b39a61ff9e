// The managers of single values.  Each keeps its entries' values in a map,
// and reports valueChanged (after propertyChanged) only when a new value
// really differs from the one held: compared exactly, also when the value
// is set from code.  Sheets rely on that to tell an echo from an edit.
#ifndef QTPROPERTYMANAGERS_H
#define QTPROPERTYMANAGERS_H

#include "QtAbstractPropertyManager.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <limits>

// The plainest of the managers that hold values, and the pattern for the others:
// initializeProperty adds the entry's key, uninitializeProperty takes it away, and the key decides
// whether the manager knows the entry. For an unknown entry a getter returns the default and a
// setter does nothing.
class MXPROPERTYBROWSER_EXPORT QtBoolPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    // Cleared here and not left to the base: while this body runs, virtual calls still reach the
    // overrides below and m_values still exists. By the time the base destructor runs, both are
    // gone.
    ~QtBoolPropertyManager() override { clear(); }
    bool value(const QtProperty *property) const { return m_values.value(property, false); }
public slots:
    void setValue(QtProperty *property, bool value);
signals:
    void valueChanged(QtProperty *property, bool value);
protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override { m_values.insert(property, false); }
    void uninitializeProperty(QtProperty *property) override { m_values.remove(property); }
private:
    // Keyed by address; this class does not look inside the entry. The keys are const so that the
    // const getters can search with the pointer they are given.
    QMap<const QtProperty *, bool> m_values;
};

// Values are kept within the entry's range (the whole int range unless
// set).
class MXPROPERTYBROWSER_EXPORT QtIntPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    ~QtIntPropertyManager() override { clear(); }
    // An unknown key yields a default Data, so these getters answer 0, the whole int range and
    // step 1.
    int value(const QtProperty *property) const { return m_values.value(property).value; }
    int minimum(const QtProperty *property) const { return m_values.value(property).minimum; }
    int maximum(const QtProperty *property) const { return m_values.value(property).maximum; }
    int singleStep(const QtProperty *property) const { return m_values.value(property).step; }
public slots:
    void setValue(QtProperty *property, int value);
    void setRange(QtProperty *property, int minimum, int maximum);
    // A minimum above the maximum takes the maximum along: 0 to 10 with a new minimum of 15
    // becomes 15 to 15, and a held 5 moves to 15. Without qMax, setRange would swap the pair and
    // give 10 to 15.
    void setMinimum(QtProperty *property, int minimum) { setRange(property, minimum, qMax(minimum, maximum(property))); }
    // The mirror case: 0 to 10 with a new maximum of -5 becomes -5 to -5.
    void setMaximum(QtProperty *property, int maximum) { setRange(property, qMin(minimum(property), maximum), maximum); }
    void setSingleStep(QtProperty *property, int step);
signals:
    void valueChanged(QtProperty *property, int value);
protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override { m_values.insert(property, Data()); }
    void uninitializeProperty(QtProperty *property) override { m_values.remove(property); }
private:
    // The setters keep minimum <= value <= maximum and step > 0, and the defaults already satisfy
    // both. Code that writes a field directly has to keep them too.
    struct Data
    {
        int value = 0;
        int minimum = std::numeric_limits<int>::min();
        int maximum = std::numeric_limits<int>::max();
        int step = 1;
    };
    QMap<const QtProperty *, Data> m_values;
};

// Works like the int manager, with a number of decimals added. NaN is the one value held outside
// the range; an infinity is clamped, by default to the largest finite double of its sign.
class MXPROPERTYBROWSER_EXPORT QtDoublePropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    ~QtDoublePropertyManager() override { clear(); }
    double value(const QtProperty *property) const { return m_values.value(property).value; }
    double minimum(const QtProperty *property) const { return m_values.value(property).minimum; }
    double maximum(const QtProperty *property) const { return m_values.value(property).maximum; }
    double singleStep(const QtProperty *property) const { return m_values.value(property).step; }
    int decimals(const QtProperty *property) const { return m_values.value(property).decimals; }
public slots:
    void setValue(QtProperty *property, double value);
    void setRange(QtProperty *property, double minimum, double maximum);
    void setSingleStep(QtProperty *property, double step);
    // 0 to 13 decimals, as a spin box can show them.
    void setDecimals(QtProperty *property, int decimals);
signals:
    void valueChanged(QtProperty *property, double value);
protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override { m_values.insert(property, Data()); }
    void uninitializeProperty(QtProperty *property) override { m_values.remove(property); }
private:
    struct Data
    {
        double value = 0;
        // This is -max() and not min(), which for a double is the smallest positive normal number.
        double minimum = -std::numeric_limits<double>::max();
        double maximum = std::numeric_limits<double>::max();
        double step = 1;
        // Used for the text alone; the value keeps its full precision.
        int decimals = 2;
    };
    QMap<const QtProperty *, Data> m_values;
};

// Free text, shown as it is held. No text is refused; one equal to the held text is dropped
// without a signal.
class MXPROPERTYBROWSER_EXPORT QtStringPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    ~QtStringPropertyManager() override { clear(); }
    QString value(const QtProperty *property) const { return m_values.value(property); }
public slots:
    void setValue(QtProperty *property, const QString &value);
signals:
    void valueChanged(QtProperty *property, const QString &value);
protected:
    QString valueText(const QtProperty *property) const override { return value(property); }
    void initializeProperty(QtProperty *property) override { m_values.insert(property, QString()); }
    void uninitializeProperty(QtProperty *property) override { m_values.remove(property); }
private:
    QMap<const QtProperty *, QString> m_values;
};

// An index into a list of names; -1 selects nothing and shows no text.
class MXPROPERTYBROWSER_EXPORT QtEnumPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    ~QtEnumPropertyManager() override { clear(); }
    int value(const QtProperty *property) const { return m_values.value(property).value; }
    QStringList enumNames(const QtProperty *property) const { return m_values.value(property).names; }
public slots:
    // Indexes outside -1 … names − 1 are ignored.
    void setValue(QtProperty *property, int value);
    // New names select the first one (nothing for an empty list).
    void setEnumNames(QtProperty *property, const QStringList &names);
signals:
    // Tells of a new index, not of a new text: when new names leave the index at 0, the text may
    // differ but this signal is not sent.
    void valueChanged(QtProperty *property, int value);
    // Sent before propertyChanged and valueChanged, when the list and the index are both stored,
    // so a listener can rebuild its choices before the index arrives.
    void enumNamesChanged(QtProperty *property, const QStringList &names);
protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override { m_values.insert(property, Data()); }
    void uninitializeProperty(QtProperty *property) override { m_values.remove(property); }
private:
    // The value is -1 or a valid index of names; a default of 0 would break this, as the list
    // starts empty.
    struct Data
    {
        int value = -1;
        QStringList names;
    };
    QMap<const QtProperty *, Data> m_values;
};

// Headings: entries without a value.
class MXPROPERTYBROWSER_EXPORT QtGroupPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    ~QtGroupPropertyManager() override { clear(); }
protected:
    bool hasValue(const QtProperty *) const override { return false; }
    // Nothing to store for a heading, so there is no map and no matching removal.
    void initializeProperty(QtProperty *) override {}
};

// A null date-time shows no text.
class MXPROPERTYBROWSER_EXPORT QtDateTimePropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    using QtAbstractPropertyManager::QtAbstractPropertyManager;
    ~QtDateTimePropertyManager() override { clear(); }
    QDateTime value(const QtProperty *property) const { return m_values.value(property); }
    // Without an AM/PM part hh counts 0 to 23, so five past two in the afternoon is 14:05:00.
    // Milliseconds and the time zone are not shown, although a change in milliseconds alone is
    // still reported.
    static QString textFormat() { return QStringLiteral("yyyy-MM-dd hh:mm:ss"); }
public slots:
    void setValue(QtProperty *property, const QDateTime &value);
signals:
    void valueChanged(QtProperty *property, const QDateTime &value);
protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override { m_values.insert(property, QDateTime()); }
    void uninitializeProperty(QtProperty *property) override { m_values.remove(property); }
private:
    QMap<const QtProperty *, QDateTime> m_values;
};

#endif // QTPROPERTYMANAGERS_H
