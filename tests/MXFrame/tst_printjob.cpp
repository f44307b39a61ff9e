// The print job on a recording printer: the page list, the three layouts,
// tiles of large pages, stopping, and the permission gate.  Documents are
// fakes whose pictures tell where each pixel came from.
#include "fakedocument.h"
#include "showntexts.h"
#include "mainframetest.h"
#include "partlydrawnofd.h"
#include "printtest.h"

#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXPrintLayout.h"
#include "MXPrintSet.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using MirvexTest::FakeDocumentPrivate;
using PrintTest::Recording;
using PrintTest::RecorderBackend;

namespace {

using Pages = QVector<int>;

// A job on a fake document with the recorder as its printers.
struct Job
{
    // The fake goes into the document before the job is pointed at it, and the backend is set
    // before the printer name is taken from it. pageList is left as the job makes it: a test fills
    // it itself or calls updatePrintData().
    explicit Job(const QVector<QSize> &sizes)
    {
        fake = FakeDocumentPrivate::adopt(doc, sizes);
        job.reset(new MXPrintSet(nullptr));
        job->setBackend(&printers);
        job->printerName = printers.defaultPrinter();
        job->document = &doc;
    }
    // Same-sized pages: Job(3, size) delegates with a vector of three equal sizes.
    Job(int pages, QSize size) : Job(QVector<QSize>(pages, size)) {}
    // The job holds plain pointers to doc and printers, and its end waits for a worker that is
    // still drawing. It therefore has to go while both still exist. Being declared last would give
    // the same order, and the explicit reset keeps that from depending on the member order.
    ~Job() { job.reset(); }

    // Prints the list as it stands and waits.
    bool print()
    {
        return job->printDocumentAndWait(nullptr);
    }
    // Tests often keep a plain reference, as in *job.rec(). That reference lives only as long as
    // printers.last holds the same recording, so don't start another run on the job while still
    // reading it.
    std::shared_ptr<Recording> rec() const { return printers.last; }
    // Pairs the i-th draw with the i-th request to learn which page a draw belongs to. The result
    // is a set, so a page drawn in several tiles counts once. It is wrong for documents with
    // failing pages: a request without a picture has no draw, and the later pairs shift by one.
    QSet<int> pagesOn(int sheet) const
    {
        QSet<int> pages;
        const QList<FakeDocumentPrivate::PrintCall> calls = fake->printCalls();
        // Draws and requests pair up in order: every request gave a picture.
        const QList<Recording::Draw> draws = rec()->draws;
        // Stops at the shorter list, so unequal counts give a short answer instead of an index out
        // of range.
        for (int i = 0; i < draws.size() && i < calls.size(); ++i) {
            if (draws.at(i).sheet == sheet)
                pages << calls.at(i).page;
        }
        return pages;
    }

    // Declared first and so destroyed last: a box that appears while the job is being torn down is
    // still caught.
    MainFrameTest::BoxCatcher boxes;
    MXDocument doc;
    // Set by the constructor through adopt() and not deleted here. Tests use it to steer the
    // drawing and to read back the requests.
    FakeDocumentPrivate *fake = nullptr;
    RecorderBackend printers;
    std::unique_ptr<MXPrintSet> job;
};

// Unites the rectangles of a page's draws, paired with the requests by position as in pagesOn().
// Sheets are not told apart, so it suits pages that lie on one sheet. A page without a draw gives
// a null rectangle; QRect::contains() answers false for that, so a containment check fails instead
// of passing by accident.
QRect drawRectOf(const Recording &rec, const QList<FakeDocumentPrivate::PrintCall> &calls, int page)
{
    QRect all;
    for (int i = 0; i < rec.draws.size() && i < calls.size(); ++i) {
        if (calls.at(i).page == page)
            all |= rec.draws.at(i).rect();
    }
    return all;
}

} // namespace

// Qt Test runs the private slots in order. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads the columns with QFETCH by the same names
// and types. Only m_dir is shared between tests; jobs, documents and printers are built anew
// inside each test.
class TestPrintJob : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void pageList_data();
    void pageList();
    void printAreaAppendsToTheList();
    void onePagePerSheet_data();
    void onePagePerSheet();
    void severalPagesPerSheet();
    void onePageOverSeveralSheets();
    void entriesWithoutPictureLeaveNoBlankSheet();
    void resolutionLimits_data();
    void resolutionLimits();
    void largePagesComeInTiles_data();
    void largePagesComeInTiles();
    void onlyTheVisiblePartIsRequested();
    void largePaperPrintsInDeviceTiles();
    void stopEndsTheRunWithNothingPrinted();
    void progressWindowStops();
    void documentClosedMidPrint();
    void oneRunAtATime();
    void gateRefusesAndCapsCopies_data();
    void gateRefusesAndCapsCopies();
    void failuresAreReported();
    void partlyDrawnPagesAreNamed();

