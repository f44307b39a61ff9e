// Dates and sizes as people read them: one form wherever a list, tip or
// dialog shows them, whatever form stored them.

#include "MXFormat.h"

#include <QLocale>
#include <QtTest>

class TestFormat : public QObject
{
    Q_OBJECT

private slots:
    void dateText_data();
    void dateText();
    void size_data();
    void size();
};

void TestFormat::dateText_data()
{
    // Rows stream their values in column order and in the column's type; a plain literal arrives
    // as a QString, which is what QFETCH in dateText() asks for by name.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the suite's own") << "2026-12-14 09:47:05" << "2026-12-14 09:47:05";
    QTest::newRow("without seconds") << "2026-12-14 09:47" << "2026-12-14 09:47:00";
    QTest::newRow("ISO with T") << "2020-08-18T10:00:00" << "2020-08-18 10:00:00";
    // The offset is dropped, not applied: 10:00 at +08:00 stays 10:00 and does not become 02:00.
    QTest::newRow("ISO with a zone: clock time kept") << "2020-08-18T10:00:00+08:00" << "2020-08-18 10:00:00";
    QTest::newRow("date only") << "2020-08-17" << "2020-08-17";
    QTest::newRow("slashes") << "2024/01/02" << "2024-01-02";
    // Built at run time, so the stored text follows the locale of the machine running the test;
    // the time is exactly 9:47, hence the expected seconds of 00.
    QTest::newRow("system short form of earlier favourites")
        << QLocale::system().toString(QDateTime(QDate(2026, 12, 14), QTime(9, 47)), QLocale::ShortFormat)
        << "2026-12-14 09:47:00";
    QTest::newRow("no date: as it is") << "yesterday" << "yesterday";
    QTest::newRow("empty") << "" << "";
}

void TestFormat::dateText()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(MXFormat_dateText(stored), shown);
}

void TestFormat::size_data()
{
    // The column is qint64, so each number needs the cast: a bare 3 would be an int and fail the
    // type check.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("negative") << qint64(-5) << "0 B";
    QTest::newRow("bytes") << qint64(3) << "3 B";
    QTest::newRow("just below a kilobyte") << qint64(1023) << "1023 B";
    QTest::newRow("one kilobyte") << qint64(1024) << "1 KB";
    // 31720 bytes are about 30.98 KB, so kilobytes are cut down, not rounded.
    QTest::newRow("kilobytes, whole") << qint64(30 * 1024 + 1000) << "30 KB";
    QTest::newRow("just below a megabyte") << qint64(1048575) << "1023 KB";
    QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB";
    // A decimal fraction, rounded: never kilobytes after the point.
    QTest::newRow("one and a half megabytes") << qint64(1572864) << "1.5 MB";
    // 1406140 / 1048576 is about 1.341, while the remainder is 349 KB.
    QTest::newRow("a megabyte and a third") << qint64(1406140) << "1.3 MB";
    // The cast comes before the shift because 5 << 30 overflows a 32-bit int.
    QTest::newRow("beyond 4 GiB") << (qint64(5) << 30) << "5.0 GB";
}

void TestFormat::size()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, shown);
    QCOMPARE(MXFormat_size(bytes), shown);
}

QTEST_GUILESS_MAIN(TestFormat)
#include "tst_format.moc"
