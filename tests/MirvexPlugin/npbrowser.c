/*
 * Plays the browser's side of NPAPI inside the test process: npb_load opens the plug-in library
 * and passes it the table from npb_table, and the plug-in then calls back into the static
 * functions here. Script calls go the other way, from npb_invoke, npb_get and npb_set through the
 * class of the plug-in's object. Identifiers, page objects, recorded events, exceptions and the
 * live counters are file-level state, so they carry over from one instance to the next. Leak
 * counts have to be read before npb_release_browser_objects, since that call lowers the object
 * count itself and frees every identifier.
 */
#define _GNU_SOURCE
#include "npbrowser.h"

#include <dirent.h>
#include <dlfcn.h>
#include <ftw.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* ---- Memory ------------------------------------------------------------ */

static int s_liveBlocks = 0;

static void *mem_alloc(uint32_t size)
{
    /* A request for 0 bytes asks malloc for 1, so it still yields a block that is counted and must
       be given back, and NULL is left to mean failure. */
    void *block = malloc(size ? size : 1);
    if (block)
        ++s_liveBlocks;
    return block;
}

static void mem_free(void *block)
{
    if (!block)
        return;
    /* The block must come from mem_alloc; memory from plain malloc or strdup would pull the
       counter below the true number. */
    --s_liveBlocks;
    free(block);
}

static uint32_t mem_flush(uint32_t size)
{
    (void)size;
    return 0;
}

static char *copy_text(const char *text)
{
    size_t n = strlen(text);
    char *copy = mem_alloc((uint32_t)n + 1);
    if (copy)
        memcpy(copy, text, n + 1);
    return copy;
}

/* ---- Identifiers ------------------------------------------------------- */

typedef struct NpbId {
    int isString;
    char *name;
    int32_t value;
    struct NpbId *next;
} NpbId;

static NpbId *s_ids = NULL;

/* Interns the name: the list is searched first, so equal names give the same pointer and
   identifiers can be compared by address. The text is duplicated, so the caller's buffer may go
   away afterwards. */
static NPIdentifier string_identifier(const NPUTF8 *name)
{
    if (!name)
        return NULL;
    for (NpbId *id = s_ids; id; id = id->next) {
        if (id->isString && strcmp(id->name, name) == 0)
            return id;
    }
    NpbId *id = calloc(1, sizeof(NpbId));
    id->isString = 1;
    id->name = strdup(name);
    id->next = s_ids;
    s_ids = id;
    return id;
}

static void string_identifiers(const NPUTF8 **names, int32_t count, NPIdentifier *ids)
{
    for (int32_t i = 0; i < count; ++i)
        ids[i] = string_identifier(names[i]);
}

static NPIdentifier int_identifier(int32_t value)
{
    for (NpbId *id = s_ids; id; id = id->next) {
        /* Names and numbers share one list, so the kind is tested too; the string "5" and the
           number 5 stay two different identifiers. */
        if (!id->isString && id->value == value)
            return id;
    }
    NpbId *id = calloc(1, sizeof(NpbId));
    id->value = value;
    id->next = s_ids;
    s_ids = id;
    return id;
}

static bool identifier_is_string(NPIdentifier identifier)
{
    return identifier && ((NpbId *)identifier)->isString;
}

static NPUTF8 *utf8_from_identifier(NPIdentifier identifier)
{
    /* The caller owns this copy and gives it back through memfree; until then it shows in
       npb_live_blocks. */
    return identifier_is_string(identifier) ? copy_text(((NpbId *)identifier)->name) : NULL;
}

static int32_t int_from_identifier(NPIdentifier identifier)
{
    return identifier && !identifier_is_string(identifier) ? ((NpbId *)identifier)->value : 0;
}

static const char *id_name(NPIdentifier identifier)
{
    /* Borrowed text that lives as long as the identifier. Numbers and null give an empty string,
       so comparisons with "href" or "On" simply fail, without a null test in each handler. */
    return identifier_is_string(identifier) ? ((NpbId *)identifier)->name : "";
}

