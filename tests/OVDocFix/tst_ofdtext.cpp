// OFD text: where each character lands (DeltaX/DeltaY and their "g" form,
// continuation of X and Y, HScale, CharDirection), CGTransform glyphs of
// embedded fonts, synthesised bold, text clips, and the page text that
// extraction gives for real samples.  Positions come from the engine's
// glyph boxes (page pixels); shapes from rendered pixels.
#include "ofdtexttest.h"

#include <QFile>
#include <QRawFont>
#include <QtTest>

using namespace OfdTest;
using namespace OfdTextTest;

// The placement table has columns of this type, and addColumn and QFETCH handle each column
// through its Qt meta type.
Q_DECLARE_METATYPE(QVector<double>)

namespace {
// The glyph transform tests need one font file twice: to look up glyph numbers and to embed in the
// package. Both must be the same bytes, or the numbers in the page would name other glyphs.
const char *kLiberation = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// A file that can't be opened gives the same empty array as an empty one; the callers take that as
// "font not installed" and skip.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns page pixels at zoom 1 into millimetres, at 96 pixels and 25.4 mm to the inch: a box edge
// at 37.8 px is 10.0 mm. Pixels of a page drawn at another zoom would have to be divided by that
// zoom first.
double mm(double px) { return px * 25.4 / 96.0; }
} // namespace

// Qt Test runs the private slots in the order declared and calls a slot ending in _data first to
// fill the rows of its namesake. Most tests build a one-page package in memory, pass it to
// glyphsOf and compare glyph boxes, text or ink. The library is started once before the first test
// and released after the last, so a test must close what it opens but must not release the
// library.
class TestOfdText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void placement_data();
    void placement();
    void continuationAfterAdvance();
    void halfWidthLatinStandsInItsCells_data();
    void halfWidthLatinStandsInItsCells();
    void horizontalScale();
    void charDirection();
    void glyphTransform();
    void glyphTransformSharedGlyph();
    void brokenEmbeddedFontFallsBack();
    void syntheticBold();
    void strokedTextWidthFollowsCtm();
    void strokedGlyphUsedAgainAtItsPlaceAndSize();
    void hiddenTextLayer();
    void italic_data();
    void italic();
    void textClip();
    void textInClipUnion();
    void sampleText_data();
    void sampleText();
    void everySamplePageHasText();
    void textCallsCheckTheirHandles();
    void hostileAttributes();

private:
    QVector<Glyph> glyphsOf(const QByteArray &package, QImage *image = nullptr);
    // The folder handed to openPackage along with the package bytes. It goes away with the test
    // object, after all tests have run.
    QTemporaryDir m_dir;
};

// A failure here stops Qt Test from running any of the tests, so none of them checks the folder or
// the library again.
void TestOfdText::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

// Opens the package, collects the glyphs of page 1 and, if the caller wants it, a picture of the
// same page. A package that does not open gives an empty list and leaves the caller's image as it
// was, so a check that expects text or ink fails. Tests expecting no text or no ink need a second
// check for that reason.
QVector<Glyph> TestOfdText::glyphsOf(const QByteArray &package, QImage *image)
{
    zel_document_s *doc = openPackage(m_dir, package);
    if (!doc)
        return {};
    bool ok = false;
    QVector<Glyph> glyphs = pageGlyphs(doc, 1, &ok);
    // Drawn at zoom 1, the scale that mm() assumes, so ink can be compared with the glyph boxes
    // pixel by pixel.
    if (image)
        *image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    zel_close_document(doc);
    return glyphs;
}

