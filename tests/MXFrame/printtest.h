// Printers for the print job's tests: a recorder that keeps every sheet
// and image it is given, and QPrinter writing PDF files.  Both report the
// resolution a test chooses, as a real printer reports its own.
#ifndef PRINTTEST_H
#define PRINTTEST_H

#include "MXPrintTarget.h"
#include "MXPrinterBackend.h"
#include "MXPrinterTarget.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QRect>

#include <functional>
#include <memory>

namespace PrintTest {

// What a recorder target was given.
struct Recording
{
    struct Draw
    {
        int sheet;
        QPoint at;
        QImage image;
        QRect rect() const { return QRect(at, image.size()); }
    };

    mutable QMutex lock;
    MXPrintTargetSetup setup;
    QSize viewport;
    int dpi = 0;
    bool begun = false;
    bool ended = false;
    bool aborted = false;
    int sheets = 0;
    QList<Draw> draws;

    QList<Draw> drawsOn(int sheet) const
    {
        QMutexLocker locker(&lock);
        QList<Draw> found;
        for (const Draw &draw : draws) {
            if (draw.sheet == sheet)
                found << draw;
        }
        return found;
    }
    // The sheet as it would come out: white, with its images.
    QImage sheet(int index) const
    {
        QImage picture(viewport, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        for (const Draw &draw : drawsOn(index))
            painter.drawImage(draw.at, draw.image);
        return picture;
    }
    // The part of the sheet its images cover.
    QRect covered(int index) const
    {
        QRect all;
        for (const Draw &draw : drawsOn(index))
            all |= draw.rect() & QRect(QPoint(0, 0), viewport);
        return all;
    }
};

class RecorderTarget : public MXPrintTarget
{
public:
    RecorderTarget(std::shared_ptr<Recording> recording, std::function<void(int)> afterDraw,
        const QString &endError = QString())
        : m_rec(std::move(recording)), m_afterDraw(std::move(afterDraw)), m_endError(endError)
    {
    }
    bool begin() override
    {
        QMutexLocker locker(&m_rec->lock);
        m_rec->begun = true;
        m_rec->sheets = 1;
        return true;
    }
    QString errorString() const override { return m_rec->ended ? m_endError : QString(); }
    int resolutionX() const override { return m_rec->dpi; }
    int resolutionY() const override { return m_rec->dpi; }
    QSize viewport() const override { return m_rec->viewport; }
    bool newSheet() override
    {
        QMutexLocker locker(&m_rec->lock);
        ++m_rec->sheets;
        return true;
    }
    void drawImage(const QPoint &at, const QImage &image) override
    {
        int count = 0;
        {
            QMutexLocker locker(&m_rec->lock);
            m_rec->draws.append({m_rec->sheets - 1, at, image});
            count = m_rec->draws.size();
        }
        if (m_afterDraw)
            m_afterDraw(count);
    }
    bool end() override
    {
        m_rec->ended = true;
        return m_endError.isEmpty();
    }
    void abort() override { m_rec->aborted = true; }

private:
    std::shared_ptr<Recording> m_rec;
    std::function<void(int)> m_afterDraw;
    QString m_endError;
};

// Printers that record: the default one is "Recorder"; each run is a new
// recording.  `reportedDpi` is what the printer says it prints at.
class RecorderBackend : public MXPrinterBackend
{
public:
    QStringList printerNames() const override { return {QStringLiteral("Recorder")}; }
    QString defaultPrinter() const override { return defaultName; }
    MXPrintTarget *openTarget(const MXPrintTargetSetup &setup, QString *error) override
    {
        if (refuse) {
            *error = QStringLiteral("refused");
            return nullptr;
        }
        last = std::make_shared<Recording>();
        last->setup = setup;
        last->dpi = MXPrinterTarget::usableResolution(reportedDpi, setup.raiseLowResolution);
        const QPageLayout layout(QPageSize(QPageSize::PageSizeId(MXPrinterTarget::checkedPaper(setup.paperType))),
                                 setup.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                                 QMarginsF());
        last->viewport = layout.fullRectPixels(last->dpi).size();
        ++opened;
        return new RecorderTarget(last, afterDraw, refuseAtEnd);
    }

    QString defaultName = QStringLiteral("Recorder");
    int reportedDpi = 300;
    bool refuse = false;
    // The printer takes the sheets, then refuses the job with this
    // reason when it is handed over, as a print server refusing its copy
    // count does.
    QString refuseAtEnd;
    int opened = 0;
    std::function<void(int)> afterDraw;
    std::shared_ptr<Recording> last;
};

// A target that hands everything on to another; derived targets watch
// what passes.
class ForwardingTarget : public MXPrintTarget
{
public:
    explicit ForwardingTarget(MXPrintTarget *inner) : m_inner(inner) {}
    bool begin() override { return m_inner->begin(); }
    QString errorString() const override { return m_inner->errorString(); }
    int resolutionX() const override { return m_inner->resolutionX(); }
    int resolutionY() const override { return m_inner->resolutionY(); }
    QSize viewport() const override { return m_inner->viewport(); }
    bool newSheet() override { return m_inner->newSheet(); }
    void drawImage(const QPoint &at, const QImage &image) override { m_inner->drawImage(at, image); }
    bool end() override { return m_inner->end(); }
    void abort() override { m_inner->abort(); }
    void withdraw() override { m_inner->withdraw(); }

private:
    std::unique_ptr<MXPrintTarget> m_inner;
};

// Calls `afterDraw` with the number of images drawn so far.
class HookedTarget : public ForwardingTarget
{
public:
    HookedTarget(MXPrintTarget *inner, std::function<void(int)> afterDraw)
        : ForwardingTarget(inner), m_afterDraw(std::move(afterDraw))
    {
    }
    void drawImage(const QPoint &at, const QImage &image) override
    {
        ForwardingTarget::drawImage(at, image);
        if (m_afterDraw)
            m_afterDraw(++m_draws);
    }

private:
    std::function<void(int)> m_afterDraw;
    int m_draws = 0;
};

// QPrinter writing each run into `file` as PDF, at `reportedDpi` as the
// printer's own resolution.
class PdfBackend : public MXPrinterBackend
{
public:
    explicit PdfBackend(const QString &path) : file(path) {}
    QStringList printerNames() const override { return {defaultPrinter()}; }
    QString defaultPrinter() const override { return QStringLiteral("PDF file"); }
    MXPrintTarget *openTarget(const MXPrintTargetSetup &setup, QString *) override
    {
        auto *printer = new QPrinter(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        printer->setResolution(reportedDpi);
        auto *target = new MXPrinterTarget(printer, setup);
        resolution = printer->resolution();
        ++opened;
        if (afterDraw)
            return new HookedTarget(target, afterDraw);
        return target;
    }

    QString file;
    std::function<void(int)> afterDraw;
    int opened = 0;
    int reportedDpi = 300;
    int resolution = 0;
};

} // namespace PrintTest

#endif // PRINTTEST_H