/* ---- Objects ----------------------------------------------------------- */

static int s_liveObjects = 0;

/* Uses the class's allocator when there is one, so that a class can make a larger structure
   beginning with NPObject; otherwise a zeroed plain NPObject is made. Class and count are set
   afterwards and overwrite what the allocator put there. The one reference belongs to the caller. */
static NPObject *create_object(NPP npp, NPClass *cls)
{
    NPObject *object = cls && cls->allocate ? cls->allocate(npp, cls) : calloc(1, sizeof(NPObject));
    if (!object)
        return NULL;
    object->_class = cls;
    object->referenceCount = 1;
    ++s_liveObjects;
    return object;
}

static NPObject *retain_object(NPObject *object)
{
    if (object)
        ++object->referenceCount;
    return object;
}

/* Drops one reference and destroys the object with the last: from a count of 2, the first call
   leaves 1 and returns, the second reaches 0. A class whose allocate does not use malloc needs its
   own deallocate, or the block ends up in free. */
static void release_object(NPObject *object)
{
    if (!object || object->referenceCount == 0)
        return;
    if (--object->referenceCount > 0)
        return;
    --s_liveObjects;
    if (object->_class && object->_class->deallocate)
        object->_class->deallocate(object);
    else
        free(object);
}

/* Gives back what the value owns, then makes it void, so that a second release does nothing. A
   string must have come from mem_alloc; one built by npb_string points at the caller's bytes and
   must not be passed here. */
static void release_variant(NPVariant *value)
{
    if (!value)
        return;
    if (value->type == NPVariantType_String)
        mem_free((void *)value->value.stringValue.UTF8Characters);
    else if (value->type == NPVariantType_Object)
        release_object(value->value.objectValue);
    value->type = NPVariantType_Void;
    value->value.objectValue = NULL;
}

/* Yields false when the object, its class or the member is null, so a class may leave out what it
   does not support. The object expression is evaluated several times and must have no side
   effects. Only the arguments after member reach the function, which is why callers name the
   object twice. */
#define CLASS_CALL(object, member, ...)                                                            \
    ((object) && (object)->_class && (object)->_class->member ? (object)->_class->member(__VA_ARGS__) \
                                                                  : false)

static bool invoke(NPP npp, NPObject *object, NPIdentifier name, const NPVariant *args, uint32_t count,
    NPVariant *result)
{
    (void)npp;
    /* Void before the call, so that the caller can release the result even when the object has no
       such function and nothing was written to it. */
    result->type = NPVariantType_Void;
    return CLASS_CALL(object, invoke, object, name, args, count, result);
}

static bool invoke_default(
    NPP npp, NPObject *object, const NPVariant *args, uint32_t count, NPVariant *result)
{
    (void)npp;
    result->type = NPVariantType_Void;
    return CLASS_CALL(object, invokeDefault, object, args, count, result);
}

static bool evaluate(NPP npp, NPObject *object, NPString *script, NPVariant *result)
{
    (void)npp, (void)object, (void)script;
    result->type = NPVariantType_Void;
    /* No script engine stands behind this page, so evaluation fails whatever the script is. */
    return false;
}

static bool get_property(NPP npp, NPObject *object, NPIdentifier name, NPVariant *result)
{
    (void)npp;
    result->type = NPVariantType_Void;
    return CLASS_CALL(object, getProperty, object, name, result);
}

static bool set_property(NPP npp, NPObject *object, NPIdentifier name, const NPVariant *value)
{
    (void)npp;
    return CLASS_CALL(object, setProperty, object, name, value);
}

static bool remove_property(NPP npp, NPObject *object, NPIdentifier name)
{
    (void)npp;
    return CLASS_CALL(object, removeProperty, object, name);
}

