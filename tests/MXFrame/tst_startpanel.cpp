// The home page's "文档" panel in a real main frame (HOME a temporary
// folder): built when the home page is first looked at, its buttons and
// shortcuts, documents opened through the frame
// reaching the recent list at once, and favourites opening at their page.
#include "mainframetest.h"
#include "showntexts.h"

#include "FavoritesManager.h"
#include "HomeChildFrame.h"
#include "MXDocPanel.h"
#include "MXFavoriteItemWidget.h"
#include "MXFavoritesWidget.h"
#include "MXDocViewScene.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXGlobalManager.h"
#include "MXRecentFileManager.h"
#include "MXRecentFileWidget.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QListWidget>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace MirvexTest;

class TestStartPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsOnRecentList();
    void buttonsSwitchLists();
    void openKeysAskForDialog();
    void helpKeyNamesManual();
    void openedDocumentTopsToday();
    void favouriteOpensAtItsPage_data();
    void favouriteOpensAtItsPage();
    void builtWhenFirstLookedAt();

private:
    QString doc(const QString &name);
    MXDocPanel *panel() const { return m_top->frame->docPanel(); }
    QAbstractButton *button(const char *name) const
    {
        return panel()->findChild<QAbstractButton *>(QLatin1String(name));
    }

    QTemporaryDir m_home;
    QTemporaryDir m_docs;
    std::unique_ptr<MainFrameTest::FrameWindow> m_top;
};

