// The user's own files with hostile things in their place: named pipes,
// links to pipes and folders, deeply nested and oversized lists.  Reading
// never waits and never reads without bound; saving never replaces or
// truncates anything that is not a regular file.  Each case has a fresh
// HOME and global manager.
#include "MXConfigManager.h"
#include "MXGlobalManager.h"
#include "MXRecentFileManager.h"
#include "MXUserFile.h"
#include "MXUtil.h"
#include "MXXmlFile.h"
#include "mirvextest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    return MirvexTest::writeFile(path, bytes);
}

bool makeFifo(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeLink(const QString &target, const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
}

// Puts a hostile thing at path: "fifo" or "dir" there, or a link to a
// pipe or folder made at target ("link to fifo", "link to dir").
bool makeHostile(const QString &hostile, const QString &path, const QString &target)
{
    if (hostile == "fifo")
        return makeFifo(path);
    if (hostile == "dir")
        return QDir().mkpath(path);
    return (hostile == "link to fifo" ? makeFifo(target) : QDir().mkpath(target)) && makeLink(target, path);
}

// "fifo", "link", "dir", "file" or "none" for the entry itself.
QString entryKind(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("none");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("fifo");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("dir");
    return S_ISREG(st.st_mode) ? QStringLiteral("file") : QStringLiteral("other");
}

// Runs a step that must not wait on a pipe.  Should it wait all the same
// (the fault), the pipe is opened for writing after a generous time, which
// gives the waiting reader an end of file; the step then returns, and the
// case fails instead of hanging the suite.
class PipeWatch
{
public:
    explicit PipeWatch(const QStringList &pipes)
        : m_pipes(pipes)
        , m_thread([this] { watch(); })
    {
    }
    ~PipeWatch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool released() const { return m_released; }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(60), [this] { return m_done; }))
            return;
        m_released = true;
        for (const QString &pipe : m_pipes) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }

    QStringList m_pipes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_released {false};
    std::thread m_thread;
};

QByteArray recentXml(int count, int firstDay = 0)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><recent><files>";
    for (int i = 0; i < count; ++i) {
        // Newest first, as the manager writes them.
        const QDateTime when = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(qint64(count - i + firstDay) * 60);
        xml += QStringLiteral("<file pathname=\"/docs/f%1.ofd\" date=\"%2\" type=\"ofd\"/>")
                   .arg(i)
                   .arg(when.toString("yyyy-MM-dd hh:mm:ss"))
                   .toUtf8();
    }
    return xml + "</files></recent>";
}

QByteArray nestedXml(int depth)
{
    QByteArray xml;
    xml.reserve(depth * 7 + 64);
    xml += "<recent><files>";
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml + "</files></recent>";
}

} // namespace

class TestUserFiles : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *m_home = nullptr;
    QTemporaryDir m_outside; // where links point: "the user's own folder"

    void fresh()
    {
        MXUtil_Uninitialize();
        delete m_home;
        m_home = new QTemporaryDir();
        qputenv("HOME", QFile::encodeName(m_home->path()));
    }
    QString home(const QString &relative) const { return m_home->filePath(relative); }
    QString recentFile() const { return MXGlobalManager::instance()->recentFiles("recentfiles.xml"); }
    QString configFile() const { return MXGlobalManager::instance()->configData("config.xml"); }
    QString iniFile() const { return MXGlobalManager::instance()->configData("Config.ini"); }

private slots:
    void initTestCase() { QVERIFY(m_outside.isValid()); }
    void cleanupTestCase()
    {
        MXUtil_Uninitialize();
        delete m_home;
    }

    void readerSetsAsideWhatIsNotAFile_data();
    void readerSetsAsideWhatIsNotAFile();
    void linkToRegularFileIsReadThrough();
    void deepRecentListGivesEmptyList();
    void oversizedRecentListKeepsItsHead();
    void saveSetsAsideWhatIsNotAFile_data();
    void saveSetsAsideWhatIsNotAFile();
    void saveWritesThroughLinkToFile();
    void settingsWriteSetsAsideLinkToPipe();
};

void TestUserFiles::readerSetsAsideWhatIsNotAFile_data()
{
    QTest::addColumn<QString>("file"); // which of the user's files
    QTest::addColumn<QString>("hostile"); // "fifo", "link to fifo", "link to dir", "dir"
    for (const char *file : {"config.xml", "Config.ini", "recentfiles.xml"}) {
        for (const char *hostile : {"fifo", "link to fifo", "link to dir", "dir"})
            QTest::addRow("%s is %s", file, hostile) << QString(file) << QString(hostile);
    }
}