static bool has_property(NPP npp, NPObject *object, NPIdentifier name)
{
    (void)npp;
    return CLASS_CALL(object, hasProperty, object, name);
}

static bool has_method(NPP npp, NPObject *object, NPIdentifier name)
{
    (void)npp;
    return CLASS_CALL(object, hasMethod, object, name);
}

static bool enumerate(NPP npp, NPObject *object, NPIdentifier **ids, uint32_t *count)
{
    (void)npp;
    *ids = NULL;
    *count = 0;
    return CLASS_CALL(object, enumerate, object, ids, count);
}

static bool construct(NPP npp, NPObject *object, const NPVariant *args, uint32_t count, NPVariant *result)
{
    (void)npp, (void)object, (void)args, (void)count;
    result->type = NPVariantType_Void;
    return false;
}

/* ---- Exceptions and events --------------------------------------------- */

static char s_lastException[512];
static int s_exceptionCount = 0;

/* Keeps only the latest text, cut to 511 characters and a terminator, while the counter goes up
   with each call. A test that clears both first can tie a count of 1 to a single call. */
static void set_exception(NPObject *object, const NPUTF8 *message)
{
    (void)object;
    snprintf(s_lastException, sizeof s_lastException, "%s", message ? message : "");
    ++s_exceptionCount;
}

const char *npb_last_exception(void)
{
    return s_lastException;
}

int npb_exception_count(void)
{
    return s_exceptionCount;
}

void npb_clear_exceptions(void)
{
    s_lastException[0] = 0;
    s_exceptionCount = 0;
}

#define MAX_EVENTS 32
/* One slot per event name. An empty name marks a free slot; slots fill from the front and are not
   freed, so counts run on through all instances in the process. */
typedef struct NpbEvent {
    char name[64];
    int count;
    char arguments[256];
} NpbEvent;
static NpbEvent s_events[MAX_EVENTS];

/* Looks the name up and, with create set, takes the first free slot for it. Used slots lie before
   free ones, so a known name is found before a new slot could be taken. Returns null for an
   unknown name without create, or when all 32 slots hold other names. */
static NpbEvent *find_event(const char *name, int create)
{
    for (int i = 0; i < MAX_EVENTS; ++i) {
        if (s_events[i].name[0] && strcmp(s_events[i].name, name) == 0)
            return &s_events[i];
        if (!s_events[i].name[0] && create) {
            snprintf(s_events[i].name, sizeof s_events[i].name, "%s", name);
            return &s_events[i];
        }
    }
    return NULL;
}

int npb_event_count(const char *name)
{
    NpbEvent *event = find_event(name, 0);
    return event ? event->count : 0;
}

const char *npb_last_event_arguments(const char *name)
{
    NpbEvent *event = find_event(name, 0);
    return event ? event->arguments : "";
}

/* Adds one value to the text in out, after a comma if there is text already. For the arguments 1
   and true, the first call leaves "1" and the second writes the comma and then "true", giving
   "1,true". Text that does not fit is cut off and the terminator kept, so size - used stays at
   least 1. */
static void append_value(char *out, size_t size, const NPVariant *value)
{
    size_t used = strlen(out);
    if (used)
        snprintf(out + used, size - used, ",");
    used = strlen(out);
    switch (value->type) {
    case NPVariantType_Bool:
        snprintf(out + used, size - used, "%s", value->value.boolValue ? "true" : "false");
        break;
    case NPVariantType_Int32:
        snprintf(out + used, size - used, "%d", value->value.intValue);
        break;
    case NPVariantType_Double:
        /* Six significant digits: 0.5 gives "0.5", 1234567 gives "1.23457e+06". */
        snprintf(out + used, size - used, "%g", value->value.doubleValue);
        break;
    case NPVariantType_String:
        /* The length bounds the read, since script strings need not be terminated. */
        snprintf(out + used, size - used, "%.*s", (int)value->value.stringValue.UTF8Length,
            value->value.stringValue.UTF8Characters);
        break;
    default:
        snprintf(out + used, size - used, "?");
    }
}

