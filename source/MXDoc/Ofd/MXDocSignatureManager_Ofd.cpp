/*
 * Lists, adds, removes and verifies the signatures of an open document by passing the work to the
 * zel engine, together with the function table of a seal component. Operations that reach the
 * document take the engine lock, fetch the engine document, then find one signature by page and
 * point or walk the sign list. Results of engine calls are copied into Qt values under the lock
 * and emitted as signals once it is gone. Adding and removing refresh the kept signature count,
 * and verdicts are remembered under the signature's flag.
 */
#include "MXDocSignatureManager_Ofd.h"

#include "zel.h"
#include "MXDocEngineLocker.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"

#include <QByteArray>
#include <QPair>
#include <QStringList>

#include <mutex>

#include <climits>
#include <cstdlib>

#define MXDOC_LOG_SOURCE "MXDocSignatureManager_Ofd"
#include "MXDocLog_p.h"

namespace {

// Seals, signature values and each item a seal component reads from a seal
// are small; a length beyond this is a broken or hostile answer, and
// allocating it would only hurt.
const long kMaxSealBytes = 64L * 1024 * 1024;

// Provider name that autoVerifyComponent falls back to when no component matches a company; the
// comparison is case-sensitive.
const char kOwnProvider[] = "mirvex";

QString engineText(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

QString engineErrorText(zel_document_s *doc, zel_result code)
{
    // Callers hold the engine lock. The message is the caller's to release, so it goes back
    // through zel_free once QString has copied it.
    char *message = zel_get_error_msg(doc, code);
    // fromUtf8 on a non-null pointer gives a string that is not isNull(), even if it holds no
    // text. addSignature and deleteSignature test failure.isNull(), so a refusal without a message
    // still counts as a refusal.
    const QString text = QString::fromUtf8(message ? message : "");
    zel_free(message);
    return text;
}

// The shape shared by zel_get_doc_sign_data and zel_get_doc_sign_value_dat_content, which lets
// readSignBytes fetch either item.
typedef zel_result (*SignBytesReader)(zel_document_s *, zel_sign_s *, long *, unsigned char *);

// One byte item of a signature, read in two calls: the length, then the
// bytes into a zero-filled buffer one byte longer (malloc'ed, the caller
// frees it).  A signature may keep no bytes at all - a "Sign" has no seal -
// which is a buffer holding the zero byte alone, not a failure.
bool readSignBytes(zel_document_s *doc, zel_sign_s *sign, SignBytesReader read,
                   unsigned char **bytes, long *length)
{
    *bytes = nullptr;
    *length = 0;
    long size = 0;
    if (read(doc, sign, &size, nullptr) != ZEL_OK || size < 0 || size > kMaxSealBytes)
        return false;
    // The range check above keeps size + 1 from overflowing. An item of 10 bytes gets 11 zeroed
    // ones, so there is a terminator behind the data.
    auto *buffer = static_cast<unsigned char *>(std::calloc(size_t(size) + 1, 1));
    if (!buffer)
        return false;
    // Goes in as the room available and comes back as the bytes written: for a size of 10, an
    // answer of 8 is accepted and one of 11 is refused. A size of 0 skips the second read
    // altogether.
    long copied = size;
    if (size > 0 && (read(doc, sign, &copied, buffer) != ZEL_OK || copied < 0 || copied > size)) {
        std::free(buffer);
        return false;
    }
    *bytes = buffer;
    *length = copied;
    return true;
}

// The value of one "key=value" line of a verification report.
QString reportValue(const QString &report, const QString &key)
{
    // The equals sign is part of the prefix, so the key "state" does not match a line such as
    // "stateText=x". The first matching line wins: "state=valid" gives "valid", and a key that is
    // absent gives a null string.
    const QString prefix = key + QLatin1Char('=');
    for (const QString &line : report.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QString();
}

// The row of a verified signature: its seal and value bytes, the texts the
// dialogs show, and the engine's report.  Null when the bytes of a
// signature with a verdict cannot be read; a signature that could not be
// checked gets its row all the same, with what bytes could be read, so
// that the user learns why.  Called holding the engine lock.
stVerifySignData *makeVerifyRow(zel_document_s *doc, zel_sign_s *sign, zel_result result,
                                const QString &providerName)
{
    auto *row = new stVerifySignData;
    // Both items are read before either result is tested, so a failed seal read does not keep the
    // signature value out of the row.
    const bool sealRead =
        readSignBytes(doc, sign, zel_get_doc_sign_data, &row->sealData, &row->sealDataLen);
    const bool valueRead = readSignBytes(doc, sign, zel_get_doc_sign_value_dat_content,
                                         &row->signData, &row->signDataLen);
    // ZEL_VERIFY_CANNOT_VERIFY is the one result that excuses missing bytes; with it the row keeps
    // null and 0 for an item that failed.
    if ((!sealRead || !valueRead) && result != ZEL_VERIFY_CANNOT_VERIFY) {
        delete row;
        return nullptr;
    }
    // Any result other than ZEL_OK counts as not verified; the report carries the reason.
    row->verified = result == ZEL_OK;
    row->docId = engineText(zel_document_get_id(doc));
    row->signDate = engineText(zel_sign_get_dosign_date(doc, sign));
    row->company = engineText(zel_sign_get_company(doc, sign));
    row->providerName = providerName;
    char *report = zel_verify_get_report(doc, sign);
    row->report = QString::fromUtf8(report ? report : "");
    zel_free(report);
    // "valid" in the report means intact and chained to a trusted root.
    if (row->verified && reportValue(row->report, QStringLiteral("state")) == QLatin1String("valid"))
        row->trust = VERIFY_SIGNER_TRUSTED;
    return row;
}

} // namespace

MXDocSignatureManager_Ofd::MXDocSignatureManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocSignatureManager(doc), MXDocImplLink(impl)
{
}

MXDocSignatureManager_Ofd::~MXDocSignatureManager_Ofd() = default;

// ---- The list -------------------------------------------------------------

void MXDocSignatureManager_Ofd::loadAllSign()
{
    MXDOC_DEBUG("loadAllSign", QStringLiteral("MXDocSignatureManager_Ofd loadAllSign() start"));
    // Cleared before the document is looked up, so that without an open document the list ends up
    // empty instead of keeping old entries.
    m_signList.clear();
    MXDocEngineLocker locker(m_doc);
    zel_document_s *doc = engineDocument();
    if (!doc)
        return;
    for (zel_sign_s *sign = zel_get_sign_list(doc); sign; sign = zel_get_sign_next(doc, sign)) {
        MXSignatureInfo info;
        info.signName = engineText(zel_sign_get_name(doc, sign));
        info.company = engineText(zel_sign_get_company(doc, sign));
        // A signature without a company is left out of the list, yet keepSignCount counts it, so
        // getSignCount() may be larger than the list.
        if (info.company.isEmpty())
            continue;
        info.version = engineText(zel_sign_get_version(doc, sign));
        info.flag = engineText(zel_sign_get_flag(doc, sign));
        info.type = engineText(zel_sign_get_type(doc, sign));
        info.signer = engineText(zel_sign_get_signer(doc, sign));
        info.signDate = engineText(zel_sign_get_dosign_date(doc, sign));
        // Only the first place supplies the rectangle; later places add nothing but their page
        // numbers.
        zel_page_sign_s *place = zel_sign_get_page_sign(sign);
        if (place) {
            int left = 0, top = 0, right = 0, bottom = 0;
            // The engine gives corners while QRect takes a position and a size: left 10 and right
            // 110 make a width of 100. If the call fails, the rectangle stays a default QRect.
            if (zel_page_sign_get_rect(doc, place, &left, &top, &right, &bottom) == ZEL_OK)
                info.rect = QRect(left, top, right - left, bottom - top);
        }
        QStringList pages;
        // The walk starts from the place already fetched, so the first page is included. Places on
        // pages 2 and 5 give "2,5", and a signature without places gives an empty text.
        for (; place; place = zel_page_sign_next(place))
            pages << QString::number(zel_page_sign_get_pageno(place));
        info.pages = pages.join(QLatin1Char(','));
        m_signList.append(info);
    }
    MXDOC_DEBUG("loadAllSign",
                QStringLiteral("MXDocSignatureManager_Ofd loadAllSign():%1 end").arg(m_signList.size()));
}

int MXDocSignatureManager_Ofd::keepSignCount(zel_document_s *doc)
{
    // The count comes from a fresh walk, not from adding or subtracting one, so it is right after
    // a batch or partial change too.
    int count = 0;
    for (zel_sign_s *sign = zel_get_sign_list(doc); sign; sign = zel_get_sign_next(doc, sign))
        ++count;
    // Without an implementation the count is still returned, only not kept.
    if (MXDocumentPrivate_Ofd *impl = implementation())
        impl->noteSignCount(count);
    return count;
}

int MXDocSignatureManager_Ofd::getSignCount()
{
    int count = 0;
    // A worker may hold the document while it reads a page: the count kept
    // with the document's answers is then given (every seal change made
    // here keeps it up to date), and the window does not wait.
    std::unique_lock<QRecursiveMutex> engine;
    // try_to_lock does not wait. The mutex is recursive, so a thread that already holds the engine
    // gets it again here and counts afresh.
    if (m_doc)
        engine = std::unique_lock<QRecursiveMutex>(*m_doc->engineMutex(), std::try_to_lock);
    MXDocumentPrivate_Ofd *impl = implementation();
    // The kept count serves only while another thread has the engine. If none has been kept yet,
    // control falls through to the waiting lock below.
    if (m_doc && !engine.owns_lock() && impl && impl->keptSignCount(&count))
        return count;
    // The m_doc test matters: lock() on a unique_lock that has no mutex throws.
    if (m_doc && !engine.owns_lock())
        engine.lock();
    // Without an open document the count stays 0 and nothing is kept.
    if (zel_document_s *doc = engineDocument())
        count = keepSignCount(doc);
    // Assigning an empty lock releases the mutex before the log call instead of at the end of the
    // function.
    engine = std::unique_lock<QRecursiveMutex>();
    MXDOC_DEBUG("getSignCount", QStringLiteral("MXDocSignatureManager_Ofd getSignCount():%1 end").arg(count));
    return count;
}

bool MXDocSignatureManager_Ofd::hasSign(int page, QPoint point)
{
    MXDocEngineLocker locker(m_doc);
    zel_document_s *doc = engineDocument();
    return doc && zel_get_sign(doc, page, point.x(), point.y());
}

// Uses the same hit test as hasSign; the result is a null string when no signature lies at the
// point.
QString MXDocSignatureManager_Ofd::getProviderName(int page, QPoint point)
{
    MXDocEngineLocker locker(m_doc);
    zel_document_s *doc = engineDocument();
    zel_sign_s *sign = doc ? zel_get_sign(doc, page, point.x(), point.y()) : nullptr;
    return sign ? engineText(zel_sign_get_company(doc, sign)) : QString();
}

// Asks the component twice: first with null buffers, which yields the eleven lengths, then with
// buffers of those sizes. A nonzero answer to either call gives a null string. No engine call is
// made, so the engine lock is not needed.
QString MXDocSignatureManager_Ofd::getSignName(stOESWrapper *functions, const unsigned char *sealData,
                                               long sealDataLen)
{
    auto fail = [] {
        MXDOC_DEBUG("getSignName", QStringLiteral("MXDocSignatureManager_Ofd get_seal_info() fail"));
        return QString();
    };
    // The upper limit also makes the later cast of sealDataLen to int lossless. A null pointer is
    // accepted only together with a length of 0.
    if (!functions || !functions->getSealInfo || sealDataLen < 0 || sealDataLen > kMaxSealBytes
        || (!sealData && sealDataLen > 0))
        return fail();

    const int kItems = 11;
    // Items are indexed from 0, so index 4 is the fifth one.
    const int kNameItem = 4;
    int lengths[kItems] = {};
    QByteArray buffers[kItems];
    unsigned char *data[kItems] = {};
    unsigned char *seal = const_cast<unsigned char *>(sealData);
    // Captures by reference, so the same call passes null pointers the first time and the
    // allocated buffers the second time.
    auto call = [&] {
        return functions->getSealInfo(seal, int(sealDataLen), data[0], &lengths[0], data[1], &lengths[1],
                                      data[2], &lengths[2], data[3], &lengths[3], data[4], &lengths[4],
                                      data[5], &lengths[5], data[6], &lengths[6], data[7], &lengths[7],
                                      data[8], &lengths[8], data[9], &lengths[9], data[10], &lengths[10]);
    };
    if (call() != 0)
        return fail();
    // The component tells the sizes; a negative or absurd one is not taken
    // as an allocation.
    for (int length : lengths) {
        if (length < 0 || length > kMaxSealBytes)
            return fail();
    }
    MXDOC_DEBUG("getSignName", QStringLiteral("MXDocSignatureManager_Ofd get_seal_info() success"));
    int capacity[kItems];
    for (int i = 0; i < kItems; ++i) {
        // The second call may overwrite lengths, so the allocated sizes are kept apart for the
        // bound applied to the name.
        capacity[i] = lengths[i];
        // The extra zero byte leaves a terminator behind an item that fills its whole length.
        buffers[i] = QByteArray(lengths[i] + 1, '\0');
        data[i] = reinterpret_cast<unsigned char *>(buffers[i].data());
    }
    if (call() != 0)
        return fail();
    // The reported length is held to what was allocated: with room for 20 bytes, an answer of 500
    // is read as 20 and a negative one as 0.
    const int written = qBound(0, lengths[kNameItem], capacity[kNameItem]);
    const char *name = buffers[kNameItem].constData();
    // Stops at the first zero byte within that length, so a component that counts padding does no
    // harm: 6 bytes holding "Seal" and two zeros give a name of 4 characters.
    return QString::fromUtf8(name, int(qstrnlen(name, uint(written))));
}

// ---- Sealing and deletion ---------------------------------------------------
//
// The engine signs and removes signatures itself, calling the component's
// functions through the table it is handed.  The manager holds the engine
// lock for those calls and reports by signal after releasing it.

namespace {

// The record's seal id as text (its bytes up to the first zero byte).
QString recordSealId(const stSignature *sign)
{
    if (!sign->sealId || sign->sealIdLen <= 0)
        return QString();
    // sealIdLen is a long while fromUtf8 takes an int, so the length is capped before the
    // conversion.
    const uint length = uint(qMin(sign->sealIdLen, long(INT_MAX)));
    return QString::fromUtf8(sign->sealId, int(qstrnlen(sign->sealId, length)));
}

// The seal data a signature keeps, for the seal's name; empty when it
// cannot be read.  Called holding the engine lock.
QByteArray signSealData(zel_document_s *doc, zel_sign_s *sign)
{
    unsigned char *bytes = nullptr;
    long length = 0;
    if (!readSignBytes(doc, sign, zel_get_doc_sign_data, &bytes, &length))
        return QByteArray();
    // The cast to int is lossless because readSignBytes refuses anything above kMaxSealBytes.
    // QByteArray copies the bytes, so the buffer can be freed straight away.
    QByteArray data(reinterpret_cast<const char *>(bytes), int(length));
    std::free(bytes);
    return data;
}

// Needs only the copied bytes, not the signature, so it still works after the signature has been
// deleted and the engine lock released.
QString nameOfSeal(stOESWrapper *functions, const QByteArray &data)
{
    return MXDocSignatureManager_Ofd::getSignName(
        functions, reinterpret_cast<const unsigned char *>(data.constData()), data.size());
}

} // namespace

bool MXDocSignatureManager_Ofd::addSignature(int page, QPoint point, stSignature *sign, int mode)
{
    MXDOC_DEBUG("addSignature", QStringLiteral("MXDocSignatureManager_Ofd addSignature(%1,QPoint(%2,%3),%4) start")
                                    .arg(page).arg(point.x()).arg(point.y()).arg(mode));
    if (!sign)
        return false;
    // A non-empty m_sealId restricts the document to that one seal; an empty one accepts every
    // seal.
    if (!m_sealId.isEmpty() && recordSealId(sign) != m_sealId) {
        emit addSignatureFail(tr("不能对当前文档应用该印章！"));
        return false;
    }
    // The mode and the record's position mode together choose one of three engine calls. Mode 0
    // signs once or repeatedly through the simple call and a page range through the batch call;
    // mode 1 ignores the position mode. Other combinations return false without a signal.
    const bool simple = mode == 0
        && (sign->positionMode == SIGN_POSITION_ONCE || sign->positionMode == SIGN_POSITION_REPEATED);
    const bool batch = mode == 0 && sign->positionMode == SIGN_POSITION_PAGE_RANGE;
    const bool cross = mode == 1;
    if (!simple && !batch && !cross)
        return false;

    // Null stands for success, so each failing path below has to assign a text.
    QString failure;
    {
        MXDocEngineLocker locker(m_doc);
        zel_document_s *doc = engineDocument();
        zel_result result = ZEL_OK;
        if (!doc) {
            failure = tr("文档未打开，不能签章。");
        } else if (simple) {
            MXDOC_DEBUG("addSignature", QStringLiteral("MXDocSignatureManager_Ofd addSignature() simple sign"));
            result = zel_simple_sign(doc, sign->functions, sign->sealData, sign->sealDataLen, sign->sealId,
                                     sign->sealIdLen, sign->width, sign->height, point.x(), point.y(), page);
        } else if (batch) {
            MXDOC_DEBUG("addSignature", QStringLiteral("MXDocSignatureManager_Ofd addSignature() batch sign"));
            // Named so that the UTF-8 bytes stay alive while the engine reads the pointer into
            // them; shares below serves the same purpose.
            const QByteArray range = sign->pageRange.toUtf8();
            result = zel_batch_sign(doc, sign->functions, sign->sealData, sign->sealDataLen, sign->sealId,
                                    sign->sealIdLen, sign->width, sign->height, point.x(), point.y(),
                                    range.constData());
        } else {
            MXDOC_DEBUG("addSignature", QStringLiteral("MXDocSignatureManager_Ofd addSignature() crosspage sign"));
            // Mode 1 hands over a cross-page record, which begins like a sign record.
            const auto *crossRecord = static_cast<const stCrossSignature *>(sign);
            const QByteArray shares = crossRecord->customList.toUtf8();
            // The record holds a percentage and the engine takes a fraction: 30 becomes 0.3. It
            // fills the argument where the other calls pass point.x(), so the x position has no
            // effect in this mode.
            const float firstShare = float(double(crossRecord->firstPageShare) * 0.01);
            result = zel_crosspage_sign(doc, sign->functions, sign->sealData, sign->sealDataLen, sign->sealId,
                                        sign->sealIdLen, sign->width, sign->height, firstShare, point.y(),
                                        crossRecord->pageRangeKind, crossRecord->distributionKind,
                                        crossRecord->pageStep, shares.constData());
        }
        // Fetching the text is an engine call too, so it happens before the lock goes.
        if (doc && result != ZEL_OK)
            failure = engineErrorText(doc, result);
        // Recounted after a refusal as well, so that the kept count follows whatever state the
        // engine left.
        if (doc)
            keepSignCount(doc);
    }
    if (!failure.isNull()) {
        MXDOC_DEBUG("addSignature", QStringLiteral("MXDocSignatureManager_Ofd addSignature() fail:%1").arg(failure));
        emit addSignatureFail(failure);
        return false;
    }
    // The seal is already applied here; if the component cannot read its name, the signal still
    // goes out with an empty one.
    emit addSignatureSuccess(getSignName(sign->functions, sign->sealData, sign->sealDataLen));
    return true;
}

// The result is a refusal's error text. Success gives a null string, and so do a null sign and a
// point without a signature, but those two emit nothing; deleteSignatureSuccess is what tells them
// apart.
QString MXDocSignatureManager_Ofd::deleteSignature(int page, QPoint point, stSignature *sign)
{
    MXDOC_DEBUG("deleteSignature", QStringLiteral("MXDocSignatureManager_Ofd deleteSignature(%1,QPoint(%2,%3)) start")
                                       .arg(page).arg(point.x()).arg(point.y()));
    if (!sign)
        return QString();
    QByteArray sealData;
    QString failure;
    {
        MXDocEngineLocker locker(m_doc);
        zel_document_s *doc = engineDocument();
        zel_sign_s *found = doc ? zel_get_sign(doc, page, point.x(), point.y()) : nullptr;
        if (!found)
            return QString();
        // Copied before the deletion because the signature cannot be read afterwards; the name is
        // worked out from this copy after the lock is released.
        sealData = signSealData(doc, found);
        const zel_result result = zel_delete_sign(doc, sign->functions, found);
        if (result != ZEL_OK)
            failure = engineErrorText(doc, result);
        keepSignCount(doc);
    }
    // A refused deletion goes out through veritySignatureFail, the signal
    // the windows show engine refusals of seals with.
    if (!failure.isNull()) {
        emit veritySignatureFail(failure);
        return failure;
    }
    // Marked before the signal, so a handler already meets the document in its changed state.
    if (MXDocumentPrivate_Ofd *impl = implementation())
        impl->changeDocStatus(true);
    emit deleteSignatureSuccess(nameOfSeal(sign->functions, sealData));
    return QString();
}

// Each signature goes to the component named by its company (the equal
// name, else the first that contains it: findOESInterfaceByName).  A seal covered by a later one (ofdrw__testImageNotFound.ofd)
// can only go once the later one has gone, so the walk is repeated while a
// pass removed something: at most one pass per signature.
void MXDocSignatureManager_Ofd::deleteAllSignature(QVector<stOESinterface *> &components)
{
    MXDOC_DEBUG("deleteAllSignature",
                QStringLiteral("MXDocSignatureManager_Ofd deleteAllSignature(%1) start").arg(components.size()));
    if (components.isEmpty())
        return;
    // Pairs the functions that removed a seal with the seal's bytes, so that the names can be read
    // after the lock is released.
    QList<QPair<stOESWrapper *, QByteArray>> removed;
    {
        MXDocEngineLocker locker(m_doc);
        zel_document_s *doc = engineDocument();
        if (!doc)
            return;
        // Bounds the number of passes. If A is covered by B and B by C, listed in that order, the
        // first pass removes only C, the second B and the third A: three passes for three
        // signatures.
        int signatures = 0;
        for (zel_sign_s *sign = zel_get_sign_list(doc); sign; sign = zel_get_sign_next(doc, sign))
            ++signatures;
        bool removedSome = true;
        for (int pass = 0; removedSome && pass < signatures; ++pass) {
            removedSome = false;
            zel_sign_s *next = nullptr;
            for (zel_sign_s *sign = zel_get_sign_list(doc); sign; sign = next) {
                // Taken before the deletion, since sign must not be used to step on once it has
                // been removed.
                next = zel_get_sign_next(doc, sign);
                stOESinterface *component =
                    findOESInterfaceByName(components, engineText(zel_sign_get_company(doc, sign)));
                // A signature without a matching component stays in the document; no other
                // component is tried on it.
                if (!component)
                    continue;
                const QByteArray sealData = signSealData(doc, sign);
                // A refusal is not reported. The signature is tried again if this pass removed
                // another one, and otherwise stays.
                if (zel_delete_sign(doc, component->functions, sign) != ZEL_OK)
                    continue;
                removed.append(qMakePair(component->functions, sealData));
                removedSome = true;
            }
        }
        // One recount after all passes is enough, because the lock is held throughout.
        keepSignCount(doc);
    }
    for (const auto &seal : qAsConst(removed))
        emit deleteSignatureSuccess(nameOfSeal(seal.first, seal.second));
    if (!removed.isEmpty()) {
        if (MXDocumentPrivate_Ofd *impl = implementation())
            impl->changeDocStatus(true);
    }
    MXDOC_DEBUG("deleteAllSignature",
                QStringLiteral("MXDocSignatureManager_Ofd deleteAllSignature():%1 end").arg(removed.size()));
}

QStringList MXDocSignatureManager_Ofd::sealsBrokenBySealing()
{
    QStringList names;
    MXDocEngineLocker locker(m_doc);
    zel_document_s *doc = engineDocument();
    if (!doc)
        return names;
    for (zel_sign_s *sign = zel_get_sign_list(doc); sign; sign = zel_get_sign_next(doc, sign)) {
        // The verification runs only for seals that a new one would break. It works offline and
        // without a component's functions, and a seal that already fails is not listed.
        if (!zel_sign_broken_by_sealing(doc, sign) || zel_verify(doc, nullptr, sign, 0) != ZEL_OK)
            continue;
        const QString name = engineText(zel_sign_get_name(doc, sign));
        // An unnamed seal is listed by its flag, so it still takes its place in the answer.
        names << (name.isEmpty() ? engineText(zel_sign_get_flag(doc, sign)) : name);
    }
    return names;
}

// ---- Verification ------------------------------------------------------------

stOESinterface *MXDocSignatureManager_Ofd::autoVerifyComponent(const QVector<stOESinterface *> &components,
                                                               const QString &company)
{
    if (components.isEmpty())
        return nullptr;
    if (stOESinterface *named = findOESInterfaceByName(components, company))
        return named;
    // The first entry may itself be null, and then so may the result, which is why autoVerifySign
    // tests it before use. The loop has no break, so a later match replaces an earlier one.
    stOESinterface *fallback = components.first();
    for (stOESinterface *component : components) {
        if (component && component->providerName == QLatin1String(kOwnProvider))
            fallback = component;
    }
    return fallback;
}

stOESinterface *MXDocSignatureManager_Ofd::batchVerifyComponent(const QVector<stOESinterface *> &components,
                                                                const QString &company,
                                                                const QString &defaultProvider)
{
    if (components.isEmpty())
        return nullptr;
    // The name itself, else the first name that contains the company
    // (case-sensitive): a provider that lists itself as "ABC Ltd" serves
    // the signatures its seals record as "ABC".  An empty company is in
    // every name: the first component.
    if (stOESinterface *named = findOESInterfaceByName(components, company))
        return named;
    // An empty company does not reach the default provider unless the first entry is null.
    if (company.isEmpty() && components.first())
        return components.first();
    stOESinterface *fallback = components.first();
    // An empty default provider is not searched for, as it would match a component that has no
    // provider name.
    if (!defaultProvider.isEmpty()) {
        for (stOESinterface *component : components) {
            if (component && component->providerName == defaultProvider)
                fallback = component;
        }
    }
    return fallback;
}

namespace {

// The engine's request, asked on whichever thread holds it.
class EngineOnlineQuestion : public MXOnlineQuestion
{
public:
    // Takes ownership of the request, which the destructor releases; request() only lends the
    // pointer.
    explicit EngineOnlineQuestion(zel_online_s *request) : m_request(request) {}
    ~EngineOnlineQuestion() override { zel_online_free(m_request); }
    // Takes no engine lock itself, so a caller that holds none can wait for the answer while other
    // threads use the document.
    void ask() override { zel_online_ask(m_request); }
    const zel_online_s *request() const { return m_request; }

private:
    zel_online_s *m_request;
};

} // namespace

std::shared_ptr<MXOnlineQuestion> MXDocSignatureManager_Ofd::prepareOnlineCheck(int page, QPoint point,
                                                                                stSignature *sign)
{
    // The lock covers the preparation alone. The sequence is to prepare here, call ask() on the
    // result, then pass it to verifySignatureAnswered.
    MXDocEngineLocker locker(m_doc);
    zel_document_s *doc = engineDocument();
    zel_sign_s *found = doc && sign ? zel_get_sign(doc, page, point.x(), point.y()) : nullptr;
    // Null when there is no document, no sign, no signature at the point, or nothing the engine
    // prepares; the caller then has no question to ask.
    zel_online_s *request = found ? zel_online_prepare(doc, sign->functions, found) : nullptr;
    if (!request)
        return nullptr;
    return std::make_shared<EngineOnlineQuestion>(request);
}

void *MXDocSignatureManager_Ofd::verifySignatureAnswered(int page, QPoint point, stSignature *sign,
                                                         const std::shared_ptr<MXOnlineQuestion> &answered)
{
    // A null question or one of another class gives null here, and verifyWith then lets the engine
    // go online itself. The caller's shared_ptr keeps the request alive during the call.
    const auto *engine = dynamic_cast<const EngineOnlineQuestion *>(answered.get());
    return verifyWith(page, point, sign, true, engine ? engine->request() : nullptr);
}

void *MXDocSignatureManager_Ofd::verifySignature(int page, QPoint point, stSignature *sign, bool online)
{
    return verifyWith(page, point, sign, online, nullptr);
}

void *MXDocSignatureManager_Ofd::verifyWith(int page, QPoint point, stSignature *sign, bool online,
                                            const zel_online_s *answered)
{
    MXDOC_DEBUG("verifySignature", QStringLiteral("MXDocSignatureManager_Ofd verifySignature(%1,%2) start")
                                       .arg(page).arg(mxdocBool(online)));
    stVerifySignData *row = nullptr;
    QString failure;
    QString name;
    QString flag;
    {
        MXDocEngineLocker locker(m_doc);
        zel_document_s *doc = engineDocument();
        zel_sign_s *found = doc && sign ? zel_get_sign(doc, page, point.x(), point.y()) : nullptr;
        // Finding no signature returns null without a signal, whereas unreadable bytes are
        // announced through veritySignatureFail.
        if (!found)
            return nullptr;
        // An answer asked apart stands for the network's; without one the
        // engine asks now.
        const zel_result result = online && answered
            ? zel_verify_answered(doc, sign->functions, found, answered)
            : zel_verify(doc, sign->functions, found, online ? 1 : 0);
        row = makeVerifyRow(doc, found, result, sign->providerName);
        if (!row)
            failure = tr("获取印章失败！");
        // Copied while the lock still protects found, because both texts are used after it is
        // released.
        name = engineText(zel_sign_get_name(doc, found));
        flag = engineText(zel_sign_get_flag(doc, found));
    }
    if (!row) {
        emit veritySignatureFail(failure);
        return nullptr;
    }
    rememberVerification(flag, *row);
    // This signal says that a verification took place; its second argument holds the verdict, so a
    // broken signature arrives here with false.
    emit veritySignatureSuccess(name, row->verified);
    MXDOC_DEBUG("verifySignature", QStringLiteral("MXDocSignatureManager_Ofd verifySignature(%1,%2) end")
                                       .arg(page).arg(mxdocBool(row->verified)));
    // Handed over as void *, it points to a stVerifySignData that is not freed here.
    return row;
}

void MXDocSignatureManager_Ofd::autoVerifySign(QVector<stOESinterface *> &components)
{
    MXDOC_DEBUG("autoVerifySign",
                QStringLiteral("MXDocSignatureManager_Ofd autoVerifySign(%1) start").arg(components.size()));
    if (components.isEmpty())
        return;
    // Names and verdicts wait here until the lock is released, then go out in document order.
    QList<QPair<QString, bool>> outcomes;
    {
        MXDocEngineLocker locker(m_doc);
        zel_document_s *doc = engineDocument();
        if (!doc)
            return;
        for (zel_sign_s *sign = zel_get_sign_list(doc); sign; sign = zel_get_sign_next(doc, sign)) {
            stOESinterface *component =
                autoVerifyComponent(components, engineText(zel_sign_get_company(doc, sign)));
            // The final 0 keeps the check offline. A null component does not skip the signature:
            // the engine is called without a function table.
            const zel_result result = zel_verify(doc, component ? component->functions : nullptr, sign, 0);
            // Only the verdict and the report: the state and its reason.
            stVerifySignData verdict;
            verdict.verified = result == ZEL_OK;
            char *report = zel_verify_get_report(doc, sign);
            verdict.report = QString::fromUtf8(report ? report : "");
            zel_free(report);
            // The verdict is a local that ends with this turn of the loop, and no seal or value
            // bytes are read for it.
            rememberVerification(engineText(zel_sign_get_flag(doc, sign)), verdict);
            outcomes.append(qMakePair(engineText(zel_sign_get_name(doc, sign)), verdict.verified));
        }
    }
    for (const auto &outcome : outcomes)
        emit veritySignatureSuccess(outcome.first, outcome.second);
    MXDOC_DEBUG("autoVerifySign",
                QStringLiteral("MXDocSignatureManager_Ofd autoVerifySign():%1 end").arg(outcomes.size()));
}

void MXDocSignatureManager_Ofd::batchVerifySign(QString defaultProvider, QVector<stOESinterface *> &components,
                                                QVector<stVerifySignData *> &rows)
{
    MXDOC_DEBUG("batchVerifySign", QStringLiteral("MXDocSignatureManager_Ofd batchVerifySign(%1,%2) start")
                                       .arg(defaultProvider).arg(components.size()));
    if (components.isEmpty())
        return;
    QList<QPair<QString, bool>> outcomes;
    {
        MXDocEngineLocker locker(m_doc);
        zel_document_s *doc = engineDocument();
        if (!doc)
            return;
        zel_sign_s *next = nullptr;
        for (zel_sign_s *sign = zel_get_sign_list(doc); sign; sign = next) {
            // Fetched at the top, so the continue below still moves on to the following signature.
            next = zel_get_sign_next(doc, sign);
            stOESinterface *component = batchVerifyComponent(
                components, engineText(zel_sign_get_company(doc, sign)), defaultProvider);
            const zel_result result = zel_verify(doc, component ? component->functions : nullptr, sign, 0);
            stVerifySignData *row =
                makeVerifyRow(doc, sign, result, component ? component->providerName : QString());
            // Bytes that cannot be read drop the signature from both rows and outcomes, so rows
            // may gain fewer entries than the document has signatures.
            if (!row)
                continue;
            rememberVerification(engineText(zel_sign_get_flag(doc, sign)), *row);
            // The row passes to the caller's list, which is appended to and not cleared first.
            rows.append(row);
            outcomes.append(qMakePair(engineText(zel_sign_get_name(doc, sign)), row->verified));
        }
    }
    for (const auto &outcome : outcomes)
        emit veritySignatureSuccess(outcome.first, outcome.second);
    MXDOC_DEBUG("batchVerifySign",
                QStringLiteral("MXDocSignatureManager_Ofd batchVerifySign():%1 end").arg(outcomes.size()));
}
