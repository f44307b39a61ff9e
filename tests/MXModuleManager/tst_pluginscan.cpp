// The plug-in loader: which files of the plug-in folder are loaded, in
// which order, which are refused with a line naming them, and that the
// program folder's "plugins" is the only folder read.

#include "shelltest.h"

#include "Log.h"
#include "MXAbstractPlugin.h"
#include "MXModuleManager.h"
#include "MXUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using ShellTest::installPlugin;
using ShellTest::WarningCatcher;

namespace {

// A fixture entry "kind:name", optionally "@mode" (octal):
//   page, plain, null, noentry  a built test plug-in
//   text                        a text file
//   folder                      a sub-folder
//   fifo                        a named pipe
//   truncated                   the first 4 KiB of a test plug-in
//   outside                     a link to a test plug-in outside the folder
bool makeEntry(const QString &folder, const QString &outside, const QString &spec)
{
    // The entry is split at its first colon, then at the "@". "page:g.so@775" gives the kind
    // "page", the name "g.so" and the mode 0775. The mode reaches built and truncated plug-ins
    // only; the other kinds parse it and drop it.
    QString kind = spec.section(':', 0, 0);
    QString rest = spec.section(':', 1);
    // Without "@mode" an entry is writable by its owner alone, so a row that tests something else
    // is not refused for its permissions.
    mode_t mode = 0755;
    if (rest.contains('@')) {
        mode = mode_t(rest.section('@', 1).toUInt(nullptr, 8));
        rest = rest.section('@', 0, 0);
    }
    const QString path = folder + '/' + rest;
    // mkfifo and chmod take bytes in the file system's encoding, not a QString.
    const QByteArray native = QFile::encodeName(path);
    if (kind == "page" || kind == "plain" || kind == "null" || kind == "noentry")
        return installPlugin(kind, path, mode);
    if (kind == "text") {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("not a library\n") > 0;
    }
    if (kind == "folder")
        return QDir().mkpath(path);
    if (kind == "fifo")
        return ::mkfifo(native.constData(), 0644) == 0;
    if (kind == "truncated") {
        // A source shorter than 4096 bytes makes the entry fail, so a whole library can never pass
        // for a truncated one.
        QFile source(ShellTest::builtPlugin("plain"));
        QFile file(path);
        return source.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly)
            && file.write(source.read(4096)) == 4096 && ::chmod(native.constData(), mode) == 0;
    }
    if (kind == "outside") {
        // The target is a working plug-in with the default mode, which leaves its place outside
        // the folder as the ground for refusing the link.
        const QString target = outside + "/elsewhere.so";
        return installPlugin("page", target) && QFile::link(target, path);
    }
    // A misspelt kind ends here, and the calling test fails instead of running without its entry.
    return false;
}

// "name=version" for every loaded plug-in, in list order.
QStringList loadedNames(const MXModuleManager &manager, const QString &folder)
{
    QStringList names;
    for (const MXModuleManager::PluginInfo &info : manager.getPluginList()) {
        // Paths are cut to the folder because the temporary folder has a new name on each run. The
        // rows can then hold plain texts such as "A.so=2.0".
        const QString relative = QDir(folder).relativeFilePath(info.fileName);
        names << relative + '=' + info.version;
    }
    return names;
}

// "name: reason" of every loader line, the path cut to the folder.
QStringList refusals(const QStringList &lines, const QString &folder)
{
    QStringList out;
    // The prefix picks this folder's loader lines out of all caught warnings. For the folder /x,
    // "plug-in /x/z.so not loaded: null answer" becomes "z.so: null answer".
    const QString prefix = "plug-in " + folder + '/';
    for (const QString &line : lines) {
        if (!line.startsWith(prefix))
            continue;
        out << QString(line).remove(0, prefix.size()).replace(" not loaded: ", ": ");
    }
    return out;
}

} // namespace

// Each test builds its own temporary folder and its own manager, so no plug-in list carries over
// from one test to the next. Qt Test runs initTestCase first and then scan once for each row of
// scan_data.
class TestPluginScan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void scan_data();
    void scan();
    void secondScanAddsOnlyDeclined();
    void linkAndTargetAreOneLibrary();
    void otherOwnerRefused();
    void refusalReachesEventLog();
    void onlyProgramFolderIsRead();

