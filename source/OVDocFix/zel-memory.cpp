/*
 * zel-memory.cpp: counting allocator and per-document memory budgets.
 *
 * Each block carries a 16-byte header in front of what MuPDF sees: the
 * budget it was charged to (null for none) and its size.  Sixteen bytes
 * keep the alignment malloc gives.  Counters are atomic: documents on
 * different threads share MuPDF's caches, so a block may be freed on
 * another thread than the one that allocated it.
 */
#include "zel-memory.h"

#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

struct engine_budget {
    size_t limit;
    size_t used;  /* atomic */
    long refs;    /* atomic: one for the owner, one per block charged */
    int refused;  /* atomic: an allocation was refused */
};

struct engine_block_header {
    engine_budget *budget;
    size_t size;
};

static_assert(sizeof(engine_block_header) == 16, "headers keep 16-byte alignment");

static void engine_budget_release(engine_budget *b)
{
    if (b && __atomic_sub_fetch(&b->refs, 1, __ATOMIC_ACQ_REL) == 0)
        free(b);
}

/* Charges size bytes to b; false (and the refusal noted) past the limit. */
static bool engine_budget_charge(engine_budget *b, size_t size)
{
    if (!b)
        return true;
    size_t before = __atomic_fetch_add(&b->used, size, __ATOMIC_RELAXED);
    if (before + size < before || before + size > b->limit) {
        __atomic_fetch_sub(&b->used, size, __ATOMIC_RELAXED);
        __atomic_store_n(&b->refused, 1, __ATOMIC_RELAXED);
        return false;
    }
    return true;
}

static void engine_budget_uncharge(engine_budget *b, size_t size)
{
    if (b)
        __atomic_fetch_sub(&b->used, size, __ATOMIC_RELAXED);
}

/* From this size on, a block is worth backing by huge pages. */
#define ENGINE_LARGE_BLOCK ((size_t)2 << 20)
/* From this size on, a block that grows by little steps is given room to
 * grow into (smaller ones cost little to copy). */
#define ENGINE_CREEPING_BLOCK ((size_t)64 << 10)

void engine_advise_large(void *p, size_t size)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t huge = (uintptr_t)2 << 20;
    if (!p || size < ENGINE_LARGE_BLOCK)
        return;
    const uintptr_t start = ((uintptr_t)p + huge - 1) & ~(huge - 1);
    const uintptr_t end = ((uintptr_t)p + size) & ~(huge - 1);
    if (end > start)
        madvise((void *)start, end - start, MADV_HUGEPAGE); /* a hint: failure changes nothing */
#else
    (void)p;
    (void)size;
#endif
}

static thread_local bool engine_fill_at_once;

void engine_fill_blocks_at_once(bool on)
{
    engine_fill_at_once = on;
}

void engine_populate(void *p, size_t size)
{
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 /* Linux 5.14; older kernels refuse it, harmlessly */
#endif
    const uintptr_t page = 4096;
    const uintptr_t huge = (uintptr_t)2 << 20;
    const uintptr_t start = ((uintptr_t)p + page - 1) & ~(page - 1);
    const uintptr_t end = ((uintptr_t)p + size) & ~(page - 1);
    if (end <= start)
        return;
    /* Populating holds the process's address-space lock for reading from
     * the first page to the last, and every other thread's mmap, munmap,
     * mprotect and brk (its malloc growing) waits for it: a 2 MiB huge
     * page cleared under it held the window's thread for 5 ms in a
     * virtual machine.  An ordinary write fault takes only its own area's
     * lock, so each 2 MiB boundary in the block, where a huge page would
     * start, is touched first (an atomic add of 0 leaves its byte as it
     * was): where the piece may be a huge page, that fault brings the
     * whole of it.  A block with no such boundary gets no extra fault.
     * The rest is asked for in pieces short enough for a waiting thread
     * to come in between. */
    for (uintptr_t q = (start + huge - 1) & ~(huge - 1); q < end; q += huge)
        __atomic_fetch_add((unsigned char *)q, (unsigned char)0, __ATOMIC_RELAXED);
    const uintptr_t piece = (uintptr_t)256 << 10;
    for (uintptr_t q = start; q < end; q += piece)
        madvise((void *)q, end - q < piece ? end - q : piece, MADV_POPULATE_WRITE);
}

/* Room for `bytes` from a 2 MiB boundary up to the next, advised onto
 * huge pages. */
static void *engine_alloc_huge(size_t bytes)
{
    const size_t huge = (size_t)2 << 20;
    if (bytes > SIZE_MAX - huge)
        return nullptr;
    const size_t total = (bytes + huge - 1) & ~(huge - 1);
    void *p = aligned_alloc(huge, total);
    engine_advise_large(p, total);
    return p;
}

static void *engine_budget_malloc_imp(void *user, size_t size, bool huge)
{
    engine_budget *b = static_cast<engine_budget *>(user);
    if (size > SIZE_MAX - sizeof(engine_block_header) || !engine_budget_charge(b, size))
        return nullptr;
    const size_t bytes = sizeof(engine_block_header) + size;
    engine_block_header *h = static_cast<engine_block_header *>(huge ? engine_alloc_huge(bytes) : malloc(bytes));
    if (!h) {
        engine_budget_uncharge(b, size);
        return nullptr;
    }
    h->budget = b;
    h->size = size;
    if (b)
        __atomic_add_fetch(&b->refs, 1, __ATOMIC_RELAXED);
    if (!huge)
        engine_advise_large(h, bytes);
    if (engine_fill_at_once && size >= ((size_t)16 << 10))
        engine_populate(h, bytes);
    return h + 1;
}

