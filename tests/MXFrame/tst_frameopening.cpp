// The main frame's roads to a tab: the window a local file gets by its first
// bytes or suffix, refusals and their words, tabs found again, documents
// the registry holds, web addresses served by a local server, drops and
// closing; and the library state that the frames of a process share.

#include "httptestserver.h"
#include "mainframetest.h"
#include "specialfiles.h"

#include "ImageChildFrame.h"
#include "ImageViewScene.h"
#include "MXDocManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXGlobalManager.h"
#include "MXRecentFileManager.h"
#include "MXTitleBarTabItem.h"
#include "OfdChildFrame.h"
#include "PdfChildFrame.h"

#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace MainFrameTest;

// Each slot sends a frame down one road to a tab and then reads back what came of it: tab count,
// window class, message boxes, recent list or registry. Qt runs a slot once per row of its _data
// companion. The frames are built afresh in each run, while the files in m_dir are written once by
// initTestCase and shared, so a test that altered one would change what later tests see.
class TestFrameOpening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void localFileGoesToItsWindow_data();
    void localFileGoesToItsWindow();
    void specialFileIsRefusedAtOnce_data();
    void specialFileIsRefusedAtOnce();
    void windowsAreBornInTheStack_data();
    void windowsAreBornInTheStack();
    void shownDocumentIsActivatedAgain();
    void otherDocIndexOpensSecondWindow();
    void documentHeldByRegistryIsRefused();
    void brokenDocumentIsReportedOnce();
    void documentOpenedAheadOpensAsAlways_data();
    void documentOpenedAheadOpensAsAlways();
    void webAddressGoesToItsWindow_data();
    void webAddressGoesToItsWindow();
    void webAddressWithoutDocumentIsRefused();
    void dropsOpenLocalFilesInOrder();
    void openDialogOpensTheChosenFiles();
    void cancelledOpenDialogChangesNothing();
    void closeFileClosesOnlyDocumentTabs();
    void lastFrameTakesTheLibrariesAlong();

private:
    // The name is only joined to the folder, with no check that the file exists; the "missing.ofd"
    // rows rely on that.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Removed with its contents when the test object is destroyed. It also serves as HOME, so
    // settings looked up through that variable land here too.
    QTemporaryDir m_dir;
};

void TestFrameOpening::initTestCase()
{
    // Must come before the first frame is built, so that nothing looked up through HOME has been
    // read from the real account.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    const QByteArray ofd = MirvexTest::makeOfdBook(3);
    const QByteArray pdf = makePdf(2);
    QVERIFY(MirvexTest::writeFile(path("book.ofd"), ofd));
    QVERIFY(MirvexTest::writeFile(path("manual.PDF"), pdf));
    // This file and the next hold the same bytes as manual.PDF and book.ofd under the opposite
    // suffix, so a wrong window class in their rows can only come from trusting the name.
    QVERIFY(MirvexTest::writeFile(path("pdf-inside.ofd"), pdf));
    QVERIFY(MirvexTest::writeFile(path("ofd-inside.pdf"), ofd));
    QVERIFY(MirvexTest::writeFile(path("100%.ofd"), ofd));
    // The literal is split after \x04 because a hex escape swallows the hex digits that follow it,
    // and "123456" would become part of the escape. The length 10 is the 4 signature bytes plus
    // the 6 digits.
    QVERIFY(MirvexTest::writeFile(path("ten.ofd"), QByteArray("PK\x03\x04" "123456", 10)));
    QVERIFY(MirvexTest::writeFile(path("notes.ofd"), "These are notes, not a document."));
    QVERIFY(MirvexTest::writeFile(path("broken.ofd"), "PK\x03\x04 but no archive follows"));
    // The first half keeps the ZIP signature but loses the archive's directory, which stands at
    // the end. The file therefore looks like an OFD by its first bytes and fails only when it is
    // really opened.
    QVERIFY(MirvexTest::writeFile(path("cut.ofd"), ofd.left(ofd.size() / 2)));
    QVERIFY(writePicture(path("photo.JPG"), QSize(40, 30)));
    QVERIFY(writePicture(path("photo.jpeg"), QSize(40, 30)));
}

