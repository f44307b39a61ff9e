/*
 * Draws a window caption by hand and turns mouse input on it into window moves and signals. Sizes
 * and colours come from the theme in the constructor; adjustControl, run from each resize, derives
 * the button rectangles that hit testing, hover tracking and painting share. A press records the
 * button under it or starts a drag, moves continue the drag, and the release ends it or emits the
 * signal of the button that was pressed. Clicks leave the maximised state alone: it changes only
 * through setMaximized.
 */
#include "MXTitleBar.h"

#include "MXNavigationBar.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXThemePicture_p.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

MXTheme *currentTheme()
{
    return MXThemeManager::instance()->theme();
}

// Without a theme each size reads as 0, so the constructor then fixes the bar's height at 0.
int themeInt(const char *key)
{
    MXTheme *theme = currentTheme();
    return theme ? theme->findInt(QLatin1String(key)) : 0;
}

QColor themeColor(const char *key)
{
    MXTheme *theme = currentTheme();
    return theme ? theme->findColor(QLatin1String(key)) : QColor(Qt::black);
}

// The screen under a global point, else the one nearest to it.
QScreen *screenFor(const QPoint &global)
{
    // screenAt gives null for a point on no screen, for example in the gap that monitors of
    // unequal size leave.
    if (QScreen *screen = QGuiApplication::screenAt(global))
        return screen;
    QScreen *nearest = QGuiApplication::primaryScreen();
    // -1 means no candidate yet, so the first screen is taken whatever its distance.
    qint64 best = -1;
    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        const QRect area = screen->geometry();
        // Distance to the screen on each axis, 0 within its span: for left 0 and right 1919, x =
        // 2000 gives max(-2000, 81) = 81. The squares are compared directly, since only their
        // order matters.
        const qint64 dx = qMax(qMax(area.left() - global.x(), global.x() - area.right()), 0);
        const qint64 dy = qMax(qMax(area.top() - global.y(), global.y() - area.bottom()), 0);
        const qint64 distance = dx * dx + dy * dy;
        if (best < 0 || distance < best) {
            best = distance;
            nearest = screen;
        }
    }
    return nearest;
}

} // namespace

MXTitleBar::MXTitleBar(QWidget *parent)
    : QWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);

    m_height = themeInt("MXTitleBar.Height");
    m_tabBarTop = themeInt("MXTitleBar.TabBar.Top");
    m_gradient1 = themeColor("MXTitleBar.Background.LinearGradient.Color1");
    m_gradient2 = themeColor("MXTitleBar.Background.LinearGradient.Color2");
    if (MXTheme *theme = currentTheme())
        m_titleFontName = theme->fontName();
    m_titlePixelSize = themeInt("MXTitleBar.Title.Font.Size");
    m_titleColor = themeColor("MXTitleBar.Title.TextColor");
    m_reservedHeight = themeInt("MXTitleBar.Title.ReservedHeight");

    setFixedHeight(m_height);
    // adjustControl uses m_naviBar without a check, so it has to exist before the first resize
    // event is delivered.
    m_naviBar = new MXNavigationBar(this);
    // Moves must arrive with no button held, or the caption buttons could not light up under the
    // pointer.
    setAttribute(Qt::WA_MouseTracking);
}

MXNavigationBar *MXTitleBar::naviBar()
{
    return m_naviBar;
}

void MXTitleBar::setMaximized(bool maximized)
{
    if (maximized == m_maximized)
        return;
    m_maximized = maximized;
    // Drops the highlight that belonged to the old state; the next mouse move over the button sets
    // it again.
    m_restoreHovered = false;
    repaint();
}

bool MXTitleBar::isMaximized() const
{
    return m_maximized;
}

void MXTitleBar::hideTitle(bool hide)
{
    if (hide == m_titleHidden)
        return;
    // Set before the height changes, because the resize that follows makes adjustControl read this
    // flag.
    m_titleHidden = hide;
    // In the hidden state adjustControl starts the strip at m_reservedHeight, which leaves it
    // exactly m_tabBarTop high: with 6 and 30 the bar is 36 high and the strip takes 36 - 6 = 30.
    m_height = hide ? m_reservedHeight + m_tabBarTop : themeInt("MXTitleBar.Height");
    setFixedHeight(m_height);
    repaint();
}

