// Text search through the document model: the page walk of searchStart and
// searchNext (no wrap, continuation, reversal, the end), searchAllText (one
// walk, one chain per hit), cancelling a walk and what may happen inside
// its progress slot, the end of a search at page edits, the engine's text
// cache across searches, the log's discretion, the page text of forms and
// tables as the window reads it, and the Valgrind manual.
#include "MXDocTextManager_Ofd.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"
#include "Log.h"
#include "mxdoctest.h"
#include "readingorder.h"
#include "textdocs.h"
#include "zel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace mxdoctest;

namespace {

// Where a chain was found: "page:index", the index of its first glyph in
// the page's text; "null" for no chain.
QString place(MXDocTextManager *text, MXTextInfo *hit)
{
    if (!hit)
        return QStringLiteral("null");
    // The hit carries no index in the whole page, so the page's text is read again and searched
    // for the glyph whose rect equals that of the hit's first glyph.
    MXTextInfo *page = text->getText(int(hit->pageNo));
    // Stays -1 when no glyph of the page has the hit's rect, so a hit in the wrong place gives
    // "2:-1" and fails the comparison in the calling test.
    int index = -1;
    for (MXTextInfo *node = page; node; node = node->next) {
        if (node->rect == hit->rect) {
            index = node->glyphIndex;
            break;
        }
    }
    // Both chains end here. The function takes over the hit, so callers pass a search result
    // straight in and must not touch it afterwards; pageNo is read before the hit is freed.
    MXTextInfo::freeChain(page);
    const QString out = QStringLiteral("%1:%2").arg(hit->pageNo).arg(index);
    MXTextInfo::freeChain(hit);
    return out;
}

// A running count of page texts the engine has read for this document: 1000 after a full walk of
// the 1,000-page book, and still 1000 after a second walk that found every page in the cache.
int64_t extractions(MXDocument &doc)
{
    auto *impl = dynamic_cast<MXDocumentPrivate_Ofd *>(doc.documentPrivate());
    int64_t n = 0;
    zel_text_cache_stats(impl ? impl->document() : nullptr, nullptr, &n, nullptr);
    return n;
}

// The number of pages whose text is held now. Unlike the count of extractions it can fall, as when
// a cached page is deleted.
int cachedPages(MXDocument &doc)
{
    auto *impl = dynamic_cast<MXDocumentPrivate_Ofd *>(doc.documentPrivate());
    int n = 0;
    zel_text_cache_stats(impl ? impl->document() : nullptr, &n, nullptr, nullptr);
    return n;
}

// One page of one line per number, counted from 1. A keyword needs the text after the number to be
// unique: "page 12 of" is on page 12 alone, while "page 12" would also match page 120.
QList<QStringList> numberedPages(int count)
{
    QList<QStringList> pages;
    for (int i = 1; i <= count; ++i)
        pages << QStringList{QStringLiteral("page %1 of the book").arg(i)};
    return pages;
}

} // namespace

// The tests share the temporary folder and the book, but each opens its own MXDocument, so the
// live search and the cache counts start afresh in each. The book is only read, never saved, which
// keeps the exact counts independent of test order.
class tst_TextSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pageWalk_data();
    void pageWalk();
    void searchAll_data();
    void searchAll();
    void cancelStopsTheWalk();
    void slotsDuringTheWalk();
    void pageEditEndsTheSearch();
    void secondSearchReadsNoPage();
    void logNamesNoKeyword();
    void hitQuadsOverALineEnd();
    void formsAndTablesReadInOrder_data();
    void formsAndTablesReadInOrder();
    void valgrindManual();

private:
    QString write(const QByteArray &bytes, const QString &suffix = QStringLiteral("ofd"));
    QTemporaryDir m_dir;
    QString m_book; // 1,000 short pages
};

// Qt Test runs this once before the other slots and runs none of them if it fails, so they can
// rely on m_book.
void tst_TextSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_book = write(MirvexTest::ofdTextPages(numberedPages(1000)));
    QVERIFY(!m_book.isEmpty());
}