private:
    // Stands in for the user's home folder during the whole run; the event log test also writes
    // its file here.
    QTemporaryDir m_home;
};

void TestPluginScan::initTestCase()
{
    QVERIFY(m_home.isValid());
    // HOME is changed before MXUtil_Initialize, so that whatever is looked up through it from then
    // on is in the temporary folder and not in the real home.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    MXUtil_Initialize();
}

void TestPluginScan::scan_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QStringList>("loaded");
    // "name: reason" of each refusal, the reason's beginning only.
    QTest::addColumn<QStringList>("refused");

    // b.so is created first and yet expected last: the list follows the names, not the order of
    // creation.
    QTest::newRow("names compared without case")
        << QStringList {"plain:b.so", "page:A.so"} << 0700 << QStringList {"A.so=2.0", "b.so=1.0"}
        << QStringList {};
    // The four entries passed over leave no refusal line either. The pipe matters because opening
    // one for reading normally blocks until a writer comes, which would hang the scan.
    QTest::newRow("only library names, only files")
        << QStringList {"page:a.so", "text:notes.txt", "text:x.so.txt", "folder:d.so", "fifo:p.so"}
        << 0700 << QStringList {"a.so=2.0"} << QStringList {};
    QTest::newRow("version numbers after the suffix")
        << QStringList {"plain:c.so.1"} << 0700 << QStringList {"c.so.1=1.0"} << QStringList {};
    // p.so comes after the refused file and is still loaded, so one refusal does not end the scan.
    QTest::newRow("no entry") << QStringList {"noentry:n.so", "plain:p.so"} << 0700
                              << QStringList {"p.so=1.0"}
                              << QStringList {"n.so: missing entry \"loadPlugin\""};
    QTest::newRow("null answer") << QStringList {"null:z.so"} << 0700 << QStringList {}
                                 << QStringList {"z.so: null answer"};
    QTest::newRow("truncated library")
        << QStringList {"truncated:d.so", "plain:e.so"} << 0700 << QStringList {"e.so=1.0"}
        << QStringList {"d.so: the library file is truncated"};
    QTest::newRow("text under a library name") << QStringList {
        "text:t.so"} << 0700 << QStringList {} << QStringList {"t.so: Cannot load library"};
    // The bits that count are 022, write for group and others. 0775 has 020 of them and 0757 in
    // the next row has 002, while the default 0755 has none.
    QTest::newRow("group-writable file")
        << QStringList {"page:g.so@775", "plain:h.so"} << 0700 << QStringList {"h.so=1.0"}
        << QStringList {"g.so: the file is writable by group or others"};
    QTest::newRow("world-writable file")
        << QStringList {"page:w.so@757"} << 0700 << QStringList {}
        << QStringList {"w.so: the file is writable by group or others"};
    QTest::newRow("link out of the folder")
        << QStringList {"outside:o.so"} << 0700 << QStringList {}
        << QStringList {"o.so: the link leads out of the plug-in folder"};
    // Both files have the harmless mode 0755. The folder's 0770 contains the group's write bit,
    // and that refuses each file with a line of its own.
    QTest::newRow("group-writable folder")
        << QStringList {"page:a.so", "plain:b.so"} << 0770 << QStringList {}
        << QStringList {"a.so: the plug-in folder is writable by group or others",
               "b.so: the plug-in folder is writable by group or others"};
}

