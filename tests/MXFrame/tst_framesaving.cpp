// Saving through the main frame and the OFD window: in place, under a new
// name (also the same file under another text), to and from web addresses
// and to an office server; a refused write leaves the existing file as it
// was.  And the tab strip's context menu: its entries by tab, copying, the
// folder, and closing groups of tabs past a tab that refuses.

#include "boxanswer.h"
#include "showntexts.h"
#include "mainframetest.h"
#include "httptestserver.h"

#include "ImageChildFrame.h"
#include "MXBookMarkView.h"
#include "MXDocAnnotManager.h"
#include "MXDocBookmarkManager.h"
#include "MXDocViewScene.h"
#include "MXTitleBarTabItem.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXGlobalManager.h"
#include "MXNaviPanel.h"
#include "MXPushButton.h"
#include "MXTreeWidget.h"
#include "MXRecentFileManager.h"
#include "MXSetting.h"
#include "OfdChildFrame.h"
#include "PdfChildFrame.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <sys/stat.h>

#include <functional>
#include <memory>

using namespace MainFrameTest;

namespace {

// Page pixels inside the rectangle annotation of the fixtures.
const QPointF kInRectangle(200, 175);

// Makes the fixture through the program's own engine: a three-page book gets one rectangle on page
// index 1, is saved and read back as bytes. The corners (100, 100) and (300, 250) put
// kInRectangle, at (200, 175), exactly in the middle. Any failed step gives an empty array, which
// initTestCase checks for.
QByteArray bookWithRectangle(const QString &scratch)
{
    if (!MirvexTest::writeFile(scratch, MirvexTest::makeOfdBook(3)))
        return QByteArray();
    MXDocument doc;
    if (!doc.open(scratch))
        return QByteArray();
    // A local handed over by pointer. The argument is set back to null right after the annotation
    // is added and before the early return, so no path leaves the manager pointing at it.
    stAnnotation style;
    style.type = ANNOT_RECT;
    doc.getAnnotManager()->setAnnotationArg(&style);
    const bool added = doc.getAnnotManager()->addAnnotation({QPoint(100, 100), QPoint(300, 250)}, 1);
    doc.getAnnotManager()->setAnnotationArg(nullptr);
    // The order matters: a rectangle that was not added stops the function before anything is
    // saved.
    if (!added || !doc.save())
        return QByteArray();
    doc.close();
    return MirvexTest::readFile(scratch);
}

// The names of the bookmarks the file holds, in order.
QStringList bookmarksIn(const QString &path)
{
    // A document object of its own, outside the registry, so the answer comes from the file on
    // disk and not from what an open window holds in memory. A file that cannot be opened gives a
    // text that no expected list contains.
    MXDocument doc;
    if (!doc.open(path))
        return {QStringLiteral("(cannot open)")};
    QStringList names;
    MXDocBookmarkManager *marks = doc.getBookMarkManager();
    // The manager is tested in the loop condition, so a document without one simply yields an
    // empty list.
    for (int i = 0; marks && i < marks->getBookmarkCount(); ++i)
        names << marks->getBookmark(i)->getName();
    return names;
}

// Gives -1 when the file does not open, which keeps that case apart from 0, a readable file
// without annotations. The fixture holds one rectangle, so 0 proves that its deletion was written.
int annotationsIn(const QString &path)
{
    MXDocument doc;
    if (!doc.open(path))
        return -1;
    doc.getAnnotManager()->loadAllAnnot();
    return doc.getAnnotManager()->annotCount();
}

// Only the start of the target is compared, so a query after the path does not matter. The method
// is checked too, because a document's address is also asked for when it is downloaded.
bool postedTo(const HttpTest::Server &server, const QByteArray &path)
{
    for (const HttpTest::Request &request : server.requests()) {
        if (request.method == "POST" && request.target.startsWith(path))
            return true;
    }
    return false;
}

// Separators are left out, so the expected lists hold texts alone; order and completeness still
// count.
QStringList entriesOf(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// Triggers directly, without showing the menu. A text that is not there triggers nothing, so a
// missing entry is noticed only by the checks after the call.
void choose(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            action->trigger();
    }
}

} // namespace

// Takes the addresses that QDesktopServices would otherwise hand to the desktop. The handler is
// called by its method name, so open has to be a slot with this signature.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// Most slots get their window from open(), which puts a fresh copy of m_book on disk and shows it.
// They then delete the rectangle to make a change, save by one of the roads, and compare the
// files, the boxes and the changed mark with what was expected. The deletion is useful twice: it
// makes the document dirty and it can be recognised in whatever file was written.
class TestFrameSaving : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void saving_data();
    void saving();
    void refusedWriteLeavesTheTargetAsItWas_data();
    void refusedWriteLeavesTheTargetAsItWas();
    void saveAsRefusesPdfBeforeAnyDialog();
    void recentListFollowsSaveAs();
    void webDocumentSavedLocallyIsListed_data();
    void webDocumentSavedLocallyIsListed();
    void pluginDocumentsStayOutOfTheRecentList();
    void readOnlyTargetNeedsConsent_data();
    void readOnlyTargetNeedsConsent();
    void officeServer_data();
    void officeServer();
    void officeServerFromALocalDocumentSendsNothing();
    void tabMenuEntries();
    void tabMenuCopiesAndOpensTheFolder();
    void tabMenuWithOrWithoutTheHomePage_data();
    void tabMenuWithOrWithoutTheHomePage();
    void closeOthersGoesPastATabThatRefuses();
    void bookmarkStillBeingNamedIsSaved_data();
    void bookmarkStillBeingNamedIsSaved();