// The counter gives each call a new name, doc1.ofd and then doc2.ofd, so a file is not overwritten
// while an earlier document still has it open. A failed write gives an empty path.
QString tst_TextSearch::write(const QByteArray &bytes, const QString &suffix)
{
    static int n = 0;
    const QString path = m_dir.filePath(QStringLiteral("doc%1.%2").arg(++n).arg(suffix));
    return writeFile(path, bytes) ? path : QString();
}

// Each step is "start KEYWORD PAGE FLAGS" (FLAGS: w whole word, c match
// case, b backwards, - none), "next" (searchNext(false)), "prev"
// (searchPrev(true), the same way), "end" or "state", and the
// expected answer: "page:index" of the hit, "null", or for "state" "live"
// or "idle".
void tst_TextSearch::pageWalk_data()
{
    QTest::addColumn<QList<QStringList>>("pages");
    QTest::addColumn<QStringList>("steps");

    const QList<QStringList> onlyFirst = {{"apple pie"}, {"none"}, {"none"}, {"none"}, {"none"}};
    QTest::newRow("no wrap from page 3 when the only hits are on page 1")
        << onlyFirst << QStringList{"start apple 3 - => null", "start apple 1 - => 1:0", "next => null"};
    // Page 0 does more than answer null: the search that was live on 1:0 is gone afterwards.
    QTest::newRow("page 0 ends a live search")
        << onlyFirst << QStringList{"start apple 1 - => 1:0", "start apple 0 - => null", "state => idle"};
    // The two spaces after "start" are meant: the split keeps the empty part between them, so the
    // keyword is "" and the page is still the third word.
    QTest::newRow("an empty keyword keeps it")
        << onlyFirst << QStringList{"start apple 1 - => 1:0", "start  1 - => null", "state => live"};

    // In "ab ab ab" the hits begin at glyphs 0, 3 and 6, as the spaces count as glyphs.
    const QList<QStringList> three = {{"none"}, {"ab ab ab"}, {"none"}, {"ab"}, {"none"}};
    // The first start asks for page 1 and lands on page 2; the next ones name page 2, where the
    // hit is, and so go on from it. With b added the walk turns at 2:6 and gives 2:3 and 2:0,
    // without repeating 2:6.
    QTest::newRow("repeating searchStart continues; a changed direction reverses")
        << three
        << QStringList{"start ab 1 - => 2:0", "start ab 2 - => 2:3", "start ab 2 - => 2:6",
                       "start ab 2 b => 2:3", "start ab 2 b => 2:0", "start ab 2 b => null", "state => idle"};
    QTest::newRow("the walk moves on to the next page with a hit")
        << three << QStringList{"start ab 2 - => 2:0", "next => 2:3", "next => 2:6", "next => 4:0"};
    QTest::newRow("after the last hit comes null, then a fresh start")
        << three
        << QStringList{"start ab 4 - => 4:0", "next => null", "state => idle", "start ab 4 - => 4:0",
                       "state => live"};
    // After two backward hits, 4:0 and 2:6, prev goes forward again to 4:0.
    QTest::newRow("backwards from the end finds the last hit first")
        << three << QStringList{"start ab 5 b => 4:0", "start ab 4 b => 2:6", "prev => 4:0"};
    // With c, "Ab" is passed over and "abc" matches at 3. With w alone the search begins anew at
    // "Ab", and next skips "abc" for page 2. With both, neither word of page 1 will do, so the
    // answer is 2:0.
    QTest::newRow("flags change the search")
        << QList<QStringList>{{"Ab abc"}, {"ab"}}
        << QStringList{"start ab 1 c => 1:3", "start ab 1 w => 1:0", "next => 2:0", "start ab 1 wc => 2:0"};
    QTest::newRow("next without a live search")
        << three << QStringList{"next => null", "prev => null", "end => null", "state => idle"};
}

