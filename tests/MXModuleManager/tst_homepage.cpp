// The home page: logo and version lines, function buttons with and without
// a page, and one button per plug-in.

#include "../MXCtrl/ctrltest.h"
#include "shelltest.h"

#include "HomeChildFrame.h"
#include "MXAbstractPlugin.h"
#include "MXDocManager.h"
#include "MXModuleManager.h"
#include "MXUtil.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using ShellTest::TopWindow;

// Qt Test runs the private slots in the order declared here, and that order matters:
// withoutPluginsOnlyTheStretch() expects the process-wide plug-in list to be empty still, while
// oneButtonPerPlugin() scans two more plug-ins into it. The window itself is new for each test
// function.
class TestHomePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsLogoAndVersions();
    void functionsWithAndWithoutPage();
    void withoutPluginsOnlyTheStretch();
    void oneButtonPerPlugin();

private:
    QToolButton *buttonNamed(const QString &text);

    QTemporaryDir m_home;
    TopWindow *m_top = nullptr;
    HomeChildFrame *m_page = nullptr;
};

void TestHomePage::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before the first window is built, so that what is looked up under the home folder lands
    // in the temporary one.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QVERIFY(CtrlTest::useDefaultTheme());
}

void TestHomePage::init()
{
    m_top = new TopWindow;
    m_top->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_top));
    m_page = m_top->main->getHome();
    QVERIFY(m_page);
}

void TestHomePage::cleanup()
{
    delete m_top;
    m_top = nullptr;
    // The page was reached through the window, so its pointer is cleared along with it.
    m_page = nullptr;
}

