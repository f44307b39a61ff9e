#ifndef MXPRINTWORKER_H
#define MXPRINTWORKER_H

#include "MXDocument.h"
#include "MXFrame_global.h"
#include "MXPrintLayout.h"

#include <QAtomicInt>
#include <QList>
#include <QPair>
#include <QString>
#include <QThread>

#include <memory>

class MXDocument;
class MXPrintTarget;
class QImage;

// Renders the pages of one print run and paints them on its target, off the
// GUI thread.  The run checks the stop flag before every page, piece and
// tile; a stopped run is withdrawn from the printer.  Progress and the end
// reach the GUI thread by queued signals.
class MXFRAME_EXPORT MXPrintWorker : public QThread
{
    Q_OBJECT
public:
    enum Result { Printed, NothingDrawn, Failed, Stopped };

    // Takes the target over, and holds its own reference to the document
    // until the run ends: an owner that goes away stops the run and lets
    // the thread go (MXDocWorkers::letGo) instead of waiting for it.
    MXPrintWorker(MXDocument *document, MXPrintTarget *target, const MXPrintRequest &request,
                  QObject *parent = nullptr);
    // Only once the thread has finished.
    ~MXPrintWorker() override;

    // Safe from any thread.
    void stop();
    bool isStopped() const;
    Result result() const;
    QString errorString() const;
    int sheets() const;
    // The pages the run printed only in part (the engine drew them cut
    // short), 1-based in the order printed, each with what it left out.
    // Read after runFinished().
    QList<QPair<int, QString>> partlyDrawn() const;

    // The image of the area of a page that a request covers, composed from
    // the same tiles as a printed page: device pixels of `area` at `zoom`,
    // white where a tile cannot be made; null when none can.
    static QImage *renderArea(MXDocument *document, int page, const QRectF &area, float zoom, int dpiX, int dpiY,
                              int options, const QAtomicInt *stop = nullptr);

signals:
    void progressed(int value);
    void runFinished();

protected:
    void run() override;

private:
    bool printEntry(const MXPrintLayout &layout, int index);
    bool printPlacement(const MXPrintLayout &layout, const MXPrintPlacement &placement);
    bool startSheet(int sheet);

    MXDocument *const m_document;
    // Held from construction to the end of run(), let go on the run's own
    // thread.
    MXDocumentRef m_held;
    std::unique_ptr<MXPrintTarget> m_target;
    MXPrintRequest m_request;
    QAtomicInt m_stop;
    MXDrawingThread m_drawer;
    Result m_result = Failed;
    QString m_error;
    int m_sheets = 0;
    QList<QPair<int, QString>> m_partly;
    int m_currentSheet = -1;
    int m_dpiX = 96;
    int m_dpiY = 96;
};

#endif // MXPRINTWORKER_H
