// The owner-drawn button: which picture each state shows, how presses and
// releases toggle and click it, and how pictures are loaded and placed.

#include "ctrltest.h"

#include "MXButton.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One solid picture per state, so a grab tells which one was drawn.
const QRgb kColours[4] = {0xffd02020, 0xff20a020, 0xff2040d0, 0xffe0c020};
// Differs from all four state colours, so a pixel of this grey means that no picture was drawn
// there.
const QRgb kBackground = 0xff808080;

// Returns encoded PNG bytes rather than an image, so the tests pass through the button's own
// decoding.
QByteArray solidPng(QRgb colour, QSize size = QSize(8, 8))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Bits of the states that get a picture.
enum Pictures { PNormal = 1, PHover = 2, PPressed = 4, PChecked = 8 };

// A 60 x 30 button whose pictures fill it, in a shown window.
struct ButtonFixture {
    QWidget window;
    // Owned by window, which deletes it.
    MXButton *button;

    explicit ButtonFixture(int pictures)
    {
        window.resize(100, 60);
        button = new MXButton(&window);
        button->setButtonSize(60, 30);
        button->SetBkColor(QColor(kBackground));
        // Any alignment but AlignVCenter stretches the picture over the button, so the centre
        // pixel shows it even though the PNG is only 8 x 8.
        button->setAlignment(Qt::AlignTop);
        // The loop index serves as bit number, colour index and MXButton::enState value, so all
        // three must keep the same order. For example, pictures = 5 sets bits 0 and 2 and gives
        // pictures to Normal and Pressed.
        for (int state = 0; state < 4; ++state) {
            if (pictures & (1 << state))
                button->setImage(solidPng(kColours[state]), MXButton::enState(state));
        }
        window.show();
    }

    // grab() paints the button afresh in its current state; (30, 15) is the middle of 60 x 30.
    QRgb centre() const
    {
        return button->grab().toImage().pixel(30, 15);
    }
};

} // namespace

// Qt Test runs the private slots in the order of declaration and pairs each test with the _data
// slot of the same name, calling it once per row.
class TestButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pictureOfState_data();
    void pictureOfState();
    void pressReleaseSequences_data();
    void pressReleaseSequences();
    void clickedCarriesTheButton();
    void pictureLoading();
    void pictureFilesReadAtFirstUse();
    void picturePlacement();
    void sizeFromSetButtonSize();
};

void TestButton::initTestCase()
{
    // A failure here makes Qt Test skip all the tests that follow.
    QVERIFY(CtrlTest::useDefaultTheme());
}

void TestButton::cleanupTestCase()
{
    MXUtil_Uninitialize();
}

// Each row gives the pictures present, the state and the expected colour. With all four present,
// Checked wins over Pressed and Hover. A state without its own picture falls back to Normal, not
// to another state's picture, and without any picture the background shows.
void TestButton::pictureOfState_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QRgb>("drawn");

    const int all = PNormal | PHover | PPressed | PChecked;
    QTest::newRow("all four, normal") << all << "normal" << kColours[0];
    QTest::newRow("all four, hover") << all << "hover" << kColours[1];
    QTest::newRow("all four, pressed") << all << "pressed" << kColours[2];
    QTest::newRow("all four, checked") << all << "checked" << kColours[3];
    QTest::newRow("all four, checked and hovered") << all << "checked+hover" << kColours[3];
    QTest::newRow("all four, checked and pressed") << all << "checked+pressed" << kColours[3];
    QTest::newRow("only Normal, hover") << int(PNormal) << "hover" << kColours[0];
    QTest::newRow("only Normal, pressed") << int(PNormal) << "pressed" << kColours[0];
    QTest::newRow("only Normal, checked") << int(PNormal) << "checked" << kColours[0];
    // Pressed has no picture here. The Hover picture is present but is not used in its place.
    QTest::newRow("Normal+Hover+Checked, pressed") << (PNormal | PHover | PChecked) << "pressed" << kColours[0];
    QTest::newRow("Normal+Hover+Checked, hover") << (PNormal | PHover | PChecked) << "hover" << kColours[1];
    QTest::newRow("Normal+Hover, checked") << (PNormal | PHover) << "checked" << kColours[0];
    QTest::newRow("no picture") << 0 << "hover" << kBackground;
}

// The state is a word list tested by substring, so "checked+hover" applies both steps.
void TestButton::pictureOfState()
{
    QFETCH(int, pictures);
    QFETCH(QString, state);
    QFETCH(QRgb, drawn);

    ButtonFixture f(pictures);
    if (state.contains("checked"))
        f.button->setChecked(true);
    if (state.contains("hover"))
        f.button->setHover(true);
    // The press is not followed by a release, so the button is still held down when it is grabbed.
    if (state.contains("pressed"))
        QTest::mousePress(f.button, Qt::LeftButton, Qt::NoModifier, QPoint(30, 15));
    // QColor makes a mismatch print as a colour instead of a bare number.
    QCOMPARE(QColor(f.centre()), QColor(drawn));
}

