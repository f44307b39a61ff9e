/*
 * zel-library.cpp: starting and stopping the engine, the MuPDF contexts,
 * and the memory that crosses the interface.
 *
 * One base context owns the shared caches (fonts, glyphs, resources) and the
 * locking callbacks.  Every document gets its own context cloned from it, so
 * that documents used by different threads share the caches safely while
 * each keeps its own error state.
 */
#include "zel-imp.h"
#include "ofd-imp.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#ifndef ZEL_VERSION
#define ZEL_VERSION "0"
#endif

static pthread_mutex_t g_fz_locks[FZ_LOCK_MAX] = {PTHREAD_MUTEX_INITIALIZER,
                                                  PTHREAD_MUTEX_INITIALIZER,
                                                  PTHREAD_MUTEX_INITIALIZER};
static pthread_mutex_t g_base_mutex = PTHREAD_MUTEX_INITIALIZER;
static fz_context *g_base_ctx;

static void engine_lock(void *user, int lock)
{
    pthread_mutex_lock(&g_fz_locks[lock]);
}

static void engine_unlock(void *user, int lock)
{
    pthread_mutex_unlock(&g_fz_locks[lock]);
}

static const fz_locks_context g_locks = {nullptr, engine_lock, engine_unlock};

/* MuPDF prints warnings and errors to stderr by default; the engine keeps
 * them (per document) and prints them only when ZEL_DEBUG is set. */
static int engine_debug_output(void)
{
    static const int debug = getenv("ZEL_DEBUG") != nullptr;
    return debug;
}

static void engine_quiet_error(void *user, const char *message)
{
    if (engine_debug_output())
        fprintf(stderr, "zel: error: %s\n", message);
}

static void engine_document_warning(void *user, const char *message)
{
    zel_document_s *doc = static_cast<zel_document_s *>(user);
    if (doc) {
        doc->warning_count++;
        snprintf(doc->last_warning, sizeof doc->last_warning, "%s", message);
    }
    if (engine_debug_output())
        fprintf(stderr, "zel: warning: %s\n", message);
}

/* Free bytes the heap may keep at its top (see below). */
#define ENGINE_TRIM_THRESHOLD ((size_t)64 << 20)

/* The shared store's size for the next base context. */
static size_t g_cache_size = FZ_STORE_DEFAULT;

/* Starts the base context; g_base_mutex held.  Every context allocates
 * through the counting allocator: the base without a budget, each
 * document's clone with its own. */
static fz_context *engine_base_context_locked(void)
{
    if (!g_base_ctx) {
        /* glibc moves the line above which it maps blocks of their own up
         * to the largest block freed (at most 32 MiB), and gives back the
         * top of its heap once twice that lies free there; until it has
         * seen a large block freed, both are low.  A conversion writing
         * 20,000 small pictures deflates each in a state of 268 KiB made
         * and freed at the top of the heap: the heap was given back and
         * faulted in again each time (80,000 calls to brk, 3.7 s of system
         * time for 1.9 s of the engine's).  The two start where glibc's
         * own would end: blocks up to 32 MiB (a group's picture of a page
         * at zoom 2 is 14 MiB) stay in the heap, and up to 64 MiB may lie
         * free at its top. */
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, ENGINE_TRIM_THRESHOLD);
        /* MuPDF clears what it allocates at start (the store's hash table
         * alone is 56 pages): the pages come in one call each. */
        engine_fill_blocks_at_once(true);
        g_base_ctx = fz_new_context(&engine_budget_allocator, &g_locks,
                                    __atomic_load_n(&g_cache_size, __ATOMIC_RELAXED));
        engine_fill_blocks_at_once(false);
    }
    return g_base_ctx;
}

/* The thresholds above keep what a conversion or a drawing frees for the
 * next block; once a document is gone or a conversion has ended, nothing
 * will come for it soon, and what they kept (up to 64 MiB at the main
 * heap's top, and the free blocks of every thread's heap) would stay
 * resident in an idle reader.  malloc_trim gives back the free pages of
 * every arena, but with one system call for each free block of a page or
 * more, those given back before included: a few hundred after a heavy
 * document, 20-400 ms in a loaded virtual machine, where each call
 * flushes the TLB through the hypervisor.  After a small document or
 * conversion nearly all of them are for pages given back before (a batch
 * of 23 small files converted took 3.5 times as long).  So the trim is made
 * only when the resident memory the heap does not use has grown by
 * ENGINE_TRIM_WORTH since the last one: reading that costs a walk over the
 * free blocks and one small file, no page-table work.
 *
 * Even so a trim after a heavy document lasts hundreds of milliseconds,
 * which the thread that closed it (the window's) or ended a conversion
 * should not spend.  The trim is made by a thread of its own, started on
 * the first request: a request marks that one is wanted and wakes it, and
 * never waits for a trim under way (the lock below is held for the marks,
 * never across a trim).  glibc holds each arena's lock while it trims
 * that arena, so a thread that allocates or frees in it meanwhile waits:
 * the trim is made only once no request has come for ENGINE_TRIM_QUIET_MS,
 * when the closing thread has finished freeing what the document left
 * (the window's own objects go after the engine's) and a run of closes
 * (closing all windows) or a batch of conversions has ended; they get one
 * trim.  One made during a trim gets another after it, which looks again
 * at what is free by then.  The thread blocks every signal, allocates
 * nothing itself (its first free of an anchor, below, gives it glibc's
 * small cache of its own) and is detached: it never keeps the program
 * alive. */
