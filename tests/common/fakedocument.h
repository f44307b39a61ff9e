// A document kind without the engine, for tests of what sits above the
// document model (the page view, the document frames): pages of fixed sizes
// and a renderer that counts its calls, can be held, and paints what it was
// asked for as colours a test can read back.  It also records property
// writes and export requests, answers the naming questions of a frame
// (file name, web or local, server file name, download state, tab display)
// as a test sets them, and, on request, records watermark requests and
// page insertions (answered as a test says; an accepted one adds a page).  A
// document adopts it through MXDocument::adoptImplementationForTest.
#ifndef FAKEDOCUMENT_H
#define FAKEDOCUMENT_H

#include "MXDocumentPrivate.h"
#include "MXDocWatermarkManager.h"
#include "MXDocument.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPair>
#include <QThread>
#include <QVariant>
#include <QVector>
#include <QWaitCondition>

#include <algorithm>
#include <cmath>

namespace MirvexTest {

// A watermark manager that records every request, of each kind, before the
// base keeps the on-screen and print ones.  A document watermark (kind 0)
// is accepted or refused as the test says.
class FakeWatermarkManager : public MXDocWatermarkManager
{
public:
    struct Request
    {
        stWatermarkParam param;
        WatermarkType type;
    };

    explicit FakeWatermarkManager(MXDocument *doc)
        : MXDocWatermarkManager(doc)
    {
    }

    bool addWatermark(const stWatermarkParam &param, WatermarkType type) override
    {
        requests.append({param, type});
        if (type == DocumentWatermark)
            return acceptDocumentWatermark;
        return MXDocWatermarkManager::addWatermark(param, type);
    }
    bool clearWatermark() override { return false; }

    QList<Request> requests;
    bool acceptDocumentWatermark = true;
};

class FakeDocumentPrivate : public MXDocumentPrivate
{
public:
    struct RenderCall
    {
        int page;
        QRectF area;
        float zoom;
        int rotate;
        int version;
        bool onGuiThread;
    };

    // `sizes` gives the pages (page pixels at zoom 1); `defaultSize` is the
    // document's default page size.
    FakeDocumentPrivate(MXDocument *doc, const QVector<QSize> &sizes, QSize defaultSize = QSize(794, 1123))
        : MXDocumentPrivate(doc), m_sizes(sizes), m_default(defaultSize)
    {
        m_pageCount = sizes.size();
        m_fileName = QStringLiteral("fake.ofd");
        // Every changeDocStatus announces itself; the context object ends
        // the connection with this fake.
        QObject::connect(doc, &MXDocument::docModifyed, &m_statusContext,
                         [this](bool modified) { m_statusChanges.append(modified); });
    }

    // A document of `count` pages of one size, adopted by `doc`.
    static FakeDocumentPrivate *adopt(MXDocument &doc, int count, QSize size = QSize(794, 1123))
    {
        return adopt(doc, QVector<QSize>(count, size));
    }
    static FakeDocumentPrivate *adopt(MXDocument &doc, const QVector<QSize> &sizes)
    {
        auto *fake = new FakeDocumentPrivate(&doc, sizes);
        doc.adoptImplementationForTest(fake);
        return fake;
    }

    // --- the renderer ---------------------------------------------------

    // The colour of a page's picture: page and content version in red,
    // zoom, rotation and version in green; blue is a checkerboard of
    // 64-pixel squares in the page's own view coordinates (zoomed and
    // turned), so that a block painted in the wrong place shows.
    static QRgb colourOf(int page, int version, float zoom, int rotate, QPoint viewPixel)
    {
        const int red = 20 + (page * 37 + version * 101) % 200;
        const int green = (qRound(zoom * 20) * 17 + (rotate / 90) * 61 + version * 29) % 256;
        const int square = (floorDiv(viewPixel.x(), 64) + floorDiv(viewPixel.y(), 64)) & 1;
        return qRgb(red, green, square ? 0x40 : 0xc0);
    }

    QImage *renderPageArea(int page, QRectF area, float zoom, int rotate) override
    {
        // The engine lock is held across the render, as the engine kinds do.
        QMutexLocker engine(engineMutex());
        bool stopped = false;
        const int version = passGate(page, [&](int version, bool onGui) {
            m_calls.append({page, area, zoom, rotate, version, onGui});
            if (m_closed)
                ++m_callsAfterClose;
        }, &stopped);
        return finished(page, stopped, [&]() { return picture(page, area, zoom, rotate, version); });
    }

