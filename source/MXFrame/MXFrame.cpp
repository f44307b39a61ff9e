#include "MXFrame.h"

#include "HomeChildFrame.h"
#include "FavoritesManager.h"
#include "ImageChildFrame.h"
#include "MXApplicationBar.h"
#include "MXCtrl.h"
#include "MXDocManager.h"
#include "MXDocPanel.h"
#include "MXFirstShowBuilder.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFailureText.h"
#include "MXFileDialog.h"
#include "MXFindDialog.h"
#include "MXFixedChildFrame.h"
#include "MXFrameApplicationBar.h"
#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXMessageBox.h"
#include "MXNavigationBar.h"
#include "MXPrintSet.h"
#include "MXRecentFileManager.h"
#include "MXScale.h"
#include "MXSetting.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTitleBar.h"
#include "MXUserInfoManager.h"
#include "MXUpdateManager.h"
#include "MXUtil.h"
#include "MXWebAddress.h"
#include "OfdChildFrame.h"
#include "PdfChildFrame.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>

int MXFrame::g_ref = 0;

namespace {

QString productTitle()
{
    return QStringLiteral("Mirvex办公套件");
}

// The first 10 bytes of a file longer than 10 bytes; nothing otherwise.
// The first 10 bytes of a file longer than that, else none.  Only a
// regular file is read: a FIFO would hold the window until a writer came.
MXFileHead leadingBytes(const QString &path, QByteArray *head)
{
    const MXFileHead read = MXUtil_readFileHead(path, 11, head);
    if (head->size() <= 10)
        head->clear();
    head->truncate(10);
    return read;
}

bool isPictureSuffix(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("png")
        || suffix == QLatin1String("bmp");
}

} // namespace

// --- Library entry points ---------------------------------------------------------

bool MXFrame_Initialize()
{
    MXFRAME_INFO_AT_FILE("MXFrame_Initialize", QStringLiteral("call MXFrame_Initialize."));
    return true;
}

void MXFrame_Uninitialize()
{
    MXFRAME_INFO_AT_FILE("MXFrame_Uninitialize", QStringLiteral("call MXFrame_Uninitialize."));
    Log::instance()->uninit();
}

// --- Life -------------------------------------------------------------------------

MXFrame::MXFrame(QWidget *parent, bool pluginMode)
    : MXMainWindow(parent)
    , m_pluginMode(pluginMode)
{
    ++g_ref;

    // Qt's own dialogs and context menus in Chinese; a missing file leaves
    // them in English.
    auto *translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qt_zh_CN.qm"),
            MXGlobalManager::instance()->programPath() + QStringLiteral("/translations")))
        QCoreApplication::installTranslator(translator);

    MXFrame_Initialize();
    // Reads "AppSet" and switches the event log; lines logged before are
    // dropped when the settings switch it off.
    m_setting = new MXSetting(this);
    m_userInfo = new MXUserInfoManager(this);
    connect(m_userInfo, &MXUserInfoManager::accountLogout, this, &MXFrame::onAccountLogout);

    // The tab strip with the account button and the ribbon toggle.
    auto *bar = new MXFrameApplicationBar(m_userInfo, this);
    setApplicationBar(bar);
    addToolBar(Qt::TopToolBarArea, bar);

    showMaximized();
    setWindowTitle(productTitle());
    connectTitleBar();
    // Documents named on the command line open before the event loop runs:
    // then the home page waits until the user goes there.
    showHomeUnlessCovered();
    // A silent update check; the browser plug-in's frame never updates the
    // suite.
    if (!m_pluginMode)
        MXUpdateManager::instance()->onCreate(this, false);

    connect(frameStack(), &QStackedWidget::widgetRemoved, this, &MXFrame::OnClose);
}

MXFrame::~MXFrame()
{
    MXFRAME_INFO("~MXFrame", QStringLiteral("MXFrame Destructor."));
    if (--g_ref > 0)
        return;
    // The windows go before the libraries they use: each closes its
    // document in the registry and may still ask the theme for a picture.
    if (QStackedWidget *stack = frameStack()) {
        while (stack->count() > 0) {
            QWidget *frame = stack->widget(stack->count() - 1);
            stack->removeWidget(frame);
            delete frame;
        }
    }
    MXFrame_Uninitialize();
    uploadEventLog(MXMainWindow::getLogFilePath());
    MXCtrl_Uninitialize();
    MXUtil_Uninitialize();
}

