// The program's command line: how one argument becomes the path that is
// opened or handed to the running program, and where the translation is
// looked for.

#include "MXCommandLine.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The usage as a user reads it, option by option.
const QString kUsage = QStringLiteral(
    "Usage: mirvex [OPTION]... [FILE]...\n"
    "Opens each FILE in the Mirvex reader, in a tab of its window: OFD and PDF\n"
    "documents, JPG, PNG and BMP pictures.  A FILE is a path (relative to the\n"
    "current folder), a \"file:\" URL or an http(s) address; \"?docIndex=N\" after\n"
    "an OFD path picks its N-th document.  When Mirvex already runs for this\n"
    "user, the files open in its window and this command ends at once.\n"
    "\n"
    "  -h, --help   print this help and exit\n"
    "  --           end of options: every later argument is a FILE\n"
    "\n"
    "Environment:\n"
    "  MIRVEX_STARTUP_REPORT=1|quit   print when each document has painted its\n"
    "                                 first page (quit: then close the window)\n"
    "\n"
    "Exit status: 0 when the window closed (or the files were handed over),\n"
    "1 when some files could not be handed over, 2 for an unknown option.\n");

// Starts the program with no display at all: what it prints for these
// arguments must not need one, nor open a window.
void startWithoutADisplay(QProcess &program, const QStringList &arguments)
{
    // The child gets a copy of the test's own environment, so library paths and the like survive
    // and only the display settings differ.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Forcing xcb keeps an inherited value such as "offscreen" from hiding a mistake. With both
    // display variables gone the xcb plugin cannot connect, so a program that builds its GUI
    // application too early aborts, and the callers' checks of exit status and code fail.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    // The arguments go over as a list without a shell, so nothing needs quoting. start() does not
    // wait; the caller must call waitForFinished() before it reads the exit code or the output.
    program.start(QStringLiteral(MIRVEX_PROGRAM), arguments);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot named X_data fills the table for X,
// which then runs once per row. The column names in X_data must match the QFETCH names and types
// in X. Most tests call MXCommandLine directly; the two WithoutADisplay tests start the real
// program.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void argumentBecomesPath_data();
    void argumentBecomesPath();
    void existingNameWithQuestionMarkIsTakenWhole();
    void optionsAndDocuments_data();
    void optionsAndDocuments();
    void helpPrintsTheUsageWithoutADisplay_data();
    void helpPrintsTheUsageWithoutADisplay();
    void toolkitOptionsBeforeTheToolkitTookThem_data();
    void toolkitOptionsBeforeTheToolkitTookThem();
    void unknownOptionIsRefusedWithoutADisplay_data();
    void unknownOptionIsRefusedWithoutADisplay();
    void translationsBesideTheProgram_data();
    void translationsBesideTheProgram();
};

void TestCommandLine::argumentBecomesPath_data()
{
    QTest::addColumn<QByteArray>("argument");
    // "<start>" stands for the folder the program was started in,
    // "<parent>" for the folder above it.
    QTest::addColumn<QString>("expected");

    QTest::newRow("relative name") << QByteArray("a.ofd") << QStringLiteral("<start>/a.ofd");
    QTest::newRow("relative to the parent") << QByteArray("../b.pdf") << QStringLiteral("<parent>/b.pdf");
    QTest::newRow("dot segments") << QByteArray("./sub/../c.ofd") << QStringLiteral("<start>/c.ofd");
    QTest::newRow("absolute path unchanged") << QByteArray("/x/y.ofd") << QStringLiteral("/x/y.ofd");
    QTest::newRow("percent sign kept") << QByteArray("100%.ofd") << QStringLiteral("<start>/100%.ofd");
    QTest::newRow("Chinese name") << QByteArray("发票.ofd") << QStringLiteral("<start>/发票.ofd");
    QTest::newRow("query kept") << QByteArray("rel.ofd?docIndex=1")
                                << QStringLiteral("<start>/rel.ofd?docIndex=1");
    // Dot segments are folded in the path only: "./sub/../c.ofd" above shrinks to "c.ofd", while
    // "a/../b" behind the question mark keeps its form.
    QTest::newRow("query with a slash stays as written")
        << QByteArray("rel.ofd?docIndex=1&x=a/../b") << QStringLiteral("<start>/rel.ofd?docIndex=1&x=a/../b");
    QTest::newRow("file URL, escaped blank") << QByteArray("file:///a%20b.ofd") << QStringLiteral("/a b.ofd");
    QTest::newRow("file URL, escaped hash decoded once")
        << QByteArray("file:///a%23b.ofd") << QStringLiteral("/a#b.ofd");
    // "%25" stands for "%", so one pass turns "100%2525" into "100%25". A second pass would give
    // "100%.ofd", which names another file.
    QTest::newRow("file URL, escaped percent decoded once")
        << QByteArray("file:///100%2525.ofd") << QStringLiteral("/100%25.ofd");
    QTest::newRow("file URL, UTF-8 escapes") << QByteArray("file:///%E5%8F%91%E7%A5%A8.ofd")
                                             << QStringLiteral("/发票.ofd");
    // The argument is neither decoded nor put behind the start folder: "%20" stays and the text
    // comes back whole.
    QTest::newRow("capital FILE is not decoded") << QByteArray("FILE:///x%20y.ofd")
                                                 << QStringLiteral("FILE:///x%20y.ofd");
    QTest::newRow("web address unchanged") << QByteArray("https://h/x.ofd?docIndex=1")
                                           << QStringLiteral("https://h/x.ofd?docIndex=1");
    // An empty argument must not turn into the start folder itself. QString compares null and
    // empty as equal, so either result passes.
    QTest::newRow("empty stays empty") << QByteArray() << QString();
}

