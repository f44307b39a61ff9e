// The QR code of a field's bytes (8-bit mode, error correction level M),
// as modules and as the path that draws them: what a QR code field shows
// in a saved template and in a filled document alike.
#ifndef FIELDQRCODE_H
#define FIELDQRCODE_H

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QVector>

class FieldQrCode
{
public:
    // Modules of quiet zone around the code.
    static constexpr int quietModules = 4;
    // The most bytes a code holds (the largest code, version 40, in 8-bit
    // mode at level M).
    static constexpr int maxBytes = 2331;

    // The code's modules row by row (true: dark) and its width; false when
    // the bytes make no code, with `tooLong` when they do not fit.
    static bool encode(const QByteArray &bytes, QVector<bool> *dark, int *width, bool *tooLong);
    // AbbreviatedData of the dark modules, `module` millimetres each, from
    // (offset, offset): one rectangle per run of dark modules in a row.
    static QByteArray path(const QVector<bool> &dark, int width, double module, double offset);
    // Where the code and its quiet zone go in a field's content: the
    // largest square, centred.  The canvas, the saved appearance and the
    // filled document all place it so.
    static QRectF square(const QRectF &content);
    // The code with its quiet zone, one pixel a module, dark on white; null
    // when the bytes make no code.
    static QImage image(const QByteArray &bytes);
};

#endif // FIELDQRCODE_H
