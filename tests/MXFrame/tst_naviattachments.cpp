// The attachments view on a fake store: rows keep the store's indexes,
// adding a listed name replaces it, deleting and exporting act on the right
// attachment and ask the right permission; opening goes through the page
// view, which asks before anything that may run code and refuses desktop
// entries; the desktop's opener gets one argument and is not waited for.
#include "boxanswer.h"
#include "mainframetest.h"
#include "navieditfakes.h"
#include "naviviewtest.h"

#include "MXAttachedView.h"
#include "MXDocTempFiles.h"
#include "MXDocViewLauncher.h"
#include "MXNaviPanel.h"
#include "MXPushButton.h"
#include "MXTreeWidget.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

using namespace NaviEditFakes;
using namespace NaviViewTest;

namespace {

// Milliseconds. This is only an upper bound for polling, so a passing run goes on as soon as its
// condition holds.
const int kWait = 30000;

// Opens nothing; remembers what it was asked.  The question is the real
// one unless `answer` is set.
class RecordingLauncher : public MXDocViewLauncher
{
public:
    // A negative answer keeps the base class's question box, 1 stands for yes, and any other value
    // for no.
    explicit RecordingLauncher(int answer = -1)
        : m_answer(answer)
    {
    }
    // The name is noted before the answer is known, so refused files show up in asked as well.
    bool confirmFile(QWidget *parent, const QString &name) override
    {
        asked << name;
        return m_answer < 0 ? MXDocViewLauncher::confirmFile(parent, name) : m_answer == 1;
    }
    void openFile(const QString &path) override { opened << path; }
    // Counts in place of the base class's report, so a refused file puts no extra text among the
    // boxes a test collects.
    void fileFailed(QWidget *) override { ++failures; }
    QStringList asked;
    QStringList opened;
    int failures = 0;

private:
    int m_answer;
};

// The start of the running test program itself, which is a real ELF image on Linux without keeping
// a binary among the test data. It is empty if the program cannot be read; needsConfirmation()
// catches that with its size check.
QByteArray elfHeader()
{
    QFile self(QCoreApplication::applicationFilePath());
    return self.open(QIODevice::ReadOnly) ? self.read(8192) : QByteArray();
}

} // namespace

class TestNaviAttachments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsKeepTheStoresIndexes();
    void sameNameInOtherCaseReplaces();
    void deleteAsksAndKeepsRefusedRows();
    void exportTakesTheStoredIndex();
    void toolButtonsClearTheCloseButton_data();
    void toolButtonsClearTheCloseButton();
    void exportNeedsExportPermission();
    void editsNeedEditPermission();
    void needsConfirmation_data();
    void needsConfirmation();
    void openingAsksOrRefuses();
    void openerGetsOneArgument();

private:
    // A member, not a local of initTestCase(), because the folder is deleted with the object and
    // the opener stub must last through all the tests.
    QTemporaryDir m_home;
    QString m_stubLog;
};

void TestNaviAttachments::initTestCase()
{
    // A failure in initTestCase() makes QtTest skip the other tests, so none of them runs without
    // the private folder and the stub.
    QVERIFY(m_home.isValid());
    // The private folder of opened files, and a desktop opener that only
    // writes down its arguments, one per line after their count.
    m_stubLog = installOpenerStub(m_home.path());
    QVERIFY(!m_stubLog.isEmpty());
}

