// The notice over a page drawn in part: what it says, and where it stands
// so that it hides none of the page's text.

#include "MXDocViewScene_p.h"

#include "MXDocViewPageCached.h"
#include "MXDocument.h"
#include "MXFailureText.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"

#include <QCoreApplication>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>

#include <algorithm>
#include <memory>

QString MXDocViewScenePrivate::noticeFor(int page, bool standInsShown) const
{
    if (!cache || isFailedPage(page))
        return QString();
    QString reason = cache->pageDrawnInPart(page);
    if (reason.isEmpty() && standInsShown) {
        for (const StandIn &picture : standIns.value(page)) {
            if (!picture.drawnInPart.isEmpty()) {
                reason = picture.drawnInPart;
                break;
            }
        }
    }
    if (reason.isEmpty())
        return QString();
    return QCoreApplication::translate("MXDocViewScene", "本页未完整显示：%1")
        .arg(MXUtil_drawnInPartText(reason));
}

QString MXDocViewScenePrivate::drawnInPartNotice(int page) const
{
    if (!getPageArea(page).intersects(screenArea()))
        return QString();
    return noticeFor(page, missesShownBlocks(page));
}

QRect MXDocViewScenePrivate::drawnInPartNoticeArea(int page) const
{
    return noticeAreas.value(page);
}

namespace {

// A colour of the notice from the theme; the palette's colour of the same
// role without one.
QColor noticeColour(MXTheme *theme, const char *key, const QColor &fallback)
{
    const QString name = QStringLiteral("MXDocViewScene.DrawnInPart.") + QLatin1String(key);
    return theme && !theme->find(name).isEmpty() ? theme->findColor(name) : fallback;
}

using NoticeLayout = MXDocViewScenePrivate::NoticeLayout;

// The notice laid out for a width: its text wrapped on up to three lines,
// else cut short, none when too narrow for any.
NoticeLayout layoutNotice(
    const QFontMetrics &metrics, const QString &notice, int width, int side, int pad)
{
    NoticeLayout layout;
    const int textRoom = width - 2 * pad - (side > 0 ? side + pad : 0);
    if (textRoom > 2 * metrics.averageCharWidth()) {
        const QRect wrapped = metrics.boundingRect(
            QRect(0, 0, textRoom, 4 * metrics.lineSpacing()), Qt::TextWordWrap, notice);
        if (wrapped.height() <= 3 * metrics.lineSpacing()) {
            layout.shown = notice;
            layout.textSize = wrapped.size();
        } else {
            layout.shown = metrics.elidedText(notice, Qt::ElideRight, textRoom);
            layout.textSize = QSize(metrics.horizontalAdvance(layout.shown), metrics.height());
        }
    }
    if (side == 0 && layout.shown.isEmpty())
        return layout;
    const int boxWidth = 2 * pad + side + (side > 0 && !layout.shown.isEmpty() ? pad : 0)
        + layout.textSize.width();
    if (boxWidth <= width)
        layout.box = QSize(boxWidth,
            std::max(layout.textSize.height(), std::max(metrics.height(), side)) + 2 * pad);
    return layout;
}

bool isInk(QRgb pixel)
{
    return qRed(pixel) < 235 || qGreen(pixel) < 235 || qBlue(pixel) < 235;
}

// Which rows of the picture hold text: ink in four runs or more, as
// letters side by side are, and the rows within `spread` of such a row,
// where the tips of the letters are.  Paper, and ink in fewer runs across
// (a picture, a filled shape, the rules of a table), are no text.
QVector<bool> textRows(const QImage &picture, int spread)
{
    QVector<bool> text(picture.height(), false);
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        int runs = 0;
        bool inInk = false;
        for (int x = 0; x < picture.width() && runs < 4; ++x) {
            const bool ink = isInk(line[x]);
            runs += ink && !inInk;
            inInk = ink;
        }
        if (runs < 4)
            continue;
        for (int near = std::max(0, y - spread); near <= std::min(picture.height() - 1, y + spread);
             ++near)
            text[near] = true;
    }
    return text;
}

