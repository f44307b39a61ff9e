// Local favourites: the store and its file (HOME a temporary folder), the
// start page's favourites list following it, and the add dialog on a real
// document window.
#include "boxanswer.h"
#include "mainframetest.h"

#include "FavoritesAddDialog.h"
#include "FavoritesManager.h"
#include "MXFavoriteItemWidget.h"
#include "MXFavoritesWidget.h"
#include "MXFixedChildFrame.h"
#include "MXGlobalManager.h"
#include "MXScale.h"

#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace MirvexTest;

namespace {

// Drives the one shared FavoritesManager from three sides: its XML file, the favourites list
// widget and the add dialog. Fixtures built by favoritesXml() go to disk through writeStore(),
// which makes the manager load them; storePaths() then tells what it holds in memory and
// filePaths() what it wrote back. Because the manager outlives each test, init() has to empty its
// data folder and reload it before the next one. The list tests change the manager and look at the
// rows that follow, with favourites identified by their index in the manager. The dialog tests
// open real documents in a main frame and check which favourite the dialog stored.
FavoritesManager *store()
{
    return FavoritesManager::instance();
}

// Derived from the manager's own file path, so the tests clean and block the very folder it writes
// to.
QString dataDir()
{
    return QDir::cleanPath(QFileInfo(store()->filePath()).absolutePath());
}

// Each inner list is pathname, pageNoDesc, date, type, and a missing one becomes an empty
// attribute. Only the pathname is escaped, which an address with "&" needs; the other values go in
// raw and must not hold quotes, "&" or "<". Another root name gives a well-formed file of the
// wrong kind.
QByteArray favoritesXml(const QList<QStringList> &files, const QByteArray &root = "favorite")
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + "><files>";
    for (const QStringList &f : files) {
        xml += "<file pathname=\"" + f.value(0).toHtmlEscaped().toUtf8() + "\" pageNoDesc=\""
            + f.value(1).toUtf8() + "\" date=\"" + f.value(2).toUtf8() + "\" type=\"" + f.value(3).toUtf8()
            + "\"/>";
    }
    return xml + "</files></" + root + ">";
}

// The "file" elements of the favourites file: pathname and pageNoDesc.
QStringList filePaths(QStringList *pages = nullptr)
{
    // Parsed here with QDomDocument and not through the manager, so the check does not depend on
    // the manager's own reader. A file that cannot be read as XML gives an empty list, the same as
    // a file without entries. Page texts are appended to the caller's list, which is not cleared
    // first.
    QDomDocument doc;
    QStringList paths;
    if (!doc.setContent(readFile(store()->filePath())))
        return paths;
    const QDomElement files = doc.documentElement().firstChildElement("files");
    for (QDomElement e = files.firstChildElement("file"); !e.isNull(); e = e.nextSiblingElement("file")) {
        paths << e.attribute("pathname");
        if (pages)
            *pages << e.attribute("pageNoDesc");
    }
    return paths;
}

// The manager's order in memory; compared with filePaths() it shows whether memory and file agree.
QStringList storePaths()
{
    QStringList paths;
    for (int i = 0; i < store()->count(); ++i)
        paths << store()->getFavorite(i).pathname;
    return paths;
}

} // namespace

// The private slots are the tests, and Qt Test runs them in the order declared. A slot ending in
// _data supplies the rows for the slot of the same name, and init() runs before each row, so rows
// do not see each other's favourites.
class TestStartFavorites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void loadsFixture_data();
    void loadsFixture();
    void duplicateAddChangesNothing();
    void missingDataFolderIsCreated();
    void unwritableTargetKeepsOldFile();
    void hostileStoreFile_data();
    void hostileStoreFile();

    void listShowsAndFollows();
    void deleteFromMenuReindexes();
    void menuOnlyOverRows();
    void longListShowsItsNewestAndFollows();

    void dialogRangeFollowsPageCount();
    void tabMenuAddsThatTabsDocument();

private:
    void writeStore(const QByteArray &xml);
    // Path of a test document in m_docs, written on first use.
    QString doc(const QString &name);

    // Stands in for the user's home folder, so the favourites file of whoever runs the tests stays
    // untouched.
    QTemporaryDir m_home;
    // Documents live apart from the data folder, so init() can wipe that folder and leave them in
    // place.
    QTemporaryDir m_docs;
};

