/*
 * Connects the browser's plug-in interface to the plug-in's instances. NP_Initialize copies the
 * browser's function table into s_browser and fills in the plug-in's own table; until then the
 * wrappers have no browser to call. A new object passes the type, host and origin checks before
 * its NpInstance is stored in npp->pdata, where later calls find it. The wrappers go through the
 * copied table and test a member before using it. Shutdown clears the copy but keeps the
 * application object.
 */
#include "NpGlue.h"

#include "Log.h"
#include "MXOpenGlChoice.h"
#include "MXPluginAccess.h"
#include "MirvexPlugin.h"
#include "NpInstance.h"

#include <QApplication>
#include <QMetaClassInfo>

#include <cstddef>
#include <cstring>

// C linkage keeps the plain names the browser looks up, and default visibility exports them even
// when the library is built with hidden symbols.
#define NP_EXPORT(type) extern "C" __attribute__((visibility("default"))) type

namespace {

// A copy of the browser's table, not a pointer to it; whatever the browser's table did not cover
// stays zero.
NPNetscapeFuncs s_browser;
// True from a successful initialize until shutdown; BROWSER_HAS tests it before it looks at the
// table.
bool s_haveBrowser = false;

// The toolkit keeps pointers to these for the life of its application.
int s_argc = 1;
char s_arg0[] = "MirvexPlugin";
char *s_argv[] = {s_arg0, nullptr};

// Set while the plug-in's first window is not made yet (see windowMade).
MXOpenGlChoice *s_openGl = nullptr;

// getPluginValue hands out the addresses of these two arrays, so they need static storage.
const char kPluginName[] = "MirvexPlugin Qt-based Plugin";
const char kPluginDescription[] = "A Qt-based LiveConnected plug-in that does nothing";

// The members of the browser's table up to `member` are present.
#define BROWSER_HAS(member)                                                                        \
    (s_haveBrowser && s_browser.size >= offsetof(NPNetscapeFuncs, member) + sizeof(s_browser.member) \
        && s_browser.member)

// The type part ("application/mirvex") of each of our MIME entries.
bool isOurType(const char *type)
{
    if (!type)
        return false;
    // Entries are separated by ';' and the type ends at the first ':', so an entry "a/b:ext:Text"
    // is compared as "a/b". The comparison is exact, including case.
    const QStringList entries = QString::fromLatin1(NpGlue::mimeDescription()).split(QLatin1Char(';'));
    for (const QString &entry : entries) {
        if (entry.section(QLatin1Char(':'), 0, 0) == QLatin1String(type))
            return true;
    }
    return false;
}

// The widget is reparented into the browser's X window, which only works
// with XEmbed; its events need the GLib loop, which a GTK 2 browser runs.
bool browserCanHost(NPP npp)
{
    // A member counts as present when the table's size reaches past its end and its pointer is
    // set, so a shorter table is refused here instead of being read beyond its end.
    if (!BROWSER_HAS(getvalue))
        return false;
    NPBool xembed = false;
    // The flag starts false, so a browser that reports success without filling it in is treated as
    // having no XEmbed.
    if (s_browser.getvalue(npp, NPNVSupportsXEmbedBool, &xembed) != NPERR_NO_ERROR || !xembed)
        return false;
    int toolkit = 0;
    return s_browser.getvalue(npp, NPNVToolkit, &toolkit) == NPERR_NO_ERROR && toolkit == NPNVGtk2;
}

// Called by newInstance only after the type and the host were accepted, so an object refused for
// either does not start Qt. If the process already has a Qt application, that one is used and
// s_openGl stays null.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Nothing here draws with OpenGL: without the choice Qt would load Mesa
    // into the browser's process with the plug-in's first window.
    s_openGl = new MXOpenGlChoice("Orvanta", "Mirvex");
    // The pointer is not kept because Qt holds it as QCoreApplication::instance(). The OpenGL
    // choice above has to exist before this line to affect the start of the toolkit.
    new QApplication(s_argc, s_argv);
}

// Null for a null npp, and also while pdata is null: before creation, after a refusal and after
// destruction.
NpInstance *instanceOf(NPP npp)
{
    return npp ? static_cast<NpInstance *>(npp->pdata) : nullptr;
}

} // namespace

// The pointer leads to s_browser itself, which shutdown zeroes, so fetch it anew for each use.
// Users of the raw table test the members they call.
const NPNetscapeFuncs *NpGlue::browser()
{
    return s_haveBrowser ? &s_browser : nullptr;
}

// A block from here goes back through memFree or passes to the browser; it must not meet delete or
// free().
void *NpGlue::memAlloc(uint32_t size)
{
    return BROWSER_HAS(memalloc) ? s_browser.memalloc(size) : nullptr;
}