int MXTitleBar::getTitleReservedHeight()
{
    return m_reservedHeight;
}

int MXTitleBar::calcTitleHeight()
{
    return m_height;
}

// The buttons fill cells of 26 scaled pixels, counted leftwards from the right edge. For a width
// of 800 and no scaling they start at 774 (close), 748 (maximise or restore) and 722 (minimise).
// The area rectangles serve clicks and highlights, the smaller icon rectangles only painting.
void MXTitleBar::adjustControl()
{
    const int W = width();
    const int H = height();
    const int stripTop = m_titleHidden ? m_reservedHeight : m_tabBarTop;
    m_naviBar->move(0, stripTop);
    m_naviBar->resize(W, H - stripTop);

    auto px = [](int value) { return MXUtil_scalePixel(value); };
    m_closeArea = QRect(W - px(26), 0, px(26), px(26));
    m_closeIcon = QRect(W - px(18), px(8), px(10), px(10));
    m_restoreArea = QRect(W - px(52), 0, px(26), px(26));
    m_restoreIcon = QRect(W - px(47), px(5), px(15), px(15));
    m_maximizeIcon = QRect(W - px(44), px(8), px(10), px(10));
    m_minArea = QRect(W - px(78), 0, px(26), px(26));
    m_minIcon = QRect(W - px(71), px(12), px(10), px(3));
}

MXTitleBar::Area MXTitleBar::areaAt(const QPoint &pos) const
{
    if (m_closeArea.contains(pos))
        return Area::Close;
    if (m_restoreArea.contains(pos))
        return Area::Restore;
    if (m_minArea.contains(pos))
        return Area::Minimise;
    return Area::None;
}

void MXTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (m_titleHidden)
        return;
    // Recorded before the drag conditions are tested, because the release compares against it even
    // when no drag starts.
    m_pressedArea = areaAt(event->pos());
    // A drag needs a left press on the bare caption of a window that is not maximised; the top two
    // pixel rows, y = 0 and 1, never start one.
    if (event->pos().y() < 2 || event->button() != Qt::LeftButton || m_maximized || m_pressedArea != Area::None)
        return;
    QWidget *top = window();
    if (!top)
        return;
    m_dragging = true;
    m_pressPos = event->globalPos();
    m_windowPosAtPress = top->frameGeometry().topLeft();
}

void MXTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Ended ahead of the hidden-title test, so a title hidden in mid-drag cannot leave m_dragging
    // set. The position is announced even when the pointer never moved.
    if (m_dragging) {
        m_dragging = false;
        emit needSaveWindowPos(window()->pos());
    }
    // Taken and cleared at once, so that a release with no recorded press fires nothing.
    const Area pressed = m_pressedArea;
    m_pressedArea = Area::None;
    if (m_titleHidden)
        return;
    // A press slid from one caption button onto another fires neither.
    const Area released = areaAt(event->pos());
    if (released == Area::None || released != pressed)
        return;
    switch (released) {
    case Area::Close:
        emit closeBtnClicked();
        break;
    case Area::Restore:
        emit restoreBtnClicked();
        break;
    case Area::Minimise:
        emit minBtnClicked();
        break;
    case Area::None:
        break;
    }
}

// Qt delivers the second press of a double-click here instead of to mousePressEvent, so it starts
// no drag.
void MXTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_titleHidden)
        return;
    // The release that follows a double-click belongs to it.
    m_pressedArea = areaAt(event->pos());
    if (m_maximized)
        emit needShowNormal();
    else
        emit needShowMaxizied();
}

