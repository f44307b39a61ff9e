// A plug-in library for the shell's tests, built in four variants chosen by
// TEST_PLUGIN_VARIANT:
//   1 "page":    a plug-in with a page for the home page's function area
//   2 "plain":   a plug-in without a page and without an icon
//   3 "null":    an entry that declines (answers null)
//   4 "noentry": a library without the entry "loadPlugin"
// The plug-in object counts the entry's calls and its button's clicks in
// the properties "entryCalls" and "clicks", and keeps the main window it was
// given in "host".

#include "MXAbstractPlugin.h"

#include <QLabel>
#include <QPointer>
#include <QVariant>

#include <cstdio>

namespace {

class TestPlugin : public MXAbstractPlugin
{
public:
    QString icon() override
    {
        return TEST_PLUGIN_VARIANT == 1 ? QStringLiteral("home/doc.png") : QString();
    }
    QString text() override
    {
        return TEST_PLUGIN_VARIANT == 1 ? QStringLiteral("页面插件") : QStringLiteral("简单插件");
    }
    QWidget *funcArea() override
    {
        if (TEST_PLUGIN_VARIANT != 1)
            return nullptr;
        // The home page owns the page once it has it.
        if (!m_page) {
            m_page = new QLabel(QStringLiteral("test plug-in page"));
            m_page->setObjectName(QStringLiteral("testPluginPage"));
        }
        return m_page;
    }
    QString version() override
    {
        return TEST_PLUGIN_VARIANT == 1 ? QStringLiteral("2.0") : QStringLiteral("1.0");
    }
    void funcBtnClicked() override
    {
        setProperty("clicks", property("clicks").toInt() + 1);
        std::printf("test plug-in %s: clicked\n", qPrintable(text()));
        std::fflush(stdout);
    }

private:
    QPointer<QWidget> m_page;
};

// One object per loaded copy of the library, reachable while it is loaded.
[[maybe_unused]] TestPlugin *g_plugin = nullptr;

} // namespace

#if TEST_PLUGIN_VARIANT == 4
extern "C" Q_DECL_EXPORT int notThePluginEntry()
{
    return 4;
}
#else
extern "C" Q_DECL_EXPORT MXAbstractPlugin *loadPlugin(MXMainWindow *window)
{
    if (TEST_PLUGIN_VARIANT == 3)
        return nullptr;
    if (!g_plugin)
        g_plugin = new TestPlugin;
    g_plugin->setProperty("host", QVariant::fromValue(static_cast<void *>(window)));
    g_plugin->setProperty("entryCalls", g_plugin->property("entryCalls").toInt() + 1);
    return g_plugin;
}
#endif
