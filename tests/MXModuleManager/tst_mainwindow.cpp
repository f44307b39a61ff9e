// The main window base: the stack of tab frames kept in step with the tab
// strip, closing tabs and the whole window, finding the frame of a path,
// the recent-file entry of a stacked document, cycling the tabs, titles,
// and maximising and restoring the frameless top-level window.

#include "../MXCtrl/ctrltest.h"
#include "shelltest.h"

#include "HomeChildFrame.h"
#include "MXDragProxy.h"
#include "MXGlobalManager.h"
#include "MXMessageBox.h"
#include "MXRecentFileManager.h"
#include "MXTitleBarTabItem.h"
#include "MXUtil.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

using ShellTest::TestFrame;
using ShellTest::TopWindow;

namespace {

const QString kProductTitle = QStringLiteral("Mirvex办公套件");

// Objects given to deleteLater() normally live until control returns to the event loop, which does
// not happen in the middle of a test function. This destroys them at once, whatever the receiver,
// so a test can check that a closed frame is really gone.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The tests steer a TestFrame through agrees (what its close() answers), changed (unsaved work)
// and onClose (code run inside close()), and read closeCalls afterwards. Two rules are checked
// again and again: the page shown belongs to the highlighted tab, and the stack holds one page
// more than there are tabs, the home page.
class TestMainWindowBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closingTabKeepsStackInStep_data();
    void closingTabKeepsStackInStep();
    void refusingFrameStays();
    void closeWindowAsksEveryFrame();
    void cancelEndsClosingAll();
    void changedFramesAskFirst();
    void confirmingFromInsideClose_data();
    void confirmingFromInsideClose();
    void confirmingFromInsideCloseWhileClosingAll();
    void addingWithoutActivating();
    void titlesFollowTheFrame();
    void findChildFrame_data();
    void findChildFrame();
    void recentEntry_data();
    void recentEntry();
    void failedStackingWritesNoEntry();
    void cycleTabs_data();
    void cycleTabs();
    void maximiseAndRestore();
    void libraryPathIsProgramFolder();
    void startClearsLeftoversBesideRecentDocuments();

private:
    // Opens frames for the paths, the last one shown.
    QList<TestFrame *> open(const QStringList &paths);
    QStringList tabTexts();
    // Compared with highlighted(), this tells whether the stack and the strip agree.
    QWidget *shown() { return m_top->main->frameStack()->currentWidget(); }
    // The frame of the highlighted tab, the home page for home.
    QWidget *highlighted();

    QTemporaryDir m_home;
    TopWindow *m_top = nullptr;
};

void TestMainWindowBase::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QVERIFY(CtrlTest::useDefaultTheme());
}

void TestMainWindowBase::init()
{
    m_top = new TopWindow;
    m_top->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_top));
}

void TestMainWindowBase::cleanup()
{
    delete m_top;
    m_top = nullptr;
    // Frames closed by the test may still wait for their deferred deletion; flushing it here keeps
    // them from reaching into the next test.
    flushDeletes();
}

// Each frame is added activated and in order, so an index into the result is also the tab's index
// as long as nothing has been closed. If one frame is not accepted the result is empty.
QList<TestFrame *> TestMainWindowBase::open(const QStringList &paths)
{
    QList<TestFrame *> frames;
    for (const QString &path : paths) {
        auto *frame = new TestFrame(m_top->main, path);
        if (!m_top->main->addChildFrame(frame, true))
            return {};
        frames << frame;
    }
    return frames;
}

// Read from left to right. A tab carries the file name only, so "/d/a.ofd" appears as "a.ofd".
QStringList TestMainWindowBase::tabTexts()
{
    QStringList texts;
    MXNavigationBar *strip = m_top->main->strip();
    for (int i = 0; i < strip->getTabCount(); ++i)
        texts << strip->getItem(i)->text();
    return texts;
}

