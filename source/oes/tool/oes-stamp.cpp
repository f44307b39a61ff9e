/*
 * Paints a stamp into a transparent square image and returns it encoded as PNG. Lengths are
 * fractions of the picture's side, so the layout scales with it. The ring comes first, then the
 * star, then the name on an arc inside the ring.
 */
#include "oes-stamp.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const QColor kStampRed(218, 24, 32);

// Ten corners 36 degrees apart alternate between the outer and inner radius. They start at -90
// degrees, which is straight up because y grows downwards; the next, at -54, is an inner one.
QPainterPath starPath(QPointF centre, qreal outer)
{
    const qreal inner = outer * 0.382; // the regular star's inner radius
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2) ? inner : outer;
        const qreal a = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF p(centre.x() + r * qCos(a), centre.y() + r * qSin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// The name's characters stand on an arc centred on the top, each turned to
// face the middle; long names take a wider arc and smaller characters.
void drawNameOnArc(QPainter &p, const QString &name, QPointF centre, qreal radius, qreal size)
{
    // Code points, not UTF-16 units, so a character outside the basic plane counts once and is not
    // split.
    const QVector<uint> chars = name.toUcs4();
    if (chars.isEmpty())
        return;
    const int n = chars.size();
    // Four characters span 120 degrees at centres -135, -105, -75 and -45; from nine on the span
    // stays at 250 and the step shrinks.
    const qreal span = qMin(250.0, 30.0 * n);
    const qreal step = span / n;
    QFont font;
    font.setFamilies({ QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
                       QStringLiteral("Noto Sans CJK SC") });
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    // Up to ten characters get 0.12 of the side; fifteen get 0.06 + 0.03 = 0.09, or 43 pixels of
    // 480.
    font.setPixelSize(qMax(8, int(size * qMin(0.12, 0.9 / n + 0.03))));
    p.setFont(font);
    const QFontMetricsF metrics(font);
    for (int i = 0; i < n; ++i) {
        const QString ch = QString::fromUcs4(&chars[i], 1);
        const qreal angle = -90.0 - span / 2 + step * (i + 0.5);
        p.save();
        p.translate(centre);
        p.rotate(angle + 90.0);
        const qreal w = metrics.horizontalAdvance(ch);
        // The baseline lies one ascent inside the radius, so the characters hang inwards from the
        // arc.
        p.drawText(QPointF(-w / 2, -radius + metrics.ascent()), ch);
        p.restore();
    }
}

} // namespace

QByteArray drawStampPng(const QString &name, int sizePx)
{
    if (sizePx < 32)
        return QByteArray();
    QImage image(sizePx, sizePx, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter's block ends before the image is saved, so that painting is finished by
        // then.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QPointF centre(sizePx / 2.0, sizePx / 2.0);
        const qreal ring = sizePx * 0.035;
        p.setPen(QPen(kStampRed, ring));
        p.setBrush(Qt::NoBrush);
        // At 480 pixels the ring is 16.8 wide on a radius of 223.2, so its outer edge at 231.6
        // stays inside the picture.
        p.drawEllipse(centre, sizePx / 2.0 - ring, sizePx / 2.0 - ring);
        p.setPen(Qt::NoPen);
        p.setBrush(kStampRed);
        p.drawPath(starPath(centre, sizePx * 0.17));
        p.setPen(kStampRed);
        drawNameOnArc(p, name, centre, sizePx / 2.0 - ring * 2.5, sizePx);
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QByteArray();
    return png;
}
