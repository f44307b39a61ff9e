// The start page's recent-documents list on the real recent-file manager
// (HOME a temporary folder): grouping by date, following the manager's
// signals by path, clearing groups, and clicks on rows; with the row
// helpers every start-page list shares (size text, date group).
#include "boxanswer.h"
#include "showntexts.h"
#include "mainframetest.h"

#include "MXDocRowWidget.h"
#include "MXGlobalManager.h"
#include "MXScale.h"
#include "MXRecentFileManager.h"
#include "MXRecentFileWidget.h"
#include "MXRecentItemWidget.h"
#include "MXRecentTitleWidget.h"

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace MirvexTest;

namespace {

// The shape every date in these tests is written in. dateGroup_data() shows why it matters:
// "2021/5/9" is a real day, but in another shape it lands in Earlier.
const char kDateFormat[] = "yyyy-MM-dd hh:mm:ss";

// Local time the given number of days back, with the time of day kept. daysAgo(0) therefore
// belongs to today's group, daysAgo(3) to the seven-day group and daysAgo(30) to the earlier one.
QString daysAgo(int days)
{
    return QDateTime::currentDateTime().addDays(-days).toString(kDateFormat);
}

// One file element for loadManager(). Both strings are written as given, so the path need not
// exist and the date may be empty.
struct Entry {
    QString path;
    QString date;
};

} // namespace

// Each list case follows the same path: loadManager() writes the entries to the manager's file and
// reloads it, makeWidget() builds a list from the manager, and the case then acts through the
// manager or through mouse clicks and reads the rows back with groupPaths(). The manager is one
// object shared by all cases, so what one case leaves in it would reach the next if init() did not
// empty it.
class TestStartRecent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void sizeText_data();
    void sizeText();
    void dateGroup_data();
    void dateGroup();

    // Declaration order is running order in QtTest. This case must stay ahead of the others that
    // use a.ofd, because it is the one that makes that file 1572864 bytes long.
    void loadsAcrossGroups();
    void addGoesFirstOfToday();
    void reopenMovesRowFromEarlier();
    void deleteFindsRowByPath();
    void clearingGroupEnds();
    void answeringNoKeepsAll();
    void rightClickDoesNothing();
    void missingFileIsDropped();
    void webAddressOpensWithoutCheck();

private:
    // Writes the manager's file with the entries (in file order) and
    // reloads the manager; files in the list are made in m_docs.
    void loadManager(const QList<Entry> &entries);
    // The size counts only when the file is first made; see the definition.
    QString doc(const QString &name, int bytes = 2048);
    std::unique_ptr<MXRecentFileWidget> makeWidget();
    MXRecentFileManager *manager() { return MXGlobalManager::instance()->recentFileManager(); }

    // Both folders live as long as the test object, so they outlast the manager's shutdown in
    // cleanupTestCase().
    QTemporaryDir m_home;
    // Shared by all cases and not emptied between them: a document made in one case is still there
    // in the next.
    QTemporaryDir m_docs;
};

void TestStartRecent::initTestCase()
{
    QVERIFY(m_home.isValid() && m_docs.isValid());
    // HOME must point to the temporary folder before the libraries start and before the manager is
    // first asked for, or the tests would work on the user's own recent list.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestStartRecent::cleanupTestCase()
{
    MXUtil_Uninitialize();
}

void TestStartRecent::init()
{
    // An empty list in the file and in the manager, so that entries of the case before do not show
    // up in this one.
    loadManager({});
}

// Gives the path of a document in m_docs and makes the file, filled with 'x', if it is not there.
// Cases call it again and again with one name to build the expected paths.
QString TestStartRecent::doc(const QString &name, int bytes)
{
    const QString path = m_docs.filePath(name);
    // An existing file is left alone, whatever size is asked for. A file deleted on purpose would
    // come back here, so missingFileIsDropped() keeps the path in a variable instead of calling
    // doc() again.
    if (!QFile::exists(path))
        writeFile(path, QByteArray(bytes, 'x'));
    return path;
}

// Replaces the manager's whole list. A QVERIFY that fails in here marks the case as failed but
// returns only from this helper, so the case itself runs on.
void TestStartRecent::loadManager(const QList<Entry> &entries)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><recent><files>";
    for (const Entry &e : entries) {
        // Escaping keeps the attribute well formed when a path holds a quote, an ampersand or an
        // angle bracket.
        xml += "<file pathname=\"" + e.path.toHtmlEscaped().toUtf8() + "\" date=\"" + e.date.toUtf8()
            + "\" type=\"\"/>";
    }
    xml += "</files></recent>";
    const QString path = manager()->filePath();
    // In a fresh HOME the folder of the list file may not exist yet; mkpath also succeeds when it
    // does.
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(writeFile(path, xml));
    manager()->load();
}

