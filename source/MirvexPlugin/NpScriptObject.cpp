/*
 * Translates the browser's calls on a script object into calls on a ScriptBridge. The browser
 * reaches these functions through the table from npClass; create has the browser make the object,
 * which calls allocate, and then attaches the bridge. A member call turns the identifier and the
 * variants into Qt values, asks the bridge and converts the answer back. Once detach or the
 * bridge's own end clears the link, bridgeOf gives null and member calls answer false.
 */
#include "NpScriptObject.h"

#include "Log.h"
#include "NpGlue.h"
#include "ScriptBridge.h"

#include <QVariantList>

// The address of this one table also marks our objects: detach and bridgeOf compare _class with it
// before they cast. The entries must keep the order of NPClass.
NPClass *NpScriptObject::npClass()
{
    static NPClass table = {
        NP_CLASS_STRUCT_VERSION,
        &NpScriptObject::allocate,
        &NpScriptObject::deallocate,
        &NpScriptObject::invalidate,
        &NpScriptObject::hasMethod,
        &NpScriptObject::invoke,
        &NpScriptObject::invokeDefault,
        &NpScriptObject::hasProperty,
        &NpScriptObject::getProperty,
        &NpScriptObject::setProperty,
        &NpScriptObject::removeProperty,
        &NpScriptObject::enumerate,
        &NpScriptObject::construct,
    };
    return &table;
}

// The bridge is set after createobject because allocate has no parameter for it. Null when there
// is no browser table or the browser made no object.
NPObject *NpScriptObject::create(NPP npp, ScriptBridge *bridge)
{
    const NPNetscapeFuncs *browser = NpGlue::browser();
    if (!browser || !browser->createobject)
        return nullptr;
    NPObject *object = browser->createobject(npp, npClass());
    if (object)
        static_cast<NpScriptObject *>(object)->m_bridge = bridge;
    return object;
}

void NpScriptObject::detach(NPObject *object)
{
    if (object && object->_class == npClass())
        static_cast<NpScriptObject *>(object)->m_bridge = nullptr;
}

// Null for a null object, for one of another class, after detach, and once the bridge is
// destroyed, since QPointer clears itself. Callers test the result before use.
ScriptBridge *NpScriptObject::bridgeOf(NPObject *object)
{
    if (!object || object->_class != npClass())
        return nullptr;
    return static_cast<NpScriptObject *>(object)->m_bridge.data();
}

// The browser fills in the class and the reference count after this returns.
NPObject *NpScriptObject::allocate(NPP, NPClass *)
{
    return new NpScriptObject();
}

// Reached when the last reference goes. NPObject has no virtual destructor, so the cast to the
// real type is needed for m_bridge to be destroyed too.
void NpScriptObject::deallocate(NPObject *object)
{
    delete static_cast<NpScriptObject *>(object);
}

// The browser may call this while scripts still hold references, so the object is only emptied;
// deallocate frees it.
void NpScriptObject::invalidate(NPObject *object)
{
    detach(object);
}

bool NpScriptObject::hasMethod(NPObject *object, NPIdentifier name)
{
    ScriptBridge *bridge = bridgeOf(object);
    return bridge && bridge->hasMethod(NpGlue::identifierName(name));
}

namespace {

// A text longer than its argument can use is refused before it is turned
// into a QString: a page handing over megabytes must not cost the process
// copies of them.  limit(i) is the bound of argument i.
template<typename Limit>
bool textsFit(NPObject *object, const QString &member, const NPVariant *args, uint32_t count, Limit limit)
{
    // Lengths are compared in UTF-8 bytes, and the bound itself still fits: with a limit of 10, 10
    // bytes pass and 11 are refused. Arguments that are not texts are skipped.
    for (uint32_t i = 0; i < count; ++i) {
        if (args[i].type != NPVariantType_String)
            continue;
        const qint64 bytes = args[i].value.stringValue.UTF8Length;
        const qint64 most = limit(int(i));
        if (bytes <= most)
            continue;
        // The message counts arguments from 1, so index 0 reads as argument 1, and it gives the
        // sizes but not the text itself.
        const QString why = QStringLiteral("%1, argument %2: a text of %3 bytes, more than the %4 it may hold")
                                .arg(member)
                                .arg(i + 1)
                                .arg(bytes)
                                .arg(most);
        Log::instance()->info(QStringLiteral("NpScriptObject: refused: ") + why);
        NpGlue::setException(object, why);
        return false;
    }
    return true;
}

} // namespace

