// The program's top-level window: the messages it takes, its frame's place
// with and without the shadow, and closing, which every tab must allow.

#include "MainWindow.h"

#include "ofdbook.h"
#include "stdoutcapture.h"

#include "MXBookMarkView.h"
#include "MXChildFrame.h"
#include "MXDocBookmarkManager.h"
#include "MXDocument.h"
#include "MXDocViewScene.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXNaviPanel.h"
#include "MXNavigationBar.h"
#include "MXOpenQueue.h"
#include "MXPushButton.h"
#include "MXStartupReport.h"
#include "MXThemeManager.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"
#include "MXUtil.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A tab that answers the close question as told.
class AnsweringFrame : public MXChildFrame
{
public:
    AnsweringFrame(MXMainWindow *window, bool agrees)
        : MXChildFrame(window, false)
        , agrees(agrees)
    {
    }
    QString currentFile() override { return QStringLiteral("/tmp/answering.txt"); }
    bool close() override { return agrees; }
    bool agrees;
};

// What the start-up report had said, and what the page's view had painted,
// when the window was asked to close.
class CloseWatcher : public QObject
{
public:
    CloseWatcher(QWidget *window, QWidget *viewport, StdoutCapture *errors)
        : m_window(window)
        , m_viewport(viewport)
        , m_errors(errors)
    {
        window->installEventFilter(this);
        viewport->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_viewport && event->type() == QEvent::Paint)
            ++viewportPaints;
        if (watched == m_window && event->type() == QEvent::Close && !closed) {
            closed = true;
            saidAtClose = QString::fromUtf8(m_errors->sofar());
            paintsAtClose = viewportPaints;
        }
        return false;
    }
    int viewportPaints = 0;
    bool closed = false;
    QString saidAtClose;
    int paintsAtClose = 0;

private:
    QWidget *m_window;
    QWidget *m_viewport;
    StdoutCapture *m_errors;
};

} // namespace

class TestTopLevelWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void messages_data();
    void messages();
    void restoredWindowShowsItsShadow();
    void refusingTabKeepsTheWindowOpen();
    void toolkitSpeaksChinese();
    void startupReportTellsBeforeItCloses();
    void handOverWaitsForAModalDialog();
    void saveShortcutAfterAddingABookmark();

private:
    std::unique_ptr<MainWindow> makeWindow();
    int tabCount(MainWindow *window) { return window->frame()->titleBar()->naviBar()->getTabCount(); }

    QTemporaryDir m_home;
    QString m_ofd;
};

void TestTopLevelWindow::initTestCase()
{
    // Settings and recent files of a user of the test's own.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Mirvex"));
    m_ofd = m_home.filePath(QStringLiteral("book.ofd"));
    QVERIFY(MirvexTest::writeFile(m_ofd, MirvexTest::makeOfdBook(2)));
}

void TestTopLevelWindow::init()
{
    QSettings().clear();
}

std::unique_ptr<MainWindow> TestTopLevelWindow::makeWindow()
{
    // The last frame of a process takes the theme with it when it goes.
    MXUtil_Initialize();
    if (!MXThemeManager::instance()->setTheme(QStringLiteral("default")))
        return nullptr;
    return std::unique_ptr<MainWindow>(new MainWindow);
}

void TestTopLevelWindow::messages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("raised");
    QTest::addColumn<int>("tabs");
    QTest::newRow("empty: raise only") << QString() << 1 << 0;
    QTest::newRow("print request dropped") << QStringLiteral("/print <book>") << 0 << 0;
    QTest::newRow("print request in capitals dropped") << QStringLiteral("/PRINT <book>") << 0 << 0;
    QTest::newRow("path: open and raise") << QStringLiteral("<book>") << 1 << 1;
}

