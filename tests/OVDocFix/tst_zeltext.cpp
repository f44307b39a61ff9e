// The page-text model: reading order of OFD text written in any order
// (templates and page content merged, gaps read as spaces), where each
// glyph comes from, and the document's cache of page texts keyed by page
// identity (page edits, closing, its budget, display changes, a download
// that completes into another revision).
#include "ofdtexttest.h"
#include "readingorder.h"
#include "textdocs.h"

#include <QtTest>

using namespace OfdTest;
using namespace OfdTextTest;

namespace {

QString textObject(int id, double x, double y, const QString &text)
{
    return QString("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"1\" Size=\"5\">"
                   "<ofd:TextCode X=\"%2\" Y=\"%3\">%4</ofd:TextCode></ofd:TextObject>")
        .arg(id)
        .arg(x)
        .arg(y)
        .arg(text);
}

struct CacheStats {
    int pages = 0;
    int64_t extractions = 0;
};

CacheStats stats(zel_document_s *doc)
{
    CacheStats s;
    zel_text_cache_stats(doc, &s.pages, &s.extractions, nullptr);
    return s;
}

// The reading text of a page through a fresh handle.
QString pageText(zel_document_s *doc, int page)
{
    return readingText(pageGlyphs(doc, page));
}

} // namespace

class TestZelText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void readingOrderOfObjectsInAnyOrder();
    void glyphsKeepTheirSource();
    void readingOrderOfFormsAndTables_data();
    void readingOrderOfFormsAndTables();
    void wrappedCellIsOneSearchHit();
    void pdfKeepsMuPdfOrder();
    void cacheHandsOutOneText();
    void cacheFollowsPagesAcrossEdits_data();
    void cacheFollowsPagesAcrossEdits();
    void closingDropsTheCacheNotTheTexts();
    void budgetEvictsLeastRecentlyUsed();
    void displayChangesReadAgain();
    void downloadCompletedReadsAgain();

private:
    zel_document_s *openBytes(const QByteArray &bytes, const QString &suffix = "ofd");
    QTemporaryDir m_dir;
};

void TestZelText::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

