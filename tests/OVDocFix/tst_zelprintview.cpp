// Every page of the samples printed at 150 and 300 dpi gives the page
// view's picture at the same scale (printviewtest.h; 600 dpi is
// tst_zelprintview600), and so does a made-up page whose glyphs reach
// below their font's box.
#include "ofdtestpackage.h"
#include "printviewtest.h"

#include <QTemporaryDir>

class TestZelPrintView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void printEqualsView_data() { PrintViewTest::addRows({150, 300}); }
    void printEqualsView();
    void tilesEqualView_data();
    void tilesEqualView();
    void glyphFeetBelowTheirFontBox_data();
    void glyphFeetBelowTheirFontBox();

private:
    QTemporaryDir m_dir;
};

void TestZelPrintView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

void TestZelPrintView::printEqualsView()
{
    if (!QDir(MirvexTest::samplesDir()).exists())
        QSKIP("no sample documents (set MIRVEX_SAMPLES)");
    QFETCH(QString, path);
    QFETCH(int, dpi);
    QFETCH(int, first);
    QFETCH(int, last);
    PrintViewTest::comparePages(path, dpi, first, last);
}

// A page the reader prints in tiles (a large page, or a tile of each sheet)
// gives in each the view's picture of that tile: tiles whose edges fall
// inside device pixels, so that an offset or a rounding of the tile's
// place shows, all replayed from the one recording of the page (the
// view's pictures drawn between them).
void TestZelPrintView::tilesEqualView_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("page");
    QTest::addColumn<float>("edge");
    QTest::newRow("easyofdjava__FontGlyphsBase.ofd page 1, tiles across its red line")
        << QString(PrintViewTest::kGlyphFeetSample) << 1 << 150.3f;
    QTest::newRow("valgrind_manual.pdf page 2") << QStringLiteral("valgrind_manual.pdf") << 2 << 333.7f;
}

void TestZelPrintView::tilesEqualView()
{
    QFETCH(QString, name);
    QFETCH(int, page);
    QFETCH(float, edge);
    const QString path = QDir(MirvexTest::samplesDir()).filePath(name);
    if (!QFileInfo::exists(path))
        QSKIP(qPrintable(name + " is not among the samples"));
    zel_document_s *doc = nullptr;
    QVERIFY2(zel_open_document(path.toUtf8().constData(), &doc, 0) == 0, qPrintable(name + ": cannot open"));
    int32_t box[4] = {0, 0, 0, 0};
    QCOMPARE(zel_document_get_page_box(doc, page, 0, box), zel_result(0));
    QVector<QRectF> tiles;
    for (float y = float(box[1]); y < float(box[3]); y += edge) {
        for (float x = float(box[0]); x < float(box[2]); x += edge)
            tiles.append(QRectF(QPointF(x, y), QPointF(std::min(x + edge, float(box[2])), std::min(y + edge, float(box[3])))));
    }
    QString failures;
    const int recordings = zel_get_print_recordings_for_test();
    for (int i = 0; i < tiles.size(); ++i) {
        const QRectF &t = tiles.at(i);
        const float tile[4] = {float(t.left()), float(t.top()), float(t.right()), float(t.bottom())};
        const int bits = (i + 1 < tiles.size() ? ZEL_PRINT_TILES_FOLLOW : 0) | (i > 0 ? ZEL_PRINT_FURTHER_TILE : 0);
        failures += PrintViewTest::compareArea(doc, page, tile, 300,
                                               QStringLiteral("%1 page %2, tile at %3, %4, 300 dpi")
                                                   .arg(name).arg(page).arg(t.left()).arg(t.top()),
                                               bits);
    }
    const int read = zel_get_print_recordings_for_test() - recordings;
    zel_close_document(doc);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.trimmed()));
    QVERIFY2(read == 1, qPrintable(QStringLiteral("%1 page %2 read %3 times for %4 tiles").arg(name).arg(page).arg(read).arg(tiles.size())));
}

