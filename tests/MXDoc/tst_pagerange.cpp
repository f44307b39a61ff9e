// Page-range texts and hidden pages.

#include "MXDocument.h"
#include "MXDocumentPrivate.h"
#include "mxdoctest.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace mxdoctest;

// Most tests open the same ten-page file and compare page lists. Where the public methods do not
// show the hidden pages or their text, the private object is read directly.
class tst_PageRange : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void parsePageDesc_data();
    void parsePageDesc();
    void parseWithoutDocument();
    void hideAndShow();
    void wordsHideNothing();
    void hugePageCount();
    void pageTreeClaimingTwoBillion();
    void noPages();

private:
    QTemporaryDir m_dir;
    // Path of the ten-page PDF, written once in initTestCase and only read after that.
    QString m_tenPages;
};

void tst_PageRange::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tenPages = m_dir.filePath(QStringLiteral("ten.pdf"));
    QVERIFY(writeFile(m_tenPages, makePdf(10, 100, 100)));
}

void tst_PageRange::parsePageDesc_data()
{
    QTest::addColumn<QString>("desc");
    // The order matters: the list gives pages in the order the text first names them, without
    // repeats.
    QTest::addColumn<QVector<int> >("pages");
    QTest::newRow("numbers and a range") << "1,3,5-7" << QVector<int>{1, 3, 5, 6, 7};
    QTest::newRow("first mention keeps its place") << "5-7,6,1" << QVector<int>{5, 6, 7, 1};
    QTest::newRow("repeats once") << "2,2,2" << QVector<int>{2};
    // Not taken as 5 to 7, nor as nothing: only page 5 is named.
    QTest::newRow("reversed range ends at its second number") << "7-5" << QVector<int>{5};
    QTest::newRow("range from 0 starts at 1") << "0-3" << QVector<int>{1, 2, 3};
    QTest::newRow("range past the end stops at the last page") << "8-20" << QVector<int>{8, 9, 10};
    // A leading dash means from page 1, so this is not the number minus four. The open end in the
    // next row has no such meaning.
    QTest::newRow("open start") << "-4" << QVector<int>{1, 2, 3, 4};
    QTest::newRow("open end names nothing") << "4-" << QVector<int>{};
    QTest::newRow("beyond the last page") << "12" << QVector<int>{};
    QTest::newRow("two dashes") << "1-2-3" << QVector<int>{};
    QTest::newRow("all") << "all" << QVector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QTest::newRow("odd") << "odd" << QVector<int>{1, 3, 5, 7, 9};
    QTest::newRow("even") << "even" << QVector<int>{2, 4, 6, 8, 10};
    QTest::newRow("words are case-sensitive") << "All" << QVector<int>{};
    // The words count only when they are the whole text. In a list "all" is an unreadable part,
    // and 2 is missing from the result as well.
    QTest::newRow("a word inside a list") << "all,2" << QVector<int>{};
    QTest::newRow("empty text") << "" << QVector<int>{};
    QTest::newRow("blanks around numbers") << " 2 , 4 - 5 " << QVector<int>{2, 4, 5};
    // Unreadable and empty parts drop out one by one, 9y included, without spoiling the numbers
    // beside them.
    QTest::newRow("garbage parts are skipped") << "x,3,,9y,1" << QVector<int>{3, 1};
    // The first range gives 3 to 6, the second adds 1, 2 and 7 to 10 around them, and the third
    // finds all its pages already listed.
    QTest::newRow("overlapping ranges") << "3-6,1-10,4-8" << QVector<int>{3, 4, 5, 6, 1, 2, 7, 8, 9, 10};
    // The end is the largest int. It has to be cut to the page count before counting, as a loop
    // running up to it could not step past it.
    QTest::newRow("huge range") << "9-2147483647" << QVector<int>{9, 10};
    QTest::newRow("range wholly beyond the end") << "20-30,2" << QVector<int>{2};
    QTest::newRow("negative numbers") << "-3--1,0" << QVector<int>{};
}

void tst_PageRange::parsePageDesc()
{
    QFETCH(QString, desc);
    QFETCH(QVector<int>, pages);
    MXDocument doc;
    QVERIFY(doc.open(m_tenPages));
    QCOMPARE(doc.getPageCount(), 10);
    QCOMPARE(doc.parsePageDesc(desc), pages);
}

// With no document open there are no pages, so even valid texts name nothing and hiding reports
// failure.
void tst_PageRange::parseWithoutDocument()
{
    MXDocument doc;
    QVERIFY(doc.parsePageDesc(QStringLiteral("all")).isEmpty());
    QVERIFY(doc.parsePageDesc(QStringLiteral("1-3")).isEmpty());
    QVERIFY(!doc.visiblePages(QStringLiteral("1"), false, QStringLiteral("T")));
}

