#include "MXMainWindow.h"
#include "MXMainWindow_p.h"

#include "HomeChildFrame.h"
#include "MXApplicationBar.h"
#include "MXChildFrame.h"
#include "MXConfigManager.h"
#include "MXCtrl.h"
#include "MXDocManager.h"
#include "MXDocSaveLeftovers.h"
#include "MXDocument.h"
#include "MXDragProxy.h"
#include "MXFixedChildFrame.h"
#include "MXGlobalManager.h"
#include "MXMessageBox.h"
#include "MXNavigationBar.h"
#include "MXRecentFileManager.h"
#include "MXScale.h"
#include "MXShellLog_p.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"
#include "MXUtil.h"
#include "MXWebAddress.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The folders of the newest recent documents whose save leftovers a start
// clears; older ones get theirs cleared by their next save.
const int kLeftoverFolders = 32;

QString productTitle()
{
    return QStringLiteral("Mirvex办公套件");
}

// What tells documents of one path apart: the whole text of the path as a
// URL, with "docIndex" (0 when absent or not a number) and "docVersion" (-1
// when absent).
struct DocReference
{
    QString text;
    int index = 0;
    int version = -1;
};

DocReference docReference(const QString &path)
{
    const QUrl url(path);
    const QUrlQuery query(url);
    DocReference reference;
    if (query.hasQueryItem(QStringLiteral("docIndex")))
        reference.index = query.queryItemValue(QStringLiteral("docIndex")).toInt();
    if (query.hasQueryItem(QStringLiteral("docVersion")))
        reference.version = query.queryItemValue(QStringLiteral("docVersion")).toInt();
    reference.text = QFileInfo(url.toString()).filePath();
    return reference;
}

// The recent-file entry of an opened path.  A local path loses its query;
// a web address loses "docIndex" and "docVersion", and its "header" item,
// whose headers may carry credentials (its other items are kept exactly as
// they were written), and the "?" or "&" they leave behind.  Both are cut
// as text: parsing and rewriting the address would re-encode it.
QString recentEntry(const QString &path)
{
    const int queryStart = path.indexOf(QLatin1Char('?'));
    if (queryStart < 0)
        return path;
    if (QUrl::fromUserInput(path).isLocalFile())
        return path.left(queryStart);

    QString query = path.mid(queryStart + 1);
    QString fragment;
    const int hash = query.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        fragment = query.mid(hash);
        query.truncate(hash);
    }
    QStringList kept;
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const QString key = item.section(QLatin1Char('='), 0, 0);
        if (key != QLatin1String("docIndex") && key != QLatin1String("docVersion"))
            kept << item;
    }
    QString entry = path.left(queryStart) + QLatin1Char('?') + kept.join(QLatin1Char('&'));
    while (entry.endsWith(QLatin1Char('?')) || entry.endsWith(QLatin1Char('&')))
        entry.chop(1);
    return MXDoc_addressWithoutHeader(entry + fragment);
}

// The title of a shown frame: a document frame's tab text, the product's
// name for every other frame and for an empty tab text.
QString frameTitle(MXChildFrame *frame)
{
    auto *document = qobject_cast<MXFixedChildFrame *>(frame);
    const QString name = document ? document->currentFileName() : QString();
    return name.isEmpty() ? productTitle() : name;
}

} // namespace

// --- Library entry points ---------------------------------------------------

bool MXMainWindow_Initialize()
{
    MXSHELL_INFO_AT_FILE(
        "MXMainWindow_Initialize", QStringLiteral("call MXMainWindow_Initialize."));
    MXDocManager::instance();
    MXGlobalManager *global = MXGlobalManager::instance();
    // A list of many documents is read while the window is built.  Saves
    // killed half-way left their temporary files beside the documents the
    // user saved lately: cleared once the list is read, not at the next
    // save there.
    global->recentFileManager()->loadInBackground([](const QStringList &paths) {
        MXDocSaveLeftovers::removeInBackground(MXDocSaveLeftovers::foldersOf(paths, kLeftoverFolders));
    });
    // The program folder itself, not "./": the toolkit loads image-format
    // and style plug-ins from its library paths, and the current folder is
    // whatever the process was started in or moved to.
    QCoreApplication::addLibraryPath(global->programPath());
    return true;
}

