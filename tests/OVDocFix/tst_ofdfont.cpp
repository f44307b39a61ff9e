// Fonts: which installed font stands in for the names real documents use
// without embedding them (on a machine with fonts-noto-cjk,
// fonts-arphic-ukai, fonts-arphic-uming and fonts-liberation), the
// document's font list, and adding a font file.
#include "ofdtexttest.h"
#include "zigzagfont.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace OfdTest;
using namespace OfdTextTest;

class TestOfdFont : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void substitutes_data();
    void substitutes();
    void substituteArguments();
    void fontList();
    void fontListOfSamples_data();
    void fontListOfSamples();
    void addFontFile();
    void restartEngine();
    void pageFontsWithTheSameId();
    void glyphsBelowTheFontBox_data();
    void glyphsBelowTheFontBox();
    void glyphFeetOfSample();

private:
    QTemporaryDir m_dir;
};

void TestOfdFont::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

void TestOfdFont::substitutes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("file"); // installed file that must stand in

    const QString song = "NotoSerifCJK-Regular.ttc", songBold = "NotoSerifCJK-Bold.ttc";
    const QString hei = "NotoSansCJK-Regular.ttc", kai = "ukai.ttc", ming = "uming.ttc";
    QTest::newRow("宋体") << "宋体" << false << false << song;
    QTest::newRow("SimSun") << "SimSun" << false << false << song;
    QTest::newRow("新宋体") << "新宋体" << false << false << song;
    QTest::newRow("宋体 bold") << "宋体" << true << false << songBold;
    QTest::newRow("黑体") << "黑体" << false << false << hei;
    QTest::newRow("SimHei") << "SimHei" << false << false << hei;
    QTest::newRow("微软雅黑") << "微软雅黑" << false << false << hei;
    QTest::newRow("楷体") << "楷体" << false << false << kai;
    QTest::newRow("KaiTi") << "KaiTi" << false << false << kai;
    QTest::newRow("KaiTi_GB2312") << "KaiTi_GB2312" << false << false << kai;
    QTest::newRow("楷体_GB2312") << "楷体_GB2312" << false << false << kai;
    QTest::newRow("仿宋") << "仿宋" << false << false << ming;
    QTest::newRow("仿宋_GB2312") << "仿宋_GB2312" << false << false << ming;
    QTest::newRow("FangSong") << "FangSong" << false << false << ming;
    // A heavy song for titles: the bold serif face.
    QTest::newRow("小标宋体") << "小标宋体" << false << false << songBold;
    QTest::newRow("方正小标宋简体") << "方正小标宋简体" << false << false << songBold;
    QTest::newRow("Courier New") << "Courier New" << false << false << "LiberationMono-Regular.ttf";
    QTest::newRow("Times New Roman") << "Times New Roman" << false << false << "LiberationSerif-Regular.ttf";
    QTest::newRow("Times New Roman bold") << "Times New Roman" << true << false << "LiberationSerif-Bold.ttf";
    QTest::newRow("Arial") << "Arial" << false << false << "LiberationSans-Regular.ttf";
    QTest::newRow("Arial italic") << "Arial" << false << true << "LiberationSans-Italic.ttf";
    QTest::newRow("ArialMT") << "ArialMT" << false << false << "LiberationSans-Regular.ttf";
    // An installed family is used as it is.
    QTest::newRow("installed family") << "Liberation Serif" << false << false << "LiberationSerif-Regular.ttf";
    // Names that say nothing of their look read best as song.
    QTest::newRow("unknown name") << "Foundry Display 3" << false << false << song;
    QTest::newRow("empty name") << "" << false << false << song;
}

void TestOfdFont::substitutes()
{
    QFETCH(QString, name);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, file);
    char *path = nullptr;
    int index = -1;
    QCOMPARE(zel_font_find_substitute(name.toUtf8().constData(), bold, italic, &path, &index), zel_result(0));
    const QString found = QString::fromUtf8(path);
    zel_free(path);
    QCOMPARE(QFileInfo(found).fileName(), file);
    QVERIFY(QFile::exists(found));
    QVERIFY(index >= 0);
}

