/*
 * Finds, lists, makes, changes and deletes annotations through the engine. A drawing gesture
 * enters at addAnnotation(), which picks a creator by the style's type; the creator works out box
 * and shape, createAnnot() makes the engine object, and finishAnnotation() adds colours, date and
 * author. Text markup, handwriting and links have entries of their own. Engine work runs under
 * MXDocEngineLocker, often nested, so the lock must let its own thread in again. After a
 * successful change the lock is given up first, then the document is marked modified and a signal
 * sent. Handles are raw engine pointers and die with the engine document.
 */
#include "MXDocAnnotManager_Ofd.h"

#include "zel.h"
#include "MXDocEngineLocker.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"

#include "MXScale.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QBuffer>
#include <QPolygon>

#include <cmath>

#include <algorithm>

#define MXDOC_LOG_SOURCE "MXDocAnnotManager_Ofd"
#include "MXDocLog_p.h"

namespace {

zel_annot_s *engineAnnot(void *annot)
{
    return static_cast<zel_annot_s *>(annot);
}

QString engineText(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

// The engine's time as the list shows it, in local time; an annotation
// that states no time (the engine's 0) has an empty one.  Engine times are
// unsigned: through int, dates after 2038 would turn negative.
QString dateText(uint32_t seconds)
{
    if (seconds == 0)
        return QLatin1String("");
    return QDateTime::fromSecsSinceEpoch(qint64(quint32(seconds)))
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The common test behind the list, the modify tool and both deletions. A further kind of watermark
// to be kept out of the user's hands has to be added only here.
bool isWrittenWatermark(int engineType)
{
    return engineType == ZEL_ANNOT_TEXT_WATERMARK || engineType == ZEL_ANNOT_PICTURE_WATERMARK;
}

// Display text and suite type of the engine types -1 .. 34.
struct TypeRow
{
    const char *text;
    enAnnotType type;
};

// The position of a row is the engine type plus one, so a row put in or taken out in the middle
// shifts the meaning of those after it. The texts are read as UTF-8, and the source has to be
// compiled as such.
const TypeRow kTypeRows[] = {
    {"未知类型", ANNOT_OTHER},    // -1
    {"文本", ANNOT_OTHER},        // 0
    {"超链接", ANNOT_OTHER},      // 1: links the suite makes are listed as "other" too
    {"文本框", ANNOT_TEXT},       // 2
    {"线段", ANNOT_LINE},         // 3
    {"矩形", ANNOT_RECT},         // 4
    {"椭圆", ANNOT_ELLIPSE},      // 5
    {"多边形", ANNOT_POLYGON},    // 6
    {"折线", ANNOT_POLYLINE},     // 7
    {"高亮", ANNOT_OTHER},        // 8
    {"下划线", ANNOT_OTHER},      // 9
    {"波浪线", ANNOT_OTHER},      // 10
    {"删除线", ANNOT_OTHER},      // 11
    {"印章批注", ANNOT_TEXT},     // 12
    {"下划线", ANNOT_OTHER},      // 13: shows the underline's text
    {"铅笔", ANNOT_PEN},          // 14
    {"POPUP", ANNOT_OTHER},       // 15
    {"附件批注", ANNOT_OTHER},    // 16
    {"声音批注", ANNOT_OTHER},    // 17
    {"视频批注", ANNOT_OTHER},    // 18
    {"widget", ANNOT_OTHER},      // 19
    {"screen", ANNOT_OTHER},      // 20
    {"打印标记", ANNOT_OTHER},    // 21
    {"trap", ANNOT_OTHER},        // 22
    {"水印批注", ANNOT_OTHER},    // 23
    {"3D", ANNOT_OTHER},          // 24
    {"AddSeal", ANNOT_OTHER},     // 25
    {"图片批注", ANNOT_OTHER},    // 26
    {"文本水印", ANNOT_OTHER},    // 27
    {"图片水印", ANNOT_OTHER},    // 28
    {"箭头", ANNOT_ARROW},        // 29
    {"注释框", ANNOT_NOTE_BOX},   // 30
    {"手写笔迹", ANNOT_HANDWRITING}, // 31
    {"掩膜", ANNOT_PRINT_MASK},   // 32
    {"掩膜", ANNOT_DISPLAY_MASK}, // 33
    {"云朵", ANNOT_CLOUD},        // 34
};

const TypeRow *typeRow(int engineType)
{
    // Type -1 gives index 0 and type 34 gives index 35, the last row; type 35 falls outside and
    // gives null. The bound follows the table's size, so new rows at the end need no change here.
    const int index = engineType + 1;
    if (index < 0 || index >= int(sizeof kTypeRows / sizeof kTypeRows[0]))
        return nullptr;
    return &kTypeRows[index];
}

} // namespace

MXDocAnnotManager_Ofd::MXDocAnnotManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocAnnotManager(doc), MXDocImplLink(impl)
{
}

MXDocAnnotManager_Ofd::~MXDocAnnotManager_Ofd() = default;

// ---- Types ----------------------------------------------------------------

QString MXDocAnnotManager_Ofd::getAnnotTypeString(int engineType)
{
    const TypeRow *row = typeRow(engineType);
    return row ? QString::fromUtf8(row->text) : QStringLiteral("其他批注");
}

// Several engine types share one suite type, for example 2 and 12 both give ANNOT_TEXT, so the
// result cannot be turned back into an engine type. Types outside the table count as ANNOT_OTHER.
enAnnotType MXDocAnnotManager_Ofd::getAnnotType(int engineType)
{
    const TypeRow *row = typeRow(engineType);
    const enAnnotType type = row ? row->type : ANNOT_OTHER;
    MXDOC_DEBUG("getAnnotType", QStringLiteral("MXDocAnnotManager_Ofd getAnnotType():%1").arg(int(type)));
    return type;
}

// ---- Finding annotations -----------------------------------------------------

void *MXDocAnnotManager_Ofd::getAnnot(QPointF point, int page)
{
    // This lock ends with the method while the handle goes on to the caller. Callers therefore
    // hold a lock of their own around this call and their use of the handle, as hasAnnot() does;
    // otherwise another thread could delete the annotation in between.
    MXDocEngineLocker locker(m_doc);
    MXDocumentPrivate_Ofd *impl = implementation();
    if (!impl || !engineDocument())
        return nullptr;
    fz_page_s *handle = impl->getPageData(page);
    if (!handle)
        return nullptr;
    return zel_get_annot(handle, float(point.x()), float(point.y()));
}

// Expects a handle that is not null and the engine lock held. The exception for print masks
// concerns visibility alone: a read-only print mask is refused like other read-only annotations.
// hasAnnot() and the deletion at a point share this test, so that what is offered is also what can
// be deleted.
bool MXDocAnnotManager_Ofd::isOffered(void *annot)
{
    zel_annot_s *a = engineAnnot(annot);
    const int type = zel_annot_get_type(a);
    if (isWrittenWatermark(type))
        return false;
    // A print mask is not shown on screen by the engine, yet the user works
    // with it.
    if (!zel_annot_is_visable(a) && type != ZEL_ANNOT_PRINT_MASK)
        return false;
    return !zel_annot_is_readonly(a);
}

bool MXDocAnnotManager_Ofd::hasAnnot(QPointF point, int page, stAnnotMark &mark)
{
    MXDocEngineLocker locker(m_doc);
    void *annot = getAnnot(point, page);
    // On failure the mark is left as it came in. On success only the three texts below are
    // written; its handle, rectangle and type are not, and have to come from getAnnotRect() or
    // loadAllAnnot().
    if (!annot || !isOffered(annot))
        return false;
    zel_annot_s *a = engineAnnot(annot);
    mark.creator = engineText(zel_annot_get_creator(a));
    mark.remark = engineText(zel_annot_get_remark(a));
    mark.modifyDate = dateText(zel_annot_get_date(a));
    return true;
}

void *MXDocAnnotManager_Ofd::getAnnotRect(QPointF point, int page, QRectF &rect, enAnnotType &type)
{
    MXDocEngineLocker locker(m_doc);
    void *annot = getAnnot(point, page);
    if (!annot)
        return nullptr;
    const int engineType = zel_annot_get_type(engineAnnot(annot));
    if (isWrittenWatermark(engineType))
        return nullptr;
    // The engine gives left, top, right and bottom, while QRectF takes a size: 10, 20, 110, 70
    // becomes a box at (10, 20) of 100 x 50. The caller's rect and type are written only after
    // this call has succeeded.
    float edges[4] = {0, 0, 0, 0};
    if (zel_annot_get_rect(engineAnnot(annot), edges) != ZEL_OK)
        return nullptr;
    type = getAnnotType(engineType);
    rect = QRectF(edges[0], edges[1], edges[2] - edges[0], edges[3] - edges[1]);
    return annot;
}

void MXDocAnnotManager_Ofd::loadAllAnnot()
{
    MXDOC_DEBUG("loadAllAnnot", QStringLiteral("MXDocAnnotManager_Ofd loadAllAnnot() start"));
    MXDocEngineLocker locker(m_doc);
    MXDocumentPrivate_Ofd *impl = implementation();
    if (!impl || !engineDocument())
        return;
    // The list is rebuilt from nothing, by page and in the engine's order within a page. An index
    // for getAnnotInfo() is a position in this list, so it may mean another annotation after the
    // next load.
    m_marks.clear();
    const int pages = impl->pageCount();
    for (int page = 1; page <= pages; ++page) {
        fz_page_s *handle = impl->getPageData(page);
        if (!handle)
            continue;
        for (zel_annot_s *a = zel_get_all_annot_in_page(handle); a;) {
            // Taken first: the walk goes on whatever happens to this one.
            zel_annot_s *next = zel_annot_next(a);
            const int engineType = zel_annot_get_type(a);
            if (!isWrittenWatermark(engineType)) {
                stAnnotMark mark;
                mark.creator = engineText(zel_annot_get_creator(a));
                mark.remark = engineText(zel_annot_get_remark(a));
                mark.modifyDate = dateText(zel_annot_get_date(a));
                mark.typeName = getAnnotTypeString(engineType);
                mark.pageNo = page;
                // Read from the hide flag that setAnnotVisable() sets and lifts, not from
                // zel_annot_is_visable(), which isOffered() asks. The two are separate questions
                // to the engine.
                mark.visible = zel_annot_is_hide(a) == 0;
                // The mark keeps the raw handle. Once the annotation is deleted the handle must
                // not be used, and the list has to be loaded again to get rid of the mark.
                mark.annot = a;
                mark.annotType = getAnnotType(engineType);
                // The zeros stand if the engine gives no rectangle: the annotation is then still
                // listed, with an empty box at the origin.
                float edges[4] = {0, 0, 0, 0};
                zel_annot_get_rect(a, edges);
                mark.rect = QRectF(edges[0], edges[1], edges[2] - edges[0], edges[3] - edges[1]);
                m_marks.append(mark);
            }
            a = next;
        }
    }
    MXDOC_DEBUG("loadAllAnnot",
                QStringLiteral("MXDocAnnotManager_Ofd loadAllAnnot():%1 end").arg(m_marks.size()));
}

// ---- Changing annotations ---------------------------------------------------

void MXDocAnnotManager_Ofd::markModified()
{
    // Called after the engine has accepted a change and before the signal goes out, so that a slot
    // already finds the document marked as modified. Showing and hiding does not come through
    // here.
    if (MXDocumentPrivate_Ofd *impl = implementation())
        impl->changeDocStatus(true);
}

bool MXDocAnnotManager_Ofd::deleteAnnot(QPointF point, int page)
{
    MXDOC_DEBUG("deleteAnnot", QStringLiteral("MXDocAnnotManager_Ofd deleteAnnot(%1,%2,%3) start")
                                   .arg(mxdocFloat(point.x()), mxdocFloat(point.y()))
                                   .arg(page));
    {
        // The block gives up the lock before the signal below is sent. A slot may run long or wait
        // for another thread that needs the engine, which must not happen with the lock held.
        MXDocEngineLocker locker(m_doc);
        void *annot = getAnnot(point, page);
        // Only what hasAnnot() offers: never a read-only annotation or a
        // watermark written into the document, nor one hidden on screen.
        if (!annot || !isOffered(annot) || zel_delete_annot(engineAnnot(annot)) != ZEL_OK)
            return false;
    }
    markModified();
    emit deleteAnnotSuccess();
    return true;
}

bool MXDocAnnotManager_Ofd::deleteAnnot(int page)
{
    if (page == 0) {
        MXDOC_DEBUG("deleteAnnot", QStringLiteral("MXDocAnnotManager_Ofd deleteAnnot() All start"));
        bool any = false;
        MXDocumentPrivate_Ofd *impl = implementation();
        const int pages = impl ? impl->pageCount() : 0;
        // The call stands to the left of the "or" on purpose. Written as "any || deleteAnnot(p)",
        // the loop would stop deleting after the first page that lost an annotation. The lock is
        // taken anew for each page, so other threads can get at the engine in between.
        for (int p = 1; p <= pages; ++p)
            any = deleteAnnot(p) || any;
        MXDOC_DEBUG("deleteAnnot", QStringLiteral("MXDocAnnotManager_Ofd deleteAnnot() All end"));
        return any;
    }
    bool deleted = false;
    {
        MXDocEngineLocker locker(m_doc);
        MXDocumentPrivate_Ofd *impl = implementation();
        if (!impl || !engineDocument())
            return false;
        fz_page_s *handle = impl->getPageData(page);
        if (!handle)
            return false;
        for (zel_annot_s *a = zel_get_all_annot_in_page(handle); a;) {
            // Read before the deletion, after which a can no longer be asked for its successor.
            zel_annot_s *next = zel_annot_next(a);
            // Unlike the deletion at a point, this does not ask for visibility: hidden annotations
            // of the page go as well. One the engine refuses to delete is passed over and the walk
            // goes on.
            if (!isWrittenWatermark(zel_annot_get_type(a)) && !zel_annot_is_readonly(a)
                && zel_delete_annot(a) == ZEL_OK)
                deleted = true;
            a = next;
        }
    }
    if (deleted) {
        markModified();
        emit addAnnotSuccess();
    }
    return deleted;
}

bool MXDocAnnotManager_Ofd::setAnnotVisable(void *annot, bool visible)
{
    MXDOC_DEBUG("setAnnotVisable",
                QStringLiteral("MXDocAnnotManager_Ofd setAnnotVisable(%1)").arg(mxdocBool(visible)));
    MXDocEngineLocker locker(m_doc);
    // The handles died with the engine document.
    if (!annot || !engineDocument())
        return false;
    zel_annot_s *a = engineAnnot(annot);
    // The entry in m_marks keeps its old visible value until loadAllAnnot() runs again.
    return (visible ? zel_annot_cancel_hide(a) : zel_annot_set_hide(a)) == ZEL_OK;
}

bool MXDocAnnotManager_Ofd::modifyAnnotPos(void *annot, QVector<QPointF> points, int page)
{
    MXDOC_DEBUG("modifyAnnotPos", QStringLiteral("MXDocAnnotManager_Ofd modifyAnnotPos(%1) start").arg(page));
    if (!annot || points.size() < 2)
        return false;
    // The drag may run in either direction: points (100, 80) and (20, 30) give the box from (20,
    // 30) to (100, 80). Points between the first and the last have no influence.
    const QRectF box = QRectF(points.first(), points.last()).normalized();
    {
        MXDocEngineLocker locker(m_doc);
        if (!engineDocument())
            return false;
        const float edges[4] = {float(box.left()), float(box.top()), float(box.right()), float(box.bottom())};
        if (zel_annot_set_rect(engineAnnot(annot), edges) != ZEL_OK)
            return false;
    }
    markModified();
    emit addAnnotSuccess();
    return true;
}

// ---- Making annotations -------------------------------------------------------

QRectF MXDocAnnotManager_Ofd::widenedBox(const QVector<QPoint> &points, float width)
{
    if (points.isEmpty())
        return QRectF();
    // Starts from the first point and not from zero, which would pull the box to the page's
    // corner. With width 2 the points (10, 20) and (40, 5) give the box from (8, 3) to (42, 22).
    // The growth leaves room for the part of a stroke that lies outside its path.
    int left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPoint &p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left - width, top - width), QPointF(right + width, bottom + width));
}

