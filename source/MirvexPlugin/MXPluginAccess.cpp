/*
 * Decides which pages and which file paths are accepted. Settings are read once into an access
 * object; each later question reduces its input to a canonical form and compares that with stored
 * canonical forms. Origins go through originOf on both sides, and chosen files through
 * resolvedPath on both sides. An empty result from either helper means refusal.
 */
#include "MXPluginAccess.h"

#include "Log.h"
#include "MXGlobalManager.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

MXPluginAccess MXPluginAccess::fromIni(const QString &iniPath)
{
    MXPluginAccess access;
    if (!QFileInfo(iniPath).isFile())
        return access;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Plugin"));
    // "a, b" reads as a list; one entry reads as a text.
    const QStringList entries = ini.value(QStringLiteral("origins")).toStringList();
    // A missing key gives an empty list, so the loop adds nothing and no origin matches.
    for (const QString &entry : entries) {
        const QString text = entry.trimmed();
        if (text.isEmpty())
            continue;
        const QString origin = originOf(text);
        // Only a bare origin counts; a path, query or user in the entry is a
        // mistake that would otherwise widen or narrow the list silently.
        const QUrl url(text);
        if (origin.isEmpty() || !url.userInfo().isEmpty() || !url.query().isEmpty()
            || (url.path() != QLatin1String("") && url.path() != QLatin1String("/"))) {
            MXLOG_INFO(QStringLiteral("[Plugin] origins: entry \"%1\" ignored").arg(text));
            continue;
        }
        access.m_origins.append(origin);
    }
    const QString folder = ini.value(QStringLiteral("folder")).toString().trimmed();
    if (!folder.isEmpty()) {
        const QFileInfo info(folder);
        // Stored canonical because isPathAllowed compares it as a text prefix with resolved paths.
        if (info.isAbsolute() && info.isDir())
            access.m_folder = info.canonicalFilePath();
        else
            MXLOG_INFO(QStringLiteral("[Plugin] folder: \"%1\" is not an absolute folder").arg(folder));
    }
    return access;
}

QString MXPluginAccess::programIniPath()
{
    return QDir(MXGlobalManager::instance()->programPath()).filePath(QStringLiteral("Config.ini"));
}

QString MXPluginAccess::originOf(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    int port = url.port();
    if ((scheme == QLatin1String("http") && port == 80) || (scheme == QLatin1String("https") && port == 443))
        port = -1;
    QString origin = scheme + QStringLiteral("://") + url.host().toLower();
    if (port >= 0)
        origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

bool MXPluginAccess::isOriginAllowed(const QString &pageAddress) const
{
    const QString origin = originOf(pageAddress);
    return !origin.isEmpty() && m_origins.contains(origin);
}

QString MXPluginAccess::resolvedPath(const QString &path)
{
    // No lexical clean-up first: "link/.." is where the link leads, then up,
    // which only the file system knows.
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // A link whose target is missing would be followed by the write.
    if (info.isSymLink())
        return QString();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    // For "/new.txt" the part before the slash is empty, so the root is named outright. With
    // "/a/link" leading to "/b", "/a/link/new.txt" becomes "/b/new.txt".
    const QString folder = QFileInfo(slash == 0 ? QStringLiteral("/") : path.left(slash)).canonicalFilePath();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(name);
}

void MXPluginAccess::rememberChosen(const QString &path)
{
    // Resolved as in isPathAllowed, so a new file picked for saving still matches once it has been
    // written.
    const QString resolved = resolvedPath(path);
    if (!resolved.isEmpty())
        m_chosen.insert(resolved);
}

bool MXPluginAccess::isPathAllowed(const QString &path) const
{
    const QString resolved = resolvedPath(path);
    if (resolved.isEmpty())
        return false;
    if (m_chosen.contains(resolved))
        return true;
    // The added slash keeps folder "/data/in" from matching "/data/input/a.txt"; the folder itself
    // does not match either.
    return !m_folder.isEmpty() && resolved.startsWith(m_folder + QLatin1Char('/'));
}