void TestOfdFont::substituteArguments()
{
    char *path = reinterpret_cast<char *>(1);
    QVERIFY(zel_font_find_substitute(nullptr, 0, 0, &path, nullptr) != 0);
    QVERIFY(path == nullptr);
    QVERIFY(zel_font_find_substitute("宋体", 0, 0, nullptr, nullptr) != 0);
}

void TestOfdFont::fontList()
{
    const QString res = "<ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\" FamilyName=\"宋体\"/>"
                        "<ofd:Font ID=\"2\" FontName=\"ABCDEF+Subset\" FamilyName=\"Subset\" Charset=\"prc\">"
                        "<ofd:FontFile>sub.ttf</ofd:FontFile></ofd:Font>"
                        "<ofd:Font ID=\"3\" FontName=\"Cff\"><ofd:FontFile>face.dat</ofd:FontFile></ofd:Font>"
                        "</ofd:Fonts>";
    Zip zip = onePage(QString(), res);
    zip.add("Doc_0/Res/sub.ttf", QByteArray("\0\1\0\0rest", 8));
    zip.add("Doc_0/Res/face.dat", QByteArray("\1\0\4\2rest", 8));
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    QStringList rows;
    for (zel_font_s *f = zel_font_get_font(doc); f; f = zel_font_next(doc, f))
        rows << QString::fromUtf8(zel_font_get_name(doc, f)) + "|" + QString::fromUtf8(zel_font_get_family(doc, f)) +
                    "|" + QString::fromUtf8(zel_font_get_charset(doc, f)) + "|" +
                    QString::fromUtf8(zel_font_get_type(doc, f));
    QCOMPARE(rows, QStringList({"宋体|宋体|unicode|System", "ABCDEF+Subset|Subset|prc|TrueType", "Cff|Cff|unicode|CFF"}));
    // Asking again gives the same list; null handles give nothing.
    zel_font_s *first = zel_font_get_font(doc);
    QVERIFY(first);
    QCOMPARE(QString::fromUtf8(zel_font_get_name(doc, first)), QString("宋体"));
    QVERIFY(!zel_font_next(doc, nullptr));
    QVERIFY(!zel_font_get_name(doc, nullptr));
    QVERIFY(!zel_font_get_name(nullptr, first));
    QVERIFY(!zel_font_get_font(nullptr));
    zel_close_document(doc);

    zel_document_s *empty = openPackage(m_dir, onePage(QString()).bytes());
    QVERIFY(empty);
    QVERIFY(!zel_font_get_font(empty));
    zel_close_document(empty);
}

void TestOfdFont::fontListOfSamples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("font"); // a font the list must hold: name|type
    QTest::newRow("invoice without embedded fonts") << "ofdrw__999.ofd" << "楷体|System";
    QTest::newRow("subset TrueType") << "ofdrw__doc1File.ofd" << "|TrueType";
    QTest::newRow("pdfTeX fonts") << "libtasn1.pdf" << "|Type1";
}

void TestOfdFont::fontListOfSamples()
{
    QFETCH(QString, file);
    QFETCH(QString, font);
    const QString path = MirvexTest::samplesDir() + "/" + file;
    if (!QFile::exists(path))
        QSKIP("samples not available");
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));
    const QString name = font.section('|', 0, 0), type = font.section('|', 1);
    bool found = false;
    int count = 0;
    for (zel_font_s *f = zel_font_get_font(doc); f && count < 10000; f = zel_font_next(doc, f), count++) {
        const bool nameMatches = name.isEmpty() || QString::fromUtf8(zel_font_get_name(doc, f)) == name;
        found = found || (nameMatches && QString::fromUtf8(zel_font_get_type(doc, f)) == type);
        QVERIFY(zel_font_get_family(doc, f) && zel_font_get_charset(doc, f));
    }
    zel_close_document(doc);
    QVERIFY(count > 0);
    QVERIFY2(found, qPrintable(font));
}

