/*
 * Climbs from the manager's parent through the QObject ancestors to the first MXFrame, then runs a
 * dialog on the stack, so the call returns only after the dialog closes.
 */
#include "MXDocPropManager.h"

#include "MXDocPropDialog.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"

MXDocPropManager::MXDocPropManager(QObject *parent)
    : QObject(parent)
{
}

void MXDocPropManager::showDocumentSet()
{
    MXFrame *frame = nullptr;
    for (QObject *owner = parent(); owner && !frame; owner = owner->parent())
        frame = qobject_cast<MXFrame *>(owner);
    if (!frame) {
        MXFRAME_INFO("MXDocPropManager::showDocumentSet", QStringLiteral("no frame: no dialog"));
        return;
    }
    MXDocPropDialog dialog(frame);
    dialog.exec();
}