private:
    // The document `name` in its own fresh copy, open in a shown frame;
    // from the server when `web`.
    OfdChildFrame *open(FrameWindow &shown, const QString &name, bool web);

    QTemporaryDir m_dir;
    // Set once in initTestCase and not changed afterwards. It is the source of the copies and also
    // the measure: a file that still equals it has not been written.
    QByteArray m_book;
    // Holds a server only for tests that use the web, and null tells saving() that it has to start
    // one. cleanup drops it after each row.
    std::unique_ptr<HttpTest::Server> m_server;
};

void TestFrameSaving::initTestCase()
{
    qputenv("HOME", m_dir.path().toLocal8Bit());
    m_book = bookWithRectangle(m_dir.filePath(QStringLiteral("scratch.ofd")));
    // A failure here stops the whole run, since the other tests would have nothing to open.
    QVERIFY(!m_book.isEmpty());
    QVERIFY(writePicture(m_dir.filePath(QStringLiteral("photo.png")), QSize(40, 30)));
    QVERIFY(MirvexTest::writeFile(m_dir.filePath(QStringLiteral("manual.pdf")), makePdf(2)));
}

// The frame of the test is gone by now, so the server can be dropped before the deferred deletions
// run. Forgetting the watchers keeps an unused dialog handler, with its references to dead locals,
// from answering a dialog of the next test.
void TestFrameSaving::cleanup()
{
    forgetWatchers();
    m_server.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives null as soon as a step fails, so callers must check the result before using it. Success
// means more than an open tab: the view already has its document, and annotations can be changed
// at once.
OfdChildFrame *TestFrameSaving::open(FrameWindow &shown, const QString &name, bool web)
{
    shown.top->resize(1000, 700);
    shown.top->show();
    if (!QTest::qWaitForWindowExposed(shown.top.get()))
        return nullptr;
    const QString path = m_dir.filePath(name);
    // An earlier row may have left a changed or read-only file under this name; it is removed so
    // that the copy starts equal to m_book.
    QFile::remove(path);
    if (!MirvexTest::writeFile(path, m_book))
        return nullptr;
    QString address = path;
    if (web) {
        // Replaces the server of an earlier call, so within one test only the last web document
        // opened has its server alive. The upload target sits on the same server, ready for saves
        // to an address.
        m_server.reset(new HttpTest::Server);
        m_server->route(("/docs/" + name).toUtf8(), HttpTest::Reply::ok(m_book, 2, 20));
        m_server->route("/up/target.ofd", HttpTest::Reply::ok("stored"));
        address = m_server->url(QStringLiteral("/docs/") + name);
    }
    if (!shown.frame->openFile(address))
        return nullptr;
    auto *window = qobject_cast<OfdChildFrame *>(shown.frame->activeMdiChild());
    if (!window)
        return nullptr;
    // A downloaded document reaches the view once it has all arrived.
    const bool loaded = QTest::qWaitFor([window]() { return window->getView()->getDoc() != nullptr; }, 30000);
    return loaded ? window : nullptr;
}

// The column written says where the bytes must end up, and an empty text means nowhere. For Ctrl+S
// the result tells whether a change was saved, so the unchanged row expects false, while saving an
// unchanged document under its own name returns true without writing.
void TestFrameSaving::saving_data()
{
    QTest::addColumn<bool>("web");
    QTest::addColumn<QString>("target"); // "": plain save (Ctrl+S)
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("written"); // "own", "target", "upload", "dialog" or ""
    QTest::addColumn<QStringList>("messages");
    const QStringList none;
    QTest::newRow("local, Ctrl+S, changed") << false << QString() << true << true << "own" << none;
    QTest::newRow("local, Ctrl+S, unchanged: nothing") << false << QString() << false << false << "" << none;
    QTest::newRow("local as itself, unchanged: nothing") << false << "same" << false << true << "" << none;
    QTest::newRow("local as itself, changed") << false << "same" << true << true << "own" << none;
    QTest::newRow("local as itself by ./name, changed") << false << "relative" << true << true << "own" << none;
    QTest::newRow("local as another file") << false << "other" << true << true << "target" << none;
    QTest::newRow("local to a web address") << false << "web" << true << true << "upload" << none;
    QTest::newRow("web to a web address: refused") << true << "web" << true << false << ""
                                                   << QStringList{QStringLiteral("远程文档不能保存！")};
    QTest::newRow("web as a local file") << true << "other" << true << true << "target" << none;
    QTest::newRow("web, Ctrl+S: named, then uploaded") << true << QString() << true << true << "dialog" << none;
}

void TestFrameSaving::saving()
{
    QFETCH(bool, web);
    QFETCH(QString, target);
    QFETCH(bool, changed);
    QFETCH(bool, result);
    QFETCH(QString, written);
    QFETCH(QStringList, messages);
    FrameWindow shown;
    OfdChildFrame *window = open(shown, QStringLiteral("origin.ofd"), web);
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    const QString own = m_dir.filePath(QStringLiteral("origin.ofd"));
    const QString other = m_dir.filePath(QStringLiteral("target.ofd"));
    const QString named = m_dir.filePath(QStringLiteral("named.ofd"));
    // Both possible targets are removed first, so finding one afterwards proves that this row
    // wrote it.
    QFile::remove(other);
    QFile::remove(named);
    if (changed)
        QVERIFY(doc->getAnnotManager()->deleteAnnot(kInRectangle, 1));

    BoxCatcher boxes;
    bool saved = false;
    if (target.isEmpty()) {
        // Only where a dialog comes: a watcher left waiting would answer a
        // later test's dialog with this test's gone locals.
        if (written == QLatin1String("dialog")) {
            onFileDialog([&named](QFileDialog *dialog) {
                dialog->selectFile(named);
                QMetaObject::invokeMethod(dialog, "accept");
            });
        }
        // Key presses reach a shortcut only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(shown.top.get()));
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        // A key press returns nothing, so success is read from the document: it had a change and
        // is no longer marked as modified.
        saved = changed && !doc->isDocModifyed();
    } else {
        // "./origin.ofd" has a meaning only relative to the current folder. The old folder is
        // restored right after the save and before any check, because a failed check leaves the
        // function at once.
        const QString savedCurrent = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        QString path = other;
        // Without a match path stays at other, which is what the "other" rows want.
        if (target == QLatin1String("same"))
            path = own;
        else if (target == QLatin1String("relative"))
            path = QStringLiteral("./origin.ofd");
        else if (target == QLatin1String("web"))
            path = m_server ? m_server->url(QStringLiteral("/up/target.ofd")) : QString();
        // Empty only in the row that sends a local document to an address, as open() made no
        // server there.
        if (path.isEmpty()) {
            // A local document uploads to a server of its own.
            m_server.reset(new HttpTest::Server);
            m_server->route("/up/target.ofd", HttpTest::Reply::ok("stored"));
            path = m_server->url(QStringLiteral("/up/target.ofd"));
        }
        saved = shown.frame->saveFile(path);
        QDir::setCurrent(savedCurrent);
    }
    QCOMPARE(saved, result);
    // A box may come after the save call has returned, so the texts are waited for. With an empty
    // expected list the wait ends immediately.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, messages, 30000);
    // The origin file is never removed, whatever happens.
    QVERIFY(QFileInfo::exists(own));
    // Checks both directions: the origin file differs from the fixture exactly when the row says
    // it was written. A save to another name or to the web must leave it alone.
    QCOMPARE(MirvexTest::readFile(own) != m_book, written == QLatin1String("own"));
    QCOMPARE(QFileInfo::exists(other), written == QLatin1String("target"));
    if (written == QLatin1String("target"))
        QCOMPARE(annotationsIn(other), 0);
    // The upload may still be on its way when saveFile returns true, so the request is waited for.
    if (written == QLatin1String("upload"))
        QTRY_VERIFY_WITH_TIMEOUT(postedTo(*m_server, "/up/target.ofd"), 30000);
    // Saving a web document with Ctrl+S has two effects: the local file chosen in the dialog, and
    // an upload to the address the document came from. The tab's changed mark must be gone after
    // both.
    if (written == QLatin1String("dialog")) {
        QCOMPARE(annotationsIn(named), 0);
        QTRY_VERIFY_WITH_TIMEOUT(postedTo(*m_server, "/docs/origin.ofd"), 30000);
        QCOMPARE(shown.tabs()->findItem(window)->getChanged(), false);
    }
}

// The column why holds what follows the path in the box. The first row reuses a file open in
// another tab, the second a pipe that the test makes itself.
void TestFrameSaving::refusedWriteLeavesTheTargetAsItWas_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("why"); // after the file's name; empty: the name alone
    QTest::newRow("the file another tab shows") << "first.ofd" << QString();
    QTest::newRow("a FIFO") << "pipe.ofd" << ": 不是普通文件";
}