// A font file added to a document becomes one of its Font resources, is
// listed like the others, and reaches the file with the next save; the
// same file twice is the same resource.
void TestOfdFont::addFontFile()
{
    char *installed = nullptr;
    if (zel_font_find_substitute("Arial", 0, 0, &installed, nullptr) != 0)
        QSKIP("no installed Latin font to add");
    QFile file(QString::fromUtf8(installed));
    zel_free(installed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray face = file.readAll();

    const QString path = m_dir.filePath("add-font.ofd");
    QVERIFY(writeFile(path, onePage(QString()).bytes()));
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));
    QVERIFY(!zel_font_get_font(doc));

    const int id = zel_add_font_res(doc, "../../outside/face.ttf", face.constData(), face.size());
    // IDs above MaxUnitID (9999) are free.
    QCOMPARE(id, 10000);
    // The same name with the same bytes is the resource already there; the
    // same name with other bytes is another one.
    QCOMPARE(zel_add_font_res(doc, "face.ttf", face.constData(), face.size()), id);
    const QByteArray other = QByteArray(face).append('\0');
    const int second = zel_add_font_res(doc, "face.ttf", other.constData(), other.size());
    QVERIFY(second > 0 && second != id);
    // Bytes that are no font are refused with the reason.
    QCOMPARE(zel_add_font_res(doc, "junk.ttf", "not a font", 10), 0);
    QCOMPARE(zel_get_last_error(doc), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_add_font_res(nullptr, "face.ttf", face.constData(), face.size()), 0);
    QCOMPARE(zel_add_font_res(doc, "face.ttf", nullptr, 4), 0);
    QCOMPARE(zel_add_font_res(doc, "face.ttf", face.constData(), 0), 0);

    zel_font_s *font = zel_font_get_font(doc);
    QVERIFY(font);
    QCOMPARE(QString(zel_font_get_type(doc, font)), QString("TrueType"));
    QVERIFY(!QString(zel_font_get_name(doc, font)).isEmpty());
    const QString saved = m_dir.filePath("add-font-saved.ofd");
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), zel_result(0));
    zel_close_document(doc);

    // The file holds the font under its last name part only, inside the
    // document's folder: each added file in a folder of its own below the
    // base of the document's one DocumentRes, which lists both resources
    // after reopening.
    QStringList names;
    for (const StoredEntry &e : storedEntries(MirvexTest::readFile(saved)))
        names << QString::fromUtf8(e.name);
    QVERIFY2(names.contains("Doc_0/Res/Added_1/face.ttf") && names.contains("Doc_0/Res/Added_2/face.ttf") &&
                 names.contains("Doc_0/DocumentRes.xml") && names.filter("DocumentRes").size() == 1,
             qPrintable(names.join(' ')));
    QVERIFY2(!names.filter("outside").size(), qPrintable(names.join(' ')));
    QCOMPARE(zel_open_document(saved.toUtf8().constData(), &doc, 0), zel_result(0));
    int listed = 0;
    for (zel_font_s *f = zel_font_get_font(doc); f; f = zel_font_next(doc, f))
        ++listed;
    QCOMPARE(listed, 2);
    QCOMPARE(zel_add_font_res(doc, "face.ttf", face.constData(), face.size()), id);
    zel_close_document(doc);
}

