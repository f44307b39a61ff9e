/*
 * Runs the window's watermark commands: two open a modal dialog and turn its accepted result into
 * true, the third asks first, then empties the document's watermark manager and redraws the view.
 */
#include "MXWatermarkCommands.h"

#include "MXAntiFakeDialog.h"
#include "MXDocViewScene.h"
#include "MXDocWatermarkManager.h"
#include "MXDocument.h"
#include "MXFrameLog_p.h"
#include "MXMessageBox.h"
#include "MXWaterMarkDialog.h"

namespace MXWatermarkCommands {

bool watermarkDialog(MXDocViewScene *view, const QString &creator)
{
    MXWaterMarkDialog dialog(view);
    if (!creator.isEmpty())
        dialog.setCreator(creator);
    return dialog.exec() == QDialog::Accepted;
}

bool antiFakeDialog(MXDocViewScene *view)
{
    MXAntiFakeDialog dialog(view);
    return dialog.exec() == QDialog::Accepted;
}

bool clearAllWatermarks(MXDocViewScene *view)
{
    MXDocument *doc = view ? view->getDoc() : nullptr;
    // Without a view, a document or a manager the command ends before the question is asked.
    MXDocWatermarkManager *manager = doc ? doc->getWatermarkManager() : nullptr;
    if (!manager)
        return false;
    const int answer = MXMessageBox::information(view, QObject::tr("提示"), QObject::tr("是否清除所有水印"),
                                                 MXMessageBox::Yes | MXMessageBox::No);
    // Any answer but Yes leaves all three kinds of watermark in place.
    if (answer != MXMessageBox::Yes)
        return false;
    manager->clearWatermark();
    manager->clearRunningWatermark();
    manager->clearPrintWatermark();
    view->updateView(-1);
    MXFRAME_INFO_AT_FILE("clearAllWatermarks", QObject::tr("清空水印"));
    return true;
}

} // namespace MXWatermarkCommands
