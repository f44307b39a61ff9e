/*
 * Keeps the favourites in memory and mirrors them to an XML file. The first instance() call
 * constructs the manager, which loads the file through init(). add() and remove() change the list,
 * write it with save() and only then emit their signal. Paths pass through storedPath() on load as
 * well as on add, so the list holds them in one form and duplicates can be found by plain
 * comparison.
 */
#include "FavoritesManager.h"

#include "MXFileDialog.h"
#include "MXFormat.h"
#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXWebAddress.h"
#include "MXUserFile.h"
#include "MXXmlFile.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>

namespace {

// What is kept of a path: a web address without its "header" item, which
// may carry a token.
QString storedPath(const QString &path)
{
    return MXUtil_isWebFile(path) ? MXDoc_addressWithoutHeader(path) : path;
}

} // namespace

FavoritesManager *FavoritesManager::instance()
{
    // Allocated once and not deleted here, so the pointer stays valid until the process ends.
    static FavoritesManager *manager = new FavoritesManager;
    return manager;
}

FavoritesManager::FavoritesManager()
{
    init();
}

QString FavoritesManager::filePath() const
{
    return MXGlobalManager::instance()->recentFiles(QStringLiteral("favoritefiles.xml"));
}

int FavoritesManager::count() const
{
    return m_favorites.size();
}

stFavoriteInfo FavoritesManager::getFavorite(int index) const
{
    return index >= 0 && index < m_favorites.size() ? m_favorites.at(index) : stFavoriteInfo();
}

bool FavoritesManager::isAvailable(const stFavoriteInfo &favorite)
{
    // A web address passes without a look at the disk; for a local path isFile() also rejects a
    // folder.
    return MXUtil_isWebFile(favorite.pathname) || QFileInfo(favorite.pathname).isFile();
}

// Emits no signal, so a view that shows the rows has to refresh itself after a reload.
void FavoritesManager::init()
{
    m_favorites.clear();
    // Only a regular file, and only its head (the file is then set aside).
    QByteArray bytes;
    // Any result but Whole or Head ends the load with an empty list, since the old entries are
    // already cleared.
    const MXUserFile::Read read = MXUserFile::readHead(filePath(), MXUserFile::kMaxBytes, &bytes);
    if (read != MXUserFile::Read::Whole && read != MXUserFile::Read::Head)
        return;

    // The newest date text (in plain text order) goes first; a file this
    // manager wrote, newest first, loads in its own order.  Past
    // kMaxFavorites the rest of the file is left out.
    QString frontDate;
    const MXUserFile::List list = MXUserFile::readList(
        bytes, QStringLiteral("favorite"), [&](const QXmlStreamAttributes &attributes) {
            if (m_favorites.size() >= kMaxFavorites)
                return;
            stFavoriteInfo favorite;
            favorite.pathname = storedPath(attributes.value(QLatin1String("pathname")).toString());
            favorite.pageNoDesc = attributes.value(QLatin1String("pageNoDesc")).toString();
            favorite.date = attributes.value(QLatin1String("date")).toString();
            favorite.type = attributes.value(QLatin1String("type")).toString();
            if (favorite.pathname.isEmpty())
                return;
            // Only the front place is decided by date: texts "1", "3", "2" load as "3", "1", "2".
            // An equal or empty date is appended, which keeps the file's order.
            if (favorite.date > frontDate) {
                m_favorites.prepend(favorite);
                frontDate = favorite.date;
            } else {
                m_favorites.append(favorite);
            }
        });
    // On false the entries parsed so far are dropped too, so no partial list remains.
    if (!MXUserFile::keepListEntries(filePath(), read, list, bytes, QStringLiteral("FavoritesManager::init")))
        m_favorites.clear();
}

bool FavoritesManager::save()
{
    QDomDocument doc;
    doc.setContent(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                  "<favorite><files></files></favorite>"));
    QDomElement files = doc.documentElement().firstChildElement(QStringLiteral("files"));
    for (const stFavoriteInfo &favorite : m_favorites) {
        QDomElement e = doc.createElement(QStringLiteral("file"));
        // These four names must match the ones init() reads. A renamed attribute would load as
        // empty text, and an empty pathname drops the whole entry.
        e.setAttribute(QStringLiteral("pathname"), favorite.pathname);
        e.setAttribute(QStringLiteral("pageNoDesc"), favorite.pageNoDesc);
        e.setAttribute(QStringLiteral("date"), favorite.date);
        e.setAttribute(QStringLiteral("type"), favorite.type);
        files.appendChild(e);
    }
    const QString path = filePath();
    // The result is not looked at: if the folder cannot be made, the write below fails and reports
    // it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!MXXmlFile::save(path, doc)) {
        MXFRAME_INFO("FavoritesManager::save", QStringLiteral("cannot write %1").arg(path));
        qWarning("FavoritesManager: cannot write %s", qPrintable(path));
        return false;
    }
    return true;
}

void FavoritesManager::add(QString pathname, QString type, QString pageNoDesc)
{
    // Reduced before the comparison, so two addresses that differ only in their "header" item
    // count as one favourite.
    pathname = storedPath(pathname);
    if (pathname.isEmpty())
        return;
    for (const stFavoriteInfo &favorite : qAsConst(m_favorites)) {
        // The match is exact and case-sensitive: "A.ofd" and "a.ofd" are two favourites.
        if (favorite.pathname == pathname)
            return;
    }
    stFavoriteInfo favorite;
    favorite.pathname = pathname;
    favorite.type = type;
    favorite.pageNoDesc = pageNoDesc;
    favorite.date = MXFormat_dateTime(QDateTime::currentDateTime());
    m_favorites.prepend(favorite);
    // If the write fails the favourite stays in memory, and the next successful save() includes
    // it, as the whole list is written each time.
    save();
    emit addFavorite(0);
}

void FavoritesManager::remove(int index)
{
    if (index < 0 || index >= m_favorites.size())
        return;
    m_favorites.removeAt(index);
    save();
    // The list is already shorter here: index now names the following favourite, or equals count()
    // if the last one went. Receivers can use it as a row number, not to look up what was removed.
    emit removeFavorite(index);
}
