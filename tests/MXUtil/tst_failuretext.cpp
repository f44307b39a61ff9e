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
    void pagesDrawnInPart_data();
    void pagesDrawnInPart();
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

void TestFailureText::pagesDrawnInPart_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");
    // The engine's own reasons, as it writes them.
    QTest::newRow("clock") << "page cut short: more than 3000 ms of processor time"
                           << "页面内容过多，未能在限定时间内画完";
    QTest::newRow("clock foreseen") << "page cut short: its drawing would take more than 9000 ms of processor time"
                                    << "页面内容过多，未能在限定时间内画完";
    QTest::newRow("stopped") << "page cut short: its drawing was stopped" << "绘制已停止";
    QTest::newRow("heavy path") << "parts not drawn: more than 4000000 units of drawing work in one call (at a path)"
                                << "有对象过大，未画出";
    QTest::newRow("heavy picture")
        << "parts not drawn: more than 4000000 units of drawing work in one call (at a picture)"
        << "有图片过大，未画出";
    QTest::newRow("picture pixels") << "image 30 of 16384 x 16384 pixels not drawn: more than 67108864 pixels"
                                    << "有图片过大，未画出";
    QTest::newRow("seal picture")
        << "seal picture of signature s1 of 20000 x 20000 pixels not drawn: more than 67108864 pixels"
        << "有印章图片过大，未画出";
    QTest::newRow("memory") << "parts not drawn: more than the document's memory budget of 1024 MiB"
                            << "内存不足，有内容未画出";
    QTest::newRow("group memory")
        << "object 12 not drawn: its group and those in force would hold more than 128 MiB of pixels"
        << "内存不足，有内容未画出";
    QTest::newRow("objects") << "page cut short: more than 100000 objects" << "页面对象过多，只画出了一部分";
    QTest::newRow("clips") << "object 7 not drawn: more than 32 clips in force" << "有对象过于复杂，未画出";
    QTest::newRow("glyphs") << "parts not drawn: a text of more than 1000000 glyphs" << "有对象过于复杂，未画出";
    QTest::newRow("annotations") << "more than 10000 annotations on the page; the rest are not drawn"
                                 << "有批注未画出";
    QTest::newRow("seal") << "seal of signature s2 not drawn: out of memory" << "有印章未画出";
    QTest::newRow("unreadable object") << "PathObject 9 not drawn: syntax error in path" << "有内容已损坏，未能画出";
    QTest::newRow("unreadable resources") << "resources cannot be read: Doc_0/Res.xml" << "有内容已损坏，未能画出";
    QTest::newRow("renderer errors") << "3 parts could not be drawn" << "有内容已损坏，未能画出";
    QTest::newRow("no reason") << "page 4 drawn in part" << "有内容未画出";
}

// Whatever the engine left out of a page, the user reads one short line
// in Chinese, never the engine's English.
void TestFailureText::pagesDrawnInPart()
{
    QFETCH(QString, reason);
    QFETCH(QString, text);
    QCOMPARE(MXUtil_drawnInPartText(reason), text);
}
