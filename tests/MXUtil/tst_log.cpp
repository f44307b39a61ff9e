/*
 * Drives the one shared Log object through init, enable, logging calls and uninit, then reads the
 * file back and checks it as raw bytes and, in several tests, as XML too. The order of init and
 * enable varies between tests, because a message reaches the file only when both have taken
 * effect. State in the shared object would leak from one test to the next, so cleanup() closes and
 * disables it. Each test logs to its own file names in one temporary folder, which keeps their
 * records apart.
 */
#include "Log.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <QtTest>

namespace {
// A file that cannot be opened gives the same empty array as an empty file, so a check that some
// text is absent proves nothing by itself.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parses the log, which has no root element, by wrapping it in one.  The
// stream reader checks every character against XML 1.0, which the DOM
// parser alone does not.
QList<QDomElement> parseRecords(const QByteArray &bytes, bool *ok)
{
    QXmlStreamReader strict("<log>" + bytes + "</log>");
    // atEnd() also turns true after a parse error, so the loop ends on broken input and the error
    // is looked at afterwards.
    while (!strict.atEnd())
        strict.readNext();
    if (strict.hasError()) {
        qWarning() << strict.errorString();
        *ok = false;
        return QList<QDomElement>();
    }
    QDomDocument doc;
    QString error;
    *ok = doc.setContent("<log>" + bytes + "</log>", &error);
    if (!*ok)
        qWarning() << error;
    QList<QDomElement> records;
    // Only elements are visited, so the line breaks between records are stepped over.
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        records << e;
    return records;
}
} // namespace

// Numbers its messages from 0, so a reader of the file can check each thread's order. The "<a&b>"
// tail makes every message go through escaping while the other thread is writing.
class LogWriter : public QThread
{
public:
    LogWriter(const QString &tag, int count)
        : m_tag(tag)
        , m_count(count)
    {
    }
    void run() override
    {
        for (int i = 0; i < m_count; ++i)
            Log::instance()->info(QString("%1 %2 <a&b>").arg(m_tag).arg(i));
    }

private:
    QString m_tag;
    int m_count;
};

