/*
 * Paints a row from two sources: the TreeNode that the model hands out under Qt::UserRole, and the
 * colours and flags of the parent view. paint() lays down the background, then the branch icon,
 * caption, separator and badge, each over what came before. The row state is worked out once from
 * the style option and picks the matching colour of each set. Sizes go through px(), so rows and
 * glyphs follow the display scale.
 */
#include "MXListDelegate.h"

#include "MXListView.h"
#include "MXScale.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

int px(int value)
{
    return MXUtil_scalePixel(value);
}

enum class RowState { Normal, Selected, Hovered };

// Selection is tested first, so a selected row under the pointer keeps its selected colours.
RowState stateOf(const QStyleOptionViewItem &option)
{
    if (option.state & QStyle::State_Selected)
        return RowState::Selected;
    if (option.state & QStyle::State_MouseOver)
        return RowState::Hovered;
    return RowState::Normal;
}

MXListModel::TreeNode *nodeOf(const QModelIndex &index)
{
    // Gives null when the index is invalid or its data holds no TreeNode pointer, so callers check
    // the result.
    return index.data(Qt::UserRole).value<MXListModel::TreeNode *>();
}

} // namespace

// With a parent that is not an MXListView, m_view is null and the paint methods return without
// drawing.
MXListDelegate::MXListDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_view(qobject_cast<MXListView *>(parent))
{
}

QSize MXListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    MXListModel::TreeNode *node = nodeOf(index);
    // A row without a node gets the group height, 35 before scaling, against 28 for an item.
    const bool group = !node || node->kind == 1;
    return QSize(px(50), px(group ? 35 : 28));
}

void MXListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    MXListModel::TreeNode *node = nodeOf(index);
    if (!m_view || !node)
        return;
    const QRect R = option.rect;
    const RowState state = stateOf(option);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor background = state == RowState::Selected ? m_view->selectedBackground()
        : state == RowState::Hovered                      ? m_view->hoverBackground()
                                                          : m_view->normalBackground();
    painter->fillRect(R, background);

    if (!node->children.isEmpty())
        drawBranchImage(painter, option, node);

    const QColor text = state == RowState::Selected ? m_view->selectedTextColor()
        : state == RowState::Hovered                ? m_view->hoverTextColor()
                                                    : m_view->normalTextColor();
    painter->setPen(text);
    const int inset = px(node->kind == 1 ? 25 : 35);
    painter->drawText(R.adjusted(inset, 0, -inset, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());

    // Group rows carry a line whenever lines are on; an item does only where the model marked it
    // as the last of its group.
    if (m_view->lineVisible() && (node->kind == 1 || node->lineBelow)) {
        painter->setPen(QPen(m_view->lineColor(), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // On the row's own bottom pixel row: the row below paints its
        // background over anything drawn lower.
        // Through the pixel centres, so that the antialiased line stays one
        // crisp pixel row.
        const qreal y = R.top() + R.height() - 1 + 0.5;
        painter->drawLine(QPointF(R.left(), y), QPointF(R.left() + R.width(), y));
    }

    // Comes last so that the badge lies over a long caption, whose right inset is narrower than
    // the badge's reach.
    drawTip(painter, option, node);
    painter->restore();
}

void MXListDelegate::drawBranchImage(QPainter *painter, const QStyleOptionViewItem &option,
                                     MXListModel::TreeNode *node) const
{
    if (!m_view || !node)
        return;
    const RowState state = stateOf(option);
    QColor colour;
    // With this flag the icon borrows background colours, swapped against the row: the selected
    // background on a normal row, the normal background on a selected or hovered one. Without it
    // the icon matches the caption.
    if (m_view->iconBgcVisible())
        colour = state == RowState::Normal ? m_view->selectedBackground() : m_view->normalBackground();
    else
        colour = state == RowState::Selected ? m_view->selectedTextColor()
            : state == RowState::Hovered     ? m_view->hoverTextColor()
                                             : m_view->normalTextColor();

    // Drawn 18 units wide but placed in a 16-unit square below, so the shapes are squeezed
    // slightly sideways.
    QPixmap icon(px(18), px(16));
    icon.fill(Qt::transparent);
    {
        // The inner block ends this painter before the finished picture is drawn onto the row.
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_view->iconStyle() == MXListView::PlusMinus) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            // This stroke alone is the minus of an open group; the upright one added for a
            // collapsed group makes it a plus.
            p.drawLine(QPoint(px(8), px(8)), QPoint(px(18), px(8)));
            if (node->collapsed)
                p.drawLine(QPoint(px(12), px(4)), QPoint(px(12), px(12)));
        } else if (m_view->iconStyle() == MXListView::Triangle) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            QPolygon triangle;
            // Points right while collapsed and down while open.
            if (node->collapsed)
                triangle << QPoint(px(6), px(4)) << QPoint(px(6), px(12)) << QPoint(px(16), px(8));
            else
                triangle << QPoint(px(6), px(4)) << QPoint(px(18), px(4)) << QPoint(px(12), px(10));
            p.drawPolygon(triangle, Qt::OddEvenFill);
        }
    }

    const QRect R = option.rect;
    const int side = px(16);
    // Midway between the first and last pixel rows: top 35 and height 28 give (35 + 62) / 2 = 48,
    // so an icon of side 16 starts at 40.
    const int centreY = (R.top() + (R.top() + R.height() - 1)) / 2;
    painter->drawPixmap(QRect(8 - side / 2, centreY - side / 2, side, side), icon);
}

QString MXListDelegate::tipText(const QString &info)
{
    QString text = info;
    bool number = false;
    const qlonglong value = text.toLongLong(&number, 10);
    // "1500" becomes "999+", which is short enough to pass the cut below. A number too long for
    // qlonglong fails to parse and is cut as text, so twenty nines read "9999..".
    if (number && value > 999)
        text = QStringLiteral("999+");
    if (text.length() > 4)
        text = text.left(4) + QStringLiteral("..");
    return text;
}

void MXListDelegate::drawTip(QPainter *painter, const QStyleOptionViewItem &option,
                             MXListModel::TreeNode *node) const
{
    if (!m_view || !node || !m_view->infoVisible() || node->info.isEmpty())
        return;
    const QRect R = option.rect;
    const int right = R.left() + R.width() - 1;
    const int height = px(15);
    const int top = R.top() + (R.height() - height) / 2;
    // This QRect constructor includes both corners, hence the -1: in a row with top 0 and height
    // 28, a 15-pixel badge covers pixel rows 6 to 20.
    const QRect tip(QPoint(right - px(48), top), QPoint(right - px(5), top + height - 1));

    QPainterPath path;
    path.addRoundedRect(tip, 7, 7);
    const bool selected = option.state & QStyle::State_Selected;
    // The two selected colours change places on a selected row; otherwise the badge would vanish
    // into the background.
    painter->fillPath(path, selected ? m_view->selectedTextColor() : m_view->selectedBackground());
    painter->setPen(selected ? m_view->selectedBackground() : m_view->selectedTextColor());
    // A small face, so that "999+" and "abcd.." fit the 15-pixel pill.
    QFont font = option.font;
    // The font and pen stay changed on return; paint() undoes them with restore(), and any other
    // caller must do the same.
    font.setPixelSize(px(10));
    painter->setFont(font);
    painter->drawText(tip, Qt::AlignCenter, tipText(node->info));
}