// The common way to a new annotation, used by the shape creators, handwriting strokes and links.
// The shape callback runs with the lock held and the rectangle already set. It reports failure by
// returning false and must not delete the annotation itself, as that is done here; the caller then
// gets null and has nothing to clean up.
void *MXDocAnnotManager_Ofd::createAnnot(int page, int engineType, const QRectF &rect,
                                         const std::function<bool(void *)> &shape)
{
    MXDocEngineLocker locker(m_doc);
    MXDocumentPrivate_Ofd *impl = implementation();
    if (!impl || !engineDocument())
        return nullptr;
    fz_page_s *handle = impl->getPageData(page);
    if (!handle)
        return nullptr;
    zel_annot_s *annot = zel_create_annot(handle, engineType);
    if (!annot)
        return nullptr;
    const float edges[4] = {float(rect.left()), float(rect.top()), float(rect.right()), float(rect.bottom())};
    // The annotation is already on the page at this point, so a failure has to take it off again,
    // or an empty one would stay in the document.
    if (zel_annot_set_rect(annot, edges) != ZEL_OK || !shape(annot)) {
        zel_delete_annot(annot);
        return nullptr;
    }
    return annot;
}

void *MXDocAnnotManager_Ofd::addRectAnnot(int page, const QPoint &first, const QPoint &second)
{
    MXDOC_DEBUG("addRectAnnot", QStringLiteral("MXDocAnnotManager_Ofd addRectAnnot() start"));
    if (first == second)
        return nullptr;
    const float width = m_style ? float(m_style->lineWidth) : 0.0f;
    // Only the box grows by the line width; the path keeps the points as drawn. Without a style
    // the width is 0 and the two coincide.
    void *annot = createAnnot(page, ZEL_ANNOT_SQUARE, widenedBox({first, second}, width), [&](void *made) {
        const zel_point a = {float(first.x()), float(first.y())};
        const zel_point b = {float(second.x()), float(second.y())};
        return zel_annot_set_rect_path(engineAnnot(made), a, b) == ZEL_OK;
    });
    if (annot)
        MXDOC_DEBUG("addRectAnnot", QStringLiteral("MXDocAnnotManager_Ofd addRectAnnot() end"));
    return annot;
}

