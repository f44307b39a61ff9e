/*
 * zel-lazy-library.cpp: opening a library on its first call (see
 * zel-lazy-library.h).
 */
#include "zel-lazy-library.h"

#if ZEL_LAZY_LIBRARIES

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

namespace {

void lazy_open(zel_lazy_library *lib)
{
    void *handle = dlopen(lib->file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        fprintf(stderr, "OVDocFix: cannot load %s: %s\n", lib->file, dlerror());
        return;
    }
    /* Every name is found before any slot changes: all or none. */
    std::vector<void *> found(lib->count);
    for (size_t i = 0; i < lib->count; i++) {
        found[i] = dlsym(handle, lib->slots[i].name);
        if (!found[i]) {
            fprintf(stderr, "OVDocFix: %s lacks %s\n", lib->file, lib->slots[i].name);
            return;
        }
    }
    /* Another thread may be jumping through a slot meanwhile: it sees the
     * lazy path (and waits for the once flag) or the real call. */
    for (size_t i = 0; i < lib->count; i++)
        __atomic_store_n(lib->slots[i].slot, found[i], __ATOMIC_RELEASE);
    lib->bound = true;
}

} // namespace

void zel_lazy_library_bind(zel_lazy_library *lib)
{
    std::call_once(lib->once, lazy_open, lib);
    if (!lib->bound)
        abort();
}

#endif
