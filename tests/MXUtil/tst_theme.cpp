// Theme values by dotted key, theme switching and the shipped default theme.

#include "MXFontFamily.h"
#include "MXGlobalManager.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Shared by the lookup tests and, as the "good" theme, by the manager tests. Element order
// matters: MXTitleBar must stay the first top element and Height its first child, because the rows
// with empty key parts expect 30 from there. Other.Height holds 7 so that a lookup landing in the
// wrong group shows.
const char kFixtureXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Theme>
  <MXTitleBar>
    <Height>30</Height>
    <Background><Color>#00ff7F</Color></Background>
    <TabBar><Tabs><Tab><Width>120</Width></Tab></Tabs></TabBar>
  </MXTitleBar>
  <Other><Height>7</Height></Other>
  <Global>
    <Name>黑体</Name>
    <Text>a<b>b</b>c</Text>
    <Int>
      <Plain>12</Plain><Negative>-5</Negative><Suffix>12px</Suffix><Empty></Empty>
      <Word>abc</Word>
    </Int>
    <Flag>
      <Lower>true</Lower><Upper>TRUE</Upper><Initial>True</Initial>
      <One>1</One><Yes>yes</Yes>
    </Flag>
    <Color>
      <Mixed>#00ff7F</Mixed><Upper>#12AB9C</Upper><NoHash>00ff7F</NoHash>
      <Long>#00ff7F00</Long><Short>#0f7</Short><BadPair>#zz8000</BadPair>
    </Color>
  </Global>
</Theme>
)";

// True only if every byte was accepted. Empty bytes still create an empty file, since 0 written
// equals size 0; the empty theme cases rely on that.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing folders, so the parents are made first. If that fails, the
    // open below fails and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// QtTest runs the private slots in declared order: initTestCase once, init before every test
// function or data row, cleanupTestCase at the end. A slot ending in _data fills the table for the
// slot of the same name. Tests that set a theme finish with MXUtil_Uninitialize, so that the next
// one starts without a current theme.
class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void findByKey_data();
    void findByKey();
    void findIntScalesForDisplay_data();
    void findIntScalesForDisplay();
    void findBool_data();
    void findBool();
    void findColor_data();
    void findColor();
    void unloadedThemeAnswersNothing_data();
    void unloadedThemeAnswersNothing();
    void resourceIsThemeRelative();

    void setThemeFailuresKeepCurrentTheme_data();
    void setThemeFailuresKeepCurrentTheme();
    void setThemeSwitchKeepsOldThemesAlive();
    void shippedDefaultThemeLoads();
    void themeFontResolvesToInstalledChineseFont();
    void preparedFontFamiliesAnswerAsUnprepared();
    void createObjectHandsOutThemeManager();

private:
    QString themeFolder(const QString &name) const;
    QString fixturePath() const { return m_tmp.filePath("fixture/theme.xml"); }

    // Serves as HOME and holds the single-file fixtures; QTemporaryDir deletes it when the test
    // object goes.
    QTemporaryDir m_tmp;
    QString m_prefix;
    // Folders made outside m_tmp, in the resource folder, which cleanupTestCase has to remove
    // itself.
    QStringList m_createdThemes;
};

void TestTheme::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // Set before the first use of the global manager in this function, so a path taken from HOME
    // leads into the temporary folder.
    qputenv("HOME", m_tmp.path().toLocal8Bit());
    QVERIFY(writeFile(fixturePath(), kFixtureXml));

    // Test themes live beside the shipped one, named after this process so
    // that parallel runs do not meet.
    m_prefix = QStringLiteral("tst-theme-%1-").arg(QCoreApplication::applicationPid());
    // One loadable theme, a second with a different height (44 against 30) so that an answer tells
    // which theme gave it, and three that must fail to load: a well-formed file with another root,
    // a file cut off inside a closing tag, and an empty one.
    const struct
    {
        const char *name;
        QByteArray xml;
    } themes[] = {
        {"good", kFixtureXml},
        {"other", "<Theme><MXTitleBar><Height>44</Height></MXTitleBar></Theme>"},
        {"wrongroot", "<Skin><MXTitleBar><Height>44</Height></MXTitleBar></Skin>"},
        {"broken", "<Theme><MXTitleBar><Height>44</Height></MXTitle"},
        {"emptyfile", ""},
    };
    for (const auto &theme : themes) {
        const QString name = m_prefix + theme.name;
        QVERIFY(writeFile(themeFolder(name) + "/theme.xml", theme.xml));
        m_createdThemes << name;
    }
    // A theme folder without its theme.xml.
    QVERIFY(QDir().mkpath(themeFolder(m_prefix + "nofile")));
    m_createdThemes << m_prefix + "nofile";
    // themeFolder has already brought up the global manager; it is dropped here so that the tests
    // start from a new state.
    MXUtil_Uninitialize();
}