private:
    // Serves as HOME for the whole run and takes the PDF and OFD files the tests write. It is
    // deleted with its contents when the test object goes.
    QTemporaryDir m_dir;
};

void TestPrintJob::initTestCase()
{
    // HOME has to point to the temporary directory before the initialisation below, so that
    // nothing looked up through it there comes from the real home directory.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestPrintJob::cleanup()
{
    // Objects given to deleteLater() wait for an event loop that may not run between tests.
    // Sending the deferred deletes for every receiver here keeps leftovers of one test or data row
    // out of the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Range 0 takes the whole document and range 2 reads the text. oddEven 0 keeps both kinds, 1 the
// odd pages and 2 the even ones. Page numbers start at 1, and the text's own order is kept: the
// list is not sorted.
void TestPrintJob::pageList_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("oddEven");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<Pages>("expected");

    QTest::newRow("all, odd") << 0 << 1 << "" << 5 << Pages{1, 3, 5};
    QTest::newRow("all, even") << 0 << 2 << "" << 5 << Pages{2, 4};
    QTest::newRow("all") << 0 << 0 << "" << 3 << Pages{1, 2, 3};
    QTest::newRow("range stops at the end") << 2 << 0 << "1,3,5-12" << 10 << Pages{1, 3, 5, 6, 7, 8, 9, 10};
    // Only the first mention counts: 3, 1, then 3 is dropped, and 2-4 adds 2 and 4 because 3 is
    // already listed.
    QTest::newRow("repeats removed") << 2 << 0 << "3,1,3,2-4" << 10 << Pages{3, 1, 2, 4};
    QTest::newRow("number past the end skipped") << 2 << 0 << "1,20,3" << 10 << Pages{1, 3};
    // A range that starts past the end gives nothing, unlike 5-12 above, which is cut to 5 to 10.
    // The parts after it are still read.
    QTest::newRow("range past the end") << 2 << 0 << "12-20,2" << 10 << Pages{2};
    // The two open forms differ: a missing start counts as page 1, while a missing end, in the
    // next row, makes the part yield nothing.
    QTest::newRow("open start") << 2 << 0 << "-3" << 10 << Pages{1, 2, 3};
    QTest::newRow("open end") << 2 << 0 << "3-" << 10 << Pages{};
    QTest::newRow("three parts") << 2 << 0 << "1-2-3" << 10 << Pages{};
    // Neither walked backwards nor dropped: just the second number is expected.
    QTest::newRow("reversed range") << 2 << 0 << "7-5" << 10 << Pages{5};
    QTest::newRow("zero") << 2 << 0 << "0,2" << 10 << Pages{2};
    QTest::newRow("empty") << 2 << 0 << "" << 10 << Pages{};
    QTest::newRow("range, even") << 2 << 2 << "1-6" << 10 << Pages{2, 4, 6};
    // The odd/even filter also applies to a page named singly.
    QTest::newRow("odd page, even filter") << 2 << 2 << "3" << 10 << Pages{};
    QTest::newRow("unknown range kind") << 7 << 0 << "1" << 10 << Pages{};
}

void TestPrintJob::pageList()
{
    QFETCH(int, range);
    QFETCH(int, oddEven);
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(Pages, expected);

    Job job(count, QSize(100, 100));
    // A leftover entry shows that updatePrintData() replaces the list. In the rows that expect an
    // empty list, it would still be there if the list were merely left alone.
    job.job->pageList = {9};
    job.job->pageRange = range;
    job.job->oddEven = oddEven;
    job.job->pageSpecify = text;
    job.job->updatePrintData();
    QCOMPARE(job.job->pageList, expected);
}

// setPrintArea() adds to the list where updatePrintData() starts over. With 4 already listed,
// "1,4,2" adds only 1 and 2, giving 4, 1, 2. The text is kept as typed, and pageRange stays at 0.
void TestPrintJob::printAreaAppendsToTheList()
{
    Job job(10, QSize(100, 100));
    job.job->pageList = {4};
    job.job->setPrintArea(QStringLiteral("1,4,2"));
    QCOMPARE(job.job->pageList, (Pages{4, 1, 2}));
    QCOMPARE(job.job->pageSpecify, QStringLiteral("1,4,2"));
    QCOMPARE(job.job->pageRange, 0);

    // Without a document the list stays as it was.
    MXPrintSet lone(nullptr);
    lone.pageList = {3};
    lone.updatePrintData();
    QCOMPARE(lone.pageList, (Pages{3}));
}

// sizeType 0 fits the page to the sheet; 1 uses the percentage. `picture` is where the whole page
// lies and may reach past the sheet; `covered` is the part on it. Letter fitted: the width limits,
// 2479 / 816 = 3.038, so the height is 1056 x 3.038 = 3208 and the top is (3508 - 3208) / 2 = 150.
void TestPrintJob::onePagePerSheet_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<int>("sizeType");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QRect>("covered");
    QTest::addColumn<QRect>("picture");

    // A4 at 300 dpi is 2479 x 3508 device pixels.
    QTest::newRow("Letter fitted to A4") << QSize(816, 1056) << 0 << 100 << QRect(0, 150, 2479, 3208)
                                         << QRect(0, 150, 2479, 3208);
    // 100 % at 300 dpi is a zoom of 300 / 96 = 3.125: 794 becomes 2481 and 1123 becomes 3509.
    // Centring gives (2479 - 2481) / 2 = -1 and (3508 - 3509) / 2 = 0, as integer division drops
    // the half.
    QTest::newRow("A4 at 100 %, cut") << QSize(794, 1123) << 1 << 100 << QRect(0, 0, 2479, 3508)
                                      << QRect(-1, 0, 2481, 3509);
    // The zoom is 1.5625: 400 becomes 625, and 200 becomes 312.5, rounded to 313. The corner is
    // (2479 - 625) / 2 = 927 and (3508 - 313) / 2 = 1597.
    QTest::newRow("small page at 50 %, centred") << QSize(400, 200) << 1 << 50 << QRect(927, 1597, 625, 313)
                                                 << QRect(927, 1597, 625, 313);
}

