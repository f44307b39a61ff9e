// The floating text-box editor and the note-box callout: sizes and places,
// visual lines, the format controls and their reset when the text empties,
// the zoom applied to point sizes, the colour dialog, and the callout's
// sizing and drawing.
#include "MXNoteBoxCtrl.h"
#include "MXTextEditCtrl.h"
#include "ctrltest.h"

#include <QColorDialog>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

// Drives the editor through its own controls: the tests click or set the boxes and buttons its
// accessors return, then compare the text area's font and colour with what the getters report. The
// callout is tested both with an editor and without one. Each test makes its own objects, so none
// depends on the order of the slots after initTestCase.
class TestTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void sizesAndPlaces_data();
    void sizesAndPlaces();
    void visualLines_data();
    void visualLines();
    void hiddenEditorReadsItsParagraphs();
    void preferredFamily_data();
    void preferredFamily();
    void startsWithPreferredFamilyAndSize11();
    void formatRowFitsTheNarrowestEditor();
    void zoomScalesPointSizes();
    void boldAndItalicKeepTheFamily();
    void emptyingResetsTheFormat();
    void colourDialogColoursTextAndButton();
    void cancelledColourDialogChangesNothing();
    void noteBoxSizesTheEditorByZoom();
    void calloutDrawsOnlyOncePlaced();
};

void TestTextEdit::initTestCase()
{
    QVERIFY(CtrlTest::useDefaultTheme());
}

// The editor is the text area plus 20 in width and 45 in height, but at least 300 wide, and the
// area is at least 50 x 50. So 400 x 200 gives 420 x 245. For 100 x 20 the area height rises to
// 50, the editor height becomes 50 + 45 = 95, and 100 + 20 = 120 gives way to the 300.
void TestTextEdit::sizesAndPlaces_data()
{
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("editor");
    QTest::addColumn<QSize>("area");
    QTest::newRow("small box takes the minimum") << QSize(100, 20) << QSize(300, 95) << QSize(100, 50);
    QTest::newRow("large box grows the editor") << QSize(400, 200) << QSize(420, 245) << QSize(400, 200);
    QTest::newRow("empty box") << QSize(0, 0) << QSize(300, 95) << QSize(50, 50);
}

void TestTextEdit::sizesAndPlaces()
{
    QFETCH(QSize, asked);
    QFETCH(QSize, editor);
    QFETCH(QSize, area);
    QWidget host;
    host.resize(900, 700);
    auto *edit = new MXTextEditCtrl(&host);
    edit->setTextEditSize(asked.width(), asked.height());
    QCOMPARE(edit->size(), editor);
    QCOMPARE(edit->textArea()->size(), area);
    edit->setPosition(100, 100, true);
    // With true the editor is shifted by 10 to the left and 45 up, half of its extra width and all
    // of its extra height. With false the point is the editor's own corner.
    QCOMPARE(edit->pos(), QPoint(90, 55));
    edit->setPosition(100, 100, false);
    QCOMPARE(edit->pos(), QPoint(100, 100));
}

void TestTextEdit::visualLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("wrapped after four") << "abcdef" << QStringList{"abcd", "ef"};
    QTest::newRow("two paragraphs") << "ab\ncd" << QStringList{"ab", "cd"};
    // Eight letters fill two lines exactly. Neither the full second line nor the paragraph break
    // may add an empty line.
    QTest::newRow("wrapped paragraph then short one") << "abcdefgh\nxy" << QStringList{"abcd", "efgh", "xy"};
    QTest::newRow("chinese wraps anywhere") << "一二三四五" << QStringList{"一二三四", "五"};
}

void TestTextEdit::visualLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    MXTextEditCtrl edit;
    edit.setTextEditSize(200, 60);
    // The wrapped lines come from the text layout, so the editor is shown before they are read;
    // the next test covers one that never was.
    edit.show();
    // Four characters a line, as a narrow text area would wrap them.
    edit.textArea()->setLineWrapMode(QTextEdit::FixedColumnWidth);
    edit.textArea()->setLineWrapColumnOrWidth(4);
    edit.textArea()->setPlainText(text);
    QCOMPARE(QStringList(edit.getTextContet()), lines);
}

