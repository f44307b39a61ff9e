#ifndef MXDOCSAVELEFTOVERS_H
#define MXDOCSAVELEFTOVERS_H

#include "MXDoc_global.h"

#include <QStringList>

// Temporary files that saves killed half-way left beside their targets.
// Every save clears its own folder of them; a start clears the folders the
// user saved to lately, so that a crashed or killed save does not keep its
// space until the next save into that folder.
class MXDOC_EXPORT MXDocSaveLeftovers
{
public:
    // Removes, in each folder, the temporary files whose writer is gone
    // (see the engine's zel_remove_stale_temp_files); gives the number
    // removed.
    static int remove(const QStringList &folders);
    // The same on a worker thread: folders on slow or network drives do
    // not hold up the start.
    static void removeInBackground(const QStringList &folders);
    // The distinct folders of the given local paths, at most `limit`, in
    // the order first met; web addresses are left out.
    static QStringList foldersOf(const QStringList &paths, int limit);
};

#endif // MXDOCSAVELEFTOVERS_H