zel_document_s *TestZelText::openBytes(const QByteArray &bytes, const QString &suffix)
{
    static int n = 0;
    const QString path = m_dir.filePath(QString("doc%1.%2").arg(++n).arg(suffix));
    zel_document_s *doc = nullptr;
    if (!writeFile(path, bytes) || zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return nullptr;
    zel_set_show_params(doc, 1.0f, 0.0f);
    return doc;
}

// A template's labels, the page's values written in reverse order (the
// footer first, the heading last): read as the page shows them.
void TestZelText::readingOrderOfObjectsInAnyOrder()
{
    const QString values = textObject(13, 40, 90, "第1页") + textObject(12, 40, 40, "95445.3262") +
                           textObject(11, 40, 30, "张三") + textObject(10, 30, 15, "标题");
    Zip zip = onePage(values, fonts(), "<ofd:TemplatePage ID=\"90\" BaseLoc=\"Tpls/T/Content.xml\"/>",
                      "<ofd:Template TemplateID=\"90\"/>");
    zip.add("Doc_0/Tpls/T/Content.xml",
            pageXml(QString("<ofd:Layer ID=\"7\">%1</ofd:Layer>")
                        .arg(textObject(502, 10, 40, "编号") + textObject(501, 10, 30, "姓名"))));
    zel_document_s *doc = openBytes(zip.bytes());
    QVERIFY(doc);
    QCOMPARE(pageText(doc, 1), QString::fromUtf8("标题\n姓名 张三\n编号 95445.3262\n第1页"));
    zel_close_document(doc);
}

void TestZelText::glyphsKeepTheirSource()
{
    const QString units = textObject(21, 50, 30, "右") + textObject(20, 10, 30, "左边");
    zel_document_s *doc = openBytes(onePage(units, fonts()).bytes());
    QVERIFY(doc);
    const QVector<Glyph> glyphs = pageGlyphs(doc, 1);
    QCOMPARE(textOf(glyphs), QString::fromUtf8("左边右"));
    QCOMPARE(glyphs[0].ref, 20);
    QCOMPARE(glyphs[1].ref, 20);
    QCOMPARE(glyphs[2].ref, 21);
    QCOMPARE(glyphs[2].brk, ZEL_GLYPH_SPACE);
    zel_close_document(doc);
}

void TestZelText::readingOrderOfFormsAndTables_data()
{
    QTest::addColumn<QList<MirvexTest::PlacedText>>("pieces");
    QTest::addColumn<QString>("text");
    for (const MirvexTest::ReadingOrderCase &c : MirvexTest::readingOrderCases())
        QTest::newRow(c.name) << c.pieces << c.text;
}

// Each layout reads as a person reads it, and every glyph keeps its own
// object and box: the glyphs of each piece, taken in reading order, spell
// the piece left to right (or top to bottom).
void TestZelText::readingOrderOfFormsAndTables()
{
    QFETCH(QList<MirvexTest::PlacedText>, pieces);
    QFETCH(QString, text);
    zel_document_s *doc = openBytes(MirvexTest::ofdPlacedText(pieces));
    QVERIFY(doc);
    const QVector<Glyph> glyphs = pageGlyphs(doc, 1);
    zel_close_document(doc);
    QCOMPARE(readingText(glyphs), text);
    for (int i = 0; i < pieces.size(); i++) {
        QVector<Glyph> own;
        for (const Glyph &g : glyphs)
            if (g.ref == 100 + i)
                own.append(g);
        QCOMPARE(textOf(own), pieces[i].text);
        for (int k = 1; k < own.size(); k++) // right of the last, or under it
            QVERIFY2(own[k].box.left() > own[k - 1].box.left() || own[k].box.top() > own[k - 1].box.bottom() - 1,
                     qPrintable(pieces[i].text));
    }
}

// An account number wrapped in its cell is found whole, once.
void TestZelText::wrappedCellIsOneSearchHit()
{
    const MirvexTest::ReadingOrderCase wrapped = MirvexTest::readingOrderCases().first();
    zel_document_s *doc = openBytes(MirvexTest::ofdPlacedText(wrapped.pieces));
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    zel_text_s *text = nullptr;
    QCOMPARE(zel_page_load_text(page, &text), 0);
    fz_search_result_s *s = zel_search_keyword(doc, text, "62220210011234567", 0, 0, 0);
    QVERIFY(s);
    int start = -1, count = 0;
    QCOMPARE(zel_search_get_info(s, &start, &count), 0);
    QCOMPARE(start, 2);
    QCOMPARE(count, 17);
    QVERIFY(!zel_search_next(s));
    zel_search_free(doc, s);
    zel_drop_page(page);
    zel_close_document(doc);
}

void TestZelText::pdfKeepsMuPdfOrder()
{
    zel_document_s *doc =
        openBytes(MirvexTest::pdfTextPages({{"first line", "second line"}}), "pdf");
    QVERIFY(doc);
    const QVector<Glyph> glyphs = pageGlyphs(doc, 1);
    QCOMPARE(readingText(glyphs), QString("first line\nsecond line"));
    // One reference per line of MuPDF's text: shared within, new after.
    QCOMPARE(glyphs[0].ref, glyphs[9].ref);
    QVERIFY(glyphs[10].ref != glyphs[9].ref);
    QCOMPARE(glyphs[10].ref, glyphs[20].ref);
    zel_close_document(doc);
}

void TestZelText::cacheHandsOutOneText()
{
    zel_document_s *doc = openBytes(MirvexTest::ofdTextPages({{"alpha"}, {"beta"}}));
    QVERIFY(doc);
    fz_page_s *a = zel_load_page(doc, 1);
    fz_page_s *b = zel_load_page(doc, 1);
    zel_text_s *first = nullptr, *second = nullptr;
    QCOMPARE(zel_page_load_text(a, &first), zel_result(0));
    QCOMPARE(zel_page_load_text(b, &second), zel_result(0));
    // Another handle of the same page gets the same text, read once.
    QCOMPARE(first, second);
    QCOMPARE(stats(doc).extractions, int64_t(1));
    QCOMPARE(stats(doc).pages, 1);
    zel_page_free_text(a, first);
    zel_page_free_text(b, second);
    zel_drop_page(a);
    zel_drop_page(b);
    QCOMPARE(pageText(doc, 1), QString("alpha"));
    QCOMPARE(stats(doc).extractions, int64_t(1));
    zel_close_document(doc);
}

void TestZelText::cacheFollowsPagesAcrossEdits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("OFD") << "ofd";
    QTest::newRow("PDF") << "pdf";
}

