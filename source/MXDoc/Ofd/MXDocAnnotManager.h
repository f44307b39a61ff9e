#ifndef MXDOCANNOTMANAGER_H
#define MXDOCANNOTMANAGER_H

#include "MXDoc_global.h"
#include "MXDocDefine.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

class MXDocument;

// The annotations of one open document: listed, hit-tested, made, moved,
// shown and hidden, and deleted.  Points and rectangles are page pixels at
// zoom 1 without rotation; pages count from 1.  The engine-backed
// implementation is MXDocAnnotManager_Ofd (PDF documents use the same);
// the document creates the manager on first use and is its Qt parent.
class MXDOC_EXPORT MXDocAnnotManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocAnnotManager(MXDocument *doc);
    ~MXDocAnnotManager() override;

    MXDocument *document() const { return m_doc; }

    // The current style record (not owned; null allowed).  The manager
    // reads it at every creation: it must outlive its use.
    void setAnnotationArg(stAnnotation *style);
    stAnnotation *getAnnotationArg() const;
    // The marks the last loadAllAnnot() collected; an index outside them
    // gives the empty mark.
    int annotCount() const;
    stAnnotMark getAnnotInfo(int index) const;

    // Makes the annotation the current style's type asks for from a
    // finished drawing gesture on a page.
    virtual bool addAnnotation(QVector<QPoint> points, int page) = 0;
    virtual bool addHighLightAnnot(MXTextInfo *chain, enAnnotHighlightSubtype kind) = 0;
    // Deletes the annotation at a point that hasAnnot() would offer.
    virtual bool deleteAnnot(QPointF point, int page) = 0;
    // Deletes every annotation of a page (0: of every page) that is not
    // read-only and not a watermark written into the document.
    virtual bool deleteAnnot(int page) = 0;
    // Whether an annotation at the point is offered to the user; fills the
    // mark's author, note and date when it is.
    virtual bool hasAnnot(QPointF point, int page, stAnnotMark &mark) = 0;
    virtual bool addWacom(QString path, QRectF rect, int page) = 0;
    virtual bool addWacom(QPixmap picture, QRectF rect, int page) = 0;
    // The annotation at the point for the modify tool: its handle, with
    // its rectangle and type; null when none.
    virtual void *getAnnotRect(QPointF point, int page, QRectF &rect, enAnnotType &type) = 0;
    // Moves or resizes an annotation to the rectangle of the first and the
    // last point.
    virtual bool modifyAnnotPos(void *annot, QVector<QPointF> points, int page) = 0;
    virtual void loadAllAnnot() = 0;
    // Shows or hides an annotation for this session (not a change of the
    // document).
    virtual bool setAnnotVisable(void *annot, bool visible) = 0;
    virtual bool addLinkAnnot(QVector<QPoint> points, int page, int kind, QString target,
                              QString resource) = 0;

signals:
    void addAnnotSuccess();
    void deleteAnnotSuccess();

protected:
    MXDocument *m_doc;
    stAnnotation *m_style = nullptr;
    QList<stAnnotMark> m_marks;
};

#endif // MXDOCANNOTMANAGER_H
