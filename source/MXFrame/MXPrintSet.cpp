/*
 * Holds one print job's settings and carries it from page list to printed result. The compute
 * methods turn the page range into pageList, which makeRequest() copies with the other settings
 * for both printing and preview. printDocument() and printFile() check permission and call
 * startRun(), which opens the target, connects a worker's signals and starts it. The run ends in
 * onRunFinished(), or in letRunGo() when the document or this job goes first; each clears m_worker
 * and lowers g_runs, the process-wide count that keeps a second run from starting.
 */
#include "MXPrintSet.h"

#include "MXDocManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFailureText.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXMessageBox.h"
#include "MXPrintDialog.h"
#include "MXPrintPreviewWorker.h"
#include "MXPrintTarget.h"
#include "MXPrintWorker.h"
#include "MXPrinterBackend.h"
#include "MXSetting.h"
#include "OfdChildFrame.h"
#include "ProgressCover.h"
#include "WorkResultBox.h"

#include <QEventLoop>
#include <QImage>
#include <QProgressDialog>
#include <QStackedWidget>

#include <algorithm>
#include <memory>

namespace {

// Runs of every job in the process: one printer conversation at a time.
int g_runs = 0;

const char kProgressStyle[] =
    "QProgressBar{height:30px;background:white;color:black;text-align:center;border-radius:3px;}"
    "QProgressBar::chunk{background:rgb(190,190,190);border-radius:3px;}"
    "QPushButton{color:white;background:#568FFF;font-size:13px;font-weight:400;min-height:28px;"
    "min-width:75px;margin-top:5px;border-radius:3px;}";

} // namespace

MXPrintSet::MXPrintSet(MXFrame *mainFrame)
    : QObject(mainFrame), frame(mainFrame), m_backend(MXPrinterBackend::system())
{
    printerName = m_backend->defaultPrinter();
    // The frame tells its host when any of its jobs starts printing.
    if (mainFrame)
        connect(this, &MXPrintSet::startPrint, mainFrame, &MXFrame::OnPrintStart);
}

MXPrintSet::~MXPrintSet()
{
    // The run is let go first so that no worker signal reaches a half-destroyed job; the cover,
    // built on the progress window, goes before that window.
    letRunGo();
    m_cover.reset();
    delete m_progress.data();
}

void MXPrintSet::setPrintCopies(int count)
{
    copies = count;
}

void MXPrintSet::setPrinter(QString name)
{
    printerName = name;
}

void MXPrintSet::setPrintArea(QString text)
{
    pageSpecify = text;
    computePageSpecify();
    RemoveDuplicate();
}

bool MXPrintSet::supportDuplex(QString)
{
    return true;
}

bool MXPrintSet::findDocument()
{
    // A document once set stays the job's, even when another window has become active since.
    if (document)
        return true;
    MXFixedChildFrame *window = frame ? frame->activeMdiChild() : nullptr;
    document = window ? window->getDoc() : nullptr;
    return document != nullptr;
}

void MXPrintSet::updatePrintData()
{
    if (!findDocument())
        return;
    pageList.clear();
    if (document->getPageCount() > 0)
        computeDocument();
}

void MXPrintSet::computeDocument()
{
    switch (pageRange) {
    case 0: computePageAll(); break;
    case 1: computePageCurrent(); break;
    case 2:
        computePageSpecify();
        RemoveDuplicate();
        break;
    default: break;
    }
}

// An oddEven of 1 lets odd pages through, 2 even ones, any other value all of them. The result
// tells whether the page was added.
bool MXPrintSet::addFiltered(int page)
{
    if ((oddEven == 1 && page % 2 == 0) || (oddEven == 2 && page % 2 != 0))
        return false;
    pageList.append(page);
    return true;
}

void MXPrintSet::computePageAll()
{
    if (!findDocument())
        return;
    for (int page = 1; page <= document->getPageCount(); ++page)
        addFiltered(page);
}

void MXPrintSet::computePageCurrent()
{
    MXFixedChildFrame *window = frame ? frame->activeMdiChild() : nullptr;
    // The page on view is taken as it is, past the odd/even filter: page 4 is listed even when
    // only odd pages are asked for.
    if (window && window->getView())
        pageList.append(window->getView()->curPageNo());
}

void MXPrintSet::computePageSpecify()
{
    // Numbers past the end are skipped, not the end of the list: "1,20,3"
    // on ten pages prints 1 and 3.
    if (!findDocument())
        return;
    for (int page : document->parsePageDesc(pageSpecify))
        addFiltered(page);
}

