// The frameless dialog base: its geometry, flags, painting, window drag,
// close icon and central widget.

#include "ctrltest.h"

#include "MXDialog.h"
#include "MXTranslucency.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Tests the dialog mostly through synthetic mouse events and checks its position, visibility,
// cursor or grabbed pixels afterwards. CountingDialog counts the calls that reach an overridden
// reject(), and ShownDialog puts one on the screen with a line edit in it, leaving bare areas to
// drag by. The expected numbers belong to a 400 x 300 dialog with an 8 pixel shadow on each side,
// so a change of margins or title height must be carried through the coordinates of many tests.
// Tests that move or click the dialog first wait until its window is exposed.
class CountingDialog : public MXDialog
{
public:
    using MXDialog::MXDialog;
    int rejects = 0;
    void reject() override
    {
        ++rejects;
        MXDialog::reject();
    }
};

// A 400 x 300 dialog shown at (100, 100) whose central widget holds a line
// edit at the top left of the client area.
struct ShownDialog {
    CountingDialog dialog;
    // Belongs to the dialog through the central widget, which takes it in as a child.
    QLineEdit *field;

    ShownDialog()
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // Without margins the field starts exactly at the central widget's corner, (10, 71) in the
        // dialog. The stretch below leaves the rest of the client area bare for the drag tests.
        column->setContentsMargins(0, 0, 0, 0);
        field = new QLineEdit;
        column->addWidget(field);
        column->addStretch();
        dialog.setCentralWidget(content);
        dialog.setFixedSize(400, 300);
        dialog.move(100, 100);
        dialog.show();
    }
};

} // namespace

// Each test builds its own dialog, so position, cursor and drag state do not carry over from one
// to the next.
class TestDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void geometryOfA400By300Dialog();
    void constructorFlagsAreReplaced();
    void paintsShadowClientTitleAndCloseIcon();
    void opaqueOnAnUncompositedDisplay();
    void dragFromUncoveredPointsMovesByTheTravel_data();
    void dragFromUncoveredPointsMovesByTheTravel();
    void pressOnAChildWidgetDoesNotDrag();
    void dragEndsWhenTheReleaseWentElsewhere();
    void releaseOverTheCloseIconRejects_data();
    void releaseOverTheCloseIconRejects();
    void closeIconHoverCursor();
    void doubleClickDoesNothing();
    void setCentralWidget();
    void centralWidgetDeletedByItsCaller();
};

void TestDialog::initTestCase()
{
    QVERIFY(CtrlTest::useDefaultTheme());
}

void TestDialog::cleanupTestCase()
{
    MXUtil_Uninitialize();
}

void TestDialog::geometryOfA400By300Dialog()
{
    MXDialog dialog;
    dialog.resize(400, 300);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The icon's left edge is 45 pixels from the right side of the dialog: 400 - 45 = 355.
    QCOMPARE(dialog.closeRect(), QRect(355, 26, 15, 15));
    // The shadow takes 8 pixels on every side: 400 - 16 = 384 and 300 - 16 = 284.
    QCOMPARE(dialog.AvailableRect(), QRect(8, 8, 384, 284));

    // The content sits below the title: 10 from the sides and the bottom,
    // title y + 8 + 37 from the top.
    QCOMPARE(dialog.centralWidget()->geometry(), QRect(10, 71, 380, 219));

    // The icon follows the right edge, 500 - 45 = 455, and its distance from the top does not
    // change with the height.
    dialog.resize(500, 200);
    QCOMPARE(dialog.closeRect(), QRect(455, 26, 15, 15));
}

