// The print job on real documents: PDF files written through QPrinter and
// read back, content switches, grey, print watermarks over pieces, the
// host's print of a file, and a real CUPS queue when the machine has one.
#include "helddrawing.h"
#include "mainframetest.h"
#include "ofdbook.h"
#include "showntexts.h"
#include "printtest.h"
#include "watermarktest.h"

#include "MXDocManager.h"
#include "MXDocViewScene.h"
#include "MXDocWatermarkManager.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXPrintDialog.h"
#include "MXPrintLayout.h"
#include "MXPrintSet.h"
#include "zel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QComboBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

using MainFrameTest::BoxCatcher;
using MainFrameTest::FrameWindow;
using PrintTest::PdfBackend;
using PrintTest::RecorderBackend;

namespace {

// One colour for each page, in page order: colouredPagesComeOutOnA4() compares page n with
// kColours.at(n - 1), and the tile test expects the first entry on page 1. The page count 5 is
// also written out in the PDF's /Count and in the tests, so a longer or shorter list means
// changing those too.
const QList<QColor> kColours = {QColor(220, 30, 30), QColor(30, 160, 60), QColor(40, 60, 200),
                                QColor(240, 200, 20), QColor(120, 40, 140)};

// A PDF of five A4 pages, each filled with its own colour.
QByteArray colourPdf()
{
    // Object numbers follow from positions in this list: the entry at index i is object i + 1. The
    // catalogue is 1, the page tree 2, and then each page is followed directly by its content
    // stream, giving the pairs 3/4, 5/6 and so on to 11/12. Inserting an object anywhere but at
    // the end breaks the references.
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    // Pages take every second number from 3, because a content stream sits between them: 3, 5, 7,
    // 9, 11.
    for (int i = 0; i < kColours.size(); ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count 5 >>";
    for (const QColor &colour : kColours) {
        // The number of the content stream appended after this page. For the first page the list
        // holds 2 objects, so the page becomes object 3 and its stream object 4, which is 2 + 2.
        const int n = objects.size() + 2;
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + QByteArray::number(n)
                + " 0 R >>";
        // The rg operator takes its components from 0 to 1, not 0 to 255: a red of 220 is written
        // as 0.8627.
        const QByteArray fill = QByteArray::number(colour.redF(), 'f', 4) + ' '
            + QByteArray::number(colour.greenF(), 'f', 4) + ' ' + QByteArray::number(colour.blueF(), 'f', 4);
        // The rectangle is the whole media box, so any point inside the page shows the page's
        // colour.
        objects << MirvexTest::pdfStream(fill + " rg 0 0 595 842 re f");
    }
    return MirvexTest::assemblePdf(objects);
}

// Page `page` of a PDF file drawn at 300 dpi by mutool; null without it.
QImage drawnBack(const QString &pdf, int page, const QString &dir)
{
    // The name depends only on the page number, so drawing the same page of another PDF into the
    // same folder replaces the earlier picture.
    const QString png = QDir(dir).filePath(QStringLiteral("back-%1.png").arg(page));
    QProcess mutool;
    mutool.start(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-r"), QStringLiteral("300"),
                                             QStringLiteral("-o"), png, pdf, QString::number(page)});
    // A mutool that cannot be started ends here as well, since waitForFinished() then returns
    // false, as it does after two minutes without an end.
    if (!mutool.waitForFinished(120000) || mutool.exitCode() != 0)
        return QImage();
    // A picture that cannot be read stays null through the conversion, so the caller has one check
    // for every failure. The 32-bit format is what difference() needs to read the rows as QRgb.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// How far two pictures are apart over the part both cover: the mean
// difference per channel, the largest, and the share of pixels off by more
// than 48 in some channel.
struct Difference
{
    double mean = 0;
    int most = 0;
    double farShare = 0;
};

// Pixels are paired by position from the top left corner, with no scaling or alignment, so both
// pictures must be at the same resolution. Both must also be in a 32-bit format, because the rows
// are read directly as QRgb. Sizes that differ by a rounded pixel are fine: the surplus row or
// column is left out.
Difference difference(const QImage &a, const QImage &b)
{
    const int w = std::min(a.width(), b.width());
    const int h = std::min(a.height(), b.height());
    qint64 sum = 0;
    qint64 far = 0;
    Difference result;
    for (int y = 0; y < h; ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            int pixel = 0;
            // The sum takes every channel, while the pixel itself counts by its worst one. For
            // (200, 100, 50) against (190, 160, 50) the differences are 10, 60 and 0: the sum
            // grows by 70, the pixel's value is 60, and as that is over 48 the pixel counts as far
            // off.
            for (int d : {qRed(p[x]) - qRed(q[x]), qGreen(p[x]) - qGreen(q[x]), qBlue(p[x]) - qBlue(q[x])}) {
                sum += std::abs(d);
                pixel = std::max(pixel, std::abs(d));
            }
            result.most = std::max(result.most, pixel);
            far += pixel > 48;
        }
    }
    // The mean is over channels and the share below is over pixels, hence the factor 3 in one of
    // them. A sum of 70 with one far pixel in a 10 by 10 overlap gives a mean of 70 / 300 = 0.23
    // and a share of 0.01.
    result.mean = double(sum) / (3.0 * w * h);
    result.farShare = double(far) / (double(w) * h);
    return result;
}

// Counts the pixels darker than grey 200, looking at every second one in both directions, so about
// a quarter of the picture. The number has no unit; it serves to compare pictures of equal size or
// to tell a blank one from one with something on it.
int inked(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            count += qGray(image.pixel(x, y)) < 200;
    }
    return count;
}

