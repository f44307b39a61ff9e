/*
 * Turns pointer events into smoothed strokes and paints them in a worker thread. A press opens a
 * stroke, and each move or release replays all its points through the handwriting library, whose
 * callbacks build one outline and end in draw(). draw() copies what a run needs into a job and
 * starts the thread; drawFinished() publishes the picture and starts another run if one was asked
 * for meanwhile. Only the release's replay also records path text and points. The job and the work
 * pictures are shared with the thread, so the GUI side touches them only between runs.
 */
#include "MXPenInput.h"

#include "MXDocAnnotManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXScale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabletEvent>

namespace {

// Thirteen elements make one piece of an outline: a move-to and four curves
// of three elements each.
const int kPieceElements = 13;
// The tail of a growing stroke that the smoothing may still change: the
// last pieces are painted on every run, the head once.
const int kUnstableTail = 200;
// Counted from the latest release; a press on a page stops the count, so strokes that follow each
// other quickly are committed together.
const int kCommitDelayMs = 1000;

// The library's callbacks are plain functions; `user` is the `this` that the constructor passed to
// ovSetLineListener().
MXPenInput *self(void *user)
{
    return static_cast<MXPenInput *>(user);
}

} // namespace

MXPenInput::MXPenInput(MXDocViewScene *view)
    : QThread(view), m_view(view)
{
    // Kept as a member so that the address given to the library stays valid as long as this object
    // lives.
    m_listener = ovLineListener{&MXPenInput::onStrokeBeginning, &MXPenInput::onPreparePath,
                                &MXPenInput::onAddMoveTo, &MXPenInput::onAddBezierPath,
                                &MXPenInput::onClosePath, &MXPenInput::onFillPath,
                                &MXPenInput::onStrokeEnd, nullptr};
    ovCreateHandwriting(&m_pen);
    ovSetPenWidth(m_pen, 5.0f);
    if (m_pen)
        ovSetLineListener(m_pen, &m_listener, this);
    // With the winding rule, overlapping pieces of an outline fill solid; the default odd-even
    // rule would leave holes where they cross.
    m_current.setFillRule(Qt::WindingFill);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kCommitDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &MXPenInput::strokesIdle);
    // This object belongs to the GUI thread while finished() is emitted from the worker, so the
    // call is queued and drawFinished() runs on the GUI thread.
    connect(this, &QThread::finished, this, &MXPenInput::drawFinished);
}

MXPenInput::~MXPenInput()
{
    // A run still uses the members, and destroying a QThread that is running aborts the program.
    wait();
    ovFreeHandwriting(m_pen);
}

// ---- input (GUI thread) -----------------------------------------------------

void MXPenInput::mousePressEvent(QMouseEvent *event)
{
    // m_tablet is not reset once set, so mouse events that accompany pen events do not draw the
    // stroke a second time.
    if (!m_tablet)
        handlePressEvent(event->pos(), 0.5f);
}

void MXPenInput::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_tablet)
        handleMoveEvent(event->pos(), 1.0f);
}

void MXPenInput::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tablet)
        handleReleaseEvent(event->pos(), 0.0f);
}

void MXPenInput::tabletEvent(QTabletEvent *event)
{
    m_tablet = true;
    const float pressure = float(event->pressure());
    switch (event->type()) {
    case QEvent::TabletPress:
        handlePressEvent(event->pos(), pressure);
        break;
    case QEvent::TabletMove:
        handleMoveEvent(event->pos(), pressure);
        break;
    case QEvent::TabletRelease:
        handleReleaseEvent(event->pos(), pressure);
        break;
    default:
        break;
    }
}

// Starts a stroke if the point lies on a page; page numbers count from 1, and m_page is 0 until
// the first stroke.
void MXPenInput::handlePressEvent(QPoint pos, float pressure)
{
    m_stroke.clear();
    MXDocument *doc = m_view->getDoc();
    const int page = m_view->getPageNoByPos(pos);
    if (!doc || page <= 0)
        return;
    // Strokes of another page are committed first: one annotation, one page.
    if (page != m_page && m_page > 0)
        emit strokesIdle();
    // Set only after strokesIdle(), whose receiver may read pageNo() for the old strokes and call
    // clear(). Since clear() keeps m_page, that signal can also come when nothing is left to
    // commit.
    m_page = page;
    m_pressed = true;
    m_stroke.append({pos, pressure});
    // An empty place for this stroke, which onCustomFillPath() overwrites on every replay, so the
    // list holds one outline per stroke.
    m_outlines.append(QPainterPath());
    // Widths are page units in the style, view pixels here.
    MXDocAnnotManager *annots = doc->getAnnotManager();
    // A line width of 2 at scale 1.5 gives a pen 3 pixels wide. Without a style the pen keeps its
    // last width.
    if (const stAnnotation *style = annots ? annots->getAnnotationArg() : nullptr)
        ovSetPenWidth(m_pen, float(style->lineWidth) * doc->getScale());
    m_timer.stop();
}

