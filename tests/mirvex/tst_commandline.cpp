// The program's command line: how one argument becomes the path that is
// opened or handed to the running program, and where the translation is
// looked for.

#include "MXCommandLine.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void argumentBecomesPath_data();
    void argumentBecomesPath();
    void existingNameWithQuestionMarkIsTakenWhole();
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
    QTest::newRow("query with a slash stays as written")
        << QByteArray("rel.ofd?docIndex=1&x=a/../b") << QStringLiteral("<start>/rel.ofd?docIndex=1&x=a/../b");
    QTest::newRow("file URL, escaped blank") << QByteArray("file:///a%20b.ofd") << QStringLiteral("/a b.ofd");
    QTest::newRow("file URL, escaped hash decoded once")
        << QByteArray("file:///a%23b.ofd") << QStringLiteral("/a#b.ofd");
    QTest::newRow("file URL, escaped percent decoded once")
        << QByteArray("file:///100%2525.ofd") << QStringLiteral("/100%25.ofd");
    QTest::newRow("file URL, UTF-8 escapes") << QByteArray("file:///%E5%8F%91%E7%A5%A8.ofd")
                                             << QStringLiteral("/发票.ofd");
    QTest::newRow("capital FILE is not decoded") << QByteArray("FILE:///x%20y.ofd")
                                                 << QStringLiteral("FILE:///x%20y.ofd");
    QTest::newRow("web address unchanged") << QByteArray("https://h/x.ofd?docIndex=1")
                                           << QStringLiteral("https://h/x.ofd?docIndex=1");
    QTest::newRow("empty stays empty") << QByteArray() << QString();
}

void TestCommandLine::argumentBecomesPath()
{
    QFETCH(QByteArray, argument);
    QFETCH(QString, expected);
    QTemporaryDir temp;
    const QString start = temp.path() + QStringLiteral("/start");
    QVERIFY(QDir().mkpath(start));
    expected.replace(QLatin1String("<start>"), start);
    expected.replace(QLatin1String("<parent>"), temp.path());
    QCOMPARE(MXCommandLine::toPath(argument, start), expected);
}

void TestCommandLine::existingNameWithQuestionMarkIsTakenWhole()
{
    QTemporaryDir temp;
    QFile file(temp.filePath(QStringLiteral("what?.ofd")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(MXCommandLine::toPath("what?.ofd", temp.path()), temp.filePath(QStringLiteral("what?.ofd")));
    // A relative file whose name looks like a scheme is a file too.
    QFile colon(temp.filePath(QStringLiteral("ab:c.ofd")));
    QVERIFY(colon.open(QIODevice::WriteOnly));
    colon.close();
    QCOMPARE(MXCommandLine::toPath("ab:c.ofd", temp.path()), temp.filePath(QStringLiteral("ab:c.ofd")));
}

void TestCommandLine::translationsBesideTheProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::newRow("absolute") << QStringLiteral("/opt/mirvex/mirvex") << QStringLiteral("/opt/mirvex/translations");
    QTest::newRow("relative") << QStringLiteral("build/bin/mirvex") << QStringLiteral("build/bin/translations");
    QTest::newRow("found through the search path") << QStringLiteral("mirvex")
                                                   << QStringLiteral("mirvex/translations");
    QTest::newRow("backslashes win") << QStringLiteral("C:\\m/x\\mirvex.exe") << QStringLiteral("C:\\m/x/translations");
}

void TestCommandLine::translationsBesideTheProgram()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QCOMPARE(MXCommandLine::translationsFolder(program), folder);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
