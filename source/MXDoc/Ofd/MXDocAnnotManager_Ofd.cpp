#include "MXDocAnnotManager_Ofd.h"

#include "zel.h"
#include "MXDocEngineLocker.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"

#include <QDateTime>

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

// The engine's time as the list shows it, in local time.  Engine times are
// unsigned: through int, dates after 2038 would turn negative.
QString dateText(uint32_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(quint32(seconds)))
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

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
    MXDocEngineLocker locker(m_doc);
    MXDocumentPrivate_Ofd *impl = implementation();
    if (!impl || !engineDocument())
        return nullptr;
    fz_page_s *handle = impl->getPageData(page);
    if (!handle)
        return nullptr;
    return zel_get_annot(handle, float(point.x()), float(point.y()));
}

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
                mark.visible = zel_annot_is_hide(a) == 0;
                mark.annot = a;
                mark.annotType = getAnnotType(engineType);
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
    if (MXDocumentPrivate_Ofd *impl = implementation())
        impl->changeDocStatus(true);
}

bool MXDocAnnotManager_Ofd::deleteAnnot(QPointF point, int page)
{
    MXDOC_DEBUG("deleteAnnot", QStringLiteral("MXDocAnnotManager_Ofd deleteAnnot(%1,%2,%3) start")
                                   .arg(mxdocFloat(point.x()), mxdocFloat(point.y()))
                                   .arg(page));
    {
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
            zel_annot_s *next = zel_annot_next(a);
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
    return (visible ? zel_annot_cancel_hide(a) : zel_annot_set_hide(a)) == ZEL_OK;
}

bool MXDocAnnotManager_Ofd::modifyAnnotPos(void *annot, QVector<QPointF> points, int page)
{
    MXDOC_DEBUG("modifyAnnotPos", QStringLiteral("MXDocAnnotManager_Ofd modifyAnnotPos(%1) start").arg(page));
    if (!annot || points.size() < 2)
        return false;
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
    int left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPoint &p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left - width, top - width), QPointF(right + width, bottom + width));
}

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
    void *annot = createAnnot(page, ZEL_ANNOT_SQUARE, widenedBox({first, second}, width), [&](void *made) {
        const zel_point a = {float(first.x()), float(first.y())};
        const zel_point b = {float(second.x()), float(second.y())};
        return zel_annot_set_rect_path(engineAnnot(made), a, b) == ZEL_OK;
    });
    if (annot)
        MXDOC_DEBUG("addRectAnnot", QStringLiteral("MXDocAnnotManager_Ofd addRectAnnot() end"));
    return annot;
}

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
    const stAnnotation style = *m_style;
    {
        MXDocEngineLocker locker(m_doc);
        void *annot = nullptr;
        // The creator by the style's type.  Each kind's creator comes with
        // its own road; until it exists the type makes nothing.  Handwriting
        // (addWacom) and links (addLinkAnnot) have roads of their own.
        switch (style.type) {
        case ANNOT_RECT:
            annot = addRectAnnot(page, points.first(), points.last());
            break;
        default:
            break;
        }
        if (!annot || !finishAnnotation(annot, style))
            return false;
    }
    markModified();
    emit addAnnotSuccess();
    MXDOC_DEBUG("addAnnotation", QStringLiteral("MXDocAnnotManager_Ofd addAnnotation() end"));
    return true;
}

// Text markup, handwriting and links come with the annotation parts that
// build them; until then nothing is made.
bool MXDocAnnotManager_Ofd::addHighLightAnnot(MXTextInfo *, enAnnotHighlightSubtype)
{
    return false;
}

bool MXDocAnnotManager_Ofd::addWacom(QString, QRectF, int)
{
    return false;
}

bool MXDocAnnotManager_Ofd::addWacom(QPixmap, QRectF, int)
{
    return false;
}

bool MXDocAnnotManager_Ofd::addLinkAnnot(QVector<QPoint>, int, int, QString, QString)
{
    return false;
}
