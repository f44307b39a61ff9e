#include "MXDocViewAnnot.h"

#include "MXDocAnnotManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXNoteBoxCtrl.h"
#include "MXScale.h"
#include "MXTextEditCtrl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>

namespace {

bool isPolygonKind(int kind)
{
    return kind == ANNOT_POLYGON || kind == ANNOT_POLYLINE || kind == ANNOT_CLOUD;
}

// Kinds whose corners are clamped to the page rather than cut at its edge.
bool isClampedKind(int kind)
{
    return kind == ANNOT_RECT || kind == ANNOT_ELLIPSE || kind == ANNOT_TEXT;
}

bool isTextKind(int kind)
{
    return kind == ANNOT_TEXT || kind == ANNOT_NOTE_BOX;
}

QPoint clampInto(const QPoint &p, const QRect &r)
{
    return QPoint(std::min(std::max(p.x(), r.left()), r.right()), std::min(std::max(p.y(), r.top()), r.bottom()));
}

} // namespace

MXDocViewAnnot::MXDocViewAnnot(MXDocViewScene *view)
    : QObject(view), m_view(view)
{
    if (m_view) {
        // The kept shape goes once the page shows the new annotation.
        connect(m_view, &MXDocViewScene::renderIdle, this, [this]() {
            if (m_kept.page == 0)
                return;
            dropKept();
            m_view->viewport()->update();
        });
    }
}

MXDocViewAnnot::~MXDocViewAnnot()
{
    delete m_inkPath;
    delete m_noteBox;
    // The editor is the view's child; a view that loads another document
    // gets a new tool with a new editor.
    delete m_textEdit;
    dropKept();
}

MXTextEditCtrl *MXDocViewAnnot::textEditor() const
{
    // The editor and its note box are built when a text box is first
    // placed: most documents are opened for reading, and building them
    // with every view was a good part of the time to the first page.
    if (!m_textEdit) {
        m_textEdit = new MXTextEditCtrl(m_view);
        m_textEdit->hide();
        m_noteBox = new MXNoteBoxCtrl(m_textEdit);
    }
    return m_textEdit;
}

MXNoteBoxCtrl *MXDocViewAnnot::noteBox() const
{
    textEditor();
    return m_noteBox;
}

bool MXDocViewAnnot::editingText() const
{
    return m_textEdit && !m_textEdit->isHidden();
}

void MXDocViewAnnot::hideTextEditor()
{
    if (!m_textEdit)
        return;
    m_textEdit->hide();
    m_noteBox->clearData();
    // Clearing readies the editor for the next box and gives its text area
    // the focus: hidden, it would swallow every key typed next (the next
    // box's first key among them).  The keys go to the page view again.
    QWidget *focus = QApplication::focusWidget();
    if (focus && m_textEdit->isAncestorOf(focus) && m_view)
        m_view->setFocus(Qt::OtherFocusReason);
}

MXDocAnnotManager *MXDocViewAnnot::manager() const
{
    MXDocument *doc = m_view ? m_view->getDoc() : nullptr;
    return doc ? doc->getAnnotManager() : nullptr;
}

stAnnotation *MXDocViewAnnot::style() const
{
    MXDocAnnotManager *annots = manager();
    return annots ? annots->getAnnotationArg() : nullptr;
}

float MXDocViewAnnot::zoom() const
{
    MXDocument *doc = m_view ? m_view->getDoc() : nullptr;
    return doc ? doc->getScale() : 1.0f;
}

int MXDocViewAnnot::rotation() const
{
    MXDocument *doc = m_view ? m_view->getDoc() : nullptr;
    return doc ? ((doc->getRotate() % 360) + 360) % 360 : 0;
}

void MXDocViewAnnot::notePlacement()
{
    m_pointsZoom = zoom();
    m_pointsRotation = rotation();
    m_placedOnPaper.clear();
    for (const QPoint &p : qAsConst(m_points))
        m_placedOnPaper.append(m_view->viewPagePosTophysicalPagePos(m_page, QPointF(p)));
}