bool MXFrame::isPluginMode() const
{
    return m_pluginMode;
}

MXFindDialog *MXFrame::getFindDlg() const
{
    // Hidden until the user looks for text: made when first asked for, not
    // before the first page is on screen, and kept for the frame's life.
    if (!m_findDlg) {
        auto *frame = const_cast<MXFrame *>(this);
        frame->m_findDlg = new MXFindDialog(frame);
    }
    return m_findDlg;
}

MXSetting *MXFrame::getSetting() const
{
    return m_setting;
}

MXUserInfoManager *MXFrame::getUserInfoMng() const
{
    return m_userInfo;
}

int MXFrame::frameCount()
{
    return g_ref;
}

void MXFrame::connectTitleBar()
{
    MXTitleBar *bar = titleBar();
    if (!bar)
        return;
    connect(bar, &MXTitleBar::closeBtnClicked, this, &MXFrame::onCloseBtnClicked);
    connect(bar, &MXTitleBar::restoreBtnClicked, this, &MXFrame::onRestoreBtnClicked);
    connect(bar, &MXTitleBar::minBtnClicked, this, &MXFrame::onMinBtnClicked);
    connect(bar, &MXTitleBar::needShowNormal, this, &MXFrame::showNormal);
    connect(bar, &MXTitleBar::needShowMaxizied, this, &MXFrame::showMaximized);
    connect(bar, &MXTitleBar::needSaveWindowPos, this, &MXFrame::saveWindowPos);
    MXNavigationBar *tabs = bar->naviBar();
    connect(tabs, &MXNavigationBar::homeClicked, this, &MXFrame::on_home_clicked);
    connect(tabs, &MXNavigationBar::addClicked, this, &MXFrame::on_add_clicked);
    connect(tabs, &MXNavigationBar::tabSelectedChanged, this, &MXFrame::on_tab_selected_changed);
    // The veto hands its answer back through a reference: direct only.
    connect(tabs, &MXNavigationBar::tabRemovedChanged, this, &MXFrame::on_tab_removed_changed,
        Qt::DirectConnection);
    connect(tabs, &MXNavigationBar::tabCustomContextMenu, this, &MXFrame::on_tab_custom_context_menu);
}

void MXFrame::addDocPanel(HomeChildFrame *home)
{
    m_docPanel = new MXDocPanel(this);
    MXTheme *theme = MXThemeManager::instance()->theme();
    const QIcon icon(theme ? theme->resource(QStringLiteral("home/doc.png")) : QString());
    QToolButton *button = home->addFunction(tr("文档"), icon, m_docPanel);
    button->setChecked(true);
    connect(m_docPanel, &MXDocPanel::openRecentFile, this,
        static_cast<bool (MXFrame::*)(const QString &)>(&MXFrame::openFile));
    connect(m_docPanel, &MXDocPanel::openLocalFile, this,
        static_cast<bool (MXFrame::*)()>(&MXFrame::openFile));
    connect(m_docPanel, &MXDocPanel::openFavoriteFile, this, &MXFrame::onOpenFavoriteFile);
    connect(m_docPanel, &MXDocPanel::openRemoteFile, this, &MXFrame::openCloud);
    connect(m_docPanel, &MXDocPanel::openCloudFile, this, &MXFrame::onOpenMyCloudFile);
}

void MXFrame::homeBuilt(HomeChildFrame *home)
{
    // The document page and the plug-ins wait until the home page is really
    // looked at.
    m_homeBuilder = new MXFirstShowBuilder(home, [this]() {
        if (HomeChildFrame *shown = getHome()) {
            addDocPanel(shown);
            shown->loadPlugin();
        }
    }, this);
}

MXDocPanel *MXFrame::docPanel() const
{
    // Asked for before the home page was built: it is built now.
    const_cast<MXFrame *>(this)->getHome();
    if (m_homeBuilder)
        m_homeBuilder->run();
    return m_docPanel;
}

