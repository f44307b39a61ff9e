#ifndef MXSEALRECORDS_H
#define MXSEALRECORDS_H

// Records that carry seal components and seals from the loader to the
// signing service, the seal dialogs, the page view's seal tool and the
// document model's signature manager.  Their field order is shared by all
// of them; the function table they point at (stOESWrapper) is handed to the
// engine unchanged.

#include "oes_api.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

// One entry of a component's seal list, both texts UTF-8 as the component
// gave them.
struct stSealInfo
{
    std::string sealId;
    std::string sealName;
};

// One loaded component library.  The function table belongs to the loader's
// process-wide registry and outlives every entry: an entry is rebuilt on each
// load around the same table, so a table pointer handed out earlier stays
// callable.
struct stOESInfo
{
    int id = 0;                          // running number of the load pass, never renumbered
    void *handle = nullptr;              // the loader's handle of the library
    stOESWrapper *functions = nullptr;   // borrowed from the registry
    std::string providerName;            // empty when the component did not tell it
    std::list<stSealInfo> sealList;
};

// A chosen seal with the data and picture its component gave.  Both buffers
// are malloc'ed (the reported length plus one zero byte) and freed with the
// seal.
struct stSeal
{
    std::string sealId;
    std::string sealName;
    unsigned char *sealData = nullptr;
    int sealDataLen = 0;
    unsigned char *picture = nullptr; // any picture format the pixmap loader detects
    int pictureLen = 0;
    float width = 0;
    float height = 0;

    stSeal() = default;
    ~stSeal()
    {
        std::free(sealData);
        std::free(picture);
    }
    stSeal(const stSeal &) = delete;
    stSeal &operator=(const stSeal &) = delete;
};

// A component as the document model sees it.  The table is borrowed; the
// caller that asked for the list owns the entries.
struct stOESinterface
{
    stOESWrapper *functions = nullptr;
    QString providerName;
};

// How a sign record places its seal.
enum enSignPositionMode {
    SIGN_POSITION_ONCE = 0,      // one seal where the user clicks
    SIGN_POSITION_REPEATED = 1,  // one seal per click while the seal tool stays active
    SIGN_POSITION_PAGE_RANGE = 2 // one placement repeated on every page of the range
};

// The sign record of the seal being placed.  It owns copies of the seal's
// data, id and picture: the page view keeps the record across reloads of the
// components and across the seal dialogs freeing their seals, so it must not
// point into them.  Only the function table is borrowed (it lives for the
// process).  The buffers are malloc'ed and zero-terminated.
//
// Not polymorphic: an owner deletes a record through its own type.
struct stSignature
{
    stOESWrapper *functions = nullptr;
    unsigned char *sealData = nullptr;
    long sealDataLen = 0;
    const char *sealId = nullptr;
    long sealIdLen = 0;
    unsigned char *picture = nullptr;
    long pictureLen = 0;
    float width = 0;
    float height = 0;
    QString providerName;
    int positionMode = SIGN_POSITION_ONCE;
    QString pageRange; // page-range text, read in SIGN_POSITION_PAGE_RANGE

    stSignature() = default;
    ~stSignature() { releaseSeal(); }
    stSignature(const stSignature &) = delete;
    stSignature &operator=(const stSignature &) = delete;

    // Replaces the seal fields with copies of the seal's; a null seal, or a
    // field the component has not filled yet, leaves that field null with
    // length 0.  False when memory ran out (the seal fields are then empty).
    bool copySeal(const stSeal *seal)
    {
        releaseSeal();
        if (!seal)
            return true;
        sealData = copyBytes(seal->sealData, seal->sealDataLen);
        sealDataLen = sealData ? seal->sealDataLen : 0;
        sealId = reinterpret_cast<const char *>(
            copyBytes(reinterpret_cast<const unsigned char *>(seal->sealId.data()),
                      long(seal->sealId.size())));
        sealIdLen = sealId ? long(seal->sealId.size()) : 0;
        picture = copyBytes(seal->picture, seal->pictureLen);
        pictureLen = picture ? seal->pictureLen : 0;
        width = seal->width;
        height = seal->height;
        const bool complete = (sealData || !seal->sealData || seal->sealDataLen <= 0)
            && (sealId || seal->sealId.empty())
            && (picture || !seal->picture || seal->pictureLen <= 0);
        if (!complete)
            releaseSeal();
        return complete;
    }

    // Frees the copies and zeroes every seal field (data to height).
    void releaseSeal()
    {
        std::free(sealData);
        std::free(const_cast<char *>(sealId));
        std::free(picture);
        sealData = nullptr;
        sealDataLen = 0;
        sealId = nullptr;
        sealIdLen = 0;
        picture = nullptr;
        pictureLen = 0;
        width = 0;
        height = 0;
    }

