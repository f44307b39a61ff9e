/*
 * Checks how the configuration manager loads, saves and protects the user's config.xml, and how it
 * keeps the list of recent files. Cases begin with freshManager(), which gives an empty HOME and a
 * manager not yet initialised; the case then plants files, calls init() if it needs the settings,
 * and compares what lands on the disk. Dropping the global manager while keeping HOME plays the
 * part of a program restart. The shipped defaults are read once at the start and compared again at
 * the end, since the cases share them.
 */
#include "MXConfigManager.h"
#include "MXGlobalManager.h"
#include "MXUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// A file that cannot be opened gives the same empty result as an empty one, so callers that care
// check for that themselves.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the missing folders first, since a fresh HOME has none. The file is closed on return, so
// the code under test finds all the bytes.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

// The shipped file is the program folder's config/config.xml (copied by the
// build); each case gets a fresh HOME and a fresh global manager.
class TestConfig : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that each case can replace it; deleting it removes the folder with
    // everything in it.
    QTemporaryDir *m_home = nullptr;
    QByteArray m_shippedBefore;

    // The order matters: the old manager goes before its folder is deleted, and HOME is set before
    // instance() builds the next one. Manager pointers from an earlier call must not be used
    // afterwards. init() is left to the caller, because some cases plant files first or test the
    // state before it.
    MXConfigManager *freshManager()
    {
        MXUtil_Uninitialize();
        delete m_home;
        m_home = new QTemporaryDir();
        qputenv("HOME", QFile::encodeName(m_home->path()));
        return MXGlobalManager::instance()->configManager();
    }
    // Asked for anew on each call, because the path follows the HOME of the current case.
    QString userFile() const { return MXGlobalManager::instance()->configData("config.xml"); }
    QString shippedFile() const { return MXGlobalManager::instance()->config("config.xml"); }

