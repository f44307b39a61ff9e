/* nphost BIN_DIR SAMPLES_DIR ROOTGRAB PICTURE
 *
 * Plays the browser for the plug-in, as a browser on X11 does: an 800 x 600
 * X window as the place of the embedded object, the GLib main loop, the
 * browser table of npbrowser.c, the library loaded with dlopen from a
 * program folder of its own (links to BIN_DIR with a Config.ini that lists
 * this host's page).  It checks what a page would see, prints one line per
 * check and "N passed, N failed", and exits non-zero on any failure (77
 * when there is no X display to run on).  ROOTGRAB is run once with PICTURE
 * while the reader shows in the window.  C with Xlib and GLib, no Qt: the
 * toolkit comes only with the plug-in. */
#define _GNU_SOURCE
#include "npbrowser.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/* PAGE lies under ORIGIN, the one entry written to Config.ini; check_refusals uses another port to
   get an unlisted origin. */
#define PAGE "http://127.0.0.1:8000/reader/index.html"
#define ORIGIN "http://127.0.0.1:8000"

static int s_passed = 0;
static int s_failed = 0;

static void check(int ok, const char *what)
{
    printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    fflush(stdout);
    if (ok)
        ++s_passed;
    else
        ++s_failed;
}

/* ---- The main loop ----------------------------------------------------- */

static gboolean tick(gpointer data)
{
    (void)data;
    return G_SOURCE_CONTINUE;
}

typedef int (*Condition)(void *data);

/* Runs the loop until condition holds or ms have passed; 1 when it held. */
static int run_until(Condition condition, void *data, int ms)
{
    /* The iteration below blocks until a source is ready. This 20 ms timer guarantees one, so
       condition and deadline are looked at again even when nothing else happens. */
    guint timer = g_timeout_add(20, tick, NULL);
    /* The monotonic clock counts microseconds, so 30000 ms becomes 30000000. */
    gint64 deadline = g_get_monotonic_time() + (gint64)ms * 1000;
    int held = 0;
    /* The condition is tested before the deadline, so a result that arrives in the last iteration
       still counts. A null condition just runs the loop for the whole time. */
    while (!(held = condition ? condition(data) : 0) && g_get_monotonic_time() < deadline)
        g_main_context_iteration(NULL, TRUE);
    g_source_remove(timer);
    return held;
}

/* Event counts run on through the whole process, so a wait compares with the count noted earlier.
   With countBefore 1, it takes a second event to end the wait. */
typedef struct {
    const char *name;
    int countBefore;
} EventWait;

static int event_arrived(void *data)
{
    EventWait *wait = data;
    return npb_event_count(wait->name) > wait->countBefore;
}

/* ---- X ----------------------------------------------------------------- */

static Display *s_display;