#define ENGINE_TRIM_WORTH ((size_t)16 << 20)
#define ENGINE_TRIM_QUIET_MS 1000

static pthread_mutex_t g_trim_lock = PTHREAD_MUTEX_INITIALIZER;
/* Made on the monotonic clock as the thread starts. */
static pthread_cond_t g_trim_wake;
static pthread_cond_t g_trim_idle = PTHREAD_COND_INITIALIZER;
static bool g_trimmer_started;
/* A request not yet taken; the thread between taking one and the end of
 * its trim. */
static bool g_trim_asked;
static bool g_trim_busy;
/* The trimming thread's own. */
static size_t g_idle_after_trim;
static void (*g_trim_hook)(void *) = nullptr;
static void *g_trim_hook_arg = nullptr;

/* Anonymous resident bytes (heap pages, thread stacks, other private
 * mappings) that the heap does not count as in use; file pages, which the
 * system may drop at any time, are left out.  Read without allocating. */
static size_t engine_idle_resident(void)
{
    char text[128];
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return 0;
    text[n] = 0;
    unsigned long total = 0, resident = 0, shared = 0;
    if (sscanf(text, "%lu %lu %lu", &total, &resident, &shared) != 3 || shared > resident)
        return 0;
    const size_t anonymous = (resident - shared) * (size_t)sysconf(_SC_PAGESIZE);
    const struct mallinfo2 heap = mallinfo2();
    const size_t used = heap.uordblks + heap.hblkhd;
    return anonymous > used ? anonymous - used : 0;
}

/* The threads that draw (the page view's and the thumbnails' workers, a
 * print's) each have a heap of their own in glibc, and the free memory at
 * its top (what their pictures, lists and bands took and gave back last)
 * stays resident: malloc_trim gives back the free blocks of every heap but
 * the top only of the main one, and glibc cuts a thread's heap at its top
 * only in free(), once the top reaches the trim threshold, which at 64 MiB
 * (a thread's heap is at most that) it never does.  After five heavy
 * documents paged through and closed, the empty reader kept 8-10 MiB at
 * the top of each of three workers' heaps, more after each round.
 *
 * So each thread that makes pictures keeps one small block of its own
 * heap, an anchor, listed here.  With no document open, the trim frees
 * every anchor with the threshold lowered for that moment: glibc looks at
 * the top of the heap the freed block belongs to and gives it back.  A
 * thread makes a new anchor at its next picture.  One that ends (the
 * toolkit's pooled workers end after half a minute idle) leaves its
 * anchor to the trim: its heap waits with its top for the next thread. */
#define ENGINE_ANCHOR_BYTES ((size_t)64 << 10) /* glibc looks at the top from 64 KiB freed on */

namespace {

struct heap_anchor {
    void *block = nullptr; /* written under g_anchor_lock, read by its thread */
    bool listed = false;
    heap_anchor *prev = nullptr, *next = nullptr;
    ~heap_anchor();
};

pthread_mutex_t g_anchor_lock = PTHREAD_MUTEX_INITIALIZER;
heap_anchor *g_anchors = nullptr;
/* Anchors of threads that ended, each linked through its first bytes. */
void *g_orphans = nullptr;
thread_local heap_anchor t_anchor;

heap_anchor::~heap_anchor()
{
    pthread_mutex_lock(&g_anchor_lock);
    if (listed) {
        if (prev)
            prev->next = next;
        else
            g_anchors = next;
        if (next)
            next->prev = prev;
        listed = false;
    }
    if (block) {
        *static_cast<void **>(block) = g_orphans;
        g_orphans = block;
        block = nullptr;
    }
    pthread_mutex_unlock(&g_anchor_lock);
}

/* A forked child has only the thread that forked: the anchors of the
 * threads it does not have stay where they are (a block each), and its
 * list starts again. */
void anchors_after_fork_in_child(void)
{
    pthread_mutex_init(&g_anchor_lock, nullptr);
    g_anchors = nullptr;
    g_orphans = nullptr;
    t_anchor.listed = false;
    t_anchor.block = nullptr;
    t_anchor.prev = t_anchor.next = nullptr;
}

pthread_once_t g_anchor_forks = PTHREAD_ONCE_INIT;

void anchors_handle_forks(void)
{
    pthread_atfork(nullptr, nullptr, anchors_after_fork_in_child);
}

} // namespace

