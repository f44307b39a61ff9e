#ifndef MXDOCBOOKMARK_OFD_H
#define MXDOCBOOKMARK_OFD_H

#include "MXDocBookmarkManager.h"

typedef struct fz_outline_s fz_outline_s;
typedef struct zel_document_s zel_document_s;
class MXDocImplLink;

// A bookmark over the engine's bookmark node.  It reads itself again from
// the engine after pages are removed, inserted or moved.  When it is tied
// to its manager's implementation (setLink), it makes no engine call once
// that implementation has gone or holds another engine document.
class MXDOC_EXPORT MXDocBookmark_Ofd : public MXDocBookmark
{
    Q_OBJECT
public:
    MXDocBookmark_Ofd(fz_outline_s *node, zel_document_s *doc, MXDocument *document);
    ~MXDocBookmark_Ofd() override;

    bool rename(QString name) override;
    bool relocate(int pageNo, QPoint pos) override;
    bool remove() override;

    void setLink(const MXDocImplLink *link) { m_link = link; }
    fz_outline_s *node() const { return m_node; }

private slots:
    void updatePage(int pageNo);
    void onMovePageFinished(int from, int to);

private:
    // The engine document, or null when the bookmark can no longer reach it.
    zel_document_s *engine() const;
    void read(bool constructing);

    fz_outline_s *m_node;
    zel_document_s *m_engine;
    const MXDocImplLink *m_link = nullptr;
};

#endif // MXDOCBOOKMARK_OFD_H
