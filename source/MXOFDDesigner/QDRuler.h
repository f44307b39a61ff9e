// A ruler along the top (kind 0) or the left edge (kind 1) of the design
// canvas.  With a document it draws ticks at round millimetres of page 1
// (a label every 1, 2, 5, 10, 20, 50 ... mm, the smallest step at which
// the labels do not meet at the current zoom, with shorter ticks between),
// so that the labels follow scrolling and zoom; without one, ticks every
// 25, 50 and 100 ruler pixels.  While tracking it draws a marker under
// the mouse.  After the first press on the ruler the marker is continued
// across the pages as a guide line, which the canvas draws.
//
// Millimetres come from the document's cached conversion factor: a label
// is never one engine call.  The guide line is announced only when it
// moved; the canvas repaints on the announcement, and a canvas repaint that
// repaints the ruler then ends there instead of feeding itself.
#ifndef QDRULER_H
#define QDRULER_H

#include <QLine>
#include <QPointer>
#include <QWidget>

class MXDocViewScene;

class QDRuler : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal origin READ origin WRITE setOrigin)
    Q_PROPERTY(qreal rulerUnit READ rulerUnit WRITE setRulerUnit)
    Q_PROPERTY(qreal rulerZoom READ rulerZoom WRITE setRulerZoom)
public:
    enum Kind { Horizontal = 0, Vertical = 1 };

    // `canvas` is the page view measured and the ruler's parent.
    QDRuler(int kind, MXDocViewScene *canvas);

    int kind() const { return m_kind; }
    qreal origin() const { return m_origin; }
    qreal rulerUnit() const { return m_unit; }
    qreal rulerZoom() const { return m_zoom; }
    bool isTracking() const { return m_track; }
    bool hasGuide() const { return m_guide; }
    // The guide line in the canvas's viewport; null before the first press.
    QLine guideLine() const { return m_guideLine; }
    // Where the marker stands: under the mouse while pressed, else where
    // the last press was released.
    QPoint markerPosition() const { return m_pressed ? m_marker : m_release; }

    // The millimetre position on page 1 of a point of the ruler (ruler
    // pixels), as labels and the marker show it: whole millimetres of the
    // whole page pixel; -1 without a document.
    int millimetresAt(const QPoint &rulerPos) const;
    // What the marker reads at `at` (ruler pixels): millimetres with "mm"
    // on the horizontal ruler, the bare number on the vertical one; empty
    // without a document.
    QString markerText(const QPoint &at) const;
    // The positions along the ruler of the ticks `step` pixels apart.
    QList<qreal> tickPositions(qreal step) const;
    // The millimetres between labelled ticks; 0 without a document.
    int labelStep() const;
    // The ticks at whole multiples of `stepMM` millimetres of page 1 that
    // lie on the ruler: position along it and millimetres.
    QList<QPair<qreal, int>> ticksEvery(double stepMM) const;
    // The millimetres of page 1 at a position along the ruler, unrounded.
    double pageMillimetres(qreal along) const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

public slots:
    void setOrigin(qreal origin);
    void setRulerUnit(qreal rulerUnit);
    void setRulerZoom(qreal rulerZoom);
    // A global point: it becomes the marker position (offset by 20 pixels
    // both ways).
    void setCursorPos(QPoint cursorPos);
    void setMouseTrack(bool track);

signals:
    // The guide line moved (viewport coordinates of the canvas).
    void guideLineChanged(QLine line);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF rulerRect() const;
    // Whether there is a document to measure.
    bool measures() const;
    // A ruler point in the canvas's viewport.
    QPoint toViewport(const QPoint &rulerPos) const;
    void drawScale(QPainter &painter, qreal step, qreal start);
    void drawTicks(QPainter &painter, const QList<QPair<qreal, int>> &ticks, qreal start, bool labels);
    void drawMarker(QPainter &painter, const QPoint &at);
    void updateGuide(const QPoint &at);

    QPointer<MXDocViewScene> m_canvas;
    int m_kind = Horizontal;
    qreal m_origin = 0.0;
    qreal m_unit = 1.0;
    qreal m_zoom = 1.0;
    QPoint m_marker;
    QPoint m_release;
    bool m_track = false;
    bool m_pressed = false;
    bool m_guide = false;
    QLine m_guideLine;
};

#endif // QDRULER_H