    // Pictures of the page from now on are drawn in part for `reason` (an
    // engine's reason; empty: whole again).
    void setDrawnInPart(int page, const QString &reason)
    {
        QMutexLocker locker(&m_gate);
        if (reason.isEmpty())
            m_drawnInPart.remove(page);
        else
            m_drawnInPart.insert(page, reason);
    }
    // As the engine kinds: renders held right now are let go, each stopped
    // (no picture, the engine's reason for a stopped drawing); renders that
    // come later are not.
    void abortDrawing(Qt::HANDLE = nullptr) override
    {
        QMutexLocker locker(&m_gate);
        ++m_aborts;
        m_changed.wakeAll();
    }
    int abortCalls() const
    {
        QMutexLocker locker(&m_gate);
        return m_aborts;
    }
    // Renders that abortDrawing() let go.
    int stoppedRenders() const
    {
        QMutexLocker locker(&m_gate);
        return m_stopped;
    }

    // A print request: recorded, held like a render, and painted as
    // renderPageArea paints (unturned); the grey option gives grey levels.
    struct PrintCall
    {
        int page;
        stPrintParam param;
        bool onGuiThread;
    };
    QImage *printPage(long page, const stPrintParam &param) override
    {
        QMutexLocker engine(engineMutex());
        bool stopped = false;
        const int version = passGate(
            int(page), [&](int, bool onGui) { m_printCalls.append({int(page), param, onGui}); }, &stopped);
        QImage *image =
            finished(int(page), stopped, [&]() { return picture(int(page), param.area, param.zoom, 0, version); });
        if (image && (param.options & 0x10))
            *image = image->convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
        return image;
    }
    QList<PrintCall> printCalls() const
    {
        QMutexLocker locker(&m_gate);
        return m_printCalls;
    }
    void clearPrintCalls()
    {
        QMutexLocker locker(&m_gate);
        m_printCalls.clear();
    }

    // The picture of an area as every request paints it.
    QImage *picture(int page, QRectF area, float zoom, int rotate, int version)
    {
        if (page < 1 || page > m_pageCount || !(zoom > 0))
            return nullptr;
        {
            QMutexLocker locker(&m_gate);
            if (m_failing.contains(page))
                return nullptr;
        }
        const QRect device = deviceRect(page, area, zoom, rotate);
        if (device.isEmpty())
            return nullptr;
        auto *image = new QImage(device.size(), QImage::Format_RGB32);
        for (int y = 0; y < device.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image->scanLine(y));
            // One colour per run of a checkerboard square.
            for (int x = 0; x < device.width();) {
                const QPoint at = device.topLeft() + QPoint(x, y);
                const int runEnd = std::min(device.width(), x + (64 - (at.x() % 64 + 64) % 64));
                std::fill(line + x, line + runEnd, colourOf(page, version, zoom, rotate, at));
                x = runEnd;
            }
        }
        return image;
    }

    // Where an area of a page lies on the whole zoomed and turned page.
    QRect deviceRect(int page, QRectF area, float zoom, int rotate) const
    {
        const QSizeF size = getPageSizeF(page);
        const int turn = ((rotate % 360) + 360) % 360;
        auto map = [&](QPointF p) {
            switch (turn) {
            case 90: return QPointF(size.height() - p.y(), p.x()) * zoom;
            case 180: return QPointF(size.width() - p.x(), size.height() - p.y()) * zoom;
            case 270: return QPointF(p.y(), size.width() - p.x()) * zoom;
            default: return p * zoom;
            }
        };
        const QRectF mapped = QRectF(map(area.topLeft()), map(area.bottomRight())).normalized();
        auto round = [](double v) { return int(std::floor(v + 0.5)); };
        return QRect(QPoint(round(mapped.left()), round(mapped.top())),
                     QPoint(round(mapped.right()) - 1, round(mapped.bottom()) - 1));
    }

