/* The seal-component interface ("liboes.so"): the C functions a seal
 * component exports, one function type per slot of the function table the
 * suite builds from them, and the result codes of our own component
 * "mirvex".  docs/oes.md describes every call.
 *
 * Conventions shared by every function:
 * - The result is an int, 0 (OES_OK) for success, otherwise a code that
 *   OES_GetErrMessage explains.
 * - Input bytes come as (unsigned char*, int length); texts are UTF-8
 *   without a terminating zero byte.
 * - Output bytes go to (unsigned char* buffer, int* length).  A null buffer
 *   asks for the size: *length receives the bytes needed.  Otherwise *length
 *   is the buffer's capacity: a buffer too small gives
 *   OES_ERR_BUFFER_TOO_SMALL with the need in *length and nothing written;
 *   success sets *length to the bytes written (no terminating zero).
 *   Where a function has several outputs, each pair follows this rule by
 *   itself; a pair given as two null pointers is not wanted. */
#ifndef OES_API_H
#define OES_API_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Slot 0: provider name, company, version, extension, each an output pair. */
typedef int OES_GetProviderInfo_fn(unsigned char *name, int *nameLen,
                                     unsigned char *company, int *companyLen,
                                     unsigned char *version, int *versionLen,
                                     unsigned char *extend, int *extendLen);
typedef OES_GetProviderInfo_fn *OES_GetProviderInfo_t;
/* Slot 1: the seal list: pairs of zero-terminated seal id and seal name,
 * the whole list followed by one more zero byte. */
typedef int OES_GetSealList_fn(unsigned char *list, int *listLen);
typedef OES_GetSealList_fn *OES_GetSealList_t;
/* Slot 2: the seal data (DER SESeal) of a seal of the store. */
typedef int OES_GetSeal_fn(unsigned char *sealId, int sealIdLen,
                             unsigned char *seal, int *sealLen);
typedef OES_GetSeal_fn *OES_GetSeal_t;
/* Slot 3: the seal's picture and its size in millimetres. */
typedef int OES_GetSealImage_fn(unsigned char *seal, int sealLen, int renderFlag,
                                  unsigned char *image, int *imageLen,
                                  int *widthMm, int *heightMm);
typedef OES_GetSealImage_fn *OES_GetSealImage_t;
/* Slot 4 is reserved and always null. */
/* Slot 5: the signing time as UTC text "YYYYMMDDhhmmssZ". */
typedef int OES_GetSignDateTime_fn(unsigned char *time, int *timeLen);
typedef OES_GetSignDateTime_fn *OES_GetSignDateTime_t;
/* Slot 6: the signing method, "1.2.156.10197.1.501" (SM2 with SM3). */
typedef int OES_GetSignMethod_fn(unsigned char *method, int *methodLen);
typedef OES_GetSignMethod_fn *OES_GetSignMethod_t;
/* Slot 7: the digest method, "1.2.156.10197.1.401" (SM3). */
typedef int OES_GetDigestMethod_fn(unsigned char *method, int *methodLen);
typedef OES_GetDigestMethod_fn *OES_GetDigestMethod_t;
/* Slot 8: the digest of data by a digest method (SM3 or SHA-256). */
typedef int OES_Digest_fn(unsigned char *data, int dataLen,
                            unsigned char *method, int methodLen,
                            unsigned char *digest, int *digestLen);
typedef OES_Digest_fn *OES_Digest_t;
/* Slot 9: eleven output pairs read from seal data: seal id, version,
 * vendor id, seal type, seal name, signer certificate (DER), validity start,
 * validity end, date made, maker (certificate CN), signature algorithm. */
typedef int OES_GetSealInfo_fn(unsigned char *seal, int sealLen,
                                 unsigned char *sealId, int *sealIdLen,
                                 unsigned char *version, int *versionLen,
                                 unsigned char *vendorId, int *vendorIdLen,
                                 unsigned char *sealType, int *sealTypeLen,
                                 unsigned char *sealName, int *sealNameLen,
                                 unsigned char *cert, int *certLen,
                                 unsigned char *validStart, int *validStartLen,
                                 unsigned char *validEnd, int *validEndLen,
                                 unsigned char *createDate, int *createDateLen,
                                 unsigned char *maker, int *makerLen,
                                 unsigned char *signAlg, int *signAlgLen);
typedef OES_GetSealInfo_fn *OES_GetSealInfo_t;
/* Slot 10: signs a digest with a seal of the store; gives a DER
 * SES_Signature.  The call that asks for the size signs and keeps the
 * value, so that the second call gives the same value. */
typedef int OES_Sign_fn(unsigned char *sealId, int sealIdLen,
                          unsigned char *property, int propertyLen,
                          unsigned char *digest, int digestLen,
                          unsigned char *method, int methodLen,
                          unsigned char *signTime, int signTimeLen,
                          unsigned char *value, int *valueLen);
