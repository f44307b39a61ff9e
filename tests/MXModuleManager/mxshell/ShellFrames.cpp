/*
 * Builds the shell's top window and decides what each opened path becomes. ShellWindow holds one
 * ShellFrame, which connects the title bar and tabs to the main window's slots and fills the start
 * page. A path that looks like a document gets a ShellDocumentWindow, and any other gets a
 * ShellDocumentFrame, a plain page for trying out closing and refusing to close. Document options
 * must be set before a document is opened, since they are applied once at that moment. Progress is
 * written to standard output through shellLog.
 */
#include "ShellFrames.h"

#include "ShellDocumentWindow.h"

#include "HomeChildFrame.h"
#include "MXApplicationBar.h"
#include "MXNavigationBar.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTitleBar.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

void shellLog(const QString &line)
{
    // Flushed after each line, because output to a pipe or file is otherwise held back in blocks
    // and a waiting reader would see it late.
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

ShellDocumentFrame::ShellDocumentFrame(MXMainWindow *window, const QString &path)
    : MXChildFrame(window, false)
    , m_path(path)
{
    auto *page = new QWidget;
    // The style sheet selects by this name, so the background applies to the page and not to the
    // widgets on it.
    page->setObjectName(QStringLiteral("documentPage"));
    page->setStyleSheet(QStringLiteral("QWidget#documentPage{background:#F3F3F3;}"));
    auto *column = new QVBoxLayout(page);
    // The label shows rich text, so both strings are escaped; a file name such as a<b would
    // otherwise be read as markup.
    auto *name
        = new QLabel(QStringLiteral("<h1>%1</h1><p>%2</p>")
                         .arg(QFileInfo(path).fileName().toHtmlEscaped(), path.toHtmlEscaped()));
    name->setAlignment(Qt::AlignCenter);
    m_refuse = new QCheckBox(QStringLiteral("拒绝关闭（关闭时询问）"));
    auto *confirm = new QPushButton(QStringLiteral("确认关闭"));
    auto *cancel = new QPushButton(QStringLiteral("取消关闭"));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_refuse);
    row->addWidget(confirm);
    row->addWidget(cancel);
    row->addStretch(1);
    column->addStretch(1);
    column->addWidget(name);
    column->addLayout(row);
    column->addStretch(1);
    setCentralWidget(page);

    // These two buttons answer a close that close() has refused: sureCloseFile gets true to go
    // through with it and false to drop it.
    connect(confirm, &QPushButton::clicked, this, [this] {
        shellLog(QStringLiteral("mxshell: %1 confirmed").arg(m_path));
        mainWindow()->sureCloseFile(this, true);
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        shellLog(QStringLiteral("mxshell: %1 cancelled").arg(m_path));
        mainWindow()->sureCloseFile(this, false);
    });
}

QString ShellDocumentFrame::currentFile()
{
    // The path as openFile received it, which for this kind of frame is not made absolute.
    return m_path;
}

bool ShellDocumentFrame::close()
{
    // Decided at once and without a dialog: a checked box returns false, and the answer comes
    // later from the buttons.
    const bool agreed = !m_refuse->isChecked();
    shellLog(QStringLiteral("mxshell: %1 %2").arg(m_path, agreed ? "closes" : "refuses to close"));
    return agreed;
}

ShellFrame::ShellFrame(QMainWindow *top)
    : MXMainWindow(top)
{
    auto *bar = new MXApplicationBar(this);
    setApplicationBar(bar);
    addToolBar(Qt::TopToolBarArea, bar);
    showMaximized();
    setWindowTitle(QStringLiteral("Mirvex办公套件"));
    connectTitleBar();
    // Comes before fillHomePage, which does nothing while getHome() is null.
    on_home_clicked();
    fillHomePage();
}

void ShellFrame::connectTitleBar()
{
    MXTitleBar *bar = titleBar();
    connect(bar, &MXTitleBar::closeBtnClicked, this, &ShellFrame::onCloseBtnClicked);
    connect(bar, &MXTitleBar::restoreBtnClicked, this, &ShellFrame::onRestoreBtnClicked);
    connect(bar, &MXTitleBar::minBtnClicked, this, &ShellFrame::onMinBtnClicked);
    connect(bar, &MXTitleBar::needShowNormal, this, &ShellFrame::showNormal);
    connect(bar, &MXTitleBar::needShowMaxizied, this, &ShellFrame::showMaximized);
    connect(bar, &MXTitleBar::needSaveWindowPos, this, &ShellFrame::saveWindowPos);
    MXNavigationBar *tabs = bar->naviBar();
    connect(tabs, &MXNavigationBar::homeClicked, this, &ShellFrame::on_home_clicked);
    connect(tabs, &MXNavigationBar::addClicked, this, &ShellFrame::onAddClicked);
    connect(tabs, &MXNavigationBar::tabSelectedChanged, this, &ShellFrame::on_tab_selected_changed);
    // The veto hands a bool& back: it only works over a direct connection.
    connect(tabs, &MXNavigationBar::tabRemovedChanged, this, &ShellFrame::on_tab_removed_changed,
        Qt::DirectConnection);
    connect(this, &MXMainWindow::WindMaximized, this,
        [](bool maximized) { shellLog(QStringLiteral("mxshell: maximised=%1").arg(maximized)); });
}

