/* The browser plug-in interface (NPAPI with its scripting runtime) as the
 * plug-in and its test host use it: the public types, the variable numbers
 * and the two function tables.  Written for this project from the
 * interface's public description; Debian ships no headers for it.
 *
 * Both sides of the interface compile against this one file, so a layout
 * mistake would show as a mismatch between the host and the plug-in in the
 * tests.  The layouts follow the interface for Unix (X11) with GCC. */
#ifndef MIRVEX_NPAPI_H
#define MIRVEX_NPAPI_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version fields of both tables hold the major number in the high byte and the minor in the
   low one, so 0.27 is stored as 27. */
#define NP_VERSION_MAJOR 0
#define NP_VERSION_MINOR 27

/* Variables that carry pointers are marked on GCC 3 and later, Unix. */
#define NP_ABI_MASK 0x10000000

/* Passed as mode to newp: the plug-in sits inside a page, or fills the window with a document of
   its own. */
#define NP_EMBED 1
#define NP_FULL 2

/* The plug-in's newstream picks one through stype. NP_ASFILE delivers the data through write and
   then names a file in asfile; NP_ASFILEONLY skips the writes. */
#define NP_NORMAL 1
#define NP_SEEK 2
#define NP_ASFILE 3
#define NP_ASFILEONLY 4

/* One byte wide, and a different type from the bool of the scripting runtime; variables answered
   as NPBool need storage of this type. */
typedef unsigned char NPBool;
typedef int16_t NPError;
typedef int16_t NPReason;
typedef char *NPMIMEType;

/* Zero is success. These numbers pass between separately built binaries, so none may be
   renumbered. */
#define NPERR_NO_ERROR 0
#define NPERR_GENERIC_ERROR 1
#define NPERR_INVALID_INSTANCE_ERROR 2
#define NPERR_INVALID_FUNCTABLE_ERROR 3
#define NPERR_MODULE_LOAD_FAILED_ERROR 4
#define NPERR_OUT_OF_MEMORY_ERROR 5
#define NPERR_INVALID_PLUGIN_ERROR 6
#define NPERR_INVALID_PLUGIN_DIR_ERROR 7
#define NPERR_INCOMPATIBLE_VERSION_ERROR 8
#define NPERR_INVALID_PARAM 9
#define NPERR_INVALID_URL 10
#define NPERR_FILE_NOT_FOUND 11
#define NPERR_NO_DATA 12
#define NPERR_STREAM_NOT_SEEKABLE 13

/* Tells destroystream and urlnotify how a transfer ended; anything but NPRES_DONE means the data
   may be incomplete. */
#define NPRES_DONE 0
#define NPRES_NETWORK_ERR 1
#define NPRES_USER_BREAK 2

/* The address of this pair identifies one plug-in instance in calls both ways. Each side keeps its
   state in its own pointer and leaves the other's alone. */
typedef struct _NPP {
    void *pdata; /* the plug-in's */
    void *ndata; /* the browser's */
} NPP_t;
typedef NPP_t *NPP;

typedef struct _NPStream {
    void *pdata;
    void *ndata;
    const char *url;
    /* Length of the stream in bytes, or 0 when the browser does not know it, so 0 does not prove
       the stream empty. */
    uint32_t end;
    uint32_t lastmodified;
    /* The pointer given to geturlnotify or posturlnotify, which ties the stream to its request. */
    void *notifyData;
    const char *headers;
} NPStream;

/* A linked list of ranges ended by a null next. A negative offset counts from the end of the
   stream: offset -100 with length 100 asks for the last 100 bytes. */
typedef struct _NPByteRange {
    int32_t offset;
    uint32_t length;
    struct _NPByteRange *next;
} NPByteRange;

/* Carries state from a destroyed instance to a later one. The browser frees buf, so it must come
   from memalloc. */
typedef struct _NPSavedData {
    int32_t len;
    void *buf;
} NPSavedData;

/* Holds edges, not a size, and top comes before left. With left 10 and right 110 the width is 100. */
typedef struct _NPRect {
    uint16_t top;
    uint16_t left;
    uint16_t bottom;
    uint16_t right;
} NPRect;

