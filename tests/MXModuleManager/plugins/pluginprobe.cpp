// Loads the plug-ins of its program folder as the home page does and prints
// the folder and every loaded plug-in, one "key=value" per line.

#include "MXAbstractPlugin.h"
#include "MXGlobalManager.h"
#include "MXModuleManager.h"
#include "MXUtil.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MXModuleManager::instance()->loadPlugin(nullptr, false);
    QTextStream out(stdout);
    out << "pluginPath=" << MXGlobalManager::instance()->pluginPath() << '\n';
    for (const MXModuleManager::PluginInfo &info : MXModuleManager::instance()->getPluginList())
        out << "plugin=" << info.fileName << '\n';
    out.flush();
    MXUtil_Uninitialize();
    return 0;
}