QToolButton *TestHomePage::buttonNamed(const QString &text)
{
    // The search goes through all levels below the page and takes the first button whose text is
    // exactly equal. Without a match the result is null, so callers check it before use.
    for (QToolButton *button : m_page->findChildren<QToolButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void TestHomePage::showsLogoAndVersions()
{
    auto *logo = m_page->findChild<QLabel *>("logo");
    QVERIFY(logo);
    // A null pixmap means the image did not load. The height compared next is the pixmap's own,
    // not the label's.
    QVERIFY(!logo->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(logo->pixmap(Qt::ReturnByValue).height(), 64);

    auto *product = m_page->findChild<QLabel *>("productVersion");
    auto *engine = m_page->findChild<QLabel *>("engineVersion");
    QVERIFY(product && engine);
    QCOMPARE(product->text(), QString("Mirvex:3.0.0.120_20210511"));
    const QString version = MXDocManager::instance()->getVersion();
    // With an empty version the last comparison would still pass on the bare prefix.
    QVERIFY(!version.isEmpty());
    QCOMPARE(engine->text(), "Zel:" + version);
}

void TestHomePage::functionsWithAndWithoutPage()
{
    auto *area = m_page->findChild<QStackedWidget *>("funcArea");
    QVERIFY(area);
    // The two labels have no parent here; the stacked widget owns them once they are added as its
    // pages.
    auto *first = new QLabel("first");
    auto *second = new QLabel("second");
    QToolButton *plain = m_page->addFunction("plain", QIcon(), nullptr);
    QToolButton *one = m_page->addFunction("one", QIcon(), first);
    QToolButton *two = m_page->addFunction("two", QIcon(), second);

    QVERIFY(!plain->isCheckable());
    QVERIFY(one->isCheckable() && two->isCheckable());
    QCOMPARE(area->count(), 2);
    QCOMPARE(plain->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);

    // A stacked widget shows its first page by itself, so the second button is clicked first to
    // make the change visible. The click on the first one must then also uncheck the second.
    QTest::mouseClick(two, Qt::LeftButton);
    QVERIFY(two->isChecked());
    QCOMPARE(area->currentWidget(), second);
    QTest::mouseClick(one, Qt::LeftButton);
    QVERIFY(one->isChecked());
    QVERIFY(!two->isChecked());
    QCOMPARE(area->currentWidget(), first);
    // A button without a page changes neither the page nor the checks.
    QTest::mouseClick(plain, Qt::LeftButton);
    QCOMPARE(area->currentWidget(), first);
    QVERIFY(one->isChecked());
}

void TestHomePage::withoutPluginsOnlyTheStretch()
{
    // The build tree's program folder holds only the suite's own plug-ins
    // (the template designer), none with a page of its own: their buttons,
    // then the stretch.
    QVERIFY(MXModuleManager::instance()->getPluginList().isEmpty());
    auto *panel = m_page->findChild<QWidget *>("functionPanel");
    QVERIFY(panel && panel->layout());
    m_page->loadPlugin();
    // Counted after loadPlugin(), since the list was still empty before it. With one shipped
    // plug-in the layout holds two items, and the stretch is at index 1.
    const int shipped = MXModuleManager::instance()->getPluginList().size();
    QCOMPARE(panel->layout()->count(), shipped + 1);
    QVERIFY(panel->layout()->itemAt(shipped)->spacerItem());
    QCOMPARE(m_page->findChild<QStackedWidget *>("funcArea")->count(), 0);
}

void TestHomePage::oneButtonPerPlugin()
{
    QTemporaryDir plugins;
    QVERIFY(ShellTest::installPlugin("plain", plugins.filePath("a.so")));
    QVERIFY(ShellTest::installPlugin("page", plugins.filePath("b.so")));
    // The scan has to come before loadPlugin(), which builds the buttons from the manager's list.
    MXModuleManager::instance()->scanFolder(plugins.path(), m_top->main);
    MXAbstractPlugin *plain = nullptr;
    MXAbstractPlugin *withPage = nullptr;
    for (const MXModuleManager::PluginInfo &info : MXModuleManager::instance()->getPluginList()) {
        // Matched by file name, so the test does not depend on the order of the list.
        if (info.fileName == plugins.filePath("a.so"))
            plain = info.plugin;
        else if (info.fileName == plugins.filePath("b.so"))
            withPage = info.plugin;
    }
    QVERIFY(plain && withPage);

    auto *panel = m_page->findChild<QWidget *>("functionPanel");
    auto *area = m_page->findChild<QStackedWidget *>("funcArea");
    m_page->loadPlugin();
    // One button a plug-in (the program folder's own ones too) and the
    // stretch.
    const int buttons = MXModuleManager::instance()->getPluginList().size();
    QCOMPARE(panel->layout()->count(), buttons + 1);
    QVERIFY(panel->layout()->itemAt(buttons)->spacerItem());

    // No page: a plain button, no icon, and a click still reaches the
    // plug-in.
    QToolButton *plainButton = buttonNamed("简单插件");
    QVERIFY(plainButton);
    QVERIFY(!plainButton->isCheckable());
    QVERIFY(plainButton->icon().isNull());
    QTest::mouseClick(plainButton, Qt::LeftButton);
    // A missing property would read as 0, so 1 proves that the click arrived, and arrived once.
    QCOMPARE(plain->property("clicks").toInt(), 1);
    // The single page is the one from b.so.
    QCOMPARE(area->count(), 1);

    // A page: checked, shown and called.
    QToolButton *pageButton = buttonNamed("页面插件");
    QVERIFY(pageButton);
    QVERIFY(!pageButton->icon().isNull());
    QTest::mouseClick(pageButton, Qt::LeftButton);
    QVERIFY(pageButton->isChecked());
    QCOMPARE(area->currentWidget(), withPage->funcArea());
    QCOMPARE(withPage->property("clicks").toInt(), 1);
    // Still 1: the click on the other button did not reach this plug-in.
    QCOMPARE(plain->property("clicks").toInt(), 1);

    // A second call adds nothing.
    m_page->loadPlugin();
    QCOMPARE(panel->layout()->count(), buttons + 1);
}

QTEST_MAIN(TestHomePage)
#include "tst_homepage.moc"
