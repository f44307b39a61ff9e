#ifndef MXCONFIGMANAGER_H
#define MXCONFIGMANAGER_H

#include "MXUtil_global.h"

#include <QDomDocument>
#include <QDomElement>
#include <QObject>

class MXConfig;

// The configuration document "config.xml": read from the per-user folder when
// the user has one, from the shipped "config" folder otherwise, and always
// written to the per-user folder.
class MXUTIL_EXPORT MXConfigManager : public QObject
{
    Q_OBJECT
public:
    explicit MXConfigManager(QObject *parent = nullptr);
    ~MXConfigManager() override;

    void init();
    void load();
    bool configSave();
    void unload();
    MXConfig *getConfig(QString name);
    // Puts a path at the top of the recent-file document on disk.
    bool save(QString path);

    QString readPath() const { return m_readPath; }
    QString writePath() const { return m_writePath; }
    QDomDocument document() const { return m_doc; }

    // The settings read and edit this section in place; edits are written
    // by configSave().
    QDomNode m_appSetNode;

private:
    void adopt(const QDomDocument &doc);

    QString m_readPath;
    QString m_writePath;
    QDomElement m_root;
    QDomDocument m_doc;
};

// Accessor for one section of the configuration document.
class MXUTIL_EXPORT MXConfig : public QObject
{
    Q_OBJECT
public:
    explicit MXConfig(QObject *parent = nullptr);

    void setConfigNode(QDomElement node);
    QString getStrValueByKey(QString key);
    void setStrValueByKey(QString key, QString value);

private:
    QString m_text;
    QDomElement m_node;
};

#endif // MXCONFIGMANAGER_H
