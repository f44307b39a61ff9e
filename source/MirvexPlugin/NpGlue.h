#ifndef NPGLUE_H
#define NPGLUE_H

#include "npapi.h"

#include <QString>
#include <QVariant>

// The browser side of the plug-in: the library's entry points (NP_*), the
// plug-in's instance functions (NPP_*) and small wrappers over the
// browser's table that the rest of the plug-in calls.
//
// The browser loads the library, calls NP_Initialize with its table, then
// NPP_New for every object of our type on a page, NPP_SetWindow with the
// X window to draw in, NPP_GetValue for the script object, and NPP_Destroy
// when the object goes.  The toolkit's application object is created by
// the first NPP_New and kept for the life of the process: Debian's Qt runs
// its events on the GLib main loop, which is the browser's own.
class NpGlue
{
public:
    // The browser's table; null outside NP_Initialize ... NP_Shutdown.
    static const NPNetscapeFuncs *browser();

    // Wrappers over the browser's table; each is safe without a browser
    // (answering null, false or nothing).
    static void *memAlloc(uint32_t size);
    static void memFree(void *block);
    static NPIdentifier identifier(const char *name);
    static QString identifierName(NPIdentifier id);
    static void releaseObject(NPObject *object);
    static void releaseVariant(NPVariant *value);
    static void setException(NPObject *object, const QString &message);

    // A script value as a QVariant (bool, int, double, text; anything else
    // gives an invalid QVariant, which no argument type accepts).
    static QVariant toQVariant(const NPVariant &value);
    // A QVariant as a script value; a text is copied into memory from the
    // browser's allocator, which the receiver frees.  false when memory ran
    // out (value is then void).
    static bool toNPVariant(const QVariant &value, NPVariant *out);

    // The address of the page that holds the instance (window.location.href);
    // empty when the browser cannot tell.
    static QString pageAddress(NPP npp);

    static NPError newInstance(NPMIMEType type, NPP npp, uint16_t mode, int16_t argc, char *argn[],
        char *argv[], NPSavedData *saved);
    static NPError destroyInstance(NPP npp, NPSavedData **save);
    static NPError setWindow(NPP npp, NPWindow *window);
    static NPError getValue(NPP npp, NPPVariable variable, void *value);

    static NPError initialize(NPNetscapeFuncs *browser, NPPluginFuncs *plugin);
    static NPError shutdown();
    // The first native window exists: Qt has read the environment it
    // needed, so the browser gets back the one the user gave.
    static void windowMade();
    static const char *mimeDescription();
    static NPError getPluginValue(NPPVariable variable, void *value);
};

#endif // NPGLUE_H
