// Keyword search over page text: the matching rules (case, spaces, line
// ends, wrapped CJK words, whole words by script, code points), the
// cursor's walk over a page's hits, the quads of a hit, and what the
// samples give.
#include "ofdtexttest.h"

#include <QFile>
#include <QtTest>

using namespace OfdTest;
using namespace OfdTextTest;

namespace {

// A hit as (first glyph, glyph count); (-1, -1) for none.
typedef QPair<int, int> Hit;
// A real hit can start at glyph 0, so "no hit" needs a negative start. The search helper answers
// (-2, -2) when the page text cannot be loaded, which a row expecting kNone therefore still
// reports as a failure.
const Hit kNone(-1, -1);

// Text objects "X Y text" (millimetres, baseline) in 5 mm 黑体.
QString units(const QStringList &placed)
{
    // The first two space-separated fields are the position, and section(' ', 2) takes the rest
    // with its spaces intact: "10 20 a   b" gives x 10, y 20 and the text "a   b". The three
    // strings go into one arg() call, so a percent sign with a digit inside the text is not taken
    // for a place marker. IDs count up from 100 to stay distinct within the page.
    QString out;
    int id = 100;
    for (const QString &entry : placed) {
        const QStringList parts = entry.split(' ');
        const QString text = entry.section(' ', 2);
        out += QString("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"1\" Size=\"5\">"
                       "<ofd:TextCode X=\"%2\" Y=\"%3\">%4</ofd:TextCode></ofd:TextObject>")
                   .arg(id++)
                   .arg(parts.value(0), parts.value(1), text.toHtmlEscaped());
    }
    return out;
}

// Lines of text, one under the other.
QStringList lines(const QStringList &texts)
{
    // Baselines start at 20 mm and step by 8 mm, so with 5 mm glyphs the texts stand as separate
    // lines: the second one is placed at "10 28".
    QStringList placed;
    for (int i = 0; i < texts.size(); i++)
        placed << QString("10 %1 %2").arg(20 + 8 * i).arg(texts.at(i));
    return placed;
}

// Owns the page and the document, so a test that leaves early through a failed QVERIFY still
// releases both. The page goes before the document it came from. A test that releases one by hand
// has to null the member, or the destructor releases it a second time.
struct OpenPage {
    zel_document_s *doc = nullptr;
    fz_page_s *page = nullptr;
    ~OpenPage()
    {
        zel_drop_page(page);
        zel_close_document(doc);
    }
};

} // namespace

// Data columns and QFETCH pass values through the meta-type system, which has to know the type.
// The macro specializes a global template, so it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(Hit)

class TestZelSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void matching_data();
    void matching();
    void refusedKeywords();
    void cursorWalksThePageHits();
    void cursorOutlivesPageAndDocument();
    void quadsPerLine();
    void turnedTextHasTurnedQuads();
    void samples_data();
    void samples();
    void wrappedSampleHit();

private:
    bool open(OpenPage &o, const QStringList &placed);
    Hit search(fz_page_s *page, zel_document_s *doc, const QByteArray &keyword, bool whole, bool matchCase,
               bool backwards, int *quads = nullptr);
    // Shared by the tests that build their own package; initTestCase checks it once. QTemporaryDir
    // removes the directory when the test object goes.
    QTemporaryDir m_dir;
};

// QtTest runs this before the other slots and skips them if it fails, so an unusable temporary
// directory stops the run here. The library start is paired with the release in cleanupTestCase.
void TestZelSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

// Builds a one-page package from the placed texts and loads page 1. The document goes into o even
// when the page fails to load, so the destructor still closes it after a false return.
bool TestZelSearch::open(OpenPage &o, const QStringList &placed)
{
    o.doc = openPackage(m_dir, onePage(units(placed), fonts()).bytes());
    o.page = o.doc ? zel_load_page(o.doc, 1) : nullptr;
    return o.page != nullptr;
}

// Runs one search from a freshly loaded text and reports its first hit, or the last one on the
// page when searching backwards. Ownership of the text depends on the outcome: without a cursor
// the caller still has to free it, with a cursor it goes away together with the cursor. Freeing it
// in both places would free it twice.
Hit TestZelSearch::search(fz_page_s *page, zel_document_s *doc, const QByteArray &keyword, bool whole,
                          bool matchCase, bool backwards, int *quads)
{
    zel_text_s *text = nullptr;
    if (zel_page_load_text(page, &text) != 0)
        return Hit(-2, -2);
    fz_search_result_s *s = zel_search_keyword(doc, text, keyword.constData(), whole, matchCase, backwards);
    if (!s) {
        zel_page_free_text(page, text);
        return kNone;
    }
    int start = -1, count = -1;
    zel_search_get_info(s, &start, &count);
    // A null buffer with a cap of 0 asks for the number of quads alone.
    if (quads)
        *quads = zel_search_get_quads(s, nullptr, 0);
    zel_search_free(doc, s); // the cursor had the text
    return Hit(start, count);
}

