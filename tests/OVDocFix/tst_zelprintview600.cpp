// Every page of the samples printed at 600 dpi gives the page
// view's picture at the same scale (printviewtest.h): the largest pictures,
// a program of its own beside the others.
#include "printviewtest.h"

class TestZelPrintView600 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void printEqualsView_data() { PrintViewTest::addRows({600}); }
    void printEqualsView();
};

void TestZelPrintView600::initTestCase()
{
    if (!QDir(MirvexTest::samplesDir()).exists())
        QSKIP("no sample documents (set MIRVEX_SAMPLES)");
    zel_library_init(1, 0);
}

void TestZelPrintView600::printEqualsView()
{
    QFETCH(QString, path);
    QFETCH(int, dpi);
    QFETCH(int, first);
    QFETCH(int, last);
    PrintViewTest::comparePages(path, dpi, first, last);
}

QTEST_GUILESS_MAIN(TestZelPrintView600)
#include "tst_zelprintview600.moc"
