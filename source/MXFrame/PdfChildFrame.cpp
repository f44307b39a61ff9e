/*
 * Loads a PDF from disk or by download into a page view and keeps the ribbon and that view in
 * step. Both load functions end in finishLoad, which reports a failure or leads to
 * onDocLoadFinished: at once for a document at hand, on the document's signal for a running
 * download. From then on ribbon events pass through one dispatch table to small handlers acting on
 * the view, while the signals for scale and current page write the values back through m_ribbon.
 * Several paths call loadRibbonBar, because whichever comes first has to build the bar.
 */
#include "PdfChildFrame.h"

#include "MXDocViewScene.h"
#include "MXFixedDocViewScene.h"
#include "MXSetting.h"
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
#include "MXWebAddress.h"
#include "UILoad.h"

#include <QShortcut>
#include <QUrl>

namespace {

using Row = MXDispatchRow<PdfChildFrame>;

const char kClicked[] = "clicked()";

} // namespace

PdfChildFrame::PdfChildFrame(MXFrame *frame, bool myCloudFile)
    : MXFixedChildFrame(frame, myCloudFile)
    , m_frame(frame)
{
    auto *view = new MXFixedDocViewScene(frame, this);
    setView(view);
    setCentralWidget(view);
    // A reader's view: a right click offers nothing.
    disconnect(view, &MXDocViewScene::contextMenu, view, nullptr);
    // The signal is overloaded, so the int version is picked by name; Qt drops the argument, and
    // updatePageBtn reads the page from the view instead.
    connect(view, QOverload<int>::of(&MXDocViewScene::currentPageChanged), this,
        &PdfChildFrame::updatePageBtn);
    auto *next = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_Tab), this);
    next->setContext(Qt::WindowShortcut);
    connect(next, &QShortcut::activated, this, &PdfChildFrame::on_change_item_index);
    auto *manual = new QShortcut(QKeySequence(Qt::Key_F1), this);
    manual->setContext(Qt::WindowShortcut);
    connect(manual, &QShortcut::activated, this, &PdfChildFrame::on_appmenu_helpmenu_manual_clicked);
}

// Can be called repeatedly: once a bar is set, later calls return at once. If the XML yields no
// bar, nothing is stored and the next call tries again.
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
    m_ribbon.setBar(bar);
    bar->setParent(this);
    // Without a theme the bar keeps its own height.
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        bar->setFixedHeight(theme->findInt(QStringLiteral("MXRibbonBar.Height")));
    addToolBar(Qt::TopToolBarArea, bar);
    connect(m_loader, &UILoad::controlSignal, this, &PdfChildFrame::onRibbonControlEvent);
    const MXSetting *settings = m_frame->getSetting();
    bar->setVisible(!settings || settings->ribbonBarVisible);
    // The bar can be on screen before its document is ready, so the vote starts as false;
    // onDocLoadFinished turns it to true.
    m_ribbon.voteDocument(false);
}

// --- Loading ------------------------------------------------------------------------

bool PdfChildFrame::loadFile(const QString &path)
{
    MXFRAME_INFO("PdfChildFrame::loadFile",
        QStringLiteral("PdfChildFrame::loadFile: %1").arg(MXDoc_addressForLog(path)));
    const bool local = QUrl::fromUserInput(path).isLocalFile();
    // A file on disk has its first page drawn on the render thread while
    // the ribbon is built here (onDocLoadFinished builds it once the render
    // has started); a download shows the ribbon while it waits.
    if (!local)
        loadRibbonBar();
    const bool ok = MXFixedChildFrame::loadFile(path);
    return finishLoad(ok, local);
}

bool PdfChildFrame::loadCloudFile(MXDocument *doc)
{
    if (!doc)
        return false;
    loadRibbonBar();
    const bool ok = MXFixedChildFrame::loadCloudFile(doc);
    // A document that is not a URL counts as local, so finishLoad sets up the view without waiting
    // for a download.
    return finishLoad(ok, !doc->isUrl());
}

// Common end of both load paths. A true result means only that loading has begun well: a download
// may still be running, and its failure arrives later through openURLError.
bool PdfChildFrame::finishLoad(bool ok, bool local)
{
    if (!ok) {
        loadRibbonBar();
        if (local)
            onOpenError();
        else
            onOpenURLError();
        return false;
    }
    MXDocument *doc = getDoc();
    // Unique connections keep a second load of the same document from running these slots twice
    // per signal.
    connect(doc, &MXDocument::scaleChanged, this, &PdfChildFrame::updateZoom, Qt::UniqueConnection);
    connect(doc, &MXDocument::openURLError, this, &PdfChildFrame::onOpenURLError,
        Qt::UniqueConnection);
    connect(doc, &MXDocument::downloadCloudFileFinished, this, &PdfChildFrame::onDocLoadFinished,
        Qt::UniqueConnection);
    // Tested after the connections are made, so a download that ended earlier is caught here and
    // one that ends later is caught by the signal.
    if (local || doc->isDownloadCloudFileFinished())
        onDocLoadFinished();
    // Usually returns at once, the ribbon being there already. It matters when onDocLoadFinished
    // left early for want of a document or view and so never reached its own call.
    loadRibbonBar();
    return true;
}