// Each row is one page, one keyword, the three switches and the first hit expected. Positions
// count glyphs over the whole page in line order, and a line end takes no position of its own.
void TestZelSearch::matching_data()
{
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<Hit>("hit");

    const QStringList cjkLatin = lines({"中国abc"});
    QTest::newRow("中国 a word before Latin") << cjkLatin << "中国" << true << false << false << Hit(0, 2);
    // The neighbour 人 is of the same script as 中国, so no word ends between them. In the row above
    // the neighbour is Latin, and that change of script does end the word.
    QTest::newRow("中国 not a word in 中国人") << lines({"中国人"}) << "中国" << true << false << false << kNone;
    QTest::newRow("中国 found in 中国人 without whole word")
        << lines({"中国人"}) << "中国" << false << false << false << Hit(0, 2);
    QTest::newRow("2023 a word before 年") << lines({"2023年"}) << "2023" << true << false << false << Hit(0, 4);
    // Letters and digits count as one word, so the 1 after abc rules it out. Digits next to a Han
    // character, as in 2023年, do stand as a word.
    QTest::newRow("abc not a word before digits") << lines({"abc123"}) << "abc" << true << false << false << kNone;
    QTest::newRow("word after a Han glyph")
        << lines({"国abc def"}) << "abc" << true << false << false << Hit(1, 3);

    // The first word takes glyphs 0 to 7 and the space is glyph 8, so the lower-case word starts
    // at 9. The two starts tell which word each setting of the case switch has picked.
    const QStringList memcheck = lines({"Memcheck memcheck"});
    QTest::newRow("ignoring case finds the first") << memcheck << "memcheck" << false << false << false << Hit(0, 8);
    QTest::newRow("matching case skips Memcheck") << memcheck << "memcheck" << false << true << false << Hit(9, 8);
    QTest::newRow("matching case, capital") << memcheck << "Memcheck" << false << true << false << Hit(0, 8);
    QTest::newRow("upper-case keyword ignoring case")
        << memcheck << "MEMCHECK" << false << false << true << Hit(9, 8);

    // The hits start at 0, 3 and 6; searching backwards puts the cursor on 6 first.
    QTest::newRow("backwards: the last of three hits first")
        << lines({"ab ab ab"}) << "ab" << false << false << true << Hit(6, 2);

    // The first line holds glyphs 0 to 3 and the second 4 to 7. 北京女子 is glyphs 2 to 5, hence (2,
    // 4), whether or not the keyword has a space where the line breaks.
    const QStringList wrapped = lines({"国立北京", "女子大学"});
    QTest::newRow("a CJK word wrapped onto the next line")
        << wrapped << "北京女子" << false << false << false << Hit(2, 4);
    QTest::newRow("a space in the keyword matches the line end too")
        << wrapped << "北京 女子" << false << false << false << Hit(2, 4);

    // Between Latin lines the line end reads as a space, so the keyword needs one there. The hit
    // counts 10 glyphs, 6 and 4, although the keyword has 11 characters, because the line end is
    // no glyph.
    const QStringList leak = lines({"memory", "leak"});
    QTest::newRow("memory leak over a line end") << leak << "memory leak" << false << false << false << Hit(0, 10);
    QTest::newRow("memoryleak does not join Latin lines") << leak << "memoryleak" << false << false << false << kNone;

    // One space in the keyword covers the three on the page, and those do count as glyphs: 1 + 3 +
    // 1 = 5.
    QTest::newRow("a run of spaces matches white space")
        << lines({"a   b"}) << "a b" << false << false << false << Hit(0, 5);
    // Were the end spaces kept, nothing would match, since x stands right before ab. Trimmed to
    // "ab", the keyword hits at glyph 1.
    QTest::newRow("spaces at the keyword's ends are dropped")
        << lines({"xab"}) << "  ab " << false << false << false << Hit(1, 2);
    // In a QString this character is a surrogate pair, two units long. A start of 1 and a count of
    // 1 show that the search counts code points and not UTF-16 units.
    QTest::newRow("U+20000 as one code point")
        << lines({QString::fromUcs4(U"a\U00020000b")}) << QString::fromUcs4(U"\U00020000") << false << false
        << false << Hit(1, 1);
    QTest::newRow("no width folding") << lines({"ABC"}) << QString::fromUtf8("ａｂｃ") << false << false << false
                                      << kNone;
    QTest::newRow("no ß to ss") << lines({QString::fromUtf8("Straße")}) << "strasse" << false << false << false
                                << kNone;
    QTest::newRow("Greek folds") << lines({QString::fromUtf8("ΑΒΓ")}) << QString::fromUtf8("αβγ") << false
                                 << false << false << Hit(0, 3);

    // Table cells side by side: the gap between them reads as a space.
    const QStringList cells = {"10 20 95445.3262", "60 20 XX0002"};
    QTest::newRow("neighbouring cells stay apart")
        << cells << "3262XX" << false << false << false << kNone;
    // The first cell is glyphs 0 to 9 and the second starts at 10. The hit is 6 to 9 plus 10 and
    // 11, six glyphs; the gap matches the space but adds nothing to the count.
    QTest::newRow("a space in the keyword matches the gap")
        << cells << "3262 XX" << false << false << false << Hit(6, 6);
    QTest::newRow("a cell ends a word") << cells << "95445.3262" << true << false << false << Hit(0, 10);
}