typedef enum { NPWindowTypeWindow = 1, NPWindowTypeDrawable } NPWindowType;

typedef struct _NPWindow {
    /* The id itself is stored in the pointer's bits; convert it to an integer and never
       dereference it. */
    void *window; /* an X window id for a windowed plug-in on X11 */
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    NPRect clipRect;
    void *ws_info; /* NPSetWindowCallbackStruct* on X11 */
    NPWindowType type;
} NPWindow;

typedef struct _NPPrint {
    uint16_t mode;
    void *print; /* union of the full and embedded print records */
} NPPrint;

/* Asked of the plug-in through getvalue. The variable decides what ret_value points to: an NPBool
   for the Bool names, a const char * for the strings, an NPObject * for the scriptable object. */
typedef enum {
    NPPVpluginNameString = 1,
    NPPVpluginDescriptionString,
    NPPVpluginWindowBool,
    NPPVpluginTransparentBool,
    NPPVjavaClass,
    NPPVpluginWindowSize,
    NPPVpluginTimerInterval,
    /* The mask is part of the number: 10 becomes 0x1000000A, so comparing with a plain 10 fails. */
    NPPVpluginScriptableInstance = (10 | NP_ABI_MASK),
    NPPVpluginScriptableIID = 11,
    NPPVjavascriptPushCallerBool = 12,
    NPPVpluginKeepLibraryInMemory = 13,
    NPPVpluginNeedsXEmbed = 14,
    /* The caller receives a reference of its own, so the plug-in must retain the object each time
       it hands it out. */
    NPPVpluginScriptableNPObject = 15,
    NPPVformValue = 16,
    NPPVpluginUrlRequestsDisplayedBool = 17,
    NPPVpluginWantsAllNetworkStreams = 18,
    NPPVpluginNativeAccessibleAtkPlugId = 19,
    NPPVpluginCancelSrcStream = 20,
    NPPVsupportsAdvancedKeyHandling = 21,
    NPPVpluginUsesDOMForCursorBool = 22
} NPPVariable;

/* Asked of the browser through its getvalue. Unnumbered names count on from the one before, which
   makes NPNVisOfflineBool 6; inserting a name among them would shift the rest. */
typedef enum {
    NPNVxDisplay = 1,
    NPNVxtAppContext,
    NPNVnetscapeWindow,
    NPNVjavascriptEnabledBool,
    NPNVasdEnabledBool,
    NPNVisOfflineBool,
    NPNVserviceManager = (10 | NP_ABI_MASK),
    NPNVDOMElement = (11 | NP_ABI_MASK),
    NPNVDOMWindow = (12 | NP_ABI_MASK),
    NPNVToolkit = (13 | NP_ABI_MASK),
    NPNVSupportsXEmbedBool = 14,
    /* This object and the element object below come with a reference that the plug-in must
       release. */
    NPNVWindowNPObject = 15,
    NPNVPluginElementNPObject = 16,
    NPNVSupportsWindowless = 17,
    NPNVprivateModeBool = 18,
    NPNVsupportsAdvancedKeyHandling = 21,
    NPNVdocumentOrigin = 22
} NPNVariable;

/* Answers to NPNVToolkit. */
typedef enum { NPNVGtk12 = 1, NPNVGtk2 } NPNToolkitType;

/* ---- Scripting runtime ------------------------------------------------- */

typedef char NPUTF8;

/* UTF-8 text with a length; not terminated. */
typedef struct _NPString {
    /* Read exactly UTF8Length bytes. The length counts bytes, not characters: "naïve" has 5
       characters but a length of 6. */
    const NPUTF8 *UTF8Characters;
    uint32_t UTF8Length;
} NPString;

/* Declared ahead because the two refer to each other: an object points to its class, and the
   class's functions take objects. */
typedef struct NPObject NPObject;
typedef struct NPClass NPClass;

/* Void is a script's undefined and differs from null. Numbers have two tags, so code that expects
   a number must be ready for either. */
typedef enum {
    NPVariantType_Void,
    NPVariantType_Null,
    NPVariantType_Bool,
    NPVariantType_Int32,
    NPVariantType_Double,
    NPVariantType_String,
    NPVariantType_Object
} NPVariantType;