// Whether any row from `first` to `last` holds text.
bool holdsText(const QVector<bool> &text, int first, int last)
{
    for (int y = std::max(0, first); y <= std::min(int(text.size()) - 1, last); ++y) {
        if (text.at(y))
            return true;
    }
    return false;
}

// The first of `rows` rows without text, from `first` down; -1 when there
// is none.
int firstRowsWithoutText(const QVector<bool> &text, int first, int rows)
{
    int run = 0;
    for (int y = std::max(0, first); y < text.size(); ++y) {
        run = text.at(y) ? 0 : run + 1;
        if (run >= rows)
            return y - rows + 1;
    }
    return -1;
}

} // namespace

QImage MXDocViewScenePrivate::shownPagePicture(
    int page, const QRect &pageRect, const QRect &area) const
{
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (area.isEmpty() || !cache)
        return picture;
    QPainter painter(&picture);
    painter.translate(-area.topLeft());
    const QRect range = blockRange(pageRect.size(), area.translated(-pageRect.topLeft()));
    const int cols = getRenderBlockCount(QSize(pageRect.width(), 1));
    QRegion missing;
    for (int row = range.top(); !range.isNull() && row <= range.bottom(); ++row) {
        for (int column = range.left(); column <= range.right(); ++column) {
            const int block = row * cols + column + 1;
            const QRect target
                = getRenderBlockRect(pageRect.size(), block).translated(pageRect.topLeft());
            const std::unique_ptr<QPixmap> pixmap(cache->pageBlockPixmap(page, block));
            if (pixmap)
                painter.drawPixmap(QRectF(target), *pixmap, QRectF(pixmap->rect()));
            else
                missing += target;
        }
    }
    // While the page is drawn again (a seal added, an edit, a new zoom),
    // its old picture shows in place of the blocks to come, text and all:
    // read as white paper, the notice would stand over that text.
    if (!missing.isEmpty()) {
        painter.setClipRegion(missing);
        paintStandIns(painter, page, pageRect);
    }
    return picture;
}

bool MXDocViewScenePrivate::overlapsOtherPage(int page, const QRect &box) const
{
    const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    // Pages stand side by side at most two or three abreast.
    for (int other = std::max(1, page - 3); other <= std::min(pageCount(), page + 3); ++other) {
        if (other != page && getPageArea(other).translated(-scroll).intersects(box))
            return true;
    }
    return false;
}

