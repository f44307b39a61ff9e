// FieldItem: what every field paints (background, border, guides,
// handles) and its label.
#include "FieldItem.h"

#include "FieldHost.h"
#include "FieldQrCode.h"
#include "FieldTextPlacer.h"
#include "OvlValueText.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"

#include "zel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

namespace {

const QColor fillColour(251, 248, 229, 150);
const QColor borderColour(120, 120, 120);
const QColor handleColour(150, 101, 6);
const QColor hotHandleColour(250, 50, 250);
const QColor overflowColour(220, 30, 30);

} // namespace

QString FieldItem::labelText() const
{
    QString value = m_values.value(QStringLiteral("Value")).toString();
    const int type = typeId();
    if (type == 7) {
        value = value == QLatin1String("true") ? QString(QChar(0x2714)) : QStringLiteral(" ");
    } else if (type == 2) {
        const QDateTime when = m_values.value(QStringLiteral("Value")).toDateTime();
        value = when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
        // As the generator writes the value the preview hands it.
        if (!value.isEmpty())
            value = OvlValueText::date(value, m_values.value(QStringLiteral("DisplayFormat")).toInt());
    } else if (type == 1 && !value.isEmpty()) {
        // Rounded and shown by the field's own settings, as the generator
        // writes it: "-98765.125" is "-98765.13".
        value = OvlValueText::number(value, m_values.value(QStringLiteral("RoundMode"), 1).toInt(),
                                     m_values.value(QStringLiteral("DisplayFormat")).toInt());
    }
    if (!value.isEmpty())
        return value;
    const QString dataRef = m_values.value(QStringLiteral("DataRef")).toString();
    const QString tail = dataRef.isEmpty() ? QString::number(m_id) : dataRef;
    return fieldTypeName(type) + QStringLiteral(":@") + tail;
}

