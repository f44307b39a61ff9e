// Text extraction of OFD and PDF documents: the glyphs between two points
// (a selection, on one page or across pages), of a page, of the document.
// Glyphs come in the engine's reading order; the search state is not
// touched.

#include "MXDocTextManager_Ofd.h"

#include "zel.h"
#include "MXDocEngineLocker.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"

#include <cmath>

#define MXDOC_LOG_SOURCE "MXDocTextManager_Ofd"
#include "MXDocLog_p.h"

QRect MXDocTextManager_Ofd::integerBox(const QRectF &box)
{
    // Halves go up on both sides of 0 (qRound would take -0.5 to -1).
    auto round = [](double v) { return int(std::floor(v + 0.5)); };
    return QRect(round(box.left()), round(box.top()), round(box.width()), round(box.height()));
}

bool MXDocTextManager_Ofd::isGlyphSelected(const QPoint &first, const QPoint &second, const QRect &box) const
{
    const QRect span(QPoint(qMin(first.x(), second.x()), qMin(first.y(), second.y())),
                     QPoint(qMax(first.x(), second.x()), qMax(first.y(), second.y())));
    if (span.intersects(box.normalized()))
        return true;
    const int top = box.top();
    const int bottom = box.top() + box.height() - 1;
    const int left = box.left();
    const int y1 = first.y();
    const int y2 = second.y();
    const int x = qMax(first.x(), second.x());
    // The glyph's line lies between the two points.
    if (y1 < top && y2 > bottom)
        return true;
    // On the second point's line: the glyphs left of the selection's end.
    if (y1 < top && y2 > top && y2 < bottom && x > left)
        return true;
    // On the first point's line: the glyphs right of the selection's start.
    return y1 >= top && y1 < bottom && y2 > bottom && x < left;
}

MXTextInfo *MXDocTextManager_Ofd::getText(int page, QPoint first, QPoint second, MXTextInfo *chain)
{
    MXDOC_DEBUG("getText", QStringLiteral("MXDocTextManager_Ofd getText(%1) by textInfo").arg(page));
    MXDocEngineLocker locker(m_doc);
    MXDocumentPrivate_Ofd *impl = implementation();
    fz_page_s *handle = impl && engineDocument() ? impl->getPageData(page) : nullptr;
    if (!handle)
        return chain;
    zel_text_s *text = nullptr;
    if (zel_page_load_text(handle, &text) != 0)
        return chain;
    const int count = zel_page_glyph_count(handle, text);
    // What separates a node from the one appended before it on this page:
    // the strongest break (or skipped white space) between them, so that
    // a selection's text keeps its line ends where it skips glyphs.
    int between = MXTextInfo::Joined;
    bool appended = false;
    for (int i = 0; i < count; ++i) {
        zel_glyph_s *glyph = zel_page_get_glyph(handle, text, i);
        if (!glyph)
            continue;
        const int separator = zel_page_get_glyph_break(handle, glyph);
        between = qMax(between, separator);
        int character = 0;
        int textRef = 0;
        float left = 0;
        float top = 0;
        float width = 0;
        float height = 0;
        if (zel_page_get_glyph_info(handle, glyph, &character, &left, &top, &width, &height, &textRef) != 0)
            continue;
        const QRectF box(left, top, width, height);
        if (!isGlyphSelected(first, second, integerBox(box))) {
            if (QChar::isSpace(uint(character)))
                between = qMax(between, int(MXTextInfo::Space));
            continue;
        }
        MXTextInfo *node = new MXTextInfo;
        node->pageNo = page;
        node->glyphIndex = i;
        node->character = character;
        node->textRef = textRef;
        node->rect = box;
        node->separator = appended ? between : separator;
        chain = MXTextInfo::append(chain, node);
        appended = true;
        between = MXTextInfo::Joined;
    }
    zel_page_free_text(handle, text);
    return chain;
}

MXTextInfo *MXDocTextManager_Ofd::getText(int startPage, QPoint start, int endPage, QPoint end)
{
    MXDOC_DEBUG("getText", QStringLiteral("MXDocTextManager_Ofd getText(%1,QPoint(%2,%3),%4,QPoint(%5,%6))")
                               .arg(startPage)
                               .arg(start.x())
                               .arg(start.y())
                               .arg(endPage)
                               .arg(end.x())
                               .arg(end.y()));
    if (startPage == endPage)
        return getText(startPage, start, end, nullptr);
    // The earlier page goes with its own point.
    if (endPage < startPage) {
        qSwap(startPage, endPage);
        qSwap(start, end);
    }
    MXDocumentPrivate_Ofd *impl = implementation();
    if (!impl)
        return nullptr;
    MXTextInfo *chain = nullptr;
    for (int page = startPage; page <= endPage; ++page) {
        const QSize size = impl->getPageSize(page);
        if (size.width() < 0 || size.height() < 0)
            continue;
        const QPoint corner(size.width(), size.height());
        if (page == startPage)
            chain = getText(page, start, corner, chain);
        else if (page == endPage)
            chain = getText(page, QPoint(0, 0), end, chain);
        else
            chain = getText(page, QPoint(0, 0), corner, chain);
    }
    return chain;
}

MXTextInfo *MXDocTextManager_Ofd::getText(int page)
{
    MXDOC_DEBUG("getText", QStringLiteral("MXDocTextManager_Ofd getText(%1)").arg(page));
    MXDocumentPrivate_Ofd *impl = implementation();
    if (!impl)
        return nullptr;
    const QSize size = impl->getPageSize(page);
    if (size.width() < 0 || size.height() < 0)
        return nullptr;
    return getText(page, QPoint(0, 0), QPoint(size.width(), size.height()), nullptr);
}

MXTextInfo *MXDocTextManager_Ofd::getAllText()
{
    MXDOC_DEBUG("getAllText", QStringLiteral("MXDocTextManager_Ofd getAllText()"));
    MXDocumentPrivate_Ofd *impl = implementation();
    const int count = impl ? impl->pageCount() : 0;
    MXTextInfo *chain = nullptr;
    for (int page = 1; page <= count; ++page) {
        const QSize size = impl->getPageSize(page);
        // A page that cannot load adds nothing; the others still count.
        if ((size.width() < 0 || size.height() < 0) && !impl->pageLoadError(page).isEmpty())
            continue;
        if (size.width() < 0 || size.height() < 0) {
            MXTextInfo::freeChain(chain);
            return nullptr;
        }
        chain = getText(page, QPoint(0, 0), QPoint(size.width(), size.height()), chain);
    }
    return chain;
}