private slots:
    void initTestCase()
    {
        freshManager();
        m_shippedBefore = readAll(shippedFile());
        QVERIFY2(!m_shippedBefore.isEmpty(),
            "the build copies config/config.xml into the program folder");
    }

    void cleanupTestCase()
    {
        // No case may ever touch the shipped defaults.
        QCOMPARE(readAll(shippedFile()), m_shippedBefore);
        MXUtil_Uninitialize();
        delete m_home;
    }

    // Saving before init() reports success but writes nothing, so a run that never loaded its
    // settings cannot replace the user's file with an empty one.
    void beforeInitNothingIsWritten()
    {
        MXConfigManager *cm = freshManager();
        QVERIFY(cm->configSave());
        QVERIFY(!QFile::exists(userFile()));
        QVERIFY(cm->getConfig("AppSet") == nullptr);
    }

    void shippedFileUntilFirstSave()
    {
        MXConfigManager *cm = freshManager();
        cm->init();
        QCOMPARE(cm->readPath(), shippedFile());
        QVERIFY(!cm->m_appSetNode.isNull());

        // The document and m_appSetNode are handles on one shared tree, so an element made and
        // appended here is part of what configSave() writes.
        QDomElement setting = cm->document().createElement("ZoomMode");
        setting.appendChild(cm->document().createTextNode("3"));
        cm->m_appSetNode.appendChild(setting);
        QVERIFY(cm->configSave());

        const QByteArray saved = readAll(userFile());
        // Fixes the layout as well as the content: four blanks for each level, so a child of
        // AppSet stands eight blanks in.
        QVERIFY(saved.startsWith(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n    <AppSet>\n"));
        QVERIFY(saved.contains("        <ZoomMode>3</ZoomMode>"));
        // The document read in may already carry a declaration, and saving must not put a second
        // one beside it.
        QCOMPARE(saved.count("<?xml"), 1);

        // The next run reads the per-user file.
        MXUtil_Uninitialize();
        // HOME is unchanged since the save, so this new manager finds the user file and must
        // prefer it to the shipped one.
        MXConfigManager *next = MXGlobalManager::instance()->configManager();
        next->init();
        QCOMPARE(next->readPath(), userFile());
        // The caller owns the object getConfig() returns, hence the scoped pointer.
        QScopedPointer<MXConfig> appSet(next->getConfig("AppSet"));
        QVERIFY(appSet);
        QCOMPARE(appSet->getStrValueByKey("ZoomMode"), QString("3"));
        QCOMPARE(appSet->getStrValueByKey("Missing"), QString(""));
        // Setting a key that does not exist is silently ignored: no element is created, and
        // reading it still gives an empty string.
        appSet->setStrValueByKey("Missing", "x");
        QCOMPARE(appSet->getStrValueByKey("Missing"), QString(""));
    }

    void brokenUserFileIsKeptAsBackup()
    {
        MXConfigManager *cm = freshManager();
        const QByteArray broken = "<config><AppSet><Zoom>2</Zo";
        QVERIFY(writeAll(userFile(), broken));
        // The expected warning must be announced before init() gives it. Qt Test also fails the
        // case if the message never comes, so this line checks the backup's name too.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept as .*config\\.xml\\.bak$"));
        cm->init();

        // Running on the shipped defaults, the broken file kept aside.
        QCOMPARE(cm->readPath(), shippedFile());
        QVERIFY(!cm->m_appSetNode.isNull());
        QCOMPARE(readAll(userFile() + ".bak"), broken);

        // A save after the failure must produce a complete user file again, with the AppSet
        // element taken from the shipped defaults.
        QVERIFY(cm->configSave());
        QDomDocument doc;
        QVERIFY(doc.setContent(readAll(userFile())));
        QCOMPARE(doc.documentElement().tagName(), QString("config"));
        QVERIFY(!doc.documentElement().firstChildElement("AppSet").isNull());
    }

    // A second broken file keeps the first backup: the user's earlier
    // settings are never deleted by a later failure.
    void secondBrokenFileKeepsFirstBackup()
    {
        MXConfigManager *cm = freshManager();
        const QByteArray first = "<config><AppSet><Zoom>2</Zo";
        QVERIFY(writeAll(userFile(), first));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept as .*config\\.xml\\.bak$"));
        cm->init();
        QVERIFY(cm->configSave());

        // Broken like the first but with other bytes, so the comparisons below can tell which
        // backup is which.
        const QByteArray second = "<config><AppSet>";
        QVERIFY(writeAll(userFile(), second));
        // Restarts without a new HOME: the first .bak has to be in place for the second to need
        // another name.
        MXUtil_Uninitialize();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept as .*config\\.xml\\.bak\\.2$"));
        MXGlobalManager::instance()->configManager()->init();
        QCOMPARE(readAll(userFile() + ".bak"), first);
        QCOMPARE(readAll(userFile() + ".bak.2"), second);
        QCOMPARE(MXGlobalManager::instance()->configManager()->readPath(), shippedFile());
    }

    // A settings file of many megabytes is not read at all (it took half a
    // minute and gigabytes at start): the shipped defaults are used and the
    // file is kept aside like a broken one.
    void oversizedUserFileIsNotRead()
    {
        MXConfigManager *cm = freshManager();
        QByteArray huge = "<?xml version=\"1.0\"?>\n<config><AppSet><A>1</A></AppSet><!--";
        // 5 << 20 is 5242880 bytes, above the limit of 4194304. The filler sits in a comment and
        // the XML is well formed, so only the size can cause the refusal.
        huge += QByteArray(5 << 20, 'x');
        huge += "--></config>\n";
        QVERIFY(writeAll(userFile(), huge));
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression("config\\.xml is larger than 4194304 bytes; kept as .*config\\.xml\\.bak$"));
        cm->init();
        QCOMPARE(cm->readPath(), shippedFile());
        QVERIFY(!cm->m_appSetNode.isNull());
        // The oversized file has an A element, so its absence shows that none of that content was
        // loaded.
        QVERIFY(cm->m_appSetNode.firstChildElement("A").isNull());
        QCOMPARE(QFileInfo(userFile() + ".bak").size(), qint64(huge.size()));
    }

    void failedSaveLeavesOldFileIdentical_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("read-only folder") << "read-only";
        // A file-size limit makes writes past a few bytes fail, as a full
        // disk does, for root too.
        QTest::newRow("full disk") << "full";
    }

    void failedSaveLeavesOldFileIdentical()
    {
        QFETCH(QString, failure);
        if (failure == "read-only" && geteuid() == 0)
            QSKIP("root ignores folder permissions");
        MXConfigManager *cm = freshManager();
        const QByteArray old
            = "<?xml version=\"1.0\"?>\n<config><AppSet><A>1</A></AppSet></config>\n";
        QVERIFY(writeAll(userFile(), old));
        cm->init();
        // Changes the value in memory, so a save that did get through would leave a file different
        // from the old one.
        cm->m_appSetNode.firstChildElement("A").firstChild().setNodeValue("2");

        const QString folder = MXGlobalManager::instance()->configDataPath();
        bool saved = true;
        if (failure == "read-only") {
            // Without write permission on the folder, no file in it can be created or renamed. The
            // permission is given back before any check can leave the function, so the folder can
            // be listed and later removed.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            saved = cm->configSave();
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            struct rlimit previous;
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
            struct rlimit tiny = previous;
            // Only the soft limit is lowered, so the process may raise it again without special
            // rights. 16 bytes is less than the XML declaration alone.
            tiny.rlim_cur = 16;
            // Passing the limit raises SIGXFSZ, which ends the process by default. Ignoring it
            // turns the event into an ordinary write error, so it must be in force before the
            // limit is set.
            auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
            saved = cm->configSave();
            // The limit holds for the whole process, the test log included, so it is lifted before
            // the checks and before the old signal handler returns.
            setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, previousHandler);
        }

        QVERIFY(!saved);
        QCOMPARE(readAll(userFile()), old);
        // No temporary file is left behind either.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"config.xml"}));
    }

    void saveRecordsPathOnTop()
    {
        MXConfigManager *cm = freshManager();
        const QString recent = MXGlobalManager::instance()->recentFiles("recentfiles.xml");
        // /a.ofd is listed twice on purpose: saving it must leave one entry at the top and drop
        // both old ones, so a, b, a becomes a, b.
        QVERIFY(writeAll(recent,
            "<recent><files><file pathname=\"/a.ofd\"/><file pathname=\"/b.ofd\"/>"
            "<file pathname=\"/a.ofd\"/></files></recent>"));
        QVERIFY(cm->save("/a.ofd"));
        QDomDocument doc;
        QVERIFY(doc.setContent(readAll(recent)));
        QDomElement files = doc.documentElement().firstChildElement("files");
        QStringList paths;
        for (QDomElement e = files.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            paths << e.attribute("pathname");
        QCOMPARE(paths, QStringList({"/a.ofd", "/b.ofd"}));

        // A file with another root element is refused and left byte for byte as it was.
        QVERIFY(writeAll(recent, "<other/>"));
        QVERIFY(!cm->save("/c.ofd"));
        QCOMPARE(readAll(recent), QByteArray("<other/>"));
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
