// A theme of the controls' tests.  The theme manager only loads themes from
// the program folder's resources/theme/, so a test writes its own theme
// there, named after the test process so that parallel runs do not meet,
// and removes it at the end.  The shipped default theme's pictures (and,
// when asked, its style sheets) are copied in, so that only the values of
// theme.xml differ from what the suite ships.
#ifndef CTRLTHEME_H
#define CTRLTHEME_H

#include "MXGlobalManager.h"
#include "MXThemeManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

namespace CtrlTest {

// Title-bar values chosen so that every band differs: a 60-pixel bar whose
// title band is 28 high, 6 reserved rows while the title is hidden, and the
// tab layout w = 100, m = 40, s = 5 with the tab area starting at x = 70
// and the add button 30 wide, 6 to the right of the tabs (A = W - 106).
inline QByteArray titleBarThemeXml()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Theme>
  <Global><Font><Name>Noto Sans CJK SC</Name><Size>12</Size></Font></Global>
  <MXTitleBar>
    <Height>60</Height>
    <Background><LinearGradient><Color1>#204080</Color1><Color2>#204080</Color2></LinearGradient></Background>
    <Title><Font><Size>12</Size></Font><TextColor>#FFFFFF</TextColor><ReservedHeight>6</ReservedHeight></Title>
    <TabBar>
      <Top>28</Top>
      <Font><Size>12</Size></Font>
      <HomeButton>
        <Width>60</Width><OffsetX>4</OffsetX><OffsetY>0</OffsetY>
        <Background>#1E4380</Background><Hover><Background>#3A6BB5</Background></Hover>
        <Text><TextColor>#FFFFFF</TextColor></Text>
      </HomeButton>
      <Tabs>
        <OffsetX>70</OffsetX><OffsetY>0</OffsetY><Space>5</Space>
        <MoveButton><Space>20</Space></MoveButton>
        <AddButton><OffsetX>6</OffsetX><Space>30</Space></AddButton>
        <Tab>
          <Width>100</Width><MinWidth>40</MinWidth><Rounded>false</Rounded>
          <Background>#C0C0C0</Background>
          <ActivedTab><Background>#F0F0F0</Background></ActivedTab>
        </Tab>
      </Tabs>
    </TabBar>
  </MXTitleBar>
</Theme>
)";
}

class Theme
{
public:
    Theme() = default;
    Theme(const Theme &) = delete;
    Theme &operator=(const Theme &) = delete;
    ~Theme()
    {
        if (!m_folder.isEmpty())
            QDir(m_folder).removeRecursively();
    }

    enum class StyleSheets { Copied, Absent };

    // Writes the theme and makes it current; false when that fails.
    bool activate(const QString &tag, const QByteArray &xml, StyleSheets sheets = StyleSheets::Copied)
    {
        m_name = QStringLiteral("tst-ctrl-%1-%2").arg(QCoreApplication::applicationPid()).arg(tag);
        MXGlobalManager *global = MXGlobalManager::instance();
        m_folder = global->resource("theme/" + m_name);
        const QString shipped = global->resource("theme/default");
        if (!QDir().mkpath(m_folder))
            return false;
        QDirIterator it(shipped, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString relative = QDir(shipped).relativeFilePath(source);
            if (relative == QLatin1String("theme.xml"))
                continue;
            if (sheets == StyleSheets::Absent && relative.endsWith(QLatin1String(".qss")))
                continue;
            const QString target = m_folder + '/' + relative;
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::remove(target);
            if (!QFile::copy(source, target))
                return false;
        }
        QFile file(m_folder + "/theme.xml");
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
            return false;
        file.close();
        return MXThemeManager::instance()->setTheme(m_name);
    }

    QString folder() const { return m_folder; }

private:
    QString m_name;
    QString m_folder;
};

} // namespace CtrlTest

#endif // CTRLTHEME_H
