// Saving on behalf of the main frame's callers: in place, under a new name
// and to an office server.

#include "MXFrame.h"

#include "MXDocCopy.h"
#include "MXDocument.h"
#include "MXFileDialog.h"
#include "MXFixedChildFrame.h"
#include "MXFrameLog_p.h"
#include "MXHttpFile.h"
#include "MXMessageBox.h"
#include "MXNavigationBar.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"
#include "MXWebAddress.h"
#include "PdfChildFrame.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// The last part of a name a caller gives for a temporary copy; empty for
// a name that names no file ("", ".", "..").
QString copyName(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

} // namespace

void MXFrame::saveFile()
{
    MXFRAME_INFO("MXFrame::saveFile", QStringLiteral("MXFrame::saveFile"));
    if (MXFixedChildFrame *window = activeMdiChild())
        window->save();
}

bool MXFrame::saveFile(const QString &filePath)
{
    MXFRAME_INFO("MXFrame::saveFile",
        QStringLiteral("MXFrame::saveFile: %1").arg(MXDoc_addressForLog(filePath)));
    MXFixedChildFrame *window = activeMdiChild();
    return window && window->saveAs(filePath);
}

QString MXFrame::chooseSaveAsName(MXFixedChildFrame *window)
{
    MXDocument *doc = window ? window->getDoc() : nullptr;
    MXTitleBar *bar = titleBar();
    if (!doc || !bar)
        return QString();
    if (!doc->getDocProperty(QStringLiteral("PermsExport"), -1).toBool()) {
        MXMessageBox::information(this, tr("另存为"), tr("当前文档不允许导出"), MXMessageBox::Ok,
            MXMessageBox::Information);
        return QString();
    }
    if (!bar->naviBar()->findItem(window))
        return QString();
    // A web document starts from no folder of its own, under the name it
    // is known by (a cloud entry's own name, not its address's "download").
    QString start = window->getFilePath();
    if (MXUtil_isWebFile(start)) {
        start = doc->isUrl() ? MXDoc_safeFileName(doc->cloudFileName()) : QString();
        if (start.isEmpty())
            start = QUrl(window->getFilePath()).fileName();
    }
    const QString name = getSaveFileName(
        this, "另存为", start, QStringLiteral("版式文档(*.ofd)"), nullptr);
    MXFRAME_INFO("MXFrame::saveFileAs",
        QStringLiteral("MXFrame::saveFileAs: fileName(%1)").arg(name));
    return name;
}

void MXFrame::retitleWindow(MXFixedChildFrame *window)
{
    MXTitleBar *bar = titleBar();
    MXTitleBarTabItem *item = bar ? bar->naviBar()->findItem(window) : nullptr;
    if (!item)
        return;
    const QString title = window->currentFileName();
    item->setText(title);
    item->setTips(window->currentFile());
    setWindowTitle(title.isEmpty() ? QStringLiteral("Mirvex办公套件") : title);
}

bool MXFrame::saveFileAs()
{
    MXFRAME_INFO("MXFrame::saveFileAs", QStringLiteral("MXFrame::saveFileAs"));
    MXFixedChildFrame *window = activeMdiChild();
    // The dialog offers OFD files only, which a PDF window cannot write.
    if (!window || qobject_cast<PdfChildFrame *>(window))
        return false;
    const QString name = chooseSaveAsName(window);
    if (name.isEmpty())
        return false;
    const bool saved = window->saveAs(name);
    if (saved)
        retitleWindow(window);
    return saved;
}

bool MXFrame::saveFileToOfficeServer(QString fileName, QString strURL)
{
    MXFRAME_INFO("MXFrame::saveFileToOfficeServer",
        QStringLiteral("MXFrame::saveFileToOfficeServer: fileName(%1) strURL(%2)")
            .arg(fileName, MXDoc_addressForLog(strURL)));
    MXFixedChildFrame *window = activeMdiChild();
    if (!window)
        return false;
    if (!MXUtil_isWebFile(strURL))
        return window->saveFile(strURL);
    MXDocument *doc = window->getDoc();
    if (!doc)
        return false;
    if (QUrl::fromUserInput(doc->originFileName()).isLocalFile())
        return window->saveFile(strURL);

    // The copy lives in a folder of its own, so the caller's name can
    // reach no other file; the folder goes with the upload.
    const QString name = copyName(fileName);
    auto *folder = new QTemporaryDir;
    if (name.isEmpty() || !folder->isValid()) {
        delete folder;
        return false;
    }
    // A copy only: the window stays on its own document, which later saves
    // still write.
    const QString copy = folder->filePath(name);
    if (!MXDoc_writeCopy(doc, copy)) {
        delete folder;
        return false;
    }
    auto *upload = new MXHttpFile;
    connect(upload, &QObject::destroyed, [folder]() { delete folder; });
    connect(upload, &MXHttpFile::uploadURLError, this, &MXFrame::fileUploadError);
    connect(upload, &MXHttpFile::uploadURLFinished, this, &MXFrame::fileUploadFinished);
    if (upload->uploadFileToOfficeServer(copy, strURL))
        return true;
    upload->deleteLater();
    return false;
}

void MXFrame::fileUploadFinished()
{
    dropUpload(qobject_cast<MXHttpFile *>(sender()));
}

void MXFrame::fileUploadError()
{
    // Taken before the box: its loop may deliver other signals.
    MXHttpFile *upload = qobject_cast<MXHttpFile *>(sender());
    MXMessageBox::information(
        this, tr("错误"), tr("文件上传失败"), MXMessageBox::Ok, MXMessageBox::Information);
    dropUpload(upload);
}

void MXFrame::dropUpload(MXHttpFile *upload)
{
    if (!upload)
        return;
    QFile::remove(upload->uploadFileName());
    upload->deleteLater();
}
