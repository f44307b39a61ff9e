/*
 * zel-sign-crypto.cpp: digests, certificates, signatures and certificate
 * chains through OpenSSL 3's libcrypto.
 *
 * SM2 signatures carry a signer ID in their digest.  The seal and document
 * writers all use the standard's default ID "1234567812345678", while
 * OpenSSL 3 defaults to an empty one, with which every real seal fails: the
 * ID is therefore set on every SM2 check, certificates' included.  A
 * certificate signed with the empty ID (OpenSSL's X509_sign leaves it
 * unset; the seal component's own seal maker signs so) is accepted in a
 * chain too, as the component's own chain check accepts it.
 *
 * No fz_try lives in this file, so OpenSSL objects are held by owners that
 * free them.
 */
#include "zel-sign-crypto.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace {

const char kSm2Id[] = "1234567812345678";
/* What a trust folder may hold. */
const int kMaxTrustFiles = 256;
const off_t kMaxTrustFileSize = 1 << 20;
/* Roots of a shared name tried one by one, at most. */
const int kMaxSharedNameTries = 1024;

struct x509_free { void operator()(X509 *x) const { X509_free(x); } };
struct md_ctx_free { void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); } };
struct pkey_ctx_free { void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); } };
struct store_free { void operator()(X509_STORE *s) const { X509_STORE_free(s); } };
struct store_ctx_free { void operator()(X509_STORE_CTX *c) const { X509_STORE_CTX_free(c); } };
struct stack_free { void operator()(STACK_OF(X509) *s) const { sk_X509_pop_free(s, X509_free); } };
struct bio_free { void operator()(BIO *b) const { BIO_free(b); } };
using x509_ptr = std::unique_ptr<X509, x509_free>;

enum sig_kind { KIND_NONE, KIND_SM2, KIND_RSA, KIND_ECDSA };

sig_kind kind_of(const std::string &alg, const std::string &digest_alg, sesc_digest *md)
{
    sesc_digest given = digest_alg.empty() ? SESC_DIGEST_NONE : sesc_digest_by_name(digest_alg);
    if (alg == SES_OID_SM2_SM3 || alg == "1.2.156.10197.1.301.1" || alg == "1.2.156.10197.1.301") {
        *md = SESC_DIGEST_SM3;
        return given == SESC_DIGEST_NONE || given == SESC_DIGEST_SM3 ? KIND_SM2 : KIND_NONE;
    }
    *md = SESC_DIGEST_SHA256;
    bool sha256 = given == SESC_DIGEST_SHA256;
    if (alg == "1.2.840.113549.1.1.11" || (alg == "1.2.840.113549.1.1.1" && sha256))
        return given == SESC_DIGEST_NONE || sha256 ? KIND_RSA : KIND_NONE;
    if (alg == "1.2.840.10045.4.3.2" || (alg == "1.2.840.10045.2.1" && sha256))
        return given == SESC_DIGEST_NONE || sha256 ? KIND_ECDSA : KIND_NONE;
    *md = SESC_DIGEST_NONE;
    return KIND_NONE;
}

const EVP_MD *md_of(sesc_digest d)
{
    return d == SESC_DIGEST_SM3      ? EVP_sm3()
           : d == SESC_DIGEST_SHA256 ? EVP_sha256()
           : d == SESC_DIGEST_SHA1   ? EVP_sha1()
                                     : nullptr;
}

x509_ptr read_x509(ses_bytes der)
{
    if (der.empty() || der.size > (size_t)LONG_MAX)
        return x509_ptr();
    const unsigned char *p = der.data;
    return x509_ptr(d2i_X509(nullptr, &p, (long)der.size));
}

/* Certificates signed with SM2 are checked with the default ID too. */
void set_sm2_id(X509 *x)
{
    if (X509_get_signature_nid(x) != NID_SM2_with_SM3)
        return;
    ASN1_OCTET_STRING *id = ASN1_OCTET_STRING_new();
    if (!id)
        return;
    if (ASN1_OCTET_STRING_set(id, (const unsigned char *)kSm2Id, (int)strlen(kSm2Id)))
        X509_set0_distinguishing_id(x, id);
    else
        ASN1_OCTET_STRING_free(id);
}