// An empty result means that the sample is not on this machine, which the callers turn into a
// skipped test rather than a failed one.
QString sample(const QString &name)
{
    const QString path = QDir(MirvexTest::samplesDir()).filePath(name);
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace

// QtTest runs initTestCase() once and cleanup() after each test, including each row of the spool
// file test. The tests open their documents through the registry, hand a job a backend and then
// look at what arrived there: recorded draws, a PDF file, or a file written by the real queue.
// They share one temporary folder and the coloured PDF in it, so each uses file names of its own.
class TestPrintOutput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void colouredPagesComeOutOnA4();
    void sheetsMatchThePages();
    void backgroundTemplatesFollowTheirSwitch();
    void greyPrintsGrey();
    void printWatermarkJoinsAcrossPieces();
    void pageInTilesReadOnce();
    void stoppedBetweenTilesLetsThePageGo();
    void printFileOpensAndClosesOnlyItsOwn();
    void windowPrintRightAndPermissionGate();
    void cupsQueue();
    void cupsQueueFromTheDialog();
    void spoolFileGoesOnEveryRoad_data();
    void spoolFileGoesOnEveryRoad();

private:
    // A job on a document of the registry, printing on `backend`.
    std::unique_ptr<MXPrintSet> jobFor(MXDocument *doc, MXPrinterBackend *backend, MXFrame *frame = nullptr);
    // Page 1 of doc on A3, which the reader prints in several tiles.
    std::unique_ptr<MXPrintSet> pageOneOnA3(MXDocument *doc, MXPrinterBackend *backend);

    // Lives as long as the test object and is deleted with everything in it. It also serves as
    // HOME for the run.
    QTemporaryDir m_dir;
    QString m_colours;
};

void TestPrintOutput::initTestCase()
{
    // Keeps whatever is looked up through HOME away from the real account. It is also why
    // cupsPdfFolder() has to ask the user database for the home folder.
    qputenv("HOME", m_dir.path().toLocal8Bit());
    m_colours = m_dir.filePath(QStringLiteral("colours.pdf"));
    QVERIFY(MirvexTest::writeFile(m_colours, colourPdf()));
}

