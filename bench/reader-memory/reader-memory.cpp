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
//   reader-memory [-r ROUNDS] [-S SAMPLES] [-G GENOFD] [FILE...]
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
// Conversion: a PDF page naming 20,001 small pictures converted to PDF as
// vectors by the engine: wall, user and system time, and the resident
// memory after.
// Build in a Release build directory and run
//   cmake --build <dir> --target bench-reader-memory
#include "../benchpdf.h"
#include "../benchstats.h"
#include "MXDocument.h"
#include "zel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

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
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--heap")) {
        args = args.mid(2);
        if (args.value(0) == QLatin1String("--convert"))
            return convert(args.value(1), args.value(2));
        const int rounds = args.value(1).toInt();
        return readRounds(args.mid(2), rounds);
    }

    int rounds = 3;
    const QByteArray env = qgetenv("MIRVEX_SAMPLES");
    QString samples = env.isEmpty() ? QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/samples") : QString::fromLocal8Bit(env);
    QString genofd = QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/tools/genofd.py");
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("-r") && i + 1 < args.size())
            rounds = args.at(++i).toInt();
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