void TestStartFavorites::initTestCase()
{
    QVERIFY(m_home.isValid() && m_docs.isValid());
    // Set before the first store() call, which comes in init(), so that the manager does not meet
    // the real home folder first.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestStartFavorites::cleanupTestCase()
{
    MXUtil_Uninitialize();
}

void TestStartFavorites::init()
{
    // unwritableTargetKeepsOldFile() leaves a plain file where the folder belongs. It has to go
    // before mkpath() can make the folder again.
    QFileInfo data(dataDir());
    if (data.isFile())
        QFile::remove(data.filePath());
    QDir(dataDir()).removeRecursively();
    QDir().mkpath(dataDir());
    // The manager still holds the previous test's favourites in memory; loading from the emptied
    // folder drops them.
    store()->init();
}

void TestStartFavorites::writeStore(const QByteArray &xml)
{
    // A failed QVERIFY returns from this helper only: the calling test goes on, already marked as
    // failed, with the store not reloaded.
    QVERIFY(writeFile(store()->filePath(), xml));
    store()->init();
}

QString TestStartFavorites::doc(const QString &name)
{
    const QString path = m_docs.filePath(name);
    // The name's ending does not change the content: "added.pdf" holds the same five-page book as
    // the .ofd names. dialogRangeFollowsPageCount() relies on the five pages.
    if (!QFile::exists(path))
        writeFile(path, makeOfdBook(5));
    return path;
}

// --- The store --------------------------------------------------------------------

void TestStartFavorites::loadsFixture_data()
{
    QTest::addColumn<QByteArray>("fixture");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QList<bool>>("available");
    // True where the file cannot be used as a favourites list and must be preserved as .bak before
    // the next add overwrites it.
    QTest::addColumn<bool>("keptAside");

    // Qt Test calls this function once, before init() runs for the rows. The documents survive
    // that cleaning because they lie in m_docs.
    const QString a = doc("a.ofd");
    const QString b = doc("b.ofd");
    // The "unplugged" folder is not created, so this path is missing as on a drive that is not
    // connected. Such an entry must stay listed and only be reported as unavailable.
    const QString gone = m_docs.filePath("unplugged/drive.ofd");
    QTest::newRow("wrong root") << favoritesXml({{a, "1", "2021/5/9 10:00", "ofd"}}, "recent")
                                << QStringList() << QList<bool>() << true;
    QTest::newRow("broken XML") << QByteArray("<favorite><files><file pathname=\"x")
                                << QStringList() << QList<bool>() << true;
    QTest::newRow("missing local file kept")
        << favoritesXml({{a, "全部页", "2021/5/11 10:00", "ofd"}, {gone, "2", "2021/5/10 10:00", "ofd"}})
        << QStringList {a, gone} << QList<bool> {true, false} << false;
    // Only the header part of the query goes; docIndex must survive, as it belongs to the address.
    QTest::newRow("web address loses its header")
        << favoritesXml({{"http://127.0.0.1:9/w.ofd?header=Authorization,Bearer%20tok&docIndex=1", "全部页",
            "2021/5/11 10:00", "ofd"}})
        << QStringList {"http://127.0.0.1:9/w.ofd?docIndex=1"} << QList<bool> {true} << false;
    // Text order of the dates: "2021/5/9" is greater than "2021/5/11".
    QTest::newRow("greater date text first")
        << favoritesXml({{a, "1", "2021/5/11 10:00", "ofd"}, {b, "2", "2021/5/9 10:00", "ofd"}})
        << QStringList {b, a} << QList<bool> {true, true} << false;
    QTest::newRow("entry without path skipped")
        << favoritesXml({{"", "1", "2021/5/11 10:00", "ofd"}, {a, "2", "2021/5/9 10:00", "ofd"}})
        << QStringList {a} << QList<bool> {true} << false;
}

void TestStartFavorites::loadsFixture()
{
    QFETCH(QByteArray, fixture);
    QFETCH(QStringList, paths);
    QFETCH(QList<bool>, available);
    QFETCH(bool, keptAside);

    writeStore(fixture);
    // Loading is checked before anything is added, since the add below rewrites the file.
    QCOMPARE(storePaths(), paths);
    for (int i = 0; i < available.size(); ++i)
        QCOMPARE(FavoritesManager::isAvailable(store()->getFavorite(i)), available.at(i));
    QCOMPARE(QFile::exists(store()->filePath() + ".bak"), keptAside);
    // The copy must match byte for byte, so that nothing of an unreadable list is lost.
    if (keptAside)
        QCOMPARE(readFile(store()->filePath() + ".bak"), fixture);

    // One add rewrites the file: the new favourite first, then the loaded
    // ones as they are (none lost, no header written).
    QSignalSpy added(store(), &FavoritesManager::addFavorite);
    const QString added1 = doc("added.pdf");
    store()->add(added1, "pdf", "3");
    QCOMPARE(added.count(), 1);
    // The signal carries the index of the new favourite. The list widget needs it to put the row
    // in the right place.
    QCOMPARE(added.at(0).at(0).toInt(), 0);
    QCOMPARE(store()->getFavorite(0).pathname, added1);
    QVERIFY(!store()->getFavorite(0).date.isEmpty());
    // For a file set aside, paths is empty and the rewritten file holds the new favourite alone.
    // Otherwise a missing local file is written back too, so a drive unplugged today does not cost
    // the user the entry.
    QCOMPARE(filePaths(), QStringList {added1} + paths);
    QVERIFY(!readFile(store()->filePath()).contains("header"));
    const QByteArray text = readFile(store()->filePath());
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The output is indented by four spaces per level, which keeps the file readable by hand.
    QVERIFY(text.contains("\n    <files>"));
}

void TestStartFavorites::duplicateAddChangesNothing()
{
    store()->add(doc("a.ofd"), "ofd", "全部页");
    const QByteArray before = readFile(store()->filePath());
    QSignalSpy added(store(), &FavoritesManager::addFavorite);
    // Same path, other page: the path alone decides what is a duplicate, and the first entry keeps
    // its page.
    store()->add(doc("a.ofd"), "ofd", "4");
    QCOMPARE(added.count(), 0);
    QCOMPARE(store()->count(), 1);
    QCOMPARE(store()->getFavorite(0).pageNoDesc, QStringLiteral("全部页"));
    // Equal bytes also mean that the stored date was not renewed.
    QCOMPARE(readFile(store()->filePath()), before);
    // The same address with another header is the same favourite.
    store()->add("http://127.0.0.1:9/x.ofd?header=a,b", "ofd", "1");
    store()->add("http://127.0.0.1:9/x.ofd?header=c,d", "ofd", "1");
    // The spy has counted since before the second add of a.ofd: that one gave 0, the first web
    // address gives 1 and the second adds nothing.
    QCOMPARE(added.count(), 1);
}

void TestStartFavorites::missingDataFolderIsCreated()
{
    QVERIFY(QDir(dataDir()).removeRecursively());
    // Loading without a folder must leave an empty store; the folder is needed only when the add
    // writes.
    store()->init();
    store()->add(doc("a.ofd"), "ofd", "2");
    QCOMPARE(filePaths(), QStringList {doc("a.ofd")});
}

void TestStartFavorites::unwritableTargetKeepsOldFile()
{
    // Root writes anywhere: the data folder's place is taken by a plain
    // file instead, so no folder can be made there.
    QVERIFY(QDir(dataDir()).removeRecursively());
    QVERIFY(writeFile(dataDir(), "not a folder"));
    store()->init();
    // Each ignoreMessage() covers one warning and fails the test if that warning does not come. It
    // therefore has to be set again before save() below.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("FavoritesManager: cannot write .*"));
    QSignalSpy added(store(), &FavoritesManager::addFavorite);
    store()->add(doc("a.ofd"), "ofd", "2");
    QCOMPARE(readFile(dataDir()), QByteArray("not a folder"));
    // The favourite is listed for this session all the same.
    QCOMPARE(added.count(), 1);
    QCOMPARE(storePaths(), QStringList {doc("a.ofd")});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("FavoritesManager: cannot write .*"));
    // An add reports a failed write only by its warning and still emits its signal; save() also
    // returns false.
    QVERIFY(!store()->save());
}