// Each row holds the page's markup, the text it must read as, and one x and one baseline offset
// per glyph. Offsets count from the first glyph, so dys starts with 0 in every row. The half-width
// row follows from the size: half of 10 mm is 5 mm a character, hence 10, 15, 20, 25.
void TestOfdText::placement_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<double>>("xs"); // glyph origins, mm
    QTest::addColumn<QVector<double>>("dys"); // baseline offsets from the first glyph, mm

    const QString arial = "Font=\"2\" Size=\"5\"";
    // Each delta is the step from one character to the next, so four characters take three: 10, 10
    // + 6 = 16, 16 + 7 = 23, 23 + 8 = 31.
    QTest::newRow("DeltaX list")
        << textObject(arial, "<ofd:TextCode X=\"10\" Y=\"20\" DeltaX=\"6 7 8\">ABCD</ofd:TextCode>")
        << "ABCD" << QVector<double>{10, 16, 23, 31} << QVector<double>{0, 0, 0, 0};
    // "g 3 6" stands for the step 6 three times over: 10, 16, 22, 28.
    QTest::newRow("DeltaX g form")
        << textObject(arial, "<ofd:TextCode X=\"10\" Y=\"20\" DeltaX=\"g 3 6\">ABCD</ofd:TextCode>")
        << "ABCD" << QVector<double>{10, 16, 22, 28} << QVector<double>{0, 0, 0, 0};
    // A group may stand among plain steps: "4 g 2 6 3" unrolls to 4, 6, 6, 3, which gives 10, 14,
    // 20, 26, 29.
    QTest::newRow("g form between plain deltas")
        << textObject(arial, "<ofd:TextCode X=\"10\" Y=\"20\" DeltaX=\"4 g 2 6 3\">ABCDE</ofd:TextCode>")
        << "ABCDE" << QVector<double>{10, 14, 20, 26, 29} << QVector<double>{0, 0, 0, 0, 0};
    // A "g" count larger than the characters left spaces only those.
    QTest::newRow("g form longer than the text")
        << textObject(arial, "<ofd:TextCode X=\"10\" Y=\"20\" DeltaX=\"g 100000000 5\">ABC</ofd:TextCode>")
        << "ABC" << QVector<double>{10, 15, 20} << QVector<double>{0, 0, 0};
    // "8 g 2 9" unrolls to 8, 9, 9, so the baselines lie 0, 8, 17 and 26 mm down. With DeltaY
    // alone the characters do not advance sideways: x stays 50 for all four.
    QTest::newRow("DeltaY column")
        << textObject("Font=\"1\" Size=\"6\"",
                      "<ofd:TextCode X=\"50\" Y=\"10\" DeltaY=\"8 g 2 9\">一二三四</ofd:TextCode>")
        << "一二三四" << QVector<double>{50, 50, 50, 50} << QVector<double>{0, 8, 17, 26};
    QTest::newRow("missing Y keeps the baseline")
        << textObject(arial, "<ofd:TextCode X=\"10\" Y=\"20\">A</ofd:TextCode>"
                             "<ofd:TextCode X=\"40\">B</ofd:TextCode>")
        << "AB" << QVector<double>{10, 40} << QVector<double>{0, 0};
    QTest::newRow("second code on its own line")
        << textObject(arial, "<ofd:TextCode X=\"10\" Y=\"20\">A</ofd:TextCode>"
                             "<ofd:TextCode X=\"10\" Y=\"32\">B</ofd:TextCode>")
        << "AB" << QVector<double>{10, 10} << QVector<double>{0, 12};
    // SimSun and the other Chinese system fonts set ASCII half an em wide;
    // the substitute's wider Latin keeps that width.
    QTest::newRow("half-width ASCII of a Chinese font")
        << textObject("Font=\"1\" Size=\"10\"", "<ofd:TextCode X=\"10\" Y=\"20\">W%A中</ofd:TextCode>")
        << "W%A中" << QVector<double>{10, 15, 20, 25} << QVector<double>{0, 0, 0, 0};
    // The offsets add up: Boundary 20 + CTM shift 5 + X 0 = 25 mm for A, and 10 more for B. The
    // downward shift is not tested here, as dys is measured from the first glyph.
    QTest::newRow("CTM and Boundary move the text")
        << QString("<ofd:TextObject ID=\"10\" Boundary=\"20 30 60 60\" CTM=\"1 0 0 1 5 5\" %1>"
                   "<ofd:TextCode X=\"0\" Y=\"10\" DeltaX=\"10\">AB</ofd:TextCode></ofd:TextObject>")
               .arg(arial)
        << "AB" << QVector<double>{25, 35} << QVector<double>{0, 0};
}

// Comparing the text first ends the test on a mismatch, before the loop uses the glyph index on xs
// and dys.
void TestOfdText::placement()
{
    QFETCH(QString, units);
    QFETCH(QString, text);
    QFETCH(QVector<double>, xs);
    QFETCH(QVector<double>, dys);
    const QVector<Glyph> glyphs = glyphsOf(onePage(units, fonts()).bytes());
    QCOMPARE(textOf(glyphs), text);
    for (int i = 0; i < glyphs.size(); i++) {
        // The left edge of a glyph's box is taken as its origin. The 0.3 mm allowed is little more
        // than one pixel, which is 0.26 mm.
        QVERIFY2(qAbs(mm(glyphs[i].box.left()) - xs[i]) < 0.3,
                 qPrintable(QString("glyph %1 at %2 mm, not %3").arg(i).arg(mm(glyphs[i].box.left())).arg(xs[i])));
        // A box's top lies above the baseline by an amount that depends on the font. Within a row
        // font and size are the same, so the difference of two tops is the difference of their
        // baselines.
        const double dy = mm(glyphs[i].box.top() - glyphs[0].box.top());
        QVERIFY2(qAbs(dy - dys[i]) < 0.3, qPrintable(QString("glyph %1 %2 mm lower").arg(i).arg(dy)));
    }
}

void TestOfdText::continuationAfterAdvance()
{
    // Without X a TextCode goes on where the previous one's last glyph
    // ended (its advance), on the baseline it names.
    const QVector<Glyph> glyphs = glyphsOf(
        onePage(textObject("Font=\"2\" Size=\"5\"", "<ofd:TextCode X=\"10\" Y=\"20\" DeltaX=\"5\">AB</ofd:TextCode>"
                                                   "<ofd:TextCode Y=\"20\">C</ofd:TextCode>"),
                fonts())
            .bytes());
    QCOMPARE(textOf(glyphs), QString("ABC"));
    // With a box of no width its right edge would equal its left, and the next check would accept
    // a C drawn on top of B.
    QVERIFY(glyphs[1].box.width() > 1);
    // A starts at 10 mm and B at 15 mm by DeltaX; no number in the markup says where C starts, so
    // B's right edge is the only measure for it.
    QVERIFY(qAbs(glyphs[2].box.left() - glyphs[1].box.right()) < 0.5);
    QVERIFY(qAbs(glyphs[2].box.top() - glyphs[0].box.top()) < 0.5);
}

// The expected cell is half the Size times HScale: 10 / 2 = 5 mm, 8 / 2 = 4 mm, and 10 / 2 * 0.8 =
// 4 mm.
void TestOfdText::halfWidthLatinStandsInItsCells_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("cell"); // mm

    // SimSun sets each letter in the middle of a cell half an em wide; a
    // substitute's narrow letters ("i", "j", "l") drawn at the left of
    // their cells left gaps read as spaces ("Nanj i ng").
    QTest::newRow("宋体 without DeltaX") << "Font=\"3\" Size=\"10\""
                                        << "<ofd:TextCode X=\"10\" Y=\"20\">Nanjing</ofd:TextCode>" << "Nanjing" << 5.0;
    // Seventeen characters, the space included, take sixteen steps of 4 mm, so DeltaX here names
    // the very cell width the font would give by itself.
    QTest::newRow("宋体 with DeltaX") << "Font=\"3\" Size=\"8\""
                                     << "<ofd:TextCode X=\"10\" Y=\"20\" DeltaX=\"g 16 4\">Shanghai hongqiao</ofd:TextCode>"
                                     << "Shanghai hongqiao" << 4.0;
    QTest::newRow("黑体 narrowed by HScale") << "Font=\"1\" Size=\"10\" HScale=\"0.8\""
                                            << "<ofd:TextCode X=\"10\" Y=\"20\">lijil</ofd:TextCode>" << "lijil" << 4.0;
}