QWidget *TestMainWindowBase::highlighted()
{
    MXNavigationBar *strip = m_top->main->strip();
    // An index below zero means that no tab is highlighted, and there is no item to ask for a
    // frame.
    if (strip->curIndex() < 0)
        return m_top->main->getHome();
    return strip->getItem(strip->curIndex())->getChildFrame();
}

void TestMainWindowBase::closingTabKeepsStackInStep_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current"); // -1: the home page
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("expectShown"); // a tab's text, or "home"
    QTest::addColumn<QStringList>("expectTabs");

    // The tab to the right takes over: c.png moves from index 2 to index 1 and is shown.
    QTest::newRow("current middle tab") << 3 << 1 << 1 << "c.png" << QStringList {"a.ofd", "c.png"};
    // Nothing is left on the right, so the left neighbour is shown.
    QTest::newRow("current last tab") << 3 << 2 << 2 << "b.pdf" << QStringList {"a.ofd", "b.pdf"};
    QTest::newRow("current first tab") << 3 << 0 << 0 << "b.pdf" << QStringList {"b.pdf", "c.png"};
    // The current frame stays the same although its index drops from 2 to 1; an index kept
    // unchanged would point past the end.
    QTest::newRow("tab before the current")
        << 3 << 2 << 0 << "c.png" << QStringList {"b.pdf", "c.png"};
    QTest::newRow("home shown") << 3 << -1 << 1 << "home" << QStringList {"a.ofd", "c.png"};
    QTest::newRow("the only tab") << 1 << 0 << 0 << "home" << QStringList {};
}

void TestMainWindowBase::closingTabKeepsStackInStep()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(int, removed);
    QFETCH(QString, expectShown);
    QFETCH(QStringList, expectTabs);

    // A count of 1 keeps only "/d/a.ofd"; 3 keeps the whole list.
    const QList<TestFrame *> frames
        = open(QStringList {"/d/a.ofd", "/d/b.pdf", "/d/c.png"}.mid(0, count));
    QCOMPARE(frames.size(), count);
    if (current < 0)
        m_top->main->on_home_clicked();
    else
        m_top->main->setActiveSubWindow(frames.at(current));
    // Checked before the removal too, so that a mismatch further down can only come from closing
    // the tab.
    QCOMPARE(shown(), highlighted());

    // Becomes null when the frame is destroyed. The frame must outlive removeTab(), as its
    // closeCalls is read below, and be gone after the flush, so the flush has to come last.
    QPointer<TestFrame> gone = frames.at(removed);
    QVERIFY(m_top->main->strip()->removeTab(removed));
    QCOMPARE(tabTexts(), expectTabs);
    // One more than the tabs, for the home page.
    QCOMPARE(m_top->main->frameStack()->count(), expectTabs.size() + 1);
    QCOMPARE(shown(), highlighted());
    // Apart from the home page the stack holds only frames made by open(), which is what allows
    // the cast to TestFrame.
    if (expectShown == "home")
        QCOMPARE(shown(), m_top->main->getHome());
    else
        QCOMPARE(static_cast<TestFrame *>(shown())->path, "/d/" + expectShown);
    QCOMPARE(gone->closeCalls, 1);
    flushDeletes();
    QVERIFY(!gone);
}

void TestMainWindowBase::refusingFrameStays()
{
    QList<TestFrame *> frames = open({"/d/a.ofd", "/d/b.pdf", "/d/c.png"});
    frames[1]->agrees = false;
    m_top->main->setActiveSubWindow(frames[1]);
    // The refusal comes back as false. The flush after it would carry out a deletion scheduled by
    // mistake, so the checks below see a frame that really stays.
    QVERIFY(!m_top->main->strip()->removeTab(1));
    flushDeletes();
    QCOMPARE(tabTexts(), (QStringList {"a.ofd", "b.pdf", "c.png"}));
    QCOMPARE(shown(), frames[1]);
    QCOMPARE(highlighted(), frames[1]);
    QCOMPARE(frames[1]->closeCalls, 1);
}

