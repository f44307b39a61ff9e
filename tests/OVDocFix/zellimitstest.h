// What the engine said of a page it drew or printed, for the tests of its
// limits.
#ifndef ZELLIMITSTEST_H
#define ZELLIMITSTEST_H

#include "zel.h"

#include <QByteArray>
#include <QImage>
#include <QPair>

// The page the last call drew in part, and why (empty when it drew all).
inline QPair<int, QByteArray> incomplete(zel_document_s *doc)
{
    char *reason = nullptr;
    const int page = zel_document_get_incomplete_page(doc, &reason);
    const QByteArray why(reason);
    zel_free(reason);
    return qMakePair(page, why);
}

// Page 1's area `box` (page pixels) printed at 96 dpi, as a print job
// draws it; a null picture when printing failed.
inline QImage printedPage(zel_document_s *doc, const float box[4], float zoom = 1.0f)
{
    zel_pixmap *pix = zel_print_get_page_pixmap(doc, 1, 0, box, ZEL_PRINT_BODY | ZEL_PRINT_JOB, zoom, nullptr, 0,
                                                int(96 * zoom), int(96 * zoom));
    if (!pix)
        return QImage();
    const QImage image = QImage(zel_pixmap_get_data(pix), zel_pixmap_get_width(pix), zel_pixmap_get_height(pix),
                                QImage::Format_ARGB32_Premultiplied).copy();
    zel_drop_pixmap(doc, pix);
    return image;
}


#endif