// A save-as that cannot write its target: the box says so with the error
// icon, names the file and gives the engine's reason; the target keeps
// what it held and the document its changes.
void TestFrameSaving::refusedWriteLeavesTheTargetAsItWas()
{
    QFETCH(QString, target);
    QFETCH(QString, why);
    FrameWindow shown;
    BoxCatcher boxes;
    OfdChildFrame *first = open(shown, QStringLiteral("first.ofd"), false);
    QVERIFY(first);
    // Opened last and therefore the active document, which is the one saveFile writes.
    OfdChildFrame *second = open(shown, QStringLiteral("second.ofd"), false);
    QVERIFY(second);
    const QString path = m_dir.filePath(target);
    // True only in the FIFO row, since first.ofd was put there by open(). The pipe is made
    // directly because Qt has no call for it.
    if (!QFileInfo::exists(path))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const QFileInfo before(path);
    // Only a regular file is read, as reading a pipe without a writer would block the test.
    const QByteArray bytes = before.isFile() ? MirvexTest::readFile(path) : QByteArray();
    QVERIFY(second->getDoc()->getAnnotManager()->deleteAnnot(kInRectangle, 1));
    QVERIFY(!shown.frame->saveFile(path));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{QStringLiteral("保存失败！\n") + path + why}, 30000);
    QCOMPARE(boxes.icons, QList<int>{int(MXMessageBox::Error)});
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("错误")});
    // A new QFileInfo, because an object that has been asked once may answer from its cache.
    const QFileInfo after(path);
    QCOMPARE(after.isFile(), before.isFile());
    if (after.isFile())
        QCOMPARE(MirvexTest::readFile(path), bytes);
    // The failed save must not clear the mark, or the change could be lost on closing without a
    // question.
    QVERIFY(second->getDoc()->isDocModifyed());
    // The pipe goes, because m_dir is shared with the tests that follow.
    if (!after.isFile())
        QFile::remove(path);
}