void TestMainWindowBase::closeWindowAsksEveryFrame()
{
    QList<TestFrame *> frames = open({"/d/a.ofd", "/d/b.pdf", "/d/c.png"});
    // Guarded pointers for the two frames that will be destroyed. The refusing one stays alive, so
    // its plain pointer can be used further down.
    QPointer<TestFrame> first = frames[0];
    QPointer<TestFrame> last = frames[2];
    frames[1]->agrees = false;

    // The window's close asks every tab; the refusing one keeps it open.
    QVERIFY(!m_top->close());
    QVERIFY(m_top->isVisible());
    QCOMPARE(tabTexts(), QStringList {"b.pdf"});
    // Read before the flush, while both closed frames still exist.
    QCOMPARE(first->closeCalls + last->closeCalls, 2);
    QCOMPARE(shown(), highlighted());
    flushDeletes();
    QVERIFY(!first && !last);

    // The user confirms the remaining frame's question: its tab goes and,
    // the last tab gone while closing all, so does the window.
    m_top->main->sureCloseFile(frames[1], true);
    QCOMPARE(tabTexts(), QStringList {});
    QVERIFY(!m_top->isVisible());
    // The first close event was turned down because of b.pdf; the second follows when its tab
    // goes.
    QCOMPARE(m_top->closeEvents, 2);
    QCOMPARE(frames[1]->closeCalls, 1); // a confirmed frame is not asked again
}

void TestMainWindowBase::cancelEndsClosingAll()
{
    QList<TestFrame *> frames = open({"/d/a.ofd", "/d/b.pdf", "/d/c.png"});
    frames[1]->agrees = false;
    frames[2]->agrees = false;
    // Called on the main window and not through the top-level window's close(), so no close event
    // is sent and the count below stays 0.
    QVERIFY(!m_top->main->closeWindow());
    QCOMPARE(tabTexts(), (QStringList {"b.pdf", "c.png"}));

    // The user cancels one question: the window is no longer closing, and
    // a later confirmation closes only its own tab.
    m_top->main->sureCloseFile(frames[1], false);
    m_top->main->sureCloseFile(frames[2], true);
    QCOMPARE(tabTexts(), QStringList {"b.pdf"});
    // This empties the strip just as in closeWindowAsksEveryFrame(), but the cancelled question
    // has ended the closing of the whole window, so it stays visible and falls back to the home
    // page.
    m_top->main->sureCloseFile(frames[1], true);
    QCOMPARE(tabTexts(), QStringList {});
    QVERIFY(m_top->isVisible());
    QCOMPARE(m_top->closeEvents, 0);
    QCOMPARE(shown(), m_top->main->getHome());
}

// Frames with unsaved changes are asked before anything closes, one at a
// time; cancelling keeps every tab, confirming goes on with the next.
void TestMainWindowBase::changedFramesAskFirst()
{
    QList<TestFrame *> frames = open({"/d/a.ofd", "/d/b.pdf", "/d/c.png", "/d/d.ofd"});
    for (int changed : {1, 3}) {
        frames[changed]->changed = true;
        frames[changed]->agrees = false; // it asks, and answers later
    }
    QVERIFY(!m_top->close());
    QCOMPARE(tabTexts(), (QStringList {"a.ofd", "b.pdf", "c.png", "d.ofd"}));
    // Only the first changed frame has been asked. The sum below is 0 only if none of the other
    // three was.
    QCOMPARE(frames[1]->closeCalls, 1);
    QCOMPARE(frames[0]->closeCalls + frames[2]->closeCalls + frames[3]->closeCalls, 0);

    // 取消: nothing closed, the window stays, and no one else is asked.
    m_top->main->sureCloseFile(frames[1], false);
    QCOMPARE(tabTexts(), (QStringList {"a.ofd", "b.pdf", "c.png", "d.ofd"}));
    QVERIFY(m_top->isVisible());
    QCOMPARE(frames[3]->closeCalls, 0);

    // Again, confirming each question: the second changed frame is asked
    // next, the unchanged ones only after it, then the window closes.
    QPointer<TestFrame> first = frames[0];
    // The cancelled attempt leaves nothing behind: a new close starts again with the first changed
    // frame, whose count goes from 1 to 2.
    QVERIFY(!m_top->close());
    QCOMPARE(frames[1]->closeCalls, 2);
    m_top->main->sureCloseFile(frames[1], true);
    QCOMPARE(tabTexts(), (QStringList {"a.ofd", "c.png", "d.ofd"}));
    QCOMPARE(frames[3]->closeCalls, 1);
    // The unchanged a.ofd still waits, because the question of d.ofd is open. Only when that is
    // confirmed do a.ofd and c.png close, and the window after them.
    QCOMPARE(first->closeCalls, 0);
    m_top->main->sureCloseFile(frames[3], true);
    QCOMPARE(tabTexts(), QStringList {});
    QVERIFY(!m_top->isVisible());
}

