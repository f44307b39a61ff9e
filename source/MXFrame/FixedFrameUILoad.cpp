/*
 * Filters the ribbon's element tree while it loads, dropping an element marked absent before the
 * base loader sees it.
 */
#include "FixedFrameUILoad.h"

#include "MXFrame.h"
#include "MXSetting.h"

namespace {

// The tool-state map's value for "do not build".
const int kStateAbsent = 2;

} // namespace

FixedFrameUILoad::FixedFrameUILoad(MXFrame *frame, QObject *parent)
    : UILoad(parent)
    , m_frame(frame)
{
}

void FixedFrameUILoad::loadChildNode(QDomElement &element, QObject *parent)
{
    const MXSetting *setting = m_frame ? m_frame->getSetting() : nullptr;
    if (setting && !setting->toolStates.isEmpty()) {
        const QString id = element.attribute(QStringLiteral("id"));
        // The default -1 stands for an id the map lacks, so unlisted elements are built.
        if (setting->toolStates.value(id, -1) == kStateAbsent)
            return;
    }
    UILoad::loadChildNode(element, parent);
}
