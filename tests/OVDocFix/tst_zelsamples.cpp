// Real documents through the engine: every sample PDF opens and renders all
// its pages; sample OFD packages are recognised and refused with a clear
// code until the OFD reader opens them.
#include "zeltestpdf.h"

#include <QDir>
#include <QtTest>

class TestZelSamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void pdfRendersEveryPage_data();
    void pdfRendersEveryPage();
    void ofdIsRecognised_data();
    void ofdIsRecognised();
    void manyOpenPagesRenderAgain();

private:
    void addSamples(const QString &pattern);
};

void TestZelSamples::initTestCase()
{
    if (!QDir(MirvexTest::samplesDir()).exists())
        QSKIP("no sample documents (set MIRVEX_SAMPLES)");
    zel_library_init(1, 0);
}

void TestZelSamples::addSamples(const QString &pattern)
{
    QTest::addColumn<QString>("path");
    const QDir dir(MirvexTest::samplesDir());
    for (const QString &name : dir.entryList({pattern}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
    if (dir.entryList({pattern}, QDir::Files).isEmpty())
        QTest::newRow("none") << QString();
}

void TestZelSamples::pdfRendersEveryPage_data()
{
    addSamples("*.pdf");
}

void TestZelSamples::pdfRendersEveryPage()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        QSKIP("no sample PDF");
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));
    zel_set_show_params(doc, 1.0f, 0.0f);
    const int count = zel_count_pages(doc);
    QVERIFY(count > 0);
    for (int n = 1; n <= count; n++) {
        int32_t box[4] = {0, 0, 0, 0};
        QCOMPARE(zel_document_get_page_box(doc, n, 0, box), zel_result(0));
        const QSize size(box[2] - box[0], box[3] - box[1]);
        QVERIFY2(size.width() > 0 && size.height() > 0, qPrintable(QString("page %1").arg(n)));
        fz_page_s *page = zel_load_page(doc, n);
        QVERIFY2(page, qPrintable(QString("page %1").arg(n)));
        zel_result rc = -1;
        const QImage image = zeltestRender(page, QRectF(box[0], box[1], size.width(), size.height()), 1, 0, &rc);
        zel_drop_page(page);
        QVERIFY2(rc == 0, qPrintable(QString("page %1: code %2").arg(n).arg(rc)));
        QCOMPARE(image.size(), size);
        if (n == 1) {
            // The first page of every sample carries a title: not all white.
            bool ink = false;
            for (int y = 0; y < image.height() && !ink; y += 2)
                for (int x = 0; x < image.width() && !ink; x += 2)
                    ink = image.pixel(x, y) != qRgb(255, 255, 255);
            QVERIFY(ink);
        }
    }
    zel_close_document(doc);
}

void TestZelSamples::ofdIsRecognised_data()
{
    addSamples("*.ofd");
}

void TestZelSamples::ofdIsRecognised()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        QSKIP("no sample OFD");
    // The OFD reader is built in: every sample package opens with pages.
    zel_document_s *doc = nullptr;
    const zel_result rc = zel_open_document(path.toUtf8().constData(), &doc, 0);
    QCOMPARE(rc, zel_result(0));
    QVERIFY(zel_count_pages(doc) > 0);
    QCOMPARE(zel_document_get_format(doc), int(ZEL_FORMAT_OFD));
    zel_close_document(doc);
}

// The page view keeps every page handle it loaded; the engine keeps the
// recorded content of only the pages rendered last, and records a page again
// when it comes back into view.
void TestZelSamples::manyOpenPagesRenderAgain()
{
    const QString path = QDir(MirvexTest::samplesDir()).filePath("valgrind_manual.pdf");
    if (!QFile::exists(path))
        QSKIP("valgrind_manual.pdf is not among the samples");
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));
    QVector<fz_page_s *> pages;
    QVector<QImage> first;
    for (int n = 1; n <= 60; n++) {
        pages << zel_load_page(doc, n);
        QVERIFY(pages.last());
        first << zeltestRender(pages.last(), QRectF(0, 0, 400, 300), 0.5f, 0);
        QVERIFY(!first.last().isNull());
    }
    for (int i = 0; i < pages.size(); i += 7)
        QCOMPARE(zeltestRender(pages[i], QRectF(0, 0, 400, 300), 0.5f, 0), first[i]);
    for (fz_page_s *page : pages)
        zel_drop_page(page);
    zel_close_document(doc);
}

QTEST_GUILESS_MAIN(TestZelSamples)
#include "tst_zelsamples.moc"
