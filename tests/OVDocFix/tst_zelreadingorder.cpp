// Reading order of forms and tables as receipts and certificates print
// them: a table cell wrapped onto two lines, a label set one character
// above the other, two runs overlapping on one baseline, side-by-side
// panels and neighbouring cells.  Each fixture's page text must read as a
// person reads it, from the engine's page text and from ovdraw -t, and
// search must find a wrapped account number as one hit.
#include "ofdtexttest.h"

#include <QProcess>
#include <QtTest>

using namespace OfdTest;

namespace {

// A TextObject of `text` with its first baseline at (x, y) mm; font 1 is
// a Chinese face, 2 a Latin one.
QString run(int id, double x, double y, const QString &text, double size = 4, int font = 2,
    const QString &extra = QString())
{
    return QString("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"%2\" Size=\"%3\">"
                   "<ofd:TextCode X=\"%4\" Y=\"%5\" %6>%7</ofd:TextCode></ofd:TextObject>")
        .arg(id)
        .arg(font)
        .arg(size)
        .arg(x)
        .arg(y)
        .arg(extra, text);
}

} // namespace

class TestZelReadingOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void patterns_data();
    void patterns();
    void wrappedAccountNumberIsOneHit();

private:
    QTemporaryDir m_dir;
};

void TestZelReadingOrder::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

void TestZelReadingOrder::patterns_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("expected");

    // A label and a bank name on the row's middle baseline, the account
    // number wrapped onto two lines of its cell around them.
    QTest::newRow("table cell wrapped onto two lines")
        << run(10, 5, 22, "Acct") + run(11, 30, 20, "62179933") + run(12, 30, 25, "00118475") +
               run(13, 75, 22, "Bank")
        << "Acct\n6217993300118475\nBank";
    QTest::newRow("vertical label beside its rows")
        << run(20, 5, 20, "购买方", 4, 1, "DeltaY=\"6 6\"") + run(21, 15, 20, "NameA") + run(22, 15, 26, "CodeB") +
               run(23, 15, 32, "AddrC")
        << "购买方\nNameA\nCodeB\nAddrC";
    QTest::newRow("one object per character of a vertical label")
        << run(30, 5, 20, "销", 4, 1) + run(31, 5, 26, "售", 4, 1) + run(32, 5, 32, "方", 4, 1) +
               run(33, 15, 20, "NameA") + run(34, 15, 26, "CodeB") + run(35, 15, 32, "AddrC")
        << "销售方\nNameA\nCodeB\nAddrC";
    QTest::newRow("two runs overlapping on one baseline")
        << run(40, 10, 20, "ABCD") + run(41, 12, 20, "wxyz") << "ABCD wxyz";
    QTest::newRow("side-by-side panels")
        << run(50, 5, 20, "Title", 6) + run(51, 5, 30, "Sub", 6) + run(52, 5, 40, "Note", 6) + run(53, 60, 17, "R1") +
               run(54, 60, 24, "R2") + run(55, 60, 31, "R3") + run(56, 60, 38, "R4")
        << "Title\nSub\nNote\nR1\nR2\nR3\nR4";
    QTest::newRow("neighbouring cells on one baseline")
        << run(60, 5, 20, "Name") + run(61, 25, 20, "Value") + run(62, 5, 30, "Qty") + run(63, 25, 30, "12")
        << "Name Value\nQty 12";
}

void TestZelReadingOrder::patterns()
{
    QFETCH(QString, units);
    QFETCH(QString, expected);
    const QByteArray package = onePage(units, OfdTextTest::fonts()).bytes();
    zel_document_s *doc = OfdTextTest::openPackage(m_dir, package);
    QVERIFY(doc);
    bool ok = false;
    const QVector<OfdTextTest::Glyph> glyphs = OfdTextTest::pageGlyphs(doc, 1, &ok);
    zel_close_document(doc);
    QVERIFY(ok);
    QCOMPARE(OfdTextTest::readingText(glyphs), expected);
    // Every glyph keeps the TextObject that drew it.
    for (const OfdTextTest::Glyph &g : glyphs)
        QVERIFY2(units.contains(QString("ID=\"%1\"").arg(g.ref)), qPrintable(QString::number(g.ref)));

    const QString path = m_dir.filePath(QString("%1.ofd").arg(QTest::currentDataTag()));
    QVERIFY(writeFile(path, package));
    QProcess ovdraw;
    ovdraw.start(MIRVEX_BIN_DIR "/ovdraw", {"-t", path});
    QVERIFY(ovdraw.waitForFinished(120000));
    QCOMPARE(ovdraw.exitCode(), 0);
    QStringList lines = QString::fromUtf8(ovdraw.readAllStandardOutput()).split('\n');
    while (!lines.isEmpty() && (lines.last().isEmpty() || lines.last().startsWith("page") ||
                                   lines.last().startsWith("pages:")))
        lines.removeLast();
    QCOMPARE(lines.join('\n'), expected);
}

void TestZelReadingOrder::wrappedAccountNumberIsOneHit()
{
    const QByteArray package = onePage(run(10, 5, 22, "Acct") + run(11, 30, 20, "62179933") +
                                           run(12, 30, 25, "00118475") + run(13, 75, 22, "Bank"),
        OfdTextTest::fonts())
                                   .bytes();
    zel_document_s *doc = OfdTextTest::openPackage(m_dir, package);
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    zel_text_s *text = nullptr;
    QCOMPARE(zel_page_load_text(page, &text), zel_result(0));
    fz_search_result_s *hit = zel_search_keyword(doc, text, "6217993300118475", 0, 0, 0);
    QVERIFY(hit);
    int start = -1, count = -1;
    QCOMPARE(zel_search_get_info(hit, &start, &count), zel_result(0));
    QCOMPARE(count, 16);
    // One quad per line the hit covers: the number's two lines.
    QCOMPARE(zel_search_get_quads(hit, nullptr, 0), 2);
    zel_search_free(doc, hit);
    zel_drop_page(page);
    zel_close_document(doc);
}

QTEST_GUILESS_MAIN(TestZelReadingOrder)
#include "tst_zelreadingorder.moc"