void MXFrame::onOpenFavoriteFile(int index)
{
    const stFavoriteInfo favorite = FavoritesManager::instance()->getFavorite(index);
    MXFRAME_INFO("MXFrame::onOpenFavoriteFile", QStringLiteral("MXFrame::onOpenFavoriteFile: %1").arg(index));
    if (favorite.pathname.isEmpty() || !openFile(favorite.pathname))
        return;
    bool number = false;
    const int page = favorite.pageNoDesc.toInt(&number);
    if (!number)
        return;
    auto *window = qobject_cast<MXFixedChildFrame *>(findChildFrame(favorite.pathname));
    if (!window)
        window = activeMdiChild();
    if (window && page >= 1 && page <= window->getPageCount())
        window->jumpToPage(page);
}

void MXFrame::showTitle(bool show)
{
    MXFRAME_INFO("MXFrame::showTitle", QStringLiteral("MXFrame::showTitle"));
    if (MXApplicationBar *bar = applicationBar())
        bar->showTitle(show);
}

void MXFrame::showNavigator(bool show)
{
    MXFRAME_INFO(
        "MXFrame::showNavigator", QStringLiteral("MXFrame::showNavigator: %1").arg(show ? 1 : 0));
    QStackedWidget *stack = frameStack();
    for (int i = 0; stack && i < stack->count(); ++i) {
        if (auto *window = qobject_cast<MXFixedChildFrame *>(stack->widget(i)))
            window->showNaviPanel(show);
    }
}

void MXFrame::report(const QString &text)
{
    if (m_collectingReports) {
        m_reports << text;
        return;
    }
    MXMessageBox::information(
        this, tr("错误"), text, MXMessageBox::Ok, MXMessageBox::Error);
}

void MXFrame::setCollectingReports(bool collecting)
{
    m_collectingReports = collecting;
}

QStringList MXFrame::takeReports()
{
    QStringList reports;
    reports.swap(m_reports);
    return reports;
}

// --- Opening ----------------------------------------------------------------------

bool MXFrame::openFile(const QString &filePath)
{
    MXFRAME_INFO("MXFrame::openFile", QStringLiteral("MXFrame::openFile: %1").arg(MXDoc_addressForLog(filePath)));
    if (MXUtil_isWebFile(filePath))
        return openCloudFile(filePath);
    return openLocalFile(filePath);
}

bool MXFrame::checkFileFormat(QString, QString suffix, QByteArray *head)
{
    if (!head || head->size() < 10)
        return false;
    suffix = suffix.toLower();
    if (suffix == QLatin1String("ofd"))
        return head->startsWith("PK");
    if (suffix == QLatin1String("pdf"))
        return head->startsWith("%PDF-");
    return false;
}

QString MXFrame::userManualPath()
{
    return QDir::cleanPath(MXGlobalManager::instance()->programPath() + QStringLiteral("/docs/Mirvex用户手册.ofd"));
}

bool MXFrame::openUserManual()
{
    return openLocalFile(userManualPath());
}

bool MXFrame::openLocalFile(const QString &filePath)
{
    MXFRAME_INFO(
        "MXFrame::openLocalFile", QStringLiteral("MXFrame::openLocalFile: %1").arg(filePath));
    // The file itself, without "docIndex" and "docVersion", with its name
    // exactly as written: "100%.ofd" stays "100%.ofd".
    const QString bare = MXDocument::toLocalFilePath(filePath);
    if (bare.isEmpty() || !QFileInfo::exists(bare)) {
        // The file on a line of its own: a round of failures at start-up
        // groups them by their first line.
        report(tr("该文件不存在。") + QLatin1Char('\n') + QDir::toNativeSeparators(bare.isEmpty() ? filePath : bare));
        return false;
    }
    if (MXChildFrame *shown = findChildFrame(filePath)) {
        setActiveSubWindow(shown);
        return true;
    }
    if (MXDocManager::instance()->getDoc(filePath)) {
        report(tr("文件重复打开！"));
        return false;
    }

    QByteArray head;
    if (leadingBytes(bare, &head) == MXFileHead::NotRegular) {
        report(tr("打开 %1 失败，请确认文档可用。").arg(bare) + QLatin1Char('\n') + MXUtil_notRegularText(bare));
        return false;
    }
    if (checkFileFormat(bare, QStringLiteral("ofd"), &head))
        return openDocumentWindow(filePath, QStringLiteral("ofd"));
    if (checkFileFormat(bare, QStringLiteral("pdf"), &head))
        return openDocumentWindow(filePath, QStringLiteral("pdf"));
    if (isPictureSuffix(bare))
        return openPicture(bare);
    // Neither kind nor picture: the bytes say why, unless the file cannot
    // be read at all.
    const QString unreadable = MXUtil_readProblemText(bare);
    report(tr("打开 %1 失败，请确认文档可用。").arg(bare) + QLatin1Char('\n')
        + (unreadable.isEmpty() ? MXUtil_damagedText() : unreadable));
    return false;
}