// Also runs after a test that failed halfway, so a document it left open does not reach the next
// test through the registry.
void TestPrintOutput::cleanup()
{
    for (MXDocument *doc : MXDocManager::instance()->documents())
        MXDocManager::instance()->close(doc->fileName());
    // Objects given to deleteLater() would otherwise wait for an event loop to come round; here
    // they go before the next test begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The printer's name is taken from the backend just set, and the update comes last because it
// works the page list out from the document and settings in place at that moment. A caller that
// changes the page selection afterwards must call updatePrintData() again. With a null document
// and a frame, the job takes the document of the frame's active window, as
// windowPrintRightAndPermissionGate() checks.
std::unique_ptr<MXPrintSet> TestPrintOutput::jobFor(MXDocument *doc, MXPrinterBackend *backend, MXFrame *frame)
{
    std::unique_ptr<MXPrintSet> job(new MXPrintSet(frame));
    job->setBackend(backend);
    job->printerName = backend->defaultPrinter();
    job->document = doc;
    job->updatePrintData();
    return job;
}

std::unique_ptr<MXPrintSet> TestPrintOutput::pageOneOnA3(MXDocument *doc, MXPrinterBackend *backend)
{
    auto job = jobFor(doc, backend);
    job->paperType = QPageSize::A3;
    // Range 2 takes the pages written in pageSpecify. jobFor() has already built the list for the
    // whole document, so the update below is needed to cut it down to page 1.
    job->pageRange = 2;
    job->pageSpecify = QStringLiteral("1");
    job->updatePrintData();
    return job;
}

void TestPrintOutput::colouredPagesComeOutOnA4()
{
    MXDocument *doc = MXDocManager::instance()->open(m_colours);
    QVERIFY(doc);
    const QString out = m_dir.filePath(QStringLiteral("colours-out.pdf"));
    PdfBackend pdf(out);
    auto job = jobFor(doc, &pdf);
    QCOMPARE(job->pageList.size(), 5);
    QVERIFY(job->printDocumentAndWait(nullptr));

    // Opened directly and not through the registry, so cleanup() knows nothing of it and it closes
    // with this scope.
    MXDocument printed;
    QVERIFY(printed.open(out));
    QCOMPARE(printed.getPageCount(), 5);
    for (int page = 1; page <= 5; ++page) {
        const QSize size = printed.getPageSize(page);
        // A4 in page pixels.
        QVERIFY(std::abs(size.width() - 794) <= 1);
        // A4 is 210 by 297 mm, which at 96 pixels per inch is 793.7 by 1122.5; the one pixel of
        // play covers the rounding either way.
        QVERIFY(std::abs(size.height() - 1123) <= 1);
        stPrintParam param;
        param.options = 0x27;
        param.area = QRectF(QPointF(0, 0), QSizeF(size));
        // The picture belongs to the caller, so the smart pointer frees it in each round.
        std::unique_ptr<QImage> image(printed.printPage(page, param));
        QVERIFY(image);
        // The centre is far from any margin or edge, so one pixel is enough to tell which page
        // this is.
        const QColor centre = image->pixelColor(image->width() / 2, image->height() / 2);
        const QColor want = kColours.at(page - 1);
        // Three steps per channel leave room for colours rounded on the way into the PDF and out
        // again: page 1 may have a red of 217 to 223. The five colours are much further apart than
        // that, so pages in the wrong order still fail.
        QVERIFY2(std::abs(centre.red() - want.red()) <= 3 && std::abs(centre.green() - want.green()) <= 3
                     && std::abs(centre.blue() - want.blue()) <= 3,
                 qPrintable(QStringLiteral("page %1: %2").arg(page).arg(centre.name())));
    }
}

void TestPrintOutput::sheetsMatchThePages()
{
    const QString manual = sample(QStringLiteral("valgrind_manual.pdf"));
    if (manual.isEmpty())
        QSKIP("the sample documents are not here");
    if (QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty())
        QSKIP("mutool is not installed");
    MXDocument *doc = MXDocManager::instance()->open(manual);
    QVERIFY(doc);
    // Makes sure this is the expected edition of the sample: the selection below names page 397 as
    // its last page.
    QCOMPARE(doc->getPageCount(), 397);

    // The sheets as the print job composes them...
    RecorderBackend recorder;
    auto job = jobFor(doc, &recorder);
    job->pageRange = 2;
    job->pageSpecify = QStringLiteral("1,200,397");
    job->updatePrintData();
    QVERIFY(job->printDocumentAndWait(nullptr));
    QCOMPARE(recorder.last->sheets, 3);

    // ...and the same sheets printed to a file and drawn back.
    const QString out = m_dir.filePath(QStringLiteral("manual-out.pdf"));
    PdfBackend pdf(out);
    // The same job prints again with the same page list; only its destination changes. The
    // printer's name has to follow, since it was taken from the recorder.
    job->setBackend(&pdf);
    job->printerName = pdf.defaultPrinter();
    QVERIFY(job->printDocumentAndWait(nullptr));
    for (int sheet = 0; sheet < 3; ++sheet) {
        // Sheets are counted from 0 in the recording, pages from 1 by mutool.
        const QImage back = drawnBack(out, sheet + 1, m_dir.path());
        QVERIFY(!back.isNull());
        // The recorder still holds the first run, because the second went to the other backend.
        const Difference diff = difference(recorder.last->sheet(sheet), back);
        // When the variable names a folder, both pictures of each sheet are saved there. This
        // comes before the check, so the pictures of a sheet that fails are there to look at.
        if (!qEnvironmentVariableIsEmpty("MIRVEX_TEST_PICTURES")) {
            const QString dir = qEnvironmentVariable("MIRVEX_TEST_PICTURES");
            recorder.last->sheet(sheet).save(QStringLiteral("%1/sheet-%2.png").arg(dir).arg(sheet + 1));
            back.save(QStringLiteral("%1/back-%2.png").arg(dir).arg(sheet + 1));
        }
        // The PDF writer may keep a picture as JPEG: a few pixels at sharp
        // edges move, a sheet out of place would move many.
        QVERIFY2(diff.mean < 0.5 && diff.farShare < 0.002,
                 qPrintable(QStringLiteral("sheet %1: mean %2, max %3, %4 far off")
                                .arg(sheet + 1)
                                .arg(diff.mean)
                                .arg(diff.most)
                                .arg(diff.farShare)));
    }
}

void TestPrintOutput::backgroundTemplatesFollowTheirSwitch()
{
    const QString invoice = sample(QStringLiteral("ofdrw__1.ofd"));
    if (invoice.isEmpty())
        QSKIP("the sample documents are not here");
    MXDocument *doc = MXDocManager::instance()->open(invoice);
    QVERIFY(doc);
    RecorderBackend recorder;
    recorder.reportedDpi = 150;
    auto job = jobFor(doc, &recorder);
    QVERIFY(job->printDocumentAndWait(nullptr));
    // Copied out before the next print, after which recorder.last is the new run's recording.
    const QImage with = recorder.last->sheet(0);
    // The switch is read when the job prints; unlike a change of pages it needs no
    // updatePrintData().
    job->printBgTemplate = false;
    QVERIFY(job->printDocumentAndWait(nullptr));
    const QImage without = recorder.last->sheet(0);
    // Shows first that the switch does something at all; otherwise the comparison below would pass
    // on two equal pictures.
    QVERIFY(with != without);
    QVERIFY(inked(without) < inked(with));
    // Leaving the template out only takes ink away.
    for (int y = 0; y < with.height(); y += 7) {
        for (int x = 0; x < with.width(); x += 7) {
            // Where the two differ, the sheet without the template must be the lighter one, with 8
            // grey levels of play for smoothed edges. If the pixel was 120 with the template, 255
            // or 112 passes without it and 100 fails.
            if (with.pixel(x, y) != without.pixel(x, y))
                QVERIFY(qGray(without.pixel(x, y)) + 8 >= qGray(with.pixel(x, y)));
        }
    }
}

void TestPrintOutput::greyPrintsGrey()
{
    MXDocument *doc = MXDocManager::instance()->open(m_colours);
    QVERIFY(doc);
    RecorderBackend recorder;
    recorder.reportedDpi = 144;
    auto job = jobFor(doc, &recorder);
    job->grayPrint = true;
    QVERIFY(job->printDocumentAndWait(nullptr));
    QCOMPARE(recorder.last->sheets, 5);
    for (int sheet = 0; sheet < 5; ++sheet) {
        const QImage image = recorder.last->sheet(sheet);
        // Every page is one strong colour from edge to edge, so a grid of every 13th pixel is
        // enough to meet any colour that was left in.
        for (int y = 0; y < image.height(); y += 13) {
            for (int x = 0; x < image.width(); x += 13) {
                const QRgb pixel = image.pixel(x, y);
                QVERIFY(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel));
            }
        }
    }
}