void TestStartFavorites::hostileStoreFile_data()
{
    QTest::addColumn<QString>("hostile");
    // The exact number of favourites expected, or -1 where only a large part of the list has to be
    // loaded.
    QTest::addColumn<int>("loaded");
    QTest::newRow("a pipe") << "pipe" << 0;
    QTest::newRow("a link to a pipe") << "link to pipe" << 0;
    QTest::newRow("nested a million deep") << "nested" << 0;
    // Its head within the size limit is read; the whole file is kept.
    QTest::newRow("60,000 entries, 6 MB") << "huge" << -1;
}

// A pipe in the file's place hung the start page, deep nesting crashed
// the reader, a huge list held the start.  Now: the favourites of what can
// be read, the file set aside with a note, and the next add writes a
// regular file; a pipe a link led to is still there.
void TestStartFavorites::hostileStoreFile()
{
    QFETCH(QString, hostile);
    QFETCH(int, loaded);
    const QString path = store()->filePath();
    const QString pipe = m_docs.filePath("favourites-pipe");
    // mkfifo() fails if the name is already taken, so a pipe left by a row that stopped early is
    // removed first.
    QFile::remove(pipe);
    QByteArray content;
    if (hostile == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (hostile == "link to pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QCOMPARE(::symlink(QFile::encodeName(pipe).constData(), QFile::encodeName(path).constData()), 0);
    } else if (hostile == "nested") {
        // 3 << 20 is 3,145,728 bytes; each "xxx" becomes the equally long "<f>", which gives
        // 1,048,576 opened elements and no closing one.
        content = "<favorite><files>" + QByteArray(3 << 20, 'x').replace("xxx", "<f>");
    } else {
        QList<QStringList> many;
        for (int i = 0; i < 60000; ++i)
            many << QStringList {QStringLiteral("/unplugged/drive/document-%1.ofd").arg(i), "全部页", "2021/5/9 10:00", "ofd"};
        content = favoritesXml(many);
    }
    if (!content.isEmpty())
        QVERIFY(writeFile(path, content));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("favoritefiles\\.xml .*; kept as .*favoritefiles\\.xml\\.bak$"));
    // A reader that waited on the pipe would hang here: the pipe is given
    // an end from another process after a minute, so that the case fails.
    QProcess release;
    if (hostile.contains("pipe")) {
        // The second "sh" becomes $0 and the pipe's path $1. Opening the pipe for writing lets a
        // blocked reader go on, and the shell's exit then gives it the end of the data.
        release.start("sh", {"-c", "sleep 60; exec 3>\"$1\"", "sh", hostile == "pipe" ? path : pipe});
        QVERIFY(release.waitForStarted(30000));
    }
    QElapsedTimer clock;
    clock.start();
    store()->init();
    // Set below the 60 seconds of the sleep, because the clock starts later than the process. A
    // reader freed by the shell after, say, 59.5 s still counts as having waited.
    const bool waited = clock.elapsed() >= 55000;
    // Rows without a pipe did not start the process; both calls then have nothing to do.
    release.kill();
    release.waitForFinished(30000);
    QVERIFY2(!waited, "the reader waited on the pipe");
    if (loaded >= 0) {
        QCOMPARE(store()->count(), loaded);
    } else {
        // The number read depends on where the size limit cuts the file, so only a lower bound is
        // checked. All dates are equal, so document-0 coming first shows that equal dates keep the
        // file's order.
        QVERIFY(store()->count() > 10000);
        QCOMPARE(store()->getFavorite(0).pathname, QStringLiteral("/unplugged/drive/document-0.ofd"));
    }
    // The size of the whole file, not of the part that was read.
    if (!content.isEmpty())
        QCOMPARE(QFileInfo(path + ".bak").size(), qint64(content.size()));
    store()->add(doc("a.ofd"), "ofd", "1");
    // isFile() follows links, so a link to a regular file would pass it; isSymLink() rules that
    // out.
    QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
    if (hostile == "link to pipe") {
        struct stat st;
        // The add must replace the link itself and not write through it or delete what it points
        // to. lstat() looks at the pipe's own name.
        QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }
    QFile::remove(pipe);
}

