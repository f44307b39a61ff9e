// The annotation style popup: the record it owns, the coupling of sliders
// and boxes, the colour choices and its two pages.

#include "MXAnnotPanel.h"
#include "MXScale.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QWidgetAction>
#include <QtTest>

namespace {

// The colour dialog answers what the test says (an invalid colour is a
// cancelled dialog).
class ScriptedPanel : public MXAnnotPanel
{
public:
    // With a null parent the panel is a top-level widget, so a test can keep it on the stack and
    // show it alone; in a menu the QWidgetAction takes it over instead.
    ScriptedPanel()
        : MXAnnotPanel(nullptr)
    {
    }
    // A default QColor is invalid, so until a test sets this, every request for a colour counts as
    // cancelled.
    QColor answer;
    // Counts the calls of chooseColour(), which lets a test tell a click that asked for a colour
    // from one that did not.
    int asked = 0;

protected:
    // Returns at once where a modal dialog would block the test until someone closed it.
    QColor chooseColour() override
    {
        ++asked;
        return answer;
    }
};

// The controls come when the panel is first polished (as showing it does).
template <typename T>
T *child(QWidget *panel, const char *name)
{
    // Sends the polish event without showing the panel, and does nothing if it was polished
    // before. Without it the search below would find no controls in a panel that has not been
    // shown.
    panel->ensurePolished();
    T *found = panel->findChild<T *>(QLatin1String(name));
    // QVERIFY leaves by a plain return and so cannot be used in a function that returns a value;
    // qFatal ends the whole test program with the missing name instead of handing out a null
    // pointer.
    if (!found)
        qFatal("no %s", name);
    return found;
}

} // namespace

// Each test builds its own panel, so no style or page carries over from one to the next. Most
// tests drive a control or a slot and then compare the record from getAnnotSetting() with the
// controls, which child() finds by object name; renaming a control in the panel therefore breaks
// these tests.
class tst_AnnotPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaults();
    void transparency_data();
    void transparency();
    void colours_data();
    void colours();
    void cancelledPaletteKeepsColour();
    void widthFromBoxAndFromOutside();
    void annotTypeRange();
    void pages();
    void choiceClosesTheMenu();
    void controlsWaitForFirstShowing();
    void labelsClearOfTheirControls();
};

void tst_AnnotPanel::initTestCase()
{
    // Pins the scale, so the pixel sizes in these tests do not depend on the screen they run on.
    MXUtil_setScaleDpi(96);
}

void tst_AnnotPanel::defaults()
{
    ScriptedPanel panel;
    // The pointer is kept until the end of the test, where it is compared with a second call: code
    // may hold on to it while the controls are built and used.
    const stAnnotation *style = panel.getAnnotSetting();
    QCOMPARE(style->lineWidth, 2);
    QCOMPARE(style->strokeColor, QColor(255, 0, 0, 255));
    QCOMPARE(style->fontFamily, QStringLiteral("宋体"));
    QCOMPARE(style->fontSize, 10);
    QCOMPARE(style->type, ANNOT_PEN);
    QCOMPARE(child<QComboBox>(&panel, "widthBox")->currentText(), QStringLiteral("2"));
    QCOMPARE(child<QSlider>(&panel, "widthSlider")->value(), 2);
    QCOMPARE(child<QComboBox>(&panel, "transBox")->currentText(), QStringLiteral("0%"));
    QCOMPARE(panel.sizeHint(), QSize(MXUtil_scalePixel(220), MXUtil_scalePixel(100)));
    // The record never moves.
    QCOMPARE(panel.getAnnotSetting(), style);
}

