/*
 * Calls the document model already makes whose engine side comes later:
 * they answer as the header documents, so callers can rely on their results
 * today.
 */
#include "zel-imp.h"

extern "C" {

void zel_close_form_page(void *) { }

} // extern "C"