void TestMainWindowBase::confirmingFromInsideClose_data()
{
    // What close() returns after the confirmation has already been passed on. Both answers must
    // lead to the same end.
    QTest::addColumn<bool>("answer");
    QTest::newRow("close() then refuses") << false;
    QTest::newRow("close() then agrees") << true;
}

void TestMainWindowBase::confirmingFromInsideClose()
{
    // A frame that asks the user inside its close() and passes the
    // confirmation on before it returns: its tab goes once, the others stay,
    // and the frame outlives its own close() (the sanitizer watches).
    QFETCH(bool, answer);
    QList<TestFrame *> frames = open({"/d/a.ofd", "/d/b.pdf", "/d/c.png"});
    MXMainWindow *main = m_top->main;
    frames[1]->agrees = answer;
    // sureCloseFile() runs while the frame's own close() is still on the call stack. Deleting the
    // frame directly there would leave close() to return into a destroyed object, so the deletion
    // has to be deferred.
    frames[1]->onClose = [main](TestFrame *self) { main->sureCloseFile(self, true); };
    QPointer<TestFrame> middle = frames[1];
    m_top->main->setActiveSubWindow(middle);

    // The return value is not checked: the rows differ in what close() answers, and the state
    // afterwards is what must be equal.
    m_top->main->strip()->removeTab(1);
    QCOMPARE(tabTexts(), (QStringList {"a.ofd", "c.png"}));
    // Two tabs and the home page.
    QCOMPARE(m_top->main->frameStack()->count(), 3);
    // The confirmation must not call close() a second time, which would run onClose again from
    // inside itself.
    QCOMPARE(middle->closeCalls, 1);
    QCOMPARE(shown(), highlighted());
    QCOMPARE(shown(), frames[2]);
    QVERIFY(m_top->isVisible());
    flushDeletes();
    QVERIFY(!middle);
}

void TestMainWindowBase::confirmingFromInsideCloseWhileClosingAll()
{
    QList<TestFrame *> frames = open({"/d/a.ofd", "/d/b.pdf", "/d/c.png"});
    MXMainWindow *main = m_top->main;
    for (TestFrame *frame : frames) {
        // Every close() answers no, yet each frame has confirmed before it returns. The window
        // therefore finds no tab left and closes in the same call, unlike in
        // closeWindowAsksEveryFrame(), where the confirmation comes later.
        frame->agrees = false;
        frame->onClose = [main](TestFrame *self) { main->sureCloseFile(self, true); };
    }
    QVERIFY(m_top->close());
    QCOMPARE(tabTexts(), QStringList {});
    QVERIFY(!m_top->isVisible());
    // The closed frames can still be read, since their deferred deletion is not flushed before
    // cleanup().
    for (TestFrame *frame : frames)
        QCOMPARE(frame->closeCalls, 1);
}