// Qt calls this after each data row, when the frame on the test function's stack is already gone.
// The null receiver delivers the deferred deletions of all objects, so the next row does not meet
// a document still registered from this one.
void TestFrameOpening::cleanup()
{
    // Documents closed by the windows leave the registry once control is
    // back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An empty window means the file must be refused, and an empty box means no message may appear.
// The text <path> in a box stands for the full path, which the test puts in.
void TestFrameOpening::localFileGoesToItsWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");

    QTest::newRow("OFD") << "book.ofd" << "OfdChildFrame" << QString();
    QTest::newRow("PDF named in capitals") << "manual.PDF" << "PdfChildFrame" << QString();
    QTest::newRow("PDF content named .ofd") << "pdf-inside.ofd" << "PdfChildFrame" << QString();
    QTest::newRow("OFD content named .pdf") << "ofd-inside.pdf" << "OfdChildFrame" << QString();
    QTest::newRow("percent sign in the name") << "100%.ofd" << "OfdChildFrame" << QString();
    QTest::newRow("picture named .JPG") << "photo.JPG" << "ImageChildFrame" << QString();
    // Each refusal names the file and says why, in Chinese.
    const QString unusable = QStringLiteral("\n文件已损坏，或不是可以打开的文档");
    // The same picture as photo.JPG, so the suffix alone makes the difference between this row and
    // the one above.
    QTest::newRow("picture named .jpeg refused")
        << "photo.jpeg" << QString() << QStringLiteral("打开 <path> 失败，请确认文档可用。") + unusable;
    QTest::newRow("OFD of only 10 bytes refused")
        << "ten.ofd" << QString() << QStringLiteral("打开 <path> 失败，请确认文档可用。") + unusable;
    QTest::newRow("text named .ofd refused")
        << "notes.ofd" << QString() << QStringLiteral("打开 <path> 失败，请确认文档可用。") + unusable;
    // The wording differs from the three refusals above: this file passes the look at its first
    // bytes and fails in the opening itself.
    QTest::newRow("OFD cut in half refused")
        << "cut.ofd" << QString() << QStringLiteral("文件打开失败\n<path>") + unusable;
    // The one refusal here without the added reason, since there is no content to judge.
    QTest::newRow("missing file") << "missing.ofd" << QString() << QStringLiteral("该文件不存在。\n<path>");
}

// Opens one file in a fresh frame and checks the return value, the boxes and their icons first, as
// these apply to both outcomes. The checks on the tab follow only where a window is expected.
void TestFrameOpening::localFileGoesToItsWindow()
{
    QFETCH(QString, name);
    QFETCH(QString, window);
    QFETCH(QString, box);
    FrameWindow shown;
    BoxCatcher boxes;
    // The spy records only what is emitted after it is made, so it has to exist before openFile.
    QSignalSpy opened(shown.frame, &MXFrame::OnOpen);

    const bool ok = shown.frame->openFile(path(name));
    QCOMPARE(ok, !window.isEmpty());
    // QString::replace changes box itself, so from here on it holds the finished text. The icon
    // check below only asks whether it is empty, which the replacement does not alter.
    QCOMPARE(boxes.take(), box.isEmpty() ? QStringList() : QStringList {box.replace(QLatin1String("<path>"), path(name))});
    // A failure shows the error picture, not the information one.
    QCOMPARE(boxes.icons, box.isEmpty() ? QList<int>() : QList<int>{int(MXMessageBox::Error)});
    // A refusal must leave no trace, neither a tab nor a signal. The test ends here because there
    // is no current window to ask.
    if (window.isEmpty()) {
        QCOMPARE(shown.tabCount(), 0);
        QCOMPARE(opened.count(), 0);
        return;
    }
    QCOMPARE(shown.tabCount(), 1);
    // The class name is compared as text so that a data row can carry it, and it is stricter than
    // a cast, which would also accept a derived class.
    QCOMPARE(shown.current()->metaObject()->className(), qPrintable(window));
    // Pictures are no document windows: no OnOpen, and the frame's active
    // document stays empty.
    const bool picture = window == QLatin1String("ImageChildFrame");
    QCOMPARE(opened.count(), picture ? 0 : 1);
    QCOMPARE(shown.frame->activeMdiChild() == nullptr, picture);
    QCOMPARE(shown.top->windowTitle(), name);
    // Index 0 is the newest entry. Pictures are held to this as well, although they emit no
    // OnOpen.
    QCOMPARE(MXGlobalManager::instance()->recentFileManager()->at(0).pathname, path(name));
}

