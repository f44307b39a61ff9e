#include "TemplateConvertJob.h"

#include "MXDocManager.h"
#include "MXDocument.h"
#include "zel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>

// What the job and its worker share; the worker holds it until it ends.
struct TemplateConvertJob::Shared
{
    QString source;
    QString target;
    std::atomic<bool> stopped{false};
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    // Asked from the window's thread, it cuts the page being converted
    // and ends the conversion; it goes with the last holder of this.
    zel_convert_stop *const engineStop = zel_new_convert_stop();
    ~Shared() { zel_drop_convert_stop(engineStop); }
    // Written by the worker before it ends, read once it has.
    zel_result result = ZEL_OK;
    QList<QPair<int, QString>> partly;
    int signatures = 0;
    QString error;

    // The worker's whole work.
    void convert();
    void stop();

    static int tellPage(void *self, int done, int total)
    {
        auto *s = static_cast<Shared *>(self);
        s->done.store(done, std::memory_order_relaxed);
        s->total.store(total, std::memory_order_relaxed);
        return s->stopped.load() ? 1 : 0;
    }
};

void TemplateConvertJob::Shared::convert()
{
    // The source's seals are counted here too: counting opens the source,
    // which for a large PDF is no quick matter either.
    signatures = MXDocManager::signatureCount(source);
    result = stopped ? zel_result(ZEL_ERROR_CANCELLED)
                     : zel_conver_to_ofd_stoppable(source.toUtf8().constData(), target.toUtf8().constData(),
                                                   &Shared::tellPage, this, engineStop);
    // The pages written in part are the calling thread's to read.
    if (result == ZEL_OK) {
        partly = MXDocManager::partlyWrittenPages();
    } else {
        char *why = zel_get_error_msg(nullptr, result);
        error = QString::fromUtf8(why ? why : "");
        zel_free(why);
    }
}

void TemplateConvertJob::Shared::stop()
{
    stopped = true;
    zel_convert_stop_request(engineStop);
}

TemplateConvertJob::TemplateConvertJob(const QString &source, const QString &target)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->source = source;
    m_shared->target = target;
}

TemplateConvertJob::~TemplateConvertJob()
{
    // A job that goes while its worker converts (its window closed) stops
    // it; the worker ends on its own.
    if (m_loop)
        stop();
}

void TemplateConvertJob::stop()
{
    m_shared->stop();
    if (m_loop)
        m_loop->quit();
}

TemplateConvertJob::Outcome TemplateConvertJob::runWithProgress(QWidget *parent, const ProgressCover::Passage &closes)
{
    // The window may go with its parent while the loop runs: held weakly.
    // Not modal: the toolkit would drop the closes of the window under it.
    QPointer<QProgressDialog> progress = new QProgressDialog(parent);
    progress->setWindowTitle(QCoreApplication::translate("TemplateConvertJob", "创建模板"));
    progress->setLabelText(QCoreApplication::translate("TemplateConvertJob", "正在创建模板..."));
    progress->setCancelButtonText(QCoreApplication::translate("TemplateConvertJob", "停止"));
    progress->setRange(0, 1);
    progress->setMinimumDuration(500);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);

    const ProgressCover cover(parent, progress, closes);
    QEventLoop loop;
    m_loop = &loop;
    // 停止, Esc and the window's close button all cancel.
    QObject::connect(progress.data(), &QProgressDialog::canceled, &loop, [this]() { stop(); });
    const std::shared_ptr<Shared> shared = m_shared;
    // The pages done are read from the worker's counts, not sent by it: it
    // never touches a window that may be gone.
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &loop, [progress, shared]() {
        const int total = shared->total.load(std::memory_order_relaxed);
        if (progress && total > 0) {
            progress->setMaximum(total);
            progress->setValue(shared->done.load(std::memory_order_relaxed));
        }
    });
    poll.start();

    QThread *worker = QThread::create([shared]() {
        const MXDocWorkers::Busy busy;
        shared->convert();
    });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    m_loop = nullptr;
    poll.stop();
    const bool ended = worker->isFinished();
    // The loop also ends when the application quits (its last window
    // closed): the worker is then stopped as by 停止.
    if (!ended)
        m_shared->stop();
    MXDocWorkers::letGo(worker);
    delete progress.data();
    // A conversion that was done before the stop could take it is made.
    if (!ended || shared->result == ZEL_ERROR_CANCELLED)
        return Stopped;
    if (shared->result != ZEL_OK) {
        m_error = shared->error;
        return Failed;
    }
    m_partly = shared->partly;
    m_signatures = shared->signatures;
    return Made;
}
