// Ribbon controls: every signal of the content widget forwarded with its
// argument values, the kinds and their spans, and property votes.

#include "MXRibbonControl.h"
#include "MXRibbonGroup.h"
#include "MXRibbonPage.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "SignalRecieve.h"
#include "signaltext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

namespace {

// Records what a control forwards, reading the values inside the slot, the
// only time they may be read.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // Connecting here means only signals emitted after construction land in lines, so a test
    // builds its Recorder once the set-up that emits signals of its own is done.
    explicit Recorder(MXRibbonControl *control)
        : m_control(control)
    {
        // Both objects live in one thread, so the connection is direct: receive runs before the
        // emission returns, while the argument pointers still point at live values.
        connect(control, &MXRibbonControl::sendSignal, this, &Recorder::receive);
    }
    QStringList lines;
    // Counted instead of checked in the slot, because a failed QCOMPARE there would only return
    // from the slot and let the test run on.
    int foreignSenders = 0;

public slots:
    void receive(QString name, QList<void *> values)
    {
        // sender() is meaningful only inside a slot called by a signal. It has to be the control
        // itself, even when the signal began in the content widget or its inner line edit.
        if (sender() != m_control)
            ++foreignSenders;
        // Turning the pointers into text at once, for example "toggled(bool) true", leaves nothing
        // in lines that could dangle later.
        lines << SignalText::format(name, values);
    }

private:
    MXRibbonControl *m_control;
};

