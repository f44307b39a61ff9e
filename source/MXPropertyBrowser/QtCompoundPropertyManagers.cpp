/*
 * Shows rectangles, fonts and colours as an entry with one sub-entry per component, the components
 * being held by simpler managers that each compound manager owns. Changes run both ways: setting
 * the whole writes the parts, and an edited part comes back through partChanged(), which rebuilds
 * the whole and sets it. The whole is stored before its parts are written, so the signals the
 * parts send meanwhile meet the new value. A part is known by its position among its owner's
 * parts, so the order of creation, of writing and of the switch cases must agree.
 */
#include "QtCompoundPropertyManagers.h"

#include <QFontDatabase>
#include <QLocale>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

// Two NaNs count as equal here, since a plain comparison would report a change each time the same
// NaN is set.
bool sameRectF(const QRectF &a, const QRectF &b)
{
    // QRectF's own operator== is fuzzy; a sheet must see every change.
    auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return same(a.x(), b.x()) && same(a.y(), b.y()) && same(a.width(), b.width()) && same(a.height(), b.height());
}

// Colours are compared by their 8-bit channels, so the same red given as RGB or as HSV is no
// change. Validity is compared separately because an invalid QColor has the same rgba() as opaque
// black.
bool sameColor(const QColor &a, const QColor &b)
{
    return a.isValid() == b.isValid() && a.rgba() == b.rgba();
}

} // namespace

// --- shared ----------------------------------------------------------------

QtProperty *QtCompoundPropertyManager::addPart(QtAbstractPropertyManager *manager, QtProperty *parent,
                                              const QString &name)
{
    QtProperty *part = manager->addProperty(name);
    // The position in this list is the index partOwner() reports later, so parts must be added in
    // the order the switch in partChanged() expects.
    m_parts[parent].append(part);
    m_owner.insert(part, parent);
    parent->addSubProperty(part);
    return part;
}

// Returns null for an entry that is no registered part and then leaves *index untouched.
QtProperty *QtCompoundPropertyManager::partOwner(QtProperty *part, int *index) const
{
    QtProperty *owner = m_owner.value(part);
    if (owner && index)
        *index = m_parts.value(owner).indexOf(part);
    return owner;
}

void QtCompoundPropertyManager::uninitializeProperty(QtProperty *property)
{
    const QList<QtProperty *> parts = m_parts.take(property);
    for (QtProperty *part : parts) {
        // The link to the owner goes before the part is deleted, so a signal sent during the
        // deletion finds no owner and is ignored.
        m_owner.remove(part);
        delete part;
    }
}

// --- rectangles --------------------------------------------------------------

QtRectPropertyManager::QtRectPropertyManager(QObject *parent)
    : QtCompoundPropertyManager(parent), m_ints(new QtIntPropertyManager(this))
{
    connect(m_ints, &QtIntPropertyManager::valueChanged, this, &QtRectPropertyManager::partChanged);
}

void QtRectPropertyManager::setValue(QtProperty *property, const QRect &value)
{
    auto it = m_values.find(property);
    // An entry this manager does not hold is ignored, and an equal value sends no signals. The
    // second test also stops the echo from the parts.
    if (it == m_values.end() || it.value() == value)
        return;
    // Storing comes first for a reason. Going from (0, 0, 10 x 10) to (5, 6, 20 x 30), writing X
    // makes the part report 5; partChanged() then reads the complete new rectangle, changes
    // nothing and stops. Stored later, it would have built (5, 0, 10 x 10) and announced that in
    // between.
    it.value() = value;
    const QList<QtProperty *> p = parts(property);
    const int numbers[] = {value.x(), value.y(), value.width(), value.height()};
    for (int i = 0; i < p.size() && i < 4; ++i)
        m_ints->setValue(p.at(i), numbers[i]);
    emit propertyChanged(property);
    emit valueChanged(property, value);
}

void QtRectPropertyManager::partChanged(QtProperty *part, int value)
{
    int index = -1;
    QtProperty *owner = partOwner(part, &index);
    if (!owner)
        return;
    QRect rect = m_values.value(owner);
    switch (index) {
    // Moving keeps the size. With x 10 and width 50, a new X of 30 gives x 30 and width 50;
    // setLeft() would hold the right edge and shrink the width to 30.
    case 0: rect.moveLeft(value); break;
    case 1: rect.moveTop(value); break;
    case 2: rect.setWidth(value); break;
    case 3: rect.setHeight(value); break;
    default: return;
    }
    setValue(owner, rect);
}

