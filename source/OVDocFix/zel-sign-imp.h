/*
 * zel-sign-imp.h: what the signature calls (zel-sign.cpp, listing and
 * reading; zel-sign-verify.cpp, verifying) share.
 *
 * Signatures are the OFD reader's ofd_signature records; the interface's
 * handles point at them (zel_sign_s) and at their seal places
 * (zel_page_sign_s).  A handle is only used after it has been found among
 * the document's signatures.
 */
#ifndef ZEL_SIGN_IMP_H
#define ZEL_SIGN_IMP_H

#include "zel-imp.h"

#include "ofd-imp.h"
#include "ofd-ses.h"

#include <string>

/* The OFD document behind an engine document; null for PDF, a null or a
 * closed document (the failure recorded). */
ofd_document *engine_sign_document(zel_document_s *d);
/* The signature behind a handle when it is one of the document's (of any
 * of its sub-documents) and not deleted; null otherwise, with the failure
 * recorded.  engine_sign_find also gives deleted ones. */
ofd_signature *engine_sign_lookup(zel_document_s *d, zel_sign_s *sign);
ofd_signature *engine_sign_find(zel_document_s *d, zel_sign_s *sign);
/* Verifies a signature now (as zel_verify does, offline), recording the
 * report; ZEL_OK when it is intact. */
zel_result engine_sign_verify(zel_document_s *d, ofd_signature *s, zel_sign_interface_s *functions);
/* Reads a package entry whole into *out; false with the reason in *why. */
bool engine_sign_read(zel_document_s *d, const std::string &path, std::string *out,
                      std::string *why);
/* Reads the name, signer and date of a signature once. */
void engine_sign_read_texts(zel_document_s *d, ofd_signature *s);

/* Stored bytes into the caller's buffer, in the interface's two calls
 * (a null buffer asks for the length). */
zel_result engine_sign_copy_out(zel_document_s *d, const std::string &bytes, long *length,
                                unsigned char *buffer);
/* The lines of zel_verify_get_report: state from the result and trust,
 * the reason, `extra` lines as they are, then the signer's lines. */
std::string engine_sign_report(zel_result result, bool trusted, const std::string &reason,
                               const std::string &extra, const std::string &signer,
                               const std::string &seal, const std::string &signtime,
                               const std::string &cert_from, const std::string &cert_to);
/* A report value on one line. */
std::string engine_sign_one_line(std::string text);

#endif /* ZEL_SIGN_IMP_H */