// Steps: "p" press inside, "r" release inside, "o" release outside, "d"
// double-click event; each followed by the button, L or R.
void TestButton::pressReleaseSequences_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QRgb>("drawnAfter");

    // A release inside toggles the button and, for the left button, also counts as a click.
    // Checked then decides the picture.
    QTest::newRow("left inside") << "pL rL" << true << 1 << kColours[3];
    QTest::newRow("right inside toggles without a click") << "pR rR" << true << 0 << kColours[3];
    // A release outside neither toggles nor clicks, and the Normal picture returns.
    QTest::newRow("left slid off before release") << "pL oL" << false << 0 << kColours[0];
    QTest::newRow("right slid off before release") << "pR oR" << false << 0 << kColours[0];
    // Qt delivers the second press of a double-click as its own event type. It must count as a
    // press: the two releases toggle on and off again, giving two clicks and an unchecked button
    // that is drawn hovered.
    QTest::newRow("double-click") << "pL rL dL rL" << false << 2 << kColours[1];
    // As above, the right button toggles twice but never clicks.
    QTest::newRow("double-click after a right press") << "pR rR dR rR" << false << 0 << kColours[1];
    QTest::newRow("two clicks") << "pL rL pL rL" << false << 2 << kColours[1];
    // The abandoned press must leave nothing behind: the following click toggles once and counts
    // once.
    QTest::newRow("slid off, then a click") << "pL oL pL rL" << true << 1 << kColours[3];
}

void TestButton::pressReleaseSequences()
{
    QFETCH(QString, steps);
    QFETCH(bool, checked);
    QFETCH(int, clicks);
    QFETCH(QRgb, drawnAfter);

    ButtonFixture f(PNormal | PHover | PPressed | PChecked);
    // The overload is named explicitly because the signal's name alone would not tell qOverload
    // which one to watch.
    QSignalSpy clicked(f.button, qOverload<MXButton *>(&MXButton::clicked));
    const QPoint inside(30, 15);
    // In window coordinates, beyond the 60 x 30 button. The release step subtracts the button's
    // position, as mouse events carry coordinates of the widget that receives them.
    const QPoint outside(90, 50);
    for (const QString &step : steps.split(' ')) {
        const Qt::MouseButton button = step.at(1) == 'L' ? Qt::LeftButton : Qt::RightButton;
        switch (step.at(0).toLatin1()) {
        case 'p':
            CtrlTest::sendMouse(f.button, QEvent::MouseButtonPress, inside, button, button);
            break;
        case 'd':
            CtrlTest::sendMouse(f.button, QEvent::MouseButtonDblClick, inside, button, button);
            break;
        case 'r':
            // After a release no button is held, so the last argument is NoButton, while the press
            // passes the pressed button there too.
            CtrlTest::sendMouse(f.button, QEvent::MouseButtonRelease, inside, button, Qt::NoButton);
            break;
        case 'o':
            CtrlTest::sendMouse(f.button, QEvent::MouseButtonRelease, outside - f.button->pos(), button,
                Qt::NoButton);
            break;
        }
    }
    QCOMPARE(f.button->checked(), checked);
    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(QColor(f.centre()), QColor(drawnAfter));
}

void TestButton::clickedCarriesTheButton()
{
    ButtonFixture f(0);
    QSignalSpy withButton(f.button, qOverload<MXButton *>(&MXButton::clicked));
    // Without a position, mouseClick() hits the middle of the widget.
    QTest::mouseClick(f.button, Qt::LeftButton);
    QCOMPARE(withButton.count(), 1);
    // First emission, first argument: the pointer must be the very button that was clicked.
    QCOMPARE(withButton.at(0).at(0).value<MXButton *>(), f.button);
}

void TestButton::pictureLoading()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath("hover.png");
    QFile file(png);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Unequal sides, so that a wrong size or swapped width and height would show.
    file.write(solidPng(kColours[1], QSize(5, 7)));
    // Closing flushes the bytes to disk before the button reads the file.
    file.close();

    MXButton button;
    button.setImage(png, MXButton::Hover);
    QVERIFY(button.image(MXButton::Hover));
    QCOMPARE(button.image(MXButton::Hover)->size(), QSize(5, 7));

    // Removing, undecodable data and missing files leave no picture.
    button.setImage(QByteArray(), MXButton::Hover);
    QVERIFY(!button.image(MXButton::Hover));
    // Each case below sets a good picture first. Otherwise the missing picture at the end would
    // prove nothing about the second call.
    button.setImage(solidPng(kColours[0]), MXButton::Normal);
    button.setImage(QByteArray("not a picture"), MXButton::Normal);
    QVERIFY(!button.image(MXButton::Normal));
    button.setImage(solidPng(kColours[0]), MXButton::Checked);
    button.setImage(dir.filePath("missing.png"), MXButton::Checked);
    QVERIFY(!button.image(MXButton::Checked));
    button.setImage(solidPng(kColours[0]), MXButton::Pressed);
    button.setImage(QString(), MXButton::Pressed);
    QVERIFY(!button.image(MXButton::Pressed));

    // A state outside the four changes nothing.
    button.setImage(solidPng(kColours[0]), MXButton::Normal);
    // 4 and -1 lie just outside the valid states 0 to 3. The Normal picture set before must
    // survive both calls.
    button.setImage(QByteArray(), MXButton::enState(4));
    button.setImage(QByteArray(), MXButton::enState(-1));
    QVERIFY(button.image(MXButton::Normal));
}

