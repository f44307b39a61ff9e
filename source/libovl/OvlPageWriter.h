// Draws into one new layer of each page of an open engine document: text
// lines, pictures by tile mode and QR codes.  Layers are begun on a page's
// first drawing and ended by finish().
#ifndef OVLPAGEWRITER_H
#define OVLPAGEWRITER_H

#include "FieldTextPlacer.h"

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

#include <stdint.h>

typedef struct zel_document_s zel_document_s;

class OvlPageWriter
{
public:
    enum TileMode { Original = 0, Stretch = 1, Tile = 2, FitField = 3 };
    // Largest picture drawn: its sides and its pixels.
    static constexpr int maxPictureSide = 20000;
    static constexpr qint64 maxPicturePixels = 64LL * 1024 * 1024;
    static constexpr int maxTiles = 10000;

    explicit OvlPageWriter(zel_document_s *doc) : m_doc(doc) {}

    // False when the engine refused (the reason is logged).  A font the
    // document lacks ("@NAME" for an embedded one) gives way to `fallback`.
    // The lines are cut to `field` (FieldTextPlacer::lineBox).
    bool text(int page, const QList<FieldTextLine> &lines, const QString &font, const QString &fallback,
              const FieldTextStyle &style, const QColor &colour, const QRectF &field = QRectF());
    // Picture file bytes (any format the toolkit reads); `refused` tells a
    // value that cannot be drawn (no picture the toolkit reads, too large)
    // from an engine failure.
    bool picture(int page, const QByteArray &file, const QRectF &content, int tileMode, bool *refused);
    // The QR code of the bytes (8-bit, level M), square and centred with a
    // quiet zone of four modules; `tooLong` when the bytes do not fit.
    bool qrCode(int page, const QByteArray &bytes, const QRectF &content, bool *tooLong);
    // Ends every layer begun.
    bool finish();
    // The layers begun, by page.
    QMap<int, uint32_t> layers() const { return m_layers; }

    // Where each copy of a w x h pixel picture goes in `content` (x y w h,
    // millimetres) for the tile mode; empty when there are too many tiles.
    static QVector<float> places(const QSize &pixels, const QRectF &content, int tileMode);

private:
    uint32_t layer(int page);
    bool check(int64_t rc, const char *what);

    zel_document_s *m_doc;
    QMap<int, uint32_t> m_layers;
    bool m_failed = false;
};

#endif // OVLPAGEWRITER_H