void TestTextEdit::hiddenEditorReadsItsParagraphs()
{
    // Text typed before the editor was ever laid out is not lost.
    MXTextEditCtrl edit;
    edit.textArea()->setPlainText("one\ntwo");
    QCOMPARE(QStringList(edit.getTextContet()), (QStringList{"one", "two"}));
    edit.textArea()->clear();
    // Empty text gives an empty list, not a list with one empty line.
    QVERIFY(edit.getTextContet().isEmpty());
}

// A preferred family wins wherever it stands in the list: 宋体 is second in its row and Noto Serif
// CJK SC last in the next. Only when neither is there does the first entry count, and an empty
// list gives an empty name.
void TestTextEdit::preferredFamily_data()
{
    QTest::addColumn<QStringList>("families");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("usual face present") << QStringList{"Noto Serif CJK SC", "宋体", "黑体"} << "宋体";
    QTest::newRow("engine's stand-in") << QStringList{"AR PL UKai CN", "Noto Serif CJK SC"} << "Noto Serif CJK SC";
    QTest::newRow("neither: the first") << QStringList{"AR PL UKai CN", "Noto Sans CJK SC"} << "AR PL UKai CN";
    QTest::newRow("no fonts") << QStringList{} << "";
}

void TestTextEdit::preferredFamily()
{
    QFETCH(QStringList, families);
    QFETCH(QString, chosen);
    QCOMPARE(MXTextEditCtrl::preferredFamily(families), chosen);
}

void TestTextEdit::startsWithPreferredFamilyAndSize11()
{
    MXTextEditCtrl edit;
    QStringList families;
    // The expected family is worked out from what the box offers, so the test holds whatever fonts
    // the machine has.
    for (int i = 0; i < edit.fontBox()->count(); ++i)
        families << edit.fontBox()->itemText(i);
    QCOMPARE(edit.getTextFont(), MXTextEditCtrl::preferredFamily(families));
    // With no fonts in the box the reported name is empty, while the text area still has some
    // default family; the two are not comparable then.
    if (!families.isEmpty())
        QCOMPARE(edit.textArea()->font().family(), edit.getTextFont());
    QCOMPARE(edit.getTextFontSize(), 11);
    QCOMPARE(edit.textArea()->font().pointSize(), 11);
    QCOMPARE(edit.scale(), 1.0f);
    QVERIFY(!edit.getTextBold());
    QVERIFY(!edit.getTextItalic());
    // The button keeps its colour as style sheet text, and it is compared as such: lower-case hex
    // with no spaces.
    QCOMPARE(edit.colorButton()->styleSheet(), QString("background-color:#000000"));
}

void TestTextEdit::formatRowFitsTheNarrowestEditor()
{
    MXTextEditCtrl edit;
    // Asking for nothing gives the smallest editor, 300 wide, which is the tightest case for the
    // row.
    edit.setTextEditSize(0, 0);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit, 30000));
    QComboBox *fonts = edit.fontBox();
    QWidget *row = fonts->parentWidget();
    // right() is x + width - 1, so a row that ends flush with the editor still passes.
    QVERIFY2(row->x() >= 0 && row->geometry().right() < edit.width(), qPrintable(QString::number(row->geometry().right())));
    // Direct children only: a geometry is relative to the parent, and just these have the row as
    // parent, so only theirs can be compared with the row's rectangle.
    for (QWidget *control : row->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY2(row->rect().contains(control->geometry()), qPrintable(control->objectName()));
    // A family longer than its box ends elided: its tip shows it whole.
    QCOMPARE(fonts->toolTip(), fonts->currentText());
    // Choosing another entry checks that the tip follows the selection and was not merely set once
    // at the start.
    fonts->setCurrentIndex(fonts->count() - 1);
    QCOMPARE(fonts->toolTip(), fonts->itemText(fonts->count() - 1));
}

void TestTextEdit::zoomScalesPointSizes()
{
    MXTextEditCtrl edit;
    edit.setScale(1.5f);
    edit.clearText();
    // 11 x 1.5 = 16.5 is cut to 16, not rounded to 17. The box's 20 below gives exactly 30.
    QCOMPARE(edit.textArea()->font().pointSize(), 16);
    edit.sizeBox()->setCurrentText("20");
    QCOMPARE(edit.textArea()->font().pointSize(), 30);
    // The size reported is the box's, not the zoomed one.
    QCOMPARE(edit.getTextFontSize(), 20);
    // A size that is not a number keeps the previous one.
    edit.on_selected_fontsize("x");
    QCOMPARE(edit.textArea()->font().pointSize(), 30);
}

