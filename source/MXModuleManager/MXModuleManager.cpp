#include "MXModuleManager.h"

#include "Log.h"
#include "MXAbstractPlugin.h"
#include "MXGlobalManager.h"
#include "MXLibraryFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <sys/stat.h>
#include <unistd.h>


class MXModuleManagerPrivate
{
public:
    explicit MXModuleManagerPrivate(MXModuleManager *q)
        : q_ptr(q)
    {
    }

    void loadLibrary(const QString &path, const QString &canonicalPath, MXMainWindow *window);

    MXModuleManager *q_ptr;
    QList<MXModuleManager::PluginInfo> plugins;
    // Libraries kept loaded, by canonical path: those with a plug-in and
    // those without the entry.  A link and its target are one library.
    QHash<QString, QLibrary *> loaded;
};

namespace {

void reportNotLoaded(const QString &path, const QString &reason)
{
    const QString line = QStringLiteral("plug-in %1 not loaded: %2").arg(path, reason);
    qWarning().noquote() << line;
    Log::instance()->warn(line);
}

// Why a file or folder that code will be loaded from cannot be trusted:
// anyone but its owner could change it, or its owner is neither the user
// nor root.  Empty when it may be trusted.
QString untrustedReason(const struct stat &st, const QString &what)
{
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1 is writable by group or others").arg(what);
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return QStringLiteral("%1 belongs to another user").arg(what);
    return QString();
}

QString folderReason(const QString &canonicalFolder)
{
    struct stat st;
    if (::stat(QFile::encodeName(canonicalFolder).constData(), &st) != 0)
        return QStringLiteral("the plug-in folder cannot be read");
    return untrustedReason(st, QStringLiteral("the plug-in folder"));
}

QString fileReason(const QString &canonicalFolder, const QString &canonicalPath)
{
    if (canonicalPath.isEmpty())
        return QStringLiteral("the file cannot be resolved");
    if (QFileInfo(canonicalPath).absolutePath() != canonicalFolder)
        return QStringLiteral("the link leads out of the plug-in folder");
    struct stat st;
    if (::stat(QFile::encodeName(canonicalPath).constData(), &st) != 0)
        return QStringLiteral("the file cannot be read");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file");
    const QString untrusted = untrustedReason(st, QStringLiteral("the file"));
    if (!untrusted.isEmpty())
        return untrusted;
    return MXLibraryFile::truncationReason(canonicalPath);
}

} // namespace

MXModuleManager *MXModuleManager::instance()
{
    static MXModuleManager *manager = new MXModuleManager();
    return manager;
}

MXModuleManager::MXModuleManager(QObject *parent)
    : QObject(parent)
    , d_ptr(new MXModuleManagerPrivate(this))
{
}

MXModuleManager::~MXModuleManager()
{
    // The libraries stay loaded: their plug-in objects live on.
    qDeleteAll(d_ptr->loaded);
    delete d_ptr;
}

void MXModuleManager::loadPlugin(MXMainWindow *window, bool)
{
    scanFolder(MXGlobalManager::instance()->pluginPath(), window);
}

void MXModuleManager::scanFolder(const QString &folder, MXMainWindow *window)
{
    Q_D(MXModuleManager);
    QDir dir(folder);
    if (!dir.exists())
        return;
    const QString canonicalFolder = dir.canonicalPath();
    const QString folderProblem = folderReason(canonicalFolder);

    // Files only: no folders, no hidden entries; a FIFO or socket is not
    // listed, so nothing ever blocks on opening one.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (!QLibrary::isLibrary(path))
            continue;
        if (!folderProblem.isEmpty()) {
            reportNotLoaded(path, folderProblem);
            continue;
        }
        const QString canonicalPath = entry.canonicalFilePath();
        const QString problem = fileReason(canonicalFolder, canonicalPath);
        if (!problem.isEmpty()) {
            reportNotLoaded(path, problem);
            continue;
        }
        if (d->loaded.contains(canonicalPath))
            continue;
        d->loadLibrary(path, canonicalPath, window);
    }
}

void MXModuleManagerPrivate::loadLibrary(
    const QString &path, const QString &canonicalPath, MXMainWindow *window)
{
    // What was checked is what is loaded: the canonical file.
    auto *library = new QLibrary(canonicalPath);
    if (!library->load()) {
        reportNotLoaded(path, library->errorString());
        delete library;
        return;
    }
    auto entry = reinterpret_cast<MXLoadPluginFunction>(library->resolve("loadPlugin"));
    if (!entry) {
        // Kept loaded, and so not tried again on the next scan.
        reportNotLoaded(path, QStringLiteral("missing entry \"loadPlugin\""));
        loaded.insert(canonicalPath, library);
        return;
    }
    MXAbstractPlugin *plugin = entry(window);
    if (!plugin) {
        // Tried again on the next scan.
        reportNotLoaded(path, QStringLiteral("null answer of \"loadPlugin\""));
        library->unload();
        delete library;
        return;
    }
    loaded.insert(canonicalPath, library);
    plugins.append({path, plugin->version(), plugin});
}

QList<MXModuleManager::PluginInfo> MXModuleManager::getPluginList() const
{
    return d_ptr->plugins;
}

QString MXModuleManager::libraryProblem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the file does not exist");
    const QString folder = QDir(info.absolutePath()).canonicalPath();
    const QString folderProblem = folderReason(folder);
    if (!folderProblem.isEmpty())
        return folderProblem;
    return fileReason(folder, info.canonicalFilePath());
}