// --- The list ---------------------------------------------------------------------

void TestStartFavorites::listShowsAndFollows()
{
    const QString gone = m_docs.filePath("unplugged/drive.ofd");
    // "2021/5/9" is the greater text, so a.ofd is row 0 and the missing file row 1.
    writeStore(favoritesXml({{doc("a.ofd"), "全部页", "2021/5/9 10:00", "ofd"}, {gone, "2", "2021/5/1 10:00", ""}}));
    MXFavoritesWidget list(nullptr);
    list.resize(900, 500);
    list.loadData();
    list.show();
    QCOMPARE(list.list()->count(), 2);
    MXFavoriteItemWidget *first = list.rowWidget(0);
    QCOMPARE(first->fileName(), QStringLiteral("a.ofd"));
    QCOMPARE(first->date(), QStringLiteral("收藏时间: 2021/5/9 10:00"));
    QCOMPARE(first->dataSize(), MXDocRowWidget::sizeText(QFileInfo(doc("a.ofd")).size()));
    QCOMPARE(first->pathName(), doc("a.ofd"));
    QVERIFY(!first->isUnavailable());
    QVERIFY(list.rowWidget(1)->isUnavailable());
    QCOMPARE(list.list()->item(0)->data(Qt::SizeHintRole).toSize().height(), MXUtil_scalePixel(50));
    // The list reaches the widget's bottom right corner.
    QCOMPARE(list.list()->geometry().bottomRight(), list.rect().bottomRight());

    QSignalSpy open(&list, &MXFavoritesWidget::openFavoriteFile);
    // The widget gets no second loadData(): the new row has to come from the manager's signal.
    store()->add(doc("new.ofd"), "ofd", "3");
    QCOMPARE(list.list()->count(), 3);
    QCOMPARE(list.rowWidget(0)->fileName(), QStringLiteral("new.ofd"));
    QTest::mouseClick(list.rowWidget(2), Qt::RightButton);
    QCOMPARE(open.count(), 0);
    // After the add, row 2 is the missing file. A click on an unavailable row still asks to open
    // it, with its index in the manager.
    QTest::mouseClick(list.rowWidget(2), Qt::LeftButton);
    QCOMPARE(open.count(), 1);
    QCOMPARE(open.at(0).at(0).toInt(), 2);
}