void TestNaviAttachments::rowsKeepTheStoresIndexes()
{
    ViewFixture f;
    // Each entry is name, bytes, visible flag and description. The nameless one at index 2 gets no
    // row, so the third row must still answer with index 3; the invisible one gets a row that is
    // merely hidden.
    f.attached->entries = {{"hidden.xml", "x", false, "data"}, {"Gao", "gao", true, "note"},
        {"", "nameless", true, ""}, {"report.pdf", "%PDF", true, "report"}};
    MXAttachedView view(f.view.get());
    view.onUpdateContent();
    QCOMPARE(rowTexts(view.tree()), (QStringList {"hidden.xml", "Gao", "report.pdf"}));
    QVERIFY(view.tree()->topLevelItem(0)->isHidden());
    QCOMPARE(view.indexOf(view.tree()->topLevelItem(1)), 1);
    QCOMPARE(view.indexOf(view.tree()->topLevelItem(2)), 3);
    // The size is counted from the stored bytes: "gao" gives 3 B. The fake has no times here, and
    // their labels stay with nothing after them.
    QCOMPARE(view.tree()->topLevelItem(1)->toolTip(0),
        QStringLiteral("文件名：Gao\n大　小：3 B\n用　途：note\n创建时间：\n修改时间："));
    // No row is current yet, and both buttons depend on one.
    QVERIFY(!view.deleteButton()->isEnabled());
    QVERIFY(!view.exportButton()->isEnabled());
    view.tree()->setCurrentItem(view.tree()->topLevelItem(2));
    QVERIFY(view.deleteButton()->isEnabled());
    QVERIFY(view.exportButton()->isEnabled());

    // Filled once: a second showing does not duplicate.
    view.onUpdateContent();
    QCOMPARE(view.tree()->topLevelItemCount(), 3);
}

void TestNaviAttachments::sameNameInOtherCaseReplaces()
{
    ViewFixture f;
    f.attached->entries = {{"report.pdf", "old", true, "first"}, {"b.txt", "b", true, ""}};
    MXAttachedView view(f.view.get());
    view.onUpdateContent();
    QTemporaryDir dir;
    const QString upper = dir.filePath(QStringLiteral("report.PDF"));
    QVERIFY(MirvexTest::writeFile(upper, "newer bytes"));

    // report.PDF matches report.pdf when case is ignored, so row 0 is reused and keeps the
    // spelling already listed.
    QVERIFY(view.addAttachment(upper));
    QCOMPARE(rowTexts(view.tree()), (QStringList {"report.pdf", "b.txt"}));
    // The description was "first" before the call, so the new text proves that the row's tooltip
    // was refreshed and not just left in place.
    QVERIFY(view.tree()->topLevelItem(0)->toolTip(0).contains(QStringLiteral("用　途：replaced")));
    QCOMPARE(view.tree()->currentItem(), view.tree()->topLevelItem(0));

    const QString fresh = dir.filePath(QStringLiteral("c.png"));
    QVERIFY(MirvexTest::writeFile(fresh, "png"));
    QVERIFY(view.addAttachment(fresh));
    QCOMPARE(rowTexts(view.tree()), (QStringList {"report.pdf", "b.txt", "c.png"}));
    // Two entries were there before, so the new one is appended at store index 2.
    QCOMPARE(view.indexOf(view.tree()->topLevelItem(2)), 2);

    // A refusal of the store changes nothing, and names the file.
    f.attached->addAnswer = false;
    BoxAnswerer boxes;
    // c.png is already listed, so this is a refused replacement: the old row has to survive it.
    QVERIFY(!view.addAttachment(fresh));
    QCOMPARE(view.tree()->topLevelItemCount(), 3);
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("附件添加失败：无法读取文件 ") + fresh});
    QCOMPARE(boxes.icons, QList<int> {int(MXMessageBox::Error)});
}