void MXMainWindow_Uninitialize()
{
    MXSHELL_INFO_AT_FILE(
        "MXMainWindow_Uninitialize", QStringLiteral("call MXMainWindow_Uninitialize."));
}

// --- Private ------------------------------------------------------------------

MXNavigationBar *MXMainWindowPrivate::tabs() const
{
    if (!appBar || !appBar->titleBar())
        return nullptr;
    return appBar->titleBar()->naviBar();
}

MXChildFrame *MXMainWindowPrivate::frameForTab(int index) const
{
    if (index < 0)
        return nullptr;
    if (MXNavigationBar *strip = tabs()) {
        if (MXTitleBarTabItem *item = strip->getItem(index)) {
            if (auto *frame = qobject_cast<MXChildFrame *>(item->getChildFrame()))
                return frame;
        }
    }
    // Document frames follow the home page when it is built.
    const int first = home && stack && stack->indexOf(home) == 0 ? 1 : 0;
    return stack ? qobject_cast<MXChildFrame *>(stack->widget(index + first)) : nullptr;
}

void MXMainWindowPrivate::releaseFrame(MXChildFrame *frame)
{
    if (active == frame)
        active = nullptr;
    stack->removeWidget(frame);
    frame->hide();
    frame->deleteLater();
}

MXDragProxy *MXMainWindowPrivate::dragProxy()
{
    if (!proxy)
        proxy = new MXDragProxy(topWindow);
    return proxy;
}

QString MXMainWindowPrivate::tabIcon(const QString &path)
{
    MXTheme *theme = MXThemeManager::instance()->theme();
    return theme ? theme->kindPicture(QFileInfo(path).suffix()) : QString();
}

MXTitleBarTabItem *MXMainWindowPrivate::addDocumentTab(MXChildFrame *frame)
{
    MXNavigationBar *strip = tabs();
    const QString file = frame->currentFile();
    auto *document = qobject_cast<MXFixedChildFrame *>(frame);
    MXDocument *doc = document ? document->getDoc() : nullptr;
    if (!doc)
        return strip->addTab(QFileInfo(file).fileName(), file, tabIcon(file));
    // What came from the web is the kind its bytes showed, whatever its
    // name says ("合同.Pdf" holding an OFD package is an OFD document).
    const int kind = doc->fileFormat();
    if (doc->isUrl() && (kind == 0 || kind == 1)) {
        const QString picture
            = tabIcon(kind == 0 ? QStringLiteral("x.ofd") : QStringLiteral("x.pdf"));
        return document->isMyCloudFile()
            ? strip->addTab(document->currentFileName(), file, picture)
            : strip->addTab(document->currentFileName(), document->getFilePath(), picture);
    }
    // A cloud record's name without a suffix says nothing of its kind: the
    // name the document model gave it from its bytes does.
    if (document->isMyCloudFile() && QFileInfo(file).suffix().isEmpty())
        return strip->addTab(document->currentFileName(), file, tabIcon(doc->cloudFileName()));
    if (!doc->isUrl() || document->isMyCloudFile())
        return strip->addTab(document->currentFileName(), file, tabIcon(document->getFilePath()));
    // A web address tells nothing of the kind; the server's file name does.
    return strip->addTab(
        document->currentFileName(), document->getFilePath(), tabIcon(doc->cloudFileName()));
}

void MXMainWindowPrivate::reportStackFailure(MXChildFrame *frame)
{
    MXMessageBox::information(q_ptr, MXMainWindow::tr("错误"),
        MXMainWindow::tr("初始化ChildFrame失败"), MXMessageBox::Ok, MXMessageBox::Error);
    delete frame;
}

void MXMainWindowPrivate::reportTabFailure(MXChildFrame *frame, const QString &path)
{
    QMessageBox::warning(q_ptr, MXMainWindow::tr("错误"),
        MXMainWindow::tr("打开文件失败 %1\n内存不足").arg(path), QMessageBox::Ok);
    stack->removeWidget(frame);
    frame->deleteLater();
}

// --- Construction -------------------------------------------------------------