void TestTopLevelWindow::messages()
{
    QFETCH(QString, message);
    QFETCH(int, raised);
    QFETCH(int, tabs);
    auto window = makeWindow();
    QVERIFY(window);
    QSignalSpy raise(window.get(), &MainWindow::needToShow);
    window->handleMessage(message.replace(QLatin1String("<book>"), m_ofd));
    QCOMPARE(raise.count(), raised);
    QCOMPARE(tabCount(window.get()), tabs);
}

void TestTopLevelWindow::restoredWindowShowsItsShadow()
{
    auto window = makeWindow();
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    MXFrame *frame = window->frame();
    // Built maximised: no shadow, the frame covers the window.
    QCOMPARE(window->shadowWidth(), 0);
    QCOMPARE(frame->geometry(), window->rect());

    QVERIFY(QMetaObject::invokeMethod(frame, "showNormal"));
    QCOMPARE(window->shadowWidth(), 4);
    QCOMPARE(frame->geometry(), QRect(1, 1, window->width() - 2, window->height() - 2));
    // The shadow ring is drawn outside the frame.
    const QImage picture = window->grab().toImage();
    QVERIFY(qAlpha(picture.pixel(3, window->height() / 2)) > 0);

    QVERIFY(QMetaObject::invokeMethod(frame, "showMaximized"));
    QCOMPARE(window->shadowWidth(), 0);
    QCOMPARE(frame->geometry(), window->rect());
}

void TestTopLevelWindow::refusingTabKeepsTheWindowOpen()
{
    auto window = makeWindow();
    QVERIFY(window);
    window->show();
    MXFrame *frame = window->frame();
    auto *refusing = new AnsweringFrame(frame, false);
    QVERIFY(frame->addChildFrame(new AnsweringFrame(frame, true), true));
    QVERIFY(frame->addChildFrame(refusing, true));
    QCOMPARE(tabCount(window.get()), 2);

    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    // The agreeing tab went; the refusing one stays, and nothing was stored.
    QCOMPARE(tabCount(window.get()), 1);
    QVERIFY(!QSettings().contains(QStringLiteral("size")));
    QVERIFY(!QSettings().contains(QStringLiteral("pos")));

    refusing->agrees = true;
    QVERIFY(window->close());
    QCOMPARE(QSettings().value(QStringLiteral("size")).toSize(), window->size());
    QCOMPARE(QSettings().value(QStringLiteral("pos")).toPoint(), window->pos());
}

