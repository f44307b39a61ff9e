// Ribbon tabs and the file menu built when first needed: what builds them,
// state set on their controls before they exist, signals of controls built
// late, lookups by id, the look of a bar built late against one built at
// once, and the pictures read before the first paint.

#include "MXGlobalManager.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "MXRibbonGroup.h"
#include "MXRibbonPage.h"
#include "MXRibbonSystemButton.h"
#include "MXRibbonSystemMenu.h"
#include "MXSystemAction.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "UILoad.h"
#include "mirvextest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Three tabs; the second holds one control of each kind the windows set
// state on, the third a button only.  The menu has a plain entry, one with
// a pop-up, and one the tests disable.
const char kRibbon[] = R"(<MXRibbonBar><MXRibbonTabBar>
  <SystemMenu id="m" text="文件">
    <MXRibbonSystemAction id="open" text="打开"/>
    <MXRibbonSystemAction id="helpmenu" text="帮助">
      <MXRibbonPageSystemPopup id="help" text="帮助">
        <MXRibbonPageSystemPopupAction id="about" text="关于"/>
      </MXRibbonPageSystemPopup>
    </MXRibbonSystemAction>
    <MXRibbonSystemAction id="save" text="保存"/>
  </SystemMenu>
  <MXRibbonTab id="first" text="开始"><MXRibbonControlGroup id="g1" text="组">
    <MXRibbonControlButton id="b1" text="移动"/>
  </MXRibbonControlGroup></MXRibbonTab>
  <MXRibbonTab id="second" text="批注"><MXRibbonControlGroup id="g2" text="组">
    <MXRibbonControlButton id="b2" text="直线"/>
    <MXRibbonControlCheckBox id="c2" text="显示"/>
    <MXRibbonControlLabel id="l2" text="共0页"/>
    <MXRibbonControlComboBox id="combo2" items="25%,50%,100%" currentIndex="0"/>
  </MXRibbonControlGroup></MXRibbonTab>
  <MXRibbonTab id="third" text="页面"><MXRibbonControlGroup id="g3" text="组">
    <MXRibbonControlButton id="b3" text="插入"/>
  </MXRibbonControlGroup></MXRibbonTab>
</MXRibbonTabBar></MXRibbonBar>)";

// What can make the second page come into being. The data rows carry these as int because the
// "trigger" column is an int. FirstPaint stands apart: it is the one case in which the third page
// is expected to be built as well.
enum Trigger { TabClicked, MadeCurrent, PageAsked, ControlAsked, FirstPaint };

// What the windows push, in their order: some calls only work after an
// earlier one ("checked" needs "checkable"), some reasons vote together.
void pushState(MXRibbonBar *bar)
{
    // This first "checked" finds a button that is not yet checkable, and Qt ignores it. The repeat
    // after "checkable" is the one that counts. A store keeping one slot per property in order of
    // first use would replay checked, then checkable, and b2 would end unchecked, so the calls
    // have to be replayed in their full order.
    bar->setControlProperty("b2", "checked", true);
    bar->setControlProperty("b2", "checkable", true);
    bar->setControlProperty("b2", "checked", true);
    // The same reason votes twice, false and then true. Only its latest vote may count, so b2 ends
    // enabled.
    bar->setEveryControlProperty("enabled_doc", false, "enabled");
    bar->setEveryControlProperty("enabled_doc", true, "enabled");
    // A second reason votes against c2 and is never withdrawn. One standing false is enough: c2
    // stays disabled although "enabled_doc" ended at true.
    bar->setControlProperty("c2", "enabled_perms", false, "enabled");
    bar->setControlProperty("c2", "checked", true);
    bar->setControlProperty("l2", "text", QStringLiteral("共7页"));
    // Index 2 is the third of the items "25%,50%,100%", so the state line for combo2 must read
    // index=2 text=100%.
    bar->setControlProperty("combo2", "currentIndex", 2);
    // b3 sits on the third tab, so the waiting state covers more than one unbuilt page.
    bar->setControlProperty("b3", "enabled_range", false, "enabled");
}

