// Pages whose content file is large (over a megabyte of XML): the engine
// draws their layers a few objects at a time instead of holding a tree of
// the whole page.  Such a page must draw and read exactly as the same
// content does when it is parsed whole (here: the same file used as the
// page's template, which is always parsed whole), keep little parsed XML,
// and meet bad XML as a small page does.
#include "ofdtexttest.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace OfdTest;
using namespace OfdTextTest;

namespace {

// Objects of every kind the cut must carry over whole: paths, text with
// escaped characters and CDATA, blocks holding objects, comments and
// attribute values with '>' and '/' in them, an element that closes
// itself, text between objects; `count` paths in all, `broken` before the
// last.
QString bodyUnits(int count, const QString &broken = QString())
{
    QString units;
    for (int i = 0; i < count; i++) {
        const double x = 2 + (i % 60) * 1.6, y = 2 + (i / 60) * 0.9;
        units += QString("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 1.4 0.8\" LineWidth=\"0.1\" "
                         "Fill=\"true\"><ofd:FillColor Value=\"%4 %5 200\"/><ofd:AbbreviatedData>M 0.1 "
                         "0.1 L 1.3 0.1 L 1.3 0.7 L 0.1 0.7 C</ofd:AbbreviatedData></ofd:PathObject>\n")
                     .arg(100 + i)
                     .arg(x, 0, 'f', 2)
                     .arg(y, 0, 'f', 2)
                     .arg(i % 256)
                     .arg((i * 7) % 256);
        if (i % 500 == 250)
            units += QString("<!-- a comment > with <ofd:Layer> in it -->"
                             "<ofd:PageBlock ID=\"%1\"><ofd:TextObject ID=\"%2\" Boundary=\"10 %3 80 6\" "
                             "Font=\"2\" Size=\"4\" Name=\"a > b / c\"><ofd:TextCode X=\"0\" Y=\"4\">"
                             "x &lt; y &amp; z<![CDATA[ <ok/> ]]></ofd:TextCode></ofd:TextObject>"
                             "<ofd:Unknown Kind=\"/>\"/></ofd:PageBlock>")
                         .arg(50000 + i)
                         .arg(60000 + i)
                         .arg(10 + (i / 500) * 8);
        if (i == count - 2)
            units += broken;
    }
    return units;
}

// Three kinds of layer: an empty background one, the large body and a
// foreground square over the top left corner.
QString layers(int count, const QString &broken = QString())
{
    return "<ofd:Layer ID=\"5\" Type=\"Background\"/>"
           "<ofd:Layer ID=\"6\" Type=\"Body\">" +
           bodyUnits(count, broken) +
           "</ofd:Layer><ofd:Layer ID=\"7\" Type=\"Foreground\"><ofd:PathObject ID=\"9\" "
           "Boundary=\"0 0 20 20\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"255 0 0\"/>"
           "<ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>"
           "</ofd:Layer>";
}

// Page 1 holds `content`; page 2 is empty and shows it as its template.
QByteArray twoPages(const QByteArray &content)
{
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml",
            documentXml("0 0 100 100", 2, "<ofd:TemplatePage ID=\"90\" BaseLoc=\"Tpl/Content.xml\"/>"));
    zip.add("Doc_0/DocumentRes.xml", resXml(fonts()));
    zip.add("Doc_0/Pages/Page_0/Content.xml", content);
    zip.add("Doc_0/Pages/Page_1/Content.xml", pageXml(QString(), "<ofd:Template TemplateID=\"90\"/>"));
    zip.add("Doc_0/Tpl/Content.xml", content);
    return zip.bytes();
}

bool pageIncomplete(zel_document_s *doc)
{
    char *why = nullptr;
    const bool incomplete = zel_document_get_incomplete_page(doc, &why) != 0;
    zel_free(why);
    return incomplete;
}

} // namespace

class TestOfdLargePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void drawsAndReadsAsParsedWhole();
    void firstPictureStraightThenFromLists();
    void keepsLittleParsedXml();
    void brokenObjectLeavesThePageShort();
    void badMarkupFailsAsOnASmallPage_data();
    void badMarkupFailsAsOnASmallPage();

private:
    QTemporaryDir m_dir;
};

void TestOfdLargePage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(zel_library_init(1, 0), zel_result(0));
}

void TestOfdLargePage::cleanupTestCase()
{
    zel_library_release();
}

void TestOfdLargePage::drawsAndReadsAsParsedWhole()
{
    const QByteArray content = pageXml(layers(6000));
    QVERIFY2(content.size() > (1 << 20), "the page must be large enough to be cut");
    zel_document_s *doc = openPackage(m_dir, twoPages(content));
    QVERIFY(doc);
    const QImage cut = zeltestRenderPage(doc, 1, 1.5f, 0);
    QVERIFY(!pageIncomplete(doc));
    const QImage whole = zeltestRenderPage(doc, 2, 1.5f, 0);
    QVERIFY(!cut.isNull());
    QCOMPARE(cut.size(), whole.size());
    QVERIFY2(cut == whole, "the large page draws otherwise than its content parsed whole");
    // The foreground square is drawn over the body.
    QCOMPARE(cut.pixel(px(5) * 3 / 2, px(5) * 3 / 2) | 0xff000000u, qRgb(255, 0, 0));

    bool ok = false, ok2 = false;
    const QVector<Glyph> text = pageGlyphs(doc, 1, &ok), wholeText = pageGlyphs(doc, 2, &ok2);
    QVERIFY(ok && ok2);
    QCOMPARE(readingText(text), readingText(wholeText));
    QVERIFY(textOf(text).remove(QChar(0x20)).contains("x<y&z"));
    QCOMPARE(text.size(), wholeText.size());
    for (int i = 0; i < text.size(); i++)
        QCOMPARE(text[i].box, wholeText[i].box);
    zel_close_document(doc);
}