    // Holds every render that starts from now on until release().
    void hold()
    {
        QMutexLocker locker(&m_gate);
        m_held = true;
    }
    void release()
    {
        QMutexLocker locker(&m_gate);
        m_held = false;
        m_passes = 0;
        m_changed.wakeAll();
    }
    // Lets one held render through (the one inside, or the next to come);
    // those after it are held still.
    void passOne()
    {
        QMutexLocker locker(&m_gate);
        ++m_passes;
        m_changed.wakeAll();
    }
    // Waits until a render is inside the renderer (held or running).
    bool waitUntilInside(int ms = 5000)
    {
        QMutexLocker locker(&m_gate);
        QDeadlineTimer deadline(ms);
        while (m_inside == 0) {
            if (!m_changed.wait(&m_gate, deadline))
                return false;
        }
        return true;
    }
    QList<RenderCall> calls() const
    {
        QMutexLocker locker(&m_gate);
        return m_calls;
    }
    void clearCalls()
    {
        QMutexLocker locker(&m_gate);
        m_calls.clear();
    }
    int callsAfterClose() const
    {
        QMutexLocker locker(&m_gate);
        return m_callsAfterClose;
    }
    // A new content version of a page, as an edit would make.
    void setPageVersion(int page, int version)
    {
        QMutexLocker locker(&m_gate);
        m_versions.insert(page, version);
    }
    int sizeReads() const { return m_sizeReads.loadRelaxed(); }
    // Pages whose picture cannot be made (the renderer answers null).
    void setFailingPage(int page)
    {
        QMutexLocker locker(&m_gate);
        m_failing.append(page);
    }

    // --- what a frame asks and writes -------------------------------------

    struct PropertyWrite
    {
        QString name;
        QVariant value;
        int index;
    };
    // The name the document was opened with; a web address ("http:") makes
    // it a web document.
    void setFileName(const QString &name) { m_fileName = name; }
    void setCloudFileName(const QString &name) { m_cloudFileName = name; }
    void setDownloadFinished(bool finished) { m_downloadFinished = finished; }
    void setTabDisplay(int display) { m_tabDisplay = display; }
    // A property as the document reads it ("Title", ...).
    void setProperty(const QString &name, const QVariant &value) { m_properties.insert(name, value); }
    QList<PropertyWrite> propertyWrites() const { return m_propertyWrites; }
    void clearPropertyWrites() { m_propertyWrites.clear(); }
    // The (file, pages) of every exportToFile, and what it answers.
    QList<QPair<QString, QString>> exportRequests() const { return m_exports; }
    void setExportAnswer(bool answer) { m_exportAnswer = answer; }
    // Makes a recording watermark manager the document's own.
    FakeWatermarkManager *recordWatermarks()
    {
        if (!m_recorder) {
            m_recorder = new FakeWatermarkManager(m_doc);
            m_watermarkManager = m_recorder;
        }
        return m_recorder;
    }

    // The page insertions asked for: a blank page (empty file) or the
    // pages of a file.
    struct Insertion
    {
        int position;
        QString file;
        QString pages;
        QSizeF size;
    };
    QList<Insertion> insertions;
    bool insertAnswer = true;
    bool insertPage(int position, QSizeF size) override { return insert({position, QString(), QString(), size}); }
    bool insertPage(int position, QString file, QString pages, QSizeF size) override
    {
        return insert({position, file, pages, size});
    }

    // --- the document ---------------------------------------------------

