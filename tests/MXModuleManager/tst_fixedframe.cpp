// The document frame base over a fake document: tab names and paths of
// local, web and cloud documents, permissions and rights with the ribbon
// refreshes they ask for, votes on ribbon controls, saving, and the answers
// of the embedding calls that a window does not implement.

#include "../MXCtrl/ctrltest.h"
#include "frametest.h"

#include "MXDocManager.h"
#include "MXRibbonBar.h"
#include "UILoad.h"
#include "mirvextest.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using FrameTest::FramedFake;
using FrameTest::TestDocFrame;

using FrameCall = std::function<QVariant(MXFixedChildFrame &)>;
// QTest columns keep their values in a QVariant, so the function type has to be registered before
// defaults_data() and defaults() can use it as a column.
Q_DECLARE_METATYPE(FrameCall)

namespace {

// A frame that writes nothing, as the base does.
class BareFrame : public MXFixedChildFrame
{
public:
    // Overrides no virtual method, so calls made on it get the base's own answers. The using line
    // after it makes setDocChanged() callable from the tests.
    BareFrame()
        : MXFixedChildFrame(nullptr, false)
    {
    }
    using MXFixedChildFrame::setDocChanged;
};

// Two tabs; the print control sits in a group of the second, hidden page.
const char kRibbon[] = R"(<MXRibbonBar><MXRibbonTabBar>
  <MXRibbonTab id="tab_start" text="开始">
    <MXRibbonControlGroup id="group_zoom" text="缩放">
      <MXRibbonControlButton id="zoom_button" text="放大" image="zoomin.png"/>
    </MXRibbonControlGroup>
  </MXRibbonTab>
  <MXRibbonTab id="tab_tools" text="工具">
    <MXRibbonControlGroup id="group_print" text="打印">
      <MXRibbonControlButton id="print_button" text="打印" image="print.png"/>
      <MXRibbonControlCheckBox id="mark_box" text="标记"/>
    </MXRibbonControlGroup>
  </MXRibbonTab>
</MXRibbonTabBar></MXRibbonBar>)";

} // namespace

// Most tests set up a fake document, call the frame and then read what was recorded: the fake
// keeps the property writes, while TestDocFrame keeps the paths passed for saving in `saved` and
// the requested ribbon refreshes in `masks`. FramedFake joins the two. BareFrame stands in where
// the base's own answers matter, and a real PDF is used only to go through the registry. The
// ribbon tests load their controls from an XML file written to the temporary directory.
class tst_FixedFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void names_data();
    void names();
    void multiDocumentMarks_data();
    void multiDocumentMarks();
    void loadFileThroughRegistry();

    void updatePerms_data();
    void updatePerms();
    void rights();
    void votesReachControls();
    void printControlFollowsPermission();

    void save();
    void saveAs();
    void baseSaveFileWritesNothing();

    void defaults_data();
    void defaults();
    void zoomAndPages();
    void viewFollowsCentralWidget();

private:
    // Shared by the tests that need real files, which use different file names so that they don't
    // overwrite one another. The directory goes away with the test object.
    QTemporaryDir m_dir;
};

void tst_FixedFrame::initTestCase()
{
    // A failure here stops the whole run, since the tests that write files depend on the
    // directory.
    QVERIFY(m_dir.isValid());
    QVERIFY(CtrlTest::useDefaultTheme());
}