// Builds a list with no parent, owned by the caller. loadData() runs once here, so whatever
// changes in the rows later came from the manager's signals or from the widget's own actions.
std::unique_ptr<MXRecentFileWidget> TestStartRecent::makeWidget()
{
    std::unique_ptr<MXRecentFileWidget> widget(new MXRecentFileWidget(nullptr));
    widget->resize(900, 600);
    widget->loadData();
    widget->show();
    return widget;
}

// --- Row helpers ------------------------------------------------------------------

void TestStartRecent::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // The row says nothing of a file that is gone or empty; any other size
    // in the one form every list shares (its cases: tst_format).
    QTest::newRow("empty: nothing") << qint64(0) << QString();
    QTest::newRow("negative: nothing") << qint64(-1) << QString();
    // 1572864 is 1.5 x 1024 x 1024, so the unit steps by 1024 and one decimal is shown.
    QTest::newRow("a size") << qint64(1572864) << QStringLiteral("1.5 MB");
}

void TestStartRecent::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(MXDocRowWidget::sizeText(bytes), text);
}

void TestStartRecent::dateGroup_data()
{
    // A fixed day in place of the current one, so that the borders between the groups can be
    // stated exactly. dateGroup() passes the same day as its reference.
    const QDate today(2024, 3, 10);
    const QString at = QStringLiteral(" 10:00:00");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("group");
    QTest::newRow("today") << today.toString("yyyy-MM-dd") + at << int(MXDocRowWidget::Today);
    QTest::newRow("today at midnight") << QStringLiteral("2024-03-10 00:00:00") << int(MXDocRowWidget::Today);
    QTest::newRow("yesterday") << today.addDays(-1).toString("yyyy-MM-dd") + at << int(MXDocRowWidget::WithinWeek);
    // The last day inside the week: 2024-03-03 counts as seven days back, while 2024-03-02 in the
    // next row is already Earlier.
    QTest::newRow("7 days ago") << today.addDays(-7).toString("yyyy-MM-dd") + at << int(MXDocRowWidget::WithinWeek);
    QTest::newRow("8 days ago") << today.addDays(-8).toString("yyyy-MM-dd") + at << int(MXDocRowWidget::Earlier);
    // A date after today is neither dropped nor taken for today; it joins the seven-day group.
    // deleteFindsRowByPath() builds on this.
    QTest::newRow("tomorrow") << today.addDays(1).toString("yyyy-MM-dd") + at << int(MXDocRowWidget::WithinWeek);
    QTest::newRow("other format") << QStringLiteral("2021/5/9") << int(MXDocRowWidget::Earlier);
    QTest::newRow("empty") << QString() << int(MXDocRowWidget::Earlier);
}

void TestStartRecent::dateGroup()
{
    QFETCH(QString, date);
    QFETCH(int, group);
    QCOMPARE(int(MXDocRowWidget::dateGroup(date, QDate(2024, 3, 10))), group);
}

// --- The list on the manager ------------------------------------------------------

void TestStartRecent::loadsAcrossGroups()
{
    // The file order is deliberately not the date order: b (3 days) stands before d (1 day), yet
    // the group must show d first. The entry without a date ends up last, and a path that does not
    // exist is still listed.
    loadManager({{doc("a.ofd", 1572864), daysAgo(0)}, {doc("b.pdf"), daysAgo(3)},
        {doc("c.ofd"), daysAgo(30)}, {doc("d.ofd"), daysAgo(1)}, {QStringLiteral("/gone/e.ofd"), QString()}});
    auto widget = makeWidget();
    QCOMPARE(widget->groupPaths(0), QStringList {doc("a.ofd")});
    QCOMPARE(widget->groupPaths(1), (QStringList {doc("d.ofd"), doc("b.pdf")}));
    QCOMPARE(widget->groupPaths(2), (QStringList {doc("c.ofd"), QStringLiteral("/gone/e.ofd")}));

    MXRecentItemWidget *row = widget->rowWidget(widget->findRow(doc("a.ofd")));
    QVERIFY(row);
    QCOMPARE(row->fileName(), QStringLiteral("a.ofd"));
    QCOMPARE(row->dataSize(), QStringLiteral("1.5 MB"));
    QCOMPARE(row->pathName(), doc("a.ofd"));
    // No size can be read for a missing file, and the row then shows an empty text instead of a
    // zero.
    QCOMPARE(widget->rowWidget(widget->findRow("/gone/e.ofd"))->dataSize(), QString());
    QCOMPARE(row->height(), MXUtil_scalePixel(50));
}

