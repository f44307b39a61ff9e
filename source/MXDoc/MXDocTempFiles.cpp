/*
 * Stores bytes as files in a private per-user folder, and tells by MIME type whether a file would
 * run code when opened. A store cleans the name, finds or makes the folder, lets a writer fill a
 * temporary file there, and only then gives the finished file its final name by link or rename, so
 * a half-written file never appears under that name. No state is kept between calls: the folder
 * itself shows which names are taken. The type checks accept any path and do not depend on a
 * store.
 */
#include "MXDocTempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define MXDOC_LOG_SOURCE "MXDocTempFiles"
#include "MXDocLog_p.h"

namespace {

// Counted in UTF-8 bytes, not characters: 100 letters of three bytes each make 300 and are cut.
// The " (n)" of numbered() comes on top of this.
const int kMaxNameBytes = 160;

// Makes `path` a folder of ours with mode 0700; false when it is a link,
// someone else's, or cannot be made.
bool privateFolder(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    // EEXIST is no success yet: the name may belong to a plain file, a link or another user's
    // folder, which the checks below sort out.
    if (mkdir(local.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    // lstat() looks at the link itself, so a symbolic link to a folder fails S_ISDIR; stat() would
    // follow it and pass.
    if (lstat(local.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    // The umask can narrow the mode given to mkdir(), and a folder from an earlier run may have
    // any mode, so it is brought to exactly 0700.
    if ((st.st_mode & 0777) != 0700 && chmod(local.constData(), 0700) != 0)
        return false;
    return true;
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    // With equal sizes settled first, the loop need only watch for the end of one file. A file
    // that cannot be opened counts as different.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

// Puts the number before the last suffix: "a.tar.gz" with n = 2 becomes "a.tar (2).gz", while n =
// 1 gives the name unchanged. The chained arg() calls rely on the name holding no "%", which
// cleanName() has already made "_".
QString numbered(const QString &name, int n)
{
    if (n < 2)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    return QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
}

} // namespace

QString MXDocTempFiles::folder()
{
    // The cache folder lasts across sessions; the runtime folder only
    // stands in when the cache cannot be used.
    for (const QStandardPaths::StandardLocation where :
         {QStandardPaths::GenericCacheLocation, QStandardPaths::RuntimeLocation}) {
        const QString base = QStandardPaths::writableLocation(where);
        if (base.isEmpty() || !QDir().mkpath(base))
            continue;
        const QString dir = base + QStringLiteral("/mirvex-opened");
        if (privateFolder(dir))
            return dir;
        MXDOC_INFO("folder", QStringLiteral("MXDocTempFiles folder() refused %1").arg(mxdocPath(dir)));
    }
    return QString();
}

QString MXDocTempFiles::cleanName(const QString &name)
{
    QString base = name;
    // Both separators count, whichever system the name comes from: "C:\docs/a.pdf" gives "a.pdf".
    const int slash = qMax(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        base = base.mid(slash + 1);
    QString out;
    for (const QChar c : base) {
        // Works on UTF-16 units: a character outside the basic plane becomes two "_", so no
        // surrogates are left for the shortening below to split.
        const bool keep = c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_')
            || c == QLatin1Char('-') || c == QLatin1Char('(') || c == QLatin1Char(')');
        out += keep ? c : QLatin1Char('_');
    }
    int start = 0;
    // A leading "." would hide the file and a leading "-" could be read as an option: "..-rf"
    // becomes "rf".
    while (start < out.size() && (out.at(start) == QLatin1Char('.') || out.at(start) == QLatin1Char('-')))
        ++start;
    out = out.mid(start);
    // Too long: shorten the stem, keep the suffix.
    while (out.toUtf8().size() > kMaxNameBytes) {
        const int dot = out.lastIndexOf(QLatin1Char('.'));
        // The last dot starts a suffix only when fewer than 20 characters remain from it on;
        // otherwise the end is trimmed. 200 letters "a" plus ".pdf" lose letters before the dot
        // until 156 and the suffix make 160 bytes.
        const int cut = dot > 0 && out.size() - dot < 20 ? dot - 1 : out.size() - 1;
        if (cut < 0)
            return QString();
        out.remove(cut, 1);
    }
    bool useful = false;
    for (const QChar c : out)
        useful = useful || (c != QLatin1Char('_') && c != QLatin1Char('.'));
    if (!useful)
        return QString();
    // A copy may travel to a system that still reserves these names.
    static const QRegularExpression dosDevice(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (dosDevice.match(out).hasMatch())
        out.prepend(QLatin1Char('_'));
    return out;
}

QString MXDocTempFiles::store(const QString &name, const std::function<bool(int fd)> &writer,
                              SameName sameName)
{
    const QString clean = cleanName(name);
    if (clean.isEmpty())
        return QString();
    const QString dir = folder();
    if (dir.isEmpty())
        return QString();
    // Made in the target folder itself because link() and rename() cannot cross file systems.
    QTemporaryFile part(dir + QStringLiteral("/.part-XXXXXX"));
    part.setAutoRemove(true);
    if (!part.open())
        return QString();
    // The mode belongs to the file, not to its name, so it holds under the final name too.
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The bytes must reach the disk before the file gets its final name. The writer must leave the
    // descriptor open, since fsync() still needs it.
    if (!writer(part.handle()) || fsync(part.handle()) != 0) {
        MXDOC_INFO("store", QStringLiteral("MXDocTempFiles store(%1) fail").arg(clean));
        return QString();
    }
    part.close();
    const QByteArray from = QFile::encodeName(part.fileName());
    if (sameName == ReplaceSameName) {
        // rename() swaps the name over at once: a program that has the old
        // file open keeps reading the old bytes.
        const QString target = dir + QLatin1Char('/') + clean;
        if (rename(from.constData(), QFile::encodeName(target).constData()) != 0)
            return QString();
        part.setAutoRemove(false);
        return target;
    }
    // link() adds a second name to the same file; auto-removal stays on and later drops only the
    // temporary one. If "a.pdf" holds other bytes and "a (2).pdf" holds these, the latter is
    // returned and no new copy stays.
    for (int n = 1; n < 1000; ++n) {
        const QString target = dir + QLatin1Char('/') + numbered(clean, n);
        // link() never replaces: a name taken in the meantime is skipped.
        if (link(from.constData(), QFile::encodeName(target).constData()) == 0)
            return target;
        if (errno != EEXIST)
            return QString();
        if (sameBytes(part.fileName(), target))
            return target;
    }
    return QString();
}

QString MXDocTempFiles::store(const QString &name, const QByteArray &bytes)
{
    return store(name, [&bytes](int fd) {
        const char *p = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            // write() may take only part of the bytes, hence the loop. A result of 0 counts as
            // failure, as retrying it could go on forever. Empty input writes nothing and
            // succeeds.
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= n;
        }
        return true;
    });
}

namespace {

// Types that run code when the desktop "opens" them.  Most scripting
// languages' types are kinds of application/x-executable.
const char *const kRunnableTypes[] = {
    "application/x-executable",     "application/x-pie-executable", "application/x-sharedlib",
    "application/x-shellscript",    "application/x-executable-script", "application/x-java-archive",
    "application/java-archive",     "application/x-ms-dos-executable", "application/x-msdownload",
    "application/x-msi",            "application/x-desktop",          "text/x-script",
    "application/x-perl",           "text/x-python",                  "text/x-python3",
    "application/x-ruby",           "application/javascript",         "application/x-php",
};

bool runnable(const QMimeType &type)
{
    if (!type.isValid())
        return false;
    for (const char *name : kRunnableTypes) {
        // inherits() also follows parent types, so a type missing from the table is caught through
        // a listed ancestor.
        if (type.inherits(QLatin1String(name)))
            return true;
    }
    return false;
}

} // namespace

bool MXDocTempFiles::needsConfirmation(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QMimeDatabase types;
    // By name and by content apart: an ELF file named "a.pdf" is as
    // dangerous as "a.sh" holding text.
    return runnable(types.mimeTypeForFile(path, QMimeDatabase::MatchExtension))
        || runnable(types.mimeTypeForFile(path, QMimeDatabase::MatchContent));
}

bool MXDocTempFiles::isDesktopEntry(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QLatin1String desktop("application/x-desktop");
    const QMimeDatabase types;
    // The suffix test needs no entry in the MIME database and ignores case, so "A.DESKTOP" counts
    // whatever the file holds.
    return QFileInfo(path).suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0
        || types.mimeTypeForFile(path, QMimeDatabase::MatchExtension).inherits(desktop)
        || types.mimeTypeForFile(path, QMimeDatabase::MatchContent).inherits(desktop);
}