void MXPenInput::handleMoveEvent(QPoint pos, float pressure)
{
    if (!m_pressed)
        return;
    m_stroke.append({pos, pressure});
    replay(false, pos, pressure);
}

// The release point is not added to m_stroke; it reaches the library through ovLineUp() alone.
void MXPenInput::handleReleaseEvent(QPoint pos, float pressure)
{
    if (m_pressed) {
        m_pressed = false;
        // Only the release's outline is the stroke's final one: it alone is
        // recorded as text and points.
        m_outlinePending = true;
        replay(true, pos, pressure);
        m_outlinePending = false;
    } else {
        m_stroke.clear();
    }
    m_timer.start();
}

// The last point becomes the release point, so it is taken off first and not fed twice: points A,
// B, C replay as down A, move B, up C. A single point stays in the list, because replay() needs a
// first one, and serves as both down and up.
void MXPenInput::finishStroke()
{
    if (!m_pressed)
        return;
    StrokePoint last = m_stroke.last();
    if (m_stroke.size() >= 2)
        m_stroke.removeLast();
    handleReleaseEvent(last.pos, last.pressure);
}

// Nothing is redrawn here; the next replay builds the outline from the moved points. Outlines of
// finished strokes are not moved.
void MXPenInput::shiftStroke(QPoint delta)
{
    for (StrokePoint &point : m_stroke)
        point.pos += delta;
}

// m_stroke must not be empty. The cost grows with the square of the stroke's length: 100 moves
// feed 1 + 2 + ... + 100 = 5050 move points. `pos` and `pressure` count only for a release.
void MXPenInput::replay(bool release, QPoint pos, float pressure)
{
    // The whole stroke goes through the smoother again: its smoothing looks
    // ahead, so earlier parts of the outline move while the stroke grows.
    const StrokePoint &first = m_stroke.first();
    ovLineDown(m_pen, float(first.pos.x()), float(first.pos.y()), first.pressure);
    for (int i = 1; i < m_stroke.size(); ++i)
        ovLineMove(m_pen, false, float(m_stroke[i].pos.x()), float(m_stroke[i].pos.y()), m_stroke[i].pressure);
    if (release)
        ovLineUp(m_pen, false, float(pos.x()), float(pos.y()), pressure);
    ovInvalidate(m_pen);
}

// ---- outline callbacks (GUI thread, inside replay) -----------------------

void MXPenInput::onStrokeBeginning(void *)
{
}

void MXPenInput::onPreparePath(void *user)
{
    self(user)->onCustomPreparePath();
}

void MXPenInput::onAddMoveTo(float x, float y, void *user)
{
    self(user)->onCustomAddMoveTo(x, y);
}

void MXPenInput::onAddBezierPath(float x1, float y1, float x2, float y2, float x3, float y3, void *user)
{
    self(user)->onCustomAddBezierPath(x1, y1, x2, y2, x3, y3);
}

void MXPenInput::onClosePath(void *)
{
}

void MXPenInput::onFillPath(void *user)
{
    self(user)->onCustomFillPath();
}

void MXPenInput::onStrokeEnd(void *)
{
}

void MXPenInput::onCustomPreparePath()
{
    // A new path comes with the odd-even rule, so the fill rule has to be set again.
    m_current = QPainterPath();
    m_current.setFillRule(Qt::WindingFill);
}

// The screen path takes viewport pixels on every replay; the text is written only while
// m_outlinePending is set, or each move would add another version of the stroke.
void MXPenInput::onCustomAddMoveTo(float x, float y)
{
    m_current.moveTo(x, y);
    takeInDirty(x, y);
    if (!m_outlinePending)
        return;
    recordPoint(x, y);
    const QPointF at = m_pagePoints.last();
    m_pathText += QStringLiteral("M %1 %2 ").arg(at.x()).arg(at.y());
}

void MXPenInput::onCustomAddBezierPath(float x1, float y1, float x2, float y2, float x3, float y3)
{
    // A Bézier curve stays within the hull of its start, control and end points, so taking in
    // their extremes covers the whole curve. The start was taken in with the element before.
    m_current.cubicTo(x1, y1, x2, y2, x3, y3);
    takeInDirty(qMin(qMin(x1, x2), x3), qMin(qMin(y1, y2), y3));
    takeInDirty(qMax(qMax(x1, x2), x3), qMax(qMax(y1, y2), y3));
    if (!m_outlinePending)
        return;
    recordPoint(x1, y1);
    recordPoint(x2, y2);
    recordPoint(x3, y3);
    // The three calls above appended exactly one page point each, so the last three entries are
    // this curve's.
    const int n = m_pagePoints.size();
    const QPointF c1 = m_pagePoints[n - 3];
    const QPointF c2 = m_pagePoints[n - 2];
    const QPointF end = m_pagePoints[n - 1];
    // QString::arg(double) writes as "%g" does, whatever the locale.
    m_pathText += QStringLiteral("B %1 %2 %3 %4 %5 %6 ")
                      .arg(c1.x())
                      .arg(c1.y())
                      .arg(c2.x())
                      .arg(c2.y())
                      .arg(end.x())
                      .arg(end.y());
}