void MXTitleBar::dragTo(QPoint global)
{
    QScreen *screen = screenFor(global);
    if (screen) {
        const QRect area = screen->availableGeometry();
        // With an available area of 1920 by 1040 at (0, 0), a pointer at (2500, 1060) is held at
        // (1920, 1040).
        if (!area.contains(global)) {
            // Held on the available area, at most one pixel beyond its right
            // and bottom edges, so that the caption stays within reach.
            global.setX(qBound(area.left(), global.x(), area.left() + area.width()));
            global.setY(qBound(area.top(), global.y(), area.top() + area.height()));
            // The pointer itself is moved as well, so it keeps its place on the caption instead of
            // running ahead of the window.
            QCursor::setPos(global);
        }
    }
    // Computed from the positions saved at the press, so rounding or skipped moves do not add up.
    // Pressed at (500, 10) with the window at (400, 0), a pointer at (530, 25) puts the window at
    // (430, 15).
    window()->move(global - m_pressPos + m_windowPosAtPress);
}

void MXTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && !m_titleHidden) {
        dragTo(event->globalPos());
        return;
    }
    const QPoint pos = event->pos();
    const bool close = m_closeArea.contains(pos);
    const bool restore = m_restoreArea.contains(pos);
    const bool minimise = m_minArea.contains(pos);
    // Repaints only when a highlight changes, not for each move across the caption.
    if (close == m_closeHovered && restore == m_restoreHovered && minimise == m_minHovered)
        return;
    m_closeHovered = close;
    m_restoreHovered = restore;
    m_minHovered = minimise;
    repaint();
}

void MXTitleBar::leaveEvent(QEvent *)
{
    // No move event follows once the pointer is outside, so a lit button would stay lit without
    // this reset.
    if (!m_closeHovered && !m_restoreHovered && !m_minHovered)
        return;
    m_closeHovered = m_restoreHovered = m_minHovered = false;
    repaint();
}

void MXTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const int W = width();
    const int H = height();
    QLinearGradient gradient(0, 0, W, H);
    gradient.setColorAt(0, m_gradient1);
    gradient.setColorAt(1, m_gradient2);
    painter.setPen(Qt::transparent);
    painter.fillRect(QRect(0, 0, W, H), gradient);
    if (m_titleHidden)
        return;

    QFont titleFont(m_titleFontName);
    // QFont refuses a pixel size of 0 or less, and 0 is what a missing theme yields.
    titleFont.setPixelSize(qMax(1, m_titlePixelSize));
    painter.setFont(titleFont);
    painter.setPen(m_titleColor);
    const int left = MXUtil_scalePixel(20);
    // Leaves 20 scaled pixels free at the left edge and before the minimise button: for a width of
    // 800 and no scaling the title gets 722 - 20 - 20 = 682 pixels, and a longer one loses its
    // middle.
    const QRect titleRect(left, 0, m_minArea.left() - MXUtil_scalePixel(20) - left, m_tabBarTop);
    const QString title = painter.fontMetrics().elidedText(windowTitle(), Qt::ElideMiddle, titleRect.width());
    painter.drawText(titleRect, Qt::AlignCenter, title);

    // Highlights are painted before the icons, which stay on top, and at about half opacity, so
    // the gradient shows through.
    if (m_closeHovered)
        painter.fillRect(m_closeArea, QColor(255, 0, 0, 128));
    if (m_restoreHovered)
        painter.fillRect(m_restoreArea, QColor(255, 255, 255, 128));
    if (m_minHovered)
        painter.fillRect(m_minArea, QColor(255, 255, 255, 128));

    painter.drawPixmap(m_closeIcon, mxThemePixmap(QStringLiteral("close.png")));
    if (m_maximized)
        painter.drawPixmap(m_restoreIcon, mxThemePixmap(QStringLiteral("restore.png")));
    else
        painter.drawPixmap(m_maximizeIcon, mxThemePixmap(QStringLiteral("maximize.png")));
    painter.drawPixmap(m_minIcon, mxThemePixmap(QStringLiteral("min.png")));
}

void MXTitleBar::resizeEvent(QResizeEvent *)
{
    adjustControl();
}

void MXTitleBar::showEvent(QShowEvent *)
{
    repaint();
}