void TestPrintOutput::printWatermarkJoinsAcrossPieces()
{
    const QString path = m_dir.filePath(QStringLiteral("marked.ofd"));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(1)));
    MXDocument *doc = MXDocManager::instance()->open(path);
    QVERIFY(doc);
    stWatermarkParam mark = WatermarkTest::textRequest(QStringLiteral("1"));
    mark.fontSize = 120;
    QVERIFY(doc->getWatermarkManager()->addWatermark(mark, MXDocWatermarkManager::PrintWatermark));

    RecorderBackend recorder;
    recorder.reportedDpi = 150;
    auto job = jobFor(doc, &recorder);
    // In this mode one page is spread over four sheets, two across and two down.
    job->printMode = 1;
    QVERIFY(job->printDocumentAndWait(nullptr));
    // Held by its own pointer, so the recording stays whatever the recorder does next.
    const std::shared_ptr<PrintTest::Recording> rec = recorder.last;
    QCOMPARE(rec->sheets, 4);

    // The four pieces put side by side are the page with its watermark.
    const QSize size = doc->getPageSize(1);
    // Each sheet shows half the page's width and half its height, enlarged as far as both fit. For
    // a page of 794 by 1123 and a viewport of 1240 by 1754, the ratios are 1240 / 397 = 3.123 and
    // 1754 / 561.5 = 3.124, and the smaller one wins.
    const float zoom = float(std::min(rec->viewport.width() / (size.width() / 2.0),
                                      rec->viewport.height() / (size.height() / 2.0)));
    // The reference: the same page at the same zoom and with the job's own options, but in one
    // piece.
    std::unique_ptr<QImage> whole(job->getPageImageByArea(1, zoom, 0, 150, 150, job->printOptions()));
    QVERIFY(whole);
    QImage joined(whole->size(), QImage::Format_RGB32);
    // Black, so that a gap between two pieces stands out against the page instead of passing for
    // white paper.
    joined.fill(Qt::black);
    QPainter painter(&joined);
    for (int sheet = 0; sheet < 4; ++sheet) {
        const QList<PrintTest::Recording::Draw> draws = rec->drawsOn(sheet);
        QVERIFY(!draws.isEmpty());
        QRect piece;
        // One sheet may arrive in several draws. Their union is the area the piece takes on the
        // sheet, and its top left corner is the offset to take off again below.
        for (const PrintTest::Recording::Draw &draw : draws)
            piece |= draw.rect();
        // Sheets go row by row: 0 and 1 are the upper left and right, 2 and 3 the lower ones. The
        // cut is placed with deviceEdge(), because a seam rounded in another way could be off by a
        // pixel and show up as a difference.
        const QPoint corner(sheet % 2 ? MXPrintLayout::deviceEdge(size.width() / 2.0, zoom) : 0,
                            sheet / 2 ? MXPrintLayout::deviceEdge(size.height() / 2.0, zoom) : 0);
        // Moves a draw from its place on the sheet to its place on the page. With the piece
        // starting at (60, 50) on the sheet and its corner at (1240, 0) on the page, a draw at
        // (60, 400) lands at (1240, 350).
        for (const PrintTest::Recording::Draw &draw : draws)
            painter.drawImage(corner + draw.at - piece.topLeft(), draw.image);
    }
    painter.end();
    const QImage expected = whole->convertToFormat(QImage::Format_RGB32);
    const Difference diff = difference(joined, expected);
    // The mean is kept very low, so a shifted or missing part of the watermark fails, while a few
    // edge pixels may differ by up to 64.
    QVERIFY2(diff.mean < 0.05 && diff.most <= 64,
             qPrintable(QStringLiteral("mean %1, max %2").arg(diff.mean).arg(diff.most)));
    // Two blank pictures would match perfectly, so the reference must have something on it.
    QVERIFY(inked(expected) > 0);
}

// A page the print job sends in tiles (an A4 page on a sheet of A3 at 300
// dpi: two; its whole picture at 600 dpi: four) is read once for all of
// them, on the sheets' road and on the road of a page's whole picture
// alike.
void TestPrintOutput::pageInTilesReadOnce()
{
    MXDocument *doc = MXDocManager::instance()->open(m_colours);
    QVERIFY(doc);
    RecorderBackend recorder;
    auto job = pageOneOnA3(doc, &recorder);
    // The engine's counter runs on through the whole program, so only the growth across the print
    // says anything about this job.
    const int before = zel_get_print_recordings_for_test();
    QVERIFY(job->printDocumentAndWait(nullptr));
    const int sheetReadings = zel_get_print_recordings_for_test() - before;
    const std::shared_ptr<PrintTest::Recording> rec = recorder.last;
    QCOMPARE(rec->sheets, 1);
    const QList<PrintTest::Recording::Draw> draws = rec->drawsOn(0);
    // With a single tile, one reading would prove nothing, so the page must really have been
    // split.
    QVERIFY2(draws.size() > 1, qPrintable(QStringLiteral("page 1 on A3 sent in %1 tiles").arg(draws.size())));
    QVERIFY2(sheetReadings == 1, qPrintable(QStringLiteral("page 1 read %1 times for its %2 tiles on the sheet")
                                                .arg(sheetReadings)
                                                .arg(draws.size())));
    const QColor red = kColours.first();
    // Each tile must carry the page's colour, including those drawn from the reading made for the
    // first one.
    for (const PrintTest::Recording::Draw &draw : draws) {
        const QColor centre = draw.image.pixelColor(draw.image.width() / 2, draw.image.height() / 2);
        QVERIFY2(std::abs(centre.red() - red.red()) <= 3 && std::abs(centre.green() - red.green()) <= 3,
                 qPrintable(QStringLiteral("the tile at %1, %2 is %3").arg(draw.at.x()).arg(draw.at.y()).arg(centre.name())));
    }

    const QSize size = doc->getPageSize(1);
    // Page sizes are in pixels at 96 dpi, so 600 dpi is a zoom of 6.25 and an A4 page becomes
    // about 4960 by 7020 pixels.
    const float zoom = 600.0f / 96.0f;
    const int wholeBefore = zel_get_print_recordings_for_test();
    std::unique_ptr<QImage> whole(job->getPageImageByArea(1, zoom, 0, 600, 600, job->printOptions()));
    const int wholeReadings = zel_get_print_recordings_for_test() - wholeBefore;
    QVERIFY(whole);
    // Both edges are rounded by the layout's own function, so the picture has the size the print
    // job reckons with.
    QCOMPARE(whole->size(), QSize(MXPrintLayout::deviceEdge(size.width(), zoom), MXPrintLayout::deviceEdge(size.height(), zoom)));
    QVERIFY2(wholeReadings == 1, qPrintable(QStringLiteral("page 1's whole picture at 600 dpi read it %1 times")
                                                .arg(wholeReadings)));
}

