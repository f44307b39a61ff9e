// The navigation dock: views built from what is registered, buttons only
// for them, each view built when first shown, the choice of the view shown,
// opening and collapsing with their width ranges, and the signals by which
// the window toggles it.

#include "navipaneltest.h"

#include "MXButton.h"
#include "MXCustomTagView.h"
#include "MXDocViewScene.h"
#include "MXNaviPanel.h"
#include "MXPanelToolBar.h"
#include "MXPanelView.h"
#include "MXPushButton.h"
#include "MXScale.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QAbstractButton>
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

// Counts the views made, by index.
int g_made[MXNaviPanel::ViewCount] = {};

void registerCounted(std::initializer_list<int> indexes)
{
    registerOnly({});
    for (int &made : g_made)
        made = 0;
    for (int i : indexes) {
        MXNaviPanel::registerView(i, [i](MXDocViewScene *scene) {
            ++g_made[i];
            return new CountingView(scene);
        });
    }
}

int madeCount()
{
    int all = 0;
    for (int made : g_made)
        all += made;
    return all;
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
    void viewsBuiltWhenFirstShown();
    void hiddenPanelBuildsOnShow();
    void tagButtonsKeptForLaterView();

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
    // Open, the user drags it anywhere between its least and greatest width.
    for (int asked : {700, 100, 450}) {
        m_window->resizeDocks({panel}, {asked}, Qt::Horizontal);
        QTRY_COMPARE_WITH_TIMEOUT(panel->width(),
            qBound(MXUtil_scalePixel(230), asked, MXUtil_scalePixel(600)), 30000);
    }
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

// A view costs nothing until the user sees it: the buttons show at once,
// a collapsed panel builds nothing, opening builds only the view shown,
// each view once, filled once.
void TestNaviPanel::viewsBuiltWhenFirstShown()
{
    registerCounted({0, 1, 6});
    m_window.reset(new QMainWindow);
    auto *panel = new MXNaviPanel(nullptr, QStringLiteral("导航"), m_window.get());
    m_window->addDockWidget(Qt::LeftDockWidgetArea, panel);
    m_window->setCentralWidget(new QWidget);
    panel->setPanelVisible(false);
    m_window->resize(900, 600);
    m_window->show();
    QSignalSpy about(panel, &MXNaviPanel::viewAboutToShow);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(panel->toolBar()->button(1)->isVisible());
    QVERIFY(panel->toolBar()->button(6)->isVisible());
    panel->setDefaultNavi(6);
    panel->OnUpdateContent();
    panel->updateThumbnailView();
    panel->setThumbnailPage(2, QPointF());
    QCOMPARE(madeCount(), 0);
    QCOMPARE(panel->currentIndex(), 6);
    QVERIFY(panel->toolBar()->button(6)->checked());
    QVERIFY(!panel->builtView(6));
    QCOMPARE(about.count(), 0);

    // Opening shows the current view: built and filled once, announced first.
    panel->setPanelVisible(true);
    QCOMPARE(g_made[6], 1);
    QCOMPARE(madeCount(), 1);
    QCOMPARE(about.count(), 1);
    QCOMPARE(about.first().first().toInt(), 6);
    QCOMPARE(static_cast<CountingView *>(panel->builtView(6))->updates, 1);

    // A click builds the clicked view only; going back reuses the first.
    panel->toolBar()->button(1)->click();
    QCOMPARE(g_made[1], 1);
    panel->toolBar()->button(6)->click();
    QCOMPARE(g_made[6], 1);
    QCOMPARE(static_cast<CountingView *>(panel->builtView(6))->updates, 2);
    QVERIFY(!panel->builtView(0));
    // Asking for a view builds it; an index without a view builds nothing.
    QVERIFY(panel->view(0));
    QVERIFY(!panel->view(5));
    QCOMPARE(madeCount(), 3);
}

// A panel whose window is not on screen builds its view when the window
// appears, and a click on a collapsed panel builds the clicked view, not
// the one current before.
void TestNaviPanel::hiddenPanelBuildsOnShow()
{
    registerCounted({0, 2});
    m_window.reset(new QMainWindow);
    auto *panel = new MXNaviPanel(nullptr, QStringLiteral("导航"), m_window.get());
    m_window->addDockWidget(Qt::LeftDockWidgetArea, panel);
    m_window->setCentralWidget(new QWidget);
    panel->setDefaultNavi(2);
    QCOMPARE(madeCount(), 0);
    m_window->resize(900, 600);
    m_window->show();
    QCOMPARE(g_made[2], 1);
    QCOMPARE(madeCount(), 1);
    QCOMPARE(static_cast<CountingView *>(panel->builtView(2))->updates, 1);

    registerCounted({0, 2});
    panel = makePanel();
    QCOMPARE(g_made[0], 1);
    panel->setPanelVisible(false);
    panel->toolBar()->button(2)->click();
    QVERIFY(panel->isPanelOpen());
    QCOMPARE(g_made[2], 1);
    QCOMPARE(static_cast<CountingView *>(panel->builtView(2))->updates, 1);
}

// The window switches the semantic tree's buttons whether or not the view
// exists yet; a view built later shows the last switch.
void TestNaviPanel::tagButtonsKeptForLaterView()
{
    registerOnly({0});
    MXNaviPanel::registerView(3, [](MXDocViewScene *scene) { return new MXCustomTagView(scene); });
    MXNaviPanel *panel = makePanel();
    panel->setExportEnabled(false);
    panel->setImportEnabled(true);
    QVERIFY(!panel->builtView(3));
    QWidget *tags = panel->view(3);
    QVERIFY(tags);
    auto buttonNamed = [tags](const QString &tip) -> QWidget * {
        for (auto *button : tags->findChildren<QAbstractButton *>())
            if (button->toolTip() == tip)
                return button;
        return nullptr;
    };
    QVERIFY(buttonNamed(QStringLiteral("导出语义")));
    QVERIFY(!buttonNamed(QStringLiteral("导出语义"))->isEnabled());
    QVERIFY(buttonNamed(QStringLiteral("导入语义"))->isEnabled());
    panel->setExportEnabled(true);
    QVERIFY(buttonNamed(QStringLiteral("导出语义"))->isEnabled());
}

QTEST_MAIN(TestNaviPanel)
#include "tst_navipanel.moc"