// Checks two things for each letter that can go wrong apart: the box the engine reports and the
// ink it draws. Centring only one of them would leave selection and picture out of step.
void TestOfdText::halfWidthLatinStandsInItsCells()
{
    QFETCH(QString, attrs);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(double, cell);
    QImage image;
    const QVector<Glyph> glyphs =
        glyphsOf(onePage(textObject(attrs, code), fonts("<ofd:Font ID=\"3\" FontName=\"宋体\"/>")).bytes(), &image);
    QCOMPARE(readingText(glyphs), text);
    for (int i = 0; i < glyphs.size(); i++) {
        // A space leaves no ink to measure, but it still takes up a cell: i keeps counting, so the
        // letters after it are expected one cell further on.
        if (glyphs[i].c == ' ')
            continue;
        // The glyph's box and its ink both stand in the middle of its cell.
        const double middle = 10 + (i + 0.5) * cell;
        // For the third letter in 5 mm cells i is 2, so the middle is 10 + 2.5 * 5 = 22.5 mm.
        QVERIFY2(qAbs(mm(glyphs[i].box.center().x()) - middle) < 0.25,
                 qPrintable(QString("%1 centred at %2 mm, its cell at %3 mm")
                                .arg(QChar(glyphs[i].c))
                                .arg(mm(glyphs[i].box.center().x()))
                                .arg(middle)));
        // One cell wide and from 10 to 25 mm down, around the baseline at 20 mm. A wider strip
        // would take in the neighbours' ink and shift the measured centre.
        const QRect slice(px(10 + i * cell), px(10), px(cell), px(15));
        const QRect ink = inkBox(image.copy(slice));
        QVERIFY2(!ink.isEmpty(), qPrintable(QString("no ink for %1").arg(QChar(glyphs[i].c))));
        // The ink box is relative to the slice, so the slice's left edge is added back. The 0.5
        // turns a pixel's index into its middle: ink in columns 4 to 6 has its centre at index 5,
        // which is 5.5 px from the edge. The tolerance comes to a fifth of a cell, 1 mm for a 5 mm
        // cell; it is wider than the box's, since a letter's ink need not be symmetric within its
        // advance.
        QVERIFY2(qAbs(mm(slice.left() + ink.center().x() + 0.5) - middle) < 0.1 * cell * 2,
                 qPrintable(QString("ink of %1 centred at %2 mm, its cell at %3 mm")
                                .arg(QChar(glyphs[i].c))
                                .arg(mm(slice.left() + ink.center().x() + 0.5))
                                .arg(middle)));
    }
}

void TestOfdText::horizontalScale()
{
    const QString code = "<ofd:TextCode X=\"10\" Y=\"20\">MMMM</ofd:TextCode>";
    QImage wide, narrow;
    const QVector<Glyph> a = glyphsOf(onePage(textObject("Font=\"2\" Size=\"8\"", code), fonts()).bytes(), &wide);
    const QVector<Glyph> b =
        glyphsOf(onePage(textObject("Font=\"2\" Size=\"8\" HScale=\"0.5\"", code), fonts()).bytes(), &narrow);
    // Both sizes are settled before the checks below index the fourth glyph.
    QCOMPARE(a.size(), 4);
    QCOMPARE(b.size(), 4);
    // Advances and the ink both shrink to half; the height stays.
    QVERIFY(qAbs(b[3].box.left() - b[0].box.left() - (a[3].box.left() - a[0].box.left()) / 2) < 1);
    // The box check covers only the advances. If the outlines kept their full width, the last M
    // would leave the ink about half a letter too wide, more than the 3 pixels allowed.
    const QRect inkWide = inkBox(wide), inkNarrow = inkBox(narrow);
    QVERIFY(qAbs(inkNarrow.width() - inkWide.width() / 2.0) < 3);
    QVERIFY(qAbs(inkNarrow.height() - inkWide.height()) <= 1);
}

void TestOfdText::charDirection()
{
    // "一" is one horizontal stroke: turned by 90 degrees it stands upright.
    const QString code = "<ofd:TextCode X=\"40\" Y=\"50\">一</ofd:TextCode>";
    QImage flat, turned;
    // Only the picture matters here, so the returned glyphs are dropped.
    glyphsOf(onePage(textObject("Font=\"1\" Size=\"20\"", code), fonts()).bytes(), &flat);
    glyphsOf(onePage(textObject("Font=\"1\" Size=\"20\" CharDirection=\"90\"", code), fonts()).bytes(), &turned);
    const QRect a = inkBox(flat), b = inkBox(turned);
    // First makes sure that the glyph lies flat when unturned; without that, an upright result
    // below would prove nothing about CharDirection.
    QVERIFY2(a.width() > 4 * a.height(), qPrintable(QString("%1x%2").arg(a.width()).arg(a.height())));
    QVERIFY2(b.height() > 4 * b.width(), qPrintable(QString("%1x%2").arg(b.width()).arg(b.height())));
}