MXFixedChildFrame *MXFrame::newFixedWindow(const QString &suffix, bool myCloud)
{
    if (suffix == QLatin1String("ofd"))
        return new OfdChildFrame(this, myCloud);
    return new PdfChildFrame(this, myCloud);
}

bool MXFrame::showFixedWindow(MXFixedChildFrame *window, const QString &name, const QString &suffix)
{
    if (!initFrameAndBar(window, name, suffix))
        return false;
    if (MXDocViewScene *view = window->getView())
        connect(view, QOverload<QString>::of(&MXDocViewScene::currentPageChanged), this,
            &MXFrame::OnPageNoChange);
    emit OnOpen();
    return true;
}

bool MXFrame::openDocumentWindow(const QString &filePath, const QString &suffix)
{
    MXFixedChildFrame *window = newFixedWindow(suffix, false);
    // A window whose document does not open has none to name it by: its
    // failure report (dropFailedWindow) names the file from here.
    window->setProperty("mxOpeningPath", filePath);
    // The window loads the whole text, so that "docIndex" picks the document.
    if (!window->loadFile(filePath)) {
        QString entry = filePath;
        MXGlobalManager::instance()->recentFileManager()->removeFile(entry);
        delete window;
        return false;
    }
    if (!showFixedWindow(window, filePath, suffix))
        return false;
    const QString title = window->currentFileName();
    setWindowTitle(title.isEmpty() ? productTitle() : title);
    return true;
}

bool MXFrame::openPicture(const QString &barePath)
{
    auto *window = new ImageChildFrame(this, false);
    if (!window->loadFile(barePath)) {
        const QString why = MXDocManager::instance()->openError();
        report(tr("文件打开失败") + QLatin1Char('\n') + QDir::toNativeSeparators(barePath)
            + (why.isEmpty() ? QString() : QLatin1Char('\n') + why));
        delete window;
        return false;
    }
    if (!addChildFrame(window, true))
        return false;
    recordRecentFile(barePath, QFileInfo(barePath).suffix());
    return true;
}

bool MXFrame::keepsInRecentList(const QString &path) const
{
    if (m_pluginMode)
        return false;
    const QString bare = MXDocument::toLocalFilePath(path);
    return bare.isEmpty() || QFileInfo(bare).absoluteFilePath() != QFileInfo(userManualPath()).absoluteFilePath();
}

