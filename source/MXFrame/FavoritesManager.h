#ifndef FAVORITESMANAGER_H
#define FAVORITESMANAGER_H

#include "MXFrame_global.h"

#include <QList>
#include <QObject>
#include <QString>

// One local favourite.
struct MXFRAME_EXPORT stFavoriteInfo
{
    QString pathname;   // a local path or a web address (without "header")
    QString type;       // the document's suffix, for the row's picture
    QString pageNoDesc; // "全部页" or the page number to open at
    QString date;       // when it was added, in the system's short format
};

// The user's local favourites, newest first, kept in "favoritefiles.xml" of
// the per-user data folder and rewritten whole (atomically) after every
// change.  A favourite whose local file cannot be reached now (a removable
// or network drive) is kept: only remove() takes a favourite away.
class MXFRAME_EXPORT FavoritesManager : public QObject
{
    Q_OBJECT
public:
    // Favourites are added one by one; a file listing more than this was
    // not written by the suite, and the rest of it is left out on load.
    static constexpr int kMaxFavorites = 20000;

    // The process-wide manager; created and loaded on first use.
    static FavoritesManager *instance();

    int count() const;
    // A copy of favourite index; four empty texts out of range.
    stFavoriteInfo getFavorite(int index) const;
    // Whether the favourite's document can be opened now: a web address,
    // or a local file that exists.
    static bool isAvailable(const stFavoriteInfo &favorite);

    // Adds a favourite at the front, saves, and emits addFavorite(0).  A
    // path that is already a favourite (with any page range) changes
    // nothing.  A web address loses its "header" item first.
    void add(QString pathname, QString type, QString pageNoDesc);
    // Removes favourite index when it exists, saves, and emits
    // removeFavorite(index).
    void remove(int index);
    // Writes the file, creating the data folder; false (logged) when it
    // could not be written, the old file then stays as it was.
    bool save();
    // (Re)loads the file.  A file that cannot be read as favourites is put
    // aside (".bak"), so the next save does not destroy it.
    void init();

    QString filePath() const;

signals:
    void addFavorite(int index);
    void removeFavorite(int index);

private:
    FavoritesManager();

    QList<stFavoriteInfo> m_favorites;
};

#endif // FAVORITESMANAGER_H
