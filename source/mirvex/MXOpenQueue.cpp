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

void MXOpenQueue::setHold(Hold hold)
{
    m_hold = std::move(hold);
}

void MXOpenQueue::resume()
{
    run();
}

bool MXOpenQueue::isHeld() const
{
    return m_hold && m_hold();
}

int MXOpenQueue::pending() const
{
    return m_queue.size();
}

int MXOpenQueue::refused() const
{
    return m_refused;
}

QString MXOpenQueue::summary(const QString &text, int count, const QStringList &files)
{
    // At most this many files are named; the count says the rest.
    const int named = 10;
    QStringList lines(text);
    lines << files.mid(0, named);
    if (files.size() > named)
        lines << QStringLiteral("…");
    if (count > 1)
        lines << tr("（共 %1 个文件）").arg(count);
    return lines.join(QLatin1Char('\n'));
}

void MXOpenQueue::run()
{
    // Only the outermost call opens: a path handed over while a path opens
    // or a box is shown (their event loops deliver hand-overs) waits here.
    if (m_running || isHeld())
        return;
    m_running = true;
    while (!m_queue.isEmpty() && !isHeld()) {
        // A failure's first line says what went wrong, the lines after it
        // (if any) which file: failures are grouped by their first line.
        QStringList kinds;
        QList<int> counts;
        QList<QStringList> files;
        // A modal dialog that an opening left up (shown, not waited for)
        // holds the rest as well.
        while (!m_queue.isEmpty() && !isHeld()) {
            const QStringList failures = m_open(m_queue.dequeue());
            for (const QString &text : failures) {
                const QString kind = text.section(QLatin1Char('\n'), 0, 0);
                const QString file = text.section(QLatin1Char('\n'), 1);
                const int at = kinds.indexOf(kind);
                if (at < 0) {
                    kinds << kind;
                    counts << 1;
                    files << (file.isEmpty() ? QStringList() : QStringList(file));
                } else {
                    ++counts[at];
                    if (!file.isEmpty())
                        files[at] << file;
                }
            }
        }
        for (int i = 0; i < kinds.size(); ++i)
            m_report(summary(kinds.at(i), counts.at(i), files.at(i)));
    }
    m_running = false;
}
