#ifndef MXDOCCUSTOMTAG_OFD_H
#define MXDOCCUSTOMTAG_OFD_H

#include "MXDocCustomTag.h"

#include <QObject>

class MXDocImplLink;
typedef struct zel_customtag_s zel_customtag_s;
typedef struct zel_tag_highlight_s zel_tag_highlight_s;

// A custom tag over the engine.  The engine document is asked of the
// manager's link on every call, so that nothing reaches a closed document.
class MXDOC_EXPORT MXDocCustomTag_Ofd : public QObject, public MXDocCustomTag
{
    Q_OBJECT
public:
    MXDocCustomTag_Ofd(zel_customtag_s *node, MXDocImplLink *link, MXDocument *doc, MXDocCustomTag *parent);
    ~MXDocCustomTag_Ofd() override;

    void loadTag() override;
    MXDocCustomTag *addPrev(const QString &name) override;
    MXDocCustomTag *addNext(const QString &name) override;
    MXDocCustomTag *addDown(QString name) override;
    bool relocate(int pageNo, int textRef, bool append) override;
    bool remove() override;
    MXTextInfo *getTextInfo() override;

private slots:
    void updatePage(int pageNo);
    void onMovePageFinished(int from, int to);

private:
    MXDocCustomTag_Ofd *addSibling(const QString &name, bool after);
    MXDocCustomTag_Ofd *adopt(zel_customtag_s *node, MXDocCustomTag *parent);
    void readName();
    void readText();
    void readPosition();

    zel_customtag_s *m_node;
    MXDocImplLink *m_link;
    zel_tag_highlight_s *m_highlight = nullptr;
};

#endif // MXDOCCUSTOMTAG_OFD_H
