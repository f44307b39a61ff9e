// Helpers of the watermark tests: requests, page pictures, colour checks and
// what the engine reads back from a saved file.
#pragma once

#include "MXDocWatermarkManager_Ofd.h"
#include "MXDocument.h"
#include "zel.h"

#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QStringList>

#include <cmath>
#include <memory>

namespace WatermarkTest {

inline bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

inline bool isWhite(QRgb c)
{
    return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240;
}

inline QImage picture(MXDocument &doc, int page)
{
    const QSize size = doc.getPageSize(page);
    std::unique_ptr<QImage> image(doc.renderPageArea(page, QRectF(QPointF(0, 0), QSizeF(size)), 1.0f, 0));
    return image ? image->convertToFormat(QImage::Format_RGB32) : QImage();
}

inline QPixmap solid(int w, int h, QColor colour)
{
    QPixmap p(w, h);
    p.fill(colour);
    return p;
}

inline stWatermarkParam textRequest(const QString &pages)
{
    stWatermarkParam p;
    p.kind = 0;
    p.text = QStringLiteral("机密");
    p.fontFamily = QStringLiteral("宋体");
    p.fontSize = 36;
    p.color = QColor(255, 0, 0);
    p.opacity = 1.0f;
    p.pages = pages;
    p.creator = QStringLiteral("tester");
    return p;
}

inline stWatermarkParam pictureRequest(const QString &pages, const QPixmap &pixmap)
{
    stWatermarkParam p;
    p.kind = 1;
    p.picture = pixmap;
    p.pages = pages;
    p.creator = QStringLiteral("tester");
    return p;
}

// The two watermarks the sample round trips add: a red text over the odd
// pages at opacity 0.3, turned by 45 degrees, and a picture with alpha
// under pages 2 and 3 at half size.
inline bool addSampleWatermarks(MXDocWatermarkManager *manager)
{
    stWatermarkParam text = textRequest(QStringLiteral("odd"));
    text.opacity = 0.3f;
    text.rotation = 45;
    QImage alpha(200, 100, QImage::Format_ARGB32);
    alpha.fill(Qt::transparent);
    {
        QPainter painter(&alpha);
        painter.fillRect(QRect(20, 10, 160, 80), QColor(0, 0, 255, 160));
    }
    stWatermarkParam pic = pictureRequest(QStringLiteral("2-3"), QPixmap::fromImage(alpha));
    pic.scale = 0.5f;
    pic.inverse = false;
    return manager && manager->addWatermark(text, MXDocWatermarkManager::DocumentWatermark)
        && manager->addWatermark(pic, MXDocWatermarkManager::DocumentWatermark);
}

// Whether the sample watermarks above mark a page.
inline bool sampleMarked(int page)
{
    return page % 2 == 1 || page == 2 || page == 3;
}

// What the engine reads back from a file: per page, the rectangles of its
// written watermarks, and whether the document says it has any.
struct EngineView {
    QMap<int, QList<QRectF>> watermarks;
    QStringList otherTypes; // "page:type" of every other annotation
    int hasWatermark = -1;
};

inline EngineView engineView(const QString &path)
{
    EngineView v;
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != ZEL_OK)
        return v;
    zel_set_show_params(doc, 1.0f, 0.0f);
    v.hasWatermark = zel_document_has_watermark(doc);
    for (int page = 1; page <= zel_count_pages(doc); ++page) {
        fz_page_s *handle = zel_load_page(doc, page);
        for (zel_annot_s *a = zel_get_all_annot_in_page(handle); a; a = zel_annot_next(a)) {
            const int type = zel_annot_get_type(a);
            float r[4] = {0, 0, 0, 0};
            zel_annot_get_rect(a, r);
            if (type == ZEL_ANNOT_TEXT_WATERMARK || type == ZEL_ANNOT_PICTURE_WATERMARK)
                v.watermarks[page].append(QRectF(QPointF(r[0], r[1]), QPointF(r[2], r[3])));
            else
                v.otherTypes << QString("%1:%2").arg(page).arg(type);
        }
        zel_drop_page(handle);
    }
    zel_close_document(doc);
    return v;
}

inline bool nearRect(const QRectF &a, const QRectF &b, double tolerance = 0.05)
{
    return qAbs(a.left() - b.left()) < tolerance && qAbs(a.top() - b.top()) < tolerance &&
           qAbs(a.right() - b.right()) < tolerance && qAbs(a.bottom() - b.bottom()) < tolerance;
}

} // namespace WatermarkTest