void TestStartFavorites::deleteFromMenuReindexes()
{
    // The one-digit dates only fix the order: "3", "2", "1" sort as a, b, c.
    writeStore(favoritesXml({{doc("a.ofd"), "1", "3", "ofd"}, {doc("b.ofd"), "2", "2", "ofd"},
        {doc("c.ofd"), "3", "1", "ofd"}}));
    MXFavoritesWidget list(nullptr);
    list.resize(900, 500);
    list.loadData();
    list.show();
    // The menu is asked for by position, so the rows need their final geometry first.
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    const QPoint second = list.list()->visualItemRect(list.list()->item(1)).center();
    std::unique_ptr<QMenu> menu(list.makeRowMenu(second));
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("删除"));
    QSignalSpy removed(store(), &FavoritesManager::removeFavorite);
    menu->actions().at(0)->trigger();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), 1);
    QCOMPARE(list.list()->count(), 2);
    QCOMPARE(list.rowWidget(1)->fileName(), QStringLiteral("c.ofd"));
    QStringList pages;
    QCOMPARE(filePaths(&pages), (QStringList {doc("a.ofd"), doc("c.ofd")}));
    // The page texts show that the whole entry of b.ofd went, not just its path.
    QCOMPARE(pages, (QStringList {"1", "3"}));
    // The former third row now opens favourite 1, the manager's index.
    QSignalSpy open(&list, &MXFavoritesWidget::openFavoriteFile);
    QTest::mouseClick(list.rowWidget(1), Qt::LeftButton);
    QCOMPARE(open.at(0).at(0).toInt(), 1);
    QCOMPARE(store()->getFavorite(1).pathname, doc("c.ofd"));
}

