// Text extraction through the document model: which glyphs lie between two
// points (the four rules, reversed and equal points, rounding of glyph
// boxes), selections over lines and pages, whole pages and documents, and
// the text a chain reads as.
#include "MXDocTextManager_Ofd.h"
#include "MXDocument.h"
#include "mxdoctest.h"
#include "textdocs.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace mxdoctest;

namespace {

// The chain as "page:index" items; the chain is freed.
QStringList nodes(MXTextInfo *chain)
{
    // The loop is done with each node before the chain is released, and the list holds its own
    // strings, so it outlives the chain. A null chain gives an empty list.
    QStringList out;
    for (MXTextInfo *node = chain; node; node = node->next)
        out << QStringLiteral("%1:%2").arg(node->pageNo).arg(node->glyphIndex);
    MXTextInfo::freeChain(chain);
    return out;
}

// Takes over the chain: the text is built first, then the nodes are freed, so a caller must not
// use the pointer afterwards.
QString textOf(MXTextInfo *chain)
{
    const QString text = MXTextInfo::text(chain);
    MXTextInfo::freeChain(chain);
    return text;
}

// The box of a page's glyph (by its index in the page text).
QRectF boxOf(MXDocTextManager *text, int page, int index)
{
    // getText() hands out a chain that the caller must free. If no node has the index, the box
    // stays null and centreOf() yields (0, 0).
    MXTextInfo *all = text->getText(page);
    QRectF box;
    for (MXTextInfo *node = all; node; node = node->next)
        if (node->glyphIndex == index)
            box = node->rect;
    MXTextInfo::freeChain(all);
    return box;
}

QPoint centreOf(MXDocTextManager *text, int page, int index)
{
    return boxOf(text, page, index).center().toPoint();
}

} // namespace

class tst_TextSelection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void glyphSelection_data();
    void glyphSelection();
    void integerBox_data();
    void integerBox();
    void selectionOverLines();
    void selectionOverPages();
    void unloadablePageAddsNothing();
    void pagesAndDocument();
    void codePointsAreKept();