void ShellFrame::fillHomePage()
{
    HomeChildFrame *home = getHome();
    if (!home)
        return;
    // The reader's document panel comes with the start page; a placeholder
    // stands in for it.
    auto *panel = new QLabel(QStringLiteral("最近打开的文档与收藏在这里列出。"));
    panel->setAlignment(Qt::AlignCenter);
    MXTheme *theme = MXThemeManager::instance()->theme();
    QToolButton *doc
        = home->addFunction(QStringLiteral("文档"), QIcon(theme->resource("home/doc.png")), panel);
    doc->setCheckable(true);
    doc->setChecked(true);
    home->loadPlugin();
    // Runs after loadPlugin, so that buttons added by it are listed too.
    for (QToolButton *button : home->findChildren<QToolButton *>())
        shellLog(QStringLiteral("mxshell: home button %1").arg(button->text()));
}

bool ShellFrame::openFile(const QString &filePath)
{
    shellLog(QStringLiteral("mxshell: open %1").arg(filePath));
    // Started in /home/u, the document a.ofd becomes /home/u/a.ofd, while a path that is no
    // document, such as new-1, stays as given.
    const bool document = ShellDocumentWindow::showsDocument(filePath);
    // Documents are known by their absolute path, whatever folder the
    // shell was started in.
    const QString path = document ? QFileInfo(filePath).absoluteFilePath() : filePath;
    // Looked up before anything is created, so opening the same path twice activates the existing
    // tab.
    if (MXChildFrame *shown = findChildFrame(path)) {
        setActiveSubWindow(shown);
        return true;
    }
    if (document)
        return openDocument(path);
    return addChildFrame(new ShellDocumentFrame(this, filePath), true);
}

bool ShellFrame::openDocument(const QString &path)
{
    auto *window = new ShellDocumentWindow(this, m_exportFolder);
    if (!window->loadFile(path)) {
        shellLog(QStringLiteral("mxshell: cannot open %1").arg(path));
        // The window has not been handed to the tabs yet, so it is deleted here.
        delete window;
        return false;
    }
    // The suffix is lowered, so A.PDF and a.pdf are registered as the same kind.
    if (!initFrameAndBar(window, path, QFileInfo(path).suffix().toLower()))
        return false;
    shellLog(QStringLiteral("mxshell: tab %1 (%2)").arg(window->currentFileName(), window->currentFile()));
    // The options follow once the document is loaded and its tab exists, as both act on the loaded
    // window.
    if (m_watermark)
        window->addTraceWatermark();
    // Only a denial is passed on; without it the window keeps its initial state, which is not
    // denied.
    if (m_denyPrint)
        window->setPrintDenied(true);
    return true;
}

void ShellFrame::setDocumentOptions(const QString &exportFolder, bool watermark, bool denyPrint)
{
    // Only stored for later openDocument calls; windows already open do not change.
    m_exportFolder = exportFolder;
    m_watermark = watermark;
    m_denyPrint = denyPrint;
}

void ShellFrame::selectTab(int index)
{
    MXNavigationBar *tabs = titleBar()->naviBar();
    // With three tabs the valid indexes are 0 to 2; -1 or 3 leads to the start page.
    if (index < 0 || index >= tabs->getTabCount()) {
        on_home_clicked();
        return;
    }
    tabs->selectedTabByIndex(index);
    // The slot is called directly as well, so the page changes without relying on the tab bar to
    // emit its signal.
    on_tab_selected_changed(index);
}

void ShellFrame::onAddClicked(MXNavigationBar *)
{
    // Counted up before use, so the first name is new-1. It goes through openFile like any path
    // and normally becomes a plain page, as no document has that name.
    openFile(QStringLiteral("new-%1").arg(++m_newCount));
}

ShellWindow::ShellWindow()
    : QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    m_frame = new ShellFrame(this);
    setCentralWidget(m_frame);
    // Connected after the frame is built, so titles set during its construction are not logged.
    connect(this, &QWidget::windowTitleChanged, this,
        [](const QString &title) { shellLog(QStringLiteral("mxshell: title %1").arg(title)); });
}

void ShellWindow::closeEvent(QCloseEvent *event)
{
    // The frame is asked before the event is settled. Ignoring the event keeps the window open, so
    // a page that refused can still be answered with its buttons.
    if (m_frame->closeWindow()) {
        shellLog(QStringLiteral("mxshell: window closes"));
        event->accept();
    } else {
        shellLog(QStringLiteral("mxshell: window stays open"));
        event->ignore();
    }
}
