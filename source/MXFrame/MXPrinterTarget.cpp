#include "MXPrinterTarget.h"

#include "MXFrameLog_p.h"

#include <QFile>
#include <QPageSize>
#include <QPrinter>

MXPrinterTarget::MXPrinterTarget(QPrinter *printer, const MXPrintTargetSetup &setup)
    : m_printer(printer)
{
    if (!setup.printerName.isEmpty() && m_printer->outputFormat() == QPrinter::NativeFormat)
        m_printer->setPrinterName(setup.printerName);
    m_printer->setCopyCount(qMax(1, setup.copies));
    m_printer->setPageSize(QPageSize(QPageSize::PageSizeId(checkedPaper(setup.paperType))));
    m_printer->setFullPage(true);
    m_printer->setPageOrientation(setup.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_printer->setDocName(setup.documentName);
    // Both limits look at what the printer reported first.
    const int reported = m_printer->resolution();
    const int used = usableResolution(reported, setup.raiseLowResolution);
    if (used != reported)
        m_printer->setResolution(used);
    m_printer->setDuplex(setup.duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
}

MXPrinterTarget::~MXPrinterTarget()
{
    if (m_painter.isActive())
        m_painter.end();
}

int MXPrinterTarget::usableResolution(int reported, bool raiseLow)
{
    if (reported > 300)
        return 300;
    if (raiseLow && reported <= 143)
        return 144;
    return reported;
}

int MXPrinterTarget::checkedPaper(int paperType)
{
    if (paperType < 0 || paperType > 23) {
        MXFRAME_INFO_AT_FILE("checkedPaper", QStringLiteral("paper %1 unknown, A4 used").arg(paperType));
        return QPageSize::A4;
    }
    return paperType;
}

bool MXPrinterTarget::begin()
{
    if (!m_printer->isValid()) {
        m_error = QObject::tr("打印机不可用");
        return false;
    }
    if (!m_painter.begin(m_printer.get())) {
        m_error = m_printer->outputFileName().isEmpty()
            ? QObject::tr("打印机“%1”无法开始打印").arg(m_printer->printerName())
            : QObject::tr("无法写入文件“%1”").arg(m_printer->outputFileName());
        return false;
    }
    return true;
}

QString MXPrinterTarget::errorString() const
{
    return m_error;
}

int MXPrinterTarget::resolutionX() const
{
    return m_printer->logicalDpiX();
}

int MXPrinterTarget::resolutionY() const
{
    return m_printer->logicalDpiY();
}

QSize MXPrinterTarget::viewport() const
{
    if (m_painter.isActive())
        return m_painter.viewport().size();
    return m_printer->pageLayout().fullRectPixels(m_printer->resolution()).size();
}

bool MXPrinterTarget::newSheet()
{
    if (m_printer->newPage())
        return true;
    m_error = QObject::tr("打印机无法开始新的一页");
    return false;
}

void MXPrinterTarget::drawImage(const QPoint &at, const QImage &image)
{
    m_painter.drawImage(at, image);
}

bool MXPrinterTarget::end()
{
    if (!m_painter.isActive())
        return false;
    if (m_painter.end())
        return true;
    m_error = QObject::tr("打印机没有接收打印任务");
    return false;
}

void MXPrinterTarget::abort()
{
    // A queue that can withdraw the job does so; a file is removed after
    // painting has let it go.
    m_printer->abort();
    if (m_painter.isActive())
        m_painter.end();
    const QString file = m_printer->outputFileName();
    if (!file.isEmpty())
        QFile::remove(file);
}

QPrinter *MXPrinterTarget::printer() const
{
    return m_printer.get();
}
