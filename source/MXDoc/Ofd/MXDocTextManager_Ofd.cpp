// Text search of OFD and PDF documents over the engine (the extraction of
// selected text is in MXDocTextManager_OfdSelection.cpp).

#include "MXDocTextManager_Ofd.h"

#include "zel.h"
#include "MXDocEngineLocker.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QVector>

#define MXDOC_LOG_SOURCE "MXDocTextManager_Ofd"
#include "MXDocLog_p.h"

namespace {

// Least time between two progress reports of a page walk.
const qint64 kProgressIntervalMs = 100;

// Marks a page walk as running for its lifetime; the manager may be
// deleted by a slot during the walk, and is then left alone.
class WalkScope
{
public:
    // The flag comes as a pointer to member, so the scope can set a private field of the manager
    // it is given.
    WalkScope(MXDocTextManager_Ofd *owner, bool MXDocTextManager_Ofd::*flag)
        : m_owner(owner), m_flag(flag)
    {
        owner->*m_flag = true;
    }
    ~WalkScope()
    {
        // The QPointer turns null when the manager is destroyed, so this write cannot land in
        // freed memory.
        if (m_owner)
            m_owner.data()->*m_flag = false;
    }

private:
    QPointer<MXDocTextManager_Ofd> m_owner;
    bool MXDocTextManager_Ofd::*m_flag;
    Q_DISABLE_COPY(WalkScope)
};

// Only differences between readings count, so the clock is started once and then left running;
// m_lastProgress holds one of its readings.
QElapsedTimer &walkClock()
{
    // One clock serves every walk: walks run on the GUI thread only.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}

} // namespace

MXDocTextManager_Ofd::MXDocTextManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocTextManager(doc), MXDocImplLink(impl)
{
    if (doc) {
        // One slot serves all three edits: it ends a live search and flags a running walk to stop.
        connect(doc, &MXDocument::removePageFinished, this, &MXDocTextManager_Ofd::endSearchAfterPageEdit);
        connect(doc, &MXDocument::insertPageFinished, this, &MXDocTextManager_Ofd::endSearchAfterPageEdit);
        connect(doc, &MXDocument::movePageFinished, this, &MXDocTextManager_Ofd::endSearchAfterPageEdit);
    }
}

// The document's close ends the search first; a cursor still held (the
// implementation went another way) holds no page and is freed here.
MXDocTextManager_Ofd::~MXDocTextManager_Ofd()
{
    // searchEnd sets m_search to null after freeing it, so a cursor already given back is not
    // freed a second time.
    zel_search_free(nullptr, m_search);
}

// The log may leave the machine: it names the keyword by its length only.
QString MXDocTextManager_Ofd::logArguments(int page) const
{
    // The options are the stored ones, so they must be set before this is called. The page is
    // passed in because m_page still names the page of the last hit during a walk.
    return QStringLiteral("%1 chars,%2,%3,%4,%5")
        .arg(m_keyword.size())
        .arg(page)
        .arg(mxdocBool(m_wholeWord), mxdocBool(m_matchCase), mxdocBool(m_backwards));
}

// Repeating the live search on the page of its hit moves on to the next hit; any other call drops
// the cursor and walks from the given page. With a hit on page 4, the same call with page 4 steps
// on, while page 1 starts over.
MXTextInfo *MXDocTextManager_Ofd::searchStart(const QString &keyword, int page, bool wholeWord,
                                              bool matchCase, bool backwards)
{
    MXDOC_DEBUG("searchStart", QStringLiteral("MXDocTextManager_Ofd searchStart(%1 chars,%2,%3,%4,%5) start")
                                   .arg(keyword.size())
                                   .arg(page)
                                   .arg(mxdocBool(wholeWord), mxdocBool(matchCase), mxdocBool(backwards)));
    // A slot on searchProgress can call back into this object while a walk runs; refusing here
    // keeps the keyword and options of that walk unchanged.
    if (keyword.isEmpty() || m_walking)
        return nullptr;
    // The direction is left out of the comparison, so the same call with the other direction turns
    // round at the current hit.
    if (m_search && keyword == m_keyword && wholeWord == m_wholeWord && matchCase == m_matchCase
        && page == m_page) {
        m_backwards = backwards;
        MXDOC_DEBUG("searchStart",
                    QStringLiteral("MXDocTextManager_Ofd searchStart(%1) searchNext").arg(logArguments(page)));
        return searchNext(backwards);
    }
    // searchEnd leaves the keyword alone, which step relies on: it passes m_keyword itself in as
    // the reference.
    searchEnd();
    m_keyword = keyword;
    m_wholeWord = wholeWord;
    m_matchCase = matchCase;
    m_backwards = backwards;
    if (page < 1)
        return nullptr;
    return walkFrom(page);
}

bool MXDocTextManager_Ofd::reportProgress(int page, int count)
{
    const qint64 now = walkClock().elapsed();
    // A negative m_lastProgress means this walk has not reported yet, so its first page is
    // reported at once. After a report at 500 ms, a page at 560 ms is silent and one at 600 ms is
    // reported.
    if (m_lastProgress >= 0 && now - m_lastProgress < kProgressIntervalMs)
        return true;
    // Stored before the signal, because a slot may delete this object and no member may be written
    // after that.
    m_lastProgress = now;
    QPointer<MXDocTextManager_Ofd> alive(this);
    emit searchProgress(page, count);
    return !alive.isNull();
}

bool MXDocTextManager_Ofd::walkInterrupted(zel_document_s *document) const
{
    // The pointer is only compared, not followed, so it may belong to a document that has since
    // closed. The edit flag is needed as well, since pages can change while the document pointer
    // stays the same.
    return isCancelled() || m_pagesEdited || !document || engineDocument() != document;
}

// The caller owns the returned cursor: walkFrom keeps it as the live search, searchAllText frees
// it when the page is done.
fz_search_result_s *MXDocTextManager_Ofd::searchPage(int page, const QByteArray &keyword, bool backwards)
{
    MXDocEngineLocker locker(m_doc);
    MXDocumentPrivate_Ofd *impl = implementation();
    zel_document_s *document = engineDocument();
    fz_page_s *handle = impl && document ? impl->getPageData(page) : nullptr;
    if (!handle)
        return nullptr;
    zel_text_s *text = nullptr;
    if (zel_page_load_text(handle, &text) != 0) {
        zel_page_free_text(handle, text);
        return nullptr;
    }
    fz_search_result_s *hit = zel_search_keyword(document, text, keyword.constData(), m_wholeWord ? 1 : 0,
                                                 m_matchCase ? 1 : 0, backwards ? 1 : 0);
    // On a hit the text stays with the search.
    if (!hit)
        zel_page_free_text(handle, text);
    return hit;
}

MXTextInfo *MXDocTextManager_Ofd::walkFrom(int page)
{
    // Remembered so that each later page can check that the same document is still open.
    zel_document_s *document = engineDocument();
    WalkScope scope(this, &MXDocTextManager_Ofd::m_walking);
    // A cancel asked for before this point does not count; only one that arrives during the walk
    // stops it.
    clearCancel();
    m_pagesEdited = false;
    m_lastProgress = -1;
    const QByteArray keyword = m_keyword.toUtf8();
    const bool backwards = m_backwards;
    // Backwards from page 3 the loop visits 3, 2 and 1 and ends at 0; forwards it ends through the
    // page count check below.
    for (int p = page; p >= 1; p += backwards ? -1 : 1) {
        // Fetched again for each page, because the slots run by the previous report may have
        // closed the document or changed its pages.
        MXDocumentPrivate_Ofd *impl = implementation();
        const int count = impl ? impl->pageCount() : 0;
        if (p > count)
            return nullptr;
        // The object no longer exists here, so the method leaves without touching a member, not
        // even to log.
        if (!reportProgress(p, count))
            return nullptr;
        if (walkInterrupted(document)) {
            // Cancelled, or the document went away under a slot: no search
            // stays live, the keyword does.
            MXDOC_INFO("searchStart", QStringLiteral("MXDocTextManager_Ofd searchStart(%1):%2 stopped")
                                          .arg(logArguments(page))
                                          .arg(p));
            return nullptr;
        }
        MXDOC_DEBUG("searchStart",
                    QStringLiteral("MXDocTextManager_Ofd searchStart(%1):%2 search").arg(logArguments(page)).arg(p));
        fz_search_result_s *hit = searchPage(p, keyword, backwards);
        if (!hit)
            continue;
        MXDOC_DEBUG("searchStart",
                    QStringLiteral("MXDocTextManager_Ofd searchStart(%1):%2 end").arg(logArguments(page)).arg(p));
        searchEnd();
        // The hit becomes the live search before its glyphs are read, so the search can be
        // continued even if searchPageText returns null.
        m_page = p;
        m_search = hit;
        return searchPageText(p, hit);
    }
    return nullptr;
}

MXTextInfo *MXDocTextManager_Ofd::searchNext(bool backwards)
{
    return step(backwards, "searchNext");
}

MXTextInfo *MXDocTextManager_Ofd::searchPrev(bool forwards)
{
    // Each flag is relative to its method's name: searchNext(true) and searchPrev(false) both go
    // back. step gets the absolute direction.
    return step(!forwards, "searchPrev");
}

// Tries the next hit on the current page first, then a fresh search from the neighbouring page,
// and ends the search when there is no such page.
MXTextInfo *MXDocTextManager_Ofd::step(bool backwards, const char *name)
{
    const QString call = QStringLiteral("MXDocTextManager_Ofd %1(%2)")
                             .arg(QLatin1String(name), mxdocBool(qstrcmp(name, "searchPrev") ? backwards : !backwards));
    MXDOC_DEBUG(name, call + QStringLiteral(" start"));
    // Nothing to continue: no engine call at all.
    if (!m_search || m_walking)
        return nullptr;
    fz_search_result_s *moved = nullptr;
    {
        MXDocEngineLocker locker(m_doc);
        moved = backwards ? zel_search_prev(m_search) : zel_search_next(m_search);
    }
    if (moved) {
        m_search = moved;
        MXDOC_DEBUG(name, call + QStringLiteral(" end"));
        return searchPageText(m_page, m_search);
    }
    MXDocumentPrivate_Ofd *impl = implementation();
    const int count = impl ? impl->pageCount() : 0;
    // Clamping makes the ends of the document show up as the current page: from page 1 backwards
    // qMax(1, 0) is 1, and from page 8 of 8 forwards qMin(8, 9) is 8. Without pages the forward
    // target is 0.
    const int target = backwards ? qMax(1, m_page - 1) : qMin(count, m_page + 1);
    if (target == m_page || target < 1) {
        // The first or the last page is searched out: the search does not
        // go round to the other end of the document.
        searchEnd();
        MXDOC_DEBUG(name, call + QStringLiteral(" fail"));
        return nullptr;
    }
    // A fresh search from the neighbouring page, in the direction asked.
    return searchStart(m_keyword, target, m_wholeWord, m_matchCase, backwards);
}

// May be called with no search live. The keyword, the options and the page number are kept; only
// the cursor goes.
void MXDocTextManager_Ofd::searchEnd()
{
    MXDOC_DEBUG("searchEnd", QStringLiteral("MXDocTextManager_Ofd searchEnd()"));
    if (!m_search)
        return;
    MXDocEngineLocker locker(m_doc);
    // The cursor holds no page: it is freed also after the document closed.
    zel_search_free(engineDocument(), m_search);
    m_search = nullptr;
}

void MXDocTextManager_Ofd::endSearchAfterPageEdit()
{
    // A walk in progress holds no cursor in m_search, so searchEnd alone would not stop it;
    // walkInterrupted sees this flag before the next page is searched.
    m_pagesEdited = true;
    searchEnd();
}

MXTextInfo *MXDocTextManager_Ofd::searchPageText(int page, fz_search_result_s *search)
{
    MXDOC_DEBUG("searchPageText", QStringLiteral("MXDocTextManager_Ofd searchPageText(%1)").arg(page));
    MXDocEngineLocker locker(m_doc);
    int start = 0;
    int count = 0;
    // The range counts glyphs in the page's text. A hit with start 120 and count 4 covers glyphs
    // 120 to 123, which become nodes 0 to 3; an unreadable glyph leaves a gap in the numbering.
    zel_search_get_info(search, &start, &count);
    MXDocumentPrivate_Ofd *impl = implementation();
    fz_page_s *handle = impl && engineDocument() ? impl->getPageData(page) : nullptr;
    if (!handle)
        return nullptr;
    zel_text_s *text = nullptr;
    if (zel_page_load_text(handle, &text) != 0)
        return nullptr;
    MXTextInfo *chain = nullptr;
    for (int i = 0; i < count; ++i) {
        zel_glyph_s *glyph = zel_page_get_glyph(handle, text, start + i);
        if (!glyph)
            continue;
        int character = 0;
        int textRef = 0;
        float left = 0;
        float top = 0;
        float width = 0;
        float height = 0;
        if (zel_page_get_glyph_info(handle, glyph, &character, &left, &top, &width, &height, &textRef) != 0)
            continue;
        MXTextInfo *node = new MXTextInfo;
        node->pageNo = page;
        node->glyphIndex = i;
        node->character = character;
        node->textRef = textRef;
        node->rect = QRectF(left, top, width, height);
        node->separator = zel_page_get_glyph_break(handle, glyph);
        chain = MXTextInfo::append(chain, node);
    }
    // This is the text loaded above; the one the search ran on stays with its cursor.
    zel_page_free_text(handle, text);
    return chain;
}

// Gives one chain per hit in page order, all owned by the caller. The result is all or nothing: a
// walk that is stopped frees what it has collected and returns an empty list.
QList<MXTextInfo *> MXDocTextManager_Ofd::searchAllText(const QString &keyword, bool wholeWord, bool matchCase)
{
    MXDOC_DEBUG("searchAllText", QStringLiteral("MXDocTextManager_Ofd searchAllText()"));
    QList<MXTextInfo *> hits;
    if (keyword.isEmpty() || m_walking)
        return hits;
    // One walk over the pages from a clean state: a live search would
    // otherwise be continued and the hits before it lost.
    searchEnd();
    m_keyword = keyword;
    m_wholeWord = wholeWord;
    m_matchCase = matchCase;
    m_backwards = false;
    zel_document_s *document = engineDocument();
    WalkScope scope(this, &MXDocTextManager_Ofd::m_walking);
    clearCancel();
    m_pagesEdited = false;
    m_lastProgress = -1;
    const QByteArray utf8 = keyword.toUtf8();
    // The loop has no fixed end, because the page count is read afresh on each pass.
    for (int p = 1;; ++p) {
        MXDocumentPrivate_Ofd *impl = implementation();
        const int count = impl ? impl->pageCount() : 0;
        // A document closed by a slot reports 0 pages, which would look like a completed walk; the
        // second test sends that case to the interrupted branch instead.
        if (p > count && !walkInterrupted(document))
            break;
        if (p <= count && !reportProgress(p, count)) {
            // This object is gone: nothing of it may be touched.
            for (MXTextInfo *chain : qAsConst(hits))
                MXTextInfo::freeChain(chain);
            return QList<MXTextInfo *>();
        }
        if (walkInterrupted(document)) {
            MXDOC_INFO("searchAllText", QStringLiteral("MXDocTextManager_Ofd searchAllText():%1 stopped").arg(p));
            for (MXTextInfo *chain : qAsConst(hits))
                MXTextInfo::freeChain(chain);
            return QList<MXTextInfo *>();
        }
        // Taken after the progress report, so slots run outside this lock, and held until the
        // page's cursor is freed at the end of the pass.
        MXDocEngineLocker locker(m_doc);
        fz_search_result_s *search = searchPage(p, utf8, false);
        for (fz_search_result_s *hit = search; hit; hit = zel_search_next(hit)) {
            // A hit whose glyphs cannot be read gives no chain and is left out of the list.
            if (MXTextInfo *chain = searchPageText(p, hit))
                hits.append(chain);
        }
        // This cursor never becomes m_search, so no search is live afterwards.
        zel_search_free(document, search);
    }
    return hits;
}

QList<QPolygonF> MXDocTextManager_Ofd::hitQuads()
{
    QList<QPolygonF> quads;
    if (!m_search)
        return quads;
    MXDocEngineLocker locker(m_doc);
    // The first call passes no buffer and only asks for the number of quads; the second fills the
    // array.
    const int count = zel_search_get_quads(m_search, nullptr, 0);
    if (count <= 0)
        return quads;
    // Eight floats per quad: x and y for each of four corners. Corner 2 of quad 1 is therefore at
    // indexes 12 and 13.
    QVector<float> xy(count * 8);
    // The smaller of the two counts keeps the loop inside the array if the second call reports
    // more than the first.
    const int written = qMin(count, zel_search_get_quads(m_search, xy.data(), count));
    for (int q = 0; q < written; ++q) {
        QPolygonF polygon;
        for (int corner = 0; corner < 4; ++corner)
            polygon << QPointF(xy.at(q * 8 + corner * 2), xy.at(q * 8 + corner * 2 + 1));
        quads << polygon;
    }
    return quads;
}