MXMainWindow::MXMainWindow(QWidget *parent)
    : QMainWindow(parent)
    , d_ptr(new MXMainWindowPrivate(this))
{
    Q_D(MXMainWindow);
    // QMainWindow always makes itself a window; this one lives inside the
    // top-level window.
    setWindowFlags(Qt::WindowFlags());
    d->normalSize = QSize(MXUtil_scalePixel(100), MXUtil_scalePixel(100));

    // The folder "log" is not created: without it nothing is logged.
    d->logFilePath = MXGlobalManager::instance()->programPath()
        + QStringLiteral("/log/MirvexLogFile_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd"))
        + QStringLiteral(".log");
    Log::instance()->init(d->logFilePath);
    MXLOG_DEBUG(mxshellLogLine(
        "MXMainWindow", __LINE__, QStringLiteral("debug MXMainWindow Constructor.")));
    MXLOG_INFO(
        mxshellLogLine("MXMainWindow", __LINE__, QStringLiteral("info MXMainWindow Constructor.")));
    MXLOG_WARN(
        mxshellLogLine("MXMainWindow", __LINE__, QStringLiteral("warn MXMainWindow Constructor.")));
    MXLOG_ERROR(mxshellLogLine(
        "MXMainWindow", __LINE__, QStringLiteral("error MXMainWindow Constructor.")));

    MXUtil_Initialize();
    MXCtrl_Initialize();
    MXMainWindow_Initialize();

    QFont font;
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        font.setFamily(theme->fontName());
    QApplication::setFont(font);

    MXGlobalManager::instance()->configManager()->init();

    d->topWindow = qobject_cast<QMainWindow *>(window());
    d->stack = new QStackedWidget;
    setCentralWidget(d->stack);
    setMouseTracking(true);
    setAcceptDrops(true);
}

MXMainWindow::~MXMainWindow()
{
    MXSHELL_INFO("~MXMainWindow", QStringLiteral("MXMainWindow Destructor."));
    MXMainWindow_Uninitialize();
    // The frames go while this window is still whole: a frame may reach its
    // main window while it is destroyed.
    delete d_ptr->stack;
    d_ptr->stack = nullptr;
    delete d_ptr;
}

void MXMainWindow::setApplicationBar(MXApplicationBar *bar)
{
    d_ptr->appBar = bar;
}

MXApplicationBar *MXMainWindow::applicationBar() const
{
    return d_ptr->appBar;
}

MXTitleBar *MXMainWindow::titleBar()
{
    return d_ptr->appBar ? d_ptr->appBar->titleBar() : nullptr;
}

HomeChildFrame *MXMainWindow::getHome()
{
    Q_D(MXMainWindow);
    if (!d->home && d->stack) {
        d->home = new HomeChildFrame(this);
        initChildFrame(d->home);
        homeBuilt(d->home);
    }
    return d->home;
}

void MXMainWindow::homeBuilt(HomeChildFrame *)
{
}

void MXMainWindow::showHomeUnlessCovered()
{
    Q_D(MXMainWindow);
    if (MXNavigationBar *strip = d->tabs())
        strip->selectedHome();
    QMetaObject::invokeMethod(this, [this]() {
        if (!d_ptr->active)
            on_home_clicked();
    }, Qt::QueuedConnection);
}

QStackedWidget *MXMainWindow::frameStack() const
{
    return d_ptr->stack;
}

QString MXMainWindow::getLogFilePath() const
{
    return d_ptr->logFilePath;
}

void MXMainWindow::setWindowTitle(const QString &title)
{
    Q_D(MXMainWindow);
    if (d->topWindow && d->topWindow != this)
        d->topWindow->setWindowTitle(title);
    if (MXTitleBar *bar = titleBar()) {
        bar->setWindowTitle(title);
        bar->update();
    }
    QMainWindow::setWindowTitle(title);
}

// --- The stack of frames --------------------------------------------------------

bool MXMainWindow::initChildFrame(MXChildFrame *frame)
{
    Q_D(MXMainWindow);
    if (!frame || !d->stack)
        return false;
    if (d->stack->indexOf(frame) >= 0)
        return true;
    // The home page is always stack widget 0, whenever it comes.
    if (frame == d->home)
        d->stack->insertWidget(0, frame);
    else
        d->stack->addWidget(frame);
    return true;
}

