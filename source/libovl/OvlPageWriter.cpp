/*
 * Turns text lines, picture bytes and QR codes into layer calls on one open zel document. A page's
 * layer is begun once and remembered by page number, so later drawings on that page join the same
 * layer. Engine results are judged in one place, which logs the reason and sets a failure flag
 * that is not cleared again. finish() has to follow the last drawing: it ends the remembered
 * layers and reports that flag, so a caller may learn of an earlier failure there.
 */
#include "OvlPageWriter.h"

#include "FieldQrCode.h"
#include "zel.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QVector>

#include <cmath>

namespace {

// Red goes in the top byte and alpha in the lowest, so opaque red is 0xff0000ff.
uint32_t rgbaOf(const QColor &c)
{
    return (uint32_t(c.red()) << 24) | (uint32_t(c.green()) << 16) | (uint32_t(c.blue()) << 8) | uint32_t(c.alpha());
}

// Fixed notation keeps exponents out of the path data built from it: 25.4 becomes "25.4000".
QString number(double v)
{
    return QString::number(v, 'f', 4);
}

} // namespace

// The failure flag stays set, so finish() returns false even if the caller ignored this result.
// The message is released here once it is logged.
bool OvlPageWriter::check(int64_t rc, const char *what)
{
    if (rc == ZEL_OK)
        return true;
    char *why = zel_get_error_msg(m_doc, rc);
    qWarning().noquote() << QStringLiteral("ovl: %1 failed: %2").arg(QLatin1String(what), QString::fromUtf8(why ? why : ""));
    zel_free(why);
    m_failed = true;
    return false;
}

// Returns 0 on failure. A failed begin is not stored, so the next drawing on the page tries again.
uint32_t OvlPageWriter::layer(int page)
{
    auto it = m_layers.constFind(page);
    if (it != m_layers.constEnd())
        return *it;
    uint32_t id = 0;
    if (!check(zel_page_begin_layer(m_doc, page, &id), "beginning a layer"))
        return 0;
    m_layers.insert(page, id);
    return id;
}

bool OvlPageWriter::text(int page, const QList<FieldTextLine> &lines, const QString &font, const QString &fallback,
                         const FieldTextStyle &style, const QColor &colour, const QRectF &field)
{
    // Leaving before layer() keeps a page without lines free of an empty layer.
    if (lines.isEmpty())
        return true;
    const uint32_t id = layer(page);
    if (!id)
        return false;
    // Declared outside the loop so that once the fallback is taken, the lines after it start with
    // the fallback too.
    QByteArray family = font.toUtf8();
    for (const FieldTextLine &line : lines) {
        const QByteArray characters = line.text.toUtf8();
        QVector<float> deltas;
        for (double d : line.deltas)
            deltas.append(float(d));
        // The box holds the line with an em of room around it, cut to the
        // field: it clips.
        QPointF origin;
        const QRectF box = FieldTextPlacer::lineBox(line, field, &origin);
        if (box.isEmpty())
            continue;
        // The struct only points into family, characters and deltas, so all three must stay alive
        // and unchanged until the engine call returns.
        zel_layer_text t{};
        t.box[0] = float(box.x());
        t.box[1] = float(box.y());
        t.box[2] = float(box.width());
        t.box[3] = float(box.height());
        t.x = float(origin.x());
        t.y = float(origin.y());
        t.font = family.constData();
        t.size = float(line.size);
        t.weight = style.bold ? 700 : 400;
        t.italic = style.italic ? 1 : 0;
        t.rgba = rgbaOf(colour);
        t.text = characters.constData();
        t.deltas = deltas.isEmpty() ? nullptr : deltas.constData();
        t.delta_count = deltas.size();
        int64_t rc = zel_layer_add_text(m_doc, page, id, &t);
        // An argument error is retried once with the fallback, unless that is already the font in
        // use. The first refusal is not logged or counted as a failure when the retry succeeds.
        // t.font is set again because assigning family may replace its buffer.
        if (rc == ZEL_ERROR_ARGUMENT && !fallback.isEmpty() && family != fallback.toUtf8()) {
            family = fallback.toUtf8();
            t.font = family.constData();
            rc = zel_layer_add_text(m_doc, page, id, &t);
        }
        if (!check(rc, "writing a text"))
            return false;
    }
    return true;
}