    QSize getPageSize(int page) override
    {
        m_sizeReads.fetchAndAddRelaxed(1);
        if (page < 1 || page > m_pageCount)
            return QSize(-1, -1);
        return m_sizes.at(page - 1);
    }
    QSizeF getPageSizeF(int page) const
    {
        return page >= 1 && page <= m_sizes.size() ? QSizeF(m_sizes.at(page - 1)) : QSizeF();
    }
    QSize getDocPhysicalSize() override { return m_default; }
    QRect getPageBox(int page, enBoxType) override { return QRect(QPoint(0, 0), getPageSize(page)); }
    QImage *getPageImage(int page, QRectF area) override { return renderPageArea(page, area, m_scale, m_rotate); }
    QImage *getThumbnail(int page, float scale) override
    {
        return renderPageArea(page, QRectF(QPointF(0, 0), getPageSizeF(page)), scale, m_rotate);
    }
    void setScale(float scale) override { m_scale = scale; }
    void setRotate(int rotate) override { m_rotate = rotate; }
    void close() override
    {
        QMutexLocker locker(&m_gate);
        m_closed = true;
    }
    bool open(QString, bool) override { return true; }
    bool save() override { return false; }
    bool saveAs(const QString &) override { return false; }
    QVariant getDocProperty(QString name, int) override { return m_properties.value(name); }
    void setDocProperty(QString name, QVariant value, int index) override
    {
        m_propertyWrites.append({name, value, index});
        m_properties.insert(name, value);
    }
    QString getDocumentMetaData(const QString &) override { return QString(); }
    void getDocumentMetaDataByIndex(int, QString &, QString &) override {}
    void setDocumentMetaData(const QString &, const QString &) override {}
    void deleteDocumentMetaDataByIndex(int) override {}
    void deleteDocumentMateData(const QString &) override {}
    int getDocumentMetaDataCount() override { return 0; }
    float pxConvertToMM(float px) override
    {
        m_conversions.fetchAndAddRelaxed(1);
        return px * 25.4f / 96.0f;
    }
    float mmConvertToPx(float mm) override
    {
        m_conversions.fetchAndAddRelaxed(1);
        return mm * 96.0f / 25.4f;
    }
    // Calls of the two unit conversions (each takes the engine lock in the
    // real kinds).
    int conversionCalls() const { return m_conversions.loadRelaxed(); }
    // The modified flags changeDocStatus was given, in order.
    QList<bool> statusChanges() const { return m_statusChanges; }
    void clearStatusChanges() { m_statusChanges.clear(); }
    QList<MXFontInfo> getFontInfo() override { return QList<MXFontInfo>(); }
    int getBackgroundTemplateCount() override { return 0; }
    int getForegroundTemplateCount() override { return 0; }
    bool setTemplateVisible(int, bool, bool) override { return false; }
    bool getBodyVisible(int) override { return true; }
    void setBodyVisible(int, bool) override {}
    int getDocPageMode() override { return 0; }
    int getDocPageLayout() override { return 0; }
    int getDocTabDisplay() override { return m_tabDisplay; }
    bool docHideToolbar() override { return false; }
    bool docHideMenubar() override { return false; }
    bool docHideWindowUI() override { return false; }
    int getDocZoomMode() override { return 0; }
    float getDocZoom() override { return 1.0f; }
    bool exportToFile(QString file, QString pages, const MXDocProgress &) override
    {
        m_exports.append({file, pages});
        return m_exportAnswer;
    }
    bool urlAppendData(QByteArray &) override { return false; }
    bool urlDownloadFinished() override { return false; }

private:
    bool insert(const Insertion &insertion)
    {
        insertions.append(insertion);
        if (!insertAnswer)
            return false;
        QMutexLocker locker(&m_gate);
        m_sizes.append(m_default);
        m_pageCount = m_sizes.size();
        return true;
    }

    // Records a request (under the gate, with the page's content version
    // and whether it came from the GUI thread), then waits while renders
    // are held; *stopped tells whether abortDrawing() let it go.  Gives the
    // content version.
    template <typename Record> int passGate(int page, Record record, bool *stopped)
    {
        QMutexLocker locker(&m_gate);
        const int version = m_versions.value(page, 0);
        record(version, QThread::currentThread() == m_guiThread);
        ++m_inside;
        m_changed.wakeAll();
        const int aborts = m_aborts;
        while (m_held && m_passes == 0 && m_aborts == aborts)
            m_changed.wait(&m_gate);
        *stopped = m_aborts != aborts;
        m_stopped += *stopped ? 1 : 0;
        if (m_held && !*stopped)
            --m_passes;
        --m_inside;
        m_changed.wakeAll();
        return version;
    }

    // The picture a request gives, noting what it left out as the engine
    // kinds do.
    template <typename Draw> QImage *finished(int page, bool stopped, Draw draw)
    {
        if (stopped) {
            noteDrawnInPart(QStringLiteral("page cut short: its drawing was stopped"));
            return nullptr;
        }
        QString partly;
        {
            QMutexLocker locker(&m_gate);
            partly = m_drawnInPart.value(page);
        }
        noteDrawnInPart(partly);
        return draw();
    }

    static int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    QVector<QSize> m_sizes;
    QSize m_default;
    QThread *m_guiThread = QThread::currentThread();
    mutable QMutex m_gate;
    QWaitCondition m_changed;
    QList<RenderCall> m_calls;
    QList<PrintCall> m_printCalls;
    QHash<int, int> m_versions;
    bool m_held = false;
    int m_passes = 0;
    bool m_closed = false;
    int m_inside = 0;
    int m_callsAfterClose = 0;
    QAtomicInt m_sizeReads;
    QVector<int> m_failing;
    QHash<int, QString> m_drawnInPart;
    int m_aborts = 0;
    int m_stopped = 0;
    int m_tabDisplay = 0;
    QHash<QString, QVariant> m_properties;
    QList<PropertyWrite> m_propertyWrites;
    QList<QPair<QString, QString>> m_exports;
    bool m_exportAnswer = false;
    FakeWatermarkManager *m_recorder = nullptr;
    QAtomicInt m_conversions;
    QObject m_statusContext;
    QList<bool> m_statusChanges;
};

} // namespace MirvexTest

#endif // FAKEDOCUMENT_H
