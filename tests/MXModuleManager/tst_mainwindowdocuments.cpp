// The main window base with document frames: the active document frame,
// the full ribbon refresh whenever one is shown, tab texts, tool tips and
// pictures of local and web documents, titles that follow the tab, and
// finding a frame by its document's own name.

#include "../MXCtrl/ctrltest.h"
#include "frametest.h"
#include "shelltest.h"

#include "MXGlobalManager.h"
#include "MXRecentFileManager.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTitleBarTabItem.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <list>

using FrameTest::TestDocFrame;
using MirvexTest::FakeDocumentPrivate;
using ShellTest::TestFrame;
using ShellTest::TopWindow;

namespace {

// The window title expected whenever there is no tab text to show: on the home page, and for a
// document whose title is empty.
const QString kProductTitle = QStringLiteral("Mirvex办公套件");

// Resolves through the theme that is current at the time of the call, so call it only after
// initTestCase has selected the default theme.
QString themePicture(const QString &name)
{
    return MXThemeManager::instance()->theme()->resource(name);
}

} // namespace

// Each test gets a fresh top window from init, builds frames with documentFrame, and adds them
// through initFrameAndBar or addChildFrame. It then compares the tab strip, the window titles, the
// recent list or the masks recorded by the frame. The frames point into m_docs, so cleanup takes
// the window down before the documents.
class tst_MainWindowDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void activeMdiChild();
    void showingAskesForEveryRibbonPart();
    void titleFollowsTab();
    void tabOfDocument_data();
    void tabOfDocument();
    void addChildFrameReadsTabText();
    void findChildFrameByDocumentName_data();
    void findChildFrameByDocumentName();

private:
    // A document frame of the main window showing a fake document opened
    // under fileName.
    TestDocFrame *documentFrame(const QString &fileName, FakeDocumentPrivate **fake = nullptr,
        bool myCloudFile = false);
    MXNavigationBar *strip() { return m_top->main->strip(); }

    QTemporaryDir m_home;
    TopWindow *m_top = nullptr;
    // Frames are given the address of an element here. A list keeps those addresses valid while
    // more documents are appended; a vector could move them when it grows.
    std::list<MXDocument> m_docs;
};

void tst_MainWindowDocuments::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before a test function creates a window or touches the recent list, so that what is
    // saved under the home folder lands in the temporary one.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QVERIFY(CtrlTest::useDefaultTheme());
}

void tst_MainWindowDocuments::init()
{
    m_top = new TopWindow;
    m_top->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_top));
}

void tst_MainWindowDocuments::cleanup()
{
    delete m_top;
    m_top = nullptr;
    // Runs pending deleteLater calls now, since no event loop runs at this point. A frame waiting
    // for deletion must be gone before the documents it points to are cleared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_docs.clear();
    // Each frame shown was put in the recent list, which its own thread
    // writes into the test's home.  Nothing ends that thread in a test (the
    // program's frame does at its end): after the last function it went on
    // writing while the home was removed (and made again, left behind in
    // the temporary folder) and while the toolkit and the statics went
    // down at exit.
    MXGlobalManager::instance()->recentFileManager()->waitForSaved();
}

// Returns the frame without adding it to the window. The caller can therefore still change the
// fake's tab display, title or cloud name before the tab is made, and must add the frame itself.
TestDocFrame *tst_MainWindowDocuments::documentFrame(const QString &fileName, FakeDocumentPrivate **fake,
    bool myCloudFile)
{
    m_docs.emplace_back();
    FakeDocumentPrivate *made = FakeDocumentPrivate::adopt(m_docs.back(), 3);
    made->setFileName(fileName);
    auto *frame = new TestDocFrame(m_top->main, myCloudFile);
    frame->loadCloudFile(&m_docs.back());
    if (fake)
        *fake = made;
    return frame;
}

// Null is expected for the home page, for a shown frame that is not a document frame, and again
// after going home, although the document was not closed.
void tst_MainWindowDocuments::activeMdiChild()
{
    MXMainWindow *main = m_top->main;
    QVERIFY(!main->activeMdiChild()); // the home page

    auto *plain = new TestFrame(main, QStringLiteral("/docs/picture.png"));
    QVERIFY(main->addChildFrame(plain, true));
    QVERIFY(!main->activeMdiChild());

    TestDocFrame *document = documentFrame(QStringLiteral("/docs/a.ofd"));
    QVERIFY(main->initFrameAndBar(document, QStringLiteral("/docs/a.ofd"), QStringLiteral("ofd")));
    QCOMPARE(main->activeMdiChild(), document);

    m_top->main->on_home_clicked();
    QVERIFY(!main->activeMdiChild());
}