// The first five columns are the input for the fake document, the last three the expected answers
// of currentFile(), currentFileName() and getFilePath().
void tst_FixedFrame::names_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("cloudName");
    QTest::addColumn<bool>("myCloud");
    QTest::addColumn<int>("tabDisplay");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<QString>("currentFile");
    QTest::addColumn<QString>("currentFileName");
    QTest::addColumn<QString>("filePath");

    const QString report = QStringLiteral("/docs/report.ofd?docIndex=1&docVersion=3");
    // The index counts from 0 in the address and from 1 on the tab, so docIndex=1 reads 2. The
    // version is shown as it stands, so docVersion=3 reads 3.
    const QString reportMarks = QStringLiteral("(文档:2)(版本:3)");
    QTest::newRow("local, index and version")
        << report << "" << false << 0 << false << "/docs/report.ofd" + reportMarks
        << "report.ofd" + reportMarks << "/docs/report.ofd";
    QTest::newRow("local, index only") << "/docs/report.ofd?docIndex=0" << "" << false << 0 << false
                                       << "/docs/report.ofd(文档:1)" << "report.ofd(文档:1)"
                                       << "/docs/report.ofd";
    QTest::newRow("local, version only") << "/docs/report.ofd?docVersion=2" << "" << false << 0 << false
                                         << "/docs/report.ofd(版本:2)" << "report.ofd(版本:2)"
                                         << "/docs/report.ofd";
    // Text that is no number counts as index 0, so the mark is the same as for docIndex=0.
    QTest::newRow("local, index not a number") << "/docs/report.ofd?docIndex=x" << "" << false << 0 << false
                                               << "/docs/report.ofd(文档:1)" << "report.ofd(文档:1)"
                                               << "/docs/report.ofd";
    // Only docIndex and docVersion are taken out. The other items stay in their order, and the
    // marks go behind them, at the very end.
    QTest::newRow("local, other items kept")
        << "/docs/report.ofd?a=1&docIndex=1&b=2" << "" << false << 0 << false
        << "/docs/report.ofd?a=1&b=2(文档:2)" << "report.ofd?a=1&b=2(文档:2)" << "/docs/report.ofd?a=1&b=2";
    // A % that is not followed by two hex digits is no valid escape, so the name has to come
    // through without being decoded or re-encoded.
    QTest::newRow("local 100%.ofd stays as written")
        << "/docs/100%.ofd" << "" << false << 0 << false << "/docs/100%.ofd" << "100%.ofd" << "/docs/100%.ofd";
    QTest::newRow("local 100%.ofd with an index")
        << "/docs/100%.ofd?docIndex=1" << "" << false << 0 << false << "/docs/100%.ofd(文档:2)"
        << "100%.ofd(文档:2)" << "/docs/100%.ofd";
    // A tab display of 1 puts the document's title on the tab, without marks. currentFile() still
    // gives the file name with its marks.
    QTest::newRow("local, the document's title") << report << "" << false << 1 << false
                                                 << "/docs/report.ofd" + reportMarks << "年度报告"
                                                 << "/docs/report.ofd";

    const QString web = QStringLiteral("http://srv/get?id=7&docIndex=1&docVersion=3");
    // The title is used only once the download has finished. Until then the tab shows the server's
    // name with marks, even with a tab display of 1. For web documents currentFile() is also built
    // from the server's name, not from the address.
    QTest::newRow("web, arriving: server name, not the title")
        << web << "report.ofd" << false << 1 << false << "report.ofd" + reportMarks
        << "report.ofd" + reportMarks << "http://srv/get?id=7";
    QTest::newRow("web, arrived: the title") << web << "report.ofd" << false << 1 << true
                                             << "report.ofd" + reportMarks << "年度报告"
                                             << "http://srv/get?id=7";
    QTest::newRow("web, arrived, file name wanted") << web << "report.ofd" << false << 0 << true
                                                    << "report.ofd" + reportMarks
                                                    << "report.ofd" + reportMarks << "http://srv/get?id=7";
    // Taking out the only item leaves an empty query, and its question mark has to go as well.
    QTest::newRow("web, only the two items: no dangling ?")
        << "http://srv/report.ofd?docIndex=0" << "report.ofd" << false << 0 << true
        << "report.ofd(文档:1)" << "report.ofd(文档:1)" << "http://srv/report.ofd";

    const QString cloud = QStringLiteral("https://cloud/doc?fileName=%E5%90%88%E5%90%8C.ofd&docIndex=1");
    // The name comes from the decoded fileName item and not from server.ofd. No mark is added
    // although docIndex=1 is present, but the path still loses that item.
    QTest::newRow("my cloud: the fileName item")
        << cloud << "server.ofd" << true << 0 << true << "合同.ofd" << "合同.ofd"
        << "https://cloud/doc?fileName=合同.ofd";
    // Once downloaded, a tab display of 1 prefers the title here too, and only currentFileName()
    // changes from the row above.
    QTest::newRow("my cloud, arrived: the title")
        << cloud << "server.ofd" << true << 1 << true << "合同.ofd" << "年度报告"
        << "https://cloud/doc?fileName=合同.ofd";
}