void MXMainWindow::showChildFrame(MXChildFrame *frame, bool show)
{
    Q_D(MXMainWindow);
    if (!frame)
        return;
    if (!show) {
        frame->setVisible(false);
        return;
    }
    if (!d->stack || d->stack->indexOf(frame) < 0)
        return;
    d->stack->setCurrentWidget(frame);
    if (auto *document = qobject_cast<MXFixedChildFrame *>(frame))
        document->updateRibbons(MXFixedChildFrame::RibbonAll);
}

void MXMainWindow::hideAllChildFrame()
{
    Q_D(MXMainWindow);
    if (!d->stack)
        return;
    for (int i = 0; i < d->stack->count(); ++i) {
        if (auto *frame = qobject_cast<MXChildFrame *>(d->stack->widget(i)))
            showChildFrame(frame, false);
    }
}

void MXMainWindow::setActiveSubWindow(QWidget *window)
{
    Q_D(MXMainWindow);
    if (!window || !d->stack)
        return;
    d->active = qobject_cast<MXChildFrame *>(window);
    if (MXNavigationBar *strip = d->tabs())
        strip->selectedTab(strip->findItem(d->active));
    showChildFrame(d->active, true);
    setWindowTitle(frameTitle(d->active));
}

void MXMainWindow::on_home_clicked()
{
    Q_D(MXMainWindow);
    HomeChildFrame *home = getHome();
    if (MXNavigationBar *strip = d->tabs())
        strip->selectedHome();
    setActiveSubWindow(home);
}

void MXMainWindow::on_tab_selected_changed(int index)
{
    setActiveSubWindow(d_ptr->frameForTab(index));
}

void MXMainWindow::on_tab_removed_changed(int index, bool &isClose)
{
    Q_D(MXMainWindow);
    MXChildFrame *frame = d->frameForTab(index);
    if (!frame || frame == d->home || !d->stack || d->stack->indexOf(frame) < 0)
        return;
    if (d->confirmed.contains(frame)) {
        // The user's confirmation through sureCloseFile: the frame has
        // answered already.
        isClose = true;
        d->releaseFrame(frame);
        return;
    }
    if (d->asking.contains(frame))
        return; // its own close() removes its tab again: the running answer decides

    d->asking.insert(frame);
    const bool agreed = frame->close();
    d->asking.remove(frame);
    // A confirmation from inside close() has taken the frame and its tab
    // already; the strip finds the tab gone and removes nothing more.
    if (d->stack->indexOf(frame) < 0)
        return;
    isClose = agreed;
    if (agreed)
        d->releaseFrame(frame);
}

bool MXMainWindow::closeWindow()
{
    Q_D(MXMainWindow);
    MXSHELL_INFO("MXMainWindow::closeWindow", QStringLiteral("MXMainWindow::closeWindow"));
    d->closingAll = true;
    d->closingRest = false;
    MXNavigationBar *strip = d->tabs();
    if (!strip)
        return true;
    // Frames with unsaved changes go first, one at a time: while one asks,
    // nothing else closes, so that cancelling its question keeps every tab.
    for (int i = 0; i < strip->getTabCount(); ++i) {
        MXChildFrame *frame = d->frameForTab(i);
        if (!frame || !frame->hasUnsavedChanges())
            continue;
        const int before = strip->getTabCount();
        strip->removeTab(i);
        if (strip->getTabCount() < before) {
            --i;
            continue;
        }
        // Its answer comes through sureCloseFile(), which goes on from there.
        return false;
    }
    d->closingRest = true;
    bool result = true;
    int i = 0;
    while (i < strip->getTabCount()) {
        // Whether the tab went is read from the strip: a frame that confirms
        // from inside its close() takes its tab out itself.
        const int before = strip->getTabCount();
        strip->removeTab(i);
        if (strip->getTabCount() < before)
            continue;
        result = false;
        ++i;
    }
    return result;
}

