// Reading a template's records as a whole: the limits at their edges, groups
// that share members or IDs without a loop, and records that do not parse.
#include "hostiletemplate.h"

#include "TemplateRecords.h"

#include <QtTest>

using HostileTemplate::group;
using HostileTemplate::nestedRecord;
using HostileTemplate::textBox;

// Feeds TemplateRecords lists of record texts and checks three outcomes: the refusal kind, the
// position reported with it, and the documents handed back. A data table drives the edge cases for
// nesting depth, field count and group references. Two further tests call read directly, one with
// a count and a callback, one with texts that do not parse.
class tst_TemplateRecords : public QObject
{
    Q_OBJECT

private slots:
    void limits_data();
    void limits();
    void tooManyFieldsAsksForNoText();
    void unreadableRecordsKeepTheirSlots();
};

void tst_TemplateRecords::limits_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<int>("refusal");
    // The expected index of the offending record, or -1 when the list is read.
    QTest::addColumn<int>("where");
    const int read = TemplateRecords::Read;
    const int deep = TemplateRecords::NestedTooDeep;
    const int loop = TemplateRecords::GroupLoop;
    QTest::newRow("32 levels") << QList<QByteArray>{nestedRecord(31)} << read << -1;
    // The text box in front moves the deep record to index 1, so a reader that reported 0
    // regardless would fail here.
    QTest::newRow("33 levels") << QList<QByteArray>{textBox(1), nestedRecord(32)} << deep << 1;
    QTest::newRow("5,000 fields") << HostileTemplate::textBoxes(5000) << read << -1;
    QTest::newRow("member named by two groups, no loop")
        << QList<QByteArray>{group(1, "2;3"), group(2, "4"), group(3, "4"), group(4, "9"), textBox(9)} << read << -1;
    QTest::newRow("group naming an ID nothing holds") << QList<QByteArray>{group(1, "8")} << read << -1;
    QTest::newRow("group naming itself") << QList<QByteArray>{textBox(1), group(2, "2")} << loop << 1;
    // ID 2 belongs to both a text box and a group. Following just the first holder would end at
    // the text box and miss the way back to group 1.
    QTest::newRow("loop through an ID a text box shares")
        << QList<QByteArray>{group(1, "2"), textBox(2), group(2, "1")} << loop << 0;
    QList<QByteArray> chain;
    for (int id = 1; id <= 4999; ++id)
        chain << group(id, QByteArray::number(id + 1));
    QTest::newRow("chain of 4,999 groups") << chain << read << -1;
    // The last link of the chain named ID 5000, which nothing held. Adding that group, which names
    // 1, closes the ring. The earlier row keeps its own copy of the list.
    chain << group(5000, "1");
    QTest::newRow("ring of 5,000 groups") << chain << loop << 0;
}

void tst_TemplateRecords::limits()
{
    QFETCH(QList<QByteArray>, records);
    QFETCH(int, refusal);
    QFETCH(int, where);
    QStringList texts;
    for (const QByteArray &record : records)
        texts << QString::fromUtf8(record);
    const TemplateRecords read = TemplateRecords::read(texts);
    QCOMPARE(int(read.refusal), refusal);
    QCOMPARE(read.where, where);
    // A refusal hands back no documents at all, not the ones parsed before the fault.
    QCOMPARE(read.records.size(), refusal == TemplateRecords::Read ? records.size() : 0);
    if (read.isRefused()) {
        QVERIFY(read.reason(QStringLiteral("/a/b.ofd")).startsWith(QStringLiteral("/a/b.ofd: ")));
        QVERIFY(read.message(QStringLiteral("b.ofd")).contains(QStringLiteral("“b.ofd”")));
    }
}

void tst_TemplateRecords::tooManyFieldsAsksForNoText()
{
    // Counts the callback's calls. It must stay 0, because the count of 60000 alone decides the
    // refusal.
    int asked = 0;
    const TemplateRecords read = TemplateRecords::read(60000, [&asked](int) {
        ++asked;
        return QString::fromUtf8(textBox(1));
    });
    QCOMPARE(int(read.refusal), int(TemplateRecords::TooManyFields));
    // For this refusal, where carries the number of fields and not an index.
    QCOMPARE(read.where, 60000);
    QCOMPARE(asked, 0);
    QCOMPARE(read.reason(QStringLiteral("t.ofd")),
             QStringLiteral("t.ofd: the template holds 60000 fields, more than the 5000 a template may hold"));
}

void tst_TemplateRecords::unreadableRecordsKeepTheirSlots()
{
    const TemplateRecords read = TemplateRecords::read(
        {QStringLiteral("<TextBox ID=\"1\""), QString(), QStringLiteral("plain words"), QString::fromUtf8(textBox(4))});
    QVERIFY(!read.isRefused());
    QCOMPARE(read.records.size(), 4);
    // An unclosed tag, a null string and plain words each leave a null document at their own
    // index, so the good record stays at 3.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(read.records.at(i).isNull(), qPrintable(QString::number(i)));
    QCOMPARE(read.records.at(3).documentElement().attribute(QStringLiteral("ID")), QStringLiteral("4"));
}

// No widgets are used, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(tst_TemplateRecords)
#include "tst_templaterecords.moc"