// Keeps the first appearance of a page in the order given and drops numbers outside the document:
// on ten pages 3, 20, 1, 3 becomes 3, 1.
void MXPrintSet::RemoveDuplicate()
{
    if (!findDocument())
        return;
    const int count = document->getPageCount();
    QVector<int> kept;
    for (int page : qAsConst(pageList)) {
        if (page >= 1 && page <= count && !kept.contains(page))
            kept.append(page);
    }
    pageList = kept;
}

int MXPrintSet::printOptions() const
{
    // Each setting owns one bit and 0x20 is set in every case: printText, printAnnot and printSign
    // on, the rest off, gives 0x27.
    return (printText ? 0x1 : 0) | (printAnnot ? 0x2 : 0) | (printSign ? 0x4 : 0) | (grayPrint ? 0x10 : 0) | 0x20
        | (printBgTemplate ? 0x100 : 0);
}

bool MXPrintSet::isPrinting() const
{
    return m_worker != nullptr;
}

// Only asks: m_worker stays set, and the job counts as printing, until onRunFinished() arrives.
void MXPrintSet::stop()
{
    if (m_worker)
        m_worker->stop();
}

void MXPrintSet::setBackend(MXPrinterBackend *backend)
{
    m_backend = backend ? backend : MXPrinterBackend::system();
}

MXPrinterBackend *MXPrintSet::backend() const
{
    return m_backend;
}

QProgressDialog *MXPrintSet::progressWindow() const
{
    return m_progress.data();
}

bool MXPrintSet::documentAllowsPrint(MXDocument *doc)
{
    if (!doc)
        return false;
    const QVariant permission = doc->getDocProperty(QStringLiteral("PermsPrint"), -1);
    // A document that says nothing about printing, an invalid value here, may be printed.
    return !permission.isValid() || permission.toBool();
}

// Asks the document, the windows showing it and its copy limit in turn. copyCount is lowered to
// the limit: 5 copies under a limit of 3 become 3, a limit of 0 refuses, and a negative one does
// not count. The caller must have set document, as it is used here without a test.
bool MXPrintSet::allowPrint(QWidget *parent, int *copyCount)
{
    bool allowed = documentAllowsPrint(document);
    // Every window that shows the document may withhold printing.
    if (allowed && frame) {
        const QStackedWidget *stack = frame->frameStack();
        for (int i = 0; stack && i < stack->count(); ++i) {
            auto *window = qobject_cast<MXFixedChildFrame *>(stack->widget(i));
            if (window && window->getDoc() == document && !window->PrintRight())
                allowed = false;
        }
    }
    const QVariant limit = document->getDocProperty(QStringLiteral("PermsPrintCount"), -1);
    if (allowed && limit.isValid() && limit.toInt() >= 0) {
        *copyCount = std::min(*copyCount, limit.toInt());
        allowed = *copyCount > 0;
    }
    if (allowed)
        return true;
    MXFRAME_INFO("MXPrintSet::allowPrint", QStringLiteral("printing %1 refused").arg(document->fileName()));
    MXMessageBox::information(parent ? parent : frame, tr("打印失败"), tr("当前文档不允许打印"));
    return false;
}

void MXPrintSet::reportFailure(QWidget *parent, const QString &reason)
{
    MXFRAME_INFO("MXPrintSet::reportFailure", QStringLiteral("print failed: %1").arg(reason));
    MXMessageBox::information(parent ? parent : frame, tr("打印失败"), reason, MXMessageBox::Ok, MXMessageBox::Error);
}

MXPrintRequest MXPrintSet::makeRequest() const
{
    MXPrintRequest request;
    request.pages = pageList;
    request.options = printOptions();
    request.printMode = printMode;
    request.pageSizeType = pageSizeType;
    request.zoomPercent = zoomPercent;
    request.nToOneRows = nToOneRows;
    request.nToOneColumns = nToOneColumns;
    request.oneToNRows = oneToNRows;
    request.oneToNColumns = oneToNColumns;
    request.borderSize = borderSize;
    return request;
}

// Returns once the run has started; its outcome comes later through printFinished(). A refusal or
// a target that cannot be opened emits nothing, so isPrinting() is what tells a caller whether to
// wait.
void MXPrintSet::printDocument(QWidget *parent)
{
    if (g_runs > 0) {
        MXMessageBox::information(parent ? parent : frame, tr("提示"), tr("正在打印，请稍候...."));
        return;
    }
    if (printerName.isEmpty()) {
        reportFailure(parent, tr("没有可用的打印机"));
        return;
    }
    if (!findDocument()) {
        MXFRAME_INFO("MXPrintSet::printDocument", QStringLiteral("no document to print"));
        return;
    }
    MXPrintTargetSetup setup;
    setup.copies = std::max(1, copies);
    if (!allowPrint(parent, &setup.copies))
        return;
    setup.printerName = printerName;
    setup.documentName = document->fileName();
    setup.paperType = paperType;
    setup.orientation = direction;
    setup.duplex = doubleSide && supportDuplex(printerName);
    m_failureParent = parent;
    m_reportFailure = true;
    startRun(parent, setup, makeRequest(), true);
}