// The keyword reaches the library as UTF-8. On a failure the message shows the hit that was found,
// where (-1, -1) means none and (-2, -2) a text that did not load.
void TestZelSearch::matching()
{
    QFETCH(QStringList, placed);
    QFETCH(QString, keyword);
    QFETCH(bool, whole);
    QFETCH(bool, matchCase);
    QFETCH(bool, backwards);
    QFETCH(Hit, hit);
    OpenPage o;
    QVERIFY(open(o, placed));
    const Hit got = search(o.page, o.doc, keyword.toUtf8(), whole, matchCase, backwards);
    QVERIFY2(got == hit, qPrintable(QString("(%1, %2)").arg(got.first).arg(got.second)));
}

// A keyword that leaves nothing to look for, or that is not well-formed UTF-8, has to give no
// cursor and an argument error, which is not the same as a keyword that is merely not on the page.
// The first two entries are empty once their end spaces are dropped.
void TestZelSearch::refusedKeywords()
{
    OpenPage o;
    QVERIFY(open(o, lines({"abc def"})));
    const QList<QByteArray> refused = {"", "   ", QByteArray("\xe4\xb8", 2), QByteArray("a\xc0\xafz"),
                                       QByteArray("\xed\xa0\x80"), QByteArray("\xff")};
    for (const QByteArray &keyword : refused) {
        // The text is loaded anew for each keyword. A refused search does not take it over, so it
        // is freed through the page at the end of the round.
        zel_text_s *text = nullptr;
        QCOMPARE(zel_page_load_text(o.page, &text), zel_result(0));
        QVERIFY2(!zel_search_keyword(o.doc, text, keyword.constData(), 0, 0, 0), keyword.toHex().constData());
        QCOMPARE(zel_get_last_error(o.doc), zel_result(ZEL_ERROR_ARGUMENT));
        zel_page_free_text(o.page, text);
    }
    // Null texts and null cursors are answered with null or 0, and freeing a null cursor has to be
    // harmless. These calls run after the loop on a document that is still open.
    QVERIFY(!zel_search_keyword(o.doc, nullptr, "abc", 0, 0, 0));
    QVERIFY(!zel_search_next(nullptr));
    QVERIFY(!zel_search_prev(nullptr));
    QCOMPARE(zel_search_get_quads(nullptr, nullptr, 0), 0);
    zel_search_free(o.doc, nullptr);
}

