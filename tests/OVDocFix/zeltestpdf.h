// Shared helpers of the engine tests: the fixture PDF written by the tests
// themselves, and rendering into QImage for comparisons.
#ifndef ZELTESTPDF_H
#define ZELTESTPDF_H

#include "mirvextest.h"
#include "zel.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

// Page 1 of the fixture: 576 x 432 pt = 768 x 576 page pixels, white, with
// three filled rectangles (page pixels, y down, right/bottom exclusive).
namespace ZelFixture {
constexpr int kPage1Width = 768;
constexpr int kPage1Height = 576;
const QRect kRedRect(96, 48, 192, 192); // x 96..288,  y 48..240
const QRect kGreenRect(480, 96, 192, 192); // x 480..672, y 96..288
const QRect kBlueRect(192, 336, 384, 192); // x 192..576, y 336..528
}

// The fixture: page 1 as above; page 2 an A4 page (595.276 x 841.89 pt);
// page 3 a 600 x 300 pt media box with the crop box 50 50 350 250 and
// /Rotate 90.
QByteArray zeltestFixturePdf();

// Renders an area of a page into a deep copy (Format_ARGB32_Premultiplied);
// a null image when the engine fails, with *rc set.
QImage zeltestRender(
    fz_page_s *page, const QRectF &area, float zoom, float rotation, zel_result *rc = nullptr);
// Renders the whole of page `number` (box 0) at zoom and rotation.
QImage zeltestRenderPage(zel_document_s *doc, int number, float zoom, float rotation);

#endif
