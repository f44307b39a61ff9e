/* A small browser for the plug-in's tests: its function table (memory,
 * identifiers, objects with reference counts, a window object whose
 * location.href is settable, a plug-in element that records the events it
 * receives, recorded exceptions, calls posted to the GLib main loop, URL
 * requests refused), and the loading of the plug-in library from a program
 * folder of the test's own.  C, so that the host program and the QtTest
 * cases share it. */
#ifndef NPBROWSER_H
#define NPBROWSER_H

#include "npapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The plug-in library's entry points, once npb_load succeeded. */
typedef struct NpbPlugin {
    void *handle;
    NP_InitializeFunc initialize;
    NP_ShutdownFunc shutdown;
    NP_GetMIMEDescriptionFunc mimeDescription;
    NP_GetValueFunc getValue;
    NPPluginFuncs funcs;
} NpbPlugin;

/* Makes `folder` a program folder: a link to every entry of `binDir`
 * except Config.ini, log and those named in `skip` (null-terminated list,
 * may be null), plus a Config.ini with the "[Plugin]" group given.
 * 0 on success. */
int npb_make_program_folder(const char *folder, const char *binDir, const char *const *skip,
    const char *origins, const char *allowedFolder);
/* Rewrites only the Config.ini of such a folder. */
int npb_write_config(const char *folder, const char *origins, const char *allowedFolder);
/* Removes a folder tree made by the tests (links are removed, not followed). */
void npb_remove_tree(const char *path);

/* dlopen(folder/MirvexPlugin.so), resolves the entry points and calls
 * NP_Initialize with the browser's table.  0 on success; the reason is
 * printed on standard error otherwise. */
int npb_load(NpbPlugin *plugin, const char *folder);
/* NP_Shutdown, then dlclose. */
void npb_unload(NpbPlugin *plugin);

NPNetscapeFuncs *npb_table(void);
/* What NPP_New will find: the page's address, the XEmbed and toolkit
 * answers, and the X display (for NPNVxDisplay). */
void npb_set_page_address(const char *href);
void npb_set_host_answers(int xembed, int toolkit);

/* Blocks from NPN_MemAlloc not yet given back to NPN_MemFree. */
int npb_live_blocks(void);
/* Objects made by NPN_CreateObject and not yet deallocated, the browser's
 * own window, location and element objects included. */
int npb_live_objects(void);
/* The browser's own objects: each holds one reference of the browser's. */
NPObject *npb_window_object(void);
NPObject *npb_element_object(void);

/* The last exception a plug-in set (empty when none) and how many. */
const char *npb_last_exception(void);
int npb_exception_count(void);
void npb_clear_exceptions(void);

/* Events the element received: how many of a name, and the text form of
 * the last one's arguments ("1,true", "abc"). */
int npb_event_count(const char *name);
const char *npb_last_event_arguments(const char *name);

/* Script values made by the browser. */
NPVariant npb_int(int32_t value);
NPVariant npb_double(double value);
NPVariant npb_bool(bool value);
/* Counted text over the caller's bytes (no terminator is read). */
NPVariant npb_string(const char *bytes, uint32_t length);

/* Calls a method or reads and writes a property of a plug-in object as
 * a page would.  The result is the caller's to release with
 * npb_table()->releasevariantvalue. */
bool npb_invoke(NPP npp, NPObject *object, const char *method, const NPVariant *args, uint32_t count,
    NPVariant *result);
bool npb_get(NPP npp, NPObject *object, const char *property, NPVariant *result);
bool npb_set(NPP npp, NPObject *object, const char *property, NPVariant value);

/* Frees the identifiers and the browser's objects (at the end of a run). */
void npb_release_browser_objects(void);

#ifdef __cplusplus
}
#endif

#endif /* NPBROWSER_H */
