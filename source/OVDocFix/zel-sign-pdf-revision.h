/*
 * zel-sign-pdf-revision.h: what the revisions after a signed one changed.
 */
#ifndef ZEL_SIGN_PDF_REVISION_H
#define ZEL_SIGN_PDF_REVISION_H

#include "zel-imp.h"

#include <string>

/* The kinds of change that the revisions after the first `signed_end`
 * bytes of the file make, as "annotations", "form fields" and "other"
 * joined by ", " (never empty: changes that cannot be told are "other"). */
std::string engine_pdf_later_changes(zel_document_s *d, const std::string &file, size_t signed_end);

#endif /* ZEL_SIGN_PDF_REVISION_H */
