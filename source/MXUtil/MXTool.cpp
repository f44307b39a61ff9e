/*
 * Turns theme material into what widgets can show: style sheets prepared for the current theme and
 * display, colours converted to and from text, and stretched nine-patch pictures. The nine-patch
 * functions funnel into the overload with four separate insets, which does the drawing. The
 * current theme is asked for afresh each time a style sheet is applied.
 */
#include "MXTool.h"

#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>
#include <QWidget>

void MXTool::setModelSkin(QWidget *widget, QString path)
{
    if (!widget || !QFile::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;

    // Style sheets are written over many lines, sometimes with one value
    // broken across a line end; joining without a separator mends those.
    QTextStream stream(&file);
    QString style;
    while (!stream.atEnd())
        style += stream.readLine();

    // Picture paths in style sheets are written relative to the theme folder
    // behind this placeholder.  Without a current theme the placeholder stays
    // and the pictures simply do not show.
    if (MXTheme *theme = MXThemeManager::instance()->theme()) {
        static const QRegularExpression placeholder(QStringLiteral("(resources_path/){1}"));
        // resource with an empty name gives the theme folder with a trailing slash, in place of
        // the slash the pattern consumes: for the folder /t, resources_path/a.png becomes
        // /t/a.png.
        style.replace(placeholder, theme->resource(QString()));
    }
    // Scaling runs on the joined text, so a size marker broken across two lines is whole by now.
    // At 144 DPI MX_POINT[10] becomes 15.
    style = stringScalePixel(style);
    file.close();
    widget->setStyleSheet(style);
}

QColor MXTool::argbToColor(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok)
        return QColor(0, 0, 0, 255);
    // fromRgba keeps the alpha byte: "80FF0000" is red at alpha 128, while the six digits "FF0000"
    // mean alpha 0 and so an invisible red.
    return QColor::fromRgba(value);
}

QColor MXTool::rgbaToColor(const QString &text)
{
    return argbToColor(text);
}

QString MXTool::colorToArgb(const QColor &color)
{
    // Each channel is padded to two digits so that argbToColor can read the text back: alpha 128
    // with 255, 0, 10 gives "80ff000a".
    return QStringLiteral("%1%2%3%4")
        .arg(color.alpha(), 2, 16, QLatin1Char('0'))
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'));
}

QString MXTool::colorToRgbA(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

void MXTool::showInExplorer(QString path)
{
    // The last part of the path is cut off even when it is a folder: /a/b opens /a, but /a/b/
    // opens /a/b.
    const QString folder = QFileInfo(path).absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QPixmap *MXTool::NinePatch(QString picName, int horzInset, int vertInset, int width, int height)
{
    QPixmap source(picName);
    if (source.isNull()) {
        auto *canvas = new QPixmap(qMax(width, 0), qMax(height, 0));
        if (!canvas->isNull())
            canvas->fill(Qt::transparent);
        return canvas;
    }
    return new QPixmap(NinePatch(source, horzInset, vertInset, width, height));
}

QPixmap MXTool::NinePatch(QPixmap &source, int horzInset, int vertInset, int width, int height)
{
    return NinePatch(source, horzInset, vertInset, horzInset, vertInset, width, height);
}

QPixmap MXTool::NinePatch(
    QPixmap &source, int left, int top, int right, int bottom, int width, int height)
{
    QPixmap result(qMax(width, 0), qMax(height, 0));
    if (result.isNull())
        return result;
    result.fill(Qt::transparent);

    const int w = source.width();
    const int h = source.height();
    const int W = width;
    const int H = height;
    // A 30 by 30 source with insets of 10, drawn at 100 by 40, has a 10 by 10 centre that is
    // stretched to 80 by 20.
    const int midW = w - left - right;
    const int midH = h - top - bottom;
    const int dstMidW = W - left - right;
    const int dstMidH = H - top - bottom;

    struct Piece
    {
        QRect from;
        QPoint at;
        bool stretched;
        QSize size;
    };
    const Piece pieces[] = {
        {QRect(0, 0, left, top), QPoint(0, 0), false, QSize()},
        {QRect(left, 0, midW, top), QPoint(left, 0), true, QSize(dstMidW, top)},
        {QRect(w - right, 0, right, top), QPoint(W - right, 0), false, QSize()},
        {QRect(0, top, left, midH), QPoint(0, top), true, QSize(left, dstMidH)},
        {QRect(left, top, midW, midH), QPoint(left, top), true, QSize(dstMidW, dstMidH)},
        {QRect(w - right, top, right, midH), QPoint(W - right, top), true, QSize(right, dstMidH)},
        {QRect(0, h - bottom, left, bottom), QPoint(0, H - bottom), false, QSize()},
        {QRect(left, h - bottom, midW, bottom), QPoint(left, H - bottom), true,
            QSize(dstMidW, bottom)},
        {QRect(w - right, h - bottom, right, bottom), QPoint(W - right, H - bottom), false,
            QSize()},
    };

    QPainter painter(&result);
    // Edges must stay crisp: a smoothed stretch would bleed the corner
    // colours into the edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const Piece &piece : pieces) {
        // Insets larger than the source leave some pieces without pixels.
        if (piece.from.width() <= 0 || piece.from.height() <= 0)
            continue;
        const QRect from = piece.from.intersected(source.rect());
        if (from.isEmpty())
            continue;
        const QSize size = piece.stretched ? piece.size : from.size();
        // A target no larger than its two insets leaves no room for a middle piece; the corners
        // are still drawn and may overlap.
        if (size.isEmpty())
            continue;
        painter.drawPixmap(QRect(piece.at, size), source, from);
    }
    painter.end();
    return result;
}

QPixmap *MXUtil_NinePatch(QString &picName, int vertInset, int horzInset, QWidget *widget)
{
    if (!widget)
        return nullptr;
    // The insets swap places here, since NinePatch takes the horizontal one first. The size is
    // read once, so a resized widget needs a new picture.
    return MXTool::NinePatch(picName, horzInset, vertInset, widget->width(), widget->height());
}