void TestNaviAttachments::deleteAsksAndKeepsRefusedRows()
{
    ViewFixture f;
    f.attached->entries
        = {{"hidden", "h", false, ""}, {"a.txt", "a", true, ""}, {"b.txt", "b", true, ""}};
    MXAttachedView view(f.view.get());
    view.onUpdateContent();
    view.tree()->setCurrentItem(view.tree()->topLevelItem(2));
    // Used up in the order the boxes appear: No to the first question, Yes to the second, Ok to
    // the failure message, Yes to the last question.
    BoxAnswerer boxes({MXMessageBox::No, MXMessageBox::Yes, MXMessageBox::Ok, MXMessageBox::Yes});

    view.deleteButton()->click();
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("是否要删除附件 - b.txt?")});
    QVERIFY(f.attached->deleted.isEmpty());

    // The hidden row before it: the store's index is 2, not the visible
    // position.
    f.attached->deleteAnswer = false;
    view.deleteButton()->click();
    // The fake notes the index even when it refuses, which shows that the request did reach the
    // store.
    QCOMPARE(f.attached->deleted, QList<int> {2});
    // The row may go only after the store has agreed; otherwise the list would lack an attachment
    // the document still has.
    QCOMPARE(rowTexts(view.tree()), (QStringList {"hidden", "a.txt", "b.txt"}));
    QCOMPARE(boxes.take(), (QStringList {QStringLiteral("是否要删除附件 - b.txt?"), QStringLiteral("附件删除失败：b.txt")}));
    // take() empties the texts but not the icons, so the icon of the first question is still in
    // front and mid(1) skips it.
    QCOMPARE(boxes.icons.mid(1), (QList<int> {int(MXMessageBox::Information), int(MXMessageBox::Error)}));

    f.attached->deleteAnswer = true;
    // Selects the row afresh, so this step does not rely on what the failed deletion left current.
    view.tree()->setCurrentItem(view.tree()->topLevelItem(2));
    view.deleteButton()->click();
    // One 2 from the refused attempt and one from this one.
    QCOMPARE(f.attached->deleted, (QList<int> {2, 2}));
    QCOMPARE(rowTexts(view.tree()), (QStringList {"hidden", "a.txt"}));
    QVERIFY(view.tree()->topLevelItem(0)->isHidden());
    QCOMPARE(view.indexOf(view.tree()->topLevelItem(1)), 1);
}

void TestNaviAttachments::toolButtonsClearTheCloseButton_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrow panel") << 160;
    QTest::newRow("usual panel") << 240;
    QTest::newRow("wide panel") << 400;
}

void TestNaviAttachments::toolButtonsClearTheCloseButton()
{
    QFETCH(int, width);
    ViewFixture f;
    MXAttachedView view(f.view.get());
    view.resize(width, 400);
    view.show();
    // The positions are read only after the window is exposed, when the layout has been applied
    // for the given width.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect close = view.closeButton()->geometry();
    QVERIFY(view.rect().contains(close));
    // Left of the close button's column, whatever height it is drawn.
    for (QPushButton *button : {view.addButton(), view.deleteButton(), view.exportButton()}) {
        // QRect::right() is the last column inside the rectangle, so a button at 10 with width 20
        // ends at 29 and may sit directly beside a close button starting at 30.
        QVERIFY2(button->geometry().right() < close.left(),
            qPrintable(QStringLiteral("%1 reaches under the close button").arg(button->toolTip())));
        // In the narrow panel, buttons moved away from the close button could otherwise be pushed
        // out on the left.
        QVERIFY(button->geometry().left() >= 0);
        // Above the list, not under it.
        QVERIFY2(button->geometry().bottom() < view.tree()->geometry().top(),
            qPrintable(QStringLiteral("%1 reaches under the list").arg(button->toolTip())));
        // The whole picture inside the button's padding, not cut by it.
        QCOMPARE(NaviViewTest::pictureCut(button), QString());
    }
}