void TestPluginScan::scan()
{
    QFETCH(QStringList, entries);
    QFETCH(int, folderMode);
    QFETCH(QStringList, loaded);
    QFETCH(QStringList, refused);

    // The link target gets a second temporary folder, so it shares no parent with the plug-in
    // folder below the system's temporary folder.
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString folder = dir.path() + "/plugins";
    QVERIFY(QDir().mkpath(folder));
    for (const QString &entry : entries)
        QVERIFY2(makeEntry(folder, outside.path(), entry), qPrintable(entry));
    // The mode is set explicitly because mkpath's result depends on the umask, and last because
    // the entries must be created first.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);

    MXModuleManager manager;
    int host = 0;
    // No main window is built. The address of an int serves as a recognisable pointer that may be
    // compared and passed on, but never dereferenced.
    auto *window = reinterpret_cast<MXMainWindow *>(&host);
    WarningCatcher catcher;
    manager.scanFolder(folder, window);

    QCOMPARE(loadedNames(manager, folder), loaded);
    const QStringList lines = refusals(catcher.lines, folder);
    // The counts are compared first: a mismatch leaves the test here, so the loop below cannot
    // index past the end of lines.
    QCOMPARE(lines.size(), refused.size());
    for (int i = 0; i < refused.size(); ++i)
        QVERIFY2(lines.at(i).startsWith(refused.at(i)), qPrintable(lines.at(i)));
    // The test plug-ins keep the window they were handed in the property "host", which shows that
    // scanFolder passes its argument through unchanged.
    for (const MXModuleManager::PluginInfo &info : manager.getPluginList())
        QCOMPARE(info.plugin->property("host").value<void *>(), static_cast<void *>(window));
}

void TestPluginScan::secondScanAddsOnlyDeclined()
{
    QTemporaryDir dir;
    QVERIFY(installPlugin("noentry", dir.filePath("n.so")));
    QVERIFY(installPlugin("null", dir.filePath("z.so")));
    QVERIFY(installPlugin("plain", dir.filePath("p.so")));

    MXModuleManager manager;
    {
        // This catcher ends with its block, so the second scan's lines are collected by a fresh
        // one and the counts 2 and 1 stay apart.
        WarningCatcher catcher;
        manager.scanFolder(dir.path(), nullptr);
        QCOMPARE(refusals(catcher.lines, dir.path()).size(), 2);
    }
    QCOMPARE(manager.getPluginList().size(), 1);
    // Taken before the second scan, so that the call counter read at the end belongs to the
    // instance from the first one.
    MXAbstractPlugin *plugin = manager.getPluginList().first().plugin;

    // The library without the entry stays loaded and is passed over; the
    // one that declined is asked again; the kept one is not called again.
    WarningCatcher catcher;
    manager.scanFolder(dir.path(), nullptr);
    const QStringList again = refusals(catcher.lines, dir.path());
    QCOMPARE(again.size(), 1);
    QVERIFY2(again.first().startsWith("z.so: null answer"), qPrintable(again.first()));
    QCOMPARE(manager.getPluginList().size(), 1);
    QCOMPARE(plugin->property("entryCalls").toInt(), 1);

    // A missing folder is no failure and adds nothing.
    manager.scanFolder(dir.filePath("absent"), nullptr);
    QCOMPARE(manager.getPluginList().size(), 1);
}

void TestPluginScan::linkAndTargetAreOneLibrary()
{
    // The usual pair of a versioned library and its link: loaded once,
    // under the name that comes first.
    QTemporaryDir dir;
    QVERIFY(installPlugin("plain", dir.filePath("c.so.1")));
    // Unlike the "outside" entry, this link stays within the folder and is accepted. "c.so" sorts
    // before "c.so.1", so the library is listed under the link's name.
    QVERIFY(QFile::link(dir.filePath("c.so.1"), dir.filePath("c.so")));
    MXModuleManager manager;
    WarningCatcher catcher;
    manager.scanFolder(dir.path(), nullptr);
    QCOMPARE(loadedNames(manager, dir.path()), QStringList {"c.so=1.0"});
    // Passing over the second name is silent, not a refusal.
    QVERIFY(catcher.lines.isEmpty());
}