    // Back to the state of a new record: no table, no seal, empty texts,
    // position mode ONCE.
    void clear()
    {
        releaseSeal();
        functions = nullptr;
        providerName.clear();
        positionMode = SIGN_POSITION_ONCE;
        pageRange.clear();
    }

private:
    static unsigned char *copyBytes(const unsigned char *bytes, long length)
    {
        if (!bytes || length <= 0)
            return nullptr;
        auto *copy = static_cast<unsigned char *>(std::calloc(size_t(length) + 1, 1));
        if (copy)
            std::memcpy(copy, bytes, size_t(length));
        return copy;
    }
};

// A cross-page seal request.  It travels as an stSignature* (a plain
// upcast), and the signature manager reads the fields below when the
// placement mode says cross-page.
struct stCrossSignature : stSignature
{
    int pageRangeKind = 0;    // 0 all pages, 1 odd pages, 2 even pages
    int distributionKind = 0; // how the seal picture is divided, 0 to 5
    int firstPageShare = 20;  // percent of the seal on the first page
    int pageStep = 2;         // pages per group in the grouped distributions
    QString customList;       // "page-share" items joined by ",", shares as fractions

    // The state every new request through the cross-page dialog starts from.
    void clear()
    {
        stSignature::clear();
        pageRangeKind = 0;
        distributionKind = 0;
        firstPageShare = 20;
        pageStep = 2;
        customList.clear();
    }
};

// The component whose provider name equals `name`, else the first whose
// name contains it (a provider listed as "ABC Ltd" serves the signatures
// its seals record as "ABC"), in list order; null for an empty name or
// when none does.  Every road that picks a component for a signature
// (verification, deletion, the signing service) goes by this rule.
inline stOESinterface *findOESInterfaceByName(const QVector<stOESinterface *> &interfaces,
                                              const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    for (stOESinterface *entry : interfaces) {
        if (entry && entry->providerName == name)
            return entry;
    }
    for (stOESinterface *entry : interfaces) {
        if (entry && entry->providerName.contains(name))
            return entry;
    }
    return nullptr;
}

// What a verification tells a person, in four states: intact and signed by
// a signer whose certificate chains to a trusted root; intact, but the
// signer is not known to be trusted; not valid (changed, or a signature
// that does not hold); not checkable (a value of a form or an algorithm
// that cannot be checked, an online answer that could not be had, no
// report at all).
enum enVerifyState {
    VERIFY_STATE_VALID = 0,
    VERIFY_STATE_UNTRUSTED = 1,
    VERIFY_STATE_INVALID = 2,
    VERIFY_STATE_CANNOT_CHECK = 3
};

// Values of stVerifySignData::trust.
enum enVerifyTrust {
    VERIFY_SIGNER_NOT_TRUSTED = 0, // no chain to a trusted root, or not verified
    VERIFY_SIGNER_TRUSTED = 1      // the engine's report says "valid"
};

// One verified signature, made with new by the document's signature
// manager and handed to its caller, who deletes it.  The row owns its two
// buffers (malloc'ed, the length plus one zero byte); a taker of a buffer
// sets the pointer to null so that the row does not free it.
struct stVerifySignData
{
    bool verified = false;              // the engine's verification returned 0
    unsigned char *sealData = nullptr;  // the seal kept with the signature (none for a "Sign")
    long sealDataLen = 0;
    unsigned char *signData = nullptr;  // the signature value file as stored
    long signDataLen = 0;
    QString docId;
    QString signDate;                   // "YYYYMMDDhhmmssZ" (UTC)
    QString company;                    // the provider recorded with the signature
    QString providerName;               // the component that verified it
    int trust = VERIFY_SIGNER_NOT_TRUSTED;
    QString report;                     // the engine's lines "key=value" (state, reason, changed, ...)

    stVerifySignData() = default;
    ~stVerifySignData()
    {
        std::free(sealData);
        std::free(signData);
    }
    stVerifySignData(const stVerifySignData &) = delete;
    stVerifySignData &operator=(const stVerifySignData &) = delete;

    // The state the engine's report names.  No state line, or a line that
    // disagrees with `verified` (an intact state for a signature the engine
    // refused, or the other way round), proves nothing: not checkable.
    enVerifyState state() const
    {
        const QString named = reportValue(QStringLiteral("state"));
        if (named == QLatin1String("valid") || named == QLatin1String("untrusted")) {
            if (!verified)
                return VERIFY_STATE_CANNOT_CHECK;
            return named == QLatin1String("valid") ? VERIFY_STATE_VALID : VERIFY_STATE_UNTRUSTED;
        }
        if (verified)
            return VERIFY_STATE_CANNOT_CHECK;
        return named == QLatin1String("invalid") ? VERIFY_STATE_INVALID : VERIFY_STATE_CANNOT_CHECK;
    }

    // Every value of the report's lines "key=value" for the key, in order.
    QStringList reportValues(const QString &key) const
    {
        const QString prefix = key + QLatin1Char('=');
        QStringList values;
        for (const QString &line : report.split(QLatin1Char('\n'))) {
            if (line.startsWith(prefix))
                values << line.mid(prefix.size());
        }
        return values;
    }
    QString reportValue(const QString &key) const { return reportValues(key).value(0); }
};

#endif // MXSEALRECORDS_H
