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

    virtual void mousePressEvent(QMouseEvent *event);
    virtual void mouseMoveEvent(QMouseEvent *event);
    virtual void mouseReleaseEvent(QMouseEvent *event);
    virtual void mouseDoubleClickEvent(QMouseEvent *event);
    // Paints the tool's overlay over the pages, in viewport coordinates.
    virtual void paint(QPainter &painter);

signals:
    void SignFinished();

protected:
    MXDocViewScene *m_view;
};

#endif // MXDOCVIEWSIGNATURE_H
