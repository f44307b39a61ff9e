#ifndef MXUPDATECONFIG_H
#define MXUPDATECONFIG_H

#include "MXFrame_global.h"

#include <QString>
#include <QVariant>

class QSettings;

// The installation's own settings of the online update: the INI file
// "Config.ini" in the program folder, group "URL".  Keys are addressed as
// "/group/key".  The class has another name than MXUtil's MXConfig, which
// reads the per-user configuration.
class MXFRAME_EXPORT MXUpdateConfig
{
public:
    // An empty path means the program folder's "Config.ini".
    explicit MXUpdateConfig(const QString &path = QString());
    virtual ~MXUpdateConfig();

    QString path() const { return m_path; }
    // The value at "/group/key"; an invalid variant when absent.
    QVariant Get(const QString &group, const QString &key) const;
    void Set(const QString &group, const QString &key, const QVariant &value);

    // The program folder's "Config.ini".
    static QString defaultPath();
    // Whether the installation is of the professional edition ("edition"
    // is "professional"); any other value is the personal edition.
    bool isProfessional() const;
    // Name prefix of the product list on the server: "ZY_" for the
    // professional, "GR_" for the personal edition.
    QString editionPrefix() const;
    // The update server's base address: the edition's address when
    // "enable" is 0, absent or not a number; `current` otherwise.
    QString baseUrl(const QString &current) const;

private:
    QString m_path;
    QSettings *m_settings = nullptr;

    MXUpdateConfig(const MXUpdateConfig &) = delete;
    MXUpdateConfig &operator=(const MXUpdateConfig &) = delete;
};

#endif // MXUPDATECONFIG_H