/* The first viewable child of window, or 0. */
static Window viewable_child(Window window)
{
    Window root, parent, *children = NULL, found = 0;
    unsigned int count = 0;
    XSync(s_display, False);
    if (!XQueryTree(s_display, window, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        /* IsViewable requires the window and its ancestors to be mapped, so the host's own window
           has to be mapped first. */
        if (XGetWindowAttributes(s_display, children[i], &attributes) && attributes.map_state == IsViewable)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

typedef struct {
    Window window;
    int wantViewable;
} MapWait;

static int child_map_state_is(void *data)
{
    MapWait *wait = data;
    /* Serves both directions: wantViewable 1 waits until some child shows, 0 until none does.
       Callers that looked the window up test it for 0 before waiting. */
    return (viewable_child(wait->window) != 0) == wait->wantViewable;
}

/* ---- Calls as a page makes them ---------------------------------------- */

typedef struct {
    NPP_t npp;
    NPObject *object;
} Instance;

static NpbPlugin s_plugin;

static NPError new_instance(Instance *instance, const char *type)
{
    /* Leaves object null when NPP_New refuses or no script object is given; main tests for that
       before going on. */
    memset(instance, 0, sizeof *instance);
    NPError error = s_plugin.funcs.newp((NPMIMEType)type, &instance->npp, NP_EMBED, 0, NULL, NULL, NULL);
    /* The reference received here belongs to the instance and is given back in destroy_instance. */
    if (error == NPERR_NO_ERROR)
        s_plugin.funcs.getvalue(&instance->npp, NPPVpluginScriptableNPObject, &instance->object);
    return error;
}

static NPError set_window(Instance *instance, Window window, uint32_t width, uint32_t height)
{
    NPWindow npwindow;
    memset(&npwindow, 0, sizeof npwindow);
    npwindow.window = (void *)(uintptr_t)window;
    npwindow.width = width;
    npwindow.height = height;
    npwindow.clipRect.right = (uint16_t)width;
    npwindow.clipRect.bottom = (uint16_t)height;
    npwindow.type = NPWindowTypeWindow;
    return s_plugin.funcs.setwindow(&instance->npp, &npwindow);
}

static void destroy_instance(Instance *instance)
{
    /* The script object goes first, while the instance behind it still exists. The npp passed
       below must be the same structure that NPP_New received, so an Instance must not be moved in
       between. */
    npb_table()->releaseobject(instance->object);
    instance->object = NULL;
    check(s_plugin.funcs.destroy(&instance->npp, NULL) == NPERR_NO_ERROR, "NPP_Destroy");
}

/* A text result as a new C string (free() it); NULL when the call failed
 * or gave no text. */
static char *text_of(NPVariant *value)
{
    char *text = NULL;
    if (value->type == NPVariantType_String) {
        /* Copied by length, because the text may lack a terminator, and before the release below,
           which frees the original. */
        text = strndup(value->value.stringValue.UTF8Characters, value->value.stringValue.UTF8Length);
    }
    npb_table()->releasevariantvalue(value);
    return text;
}

static char *call_text(Instance *instance, const char *method)
{
    NPVariant result;
    if (!npb_invoke(&instance->npp, instance->object, method, NULL, 0, &result))
        return NULL;
    return text_of(&result);
}

/* ---- The checks -------------------------------------------------------- */

static void check_registration(void)
{
    check(strcmp(s_plugin.mimeDescription(), "application/mirvex:xxx:Mirvex plugin") == 0, "MIME description");
    /* Both start null, so a query that writes nothing fails its check instead of comparing a stray
       pointer. */
    const char *name = NULL, *description = NULL;
    s_plugin.getValue(NULL, NPPVpluginNameString, &name);
    s_plugin.getValue(NULL, NPPVpluginDescriptionString, &description);
    check(name && strcmp(name, "MirvexPlugin Qt-based Plugin") == 0, "plug-in name");
    check(description && strcmp(description, "A Qt-based LiveConnected plug-in that does nothing") == 0,
        "plug-in description");
}

static void check_refusals(void)
{
    Instance instance;
    /* The page address is the listed one here, so the type alone can cause the refusal; in the
       next case the type is right and only the origin differs. Neither is destroyed, since a
       refused NPP_New leaves no instance. */
    check(new_instance(&instance, "application/x-other") != NPERR_NO_ERROR, "application/x-other refused");
    npb_set_page_address("http://127.0.0.1:9000/other.html");
    check(new_instance(&instance, "application/mirvex") != NPERR_NO_ERROR, "unlisted origin refused");
    /* Instances made later read the address afresh, so the listed page must be back. */
    npb_set_page_address(PAGE);
}

/* Follows the window tree one level at a time: first a mapped child of the host's window, then a
   mapped child of that one. Each wait allows 30 seconds and runs the main loop, which also
   delivers the calls the plug-in posts. */
static void check_embedding(Instance *instance, Window socket, gint64 created)
{
    check(set_window(instance, socket, 800, 600) == NPERR_NO_ERROR, "NPP_SetWindow");
    MapWait mapped = {socket, 1};
    check(run_until(child_map_state_is, &mapped, 30000), "the plug-in's window is a mapped child");
    Window widget = viewable_child(socket);
    MapWait frameMapped = {widget, 1};
    check(widget && run_until(child_map_state_is, &frameMapped, 30000), "the frame's window is mapped in it");
    /* 0 and not the present count, because the event may already have come during the two waits
       above. */
    EventWait loaded = {"OnPluginLoadFinished", 0};
    /* How soon it comes is printed, not checked: a loaded machine under
       the sanitizers is slower than a person's desktop. */
    check(run_until(event_arrived, &loaded, 30000), "OnPluginLoadFinished");
    printf("OnPluginLoadFinished after %.1f s\n", (g_get_monotonic_time() - created) / 1e6);
}

static void check_script(Instance *instance)
{
    char *version = call_text(instance, "getPluginVersion");
    check(version && strcmp(version, "3.0.0.120_20210511") == 0, "getPluginVersion()");
    free(version);

    const char abc[] = "abcdef";
    /* Only 3 of the 6 characters are passed. A plug-in that looked for a terminator would store
       "abcdef" and fail the comparison below. */
    check(npb_set(&instance->npp, instance->object, "text", npb_string(abc, 3)), "text written");
    NPVariant value;
    char *text = npb_get(&instance->npp, instance->object, "text", &value) ? text_of(&value) : NULL;
    check(text && strcmp(text, "abc") == 0, "text reads back \"abc\"");
    free(text);

    /* Starts the counter at 0, so that a count of 1 comes from the call below. */
    npb_clear_exceptions();
    NPVariant result;
    check(!npb_invoke(&instance->npp, instance->object, "close", NULL, 0, &result)
            && npb_exception_count() == 1,
        "close() is not reachable");
    npb_clear_exceptions();
}

/* Copies a file; 0 on success. */
static int copy_file(const char *from, const char *to)
{
    FILE *in = fopen(from, "rb");
    if (!in)
        return -1;
    FILE *out = fopen(to, "wb");
    if (!out) {
        fclose(in);
        return -1;
    }
    char buffer[65536];
    size_t n;
    int result = 0;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (fwrite(buffer, 1, n, out) != n)
            result = -1;
    }
    fclose(in);
    if (fclose(out) != 0)
        result = -1;
    return result;
}

/* The engine's own page count of a document, through the engine library
 * the plug-in loaded from the program folder; -1 when it cannot tell. */
static int engine_page_count(const char *program, const char *path)
{
    char library[4200];
    snprintf(library, sizeof library, "%s/OVDocFix.so", program);
    /* RTLD_NOLOAD gives a handle only if the library is already in the process, so the count comes
       from the copy the plug-in uses. The dlclose below gives back just this reference. */
    void *engine = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!engine)
        return -1;
    typedef int64_t (*OpenFn)(const char *, void **, int);
    typedef int (*CountFn)(void *);
    typedef void (*CloseFn)(void *);
    OpenFn openDoc = (OpenFn)dlsym(engine, "zel_open_document");
    CountFn countPages = (CountFn)dlsym(engine, "zel_count_pages");
    CloseFn closeDoc = (CloseFn)dlsym(engine, "zel_close_document");
    int pages = -1;
    void *doc = NULL;
    /* The symbols are tested before use, and a document that fails to open leaves pages at -1. */
    if (openDoc && countPages && closeDoc && openDoc(path, &doc, 0) == 0 && doc) {
        pages = countPages(doc);
        closeDoc(doc);
    }
    dlclose(engine);
    return pages;
}

static int int_of(NPVariant *value)
{
    int n = value->type == NPVariantType_Int32 ? value->value.intValue : -1;
    npb_table()->releasevariantvalue(value);
    return n;
}

/* The frame's operations as a page uses them: the version property, an
 * OFD opened read-only, its page count, and the bar code's forms. */
static void check_frame_operations(Instance *instance, const char *program, const char *allowed, const char *samples)
{
    char *version = call_text(instance, "getPluginVersion");
    NPVariant value;
    char *property = npb_get(&instance->npp, instance->object, "Version", &value) ? text_of(&value) : NULL;
    check(version && property && strcmp(version, property) == 0, "getPluginVersion() equals Version");
    free(version);
    free(property);

    char sample[4200], copy[4200];
    snprintf(sample, sizeof sample, "%s/ofdrw__1.ofd", samples);
    /* The copy goes into the folder that Config.ini names in its [Plugin] group. */
    snprintf(copy, sizeof copy, "%s/ofdrw__1.ofd", allowed);
    if (access(sample, R_OK) != 0) {
        printf("skipped: %s is absent\n", sample);
    } else if (copy_file(sample, copy) != 0) {
        check(0, "sample copied below the [Plugin] folder");
    } else {
        /* Noted before the call, because the event may come while openFile is still running. */
        EventWait opened = {"OnOpen", npb_event_count("OnOpen")};
        NPVariant args[2] = {npb_string(copy, (uint32_t)strlen(copy)), npb_bool(true)};
        NPVariant result;
        int ok = npb_invoke(&instance->npp, instance->object, "openFile", args, 2, &result)
            && result.type == NPVariantType_Bool && result.value.boolValue;
        /* Also reached after a failed call, which works because invoke made the result void before
           passing it on. */
        npb_table()->releasevariantvalue(&result);
        check(ok, "openFile(ofdrw__1.ofd, true)");
        check(run_until(event_arrived, &opened, 30000), "OnOpen recorded");
        int pages = npb_invoke(&instance->npp, instance->object, "getPageCount", NULL, 0, &result)
            ? int_of(&result)
            : -1;
        int expected = engine_page_count(program, copy);
        printf("pages: %d (engine: %d)\n", pages, expected);
        /* Both sides use -1 for failure, so equality alone would accept -1 and -1; pages > 0 rules
           that out. */
        check(pages > 0 && pages == expected, "getPageCount() equals the engine's count");
    }

    char image[4200];
    snprintf(image, sizeof image, "%s/code.png", allowed);
    /* Seven arguments for the first call. The second passes the same array with a count of 6, so
       the missing last value, 255, is the only difference. */
    NPVariant bar[7] = {npb_string(image, (uint32_t)strlen(image)), npb_int(1), npb_int(10), npb_int(10),
        npb_int(40), npb_int(40), npb_int(255)};
    NPVariant result;
    npb_clear_exceptions();
    check(npb_invoke(&instance->npp, instance->object, "addBarCode", bar, 7, &result) && npb_exception_count() == 0,
        "addBarCode with 7 arguments accepted");
    npb_table()->releasevariantvalue(&result);
    check(!npb_invoke(&instance->npp, instance->object, "addBarCode", bar, 6, &result) && npb_exception_count() == 1,
        "addBarCode with 6 arguments raises an exception");
    npb_clear_exceptions();
}

static void grab_screen(const char *rootgrab, const char *picture, Instance *instance)
{
    (void)instance;
    if (!rootgrab || !*rootgrab || !picture || !*picture)
        return;
    /* Let the reader paint before the picture is taken. */
    run_until(NULL, NULL, 2000);
    pid_t pid = fork();
    if (pid == 0) {
        execl(rootgrab, rootgrab, picture, (char *)NULL);
        /* Reached only when execl fails. _exit leaves without running exit handlers or flushing
           the buffers copied from the parent. */
        _exit(127);
    }
    int status = 0;
    /* Polls instead of blocking, so the main loop keeps running and the window can repaint while
       the picture is taken. A failed fork skips the loop and fails the check. */
    while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0)
        run_until(NULL, NULL, 50);
    check(pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0, "screen picture written");
    printf("picture: %s\n", picture);
}

