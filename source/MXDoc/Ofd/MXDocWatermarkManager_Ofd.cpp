/*
 * Puts text and picture watermarks on the pages of a document through the engine, and takes them
 * off again. Adding has two stages: the engine first registers one resource and returns its id,
 * then each listed page gets an annotation that carries this id and a box worked out from the page
 * box, the anchor, the offsets and the scale. Removing goes by annotation type, so it takes the
 * watermarks of both kinds from each page that loads. Both hold the engine lock during the engine
 * calls and release it before the document is marked as changed.
 */
#include "MXDocWatermarkManager_Ofd.h"

#include "zel.h"
#include "MXDocEngineLocker.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>

static_assert(MXDocWatermarkManager::kMaxTextLength == ZEL_WATERMARK_MAX_TEXT,
              "the documents and the engine take the same watermark texts");

#define MXDOC_LOG_SOURCE "MXDocWatermarkManager_Ofd"
#include "MXDocLog_p.h"

MXDocWatermarkManager_Ofd::MXDocWatermarkManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocWatermarkManager(doc), MXDocImplLink(impl)
{
}

MXDocWatermarkManager_Ofd::~MXDocWatermarkManager_Ofd() = default;

// Picks one of nine positions for a box of the given size, then shifts it by the offsets. On a
// page box at 0,0 of 210 x 297, a 50 x 20 box with anchor 8 starts at 160,277; an x offset of -10
// moves it to 150,277.
QPointF MXDocWatermarkManager_Ofd::calcLeftTop(const QRectF &pageBox, const stWatermarkParam &param,
                                               float width, float height)
{
    // The page box need not start at 0,0, so its origin goes into each position.
    const double x = pageBox.x(), y = pageBox.y(), w = pageBox.width(), h = pageBox.height();
    const double left = x, centre = x + (w - width) / 2, right = x + w - width;
    const double top = y, middle = y + (h - height) / 2, bottom = y + h - height;
    double lx = centre, ty = middle;
    switch (param.anchor) {
    case 1: lx = left; ty = middle; break;
    case 2: lx = centre; ty = top; break;
    case 3: lx = right; ty = middle; break;
    case 4: lx = centre; ty = bottom; break;
    case 5: lx = left; ty = top; break;
    case 6: lx = left; ty = bottom; break;
    case 7: lx = right; ty = top; break;
    case 8: lx = right; ty = bottom; break;
    default: break; // 0, and anchors no caller makes: the centre
    }
    // Offsets keep their sign for all anchors: a positive x offset moves right even from the right
    // edge, where it pushes the box past the page.
    const float fx = float(lx) + float(param.xOffset);
    const float fy = float(ty) + float(param.yOffset);
    MXDOC_DEBUG("calcLeftTop", QStringLiteral("MXDocWatermarkManager_Ofd calcLeftTop():%1,%2").arg(fx).arg(fy));
    return QPointF(fx, fy);
}

// Finds the unscaled size, lets the engine scale it, and only then places it, because the centred,
// right and bottom anchors depend on the final size.
QRectF MXDocWatermarkManager_Ofd::calcWatermarkRect(const QRectF &pageBox, const stWatermarkParam &param)
{
    zel_document_s *doc = engineDocument();
    float w = 0, h = 0;
    if (param.kind == 0) {
        // Measured in the family the resource draws with, so that the box
        // is the drawn text's own.
        const QByteArray text = param.text.toUtf8();
        const QByteArray family = param.fontFamily.toUtf8();
        zel_calc_text_size_family(doc, text.constData(), family.constData(), &w, &h, float(param.fontSize));
    } else if (param.kind == 1) {
        // One picture pixel counts as one page unit before scaling.
        w = float(param.picture.width());
        h = float(param.picture.height());
    } else {
        return QRectF(0, 0, 0, 0);
    }
    // The size goes in by value and comes back through the pointers, so the same two variables
    // serve as input and output.
    zel_calc_watermark_size(doc, &w, &h, w, h, param.scale, 0.0f);
    const QPointF lt = calcLeftTop(pageBox, param, w, h);
    return QRectF(lt.x(), lt.y(), w, h);
}

// One annotation of the watermark on the page; false when the page keeps
// none.
bool MXDocWatermarkManager_Ofd::placeOnPage(int page, int id, int engineType, const stWatermarkParam &param)
{
    // Used without a null check: addWatermark has checked it and holds the engine lock during this
    // call.
    MXDocumentPrivate_Ofd *impl = implementation();
    fz_page_s *handle = impl->getPageData(page);
    if (!handle)
        return false;
    zel_annot_s *annot = zel_create_annot(handle, engineType);
    if (!annot)
        return false;
    const QByteArray creator = param.creator.toUtf8();
    const QRectF box = calcWatermarkRect(QRectF(impl->getPageBox(page, BOX_PAGE)), param);
    // The engine takes edges, not a size: a 50 x 20 box at 80,138.5 becomes 80, 138.5, 130, 158.5.
    const float edges[4] = {float(box.left()), float(box.top()), float(box.left() + box.width()),
                            float(box.top() + box.height())};
    // Blend mode 1 lays the watermark under the content.
    const bool ok = zel_annot_set_composite_id(annot, id) == ZEL_OK &&
                    zel_annot_set_creator(annot, creator.constData()) == ZEL_OK &&
                    zel_annot_set_blend_mode(annot, param.inverse ? 0 : 1) == ZEL_OK &&
                    zel_annot_set_date(annot, uint32_t(QDateTime::currentSecsSinceEpoch())) == ZEL_OK &&
                    zel_annot_set_rect(annot, edges) == ZEL_OK &&
                    zel_annot_set_rotate(annot, param.rotation) == ZEL_OK;
    // The chain above stops at the first setter that fails; deleting the annotation then keeps a
    // half-filled one off the page.
    if (!ok)
        zel_delete_annot(annot);
    return ok;
}

