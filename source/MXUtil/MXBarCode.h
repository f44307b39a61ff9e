#ifndef MXBARCODE_H
#define MXBARCODE_H

#include "MXUtil_global.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

// Barcode pictures handed over as base64 PNG text.  PDF417 is the one kind
// that can be made; the QR road has no module matrix in this system.
class MXUTIL_EXPORT MXBarCode : public QObject
{
    Q_OBJECT
public:
    enum BarCodeType { PDF417 = 2 };

    explicit MXBarCode(QObject *parent = nullptr);

    Q_INVOKABLE QByteArray GetBarCodeBase64(
        QString strBarCode, int iBarCodeType, QString strLogoBase64);
    QByteArray GetPDF417CodeBase64(QString text);
    QByteArray GetImageBase64(QImage &image);
    QByteArray CreateQRCodeBase64(QString text, QString logoBase64, int size);
    QByteArray DrawQRCodeImage(QImage &image, QString logoBase64, int size);

private:
    // A QR module matrix: side length in modules and one byte per module,
    // row after row, bit 0 set for a dark module.  Nothing fills it.
    struct QrMatrix
    {
        int width = 0;
        QByteArray modules;
    };
    const QrMatrix *m_qrCode = nullptr;
};

#endif // MXBARCODE_H
