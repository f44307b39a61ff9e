// What the reader still holds once its documents are closed, and what a
// conversion of many small pictures costs, under three settings of glibc's
// heap:
//   glibc     its own thresholds (the engine's mallopt calls ignored), no
//             memory given back (the program before the engine set them);
//   kept      the engine's thresholds, no memory given back;
//   returned  the engine's thresholds, and the memory given back when a
//             document goes and a conversion ends (the engine as built).
// The settings are made by standing in for mallopt and malloc_trim: this
// program's own are the ones the engine calls.  Each run is a fresh process
// of this program.
//
//   reader-memory [-r ROUNDS] [-S SAMPLES] [-G GENOFD] [-W WINDOW-FILE]... [FILE...]
//
// Reading: five heavy documents (valgrind_manual.pdf, shared-mime-info-spec.pdf
// and libtasn1.pdf of the samples, and two OFD packages written by
// genofd.py: 300 pages of 40 texts and 40 paths, and 12 pages of 8,000
// paths; or the FILEs given) opened through the document model, every page
// drawn at zoom 1 on one worker thread and at zoom 2 on another, then
// closed; ROUNDS rounds (3).  Printed: the resident memory (VmRSS)
// with no document open before the first round and after each round, the
// peak (VmHWM), the time, the time of the closes on the main thread (all,
// and the longest), and the engine's calls to give memory back with their
// time, on the engine's own thread (all, and the longest;
// READER_MEMORY_TRIMS set prints each on stderr).
// Window: the program's own window (MainWindow, offscreen, 1600 x 1000)
// opens five heavy documents (valgrind_manual.pdf and the four largest OFD
// files of the samples, or the files given with -W), pages through each
// as a person does (every page brought into the page view and drawn, with
// what the window draws beside it), and closes them by the window's own
// roads: the tab's × one by one in the first round, 关闭所有 of the tab
// menu in the next, in turns; ROUNDS rounds (3).  Printed: the resident
// memory with no document before the first round and 4 s after the last
// close of each round, the window idling meanwhile (what a person sees
// in a process monitor), the heap's bytes in use then, which tells
// memory the reader keeps from free memory not given back, and the free
// memory it keeps resident (anonymous resident memory the heap does not
// count in use); a verdict on what the reader keeps in use after the
// first round's closes, and one on the free memory it keeps resident
// after the closes of any round over what it kept before the first.
// Set, READER_MEMORY_TRIM_AFTER gives the heap back by hand after each
// reading and reads again, READER_MEMORY_HEAP_INFO prints malloc_info and
// READER_MEMORY_MAPS /proc/self/smaps on stderr, and READER_MEMORY_END_AT_ONCE
// ends the window's child at once after its last reading, so that a heap
// profiler reports what was in use then as never freed.
// Conversion: a PDF page naming 20,001 small pictures converted to PDF as
// vectors by the engine: wall, user and system time, and the resident
// memory after.
// Build in a Release build directory and run
//   cmake --build <dir> --target bench-reader-memory
#include "../benchpdf.h"
#include "../benchstats.h"
#include "MXDocManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXNavigationBar.h"
#include "MXThemeManager.h"
#include "MXTitleBar.h"
#include "MXUtil.h"
#include "MainWindow.h"
#include "zel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

enum Heap { GlibcOwn, Kept, Returned };
Heap g_heap = Returned;
std::atomic<int> g_trims {0};
std::atomic<long long> g_trimNs {0};
std::atomic<long long> g_trimLongestNs {0};

const char *heapName(Heap heap)
{
    static const char *names[] = {"glibc", "kept", "returned"};
    return names[heap];
}

} // namespace

// The engine's calls land here.
extern "C" int mallopt(int param, int value)
{
    static const auto real = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "mallopt"));
    if (g_heap == GlibcOwn && (param == M_MMAP_THRESHOLD || param == M_TRIM_THRESHOLD))
        return 1;
    // The threshold lowered for a moment gives back the tops of the
    // drawing threads' heaps: kept, they stay.
    if (g_heap == Kept && param == M_TRIM_THRESHOLD && value < (64 << 20))
        return 1;
    return real(param, value);
}