void tst_PageRange::hideAndShow()
{
    MXDocument doc;
    QVERIFY(doc.open(m_tenPages));
    MXDocumentPrivate *impl = doc.documentPrivate();
    QVERIFY(doc.visiblePages(QStringLiteral("2,4-5"), false, QStringLiteral("T")));
    QCOMPARE(impl->m_hiddenPages, (QVector<int>{2, 4, 5}));
    QCOMPARE(impl->m_prohibitText, QStringLiteral("T"));
    // Page 5 is hidden already and is not entered twice; 6 goes to the end. The text is replaced
    // as a whole, also by the call below that shows pages.
    QVERIFY(doc.visiblePages(QStringLiteral("5,6"), false, QStringLiteral("U")));
    QCOMPARE(impl->m_hiddenPages, (QVector<int>{2, 4, 5, 6}));
    QCOMPARE(impl->m_prohibitText, QStringLiteral("U"));
    QVERIFY(doc.visiblePages(QStringLiteral("4-5"), true, QStringLiteral("V")));
    QCOMPARE(impl->m_hiddenPages, (QVector<int>{2, 6}));
    QCOMPARE(impl->m_prohibitText, QStringLiteral("V"));
    // Showing a page that is not hidden changes only the text.
    QVERIFY(doc.visiblePages(QStringLiteral("9"), true, QStringLiteral("W")));
    QCOMPARE(impl->m_hiddenPages, (QVector<int>{2, 6}));
    QCOMPARE(impl->m_prohibitText, QStringLiteral("W"));
}

// Unlike parsePageDesc, hiding does not take "all" for every page. The call still succeeds and
// sets the text, while the list stays empty.
void tst_PageRange::wordsHideNothing()
{
    MXDocument doc;
    QVERIFY(doc.open(m_tenPages));
    QVERIFY(doc.visiblePages(QStringLiteral("all"), false, QStringLiteral("T")));
    QVERIFY(doc.documentPrivate()->m_hiddenPages.isEmpty());
    QCOMPARE(doc.documentPrivate()->m_prohibitText, QStringLiteral("T"));
}

// Page tables follow what the range text names, never the page count: a
// document of two billion pages (as a page tree may claim) answers "1-3"
// at once and hides a few pages without a table of them all.
void tst_PageRange::hugePageCount()
{
    MXDocument doc;
    QVERIFY(doc.open(m_tenPages));
    MXDocumentPrivate *impl = doc.documentPrivate();
    // Only the number is changed; the file still has ten pages. The test therefore asks for page
    // lists and never for a page beyond them.
    impl->m_pageCount = 2000000000;
    QCOMPARE(doc.parsePageDesc(QStringLiteral("1-3")), (QVector<int>{1, 2, 3}));
    // The range is cut at 2000000000 and leaves two pages, and 5 follows as the next part of the
    // text.
    QCOMPARE(doc.parsePageDesc(QStringLiteral("1999999999-2147483647,5")),
             (QVector<int>{1999999999, 2000000000, 5}));
    QVERIFY(doc.visiblePages(QStringLiteral("7,1999999990-1999999991"), false, QStringLiteral("T")));
    QCOMPARE(impl->m_hiddenPages, (QVector<int>{7, 1999999990, 1999999991}));
    QVERIFY(doc.visiblePages(QStringLiteral("1999999991"), true, QStringLiteral("T")));
    QCOMPARE(impl->m_hiddenPages, (QVector<int>{7, 1999999990}));
}

// The engine counts the pages a page tree really reaches: a file of a few
// hundred bytes claiming two billion pages is a one-page document.
void tst_PageRange::pageTreeClaimingTwoBillion()
{
    const QString path = m_dir.filePath(QStringLiteral("lying.pdf"));
    // The references 2 0 R and 3 0 R rely on the objects being numbered from 1 in the order given.
    // Kids holds one page while Count claims two billion.
    QVERIFY(writeFile(path, MirvexTest::assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                      "<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>",
                                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"})));
    MXDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(doc.getPageCount(), 1);
    QCOMPARE(doc.parsePageDesc(QStringLiteral("all")), QVector<int>{1});
    QCOMPARE(doc.parsePageDesc(QStringLiteral("1-3")), QVector<int>{1});
}

void tst_PageRange::noPages()
{
    const QString path = m_dir.filePath(QStringLiteral("empty.ofd"));
    // A document without pages still opens, so the results below come from the count of 0 and not
    // from a failed open.
    QVERIFY(writeFile(path, makeOfd(0)));
    MXDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(doc.getPageCount(), 0);
    QVERIFY(doc.parsePageDesc(QStringLiteral("all")).isEmpty());
    QVERIFY(doc.parsePageDesc(QStringLiteral("1")).isEmpty());
    QVERIFY(!doc.visiblePages(QStringLiteral("1"), false, QStringLiteral("T")));
    // The refused call must leave the text alone too, unlike the successful call with "all" in
    // wordsHideNothing.
    QVERIFY(doc.documentPrivate()->m_prohibitText.isEmpty());
}

// A core application is enough, as these tests compare numbers, lists and texts and draw no page.
QTEST_GUILESS_MAIN(tst_PageRange)
#include "tst_pagerange.moc"