// The kind decides what the test creates on disk and the name decides the suffix. The FIFO is
// tried under a document, a PDF and a picture suffix, so the refusal cannot depend on which window
// the name would lead to.
void TestFrameOpening::specialFileIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("road"); // "path": openFile(path); "dialog": the open dialog
    QTest::newRow("FIFO named .ofd") << "fifo" << "pipe.ofd" << "path";
    QTest::newRow("FIFO named .pdf") << "fifo" << "pipe.pdf" << "path";
    QTest::newRow("FIFO named .png") << "fifo" << "pipe.png" << "path";
    QTest::newRow("link to a FIFO") << "link to fifo" << "linked.ofd" << "path";
    QTest::newRow("FIFO chosen in the open dialog") << "fifo" << "chosen.ofd" << "dialog";
    QTest::newRow("link to a device") << "link to device" << "device.ofd" << "path";
    QTest::newRow("folder named .ofd") << "folder" << "folder.ofd" << "path";
}

// A FIFO given to the window, on the command line or in the open dialog,
// held the window: reading its first bytes waits for a writer.  Anything
// but a regular file gets the open failure, naming it, at once.
void TestFrameOpening::specialFileIsRefusedAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, road);
    // A folder of its own for each row keeps the special files out of m_dir, which the other tests
    // share.
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    // For a link the pipe gets a name beside it: linked.ofd points to linked.ofd.fifo. In the
    // other kinds both names are the same path.
    const QString fifo = kind == QLatin1String("link to fifo") ? file + QStringLiteral(".fifo") : file;
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(file));
    else if (kind == QLatin1String("link to device"))
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), file));
    else
        QVERIFY(MirvexTest::makeFifo(fifo));
    // QFile::link takes the target first and the name of the new link second.
    if (kind == QLatin1String("link to fifo"))
        QVERIFY(QFile::link(fifo, file));
    // The ending "fifo" matches both "fifo" and "link to fifo", but neither the device nor the
    // folder, so the rescue gets a path only where a pipe exists. After 60 seconds it lets a
    // waiting reader go, which turns a hang into a failed check.
    MirvexTest::FifoRescue rescue(kind.endsWith(QLatin1String("fifo")) ? QStringList {fifo} : QStringList(),
        std::chrono::seconds(60));

    FrameWindow shown;
    BoxCatcher boxes;
    bool ok = true;
    if (road == QLatin1String("dialog")) {
        // Set before openFile(), because the dialog runs inside that call. The field is found by
        // the object name Qt gives it in its own dialog, and accept is invoked by name because
        // QFileDialog keeps it protected.
        onFileDialog([&dir, &name](QFileDialog *dialog) {
            dialog->setDirectory(dir.path());
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        ok = shown.frame->openFile();
    } else {
        ok = shown.frame->openFile(file);
    }
    // Comes before the other checks, because a frame that waited may still refuse in the end with
    // the right words.
    QVERIFY2(!rescue.rescued(), "the window waited on the FIFO until it was given a writer");
    QVERIFY(!ok);
    // QString::arg fills both %1 marks with the same path, once in the opening sentence and once
    // before the reason. For a link this is the link's own name, not its target.
    QCOMPARE(boxes.take(),
        QStringList {QStringLiteral("打开 %1 失败，请确认文档可用。\n%1: 不是普通文件").arg(file)});
    QCOMPARE(shown.tabCount(), 0);
}

void TestFrameOpening::windowsAreBornInTheStack_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("OFD") << "book.ofd";
    QTest::newRow("PDF") << "manual.PDF";
    QTest::newRow("picture") << "photo.JPG";
}