void TestMainWindowBase::addingWithoutActivating()
{
    QList<TestFrame *> frames = open({"/d/a.ofd", "/d/b.pdf"});
    auto *later = new TestFrame(m_top->main, "/d/later.ofd");
    // The tab is appended at the end, but page and highlight both stay with b.pdf.
    QVERIFY(m_top->main->addChildFrame(later, false));
    QCOMPARE(tabTexts(), (QStringList {"a.ofd", "b.pdf", "later.ofd"}));
    QCOMPARE(shown(), frames[1]);
    QCOMPARE(highlighted(), frames[1]);
    // A null frame is turned down with false.
    QVERIFY(!m_top->main->addChildFrame(nullptr, true));
}

void TestMainWindowBase::titlesFollowTheFrame()
{
    MXTitleBar *bar = m_top->main->titleBar();
    QCOMPARE(m_top->windowTitle(), kProductTitle);
    QCOMPARE(bar->windowTitle(), kProductTitle);

    // The second name has a space and non-ASCII characters, which must reach both titles
    // unencoded.
    QList<TestFrame *> frames = open({"/d/a.ofd", "/d/文档 b.pdf"});
    QCOMPARE(m_top->windowTitle(), QString("文档 b.pdf"));
    QCOMPARE(bar->windowTitle(), QString("文档 b.pdf"));
    MXTitleBarTabItem *tab = m_top->main->strip()->getItem(1);
    // The tip gives the whole path, while the titles show only the file name.
    QCOMPARE(tab->tips(), QString("/d/文档 b.pdf"));
    // The image follows the file's extension; only the end of its path is compared.
    QVERIFY(tab->image().endsWith("/pdf.png"));

    m_top->main->on_home_clicked();
    QCOMPARE(m_top->windowTitle(), kProductTitle);
    QCOMPARE(shown(), m_top->main->getHome());
    QCOMPARE(m_top->main->strip()->curIndex(), -1);
}

void TestMainWindowBase::findChildFrame_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<bool>("found");

    QTest::newRow("same path") << "/d/a.ofd"
                               << "/d/a.ofd" << true;
    // Paths are compared with case.
    QTest::newRow("other case") << "/d/A.ofd"
                                << "/d/a.ofd" << false;
    QTest::newRow("docIndex equal") << "/d/a.ofd?docIndex=1"
                                    << "/d/a.ofd?docIndex=1" << true;
    QTest::newRow("docIndex different") << "/d/a.ofd?docIndex=2"
                                        << "/d/a.ofd?docIndex=1" << false;
    QTest::newRow("docIndex only in the frame") << "/d/a.ofd?docIndex=1"
                                                << "/d/a.ofd" << false;
    // An index missing from one side does not count as 0.
    QTest::newRow("docIndex 0 only in the path") << "/d/a.ofd"
                                                 << "/d/a.ofd?docIndex=0" << false;
    QTest::newRow("docVersion equal") << "/d/a.ofd?docIndex=1&docVersion=3"
                                      << "/d/a.ofd?docIndex=1&docVersion=3" << true;
    QTest::newRow("docVersion different") << "/d/a.ofd?docIndex=1&docVersion=3"
                                          << "/d/a.ofd?docIndex=1&docVersion=4" << false;
    // The same holds for the version: a path without one does not match a frame that has version
    // 3.
    QTest::newRow("docVersion absent") << "/d/a.ofd?docIndex=1&docVersion=3"
                                       << "/d/a.ofd?docIndex=1" << false;
    QTest::newRow("non-numeric index") << "/d/a.ofd?docIndex=x"
                                       << "/d/a.ofd?docIndex=x" << true;
    // Converting "x" to a number yields 0, so a comparison of the converted values alone would
    // wrongly match here. The row above shows that equal text does match.
    QTest::newRow("non-numeric and zero") << "/d/a.ofd?docIndex=x"
                                          << "/d/a.ofd?docIndex=0" << false;
    QTest::newRow("web address") << "https://h/x.ofd?docIndex=1"
                                 << "https://h/x.ofd?docIndex=1" << true;
    QTest::newRow("empty path finds no frame") << "/d/a.ofd"
                                               << "" << false;
}

