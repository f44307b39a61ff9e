#ifndef MXDOCVIEWANNOT_H
#define MXDOCVIEWANNOT_H

#include "MXModuleManager_global.h"
#include "MXDocDefine.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QVector>

class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPainterPath;
class QWheelEvent;
class MXDocViewScene;
class MXDocAnnotManager;
class MXNoteBoxCtrl;
class MXTextEditCtrl;

// The page view's tool for drawing new annotations with the mouse.  It
// collects page view points (pixels at the current zoom, relative to the
// page), shows a live preview clipped to the page, converts the finished
// shape to physical page pixels, adds arrow heads and note-box callouts and
// hands the point list to the document's annotation manager.  What to draw
// comes from the manager's current style record, read at every event.
// Text and note boxes are typed in a floating editor over the page.
class MXMODULEMANAGER_EXPORT MXDocViewAnnot : public QObject
{
    Q_OBJECT
public:
    explicit MXDocViewAnnot(MXDocViewScene *view);
    ~MXDocViewAnnot() override;

    virtual void mousePressEvent(QMouseEvent *event);
    virtual void mouseMoveEvent(QMouseEvent *event);
    virtual void mouseReleaseEvent(QMouseEvent *event);
    virtual void mouseDoubleClickEvent(QMouseEvent *event);
    // A key typed while a note box waits for its place: the box is placed
    // where its outline shows and the key goes into it.  True when taken.
    bool keyPressEvent(QKeyEvent *event);
    // Paints the tool's overlay over the pages, in viewport coordinates.
    void paint(QPainter &painter);
    // Converts the collected points and creates the annotation (or, for a
    // link area, emits addLinkAnnot).
    void annotationEnd();
    // Ends a text or note box being typed: with `commit` it is created;
    // without, typed text is kept all the same (a wheel notch, a zoom or a
    // tool change must not lose it) and an empty box is dropped.
    virtual void finishedTextAnnot(bool commit);
    // Drops the ongoing drawing's points and page.
    void clearAnnotPoints();

    // Geometry, without state.  (0, 0) doubles as "no point" in the three
    // clipping operations.
    void calcArrowPoint(const QPoint &tip, const QPoint &tail, QPoint &wing1, QPoint &wing2, float factor);
    void calcNoteBoxLinePoint(const QPoint &anchor, const QPoint &corner, QPoint &edge, QPoint &elbow, QPoint &wing1,
                              QPoint &wing2, float scale);
    QPoint getIntersectPos(const QPoint &a, const QPoint &b, const QPoint &c, const QPoint &d);
    int getFirstIntersectPos(const QPoint &a, const QPoint &b, const QRect &rect, QPoint &out);
    void getLineRectIntersectPos(const QPoint &a, const QPoint &b, const QRect &rect, QPoint &out1, QPoint &out2);

    // Built on first use.
    MXTextEditCtrl *textEditor() const;
    MXNoteBoxCtrl *noteBox() const;
    bool isDrawing() const { return m_drawing; }

signals:
    void annotFinished();
    void addLinkAnnot(QVector<QPoint> points, int page);

private:
    MXDocAnnotManager *manager() const;
    bool editingText() const;
    void hideTextEditor();
    stAnnotation *style() const;
    float zoom() const;
    int rotation() const;
    // Notes where the placed box lies on the paper.
    void notePlacement();
    // Brings the points to the current zoom and page rotation.
    void followView();
    QPoint scroll() const;
    QPoint pageViewPoint(int page, const QPoint &viewportPos) const;
    QPoint toViewport(const QPoint &pageViewPoint) const;
    QPoint toPhysical(const QPoint &pageViewPoint) const;
    void startOrContinue(int kind, int page, const QPoint &viewportPos);
    void placeTextBox();
    void placeNoteBox();
    void commitText();
    void cancel(QMouseEvent *event, int kind);
    void keepPreview();
    void paintShape(QPainter &painter, int kind, const stAnnotation &style, float zoom, const QVector<QPoint> &points,
                    const QPoint &origin, const QPainterPath *ink);

    MXDocViewScene *m_view;
    QPainterPath *m_inkPath = nullptr;
    bool m_drawing = false;
    int m_page = 0;
    QVector<QPoint> m_points;
    mutable MXTextEditCtrl *m_textEdit = nullptr;
    bool m_awaitingVertex = true;
    mutable MXNoteBoxCtrl *m_noteBox = nullptr;
    // The kind the pending text or note box was started with.
    int m_textKind = -1;
    // The style the pending box was started with: picking another kind
    // while typing replaces the manager's record before the box commits.
    stAnnotation m_textStyle;
    // The zoom and the page rotation the points were taken at.
    float m_pointsZoom = 1.0f;
    int m_pointsRotation = 0;
    // The placed box's points on the paper (page units), for a rotation
    // while it is typed.
    QVector<QPointF> m_placedOnPaper;

    // The finished shape, painted over the page's old picture until the
    // page has been rendered again with the new annotation.
    struct Preview
    {
        int page = 0;
        int kind = -1;
        float zoom = 1.0f;
        stAnnotation style;
        QVector<QPoint> points; // page view points at `zoom`
        QPainterPath *ink = nullptr; // page view points too
    };
    Preview m_kept;
    void dropKept();
};

#endif // MXDOCVIEWANNOT_H
