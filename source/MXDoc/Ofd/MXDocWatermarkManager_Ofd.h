#ifndef MXDOCWATERMARKMANAGER_OFD_H
#define MXDOCWATERMARKMANAGER_OFD_H

#include "MXDocWatermarkManager.h"
#include "MXDocImplLink.h"

#include <QPointF>
#include <QRectF>

class MXDocumentPrivate_Ofd;

class MXDOC_EXPORT MXDocWatermarkManager_Ofd : public MXDocWatermarkManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocWatermarkManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocWatermarkManager_Ofd() override;

    bool addWatermark(const stWatermarkParam &param, MXDocWatermarkManager::WatermarkType type) override;
    bool clearWatermark() override;

    // The unrotated box of a document watermark on a page whose box is
    // pageBox (page pixels); empty for a kind other than text or picture.
    QRectF calcWatermarkRect(const QRectF &pageBox, const stWatermarkParam &param);
    // The box's top-left corner by the anchor, plus the offsets.
    QPointF calcLeftTop(const QRectF &pageBox, const stWatermarkParam &param, float width, float height);

private:
    bool placeOnPage(int page, int id, int engineType, const stWatermarkParam &param);
};

#endif // MXDOCWATERMARKMANAGER_OFD_H
