#ifndef MXPRINTERBACKEND_H
#define MXPRINTERBACKEND_H

#include "MXFrame_global.h"
#include "MXPrintTarget.h"

#include <QStringList>

class QWidget;

// The printers a print job can reach: the system's queues, as the toolkit
// lists them.  Tests and benchmarks derive from it to print into recorders
// and files.
class MXFRAME_EXPORT MXPrinterBackend
{
public:
    virtual ~MXPrinterBackend() = default;

    virtual QStringList printerNames() const;
    // Empty when the system has no default printer.
    virtual QString defaultPrinter() const;
    // A run on the named printer set up as asked (made on the GUI thread),
    // or null with the reason in `error`.
    virtual MXPrintTarget *openTarget(const MXPrintTargetSetup &setup, QString *error);
    // The printer's own properties dialog; false when it was cancelled.
    virtual bool showProperties(const QString &printerName, QWidget *parent);

    // The backend of the system's printers, made on first use, or the one
    // set in its place.
    static MXPrinterBackend *system();
    // The printers every new print job uses from now on instead of the
    // system's (a manual program, tests); null goes back.  Not owned.
    static void setSystemReplacement(MXPrinterBackend *backend);
};

#endif // MXPRINTERBACKEND_H