void tst_TextSearch::pageWalk()
{
    QFETCH(QList<QStringList>, pages);
    QFETCH(QStringList, steps);
    MXDocument doc;
    QVERIFY(doc.open(write(MirvexTest::ofdTextPages(pages))));
    auto *text = qobject_cast<MXDocTextManager_Ofd *>(doc.getTextManager());
    QVERIFY(text);
    // All steps of a row run on one manager, so each expected answer depends on the steps before
    // it.
    for (const QString &step : qAsConst(steps)) {
        const QString call = step.section(QStringLiteral(" => "), 0, 0);
        const QString expected = step.section(QStringLiteral(" => "), 1);
        const QStringList words = call.split(QLatin1Char(' '));
        QString got;
        if (words.first() == QLatin1String("start")) {
            // A "-" contains none of the three letters and so sets no flag.
            const QString flags = words.value(3);
            got = place(text, text->searchStart(words.value(1), words.value(2).toInt(), flags.contains('w'),
                                                flags.contains('c'), flags.contains('b')));
        } else if (words.first() == QLatin1String("next")) {
            got = place(text, text->searchNext(false));
        } else if (words.first() == QLatin1String("prev")) {
            got = place(text, text->searchPrev(true));
        } else if (words.first() == QLatin1String("end")) {
            // searchEnd has no hit to return, so "null" is filled in here; the state step after it
            // shows the effect.
            text->searchEnd();
            got = QStringLiteral("null");
        } else {
            got = text->isSearching() ? QStringLiteral("live") : QStringLiteral("idle");
        }
        QVERIFY2(got == expected, qPrintable(QStringLiteral("%1 gave %2").arg(step, got)));
    }
}

void tst_TextSearch::searchAll_data()
{
    QTest::addColumn<QList<QStringList>>("pages");
    QTest::addColumn<QString>("live"); // a search to start first, "" for none
    QTest::addColumn<QStringList>("hits");

    QTest::newRow("no hits: an empty list")
        << QList<QStringList>{{"a"}, {"b"}, {"c"}} << QString() << QStringList();
    QTest::newRow("three hits on pages 2 and 4: three chains and no null")
        << QList<QStringList>{{"x"}, {"key"}, {"x"}, {"key key"}, {"x"}} << QString()
        << QStringList{"2:0", "4:0", "4:4"};
    // The live search stands on 1:4, yet 1:0 must be in the list: the full search starts at the
    // top and does not continue from the live hit.
    QTest::newRow("a search live on page 1: every hit")
        << QList<QStringList>{{"key key"}, {"x"}, {"key"}} << QStringLiteral("key")
        << QStringList{"1:0", "1:4", "3:0"};
}

void tst_TextSearch::searchAll()
{
    QFETCH(QList<QStringList>, pages);
    QFETCH(QString, live);
    QFETCH(QStringList, hits);
    MXDocument doc;
    QVERIFY(doc.open(write(MirvexTest::ofdTextPages(pages))));
    auto *text = qobject_cast<MXDocTextManager_Ofd *>(doc.getTextManager());
    if (!live.isEmpty()) {
        // Live on the second hit of page 1.
        MXTextInfo::freeChain(text->searchStart(live, 1, false, false, false));
        // The same call again moves from 1:0 to 1:4.
        MXTextInfo::freeChain(text->searchStart(live, 1, false, false, false));
        QVERIFY(text->isSearching());
    }
    const QList<MXTextInfo *> chains = text->searchAllText(QStringLiteral("key"), false, false);
    QStringList got;
    for (MXTextInfo *chain : chains)
        got << place(text, chain);
    QCOMPARE(got, hits);
    // Whether or not a search was live before, none is left afterwards.
    QVERIFY(!text->isSearching());
}