// Draws two pages that differ only in how the glyphs are chosen: one maps "AB" to the glyph
// numbers of X and Y, the other simply writes "XY". Equal pictures with different text show that
// the transform changes the shapes and leaves the characters alone.
void TestOfdText::glyphTransform()
{
    // A subset font's glyphs are named by CGTransform: "AB" drawn with the
    // glyphs of "XY" looks like "XY" and still reads "AB".
    const QByteArray font = fileBytes(kLiberation);
    if (font.isEmpty())
        QSKIP("Liberation Sans is not installed");
    // Glyph numbers do not depend on the pixel size, so the 20 is arbitrary. What matters is that
    // they are read from the bytes embedded below.
    QRawFont raw(font, 20);
    const QVector<quint32> ids = raw.glyphIndexesForString("XY");
    QCOMPARE(ids.size(), 2);
    const QString res = fonts("<ofd:Font ID=\"3\" FontName=\"Subset\"><ofd:FontFile>sub.ttf</ofd:FontFile></ofd:Font>");
    // One run starting at character 0 that maps two characters to two glyphs, one each. The
    // numbers come from the font at run time, as another build of it may number its glyphs
    // differently.
    Zip mapped = onePage(textObject("Font=\"3\" Size=\"10\"",
                                    QString("<ofd:CGTransform CodePosition=\"0\" CodeCount=\"2\" GlyphCount=\"2\">"
                                            "<ofd:Glyphs>%1 %2</ofd:Glyphs></ofd:CGTransform>"
                                            "<ofd:TextCode X=\"10\" Y=\"30\" DeltaX=\"8\">AB</ofd:TextCode>")
                                        .arg(ids[0])
                                        .arg(ids[1])),
                         res);
    // The entry's name has to match the FontFile in the resources; otherwise the font would count
    // as missing and a substitute would be used.
    mapped.add("Doc_0/Res/sub.ttf", font);
    Zip plain = onePage(textObject("Font=\"3\" Size=\"10\"",
                                   "<ofd:TextCode X=\"10\" Y=\"30\" DeltaX=\"8\">XY</ofd:TextCode>"),
                        res);
    plain.add("Doc_0/Res/sub.ttf", font);
    QImage a, b;
    QCOMPARE(textOf(glyphsOf(mapped.bytes(), &a)), QString("AB"));
    QCOMPARE(textOf(glyphsOf(plain.bytes(), &b)), QString("XY"));
    // Two blank pages would be equal as well, so the comparison counts only once there is ink.
    QVERIFY(inkCount(a) > 100);
    QCOMPARE(a, b);
}

// Runs in which the counts of characters and glyphs differ. The page text must follow the TextCode
// and not the number of glyphs drawn.
void TestOfdText::glyphTransformSharedGlyph()
{
    // Three characters drawn by one glyph (a ligature) keep all three in
    // the text; one character drawn by two glyphs keeps one.
    const QByteArray font = fileBytes(kLiberation);
    if (font.isEmpty())
        QSKIP("Liberation Sans is not installed");
    QRawFont raw(font, 20);
    // Any three glyphs will do: X stands in for the ligature, Y and Z for the pair that draws one
    // character.
    const QVector<quint32> ids = raw.glyphIndexesForString("XYZ");
    const QString res = fonts("<ofd:Font ID=\"3\" FontName=\"Subset\"><ofd:FontFile>sub.ttf</ofd:FontFile></ofd:Font>");
    // The first run covers characters 0 to 2, "ffi", with one glyph; the second starts at
    // character 3, "Q", and gives it two. CodePosition counts characters, so the second run starts
    // at 3 although only one glyph came before it.
    Zip zip = onePage(textObject("Font=\"3\" Size=\"10\"",
                                 QString("<ofd:CGTransform CodePosition=\"0\" CodeCount=\"3\" GlyphCount=\"1\">"
                                         "<ofd:Glyphs>%1</ofd:Glyphs></ofd:CGTransform>"
                                         "<ofd:CGTransform CodePosition=\"3\" CodeCount=\"1\" GlyphCount=\"2\">"
                                         "<ofd:Glyphs>%2 %3</ofd:Glyphs></ofd:CGTransform>"
                                         "<ofd:TextCode X=\"10\" Y=\"30\">ffiQ</ofd:TextCode>")
                                     .arg(ids[0])
                                     .arg(ids[1])
                                     .arg(ids[2])),
                      res);
    zip.add("Doc_0/Res/sub.ttf", font);
    QImage image;
    QCOMPARE(textOf(glyphsOf(zip.bytes(), &image)), QString("ffiQ"));
    QVERIFY(inkCount(image) > 100);
}

void TestOfdText::brokenEmbeddedFontFallsBack()
{
    // A font file that is no font, and one that is missing: the text is
    // drawn with a substitute and reads the same.
    const QString res = fonts("<ofd:Font ID=\"3\" FontName=\"宋体\"><ofd:FontFile>bad.ttf</ofd:FontFile></ofd:Font>"
                              "<ofd:Font ID=\"4\" FontName=\"宋体\"><ofd:FontFile>absent.ttf</ofd:FontFile></ofd:Font>");
    // One object for each kind of failure, with baselines at 30 and 60 mm, so that the ink of each
    // can be counted in its own part of the page.
    Zip zip = onePage(textObject("Font=\"3\" Size=\"10\"", "<ofd:TextCode X=\"10\" Y=\"30\">中文</ofd:TextCode>") +
                          textObject("Font=\"4\" Size=\"10\"", "<ofd:TextCode X=\"10\" Y=\"60\">字体</ofd:TextCode>"),
                      res);
    // Only bad.ttf is put into the package; leaving out absent.ttf is what makes the second font
    // missing.
    zip.add("Doc_0/Res/bad.ttf", QByteArray("this is not a font file at all"));
    QImage image;
    QCOMPARE(textOf(glyphsOf(zip.bytes(), &image)), QString("中文字体"));
    // Cutting the page at 45 mm separates the two lines. Counting the whole page would hide one
    // font drawing nothing behind the ink of the other.
    QVERIFY(inkCount(image.copy(0, 0, px(100), px(45))) > 100);
    QVERIFY(inkCount(image.copy(0, px(45), px(100), px(55))) > 100);
}

