#ifndef MXPLUGINACCESS_H
#define MXPLUGINACCESS_H

#include <QSet>
#include <QString>
#include <QStringList>

// What a web page may make the browser plug-in do, from the "[Plugin]"
// group of the installation's Config.ini:
//   origins  the pages that may load the plug-in, exact "scheme://host[:port]"
//            entries; none listed, no page may;
//   folder   the folder below which a page may name files to read or write.
// Besides that folder a page may name the files that the user picked in the
// plug-in's own file dialogs since it was loaded.  Paths are compared after
// links and "..": a link inside the folder that leads out of it does not
// count as inside.
class MXPluginAccess
{
public:
    MXPluginAccess() = default;

    // The "[Plugin]" group of an INI file; a missing file allows nothing.
    static MXPluginAccess fromIni(const QString &iniPath);
    // The installation's Config.ini, in the program folder.
    static QString programIniPath();

    QStringList origins() const { return m_origins; }
    QString folder() const { return m_folder; }

    // "scheme://host[:port]" of an address, the port left out when it is
    // the scheme's default; empty when the address has no host.
    static QString originOf(const QString &address);
    bool isOriginAllowed(const QString &pageAddress) const;

    // The path as it would be reached on disk (links and ".." resolved; for
    // a file that does not exist yet, its folder resolved); empty when it
    // cannot be reached or is a dangling link.
    static QString resolvedPath(const QString &path);
    void rememberChosen(const QString &path);
    bool isPathAllowed(const QString &path) const;

private:
    QStringList m_origins;
    QString m_folder; // resolved; empty: no folder
    QSet<QString> m_chosen;
};

#endif // MXPLUGINACCESS_H
