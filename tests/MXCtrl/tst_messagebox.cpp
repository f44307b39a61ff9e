// The message box: its buttons, what each click returns, Esc and the close
// icon, the keys, waiting notices, captions, icons, the message label and where the box opens.

#include "ctrltest.h"

#include "MXButton.h"
#include "MXMessageBox.h"

#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>

// Runs the message box under synthetic clicks and keys and checks its answers, layout and
// placement. A blocking call does not return until its box closes, so a test first hands
// CtrlTest::onModal a callback, then makes the call; the callback receives the open box, notes
// what must be seen while it is up, and ends it. Answers are compared once the call has returned.
// Several tests read positions from a box that is only constructed, and the last one shows a box
// without blocking. The metatype declared here lets a set of buttons be a column of a data table.
Q_DECLARE_METATYPE(MXMessageBox::StandardButtons)

namespace {

// The box's buttons from right to left.
QList<MXButton *> buttonsRightToLeft(const MXMessageBox &box)
{
    // findChildren gives the buttons in child order, which says nothing about where they stand.
    // Sorting by falling x lets the tables list names and positions as they appear from the right
    // edge inwards.
    QList<MXButton *> buttons = box.findChildren<MXButton *>();
    std::sort(buttons.begin(), buttons.end(), [](MXButton *a, MXButton *b) { return a->x() > b->x(); });
    return buttons;
}

// Finds a label by its exact rectangle in the box's coordinates, or returns null. A label that
// moves or changes size by one pixel is therefore not found, which is how the tests pin the
// layout.
QLabel *labelAt(const MXMessageBox &box, QRect geometry)
{
    for (QLabel *label : box.findChildren<QLabel *>()) {
        if (label->geometry() == geometry)
            return label;
    }
    return nullptr;
}

// The icon's square. It ends at x 68, 20 pixels before the message label that messageLabel()
// expects at x 88.
const QRect kIconGeometry(38, 94, 30, 30);

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data is not a test itself:
// it fills the table from which the slot of the same name is run, once for each row. A new pair
// must keep that naming to be joined up.
class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void buttonSets_data();
    void buttonSets();
    void informationReturnsTheClickedButton();
    void escAndCloseIconGiveZero_data();
    void escAndCloseIconGiveZero();
    void keys_data();
    void keys();
    void secondNoticeWaitsForTheFirst();
    void pressSlidOffTheButtonAnswersNothing();
    void setButtonTextRelabelsTheButtonsPresent();
    void icons_data();
    void icons();
    void errorTitleShowsTheErrorPicture_data();
    void errorTitleShowsTheErrorPicture();
    void messageLabel();
    void centresOnTheParentsTopLevelWindow();
    void placeBeyondTheScreenIsLeftToQt();
    void withoutParentCentresOnThePrimaryScreen();
    void parentDeletedWhileTheBoxRuns();
    void nonModalUse();
};

void TestMessageBox::initTestCase()
{
    // A failure here stops the whole class: Qt Test runs none of the test functions when
    // initTestCase fails.
    QVERIFY(CtrlTest::useDefaultTheme());
}

void TestMessageBox::cleanupTestCase()
{
    MXUtil_Uninitialize();
}