void tst_TextSearch::cancelStopsTheWalk()
{
    MXDocument doc;
    QVERIFY(doc.open(m_book));
    MXDocTextManager *text = doc.getTextManager();
    QList<int> reported;
    // Each slot takes longer than the reports' interval, so every page
    // reports; at page 10 the user cancels.
    connect(text, &MXDocTextManager::searchProgress, this, [&](int page, int count) {
        reported << page;
        QCOMPARE(count, 1000);
        if (page == 10)
            text->cancelSearch();
        else
            QThread::msleep(105);
    });
    // A cancelled walk answers null just like one without a hit, so the reports, the extractions
    // and the state are checked as well.
    QVERIFY(!text->searchStart(QStringLiteral("absent"), 1, false, false, false));
    QCOMPARE(reported.last(), 10);
    // Page 10 is the last one reported; the bound of 11 leaves room for one page read beyond it,
    // far from the 1,000 of a full walk.
    QVERIFY2(extractions(doc) <= 11, qPrintable(QString::number(extractions(doc))));
    QVERIFY(!qobject_cast<MXDocTextManager_Ofd *>(text)->isSearching());
    // Without this the slot would cancel the next walk too when it passed page 10, before the hit
    // on page 12.
    disconnect(text, &MXDocTextManager::searchProgress, this, nullptr);
    // The next search works.
    QCOMPARE(place(text, text->searchStart(QStringLiteral("page 12 of"), 1, false, false, false)),
             QStringLiteral("12:0"));
}

void tst_TextSearch::slotsDuringTheWalk()
{
    MXDocument doc;
    QVERIFY(doc.open(write(MirvexTest::ofdTextPages(numberedPages(6)))));
    MXDocTextManager *text = doc.getTextManager();
    bool reentered = false;
    QMetaObject::Connection connection =
        connect(text, &MXDocTextManager::searchProgress, this, [&](int, int) {
            // A search asked from inside the walk answers nothing.
            QVERIFY(!text->searchStart(QStringLiteral("page"), 1, false, false, false));
            QVERIFY(text->searchAllText(QStringLiteral("page"), false, false).isEmpty());
            QVERIFY(!text->searchNext(false));
            // A failed QVERIFY returns from the slot alone, so the flag is set last: it shows that
            // the slot ran and that all three calls were refused.
            reentered = true;
        });
    MXTextInfo *hit = text->searchStart(QStringLiteral("page 4 "), 1, false, false, false);
    QVERIFY(reentered);
    // The outer walk still reaches its hit, so the refused calls left its keyword and position
    // alone.
    QCOMPARE(place(text, hit), QStringLiteral("4:0"));
    disconnect(connection);

    // The document closed by a slot ends the walk (reports come at the
    // walk's first page, then at most every 100 ms).
    connection = connect(text, &MXDocTextManager::searchProgress, this, [&](int, int) { doc.close(); });
    // Page 3 does have a hit, but the slot closes the document at the report for the first page,
    // before the walk gets there.
    QVERIFY(!text->searchStart(QStringLiteral("page 3 "), 1, false, false, false));
    disconnect(connection);

    // So does the document deleted with its manager.
    QPointer<MXDocument> owned = new MXDocument;
    QVERIFY(owned->open(write(MirvexTest::ofdTextPages(numberedPages(6)))));
    QPointer<MXDocTextManager> doomed = owned->getTextManager();
    connect(doomed.data(), &MXDocTextManager::searchProgress, this, [&](int, int) { delete owned.data(); });
    // The manager is destroyed while its own searchAllText is running, so after each report the
    // walk must find out that it is gone before touching any member. The QPointers turn null on
    // deletion, which the next two checks use.
    QVERIFY(doomed->searchAllText(QStringLiteral("page"), false, false).isEmpty());
    QVERIFY(!doomed);
    QVERIFY(!owned);
}