void engine_anchor_thread_heap(void)
{
    heap_anchor &a = t_anchor;
    if (__atomic_load_n(&a.block, __ATOMIC_ACQUIRE))
        return;
    pthread_once(&g_anchor_forks, anchors_handle_forks);
    void *block = malloc(ENGINE_ANCHOR_BYTES);
    if (!block)
        return;
    pthread_mutex_lock(&g_anchor_lock);
    if (!a.listed) {
        a.next = g_anchors;
        if (g_anchors)
            g_anchors->prev = &a;
        g_anchors = &a;
        a.listed = true;
    }
    if (!a.block) {
        __atomic_store_n(&a.block, block, __ATOMIC_RELEASE);
        block = nullptr;
    }
    pthread_mutex_unlock(&g_anchor_lock);
    free(block);
}

/* The trimming thread's, with no document open: the tops of the drawing
 * threads' heaps given back; false when none drew since the last time. */
static bool engine_trim_thread_heaps(void)
{
    pthread_mutex_lock(&g_anchor_lock);
    bool drawn = g_orphans != nullptr; /* since the last time */
    for (heap_anchor *a = g_anchors; a && !drawn; a = a->next)
        drawn = a->block != nullptr;
    if (drawn) {
        mallopt(M_TRIM_THRESHOLD, 128 << 10); /* glibc's own at its start */
        for (heap_anchor *a = g_anchors; a; a = a->next) {
            void *block = a->block;
            __atomic_store_n(&a->block, (void *)nullptr, __ATOMIC_RELEASE);
            free(block);
        }
        while (g_orphans) {
            void *block = g_orphans;
            g_orphans = *static_cast<void **>(block);
            free(block);
        }
        mallopt(M_TRIM_THRESHOLD, ENGINE_TRIM_THRESHOLD);
    }
    pthread_mutex_unlock(&g_anchor_lock);
    return drawn;
}

static void engine_trim_if_worth(void)
{
    /* The tops count in what has grown: given back first, they would
     * leave the free blocks of the heaps below the mark. */
    size_t idle = engine_idle_resident();
    const bool worth = idle >= g_idle_after_trim + ENGINE_TRIM_WORTH;
    if (worth) {
        void (*hook)(void *) = __atomic_load_n(&g_trim_hook, __ATOMIC_ACQUIRE);
        if (hook)
            hook(__atomic_load_n(&g_trim_hook_arg, __ATOMIC_ACQUIRE));
    }
    /* Whether worth a trim or not: a trim made while a worker still held
     * the last document kept the tops, and this one, after its end, may
     * find too little grown since. */
    if (!engine_pixel_blocks_any_document() && engine_trim_thread_heaps())
        idle = engine_idle_resident();
    if (worth) {
        malloc_trim(0);
        g_idle_after_trim = engine_idle_resident();
    } else if (idle < g_idle_after_trim) {
        g_idle_after_trim = idle; /* glibc gave some back itself */
    }
}

/* Under g_trim_lock: returns once no request has come for
 * ENGINE_TRIM_QUIET_MS. */
static void engine_wait_quiet(void)
{
    while (g_trim_asked) {
        g_trim_asked = false;
        struct timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += ENGINE_TRIM_QUIET_MS / 1000;
        until.tv_nsec += (long)(ENGINE_TRIM_QUIET_MS % 1000) * 1000000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000;
        }
        while (!g_trim_asked && pthread_cond_timedwait(&g_trim_wake, &g_trim_lock, &until) != ETIMEDOUT) {
        }
    }
}

static void *engine_trimmer(void *)
{
    pthread_mutex_lock(&g_trim_lock);
    for (;;) {
        while (!g_trim_asked)
            pthread_cond_wait(&g_trim_wake, &g_trim_lock);
        g_trim_busy = true;
        engine_wait_quiet();
        pthread_mutex_unlock(&g_trim_lock);
        engine_trim_if_worth();
        pthread_mutex_lock(&g_trim_lock);
        g_trim_busy = false;
        if (!g_trim_asked)
            pthread_cond_broadcast(&g_trim_idle);
    }
    return nullptr;
}

/* A forked child has no trimming thread: it starts its own when asked. */
static void engine_trimmer_after_fork_in_child(void)
{
    pthread_mutex_init(&g_trim_lock, nullptr);
    pthread_cond_init(&g_trim_idle, nullptr);
    g_trimmer_started = false;
    g_trim_asked = false;
    g_trim_busy = false;
}

