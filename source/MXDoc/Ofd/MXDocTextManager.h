#ifndef MXDOCTEXTMANAGER_H
#define MXDOCTEXTMANAGER_H

#include "MXDoc_global.h"
#include "MXDocDefine.h"

#include <QAtomicInt>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPolygonF>
#include <QString>

class MXDocument;

// Text search and text extraction of one document.  Every result is a chain
// of glyph nodes (MXTextInfo) that the caller owns and frees with
// MXTextInfo::freeChain.  Pages are counted from 1, points and boxes are in
// page pixels at zoom 1 without rotation.
//
// A search walks pages in the caller's thread; it tells its progress with
// searchProgress() and stops at the next page after cancelSearch().  The
// manager never processes events itself: a dialog that offers Cancel does,
// in its slot for searchProgress() (the QProgressDialog pattern).  While a
// walk runs, the search operations called again (from such a slot) answer
// null or an empty list.
class MXDOC_EXPORT MXDocTextManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocTextManager(MXDocument *doc);
    ~MXDocTextManager() override;

    MXDocument *document() const { return m_doc; }

    // The first hit of keyword from page on (backwards: towards page 1),
    // or null.  Asked again with the same keyword, flags and the page of
    // the previous hit, it continues the live search in the direction
    // given.
    virtual MXTextInfo *searchStart(const QString &keyword, int page, bool wholeWord,
                                    bool matchCase, bool backwards) = 0;
    // The next hit of the live search in that direction, moving on to the
    // neighbouring pages; null (and the search ended) after the first or
    // last page, and null without a live search.
    virtual MXTextInfo *searchNext(bool backwards) = 0;
    virtual MXTextInfo *searchPrev(bool forwards) = 0;
    // Ends the live search; keyword and flags stay.
    virtual void searchEnd() = 0;
    // Every hit of the document in page order, one chain each.
    virtual QList<MXTextInfo *> searchAllText(const QString &keyword, bool wholeWord,
                                              bool matchCase) = 0;
    // The glyphs between two points on two pages (in either order), in
    // page order; the glyphs of a page; the glyphs of the document.
    virtual MXTextInfo *getText(int startPage, QPoint start, int endPage, QPoint end) = 0;
    virtual MXTextInfo *getText(int page) = 0;
    virtual MXTextInfo *getAllText() = 0;
    // The live hit's outline, one polygon per line of text it covers (a
    // turned line gives a turned polygon); empty without a live search.
    virtual QList<QPolygonF> hitQuads() = 0;

    // Asks a running page walk to stop at its next page; the walk then
    // answers null (or an empty list) and leaves no search live, keeping
    // the keyword.  May be called from any thread.
    void cancelSearch();

signals:
    // A page walk is about to search `page` of pageCount; at most every
    // 100 ms, and for the page a walk starts with.
    void searchProgress(int page, int pageCount);

protected:
    bool isCancelled() const { return m_cancelled.loadAcquire() != 0; }
    void clearCancel() { m_cancelled.storeRelease(0); }

    MXDocument *m_doc;

private:
    QAtomicInt m_cancelled;
};

#endif // MXDOCTEXTMANAGER_H
