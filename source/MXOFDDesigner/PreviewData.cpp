/*
 * Turns rows of names and values into an XML document, reads such documents back from disk and
 * looks after the folder of generated previews. Names must have passed firstInvalidName before
 * build, which uses them as element names unchecked. For the files the order is folder, nextPath
 * and, once the preview is written, prune; the last two share a name prefix, so files named
 * otherwise are left alone.
 */
#include "PreviewData.h"

#include "MXFileDialog.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// Digits, hyphens and dots may follow but not begin a name: "a-1" passes, "1a" does not. A colon
// is in neither set, which keeps prefixes out. The test goes by UTF-16 unit, so a character made
// of a surrogate pair is refused.
bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.') || c.isMark() ||
           c == QChar(0xB7);
}

const QString previewPrefix = QStringLiteral("模板预览_");

} // namespace

bool PreviewData::isElementName(const QString &name)
{
    if (name.isEmpty() || !isNameStart(name.at(0)))
        return false;
    for (const QChar c : name)
        if (!isNameChar(c))
            return false;
    // Names beginning with "xml" in any case are reserved.
    return !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

QString PreviewData::firstInvalidName(const QList<QPair<QString, QString>> &rows)
{
    // A row without a name is no error, as build leaves it out too.
    for (const auto &row : rows)
        if (!row.first.isEmpty() && !isElementName(row.first))
            return row.first;
    return QString();
}

void PreviewData::build(const QList<QPair<QString, QString>> &rows, QDomDocument *doc)
{
    QDomElement root = doc->createElement(QStringLiteral("OrvantaOfdDesigner"));
    QDomElement page = doc->createElement(QStringLiteral("Page"));
    page.setAttribute(QStringLiteral("pageID"), QStringLiteral("1"));
    for (const auto &row : rows) {
        if (row.first.isEmpty())
            continue;
        QDomElement e = doc->createElement(row.first);
        e.appendChild(doc->createTextNode(row.second));
        page.appendChild(e);
    }
    root.appendChild(page);
    doc->appendChild(root);
}

PreviewData::FileResult PreviewData::readFile(const QString &path, QDomDocument *doc)
{
    // Read up to one byte past the limit: a larger file, or one growing
    // meanwhile, is refused too.  A FIFO or a device is not read at all.
    QByteArray bytes;
    // The limit is 268435456 bytes, so 268435457 are asked for, which still fits an int; getting
    // them all proves the file too large.
    switch (MXUtil_readFileHead(path, int(maxDataFileBytes + 1), &bytes)) {
    case MXFileHead::NotRegular:
        return FileNotRegular;
    case MXFileHead::Failed:
        return FileBroken;
    default:
        break;
    }
    if (bytes.size() > maxDataFileBytes || !doc->setContent(bytes, true))
        return FileBroken;
    // With FileWrongRoot the document has been filled all the same, so callers must go by the
    // result.
    return doc->documentElement().tagName() == QLatin1String("OrvantaOfdDesigner") ? FileRead : FileWrongRoot;
}

QString PreviewData::folder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return QString();
    const QString path = base + QStringLiteral("/preview");
    if (!QDir().mkpath(path))
        return QString();
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // A link or someone else's folder is not ours to write into.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return QString();
    // The mode mkpath gives depends on the umask, and the folder may have existed before with
    // wider rights.
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return QString();
    return path;
}

QString PreviewData::nextPath(const QString &folder)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    // The stamp counts whole seconds, so a second preview within the same second gets the next
    // number: where "_1" exists, "_2" is returned.
    for (int n = 1;; ++n) {
        const QString path = QStringLiteral("%1/%2%3_%4.ofd").arg(folder, previewPrefix, stamp).arg(n);
        if (!QFileInfo::exists(path))
            return path;
    }
}

void PreviewData::prune(const QString &folder, int keep, const std::function<bool(const QString &)> &isOpen)
{
    QDir dir(folder);
    // QDir::Time puts the newest first. With a keep of 10 and 12 previews, the entries at 10 and
    // 11 are the two oldest and are the ones considered for removal.
    const QFileInfoList previews = dir.entryInfoList({previewPrefix + QStringLiteral("*.ofd")}, QDir::Files,
                                                     QDir::Time);
    for (int i = keep; i < previews.size(); ++i) {
        const QString path = previews.at(i).absoluteFilePath();
        // An open preview is passed over without another going in its place, so more than keep
        // files can remain. An empty isOpen counts as nothing being open.
        if (!isOpen || !isOpen(path))
            QFile::remove(path);
    }
}
