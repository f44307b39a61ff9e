/*
 * fuzz-context.h: the MuPDF context of the OFD fuzz targets.  Memory the
 * reader may hold for one input goes through the engine's own counting
 * allocator: a small file that asks for gigabytes fails with a MuPDF
 * memory error, as it does in the engine, instead of ending the run at the
 * fuzzer's RSS limit.  Warnings and errors are not printed.
 */
#ifndef FUZZ_CONTEXT_H
#define FUZZ_CONTEXT_H

#include "ofd-imp.h"
#include "zel-memory.h"

static const size_t fuzz_memory_budget = 512u << 20;

static fz_context *fuzz_context()
{
    static fz_context *ctx = [] {
        fz_context *c = fz_new_context(&engine_budget_allocator, nullptr, 32 << 20);
        engine_budget_context(c, engine_new_budget(fuzz_memory_budget));
        fz_set_warning_callback(c, [](void *, const char *) {}, nullptr);
        fz_set_error_callback(c, [](void *, const char *) {}, nullptr);
        return c;
    }();
    return ctx;
}

#endif
