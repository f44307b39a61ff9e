/*
 * Stores the values behind the sheet's entries and turns them into the text a row shows. A setter
 * looks its entry up in the manager's map and does nothing when the key is absent. Value setters
 * then clamp or check the new value and stop if it equals the one held. Otherwise the new state is
 * stored before the signals go out, so a slot that reads the manager back already sees it.
 */
#include "QtPropertyManagers.h"

#include <QLocale>

#include <cmath>

namespace {

// Exact equality, as the sheets need it: NaN equals NaN (no endless
// reports), -0 and +0 differ only in nothing a user sees.
bool sameDouble(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

void QtBoolPropertyManager::setValue(QtProperty *property, bool value)
{
    // find() adds no key, whereas operator[] would create a value for an entry this manager does
    // not hold.
    auto it = m_values.find(property);
    if (it == m_values.end() || it.value() == value)
        return;
    it.value() = value;
    emit propertyChanged(property);
    emit valueChanged(property, value);
}

QString QtBoolPropertyManager::valueText(const QtProperty *property) const
{
    return value(property) ? QStringLiteral("True") : QStringLiteral("False");
}

void QtIntPropertyManager::setValue(QtProperty *property, int value)
{
    auto it = m_values.find(property);
    if (it == m_values.end())
        return;
    // Clamped before the comparison: with a range of 0 to 10 and 10 held, setting 25 becomes 10
    // and reports nothing.
    value = qBound(it->minimum, value, it->maximum);
    if (it->value == value)
        return;
    it->value = value;
    emit propertyChanged(property);
    emit valueChanged(property, value);
}

void QtIntPropertyManager::setRange(QtProperty *property, int minimum, int maximum)
{
    auto it = m_values.find(property);
    if (it == m_values.end())
        return;
    // Reversed limits are swapped, so 10 and 0 give 0 to 10; qBound needs them in order.
    it->minimum = qMin(minimum, maximum);
    it->maximum = qMax(minimum, maximum);
    // Puts the held value through the new range. A held 5 stays silent under 0 to 10, but under 7
    // to 10 it moves to 7 and both signals go out.
    setValue(property, it->value);
}

void QtIntPropertyManager::setSingleStep(QtProperty *property, int step)
{
    auto it = m_values.find(property);
    if (it != m_values.end() && step > 0)
        it->step = step;
}

QString QtIntPropertyManager::valueText(const QtProperty *property) const
{
    return QString::number(value(property));
}

void QtDoublePropertyManager::setValue(QtProperty *property, double value)
{
    auto it = m_values.find(property);
    if (it == m_values.end())
        return;
    // NaN compares false with everything, so clamping could turn it into a limit; it is kept as it
    // is.
    if (!std::isnan(value))
        value = qBound(it->minimum, value, it->maximum);
    if (sameDouble(it->value, value))
        return;
    it->value = value;
    emit propertyChanged(property);
    emit valueChanged(property, value);
}

void QtDoublePropertyManager::setRange(QtProperty *property, double minimum, double maximum)
{
    auto it = m_values.find(property);
    if (it == m_values.end())
        return;
    it->minimum = qMin(minimum, maximum);
    it->maximum = qMax(minimum, maximum);
    setValue(property, it->value);
}

void QtDoublePropertyManager::setSingleStep(QtProperty *property, double step)
{
    auto it = m_values.find(property);
    // A NaN step fails this test too and leaves the old step.
    if (it != m_values.end() && step > 0)
        it->step = step;
}

void QtDoublePropertyManager::setDecimals(QtProperty *property, int decimals)
{
    auto it = m_values.find(property);
    if (it == m_values.end())
        return;
    it->decimals = qBound(0, decimals, 13);
    // Only the text changes: 1.239 shows as 1.24 with two decimals and is still held as 1.239,
    // hence no valueChanged.
    emit propertyChanged(property);
}

QString QtDoublePropertyManager::valueText(const QtProperty *property) const
{
    return QLocale::c().toString(value(property), 'f', decimals(property));
}

void QtStringPropertyManager::setValue(QtProperty *property, const QString &value)
{
    auto it = m_values.find(property);
    // Null and empty texts are the same text to a user.
    if (it == m_values.end() || it.value() == value)
        return;
    it.value() = value;
    emit propertyChanged(property);
    emit valueChanged(property, value);
}

void QtEnumPropertyManager::setValue(QtProperty *property, int value)
{
    auto it = m_values.find(property);
    if (it == m_values.end() || value < -1 || value >= it->names.size() || it->value == value)
        return;
    it->value = value;
    emit propertyChanged(property);
    emit valueChanged(property, value);
}

void QtEnumPropertyManager::setEnumNames(QtProperty *property, const QStringList &names)
{
    auto it = m_values.find(property);
    if (it == m_values.end() || it->names == names)
        return;
    it->names = names;
    const int value = names.isEmpty() ? -1 : 0;
    // Compared before the overwrite below: an index of 1 goes to 0 and is reported, an index of 0
    // stays and is not.
    const bool changed = it->value != value;
    it->value = value;
    emit enumNamesChanged(property, names);
    emit propertyChanged(property);
    if (changed)
        emit valueChanged(property, value);
}

QString QtEnumPropertyManager::valueText(const QtProperty *property) const
{
    const Data data = m_values.value(property);
    return data.value >= 0 && data.value < data.names.size() ? data.names.at(data.value) : QString();
}

void QtDateTimePropertyManager::setValue(QtProperty *property, const QDateTime &value)
{
    auto it = m_values.find(property);
    if (it == m_values.end())
        return;
    const QDateTime &held = it.value();
    // Two invalid date-times count as equal, and two valid ones are equal when they name the same
    // moment, so 12:00 UTC does not replace 14:00 at UTC+2.
    if (held.isValid() == value.isValid() && (!held.isValid() || held == value))
        return;
    it.value() = value;
    emit propertyChanged(property);
    emit valueChanged(property, value);
}

QString QtDateTimePropertyManager::valueText(const QtProperty *property) const
{
    const QDateTime value = m_values.value(property);
    return value.isValid() ? value.toString(textFormat()) : QString();
}
