/*
 * zel-format-calls.cpp: the libraries MuPDF needs only for rarer content,
 * opened on the first call that needs them (see zel-lazy-library.h):
 * MuJS (PDF form scripts), Gumbo (HTML), OpenJPEG (JPEG 2000 pictures) and
 * jbig2dec (JBIG2 pictures of scanned pages).
 *
 * Naming them cost every start about 0.3 M instructions and 55 page faults
 * of a process that draws one invoice, which has none of these.
 */
#include "zel-lazy-library.h"

#if ZEL_LAZY_LIBRARIES

// clang-format off
#define ZEL_MUJS_CALLS(X) \
    X(js_construct) X(js_copy) X(js_defaccessor) X(js_defglobal) X(js_defproperty) X(js_dostring) \
    X(js_endtry) X(js_freestate) X(js_getcontext) X(js_getglobal) X(js_getindex) X(js_getlength) \
    X(js_getproperty) X(js_getregistry) X(js_gettop) X(js_hasproperty) X(js_isarray) \
    X(js_iscoercible) X(js_isdefined) X(js_isobject) X(js_newcfunction) X(js_newerror) \
    X(js_newobject) X(js_newstate) X(js_newuserdata) X(js_pcall) X(js_ploadstring) X(js_pop) \
    X(js_pushboolean) X(js_pushglobal) X(js_pushnull) X(js_pushnumber) X(js_pushstring) \
    X(js_pushundefined) X(js_replace) X(js_savetry) X(js_setcontext) X(js_setproperty) \
    X(js_setregistry) X(js_throw) X(js_toboolean) X(js_tointeger) X(js_tonumber) X(js_tostring) \
    X(js_touserdata) X(js_tryboolean) X(js_tryinteger) X(js_trynumber) X(js_tryrepr) \
    X(js_trystring)

#define ZEL_GUMBO_CALLS(X) \
    X(gumbo_destroy_output) X(gumbo_normalized_tagname) X(gumbo_parse_with_options)

#define ZEL_OPENJPEG_CALLS(X) \
    X(opj_create_decompress) X(opj_decode) X(opj_destroy_codec) X(opj_image_destroy) \
    X(opj_read_header) X(opj_set_default_decoder_parameters) X(opj_set_error_handler) \
    X(opj_set_info_handler) X(opj_set_warning_handler) X(opj_setup_decoder) \
    X(opj_stream_default_create) X(opj_stream_destroy) X(opj_stream_set_read_function) \
    X(opj_stream_set_seek_function) X(opj_stream_set_skip_function) X(opj_stream_set_user_data) \
    X(opj_stream_set_user_data_length)

#define ZEL_JBIG2_CALLS(X) \
    X(jbig2_complete_page) X(jbig2_ctx_free) X(jbig2_ctx_new_imp) X(jbig2_data_in) \
    X(jbig2_global_ctx_free) X(jbig2_make_global_ctx) X(jbig2_page_out) X(jbig2_release_page)
// clang-format on

#define ZEL_MUJS_ENTRY(name) ZEL_LAZY_ENTRY(mujs, name)
#define ZEL_GUMBO_ENTRY(name) ZEL_LAZY_ENTRY(gumbo, name)
#define ZEL_OPENJPEG_ENTRY(name) ZEL_LAZY_ENTRY(openjpeg, name)
#define ZEL_JBIG2_ENTRY(name) ZEL_LAZY_ENTRY(jbig2, name)
asm(ZEL_LAZY_COMMON(mujs) ZEL_MUJS_CALLS(ZEL_MUJS_ENTRY));
asm(ZEL_LAZY_COMMON(gumbo) ZEL_GUMBO_CALLS(ZEL_GUMBO_ENTRY));
asm(ZEL_LAZY_COMMON(openjpeg) ZEL_OPENJPEG_CALLS(ZEL_OPENJPEG_ENTRY));
asm(ZEL_LAZY_COMMON(jbig2) ZEL_JBIG2_CALLS(ZEL_JBIG2_ENTRY));

ZEL_MUJS_CALLS(ZEL_LAZY_SLOT_DECL)
ZEL_GUMBO_CALLS(ZEL_LAZY_SLOT_DECL)
ZEL_OPENJPEG_CALLS(ZEL_LAZY_SLOT_DECL)
ZEL_JBIG2_CALLS(ZEL_LAZY_SLOT_DECL)
ZEL_LAZY_BINDER(mujs, "libmujs.so.2", ZEL_MUJS_CALLS)
ZEL_LAZY_BINDER(gumbo, "libgumbo.so.1", ZEL_GUMBO_CALLS)
ZEL_LAZY_BINDER(openjpeg, "libopenjp2.so.7", ZEL_OPENJPEG_CALLS)
ZEL_LAZY_BINDER(jbig2, "libjbig2dec.so.0", ZEL_JBIG2_CALLS)

#endif
