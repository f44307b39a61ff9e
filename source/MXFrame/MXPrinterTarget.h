#ifndef MXPRINTERTARGET_H
#define MXPRINTERTARGET_H

#include "MXPrintTarget.h"

#include <QMutex>
#include <QPainter>

#include <memory>

class QPrinter;
class QTemporaryFile;

// A print run on a QPrinter: a system queue, or a PDF file when the printer
// was given an output file.  The printer is set up as the job asks (paper,
// orientation, copies, duplex, full-page painting, 144 to 300 dots per
// inch) when the target is made.
//
// For a queue the sheets are painted into a private temporary PDF file that
// end() hands to CUPS with the copies and sides asked for: a run given up
// with abort() never reaches the queue, which a printer painted on
// directly cannot promise.
class MXFRAME_EXPORT MXPrinterTarget : public MXPrintTarget
{
public:
    // Takes the printer over and sets it up.
    MXPrinterTarget(QPrinter *printer, const MXPrintTargetSetup &setup);
    ~MXPrinterTarget() override;

    bool begin() override;
    QString errorString() const override;
    int resolutionX() const override;
    int resolutionY() const override;
    QSize viewport() const override;
    bool newSheet() override;
    void drawImage(const QPoint &at, const QImage &image) override;
    bool end() override;
    void abort() override;
    void withdraw() override;

    QPrinter *printer() const;
    // The resolution a printer reporting `reported` dots per inch is used
    // at: at most 300, and at least 144 when `raiseLow`.
    static int usableResolution(int reported, bool raiseLow);
    // The page size of a job's paper number: 0 to 23 as the dialog offers
    // them; anything else is A4.
    static int checkedPaper(int paperType);

private:
    bool submit();
    // Removes the file the sheets are painted into, once.
    void removeOutput();

    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    QString m_error;
    // A queue's run: its name, the spool file and what the queue is told.
    QString m_queue;
    std::unique_ptr<QTemporaryFile> m_spool;
    QString m_title;
    int m_copies = 1;
    QString m_sides;
    // The file the sheets are painted into (the spool file or the PDF the
    // printer was given), named when the target is made: withdraw() reads
    // it on the GUI thread while the worker paints.  The lock keeps a
    // withdrawal and the painting's start apart, so that no start makes
    // the file again after it went.
    QString m_output;
    QMutex m_outputLock;
    bool m_withdrawn = false;
    bool m_removed = false;
};

#endif // MXPRINTERTARGET_H