// An action string that matches no branch does nothing, so a misspelt row fails with an empty list
// of recorded lines.
void drive(QWidget *widget, const QString &action)
{
    if (action == "click") {
        // The default click position is the centre of the widget; 6 pixels from the left edge
        // stays on the indicator of a check box, however wide the widget is.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    } else if (action == "check and click") {
        static_cast<QToolButton *>(widget)->setCheckable(true);
        QTest::mouseClick(widget, Qt::LeftButton);
    } else if (action == "key down") {
        QTest::keyClick(widget, Qt::Key_Down);
    } else if (action == "type x, return") {
        // The cursor already stands behind "a", so End emits nothing here; it guarantees that the
        // "x" is appended and gives "ax", moving the cursor from 1 to 2.
        QTest::keyClick(widget, Qt::Key_End);
        QTest::keyClicks(widget, "x");
        QTest::keyClick(widget, Qt::Key_Return);
    } else if (action == "key up") {
        QTest::keyClick(widget, Qt::Key_Up);
    } else if (action == "key right") {
        QTest::keyClick(widget, Qt::Key_Right);
    }
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot with a matching _data slot runs
// once per row, and QFETCH reads that row's columns by name and exact type.
class TestRibbonControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MXUtil_Initialize();
        // A failure in initTestCase stops the run before any test, so no test runs without the
        // theme.
        QVERIFY(MXThemeManager::instance()->setTheme("default"));
    }
    void cleanupTestCase() { MXUtil_Uninitialize(); }

    void forwardsEverySignal_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("expected");

        // A signal with a default argument appears in the meta-object once with and once without
        // it, so one click gives both "clicked(bool) false" and "clicked()".
        QTest::newRow("tool button click")
            << int(MXRibbonControl::ToolButton) << "click"
            << QStringList {"pressed()", "released()", "clicked(bool) false", "clicked()"};
        QTest::newRow("checkable tool button click")
            << int(MXRibbonControl::ToolButton) << "check and click"
            << QStringList {"pressed()", "toggled(bool) true", "released()", "clicked(bool) true",
                   "clicked()"};
        // The 2 is Qt::Checked. The state changes while the mouse button is being let go, hence
        // toggled and stateChanged stand between pressed and released.
        QTest::newRow("check box click")
            << int(MXRibbonControl::CheckBox) << "click"
            << QStringList {"pressed()", "toggled(bool) true", "stateChanged(int) 2", "released()",
                   "clicked(bool) true", "clicked()"};
        // The line edit's own signal (textChanged) arrives from the same
        // control, between the combo box's.
        QTest::newRow("combo box selection")
            << int(MXRibbonControl::ComboBox) << "key down"
            << QStringList {"editTextChanged(QString) b", "currentTextChanged(QString) b",
                   "textChanged(QString) b", "currentIndexChanged(int) 1",
                   "currentIndexChanged(QString) b", "activated(int) 1", "textActivated(QString) b",
                   "activated(QString) b"};
        // Return adds no item, as the insert policy is NoInsert, and "ax" matches no item, so no
        // index or activation signal follows.
        QTest::newRow("typing into the editable combo box")
            << int(MXRibbonControl::ComboBox) << "type x, return"
            << QStringList {"textEdited(QString) ax", "editTextChanged(QString) ax",
                   "currentTextChanged(QString) ax", "textChanged(QString) ax",
                   "cursorPositionChanged(int,int) 1 2", "returnPressed()", "editingFinished()"};
        QTest::newRow("spin box step")
            << int(MXRibbonControl::SpinBox) << "key up"
            << QStringList {"valueChanged(QString) 1", "textChanged(QString) 1", "valueChanged(int) 1"};
        // The 1 of actionTriggered is the single step action, announced before the value moves;
        // the 1 of valueChanged is the new value, one step up from 0.
        QTest::newRow("slider step") << int(MXRibbonControl::Slider) << "key right"
                                     << QStringList {"actionTriggered(int) 1", "valueChanged(int) 1"};
    }
    void forwardsEverySignal()
    {
        QFETCH(int, kind);
        QFETCH(QString, action);
        QFETCH(QStringList, expected);

        QWidget group;
        auto *control = new MXRibbonControl(MXRibbonControl::ControlType(kind), &group);
        QWidget *widget = control->contentWidget();
        QVERIFY(widget);
        widget->resize(widget->sizeHint());
        // The first item added becomes current, which emits signals, so this must come before the
        // Recorder is built. Key down then moves from "a" at index 0 to "b" at index 1.
        if (auto *combo = qobject_cast<QComboBox *>(widget))
            combo->addItems({"a", "b", "c"});
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));

        Recorder recorder(control);
        drive(widget, action);
        // The lists are compared whole, so a missing, extra, doubled or reordered signal fails the
        // row.
        QCOMPARE(recorder.lines, expected);
        QCOMPARE(recorder.foreignSenders, 0);
    }

    // The fan-in itself, on a plain object with a signal of two arguments.
    void receiverFollowsItsTarget()
    {
        QLineEdit first, second;
        QStringList got;
        // Declared after got and both line edits, the receiver is destroyed first, so its function
        // never outlives the list it captures by reference.
        SignalRecieve receiver;
        receiver.setupDynamicConnections(&first);
        first.setText("before a function"); // received, goes nowhere
        receiver.setRecieveFunc([&](QString name, QList<void *> values) {
            // setText also moves the cursor and so emits other signals; the filter keeps just the
            // text changes.
            if (name == "textChanged(QString)")
                got << SignalText::format(name, values);
        });
        first.setText("one");
        receiver.setupDynamicConnections(nullptr); // keeps the first target
        first.setText("two");
        // Taking a new target drops the connections to the old one, which is why "lost" is absent
        // from the expected list.
        receiver.setupDynamicConnections(&second);
        first.setText("lost");
        second.setText("three");
        // Had the same target been connected again, "four" would be listed twice.
        receiver.setupDynamicConnections(&second); // connected once, not twice
        second.setText("four");
        QCOMPARE(got, QStringList({"textChanged(QString) one", "textChanged(QString) two",
                          "textChanged(QString) three", "textChanged(QString) four"}));
        QCOMPARE(receiver.target(), &second);
    }

    void replacedContentWidget()
    {
        QWidget group;
        auto *control = new MXRibbonControl(MXRibbonControl::ToolButton, &group);
        // A QPointer turns null when its object is destroyed, which lets the end of the test tell
        // a pending deletion from a finished one.
        QPointer<QWidget> old = control->contentWidget();
        QSignalSpy changed(control, &MXRibbonControl::contentWidgetChanged);
        // Setting the current widget again or setting null is ignored: neither emits
        // contentWidgetChanged.
        control->setContentWidget(old);
        control->setContentWidget(nullptr);
        QCOMPARE(changed.count(), 0);

        auto *button = new QToolButton(&group);
        control->setContentWidget(button);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(control->contentWidget(), button);
        Recorder recorder(control);
        // The old button is still alive and emits clicked() too. A count of 1 instead of 2 shows
        // that the control no longer forwards it.
        static_cast<QToolButton *>(old.data())->click();
        button->click();
        QCOMPARE(recorder.lines.count("clicked()"), 1);
        QVERIFY(old); // deleted later, not at once
        // The test does not return to the event loop, so the pending deletions are carried out
        // explicitly; a null receiver means those of all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
    }

    void kinds_data()
    {
        // The kinds are plain numbers, not enum names, so renumbering the enum breaks the rows.
        // Values outside the range, such as 99 and -1, must be reported as type 17.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("widgetClass"); // empty: no content widget
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("colSpan");

        QTest::newRow("tool button") << 4 << "QToolButton" << 4 << 2;
        QTest::newRow("combo box") << 5 << "QComboBox" << 5 << 3;
        QTest::newRow("font combo box") << 7 << "QFontComboBox" << 7 << 3;
        QTest::newRow("slider") << 9 << "QSlider" << 9 << 3;
        QTest::newRow("date and time") << 13 << "QDateTimeEdit" << 13 << 4;
        QTest::newRow("custom widget") << 16 << "QWidget" << 16 << 2;
        QTest::newRow("invalid 17") << 17 << "" << 17 << 2;
        QTest::newRow("invalid 99") << 99 << "" << 17 << 2;
        QTest::newRow("invalid -1") << -1 << "" << 17 << 2;
    }
    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, widgetClass);
        QFETCH(int, type);
        QFETCH(int, colSpan);

        QWidget group;
        // Declared after group and so destroyed before it, which keeps the group from deleting an
        // object on the stack as its child.
        MXRibbonControl control(MXRibbonControl::ControlType(kind), &group);
        QCOMPARE(control.type(), type);
        QCOMPARE(control.rowSpan(), 2);
        QCOMPARE(control.colSpan(), colSpan);
        QWidget *widget = control.contentWidget();
        if (widgetClass.isEmpty()) {
            QVERIFY(!widget);
            // Without a content widget both forms of setting, direct and by vote, report false,
            // and reading gives an invalid QVariant.
            QVERIFY(!control.setWidgetProperty("enabled", false));
            QVERIFY(!control.setWidgetProperty("enabled_perms", false, "enabled"));
            QVERIFY(!control.widgetProperty("enabled").isValid());
            return;
        }
        QVERIFY(widget);
        // Comparing the class name demands the exact class, where qobject_cast would also accept a
        // subclass.
        QCOMPARE(QString(widget->metaObject()->className()), widgetClass);
        QCOMPARE(widget->parentWidget(), &group);
        QCOMPARE(widget->sizePolicy(), QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum));
        // The group is a plain QWidget with no sheet of its own, so the content widget has to
        // carry the sheet itself.
        QVERIFY(widget->styleSheet().contains("QToolButton"));
    }

    void comboBoxSettings()
    {
        QWidget group;
        MXRibbonControl control(MXRibbonControl::ComboBox, &group);
        auto *combo = qobject_cast<QComboBox *>(control.contentWidget());
        QVERIFY(combo && combo->isEditable() && combo->lineEdit());
        QCOMPARE(combo->insertPolicy(), QComboBox::NoInsert);
        QVERIFY(qobject_cast<QListView *>(combo->view()));
        MXRibbonControl fonts(MXRibbonControl::FontComboBox, &group);
        // QFontComboBox is editable by default, so the control has to switch that off.
        QVERIFY(!static_cast<QComboBox *>(fonts.contentWidget())->isEditable());

        // The list that pops up is a plain list view, made as it first pops
        // up, with the items; a list set by someone else is kept.
        combo->addItems({QStringLiteral("100%"), QStringLiteral("200%")});
        MXRibbonControl other(MXRibbonControl::ComboBox, &group);
        auto *otherCombo = qobject_cast<QComboBox *>(other.contentWidget());
        auto *own = new QListView;
        // The view is set before the first popup, the moment at which the control would otherwise
        // put in its own list.
        otherCombo->setView(own);
        otherCombo->addItem(QStringLiteral("A"));
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        for (QComboBox *box : {combo, otherCombo}) {
            box->showPopup();
            QTRY_VERIFY_WITH_TIMEOUT(box->view()->isVisible(), 30000);
            box->hidePopup();
        }
        // The list Qt makes for itself is a subclass of QListView and would pass the cast above;
        // the exact name tells the two apart.
        QCOMPARE(QString(combo->view()->metaObject()->className()), QStringLiteral("QListView"));
        QCOMPARE(combo->view()->model()->rowCount(), 2);
        QCOMPARE(otherCombo->view(), static_cast<QAbstractItemView *>(own));
        // Opening again keeps the list made the first time.
        QAbstractItemView *made = combo->view();
        combo->showPopup();
        QTRY_VERIFY_WITH_TIMEOUT(combo->view()->isVisible(), 30000);
        combo->hidePopup();
        QCOMPARE(combo->view(), made);
    }

    // Steps: "vote REASON true|false" (a vote for "enabled"), "set true|false"
    // (a direct set of "enabled"), "vote '' false" (no reason key).
    void votes_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("enabledAfterEach"); // 1 or 0 per step

        // After the first vote the result is 0. The page's true leaves the false of enabled_perms
        // standing, so still 0. Once enabled_perms turns true, all votes agree and the result is
        // 1.
        QTest::newRow("permissions veto until they allow")
            << QStringList {"vote enabled_perms false", "vote enabled_page true", "vote enabled_perms true"}
            << "001";
        // Votes are kept by reason key. If the second were added beside the first, the old false
        // would still win and give "00".
        QTest::newRow("a reason replaces its own vote")
            << QStringList {"vote enabled_perms false", "vote enabled_perms true"} << "01";
        // The direct false is not recorded as a vote, so the single vote, true, enables the widget
        // again.
        QTest::newRow("a direct set, then a vote decides from the votes alone")
            << QStringList {"set false", "vote enabled_page true"} << "01";
        // The direct true shows at once, but the next vote recalculates from the recorded ones,
        // where enabled_perms is still false: 0, 1, 0.
        QTest::newRow("a direct set does not clear a veto")
            << QStringList {"vote enabled_perms false", "set true", "vote enabled_page true"} << "010";
        // The widget stays enabled after the first step; had the false been recorded, the second
        // step would give 0.
        QTest::newRow("an empty reason key records nothing")
            << QStringList {"vote '' false", "vote enabled_page true"} << "11";
    }
    void votes()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, enabledAfterEach);

        QWidget group;
        MXRibbonControl control(MXRibbonControl::ToolButton, &group);
        QString got;
        for (const QString &step : steps) {
            const QStringList parts = step.split(' ');
            const bool value = parts.last() == "true";
            if (parts.first() == "set") {
                QVERIFY(control.setWidgetProperty("enabled", value));
            } else {
                const QString reason = parts.at(1) == "''" ? QString() : parts.at(1);
                // The third argument names the property voted on, the first is only the key of the
                // vote. The call succeeds exactly when that key is not empty.
                QCOMPARE(control.setWidgetProperty(reason, value, "enabled"), !reason.isEmpty());
            }
            // isEnabled() also depends on the parents; the group stays enabled, so this shows the
            // widget's own state.
            got += control.contentWidget()->isEnabled() ? '1' : '0';
        }
        QCOMPARE(got, enabledAfterEach);
    }

    void properties()
    {
        QWidget group;
        MXRibbonControl control(MXRibbonControl::ToolButton, &group);
        // The order matters: a button that is not checkable ignores being checked, and the read
        // below would give false.
        QVERIFY(control.setWidgetProperty("checkable", true));
        QVERIFY(control.setWidgetProperty("checked", true));
        QCOMPARE(control.widgetProperty("checked"), QVariant(true));
        QVERIFY(!control.widgetProperty("").isValid());
        // A property the class does not declare becomes a dynamic one.
        QVERIFY(!control.setWidgetProperty("tag", 7));
        QCOMPARE(control.widgetProperty("tag"), QVariant(7));
    }

    // The compiled-in sheet reaches the widgets, whether they carry it
    // themselves or the group or page around them does: a checked check box
    // draws our blue check mark, an unchecked one our white box.
    void checkBoxDrawsOurMarks_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::newRow("plain widget") << "widget";
        QTest::newRow("lone group") << "group";
        QTest::newRow("group of a page") << "page";
    }
    void checkBoxDrawsOurMarks()
    {
        QFETCH(QString, parent);
        QWidget window;
        window.setStyleSheet("QWidget{background:white;}");
        QWidget *holder = &window;
        if (parent == "group")
            holder = new MXRibbonGroup("组", &window);
        else if (parent == "page")
            holder = (new MXRibbonPage("页", &window))->addGroup("组");
        MXRibbonControl control(MXRibbonControl::CheckBox, holder);
        auto *box = static_cast<QCheckBox *>(control.contentWidget());
        // Only the control in a plain widget carries the sheet itself; in a group or page the box
        // has none and inherits it from around it.
        QCOMPARE(box->styleSheet().isEmpty(), parent != "widget");
        box->resize(box->sizeHint());
        // grab() renders the widget without showing the window. The sampled pixel lies inside the
        // indicator, 3 from the left and 3 above the middle: (3, 7) in an image 20 high.
        auto indicatorColour = [box]() {
            const QImage image = box->grab().toImage();
            return QColor(image.pixel(3, image.height() / 2 - 3));
        };
        const QColor unchecked = indicatorColour();
        box->setChecked(true);
        const QColor checked = indicatorColour();
        QCOMPARE(unchecked, QColor(Qt::white));
        // Thresholds leave room for smoothed edges, yet white still fails with its red of 255. The
        // message gives the colour actually found.
        QVERIFY2(checked.blue() > 200 && checked.red() < 120, qPrintable(checked.name()));
    }
};

// The tests need a QApplication, which this macro creates as widgets are in use. The moc include
// after it is required because the Q_OBJECT classes are defined in a source file.
QTEST_MAIN(TestRibbonControl)
#include "tst_ribboncontrol.moc"
