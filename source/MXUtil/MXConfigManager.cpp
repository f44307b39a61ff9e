#include "MXConfigManager.h"

#include "Log.h"
#include "MXGlobalManager.h"
#include "MXXmlFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

namespace {
const char kConfigFile[] = "config.xml";
const char kEmptyRecent[]
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><recent><files></files></recent>";

// Settings take a few kilobytes; a file far beyond that is not a settings
// file, and reading it whole would hold up the start for a long time.
const qint64 kMaxConfigBytes = 4 << 20;

void warn(const QString &message)
{
    // The event log is switched on only after the settings are read, so the
    // line also goes to the terminal.
    qWarning("%s", qPrintable(message));
    MXLOG_WARN(message);
}

bool parseFile(const QString &path, QDomDocument *doc, bool *opened)
{
    QFile file(path);
    *opened = file.open(QIODevice::ReadOnly);
    if (!*opened)
        return false;
    // The size a file claims is not trusted: at most one byte more than the
    // limit is read.
    const QByteArray bytes = file.read(kMaxConfigBytes + 1);
    file.close();
    if (bytes.size() > kMaxConfigBytes) {
        warn(QStringLiteral("MXConfigManager: %1 is larger than %2 bytes; not read")
                 .arg(path)
                 .arg(kMaxConfigBytes));
        return false;
    }
    return doc->setContent(bytes, true);
}
} // namespace

MXConfigManager::MXConfigManager(QObject *parent)
    : QObject(parent)
{
}

MXConfigManager::~MXConfigManager()
{
    unload();
}

void MXConfigManager::init()
{
    MXGlobalManager *gm = MXGlobalManager::instance();
    m_writePath = gm->configData(kConfigFile);
    m_readPath = m_writePath;

    if (QFile::exists(m_readPath)) {
        QDomDocument probe;
        bool opened = false;
        if (!parseFile(m_readPath, &probe, &opened)) {
            // A damaged (or oversized) per-user file must not turn into an
            // empty document on the next save: keep it aside for the user,
            // next to any earlier backup, and run on the shipped defaults
            // until settings are saved again.
            if (opened) {
                const QString backup = MXXmlFile::keepAside(m_readPath);
                warn(QStringLiteral("MXConfigManager: %1 cannot be read; kept as %2, shipped "
                                    "settings in use")
                         .arg(m_readPath, backup.isEmpty() ? QStringLiteral("(not moved)") : backup));
            }
            m_readPath = gm->config(kConfigFile);
        }
    } else {
        m_readPath = gm->config(kConfigFile);
    }
    m_readPath.replace('\\', '/');
    load();
}

bool MXConfigManager::loadFrom(const QString &path)
{
    QDomDocument doc;
    bool opened = false;
    if (!parseFile(path, &doc, &opened))
        return false;
    m_doc = doc;
    m_root = m_doc.documentElement();
    if (!m_root.isNull())
        m_appSetNode = m_root.firstChildElement("AppSet");
    return true;
}

void MXConfigManager::load()
{
    loadFrom(m_readPath);
}

bool MXConfigManager::configSave()
{
    if (m_writePath.isEmpty())
        return true;
    MXGlobalManager *gm = MXGlobalManager::instance();
    QDir().mkpath(gm->configDataPath());
    return MXXmlFile::save(gm->configData(kConfigFile), m_doc);
}

void MXConfigManager::unload() { }

MXConfig *MXConfigManager::getConfig(QString name)
{
    if (m_root.isNull() || m_root.tagName() != QLatin1String("config"))
        return nullptr;
    QDomElement section = m_root.firstChildElement(name);
    if (section.isNull())
        return nullptr;
    MXConfig *config = new MXConfig();
    config->setConfigNode(section);
    return config;
}

bool MXConfigManager::save(QString path)
{
    const QString recentPath = MXGlobalManager::instance()->recentFiles("recentfiles.xml");
    QByteArray bytes;
    QFile in(recentPath);
    if (in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bytes = in.readAll();
        in.close();
    } else {
        bytes = kEmptyRecent;
    }

    QDomDocument doc;
    if (!doc.setContent(bytes, true))
        return false;
    QDomElement root = doc.documentElement();
    if (root.isNull() || root.tagName() != QLatin1String("recent"))
        return false;
    QDomElement files = root.firstChildElement("files");
    if (files.isNull())
        return false;

    const QString pathAttr = tr("pathname");
    const QString dateAttr = tr("date");
    QDomElement entry = files.firstChildElement("file");
    while (!entry.isNull()) {
        QDomElement next = entry.nextSiblingElement("file");
        if (entry.attribute(pathAttr) == path)
            files.removeChild(entry);
        entry = next;
    }

    QDomElement added = doc.createElement("file");
    added.setAttribute(pathAttr, path);
    added.setAttribute(
        dateAttr, QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    QDomElement first = files.firstChildElement();
    if (first.isNull())
        files.appendChild(added);
    else
        files.insertBefore(added, first);

    QDir().mkpath(MXGlobalManager::instance()->recentPath());
    return MXXmlFile::save(recentPath, doc);
}

MXConfig::MXConfig(QObject *parent)
    : QObject(parent)
{
}

void MXConfig::setConfigNode(QDomElement node)
{
    m_node = node;
}

QString MXConfig::getStrValueByKey(QString key)
{
    if (m_node.isNull())
        return QString("");
    QDomElement child = m_node.firstChildElement(key);
    return child.isNull() ? QString("") : child.text();
}

void MXConfig::setStrValueByKey(QString key, QString value)
{
    if (!m_node.isNull())
        m_node.setAttribute(key, value);
}
