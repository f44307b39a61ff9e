// The files the designer's fields carry in their library: the check-mark
// font ":/fonts/gou.ttf" that ticked boxes embed into the document, and the
// placeholder ":/image/qr.png" that QR code fields show while their code is
// generated from data.  The library is static, so its resources are
// registered on first use here rather than by the loader.
#ifndef FIELDRESOURCES_H
#define FIELDRESOURCES_H

#include <QByteArray>
#include <QImage>

class FieldResources
{
public:
    // Registers the resources (once; safe to call again).
    static void load();
    // The whole check-mark font file; empty when it cannot be read.
    static QByteArray checkMarkFont();
    // Adds the check-mark font to the application's font database (once),
    // so that boxes whose font is "gou.ttf" draw with it; its family, or
    // empty when it could not be added.
    static QString registerCheckMarkFont();
    // The 50 x 50 QR placeholder.
    static QImage qrPlaceholder();
};

#endif // FIELDRESOURCES_H