void TestOfdText::syntheticBold()
{
    // 楷体 stands in with a face that has no bold: Weight 700 thickens it.
    const QString res = "<ofd:Fonts><ofd:Font ID=\"5\" FontName=\"楷体\"/></ofd:Fonts>";
    // Steps of 12 mm for 10 mm characters leave a gap, so thickened strokes do not run into the
    // next character and lose dark pixels to overlap.
    const QString code = "<ofd:TextCode X=\"10\" Y=\"30\" DeltaX=\"g 3 12\">永字八法</ofd:TextCode>";
    QImage regular, bold;
    glyphsOf(onePage(textObject("Font=\"5\" Size=\"10\"", code), res).bytes(), &regular);
    const QVector<Glyph> g = glyphsOf(onePage(textObject("Font=\"5\" Size=\"10\" Weight=\"700\"", code), res).bytes(), &bold);
    // Thickening must not add characters: a glyph painted more than once still counts once in the
    // text.
    QCOMPARE(textOf(g), QString("永字八法"));
    const int a = inkCount(regular), b = inkCount(bold);
    QVERIFY2(b > a * 1.15, qPrintable(QString("regular %1, bold %2 dark pixels").arg(a).arg(b)));
}

// A stroked TextObject's LineWidth is in the unit's space: 0.333 under a
// CTM of 0.3528 strokes as 0.1175 mm does with no CTM, not as 0.333 mm.
void TestOfdText::strokedTextWidthFollowsCtm()
{
    // Each arg() fills the lowest marker left, so the calls must come in the order size, extra
    // attributes, x, y. With Fill off, the ink depends on the line width alone once size and place
    // are equal.
    const QString unit = "<ofd:TextObject ID=\"10\" Boundary=\"0 0 100 100\" Font=\"1\" Size=\"%1\" %2 "
                         "Stroke=\"true\" Fill=\"false\"><ofd:StrokeColor Value=\"0 0 0\"/>"
                         "<ofd:TextCode X=\"%3\" Y=\"%4\">一二三</ofd:TextCode></ofd:TextObject>";
    const double k = 0.3528;
    // Gives -1 for a package that does not open, which the check that baked is above 0 turns into
    // a failure.
    auto ink = [&](const QString &object) {
        zel_document_s *doc = openPackage(m_dir, onePage(object, fonts()).bytes());
        if (!doc)
            return -1;
        // At zoom 6 the 0.1175 mm line is about 2.7 px wide and the 0.333 mm line about 7.5 px, so
        // the two widths differ clearly in dark pixels. At zoom 1 both would be close to a single
        // pixel.
        const int n = inkCount(zeltestRenderPage(doc, 1, 6.0f, 0.0f));
        zel_close_document(doc);
        return n;
    };
    // Size and position are divided by k so that the CTM brings them back to 20, 10 and 50 mm. The
    // characters then match those of the other two drawings, and only the line width can make a
    // difference.
    const int scaled = ink(unit.arg(20 / k).arg("CTM=\"0.3528 0 0 0.3528 0 0\" LineWidth=\"0.333\"")
                               .arg(10 / k).arg(50 / k));
    const int baked = ink(unit.arg(20).arg(QString("LineWidth=\"%1\"").arg(0.333 * k)).arg(10).arg(50));
    const int heavy = ink(unit.arg(20).arg("LineWidth=\"0.333\"").arg(10).arg(50));
    const QString counts = QString("scaled %1, same width unscaled %2, 0.333 mm %3").arg(scaled).arg(baked).arg(heavy);
    // The scaled drawing must come within a fifth of the one with the width already multiplied,
    // 0.333 * 0.3528 = 0.1175 mm. The next check rules out that the width hardly matters: the
    // unscaled 0.333 mm must leave over half as much ink again.
    QVERIFY2(baked > 0 && qAbs(scaled - baked) < baked / 5, qPrintable(counts));
    QVERIFY2(heavy > scaled * 3 / 2, qPrintable(counts));
}