void TestZelText::cacheFollowsPagesAcrossEdits()
{
    QFETCH(QString, kind);
    const QList<QStringList> pages = {{"one"}, {"two"}, {"three"}, {"four"}};
    zel_document_s *doc =
        openBytes(kind == "pdf" ? MirvexTest::pdfTextPages(pages) : MirvexTest::ofdTextPages(pages), kind);
    QVERIFY(doc);
    for (int p = 1; p <= 4; p++)
        pageText(doc, p);
    QCOMPARE(stats(doc).extractions, int64_t(4));
    // A moved page keeps its text.
    QCOMPARE(zel_move_page_to(doc, 4, 1), zel_result(0));
    QCOMPARE(pageText(doc, 1), QString("four"));
    QCOMPARE(pageText(doc, 2), QString("one"));
    QCOMPARE(stats(doc).extractions, int64_t(4));
    // A deleted page's text leaves the cache; the others stay.
    QCOMPARE(zel_delete_page(doc, 3), zel_result(0));
    QCOMPARE(stats(doc).pages, 3);
    QCOMPARE(pageText(doc, 3), QString("three"));
    QCOMPARE(stats(doc).extractions, int64_t(4));
    // A new page is read when asked for.
    fz_page_s *added = zel_insert_page_with_box(doc, 2, 0, 0, 100, 100);
    QVERIFY(added);
    zel_drop_page(added);
    QCOMPARE(pageText(doc, 2), QString());
    QCOMPARE(pageText(doc, 3), QString("one"));
    QCOMPARE(stats(doc).extractions, int64_t(5));
    zel_close_document(doc);
}

void TestZelText::closingDropsTheCacheNotTheTexts()
{
    zel_document_s *doc = openBytes(MirvexTest::ofdTextPages({{"kept"}}));
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    zel_text_s *text = nullptr;
    QCOMPARE(zel_page_load_text(page, &text), zel_result(0));
    zel_close_document(doc);
    QCOMPARE(stats(doc).pages, 0);
    // A text still held reads on after the close.
    QCOMPARE(zel_page_glyph_count(page, text), 4);
    int c = 0;
    QCOMPARE(zel_page_get_glyph_info(page, zel_page_get_glyph(page, text, 3), &c, nullptr, nullptr, nullptr,
                                     nullptr, nullptr),
             zel_result(0));
    QCOMPARE(c, int('t'));
    zel_page_free_text(page, text);
    zel_drop_page(page);
}