void TestPrintJob::onePagePerSheet()
{
    QFETCH(QSize, page);
    QFETCH(int, sizeType);
    QFETCH(int, percent);
    QFETCH(QRect, covered);
    QFETCH(QRect, picture);

    Job job(2, page);
    job.job->pageList = {1, 2};
    job.job->pageSizeType = sizeType;
    job.job->zoomPercent = percent;
    // The spy has to exist before the run, since it records only what is emitted after its
    // creation. The signal comes once per run, not once per sheet.
    QSignalSpy started(job.job.get(), &MXPrintSet::startPrint);
    QVERIFY(job.print());
    QCOMPARE(started.count(), 1);
    const Recording &rec = *job.rec();
    QCOMPARE(rec.viewport, QSize(2479, 3508));
    QCOMPARE(rec.sheets, 2);
    QVERIFY(rec.ended);
    QVERIFY(!rec.aborted);
    for (int sheet = 0; sheet < 2; ++sheet)
        QCOMPARE(rec.covered(sheet), covered);
    // The page's whole picture would lie at `picture`: what is on the sheet
    // is exactly that picture's part.
    const QList<FakeDocumentPrivate::PrintCall> calls = job.fake->printCalls();
    // The zoom is read from the request, so that the reference picture below is made with the very
    // same float and can be compared pixel for pixel.
    const float zoom = calls.first().param.zoom;
    std::unique_ptr<QImage> whole(job.fake->picture(1, QRectF(QPointF(0, 0), QSizeF(page)), zoom, 0, 0));
    QCOMPARE(whole->size(), picture.size());
    const QImage sheet = rec.sheet(0);
    // Moves the visible part from sheet to picture coordinates. In the A4 row the picture starts
    // at -1, so sheet column 0 has to equal picture column 1.
    const QRect shown = picture & QRect(QPoint(0, 0), rec.viewport);
    QCOMPARE(sheet.copy(shown), whole->copy(shown.translated(-picture.topLeft())));
    // Even a run that is waited for draws its pages off the GUI thread.
    for (const FakeDocumentPrivate::PrintCall &call : calls) {
        QCOMPARE(call.param.options, 0x127);
        QCOMPARE(call.param.dpiX, 300.0f);
        QVERIFY(!call.onGuiThread);
    }
}

