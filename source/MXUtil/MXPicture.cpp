#include "MXPicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QLibraryInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

QImage readImageNow(const QString &path, const QByteArray &format);
void joinPictureThreads();

// A thread of this file's.  It reads through the toolkit, which must
// outlive it: it is joined as the application object ends (or, without
// one, when the program ends).
struct PictureThread
{
    std::thread thread;

    template <typename... Args> void start(Args &&...args)
    {
        static std::once_flag registered;
        std::call_once(registered, []() { qAddPostRoutine(joinPictureThreads); });
        thread = std::thread(std::forward<Args>(args)...);
    }
    bool started() const { return thread.joinable(); }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
    ~PictureThread() { join(); }
};

// The pictures read ahead, by their clean absolute path.
struct ReadAhead
{
    QMutex mutex;
    QHash<QString, QImage> ready;
    QSet<QString> taken; // asked for while the thread reads: left to the asker
    PictureThread thread;
    bool started = false;
    bool reading = false;
};

ReadAhead &readAhead()
{
    static ReadAhead shared;
    return shared;
}

QString aheadKey(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The system's plugin folder while its image plugins are held back, and
// the thread that loads them once they are let in again.
struct HeldPlugins
{
    QMutex mutex;
    QString folder;
    bool held = false;
    PictureThread loader;
};

HeldPlugins &heldPlugins()
{
    static HeldPlugins shared;
    return shared;
}

void joinPictureThreads()
{
    // The reader first: a picture of another kind lets the plugins in,
    // which starts the loader.
    readAhead().thread.join();
    heldPlugins().loader.join();
}

// Asking the usual reader about a kind it could detect loads every image
// plugin to ask each of them.
void loadImagePlugins()
{
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    QImageReader(&nothing, "png").canRead();
}

void readListedAhead(const QStringList &listed, const std::function<QStringList()> &more)
{
    ReadAhead &ahead = readAhead();
    if (!listed.isEmpty() && !MXUtil_imagePluginsHeldBack())
        loadImagePlugins();
    const QStringList paths = (more ? more() : QStringList()) + listed;
    for (const QString &path : paths) {
        const QString key = aheadKey(path);
        {
            QMutexLocker locker(&ahead.mutex);
            if (ahead.taken.contains(key) || ahead.ready.contains(key))
                continue;
        }
        const QImage image = readImageNow(path, QByteArray());
        QMutexLocker locker(&ahead.mutex);
        if (!ahead.taken.contains(key))
            ahead.ready.insert(key, image);
    }
    QMutexLocker locker(&ahead.mutex);
    ahead.reading = false;
    ahead.taken.clear();
}

// The picture read ahead for path, or null when there is none; either way
// the thread no longer reads it.
QImage takeReadAhead(const QString &path)
{
    ReadAhead &ahead = readAhead();
    QMutexLocker locker(&ahead.mutex);
    if (!ahead.started)
        return QImage();
    const QString key = aheadKey(path);
    if (ahead.reading)
        ahead.taken.insert(key);
    return ahead.ready.take(key);
}

} // namespace

void MXUtil_readImagesAhead(const QStringList &paths, std::function<QStringList()> more)
{
    ReadAhead &ahead = readAhead();
    QMutexLocker locker(&ahead.mutex);
    if (ahead.started || (paths.isEmpty() && !more))
        return;
    ahead.started = true;
    ahead.reading = true;
    ahead.thread.start(readListedAhead, paths, std::move(more));
}

bool MXUtil_readingImagesAhead()
{
    ReadAhead &ahead = readAhead();
    QMutexLocker locker(&ahead.mutex);
    return ahead.reading;
}

QImage MXUtil_readImage(const QString &path, const QByteArray &format)
{
    // Read ahead as this reads a path without a format.
    if (format.isEmpty() || format.toLower() == QFileInfo(path).suffix().toLower().toLatin1()) {
        const QImage early = takeReadAhead(path);
        if (!early.isNull())
            return early;
    }
    return readImageNow(path, format);
}

namespace {

QImage readImageNow(const QString &path, const QByteArray &format)
{
    // A folder (a control that names no picture) or a missing file: the
    // usual reader would ask every plugin about it first.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QImage();
    QByteArray kind = format.toLower();
    if (kind.isEmpty()) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const int dot = path.lastIndexOf(QLatin1Char('.'));
        if (dot > slash + 1)
            kind = path.mid(dot + 1).toLower().toLatin1();
    }
    static const QByteArray builtIn[] = {"png", "bmp", "ppm", "pgm", "pbm", "xbm", "xpm"};
    if (std::find(std::begin(builtIn), std::end(builtIn), kind) != std::end(builtIn)) {
        QImageReader reader(path, kind);
        reader.setAutoDetectImageFormat(false);
        QImage image;
        if (reader.read(&image))
            return image;
        if (reader.error() == QImageReader::FileNotFoundError)
            return QImage();
    }
    MXUtil_releaseImagePlugins();
    return QImageReader(path).read();
}

} // namespace

void MXUtil_holdBackImagePlugins()
{
    HeldPlugins &plugins = heldPlugins();
    QMutexLocker locker(&plugins.mutex);
    if (plugins.held || !QCoreApplication::instance())
        return;
    const QString folder = QLibraryInfo::location(QLibraryInfo::PluginsPath);
    QStringList paths = QCoreApplication::libraryPaths();
    if (folder.isEmpty() || !paths.contains(folder))
        return;
    paths.removeAll(folder);
    QCoreApplication::setLibraryPaths(paths);
    plugins.folder = folder;
    plugins.held = true;
}

void MXUtil_releaseImagePlugins()
{
    HeldPlugins &plugins = heldPlugins();
    QMutexLocker locker(&plugins.mutex);
    if (!plugins.held)
        return;
    plugins.held = false;
    // First in the list, where the toolkit had it; folders added since stay.
    QStringList paths = QCoreApplication::libraryPaths();
    paths.removeAll(plugins.folder);
    paths.prepend(plugins.folder);
    QCoreApplication::setLibraryPaths(paths);
    if (!plugins.loader.started())
        plugins.loader.start(loadImagePlugins);
}

bool MXUtil_imagePluginsHeldBack()
{
    HeldPlugins &plugins = heldPlugins();
    QMutexLocker locker(&plugins.mutex);
    return plugins.held;
}

QIcon MXUtil_loadIcon(const QString &path, const QByteArray &format)
{
    if (path.isEmpty())
        return QIcon();
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (app && app->devicePixelRatio() > 1.0)
        return QIcon(path);
    const QImage image = MXUtil_readImage(path, format);
    QIcon icon;
    if (!image.isNull())
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}
