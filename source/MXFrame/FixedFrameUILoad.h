#ifndef FIXEDFRAMEUILOAD_H
#define FIXEDFRAMEUILOAD_H

#include "MXFrame_global.h"
#include "UILoad.h"

#include <QPointer>

class MXFrame;

// The ribbon loader of the document windows.  It leaves out every element
// whose id the settings' tool-state map holds with the state 2, together
// with everything below it (ribbon controls, system-menu entries and
// quick-access buttons alike); the other states build as usual.
class MXFRAME_EXPORT FixedFrameUILoad : public UILoad
{
    Q_OBJECT
public:
    FixedFrameUILoad(MXFrame *frame, QObject *parent);

    void loadChildNode(QDomElement &element, QObject *parent) override;

private:
    QPointer<MXFrame> m_frame;
};

#endif // FIXEDFRAMEUILOAD_H
