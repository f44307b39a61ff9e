// The built plug-in library as the program loads it: the module manager
// accepts plugins/MXOFDDesigner.so (its mode lets no one else change it),
// the home page gets its "模板设计" button, and two clicks on it leave one
// empty designer tab.

#include "designwindowtest.h"

#include "HomeChildFrame.h"
#include "MXModuleManager.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <sys/stat.h>

using namespace DesignWindowTest;

class tst_DesignerPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void libraryIsLoadable();
    void homeButtonOpensOneDesigner();

private:
    QString library() const { return QStringLiteral(MIRVEX_BIN_DIR "/plugins/MXOFDDesigner.so"); }
    QTemporaryDir m_home;
};

void tst_DesignerPlugin::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme(QStringLiteral("default")));
}

void tst_DesignerPlugin::libraryIsLoadable()
{
    struct stat st;
    QVERIFY2(::stat(QFile::encodeName(library()).constData(), &st) == 0, qPrintable(library()));
    QCOMPARE(int(st.st_mode & (S_IWGRP | S_IWOTH)), 0);
    QVERIFY(::stat(QFile::encodeName(QFileInfo(library()).absolutePath()).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & (S_IWGRP | S_IWOTH)), 0);
    // The suite's libraries are found one folder up, from any program.
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    if (readelf.isEmpty())
        QSKIP("readelf is not installed: the library's search path is not read");
    QProcess dump;
    dump.start(readelf, {QStringLiteral("-d"), library()});
    QVERIFY(dump.waitForFinished(30000));
    const QByteArray dynamic = dump.readAllStandardOutput();
    // The first place searched; the build tree may add its own after it.
    QVERIFY2(dynamic.contains("path: [$ORIGIN/..]") || dynamic.contains("path: [$ORIGIN/..:"), dynamic.constData());
}

void tst_DesignerPlugin::homeButtonOpensOneDesigner()
{
    TopWindow shown;
    HomeChildFrame *home = shown.main->getHome();
    QVERIFY(home);
    home->loadPlugin();
    bool listed = false;
    for (const MXModuleManager::PluginInfo &info : MXModuleManager::instance()->getPluginList())
        listed = listed || (info.fileName.endsWith(QLatin1String("/plugins/MXOFDDesigner.so")) && info.version == QLatin1String("1.0"));
    QVERIFY(listed);
    QToolButton *button = nullptr;
    for (QToolButton *candidate : home->findChildren<QToolButton *>())
        if (candidate->text() == QStringLiteral("模板设计"))
            button = candidate;
    QVERIFY(button);
    QVERIFY(!button->icon().isNull());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(shown.main->tabTexts(), QStringList{QStringLiteral("模板设计器")});
    QVERIFY(shown.main->activeMdiChild());
    QCOMPARE(shown.main->activeMdiChild()->currentFileName(), QStringLiteral("模板设计器"));
    QVERIFY(shown.main->activeMdiChild()->ribbonBar());
}

QTEST_MAIN(tst_DesignerPlugin)
#include "tst_designerplugin.moc"