void TestPrintJob::severalPagesPerSheet()
{
    // Five pages four to a sheet: two sheets, page 5 alone in the top-left
    // cell of the second.
    Job job(5, QSize(794, 1123));
    job.job->pageList = {1, 2, 3, 4, 5};
    // Mode 2 puts several pages on a sheet. Page 1 goes to the top-left cell and page 4 to the
    // bottom-right one.
    job.job->printMode = 2;
    job.job->nToOneRows = 2;
    job.job->nToOneColumns = 2;
    QVERIFY(job.print());
    const Recording &rec = *job.rec();
    QCOMPARE(rec.sheets, 2);
    QCOMPARE(job.pagesOn(0), (QSet<int>{1, 2, 3, 4}));
    QCOMPARE(job.pagesOn(1), (QSet<int>{5}));
    const QList<FakeDocumentPrivate::PrintCall> calls = job.fake->printCalls();
    // Cell borders at half of 2479 x 3508, rounded down: 1239 and 1754.
    const QRect half(0, 0, rec.viewport.width() / 2, rec.viewport.height() / 2);
    QVERIFY(half.contains(drawRectOf(rec, calls, 5)));
    QVERIFY(half.contains(drawRectOf(rec, calls, 1)));
    QVERIFY(drawRectOf(rec, calls, 4).left() >= half.width());
    QVERIFY(drawRectOf(rec, calls, 4).top() >= half.height());

    // Two rows, one column: stacked.
    Job stacked(2, QSize(794, 1123));
    stacked.job->pageList = {1, 2};
    stacked.job->printMode = 2;
    stacked.job->nToOneRows = 2;
    stacked.job->nToOneColumns = 1;
    QVERIFY(stacked.print());
    const Recording &two = *stacked.rec();
    QCOMPARE(two.sheets, 1);
    const QRect top = drawRectOf(two, stacked.fake->printCalls(), 1);
    const QRect bottom = drawRectOf(two, stacked.fake->printCalls(), 2);
    QVERIFY(top.bottom() < two.viewport.height() / 2);
    QVERIFY(bottom.top() >= two.viewport.height() / 2);
    QCOMPARE(top.left(), bottom.left());

    // A margin that leaves a cell no room draws nothing in it.
    Job crowded(2, QSize(794, 1123));
    crowded.job->pageList = {1, 2};
    crowded.job->printMode = 2;
    // With no room in any cell, the document is not even asked for a picture, and the run reports
    // failure because nothing was printed.
    crowded.job->borderSize = 5000;
    QVERIFY(!crowded.job->printDocumentAndWait(nullptr));
    QVERIFY(crowded.fake->printCalls().isEmpty());
}

void TestPrintJob::onePageOverSeveralSheets()
{
    // Three pages over four sheets each: twelve sheets, twelve steps.
    Job job(3, QSize(1001, 1123));
    job.job->pageList = {1, 2, 3};
    // Mode 1 spreads a page over a grid of sheets. The grid is left at its default here, which the
    // expected areas show to be two by two, going along a row first and then down.
    job.job->printMode = 1;
    QVERIFY(job.print());
    const Recording &rec = *job.rec();
    QCOMPARE(rec.sheets, 12);
    const QList<FakeDocumentPrivate::PrintCall> calls = job.fake->printCalls();
    // Pieces of 500.5 page pixels: the last pixel column is printed too.
    QCOMPARE(calls.at(0).param.area, QRectF(0, 0, 500.5, 561.5));
    QCOMPARE(calls.at(1).param.area, QRectF(500.5, 0, 500.5, 561.5));
    QCOMPARE(calls.at(3).param.area, QRectF(500.5, 561.5, 500.5, 561.5));

    // The four sheets of a page, put together, are the page's picture.
    const float zoom = calls.first().param.zoom;
    std::unique_ptr<QImage> whole(job.fake->picture(1, QRectF(0, 0, 1001, 1123), zoom, 0, 0));
    // QImage equality compares the format as well as the pixels, so this has to be the format of
    // the fake's pictures. The black fill makes a gap between pieces show up as a difference.
    QImage joined(whole->size(), QImage::Format_RGB32);
    joined.fill(Qt::black);
    QPainter painter(&joined);
    for (int sheet = 0; sheet < 4; ++sheet) {
        const QList<Recording::Draw> draws = rec.drawsOn(sheet);
        // The piece's corner is scaled to device pixels and rounded with the layout's own
        // deviceEdge(), so neighbouring pieces meet exactly even though 500.5 times the zoom is
        // not whole. Using the sheet number as the request index works because each sheet of page
        // 1 takes one request.
        const QPointF corner = calls.at(sheet).param.area.topLeft() * double(zoom);
        const QPoint offset(MXPrintLayout::deviceEdge(corner.x(), 1), MXPrintLayout::deviceEdge(corner.y(), 1));
        for (const Recording::Draw &draw : draws) {
            // Each piece is centred on its own sheet.
            QVERIFY(QRect(QPoint(0, 0), rec.viewport).contains(draw.rect()));
            painter.drawImage(offset, draw.image);
        }
    }
    // Painting has to be finished before the image is read.
    painter.end();
    QCOMPARE(joined, *whole);

    // A page narrower than the grid still prints.
    Job narrow(1, QSize(1, 1));
    narrow.job->pageList = {1};
    narrow.job->printMode = 1;
    // Each piece is then only a quarter of a page pixel wide.
    narrow.job->oneToNColumns = 4;
    QVERIFY(narrow.print());
}