// Two places crossed with two answers, so a fault in one of the roads cannot hide behind the
// other.
void TestFrameSaving::readOnlyTargetNeedsConsent_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("answer");
    QTest::newRow("in place, declined") << true << int(MXMessageBox::No);
    QTest::newRow("in place, agreed") << true << int(MXMessageBox::Yes);
    QTest::newRow("as another file, declined") << false << int(MXMessageBox::No);
    QTest::newRow("as another file, agreed") << false << int(MXMessageBox::Yes);
}

// A read-only file is written over only after the user said so, and a
// refusal is no failure to report.
void TestFrameSaving::readOnlyTargetNeedsConsent()
{
    QFETCH(bool, inPlace);
    QFETCH(int, answer);
    FrameWindow shown;
    OfdChildFrame *window = open(shown, QStringLiteral("locked.ofd"), false);
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    const QString target = inPlace ? m_dir.filePath(QStringLiteral("locked.ofd"))
                                   : m_dir.filePath(QStringLiteral("locked-copy.ofd"));
    // For the other target a file must already be there, since only an existing file can be
    // read-only. Its bytes differ from any OFD, so an overwrite shows at once.
    if (!inPlace) {
        QFile::remove(target);
        QVERIFY(MirvexTest::writeFile(target, "older bytes"));
    }
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Set after the document is open, so the lock plays no part in the loading and touches only
    // the save.
    QVERIFY(QFile::setPermissions(target, readOnly));
    const QByteArray before = MirvexTest::readFile(target);
    QVERIFY(doc->getAnnotManager()->deleteAnnot(kInRectangle, 1));

    // Unlike the plain catcher, this one is given the answer to press, so the question can be
    // declined or agreed to.
    BoxAnswerer boxes({answer});
    // Saving in place goes through the window, saving elsewhere through the frame; both must ask
    // the same question.
    const bool saved = inPlace ? window->save() : shown.frame->saveFile(target);
    const bool agreed = answer == MXMessageBox::Yes;
    QCOMPARE(saved, agreed);
    // Exactly one box in either case: the question itself, with no failure message after a "No".
    MX_COMPARE_TEXT_COUNT(boxes.texts, 1);
    QVERIFY2(boxes.texts.first().contains(QStringLiteral("只读")), qPrintable(boxes.texts.first()));
    QCOMPARE(MirvexTest::readFile(target) != before, agreed);
    // Declining leaves the document modified, so the user can still save it elsewhere; agreeing
    // clears the mark.
    QCOMPARE(doc->isDocModifyed(), !agreed);
    // The file keeps its mode either way.
    QCOMPARE(QFile::permissions(target) & QFileDevice::WriteOwner, QFileDevice::Permissions());
    // Gives the owner write access back, so that no locked file stays in the shared folder.
    QFile::setPermissions(target, readOnly | QFileDevice::WriteOwner);
}

void TestFrameSaving::saveAsRefusesPdfBeforeAnyDialog()
{
    FrameWindow shown;
    shown.top->show();
    QVERIFY(shown.frame->openFile(m_dir.filePath(QStringLiteral("manual.pdf"))));
    QVERIFY(qobject_cast<PdfChildFrame *>(shown.frame->activeMdiChild()));
    bool asked = false;
    // The handler is there although no dialog is expected. If one came, it would be rejected at
    // once instead of holding the test, and asked would show it.
    onFileDialog([&asked](QFileDialog *dialog) {
        asked = true;
        dialog->reject();
    });
    QVERIFY(!shown.frame->saveFileAs());
    QVERIFY(!asked);
}

namespace {

// The paths of the recent-file list, newest first.
QStringList recentPaths()
{
    // Goes through the manager on each call, so the lists taken before and after a save are
    // independent snapshots.
    MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
    QStringList paths;
    for (int i = 0; i < recent->count(); ++i)
        paths << recent->at(i).pathname;
    return paths;
}

} // namespace

void TestFrameSaving::recentListFollowsSaveAs()
{
    FrameWindow shown;
    OfdChildFrame *window = open(shown, QStringLiteral("listed.ofd"), false);
    QVERIFY(window);
    const QString own = m_dir.filePath(QStringLiteral("listed.ofd"));
    const QString other = m_dir.filePath(QStringLiteral("renamed.ofd"));
    QFile::remove(other);
    // value(0) gives an empty text for an empty list, where at(0) would not be allowed, so a
    // missing entry fails the comparison in an orderly way.
    QCOMPARE(recentPaths().value(0), own);
    QVERIFY(shown.frame->saveFile(other));
    QCOMPARE(recentPaths().value(0), other);
    // The new name takes the place of the old one: after the save the list must not show both.
    QVERIFY(!recentPaths().contains(own));
    QCOMPARE(MXGlobalManager::instance()->recentFileManager()->at(0).type, QStringLiteral("ofd"));
    // Saved as itself again: the list stays as it is.
    const QStringList before = recentPaths();
    QVERIFY(shown.frame->saveFile(other));
    QCOMPARE(recentPaths(), before);
}