void tst_FixedFrame::names()
{
    QFETCH(QString, fileName);
    QFETCH(QString, cloudName);
    QFETCH(bool, myCloud);
    QFETCH(int, tabDisplay);
    QFETCH(bool, downloaded);

    // The page size comes before the cloud flag in the argument list, so it has to be given to
    // reach the flag.
    FramedFake framed(3, QSize(794, 1123), myCloud);
    framed.fake->setFileName(fileName);
    framed.fake->setCloudFileName(cloudName);
    framed.fake->setTabDisplay(tabDisplay);
    framed.fake->setDownloadFinished(downloaded);
    // Set for every row, so the rows that expect a file name also show that the title was not
    // picked by mistake.
    framed.fake->setProperty(QStringLiteral("Title"), QStringLiteral("年度报告"));
    TestDocFrame &frame = *framed.frame;

    // QTEST compares with the column of the given name in the current row, which is why the
    // expected values are not fetched above.
    QTEST(frame.currentFile(), "currentFile");
    QTEST(frame.currentFileName(), "currentFileName");
    QTEST(frame.getFilePath(), "filePath");
}

// `marks` is the text of the marks alone, `named` the address with its two items replaced by them.
void tst_FixedFrame::multiDocumentMarks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QString>("named");

    QTest::newRow("both items") << "report.ofd?docIndex=1&docVersion=3" << "(文档:2)(版本:3)"
                                << "report.ofd(文档:2)(版本:3)";
    // The marks come out index first, whatever the order of the items in the address.
    QTest::newRow("items in the other order") << "report.ofd?docVersion=3&docIndex=1"
                                              << "(文档:2)(版本:3)" << "report.ofd(文档:2)(版本:3)";
    QTest::newRow("no items") << "report.ofd" << "" << "report.ofd";
    QTest::newRow("a percent sign in a path") << "100%.ofd" << "" << "100%.ofd";
    // Removing the item leaves "?&", and both characters must go, otherwise they would end up in
    // front of the mark.
    QTest::newRow("a trailing & left behind") << "a.ofd?docIndex=1&" << "(文档:2)" << "a.ofd(文档:2)";
    // A version is not checked for its sign, and the number is shown as it is.
    QTest::newRow("negative version") << "a.ofd?docVersion=-2" << "(版本:-2)" << "a.ofd(版本:-2)";
    // The escape %25 is not turned into a bare %, unlike the fileName item of a cloud document,
    // which is decoded for getFilePath().
    QTest::newRow("web address keeps its escapes") << "http://h/100%25.ofd?docVersion=2" << "(版本:2)"
                                                   << "http://h/100%25.ofd(版本:2)";
    QTest::newRow("file URL") << "file:///docs/a.ofd?docIndex=2" << "(文档:3)" << "file:///docs/a.ofd(文档:3)";
}

void tst_FixedFrame::multiDocumentMarks()
{
    QFETCH(QString, url);
    // Both helpers are static and work on the text alone, so no frame or document is needed.
    QTEST(MXFixedChildFrame::getDocVerAndIndexString(url), "marks");
    QTEST(MXFixedChildFrame::toDocVerAndIndexString(url), "named");
}