void MXMainWindow::sureCloseFile(MXChildFrame *frame, bool confirmed)
{
    Q_D(MXMainWindow);
    MXSHELL_INFO("MXMainWindow::sureCloseFile",
        QStringLiteral("MXMainWindow::sureCloseFile: %1").arg(confirmed ? 1 : 0));
    if (!confirmed) {
        d->closingAll = false;
        return;
    }
    MXNavigationBar *strip = d->tabs();
    MXTitleBarTabItem *item = (strip && frame) ? strip->findItem(frame) : nullptr;
    if (!item)
        return;
    d->confirmed.insert(frame);
    strip->removeTab(item);
    d->confirmed.remove(frame);
    // Closing all goes on with the next changed frame or else the others,
    // and the top-level window closes once every tab went; once the others
    // were asked, it waits for the answers still due.
    if (!d->closingAll || (strip->getTabCount() > 0 && d->closingRest))
        return;
    if (strip->getTabCount() == 0 || closeWindow())
        onCloseBtnClicked();
}

void MXMainWindow::activateNextSubWindow()
{
    Q_D(MXMainWindow);
    MXNavigationBar *strip = d->tabs();
    if (!strip || strip->getTabCount() < 2)
        return;
    const int current = strip->curIndex();
    const int next = current + 1 >= strip->getTabCount() ? 0 : current + 1;
    strip->selectedTabByIndex(next);
    setActiveSubWindow(d->frameForTab(next));
}

void MXMainWindow::activatePreviousSubWindow()
{
    Q_D(MXMainWindow);
    MXNavigationBar *strip = d->tabs();
    if (!strip || strip->getTabCount() < 2)
        return;
    const int current = strip->curIndex();
    // From the first tab (or the home page) to the last.
    const int previous = current <= 0 ? strip->getTabCount() - 1 : current - 1;
    strip->selectedTabByIndex(previous);
    setActiveSubWindow(d->frameForTab(previous));
}

MXFixedChildFrame *MXMainWindow::activeMdiChild()
{
    return qobject_cast<MXFixedChildFrame *>(d_ptr->active);
}

MXChildFrame *MXMainWindow::findChildFrame(const QString &path)
{
    Q_D(MXMainWindow);
    // Frames without a file (the home page) show no path.
    if (!d->stack || path.isEmpty())
        return nullptr;
    const DocReference wanted = docReference(path);
    for (int i = 0; i < d->stack->count(); ++i) {
        auto *frame = qobject_cast<MXChildFrame *>(d->stack->widget(i));
        if (!frame)
            continue;
        // A document frame is known by its document's own name, query and
        // all; a cloud-list file by what it shows.
        auto *document = qobject_cast<MXFixedChildFrame *>(frame);
        const QString file = document && document->getDoc() && !document->isMyCloudFile()
            ? document->getDoc()->fileName()
            : frame->currentFile();
        if (file.isEmpty())
            continue;
        const DocReference candidate = docReference(file);
        if (candidate.text == wanted.text && candidate.index == wanted.index
            && candidate.version == wanted.version)
            return frame;
    }
    return nullptr;
}

bool MXMainWindow::addChildFrame(MXChildFrame *frame, bool activate)
{
    Q_D(MXMainWindow);
    if (!frame)
        return false;
    const QString path = frame->currentFile();
    MXSHELL_INFO("MXMainWindow::addChildFrame",
        QStringLiteral("MXMainWindow::addChildFrame: %1").arg(MXDoc_addressForLog(path)));
    if (!initChildFrame(frame)) {
        d->reportStackFailure(frame);
        return false;
    }
    MXNavigationBar *strip = d->tabs();
    auto *document = qobject_cast<MXFixedChildFrame *>(frame);
    if (strip) {
        const QString text = document ? document->currentFileName() : QFileInfo(path).fileName();
        MXTitleBarTabItem *tab = strip->addTab(text, path, d->tabIcon(path));
        if (!tab) {
            d->reportTabFailure(frame, path);
            return false;
        }
        tab->setChildFrame(frame);
    }
    if (!activate) {
        // The strip highlights a new tab; the shown frame stays, and so
        // must its tab's highlight.
        if (strip)
            strip->selectedTab(strip->findItem(d->active));
        return true;
    }
    setActiveSubWindow(frame);
    if (strip)
        strip->selectedTab(strip->findItem(frame));
    // A document frame keeps the title setActiveSubWindow gave it: its tab
    // text.
    if (!document) {
        const QString name = QFileInfo(path).fileName();
        setWindowTitle(name.isEmpty() ? productTitle() : name);
    }
    return true;
}