namespace {

zel_point enginePoint(const QPoint &p)
{
    return {float(p.x()), float(p.y())};
}

bool setPathText(void *annot, const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    return zel_annot_set_path(engineAnnot(annot), utf8.constData()) == ZEL_OK;
}

// The text lines of a text box or a note box: the annotation's first
// sub-node takes the first line, each further line a TextObject of its
// own, all in the style's font and colour, one line height apart from
// origin.  Where a line starts and whether a next one could be added do
// not decide the creation: a line the engine could not place still
// carries the text.
bool writeTextLines(zel_annot_s *a, const QRectF &box, const QStringList &lines, const stAnnotation &style,
                    const QPoint &origin)
{
    QFont font(style.fontFamily);
    font.setPointSize(style.fontSize);
    // Measured by Qt for the plain font, in pixels; bold and italic are not part of the
    // measurement. It serves only for the distance between lines, the engine gets the font size
    // itself.
    const int lineHeight = QFontMetrics(font).height();
    const QByteArray family = style.fontFamily.toUtf8();
    const QColor colour = style.textColor;
    const float rgb[3] = {float(colour.redF()), float(colour.greenF()), float(colour.blueF())};
    uint64_t id = 0;
    // Asked twice: first without a buffer, for the number of sub-nodes, then for their ids.
    // Without a sub-node id stays 0, and the first line is written under that.
    const int count = zel_annot_query_sub_nodes(a, nullptr, 0);
    if (count > 0) {
        QVector<uint64_t> ids(count);
        if (zel_annot_query_sub_nodes(a, ids.data(), count) > 0)
            id = ids.first();
    }
    const float edges[4] = {float(box.left()), float(box.top()), float(box.right()), float(box.bottom())};
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray text = lines.at(i).toUtf8();
        // Each line gets the whole box as its rectangle, so what separates the lines is the text
        // position set below. A refused attribute fails the creation, and createAnnot() removes
        // the lines already written together with the annotation.
        if (zel_annot_set_rect_with_id(a, id, edges) != ZEL_OK
            || zel_annot_set_contents_with_id(a, id, text.constData()) != ZEL_OK
            || zel_annot_set_font_with_id(a, id, family.constData()) != ZEL_OK
            || zel_annot_set_font_size_with_id(a, id, float(style.fontSize)) != ZEL_OK
            || zel_annot_set_weight_with_id(a, id, style.bold ? 900 : 400) != ZEL_OK
            || zel_annot_set_italic_with_id(a, id, style.italic ? 1 : 0) != ZEL_OK
            || zel_annot_set_fillcolor_with_id(a, id, rgb, 3) != ZEL_OK)
            return false;
        // If MXUtil_scalePixel() leaves its argument unchanged and a line is 20 high, an origin of
        // (100, 50) puts the lines at x 104 and y 55, 78 and 101, a step of 20 + 3.
        const double position[2] = {double(origin.x() + MXUtil_scalePixel(4)),
                                    double(origin.y() + MXUtil_scalePixel(5)
                                           + i * (lineHeight + MXUtil_scalePixel(3)))};
        zel_annot_set_textcode_position_with_id(a, id, position, 2);
        // Writes the new node's id into id for the next turn. It is skipped after the last line,
        // as that would leave a node without text.
        if (i + 1 < lines.size())
            zel_annot_append_sub_node(a, "TextObject", &id);
    }
    return true;
}

} // namespace

// Four curves, one for each quarter, from the leftmost point by way of the top. Points (0, 0) and
// (100, 50) give centre (50, 25) and radii 50 and 25: start at (0, 25), then ends at (50, 0),
// (100, 25), (50, 50) and back at (0, 25). The integer division drops a half, so a width of 101
// also has the radius 50.
QString MXDocAnnotManager_Ofd::ellipsePathText(const QPoint &first, const QPoint &second)
{
    // Integer centre and radii, as the points are; the control distances
    // are real numbers.
    const int cx = (first.x() + second.x()) / 2, cy = (first.y() + second.y()) / 2;
    const int rx = std::abs(second.x() - first.x()) / 2, ry = std::abs(second.y() - first.y()) / 2;
    const double kx = rx * 0.5522848, ky = ry * 0.5522848;
    // arg() fills the lowest numbered marker still left, so the six values go to %3 to %8 although
    // %1 and %2 do not occur. Real numbers are written with six significant digits.
    const QString curve = QStringLiteral("B %3 %4 %5 %6 %7 %8 ");
    return QStringLiteral("M %1 %2 B %3 %4 %5 %6 %7 %8 ")
               .arg(cx - rx).arg(cy).arg(cx - rx).arg(cy - ky).arg(cx - kx).arg(cy - ry).arg(cx).arg(cy - ry)
           + curve.arg(cx + kx).arg(cy - ry).arg(cx + rx).arg(cy - ky).arg(cx + rx).arg(cy)
           + curve.arg(cx + rx).arg(cy + ky).arg(cx + kx).arg(cy + ry).arg(cx).arg(cy + ry)
           + curve.arg(cx - kx).arg(cy + ry).arg(cx - rx).arg(cy + ky).arg(cx - rx).arg(cy);
}

QString MXDocAnnotManager_Ofd::arrowPathText(const QVector<QPoint> &points)
{
    if (points.size() != 4)
        return QString();
    // The path has two strokes: the shaft from start to tip, and the head drawn from one barb
    // through the tip to the other. The order of the four points is therefore a contract with the
    // drawing tool.
    const QPoint start = points.at(0), tip = points.at(1), head1 = points.at(2), head2 = points.at(3);
    return QStringLiteral("M %1 %2 L %3 %4 M %5 %6 L %7 %8 L %9 %10 ")
        .arg(start.x()).arg(start.y()).arg(tip.x()).arg(tip.y())
        .arg(head1.x()).arg(head1.y()).arg(tip.x()).arg(tip.y())
        .arg(head2.x()).arg(head2.y());
}

QString MXDocAnnotManager_Ofd::polyPathText(const QVector<QPoint> &points, bool closed)
{
    if (points.isEmpty())
        return QString();
    QString path = QStringLiteral("M %1 %2 ").arg(points.first().x()).arg(points.first().y());
    for (int i = 1; i < points.size(); ++i)
        path += QStringLiteral("L %1 %2 ").arg(points.at(i).x()).arg(points.at(i).y());
    // "C" closes the outline and takes no coordinates, so the first point is not repeated: (0, 0),
    // (10, 0), (10, 10) give "M 0 0 L 10 0 L 10 10 C".
    if (closed)
        path += QLatin1Char('C');
    return path;
}

