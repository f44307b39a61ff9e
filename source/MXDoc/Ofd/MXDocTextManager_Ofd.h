#ifndef MXDOCTEXTMANAGER_OFD_H
#define MXDOCTEXTMANAGER_OFD_H

#include "MXDocTextManager.h"
#include "MXDocImplLink.h"

#include <QByteArray>
#include <QRect>
#include <QRectF>
#include <QString>

class MXDocumentPrivate_Ofd;
typedef struct fz_search_result_s fz_search_result_s;
typedef struct zel_document_s zel_document_s;

// Search and extraction over the engine's page text, for OFD and PDF
// documents alike.  The engine keeps every page's text once read, so a
// second search of a document reads no page again.  Engine calls hold the
// document's engine lock one page at a time, so the page view goes on
// rendering while a search walks the pages.
//
// A live search ends when the document closes and when its pages are
// deleted, inserted or moved (its page number would name another page).
class MXDOC_EXPORT MXDocTextManager_Ofd : public MXDocTextManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocTextManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocTextManager_Ofd() override;

    MXTextInfo *searchStart(const QString &keyword, int page, bool wholeWord, bool matchCase,
                            bool backwards) override;
    MXTextInfo *searchNext(bool backwards) override;
    MXTextInfo *searchPrev(bool forwards) override;
    void searchEnd() override;
    QList<MXTextInfo *> searchAllText(const QString &keyword, bool wholeWord, bool matchCase) override;
    MXTextInfo *getText(int startPage, QPoint start, int endPage, QPoint end) override;
    MXTextInfo *getText(int page) override;
    MXTextInfo *getAllText() override;
    QList<QPolygonF> hitQuads() override;

    bool isSearching() const { return m_search != nullptr; }

    // The chain of the search handle's current hit on page: one node per
    // glyph, glyph index counting from 0 within the hit; null when its
    // glyphs cannot be read.
    MXTextInfo *searchPageText(int page, fz_search_result_s *search);
    // Appends to chain the glyphs of page that lie between the two points
    // (isGlyphSelected), in page-text order; returns the chain's first node
    // (chain itself, or a new chain when chain was null and a glyph was
    // selected).
    MXTextInfo *getText(int page, QPoint first, QPoint second, MXTextInfo *chain);
    // Whether a glyph with that integer box lies between the two points of
    // a selection:
    // 1. the box meets the rectangle of the two points (edges included);
    // 2. the first point is above the box and the second below it;
    // 3. the first point is above it, the second between its top and
    //    bottom, and the points' larger x right of its left edge;
    // 4. the first point is at or below its top and above its bottom, the
    //    second below it, and the larger x left of its left edge.
    bool isGlyphSelected(const QPoint &first, const QPoint &second, const QRect &box) const;
    // A glyph box in whole pixels: each of left, top, width and height
    // rounded to the nearest integer, halves upwards (-0.5 gives 0).
    static QRect integerBox(const QRectF &box);

private slots:
    // The document's pages were deleted, inserted or moved.
    void endSearchAfterPageEdit();

private:
    MXTextInfo *step(bool backwards, const char *name);
    // Walks from page in the stored direction to the first page with a
    // hit; the hit becomes the live search.
    MXTextInfo *walkFrom(int page);
    // Whether a walk that started on `document` must stop: cancelled, the
    // document closed or changed, its pages edited, or this object gone.
    bool walkInterrupted(zel_document_s *document) const;
    // Searches one page under the engine lock: a cursor on its first hit
    // (backwards: its last), or null.
    fz_search_result_s *searchPage(int page, const QByteArray &keyword, bool backwards);
    // Emits searchProgress when it is due; false when this object is gone.
    bool reportProgress(int page, int count);
    QString logArguments(int page) const;

protected:
    bool m_wholeWord = false;
    bool m_matchCase = false;
    bool m_backwards = false;
    int m_page = 1;
    QString m_keyword;
    fz_search_result_s *m_search = nullptr;

private:
    bool m_walking = false;
    bool m_pagesEdited = false;
    qint64 m_lastProgress = -1;
};

#endif // MXDOCTEXTMANAGER_OFD_H
