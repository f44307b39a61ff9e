// Where the loader looks for seal components, and which it refuses: the
// items of "OESV2_HOME", the bounded walk below the root, "plugins/seal",
// the program folder in every form the global manager gives it, and
// libraries that others could have changed.
#include "oesloadertest.h"
#include "stdoutcapture.h"

#include "Log.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace OesLoaderTest;

namespace {

// The folders of one case below a temporary folder: the program folder,
// folders for "OESV2_HOME", the walk root and a folder outside it.
struct Layout
{
    // The other four are direct sub-folders of base. As outside lies beside root, a walk down from
    // root can reach it only through a link.
    QString base, prog, home, root, outside;
};

// Builds the case's folders and gives the value of "OESV2_HOME" (null:
// unset).  An empty text skips the case (a precondition that only root has).
using Setup = QByteArray (*)(const Layout &, QString *skip);

// Fills a value up to the given length in bytes with ";", which adds only empty items, so the
// length is all that changes. A 40-byte path padded to 259 gets 219 of them; a value already
// longer comes back as it is.
QByteArray pad(const QString &value, int length)
{
    QByteArray text = QFile::encodeName(value);
    return text + QByteArray(length - text.size(), ';');
}

bool makeLink(const QString &target, const QString &link)
{
    return QFile::link(target, link);
}

// Calls chmod itself, which sets exactly the given mode; unlike the mode given on creating a file,
// it is not reduced by the umask.
bool chmodPath(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool chownPath(const QString &path, uid_t uid)
{
    // A group of -1 leaves the group alone, so only the owner changes.
    return ::chown(QFile::encodeName(path).constData(), uid, gid_t(-1)) == 0;
}

// An owner different from root, under which the cases that use it run. chown takes a bare number,
// so no account with this id has to exist.
const uid_t kOtherUser = 65534;

} // namespace

// Lets the function pointer type be stored in a QVariant, which addColumn and QFETCH need. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Setup)

class tst_OesDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void candidates_data();
    void candidates();
    void programFolderForms_data();
    void programFolderForms();

private:
    QTemporaryDir m_logDir;
    QString m_logFile;
};

// Sends the log to a file of this test's own, where candidates() looks for the reasons of
// refusals.
void tst_OesDiscovery::initTestCase()
{
    QVERIFY(m_logDir.isValid());
    m_logFile = m_logDir.path() + QStringLiteral("/events.log");
    Log::instance()->init(m_logFile);
    Log::instance()->enable(true);
}

void tst_OesDiscovery::cleanupTestCase()
{
    Log::instance()->uninit();
}