/* Writers that store SM2 and ECDSA signatures as the bare 64 bytes r || s
 * instead of the DER SEQUENCE {r, s} that OpenSSL reads. */
std::string der_signature(ses_bytes sig)
{
    std::string out((const char *)sig.data, sig.size);
    if (sig.size != 64 || sig.data[0] == 0x30)
        return out;
    ECDSA_SIG *s = ECDSA_SIG_new();
    BIGNUM *r = BN_bin2bn(sig.data, 32, nullptr), *t = BN_bin2bn(sig.data + 32, 32, nullptr);
    if (s && r && t && ECDSA_SIG_set0(s, r, t)) {
        r = t = nullptr;
        unsigned char *der = nullptr;
        int n = i2d_ECDSA_SIG(s, &der);
        if (n > 0)
            out.assign((const char *)der, (size_t)n);
        OPENSSL_free(der);
    }
    BN_free(r);
    BN_free(t);
    ECDSA_SIG_free(s);
    return out;
}

std::string name_entry_utf8(X509_NAME *name, int nid)
{
    std::string out;
    int last = -1;
    for (int i = X509_NAME_get_index_by_NID(name, nid, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(name, nid, i))
        last = i;
    if (last < 0)
        return out;
    unsigned char *utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, last)));
    if (n > 0)
        out.assign((const char *)utf8, (size_t)n);
    OPENSSL_free(utf8);
    return out;
}

bool time_of(const ASN1_TIME *t, int64_t *out)
{
    if (!t)
        return false;
    return ses_parse_time((const char *)ASN1_STRING_get0_data(t), (size_t)ASN1_STRING_length(t), out);
}

/* Every certificate of a PEM (or DER) text, with the SM2 ID set. */
void read_trust_certs(const std::string &bytes, std::vector<x509_ptr> *out)
{
    std::unique_ptr<BIO, bio_free> bio(BIO_new_mem_buf(bytes.data(), (int)bytes.size()));
    if (!bio)
        return;
    const size_t before = out->size();
    for (;;) {
        x509_ptr x(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!x)
            break;
        set_sm2_id(x.get());
        out->push_back(std::move(x));
    }
    if (out->size() == before) {
        ses_bytes der;
        der.data = (const unsigned char *)bytes.data();
        der.size = bytes.size();
        x509_ptr x = read_x509(der);
        if (x) {
            set_sm2_id(x.get());
            out->push_back(std::move(x));
        }
    }
    ERR_clear_error();
}

/* Whoever can change the trust folder or a file in it decides which seals
 * are trusted: it must be the reader's or root's alone.  Null when it is. */
const char *untrusted_because(const struct stat &st)
{
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return "belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "is writable by group or others";
    return nullptr;
}

/* The same reason for the verification report, which a person reads. */
std::string untrusted_because_text(const char *why)
{
    return !strcmp(why, "belongs to another user") ? "属于其他用户" : "同组或其他用户可以修改";
}

/* The bytes of a trust file: a regular file of at most kMaxTrustFileSize,
 * opened without following a link or waiting on a pipe, that passes
 * untrusted_because().  False for anything else.  A file that fails it is
 * logged and said in *refused, which a person reads; its bytes are given
 * all the same, as they tell whether it held a root a chain needed. */
bool read_trust_file(const std::string &path, std::string *out, std::string *refused)
{
    out->clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxTrustFileSize;
    if (ok) {
        if (const char *why = untrusted_because(st)) {
            fprintf(stderr, "zel: trust file %s ignored: it %s\n", path.c_str(), why);
            *refused = "受信任根证书文件已被忽略（" + path + "）：它" + untrusted_because_text(why);
        }
    }
    char buf[16384];
    while (ok) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || out->size() + (size_t)n > (size_t)kMaxTrustFileSize) {
            ok = n == 0;
            break;
        }
        out->append(buf, (size_t)n);
    }
    close(fd);
    if (!ok)
        out->clear();
    return ok && refused->empty();
}

/* A trust file passed over: why, as a person reads it, and the
 * certificates it holds (trusted by no chain). */
struct refused_trust_file {
    std::string text;
    std::vector<x509_ptr> certs;
};