/* ---- The page: window, location and the plug-in element ---------------- */

static char s_pageAddress[1024] = "http://127.0.0.1:8000/page.html";
static int s_xembed = 1;
static int s_toolkit = NPNVGtk2;
static NPObject *s_window = NULL;
static NPObject *s_location = NULL;
static NPObject *s_element = NULL;

static bool location_has_property(NPObject *object, NPIdentifier name)
{
    (void)object;
    return strcmp(id_name(name), "href") == 0;
}

static bool location_get_property(NPObject *object, NPIdentifier name, NPVariant *result)
{
    (void)object;
    if (strcmp(id_name(name), "href") != 0)
        return false;
    /* The receiver releases this string through releasevariantvalue, which ends in mem_free, so it
       gets a copy and not s_pageAddress itself. */
    char *text = copy_text(s_pageAddress);
    result->type = NPVariantType_String;
    result->value.stringValue.UTF8Characters = text;
    result->value.stringValue.UTF8Length = (uint32_t)strlen(s_pageAddress);
    return true;
}

/* The slots are positional: a function moved by one place would serve another operation. With
   allocate and deallocate null, create_object and release_object fall back on calloc and free. */
static NPClass s_locationClass = {NP_CLASS_STRUCT_VERSION, NULL, NULL, NULL, NULL, NULL, NULL,
    location_has_property, location_get_property, NULL, NULL, NULL, NULL};

static bool window_has_property(NPObject *object, NPIdentifier name)
{
    (void)object;
    return strcmp(id_name(name), "location") == 0;
}

static bool window_get_property(NPObject *object, NPIdentifier name, NPVariant *result)
{
    (void)object;
    if (strcmp(id_name(name), "location") != 0)
        return false;
    if (!s_location)
        s_location = create_object(NULL, &s_locationClass);
    result->type = NPVariantType_Object;
    /* This extra reference is the caller's to release; the browser's own stays in s_location. */
    result->value.objectValue = retain_object(s_location);
    return true;
}

static NPClass s_windowClass = {NP_CLASS_STRUCT_VERSION, NULL, NULL, NULL, NULL, NULL, NULL,
    window_has_property, window_get_property, NULL, NULL, NULL, NULL};

/* The page's handlers: one for every event name beginning with "On". */
static bool element_has_method(NPObject *object, NPIdentifier name)
{
    (void)object;
    return strncmp(id_name(name), "On", 2) == 0;
}

static bool element_invoke(
    NPObject *object, NPIdentifier name, const NPVariant *args, uint32_t count, NPVariant *result)
{
    (void)object;
    result->type = NPVariantType_Void;
    NpbEvent *event = find_event(id_name(name), 1);
    if (!event)
        return false;
    ++event->count;
    /* Only the last event's arguments are kept, so the text starts empty again while the count
       goes on. */
    event->arguments[0] = 0;
    for (uint32_t i = 0; i < count; ++i)
        append_value(event->arguments, sizeof event->arguments, &args[i]);
    return true;
}

static NPClass s_elementClass = {NP_CLASS_STRUCT_VERSION, NULL, NULL, NULL, element_has_method,
    element_invoke, NULL, NULL, NULL, NULL, NULL, NULL, NULL};

/* Returns the browser's own reference without adding one, so the caller must not release it;
   get_value adds one when the plug-in asks. */
NPObject *npb_window_object(void)
{
    if (!s_window)
        s_window = create_object(NULL, &s_windowClass);
    /* Made with the window, so that the browser's own objects are all
     * there before a test counts them. */
    if (!s_location)
        s_location = create_object(NULL, &s_locationClass);
    return s_window;
}

NPObject *npb_element_object(void)
{
    if (!s_element)
        s_element = create_object(NULL, &s_elementClass);
    return s_element;
}

