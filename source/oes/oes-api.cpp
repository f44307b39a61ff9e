// The exported functions of the seal component "mirvex".  Each checks its
// arguments, does its work through the store, seal and crypto parts, and
// hands bytes out by the two-call rule of oes_api.h.  Nothing throws across
// this boundary.
#include "oes_api.h"

#include "oes-crypto.h"
#include "oes-errors.h"
#include "oes-maker.h"
#include "oes-seal.h"
#include "oes-store.h"
#include "oes-time.h"
#include "oes-verify.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>

#ifndef OES_VERSION
// A build may define OES_VERSION itself; this value is the fallback, handed out as the version
// text of slot 0.
#define OES_VERSION "1.0.0"
#endif

using namespace oes;

namespace {

// The unlocked keys of this copy of the library, and the value that the
// last sizing call of OES_Sign made, with the arguments it was made for.
struct Session
{
    // OpenSSL first: its clean-up at exit then runs after this object's
    // destructor has freed the keys.
    Session() { OPENSSL_init_crypto(0, nullptr); }
    ~Session() { clear(); }

    // Guards the three members below. OES_Sign, OES_Login and OES_Logout hold it while they use
    // them.
    std::mutex lock;
    // An empty list means logged out: OES_Sign answers OES_ERR_NOT_LOGGED_IN on that alone, before
    // it looks for the seal id.
    std::vector<UnlockedSeal> seals;
    // signArguments and signedValue belong together: the value may be handed out only to a call
    // whose packed arguments equal these bytes, so both must be replaced or cleared together.
    Buffer signArguments;
    Buffer signedValue;

