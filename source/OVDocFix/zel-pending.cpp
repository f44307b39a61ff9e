/*
 * Calls the document model already makes whose engine side comes later:
 * they answer as the header documents, so callers can rely on their results
 * today.
 */
#include "zel-imp.h"

extern "C" {

zel_result zel_document_convert(const char *src, const char *dst, const char *fromFormat,
                                const char *toFormat, unsigned char, const char *, float)
{
    if (!src || !dst || !fromFormat || !toFormat)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "missing file or format");
    return engine_set_error(nullptr, ZEL_ERROR_NOT_IMPLEMENTED, "converting %s to %s", fromFormat,
                            toFormat);
}

zel_result zel_conver_to_ofd(const char *src, const char *dst)
{
    if (!src || !dst)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "missing file");
    return engine_set_error(nullptr, ZEL_ERROR_NOT_IMPLEMENTED, "converting to OFD");
}

void zel_close_form_page(void *) { }

void zel_search_free(zel_document_s *, fz_search_result_s *) { }

} // extern "C"
