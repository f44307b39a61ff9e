// Gallery page "titlebar": a frameless window with the application bar, its
// title bar and tab strip, and a stack of pages kept in step with the tabs
// the way the main window keeps its document frames.

#include "GalleryPage.h"

#include "MXApplicationBar.h"
#include "MXDragProxy.h"
#include "MXNavigationBar.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Shows a separate window that has no system frame, so moving between normal and maximised state,
// closing and titling are all handled in its own slots. The title bar and tab strip only signal
// what the user did; DemoMainWindow answers by changing its geometry or its stack of pages. Page 0
// of the stack is the home page and tab i belongs to page i + 1, a rule that adding, selecting and
// closing tabs must all keep. The gallery page itself holds just an explanation and a button that
// shows the window again.
const char kProductTitle[] = "Mirvex办公套件";

// A small page picture with a folded corner, for the tabs' icons.
QString writeFileIcon(const QTemporaryDir &dir, const QColor &colour, const QString &name)
{
    QImage icon(36, 36, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before anything is painted.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF sheet;
    // Five corners, clockwise: the slanted edge from (24, 2) to (31, 9) is the folded corner.
    sheet << QPointF(6, 2) << QPointF(24, 2) << QPointF(31, 9) << QPointF(31, 34) << QPointF(6, 34);
    p.setPen(QPen(colour.darker(140), 1.5));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.setBrush(colour);
    p.drawRect(QRectF(10, 20, 17, 9));
    // The painter has to let go of the image before it is saved.
    p.end();
    const QString path = dir.filePath(name);
    icon.save(path, "PNG");
    return path;
}

// Owns the icon files, the application bar, the page stack and the drag proxy. The maximised state
// is recorded in both the title bar and the proxy, so it is changed only through
// showMaximizedState() and showNormalState().
class DemoMainWindow : public QMainWindow
{
public:
    // The order matters: the icons are written before any tab can name them, the bar exists before
    // titleBar() and tabs() are used, and buildBody() creates the stack that receives the home
    // page as index 0. Qt::Window keeps this a top-level window although it has an owner, which
    // still deletes it.
    explicit DemoMainWindow(QWidget *owner)
        : QMainWindow(owner, Qt::Window | Qt::FramelessWindowHint)
    {
        setWindowTitle("titlebar demo");
        m_ofdIcon = writeFileIcon(m_icons, QColor(204, 71, 71), "ofd.png");
        m_pdfIcon = writeFileIcon(m_icons, QColor(43, 87, 154), "pdf.png");

        m_appBar = new MXApplicationBar(this);
        addToolBar(Qt::TopToolBarArea, m_appBar);
        buildBody();
        connectTitleBar();
        connectTabs();

        m_pages->addWidget(makePage("首页", "点击“新建”或下方按钮打开文档标签"));
        showNormalState();
        updateTitle();
    }

private:
    MXTitleBar *titleBar() { return m_appBar->titleBar(); }
    MXNavigationBar *tabs() { return titleBar()->naviBar(); }

    QWidget *makePage(const QString &heading, const QString &text)
    {
        // Both values are filled in by one arg() call, so a "%2" inside the heading would not be
        // taken for a place marker. The label has no parent yet; adding it to the stack gives it
        // one.
        auto *page = new QLabel(QStringLiteral("<h1>%1</h1><p>%2</p>").arg(heading, text));
        page->setAlignment(Qt::AlignCenter);
        page->setAutoFillBackground(true);
        page->setStyleSheet("background:#F3F3F3;color:#333333;");
        return page;
    }

    void buildBody()
    {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        m_pages = new QStackedWidget;
        column->addWidget(m_pages, 1);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(8, 6, 8, 6);
        auto *add = new QPushButton("添加标签");
        auto *addLong = new QPushButton("添加长名标签");
        auto *changed = new QPushButton("标记修改");
        auto *hide = new QPushButton("隐藏标题");
        hide->setCheckable(true);
        row->addWidget(add);
        row->addWidget(addLong);
        row->addWidget(changed);
        row->addWidget(hide);
        row->addStretch(1);
        column->addLayout(row);
        setCentralWidget(body);

        connect(add, &QPushButton::clicked, this, [this] { addDocument(false); });
        connect(addLong, &QPushButton::clicked, this, [this] { addDocument(true); });
        connect(changed, &QPushButton::clicked, this, [this] {
            // With no current tab there is no item, and the click does nothing.
            MXTitleBarTabItem *item = tabs()->getItem(tabs()->curIndex());
            if (!item)
                return;
            item->setChanged(!item->getChanged());
            tabs()->update();
            // The strip and its child "tabList" are both asked to repaint, since the item's flag
            // was changed from outside. The lookup depends on that object name staying as it is.
            tabs()->findChild<QWidget *>("tabList")->update();
            gallery::log(QStringLiteral("titlebar: tab %1 changed=%2").arg(tabs()->curIndex()).arg(item->getChanged()));
        });
        connect(hide, &QPushButton::toggled, this, [this, hide](bool hidden) {
            m_appBar->showTitle(!hidden);
            hide->setText(hidden ? "显示标题" : "隐藏标题");
            gallery::log(QStringLiteral("titlebar: title %1, bar height %2")
                             .arg(hidden ? "hidden" : "shown")
                             .arg(m_appBar->height()));
        });
    }

    void connectTitleBar()
    {
        MXTitleBar *bar = titleBar();
        connect(bar, &MXTitleBar::minBtnClicked, this, [this] {
            gallery::log("titlebar: minimise");
            showMinimized();
        });
        connect(bar, &MXTitleBar::restoreBtnClicked, this, [this] {
            gallery::log("titlebar: restore button");
            // One signal serves both directions; the title bar's own flag, set by the two show
            // functions, decides which.
            if (titleBar()->isMaximized())
                showNormalState();
            else
                showMaximizedState();
        });
        connect(bar, &MXTitleBar::closeBtnClicked, this, [this] {
            gallery::log("titlebar: close");
            // Closing merely hides the window, as it is not set to delete itself on close, so the
            // gallery's button can bring it back with its tabs.
            close();
        });
        connect(bar, &MXTitleBar::needShowMaxizied, this, [this] {
            gallery::log("titlebar: double-click, maximise");
            showMaximizedState();
        });
        connect(bar, &MXTitleBar::needShowNormal, this, [this] {
            gallery::log("titlebar: double-click, restore");
            showNormalState();
        });
        connect(bar, &MXTitleBar::needSaveWindowPos, this, [](const QPoint &pos) {
            gallery::log(QStringLiteral("titlebar: window moved to %1,%2").arg(pos.x()).arg(pos.y()));
        });
    }

    void connectTabs()
    {
        MXNavigationBar *strip = tabs();
        connect(strip, &MXNavigationBar::homeClicked, this, [this] {
            gallery::log("titlebar: home");
            m_pages->setCurrentIndex(0);
            updateTitle();
        });
        connect(strip, &MXNavigationBar::addClicked, this, [this](MXNavigationBar *) {
            gallery::log("titlebar: add button");
            addDocument(false);
        });
        connect(strip, &MXNavigationBar::tabSelectedChanged, this, [this](int index) {
            gallery::log(QStringLiteral("titlebar: tab %1 selected").arg(index));
            // Tab 0 shows page 1, tab 2 shows page 3. An index of -1, no tab, would lead to the
            // home page at 0.
            m_pages->setCurrentIndex(index + 1);
            updateTitle();
        });
        // The veto: the page of the tab goes before the tab does.
        connect(
            strip, &MXNavigationBar::tabRemovedChanged, this,
            [this](int index, bool &isClose) {
                // Index -1 would find the home page here, so the sign is tested as well as the
                // pointer; in either case isClose is left untouched.
                QWidget *page = m_pages->widget(index + 1);
                if (index < 0 || !page)
                    return;
                gallery::log(QStringLiteral("titlebar: tab %1 closed").arg(index));
                // removeWidget() takes the page out of the stack without deleting it, and the
                // pages behind it move down by one, as their tabs do. The deletion waits for the
                // event loop.
                m_pages->removeWidget(page);
                page->deleteLater();
                // The answer goes back through the reference, which is why the connection is
                // direct: the emitter reads it once the signal returns.
                isClose = true;
            },
            Qt::DirectConnection);
        connect(strip, &MXNavigationBar::tabCustomContextMenu, this, [](int index) {
            gallery::log(QStringLiteral("titlebar: context menu on tab %1").arg(index));
        });
    }

    // The page enters the stack before its tab is added, so a selection signalled during addTab()
    // already finds it at index + 1. Both go to the end of their lists.
    void addDocument(bool longName)
    {
        // Counts up and is not lowered when a tab closes, so names do not repeat. Every third
        // document is a PDF: 3, 6, 9.
        ++m_counter;
        const bool pdf = m_counter % 3 == 0;
        QString name = QStringLiteral("文档%1.%2").arg(m_counter).arg(pdf ? "pdf" : "ofd");
        if (longName)
            name = QStringLiteral("二〇二四年度财务报告及审计意见书（第%1稿）.ofd").arg(m_counter);
        const QString path = "/home/user/文档/" + name;
        QWidget *page = makePage(name, path);
        m_pages->addWidget(page);
        MXTitleBarTabItem *item = tabs()->addTab(name, path, pdf ? m_pdfIcon : m_ofdIcon);
        item->setChildFrame(page);
        // Selected here as well, so the new page shows whether or not addTab() signals a
        // selection.
        m_pages->setCurrentWidget(page);
        updateTitle();
        gallery::log(QStringLiteral("titlebar: tab %1 added: %2").arg(tabs()->getTabCount() - 1).arg(name));
    }

    // Gives "文档1.ofd - " followed by the product title while a tab is current, and the product
    // title alone when there is none.
    void updateTitle()
    {
        MXTitleBarTabItem *item = tabs()->getItem(tabs()->curIndex());
        titleBar()->setWindowTitle(item ? item->text() + " - " + kProductTitle : QString(kProductTitle));
        titleBar()->update();
    }

    void ensureProxy()
    {
        if (!m_proxy)
            m_proxy = new MXDragProxy(this);
    }

    // As the main window does: no borders while maximised, 3 pixels of
    // border to resize by in the normal state, whose size and place the drag
    // proxy keeps.
    void showMaximizedState()
    {
        ensureProxy();
        m_proxy->SetBorderWidth(0, 0, 0, 0);
        setContentsMargins(0, 0, 0, 0);
        // windowHandle() is null until the native window has been created; the primary screen
        // stands in until then.
        QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
        // The available geometry leaves out task bars and panels, which a frameless window would
        // otherwise cover.
        setGeometry(screen->availableGeometry());
        titleBar()->setMaximized(true);
        m_proxy->setMaximized(true);
    }

    void showNormalState()
    {
        setContentsMargins(3, 3, 3, 3);
        ensureProxy();
        m_proxy->SetBorderWidth(3, 3, 3, 3);
        // Run from the constructor too, so the proxy's rectangle also supplies the window's first
        // size and place.
        setGeometry(m_proxy->getRect());
        titleBar()->setMaximized(false);
        m_proxy->setMaximized(false);
    }

    // Deletes its directory when destroyed, so the icon paths below are good only as long as this
    // window lives.
    QTemporaryDir m_icons;
    QString m_ofdIcon;
    QString m_pdfIcon;
    MXApplicationBar *m_appBar = nullptr;
    QStackedWidget *m_pages = nullptr;
    MXDragProxy *m_proxy = nullptr;
    int m_counter = 0;
};

QWidget *makeTitleBarPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    auto *text = new QLabel(
        "标题栏示例在一个独立的无边框窗口中：拖动标题移动窗口，拖动 3 像素的边框改变大小，"
        "双击标题最大化或还原；右上角是最小化、最大化/还原和关闭按钮。标签栏下方的页面与标签保持同步。");
    text->setWordWrap(true);
    auto *open = new QPushButton("打开无边框窗口");
    column->addWidget(text);
    column->addWidget(open, 0, Qt::AlignLeft);
    column->addStretch(1);

    // The page owns the window. The guarded pointer turns null if the window is deleted first,
    // which showWindow checks.
    QPointer<DemoMainWindow> window = new DemoMainWindow(page);
    auto showWindow = [window] {
        if (!window)
            return;
        window->show();
        window->raise();
        window->activateWindow();
    };
    QObject::connect(open, &QPushButton::clicked, page, showWindow);
    // Waits for the event loop, so the window opens after this function has returned the page.
    // With the page as context, the call is dropped if the page is deleted before that.
    QTimer::singleShot(0, page, showWindow);
    return page;
}

gallery::Registrar registrar("titlebar", "Title bar", &makeTitleBarPage);

} // namespace
