#ifndef MXUSERFILE_H
#define MXUSERFILE_H

#include "MXUtil_global.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamAttributes>

#include <functional>

// The user's own small files (settings, the recent and favourite lists)
// live in folders the user, or anything running as the user, controls.  In
// place of such a file there may be a named pipe (opening it for reading
// waits for a writer forever), a link to a device or to an endless source,
// a folder, or a file of gigabytes.  These helpers use such a file only as
// a regular file of bounded size; anything else is set aside (renamed next
// to where it was, with a note in the event log) and the caller goes on
// with its defaults.  Links to regular files are followed: people keep
// these files in a folder of their own and link them.
namespace MXUserFile {

// Settings and lists take kilobytes; nothing the suite writes comes near.
const qint64 kMaxBytes = 4 << 20;

enum class Read {
    Missing, // nothing there (or a link to nothing): use the defaults
    Whole, // bytes hold the whole file
    Head, // the file was longer than the limit: bytes hold its head, the
          // file itself was set aside
    SetAside, // not a regular file: set aside, bytes empty
    Failed // a regular file that could not be opened or read
};

// Reads at most maxBytes of path without ever waiting: only a regular file,
// or a link to one, is opened, and it is opened non-blocking.
MXUTIL_EXPORT Read readHead(const QString &path, qint64 maxBytes, QByteArray *bytes);

// Makes sure path can be read (by QSettings, say) and replaced as a file:
// missing, or a regular file (or a link to one) of at most maxBytes.
// Anything else is set aside.  False when something unusable is still in
// the way (it could not be moved).
MXUTIL_EXPORT bool vet(const QString &path, qint64 maxBytes = kMaxBytes);

// Renames the entry at path itself (a link is moved, never what it points
// to) to path + ".bak", or, when earlier backups exist, to the first free
// ".bak.2" ... ".bak.10"; the last slot is reused once all ten are taken.
// Returns the backup's path, or an empty string when it could not be moved.
MXUTIL_EXPORT QString keepAside(const QString &path);

// Sets path aside as keepAside() does and writes why to the event log (and
// the terminal: the log may not be switched on yet).  Returns the backup.
MXUTIL_EXPORT QString setAside(const QString &path, const QString &why);

// False when the XML text nests elements deeper than maxDepth.  Runs in
// constant stack whatever the text; a text that is cut off or malformed
// after the point reached is not an error here.
MXUTIL_EXPORT bool nestingWithin(const QByteArray &xml, int maxDepth);

// The suite's lists ("recentfiles.xml", "favoritefiles.xml") are flat:
// a root element, its first child "files", one element per entry.
enum class List {
    Read, // every entry was handed over
    Broken, // not such a list, or malformed (entries before the fault were
            // handed over)
    TooDeep // elements nest deeper than such a list ever does: given up
};
const int kMaxListNesting = 16;

// Hands the attributes of each element child of the first "files" below
// the root element named root to entry, in file order.  Element names are
// compared as written (prefix and all).  Constant stack and one pass,
// whatever the text.
MXUTIL_EXPORT List readList(const QByteArray &xml, const QString &root,
    const std::function<void(const QXmlStreamAttributes &)> &entry);

// After readList() on what readHead() gave: true when the entries handed
// over stand (the whole list was read, or the head of a file already set
// aside).  Otherwise the caller drops them; a file holding anything but
// blanks is set aside, with a note starting with who, so that the next save
// does not write over the only copy.
MXUTIL_EXPORT bool keepListEntries(
    const QString &path, Read read, List list, const QByteArray &bytes, const QString &who);
// Whether keepListEntries() keeps the entries, without setting anything
// aside.
MXUTIL_EXPORT bool listEntriesStand(Read read, List list);

} // namespace MXUserFile

#endif // MXUSERFILE_H