void *MXDocAnnotManager_Ofd::addLineAnnot(int page, const QPoint &start, const QPoint &end)
{
    MXDOC_DEBUG("addLineAnnot", QStringLiteral("MXDocAnnotManager_Ofd addLineAnnot() start"));
    if (start == end)
        return nullptr;
    const float width = m_style ? float(m_style->lineWidth) : 0.0f;
    void *annot = createAnnot(page, ZEL_ANNOT_LINE, widenedBox({start, end}, width), [&](void *made) {
        return zel_annot_set_line_path(engineAnnot(made), enginePoint(start), enginePoint(end)) == ZEL_OK;
    });
    if (annot)
        MXDOC_DEBUG("addLineAnnot", QStringLiteral("MXDocAnnotManager_Ofd addLineAnnot() end"));
    return annot;
}

void *MXDocAnnotManager_Ofd::addTextAnnot(int page, const QPoint &first, const QPoint &second)
{
    MXDOC_DEBUG("addTextAnnot", QStringLiteral("MXDocAnnotManager_Ofd addTextAnnot() start"));
    if (!m_style)
        return nullptr;
    const stAnnotation style = *m_style;
    const QStringList lines = style.textLines;
    // Only an empty list or a single empty line counts as no text; a list of two empty lines still
    // makes an annotation.
    if (lines.isEmpty() || (lines.size() == 1 && lines.first().isEmpty()))
        return nullptr;
    const int left = std::min(first.x(), second.x()), top = std::min(first.y(), second.y());
    // The box is at least 50 scaled pixels wide and high, measured from its top left corner.
    // Without scaling, (10, 10) and (20, 200) give right 60 and bottom 200. A click without a
    // drag, which makes nothing for a rectangle or a line, thus gives a text box of 50 x 50.
    const int right = std::max(std::max(first.x(), second.x()), left + MXUtil_scalePixel(50));
    const int bottom = std::max(std::max(first.y(), second.y()), top + MXUtil_scalePixel(50));
    const QRectF box(QPointF(left, top), QPointF(right, bottom));
    void *annot = createAnnot(page, ZEL_ANNOT_FREE_TEXT, box, [&](void *made) {
        return writeTextLines(engineAnnot(made), box, lines, style, QPoint(left, top));
    });
    if (annot)
        MXDOC_DEBUG("addTextAnnot", QStringLiteral("MXDocAnnotManager_Ofd addTextAnnot() end"));
    return annot;
}

void *MXDocAnnotManager_Ofd::addCircleAnnot(int page, QPoint &first, QPoint &second)
{
    MXDOC_DEBUG("addCircleAnnot", QStringLiteral("MXDocAnnotManager_Ofd addCircleAnnot() start"));
    // Written back into the caller's points, which is why they come as references. The test for
    // equality has to follow: (-5, -3) and (-1, -8) both become (0, 0) and make nothing.
    first = QPoint(std::max(first.x(), 0), std::max(first.y(), 0));
    second = QPoint(std::max(second.x(), 0), std::max(second.y(), 0));
    if (first == second)
        return nullptr;
    const float width = m_style ? float(m_style->lineWidth) : 0.0f;
    const QString path = ellipsePathText(first, second);
    void *annot = createAnnot(page, ZEL_ANNOT_CIRCLE, widenedBox({first, second}, width),
                              [&](void *made) { return setPathText(made, path); });
    if (annot)
        MXDOC_DEBUG("addCircleAnnot", QStringLiteral("MXDocAnnotManager_Ofd addCircleAnnot() end"));
    return annot;
}

void *MXDocAnnotManager_Ofd::addArrowAnnot(int page, const QVector<QPoint> &points)
{
    MXDOC_DEBUG("addArrowAnnot", QStringLiteral("MXDocAnnotManager_Ofd addArrowAnnot() start"));
    if (points.size() != 4)
        return nullptr;
    // Start, tip and the two ends of the head, in the order arrowPathText() expects. Only the head
    // is checked against the page's edges, since it is computed around the tip and may leave the
    // page while the tip is still on it.
    const QPoint start = points.at(0), tip = points.at(1), head1 = points.at(2), head2 = points.at(3);
    // A head point off the page's top or left edge makes no arrow.
    if (head1.x() < 0 || head1.y() < 0 || head2.x() < 0 || head2.y() < 0)
        return nullptr;
    const float width = m_style ? float(m_style->lineWidth) : 0.0f;
    const QRectF box = widenedBox({start, tip}, width + float(MXUtil_scalePixel(3)));
    const QString path = arrowPathText(points);
    // A path the engine refuses would leave a shapeless, invisible arrow:
    // the creation fails instead.
    void *annot = createAnnot(page, ZEL_ANNOT_ARROW, box, [&](void *made) { return setPathText(made, path); });
    if (annot)
        MXDOC_DEBUG("addArrowAnnot", QStringLiteral("MXDocAnnotManager_Ofd addArrowAnnot() end"));
    return annot;
}

void *MXDocAnnotManager_Ofd::addPolyAnnot(int page, const QVector<QPoint> &points, enAnnotType type)
{
    MXDOC_DEBUG("addPolyAnnot", QStringLiteral("MXDocAnnotManager_Ofd addPolyAnnot() start"));
    if (points.size() < 2)
        return nullptr;
    const float width = m_style ? float(m_style->lineWidth) : 0.0f;
    // A type other than ANNOT_POLYGON gives an open polyline. The one flag decides both the
    // closing of the path and the engine type, so the two cannot disagree.
    const bool polygon = type == ANNOT_POLYGON;
    const QString path = polyPathText(points, polygon);
    // As for the arrow: a refused path fails the creation.
    void *annot = createAnnot(page, polygon ? ZEL_ANNOT_POLYGON : ZEL_ANNOT_POLYLINE, widenedBox(points, width),
                              [&](void *made) { return setPathText(made, path); });
    if (annot)
        MXDOC_DEBUG("addPolyAnnot", QStringLiteral("MXDocAnnotManager_Ofd addPolyAnnot() end"));
    return annot;
}

void *MXDocAnnotManager_Ofd::addMaskAnnot(int page, const QPoint &first, const QPoint &second, enAnnotType type)
{
    MXDOC_DEBUG("addMaskAnnot", QStringLiteral("MXDocAnnotManager_Ofd addMaskAnnot() start"));
    if (first == second || (type != ANNOT_PRINT_MASK && type != ANNOT_DISPLAY_MASK))
        return nullptr;
    const float width = m_style ? float(m_style->lineWidth) : 0.0f;
    const bool print = type == ANNOT_PRINT_MASK;
    void *annot = createAnnot(page, print ? ZEL_ANNOT_PRINT_MASK : ZEL_ANNOT_DISPLAY_MASK,
                              widenedBox({first, second}, width), [&](void *made) {
                                  zel_annot_s *a = engineAnnot(made);
                                  const float white[3] = {1, 1, 1};
                                  // The steps stop at the first failure, and createAnnot() then
                                  // removes the mask. Only a print mask is switched off for the
                                  // screen, and isOffered() makes its exception for exactly that
                                  // case. The white fill is set here because finishAnnotation()
                                  // gives masks no colour.
                                  return zel_annot_set_rect_path(a, enginePoint(first), enginePoint(second)) == ZEL_OK
                                         && zel_annot_set_fillcolor(a, white, 3) == ZEL_OK
                                         && (!print || zel_annot_disable_visable(a) == ZEL_OK);
                              });
    if (annot)
        MXDOC_DEBUG("addMaskAnnot", QStringLiteral("MXDocAnnotManager_Ofd addMaskAnnot() end"));
    return annot;
}