// Each row has a function that builds the folders and gives the variable's value, the exact list
// of providers in order, and the reason expected for a refusal. An empty reason means that nothing
// may be refused.
void tst_OesDiscovery::candidates_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("providers");
    QTest::addColumn<QByteArray>("refusal");

    // Three folders of sub-folders with one component each.
    static const auto homes = [](const Layout &l) {
        // Each component lies one level below the folder that an item names, and the lists expect
        // the name of its own folder: item h1 leads to h1/p1 and gives "p1".
        return installStub(l.home + "/h1/p1") && installStub(l.home + "/h2/p2")
            && installStub(l.home + "/h3/p3");
    };

    QTest::newRow("two items each ended by ;")
        << Setup([](const Layout &l, QString *) {
               // A lambda can use homes without capturing it because homes is static. With a
               // capture it would no longer convert to the plain function pointer that Setup is.
               homes(l);
               return QFile::encodeName(l.home + "/h1;" + l.home + "/h2;");
           })
        << QStringList{"p1", "p2"} << QByteArray();
    QTest::newRow("leading empty item")
        << Setup([](const Layout &l, QString *) {
               homes(l);
               return QFile::encodeName(";" + l.home + "/h1");
           })
        << QStringList{"p1"} << QByteArray();
    QTest::newRow("empty item between two")
        << Setup([](const Layout &l, QString *) {
               homes(l);
               return QFile::encodeName(l.home + "/h1;;" + l.home + "/h3");
           })
        << QStringList{"p1", "p3"} << QByteArray();
    QTest::newRow("259 characters are read")
        << Setup([](const Layout &l, QString *) {
               homes(l);
               // This row and the next differ by one ";" only. At 260 the whole value must be
               // dropped and not cut: the path stands at its start, so a shortened value would
               // still give p2.
               return pad(l.home + "/h2", 259);
           })
        << QStringList{"p2"} << QByteArray();
    QTest::newRow("260 characters are ignored")
        << Setup([](const Layout &l, QString *) {
               homes(l);
               return pad(l.home + "/h2", 260);
           })
        << QStringList() << QByteArray();
    QTest::newRow("relative item skipped")
        << Setup([](const Layout &l, QString *) {
               homes(l);
               // From this folder "h1" does lead to a component. That p1 is missing from the
               // result therefore shows that the item was skipped for being relative, not because
               // nothing was there.
               QDir::setCurrent(l.home);
               return QFile::encodeName("h1;" + l.home + "/h2");
           })
        << QStringList{"p2"} << QByteArray();
    QTest::newRow("folder reached through OESV2_HOME and plugins/seal loads once")
        << Setup([](const Layout &l, QString *) {
               installStub(l.prog + "/plugins/seal/shared");
               return QFile::encodeName(l.prog + "/plugins/seal");
           })
        << QStringList{"shared"} << QByteArray();
    QTest::newRow("unset variable: plugins/seal only")
        << Setup([](const Layout &l, QString *) {
               // These components exist but nothing points to them, so finding one would mean the
               // loader looked outside its places.
               homes(l);
               installStub(l.prog + "/plugins/seal/s1");
               installStub(l.prog + "/plugins/seal/s2");
               return QByteArray();
           })
        << QStringList{"s1", "s2"} << QByteArray();
    QTest::newRow("walk finds four levels, not five")
        << Setup([](const Layout &l, QString *) {
               // Levels are counted below the root: w1 is at level 1, a/b/c/w4 at level 4 and
               // a/b/c/d/w5 at level 5. w4 is expected first, as its branch a comes before w1 by
               // name.
               installStub(l.root + "/w1");
               installStub(l.root + "/a/b/c/w4");
               installStub(l.root + "/a/b/c/d/w5");
               return QByteArray();
           })
        << QStringList{"w4", "w1"} << QByteArray();
    QTest::newRow("the walk root itself")
        << Setup([](const Layout &l, QString *) {
               installStub(l.root);
               return QByteArray();
           })
        << QStringList{"root"} << QByteArray();
    QTest::newRow("link loop ends")
        << Setup([](const Layout &l, QString *) {
               installStub(l.root + "/x");
               // With both links the folder x can also be reached as x/up/x and x/self, yet it
               // must be listed once.
               makeLink(l.root, l.root + "/x/up");
               makeLink(l.root + "/x", l.root + "/x/self");
               return QByteArray();
           })
        << QStringList{"x"} << QByteArray();
    QTest::newRow("link leaving the root not followed")
        << Setup([](const Layout &l, QString *) {
               installStub(l.outside + "/away");
               // The link leads to a folder that does hold a component, so the empty result comes
               // from not following it. It is passed over without a refusal being printed.
               makeLink(l.outside, l.root + "/out");
               return QByteArray();
           })
        << QStringList() << QByteArray();
    QTest::newRow("link inside the root followed")
        << Setup([](const Layout &l, QString *) {
               // Directly, deep lies at level 5, which the walk does not reach, as the row with w5
               // shows. It is found only through the shortcut at level 1.
               installStub(l.root + "/a/b/c/d/deep");
               makeLink(l.root + "/a/b/c/d/deep", l.root + "/shortcut");
               return QByteArray();
           })
        << QStringList{"deep"} << QByteArray();
    QTest::newRow("world-writable folder refused")
        << Setup([](const Layout &l, QString *) {
               homes(l);
               // Only the component's folder is opened to all; the library in it keeps its mode,
               // so the reason must name the folder.
               chmodPath(l.home + "/h1/p1", 0777);
               return QFile::encodeName(l.home + "/h1;" + l.home + "/h2");
           })
        << QStringList{"p2"} << QByteArray("its folder is writable by all");
    QTest::newRow("world-writable file refused")
        << Setup([](const Layout &l, QString *) {
               homes(l);
               chmodPath(l.home + "/h2/p2/liboes.so", 0777);
               return QFile::encodeName(l.home + "/h1;" + l.home + "/h2");
           })
        << QStringList{"p1"} << QByteArray("the file is writable by all");
    QTest::newRow("world-writable file behind a link refused")
        << Setup([](const Layout &l, QString *) {
               homes(l);
               chmodPath(l.home + "/h3/p3/liboes.so", 0777);
               QFile::remove(l.home + "/h1/p1/liboes.so");
               // The folder p1 itself is unchanged and p3 is not named in the variable. The
               // refusal can therefore only come from checking the file that the link leads to.
               makeLink(l.home + "/h3/p3/liboes.so", l.home + "/h1/p1/liboes.so");
               return QFile::encodeName(l.home + "/h1");
           })
        << QStringList() << QByteArray("the file is writable by all");
    // Loading it would end the program with SIGBUS inside the loader.
    QTest::newRow("library cut short refused")
        << Setup([](const Layout &l, QString *) {
               homes(l);
               // Keeps the first 4096 bytes, so the file still begins like a library while later
               // parts are gone.
               QFile::resize(l.home + "/h2/p2/liboes.so", 4096);
               return QFile::encodeName(l.home + "/h1;" + l.home + "/h2");
           })
        << QStringList{"p1"} << QByteArray("the library file is truncated");
    QTest::newRow("file of another user refused")
        << Setup([](const Layout &l, QString *skip) {
               homes(l);
               // Without root the chown is not even tried. The skip is handed back as text because
               // QSKIP ends a function with a plain return, which does not compile in one that
               // returns a value.
               if (geteuid() != 0 || !chownPath(l.home + "/h1/p1/liboes.so", kOtherUser))
                   *skip = QStringLiteral("changing a file's owner needs root");
               return QFile::encodeName(l.home + "/h1;" + l.home + "/h2");
           })
        << QStringList{"p2"} << QByteArray("the file is owned by another user");
    QTest::newRow("folder of another user refused")
        << Setup([](const Layout &l, QString *skip) {
               homes(l);
               if (geteuid() != 0 || !chownPath(l.home + "/h2/p2", kOtherUser))
                   *skip = QStringLiteral("changing a folder's owner needs root");
               return QFile::encodeName(l.home + "/h1;" + l.home + "/h2");
           })
        << QStringList{"p1"} << QByteArray("its folder is owned by another user");
}