// A window starts inside the stack instead of being moved there, and must
// still become a plain part of the main window, shown over the whole stack,
// with the page view's scroll bars in the view's own style.
void TestFrameOpening::windowsAreBornInTheStack()
{
    QFETCH(QString, name);
    FrameWindow shown;
    shown.top->resize(900, 700);
    shown.top->show();
    // The layout is settled only once the window is on screen; the geometry compared below would
    // mean nothing before that.
    QVERIFY(QTest::qWaitForWindowExposed(shown.top.get()));
    QVERIFY(shown.frame->openFile(path(name)));
    QWidget *window = shown.current();
    QCOMPARE(window->parentWidget(), shown.frame->frameStack());
    QVERIFY(!window->isWindow());
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 30000);
    // A child's geometry is relative to its parent and rect() starts at (0, 0), so equality means
    // the window covers the stack exactly.
    QCOMPARE(window->geometry(), shown.frame->frameStack()->rect());
    // Both origins are mapped to the top window, which shows that no offset creeps in on the way
    // up through the parents.
    QCOMPARE(window->mapTo(shown.top.get(), QPoint()),
        shown.frame->frameStack()->mapTo(shown.top.get(), QPoint()));
    // The picture window is no MXFixedChildFrame: the cast gives null, and the row ends without
    // the scroll bar checks.
    auto *fixed = qobject_cast<MXFixedChildFrame *>(window);
    if (!fixed)
        return;
    QScrollBar *across = fixed->getView()->horizontalScrollBar();
    QScrollBar *down = fixed->getView()->verticalScrollBar();
    // The size hint is asked instead of the size because it can be read even while a bar is hidden
    // or not laid out.
    QCOMPARE(across->sizeHint().height(), 12);
    QCOMPARE(down->sizeHint().width(), 12);
}

void TestFrameOpening::shownDocumentIsActivatedAgain()
{
    FrameWindow shown;
    BoxCatcher boxes;
    QVERIFY(shown.frame->openFile(path("book.ofd")));
    QVERIFY(shown.frame->openFile(path("photo.JPG")));
    // Kept as a pointer, so the later comparison proves that the same window came back and not a
    // new one in its place.
    QWidget *book = shown.window(0);
    QVERIFY(shown.frame->openFile(path("book.ofd")));
    QCOMPARE(shown.tabCount(), 2);
    QCOMPARE(shown.current(), book);
    QCOMPARE(shown.tabs()->curIndex(), 0);
    QVERIFY(shown.frame->openFile(path("photo.JPG")));
    QCOMPARE(shown.tabCount(), 2);
    QCOMPARE(shown.tabs()->curIndex(), 1);
    QVERIFY(boxes.take().isEmpty());
}

void TestFrameOpening::otherDocIndexOpensSecondWindow()
{
    FrameWindow shown;
    BoxCatcher boxes;
    QVERIFY(shown.frame->openFile(path("book.ofd")));
    // The query is simply part of the path text. docIndex counts from 0 while the tab's label
    // counts from 1, hence docIndex=1 and "文档:2" below.
    QVERIFY(shown.frame->openFile(path("book.ofd?docIndex=1")));
    QCOMPARE(shown.tabCount(), 2);
    QVERIFY(qobject_cast<OfdChildFrame *>(shown.window(1)));
    QCOMPARE(shown.tabs()->getItem(1)->text(), QStringLiteral("book.ofd(文档:2)"));
    QVERIFY(boxes.take().isEmpty());
}

void TestFrameOpening::documentHeldByRegistryIsRefused()
{
    FrameWindow shown;
    BoxCatcher boxes;
    MXDocManager *registry = MXDocManager::instance();
    // Opened in the registry directly, so the document is held while no tab shows it. The frame
    // has nothing to activate and must refuse, unlike in shownDocumentIsActivatedAgain.
    QVERIFY(registry->open(path("book.ofd")));
    QVERIFY(!shown.frame->openFile(path("book.ofd")));
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("文件重复打开！")});
    QCOMPARE(shown.tabCount(), 0);
    // The registry is shared by the whole process. Left open here, book.ofd would be refused in
    // the tests that follow.
    registry->close(path("book.ofd"));
}