QString QtRectPropertyManager::valueText(const QtProperty *property) const
{
    const QRect r = value(property);
    return QStringLiteral("[(%1, %2), %3 x %4]").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void QtRectPropertyManager::initializeProperty(QtProperty *property)
{
    m_values.insert(property, QRect());
    // The order of the names matches the number arrays in setValue() and the cases in
    // partChanged().
    for (const char *name : {"X", "Y", "Width", "Height"})
        addPart(m_ints, property, QString::fromLatin1(name));
}

void QtRectPropertyManager::uninitializeProperty(QtProperty *property)
{
    // The value goes first, so a late setValue() for this entry finds nothing to change while its
    // parts are being deleted.
    m_values.remove(property);
    QtCompoundPropertyManager::uninitializeProperty(property);
}

QtRectFPropertyManager::QtRectFPropertyManager(QObject *parent)
    : QtCompoundPropertyManager(parent), m_doubles(new QtDoublePropertyManager(this))
{
    connect(m_doubles, &QtDoublePropertyManager::valueChanged, this, &QtRectFPropertyManager::partChanged);
}

void QtRectFPropertyManager::setValue(QtProperty *property, const QRectF &value)
{
    auto it = m_values.find(property);
    if (it == m_values.end() || sameRectF(it->value, value))
        return;
    it->value = value;
    const QList<QtProperty *> p = parts(property);
    const double numbers[] = {value.x(), value.y(), value.width(), value.height()};
    // As with whole-number rectangles, the new value is already stored when the parts begin to
    // report.
    for (int i = 0; i < p.size() && i < 4; ++i)
        m_doubles->setValue(p.at(i), numbers[i]);
    emit propertyChanged(property);
    emit valueChanged(property, value);
}

void QtRectFPropertyManager::setDecimals(QtProperty *property, int decimals)
{
    auto it = m_values.find(property);
    if (it == m_values.end())
        return;
    // Values outside the range are pulled in: 20 becomes 13 and -1 becomes 0. The parts get the
    // bounded number, so they agree with the text of the whole.
    it->decimals = qBound(0, decimals, 13);
    for (QtProperty *part : parts(property))
        m_doubles->setDecimals(part, it->decimals);
    // The entry's text depends on the decimals and has to be shown again, but the precision is not
    // part of the value, so no valueChanged is sent for it.
    emit propertyChanged(property);
}

void QtRectFPropertyManager::partChanged(QtProperty *part, double value)
{
    int index = -1;
    QtProperty *owner = partOwner(part, &index);
    if (!owner)
        return;
    QRectF rect = m_values.value(owner).value;
    switch (index) {
    // Moves the rectangle and keeps its size, so editing X or Y leaves Width and Height alone.
    case 0: rect.moveLeft(value); break;
    case 1: rect.moveTop(value); break;
    case 2: rect.setWidth(value); break;
    case 3: rect.setHeight(value); break;
    default: return;
    }
    setValue(owner, rect);
}

QString QtRectFPropertyManager::valueText(const QtProperty *property) const
{
    const Data data = m_values.value(property);
    // The C locale gives a decimal point and no group separators whatever the user's settings:
    // 1234.5 with two decimals reads 1234.50.
    const QLocale c = QLocale::c();
    auto n = [&](double v) { return c.toString(v, 'f', data.decimals); };
    return QStringLiteral("[(%1, %2), %3 x %4]")
        .arg(n(data.value.x()), n(data.value.y()), n(data.value.width()), n(data.value.height()));
}

void QtRectFPropertyManager::initializeProperty(QtProperty *property)
{
    m_values.insert(property, Data());
    for (const char *name : {"X", "Y", "Width", "Height"})
        addPart(m_doubles, property, QString::fromLatin1(name));
}

void QtRectFPropertyManager::uninitializeProperty(QtProperty *property)
{
    m_values.remove(property);
    QtCompoundPropertyManager::uninitializeProperty(property);
}

// --- fonts -------------------------------------------------------------------

QtFontPropertyManager::QtFontPropertyManager(QObject *parent)
    : QtCompoundPropertyManager(parent),
      m_ints(new QtIntPropertyManager(this)),
      m_enums(new QtEnumPropertyManager(this)),
      m_bools(new QtBoolPropertyManager(this))
{
    // The three part managers report int or bool; the lambdas turn both into a QVariant so that
    // one partChanged() serves them all.
    connect(m_ints, &QtIntPropertyManager::valueChanged, this,
            [this](QtProperty *part, int value) { partChanged(part, value); });
    connect(m_enums, &QtEnumPropertyManager::valueChanged, this,
            [this](QtProperty *part, int value) { partChanged(part, value); });
    connect(m_bools, &QtBoolPropertyManager::valueChanged, this,
            [this](QtProperty *part, bool value) { partChanged(part, value); });
}

void QtFontPropertyManager::setValue(QtProperty *property, const QFont &value)
{
    auto it = m_values.find(property);
    if (it == m_values.end() || it.value() == value)
        return;
    it.value() = value;
    showParts(property);
    emit propertyChanged(property);
    emit valueChanged(property, value);
}

void QtFontPropertyManager::showParts(const QtProperty *property)
{
    const QFont font = m_values.value(property);
    const QList<QtProperty *> p = parts(property);
    // A part may report a change while initializeProperty() is still adding the others. Nothing is
    // written until all seven exist, which also keeps the fixed indexes below in range.
    if (p.size() < 7)
        return;
    // A family that is not in the list gives -1. partChanged() turns a negative index down, so the
    // font keeps its own family name.
    m_enums->setValue(p.at(0), m_families.indexOf(font.family()));
    m_ints->setValue(p.at(1), font.pointSize());
    m_bools->setValue(p.at(2), font.bold());
    m_bools->setValue(p.at(3), font.italic());
    m_bools->setValue(p.at(4), font.underline());
    m_bools->setValue(p.at(5), font.strikeOut());
    m_bools->setValue(p.at(6), font.kerning());
}

void QtFontPropertyManager::partChanged(QtProperty *part, const QVariant &value)
{
    int index = -1;
    QtProperty *owner = partOwner(part, &index);
    if (!owner)
        return;
    QFont font = m_values.value(owner);
    switch (index) {
    case 0:
        if (value.toInt() < 0 || value.toInt() >= m_families.size())
            return;
        font.setFamily(m_families.at(value.toInt()));
        break;
    // QFont accepts only point sizes above zero, so anything lower becomes 1.
    case 1: font.setPointSize(qMax(1, value.toInt())); break;
    case 2: font.setBold(value.toBool()); break;
    case 3: font.setItalic(value.toBool()); break;
    case 4: font.setUnderline(value.toBool()); break;
    case 5: font.setStrikeOut(value.toBool()); break;
    case 6: font.setKerning(value.toBool()); break;
    default: return;
    }
    setValue(owner, font);
}

QString QtFontPropertyManager::valueText(const QtProperty *property) const
{
    const QFont font = value(property);
    return QStringLiteral("[%1, %2]").arg(font.family()).arg(font.pointSize());
}

void QtFontPropertyManager::initializeProperty(QtProperty *property)
{
    // The families are read once, for the first entry, and shared by later ones. The family part
    // holds an index into this list, so changing the list afterwards would make existing indexes
    // mean other fonts.
    if (m_families.isEmpty())
        m_families = QFontDatabase().families();
    m_values.insert(property, QFont());
    QtProperty *family = addPart(m_enums, property, QStringLiteral("Family"));
    m_enums->setEnumNames(family, m_families);
    QtProperty *size = addPart(m_ints, property, QStringLiteral("Point Size"));
    m_ints->setRange(size, 1, 1000);
    for (const char *name : {"Bold", "Italic", "Underline", "Strikeout", "Kerning"})
        addPart(m_bools, property, QString::fromLatin1(name));
    // The default font went straight into the map without setValue(), so the parts have to be
    // brought in line with it here.
    showParts(property);
}

void QtFontPropertyManager::uninitializeProperty(QtProperty *property)
{
    m_values.remove(property);
    QtCompoundPropertyManager::uninitializeProperty(property);
}

// --- colours -------------------------------------------------------------------

QtColorPropertyManager::QtColorPropertyManager(QObject *parent)
    : QtCompoundPropertyManager(parent), m_ints(new QtIntPropertyManager(this))
{
    connect(m_ints, &QtIntPropertyManager::valueChanged, this, &QtColorPropertyManager::partChanged);
}

void QtColorPropertyManager::setValue(QtProperty *property, const QColor &value)
{
    auto it = m_values.find(property);
    if (it == m_values.end() || sameColor(it.value(), value))
        return;
    it.value() = value;
    const QList<QtProperty *> p = parts(property);
    // The parts carry 8-bit channels, the same precision sameColor() compares.
    const int numbers[] = {value.red(), value.green(), value.blue(), value.alpha()};
    for (int i = 0; i < p.size() && i < 4; ++i)
        m_ints->setValue(p.at(i), numbers[i]);
    emit propertyChanged(property);
    emit valueChanged(property, value);
}

void QtColorPropertyManager::partChanged(QtProperty *part, int value)
{
    int index = -1;
    QtProperty *owner = partOwner(part, &index);
    if (!owner)
        return;
    QColor color = m_values.value(owner);
    switch (index) {
    // Only one channel is replaced: red 255 on (32, 64, 96) gives (255, 64, 96) with the alpha
    // kept.
    case 0: color.setRed(value); break;
    case 1: color.setGreen(value); break;
    case 2: color.setBlue(value); break;
    case 3: color.setAlpha(value); break;
    default: return;
    }
    setValue(owner, color);
}

QString QtColorPropertyManager::valueText(const QtProperty *property) const
{
    const QColor c = value(property);
    return QStringLiteral("[%1, %2, %3] (%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QIcon QtColorPropertyManager::valueIcon(const QtProperty *property) const
{
    QPixmap swatch(16, 16);
    // The fill takes the colour's alpha too, so a half transparent colour gives a half transparent
    // swatch.
    swatch.fill(value(property));
    return QIcon(swatch);
}

void QtColorPropertyManager::initializeProperty(QtProperty *property)
{
    m_values.insert(property, QColor(Qt::black));
    for (const char *name : {"Red", "Green", "Blue", "Alpha"}) {
        QtProperty *part = addPart(m_ints, property, QString::fromLatin1(name));
        m_ints->setRange(part, 0, 255);
    }
    // Black is stored with alpha 255, so the alpha part, the last one added, is raised to match.
    // It reports back, but setting alpha 255 on opaque black changes nothing.
    m_ints->setValue(parts(property).last(), 255);
}

void QtColorPropertyManager::uninitializeProperty(QtProperty *property)
{
    m_values.remove(property);
    QtCompoundPropertyManager::uninitializeProperty(property);
}