void TestZelText::budgetEvictsLeastRecentlyUsed()
{
    zel_document_s *doc = openBytes(MirvexTest::ofdTextPages({{"aaaa"}, {"bbbb"}, {"cccc"}}));
    QVERIFY(doc);
    pageText(doc, 1);
    int64_t onePage = 0;
    zel_text_cache_stats(doc, nullptr, nullptr, &onePage);
    QVERIFY(onePage > 0);
    // Room for two pages of text.
    zel_text_cache_set_budget(doc, onePage * 2);
    pageText(doc, 2);
    pageText(doc, 1); // page 1 used again: page 2 is now the oldest
    pageText(doc, 3);
    QCOMPARE(stats(doc).pages, 2);
    QCOMPARE(stats(doc).extractions, int64_t(3));
    pageText(doc, 1);
    QCOMPARE(stats(doc).extractions, int64_t(3));
    pageText(doc, 2);
    QCOMPARE(stats(doc).extractions, int64_t(4));
    // Back to the default: nothing more leaves.
    zel_text_cache_set_budget(doc, 0);
    pageText(doc, 1);
    pageText(doc, 3);
    pageText(doc, 2);
    QCOMPARE(stats(doc).pages, 3);
    zel_close_document(doc);
}

void TestZelText::displayChangesReadAgain()
{
    Zip zip = onePage(textObject(11, 40, 30, "值"), fonts(), "<ofd:TemplatePage ID=\"90\" BaseLoc=\"T.xml\"/>",
                      "<ofd:Template TemplateID=\"90\"/>");
    zip.add("Doc_0/T.xml", pageXml(QString("<ofd:Layer ID=\"7\">%1</ofd:Layer>").arg(textObject(501, 10, 30, "名"))));
    zel_document_s *doc = openBytes(zip.bytes());
    QVERIFY(doc);
    const QVector<Glyph> before = pageGlyphs(doc, 1);
    QCOMPARE(readingText(before), QString::fromUtf8("名 值"));
    // Hiding the template takes its text away from the page.
    QCOMPARE(zel_document_set_template_visibility(doc, 90, 1), zel_result(0));
    QCOMPARE(pageText(doc, 1), QString::fromUtf8("值"));
    QCOMPARE(zel_document_set_template_visibility(doc, 90, 0), zel_result(0));
    // Page pixels at another scale: boxes follow.
    zel_set_show_params(doc, 2.0f, 0.0f);
    const QVector<Glyph> doubled = pageGlyphs(doc, 1);
    QCOMPARE(doubled.size(), 2);
    QVERIFY(qAbs(doubled[1].box.left() - 2 * before[1].box.left()) < 1);
    zel_close_document(doc);
}

// A downloaded PDF opens at its first trailer; bytes arriving after it (an
// update that rewrites the page's content under the same object number)
// open the document again, and the page's text is the new revision's.
void TestZelText::downloadCompletedReadsAgain()
{
    const QByteArray first = MirvexTest::pdfTextPages({{"old words"}});
    const int prev = first.mid(first.lastIndexOf("startxref") + 10).trimmed().split('\n').value(0).toInt();
    QVERIFY(prev > 0);
    QByteArray update = "5 0 obj\n" + MirvexTest::pdfStream("BT /F1 12 Tf 20 260 Td (new words) Tj ET\n") +
                        "\nendobj\n";
    const int xref = first.size() + update.size();
    update += "xref\n5 1\n" + QByteArray::number(first.size()).rightJustified(10, '0') +
              " 00000 n \ntrailer\n<< /Size 6 /Root 1 0 R /Prev " + QByteArray::number(prev) +
              " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";

    zel_document_s *doc = nullptr;
    QCOMPARE(zel_document_url_init(&doc), zel_result(0));
    QCOMPARE(zel_document_url_append_data(doc, first.constData(), first.size()), zel_result(0));
    QCOMPARE(zel_document_url_open(doc, "http://h/doc.pdf"), zel_result(0));
    zel_set_show_params(doc, 1.0f, 0.0f);
    QCOMPARE(pageText(doc, 1), QString("old words"));
    QCOMPARE(zel_document_url_append_data(doc, update.constData(), update.size()), zel_result(0));
    QCOMPARE(zel_document_url_download_finished(doc), zel_result(0));
    QCOMPARE(pageText(doc, 1), QString("new words"));
    zel_close_document(doc);
}

QTEST_GUILESS_MAIN(TestZelText)
#include "tst_zeltext.moc"