private:
    QString write(const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void tst_TextSelection::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString tst_TextSelection::write(const QByteArray &bytes)
{
    // The counter is static because Qt Test runs all test functions on one object and one folder;
    // a new name per call keeps documents apart. A null string reports a failed write.
    static int n = 0;
    const QString path = m_dir.filePath(QStringLiteral("doc%1.ofd").arg(++n));
    return writeFile(path, bytes) ? path : QString();
}

void tst_TextSelection::glyphSelection_data()
{
    QTest::addColumn<QPoint>("first");
    QTest::addColumn<QPoint>("second");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<bool>("selected");

    const QRect glyph(50, 40, 10, 10); // x 50..59, y 40..49
    // The points span x 45..52 and y 35..42, which overlaps the glyph in x 50..52 and y 40..42.
    QTest::newRow("1: the box meets the points' rectangle") << QPoint(45, 35) << QPoint(52, 42) << glyph << true;
    QTest::newRow("1: reversed points") << QPoint(52, 42) << QPoint(45, 35) << glyph << true;
    QTest::newRow("1: equal points inside the box") << QPoint(55, 45) << QPoint(55, 45) << glyph << true;
    QTest::newRow("1: equal points on its last column") << QPoint(59, 49) << QPoint(59, 49) << glyph << true;
    // The box does lie left of x 60 on the same line, so being left of the end point is not enough
    // for rule 3 when the points are equal.
    QTest::newRow("1: equal points just past it") << QPoint(60, 45) << QPoint(60, 45) << glyph << false;
    QTest::newRow("1: an empty box meets nothing")
        << QPoint(55, 45) << QPoint(55, 45) << QRect(55, 45, 0, 0) << false;
    // The points span x 0..10 and miss the glyph at 50..59, so rule 1 cannot apply; y 40..49 lying
    // within 0..100 decides.
    QTest::newRow("2: the line lies between the points, whatever x")
        << QPoint(0, 0) << QPoint(10, 100) << glyph << true;
    // The end (70, 45) falls within the line's y 40..49 and the box, x 10..19, is left of 70. The
    // points' rectangle starts at x 70, so rule 1 does not help.
    QTest::newRow("3: last line, left of the end") << QPoint(80, 0) << QPoint(70, 45) << QRect(10, 40, 10, 10)
                                                   << true;
    QTest::newRow("3: last line, right of the end") << QPoint(40, 0) << QPoint(30, 45) << glyph << false;
    QTest::newRow("4: first line, right of the start") << QPoint(30, 42) << QPoint(10, 100) << glyph << true;
    // The box covers x 0..4, left of the start at 30 and also outside the points' rectangle, x
    // 10..30.
    QTest::newRow("4: first line, left of the start")
        << QPoint(30, 42) << QPoint(10, 100) << QRect(0, 40, 5, 10) << false;
    // In y the line lies between the points, yet rule 2 must not apply in this order, and the
    // rectangle ends at x 30, short of the glyph.
    QTest::newRow("second point above the first: only rule 1")
        << QPoint(10, 100) << QPoint(30, 0) << glyph << false;
    // Sides of -10 from (60, 50) reach back to about (50, 40), so the point is inside once the box
    // is normalized.
    QTest::newRow("a box given with negative sides") << QPoint(55, 45) << QPoint(55, 45) << QRect(60, 50, -10, -10)
                                                     << true;
}

void tst_TextSelection::glyphSelection()
{
    QFETCH(QPoint, first);
    QFETCH(QPoint, second);
    QFETCH(QRect, box);
    QFETCH(bool, selected);
    // The decision depends on the three values passed, so the manager needs no document here.
    MXDocTextManager_Ofd manager(nullptr, nullptr);
    QCOMPARE(manager.isGlyphSelected(first, second, box), selected);
}

void tst_TextSelection::integerBox_data()
{
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QRect>("whole");
    // Width and height are rounded by themselves, not derived from rounded edges: 0.5 + 2.5 = 3 as
    // a right edge would leave a width of 2, but 3 is expected.
    QTest::newRow("halves go up") << QRectF(0.5, 1.5, 2.5, 3.5) << QRect(1, 2, 3, 4);
    // Rounding is floor(v + 0.5), which differs from rounding halves away from zero for negative
    // values: -0.5 gives 0, not -1.
    QTest::newRow("-0.5 goes to 0") << QRectF(-0.5, -0.5, 9.5, 0.49) << QRect(0, 0, 10, 0);
    QTest::newRow("-1.5 goes to -1") << QRectF(-1.5, -2.51, 1, 1) << QRect(-1, -3, 1, 1);
}

void tst_TextSelection::integerBox()
{
    QFETCH(QRectF, box);
    QFETCH(QRect, whole);
    QCOMPARE(MXDocTextManager_Ofd::integerBox(box), whole);
}

void tst_TextSelection::selectionOverLines()
{
    MXDocument doc;
    QVERIFY(doc.open(write(MirvexTest::ofdTextPages({{"abcdef", "ghijkl", "mnopqr"}}))));
    MXDocTextManager *text = doc.getTextManager();
    QCOMPARE(textOf(text->getText(1)), QStringLiteral("abcdef\nghijkl\nmnopqr"));
    // From inside "b" to a point further right two lines lower, inside "o".
    const QPoint b = centreOf(text, 1, 1);
    // Line breaks have no index: a..f are 0..5, g..l are 6..11, so "o" is 14.
    const QPoint o = centreOf(text, 1, 14);
    QCOMPARE(textOf(text->getText(1, b, 1, o)), QStringLiteral("bcdef\nghijkl\nmno"));
    // From left of and above a line to below it: the whole line.
    const QRectF line = boxOf(text, 1, 7);
    // With both x at 0 the points' rectangle misses the glyphs, leaving rule 2 to take the line.
    // The margins keep both points outside the box even after truncation and rounding.
    QCOMPARE(textOf(text->getText(1, QPoint(0, int(line.top()) - 1), 1, QPoint(0, int(line.bottom()) + 2))),
             QStringLiteral("ghijkl"));
    // The box fetched above is that of glyph 7, "h", so its centre is a point on that one glyph.
    const QPoint h = line.center().toPoint();
    // Upwards: only what the rectangle of the points meets.
    QCOMPARE(textOf(text->getText(1, o, 1, b)), QStringLiteral("bc\nhi\nno"));
    // Equal points: the glyph under them.
    QCOMPARE(textOf(text->getText(1, h, 1, h)), QStringLiteral("h"));
}

void tst_TextSelection::selectionOverPages()
{
    MXDocument doc;
    QVERIFY(doc.open(write(MirvexTest::ofdTextPages({{"first page"}, {"second page"}, {"third page"}}))));
    MXDocTextManager *text = doc.getTextManager();
    const QPoint a = centreOf(text, 3, 2); // "i" of third
    const QPoint b = centreOf(text, 2, 7); // "p" of page
    const QStringList down = nodes(text->getText(2, b, 3, a));
    const QStringList up = nodes(text->getText(3, a, 2, b));
    // Across pages, reversed points are put in page order and select the same glyphs, unlike
    // reversed points on one page.
    QCOMPARE(up, down);
    QCOMPARE(down.first(), QStringLiteral("2:7"));
    QCOMPARE(down.last(), QStringLiteral("3:2"));
    // The space counts as a glyph, so index 7 of "second page" is "p". A page change reads as a
    // single line break, like a line change.
    QCOMPARE(textOf(text->getText(2, b, 3, a)), QStringLiteral("page\nthi"));
    // From page 1 to 3: all of page 2 between.
    QCOMPARE(textOf(text->getText(1, QPoint(0, 0), 3, a)), QStringLiteral("first page\nsecond page\nthi"));
}

void tst_TextSelection::unloadablePageAddsNothing()
{
    MXDocument doc;
    QVERIFY(doc.open(write(MirvexTest::ofdTextPages({{"one"}, {"two"}, {"three"}}, 2))));
    MXDocTextManager *text = doc.getTextManager();
    QVERIFY(!text->getText(2));
    const QPoint end = centreOf(text, 3, 4);
    // The skipped page leaves no blank line: one break stands between its neighbours.
    QCOMPARE(textOf(text->getText(1, QPoint(0, 0), 3, end)), QStringLiteral("one\nthree"));
    QCOMPARE(textOf(text->getAllText()), QStringLiteral("one\nthree"));
}

void tst_TextSelection::pagesAndDocument()
{
    MXDocument doc;
    QVERIFY(doc.open(write(MirvexTest::ofdTextPages({{"alpha", "beta"}, {}, {"gamma"}}))));
    MXDocTextManager *text = doc.getTextManager();
    // Nodes of a page count its glyphs from 0.
    QCOMPARE(nodes(text->getText(1)).mid(4, 2), QStringList({"1:4", "1:5"}));
    QVERIFY(!text->getText(2)); // a page without text
    QVERIFY(!text->getText(4)); // past the last
    QVERIFY(!text->getText(0));
    QCOMPARE(textOf(text->getAllText()), QStringLiteral("alpha\nbeta\ngamma"));
    // The search state is not touched by extraction.
    MXTextInfo::freeChain(text->searchStart(QStringLiteral("beta"), 1, false, false, false));
    // Extraction runs while a search is under way, so the check that follows would catch it
    // resetting the search.
    MXTextInfo::freeChain(text->getAllText());
    QVERIFY(qobject_cast<MXDocTextManager_Ofd *>(text)->isSearching());
    doc.close();
    // The manager pointer was fetched before close() and is still called, so closing must leave
    // the manager alive and answering with null.
    QVERIFY(!text->getAllText());
    QVERIFY(!text->getText(1));
}

void tst_TextSelection::codePointsAreKept()
{
    // The middle character takes two UTF-16 units, so the string has four units but three code
    // points.
    const QString wide = QString::fromUcs4(U"x\U00020000y");
    MXDocument doc;
    QVERIFY(doc.open(write(MirvexTest::ofdTextPages({{wide}}))));
    MXTextInfo *chain = doc.getTextManager()->getText(1);
    // QCOMPARE leaves the function on a mismatch, so the next node is known to exist when it is
    // read below.
    QCOMPARE(MXTextInfo::count(chain), 3);
    QCOMPARE(chain->next->character, 0x20000);
    // Reading the chain back must turn 0x20000 into its surrogate pair again.
    QCOMPARE(MXTextInfo::text(chain), wide);
    MXTextInfo::freeChain(chain);
}

QTEST_MAIN(tst_TextSelection)
#include "tst_textselection.moc"
