// Prints the milliseconds the start page's lists take to fill on the GUI
// thread at start-up: the recent list at the manager's cap (1,000 entries
// spread over the three date groups) and 1,000 and 10,000 favourites (the
// file read and the page built), with their files present and on a path
// that does not exist (a drive not mounted).  Growth from 1,000 to 10,000
// favourites should be at most linear.  HOME is a temporary folder for the
// run.

#include "FavoritesManager.h"
#include "MXFavoritesWidget.h"
#include "MXGlobalManager.h"
#include "MXRecentFileManager.h"
#include "MXRecentFileWidget.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// count document files below dir (made when `make` is set).
QStringList documents(const QString &dir, int count, bool make)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/d%2/doc%3.ofd").arg(dir).arg(i / 500).arg(i);
        if (make)
            writeFile(path, QByteArray(3000 + i % 1000, 'x'));
        paths << path;
    }
    return paths;
}

void writeRecent(const QStringList &paths)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><recent><files>";
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < paths.size(); ++i) {
        const QString date = now.addSecs(-qint64(i) * 3600).toString("yyyy-MM-dd hh:mm:ss");
        xml += "<file pathname=\"" + paths.at(i).toUtf8() + "\" date=\"" + date.toUtf8() + "\" type=\"ofd\"/>";
    }
    writeFile(MXGlobalManager::instance()->recentFileManager()->filePath(), xml + "</files></recent>");
}

void writeFavorites(const QStringList &paths)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><favorite><files>";
    for (const QString &path : paths)
        xml += "<file pathname=\"" + path.toUtf8() + "\" pageNoDesc=\"全部页\" date=\"2024/3/1 10:00\" type=\"ofd\"/>";
    writeFile(FavoritesManager::instance()->filePath(), xml + "</files></favorite>");
}

double recentMs()
{
    MXGlobalManager::instance()->recentFileManager()->load();
    QElapsedTimer timer;
    timer.start();
    MXRecentFileWidget widget(nullptr);
    widget.loadData();
    return timer.nsecsElapsed() / 1e6;
}

double favoritesMs()
{
    QElapsedTimer timer;
    timer.start();
    FavoritesManager::instance()->init();
    MXFavoritesWidget widget(nullptr);
    widget.loadData();
    return timer.nsecsElapsed() / 1e6;
}

void favoritesLine(const QStringList &paths, int count, const char *files)
{
    writeFavorites(paths.mid(0, count));
    std::printf("favourites, %5d entries, files %s: %8.1f ms\n", count, files, favoritesMs());
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));

    const QStringList present = documents(home.filePath("docs"), 10000, true);
    const QStringList absent = documents(QStringLiteral("/nonexistent-mount/docs"), 10000, false);

    writeRecent(present.mid(0, MXRecentFileManager::kMaxEntries));
    std::printf("recent list, %d entries, files present:   %8.1f ms\n", MXRecentFileManager::kMaxEntries,
        recentMs());
    writeRecent(absent.mid(0, MXRecentFileManager::kMaxEntries));
    std::printf("recent list, %d entries, files missing:   %8.1f ms\n", MXRecentFileManager::kMaxEntries,
        recentMs());
    for (int count : {1000, 10000}) {
        favoritesLine(present, count, "present");
        favoritesLine(absent, count, "missing");
    }
    MXUtil_Uninitialize();
    return 0;
}
