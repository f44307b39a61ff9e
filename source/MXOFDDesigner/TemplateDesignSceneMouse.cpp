// The canvas's mouse tools, arrow-key nudges and painting.

#include "TemplateDesignScene.h"

#include "AddCommand.h"
#include "FieldItem.h"
#include "MXFieldListPanel.h"
#include "MXFieldPropertyPanel.h"
#include "TemplateDesignChildFrame.h"

#include "MXDocument.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

namespace {

// Compares the whole modifier set, so Ctrl held with Shift or Alt counts as no Ctrl. Presses, the
// format painter and the arrow keys all use this one test.
bool exactlyCtrl(const QInputEvent *event)
{
    return event->modifiers() == Qt::ControlModifier;
}

} // namespace

void TemplateDesignScene::mousePressEvent(QMouseEvent *event)
{
    if (isLockScreen() || !getDoc())
        return;
    const int current = tool();
    if (current == MoveTool)
        pressMoveTool(event);
    else if (current == SelectTool) {
        // A press off the pages returns before the selection is touched, so it keeps what was
        // selected.
        if (getPageNoByPos(event->pos()) < 1)
            return;
        clearSelection();
        m_bandStart = event->pos();
        // The overlay draws the band from m_bandStart to m_cursor; setting both here starts it
        // empty instead of stretching it to an older cursor place.
        m_cursor = event->pos();
    } else if (current >= FirstPlacementTool && current <= LastPlacementTool)
        pressPlacementTool(event);
    else if (current == FormatPainterTool)
        pressFormatPainter(event);
}

// A plain field stands for itself. A group counts as chosen when it is itself selected; otherwise
// its last selected member is the choice, or null when it has none. It reads state left by the
// group's own mousePressEvent, so it must run after that.
FieldItem *TemplateDesignScene::pressedChoice(FieldItem *field) const
{
    if (field->typeId() != 8)
        return field;
    if (field->isSelected())
        return field;
    const QList<FieldItem *> members = field->selectedMembers();
    return members.isEmpty() ? nullptr : members.last();
}

// Offers the press to the top-level fields in list order until one takes it. Without Ctrl the
// selection is rebuilt from nothing; with Ctrl the chosen field joins it.
void TemplateDesignScene::pressMoveTool(QMouseEvent *event)
{
    // Handled before the selection is cleared, because the menu acts on the current selection.
    if (event->button() == Qt::RightButton) {
        showContextMenu();
        return;
    }
    const bool ctrl = exactlyCtrl(event);
    if (!ctrl)
        m_selection.clear();
    bool handled = false;
    for (FieldItem *field : qAsConst(m_topLevel)) {
        if (handled) {
            // The press is already taken, so the remaining fields are only deselected; with Ctrl
            // they keep their state.
            if (!ctrl)
                field->setSelected(false);
            continue;
        }
        handled = field->mousePressEvent(event);
        // Groups are left out because pressedChoice still has to read the selected state their own
        // handler set.
        if (!ctrl && field->typeId() != 8)
            field->setSelected(handled);
        if (!handled)
            continue;
        // With no choice nothing enters the selection, but handled stays true, so later fields and
        // the page view do not get the press.
        FieldItem *chosen = pressedChoice(field);
        if (!chosen)
            continue;
        if (chosen->typeId() != 8)
            chosen->setSelected(true);
        showInDocks(chosen);
        // A Ctrl press on a field already selected must not list it twice, or later operations
        // would treat it twice.
        if (!m_selection.contains(chosen))
            m_selection.append(chosen);
    }
    viewport()->update();
    updateWindowRibbons(1);
    if (!handled)
        MXDocViewScene::mousePressEvent(event);
}

