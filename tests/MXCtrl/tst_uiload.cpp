// The ribbon description loader: the grammar of the file, the control
// elements, and the road of every user action to controlSignal.

#include "MXGlobalManager.h"
#include "MXRecentFileManager.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "MXRibbonGroup.h"
#include "MXRibbonPage.h"
#include "MXRibbonPageSystemPopup.h"
#include "MXRibbonPageSystemRecentFileList.h"
#include "MXRibbonQuickAccessBar.h"
#include "MXRibbonSystemButton.h"
#include "MXRibbonSystemMenu.h"
#include "MXSystemAction.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "UILoad.h"
#include "mirvextest.h"
#include "signaltext.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Fixtures go through this wrapper because tabs, system menus and quick access bars count only
// inside the tab bar element under the right root. A tab placed straight under the root is
// skipped, as a row of grammar_data() shows.
QString wrap(const QString &inner)
{
    return "<MXRibbonBar><MXRibbonTabBar>" + inner + "</MXRibbonTabBar></MXRibbonBar>";
}

// Builds exactly one tab holding one group, so controls() can reach the element under test as page
// 0, group 0, control 0. The ids t and g are fixed and leave c free for the control.
QString inGroup(const QString &controls)
{
    return wrap("<MXRibbonTab id='t' text='开始'><MXRibbonControlGroup id='g' text='组'>" + controls
        + "</MXRibbonControlGroup></MXRibbonTab>");
}

// The bar as one line: the system menu's entries, the quick access buttons,
// then each page with its groups and their controls, by object name.
QString describe(MXRibbonBar *bar)
{
    // Only parts that exist are written, so a bar with no menu, no quick access bar and no pages
    // gives an empty string. A bar with a menu and one page reads like "menu m(entry) | a[]",
    // where a[] is a page without groups. The tests compare this text exactly, so a change of
    // separator or order breaks their expectations.
    QStringList parts;
    if (MXRibbonSystemMenu *menu = bar->getSystemMenu()) {
        QStringList entries;
        for (MXSystemAction *entry : menu->entries())
            entries << entry->objectName();
        parts << "menu " + bar->systemButton()->objectName() + "(" + entries.join(',') + ")";
    }
    if (MXRibbonQuickAccessBar *quick = bar->getQuickAccessBar()) {
        QStringList buttons;
        for (int i = 0; i < quick->count(); ++i)
            buttons << quick->button(i)->objectName();
        parts << "quick " + quick->objectName() + "(" + buttons.join(',') + ")";
    }
    for (int p = 0; p < bar->pageCount(); ++p) {
        MXRibbonPage *page = bar->getPage(p);
        QStringList groups;
        for (int g = 0; g < page->groupCount(); ++g) {
            MXRibbonGroup *group = page->getGroup(g);
            QStringList controls;
            // A control without an object name still adds an empty entry, which shows as a
            // trailing comma when it comes last. skeletonLoads() expects one such comma after
            // ribbon_button_bili, so the number of controls stays visible even when a name is
            // missing.
            for (int c = 0; c < group->controlCount(); ++c)
                controls << group->getControl(c)->objectName();
            groups << group->objectName() + "(" + controls.join(',') + ")";
        }
        parts << page->objectName() + "[" + groups.join(' ') + "]";
    }
    return parts.join(" | ");
}

// A property as text: enums and flags as numbers, flags of bool as words.
QString propertyText(const QVariant &value)
{
    // The branches go by the variant's own type. Bool comes first so that the rows can say
    // checkable=true.
    if (value.userType() == QMetaType::Bool)
        return value.toBool() ? "true" : "false";
    // An alignment is a QFlags class and not an enumeration, so the test below would not catch it.
    // Centred both ways is 4 + 128, hence the 132 in the rows for the label and the progress bar.
    if (value.userType() == qMetaTypeId<Qt::Alignment>())
        return QString::number(int(value.value<Qt::Alignment>()));
    if (QMetaType::typeFlags(value.userType()) & QMetaType::IsEnumeration)
        return QString::number(value.toInt());
    // The ISO form does not depend on the display format of the field: 05.03.2024 shown as
    // dd.MM.yyyy is still compared as 2024-03-05.
    if (value.userType() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    return value.toString();
}

// Records controlSignal, reading the values while they are delivered.
class Dispatcher : public QObject
{
    Q_OBJECT
public:
    // One line for each delivered signal, in order of arrival: the object's name, a space, then
    // the signal with its values. Tests clear it between gestures, so that each comparison covers
    // one gesture alone.
    QStringList events;

public slots:
    // The list holds bare pointers to the arguments, so they are turned into text here and never
    // stored. A null sender is written as "null" and not dereferenced.
    void onControl(QObject *obj, QString name, QList<void *> values)
    {
        QString line = (obj ? obj->objectName() : "null") + ' ';
        // A signature without parameters can still bring one value, and then the name gives no
        // type to read it by. That value is taken as a QString, which the sender has to keep to.
        // The recent document click arrives this way, as "clicked()" followed by the path.
        if (SignalText::parameterTypes(name).isEmpty() && values.size() == 1)
            line += name + ' ' + *static_cast<QString *>(values.first());
        else
            line += SignalText::format(name, values);
        events << line;
    }
};

} // namespace