// A print stopped after the first tile of a page lets go of what the
// engine kept of the page for its further tiles: a large page's recording
// stayed until the document closed (184-195 MiB).
void TestPrintOutput::stoppedBetweenTilesLetsThePageGo()
{
    MXDocument *doc = MXDocManager::instance()->open(m_colours);
    QVERIFY(doc);
    RecorderBackend recorder;
    auto job = pageOneOnA3(doc, &recorder);
    MXPrintSet *printing = job.get();
    // Stays -1 if nothing was ever drawn, which the check for exactly 1 then reports.
    int keptAtStop = -1;
    const int before = zel_get_print_kept_for_test();
    // Called after each draw with the number of draws so far, so the stop falls between the first
    // tile and the next. The count is taken before stop(), while the page's recording must still
    // be there.
    recorder.afterDraw = [printing, &keptAtStop, before](int draws) {
        if (draws == 1) {
            keptAtStop = zel_get_print_kept_for_test() - before;
            printing->stop();
        }
    };
    QVERIFY(!job->printDocumentAndWait(nullptr));
    const int kept = zel_get_print_kept_for_test() - before;
    // Without this the next check would be empty: a page never kept would also leave nothing
    // behind.
    QVERIFY2(keptAtStop == 1,
             qPrintable(QStringLiteral("%1 recordings kept for the page's further tiles").arg(keptAtStop)));
    QVERIFY2(kept == 0, qPrintable(QStringLiteral("%1 recordings still kept once the stopped print ended").arg(kept)));
}

void TestPrintOutput::printFileOpensAndClosesOnlyItsOwn()
{
    FrameWindow shown;
    const QString open = m_dir.filePath(QStringLiteral("open.pdf"));
    const QString closed = m_dir.filePath(QStringLiteral("closed.pdf"));
    QVERIFY(MirvexTest::writeFile(open, MainFrameTest::makePdf(3)));
    QVERIFY(MirvexTest::writeFile(closed, MainFrameTest::makePdf(2)));
    // Puts the document into the registry before the print, so printFile() finds it open and has
    // to leave it open.
    QVERIFY(shown.frame->openLocalFile(open));
    MXDocManager *registry = MXDocManager::instance();
    QVERIFY(registry->getDoc(open));

    RecorderBackend recorder;
    recorder.reportedDpi = 72;
    MXPrintSet job(shown.frame);
    job.setBackend(&recorder);
    // Counts the runs that really began. The file that does not exist must not add to it, so the
    // count is 2 after three calls.
    QSignalSpy started(&job, &MXPrintSet::startPrint);
    QVERIFY(job.printFile(open, false));
    QCOMPARE(started.count(), 1);
    QCOMPARE(recorder.last->sheets, 3);
    // A4 portrait, one copy, at what the printer reports.
    QCOMPARE(recorder.last->dpi, 72);
    QCOMPARE(recorder.last->setup.paperType, 0);
    QCOMPARE(recorder.last->setup.orientation, 0);
    QCOMPARE(recorder.last->setup.documentName, open);
    QVERIFY(registry->getDoc(open));

    QVERIFY(job.printFile(closed, true));
    QCOMPARE(recorder.last->sheets, 2);
    // This document was opened by the call itself, so the call closes it again.
    QVERIFY(!registry->getDoc(closed));
    QVERIFY(!job.printFile(m_dir.filePath(QStringLiteral("missing.pdf")), false));
    QCOMPARE(started.count(), 2);

    // Without a default printer nothing is printed, and the document goes.
    recorder.defaultName.clear();
    QVERIFY(!job.printFile(closed, false));
    QVERIFY(!registry->getDoc(closed));
}

void TestPrintOutput::windowPrintRightAndPermissionGate()
{
    FrameWindow shown;
    // Collects the texts and titles of the message boxes, so that each refusal can be counted.
    BoxCatcher boxes;
    const QString path = m_dir.filePath(QStringLiteral("gate.pdf"));
    QVERIFY(MirvexTest::writeFile(path, MainFrameTest::makePdf(8)));
    shown.top->resize(1000, 700);
    shown.top->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.top.get()));
    QVERIFY(shown.frame->openLocalFile(path));
    MXFixedChildFrame *window = shown.frame->activeMdiChild();
    QVERIFY(window);
    // Takes the right to print from the window only; the document itself does not forbid it. Both
    // ways of printing must respect this.
    window->setPrintRight(0);

    RecorderBackend recorder;
    // No document is given: the job has to find the one in the frame's active window.
    auto job = jobFor(nullptr, &recorder, shown.frame);
    job->updatePrintData();
    QCOMPARE(job->document, window->getDoc());
    QVERIFY(!job->printDocumentAndWait(nullptr));
    QVERIFY(!job->printFile(path, false));
    // The refusal comes before any printer is opened, not after a target has been made and
    // dropped.
    QCOMPARE(recorder.opened, 0);
    MX_COMPARE_TEXT_COUNT(boxes.texts, 2);
    for (const QString &text : boxes.texts)
        QVERIFY(text.contains(QStringLiteral("当前文档不允许打印")));
    // A refused printFile() must not close a document that was open before the call.
    QVERIFY(MXDocManager::instance()->getDoc(path));
    window->setPrintRight(1);
    QVERIFY(job->printDocumentAndWait(nullptr));

    // The current page prints whatever the odd/even filter says.
    window->getView()->gotoPage(4);
    // The view may reach the page only after some turns of the event loop, and the job takes its
    // current page from the view, so the test waits before updating the job.
    QTRY_COMPARE_WITH_TIMEOUT(window->getView()->curPageNo(), 4, 30000);
    job->pageRange = 1;
    job->oddEven = 1;
    job->updatePrintData();
    QCOMPARE(job->pageList, QVector<int>{4});

    // A document that forbids printing, opened by the call: refused and
    // closed again.
    const QString book = m_dir.filePath(QStringLiteral("book.ofd"));
    const QString locked = m_dir.filePath(QStringLiteral("locked.ofd"));
    QVERIFY(MirvexTest::writeFile(book, MirvexTest::makeOfdBook(2)));
    MXDocument *doc = MXDocManager::instance()->open(book);
    QVERIFY(doc);
    doc->setDocProperty(QStringLiteral("PermsPrint"), QStringLiteral("0,-1"), -1);
    // The permission has to be in the file itself. The document is then closed under both names,
    // so printFile() has to open it afresh and read the permission from there.
    QVERIFY(doc->saveAs(locked));
    // Saved under the new name, the registry keeps it under that name.
    MXDocManager::instance()->close(book);
    MXDocManager::instance()->close(locked);
    QVERIFY(!MXDocManager::instance()->getDoc(locked));
    MXPrintSet host(shown.frame);
    host.setBackend(&recorder);
    // The window in the frame may print again by now, so this refusal comes from the document's
    // own permission.
    QVERIFY(!host.printFile(locked, false));
    MX_COMPARE_TEXT_COUNT(boxes.texts, 3);
    QCOMPARE(boxes.titles.last(), QStringLiteral("打印失败"));
    QVERIFY(!MXDocManager::instance()->getDoc(locked));
    // Over the whole test only the one permitted print opened a target.
    QCOMPARE(recorder.opened, 1);
}