// A new sheet may only be started once there is a picture for it. If it were started for each list
// entry, the failing pages 3 and 4 would add blank sheets to the two good ones. The run still
// counts as a success as long as something was printed.
void TestPrintJob::entriesWithoutPictureLeaveNoBlankSheet()
{
    {
        // Gone before the next job: every job's box catcher closes any box
        // it sees, so a catcher still alive could take the next job's box.
        Job job(4, QSize(200, 200));
        job.fake->setFailingPage(3);
        job.fake->setFailingPage(4);
        job.job->pageList = {1, 2, 3, 4};
        QVERIFY(job.print());
        QCOMPARE(job.rec()->sheets, 2);
    }

    // Nothing at all: no sheet goes out, and the run says so.
    Job none(2, QSize(200, 200));
    none.fake->setFailingPage(1);
    none.fake->setFailingPage(2);
    none.job->pageList = {1, 2};
    QVERIFY(!none.print());
    QVERIFY(none.rec()->aborted);
    QVERIFY(!none.rec()->ended);
    // One box for the run, not one for each failing page.
    QCOMPARE(none.boxes.texts.size(), 1);
    QCOMPARE(none.boxes.titles.first(), QStringLiteral("打印失败"));
}

// Anything above 300 comes down to 300. Anything below 144 goes up to 144, but only when raising
// is asked for; 143 and 144 test that border from both sides.
void TestPrintJob::resolutionLimits_data()
{
    QTest::addColumn<int>("reported");
    QTest::addColumn<bool>("raiseLow");
    QTest::addColumn<int>("used");

    QTest::newRow("600 down to 300") << 600 << true << 300;
    QTest::newRow("300 kept") << 300 << true << 300;
    QTest::newRow("144 kept") << 144 << true << 144;
    QTest::newRow("72 up to 144") << 72 << true << 144;
    QTest::newRow("143 up to 144") << 143 << true << 144;
    QTest::newRow("host print keeps 72") << 72 << false << 72;
    QTest::newRow("host print, 600 down to 300") << 600 << false << 300;
}

void TestPrintJob::resolutionLimits()
{
    QFETCH(int, reported);
    QFETCH(bool, raiseLow);
    QFETCH(int, used);

    // On a real printer device.
    PrintTest::PdfBackend pdf(m_dir.filePath(QStringLiteral("dpi.pdf")));
    pdf.reportedDpi = reported;
    MXPrintTargetSetup setup;
    setup.raiseLowResolution = raiseLow;
    // The caller owns the target that openTarget() returns.
    std::unique_ptr<MXPrintTarget> target(pdf.openTarget(setup, nullptr));
    QCOMPARE(pdf.resolution, used);
    QCOMPARE(target->resolutionX(), used);

    // And what the requests carry.
    Job job(1, QSize(794, 1123));
    job.printers.reportedDpi = reported;
    job.job->pageList = {1};
    QVERIFY(job.print());
    // A job always asks for low resolutions to be raised, so the expected value is computed with
    // true and not taken from `used`: in the host print row with 72, the target keeps 72 while the
    // job's requests carry 144.
    QCOMPARE(job.fake->printCalls().first().param.dpiX, float(MXPrinterTarget::usableResolution(reported, true)));
}

// Tiles are at most 4000 page pixels wide and the last one takes the rest: 9000 = 4000 + 4000 +
// 1000. An exact multiple must not leave an empty tile at the end, so 8000 gives two.
void TestPrintJob::largePagesComeInTiles_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QVector<qreal>>("widths");

    QTest::newRow("9000 x 3000") << QSize(9000, 3000) << QVector<qreal>{4000, 4000, 1000};
    QTest::newRow("8000 wide") << QSize(8000, 100) << QVector<qreal>{4000, 4000};
    QTest::newRow("4000 square") << QSize(4000, 4000) << QVector<qreal>{4000};
}

void TestPrintJob::largePagesComeInTiles()
{
    QFETCH(QSize, page);
    QFETCH(QVector<qreal>, widths);

    Job job(1, page);
    // At zoom 1 a page pixel is a picture pixel, so the tile widths can be read straight from the
    // requested areas. The returned picture belongs to the caller.
    std::unique_ptr<QImage> image(job.job->getPageImageByArea(1, 1.0f, 0, 96, 96, 0x127));
    QVERIFY(image);
    QVector<qreal> requested;
    for (const FakeDocumentPrivate::PrintCall &call : job.fake->printCalls())
        requested << call.param.area.width();
    QCOMPARE(requested, widths);
    // The tiles join without a seam: the composed picture is the page's.
    std::unique_ptr<QImage> whole(job.fake->picture(1, QRectF(QPointF(0, 0), QSizeF(page)), 1.0f, 0, 0));
    QCOMPARE(*image, *whole);
}

