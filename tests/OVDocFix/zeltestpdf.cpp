// Helpers shared by the engine tests (see zeltestpdf.h).
#include "zeltestpdf.h"

#include "mirvextest.h"

#include <QDir>
#include <QFile>
#include <QList>

using MirvexTest::pdfStream;

// Builds a three-page PDF in memory and renders its pages to QImage for the tests to compare.
// zeltestRenderPage looks up a page's box, loads the page and hands both to zeltestRender, which
// turns the engine's pixmap into an image that outlives it.
QByteArray zeltestFixturePdf()
{
    // Page pixels (x, y down) to points: x * 0.75, 432 - y * 0.75.
    const QByteArray page1 = "1 0 0 rg 72 252 144 144 re f\n" // red
                             "0 1 0 rg 360 216 144 144 re f\n" // green
                             "0 0 1 rg 144 36 288 144 re f\n"; // blue
    const QByteArray page2 = "0 0 0 rg 72 72 72 72 re f\n";
    const QByteArray page3 = "1 0 0 rg 100 100 50 50 re f\n";
    // Order matters: the references count objects from 1 in list order, so the pages are 3, 5 and
    // 7, each followed by its content stream. An object inserted midway shifts every later number.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 576 432] /Resources << >> /Contents 4 0 R >>",
        pdfStream(page1),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Resources << >> "
        "/Contents 6 0 R >>",
        pdfStream(page2),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 300] /CropBox [50 50 350 250] "
        "/Rotate 90 /Resources << >> /Contents 8 0 R >>",
        pdfStream(page3),
    };
    return MirvexTest::assemblePdf(objects);
}

QImage zeltestRender(
    fz_page_s *page, const QRectF &area, float zoom, float rotation, zel_result *rc)
{
    zel_pixmap *pix = nullptr;
    zel_result r = zel_page_get_custom_pixmap(
        page, &pix, area.x(), area.y(), area.width(), area.height(), zoom, rotation);
    // Stored before the early return, so a caller sees the code of a failed render too.
    if (rc)
        *rc = r;
    if (r != 0 || !pix)
        return QImage();
    const int w = zel_pixmap_get_width(pix), h = zel_pixmap_get_height(pix);
    // This QImage only borrows the pixmap's memory, so the copy must be made before the pixmap is
    // dropped.
    QImage image(zel_pixmap_get_data(pix), w, h, w * 4, QImage::Format_ARGB32_Premultiplied);
    QImage copy = image.copy();
    zel_drop_pixmap(nullptr, pix);
    return copy;
}

QImage zeltestRenderPage(zel_document_s *doc, int number, float zoom, float rotation)
{
    int32_t box[4] = {0, 0, 0, 0};
    if (zel_document_get_page_box(doc, number, 0, box) != 0)
        return QImage();
    fz_page_s *page = zel_load_page(doc, number);
    // The box holds two corners, while QRectF takes a corner and a size.
    QImage image = zeltestRender(
        page, QRectF(box[0], box[1], box[2] - box[0], box[3] - box[1]), zoom, rotation);
    zel_drop_page(page);
    return image;
}