void tst_TextSearch::pageEditEndsTheSearch()
{
    MXDocument doc;
    QVERIFY(doc.open(write(MirvexTest::ofdTextPages({{"key"}, {"key"}, {"key"}}))));
    auto *text = qobject_cast<MXDocTextManager_Ofd *>(doc.getTextManager());
    QCOMPARE(place(text, text->searchStart(QStringLiteral("key"), 1, false, false, false)), QStringLiteral("1:0"));
    // Puts page 2's text in the cache, so that deleting the page has an entry to drop.
    MXTextInfo::freeChain(text->getText(2));
    const int cached = cachedPages(doc);
    QVERIFY(doc.deletePage(2));
    QVERIFY(!text->isSearching());
    // Only the deleted page's entry goes; the text of page 1, read by the search, stays cached.
    QCOMPARE(cachedPages(doc), cached - 1);
    // A fresh search finds the pages as they are now.
    QCOMPARE(place(text, text->searchStart(QStringLiteral("key"), 2, false, false, false)), QStringLiteral("2:0"));
    // The search started just before is live, so the idle state after the move is the move's
    // doing. The same holds for the insertion below.
    QVERIFY(doc.movePage(1, 2));
    QVERIFY(!text->isSearching());
    QCOMPARE(place(text, text->searchStart(QStringLiteral("key"), 1, false, false, false)), QStringLiteral("1:0"));
    QVERIFY(doc.insertPage(1, QSizeF(100, 100)));
    QVERIFY(!text->isSearching());
}

void tst_TextSearch::secondSearchReadsNoPage()
{
    MXDocument doc;
    QVERIFY(doc.open(m_book));
    MXDocTextManager *text = doc.getTextManager();
    QList<MXTextInfo *> first = text->searchAllText(QStringLiteral("page 999 of"), false, false);
    QCOMPARE(first.size(), 1);
    MXTextInfo::freeChain(first.first());
    // The only hit is on page 999, but a search for all hits reads to the end: one extraction for
    // each page.
    QCOMPARE(extractions(doc), int64_t(1000));
    QList<MXTextInfo *> second = text->searchAllText(QStringLiteral("book"), true, false);
    QCOMPARE(second.size(), 1000);
    for (MXTextInfo *chain : second)
        MXTextInfo::freeChain(chain);
    // Another keyword with another flag is answered wholly from the cached texts.
    QCOMPARE(extractions(doc), int64_t(1000));
}

void tst_TextSearch::logNamesNoKeyword()
{
    const QString logPath = m_dir.filePath(QStringLiteral("search.log"));
    Log *log = Log::instance();
    log->init(logPath);
    log->enable(true);
    MXDocument doc;
    QVERIFY(doc.open(write(MirvexTest::ofdTextPages({{"secret words"}}))));
    MXDocTextManager *text = doc.getTextManager();
    MXTextInfo::freeChain(text->searchStart(QStringLiteral("secret"), 1, false, false, false));
    // The second call takes the path of a continued search, which must keep the keyword out of the
    // log as well; the page holds no further hit.
    MXTextInfo::freeChain(text->searchStart(QStringLiteral("secret"), 1, false, false, false));
    for (MXTextInfo *chain : text->searchAllText(QStringLiteral("words"), false, false))
        MXTextInfo::freeChain(chain);
    // The log is one shared instance, so it is switched off and closed before its file is read and
    // before other tests run.
    log->enable(false);
    log->uninit();
    const QByteArray written = readFile(logPath);
    // Shows that the calls were logged at all, with the keyword's length in place of its text; on
    // an empty log the two checks below would prove nothing.
    QVERIFY(written.contains("searchStart(6 chars,1,0,0,0) start"));
    QVERIFY(!written.contains("secret"));
    QVERIFY(!written.contains("words"));
}

void tst_TextSearch::hitQuadsOverALineEnd()
{
    MXDocument doc;
    QVERIFY(doc.open(write(MirvexTest::ofdTextPages({{"国立北京", "女子大学"}}))));
    MXDocTextManager *text = doc.getTextManager();
    QVERIFY(text->hitQuads().isEmpty());
    MXTextInfo *hit = text->searchStart(QStringLiteral("北京女子"), 1, false, false, false);
    // The hit has four glyphs but its text five characters: the line break appears in the text and
    // is not counted as a glyph.
    QCOMPARE(MXTextInfo::count(hit), 4);
    QCOMPARE(MXTextInfo::text(hit), QStringLiteral("北京\n女子"));
    const QList<QPolygonF> quads = text->hitQuads();
    // One quad for each line the hit touches: the first spans the rects of its first two glyphs,
    // the second lies below it, with one unit of overlap allowed.
    QCOMPARE(quads.size(), 2);
    QCOMPARE(quads.at(0).boundingRect(), hit->rect | hit->next->rect);
    QVERIFY(quads.at(1).boundingRect().top() > quads.at(0).boundingRect().bottom() - 1);
    MXTextInfo::freeChain(hit);
}

