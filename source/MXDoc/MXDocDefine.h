#ifndef MXDOCDEFINE_H
#define MXDOCDEFINE_H

// Plain records and enumerations shared by the document model, its feature
// managers and the dialogs that fill them.

#include "MXDoc_global.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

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

// One attachment of a document, as the attachments view shows it.  An index
// that names no attachment gives null texts and visible false.
struct MXAttachedInfo
{
    QString size;       // "12 KB", or "<1KB"
    QString name;       // with "." and the format when its suffix differs
    QString createDate;
    QString modifyDate;
    QString usage;
    bool visible = false;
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
    bool inverse = true;   // true: over the content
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
    // A page printed in several tiles is read once for all of them and
    // drawn under one clock: tilesFollow on each tile but the last,
    // furtherTile on each but the first (the same page, zoom, resolution
    // and options, on the same thread, one tile after the other).
    bool tilesFollow = false;
    bool furtherTile = false;
};


// ---- Annotations ----------------------------------------------------------

// The glyph chain text markup is made over (defined with the text manager).
struct MXTextInfo;

// The suite's annotation types: the tool of the current style and the type
// of every listed annotation.  The style panel offers 0 to 13; 14 only
// comes out of the conversion from engine types.
// Any int is a value of the type, so a number from outside (a script, a
// stored file) can be refused rather than be undefined.
enum enAnnotType : int {
    ANNOT_PEN = 0,
    ANNOT_RECT = 1,
    ANNOT_PRINT_MASK = 2,   // printed, not shown on screen
    ANNOT_DISPLAY_MASK = 3,
    ANNOT_ELLIPSE = 4,
    ANNOT_LINE = 5,
    ANNOT_ARROW = 6,
    ANNOT_TEXT = 7,
    ANNOT_NOTE_BOX = 8,
    ANNOT_POLYGON = 9,
    ANNOT_POLYLINE = 10,
    ANNOT_HANDWRITING = 11,
    ANNOT_CLOUD = 12,
    ANNOT_LINK = 13,
    ANNOT_OTHER = 14
};

// The kind of text markup.
enum enAnnotHighlightSubtype : int {
    ANNOT_HIGHLIGHT = 0,
    ANNOT_UNDERLINE = 1,
    ANNOT_SQUIGGLY = 2,
    ANNOT_STRIKEOUT = 3
};

// The current annotation style, owned by the window's style panel and read
// by the annotation manager at every creation.  Widths are page pixels.
struct stAnnotation
{
    enAnnotType type = ANNOT_PEN;
    QString creator;
    QStringList textLines;
    QColor textColor = QColor(255, 0, 0);
    QColor fillColor = QColor(234, 234, 234);
    QString fontFamily = QStringLiteral("宋体");
    int fontSize = 10;
    bool bold = false;
    bool italic = false;
    bool reserved = false;  // read by no part of the suite
    int lineWidth = 2;
    int opacity = 100;      // percent; the managers take the stroke colour's alpha
    QColor strokeColor = QColor(255, 0, 0, 255);
};

// One annotation as the annotation manager lists it.  Coordinates are page
// pixels at zoom 1 without rotation, pages count from 1.  The empty mark
// (a null handle) stands for "none".
struct stAnnotMark
{
    QString creator = QLatin1String("");
    QString remark = QLatin1String("");
    QString modifyDate = QLatin1String("");  // local time, "yyyy-MM-dd hh:mm:ss"
    QString typeName = QLatin1String("");    // display text of the engine type
    int pageNo = 0;
    bool visible = true;                     // false when hidden in this session
    void *annot = nullptr;                   // the engine's handle
    enAnnotType annotType = ANNOT_PEN;
    QRectF rect = QRectF(0, 0, 0, 0);
};

// ---- Page text ------------------------------------------------------------

// One glyph of page text, a node of a chain: search hits, text selections,
// custom-tag highlights and text markup all hand text around as a chain,
// through a pointer to its first node.  Whoever receives a chain owns it and
// frees it with MXTextInfo::freeChain (a node holds no engine resource).
struct MXDOC_EXPORT MXTextInfo
{
    // What stands between a glyph and the one before it in reading order.
    enum Separator {
        Joined = 0,   // nothing: the next character of a word
        Space = 1,    // a gap that reads as a space
        LineBreak = 2 // the glyph starts a new line
    };

    qint64 pageNo = 0;  // counted from 1
    // A search hit: the glyph's place in the hit, from 0.  A selection: its
    // index in the page text, from 0.  -1 in custom-tag highlights.
    int glyphIndex = 0;
    int character = 0;  // Unicode code point (not cut to 16 bits); -1 in highlights
    // The piece of page text that drew the glyph: an OFD TextObject's ID,
    // a PDF line of text; shared by neighbouring glyphs.  -1 in highlights.
    int textRef = 0;
    QRectF rect;        // page pixels at zoom 1, without rotation
    MXTextInfo *next = nullptr;
    MXTextInfo *tail = nullptr; // in the first node: the chain's last node
    int separator = Joined;

    // Appends node to the chain whose first node is first (null: the node
    // starts a chain); returns the chain's first node.
    static MXTextInfo *append(MXTextInfo *first, MXTextInfo *node);
    // Joins two chains; either may be null.
    static MXTextInfo *join(MXTextInfo *first, MXTextInfo *second);
    static void freeChain(MXTextInfo *first);
    static int count(const MXTextInfo *first);
    // The chain's text: each node's character, with a space or a line break
    // where the page text has one, and a line break where the page changes
    // (nothing before the first node).  Nodes without a character (-1) add
    // nothing.
    static QString text(const MXTextInfo *first);
};

// Told after each page of a long operation (a conversion, an export) with
// the pages done and the pages in all; answering false stops it.  It may
// be called on a worker thread.
using MXDocProgress = std::function<bool(int done, int total)>;

#endif // MXDOCDEFINE_H