// A document opened from an address and saved to a local file (另存为, or
// Ctrl+S, which asks for the local name first): the local file heads the
// recent list, as any document saved under a new name does.
void TestFrameSaving::webDocumentSavedLocallyIsListed_data()
{
    // Both roads must end with the same list, although one goes through the frame and the other
    // through a key press and a dialog.
    QTest::addColumn<bool>("ctrlS");
    QTest::newRow("另存为") << false;
    QTest::newRow("Ctrl+S") << true;
}

void TestFrameSaving::webDocumentSavedLocallyIsListed()
{
    QFETCH(bool, ctrlS);
    FrameWindow shown;
    OfdChildFrame *window = open(shown, QStringLiteral("cloud.ofd"), true);
    QVERIFY(window);
    const QString local = m_dir.filePath(QStringLiteral("cloud-local.ofd"));
    // The wait below asks whether this file exists, so a copy left by the previous row would end
    // it too early.
    QFile::remove(local);
    QVERIFY(window->getDoc()->getAnnotManager()->deleteAnnot(kInRectangle, 1));
    BoxCatcher boxes;
    if (ctrlS) {
        // Only Ctrl+S brings a dialog. A handler set on the other road would stay unused.
        onFileDialog([&local](QFileDialog *dialog) {
            dialog->selectFile(local);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QVERIFY(QTest::qWaitForWindowActive(shown.top.get()));
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    } else {
        QVERIFY(shown.frame->saveFile(local));
    }
    // On both roads the file is waited for before the list is read, since the list is to follow a
    // save that has been written.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(local), 30000);
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QStringLiteral(" | "))));
    QCOMPARE(recentPaths().value(0), local);
    QCOMPARE(MXGlobalManager::instance()->recentFileManager()->at(0).type, QStringLiteral("ofd"));
}

void TestFrameSaving::pluginDocumentsStayOutOfTheRecentList()
{
    // This test does without FrameWindow, because the frame needs true as its second argument. The
    // library and the theme are therefore set up by hand, before the first widget.
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    QMainWindow host(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto *frame = new MXFrame(&host, true);
    host.setCentralWidget(frame);
    // As the frame has loaded it.
    const QStringList before = recentPaths();
    host.resize(1000, 700);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QString path = m_dir.filePath(QStringLiteral("page.ofd"));
    QVERIFY(MirvexTest::writeFile(path, m_book));
    QVERIFY(frame->openFile(path));
    QVERIFY(frame->openFile(m_dir.filePath(QStringLiteral("photo.png"))));
    // The window is found by its path because the picture opened after it is now the current tab.
    auto *window = qobject_cast<OfdChildFrame *>(frame->findChildFrame(path));
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->getView()->getDoc() != nullptr, 30000);
    // The save below acts on the active document, and the picture is none, so the OFD window is
    // made active first.
    frame->setActiveSubWindow(window);
    const QString copy = m_dir.filePath(QStringLiteral("page copy.ofd"));
    QFile::remove(copy);
    QVERIFY(frame->saveFile(copy));
    // Three things could have changed the list by now: opening a document, opening a picture and
    // saving under a new name. None may.
    QCOMPARE(recentPaths(), before);
    // Deleted by hand while the host still exists. If a check fails earlier, the host deletes the
    // frame as its child.
    delete frame;
}

// sent is the file name the server should receive, which is the last part of name: "a/b" becomes
// "b" and "../x" becomes "x". A name with no such part is refused before anything is sent.
void TestFrameSaving::officeServer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("sent"); // empty: refused
    QTest::newRow("../x stays in its folder") << QStringLiteral("../x") << QByteArray("x");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("a/b") << QStringLiteral("a/b") << QByteArray("b");
    QTest::newRow("报告.ofd") << QStringLiteral("报告.ofd") << QStringLiteral("报告.ofd").toUtf8();
}

void TestFrameSaving::officeServer()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, sent);
    FrameWindow shown;
    OfdChildFrame *window = open(shown, QStringLiteral("office.ofd"), true);
    QVERIFY(window);
    m_server->route("/office", HttpTest::Reply::ok("ok"));
    const QString office = m_server->url(QStringLiteral("/office"));
    // Remembered because the upload goes out under another name, and the document must not take
    // that name over.
    const QString own = window->getDoc()->fileName();
    const bool started = shown.frame->saveFileToOfficeServer(name, office);
    // The window stays on its own document, whatever the upload does.
    QCOMPARE(window->getDoc()->fileName(), own);
    // The return value only says that the upload was started; whether it arrives is checked
    // further down.
    QCOMPARE(started, !sent.isEmpty());
    if (sent.isEmpty())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(postedTo(*m_server, "/office"), 30000);
    QByteArray fileName;
    // The same server also delivered the document, so requests are filtered by target. Of each
    // matching request the headers of the part named FileData are kept, as they carry the file
    // name.
    for (const HttpTest::Request &request : m_server->requests()) {
        if (request.target.startsWith("/office")) {
            for (const HttpTest::Part &part : HttpTest::multipartParts(request)) {
                if (part.headers.contains("name=\"FileData\""))
                    fileName = part.headers;
            }
        }
    }
    // The closing quote is part of the comparison, so for "x" neither a longer name nor one with a
    // folder in front would pass. The headers are printed on failure.
    QVERIFY2(fileName.contains("filename=\"" + sent + "\""), fileName.constData());
    // Nothing was written beside the folder the document came from.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("x"))));
    // A later save still has a document to write.
    QCOMPARE(window->getDoc()->fileName(), own);
    // Writes the document once more, to show that the upload left it complete and usable.
    const QString later = m_dir.filePath(QStringLiteral("later.ofd"));
    QVERIFY(window->saveAs(later));
    QVERIFY(QFileInfo(later).size() > 0);
}

