/*
 * zel-crypto-calls.cpp: libcrypto, opened on the first call that needs it
 * (see zel-lazy-library.h).
 *
 * Only signatures, seals and online checks use libcrypto, yet naming it
 * cost every start 2.5 M instructions and about 130 page faults (its 3,400
 * own bindings and its relocated data): a fifth of a process that draws
 * one page.
 */
#include "zel-lazy-library.h"

#if ZEL_LAZY_LIBRARIES

// clang-format off
#define ZEL_CRYPTO_CALLS(X) \
    X(ASN1_ENUMERATED_free) X(ASN1_ENUMERATED_get) X(ASN1_OCTET_STRING_free) \
    X(ASN1_OCTET_STRING_new) X(ASN1_OCTET_STRING_set) X(ASN1_STRING_get0_data) \
    X(ASN1_STRING_length) X(ASN1_STRING_to_UTF8) X(ASN1_TIME_to_tm) X(BIO_ctrl) X(BIO_free) \
    X(BIO_free_all) X(BIO_new) X(BIO_new_file) X(BIO_new_mem_buf) X(BIO_pop) X(BIO_push) X(BIO_read) X(BIO_s_connect) X(BIO_test_flags) \
    X(BN_bin2bn) X(BN_free) X(CMS_ContentInfo_free) X(CMS_SignerInfo_cert_cmp) \
    X(CMS_SignerInfo_get0_algs) X(CMS_SignerInfo_set1_signer_cert) X(CMS_SignerInfo_verify) \
    X(CMS_get0_SignerInfos) X(CMS_get0_content) X(CMS_get0_type) X(CMS_get1_certs) \
    X(CMS_signed_get0_data_by_OBJ) X(CMS_signed_get_attr) X(CMS_signed_get_attr_by_NID) \
    X(CMS_signed_get_attr_count) X(CMS_verify) X(CRYPTO_free) X(DIST_POINT_free) \
    X(ECDSA_SIG_free) X(ECDSA_SIG_new) X(ECDSA_SIG_set0) X(ERR_clear_error) \
    X(ERR_error_string_n) X(ERR_get_error_all) X(ERR_peek_last_error) X(EVP_Digest) X(EVP_DigestVerify) \
    X(EVP_DigestVerifyInit) X(EVP_MD_CTX_free) X(EVP_MD_CTX_new) X(EVP_MD_CTX_set_pkey_ctx) \
    X(EVP_PKEY_CTX_free) X(EVP_PKEY_CTX_new_from_pkey) X(EVP_PKEY_CTX_set1_id) X(EVP_PKEY_is_a) \
    X(EVP_get_digestbyname) X(EVP_sha1) X(EVP_sha256) X(EVP_sm3) X(OBJ_nid2obj) X(OBJ_nid2sn) \
    X(OBJ_obj2nid) X(OCSP_BASICRESP_free) X(OCSP_REQUEST_free) X(OCSP_REQUEST_new) \
    X(OCSP_RESPONSE_free) X(OCSP_basic_verify) X(OCSP_cert_to_id) X(OCSP_check_nonce) \
    X(OCSP_check_validity) X(OCSP_crl_reason_str) X(OCSP_request_add0_id) \
    X(OCSP_request_add1_nonce) X(OCSP_resp_find_status) X(OCSP_response_get1_basic) \
    X(OCSP_response_status) X(OPENSSL_sk_new_null) X(OPENSSL_sk_num) X(OPENSSL_sk_pop_free) \
    X(OPENSSL_sk_push) X(OPENSSL_sk_value) X(OSSL_HTTP_adapt_proxy) X(OSSL_HTTP_parse_url) X(OSSL_HTTP_transfer) \
    X(PEM_read_bio_X509) X(X509_ALGOR_get0) X(X509_ATTRIBUTE_get0_type) X(X509_CRL_free) \
    X(X509_CRL_get0_by_cert) X(X509_CRL_get0_lastUpdate) X(X509_CRL_get0_nextUpdate) \
    X(X509_CRL_get_issuer) X(X509_CRL_verify) X(X509_NAME_ENTRY_get_data) X(X509_NAME_cmp) \
    X(X509_NAME_get_entry) X(X509_NAME_get_index_by_NID) X(X509_REVOKED_get0_revocationDate) \
    X(X509_REVOKED_get_ext_d2i) X(X509_STORE_CTX_free) X(X509_STORE_CTX_get0_chain) \
    X(X509_STORE_CTX_get_error) X(X509_STORE_CTX_get_error_depth) X(X509_STORE_CTX_init) \
    X(X509_STORE_CTX_new) X(X509_STORE_CTX_set_error) X(X509_STORE_CTX_set_time) \
    X(X509_STORE_CTX_set_verify_cb) X(X509_STORE_add_cert) X(X509_STORE_free) \
    X(X509_STORE_get1_all_certs) X(X509_STORE_new) X(X509_STORE_set_flags) X(X509_check_issued) \
    X(X509_cmp_time) X(X509_dup) X(X509_email_free) X(X509_free) X(X509_get0_notAfter) \
    X(X509_get0_notBefore) X(X509_get0_pubkey) X(X509_get1_ocsp) X(X509_get_ext_d2i) \
    X(X509_get_issuer_name) X(X509_get_signature_nid) X(X509_get_subject_name) X(X509_set0_distinguishing_id) \
    X(X509_verify) X(X509_verify_cert) X(X509_verify_cert_error_string) X(d2i_CMS_ContentInfo) \
    X(d2i_OCSP_RESPONSE) X(d2i_X509) X(d2i_X509_CRL) X(d2i_X509_bio) X(i2d_ECDSA_SIG) \
    X(i2d_OCSP_REQUEST) X(i2d_X509) X(i2d_X509_NAME)
// clang-format on

#define ZEL_CRYPTO_ENTRY(name) ZEL_LAZY_ENTRY(crypto, name)
// The list macro applies its argument to each function name, so X(X509_free) turns into
// ZEL_CRYPTO_ENTRY(X509_free) and then ZEL_LAZY_ENTRY(crypto, X509_free); the one-argument wrapper
// is there because the list passes just the name. A file-scope asm takes a single string, so the
// common part and the entries must expand to string literals with nothing between them, which the
// compiler joins; a comma or semicolon in the list would break this. Names must be symbols the
// library exports, not header macros or inline wrappers: hence CRYPTO_free for OPENSSL_free, and
// OPENSSL_sk_num for the typed sk_ calls.
asm(ZEL_LAZY_COMMON(crypto) ZEL_CRYPTO_CALLS(ZEL_CRYPTO_ENTRY));

// The same list is expanded again for the slots and handed by name to the binder, so entries,
// slots and binder cover the same functions in the same order. Add or remove a function in the
// list alone, never in one of these uses. No separator follows each X(...), so the slot macro has
// to end its own declaration. The library is named with its major version because the list holds
// calls that first came with OpenSSL 3, such as EVP_PKEY_is_a, ERR_get_error_all and
// OSSL_HTTP_transfer, which a 1.1 library does not have.
ZEL_CRYPTO_CALLS(ZEL_LAZY_SLOT_DECL)
ZEL_LAZY_BINDER(crypto, "libcrypto.so.3", ZEL_CRYPTO_CALLS)

#endif