typedef OES_Sign_fn *OES_Sign_t;
/* Slot 11: verifies a signature value.  0: valid and the signer trusted;
 * OES_ERR_SIGNER_UNTRUSTED: valid, signer not trusted; any other code:
 * invalid (OES_VERIFY_NOT_VALID tells "not valid" from "could not check"). */
typedef int OES_Verify_fn(unsigned char *seal, int sealLen,
                            unsigned char *property, int propertyLen,
                            unsigned char *digest, int digestLen,
                            unsigned char *method, int methodLen,
                            unsigned char *signTime, int signTimeLen,
                            unsigned char *value, int valueLen,
                            int online);
typedef OES_Verify_fn *OES_Verify_t;
/* Slot 12: cancelling a seal; our component answers OES_ERR_NOT_SUPPORTED. */
typedef int OES_CancelSeal_fn(unsigned char *sealId, int sealIdLen);
typedef OES_CancelSeal_fn *OES_CancelSeal_t;
/* Slot 13: the UTF-8 text of a result code. */
typedef int OES_GetErrMessage_fn(long code, unsigned char *message, int *messageLen);
typedef OES_GetErrMessage_fn *OES_GetErrMessage_t;
/* Slot 14: unlocks the store's signing keys with the PIN. */
typedef int OES_Login_fn(unsigned char *pin, int pinLen);
typedef OES_Login_fn *OES_Login_t;
/* Slot 15: drops the unlocked keys. */
typedef int OES_Logout_fn(void);
typedef OES_Logout_fn *OES_Logout_t;
/* Slot 16: 0 when signing needs a PIN (OES_Login), non-zero when not. */
typedef int OES_GetSignType_fn(void);
typedef OES_GetSignType_fn *OES_GetSignType_t;

/* The function table of one loaded component, one pointer per slot in the
 * order above.  The suite fills it by name and hands it unchanged to the
 * engine, which calls slots by their place: the order and the null slot 4
 * are fixed, and the checks below keep them so. */
typedef struct stOESWrapper {
    OES_GetProviderInfo_t getProviderInfo; /* 0 */
    OES_GetSealList_t getSealList;         /* 1 */
    OES_GetSeal_t getSeal;                 /* 2 */
    OES_GetSealImage_t getSealImage;       /* 3 */
    void *reserved;                        /* 4, always null */
    OES_GetSignDateTime_t getSignDateTime; /* 5 */
    OES_GetSignMethod_t getSignMethod;     /* 6 */
    OES_GetDigestMethod_t getDigestMethod; /* 7 */
    OES_Digest_t digest;                   /* 8 */
    OES_GetSealInfo_t getSealInfo;         /* 9 */
    OES_Sign_t sign;                       /* 10 */
    OES_Verify_t verify;                   /* 11 */
    OES_CancelSeal_t cancelSeal;           /* 12 */
    OES_GetErrMessage_t getErrMessage;     /* 13 */
    OES_Login_t login;                     /* 14, optional */
    OES_Logout_t logout;                   /* 15, optional */
    OES_GetSignType_t getSignType;         /* 16, optional */
} stOESWrapper;

#define OES_WRAPPER_SLOTS 17

