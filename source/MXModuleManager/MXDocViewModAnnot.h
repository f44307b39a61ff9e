#ifndef MXDOCVIEWMODANNOT_H
#define MXDOCVIEWMODANNOT_H

#include "MXModuleManager_global.h"

#include <QObject>
#include <QPoint>
#include <QVector>

class QMouseEvent;
class QPainter;
class QWheelEvent;
class MXDocViewScene;

// The page view's tool for selecting, moving and resizing annotations.
// Selection is not here yet: the handlers accept events and do nothing.
class MXMODULEMANAGER_EXPORT MXDocViewModAnnot : public QObject
{
    Q_OBJECT
public:
    explicit MXDocViewModAnnot(MXDocViewScene *view);
    ~MXDocViewModAnnot() override;

    void mousePressEvent(QMouseEvent *event);
    void mouseMoveEvent(QMouseEvent *event);
    void mouseReleaseEvent(QMouseEvent *event);
    void mouseDoubleClickEvent(QMouseEvent *event);
    // Paints the tool's overlay over the pages, in viewport coordinates.
    void paint(QPainter &painter);

protected:
    MXDocViewScene *m_view;
};

#endif // MXDOCVIEWMODANNOT_H