void tst_MainWindowDocuments::showingAskesForEveryRibbonPart()
{
    MXMainWindow *main = m_top->main;
    TestDocFrame *first = documentFrame(QStringLiteral("/docs/a.ofd"));
    QVERIFY(main->initFrameAndBar(first, QStringLiteral("/docs/a.ofd"), QStringLiteral("ofd")));
    // Only containment is checked here, because other masks may be recorded while the frame is
    // being added. The tab switch below is held to exactly one full mask.
    QVERIFY(first->masks.contains(0xffff));
    TestDocFrame *second = documentFrame(QStringLiteral("/docs/b.pdf"));
    QVERIFY(main->initFrameAndBar(second, QStringLiteral("/docs/b.pdf"), QStringLiteral("pdf")));

    // Forgets the masks from the first showing, so that what is recorded next comes from switching
    // back to this tab.
    first->masks.clear();
    strip()->selectedTabByIndex(0);
    m_top->main->on_tab_selected_changed(0);
    QCOMPARE(first->masks, QList<int>{0xffff});
    QCOMPARE(m_top->main->frameStack()->currentWidget(), first);

    // Hiding asks for nothing.
    first->masks.clear();
    main->showChildFrame(first, false);
    QVERIFY(first->masks.isEmpty());
}

void tst_MainWindowDocuments::titleFollowsTab()
{
    MXMainWindow *main = m_top->main;
    // The docIndex item counts from zero and is shown plus one, while docVersion is shown as it
    // stands: 1 and 3 become 文档:2 and 版本:3.
    TestDocFrame *report = documentFrame(QStringLiteral("/docs/report.ofd?docIndex=1&docVersion=3"));
    QVERIFY(main->initFrameAndBar(report, report->getDoc()->fileName(), QStringLiteral("ofd")));
    const QString name = QStringLiteral("report.ofd(文档:2)(版本:3)");
    QCOMPARE(strip()->getItem(0)->text(), name);
    QCOMPARE(main->windowTitle(), name);
    QCOMPARE(m_top->windowTitle(), name);

    // A document that asks for its title as tab text and has an empty one.
    FakeDocumentPrivate *fake = nullptr;
    TestDocFrame *untitled = documentFrame(QStringLiteral("/docs/untitled.pdf"), &fake);
    fake->setTabDisplay(1);
    QVERIFY(main->initFrameAndBar(untitled, QStringLiteral("/docs/untitled.pdf"), QStringLiteral("pdf")));
    QCOMPARE(strip()->getItem(1)->text(), QString());
    // The tab itself stays empty; only the window title falls back to the product title.
    QCOMPARE(main->windowTitle(), kProductTitle);

    strip()->selectedTabByIndex(0);
    m_top->main->on_tab_selected_changed(0);
    QCOMPARE(main->windowTitle(), name);
    m_top->main->on_home_clicked();
    QCOMPARE(main->windowTitle(), kProductTitle);
}

// The columns text, tips, picture and recent hold the expected results. An empty recent means that
// the list must not grow.
void tst_MainWindowDocuments::tabOfDocument_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("cloudName");
    QTest::addColumn<bool>("myCloud");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tips");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("recent");

    // The mark for docIndex=1 appears in both the tab text and the tool tip, but the recent list
    // gets the bare path.
    QTest::newRow("local with marks") << "/docs/report.ofd?docIndex=1" << "" << false << "report.ofd(文档:2)"
                                      << "/docs/report.ofd(文档:2)" << "ofd.png" << "/docs/report.ofd";
    // The percent sign must come through unchanged in the text, the tool tip and the recorded
    // path.
    QTest::newRow("local 100%.ofd") << "/docs/100%.ofd" << "" << false << "100%.ofd" << "/docs/100%.ofd"
                                    << "ofd.png" << "/docs/100%.ofd";
    // Only the docIndex item is dropped from the address; id=7 stays in the tool tip and in the
    // recent list.
    QTest::newRow("web: address as tool tip, kind from the server's name")
        << "http://srv/get?id=7&docIndex=1" << "report.pdf" << false << "report.pdf(文档:2)"
        << "http://srv/get?id=7" << "pdf.png" << "http://srv/get?id=7";
    // The fileName item wins over the server's name, so the picture is the ofd one despite
    // server.pdf. With docIndex=0 no mark is added.
    QTest::newRow("my cloud: the fileName item")
        << "https://cloud/doc?fileName=contract.ofd&docIndex=0" << "server.pdf" << true << "contract.ofd"
        << "contract.ofd" << "ofd.png" << QString(); // a cloud document is never recorded
}

