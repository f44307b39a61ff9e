/*
 * zel-sign-pdf.h: the signatures of a PDF document, behind the same
 * zel_sign_s / zel_page_sign_s handles as OFD signatures.
 *
 * A PDF signature is a signature field (/FT /Sig) with a /V dictionary;
 * its places are the field's widgets.  The records are read once per
 * document (zel-sign-pdf.cpp) and live until the document is closed, so
 * that handles stay valid.  Calls that get a place or a signature without
 * its document tell a PDF record from an OFD one by a registry of the
 * records' addresses.
 */
#ifndef ZEL_SIGN_PDF_H
#define ZEL_SIGN_PDF_H

#include "zel-imp.h"

#include <stdint.h>

#include <string>
#include <vector>

struct engine_pdf_sign;

/* One widget of a signature field. */
struct engine_pdf_place {
    engine_pdf_sign *sign;
    int widget;   /* object number of the widget annotation */
    int page;     /* 0-based page that lists the widget in its /Annots */
    fz_rect rect; /* the widget's /Rect, PDF user space */
};

struct engine_pdf_sign {
    int field = 0;           /* object number of the field holding /V */
    int value = 0;           /* object number of the /V dictionary, 0 when direct */
    std::string field_name;  /* the fully qualified field name */
    std::string filter, subfilter;
    std::string company, version, type, name, signer, date;
    std::vector<int64_t> range; /* /ByteRange as written */
    bool range_ok = false;      /* /ByteRange is an array of integers */
    std::string contents;       /* /Contents, trailing padding kept */
    std::string m_date;         /* /M as written */
    std::vector<engine_pdf_place *> places;
    std::string report;
    bool texts_read = false;
    bool deleted = false;
};

/* Whether the document is a usable PDF (the failure recorded otherwise). */
bool engine_pdf_sign_document(zel_document_s *d);
/* The document's signatures in field order (read on first use). */
const std::vector<engine_pdf_sign *> &engine_pdf_signs(zel_document_s *d);
/* A handle when it is one of the document's live PDF signatures; null,
 * with the failure recorded, otherwise. */
engine_pdf_sign *engine_pdf_sign_lookup(zel_document_s *d, zel_sign_s *sign);
/* Whether a pointer is a PDF signature or place of any open document. */
bool engine_pdf_is_sign(const void *p);
bool engine_pdf_is_place(const void *p);
/* Frees the document's records (at its release). */
void engine_pdf_signs_release(zel_document_s *d);
/* Reads the texts that need the signature value (signer, name, date). */
void engine_pdf_sign_read_texts(zel_document_s *d, engine_pdf_sign *s);
/* The file's bytes as the document was opened from them; false with the
 * failure recorded. */
bool engine_pdf_file_bytes(zel_document_s *d, std::string *out);
/* The DER value inside /Contents, without the zero padding after it. */
std::string engine_pdf_sign_value(const engine_pdf_sign *s);

/* The interface's signature calls on a PDF document (zel-sign.cpp and
 * zel-sign-verify.cpp hand them over). */
zel_sign_s *engine_pdf_sign_first(zel_document_s *d);
zel_sign_s *engine_pdf_sign_next(zel_document_s *d, zel_sign_s *sign);
zel_sign_s *engine_pdf_sign_at(zel_document_s *d, long page, int x, int y);
const char *engine_pdf_sign_text(zel_document_s *d, zel_sign_s *sign, const char *which);
zel_page_sign_s *engine_pdf_place_first(zel_sign_s *sign);
zel_page_sign_s *engine_pdf_place_next(zel_page_sign_s *place);
long engine_pdf_place_pageno(zel_page_sign_s *place);
zel_result engine_pdf_place_rect(zel_document_s *d, zel_page_sign_s *place, int out[4]);
zel_result engine_pdf_sign_data(zel_document_s *d, zel_sign_s *sign, bool value, long *length,
                                unsigned char *buffer);
zel_result engine_pdf_verify(zel_document_s *d, engine_pdf_sign *s,
                             zel_sign_interface_s *functions, int online);

#endif /* ZEL_SIGN_PDF_H */