// A named file is read when its state is first drawn: a bar of buttons
// whose states are never seen reads nothing, and states naming one file
// read it once.
void TestButton::pictureFilesReadAtFirstUse()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString normal = dir.filePath("normal.png");
    const QString hover = dir.filePath("hover.png");
    // Replaces the whole file, and reports success only if it opened and every byte was accepted.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(normal, solidPng(kColours[0])));
    QVERIFY(write(hover, solidPng(kColours[1])));
    // Starts without pictures, so the three files named next are the only source of what is drawn.
    ButtonFixture f(0);
    f.button->setImage(normal, MXButton::Normal);
    f.button->setImage(hover, MXButton::Hover);
    f.button->setImage(hover, MXButton::Checked);
    // Changed on disk before it is drawn: the drawing shows the file as it
    // is then.
    QVERIFY(write(normal, solidPng(kColours[2])));
    // The colour of the rewritten file, not the one it held when setImage() was called.
    QCOMPARE(f.centre(), kColours[2]);
    // The hover file goes before hover is ever shown: nothing to draw in
    // that state but the normal picture.
    QVERIFY(QFile::remove(hover));
    f.button->setHover(true);
    QCOMPARE(f.centre(), kColours[2]);
    // Checked names the same deleted file, so it has no picture either.
    QVERIFY(!f.button->image(MXButton::Checked));

    // Read once for both states that name it.
    QVERIFY(write(hover, solidPng(kColours[3])));
    // Naming the file again gives it a new chance to be read, after the earlier attempt found it
    // missing.
    f.button->setImage(hover, MXButton::Hover);
    f.button->setImage(hover, MXButton::Checked);
    // Hover is still on from above, so this grab reads the file for the Hover state.
    QCOMPARE(f.centre(), kColours[3]);
    QVERIFY(QFile::remove(hover));
    f.button->setChecked(true);
    // The file is gone by now, so this colour can only come from the read made for Hover.
    QCOMPARE(f.centre(), kColours[3]);
    QVERIFY(f.button->image(MXButton::Checked));
}

// AlignVCenter keeps the picture's own size at the left edge, centred
// vertically; any other alignment stretches it over the button.
void TestButton::picturePlacement()
{
    QWidget window;
    auto *button = new MXButton(&window);
    button->setButtonSize(60, 30);
    button->SetBkColor(QColor(kBackground));
    button->setImage(solidPng(kColours[0], QSize(10, 10)), MXButton::Normal);
    window.show();

    QImage natural = button->grab().toImage();
    // A 10 x 10 picture centred in a height of 30 covers rows 10 to 19 and columns 0 to 9. So (5,
    // 15) and (5, 11) lie on it, while (5, 7) is above it and (30, 15) to its right.
    QCOMPARE(QColor(natural.pixel(5, 15)), QColor(kColours[0]));
    QCOMPARE(QColor(natural.pixel(5, 11)), QColor(kColours[0]));
    QCOMPARE(QColor(natural.pixel(5, 7)), QColor(kBackground));
    QCOMPARE(QColor(natural.pixel(30, 15)), QColor(kBackground));

    button->setAlignment(Qt::AlignTop);
    QImage stretched = button->grab().toImage();
    // Both points lie outside the 10 x 10 area of the unstretched picture, so only stretching can
    // colour them.
    QCOMPARE(QColor(stretched.pixel(50, 25)), QColor(kColours[0]));
    QCOMPARE(QColor(stretched.pixel(30, 5)), QColor(kColours[0]));
}

void TestButton::sizeFromSetButtonSize()
{
    MXButton button(QStringLiteral("确定"));
    // The default size hint does not come from the text; setButtonSize() then changes both the
    // hint and the actual size at once, without a layout or a shown window.
    QCOMPARE(button.sizeHint(), QSize(60, 30));
    button.setButtonSize(70, 34);
    QCOMPARE(button.sizeHint(), QSize(70, 34));
    QCOMPARE(button.size(), QSize(70, 34));
}

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestButton)
#include "tst_button.moc"