extern "C" int malloc_trim(size_t pad)
{
    static const auto real = reinterpret_cast<int (*)(size_t)>(dlsym(RTLD_NEXT, "malloc_trim"));
    if (g_heap != Returned)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    timespec cpuStart {}, cpuEnd {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    const int done = real(pad);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    const long long ns
        = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    g_trimNs += ns;
    long long longest = g_trimLongestNs;
    while (ns > longest && !g_trimLongestNs.compare_exchange_weak(longest, ns)) {
    }
    if (getenv("READER_MEMORY_TRIMS"))
        std::fprintf(stderr, "trim %.1f ms, %.1f ms of processor\n", ns / 1e6,
                     (cpuEnd.tv_sec - cpuStart.tv_sec) * 1e3 + (cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e6);
    ++g_trims;
    return done;
}

namespace {

// An engine that gave memory back on the closing thread has no trimming
// thread to wait for (LD_LIBRARY_PATH may name one built before).
#pragma weak zel_wait_memory_returned_for_test
void waitMemoryReturned()
{
    if (&zel_wait_memory_returned_for_test)
        zel_wait_memory_returned_for_test();
}

double seconds(const timeval &t)
{
    return t.tv_sec + t.tv_usec / 1e6;
}

// Every page of the document drawn whole at zoom 1 on one thread and at
// zoom 2 on another, at the same time, as the window's page view and its
// thumbnails draw on threads of their own; each picture is dropped once
// drawn, as the view drops those it no longer shows.
int drawAll(MXDocument &doc)
{
    std::atomic<int> drawn {0};
    const auto drawAt = [&doc, &drawn](float zoom) {
        const int pages = doc.getPageCount();
        for (int page = 1; page <= pages; ++page) {
            const QSize size = doc.getPageSize(page);
            QImage *picture = doc.renderPageArea(page, QRectF(QPointF(0, 0), QSizeF(size)), zoom, 0);
            drawn += picture != nullptr;
            delete picture;
        }
    };
    std::thread one(drawAt, 1.0f), two(drawAt, 2.0f);
    one.join();
    two.join();
    return drawn;
}

int readRounds(const QStringList &files, int rounds)
{
    // The engine starts as the reader starts it, before any document.
    zel_library_init(1, 0);
    std::printf("start %ld", statusKiB("VmRSS:"));
    const auto start = std::chrono::steady_clock::now();
    int drawn = 0;
    double closeMs = 0, closeLongestMs = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &file : files) {
            auto *doc = new MXDocument;
            if (!doc->open(file)) {
                std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
                delete doc;
                return 1;
            }
            drawn += drawAll(*doc);
            const auto closing = std::chrono::steady_clock::now();
            doc->close();
            delete doc;
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closing).count();
            closeMs += ms;
            closeLongestMs = std::max(closeLongestMs, ms);
        }
        // The closes asked the engine's own thread to give memory back;
        // what the idle reader holds is read once it has.
        waitMemoryReturned();
        std::printf(" round %ld", statusKiB("VmRSS:"));
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(" peak %ld seconds %.1f drawn %d close-ms %.1f close-longest-ms %.1f trims %d trim-ms %.1f "
                "trim-longest-ms %.1f\n",
                statusKiB("VmHWM:"), elapsed, drawn, closeMs, closeLongestMs, int(g_trims), g_trimNs / 1e6,
                g_trimLongestNs / 1e6);
    return 0;
}

// Runs the event loop until `done` or the deadline; false at the deadline.
template <typename Done>
bool spinUntil(Done done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// The window idles for `ms`, its event loop running.
void idle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::max<qint64>(1, deadline.remainingTime())));
        // What the window's loop deletes once it turns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every page of the window's document brought into its view in turn and