void tst_AnnotPanel::transparency_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("opacity");
    QTest::addColumn<int>("boxIndex");
    QTest::addColumn<int>("sliderValue");
    // The slider gives transparency in percent: 30 leaves an opacity of 100 - 30 = 70, and 255 *
    // 70 / 100 = 178.5 is cut to an alpha of 178. The box has one entry for each ten percent, so
    // 30 is index 3.
    QTest::newRow("slider 30") << "slider" << 30 << 178 << 70 << 3 << 30;
    // The slider snaps down to the ten below. The alpha must follow the snapped value as well: an
    // unsnapped 35 would give 165, not 178.
    QTest::newRow("slider 35 into the 30s") << "slider" << 35 << 178 << 70 << 3 << 30;
    QTest::newRow("box 100%") << "box" << 10 << 0 << 0 << 10 << 100;
    // Index 5 stands for 50%, and 255 * 50 / 100 = 127.5 is cut to 127.
    QTest::newRow("box 50%") << "box" << 5 << 127 << 50 << 5 << 50;
}

void tst_AnnotPanel::transparency()
{
    QFETCH(QString, how);
    QFETCH(int, value);
    QFETCH(int, alpha);
    QFETCH(int, opacity);
    QFETCH(int, boxIndex);
    QFETCH(int, sliderValue);
    ScriptedPanel panel;
    auto *slider = child<QSlider>(&panel, "transSlider");
    auto *box = child<QComboBox>(&panel, "transBox");
    // Only one of the two controls is moved. The checks then read both of them and the record, so
    // a link that works in one direction only fails in some row.
    if (how == QLatin1String("slider"))
        slider->setValue(value);
    else
        box->setCurrentIndex(value);
    QCOMPARE(panel.getAnnotSetting()->strokeColor.alpha(), alpha);
    QCOMPARE(panel.getAnnotSetting()->opacity, opacity);
    QCOMPARE(box->currentIndex(), boxIndex);
    QCOMPARE(slider->value(), sliderValue);
}

void tst_AnnotPanel::colours_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QColor>("colour");
    // The alpha of 127 in each row comes from the slider position of 50 that the test sets, not
    // from the button.
    QTest::newRow("red") << "redButton" << QColor(255, 0, 0, 127);
    QTest::newRow("black") << "blackButton" << QColor(0, 0, 0, 127);
    QTest::newRow("blue") << "blueButton" << QColor(0, 0, 255, 127);
    QTest::newRow("green") << "greenButton" << QColor(0, 255, 0, 127);
}

void tst_AnnotPanel::colours()
{
    // A colour after a transparency of 50 keeps that transparency.
    QFETCH(QString, button);
    QFETCH(QColor, colour);
    ScriptedPanel panel;
    // The starting colour matches none of the four buttons, so a match at the end proves that the
    // click set it. It is written before the slider moves, because assigning a colour without an
    // alpha puts the alpha back to 255.
    panel.getAnnotSetting()->strokeColor = QColor(10, 20, 30);
    child<QSlider>(&panel, "transSlider")->setValue(50);
    panel.UpdateAnnotPanel(1);
    // The temporary byte array lives until the end of the whole statement, so the name pointer
    // stays valid during the search. click() also works on a button that is not on screen, as in
    // this panel, which is never shown.
    child<QPushButton>(&panel, button.toLatin1().constData())->click();
    QCOMPARE(panel.getAnnotSetting()->strokeColor, colour);
    QCOMPARE(panel.asked, 0);
}

void tst_AnnotPanel::cancelledPaletteKeepsColour()
{
    ScriptedPanel panel;
    // A transparency of 20 gives an alpha of 255 * 80 / 100 = 204, the value expected further
    // down.
    child<QSlider>(&panel, "transSlider")->setValue(20);
    panel.on_selected_textcolor(3);
    // Read back rather than written out, so the check after the cancelled choice does not depend
    // on which colour code 3 selects.
    const QColor before = panel.getAnnotSetting()->strokeColor;
    panel.answer = QColor();
    child<QPushButton>(&panel, "paletteButton")->click();
    QCOMPARE(panel.asked, 1);
    QCOMPARE(panel.getAnnotSetting()->strokeColor, before);
    // This colour is opaque, yet 204 is expected afterwards: the dialog supplies only red, green
    // and blue, and the transparency already chosen stays.
    panel.answer = QColor(12, 34, 56);
    panel.on_selected_textcolor(6);
    QCOMPARE(panel.getAnnotSetting()->strokeColor, QColor(12, 34, 56, 204));
    // Unknown codes change nothing.
    panel.on_selected_textcolor(5);
    QCOMPARE(panel.getAnnotSetting()->strokeColor, QColor(12, 34, 56, 204));
}