void NpGlue::memFree(void *block)
{
    if (block && BROWSER_HAS(memfree))
        s_browser.memfree(block);
}

// The browser interns identifiers and keeps them, so the result is not freed.
NPIdentifier NpGlue::identifier(const char *name)
{
    return BROWSER_HAS(getstringidentifier) ? s_browser.getstringidentifier(name) : nullptr;
}

// An identifier may also stand for an integer index, as in element[0]; that gives a null QString,
// as does a null identifier.
QString NpGlue::identifierName(NPIdentifier id)
{
    if (!id || !BROWSER_HAS(utf8fromidentifier) || !BROWSER_HAS(identifierisstring)
        || !s_browser.identifierisstring(id))
        return QString();
    NPUTF8 *utf8 = s_browser.utf8fromidentifier(id);
    const QString name = QString::fromUtf8(utf8);
    // The browser allocated this text for the caller, so it goes back to the browser's allocator
    // once QString has its copy.
    memFree(utf8);
    return name;
}

void NpGlue::releaseObject(NPObject *object)
{
    if (object && BROWSER_HAS(releaseobject))
        s_browser.releaseobject(object);
}

// Releases what the variant holds, a text or an object reference, but not the NPVariant itself;
// callers therefore pass the address of a local.
void NpGlue::releaseVariant(NPVariant *value)
{
    if (value && BROWSER_HAS(releasevariantvalue))
        s_browser.releasevariantvalue(value);
}

// The temporary UTF-8 array lives until the end of the full statement, so the pointer stays valid
// throughout the browser's call.
void NpGlue::setException(NPObject *object, const QString &message)
{
    if (BROWSER_HAS(setexception))
        s_browser.setexception(object, message.toUtf8().constData());
}

QVariant NpGlue::toQVariant(const NPVariant &value)
{
    switch (value.type) {
    case NPVariantType_Bool:
        return QVariant(bool(value.value.boolValue));
    case NPVariantType_Int32:
        return QVariant(int(value.value.intValue));
    case NPVariantType_Double:
        return QVariant(value.value.doubleValue);
    case NPVariantType_String: {
        // Counted UTF-8, not terminated: the length is all there is.
        const NPString &s = value.value.stringValue;
        // An empty text becomes a valid QVariant with a non-null empty QString, so it stays
        // distinct from the invalid QVariant that void and null give.
        if (!s.UTF8Characters || s.UTF8Length == 0)
            return QVariant(QString(QLatin1String("")));
        return QVariant(QString::fromUtf8(s.UTF8Characters, int(s.UTF8Length)));
    }
    default:
        return QVariant();
    }
}

// Types without a case count as success and leave void: a qint64 value, for example, reaches the
// script as undefined. The old content of out is overwritten without being released, so pass a
// variant that owns nothing.
bool NpGlue::toNPVariant(const QVariant &value, NPVariant *out)
{
    out->type = NPVariantType_Void;
    out->value.objectValue = nullptr;
    switch (value.userType()) {
    case QMetaType::Bool:
        out->type = NPVariantType_Bool;
        out->value.boolValue = value.toBool();
        return true;
    case QMetaType::Int:
        out->type = NPVariantType_Int32;
        out->value.intValue = value.toInt();
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        out->type = NPVariantType_Double;
        out->value.doubleValue = value.toDouble();
        return true;
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        // One byte at least: some allocators answer null for nothing.
        auto *chars = static_cast<char *>(memAlloc(uint32_t(qMax(utf8.size(), 1))));
        if (!chars)
            return false;
        std::memcpy(chars, utf8.constData(), size_t(utf8.size()));
        // The type changes only once the memory is there; after a failed allocation the variant is
        // still void and can be released like any other.
        out->type = NPVariantType_String;
        out->value.stringValue.UTF8Characters = chars;
        out->value.stringValue.UTF8Length = uint32_t(utf8.size());
        return true;
    }
    default:
        return true;
    }
}

// Walks from the window object to its location and from there to href. The browser returns the
// window with a reference for the caller, hence the release at the end.
QString NpGlue::pageAddress(NPP npp)
{
    if (!BROWSER_HAS(getvalue) || !BROWSER_HAS(getproperty))
        return QString();
    NPObject *window = nullptr;
    if (s_browser.getvalue(npp, NPNVWindowNPObject, &window) != NPERR_NO_ERROR || !window)
        return QString();
    QString address;
    NPVariant location;
    // Void before the call, so the release further down has nothing to free if getproperty fails
    // without writing a result.
    location.type = NPVariantType_Void;
    if (s_browser.getproperty(npp, window, identifier("location"), &location)
        && location.type == NPVariantType_Object && location.value.objectValue) {
        NPVariant href;
        href.type = NPVariantType_Void;
        if (s_browser.getproperty(npp, location.value.objectValue, identifier("href"), &href)
            && href.type == NPVariantType_String)
            address = toQVariant(href).toString();
        releaseVariant(&href);
    }
    releaseVariant(&location);
    releaseObject(window);
    return address;
}