// Every control's visible state as one line per control.
QStringList stateOf(MXRibbonBar *bar)
{
    // Calling this on a deferred bar changes it: each lookup through control() builds the page
    // that holds the id. Checks that a page still waits have to come before it.
    QStringList lines;
    for (const char *id : {"b1", "b2", "c2", "l2", "combo2", "b3"}) {
        MXRibbonControl *control = bar->control(id);
        // A missing control becomes a line of its own rather than a null access, so a failed
        // comparison names the id.
        if (!control) {
            lines << QString("%1 missing").arg(id);
            continue;
        }
        QWidget *w = control->contentWidget();
        QString line = QString("%1 enabled=%2").arg(id).arg(w->isEnabled());
        // The casts pick what is worth comparing for each kind of widget. QAbstractButton covers
        // both the buttons and the check box; labels add their text, combo boxes their index and
        // current text.
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            line += QString(" checkable=%1 checked=%2").arg(button->isCheckable()).arg(button->isChecked());
        if (auto *label = qobject_cast<QLabel *>(w))
            line += " text=" + label->text();
        if (auto *combo = qobject_cast<QComboBox *>(w))
            line += QString(" index=%1 text=%2").arg(combo->currentIndex()).arg(combo->currentText());
        lines << line;
    }
    return lines;
}

} // namespace

