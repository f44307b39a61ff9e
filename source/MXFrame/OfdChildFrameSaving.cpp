// Saving and closing of the OFD window.  Every write goes through the
// document (MXDocument::save, saveAs, saveWebDocument), which writes a
// temporary file beside the target and renames it over: a failed save
// leaves the file that was there as it was.

#include "OfdChildFrame.h"

#include "MXOpeningSealCheck.h"

#include "MXBookMarkView.h"
#include "MXDocManager.h"
#include "MXDocSignatureManager.h"
#include "MXFailureText.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXMessageBox.h"
#include "MXNaviPanel.h"
#include "MXOpeningSealCheck.h"
#include "MXSetting.h"
#include "MXWebAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// A name given by a user (a path or an address) that names a local file.
bool isLocalName(const QString &name)
{
    return QUrl::fromUserInput(name).isLocalFile();
}

// The same file on disk, whatever the texts: "./a.ofd" and its absolute
// path are one file.  A file that does not exist is nobody's.
bool isSameFile(const QString &a, const QString &b)
{
    const QString left = QFileInfo(MXDocument::toLocalFilePath(a)).canonicalFilePath();
    return !left.isEmpty() && left == QFileInfo(MXDocument::toLocalFilePath(b)).canonicalFilePath();
}

// "是否保存对文件<name>(文档:n)(版本:v)的修改?"
QString closeQuestion(const QString &fileName)
{
    const QString name = isLocalName(fileName) ? MXDocument::toLocalFilePath(fileName)
                                               : QUrl(fileName).toString(QUrl::RemoveQuery);
    return QStringLiteral("是否保存对文件") + name
        + MXFixedChildFrame::getDocVerAndIndexString(fileName) + QStringLiteral("的修改?");
}

// The file and why it failed, in one line; the engine's reason names the
// file itself most of the time.
QString failureLine(const QString &file, const QString &why)
{
    const QString shown = QDir::toNativeSeparators(file);
    if (why.isEmpty())
        return shown;
    if (file.isEmpty() || why.contains(QFileInfo(file).fileName()))
        return why;
    return shown + QStringLiteral(": ") + why;
}

// An add in the bookmark view whose name is still being typed ends as if
// the user had pressed Return.  Only a view already built can hold one.
void commitBookmarkName(MXNaviPanel *navi)
{
    if (auto *marks = navi ? qobject_cast<MXBookMarkView *>(navi->builtView(2)) : nullptr)
        marks->commitPendingAdd();
}

} // namespace

void OfdChildFrame::reportSaveFailure(const QString &target)
{
    m_saveReported = true;
    MXDocument *doc = getDoc();
    const QString name = !target.isEmpty() ? target : doc ? doc->fileName() : QString();
    const QString file = isLocalName(name) ? MXDocument::toLocalFilePath(name) : name;
    const QString line = failureLine(file, doc ? MXUtil_reasonText(doc->saveError()) : QString());
    const QString text = line.isEmpty() ? tr("保存失败！") : tr("保存失败！") + QLatin1Char('\n') + line;
    MXMessageBox::information(this, tr("错误"), text, MXMessageBox::Ok, MXMessageBox::Error);
}

void OfdChildFrame::commitPendingInput()
{
    if (MXFixedDocViewScene *view = docView())
        view->commitPendingInput();
    commitBookmarkName(m_navi);
}

bool OfdChildFrame::save()
{
    // The row the user still names is listed as a bookmark: the save that
    // the user asks for writes it.  The timer's save leaves the editor
    // open; the add marks the document changed once it ends.
    const MXSetting *settings = setting();
    if (!settings || !settings->isAutoSaving())
        commitBookmarkName(m_navi);
    return MXFixedChildFrame::save();
}

bool OfdChildFrame::saveAs(QString path)
{
    commitBookmarkName(m_navi);
    return MXFixedChildFrame::saveAs(path);
}

bool OfdChildFrame::saveFile(const QString &path)
{
    MXFRAME_INFO("OfdChildFrame::saveFile",
        QStringLiteral("OfdChildFrame::saveFile: %1").arg(MXDoc_addressForLog(path)));
    MXDocument *doc = getDoc();
    m_saveReported = false;
    if (!doc)
        return false;
    bool saved = false;
    if (!isSavingAs()) {
        if (!isLocalName(doc->fileName()))
            return saveWebDocument();
        saved = saveWithConsent(doc, isLocalName(doc->originFileName()) ? QString() : path);
    } else if (isLocalName(path)) {
        // Saving as the file the document already is: in place, and only
        // when there is something to write.
        if (isSameFile(doc->fileName(), path))
            saved = doc->isDocModifyed() ? saveWithConsent(doc, QString()) : true;
        else
            saved = saveWithConsent(doc, path);
    } else if (!isLocalName(doc->fileName())) {
        m_saveReported = true;
        MXMessageBox::information(this, tr("错误"), tr("远程文档不能保存！"), MXMessageBox::Ok,
            MXMessageBox::Error);
        return false;
    } else {
        saved = saveWithConsent(doc, path);
    }
    if (!saved && !m_saveReported)
        reportSaveFailure(isSavingAs() ? path : QString());
    return saved;
}

