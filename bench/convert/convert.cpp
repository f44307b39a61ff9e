// convert: the batch conversion worker and the export job, timed.
//
//   batch-convert [SAMPLES_FOLDER]
//
// 1. Every OFD sample converted to PDF by the engine alone on this thread
//    (MXDocManager::OFD2PDF), then the same files through MXConvertThread
//    while a 10 ms GUI timer runs: seconds per file and per page, overall,
//    the worker's extra share, and the longest gap between two timer ticks.
// 2. "PNG" export of valgrind_manual.pdf, all pages, and "PDF" export of
//    ofdrw__doc1File.ofd through MXExportJob on a worker: seconds per page.
// 3. A stop asked a moment into a conversion (a book of 3,000 pages as
//    vectors; a page of 45,000 page fills as a picture of 150 dpi, the
//    drawing clock lifted): the converting thread's processor time and the
//    wall time from the stop to the conversion's return, with the stop
//    through the progress call alone and through MXConversionStop.
// Peak resident memory of the process at the end.
#include "mirvextest.h"
#include "ofdbook.h"
#include "slowpageofd.h"
#include "zel.h"

#include "MXConvertThread.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXExportJob.h"
#include "MXUtil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

namespace {

struct Gaps
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;
    Gaps()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            longest = qMax(longest, clock.restart());
        });
    }
    void start()
    {
        longest = 0;
        clock.start();
        timer.start();
    }
};

int pagesOf(const QString &file)
{
    MXDocument *doc = MXDocManager::instance()->open(file);
    const int pages = doc ? doc->getPageCount() : 0;
    if (doc)
        MXDocManager::instance()->close(file);
    return pages;
}

void exportTimed(const QString &file, const QString &target, Gaps &gaps)
{
    MXDocument *doc = MXDocManager::instance()->open(file);
    if (!doc) {
        std::printf("%s: cannot open\n", qPrintable(file));
        return;
    }
    const int pages = doc->getPageCount();
    MXExportJob job(doc, target, QStringLiteral("all"));
    bool ok = false;
    QEventLoop loop;
    QThread *worker = QThread::create([&]() { ok = job.run(); });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    gaps.start();
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("export %-28s -> %-5s %s  %3d pages  %7.3f s  %.4f s/page  longest GUI gap %lld ms\n",
        qPrintable(QFileInfo(file).fileName()), qPrintable(QFileInfo(target).suffix()), ok ? "ok  " : "FAIL",
        pages, seconds, seconds / qMax(1, pages), gaps.longest);
    MXDocManager::instance()->close(file);
}

