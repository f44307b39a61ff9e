#include "PdfChildFrame.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXMessageBox.h"
#include "MXNavigationBar.h"
#include "MXPrintSet.h"
#include "MXSetting.h"
#include "MXRecentFileManager.h"
#include "MXRibbonBar.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"
#include "MXViewCommands.h"
#include "UILoad.h"

#include <QShortcut>
#include <QUrl>

using Row = MXDispatchRow<PdfChildFrame>;

PdfChildFrame::PdfChildFrame(MXFrame *frame, bool myCloudFile)
    : MXFixedChildFrame(frame, myCloudFile)
    , m_frame(frame)
{
    auto *view = new MXDocViewScene(this);
    setView(view);
    setCentralWidget(view);
    auto *next = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_Tab), this);
    connect(next, &QShortcut::activated, this, &PdfChildFrame::on_change_item_index);
}

void PdfChildFrame::loadRibbonBar()
{
    if (ribbonBar())
        return;
    m_loader = new UILoad(this);
    m_loader->loadRibbonXml(
        MXGlobalManager::instance()->resource(QStringLiteral("ribbon/ribbon_pdf.xml")));
    MXRibbonBar *bar = m_loader->bar();
    if (!bar)
        return;
    setRibbonBar(bar);
    bar->setParent(this);
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        bar->setFixedHeight(theme->findInt(QStringLiteral("MXRibbonBar.Height")));
    addToolBar(Qt::TopToolBarArea, bar);
    connect(m_loader, &UILoad::controlSignal, this, &PdfChildFrame::onRibbonControlEvent);
}

// --- Loading ------------------------------------------------------------------------

bool PdfChildFrame::loadFile(const QString &path)
{
    MXFRAME_INFO("PdfChildFrame::loadFile", QStringLiteral("PdfChildFrame::loadFile: %1").arg(path));
    loadRibbonBar();
    const bool ok = MXFixedChildFrame::loadFile(path);
    return finishLoad(ok, QUrl::fromUserInput(path).isLocalFile());
}

bool PdfChildFrame::loadCloudFile(MXDocument *doc)
{
    if (!doc)
        return false;
    loadRibbonBar();
    const bool ok = MXFixedChildFrame::loadCloudFile(doc);
    return finishLoad(ok, !doc->isUrl());
}

bool PdfChildFrame::finishLoad(bool ok, bool local)
{
    if (!ok) {
        if (local)
            onOpenError();
        else
            onOpenURLError();
        return false;
    }
    MXDocument *doc = getDoc();
    connect(doc, &MXDocument::openURLError, this, &PdfChildFrame::onOpenURLError,
        Qt::UniqueConnection);
    connect(doc, &MXDocument::downloadCloudFileFinished, this, &PdfChildFrame::onDocLoadFinished,
        Qt::UniqueConnection);
    if (local || doc->isDownloadCloudFileFinished())
        onDocLoadFinished();
    return true;
}

void PdfChildFrame::onDocLoadFinished()
{
    MXDocument *doc = getDoc();
    MXDocViewScene *view = getView();
    if (!doc || !view)
        return;
    // The view keeps its own zoom and reading mode.
    view->loadDoc(doc);
    view->initFinished();
    updateRibbons(RibbonAll);
    votePrint();
    const QString title = currentFileName();
    m_frame->setWindowTitle(title.isEmpty() ? QStringLiteral("Mirvex办公套件") : title);
}

void PdfChildFrame::reportLoadFailure(const QString &text)
{
    m_frame->dropFailedWindow(this, text);
}

void PdfChildFrame::onOpenError()
{
    reportLoadFailure(tr("文件打开失败"));
}

void PdfChildFrame::onOpenURLError()
{
    reportLoadFailure(tr("文件下载失败"));
}

bool PdfChildFrame::saveFile(const QString &)
{
    return false;
}

// --- Commands -----------------------------------------------------------------------

void PdfChildFrame::onRibbonControlEvent(QObject *obj, QString eventName, QList<void *>)
{
    if (!obj)
        return;
    static const Row table[] = {
        {{"ribbon_button_bilijian", "page_button_bilijian"}, {"clicked()", nullptr},
            &PdfChildFrame::onScaleDown},
        {{"ribbon_button_bilijia", "page_button_bilijia"}, {"clicked()", nullptr},
            &PdfChildFrame::onScaleUp},
        {{"ribbon_button_sjdx", "page_button_sjdx"}, {"clicked()", nullptr},
            &PdfChildFrame::triggeredActualSize},
        {{"ribbon_button_shiying", "page_button_shiying"}, {"clicked()", nullptr},
            &PdfChildFrame::triggeredFitWidth},
        {{"ribbon_button_shiyingye", "page_button_shiyingye"}, {"clicked()", nullptr},
            &PdfChildFrame::triggeredFitPage},
        {{"ribbon_button_diyiye", nullptr}, {"clicked()", nullptr},
            &PdfChildFrame::triggeredHeadPage},
        {{"ribbon_button_shangyiye", nullptr}, {"clicked()", nullptr},
            &PdfChildFrame::triggeredFrontPage},
        {{"ribbon_button_xiayiye", nullptr}, {"clicked()", nullptr},
            &PdfChildFrame::triggeredNextPage},
        {{"ribbon_button_zuihouyiye", nullptr}, {"clicked()", nullptr},
            &PdfChildFrame::triggeredTailPage},
        {{"ribbon_button_print", nullptr}, {"clicked()", nullptr},
            &PdfChildFrame::triggeredPrint},
    };
    mxDispatch(this, table, obj->objectName(), eventName);
}

void PdfChildFrame::onScaleUp()
{
    MXViewCommands::scaleUp(getView(), getDoc());
}

void PdfChildFrame::onScaleDown()
{
    MXViewCommands::scaleDown(getView(), getDoc());
}

void PdfChildFrame::triggeredActualSize()
{
    MXViewCommands::showRate(getView(), getDoc(), 2);
}

void PdfChildFrame::triggeredFitWidth()
{
    MXViewCommands::showRate(getView(), getDoc(), 3);
}

void PdfChildFrame::triggeredFitPage()
{
    MXViewCommands::showRate(getView(), getDoc(), 5);
}

void PdfChildFrame::triggeredHeadPage()
{
    MXViewCommands::firstPage(getView());
}

void PdfChildFrame::triggeredFrontPage()
{
    MXViewCommands::previousPage(getView());
}

void PdfChildFrame::triggeredNextPage()
{
    MXViewCommands::nextPage(getView());
}

void PdfChildFrame::triggeredTailPage()
{
    MXViewCommands::lastPage(getView(), getDoc());
}

void PdfChildFrame::on_change_item_index()
{
    m_frame->activateNextSubWindow();
}

void PdfChildFrame::triggeredPrint()
{
    MXPrintSet::printFromWindow(m_frame, this);
}

void PdfChildFrame::votePrint()
{
    const MXSetting *settings = m_frame ? m_frame->getSetting() : nullptr;
    const QString print = QStringLiteral("ribbon_button_print");
    updateControlProp(print, QStringLiteral("enabled_if"), !settings || settings->f_print, QStringLiteral("enabled"));
    updateControlProp(print, QStringLiteral("enabled_perms"), MXPrintSet::documentAllowsPrint(getDoc()),
        QStringLiteral("enabled"));
}