void TestStartFavorites::menuOnlyOverRows()
{
    writeStore(favoritesXml({{doc("a.ofd"), "1", "3", "ofd"}}));
    MXFavoritesWidget list(nullptr);
    list.resize(900, 500);
    list.loadData();
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // The point lies inside the list but below its only row, where there is nothing to delete and
    // no menu is made.
    std::unique_ptr<QMenu> beside(list.makeRowMenu(QPoint(20, 400)));
    QVERIFY(!beside);
}

// Each row is a widget: 4,000 favourites took 35 s to show.  The list shows
// the newest kShownRows and a row counting the others, and keeps that shape
// as favourites come and go.
void TestStartFavorites::longListShowsItsNewestAndFollows()
{
    // Two more than are shown: the smallest excess that still leaves one hidden after a single
    // favourite moves up.
    const int total = MXFavoritesWidget::kShownRows + 2;
    QList<QStringList> many;
    for (int i = 0; i < total; ++i)
        many << QStringList {QStringLiteral("/unplugged/f%1.ofd").arg(i), "1", "2021/5/9 10:00", "ofd"};
    writeStore(favoritesXml(many));
    MXFavoritesWidget list(nullptr);
    list.resize(900, 500);
    list.loadData();
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const int shown = MXFavoritesWidget::kShownRows;
    // Takes the number of hidden favourites and the path expected in the last real row. The
    // counting row exists only while something is hidden; it has no row widget and no menu, since
    // it stands for no single favourite. A failing check leaves only the lambda, so the test
    // continues.
    auto check = [&](int hidden, const QString &last) {
        QCOMPARE(list.shownRows(), shown);
        QCOMPARE(list.list()->count(), shown + (hidden > 0 ? 1 : 0));
        QCOMPARE(list.rowWidget(shown - 1)->pathName(), last);
        if (hidden > 0) {
            QListWidgetItem *more = list.list()->item(shown);
            QVERIFY(!list.list()->itemWidget(more));
            QVERIFY2(more->text().contains(QString::number(hidden)), qPrintable(more->text()));
            QVERIFY(!list.makeRowMenu(list.list()->visualItemRect(more).center()));
        }
    };
    check(2, QStringLiteral("/unplugged/f%1.ofd").arg(shown - 1));

    store()->add(doc("new.ofd"), "ofd", "1");
    QCOMPARE(list.rowWidget(0)->pathName(), doc("new.ofd"));
    // The new favourite takes row 0 and pushes f(shown - 1) out of view: hidden goes from 2 to 3
    // and the last row is f(shown - 2).
    check(3, QStringLiteral("/unplugged/f%1.ofd").arg(shown - 2));

    // Removing a shown favourite brings the first hidden one up.
    store()->remove(0);
    // The two removals take new.ofd and f0, leaving shown + 1 favourites: rows f1 to f(shown),
    // with one hidden.
    store()->remove(0);
    check(1, QStringLiteral("/unplugged/f%1.ofd").arg(shown));
    // Row 5 is f6 by now. Removing from the middle also fills up from the hidden ones; exactly
    // shown favourites remain, so the counting row disappears.
    store()->remove(5);
    check(0, QStringLiteral("/unplugged/f%1.ofd").arg(shown + 1));
    QSignalSpy open(&list, &MXFavoritesWidget::openFavoriteFile);
    QTest::mouseClick(list.rowWidget(shown - 1), Qt::LeftButton);
    // The last row was moved up from the hidden part, and its click must still give its current
    // index in the manager.
    QCOMPARE(open.at(0).at(0).toInt(), shown - 1);
    QCOMPARE(store()->getFavorite(shown - 1).pathname, QStringLiteral("/unplugged/f%1.ofd").arg(shown + 1));
    store()->remove(0);
    // With nothing left hidden, a removal simply makes the list one row shorter.
    QCOMPARE(list.list()->count(), shown - 1);
}

// --- The add dialog ---------------------------------------------------------------