void TestCommandLine::argumentBecomesPath()
{
    QFETCH(QByteArray, argument);
    QFETCH(QString, expected);
    QTemporaryDir temp;
    const QString start = temp.path() + QStringLiteral("/start");
    // Only the folder is created, none of the named files, so the rows with a query are judged
    // without a file of that full name on disk.
    QVERIFY(QDir().mkpath(start));
    // QFETCH made a local copy, so filling in the placeholders leaves the table as it was. For
    // "../b.pdf" the expected path becomes the temporary folder plus "/b.pdf", one level above
    // "start".
    expected.replace(QLatin1String("<start>"), start);
    expected.replace(QLatin1String("<parent>"), temp.path());
    QCOMPARE(MXCommandLine::toPath(argument, start), expected);
}

void TestCommandLine::existingNameWithQuestionMarkIsTakenWhole()
{
    QTemporaryDir temp;
    QFile file(temp.filePath(QStringLiteral("what?.ofd")));
    // Opening for writing creates the empty file. It has to exist before toPath() runs, because
    // this case is about names found on disk.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(MXCommandLine::toPath("what?.ofd", temp.path()), temp.filePath(QStringLiteral("what?.ofd")));
    // A relative file whose name looks like a scheme is a file too.
    QFile colon(temp.filePath(QStringLiteral("ab:c.ofd")));
    QVERIFY(colon.open(QIODevice::WriteOnly));
    colon.close();
    QCOMPARE(MXCommandLine::toPath("ab:c.ofd", temp.path()), temp.filePath(QStringLiteral("ab:c.ofd")));
}

void TestCommandLine::optionsAndDocuments_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments"); // after the program's name
    QTest::addColumn<bool>("help");
    QTest::addColumn<QString>("unknown");
    QTest::addColumn<QStringList>("paths"); // "<start>/" for the start folder
    using Args = QList<QByteArray>;
    QTest::newRow("documents only") << Args{"a.ofd", "/b.pdf"} << false << QString()
                                    << QStringList{"<start>/a.ofd", "/b.pdf"};
    QTest::newRow("--help is no file name") << Args{"--help"} << true << QString() << QStringList();
    // Help does not end the reading: the document given before it is still listed.
    QTest::newRow("-h among documents") << Args{"a.ofd", "-h"} << true << QString() << QStringList{"<start>/a.ofd"};
    // The first unknown option is the one reported, so "--x" leaves no trace, and the document
    // between the two is still collected. The row also shows that "--help" must match in full.
    QTest::newRow("unknown option") << Args{"--helps", "a.ofd", "--x"} << false << "--helps"
                                    << QStringList{"<start>/a.ofd"};
    // The "--" itself is used up and does not appear among the paths.
    QTest::newRow("after --, options are files") << Args{"--", "--help", "-h"} << false << QString()
                                                 << QStringList{"<start>/--help", "<start>/-h"};
    QTest::newRow("one dash is a file") << Args{"-x.ofd"} << false << QString() << QStringList{"<start>/-x.ofd"};
}

void TestCommandLine::optionsAndDocuments()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(bool, help);
    QFETCH(QString, unknown);
    QFETCH(QStringList, paths);
    QTemporaryDir start;
    // The program's name fills argv[0]. Without it the first real argument would sit in that place
    // and not be read as an argument.
    QList<QByteArray> all{"mirvex"};
    all << arguments;
    QVector<char *> argv;
    // The pointers lead into the byte arrays held by "all", so that list must stay alive and
    // unchanged until parse() has returned.
    for (QByteArray &argument : all)
        argv << argument.data();
    const MXCommandLine::Arguments read = MXCommandLine::parse(argv.size(), argv.data(), start.path());
    QCOMPARE(read.help, help);
    QCOMPARE(read.unknownOption, unknown);
    paths.replaceInStrings(QStringLiteral("<start>"), start.path());
    QCOMPARE(read.paths, paths);
}

void TestCommandLine::helpPrintsTheUsageWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
    QTest::newRow("-h after a document") << QStringList{QStringLiteral("/no/such.ofd"), QStringLiteral("-h")};
}

void TestCommandLine::helpPrintsTheUsageWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QProcess program;
    startWithoutADisplay(program, arguments);
    // This is also false when the program could not be started, so a missing binary fails here and
    // not with a puzzling exit code.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    // The whole output is compared, so a single extra line fails the test. A change to the usage
    // text has to be made in kUsage as well.
    QCOMPARE(out, kUsage);
}

