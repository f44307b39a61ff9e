// Why a file could not be read or written, as the user reads it: the
// system's error numbers and Qt's file errors end in the same Chinese
// words, and a system text in English never reaches a failure box.

#include "MXFailureText.h"

#include "specialfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

class TestFailureText : public QObject
{
    Q_OBJECT

private slots:
    void systemErrors_data();
    void systemErrors();
    void fileObjects();
    void unreadableFiles();
};

void TestFailureText::systemErrors_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("read-only") << int(EROFS) << "文件所在的磁盘是只读的，不能写入";
    QTest::newRow("no permission") << int(EACCES) << "没有访问权限";
    QTest::newRow("not permitted") << int(EPERM) << "没有访问权限";
    QTest::newRow("disk full") << int(ENOSPC) << "磁盘空间不足";
    QTest::newRow("quota") << int(EDQUOT) << "磁盘空间不足";
    QTest::newRow("not found") << int(ENOENT) << "文件或文件夹不存在";
    QTest::newRow("a folder") << int(EISDIR) << "不是普通文件";
    QTest::newRow("a device") << int(ENXIO) << "不是普通文件";
}

// Each number by itself, and inside the system's or a library's sentence
// ("cannot rename x.tmp: Read-only file system"), reads the same.
void TestFailureText::systemErrors()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    QCOMPARE(MXUtil_errnoText(error), text);
    const QString sentence = QStringLiteral("cannot rename '/tmp/a.ofd.tmp' to '/tmp/a.ofd': %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(error)));
    QCOMPARE(MXUtil_reasonText(sentence), text);
}

void TestFailureText::fileObjects()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A file in a folder that is not there.
    QFile lost(dir.filePath(QStringLiteral("no/such/folder/a.txt")));
    QVERIFY(!lost.open(QIODevice::WriteOnly));
    QCOMPARE(MXUtil_fileErrorText(lost), QStringLiteral("文件或文件夹不存在"));
    // A full disk: the system's own always-full device.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("no /dev/full here");
    QVERIFY(full.write(QByteArray(4096, 'x')) < 0 || !full.flush());
    QCOMPARE(MXUtil_fileErrorText(full), QStringLiteral("磁盘空间不足"));
    // No failure, no reason; an unknown text stays as it is.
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
