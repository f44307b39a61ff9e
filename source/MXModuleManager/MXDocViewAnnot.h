#ifndef MXDOCVIEWANNOT_H
#define MXDOCVIEWANNOT_H

#include "MXModuleManager_global.h"

#include <QObject>
#include <QPoint>
#include <QVector>

class QMouseEvent;
class QPainter;
class QWheelEvent;
class MXDocViewScene;

// The page view's tool for drawing new annotations with the mouse: a
// rubber band while drawing, then the shape goes to the annotation manager.
// Drawing itself is not here yet: the handlers accept events and do nothing.
class MXMODULEMANAGER_EXPORT MXDocViewAnnot : public QObject
{
    Q_OBJECT
public:
    explicit MXDocViewAnnot(MXDocViewScene *view);
    ~MXDocViewAnnot() override;

    void mousePressEvent(QMouseEvent *event);
    void mouseMoveEvent(QMouseEvent *event);
    void mouseReleaseEvent(QMouseEvent *event);
    void mouseDoubleClickEvent(QMouseEvent *event);
    // Paints the tool's overlay over the pages, in viewport coordinates.
    void paint(QPainter &painter);
    // Ends a text or note box being typed: kept with `commit`, dropped
    // otherwise.  Nothing is being typed yet, so there is nothing to end.
    void finishedTextAnnot(bool commit);

signals:
    void annotFinished();
    void addLinkAnnot(QVector<QPoint> points, int page);

protected:
    MXDocViewScene *m_view;
};

#endif // MXDOCVIEWANNOT_H