void TestTopLevelWindow::toolkitSpeaksChinese()
{
    // The frame installs Qt's catalogue from the program folder; it only
    // loads with the catalogues it names beside it.
    auto window = makeWindow();
    QVERIFY(window);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

// Asked to quit, the start-up report says the page is painted once the
// page's view has painted it, and only then closes the window, also when
// the page had rendered before the report was started.
void TestTopLevelWindow::startupReportTellsBeforeItCloses()
{
    auto window = makeWindow();
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    StdoutCapture errors(2);
    MXStartupReport report(window.get(), MXStartupReport::PrintAndQuit);
    window->handleMessage(m_ofd);
    MXFixedChildFrame *tab = window->frame()->activeMdiChild();
    QVERIFY(tab && tab->getView());
    MXDocViewScene *view = tab->getView();
    CloseWatcher watcher(window.get(), view->viewport(), &errors);
    // Started right after the report has seen the page rendered on screen,
    // before the view has painted it: what a start does when the first
    // page renders while the window is being built.
    bool started = false;
    connect(view, &MXDocViewScene::renderIdle, this, [&]() {
        if (!started && view->isVisible() && !MXStartupReport::visiblePageOnScreen(view).isEmpty()) {
            started = true;
            report.start();
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(watcher.closed, 30000);
    QVERIFY(started);
    const QString said = watcher.saidAtClose;
    QVERIFY2(said.startsWith(QStringLiteral("mirvex: painted ") + m_ofd + QStringLiteral(" t=")),
        qPrintable(said));
    QCOMPARE(said.count(QLatin1Char('\n')), 1);
    QVERIFY(watcher.paintsAtClose > 0);
}

// A later start hands a path over while the user has a modal dialog up:
// the tab under the dialog stays until the dialog closes; then the path
// opens in a tab of its own.
void TestTopLevelWindow::handOverWaitsForAModalDialog()
{
    auto window = makeWindow();
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QString second = m_home.filePath(QStringLiteral("second.ofd"));
    QVERIFY(MirvexTest::writeFile(second, MirvexTest::makeOfdBook(3)));
    window->handleMessage(m_ofd);
    QCOMPARE(tabCount(window.get()), 1);
    MXFixedChildFrame *first = window->frame()->activeMdiChild();
    QVERIFY(first);

    auto *dialog = new QDialog(window->frame());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == dialog, 30000);
    window->handleMessage(second);
    QCoreApplication::processEvents();
    QCOMPARE(tabCount(window.get()), 1);
    QCOMPARE(window->frame()->activeMdiChild(), first);
    QCOMPARE(window->openQueue()->pending(), 1);

    dialog->close();
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(window.get()), 2, 30000);
    QVERIFY(window->frame()->activeMdiChild() != first);
    QCOMPARE(window->openQueue()->pending(), 0);
}

// Ctrl+S saves while the focus is in the navigation panel, right after a
// bookmark was added there (its name's editor goes away with the focus):
// the window's shortcuts work wherever the focus is in the window.
void TestTopLevelWindow::saveShortcutAfterAddingABookmark()
{
    auto window = makeWindow();
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const QString path = m_home.filePath(QStringLiteral("marked.ofd"));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(3)));
    window->handleMessage(path);
    MXFixedChildFrame *tab = window->frame()->activeMdiChild();
    QVERIFY(tab);
    MXTitleBarTabItem *item = window->frame()->titleBar()->naviBar()->findItem(tab);
    QVERIFY(item);
    auto *navi = tab->findChild<MXNaviPanel *>();
    QVERIFY(navi);
    navi->setPanelVisible(true);
    QVERIFY(QMetaObject::invokeMethod(navi, "on_toolbar_clicked", Q_ARG(int, 2)));
    auto *marks = qobject_cast<MXBookMarkView *>(navi->builtView(2));
    QVERIFY(marks);
    QTRY_VERIFY_WITH_TIMEOUT(marks->isVisible() && marks->addButton()->isEnabled(), 30000);

    marks->addButton()->click();
    QLineEdit *name = marks->editor();
    QVERIFY(name);
    QTRY_VERIFY_WITH_TIMEOUT(name->hasFocus(), 30000);
    QTest::keyClicks(name, QStringLiteral("first"));
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(item->getChanged(), 30000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && navi->isAncestorOf(QApplication::focusWidget()), 30000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!item->getChanged(), 30000);
    {
        MXDocument saved;
        QVERIFY(saved.open(path));
        QCOMPARE(saved.getBookMarkManager()->getBookmarkCount(), 1);
    }

    // A focused widget of the window that goes away leaves the focus in
    // the window, and the shortcuts with it.
    marks->addButton()->click();
    QVERIFY(marks->editor());
    QTest::keyClick(marks->editor(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(item->getChanged(), 30000);
    auto *passing = new QLineEdit(navi->widget());
    passing->show();
    passing->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(passing->hasFocus(), 30000);
    delete passing;
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && tab->isAncestorOf(QApplication::focusWidget()), 30000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!item->getChanged(), 30000);
    MXDocument saved;
    QVERIFY(saved.open(path));
    QCOMPARE(saved.getBookMarkManager()->getBookmarkCount(), 2);
    // The tab closes with the focus inside it.
    QVERIFY(tab->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(window->frame()->closeFile());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(tabCount(window.get()), 0);
}

QTEST_MAIN(TestTopLevelWindow)
#include "tst_toplevelwindow.moc"
