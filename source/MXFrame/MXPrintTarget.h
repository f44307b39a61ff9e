#ifndef MXPRINTTARGET_H
#define MXPRINTTARGET_H

#include "MXFrame_global.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

// What a print job asks of the printer it opens: the queue, the sheets and
// how the queue lays them out.
struct MXPrintTargetSetup
{
    QString printerName;
    QString documentName;
    int copies = 1;
    int paperType = 0;   // QPageSize::PageSizeId
    int orientation = 0; // 0 portrait, 1 landscape
    bool duplex = false;
    // Printers that report fewer than 144 dots per inch are raised to 144;
    // a host's print of a whole file uses what the printer reports.
    bool raiseLowResolution = true;
};

// One print run on a printer, or on whatever stands in for it.  Opened on
// the GUI thread; begin() and everything after it may run on one worker
// thread, never on two at once.
class MXFRAME_EXPORT MXPrintTarget
{
public:
    virtual ~MXPrintTarget() = default;

    // Starts painting the first sheet; false with errorString() when the
    // printer cannot take the job.
    virtual bool begin() = 0;
    virtual QString errorString() const = 0;
    // Dots per inch of the sheets (horizontal, vertical).
    virtual int resolutionX() const = 0;
    virtual int resolutionY() const = 0;
    // The whole sheet in device pixels.
    virtual QSize viewport() const = 0;
    // Ends the current sheet and starts the next one.
    virtual bool newSheet() = 0;
    virtual void drawImage(const QPoint &at, const QImage &image) = 0;
    // Hands the drawn sheets to the printer.
    virtual bool end() = 0;
    // Gives the run up: nothing of it is printed or written.
    virtual void abort() = 0;
    // Called on the GUI thread when the run is stopped, whatever call its
    // worker is in: what the run has written so far goes at once, not when
    // that call returns (the program's end does not wait for it), and
    // nothing is written after.
    virtual void withdraw() {}
};

#endif // MXPRINTTARGET_H