/* The folder's certificates, in the order of their file names; the number
 * of files read in *count.  A folder that fails untrusted_because() gives
 * none, with the reason a person reads in *ignored.  The files that fail
 * it, up to kMaxTrustFiles of them, go to *refused when given. */
std::vector<x509_ptr> load_trust_certs(const std::string &folder, int *count, std::string *ignored,
                                       std::vector<refused_trust_file> *refused = nullptr)
{
    *count = 0;
    std::vector<x509_ptr> certs;
    struct stat st;
    if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return certs;
    if (const char *why = untrusted_because(st)) {
        fprintf(stderr, "zel: trust folder %s ignored: it %s\n", folder.c_str(), why);
        if (ignored)
            *ignored = "受信任根证书目录已被忽略（" + folder + "）：它" + untrusted_because_text(why);
        return certs;
    }
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return certs;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(dir))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        if (*count >= kMaxTrustFiles)
            break;
        std::string bytes, why;
        if (read_trust_file(folder + "/" + n, &bytes, &why)) {
            read_trust_certs(bytes, &certs);
            (*count)++;
        } else if (!why.empty() && refused && refused->size() < (size_t)kMaxTrustFiles) {
            refused_trust_file file;
            file.text = why;
            read_trust_certs(bytes, &file.certs);
            refused->push_back(std::move(file));
        }
    }
    return certs;
}

/* Whether a chain check's error says that no trusted root took the chain:
 * none of the issuer's name, or one of that name that did not sign it. */
bool root_missing(int error)
{
    switch (error) {
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    /* Seal makers share their root's name: a root of another maker is
     * taken by its name and does not verify the signer's certificate. */
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return true;
    default:
        return false;
    }
}

/* Why a chain did not hold, as a person reads it: the failures a signer
 * meets in Chinese, any other in OpenSSL's words. */
std::string chain_error_text(int error)
{
    if (root_missing(error))
        return "签名者的根证书不在受信任根证书目录中";
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED: return "证书已过期";
    case X509_V_ERR_CERT_NOT_YET_VALID: return "证书尚未生效";
    case X509_V_ERR_CERT_REVOKED: return "证书已被吊销";
    case X509_V_ERR_INVALID_CA: return "签发证书不是有效的CA证书";
    case X509_V_ERR_INVALID_PURPOSE: return "证书不能用于签名";
    default: return X509_verify_cert_error_string(error);
    }
}

bool same_subject(X509 *a, X509 *b)
{
    return X509_NAME_cmp(X509_get_subject_name(a), X509_get_subject_name(b)) == 0;
}

/* A store of the certificates; with `only` set, the others of its subject
 * are left out, so that OpenSSL, which picks an issuer by its name, can
 * only pick that one. */
X509_STORE *new_trust_store(const std::vector<X509 *> &certs, X509 *only)
{
    X509_STORE *store = X509_STORE_new();
    for (size_t i = 0; store && i < certs.size(); i++) {
        X509 *x = certs[i];
        if (only && x != only && same_subject(x, only))
            continue;
        X509_STORE_add_cert(store, x);
    }
    ERR_clear_error();
    return store;
}

std::vector<X509 *> pointers_of(const std::vector<x509_ptr> &certs)
{
    std::vector<X509 *> out;
    for (const x509_ptr &c : certs)
        out.push_back(c.get());
    return out;
}

} // namespace

sesc_digest sesc_digest_by_name(const std::string &name)
{
    const char *n = name.c_str();
    if (!strcasecmp(n, "SM3") || name == SES_OID_SM3)
        return SESC_DIGEST_SM3;
    if (!strcasecmp(n, "SHA256") || !strcasecmp(n, "SHA-256") || name == SES_OID_SHA256)
        return SESC_DIGEST_SHA256;
    if (!strcasecmp(n, "SHA1") || !strcasecmp(n, "SHA-1") || name == SES_OID_SHA1)
        return SESC_DIGEST_SHA1;
    return SESC_DIGEST_NONE;
}