// What is set depends on the type. Masks get only date and author, text boxes also opacity and
// width, note boxes opacity but no width, and the other types stroke colour, opacity and width.
// The opacity is that of the stroke colour, for texts too. On failure the annotation is deleted
// here, so after false the handle is dead and the caller must neither use nor delete it.
bool MXDocAnnotManager_Ofd::finishAnnotation(void *annot, const stAnnotation &style)
{
    zel_annot_s *a = engineAnnot(annot);
    const int type = style.type;
    const bool mask = type == ANNOT_PRINT_MASK || type == ANNOT_DISPLAY_MASK;
    const QColor stroke = style.strokeColor;
    const float colour[3] = {float(stroke.redF()), float(stroke.greenF()), float(stroke.blueF())};
    const QByteArray creator = style.creator.toUtf8();
    bool ok = true;
    if (!mask && type != ANNOT_TEXT && type != ANNOT_NOTE_BOX)
        ok = zel_annot_set_strokecolor(a, colour, 3) == ZEL_OK;
    if (ok && !mask)
        ok = zel_annot_set_alpha(a, float(stroke.alphaF())) == ZEL_OK;
    if (ok && !mask && type != ANNOT_NOTE_BOX)
        ok = zel_annot_set_width(a, float(style.lineWidth)) == ZEL_OK;
    if (ok)
        ok = zel_annot_set_date(a, uint32_t(QDateTime::currentSecsSinceEpoch())) == ZEL_OK;
    if (ok)
        ok = zel_annot_set_creator(a, creator.constData()) == ZEL_OK;
    if (!ok)
        zel_delete_annot(a);
    return ok;
}

bool MXDocAnnotManager_Ofd::addAnnotation(QVector<QPoint> points, int page)
{
    MXDOC_DEBUG("addAnnotation", QStringLiteral("MXDocAnnotManager_Ofd addAnnotation(%1) start").arg(page));
    if (points.size() < 2 || !m_style)
        return false;
    // The record belongs to the caller and may change later, so the finishing steps work on a
    // copy. The creators read m_style themselves, which is why it is checked for null above.
    const stAnnotation style = *m_style;
    {
        // Held over creation and finishing together, so that no other thread that takes the lock
        // meets an annotation still without its colour, date and author.
        MXDocEngineLocker locker(m_doc);
        void *annot = nullptr;
        // The creator by the style's type.  Each kind's creator comes with
        // its own road; until it exists the type makes nothing.  Handwriting
        // (addWacom) and links (addLinkAnnot) have roads of their own.
        switch (style.type) {
        case ANNOT_RECT:
            // Shapes with two ends use the first and the last point of the gesture; those between
            // are ignored. Arrow, polygon, pen, note box and cloud get the whole list.
            annot = addRectAnnot(page, points.first(), points.last());
            break;
        case ANNOT_LINE:
            annot = addLineAnnot(page, points.first(), points.last());
            break;
        case ANNOT_TEXT:
            annot = addTextAnnot(page, points.first(), points.last());
            break;
        case ANNOT_ELLIPSE: {
            // Copies, because addCircleAnnot() moves negative coordinates to 0 in the points it is
            // given.
            QPoint first = points.first(), last = points.last();
            annot = addCircleAnnot(page, first, last);
            break;
        }
        case ANNOT_ARROW:
            annot = addArrowAnnot(page, points);
            break;
        case ANNOT_POLYGON:
        case ANNOT_POLYLINE:
            annot = addPolyAnnot(page, points, style.type);
            break;
        case ANNOT_PRINT_MASK:
        case ANNOT_DISPLAY_MASK:
            annot = addMaskAnnot(page, points.first(), points.last(), style.type);
            break;
        case ANNOT_PEN:
            annot = addPenAnnot(page, points);
            break;
        case ANNOT_NOTE_BOX:
            annot = addNoteBoxAnnot(page, points);
            break;
        case ANNOT_CLOUD:
            annot = addCloudAnnot(page, points);
            break;
        default:
            break;
        }
        // Nothing to clean up on either side: a creator that returns null has left nothing behind,
        // and finishAnnotation() deletes what it could not finish.
        if (!annot || !finishAnnotation(annot, style))
            return false;
    }
    markModified();
    emit addAnnotSuccess();
    MXDOC_DEBUG("addAnnotation", QStringLiteral("MXDocAnnotManager_Ofd addAnnotation() end"));
    return true;
}

// ---- Pen, note box and cloud ---------------------------------------------------

void *MXDocAnnotManager_Ofd::addPenAnnot(int page, const QVector<QPoint> &points)
{
    MXDOC_DEBUG("addPenAnnot", QStringLiteral("MXDocAnnotManager_Ofd addPenAnnot() start"));
    if (points.isEmpty())
        return nullptr;
    // Built without the line width, as a widened box would have a size even for a single dot and
    // the test below would not notice it.
    const QRectF box = widenedBox(points, 0.0f);
    // All points on one pixel: no stroke to keep.
    if (box.left() == box.right() && box.top() == box.bottom())
        return nullptr;
    const float width = m_style ? float(m_style->lineWidth) : 0.0f;
    void *annot = createAnnot(page, ZEL_ANNOT_INK, widenedBox(points, width), [&](void *made) {
        const int count = points.size();
        // Taken from the engine's allocator and therefore given back with zel_free(), not with
        // free() or delete.
        float *buffer = static_cast<float *>(zel_malloc(sizeof(float) * 2 * size_t(count)));
        if (!buffer)
            return false;
        // x and y alternate: (3, 4) and (5, 6) are laid out as 3 4 5 6. The engine is told the
        // number of points, here 2, not the number of floats.
        for (int i = 0; i < count; ++i) {
            buffer[2 * i] = float(points.at(i).x());
            buffer[2 * i + 1] = float(points.at(i).y());
        }
        // The engine copies the points; the buffer is ours to free,
        // whatever the answer.
        const bool ok = zel_annot_set_pen_path(engineAnnot(made), buffer, count) == ZEL_OK;
        zel_free(buffer);
        return ok;
    });
    if (annot)
        MXDOC_DEBUG("addPenAnnot", QStringLiteral("MXDocAnnotManager_Ofd addPenAnnot() end"));
    return annot;
}

void *MXDocAnnotManager_Ofd::addNoteBoxAnnot(int page, QVector<QPoint> &points)
{
    MXDOC_DEBUG("addNoteBoxAnnot", QStringLiteral("MXDocAnnotManager_Ofd addNoteBoxAnnot() start"));
    if (!m_style || points.size() != 7)
        return nullptr;
    const stAnnotation style = *m_style;
    const QStringList lines = style.textLines;
    if (lines.isEmpty() || (lines.size() == 1 && lines.first().isEmpty()))
        return nullptr;
    // The order of the seven points is fixed: arrow tip, two opposite corners of the frame, the
    // place where the line meets the frame, its bend, and the two ends of the arrow head. Another
    // order still draws something, but a wrong figure.
    const QPoint tip = points.at(0), corner1 = points.at(1), corner2 = points.at(2);
    const QPoint edge = points.at(3), bend = points.at(4), head1 = points.at(5), head2 = points.at(6);
    // Without scaling, a tip at (10, 10) and corners (50, 40) and (120, 90) give the box from (3,
    // 3) to (121, 91). The larger margin is at the left and top.
    const int left = std::min({tip.x(), corner1.x(), corner2.x()}) - MXUtil_scalePixel(7);
    const int top = std::min({tip.y(), corner1.y(), corner2.y()}) - MXUtil_scalePixel(7);
    const int right = std::max({tip.x(), corner1.x(), corner2.x()}) + MXUtil_scalePixel(1);
    const int bottom = std::max({tip.y(), corner1.y(), corner2.y()}) + MXUtil_scalePixel(1);
    const QRectF box(QPointF(left, top), QPointF(right, bottom));
    // Three strokes: from the bend to the tip and on to one end of the head, from the tip to the
    // other end, and from the bend to the frame.
    const QByteArray callout = QStringLiteral("M %1 %2 L %3 %4 L %5 %6 M %7 %8 L %9 %10 M %11 %12 L %13 %14")
                                   .arg(bend.x()).arg(bend.y()).arg(tip.x()).arg(tip.y())
                                   .arg(head1.x()).arg(head1.y()).arg(tip.x()).arg(tip.y())
                                   .arg(head2.x()).arg(head2.y()).arg(bend.x()).arg(bend.y())
                                   .arg(edge.x()).arg(edge.y())
                                   .toUtf8();
    // Two opposite corners are enough: the other two are made by exchanging their coordinates, and
    // "C" draws the fourth side.
    const QByteArray frame = QStringLiteral("M %1 %2 L %3 %4 L %5 %6 L %7 %8 C")
                                 .arg(corner1.x()).arg(corner1.y()).arg(corner2.x()).arg(corner1.y())
                                 .arg(corner2.x()).arg(corner2.y()).arg(corner1.x()).arg(corner2.y())
                                 .toUtf8();
    const float red[3] = {1.0f, 0.0f, 0.0f};
    void *annot = createAnnot(page, ZEL_ANNOT_NOTE_BOX, box, [&](void *made) {
        zel_annot_s *a = engineAnnot(made);
        // The text goes first: writeTextLines() writes into the annotation's first sub-node, and
        // that must not be one of the path nodes added below.
        if (!writeTextLines(a, box, lines, style, corner1))
            return false;
        const float edges[4] = {float(box.left()), float(box.top()), float(box.right()), float(box.bottom())};
        // The callout and the frame: red and one pixel wide whatever the
        // style says (the finishing steps leave their colour and width).
        uint64_t path = 0;
        // The callout's node is required, and without it the whole creation fails. Mind the
        // arguments of the calls that follow: rectangle and width take the id before the value,
        // path and stroke colour take it last.
        if (zel_annot_append_sub_node(a, "PathObject", &path) != ZEL_OK
            || zel_annot_set_rect_with_id(a, path, edges) != ZEL_OK)
            return false;
        zel_annot_set_path_with_id(a, callout.constData(), path);
        zel_annot_set_width_with_id(a, path, 1.0f);
        zel_annot_set_strokecolor_with_id(a, red, 3, path);
        // Reuses the variable, which now receives the id of the frame's node. The frame is
        // optional: if its node cannot be added, the note box is kept with text and callout.
        if (zel_annot_append_sub_node(a, "PathObject", &path) == ZEL_OK) {
            zel_annot_set_rect_with_id(a, path, edges);
            zel_annot_set_path_with_id(a, frame.constData(), path);
            zel_annot_set_width_with_id(a, path, 1.0f);
            zel_annot_set_strokecolor_with_id(a, red, 3, path);
        }
        return true;
    });
    if (annot)
        MXDOC_DEBUG("addNoteBoxAnnot", QStringLiteral("MXDocAnnotManager_Ofd addNoteBoxAnnot() end"));
    return annot;
}

