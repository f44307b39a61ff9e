/*
 * zel-memory.h: the memory budget of a document.
 *
 * Every MuPDF context of the engine allocates through the functions here.
 * A context whose allocator carries a budget (each document's context does)
 * is refused memory once the bytes it holds would pass the budget's limit:
 * MuPDF then throws a memory error, the call fails with ZEL_ERROR_MEMORY,
 * and the program goes on.  A file of a few kilobytes can ask for gigabytes
 * (a huge picture, a path drawn a million times); the budget is what keeps
 * one such page from taking the whole machine.
 *
 * Each block remembers the budget it was charged to, so a block allocated
 * through one document's context and freed through another's (MuPDF's
 * caches are shared between contexts) is given back to the right budget.
 * A budget lives until its owner and every block charged to it are gone.
 *
 * Plain C++ without Qt and without the rest of the engine, so that the OFD
 * reader's fuzz target caps its memory with the very same code.
 */
#ifndef ZEL_MEMORY_H
#define ZEL_MEMORY_H

#include <mupdf/fitz.h>

#include <stddef.h>

/* Default limit of one document: 1 GiB. */
#define ZEL_DEFAULT_MEMORY_BUDGET ((size_t)1 << 30)

struct engine_budget;

/* Allocator functions for fz_new_context; a context made with user null
 * allocates without a budget. */
extern const fz_alloc_context engine_budget_allocator;

/* A new budget of `limit` bytes held by the caller; null when memory runs
 * out. */
engine_budget *engine_new_budget(size_t limit);
/* Gives up the caller's hold; the budget goes when its last block does. */
void engine_drop_budget(engine_budget *budget);
/* Makes the context (and what it allocates from now on) charge the budget. */
void engine_budget_context(fz_context *ctx, engine_budget *budget);
/* Bytes charged now, the limit, and whether an allocation was refused
 * since the last engine_budget_clear_refusal(). */
size_t engine_budget_used(const engine_budget *budget);
size_t engine_budget_limit(const engine_budget *budget);
/* The limit of the budget the context charges; 0 for a context without. */
size_t engine_context_memory_limit(const fz_context *ctx);
int engine_budget_refused(const engine_budget *budget);
void engine_budget_clear_refusal(engine_budget *budget);

/* Asks that a block of several megabytes (a page's text, a display list, a
 * pixmap) be backed by 2 MiB pages where the system gives them on request
 * (transparent huge pages in "madvise" mode): filling it then takes a
 * handful of page faults instead of one per 4 KiB.  Only a hint. */
void engine_advise_large(void *p, size_t size);

/* Gives the whole pages of a block that the caller is about to fill their
 * memory now, in one call, instead of one page fault per page as they are
 * first written (each fault costs microseconds, far more in a virtual
 * machine).  Only for blocks known to be filled; only a hint. */
void engine_populate(void *p, size_t size);

/* While on (for the calling thread), blocks of 16 KiB and more that this
 * thread allocates through the engine's allocator are populated so.  For
 * work known to fill every block it asks for: MuPDF starting a context
 * (the store's hash table, cleared at once), FreeType opening a CJK face
 * (its tables of subroutines, a megabyte in all). */
void engine_fill_blocks_at_once(bool on);

/* A block of the context's allocator (freed with fz_free) that starts on
 * a 2 MiB boundary and is advised onto huge pages whole, the room up to
 * the next boundary included: for a block of hundreds of kilobytes that
 * is filled at once and kept (a long page list's text), one page fault
 * instead of hundreds.  Null when it cannot be had; a context without the
 * engine's allocator gets an ordinary block. */
void *engine_malloc_huge(fz_context *ctx, size_t size);
/* Bytes from which a block kept whole is worth a huge page of its own. */
#define ENGINE_HUGE_WORTH ((size_t)256 << 10)
/* Allocation of a large array kept whole (a document's page list): on a
 * huge page of its own from ENGINE_HUGE_WORTH on, else from malloc. */
void *engine_alloc_array(size_t bytes);
void engine_free_array(void *p);

#endif /* ZEL_MEMORY_H */
