#include "MXPrinterTarget.h"

#include "MXFrameLog_p.h"
#include "MXSystemLibrary.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryFile>

#include <cups/cups.h>

MXPrinterTarget::MXPrinterTarget(QPrinter *printer, const MXPrintTargetSetup &setup)
    : m_printer(printer)
{
    // What the printer reports decides the resolution, even for a queue
    // whose sheets go through a spool file.
    const int reported = m_printer->resolution();
    if (m_printer->outputFormat() == QPrinter::NativeFormat) {
        m_queue = setup.printerName.isEmpty() ? m_printer->printerName() : setup.printerName;
        m_spool.reset(new QTemporaryFile(QDir::temp().filePath(QStringLiteral("mirvex-print-XXXXXX.pdf"))));
        if (m_spool->open()) {
            m_spool->close();
            // Removed by this target (removeOutput), on every road.
            m_spool->setAutoRemove(false);
            m_printer->setOutputFileName(m_spool->fileName());
        } else {
            m_error = QObject::tr("无法建立打印缓存文件");
        }
        m_title = setup.documentName;
        m_copies = qMax(1, setup.copies);
        m_sides = !setup.duplex ? QStringLiteral("one-sided")
            : setup.orientation == 1 ? QStringLiteral("two-sided-short-edge")
                                     : QStringLiteral("two-sided-long-edge");
    }
    m_printer->setCopyCount(qMax(1, setup.copies));
    m_printer->setPageSize(QPageSize(QPageSize::PageSizeId(checkedPaper(setup.paperType))));
    m_printer->setFullPage(true);
    m_printer->setPageOrientation(setup.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_printer->setDocName(setup.documentName);
    m_printer->setResolution(usableResolution(reported, setup.raiseLowResolution));
    m_printer->setDuplex(setup.duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    m_output = m_printer->outputFileName();
}

MXPrinterTarget::~MXPrinterTarget()
{
    if (m_painter.isActive())
        m_painter.end();
    // A queue's spool file goes once the queue has its copy, or the run
    // ended without one; a PDF the printer was given stays.
    if (!m_queue.isEmpty()) {
        const QMutexLocker locker(&m_outputLock);
        removeOutput();
    }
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
    if (!m_error.isEmpty())
        return false;
    if (!m_printer->isValid()) {
        m_error = QObject::tr("打印机不可用");
        return false;
    }
    const QMutexLocker locker(&m_outputLock);
    if (m_withdrawn) {
        m_error = QObject::tr("打印已停止");
        return false;
    }
    if (!m_painter.begin(m_printer.get())) {
        m_error = !m_queue.isEmpty() ? QObject::tr("打印机“%1”无法开始打印").arg(m_queue)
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
    if (!m_painter.end()) {
        m_error = QObject::tr("打印机没有接收打印任务");
        return false;
    }
    return m_queue.isEmpty() || submit();
}

bool MXPrinterTarget::submit()
{
    // CUPS is opened for the first job sent to a queue, not at every start.
    static MXSystemLibrary cups(QStringLiteral("cups"), 2);
    const auto addOption = MX_SYSTEM_CALL(cups, cupsAddOption);
    const auto printFile = MX_SYSTEM_CALL(cups, cupsPrintFile);
    const auto freeOptions = MX_SYSTEM_CALL(cups, cupsFreeOptions);
    const auto lastError = MX_SYSTEM_CALL(cups, cupsLastErrorString);
    if (!addOption || !printFile || !freeOptions || !lastError) {
        m_error = QObject::tr("打印机“%1”没有接收打印任务：%2").arg(m_queue, cups.errorString());
        MXFRAME_INFO("MXPrinterTarget::submit", m_error);
        return false;
    }
    cups_option_t *options = nullptr;
    int count = addOption("copies", QByteArray::number(m_copies).constData(), 0, &options);
    count = addOption("sides", m_sides.toLatin1().constData(), count, &options);
    // Whole copies one after another, as the toolkit asks for them.
    count = addOption("collate", "true", count, &options);
    const int job = printFile(m_queue.toLocal8Bit().constData(), QFile::encodeName(m_spool->fileName()).constData(),
                              m_title.toUtf8().constData(), count, options);
    freeOptions(count, options);
    if (job > 0) {
        MXFRAME_INFO("MXPrinterTarget::submit", QStringLiteral("job %1 sent to %2").arg(job).arg(m_queue));
        return true;
    }
    m_error = QObject::tr("打印机“%1”没有接收打印任务：%2").arg(m_queue, QString::fromLocal8Bit(lastError()));
    MXFRAME_INFO("MXPrinterTarget::submit", m_error);
    return false;
}

void MXPrinterTarget::abort()
{
    // Painting is let go and its file removed: for a queue nothing was
    // handed over yet.
    if (m_painter.isActive())
        m_painter.end();
    const QMutexLocker locker(&m_outputLock);
    removeOutput();
}

void MXPrinterTarget::withdraw()
{
    // The worker may be painting into the file: it goes on into a file no
    // longer named, which its abort() closes.
    const QMutexLocker locker(&m_outputLock);
    m_withdrawn = true;
    removeOutput();
}

void MXPrinterTarget::removeOutput()
{
    // Once only: the name may be another file's by a second time.
    if (m_removed || m_output.isEmpty())
        return;
    m_removed = true;
    QFile::remove(m_output);
}

QPrinter *MXPrinterTarget::printer() const
{
    return m_printer.get();
}
