#include "MXDocWatermarkManager.h"

#include "MXDocument.h"

MXDocWatermarkManager::MXDocWatermarkManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocWatermarkManager::~MXDocWatermarkManager() = default;

bool MXDocWatermarkManager::addWatermark(const stWatermarkParam &param, MXDocWatermarkManager::WatermarkType type)
{
    switch (type) {
    case RunningWatermark:
        m_runningWatermarks.append(param);
        return true;
    case PrintWatermark:
        m_printWatermarks.append(param);
        return true;
    default:
        return false;
    }
}
