#ifndef MXPENINPUT_H
#define MXPENINPUT_H

#include "MXFrame_global.h"
#include "OrvantaHandWriting.h"

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVector>

class MXDocViewScene;
class QMouseEvent;
class QTabletEvent;

// The pen input of the page view in handwriting mode.  Every stroke's
// points, with their pressure, go through the handwriting library, whose
// smoothed outline comes back through its callbacks: on screen as one
// filled path per stroke, painted by this object's own thread into an
// off-screen picture that the view draws over the pages; and, from each
// stroke's final outline, as path text and points in page units (zoom 1,
// no rotation) for the annotation.  One second after the last release the
// strokes are due (strokesIdle()); the view then commits them and calls
// clear().
//
// Threads: run() only paints.  The GUI thread hands it a new render list
// only while no run is in progress (requests during a run fold into one
// more), takes the finished picture in drawFinished(), which the thread's
// finished() reaches, and waits for a run before it clears or goes.
class MXFRAME_EXPORT MXPenInput : public QThread
{
    Q_OBJECT
public:
    explicit MXPenInput(MXDocViewScene *view);
    ~MXPenInput() override;

    // Mouse input: nothing once a tablet was used.  Press, move and
    // release carry the pressures 0.5, 1 and 0.
    void mousePressEvent(QMouseEvent *event);
    void mouseMoveEvent(QMouseEvent *event);
    void mouseReleaseEvent(QMouseEvent *event);
    // Tablet input, in viewport coordinates, with the pen's pressure.
    void tabletEvent(QTabletEvent *event);

    void handlePressEvent(QPoint pos, float pressure);
    void handleMoveEvent(QPoint pos, float pressure);
    void handleReleaseEvent(QPoint pos, float pressure);

    // "M x y " and "B x1 y1 x2 y2 x3 y3 " items of every final outline
    // since the last clear, in page units.
    QString pathToString() const;
    // The box of the recorded outline points in page units: what the
    // annotation covers, whatever the view did after the strokes.
    QRectF pageRect() const;
    // The box of the recorded outline points in whole viewport pixels of
    // the moment they were recorded.
    QRect pathRect() const;
    int pageNo() const;
    // From a press on a page until the next clear.
    bool isHandWriting() const;
    // A stroke is in progress (pressed, not yet released).
    bool isPressed() const;
    // The picture the view paints; null while nothing is drawn.
    QImage getHWComPixmap() const;
    QVector<QPainterPath> getPath() const;
    // Ends a stroke in progress at its last point, as a release would.
    void finishStroke();
    // Moves the points of a stroke in progress (the view scrolled under it).
    void shiftStroke(QPoint delta);
    void clear();
    // Asks for a render of the current outlines.
    void draw();

signals:
    void strokesIdle();

protected:
    void run() override;

private slots:
    void drawFinished();

private:
    struct StrokePoint
    {
        QPoint pos;
        float pressure;
    };
    struct RenderJob
    {
        QVector<QPainterPath> outlines;
        QColor colour;
        QRect clip;
        QSize size;
    };

    static void onStrokeBeginning(void *user);
    static void onPreparePath(void *user);
    static void onAddMoveTo(float x, float y, void *user);
    static void onAddBezierPath(float x1, float y1, float x2, float y2, float x3, float y3, void *user);
    static void onClosePath(void *user);
    static void onFillPath(void *user);
    static void onStrokeEnd(void *user);
    void onCustomPreparePath();
    void onCustomAddMoveTo(float x, float y);
    void onCustomAddBezierPath(float x1, float y1, float x2, float y2, float x3, float y3);
    void onCustomFillPath();

    void replay(bool release, QPoint pos, float pressure);
    void recordPoint(float x, float y);
    void takeInDirty(float x, float y);
    RenderJob makeJob(const QVector<QPainterPath> &outlines) const;
    void paintStable(const RenderJob &job);
    QPainterPath pathFrom(const QPainterPath &outline, int first, int stop) const;

    ovHandwriting m_pen = nullptr;
    ovLineListener m_listener;
    QVector<StrokePoint> m_stroke;
    QVector<QPoint> m_outlinePoints;
    QVector<QPointF> m_pagePoints;
    QVector<QPainterPath> m_outlines;
    QVector<QPainterPath> m_pending;
    QPainterPath m_current;
    QString m_pathText;
    int m_page = 0;
    bool m_outlinePending = false;
    bool m_pressed = false;
    bool m_tablet = false;
    bool m_renderRequested = false;
    MXDocViewScene *m_view;
    QTimer m_timer;
    QImage m_shown;
    int m_minX = 0;
    int m_minY = 0;
    int m_maxX = 0;
    int m_maxY = 0;

    // What a run reads and writes: set on the GUI thread only while no run
    // is in progress.  The lock is never waited for (a run holds it, and
    // the GUI thread takes it only between runs); it makes the handover
    // visible to thread checkers, which cannot see QThread's own.
    QMutex m_renderLock;
    RenderJob m_job;
    QImage m_work;
    QImage m_render;
    int m_lastDrawn = -1;
    int m_firstUnfinished = 0;
};

#endif // MXPENINPUT_H
