#ifndef MXDOCANNOTMANAGER_OFD_H
#define MXDOCANNOTMANAGER_OFD_H

#include "MXDocAnnotManager.h"
#include "MXDocImplLink.h"

#include <functional>

class MXDocumentPrivate_Ofd;

// The annotation manager over the engine, for OFD and PDF documents alike.
// Every engine call is made holding the document's engine lock; signals go
// out after it is released.  Handles (void *) are the engine's annotations:
// they stay valid until the document is closed, and a deleted one is
// refused by every call.
class MXDOC_EXPORT MXDocAnnotManager_Ofd : public MXDocAnnotManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocAnnotManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocAnnotManager_Ofd() override;

    bool addAnnotation(QVector<QPoint> points, int page) override;
    bool addHighLightAnnot(MXTextInfo *chain, enAnnotHighlightSubtype kind) override;
    bool deleteAnnot(QPointF point, int page) override;
    bool deleteAnnot(int page) override;
    bool hasAnnot(QPointF point, int page, stAnnotMark &mark) override;
    bool addWacom(QString path, QRectF rect, int page) override;
    bool addWacom(QPixmap picture, QRectF rect, int page) override;
    void *getAnnotRect(QPointF point, int page, QRectF &rect, enAnnotType &type) override;
    bool modifyAnnotPos(void *annot, QVector<QPointF> points, int page) override;
    void loadAllAnnot() override;
    bool setAnnotVisable(void *annot, bool visible) override;
    bool addLinkAnnot(QVector<QPoint> points, int page, int kind, QString target,
                      QString resource) override;

    // The engine's annotation at a point of a page, or null.
    void *getAnnot(QPointF point, int page);
    // The display text and the suite's type of an engine annotation type.
    static QString getAnnotTypeString(int engineType);
    static enAnnotType getAnnotType(int engineType);

    // Creators: each makes one annotation on a page and returns its handle,
    // or null when nothing was made.  The rectangle: the two corners in the
    // caller's order.
    void *addRectAnnot(int page, const QPoint &first, const QPoint &second);

protected:
    // The steps every creation shares: the page, a new engine annotation of
    // the engine type, its rectangle (page pixels), then its shape through
    // `shape` (given the new handle; false when a step failed).  Any step
    // that fails deletes the annotation again, so nothing half-made stays.
    void *createAnnot(int page, int engineType, const QRectF &rect,
                      const std::function<bool(void *)> &shape);
    // The bounding box of points widened by a line width on every side.
    static QRectF widenedBox(const QVector<QPoint> &points, float width);
    // Gives a new annotation of the style's type the style's colour,
    // opacity and width (as the type takes them), the current date and the
    // style's creator; deletes it and answers false when one fails.
    bool finishAnnotation(void *annot, const stAnnotation &style);
    // Whether the annotation is offered to the user: not a watermark
    // written into the document, shown (or a print mask), not read-only.
    // Called holding the engine lock.
    static bool isOffered(void *annot);
    // Marks the document modified (after a change).
    void markModified();
};

#endif // MXDOCANNOTMANAGER_OFD_H