bool OfdChildFrame::saveWithConsent(MXDocument *doc, const QString &path)
{
    // The seals are checked against the file as opened, before it is
    // written over.
    ensureSealsChecked();
    // A change to a signed document is written only with the user's
    // word; the timer's saves never ask, they leave it to the user.
    const MXSetting *settings = setting();
    if (!mayBreakSeals(!settings || !settings->isAutoSaving())) {
        m_saveReported = true;
        return false;
    }
    // Changes written into a signed document change what its seals cover:
    // the verdicts shown so far no longer hold once it is written.
    MXDocSignatureManager *seals = doc->getSignatureManager();
    const bool signedChange = doc->isDocModifyed() && seals && seals->getSignCount() > 0;
    const bool inPlace = path.isEmpty();
    if (inPlace ? doc->save() : doc->saveAs(path)) {
        if (signedChange)
            recheckSeals();
        return true;
    }
    if (!MXDocument::isReadOnlyFile(inPlace ? doc->fileName() : path))
        return false;
    // The refusal names the file; the user may still choose to replace it,
    // as other editors allow, and the file keeps its read-only mode.
    const int answer = MXMessageBox::information(this, tr("提示"),
        doc->saveError() + tr("是否仍然覆盖？"), MXMessageBox::Yes | MXMessageBox::No,
        MXMessageBox::Question);
    if (answer != MXMessageBox::Yes) {
        m_saveReported = true;
        return false;
    }
    const int options = MXDocument::OverwriteReadOnly;
    const bool saved = inPlace ? doc->save(options) : doc->saveAs(path, options);
    if (saved && signedChange)
        recheckSeals();
    return saved;
}

// A document from a web address is saved to a local file the user names
// and that file is uploaded to the address; the upload's failure comes
// later as the document's uploadURLError().
bool OfdChildFrame::saveWebDocument()
{
    MXDocument *doc = getDoc();
    const QString name = m_frame->chooseSaveAsName(this);
    if (name.isEmpty())
        return false;
    const QString before = doc->fileName();
    if (!doc->saveWebDocument(name)) {
        reportSaveFailure(name);
        return false;
    }
    // The window now shows the local file it was saved as, under that
    // file's name; a copy saved elsewhere is no longer the cloud list's.
    // The recent list names that file too, as after any save under a new
    // name.
    setMyCloudFile(false);
    m_frame->retitleWindow(this);
    m_frame->recordSavedAs(before, doc->fileName(), QStringLiteral("ofd"));
    return true;
}

bool OfdChildFrame::close()
{
    if (isLoading())
        return false;
    MXDocument *doc = getDoc();
    if (!doc)
        return true;
    MXFRAME_INFO("OfdChildFrame::close",
        QStringLiteral("OfdChildFrame::close: %1").arg(MXDoc_addressForLog(doc->fileName())));
    // Strokes, typed text and a bookmark still being named are a change
    // too: closing must not drop them unasked.
    commitPendingInput();
    if (!getDocChanged())
        return releaseDocument();
    const MXSetting *settings = setting();
    const bool canSave = (!settings || settings->f_save) && SaveRight();
    // Saving on close without a question would break the signatures
    // unasked: the close question says so instead.
    if (canSave && settings && settings->IsSaveDocBeforeClose && mayBreakSeals(false)) {
        if (save())
            return releaseDocument();
        if (!m_saveReported)
            reportSaveFailure();
        // The place refuses the file: the user decides, as without the
        // setting (keep the window and save it elsewhere, or drop the
        // changes), rather than being held by a save that cannot succeed.
    }
    askBeforeClose(canSave);
    return false;
}

bool OfdChildFrame::hasUnsavedChanges()
{
    if (isLoading() || !getDoc())
        return false;
    commitPendingInput();
    return getDocChanged();
}

void OfdChildFrame::askBeforeClose(bool canSave)
{
    // Not waited for: the answer arrives through onCloseFile().  Without
    // the right to save, the changes can only be dropped or kept open.
    auto *box = new MXMessageBox(this);
    box->setModal(true);
    box->setAttribute(Qt::WA_DeleteOnClose);
    MXMessageBox::StandardButtons buttons = MXMessageBox::No | MXMessageBox::Cancel;
    if (canSave)
        buttons |= MXMessageBox::Yes;
    box->setStandardButtons(buttons);
    box->setButtonText(MXMessageBox::Yes, tr("保存"));
    box->setButtonText(MXMessageBox::No, tr("不保存"));
    box->setButtonText(MXMessageBox::Cancel, tr("取消"));
    QString question = closeQuestion(getDoc()->fileName());
    if (canSave && !mayBreakSeals(false))
        question += QLatin1Char('\n') + tr("本文档含有签章，保存修改后文档中的签章将不能再通过验证。");
    box->setText(tr("提示"), question);
    box->setIcon(MXMessageBox::Information);
    connect(box, &QDialog::accepted, this, &OfdChildFrame::onCloseFile);
    connect(box, &QDialog::rejected, this, &OfdChildFrame::onCloseFile);
    box->show();
}

void OfdChildFrame::onCloseFile()
{
    auto *box = qobject_cast<MXMessageBox *>(sender());
    if (!box || !getDoc())
        return;
    const int answer = box->getStandardButtons();
    // "保存" under the question that named the signatures is the user's word.
    if (answer == MXMessageBox::Yes && m_changeBreaksSeals)
        m_sealBreakAgreed = true;
    if (answer == MXMessageBox::Yes && !save()) {
        if (!m_saveReported)
            reportSaveFailure();
        m_frame->sureCloseFile(this, false);
        return;
    }
    if (answer != MXMessageBox::Yes && answer != MXMessageBox::No) {
        m_frame->sureCloseFile(this, false);
        return;
    }
    setDocChanged(false);
    releaseDocument();
    m_frame->sureCloseFile(this, true);
}

// The window is going: its document leaves the registry now, so that the
// same file can be opened again at once (the base's destructor finds it
// gone and closes nothing twice).
bool OfdChildFrame::releaseDocument()
{
    if (m_openingCheck)
        m_openingCheck->disarm();
    if (MXDocument *doc = getDoc())
        MXDocManager::instance()->close(doc->fileName());
    return true;
}