void TestPrintJob::onlyTheVisiblePartIsRequested()
{
    // A wide page at 100 % on A4: 28125 x 9375 device pixels, of which the
    // sheet shows 2479 x 3508 around the centre.
    Job job(1, QSize(9000, 3000));
    job.job->pageList = {1};
    job.job->pageSizeType = 1;
    QVERIFY(job.print());
    const Recording &rec = *job.rec();
    QCOMPARE(rec.covered(0), QRect(QPoint(0, 0), rec.viewport));
    // 64-bit, as are the products added to it, so that large pictures cannot overflow the sum.
    qint64 requested = 0;
    for (const Recording::Draw &draw : rec.draws) {
        requested += qint64(draw.image.width()) * draw.image.height();
        QVERIFY(draw.image.width() <= MXPrintLayout::kTileDevicePixels);
        QVERIFY(draw.image.height() <= MXPrintLayout::kTileDevicePixels);
    }
    // The tiles cover the sheet, as checked above, and their areas add up to exactly 2479 x 3508.
    // Together that means they neither overlap nor reach past the sheet.
    QCOMPARE(requested, qint64(rec.viewport.width()) * rec.viewport.height());
    // The sheet is the middle of the page's picture.
    const float zoom = job.fake->printCalls().first().param.zoom;
    // Where the sheet's top-left pixel lies in the page's picture: 25646 / 2 = 12823 across and
    // 5867 / 2 = 2933 down, the half dropped. The sheet's last pixel, (2478, 3507), is therefore
    // picture pixel (15301, 6440).
    const QPoint corner((28125 - 2479) / 2, (9375 - 3508) / 2);
    QCOMPARE(rec.sheet(0).size(), rec.viewport);
    QCOMPARE(rec.sheet(0).pixel(1000, 1000), job.fake->colourOf(1, 0, zoom, 0, corner + QPoint(1000, 1000)));
    QCOMPARE(rec.sheet(0).pixel(2478, 3507), job.fake->colourOf(1, 0, zoom, 0, corner + QPoint(2478, 3507)));
}

void TestPrintJob::largePaperPrintsInDeviceTiles()
{
    // A0 at 300 dpi: 9933 x 14043 device pixels, in requests of at most
    // 4096 x 4096.
    Job job(1, QSize(794, 1123));
    job.job->pageList = {1};
    job.job->paperType = QPageSize::A0;
    QVERIFY(job.print());
    const Recording &rec = *job.rec();
    QVERIFY(rec.viewport.width() > 9900);
    QVERIFY(rec.draws.size() > 1);
    for (const Recording::Draw &draw : rec.draws) {
        QVERIFY(draw.image.width() <= MXPrintLayout::kTileDevicePixels);
        QVERIFY(draw.image.height() <= MXPrintLayout::kTileDevicePixels);
    }
    // The page fills the sheet's height, centred.
    const float zoom = job.fake->printCalls().first().param.zoom;
    // The height is the tighter limit: 14043 / 1123 = 12.505 against 9933 / 794 = 12.510. The
    // picture comes out 9929 wide, which leaves 2 pixels on either side.
    const QSize picture(MXPrintLayout::deviceEdge(794, zoom), MXPrintLayout::deviceEdge(1123, zoom));
    QCOMPARE(picture.height(), rec.viewport.height());
    QCOMPARE(rec.covered(0), QRect(QPoint((rec.viewport.width() - picture.width()) / 2, 0), picture));
}

void TestPrintJob::stopEndsTheRunWithNothingPrinted()
{
    Job job(6, QSize(300, 300));
    job.job->pageList = {1, 2, 3, 4, 5, 6};
    MXPrintSet *printing = job.job.get();
    // These small pages take one draw each, so the stop falls after page 2 and page 3 must never
    // be requested. The closure holds a plain pointer to the print set, which is why the PDF
    // backend below can reuse it for the second run.
    job.printers.afterDraw = [printing](int draws) {
        if (draws == 2)
            printing->stop();
    };
    QSignalSpy finished(job.job.get(), &MXPrintSet::printFinished);
    QVERIFY(!job.print());
    // A stopped run also ends with printFinished, and it has arrived by the time the waiting call
    // returns.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(job.fake->printCalls().size(), 2);
    QVERIFY(job.rec()->aborted);
    QVERIFY(!job.rec()->ended);

    // On a PDF file, after two sheets were painted: no file is left.
    const QString file = m_dir.filePath(QStringLiteral("stopped.pdf"));
    PrintTest::PdfBackend pdf(file);
    pdf.afterDraw = job.printers.afterDraw;
    job.job->setBackend(&pdf);
    // Makes the next count of 2 stand for the second run alone. The spy is not cleared, so its
    // count goes on to 2.
    job.fake->clearPrintCalls();
    QVERIFY(!job.print());
    QCOMPARE(finished.count(), 2);
    QCOMPARE(job.fake->printCalls().size(), 2);
    // Shows that the printer really was opened; otherwise the missing file would prove nothing.
    QCOMPARE(pdf.opened, 1);
    QVERIFY(!QFile::exists(file));
}