namespace {

QString cupsPdfFolder()
{
    // Goes by the account and not by HOME, which initTestCase() has pointed at the temporary
    // folder. Empty if the account has no entry.
    const passwd *user = getpwuid(getuid());
    return user ? QDir(QString::fromLocal8Bit(user->pw_dir)).filePath(QStringLiteral("PDF")) : QString();
}

// Asks for the jobs still waiting or printing. The tests poll this together with newFile(), since
// a file may already be in the folder while its job is still being written. If lpstat does not
// finish, the answer is no and the caller tries again.
bool queueEmpty()
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o"), QStringLiteral("PDF")});
    return lpstat.waitForFinished(30000) && lpstat.readAllStandardOutput().trimmed().isEmpty();
}

// The newest PDF in the folder that is not among `before`.
QString newFile(const QString &folder, const QStringList &before)
{
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
    for (const QFileInfo &file : files) {
        // The list is sorted newest first, so the first match is the answer. Files of size 0 are
        // passed over, as they have been created but not yet written.
        if (!before.contains(file.absoluteFilePath()) && file.size() > 0)
            return file.absoluteFilePath();
    }
    return QString();
}

// Jobs the queue has seen, finished or not.
int jobCount()
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"),
                                            QStringLiteral("PDF")});
    if (!lpstat.waitForFinished(30000))
        return -1;
    return lpstat.readAllStandardOutput().trimmed().split('\n').size();
}

// The machine has one queue "PDF" and one folder it writes into: a run of
// the tests beside this one (another build's) takes turns with it on them,
// or each would count the other's jobs and take the other's files.
//
// The turns of this program wait five minutes in all, whatever the number
// of rows that print: CTest ends a program at 900 s, and a queue held
// longer by another run would take this program's later rows with it.
// A row that finds the time spent fails at once, naming the holder.
class QueueTurn
{
    // Written out in full, so that runs from different builds meet at the same file. It must stay
    // declared before m_lock, which is built from it: members are initialised in the order of
    // their declaration.
    const QString m_path = QStringLiteral("/tmp/mirvex-tests-print-queue.lock");

public:
    QueueTurn()
        : m_lock(m_path)
    {
        // Static, so that all turns of this program draw on the same five minutes.
        static qint64 waitedMs = 0;
        const qint64 kAllTurnsMs = 300000;
        // Held as long as a test prints; a holder that died leaves it free.
        m_lock.setStaleLockTime(0);
        QElapsedTimer clock;
        clock.start();
        // Waits for what is left of the total: after 200 s spent in earlier rows, at most 100 s.
        // The lower bound of 0 matters, because a negative timeout would make tryLock() wait for
        // ever, whereas 0 tries once and returns.
        m_held = m_lock.tryLock(int(std::max<qint64>(0, kAllTurnsMs - waitedMs)));
        waitedMs += clock.elapsed();
        if (!m_held) {
            qint64 pid = 0;
            QString host, program;
            // The lock may have been let go or be unreadable by now, in which case the message has
            // to do without a name.
            const QString holder = m_lock.getLockInfo(&pid, &host, &program)
                ? QStringLiteral("process %1 (%2, on %3)").arg(QString::number(pid), program, host)
                : QStringLiteral("a process that left no name");
            m_why = QStringLiteral("the print queue stayed held by %1 (%2) after this run's rows had waited %3 s "
                                   "for it in all")
                        .arg(holder, m_path, QString::number(waitedMs / 1000));
        }
    }
    bool held() const { return m_held; }
    // Who held the queue and how long this run waited, when not held.
    QByteArray why() const { return m_why.toUtf8(); }

private:
    // Released by its destructor, so a turn ends with the test's scope, also when a failed check
    // returns early.
    QLockFile m_lock;
    bool m_held = false;
    QString m_why;
};

// Why the CUPS tests cannot run here; empty when they can.
QString cupsMissing(const QString &sampleFile)
{
    if (!QPrinterInfo::availablePrinterNames().contains(QStringLiteral("PDF")))
        return QStringLiteral("no CUPS queue \"PDF\" on this machine (scripts/mirvex.sh test adds one when run as root)");
    // Needed by the tests that print without naming a printer: the frame's printFile() and the
    // dialog both start from the system's default queue.
    if (QPrinterInfo::defaultPrinterName() != QLatin1String("PDF"))
        return QStringLiteral("the CUPS queue \"PDF\" is not the default printer");
    if (sampleFile.isEmpty())
        return QStringLiteral("the sample documents are not here");
    return QString();
}

// Taken before a print, this is the list newFile() compares with. Both use absolute paths, so the
// names match.
QStringList filesIn(const QString &folder)
{
    QStringList names;
    for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
        names << file.absoluteFilePath();
    return names;
}

} // namespace

