/*
 * zel-harfbuzz-calls.cpp: HarfBuzz and its subsetter, opened on the first
 * call that needs them (see zel-lazy-library.h).
 *
 * Only fonts written into PDF files are cut with them, yet naming them
 * mapped and bound five libraries at every start (HarfBuzz pulls in GLib,
 * Graphite and PCRE2): about 0.6 M instructions and 50 page faults of a
 * process that draws one page.  The subsetter's handle finds the calls of
 * HarfBuzz itself too, since it depends on it.
 */
#include "zel-lazy-library.h"

#if ZEL_LAZY_LIBRARIES

// clang-format off
#define ZEL_HARFBUZZ_CALLS(X) \
    X(hb_blob_create) X(hb_blob_destroy) X(hb_blob_get_data) X(hb_blob_get_data_writable) \
    X(hb_blob_get_length) X(hb_blob_reference) X(hb_face_create) X(hb_face_destroy) \
    X(hb_face_get_glyph_count) X(hb_face_reference_blob) X(hb_map_get) X(hb_map_has) \
    X(hb_set_add) X(hb_set_clear) X(hb_subset_input_create_or_fail) X(hb_subset_input_destroy) \
    X(hb_subset_input_glyph_set) X(hb_subset_input_set) X(hb_subset_input_set_flags) \
    X(hb_subset_input_unicode_set) X(hb_subset_plan_create_or_fail) X(hb_subset_plan_destroy) \
    X(hb_subset_plan_execute_or_fail) X(hb_subset_plan_old_to_new_glyph_mapping) \
    X(hb_tag_from_string)
// clang-format on

#define ZEL_HARFBUZZ_ENTRY(name) ZEL_LAZY_ENTRY(harfbuzz, name)
asm(ZEL_LAZY_COMMON(harfbuzz) ZEL_HARFBUZZ_CALLS(ZEL_HARFBUZZ_ENTRY));

ZEL_HARFBUZZ_CALLS(ZEL_LAZY_SLOT_DECL)
ZEL_LAZY_BINDER(harfbuzz, "libharfbuzz-subset.so.0", ZEL_HARFBUZZ_CALLS)

#endif
