#include "OfdChildFrame.h"

#include "MXDocManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXMessageBox.h"
#include "MXNavigationBar.h"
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
#include <QWidget>

namespace {

using Row = MXDispatchRow<OfdChildFrame>;

// The application menu's recent documents hand their path along; the
// other commands take nothing.
const char kRecentFile[] = "ribbon_start_action_recentFile";

} // namespace

OfdChildFrame::OfdChildFrame(MXFrame *frame, bool myCloudFile)
    : MXFixedChildFrame(frame, myCloudFile)
    , m_frame(frame)
{
    // The view follows the central widget's size (the base's event filter).
    auto *central = new QWidget(this);
    setCentralWidget(central);
    central->installEventFilter(this);
    setView(new MXDocViewScene(central));

    auto *open = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_O), this);
    connect(open, &QShortcut::activated, this, &OfdChildFrame::on_appmenu_openmenu_local_clicked);
    auto *next = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_Tab), this);
    connect(next, &QShortcut::activated, this, &OfdChildFrame::on_change_item_index);
}

MXFrame *OfdChildFrame::frame() const
{
    return m_frame;
}

void OfdChildFrame::loadRibbonBar()
{
    MXFRAME_INFO("OfdChildFrame::loadRibbonBar", QStringLiteral("OfdChildFrame::loadRibbonBar"));
    if (ribbonBar())
        return;
    m_loader = new UILoad(this);
    m_loader->loadRibbonXml(
        MXGlobalManager::instance()->resource(QStringLiteral("ribbon/ribbon_ofd.xml")));
    MXRibbonBar *bar = m_loader->bar();
    if (!bar)
        return;
    setRibbonBar(bar);
    bar->setParent(this);
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        bar->setFixedHeight(theme->findInt(QStringLiteral("MXRibbonBar.Height")));
    addToolBar(Qt::TopToolBarArea, bar);
    connect(m_loader, &UILoad::controlSignal, this, &OfdChildFrame::onRibbonControlEvent);
}

// --- Loading and closing ------------------------------------------------------------