void TestMainWindowBase::findChildFrame()
{
    QFETCH(QString, opened);
    QFETCH(QString, wanted);
    QFETCH(bool, found);
    // Another frame comes first, so a search that simply returned the first one would fail.
    const QList<TestFrame *> frames = open({"/d/other.ofd", opened});
    QCOMPARE(m_top->main->findChildFrame(wanted), found ? frames[1] : nullptr);
}

void TestMainWindowBase::recentEntry_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("entry");

    QTest::newRow("local path") << "/d/a.ofd"
                                << "/d/a.ofd";
    // For a local path everything from the question mark on is dropped.
    QTest::newRow("local path loses its query") << "/d/a.ofd?docIndex=1&docVersion=2"
                                                << "/d/a.ofd";
    // The percent sign is part of the file name and not the start of an escape, so the path must
    // not be decoded on its way to the list.
    QTest::newRow("local path with % and spaces") << "/d/100% 文档.ofd?docIndex=1"
                                                  << "/d/100% 文档.ofd";
    // Once both items are removed the question mark goes too.
    QTest::newRow("web address with only the two items") << "http://h/x.ofd?docIndex=1&docVersion=2"
                                                         << "http://h/x.ofd";
    // Request headers may carry credentials: they never reach the list.
    QTest::newRow("web address, items before, header dropped")
        << "https://h/x?fileName=a.ofd&header=token,AT1;l,w&docIndex=1"
        << "https://h/x?fileName=a.ofd";
    // The remaining item keeps its escape: %20 is not turned into a space.
    QTest::newRow("web address, items after") << "http://h/x?docVersion=2&fileName=a%20b.ofd"
                                              << "http://h/x?fileName=a%20b.ofd";
    // Removing the middle item must leave exactly one separator between its neighbours.
    QTest::newRow("web address, items around") << "http://h/x?a=1&docIndex=0&b=2"
                                               << "http://h/x?a=1&b=2";
    QTest::newRow("web address without query") << "http://h/x.ofd"
                                               << "http://h/x.ofd";
}

void TestMainWindowBase::recentEntry()
{
    QFETCH(QString, path);
    QFETCH(QString, entry);
    auto *frame = new TestFrame(m_top->main, path);
    QVERIFY(m_top->main->initFrameAndBar(frame, path, "ofd"));
    MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
    QVERIFY(recent->count() > 0);
    // The entry just written must be the first of the list, whatever earlier rows have put there.
    QCOMPARE(recent->at(0).pathname, entry);
    QCOMPARE(recent->at(0).type, QString("ofd"));
    QCOMPARE(shown(), frame);
    QCOMPARE(highlighted(), frame);
    // The tip keeps the full path with its query, unlike the recent entry.
    QCOMPARE(m_top->main->strip()->getItem(0)->tips(), path);
}

void TestMainWindowBase::failedStackingWritesNoEntry()
{
    MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
    // The manager is shared by the whole process and may hold entries of other tests, so the count
    // is compared with its earlier value and not with 0.
    const int before = recent->count();
    QString message;
    // Registered before the call, because initFrameAndBar() does not return while its modal
    // message box is open. The handler collects the texts of the box's labels and then rejects it,
    // which lets the call go on.
    CtrlTest::onModal([&message](QWidget *box) {
        for (QLabel *label : box->findChildren<QLabel *>())
            message += label->text();
        static_cast<QDialog *>(box)->reject();
    });
    QVERIFY(!m_top->main->initFrameAndBar(nullptr, "/d/never.ofd", "ofd"));
    QVERIFY2(message.contains("初始化ChildFrame失败"), qPrintable(message));
    QCOMPARE(recent->count(), before);
    QCOMPARE(tabTexts(), QStringList {});
}