void TestFrameSaving::officeServerFromALocalDocumentSendsNothing()
{
    FrameWindow shown;
    OfdChildFrame *window = open(shown, QStringLiteral("local.ofd"), false);
    QVERIFY(window);
    // A server of the test's own, since open() starts none for a local document. It has the route,
    // so an upload sent by mistake would be answered and recorded.
    HttpTest::Server server;
    server.route("/office", HttpTest::Reply::ok("ok"));
    QVERIFY(window->getDoc()->getAnnotManager()->deleteAnnot(kInRectangle, 1));
    // The window's own save hook takes the address: a local document is
    // saved where it is.
    QVERIFY(shown.frame->saveFileToOfficeServer(QStringLiteral("x.ofd"), server.url(QStringLiteral("/office"))));
    // Reading 0 annotations from the file shows that the change was written to the document's own
    // place.
    QCOMPARE(annotationsIn(m_dir.filePath(QStringLiteral("local.ofd"))), 0);
    // Gives a connection that might have been started the chance to reach the server before its
    // requests are counted.
    QCoreApplication::processEvents();
    QVERIFY(server.requests().isEmpty());
}

void TestFrameSaving::tabMenuEntries()
{
    FrameWindow shown;
    BoxCatcher boxes;
    QVERIFY(open(shown, QStringLiteral("one.ofd"), false));
    const QStringList closing{QStringLiteral("关闭"), QStringLiteral("关闭所有")};
    const QStringList copying{QStringLiteral("复制文件名"), QStringLiteral("复制文件路径"), QStringLiteral("打开所在路径"),
        QStringLiteral("添加至收藏夹")};
    // The menu belongs to the caller, so each one is held by the pointer and deleted when the next
    // replaces it.
    std::unique_ptr<QMenu> menu(shown.frame->makeTabMenu(0));
    // With a single tab there is nothing to group, so the entries closing other tabs are absent.
    QCOMPARE(entriesOf(menu.get()), copying + closing);

    QVERIFY(shown.frame->openFile(m_dir.filePath(QStringLiteral("photo.png"))));
    QVERIFY(open(shown, QStringLiteral("three.ofd"), false));
    // Three tabs: picture in the middle.
    menu.reset(shown.frame->makeTabMenu(1));
    // The picture is no document and so has no entries for copying. In the middle of three it has
    // neighbours on both sides, which brings in the right and the left group.
    const QStringList allClosing = closing + QStringList{QStringLiteral("关闭其他"), QStringLiteral("关闭右侧其他"), QStringLiteral("关闭左侧其他")};
    QCOMPARE(entriesOf(menu.get()), allClosing);
    menu.reset(shown.frame->makeTabMenu(0));
    const QStringList first = copying + closing + QStringList{QStringLiteral("关闭其他"), QStringLiteral("关闭右侧其他")};
    QCOMPARE(entriesOf(menu.get()), first);
    menu.reset(shown.frame->makeTabMenu(2));
    // The last tab has nothing to its right, so only the left group is offered; the first tab
    // above is the mirror case.
    const QStringList last = copying + closing + QStringList{QStringLiteral("关闭其他"), QStringLiteral("关闭左侧其他")};
    QCOMPARE(entriesOf(menu.get()), last);

    // A document of the cloud list: only the close entries.
    auto *cloud = new OfdChildFrame(shown.frame, true);
    const QString cloudPath = m_dir.filePath(QStringLiteral("cloud.ofd"));
    QVERIFY(MirvexTest::writeFile(cloudPath, m_book));
    QVERIFY(cloud->loadFile(cloudPath));
    // The window was made and loaded by hand, so it has to be put into the stack and the tab bar
    // here. It becomes tab 3, the last, which is why no right group is expected.
    QVERIFY(shown.frame->initFrameAndBar(cloud, cloudPath, QStringLiteral("ofd")));
    menu.reset(shown.frame->makeTabMenu(3));
    const QStringList cloudEntries = closing + QStringList{QStringLiteral("关闭其他"), QStringLiteral("关闭左侧其他")};
    QCOMPARE(entriesOf(menu.get()), cloudEntries);
    QVERIFY(boxes.texts.isEmpty());
}