    // Takes no lock itself: login and logout call it with the lock held, and std::mutex must not
    // be locked twice by one thread. The argument bytes are overwritten before clear(), because
    // clearing a vector only sets its size to zero and leaves the old bytes in memory.
    void clear()
    {
        seals.clear();
        OPENSSL_cleanse(signArguments.data(), signArguments.size());
        signArguments.clear();
        signedValue.clear();
    }
};

// The one Session of the process, built on the first call. C++ makes the initialisation of a local
// static thread-safe, so concurrent first calls need no lock here.
Session &session()
{
    static Session s;
    return s;
}

const int kPinLimit = 1023; // what OpenSSL's passphrase buffer takes
const int kProviderInfoBuffer = 128; // the size callers of slot 0 pass

// One output of a call: the caller's buffer and the length that carries its capacity in and the
// size out. Both null means the output is not wanted.
struct OutputPair
{
    unsigned char *buffer;
    int *length;
};

// Hands several outputs out at once: nothing is written unless every
// buffer given is large enough.  A buffer whose length is 0 counts as
// defaultCapacity bytes.
int putOutputs(const OutputPair *pairs, const Bytes *data, size_t count, int defaultCapacity = 0)
{
    // The first pass only checks, so an argument error in a later pair leaves the earlier pairs
    // untouched.
    bool tooSmall = false;
    for (size_t i = 0; i < count; ++i) {
        if (pairs[i].buffer && !pairs[i].length)
            return OES_ERR_ARGUMENT;
        // Checked before the casts to int below, which could otherwise turn a huge size into a
        // wrong or negative length.
        if (data[i].size > size_t(INT_MAX))
            return OES_ERR_INTERNAL;
        if (pairs[i].buffer) {
            const int capacity = *pairs[i].length == 0 ? defaultCapacity : *pairs[i].length;
            // The comparison is between signed ints, so a negative capacity counts as too small
            // instead of turning into a huge unsigned one.
            tooSmall = tooSmall || capacity < int(data[i].size);
        }
    }
    // The second pass reports every wanted size even when nothing is copied. With capacities 10
    // and 4 and needs of 6 and 6, neither buffer is written, both lengths become 6 and the result
    // is OES_ERR_BUFFER_TOO_SMALL, so the caller learns all the sizes in one call.
    for (size_t i = 0; i < count; ++i) {
        if (!pairs[i].length)
            continue;
        if (pairs[i].buffer && !tooSmall && data[i].size)
            std::memcpy(pairs[i].buffer, data[i].data, data[i].size);
        *pairs[i].length = int(data[i].size);
    }
    return tooSmall ? OES_ERR_BUFFER_TOO_SMALL : OES_OK;
}

// The single-output form. Unlike a pair in putOutputs, the length is mandatory here, since without
// it the call could report nothing.
int putOutput(Bytes data, unsigned char *buffer, int *length)
{
    if (!length)
        return OES_ERR_ARGUMENT;
    const OutputPair pair { buffer, length };
    return putOutputs(&pair, &data, 1);
}

Bytes textBytes(const std::string &text)
{
    return Bytes(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

Bytes textBytes(const char *text)
{
    return Bytes(reinterpret_cast<const unsigned char *>(text), std::strlen(text));
}

// An input of (pointer, length): a negative length, or a null pointer with
// bytes, is refused, and so is an empty required input.
bool takeInput(const unsigned char *data, int length, bool required, Bytes &out)
{
    if (length < 0 || (!data && length > 0) || (required && length == 0))
        return false;
    out = Bytes(data, size_t(length));
    return true;
}

// Runs the body of an exported function and turns exceptions into result codes, since C callers
// cannot handle them. The OpenSSL error queue belongs to the thread and is shared with the host
// program, so it is emptied on success as well as failure; otherwise old entries could be taken
// for errors of the host's own calls.
template <typename Work>
int guarded(Work work)
{
    int rc;
    try {
        rc = work();
    } catch (const std::bad_alloc &) {
        rc = OES_ERR_OUT_OF_MEMORY;
    } catch (...) {
        rc = OES_ERR_INTERNAL;
    }
    ERR_clear_error();
    return rc;
}

// Separates the two ways a seal can be refused: an absent or empty input is an argument error,
// while bytes that do not parse give OES_ERR_MALFORMED_SEAL.
int readSeal(const unsigned char *data, int length, Seal &seal)
{
    Bytes in;
    if (!takeInput(data, length, true, in))
        return OES_ERR_ARGUMENT;
    return parseSeal(in, seal) ? OES_OK : OES_ERR_MALFORMED_SEAL;
}

// Accepts bytes 0x01 to 0x7F. Zero is refused too, so the text cannot end early for code that
// reads it as a C string. Empty text passes, so callers that need content must check for it
// themselves.
bool isAscii(Bytes text)
{
    for (size_t i = 0; i < text.size; ++i)
        if (text.data[i] == 0 || text.data[i] >= 0x80)
            return false;
    return true;
}

// Appends the length as four bytes, highest first, and then the data. The prefix keeps different
// splits apart: "ab","c" packs as 00000002 6162 00000001 63, while "a","bc" packs as 00000001 61
// 00000002 6263; joined without lengths, both would be 616263. Sizes come from an int, so four
// bytes are enough.
void appendArgument(Buffer &out, Bytes arg)
{
    const size_t n = arg.size;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(n >> shift));
    if (n)
        out.insert(out.end(), arg.data, arg.data + n);
}

// The pointer leads into s.seals and is valid only until that vector changes, so the caller must
// hold the session lock for as long as it uses the result.
const UnlockedSeal *findUnlocked(const Session &s, const std::string &id)
{
    for (const UnlockedSeal &seal : s.seals)
        if (seal.id == id)
            return &seal;
    return nullptr;
}

// Signing needs the seal and its certificate valid at the signing time.
int checkSignable(const UnlockedSeal &unlocked, int64_t signTime)
{
    Seal seal;
    int64_t start = 0, end = 0;
    if (!parseSeal(Bytes(unlocked.seal), seal) || !parseAsn1Time(seal.validStart, start)
        || !parseAsn1Time(seal.validEnd, end))
        return OES_ERR_MALFORMED_SEAL;
    // Both ends belong to the validity period: signing in the very second of start or end is
    // allowed.
    if (signTime < start || signTime > end)
        return OES_ERR_SEAL_EXPIRED;
    if (!certificateValidAt(unlocked.signerCert.get(), signTime))
        return OES_ERR_CERT_EXPIRED;
    return OES_OK;
}

} // namespace

extern "C" {

int OES_GetProviderInfo(unsigned char *name, int *nameLen, unsigned char *company,
                        int *companyLen, unsigned char *version, int *versionLen,
                        unsigned char *extend, int *extendLen)
{
    return guarded([&] {
        const OutputPair pairs[] = { { name, nameLen }, { company, companyLen },
                                     { version, versionLen }, { extend, extendLen } };
        const Bytes data[] = { textBytes(OES_PROVIDER_NAME), textBytes(OES_PROVIDER_NAME),
                               textBytes(OES_VERSION), textBytes("SM2/SM3") };
        // Callers of this slot may pass buffers with a length of 0, which is then read as 128
        // bytes. A non-zero length is still taken as the real capacity, so a length of 3 is too
        // small for "mirvex" and comes back as 6.
        return putOutputs(pairs, data, 4, kProviderInfoBuffer);
    });
}

int OES_GetSealList(unsigned char *list, int *listLen)
{
    return guarded([&] {
        Buffer out;
        // A store with the one seal id "a", name "b" gives the bytes 61 00 62 00 00.
        for (const StoredSeal &seal : listSeals()) {
            out.insert(out.end(), seal.id.begin(), seal.id.end());
            out.push_back(0);
            out.insert(out.end(), seal.name.begin(), seal.name.end());
            out.push_back(0);
        }
        out.push_back(0);
        // Only the closing zero was written, so the store has no seals. A second zero gives the
        // empty list the same double-zero ending as a filled one.
        if (out.size() == 1)
            out.push_back(0);
        return putOutput(Bytes(out), list, listLen);
    });
}

int OES_GetSeal(unsigned char *sealId, int sealIdLen, unsigned char *seal, int *sealLen)
{
    return guarded([&] {
        Bytes id;
        StoredSeal stored;
        // The length pointer is checked before the store is searched, so a call that could not
        // return anything does no store work.
        if (!takeInput(sealId, sealIdLen, true, id) || !sealLen)
            return OES_ERR_ARGUMENT;
        if (!findSeal(id.text(), stored))
            return OES_ERR_SEAL_NOT_FOUND;
        return putOutput(Bytes(stored.seal), seal, sealLen);
    });
}

int OES_GetSealImage(unsigned char *seal, int sealLen, int renderFlag, unsigned char *image,
                     int *imageLen, int *widthMm, int *heightMm)
{
    (void)renderFlag; // one picture for every use
    return guarded([&] {
        Seal parsed;
        if (!imageLen)
            return OES_ERR_ARGUMENT;
        int rc = readSeal(seal, sealLen, parsed);
        if (rc != OES_OK)
            return rc;
        std::string type;
        for (char c : parsed.pictureType)
            type += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        // An "ofd" picture is a small OFD document, which is not a picture
        // the toolkit reads.
        if (type != "png" && type != "jpg" && type != "jpeg" && type != "gif" && type != "bmp")
            return OES_ERR_UNSUPPORTED_PICTURE;
        // The size-only call also succeeds, so it already fills in the width and height below.
        // When the buffer is too small they stay as they were.
        rc = putOutput(parsed.picture, image, imageLen);
        if (rc == OES_OK) {
            // The parsed size is 64 bits wide and is clamped to the int range: -5 becomes 0 and
            // 3000000000 becomes 2147483647.
            if (widthMm)
                *widthMm = int(std::max<int64_t>(0, std::min<int64_t>(parsed.widthMm, INT_MAX)));
            if (heightMm)
                *heightMm = int(std::max<int64_t>(0, std::min<int64_t>(parsed.heightMm, INT_MAX)));
        }
        return rc;
    });
}

int OES_GetSignDateTime(unsigned char *time, int *timeLen)
{
    return guarded([&] { return putOutput(textBytes(formatGeneralizedTime(currentTime())), time, timeLen); });
}

int OES_GetSignMethod(unsigned char *method, int *methodLen)
{
    return guarded([&] { return putOutput(textBytes(OES_METHOD_SM2_SM3), method, methodLen); });
}

int OES_GetDigestMethod(unsigned char *method, int *methodLen)
{
    return guarded([&] { return putOutput(textBytes(OES_DIGEST_SM3), method, methodLen); });
}

int OES_Digest(unsigned char *data, int dataLen, unsigned char *method, int methodLen,
               unsigned char *digest, int *digestLen)
{
    return guarded([&] {
        Bytes in, name;
        Buffer out;
        // Data may be empty, which gives the digest of zero bytes; the method must be named.
        if (!takeInput(data, dataLen, false, in) || !takeInput(method, methodLen, true, name)
            || !digestLen)
            return OES_ERR_ARGUMENT;
        if (!digestByMethod(name.text(), in, out))
            return OES_ERR_UNKNOWN_METHOD;
        return putOutput(Bytes(out), digest, digestLen);
    });
}

int OES_GetSealInfo(unsigned char *seal, int sealLen, unsigned char *sealId, int *sealIdLen,
                    unsigned char *version, int *versionLen, unsigned char *vendorId,
                    int *vendorIdLen, unsigned char *sealType, int *sealTypeLen,
                    unsigned char *sealName, int *sealNameLen, unsigned char *cert, int *certLen,
                    unsigned char *validStart, int *validStartLen, unsigned char *validEnd,
                    int *validEndLen, unsigned char *createDate, int *createDateLen,
                    unsigned char *maker, int *makerLen, unsigned char *signAlg, int *signAlgLen)
{
    return guarded([&] {
        Seal s;
        const int rc = readSeal(seal, sealLen, s);
        if (rc != OES_OK)
            return rc;
        // Kept in named strings so that the characters live until putOutputs has copied them.
        const std::string versionText = std::to_string(s.version);
        const std::string typeText = std::to_string(s.type);
        // If the maker certificate cannot be read, the pointer is null and the common name comes
        // out empty: the maker output then has length 0 and the call still succeeds.
        X509Ptr makerCert = readCertificate(s.makerCert);
        const std::string makerName = certificateCommonName(makerCert.get());
        const OutputPair pairs[] = {
            { sealId, sealIdLen },     { version, versionLen },     { vendorId, vendorIdLen },
            { sealType, sealTypeLen }, { sealName, sealNameLen },   { cert, certLen },
            { validStart, validStartLen }, { validEnd, validEndLen }, { createDate, createDateLen },
            { maker, makerLen },       { signAlg, signAlgLen },
        };
        // Entry i here goes to pair i above, so the two tables must keep the same order. The
        // signer certificate is the first of the seal's list, or an output of length 0 when the
        // list is empty.
        const Bytes data[] = {
            textBytes(s.esId),       textBytes(versionText),  textBytes(s.vendorId),
            textBytes(typeText),     textBytes(s.name),       s.certs.empty() ? Bytes() : s.certs[0],
            textBytes(s.validStart), textBytes(s.validEnd),   textBytes(s.createDate),
            textBytes(makerName),    textBytes(s.signAlgorithm),
        };
        return putOutputs(pairs, data, 11);
    });
}

int OES_Sign(unsigned char *sealId, int sealIdLen, unsigned char *property, int propertyLen,
             unsigned char *digest, int digestLen, unsigned char *method, int methodLen,
             unsigned char *signTime, int signTimeLen, unsigned char *value, int *valueLen)
{
    return guarded([&] {
        Bytes id, prop, hash, meth, time;
        // Method and signing time may be left out. The property must be non-empty ASCII, and the
        // digest has 1 to 64 bytes; its length is not compared with that of a particular digest
        // method.
        if (!takeInput(sealId, sealIdLen, true, id) || !takeInput(property, propertyLen, true, prop)
            || !takeInput(digest, digestLen, true, hash) || !takeInput(method, methodLen, false, meth)
            || !takeInput(signTime, signTimeLen, false, time) || !valueLen || !isAscii(prop)
            || hash.size > 64)
            return OES_ERR_ARGUMENT;
        if (!meth.empty() && !isSm2WithSm3(meth.text()))
            return OES_ERR_UNKNOWN_METHOD;
        // The clock is the default. A time given by the caller replaces it, and a time text that
        // cannot be parsed is an argument error, not a reason to fall back to the clock.
        int64_t when = currentTime();
        if (!time.empty() && !parseSignTime(time.text(), when))
            return OES_ERR_ARGUMENT;

        Session &s = session();
        // Held to the end of the call: unlocked points into the session's list, and a logout or
        // new login on another thread would otherwise free the key while it signs.
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.seals.empty())
            return OES_ERR_NOT_LOGGED_IN;
        const UnlockedSeal *unlocked = findUnlocked(s, id.text());
        if (!unlocked)
            return OES_ERR_SEAL_NOT_FOUND;
        Buffer arguments;
        // The time goes in as the caller passed it, not as the resolved clock value. Without a
        // given time, a sizing call and the fetching call a second later therefore still match.
        for (Bytes arg : { id, prop, hash, meth, time })
            appendArgument(arguments, arg);
        // The value is signed afresh only when the arguments differ or none is kept. A second
        // signature over the same input would differ, and its DER length could too, so the size
        // already reported might not fit.
        if (arguments != s.signArguments || s.signedValue.empty()) {
            int rc = checkSignable(*unlocked, when);
            if (rc != OES_OK)
                return rc;
            Buffer made;
            if (!makeSignatureValue(Bytes(unlocked->seal), unlocked->signerCert.get(),
                                    unlocked->key.get(), prop.text(), hash, when, made))
                return OES_ERR_INTERNAL;
            // Stored only once signing has succeeded, so a failed call leaves the earlier pair of
            // arguments and value intact. Swapping cannot throw, so the two members cannot get out
            // of step.
            s.signArguments.swap(arguments);
            s.signedValue.swap(made);
        }
        return putOutput(Bytes(s.signedValue), value, valueLen);
    });
}

int OES_Verify(unsigned char *seal, int sealLen, unsigned char *property, int propertyLen,
               unsigned char *digest, int digestLen, unsigned char *method, int methodLen,
               unsigned char *signTime, int signTimeLen, unsigned char *value, int valueLen,
               int online)
{
    return guarded([&] {
        VerifyRequest r;
        Bytes meth, time;
        // Seal, method and signing time may be absent and then reach the verifier empty; property,
        // digest and value are required. No session is used, so verifying works without a login.
        if (!takeInput(seal, sealLen, false, r.seal) || !takeInput(property, propertyLen, true, r.property)
            || !takeInput(digest, digestLen, true, r.digest) || !takeInput(method, methodLen, false, meth)
            || !takeInput(signTime, signTimeLen, false, time)
            || !takeInput(value, valueLen, true, r.value) || (online != 0 && online != 1))
            return OES_ERR_ARGUMENT;
        // Online checking is refused outright instead of falling back to the offline check, so a
        // caller never takes an offline result for an online one.
        if (online)
            return OES_ERR_ONLINE_UNAVAILABLE;
        r.method = meth.text();
        r.signTime = time.text();
        return verifySignatureValue(r);
    });
}

int OES_CancelSeal(unsigned char *sealId, int sealIdLen)
{
    (void)sealId;
    (void)sealIdLen;
    return OES_ERR_NOT_SUPPORTED;
}

int OES_GetErrMessage(long code, unsigned char *message, int *messageLen)
{
    return guarded([&] {
        const char *text = errorText(code);
        // A code without a text gives OES_ERR_ARGUMENT and leaves the message and its length
        // untouched.
        if (!text)
            return OES_ERR_ARGUMENT;
        return putOutput(textBytes(text), message, messageLen);
    });
}

int OES_Login(unsigned char *pin, int pinLen)
{
    return guarded([&] {
        Bytes secret;
        if (!takeInput(pin, pinLen, true, secret) || pinLen > kPinLimit)
            return OES_ERR_ARGUMENT;
        std::vector<UnlockedSeal> seals;
        // Runs before the lock is taken, so a signature under way on another thread does not wait
        // for the unlocking, nor the reverse.
        const int rc = unlockSeals(secret, seals);
        Session &s = session();
        std::lock_guard<std::mutex> guard(s.lock);
        // Done whatever the result: a failed login also drops the keys of an earlier one, along
        // with the kept signature value, and leaves the session logged out.
        s.clear();
        if (rc == OES_OK)
            s.seals.swap(seals);
        return rc;
    });
}

int OES_Logout(void)
{
    return guarded([] {
        Session &s = session();
        std::lock_guard<std::mutex> guard(s.lock);
        // Also succeeds when nobody is logged in. It waits for a signature in progress, since
        // OES_Sign holds the same lock.
        s.clear();
        return OES_OK;
    });
}

int OES_GetSignType(void)
{
    return 0; // signing asks for the store's PIN
}

} // extern "C"