void TestCommandLine::toolkitOptionsBeforeTheToolkitTookThem_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QString>("unknown");
    QTest::addColumn<QStringList>("paths");
    using Args = QList<QByteArray>;
    // The value is skipped together with its option; otherwise "xcb" would turn up as a document.
    QTest::newRow("-platform and its value") << Args{"-platform", "xcb", "a.ofd"} << QString()
                                             << QStringList{"<start>/a.ofd"};
    // Reading goes on behind the skipped value: "offscreen" is no document, and "--bogus" is still
    // found.
    QTest::newRow("--platform and its value") << Args{"--platform", "offscreen", "--bogus"} << "--bogus"
                                              << QStringList();
    // With "=" the value is part of the same argument, so the next one, "a.ofd", must not be
    // swallowed.
    QTest::newRow("--style=fusion") << Args{"--style=fusion", "a.ofd"} << QString() << QStringList{"<start>/a.ofd"};
    QTest::newRow("--reverse has no value") << Args{"--reverse", "a.ofd"} << QString()
                                            << QStringList{"<start>/a.ofd"};
    QTest::newRow("--reverse=x is no toolkit option") << Args{"--reverse=x"} << "--reverse=x" << QStringList();
    // Toolkit names must match in full; a longer name that merely begins with one is unknown and
    // takes no value along.
    QTest::newRow("--platforms is no toolkit option") << Args{"--platforms", "a.ofd"} << "--platforms"
                                                      << QStringList{"<start>/a.ofd"};
    QTest::newRow("after --, a file") << Args{"--", "--platform"} << QString() << QStringList{"<start>/--platform"};
}

void TestCommandLine::toolkitOptionsBeforeTheToolkitTookThem()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QString, unknown);
    QFETCH(QStringList, paths);
    QTemporaryDir start;
    QList<QByteArray> all{"mirvex"};
    all << arguments;
    QVector<char *> argv;
    for (QByteArray &argument : all)
        argv << argument.data();
    // Present tells parse() that the toolkit's own options are still in argv, as they are before
    // the application object has removed them.
    const MXCommandLine::Arguments read = MXCommandLine::parse(
        argv.size(), argv.data(), start.path(), MXCommandLine::ToolkitOptions::Present);
    QCOMPARE(read.unknownOption, unknown);
    paths.replaceInStrings(QStringLiteral("<start>"), start.path());
    QCOMPARE(read.paths, paths);
}

void TestCommandLine::unknownOptionIsRefusedWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("--bogus") << QStringList{QStringLiteral("--bogus")} << QStringLiteral("--bogus");
    // The toolkit option and its value must be passed over first, and the refusal then names the
    // argument whole, "=1" included.
    QTest::newRow("after a document and a toolkit option")
        << QStringList{QStringLiteral("/no/such.ofd"), QStringLiteral("-platform"), QStringLiteral("xcb"),
               QStringLiteral("--x=1")}
        << QStringLiteral("--x=1");
}

void TestCommandLine::unknownOptionIsRefusedWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    QProcess program;
    // The refusal must come before the toolkit wants a display.
    startWithoutADisplay(program, arguments);
    QVERIFY(program.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // QVERIFY2 is used so that a failure shows what the program wrote to standard error, not just
    // two numbers.
    QVERIFY2(program.exitCode() == 2, qPrintable(QStringLiteral("exit %1: %2").arg(program.exitCode()).arg(err)));
    // The refusal has to be the very first output on standard error; a warning printed before it
    // fails the test. The usage follows on the same stream, and standard output stays empty.
    QVERIFY2(err.startsWith(QStringLiteral("mirvex: unknown option %1\n").arg(named)), qPrintable(err));
    QVERIFY(err.contains(kUsage));
    QVERIFY(program.readAllStandardOutput().isEmpty());
}

void TestCommandLine::translationsBesideTheProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::newRow("absolute") << QStringLiteral("/opt/mirvex/mirvex") << QStringLiteral("/opt/mirvex/translations");
    QTest::newRow("relative") << QStringLiteral("build/bin/mirvex") << QStringLiteral("build/bin/translations");
    // There is no separator to cut at, so the whole name is taken as the folder.
    QTest::newRow("found through the search path") << QStringLiteral("mirvex")
                                                   << QStringLiteral("mirvex/translations");
    // The cut is at the last backslash, which leaves "C:\m/x". Cutting at the last slash would
    // give "C:\m/translations".
    QTest::newRow("backslashes win") << QStringLiteral("C:\\m/x\\mirvex.exe") << QStringLiteral("C:\\m/x/translations");
}

void TestCommandLine::translationsBesideTheProgram()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    // Only text is compared, so none of these folders has to exist, and the separator in the
    // result counts too.
    QCOMPARE(MXCommandLine::translationsFolder(program), folder);
}

// This main creates a QCoreApplication, enough for QProcess, so the tests themselves also run
// without a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
