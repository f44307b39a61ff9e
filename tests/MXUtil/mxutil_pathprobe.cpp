// Prints the folders of the global manager, one "key=value" per line.
// With the arguments "set PATH" it first stores PATH as the last
// file-dialog folder; with "log TEXT" it first writes TEXT with MXUtil_log.
#include "Log.h"
#include "MXGlobalManager.h"
#include "MXUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MXGlobalManager *gm = MXGlobalManager::instance();
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("set"))
        gm->setLastFileDialogPath(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("log"))
        MXUtil_log("%s", args.at(2).toUtf8().constData());

    QTextStream out(stdout);
    out << "programPath=" << gm->programPath() << '\n'
        << "resourcePath=" << gm->resourcePath() << '\n'
        << "configPath=" << gm->configPath() << '\n'
        << "configDataPath=" << gm->configDataPath() << '\n'
        << "recentFiles=" << gm->recentFiles("recentfiles.xml") << '\n'
        << "pluginPath=" << gm->pluginPath() << '\n'
        << "currentPath=" << QDir::currentPath() << '\n'
        << "lastFileDialogPath=" << gm->lastFileDialogPath() << '\n';
    out.flush();
    MXUtil_Uninitialize();
    return 0;
}
