/*
 * Turns field records into drawing units grouped by page, which a form manager can take as a
 * document's appearance. build() starts from record texts and write() from the records a manager
 * holds; both parse them through TemplateRecords and hand each readable one to addField(). There a
 * frame comes first, followed by a QR code, a picture or lines of label text, depending on the
 * field's type and attributes. No state is kept between calls: the page map is the only thing
 * passed along and filled.
 */
#include "TemplateAppearance.h"

#include "TemplateRecords.h"

#include "FieldItem.h"
#include "FieldQrCode.h"
#include "FieldRecord.h"
#include "FieldTextPlacer.h"
#include "MXDocFormManager.h"

#include <QBuffer>
#include <QDateTime>
#include <QDomDocument>
#include <QImageReader>

namespace {

const QColor frameColour(120, 120, 120);
const double frameWidth = 0.25;

// Fixed notation with a point in every locale: 0.125 becomes "0.1250", and a tiny value never
// turns into an exponent inside path data.
QString number(double v)
{
    return QString::number(v, 'f', 4);
}

QByteArray rectanglePath(double w, double h)
{
    return QStringLiteral("M 0 0 L %1 0 L %1 %2 L 0 %2 C").arg(number(w), number(h)).toLatin1();
}

// Path coordinates count from the unit's box, not from the page. For a boundary 50 wide the box is
// 50.25 wide and the line runs from 0.125 to 50.125, so its centre lies exactly on the boundary.
MXDocLayerUnit frame(const QRectF &boundary)
{
    MXDocLayerUnit unit;
    unit.kind = MXDocLayerUnit::Path;
    // Half the line lies outside the boundary: the box takes it in.
    const double half = frameWidth / 2;
    unit.box = boundary.adjusted(-half, -half, half, half);
    unit.data = QStringLiteral("M %1 %1 L %2 %1 L %2 %3 L %1 %3 C")
                    .arg(number(half), number(boundary.width() + half), number(boundary.height() + half))
                    .toLatin1();
    unit.stroke = true;
    unit.strokeColour = frameColour;
    unit.lineWidth = frameWidth;
    return unit;
}

// A picture value as PNG bytes; empty when it is none or too large.
QByteArray pictureOf(const QString &base64)
{
    QByteArray file = QByteArray::fromBase64(base64.toLatin1());
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked before read(), so an oversized picture is turned away without being
    // decoded. A format that cannot tell its size is turned away too; a side of exactly
    // maxPictureSide still passes.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > TemplateAppearance::maxPictureSide ||
        size.height() > TemplateAppearance::maxPictureSide)
        return QByteArray();
    const QImage image = reader.read();
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&out, "PNG"))
        return QByteArray();
    return png;
}

// Appends a white square and the dark modules over it, or nothing when the bytes are empty, cannot
// be encoded or have no room.
void addQrCode(const QByteArray &bytes, const QRectF &content, QList<MXDocLayerUnit> *units)
{
    QVector<bool> dark;
    int width = 0;
    bool tooLong = false;
    if (bytes.isEmpty() || !FieldQrCode::encode(bytes, &dark, &width, &tooLong))
        return;
    const QRectF square = FieldQrCode::square(content);
    const double side = square.width();
    if (side <= 0)
        return;
    // The quiet zone counts on both sides: if quietModules were 4, a code 21 modules wide would
    // divide the side by 29.
    const double module = side / (width + 2 * FieldQrCode::quietModules);
    MXDocLayerUnit back;
    back.kind = MXDocLayerUnit::Path;
    back.box = square;
    back.data = rectanglePath(side, side);
    back.fill = true;
    back.fillColour = Qt::white;
    units->append(back);
    // The copy keeps the box of the white square, so the path has to start one quiet zone in from
    // its corner.
    MXDocLayerUnit code = back;
    code.data = FieldQrCode::path(dark, width, module, FieldQrCode::quietModules * module);
    code.fillColour = Qt::black;
    if (!code.data.isEmpty())
        units->append(code);
}

FieldTextStyle styleOf(const QDomElement &record, int type)
{
    FieldTextStyle style;
    if (type > 2 && type != 7) {
        // Picture-like fields have no text settings: the canvas's defaults.
        style.family = QStringLiteral("宋体");
        style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        return style;
    }
    return FieldTextPlacer::styleOf(record);
}

} // namespace