void TestOfdFont::restartEngine()
{
    // Substitutes are shared by all documents and released when the engine
    // stops; a restarted engine loads them again.
    const QByteArray bytes =
        onePage(textObject("Font=\"1\" Size=\"10\"", "<ofd:TextCode X=\"10\" Y=\"30\">中文</ofd:TextCode>"), fonts())
            .bytes();
    for (int round = 0; round < 2; round++) {
        zel_library_init(1, 0);
        zel_document_s *doc = openPackage(m_dir, bytes);
        QVERIFY(doc);
        QCOMPARE(textOf(pageGlyphs(doc, 1)), QString("中文"));
        QVERIFY(inkCount(zeltestRenderPage(doc, 1, 1.0f, 0.0f)) > 100);
        zel_close_document(doc);
        zel_library_release();
    }
    // A document open while the engine stops keeps its fonts.
    zel_library_init(1, 0);
    zel_document_s *doc = openPackage(m_dir, bytes);
    QVERIFY(doc);
    QVERIFY(inkCount(zeltestRenderPage(doc, 1, 1.0f, 0.0f)) > 100);
    zel_library_release();
    zel_library_init(1, 0);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    zel_pixmap *pix = nullptr;
    QCOMPARE(zel_page_get_custom_pixmap(page, &pix, 0, 0, px(100), px(100), 2.0f, 0.0f), zel_result(0));
    zel_drop_pixmap(doc, pix);
    zel_drop_page(page);
    zel_close_document(doc);
    zel_library_init(1, 0);
}

void TestOfdFont::pageFontsWithTheSameId()
{
    // Two pages whose own resource files give ID 7 to different fonts.
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 100 100", 2));
    zip.add("Doc_0/DocumentRes.xml", resXml(QString()));
    const QString text = textObject("Font=\"7\" Size=\"10\"", "<ofd:TextCode X=\"10\" Y=\"20\">ii</ofd:TextCode>");
    for (int i = 0; i < 2; i++) {
        zip.add(QString("Doc_0/Pages/Page_%1/Res.xml").arg(i),
                resXml(QString("<ofd:Fonts><ofd:Font ID=\"7\" FontName=\"%1\"/></ofd:Fonts>")
                           .arg(i ? "Courier New" : "Arial")));
        zip.add(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i),
                pageXml(QString("<ofd:Layer ID=\"2\">%1</ofd:Layer>").arg(text), "<ofd:PageRes>Res.xml</ofd:PageRes>"));
    }
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    const QVector<Glyph> sans = pageGlyphs(doc, 1), mono = pageGlyphs(doc, 2);
    zel_close_document(doc);
    QCOMPARE(sans.size(), 2);
    QCOMPARE(mono.size(), 2);
    // "i" is narrow in Arial and 0.6 em in Courier New.
    const double em = px(10);
    QVERIFY2(sans[1].box.left() - sans[0].box.left() < 0.3 * em, qPrintable(QString::number(sans[1].box.left() - sans[0].box.left())));
    QVERIFY2(qAbs(mono[1].box.left() - mono[0].box.left() - 0.6 * em) < 1, qPrintable(QString::number(mono[1].box.left() - mono[0].box.left())));
}

void TestOfdFont::glyphsBelowTheFontBox_data()
{
    QTest::addColumn<int>("headYMin");
    QTest::addColumn<int>("glyphYMin");
    QTest::addColumn<int>("emptyBefore");
    QTest::addColumn<bool>("shortOffsets");
    QTest::newRow("head box ends at the baseline, glyph 0.3 em below") << 0 << -300 << 0 << false;
    QTest::newRow("head box ends 0.1 em below, glyph 0.3 em below") << -100 << -300 << 0 << false;
    QTest::newRow("head box holds the glyph") << -300 << -300 << 0 << false;
    QTest::newRow("glyph standing above the baseline") << 0 << 200 << 0 << false;
    // Subsets: runs of empty glyphs are passed over a word at a time.
    for (int empty : {1, 3, 6, 8, 1001}) {
        for (bool shortOffsets : {false, true})
            QTest::addRow("after %d empty glyphs, %s offsets", empty, shortOffsets ? "2-byte" : "4-byte")
                << 0 << -300 << empty << shortOffsets;
    }
}