// Gives one arc as path text, as a curve with two control points. For the chord from (0, 0) to
// (10, 0), u and v are 5 and the apex is (5, -5). Both its distances to either end are 5, the
// offsets 5 * t = 1.81985, and the text is "M 0 0 B 1.81985 1.81985 8.18015 1.81985 10 0 ", an arc
// toward larger y. The apex itself is not drawn.
QString MXDocAnnotManager_Ofd::calBezierCtrlPoints(QPointF from, QPointF to)
{
    const double x1 = from.x(), y1 = from.y(), x2 = to.x(), y2 = to.y();
    // Without this a chord of no length would divide by zero below. The empty text simply adds
    // nothing to the cloud's path.
    if (x2 == x1 && y2 == y1)
        return QString();
    const double d = std::hypot(x2 - x1, y2 - y1);
    const double c = std::abs(x2 - x1) / d, s = std::abs(y2 - y1) / d;
    const double h = d / 2;
    const double u = (c - s) * h, v = (c + s) * h;
    const double t = 0.3639702342662;
    // Chords at more than 45 degrees to the x axis use the second entry of a row. For them u is
    // negative, as c is smaller than s, so the sign in the table is not by itself the side on
    // which the apex lies.
    const bool steep = s > 0.7071067811865476;
    // Signs of the apex (x, y), the first control point's and the second's,
    // by the chord's direction.  A level chord toward smaller x goes with
    // the chords toward larger y (it bulges toward smaller y, the mirror of
    // a level chord toward larger x).
    struct Signs
    {
        int ax, ay, f1x, f1y, f2x, f2y;
    };
    static const Signs table[4][2] = {
        {{+1, -1, +1, +1, -1, +1}, {-1, -1, +1, -1, +1, +1}}, // x grows, y falls or stays
        {{+1, +1, +1, -1, -1, -1}, {-1, +1, +1, -1, +1, -1}}, // x grows, y grows
        {{-1, -1, -1, +1, +1, +1}, {+1, -1, -1, -1, -1, +1}}, // x falls or stays, y falls
        {{-1, +1, -1, -1, +1, -1}, {+1, +1, -1, +1, -1, -1}}, // x falls or stays, y grows or stays
    };
    int row;
    if (x2 > x1)
        row = y2 <= y1 ? 0 : 1;
    else
        row = y2 < y1 ? 2 : 3;
    // From (0, 0) to (10, 0), x grows and y stays, which is row 0, and the chord is not steep: the
    // signs are +1, -1 for the apex, +1, +1 for the first control point and -1, +1 for the second.
    const Signs &g = table[row][steep ? 1 : 0];
    const double cx = x1 + g.ax * u, cy = y1 + g.ay * v;
    const double dx1 = std::abs(cx - x1), dy1 = std::abs(cy - y1);
    const double dx2 = std::abs(cx - x2), dy2 = std::abs(cy - y2);
    // The distances go in crosswise: the x offset is taken from the apex's distance in y, and the
    // y offset from that in x. The signs come from the table, since the distances are absolute
    // values.
    const double c1x = x1 + g.f1x * t * dy1, c1y = y1 + g.f1y * t * dx1;
    const double c2x = x2 + g.f2x * t * dy2, c2y = y2 + g.f2y * t * dx2;
    return QStringLiteral("M %1 %2 B %3 %4 %5 %6 %7 %8 ")
        .arg(x1).arg(y1).arg(c1x).arg(c1y).arg(c2x).arg(c2y).arg(x2).arg(y2);
}

QString MXDocAnnotManager_Ofd::calBezierByLine(QPoint from, QPoint to, bool inside)
{
    QPoint start = from, end = to;
    // Which end the walk starts from decides the side a slanted edge's arcs
    // bulge to; level and vertical edges bulge to a fixed side.
    if (from.x() != to.x() && from.y() != to.y()) {
        // From (0, 0) to (100, 50) with inside set, the walk starts at the end with the larger x,
        // (100, 50); without it, at (0, 0). Turning the walk round is harmless for the path,
        // because each arc begins with an "M" of its own.
        const bool fromSmaller = from.x() < to.x();
        const bool startAtSmaller = !inside;
        start = fromSmaller == startAtSmaller ? from : to;
        end = start == from ? to : from;
    }
    const int dx = end.x() - start.x(), dy = end.y() - start.y();
    QString arcs;
    QPoint previous = start;
    for (int k = 1; k <= 5; ++k) {
        // Each division is counted from the start and not from the previous one, so rounding
        // errors do not add up and the fifth lands on the end. A dx of 12 gives the offsets 2, 5,
        // 7, 10 and 12. On an edge shorter than five pixels some divisions coincide and give no
        // arc.
        const QPoint next(start.x() + qRound(k * dx / 5.0), start.y() + qRound(k * dy / 5.0));
        arcs += calBezierCtrlPoints(previous, next);
        previous = next;
    }
    return arcs;
}