void TestZelSearch::cursorWalksThePageHits()
{
    OpenPage o;
    QVERIFY(open(o, lines({"ab xab", "ab"})));
    zel_text_s *text = nullptr;
    QCOMPARE(zel_page_load_text(o.page, &text), zel_result(0));
    fz_search_result_s *s = zel_search_keyword(o.doc, text, "ab", 0, 0, 0);
    QVERIFY(s);
    QList<int> forward, backward;
    int start = 0;
    // The count is not needed here, and its output pointer may be null.
    zel_search_get_info(s, &start, nullptr);
    forward << start;
    while (fz_search_result_s *next = zel_search_next(s)) {
        QCOMPARE(next, s); // the same cursor moves
        zel_search_get_info(s, &start, nullptr);
        forward << start;
    }
    QCOMPARE(forward, QList<int>({0, 4, 6}));
    // After a null answer the cursor still stands on its last hit.
    zel_search_get_info(s, &start, nullptr);
    QCOMPARE(start, 6);
    // The walk back begins with the hit the cursor stands on, so 6 is noted before the first step
    // and prev then yields 4 and 0.
    backward << start;
    while (zel_search_prev(s)) {
        zel_search_get_info(s, &start, nullptr);
        backward << start;
    }
    QCOMPARE(backward, QList<int>({6, 4, 0}));
    zel_search_free(o.doc, s);
}

// A cursor has to go on working after its page and document are closed. "one two" is glyphs 0 to 6
// with the first hit at 4, so stepping on must land on 7, the start of the second line.
void TestZelSearch::cursorOutlivesPageAndDocument()
{
    OpenPage o;
    QVERIFY(open(o, lines({"one two", "two"})));
    zel_text_s *text = nullptr;
    QCOMPARE(zel_page_load_text(o.page, &text), zel_result(0));
    fz_search_result_s *s = zel_search_keyword(o.doc, text, "two", 0, 0, 0);
    QVERIFY(s);
    zel_drop_page(o.page);
    // Nulled so that the OpenPage destructor does not drop the page again; o.doc is cleared at the
    // end of the test for the same reason.
    o.page = nullptr;
    zel_close_document(o.doc);
    QVERIFY(zel_search_next(s));
    int start = 0, count = 0;
    QCOMPARE(zel_search_get_info(s, &start, &count), zel_result(0));
    QCOMPARE(start, 7);
    QCOMPARE(count, 3);
    zel_search_free(o.doc, s);
    o.doc = nullptr;
}

// A hit that crosses a line end gives one quad per line. "memory" is glyphs 0 to 5 and "leak" 6 to
// 9, so "ory lea" covers 3 to 5 on the first line and 6 to 8 on the second.
void TestZelSearch::quadsPerLine()
{
    OpenPage o;
    QVERIFY(open(o, lines({"memory", "leak"})));
    zel_text_s *text = nullptr;
    QCOMPARE(zel_page_load_text(o.page, &text), zel_result(0));
    // The boxes are stored by glyph index, so the expected quads can be built from the positions
    // of the hit, independently of the search.
    QVector<QRectF> boxes;
    for (int i = 0; i < zel_page_glyph_count(o.page, text); i++) {
        float x, y, w, h;
        zel_page_get_glyph_info(o.page, zel_page_get_glyph(o.page, text, i), nullptr, &x, &y, &w, &h, nullptr);
        boxes << QRectF(x, y, w, h);
    }
    fz_search_result_s *s = zel_search_keyword(o.doc, text, "ory lea", 0, 0, 0);
    QVERIFY(s);
    QCOMPARE(zel_search_get_quads(s, nullptr, 0), 2);
    // Two quads of four corners with x and y each make 16 floats. The zero fill matters: with a
    // cap of one, xy[8], the first value of the second quad, must still be 0.
    float xy[16] = {0};
    // A cap of one writes one quad and still counts both.
    QCOMPARE(zel_search_get_quads(s, xy, 1), 2);
    QCOMPARE(xy[8], 0.0f);
    QCOMPARE(zel_search_get_quads(s, xy, 2), 2);
    // Upright text: each quad is the box of its line's glyphs of the hit,
    // corners clockwise from the upper left.
    const QRectF first = boxes[3] | boxes[4] | boxes[5];
    const QRectF second = boxes[6] | boxes[7] | boxes[8];
    const QPolygonF a({QPointF(xy[0], xy[1]), QPointF(xy[2], xy[3]), QPointF(xy[4], xy[5]), QPointF(xy[6], xy[7])});
    const QPolygonF b({QPointF(xy[8], xy[9]), QPointF(xy[10], xy[11]), QPointF(xy[12], xy[13]),
                       QPointF(xy[14], xy[15])});
    QCOMPARE(a.boundingRect(), first);
    QCOMPARE(b.boundingRect(), second);
    // The bounding boxes would be equal whichever corner the quad began with. Corners 0 and 2 fix
    // the start at the upper left and the opposite corner at the lower right.
    QCOMPARE(a.at(0), first.topLeft());
    QCOMPARE(a.at(2), first.bottomRight());
    zel_search_free(o.doc, s);
}