/* type says which union member is valid, so test it before reading value. A string or object in a
   result belongs to the receiver, which gives it up through releasevariantvalue; result strings
   must therefore be allocated with memalloc. */
typedef struct _NPVariant {
    NPVariantType type;
    union {
        bool boolValue;
        int32_t intValue;
        double doubleValue;
        NPString stringValue;
        NPObject *objectValue;
    } value;
} NPVariant;

/* Opaque, but equal names give equal identifiers for as long as the browser runs, so they can be
   compared directly and kept. */
typedef void *NPIdentifier;

typedef NPObject *(*NPAllocateFunctionPtr)(NPP npp, NPClass *aClass);
/* Runs when the last reference is released and must free what allocate made. */
typedef void (*NPDeallocateFunctionPtr)(NPObject *npobj);
/* Called when the plug-in instance goes while the object is still referenced. Scripts may hold the
   object longer, so it must drop its ties to the instance here. */
typedef void (*NPInvalidateFunctionPtr)(NPObject *npobj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject *npobj, NPIdentifier name);
/* The arguments belong to the caller: copy a string or retain an object to keep it after
   returning. Returning false reports failure. */
typedef bool (*NPInvokeFunctionPtr)(NPObject *npobj, NPIdentifier name, const NPVariant *args,
    uint32_t argCount, NPVariant *result);
typedef bool (*NPInvokeDefaultFunctionPtr)(
    NPObject *npobj, const NPVariant *args, uint32_t argCount, NPVariant *result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject *npobj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject *npobj, NPIdentifier name, NPVariant *result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject *npobj, NPIdentifier name, const NPVariant *value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject *npobj, NPIdentifier name);
/* The callee allocates the identifier array with memalloc, and the caller frees it with memfree. */
typedef bool (*NPEnumerationFunctionPtr)(NPObject *npobj, NPIdentifier **value, uint32_t *count);
typedef bool (*NPConstructFunctionPtr)(
    NPObject *npobj, const NPVariant *args, uint32_t argCount, NPVariant *result);

/* Version 2 of the class structure added enumerate and version 3 construct; a class that states a
   lower number does not offer them. */
#define NP_CLASS_STRUCT_VERSION 3

struct NPClass {
    uint32_t structVersion;
    NPAllocateFunctionPtr allocate;
    NPDeallocateFunctionPtr deallocate;
    NPInvalidateFunctionPtr invalidate;
    NPHasMethodFunctionPtr hasMethod;
    NPInvokeFunctionPtr invoke;
    NPInvokeDefaultFunctionPtr invokeDefault;
    NPHasPropertyFunctionPtr hasProperty;
    NPGetPropertyFunctionPtr getProperty;
    NPSetPropertyFunctionPtr setProperty;
    NPRemovePropertyFunctionPtr removeProperty;
    NPEnumerationFunctionPtr enumerate;
    NPConstructFunctionPtr construct;
};

/* An object with data of its own must begin with this header, so that one pointer serves both as
   NPObject and as the larger type. */
struct NPObject {
    NPClass *_class;
    /* Changed through retainobject and releaseobject; createobject starts it at 1. */
    uint32_t referenceCount;
};

/* ---- The plug-in's table (filled by NP_Initialize) --------------------- */

typedef NPError (*NPP_NewProcPtr)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc,
    char *argn[], char *argv[], NPSavedData *saved);
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData **save);
/* May come many times for one instance, on moves and resizes too, and with a null window id when
   the window is going away. */
typedef NPError (*NPP_SetWindowProcPtr)(NPP instance, NPWindow *window);
typedef NPError (*NPP_NewStreamProcPtr)(
    NPP instance, NPMIMEType type, NPStream *stream, NPBool seekable, uint16_t *stype);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP instance, NPStream *stream, NPReason reason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP instance, NPStream *stream, const char *fname);
/* Asked before write: the most bytes the plug-in will take now. Zero makes the browser try again
   later. */
typedef int32_t (*NPP_WriteReadyProcPtr)(NPP instance, NPStream *stream);
/* Returns the bytes consumed; a negative number ends the stream. If 1000 of 4096 bytes at offset 0
   are taken, the rest is offered again from offset 1000. */