// A filled glyph stroked again in the same drawing (its outline stroked as
// a path), at another place or size, is drawn exactly where and as large
// as it is drawn on a page of its own.
void TestOfdText::strokedGlyphUsedAgainAtItsPlaceAndSize()
{
    const QString unit = "<ofd:TextObject ID=\"%1\" Boundary=\"0 0 210 297\" Font=\"1\" Size=\"%2\" "
                         "Stroke=\"true\" LineWidth=\"0.4\"><ofd:StrokeColor Value=\"0 0 0\"/>"
                         "<ofd:TextCode X=\"%3\" Y=\"%4\">永</ofd:TextCode></ofd:TextObject>";
    struct Place {
        double size, x, y;
        QRect area; // page pixels at zoom 2, around the glyph alone
    };
    // The areas do not overlap, so each holds the ink of its own glyph even when all four are on
    // the page. A new place needs an area that keeps to this.
    const Place places[] = {
        {20, 10, 30, {0, 0, 300, 260}},     // first use
        {20, 60.37, 30, {400, 0, 300, 260}}, // the same size further on, off the pixel grid
        {10, 10, 70.61, {0, 420, 200, 200}}, // half the size
        {20, 110, 52.25, {760, 200, 300, 260}}, // and lower
    };
    // Opens a new document on every call, so a glyph drawn alone can't profit from an outline kept
    // by an earlier drawing.
    auto draw = [&](const QString &objects) {
        zel_document_s *doc = openPackage(m_dir, onePage(objects, fonts()).bytes());
        if (!doc)
            return QImage();
        const QImage image = zeltestRenderPage(doc, 1, 2.0f, 0.0f);
        zel_close_document(doc);
        return image;
    };
    // All four objects go on one page in array order, so the first glyph is the first use and the
    // later ones meet whatever the engine kept of it. Each gets an ID of its own, 10 to 13.
    QString all;
    for (int i = 0; i < 4; ++i)
        all += unit.arg(10 + i).arg(places[i].size).arg(places[i].x).arg(places[i].y);
    const QImage together = draw(all);
    QVERIFY(!together.isNull());
    for (int i = 0; i < 4; ++i) {
        const Place &p = places[i];
        const QImage alone = draw(unit.arg(10).arg(p.size).arg(p.x).arg(p.y));
        QVERIFY(!alone.isNull());
        // An area without ink would match another empty one, so a wrongly placed area has to fail
        // here.
        QVERIFY2(inkCount(alone.copy(p.area)) > 50, qPrintable(QString("glyph %1 left no ink in its area").arg(i + 1)));
        // The comparison is exact, with no tolerance: even a shift by part of a pixel changes the
        // edge pixels.
        QVERIFY2(together.copy(p.area) == alone.copy(p.area),
                 qPrintable(QString("glyph %1 (size %2 at %3, %4) drawn after the others differs from it drawn alone")
                                .arg(i + 1)
                                .arg(p.size)
                                .arg(p.x)
                                .arg(p.y)));
    }
}

void TestOfdText::hiddenTextLayer()
{
    // Scanned pages carry their recognised text neither filled nor stroked:
    // it is page text, but nothing of it shows.
    QImage image;
    const QVector<Glyph> g = glyphsOf(
        onePage(textObject("Font=\"1\" Size=\"10\" Fill=\"false\"", "<ofd:TextCode X=\"10\" Y=\"30\">扫描</ofd:TextCode>"),
                fonts())
            .bytes(),
        &image);
    // Besides checking the text, this shows that the document opened. Without it, a package that
    // failed to open would also have no ink and pass the next check.
    QCOMPARE(textOf(g), QString("扫描"));
    QCOMPARE(inkCount(image, 250), 0);
}

void TestOfdText::italic_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("text");
    // Liberation Sans has an italic face; the CJK sans face has none and is slanted.
    QTest::newRow("installed italic face") << "2" << "l";
    // A character that is a single upright stroke, so any slant shows directly as extra width.
    QTest::newRow("synthesised slant") << "1" << "丨";
}

void TestOfdText::italic()
{
    // An upright stroke leans once italic: its ink grows wider.
    QFETCH(QString, font);
    QFETCH(QString, text);
    const QString code = QString("<ofd:TextCode X=\"40\" Y=\"60\">%1</ofd:TextCode>").arg(text);
    QImage upright, slanted;
    glyphsOf(onePage(textObject(QString("Font=\"%1\" Size=\"30\"").arg(font), code), fonts()).bytes(), &upright);
    const QVector<Glyph> g = glyphsOf(
        onePage(textObject(QString("Font=\"%1\" Size=\"30\" Italic=\"true\"").arg(font), code), fonts()).bytes(),
        &slanted);
    QCOMPARE(textOf(g), text);
    const QRect a = inkBox(upright), b = inkBox(slanted);
    // At a size of 30 mm, or 113 px, the stroke is tall enough for its lean to widen the ink by
    // more than 15 px. The height check after it tells a slant from a glyph that merely grew.
    QVERIFY2(b.width() > a.width() + 15, qPrintable(QString("%1 -> %2 px wide").arg(a.width()).arg(b.width())));
    QVERIFY(qAbs(b.height() - a.height()) < 6);
}

void TestOfdText::textClip()
{
    // A red square seen through a text clip is red only where the text
    // has ink.
    const QString clipText = "<ofd:Text Font=\"1\" Size=\"30\" Boundary=\"0 0 100 100\">"
                             "<ofd:TextCode X=\"10\" Y=\"50\">田</ofd:TextCode></ofd:Text>";
    const QString clipped = QString("<ofd:PathObject ID=\"3\" Boundary=\"0 0 100 100\" Fill=\"true\" Stroke=\"false\">"
                                    "<ofd:FillColor Value=\"255 0 0\"/><ofd:Clips><ofd:Clip><ofd:Area>%1</ofd:Area>"
                                    "</ofd:Clip></ofd:Clips><ofd:AbbreviatedData>M 0 0 L 100 0 L 100 100 L 0 100 C"
                                    "</ofd:AbbreviatedData></ofd:PathObject>")
                                .arg(clipText);
    QImage through, reference;
    const QVector<Glyph> none = glyphsOf(onePage(clipped, fonts()).bytes(), &through);
    QVERIFY(none.isEmpty()); // a clip is not page text
    // The same character at the same size and place, drawn as ordinary text, serves as the map of
    // where red may appear.
    glyphsOf(onePage(textObject("Font=\"1\" Size=\"30\"", "<ofd:TextCode X=\"10\" Y=\"50\">田</ofd:TextCode>"),
                     fonts())
                 .bytes(),
             &reference);
    int red = 0, stray = 0;
    for (int y = 0; y < through.height(); y++)
        for (int x = 0; x < through.width(); x++) {
            const QRgb p = through.pixel(x, y);
            // Counts only nearly pure red. Edge pixels mix red with the white page, which raises
            // their green, so most of them fall out here.
            if (qRed(p) > 200 && qGreen(p) < 60) {
                red++;
                // Adds 1 when the pixel is light in the reference, which means red outside the
                // character.
                stray += qGray(reference.pixel(x, y)) > 200;
            }
        }
    QVERIFY2(red > 500, qPrintable(QString::number(red)));
    // Up to a fiftieth of the red may stray, to allow for edges: with 1000 red pixels fewer than
    // 20. The count checked before it keeps an empty drawing from passing with no strays.
    QVERIFY2(stray < red / 50, qPrintable(QString("%1 of %2 red pixels outside the glyph").arg(stray).arg(red)));
}

