// Loading of the OFD window: opening, the validity period, the view set-up
// from the settings and the document's own view preferences, and the
// reports of failed opening, download and upload.

#include "OfdChildFrame.h"

#include "MXAnnotPanel.h"
#include "MXDocAnnotManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocument.h"
#include "MXFixedDocViewScene.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXMessageBox.h"
#include "MXNaviPanel.h"
#include "MXNavigationBar.h"
#include "MXRecentFileManager.h"
#include "MXSetting.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"
#include "MXViewCommands.h"
#include "MXWebAddress.h"

#include <QDateTime>
#include <QTimer>
#include <QUrl>

namespace {

QDate boundOf(MXDocument *doc, const char *name)
{
    const QVariant value = doc->getDocProperty(QLatin1String(name), -1);
    return value.toDateTime().date();
}

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace

bool OfdChildFrame::loadFile(const QString &path)
{
    MXFRAME_INFO("OfdChildFrame::loadFile",
        QStringLiteral("OfdChildFrame::loadFile: %1").arg(MXDoc_addressForLog(path)));
    const bool local = QUrl::fromUserInput(path).isLocalFile();
    // A file on disk has its first page drawn on the render thread while
    // the ribbon is built here (setUpView builds it once the render has
    // started); a download shows the ribbon while it waits.
    if (!local)
        loadRibbonBar();
    const bool ok = MXFixedChildFrame::loadFile(path);
    if (ok) {
        connectDocument();
        if (local || getDoc()->isDownloadCloudFileFinished())
            onDocLoadFinished();
    }
    // Whatever happened to the document, the window has its ribbon.
    loadRibbonBar();
    if (!ok) {
        if (local)
            onOpenError();
        else
            onOpenURLError();
    }
    return ok;
}

bool OfdChildFrame::loadCloudFile(MXDocument *doc)
{
    MXFRAME_INFO("OfdChildFrame::loadCloudFile", QStringLiteral("OfdChildFrame::loadCloudFile"));
    if (!doc)
        return false;
    loadRibbonBar();
    MXFixedChildFrame::loadCloudFile(doc);
    connectDocument();
    if (!doc->isUrl() || doc->isDownloadCloudFileFinished())
        onDocLoadFinished();
    return true;
}

void OfdChildFrame::connectDocument()
{
    MXDocument *doc = getDoc();
    connect(doc, &MXDocument::docModifyed, this, &OfdChildFrame::onDocContentChanged,
        Qt::UniqueConnection);
    connect(doc, &MXDocument::scaleChanged, this, &OfdChildFrame::updateZoom, Qt::UniqueConnection);
    // After the release that made it, not inside it.
    if (MXDocAnnotManager *annots = doc->getAnnotManager())
        connect(annots, &MXDocAnnotManager::addAnnotSuccess, this, &OfdChildFrame::onAnnotAdded,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(doc, &MXDocument::openURLError, this, &OfdChildFrame::onOpenURLError,
        Qt::UniqueConnection);
    connect(doc, &MXDocument::uploadURLError, this, &OfdChildFrame::onUploadURLError,
        Qt::UniqueConnection);
    connect(doc, &MXDocument::downloadCloudFileFinished, this, &OfdChildFrame::onDocLoadFinished,
        Qt::UniqueConnection);
    connectSignatureManager();
}

bool OfdChildFrame::isWithinValidity(const QDate &start, const QDate &end, const QDate &today)
{
    if (start.isValid() && today < start)
        return false;
    return !(end.isValid() && end < today);
}

void OfdChildFrame::onDocLoadFinished()
{
    if (!getDoc() || !getView())
        return;
    if (!checkValidity())
        return;
    setUpView();
}

bool OfdChildFrame::checkValidity()
{
    MXDocument *doc = getDoc();
    const QDate start = boundOf(doc, "PermsValidPriodStart");
    const QDate end = boundOf(doc, "PermsValidPriodEnd");
    if (isWithinValidity(start, end, QDate::currentDate()))
        return true;
    // Not waited for: the answer closes this window's own tab, whichever
    // tab is current by then.
    auto *box = new MXMessageBox(this);
    box->setModal(true);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setStandardButtons(MXMessageBox::Yes);
    box->setButtonText(MXMessageBox::Yes, tr("确认"));
    box->setText(tr("错误"), tr("请在有效期内(%1~%2)阅读此文件！").arg(dateText(start), dateText(end)));
    box->setIcon(MXMessageBox::Information);
    connect(box, &QDialog::accepted, this, &OfdChildFrame::onValidityAnswered);
    connect(box, &QDialog::rejected, this, &OfdChildFrame::onValidityAnswered);
    // Shown once control is back in the event loop: a window opened just
    // now is in the frame's tab stack and on screen by then, so the box
    // stands over it, centred, and not behind it.
    QTimer::singleShot(0, box, [box]() {
        box->show();
        box->raise();
        box->activateWindow();
    });
    return false;
}

void OfdChildFrame::onValidityAnswered()
{
    removeOwnTab();
}

void OfdChildFrame::setUpView()
{
    MXDocument *doc = getDoc();
    MXDocViewScene *view = getView();
    const MXSetting *settings = setting();
    m_settingUp = true;
    // Counted before the view starts rendering, which holds the engine.
    const bool checkSeals = !settings || settings->CheckSignOnOpen;
    MXDocSignatureManager *seals = checkSeals ? doc->getSignatureManager() : nullptr;
    const bool sealed = seals && seals->getSignCount() > 0;
    if (doc->getDocTabDisplay() == 1 && m_frame->titleBar()) {
        if (MXTitleBarTabItem *item = m_frame->titleBar()->naviBar()->findItem(this))
            item->setText(doc->getDocProperty(QStringLiteral("Title")).toString());
    }
    if (MXDocAnnotManager *annots = doc->getAnnotManager())
        annots->setAnnotationArg(m_annotPanel->getAnnotSetting());
    view->loadDoc(doc);
    MXViewCommands::applySettingsView(view, doc, settings);
    view->initFinished();
    loadRibbonBar();
    updateRibbons(RibbonAll);
    if (m_navi)
        m_navi->OnUpdateContent();
    doVPerferences();
    view->initAction();
    m_settingUp = false;
    voteDocumentControls(true);
    if (checkSeals)
        armOpeningCheck(sealed);
}

// --- The document's view preferences --------------------------------------------------

int OfdChildFrame::readModeForLayout(int layout)
{
    return MXViewCommands::readModeForLayout(layout);
}

int OfdChildFrame::zoomModeForDocument(int zoomMode)
{
    return MXViewCommands::zoomModeForDocument(zoomMode);
}

int OfdChildFrame::naviViewForPageMode(int pageMode)
{
    // Outline, thumbnails, semantic tree, layers, attachments, bookmarks.
    static const int views[] = {-1, -1, 0, 1, 3, 5, 9, 2};
    return pageMode >= 0 && pageMode < 8 ? views[pageMode] : -1;
}

void OfdChildFrame::applyPageMode(int pageMode)
{
    const MXSetting *settings = setting();
    const bool documentDecides = !settings || settings->navigatorView == -2;
    if (pageMode == 1) {
        FullSize();
        return;
    }
    if (!documentDecides)
        return;
    if (pageMode == 0) {
        m_naviOpen = false;
        return;
    }
    const int navi = naviViewForPageMode(pageMode);
    if (navi >= 0 && m_navi)
        m_navi->setDefaultNavi(navi);
}

void OfdChildFrame::doVPerferences()
{
    MXDocument *doc = getDoc();
    MXDocViewScene *view = getView();
    if (!doc || !view)
        return;
    applyPageMode(doc->getDocPageMode());
    const QString title = currentFileName();
    m_frame->setWindowTitle(title.isEmpty() ? QStringLiteral("Mirvex办公套件") : title);
    if (doc->docHideWindowUI() && m_navi)
        m_navi->setVisible(false);
    MXViewCommands::applyDocumentView(view, doc);
    updateRibbons(RibbonAll);
}

// --- Failures ---------------------------------------------------------------------

void OfdChildFrame::removeOwnTab()
{
    if (m_frame)
        m_frame->removeWindowTab(this);
}

void OfdChildFrame::reportLoadFailure(const QString &text)
{
    if (m_frame)
        m_frame->dropFailedWindow(this, text);
}

void OfdChildFrame::onOpenError()
{
    reportLoadFailure(tr("文件打开失败"));
}

void OfdChildFrame::onOpenURLError()
{
    reportLoadFailure(tr("文件下载失败"));
}

void OfdChildFrame::onUploadURLError()
{
    MXMessageBox::information(
        this, tr("错误"), tr("文件上传失败"), MXMessageBox::Ok, MXMessageBox::Error);
}
