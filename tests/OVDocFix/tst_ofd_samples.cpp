// Real OFD files through the engine: each sample opens, has the page count
// and first page size that its XML gives (PhysicalBox of the page's Area,
// else of the document's PageArea, in page pixels), and every page renders.
// Samples whose first page carries graphics or images must show ink.
#include "zeltestpdf.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <atomic>
#include <thread>

class TestOfdSamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void opensAndRenders_data();
    void opensAndRenders();
    void everySampleIsListed();
    void samplesOnSeveralThreads();
};

namespace {
struct Expected {
    const char *name;
    int pages;
    int width, height; // first page, page pixels
    bool ink;          // page 1 has graphics or images (text comes later)
};

// Counted from each package's Document.xml and page Content.xml.
const Expected kSamples[] = {
    {"easyofdjava__FontGlyphsBase.ofd", 1, 794, 1123, false},
    {"ofdrw__1.ofd", 1, 794, 529, true},
    {"ofdrw__999.ofd", 5, 794, 529, true},
    {"ofdrw__AddAttachment.ofd", 1, 794, 1123, false},
    {"ofdrw__AddWatermarkAnnot.ofd", 6, 794, 1123, false},
    {"ofdrw__DigitalSign.ofd", 1, 794, 1123, false},
    {"ofdrw__Page5.ofd", 5, 794, 1123, false},
    {"ofdrw__SignScaleError.ofd", 1, 794, 529, true},
    {"ofdrw__ano.ofd", 3, 794, 1123, false},
    {"ofdrw__areaholder_fields.ofd", 1, 794, 1123, true},
    {"ofdrw__chineseDir.ofd", 1, 794, 1123, false},
    {"ofdrw__ctm_rotate.ofd", 1, 113, 76, false},
    {"ofdrw__doc1File.ofd", 11, 793, 1121, false},
    {"ofdrw__draw_param_ref.ofd", 5, 794, 529, true},
    {"ofdrw__h.ofd", 5, 794, 1123, false},
    {"ofdrw__hello-integrity.ofd", 2, 794, 1123, false},
    {"ofdrw__n.ofd", 2, 794, 1123, false},
    {"ofdrw__rotate.ofd", 1, 189, 189, true},
    {"ofdrw__signout.ofd", 1, 794, 1123, true},
    {"ofdrw__testImageNotFound.ofd", 2, 1383, 983, true},
    {"ofdrw__transparent-text-watermarks.ofd", 1, 794, 1123, false},
    {"xilou__path_AxialShd1.ofd", 1, 794, 1123, false},
    {"zc310__helloworld-shadings.ofd", 2, 794, 1123, false},
};
} // namespace

void TestOfdSamples::initTestCase()
{
    if (!QDir(MirvexTest::samplesDir()).exists())
        QSKIP("no sample documents (set MIRVEX_SAMPLES)");
    zel_library_init(1, 0);
}

void TestOfdSamples::opensAndRenders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("ink");
    for (const Expected &e : kSamples)
        QTest::newRow(e.name) << QDir(MirvexTest::samplesDir()).filePath(e.name) << e.pages
                              << QSize(e.width, e.height) << e.ink;
}

void TestOfdSamples::opensAndRenders()
{
    QFETCH(QString, path);
    QFETCH(int, pages);
    QFETCH(QSize, size);
    QFETCH(bool, ink);
    if (!QFileInfo::exists(path))
        QSKIP("sample not present");
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));
    zel_set_show_params(doc, 1.0f, 0.0f);
    QCOMPARE(zel_document_get_format(doc), int(ZEL_FORMAT_OFD));
    QCOMPARE(zel_get_document_count(doc), 1);
    QCOMPARE(zel_count_pages(doc), pages);
    for (int n = 1; n <= pages; n++) {
        int32_t box[4] = {0, 0, 0, 0};
        QCOMPARE(zel_document_get_page_box(doc, n, 0, box), zel_result(0));
        const QImage image = zeltestRenderPage(doc, n, 1.0f, 0.0f);
        QVERIFY2(!image.isNull(), qPrintable(QString("page %1").arg(n)));
        QCOMPARE(image.size(), QSize(box[2] - box[0], box[3] - box[1]));
        if (n == 1) {
            QCOMPARE(image.size(), size);
            bool seen = false;
            for (int y = 0; y < image.height() && !seen; y++)
                for (int x = 0; x < image.width() && !seen; x++)
                    seen = (image.pixel(x, y) & 0xffffff) != 0xffffff;
            if (ink)
                QVERIFY2(seen, "page 1 shows nothing");
        }
    }
    zel_close_document(doc);
}

void TestOfdSamples::everySampleIsListed()
{
    // A sample added to the folder without an entry above is untested.
    QStringList known;
    for (const Expected &e : kSamples)
        known << e.name;
    for (const QString &name : QDir(MirvexTest::samplesDir()).entryList({"*.ofd"}, QDir::Files))
        QVERIFY2(known.contains(name), qPrintable(name + " has no expected page count"));
}

// Every page at zoom 0.5; empty when the file does not open.
static QVector<QImage> renderAllPages(const QString &path)
{
    QVector<QImage> images;
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return images;
    zel_set_show_params(doc, 1.0f, 0.0f);
    for (int n = 1; n <= zel_count_pages(doc); n++)
        images << zeltestRenderPage(doc, n, 0.5f, 0.0f);
    zel_close_document(doc);
    return images;
}

void TestOfdSamples::samplesOnSeveralThreads()
{
    // Documents opened by different threads share MuPDF's store (parsed
    // pages, decoded images) and font caches: the pictures must equal those
    // rendered alone.  (Run under ThreadSanitizer by hand after changes.)
    QStringList paths;
    for (const char *name : {"ofdrw__999.ofd", "ofdrw__1.ofd", "ofdrw__testImageNotFound.ofd", "ofdrw__signout.ofd"}) {
        const QString path = QDir(MirvexTest::samplesDir()).filePath(name);
        if (QFileInfo::exists(path))
            paths << path;
    }
    if (paths.isEmpty())
        QSKIP("samples not present");
    QVector<QVector<QImage>> expected;
    for (const QString &path : paths) {
        expected << renderAllPages(path);
        QVERIFY(!expected.last().isEmpty());
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < paths.size(); i++)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 2; round++)
                if (renderAllPages(paths[i]) != expected[i])
                    mismatches++;
        });
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(mismatches.load(), 0);
}

QTEST_GUILESS_MAIN(TestOfdSamples)
#include "tst_ofd_samples.moc"