void TestOfdText::textInClipUnion()
{
    // A Clip of a square Area and a text Area shows both.
    const QString areas = "<ofd:Area><ofd:Path Boundary=\"0 0 20 20\"><ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 L 0 20 C"
                          "</ofd:AbbreviatedData></ofd:Path></ofd:Area>"
                          "<ofd:Area><ofd:Text Font=\"1\" Size=\"30\" Boundary=\"0 0 100 100\">"
                          "<ofd:TextCode X=\"40\" Y=\"80\">田</ofd:TextCode></ofd:Text></ofd:Area>";
    const QString clipped = QString("<ofd:PathObject ID=\"3\" Boundary=\"0 0 100 100\" Fill=\"true\" Stroke=\"false\">"
                                    "<ofd:FillColor Value=\"255 0 0\"/><ofd:Clips><ofd:Clip>%1</ofd:Clip></ofd:Clips>"
                                    "<ofd:AbbreviatedData>M 0 0 L 100 0 L 100 100 L 0 100 C</ofd:AbbreviatedData>"
                                    "</ofd:PathObject>")
                                .arg(areas);
    QImage image;
    glyphsOf(onePage(clipped, fonts()).bytes(), &image);
    // A point in the middle of the 20 mm square Area, which the text does not reach.
    QCOMPARE(image.pixel(px(10), px(10)), qRgb(255, 0, 0));
    int red = 0;
    // The window spans 35 to 80 mm across and 45 to 90 mm down, around the character set at 40,
    // 80. It leaves out the square, so red found here comes from the text Area.
    for (int y = px(45); y < px(90); y++)
        for (int x = px(35); x < px(80); x++)
            red += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 60;
    QVERIFY2(red > 500, qPrintable(QString::number(red)));
    // This point lies inside the red path but in neither Area. It would be red if the clip were
    // dropped when its Areas are of different kinds.
    QCOMPARE(image.pixel(px(30), px(30)), qRgb(255, 255, 255));
}

// The expected text need only be the start of the page's text, so a row may stop before the page
// ends.
void TestOfdText::sampleText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("expected"); // characters of the page's TextCodes, in file order
    // Non-embedded 仿宋/宋体/小标宋体 with HScale and bold.
    QTest::newRow("official document")
        << "ofdrw__n.ofd" << 1
        << QString::fromUtf8(
               "测试符路桥区卫生局文件路卫发〔2011〕76号关于同意张阿三同志辞职的批复区中医院：你院《关于给张阿三同志辞职"
               "的请示》（路中医发〔2011〕10号）收悉。张阿三，男，1978年2月出生，籍贯江西新建，2001年9月参加工作，本科"
               "学历，主治医师，系区中医院职工。该同志由于家庭、籍贯等原因，从2006年1月至今未到单位上班，期间院方曾多次"
               "与其联系，均被拒绝回院。2011年3月1日该同志向医院递交辞职报告，鉴于本人实际情况，根据《浙江省专业技术人员"
               "和管理人员辞职暂行办法》（浙人才〔1993〕73号）文件精神，经研究，同意张阿三同志辞职。— 1 —");
    // One embedded subset font, CGTransform on every text object.
    QTest::newRow("subset font with CGTransform")
        << "ofdrw__doc1File.ofd" << 2
        << QString::fromUtf8("23、知我意，感君怜，此情须问天。――《更漏子》24、东边日出西边雨，道是无晴却有晴。――《竹枝词》");
    // Eight embedded subset fonts; the watermark annotations are not page text.
    QTest::newRow("embedded fonts under watermarks")
        << "ofdrw__ano.ofd" << 1 << QString::fromUtf8("可信安全浏览器Web应用开发指南（常用手册）");
}

void TestOfdText::sampleText()
{
    QFETCH(QString, file);
    QFETCH(int, page);
    QFETCH(QString, expected);
    const QString path = MirvexTest::samplesDir() + "/" + file;
    if (!QFile::exists(path))
        QSKIP("samples not available");
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));
    zel_set_show_params(doc, 1.0f, 0.0f);
    bool ok = false;
    const QVector<Glyph> glyphs = pageGlyphs(doc, page, &ok);
    // Closed before the checks, because a failing QVERIFY returns at once and would leave the
    // document open. The glyphs are already in the vector.
    zel_close_document(doc);
    QVERIFY(ok);
    QString text = textOf(glyphs);
    // Spaces are taken out on both sides, so the comparison is about the characters and their
    // order and not about where a gap is read as a space.
    text.remove(' ');
    expected.remove(' ');
    QVERIFY2(text.startsWith(expected), qPrintable(text.left(expected.size() + 20)));
    // Reading order: each line's glyphs go left to right and lines go down.
    for (int i = 1; i < glyphs.size(); i++) {
        // Glyphs on either side of a line break are not compared, since a new line starts again at
        // the left. Half a pixel of backward movement is allowed within a line.
        if (glyphs[i].line == glyphs[i - 1].line)
            QVERIFY(glyphs[i].box.left() >= glyphs[i - 1].box.left() - 0.5);
    }
}