// Tests that a ribbon loaded with deferred building ends in the same state as one built during the
// load. Most load the small ribbon above through a UILoad, check what is still waiting, cause the
// build and then look at the result. Each test makes its own loaders and bars; what they share is
// the two temporary folders, the theme set in initTestCase and the static default for new loaders,
// which the test that changes it puts back.
class TestRibbonDeferred : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Holds the ribbon files the tests write; QTemporaryDir removes it together with the test
    // object.
    QTemporaryDir m_files;

    // Writes the ribbon on the first call and afterwards returns the same path, so the eager and
    // the deferred loader of one test read the same file.
    QString fixture()
    {
        const QString path = m_files.filePath("ribbon.xml");
        if (!QFile::exists(path))
            MirvexTest::writeFile(path, QByteArray(kRibbon));
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_files.isValid());
        // HOME is redirected before MXUtil_Initialize, so that whatever is looked up under the
        // home folder from then on lands in the temporary one and not in the user's own.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        MXUtil_Initialize();
        QVERIFY(MXThemeManager::instance()->setTheme("default"));
    }
    void cleanupTestCase() { MXUtil_Uninitialize(); }

    // The pictures a deferred load reads before its first paint: the quick
    // access bar's, the file menu button's own and the first tab's, each
    // once, in order; the menu's entries and the later tabs wait.
    void firstPagePicturesAreThoseOfTheFirstPaint()
    {
        const QString path = m_files.filePath(QStringLiteral("pictures.xml"));
        // The commented-out tab stands before the real first tab. A reader that took it for the
        // first one would find no pictures in it and miss hand.png.
        QVERIFY(MirvexTest::writeFile(path, QByteArray(R"(<MXRibbonBar><MXRibbonTabBar>
  <SystemMenu id="m" text="文件" image="menu.png">
    <MXRibbonSystemAction id="open" text="打开" image="open.png"/>
    <MXRibbonSystemAction id="helpmenu" text="帮助" image="help.png">
      <MXRibbonPageSystemPopup id="help" text="帮助"><MXRibbonPageSystemPopupAction id="about" image="about.png"/></MXRibbonPageSystemPopup>
    </MXRibbonSystemAction>
  </SystemMenu>
  <MXRibbonQuickAccessBar id="q" image="customize.png"><QuickAccessAction id="qs" image="save.png"/></MXRibbonQuickAccessBar>
  <!-- <MXRibbonTab id="commented" text="旧"/> -->
  <MXRibbonTab id="first" text="开始"><MXRibbonControlGroup id="g1" text="组">
    <MXRibbonControlButton id="b1" text="移动" image="hand.png"/>
    <MXRibbonControlButton id="b2" text="另存"/>
    <MXRibbonControlButton id="b3" text="保存" image="save.png"/>
  </MXRibbonControlGroup></MXRibbonTab>
  <MXRibbonTab id="second" text="批注"><MXRibbonControlGroup id="g2" text="组">
    <MXRibbonControlButton id="b4" text="直线" image="line.png"/>
  </MXRibbonControlGroup></MXRibbonTab>
</MXRibbonTabBar></MXRibbonBar>)")));
        QStringList expected;
        // One name from the menu button, two from the quick access bar, one from the first tab.
        // The tab's b3 names save.png again and adds nothing, b2 has no image, and open.png,
        // help.png, about.png and line.png belong to parts that wait.
        for (const char *name : {"menu.png", "customize.png", "save.png", "hand.png"})
            expected << QStringLiteral("/pictures/") + QLatin1String(name);
        QCOMPARE(UILoad::firstPagePictures(path, QStringLiteral("/pictures")), expected);
        // A file that cannot be found gives an empty list.
        QVERIFY(UILoad::firstPagePictures(m_files.filePath(QStringLiteral("absent.xml")), QStringLiteral("/p")).isEmpty());
    }

    // The program's loaders defer; a loader takes the default of its birth.
    void loadersTakeTheDefault()
    {
        // The default is static and outlives this test, so it has to be false on entry. Below it
        // is reset right after the first loader is made and before any check can leave the
        // function, since later tests count on a plain UILoad building at once.
        QVERIFY(!UILoad::deferredBuildDefault());
        UILoad::setDeferredBuildDefault(true);
        UILoad deferring;
        UILoad::setDeferredBuildDefault(false);
        UILoad eager;
        QVERIFY(deferring.isDeferredBuild());
        QVERIFY(!eager.isDeferredBuild());
        // Both files are loaded after the default has gone back to false. The first loader still
        // defers, which shows that the choice was taken at construction and not at the load.
        QVERIFY(deferring.loadRibbonXml(fixture()) && eager.loadRibbonXml(fixture()));
        QVERIFY(!deferring.bar()->isPageBuilt(1));
        QVERIFY(eager.bar()->isPageBuilt(1) && eager.bar()->isPageBuilt(2));
        QVERIFY(!deferring.bar()->getSystemMenu()->isContentBuilt());
        QVERIFY(eager.bar()->getSystemMenu()->isContentBuilt());
    }

    void pageIsBuiltWhenFirstNeeded_data()
    {
        QTest::addColumn<int>("trigger");
        QTest::newRow("its tab clicked") << int(TabClicked);
        QTest::newRow("made current by code") << int(MadeCurrent);
        QTest::newRow("asked for by index") << int(PageAsked);
        QTest::newRow("one of its controls looked up") << int(ControlAsked);
        QTest::newRow("idle turns after the first paint") << int(FirstPaint);
    }
    void pageIsBuiltWhenFirstNeeded()
    {
        QFETCH(int, trigger);
        UILoad loader;
        loader.setDeferredBuild(true);
        QVERIFY(loader.loadRibbonXml(fixture()));
        MXRibbonBar *bar = loader.bar();
        // Only the first-paint row ever shows the bar, so the size is set by hand; the tab click
        // needs a real rectangle from tabRect(1).
        bar->resize(900, 130);
        QCOMPARE(bar->pageCount(), 3);
        QVERIFY(bar->isPageBuilt(0));
        // builtControl() answers for what exists and builds nothing, while control() builds the
        // page it needs. Using control() for b2 here would spoil the test before its trigger ran.
        QVERIFY(bar->builtControl("b1"));
        QVERIFY(!bar->isPageBuilt(1) && !bar->isPageBuilt(2));
        QVERIFY(!bar->builtControl("b2"));

        // When a page is built, the one after it is not yet: one page per
        // turn, and only the page that is needed.
        QStringList order;
        // The state of the third page is sampled inside the signal. Read after the trigger, it
        // could no longer tell whether both pages had been built in one go.
        connect(bar, &MXRibbonBar::pageBuilt, this, [&](int index) {
            order << QString("%1:%2").arg(index).arg(bar->isPageBuilt(2) ? "third built" : "third waits");
        });
        switch (trigger) {
        case TabClicked: {
            const QRect tab = bar->tabBar()->tabRect(1);
            QTest::mouseClick(bar->tabBar(), Qt::LeftButton, {}, tab.center());
            QCOMPARE(bar->currentPageIndex(), 1);
            break;
        }
        case MadeCurrent:
            bar->selectTab(1);
            break;
        case PageAsked:
            // The page returned must already be filled: its one group comes from the XML, not from
            // a later turn.
            QCOMPARE(bar->getPage(1)->groupCount(), 1);
            break;
        case ControlAsked:
            // c2 is on the second tab. Finding it may not build the third one on the way, which
            // the recorded order checks below.
            QVERIFY(bar->control("c2"));
            break;
        case FirstPaint:
            bar->show();
            // Pages and menu content come in separate idle turns after the paint, so each is
            // waited for. The time limit is generous; a passing run goes on as soon as the
            // condition holds.
            QTRY_VERIFY_WITH_TIMEOUT(bar->isPageBuilt(2), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(bar->getSystemMenu()->isContentBuilt(), 30000);
            break;
        }
        QVERIFY(bar->isPageBuilt(1));
        // value(0) gives an empty string when no page was built, so the comparison fails with a
        // readable message instead of reading past the end.
        QCOMPARE(order.value(0), QString("1:third waits"));
        QVERIFY(bar->builtControl("b2") && bar->builtControl("combo2"));
        // A control built late must sit inside the bar's window and not be left as a window of its
        // own.
        QCOMPARE(bar->builtControl("b2")->contentWidget()->window(), bar->window());
        QCOMPARE(bar->isPageBuilt(2), trigger == FirstPaint);
        // Built once: later needs change nothing.
        bar->selectTab(1);
        bar->control("b2");
        // The first page was built before the signal was connected and is not counted. That leaves
        // pages 1 and 2 after a paint, and page 1 alone otherwise.
        QCOMPARE(order.size(), trigger == FirstPaint ? 2 : 1);
    }

    // A late page ends exactly as a page built during the load, after the
    // same calls.
    void stateSetBeforeTheBuildIsKept()
    {
        // This loader relies on the default being off; only the other one is told to defer.
        UILoad eager;
        UILoad late;
        late.setDeferredBuild(true);
        QVERIFY(eager.loadRibbonXml(fixture()) && late.loadRibbonXml(fixture()));
        pushState(eager.bar());
        pushState(late.bar());
        // Pushing state must not build the page. This has to be asked before stateOf(), whose
        // lookups build it.
        QVERIFY(!late.bar()->isPageBuilt(1));
        const QStringList expected = stateOf(eager.bar());
        // The eager bar is first held against fixed lines. Comparing the two bars alone would also
        // pass if both were wrong in the same way.
        QVERIFY2(expected.contains("b2 enabled=1 checkable=1 checked=1"), qPrintable(expected.join('\n')));
        QVERIFY2(expected.contains("c2 enabled=0 checkable=1 checked=1"), qPrintable(expected.join('\n')));
        QVERIFY2(expected.contains("combo2 enabled=1 index=2 text=100%"), qPrintable(expected.join('\n')));
        QCOMPARE(stateOf(late.bar()), expected);

        // After the build, sets go straight to the control.
        late.bar()->setControlProperty("l2", "text", QStringLiteral("共9页"));
        // Read through builtControl(), so the text comes from the existing label and no lookup can
        // trigger a build.
        QCOMPARE(qobject_cast<QLabel *>(late.bar()->builtControl("l2")->contentWidget())->text(),
            QStringLiteral("共9页"));
    }

    // The loader must also pass on signals of controls that come into being after loadRibbonXml
    // has returned, by whichever way their page was built.
    void lateControlsReachTheLoader()
    {
        UILoad loader;
        loader.setDeferredBuild(true);
        QVERIFY(loader.loadRibbonXml(fixture()));
        QStringList events;
        // Connected while both later pages still wait. The loader reports a signal by its
        // signature, so an event reads "b3 clicked()"; the argument list is not needed here.
        connect(&loader, &UILoad::controlSignal, this,
            [&](QObject *obj, QString name, QList<void *>) { events << obj->objectName() + ' ' + name; });
        MXRibbonBar *bar = loader.bar();
        bar->selectTab(2);
        QTest::mouseClick(bar->builtControl("b3")->contentWidget(), Qt::LeftButton);
        QVERIFY2(events.contains("b3 clicked()"), qPrintable(events.join('\n')));
        // Cleared so that the next check can be met only by the combo box.
        events.clear();
        auto *combo = qobject_cast<QComboBox *>(bar->control("combo2")->contentWidget());
        // The combo box starts at index 0 from the XML. Moving to 1 is a real change, without
        // which Qt emits no currentIndexChanged.
        combo->setCurrentIndex(1);
        QVERIFY2(events.contains("combo2 currentIndexChanged(int)"), qPrintable(events.join('\n')));
    }

    void fileMenuContentWaits_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("opened") << "open";
        QTest::newRow("an entry looked up") << "lookup";
        QTest::newRow("idle turns after the first paint") << "paint";
    }
    // The menu object and its button exist right after the load, while the entries wait for one of
    // three triggers. State set on entries before that has to show up on them afterwards.
    void fileMenuContentWaits()
    {
        QFETCH(QString, trigger);
        QWidget window;
        UILoad loader(&window);
        loader.setDeferredBuild(true);
        QVERIFY(loader.loadRibbonXml(fixture()));
        MXRibbonBar *bar = loader.bar();
        bar->setGeometry(0, 0, 900, 130);
        window.resize(900, 500);
        MXRibbonSystemMenu *menu = bar->getSystemMenu();
        QVERIFY(bar->systemButton() && !bar->systemButton()->text().isEmpty());
        QVERIFY(!menu->isContentBuilt());
        // findChild looks without building. menu->entry("save") would build the content, as the
        // lookup row relies on.
        QVERIFY(!menu->findChild<MXSystemAction *>("save"));
        // The windows disable entries long before anyone opens the menu.
        menu->setEntryEnabled("save", true);
        // Both ids receive both values, in opposite order. The last call has to win: "save" ends
        // disabled, "help" enabled. In the XML "help" is the id of the pop-up, not of the helpmenu
        // entry around it.
        menu->setEntryEnabled("save", false);
        menu->setEntryEnabled("help", false);
        menu->setEntryEnabled("help", true);

        if (trigger == "open") {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTest::mouseClick(bar->systemButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 30000);
        } else if (trigger == "lookup") {
            QVERIFY(menu->entry("open"));
        } else {
            window.show();
            QTRY_VERIFY_WITH_TIMEOUT(menu->isContentBuilt(), 30000);
        }
        QVERIFY(menu->isContentBuilt());
        // The three are the menu's direct actions; "about" belongs to the pop-up and is not
        // counted.
        QCOMPARE(menu->entries().size(), 3);
        QVERIFY(!menu->entry("save")->isEnabled());
        QVERIFY(menu->entry("help")->isEnabled());
        QVERIFY(menu->entry("open")->isEnabled());
        // After the build the state goes straight to the entry.
        menu->setEntryEnabled("open", false);
        QVERIFY(!menu->entry("open")->isEnabled());
        // Enabled again because the click further down needs it: a disabled widget takes no mouse
        // clicks.
        menu->setEntryEnabled("open", true);

        QStringList events;
        connect(&loader, &UILoad::controlSignal, this,
            [&](QObject *obj, QString name, QList<void *>) { events << obj->objectName() + ' ' + name; });
        // In the "opened" row the menu is already open. The other two rows have built the content
        // without showing the menu and open it here.
        if (!menu->isVisible()) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTest::mouseClick(bar->systemButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 30000);
        }
        QTest::mouseClick(menu->entry("open"), Qt::LeftButton);
        // The whole list is compared, so a signal connected twice would fail. In two of the rows
        // the menu button was clicked while recording, and that may add no event either.
        QCOMPARE(events, QStringList({"open clicked()"}));
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 30000);
    }

    // Lookups answer from the bar's index: controls of hand-made pages,
    // controls named after they joined, and none once deleted.
    void lookupsFollowTheControls()
    {
        // No loader and no XML here: the page is put together by hand, and the bar has to learn of
        // its controls when the page joins and keep up with renames and deletions afterwards.
        MXRibbonBar bar;
        auto *page = new MXRibbonPage("手工");
        MXRibbonGroup *group = page->addGroup("组");
        auto *early = new MXRibbonControl(MXRibbonControl::ToolButton, group);
        early->setObjectName("early");
        group->addControl(early);
        bar.addPage(page);
        QCOMPARE(bar.control("early"), early);

        MXRibbonControl *late = bar.getPage(0)->getGroup(0)->addAction("后加", QIcon(), Qt::ToolButtonIconOnly);
        // The control is already in the bar but has no name yet. The index has to follow
        // setObjectName, not only the moment of joining.
        QVERIFY(!bar.control("late"));
        late->setObjectName("late");
        QCOMPARE(bar.control("late"), late);
        // A rename has to remove the old key as well as add the new one.
        late->setObjectName("renamed");
        QVERIFY(!bar.control("late"));
        QCOMPARE(bar.controls("renamed"), QList<MXRibbonControl *>({late}));

        bar.setControlProperty("renamed", "text", QStringLiteral("改"));
        QCOMPARE(qobject_cast<QToolButton *>(late->contentWidget())->text(), QStringLiteral("改"));
        // The index must let go of a deleted control, or the next lookup would hand out a dangling
        // pointer.
        delete early;
        QVERIFY(!bar.control("early"));
        // An empty id finds nothing, although that is the object name of every unnamed object.
        QVERIFY(!bar.control(QString()));
        QVERIFY(!bar.control("nowhere"));
    }

    // The real window ribbon: every tab and the open file menu look the
    // same whether they were built during the load or later.
    void looksTheSameAsBuiltAtOnce()
    {
        const QString path = QStringLiteral(MIRVEX_SOURCE_DIR "/resources/ribbon/ribbon_ofd.xml");
        QWidget eagerWindow;
        QWidget lateWindow;
        UILoad eager(&eagerWindow);
        UILoad late(&lateWindow);
        late.setDeferredBuild(true);
        QVERIFY(eager.loadRibbonXml(path) && late.loadRibbonXml(path));
        // Asked before the windows are shown, because the idle turns after the first paint would
        // build the page.
        QVERIFY(!late.bar()->isPageBuilt(1));
        for (QWidget *window : {&eagerWindow, &lateWindow}) {
            window->resize(1200, 400);
            // No layout manages the bar, so both get the same geometry by hand; pictures of
            // different sizes could never be equal.
            window->findChild<MXRibbonBar *>()->setGeometry(0, 0, 1200, 130);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        // Index 0 is the eager bar and 1 the late one, in the picture arrays below too.
        MXRibbonBar *bars[2] = {eager.bar(), late.bar()};
        const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
        for (int tab = 0; tab < bars[0]->pageCount(); ++tab) {
            QImage images[2];
            for (int i = 0; i < 2; ++i) {
                bars[i]->selectTab(tab);
                QTRY_COMPARE_WITH_TIMEOUT(bars[i]->currentPageIndex(), tab, 30000);
                // Delivers pending layout and update events, so the picture shows the settled
                // page.
                QCoreApplication::sendPostedEvents();
                images[i] = bars[i]->grab().toImage();
            }
            // With MIRVEX_GRAB_DIR set, both pictures are saved before they are compared, so a
            // failing tab leaves its pair behind to look at.
            if (!grabs.isEmpty()) {
                images[0].save(QString("%1/ribbon-tab%2-eager.png").arg(grabs).arg(tab));
                images[1].save(QString("%1/ribbon-tab%2-late.png").arg(grabs).arg(tab));
            }
            QVERIFY2(images[0] == images[1], qPrintable(QString("tab %1 differs").arg(tab)));
        }
        QImage menus[2];
        for (int i = 0; i < 2; ++i) {
            MXRibbonSystemMenu *menu = bars[i]->getSystemMenu();
            QTest::mouseClick(bars[i]->systemButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 30000);
            QCoreApplication::sendPostedEvents();
            menus[i] = menu->grab().toImage();
            // Closed, and waited for, before the other window's button is clicked, so the two
            // menus are never open together.
            menu->close();
            QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 30000);
        }
        if (!grabs.isEmpty())
            menus[1].save(grabs + "/ribbon-filemenu-late.png");
        // Sizes are compared first because QCOMPARE prints both values, while the picture check
        // can only say that they differ.
        QCOMPARE(menus[0].size(), menus[1].size());
        QVERIFY(menus[0] == menus[1]);
    }
};

QTEST_MAIN(TestRibbonDeferred)
#include "tst_ribbondeferred.moc"