void TestStartRecent::addGoesFirstOfToday()
{
    loadManager({{doc("a.ofd"), daysAgo(0)}, {doc("b.ofd"), daysAgo(20)}});
    auto widget = makeWidget();
    // loadData() is not called again, so the new row can only come from the manager's signal.
    manager()->add(doc("new.ofd"), QStringLiteral("ofd"));
    QCOMPARE(widget->groupPaths(0), (QStringList {doc("new.ofd"), doc("a.ofd")}));
    QCOMPARE(widget->groupPaths(2), QStringList {doc("b.ofd")});
    QTreeWidgetItem *row = widget->findRow(doc("new.ofd"));
    // The tree takes a row's height from this hint, so a row inserted later needs it just as the
    // loaded ones do.
    QCOMPARE(row->data(0, Qt::SizeHintRole).toSize().height(), MXUtil_scalePixel(50));
}

void TestStartRecent::reopenMovesRowFromEarlier()
{
    loadManager({{doc("a.ofd"), daysAgo(0)}, {doc("b.ofd"), daysAgo(2)}, {doc("old.ofd"), daysAgo(40)}});
    auto widget = makeWidget();
    // Adding a path the manager already holds must move its row, not make a second one: Earlier
    // becomes empty and old.ofd heads today's group.
    manager()->add(doc("old.ofd"), QStringLiteral("ofd"));
    QCOMPARE(widget->groupPaths(0), (QStringList {doc("old.ofd"), doc("a.ofd")}));
    QCOMPARE(widget->groupPaths(1), QStringList {doc("b.ofd")});
    QVERIFY(widget->groupPaths(2).isEmpty());
    // The updating road (a document saved again) moves it the same way.
    manager()->upateFile(doc("b.ofd"));
    QCOMPARE(widget->groupPaths(0), (QStringList {doc("b.ofd"), doc("old.ofd"), doc("a.ofd")}));
    QVERIFY(widget->groupPaths(1).isEmpty());
}

void TestStartRecent::deleteFindsRowByPath()
{
    // A date after today sorts first in the manager but shows in 7天内:
    // counting rows through the groups would take today's row instead.
    const QString tomorrow = QDateTime::currentDateTime().addDays(1).toString(kDateFormat);
    loadManager({{doc("future.ofd"), tomorrow}, {doc("today.ofd"), daysAgo(0)}, {doc("old.ofd"), daysAgo(9)}});
    // Confirms the premise of the case: the entry is at index 0 in the manager, while its row is
    // in the second group. The first row counted through the groups is today.ofd.
    QCOMPARE(manager()->at(0).pathname, doc("future.ofd"));
    auto widget = makeWidget();
    QCOMPARE(widget->groupPaths(1), QStringList {doc("future.ofd")});

    QString path = doc("future.ofd");
    QCOMPARE(manager()->removeFile(path), 0);
    QCOMPARE(widget->groupPaths(0), QStringList {doc("today.ofd")});
    QVERIFY(widget->groupPaths(1).isEmpty());
    QCOMPARE(widget->groupPaths(2), QStringList {doc("old.ofd")});
    // A path the manager does not hold takes nothing.
    QString unknown = doc("unknown.ofd");
    // The file exists on disk, since doc() made it, but was never listed: removeFile() answers -1
    // and both remaining rows stay.
    QCOMPARE(manager()->removeFile(unknown), -1);
    QCOMPARE(widget->groupPaths(0).size() + widget->groupPaths(2).size(), 2);
}

void TestStartRecent::clearingGroupEnds()
{
    loadManager({{doc("a.ofd"), daysAgo(0)}, {doc("b.ofd"), daysAgo(0)}, {doc("c.ofd"), daysAgo(3)}});
    auto widget = makeWidget();
    // The manager loses b behind the list's back (another window's list,
    // a reload): its row stays, and clearing must still end.
    QSignalBlocker quiet(manager());
    QString b = doc("b.ofd");
    manager()->removeFile(b);
    // Signals must flow again before the clearing, because the rows go and the spy counts by them.
    quiet.unblock();
    // The list now shows a and b, while the manager holds only a and c.
    QCOMPARE(widget->groupPaths(0).size(), 2);

    BoxAnswerer boxes({MXMessageBox::Yes});
    auto *title = qobject_cast<MXRecentTitleWidget *>(widget->tree()->itemWidget(widget->group(0), 0));
    QVERIFY(title);
    QSignalSpy deleted(manager(), &MXRecentFileManager::recentFileDelete);
    // Emits the heading's signal directly, so the case does not depend on where the button sits or
    // whether it is visible.
    emit title->closeBtnClicked();
    MX_COMPARE_TEXTS(boxes.texts, QStringList {QStringLiteral("是否移除今日的历史记录？")});
    QVERIFY(widget->groupPaths(0).isEmpty());
    // One signal for two rows: only a was still in the manager, as b had been taken out before.
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(manager()->count(), 1);
    QCOMPARE(widget->groupPaths(1), QStringList {doc("c.ofd")});
    // The heading stays.
    QVERIFY(widget->group(0)->treeWidget());
    // The file may be written after the call returns, so wait for the save before reading it.
    manager()->waitForSaved();
    QVERIFY(!readFile(manager()->filePath()).contains("a.ofd"));
}