void tst_AnnotPanel::widthFromBoxAndFromOutside()
{
    ScriptedPanel panel;
    auto *box = child<QComboBox>(&panel, "widthBox");
    auto *slider = child<QSlider>(&panel, "widthSlider");
    // Looks the entry up by its text, so the test does not rely on the width at which the list
    // starts.
    box->setCurrentIndex(box->findText(QStringLiteral("5")));
    QCOMPARE(slider->value(), 5);
    QCOMPARE(panel.getAnnotSetting()->lineWidth, 5);
    slider->setValue(9);
    QCOMPARE(box->currentText(), QStringLiteral("9"));
    QCOMPARE(panel.getAnnotSetting()->lineWidth, 9);
    // The embedding interface sets the width; page 0 shows it.
    panel.getAnnotSetting()->lineWidth = 7;
    // A direct write to the record tells the controls nothing; they take the new width over in
    // this call.
    panel.UpdateAnnotPanel(0);
    QCOMPARE(box->currentText(), QStringLiteral("7"));
    QCOMPARE(slider->value(), 7);
    // Out-of-range slot arguments are ignored.
    panel.setSizeIndex(0);
    panel.setSizeValue(-1);
    panel.setTransIndex(-1);
    panel.setTransValue(-1);
    // The width is still the 7 written from outside, and the alpha is 255 because no transparency
    // was ever chosen. One ignored call that did get through would change one of the two.
    QCOMPARE(panel.getAnnotSetting()->lineWidth, 7);
    QCOMPARE(panel.getAnnotSetting()->strokeColor.alpha(), 255);
}

void tst_AnnotPanel::annotTypeRange()
{
    ScriptedPanel panel;
    // The record starts as ANNOT_PEN, so the check that follows proves that this value was
    // accepted. The two refused values after it must leave the last accepted type in place, not
    // bring back the default.
    panel.setAnnotType(ANNOT_HANDWRITING);
    QCOMPARE(panel.getAnnotSetting()->type, ANNOT_HANDWRITING);
    panel.setAnnotType(ANNOT_OTHER);
    QCOMPARE(panel.getAnnotSetting()->type, ANNOT_HANDWRITING);
    panel.setAnnotType(enAnnotType(-1));
    QCOMPARE(panel.getAnnotSetting()->type, ANNOT_HANDWRITING);
}

void tst_AnnotPanel::pages()
{
    ScriptedPanel panel;
    // isVisible() is true only if the parents are shown too, so without this the checks for
    // visible controls would fail on either page.
    panel.show();
    auto *widthSlider = child<QSlider>(&panel, "widthSlider");
    auto *red = child<QPushButton>(&panel, "redButton");
    auto *palette = child<QPushButton>(&panel, "paletteButton");
    panel.UpdateAnnotPanel(1);
    QVERIFY(!widthSlider->isVisible());
    QVERIFY(red->isVisible() && palette->isVisible());
    // There is no page 7. The call must leave page 1 in front, not an empty panel or the first
    // page.
    panel.UpdateAnnotPanel(7);
    QVERIFY(red->isVisible());
    panel.UpdateAnnotPanel(0);
    QVERIFY(widthSlider->isVisible());
    QVERIFY(!red->isVisible());
    // The palette's picture comes from the theme when there is one.
    QCOMPARE(palette->iconSize(), QSize(MXUtil_scalePixel(22), MXUtil_scalePixel(22)));
}