/* Starts the trimming thread on first use; under g_trim_lock.  False when
 * no thread can be made (no memory is given back then). */
static bool engine_start_trimmer(void)
{
    if (g_trimmer_started)
        return true;
    static bool forks_handled = false;
    if (!forks_handled) {
        pthread_atfork(nullptr, nullptr, engine_trimmer_after_fork_in_child);
        forks_handled = true;
    }
    pthread_condattr_t wake;
    pthread_condattr_init(&wake);
    pthread_condattr_setclock(&wake, CLOCK_MONOTONIC);
    pthread_cond_init(&g_trim_wake, &wake);
    pthread_condattr_destroy(&wake);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    g_trimmer_started = pthread_create(&thread, &attr, engine_trimmer, nullptr) == 0;
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return g_trimmer_started;
}

void engine_return_free_memory(void)
{
    pthread_mutex_lock(&g_trim_lock);
    if (engine_start_trimmer()) {
        g_trim_asked = true;
        pthread_cond_signal(&g_trim_wake);
    }
    pthread_mutex_unlock(&g_trim_lock);
}

static size_t g_document_budget = ZEL_DEFAULT_MEMORY_BUDGET;

size_t engine_document_budget_limit(void)
{
    return __atomic_load_n(&g_document_budget, __ATOMIC_RELAXED);
}

fz_context *engine_clone_context(engine_budget *budget)
{
    fz_context *ctx = nullptr;
    pthread_mutex_lock(&g_base_mutex);
    fz_context *base = engine_base_context_locked();
    if (base)
        ctx = fz_clone_context(base);
    pthread_mutex_unlock(&g_base_mutex);
    if (ctx) {
        engine_budget_context(ctx, budget);
        fz_set_error_callback(ctx, engine_quiet_error, nullptr);
        fz_set_warning_callback(ctx, engine_document_warning, nullptr);
    }
    return ctx;
}

void engine_attach_warnings(fz_context *ctx, zel_document_s *doc)
{
    fz_set_warning_callback(ctx, engine_document_warning, doc);
}

extern "C" {

ZEL_API zel_result zel_library_init(int a, int b)
{
    pthread_mutex_lock(&g_base_mutex);
    fz_context *base = engine_base_context_locked();
    pthread_mutex_unlock(&g_base_mutex);
    if (!base)
        return engine_set_error(nullptr, ZEL_ERROR_MEMORY, "cannot start MuPDF");
    return ZEL_OK;
}

ZEL_API void zel_library_release(void)
{
    /* Documents still open keep their cloned contexts, which hold their own
     * references on the shared caches. */
    pthread_mutex_lock(&g_base_mutex);
    if (g_base_ctx) {
        engine_drop_shared_fonts(g_base_ctx);
        fz_drop_context(g_base_ctx);
        g_base_ctx = nullptr;
    }
    pthread_mutex_unlock(&g_base_mutex);
}

ZEL_API void zel_library_set_memory_budget(int64_t bytes)
{
    size_t limit = bytes > 0 ? (size_t)bytes : ZEL_DEFAULT_MEMORY_BUDGET;
    __atomic_store_n(&g_document_budget, limit, __ATOMIC_RELAXED);
}

ZEL_API void zel_library_set_drawing_time_limit(int64_t milliseconds)
{
    ofd_set_drawing_time_limit(milliseconds);
}

ZEL_API void zel_library_set_cache_size(int64_t bytes)
{
    size_t size = bytes > 0 ? (size_t)bytes : (size_t)FZ_STORE_DEFAULT;
    __atomic_store_n(&g_cache_size, size, __ATOMIC_RELAXED);
}

ZEL_API int64_t zel_library_get_xml_bytes(void)
{
    return ofd_xml_bytes_held();
}

ZEL_API const char *zel_library_get_version(void)
{
    return "OVDocFix " ZEL_VERSION " (MuPDF " FZ_VERSION ")";
}

ZEL_API void *zel_malloc(size_t n)
{
    return malloc(n ? n : 1);
}

ZEL_API void zel_free(void *p)
{
    free(p);
}

ZEL_API void zel_set_memory_return_hook_for_test(void (*hook)(void *arg), void *arg)
{
    __atomic_store_n(&g_trim_hook_arg, arg, __ATOMIC_RELEASE);
    __atomic_store_n(&g_trim_hook, hook, __ATOMIC_RELEASE);
}

ZEL_API void zel_wait_memory_returned_for_test(void)
{
    pthread_mutex_lock(&g_trim_lock);
    while (g_trim_asked || g_trim_busy)
        pthread_cond_wait(&g_trim_idle, &g_trim_lock);
    pthread_mutex_unlock(&g_trim_lock);
}

} /* extern "C" */