void TestOfdLargePage::firstPictureStraightThenFromLists()
{
    // A page handle draws its first picture straight and records lists for
    // the next: every picture of the page, whole or in part, is the same.
    zel_document_s *doc = openPackage(m_dir, twoPages(pageXml(layers(6000))));
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    const QRectF whole(0, 0, px(100), px(100)), part(50, 60, 120, 90);
    const QImage first = zeltestRender(page, whole, 1.0f, 0);
    const QImage again = zeltestRender(page, whole, 1.0f, 0);
    const QImage piece = zeltestRender(page, part, 1.0f, 0);
    QVERIFY(!first.isNull() && !again.isNull() && !piece.isNull());
    QVERIFY(first == again);
    QVERIFY(piece == first.copy(part.toRect()));
    // A first picture of a part only is the same as that part of the whole.
    fz_page_s *other = zel_load_page(doc, 1);
    QVERIFY(other);
    QVERIFY(zeltestRender(other, part, 1.0f, 0) == piece);
    zel_drop_page(other);
    zel_drop_page(page);
    zel_close_document(doc);
}

void TestOfdLargePage::keepsLittleParsedXml()
{
    // Parsed whole, the page's tree would take more than its text; cut, the
    // parsed outline is a few kilobytes.
    const QByteArray content = pageXml(layers(6000));
    zel_document_s *doc = openPackage(m_dir, twoPages(content));
    QVERIFY(doc);
    const int64_t opened = zel_library_get_xml_bytes();
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    const int64_t held = zel_library_get_xml_bytes() - opened;
    QVERIFY2(held < content.size() / 8, qPrintable(QString("%1 bytes of XML held").arg(held)));
    zel_drop_page(page);
    zel_close_document(doc);
}

void TestOfdLargePage::brokenObjectLeavesThePageShort()
{
    // An attribute without quotes at the end of the body: its piece is left
    // out, the rest of the page (the foreground) is drawn, and the page
    // says that it is incomplete.
    const QByteArray content =
        pageXml(layers(6000, "<ofd:PathObject ID=\"8\" Boundary=0><ofd:AbbreviatedData>M 0 0"
                             "</ofd:AbbreviatedData></ofd:PathObject>"));
    zel_document_s *doc = openPackage(m_dir, twoPages(content));
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    const QImage image = zeltestRender(page, QRectF(0, 0, px(100), px(100)), 1.0f, 0);
    QVERIFY(!image.isNull());
    QVERIFY(pageIncomplete(doc));
    // Drawn again from its lists, the page still says so.
    QVERIFY(zeltestRender(page, QRectF(0, 0, px(100), px(100)), 1.0f, 0) == image);
    QVERIFY(pageIncomplete(doc));
    zel_drop_page(page);
    QCOMPARE(image.pixel(px(5), px(5)) | 0xff000000u, qRgb(255, 0, 0));
    // Paths of the first piece are drawn: the cell of a path right of the
    // square is not white.
    QVERIFY(image.pixel(px(26.7), px(2.4)) != image.pixel(px(99), px(99)));
    zel_close_document(doc);
}

void TestOfdLargePage::badMarkupFailsAsOnASmallPage_data()
{
    QTest::addColumn<QString>("bad");
    QTest::addColumn<bool>("fails");
    QTest::newRow("an end tag that matches no start tag") << QString("</ofd:PageBlock>") << true;
    QTest::newRow("an element left open") << QString("<ofd:PageBlock ID=\"8\">") << true;
    QTest::newRow("a comment that does not end") << QString("<!-- no end") << true;
    QTest::newRow("a DOCTYPE inside the content")
        << QString("<!DOCTYPE x [<!ENTITY e \"e\">]>") << false;
}

void TestOfdLargePage::badMarkupFailsAsOnASmallPage()
{
    // Markup that the cut cannot follow leaves the page to a whole parse:
    // the page loads, or does not, as a small one with the same markup.
    QFETCH(QString, bad);
    QFETCH(bool, fails);
    zel_document_s *doc = openPackage(m_dir, twoPages(pageXml(layers(6000, bad))));
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    zel_document_s *small = openPackage(m_dir, twoPages(pageXml(layers(10, bad))));
    QVERIFY(small);
    fz_page_s *smallPage = zel_load_page(small, 1);
    QCOMPARE(!page, !smallPage);
    if (fails)
        QVERIFY(!page);
    zel_drop_page(page);
    zel_drop_page(smallPage);
    zel_close_document(small);
    zel_close_document(doc);
}

QTEST_GUILESS_MAIN(TestOfdLargePage)
#include "tst_ofdlargepage.moc"