void tst_AnnotPanel::choiceClosesTheMenu()
{
    QMenu menu;
    // Made on the heap because setDefaultWidget() hands the panel to the action. The action is a
    // child of the menu, so the panel goes when the menu does.
    auto *panel = new ScriptedPanel;
    auto *action = new QWidgetAction(&menu);
    action->setDefaultWidget(panel);
    menu.addAction(action);
    panel->UpdateAnnotPanel(1);
    // popup() returns at once, unlike exec(), so the test can go on and click inside the open
    // menu.
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu, 30000));
    child<QPushButton>(panel, "blueButton")->click();
    // Polls, so the test holds whether the menu closes during the click or in a later turn of the
    // event loop. The 30 seconds are only the upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(!menu.isVisible(), 30000);
    QCOMPARE(panel->getAnnotSetting()->strokeColor, QColor(0, 0, 255));
}

void tst_AnnotPanel::controlsWaitForFirstShowing()
{
    // A window that never opens the pop-up pays only for the record, even
    // after the event loop has turned.
    QMenu menu;
    auto *panel = new ScriptedPanel;
    // Gives any work queued by the constructor the chance to run, so the empty list below also
    // rules out controls built a moment later.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(panel->findChildren<QWidget *>().isEmpty());
    // What was set before the first showing is what the controls show,
    // and building them changes nothing in the record.
    panel->getAnnotSetting()->lineWidth = 7;
    // An alpha of 128 is one that the ten-percent steps cannot produce: 50% gives 127 and 40%
    // gives 153. If building the controls wrote their snapped value back to the record, the
    // comparison after the popup would show it.
    panel->getAnnotSetting()->strokeColor = QColor(0, 0, 255, 128);
    // The page is chosen while there are no controls yet. The choice has to be remembered, as the
    // visible red button after the popup shows.
    panel->UpdateAnnotPanel(1);
    auto *action = new QWidgetAction(&menu);
    action->setDefaultWidget(panel);
    menu.addAction(action);
    QVERIFY(panel->findChildren<QWidget *>().isEmpty());
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu, 30000));
    // Uses findChild directly, since child() would polish the panel itself and hide a popup that
    // failed to build the controls.
    auto *red = panel->findChild<QPushButton *>(QStringLiteral("redButton"));
    auto *widthBox = panel->findChild<QComboBox *>(QStringLiteral("widthBox"));
    QVERIFY(red && widthBox);
    QVERIFY(red->isVisible());
    QVERIFY(!widthBox->isVisible());
    QCOMPARE(panel->getAnnotSetting()->lineWidth, 7);
    QCOMPARE(panel->getAnnotSetting()->strokeColor, QColor(0, 0, 255, 128));
    panel->UpdateAnnotPanel(0);
    QVERIFY(widthBox->isVisible());
    QCOMPARE(widthBox->currentText(), QStringLiteral("7"));
    QCOMPARE(child<QSlider>(panel, "widthSlider")->value(), 7);
}

void tst_AnnotPanel::labelsClearOfTheirControls()
{
    // The window shows the panel at this fixed size: each label reads whole
    // above its slider and box, and every control lies inside the panel.
    ScriptedPanel panel;
    panel.setFixedSize(MXUtil_scalePixel(190), MXUtil_scalePixel(110));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel, 30000));
    const QRect area = panel.rect();
    const QStringList labels = {QStringLiteral("线条宽度"), QStringLiteral("透明度")};
    const char *const controls[][2] = {{"widthSlider", "widthBox"}, {"transSlider", "transBox"}};
    for (int row = 0; row < 2; ++row) {
        QLabel *label = nullptr;
        // The labels are looked up by their text. The pointer starts as null in each row, so a
        // missing label stops the test instead of reusing the one from the row before.
        for (QLabel *candidate : panel.findChildren<QLabel *>())
            if (candidate->text() == labels[row])
                label = candidate;
        QVERIFY(label);
        QVERIFY(area.contains(label->geometry()));
        // geometry() is relative to the parent widget, so these comparisons hold only while a
        // label and its controls share a parent whose origin is that of the panel.
        for (const char *name : controls[row]) {
            QWidget *control = child<QWidget>(&panel, name);
            QVERIFY2(!label->geometry().intersects(control->geometry()), name);
            QVERIFY2(area.contains(control->geometry()), name);
        }
    }
}

QTEST_MAIN(tst_AnnotPanel)
#include "tst_annotpanel.moc"
