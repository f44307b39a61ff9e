#ifndef MXDOCDEFINE_H
#define MXDOCDEFINE_H

// Plain records and enumerations shared by the document model, its feature
// managers and the dialogs that fill them.

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>

// Which box of a page is meant; handed to the engine unchanged.  The suite
// itself only asks for the visible page box.
enum enBoxType {
    BOX_PAGE = 0,
    BOX_MEDIA = 1,
    BOX_CROP = 2,
    BOX_BLEED = 3,
    BOX_TRIM = 4,
    BOX_ART = 5
};

// One font used by a document, as the engine describes it.
struct MXFontInfo
{
    QString family;
    QString name;
    QString charset;
    QString type;
};

// A watermark request: a text or a picture placed at an anchor of the page,
// on the pages that the page-range text selects.  Offsets and font sizes are
// in page pixels (points for the font) at zoom 1.
struct stWatermarkParam
{
    int kind = 0;          // 0 text, 1 picture
    int anchor = 0;        // 0 centre, 1..4 edge middles, 5..8 corners
    int xOffset = 0;
    int yOffset = 0;
    float opacity = 1.0f;  // alpha of a text watermark
    float scale = 1.0f;    // size factor of a picture watermark
    float rotation = 0.0f; // degrees, clockwise on the page
    QColor color;
    QString pages;         // page-range text
    QString creator;
    QString text;
    QString fontFamily;
    int fontSize = 0;
    bool inverse = false;
    QPixmap picture;
};

// A request to render one page for printing.
struct stPrintParam
{
    int options = 0;     // print option bits, handed to the engine unchanged
    float zoom = 1.0f;   // 1.0 = page pixels
    float extra = 0.0f;
    float dpiY = 96.0f;
    float dpiX = 96.0f;
    QRectF area;         // part of the page, in page pixels
    QList<QRectF> areas; // further areas, in page pixels
};

#endif // MXDOCDEFINE_H