void TestFrameSaving::tabMenuCopiesAndOpensTheFolder()
{
    FrameWindow shown;
    QVERIFY(open(shown, QStringLiteral("copied.ofd"), false));
    const QString path = m_dir.filePath(QStringLiteral("copied.ofd"));
    std::unique_ptr<QMenu> menu(shown.frame->makeTabMenu(0));
    choose(menu.get(), QStringLiteral("复制文件名"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copied.ofd"));
    choose(menu.get(), QStringLiteral("复制文件路径"));
    // The path as this system writes it: no slash turned around.
    QCOMPARE(QApplication::clipboard()->text(), QDir::toNativeSeparators(path));
    // Holds where the native separator is the slash; together with the check before, it shows that
    // the path is copied unchanged.
    QCOMPARE(QApplication::clipboard()->text(), path);
    UrlCatcher catcher;
    // From here on file addresses go to the catcher and no file manager is started. The handler is
    // removed before the check below, as that may leave the function while the catcher is a local
    // about to die.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    choose(menu.get(), QStringLiteral("打开所在路径"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The address is that of the folder, not of the file in it.
    QCOMPARE(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(m_dir.path())}));
}

void TestFrameSaving::tabMenuWithOrWithoutTheHomePage_data()
{
    QTest::addColumn<bool>("home");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("grouped"); // the entries closing groups of tabs
    const QString others = QStringLiteral("关闭其他");
    const QString right = QStringLiteral("关闭右侧其他");
    const QString left = QStringLiteral("关闭左侧其他");
    // The same four layouts run with and without the home page, eight rows in all, and the
    // expected entries do not depend on it.
    for (bool home : {false, true}) {
        const char *with = home ? "home page built" : "started with files";
        QTest::addRow("%s, one tab", with) << home << 1 << 0 << QStringList();
        QTest::addRow("%s, first of two", with) << home << 2 << 0 << QStringList{others, right};
        QTest::addRow("%s, last of two", with) << home << 2 << 1 << QStringList{others, left};
        QTest::addRow("%s, middle of three", with) << home << 3 << 1 << QStringList{others, right, left};
    }
}