void npb_set_page_address(const char *href)
{
    /* The address is read at each access to location.href, so a change takes effect without a new
       location object. */
    snprintf(s_pageAddress, sizeof s_pageAddress, "%s", href);
}

void npb_set_host_answers(int xembed, int toolkit)
{
    s_xembed = xembed;
    s_toolkit = toolkit;
}

static NPError get_value(NPP npp, NPNVariable variable, void *value)
{
    (void)npp;
    switch ((int)variable) {
    case NPNVSupportsXEmbedBool:
        *(NPBool *)value = (NPBool)s_xembed;
        return NPERR_NO_ERROR;
    case NPNVToolkit:
        *(int *)value = s_toolkit;
        return NPERR_NO_ERROR;
    case NPNVWindowNPObject:
        *(NPObject **)value = retain_object(npb_window_object());
        return NPERR_NO_ERROR;
    case NPNVPluginElementNPObject:
        *(NPObject **)value = retain_object(npb_element_object());
        return NPERR_NO_ERROR;
    default:
        return NPERR_GENERIC_ERROR;
    }
}

static NPError set_value(NPP npp, NPPVariable variable, void *value)
{
    (void)npp, (void)variable, (void)value;
    return NPERR_GENERIC_ERROR;
}

/* ---- Network: refused -------------------------------------------------- */

static NPError get_url(NPP npp, const char *url, const char *window)
{
    (void)npp, (void)url, (void)window;
    return NPERR_GENERIC_ERROR;
}

static NPError post_url(NPP npp, const char *url, const char *window, uint32_t len, const char *buf, NPBool file)
{
    (void)npp, (void)url, (void)window, (void)len, (void)buf, (void)file;
    return NPERR_GENERIC_ERROR;
}

static NPError get_url_notify(NPP npp, const char *url, const char *window, void *data)
{
    (void)npp, (void)url, (void)window, (void)data;
    return NPERR_GENERIC_ERROR;
}

static NPError post_url_notify(NPP npp, const char *url, const char *window, uint32_t len,
    const char *buf, NPBool file, void *data)
{
    (void)npp, (void)url, (void)window, (void)len, (void)buf, (void)file, (void)data;
    return NPERR_GENERIC_ERROR;
}

static const char *user_agent(NPP npp)
{
    (void)npp;
    return "npbrowser/1.0";
}

static void status(NPP npp, const char *message)
{
    (void)npp, (void)message;
}

/* ---- Calls on the main loop ---------------------------------------------- */

typedef struct NpbAsyncCall {
    void (*func)(void *);
    void *data;
} NpbAsyncCall;

static gboolean run_async_call(gpointer data)
{
    NpbAsyncCall *call = data;
    /* Runs on the thread that iterates the main loop. The record is freed only after the function
       returns, and the answer below removes the source, so each posted call happens once. */
    call->func(call->data);
    free(call);
    return G_SOURCE_REMOVE;
}

/* g_idle_add attaches to GLib's default context and may be called from another thread. The
   function then waits until the test iterates the loop; without that it does not run. */
static void plugin_thread_async_call(NPP npp, void (*func)(void *), void *data)
{
    (void)npp;
    NpbAsyncCall *call = malloc(sizeof *call);
    call->func = func;
    call->data = data;
    g_idle_add(run_async_call, call);
}

/* ---- The table --------------------------------------------------------- */