void TestMainWindowBase::cycleTabs_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current"); // -1: the home page
    QTest::addColumn<bool>("next");
    QTest::addColumn<int>("expect"); // -1: the home page

    QTest::newRow("next") << 3 << 0 << true << 1;
    // From the last of three tabs the step goes from index 2 to 0.
    QTest::newRow("next wraps to the first") << 3 << 2 << true << 0;
    // Home counts as -1, so the next step leads to 0.
    QTest::newRow("next from home") << 3 << -1 << true << 0;
    QTest::newRow("previous") << 3 << 2 << false << 1;
    QTest::newRow("previous wraps to the last") << 3 << 0 << false << 2;
    QTest::newRow("one tab: next does nothing") << 1 << 0 << true << 0;
    QTest::newRow("one tab: previous does nothing") << 1 << 0 << false << 0;
    // With a single tab even the home page stays; cycling does not open that tab.
    QTest::newRow("one tab, home: nothing") << 1 << -1 << true << -1;
}

void TestMainWindowBase::cycleTabs()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(bool, next);
    QFETCH(int, expect);
    const QList<TestFrame *> frames
        = open(QStringList {"/d/a.ofd", "/d/b.pdf", "/d/c.png"}.mid(0, count));
    if (current < 0)
        m_top->main->on_home_clicked();
    else
        m_top->main->setActiveSubWindow(frames.at(current));

    if (next)
        m_top->main->activateNextSubWindow();
    else
        m_top->main->activatePreviousSubWindow();
    QCOMPARE(m_top->main->strip()->curIndex(), expect);
    // The cast gives both branches a common type, as the home page and the frames are of different
    // classes.
    QCOMPARE(
        shown(), expect < 0 ? static_cast<QWidget *>(m_top->main->getHome()) : frames.at(expect));
}

void TestMainWindowBase::maximiseAndRestore()
{
    MXMainWindow *main = m_top->main;
    // Attached before the first showNormal(), whose signal is the first one counted below.
    QSignalSpy states(main, &MXMainWindow::WindMaximized);
    MXTitleBar *bar = main->titleBar();

    // The restored rectangle is the drag proxy's: set it by a border drag
    // of the normal window.
    m_top->main->showNormal();
    auto *proxy = m_top->findChild<MXDragProxy *>();
    QVERIFY(proxy);
    // Small enough for the 500 by 400 rectangle set next; a larger minimum would make the toolkit
    // enlarge it.
    m_top->setMinimumSize(200, 150);
    proxy->UpdateGeometry(40, 30, 500, 400);
    QCOMPARE(m_top->geometry(), QRect(40, 30, 500, 400));

    m_top->main->showMaximized();
    // The available area leaves out the space reserved by panels and docks, so the window must not
    // cover the whole screen where there are any.
    QCOMPARE(m_top->geometry(), m_top->screen()->availableGeometry());
    QCOMPARE(main->contentsMargins(), QMargins(0, 0, 0, 0));
    QVERIFY(bar->isMaximized());
    // The bottom left corner is no longer a handle: a maximised window cannot be resized by its
    // border.
    QCOMPARE(proxy->HitTest(QPoint(0, m_top->height() - 1)), int(MXDragProxy::None));

    // A saved position that differs from the rectangle's corner. The restore must still return to
    // (40, 30), so this call does not move the restored rectangle.
    m_top->main->saveWindowPos(QPoint(7, 7));
    m_top->main->onRestoreBtnClicked();
    QCOMPARE(m_top->geometry(), QRect(40, 30, 500, 400));
    // The margins return with the normal state. A point at x = 0, halfway down the 400 pixels,
    // again hits the left border.
    QCOMPARE(main->contentsMargins(), QMargins(3, 3, 3, 3));
    QVERIFY(!bar->isMaximized());
    QCOMPARE(proxy->HitTest(QPoint(0, 200)), int(MXDragProxy::Left));

    // The same slot works both ways: called on a normal window it maximises.
    m_top->main->onRestoreBtnClicked();
    QVERIFY(bar->isMaximized());
    // In order: showNormal() false, showMaximized() true, then the two button clicks false and
    // true. The resize through the proxy emits nothing.
    QCOMPARE(states.size(), 4);
    QCOMPARE(states.at(0).at(0).toBool(), false);
    QCOMPARE(states.at(1).at(0).toBool(), true);
    QCOMPARE(states.at(2).at(0).toBool(), false);
    QCOMPARE(states.at(3).at(0).toBool(), true);
    // The changes of state keep using one proxy and do not add another.
    QCOMPARE(m_top->findChildren<MXDragProxy *>().size(), 1);
}

