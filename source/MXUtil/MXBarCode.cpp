/*
 * Turns text into a barcode picture and returns it as base64 PNG text. GetBarCodeBase64 picks the
 * kind and passes the text to GetPDF417CodeBase64, which has MXPdf417 render it; GetImageBase64
 * then does the PNG and base64 steps, as it does for DrawQRCodeImage. Failure has one form
 * throughout, an empty QByteArray, so a caller cannot tell the causes apart.
 */
#include "MXBarCode.h"

#include "MXPdf417.h"
#include "MXPicture.h"

#include <QBuffer>

namespace {

// ECI 26 announces UTF-8 bytes to a reader; without it readers take the
// bytes as Latin-1.
const int kEciUtf8 = 26;

// Looks at UTF-16 units, so both halves of a surrogate pair exceed 0xFF and send the text down the
// UTF-8 road.
bool isLatin1(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

} // namespace

MXBarCode::MXBarCode(QObject *parent)
    : QObject(parent)
{
}

QByteArray MXBarCode::GetBarCodeBase64(QString strBarCode, int iBarCodeType, QString strLogoBase64)
{
    Q_UNUSED(strLogoBase64)
    if (strBarCode.isEmpty())
        return QByteArray();
    if (iBarCodeType == PDF417)
        return GetPDF417CodeBase64(strBarCode);
    return QByteArray();
}

QByteArray MXBarCode::GetPDF417CodeBase64(QString text)
{
    MXPdf417 pdf417;
    // A text beyond Latin-1 would lose its characters as one byte each, so
    // it goes as UTF-8 behind its ECI designator instead.
    if (isLatin1(text))
        pdf417.SetText(text.toLatin1());
    else
        pdf417.SetText(text.toUtf8(), kEciUtf8);
    QImage image = pdf417.image();
    if (image.isNull())
        return QByteArray();
    return GetImageBase64(image);
}

QByteArray MXBarCode::GetImageBase64(QImage &image)
{
    if (image.isNull())
        return QByteArray();
    // Declared before the buffer that writes into it, so that it outlives the buffer.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QByteArray();
    return png.toBase64();
}

QByteArray MXBarCode::CreateQRCodeBase64(QString text, QString logoBase64, int size)
{
    Q_UNUSED(text)
    if (size <= 0)
        return QByteArray();
    QImage image(size, size, QImage::Format_RGB888);
    image.fill(Qt::white);
    return DrawQRCodeImage(image, logoBase64, size);
}

QByteArray MXBarCode::DrawQRCodeImage(QImage &image, QString logoBase64, int size)
{
    // The length test keeps the lookup at moduleRow * side + moduleColumn inside the matrix.
    if (!m_qrCode || m_qrCode->width <= 0 || image.isNull() || size <= 0
        || m_qrCode->modules.size() < m_qrCode->width * m_qrCode->width)
        return QByteArray();
    const int side = m_qrCode->width;
    // Whole pixels per module: size 100 with 21 modules gives 4, so 84 pixels are covered and the
    // rest keeps its fill. The minimum of 1 prevents a division by zero below when size is smaller
    // than side.
    const int moduleSize = qMax(1, size / side);

    QImage logo;
    MXUtil_releaseImagePlugins(); // a picture of any kind
    logo.loadFromData(QByteArray::fromBase64(logoBase64.toLatin1()));
    // With size 200, a logo 60 wide becomes 40 by 40 and starts at 80; one 30 wide keeps its size.
    if (!logo.isNull() && logo.width() > size * 0.2)
        logo = logo.scaled(size / 5, size / 5, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int logoLeft = logo.isNull() ? 0 : (size - logo.width()) / 2;
    const int logoTop = logo.isNull() ? 0 : (size - logo.height()) / 2;
    const int logoWidth = logo.isNull() ? 0 : logo.width();
    const int logoHeight = logo.isNull() ? 0 : logo.height();

    const int pixelRows = qMin(size, image.height());
    for (int y = 0; y < pixelRows; ++y) {
        const int moduleRow = y / moduleSize;
        if (moduleRow >= side)
            break;
        const bool inLogoRows = logoTop > 0 && y >= logoTop && y < logoTop + logoHeight;
        for (int moduleColumn = 0; moduleColumn < side; ++moduleColumn) {
            const int x0 = moduleColumn * moduleSize;
            const bool dark = m_qrCode->modules.at(moduleRow * side + moduleColumn) & 1;
            // The left edge decides for the whole module; its pixels beyond the logo's right edge
            // fall through to the dark test.
            const bool inLogo
                = inLogoRows && logoLeft > 0 && x0 >= logoLeft && x0 < logoLeft + logoWidth;
            for (int x = x0; x < x0 + moduleSize && x < image.width(); ++x) {
                const int lx = x - logoLeft;
                if (inLogo && lx >= 0 && lx < logoWidth) {
                    QColor colour = logo.pixelColor(lx, y - logoTop);
                    // Translucent logo pixels are written at full strength, not blended with the
                    // background.
                    colour.setAlpha(255);
                    image.setPixelColor(x, y, colour);
                } else if (dark) {
                    image.setPixelColor(x, y, Qt::black);
                }
            }
        }
    }
    return GetImageBase64(image);
}