bool sesc_digest_bytes(sesc_digest method, const unsigned char *data, size_t size, std::string *out)
{
    const EVP_MD *md = md_of(method);
    unsigned char buf[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!md || !EVP_Digest(data, size, buf, &n, md, nullptr))
        return false;
    out->assign((const char *)buf, n);
    return true;
}

sesc_digest sesc_signature_digest(const std::string &signature_alg, const std::string &digest_alg)
{
    sesc_digest md = SESC_DIGEST_NONE;
    return kind_of(signature_alg, digest_alg, &md) == KIND_NONE ? SESC_DIGEST_NONE : md;
}

bool sesc_read_cert(ses_bytes der, sesc_cert *out)
{
    *out = sesc_cert();
    x509_ptr x = read_x509(der);
    if (!x) {
        ERR_clear_error();
        return false;
    }
    out->subject_cn = name_entry_utf8(X509_get_subject_name(x.get()), NID_commonName);
    return time_of(X509_get0_notBefore(x.get()), &out->not_before) &&
           time_of(X509_get0_notAfter(x.get()), &out->not_after);
}

sesc_outcome sesc_verify(const std::string &signature_alg, const std::string &digest_alg,
                         ses_bytes cert, const unsigned char *data, size_t size,
                         ses_bytes signature, std::string *reason)
{
    sesc_digest md = SESC_DIGEST_NONE;
    sig_kind kind = kind_of(signature_alg, digest_alg, &md);
    if (kind == KIND_NONE) {
        *reason = "不支持的签名算法：" + signature_alg +
                  (digest_alg.empty() ? std::string() : "（摘要 " + digest_alg + "）");
        return SESC_CANNOT;
    }
    x509_ptr x = read_x509(cert);
    EVP_PKEY *key = x ? X509_get0_pubkey(x.get()) : nullptr;
    if (!key) {
        ERR_clear_error();
        *reason = "签名证书无法读取";
        return SESC_CANNOT;
    }
    const char *type = kind == KIND_SM2 ? "SM2" : kind == KIND_RSA ? "RSA" : "EC";
    if (!EVP_PKEY_is_a(key, type)) {
        *reason = "签名证书的公钥与签名算法不符";
        return SESC_CANNOT;
    }
    std::unique_ptr<EVP_MD_CTX, md_ctx_free> mctx(EVP_MD_CTX_new());
    std::unique_ptr<EVP_PKEY_CTX, pkey_ctx_free> pctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!mctx || !pctx ||
        (kind == KIND_SM2 && EVP_PKEY_CTX_set1_id(pctx.get(), kSm2Id, strlen(kSm2Id)) <= 0)) {
        ERR_clear_error();
        *reason = "签名验证无法进行";
        return SESC_CANNOT;
    }
    EVP_MD_CTX_set_pkey_ctx(mctx.get(), pctx.get());
    if (EVP_DigestVerifyInit(mctx.get(), nullptr, md_of(md), nullptr, key) != 1) {
        ERR_clear_error();
        *reason = "签名验证无法进行";
        return SESC_CANNOT;
    }
    std::string sig = kind == KIND_RSA ? std::string((const char *)signature.data, signature.size)
                                       : der_signature(signature);
    int ok = EVP_DigestVerify(mctx.get(), (const unsigned char *)sig.data(), sig.size(), data, size);
    ERR_clear_error();
    if (ok == 1)
        return SESC_VALID;
    *reason = "签名值与签名数据不符";
    return SESC_INVALID;
}

std::string sesc_trust_folder(void)
{
    const char *trust = getenv("MIRVEX_SEAL_TRUST");
    if (trust && *trust)
        return trust;
    const char *store = getenv("MIRVEX_SEAL_STORE");
    if (store && *store)
        return std::string(store) + "/trust";
    const char *home = getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config/Mirvex/seals/trust";
    return std::string();
}

