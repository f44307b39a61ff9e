// Prints the latency of 512 x 512 page blocks (p50 and p95) at zoom 1, 4 and
// 64 without watermark, with a text watermark and with a picture
// watermark, then the resident memory after visiting every page of a long
// document once and after closing it.

#include "MXDocWatermarkManager.h"
#include "MXDocument.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstring>
#include <malloc.h>
#include <cstdio>
#include <vector>

namespace {

// Scans the kernel's status text for the line that starts with `field` and parses its first
// number, in KiB. Pass the colon too ("VmRSS:"), since the match is a bare prefix and the number
// is read right after it. Gives -1 when the file does not open or no line matches.
long residentKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Nearest rank, without interpolation. `values` is taken by copy, so sorting leaves the caller's
// list in its order. For 24 values, p 0.5 gives size_t(11.5 + 0.5) = index 12, and p 0.95 gives
// size_t(21.85 + 0.5) = index 22, the second slowest.
double percentile(std::vector<double> values, double p)
{
    // Also keeps size() - 1 below from wrapping round on an empty list.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

QPixmap logoPicture()
{
    QImage image(400, 200, QImage::Format_ARGB32);
    // A new QImage's pixels are uninitialised, so the area around the ellipse must be cleared.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(QColor(200, 30, 40, 160));
    painter.drawEllipse(image.rect().adjusted(4, 4, -4, -4));
    // The painter must let go of the image before it is converted.
    painter.end();
    return QPixmap::fromImage(image);
}

// Replaces the running watermark, so calls do not pile up; kind 0 only clears it. `kind` is the
// bench's own number (0 none, 1 text, 2 picture), one above the value stored in mark.kind.
void addWatermark(MXDocument &doc, int kind)
{
    MXDocWatermarkManager *manager = doc.getWatermarkManager();
    manager->clearRunningWatermark();
    stWatermarkParam mark;
    mark.pages = QStringLiteral("all");
    mark.rotation = -30.0f;
    if (kind == 1) {
        mark.kind = 0;
        mark.text = QStringLiteral("CONFIDENTIAL 内部资料");
        mark.fontSize = 40;
        mark.color = QColor(200, 0, 0);
        mark.opacity = 0.3f;
        manager->addWatermark(mark, MXDocWatermarkManager::RunningWatermark);
    } else if (kind == 2) {
        mark.kind = 1;
        mark.picture = logoPicture();
        mark.scale = 1.0f;
        manager->addWatermark(mark, MXDocWatermarkManager::RunningWatermark);
    }
}

// Blocks of 512 x 512 pixels across the middle of page 1 at the zoom,
// where the watermark lies.
void blockLatency(MXDocument &doc, float zoom, int kind)
{
    addWatermark(doc, kind);
    doc.setScale(zoom);
    const QSize page = doc.getPageSize(1);
    // The block's edge in page units: 512 at zoom 1, 128 at zoom 4, 8 at zoom 64.
    const double side = 512.0 / zoom;
    std::vector<double> times;
    const int blocks = 24;
    for (int i = 0; i < blocks; ++i) {
        // Walk a diagonal through the page's centre.
        const double t = (i + 0.5) / blocks;
        // With 24 blocks t runs from about 0.02 to 0.98, so centres stay between 0.3 and 0.7 of
        // the page's width and height.
        const double cx = page.width() * (0.3 + 0.4 * t);
        const double cy = page.height() * (0.3 + 0.4 * t);
        const QRectF area(cx - side / 2, cy - side / 2, side, side);
        QElapsedTimer timer;
        timer.start();
        QImage *image = doc.getPageImage(1, area);
        // Taken before the delete, so freeing the image is not counted.
        times.push_back(timer.nsecsElapsed() / 1e6);
        delete image;
    }
    // Indexed by `kind`, so the order must match addWatermark.
    static const char *kinds[] = {"none", "text", "picture"};
    std::printf("block 512x512 zoom %-3g watermark %-7s p50 %7.2f ms  p95 %7.2f ms\n", double(zoom), kinds[kind],
                percentile(times, 0.5), percentile(times, 0.95));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QByteArray env = qgetenv("MIRVEX_SAMPLES");
    const QString samples = env.isEmpty() ? QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/samples") : QString::fromLocal8Bit(env);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : samples + QStringLiteral("/valgrind_manual.pdf");
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "no document: %s\n", qPrintable(path));
        return 1;
    }
    std::printf("document: %s\n", qPrintable(QFileInfo(path).fileName()));
    // The baseline: Qt is already started, but no document exists yet.
    const long startRss = residentKiB("VmRSS:");
    {
        MXDocument doc;
        if (!doc.open(path)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
            return 1;
        }
        for (float zoom : {1.0f, 4.0f, 64.0f}) {
            for (int kind = 0; kind < 3; ++kind)
                blockLatency(doc, zoom, kind);
        }
        // The loop above ends with the picture watermark at zoom 64; both are reset for the visit.
        addWatermark(doc, 1);
        doc.setScale(1.0f);
        const int pages = doc.getPageCount();
        QElapsedTimer timer;
        timer.start();
        for (int page = 1; page <= pages; ++page) {
            const QSize size = doc.getPageSize(page);
            // Only the top strip, at most 512 units high, is rendered. Each image is freed at
            // once, so the images themselves do not add up in the resident figure.
            delete doc.getPageImage(page, QRectF(0, 0, size.width(), std::min(size.height(), 512)));
        }
        const long visitedRss = residentKiB("VmRSS:");
        malloc_trim(0);
        std::printf("visited %d pages in %.0f ms: resident %ld KiB, %ld KiB after returning free memory "
                    "(start %ld KiB)\n",
                    pages, timer.nsecsElapsed() / 1e6, visitedRss, residentKiB("VmRSS:"), startRss);
        // Closed explicitly while `doc` is still in scope, so the figures below show what closing
        // releases, before the destructor runs.
        doc.close();
        const long closedRss = residentKiB("VmRSS:");
        // Freed memory that the allocator keeps for reuse is handed back,
        // so the figure shows what is still held.
        malloc_trim(0);
        // VmHWM is the peak of the whole process, the zoomed blocks included.
        std::printf("after close: resident %ld KiB, %ld KiB after returning free memory; peak %ld KiB\n",
                    closedRss, residentKiB("VmRSS:"), residentKiB("VmHWM:"));
    }
    return 0;
}
