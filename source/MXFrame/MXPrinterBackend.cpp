/*
 * Answers questions about the system's printers through Qt's printer classes and opens print runs
 * on them. A printer name is looked up afresh for each run or properties request, so a queue
 * removed since it was listed is refused there. Callers reach the backend through system(), where
 * a replacement set earlier takes precedence over the built-in one.
 */
#include "MXPrinterBackend.h"

#include "MXFrameLog_p.h"
#include "MXPrinterTarget.h"

#include <QObject>
#include <QComboBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPushButton>
#include <QPrinter>
#include <QPrinterInfo>

QStringList MXPrinterBackend::printerNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString MXPrinterBackend::defaultPrinter() const
{
    return QPrinterInfo::defaultPrinterName();
}

MXPrintTarget *MXPrinterBackend::openTarget(const MXPrintTargetSetup &setup, QString *error)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(setup.printerName);
    if (info.isNull()) {
        if (error)
            *error = QObject::tr("找不到打印机“%1”").arg(setup.printerName);
        MXFRAME_INFO("MXPrinterBackend::openTarget",
            QStringLiteral("no printer \"%1\"").arg(setup.printerName));
        return nullptr;
    }
    // The target keeps the printer in a smart pointer, so nothing here deletes it. It also caps
    // the high resolution chosen here: 600 dots per inch becomes 300.
    auto *printer = new QPrinter(info, QPrinter::HighResolution);
    return new MXPrinterTarget(printer, setup);
}

bool MXPrinterBackend::showProperties(const QString &printerName, QWidget *parent)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        return false;
    // The toolkit's print dialog holds the printer's own properties window
    // behind its button "properties": the dialog is built (shown and hidden
    // at once), the printer chosen in its list and the button pressed.
    QPrintDialog chooser(parent);
    chooser.show();
    chooser.hide();
    auto *printers = chooser.findChild<QComboBox *>(QStringLiteral("printers"));
    auto *properties = chooser.findChild<QPushButton *>(QStringLiteral("properties"));
    if (printers && properties) {
        const int index = printers->findText(printerName, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            printers->setCurrentIndex(index);
        properties->click();
        return true;
    }
    // Reached when the dialog has no children of those names. The printer is declared before the
    // dialog that points to it, so it is destroyed after it.
    QPrinter printer(info, QPrinter::HighResolution);
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

namespace {
MXPrinterBackend *g_replacement = nullptr;
} // namespace

MXPrinterBackend *MXPrinterBackend::system()
{
    static MXPrinterBackend backend;
    // Tested on every call, so a replacement takes effect at the next call, and null brings the
    // built-in backend back.
    return g_replacement ? g_replacement : &backend;
}

void MXPrinterBackend::setSystemReplacement(MXPrinterBackend *backend)
{
    g_replacement = backend;
}
