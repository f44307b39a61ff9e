/*
 * Reduces a list of file paths to their distinct folders and has the engine delete stale temporary
 * files in each, on the calling thread or on a pool thread.
 */
#include "MXDocSaveLeftovers.h"

#include "zel.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>

int MXDocSaveLeftovers::remove(const QStringList &folders)
{
    int removed = 0;
    for (const QString &folder : folders)
        removed += zel_remove_stale_temp_files(QFile::encodeName(folder).constData());
    return removed;
}

void MXDocSaveLeftovers::removeInBackground(const QStringList &folders)
{
    if (folders.isEmpty())
        return;
    // The lambda holds its own copy of the list, so the caller's may be gone when the task runs.
    QThreadPool::globalInstance()->start([folders]() { remove(folders); });
}

QStringList MXDocSaveLeftovers::foldersOf(const QStringList &paths, int limit)
{
    QStringList folders;
    QSet<QString> seen;
    for (const QString &path : paths) {
        // Tested before each path, so a limit of 0 gives an empty list.
        if (folders.size() >= limit)
            break;
        if (!path.startsWith(QLatin1Char('/')))
            continue;
        const QString folder = QFileInfo(path).absolutePath();
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders << folder;
        }
    }
    return folders;
}
