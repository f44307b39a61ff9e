// Where a field's label goes inside its content rectangle: positioned
// pieces of text that the painter draws with the field's text option.
// Free of widgets and of the canvas, so that the generator of filled
// documents places text as the designer shows it.
//
// Distributed alignment spreads the characters over the width, each
// c = dpi × points ÷ 72 wide: the first at the left edge, the last at the
// right edge, the others evenly between.  A one-character label shows at
// both edges, two characters at the two edges.
#ifndef FIELDTEXTLAYOUT_H
#define FIELDTEXTLAYOUT_H

#include <QList>
#include <QRectF>
#include <QString>

struct FieldTextPiece
{
    QRectF rect;
    QString text;
};

class FieldTextLayout
{
public:
    // The width every character takes when distributed, in device pixels
    // (integer arithmetic, as the painting has always done).
    static int characterWidth(int logicalDpiX, int pointSize);
    // The pieces of `label` in `content` for `alignment` (toolkit flags):
    // one piece for the whole label, or one per character when the
    // alignment has AlignJustify.
    static QList<FieldTextPiece> layout(const QString &label, const QRectF &content, int alignment,
                                        int characterWidth);
    static QList<FieldTextPiece> distribute(const QString &label, const QRectF &content, int characterWidth);
};

#endif // FIELDTEXTLAYOUT_H