QVector<float> OvlPageWriter::places(const QSize &pixels, const QRectF &c, int tileMode)
{
    // Four floats per copy: x, y, width, height.
    QVector<float> out;
    const double w = pixels.width() * FieldTextPlacer::mmPerPx;
    const double h = pixels.height() * FieldTextPlacer::mmPerPx;
    auto add = [&out](double x, double y, double pw, double ph) {
        out << float(x) << float(y) << float(pw) << float(ph);
    };
    switch (tileMode) {
    case Stretch:
        add(c.x(), c.y(), c.width(), c.height());
        break;
    case Original:
        add(c.x(), c.y(), w, h);
        break;
    case Tile: {
        if (w <= 0 || h <= 0)
            break;
        // Rounding up covers the right and bottom edges with partly visible copies: 25 mm of
        // content and 10 mm tiles give 3 across, the last reaching 30 mm. picture() passes the
        // content box as the clip.
        const qint64 across = qint64(std::ceil(c.width() / w));
        const qint64 down = qint64(std::ceil(c.height() / h));
        // Leaves the list empty, which picture() reports as refused: 200 x 50 tiles still pass,
        // 201 x 50 do not.
        if (across * down > maxTiles)
            break;
        for (qint64 j = 0; j < down; ++j)
            for (qint64 i = 0; i < across; ++i)
                add(c.x() + i * w, c.y() + j * h, w, h);
        break;
    }
    default: { // FitField: the whole picture, its aspect kept, centred
        if (w <= 0 || h <= 0)
            break;
        // The smaller ratio fits both sides: a 40 x 20 mm picture in a 20 x 20 mm box gets scale
        // 0.5, so 20 x 10 mm placed 5 mm down.
        const double scale = qMin(c.width() / w, c.height() / h);
        add(c.x() + (c.width() - w * scale) / 2, c.y() + (c.height() - h * scale) / 2, w * scale, h * scale);
        break;
    }
    }
    return out;
}

bool OvlPageWriter::picture(int page, const QByteArray &file, const QRectF &content, int tileMode, bool *refused)
{
    *refused = true;
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked for before decoding, so an oversized picture is turned down before its
    // pixels are read. A 20000 x 20000 picture passes the side limits but not the pixel limit.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxPictureSide || size.height() > maxPictureSide ||
        qint64(size.width()) * size.height() > maxPicturePixels) {
        qWarning().noquote() << QStringLiteral("ovl: a picture of %1 x %2 px is not drawn").arg(size.width()).arg(size.height());
        return false;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning().noquote() << QStringLiteral("ovl: the picture cannot be read: %1").arg(reader.errorString());
        return false;
    }
    const QVector<float> where = places(image.size(), content, tileMode);
    if (where.isEmpty())
        return false;
    *refused = false;
    // Whatever format came in, the engine call takes PNG, so the decoded image is encoded again.
    // From here on a failure is no longer the value's fault.
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        return false;
    const uint32_t id = layer(page);
    if (!id)
        return false;
    const float clip[4] = {float(content.x()), float(content.y()), float(content.width()), float(content.height())};
    return check(zel_layer_add_png(m_doc, page, id, reinterpret_cast<const unsigned char *>(png.constData()),
                                   size_t(png.size()), clip, where.constData(), where.size() / 4),
                 "writing a picture");
}

bool OvlPageWriter::qrCode(int page, const QByteArray &bytes, const QRectF &content, bool *tooLong)
{
    QVector<bool> dark;
    int width = 0;
    if (!FieldQrCode::encode(bytes, &dark, &width, tooLong)) {
        qWarning().noquote() << QStringLiteral("ovl: %1 bytes make no QR code").arg(bytes.size());
        return false;
    }
    // The quiet zone counts on both sides: 21 modules and 4 on each side make 29, so a 29 mm
    // square has 1 mm modules.
    const int total = width + 2 * FieldQrCode::quietModules;
    const QRectF square = FieldQrCode::square(content);
    const double side = square.width();
    const double module = side / total;
    const QByteArray modules = FieldQrCode::path(dark, width, module, FieldQrCode::quietModules * module);
    const uint32_t id = layer(page);
    // A square without size draws nothing and still counts as success if the layer was begun.
    if (!id || side <= 0)
        return id != 0;
    // The white square covers the quiet zone as well and must be added first, or it would hide the
    // modules.
    const QByteArray whole = QStringLiteral("M 0 0 L %1 0 L %1 %1 L 0 %1 C").arg(number(side)).toLatin1();
    zel_layer_path back{};
    back.box[0] = float(square.x());
    back.box[1] = float(square.y());
    back.box[2] = float(side);
    back.box[3] = float(side);
    back.data = whole.constData();
    back.fill = 1;
    back.fill_rgba = 0xffffffffu;
    if (!check(zel_layer_add_path(m_doc, page, id, &back), "writing a QR code"))
        return false;
    if (modules.isEmpty())
        return true;
    // Copying keeps the same box, since the module path is already shifted by the quiet zone.
    zel_layer_path code = back;
    code.data = modules.constData();
    code.fill_rgba = 0x000000ffu;
    return check(zel_layer_add_path(m_doc, page, id, &code), "writing a QR code");
}

bool OvlPageWriter::finish()
{
    // Goes on after a failure so that the remaining layers are ended too.
    for (auto it = m_layers.constBegin(); it != m_layers.constEnd(); ++it)
        check(zel_page_end_layer(m_doc, it.key(), it.value()), "ending a layer");
    return !m_failed;
}