// The matrix holds the cosine and sine of 30 degrees, 0.866 and 0.5, so the text's x axis points
// along (0.866, 0.5). An upright box around the word would give an angle of 0 for the upper edge;
// the quad has to give about 30, within 2 degrees.
void TestZelSearch::turnedTextHasTurnedQuads()
{
    // A line turned by 30 degrees: its quad follows it.
    const QString turned = "<ofd:TextObject ID=\"5\" Boundary=\"0 0 100 100\" Font=\"2\" Size=\"5\" "
                           "CTM=\"0.866 0.5 -0.5 0.866 20 20\"><ofd:TextCode X=\"0\" Y=\"5\">turned words"
                           "</ofd:TextCode></ofd:TextObject>";
    zel_document_s *doc = openPackage(m_dir, onePage(turned, fonts()).bytes());
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    zel_text_s *text = nullptr;
    QCOMPARE(zel_page_load_text(page, &text), zel_result(0));
    fz_search_result_s *s = zel_search_keyword(doc, text, "words", 1, 0, 0);
    QVERIFY(s);
    float xy[8];
    QCOMPARE(zel_search_get_quads(s, xy, 1), 1);
    // Upper edge from the upper left to the upper right corner rises at
    // about 30 degrees (y grows downwards on the page).
    const double angle = qRadiansToDegrees(std::atan2(xy[3] - xy[1], xy[2] - xy[0]));
    QVERIFY2(qAbs(angle - 30) < 2, qPrintable(QString::number(angle)));
    zel_search_free(doc, s);
    zel_drop_page(page);
    zel_close_document(doc);
}

// The rows only say whether there is a hit. The three rows for "reader" belong together: the page
// has the word with a capital, and the lower-case keyword finds it only while case is ignored.
void TestZelSearch::samples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("found");
    const QString marks = "ofdrw__transparent-text-watermarks.ofd";
    QTest::newRow("reader found ignoring case") << marks << 1 << "reader" << false << false << true;
    QTest::newRow("reader not found matching case") << marks << 1 << "reader" << false << true << false;
    QTest::newRow("Reader found matching case") << marks << 1 << "Reader" << false << true << true;
    QTest::newRow("OFD as a whole word") << marks << 1 << "OFD" << true << true << true;
    // The watermark is drawn by an annotation, so its characters must not turn up in the text of
    // the page.
    QTest::newRow("annotation text is not page text")
        << marks << 1 << QString::fromUtf8("测试水印") << false << false << false;
}

void TestZelSearch::samples()
{
    QFETCH(QString, file);
    QFETCH(int, page);
    QFETCH(QString, keyword);
    QFETCH(bool, whole);
    QFETCH(bool, matchCase);
    QFETCH(bool, found);
    const QString path = MirvexTest::samplesDir() + "/" + file;
    // The samples may be absent from a checkout, which is a skip and not a failure.
    if (!QFile::exists(path))
        QSKIP("samples not available");
    OpenPage o;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &o.doc, 0), zel_result(0));
    zel_set_show_params(o.doc, 1.0f, 0.0f);
    o.page = zel_load_page(o.doc, page);
    QVERIFY(o.page);
    QCOMPARE(search(o.page, o.doc, keyword.toUtf8(), whole, matchCase, false) != kNone, found);
}

// A real document with the wrapped word that matching_data builds by hand. Six glyphs in two quads
// show that the whole keyword was matched and that it lies on two lines.
void TestZelSearch::wrappedSampleHit()
{
    const QString path = MirvexTest::samplesDir() + "/ofdrw__AddWatermarkAnnot.ofd";
    if (!QFile::exists(path))
        QSKIP("samples not available");
    OpenPage o;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &o.doc, 0), zel_result(0));
    zel_set_show_params(o.doc, 1.0f, 0.0f);
    o.page = zel_load_page(o.doc, 1);
    QVERIFY(o.page);
    int quads = 0;
    const Hit hit = search(o.page, o.doc, QString::fromUtf8("国立北京女子").toUtf8(), false, false, false, &quads);
    QVERIFY(hit != kNone);
    QCOMPARE(hit.second, 6);
    QCOMPARE(quads, 2);
}

// The guiless main sets up a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source file, which is why its moc output is included after it.
QTEST_GUILESS_MAIN(TestZelSearch)
#include "tst_zelsearch.moc"