void TestPluginScan::otherOwnerRefused()
{
    if (geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    QTemporaryDir dir;
    QVERIFY(installPlugin("plain", dir.filePath("u.so")));
    // The check above leaves only user 0 here, so 65534 is certain to be a different owner.
    QCOMPARE(::chown(QFile::encodeName(dir.filePath("u.so")).constData(), 65534, 65534), 0);
    MXModuleManager manager;
    WarningCatcher catcher;
    manager.scanFolder(dir.path(), nullptr);
    QVERIFY(manager.getPluginList().isEmpty());
    QCOMPARE(refusals(catcher.lines, dir.path()),
        QStringList {"u.so: the file belongs to another user"});
}

void TestPluginScan::refusalReachesEventLog()
{
    QTemporaryDir dir;
    QVERIFY(makeEntry(dir.path(), QString(), "truncated:d.so"));
    const QString logFile = m_home.filePath("events.log");
    Log::instance()->init(logFile);
    // The log is a single shared instance. No check that could leave the test stands between here
    // and uninit, so it cannot stay switched on for the tests that follow.
    Log::instance()->enable(true);
    {
        MXModuleManager manager;
        WarningCatcher catcher;
        manager.scanFolder(dir.path(), nullptr);
    }
    // The log is closed before the file is read back.
    Log::instance()->enable(false);
    Log::instance()->uninit();
    QFile file(logFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(
                 "plug-in " + dir.filePath("d.so") + " not loaded: the library file is truncated"),
        qPrintable(text));
}

void TestPluginScan::onlyProgramFolderIsRead()
{
    // A copy of the probe in a program folder of its own (the frame
    // library's name beside it makes the folder the program folder).  The
    // same plug-in waits in the folder the process starts in, in the home
    // folder, in the per-user configuration and in Qt's plug-in path; only
    // <program folder>/plugins may be read.
    QTemporaryDir root;
    const QString program = root.path() + "/program";
    QVERIFY(QDir().mkpath(program + "/plugins"));
    const QString probe = program + "/probe";
    QVERIFY(QFile::copy(MIRVEX_PLUGIN_PROBE, probe));
    QVERIFY(QFile::setPermissions(probe, QFile::permissions(MIRVEX_PLUGIN_PROBE)));
    QFile frame(program + "/MXFrame.so");
    QVERIFY(frame.open(QIODevice::WriteOnly));
    frame.close();
    // The wanted plug-in is p.so and the decoys are q.so, so a stray one is recognisable in the
    // probe's output.
    QVERIFY(installPlugin("plain", program + "/plugins/p.so"));

    const QString home = root.path() + "/home";
    const QStringList decoys = {root.path() + "/start/plugins", home + "/plugins",
        home + "/.config/Mirvex/plugins", root.path() + "/qt/plugins"};
    // Each decoy goes into "plugins" and into the folder above it, eight files in all, to catch a
    // search of either. The loop also creates the start folder, which must exist before the
    // process can run in it.
    for (const QString &decoy : decoys) {
        QVERIFY(QDir().mkpath(decoy));
        QVERIFY(installPlugin("page", decoy + "/q.so"));
        QVERIFY(installPlugin("page", QFileInfo(decoy).path() + "/q.so"));
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("QT_PLUGIN_PATH", root.path() + "/qt");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root.path() + "/start");
    // The probe's errors go straight to the test's own error output, which keeps its standard
    // output for the lines parsed below.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(probe, QStringList());
    // Also false when the probe could not be started; the limit is five minutes.
    QVERIFY(process.waitForFinished(300000));
    QCOMPARE(process.exitCode(), 0);

    QStringList plugins;
    QString pluginPath;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        // The "=" belongs to the prefix: without it "pluginPath=" would match here as well. The
        // lengths cut off are 7 and 11.
        if (line.startsWith("plugin="))
            plugins << line.mid(7);
        else if (line.startsWith("pluginPath="))
            pluginPath = line.mid(11);
    }
    // The temporary folder may be reached through a link, so the expected paths are resolved
    // before they are compared with the probe's.
    const QString canonicalProgram = QFileInfo(program).canonicalFilePath();
    QCOMPARE(pluginPath, canonicalProgram + "/plugins");
    QCOMPARE(plugins, QStringList {canonicalProgram + "/plugins/p.so"});
}

// The tests need no display, since only a core application is created.
QTEST_GUILESS_MAIN(TestPluginScan)
#include "tst_pluginscan.moc"