// The checks run in order of type, host and origin, and Qt starts only before the last one. The
// widget gets no window here; that waits for setWindow.
NPError NpGlue::newInstance(NPMIMEType type, NPP npp, uint16_t, int16_t, char *[], char *[], NPSavedData *)
{
    if (!npp)
        return NPERR_INVALID_INSTANCE_ERROR;
    // Cleared first, so that after any refusal below instanceOf finds nothing and later calls on
    // npp are answered with an invalid instance.
    npp->pdata = nullptr;
    if (!isOurType(type))
        return NPERR_INVALID_PLUGIN_ERROR;
    if (!browserCanHost(npp))
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    ensureApplication();

    const MXPluginAccess access = MXPluginAccess::fromIni(MXPluginAccess::programIniPath());
    // An address the browser cannot tell arrives as an empty string and is put to the origin rule
    // like any other.
    const QString address = pageAddress(npp);
    if (!access.isOriginAllowed(address)) {
        // The page's origin only: its full address may carry a session.
        Log::instance()->info(QStringLiteral("MirvexPlugin refused the page of origin \"%1\": "
                                             "not listed in [Plugin] origins of %2")
                                  .arg(MXPluginAccess::originOf(address), MXPluginAccess::programIniPath()));
        return NPERR_GENERIC_ERROR;
    }
    auto *instance = new NpInstance(npp);
    npp->pdata = instance;
    return NPERR_NO_ERROR;
}

NPError NpGlue::destroyInstance(NPP npp, NPSavedData **save)
{
    // No state is handed over for a later instance of the same object.
    if (save)
        *save = nullptr;
    NpInstance *instance = instanceOf(npp);
    if (!instance)
        return NPERR_INVALID_INSTANCE_ERROR;
    // Cleared before the delete, so a call that arrives for npp while the destructor runs finds no
    // instance, and a second destroy does not delete twice.
    npp->pdata = nullptr;
    delete instance;
    return NPERR_NO_ERROR;
}

NPError NpGlue::setWindow(NPP npp, NPWindow *window)
{
    NpInstance *instance = instanceOf(npp);
    if (!instance)
        return NPERR_INVALID_INSTANCE_ERROR;
    return instance->setWindow(window);
}

// What value points to depends on the variable: a const char * for name and description, an NPBool
// for XEmbed, an NPObject * for the script object, a char * for the form value. The first three
// are answered without an instance, even for a null npp.
NPError NpGlue::getValue(NPP npp, NPPVariable variable, void *value)
{
    if (!value)
        return NPERR_INVALID_PARAM;
    switch (variable) {
    case NPPVpluginNameString:
    case NPPVpluginDescriptionString:
        return getPluginValue(variable, value);
    case NPPVpluginNeedsXEmbed:
        *static_cast<NPBool *>(value) = true;
        return NPERR_NO_ERROR;
    default:
        break;
    }
    NpInstance *instance = instanceOf(npp);
    if (!instance)
        return NPERR_INVALID_INSTANCE_ERROR;
    if (variable == NPPVpluginScriptableNPObject) {
        NPObject *object = instance->scriptObjectForBrowser();
        *static_cast<NPObject **>(value) = object;
        return object ? NPERR_NO_ERROR : NPERR_OUT_OF_MEMORY_ERROR;
    }
    if (variable == NPPVformValue) {
        char *text = instance->formValue();
        *static_cast<char **>(value) = text;
        return text ? NPERR_NO_ERROR : NPERR_OUT_OF_MEMORY_ERROR;
    }
    return NPERR_INVALID_PARAM;
}

// --- Library entry points -----------------------------------------------------

namespace {

// Every stream is turned down at its start; the stream functions below only fill the remaining
// places of the table.
NPError streamRefused(NPP, NPMIMEType, NPStream *, NPBool, uint16_t *)
{
    return NPERR_GENERIC_ERROR;
}

NPError streamDestroyed(NPP, NPStream *, NPReason)
{
    return NPERR_NO_ERROR;
}

// Zero tells the browser that no bytes can be taken now.
int32_t nothingToRead(NPP, NPStream *)
{
    return 0;
}

// A negative count is the interface's way to report an error on the stream.
int32_t writeRefused(NPP, NPStream *, int32_t, int32_t, void *)
{
    return -1;
}

NPError valueNotSet(NPP, NPNVariable, void *)
{
    return NPERR_GENERIC_ERROR;
}

} // namespace