// drawn there, as a person paging through it.
int pageThrough(MXFixedChildFrame *window)
{
    MXDocViewScene *view = window->getView();
    if (!view)
        return 0;
    int shown = 0;
    const int pages = window->getPageCount();
    for (int page = 1; page <= pages; ++page) {
        view->gotoPage(page);
        // The view asks for the page's blocks once its loop turns.
        QCoreApplication::processEvents();
        shown += spinUntil([view]() { return view->isRenderIdle(); }, 60000);
    }
    return shown;
}

// The heap's bytes in use (small and mapped blocks).
long heapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

int windowRounds(const QStringList &files, int rounds)
{
    MXUtil_Initialize();
    if (!MXThemeManager::instance()->setTheme(QStringLiteral("default"))) {
        std::fprintf(stderr, "the theme could not be set\n");
        return 1;
    }
    auto shown = std::make_unique<MainWindow>();
    shown->resize(1600, 1000);
    shown->show();
    MXFrame *frame = shown->frame();
    MXNavigationBar *tabs = frame->titleBar()->naviBar();
    // A message the window shows (a picture the document names is not in
    // its package) is answered as a person answers it.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, []() {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    answer.start(50);
    idle(500);
    std::printf("start %ld heap %ld anon %ld", statusKiB("VmRSS:"), heapInUseKiB(), statusKiB("RssAnon:"));
    const auto start = std::chrono::steady_clock::now();
    int drawn = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &file : files) {
            if (!frame->openFile(file) || !frame->activeMdiChild()) {
                std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
                return 1;
            }
            drawn += pageThrough(frame->activeMdiChild());
        }
        // The tab's × one tab at a time, the window's loop turning
        // between; or 关闭所有, every tab asked in one go.
        if (round % 2 == 0) {
            while (tabs->getTabCount() > 0) {
                const int before = tabs->getTabCount();
                tabs->removeTab(0);
                if (tabs->getTabCount() == before) {
                    std::fprintf(stderr, "a tab did not close\n");
                    return 1;
                }
                idle(100);
            }
        } else {
            // The tab menu's own action, as a right click on a tab shows it.
            std::unique_ptr<QMenu> menu(frame->makeTabMenu(0));
            QAction *all = nullptr;
            for (QAction *action : menu->actions())
                if (action->text() == QStringLiteral("关闭所有"))
                    all = action;
            if (!all) {
                std::fprintf(stderr, "the tab menu has no 关闭所有\n");
                return 1;
            }
            all->trigger();
        }
        const auto closed = [tabs, &files]() {
            if (tabs->getTabCount() > 0 || MXDocWorkers::busy() > 0)
                return false;
            for (const QString &file : files)
                if (MXDocManager::instance()->getDoc(file))
                    return false;
            return true;
        };
        if (!spinUntil(closed, 120000)) {
            std::fprintf(stderr, "the documents' workers did not end\n");
            return 1;
        }
        idle(4000);
        waitMemoryReturned();
        std::printf(" round %ld heap %ld anon %ld file %ld", statusKiB("VmRSS:"), heapInUseKiB(), statusKiB("RssAnon:"),
                    statusKiB("RssFile:"));
        if (getenv("READER_MEMORY_TRIM_AFTER")) {
            static const auto real = reinterpret_cast<int (*)(size_t)>(dlsym(RTLD_NEXT, "malloc_trim"));
            real(0);
            std::printf(" trimmed %ld", statusKiB("VmRSS:"));
        }
        if (getenv("READER_MEMORY_HEAP_INFO"))
            malloc_info(0, stderr);
        if (getenv("READER_MEMORY_MAPS")) {
            QFile maps(QStringLiteral("/proc/self/smaps"));
            if (maps.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "%s", maps.readAll().constData());
        }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(" peak %ld seconds %.1f drawn %d\n", statusKiB("VmHWM:"), elapsed, drawn);
    std::fflush(stdout);
    // What is live now is what a heap profiler reports as never freed.
    if (getenv("READER_MEMORY_END_AT_ONCE"))
        _exit(0);
    // The program's own end: a worker still inside a call is not waited for.
    shown.reset();
    return 0;
}