bool MXPrintSet::printDocumentAndWait(QWidget *parent)
{
    // Reset first, since a refused print starts no run and waitForRun() then returns this value at
    // once.
    m_lastPrinted = false;
    printDocument(parent);
    return waitForRun();
}

bool MXPrintSet::waitForRun()
{
    if (m_worker) {
        // printFinished() is emitted only from queued calls, so it cannot come between the test of
        // m_worker and exec(), which would leave the loop waiting forever.
        QEventLoop loop;
        connect(this, &MXPrintSet::printFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return m_lastPrinted;
}

// Prints a whole file without a dialog or progress window, and returns true only when the run
// printed. Failures of the run are not shown, though a refusal by allowPrint() still is.
bool MXPrintSet::printFile(const QString &path, bool grey)
{
    MXFRAME_INFO("MXPrintSet::printFile", QStringLiteral("printFile(%1)").arg(path));
    if (path.isEmpty() || g_runs > 0)
        return false;
    MXDocManager *registry = MXDocManager::instance();
    bool opened = false;
    // A document already open is borrowed and left open; opened marks one that this call must
    // close itself.
    document = registry->getDoc(path);
    if (!document) {
        document = registry->open(path);
        opened = document != nullptr;
    }
    if (!document)
        return false;
    bool printed = false;
    MXPrintTargetSetup setup;
    const QString printer = m_backend->defaultPrinter();
    if (allowPrint(nullptr, &setup.copies) && !printer.isEmpty()) {
        setup.printerName = printer;
        setup.documentName = path;
        setup.raiseLowResolution = false;
        MXPrintRequest request;
        for (int page = 1; page <= document->getPageCount(); ++page)
            request.pages.append(page);
        // 0x127 is what printOptions() gives with printText, printAnnot, printSign and
        // printBgTemplate on: 0x7 + 0x20 + 0x100. Grey makes it 0x137.
        request.options = 0x127 | (grey ? 0x10 : 0);
        request.pageSizeType = 1;
        request.zoomPercent = 100;
        m_reportFailure = false;
        m_lastPrinted = false;
        if (startRun(nullptr, setup, request, false))
            printed = waitForRun();
    }
    if (opened) {
        // The document goes only after the run has let it go.
        document = nullptr;
        registry->close(path);
    }
    return printed;
}

bool MXPrintSet::startRun(QWidget *parent, const MXPrintTargetSetup &setup, const MXPrintRequest &request,
                          bool withProgress)
{
    m_lastPartly.clear();
    QString error;
    // Opened before the run is counted, so a printer that cannot be opened leaves g_runs and
    // m_worker as they were.
    MXPrintTarget *target = m_backend->openTarget(setup, &error);
    if (!target) {
        if (m_reportFailure)
            reportFailure(parent, error);
        return false;
    }
    emit startPrint();
    ++g_runs;
    m_worker = new MXPrintWorker(document, target, request);
    // Queued, so that the slots, which touch widgets, run on this object's thread whichever thread
    // emits; connected before start() so that no signal is missed.
    connect(m_worker, &MXPrintWorker::progressed, this, &MXPrintSet::onProgress, Qt::QueuedConnection);
    connect(m_worker, &MXPrintWorker::runFinished, this, &MXPrintSet::onRunFinished, Qt::QueuedConnection);
    // A document about to close waits for the run to let it go.
    connect(document, &MXDocument::aboutToClose, this, &MXPrintSet::onDocumentClosing, Qt::DirectConnection);
    connect(document, &QObject::destroyed, this, &MXPrintSet::onDocumentClosing, Qt::DirectConnection);
    if (withProgress)
        openProgress(parent, MXPrintLayout(request, QSize(1, 1), 96).progressRange());
    m_worker->start();
    return true;
}

void MXPrintSet::openProgress(QWidget *parent, int range)
{
    // A dialog, so that the window manager keeps it above the window it is
    // over (a plain window went behind it at the first click there).  Not
    // modal: the toolkit would drop the closes of the window under it,
    // and a close must withdraw the run; the cover holds the rest of that
    // window's input back instead.
    m_progress = new QProgressDialog(tr("正在打印......"), tr("停止"), 0, range, parent,
                                     Qt::Dialog | Qt::FramelessWindowHint);
    m_progress->setWindowTitle(tr("打印"));
    m_progress->setMinimumDuration(1);
    // By default the dialog would reset and hide itself at the last step; it has to stay until
    // closeProgress(), as the run may not be over yet.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setStyleSheet(QLatin1String(kProgressStyle));
    connect(m_progress.data(), &QProgressDialog::canceled, this, &MXPrintSet::stop);
    m_cover = std::make_unique<ProgressCover>(parent, m_progress.data(), MXChildFrame::closePassage(parent));
    m_progress->show();
}

void MXPrintSet::closeProgress()
{
    m_cover.reset();
    if (m_progress) {
        // Closing a progress dialog emits canceled(), which calls stop(). That does nothing here,
        // because both callers have cleared m_worker by now.
        m_progress->close();
        m_progress->deleteLater();
    }
}

void MXPrintSet::onProgress(int value)
{
    // A progress window made modal runs the event loop inside setValue():
    // the next step may arrive meanwhile and is not applied inside it.
    if (!m_progress || m_inProgress || !m_worker || m_worker->isStopped())
        return;
    m_inProgress = true;
    m_progress->setValue(value);
    m_inProgress = false;
}

void MXPrintSet::onRunFinished()
{
    // letRunGo() may have taken the worker away while this call was already queued; disconnecting
    // does not recall it.
    if (!m_worker)
        return;
    std::unique_ptr<MXPrintWorker> worker(m_worker);
    // Cleared before any box is shown: events are handled while a box waits, and stop() or a
    // closing document must then find no run.
    m_worker = nullptr;
    // The signal may arrive before the thread has ended; the worker must not be deleted until it
    // has.
    worker->wait();
    --g_runs;
    if (document) {
        disconnect(document, &MXDocument::aboutToClose, this, &MXPrintSet::onDocumentClosing);
        disconnect(document, &QObject::destroyed, this, &MXPrintSet::onDocumentClosing);
    }
    closeProgress();
    m_lastPrinted = worker->result() == MXPrintWorker::Printed;
    m_lastPartly = m_lastPrinted ? worker->partlyDrawn() : QList<QPair<int, QString>>();
    const bool failed = worker->result() == MXPrintWorker::Failed || worker->result() == MXPrintWorker::NothingDrawn;
    const QString why = worker->errorString();
    // The run is over before anything is said: its target goes, and with
    // it a queue's spool file, while the box waits for its 确定.
    worker.reset();
    // Said over the window, whose close takes the box with it; this job
    // may go with the window meanwhile.
    const QPointer<MXPrintSet> self(this);
    const QPointer<QWidget> over(m_failureParent ? m_failureParent.data() : frame);
    if (m_reportFailure && failed) {
        MXFRAME_INFO("MXPrintSet::onRunFinished", QStringLiteral("print failed: %1").arg(why));
        MXTellWorkResult(over, tr("打印失败"), why, MXMessageBox::Error);
    }
    // Sheets with pages the engine drew only in part went out: say which,
    // as an export of them does, under the warning picture (printed, but
    // not whole).
    if (self && m_reportFailure && !m_lastPartly.isEmpty())
        MXTellWorkResult(over, tr("打印"),
            tr("打印完成，但第%1页不完整。").arg(MXUtil_pageListText(m_lastPartly)), MXMessageBox::Warning);
    if (self)
        emit printFinished(m_lastPrinted);
}

void MXPrintSet::onDocumentClosing()
{
    if (!m_worker)
        return;
    // letRunGo() still needs document for its disconnects, so the pointer is cleared after it.
    letRunGo();
    document = nullptr;
    closeProgress();
    m_lastPrinted = false;
    // Told later, as a run's end is: a caller waiting for it is not inside
    // the close that stopped it.
    QMetaObject::invokeMethod(this, [this]() { emit printFinished(false); }, Qt::QueuedConnection);
}

void MXPrintSet::letRunGo()
{
    if (!m_worker)
        return;
    MXPrintWorker *worker = m_worker;
    m_worker = nullptr;
    // The run is no longer counted although its thread may still be inside a printer call, so a
    // new one can start at once.
    --g_runs;
    // Cut before stop(), so that nothing the worker emits from here on is delivered to this job.
    disconnect(worker, nullptr, this, nullptr);
    if (document) {
        disconnect(document, &MXDocument::aboutToClose, this, &MXPrintSet::onDocumentClosing);
        disconnect(document, &QObject::destroyed, this, &MXPrintSet::onDocumentClosing);
    }
    // Stopped, it withdraws its job from the printer once the call it is
    // in returns; nothing waits for that.
    worker->stop();
    MXDocWorkers::letGo(worker);
}

// The area is the whole page whatever the unnamed float says. Pages count from 1; one outside the
// document, or without a size, gives null.
QImage *MXPrintSet::getPageImageByArea(long page, float zoom, float, int dpiX, int dpiY, int options)
{
    if (!findDocument() || page < 1 || page > document->getPageCount())
        return nullptr;
    const QSize size = document->getPageSize(int(page));
    if (size.isEmpty())
        return nullptr;
    return MXPrintWorker::renderArea(document, int(page), QRectF(QPointF(0, 0), QSizeF(size)), zoom, dpiX, dpiY,
                                     options);
}

MXPrintPreviewRequest MXPrintSet::previewRequest(int index, QSize size)
{
    findDocument();
    MXPrintPreviewRequest request;
    request.job = makeRequest();
    request.paperType = paperType;
    request.direction = direction;
    request.index = index;
    request.size = size;
    // A throwaway pixmap tells the screen's resolution without needing a widget.
    request.dpi = QPixmap(1, 1).logicalDpiX();
    return request;
}

// Draws on the calling thread and returns when done, unlike the worker. No document or an index
// outside the list gives a white picture, an empty size a null pixmap.
QPixmap MXPrintSet::drawPreviewPage(int index, int width, int height)
{
    const QImage picture = MXPrintPreviewWorker::render(findDocument() ? document : nullptr,
                                                        previewRequest(index, QSize(width, height)));
    return QPixmap::fromImage(picture);
}

// --- The roads into the print settings dialog ---------------------------------------

bool MXPrintSet::openDialogFor()
{
    MXFixedChildFrame *window = frame ? frame->activeMdiChild() : nullptr;
    if (!window || !window->getDoc()) {
        MXFRAME_INFO("MXPrintSet::openDialogFor", QStringLiteral("no document window to print"));
        return false;
    }
    // Unlike findDocument(), this moves the job to the active window's document even when it
    // already has one.
    document = window->getDoc();
    // Only the active window is asked here; allowPrint() asks the others and applies the copy
    // limit when printing starts.
    if (!documentAllowsPrint(document) || !window->PrintRight()) {
        MXFRAME_INFO("MXPrintSet::openDialogFor", QStringLiteral("printing %1 refused").arg(document->fileName()));
        MXMessageBox::information(window, tr("打印失败"), tr("当前文档不允许打印"));
        return false;
    }
    // With "CheckSignOnPrint" on, an OFD window verifies every seal of its
    // document before the dialog opens; the outcome does not stop printing.
    // An opening check still waiting runs first, and then stands for it.
    const MXSetting *settings = frame->getSetting();
    if (auto *ofd = qobject_cast<OfdChildFrame *>(window)) {
        // ensureSealsChecked() stands first so that it runs whatever the setting is. Missing
        // settings count as the check being on.
        if (!ofd->ensureSealsChecked() && (!settings || settings->CheckSignOnPrint))
            ofd->autoVerifySign();
    }
    return true;
}

bool MXPrintSet::runDialog(MXPrintDialog &dialog, QWidget *parent)
{
    if (dialog.doModel() != QDialog::Accepted)
        return false;
    printDocument(parent);
    // printDocument() may still refuse or fail to open the printer, so accepting the dialog alone
    // does not make this true.
    return isPrinting();
}

bool MXPrintSet::showPrintDialog(QWidget *parent)
{
    if (!openDialogFor())
        return false;
    MXPrintDialog dialog(this, parent);
    return runDialog(dialog, parent);
}

// Opens the same dialog with copies, printer and page area filled in; printing still waits for the
// dialog to be accepted.
bool MXPrintSet::showPrintDialogWithParam(QWidget *parent, int copyCount, QString name, QString pageArea)
{
    if (!openDialogFor())
        return false;
    MXPrintDialog dialog(this, parent);
    dialog.setModal(true);
    dialog.show();
    dialog.setCopies(copyCount);
    dialog.setPrintName(name);
    dialog.setPrintArea(pageArea);
    return runDialog(dialog, parent);
}

// The job deletes itself: after printFinished() when a run started, soon after this call when none
// did. A returned pointer must not be used beyond that signal.
MXPrintSet *MXPrintSet::printFromWindow(MXFrame *frame, QWidget *window)
{
    auto *job = new MXPrintSet(frame);
    if (job->showPrintDialog(window)) {
        connect(job, &MXPrintSet::printFinished, job, &QObject::deleteLater);
        return job;
    }
    job->deleteLater();
    return nullptr;
}
