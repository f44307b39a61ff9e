#ifndef MXDOCVIEWTEXT_H
#define MXDOCVIEWTEXT_H

#include "MXModuleManager_global.h"

#include <QObject>
#include <QPoint>
#include <QVector>

class QMouseEvent;
class QPainter;
class QWheelEvent;
class MXDocViewScene;

// The page view's tool for selecting text.  Selection is not here yet: the
// handlers accept events and do nothing, and nothing is selected.
class MXMODULEMANAGER_EXPORT MXDocViewText : public QObject
{
    Q_OBJECT
public:
    explicit MXDocViewText(MXDocViewScene *view);
    ~MXDocViewText() override;

    void mousePressEvent(QMouseEvent *event);
    void mouseMoveEvent(QMouseEvent *event);
    void mouseReleaseEvent(QMouseEvent *event);
    void mouseDoubleClickEvent(QMouseEvent *event);
    // Paints the tool's overlay over the pages, in viewport coordinates.
    void paint(QPainter &painter);
    // Drops the current selection.
    void clear();
    void wheelEvent(QWheelEvent *event);

protected:
    MXDocViewScene *m_view;
};

#endif // MXDOCVIEWTEXT_H