void TestFrameOpening::brokenDocumentIsReportedOnce()
{
    FrameWindow shown;
    BoxCatcher boxes;
    MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
    // The entry is put in by hand, so that its disappearance after the failed opening can be seen.
    recent->add(path("broken.ofd"), QStringLiteral("ofd"));
    QVERIFY(!shown.frame->openFile(path("broken.ofd")));
    // The window says it, naming the file, the frame adds nothing; the
    // entry goes.
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("文件打开失败\n") + path("broken.ofd")
                               + QStringLiteral("\n文件已损坏，或不是可以打开的文档")});
    QCOMPARE(shown.tabCount(), 0);
    // The count is asked first because at(0) needs an entry to exist.
    QVERIFY(recent->count() == 0 || recent->at(0).pathname != path("broken.ofd"));
}

void TestFrameOpening::documentOpenedAheadOpensAsAlways_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("OFD") << "book.ofd";
    QTest::newRow("PDF") << "manual.PDF";
    QTest::newRow("broken OFD") << "broken.ofd";
    QTest::newRow("OFD of only 10 bytes") << "ten.ofd";
    QTest::newRow("text named .ofd") << "notes.ofd";
    QTest::newRow("picture") << "photo.JPG";
    QTest::newRow("missing file") << "missing.ofd";
}

// The program opens its first document ahead while the window is built:
// the window then shows what it shows without that, the same error box
// included when the document does not open.
void TestFrameOpening::documentOpenedAheadOpensAsAlways()
{
    QFETCH(QString, name);
    // These take what an ordinary opening shows, and the second half is measured against them. A
    // page count of -1 stands for "no document window", as for a picture or a refusal.
    QStringList expectedBoxes;
    QString expectedWindow;
    int expectedPages = -1;
    {
        // The block ends the first frame before the second is built, so the two openings do not
        // meet in one window.
        FrameWindow shown;
        BoxCatcher boxes;
        shown.frame->openFile(path(name));
        expectedBoxes = boxes.take();
        if (shown.tabCount() == 1) {
            expectedWindow = QString::fromLatin1(shown.current()->metaObject()->className());
            if (MXFixedChildFrame *window = shown.frame->activeMdiChild())
                expectedPages = window->getPageCount();
        }
    }
    // The first frame's document must have left the registry before openAhead asks for the same
    // path; otherwise the second half would start from a document already held.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    FrameWindow shown;
    BoxCatcher boxes;
    MXDocManager::instance()->openAhead(path(name));
    shown.frame->openFile(path(name));
    QCOMPARE(boxes.take(), expectedBoxes);
    QCOMPARE(shown.tabCount(), expectedWindow.isEmpty() ? 0 : 1);
    if (expectedWindow.isEmpty())
        return;
    QCOMPARE(QString::fromLatin1(shown.current()->metaObject()->className()), expectedWindow);
    MXFixedChildFrame *window = shown.frame->activeMdiChild();
    QCOMPARE(window ? window->getPageCount() : -1, expectedPages);
    // The window must show the registry's own document, the one opened ahead, and not a second
    // object for the same file.
    if (window)
        QCOMPARE(window->getDoc(), MXDocManager::instance()->getDoc(path(name)));
}

// recentTarget is what the recent list should hold. It differs from target only in the PDF row,
// where "?docIndex=0" is dropped.
void TestFrameOpening::webAddressGoesToItsWindow_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("recentType");
    QTest::addColumn<QString>("recentTarget");

    QTest::newRow("OFD") << "/files/report.ofd" << "OfdChildFrame" << "ofd" << "/files/report.ofd";
    // The recent list keeps the document, not which of its documents.
    QTest::newRow("PDF") << "/files/manual.pdf?docIndex=0" << "PdfChildFrame" << "pdf"
                         << "/files/manual.pdf";
    // A picture window shows the server's file name; the same address still
    // finds it again.
    QTest::newRow("picture") << "/files/photo.png" << "ImageChildFrame" << "png"
                             << "/files/photo.png";
}