bool MXFrame::openCloudFile(QString url)
{
    MXFRAME_INFO("MXFrame::openCloudFile", QStringLiteral("MXFrame::openCloudFile: %1").arg(MXDoc_addressForLog(url)));
    if (url.isEmpty())
        return false;
    MXChildFrame *shown = findChildFrame(url);
    if (!shown)
        shown = findWebPicture(url);
    if (shown) {
        setActiveSubWindow(shown);
        return true;
    }
    if (alreadyOpening(url))
        return true;
    const OpeningMark opening(this, url);
    MXDocManager *registry = MXDocManager::instance();
    // The registry starts the download and knows the kind from the answer's
    // first bytes or its name; the window follows the document as it arrives.
    MXDocument *doc = registry->open(url);
    if (!doc) {
        report(tr("请输入正确的文件地址"));
        return false;
    }
    const int kind = doc->fileFormat();
    if (kind == 0 || kind == 1) {
        const QString suffix = kind == 0 ? QStringLiteral("ofd") : QStringLiteral("pdf");
        MXFixedChildFrame *window = newFixedWindow(suffix, false);
        if (!window->loadCloudFile(doc)) {
            delete window;
            registry->close(url);
            QString entry = url;
            MXGlobalManager::instance()->recentFileManager()->removeFile(entry);
            return false;
        }
        return showFixedWindow(window, url, suffix);
    }
    if (kind >= 2 && kind <= 4) {
        auto *window = new ImageChildFrame(this, false);
        if (!window->loadCloudFile(doc)) {
            report(tr("请输入正确的文件地址"));
            delete window;
            registry->close(url);
            return false;
        }
        static const char *const suffixes[] = {"png", "jpg", "bmp"};
        recordRecentFile(QUrl(url).toString(), QString::fromLatin1(suffixes[kind - 2]));
        return addChildFrame(window, true);
    }
    MXMessageBox::information(parentWidget(), tr("提示"), tr("请输入正确的OFD文件地址"),
        MXMessageBox::Ok, MXMessageBox::Information);
    registry->close(url);
    return false;
}

MXChildFrame *MXFrame::findWebPicture(const QString &url)
{
    QStackedWidget *stack = frameStack();
    for (int i = 0; stack && i < stack->count(); ++i) {
        auto *picture = qobject_cast<ImageChildFrame *>(stack->widget(i));
        if (picture && picture->document() && picture->document()->isUrl()
            && picture->document()->fileName() == url)
            return picture;
    }
    return nullptr;
}

bool MXFrame::openFile()
{
    MXFRAME_INFO("MXFrame::openFile", QStringLiteral("MXFrame::openFile"));
    MXGlobalManager *global = MXGlobalManager::instance();
    const QStringList files = getOpenFileNames(this, "打开文件", global->lastFileDialogPath(),
        QStringLiteral("版式文档(*.ofd *.pdf)"), nullptr);
    if (files.isEmpty())
        return false;
    global->setLastFileDialogPath(QFileInfo(files.first()).absolutePath());
    setCursor(Qt::BusyCursor);
    bool opened = false;
    for (const QString &file : files)
        opened = openLocalFile(file) || opened;
    setCursor(Qt::ArrowCursor);
    return opened;
}

bool MXFrame::WebOpenLocal()
{
    MXFRAME_INFO("MXFrame::WebOpenLocal", QStringLiteral("MXFrame::WebOpenLocal"));
    return openFile();
}

void MXFrame::on_add_clicked(MXNavigationBar *)
{
    openFile();
}

void MXFrame::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void MXFrame::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            openFile(path);
    }
    event->acceptProposedAction();
}

// --- Closing ----------------------------------------------------------------------

bool MXFrame::closeFile()
{
    MXFRAME_INFO("MXFrame::closeFile", QStringLiteral("MXFrame::closeFile"));
    MXTitleBar *bar = titleBar();
    if (!activeMdiChild() || !bar)
        return false;
    MXNavigationBar *tabs = bar->naviBar();
    return tabs->removeTab(tabs->curIndex());
}

// --- Saving -----------------------------------------------------------------------

void MXFrame::saveFileAll()
{
    MXFRAME_INFO("MXFrame::saveFileAll", QStringLiteral("MXFrame::saveFileAll"));
    QStackedWidget *stack = frameStack();
    // A save may ask the user and spin a loop in which tabs close: the
    // windows are gathered first and each is checked before it saves.
    QList<QPointer<MXFixedChildFrame>> windows;
    for (int i = 0; stack && i < stack->count(); ++i) {
        if (auto *window = qobject_cast<MXFixedChildFrame *>(stack->widget(i)))
            windows << window;
    }
    for (const QPointer<MXFixedChildFrame> &window : windows) {
        if (window)
            window->save();
    }
}

bool MXFrame::printFile(const QString &docName, bool grey)
{
    MXFRAME_INFO("MXFrame::printFile", QStringLiteral("MXFrame::printFile: docName(%1)").arg(docName));
    // A job per request, gone when it has printed.
    MXPrintSet job(this);
    return job.printFile(docName, grey);
}