void TestTextEdit::boldAndItalicKeepTheFamily()
{
    MXTextEditCtrl edit;
    edit.show();
    if (edit.fontBox()->count() < 2)
        QSKIP("fewer than two Chinese font families installed");
    // Moves away from the family chosen at the start. If a click on bold or italic rebuilt the
    // font from defaults, a test with the starting family would not notice.
    edit.fontBox()->setCurrentIndex(edit.fontBox()->currentIndex() == 0 ? 1 : 0);
    const QString family = edit.getTextFont();
    QTest::mouseClick(edit.boldButton(), Qt::LeftButton);
    QTest::mouseClick(edit.italicButton(), Qt::LeftButton);
    QVERIFY(edit.getTextBold());
    QVERIFY(edit.getTextItalic());
    QCOMPARE(edit.textArea()->font().weight(), int(QFont::Bold));
    QVERIFY(edit.textArea()->font().italic());
    // The second click takes bold back, and the family must have survived all three clicks.
    QTest::mouseClick(edit.boldButton(), Qt::LeftButton);
    QCOMPARE(edit.textArea()->font().weight(), int(QFont::Normal));
    QCOMPARE(edit.textArea()->font().family(), family);
}

void TestTextEdit::emptyingResetsTheFormat()
{
    MXTextEditCtrl edit;
    edit.show();
    // With a zoom of 2 the reset size has to be 11 x 2 = 22 in the text area while the box shows
    // 11. A reset that bypassed the zoom would leave 11 in both.
    edit.setScale(2.0f);
    const QString family = edit.getTextFont();
    edit.textArea()->setPlainText("hello");
    QTest::mouseClick(edit.boldButton(), Qt::LeftButton);
    QTest::mouseClick(edit.italicButton(), Qt::LeftButton);
    edit.sizeBox()->setCurrentText("20");
    // Button and text colour are set by hand here in place of the dialog, so that the reset has
    // something to undo in each.
    edit.colorButton()->setStyleSheet("background-color:#00ff00");
    edit.textArea()->setTextColor(Qt::green);

    // The text area itself is emptied, not the editor through clearText(): the reset has to follow
    // from the text becoming empty, however that happens.
    edit.textArea()->clear();
    QVERIFY(!edit.boldButton()->isChecked());
    QVERIFY(!edit.italicButton()->isChecked());
    QVERIFY(!edit.textArea()->font().bold());
    QVERIFY(!edit.textArea()->font().italic());
    QCOMPARE(edit.sizeBox()->currentText(), QString("11"));
    QCOMPARE(edit.textArea()->font().pointSize(), 22);
    QCOMPARE(edit.colorButton()->styleSheet(), QString("background-color:#000000"));
    // The family is the one choice the reset leaves alone.
    QCOMPARE(edit.getTextFont(), family);

    // What is typed next is black, upright and of normal weight.
    QTest::keyClicks(edit.textArea(), "x");
    QCOMPARE(edit.textArea()->toPlainText(), QString("x"));
    // The colour is asked after typing, because the green set earlier could still cling to the
    // next character even though the button already shows black.
    QCOMPARE(edit.getTextColor(), QColor(Qt::black));
    QVERIFY(!edit.getTextBold());
}

