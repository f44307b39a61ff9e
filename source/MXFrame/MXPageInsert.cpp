// The caller steps of the page insertion dialogs.

#include "MXPageInsert.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFileDialog.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXInsertEmptyPageDlg.h"
#include "MXInsertFileDlg.h"
#include "MXMessageBox.h"

#include <QPointer>
#include <QSizeF>

namespace {

// The active window, while it has a document.  Held as a guard: an
// embedding call may close the window while a dialog runs.
QPointer<MXFixedChildFrame> activeWindow(MXFrame *frame)
{
    // A null frame, no active window and a window without a document all come back as null, so the
    // callers have a single pointer to test.
    MXFixedChildFrame *window = frame ? frame->activeMdiChild() : nullptr;
    return window && window->getDoc() ? window : nullptr;
}

} // namespace

// Asks for position and size in a dialog, inserts the page, and leaves messages and refreshing to
// finish(). False covers a missing window, a cancelled dialog and a refused insertion alike.
bool MXPageInsert::insertBlankPage(MXFrame *frame, int page)
{
    QPointer<MXFixedChildFrame> window = activeWindow(frame);
    if (!window)
        return false;
    MXInsertEmptyPageDlg dialog(page, frame);
    // exec() runs its own event loop, in which the window can be closed or lose its document. The
    // guard and getDoc() are therefore tested again, and the document pointer is only fetched
    // afterwards.
    if (dialog.exec() != QDialog::Accepted || !window || !window->getDoc())
        return false;
    MXDocument *doc = window->getDoc();
    const int position = dialog.getInsertPageNo();
    const QSizeF size(dialog.getPageSize());
    MXFRAME_INFO("MXPageInsert::insertBlankPage",
        QStringLiteral("%1 x %2 mm at %3").arg(size.width()).arg(size.height()).arg(position));
    return finish(frame, window, doc->insertPage(position, size));
}

bool MXPageInsert::insertFromFile(MXFrame *frame, int page)
{
    QPointer<MXFixedChildFrame> window = activeWindow(frame);
    if (!window)
        return false;
    // The guard is tested again after this dialog too, since the window is used further down.
    const QString path = getOpenFileName(window, "打开文件", QString(), MXInsertFileDlg::fileFilter(), nullptr);
    if (path.isEmpty() || !window)
        return false;
    QString why;
    // The file is probed before the insertion dialog is built: a count below 1 ends here with the
    // reason in `why`, so that dialog never starts on a file without pages.
    if (MXInsertFileDlg::filePageCount(path, &why) < 1) {
        MXMessageBox::information(frame, tr("错误"), MXInsertFileDlg::openFailureText(path, why),
            MXMessageBox::Ok, MXMessageBox::Error);
        return false;
    }
    MXInsertFileDlg dialog(page, path, frame);
    if (dialog.exec() != QDialog::Accepted || !window || !window->getDoc())
        return false;
    MXDocument *doc = window->getDoc();
    const int position = dialog.getInsertPageNo();
    MXFRAME_INFO("MXPageInsert::insertFromFile",
        QStringLiteral("%1 of %2 at %3").arg(dialog.getPageDesc(), dialog.fileName()).arg(position));
    // File name and page description are both read back from the dialog, not from `path`.
    const bool inserted = doc->insertPage(position, dialog.fileName(), dialog.getPageDesc(), QSizeF(-1, -1));
    // A refusal with a reason is told here and returns at once; going on to finish() would show a
    // second message. A refusal without a reason falls through to the general text there.
    if (!inserted && !doc->insertError().isEmpty()) {
        MXMessageBox::information(frame, tr("提示"), tr("插入页面失败！") + "\n" + doc->insertError(),
            MXMessageBox::Ok, MXMessageBox::Error);
        return false;
    }
    return finish(frame, window, inserted);
}

bool MXPageInsert::finish(MXFrame *frame, MXFixedChildFrame *window, bool inserted)
{
    if (!inserted) {
        MXMessageBox::information(frame, tr("提示"), tr("插入页面失败！"), MXMessageBox::Ok, MXMessageBox::Error);
        return false;
    }
    window->getDoc()->changeDocStatus(true);
    // A window may have no view; the document is still marked as changed and the ribbon still
    // refreshed.
    if (MXDocViewScene *view = window->getView()) {
        view->reset();
        view->updateView(-1);
    }
    window->updateRibbons(MXFixedChildFrame::RibbonPages);
    return true;
}