// Each test builds its own UILoad, but the theme, the home directory and the recent file list
// belong to the whole process. Entries that fileMenuShowsRecentRows() adds to that list may still
// be there when endToEnd() runs, so tests that use it add their own newest entries first.
class TestUILoad : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_files;
    // Raised before use, so the first fixture is ribbon1.xml and no name comes twice. The loader
    // refuses the path it loaded last, and grammar() loads two fixtures with one loader, so a
    // reused name would fail for the wrong reason.
    int m_fileCount = 0;

    QString fixture(const QString &xml)
    {
        const QString path = m_files.filePath(QString("ribbon%1.xml").arg(++m_fileCount));
        MirvexTest::writeFile(path, xml.toUtf8());
        return path;
    }

    // The macro has to expand to a string literal, because it is joined to the rest of the path at
    // compile time. The tests therefore read the file from the source tree and not from the
    // working directory.
    QString galleryFixture() { return QStringLiteral(MIRVEX_SOURCE_DIR "/tests/MXCtrl/gallery/ribbon_gallery.xml"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_files.isValid());
        // HOME is changed before the library is initialised, so that whatever is looked up through
        // it from then on lands in the temporary directory and not in the real home of the person
        // running the tests.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        MXUtil_Initialize();
        // themeLooks() compares fonts, widths and pictures with the current theme, so the theme
        // has to be in place before the first bar is built.
        QVERIFY(MXThemeManager::instance()->setTheme("default"));
    }
    void cleanupTestCase() { MXUtil_Uninitialize(); }

    void grammar_data()
    {
        QTest::addColumn<QString>("xml"); // "missing": no file at all
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("bar"); // "base": the bar of the earlier load

        // arg() replaces every %1 at once, so tab.arg("a") gives page a, group ga and button ba,
        // which describe() writes as a[ga(ba)].
        const QString tab = "<MXRibbonTab id='%1' text='%1'><MXRibbonControlGroup id='g%1' text='组'>"
                            "<MXRibbonControlButton id='b%1' text='按钮'/></MXRibbonControlGroup></MXRibbonTab>";
        QTest::newRow("wrong root") << "<Ribbon><MXRibbonTabBar/></Ribbon>" << false << "base";
        QTest::newRow("empty file") << "" << false << "base";
        // The document starts validly and only its end is cut off, yet the earlier bar must still
        // stand. Elements read before the error may not show up in it.
        QTest::newRow("malformed") << "<MXRibbonBar><MXRibbonTabBar>" << false << "base";
        QTest::newRow("missing file") << "missing" << false << "base";
        // A true result means that the file was read and its root was right, not that anything was
        // built. The earlier bar is gone here and the new one is empty.
        QTest::newRow("a tab at root level")
            << "<MXRibbonBar>" + tab.arg("a") + "</MXRibbonBar>" << true << "";
        // An unknown element is skipped together with all it contains, so even a proper tab bar
        // inside it has no effect.
        QTest::newRow("an unknown element at root level, with a tab bar inside")
            << "<MXRibbonBar><Other><MXRibbonTabBar>" + tab.arg("a") + "</MXRibbonTabBar></Other></MXRibbonBar>"
            << true << "";
        // The inner tab bar is read as if it stood on its own: b becomes a page after a and not a
        // part of it, and a keeps no groups.
        QTest::newRow("a tab bar inside a tab")
            << wrap("<MXRibbonTab id='a' text='a'><MXRibbonTabBar>" + tab.arg("b")
                   + "</MXRibbonTabBar></MXRibbonTab>")
            << true << "a[] | b[gb(bb)]";
        // A tab must have a text. Without one it is dropped with its groups, while reading goes on
        // with the next tab. The system menu follows the same rule, but a group does not, as the
        // rows below show.
        QTest::newRow("a tab without text")
            << wrap("<MXRibbonTab id='a'><MXRibbonControlGroup id='g' text='组'/></MXRibbonTab>" + tab.arg("b"))
            << true << "b[gb(bb)]";
        QTest::newRow("a system menu without text")
            << wrap("<SystemMenu id='m'><MXRibbonSystemAction id='e' text='打开'/></SystemMenu>") << true << "";
        QTest::newRow("a group without text is built")
            << wrap("<MXRibbonTab id='a' text='a'><MXRibbonControlGroup id='g'/></MXRibbonTab>") << true << "a[g()]";
        // Skipping has to stop at the end of the unknown element. If it ended too early the group
        // "lost" would appear, and if it ran on too far g2 would be missing.
        QTest::newRow("an unknown element between groups")
            << wrap("<MXRibbonTab id='a' text='a'><MXRibbonControlGroup id='g1' text='1'/>"
                    "<Unknown><MXRibbonControlGroup id='lost' text='x'/></Unknown>"
                    "<MXRibbonControlGroup id='g2' text='2'/></MXRibbonTab>")
            << true << "a[g1() g2()]";
        // Comments and other non-element content end nothing.
        QTest::newRow("a comment after the first of three tabs")
            << wrap(tab.arg("a") + "<!-- 批注 -->" + tab.arg("b") + "<?pi x?>text<![CDATA[c]]>" + tab.arg("c"))
            << true << "a[ga(ba)] | b[gb(bb)] | c[gc(bc)]";
        QTest::newRow("a control directly under a tab")
            << wrap("<MXRibbonTab id='a' text='a'><MXRibbonControlButton id='b' text='按钮'/></MXRibbonTab>")
            << true << "a[]";
        // The entry takes over the id of the pop-up inside it and keeps its place before "exit".
        // Code that looks for such an entry by name must therefore use the pop-up's id.
        QTest::newRow("a pop-up renames its entry")
            << wrap("<SystemMenu id='m' text='文件'><MXRibbonSystemAction id='entry' text='打开'>"
                    "<MXRibbonPageSystemPopup id='popup' text='打开'/></MXRibbonSystemAction>"
                    "<MXRibbonSystemAction id='exit' text='退出'/></SystemMenu>")
            << true << "menu m(popup,exit)";
        QTest::newRow("a pop-up under a tab or the menu is ignored")
            << wrap("<SystemMenu id='m' text='文件'><MXRibbonPageSystemPopup id='p1' text='x'/>"
                    "<MXRibbonSystemAction id='entry' text='打开'/></SystemMenu>"
                    "<MXRibbonTab id='a' text='a'><MXRibbonPageSystemPopup id='p2' text='x'/></MXRibbonTab>")
            << true << "menu m(entry) | a[]";
        // The visible attribute does not decide whether a button is made: both are counted here,
        // and themeLooks() checks that one without it is hidden.
        QTest::newRow("quick access actions")
            << wrap("<MXRibbonQuickAccessBar id='q'><QuickAccessAction id='open' text='打开' visible='TRUE'/>"
                    "<QuickAccessAction id='save' text='保存'/></MXRibbonQuickAccessBar>")
            << true << "quick q(open,save)";
    }
    void grammar()
    {
        QFETCH(QString, xml);
        QFETCH(bool, loaded);
        QFETCH(QString, bar);

        UILoad loader;
        // A first load gives the bar known contents. Without it, a failed load that keeps the bar
        // and one that empties it would look the same.
        QVERIFY(loader.loadRibbonXml(fixture(wrap(
            "<SystemMenu id='base_menu' text='文件'><MXRibbonSystemAction id='base_entry' text='x'/></SystemMenu>"
            "<MXRibbonTab id='base' text='base'/>"))));
        const QString base = describe(loader.bar());
        const QString path = xml == "missing" ? m_files.filePath("none.xml") : fixture(xml);
        QCOMPARE(loader.loadRibbonXml(path), loaded);
        // No event loop runs between the load and the comparison, so objects scheduled with
        // deleteLater() would still be alive. Delivering their deletion now lets describe() see
        // only what really remains.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(describe(loader.bar()), bar == "base" ? base : bar);
    }

    // The skeleton that the format's description points to is a working
    // ribbon.
    void skeletonLoads()
    {
        UILoad loader;
        QVERIFY(loader.loadRibbonXml(QStringLiteral(MIRVEX_SOURCE_DIR "/resources/ribbon/ribbon_skeleton.xml")));
        QCOMPARE(describe(loader.bar()),
            QString("menu ribbon_start(ribbon_start_action_open,ribbon_start_action_exit) | "
                    "quick quick_access(quick_access_open,quick_access_print) | "
                    "ribbon_tab_start[ribbon_group_zoom(ribbon_button_sjdx,ribbon_button_bilijia,"
                    "ribbon_button_bili,)]"));
        // The shortcut is compared as a key sequence, which shows that the text in the file became
        // a working shortcut and not just part of a tip.
        QCOMPARE(loader.bar()->getQuickAccessBar()->button(0)->shortcut(), QKeySequence("Ctrl+O"));
    }

    void samePathTwice()
    {
        UILoad loader;
        const QString path = fixture(wrap("<MXRibbonTab id='a' text='a'/>"));
        QVERIFY(loader.loadRibbonXml(path));
        // The file changes between the two loads. A false result together with the old page a
        // shows that the second call did not read the path again, since reading it would have
        // brought page b.
        MirvexTest::writeFile(path, wrap("<MXRibbonTab id='b' text='b'/>").toUtf8());
        QVERIFY(!loader.loadRibbonXml(path));
        QCOMPARE(describe(loader.bar()), QString("a[]"));
        // A failed load is not remembered: the same path is tried again.
        const QString later = m_files.filePath("later.xml");
        // The file does not exist yet, so this load fails. Once it is written, the same path must
        // load, which it would not if the loader remembered a path before succeeding with it.
        QVERIFY(!loader.loadRibbonXml(later));
        MirvexTest::writeFile(later, wrap("<MXRibbonTab id='c' text='c'/>").toUtf8());
        QVERIFY(loader.loadRibbonXml(later));
        QCOMPARE(describe(loader.bar()), QString("c[]"));
    }

    void controls_data()
    {
        QTest::addColumn<QString>("element");
        // The plain number that type() returns. It does not tell all elements apart: a label and
        // an image both give 11, so the properties have to show the difference.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("spans"); // rows x columns
        QTest::addColumn<QStringList>("properties"); // name=value of the content widget

        QTest::newRow("button without btnStyle is large")
            << "<MXRibbonControlButton id='c' text='放大'/>" << 4 << "4x2"
            << QStringList {"toolButtonStyle=3", "text=放大", "checkable=false"};
        // The icon-only style overrides the colSpan of 3 in the file and gives one column. The
        // mixed case of "True" is deliberate too, since words for true and false are read without
        // regard to case.
        QTest::newRow("icon-only button is one column wide")
            << "<MXRibbonControlButton id='c' text='放大' btnStyle='0' colSpan='3' checkable='True'/>" << 4
            << "2x1" << QStringList {"toolButtonStyle=0", "checkable=true"};
        QTest::newRow("button with tips")
            << "<MXRibbonControlButton id='c' text='放大' tips='放大页面'/>" << 4 << "4x2"
            << QStringList {"toolTip=放大页面"};
        // The text must not slip into the tip: the property stays empty when the file gives no
        // tips.
        QTest::newRow("button without tips") << "<MXRibbonControlButton id='c' text='放大'/>" << 4 << "4x2"
                                             << QStringList {"toolTip="};
        QTest::newRow("combo box with tips") << "<MXRibbonControlComboBox id='c' items='1,2' tips='缩放比例'/>" << 5
                                             << "2x3" << QStringList {"toolTip=缩放比例"};
        QTest::newRow("button beside its text keeps its spans")
            << "<MXRibbonControlButton id='c' text='放大' btnStyle='2'/>" << 4 << "2x2"
            << QStringList {"toolButtonStyle=2"};
        QTest::newRow("check box is checkable by default")
            << "<MXRibbonControlCheckBox id='c' text='显示' checked='true'/>" << 2 << "2x2"
            << QStringList {"checkable=true", "checked=true", "text=显示"};
        QTest::newRow("check box with FALSE")
            << "<MXRibbonControlCheckBox id='c' text='显示' checkable='FALSE'/>" << 2 << "2x2"
            << QStringList {"checkable=false"};
        QTest::newRow("radio button") << "<MXRibbonControlRadioButton id='c' text='单页'/>" << 3 << "2x2"
                                      << QStringList {"checkable=true"};
        // A step of 0 becomes 1, and a missing max counts as 0. The range is then -5 to 0, so the
        // value 3 is cut down to 0.
        QTest::newRow("spin box with step 0 and no max")
            << "<MXRibbonControlSpinBox id='c' min='-5' value='3' step='0'/>" << 6 << "2x2"
            << QStringList {"singleStep=1", "minimum=-5", "maximum=0", "value=0"};
        QTest::newRow("slider with step -3")
            << "<MXRibbonControlSlider id='c' min='0' max='100' value='40' step='-3'/>" << 9 << "2x3"
            << QStringList {"singleStep=1", "maximum=100", "value=40"};
        // Without the decimal attribute the field keeps one decimal place, so 2.25 is rounded to
        // 2.3 when it is set. The step of 0 becomes 1, as in the whole-number field.
        QTest::newRow("double spin box with step 0 and no decimal")
            << "<MXRibbonControlDoubleSpinBox id='c' min='0.5' max='10' value='2.25' step='0'/>" << 8 << "2x2"
            << QStringList {"singleStep=1", "decimals=1", "minimum=0.5", "value=2.3"};
        // The step is handed on as written; the field itself refuses a
        // negative one and keeps its own.
        QTest::newRow("double spin box with a negative step")
            << "<MXRibbonControlDoubleSpinBox id='c' max='10' step='-0.5' decimal='2'/>" << 8 << "2x2"
            << QStringList {"singleStep=1", "decimals=2"};
        // Empty parts are kept: "a,,b," splits into a, an empty item, b and another empty item.
        // That makes four, with b at index 2. The inner combo box is named after the id with
        // "_comboBox" added, while the id itself stays with the control around it.
        QTest::newRow("combo box items with empty parts")
            << "<MXRibbonControlComboBox id='c' items='a,,b,' currentIndex='2' colSpan='4'/>" << 5 << "2x4"
            << QStringList {"objectName=c_comboBox", "count=4", "currentIndex=2", "currentText=b",
                   "editable=false"};
        // Splitting an empty text still gives one empty part, so the box holds one blank item and
        // not none.
        QTest::newRow("combo box without items")
            << "<MXRibbonControlComboBox id='c' editable='true'/>" << 5 << "2x3"
            << QStringList {"count=1", "currentText=", "editable=true"};
        QTest::newRow("label aligned CENTER") << "<MXRibbonControlLabel id='c' text='页' align='CENTER'/>" << 11
                                              << "2x2" << QStringList {"alignment=132", "text=页"};
        // An unknown word leaves the alignment alone. The expected number is taken from a fresh
        // QLabel, so the row does not depend on what Qt's default is.
        QTest::newRow("label with another alignment word")
            << "<MXRibbonControlLabel id='c' text='页' align='middle'/>" << 11 << "2x2"
            << QStringList {"alignment=" + QString::number(int(QLabel().alignment()))};
        QTest::newRow("line edit aligned right")
            << "<MXRibbonControlLineEdit id='c' text='1' align='Right' readOnly='true'/>" << 12 << "2x2"
            << QStringList {"alignment=2", "readOnly=true", "text=1"};
        QTest::newRow("progress bar") << "<MXRibbonControlProgressBar id='c' max='10' value='4'/>" << 10
                                      << "2x3" << QStringList {"value=4", "textVisible=true", "alignment=132"};
        QTest::newRow("date with its format")
            << "<MXRibbonControlDate id='c' format='dd.MM.yyyy' date='05.03.2024'/>" << 14 << "2x4"
            << QStringList {"displayFormat=dd.MM.yyyy", "date=2024-03-05"};
        // The text cannot be read with the given format, so the field keeps the date that a new
        // QDateEdit starts with, and the load as a whole still succeeds.
        QTest::newRow("date that does not fit its format")
            << "<MXRibbonControlDate id='c' format='dd.MM.yyyy' date='2024-03-05'/>" << 14 << "2x4"
            << QStringList {"date=" + QDateEdit().date().toString(Qt::ISODate)};
        QTest::newRow("image") << "<MXRibbonControlImage id='c' image='open.png' autoFill='true'/>" << 11
                               << "2x2" << QStringList {"scaledContents=true"};
    }
    void controls()
    {
        QFETCH(QString, element);
        QFETCH(int, kind);
        QFETCH(QString, spans);
        QFETCH(QStringList, properties);

        UILoad loader;
        QVERIFY(loader.loadRibbonXml(fixture(inGroup(element))));
        MXRibbonGroup *group = loader.bar()->getPage(0)->getGroup(0);
        QCOMPARE(group->controlCount(), 1);
        MXRibbonControl *control = group->getControl(0);
        QCOMPARE(control->objectName(), QString("c"));
        QCOMPARE(control->type(), kind);
        QCOMPARE(QString("%1x%2").arg(control->rowSpan()).arg(control->colSpan()), spans);
        for (const QString &property : properties) {
            // Only the part before the first equals sign is the property name. The whole pair is
            // then rebuilt and compared, so a failure prints the name along with both values. A
            // misspelt name reads as an empty text and fails against any row that expects a value.
            const QString name = property.section('=', 0, 0);
            QCOMPARE(name + '=' + propertyText(control->contentWidget()->property(name.toLatin1())), property);
        }
    }

    // The document windows' ribbons: every control tells what it does.  A
    // group's title is kept for its caption, which the ribbon does not show.
    void shippedRibbonsGiveTips_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("OFD") << "ribbon_ofd.xml";
        QTest::newRow("PDF") << "ribbon_pdf.xml";
    }
    void shippedRibbonsGiveTips()
    {
        QFETCH(QString, file);
        UILoad loader;
        QVERIFY(loader.loadRibbonXml(QStringLiteral(MIRVEX_SOURCE_DIR "/resources/ribbon/") + file));
        MXRibbonPage *page = loader.bar()->getPage(0);
        // Without this check a page with no groups would pass, because the loops below would have
        // nothing to look at. The walk covers the first page of the ribbon.
        QVERIFY(page->groupCount() > 0);
        for (int g = 0; g < page->groupCount(); ++g) {
            MXRibbonGroup *group = page->getGroup(g);
            for (int c = 0; c < group->controlCount(); ++c) {
                QWidget *widget = group->getControl(c)->contentWidget();
                QVERIFY2(!widget->toolTip().isEmpty(), qPrintable(widget->objectName()));
            }
        }
    }

    // A shipped ribbon, loaded into a styled window, has its tabs at the
    // width of each one's own state, as the same tabs added one at a time
    // have: the chosen tab 82 + 7 of margin + 2 of border, the others 89,
    // none keeping the box of the hover rule.
    void shippedRibbonTabsFollowTheirState_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("OFD") << "ribbon_ofd.xml" << QStringList{"开始", "批注", "页面", "签章", "转换"};
        QTest::newRow("PDF") << "ribbon_pdf.xml" << QStringList{"开始", "页面"};
    }
    void shippedRibbonTabsFollowTheirState()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, titles);
        QList<QRect> expected;
        // The first tab is the chosen one and 91 wide, so the second starts at 91 and each later
        // one 89 further on: 180, 269 and 358 for the five tabs of the longer ribbon.
        for (int i = 0; i < titles.size(); ++i)
            expected << (i == 0 ? QRect(0, 0, 91, 29) : QRect(91 + (i - 1) * 89, 0, 89, 29));
        const QString sheet = QStringLiteral("QMainWindow::separator{ background:#a0a0a0; width:3px; }");
        QMainWindow loaded;
        loaded.setStyleSheet(sheet);
        loaded.resize(1200, 200);
        auto *loader = new UILoad(&loaded);
        QVERIFY(loader->loadRibbonXml(QStringLiteral(MIRVEX_SOURCE_DIR "/resources/ribbon/") + file));
        MXRibbonBar *bar = loader->bar();
        loaded.addToolBar(Qt::TopToolBarArea, bar);
        QMainWindow single;
        single.setStyleSheet(sheet);
        single.resize(1200, 200);
        auto *one = new MXRibbonBar;
        // Tab widths depend on the font, so the bar built by hand takes over the loaded bar's
        // font. Only the way in which the tabs were added then differs between the two.
        one->setFont(bar->font());
        single.addToolBar(Qt::TopToolBarArea, one);
        for (const QString &title : titles)
            one->addPage(title);
        loaded.show();
        single.show();
        // The tabs are measured only after both windows are on screen, when the style sheet and
        // the layout have been applied.
        QVERIFY(QTest::qWaitForWindowExposed(&loaded));
        QVERIFY(QTest::qWaitForWindowExposed(&single));
        for (QTabBar *tabs : {bar->tabBar(), one->tabBar()}) {
            QCOMPARE(tabs->count(), titles.size());
            for (int i = 0; i < tabs->count(); ++i) {
                QCOMPARE(tabs->tabText(i), titles.at(i));
                QCOMPARE(tabs->tabRect(i), expected.at(i));
            }
        }
    }

    // The document window's 文件 menu as the user opens it: with twelve
    // recent documents its recent pane shows the five newest, each whole.
    void fileMenuShowsRecentRows()
    {
        MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
        // The last path added counts as the newest. Twelve is more than the pane shows, so the
        // test also covers the limit of five.
        for (int i = 1; i <= 12; ++i)
            recent->add(QStringLiteral("/docs/recent-%1.ofd").arg(i), "ofd");
        QWidget window;
        UILoad loader;
        QVERIFY(loader.loadRibbonXml(QStringLiteral(MIRVEX_SOURCE_DIR "/resources/ribbon/ribbon_ofd.xml")));
        MXRibbonBar *bar = loader.bar();
        // The window now owns the bar and deletes it. The loader is declared after the window and
        // so is destroyed first, leaving an adopted bar alone, as unadoptedBarGoesWithTheLoader()
        // checks.
        bar->setParent(&window);
        bar->setGeometry(0, 0, 1000, 120);
        window.resize(1000, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(bar->systemButton(), Qt::LeftButton);
        MXRibbonSystemMenu *menu = bar->getSystemMenu();
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 30000);
        QListWidget *list = menu->findChild<MXRibbonPageSystemRecentFileList *>()->list();
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 5, 30000);
        int whole = 0;
        // A row counts only if its whole rectangle lies within the viewport, so a row cut at the
        // lower edge does not count, even though the list holds it.
        for (int i = 0; i < list->count(); ++i)
            whole += list->viewport()->rect().contains(list->visualItemRect(list->item(i))) ? 1 : 0;
        QVERIFY2(whole == 5, qPrintable(QStringLiteral("%1 rows in a menu %2 high").arg(whole).arg(menu->height())));
        menu->close();
    }

    void menus()
    {
        UILoad loader;
        QVERIFY(loader.loadRibbonXml(fixture(wrap(
            "<SystemMenu id='m' text='文件'><MXRibbonControlAction id='plain' text='帮助'/></SystemMenu>"
            "<MXRibbonTab id='t' text='开始'><MXRibbonControlGroup id='g' text='组'>"
            "<MXRibbonControlMenu id='more' text='更多'><MXRibbonControlAction id='info' text='信息'/>"
            "</MXRibbonControlMenu>"
            "<MXRibbonControlButton id='b' text='按钮'><MXRibbonControlAction id='lost' text='x'/>"
            "</MXRibbonControlButton></MXRibbonControlGroup></MXRibbonTab>"))));
        MXRibbonBar *bar = loader.bar();
        // Under the system menu, which is a menu too: a plain action.
        QCOMPARE(bar->getSystemMenu()->actions().size(), 1);
        QCOMPARE(bar->getSystemMenu()->actions().at(0)->objectName(), QString("plain"));
        // A group's menu sits on a large tool button of its own.
        MXRibbonGroup *group = bar->getPage(0)->getGroup(0);
        // The menu and the button are the two controls. An action inside an element is not a
        // control and would not raise this number.
        QCOMPARE(group->controlCount(), 2);
        auto *menuButton = qobject_cast<QToolButton *>(group->getControl(0)->contentWidget());
        QVERIFY(menuButton && menuButton->menu());
        QCOMPARE(menuButton->menu()->objectName(), QString("more"));
        QCOMPARE(menuButton->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(menuButton->menu()->actions().size(), 1);
        QCOMPARE(menuButton->menu()->actions().at(0)->objectName(), QString("info"));
        // A button takes no actions. The search covers the whole bar, so the action has not merely
        // ended up in some other place.
        QVERIFY(!bar->findChild<QAction *>("lost"));
    }

    void themeLooks()
    {
        UILoad loader;
        QVERIFY(loader.loadRibbonXml(galleryFixture()));
        MXRibbonBar *bar = loader.bar();
        MXTheme *theme = MXThemeManager::instance()->theme();
        QCOMPARE(bar->font().pixelSize(), theme->findInt("MXRibbonBar.Font.Size"));
        MXRibbonGroup *group = bar->getPage(0)->getGroup(1);
        QCOMPARE(group->font().pixelSize(), theme->findInt("MXRibbonBar.Tab.Group.Font.Size"));
        QCOMPARE(group->controlWidth(), theme->findInt("MXRibbonBar.Tab.Group.Control.Width"));
        QCOMPARE(bar->getQuickAccessBar()->font().pixelSize(), theme->findInt("MXRibbonBar.Tab.Group.Font.Size"));
        // Pictures come from the theme's ribbon folder.
        auto *open = bar->getQuickAccessBar()->button(0);
        QVERIFY(!open->icon().isNull());
        QCOMPARE(open->toolTip(), QString("打开 (Ctrl+O)"));
        // The bar is never shown in this test, so isVisible() would be false for every button.
        // isHidden() tells whether this one was hidden on purpose.
        QVERIFY(bar->getQuickAccessBar()->button(2)->isHidden()); // no visible="true"
    }

    void unadoptedBarGoesWithTheLoader()
    {
        // A QPointer turns null when its object is destroyed, so the bars can be checked after
        // their loaders are gone without touching freed memory.
        QPointer<MXRibbonBar> lonely, adopted;
        QWidget window;
        {
            UILoad first;
            lonely = first.bar();
            UILoad second;
            adopted = second.bar();
            // Giving the bar a parent is what counts as adopting it. When the block ends both
            // loaders go: the first takes its bar along, the second leaves its bar to the window.
            adopted->setParent(&window);
        }
        QVERIFY(!lonely);
        QVERIFY(adopted);
        // A loader made by a window builds the bar in that window already.
        auto *loader = new UILoad(&window);
        QPointer<MXRibbonBar> inWindow = loader->bar();
        QCOMPARE(inWindow->parentWidget(), &window);
        delete loader;
        QVERIFY(inWindow);
    }

    // Every kind of source, clicked as a person does, reaches the window
    // with the name and signature it dispatches on and values it can read.
    void endToEnd()
    {
        MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
        // Added from oldest to newest, so the menu lists new.ofd first, then report.ofd, then
        // old.pdf. The click on a recent document further down relies on this order.
        for (const char *path : {"/docs/old.pdf", "/docs/report.ofd", "/docs/new.ofd"})
            recent->add(path, "ofd");

        QWidget window;
        UILoad loader;
        QVERIFY(loader.loadRibbonXml(galleryFixture()));
        MXRibbonBar *bar = loader.bar();
        bar->setParent(&window);
        bar->setGeometry(0, 0, 1000, 120);
        window.resize(1000, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Dispatcher dispatcher;
        // Sender and receiver live in the same thread, so the slot runs inside the emit, while the
        // values behind the pointers still exist. A queued delivery would read them too late.
        connect(&loader, &UILoad::controlSignal, &dispatcher, &Dispatcher::onControl);
        // Looks for the control and not for the field inside it, since a combo box has a name of
        // its own. The id must exist in the gallery file, because the result is used without a
        // check.
        auto content = [bar](const char *id) {
            return bar->findChild<MXRibbonControl *>(id)->contentWidget();
        };

        // A quick-access click is one "clicked()".
        QTest::mouseClick(bar->findChild<QToolButton *>("quick_access_save"), Qt::LeftButton);
        QCOMPARE(dispatcher.events, QStringList({"quick_access_save clicked()"}));

        // A tool button sends every form of its click, in order.
        dispatcher.events.clear();
        QTest::mouseClick(content("ribbon_button_bilijia"), Qt::LeftButton);
        QCOMPARE(dispatcher.events, QStringList({"ribbon_button_bilijia pressed()", "ribbon_button_bilijia released()",
                                        "ribbon_button_bilijia clicked(bool) false", "ribbon_button_bilijia clicked()"}));

        // The zoom box: its index, from the control named by the id.
        dispatcher.events.clear();
        QTest::keyClick(content("ribbon_button_bili"), Qt::Key_Down);
        // The key moves the box from index 3 to 4. Changing the index can send other signals as
        // well, so the test looks for this one among them, and the next check makes sure that it
        // came only once.
        QVERIFY2(dispatcher.events.contains("ribbon_button_bili currentIndexChanged(int) 4"),
            qPrintable(dispatcher.events.join('\n')));
        QCOMPARE(dispatcher.events.filter("currentIndexChanged(int)").size(), 1);

        // System menu: an entry, the entry renamed by its pop-up, a pop-up
        // button, a recent document.
        MXRibbonSystemMenu *menu = bar->getSystemMenu();
        auto openMenu = [&]() {
            QTest::mouseClick(bar->systemButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 30000);
            // Cleared after the menu is up, so that anything the opening click sent does not count
            // towards the gesture under test.
            dispatcher.events.clear();
        };
        openMenu();
        QTest::mouseClick(menu->findChild<MXSystemAction *>("ribbon_start_action_save"), Qt::LeftButton);
        QCOMPARE(dispatcher.events, QStringList({"ribbon_start_action_save clicked()"}));
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 30000);

        openMenu();
        auto *openEntry = menu->findChild<MXSystemAction *>("ribbon_start_action_open");
        QVERIFY(openEntry);
        QTest::mouseClick(openEntry, Qt::LeftButton);
        QCOMPARE(dispatcher.events, QStringList({"ribbon_start_action_open clicked()"}));

        openMenu();
        QEvent enter(QEvent::Enter);
        // The event stands in for the pointer moving onto the entry, which brings up its pop-up
        // page. The button on that page has to be visible before it can be clicked.
        QCoreApplication::sendEvent(openEntry, &enter);
        auto *local = menu->findChild<QPushButton *>("ribbon_start_popup_open_openlocal");
        QVERIFY(local && local->isVisible());
        QTest::mouseClick(local, Qt::LeftButton);
        QCOMPARE(dispatcher.events, QStringList({"ribbon_start_popup_open_openlocal clicked()"}));
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 30000);

        openMenu();
        auto *recentPage = menu->findChild<MXRibbonPageSystemRecentFileList *>("ribbon_start_action_recentFile");
        QVERIFY(recentPage);
        // The numbers in these names start at 0, so item 1 is the second newest document,
        // report.ofd. Its path has to arrive as the value of a plain "clicked()".
        QTest::mouseClick(recentPage->findChild<QPushButton *>("MenuRecentWidgetItem1"), Qt::LeftButton);
        QCOMPARE(dispatcher.events, QStringList({"ribbon_start_action_recentFile clicked() /docs/report.ofd"}));
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 30000);

        // Sliding off "退出" before letting go does not exit.
        openMenu();
        auto *exit = menu->findChild<MXSystemAction *>("ribbon_start_action_exit");
        QTest::mousePress(exit, Qt::LeftButton, {}, QPoint(10, 10));
        // The release lies 30 pixels below the entry's lower edge, while the press was inside it,
        // so no click is complete. Nothing was chosen and the menu is still open, which is why it
        // is closed by hand afterwards.
        QTest::mouseRelease(exit, Qt::LeftButton, {}, QPoint(10, exit->height() + 30));
        QVERIFY(dispatcher.events.isEmpty());
        menu->close();
    }
};

// Dispatcher and TestUILoad are declared in this source file and not in a header, so the code that
// moc generates for them has to be included after them.
QTEST_MAIN(TestUILoad)
#include "tst_uiload.moc"
