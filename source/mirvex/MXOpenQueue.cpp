#include "MXOpenQueue.h"

#include "Log.h"

#include <utility>

MXOpenQueue::MXOpenQueue(Opener open, Reporter report, int maxPending, QObject *parent)
    : QObject(parent)
    , m_open(std::move(open))
    , m_report(std::move(report))
    , m_maxPending(qMax(1, maxPending))
{
}

bool MXOpenQueue::enqueue(const QString &path)
{
    if (m_queue.size() >= m_maxPending) {
        ++m_refused;
        MXLOG_INFO(QStringLiteral("MXOpenQueue: %1 paths wait already; refused: %2")
                       .arg(m_queue.size())
                       .arg(path));
        return false;
    }
    m_queue.enqueue(path);
    run();
    return true;
}

int MXOpenQueue::pending() const
{
    return m_queue.size();
}

int MXOpenQueue::refused() const
{
    return m_refused;
}

QString MXOpenQueue::summary(const QString &text, int count)
{
    if (count <= 1)
        return text;
    return tr("%1\n（共 %2 个文件）").arg(text).arg(count);
}

void MXOpenQueue::run()
{
    // Only the outermost call opens: a path handed over while a path opens
    // or a box is shown (their event loops deliver hand-overs) waits here.
    if (m_running)
        return;
    m_running = true;
    while (!m_queue.isEmpty()) {
        QStringList kinds;
        QList<int> counts;
        while (!m_queue.isEmpty()) {
            const QStringList failures = m_open(m_queue.dequeue());
            for (const QString &text : failures) {
                const int at = kinds.indexOf(text);
                if (at < 0) {
                    kinds << text;
                    counts << 1;
                } else {
                    ++counts[at];
                }
            }
        }
        for (int i = 0; i < kinds.size(); ++i)
            m_report(summary(kinds.at(i), counts.at(i)));
    }
    m_running = false;
}