void TestPrintOutput::cupsQueue()
{
    const QString sampleFile = sample(QStringLiteral("ofdrw__999.ofd"));
    const QString missing = cupsMissing(sampleFile);
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QueueTurn turn;
    QVERIFY2(turn.held(), turn.why().constData());
    const QString folder = cupsPdfFolder();

    FrameWindow shown;
    QStringList before = filesIn(folder);
    QVERIFY(shown.frame->printFile(sampleFile, false));
    QString file;
    // The condition also stores the path it found, so `file` is set once the wait succeeds.
    QTRY_VERIFY_WITH_TIMEOUT(queueEmpty() && !(file = newFile(folder, before)).isEmpty(), 60000);
    {
        // The block closes the printed copy before its file is removed.
        MXDocument printed;
        QTRY_VERIFY_WITH_TIMEOUT(printed.open(file), 30000);
        QCOMPARE(printed.getPageCount(), 5);
    }
    QFile::remove(file);

    // Two copies of the five pages.
    MXDocument *doc = MXDocManager::instance()->open(sampleFile);
    QVERIFY(doc);
    // No backend is set here, so the job goes to the system's printers, and its printer must turn
    // out to be the default queue.
    MXPrintSet job(shown.frame);
    job.document = doc;
    job.updatePrintData();
    job.setPrintCopies(2);
    QCOMPARE(job.printerName, QStringLiteral("PDF"));
    before = filesIn(folder);
    QVERIFY(job.printDocumentAndWait(nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(queueEmpty() && !(file = newFile(folder, before)).isEmpty(), 60000);
    MXDocument printed;
    QTRY_VERIFY_WITH_TIMEOUT(printed.open(file), 30000);
    QCOMPARE(printed.getPageCount(), 10);
    printed.close();
    QFile::remove(file);

    // Stopped after a few sheets: no job reaches the queue.
    const QString manual = sample(QStringLiteral("valgrind_manual.pdf"));
    MXDocument *longDoc = MXDocManager::instance()->open(manual);
    QVERIFY(longDoc);
    MXPrintSet stopped(shown.frame);
    stopped.document = longDoc;
    stopped.updatePrintData();
    const int jobsBefore = jobCount();
    QSignalSpy finished(&stopped, &MXPrintSet::printFinished);
    stopped.printDocument(nullptr);
    QVERIFY(stopped.progressWindow());
    // Waits until the print is really under way, so the stop hits a job with sheets already in it.
    // A progress window that has gone also ends the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!stopped.progressWindow() || stopped.progressWindow()->value() >= 3, 60000);
    stopped.stop();
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().first().toBool(), false);
    // Finished jobs are counted too, so even one that slipped through and was done quickly would
    // show.
    QCOMPARE(jobCount(), jobsBefore);
}

void TestPrintOutput::cupsQueueFromTheDialog()
{
    const QString sampleFile = sample(QStringLiteral("ofdrw__999.ofd"));
    const QString missing = cupsMissing(sampleFile);
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QueueTurn turn;
    QVERIFY2(turn.held(), turn.why().constData());
    const QString folder = cupsPdfFolder();

    FrameWindow shown;
    shown.top->resize(1000, 700);
    shown.top->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.top.get()));
    QVERIFY(shown.frame->openFile(sampleFile));
    // The dialog shows the system's default queue; four pages a sheet.
    QString printerShown;
    // The dialog is modal and printFromWindow() does not return while it is open. The timer
    // therefore has to run before the call; it fires inside the dialog's own event loop and works
    // the controls from there.
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&]() {
        auto *dialog = qobject_cast<MXPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before anything is clicked, so the function does not run a second time on the
        // same dialog.
        poll.stop();
        printerShown = dialog->findChild<QComboBox *>(QStringLiteral("printerBox"))->currentText();
        auto *mode = dialog->findChild<QComboBox *>(QStringLiteral("modeBox"));
        mode->setCurrentIndex(mode->findText(QStringLiteral("多页一张")));
        auto *perSheet = dialog->findChild<QComboBox *>(QStringLiteral("nToOneBox"));
        perSheet->setCurrentIndex(perSheet->findText(QStringLiteral("4")));
        // Closes the dialog, which lets printFromWindow() go on and return the job.
        dialog->findChild<QPushButton *>(QStringLiteral("dlgOK"))->click();
    });
    poll.start();
    const QStringList before = filesIn(folder);
    MXPrintSet *job = MXPrintSet::printFromWindow(shown.frame, shown.frame->activeMdiChild());
    QCOMPARE(printerShown, QStringLiteral("PDF"));
    QVERIFY(job);
    QSignalSpy finished(job, &MXPrintSet::printFinished);
    QVERIFY(finished.wait(60000));
    QVERIFY(finished.first().first().toBool());
    QString file;
    QTRY_VERIFY_WITH_TIMEOUT(queueEmpty() && !(file = newFile(folder, before)).isEmpty(), 60000);
    MXDocument printed;
    QTRY_VERIFY_WITH_TIMEOUT(printed.open(file), 30000);
    // Five pages at four to a sheet: one full sheet and one with the last page.
    QCOMPARE(printed.getPageCount(), 2);
    printed.close();
    QFile::remove(file);
}

namespace {

// The system's queues, the run's second sheet refused when `failSheet`.
class SpoolBackend : public MXPrinterBackend
{
public:
    QStringList printerNames() const override { return MXPrinterBackend::system()->printerNames(); }
    QString defaultPrinter() const override { return QStringLiteral("PDF"); }
    MXPrintTarget *openTarget(const MXPrintTargetSetup &setup, QString *error) override
    {
        // The real target is opened in either case, so a run that is going to fail has a spool
        // file to clean up as well.
        MXPrintTarget *target = MXPrinterBackend::system()->openTarget(setup, error);
        if (!target || !failSheet)
            return target;
        // Passes everything on to the real target except the step to a new sheet, which it
        // refuses. The first sheet is printed as usual and the run breaks off at the second.
        struct Refusing : PrintTest::ForwardingTarget
        {
            using ForwardingTarget::ForwardingTarget;
            bool newSheet() override { return false; }
        };
        return new Refusing(target);
    }
    bool failSheet = false;
};

// TMPDIR points at a folder of the test's while it lives.
class TemporaryFolder
{
public:
    // The old value is read before it is replaced. m_had keeps an unset variable apart from one
    // set to nothing, so the destructor can put back exactly what was there.
    TemporaryFolder() : m_old(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
    }
    ~TemporaryFolder()
    {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }
    QStringList spoolFiles() const
    {
        // Hidden files are listed as well, so a spool file cannot be missed for the form of its
        // name.
        return QDir(m_dir.path()).entryList({QStringLiteral("mirvex-print-*")}, QDir::Files | QDir::Hidden);
    }
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
    const QByteArray m_old;
    const bool m_had;
};

} // namespace