void TestTheme::cleanupTestCase()
{
    MXUtil_setScaleDpi(0);
    // themeFolder goes through the global manager, so the folders are removed before the final
    // MXUtil_Uninitialize.
    for (const QString &name : qAsConst(m_createdThemes))
        QDir(themeFolder(name)).removeRecursively();
    MXUtil_Uninitialize();
}

// Every row starts at 96 dpi, where findInt gives the number as written, so a density set by an
// earlier row cannot leak into the next.
void TestTheme::init()
{
    MXUtil_setScaleDpi(96);
}

QString TestTheme::themeFolder(const QString &name) const
{
    return MXGlobalManager::instance()->resource("theme/" + name);
}

void TestTheme::findByKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("two levels") << "MXTitleBar.Height"
                                << "30";
    QTest::newRow("deep") << "MXTitleBar.TabBar.Tabs.Tab.Width"
                          << "120";
    // The text of an element includes that of its children in document order: "a", then "b" from
    // the inner element, then "c".
    QTest::newRow("element with children gives its joined text") << "Global.Text"
                                                                 << "abc";
    QTest::newRow("chinese text") << "Global.Name"
                                  << "黑体";
    QTest::newRow("missing leaf") << "MXTitleBar.Width"
                                  << "";
    QTest::newRow("missing top") << "MXRibbonBar.Height"
                                 << "";
    // No key at all gives nothing, unlike the key "." below, which has two empty parts.
    QTest::newRow("empty key") << ""
                               << "";
    QTest::newRow("case matters") << "mxtitlebar.height"
                                  << "";
    // An empty part takes the first child element of any name.
    QTest::newRow("empty middle part") << "MXTitleBar..Color"
                                       << "";
    // Background is found by name, then the empty last part takes its first child, Color. In the
    // row above, the empty part takes Height, the first child of MXTitleBar; Height has no Color,
    // and the search does not go back to try Background.
    QTest::newRow("trailing empty part below a group") << "MXTitleBar.Background."
                                                       << "#00ff7F";
    QTest::newRow("leading empty part takes first top element") << ".Height"
                                                                << "30";
    QTest::newRow("trailing empty part takes first child") << "MXTitleBar."
                                                           << "30";
    // The empty part stands for Tabs, the first child of TabBar; Tab and Width are then found by
    // name.
    QTest::newRow("empty part inside a deep key") << "MXTitleBar.TabBar..Tab.Width"
                                                  << "120";
    // Two empty parts: the first takes MXTitleBar, the second its first child Height, hence 30.
    QTest::newRow("only a dot") << "."
                                << "30";
}

void TestTheme::findByKey()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    // A new theme for each row, so the first find has to search the document and only the second
    // can come from a kept answer.
    MXTheme theme;
    QVERIFY(theme.load(fixturePath()));
    QCOMPARE(theme.find(key), text);
    // Answers are kept; the second read must give the same text.
    QCOMPARE(theme.find(key), text);
}

// The expected value is number * dpi / 96 with the fraction dropped towards zero: 30 * 120 / 96 =
// 37.5 gives 37, and -5 * 120 / 96 = -6.25 gives -6. Text that is not wholly a number gives 0.
void TestTheme::findIntScalesForDisplay_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("value");

    QTest::newRow("96 dpi") << "MXTitleBar.Height" << 96 << 30;
    QTest::newRow("120 dpi") << "MXTitleBar.Height" << 120 << 37;
    QTest::newRow("192 dpi") << "MXTitleBar.Height" << 192 << 60;
    QTest::newRow("plain 144 dpi") << "Global.Int.Plain" << 144 << 18;
    QTest::newRow("negative 120 dpi") << "Global.Int.Negative" << 120 << -6;
    // The leading digits are not taken: "12px" is 0, not 12, even at 96 dpi where nothing is
    // scaled.
    QTest::newRow("number with unit") << "Global.Int.Suffix" << 96 << 0;
    QTest::newRow("word") << "Global.Int.Word" << 192 << 0;
    QTest::newRow("empty element") << "Global.Int.Empty" << 192 << 0;
    QTest::newRow("missing key") << "Global.Int.Missing" << 192 << 0;
}