// The registry opens a real file; a missing one gives no document, and
// closing the frame takes the document out of the registry.
void tst_FixedFrame::loadFileThroughRegistry()
{
    const QString path = m_dir.filePath(QStringLiteral("one.pdf"));
    // The objects refer to each other by number, which follows their place in the list: 1 is the
    // catalog, 2 the page tree and 3 the single page. Adding one in front would break the
    // references.
    QVERIFY(MirvexTest::writeFile(path,
        MirvexTest::assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"})));
    {
        // The frame lives in a block of its own, so that it is destroyed before the registry is
        // asked again below.
        TestDocFrame frame;
        // The failed attempt comes first, to show that it leaves no document behind and that the
        // same frame can still open another file.
        QVERIFY(!frame.loadFile(m_dir.filePath(QStringLiteral("missing.pdf"))));
        QVERIFY(!frame.getDoc());
        QVERIFY(frame.loadFile(path));
        QCOMPARE(frame.getPageCount(), 1);
        QCOMPARE(frame.currentFileName(), QStringLiteral("one.pdf"));
        // The registry must hand out the very document the frame holds, not a second one for the
        // same path.
        QCOMPARE(MXDocManager::instance()->getDoc(path), frame.getDoc());
    }
    QVERIFY(!MXDocManager::instance()->getDoc(path));
}

// Kinds are plain numbers here and are cast to the enum in the test, which lets the table hold a
// value that belongs to no known kind.
void tst_FixedFrame::updatePerms_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");

    // Printing is the one permission that carries a count. It is written as the text
    // "allowed,count", so 5 permitted prints give "1,5", while the other kinds write a plain bool.
    QTest::newRow("print allowed 5 times") << 6 << true << 5 << "PermsPrint" << QVariant("1,5");
    QTest::newRow("print refused") << 6 << false << 0 << "PermsPrint" << QVariant("0,0");
    QTest::newRow("watermark refused") << 4 << false << 0 << "PermsWatermark" << QVariant(false);
    // The count of 3 must leave no trace in the written value.
    QTest::newRow("edit allowed, count ignored") << 0 << true << 3 << "PermsEdit" << QVariant(true);
    QTest::newRow("annotate") << 1 << false << 0 << "PermsAnnot" << QVariant(false);
    QTest::newRow("export") << 2 << true << 0 << "PermsExport" << QVariant(true);
    QTest::newRow("seal") << 3 << false << 0 << "PermsSignature" << QVariant(false);
    QTest::newRow("screen capture") << 5 << false << 0 << "PrintScreen" << QVariant(false);
    // An empty property name tells the test to expect no write at all, and the value column is not
    // looked at.
    QTest::newRow("unknown kind writes nothing") << 9 << true << 1 << "" << QVariant();
}

void tst_FixedFrame::updatePerms()
{
    QFETCH(int, kind);
    QFETCH(bool, allowed);
    QFETCH(int, count);
    QFETCH(QString, property);
    QFETCH(QVariant, value);

    FramedFake framed(2);
    framed.frame->updatePerms(enPermsType(kind), allowed, count);
    const auto writes = framed.fake->propertyWrites();
    if (property.isEmpty()) {
        QVERIFY(writes.isEmpty());
    } else {
        // Exactly one write, so that setting one permission cannot touch another.
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.first().name, property);
        QCOMPARE(writes.first().value, value);
        QCOMPARE(writes.first().index, -1);
    }
    // Checked for every row, the unknown kind included: the ribbon is asked to refresh even when
    // nothing was written.
    QCOMPARE(framed.frame->masks, QList<int>{0x20});
}

void tst_FixedFrame::rights()
{
    FramedFake framed(2);
    TestDocFrame &frame = *framed.frame;
    // Both rights are granted until something takes them away.
    QVERIFY(frame.SaveRight());
    QVERIFY(frame.PrintRight());

    // Any nonzero number grants the right, as 5 does here. Only 0 is tried as a refusal.
    frame.setSaveRight(5);
    QVERIFY(frame.SaveRight());
    frame.setSaveRight(0);
    QVERIFY(!frame.SaveRight());
    // One refresh for each of the two calls, the granting one as well as the refusing one.
    QCOMPARE(frame.masks, (QList<int>{0x2, 0x2}));

    frame.masks.clear();
    // Unlike the save right, a change of the print right asks for no refresh of its own.
    frame.setPrintRight(0);
    QVERIFY(!frame.PrintRight());
    QVERIFY(frame.masks.isEmpty());

    frame.setDocumentReadOnly(true);
    // The same refresh mask that updatePerms() asks for.
    QCOMPARE(frame.masks, QList<int>{0x20});

    // Without a document nothing is written and nothing refreshed.
    TestDocFrame empty;
    empty.updatePerms(PERMS_PRINT, false, 0);
    empty.setDocumentReadOnly(true);
    QVERIFY(empty.masks.isEmpty());
}

