/*
 * Turns the engine's action lists into ActionInfo records that hold no engine pointers. Each query
 * takes the engine lock, fetches a list for a page, the document or an outline entry, and hands it
 * to decode(). That method filters by kind and, for clicks, by position, lets the matching
 * getActionInfo method fill a record, and releases the list. Attachments, sounds and movies are
 * written to files on the way, so asking for such an action already has an effect on disk. The
 * lock has to last until the list is released, because the records are read from engine memory.
 */
#include "MXDocActionManager_Ofd.h"

#include "zel.h"
#include "MXDocEngineLocker.h"
#include "MXDocOutline_Ofd.h"
#include "MXDocTempFiles.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"

#include <QFileInfo>
#include <QRegularExpression>

#define MXDOC_LOG_SOURCE "MXDocActionManager_Ofd"
#include "MXDocLog_p.h"

namespace {

const int kMaxAddressBytes = 8192;

// Edges become position and size. The subtraction is done in 64 bits: from -2000000000 to
// 2000000000 the width is 4000000000, which an int32_t cannot hold.
QRectF toRect(const int32_t r[4])
{
    return QRectF(r[0], r[1], qint64(r[2]) - r[0], qint64(r[3]) - r[1]);
}

// Also the filter of decode(): a kind without a tag here is left out of the result, so a new kind
// needs an entry both here and in the switch there.
const char *kindTag(int kind)
{
    switch (kind) {
    case 1: return "Action_Goto";
    case 2: return "Action_Gotoa";
    case 3: return "Action_URI";
    case 4: return "Action_Sound";
    case 5: return "Action_Movie";
    default: return nullptr;
    }
}

bool safeAddress(const QString &address)
{
    // Counted in UTF-8 bytes, not characters: 3000 characters of three bytes each make 9000 and
    // are refused. Exactly 8192 bytes still pass.
    if (address.toUtf8().size() > kMaxAddressBytes)
        return false;
    for (const QChar c : address)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

MXDocActionManager_Ofd::MXDocActionManager_Ofd(MXDocumentPrivate_Ofd *impl, QObject *doc)
    : MXDocActionManager(doc), MXDocImplLink(impl)
{
}

MXDocActionManager_Ofd::~MXDocActionManager_Ofd() = default;

// Slashes at the seam are reduced to one: "docs//" and "/a.html" give "docs/a.html". An address
// such as "mailto:x" has a scheme and ignores the base.
QString MXDocActionManager_Ofd::joinAddress(const QString &base, const QString &address)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (base.isEmpty() || scheme.match(address).hasMatch())
        return address;
    QString head = base;
    while (head.endsWith(QLatin1Char('/')))
        head.chop(1);
    QString tail = address;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    return head + QLatin1Char('/') + tail;
}

bool MXDocActionManager_Ofd::hasAction(_zel_action_s *action, QPointF pos)
{
    uint32_t count = 0;
    zel_action_get_region_area_count(action, &count);
    int32_t r[4] = {0, 0, 0, 0};
    // Areas, where the action has them, replace the rectangle: a point inside the rectangle but
    // outside each area is no hit. QRectF counts its edges as inside, yet a rectangle without
    // width or height contains nothing.
    if (count > 0) {
        for (uint32_t i = 0; i < count; ++i)
            if (zel_action_get_region_area(action, i, r) == 0 && toRect(r).contains(pos))
                return true;
        return false;
    }
    return zel_action_get_rect(action, r) == 0 && toRect(r).contains(pos);
}

bool MXDocActionManager_Ofd::hasAction(QPointF pos, int page)
{
    MXDocumentPrivate_Ofd *impl = implementation();
    if (!impl || page < 1)
        return false;
    MXDocEngineLocker locker(m_doc);
    fz_page_s *handle = impl->getPageData(page);
    if (!handle)
        return false;
    _zel_action_s *first = zel_page_get_click_actions(handle);
    bool hit = false;
    for (_zel_action_s *a = first; a && !hit; a = zel_action_next(a))
        hit = hasAction(a, pos);
    // Released from the head, since the loop variable has moved on, and on a hit as well as on a
    // miss.
    zel_release_actions(first);
    return hit;
}

// Takes over the list: it is released here, and callers must not touch it afterwards. A null hitAt
// means no test of position, as for open actions. An action whose details could not be read still
// adds a record, of type 6, while kinds outside 1 to 5 add none.
QList<MXDocActionManager::ActionInfo> MXDocActionManager_Ofd::decode(_zel_action_s *first, const char *operation,
                                                                      const QPointF *hitAt)
{
    QList<ActionInfo> out;
    for (_zel_action_s *a = first; a; a = zel_action_next(a)) {
        const int kind = zel_action_get_type(a);
        const char *tag = kindTag(kind);
        if (!tag || (hitAt && !hasAction(a, *hitAt)))
            continue;
        ActionInfo info;
        switch (kind) {
        case 1: info = getActionInfoGoTo(a); break;
        case 2: info = getActionInfoGoToA(a); break;
        case 3: info = getActionInfoURI(a); break;
        case 4: info = getActionInfoSound(a); break;
        case 5: info = getActionInfoMovie(a); break;
        }
        MXDOC_DEBUG(operation, QStringLiteral("MXDocActionManager_Ofd %1():%2")
                                   .arg(QLatin1String(operation), QLatin1String(tag)));
        out.append(info);
    }
    zel_release_actions(first);
    return out;
}

QList<MXDocActionManager::ActionInfo> MXDocActionManager_Ofd::getAction(QPointF pos, int page)
{
    MXDocumentPrivate_Ofd *impl = implementation();
    if (!impl || page < 1)
        return {};
    MXDocEngineLocker locker(m_doc);
    fz_page_s *handle = impl->getPageData(page);
    if (!handle)
        return {};
    return decode(zel_page_get_click_actions(handle), "getAction", &pos);
}

QList<MXDocActionManager::ActionInfo> MXDocActionManager_Ofd::getDocOpenAction()
{
    zel_document_s *engine = engineDocument();
    if (!engine)
        return {};
    // Asked as the window opens, while the first page renders: most
    // documents have none, and their open said so.
    MXDocumentPrivate_Ofd *impl = implementation();
    if (impl && impl->documentKnownWithoutOpenActions())
        return {};
    MXDocEngineLocker locker(m_doc);
    return decode(zel_document_get_open_actions(engine), "getDocOpenAction", nullptr);
}

QList<MXDocActionManager::ActionInfo> MXDocActionManager_Ofd::getPageOpenAction(int page)
{
    MXDocumentPrivate_Ofd *impl = implementation();
    if (!impl || page < 1)
        return {};
    // Asked for each page the window shows, typically while it renders.
    if (impl->pageKnownWithoutOpenActions(page))
        return {};
    MXDocEngineLocker locker(m_doc);
    fz_page_s *handle = impl->getPageData(page);
    if (!handle)
        return {};
    return decode(zel_page_get_open_actions(handle), "getPageOpenAction", nullptr);
}

QList<MXDocActionManager::ActionInfo> MXDocActionManager_Ofd::getOulineAction(MXDocOutline *outline)
{
    // The cast gives null for a null outline as well as for one of another class; both end in an
    // empty list.
    auto *entry = dynamic_cast<MXDocOutline_Ofd *>(outline);
    zel_document_s *engine = engineDocument();
    if (!entry || !engine || !entry->getOutline())
        return {};
    MXDocEngineLocker locker(m_doc);
    return decode(zel_outline_to_actions(engine, entry->getOutline()), "getOulineAction", nullptr);
}

MXDocActionManager::ActionInfo MXDocActionManager_Ofd::getActionInfoGoTo(_zel_action_s *action)
{
    ActionInfo info;
    const char *type = nullptr, *bookmark = nullptr;
    int page = 0;
    int32_t r[4] = {0, 0, 0, 0};
    float zoom = 0;
    if (zel_action_get_dest(action, &type, &page, r, &zoom, &bookmark) != 0)
        return info;
    // A bookmark wins over the destination: page, rectangle and zoom then keep their defaults,
    // even if the engine filled them.
    if (bookmark) {
        info.type = 1;
        info.text = QString::fromUtf8(bookmark);
        MXDOC_DEBUG("getActionInfoGoTo", QStringLiteral("MXDocActionManager_Ofd getActionInfoGoTo():GotoBK"));
        return info;
    }
    info.type = 0;
    info.page = page;
    info.zoom = zoom;
    info.destType = QString::fromUtf8(type);
    info.rect = toRect(r);
    MXDOC_DEBUG("getActionInfoGoTo", QStringLiteral("MXDocActionManager_Ofd getActionInfoGoTo():Action_GotoDest"));
    return info;
}

MXDocActionManager::ActionInfo MXDocActionManager_Ofd::getActionInfoURI(_zel_action_s *action)
{
    ActionInfo info;
    const char *uri = nullptr, *base = nullptr;
    if (zel_action_get_uri(action, &uri, &base) != 0)
        return info;
    // The joined address is what gets checked, so a base that makes it too long or brings in a
    // control character is caught too.
    const QString address = joinAddress(QString::fromUtf8(base), QString::fromUtf8(uri));
    // An address that could carry a second command, or that no real link
    // needs, is not handed on.
    if (!safeAddress(address)) {
        MXDOC_INFO("getActionInfoURI", QStringLiteral("MXDocActionManager_Ofd getActionInfoURI() refused"));
        return info;
    }
    info.type = 3;
    info.text = address;
    return info;
}

MXDocActionManager::ActionInfo MXDocActionManager_Ofd::getActionInfoGoToA(_zel_action_s *action)
{
    ActionInfo info;
    uint32_t id = 0, newWindow = 0;
    if (zel_action_get_attachment_info(action, &id, &newWindow) != 0)
        return info;
    // Set before the attachment is looked up, so that a missing one is reported as type 2 with an
    // empty text and not as an unreadable action.
    info.type = 2;
    zel_document_s *engine = engineDocument();
    zel_attachment_s *att = engine ? zel_get_attachment_by_id(engine, id) : nullptr;
    if (!att)
        return info;
    char *rawName = zel_attachment_get_name(engine, att);
    QString name = QString::fromUtf8(rawName);
    zel_free(rawName);
    char *rawFormat = zel_attachment_get_format(engine, att);
    const QString format = QString::fromUtf8(rawFormat);
    zel_free(rawFormat);
    // The format is added unless the name already ends in it, whatever the case: "report" with
    // "pdf" becomes "report.pdf", and "report.PDF" stays.
    if (!format.isEmpty() && QFileInfo(name).suffix().compare(format, Qt::CaseInsensitive) != 0)
        name += QLatin1Char('.') + format;
    // The lambda writes through att, so the attachment is dropped only after store() has returned.
    info.text = MXDocTempFiles::store(name, [engine, att](int fd) {
        return zel_attachment_write_fd(engine, att, fd, nullptr) == 0;
    });
    zel_drop_attachment(engine, att);
    return info;
}

MXDocActionManager::ActionInfo MXDocActionManager_Ofd::getActionInfoSound(_zel_action_s *action)
{
    ActionInfo info;
    const unsigned char *data = nullptr;
    int32_t length = 0, volume = 0, repeat = 0, synchronous = 0;
    const char *name = nullptr;
    if (zel_action_get_sound(action, &data, &length, &volume, &repeat, &synchronous, &name) != 0)
        return info;
    info.type = 4;
    // The byte array only wraps the engine's memory, which lives until decode() releases the list;
    // nothing may keep it beyond this call. A length of 0 is still stored, as an empty file.
    if (data && length >= 0)
        info.text = MXDocTempFiles::store(QString::fromUtf8(name),
                                          QByteArray::fromRawData(reinterpret_cast<const char *>(data), length));
    return info;
}

MXDocActionManager::ActionInfo MXDocActionManager_Ofd::getActionInfoMovie(_zel_action_s *action)
{
    ActionInfo info;
    const unsigned char *data = nullptr;
    int32_t length = 0;
    int64_t op = 0;
    const char *name = nullptr;
    if (zel_action_get_movie(action, &data, &length, &op, &name) != 0)
        return info;
    info.type = 5;
    if (data && length >= 0)
        info.text = MXDocTempFiles::store(QString::fromUtf8(name),
                                          QByteArray::fromRawData(reinterpret_cast<const char *>(data), length));
    return info;
}