bool MXDocWatermarkManager_Ofd::addWatermark(const stWatermarkParam &param,
                                             MXDocWatermarkManager::WatermarkType type)
{
    MXDOC_DEBUG("addWatermark", QStringLiteral("MXDocWatermarkManager_Ofd addWatermark(%1)").arg(int(type)));
    // Types other than the document watermark are left to the base class.
    if (type != DocumentWatermark)
        return MXDocWatermarkManager::addWatermark(param, type);
    // With other kinds refused here, the else branch below can only mean a picture.
    if (param.kind != 0 && param.kind != 1)
        return false;
    if (refusesText(param))
        return false;
    MXDocEngineLocker locker(m_doc);
    MXDocumentPrivate_Ofd *impl = implementation();
    zel_document_s *doc = engineDocument();
    if (!impl || !doc)
        return false;
    // Kept in named variables, because the pointers from constData are valid only while the byte
    // arrays live.
    const QByteArray pages = param.pages.toUtf8();
    const QByteArray creator = param.creator.toUtf8();
    int id = 0;
    int engineType;
    zel_result rc;
    if (param.kind == 0) {
        MXDOC_DEBUG("addWatermark", QStringLiteral("MXDocWatermarkManager_Ofd addWatermark(%1) text").arg(int(type)));
        const QColor c = param.color;
        // Alpha is fixed at FF and the opacity is passed to the engine separately. Each channel is
        // padded to two digits, so red 255, green 0, blue 10 gives #FFFF000A.
        const QByteArray colour = QStringLiteral("#FF%1%2%3")
                                      .arg(c.red(), 2, 16, QLatin1Char('0'))
                                      .arg(c.green(), 2, 16, QLatin1Char('0'))
                                      .arg(c.blue(), 2, 16, QLatin1Char('0'))
                                      .toUpper()
                                      .toLatin1();
        const QByteArray text = param.text.toUtf8();
        const QByteArray family = param.fontFamily.toUtf8();
        rc = zel_document_add_text_watermark(doc, text.constData(), family.constData(), param.fontSize, param.anchor,
                                             param.xOffset, param.yOffset, colour.constData(), pages.constData(),
                                             creator.constData(), param.opacity, param.scale, param.rotation, &id);
        engineType = ZEL_ANNOT_TEXT_WATERMARK;
    } else {
        MXDOC_DEBUG("addWatermark", QStringLiteral("MXDocWatermarkManager_Ofd addWatermark(%1) img").arg(int(type)));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A null picture, or one that cannot be written as PNG, ends the call before the engine is
        // asked for a resource.
        if (param.picture.isNull() || !param.picture.save(&buffer, "PNG"))
            return false;
        rc = zel_document_add_picture_watermark(doc, reinterpret_cast<const unsigned char *>(png.constData()),
                                                size_t(png.size()), param.picture.width(), param.picture.height(),
                                                param.anchor, param.xOffset, param.yOffset, pages.constData(),
                                                creator.constData(), param.opacity, param.scale, param.rotation,
                                                &id);
        engineType = ZEL_ANNOT_PICTURE_WATERMARK;
    }
    // Placing needs a positive id, since each annotation refers to its resource by it.
    if (rc != ZEL_OK || id <= 0)
        return false;
    // True when any listed page keeps its annotation; a request that lands
    // on no page leaves the document unmarked, and its unused resource is
    // left out of the next save.
    bool placed = false;
    for (int page : m_doc->parsePageDesc(param.pages))
        placed = placeOnPage(page, id, engineType, param) || placed;
    // Released early, so that whatever the status change sets off does not run under the lock
    // taken here.
    locker.unlock();
    if (placed)
        impl->changeDocStatus(true);
    return placed;
}

bool MXDocWatermarkManager_Ofd::clearWatermark()
{
    MXDOC_DEBUG("clearWatermark", QStringLiteral("MXDocWatermarkManager_Ofd clearWatermark()"));
    MXDocEngineLocker locker(m_doc);
    MXDocumentPrivate_Ofd *impl = implementation();
    zel_document_s *doc = engineDocument();
    if (!impl || !doc)
        return false;
    const int count = impl->pageCount();
    // Without a watermark in the document the method returns before loading a single page.
    if (count < 1 || !zel_document_has_watermark(doc))
        return false;
    bool deleted = false;
    for (int page = 1; page <= count; ++page) {
        fz_page_s *handle = impl->getPageData(page);
        if (!handle)
            continue;
        for (zel_annot_s *a = zel_get_all_annot_in_page(handle); a;) {
            // Read before the deletion, because a deleted annotation can no longer be asked for
            // its successor.
            zel_annot_s *next = zel_annot_next(a);
            const int t = zel_annot_get_type(a);
            // Only a deletion that succeeded counts, so the document is not marked as changed when
            // nothing was removed.
            if ((t == ZEL_ANNOT_TEXT_WATERMARK || t == ZEL_ANNOT_PICTURE_WATERMARK) && zel_delete_annot(a) == ZEL_OK)
                deleted = true;
            a = next;
        }
    }
    locker.unlock();
    if (deleted)
        impl->changeDocStatus(true);
    return deleted;
}