int convert(const QString &pdf, const QString &target)
{
    zel_library_init(1, 0);
    rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const zel_result rc = zel_document_convert(QFile::encodeName(pdf).constData(),
                                               QFile::encodeName(target).constData(), "pdf", "pdf", 0, "*", 0);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    waitMemoryReturned();
    std::printf("%s wall %.2f user %.2f system %.2f resident %ld peak %ld bytes %lld\n", rc == ZEL_OK ? "ok" : "FAILED",
                wall, seconds(after.ru_utime) - seconds(before.ru_utime),
                seconds(after.ru_stime) - seconds(before.ru_stime), statusKiB("VmRSS:"), statusKiB("VmHWM:"),
                (long long)QFileInfo(target).size());
    return rc == ZEL_OK ? 0 : 1;
}

// A 200 pt page naming 20,001 pictures of one grey pixel, drawing the
// first: a conversion writes each as a stream of its own.
std::string manyPicturesPdf(int count)
{
    std::string names;
    std::vector<std::string> objects;
    for (int i = 0; i < count; i++) {
        names += "/I" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
        objects.push_back(benchPdfStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                         "/BitsPerComponent 8",
                                         std::string(1, char(0x40 + i % 128))));
    }
    return benchPdf("200", "200", "q 100 0 0 100 50 50 cm /I0 Do Q", "<< /XObject << " + names + ">> >>", objects);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// This program again, in the given setting; its one line of figures.
QString runChild(Heap heap, const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--heap"), QString::fromLatin1(heapName(heap))} + arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return QString();
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

// "name value" pairs of a child's line; the values of repeated names in
// order.
QList<double> values(const QString &line, const QString &name)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<double> out;
    for (int i = 0; i + 1 < words.size(); ++i) {
        if (words.at(i) == name)
            out << words.at(i + 1).toDouble();
    }
    return out;
}

