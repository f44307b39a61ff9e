/*
 * Turns mouse events seen by an event filter on one window into moves and resizes of that window.
 * A left press stores the hit region, the pointer and the geometry; later moves are measured
 * against that snapshot until a release clears it. Moves with no button held only pick a cursor
 * and restart a short timer that can restore the arrow. The hit regions depend on the border
 * widths and the window size, so they are rebuilt when either changes.
 */
#include "MXDragProxy.h"

#include "MXScale.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>

namespace {

// The caption strip is a fixed number of rows below the top border, not
// scaled: the window's caption bands are laid out below it.
const int kCaptionRows = 145;

// Inclusive on every edge; an empty region (right < left) holds nothing.
bool regionContains(const QRect &region, const QPoint &pos)
{
    return pos.x() >= region.left() && pos.x() <= region.right() && pos.y() >= region.top()
        && pos.y() <= region.bottom();
}

QRect edges(int left, int top, int right, int bottom)
{
    // Both corners belong to the QRect. A border of width 0 gives a right or bottom one less than
    // its left or top, which regionContains never matches.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QScreen *screenOf(QWidget *window)
{
    if (QScreen *screen = window->screen())
        return screen;
    // This can still be null when there is no screen, so the callers test the result.
    return QGuiApplication::primaryScreen();
}

} // namespace

MXDragProxy::MXDragProxy(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    if (m_window) {
        // Without tracking, Qt delivers moves only while a button is down, and hovered() would
        // never run.
        m_window->setMouseTracking(true);
        m_window->installEventFilter(this);
    }
    const int width = MXUtil_scalePixel(800);
    const int height = MXUtil_scalePixel(600);
    QRect desktop;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        desktop = screen->availableGeometry();
    // getRect() answers this default until UpdateGeometry first accepts a geometry.
    m_normalGeometry = QRect(desktop.width() / 2 - width / 2, desktop.height() / 2 - height / 2, width, height);
}

void MXDragProxy::SetBorderWidth(int top, int right, int bottom, int left)
{
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_left = left;
    MakeRegions();
}

// For an 800x600 window with borders of 3, Top spans x 3..796 and y 0..2, TopRight x 797..799, and
// Caption y 3..147. The corners are cut out of the sides, so these border regions do not overlap.
void MXDragProxy::MakeRegions()
{
    if (!m_window)
        return;
    const int W = m_window->width();
    const int H = m_window->height();
    const int T = m_top, R = m_right, B = m_bottom, L = m_left;
    m_regions[Top] = edges(L, 0, W - 1 - R, T - 1);
    m_regions[TopRight] = edges(W - R, 0, W - 1, T - 1);
    m_regions[Right] = edges(W - R, T, W - 1, H - 1 - B);
    m_regions[BottomRight] = edges(W - R, H - B, W - 1, H - 1);
    m_regions[Bottom] = edges(L, H - B, W - 1 - R, H - 1);
    m_regions[BottomLeft] = edges(0, H - B, L - 1, H - 1);
    m_regions[Left] = edges(0, T, L - 1, H - 1 - B);
    m_regions[TopLeft] = edges(0, 0, L - 1, T - 1);
    m_regions[Caption] = edges(L, T, W - 1 - R, T + kCaptionRows - 1);
}

// None is both the size of m_regions and the answer for no hit. Caption comes last, so in a very
// low window the bottom border wins where the two overlap.
int MXDragProxy::HitTest(const QPoint &pos)
{
    for (int region = Top; region < None; ++region) {
        if (regionContains(m_regions[region], pos))
            return region;
    }
    return None;
}

void MXDragProxy::UpdateGeometry(int x, int y, int width, int height)
{
    if (!m_window)
        return;
    const QSize screen = screenOf(m_window) ? screenOf(m_window)->geometry().size() : QSize(width, height);
    // Refusing the step whole keeps position and size consistent: limiting the width alone during
    // a left-edge drag would shift the right edge.
    if (width < m_window->minimumWidth() || width > screen.width() || height > screen.height()
        || height < m_window->minimumHeight())
        return;
    m_window->setGeometry(x, y, width, height);
    m_normalGeometry = m_window->geometry();
}

void MXDragProxy::StartCursorTimer()
{
    // At most one timer runs, and each hover restarts its 50 ms. It belongs to the window, so its
    // ticks pass through eventFilter.
    StopCursorTimer();
    if (m_window)
        m_cursorTimer = m_window->startTimer(50);
}

void MXDragProxy::StopCursorTimer()
{
    if (m_cursorTimer != 0 && m_window)
        m_window->killTimer(m_cursorTimer);
    m_cursorTimer = 0;
}

QRect MXDragProxy::getRect()
{
    return m_normalGeometry;
}

void MXDragProxy::setMaximized(bool maximized)
{
    // This only blocks moving by the caption; the border regions change only through
    // SetBorderWidth.
    m_maximized = maximized;
}

void MXDragProxy::pressed(const QPoint &pos, const QPoint &global)
{
    m_pressed = true;
    m_pressRegion = HitTest(pos);
    m_pressGlobal = global;
    m_geometryAtPress = m_window->geometry();
    m_framePosAtPress = m_window->frameGeometry().topLeft();
    // A tick during a resize could replace the resize cursor with the arrow once the pointer lies
    // in the caption strip.
    StopCursorTimer();
}

void MXDragProxy::dragged(QPoint global)
{
    if (QScreen *screen = screenOf(m_window)) {
        const QRect area = screen->availableGeometry();
        if (!area.contains(global)) {
            // QRect::right() is the last column inside: for an area 0..1919 wide, a pointer at
            // 1950 is brought back to 1920.
            global.setX(qBound(area.left(), global.x(), area.right() + 1));
            global.setY(qBound(area.top(), global.y(), area.bottom() + 1));
            QCursor::setPos(global);
        }
    }
    // The offset is taken from the press, not the previous move, so refused steps leave no
    // accumulated error.
    const QPoint d = global - m_pressGlobal;
    const int x0 = m_geometryAtPress.x(), y0 = m_geometryAtPress.y();
    const int w0 = m_geometryAtPress.width(), h0 = m_geometryAtPress.height();
    switch (m_pressRegion) {
    case Top:
        UpdateGeometry(x0, y0 + d.y(), w0, h0 - d.y());
        break;
    case TopRight:
        UpdateGeometry(x0, y0 + d.y(), w0 + d.x(), h0 - d.y());
        break;
    case Right:
        UpdateGeometry(x0, y0, w0 + d.x(), h0);
        break;
    case BottomRight:
        UpdateGeometry(x0, y0, w0 + d.x(), h0 + d.y());
        break;
    case Bottom:
        UpdateGeometry(x0, y0, w0, h0 + d.y());
        break;
    case BottomLeft:
        UpdateGeometry(x0 + d.x(), y0, w0 - d.x(), h0 + d.y());
        break;
    case Left:
        // With x0 100, w0 800 and d.x() -20, this asks for x 80 and width 820, and the right edge
        // stays put.
        UpdateGeometry(x0 + d.x(), y0, w0 - d.x(), h0);
        break;
    case TopLeft:
        UpdateGeometry(x0 + d.x(), y0 + d.y(), w0 - d.x(), h0 - d.y());
        break;
    case Caption:
        // move() places the frame; for the frameless window the frame and
        // the geometry coincide.
        if (!m_maximized)
            m_window->move(m_framePosAtPress + d);
        break;
    default:
        break;
    }
}

void MXDragProxy::hovered(const QPoint &pos)
{
    switch (HitTest(pos)) {
    case Top:
    case Bottom:
        m_window->setCursor(Qt::SizeVerCursor);
        break;
    case TopRight:
    case BottomLeft:
        m_window->setCursor(Qt::SizeBDiagCursor);
        break;
    case BottomRight:
    case TopLeft:
        m_window->setCursor(Qt::SizeFDiagCursor);
        break;
    case Right:
    case Left:
        m_window->setCursor(Qt::SizeHorCursor);
        break;
    default:
        m_window->setCursor(Qt::ArrowCursor);
        break;
    }
    StartCursorTimer();
}

bool MXDragProxy::eventFilter(QObject *object, QEvent *event)
{
    if (!m_window || object != m_window)
        return QObject::eventFilter(object, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The local position selects the region, while the global one measures the drag, because
        // the window itself may move under the pointer.
        if (mouse->button() == Qt::LeftButton)
            pressed(mouse->pos(), mouse->globalPos());
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        m_pressRegion = None;
        m_window->setCursor(Qt::ArrowCursor);
        break;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_pressed)
            dragged(mouse->globalPos());
        else
            hovered(mouse->pos());
        break;
    }
    case QEvent::Timer:
        // The window may run timers of its own, so the id must match; 0 means that none is running
        // here.
        if (static_cast<QTimerEvent *>(event)->timerId() == m_cursorTimer && m_cursorTimer != 0) {
            // Moves over child widgets do not reach the window: the timer puts
            // back the arrow a resize cursor left behind once the pointer is
            // in the caption strip again.
            if (regionContains(m_regions[Caption], m_window->mapFromGlobal(QCursor::pos()))) {
                m_window->setCursor(Qt::ArrowCursor);
                StopCursorTimer();
            }
        }
        break;
    case QEvent::Leave:
        m_window->setCursor(Qt::ArrowCursor);
        StopCursorTimer();
        break;
    case QEvent::Resize:
        // Qt has already stored the new size when it sends this event, so the regions are built
        // from current values.
        MakeRegions();
        break;
    default:
        break;
    }
    return QObject::eventFilter(object, event);
}