static void check_hiding(Instance *instance, Window socket)
{
    /* Looked up before hiding, since it is found by being viewable. The frame is the child of this
       window. */
    Window widget = viewable_child(socket);
    NPVariant hide = npb_bool(false), result;
    check(npb_invoke(&instance->npp, instance->object, "setPluginVisible", &hide, 1, &result),
        "setPluginVisible(false) called");
    npb_table()->releasevariantvalue(&result);
    MapWait unmapped = {widget, 0};
    check(widget && run_until(child_map_state_is, &unmapped, 30000), "setPluginVisible(false) unmaps the frame");
}

/* A second instance in the same process, after the first one's frame shut
 * the libraries down: it must find them fresh. */
static void check_second_cycle(Window socket)
{
    Instance instance;
    /* Taken before NPP_New, so that the first instance's event is not mistaken for this one's. */
    EventWait loaded = {"OnPluginLoadFinished", npb_event_count("OnPluginLoadFinished")};
    check(new_instance(&instance, "application/mirvex") == NPERR_NO_ERROR, "second NPP_New");
    check(set_window(&instance, socket, 800, 600) == NPERR_NO_ERROR, "second NPP_SetWindow");
    check(run_until(event_arrived, &loaded, 30000), "second OnPluginLoadFinished");
    char *version = call_text(&instance, "getPluginVersion");
    check(version && strcmp(version, "3.0.0.120_20210511") == 0, "second instance answers");
    free(version);
    destroy_instance(&instance);
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: nphost BIN_DIR SAMPLES_DIR [ROOTGRAB PICTURE]\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    s_display = XOpenDisplay(NULL);
    if (!s_display) {
        printf("skipped: no X display\n");
        return 77;
    }

    /* mkdtemp writes the final name into this array, so it cannot be a string literal. The home,
       the program folder and the sample copy go below it and are removed together at the end. */
    char base[] = "/tmp/nphost-XXXXXX";
    if (!mkdtemp(base))
        return 2;
    char home[4200], program[4200], cwdBefore[4096], cwdAfter[4096];
    snprintf(home, sizeof home, "%s/home", base);
    snprintf(program, sizeof program, "%s/program", base);
    mkdir(home, 0700);
    /* Set before the library is loaded, so that files looked up through HOME land in the temporary
       folder and not in the user's own. */
    setenv("HOME", home, 1);
    if (!getcwd(cwdBefore, sizeof cwdBefore))
        return 2;

    int screen = DefaultScreen(s_display);
    Window socket = XCreateSimpleWindow(s_display, RootWindow(s_display, screen), 0, 0, 800, 600, 0,
        BlackPixel(s_display, screen), WhitePixel(s_display, screen));
    XMapWindow(s_display, socket);
    /* The window must exist on the server before its id goes to the plug-in, which may use a
       connection of its own. */
    XSync(s_display, False);

    if (npb_make_program_folder(program, argv[1], NULL, ORIGIN, base) != 0 || npb_load(&s_plugin, program) != 0) {
        check(0, "plug-in loaded");
        npb_remove_tree(base);
        return 1;
    }
    npb_set_page_address(PAGE);
    npb_window_object();
    npb_element_object();
    /* The window, location and element objects exist by now and belong to the baseline, so a
       higher number at the end means an object was not released. */
    int baseObjects = npb_live_objects();

    check_registration();
    check_refusals();

    Instance instance;
    check(new_instance(&instance, "application/mirvex") == NPERR_NO_ERROR, "NPP_New");
    gint64 created = g_get_monotonic_time();
    check(instance.object != NULL, "scriptable object");
    if (instance.object) {
        check_embedding(&instance, socket, created);
        check_script(&instance);
        const char *samples = getenv("MIRVEX_SAMPLES");
        check_frame_operations(&instance, program, base, samples && *samples ? samples : argv[2]);
        grab_screen(argc > 3 ? argv[3] : NULL, argc > 4 ? argv[4] : NULL, &instance);
        check_hiding(&instance, socket);
        destroy_instance(&instance);
        check_second_cycle(socket);
    }

    /* Unloaded before counting, so that references and blocks given back during shutdown are
       included. */
    npb_unload(&s_plugin);
    check(npb_live_objects() == baseObjects, "every object reference given back");
    check(npb_live_blocks() == 0, "every memory block given back");
    check(getcwd(cwdAfter, sizeof cwdAfter) && strcmp(cwdBefore, cwdAfter) == 0, "current directory unchanged");
    /* Comes after the count check, because it lowers the object count itself. */
    npb_release_browser_objects();

    XDestroyWindow(s_display, socket);
    XCloseDisplay(s_display);
    npb_remove_tree(base);
    printf("%d passed, %d failed\n", s_passed, s_failed);
    return s_failed ? 1 : 0;
}