#ifdef __cplusplus
#define OES_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define OES_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif
#define OES_SLOT_AT(field, slot)                                                    \
    OES_STATIC_ASSERT(offsetof(stOESWrapper, field) == (slot) * sizeof(void *),      \
                      "stOESWrapper: " #field " must be slot " #slot)
OES_STATIC_ASSERT(sizeof(stOESWrapper) == OES_WRAPPER_SLOTS * sizeof(void *),
                  "stOESWrapper holds exactly 17 pointer-sized slots");
OES_SLOT_AT(getProviderInfo, 0);
OES_SLOT_AT(getSealList, 1);
OES_SLOT_AT(getSeal, 2);
OES_SLOT_AT(getSealImage, 3);
OES_SLOT_AT(reserved, 4);
OES_SLOT_AT(getSignDateTime, 5);
OES_SLOT_AT(getSignMethod, 6);
OES_SLOT_AT(getDigestMethod, 7);
OES_SLOT_AT(digest, 8);
OES_SLOT_AT(getSealInfo, 9);
OES_SLOT_AT(sign, 10);
OES_SLOT_AT(verify, 11);
OES_SLOT_AT(cancelSeal, 12);
OES_SLOT_AT(getErrMessage, 13);
OES_SLOT_AT(login, 14);
OES_SLOT_AT(logout, 15);
OES_SLOT_AT(getSignType, 16);
#undef OES_SLOT_AT

/* Text forms. */
#define OES_METHOD_SM2_SM3 "1.2.156.10197.1.501"
#define OES_DIGEST_SM3 "1.2.156.10197.1.401"
#define OES_DIGEST_SHA256 "2.16.840.1.101.3.4.2.1"
#define OES_SM2_DEFAULT_USER_ID "1234567812345678"
#define OES_PROVIDER_NAME "mirvex"

/* Result codes.  0x1xxx: calls and arguments; 0x2xxx: store, PIN and
 * signing; 0x3000: valid but the signer not trusted; 0x31xx: the signature
 * is not valid; 0x32xx: it could not be checked. */
#define OES_OK 0
#define OES_ERR_ARGUMENT 0x1001
#define OES_ERR_BUFFER_TOO_SMALL 0x1002
#define OES_ERR_OUT_OF_MEMORY 0x1003
#define OES_ERR_INTERNAL 0x1004
#define OES_ERR_NOT_SUPPORTED 0x1005
#define OES_ERR_UNSUPPORTED_PICTURE 0x1006
#define OES_ERR_UNKNOWN_METHOD 0x1007
#define OES_ERR_MALFORMED_SEAL 0x1008

#define OES_ERR_NOT_LOGGED_IN 0x2001
#define OES_ERR_WRONG_PIN 0x2002
#define OES_ERR_SEAL_NOT_FOUND 0x2003
#define OES_ERR_STORE 0x2004
#define OES_ERR_STORE_EMPTY 0x2005
#define OES_ERR_SEAL_EXPIRED 0x2006
#define OES_ERR_CERT_EXPIRED 0x2007
/* Login: no key opened, and a seal's key file is not a regular file or
 * cannot be read (a PIN could not have helped). */
#define OES_ERR_KEY_UNREADABLE 0x2008

#define OES_ERR_SIGNER_UNTRUSTED 0x3000

#define OES_ERR_DIGEST_MISMATCH 0x3101
#define OES_ERR_PROPERTY_MISMATCH 0x3102
#define OES_ERR_TIME_MISMATCH 0x3103
#define OES_ERR_METHOD_MISMATCH 0x3104
#define OES_ERR_SEAL_MISMATCH 0x3105
#define OES_ERR_SIGNATURE_INVALID 0x3106
#define OES_ERR_SEAL_SIGNATURE_INVALID 0x3107
#define OES_ERR_SIGNER_NOT_IN_SEAL 0x3108
#define OES_ERR_CERT_NOT_VALID_AT_SIGN_TIME 0x3109
#define OES_ERR_SEAL_NOT_VALID_AT_SIGN_TIME 0x310A
#define OES_ERR_CHAIN_INVALID 0x310B

#define OES_ERR_MALFORMED_VALUE 0x3201
#define OES_ERR_UNSUPPORTED_VERSION 0x3202
#define OES_ERR_UNSUPPORTED_ALGORITHM 0x3203
#define OES_ERR_BAD_CERTIFICATE 0x3204
#define OES_ERR_ONLINE_UNAVAILABLE 0x3205

/* The three states a verification shows. */
#define OES_VERIFY_VALID(code) ((code) == OES_OK)
#define OES_VERIFY_UNTRUSTED(code) ((code) == OES_ERR_SIGNER_UNTRUSTED)
#define OES_VERIFY_NOT_VALID(code) ((code) >= 0x3101 && (code) <= 0x31FF)
#define OES_VERIFY_COULD_NOT_CHECK(code) \
    ((code) != OES_OK && (code) != OES_ERR_SIGNER_UNTRUSTED && !OES_VERIFY_NOT_VALID(code))

/* The functions a component exports, by the names the suite resolves. */
#ifndef OES_EXPORT
#define OES_EXPORT __attribute__((visibility("default")))
#endif
OES_EXPORT OES_GetProviderInfo_fn OES_GetProviderInfo;
OES_EXPORT OES_GetSealList_fn OES_GetSealList;
OES_EXPORT OES_GetSeal_fn OES_GetSeal;
OES_EXPORT OES_GetSealImage_fn OES_GetSealImage;
OES_EXPORT OES_GetSignDateTime_fn OES_GetSignDateTime;
OES_EXPORT OES_GetSignMethod_fn OES_GetSignMethod;
OES_EXPORT OES_GetDigestMethod_fn OES_GetDigestMethod;
OES_EXPORT OES_Digest_fn OES_Digest;
OES_EXPORT OES_GetSealInfo_fn OES_GetSealInfo;
OES_EXPORT OES_Sign_fn OES_Sign;
OES_EXPORT OES_Verify_fn OES_Verify;
OES_EXPORT OES_CancelSeal_fn OES_CancelSeal;
OES_EXPORT OES_GetErrMessage_fn OES_GetErrMessage;
OES_EXPORT OES_Login_fn OES_Login;
OES_EXPORT OES_Logout_fn OES_Logout;
OES_EXPORT OES_GetSignType_fn OES_GetSignType;

#ifdef __cplusplus
}
#endif

#endif /* OES_API_H */