double cpuMs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Converts src on a thread of its own and asks it to stop `afterMs` in.
void stopTimed(const char *what, const QString &src, const QString &dst, float dpi, bool throughStop, int afterMs)
{
    std::atomic<bool> asked {false};
    std::atomic<bool> started {false};
    MXConversionStop stop;
    clockid_t clock {};
    double cpuAtEnd = 0;
    bool ok = false;
    std::thread worker([&]() {
        pthread_getcpuclockid(pthread_self(), &clock);
        started = true;
        ok = MXDocManager::OFD2PDF(src, dst, 0, QStringLiteral("*"), dpi,
            [&asked](int, int) { return !asked; }, throughStop ? &stop : nullptr);
        cpuAtEnd = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    const double cpuAtStop = cpuMs(clock);
    QElapsedTimer wall;
    wall.start();
    asked = true;
    if (throughStop)
        stop.request();
    worker.join();
    std::printf("stop %-34s %-22s %s  after the stop: %8.1f ms processor, %8.1f ms wall\n", what,
        throughStop ? "through MXConversionStop" : "through the progress call", ok ? "finished" : "stopped ",
        cpuAtEnd - cpuAtStop, wall.nsecsElapsed() / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MXUtil_Initialize();
    const QDir samples(argc > 1 ? QString::fromLocal8Bit(argv[1]) : MirvexTest::samplesDir());
    const QStringList names = samples.entryList({QStringLiteral("*.ofd")}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        std::printf("no OFD samples in %s\n", qPrintable(samples.path()));
        return 1;
    }
    QTemporaryDir out;
    QList<QPair<QString, QString>> pairs;
    QHash<QString, int> pages;
    int allPages = 0;
    for (const QString &name : names) {
        const QString src = samples.filePath(name);
        pairs << qMakePair(src, out.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".pdf")));
        pages[src] = pagesOf(src);
        allPages += pages[src];
    }

    // The engine alone, on this thread.
    QElapsedTimer clock;
    clock.start();
    for (const auto &pair : qAsConst(pairs))
        MXDocManager::OFD2PDF(pair.first, pair.second + QStringLiteral(".engine.pdf"), 0, QStringLiteral("*"), 0.0f);
    const double engineSeconds = clock.nsecsElapsed() / 1e9;

    // Through the worker, the GUI timer ticking.
    Gaps gaps;
    MXConvertThread thread(nullptr);
    QHash<QString, QElapsedTimer> started;
    QHash<QString, double> seconds;
    QObject::connect(&thread, &MXConvertThread::converResult, [&](const QString &file, const QString &msg) {
        if (msg == QStringLiteral("转换中..."))
            started[file].start();
        else if (!msg.startsWith(QStringLiteral("转换中")))
            seconds[file] = started[file].nsecsElapsed() / 1e9;
    });
    QEventLoop loop;
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread.setConverFileList(pairs);
    clock.restart();
    gaps.start();
    thread.start();
    loop.exec();
    const double workerSeconds = clock.nsecsElapsed() / 1e9;
    QCoreApplication::processEvents();
    for (const auto &pair : qAsConst(pairs)) {
        const int n = pages.value(pair.first);
        const double s = seconds.value(pair.first);
        std::printf("%-40s %3d pages  %7.3f s  %.4f s/page%s\n", qPrintable(QFileInfo(pair.first).fileName()), n, s,
            s / qMax(1, n), QFileInfo::exists(pair.second) ? "" : "  (no PDF)");
    }
    std::printf("worker: %d files, %d pages, %.3f s, %.4f s/page; longest GUI gap %lld ms\n", pairs.size(), allPages,
        workerSeconds, workerSeconds / qMax(1, allPages), gaps.longest);
    std::printf("engine alone: %.3f s; the worker and temporary file add %+.1f %%\n", engineSeconds,
        100.0 * (workerSeconds - engineSeconds) / engineSeconds);

    const QString manual = samples.filePath(QStringLiteral("valgrind_manual.pdf"));
    if (QFileInfo::exists(manual)) {
        QDir().mkpath(out.filePath(QStringLiteral("png")));
        exportTimed(manual, out.filePath(QStringLiteral("png/1.png")), gaps);
    }
    const QString doc1 = samples.filePath(QStringLiteral("ofdrw__doc1File.ofd"));
    if (QFileInfo::exists(doc1))
        exportTimed(doc1, out.filePath(QStringLiteral("doc1File-export.pdf")), gaps);

    const QString book = out.filePath(QStringLiteral("book.ofd"));
    const QString slow = out.filePath(QStringLiteral("slow.ofd"));
    QFile bookFile(book), slowFile(slow);
    if (bookFile.open(QIODevice::WriteOnly) && slowFile.open(QIODevice::WriteOnly)) {
        bookFile.write(MirvexTest::makeOfdBook(3000));
        slowFile.write(MirvexTest::slowPageOfd(45000));
        bookFile.close();
        slowFile.close();
        zel_library_set_drawing_time_limit(600000);
        for (const bool throughStop : {false, true}) {
            stopTimed("3,000 pages, vectors, at 300 ms", book, out.filePath(QStringLiteral("book.pdf")), 0.0f,
                throughStop, 300);
            stopTimed("45,000 fills, 150 dpi, at 300 ms", slow, out.filePath(QStringLiteral("slow.pdf")), 150.0f,
                throughStop, 300);
        }
        zel_library_set_drawing_time_limit(0);
    }

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
