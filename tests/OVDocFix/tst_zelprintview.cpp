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
    PrintViewTest::comparePages(path, dpi);
}

QTEST_GUILESS_MAIN(TestZelPrintView)
#include "tst_zelprintview.moc"