// A text's picture is clipped to its Boundary, and text is bounded by its
// font's box: a head table whose box ends above the glyphs' feet must not
// cut them off.  The glyph is a box from (0, glyphYMin) to (0.8, 0.7) em
// at 20 mm, its baseline at 30 mm, well inside a Boundary down to 50 mm.
void TestOfdFont::glyphsBelowTheFontBox()
{
    QFETCH(int, headYMin);
    QFETCH(int, glyphYMin);
    QFETCH(int, emptyBefore);
    QFETCH(bool, shortOffsets);
    const QString cg = QString("<ofd:CGTransform CodePosition=\"0\" CodeCount=\"1\" GlyphCount=\"1\">"
                               "<ofd:Glyphs>%1</ofd:Glyphs></ofd:CGTransform>")
                           .arg(1 + emptyBefore);
    Zip zip = onePage("<ofd:TextObject ID=\"10\" Boundary=\"10 10 80 40\" Font=\"3\" Size=\"20\">"
                      "<ofd:TextCode X=\"10\" Y=\"20\">A</ofd:TextCode>" + cg + "</ofd:TextObject>",
                      fonts("<ofd:Font ID=\"3\" FontName=\"Bar\"><ofd:FontFile>bar.ttf</ofd:FontFile></ofd:Font>"));
    zip.add("Doc_0/Res/bar.ttf", ZigZagFont::fontOf(ZigZagFont::bar(glyphYMin, 700), 4, headYMin, emptyBefore, shortOffsets));
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    zel_close_document(doc);
    const QRect ink = inkBox(image);
    const QRect glyph(QPoint(px(20), px(30 - 14)), QPoint(px(36), px(30 - 0.02 * glyphYMin)));
    const auto where = [&] {
        return QString("glyph ink %1,%2 - %3,%4, the glyph's outline %5,%6 - %7,%8 (pixels)")
            .arg(ink.left()).arg(ink.top()).arg(ink.right() + 1).arg(ink.bottom() + 1)
            .arg(glyph.left()).arg(glyph.top()).arg(glyph.right()).arg(glyph.bottom());
    };
    QVERIFY2(qAbs(ink.bottom() + 1 - glyph.bottom()) <= 1, qPrintable(where()));
    QVERIFY2(qAbs(ink.top() - glyph.top()) <= 1, qPrintable(where()));
    QVERIFY2(qAbs(ink.left() - glyph.left()) <= 1 && qAbs(ink.right() + 1 - glyph.right()) <= 1,
             qPrintable(where()));
}

// easyofdjava's KaiTi.ttf says its glyphs end at the baseline (its head
// box is 0,0 - 256,256 per 256 em) while they reach 32 units below it:
// the red line of page 1 (Size 5 mm, baseline at 50 mm, Boundary down to
// 50.79 mm) must be drawn down to its glyphs' feet, 0.625 mm below the
// baseline.
void TestOfdFont::glyphFeetOfSample()
{
    const QString path = MirvexTest::samplesDir() + "/easyofdjava__FontGlyphsBase.ofd";
    if (!QFileInfo::exists(path))
        QSKIP("the sample documents ($MIRVEX_SAMPLES) are absent");
    zel_document_s *doc = openOfdFile(path);
    QVERIFY2(doc, qPrintable(path));
    const float zoom = 3.125f;
    const QImage image = zeltestRenderPage(doc, 1, zoom, 0.0f);
    zel_close_document(doc);
    const double perMm = zoom * 96.0 / 25.4;
    // The red line's Boundary: 20 - 191.45 mm across, 45.77 - 50.79 mm down.
    int lowest = -1;
    for (int y = int(45.77 * perMm); y < qMin(image.height(), int(50.79 * perMm) + 1); y++)
        for (int x = int(20 * perMm); x < qMin(image.width(), int(191.45 * perMm)); x++) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 100 && qBlue(p) < 100)
                lowest = y;
        }
    const double feet = (50 + 5.0 * 32 / 256) * perMm;
    QVERIFY2(lowest + 1 >= feet - 1,
             qPrintable(QString("%1 page 1: the red line's ink ends at pixel row %2, its glyphs' feet at %3")
                            .arg(path).arg(lowest + 1).arg(feet, 0, 'f', 1)));
}

QTEST_MAIN(TestOfdFont)
#include "tst_ofdfont.moc"
