// Which files a page may name: those the user picked in the plug-in's
// dialogs, and those below the configured folder, judged on the path the
// file system really reaches (links and ".." resolved).

#include "MXPluginAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs the access policy, loaded from an ini file, against a real temporary tree, so that links
// and dot-dot are resolved by the file system itself. initTestCase builds the tree once, and the
// tests after it only ask about paths in it, creating nothing there but Config.ini. Each policy
// object is loaded afresh, so a file picked in one test or row is unknown to the next.
class TestPluginAccess : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_allowed;
    QString m_outside;

    // Rewrites the same Config.ini on each call, so a returned path stands for the latest folder
    // only and must be loaded before the next call. A null string means the file could not be
    // opened.
    QString iniWith(const QString &folder)
    {
        const QString ini = m_tmp.path() + "/Config.ini";
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write("[Plugin]\norigins=\nfolder=" + QFile::encodeName(folder) + "\n");
        return ini;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // The temporary folder may itself lie behind a link. With canonical paths the comparison
        // with folder() in pagePaths holds even if the policy resolves the folder it reads.
        m_allowed = QDir(m_tmp.path()).canonicalPath() + "/allowed";
        m_outside = QDir(m_tmp.path()).canonicalPath() + "/outside";
        QVERIFY(QDir().mkpath(m_allowed + "/sub"));
        QVERIFY(QDir().mkpath(m_outside + "/deep"));
        // "allowed2" must exist, or the prefix row could be refused merely because its folder is
        // missing.
        QVERIFY(QDir().mkpath(m_allowed + "2"));
        QFile(m_allowed + "/doc.ofd").open(QIODevice::WriteOnly);
        QFile(m_outside + "/secret.ofd").open(QIODevice::WriteOnly);
        QFile(m_outside + "/picked.ofd").open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(m_outside + "/secret.ofd", m_allowed + "/link-out.ofd"));
        QVERIFY(QFile::link(m_outside + "/deep", m_allowed + "/dir-out"));
        // missing.ofd is never created, so this link has a target path but nothing to resolve to.
        QVERIFY(QFile::link(m_outside + "/missing.ofd", m_allowed + "/dangling.ofd"));
    }

    void pagePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("picked in a dialog") << m_outside + "/picked.ofd" << true;
        QTest::newRow("below the folder") << m_allowed + "/doc.ofd" << true;
        // Only sub exists, not new.ofd, so the answer has to come from the folder that would hold
        // the file.
        QTest::newRow("new file below the folder") << m_allowed + "/sub/new.ofd" << true;
        QTest::newRow("the folder itself") << m_allowed << false;
        QTest::newRow("dot-dot out of the folder") << m_allowed + "/../outside/secret.ofd" << false;
        // sub/.. is the allowed folder and the next .. its parent, so the file would land beside
        // "allowed".
        QTest::newRow("new file after dot-dot") << m_allowed + "/sub/../../new.ofd" << false;
        QTest::newRow("link out of the folder") << m_allowed + "/link-out.ofd" << false;
        QTest::newRow("new file through a link out") << m_allowed + "/dir-out/new.ofd" << false;
        // Lexically "allowed/new.ofd"; the file system goes to the link's
        // target and up from there.
        QTest::newRow("dot-dot after a link out") << m_allowed + "/dir-out/../new.ofd" << false;
        QTest::newRow("dangling link in the folder") << m_allowed + "/dangling.ofd" << false;
        QTest::newRow("sibling with the folder's name as prefix") << m_allowed + "2/x.ofd" << false;
        QTest::newRow("relative path") << QStringLiteral("allowed/doc.ofd") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("missing folder") << m_allowed + "/none/x.ofd" << false;
    }

    void pagePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, allowed);
        MXPluginAccess access = MXPluginAccess::fromIni(iniWith(m_allowed));
        // Without this check, a folder that was not taken would let every refusing row pass for
        // the wrong reason.
        QCOMPARE(access.folder(), m_allowed);
        access.rememberChosen(m_outside + "/picked.ofd");
        QCOMPARE(access.isPathAllowed(path), allowed);
    }

    void withoutFolderOnlyPickedFiles()
    {
        MXPluginAccess access = MXPluginAccess::fromIni(iniWith(QString()));
        QVERIFY(!access.isPathAllowed(m_allowed + "/doc.ofd"));
        // A picked file that did not exist yet (a save dialog's answer).
        access.rememberChosen(m_outside + "/deep/new.ofd");
        QVERIFY(access.isPathAllowed(m_outside + "/deep/new.ofd"));
        // Picking grants one file, not its folder.
        QVERIFY(!access.isPathAllowed(m_outside + "/deep/other.ofd"));
        // A relative folder is not taken.
        QVERIFY(MXPluginAccess::fromIni(iniWith("allowed")).folder().isEmpty());
        QVERIFY(MXPluginAccess::fromIni(m_tmp.path() + "/none.ini").origins().isEmpty());
    }

    void origins_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("origin");
        // The host is put in lower case, and path, query and fragment are dropped; 8080 stays, as
        // it is not http's default port.
        QTest::newRow("port kept") << "http://Host.Example:8080/a?b#c" << "http://host.example:8080";
        QTest::newRow("default http port") << "http://host.example:80/" << "http://host.example";
        QTest::newRow("default https port") << "https://host.example:443/x" << "https://host.example";
        QTest::newRow("no host") << "file:///home/user/page.html" << QString();
        QTest::newRow("not an address") << "just text" << QString();
    }

    void origins()
    {
        QFETCH(QString, address);
        QFETCH(QString, origin);
        QCOMPARE(MXPluginAccess::originOf(address), origin);
    }
};

QTEST_GUILESS_MAIN(TestPluginAccess)
#include "tst_pluginaccess.moc"