void TestPrintJob::progressWindowStops()
{
    Job job(3, QSize(300, 300));
    job.job->pageList = {1, 2, 3};
    job.job->printMode = 1;
    // Keeps the worker inside its first drawing, so the window can be examined in a fixed state
    // and the stop arrives in the middle of a page.
    job.fake->hold();
    QSignalSpy finished(job.job.get(), &MXPrintSet::printFinished);
    job.job->printDocument(nullptr);
    QVERIFY(job.fake->waitUntilInside(30000));
    QProgressDialog *progress = job.job->progressWindow();
    QVERIFY(progress);
    QCOMPARE(progress->windowTitle(), QStringLiteral("打印"));
    // The steps are sheets, not pages: three pages over four sheets each.
    QCOMPARE(progress->maximum(), 12);
    QCOMPARE(progress->labelText(), QStringLiteral("正在打印......"));
    if (!qEnvironmentVariableIsEmpty("MIRVEX_TEST_PICTURES"))
        progress->grab().save(qEnvironmentVariable("MIRVEX_TEST_PICTURES") + QStringLiteral("/print-progress.png"));
    auto *stopButton = progress->findChild<QPushButton *>();
    QVERIFY(stopButton);
    QCOMPARE(stopButton->text(), QStringLiteral("停止"));
    // A failed check must not leave the worker held.
    const auto letGo = qScopeGuard([&job]() { job.fake->release(); });
    // The page being drawn is stopped too: the run ends without waiting
    // for its drawing.
    stopButton->click();
    // The fake is still held here, so the end of the run cannot depend on the drawing returning.
    // wait() counts only signals that arrive after it is called, so the test also relies on the
    // end being reported through the event loop and not from inside click().
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(job.fake->printCalls().size(), 1);
    QVERIFY(job.rec()->aborted);
    // The window may outlive printFinished by a few events, hence the polling.
    QTRY_VERIFY_WITH_TIMEOUT(!job.job->progressWindow(), 30000);
}

void TestPrintJob::documentClosedMidPrint()
{
    // Built by hand instead of with Job, because the document has to be destroyed while the job
    // lives on. Forty pages keep the run busy when that happens.
    auto doc = std::make_unique<MXDocument>();
    FakeDocumentPrivate *fake = FakeDocumentPrivate::adopt(*doc, 40, QSize(794, 1123));
    RecorderBackend printers;
    MXPrintSet job(nullptr);
    job.setBackend(&printers);
    job.printerName = printers.defaultPrinter();
    job.document = doc.get();
    job.updatePrintData();
    QSignalSpy finished(&job, &MXPrintSet::printFinished);
    job.printDocument(nullptr);
    // Polls with events running until the first page was requested, so the document goes in
    // mid-run and not before it. After the reset below, the test touches neither doc nor fake.
    QTRY_VERIFY_WITH_TIMEOUT(!fake->printCalls().isEmpty(), 30000);
    doc.reset();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(printers.last->aborted);
    // The job must drop its pointer when the document goes, or a later run would reach into freed
    // memory.
    QVERIFY(!job.document);
}

// The limit holds across jobs: the second one has its own document and printers and is still
// turned away while the first prints.
void TestPrintJob::oneRunAtATime()
{
    Job first(2, QSize(300, 300));
    first.job->pageList = {1, 2};
    Job second(2, QSize(300, 300));
    second.job->pageList = {1, 2};
    first.fake->hold();
    // A failed check must not leave the worker held: the job's end waits
    // for it.
    const auto letGo = qScopeGuard([&first]() { first.fake->release(); });
    QSignalSpy finished(first.job.get(), &MXPrintSet::printFinished);
    first.job->printDocument(nullptr);
    QVERIFY(first.fake->waitUntilInside(30000));
    second.job->printDocument(nullptr);
    // Both jobs' catchers watch for boxes: one of them or both see this one.
    const QStringList seen = first.boxes.texts + second.boxes.texts;
    QVERIFY(!seen.isEmpty());
    for (const QString &text : seen)
        QVERIFY(text.contains(QStringLiteral("正在打印，请稍候....")));
    // The refusal comes before any printer is opened.
    QCOMPARE(second.printers.opened, 0);
    first.fake->release();
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.first().first().toBool());
    // The same job now prints, so the refusal left nothing behind and the first run gave up its
    // claim on finishing.
    QVERIFY(second.print());
}

// A limit of -1 means no cap; otherwise the smaller of copies and limit is printed. `printed` 0
// stands for a refused run, caused either by the permission itself or by a limit of 0.
void TestPrintJob::gateRefusesAndCapsCopies_data()
{
    QTest::addColumn<QVariant>("permission");
    QTest::addColumn<QVariant>("limit");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("printed");

    QTest::newRow("allowed") << QVariant(true) << QVariant(-1) << 5 << 5;
    QTest::newRow("not allowed") << QVariant(false) << QVariant(-1) << 1 << 0;
    QTest::newRow("five copies, three allowed") << QVariant(true) << QVariant(3) << 5 << 3;
    QTest::newRow("no copy allowed") << QVariant(true) << QVariant(0) << 1 << 0;
}