// A control's state is settled by votes, each filed under a reason. It is enabled only while no
// reason says no, so one refusal outweighs any number of approvals.
void tst_FixedFrame::votesReachControls()
{
    const QString file = m_dir.filePath(QStringLiteral("ribbon.xml"));
    QVERIFY(MirvexTest::writeFile(file, kRibbon));
    UILoad loader;
    QVERIFY(loader.loadRibbonXml(file));
    TestDocFrame frame;
    frame.setRibbonBar(loader.bar());
    frame.addToolBar(loader.bar());

    const QString print = QStringLiteral("print_button");
    const QString enabled = QStringLiteral("enabled");
    // With no votes cast yet the control is enabled.
    QCOMPARE(frame.getControlProp(print, enabled), QVariant(true));
    frame.updateControlProp(print, QStringLiteral("enabled_if"), true, enabled);
    // One reason now says yes and the other no, and the refusal wins.
    frame.updateControlProp(print, QStringLiteral("enabled_perms"), false, enabled);
    QCOMPARE(frame.getControlProp(print, enabled), QVariant(false));
    // Repeating a yes under the first reason must not lift the refusal filed under the second. If
    // the votes shared a single value, the last call would win and the control would come back
    // here.
    frame.updateControlProp(print, QStringLiteral("enabled_if"), true, enabled);
    QCOMPARE(frame.getControlProp(print, enabled), QVariant(false));
    // Only the reason that refused can withdraw its refusal, after which both say yes.
    frame.updateControlProp(print, QStringLiteral("enabled_perms"), true, enabled);
    QCOMPARE(frame.getControlProp(print, enabled), QVariant(true));

    // Without a reason the property is set directly.
    frame.updateControlProp(QStringLiteral("mark_box"), QStringLiteral("checked"), true, QString());
    QCOMPARE(frame.getControlProp(QStringLiteral("mark_box"), QStringLiteral("checked")), QVariant(true));

    // An empty or unknown name reaches nothing.
    frame.updateControlProp(QString(), QStringLiteral("enabled_if"), false, enabled);
    frame.updateControlProp(QStringLiteral("no_such"), QStringLiteral("enabled_if"), false, enabled);
    // The two calls above voted no, so a stray match on an empty or unknown name would show up as
    // a disabled control here.
    QCOMPARE(frame.getControlProp(print, enabled), QVariant(true));
    QCOMPARE(frame.getControlProp(QStringLiteral("zoom_button"), enabled), QVariant(true));
    // An unknown control gives an invalid QVariant, which a caller can tell apart from a control
    // that exists and is disabled.
    QVERIFY(!frame.getControlProp(QStringLiteral("no_such"), enabled).isValid());
    QVERIFY(!frame.getControlProp(QString(), enabled).isValid());

    // Any widget below a parent, by name.
    frame.updateToolEnabled(QStringLiteral("group_zoom"), false, loader.bar());
    QVERIFY(!loader.bar()->findChild<QWidget *>(QStringLiteral("group_zoom"))->isEnabled());
    frame.updateToolEnabled(QStringLiteral("group_zoom"), true, nullptr);
}

// "PermsPrint" refused greys the print control through its own reason
// while another reason still allows it; allowed again, it comes back.
void tst_FixedFrame::printControlFollowsPermission()
{
    const QString file = m_dir.filePath(QStringLiteral("ribbon-perms.xml"));
    QVERIFY(MirvexTest::writeFile(file, kRibbon));
    UILoad loader;
    QVERIFY(loader.loadRibbonXml(file));
    // updatePerms() does nothing on a frame without a document, so this test needs the fake one,
    // unlike votesReachControls().
    FramedFake framed(2);
    TestDocFrame &frame = *framed.frame;
    frame.setRibbonBar(loader.bar());
    frame.addToolBar(loader.bar());
    const QString print = QStringLiteral("print_button");
    // This yes must not be enough to keep the control enabled once printing is refused. The
    // control also sits on the page that is not shown, so the refusal has to reach hidden pages.
    frame.updateControlProp(print, QStringLiteral("enabled_if"), true, QStringLiteral("enabled"));

    frame.updatePerms(PERMS_PRINT, false, 0);
    QCOMPARE(frame.getControlProp(print, QStringLiteral("enabled")), QVariant(false));
    frame.updatePerms(PERMS_PRINT, true, 2);
    QCOMPARE(frame.getControlProp(print, QStringLiteral("enabled")), QVariant(true));
}

void tst_FixedFrame::save()
{
    FramedFake framed(2);
    TestDocFrame &frame = *framed.frame;
    framed.fake->setFileName(QStringLiteral("/docs/a.ofd?docIndex=1"));

    // A document without changes is not saved: the answer is false and the writing method is never
    // reached.
    QVERIFY(!frame.save());
    QVERIFY(frame.saved.isEmpty());

    frame.setDocChanged(true);
    QVERIFY(frame.save());
    // The writer gets the full name with its docIndex item, not the shortened form that
    // getFilePath() gives.
    QCOMPARE(frame.saved, QStringList{"/docs/a.ofd?docIndex=1"});
    QVERIFY(!frame.isSavingAs());

    // `saveAnswer` is what the test frame reports for the write, and a failed write has to come
    // back to the caller as false.
    frame.saveAnswer = false;
    QVERIFY(!frame.save());

    TestDocFrame empty;
    // The changed mark is set so that the missing document is the reason for the refusal.
    empty.setDocChanged(true);
    QVERIFY(!empty.save());
    QVERIFY(empty.saved.isEmpty());
}

