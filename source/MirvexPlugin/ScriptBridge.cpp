/*
 * Lets a script use one QObject through Qt's meta-object data. A call goes from invoke() to
 * scriptMethod(), which picks the slot by name and argument count, then through convertArgument()
 * for each value and on to QMetaMethod::invoke; property writes share that conversion. Signals
 * travel the other way: the constructor connects each exposed signal by index to the relay, whose
 * qt_metacall hands it to relaySignal(), which emits scriptEvent. Calls and property access test
 * m_target first, a guarded pointer that turns null when the target is destroyed.
 */
#include "ScriptBridge.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <cmath>
#include <limits>

// Receives the exposed signals.  Connections made by index call the
// receiver's qt_metacall with the method's absolute index; everything past
// QObject's own methods is one relay slot per exposed signal.
class ScriptBridgeRelay : public QObject
{
public:
    explicit ScriptBridgeRelay(ScriptBridge *bridge)
        : QObject(bridge)
        , m_bridge(bridge)
    {
    }

    // The relay has no meta-object of its own, so its slot numbers begin where QObject's methods
    // end. The constructor adds this base and qt_metacall takes it off again.
    static int slotBase() { return QObject::staticMetaObject.methodCount(); }

    int qt_metacall(QMetaObject::Call call, int id, void **argv) override
    {
        // QObject handles its own methods and returns the id less their count. If slotBase() is 5,
        // a signal connected to index 7 arrives here as relay slot 2.
        id = QObject::qt_metacall(call, id, argv);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        m_bridge->relaySignal(id, argv);
        // A negative id tells Qt that the call has been handled.
        return -1;
    }

private:
    ScriptBridge *m_bridge;
};

namespace {

// Signals and Q_INVOKABLE methods have other method types, so a script can call neither by name.
bool isScriptMethod(const QMetaMethod &method)
{
    return method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public;
}

QString typeText(int type)
{
    switch (type) {
    case QMetaType::Int:
        return QStringLiteral("an integer");
    case QMetaType::Bool:
        return QStringLiteral("true or false");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("a number");
    case QMetaType::QString:
        return QStringLiteral("a text");
    default:
        return QString::fromLatin1(QMetaType::typeName(type));
    }
}

// Bool is left out, so true is refused where a number is declared instead of turning into 1.
bool isNumber(const QVariant &value)
{
    const int t = value.userType();
    return t == QMetaType::Int || t == QMetaType::Double || t == QMetaType::UInt
        || t == QMetaType::LongLong || t == QMetaType::ULongLong;
}

} // namespace

ScriptBridge::ScriptBridge(QObject *target, const QMetaObject *exposed, QObject *parent)
    : QObject(parent)
    , m_target(target)
    , m_exposed(exposed)
    , m_relay(new ScriptBridgeRelay(this))
{
    // The indexes taken from exposed fit the target only if its class is exposed or derives from
    // it. Otherwise m_target stays null and each call or property access is refused.
    if (!target || !exposed || !target->metaObject()->inherits(exposed)) {
        m_target = nullptr;
        return;
    }
    for (int i = exposed->methodOffset(); i < exposed->methodCount(); ++i) {
        if (exposed->method(i).methodType() != QMetaMethod::Signal)
            continue;
        // The slot is the signal's place in m_signals, read before the append. With signals at
        // method indexes 40 and 43, slots 0 and 1 lead back to them.
        const int slot = m_signals.size();
        m_signals.append(i);
        // The connection must be direct: argv points at the emitter's arguments, which are valid
        // only while the signal is being emitted.
        QMetaObject::connect(target, i, m_relay, ScriptBridgeRelay::slotBase() + slot,
            Qt::DirectConnection);
    }
}

ScriptBridge::~ScriptBridge() = default;

QObject *ScriptBridge::target() const
{
    return m_target;
}

bool ScriptBridge::hasMethod(const QString &name) const
{
    if (!m_target)
        return false;
    const QByteArray wanted = name.toUtf8();
    for (int i = m_exposed->methodOffset(); i < m_exposed->methodCount(); ++i) {
        const QMetaMethod method = m_exposed->method(i);
        if (isScriptMethod(method) && method.name() == wanted)
            return true;
    }
    return false;
}

bool ScriptBridge::hasProperty(const QString &name) const
{
    if (!m_target)
        return false;
    const int index = m_exposed->indexOfProperty(name.toUtf8().constData());
    // The lookup also searches base classes and gives -1 for an unknown name. Both an inherited
    // property and a missing one fall below the offset, so one test refuses them.
    return index >= m_exposed->propertyOffset();
}