double mib(double kib)
{
    return kib / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    // The setting is chosen before anything starts the engine.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--heap"))
            g_heap = !std::strcmp(argv[i + 1], "glibc") ? GlibcOwn
                : !std::strcmp(argv[i + 1], "kept")     ? Kept
                                                        : Returned;
    }
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--heap")) {
        args = args.mid(2);
        if (args.value(0) == QLatin1String("--convert"))
            return convert(args.value(1), args.value(2));
        if (args.value(0) == QLatin1String("--window"))
            return windowRounds(args.mid(2), args.value(1).toInt());
        const int rounds = args.value(1).toInt();
        return readRounds(args.mid(2), rounds);
    }

    int rounds = 3;
    const QByteArray env = qgetenv("MIRVEX_SAMPLES");
    QString samples = env.isEmpty() ? QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/samples") : QString::fromLocal8Bit(env);
    QString genofd = QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/tools/genofd.py");
    QStringList files, windowFiles;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("-r") && i + 1 < args.size())
            rounds = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("-W") && i + 1 < args.size())
            windowFiles << args.at(++i);
        else if (args.at(i) == QLatin1String("-S") && i + 1 < args.size())
            samples = args.at(++i);
        else if (args.at(i) == QLatin1String("-G") && i + 1 < args.size())
            genofd = args.at(++i);
        else
            files << args.at(i);
    }
    QTemporaryDir tmp;
    if (files.isEmpty()) {
        for (const char *name : {"valgrind_manual.pdf", "shared-mime-info-spec.pdf", "libtasn1.pdf"})
            files << QDir(samples).filePath(QString::fromLatin1(name));
        const QList<QStringList> made = {
            {QStringLiteral("--pages"), QStringLiteral("300"), QStringLiteral("--texts"), QStringLiteral("40"),
             QStringLiteral("--paths"), QStringLiteral("40"), tmp.filePath(QStringLiteral("book.ofd"))},
            {QStringLiteral("--pages"), QStringLiteral("12"), QStringLiteral("--texts"), QStringLiteral("0"),
             QStringLiteral("--paths"), QStringLiteral("8000"), tmp.filePath(QStringLiteral("paths.ofd"))},
        };
        for (const QStringList &how : made) {
            if (QProcess::execute(QStringLiteral("python3"), QStringList{genofd} + how) != 0) {
                std::fprintf(stderr, "genofd.py (%s) failed\n", qPrintable(genofd));
                return 1;
            }
            files << how.last();
        }
    }
    for (const QString &file : qAsConst(files)) {
        if (!QFileInfo(file).isFile()) {
            std::fprintf(stderr, "no document: %s\n", qPrintable(file));
            return 1;
        }
    }
    if (windowFiles.isEmpty()) {
        windowFiles << QDir(samples).filePath(QStringLiteral("valgrind_manual.pdf"));
        const QFileInfoList ofds = QDir(samples).entryInfoList({QStringLiteral("*.ofd")}, QDir::Files, QDir::Size);
        for (int i = 0; i < std::min(4, int(ofds.size())); ++i)
            windowFiles << ofds.at(i).filePath();
    }
    for (const QString &file : qAsConst(windowFiles)) {
        if (!QFileInfo(file).isFile()) {
            std::fprintf(stderr, "no document: %s\n", qPrintable(file));
            return 1;
        }
    }
    const QString pictures = tmp.filePath(QStringLiteral("pictures.pdf"));
    if (!writeFile(pictures, QByteArray::fromStdString(manyPicturesPdf(20001))))
        return 1;

    std::printf("Reading: ");
    for (const QString &file : qAsConst(files))
        std::printf("%s ", qPrintable(QFileInfo(file).fileName()));
    std::printf("\nopened, every page drawn at zoom 1 and at zoom 2 on two workers, closed; %d rounds (MiB resident)\n", rounds);
    std::printf("%-9s %7s", "heap", "start");
    for (int round = 1; round <= rounds; ++round)
        std::printf("  round %d", round);
    std::printf(" %7s %8s %9s %7s %6s %9s %7s\n", "peak", "seconds", "closes ms", "longest", "trims", "trims ms",
                "longest");
    for (Heap heap : {GlibcOwn, Kept, Returned}) {
        const QString line = runChild(heap, QStringList{QStringLiteral("-r"), QString::number(rounds)} + files);
        if (line.isEmpty()) {
            std::printf("%-9s failed\n", heapName(heap));
            continue;
        }
        std::printf("%-9s %7.1f", heapName(heap), mib(values(line, QStringLiteral("start")).value(0)));
        for (double rss : values(line, QStringLiteral("round")))
            std::printf(" %8.1f", mib(rss));
        std::printf(" %7.1f %8.1f %9.1f %7.1f %6.0f %9.1f %7.1f\n", mib(values(line, QStringLiteral("peak")).value(0)),
                    values(line, QStringLiteral("seconds")).value(0), values(line, QStringLiteral("close-ms")).value(0),
                    values(line, QStringLiteral("close-longest-ms")).value(0),
                    values(line, QStringLiteral("trims")).value(0), values(line, QStringLiteral("trim-ms")).value(0),
                    values(line, QStringLiteral("trim-longest-ms")).value(0));
    }

    std::printf("\nWindow: ");
    for (const QString &file : qAsConst(windowFiles))
        std::printf("%s ", qPrintable(QFileInfo(file).fileName()));
    std::printf("\nopened in the program's window, paged through, closed by the tab's x (odd rounds) or "
                "关闭所有 (even); %d rounds\n(MiB resident 4 s after the last close; the heap's MiB in use, and "
                "free MiB kept resident)\n",
                rounds);
    std::printf("%-9s %19s", "heap", "start");
    for (int round = 1; round <= rounds; ++round)
        std::printf("  %19s", qPrintable(QStringLiteral("round %1").arg(round)));
    std::printf(" %7s %8s\n", "peak", "seconds");
    // The empty reader keeps its window's own caches (fonts, the home
    // page's pictures): 2.5 MiB for the documents above.  The engine's
    // blocks kept for pictures after the last document went were 4 MiB
    // more, and at a full-screen view's size up to 48.
    const double kKeptBoundMiB = 4;
    double keptAfterCloses = -1;
    // The free memory the closes leave resident, over what the window
    // kept before its first document: the engine trims once 16 MiB of it
    // has grown since its last trim, and 11.4 MiB were left here.  The
    // tops of the drawing threads' heaps, which no trim reached, kept
    // 28.6-41.4 MiB.
    const double kFreeBoundMiB = 20;
    double freeAfterCloses = -1;
    for (Heap heap : {GlibcOwn, Kept, Returned}) {
        const QString line = runChild(heap, QStringList{QStringLiteral("--window"), QString::number(rounds)} + windowFiles);
        if (line.isEmpty()) {
            std::printf("%-9s failed\n", heapName(heap));
            continue;
        }
        const QList<double> heapUsed = values(line, QStringLiteral("heap"));
        const QList<double> anonymous = values(line, QStringLiteral("anon"));
        // Anonymous resident memory the heap does not count in use: its
        // free pages not given back (and the threads' stacks).
        const auto freeResident = [&](int i) { return mib(std::max(0.0, anonymous.value(i) - heapUsed.value(i))); };
        std::printf("%-9s %6.1f (%4.1f, %4.1f)", heapName(heap), mib(values(line, QStringLiteral("start")).value(0)),
                    mib(heapUsed.value(0)), freeResident(0));
        const QList<double> resident = values(line, QStringLiteral("round"));
        for (int round = 0; round < resident.size(); ++round)
            std::printf("  %6.1f (%4.1f, %4.1f)", mib(resident.at(round)), mib(heapUsed.value(round + 1)),
                        freeResident(round + 1));
        std::printf(" %7.1f %8.1f\n", mib(values(line, QStringLiteral("peak")).value(0)),
                    values(line, QStringLiteral("seconds")).value(0));
        if (heap == Returned && heapUsed.size() >= 2)
            keptAfterCloses = mib(heapUsed.at(1) - heapUsed.at(0));
        if (heap == Returned && anonymous.size() >= 2 && anonymous.size() == heapUsed.size()) {
            for (int i = 1; i < anonymous.size(); ++i)
                freeAfterCloses = std::max(freeAfterCloses, freeResident(i) - freeResident(0));
        }
    }
    // What the reader still holds in use once a round's documents are all
    // closed, over what it held before the first: its own objects and the
    // engine's, not free memory the heap has not given back.  Counted in
    // bytes, so a loaded machine does not move it.
    if (keptAfterCloses >= 0) {
        std::printf("kept in use after the first round's closes: %.1f MiB of heap (bound %.0f MiB): %s\n",
                    keptAfterCloses, kKeptBoundMiB, keptAfterCloses <= kKeptBoundMiB ? "PASS" : "FAIL");
    }
    // Free memory the heap does not give back after the closes: what a
    // trim left resident, in pages, so a loaded machine does not move it.
    if (freeAfterCloses >= 0) {
        std::printf("free memory kept resident after a round's closes, over the start: %.1f MiB at most (bound %.0f "
                    "MiB): %s\n",
                    freeAfterCloses, kFreeBoundMiB, freeAfterCloses <= kFreeBoundMiB ? "PASS" : "FAIL");
    }

    std::printf("\nConversion: a PDF page naming 20,001 pictures of one pixel, to PDF as vectors\n");
    std::printf("%-9s %7s %7s %7s %12s %9s\n", "heap", "wall s", "user s", "sys s", "resident MiB", "peak MiB");
    for (Heap heap : {GlibcOwn, Kept, Returned}) {
        const QString line = runChild(heap, QStringList{QStringLiteral("--convert"), pictures,
                                                        tmp.filePath(QStringLiteral("converted-%1.pdf").arg(heapName(heap)))});
        if (!line.startsWith(QLatin1String("ok"))) {
            std::printf("%-9s failed\n", heapName(heap));
            continue;
        }
        std::printf("%-9s %7.2f %7.2f %7.2f %12.1f %9.1f\n", heapName(heap), values(line, QStringLiteral("wall")).value(0),
                    values(line, QStringLiteral("user")).value(0), values(line, QStringLiteral("system")).value(0),
                    mib(values(line, QStringLiteral("resident")).value(0)), mib(values(line, QStringLiteral("peak")).value(0)));
    }
    return 0;
}
