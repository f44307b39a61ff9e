#ifndef MXDOCENGINEEXT_P_H
#define MXDOCENGINEEXT_P_H

// Engine calls that the document model and its managers make but that the
// engine's header does not declare yet.  Each is reached through this one
// file; while the engine lacks a call, its wrapper answers with a failure
// (or does nothing), and once the engine exports it, the wrapper uses it
// without a rebuild of the callers.

#include <stdint.h>

typedef struct zel_document_s zel_document_s;
typedef struct fz_search_result_s fz_search_result_s;

// Converts a document file into another format ("ofd" to "pdf").
// 0 on success.
int64_t mxdoc_document_convert(const char *src, const char *dst, const char *fromFormat,
                               const char *toFormat, unsigned char trimFlag,
                               const char *pageInfo, float resolution);
// Converts a file to an OFD file.  0 on success.
int64_t mxdoc_conver_to_ofd(const char *src, const char *dst);
// Releases a template page that the form manager opened.
void mxdoc_close_form_page(void *form);
// Releases a running text search of a document.
void mxdoc_search_free(zel_document_s *doc, fz_search_result_s *search);

#endif // MXDOCENGINEEXT_P_H