QStringList ScriptBridge::memberNames() const
{
    QStringList names;
    if (!m_target)
        return names;
    // Overloads, and slots with default arguments, appear in the meta-object once per form, hence
    // the check for names already listed.
    for (int i = m_exposed->methodOffset(); i < m_exposed->methodCount(); ++i) {
        const QMetaMethod method = m_exposed->method(i);
        const QString name = QString::fromLatin1(method.name());
        if (isScriptMethod(method) && !names.contains(name))
            names.append(name);
    }
    for (int i = m_exposed->propertyOffset(); i < m_exposed->propertyCount(); ++i) {
        const QString name = QString::fromLatin1(m_exposed->property(i).name());
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

// Returns false with error set when the value does not fit. A break out of the switch means the
// wrong kind was given and ends in the common "expected" message.
bool ScriptBridge::convertArgument(const QVariant &value, int type, QVariant *out, QString *error)
{
    const int given = value.userType();
    switch (type) {
    case QMetaType::Int: {
        if (given == QMetaType::Int) {
            *out = value;
            return true;
        }
        if (!isNumber(value))
            break;
        // The open bounds allow for the cut fraction: 2147483647.9 gives 2147483647, while
        // 2147483648.0 is refused. Converting a double outside int's range would be undefined
        // behaviour.
        const double d = value.toDouble();
        // Truncated toward zero, as the page's number would be by |0 for
        // values in range; anything else has no integer to give.
        if (std::isfinite(d) && d > double(std::numeric_limits<int>::min()) - 1.0
            && d < double(std::numeric_limits<int>::max()) + 1.0) {
            *out = QVariant(int(std::trunc(d)));
            return true;
        }
        *error = QStringLiteral("%1 is out of the integer range").arg(d);
        return false;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        if (!isNumber(value))
            break;
        *out = type == QMetaType::Double ? QVariant(value.toDouble()) : QVariant(value.toFloat());
        return true;
    case QMetaType::Bool:
        if (given != QMetaType::Bool)
            break;
        *out = value;
        return true;
    case QMetaType::QString:
        if (given != QMetaType::QString)
            break;
        *out = value;
        return true;
    default:
        *error = QStringLiteral("values of type %1 cannot come from a script").arg(typeText(type));
        return false;
    }
    *error = QStringLiteral("%1 expected").arg(typeText(type));
    return false;
}

bool ScriptBridge::invoke(const QString &name, const QVariantList &args, QVariant *result, QString *error)
{
    *result = QVariant();
    if (!m_target) {
        *error = QStringLiteral("the plug-in object is gone");
        return false;
    }
    QList<int> counts;
    // counts tells the two failures apart: empty means the name is unknown, otherwise only the
    // number of arguments is wrong.
    const QMetaMethod method = scriptMethod(name, args.size(), &counts);
    if (!method.isValid()) {
        if (counts.isEmpty())
            *error = QStringLiteral("no method %1").arg(name);
        else
            *error = QStringLiteral("%1 takes no form with %2 arguments").arg(name).arg(args.size());
        return false;
    }
    // QMetaMethod::invoke takes at most ten arguments; the widget's longest
    // slot has nine.
    if (args.size() > 10) {
        *error = QStringLiteral("%1 has too many arguments").arg(name);
        return false;
    }

    // These vectors own the values and type names that the generic arguments below merely point
    // to. They must neither be resized nor go away before method.invoke returns.
    QVector<QVariant> converted(args.size());
    QVector<QByteArray> typeNames(args.size());
    for (int i = 0; i < args.size(); ++i) {
        QString why;
        if (!convertArgument(args.at(i), method.parameterType(i), &converted[i], &why)) {
            *error = QStringLiteral("%1, argument %2: %3").arg(name).arg(i + 1).arg(why);
            return false;
        }
        typeNames[i] = QByteArray(QMetaType::typeName(method.parameterType(i)));
    }
    // Entries past args.size() stay empty, which marks the end of the arguments for
    // QMetaMethod::invoke.
    QGenericArgument a[10];
    for (int i = 0; i < args.size(); ++i)
        a[i] = QGenericArgument(typeNames.at(i).constData(), converted.at(i).constData());

    QVariant value;
    QGenericReturnArgument ret;
    if (method.returnType() != QMetaType::Void) {
        // Builds a default value of the return type, whose storage the slot's result is written
        // into. For a void slot value stays invalid, and so does the result.
        value = QVariant(method.returnType(), nullptr);
        ret = QGenericReturnArgument(method.typeName(), value.data());
    }
    const bool called = method.invoke(m_target, Qt::DirectConnection, ret, a[0], a[1], a[2], a[3],
        a[4], a[5], a[6], a[7], a[8], a[9]);
    if (!called) {
        *error = QStringLiteral("%1 could not be called").arg(name);
        return false;
    }
    *result = value;
    return true;
}

// Returns the first match in index order. The search stops there, so counts is a full list only
// when nothing matched.
QMetaMethod ScriptBridge::scriptMethod(const QString &name, int count, QList<int> *counts) const
{
    if (!m_target)
        return QMetaMethod();
    const QByteArray wanted = name.toUtf8();
    for (int i = m_exposed->methodOffset(); i < m_exposed->methodCount(); ++i) {
        const QMetaMethod candidate = m_exposed->method(i);
        if (!isScriptMethod(candidate) || candidate.name() != wanted)
            continue;
        if (counts)
            counts->append(candidate.parameterCount());
        if (candidate.parameterCount() == count)
            return candidate;
    }
    return QMetaMethod();
}

qint64 ScriptBridge::textLimitOf(const QByteArray &parameter) const
{
    // Looks for the parameter as a whole word in the class info's list; m_exposed may be null
    // here, since the constructor accepts that.
    const auto named = [this, &parameter](const char *info) {
        const int index = m_exposed ? m_exposed->indexOfClassInfo(info) : -1;
        return index >= 0 && QByteArray(m_exposed->classInfo(index).value()).split(' ').contains(parameter);
    };
    // An empty name is kept out because a doubled space in the list splits into an empty word,
    // which would match it. A name in both lists gets the path bound.
    if (!parameter.isEmpty() && named("PathArguments"))
        return kMaxPathBytes;
    if (!parameter.isEmpty() && named("AddressArguments"))
        return kMaxAddressBytes;
    return kMaxTextBytes;
}

qint64 ScriptBridge::textLimit(const QString &name, int count, int index) const
{
    const QMetaMethod method = scriptMethod(name, count);
    // value() yields an empty name for an index out of range, which leads to the short-text bound.
    return textLimitOf(method.isValid() ? method.parameterNames().value(index) : QByteArray());
}

qint64 ScriptBridge::propertyTextLimit(const QString &name) const
{
    return textLimitOf(name.toUtf8());
}

bool ScriptBridge::readProperty(const QString &name, QVariant *value, QString *error) const
{
    *value = QVariant();
    if (!m_target) {
        *error = QStringLiteral("the plug-in object is gone");
        return false;
    }
    const int index = m_exposed->indexOfProperty(name.toUtf8().constData());
    if (index < m_exposed->propertyOffset()) {
        *error = QStringLiteral("no property %1").arg(name);
        return false;
    }
    *value = m_exposed->property(index).read(m_target);
    return true;
}

bool ScriptBridge::writeProperty(const QString &name, const QVariant &value, QString *error)
{
    if (!m_target) {
        *error = QStringLiteral("the plug-in object is gone");
        return false;
    }
    const int index = m_exposed->indexOfProperty(name.toUtf8().constData());
    if (index < m_exposed->propertyOffset()) {
        *error = QStringLiteral("no property %1").arg(name);
        return false;
    }
    const QMetaProperty property = m_exposed->property(index);
    if (!property.isWritable()) {
        *error = QStringLiteral("%1 is read-only").arg(name);
        return false;
    }
    QVariant converted;
    QString why;
    // The declared property type is held to the same rules as a slot's parameter, so a text is
    // never parsed into a number.
    if (!convertArgument(value, property.userType(), &converted, &why)) {
        *error = QStringLiteral("%1: %2").arg(name, why);
        return false;
    }
    if (!property.write(m_target, converted)) {
        *error = QStringLiteral("%1 could not be written").arg(name);
        return false;
    }
    return true;
}

void ScriptBridge::relaySignal(int slot, void **argv)
{
    if (slot < 0 || slot >= m_signals.size())
        return;
    const QMetaMethod signal = m_exposed->method(m_signals.at(slot));
    QVariantList args;
    // argv[0] is the place for a return value, so argument i sits at i + 1. QVariant copies the
    // data, which lets args outlive the emission.
    for (int i = 0; i < signal.parameterCount(); ++i)
        args.append(QVariant(signal.parameterType(i), argv[i + 1]));
    emit scriptEvent(QString::fromLatin1(signal.name()), args);
}