// Text in a font whose glyphs reach below the box the font declares:
// fonts/low-feet.otf (CFF outlines, which the TrueType box mend leaves
// alone) draws a bar from 0.06 em below the baseline, its box ending at
// the baseline.  At 5 mm that is 0.85 pt: within the point a list in the
// page's space spares past a glyph's box when a clip is narrowed to what
// it holds, several pixels past the one a list in device pixels would
// spare.  The print must give the view's picture and reach the bars' feet.
void TestZelPrintView::glyphFeetBelowTheirFontBox_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("CFF font, glyphs 0.85 pt below its box, at 300 dpi") << 300;
    QTest::newRow("CFF font, glyphs 0.85 pt below its box, at 600 dpi") << 600;
}

void TestZelPrintView::glyphFeetBelowTheirFontBox()
{
    QFETCH(int, dpi);
    const QByteArray font = MirvexTest::readFile(QStringLiteral(MIRVEX_SOURCE_DIR "/tests/OVDocFix/fonts/low-feet.otf"));
    QVERIFY2(!font.isEmpty(), "tests/OVDocFix/fonts/low-feet.otf is missing");
    // Four lines of 15 bars (1 em each, 5 mm), baselines at 17, 32, 47 and
    // 62 mm, their Boundaries 3 mm below each baseline.
    const double size = 5, feet = 0.06 * size;
    QString units;
    QList<double> baselines;
    for (int line = 0; line < 4; ++line) {
        const double top = 10 + 15 * line;
        baselines << top + 7;
        units += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"5 %2 90 10\" Font=\"3\" Size=\"%3\">"
                                "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"7\" DeltaX=\"g 14 %3\">"
                                "AAAAAAAAAAAAAAA</ofd:TextCode></ofd:TextObject>")
                     .arg(10 + line)
                     .arg(top)
                     .arg(size);
    }
    OfdTest::Zip zip = OfdTest::onePage(
        units, "<ofd:Fonts><ofd:Font ID=\"3\" FontName=\"LowFeet\"><ofd:FontFile>low-feet.otf</ofd:FontFile>"
               "</ofd:Font></ofd:Fonts>");
    zip.add("Doc_0/Res/low-feet.otf", font);
    const QString path = m_dir.filePath("low-feet.ofd");
    QVERIFY(MirvexTest::writeFile(path, zip.bytes()));
    zel_document_s *doc = nullptr;
    QVERIFY2(zel_open_document(QFile::encodeName(path).constData(), &doc, 0) == 0, "the package does not open");
    int32_t box[4] = {0, 0, 0, 0};
    QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), zel_result(0));
    const float area[4] = {float(box[0]), float(box[1]), float(box[2]), float(box[3])};
    const QString what = QStringLiteral("the page at %1 dpi").arg(dpi);
    const QString failure = PrintViewTest::compareArea(doc, 1, area, dpi, what);
    // The print reaches the bars' feet: the column through the middle of
    // each line's first bar is dark down to its feet.
    zel_pixmap *printed = zel_print_get_page_pixmap(doc, 1, 0, area, PrintViewTest::kPrintAll, float(dpi) / 96.0f,
                                                    nullptr, 0, float(dpi), float(dpi));
    QVERIFY2(printed, "the print failed");
    const double perMm = dpi / 25.4;
    const int w = zel_pixmap_get_width(printed), h = zel_pixmap_get_height(printed);
    const unsigned char *data = zel_pixmap_get_data(printed);
    const int x = int((5 + 0.5 * size) * perMm);
    QString cut;
    for (double baseline : baselines) {
        int lowest = -1;
        for (int y = int((baseline - 0.7 * size) * perMm); y < std::min(h, int((baseline + 3) * perMm)); ++y) {
            if (data[(size_t(y) * size_t(w) + size_t(x)) * 4] < 128)
                lowest = y;
        }
        const double foot = (baseline + feet) * perMm;
        if (lowest + 1 < foot - 1)
            cut += QStringLiteral("the printed bar of the line at %1 mm ends at pixel row %2, its feet at %3 "
                                  "(its font's box at %4)\n")
                       .arg(baseline).arg(lowest + 1).arg(foot, 0, 'f', 1).arg(baseline * perMm, 0, 'f', 1);
    }
    zel_drop_pixmap(doc, printed);
    zel_close_document(doc);
    QVERIFY2(failure.isEmpty() && cut.isEmpty(), qPrintable((failure + cut).trimmed()));
}

QTEST_GUILESS_MAIN(TestZelPrintView)
#include "tst_zelprintview.moc"