// Builds one row's folders, points the variable and the walk root at them, loads, and compares the
// providers, the number of libraries and the printed reasons.
void tst_OesDiscovery::candidates()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, providers);
    QFETCH(QByteArray, refusal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Layout l;
    l.base = dir.path();
    l.prog = l.base + "/prog";
    l.home = l.base + "/home";
    l.root = l.base + "/root";
    l.outside = l.base + "/outside";
    for (const QString &folder : {l.prog, l.home, l.root, l.outside})
        QVERIFY(QDir().mkpath(folder));

    // A setup may change the current folder. It is put back before QSKIP and before the
    // comparisons, since each of these can leave the function at once and the next row would start
    // in a removed folder.
    const QString cwd = QDir::currentPath();
    QString skip;
    const QByteArray home = setup(l, &skip);
    if (!skip.isEmpty()) {
        QDir::setCurrent(cwd);
        QSKIP(qPrintable(skip));
    }
    EnvGuard env("OESV2_HOME");
    // A null value means an unset variable; an empty one that is not null would be set as an empty
    // text, which is a different case.
    if (home.isNull())
        env.unset();
    else
        env.set(home);
    WalkRootGuard root(l.root);

    OESPluginManager manager(toStd(l.prog));
    // Printing is captured over both loading steps, so a refusal reported by either of them is
    // seen.
    StdoutCapture out;
    const long loaded = manager.LoadOESLibrary();
    // As many libraries as providers: none loaded twice, none refused
    // silently.
    const int libraries = int(manager.GetVecOesInfo().size());
    // Runs after the library count was read, so that count shows the work of LoadOESLibrary alone.
    manager.LoadAllCompany();
    const QByteArray printed = out.take();
    QDir::setCurrent(cwd);

    // Loading succeeds with 0 as long as one provider is left: with p1 refused and p2 loaded it is
    // still 0. NoProvider is expected only for an empty list.
    QCOMPARE(loaded, providers.isEmpty() ? long(OESPluginManager::NoProvider) : 0L);
    QCOMPARE(libraries, providers.size());
    QCOMPARE(providerNames(manager), providers);
    // No row puts a component directly into the program folder, so there must be no own provider.
    QVERIFY(!manager.getMirvexOesInfo());
    if (!refusal.isEmpty()) {
        // The log file serves all rows, while the captured output belongs to this row alone and
        // ties the reason to it.
        QVERIFY2(printed.contains(refusal), printed.constData());
        QVERIFY(MirvexTest::readFile(m_logFile).contains(refusal));
    } else {
        QVERIFY2(!printed.contains("refused"), printed.constData());
    }
}

void tst_OesDiscovery::programFolderForms_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("as it is") << QString("%1");
    QTest::newRow("with a closing slash") << QString("%1/");
    QTest::newRow("with a doubled slash") << QString("%1//");
    QTest::newRow("through a link") << QString("link");
}

// The global manager gives the program folder with a closing "/" when it
// found it through the utility library: the own provider must still be
// recognised, and must not be listed with the others.
void tst_OesDiscovery::programFolderForms()
{
    QFETCH(QString, form);

    QTemporaryDir dir;
    const QString prog = dir.path() + "/prog";
    // A component directly in the program folder is the own one; the other, below plugins/seal, is
    // an ordinary provider.
    QVERIFY(installStub(prog, "name=own\n"));
    QVERIFY(installStub(prog + "/plugins/seal/listed"));
    // "%1//" gives a path such as /tmp/x/prog//, while "link" has no place for the path and comes
    // back unchanged, to be replaced below.
    QString folder = form.arg(prog);
    if (form == "link") {
        folder = dir.path() + "/prog-link";
        QVERIFY(makeLink(prog, folder));
    }

    EnvGuard env("OESV2_HOME");
    env.unset();
    // This folder is not created, so the walk has nothing to find and only the program folder
    // counts.
    WalkRootGuard root(dir.path() + "/no-root");
    OESPluginManager manager(toStd(folder));
    QCOMPARE(manager.InitMgr(), 0L);
    QVERIFY(manager.getMirvexOesInfo());
    // The component was installed with "name=own", yet the own provider must be reported under
    // this fixed name.
    QCOMPARE(QString::fromStdString(manager.getMirvexOesInfo()->providerName), QString("mirvex"));
    QCOMPARE(providerNames(manager), QStringList{"listed"});
    // The listed provider has id 0, so the own one takes no number in the list.
    QCOMPARE(providerIds(manager), QList<int>{0});
}

// No widgets are used here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(tst_OesDiscovery)
#include "tst_oesdiscovery.moc"