void TemplateDesignScene::pressPlacementTool(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        setTool(MoveTool);
        emit fieldEditFinished();
        return;
    }
    // Pages count from 1; a press beside them places nothing and leaves the tool active.
    const int page = getPageNoByPos(event->pos());
    if (page < 1 || page > getDoc()->getPageCount())
        return;
    if (isTemplateRefused()) {
        setTool(MoveTool);
        emit fieldEditFinished();
        refuse(m_templateRefusal);
        return;
    }
    // Tool 11 gives type 0 and tool 18 gives type 7. A type the factory does not make yields null,
    // and the tool stays as it is.
    const int type = tool() - FirstPlacementTool;
    FieldItem *field = FieldItem::createFieldItem(type, this);
    if (!field)
        return;
    connectField(field);
    field->placeAt(page, event->pos().x(), event->pos().y());
    if (type == 7) {
        const QRectF r = field->property(QStringLiteral("Boundary")).toRectF();
        // Type 7 keeps the corner placeAt gave it but always starts 20 by 20.
        field->setProperty(QStringLiteral("Boundary"), QRectF(r.topLeft(), QSizeF(20, 20)));
    }
    // Held in a local because m_nextFieldId can move during setId. Starting from 5, the field gets
    // 5 and the counter ends at 6 whether or not it was raised on the way.
    const int id = m_nextFieldId;
    field->setId(id);
    field->setDefaultDataRef();
    field->setDefaultDataName();
    field->setDefaultTagName();
    field->setSelected(true);
    // The sheet's echo of the new ID may have raised the counter already:
    // raised once, the next field gets the next number.
    m_nextFieldId = qMax(m_nextFieldId, id + 1);
    clearSelection();
    m_selection.append(field);
    // Pushing runs the command's redo at once, so the field is in the store and the lists before
    // the docks show it.
    undoStack()->push(new AddCommand(this, {field}));
    if (getDoc()) {
        setTool(MoveTool);
        showInDocks(field);
        viewport()->update();
        emit fieldEditFinished();
        field->setRecording(true);
    }
}

// Copies the format of the one selected field onto the field pressed. The target then becomes the
// selection, so with Ctrl, which keeps the tool active, it is the source for the next press.
void TemplateDesignScene::pressFormatPainter(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton || m_selection.size() != 1) {
        setTool(MoveTool);
        updateWindowRibbons(1);
        return;
    }
    FieldItem *source = m_selection.first();
    m_selection.clear();
    const bool ctrl = exactlyCtrl(event);
    bool handled = false;
    for (FieldItem *field : qAsConst(m_topLevel)) {
        field->setSelected(false);
        if (handled) {
            if (!ctrl)
                break;
            continue;
        }
        handled = field->applyFormatAt(event, source);
        if (handled) {
            showInDocks(field);
            field->setSelected(true);
            m_selection.append(field);
        }
    }
    if (handled && !ctrl)
        setTool(MoveTool);
    viewport()->update();
    updateWindowRibbons(1);
    if (!handled)
        MXDocViewScene::mousePressEvent(event);
}

void TemplateDesignScene::mouseMoveEvent(QMouseEvent *event)
{
    if (isLockScreen())
        return;
    const int current = tool();
    if (current == MoveTool) {
        bool taken = false;
        // The first field to take the move ends the search; the page view gets it only when none
        // does.
        for (FieldItem *field : qAsConst(m_topLevel)) {
            if (field->mouseMoveEvent(event)) {
                taken = true;
                break;
            }
        }
        viewport()->update();
        if (!taken)
            MXDocViewScene::mouseMoveEvent(event);
    } else if (current == SelectTool || (current >= FirstPlacementTool && current <= LastPlacementTool)) {
        m_cursor = event->pos();
        viewport()->update();
    }
}

void TemplateDesignScene::mouseReleaseEvent(QMouseEvent *event)
{
    if (isLockScreen() || event->button() == Qt::RightButton)
        return;
    const int current = tool();
    if (current == MoveTool) {
        bool taken = false;
        for (FieldItem *field : qAsConst(m_topLevel)) {
            if (field->mouseReleaseEvent(event)) {
                taken = true;
                break;
            }
        }
        if (!taken)
            MXDocViewScene::mouseReleaseEvent(event);
    } else if (current == SelectTool) {
        // Tests where the band began, not where the button came up, so a drag may end beyond its
        // page.
        if (getPageNoByPos(m_bandStart) < 1)
            return;
        releaseSelectTool(event);
    }
    updateWindowRibbons(1);
}

void TemplateDesignScene::releaseSelectTool(QMouseEvent *event)
{
    const int page = getPageNoByPos(m_bandStart);
    // Both corners are converted against the starting page, which puts the band in the same
    // coordinates as the fields' Boundary.
    const QPointF a = clientViewPosTophysicalPagePos(page, m_bandStart);
    const QPointF b = clientViewPosTophysicalPagePos(page, event->pos());
    // A drag may run in any direction: from (50, 80) to (20, 30) gives origin (20, 30), width 30
    // and height 50.
    const QRectF band(qMin(a.x(), b.x()), qMin(a.y(), b.y()), qAbs(a.x() - b.x()), qAbs(a.y() - b.y()));
    for (FieldItem *field : qAsConst(m_topLevel)) {
        // The band lies on one page: a field of another page at the same
        // page coordinates is not under it.
        if (field->page() != page)
            continue;
        // Overlap is enough; the field need not lie wholly inside. A band without width or height
        // intersects nothing, so a plain click selects no field.
        if (field->property(QStringLiteral("Boundary")).toRectF().intersects(band)) {
            field->setSelected(true);
            m_selection.append(field);
        }
    }
    // A null start tells paintToolOverlay that no band is being drawn.
    m_bandStart = QPoint();
    viewport()->update();
}