void TestDialog::constructorFlagsAreReplaced()
{
    MXDialog tool(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    // Compared for equality, so neither Tool nor WindowStaysOnTopHint may survive from the
    // constructor's argument.
    QCOMPARE(tool.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
    // The window is see-through exactly when the display can show it; the uncomposited case has
    // its own test below.
    QCOMPARE(tool.testAttribute(Qt::WA_TranslucentBackground), MXTranslucency::available());
    QCOMPARE(tool.windowTitle(), QStringLiteral("Dialog"));
}

void TestDialog::paintsShadowClientTitleAndCloseIcon()
{
    MXDialog dialog;
    dialog.setWindowTitle(QStringLiteral("文档属性"));
    dialog.setFixedSize(400, 300);
    // grab() paints the dialog without showing it and keeps the alpha channel that the shadow
    // checks read.
    const QImage image = dialog.grab().toImage();

    // The shadow darkens towards the client area and fades out at the edge.
    const int outer = qAlpha(image.pixel(1, 150));
    // The client area starts at x = 8, so 7 is the innermost shadow column and 1 is close to the
    // outer edge. Half height keeps clear of the corners.
    const int inner = qAlpha(image.pixel(7, 150));
    QVERIFY2(inner > outer && inner > 20, qPrintable(QStringLiteral("alpha %1 .. %2").arg(outer).arg(inner)));
    QVERIFY(qAlpha(image.pixel(0, 0)) < inner);
    QCOMPARE(QColor(image.pixel(200, 200)), QColor(0xF5, 0xF5, 0xF5));

    // Title in blue from (49, 34); the close cross in grey in its square.
    auto countPixels = [&image](QRect area, auto test) {
        // Counts the pixels in the area that pass the test. QRect's bottom() and right() are the
        // last row and column inside it, hence the <= in both loops.
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += test(QColor(image.pixel(x, y))) ? 1 : 0;
        return n;
    };
    // Blue must exceed red by more than 60, which leaves out the grey background and faint edge
    // pixels. A count is used because the exact glyph shapes depend on the font.
    const int blue = countPixels(QRect(49, 34, 80, 22), [](QColor c) { return c.blue() > c.red() + 60; });
    QVERIFY2(blue > 20, qPrintable(QString::number(blue)));
    // The strip to the left of the title, columns 10 to 47, must hold no title pixels, which pins
    // down where the text starts.
    QCOMPARE(countPixels(QRect(10, 10, 38, 60), [](QColor c) { return c.blue() > c.red() + 60; }), 0);
    // Grey here means darker than the 0xF5 background, with red and blue nearly equal.
    const int grey = countPixels(dialog.closeRect(), [](QColor c) { return c.red() < 0xC0 && qAbs(c.red() - c.blue()) < 16; });
    QVERIFY2(grey > 10, qPrintable(QString::number(grey)));
}

// On an X display without a compositing manager, see-through pixels of a
// window come out black: the dialog stays opaque and its shadow fades into
// its own background instead.
void TestDialog::opaqueOnAnUncompositedDisplay()
{
    // Other platforms cannot show the behaviour, so the test is skipped there rather than passed.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (the X display run of this test has one)");
    if (MXTranslucency::available())
        QSKIP("this X display has a compositing manager");
    MXDialog dialog;
    QVERIFY(!dialog.testAttribute(Qt::WA_TranslucentBackground));
    dialog.setFixedSize(400, 300);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage shown = dialog.grab().toImage();
    // The corner, where the shadow has faded out, is light, not black.
    const QColor corner(shown.pixel(0, 0));
    QVERIFY2(corner.lightness() > 200, qPrintable(corner.name()));
    // Full opacity even in the corner: nothing is left for the display to blend.
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 255);
    // The shadow still darkens towards the client area.
    QVERIFY(QColor(shown.pixel(7, 150)).lightness() < corner.lightness());
    QCOMPARE(QColor(shown.pixel(200, 200)), QColor(0xF5, 0xF5, 0xF5));
}

// Buttons travel as int, a type Qt Test's columns know without registration, and are cast back in
// the test.
void TestDialog::dragFromUncoveredPointsMovesByTheTravel_data()
{
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<QPoint>("travel");

    QTest::newRow("title area") << QPoint(60, 40) << int(Qt::LeftButton) << QPoint(30, 45);
    QTest::newRow("shadow border") << QPoint(3, 150) << int(Qt::LeftButton) << QPoint(-20, 10);
    // This point is covered by the bare central widget, which leaves mouse events unhandled, so
    // they pass up to the dialog.
    QTest::newRow("empty client area below the field") << QPoint(200, 250) << int(Qt::LeftButton) << QPoint(5, -7);
    QTest::newRow("right button") << QPoint(60, 40) << int(Qt::RightButton) << QPoint(12, 12);
    // A press on the close icon starts a drag like any other; the icon acts on release alone.
    QTest::newRow("on the close icon") << QPoint(360, 30) << int(Qt::LeftButton) << QPoint(40, 0);
}

void TestDialog::dragFromUncoveredPointsMovesByTheTravel()
{
    QFETCH(QPoint, pressAt);
    QFETCH(int, buttonValue);
    const auto button = Qt::MouseButton(buttonValue);
    QFETCH(QPoint, travel);

    ShownDialog d;
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    // The widget under the cursor gets the events; what it leaves reaches
    // the dialog, as from the window system.
    QWidget *target = d.dialog.childAt(pressAt);
    if (!target)
        target = &d.dialog;
    const QPoint start = d.dialog.pos();
    // Kept in global coordinates: the dialog moves under the cursor during the drag, so a local
    // point would mean a different place after each step.
    const QPoint grip = d.dialog.mapToGlobal(pressAt);
    CtrlTest::sendMouseAt(target, QEvent::MouseButtonPress, grip, button, button);
    // QPoint division rounds, so a travel of (30, 45) gives (15, 23) halfway. The check uses the
    // same expression and therefore the same rounding.
    CtrlTest::sendMouseAt(target, QEvent::MouseMove, grip + travel / 2, Qt::NoButton, button);
    QCOMPARE(d.dialog.pos(), start + travel / 2);
    CtrlTest::sendMouseAt(target, QEvent::MouseMove, grip + travel, Qt::NoButton, button);
    // The full travel counts from the press, not from the halfway point, so the steps must not add
    // up to more.
    QCOMPARE(d.dialog.pos(), start + travel);
}

void TestDialog::pressOnAChildWidgetDoesNotDrag()
{
    ShownDialog d;
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    const QPoint start = d.dialog.pos();
    const QPoint inField(5, 5);
    // The line edit accepts the press, so it does not pass up to the dialog. The later events go
    // to the field as well, as the pressed widget keeps the mouse until the release.
    CtrlTest::sendMouse(d.field, QEvent::MouseButtonPress, inField, Qt::LeftButton, Qt::LeftButton);
    CtrlTest::sendMouse(d.field, QEvent::MouseMove, inField + QPoint(50, 50), Qt::NoButton, Qt::LeftButton);
    CtrlTest::sendMouse(d.field, QEvent::MouseButtonRelease, inField + QPoint(50, 50), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(d.dialog.pos(), start);
}

// A press whose release another window took (a nested dialog opened by the
// click) must not leave the dialog glued to the bare cursor.
void TestDialog::dragEndsWhenTheReleaseWentElsewhere()
{
    ShownDialog d;
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    const QPoint start = d.dialog.pos();
    CtrlTest::sendMouse(&d.dialog, QEvent::MouseButtonPress, QPoint(60, 40), Qt::LeftButton, Qt::LeftButton);
    // The move reports no button held. That tells the dialog that the release happened somewhere
    // else.
    CtrlTest::sendMouse(&d.dialog, QEvent::MouseMove, QPoint(90, 60), Qt::NoButton, Qt::NoButton);
    // A second bare move makes sure the drag has ended for good and was not just held back once.
    CtrlTest::sendMouse(&d.dialog, QEvent::MouseMove, QPoint(120, 90), Qt::NoButton, Qt::NoButton);
    QCOMPARE(d.dialog.pos(), start);

    // clearMousePress() ends a drag under way in the same way.
    CtrlTest::sendMouse(&d.dialog, QEvent::MouseButtonPress, QPoint(60, 40), Qt::LeftButton, Qt::LeftButton);
    d.dialog.clearMousePress();
    // Here the left button is still reported as held, so only clearMousePress() can have stopped
    // the drag.
    CtrlTest::sendMouse(&d.dialog, QEvent::MouseMove, QPoint(90, 60), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(d.dialog.pos(), start);
}

// Only the release position decides, whatever was pressed before; the
// derived dialog's reject() is the one that runs.
void TestDialog::releaseOverTheCloseIconRejects_data()
{
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("rejects");

    // The icon covers x 355 to 369 and y 26 to 40: (362, 33) is its centre, (356, 27) is just
    // inside its corner, and (372, 33) is 3 pixels past its right edge.
    QTest::newRow("left on the icon") << QPoint(362, 33) << int(Qt::LeftButton) << QPoint(362, 33) << 1;
    QTest::newRow("right on the icon") << QPoint(362, 33) << int(Qt::RightButton) << QPoint(362, 33) << 1;
    QTest::newRow("pressed on the title, released on the icon")
        << QPoint(60, 40) << int(Qt::LeftButton) << QPoint(356, 27) << 1;
    QTest::newRow("pressed on the icon, released beside it")
        << QPoint(362, 33) << int(Qt::LeftButton) << QPoint(372, 33) << 0;
}

void TestDialog::releaseOverTheCloseIconRejects()
{
    QFETCH(QPoint, pressAt);
    QFETCH(int, buttonValue);
    const auto button = Qt::MouseButton(buttonValue);
    QFETCH(QPoint, releaseAt);
    QFETCH(int, rejects);

    ShownDialog d;
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    QSignalSpy rejected(&d.dialog, &QDialog::rejected);
    CtrlTest::sendMouse(&d.dialog, QEvent::MouseButtonPress, pressAt, button, button);
    CtrlTest::sendMouse(&d.dialog, QEvent::MouseButtonRelease, releaseAt, button, Qt::NoButton);
    // The override must run and QDialog's signal must follow, equally often. This shows that the
    // close icon goes through the virtual reject().
    QCOMPARE(d.dialog.rejects, rejects);
    QCOMPARE(rejected.count(), rejects);
    // Rejecting hides the dialog; in the row without a reject it stays open.
    QCOMPARE(d.dialog.isVisible(), rejects == 0);
}

void TestDialog::closeIconHoverCursor()
{
    ShownDialog d;
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    // A move with no button held, so this is hovering and not a drag.
    CtrlTest::sendMouse(&d.dialog, QEvent::MouseMove, QPoint(362, 33), Qt::NoButton, Qt::NoButton);
    QCOMPARE(d.dialog.cursor().shape(), Qt::PointingHandCursor);
    CtrlTest::sendMouse(&d.dialog, QEvent::MouseMove, QPoint(300, 33), Qt::NoButton, Qt::NoButton);
    QCOMPARE(d.dialog.cursor().shape(), Qt::ArrowCursor);
    // Brings the hand cursor back first, so that the leave event has something to undo.
    CtrlTest::sendMouse(&d.dialog, QEvent::MouseMove, QPoint(362, 33), Qt::NoButton, Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&d.dialog, &leave);
    QCOMPARE(d.dialog.cursor().shape(), Qt::ArrowCursor);
}

void TestDialog::doubleClickDoesNothing()
{
    ShownDialog d;
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    const QRect before = d.dialog.geometry();
    CtrlTest::sendMouse(&d.dialog, QEvent::MouseButtonDblClick, QPoint(60, 40), Qt::LeftButton, Qt::LeftButton);
    // The release completes the double-click away from the close icon, so neither a resize nor a
    // reject may follow.
    CtrlTest::sendMouse(&d.dialog, QEvent::MouseButtonRelease, QPoint(60, 40), Qt::LeftButton, Qt::NoButton);
    QVERIFY(d.dialog.isVisible());
    QCOMPARE(d.dialog.geometry(), before);
    QCOMPARE(d.dialog.rejects, 0);
}

void TestDialog::setCentralWidget()
{
    MXDialog dialog;
    // A new dialog already has a central widget. The guarded pointer reveals later whether it was
    // deleted.
    QPointer<QWidget> first = dialog.centralWidget();
    QVERIFY(first);

    dialog.setCentralWidget(nullptr);
    // Setting the same widget again after null must keep it alive, parented and current.
    dialog.setCentralWidget(first);
    // deleteLater() takes effect only when its posted event is handled. No event loop runs here,
    // so the test delivers those events itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first);
    QCOMPARE(dialog.centralWidget(), first.data());
    QCOMPARE(first->parentWidget(), &dialog);

    auto *second = new QWidget;
    dialog.setCentralWidget(second);
    QCOMPARE(dialog.centralWidget(), second);
    QCOMPARE(second->parentWidget(), &dialog);
    // The replaced widget is detached from its parent and the layout at once but is still alive,
    // so code that is running in it can finish. It goes when the deferred deletions are delivered
    // below.
    QVERIFY(first);
    QVERIFY(!first->parentWidget());
    QCOMPARE(dialog.layout()->indexOf(first), -1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    // The new widget takes the first place in the layout.
    QCOMPARE(dialog.layout()->indexOf(second), 0);
}

// The dialog deletes its central widget when it goes; one its caller
// deleted already must not be deleted twice.
void TestDialog::centralWidgetDeletedByItsCaller()
{
    // On the heap, so the test decides when the destructor runs.
    auto *dialog = new MXDialog;
    auto *content = new QWidget;
    dialog->setCentralWidget(content);
    delete content;
    // The dialog notices that its widget is gone and reports null instead of a dangling pointer.
    QVERIFY(!dialog->centralWidget());
    // There is nothing to compare here: a second deletion of content would crash the test.
    delete dialog;
}

QTEST_MAIN(TestDialog)
#include "tst_dialog.moc"
