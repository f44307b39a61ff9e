/*
 * Draws each document tab as a background, a picture, a shortened label and a close icon, and
 * handles the mouse on that icon. Both paths take the icon's place from closeRect, so what is
 * drawn and what is hit agree. editorEvent keeps the state of a close in progress, the pressed
 * flag and the hovered index, and paint reads the index to highlight the icon. A press arms the
 * close, a release on the same tab carries it out through the navigation bar, and eventFilter
 * drops it when the pointer or the focus leaves.
 */
#include "TitleDelegate.h"

#include "MXNavigationBar.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXThemePicture_p.h"
#include "MXTitleBarTabItem.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>


TitleDelegate::TitleDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

MXNavigationBar *TitleDelegate::strip() const
{
    return qobject_cast<MXNavigationBar *>(parent());
}

QRect TitleDelegate::closeRect(const QRect &cell)
{
    // Centred vertically in the cell, so that the icon a person sees is the
    // place that closes the tab whatever the strip's height.
    const int side = MXUtil_scalePixel(9);
    // With a side of 9 in a cell 30 high the offset is int(10.5), so the icon starts 10 pixels
    // below the cell's top.
    return QRect(cell.right() - MXUtil_scalePixel(18), cell.top() + int((cell.height() - side) * 0.5), side, side);
}

QString TitleDelegate::tabLabel(const QString &text, bool changed)
{
    // Text that ends in a slash has an empty file name, which leaves an empty label, or a lone
    // star when changed.
    QString label = QFileInfo(text).fileName();
    // Windows paths and addresses keep their separators on this platform.
    const int cut = qMax(label.lastIndexOf(QLatin1Char('/')), label.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        label = label.mid(cut + 1);
    // Added after the path is cut, so the star ends up behind the extension and elidedLabel keeps
    // it with the tail: "a.ofd*" has the tail ".ofd*".
    if (changed)
        label += QLatin1Char('*');
    return label;
}

QString TitleDelegate::elidedLabel(const QString &label, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(label) <= width)
        return label;
    // The extension starts at the last dot; a dot at the start is a hidden
    // file's name, not an extension.
    const int dot = label.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString tail = label.mid(dot);
        const int stemWidth = width - metrics.horizontalAdvance(tail);
        // The split is worth it only if the ellipsis and about three letters of the stem still
        // fit. With a tail of 30, an ellipsis of 10 and an average letter of 7, the stem needs 31:
        // a width of 100 leaves it 70 and is split, a width of 60 leaves 30 and the whole label is
        // cut from the left instead.
        const int leastStem = metrics.horizontalAdvance(QChar(0x2026)) + 3 * metrics.averageCharWidth();
        if (stemWidth >= leastStem)
            return metrics.elidedText(label.left(dot), Qt::ElideLeft, stemWidth) + tail;
    }
    return metrics.elidedText(label, Qt::ElideLeft, width);
}

void TitleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    MXNavigationBar *bar = strip();
    MXTheme *theme = MXThemeManager::instance()->theme();
    // Leaves before save(), so no restore() is owed; the cell stays unpainted.
    if (!bar || !theme)
        return;
    const int row = index.row();
    MXTitleBarTabItem *item = bar->getItem(row);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    QRect cell = opt.rect;
    // Only the left edge moves to make the gap between tabs. closeRect works from the right edge,
    // top and height, so the icon drawn for this narrowed cell still matches the hit test, which
    // uses the full option.rect.
    if (row > 0)
        cell.setLeft(cell.left() + theme->findInt(QStringLiteral("MXTitleBar.TabBar.Tabs.Space")));

    QPainterPath background;
    // The two shapes added below overlap, and the default odd-even rule would leave the overlap
    // unfilled. Together they give a tab with round top corners and square bottom ones.
    background.setFillRule(Qt::WindingFill);
    if (theme->findBool(QStringLiteral("MXTitleBar.TabBar.Tabs.Tab.Rounded"))) {
        background.addRoundedRect(cell, 3, 3);
        background.addRect(cell.adjusted(0, 3, 0, 0));
    } else {
        background.addRect(cell);
    }
    const char *fillKey = row == bar->curIndex() ? "MXTitleBar.TabBar.Tabs.Tab.ActivedTab.Background"
                                                 : "MXTitleBar.TabBar.Tabs.Tab.Background";
    painter->fillPath(background, theme->findColor(QLatin1String(fillKey)));

    const int iconSide = MXUtil_scalePixel(18);
    if (item) {
        const QPixmap icon = mxCachedPixmap(item->image());
        if (!icon.isNull()) {
            const QRect iconRect(cell.left() + MXUtil_scalePixel(6),
                                 cell.top() + cell.height() / 2 - iconSide / 2 + MXUtil_scalePixel(1), iconSide,
                                 iconSide);
            painter->drawPixmap(iconRect, icon);
        }

        painter->setPen(QColor(51, 51, 51));
        const QRect textRect(QPoint(cell.left() + MXUtil_scalePixel(30), cell.top() + MXUtil_scalePixel(1)),
                             QPoint(cell.right() - MXUtil_scalePixel(20), cell.bottom()));
        const QString label = elidedLabel(tabLabel(item->text(), item->getChanged()), opt.fontMetrics,
                                          textRect.width());
        painter->setFont(opt.font);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, label);
    }

    if ((opt.state & QStyle::State_MouseOver) || row == bar->curIndex()) {
        const QRect close = closeRect(cell);
        const bool hot = m_hoverCloseIndex.isValid() && m_hoverCloseIndex == index;
        if (hot) {
            const int grow = MXUtil_scalePixel(4);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(204, 71, 71));
            painter->drawEllipse(close.adjusted(-grow, -grow, grow, grow));
        }
        const QPixmap picture = mxThemePixmap(QLatin1String(hot ? "tab_close_hover.png" : "tab_close.png"));
        if (!picture.isNull()) {
            const int side = MXUtil_scalePixel(24);
            // The picture is fitted into the close rectangle, so the icon's size on screen follows
            // closeRect and not the side above.
            painter->drawPixmap(close, MXUtil_scalePixmap(picture, QSize(side, side)));
        }
    }
    painter->restore();
}

bool TitleDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (closeRect(option.rect).contains(mouse->pos()))
            m_hoverCloseIndex = index;
        else
            m_hoverCloseIndex = QPersistentModelIndex();
        // The whole viewport is redrawn because the index just replaced may belong to another tab,
        // whose highlight has to go.
        if (auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget)))
            view->viewport()->update();
        break;
    }
    case QEvent::MouseButtonPress: {
        // The press itself says whether it is on the close icon.  A pointer
        // that has not moved sends no move first: the tab that slid under
        // it once the one before was closed, or a new window's tab, took
        // the click for a click on its body and stayed open.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressed = closeRect(option.rect).contains(mouse->pos());
        if (m_pressed) {
            m_hoverCloseIndex = index;
            if (auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget)))
                view->viewport()->update();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        // A move off the icon after the press has cleared the hover index, which calls the close
        // off; moving back onto it sets the index again.
        const bool closing = m_pressed && m_hoverCloseIndex.isValid() && m_hoverCloseIndex == index;
        m_pressed = false;
        if (closing) {
            // The row is copied and the hover index cleared while the index is still valid. If
            // removeTab returns false, the release goes on to the base class.
            const int row = index.row();
            m_hoverCloseIndex = QPersistentModelIndex();
            MXNavigationBar *bar = strip();
            // The row is gone: nothing below may use the index, and the
            // view must not take the release for a click on it.
            if (bar && bar->removeTab(row))
                return true;
        }
        break;
    }
    default:
        break;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool TitleDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::Leave) {
        // With the flag cleared as well, a pointer that comes back with the button still down
        // cannot finish the old close.
        m_pressed = false;
        m_hoverCloseIndex = QPersistentModelIndex();
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
