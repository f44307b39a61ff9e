// Full-screen reading on the screens a desktop really has: F11 fills the
// screen that holds the view (mode 1: the other one), Escape puts the view
// back where it sat, beside its siblings.  The two-screen cases need a
// display of two screens (CTest runs this program a second time on one,
// through twoscreens.sh) and skip elsewhere.

#include "MXDocViewScene.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// Makes a window the active one and waits until it still is a moment
// later: a window system may deliver an older activation after the new
// one, and a window shortcut acts only in the active window.
bool makeActive(QWidget *window)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        window->activateWindow();
        if (!QTest::qWaitFor([window]() { return QApplication::activeWindow() == window; }, 5000))
            continue;
        QTest::qWait(30);
        if (QApplication::activeWindow() == window)
            return true;
    }
    return false;
}

// A document window's stand-in: a side panel and the view in a row, the
// view answering F11 with the given mode, as the document window does.
struct Frame
{
    QWidget window;
    QWidget *side = new QWidget(&window);
    MXDocViewScene *view = new MXDocViewScene(&window);

    explicit Frame(int mode)
    {
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(4, 4, 4, 4);
        side->setFixedWidth(150);
        row->addWidget(side);
        row->addWidget(view, 1);
        view->loadDoc(nullptr);
        QObject::connect(view, &MXDocViewScene::fullScreenRead, view,
                         [this, mode]() { view->switchFullScreenRead(mode); });
    }
    // Shows the window inside a screen, a little away from its corner.
    bool showOn(QScreen *screen)
    {
        window.setGeometry(QRect(screen->geometry().topLeft() + QPoint(60, 60), QSize(700, 500)));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window) || !makeActive(&window))
            return false;
        // The window system tells where the window landed.
        return QTest::qWaitFor([&]() { return window.windowHandle()->screen() == screen; }, 5000);
    }
};

} // namespace

class tst_DocViewFullScreen : public QObject
{
    Q_OBJECT
private slots:
    // Any display: F11 fills the window's screen; Escape returns the view
    // to its place in the row, not over the side panel.
    void fillsItsScreenAndReturnsIntoItsRow()
    {
        Frame f(0);
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(f.showOn(screen));
        const QRect before = f.view->geometry();
        QVERIFY(before.left() >= 150);
        QSignalSpy asked(f.view, &MXDocViewScene::fullScreenRead);
        QTest::keyClick(&f.window, Qt::Key_F11);
        QCOMPARE(asked.size(), 1);
        QVERIFY(f.view->isFullScreenRead());
        QCOMPARE(f.view->geometry(), screen->geometry());
        QVERIFY(QTest::qWaitForWindowExposed(f.view));
        QVERIFY(makeActive(f.view));
        QTest::keyClick(f.view, Qt::Key_Escape);
        QVERIFY(!f.view->isFullScreenRead());
        QCOMPARE(f.view->parentWidget(), &f.window);
        QCOMPARE(f.view->geometry(), before);
        QVERIFY(f.view->isVisible());
        // F11 in its window again, and a second switch leaves as Escape
        // does.
        QVERIFY(makeActive(&f.window));
        QTest::keyClick(&f.window, Qt::Key_F11);
        QVERIFY(f.view->isFullScreenRead());
        f.view->switchFullScreenRead(0);
        QVERIFY(!f.view->isFullScreenRead());
        QCOMPARE(f.view->geometry(), before);
    }

    // Two screens side by side: the screen the window is on, or with mode 1
    // the other one; the view really lands there, and comes back.
    void fillsTheRightScreen_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("filled");
        QTest::newRow("first screen, own") << 0 << 0 << 0;
        QTest::newRow("second screen, own") << 1 << 0 << 1;
        QTest::newRow("first screen, other") << 0 << 1 << 1;
        QTest::newRow("second screen, other") << 1 << 1 << 0;
    }
    void fillsTheRightScreen()
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (screens.size() < 2)
            QSKIP("this display has one screen (run through twoscreens.sh for two)");
        QFETCH(int, from);
        QFETCH(int, mode);
        QFETCH(int, filled);
        QScreen *target = screens.at(filled);
        Frame f(mode);
        QVERIFY(f.showOn(screens.at(from)));
        const QRect before = f.view->geometry();
        QTest::keyClick(&f.window, Qt::Key_F11);
        QVERIFY(f.view->isFullScreenRead());
        QCOMPARE(f.view->geometry(), target->geometry());
        QVERIFY(QTest::qWaitForWindowExposed(f.view));
        QCOMPARE(f.view->windowHandle()->screen(), target);
        // Where the window system put it, not only what was asked.
        QTRY_COMPARE_WITH_TIMEOUT(f.view->mapToGlobal(QPoint(0, 0)), target->geometry().topLeft(), 30000);
        QCOMPARE(QGuiApplication::screenAt(f.view->mapToGlobal(f.view->rect().center())), target);
        QVERIFY(makeActive(f.view));
        QTest::keyClick(f.view, Qt::Key_Escape);
        QVERIFY(!f.view->isFullScreenRead());
        QCOMPARE(f.view->geometry(), before);
        QCOMPARE(f.window.windowHandle()->screen(), screens.at(from));
        QTRY_COMPARE_WITH_TIMEOUT(f.view->mapToGlobal(QPoint(0, 0)), f.window.mapToGlobal(before.topLeft()), 30000);
    }

    // A window across both screens belongs to the one holding the view's
    // middle.
    void viewMiddleDecides()
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (screens.size() < 2)
            QSKIP("this display has one screen (run through twoscreens.sh for two)");
        const QRect second = screens.at(1)->geometry();
        Frame f(0);
        // The window's middle on the first screen, the view's middle on the
        // second.
        f.window.setGeometry(QRect(second.left() - 390, second.top() + 60, 700, 500));
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::screenAt(f.view->mapToGlobal(f.view->rect().center())) == screens.at(1), 30000);
        QVERIFY(QGuiApplication::screenAt(f.window.mapToGlobal(f.window.rect().center())) == screens.at(0));
        f.view->switchFullScreenRead(0);
        QCOMPARE(f.view->geometry(), second);
        QTRY_COMPARE_WITH_TIMEOUT(f.view->mapToGlobal(QPoint(0, 0)), second.topLeft(), 30000);
        f.view->exitFullScreenRead();
        QVERIFY(!f.view->isFullScreenRead());
    }
};

QTEST_MAIN(tst_DocViewFullScreen)
#include "tst_docviewfullscreen.moc"
