#ifndef MXDOCANNOTMANAGER_OFD_H
#define MXDOCANNOTMANAGER_OFD_H

#include "MXDocAnnotManager.h"
#include "MXDocImplLink.h"

#include <functional>

class MXDocumentPrivate_Ofd;

// One line of marked text: the rectangle from its leftmost to its
// rightmost glyph, built from its corners so that right() and bottom() are
// the edges themselves (width() is one more), and the page (from 1).
struct textPosInfo
{
    QRect rect;
    qint64 pageNo = 0;
};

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
    void *addLineAnnot(int page, const QPoint &start, const QPoint &end);
    void *addRectAnnot(int page, const QPoint &first, const QPoint &second);
    // A text box of the style's lines, one text line each; at least
    // MXUtil_scalePixel(50) square.
    void *addTextAnnot(int page, const QPoint &first, const QPoint &second);
    // An ellipse in the box of the two points, which are clamped to
    // non-negative coordinates in place.
    void *addCircleAnnot(int page, QPoint &first, QPoint &second);
    // Four points: the shaft's start and tip, then the head's two outer
    // points.
    void *addArrowAnnot(int page, const QVector<QPoint> &points);
    // A polygon (ANNOT_POLYGON, closed) or a polyline of the corners.
    void *addPolyAnnot(int page, const QVector<QPoint> &points, enAnnotType type);
    // A white rectangle: ANNOT_PRINT_MASK (printed, not shown) or
    // ANNOT_DISPLAY_MASK.
    void *addMaskAnnot(int page, const QPoint &first, const QPoint &second, enAnnotType type);

    // The path texts the creators hand to the engine, in page pixels: an
    // ellipse in the box of two points (four cubic curves, numbers with six
    // significant digits), an arrow of four points (shaft, then the head
    // through the tip), and the corners joined in order (closed for a
    // polygon).
    static QString ellipsePathText(const QPoint &first, const QPoint &second);
    static QString arrowPathText(const QVector<QPoint> &points);
    static QString polyPathText(const QVector<QPoint> &points, bool closed);

    // A free-hand stroke through the points in their order.
    void *addPenAnnot(int page, const QVector<QPoint> &points);
    // A framed box of the style's lines with a red callout; seven points:
    // the tip, the box's top-left and bottom-right corners, where the
    // callout meets the box, its bend, and the arrow head's two ends.
    void *addNoteBoxAnnot(int page, QVector<QPoint> &points);
    // A closed cloud through the corners in clicking order, five arcs an
    // edge bulging outward.
    void *addCloudAnnot(int page, const QVector<QPoint> &points);
    // One arc item "M x1 y1 B c1x c1y c2x c2y x2 y2 " over the chord, or
    // empty for a chord of no length.
    static QString calBezierCtrlPoints(QPointF from, QPointF to);
    // Five arc items over the fifths of an edge; `inside` (the point just
    // right of the edge's middle lies inside the cloud) walks a slanted
    // edge from its end with the larger x.
    static QString calBezierByLine(QPoint from, QPoint to, bool inside);
    // Appends the line rectangles of a glyph chain: glyphs of one page
    // whose rounded tops are equal make one line.
    static void mergeTextPos(MXTextInfo *chain, QVector<textPosInfo> &lines);
    // The path text of one markup line (empty for an unknown kind), and the
    // annotation rectangle it takes.
    static QString markupPathText(const QRect &line, int kind, int width);
    static QRectF markupRect(const QRect &line, int kind, int width);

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
    // Whether a link can open an attachment of the document.
    virtual bool linksOpenAttachments() const { return true; }
    // Gives a new link the target the link dialog chose, when it is one the
    // document can hold; false when the engine refuses a usable one.
    // Called holding the engine lock.
    bool setLinkTarget(void *annot, int kind, const QString &target, const QString &resource);
};

#endif // MXDOCANNOTMANAGER_OFD_H