void TemplateDesignScene::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (tool() != MoveTool || isLockScreen() || event->button() == Qt::RightButton)
        return;
    // Walks every field rather than the top level, so members of groups are reached too; this list
    // can hold null slots, hence the check.
    for (FieldItem *field : qAsConst(m_allFields)) {
        if (field && field->typeId() == 0 && field->mouseDoubleClickEvent(event))
            return;
    }
    MXDocViewScene::mouseDoubleClickEvent(event);
}

void TemplateDesignScene::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (m_selection.isEmpty() || !arrow) {
        // Goes straight to the scroll area, so arrow keys scroll the view while nothing is
        // selected.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // One unit with Ctrl, ten without: Right takes a Boundary at x = 30 to 31 or 40.
    const int step = exactlyCtrl(event) ? 1 : 10;
    const QPointF by(key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0,
                     key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0);
    for (FieldItem *field : qAsConst(m_selection)) {
        const QRectF moved = field->property(QStringLiteral("Boundary")).toRectF().translated(by);
        // Each field is judged alone: one that would not fit, or whose Boundary is disabled, stays
        // put while the others move.
        if (field->boundaryFits(moved) && field->property(QStringLiteral("BoundaryEnabled")).toBool())
            field->setProperty(QStringLiteral("Boundary"), moved);
    }
    viewport()->update();
    event->accept();
}

void TemplateDesignScene::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before the base class paints, since a widget can have
        // only one active painter at a time.
        QPainter background(viewport());
        background.fillRect(viewport()->rect(), QColor(QStringLiteral("#a0a0a0")));
    }
    MXDocViewScene::paintEvent(event);
    // Opened after the pages are drawn, so fields, guide lines and the tool overlay lie on top of
    // them in that order.
    QPainter painter(viewport());
    for (FieldItem *field : qAsConst(m_topLevel))
        field->paint(&painter);
    if (m_rulersVisible) {
        painter.setPen(QPen(Qt::black, 0, Qt::DashDotDotLine));
        painter.drawLine(m_guideLine1);
        painter.drawLine(m_guideLine2);
    }
    paintToolOverlay(painter);
    followPageFrame();
}

void TemplateDesignScene::paintToolOverlay(QPainter &painter)
{
    const int current = tool();
    const int x = m_cursor.x();
    const int y = m_cursor.y();
    if (current == SelectTool && !m_bandStart.isNull()) {
        painter.setPen(QPen(QColor(120, 120, 120), 0, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(qMin(m_bandStart.x(), x) - 1, qMin(m_bandStart.y(), y) - 1),
                               QPoint(qMax(m_bandStart.x(), x) + 1, qMax(m_bandStart.y(), y) + 1)));
        return;
    }
    if (current < FirstPlacementTool || current > LastPlacementTool || m_cursor.isNull())
        return;
    // Empty while the rulers are hidden; then only the box at the cursor is drawn, without figures
    // or lines to the top and left edges.
    const QStringList readOut = placementReadOut();
    if (!readOut.isEmpty()) {
        painter.setFont(QFont(QStringLiteral("宋体")));
        painter.setPen(QPen(Qt::black, 0));
        painter.drawText(QPoint(x + 1, y - 10), readOut.value(0));
        painter.drawLine(QPoint(x, y), QPoint(x, 0));
        painter.drawText(QPoint(x - 25, y - 2), readOut.value(1));
        painter.drawLine(QPoint(x, y), QPoint(0, y));
    }
    // A fixed marker in viewport pixels, not the size of the field to come: with the cursor at
    // (200, 150) it fills 200 to 299 across and 150 to 179 down.
    painter.fillRect(QRect(x, y, 100, 30), QColor(251, 248, 229, 150));
    painter.setPen(QPen(QColor(120, 120, 120), 0, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(x - 1, y - 1), QPoint(x + 100, y + 30)));
}