void TestNaviAttachments::exportTakesTheStoredIndex()
{
    ViewFixture f;
    f.attached->entries = {{"hidden", "h", false, ""}, {"photo.png", "\x89PNG\r\n", true, ""}};
    MXAttachedView view(f.view.get());
    view.onUpdateContent();
    view.tree()->setCurrentItem(view.tree()->topLevelItem(1));
    QTemporaryDir dir;
    QString filter;
    QString proposed;
    // Set before the click, because the dialog opens and closes within it. The callback reads the
    // proposals first, since selectFile() then overwrites the proposed name.
    MainFrameTest::onFileDialog([&](QFileDialog *dialog) {
        filter = dialog->nameFilters().join(QLatin1String(";;"));
        proposed = dialog->selectedFiles().value(0);
        dialog->selectFile(dir.filePath(QStringLiteral("out.png")));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    view.exportButton()->click();
    // The filter follows the suffix of the stored name, photo.png giving *.png; an empty argument
    // leaves just the dot, as the last check shows.
    QCOMPARE(filter, QStringLiteral("文件(*.png)"));
    QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("photo.png"));
    // The hidden entry holds index 0, so the visible photo is 1.
    QCOMPARE(f.attached->exportedIndexes, QList<int> {1});
    QCOMPARE(
        MirvexTest::readFile(dir.filePath(QStringLiteral("out.png"))), QByteArray("\x89PNG\r\n"));
    QCOMPARE(MXAttachedView::exportFilter(QString()), QStringLiteral("文件(*.)"));
}

void TestNaviAttachments::exportNeedsExportPermission()
{
    ViewFixture f;
    f.attached->entries = {{"a.txt", "a", true, ""}};
    // Editing forbidden does not matter to exporting; exporting does.
    f.fake->setProperty(QStringLiteral("PermsEdit"), false);
    f.fake->setProperty(QStringLiteral("PermsExport"), false);
    MXAttachedView view(f.view.get());
    view.onUpdateContent();
    view.tree()->setCurrentItem(view.tree()->topLevelItem(0));
    BoxAnswerer boxes;
    // No file dialog callback is installed here: the button has to refuse before it asks for a
    // target. exportRow() checks the permission itself too, hence the same message twice.
    view.exportButton()->click();
    QTemporaryDir dir;
    QVERIFY(!view.exportRow(view.tree()->topLevelItem(0), dir.filePath(QStringLiteral("a.txt"))));
    QCOMPARE(boxes.take(), (QStringList {"当前文档不允许导出", "当前文档不允许导出"}));
    QVERIFY(f.attached->exportedIndexes.isEmpty());

    // Changed after the view was built, so the permission has to be read at each export and not
    // remembered from construction.
    f.fake->setProperty(QStringLiteral("PermsExport"), true);
    QVERIFY(view.exportRow(view.tree()->topLevelItem(0), dir.filePath(QStringLiteral("a.txt"))));
    QVERIFY(boxes.take().isEmpty());
    // A target that cannot be written is named.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/a.txt"));
    QVERIFY(!view.exportRow(view.tree()->topLevelItem(0), nowhere));
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("附件导出失败：无法写入文件 ") + nowhere});
    QCOMPARE(boxes.icons.last(), int(MXMessageBox::Error));
}

void TestNaviAttachments::editsNeedEditPermission()
{
    ViewFixture f;
    f.attached->entries = {{"a.txt", "a", true, ""}};
    f.fake->setProperty(QStringLiteral("PermsEdit"), false);
    MXAttachedView view(f.view.get());
    view.onUpdateContent();
    view.tree()->setCurrentItem(view.tree()->topLevelItem(0));
    BoxAnswerer boxes;
    view.addButton()->click();
    // The permission comes before the question: the only box for this click is the refusal, with
    // no request to confirm the deletion.
    view.deleteButton()->click();
    QCOMPARE(boxes.take(), (QStringList {"当前文档不允许编辑", "当前文档不允许编辑"}));
    QVERIFY(f.attached->deleted.isEmpty());
    QCOMPARE(f.attached->entries.size(), 1);
}

void TestNaviAttachments::needsConfirmation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("asks");
    QTest::newRow("pdf") << "a.pdf"
                         << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n")
                         << false;
    // The length is given because the bytes contain zeros; taken as a plain C string the array
    // would end after the first 8 of 16.
    QTest::newRow("png") << "a.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << false;
    QTest::newRow("text") << "a.txt" << QByteArray("just words\n") << false;
    // The content outweighs the harmless suffix.
    QTest::newRow("ELF named pdf") << "a.pdf" << elfHeader() << true;
    // The bytes are ordinary text without an interpreter line, so here the suffix has to decide.
    QTest::newRow("shell script") << "a.sh" << QByteArray("echo hi\n") << true;
    QTest::newRow("Java archive") << "a.jar" << QByteArray("PK\x03\x04\x14\0\0\0", 8) << true;
}

void TestNaviAttachments::needsConfirmation()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, asks);
    // Guards the ELF row: an unreadable program would give no bytes, and the test would then judge
    // an empty file.
    QVERIFY(bytes.size() > 4);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(MirvexTest::writeFile(path, bytes));
    QCOMPARE(MXDocTempFiles::needsConfirmation(path), asks);
}

