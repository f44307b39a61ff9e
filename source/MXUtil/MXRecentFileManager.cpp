#include "MXRecentFileManager.h"

#include "MXGlobalManager.h"
#include "MXUserFile.h"
#include "MXXmlFile.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

namespace {
const char kDateFormat[] = "yyyy-MM-dd hh:mm:ss";
const char kEmptyRecent[]
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><recent><files></files></recent>";

QString now()
{
    return QDateTime::currentDateTime().toString(kDateFormat);
}
} // namespace

MXRecentFileManager::MXRecentFileManager(QObject *parent)
    : QObject(parent)
{
}

QString MXRecentFileManager::filePath() const
{
    return MXGlobalManager::instance()->recentFiles("recentfiles.xml");
}

void MXRecentFileManager::load()
{
    m_files.clear();
    // Only a regular file, and only its head: a pipe or device in its place
    // is set aside unread, and so is a file beyond the size limit, whose
    // head still gives the newest entries it holds.
    QByteArray bytes;
    const MXUserFile::Read read = MXUserFile::readHead(filePath(), MXUserFile::kMaxBytes, &bytes);
    if (read != MXUserFile::Read::Whole && read != MXUserFile::Read::Head)
        return;

    // Comments and entries without a path are not documents: skipping them
    // keeps rows that open nothing out of the start page.  Only the newest
    // kMaxEntries are kept: an entry not newer than the oldest of a full
    // list would be cut at once.
    const QString pathAttr = tr("pathname");
    const QString typeAttr = tr("type");
    const QString dateAttr = tr("date");
    const MXUserFile::List list = MXUserFile::readList(
        bytes, QStringLiteral("recent"), [&](const QXmlStreamAttributes &attributes) {
            MXRecentFile entry;
            entry.pathname = attributes.value(pathAttr).toString();
            entry.type = attributes.value(typeAttr).toString();
            entry.date = attributes.value(dateAttr).toString();
            if (entry.pathname.isEmpty())
                return;
            if (m_files.size() >= kMaxEntries && !(m_files.last().date < entry.date))
                return;
            insertRecentFile(entry, 0, m_files.size() - 1);
            if (m_files.size() > kMaxEntries)
                m_files.removeLast();
        });
    // A file that cannot be read is kept aside: the next add would write a
    // one-entry list over it.
    if (!MXUserFile::keepListEntries(filePath(), read, list, bytes, QStringLiteral("MXRecentFileManager")))
        m_files.clear();
}

void MXRecentFileManager::insertRecentFile(MXRecentFile entry, int low, int high)
{
    if (m_files.isEmpty()) {
        m_files.append(entry);
        return;
    }
    for (;;) {
        if (!(m_files.at(high).date < entry.date)) {
            m_files.append(entry);
            return;
        }
        if (low == high) {
            m_files.insert(low, entry);
            return;
        }
        if (low + 1 == high) {
            m_files.insert(m_files.at(low).date < entry.date ? low : high, entry);
            return;
        }
        const int middle = int((high - low) * 0.5 + low);
        if (m_files.at(middle).date < entry.date)
            high = middle;
        else
            low = middle;
    }
}

void MXRecentFileManager::add(QString path, QString type)
{
    m_dirty = true;
    const int oldIndex = findFileIndex(path);
    if (oldIndex >= 0)
        m_files.removeAt(oldIndex);
    m_files.insert(0, MXRecentFile {path, type, now()});
    if (oldIndex < 0)
        emit recentFileAdd(0);
    else
        emit recentFileUpdate(oldIndex, 0);
    while (m_files.size() > kMaxEntries) {
        emit recentFileDelete(m_files.size() - 1);
        m_files.removeLast();
    }
    save();
}

void MXRecentFileManager::upateFile(QString path)
{
    // An unlisted path has no row that listeners could move: nothing to do.
    const int oldIndex = findFileIndex(path);
    if (oldIndex < 0)
        return;
    MXRecentFile entry = m_files.takeAt(oldIndex);
    entry.date = now();
    m_files.insert(0, entry);
    m_dirty = true;
    emit recentFileUpdate(oldIndex, 0);
    save();
}

int MXRecentFileManager::removeFile(QString &path)
{
    const int index = findFileIndex(path);
    if (index >= 0) {
        emit recentFileDelete(index);
        m_dirty = true;
        m_files.removeAt(index);
    }
    save();
    return index;
}

int MXRecentFileManager::count()
{
    return m_files.size();
}

MXRecentFile MXRecentFileManager::at(int i)
{
    return m_files.at(i);
}

int MXRecentFileManager::findFileIndex(QString path)
{
    const QString wanted = QFileInfo(path).filePath();
    for (int i = 0; i < m_files.size(); ++i) {
        if (QFileInfo(m_files.at(i).pathname).filePath() == wanted)
            return i;
    }
    return -1;
}

void MXRecentFileManager::save()
{
    if (!m_dirty)
        return;
    QDomDocument doc;
    doc.setContent(QByteArray(kEmptyRecent));
    QDomElement files = doc.documentElement().firstChildElement("files");
    for (const MXRecentFile &f : qAsConst(m_files)) {
        QDomElement e = doc.createElement("file");
        e.setAttribute(tr("pathname"), f.pathname);
        e.setAttribute(tr("date"), f.date);
        e.setAttribute(tr("type"), f.type);
        files.appendChild(e);
    }
    QDir().mkpath(MXGlobalManager::instance()->recentPath());
    if (MXXmlFile::save(filePath(), doc))
        m_dirty = false;
}