typedef int32_t (*NPP_WriteProcPtr)(
    NPP instance, NPStream *stream, int32_t offset, int32_t len, void *buffer);
typedef void (*NPP_PrintProcPtr)(NPP instance, NPPrint *platformPrint);
typedef int16_t (*NPP_HandleEventProcPtr)(NPP instance, void *event);
typedef void (*NPP_URLNotifyProcPtr)(NPP instance, const char *url, NPReason reason, void *notifyData);
typedef NPError (*NPP_GetValueProcPtr)(NPP instance, NPPVariable variable, void *ret_value);
typedef NPError (*NPP_SetValueProcPtr)(NPP instance, NPNVariable variable, void *value);
typedef NPBool (*NPP_GotFocusPtr)(NPP instance, int direction);
typedef void (*NPP_LostFocusPtr)(NPP instance);
typedef void (*NPP_URLRedirectNotifyPtr)(NPP instance, const char *url, int32_t status, void *notifyData);
typedef NPError (*NPP_ClearSiteDataPtr)(const char *site, uint64_t flags, uint64_t maxAge);
typedef char **(*NPP_GetSitesWithDataPtr)(void);
typedef void (*NPP_DidCompositePtr)(NPP instance);

/* The order of members is the binary contract, so none may be moved or removed. On 64-bit systems
   the two 16-bit fields are padded to 8 bytes, which puts newp at offset 8. */
typedef struct _NPPluginFuncs {
    uint16_t size;
    uint16_t version;
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPP_SetWindowProcPtr setwindow;
    NPP_NewStreamProcPtr newstream;
    NPP_DestroyStreamProcPtr destroystream;
    NPP_StreamAsFileProcPtr asfile;
    NPP_WriteReadyProcPtr writeready;
    NPP_WriteProcPtr write;
    NPP_PrintProcPtr print;
    NPP_HandleEventProcPtr event;
    NPP_URLNotifyProcPtr urlnotify;
    /* Holds its place even where Java is not used; without it getvalue and all that follows would
       shift. */
    void *javaClass;
    NPP_GetValueProcPtr getvalue;
    NPP_SetValueProcPtr setvalue;
    NPP_GotFocusPtr gotfocus;
    NPP_LostFocusPtr lostfocus;
    NPP_URLRedirectNotifyPtr urlredirectnotify;
    NPP_ClearSiteDataPtr clearsitedata;
    NPP_GetSitesWithDataPtr getsiteswithdata;
    NPP_DidCompositePtr didComposite;
} NPPluginFuncs;

/* ---- The browser's table ----------------------------------------------- */

typedef NPError (*NPN_GetURLProcPtr)(NPP instance, const char *url, const char *window);
/* With file set, buf names a local file whose contents are posted; otherwise it holds the len
   bytes to post. */
typedef NPError (*NPN_PostURLProcPtr)(
    NPP instance, const char *url, const char *window, uint32_t len, const char *buf, NPBool file);
typedef NPError (*NPN_RequestReadProcPtr)(NPStream *stream, NPByteRange *rangeList);
typedef NPError (*NPN_NewStreamProcPtr)(
    NPP instance, NPMIMEType type, const char *window, NPStream **stream);
typedef int32_t (*NPN_WriteProcPtr)(NPP instance, NPStream *stream, int32_t len, void *buffer);
typedef NPError (*NPN_DestroyStreamProcPtr)(NPP instance, NPStream *stream, NPReason reason);
typedef void (*NPN_StatusProcPtr)(NPP instance, const char *message);
typedef const char *(*NPN_UserAgentProcPtr)(NPP instance);
/* Memory that one side allocates and the other frees must go through this pair, since the two may
   not share a C library heap. */
typedef void *(*NPN_MemAllocProcPtr)(uint32_t size);
typedef void (*NPN_MemFreeProcPtr)(void *ptr);
typedef uint32_t (*NPN_MemFlushProcPtr)(uint32_t size);
typedef void (*NPN_ReloadPluginsProcPtr)(NPBool reloadPages);
typedef void *(*NPN_GetJavaEnvProcPtr)(void);
typedef void *(*NPN_GetJavaPeerProcPtr)(NPP instance);
/* A request accepted here is answered later by the plug-in's urlnotify, with notifyData unchanged. */
typedef NPError (*NPN_GetURLNotifyProcPtr)(
    NPP instance, const char *url, const char *window, void *notifyData);
