// Why a file could not be read or written, as the user reads it: real
// refusals of the system (a missing folder, a full disk, a locked file, a
// read-only disk) end in Chinese words, from the file object and from the
// system's own sentence alike, and a system text in English never reaches
// a failure box.  The boxes that carry them are checked where they are
// shown (the save on closing, the export, the opening of a file).

#include "MXFailureText.h"

#include "lockedplace.h"
#include "mirvextest.h"
#include "specialfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestFailureText : public QObject
{
    Q_OBJECT

private slots:
    void refusedWrites_data();
    void refusedWrites();
    void noFailureNoReason();
    void unreadableFiles();
};

void TestFailureText::refusedWrites_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("text");
    QTest::newRow("in a missing folder") << "missing folder" << "文件或文件夹不存在";
    QTest::newRow("on a full disk") << "full disk" << "磁盘空间不足";
    QTest::newRow("over a locked file") << "locked file" << "没有访问权限";
    QTest::newRow("on a read-only disk") << "read-only disk" << "文件所在的磁盘是只读的，不能写入";
}

void TestFailureText::refusedWrites()
{
    QFETCH(QString, place);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("a.ofd"));
    std::unique_ptr<MirvexTest::LockedPlace> lock;
    if (place == QLatin1String("missing folder")) {
        path = dir.filePath(QStringLiteral("no/such/folder/a.ofd"));
    } else if (place == QLatin1String("full disk")) {
        // The system's own always-full device.
        path = QStringLiteral("/dev/full");
        if (!MirvexTest::isCharacterDevice(path))
            QSKIP("no /dev/full here");
    } else if (place == QLatin1String("locked file")) {
        QVERIFY(MirvexTest::writeFile(path, "kept"));
        lock.reset(new MirvexTest::LockedPlace(path, MirvexTest::LockedPlace::File));
    } else {
        lock.reset(new MirvexTest::LockedPlace(dir.path(), MirvexTest::LockedPlace::Folder));
    }
    if (lock && !lock->isLocked())
        QSKIP(qUtf8Printable(lock->why()));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QVERIFY(file.write(QByteArray(4096, 'x')) < 0 || !file.flush());
    const QString system = file.errorString();
    QVERIFY2(MXUtil_fileErrorText(file) == text,
        qUtf8Printable(QStringLiteral("\"%1\" for \"%2\"").arg(MXUtil_fileErrorText(file), system)));
    // The system's sentence inside another's ("cannot rename x.tmp: ...").
    const QString sentence = QStringLiteral("cannot rename '%1.tmp' to '%1': %2").arg(path, system);
    QVERIFY2(MXUtil_reasonText(sentence) == text,
        qUtf8Printable(QStringLiteral("\"%1\" for \"%2\"").arg(MXUtil_reasonText(sentence), sentence)));
}

// No failure, no reason; a text that names no system error stays as it is.
void TestFailureText::noFailureNoReason()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile fine(dir.filePath(QStringLiteral("fine.txt")));
    QVERIFY(fine.open(QIODevice::WriteOnly));
    QVERIFY(MXUtil_fileErrorText(fine).isEmpty());
    QCOMPARE(MXUtil_reasonText(QStringLiteral(" 第3页无法显示 ")), QStringLiteral("第3页无法显示"));
}

// What keeps a file from being read is found without waiting on it.
void TestFailureText::unreadableFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.ofd"));
    QVERIFY(MirvexTest::makeFifo(fifo));
    MirvexTest::FifoRescue rescue({fifo}, std::chrono::seconds(60));
    QCOMPARE(MXUtil_readProblemText(fifo), QStringLiteral("不是普通文件"));
    QVERIFY2(!rescue.rescued(), "the check waited on the FIFO");
    QCOMPARE(MXUtil_readProblemText(dir.path()), QStringLiteral("不是普通文件"));
    QCOMPARE(MXUtil_readProblemText(dir.filePath(QStringLiteral("gone.ofd"))), QStringLiteral("文件或文件夹不存在"));
    const QString plain = dir.filePath(QStringLiteral("plain.ofd"));
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(MXUtil_readProblemText(plain).isEmpty());
}

QTEST_GUILESS_MAIN(TestFailureText)
#include "tst_failuretext.moc"
