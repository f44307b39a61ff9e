// print: what printing a long document costs, and whether the window
// keeps moving meanwhile.
//
//   print-bench [SAMPLES_FOLDER]
//
// The Valgrind manual from the samples folder (default $MIRVEX_SAMPLES) is
// printed through the print job's worker into a PDF file: fit to A4 at
// 300 dpi, then its first 64 pages at 16 per sheet.  A 10-ms timer on the
// GUI thread measures the longest time it had to wait.  mutool drawing
// pages 1-40 at 300 dpi gives the engine's own pace beside it.
#include "MXDocument.h"
#include "MXPrintSet.h"
#include "mirvextest.h"
#include "printtest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <sys/resource.h>

namespace {

long peakKiB()
{
    struct rusage u = {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Times what the painting of the images costs on the worker.
class TimedTarget : public PrintTest::ForwardingTarget
{
public:
    TimedTarget(MXPrintTarget *inner, std::atomic<qint64> *paintNs) : ForwardingTarget(inner), m_paintNs(paintNs) {}
    void drawImage(const QPoint &at, const QImage &image) override
    {
        QElapsedTimer t;
        t.start();
        ForwardingTarget::drawImage(at, image);
        *m_paintNs += t.nsecsElapsed();
    }
    bool end() override
    {
        QElapsedTimer t;
        t.start();
        const bool ended = ForwardingTarget::end();
        *m_paintNs += t.nsecsElapsed();
        return ended;
    }

private:
    std::atomic<qint64> *m_paintNs;
};

class TimedPdf : public PrintTest::PdfBackend
{
public:
    using PdfBackend::PdfBackend;
    MXPrintTarget *openTarget(const MXPrintTargetSetup &setup, QString *error) override
    {
        return new TimedTarget(PdfBackend::openTarget(setup, error), &paintNs);
    }
    std::atomic<qint64> paintNs{0};
};

void run(MXDocument &doc, const QString &out, const char *name, int mode, const QString &pages)
{
    TimedPdf pdf(out);
    MXPrintSet job(nullptr);
    job.setBackend(&pdf);
    job.printerName = pdf.defaultPrinter();
    job.document = &doc;
    job.pageRange = 2;
    job.pageSpecify = pages;
    job.printMode = mode;
    job.nToOneRows = 4;
    job.nToOneColumns = 4;
    job.updatePrintData();

    QElapsedTimer gapClock;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&]() {
        longestGap = std::max(longestGap, gapClock.restart());
    });
    gapClock.start();
    ticker.start();
    QElapsedTimer total;
    total.start();
    const bool printed = job.printDocumentAndWait(nullptr);
    const double seconds = total.nsecsElapsed() / 1e9;
    ticker.stop();
    const int count = job.pageList.size();
    const double paint = pdf.paintNs / 1e9;
    std::printf("%-26s %s %4d pages  %.3f s/page (render %.3f, paint %.3f)  peak %ld MiB  output %lld bytes  "
                "longest GUI wait %lld ms\n",
                name, printed ? "printed" : "FAILED ", count, seconds / count, (seconds - paint) / count,
                paint / count, peakKiB() / 1024, QFileInfo(out).size(), longestGap);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : MirvexTest::samplesDir();
    const QString manual = QDir(folder).filePath(QStringLiteral("valgrind_manual.pdf"));
    MXDocument doc;
    if (!doc.open(manual)) {
        std::printf("%s cannot be opened\n", qPrintable(manual));
        return 1;
    }
    QTemporaryDir dir;
    run(doc, dir.filePath(QStringLiteral("fit.pdf")), "fit, A4, 300 dpi", 0, QStringLiteral("all"));
    run(doc, dir.filePath(QStringLiteral("sixteen.pdf")), "64 pages, 16 per sheet", 2, QStringLiteral("1-64"));

    QProcess mutool;
    QElapsedTimer t;
    t.start();
    mutool.start(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                             QStringLiteral("300"), QStringLiteral("-F"),
                                             QStringLiteral("pam"), QStringLiteral("-o"), QStringLiteral("/dev/null"), manual,
                                             QStringLiteral("1-40")});
    if (mutool.waitForFinished(-1) && mutool.exitCode() == 0)
        std::printf("%-26s %.3f s/page\n", "mutool draw -r 300, 1-40", t.nsecsElapsed() / 1e9 / 40);
    else
        std::printf("mutool draw could not run\n");
    return 0;
}