typedef NPError (*NPN_PostURLNotifyProcPtr)(NPP instance, const char *url, const char *window,
    uint32_t len, const char *buf, NPBool file, void *notifyData);
typedef NPError (*NPN_GetValueProcPtr)(NPP instance, NPNVariable variable, void *ret_value);
typedef NPError (*NPN_SetValueProcPtr)(NPP instance, NPPVariable variable, void *value);
typedef void (*NPN_InvalidateRectProcPtr)(NPP instance, NPRect *rect);
typedef void (*NPN_InvalidateRegionProcPtr)(NPP instance, void *region);
typedef void (*NPN_ForceRedrawProcPtr)(NPP instance);
typedef NPIdentifier (*NPN_GetStringIdentifierProcPtr)(const NPUTF8 *name);
typedef void (*NPN_GetStringIdentifiersProcPtr)(
    const NPUTF8 **names, int32_t nameCount, NPIdentifier *identifiers);
typedef NPIdentifier (*NPN_GetIntIdentifierProcPtr)(int32_t intid);
typedef bool (*NPN_IdentifierIsStringProcPtr)(NPIdentifier identifier);
/* Returns a copy that the caller frees with memfree, or null for an integer identifier. */
typedef NPUTF8 *(*NPN_UTF8FromIdentifierProcPtr)(NPIdentifier identifier);
typedef int32_t (*NPN_IntFromIdentifierProcPtr)(NPIdentifier identifier);
typedef NPObject *(*NPN_CreateObjectProcPtr)(NPP npp, NPClass *aClass);
typedef NPObject *(*NPN_RetainObjectProcPtr)(NPObject *obj);
typedef void (*NPN_ReleaseObjectProcPtr)(NPObject *obj);
/* On success the caller owns result and must pass it to releasevariantvalue once it is done. */
typedef bool (*NPN_InvokeProcPtr)(NPP npp, NPObject *obj, NPIdentifier methodName,
    const NPVariant *args, uint32_t argCount, NPVariant *result);
typedef bool (*NPN_InvokeDefaultProcPtr)(
    NPP npp, NPObject *obj, const NPVariant *args, uint32_t argCount, NPVariant *result);
typedef bool (*NPN_EvaluateProcPtr)(NPP npp, NPObject *obj, NPString *script, NPVariant *result);
typedef bool (*NPN_GetPropertyProcPtr)(
    NPP npp, NPObject *obj, NPIdentifier propertyName, NPVariant *result);
typedef bool (*NPN_SetPropertyProcPtr)(
    NPP npp, NPObject *obj, NPIdentifier propertyName, const NPVariant *value);
typedef bool (*NPN_RemovePropertyProcPtr)(NPP npp, NPObject *obj, NPIdentifier propertyName);
typedef bool (*NPN_HasPropertyProcPtr)(NPP npp, NPObject *obj, NPIdentifier propertyName);
typedef bool (*NPN_HasMethodProcPtr)(NPP npp, NPObject *obj, NPIdentifier propertyName);
typedef void (*NPN_ReleaseVariantValueProcPtr)(NPVariant *variant);
typedef void (*NPN_SetExceptionProcPtr)(NPObject *obj, const NPUTF8 *message);
/* Each push needs a matching pop, or the changed popup state stays in force. */
typedef void (*NPN_PushPopupsEnabledStateProcPtr)(NPP npp, NPBool enabled);
typedef void (*NPN_PopPopupsEnabledStateProcPtr)(NPP npp);
typedef bool (*NPN_EnumerateProcPtr)(
    NPP npp, NPObject *obj, NPIdentifier **identifier, uint32_t *count);
/* Meant for worker threads: func runs later on the browser's main thread, where the other calls of
   this table belong. */
typedef void (*NPN_PluginThreadAsyncCallProcPtr)(NPP instance, void (*func)(void *), void *userData);
typedef bool (*NPN_ConstructProcPtr)(
    NPP npp, NPObject *obj, const NPVariant *args, uint32_t argCount, NPVariant *result);