void TestPrintOutput::spoolFileGoesOnEveryRoad_data()
{
    // The words themselves steer the test: a road that starts with "stop" stops the job, one that
    // ends with "close" closes the document, and "stop and close" does both in that order. A new
    // row must keep to this pattern.
    QTest::addColumn<QString>("road");
    QTest::newRow("printed") << "printed";
    QTest::newRow("a sheet refused") << "failed";
    QTest::newRow("停止 with the page held") << "stop";
    QTest::newRow("停止, then the document's window closed, the page held") << "stop and close";
    QTest::newRow("the document's window closed, the page held") << "close";
}

// A print to a queue paints into a spool file in TMPDIR; it goes however
// the run ends, and a stop or a close takes it at once, while the page is
// still held on the worker: the program's end does not wait for that
// worker, and a spool file left behind by it stayed for good.
void TestPrintOutput::spoolFileGoesOnEveryRoad()
{
    QFETCH(QString, road);
    if (!QPrinterInfo::availablePrinterNames().contains(QStringLiteral("PDF")))
        QSKIP("no CUPS queue \"PDF\" on this machine (scripts/mirvex.sh test adds one when run as root)");
    const QueueTurn turn;
    QVERIFY2(turn.held(), turn.why().constData());
    const QString path = m_dir.filePath(QStringLiteral("spool.ofd"));
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::makeOfdBook(2)));
    // In the other rows a page is held on the worker until the test lets it go, so the stop or the
    // close is sure to come in the middle of a page.
    const bool held = road != QLatin1String("printed") && road != QLatin1String("failed");
    std::unique_ptr<MirvexTest::HeldDrawing> hold(held ? new MirvexTest::HeldDrawing(30000) : nullptr);
    MainFrameTest::BoxCatcher boxes;
    // Must be in place before the print starts, or the spool file would go to the usual temporary
    // folder and the checks below would look at an empty one.
    const TemporaryFolder temp;
    QVERIFY(temp.isValid());
    QPointer<MXDocument> doc = MXDocManager::instance()->open(path);
    QVERIFY(doc);
    SpoolBackend printers;
    printers.failSheet = road == QLatin1String("failed");
    const QStringList before = filesIn(cupsPdfFolder());
    std::unique_ptr<MXPrintSet> job = jobFor(doc, &printers);
    job->printerName = QStringLiteral("PDF");
    QSignalSpy finished(job.get(), &MXPrintSet::printFinished);
    job->printDocument(nullptr);
    QVERIFY2(job->isPrinting(), "the print to the queue did not start");
    // Proves that the spool file exists and is found here; without this, an empty folder later
    // would say nothing.
    QCOMPARE(temp.spoolFiles().size(), 1);

    if (held) {
        // Printing goes on in a worker, so the test first waits until that worker has reached the
        // page and is stuck there.
        QTRY_VERIFY_WITH_TIMEOUT(hold->holding(), 60000);
        if (road.startsWith(QLatin1String("stop")))
            job->stop();
        if (road.endsWith(QLatin1String("close")))
            MXDocManager::instance()->close(path);
        // Checked before the page is released: the file must go with the stop or the close itself.
        QVERIFY2(temp.spoolFiles().isEmpty(), qPrintable(QStringLiteral("%1: %2 stayed while the page was held")
                                                             .arg(road, temp.spoolFiles().join(QStringLiteral(", ")))));
        // The page is still held after stop() and close() have returned, so neither waited for the
        // worker.
        QVERIFY2(hold->holding(), qPrintable(road + QStringLiteral(": the road waited for the page being printed")));
        QVERIFY2(!hold->gaveUp(), "something waited for the held page until it gave up");
        // 停止 alone is told once the worker has left the page.
        hold->release();
        // The end may have been reported already, during the close for instance. Waiting then for
        // a further signal would run into the timeout, so the count is looked at first.
        QVERIFY(finished.count() == 1 || finished.wait(60000));
        // Each try first carries out pending deletions and then asks whether a worker is still
        // busy, so the test does not end with work of this document under way.
        QTRY_VERIFY_WITH_TIMEOUT(
            (QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), MXDocWorkers::busy() == 0), 60000);
    } else {
        QVERIFY(finished.wait(60000));
    }
    QCOMPARE(finished.first().first().toBool(), road == QLatin1String("printed"));
    // Looked at before the job is destroyed, so it is the end of the run that has to remove the
    // file and not the job's destructor.
    QVERIFY2(temp.spoolFiles().isEmpty(),
        qPrintable(QStringLiteral("%1: %2 stayed").arg(road, temp.spoolFiles().join(QStringLiteral(", ")))));
    job.reset();
    // The printed copy, once the queue has written it.
    if (road == QLatin1String("printed")) {
        QString file;
        QTRY_VERIFY_WITH_TIMEOUT(queueEmpty() && !(file = newFile(cupsPdfFolder(), before)).isEmpty(), 60000);
        QFile::remove(file);
    }
}

// Supplies main() with the application object that the windows and dialogs need, and runs the
// private slots in the order of their declaration. The generated file below is included because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPrintOutput)
#include "tst_printoutput.moc"
