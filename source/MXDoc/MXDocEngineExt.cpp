#include "MXDocEngineExt_p.h"

// This file deliberately does not include the engine's header: the calls
// below are declared weak, so the library links and runs while the engine
// does not have them, and binds to them when it does.

extern "C" {
int64_t zel_document_convert(const char *src, const char *dst, const char *fromFormat,
                             const char *toFormat, unsigned char trimFlag, const char *pageInfo,
                             float resolution) __attribute__((weak));
int64_t zel_conver_to_ofd(const char *src, const char *dst) __attribute__((weak));
void zel_close_form_page(void *form) __attribute__((weak));
void zel_search_free(zel_document_s *doc, fz_search_result_s *search) __attribute__((weak));
}

namespace {
// Any non-zero value is a failure to the callers.
const int64_t kNotAvailable = 7;
}

int64_t mxdoc_document_convert(const char *src, const char *dst, const char *fromFormat,
                               const char *toFormat, unsigned char trimFlag,
                               const char *pageInfo, float resolution)
{
    if (!zel_document_convert)
        return kNotAvailable;
    return zel_document_convert(src, dst, fromFormat, toFormat, trimFlag, pageInfo, resolution);
}

int64_t mxdoc_conver_to_ofd(const char *src, const char *dst)
{
    if (!zel_conver_to_ofd)
        return kNotAvailable;
    return zel_conver_to_ofd(src, dst);
}

void mxdoc_close_form_page(void *form)
{
    if (zel_close_form_page)
        zel_close_form_page(form);
}

void mxdoc_search_free(zel_document_s *doc, fz_search_result_s *search)
{
    if (zel_search_free)
        zel_search_free(doc, search);
}