// In a row the four lists share one index, counted from the right edge: entry i of names, xs,
// values and results describes the same button. The values are written as numbers, so renumbering
// the enum makes the rows fail.
void TestMessageBox::buttonSets_data()
{
    QTest::addColumn<MXMessageBox::StandardButtons>("buttons");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QList<int>>("results");

    using B = MXMessageBox;
    // Ok and Yes are expected to accept, the other three to reject. Retry rejects just as Cancel
    // does, so result() cannot tell those two apart; the value from doModel() can.
    const int acc = QDialog::Accepted;
    const int rej = QDialog::Rejected;
    // A single flag is wrapped in StandardButtons because the data streamed into a row must have
    // exactly the type its column was declared with. Two flags joined by | already have that type.
    QTest::newRow("Ok") << B::StandardButtons(B::Ok) << QStringList{"OkBtn"} << QList<int>{352}
                        << QList<int>{0x400} << QList<int>{acc};
    // Buttons are 70 wide with 20 between them, so each place lies 90 to the left of the one
    // before: 352, 262, 172, 82. The rightmost button ends at 422 in a box 450 wide.
    QTest::newRow("Yes|No") << (B::Yes | B::No) << QStringList{"NoBtn", "YesBtn"} << QList<int>{352, 262}
                            << QList<int>{0x10000, 0x4000} << QList<int>{rej, acc};
    QTest::newRow("Retry|Cancel") << (B::Retry | B::Cancel) << QStringList{"CancelBtn", "RetryBtn"}
                                  << QList<int>{352, 262} << QList<int>{0x400000, 0x80000} << QList<int>{rej, rej};
    QTest::newRow("Yes|No|Cancel") << (B::Yes | B::No | B::Cancel) << QStringList{"CancelBtn", "NoBtn", "YesBtn"}
                                   << QList<int>{352, 262, 172} << QList<int>{0x400000, 0x10000, 0x4000}
                                   << QList<int>{rej, rej, acc};
    // A bit that names no button adds none and takes up no place: Ok still stands at 352.
    QTest::newRow("Ok with an unknown bit") << B::StandardButtons(B::Ok | B::StandardButton(0x800))
                                            << QStringList{"OkBtn"} << QList<int>{352} << QList<int>{0x400}
                                            << QList<int>{acc};
    // The order from the right is fixed as Cancel, Retry, No, Yes, Ok, whatever order the flags
    // are joined in. The fifth place comes out at 82 - 90 = -8; the middle of that button is still
    // within the box, and the click test covers it as well.
    QTest::newRow("all five") << (B::Ok | B::Yes | B::No | B::Retry | B::Cancel)
                              << QStringList{"CancelBtn", "RetryBtn", "NoBtn", "YesBtn", "OkBtn"}
                              << QList<int>{352, 262, 172, 82, -8}
                              << QList<int>{0x400000, 0x80000, 0x10000, 0x4000, 0x400}
                              << QList<int>{rej, rej, rej, acc, acc};
}

void TestMessageBox::buttonSets()
{
    QFETCH(MXMessageBox::StandardButtons, buttons);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, xs);
    QFETCH(QList<int>, values);
    QFETCH(QList<int>, results);

    {
        // The box is neither shown nor run here: the constructor alone must have created the
        // buttons and put them in place.
        MXMessageBox box(nullptr, "提示", "text", buttons, MXMessageBox::NoIcon);
        const QList<MXButton *> placed = buttonsRightToLeft(box);
        QStringList placedNames;
        for (MXButton *button : placed) {
            placedNames << button->objectName();
            QCOMPARE(button->y(), 188);
            QCOMPARE(button->size(), QSize(70, 34));
        }
        QCOMPARE(placedNames, names);
        QList<int> placedXs;
        for (MXButton *button : placed)
            placedXs << button->x();
        QCOMPARE(placedXs, xs);
    }

    // A click ends the box, so a new one is built for each button of the set.
    for (int i = 0; i < names.size(); ++i) {
        MXMessageBox box(nullptr, "提示", "text", buttons, MXMessageBox::NoIcon);
        const QString name = names.at(i);
        CtrlTest::onModal([name](QWidget *modal) {
            if (auto *button = modal->findChild<MXButton *>(name))
                QTest::mouseClick(button, Qt::LeftButton);
        });
        // After the run getStandardButtons() gives the button that was clicked, no longer the set
        // passed to the constructor. For Retry out of Retry|Cancel both calls give 0x80000, while
        // result() is Rejected.
        QCOMPARE(box.doModel(), values.at(i));
        QCOMPARE(box.getStandardButtons(), values.at(i));
        QCOMPARE(box.result(), results.at(i));
    }
}

void TestMessageBox::informationReturnsTheClickedButton()
{
    QWidget window;
    window.resize(700, 500);
    window.show();
    CtrlTest::onModal([](QWidget *modal) {
        QCOMPARE(modal->windowTitle(), QStringLiteral("提示"));
        QTest::mouseClick(modal->findChild<MXButton *>("YesBtn"), Qt::LeftButton);
    });
    // The static call builds, runs and removes its box, so the returned value is the caller's one
    // source for the answer; there is no object left to ask.
    QCOMPARE(MXMessageBox::information(&window, "提示", "是否保存？", MXMessageBox::Yes | MXMessageBox::No,
                 MXMessageBox::Question),
        0x4000);
    // Nothing of the box is left over its parent.
    QVERIFY(window.findChildren<MXMessageBox *>().isEmpty());
}

void TestMessageBox::escAndCloseIconGiveZero_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close icon") << "icon";
}

