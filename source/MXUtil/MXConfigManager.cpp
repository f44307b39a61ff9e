/*
 * Keeps the program's XML settings in one DOM tree and, separately, maintains the list of recently
 * used files. init() has to come first: it fixes the write path and takes the per-user file, or
 * the shipped one when that cannot be used. getConfig() hands out sections as handles into the
 * same tree, so changes made through them are written by configSave(). save() stands outside this
 * flow and reads, edits and writes the recent-files document by itself.
 */
#include "MXConfigManager.h"

#include "MXGlobalManager.h"
#include "MXUserFile.h"
#include "MXXmlFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

namespace {
const char kConfigFile[] = "config.xml";
const char kEmptyRecent[]
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><recent><files></files></recent>";

// The settings nest a few levels; the DOM reader recurses per level.
const int kMaxNesting = 32;

// The nesting check has to stand first: && stops there, so the recursive reader never gets text
// nested deeper than 32 levels.
bool parse(const QByteArray &bytes, QDomDocument *doc)
{
    return MXUserFile::nestingWithin(bytes, kMaxNesting) && doc->setContent(bytes, true);
}

// The shipped file in the program folder: a bounded read, never set aside.
bool parseShipped(const QString &path, QDomDocument *doc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return parse(file.read(MXUserFile::kMaxBytes), doc);
}

// The per-user file: read only as a regular file of bounded size; anything
// else (a pipe, a device, a file of many megabytes) is set aside.  A file
// that cannot be parsed is set aside too: the next save must not turn it
// into an empty document.  False leaves the shipped settings in use.
bool parseUser(const QString &path, QDomDocument *doc)
{
    QByteArray bytes;
    if (MXUserFile::readHead(path, MXUserFile::kMaxBytes, &bytes) != MXUserFile::Read::Whole)
        return false;
    if (parse(bytes, doc))
        return true;
    MXUserFile::setAside(path, QStringLiteral("MXConfigManager: %1 cannot be read").arg(path));
    return false;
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
    QDomDocument doc;
    // When neither file can be opened, doc is still null and adopt() stores a null root, which
    // getConfig() answers with nullptr.
    if (!parseUser(m_readPath, &doc)) {
        m_readPath = gm->config(kConfigFile);
        parseShipped(m_readPath, &doc);
    }
    m_readPath.replace('\\', '/');
    adopt(doc);
}

void MXConfigManager::adopt(const QDomDocument &doc)
{
    m_doc = doc;
    m_root = m_doc.documentElement();
    m_appSetNode = m_root.isNull() ? QDomNode() : m_root.firstChildElement("AppSet");
}

// A failed read keeps the settings in memory. After a successful one, an MXConfig handed out
// earlier still points into the old tree, so its changes no longer reach configSave().
void MXConfigManager::load()
{
    QDomDocument doc;
    const bool read = m_readPath == m_writePath ? parseUser(m_readPath, &doc)
                                                : parseShipped(m_readPath, &doc);
    if (read)
        adopt(doc);
}

bool MXConfigManager::configSave()
{
    // Before init() there is no write path; that counts as success, with nothing written.
    if (m_writePath.isEmpty())
        return true;
    MXGlobalManager *gm = MXGlobalManager::instance();
    QDir().mkpath(gm->configDataPath());
    return MXXmlFile::save(gm->configData(kConfigFile), m_doc);
}

void MXConfigManager::unload() { }

// The caller owns the returned object, which has no parent. nullptr means that the root is not
// "config" or has no such section.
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

// Puts path at the top of the list and drops its older entries: A, B, C becomes B, A, C when B is
// saved again.
bool MXConfigManager::save(QString path)
{
    const QString recentPath = MXGlobalManager::instance()->recentFiles("recentfiles.xml");
    QByteArray bytes;
    switch (MXUserFile::readHead(recentPath, MXUserFile::kMaxBytes, &bytes)) {
    case MXUserFile::Read::Whole:
        break;
    // Ends here so that an empty list does not replace a file that could not be read; the default
    // case starts a new list.
    case MXUserFile::Read::Failed:
        return false;
    default:
        bytes = kEmptyRecent;
    }

    QDomDocument doc;
    if (!parse(bytes, &doc))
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
        // Fetched before the removal, since a removed element has lost its siblings.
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

// A missing section, a missing key and an empty element all give an empty string, so a caller
// cannot tell them apart.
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