void tst_TextSearch::formsAndTablesReadInOrder_data()
{
    QTest::addColumn<QList<MirvexTest::PlacedText>>("pieces");
    QTest::addColumn<QString>("text");
    for (const MirvexTest::ReadingOrderCase &c : MirvexTest::readingOrderCases())
        QTest::newRow(c.name) << c.pieces << c.text;
}

// The page text the window copies is the engine's order; a wrapped
// account number is one hit of one chain.
void tst_TextSearch::formsAndTablesReadInOrder()
{
    QFETCH(QList<MirvexTest::PlacedText>, pieces);
    QFETCH(QString, text);
    MXDocument doc;
    QVERIFY(doc.open(write(MirvexTest::ofdPlacedText(pieces))));
    MXDocTextManager *manager = doc.getTextManager();
    MXTextInfo *page = manager->getText(1);
    QCOMPARE(MXTextInfo::text(page), text);
    MXTextInfo::freeChain(page);
    // Only the rows with the account number go on to the search; the others end with the text
    // comparison.
    if (!text.contains(QStringLiteral("62220210011234567")))
        return;
    const QList<MXTextInfo *> hits = manager->searchAllText(QStringLiteral("62220210011234567"), false, false);
    QCOMPARE(hits.size(), 1);
    // The number is wrapped on the page, yet the hit's text has no line break, unlike the hit over
    // a line end in hitQuadsOverALineEnd.
    QCOMPARE(MXTextInfo::text(hits.first()), QStringLiteral("62220210011234567"));
    for (MXTextInfo *hit : hits)
        MXTextInfo::freeChain(hit);
}

void tst_TextSearch::valgrindManual()
{
    const QString path = samplesDir() + QStringLiteral("/valgrind_manual.pdf");
    if (!QFile::exists(path))
        QSKIP("samples not available");
    MXDocument doc;
    QVERIFY(doc.open(path));
    MXDocTextManager *text = doc.getTextManager();
    const QString keyword = QStringLiteral("memcheck");
    // Names a hit by its page and the corner of its first glyph, which is enough to compare hits
    // from different walks without reading the page text again as place does.
    auto key = [](MXTextInfo *hit) {
        const QString k = QStringLiteral("%1@%2,%3").arg(hit->pageNo).arg(hit->rect.x()).arg(hit->rect.y());
        return k;
    };
    QStringList forward;
    int page = 1;
    // Passing the page of the last hit makes each call continue the search. The null that ends the
    // loop also ends the search, so the backward loop starts afresh from the last page.
    while (MXTextInfo *hit = text->searchStart(keyword, page, false, false, false)) {
        QCOMPARE(MXTextInfo::text(hit).toLower(), keyword);
        forward << key(hit);
        page = int(hit->pageNo);
        MXTextInfo::freeChain(hit);
    }
    // Guards against the comparisons below passing on empty or very short lists.
    QVERIFY2(forward.size() > 100, qPrintable(QString::number(forward.size())));
    QStringList backward;
    page = doc.getPageCount();
    while (MXTextInfo *hit = text->searchStart(keyword, page, false, false, true)) {
        // Prepending turns the backward order round, so the list can be compared with the forward
        // one hit by hit.
        backward.prepend(key(hit));
        page = int(hit->pageNo);
        MXTextInfo::freeChain(hit);
    }
    QCOMPARE(backward, forward);
    QStringList all;
    for (MXTextInfo *hit : text->searchAllText(keyword, false, false)) {
        all << key(hit);
        MXTextInfo::freeChain(hit);
    }
    // All three ways must give the same hits in the same order, so a hit missed, doubled or
    // misplaced by one of them shows up.
    QCOMPARE(all, forward);
}

QTEST_MAIN(tst_TextSearch)
#include "tst_textsearch.moc"
