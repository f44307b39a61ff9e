#ifndef MXDOCBOOKMARKMANAGER_H
#define MXDOCBOOKMARKMANAGER_H

#include "MXDoc_global.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

class MXDocument;

// One bookmark: a named destination kept in the document.  Positions are
// page pixels at zoom 1 without rotation; pages count from 1.  The
// destination kinds are "XYZ" (pagePos, with pageZoom unless it is 0),
// "Fit", "FitH", "FitV" and "FitR" (pagePos to pageEndPos); an empty kind
// is the page alone.
class MXDOC_EXPORT MXDocBookmark : public QObject
{
    Q_OBJECT
public:
    explicit MXDocBookmark(MXDocument *document);
    ~MXDocBookmark() override;

    virtual bool rename(QString name);
    virtual bool relocate(int pageNo, QPoint pos);
    virtual bool remove() = 0;

    const QString &getName() const { return m_name; }
    int pageNo() const { return m_pageNo; }
    QPoint pagePos() const { return m_pagePos; }
    const QString &getType() const { return m_type; }
    QPoint pageEndPos() const { return m_pageEndPos; }
    float pageZoom() const { return m_pageZoom; }
    MXDocument *document() const { return m_document; }

protected:
    MXDocument *m_document;
    QString m_name;
    QPoint m_pagePos;
    int m_pageNo = 1;
    QString m_type;
    QPoint m_pageEndPos;
    float m_pageZoom = 0.0f;
};

// The document's bookmarks in the engine's order, then as added.  The
// manager owns them.
class MXDOC_EXPORT MXDocBookmarkManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocBookmarkManager(MXDocument *doc);
    ~MXDocBookmarkManager() override;

    MXDocument *document() const { return m_doc; }

    int getBookmarkCount() const { return m_bookmarks.size(); }
    // Null for an index outside the list.
    MXDocBookmark *getBookmark(int index) const;
    // The first bookmark whose name is exactly `name`, or null.
    MXDocBookmark *getBookmarkByName(QString name) const;
    // Adds a bookmark at list position `index` (-1: the end); null when the
    // document refuses it (a name another bookmark has, a page that does
    // not exist).
    virtual MXDocBookmark *addBookmark(int index, int pageNo, QString name, QPoint pos) = 0;
    // Removes the bookmark at `index`; false, changing nothing, for an
    // index outside the list or when the document refuses.
    virtual bool deleteBookmark(int index);

protected:
    MXDocument *m_doc;
    QList<MXDocBookmark *> m_bookmarks;
};

#endif // MXDOCBOOKMARKMANAGER_H
