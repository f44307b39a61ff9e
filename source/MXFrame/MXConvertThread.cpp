// The batch conversion's worker thread.

#include "MXConvertThread.h"

#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXFailureText.h"
#include "MXFrameLog_p.h"

MXConvertThread::MXConvertThread(MXDocument *doc, QObject *parent)
    : QThread(parent)
    , m_doc(doc)
{
}

// Deleted once it has finished: an owner going away mid-batch stops it and
// lets it go (MXDocWorkers::letGo).
MXConvertThread::~MXConvertThread()
{
    stop();
    wait();
}

void MXConvertThread::setConverFileList(QList<QPair<QString, QString>> list, QHash<QString, QString> reads)
{
    if (isRunning())
        return;
    m_list = list;
    m_reads = reads;
    m_stop = false;
}

void MXConvertThread::stop()
{
    QMutexLocker lock(&m_stopLock);
    m_stop = true;
    if (m_conversionStop)
        m_conversionStop->request();
}

void MXConvertThread::run()
{
    const MXDocWorkers::Busy busy;
    MXConversionStop conversionStop;
    {
        QMutexLocker lock(&m_stopLock);
        m_conversionStop = &conversionStop;
        if (m_stop)
            conversionStop.request();
    }
    for (const auto &pair : qAsConst(m_list)) {
        if (m_stop)
            break;
        emit converResult(pair.first, tr("转换中..."));
        if (convertOne(pair.first, pair.second, &conversionStop))
            emit converResult(pair.first, doneState(MXDocManager::partlyWrittenPages()));
        else
            emit converResult(pair.first, m_stop ? tr("已停止") : tr("转换失败"));
    }
    QMutexLocker lock(&m_stopLock);
    m_conversionStop = nullptr;
}

// "转换成功", or, when pages were written only in part (the PDF holds what
// the window shows of them, cut short), the pages named: the first few,
// then how many in all.
QString MXConvertThread::doneState(const QList<QPair<int, QString>> &partly)
{
    if (partly.isEmpty())
        return tr("转换成功");
    const int shown = 5;
    const QString pages = MXUtil_pageListText(partly, shown);
    if (partly.size() > shown)
        return tr("转换不完整: 第%1页等%2页").arg(pages).arg(partly.size());
    return tr("转换不完整: 第%1页").arg(pages);
}

bool MXConvertThread::convertOne(const QString &source, const QString &target, MXConversionStop *stop)
{
    const QString read = m_reads.value(source, source);
    if (!MXDocManager::exportAllowed(read)) {
        MXFRAME_INFO("MXConvertThread::run",
            QStringLiteral("MXConvertThread %1: 当前文档不允许导出, or it cannot be read").arg(source));
        return false;
    }
    const QString working = tr("转换中... %1/%2");
    // The conversion's file beside the target goes with the program's end
    // when the conversion has not come back by then.
    MXDocWorkers::LeftOnDisk left;
    left.keepEngineTemporariesFor(target);
    return MXDocManager::OFD2PDF(read, target, 0, QStringLiteral("*"), 0.0f,
        [this, &source, &working](int done, int total) {
            emit converResult(source, working.arg(done).arg(total));
            return !m_stop;
        },
        stop);
}