// Opening a pipe for reading waits for a writer: the start hung with
// nothing painted.  Each reader now returns at once with its defaults; the
// entry is renamed aside (a link, not what it points to) and noted.
void TestUserFiles::readerSetsAsideWhatIsNotAFile()
{
    QFETCH(QString, file);
    QFETCH(QString, hostile);
    fresh();
    const QString path = file == "recentfiles.xml" ? home(".config/Mirvex/recentfiles.xml")
                                                   : home(".config/Mirvex/config/" + file);
    const QString target = m_outside.filePath(QString(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(makeHostile(hostile, path, target));

    const QString name = QRegularExpression::escape(file);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(name + " is .*; kept as .*" + name + "\\.bak$"));
    {
        PipeWatch watch({path, target});
        MXGlobalManager *gm = MXGlobalManager::instance(); // reads Config.ini
        gm->configManager()->init();
        gm->recentFileManager()->load();
        QVERIFY2(!watch.released(), "a reader waited on the pipe");
    }
    QCOMPARE(MXGlobalManager::instance()->configManager()->readPath(),
        MXGlobalManager::instance()->config("config.xml"));
    QVERIFY(!MXGlobalManager::instance()->configManager()->m_appSetNode.isNull());
    QCOMPARE(MXGlobalManager::instance()->recentFileManager()->count(), 0);

    // Set aside as it was; what a link pointed to is where it was.
    QCOMPARE(entryKind(path), QStringLiteral("none"));
    QCOMPARE(entryKind(path + ".bak"), hostile == "fifo" ? QStringLiteral("fifo")
            : hostile == "dir"                           ? QStringLiteral("dir")
                                                         : QStringLiteral("link"));
    if (hostile.startsWith("link"))
        QCOMPARE(entryKind(target), hostile == "link to fifo" ? QStringLiteral("fifo") : QStringLiteral("dir"));

    // And a new regular file takes the place on the next save.
    MXGlobalManager::instance()->recentFileManager()->add("/docs/new.ofd", "ofd");
    MXGlobalManager::instance()->recentFileManager()->waitForSaved();
    QVERIFY(MXGlobalManager::instance()->configManager()->configSave());
    MXGlobalManager::instance()->setLastFileDialogPath("/docs");
    QCOMPARE(entryKind(path), QStringLiteral("file"));
}

// People keep these files in a folder of their own and link them.
void TestUserFiles::linkToRegularFileIsReadThrough()
{
    fresh();
    const QString target = m_outside.filePath("my-recent.xml");
    QVERIFY(writeAll(target, recentXml(3)));
    QVERIFY(makeLink(target, recentFile()));
    MXRecentFileManager *m = MXGlobalManager::instance()->recentFileManager();
    m->load();
    QCOMPARE(m->count(), 3);
    QCOMPARE(m->at(0).pathname, QString("/docs/f0.ofd"));
    QCOMPARE(entryKind(recentFile()), QStringLiteral("link"));
}

// The reader recursed per level: millions of nested elements overflowed
// the stack at start.  A list nests three levels; much deeper gives an
// empty list, the file set aside with a note.
void TestUserFiles::deepRecentListGivesEmptyList()
{
    fresh();
    const QByteArray deep = nestedXml(500000);
    QVERIFY(deep.size() < MXUserFile::kMaxBytes);
    QVERIFY(writeAll(recentFile(), deep));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("nests deeper than a list does; kept as .*\\.bak$"));
    MXRecentFileManager *m = MXGlobalManager::instance()->recentFileManager();
    m->load();
    QCOMPARE(m->count(), 0);
    QCOMPARE(QFileInfo(recentFile() + ".bak").size(), qint64(deep.size()));

    // The same nesting inside the settings is refused before the DOM
    // reader sees it.
    QVERIFY(writeAll(configFile(), "<config><AppSet>" + nestedXml(500000) + "</AppSet></config>"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("config\\.xml cannot be read; kept as "));
    MXGlobalManager::instance()->configManager()->init();
    QCOMPARE(MXGlobalManager::instance()->configManager()->readPath(),
        MXGlobalManager::instance()->config("config.xml"));
}

// Two million entries (195 MB) held the start for over a minute.  Only the
// head within the size limit is read: its newest entries form the list, the
// whole file is set aside, and the next save writes the short list.
void TestUserFiles::oversizedRecentListKeepsItsHead()
{
    fresh();
    const QByteArray huge = recentXml(90000);
    QVERIFY(huge.size() > MXUserFile::kMaxBytes);
    QVERIFY(writeAll(recentFile(), huge));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("recentfiles\\.xml is larger than 4194304 bytes; kept as .*\\.bak$"));
    MXRecentFileManager *m = MXGlobalManager::instance()->recentFileManager();
    m->load();
    QCOMPARE(m->count(), MXRecentFileManager::kMaxEntries);
    QCOMPARE(m->at(0).pathname, QString("/docs/f0.ofd"));
    QCOMPARE(QFileInfo(recentFile() + ".bak").size(), qint64(huge.size()));
    m->add("/docs/new.ofd", "ofd");
    m->waitForSaved();
    QVERIFY(QFileInfo(recentFile()).size() < MXUserFile::kMaxBytes);

    // An endless source behind a link is no regular file: never read.
    fresh();
    const QString pipe = m_outside.filePath("endless");
    QVERIFY(makeFifo(pipe));
    QVERIFY(makeLink(pipe, recentFile()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is a link to a named pipe; kept as "));
    PipeWatch watch({pipe});
    MXGlobalManager::instance()->recentFileManager()->load();
    QVERIFY(!watch.released());
    QCOMPARE(entryKind(pipe), QStringLiteral("fifo"));
    QVERIFY(::unlink(QFile::encodeName(pipe).constData()) == 0);
}

void TestUserFiles::saveSetsAsideWhatIsNotAFile_data()
{
    QTest::addColumn<QString>("hostile");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to fifo") << "link to fifo";
    QTest::newRow("link to dir") << "link to dir";
    QTest::newRow("dir") << "dir";
}

// The atomic save renamed its new file over whatever the name led to: run
// as root with a link to a device, it replaced the device node.  A pipe or
// folder, or a link to one, is now set aside and a new file written in its
// place; what a link pointed to is untouched.
void TestUserFiles::saveSetsAsideWhatIsNotAFile()
{
    QFETCH(QString, hostile);
    fresh();
    const QString path = home("lists/favoritefiles.xml");
    const QString target = m_outside.filePath(QString(QTest::currentDataTag()).replace(' ', '-') + "-save");
    QVERIFY(makeHostile(hostile, path, target));
    QDomDocument doc;
    QVERIFY(doc.setContent(QByteArray("<favorite><files/></favorite>")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("; kept as .*favoritefiles\\.xml\\.bak$"));
    {
        PipeWatch watch({path, target});
        QVERIFY(MXXmlFile::save(path, doc));
        QVERIFY(!watch.released());
    }
    QCOMPARE(entryKind(path), QStringLiteral("file"));
    QVERIFY(MirvexTest::readFile(path).contains("<favorite>"));
    if (hostile.startsWith("link")) {
        QCOMPARE(entryKind(path + ".bak"), QStringLiteral("link"));
        QCOMPARE(entryKind(target), hostile == "link to fifo" ? QStringLiteral("fifo") : QStringLiteral("dir"));
    } else {
        QCOMPARE(entryKind(path + ".bak"), hostile);
    }
    // A second save finds a regular file and writes over it.
    QVERIFY(MXXmlFile::save(path, doc));
    QVERIFY(!QFileInfo::exists(path + ".bak.2"));
}

void TestUserFiles::saveWritesThroughLinkToFile()
{
    fresh();
    const QString target = m_outside.filePath("kept/favourites.xml");
    QVERIFY(writeAll(target, "<favorite><files/></favorite>"));
    const QString path = home("lists/favoritefiles.xml");
    QVERIFY(makeLink(target, path));
    QDomDocument doc;
    QVERIFY(doc.setContent(QByteArray("<favorite><files><file pathname=\"/a.ofd\"/></files></favorite>")));
    QVERIFY(MXXmlFile::save(path, doc));
    QCOMPARE(entryKind(path), QStringLiteral("link"));
    QVERIFY(MirvexTest::readFile(target).contains("/a.ofd"));
    QVERIFY(!QFileInfo::exists(path + ".bak"));
}

// QSettings writes through links as well: the settings writer sets a link
// to a pipe aside first.
void TestUserFiles::settingsWriteSetsAsideLinkToPipe()
{
    fresh();
    MXGlobalManager *gm = MXGlobalManager::instance();
    const QString pipe = m_outside.filePath("ini-pipe");
    QVERIFY(makeFifo(pipe));
    QVERIFY(makeLink(pipe, iniFile()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Config\\.ini is a link to a named pipe; kept as "));
    {
        PipeWatch watch({pipe});
        gm->setLastFileDialogPath("/docs/here");
        QVERIFY(!watch.released());
    }
    QCOMPARE(entryKind(pipe), QStringLiteral("fifo"));
    QCOMPARE(entryKind(iniFile()), QStringLiteral("file"));
    QCOMPARE(QSettings(iniFile(), QSettings::IniFormat).value("Mirvex/lastFileDialogPath").toString(),
        QString("/docs/here"));
    QVERIFY(::unlink(QFile::encodeName(pipe).constData()) == 0);
}

QTEST_GUILESS_MAIN(TestUserFiles)
#include "tst_userfiles.moc"