NPNetscapeFuncs *npb_table(void)
{
    static NPNetscapeFuncs table;
    /* The size doubles as the mark of a filled table: it is 0 in static storage until the first
       call. Entries not set below stay null. */
    if (table.size)
        return &table;
    table.size = sizeof table;
    table.version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    table.geturl = get_url;
    table.posturl = post_url;
    table.status = status;
    table.uagent = user_agent;
    table.memalloc = mem_alloc;
    table.memfree = mem_free;
    table.memflush = mem_flush;
    table.geturlnotify = get_url_notify;
    table.posturlnotify = post_url_notify;
    table.getvalue = get_value;
    table.setvalue = set_value;
    table.getstringidentifier = string_identifier;
    table.getstringidentifiers = string_identifiers;
    table.getintidentifier = int_identifier;
    table.identifierisstring = identifier_is_string;
    table.utf8fromidentifier = utf8_from_identifier;
    table.intfromidentifier = int_from_identifier;
    table.createobject = create_object;
    table.retainobject = retain_object;
    table.releaseobject = release_object;
    table.invoke = invoke;
    table.invokeDefault = invoke_default;
    table.evaluate = evaluate;
    table.getproperty = get_property;
    table.setproperty = set_property;
    table.removeproperty = remove_property;
    table.hasproperty = has_property;
    table.hasmethod = has_method;
    table.releasevariantvalue = release_variant;
    table.setexception = set_exception;
    table.enumerate = enumerate;
    table.pluginthreadasynccall = plugin_thread_async_call;
    table.construct = construct;
    return &table;
}

int npb_live_blocks(void)
{
    return s_liveBlocks;
}

int npb_live_objects(void)
{
    return s_liveObjects;
}

/* Drops the browser's references; an object that is still held elsewhere survives with a lower
   count. The pointers are nulled so that npb_window_object and npb_element_object can make new
   ones. Identifiers handed out earlier dangle once the list is freed. */
void npb_release_browser_objects(void)
{
    release_object(s_element);
    s_element = NULL;
    release_object(s_window);
    s_window = NULL;
    release_object(s_location);
    s_location = NULL;
    while (s_ids) {
        NpbId *next = s_ids->next;
        free(s_ids->name);
        free(s_ids);
        s_ids = next;
    }
}

/* ---- Values and calls -------------------------------------------------- */

NPVariant npb_int(int32_t value)
{
    NPVariant v;
    v.type = NPVariantType_Int32;
    v.value.intValue = value;
    return v;
}

NPVariant npb_double(double value)
{
    NPVariant v;
    v.type = NPVariantType_Double;
    v.value.doubleValue = value;
    return v;
}

NPVariant npb_bool(bool value)
{
    NPVariant v;
    v.type = NPVariantType_Bool;
    v.value.boolValue = value;
    return v;
}

NPVariant npb_string(const char *bytes, uint32_t length)
{
    NPVariant v;
    v.type = NPVariantType_String;
    v.value.stringValue.UTF8Characters = bytes;
    v.value.stringValue.UTF8Length = length;
    return v;
}

bool npb_invoke(NPP npp, NPObject *object, const char *method, const NPVariant *args, uint32_t count,
    NPVariant *result)
{
    /* The name is interned first, so repeated calls reuse one identifier. A false answer can mean
       a missing object or class function as well as a refusal by the plug-in. */
    return invoke(npp, object, string_identifier(method), args, count, result);
}

bool npb_get(NPP npp, NPObject *object, const char *property, NPVariant *result)
{
    return get_property(npp, object, string_identifier(property), result);
}

bool npb_set(NPP npp, NPObject *object, const char *property, NPVariant value)
{
    return set_property(npp, object, string_identifier(property), &value);
}

/* ---- Program folder and library ---------------------------------------- */

static int is_skipped(const char *name, const char *const *skip)
{
    /* Config.ini must not become a link: npb_write_config would open it for writing through the
       link and overwrite the file in binDir. */
    if (!strcmp(name, ".") || !strcmp(name, "..") || !strcmp(name, "Config.ini") || !strcmp(name, "log"))
        return 1;
    for (; skip && *skip; ++skip) {
        if (!strcmp(name, *skip))
            return 1;
    }
    return 0;
}

int npb_write_config(const char *folder, const char *origins, const char *allowedFolder)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/Config.ini", folder);
    FILE *file = fopen(path, "w");
    if (!file)
        return -1;
    fprintf(file, "[Plugin]\norigins=%s\nfolder=%s\n", origins ? origins : "",
        allowedFolder ? allowedFolder : "");
    /* The text is buffered, so a write error may show only when the file is closed. */
    return fclose(file) == 0 ? 0 : -1;
}