void TestFrameOpening::webAddressGoesToItsWindow()
{
    QFETCH(QString, target);
    QFETCH(QString, window);
    QFETCH(QString, recentType);
    QFETCH(QString, recentTarget);
    // Declared before the frame and so destroyed after it: a download still running when the test
    // ends keeps its server.
    HttpTest::Server server;
    // Each body in pieces, so the window is made before the download ends.
    server.route("/files/report.ofd", HttpTest::Reply::ok(MirvexTest::makeOfdBook(3), 4, 40));
    server.route("/files/manual.pdf", HttpTest::Reply::ok(makePdf(2), 4, 40));
    QVERIFY(writePicture(path("web.png"), QSize(40, 30)));
    QFile picture(path("web.png"));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    server.route("/files/photo.png", HttpTest::Reply::ok(picture.readAll(), 3, 40));
    const QString url = server.url(target);

    FrameWindow shown;
    BoxCatcher boxes;
    QSignalSpy opened(shown.frame, &MXFrame::OnOpen);
    QVERIFY(shown.frame->openFile(url));
    QCOMPARE(shown.tabCount(), 1);
    QCOMPARE(shown.current()->metaObject()->className(), qPrintable(window));
    const bool isPicture = window == QLatin1String("ImageChildFrame");
    QCOMPARE(opened.count(), isPicture ? 0 : 1);
    // Looked up by the full address, query included. A picture from the web has a registry
    // document as well.
    MXDocument *doc = MXDocManager::instance()->getDoc(url);
    QVERIFY(doc);
    QTRY_VERIFY_WITH_TIMEOUT(doc->isDownloadCloudFileFinished(), 20000);
    MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
    QCOMPARE(recent->at(0).pathname, server.url(recentTarget));
    QCOMPARE(recent->at(0).type, recentType);
    // The end of the download is not the end of the work: the picture or the pages appear some
    // time later, so each kind gets its own wait.
    if (isPicture) {
        auto *image = qobject_cast<ImageChildFrame *>(shown.current());
        QTRY_VERIFY_WITH_TIMEOUT(!image->view()->shownSize().isEmpty(), 30000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(doc->getPageCount() > 0, 30000);
        auto *fixed = qobject_cast<MXFixedChildFrame *>(shown.current());
        QCOMPARE(fixed->getDoc(), doc);
    }
    // The same address again shows the same tab.
    QWidget *first = shown.current();
    // Another document goes in between to take the current place. Without it, first would be
    // current anyway and the check would prove nothing.
    QVERIFY(shown.frame->openFile(path("book.ofd")));
    QVERIFY(shown.frame->openFile(url));
    QCOMPARE(shown.tabCount(), 2);
    QCOMPARE(shown.current(), first);
    QVERIFY(boxes.take().isEmpty());
}

void TestFrameOpening::webAddressWithoutDocumentIsRefused()
{
    HttpTest::Server server;
    server.route("/gone.ofd", HttpTest::Reply::answer("404 Not Found", "no"));
    const QString url = server.url(QStringLiteral("/gone.ofd"));
    FrameWindow shown;
    BoxCatcher boxes;
    QVERIFY(!shown.frame->openFile(url));
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("请输入正确的文件地址")});
    QCOMPARE(shown.tabCount(), 0);
    // A refused address must not stay registered, or a later try could meet a document that never
    // arrived.
    QVERIFY(!MXDocManager::instance()->getDoc(url));
    // An empty address is refused without a box. The take() above has emptied the catcher, so a
    // message found now would belong to this call.
    QVERIFY(!shown.frame->openCloudFile(QString()));
    QVERIFY(boxes.take().isEmpty());
}

void TestFrameOpening::dropsOpenLocalFilesInOrder()
{
    FrameWindow shown;
    BoxCatcher boxes;
    QMimeData data;
    // The web address stands between the two files on purpose: it is passed over without a message
    // and does not disturb the order, so the PDF becomes tab 0 and the OFD tab 1.
    data.setUrls({QUrl::fromLocalFile(path("manual.PDF")), QUrl(QStringLiteral("https://h/x.ofd")),
        QUrl::fromLocalFile(path("book.ofd"))});
    // As a drag delivers it: entering first, then the drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(shown.frame, &enter);
    QVERIFY(enter.isAccepted());
    // The event keeps only a pointer to the mime data, so data has to live until the drop has been
    // handled.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(shown.frame, &drop);
    QCOMPARE(shown.tabCount(), 2);
    QVERIFY(qobject_cast<PdfChildFrame *>(shown.window(0)));
    QVERIFY(qobject_cast<OfdChildFrame *>(shown.window(1)));
    QVERIFY(boxes.take().isEmpty());
}