void *MXDocAnnotManager_Ofd::addCloudAnnot(int page, const QVector<QPoint> &points)
{
    MXDOC_DEBUG("addCloudAnnot", QStringLiteral("MXDocAnnotManager_Ofd addCloudAnnot() start"));
    if (points.size() < 2)
        return nullptr;
    const QPolygon polygon(points);
    QString path;
    for (int i = 0; i < points.size(); ++i) {
        // The remainder closes the outline: after the last point comes the first again. With two
        // points the same edge is therefore walked there and back.
        const QPoint a = points.at(i), b = points.at((i + 1) % points.size());
        // A point 3 pixels toward larger x from the middle of the edge: for (0, 0) and (40, 100)
        // it is (23, 50). Whether it lies in the polygon tells on which side of the edge the
        // inside is. calBezierByLine() uses the answer for slanted edges only.
        const QPoint test(qRound((a.x() + b.x()) * 0.5) + 3, qRound((a.y() + b.y()) * 0.5));
        path += calBezierByLine(a, b, polygon.containsPoint(test, Qt::WindingFill));
    }
    // Every edge of no length: no arc to draw, and nothing is made.
    if (path.isEmpty())
        return nullptr;
    // The box of every point the path names, ends and control points alike.
    QString numbers = path;
    // Removing the letters leaves two blanks wherever one stood between numbers. They are reduced
    // to one, or the split would give empty parts and the pairs of x and y would get out of step.
    numbers.remove(QLatin1Char('M')).remove(QLatin1Char('B')).replace(QStringLiteral("  "), QStringLiteral(" "));
    const QStringList parts = numbers.split(QLatin1Char(' '));
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    // The text begins and ends with a blank, so the first and the last part are empty and are left
    // out. One arc gives ten parts, and the pairs begin at 1, 3, 5 and 7.
    for (int i = 1; i + 1 < parts.size() - 1; i += 2) {
        const double x = parts.at(i).toDouble(), y = parts.at(i + 1).toDouble();
        if (first) {
            left = right = x;
            top = bottom = y;
            first = false;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    const float width = m_style ? float(m_style->lineWidth) : 0.0f;
    const QRectF box(QPointF(float(left) - width, float(top) - width),
                     QPointF(float(right) + width, float(bottom) + width));
    const QByteArray utf8 = path.toUtf8();
    void *annot = createAnnot(page, ZEL_ANNOT_CLOUD, box, [&](void *made) {
        zel_annot_set_path(engineAnnot(made), utf8.constData());
        return true;
    });
    if (annot)
        MXDOC_DEBUG("addCloudAnnot", QStringLiteral("MXDocAnnotManager_Ofd addCloudAnnot() end"));
    return annot;
}

// ---- Text markup ----------------------------------------------------------------

void MXDocAnnotManager_Ofd::mergeTextPos(MXTextInfo *chain, QVector<textPosInfo> &lines)
{
    // The page view's text tool builds the same rectangles with its own
    // copy of this: a merged line keeps the bottom of the glyph taken in
    // last, and only equal rounded tops merge.  Change both or neither.
    for (MXTextInfo *glyph = chain; glyph; glyph = glyph->next) {
        const QRectF &r = glyph->rect;
        textPosInfo record;
        // The far edge is rounded as a sum, not as a rounded width: x 10.4 and width 8.3 give 10
        // and 19. Built from two corners, the QRect returns exactly these values from left() and
        // right(), and the markup is drawn between them.
        record.rect = QRect(QPoint(qRound(r.x()), qRound(r.y())),
                            QPoint(qRound(r.x() + r.width()), qRound(r.y() + r.height())));
        record.pageNo = glyph->pageNo;
        bool merged = false;
        for (textPosInfo &line : lines) {
            if (line.pageNo != record.pageNo || line.rect.top() != record.rect.top())
                continue;
            // Each setter moves one edge and leaves the others. Glyphs from 10 to 19 and from 19
            // to 30 with the same top, and with the bottoms 62 and 60, become one line from 10 to
            // 30 with bottom 60.
            line.rect.setLeft(std::min(line.rect.left(), record.rect.left()));
            line.rect.setRight(std::max(line.rect.right(), record.rect.right()));
            line.rect.setBottom(record.rect.bottom());
            merged = true;
            break;
        }
        if (!merged)
            lines.append(record);
    }
}

// The box has to cover what markupPathText() draws below the text, so the two change together.
// With width 2 and bottom 100 the underline runs at y 102 and its stroke reaches from 101 to 103,
// which is the box's bottom.
QRectF MXDocAnnotManager_Ofd::markupRect(const QRect &line, int kind, int width)
{
    int bottom = line.bottom();
    if (kind == ANNOT_UNDERLINE)
        bottom += width + 1;
    else if (kind == ANNOT_SQUIGGLY)
        bottom += MXUtil_scalePixel(5) + 2 * width;
    return QRectF(QPointF(line.left(), line.top()), QPointF(line.right(), bottom));
}

// Gives the path for one merged line. A kind it does not know gives an empty text, on which
// addHighLightAnnot() takes its new annotation back.
QString MXDocAnnotManager_Ofd::markupPathText(const QRect &line, int kind, int width)
{
    const int l = line.left(), t = line.top(), r = line.right(), b = line.bottom();
    switch (kind) {
    case ANNOT_HIGHLIGHT:
        return QStringLiteral("M %1 %2 L %3 %4 L %5 %6 L %7 %8 C")
            .arg(l).arg(t).arg(r).arg(t).arg(r).arg(b).arg(l).arg(b);
    case ANNOT_UNDERLINE: {
        const int y = b + width / 2 + 1;
        return QStringLiteral("M %1 %2 L %3 %4").arg(l).arg(y).arg(r).arg(y);
    }
    case ANNOT_STRIKEOUT: {
        const int m = (t + b) / 2;
        return QStringLiteral("M %1 %2 L %3 %4").arg(l).arg(m).arg(r).arg(m);
    }
    case ANNOT_SQUIGGLY: {
        const int step = MXUtil_scalePixel(5);
        int x = l, y = b;
        QString path = QStringLiteral("M %1 %2 ").arg(x + 2).arg(y + 2);
        const int steps = step > 0 ? std::abs(r - l) / step : 0;
        for (int i = 0; i < steps; ++i) {
            // The first segment goes half a step up, the later ones a full step down and up in
            // turn. With step 5 and bottom 100, the y values written are 102, 100, 105, 100 and
            // 105, as integer division makes the half step 2.
            int dy = i % 2 == 0 ? -step : step;
            if (i == 0)
                dy /= 2;
            x += step;
            y += dy;
            path += QStringLiteral("L %1 %2 ").arg(x + 2).arg(y + 2);
        }
        return path;
    }
    default:
        return QString();
    }
}

bool MXDocAnnotManager_Ofd::addHighLightAnnot(MXTextInfo *chain, enAnnotHighlightSubtype kind)
{
    MXDOC_DEBUG("addHighLightAnnot", QStringLiteral("MXDocAnnotManager_Ofd addHighLightAnnot(%1) start").arg(int(kind)));
    QVector<textPosInfo> lines;
    mergeTextPos(chain, lines);
    // The result is true on each way out, also when nothing was marked. A caller learns that a
    // mark was made from addAnnotSuccess().
    if (lines.isEmpty() || !m_style)
        return true;
    const stAnnotation style = *m_style;
    // Adding the kind works only while the engine's markup types follow ZEL_ANNOT_HIGHLIGHT at the
    // same distances as the numbers of the suite's kinds. Other kinds fall back to the highlight
    // type.
    const int engineType =
        kind >= ANNOT_UNDERLINE && kind <= ANNOT_STRIKEOUT ? ZEL_ANNOT_HIGHLIGHT + int(kind) : ZEL_ANNOT_HIGHLIGHT;
    const int width = style.lineWidth;
    const QColor stroke = style.strokeColor;
    const bool highlight = kind == ANNOT_HIGHLIGHT;
    // A highlight is yellow whatever the style says.
    const float colour[3] = {highlight ? 1.0f : float(stroke.redF()), highlight ? 1.0f : float(stroke.greenF()),
                             highlight ? 0.0f : float(stroke.blueF())};
    const QByteArray creator = style.creator.toUtf8();
    bool made = false;
    {
        MXDocEngineLocker locker(m_doc);
        MXDocumentPrivate_Ofd *impl = implementation();
        if (!impl || !engineDocument())
            return true;
        // One annotation for each merged line, on the line's own page, so a selection may mark
        // several pages. A line that fails is skipped and the others stay; document status and
        // signal follow once for the whole selection.
        for (const textPosInfo &line : lines) {
            fz_page_s *handle = impl->getPageData(int(line.pageNo));
            if (!handle)
                continue;
            zel_annot_s *a = zel_create_annot(handle, engineType);
            if (!a)
                continue;
            const QString path = markupPathText(line.rect, kind, width);
            if (path.isEmpty()) {
                zel_delete_annot(a);
                continue;
            }
            const QRectF box = markupRect(line.rect, kind, width);
            const float edges[4] = {float(box.left()), float(box.top()), float(box.right()), float(box.bottom())};
            bool ok = zel_annot_set_rect(a, edges) == ZEL_OK;
            if (ok) {
                const QByteArray utf8 = path.toUtf8();
                zel_annot_set_path(a, utf8.constData());
                // A highlight is a filled area, so it gets a fill colour here and no line width
                // below; the other kinds are strokes and need the width.
                if (highlight)
                    zel_annot_set_fillcolor(a, colour, 3);
                ok = zel_annot_set_strokecolor(a, colour, 3) == ZEL_OK
                     && zel_annot_set_alpha(a, float(stroke.alphaF())) == ZEL_OK
                     && (highlight || zel_annot_set_width(a, float(width)) == ZEL_OK)
                     && zel_annot_set_date(a, uint32_t(QDateTime::currentSecsSinceEpoch())) == ZEL_OK
                     && zel_annot_set_creator(a, creator.constData()) == ZEL_OK;
            }
            if (!ok) {
                zel_delete_annot(a);
                continue;
            }
            made = true;
        }
    }
    if (made) {
        markModified();
        emit addAnnotSuccess();
    }
    MXDOC_DEBUG("addHighLightAnnot", QStringLiteral("MXDocAnnotManager_Ofd addHighLightAnnot() end"));
    return true;
}

// ---- Handwriting ------------------------------------------------------------------

bool MXDocAnnotManager_Ofd::addWacom(QString path, QRectF rect, int page)
{
    if (path.isEmpty() || !m_style)
        return false;
    const stAnnotation style = *m_style;
    const QColor stroke = style.strokeColor;
    const float colour[3] = {float(stroke.redF()), float(stroke.greenF()), float(stroke.blueF())};
    const float width = float(style.lineWidth);
    // The path goes to the engine as given, with no check of its form here; a character outside
    // Latin-1 would be lost in this conversion.
    const QByteArray text = path.toLatin1();
    const QByteArray creator = style.creator.toUtf8();
    const QRectF box(QPointF(float(rect.x()) - width, float(rect.y()) - width),
                     QPointF(float(rect.x() + rect.width()) + width, float(rect.y() + rect.height()) + width));
    {
        MXDocEngineLocker locker(m_doc);
        // Colours, date and author are set inside the callback, not by finishAnnotation(). A
        // failure in one of them thus returns false to createAnnot(), which deletes the stroke.
        void *annot = createAnnot(page, ZEL_ANNOT_HANDWRITING, box, [&](void *made) {
            zel_annot_s *a = engineAnnot(made);
            if (zel_annot_set_path(a, text.constData()) != ZEL_OK)
                return false;
            // The outlines are filled; the fill colour's answer alone does
            // not decide.
            zel_annot_set_fillcolor(a, colour, 3);
            return zel_annot_set_strokecolor(a, colour, 3) == ZEL_OK
                   && zel_annot_set_alpha(a, float(stroke.alphaF())) == ZEL_OK
                   && zel_annot_set_width(a, width) == ZEL_OK
                   && zel_annot_set_date(a, uint32_t(QDateTime::currentSecsSinceEpoch())) == ZEL_OK
                   && zel_annot_set_creator(a, creator.constData()) == ZEL_OK;
        });
        if (!annot)
            return false;
    }
    markModified();
    emit addAnnotSuccess();
    MXDOC_DEBUG("addWacom", QStringLiteral("MXDocAnnotManager_Ofd addWacom() end"));
    return true;
}

bool MXDocAnnotManager_Ofd::addWacom(QPixmap picture, QRectF rect, int page)
{
    if (picture.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return false;
    // Unlike for the written strokes, a style is not required here: without one the picture is
    // stored with an empty author.
    const QByteArray creator = m_style ? m_style->creator.toUtf8() : QByteArray();
    const QByteArray pages = QByteArray::number(page);
    const float edges[4] = {float(rect.x()), float(rect.y()), float(rect.x() + rect.width()),
                            float(rect.y() + rect.height())};
    {
        MXDocEngineLocker locker(m_doc);
        MXDocumentPrivate_Ofd *impl = implementation();
        if (!impl || !engineDocument())
            return false;
        // The picture is stored first; should the annotation fail, the next
        // save leaves out what nothing shows.
        int resource = 0;
        if (zel_document_add_picture_watermark(impl->document(), reinterpret_cast<const unsigned char *>(png.constData()),
                                               size_t(png.size()), picture.width(), picture.height(), 0, 0, 0,
                                               pages.constData(), creator.constData(), 1.0f, 1.0f, 0.0f, &resource)
                != ZEL_OK
            || resource <= 0)
            return false;
        fz_page_s *handle = impl->getPageData(page);
        if (!handle)
            return false;
        zel_annot_s *a = zel_create_annot(handle, ZEL_ANNOT_HANDWRITING);
        if (!a)
            return false;
        uint64_t sub = 0;
        // The annotation itself holds no picture. It gets a sub-node that refers to the stored one
        // by its resource number, so the picture has to be stored before.
        zel_annot_append_sub_node(a, "CompositeObject", &sub);
        bool ok = zel_annot_set_composite_id_with_id(a, resource, sub) == ZEL_OK
                  && zel_annot_set_creator(a, creator.constData()) == ZEL_OK
                  && zel_annot_set_date(a, uint32_t(QDateTime::currentSecsSinceEpoch())) == ZEL_OK;
        if (ok) {
            // Annotation and sub-node get the same rectangle, so that the picture fills the
            // annotation. Of these four calls only the last one's answer counts.
            zel_annot_set_rect(a, edges);
            zel_annot_set_rotate(a, 0.0f);
            zel_annot_set_rect_with_id(a, sub, edges);
            ok = zel_annot_set_rotate_with_id(a, sub, 0.0f) == ZEL_OK;
        }
        // createAnnot() is not used on this way, so a failure after the creation has to be cleaned
        // up here.
        if (!ok) {
            zel_delete_annot(a);
            return false;
        }
    }
    markModified();
    emit addAnnotSuccess();
    return true;
}

// Runs inside the callback of addLinkAnnot(), where false makes createAnnot() delete the link. The
// numbers of kind are not those of ActionInfo: an address is 1 here and 3 there.
bool MXDocAnnotManager_Ofd::setLinkTarget(void *annot, int kind, const QString &target, const QString &resource)
{
    zel_annot_s *a = engineAnnot(annot);
    MXDocumentPrivate_Ofd *impl = implementation();
    bool ok = false;
    switch (kind) {
    case 0: {
        // A page of this document, opened at its top left corner.  A page
        // the document has not would make a link that does nothing.
        const int page = target.trimmed().toInt(&ok);
        if (!ok || !impl || page < 1 || page > impl->pageCount())
            return false;
        return zel_annot_set_link_goto(a, page, 0, 0) == ZEL_OK;
    }
    case 1: {
        // The address as typed; opening it is the action's matter.
        const QByteArray uri = target.trimmed().toUtf8();
        if (uri.isEmpty())
            return false;
        return zel_annot_set_link_uri(a, uri.constData()) == ZEL_OK;
    }
    case 4: {
        // The index counts from 0, unlike the pages above. It comes from resource, as target is
        // not used for this kind.
        const int index = resource.trimmed().toInt(&ok);
        if (!ok || index < 0 || !linksOpenAttachments())
            return false;
        return zel_annot_set_link_attachment(a, index) == ZEL_OK;
    }
    default:
        // Sounds and movies have no list to choose from: the link is made
        // without an action.
        return true;
    }
}

bool MXDocAnnotManager_Ofd::addLinkAnnot(QVector<QPoint> points, int page, int kind, QString target,
                                         QString resource)
{
    MXDOC_DEBUG("addLinkAnnot", QStringLiteral("MXDocAnnotManager_Ofd addLinkAnnot(%1,%2) start").arg(page).arg(kind));
    if (points.size() < 2 || !m_style)
        return false;
    const QPoint first = points.first(), last = points.last();
    if (first == last)
        return false;
    const QByteArray creator = m_style->creator.toUtf8();
    {
        MXDocEngineLocker locker(m_doc);
        // Puts the corners in order as well: (90, 40) and (10, 70) give the box from (10, 40) to
        // (90, 70). The margin is 0, as a link has no stroke that would need room.
        const QRectF box = widenedBox({first, last}, 0.0f);
        // The target is set last, and it decides like the other steps: a page the document does
        // not have makes the callback fail, and no link is left behind.
        void *annot = createAnnot(page, ZEL_ANNOT_LINK, box, [&](void *made) {
            zel_annot_s *a = engineAnnot(made);
            return zel_annot_set_date(a, uint32_t(QDateTime::currentSecsSinceEpoch())) == ZEL_OK
                   && zel_annot_set_creator(a, creator.constData()) == ZEL_OK
                   && setLinkTarget(made, kind, target, resource);
        });
        if (!annot)
            return false;
    }
    markModified();
    emit addAnnotSuccess();
    MXDOC_DEBUG("addLinkAnnot", QStringLiteral("MXDocAnnotManager_Ofd addLinkAnnot() end"));
    return true;
}
