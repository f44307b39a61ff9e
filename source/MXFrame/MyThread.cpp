/*
 * Waits on a worker thread for an address and a folder, then downloads the product list and its
 * signature into that folder. The slots store the input under a mutex and wake run(), which
 * optionally swaps in the configured address, calls RequestXml and emits the result. A stop flag,
 * checked between steps, ends the work without a result signal.
 */
#include "MyThread.h"

#include "MXHttpLoadFile.h"
#include "MXUpdateConfig.h"
#include "MXUpdateSystem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMutexLocker>

namespace {
// The list is a few lines of text; its signature fewer bytes still.  The
// bound holds for the list as sent and as inflated, before any parsing.
const qint64 kListLimit = 1024 * 1024;
} // namespace

MyThread::MyThread() = default;

MyThread::~MyThread()
{
    // The thread has to end before the mutex, condition and strings it uses are destroyed.
    closeThread();
    wait();
}

QString MyThread::listFileName()
{
    return QStringLiteral("ProductInfo.ini");
}

QString MyThread::signatureFileName()
{
    return QStringLiteral("ProductInfo.ini.sig");
}

void MyThread::closeThread()
{
    LG(QStringLiteral("closeThread begin....."));
    {
        // Setting the flag under the mutex keeps the wake-up from falling between run()'s test and
        // its wait.
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    // Ends a transfer's wait on the worker's own event loop.
    exit(0);
}

void MyThread::slotFunc(QList<QString> sList)
{
    LG(QStringLiteral("slotFunc...begin........"));
    // Exactly two entries are accepted; with any other count the worker goes on waiting.
    if (sList.size() >= 3 || sList.size() < 2)
        return;
    QMutexLocker lock(&m_mutex);
    m_url = sList.at(0);
    m_folder = sList.at(1);
    m_request = true;
    m_wake.wakeAll();
}

void MyThread::slotFuncCheckUrl()
{
    // run() reads this once, after the request arrives, so it counts for certain only when set
    // before slotFunc.
    m_checkUrl = true;
}

void MyThread::slotFuncContinue(bool bFlag)
{
    m_continue = bFlag;
}

void MyThread::run()
{
    const QDeadlineTimer deadline(m_timeout);
    {
        QMutexLocker lock(&m_mutex);
        // The loop absorbs spurious wake-ups and skips the wait when the request came first;
        // wait() returns false once the deadline passes.
        while (!m_stop && !m_request) {
            if (!m_wake.wait(&m_mutex, deadline))
                break;
        }
    }
    if (m_stop)
        return;
    if (!m_request) {
        LG(QStringLiteral("RequestXml: no addresses in time"));
        m_failure = tr("更新服务器没有及时应答");
        emit emitResultsignal(false);
        return;
    }
    if (m_checkUrl)
        CheckUrl();
    const bool fetched = RequestXml();
    if (!m_stop)
        emit emitResultsignal(fetched);
}

void MyThread::CheckUrl()
{
    const QString configured = MXUpdateConfig(m_configPath).baseUrl(m_url);
    QMutexLocker lock(&m_mutex);
    if (configured != m_url) {
        m_url = configured;
        emit emitResultUrl(configured);
    }
}

bool MyThread::RequestXml()
{
    LG(QStringLiteral("RequestXml begin....."));
    QString base;
    QString folder;
    {
        QMutexLocker lock(&m_mutex);
        base = m_url;
        folder = m_folder;
    }
    // No address: nothing is asked of any server.
    if (base.isEmpty() || folder.isEmpty())
        return false;
    const QDeadlineTimer deadline(m_timeout);
    const QString list = base + m_prefix + listFileName();
    LG(QStringLiteral("RequestXml %1").arg(list));
    // A list without its signature still counts as fetched: the manager
    // then tells that it cannot be trusted.
    const bool fetched = fetch(list, listFileName(), int(deadline.remainingTime()));
    // The signature gets what the list left of the limit: 45000 of 60000 ms used leaves 15000.
    if (fetched)
        fetch(list + QStringLiteral(".sig"), signatureFileName(), int(deadline.remainingTime()));
    LG(QStringLiteral("RequestXml end..... %1").arg(fetched));
    return fetched;
}

bool MyThread::fetch(const QString &url, const QString &fileName, int msecs)
{
    if (m_stop)
        return false;
    if (msecs <= 0) {
        m_failure = tr("更新服务器没有及时应答");
        return false;
    }
    MXHttpLoadFile loader(url, fileName, m_folder);
    loader.setMaximumSize(kListLimit);
    loader.setTransferTimeout(msecs);
    loader.DownLoadFile();
    const bool fetched = loader.waitForFinished(msecs) && !m_stop;
    // A reason already recorded stays, and a network error leaves the text empty.
    if (!fetched && m_failure.isEmpty() && loader.failure() != MXHttpLoadFile::NetworkError)
        m_failure = loader.failure() == MXHttpLoadFile::TooLong || loader.failure() == MXHttpLoadFile::Stalled
            ? tr("更新服务器没有及时应答")
            : loader.failureText();
    return fetched;
}