bool NpScriptObject::invoke(
    NPObject *object, NPIdentifier name, const NPVariant *args, uint32_t argCount, NPVariant *result)
{
    // Void from the start, so each early return leaves the browser a defined result.
    result->type = NPVariantType_Void;
    ScriptBridge *bridge = bridgeOf(object);
    if (!bridge) {
        NpGlue::setException(object, QStringLiteral("the plug-in is no longer on the page"));
        return false;
    }
    const QString method = NpGlue::identifierName(name);
    // Runs before toQVariant copies any text. The bound depends on the method, the number of
    // arguments and the position.
    if (!textsFit(object, method, args, argCount,
            [bridge, &method, argCount](int i) { return bridge->textLimit(method, int(argCount), i); }))
        return false;
    QVariantList values;
    for (uint32_t i = 0; i < argCount; ++i)
        values.append(NpGlue::toQVariant(args[i]));
    QVariant value;
    QString error;
    // The call may end in a nested event loop (a dialog), during which the
    // page may remove the element: the bridge guards its own target.
    if (!bridge->invoke(method, values, &value, &error)) {
        NpGlue::setException(object, error);
        return false;
    }
    // The bridge may be gone by now, so from here on only the local value is used.
    if (!NpGlue::toNPVariant(value, result)) {
        NpGlue::setException(object, QStringLiteral("out of memory"));
        return false;
    }
    return true;
}

// The object itself cannot be called like a function.
bool NpScriptObject::invokeDefault(NPObject *, const NPVariant *, uint32_t, NPVariant *result)
{
    result->type = NPVariantType_Void;
    return false;
}

bool NpScriptObject::hasProperty(NPObject *object, NPIdentifier name)
{
    ScriptBridge *bridge = bridgeOf(object);
    return bridge && bridge->hasProperty(NpGlue::identifierName(name));
}

// A detached object gives a plain false here, without the exception that invoke raises.
bool NpScriptObject::getProperty(NPObject *object, NPIdentifier name, NPVariant *result)
{
    result->type = NPVariantType_Void;
    ScriptBridge *bridge = bridgeOf(object);
    if (!bridge)
        return false;
    QVariant value;
    QString error;
    if (!bridge->readProperty(NpGlue::identifierName(name), &value, &error)) {
        NpGlue::setException(object, error);
        return false;
    }
    return NpGlue::toNPVariant(value, result);
}

bool NpScriptObject::setProperty(NPObject *object, NPIdentifier name, const NPVariant *value)
{
    ScriptBridge *bridge = bridgeOf(object);
    if (!bridge)
        return false;
    const QString property = NpGlue::identifierName(name);
    // One value is checked as an array of one, so the index handed to the limit function is
    // ignored.
    if (!textsFit(object, property, value, 1, [bridge, &property](int) { return bridge->propertyTextLimit(property); }))
        return false;
    QString error;
    if (!bridge->writeProperty(property, NpGlue::toQVariant(*value), &error)) {
        NpGlue::setException(object, error);
        return false;
    }
    return true;
}

// The members come from the bridge, and a script cannot delete them.
bool NpScriptObject::removeProperty(NPObject *, NPIdentifier)
{
    return false;
}

bool NpScriptObject::enumerate(NPObject *object, NPIdentifier **names, uint32_t *count)
{
    *names = nullptr;
    *count = 0;
    ScriptBridge *bridge = bridgeOf(object);
    if (!bridge)
        return false;
    const QStringList members = bridge->memberNames();
    // Having no members is a success, with a null array and a count of 0.
    if (members.isEmpty())
        return true;
    // The browser frees the array, so it has to come from the browser's allocator. With 8-byte
    // pointers, 5 names take 40 bytes.
    auto *ids = static_cast<NPIdentifier *>(NpGlue::memAlloc(uint32_t(members.size() * sizeof(NPIdentifier))));
    if (!ids)
        return false;
    for (int i = 0; i < members.size(); ++i)
        ids[i] = NpGlue::identifier(members.at(i).toUtf8().constData());
    *names = ids;
    *count = uint32_t(members.size());
    return true;
}

// The object does not work with "new" in a script.
bool NpScriptObject::construct(NPObject *, const NPVariant *, uint32_t, NPVariant *result)
{
    result->type = NPVariantType_Void;
    return false;
}
