// watermark: what a picture watermark on every page costs.
//
//   watermark [SAMPLES_FOLDER]
//
// A picture of about 1 MB (noise does not compress) goes on "all" pages of
// a generated 1,000-page OFD package, and then of the Valgrind manual from
// the samples folder (default $MIRVEX_SAMPLES).  Each document runs in a
// child process of its own, so that its peak resident memory is its own:
// add, save, clear, save.  The file should grow by about one PNG plus a
// small annotation per page, and be back near its size after the clear.
#include "MXDocWatermarkManager.h"
#include "MXDocument.h"
#include "ofdbook.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QPixmap noisePicture()
{
    // 600 x 450 RGBA of noise: a PNG of about 1 MB.
    QImage image(600, 450, QImage::Format_ARGB32);
    QRandomGenerator rng(28);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = rng.generate() | 0x80000000u;
    }
    return QPixmap::fromImage(image);
}

long peakKiB()
{
    struct rusage u = {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int runOne(const QString &path, const char *name)
{
    MXDocument doc;
    QElapsedTimer t;
    t.start();
    if (!doc.open(path)) {
        std::printf("%-22s cannot be opened\n", name);
        return 1;
    }
    const qint64 size0 = QFileInfo(path).size();
    const double openMs = t.nsecsElapsed() / 1e6;
    stWatermarkParam p;
    p.kind = 1;
    p.picture = noisePicture();
    p.scale = 0.5f;
    p.opacity = 0.4f;
    p.rotation = 30;
    p.pages = QStringLiteral("all");
    t.restart();
    const bool added = doc.getWatermarkManager()->addWatermark(p, MXDocWatermarkManager::DocumentWatermark);
    const double addMs = t.nsecsElapsed() / 1e6;
    if (!added) {
        std::printf("%-22s %d pages: written watermarks refused (open %.0f ms)\n", name, doc.getPageCount(), openMs);
        return 0;
    }
    t.restart();
    const bool saved = doc.save();
    const double saveMs = t.nsecsElapsed() / 1e6;
    const qint64 size1 = QFileInfo(path).size();
    t.restart();
    const bool cleared = doc.getWatermarkManager()->clearWatermark();
    const double clearMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const bool saved2 = doc.save();
    const double save2Ms = t.nsecsElapsed() / 1e6;
    const qint64 size2 = QFileInfo(path).size();
    std::printf("%-22s %d pages: open %.0f ms, add %.0f ms, save %.0f ms, clear %.0f ms, save %.0f ms%s\n", name,
                doc.getPageCount(), openMs, addMs, saveMs, clearMs, save2Ms, saved && cleared && saved2 ? "" : " (FAILED)");
    std::printf("%-22s size %lld -> %lld (+%lld, %.0f bytes a page beyond the picture) -> %lld; peak %ld MiB\n", "",
                (long long)size0, (long long)size1, (long long)(size1 - size0),
                doc.getPageCount() ? double(size1 - size0 - 1000000) / doc.getPageCount() : 0.0, (long long)size2,
                peakKiB() / 1024);
    return saved && cleared && saved2 ? 0 : 1;
}

int inChild(const QString &path, const char *name, int argc, char **argv)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        QGuiApplication app(argc, argv);
        const int rc = runOne(path, name);
        std::fflush(stdout); // _Exit does not flush
        std::_Exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QString samples = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("MIRVEX_SAMPLES");
    if (samples.isEmpty())
        samples = QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/samples");
    QTemporaryDir dir;
    const QString book = dir.filePath("book.ofd");
    {
        QFile f(book);
        if (!f.open(QIODevice::WriteOnly) || f.write(MirvexTest::makeOfdBook(1000)) < 0)
            return 1;
    }
    int rc = inChild(book, "generated 1,000 pages", argc, argv);
    const QString manual = samples + "/valgrind_manual.pdf";
    if (QFile::exists(manual)) {
        const QString copy = dir.filePath("manual.pdf");
        QFile::copy(manual, copy);
        rc |= inChild(copy, "valgrind_manual.pdf", argc, argv);
    } else {
        std::printf("valgrind_manual.pdf: not in %s\n", qPrintable(samples));
    }
    return rc;
}