namespace {

/* Chain check callback: a certificate whose SM2 signature fails with the
 * standard ID counts when it holds with the empty one.  A copy of the
 * certificate carries no ID. */
int accept_empty_sm2_id(int ok, X509_STORE_CTX *ctx)
{
    if (ok || X509_STORE_CTX_get_error(ctx) != X509_V_ERR_CERT_SIGNATURE_FAILURE)
        return ok;
    STACK_OF(X509) *chain = X509_STORE_CTX_get0_chain(ctx);
    const int depth = X509_STORE_CTX_get_error_depth(ctx);
    if (!chain || depth < 0 || depth >= sk_X509_num(chain))
        return ok;
    X509 *cert = sk_X509_value(chain, depth);
    X509 *issuer = depth + 1 < sk_X509_num(chain) ? sk_X509_value(chain, depth + 1) : cert;
    if (X509_get_signature_nid(cert) != NID_SM2_with_SM3)
        return ok;
    x509_ptr plain(X509_dup(cert));
    EVP_PKEY *key = X509_get0_pubkey(issuer);
    const bool holds = plain && key && X509_verify(plain.get(), key) == 1;
    ERR_clear_error();
    if (!holds)
        return ok;
    X509_STORE_CTX_set_error(ctx, X509_V_OK);
    return 1;
}

} // namespace

namespace {

/* One chain check of the leaf against a store: 1 when it holds, 0 when it
 * does not (OpenSSL's reason in *error), -1 when it cannot run. */
int chain_holds(X509_STORE *store, X509 *leaf, STACK_OF(X509) *untrusted, int64_t when, int *error)
{
    std::unique_ptr<X509_STORE_CTX, store_ctx_free> ctx(X509_STORE_CTX_new());
    if (!store || !ctx || X509_STORE_CTX_init(ctx.get(), store, leaf, untrusted) != 1) {
        ERR_clear_error();
        return -1;
    }
    X509_STORE_CTX_set_time(ctx.get(), 0, (time_t)when);
    X509_STORE_CTX_set_verify_cb(ctx.get(), accept_empty_sm2_id);
    const int ok = X509_verify_cert(ctx.get());
    *error = X509_STORE_CTX_get_error(ctx.get());
    ERR_clear_error();
    return ok == 1 ? 1 : 0;
}

std::string subject_der(X509 *x)
{
    unsigned char *der = nullptr;
    const int n = i2d_X509_NAME(X509_get_subject_name(x), &der);
    std::string out = n > 0 ? std::string((const char *)der, (size_t)n) : std::string();
    OPENSSL_free(der);
    return out;
}

std::string issuer_der(X509 *x)
{
    unsigned char *der = nullptr;
    const int n = i2d_X509_NAME(X509_get_issuer_name(x), &der);
    std::string out = n > 0 ? std::string((const char *)der, (size_t)n) : std::string();
    OPENSSL_free(der);
    return out;
}

/* The folder's certificates that share their subject with another one
 * and that the chain may need as an issuer (the name of an issuer of the
 * leaf or of its intermediates).  Every seal maker of the seal component
 * has the same subject, and OpenSSL offers only the first certificate of
 * a name, so each of these is tried alone. */
std::vector<X509 *> issuers_sharing_a_name(const std::vector<X509 *> &certs, X509 *leaf,
                                           STACK_OF(X509) *untrusted)
{
    std::map<std::string, int> names;
    for (X509 *c : certs)
        names[subject_der(c)]++;
    std::set<std::string> wanted{issuer_der(leaf)};
    for (int i = 0; i < sk_X509_num(untrusted); i++)
        wanted.insert(issuer_der(sk_X509_value(untrusted, i)));
    for (X509 *c : certs)
        wanted.insert(issuer_der(c));
    std::vector<X509 *> out;
    for (X509 *c : certs) {
        const std::string name = subject_der(c);
        if (names[name] > 1 && wanted.count(name) && out.size() < (size_t)kMaxSharedNameTries)
            out.push_back(c);
    }
    return out;
}

/* The chain checked against the trusted certificates: the whole set first,
 * then each root of a shared name alone. */
struct chain_outcome {
    bool held = false;
    bool ran = false;              /* some check ran */
    int first_error = X509_V_OK;   /* of the first check that ran */
    bool root_found = false;       /* some check got past the root */
};

chain_outcome check_chain(const std::vector<X509 *> &certs, X509 *leaf, STACK_OF(X509) *untrusted, int64_t when,
                          int *budget = nullptr)
{
    chain_outcome out;
    std::vector<X509 *> tries{nullptr};
    for (X509 *only : issuers_sharing_a_name(certs, leaf, untrusted))
        tries.push_back(only);
    for (X509 *only : tries) {
        if (budget && (*budget)-- <= 0)
            break;
        std::unique_ptr<X509_STORE, store_free> store(new_trust_store(certs, only));
        int error = X509_V_OK;
        const int held = chain_holds(store.get(), leaf, untrusted, when, &error);
        if (held == 1) {
            out.held = out.root_found = true;
            return out;
        }
        if (held != 0)
            continue;
        if (!out.ran)
            out.first_error = error;
        out.ran = true;
        out.root_found = out.root_found || !root_missing(error);
    }
    return out;
}

/* Why the first file passed over that the chain needs was passed over:
 * with its certificates trusted too, the chain holds, or fails past its
 * root.  Empty when the chain needs none of them.  All the files together
 * get the checks of one folder at most. */
std::string refused_file_in_chain(const std::vector<X509 *> &trusted, const std::vector<refused_trust_file> &refused,
                                  X509 *leaf, STACK_OF(X509) *untrusted, int64_t when)
{
    int budget = kMaxSharedNameTries + 1;
    for (const refused_trust_file &file : refused) {
        if (file.certs.empty())
            continue;
        std::vector<X509 *> with = trusted;
        for (const x509_ptr &c : file.certs)
            with.push_back(c.get());
        if (check_chain(with, leaf, untrusted, when, &budget).root_found)
            return file.text;
        if (budget <= 0)
            break;
    }
    return std::string();
}

} // namespace