void TestMessageBox::escAndCloseIconGiveZero()
{
    QFETCH(QString, how);
    CtrlTest::onModal([how](QWidget *modal) {
        if (how == "icon") {
            auto *box = static_cast<MXMessageBox *>(modal);
            // The close icon is reached as an area of the box, not as a child widget, so press and
            // release go to the box itself at a point in its own coordinates.
            const QPoint centre = box->closeRect().center();
            CtrlTest::sendMouse(box, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
            CtrlTest::sendMouse(box, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
            // The Escape below would also give 0. Falling through to it would let the row pass
            // even if the icon did nothing.
            return;
        }
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // The set holds a Cancel button, yet leaving by Esc or the icon gives 0 and not Cancel's
    // 0x400000. Callers that treat Cancel and dismissal alike have to check for both.
    QCOMPARE(MXMessageBox::information(nullptr, "提示", "text", MXMessageBox::Ok | MXMessageBox::Cancel,
                 MXMessageBox::Information),
        0);
}

void TestMessageBox::keys_data()
{
    QTest::addColumn<MXMessageBox::StandardButtons>("buttons");
    QTest::addColumn<QList<int>>("keys"); // sent in turn to the focused widget
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("answer");

    using B = MXMessageBox;
    // Enter on the keypad arrives with its own key code and the keypad modifier, so that row sends
    // both. The column is an int, hence the casts here and back again in keys().
    const int keypad = int(Qt::KeypadModifier);
    QTest::newRow("Return presses 确定") << B::StandardButtons(B::Ok) << QList<int>{Qt::Key_Return} << 0 << 0x400;
    QTest::newRow("keypad Enter presses 确定") << B::StandardButtons(B::Ok) << QList<int>{Qt::Key_Enter} << keypad
                                            << 0x400;
    QTest::newRow("Space presses 确定") << B::StandardButtons(B::Ok) << QList<int>{Qt::Key_Space} << 0 << 0x400;
    QTest::newRow("Escape answers nothing") << B::StandardButtons(B::Ok) << QList<int>{Qt::Key_Escape} << 0 << 0;
    // With more than one button in the set, Return goes to Yes rather than No, and further down to
    // Retry rather than Cancel.
    QTest::newRow("Return presses 是") << (B::Yes | B::No) << QList<int>{Qt::Key_Return} << 0 << 0x4000;
    QTest::newRow("Space presses the focused 是") << (B::Yes | B::No) << QList<int>{Qt::Key_Space} << 0 << 0x4000;
    // Space follows the focus while Return follows the default button. After one Tab the focus is
    // on No, so Space gives 0x10000, but Return in the next row still gives 0x4000.
    QTest::newRow("Tab to 否, Space presses it") << (B::Yes | B::No) << QList<int>{Qt::Key_Tab, Qt::Key_Space} << 0
                                                << 0x10000;
    QTest::newRow("Tab to 否, Return still presses 是") << (B::Yes | B::No)
                                                      << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 0 << 0x4000;
    QTest::newRow("Return presses 重试") << (B::Retry | B::Cancel) << QList<int>{Qt::Key_Return} << 0 << 0x80000;
    QTest::newRow("Escape rejects 是/否/取消") << (B::Yes | B::No | B::Cancel) << QList<int>{Qt::Key_Escape} << 0 << 0;
}

void TestMessageBox::keys()
{
    QFETCH(MXMessageBox::StandardButtons, buttons);
    QFETCH(QList<int>, keys);
    QFETCH(int, modifiers);
    QFETCH(int, answer);

    // Noted inside the callback and checked after the call, because the static call's box is gone
    // by then.
    bool defaultFocused = false;
    CtrlTest::onModal([&](QWidget *modal) {
        auto *box = static_cast<MXMessageBox *>(modal);
        defaultFocused = box->defaultButton() && box->focusWidget() == box->defaultButton();
        for (int key : keys) {
            // The focus is looked up again for each key, since a Tab earlier in the list moves it.
            // With a target fetched once, the Space after Tab would go to Yes instead of No.
            QWidget *target = modal->focusWidget() ? modal->focusWidget() : modal;
            QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }
    });
    QCOMPARE(MXMessageBox::information(nullptr, "错误", "text", buttons, MXMessageBox::Error), answer);
    QVERIFY(defaultFocused);
}

// A second failure while a box is open waits for it instead of stacking a
// second box over it; it shows once the first has closed.
void TestMessageBox::secondNoticeWaitsForTheFirst()
{
    QStringList shown;
    int openWhileFirst = 0;
    // Starts at -1 so that the expected 0 can only have come from the inner call.
    int secondAnswer = -1;
    // Picks out the message by its text, because the box also holds the icon's label.
    auto message = [](QWidget *box) {
        for (QLabel *label : box->findChildren<QLabel *>())
            if (label->text() == QLatin1String("first") || label->text() == QLatin1String("second"))
                return label->text();
        return QString();
    };
    CtrlTest::onModal([&](QWidget *first) {
        shown << message(first);
        // Made from within the first box's run. This call does not block: it gives 0 at once,
        // before anyone has seen its text, so a caller cannot learn from it how the waiting notice
        // was answered.
        secondAnswer = MXMessageBox::information(nullptr, "错误", "second", MXMessageBox::Ok, MXMessageBox::Error);
        openWhileFirst = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            openWhileFirst += qobject_cast<MXMessageBox *>(w) && w->isVisible() ? 1 : 0;
        // Must be set up before the first box is closed, because the closing is what lets the
        // waiting notice open.
        CtrlTest::onModal([&](QWidget *second) {
            shown << message(second);
            QTest::keyClick(second, Qt::Key_Return);
        });
        QTest::keyClick(first, Qt::Key_Return);
    });
    // The outer call returns its own box's 0x400, not the second's answer. The checks below
    // process no events, so finding both texts in shown means the second notice had come and gone
    // before this call returned.
    QCOMPARE(MXMessageBox::information(nullptr, "错误", "first", MXMessageBox::Ok, MXMessageBox::Error), 0x400);
    QCOMPARE(secondAnswer, 0);
    QCOMPARE(openWhileFirst, 1);
    QCOMPARE(shown, (QStringList{"first", "second"}));
}

// A user who presses "是", thinks again and slides off has not answered.
void TestMessageBox::pressSlidOffTheButtonAnswersNothing()
{
    MXMessageBox box(nullptr, "提示", "是否删除？", MXMessageBox::Yes | MXMessageBox::No, MXMessageBox::Question);
    bool stillOpen = false;
    CtrlTest::onModal([&stillOpen](QWidget *modal) {
        auto *yes = modal->findChild<MXButton *>("YesBtn");
        // (35, 17) is the middle of the 70 by 34 button. The release at y -40 lies above it but
        // still goes to the button, as Qt delivers a release to the widget that took the press.
        CtrlTest::sendMouse(yes, QEvent::MouseButtonPress, QPoint(35, 17), Qt::LeftButton, Qt::LeftButton);
        CtrlTest::sendMouse(yes, QEvent::MouseButtonRelease, QPoint(35, -40), Qt::LeftButton, Qt::NoButton);
        // Read before the Escape, which closes the box whatever the button did. The 0 from
        // doModel() then comes from Escape, and this flag shows that the release had not ended the
        // box.
        stillOpen = modal->isVisible();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QCOMPARE(box.doModel(), 0);
    QVERIFY(stillOpen);
}

void TestMessageBox::setButtonTextRelabelsTheButtonsPresent()
{
    MXMessageBox box(nullptr, "提示", "text", MXMessageBox::Yes | MXMessageBox::No, MXMessageBox::NoIcon);
    auto *yes = box.findChild<MXButton *>("YesBtn");
    auto *no = box.findChild<MXButton *>("NoBtn");
    QCOMPARE(yes->text(), QStringLiteral("是"));
    QCOMPARE(no->text(), QStringLiteral("否"));

    // Retry is not in this box. Naming it neither creates a button nor touches the others, and the
    // count of 2 at the end confirms it.
    box.setButtonText(MXMessageBox::Retry, "again");
    // One call relabels the buttons of a whole set: Yes and No both take the text, and Cancel,
    // being absent, is passed over.
    box.setButtonText(MXMessageBox::Yes | MXMessageBox::No | MXMessageBox::Cancel, "好");
    QCOMPARE(yes->text(), QStringLiteral("好"));
    QCOMPARE(no->text(), QStringLiteral("好"));
    box.setButtonText(MXMessageBox::No, "不保存");
    QCOMPARE(yes->text(), QStringLiteral("好"));
    QCOMPARE(no->text(), QStringLiteral("不保存"));
    QCOMPARE(box.findChildren<MXButton *>().size(), 2);
}

void TestMessageBox::icons_data()
{
    QTest::addColumn<int>("icon");
    // Three outcomes: "none" means no label is created, "picture" a 30 by 30 pixmap with no text,
    // and "ico" a label bearing that word, which is what a number beyond the known icons gives.
    QTest::addColumn<QString>("shows");

    QTest::newRow("0 no icon") << 0 << "none";
    QTest::newRow("1 information") << 1 << "picture";
    QTest::newRow("2 warning") << 2 << "picture";
    QTest::newRow("3 error") << 3 << "picture";
    QTest::newRow("4 question") << 4 << "picture";
    QTest::newRow("5 unknown") << 5 << "ico";
}

void TestMessageBox::icons()
{
    QFETCH(int, icon);
    QFETCH(QString, shows);

    MXMessageBox box;
    box.setIcon(icon);
    QLabel *label = labelAt(box, kIconGeometry);
    if (shows == "none") {
        QVERIFY(!label);
        // The box has been given no text either, so without an icon it must hold no label of any
        // kind.
        QVERIFY(box.findChildren<QLabel *>().isEmpty());
        return;
    }
    QVERIFY(label);
    if (shows == "ico") {
        QCOMPARE(label->text(), QStringLiteral("ico"));
        return;
    }
    QVERIFY(label->text().isEmpty());
    const QPixmap picture = label->pixmap(Qt::ReturnByValue);
    QCOMPARE(picture.size(), QSize(30, 30));
    // A drawn picture, not an empty square: its middle is opaque.
    QCOMPARE(qAlpha(picture.toImage().pixel(15, 20)), 255);
}

void TestMessageBox::errorTitleShowsTheErrorPicture_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("shown");
    // The title 错误 turns an Information icon into the Error one. A Question keeps its picture
    // under the same title, and Information stays as it is under another title.
    QTest::newRow("错误 with information") << "错误" << int(MXMessageBox::Information) << int(MXMessageBox::Error);
    QTest::newRow("错误 with a question stays a question")
        << "错误" << int(MXMessageBox::Question) << int(MXMessageBox::Question);
    QTest::newRow("提示 with information") << "提示" << int(MXMessageBox::Information)
                                            << int(MXMessageBox::Information);
}

void TestMessageBox::errorTitleShowsTheErrorPicture()
{
    QFETCH(QString, title);
    QFETCH(int, asked);
    QFETCH(int, shown);
    // The expected picture is taken from a box without a title, where the number passed to setIcon
    // is what gets drawn. The comparison then holds whichever picture the theme supplies.
    MXMessageBox reference;
    reference.setIcon(shown);
    const QImage expected = labelAt(reference, kIconGeometry)->pixmap(Qt::ReturnByValue).toImage();
    // Built whole, and step by step as the windows' own questions are.
    MXMessageBox whole(nullptr, title, QStringLiteral("文件打开失败"), MXMessageBox::Ok, MXMessageBox::Icons(asked));
    MXMessageBox steps;
    // The title is set before the icon, so setIcon already knows it when it chooses the picture.
    steps.setText(title, QStringLiteral("文件打开失败"));
    steps.setIcon(asked);
    for (MXMessageBox *box : {&whole, &steps}) {
        // icon() reports the icon shown, not the one asked for: Information under 错误 reads back as
        // Error.
        QCOMPARE(int(box->icon()), shown);
        QLabel *label = labelAt(*box, kIconGeometry);
        QVERIFY(label);
        QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage(), expected);
    }
}

void TestMessageBox::messageLabel()
{
    MXMessageBox box(nullptr, "提示", "一段很长的说明文字，超过一行时换行显示。", MXMessageBox::Ok,
        MXMessageBox::Information);
    QCOMPARE(box.size(), QSize(450, 250));
    QCOMPARE(box.windowTitle(), QStringLiteral("提示"));
    // The label's lower edge is 103 + 85 = 188, exactly where the buttons begin, so long text has
    // this height to wrap in and no more.
    QLabel *label = labelAt(box, QRect(88, 103, 340, 85));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("一段很长的说明文字，超过一行时换行显示。"));
    QVERIFY(label->wordWrap());
    QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignTop));
    QCOMPARE(label->palette().color(QPalette::Active, QPalette::WindowText), QColor(0x33, 0x33, 0x33));
    // The disabled group has the same colour, so the message does not turn grey in a disabled box.
    QCOMPARE(label->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(0x33, 0x33, 0x33));
}

// The parent is a widget inside a window: the box centres on the window.
void TestMessageBox::centresOnTheParentsTopLevelWindow()
{
    QWidget window;
    window.setGeometry(50, 40, 700, 500);
    // The box's parent sits two levels deep and off to one side. Centring on the parent or on
    // inner would give a different place from centring on the window.
    auto *inner = new QWidget(&window);
    auto *child = new QWidget(inner);
    inner->setGeometry(500, 300, 100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QPoint shownAt;
    MXMessageBox box(child, "提示", "text", MXMessageBox::Ok, MXMessageBox::Information);
    CtrlTest::onModal([&shownAt](QWidget *modal) {
        shownAt = modal->pos();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    box.doModel();
    // Half of what is left over on each axis is 125, so a window at (50, 40) puts the box at (175,
    // 165).
    QCOMPARE(shownAt, QPoint(window.x() + (700 - 450) / 2, window.y() + (500 - 250) / 2));
}

void TestMessageBox::placeBeyondTheScreenIsLeftToQt()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // Only about 200 by 150 pixels of the window are on the screen. Centred on it, the box would
    // reach some 225 pixels past the right edge and 125 past the bottom.
    window.setGeometry(available.right() - 200, available.bottom() - 150, 400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QRect shownAt;
    MXMessageBox box(&window, "提示", "text", MXMessageBox::Ok, MXMessageBox::Information);
    CtrlTest::onModal([&shownAt](QWidget *modal) {
        // The frame is taken, not just the contents, because the whole window has to fit on the
        // screen.
        shownAt = modal->frameGeometry();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    box.doModel();
    const QPoint centred(window.x() + (400 - 450) / 2, window.y() + (300 - 250) / 2);
    // No exact place is pinned: the box must be somewhere other than the centred spot and wholly
    // within the available area.
    QVERIFY(shownAt.topLeft() != centred);
    QVERIFY2(available.contains(shownAt), qPrintable(QStringLiteral("%1,%2").arg(shownAt.x()).arg(shownAt.y())));
}

void TestMessageBox::withoutParentCentresOnThePrimaryScreen()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QPoint shownAt;
    CtrlTest::onModal([&shownAt](QWidget *modal) {
        shownAt = modal->pos();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QCOMPARE(MXMessageBox::information(nullptr, "提示", "text", MXMessageBox::Ok, MXMessageBox::Information), 0);
    // For an available area of 800 by 600 at the origin this is (175, 175).
    QCOMPARE(shownAt, QPoint(available.x() + (available.width() - 450) / 2,
                          available.y() + (available.height() - 250) / 2));
}

// The parent goes away while the box runs (a window closed by a timer):
// the box goes with it and the call answers 0.
void TestMessageBox::parentDeletedWhileTheBoxRuns()
{
    // On the heap because the callback deletes it. The box, being its child, is destroyed in the
    // middle of its own run, and the call must come back without touching it.
    auto *window = new QWidget;
    window->resize(600, 400);
    window->show();
    CtrlTest::onModal([window](QWidget *) { delete window; });
    QCOMPARE(MXMessageBox::information(window, "提示", "text", MXMessageBox::Ok, MXMessageBox::Information), 0);
}

// The way the frame asks without blocking: built on the heap, shown, and
// read from accepted()/rejected().
void TestMessageBox::nonModalUse()
{
    auto *box = new MXMessageBox(nullptr);
    // Turns null when the box is destroyed, which is how the end of the test sees that closing
    // also deleted it.
    QPointer<MXMessageBox> guard(box);
    box->setModal(true);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The buttons have to exist before setButtonText below, which relabels only buttons already
    // present.
    box->setStandardButtons(MXMessageBox::Yes | MXMessageBox::No);
    box->setText("提示", "是否继续？");
    box->setButtonText(MXMessageBox::Yes, "继续");
    box->setIcon(1);
    int answer = -1;
    // By the time accepted() is emitted getStandardButtons() already holds the clicked button, so
    // a receiver can read the answer from the box there.
    connect(box, &QDialog::accepted, this, [&answer, box]() { answer = box->getStandardButtons(); });
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    auto *yes = box->findChild<MXButton *>("YesBtn");
    QCOMPARE(yes->text(), QStringLiteral("继续"));
    QVERIFY(yes->isVisible());
    QTest::mouseClick(yes, Qt::LeftButton);
    QCOMPARE(answer, 0x4000);
    // Closing only posts the deletion. No event loop runs between the click and the check, so the
    // posted delete is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

// Supplies main() with a QApplication. The moc file is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