void TestTheme::findIntScalesForDisplay()
{
    QFETCH(QString, key);
    QFETCH(int, dpi);
    QFETCH(int, value);
    MXTheme theme;
    QVERIFY(theme.load(fixturePath()));
    // Read once at another density first: the cached text must not freeze
    // the scaled value.
    MXUtil_setScaleDpi(dpi == 96 ? 192 : 96);
    // The result is dropped on purpose; the call only gets the text kept. In the 120 dpi row this
    // read happens at 96 dpi and would give 30, while the read checked below must give 37.
    theme.findInt(key);
    MXUtil_setScaleDpi(dpi);
    QCOMPARE(theme.findInt(key), value);
}

// Only the word "true", in any case, counts as true; other text and a missing key both read as
// false.
void TestTheme::findBool_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("value");
    QTest::newRow("lower") << "Global.Flag.Lower" << true;
    QTest::newRow("capitals") << "Global.Flag.Upper" << true;
    QTest::newRow("capital initial") << "Global.Flag.Initial" << true;
    QTest::newRow("one") << "Global.Flag.One" << false;
    QTest::newRow("yes") << "Global.Flag.Yes" << false;
    QTest::newRow("missing") << "Global.Flag.Missing" << false;
}

void TestTheme::findBool()
{
    QFETCH(QString, key);
    QFETCH(bool, value);
    MXTheme theme;
    QVERIFY(theme.load(fixturePath()));
    QCOMPARE(theme.findBool(key), value);
}

// A colour is "#" and exactly six hex digits, in either case. Any other shape, and a missing key,
// gives opaque black.
void TestTheme::findColor_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QColor>("color");
    const QColor black(0, 0, 0, 255);
    QTest::newRow("mixed case digits") << "Global.Color.Mixed" << QColor(0, 255, 127, 255);
    QTest::newRow("upper case digits") << "Global.Color.Upper" << QColor(0x12, 0xab, 0x9c, 255);
    QTest::newRow("no hash") << "Global.Color.NoHash" << black;
    QTest::newRow("eight digits") << "Global.Color.Long" << black;
    QTest::newRow("three digits") << "Global.Color.Short" << black;
    // The shape is right, so each pair is read by itself: "zz" fails and becomes 0, "80" is 128
    // and "00" is 0. The whole colour does not fall back to black.
    QTest::newRow("bad pair reads 0") << "Global.Color.BadPair" << QColor(0, 0x80, 0, 255);
    QTest::newRow("missing") << "Global.Color.Missing" << black;
}

void TestTheme::findColor()
{
    QFETCH(QString, key);
    QFETCH(QColor, color);
    MXTheme theme;
    QVERIFY(theme.load(fixturePath()));
    const QColor found = theme.findColor(key);
    // Compares the four 8-bit channels, alpha included, so opaque black differs from a transparent
    // or invalid result only where a channel differs.
    QCOMPARE(found.rgba(), color.rgba());
}

void TestTheme::unloadedThemeAnswersNothing_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("wrong root") << QByteArray(
        "<Skin><MXTitleBar><Height>3</Height></MXTitleBar></Skin>");
    QTest::newRow("not well-formed") << QByteArray("<Theme><MXTitleBar><Height>3</Height>");
    QTest::newRow("empty file") << QByteArray();
    // A marker, not file content: the test writes no file for this row.
    QTest::newRow("missing file") << QByteArray("(none)");
}

void TestTheme::unloadedThemeAnswersNothing()
{
    QFETCH(QByteArray, xml);
    const QString path = m_tmp.filePath("unloaded.xml");
    // All rows use the same path; a file left by an earlier row would otherwise be found by the
    // "missing file" row.
    QFile::remove(path);
    if (xml != "(none)")
        QVERIFY(writeFile(path, xml));
    MXTheme theme;
    QVERIFY(!theme.load(path));
    // The rows with XML contain a height of 3, so an empty answer shows that nothing of a rejected
    // file is kept.
    QCOMPARE(theme.find("MXTitleBar.Height"), QString());
    QCOMPARE(theme.findInt("MXTitleBar.Height"), 0);
    QCOMPARE(theme.findColor("MXTitleBar.Height").rgba(), QColor(Qt::black).rgba());
}

void TestTheme::resourceIsThemeRelative()
{
    MXTheme theme;
    theme.setThemePath("/opt/mirvex/resources/theme/default");
    QCOMPARE(theme.resource("dialog/dialog.qss"),
        QStringLiteral("/opt/mirvex/resources/theme/default/dialog/dialog.qss"));
    // The separator is added even for an empty name, so the answer ends in a slash.
    QCOMPARE(theme.resource(""), QStringLiteral("/opt/mirvex/resources/theme/default/"));
}

