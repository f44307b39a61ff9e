#include "MXDocWatermarkManager_Ofd.h"

#include "MXDocument.h"

MXDocWatermarkManager_Ofd::MXDocWatermarkManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocWatermarkManager(doc), MXDocImplLink(impl)
{
}

MXDocWatermarkManager_Ofd::~MXDocWatermarkManager_Ofd() = default;

bool MXDocWatermarkManager_Ofd::addWatermark(const stWatermarkParam &param,
                                             MXDocWatermarkManager::WatermarkType type)
{
    if (type != DocumentWatermark)
        return MXDocWatermarkManager::addWatermark(param, type);
    // Writing a watermark into the file needs the engine's watermark
    // resources, which it does not offer yet; nothing is written.
    return false;
}

bool MXDocWatermarkManager_Ofd::clearWatermark()
{
    // See addWatermark: there are no written watermarks to remove yet.
    return false;
}