void tst_MainWindowDocuments::tabOfDocument()
{
    QFETCH(QString, fileName);
    QFETCH(QString, cloudName);
    QFETCH(bool, myCloud);
    FakeDocumentPrivate *fake = nullptr;
    TestDocFrame *frame = documentFrame(fileName, &fake, myCloud);
    fake->setCloudFileName(cloudName);
    MXRecentFileManager *manager = MXGlobalManager::instance()->recentFileManager();
    // The manager is shared by all rows and keeps earlier entries, so the cloud row compares with
    // this count instead of zero.
    const int before = manager->count();
    // Every row passes "ofd" as the kind, so the web row's pdf picture can only come from the
    // document's names.
    QVERIFY(m_top->main->initFrameAndBar(frame, fileName, QStringLiteral("ofd")));

    MXTitleBarTabItem *tab = strip()->getItem(0);
    QVERIFY(tab);
    QTEST(tab->text(), "text");
    QTEST(tab->tips(), "tips");
    QFETCH(QString, picture);
    QCOMPARE(tab->image(), themePicture(picture));
    QCOMPARE(tab->getChildFrame(), frame);
    QFETCH(QString, recent);
    if (recent.isEmpty()) {
        QCOMPARE(manager->count(), before);
        return;
    }
    // The newest entry is expected at the front.
    QCOMPARE(manager->at(0).pathname, recent);
}

// addChildFrame gets neither path nor kind, so the text and tool tip must come from the document.
// The Title property replaces the file name on the tab and in the window title, while the tool tip
// keeps the path.
void tst_MainWindowDocuments::addChildFrameReadsTabText()
{
    FakeDocumentPrivate *fake = nullptr;
    TestDocFrame *frame = documentFrame(QStringLiteral("/docs/annual.ofd"), &fake);
    fake->setTabDisplay(1);
    fake->setProperty(QStringLiteral("Title"), QStringLiteral("年度报告"));
    QVERIFY(m_top->main->addChildFrame(frame, true));
    QCOMPARE(strip()->getItem(0)->text(), QStringLiteral("年度报告"));
    QCOMPARE(strip()->getItem(0)->tips(), QStringLiteral("/docs/annual.ofd"));
    QCOMPARE(m_top->main->windowTitle(), QStringLiteral("年度报告"));
}

// The frame column indexes the names list in the test function, so the two must be kept in the
// same order. The document part of a local name counts in the match: docIndex=1 finds frame 0, the
// bare path finds frame 1, and docIndex=0 finds neither.
void tst_MainWindowDocuments::findChildFrameByDocumentName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("frame"); // index of the frame found, -1 for none

    QTest::newRow("with docIndex 1") << "/docs/report.ofd?docIndex=1" << 0;
    QTest::newRow("without the item") << "/docs/report.ofd" << 1;
    QTest::newRow("docIndex 2 is another document") << "/docs/report.ofd?docIndex=2" << -1;
    QTest::newRow("docIndex 0 is not the bare path") << "/docs/report.ofd?docIndex=0" << -1;
    QTest::newRow("a percent sign") << "/docs/100%.ofd" << 2;
    QTest::newRow("the tab's marked name is no path") << "/docs/report.ofd(文档:2)" << -1;
    QTest::newRow("a cloud file by its shown name") << "contract.ofd" << 3;
}

void tst_MainWindowDocuments::findChildFrameByDocumentName()
{
    QFETCH(QString, path);
    QFETCH(int, frame);
    const QStringList names = {QStringLiteral("/docs/report.ofd?docIndex=1"), QStringLiteral("/docs/report.ofd"),
        QStringLiteral("/docs/100%.ofd"), QStringLiteral("https://cloud/doc?fileName=contract.ofd")};
    QList<TestDocFrame *> frames;
    for (const QString &name : names) {
        // Only the https name is opened as a cloud file, which is what lets "contract.ofd" find
        // it.
        frames << documentFrame(name, nullptr, name.startsWith(QLatin1String("https:")));
        QVERIFY(m_top->main->initFrameAndBar(frames.last(), name, QStringLiteral("ofd")));
    }
    MXChildFrame *found = m_top->main->findChildFrame(path);
    // The test for a negative index also keeps -1 from reaching at(), which requires a valid
    // position.
    QCOMPARE(found, frame < 0 ? nullptr : frames.at(frame));
}

QTEST_MAIN(tst_MainWindowDocuments)
#include "tst_mainwindowdocuments.moc"
