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
    void pagesDrawnInPart_data();
    void pagesDrawnInPart();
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
    if (place == QLatin1String("locked file") || place == QLatin1String("read-only disk"))
        MX_IN_OWN_MOUNTS();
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
    QTest::newRow("groups and clips")
        << "parts not drawn: the groups and clips in force would hold more than 1024 MiB of pixels"
        << "内存不足，有内容未画出";
    QTest::newRow("pattern cell") << "parts not drawn: a tiled pattern's cell would hold more than 128 MiB of pixels"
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
