#ifndef MXDOCVIEWSIGNATURE_H
#define MXDOCVIEWSIGNATURE_H

#include "MXModuleManager_global.h"

#include <QObject>
#include <QPoint>
#include <QVector>

class QMouseEvent;
class QPainter;
class QWheelEvent;
class MXDocViewScene;

// The page view's tool for placing a seal where the user clicks.  Placing
// is not here yet: the handlers accept events and do nothing.
class MXMODULEMANAGER_EXPORT MXDocViewSignature : public QObject
{
    Q_OBJECT
public:
    explicit MXDocViewSignature(MXDocViewScene *view);
    ~MXDocViewSignature() override;

    void mousePressEvent(QMouseEvent *event);
    void mouseMoveEvent(QMouseEvent *event);
    void mouseReleaseEvent(QMouseEvent *event);
    void mouseDoubleClickEvent(QMouseEvent *event);
    // Paints the tool's overlay over the pages, in viewport coordinates.
    void paint(QPainter &painter);

signals:
    void SignFinished();

protected:
    MXDocViewScene *m_view;
};

#endif // MXDOCVIEWSIGNATURE_H