void tst_FixedFrame::saveAs()
{
    FramedFake framed(2, QSize(794, 1123), true);
    TestDocFrame &frame = *framed.frame;
    framed.fake->setFileName(QStringLiteral("https://cloud/doc?fileName=a.ofd"));

    // An empty path is turned down before any state changes: nothing is written, and the document
    // still counts as a cloud file.
    QVERIFY(!frame.saveAs(QString()));
    QVERIFY(frame.saved.isEmpty());
    QVERIFY(!frame.isSavingAs());
    QVERIFY(frame.isMyCloudFile());

    // No change was marked beforehand, so saveAs() also writes an unmodified document, which
    // save() refuses to do.
    QVERIFY(frame.saveAs(QStringLiteral("/copies/a.ofd")));
    QCOMPARE(frame.saved, QStringList{"/copies/a.ofd"});
    // The flag outlasts the call and stays set until the next save(). Code that reads it after
    // saveAs() has returned still sees true.
    QVERIFY(frame.isSavingAs());
    // Once written to a local path, the document is no longer treated as a cloud file.
    QVERIFY(!frame.isMyCloudFile());

    // save() after it is a save again.
    frame.setDocChanged(true);
    QVERIFY(frame.save());
    QVERIFY(!frame.isSavingAs());
}

// A window that cannot write must not be told the save succeeded.
void tst_FixedFrame::baseSaveFileWritesNothing()
{
    // Declared before the frame, so the document is still alive while the frame is being
    // destroyed.
    MXDocument doc;
    MirvexTest::FakeDocumentPrivate::adopt(doc, 1);
    BareFrame frame;
    // Hands an existing document to the frame directly, without a path or the registry.
    QVERIFY(frame.loadCloudFile(&doc));
    QVERIFY(!frame.saveFile(QStringLiteral("/tmp/x.ofd")));
    // Without a marked change save() would be false anyway. With it, the false has to come from
    // the base's saveFile().
    frame.setDocChanged(true);
    QVERIFY(!frame.save());
    QVERIFY(!frame.saveAs(QStringLiteral("/tmp/x.ofd")));
    // Neither the marked change nor the failed saves keep the base frame from closing.
    QVERIFY(frame.close());
}