// Reached directly from finishLoad or from downloadCloudFileFinished. The order counts: the view
// gets the document first, then the settings, then the document's own wishes, and the ribbon is
// refreshed last so that it shows the final state.
void PdfChildFrame::onDocLoadFinished()
{
    MXDocument *doc = getDoc();
    MXDocViewScene *view = getView();
    if (!doc || !view)
        return;
    // The settings' zoom and reading mode, as an OFD window opens with
    // them, unless the document states its own.
    view->loadDoc(doc);
    MXViewCommands::applySettingsView(view, doc, m_frame ? m_frame->getSetting() : nullptr);
    view->initFinished();
    // Comes after applySettingsView so that the document's values replace those from the settings,
    // not the other way round.
    MXViewCommands::applyDocumentView(view, doc);
    loadRibbonBar();
    m_ribbon.voteDocument(true);
    onMoveTool();
    updateRibbons(RibbonAll);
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

// Serves two cases: a load that fails at once in finishLoad, and a download that breaks off after
// loadFile has already returned true.
void PdfChildFrame::onOpenURLError()
{
    reportLoadFailure(tr("文件下载失败"));
}

// The mask is a set of bits, and each of the first three parts runs if its bit is present. The
// rest needs all bits of RibbonAll, so a call with RibbonZoom alone refreshes the zoom and stops
// there.
void PdfChildFrame::updateRibbons(int mask)
{
    MXFRAME_INFO("PdfChildFrame::updateRibbons",
        QStringLiteral("PdfChildFrame::updateRibbons %1").arg(mask));
    MXDocument *doc = getDoc();
    if (!doc)
        return;
    if (!QUrl::fromUserInput(doc->fileName()).isLocalFile() && !doc->isDownloadCloudFileFinished())
        return;
    if (mask & RibbonZoom)
        updateZoom();
    if (mask & RibbonPages)
        updatePageBtn();
    if (mask & RibbonReadMode)
        m_ribbon.updateReadMode(getView());
    if ((mask & RibbonAll) != RibbonAll)
        return;
    const MXSetting *settings = m_frame->getSetting();
    // Two conditions must both hold: the settings show the ribbon (missing settings count as yes)
    // and the document does not ask for the toolbar to be hidden.
    if (MXRibbonBar *bar = ribbonBar())
        bar->setVisible((!settings || settings->ribbonBarVisible) && !doc->docHideToolbar());
    m_ribbon.push(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text"),
        tr("共%1页").arg(doc->getPageCount()));
    m_ribbon.updateGotoRange(doc->getPageCount());
    votePrint();
    if (!settings)
        return;
    // Only the value 1 enables a tool; 0, 2 or any other number pushes false. The vote has its own
    // key, apart from the two that votePrint uses for the same "enabled" property.
    for (auto it = settings->toolStates.cbegin(); it != settings->toolStates.cend(); ++it)
        m_ribbon.push(it.key(), QStringLiteral("enabled_enableTool"), it.value() == 1, QStringLiteral("enabled"));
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
    // A row holds up to two control names, up to two signals, a handler without argument, or else
    // a handler taking an int and the number to give it. A click on "page_button_yegao" thus ends
    // in triggeredShowRate(4), as does one on its "ribbon_button_yegao" twin. A new button needs
    // its objectName from the ribbon XML in a row here.
    static const Row table[] = {
        {{"ribbon_button_yidong", nullptr}, {kClicked, nullptr}, &PdfChildFrame::onMoveTool},
        {{"ribbon_button_bili", nullptr}, {"editingFinished()", "currentIndexChanged(int)"}, nullptr,
            &PdfChildFrame::onZoomBox, 0},
        {{"page_button_bili", nullptr}, {"editingFinished()", "currentIndexChanged(int)"}, nullptr,
            &PdfChildFrame::onZoomBox, 1},
        {{"ribbon_button_bilijian", "page_button_bilijian"}, {kClicked, nullptr}, &PdfChildFrame::onScaleDown},
        {{"ribbon_button_bilijia", "page_button_bilijia"}, {kClicked, nullptr}, &PdfChildFrame::onScaleUp},
        {{"ribbon_button_sjdx", "page_button_sjdx"}, {kClicked, nullptr}, nullptr,
            &PdfChildFrame::triggeredShowRate, 2},
        {{"ribbon_button_shiying", "page_button_shiying"}, {kClicked, nullptr}, nullptr,
            &PdfChildFrame::triggeredShowRate, 3},
        {{"ribbon_button_yegao", "page_button_yegao"}, {kClicked, nullptr}, nullptr,
            &PdfChildFrame::triggeredShowRate, 4},
        {{"ribbon_button_shiyingye", "page_button_shiyingye"}, {kClicked, nullptr}, nullptr,
            &PdfChildFrame::triggeredShowRate, 5},
        {{"ribbon_button_diyiye", nullptr}, {kClicked, nullptr}, &PdfChildFrame::triggeredHeadPage},
        {{"ribbon_button_shangyiye", nullptr}, {kClicked, nullptr}, &PdfChildFrame::triggeredFrontPage},
        {{"ribbon_button_xiayiye", nullptr}, {kClicked, nullptr}, &PdfChildFrame::triggeredNextPage},
        {{"ribbon_button_zuihouyiye", nullptr}, {kClicked, nullptr}, &PdfChildFrame::triggeredTailPage},
        {{"ribbon_button_goto", nullptr}, {"editingFinished()", nullptr}, &PdfChildFrame::onGotoAction},
        {{"ribbon_button_fullscreen", nullptr}, {kClicked, nullptr}, &PdfChildFrame::onFullScreenRead},
        {{"page_button_dylx", nullptr}, {kClicked, nullptr}, nullptr, &PdfChildFrame::triggeredShowMode, 0},
        {{"page_button_dy", nullptr}, {kClicked, nullptr}, nullptr, &PdfChildFrame::triggeredShowMode, 1},
        {{"page_button_sylx", nullptr}, {kClicked, nullptr}, nullptr, &PdfChildFrame::triggeredShowMode, 2},
        {{"page_button_sy", nullptr}, {kClicked, nullptr}, nullptr, &PdfChildFrame::triggeredShowMode, 3},
        {{"ribbon_button_print", nullptr}, {kClicked, nullptr}, &PdfChildFrame::triggeredPrint},
    };
    mxDispatch(this, table, obj->objectName(), eventName);
}

void PdfChildFrame::onMoveTool()
{
    // The only tool: the button stays checked.
    m_ribbon.push(QStringLiteral("ribbon_button_yidong"), QStringLiteral("checkable"), true);
    // Pushed after "checkable", since a Qt button ignores being checked while it is not checkable.
    m_ribbon.push(QStringLiteral("ribbon_button_yidong"), QStringLiteral("checked"), true);
}

void PdfChildFrame::onScaleUp()
{
    MXViewCommands::scaleUp(getView(), getDoc());
    updateZoom();
}

void PdfChildFrame::onScaleDown()
{
    MXViewCommands::scaleDown(getView(), getDoc());
    updateZoom();
}

// The number comes from the dispatch table: 0 is the zoom box "ribbon_button_bili", 1 is
// "page_button_bili". The name tells applyTypedZoom which box to read.
void PdfChildFrame::onZoomBox(int which)
{
    onScaleChange(which == 0 ? QStringLiteral("ribbon_button_bili") : QStringLiteral("page_button_bili"));
}

void PdfChildFrame::onScaleChange(QString objName)
{
    if (m_ribbon.applyTypedZoom(objName, getView(), getDoc()))
        updateZoom();
}

void PdfChildFrame::triggeredShowRate(int type)
{
    MXViewCommands::showRate(getView(), getDoc(), type);
    updateZoom();
}

void PdfChildFrame::triggeredShowMode(int mode)
{
    if (MXDocViewScene *view = getView())
        view->changeReadMode(mode);
    // Runs after the change and reads the mode from the view, so the buttons follow what the view
    // really took on.
    m_ribbon.updateReadMode(getView());
}

void PdfChildFrame::updateZoom()
{
    m_ribbon.updateZoom(getView(), getDoc());
}

void PdfChildFrame::updatePageBtn()
{
    m_ribbon.updatePages(getView(), getDoc());
}

void PdfChildFrame::onGotoAction()
{
    if (MXDocViewScene *view = getView(); view && getDoc()) {
        view->gotoPage(m_ribbon.typedPage());
        // The other page of the row already shown changes no current page,
        // and no signal says so: the field shows the current page again.
        updatePageBtn();
    }
}

void PdfChildFrame::onFullScreenRead()
{
    const MXSetting *settings = m_frame->getSetting();
    // Missing settings give 0 as the full-screen choice.
    if (getView())
        switchFullScreenRead(settings ? settings->IsFullScreenInOther : 0);
}

void PdfChildFrame::on_appmenu_helpmenu_manual_clicked()
{
    m_frame->openUserManual();
}

// This and the three other page commands do not refresh the page field themselves; the view's
// currentPageChanged signal does that through updatePageBtn.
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

// Pushes two separate votes on the print button's "enabled": one from the f_print setting, true
// when there are no settings, and one from the document's permissions. Separate keys let either
// change without overwriting the other.
void PdfChildFrame::votePrint()
{
    const MXSetting *settings = m_frame ? m_frame->getSetting() : nullptr;
    const QString print = QStringLiteral("ribbon_button_print");
    updateControlProp(print, QStringLiteral("enabled_if"), !settings || settings->f_print, QStringLiteral("enabled"));
    updateControlProp(print, QStringLiteral("enabled_perms"), MXPrintSet::documentAllowsPrint(getDoc()),
        QStringLiteral("enabled"));
}
