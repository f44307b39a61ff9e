// The registry's engine services hand the engine exactly what they need
// and read its answers on their full width.  This test program stands in
// for the engine's conversion and template calls, so that the arguments
// can be checked.

#include "MXDocManager.h"

#include <QTemporaryDir>
#include <QtTest>

#include <stdint.h>

namespace {
struct ConvertCall
{
    int count = 0;
    QString src, dst, from, to, pageInfo;
    int trimFlag = -1;
    float resolution = -1.0f;
    int64_t answer = 0;
    bool withProgress = false;
    bool withStop = false;
    QList<int> progressAnswers; // what the progress call said after pages 1 and 2
} g_convert;
} // namespace

// C linkage gives this function the plain symbol name that the engine's callers look for, and
// default visibility keeps that symbol exported. The linker does not compare parameter types, so
// the list here must match the caller's declaration by hand.
extern "C" __attribute__((visibility("default"))) int64_t
zel_document_convert_stoppable(const char *src, const char *dst, const char *fromFormat, const char *toFormat,
                               unsigned char trimFlag, const char *pageInfo, float resolution,
                               int (*fn)(void *, int, int), void *user, void *stop)
{
    g_convert.withStop = stop != nullptr;
    ++g_convert.count;
    g_convert.src = QString::fromUtf8(src);
    g_convert.dst = QString::fromUtf8(dst);
    g_convert.from = QString::fromUtf8(fromFormat);
    g_convert.to = QString::fromUtf8(toFormat);
    g_convert.trimFlag = trimFlag;
    g_convert.pageInfo = QString::fromUtf8(pageInfo);
    g_convert.resolution = resolution;
    g_convert.withProgress = fn != nullptr;
    // Plays a document of two pages when a progress call was given; a null fn skips the loop. Any
    // answer other than 0 ends it at once, so stopping at page 1 records {1} and stopping at page
    // 2 records {0, 1}.
    for (int done = 1; fn && done <= 2; ++done) {
        g_convert.progressAnswers << fn(user, done, 2);
        if (g_convert.progressAnswers.last() != 0)
            return 18; // stopped
    }
    return g_convert.answer;
}

namespace {
int g_designerAnswer = 0;
QString g_designerPath;
}

// Returns a number chosen by the test and keeps the path, so that both directions of the template
// call can be checked.
extern "C" __attribute__((visibility("default"))) int zel_is_designer_doc(const char *path)
{
    g_designerPath = QString::fromUtf8(path);
    return g_designerAnswer;
}

class tst_DocConvert : public QObject
{
    Q_OBJECT
private slots:
    void ofdToPdf_data();
    void ofdToPdf();
    void progressStops_data();
    void progressStops();
    void templateTest_data();
    void templateTest();
};

void tst_DocConvert::ofdToPdf_data()
{
    QTest::addColumn<int>("trimFlag");
    QTest::addColumn<int>("passedTrim");
    QTest::addColumn<qint64>("answer");
    QTest::addColumn<bool>("result");
    QTest::newRow("plain") << 0 << 0 << qint64(0) << true;
    QTest::newRow("trim 1") << 1 << 1 << qint64(0) << true;
    // The engine takes the flag as an unsigned char: 256 is 0x100 and arrives as 0, 257 is 0x101
    // and arrives as 1.
    QTest::newRow("only the low byte") << 256 << 0 << qint64(0) << true;
    QTest::newRow("low byte of 257") << 257 << 1 << qint64(0) << true;
    QTest::newRow("engine failure") << 0 << 0 << qint64(3) << false;
    // 2^32 has 32 zero low bits. An answer cut down to int would read 0 and count as success, so
    // this row fails unless all 64 bits are compared.
    QTest::newRow("failure beyond 32 bits") << 0 << 0 << (qint64(1) << 32) << false;
}

void tst_DocConvert::ofdToPdf()
{
    QFETCH(int, trimFlag);
    QFETCH(int, passedTrim);
    QFETCH(qint64, answer);
    QFETCH(bool, result);

    // Clears the record of the row before, then sets the answer; in the other order the reset
    // would wipe the answer. It also makes a count of 1 mean one call for this row.
    g_convert = ConvertCall();
    g_convert.answer = answer;
    const QString src = QStringLiteral("/tmp/公文.ofd");
    const QString dst = QStringLiteral("/tmp/公文.pdf");
    QCOMPARE(MXDocManager::instance()->OFD2PDF(src, dst, trimFlag, QStringLiteral("*"), 0.0f), result);
    QCOMPARE(g_convert.count, 1);
    QCOMPARE(g_convert.src, src);
    QCOMPARE(g_convert.dst, dst);
    QCOMPARE(g_convert.from, QStringLiteral("ofd"));
    QCOMPARE(g_convert.to, QStringLiteral("pdf"));
    QCOMPARE(g_convert.trimFlag, passedTrim);
    QCOMPARE(g_convert.pageInfo, QStringLiteral("*"));
    QCOMPARE(g_convert.resolution, 0.0f);
    // Without a progress call both the function and the stop pointer must reach the engine as
    // null.
    QVERIFY(!g_convert.withProgress);
    QVERIFY(!g_convert.withStop);
}

void tst_DocConvert::progressStops_data()
{
    QTest::addColumn<int>("stopAt"); // 0: never
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("result");
    QTest::newRow("goes on") << 0 << QList<int>{0, 0} << true;
    QTest::newRow("stops at page 1") << 1 << QList<int>{1} << false;
    QTest::newRow("stops at page 2") << 2 << QList<int>{0, 1} << false;
}

// The progress call's false reaches the engine as a stop; every page is
// told with the page count.
void tst_DocConvert::progressStops()
{
    QFETCH(int, stopAt);
    QFETCH(QList<int>, answers);
    QFETCH(bool, result);
    g_convert = ConvertCall();
    QList<QPair<int, int>> told;
    const bool converted = MXDocManager::OFD2PDF(QStringLiteral("/tmp/a.ofd"), QStringLiteral("/tmp/a.pdf"), 0,
        QStringLiteral("*"), 0.0f, [&](int done, int total) {
            // The pages are noted before the answer is given, so the page that stops the
            // conversion is in the list too.
            told << qMakePair(done, total);
            // Pages count from 1, so a stopAt of 0 never matches and each answer is true. True
            // must arrive at the engine as 0 and false as 1.
            return done != stopAt;
        });
    QCOMPARE(converted, result);
    QVERIFY(g_convert.withProgress);
    QCOMPARE(g_convert.progressAnswers, answers);
    // No page may be reported after the stop: stopping at page 1 leaves one entry, although the
    // document has two pages.
    QCOMPARE(told.size(), answers.size());
    QCOMPARE(told.first(), qMakePair(1, 2));
}

void tst_DocConvert::templateTest_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("isTemplate");
    QTest::newRow("0 is a template") << 0 << true;
    QTest::newRow("1 is not") << 1 << false;
    // A negative answer must not count as a template, which rules out a test for "not above 0".
    QTest::newRow("-1 is not") << -1 << false;
}

void tst_DocConvert::templateTest()
{
    QFETCH(int, answer);
    QFETCH(bool, isTemplate);
    g_designerAnswer = answer;
    QCOMPARE(MXDocManager::isTemplateDoc(QStringLiteral("/tmp/模板.ofd")), isTemplate);
    // The Chinese file name shows that the path is passed as UTF-8; another encoding would not
    // decode back to the same text.
    QCOMPARE(g_designerPath, QStringLiteral("/tmp/模板.ofd"));
}

QTEST_MAIN(tst_DocConvert)
#include "tst_docconvert.moc"