void TestStartFavorites::dialogRangeFollowsPageCount()
{
    MainFrameTest::FrameWindow top;
    MainFrameTest::BoxCatcher boxes;
    QVERIFY(top.frame->openFile(doc("five.ofd")));
    auto *window = qobject_cast<MXFixedChildFrame *>(top.window(0));
    QVERIFY(window);
    // The page count may arrive after openFile() has returned, and the dialog's range depends on
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(window->getPageCount(), 5, 30000);

    // What the range box shows after typing over "全部页": a page the
    // document lacks is refused as it is typed or keeps OK disabled.
    struct Typed {
        QString keys;
        QString shown;
        bool acceptable;
    };
    // For five pages: "0" and "6" can be typed but not confirmed. Of "12" the "1" is taken and the
    // "2" refused, as no page number up to 5 starts with 12, so the box keeps a valid "1".
    const QList<Typed> cases {{"0", "0", false}, {"6", "6", false}, {"12", "1", true}, {"5", "5", true}};
    for (const Typed &typed : cases) {
        FavoritesAddDialog dialog(top.frame, window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit *edit = dialog.rangeCombo()->lineEdit();
        edit->setFocus();
        // The first key then replaces the preset text instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, typed.keys);
        QCOMPARE(edit->text(), typed.shown);
        QCOMPARE(dialog.rangeAcceptable(), typed.acceptable);
        QCOMPARE(dialog.okButton()->isEnabled(), typed.acceptable);
        // Clicked in the refused cases too: a disabled button must store nothing.
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(store()->count(), typed.acceptable ? 1 : 0);
        // In the refused cases the store is empty, and getFavorite(0) is expected to give an entry
        // with empty fields.
        QCOMPARE(store()->getFavorite(0).pageNoDesc, typed.acceptable ? typed.shown : QString());
        QCOMPARE(store()->getFavorite(0).type, typed.acceptable ? QStringLiteral("ofd") : QString());
        // The next case adds the same document, which would be ignored as a duplicate if this one
        // stayed. On an empty store the call must do nothing.
        store()->remove(0);
    }

    // Nothing is typed here: the preset range covers the whole document and can be confirmed at
    // once.
    FavoritesAddDialog all(top.frame, window);
    QCOMPARE(all.windowTitle(), QStringLiteral("添加至收藏夹"));
    QCOMPARE(all.rangeCombo()->currentText(), QStringLiteral("全部页"));
    QVERIFY(all.okButton()->isEnabled());
    QTest::mouseClick(all.okButton(), Qt::LeftButton);
    QCOMPARE(all.result(), int(QDialog::Accepted));
    QCOMPARE(store()->getFavorite(0).pageNoDesc, QStringLiteral("全部页"));
    QCOMPARE(store()->getFavorite(0).pathname, doc("five.ofd"));
    QVERIFY(boxes.texts.isEmpty());
}

void TestStartFavorites::tabMenuAddsThatTabsDocument()
{
    MainFrameTest::FrameWindow top;
    MainFrameTest::BoxCatcher boxes;
    QVERIFY(top.frame->openFile(doc("first.ofd")));
    QVERIFY(top.frame->openFile(doc("second.ofd")));
    QCOMPARE(top.tabCount(), 2);
    // The second document must be active, or a menu that wrongly took the active window would pass
    // as well.
    QCOMPARE(top.current(), top.window(1));

    // The menu of the first tab, while the second is the active one.
    std::unique_ptr<QMenu> menu(top.frame->makeTabMenu(0));
    QAction *add = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("添加至收藏夹"))
            add = action;
    }
    QVERIFY(add);
    // Arranged before trigger(), which is expected to return only once the modal dialog has
    // closed; the callback presses OK from inside it.
    MainFrameTest::whenShown<FavoritesAddDialog>(&QApplication::activeModalWidget,
        [](FavoritesAddDialog *dialog) { dialog->okButton()->click(); });
    add->trigger();
    // Only the first document may be there, both in memory and on disk, although the second tab
    // was active throughout.
    QCOMPARE(storePaths(), QStringList {doc("first.ofd")});
    QCOMPARE(filePaths(), QStringList {doc("first.ofd")});
    QVERIFY(boxes.texts.isEmpty());
}

QTEST_MAIN(TestStartFavorites)
#include "tst_startfavorites.moc"