void TestFrameSaving::tabMenuWithOrWithoutTheHomePage()
{
    QFETCH(bool, home);
    QFETCH(int, tabs);
    QFETCH(int, index);
    QFETCH(QStringList, grouped);
    // Files named on the command line open before the event loop runs: the
    // home page is then never built until the user goes there.
    FrameWindow shown;
    QList<QWidget *> windows;
    for (int i = 0; i < tabs; ++i) {
        const QString path = m_dir.filePath(QStringLiteral("start%1.ofd").arg(i));
        QVERIFY(MirvexTest::writeFile(path, m_book));
        QVERIFY(shown.frame->openFile(path));
        // The windows are remembered in tab order, so that the one left at the end can be
        // recognised.
        windows << shown.window(i);
    }
    // Asking for the home page is what builds it here, after the documents are already open.
    if (home)
        QVERIFY(shown.frame->getHome());
    shown.top->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.top.get()));
    QCOMPARE(shown.tabCount(), tabs);
    // The home page sits in the stack but has no tab: three tabs with it make a stack of 4. Code
    // that takes a tab's index for a place in the stack, or compares the two counts, goes wrong in
    // just these rows.
    QCOMPARE(shown.frame->frameStack()->count(), tabs + (home ? 1 : 0));

    const QStringList copying{QStringLiteral("复制文件名"), QStringLiteral("复制文件路径"), QStringLiteral("打开所在路径"),
        QStringLiteral("添加至收藏夹")};
    const QStringList closing{QStringLiteral("关闭"), QStringLiteral("关闭所有")};
    std::unique_ptr<QMenu> menu(shown.frame->makeTabMenu(index));
    QCOMPARE(entriesOf(menu.get()), copying + closing + grouped);
    // A single tab offers no entry for closing others, so there is nothing left to try.
    if (tabs < 2)
        return;
    // The entries act on the tabs they name.
    choose(menu.get(), QStringLiteral("关闭其他"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(shown.tabCount(), 1);
    // The tab the menu was made for must survive, whichever position it had.
    QCOMPARE(shown.window(0), windows.at(index));
}

void TestFrameSaving::closeOthersGoesPastATabThatRefuses()
{
    FrameWindow shown;
    // With this off, closing a changed document asks the user instead of saving by itself.
    shown.frame->getSetting()->IsSaveDocBeforeClose = false;
    QList<OfdChildFrame *> windows;
    for (const char *name : {"t1.ofd", "t2.ofd", "t3.ofd", "t4.ofd"}) {
        OfdChildFrame *window = open(shown, QLatin1String(name), false);
        QVERIFY(window);
        windows << window;
    }
    // The first has changes and asks before it goes.
    QVERIFY(windows[0]->getDoc()->getAnnotManager()->deleteAnnot(kInRectangle, 1));
    // Made for t3. Of the others t1 refuses, and t2 and t4 must still go, although one comes right
    // after the refusal and the other lies beyond the kept tab.
    std::unique_ptr<QMenu> menu(shown.frame->makeTabMenu(2));
    choose(menu.get(), QStringLiteral("关闭其他"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(shown.tabCount(), 2);
    // Pointers are compared, so it is certain that t1 and t3 are the two that stayed, in their old
    // order.
    QCOMPARE(shown.window(0), windows[0]);
    QCOMPARE(shown.window(1), windows[2]);
}

// The user adds a bookmark low on page 1 ("+" in the bookmark view) and,
// its name still being typed, saves, saves as or closes: the row the list
// shows is a bookmark of the file written, under the name typed so far (the
// offered one when the editor was emptied), and the tab is left unchanged.
void TestFrameSaving::bookmarkStillBeingNamedIsSaved_data()
{
    // typed is what the user enters and saved the name expected in the file. They differ only
    // where the editor was emptied, and there the offered name counts.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("Ctrl+S") << "ctrl+s" << QStringLiteral("低处的书签") << QStringLiteral("低处的书签");
    QTest::newRow("Ctrl+S, the name erased") << "ctrl+s" << QString() << QStringLiteral("无标题1");
    QTest::newRow("save as") << "save as" << QStringLiteral("另存的书签") << QStringLiteral("另存的书签");
    QTest::newRow("close, saved on the way") << "close" << QStringLiteral("关闭前") << QStringLiteral("关闭前");
}

void TestFrameSaving::bookmarkStillBeingNamedIsSaved()
{
    QFETCH(QString, how);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    // Outlives the frame: a fault may leave a question to its teardown.
    BoxCatcher boxes;
    FrameWindow shown;
    // Makes closeFile write the change without a question; in the "close" row a box would
    // therefore be an error.
    shown.frame->getSetting()->IsSaveDocBeforeClose = true;
    OfdChildFrame *window = open(shown, QStringLiteral("marks.ofd"), false);
    QVERIFY(window);
    const QString own = m_dir.filePath(QStringLiteral("marks.ofd"));
    const QString other = m_dir.filePath(QStringLiteral("marks-as.ofd"));
    QFile::remove(other);
    // The starting point: without bookmarks in the file, the single one found at the end must come
    // from this test.
    QCOMPARE(bookmarksIn(own), QStringList());

    // The view is built by the click, so builtView is asked only afterwards. Both use the same
    // index.
    window->naviPanel()->on_toolbar_clicked(2);
    auto *marks = qobject_cast<MXBookMarkView *>(window->naviPanel()->builtView(2));
    QVERIFY(marks);
    QTRY_VERIFY_WITH_TIMEOUT(marks->isVisible(), 30000);
    MXDocViewScene *view = window->getView();
    const QRect page = view->getPageArea(1);
    // Turned down with the wheel into the lower half of page 1.
    QWidget *port = view->viewport();
    const QPointF at(port->width() / 2.0, port->height() / 2.0);
    // A step of -120 is one notch of the wheel downwards. For a page from 1000 with height 1000
    // the loop runs until the bar reaches 1600, which is past the middle at 1499. The limit of 200
    // turns keeps a view that does not scroll from looping for ever.
    for (int turns = 0; turns < 200 && view->verticalScrollBar()->value() < page.top() + page.height() * 3 / 5;
         ++turns) {
        QWheelEvent turn(at, port->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &turn);
        QCoreApplication::processEvents();
    }
    QVERIFY(view->verticalScrollBar()->value() > page.center().y());
    // Together with the check before, this places the view in the lower half of page index 1 and
    // not already on the next page.
    QCOMPARE(view->firstPageNo(), 1);

    QVERIFY(QTest::qWaitForWindowActive(shown.top.get()));
    QTest::mouseClick(marks->addButton(), Qt::LeftButton);
    QVERIFY(marks->editor());
    // The keys below are sent to the editor, and the name counts as "still being typed" only while
    // it has the focus.
    QTRY_VERIFY_WITH_TIMEOUT(marks->editor()->hasFocus(), 30000);
    // One press empties the field only if the offered name is selected as a whole; the comparison
    // with typed below would show leftover characters.
    QTest::keyClick(marks->editor(), Qt::Key_Backspace);
    // Chinese arrives as an input method's commit.
    if (!typed.isEmpty()) {
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QApplication::sendEvent(marks->editor(), &commit);
    }
    QCOMPARE(marks->editor()->text(), typed);

    QString written = own;
    if (how == QLatin1String("ctrl+s")) {
        // Sent to the editor and not to the window: the shortcut has to work while the cursor is
        // in the name.
        QTest::keyClick(marks->editor(), Qt::Key_S, Qt::ControlModifier);
    } else if (how == QLatin1String("save as")) {
        QVERIFY(shown.frame->saveFile(other));
        written = other;
    } else {
        // Closing has to finish the name first and then save, as the bookmark would otherwise be
        // missing from the file.
        QVERIFY(shown.frame->closeFile());
        QCOMPARE(shown.tabCount(), 0);
    }
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QStringLiteral(" | "))));
    // Read from the file by a separate document, so a name that stands only in the list on screen
    // does not count.
    QCOMPARE(bookmarksIn(written), QStringList{saved});
    // After closing, the window and its bookmark view are on their way out and must not be
    // touched. In the other cases the save has to end the editing and leave list, document and tab
    // in agreement.
    if (how != QLatin1String("close")) {
        QVERIFY(!marks->editor());
        QCOMPARE(marks->tree()->topLevelItem(0)->text(0), saved);
        QCOMPARE(window->getDoc()->isDocModifyed(), false);
        QCOMPARE(shown.tabs()->findItem(window)->getChanged(), false);
    }
}

QTEST_MAIN(TestFrameSaving)
#include "tst_framesaving.moc"