// One row for each call, holding a function that makes it and the answer expected. The answers are
// wrapped in a QVariant so that bool, int, float and text fit in a single column.
void tst_FixedFrame::defaults_data()
{
    QTest::addColumn<FrameCall>("call");
    QTest::addColumn<QVariant>("answer");

    auto row = [](const char *name, FrameCall call, QVariant answer) {
        QTest::newRow(name) << call << answer;
    };
    const QVariant no(false);
    // An empty string is still a valid QVariant and differs from QVariant(), which the last row
    // expects. Mixing up the two would hide a change of the returned type.
    const QVariant empty(QString{});
    row("close", [](MXFixedChildFrame &f) { return QVariant(f.close()); }, QVariant(true));
    row("saveFile", [](MXFixedChildFrame &f) { return QVariant(f.saveFile("a.ofd")); }, no);
    row("SelectedBookMarkName", [](MXFixedChildFrame &f) { return QVariant(f.SelectedBookMarkName()); }, empty);
    row("ContentText", [](MXFixedChildFrame &f) { return QVariant(f.ContentText()); }, empty);
    row("CursorState", [](MXFixedChildFrame &f) { return QVariant(f.CursorState()); }, QVariant(0));
    row("EnableTools", [](MXFixedChildFrame &f) { return QVariant(f.EnableTools("print", 1)); }, no);
    row("ShowSignDlg", [](MXFixedChildFrame &f) { return QVariant(f.ShowSignDlg(1)); }, no);
    row("EnablePages", [](MXFixedChildFrame &f) { return QVariant(f.EnablePages("1", false, "x")); }, no);
    row("GotoPreviousScreen", [](MXFixedChildFrame &f) { return QVariant(f.GotoPreviousScreen()); }, no);
    row("GotoNextScreen", [](MXFixedChildFrame &f) { return QVariant(f.GotoNextScreen()); }, no);
    row("LockScreen", [](MXFixedChildFrame &f) { return QVariant(f.LockScreen()); }, no);
    row("UnLockScreen", [](MXFixedChildFrame &f) { return QVariant(f.UnLockScreen()); }, no);
    row("isLockScreen", [](MXFixedChildFrame &f) { return QVariant(f.isLockScreen()); }, no);
    row("WebSetScrollBarPos", [](MXFixedChildFrame &f) { return QVariant(f.WebSetScrollBarPos(1, 2)); }, no);
    row("SetSelectState", [](MXFixedChildFrame &f) { return QVariant(f.SetSelectState(1)); }, no);
    row("GotoFirstPage", [](MXFixedChildFrame &f) { return QVariant(f.GotoFirstPage()); }, no);
    row("GotoLastPage", [](MXFixedChildFrame &f) { return QVariant(f.GotoLastPage()); }, no);
    row("GotoPreviousPage", [](MXFixedChildFrame &f) { return QVariant(f.GotoPreviousPage()); }, no);
    row("GotoNextPage", [](MXFixedChildFrame &f) { return QVariant(f.GotoNextPage()); }, no);
    row("WebPrint", [](MXFixedChildFrame &f) { return QVariant(f.WebPrint(1, "p", "all", false)); }, no);
    // The two calls that create a signature answer -1, whereas other numbers in this table, such
    // as the page size, fall back to 0.
    row("CreateSignature",
        [](MXFixedChildFrame &f) { return QVariant(f.CreateSignature(1, "s", 0, 0, "", "")); }, QVariant(-1));
    row("SeriesSignature",
        [](MXFixedChildFrame &f) { return QVariant(f.SeriesSignature(1, 0, 0, "", 0, "", "")); }, no);
    row("FastSeriesSignature",
        [](MXFixedChildFrame &f) { return QVariant(f.FastSeriesSignature(1, 0, 0, "", 0, "", "", 0)); }, no);
    row("CreateStraddleSignature",
        [](MXFixedChildFrame &f) { return QVariant(f.CreateStraddleSignature(1, "", "", 0, 0, "", "")); },
        QVariant(-1));
    row("DestroySignature", [](MXFixedChildFrame &f) { return QVariant(f.DestroySignature()); }, no);
    row("SignatureItem", [](MXFixedChildFrame &f) { return QVariant(f.SignatureItem(0)); }, empty);
    row("GetPageSize", [](MXFixedChildFrame &f) { return QVariant(f.GetPageSize(1, 0)); }, QVariant(0));
    row("GotoBookMark", [](MXFixedChildFrame &f) { return QVariant(f.GotoBookMark("b")); }, QVariant(0));
    row("WateMark", [](MXFixedChildFrame &f) { return QVariant(f.WateMark(0, 0, "t", 0, 0, 0, true, 0, 0)); }, no);
    row("InsertImageExt",
        [](MXFixedChildFrame &f) { return QVariant(f.InsertImageExt(0, 0, 0, 0, 0, "p", true, 1.0f, 0)); }, no);
    row("PrintWaterMark",
        [](MXFixedChildFrame &f) { return QVariant(f.PrintWaterMark("t", "f", 0, 0, 0, 0, 0)); }, no);
    row("SearchText", [](MXFixedChildFrame &f) { return QVariant(f.SearchText("t")); }, empty);
    row("GetTextPosition", [](MXFixedChildFrame &f) { return QVariant(f.GetTextPosition(1, "t", false, 0)); },
        empty);
    row("GetBookMarks", [](MXFixedChildFrame &f) { return QVariant(f.GetBookMarks()); }, empty);
    row("FileSize", [](MXFixedChildFrame &f) { return QVariant(f.FileSize()); }, QVariant(0.0f));
    row("SetCoordinate", [](MXFixedChildFrame &f) { return QVariant(f.SetCoordinate("x=1")); }, no);
    row("GetCoordinate", [](MXFixedChildFrame &f) { return QVariant(f.GetCoordinate()); }, empty);
    row("SetDisplaySignName", [](MXFixedChildFrame &f) { return QVariant(f.SetDisplaySignName("n")); }, no);
    // These calls return nothing to compare. The row passes if all of them come back, and the
    // final true is the function's own.
    row("void calls do nothing", [](MXFixedChildFrame &f) {
        f.showNaviPanel(true);
        f.FullSize();
        f.SmallSize();
        f.FindFirst();
        f.FindNext();
        f.SetPostilPenColor();
        f.SetPostilPenWidth(3);
        f.setExportEnabled(false);
        f.setImportEnabled(false);
        f.loadRibbonBar();
        f.updateRibbons(0xffff);
        return QVariant(true);
    }, QVariant(true));

    // What needs a document, a view or a ribbon answers neutrally without.
    row("currentFile", [](MXFixedChildFrame &f) { return QVariant(f.currentFile()); }, empty);
    row("currentFileName", [](MXFixedChildFrame &f) { return QVariant(f.currentFileName()); }, empty);
    row("getFilePath", [](MXFixedChildFrame &f) { return QVariant(f.getFilePath()); }, empty);
    // The fallback is 1.0, whereas with a document the value is a percentage, as zoomAndPages()
    // shows.
    row("getZoomRadio", [](MXFixedChildFrame &f) { return QVariant(f.getZoomRadio()); }, QVariant(1.0f));
    row("getPageCount", [](MXFixedChildFrame &f) { return QVariant(f.getPageCount()); }, QVariant(0));
    row("getCurPageNo", [](MXFixedChildFrame &f) { return QVariant(f.getCurPageNo()); }, QVariant(0));
    row("jumpToPage", [](MXFixedChildFrame &f) { return QVariant(f.jumpToPage(2)); }, no);
    row("getMetaData", [](MXFixedChildFrame &f) { return QVariant(f.getMetaData("k")); }, empty);
    row("loadCloudFile(null)", [](MXFixedChildFrame &f) { return QVariant(f.loadCloudFile(nullptr)); }, no);
    row("save", [](MXFixedChildFrame &f) { return QVariant(f.save()); }, no);
    row("saveAs", [](MXFixedChildFrame &f) { return QVariant(f.saveAs("/tmp/a.ofd")); }, no);
    row("exportFile", [](MXFixedChildFrame &f) { return QVariant(f.exportFile("/tmp/a.png", 0, 0, "1", 0)); }, no);
    // The result is already a QVariant and is passed on unwrapped, so an invalid one stays
    // invalid.
    row("getControlProp", [](MXFixedChildFrame &f) { return f.getControlProp("print_button", "enabled"); },
        QVariant());
}