void MXPenInput::onCustomFillPath()
{
    if (!m_outlines.isEmpty())
        m_outlines.last() = m_current;
    draw();
}

// Converts to page units at once, while the view still has the scroll position and zoom at which
// the point was drawn.
void MXPenInput::recordPoint(float x, float y)
{
    m_outlinePoints.append(QPoint(int(x), int(y)));
    m_pagePoints.append(m_view->clientViewPosTophysicalPagePos(m_page, QPointF(x, y)));
}

// Grows one box over all strokes since the last clear(). Points (12.7, 30.2) and (9.9, 41.0) give
// x from 9 to 12 and y from 30 to 41.
void MXPenInput::takeInDirty(float x, float y)
{
    // A bound of exactly 0 counts as unset.
    const int ix = int(x);
    const int iy = int(y);
    if (m_minX == 0 || m_minX > ix)
        m_minX = ix;
    if (m_maxX == 0 || m_maxX < ix)
        m_maxX = ix;
    if (m_minY == 0 || m_minY > iy)
        m_minY = iy;
    if (m_maxY == 0 || m_maxY < iy)
        m_maxY = iy;
}

// ---- what the view reads ------------------------------------------------------

QString MXPenInput::pathToString() const
{
    return m_pathText;
}

// Control points count too, so the box can be somewhat larger than the visible curve. Without
// points it is a null rectangle.
QRectF MXPenInput::pageRect() const
{
    if (m_pagePoints.isEmpty())
        return QRectF();
    qreal left = m_pagePoints.first().x();
    qreal right = left;
    qreal top = m_pagePoints.first().y();
    qreal bottom = top;
    for (const QPointF &p : m_pagePoints) {
        left = qMin(left, p.x());
        right = qMax(right, p.x());
        top = qMin(top, p.y());
        bottom = qMax(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRect MXPenInput::pathRect() const
{
    QRect box;
    // Each point counts as one pixel, since uniting with a rectangle of no size would leave the
    // box unchanged.
    for (const QPoint &p : m_outlinePoints)
        box |= QRect(p, QSize(1, 1));
    return box;
}

int MXPenInput::pageNo() const
{
    return m_page;
}

bool MXPenInput::isHandWriting() const
{
    return !m_stroke.isEmpty();
}

bool MXPenInput::isPressed() const
{
    return m_pressed;
}

QImage MXPenInput::getHWComPixmap() const
{
    return m_shown;
}

QVector<QPainterPath> MXPenInput::getPath() const
{
    return m_outlines;
}

// Waits first, since a run reads the job and writes the pictures reset below. Its queued
// drawFinished() may still arrive later; it finds an empty job and returns.
void MXPenInput::clear()
{
    wait();
    // Left set, it would make the next draw() take the emptied m_pending instead of the new
    // outlines.
    m_renderRequested = false;
    m_timer.stop();
    m_pressed = false;
    m_stroke.clear();
    m_outlinePoints.clear();
    m_pagePoints.clear();
    m_outlines.clear();
    m_pending.clear();
    m_minX = m_minY = m_maxX = m_maxY = 0;
    m_pathText.clear();
    onCustomPreparePath();
    // Nothing is held while no stroke is pending.
    m_shown = QImage();
    QMutexLocker locker(&m_renderLock);
    m_work = QImage();
    m_render = QImage();
    m_job = RenderJob();
    m_lastDrawn = -1;
    m_firstUnfinished = 0;
}

// ---- rendering -------------------------------------------------------------------

MXPenInput::RenderJob MXPenInput::makeJob(const QVector<QPainterPath> &outlines) const
{
    // Collects everything a run needs from the view and the document, so that the worker thread
    // touches neither.
    RenderJob job;
    job.outlines = outlines;
    // Painted opaque: overlapping pieces and strokes must not darken; the
    // view lays the picture on with the colour's own alpha.
    MXDocument *doc = m_view->getDoc();
    MXDocAnnotManager *annots = doc ? doc->getAnnotManager() : nullptr;
    const stAnnotation *style = annots ? annots->getAnnotationArg() : nullptr;
    job.colour = style ? style->strokeColor : QColor(Qt::red);
    job.colour.setAlpha(255);
    const QPoint scroll(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
    // From scrolled content to viewport coordinates: a page starting at 1200 with the scroll bar
    // at 1000 is clipped from 200.
    job.clip = m_view->getPageArea(m_page).translated(-scroll);
    job.size = m_view->viewport()->size();
    return job;
}

void MXPenInput::draw()
{
    // Later requests overwrite m_pending, so one more run with the newest outlines serves them
    // all.
    if (isRunning()) {
        m_renderRequested = true;
        m_pending = m_outlines;
        return;
    }
    RenderJob job = makeJob(m_renderRequested ? m_pending : m_outlines);
    m_renderRequested = false;
    m_pending.clear();
    {
        QMutexLocker locker(&m_renderLock);
        m_job = std::move(job);
        // A picture of another size is useless, so the two progress marks go back with it and the
        // next run paints every outline from its start.
        if (m_work.isNull() || m_work.size() != m_job.size) {
            m_work = QImage();
            m_lastDrawn = -1;
            m_firstUnfinished = 0;
        }
    }
    // Called after the lock is released, with the job complete, because run() takes the same lock
    // at once.
    start();
}

// Copies elements `first` up to but not including `stop`. QPainterPath stores a curve as three
// elements in a row, which must be copied together; callers start at a piece's move-to.
QPainterPath MXPenInput::pathFrom(const QPainterPath &outline, int first, int stop) const
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    int i = qMax(first, 0);
    while (i < stop) {
        const QPainterPath::Element e = outline.elementAt(i);
        if (e.type == QPainterPath::CurveToElement && i + 2 < outline.elementCount()) {
            path.cubicTo(e, outline.elementAt(i + 1), outline.elementAt(i + 2));
            i += 3;
            continue;
        }
        if (e.type == QPainterPath::MoveToElement)
            path.moveTo(e);
        else if (e.type == QPainterPath::LineToElement)
            path.lineTo(e);
        ++i;
    }
    return path;
}

// m_lastDrawn is the last element already in m_work of outline m_firstUnfinished, or -1 for none.
void MXPenInput::paintStable(const RenderJob &job)
{
    QPainter painter(&m_work);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(job.clip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(job.colour);
    const int count = job.outlines.size();
    // Finished strokes go into the work picture once.
    for (int i = m_firstUnfinished; i < count - 1; ++i) {
        const QPainterPath &outline = job.outlines.at(i);
        // Only the outline that was growing in the last run can have its head painted already;
        // later ones start at 0.
        const int from = i == m_firstUnfinished ? m_lastDrawn + 1 : 0;
        painter.drawPath(pathFrom(outline, from, outline.elementCount()));
        m_lastDrawn = -1;
    }
    // The head of a long stroke no longer changes: into the work picture
    // too, up to the start of its last five pieces.
    const QPainterPath &last = job.outlines.last();
    const int elements = last.elementCount();
    // 390 elements are 30 pieces, so stop is 25 * 13 = 325: elements 0 to 324 are painted and
    // m_lastDrawn becomes 324. The next batch waits until more than 524 elements exist. Under six
    // pieces stop is not above 0 and nothing is painted.
    const int stop = (elements / kPieceElements - 5) * kPieceElements;
    if (elements - m_lastDrawn > kUnstableTail && stop > m_lastDrawn + 1) {
        painter.drawPath(pathFrom(last, m_lastDrawn + 1, stop));
        m_lastDrawn = stop - 1;
    }
    m_firstUnfinished = count - 1;
}

// Holds the lock for the whole run. The finished parts gather in m_work, so a long stroke costs
// little more per run than its tail.
void MXPenInput::run()
{
    QMutexLocker locker(&m_renderLock);
    const RenderJob &job = m_job;
    if (job.outlines.isEmpty() || job.size.isEmpty())
        return;
    if (m_work.isNull()) {
        m_work = QImage(job.size, QImage::Format_ARGB32_Premultiplied);
        m_work.fill(Qt::transparent);
    }
    paintStable(job);
    // The changing tail is painted on a copy, anew each run.
    m_render = m_work.copy();
    QPainter painter(&m_render);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(job.clip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(job.colour);
    const QPainterPath &last = job.outlines.last();
    painter.drawPath(pathFrom(last, m_lastDrawn + 1, last.elementCount()));
}

void MXPenInput::drawFinished()
{
    // finished() comes just before the thread's end.
    wait();
    {
        QMutexLocker locker(&m_renderLock);
        // A run that a clear() overtook has nothing to hand over.
        if (m_job.outlines.isEmpty())
            return;
        m_shown = m_render;
    }
    const int s = MXUtil_scalePixel(10);
    // The margin covers the fractions cut off in takeInDirty() and the soft edge of antialiasing.
    m_view->viewport()->update(QRect(QPoint(m_minX - s, m_minY - s), QPoint(m_maxX + s, m_maxY + s)));
    if (m_renderRequested)
        draw();
}
