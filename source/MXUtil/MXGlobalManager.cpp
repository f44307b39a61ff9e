#include "MXGlobalManager.h"

#include "Log.h"
#include "MXConfigManager.h"
#include "MXRecentFileManager.h"
#include "MXUserFile.h"
#include "MXUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <dlfcn.h>
#include <string.h>

namespace {
MXGlobalManager *_globalManager = nullptr;

const char kIniGroupKey[] = "Mirvex/lastFileDialogPath";
const char kIniFile[] = "Config.ini";
} // namespace

MXGlobalManager *MXGlobalManager::instance()
{
    if (!_globalManager)
        _globalManager = new MXGlobalManager();
    return _globalManager;
}

void MXGlobalManager::destroyInstance()
{
    delete _globalManager;
    _globalManager = nullptr;
}

bool MXGlobalManager::hasInstance()
{
    return _globalManager != nullptr;
}

// The suite runs either as a program, with the frame library beside the
// executable, or inside a browser that loaded the plug-in; in the second case
// the executable is the browser, and the suite's folder is the one that holds
// this utility library.
QString MXGlobalManager::findProgramFolder(QString *folderAsFound, bool *hosted)
{
    QString folder = QCoreApplication::applicationDirPath();
    *hosted = false;
    if (!QFile::exists(folder + "/MXFrame.so")) {
        Dl_info info;
        folder.clear();
        *hosted = true;
        if (dladdr(reinterpret_cast<void *>(&MXUtil_Initialize), &info) && info.dli_fname) {
            QString lib = QString::fromLocal8Bit(info.dli_fname);
            int slash = lib.lastIndexOf('/');
            if (slash >= 0)
                folder = lib.left(slash + 1);
        }
    }
    *folderAsFound = folder;
    return QString(folder).replace('\\', '/');
}

MXGlobalManager::MXGlobalManager()
    : QObject(nullptr)
{
    QString asFound;
    bool hosted = false;
    m_programPath = findProgramFolder(&asFound, &hosted);
    MXUtil_setLogFolder(m_programPath);
    // The program works from its own folder; a host process (a browser with
    // the plug-in) keeps its current directory, which is not ours to move.
    // Nothing of the suite leans on it: paths are made from programPath().
    if (!hosted)
        QDir::setCurrent(asFound);

    m_homePath = QStandardPaths::writableLocation(QStandardPaths::HomeLocation).replace('\\', '/');
    m_resourcePath = m_programPath + "/resources";
    m_configPath = m_programPath + "/config";
    m_configDataPath = m_homePath + "/.config/Mirvex/config";
    m_recentPath = m_homePath + "/.config/Mirvex/";

    m_recentFileManager = new MXRecentFileManager(this);
    m_configManager = new MXConfigManager(this);

    // QSettings reads the whole file and waits on a pipe: only a regular
    // file of settings' size reaches it.
    MXUserFile::vet(configData(kIniFile));
    QSettings ini(configData(kIniFile), QSettings::IniFormat);
    m_lastFileDialogPath = ini.value(kIniGroupKey).toString();

    MXLOG_DEBUG(QStringLiteral("programPath: %1").arg(m_programPath));
    MXLOG_DEBUG(QStringLiteral("resourcePath: %1").arg(m_resourcePath));
}

MXGlobalManager::~MXGlobalManager()
{
    forgetSignPassword();
    if (_globalManager == this)
        _globalManager = nullptr;
}

QString MXGlobalManager::resource(QString name) const
{
    return m_resourcePath + "/" + name;
}

QString MXGlobalManager::config(QString name) const
{
    return m_configPath + "/" + name;
}

QString MXGlobalManager::configData(QString name) const
{
    return m_configDataPath + "/" + name;
}

QString MXGlobalManager::recentFiles(QString name) const
{
    return m_recentPath + "/" + name;
}

QString MXGlobalManager::pluginPath() const
{
    return m_programPath + "/" + "plugins";
}

QString MXGlobalManager::lastFileDialogPath()
{
    return m_lastFileDialogPath;
}

void MXGlobalManager::setLastFileDialogPath(QString path)
{
    if (MXUserFile::vet(configData(kIniFile))) {
        QSettings ini(configData(kIniFile), QSettings::IniFormat);
        ini.setValue(kIniGroupKey, path);
        ini.sync();
    }
    m_lastFileDialogPath = path;
}

QString MXGlobalManager::lastWatermarkPicturePath()
{
    return m_lastWatermarkPicturePath;
}

void MXGlobalManager::setLastWatermarkPicturePath(QString path)
{
    m_lastWatermarkPicturePath = path;
}

QString MXGlobalManager::getSignPassworod()
{
    return m_signPassword;
}

void MXGlobalManager::setSignPassworod(QString password)
{
    wipeText(m_signPassword);
    // A buffer of our own, so that wiping the caller's text leaves ours and
    // wiping ours reaches no text the caller reuses for something else.
    m_signPassword = QString(password.constData(), password.size());
}

void MXGlobalManager::forgetSignPassword()
{
    wipeText(m_signPassword);
}

void MXGlobalManager::wipeText(QString &text)
{
    QString::DataPtr &d = text.data_ptr();
    if (d && d->alloc != 0 && !d->ref.isStatic() && d->size > 0)
        explicit_bzero(d->data(), size_t(d->size) * sizeof(QChar));
    text.clear();
}

void MXGlobalManager::createFile(QString dir, QString fileName)
{
    const QString previous = QDir::currentPath();
    if (!QDir(dir).exists())
        QDir().mkpath(dir);
    QDir::setCurrent(dir);
    if (!QFile::exists(fileName)) {
        QFile file(fileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text))
            file.close();
    }
    QDir::setCurrent(previous);
}