void FieldItem::paint(QPainter *painter)
{
    MXDocument *doc = document();
    if (!doc || !painter)
        return;
    const QRect r = viewRect();
    const int X = r.x();
    const int Y = r.y();
    const int W = r.width();
    const int H = r.height();
    painter->save();
    painter->fillRect(r, fillColour);
    painter->setPen(QPen(borderColour, 0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(QPoint(X - 1, Y - 1), QPoint(X + W, Y + H)));
    paintContent(painter);
    // The handles over the content and its overflow mark.
    if (m_selected) {
        paintGuides(painter, r);
        paintHandles(painter, handleColour, hotHandleColour);
    }
    painter->restore();
}

void FieldItem::paintContent(QPainter *painter)
{
    const int type = typeId();
    const bool pictureKind = type == 3 || type == 6;
    m_labelOverflows = false;
    if (pictureKind && !m_values.value(QStringLiteral("Value")).toString().isEmpty()) {
        // In the content rectangle in whole pixels: a QR code made from
        // data square and centred, as the filled document draws it; a
        // picture stretched, to show where it goes.
        const QRect r = viewRect();
        const QRectF m = rectMMToPx(property(QStringLiteral("Padding")).toRectF());
        const int l = int(m.x());
        const int t = int(m.y());
        QRect target(r.x() + l, r.y() + t, r.width() - l - int(m.width()), r.height() - t - int(m.height()));
        if (type == 6 && m_values.value(QStringLiteral("Generator")).toInt() != 0)
            target = FieldQrCode::square(target).toRect();
        const QImage picture = fieldPicture();
        if (!picture.isNull() && target.isValid())
            painter->drawImage(target, picture);
        // The stand-in of a code that the value makes none of looks like a
        // code: the corner says that the filled document will have none.
        m_labelOverflows = pictureRefused();
        if (m_labelOverflows)
            paintOverflowMark(painter);
        return;
    }
    const QString label = labelText();
    const QRectF content = contentRect();
    // The filled document cuts a value to its field: so does the canvas.
    painter->save();
    painter->setClipRect(viewRect(), Qt::IntersectClip);
    const bool byRules = (type == 0 || pictureKind) && applyLayoutRules(painter, label, content);
    if (!byRules)
        paintLabel(painter, label, content);
    painter->restore();
    // Only a value is marked: the name a field without one shows is no
    // part of the filled document.
    if (m_values.value(QStringLiteral("Value")).toString().isEmpty())
        m_labelOverflows = false;
    if (m_labelOverflows)
        paintOverflowMark(painter);
}

void FieldItem::paintOverflowMark(QPainter *painter) const
{
    // A red corner: the value does not fit, and the filled document will
    // show it cut as the canvas does (or, for a QR code, not at all).
    const QRect r = viewRect();
    const int side = 8;
    const QPointF corner[] = {QPointF(r.right() + 1, r.bottom() + 1 - side), QPointF(r.right() + 1, r.bottom() + 1),
                              QPointF(r.right() + 1 - side, r.bottom() + 1)};
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(overflowColour);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawPolygon(corner, 3);
    painter->restore();
}

void FieldItem::paintHandles(QPainter *painter, const QColor &colour, const QColor &hovered) const
{
    // Drawn in the order top-left, bottom-left, top-right, bottom-right,
    // middle-left, middle-right, top-middle, bottom-middle: the order of
    // handleCentres().
    static const int codes[] = {TopLeft, BottomLeft, TopRight, BottomRight, MiddleLeft, MiddleRight, TopMiddle, BottomMiddle};
    const QList<QPoint> centres = handleCentres();
    for (int i = 0; i < centres.size(); ++i) {
        const QRect square(centres.at(i) - QPoint(4, 4), QSize(8, 8));
        painter->fillRect(square, m_handle == codes[i] ? hovered : colour);
    }
}

void FieldItem::paintGuides(QPainter *painter, const QRect &r) const
{
    FieldHost *h = host();
    if (!h || !h->isRulerVisible())
        return;
    const int X = r.x();
    const int Y = r.y();
    painter->save();
    QPen guide(QBrush(Qt::black), 0, Qt::DashDotDotLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(guide);
    painter->setFont(QFont(QStringLiteral("宋体")));
    const FieldUnits u = units();
    painter->drawText(QPoint(X + 1, Y - 10), QString::number(u.pxToMM(m_x), 'f', 2) + QStringLiteral("mm"));
    painter->drawLine(X, Y, X, 0);
    painter->drawText(QPoint(X - 45, Y - 2), QString::number(u.pxToMM(m_y), 'f', 2) + QStringLiteral("mm"));
    painter->drawLine(X, Y, 0, Y);
    painter->restore();
}

void FieldItem::paintLabel(QPainter *painter, const QString &label, const QRectF &content)
{
    const QVariant storedAlignment = m_values.value(QStringLiteral("Alignment"));
    const int alignment = storedAlignment.isValid() ? storedAlignment.toInt() : 0x81;
    const QVariant wrap = m_values.value(QStringLiteral("WordWrap"));
    const QVariant colour = m_values.value(QStringLiteral("FontColor"));
    painter->setPen(colour.isValid() ? colour.value<QColor>() : QColor(Qt::black));
    const QVariant storedFont = m_values.value(QStringLiteral("Font"));
    QFont font = storedFont.isValid() ? storedFont.value<QFont>() : QFont(QStringLiteral("宋体"));
    if (typeId() == 7) {
        // The check mark: one character in the middle of the box.
        font.setPointSize(qMax(1, int(font.pointSize() * scale())));
        painter->setFont(font);
        painter->drawText(content, label, QTextOption(Qt::Alignment(alignment)));
        return;
    }
    // The label goes where the filled document puts it: the generator's
    // own placement, lines broken between words, in the face the engine
    // draws.  The toolkit's own choice for a name such as 宋体 follows the
    // locale (a Latin serif under LANG=C, whose wider letters pushed "2" of
    // "Room 12" out of the field).
    FieldTextStyle style;
    style.family = font.family();
    style.pointSize = qMax(1, font.pointSize());
    style.bold = font.bold();
    style.italic = font.italic();
    style.letterSpacing = m_values.value(QStringLiteral("LetterSpacing")).toDouble();
    style.alignment = alignment;
    style.wordWrap = !wrap.isValid() || wrap.toBool();
    const double zoom = scale() > 0 ? scale() : 1.0;
    const double mmPerView = FieldTextPlacer::mmPerPx / zoom;
    const QRectF contentMM(0, 0, content.width() * mmPerView, content.height() * mmPerView);
    const bool halfWidth = zel_font_ascii_half_em(style.family.toUtf8().constData()) != 0;
    font.setFamily(FieldTextPlacer::drawingFamily(style.family, style.bold, style.italic));
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    // Ink that passes the content by more than this (view pixels) is
    // overflow; a glyph's own rounding is not.
    const double slack = 1.0;
    // The field clips what it paints: only what can show there is laid
    // out and drawn (a value of megabytes would otherwise be laid out and
    // drawn whole on every paint).  What is left out passes the field, so
    // it is overflow.
    const QRectF field = viewRect();
    const QRectF shownMM((field.x() - content.x()) * mmPerView, (field.y() - content.y()) * mmPerView,
                         field.width() * mmPerView, field.height() * mmPerView);
    bool leftOut = false;
    const QList<FieldTextLine> lines = FieldTextPlacer::place(label, contentMM, style, shownMM, &leftOut);
    if (leftOut)
        m_labelOverflows = true;
    for (const FieldTextLine &line : lines) {
        const double em = line.size / mmPerView;
        font.setPixelSize(qMax(1, qRound(em)));
        painter->setFont(font);
        const QFontMetricsF metrics(font, painter->device());
        QPointF at(content.x() + line.x / mmPerView, content.y() + line.y / mmPerView);
        const QVector<uint> chars = line.text.toUcs4();
        double right = at.x();
        for (double d : line.deltas)
            right += d / mmPerView;
        if (!chars.isEmpty())
            right += halfWidth && chars.last() < 0x7f ? em / 2
                                                      : metrics.horizontalAdvance(QString::fromUcs4(&chars.last(), 1));
        if (at.x() < content.left() - slack || right > content.right() + slack ||
            at.y() - metrics.ascent() < content.top() - slack || at.y() + metrics.descent() > content.bottom() + slack)
            m_labelOverflows = true;
        for (int i = 0; i < chars.size(); ++i) {
            const QString c = QString::fromUcs4(&chars[i], 1);
            const double advance = metrics.horizontalAdvance(c);
            if (halfWidth && chars[i] > 0x20 && chars[i] < 0x7f && advance > 0) {
                // As the engine draws a Chinese system font's Latin: each
                // letter in the middle of its half-em cell, the wider
                // narrowed to it.
                const double cell = em / 2;
                painter->save();
                painter->translate(at.x() + qMax(0.0, cell - advance) / 2, at.y());
                if (advance > cell)
                    painter->scale(cell / advance, 1);
                painter->drawText(QPointF(0, 0), c);
                painter->restore();
            } else {
                painter->drawText(at, c);
            }
            if (i < line.deltas.size())
                at.rx() += line.deltas.at(i) / mmPerView;
        }
    }
}