void MXDocViewScenePrivate::paintDrawnInPartNotice(
    QPainter &painter, int page, const QRect &pageRect, const QString &notice)
{
    // It belongs to the part of the page on screen and shows wherever the
    // page is scrolled to, but never over the page's text: an invoice's
    // title line sits at the top where the notice stood.  First across the
    // top of what shows of the page when no text is there (its margin, or
    // a picture), else beside the page where the view has room, else over
    // the first band lower on the page wide and tall enough without text;
    // over the top as a last resort (text everywhere).  Text is told from
    // the page's picture as shown (seals included, and the old picture
    // standing in while the page is drawn again): rows where the ink
    // breaks into several runs.
    // Painted under the tools' marks.
    const QRect viewport(0, 0, viewWidth(), viewHeight());
    const QRect visible = pageRect.intersected(viewport);
    const int gap = MXUtil_scalePixel(8);
    const QRect room = visible.adjusted(gap, gap, -gap, 0);
    MXTheme *theme = MXThemeManager::instance()->theme();
    QFont font = painter.font();
    if (theme) {
        font.setFamily(theme->fontName());
        const int size = theme->findInt(QStringLiteral("MXDocViewScene.DrawnInPart.Font.Size"));
        font.setPixelSize(size > 0 ? size : MXUtil_scalePixel(12));
    }
    const int pad = MXUtil_scalePixel(6);
    if (!noticePictureRead) {
        noticePictureRead = true;
        const QString name
            = theme ? theme->find(QStringLiteral("MXDocViewScene.DrawnInPart.Picture")) : QString();
        const QPixmap picture
            = name.isEmpty() ? QPixmap() : MXUtil_loadPixmap(theme->resource(name));
        if (!picture.isNull())
            noticePicture
                = MXUtil_scalePixmap(picture, QSize(MXUtil_scalePixel(16), MXUtil_scalePixel(16)));
    }
    const QFontMetrics metrics(font);
    const int side = noticePicture.isNull() ? 0 : MXUtil_scalePixel(16);
    // A page narrower than the text takes it on up to three lines, then
    // cut short; a page too narrow for any keeps the picture alone.
    NoticeLayout layout = layoutNotice(metrics, notice, room.width(), side, pad);
    QRect box;
    if (!layout.box.isEmpty() && room.height() >= layout.box.height()) {
        // The page's picture under the columns the box takes centred,
        // from the top of what shows of the page down.
        const int clear = MXUtil_scalePixel(2);
        const QRect top(
            QPoint(room.left() + (room.width() - layout.box.width()) / 2, room.top()), layout.box);
        const QRect strip(QPoint(top.left() - clear, visible.top()),
            QPoint(top.right() + clear, visible.bottom()));
        const QVector<bool> text
            = textRows(shownPagePicture(page, pageRect, strip), MXUtil_scalePixel(4));
        const int topRow = top.top() - strip.top();
        if (!holdsText(text, topRow - clear, topRow + top.height() - 1 + clear))
            box = top;
        if (box.isNull())
            box = besidePage(page, pageRect, visible, metrics, notice, side, pad, &layout);
        if (box.isNull()) {
            const int band
                = firstRowsWithoutText(text, topRow - clear, layout.box.height() + 2 * clear);
            if (band >= 0 && strip.top() + band + clear + layout.box.height() <= room.bottom() + 1)
                box = QRect(QPoint(top.left(), strip.top() + band + clear), layout.box);
        }
        if (box.isNull())
            box = top;
    }
    if (box.isNull())
        return;
    noticeAreas.insert(page, box);

    const QPalette palette = view->palette();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(noticeColour(theme, "Border", palette.color(QPalette::Mid)), MXUtil_scalePixel(1)));
    painter.setBrush(noticeColour(theme, "Background", palette.color(QPalette::ToolTipBase)));
    const qreal radius = MXUtil_scalePixel(4);
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // The picture stands by the first line.
    if (!noticePicture.isNull())
        painter.drawPixmap(
            QRect(box.left() + pad, box.top() + pad + (metrics.height() - side) / 2, side, side),
            noticePicture);
    if (!layout.shown.isEmpty()) {
        painter.setFont(font);
        painter.setPen(noticeColour(theme, "TextColor", palette.color(QPalette::ToolTipText)));
        painter.drawText(
            QRect(QPoint(box.right() + 1 - pad - layout.textSize.width(), box.top() + pad),
                layout.textSize),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, layout.shown);
    }
    painter.restore();
}

QRect MXDocViewScenePrivate::besidePage(int page, const QRect &pageRect, const QRect &visible,
    const QFontMetrics &metrics, const QString &notice, int side, int pad,
    NoticeLayout *layout) const
{
    // The wider of the view's strips left and right of the page, the box
    // a gap away from the page, level with the top of what shows of it.
    const int gap = MXUtil_scalePixel(8);
    const int rightRoom = viewWidth() - 1 - pageRect.right() - 2 * gap;
    const int leftRoom = pageRect.left() - 2 * gap;
    const bool right = rightRoom >= leftRoom;
    const int width = right ? rightRoom : leftRoom;
    if (width <= 0)
        return QRect();
    const NoticeLayout beside = layoutNotice(metrics, notice, width, side, pad);
    // Cut short it says too little: then rather over the page's paper.
    if (beside.box.isEmpty() || beside.shown != notice
        || visible.height() < beside.box.height() + gap)
        return QRect();
    const int x = right ? pageRect.right() + 1 + gap : pageRect.left() - gap - beside.box.width();
    const QRect box(QPoint(x, visible.top() + gap), beside.box);
    if (overlapsOtherPage(page, box))
        return QRect();
    *layout = beside;
    return box;
}