// The version holds the major number in its high byte and the minor in the low one: 27 is major 0,
// minor 27. Only a newer major is refused. The size tests make sure that the members written below
// lie inside the browser's plug-in table, and a refusal returns before either table is touched.
NPError NpGlue::initialize(NPNetscapeFuncs *browserFuncs, NPPluginFuncs *plugin)
{
    if (!browserFuncs || !plugin)
        return NPERR_INVALID_FUNCTABLE_ERROR;
    if ((browserFuncs->version >> 8) > NP_VERSION_MAJOR)
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    // Calls into the table go as far as the scripting members.
    if (browserFuncs->size < offsetof(NPNetscapeFuncs, pushpopupsenabledstate)
        || plugin->size < offsetof(NPPluginFuncs, gotfocus))
        return NPERR_INVALID_FUNCTABLE_ERROR;

    std::memset(&s_browser, 0, sizeof(s_browser));
    // Copies the smaller of the two sizes: a longer browser table is cut to the members known
    // here, a shorter one leaves null pointers from the memset, which BROWSER_HAS reports as
    // missing.
    std::memcpy(&s_browser, browserFuncs, qMin<size_t>(browserFuncs->size, sizeof(s_browser)));
    s_haveBrowser = true;

    // plugin->size is left as the browser set it.
    plugin->version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    plugin->newp = &NpGlue::newInstance;
    plugin->destroy = &NpGlue::destroyInstance;
    plugin->setwindow = &NpGlue::setWindow;
    plugin->newstream = &streamRefused;
    plugin->destroystream = &streamDestroyed;
    // Null entries here and below mean the plug-in does not offer that call.
    plugin->asfile = nullptr;
    plugin->writeready = &nothingToRead;
    plugin->write = &writeRefused;
    plugin->print = nullptr;
    plugin->event = nullptr;
    plugin->urlnotify = nullptr;
    plugin->javaClass = nullptr;
    plugin->getvalue = &NpGlue::getValue;
    plugin->setvalue = &valueNotSet;
    return NPERR_NO_ERROR;
}

NPError NpGlue::shutdown()
{
    // The application object stays: the toolkit cannot be started twice in
    // one process, and the library stays loaded (linked "nodelete").
    s_haveBrowser = false;
    std::memset(&s_browser, 0, sizeof(s_browser));
    // Matters when the application was started but no window was ever made; otherwise s_openGl is
    // already null and nothing happens.
    windowMade();
    return NPERR_NO_ERROR;
}

// Called at the first real setWindow of an instance and at shutdown. Only the first call after
// ensureApplication made the choice finds s_openGl set; resetting the pointer turns later calls
// into no-ops.
void NpGlue::windowMade()
{
    if (!s_openGl)
        return;
    s_openGl->restoreEnvironment();
    delete s_openGl;
    s_openGl = nullptr;
}

// Reads the class info "MIME" from static meta data, so it works before NP_Initialize and without
// an application object. The browser and isOurType share this one source. The caller must not free
// the result.
const char *NpGlue::mimeDescription()
{
    const QMetaObject &meta = MirvexPlugin::staticMetaObject;
    const int index = meta.indexOfClassInfo("MIME");
    return index < 0 ? "" : meta.classInfo(index).value();
}

// Needs neither an instance nor a browser table, so both NP_GetValue and getValue can use it.
NPError NpGlue::getPluginValue(NPPVariable variable, void *value)
{
    if (!value)
        return NPERR_INVALID_PARAM;
    switch (variable) {
    case NPPVpluginNameString:
        *static_cast<const char **>(value) = kPluginName;
        return NPERR_NO_ERROR;
    case NPPVpluginDescriptionString:
        *static_cast<const char **>(value) = kPluginDescription;
        return NPERR_NO_ERROR;
    default:
        return NPERR_INVALID_PARAM;
    }
}

// On Unix the browser passes both tables in this one call; there is no separate call for the
// plug-in's table.
NP_EXPORT(NPError) NP_Initialize(NPNetscapeFuncs *browser, NPPluginFuncs *plugin)
{
    return NpGlue::initialize(browser, plugin);
}

NP_EXPORT(NPError) NP_Shutdown(void)
{
    return NpGlue::shutdown();
}

// Browsers ask for this while scanning for plug-ins, before NP_Initialize.
NP_EXPORT(const char *) NP_GetMIMEDescription(void)
{
    return NpGlue::mimeDescription();
}

NP_EXPORT(NPError) NP_GetValue(void *, NPPVariable variable, void *value)
{
    return NpGlue::getPluginValue(variable, value);
}