bool MXMainWindow::initFrameAndBar(MXChildFrame *frame, const QString &path, QString type)
{
    Q_D(MXMainWindow);
    MXSHELL_INFO("MXMainWindow::initFrameAndBar",
        QStringLiteral("MXMainWindow::initFrameAndBar: %1 %2").arg(MXDoc_addressForLog(path), type));
    if (!initChildFrame(frame)) {
        d->reportStackFailure(frame);
        return false;
    }
    if (d->tabs()) {
        MXTitleBarTabItem *tab = d->addDocumentTab(frame);
        if (!tab) {
            d->reportTabFailure(frame, path);
            return false;
        }
        tab->setChildFrame(frame);
    }
    // A cloud document is reached through its account only: its entry
    // would neither open later nor belong in a list others may read.
    if (!frame->isMyCloudFile())
        recordRecentFile(recentEntry(path), type);
    setActiveSubWindow(frame);
    return true;
}

void MXMainWindow::recordRecentFile(const QString &entry, const QString &type)
{
    if (keepsInRecentList(entry))
        MXGlobalManager::instance()->recentFileManager()->add(entry, type);
}

void MXMainWindow::recordSavedAs(const QString &before, const QString &after, const QString &type)
{
    const QString old = recentEntry(before);
    const QString now = recentEntry(after);
    if (old == now || !keepsInRecentList(after))
        return;
    MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
    QString entry = old;
    if (recent->findFileIndex(entry) >= 0)
        recent->removeFile(entry);
    recent->add(now, type);
}

bool MXMainWindow::keepsInRecentList(const QString &) const
{
    return true;
}

void MXMainWindow::adjustControl()
{
    Q_D(MXMainWindow);
    MXSHELL_INFO("adjustControl", QStringLiteral("call adjustControl."));
    if (d->active && d->stack && d->stack->currentWidget() == d->active)
        d->active->showMaximized();
}

void MXMainWindow::resizeEvent(QResizeEvent *)
{
    adjustControl();
}

// --- The top-level window -------------------------------------------------------

void MXMainWindow::onMinBtnClicked()
{
    if (d_ptr->topWindow)
        d_ptr->topWindow->showMinimized();
}

void MXMainWindow::onRestoreBtnClicked()
{
    MXTitleBar *bar = titleBar();
    if (!bar)
        return;
    if (bar->isMaximized())
        showNormal();
    else
        showMaximized();
}

void MXMainWindow::onCloseBtnClicked()
{
    if (d_ptr->topWindow)
        d_ptr->topWindow->close();
}

void MXMainWindow::showMaximized()
{
    Q_D(MXMainWindow);
    QMainWindow *top = d->topWindow;
    if (!top)
        return;
    MXDragProxy *proxy = d->dragProxy();
    proxy->SetBorderWidth(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    QScreen *screen = top->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    top->move(area.topLeft());
    top->resize(area.size());
    if (MXTitleBar *bar = titleBar())
        bar->setMaximized(true);
    proxy->setMaximized(true);
    emit WindMaximized(true);
}

void MXMainWindow::showNormal()
{
    Q_D(MXMainWindow);
    QMainWindow *top = d->topWindow;
    if (!top)
        return;
    // Unscaled: the drag proxy's borders are 3 pixels too.
    setContentsMargins(3, 3, 3, 3);
    MXDragProxy *proxy = d->dragProxy();
    proxy->SetBorderWidth(3, 3, 3, 3);
    const QRect normal = proxy->getRect();
    d->normalPos = normal.topLeft();
    d->normalSize = normal.size();
    top->move(d->normalPos);
    top->resize(d->normalSize);
    if (MXTitleBar *bar = titleBar())
        bar->setMaximized(false);
    proxy->setMaximized(false);
    emit WindMaximized(false);
}

void MXMainWindow::saveWindowPos(const QPoint &pos)
{
    // The next restore takes the drag proxy's rectangle instead.
    d_ptr->normalPos = pos;
}