/* An older browser fills a shorter table. Check that a member lies within size, and that its
   pointer is set, before calling it. */
typedef struct _NPNetscapeFuncs {
    uint16_t size;
    uint16_t version;
    NPN_GetURLProcPtr geturl;
    NPN_PostURLProcPtr posturl;
    NPN_RequestReadProcPtr requestread;
    NPN_NewStreamProcPtr newstream;
    NPN_WriteProcPtr write;
    NPN_DestroyStreamProcPtr destroystream;
    NPN_StatusProcPtr status;
    NPN_UserAgentProcPtr uagent;
    NPN_MemAllocProcPtr memalloc;
    NPN_MemFreeProcPtr memfree;
    NPN_MemFlushProcPtr memflush;
    NPN_ReloadPluginsProcPtr reloadplugins;
    NPN_GetJavaEnvProcPtr getJavaEnv;
    NPN_GetJavaPeerProcPtr getJavaPeer;
    NPN_GetURLNotifyProcPtr geturlnotify;
    NPN_PostURLNotifyProcPtr posturlnotify;
    NPN_GetValueProcPtr getvalue;
    NPN_SetValueProcPtr setvalue;
    NPN_InvalidateRectProcPtr invalidaterect;
    NPN_InvalidateRegionProcPtr invalidateregion;
    NPN_ForceRedrawProcPtr forceredraw;
    NPN_GetStringIdentifierProcPtr getstringidentifier;
    NPN_GetStringIdentifiersProcPtr getstringidentifiers;
    NPN_GetIntIdentifierProcPtr getintidentifier;
    NPN_IdentifierIsStringProcPtr identifierisstring;
    NPN_UTF8FromIdentifierProcPtr utf8fromidentifier;
    NPN_IntFromIdentifierProcPtr intfromidentifier;
    NPN_CreateObjectProcPtr createobject;
    NPN_RetainObjectProcPtr retainobject;
    NPN_ReleaseObjectProcPtr releaseobject;
    NPN_InvokeProcPtr invoke;
    NPN_InvokeDefaultProcPtr invokeDefault;
    NPN_EvaluateProcPtr evaluate;
    NPN_GetPropertyProcPtr getproperty;
    NPN_SetPropertyProcPtr setproperty;
    NPN_RemovePropertyProcPtr removeproperty;
    NPN_HasPropertyProcPtr hasproperty;
    NPN_HasMethodProcPtr hasmethod;
    NPN_ReleaseVariantValueProcPtr releasevariantvalue;
    NPN_SetExceptionProcPtr setexception;
    NPN_PushPopupsEnabledStateProcPtr pushpopupsenabledstate;
    NPN_PopPopupsEnabledStateProcPtr poppopupsenabledstate;
    NPN_EnumerateProcPtr enumerate;
    NPN_PluginThreadAsyncCallProcPtr pluginthreadasynccall;
    NPN_ConstructProcPtr construct;
} NPNetscapeFuncs;

/* Versions of the browser's table from which a member may be used. */
#define NPVERS_HAS_NPRUNTIME_SCRIPTING 14
/* Compared with the minor version: a browser at 18 has enumerate but not yet
   pluginthreadasynccall. */
#define NPVERS_HAS_PLUGIN_THREAD_ASYNC_CALL 19
#define NPVERS_HAS_NPOBJECT_ENUM 18

/* ---- Entry points of a plug-in library on Unix ------------------------- */

typedef NPError (*NP_InitializeFunc)(NPNetscapeFuncs *browser, NPPluginFuncs *plugin);
typedef NPError (*NP_ShutdownFunc)(void);
/* May be called before NP_Initialize, so the answer cannot depend on the browser's table. */
typedef const char *(*NP_GetMIMEDescriptionFunc)(void);
/* Answers for the library as a whole, such as its name and description, so no instance is passed. */
typedef NPError (*NP_GetValueFunc)(void *future, NPPVariable variable, void *value);

#ifdef __cplusplus
}
#endif

#endif /* MIRVEX_NPAPI_H */
