// Every page of the samples printed at 150 and 300 dpi gives the page
// view's picture at the same scale (printviewtest.h; 600 dpi is
// tst_zelprintview600).
#include "printviewtest.h"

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
};

void TestZelPrintView::initTestCase()
{
    if (!QDir(MirvexTest::samplesDir()).exists())
        QSKIP("no sample documents (set MIRVEX_SAMPLES)");
    zel_library_init(1, 0);
}

void TestZelPrintView::printEqualsView()
{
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

QTEST_GUILESS_MAIN(TestZelPrintView)
#include "tst_zelprintview.moc"