void TestFrameOpening::openDialogOpensTheChosenFiles()
{
    FrameWindow shown;
    BoxCatcher boxes;
    QString filter;
    onFileDialog([this, &filter](QFileDialog *dialog) {
        filter = dialog->nameFilters().join(QLatin1String(";;"));
        dialog->setDirectory(m_dir.path());
        // Several names in Qt's file name field must each stand in quotes. Their order here is the
        // order of the tabs checked below.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"manual.PDF\" \"book.ofd\""));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // The tab strip's "+" button asks the same dialog.
    emit shown.tabs()->addClicked(shown.tabs());
    QCOMPARE(filter, QStringLiteral("版式文档(*.ofd *.pdf)"));
    QCOMPARE(shown.tabCount(), 2);
    QVERIFY(qobject_cast<PdfChildFrame *>(shown.window(0)));
    QVERIFY(qobject_cast<OfdChildFrame *>(shown.window(1)));
    QCOMPARE(MXGlobalManager::instance()->lastFileDialogPath(), m_dir.path());
    QVERIFY(boxes.take().isEmpty());
}

void TestFrameOpening::cancelledOpenDialogChangesNothing()
{
    FrameWindow shown;
    // A value no dialog would produce, so finding it unchanged shows that a cancelled dialog
    // stores nothing.
    MXGlobalManager::instance()->setLastFileDialogPath(QStringLiteral("/nowhere"));
    onFileDialog([](QFileDialog *dialog) { dialog->reject(); });
    QVERIFY(!shown.frame->openFile());
    QCOMPARE(shown.tabCount(), 0);
    QCOMPARE(MXGlobalManager::instance()->lastFileDialogPath(), QStringLiteral("/nowhere"));
}

void TestFrameOpening::closeFileClosesOnlyDocumentTabs()
{
    FrameWindow shown;
    BoxCatcher boxes;
    QSignalSpy closed(shown.frame, &MXFrame::OnClose);
    QVERIFY(shown.frame->openFile(path("book.ofd")));
    QVERIFY(shown.frame->openFile(path("photo.JPG")));
    // A picture is current: there is no document to close.
    QVERIFY(!shown.frame->closeFile());
    QCOMPARE(shown.tabCount(), 2);

    shown.tabs()->selectedTabByIndex(0);
    shown.frame->setActiveSubWindow(shown.window(0));
    QVERIFY(shown.frame->closeFile());
    QCOMPARE(shown.tabCount(), 1);
    QCOMPARE(closed.count(), 1);
    // The OFD window gave its document back at once.
    QVERIFY(!MXDocManager::instance()->getDoc(path("book.ofd")));
    // The tab that is gone must not block the file: were the document still held, this would end
    // in the refusal that documentHeldByRegistryIsRefused expects.
    QVERIFY(shown.frame->openFile(path("book.ofd")));
    QCOMPARE(shown.tabCount(), 2);
    QVERIFY(boxes.take().isEmpty());
}

void TestFrameOpening::lastFrameTakesTheLibrariesAlong()
{
    // On the heap, so the test can end the two frames one at a time.
    auto first = std::make_unique<FrameWindow>();
    auto second = std::make_unique<FrameWindow>();
    QCOMPARE(MXFrame::frameCount(), 2);
    first.reset();
    QCOMPARE(MXFrame::frameCount(), 1);
    // The shared state must outlive the first frame, because the second still uses it; it goes
    // only when the count reaches 0.
    QVERIFY(MXGlobalManager::hasInstance());
    second.reset();
    QCOMPARE(MXFrame::frameCount(), 0);
    QVERIFY(!MXGlobalManager::hasInstance());
}

QTEST_MAIN(TestFrameOpening)
#include "tst_frameopening.moc"