void TestOfdText::everySamplePageHasText()
{
    const QDir dir(MirvexTest::samplesDir());
    const QStringList files = dir.entryList({"*.ofd"}, QDir::Files);
    if (files.isEmpty())
        QSKIP("samples not available");
    for (const QString &file : files) {
        zel_document_s *doc = nullptr;
        QVERIFY2(zel_open_document(dir.filePath(file).toUtf8().constData(), &doc, 0) == 0, qPrintable(file));
        zel_set_show_params(doc, 1.0f, 0.0f);
        int total = 0;
        for (int p = 1; p <= zel_count_pages(doc); p++) {
            bool ok = false;
            // The sum runs over the whole document, so a page without text passes as long as
            // another page has some. Reading each page must still succeed, which ok reports.
            total += pageGlyphs(doc, p, &ok).size();
            QVERIFY2(ok, qPrintable(QString("%1 page %2").arg(file).arg(p)));
        }
        zel_close_document(doc);
        // The samples whose pages hold no TextCode at all.
        static const QStringList withoutText = {"ofdrw__h.ofd", "ofdrw__Page5.ofd", "xilou__path_AxialShd1.ofd"};
        if (!withoutText.contains(file))
            QVERIFY2(total > 0, qPrintable(file));
    }
}

void TestOfdText::textCallsCheckTheirHandles()
{
    // Starts as a non-null value that is never followed, so the check after the failed call can
    // see that the call itself set it to null.
    zel_text_s *text = reinterpret_cast<zel_text_s *>(1);
    QVERIFY(zel_page_load_text(nullptr, &text) != 0);
    QVERIFY(text == nullptr);
    QCOMPARE(zel_page_glyph_count(nullptr, nullptr), 0);
    QVERIFY(!zel_page_get_glyph(nullptr, nullptr, 0));
    // A real out-pointer goes in here, so the null handles alone must make the call fail.
    int c = 7;
    QVERIFY(zel_page_get_glyph_info(nullptr, nullptr, &c, nullptr, nullptr, nullptr, nullptr, nullptr) != 0);
    // Returns nothing to compare; the test is that the process survives the call.
    zel_page_free_text(nullptr, nullptr);

    zel_document_s *doc = openPackage(
        m_dir, onePage(textObject("Font=\"2\" Size=\"5\"", "<ofd:TextCode X=\"10\" Y=\"20\">AB</ofd:TextCode>"),
                       fonts())
                   .bytes());
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    QVERIFY(zel_page_load_text(page, nullptr) != 0);
    QCOMPARE(zel_page_load_text(page, &text), zel_result(0));
    QCOMPARE(zel_page_glyph_count(page, text), 2);
    // With two glyphs the valid indexes are 0 and 1, so -1 and 2 are the nearest values on either
    // side of the range.
    QVERIFY(!zel_page_get_glyph(page, text, -1));
    QVERIFY(!zel_page_get_glyph(page, text, 2));
    // Every out-pointer may be null.
    QCOMPARE(zel_page_get_glyph_info(page, zel_page_get_glyph(page, text, 1), nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr),
             zel_result(0));
    // Freed while the document is still open; the pointer is stale from here on, which is why it
    // is reset before the next load.
    zel_page_free_text(page, text);
    // A page outliving its document's close gets no text.
    zel_close_document(doc);
    text = nullptr;
    // The page is still held after the close, so the call gets a valid page and must notice the
    // closed document by itself.
    QCOMPARE(zel_page_load_text(page, &text), zel_result(ZEL_ERROR_CLOSED));
    QVERIFY(!text);
    // Closing the document did not release this page; the caller's own hold on it ends here.
    zel_drop_page(page);
}

void TestOfdText::hostileAttributes()
{
    // Numbers far out of range, not numbers, and runs that point nowhere:
    // the text is still read and drawn.
    const QString units =
        textObject("Font=\"2\" Size=\"5\" CharDirection=\"1e30\" ReadDirection=\"-7e20\" Weight=\"nan\" "
                   "HScale=\"inf\" Italic=\"maybe\"",
                   "<ofd:CGTransform CodePosition=\"1e40\" CodeCount=\"-5\" GlyphCount=\"1e12\">"
                   "<ofd:Glyphs>99999999 -3 x</ofd:Glyphs></ofd:CGTransform>"
                   "<ofd:TextCode X=\"10\" Y=\"20\" DeltaX=\"g -5 3 g 1e30 2 nan 4\" DeltaY=\"g\">ABC</ofd:TextCode>") +
        textObject("Font=\"999\" Size=\"-4\"", "<ofd:TextCode X=\"10\" Y=\"40\">D</ofd:TextCode>") +
        textObject("Font=\"2\" Size=\"1e38\"", "<ofd:TextCode X=\"1e38\" Y=\"-1e38\">E</ofd:TextCode>") +
        "<ofd:PathObject ID=\"5\" Boundary=\"0 0 100 100\" Fill=\"true\"><ofd:FillColor><ofd:GouraudShd>"
        "<ofd:Point X=\"inf\" Y=\"0\"/><ofd:Point X=\"1\" Y=\"0\"/><ofd:Point X=\"0\" Y=\"1\"/>"
        "</ofd:GouraudShd></ofd:FillColor><ofd:AbbreviatedData>M 0 0 L 10 0 L 0 10 C</ofd:AbbreviatedData>"
        "</ofd:PathObject>";
    QImage image;
    const QString text = textOf(glyphsOf(onePage(units, fonts()).bytes(), &image));
    // Only the first object's text is required. What becomes of D, with its negative size, and E,
    // placed far off the page, is left open.
    QVERIFY2(text.startsWith("ABC"), qPrintable(text));
    QVERIFY(inkCount(image) > 0);
}

// Creates the application object that QRawFont needs before the tests run.
QTEST_MAIN(TestOfdText)
#include "tst_ofdtext.moc"