void TestPrintJob::gateRefusesAndCapsCopies()
{
    QFETCH(QVariant, permission);
    QFETCH(QVariant, limit);
    QFETCH(int, copies);
    QFETCH(int, printed);

    Job job(2, QSize(300, 300));
    job.fake->setProperty(QStringLiteral("PermsPrint"), permission);
    job.fake->setProperty(QStringLiteral("PermsPrintCount"), limit);
    job.job->pageList = {1, 2};
    job.job->setPrintCopies(copies);
    QSignalSpy started(job.job.get(), &MXPrintSet::startPrint);
    QCOMPARE(job.print(), printed > 0);
    if (printed == 0) {
        // A refusal happens before the printer is opened and before startPrint is emitted, and it
        // shows exactly one box.
        QCOMPARE(job.printers.opened, 0);
        QCOMPARE(started.count(), 0);
        QCOMPARE(job.boxes.texts.size(), 1);
        QCOMPARE(job.boxes.titles.first(), QStringLiteral("打印失败"));
        QVERIFY(job.boxes.texts.first().contains(QStringLiteral("当前文档不允许打印")));
    } else {
        // The capped number reaches the printer in the setup it is opened with.
        QCOMPARE(job.rec()->setup.copies, printed);
        QCOMPARE(started.count(), 1);
    }
}

void TestPrintJob::failuresAreReported()
{
    // No printer at all.
    Job job(1, QSize(300, 300));
    MainFrameTest::BoxCatcher &boxes = job.boxes;
    job.job->pageList = {1};
    job.job->printerName.clear();
    QVERIFY(!job.print());
    // A printer that cannot be opened.
    job.job->printerName = QStringLiteral("Recorder");
    // The name has to be valid again by now, or this run would stop at the missing printer like
    // the first one and never try to open it.
    job.printers.refuse = true;
    QVERIFY(!job.print());
    MX_COMPARE_TEXT_COUNT(boxes.texts, 2);
    // The catcher gathers boxes over both runs in order, so entry 0 belongs to the missing printer
    // and entry 1 to the refused opening.
    QCOMPARE(boxes.titles, QStringList({QStringLiteral("打印失败"), QStringLiteral("打印失败")}));
    QCOMPARE(boxes.icons, QList<int>({int(MXMessageBox::Error), int(MXMessageBox::Error)}));
    QVERIFY(boxes.texts.at(0).contains(QStringLiteral("没有可用的打印机")));
    QVERIFY(boxes.texts.at(1).contains(QStringLiteral("refused")));
}

// Pages the engine draws only in part go to the printer as far as they go,
// and the run says which they are, each once however many tiles it took.
void TestPrintJob::partlyDrawnPagesAreNamed()
{
    const QString path = m_dir.filePath(QStringLiteral("partly.ofd"));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::partlyDrawnOfd()));
    MainFrameTest::BoxCatcher boxes;
    MXDocument doc;
    // A real document instead of a fake, since the reasons checked below come from the engine's
    // own drawing.
    QVERIFY(doc.open(path));
    RecorderBackend printers;
    MXPrintSet job(nullptr);
    job.setBackend(&printers);
    job.printerName = printers.defaultPrinter();
    job.document = &doc;
    // Out of order on purpose of the checks below: the message and lastPartlyDrawn() name pages in
    // printing order, 3 before 2. Page 1 is drawn whole and appears in neither.
    job.pageList = {3, 1, 2};
    QVERIFY(job.printDocumentAndWait(nullptr));
    QCOMPARE(printers.last->sheets, 3);
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("打印")});
    // take() also empties the collected texts, which the final check for no further box depends
    // on.
    QCOMPARE(boxes.take(), QStringList{QStringLiteral("打印完成，但第3、2页不完整。")});
    // Printed, but not whole: the warning picture.
    QCOMPARE(boxes.icons, QList<int>{int(MXMessageBox::Warning)});
    const QList<QPair<int, QString>> partly = job.lastPartlyDrawn();
    QCOMPARE(partly.size(), 2);
    QCOMPARE(partly.at(0).first, 3);
    QVERIFY2(partly.at(0).second.contains(QStringLiteral("20000 x 20000 pixels")), qPrintable(partly.at(0).second));
    QCOMPARE(partly.at(1).first, 2);
    QVERIFY2(partly.at(1).second.contains(QStringLiteral("object 7")), qPrintable(partly.at(1).second));

    // A page drawn whole prints without a word.
    job.pageList = {1};
    QVERIFY(job.printDocumentAndWait(nullptr));
    // The list describes the latest run only, so the entries of the run before have to be gone.
    QVERIFY(job.lastPartlyDrawn().isEmpty());
    MX_COMPARE_TEXTS(boxes.texts, QStringList());
}

// Supplies main(), with the application object the widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPrintJob)
#include "tst_printjob.moc"
