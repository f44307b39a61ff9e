#include "MXGlobalManager.h"
#include "MXRecentFileManager.h"
#include "MXUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList paths(MXRecentFileManager *m)
{
    QStringList list;
    for (int i = 0; i < m->count(); ++i)
        list << m->at(i).pathname;
    return list;
}
} // namespace

class TestRecentFiles : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *m_home = nullptr;

    MXRecentFileManager *fresh()
    {
        MXUtil_Uninitialize();
        delete m_home;
        m_home = new QTemporaryDir();
        qputenv("HOME", QFile::encodeName(m_home->path()));
        return MXGlobalManager::instance()->recentFileManager();
    }
    // A new process would build a new global manager over the same HOME.
    MXRecentFileManager *restart()
    {
        MXUtil_Uninitialize();
        MXRecentFileManager *m = MXGlobalManager::instance()->recentFileManager();
        m->load();
        return m;
    }

private slots:
    void cleanupTestCase()
    {
        MXUtil_Uninitialize();
        delete m_home;
    }

    void listChanges_data()
    {
        QTest::addColumn<QStringList>("initial"); // added oldest first
        QTest::addColumn<QString>("op"); // "add" or "remove"
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected"); // newest first
        QTest::addColumn<QString>("signal"); // expected signal and arguments
        QTest::addColumn<int>("result"); // removeFile's result

        const QStringList four = {"/d.ofd", "/c.ofd", "/b.ofd", "/a.ofd"};
        QTest::newRow("add new to empty") << QStringList() << "add"
                                          << "/a.ofd" << QStringList({"/a.ofd"}) << "add 0" << 0;
        QTest::newRow("add new on top")
            << four << "add"
            << "/e.ofd" << QStringList({"/e.ofd", "/a.ofd", "/b.ofd", "/c.ofd", "/d.ofd"})
            << "add 0" << 0;
        QTest::newRow("add existing moves to top")
            << four << "add"
            << "/d.ofd" << QStringList({"/d.ofd", "/a.ofd", "/b.ofd", "/c.ofd"}) << "update 3 0"
            << 0;
        QTest::newRow("letter case differs")
            << four << "add"
            << "/A.ofd" << QStringList({"/A.ofd", "/a.ofd", "/b.ofd", "/c.ofd", "/d.ofd"})
            << "add 0" << 0;
        QTest::newRow("remove listed")
            << four << "remove"
            << "/b.ofd" << QStringList({"/a.ofd", "/c.ofd", "/d.ofd"}) << "delete 1" << 1;
        QTest::newRow("remove missing")
            << four << "remove"
            << "/x.ofd" << QStringList({"/a.ofd", "/b.ofd", "/c.ofd", "/d.ofd"}) << "" << -1;
    }

    void listChanges()
    {
        QFETCH(QStringList, initial);
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        QFETCH(QString, signal);
        QFETCH(int, result);

        MXRecentFileManager *m = fresh();
        for (const QString &p : initial)
            m->add(p, "ofd");

        QSignalSpy added(m, &MXRecentFileManager::recentFileAdd);
        QSignalSpy deleted(m, &MXRecentFileManager::recentFileDelete);
        QSignalSpy updated(m, &MXRecentFileManager::recentFileUpdate);
        QString seenInDelete;
        connect(m, &MXRecentFileManager::recentFileDelete, this,
            [&](int i) { seenInDelete = m->at(i).pathname; });

        if (op == "add") {
            m->add(path, "ofd");
        } else {
            QCOMPARE(m->removeFile(path), result);
        }
        QCOMPARE(paths(m), expected);

        QStringList seen;
        for (const auto &a : added)
            seen << QString("add %1").arg(a.at(0).toInt());
        for (const auto &a : deleted)
            seen << QString("delete %1").arg(a.at(0).toInt());
        for (const auto &a : updated)
            seen << QString("update %1 %2").arg(a.at(0).toInt()).arg(a.at(1).toInt());
        QCOMPARE(seen.join(';'), signal);
        if (!deleted.isEmpty())
            QCOMPARE(seenInDelete, path); // listeners can still read the entry

        // What was saved is what a restart reads back, newest first.
        QCOMPARE(paths(restart()), expected);
    }

    void outOfOrderFileIsSortedOnLoad()
    {
        MXRecentFileManager *m = fresh();
        const QString file = MXGlobalManager::instance()->recentFiles("recentfiles.xml");
        QVERIFY(writeAll(file,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<recent><files>\n"
            "<file pathname=\"/old.ofd\" date=\"2020-01-01 10:00:00\" type=\"ofd\"/>\n"
            "<!-- a comment is no entry -->\n"
            "<file pathname=\"/new.pdf\" date=\"2024-05-01 10:00:00\" type=\"pdf\"/>\n"
            "<file date=\"2024-06-01 10:00:00\" type=\"ofd\"/>\n"
            "<file pathname=\"/tie1.ofd\" date=\"2022-01-01 00:00:00\" type=\"ofd\"/>\n"
            "<file pathname=\"/tie2.ofd\" date=\"2022-01-01 00:00:00\" type=\"ofd\"/>\n"
            "<file pathname=\"/mid.ofd\" date=\"2023-01-01 00:00:00\" type=\"ofd\"/>\n"
            "<file pathname=\"/new.pdf\" date=\"2019-01-01 00:00:00\" type=\"pdf\"/>\n"
            "</files></recent>\n"));
        m->load();
        QCOMPARE(paths(m),
            QStringList(
                {"/new.pdf", "/mid.ofd", "/tie1.ofd", "/tie2.ofd", "/old.ofd", "/new.pdf"}));
        QCOMPARE(m->at(0).type, QString("pdf"));

        // A duplicated path: add removes only the first of the two.
        QSignalSpy updated(m, &MXRecentFileManager::recentFileUpdate);
        m->add("/new.pdf", "pdf");
        QCOMPARE(updated.size(), 1);
        QCOMPARE(m->count(), 6);
        QCOMPARE(m->at(5).pathname, QString("/new.pdf"));
    }

    void unreadableFilesGiveEmptyList_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not xml") << QByteArray("garbage <<<");
        QTest::newRow("other root") << QByteArray("<files><file pathname=\"/a\"/></files>");
        QTest::newRow("no files element") << QByteArray("<recent><file pathname=\"/a\"/></recent>");
    }

    // An unusable file gives an empty list and is kept aside: the next add
    // must not write a one-entry list over the only copy.  A second broken
    // file keeps the first backup.
    void unreadableFilesGiveEmptyList()
    {
        QFETCH(QByteArray, content);
        MXRecentFileManager *m = fresh();
        const QString file = MXGlobalManager::instance()->recentFiles("recentfiles.xml");
        QVERIFY(writeAll(file, content));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read; kept as .*\\.bak$"));
        m->load();
        QCOMPARE(m->count(), 0);
        QCOMPARE(readAll(file + ".bak"), content);
        m->add("/new.ofd", "ofd");
        QCOMPARE(paths(restart()), QStringList({"/new.ofd"}));
        QCOMPARE(readAll(file + ".bak"), content);

        QVERIFY(writeAll(file, "<recent><files><file pathname="));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept as .*\\.bak\\.2$"));
        QCOMPARE(restart()->count(), 0);
        QCOMPARE(readAll(file + ".bak"), content);
        QCOMPARE(readAll(file + ".bak.2"), QByteArray("<recent><files><file pathname="));
    }

    void readInBackground_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("broken");
        QTest::newRow("out of order") << QByteArray(
            "<recent><files>"
            "<file pathname=\"/old.ofd\" date=\"2020-01-01 10:00:00\" type=\"ofd\"/>"
            "<file pathname=\"/new.pdf\" date=\"2024-05-01 10:00:00\" type=\"pdf\"/>"
            "<file date=\"2024-06-01 10:00:00\" type=\"ofd\"/>"
            "<file pathname=\"/mid.ofd\" date=\"2023-01-01 00:00:00\" type=\"ofd\"/>"
            "</files></recent>") << false;
        QByteArray full = "<recent><files>";
        const int total = MXRecentFileManager::kMaxEntries + 200;
        for (int k = 0; k < total; ++k) {
            const int i = (k * 7919) % total;
            full += QString("<file pathname=\"/f%1.ofd\" date=\"%2\" type=\"ofd\"/>")
                        .arg(i)
                        .arg(QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(i).toString("yyyy-MM-dd hh:mm:ss"))
                        .toUtf8();
        }
        QTest::newRow("more than the list keeps") << full + "</files></recent>" << false;
        // Entries before the fault are handed to the parser, but not kept.
        QTest::newRow("broken after an entry") << QByteArray(
            "<recent><files><file pathname=\"/a.ofd\" date=\"2020-01-01 00:00:00\" type=\"ofd\"/><file pathname=")
                                               << true;
    }

    // A start reads the list on a thread while its window is built: the
    // list load() reads, its paths handed over there, and the file set
    // aside as load() does when it cannot be read.
    void readInBackground()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, broken);
        MXRecentFileManager *m = fresh();
        const QString file = MXGlobalManager::instance()->recentFiles("recentfiles.xml");
        QVERIFY(writeAll(file, content));
        if (broken)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read; kept as .*\\.bak$"));
        m->load();
        const QStringList expected = paths(m);
        QCOMPARE(expected.isEmpty(), broken);
        QFile::remove(file + ".bak");
        QVERIFY(writeAll(file, content));

        MXUtil_Uninitialize();
        m = MXGlobalManager::instance()->recentFileManager();
        QStringList handed;
        bool elsewhere = false;
        QSemaphore done;
        m->loadInBackground([&](const QStringList &read) {
            handed = read;
            elsewhere = QThread::currentThread() != QCoreApplication::instance()->thread();
            done.release();
        });
        QVERIFY(done.tryAcquire(1, 120000));
        QVERIFY(elsewhere);
        QCOMPARE(handed, expected);
        if (broken)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read; kept as .*\\.bak$"));
        QCOMPARE(paths(m), expected);
        QCOMPARE(QFile::exists(file + ".bak"), broken);
    }

    // A change made before the background reading ends waits for it: the
    // entries read stay, after the one added, and reach the file.  A
    // manager ended while it reads waits for it too.
    void changesWaitForTheBackgroundRead()
    {
        MXRecentFileManager *m = fresh();
        const QString file = MXGlobalManager::instance()->recentFiles("recentfiles.xml");
        QByteArray xml = "<recent><files>";
        for (int i = 0; i < 300; ++i)
            xml += QString("<file pathname=\"/f%1.ofd\" date=\"2021-01-01 10:%2:%3\" type=\"ofd\"/>")
                       .arg(i)
                       .arg(i / 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .toUtf8();
        QVERIFY(writeAll(file, xml + "</files></recent>"));
        MXUtil_Uninitialize();
        m = MXGlobalManager::instance()->recentFileManager();
        m->loadInBackground();
        m->add("/added.ofd", "ofd");
        QCOMPARE(m->count(), 301);
        QCOMPARE(m->at(0).pathname, QString("/added.ofd"));
        QCOMPARE(m->at(1).pathname, QString("/f299.ofd"));
        QCOMPARE(m->at(300).pathname, QString("/f0.ofd"));
        const QStringList all = paths(m);
        QCOMPARE(paths(restart()), all);

        MXUtil_Uninitialize();
        MXGlobalManager::instance()->recentFileManager()->loadInBackground();
        MXUtil_Uninitialize();
        QCOMPARE(paths(restart()), all);
    }

    void emptyFileNeedsNoBackup()
    {
        MXRecentFileManager *m = fresh();
        const QString file = MXGlobalManager::instance()->recentFiles("recentfiles.xml");
        QVERIFY(writeAll(file, ""));
        m->load();
        QCOMPARE(m->count(), 0);
        QVERIFY(!QFile::exists(file + ".bak"));
    }

    // Opening a document records it here before its first page is shown:
    // the file (a list of up to a thousand entries, and the disk's
    // confirmation) is written on another thread, and changes made while a
    // write is under way all reach the file.
    void writesOffTheCallersThread()
    {
        MXRecentFileManager *m = fresh();
        QSemaphore started, release;
        QThread *const test = QThread::currentThread();
        QThread *writer = nullptr;
        int writes = 0;
        MXRecentFileManager::setBeforeWrite([&]() {
            if (++writes > 1)
                return;
            writer = QThread::currentThread();
            started.release();
            if (writer != test)
                release.tryAcquire(1, 60000); // held until the test adds more
        });
        const auto unhook = qScopeGuard([&]() {
            release.release();
            MXGlobalManager::instance()->recentFileManager()->waitForSaved();
            MXRecentFileManager::setBeforeWrite(nullptr);
        });
        m->add("/first.ofd", "ofd");
        QVERIFY(started.tryAcquire(1, 60000));
        const bool elsewhere = writer != test;
        m->add("/second.ofd", "ofd");
        m->add("/third.pdf", "pdf");
        release.release();
        m->waitForSaved();
        QVERIFY(elsewhere);
        // The two adds during the first write cost one more write.
        QCOMPARE(writes, 2);
        QCOMPARE(paths(restart()), QStringList({"/third.pdf", "/second.ofd", "/first.ofd"}));

        // A change not yet written is written when the manager goes.
        restart()->add("/fourth.ofd", "ofd");
        QCOMPARE(paths(restart()).value(0), QString("/fourth.ofd"));
    }

    void updateUnlistedDoesNothing()
    {
        MXRecentFileManager *m = fresh();
        m->add("/a.ofd", "ofd");
        QSignalSpy updated(m, &MXRecentFileManager::recentFileUpdate);
        m->upateFile("/zzz.ofd");
        QCOMPARE(updated.size(), 0);
        QCOMPARE(paths(m), QStringList({"/a.ofd"}));
    }

    // Every add compares and rewrites the whole list: a list that grew to
    // hundreds of thousands of entries made each add take seconds.  The
    // newest kMaxEntries are kept, whatever the order in the file.
    void longListKeepsTheNewest()
    {
        MXRecentFileManager *m = fresh();
        QString file = MXGlobalManager::instance()->recentFiles("recentfiles.xml");
        const int total = MXRecentFileManager::kMaxEntries + 500;
        QByteArray xml = "<recent><files>";
        for (int k = 0; k < total; ++k) {
            const int i = (k * 7919) % total; // every entry once, out of order
            const QDateTime when = QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(i);
            xml += QString("<file pathname=\"/f%1.ofd\" date=\"%2\" type=\"ofd\"/>")
                       .arg(i)
                       .arg(when.toString("yyyy-MM-dd hh:mm:ss"))
                       .toUtf8();
        }
        xml += "</files></recent>";
        QVERIFY(writeAll(file, xml));
        m->load();
        QCOMPARE(m->count(), MXRecentFileManager::kMaxEntries);
        QCOMPARE(m->at(0).pathname, QString("/f%1.ofd").arg(total - 1));
        QCOMPARE(m->at(m->count() - 1).pathname, QString("/f%1.ofd").arg(total - MXRecentFileManager::kMaxEntries));

        // An add on a full list drops the oldest, telling listeners first.
        QSignalSpy deleted(m, &MXRecentFileManager::recentFileDelete);
        m->add("/new.ofd", "ofd");
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first().first().toInt(), MXRecentFileManager::kMaxEntries);
        MXRecentFileManager *again = restart();
        QCOMPARE(again->count(), MXRecentFileManager::kMaxEntries);
        QCOMPARE(again->at(0).pathname, QString("/new.ofd"));
    }
};

QTEST_GUILESS_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
