/*
 * Draws list rows and turns mouse events on a row's display area into drag movements. paint and
 * displayAreaInRow place the thumbnail by the same offsets, so the rectangle that is hit-tested is
 * the one that is drawn. The steps in editorEvent depend on each other: a move sets m_overArea, a
 * press that finds it set starts the drag, later moves emit moveItem, and a release ends it.
 * eventFilter ends a drag that gets no release. setView has to come first: without a list no row
 * has a thumbnail size and no drag can begin.
 */
#include "ListWidgetDelegate.h"

#include "MXListWidget.h"

#include <QEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// Holds a QRect in thumbnail pixels, measured from the thumbnail's top left corner. A row without
// a valid one gets no shading and cannot be grabbed.
const int kDisplayAreaRole = Qt::UserRole + 1;
} // namespace

ListWidgetDelegate::ListWidgetDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ListWidgetDelegate::setView(MXListWidget *view)
{
    m_view = view;
    if (view)
        view->installEventFilter(this);
}

// On failure *size stays as the caller set it, which sizeHint relies on.
bool ListWidgetDelegate::thumbnailSize(int row, QSize *size) const
{
    if (!m_view || row < 0 || row >= m_view->m_itemSizes.size())
        return false;
    *size = m_view->m_itemSizes.at(row);
    return true;
}

QSize ListWidgetDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The height of -1 remains for an unsized row: with a font height of 15 it is -1 + 30 + 4 = 33
    // high, while a 100 high thumbnail gives 134.
    QSize thumb(0, -1);
    thumbnailSize(index.row(), &thumb);
    const int width = m_view ? m_view->width() : option.rect.width();
    return QSize(width, thumb.height() + 2 * option.fontMetrics.height() + 4);
}

QRect ListWidgetDelegate::displayAreaInRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize thumb;
    if (!thumbnailSize(index.row(), &thumb))
        return QRect();
    const QRect area = index.data(kDisplayAreaRole).toRect();
    if (!area.isValid())
        return QRect();
    // Must match the placement in paint. A 120 wide thumbnail in a 200 wide row starts at 40, so
    // an area at (10, 5) in a row whose top is 100 lands at (50, 107).
    const int left = (option.rect.width() - thumb.width()) / 2;
    const int top = option.rect.top() + 2;
    return area.translated(left, top);
}

void ListWidgetDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QRect R = opt.rect;
    const int fontHeight = opt.fontMetrics.height();
    const QString caption = index.data(Qt::DisplayRole).toString();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    QSize thumb;
    if (!thumbnailSize(index.row(), &thumb)) {
        // A row the owner has not sized yet shows its caption only.
        painter->setPen(Qt::black);
        const int x = int((R.width() - opt.fontMetrics.horizontalAdvance(caption)) / 2.0);
        painter->drawText(QPoint(x, R.top() + fontHeight + 3), caption);
        painter->restore();
        return;
    }

    const int w = thumb.width();
    const int h = thumb.height();
    const int left = (R.width() - w) / 2;
    const QRect T(left, R.top() + 2, w, h);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(left - 2, R.top(), w + 4, h + 4), 1.0, 1.0);

    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    QColor fill(241, 241, 241);
    // A selected row without an icon goes on to the hover test.
    if ((opt.state & QStyle::State_Selected) && !icon.isNull())
        fill = QColor(86, 143, 255);
    else if ((opt.state & QStyle::State_MouseOver) && !m_dragging)
        fill = QColor(150, 150, 150);
    painter->fillPath(frame, fill);

    if (!icon.isNull())
        painter->drawPixmap(T, icon.pixmap(QSize(w, h), QIcon::Normal, QIcon::Off));

    painter->setPen(Qt::black);
    const int captionX = left + int((w - opt.fontMetrics.horizontalAdvance(caption)) / 2.0);
    painter->drawText(QPoint(captionX, T.bottom() + fontHeight + 3), caption);

    const QRect area = index.data(kDisplayAreaRole).toRect();
    if (area.isValid()) {
        const QRect D = area.translated(left, R.top() + 2);
        const QRectF F = frame.boundingRect();
        const QColor shade(150, 150, 150, 50);
        // The four bands around D meet without overlapping, as the translucent shade would show
        // darker where two crossed. QRect::right() and bottom() name the last pixel inside, hence
        // the + 1: with left 40, w 120 and D.right() 99, the right band starts at 100 and is 62
        // wide, ending at the frame's edge, 162.
        painter->fillRect(QRectF(F.left(), R.top(), F.width(), D.top() - R.top()), shade);
        painter->fillRect(QRectF(F.left(), D.bottom() + 1, F.width(), F.bottom() - D.bottom() - 1), shade);
        painter->fillRect(QRectF(F.left(), D.top(), D.left() - F.left(), D.height()), shade);
        painter->fillRect(QRectF(D.right() + 1, D.top(), left + w + 1 - D.right(), D.height()), shade);
        painter->setPen(QColor(150, 150, 150));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(D);
    }
    painter->restore();
}

bool ListWidgetDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (!m_view || !m_view->item(index.row()))
        return QStyledItemDelegate::editorEvent(event, model, option, index);

    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_dragging) {
            m_overArea = false;
            m_view->setCursor(Qt::ClosedHandCursor);
            emit moveItem(mouse->pos() - m_lastPos);
            // Moved along each time so that the deltas add up: a press at (10, 10) and moves to
            // (13, 10) and (13, 15) emit (3, 0) and (0, 5).
            m_lastPos = mouse->pos();
            return true;
        }
        m_overArea = false;
        // m_overArea is already false here, so a press cannot start a drag while moveRowSrc() is
        // set.
        if (m_view->moveRowSrc() != -1)
            break;
        const QRect area = displayAreaInRow(option, index);
        if (area.isValid() && area.contains(mouse->pos())) {
            m_overArea = true;
            m_view->setCursor(Qt::OpenHandCursor);
            return true;
        }
        m_view->setCursor(Qt::ArrowCursor);
        break;
    }
    case QEvent::MouseButtonPress:
        if (m_overArea) {
            m_dragging = true;
            m_lastPos = static_cast<QMouseEvent *>(event)->pos();
            m_view->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool ListWidgetDelegate::eventFilter(QObject *object, QEvent *event)
{
    // The next move is then treated as plain hovering.
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::Leave)
        m_dragging = false;
    return QStyledItemDelegate::eventFilter(object, event);
}