void MXDocViewAnnot::followView()
{
    // A box placed on the page turned otherwise turns with it and keeps its
    // place on the paper.
    if (rotation() != m_pointsRotation && m_placedOnPaper.size() == m_points.size() && m_page > 0) {
        for (int i = 0; i < m_points.size(); ++i)
            m_points[i] = m_view->physicalPagePosToviewPagePos(m_page, m_placedOnPaper.at(i)).toPoint();
        m_pointsZoom = zoom();
        m_pointsRotation = rotation();
        return;
    }
    // Points taken at another zoom are brought to the current one.
    const float z = zoom();
    if (m_pointsZoom > 0 && z != m_pointsZoom) {
        const double ratio = double(z) / double(m_pointsZoom);
        for (QPoint &p : m_points)
            p = QPoint(qRound(p.x() * ratio), qRound(p.y() * ratio));
        m_pointsZoom = z;
    }
}

QPoint MXDocViewAnnot::scroll() const
{
    return QPoint(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
}

QPoint MXDocViewAnnot::pageViewPoint(int page, const QPoint &viewportPos) const
{
    return viewportPos + scroll() - m_view->getPageArea(page).topLeft();
}

QPoint MXDocViewAnnot::toViewport(const QPoint &point) const
{
    return point + m_view->getPageArea(m_page).topLeft() - scroll();
}

QPoint MXDocViewAnnot::toPhysical(const QPoint &point) const
{
    const QPointF p = m_view->viewPagePosTophysicalPagePos(m_page, QPointF(point));
    return QPoint(qRound(p.x()), qRound(p.y()));
}

void MXDocViewAnnot::clearAnnotPoints()
{
    m_page = 0;
    m_awaitingVertex = true;
    m_points.clear();
    m_placedOnPaper.clear();
    delete m_inkPath;
    m_inkPath = nullptr;
}

void MXDocViewAnnot::mousePressEvent(QMouseEvent *event)
{
    stAnnotation *current = style();
    if (!current)
        return;
    const int kind = current->type;
    if (event->button() != Qt::LeftButton) {
        cancel(event, kind);
        return;
    }
    delete m_inkPath;
    m_inkPath = nullptr;
    if (!m_view->getDoc())
        return;
    if (kind >= ANNOT_PEN && kind <= ANNOT_ARROW)
        m_points.clear();
    const int page = m_view->getPageNoByPos(event->pos());
    if (page < 1)
        return;
    if (kind == ANNOT_TEXT && editingText()) {
        commitText();
        return;
    }
    if (kind == ANNOT_NOTE_BOX) {
        if (m_drawing) {
            placeNoteBox();
            return;
        }
        if (editingText()) {
            commitText();
            return;
        }
    }
    if (isPolygonKind(kind) && m_page != 0 && page != m_page)
        return;
    startOrContinue(kind, page, event->pos());
    // The box's outline shows at once, beside the tip, and follows the
    // pointer until the click that places it: the user sees where to click.
    if (kind == ANNOT_NOTE_BOX && m_points.size() == 1)
        m_points.append(m_points.first() + QPoint(MXUtil_scalePixel(20), MXUtil_scalePixel(20)));
}

bool MXDocViewAnnot::keyPressEvent(QKeyEvent *event)
{
    stAnnotation *current = style();
    if (!current || current->type != ANNOT_NOTE_BOX || !m_drawing || m_points.size() < 2
        || editingText())
        return false;
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    placeNoteBox();
    QTextEdit *area = textEditor()->textArea();
    area->setFocus(Qt::OtherFocusReason);
    QKeyEvent typed(event->type(), event->key(), event->modifiers(), text, event->isAutoRepeat(),
        ushort(event->count()));
    QCoreApplication::sendEvent(area, &typed);
    return true;
}

void MXDocViewAnnot::cancel(QMouseEvent *event, int kind)
{
    // A right click ends a drag as a release would; a polygon under way
    // goes on.
    if (m_drawing && isPolygonKind(kind))
        return;
    if (m_drawing) {
        mouseReleaseEvent(event);
        m_drawing = false;
    }
    hideTextEditor();
    clearAnnotPoints();
    emit annotFinished();
}

void MXDocViewAnnot::startOrContinue(int kind, int page, const QPoint &viewportPos)
{
    if (!m_drawing)
        m_pointsZoom = zoom();
    m_page = page;
    m_drawing = true;
    const QPoint p = pageViewPoint(page, viewportPos);
    if (isPolygonKind(kind)) {
        if (m_awaitingVertex)
            m_points.append(p);
        else if (!m_points.isEmpty())
            m_points.last() = p;
        m_awaitingVertex = true;
        return;
    }
    m_points.append(p);
    if (kind == ANNOT_PEN) {
        m_inkPath = new QPainterPath;
        m_inkPath->moveTo(viewportPos);
    }
}

void MXDocViewAnnot::mouseMoveEvent(QMouseEvent *event)
{
    stAnnotation *current = style();
    if (!current || !m_drawing || !m_view->getDoc())
        return;
    const int kind = current->type;
    if (kind == ANNOT_ARROW && m_view->getPageNoByPos(event->pos()) < 1)
        return;
    const QPoint p = pageViewPoint(m_page, event->pos());
    if (kind == ANNOT_PEN) {
        m_points.append(p);
        if (m_inkPath)
            m_inkPath->lineTo(event->pos());
    } else if (isPolygonKind(kind)) {
        if (m_awaitingVertex) {
            m_points.append(p);
            m_awaitingVertex = false;
        } else if (!m_points.isEmpty()) {
            m_points.last() = p;
        }
    } else if (m_points.size() == 1) {
        m_points.append(p);
    } else if (m_points.size() > 1) {
        m_points[1] = p;
    }
    m_view->viewport()->update();
}

void MXDocViewAnnot::mouseReleaseEvent(QMouseEvent *event)
{
    stAnnotation *current = style();
    if (!current || !m_drawing || !m_view->getDoc())
        return;
    const int kind = current->type;
    const QPoint p = pageViewPoint(m_page, event->pos());
    if (kind == ANNOT_PEN) {
        m_points.append(p);
        if (m_inkPath)
            m_inkPath->lineTo(event->pos());
    } else if (kind == ANNOT_NOTE_BOX) {
        // The box's corner follows moves only: a click leaves it beside
        // the tip.
    } else if (!isPolygonKind(kind)) {
        if (m_points.size() == 1)
            m_points.append(p);
        else if (m_points.size() > 1)
            m_points[1] = p;
    }
    const int page = m_page;
    if (kind >= ANNOT_PEN && kind <= ANNOT_ARROW)
        annotationEnd();
    if (kind == ANNOT_PRINT_MASK || kind == ANNOT_DISPLAY_MASK)
        m_view->setMaskAnnotVisible(enAnnotType(kind), true);
    m_view->updateView(page);
    if (kind == ANNOT_TEXT && m_points.size() >= 2) {
        placeTextBox();
        m_drawing = false;
    }
    if (kind >= ANNOT_PEN && kind <= ANNOT_ARROW) {
        clearAnnotPoints();
    } else if (kind == ANNOT_LINK) {
        annotationEnd();
        clearAnnotPoints();
    }
}

void MXDocViewAnnot::mouseDoubleClickEvent(QMouseEvent *event)
{
    stAnnotation *current = style();
    if (!current || !m_drawing || !m_view->getDoc() || event->button() != Qt::LeftButton)
        return;
    if (!isPolygonKind(current->type) || m_view->getPageNoByPos(event->pos()) < 1)
        return;
    const int page = m_page;
    annotationEnd();
    m_view->updateView(page);
    clearAnnotPoints();
    emit annotFinished();
}

void MXDocViewAnnot::annotationEnd()
{
    MXDocAnnotManager *annots = manager();
    stAnnotation *current = annots ? annots->getAnnotationArg() : nullptr;
    if (!current || !m_view->getDoc() || m_page < 1) {
        m_drawing = false;
        return;
    }
    const int kind = current->type;
    const QRect page(QPoint(0, 0), m_view->getPageArea(m_page).size());
    const QRect clip = page & QPolygon(m_points).boundingRect();
    if (clip.isEmpty()) {
        m_drawing = false;
        return;
    }
    QVector<QPoint> result;
    const int n = m_points.size();
    for (int i = 0; i < n; ++i) {
        const QPoint from = m_points.at(i);
        const QPoint to = i + 1 < n ? m_points.at(i + 1) : (n > 1 ? m_points.at(i - 1) : QPoint(0, 0));
        QPoint start;
        QPoint end;
        if (isClampedKind(kind)) {
            start = clampInto(from, clip);
            end = clampInto(to, clip);
        } else {
            // Cut at the page's edges: the edges of the shape's own box
            // have no length for a level or upright line, which would then
            // lose its part on the page.
            getLineRectIntersectPos(from, to, page, start, end);
        }
        // (0, 0) is "no part of the segment on the page".
        if (start == QPoint(0, 0) && !isClampedKind(kind))
            continue;
        result.append(toPhysical(start));
        if (kind == ANNOT_PEN)
            result.append(toPhysical(end));
    }
    if (result.isEmpty()) {
        m_drawing = false;
        return;
    }
    if (kind == ANNOT_NOTE_BOX) {
        const QPoint anchor = result.first();
        const QPoint corner = result.last();
        QPoint edge, elbow, wing1, wing2;
        calcNoteBoxLinePoint(anchor, corner, edge, elbow, wing1, wing2, 1.0f);
        result << QPoint(corner.x() + MXUtil_scalePixel(146), corner.y() + MXUtil_scalePixel(50)) << edge << elbow
               << wing1 << wing2;
    } else if (kind == ANNOT_ARROW) {
        QPoint &tip = result.last();
        tip = QPoint(std::max(tip.x(), 0), std::max(tip.y(), 0));
        // A click without a drag has no direction: no arrow is made.
        if (result.size() < 2 || result.first() == result.last()) {
            m_drawing = false;
            return;
        }
        QPoint wing1, wing2;
        calcArrowPoint(result.last(), result.first(), wing1, wing2, float(current->lineWidth) * 0.5f);
        result << wing1 << wing2;
    }
    m_drawing = false;
    if (kind == ANNOT_LINK) {
        if (result.last() != result.first())
            emit addLinkAnnot(result, m_page);
        return;
    }
    if (annots->addAnnotation(result, m_page) && !isTextKind(kind))
        keepPreview();
}

void MXDocViewAnnot::placeTextBox()
{
    const QRect page = m_view->getPageArea(m_page).translated(-scroll());
    const QPoint first = toViewport(m_points.first());
    const QPoint last = toViewport(m_points.last());
    const QRect box = QRect(first, last).normalized() & page;
    const int w = box.width();
    const int h = box.height();
    if (page.contains(first) && !page.contains(last)) {
        const QPoint moved(first.x() <= last.x() ? first.x() + w : first.x() - w,
                           first.y() <= last.y() ? first.y() + h : first.y() - h);
        const QPoint p = pageViewPoint(m_page, moved);
        m_points.last() = QPoint(std::max(p.x(), 0), std::max(p.y(), 0));
    }
    const float z = zoom();
    textEditor()->setWindowModality(Qt::NonModal);
    m_textEdit->setScale(z);
    m_textEdit->setTextEditSize(w, h);
    m_textEdit->setPosition(box.left(), box.top(), true);
    m_textEdit->show();
    m_textEdit->raise();
    m_textEdit->clearText();
    m_textKind = ANNOT_TEXT;
    if (stAnnotation *started = style())
        m_textStyle = *started;
    notePlacement();
    m_drawing = false;
}

void MXDocViewAnnot::placeNoteBox()
{
    if (m_points.isEmpty())
        return;
    // The box goes where the last move left the pointer, not where this
    // click is, and as a whole on the page.
    const float z = zoom();
    const QRect page = m_view->getPageArea(m_page).translated(-scroll());
    // The box as the editor draws it: at a small zoom the editor keeps a
    // usable least size, taller than the box's own at that zoom, and the
    // text typed there is what the saved box holds.
    textEditor()->setTextEditSize(int(float(MXUtil_scalePixel(146)) * z), int(float(MXUtil_scalePixel(50)) * z));
    const QSize box = m_textEdit->textArea()->minimumSize();
    QPoint corner = toViewport(m_points.last());
    corner.setX(std::max(page.left(), std::min(corner.x(), page.left() + page.width() - box.width())));
    corner.setY(std::max(page.top(), std::min(corner.y(), page.top() + page.height() - box.height())));
    m_points.last() = pageViewPoint(m_page, corner);
    const QPoint anchor = toViewport(m_points.first());
    QPoint edge, elbow, wing1, wing2;
    calcNoteBoxLinePoint(anchor, corner, edge, elbow, wing1, wing2, z);
    textEditor()->setWindowModality(Qt::NonModal);
    m_noteBox->setScale(z);
    m_noteBox->setNoteBoxLinePos(anchor, elbow, edge, wing1, wing2);
    m_textEdit->setPosition(corner.x(), corner.y(), true);
    m_textEdit->setScale(z);
    m_textEdit->show();
    m_textEdit->raise();
    m_textEdit->clearText();
    m_textKind = ANNOT_NOTE_BOX;
    if (stAnnotation *started = style())
        m_textStyle = *started;
    notePlacement();
    m_drawing = false;
    m_view->viewport()->update();
}

void MXDocViewAnnot::commitText()
{
    MXDocAnnotManager *annots = manager();
    stAnnotation *current = annots ? annots->getAnnotationArg() : nullptr;
    const int page = m_page;
    // Another kind picked while typing has replaced the record: the box is
    // still stored with the style it was started with, and the record that
    // was picked is put back afterwards.
    stAnnotation *picked = nullptr;
    if (annots && m_textKind >= 0 && (!current || current->type != m_textKind)) {
        picked = current;
        current = &m_textStyle;
        annots->setAnnotationArg(current);
    }
    if (current && current->type == m_textKind) {
        current->textLines = textEditor()->getTextContet();
        current->bold = m_textEdit->getTextBold();
        current->textColor = m_textEdit->getTextColor();
        current->fontFamily = m_textEdit->getTextFont();
        current->fontSize = m_textEdit->getTextFontSize();
        current->italic = m_textEdit->getTextItalic();
        if (!current->textLines.isEmpty())
            annots->setAnnotationArg(current);
        followView();
        annotationEnd();
    }
    if (picked || current == &m_textStyle)
        annots->setAnnotationArg(picked);
    hideTextEditor();
    clearAnnotPoints();
    m_textKind = -1;
    emit annotFinished();
    if (page > 0)
        m_view->updateView(page);
}

void MXDocViewAnnot::finishedTextAnnot(bool commit)
{
    if (!editingText())
        return;
    // Typed text is never thrown away by a scroll, a zoom or a tool change:
    // a box with text is kept as saving keeps it; an empty one is dropped.
    const bool hasText = !m_textEdit->textArea()->toPlainText().isEmpty();
    if (commit || hasText) {
        commitText();
        return;
    }
    const int page = m_page;
    hideTextEditor();
    clearAnnotPoints();
    m_textKind = -1;
    if (page > 0)
        m_view->updateView(page);
}