void TestTheme::setThemeFailuresKeepCurrentTheme_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("no such folder") << "absent";
    QTest::newRow("folder without theme.xml") << "nofile";
    QTest::newRow("root is not Theme") << "wrongroot";
    QTest::newRow("not well-formed") << "broken";
    QTest::newRow("empty theme.xml") << "emptyfile";
}

void TestTheme::setThemeFailuresKeepCurrentTheme()
{
    QFETCH(QString, suffix);
    MXThemeManager *manager = MXThemeManager::instance();
    QVERIFY(manager->setTheme(m_prefix + "good"));
    MXTheme *before = manager->theme();
    QVERIFY(before);

    QVERIFY(!manager->setTheme(m_prefix + suffix));
    // The same pointer, not merely an equal theme: a failed switch must leave the current object
    // in place, as callers may hold it.
    QCOMPARE(manager->theme(), before);
    QCOMPARE(manager->theme()->find("MXTitleBar.Height"), QStringLiteral("30"));
    // The name that failed did not become current: asking for the good
    // theme again loads nothing and still answers true.
    QVERIFY(manager->setTheme(m_prefix + "good"));
    QCOMPARE(manager->theme(), before);
    MXUtil_Uninitialize();
}

void TestTheme::setThemeSwitchKeepsOldThemesAlive()
{
    MXThemeManager *manager = MXThemeManager::instance();
    // Needs a start without a current theme, which is why the earlier tests end with
    // MXUtil_Uninitialize.
    QCOMPARE(manager->theme(), nullptr);
    QVERIFY(!manager->setTheme(""));
    QVERIFY(!manager->setTheme(m_prefix + "absent"));
    QCOMPARE(manager->theme(), nullptr);

    QVERIFY(manager->setTheme(m_prefix + "good"));
    MXTheme *first = manager->theme();
    QCOMPARE(first->resource("x.png"),
        MXGlobalManager::instance()->resource("theme/" + m_prefix + "good/x.png"));

    QVERIFY(manager->setTheme(m_prefix + "other"));
    MXTheme *second = manager->theme();
    // The first theme is still alive, so its address cannot have been reused and different
    // pointers do mean different objects.
    QVERIFY(second != first);
    QCOMPARE(second->findInt("MXTitleBar.Height"), 44);
    // The replaced theme is still alive and answers as before.
    QCOMPARE(first->findInt("MXTitleBar.Height"), 30);
    // As a child of the manager, a replaced theme is deleted with the manager at the latest, by
    // Qt's parent ownership.
    QCOMPARE(first->parent(), manager);

    // Same name again: nothing is reloaded.
    QVERIFY(manager->setTheme(m_prefix + "other"));
    QCOMPARE(manager->theme(), second);
    // One child for "good" and one for "other"; a reload on the repeated name would make three.
    QCOMPARE(manager->findChildren<MXTheme *>().size(), 2);

    // Going back loads a fresh object for the first name.
    QVERIFY(manager->setTheme(m_prefix + "good"));
    QVERIFY(manager->theme() != second);
    QCOMPARE(manager->theme()->findInt("MXTitleBar.Height"), 30);

    // The pointers taken above must not be used past this point; the next line asks for the
    // instance again and finds no theme set.
    MXUtil_Uninitialize();
    QVERIFY(MXThemeManager::instance()->theme() == nullptr);
    MXUtil_Uninitialize();
}

void TestTheme::shippedDefaultThemeLoads()
{
    const QString shipped = MXGlobalManager::instance()->resource("theme/default/theme.xml");
    if (!QFile::exists(shipped))
        QFAIL(qPrintable("the build did not copy the shipped theme to " + shipped));

    MXThemeManager *manager = MXThemeManager::instance();
    QVERIFY(manager->setTheme("default"));
    MXTheme *theme = manager->theme();
    QVERIFY(theme);
    // findInt answers 0 for a missing or unreadable key, so a positive value shows that the key is
    // there.
    QVERIFY(theme->findInt("MXTitleBar.Height") > 0);
    QVERIFY(theme->findInt("MXRibbonBar.Height") > 0);
    QVERIFY(!theme->find("Global.Font.Name").isEmpty());
    // The colour read is the one the theme file writes (findColor answers
    // black for a key it cannot read, which is a valid colour too).
    const QString titleColor = theme->find("MXTitleBar.Title.TextColor");
    QVERIFY(QColor::isValidColor(titleColor));
    QCOMPARE(theme->findColor("MXTitleBar.Title.TextColor"), QColor(titleColor));
    QVERIFY(QFile::exists(theme->resource("dialog/dialog.qss")));
    QCOMPARE(theme->fontName(), QStringLiteral("黑体"));
    QCOMPARE(theme->fontSize(), 9);
    MXUtil_Uninitialize();
}

