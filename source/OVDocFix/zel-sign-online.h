/*
 * zel-sign-online.h: asking a signer certificate's issuer whether the
 * certificate was revoked (OCSP, else the CRL), for zel_verify's online
 * flag on OFD and PDF signatures alike.
 *
 * No MuPDF here.
 */
#ifndef ZEL_SIGN_ONLINE_H
#define ZEL_SIGN_ONLINE_H

#include <string>
#include <vector>

enum engine_online_state {
    ENGINE_ONLINE_GOOD,    /* the issuer says the certificate holds */
    ENGINE_ONLINE_REVOKED, /* the issuer revoked it */
    ENGINE_ONLINE_UNKNOWN  /* no answer that can be trusted */
};

struct engine_online_answer {
    engine_online_state state = ENGINE_ONLINE_UNKNOWN;
    /* "online: good (OCSP, <time>)", "revoked at <time>: <reason>", or why
     * it could not be checked. */
    std::string text;
};

/* Asks about the signer certificate (DER): OCSP at its Authority
 * Information Access address (a signed answer, with our nonce, inside its
 * this-update/next-update window), else the CRL at its CRL Distribution
 * Points (its signature and next update checked; kept per process by
 * address until its next update).  The issuer is found among `pool` (the
 * value's certificates) and the trust folder.  Only http and https
 * addresses; 10 s and 1 MB per answer. */
engine_online_answer engine_online_check(const std::string &signer,
                                         const std::vector<std::string> &pool);

/* Where a verification's online answer comes from: nowhere (offline),
 * the network now, or a request asked apart (zel.h). */
struct zel_online_s {
    std::string signer;            /* DER */
    std::vector<std::string> pool; /* the value's certificates */
    bool asked = false;
    engine_online_answer answer;
};

struct engine_online_source {
    bool ask = false;                     /* ask the network now */
    const zel_online_s *given = nullptr;  /* take this request's answer */
    zel_online_s *prepare = nullptr;      /* fill this request, ask nothing */
    bool wanted() const { return ask || given || prepare; }
};

/* The answer for the signer certificate (DER) from the source: asked now,
 * or the given request's (when it was asked, for that signer), or "could
 * not check"; a prepared request gets the signer and pool and the answer
 * "not asked".  Null source fields: not wanted. */
engine_online_answer engine_online_answer_for(const engine_online_source &source, const std::string &signer,
                                             const std::vector<std::string> &pool);

#endif /* ZEL_SIGN_ONLINE_H */
