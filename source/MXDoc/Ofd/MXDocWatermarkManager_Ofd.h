#ifndef MXDOCWATERMARKMANAGER_OFD_H
#define MXDOCWATERMARKMANAGER_OFD_H

#include "MXDocWatermarkManager.h"
#include "MXDocImplLink.h"

class MXDocumentPrivate_Ofd;

class MXDOC_EXPORT MXDocWatermarkManager_Ofd : public MXDocWatermarkManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocWatermarkManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocWatermarkManager_Ofd() override;

    bool addWatermark(const stWatermarkParam &param, MXDocWatermarkManager::WatermarkType type) override;
    bool clearWatermark() override;
};

#endif // MXDOCWATERMARKMANAGER_OFD_H
