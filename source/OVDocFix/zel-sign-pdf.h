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
#include "zel-sign-online.h"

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
                             zel_sign_interface_s *functions, const engine_online_source &online);

/* Whether the document listed signatures when it was read or sealed: its
 * saves then keep its bytes and add updates, also once its last signature
 * was deleted. */
bool engine_pdf_keeps_revisions(zel_document_s *d);
/* The file or its fields changed (sealing): the records are read again,
 * those of fields already listed kept with their handles. */
void engine_pdf_signs_changed(zel_document_s *d);

/* ---- zel-sign-pdf-write.cpp: sealing and deleting ---------------------- */

struct ofd_new_stamp;
struct engine_pdf_new_seal;
/* The texts a new seal writes: the field's name, the seal's name (/Name),
 * the provider and its version (/Prop_Build /App) and the signing time
 * "YYYYMMDDhhmmssZ" (/M). */
struct engine_pdf_seal_texts {
    std::string field, name, provider, version, date;
};
/* Builds the seal into the document and writes the update; null with the
 * failure recorded, the document as it was. */
engine_pdf_new_seal *engine_pdf_seal_begin(zel_document_s *d, const std::string &seal,
                                           const engine_pdf_seal_texts &texts,
                                           const std::vector<ofd_new_stamp> &stamps, float width,
                                           float height);
/* The bytes the byte ranges cover, to be digested and signed. */
const std::string &engine_pdf_seal_content(const engine_pdf_new_seal *ns);
/* Puts the value in /Contents and makes the sealed bytes the document's;
 * a value larger than the room made fails and takes the seal back.  ns is
 * freed either way. */
zel_result engine_pdf_seal_commit(zel_document_s *d, engine_pdf_new_seal *ns, const std::string &value);
/* Takes the seal back and frees ns. */
void engine_pdf_seal_abort(zel_document_s *d, engine_pdf_new_seal *ns);
/* Removes a signature's field and widgets (written by the next save as an
 * update); ZEL_ERROR_SEAL_COVERED when a later signature that holds now
 * covers the revision that added it. */
zel_result engine_pdf_delete_sign(zel_document_s *d, engine_pdf_sign *s);

#endif /* ZEL_SIGN_PDF_H */
