/*
 * zel-lazy-library.h: system libraries the engine opens on first use.
 *
 * A library the engine names is mapped and bound at every start, used or
 * not.  For libraries only some runs need (signatures, font cutting), the
 * engine names none of their symbols: each call it makes is a small entry
 * of its own, defined here, that jumps through a slot.  Every slot of a
 * library first leads to the library's common path, which opens it, fills
 * all its slots and goes on to the real call with the caller's registers
 * and stack as they were.  Later calls cost one indirect jump.
 *
 * A file lists a library's calls as LIST(X), expanding X(name) for each,
 * and writes (TAG a short name of the library, ENTRY(name) standing for
 * ZEL_LAZY_ENTRY(TAG, name)):
 *   asm(ZEL_LAZY_COMMON(TAG) LIST(ENTRY));
 *   LIST(ZEL_LAZY_SLOT_DECL)
 *   ZEL_LAZY_BINDER(TAG, "libfoo.so.1", LIST)  A call the engine starts
 * to make must join its list: the engine links with --no-undefined, so a
 * missing one fails the link.  Entries and slots are hidden: other
 * libraries of the process keep binding the library's own symbols, and
 * dlopen() hands back the copy already loaded, if any.
 *
 * x86-64 ELF only: elsewhere ZEL_LAZY_LIBRARIES is 0 and the build links
 * the libraries as usual.
 */
#ifndef ZEL_LAZY_LIBRARY_H
#define ZEL_LAZY_LIBRARY_H

#include <stddef.h>

#if defined(ZEL_OPEN_ON_FIRST_USE) && defined(__x86_64__) && defined(__ELF__)
#define ZEL_LAZY_LIBRARIES 1
#else
#define ZEL_LAZY_LIBRARIES 0
#endif

#if ZEL_LAZY_LIBRARIES

#include <mutex>

struct zel_lazy_slot {
    const char *name;
    void **slot;
};

struct zel_lazy_library {
    const char *file;
    const zel_lazy_slot *slots;
    size_t count;
    std::once_flag once;
    bool bound;
};

/* Opens the library and fills its slots, once; a library that cannot be
 * opened, or lacks a call, ends the process with the reason: the caller
 * cannot go on without the call it is making (and a broken installation
 * used to stop the engine from loading at all). */
void zel_lazy_library_bind(zel_lazy_library *lib);

/* The entry of one call, its slot (first aimed at its lazy path) and the
 * lazy path, which hands the slot's address to the library's common path
 * in %r11 (a scratch register no call passes arguments in). */
#define ZEL_LAZY_ENTRY(tag, name)                                                                \
    ".globl " #name "\n.hidden " #name "\n.type " #name ",@function\n" #name ":\n"               \
    "  jmp *zel_lazy_slot_" #name "(%rip)\n"                                                     \
    ".size " #name ",.-" #name "\n"                                                              \
    "zel_lazy_first_" #name ":\n"                                                                \
    "  leaq zel_lazy_slot_" #name "(%rip), %r11\n"                                              \
    "  jmp zel_lazy_common_" #tag "\n"                                                           \
    ".pushsection .data\n.balign 8\n.globl zel_lazy_slot_" #name "\n"                            \
    ".hidden zel_lazy_slot_" #name "\nzel_lazy_slot_" #name ":\n"                               \
    "  .quad zel_lazy_first_" #name "\n.popsection\n"

/* The common path: it saves every register a call may pass arguments in
 * (%rax: the count of vector registers of a variadic call) and the slot's
 * address, binds, restores, and jumps through the slot, now the real call.
 * On entry %rsp is 8 past a 16-byte boundary (the caller's return
 * address); eight pushes and 136 bytes keep the binder's frame aligned. */
#define ZEL_LAZY_COMMON(tag)                                                                     \
    ".text\n.type zel_lazy_common_" #tag ",@function\n"                                          \
    "zel_lazy_common_" #tag ":\n"                                                                \
    "  pushq %rdi\n  pushq %rsi\n  pushq %rdx\n  pushq %rcx\n"                                   \
    "  pushq %r8\n  pushq %r9\n  pushq %rax\n  pushq %r11\n"                                     \
    "  subq $136, %rsp\n"                                                                        \
    "  movups %xmm0, 0(%rsp)\n  movups %xmm1, 16(%rsp)\n  movups %xmm2, 32(%rsp)\n"              \
    "  movups %xmm3, 48(%rsp)\n  movups %xmm4, 64(%rsp)\n  movups %xmm5, 80(%rsp)\n"             \
    "  movups %xmm6, 96(%rsp)\n  movups %xmm7, 112(%rsp)\n"                                      \
    "  call zel_lazy_bind_" #tag "\n"                                                            \
    "  movups 0(%rsp), %xmm0\n  movups 16(%rsp), %xmm1\n  movups 32(%rsp), %xmm2\n"              \
    "  movups 48(%rsp), %xmm3\n  movups 64(%rsp), %xmm4\n  movups 80(%rsp), %xmm5\n"             \
    "  movups 96(%rsp), %xmm6\n  movups 112(%rsp), %xmm7\n"                                      \
    "  addq $136, %rsp\n"                                                                        \
    "  popq %r11\n  popq %rax\n  popq %r9\n  popq %r8\n"                                         \
    "  popq %rcx\n  popq %rdx\n  popq %rsi\n  popq %rdi\n"                                       \
    "  jmp *(%r11)\n"                                                                            \
    ".size zel_lazy_common_" #tag ",.-zel_lazy_common_" #tag "\n"

#define ZEL_LAZY_SLOT_DECL(name) extern "C" __attribute__((visibility("hidden"))) void *zel_lazy_slot_##name;
#define ZEL_LAZY_SLOT_ITEM(name) {#name, &zel_lazy_slot_##name},

/* The library's slots and the binder its common path calls. */
#define ZEL_LAZY_BINDER(tag, file, LIST)                                                         \
    static const zel_lazy_slot zel_lazy_slots_##tag[] = {LIST(ZEL_LAZY_SLOT_ITEM)};               \
    static zel_lazy_library zel_lazy_library_##tag = {                                            \
        file, zel_lazy_slots_##tag, sizeof zel_lazy_slots_##tag / sizeof zel_lazy_slots_##tag[0], \
        {}, false};                                                                               \
    extern "C" __attribute__((visibility("hidden"), used)) void zel_lazy_bind_##tag(void)         \
    {                                                                                             \
        zel_lazy_library_bind(&zel_lazy_library_##tag);                                           \
    }

#endif

#endif
