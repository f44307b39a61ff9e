// Helpers of the conversion tests: the engine's reason for a failed
// conversion, the pages it wrote in part, and how far two pictures of a
// page differ.
#ifndef CONVERTTEST_H
#define CONVERTTEST_H

#include "zel.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

namespace ConvertTest {

// The calling thread's last failure, as the engine words it.
inline QString lastError(zel_result rc)
{
    char *msg = zel_get_error_msg(nullptr, rc);
    const QString text = QString::fromUtf8(msg ? msg : "");
    zel_free(msg);
    return text;
}

// The pages the calling thread's last conversion wrote only in part, in
// the order written, with the reason given for each.
inline QList<QPair<int, QString>> namedPages()
{
    QList<QPair<int, QString>> out;
    for (int n = 0;; n++) {
        char *reason = nullptr;
        const int page = zel_convert_get_incomplete_page(n, &reason);
        const QString text = QString::fromUtf8(reason ? reason : "");
        zel_free(reason);
        if (!page)
            return out;
        out.append({page, text});
    }
}

// The share of pixels (of the larger picture) that differ by more than
// `step` on some channel; 1 when the sizes differ by more than a pixel.
inline double differingShare(const QImage &a, const QImage &b, int step = 64)
{
    if (a.isNull() || b.isNull() || qAbs(a.width() - b.width()) > 1 || qAbs(a.height() - b.height()) > 1)
        return 1;
    const int w = qMin(a.width(), b.width()), h = qMin(a.height(), b.height());
    qint64 differ = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differ += qAbs(qRed(p) - qRed(q)) > step || qAbs(qGreen(p) - qGreen(q)) > step ||
                      qAbs(qBlue(p) - qBlue(q)) > step;
        }
    return double(differ) / (qint64(qMax(a.width(), b.width())) * qMax(a.height(), b.height()));
}

} // namespace ConvertTest

#endif