static void *engine_budget_malloc(void *user, size_t size)
{
    return engine_budget_malloc_imp(user, size, false);
}

static void engine_budget_free(void *user, void *p)
{
    (void)user;
    if (!p)
        return;
    engine_block_header *h = static_cast<engine_block_header *>(p) - 1;
    engine_budget *b = h->budget;
    engine_budget_uncharge(b, h->size);
    free(h);
    engine_budget_release(b);
}

/* Whether a block of `size` bytes stays where it is, in its room of
 * `usable` bytes, rather than being cut down to its size.  Cutting a block
 * of some size gives away the room a growth by small steps was given, and
 * its next step is copied into a new block: MuPDF grows a text's glyphs 36
 * at a time and asks for the size it has each time a text ends exactly at
 * its room, so a long text was moved, and the heap grown and trimmed, at
 * every other step (ten times the brk calls drawing a manual's pages).  A
 * room at most a quarter unused is kept; a block cut further gives its
 * memory back. */
static bool engine_keeps_room(size_t size, size_t old, size_t usable)
{
    if (size == old)
        return true;
    if (size > old || old < ENGINE_CREEPING_BLOCK || usable < sizeof(engine_block_header) + size)
        return false;
    const size_t room = usable - sizeof(engine_block_header);
    return (room - size) <= room / 4;
}

/* A block keeps the budget it was first charged to. */
static void *engine_budget_realloc(void *user, void *p, size_t size)
{
    if (!p)
        return engine_budget_malloc(user, size);
    if (size > SIZE_MAX - sizeof(engine_block_header))
        return nullptr;
    engine_block_header *h = static_cast<engine_block_header *>(p) - 1;
    engine_budget *b = h->budget;
    size_t old = h->size;
    if (size <= old && engine_keeps_room(size, old, malloc_usable_size(h))) {
        engine_budget_uncharge(b, old - size);
        h->size = size;
        return p;
    }
    if (size > old && !engine_budget_charge(b, size - old))
        return nullptr;
    engine_block_header *moved = nullptr;
    if (size > old && sizeof(engine_block_header) + size <= malloc_usable_size(h)) {
        /* The room given before holds it. */
        h->size = size;
        return h + 1;
    }
    /* One growing a little at a time (MuPDF's table of a new PDF's
     * objects grows by one object) is given a quarter more room, so that
     * it is not copied whole at every step: a realloc that cannot extend
     * in place copies, and so made inserting tens of thousands of pages
     * quadratic in their number. */
    const bool creeping = size > old && old >= ENGINE_CREEPING_BLOCK && size - old < old / 8;
    if (size > old && size >= ENGINE_LARGE_BLOCK) {
        /* A block growing past several megabytes (a display list of many
         * paths doubles as it is recorded) is moved into one advised
         * before the bytes are copied in, so that the copy does not fault
         * page by page. */
        const size_t room = creeping ? size + size / 4 : size;
        moved = static_cast<engine_block_header *>(malloc(sizeof(engine_block_header) + room));
        if (moved) {
            engine_advise_large(moved, sizeof(engine_block_header) + size);
            memcpy(moved, h, sizeof(engine_block_header) + old);
            free(h);
        }
    } else {
        /* realloc extends in place where the heap has room after the
         * block, and copies only where it has not. */
        const size_t room = creeping ? size + size / 4 : size;
        moved = static_cast<engine_block_header *>(realloc(h, sizeof(engine_block_header) + room));
    }
    if (!moved) {
        if (size > old)
            engine_budget_uncharge(b, size - old);
        return nullptr;
    }
    if (size < old)
        engine_budget_uncharge(b, old - size);
    moved->size = size;
    return moved + 1;
}

const fz_alloc_context engine_budget_allocator = {nullptr, engine_budget_malloc,
                                                  engine_budget_realloc, engine_budget_free};

void *engine_malloc_huge(fz_context *ctx, size_t size)
{
    if (ctx->alloc.malloc != engine_budget_malloc)
        return fz_malloc_no_throw(ctx, size);
    return engine_budget_malloc_imp(ctx->alloc.user, size, true);
}

void *engine_alloc_array(size_t bytes)
{
    return bytes >= ENGINE_HUGE_WORTH ? engine_alloc_huge(bytes) : malloc(bytes);
}

void engine_free_array(void *p)
{
    free(p);
}

engine_budget *engine_new_budget(size_t limit)
{
    engine_budget *b = static_cast<engine_budget *>(calloc(1, sizeof *b));
    if (b) {
        b->limit = limit;
        b->refs = 1;
    }
    return b;
}

void engine_drop_budget(engine_budget *b)
{
    engine_budget_release(b);
}

void engine_budget_context(fz_context *ctx, engine_budget *b)
{
    ctx->alloc.user = b;
}

size_t engine_budget_used(const engine_budget *b)
{
    return b ? __atomic_load_n(&b->used, __ATOMIC_RELAXED) : 0;
}

size_t engine_budget_limit(const engine_budget *b)
{
    return b ? b->limit : 0;
}

size_t engine_context_memory_limit(const fz_context *ctx)
{
    if (ctx && ctx->alloc.malloc == engine_budget_allocator.malloc && ctx->alloc.user)
        return engine_budget_limit(static_cast<const engine_budget *>(ctx->alloc.user));
    return 0;
}

int engine_budget_refused(const engine_budget *b)
{
    return b ? __atomic_load_n(&b->refused, __ATOMIC_RELAXED) : 0;
}

void engine_budget_clear_refusal(engine_budget *b)
{
    if (b)
        __atomic_store_n(&b->refused, 0, __ATOMIC_RELAXED);
}
