/*
 * Reads size-limited files and XML lists, and moves a file that does not fit out of the way under
 * a backup name. readHead yields the bytes, readList parses them and reports entries, and
 * keepListEntries takes both results to decide whether the entries count or the file is moved. vet
 * checks kind and size without reading the content. These moves go through setAside, which also
 * logs the reason.
 */
#include "MXUserFile.h"

#include "Log.h"

#include <QFile>
#include <QXmlStreamReader>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MXUserFile {

namespace {

QString kindName(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// What is at path, following links.  False when there is nothing to look
// at: *missing tells whether nothing is there (or a link to nothing).
bool lookAt(const QByteArray &native, struct stat *target, bool *isLink, bool *missing)
{
    *missing = false;
    *isLink = false;
    struct stat entry;
    // lstat does not follow a link, which is how the link itself is noticed; only a link needs the
    // second look with stat.
    if (::lstat(native.constData(), &entry) != 0) {
        *missing = errno == ENOENT || errno == ENOTDIR;
        return false;
    }
    *isLink = S_ISLNK(entry.st_mode);
    if (!*isLink) {
        *target = entry;
        return true;
    }
    if (::stat(native.constData(), target) != 0) {
        // A link to nothing: writing goes through it and makes the file.
        *missing = true;
        return false;
    }
    return true;
}

QString notRegular(const QString &path, bool isLink, mode_t mode)
{
    return isLink ? QStringLiteral("%1 is a link to %2").arg(path, kindName(mode))
                  : QStringLiteral("%1 is %2").arg(path, kindName(mode));
}

} // namespace

QString keepAside(const QString &path)
{
    const int backups = 10;
    QString backup;
    struct stat st;
    // Tries x.bak, x.bak.2 and so on to x.bak.10 and takes the first free name. With lstat a link
    // to nothing counts as taken.
    for (int n = 1; n <= backups; ++n) {
        backup = n == 1 ? path + QStringLiteral(".bak") : path + QStringLiteral(".bak.%1").arg(n);
        if (::lstat(QFile::encodeName(backup).constData(), &st) != 0)
            break;
        // The last slot is reused; a folder there stays (it is not ours to
        // empty) and the rename below then fails.
        if (n == backups && !S_ISDIR(st.st_mode))
            ::unlink(QFile::encodeName(backup).constData());
    }
    // rename() moves the entry itself: a link is moved, its target is not
    // touched, and a pipe or device node is never opened.
    return ::rename(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) == 0
        ? backup
        : QString();
}

QString setAside(const QString &path, const QString &why)
{
    const QString backup = keepAside(path);
    const QString note = QStringLiteral("%1; kept as %2")
                             .arg(why, backup.isEmpty() ? QStringLiteral("(it could not be moved)") : backup);
    qWarning("%s", qPrintable(note));
    Log::instance()->warnEarly(note);
    return backup;
}

// maxBytes + 1 must fit an int, as the buffer sizes are cast to it. Missing, Failed and SetAside
// come back with no bytes, Head with exactly maxBytes and Whole with the full content.
Read readHead(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    bytes->clear();
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    bool isLink = false;
    bool missing = false;
    if (!lookAt(native, &st, &isLink, &missing))
        return missing ? Read::Missing : Read::Failed;
    if (!S_ISREG(st.st_mode)) {
        setAside(path, notRegular(path, isLink, st.st_mode));
        return Read::SetAside;
    }
    // Non-blocking: should a pipe take the file's place after the look
    // above, the open still returns at once, and fstat() then tells.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Read::Failed;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setAside(path, notRegular(path, isLink, st.st_mode));
        return Read::SetAside;
    }
    // At most one byte more than the limit is read, whatever size the file
    // claims.
    bytes->resize(int(qMin<qint64>(maxBytes + 1, qMax<qint64>(st.st_size + 1, 4096))));
    qint64 got = 0;
    bool failed = false;
    // A full buffer of maxBytes + 1 ends the loop, so growing adds room each time and read is not
    // asked for 0 bytes, which would look like the end.
    while (got <= maxBytes) {
        if (got == bytes->size())
            bytes->resize(int(qMin<qint64>(maxBytes + 1, got * 2)));
        const ssize_t n = ::read(fd, bytes->data() + got, size_t(bytes->size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (failed) {
        bytes->clear();
        return Read::Failed;
    }
    if (got > maxBytes) {
        bytes->resize(int(maxBytes));
        setAside(path, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes));
        return Read::Head;
    }
    bytes->resize(int(got));
    return Read::Whole;
}

// True when nothing could be looked at, when a regular file of at most maxBytes is there, or when
// an obstacle was moved away. False means that the obstacle is still in place.
bool vet(const QString &path, qint64 maxBytes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    bool isLink = false;
    bool missing = false;
    if (!lookAt(native, &st, &isLink, &missing))
        return true;
    QString why;
    if (!S_ISREG(st.st_mode))
        why = notRegular(path, isLink, st.st_mode);
    else if (st.st_size > maxBytes)
        why = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
    else
        return true;
    return !setAside(path, why).isEmpty();
}

// Judges depth alone: a parse error ends the loop and gives true if the limit held until then.
// With maxDepth 2, two nested elements pass and a third level fails.
bool nestingWithin(const QByteArray &xml, int maxDepth)
{
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

// Entries are the elements at depth 3 inside the first "files" element, whatever their names. The
// callback runs during parsing, so some entries may have been delivered before Broken or TooDeep
// is returned; listEntriesStand tells whether they count.
List readList(const QByteArray &xml, const QString &root,
    const std::function<void(const QXmlStreamAttributes &)> &entry)
{
    QXmlStreamReader reader(xml);
    int depth = 0;
    bool filesSeen = false;
    bool inFiles = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > kMaxListNesting)
                return List::TooDeep;
            if (depth == 1 && reader.qualifiedName() != root)
                return List::Broken;
            if (depth == 2 && !filesSeen && reader.qualifiedName() == QLatin1String("files"))
                inFiles = filesSeen = true;
            else if (depth == 3 && inFiles)
                entry(reader.attributes());
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2)
                inFiles = false;
            --depth;
        }
    }
    // An empty "files" element is a readable list without entries; an absent one makes the list
    // Broken.
    return reader.hasError() || !filesSeen ? List::Broken : List::Read;
}

bool listEntriesStand(Read read, List list)
{
    // A text cut at the size limit normally ends in a parse error, yet the entries before the cut
    // count.
    return list == List::Read || read == Read::Head;
}

bool keepListEntries(const QString &path, Read read, List list, const QByteArray &bytes, const QString &who)
{
    if (listEntriesStand(read, list))
        return true;
    // Blank content holds nothing worth keeping, so the file stays. This also covers Missing,
    // Failed and SetAside from readHead, whose bytes are empty, so a file already set aside is not
    // moved twice.
    if (list == List::Broken && bytes.trimmed().isEmpty())
        return false;
    setAside(path, list == List::TooDeep ? QStringLiteral("%1: %2 nests deeper than a list does").arg(who, path)
                                         : QStringLiteral("%1: %2 cannot be read").arg(who, path));
    return false;
}

} // namespace MXUserFile