void TestTheme::themeFontResolvesToInstalledChineseFont()
{
    // The generic name yields a real family on this machine, used further down as one known to be
    // installed.
    const QString resolved = MXUtil_resolveFontFamily(QStringLiteral("sans-serif"));
    if (!QFontDatabase()
             .writingSystems(MXUtil_resolveFontFamily(QStringLiteral("黑体")))
             .contains(QFontDatabase::SimplifiedChinese))
        QSKIP("no font for Chinese text is installed (fonts-noto-cjk)");

    QVERIFY(MXThemeManager::instance()->setTheme(m_prefix + "good"));
    MXTheme *theme = MXThemeManager::instance()->theme();
    for (const QString &family :
        {theme->fontName(), QStringLiteral("微软雅黑"), QStringLiteral("宋体")}) {
        // QFontInfo names the family actually used for drawing, which may differ from the one
        // asked for.
        const QFontInfo info(QFont(family, 12));
        QVERIFY2(QFontDatabase()
                     .writingSystems(info.family())
                     .contains(QFontDatabase::SimplifiedChinese),
            qPrintable(family + " is drawn with " + info.family()));
    }
    // The name is kept as the theme gives it.
    QCOMPARE(theme->fontName(), QStringLiteral("黑体"));
    // An installed family resolves to itself.
    const QString installed = MXUtil_resolveFontFamily(resolved);
    QCOMPARE(installed, resolved);
    // Family names are matched without regard to case, as fontconfig does.
    QCOMPARE(MXUtil_resolveFontFamily(resolved.toUpper()), resolved.toUpper());
    MXUtil_Uninitialize();
}

// fontconfig read ahead on a thread must change no answer, and a program
// that ends while the thread still reads must end cleanly.
void TestTheme::preparedFontFamiliesAnswerAsUnprepared()
{
    // Chinese and Latin names, generic families, one name in two spellings of case, and one that
    // should not exist.
    const QStringList names = {QStringLiteral("黑体"), QStringLiteral("SimHei"),
        QStringLiteral("微软雅黑"), QStringLiteral("宋体"), QStringLiteral("楷体"),
        QStringLiteral("FangSong"), QStringLiteral("sans-serif"), QStringLiteral("serif"),
        QStringLiteral("DejaVu Sans"), QStringLiteral("dejavu sans"),
        QStringLiteral("No Such Family 7f3a")};
    // Each run is a process of its own, so nothing fontconfig loaded in one run helps the next. A
    // failure comes back as text, so that the comparison below prints the reason.
    auto run = [&names](const QString &how) {
        QProcess probe;
        probe.start(QStringLiteral(MIRVEX_FONTPROBE), QStringList{how} + names);
        if (!probe.waitForFinished(120000) || probe.exitStatus() != QProcess::NormalExit
            || probe.exitCode() != 0)
            return QStringLiteral("failed: ") + QString::fromLocal8Bit(probe.readAllStandardError());
        return QString::fromUtf8(probe.readAllStandardOutput());
    };
    const QString plain = run(QStringLiteral("plain"));
    // One line of output per name. This also stops a failed plain run from serving as the
    // reference for the prepared ones.
    QCOMPARE(plain.count(QLatin1Char('\n')), names.size());
    // Repeated because the timing of the reading thread differs from run to run.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(run(QStringLiteral("prepared")), plain);

    // Ended before the thread is done: no crash and nothing on standard
    // error (the sanitizers write there).
    for (int i = 0; i < 5; ++i) {
        QProcess probe;
        probe.start(QStringLiteral(MIRVEX_FONTPROBE), {QStringLiteral("leave")});
        QVERIFY(probe.waitForFinished(120000));
        // Checked before the exit code, which means something only after a normal exit.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(probe.readAllStandardError()), QString());
    }
}

void TestTheme::createObjectHandsOutThemeManager()
{
    void *object = nullptr;
    QVERIFY(MXCreateObject("ThemeManager", &object));
    // The factory gives out the shared instance, not a new object, so the caller must not delete
    // it.
    QCOMPARE(object, static_cast<void *>(MXThemeManager::instance()));
    MXUtil_Uninitialize();
}

// The font tests use QFontDatabase, which needs a GUI application object; the guiless main would
// not provide one.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