void TestStartPanel::initTestCase()
{
    QVERIFY(m_home.isValid() && m_docs.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

void TestStartPanel::init()
{
    m_top.reset(new MainFrameTest::FrameWindow);
    m_top->top->resize(1200, 800);
    m_top->top->show();
    QApplication::setActiveWindow(m_top->top.get());
    QVERIFY(QTest::qWaitForWindowActive(m_top->top.get()));
}

void TestStartPanel::cleanup()
{
    m_top.reset();
}

QString TestStartPanel::doc(const QString &name)
{
    const QString path = m_docs.filePath(name);
    if (!QFile::exists(path))
        writeFile(path, makeOfdBook(5));
    return path;
}

void TestStartPanel::startsOnRecentList()
{
    QVERIFY(panel());
    QVERIFY(panel()->isVisible());
    QCOMPARE(panel()->stack()->currentIndex(), 0);
    QCOMPARE(panel()->currentButton(), button("recentBtn"));
    QVERIFY(button("recentBtn")->isChecked());
    QVERIFY(!button("favoriteBtn")->isChecked());
    QVERIFY(!button("localFileBtn")->isCheckable());
    // The home page's own "文档" button is on.
    HomeChildFrame *home = m_top->frame->getHome();
    QToolButton *docButton = nullptr;
    for (QToolButton *b : home->findChildren<QToolButton *>()) {
        if (b->text() == QStringLiteral("文档"))
            docButton = b;
    }
    QVERIFY(docButton && docButton->isChecked());
}

void TestStartPanel::buttonsSwitchLists()
{
    button("favoriteBtn")->click();
    QCOMPARE(panel()->stack()->currentWidget(), static_cast<QWidget *>(panel()->favoritesList()));
    QVERIFY(button("favoriteBtn")->isChecked());
    QVERIFY(!button("recentBtn")->isChecked());
    // Clicking the button that is on leaves it on.
    button("favoriteBtn")->click();
    QVERIFY(button("favoriteBtn")->isChecked());
    button("recentBtn")->click();
    QCOMPARE(panel()->stack()->currentWidget(), static_cast<QWidget *>(panel()->recentList()));
    QVERIFY(!button("favoriteBtn")->isChecked());
}

void TestStartPanel::openKeysAskForDialog()
{
    button("favoriteBtn")->click();
    QSignalSpy local(panel(), &MXDocPanel::openLocalFile);
    // The frame answers with the open dialog; it is cancelled.
    int dialogs = 0;
    auto cancel = [&dialogs]() {
        MainFrameTest::onFileDialog([&dialogs](QFileDialog *dialog) {
            ++dialogs;
            dialog->reject();
        });
    };
    cancel();
    QTest::keyClick(m_top->top.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(local.count(), 1);
    cancel();
    button("localFileBtn")->click();
    QCOMPARE(local.count(), 2);
    QCOMPARE(dialogs, 2);
    QCOMPARE(panel()->stack()->currentIndex(), 1);
    QCOMPARE(panel()->currentButton(), button("favoriteBtn"));
    QVERIFY(!button("localFileBtn")->isChecked());
}

void TestStartPanel::helpKeyNamesManual()
{
    QSignalSpy opened(panel(), &MXDocPanel::openRecentFile);
    MainFrameTest::BoxCatcher boxes;
    QTest::keyClick(m_top->top.get(), Qt::Key_F1);
    QCOMPARE(opened.count(), 1);
    const QString path = opened.at(0).at(0).toString();
    QVERIFY2(path.endsWith(QStringLiteral("/docs/Mirvex用户手册.ofd")), qPrintable(path));
    QCOMPARE(path, MXFrame::userManualPath());
    // The test program's folder has no manual: the frame's usual refusal.
    if (!QFile::exists(path))
        MX_COMPARE_TEXTS(boxes.texts, QStringList {QStringLiteral("该文件不存在。\n") + path});
}

void TestStartPanel::openedDocumentTopsToday()
{
    // An entry of long ago for the same document, and a newer one.
    MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
    const QString old = QDateTime::currentDateTime().addDays(-40).toString("yyyy-MM-dd hh:mm:ss");
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><recent><files>"
                     "<file pathname=\"" + doc("again.ofd").toUtf8() + "\" date=\"" + old.toUtf8()
        + "\" type=\"ofd\"/></files></recent>";
    QDir().mkpath(QFileInfo(recent->filePath()).path());
    QVERIFY(writeFile(recent->filePath(), xml));
    recent->load();
    panel()->recentList()->loadData();
    QCOMPARE(panel()->recentList()->groupPaths(2), QStringList {doc("again.ofd")});

    QVERIFY(m_top->frame->openFile(doc("again.ofd")));
    QCOMPARE(panel()->recentList()->groupPaths(0).value(0), doc("again.ofd"));
    QVERIFY(panel()->recentList()->groupPaths(2).isEmpty());
}

void TestStartPanel::favouriteOpensAtItsPage_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("page");
    QTest::newRow("page 5") << QStringLiteral("5") << 5;
    QTest::newRow("all pages") << QStringLiteral("全部页") << 1;
    QTest::newRow("beyond the document") << QStringLiteral("9") << 1;
    QTest::newRow("page 0") << QStringLiteral("0") << 1;
}

void TestStartPanel::favouriteOpensAtItsPage()
{
    QFETCH(QString, range);
    QFETCH(int, page);
    FavoritesManager *store = FavoritesManager::instance();
    while (store->count() > 0)
        store->remove(0);
    const QString path = doc(QStringLiteral("fav-%1.ofd").arg(QTest::currentDataTag()).replace(' ', '-'));
    store->add(path, QStringLiteral("ofd"), range);
    button("favoriteBtn")->click();
    MXFavoritesWidget *list = panel()->favoritesList();
    QCOMPARE(list->list()->count(), 1);

    MainFrameTest::BoxCatcher boxes;
    QTest::mouseClick(list->rowWidget(0), Qt::LeftButton);
    QCOMPARE(m_top->tabCount(), 1);
    auto *window = qobject_cast<MXFixedChildFrame *>(m_top->window(0));
    QVERIFY(window);
    QCOMPARE(window->getFilePath(), path);
    QTRY_COMPARE_WITH_TIMEOUT(window->getCurPageNo(), page, 30000);
    QVERIFY(boxes.texts.isEmpty());
}

// The document page and the plug-ins are built when the home page is
// looked at: a document opened as the frame appears (as from the command
// line) leaves them unbuilt until the user goes home.
void TestStartPanel::builtWhenFirstLookedAt()
{
    const QString file = doc(QStringLiteral("first.ofd"));
    m_top.reset();
    m_top.reset(new MainFrameTest::FrameWindow);
    m_top->top->resize(1200, 800);
    m_top->top->show();
    QVERIFY(m_top->frame->openFile(file));
    QVERIFY(QTest::qWaitForWindowExposed(m_top->top.get()));
    // The page drawn and shown: the event loop has turned many times, and
    // the home page under the document was never built.
    MXDocViewScene *view = qobject_cast<MXFixedChildFrame *>(m_top->frame->activeMdiChild())->getView();
    QTRY_VERIFY_WITH_TIMEOUT(view->isRenderIdle() && view->isVisible(), 30000);
    QVERIFY(m_top->frame->findChildren<HomeChildFrame *>().isEmpty());
    QCOMPARE(m_top->frame->frameStack()->count(), 1);
    QCOMPARE(m_top->window(0), static_cast<QWidget *>(m_top->frame->activeMdiChild()));

    // The home button builds it, in front of the document, with its panel
    // and the recent list naming the document.
    emit m_top->tabs()->homeClicked();
    HomeChildFrame *home = m_top->frame->getHome();
    QVERIFY(home);
    QCOMPARE(m_top->frame->frameStack()->indexOf(home), 0);
    QCOMPARE(m_top->frame->frameStack()->currentWidget(), static_cast<QWidget *>(home));
    QTRY_VERIFY_WITH_TIMEOUT(home->findChild<MXDocPanel *>(), 30000);
    QVERIFY(panel()->isVisible());
    QVERIFY(button("recentBtn")->isChecked());
    QCOMPARE(panel()->recentList()->groupPaths(0).value(0), file);
    // The document's tab still leads to the document.
    emit m_top->tabs()->tabSelectedChanged(0);
    QCOMPARE(m_top->frame->frameStack()->currentWidget(), m_top->window(0));

    // Asked for before it is built (a host asking for the document panel),
    // it is built without covering the document.
    m_top.reset();
    m_top.reset(new MainFrameTest::FrameWindow);
    m_top->top->show();
    QVERIFY(m_top->frame->openFile(file));
    QTRY_VERIFY_WITH_TIMEOUT(m_top->frame->activeMdiChild()->getView()->isRenderIdle(), 30000);
    QVERIFY(panel());
    QCOMPARE(m_top->frame->frameStack()->currentWidget(), m_top->window(0));

    // Without a document the home page fills as soon as it is on screen.
    m_top.reset();
    m_top.reset(new MainFrameTest::FrameWindow);
    m_top->top->show();
    home = m_top->frame->getHome();
    QTRY_VERIFY_WITH_TIMEOUT(home->findChild<MXDocPanel *>(), 30000);
}

QTEST_MAIN(TestStartPanel)
#include "tst_startpanel.moc"