void TestTextEdit::colourDialogColoursTextAndButton()
{
    QWidget host;
    auto *edit = new MXTextEditCtrl(&host);
    host.show();
    edit->textArea()->setPlainText("red text");
    QColor offered;
    // Set up before the click, because the dialog must have been answered by the time mouseClick
    // returns: the colour it stored is read right after.
    CtrlTest::onModal([&offered](QWidget *modal) {
        auto *dialog = qobject_cast<QColorDialog *>(modal);
        QVERIFY(dialog);
        offered = dialog->currentColor();
        dialog->setCurrentColor(QColor(255, 0, 16));
        dialog->accept();
    });
    QTest::mouseClick(edit->colorButton(), Qt::LeftButton);
    // The dialog opens on red although the text is still black.
    QCOMPARE(offered, QColor(Qt::red));
    QCOMPARE(edit->colorButton()->styleSheet(), QString("background-color:#ff0010"));
    QCOMPARE(edit->getTextColor(), QColor(255, 0, 16));
    // The whole text took the colour, and the selection is gone.
    QTextCursor cursor(edit->textArea()->document());
    // A cursor's charFormat() describes the character before it, so position 1 reads the first
    // one; at 0 there is none before it.
    cursor.setPosition(1);
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(255, 0, 16));
    // A selection left over the whole text would be replaced by the next key typed.
    QVERIFY(!edit->textArea()->textCursor().hasSelection());
}

void TestTextEdit::cancelledColourDialogChangesNothing()
{
    QWidget host;
    auto *edit = new MXTextEditCtrl(&host);
    host.show();
    edit->textArea()->setPlainText("text");
    // The dialog opens on red, as the test above shows. Rejecting it must not let that offered
    // colour reach the text or the button.
    CtrlTest::onModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    QTest::mouseClick(edit->colorButton(), Qt::LeftButton);
    QCOMPARE(edit->colorButton()->styleSheet(), QString("background-color:#000000"));
    QCOMPARE(edit->getTextColor(), QColor(Qt::black));
}

void TestTextEdit::noteBoxSizesTheEditorByZoom()
{
    MXTextEditCtrl edit;
    MXNoteBoxCtrl callout(&edit);
    QCOMPARE(edit.windowModality(), Qt::NonModal);
    callout.setScale(2.0f);
    callout.setNoteBoxLinePos(QPoint(1, 2), QPoint(3, 4), QPoint(5, 6), QPoint(7, 8), QPoint(9, 10));
    // At zoom 2 the text area is 292 x 100, and the editor again adds 20 and 45 to it: 312 x 145.
    QCOMPARE(edit.size(), QSize(312, 145));
    QCOMPARE(edit.textArea()->size(), QSize(292, 100));
    // Points are numbered from 0 in the order they were passed, so 4 is the last.
    QCOMPARE(callout.point(4), QPoint(9, 10));

    edit.textArea()->setPlainText("note");
    // Clears both sides: the editor's text and all five points.
    callout.clearData();
    QVERIFY(edit.textArea()->toPlainText().isEmpty());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(callout.point(i), QPoint(0, 0));

    // Without an editor the points are kept and nothing is sized.
    MXNoteBoxCtrl alone(nullptr);
    alone.setNoteBoxLinePos(QPoint(1, 1), QPoint(2, 2), QPoint(3, 3), QPoint(4, 4), QPoint(5, 5));
    alone.clearData();
    QCOMPARE(alone.point(0), QPoint(0, 0));
}

void TestTextEdit::calloutDrawsOnlyOncePlaced()
{
    // Draws the callout on a white picture and counts the reddish pixels. White has a green of 255
    // and never counts, while a smoothed edge half red and half white, about 255,127,127, still
    // does. The painter is ended before the pixels are read.
    auto redPixels = [](MXNoteBoxCtrl &callout) {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        callout.paintEvent(painter);
        painter.end();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 150 ? 1 : 0;
        return count;
    };
    MXNoteBoxCtrl callout(nullptr);
    // Before any points are given, nothing may be drawn.
    QCOMPARE(redPixels(callout), 0);
    // A leader starting at x = 0 counts as not placed.
    callout.setNoteBoxLinePos(QPoint(0, 5), QPoint(0, 30), QPoint(40, 30), QPoint(5, 12), QPoint(-5, 12));
    QCOMPARE(redPixels(callout), 0);
    // The first point has x = 0 in this call and in the one before. The second point has moved
    // from x = 0 to 10, and now the callout appears.
    callout.setNoteBoxLinePos(QPoint(0, 5), QPoint(10, 5), QPoint(10, 30), QPoint(8, 10), QPoint(8, 0));
    const int placed = redPixels(callout);
    // A floor and not an exact count, which would tie the test to the pen's width and smoothing.
    QVERIFY2(placed > 30, qPrintable(QString::number(placed)));
}

QTEST_MAIN(TestTextEdit)
#include "tst_textedit.moc"