bool sesc_chain_trusted(ses_bytes leaf, const std::vector<ses_bytes> &others, int64_t when,
                        const std::string &folder, std::string *reason)
{
    int files = 0;
    std::string ignored;
    std::vector<refused_trust_file> refused;
    const std::vector<x509_ptr> certs = load_trust_certs(folder, &files, &ignored, &refused);
    x509_ptr x = read_x509(leaf);
    std::unique_ptr<STACK_OF(X509), stack_free> untrusted(sk_X509_new_null());
    if (!x || !untrusted) {
        ERR_clear_error();
        *reason = "签名证书无法读取";
        return false;
    }
    if (!ignored.empty() || (files == 0 && refused.empty())) {
        *reason = !ignored.empty() ? ignored : "没有受信任的根证书（" + folder + "）";
        return false;
    }
    set_sm2_id(x.get());
    for (const ses_bytes &b : others) {
        x509_ptr o = read_x509(b);
        if (o) {
            set_sm2_id(o.get());
            if (sk_X509_push(untrusted.get(), o.get()))
                o.release();
        }
    }
    const std::vector<X509 *> trusted = pointers_of(certs);
    const chain_outcome checked = check_chain(trusted, x.get(), untrusted.get(), when);
    if (checked.held)
        return true;
    /* A file passed over is named only for a chain it is part of: every
     * seal whose root lies elsewhere would read it too. */
    const std::string passed_over = refused_file_in_chain(trusted, refused, x.get(), untrusted.get(), when);
    if (files == 0 && !passed_over.empty()) {
        *reason = passed_over;
        return false;
    }
    if (checked.ran)
        *reason = std::string("证书链未通向受信任的根证书：") + chain_error_text(checked.first_error);
    else
        *reason = "证书链无法检查";
    if (!passed_over.empty())
        *reason += "；" + passed_over;
    return false;
}

std::vector<std::string> sesc_trust_certs(const std::string &folder)
{
    int count = 0;
    std::vector<std::string> out;
    const std::vector<x509_ptr> certs = load_trust_certs(folder, &count, nullptr);
    std::unique_ptr<X509_STORE, store_free> store(new_trust_store(pointers_of(certs), nullptr));
    std::unique_ptr<STACK_OF(X509), stack_free> all(store ? X509_STORE_get1_all_certs(store.get()) : nullptr);
    for (int i = 0; all && i < sk_X509_num(all.get()); i++) {
        unsigned char *der = nullptr;
        int n = i2d_X509(sk_X509_value(all.get(), i), &der);
        if (n > 0)
            out.emplace_back((const char *)der, (size_t)n);
        OPENSSL_free(der);
    }
    ERR_clear_error();
    return out;
}