void TestNaviAttachments::openingAsksOrRefuses()
{
    ViewFixture f;
    f.attached->entries = {{"run.sh", "#!/bin/sh\necho hi\n", true, ""},
        {"a.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n", true, ""},
        {"a.txt", "words", true, ""}};
    // Built without an answer, so the real question appears and BoxAnswerer replies to it, while
    // opening is only recorded.
    auto *launcher = new RecordingLauncher;
    f.view->setLauncher(launcher);
    MXAttachedView view(f.view.get());
    view.onUpdateContent();
    BoxAnswerer boxes({MXMessageBox::No, MXMessageBox::Yes});

    // A script: asked first; No opens nothing, Yes opens it.
    QVERIFY(!view.openRow(view.tree()->topLevelItem(0)));
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("是否打开附件 run.sh？")});
    QVERIFY(launcher->opened.isEmpty());
    QVERIFY(view.openRow(view.tree()->topLevelItem(0)));
    QCOMPARE(launcher->opened.size(), 1);
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("是否打开附件 run.sh？")});
    // A desktop entry never opens; a text opens unasked.
    QVERIFY(!view.openRow(view.tree()->topLevelItem(1)));
    // The refusal is reported through fileFailed() and not asked about; the empty box list below
    // covers this entry and the text together.
    QCOMPARE(launcher->failures, 1);
    QVERIFY(view.openRow(view.tree()->topLevelItem(2)));
    QCOMPARE(launcher->opened.size(), 2);
    QVERIFY(boxes.take().isEmpty());

    // The document's own actions take the same road and ask the same.
    MXDocActionManager::ActionInfo action;
    // An action of type 2 carries the path of the file to open in its text.
    action.type = 2;
    // store() writes the bytes into the private folder and returns the path. The question shows
    // only the file name, act.sh.
    action.text = MXDocTempFiles::store(QStringLiteral("act.sh"), QByteArray("echo hi\n"));
    boxes.setAnswers({MXMessageBox::No});
    f.view->doAction(action);
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("是否打开附件 act.sh？")});
    // Still the script and the text from before, since this time the answer was No.
    QCOMPARE(launcher->opened.size(), 2);

    // A file outside the private folder never reaches the opener, from any
    // road.
    QTemporaryDir outside;
    // A text file on purpose: a.txt opened unasked from its row, so only its place can be the
    // reason for this refusal.
    const QString stray = outside.filePath(QStringLiteral("a.txt"));
    QVERIFY(MirvexTest::writeFile(stray, "x"));
    QVERIFY(!f.view->openActionFile(stray));
    QCOMPARE(launcher->failures, 2);
    QCOMPARE(launcher->opened.size(), 2);
}

void TestNaviAttachments::openerGetsOneArgument()
{
    ViewFixture f;
    // A shell would split this name at the space, end the command at the semicolon and run what is
    // in the brackets.
    f.attached->entries = {{"a b;c $(x).txt", "words", true, ""}};
    MXAttachedView view(f.view.get());
    view.onUpdateContent();
    // Removes what an earlier opening may have logged, so the lines counted below belong to this
    // call.
    QFile::remove(m_stubLog);
    // No recording launcher is set in this test, so the call goes through to the opener stub.
    view.openRow(view.tree()->topLevelItem(0));
    // openRow() returns without waiting for the opener, so the log is polled until both the count
    // line and the argument line are complete.
    QTRY_VERIFY_WITH_TIMEOUT(MirvexTest::readFile(m_stubLog).count('\n') >= 2, kWait);
    // Storing the same name and bytes again has to give the path that openRow() used; the
    // comparison rests on that.
    const QString expected
        = MXDocTempFiles::store(QStringLiteral("a b;c $(x).txt"), QByteArray("words"));
    // A path broken at its space would raise the count above 1 and spread over several lines.
    QCOMPARE(QString::fromUtf8(MirvexTest::readFile(m_stubLog)),
        QStringLiteral("1\n%1\n").arg(expected));
}

QTEST_MAIN(TestNaviAttachments)
#include "tst_naviattachments.moc"