QString TemplateAppearance::label(const QDomElement &record)
{
    const int type = FieldRecord::typeOf(record.tagName());
    QString value = record.attribute(QStringLiteral("Value"));
    if (type == 7) {
        value = value == QLatin1String("true") ? QString(QChar(0x2714)) : QString();
    } else if (type == 2) {
        const QDateTime when = FieldRecord::readDateValue(record);
        value = when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
    } else if (type >= 3 && type <= 6) {
        value.clear(); // a picture's value is no label
    }
    // Whatever left the value empty ends in the "type:@" form: a type 7 field whose Value is not
    // exactly "true", an invalid date, or a picture.
    if (!value.isEmpty())
        return value;
    const QString dataRef = record.attribute(QStringLiteral("DataRef"));
    return FieldItem::fieldTypeName(type) + QStringLiteral(":@") +
           (dataRef.isEmpty() ? record.attribute(QStringLiteral("ID")) : dataRef);
}

void TemplateAppearance::addField(const QDomElement &record, int pageCount, QMap<int, QList<MXDocLayerUnit>> *pages)
{
    const int type = FieldRecord::typeOf(record.tagName());
    if (type < 0 || type == 8)
        return;
    const FieldRecord::Base base = FieldRecord::readBase(record, pageCount);
    // Creates the page's list on first use. The reference holds because nothing more is inserted
    // into the map before the return.
    QList<MXDocLayerUnit> &units = (*pages)[base.page];
    units.append(frame(base.boundary));
    const QRectF content = FieldTextPlacer::contentOf(base);
    const QString value = record.attribute(QStringLiteral("Value"));
    // This branch returns even when addQrCode() adds nothing; such a field shows its frame alone,
    // without a label.
    if (type == 6 && record.attribute(QStringLiteral("Generator")) == QLatin1String("common")) {
        addQrCode(record.attribute(QStringLiteral("Text")).toUtf8(), content, &units);
        return;
    }
    // A value that pictureOf() rejects falls through to the text below, where label() ignores it
    // and gives the "type:@" form.
    if ((type == 3 || type == 6) && !value.isEmpty()) {
        const QByteArray png = pictureOf(value);
        if (!png.isEmpty()) {
            MXDocLayerUnit picture;
            picture.kind = MXDocLayerUnit::Picture;
            picture.box = content;
            picture.png = png;
            picture.places = {content};
            units.append(picture);
            return;
        }
    }
    const FieldTextStyle style = styleOf(record, type);
    const FieldRecord::Text text = FieldRecord::readText(record);
    const QString font = type == 7 && text.fontName == QLatin1String("gou.ttf") ? QStringLiteral("@gou.ttf") : style.family;
    FieldTextStyle measured = style;
    // Only the layout uses this family; the unit itself is given `font`, chosen above.
    if (type == 7)
        measured.family = QStringLiteral("DejaVu Sans");
    // Only what can show in the field is laid out, as on the canvas.
    for (const FieldTextLine &line : FieldTextPlacer::place(label(record), content, measured, base.boundary)) {
        MXDocLayerUnit unit;
        unit.kind = MXDocLayerUnit::Text;
        // Cut to the field, as the canvas and the filled document cut it.
        unit.box = FieldTextPlacer::lineBox(line, base.boundary, &unit.origin);
        // The line lies wholly outside the boundary once cut.
        if (unit.box.isEmpty())
            continue;
        unit.font = font;
        unit.size = line.size;
        unit.bold = style.bold;
        unit.italic = style.italic;
        // The record's colour counts only for types 0 to 2 and only when it was read; otherwise
        // the text is black.
        unit.colour = text.hasColor && text.colorRead && type <= 2 ? text.color : QColor(Qt::black);
        unit.text = line.text;
        unit.deltas = line.deltas;
        units.append(unit);
    }
}

QMap<int, QList<MXDocLayerUnit>> TemplateAppearance::build(const QStringList &records, int pageCount)
{
    QMap<int, QList<MXDocLayerUnit>> pages;
    // The loop keeps the temporary alive because `records` is a data member of it; reached through
    // a function returning a reference, it would dangle.
    for (const QDomDocument &doc : TemplateRecords::read(records).records) {
        if (!doc.isNull())
            addField(doc.documentElement(), pageCount, &pages);
    }
    return pages;
}

// Reads what the manager holds, so edited fields must be stored in it first and the document saved
// afterwards, as saveFile() does.
bool TemplateAppearance::write(MXDocFormManager *forms, int pageCount)
{
    if (!forms)
        return false;
    // Record by record, so that the bound stops the reading where it is
    // passed.
    const TemplateRecords read =
        TemplateRecords::read(forms->getFieldCount(), [forms](int i) { return forms->getField(i); });
    QMap<int, QList<MXDocLayerUnit>> pages;
    for (const QDomDocument &doc : read.records) {
        if (!doc.isNull())
            addField(doc.documentElement(), pageCount, &pages);
    }
    // Called with an empty map too, when no field is left to draw.
    return forms->replaceAppearance(pages);
}