void TestMainWindowBase::libraryPathIsProgramFolder()
{
    // The toolkit loads image-format and style plug-ins from its library
    // paths: the program folder must be added, not whatever folder is
    // current.
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    // The current folder must differ from the program folder, or the test could not tell which of
    // the two was added.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    QVERIFY(MXMainWindow_Initialize());
    // Put back ahead of the path checks, because a failing check leaves the function at once.
    QDir::setCurrent(before);
    const QStringList paths = QCoreApplication::libraryPaths();
    // The toolkit stores library paths in canonical form, so both folders are resolved the same
    // way before they are compared; a symbolic link in the temporary path would otherwise hide a
    // match.
    QVERIFY(!paths.contains(QDir(elsewhere.path()).canonicalPath()));
    QVERIFY2(paths.contains(QDir(MXGlobalManager::instance()->programPath()).canonicalPath()),
        qPrintable(paths.join(", ")));
}

// A save killed half-way leaves its temporary file beside the document.
// The start reads the recent list (on a thread of its own) and clears such
// files in the folders of the documents listed, and only there.
void TestMainWindowBase::startClearsLeftoversBesideRecentDocuments()
{
    QTemporaryDir listed, unlisted;
    // Returns the path of the file made, or an empty string if a step failed. The test macros
    // return without a value and so cannot be used in here; the caller checks the result instead.
    const auto leftoverIn = [](const QString &folder) {
        // A writer that does not run, and an hour gone.
        const QString path = folder + QStringLiteral("/.mxsave-4194000-doc.ofd");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("half a save") <= 0)
            return QString();
        // Closed before its time is changed, since data written out later would set the
        // modification time to now again.
        file.close();
        struct utimbuf old;
        // 7200 seconds put the file two hours into the past.
        old.actime = old.modtime = time(nullptr) - 7200;
        return utime(QFile::encodeName(path).constData(), &old) == 0 ? path : QString();
    };
    const QString stale = leftoverIn(listed.path());
    const QString kept = leftoverIn(unlisted.path());
    QVERIFY(!stale.isEmpty() && !kept.isEmpty());
    MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
    // The document itself is never created: its folder alone decides where the start looks.
    recent->add(listed.filePath(QStringLiteral("doc.ofd")), QStringLiteral("ofd"));
    // The start reads the recent list, so the new entry has to be written out first.
    recent->waitForSaved();

    QVERIFY(MXMainWindow_Initialize());
    // The clearing runs on another thread, so the file is polled for up to two minutes; the wait
    // ends as soon as it is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(stale), 120000);
    // Looked at only after the listed folder has been cleared, when a wider sweep would have had
    // its chance to remove this one.
    QVERIFY(QFile::exists(kept));
    // Clearing the leftover does not drop the document's entry, even though no such file exists.
    QCOMPARE(recent->at(0).pathname, listed.filePath(QStringLiteral("doc.ofd")));
}

// Provides main() with a full application object, which the widgets need. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestMainWindowBase)
#include "tst_mainwindow.moc"