bool OfdChildFrame::loadFile(const QString &path)
{
    MXFRAME_INFO("OfdChildFrame::loadFile", QStringLiteral("OfdChildFrame::loadFile: %1").arg(path));
    loadRibbonBar();
    const bool ok = MXFixedChildFrame::loadFile(path);
    const bool local = QUrl::fromUserInput(path).isLocalFile();
    if (ok) {
        connectDocument();
        if (local || getDoc()->isDownloadCloudFileFinished())
            onDocLoadFinished();
    } else if (local) {
        onOpenError();
    } else {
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
    connect(doc, &MXDocument::openURLError, this, &OfdChildFrame::onOpenURLError,
        Qt::UniqueConnection);
    connect(doc, &MXDocument::downloadCloudFileFinished, this, &OfdChildFrame::onDocLoadFinished,
        Qt::UniqueConnection);
}

void OfdChildFrame::onDocLoadFinished()
{
    MXDocument *doc = getDoc();
    MXDocViewScene *view = getView();
    if (!doc || !view)
        return;
    // The settings' defaults: 100 %, one page at a time continuously, at
    // actual size.
    view->loadDoc(doc);
    doc->setScale(1.0f);
    view->changeReadMode(0);
    view->changeZoomMode(0);
    view->initFinished();
    updateRibbons(RibbonAll);
    const QString title = currentFileName();
    m_frame->setWindowTitle(title.isEmpty() ? QStringLiteral("Mirvex办公套件") : title);
}

void OfdChildFrame::reportLoadFailure(const QString &text)
{
    MXMessageBox::information(
        this, tr("错误"), text, MXMessageBox::Ok, MXMessageBox::Error);
    MXDocument *doc = getDoc();
    if (!doc)
        return;
    QString name = doc->fileName();
    MXGlobalManager::instance()->recentFileManager()->removeFile(name);
    if (MXTitleBar *bar = m_frame->titleBar()) {
        MXNavigationBar *tabs = bar->naviBar();
        if (MXTitleBarTabItem *item = tabs->findItem(this))
            tabs->removeTab(item);
    }
}

void OfdChildFrame::onOpenError()
{
    reportLoadFailure(tr("文件打开失败"));
}

void OfdChildFrame::onOpenURLError()
{
    reportLoadFailure(tr("文件下载失败"));
}

bool OfdChildFrame::close()
{
    if (isLoading())
        return false;
    MXDocument *doc = getDoc();
    if (!doc)
        return true;
    MXFRAME_INFO(
        "OfdChildFrame::close", QStringLiteral("OfdChildFrame::close: %1").arg(doc->fileName()));
    MXDocManager::instance()->close(doc->fileName());
    return true;
}

// --- Commands -----------------------------------------------------------------------

void OfdChildFrame::onRibbonControlEvent(QObject *obj, QString eventName, QList<void *> values)
{
    if (!obj)
        return;
    static const Row table[] = {
        {{"ribbon_button_bilijian", "page_button_bilijian"}, {"clicked()", nullptr},
            &OfdChildFrame::onScaleDown},
        {{"ribbon_button_bilijia", "page_button_bilijia"}, {"clicked()", nullptr},
            &OfdChildFrame::onScaleUp},
        {{"ribbon_button_sjdx", "page_button_sjdx"}, {"clicked()", nullptr},
            &OfdChildFrame::triggeredActualSize},
        {{"ribbon_button_shiying", "page_button_shiying"}, {"clicked()", nullptr},
            &OfdChildFrame::triggeredFitWidth},
        {{"ribbon_button_shiyingye", "page_button_shiyingye"}, {"clicked()", nullptr},
            &OfdChildFrame::triggeredFitPage},
        {{"ribbon_button_diyiye", nullptr}, {"clicked()", nullptr},
            &OfdChildFrame::triggeredHeadPage},
        {{"ribbon_button_shangyiye", nullptr}, {"clicked()", nullptr},
            &OfdChildFrame::triggeredFrontPage},
        {{"ribbon_button_xiayiye", nullptr}, {"clicked()", nullptr},
            &OfdChildFrame::triggeredNextPage},
        {{"ribbon_button_zuihouyiye", nullptr}, {"clicked()", nullptr},
            &OfdChildFrame::triggeredTailPage},
        {{"quick_access_open", nullptr}, {"clicked()", nullptr},
            &OfdChildFrame::on_appmenu_openmenu_local_clicked},
        {{"ribbon_start_popup_open_openlocal", nullptr}, {"clicked()", nullptr},
            &OfdChildFrame::on_appmenu_openmenu_local_clicked},
        {{"ribbon_start_action_exit", nullptr}, {"clicked()", nullptr},
            &OfdChildFrame::on_appmenu_exit_clicked},
        {{"ribbon_start_action_close", nullptr}, {"clicked()", nullptr},
            &OfdChildFrame::on_appmenu_close_clicked},
    };
    const QString name = obj->objectName();
    if (name == QLatin1String(kRecentFile)) {
        if (eventName == QLatin1String("clicked()") && !values.isEmpty() && values.first())
            on_appmenu_historyfile_clicked(*static_cast<QString *>(values.first()));
        return;
    }
    mxDispatch(this, table, name, eventName);
}

void OfdChildFrame::onScaleUp()
{
    MXViewCommands::scaleUp(getView(), getDoc());
}

void OfdChildFrame::onScaleDown()
{
    MXViewCommands::scaleDown(getView(), getDoc());
}

void OfdChildFrame::triggeredActualSize()
{
    MXViewCommands::showRate(getView(), getDoc(), 2);
}

void OfdChildFrame::triggeredFitWidth()
{
    MXViewCommands::showRate(getView(), getDoc(), 3);
}

void OfdChildFrame::triggeredFitPage()
{
    MXViewCommands::showRate(getView(), getDoc(), 5);
}

void OfdChildFrame::triggeredHeadPage()
{
    MXViewCommands::firstPage(getView());
}

void OfdChildFrame::triggeredFrontPage()
{
    MXViewCommands::previousPage(getView());
}

void OfdChildFrame::triggeredNextPage()
{
    MXViewCommands::nextPage(getView());
}

void OfdChildFrame::triggeredTailPage()
{
    MXViewCommands::lastPage(getView(), getDoc());
}

void OfdChildFrame::on_appmenu_openmenu_local_clicked()
{
    m_frame->openFile();
}

void OfdChildFrame::on_appmenu_historyfile_clicked(QString fileName)
{
    m_frame->openFile(fileName);
}

void OfdChildFrame::on_appmenu_close_clicked()
{
    m_frame->closeFile();
}

void OfdChildFrame::on_appmenu_exit_clicked()
{
    // The top-level window: in the program its closing asks every tab.
    window()->close();
}

void OfdChildFrame::on_change_item_index()
{
    m_frame->activateNextSubWindow();
}
