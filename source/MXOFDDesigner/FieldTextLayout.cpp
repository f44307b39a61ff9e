/*
 * Cuts a label into pieces with rectangles: one whole piece, or single characters under
 * AlignJustify. The character width passed in must be in the same unit as the rectangle.
 */
#include "FieldTextLayout.h"

#include <Qt>

int FieldTextLayout::characterWidth(int logicalDpiX, int pointSize)
{
    // The fraction is dropped: 96 dpi and 10 points give 960 / 72 = 13.
    return logicalDpiX * pointSize / 72;
}

QList<FieldTextPiece> FieldTextLayout::layout(const QString &label, const QRectF &content, int alignment,
                                              int characterWidth)
{
    if (alignment & Qt::AlignJustify)
        return distribute(label, content, characterWidth);
    return {FieldTextPiece{content, label}};
}

QList<FieldTextPiece> FieldTextLayout::distribute(const QString &label, const QRectF &content, int c)
{
    QList<FieldTextPiece> pieces;
    const int n = label.size();
    if (n == 0)
        return pieces;
    const double x0 = content.x();
    const double y0 = content.y();
    const double cw = content.width();
    const double ch = content.height();
    // The first character takes the whole rectangle (it sits at the left
    // edge), the last the rightmost c pixels.
    pieces.append({content, label.mid(0, 1)});
    pieces.append({QRectF(x0 + cw - c, y0, c, ch), label.mid(n - 1, 1)});
    if (n < 3)
        return pieces;
    // With cw = 100, c = 10 and n = 4 the gap is 60 / 3 = 20, so characters start at 0, 30, 60 and
    // 90. A label too wide makes it negative, and characters overlap.
    const double gap = (cw - double(n) * c) / (n - 1);
    const double width = (cw - 2.0 * c) / (n - 2);
    // Inserting at i keeps the last character's piece at the end, so pieces stay in reading order.
    for (int i = 1; i < n - 1; ++i)
        pieces.insert(i, {QRectF(x0 + i * (c + gap), y0, width, ch), label.mid(i, 1)});
    return pieces;
}
