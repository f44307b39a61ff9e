/*
 * Checks which folders the program derives from its own location, where it keeps settings and log
 * lines, and how its global manager is created and torn down. The folder, log and restart cases
 * copy a probe executable into a temporary folder, run it with a home of its own and compare the
 * name=value lines it prints. The last two cases call the library inside the test process instead,
 * under a home set before any case runs. All share one temporary directory, so they keep apart by
 * using different folder names in it.
 */
#include "MXGlobalManager.h"
#include "MXUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The program folder depends on where the executable lies, so these cases
// run a small probe program copied into temporary program folders.
class TestGlobalManager : public QObject
{
    Q_OBJECT

private:
    // Removed with all its contents when the test object goes.
    QTemporaryDir m_tmp;

    // Runs the probe to its end and returns its output as a map. A failed start, a timeout or a
    // non-zero exit code gives an empty map, so the value comparisons that follow see empty
    // strings.
    QMap<QString, QString> runProbe(const QString &exe, const QString &home,
        const QStringList &args = {}, const QString &workDir = QString(),
        const QString &libraryPath = QString())
    {
        QProcess p;
        // Starts from the inherited environment and replaces only what a case needs, so the probe
        // still finds its other libraries.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        if (!libraryPath.isEmpty())
            env.insert("LD_LIBRARY_PATH", libraryPath);
        p.setProcessEnvironment(env);
        if (!workDir.isEmpty())
            p.setWorkingDirectory(workDir);
        p.start(exe, args);
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            qWarning() << p.readAllStandardError();
            return {};
        }
        QMap<QString, QString> values;
        for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            // Splits at the first equals sign only, so a value may contain more of them: "a=b=c"
            // gives "a" and "b=c". Lines without a name before the sign are dropped.
            const int eq = line.indexOf('=');
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1));
        }
        return values;
    }

    // Returns the path of the copied probe, or an empty string if the copy failed.
    QString makeProgramFolder(const QString &name, bool withFrameLibrary)
    {
        const QString dir = m_tmp.path() + "/" + name;
        QDir().mkpath(dir);
        const QString exe = dir + "/probe";
        // QFile::copy never overwrites, and two cases build the folder "prog".
        QFile::remove(exe);
        if (!QFile::copy(MIRVEX_PATHPROBE, exe))
            return QString();
        QFile::setPermissions(exe, QFile::permissions(MIRVEX_PATHPROBE));
        if (withFrameLibrary) {
            // Opening for writing is enough to create the file; it stays empty, since the cases
            // need its presence and not its content.
            QFile frame(dir + "/MXFrame.so");
            frame.open(QIODevice::WriteOnly);
        }
        return exe;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QDir().mkpath(m_tmp.path() + "/inproc-home");
        // Set before the first in-process use of the manager, so those cases stay out of the real
        // home of whoever runs the test.
        qputenv("HOME", QFile::encodeName(m_tmp.path() + "/inproc-home"));
    }

    void programFolderBesideFrameLibrary()
    {
        const QString exe = makeProgramFolder("prog", true);
        QVERIFY(!exe.isEmpty());
        const QString home = m_tmp.path() + "/home1";
        QDir().mkpath(home);
        // Links are resolved because the temporary directory may itself be reached through one,
        // and the paths are compared as text.
        const QString folder = QFileInfo(exe).canonicalPath();

        const auto v = runProbe(exe, home);
        QCOMPARE(v.value("programPath"), folder);
        QCOMPARE(v.value("resourcePath"), folder + "/resources");
        QCOMPARE(v.value("configPath"), folder + "/config");
        QCOMPARE(v.value("pluginPath"), folder + "/plugins");
        // No working directory was passed to runProbe(), so the probe is expected to have moved to
        // its program folder by itself.
        QCOMPARE(v.value("currentPath"), folder);
        QCOMPARE(v.value("configDataPath"), home + "/.config/Mirvex/config");
        QCOMPARE(v.value("recentFiles"), home + "/.config/Mirvex//recentfiles.xml");
        // The folders are only named, never created.
        QVERIFY(!QFileInfo::exists(home + "/.config"));
    }

    void programFolderFromUtilityLibrary()
    {
        // Without the frame library beside the executable (a browser hosting
        // the plug-in), the folder of the utility library is the program
        // folder, handed out with its final slash.
        const QString exe = makeProgramFolder("host", false);
        const QString home = m_tmp.path() + "/home2";
        QDir().mkpath(home);
        // canonicalFilePath() returns no final slash, so it is added here; the expected subfolders
        // below therefore contain a double slash.
        const QString libDir = QFileInfo(QString(MIRVEX_MXUTIL_DIR)).canonicalFilePath() + "/";

        // The host's current directory is the host's: it stays.
        const QString work = m_tmp.path() + "/host-work";
        QDir().mkpath(work);

        const auto v = runProbe(exe, home, {}, work);
        QCOMPARE(v.value("programPath"), libDir);
        QCOMPARE(v.value("resourcePath"), libDir + "/resources");
        QCOMPARE(v.value("pluginPath"), libDir + "/plugins");
        QCOMPARE(QDir(v.value("currentPath")).canonicalPath(), QDir(work).canonicalPath());
    }

    void utilLogWritesBelowProgramFolderInHost()
    {
        // A host whose utility library lies in a folder of the test's: the
        // log line lands below that folder, not in the host's directory.
        const QString exe = makeProgramFolder("host-log", false);
        const QString libDir = m_tmp.path() + "/host-lib";
        QDir().mkpath(libDir);
        // A link, not a copy: the expected program folder is the one holding the link, not the one
        // holding its target. Passing libDir as the library path points the loader there.
        QVERIFY(QFile::link(QString(MIRVEX_MXUTIL_DIR) + "/MXUtil.so", libDir + "/MXUtil.so"));
        const QString work = m_tmp.path() + "/host-log-work";
        QDir().mkpath(work);
        const QString home = m_tmp.path() + "/home4";
        QDir().mkpath(home);

        const auto v = runProbe(exe, home, {"log", "count=3"}, work, libDir);
        QCOMPARE(v.value("programPath"), libDir + "/");
        QCOMPARE(QDir(v.value("currentPath")).canonicalPath(), QDir(work).canonicalPath());
        // A second process must append: the file read below holds the lines of both runs, in
        // order.
        QVERIFY(!runProbe(exe, home, {"log", "second"}, work, libDir).isEmpty());
        QFile log(libDir + "/log/mirvex.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("count=3\nsecond\n"));
        QVERIFY(!QFileInfo::exists(work + "/log"));
    }

    void lastFileDialogPathSurvivesRestart()
    {
        const QString exe = makeProgramFolder("prog", true);
        const QString home = m_tmp.path() + "/home3";
        QDir().mkpath(home);

        QCOMPARE(runProbe(exe, home).value("lastFileDialogPath"), QString());
        // A space and non-ASCII characters, so the path is tested through the argument, the
        // settings file and the UTF-8 output.
        const QString chosen = QString::fromUtf8("/data/文档 2024");
        QCOMPARE(runProbe(exe, home, {"set", chosen}).value("lastFileDialogPath"), chosen);
        // This run sets nothing; the value can only come from what the previous process stored
        // under the same home.
        QCOMPARE(runProbe(exe, home).value("lastFileDialogPath"), chosen);

        // Read directly with QSettings, which pins the file's place and the key as well as the
        // value.
        QSettings ini(home + "/.config/Mirvex/config/Config.ini", QSettings::IniFormat);
        QCOMPARE(ini.value("Mirvex/lastFileDialogPath").toString(), chosen);
    }

    void createFileKeepsCurrentDirectory()
    {
        MXGlobalManager *gm = MXGlobalManager::instance();
        const QString before = QDir::currentPath();
        // None of the three levels exists yet, so createFile() has to make them all.
        const QString dir = m_tmp.path() + "/a/b/c";
        gm->createFile(dir, "x.txt");
        QVERIFY(QFileInfo(dir + "/x.txt").isFile());
        QCOMPARE(QFileInfo(dir + "/x.txt").size(), 0);
        QCOMPARE(QDir::currentPath(), before);

        QFile f(dir + "/x.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
        f.close();
        // The second call meets an existing file and must leave its four bytes alone; truncating
        // it would give size 0.
        gm->createFile(dir, "x.txt");
        QCOMPARE(QFileInfo(dir + "/x.txt").size(), 4);
        QCOMPARE(QDir::currentPath(), before);
    }

    // Stands last because it destroys the manager that the in-process cases share; Qt Test runs
    // the slots in the order they are declared.
    void createObjectAndUninitialize()
    {
        void *object = nullptr;
        QVERIFY(!MXCreateObject("GlobalManager", nullptr));
        QVERIFY(MXCreateObject("GlobalManager", &object));
        QCOMPARE(object, static_cast<void *>(MXGlobalManager::instance()));
        // Cleared so that the check after the misspelt name shows the failed call wrote nothing;
        // names are case-sensitive.
        object = nullptr;
        QVERIFY(!MXCreateObject("globalmanager", &object));
        QVERIFY(!object);
        QVERIFY(!MXCreateObject("NoSuchObject", &object));

        QVERIFY(MXUtil_Initialize());
        MXUtil_Uninitialize();
        // hasInstance() is asked because instance() would create a new manager and hide the
        // result.
        QVERIFY(!MXGlobalManager::hasInstance());
        // With no manager left, a repeated call must do no harm, and instance() must still be able
        // to build a new one afterwards.
        MXUtil_Uninitialize();
        QVERIFY(MXGlobalManager::instance() != nullptr);
        MXUtil_Uninitialize();
    }
};

QTEST_GUILESS_MAIN(TestGlobalManager)
#include "tst_globalmanager.moc"
