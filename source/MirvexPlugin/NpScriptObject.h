#ifndef NPSCRIPTOBJECT_H
#define NPSCRIPTOBJECT_H

#include "npapi.h"

#include <QPointer>

class ScriptBridge;

// The object a page script holds for the plug-in element: a class of the
// browser's scripting runtime (version 3) whose methods and properties are
// those of a ScriptBridge.  A wrong argument count or type becomes an
// exception for the script and a false answer, never a crash.  The browser
// may keep the object after the instance is gone; it then answers nothing.
class NpScriptObject : public NPObject
{
public:
    // A new object with one reference, over bridge.
    static NPObject *create(NPP npp, ScriptBridge *bridge);
    // The bridge is gone: every later call answers false.
    static void detach(NPObject *object);

    static NPClass *npClass();

private:
    NpScriptObject() = default;
    static ScriptBridge *bridgeOf(NPObject *object);

    static NPObject *allocate(NPP npp, NPClass *aClass);
    static void deallocate(NPObject *object);
    static void invalidate(NPObject *object);
    static bool hasMethod(NPObject *object, NPIdentifier name);
    static bool invoke(NPObject *object, NPIdentifier name, const NPVariant *args, uint32_t argCount,
        NPVariant *result);
    static bool invokeDefault(NPObject *object, const NPVariant *args, uint32_t argCount, NPVariant *result);
    static bool hasProperty(NPObject *object, NPIdentifier name);
    static bool getProperty(NPObject *object, NPIdentifier name, NPVariant *result);
    static bool setProperty(NPObject *object, NPIdentifier name, const NPVariant *value);
    static bool removeProperty(NPObject *object, NPIdentifier name);
    static bool enumerate(NPObject *object, NPIdentifier **names, uint32_t *count);
    static bool construct(NPObject *object, const NPVariant *args, uint32_t argCount, NPVariant *result);

    QPointer<ScriptBridge> m_bridge;
};

#endif // NPSCRIPTOBJECT_H
