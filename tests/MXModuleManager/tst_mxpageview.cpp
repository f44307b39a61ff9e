// The manual program mxpageview as a person starts it: a document named
// relative to the folder it is started in opens from there (not from the
// program folder), --grab writes its picture there too, and a start that
// goes well prints nothing but the tool's own lines: no debug chatter, no
// word about seal-component folders that do not exist.

#include "mirvextest.h"
#include "ofdbook.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestMxPageView : public QObject
{
    Q_OBJECT

private slots:
    void relativePathsAreTheStartFolders();
};

void TestMxPageView::relativePathsAreTheStartFolders()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(MirvexTest::writeFile(folder.filePath(QStringLiteral("book.ofd")), MirvexTest::makeOfdBook(2)));

    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), folder.path());
    viewer.setProcessEnvironment(env);
    viewer.setWorkingDirectory(folder.path());
    viewer.start(QStringLiteral(MIRVEX_MXPAGEVIEW),
                 {QStringLiteral("--grab"), QStringLiteral("shot.png"), QStringLiteral("book.ofd")});
    QVERIFY(viewer.waitForFinished(300000));
    const QString out = QString::fromUtf8(viewer.readAllStandardOutput());
    const QString err = QString::fromUtf8(viewer.readAllStandardError());
    QVERIFY2(viewer.exitStatus() == QProcess::NormalExit && viewer.exitCode() == 0, qPrintable(out + err));

    const QImage shot(folder.filePath(QStringLiteral("shot.png")));
    QVERIFY2(!shot.isNull(), qPrintable(out + err));
    for (const char *chatter : {"dlopen fail", "DEBUG MODE", "Not Mac", "setTheme", "call in", "GetOESLibPath"}) {
        QVERIFY2(!out.contains(QLatin1String(chatter)), qPrintable(out));
        QVERIFY2(!err.contains(QLatin1String(chatter)), qPrintable(err));
    }
}

QTEST_GUILESS_MAIN(TestMxPageView)
#include "tst_mxpageview.moc"
