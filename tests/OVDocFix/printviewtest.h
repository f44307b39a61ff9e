// Printed pages against the page view: every page of the sample documents
// printed as the reader asks (content, annotations, seals and the
// Background templates the view shows) must give the page view's picture
// at the same scale.  Pixels that differ by a few levels are antialiasing;
// a print that differs by more than kMarkedLevels on more than kMarkedLimit
// pixels of a page has lost or gained ink.
//
// The tests that include this run the rows of their resolutions: the
// sweep at 600 dpi is a program of its own, beside the others, as its
// pictures take most of the time under the sanitizers.
#ifndef PRINTVIEWTEST_H
#define PRINTVIEWTEST_H

#include "zeltestpdf.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <algorithm>
#include <stdlib.h>
#include <string.h>

namespace PrintViewTest {

constexpr int kMarkedLevels = 32;
constexpr int kMarkedLimit = 48;
// Content, annotations, seals, a print request's bit and the Background
// templates.
constexpr int kPrintAll = ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS | ZEL_PRINT_SEALS | ZEL_PRINT_JOB | ZEL_PRINT_BACKGROUND;
// The page whose red line of glyphs reaching below their font's box lost
// its feet in print.
const char *const kGlyphFeetSample = "easyofdjava__FontGlyphsBase.ofd";

// Pages a row prints at most: a row is one call of the test function,
// which has its own ceiling for a hang.
constexpr int kPagesPerRow = 40;

// One row per sample and resolution (per run of kPagesPerRow pages of a
// long one); the page whose print lost the feet of its glyphs is named
// for it.
inline void addRows(const QList<int> &dpis)
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    const QDir dir(MirvexTest::samplesDir());
    const QStringList names = dir.entryList({"*.ofd", "*.pdf"}, QDir::Files, QDir::Name);
    for (int dpi : dpis) {
        for (const QString &name : names) {
            const QString path = dir.filePath(name);
            zel_document_s *doc = nullptr;
            const int count = zel_open_document(path.toUtf8().constData(), &doc, 0) == 0 ? zel_count_pages(doc) : 0;
            zel_close_document(doc);
            if (name == QLatin1String(kGlyphFeetSample)) {
                QTest::newRow(qPrintable(QStringLiteral("%1 page 1, the feet of its red line, at %2 dpi").arg(name).arg(dpi)))
                    << path << dpi << 1 << count;
                continue;
            }
            // A sample that does not open is a row that says so.
            for (int first = 1; first <= std::max(count, 1); first += kPagesPerRow) {
                const int last = std::max(std::min(count, first + kPagesPerRow - 1), 1);
                const QString row = count <= kPagesPerRow
                    ? QStringLiteral("%1 at %2 dpi").arg(name).arg(dpi)
                    : QStringLiteral("%1 pages %2-%3 at %4 dpi").arg(name).arg(first).arg(last).arg(dpi);
                QTest::newRow(qPrintable(row)) << path << dpi << first << last;
            }
        }
    }
}

// The pixels of the two pictures (4 bytes each) that differ by more than
// kMarkedLevels in a channel, and the box holding them.
struct Marked {
    qint64 count = 0;
    QRect box;
};

inline Marked markedPixels(zel_pixmap *a, zel_pixmap *b)
{
    Marked m;
    const int w = zel_pixmap_get_width(a), h = zel_pixmap_get_height(a);
    const unsigned char *pa = zel_pixmap_get_data(a), *pb = zel_pixmap_get_data(b);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    const size_t stride = size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        const unsigned char *ra = pa + size_t(y) * stride, *rb = pb + size_t(y) * stride;
        // Most rows are the same: only those that differ are looked into.
        if (memcmp(ra, rb, stride) == 0)
            continue;
        for (int x = 0; x < w; ++x) {
            int most = 0;
            for (int k = 0; k < 4; ++k)
                most = std::max(most, abs(int(ra[4 * x + k]) - int(rb[4 * x + k])));
            if (most <= kMarkedLevels)
                continue;
            ++m.count;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    if (m.count)
        m.box = QRect(QPoint(x0, y0), QPoint(x1, y1));
    return m;
}

// What a printed area of a page and the view's picture of the same area
// and scale differ by, in a line for the failures ("" when they agree).
// tileBits: the area is a tile of the page printed in tiles
// (ZEL_PRINT_TILES_FOLLOW, ZEL_PRINT_FURTHER_TILE).
inline QString compareArea(zel_document_s *doc, int n, const float area[4], int dpi, const QString &what,
                           int tileBits = 0)
{
    const float zoom = float(dpi) / 96.0f;
    zel_pixmap *printed =
        zel_print_get_page_pixmap(doc, n, 0, area, kPrintAll | tileBits, zoom, nullptr, 0, float(dpi), float(dpi));
    fz_page_s *handle = zel_load_page(doc, n);
    zel_pixmap *shown = nullptr;
    const zel_result rc =
        zel_page_get_custom_pixmap(handle, &shown, area[0], area[1], area[2] - area[0], area[3] - area[1], zoom, 0.0f);
    zel_drop_page(handle);
    QString failure;
    if (!printed || rc != 0 || !shown) {
        failure = what + QStringLiteral(": %1 failed\n").arg(printed ? "the view" : "the print");
    } else if (zel_pixmap_get_width(printed) != zel_pixmap_get_width(shown) ||
               zel_pixmap_get_height(printed) != zel_pixmap_get_height(shown) || zel_pixmap_get_depth(printed) != 4) {
        failure = what + QStringLiteral(": printed %1 x %2, shown %3 x %4\n")
                             .arg(zel_pixmap_get_width(printed))
                             .arg(zel_pixmap_get_height(printed))
                             .arg(zel_pixmap_get_width(shown))
                             .arg(zel_pixmap_get_height(shown));
    } else {
        const Marked m = markedPixels(printed, shown);
        if (m.count > kMarkedLimit)
            failure = what + QStringLiteral(": %1 pixels differ from the page view's by more than %2 levels, "
                                            "within x %3..%4, y %5..%6\n")
                                 .arg(m.count)
                                 .arg(kMarkedLevels)
                                 .arg(m.box.left())
                                 .arg(m.box.right())
                                 .arg(m.box.top())
                                 .arg(m.box.bottom());
    }
    zel_drop_pixmap(doc, printed);
    zel_drop_pixmap(doc, shown);
    return failure;
}

// Prints pages first..last of path at dpi and compares each with the page
// view's picture of the same box and scale.
inline void comparePages(const QString &path, int dpi, int first, int last)
{
    const QString name = QFileInfo(path).fileName();
    zel_document_s *doc = nullptr;
    QVERIFY2(zel_open_document(path.toUtf8().constData(), &doc, 0) == 0, qPrintable(name + ": cannot open"));
    const int count = zel_count_pages(doc);
    QString failures;
    for (int n = first; n <= std::min(last, count); ++n) {
        const QString page = QStringLiteral("%1 page %2 at %3 dpi").arg(name).arg(n).arg(dpi);
        int32_t box[4] = {0, 0, 0, 0};
        if (zel_document_get_page_box(doc, n, 0, box) != 0) {
            failures += page + ": no page box\n";
            continue;
        }
        const float area[4] = {float(box[0]), float(box[1]), float(box[2]), float(box[3])};
        failures += compareArea(doc, n, area, dpi, page);
    }
    zel_close_document(doc);
    QVERIFY2(count > 0, qPrintable(name + ": no pages"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.trimmed()));
}

} // namespace PrintViewTest

#endif