void TestStartRecent::answeringNoKeepsAll()
{
    loadManager({{doc("a.ofd"), daysAgo(0)}, {doc("c.ofd"), daysAgo(3)}, {doc("d.ofd"), daysAgo(30)}});
    auto widget = makeWidget();
    BoxAnswerer boxes({MXMessageBox::No, MXMessageBox::No});
    // The two groups clearingGroupEnds() does not ask about, each with its own wording in the
    // question.
    for (int g : {1, 2}) {
        auto *title = qobject_cast<MXRecentTitleWidget *>(widget->tree()->itemWidget(widget->group(g), 0));
        emit title->closeBtnClicked();
    }
    MX_COMPARE_TEXTS(boxes.texts, (QStringList {QStringLiteral("是否移除近七日的历史记录？"), QStringLiteral("是否移除七日前的历史记录？")}));
    QCOMPARE(manager()->count(), 3);
    QCOMPARE(widget->groupPaths(1).size() + widget->groupPaths(2).size(), 2);
}

void TestStartRecent::rightClickDoesNothing()
{
    loadManager({{doc("a.ofd"), daysAgo(0)}});
    auto widget = makeWidget();
    QSignalSpy opened(widget.get(), &MXRecentFileWidget::openRecentFile);
    MXRecentItemWidget *row = widget->rowWidget(widget->findRow(doc("a.ofd")));
    QTest::mouseClick(row, Qt::RightButton);
    QCOMPARE(opened.count(), 0);
    // The left click on the same row shows that the row does react, so the zero above is due to
    // the button and not to a dead row.
    QTest::mouseClick(row, Qt::LeftButton);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), doc("a.ofd"));
}

void TestStartRecent::missingFileIsDropped()
{
    const QString path = doc("short-lived.ofd");
    loadManager({{path, daysAgo(0)}, {doc("b.ofd"), daysAgo(0)}});
    auto widget = makeWidget();
    // Removed only after the list was built, so the row exists and the click is what discovers the
    // loss.
    QVERIFY(QFile::remove(path));
    QSignalSpy opened(widget.get(), &MXRecentFileWidget::openRecentFile);
    MainFrameTest::BoxCatcher boxes;
    QTest::mouseClick(widget->rowWidget(widget->findRow(path)), Qt::LeftButton);
    MX_COMPARE_TEXTS(boxes.texts, QStringList {QStringLiteral("文件已不存在，将从历史记录中移除！")});
    QCOMPARE(boxes.titles, QStringList {QStringLiteral("提示")});
    QCOMPARE(opened.count(), 0);
    QVERIFY(!widget->findRow(path));
    // The entry must leave the manager as well as the list, or it would return with the next load.
    QCOMPARE(manager()->findFileIndex(path), -1);
    manager()->waitForSaved();
    QVERIFY(!readFile(manager()->filePath()).contains("short-lived"));
}

void TestStartRecent::webAddressOpensWithoutCheck()
{
    // An address is no path on disk, so a check for the file would fail and drop the entry as in
    // missingFileIsDropped().
    const QString url = QStringLiteral("http://127.0.0.1:9/doc.ofd?header=Authorization,Bearer%20secret");
    loadManager({{url, daysAgo(0)}});
    auto widget = makeWidget();
    // The row is found by the full address, although the text it shows is a shortened one.
    MXRecentItemWidget *row = widget->rowWidget(widget->findRow(url));
    QVERIFY(row);
    // The row shows no credentials; the click hands on the whole address.
    QVERIFY(!row->pathName().contains(QLatin1String("secret")));
    QSignalSpy opened(widget.get(), &MXRecentFileWidget::openRecentFile);
    MainFrameTest::BoxCatcher boxes;
    QTest::mouseClick(row, Qt::LeftButton);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), url);
    QVERIFY(boxes.texts.isEmpty());
}

QTEST_MAIN(TestStartRecent)
#include "tst_startrecent.moc"