// Every embedding call of a bare frame, without document, view or ribbon.
void tst_FixedFrame::defaults()
{
    QFETCH(FrameCall, call);
    QFETCH(QVariant, answer);
    // Built anew for every row, so that a call such as close() cannot influence the rows after it.
    BareFrame frame;
    QCOMPARE(call(frame), answer);
}

void tst_FixedFrame::zoomAndPages()
{
    FramedFake framed(12, QSize(400, 300));
    TestDocFrame &frame = *framed.frame;
    // The frame gets its size and is shown before the view starts, so the view has a real area to
    // lay its pages out in.
    frame.resize(800, 600);
    frame.show();
    framed.startView();
    QCOMPARE(frame.getPageCount(), 12);

    framed.doc.setScale(1.5f);
    // The document keeps a factor and the frame speaks in percent: 1.5 is read as 150, and setting
    // 50 stores 0.5. These factors are exact in binary, so comparing floats is reliable here.
    QCOMPARE(frame.getZoomRadio(), 150.0f);
    frame.setZoomRadio(50.0f);
    QCOMPARE(framed.doc.getScale(), 0.5f);

    QVERIFY(frame.jumpToPage(4));
    // The page number set by jumpToPage() is read back unchanged, and frame and view must agree on
    // it.
    QCOMPARE(frame.getCurPageNo(), 4);
    QCOMPARE(frame.getCurPageNo(), framed.view->curPageNo());

    // The lock is the view's.
    QVERIFY(frame.LockScreen());
    QVERIFY(frame.isLockScreen());
    QVERIFY(framed.view->isLockScreen());
    QVERIFY(frame.UnLockScreen());
    QVERIFY(!framed.view->isLockScreen());
}

void tst_FixedFrame::viewFollowsCentralWidget()
{
    MXDocument doc;
    MirvexTest::FakeDocumentPrivate::adopt(doc, 1);
    TestDocFrame frame;
    frame.loadCloudFile(&doc);
    auto *central = new QWidget;
    // The frame now owns the central widget, and through it the view. Both go when the frame does,
    // before the document declared above it.
    frame.setCentralWidget(central);
    auto *view = new MXDocViewScene(central);
    frame.setView(view);
    // Resizes of the central widget reach the frame through this filter, and the frame passes the
    // size on to the view.
    central->installEventFilter(&frame);
    frame.resize(640, 480);
    frame.show();
    // Waiting first lets the window's own layout finish, so that it cannot overwrite the size set
    // next.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // An odd size that the 640 x 480 frame would not produce by itself, so a match can only come
    // from this resize. The event is delivered during the call, and the result can be compared at
    // once.
    central->resize(333, 222);
    QCOMPARE(view->size(), QSize(333, 222));
}

QTEST_MAIN(tst_FixedFrame)
#include "tst_fixedframe.moc"
