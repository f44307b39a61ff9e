// The navigation dock: views built from what is registered, buttons only
// for them, the choice of the view shown, opening and collapsing with
// their width ranges, and the signals by which the window toggles it.

#include "navipaneltest.h"

#include "MXButton.h"
#include "MXDocViewScene.h"
#include "MXNaviPanel.h"
#include "MXPanelToolBar.h"
#include "MXPanelView.h"
#include "MXPushButton.h"
#include "MXScale.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Registers counting views for exactly the indexes given.
void registerOnly(std::initializer_list<int> indexes)
{
    for (int i = 0; i < MXNaviPanel::ViewCount; ++i)
        MXNaviPanel::registerView(i, nullptr);
    for (int i : indexes)
        MXNaviPanel::registerView(i, [](MXDocViewScene *scene) { return new CountingView(scene); });
}

int updatesOf(MXNaviPanel *panel, int index)
{
    auto *view = static_cast<CountingView *>(panel->view(index));
    return view ? view->updates : -1;
}

} // namespace

class TestNaviPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buildsRegisteredViewsOnly();
    void defaultView_data();
    void defaultView();
    void clickOpensOnceAndShows();
    void widthsOpenAndCollapsed();
    void closeButtonAsksToCollapse();

private:
    // A panel docked in a shown window.
    MXNaviPanel *makePanel();

    std::unique_ptr<QMainWindow> m_window;
};

void TestNaviPanel::initTestCase()
{
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
}

MXNaviPanel *TestNaviPanel::makePanel()
{
    m_window.reset(new QMainWindow);
    auto *panel = new MXNaviPanel(nullptr, QStringLiteral("导航"), m_window.get());
    m_window->addDockWidget(Qt::LeftDockWidgetArea, panel);
    m_window->setCentralWidget(new QWidget);
    m_window->resize(900, 600);
    m_window->show();
    return panel;
}

void TestNaviPanel::buildsRegisteredViewsOnly()
{
    registerOnly({});
    MXNaviPanel *empty = makePanel();
    QVERIFY(!empty->hasViews());
    QCOMPARE(empty->currentIndex(), -1);

    registerOnly({1, 3, 8});
    MXNaviPanel *panel = makePanel();
    QVERIFY(panel->hasViews());
    // The first view built is shown, with its button checked.
    QCOMPARE(panel->currentIndex(), 1);
    QVERIFY(panel->toolBar()->button(1)->checked());
    for (int i = 0; i < MXNaviPanel::ViewCount; ++i) {
        QCOMPARE(panel->view(i) != nullptr, i == 1 || i == 3 || i == 8);
        // The modifications view never has a button.
        QCOMPARE(panel->toolBar()->button(i)->isVisible(), i == 1 || i == 3);
    }
}

void TestNaviPanel::defaultView_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("visible");
    QTest::newRow("10: out of range") << 10 << 0 << true;
    QTest::newRow("-2: the document decides later") << -2 << 0 << true;
    QTest::newRow("-1: the dock hides") << -1 << 0 << false;
    QTest::newRow("3: semantic tree") << 3 << 3 << true;
    QTest::newRow("5: not registered") << 5 << 0 << true;
}

void TestNaviPanel::defaultView()
{
    QFETCH(int, index);
    QFETCH(int, shown);
    QFETCH(bool, visible);
    registerOnly({0, 3});
    MXNaviPanel *panel = makePanel();
    panel->setPanelVisible(false);
    const int before = updatesOf(panel, shown);
    panel->setDefaultNavi(index);
    QCOMPARE(panel->currentIndex(), shown);
    QVERIFY(panel->toolBar()->button(shown)->checked());
    QCOMPARE(panel->isVisible(), visible);
    // A view made current is refreshed; the panel stays collapsed.
    QCOMPARE(updatesOf(panel, shown), index == shown ? before + 1 : before);
    QVERIFY(!panel->isPanelOpen());
}

void TestNaviPanel::clickOpensOnceAndShows()
{
    registerOnly({0, 1});
    MXNaviPanel *panel = makePanel();
    QSignalSpy opened(panel, &MXNaviPanel::openPanel);
    panel->setPanelVisible(false);
    panel->toolBar()->button(1)->click();
    QCOMPARE(opened.count(), 1);
    QVERIFY(panel->isPanelOpen());
    QCOMPARE(panel->currentIndex(), 1);
    QCOMPARE(updatesOf(panel, 1), 1);
    // On an open panel a click only shows and refreshes.
    panel->toolBar()->button(0)->click();
    panel->toolBar()->button(0)->click();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(panel->currentIndex(), 0);
    QVERIFY(panel->toolBar()->button(0)->checked());
    QVERIFY(!panel->toolBar()->button(1)->checked());
}

void TestNaviPanel::widthsOpenAndCollapsed()
{
    registerOnly({0});
    MXNaviPanel *panel = makePanel();
    const int bar = panel->toolBar()->width();
    panel->setPanelVisible(false);
    QCOMPARE(panel->minimumWidth(), bar);
    QCOMPARE(panel->maximumWidth(), bar + MXUtil_scalePixel(8));
    QTRY_VERIFY_WITH_TIMEOUT(panel->width() <= bar + MXUtil_scalePixel(8), 30000);
    panel->setPanelVisible(true);
    QCOMPARE(panel->minimumWidth(), MXUtil_scalePixel(230));
    QCOMPARE(panel->maximumWidth(), MXUtil_scalePixel(600));
    QTRY_VERIFY_WITH_TIMEOUT(panel->width() >= MXUtil_scalePixel(230), 30000);
}

void TestNaviPanel::closeButtonAsksToCollapse()
{
    registerOnly({2});
    MXNaviPanel *panel = makePanel();
    QSignalSpy closed(panel, &MXNaviPanel::closePanel);
    panel->view(2)->closeButton()->click();
    QCOMPARE(closed.count(), 1);
    // The panel leaves the collapsing to its window.
    QVERIFY(panel->isPanelOpen());
    panel->on_closeConnect_clicked();
    QVERIFY(!panel->isPanelOpen());
}

QTEST_MAIN(TestNaviPanel)
#include "tst_navipanel.moc"