int npb_make_program_folder(const char *folder, const char *binDir, const char *const *skip,
    const char *origins, const char *allowedFolder)
{
    /* The folder must not exist yet; mkdir fails on an existing one, so links from an earlier run
       cannot mix with new ones. */
    if (mkdir(folder, 0700) != 0)
        return -1;
    DIR *dir = opendir(binDir);
    if (!dir)
        return -1;
    struct dirent *entry;
    int result = 0;
    while ((entry = readdir(dir)) != NULL) {
        if (is_skipped(entry->d_name, skip))
            continue;
        char from[4096], to[4096];
        /* This text becomes the link's target as it stands. A relative binDir would be looked up
           from inside folder, so the path has to be absolute. */
        snprintf(from, sizeof from, "%s/%s", binDir, entry->d_name);
        snprintf(to, sizeof to, "%s/%s", folder, entry->d_name);
        /* A failure is remembered while the other entries are still linked; Config.ini is then not
           written and the caller gets -1. */
        if (symlink(from, to) != 0)
            result = -1;
    }
    closedir(dir);
    if (result == 0)
        result = npb_write_config(folder, origins, allowedFolder);
    return result;
}

static int remove_entry(const char *path, const struct stat *sb, int flag, struct FTW *ftw)
{
    (void)sb, (void)flag, (void)ftw;
    /* Handles files, links and emptied directories alike. The 0 below keeps the walk going even if
       an entry could not be removed. */
    remove(path);
    return 0;
}

void npb_remove_tree(const char *path)
{
    /* FTW_DEPTH visits the contents before their directory, which must be empty to be removed.
       Without FTW_PHYS the walk would enter linked folders and delete the real files in binDir. At
       most 16 directories are held open at once. */
    nftw(path, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

int npb_load(NpbPlugin *plugin, const char *folder)
{
    char path[4096];
    memset(plugin, 0, sizeof *plugin);
    snprintf(path, sizeof path, "%s/MirvexPlugin.so", folder);
    /* RTLD_NOW resolves the library's symbols here, so a missing one fails the load with a message
       instead of stopping a later call. */
    plugin->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!plugin->handle) {
        fprintf(stderr, "npbrowser: %s\n", dlerror());
        return -1;
    }
    plugin->initialize = (NP_InitializeFunc)dlsym(plugin->handle, "NP_Initialize");
    plugin->shutdown = (NP_ShutdownFunc)dlsym(plugin->handle, "NP_Shutdown");
    plugin->mimeDescription = (NP_GetMIMEDescriptionFunc)dlsym(plugin->handle, "NP_GetMIMEDescription");
    plugin->getValue = (NP_GetValueFunc)dlsym(plugin->handle, "NP_GetValue");
    if (!plugin->initialize || !plugin->shutdown || !plugin->mimeDescription || !plugin->getValue) {
        fprintf(stderr, "npbrowser: an entry point is missing\n");
        return -1;
    }
    /* Set before the call, so that the plug-in can tell how large a structure it is given to fill. */
    plugin->funcs.size = sizeof plugin->funcs;
    NPError error = plugin->initialize(npb_table(), &plugin->funcs);
    if (error != NPERR_NO_ERROR) {
        fprintf(stderr, "npbrowser: NP_Initialize answered %d\n", error);
        return -1;
    }
    return 0;
}

void npb_unload(NpbPlugin *plugin)
{
    /* Must run before dlclose, because its code lives in the library. */
    if (plugin->shutdown)
        plugin->shutdown();
    if (plugin->handle)
        dlclose(plugin->handle);
    /* Clears the stale pointers, so that a second npb_unload does nothing. */
    memset(plugin, 0, sizeof *plugin);
}
