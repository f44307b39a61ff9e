#ifndef MXDRAGPROXY_H
#define MXDRAGPROXY_H

#include "MXModuleManager_global.h"

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

// Lets the user move and resize a frameless top-level window by its borders
// and its caption strip, with the matching mouse cursors.  It watches the
// window as its event filter and its QObject child, and never consumes an
// event.  Border widths are 3 pixels in the normal state and 0 while the
// window is maximised, which leaves only the caption strip to be hit.
class MXMODULEMANAGER_EXPORT MXDragProxy : public QObject
{
    Q_OBJECT
public:
    // Hit regions, in the order they are tested.
    enum Region { Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, TopLeft, Caption, None };

    explicit MXDragProxy(QWidget *window);

    void SetBorderWidth(int top, int right, int bottom, int left);
    void MakeRegions();
    // The first region (edges included) that holds the point, else None.
    int HitTest(QPoint const &pos);
    // Applies the geometry only when its width and height lie between the
    // window's minimum size and its screen's size; a step beyond is refused
    // whole.
    void UpdateGeometry(int x, int y, int width, int height);
    void StartCursorTimer();
    void StopCursorTimer();

    // The window's geometry when it is not maximised.
    QRect getRect();
    void setMaximized(bool maximized);

    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void pressed(const QPoint &pos, const QPoint &global);
    void dragged(QPoint global);
    void hovered(const QPoint &pos);

    QWidget *m_window = nullptr;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    int m_left = 0;
    QRect m_regions[None];
    QPoint m_pressGlobal;
    QRect m_geometryAtPress;
    QPoint m_framePosAtPress;
    QRect m_normalGeometry;
    bool m_pressed = false;
    int m_pressRegion = None;
    int m_cursorTimer = 0;
    bool m_maximized = false;
};

#endif // MXDRAGPROXY_H