class TestLog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString logPath(const QString &name) const { return m_tmp.path() + "/" + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // The last folder, alice, is the username recordLayoutAndEscaping expects in its records,
        // so HOME is set before any test logs.
        QDir().mkpath(m_tmp.path() + "/home/alice");
        qputenv("HOME", QFile::encodeName(m_tmp.path() + "/home/alice"));
    }

    // Qt Test runs this after every test function and every data row, also when a check failed and
    // left the test early, so an open log never reaches the next test.
    void cleanup()
    {
        Log::instance()->uninit();
        Log::instance()->enable(false);
    }

    void nothingBeforeEnabledOrWithoutFile()
    {
        Log *log = Log::instance();
        log->uninit(); // before any init: harmless
        log->enable(true);
        log->info("no file yet"); // enabled, but no file
        log->enable(false);

        log->init(logPath("a.log"));
        // A file is set by now, so only the disabled state can be what drops this message.
        log->info("dropped while disabled");
        QVERIFY(!log->isEnabled());
        log->enable(true);
        QVERIFY(log->isEnabled());
        log->info("kept");
        log->uninit();

        const QByteArray bytes = readAll(logPath("a.log"));
        QVERIFY(!bytes.contains("dropped"));
        QVERIFY(!bytes.contains("no file yet"));
        // Rules out an empty or missing file, on which the two absence checks above would pass as
        // well.
        QCOMPARE(bytes.count("<event "), 1);
    }

    void missingFolderLeavesNoFile()
    {
        Log *log = Log::instance();
        log->enable(true);
        log->init(logPath("no/such/folder/x.log"));
        // isEnabled() needs more than enable(true): after an init that found no folder it reports
        // false.
        QVERIFY(!log->isEnabled());
        log->info("lost");
        QVERIFY(!QFile::exists(logPath("no/such/folder/x.log")));
        // There is no second enable(true) before "found" is logged, so the first one has to
        // outlast the failed init.
        log->init(logPath("b.log"));
        log->info("found");
        log->uninit();
        QVERIFY(readAll(logPath("b.log")).contains("<parameter>found</parameter>"));
    }

    void recordLayoutAndEscaping_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("parameterLine");
        // The message as a reader of the log gets it back.
        QTest::addColumn<QString>("readBack");
        // Null, not merely empty, is the mark: the test asks isNull() and then compares with the
        // message itself.
        const QString same; // read back as logged
        QTest::newRow("plain") << "MXFrame::openLocalFile: /a.ofd"
                               << QByteArray(
                                      "<parameter>MXFrame::openLocalFile: /a.ofd</parameter>")
                               << same;
        QTest::newRow("empty") << "" << QByteArray("<parameter></parameter>") << same;
        QTest::newRow("markup cannot forge a record")
            << "x</parameter>\r\n</event>\r\n<event username=\"evil\">"
            << QByteArray("<parameter>x&lt;/parameter&gt;\r\n&lt;/event&gt;\r\n&lt;event "
                          "username=&quot;evil&quot;&gt;</parameter>")
            << same;
        QTest::newRow("ampersand and chinese")
            << QString::fromUtf8("文件 a&b.ofd")
            << QString::fromUtf8("<parameter>文件 a&amp;b.ofd</parameter>").toUtf8() << same;
        // Characters XML forbids become U+FFFD; the file stays readable.
        QTest::newRow("control character in a file name")
            << QString::fromLatin1("a\x01" "b.ofd \x1f\x7f")
            << QString::fromUtf8("<parameter>a\uFFFDb.ofd \uFFFD\x7f</parameter>").toUtf8()
            << QString::fromUtf8("a\uFFFDb.ofd \uFFFD\x7f");
        // Tab is one of the few control characters XML 1.0 allows, so it is not replaced.
        QTest::newRow("tab stays") << QStringLiteral("a\tb")
                                   << QByteArray("<parameter>a\tb</parameter>") << same;
        QTest::newRow("non-characters FFFE and FFFF")
            << QString(QChar(0xFFFE)) + QChar(0xFFFF)
            << QString::fromUtf8("<parameter>\uFFFD\uFFFD</parameter>").toUtf8()
            << QString::fromUtf8("\uFFFD\uFFFD");
        // D800 is followed by x and DC00 has no high half before it, so each becomes U+FFFD. The
        // emoji is the proper pair D83D DE00 and stays whole.
        QTest::newRow("lone surrogates, a pair kept")
            << QString(QChar(0xD800)) + 'x' + QChar(0xDC00) + QString::fromUtf8("\U0001F600")
            << QString::fromUtf8("<parameter>\uFFFDx\uFFFD\U0001F600</parameter>").toUtf8()
            << QString::fromUtf8("\uFFFDx\uFFFD\U0001F600");
    }

    void recordLayoutAndEscaping()
    {
        QFETCH(QString, message);
        QFETCH(QByteArray, parameterLine);
        QFETCH(QString, readBack);
        // One file per data row, with blanks turned into underscores: "tab stays" logs to
        // rec-tab_stays.log.
        const QString path
            = logPath(QString("rec-%1.log").arg(QTest::currentDataTag()).replace(' ', '_'));
        Log *log = Log::instance();
        log->init(path);
        log->enable(true);
        log->error(message);
        log->uninit();

        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.endsWith("</event>\r\n"));
        // Nothing may stand before the first record, not even an XML declaration.
        QVERIFY(bytes.startsWith("<event username=\"alice\" time=\""));
        QVERIFY(bytes.contains("\r\n" + parameterLine + "\r\n</event>\r\n"));
        bool ok = false;
        const auto records = parseRecords(bytes, &ok);
        QVERIFY(ok);
        QCOMPARE(records.size(), 1);
        // text() undoes the escaping, so this compares what a reader gets, while the byte check
        // above compares what is stored.
        QCOMPARE(records.first().firstChildElement("parameter").text(),
            readBack.isNull() ? message : readBack);
        QVERIFY(QDateTime::fromString(records.first().attribute("time"), "yyyy-MM-dd hh:mm:ss")
                    .isValid());
    }

    void levelsWriteTheSameRecord()
    {
        // The exact layout is pinned here with fixed values, since a logged record carries the
        // current time. The four level calls below are only counted.
        const QByteArray a = Log::formatRecord("u", "2024-01-02 03:04:05", "m");
        QCOMPARE(a,
            QByteArray("<event username=\"u\" time=\"2024-01-02 "
                       "03:04:05\">\r\n<parameter>m</parameter>\r\n</event>\r\n"));
        Log *log = Log::instance();
        log->init(logPath("levels.log"));
        log->enable(true);
        log->debug("same");
        log->info("same");
        log->warn("same");
        log->error("same");
        log->uninit();
        bool ok = false;
        const auto records = parseRecords(readAll(logPath("levels.log")), &ok);
        QVERIFY(ok);
        QCOMPARE(records.size(), 4);
    }

    void twoThreadsNeverInterleave()
    {
        const int perThread = 10000;
        Log *log = Log::instance();
        log->init(logPath("threads.log"));
        log->enable(true);
        LogWriter a("A", perThread), b("B", perThread);
        a.start();
        b.start();
        QVERIFY(a.wait(120000));
        QVERIFY(b.wait(120000));
        // Closed only after both threads have ended; earlier, their remaining messages would be
        // lost and the counts below would fail.
        log->uninit();

        const QByteArray bytes = readAll(logPath("threads.log"));
        const QList<QByteArray> lines = bytes.split('\n');
        // Three lines for each of 2 * 10000 records make 60000, and the final line break adds one
        // empty part: 60001.
        QCOMPARE(lines.size(), 3 * 2 * perThread + 1); // last split part is empty
        for (int i = 0; i + 1 < lines.size(); ++i) {
            QVERIFY2(lines.at(i).endsWith('\r'), qPrintable(QString("line %1").arg(i)));
            // Lines must repeat in threes: remainder 0 opens a record, 1 holds the message, 2
            // closes it. A record cut into by the other thread breaks this cycle.
            const char *expected = i % 3 == 0 ? "<event " : i % 3 == 1 ? "<parameter>" : "</event>";
            QVERIFY2(lines.at(i).startsWith(expected), qPrintable(QString("line %1").arg(i)));
        }
        bool ok = false;
        const auto records = parseRecords(bytes, &ok);
        QVERIFY(ok);
        QCOMPARE(records.size(), 2 * perThread);
        int nextA = 0, nextB = 0;
        for (const QDomElement &r : records) {
            const QString text = r.firstChildElement("parameter").text();
            // A reference, so the increment below moves the right thread's counter. The threads
            // may mix in any way, but each one's numbers must rise without a gap.
            int &next = text.startsWith('A') ? nextA : nextB;
            QCOMPARE(text, QString("%1 %2 <a&b>").arg(text.left(1)).arg(next));
            ++next;
        }
        QCOMPARE(nextA, perThread);
        QCOMPARE(nextB, perThread);
    }

    void disabledLogDoesNotBuildMessages()
    {
        int built = 0;
        auto message = [&built]() {
            ++built;
            return QString("expensive");
        };
        // The log is disabled here, so the macro has to test that before it evaluates its
        // argument; a plain function call would build the message first.
        MXLOG_INFO(message());
        QCOMPARE(built, 0);
        Log::instance()->init(logPath("macro.log"));
        Log::instance()->enable(true);
        MXLOG_INFO(message());
        // Exactly 1 also shows that the macro evaluates its argument only once.
        QCOMPARE(built, 1);
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
