/*
 * Wraps libqrencode and gives its result in two forms. encode() yields the dark modules as a
 * row-by-row array; path() turns such an array into vector outlines, and image() calls encode()
 * itself and paints a small raster with the quiet zone. square() only works out the placement.
 */
#include "FieldQrCode.h"

#include <QString>

#include <qrencode.h>

#include <cerrno>

bool FieldQrCode::encode(const QByteArray &bytes, QVector<bool> *dark, int *width, bool *tooLong)
{
    *tooLong = false;
    // The library reports the reason for a failure through errno; a value left by an earlier call
    // would be mistaken for it.
    errno = 0;
    // Version 0 lets the library choose the smallest code that fits.
    QRcode *code = QRcode_encodeData(bytes.size(), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code) {
        *tooLong = errno == ERANGE || errno == EINVAL;
        return false;
    }
    *width = code->width;
    dark->resize(code->width * code->width);
    // The lowest bit of a module's byte is its colour; the other bits describe its role in the
    // code and are dropped.
    for (int i = 0; i < dark->size(); ++i)
        (*dark)[i] = code->data[i] & 1;
    QRcode_free(code);
    return true;
}

QByteArray FieldQrCode::path(const QVector<bool> &dark, int width, double module, double offset)
{
    auto number = [](double v) { return QString::number(v, 'f', 4); };
    QString out;
    for (int row = 0; row < width; ++row) {
        int col = 0;
        while (col < width) {
            if (!dark.at(row * width + col)) {
                ++col;
                continue;
            }
            int end = col;
            while (end < width && dark.at(row * width + end))
                ++end;
            const double x0 = offset + col * module;
            const double x1 = offset + end * module;
            const double y0 = offset + row * module;
            const double y1 = y0 + module;
            // With module 0.5 and offset 1, dark columns 2 to 4 of row 0 give x from 2 to 3.5 and
            // y from 1 to 1.5. `end` is one past the run, so x1 is its right edge.
            out += QStringLiteral("M %1 %2 L %3 %2 L %3 %4 L %1 %4 C ").arg(number(x0), number(y0), number(x1), number(y1));
            col = end;
        }
    }
    return out.trimmed().toLatin1();
}

QRectF FieldQrCode::square(const QRectF &content)
{
    // A content of 40 x 30 at (10, 10) gives side 30 at (15, 10).
    const double side = qMax(0.0, qMin(content.width(), content.height()));
    return QRectF(content.x() + (content.width() - side) / 2, content.y() + (content.height() - side) / 2, side, side);
}

QImage FieldQrCode::image(const QByteArray &bytes)
{
    QVector<bool> dark;
    int width = 0;
    bool tooLong = false;
    if (bytes.isEmpty() || !encode(bytes, &dark, &width, &tooLong))
        return QImage();
    const int total = width + 2 * quietModules;
    QImage out(total, total, QImage::Format_Grayscale8);
    out.fill(Qt::white);
    for (int y = 0; y < width; ++y) {
        uchar *line = out.scanLine(y + quietModules);
        for (int x = 0; x < width; ++x)
            if (dark.at(y * width + x))
                line[x + quietModules] = 0;
    }
    return out;
}
