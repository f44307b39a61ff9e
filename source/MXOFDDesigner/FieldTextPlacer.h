// Where the characters of a field's text go on the page, worked out as the
// designer's canvas paints them (the same text layout, the same alignment,
// wrapping, letter spacing and layout rules) at 96 dpi, then given in
// millimetres: one line of characters with its baseline origin and the
// distance from each character to the next.
#ifndef FIELDTEXTPLACER_H
#define FIELDTEXTPLACER_H

#include "FieldRecord.h"
#include "stLayoutRule.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QVector>

struct FieldTextStyle
{
    QString family;
    int pointSize = 12;
    bool bold = false;
    bool italic = false;
    double letterSpacing = 0; // as the canvas gives it to its font
    int alignment = 0x84;     // toolkit flags
    bool wordWrap = true;
    QList<stLayoutRule> rules;
};

struct FieldTextLine
{
    QString text;
    double x = 0;     // baseline origin, millimetres on the page
    double y = 0;
    double size = 0;  // em size in millimetres
    QVector<double> deltas; // between successive characters, millimetres
};

class QDomElement;

class FieldTextPlacer
{
public:
    // The text settings of a text-like record (text, number, date, check
    // box): family, size, weight, slant, spacing, alignment, wrapping and
    // layout rules.
    static FieldTextStyle styleOf(const QDomElement &record);
    // The rectangle inside a field's padding, in millimetres on the page.
    static QRectF contentOf(const FieldRecord::Base &base);

    // The lines of `label` in `content` (millimetres on the page).  With
    // `shown` (same units) valid, only what can show inside it is laid out:
    // the lines that start below it and the characters right of it are
    // left out, and the rest are those of the whole text.  *leftOut then
    // tells whether anything but blanks was.
    static QList<FieldTextLine> place(const QString &label, const QRectF &content, const FieldTextStyle &style,
                                      const QRectF &shown = QRectF(), bool *leftOut = nullptr);
    // The rule that serves a text of n characters: the one with the
    // smallest WrapLength above n, the first of equals; -1 for none.
    static int ruleFor(const QList<stLayoutRule> &rules, int n);
    // The installed family that draws `family` in a document that does not
    // embed it (宋体 is drawn with a serif CJK face, not the face the
    // toolkit would pick): text is measured with it, so that the widths
    // given to the engine are those of the glyphs it draws.  `family`
    // itself when the engine names no installed font.
    static QString drawingFamily(const QString &family, bool bold, bool italic);

    // The box that draws `line` (millimetres): an em of room around its
    // characters, cut to `field` when that is valid, so that a value longer
    // or taller than its field never runs over the next one; the baseline
    // origin inside the box in *origin.  Empty when the line lies wholly
    // outside the field.
    static QRectF lineBox(const FieldTextLine &line, const QRectF &field, QPointF *origin);

    static constexpr double mmPerPx = 25.4 / 96.0;
};

#endif // FIELDTEXTPLACER_H
