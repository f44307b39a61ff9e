#include "MXPrinterBackend.h"

#include "MXFrameLog_p.h"
#include "MXPrinterTarget.h"

#include <QObject>
#include <QPageSetupDialog>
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
    auto *printer = new QPrinter(info, QPrinter::HighResolution);
    return new MXPrinterTarget(printer, setup);
}

bool MXPrinterBackend::showProperties(const QString &printerName, QWidget *parent)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        return false;
    QPrinter printer(info, QPrinter::HighResolution);
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

MXPrinterBackend *MXPrinterBackend::system()
{
    static MXPrinterBackend backend;
    return &backend;
}
