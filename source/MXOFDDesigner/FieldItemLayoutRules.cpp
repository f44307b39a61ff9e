// FieldItem: the label drawn by the field's layout rules.
#include "FieldItem.h"

#include "FieldLayoutRule.h"
#include "FieldTextPlacer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

// Draws the label in lines of fixed length by the rule chosen for its character count. A false
// result means that nothing was drawn and the painter was left as it was, so paintContent can go
// on to paintLabel; the false returns must therefore stay ahead of setPen and draw.
bool FieldItem::applyLayoutRules(QPainter *painter, const QString &label, const QRectF &content)
{
    if (!painter || m_layoutRules.isEmpty())
        return false;
    const int n = label.size();
    const int chosen = FieldLayoutRule::choose(m_layoutRules, n);
    if (chosen < 0)
        return false;
    const stLayoutRule &rule = m_layoutRules.at(chosen);

    const QVariant storedAlignment = m_values.value(QStringLiteral("Alignment"));
    // A field with no stored alignment gets 0x81, which is Qt::AlignLeft with Qt::AlignVCenter.
    const int alignment = storedAlignment.isValid() ? storedAlignment.toInt() : 0x81;
    const QVariant storedFont = m_values.value(QStringLiteral("Font"));
    QFont font = storedFont.isValid() ? storedFont.value<QFont>() : QFont(QStringLiteral("宋体"));
    // The face the filled document draws, whatever the locale (see paintLabel).
    font.setFamily(FieldTextPlacer::drawingFamily(font.family(), font.bold(), font.italic()));
    // The scaled size loses its fraction, so 10.5 becomes 10, and it stays at least 1 because Qt
    // refuses a point size of 0.
    font.setPointSize(qMax(1, int(FieldLayoutRule::fontPoints(rule) * scale())));
    font.setLetterSpacing(QFont::AbsoluteSpacing, m_values.value(QStringLiteral("LetterSpacing")).toDouble());
    const QFontMetricsF metrics(font, painter->device());

    // A line is as wide as that many "金", the widest kind of character.
    const double lineWidth =
        metrics.horizontalAdvance(QString(FieldLayoutRule::lineLength(rule), QChar(0x91d1)));
    QPointF position = content.topLeft();
    // Negative when the line is wider than the content: 100 against 120 gives -20, and a centred
    // line then starts 10 left of the content, a right-aligned one 20.
    const double rest = content.width() - lineWidth;
    if (alignment & Qt::AlignHCenter)
        position.rx() += rest / 2;
    if (alignment & Qt::AlignRight)
        position.rx() += rest;

    QTextOption option{Qt::Alignment(alignment)};
    option.setWrapMode(QTextOption::WrapAnywhere);
    QTextLayout layout(label, font, painter->device());
    layout.setTextOption(option);
    const double lineSpace = units().mmToPx(FieldLayoutRule::lineSpaceMM(rule));
    layout.beginLayout();
    double y = 0;
    int cursor = 0;
    while (cursor < n) {
        QTextLine line = layout.createLine();
        // The layout has no text left to place, whatever the cursor still counts.
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        double passed = 0;
        while (cursor < n && passed < lineWidth - 0.0001)
            passed += metrics.horizontalAdvance(label.at(cursor++));
        line.setPosition(QPointF(0, y));
        y += line.height() + lineSpace;
        ++cursor;
    }
    layout.endLayout();

    // A label taller than the content makes the offsets below negative, so a centred one passes
    // the content at top and bottom alike.
    const double height = layout.boundingRect().height();
    if (alignment & Qt::AlignVCenter)
        position.ry() += (content.height() - height) / 2;
    if (alignment & Qt::AlignBottom)
        position.ry() += content.height() - height;
    const QVariant colour = m_values.value(QStringLiteral("FontColor"));
    painter->setPen(colour.isValid() ? colour.value<QColor>() : QColor(Qt::black));
    layout.draw(painter, position);
    return true;
}
