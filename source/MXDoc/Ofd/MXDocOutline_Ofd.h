#ifndef MXDOCOUTLINE_OFD_H
#define MXDOCOUTLINE_OFD_H

#include "MXDocOutlineManager.h"

#include <QObject>

typedef struct fz_outline_s fz_outline_s;
typedef struct zel_document_s zel_document_s;
class MXDocImplLink;

// An outline entry over the engine's node (null for the root).  The whole
// subtree below it is built at construction; each node reads its own
// title, page and position again after page edits.
class MXDOC_EXPORT MXDocOutline_Ofd : public QObject, public MXDocOutline
{
    Q_OBJECT
public:
    MXDocOutline_Ofd(fz_outline_s *node, zel_document_s *doc, MXDocument *document, MXDocOutline *parent,
                     const MXDocImplLink *link = nullptr);
    ~MXDocOutline_Ofd() override;

    fz_outline_s *getOutline() const { return m_node; }

private slots:
    void updatePage(int pageNo);
    void onMovePageFinished(int from, int to);

private:
    zel_document_s *engine() const;
    void read(bool log);

    fz_outline_s *m_node;
    zel_document_s *m_engine;
    const MXDocImplLink *m_link;
};

#endif // MXDOCOUTLINE_OFD_H
