// A field's property sheet and its undo: the sheet's layout, edits that
// become property changes with one undo entry per run, changes made
// elsewhere coming back through the sheet, and the document marked only by
// changes after loading.
#include "designertest.h"
#include "longvalue.h"
#include "screengrab.h"

#include "FieldItemText.h"
#include "MXFieldPropertyPanel.h"
#include "MXValueLine.h"

#include <QHeaderView>
#include <QTreeWidgetItemIterator>

#include <QSignalSpy>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QPushButton>
#include <QUndoStack>

using namespace DesignerTest;

// Drives a field from both ends and checks that the field, its property sheet, the undo stack and
// the document's changed mark stay in step. Edits are made through the property managers, as an
// editor would commit them, or with real mouse and key events on the canvas and the sheet. Helper
// functions find the cells, open the line on a value and describe what is wrong with the notice
// shown for a long value. The tests with real focus must show and activate their window first, and
// a line editor may be deleted as soon as it is left, so it is held in a QPointer.
class tst_FieldSheet : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test. A signal that carries this pointer type can
    // only be recorded or queued once the type is registered.
    void initTestCase() { qRegisterMetaType<QtProperty *>(); }
    void sheetGroupsInNameOrder();
    void namesAreReadWhole();
    void boundaryWidthFromTheSheet();
    void dragLeavesOneUndoEntry();
    void fontSizeTwiceAndColourGiveTwoEntries();
    void fixedNodeEmptiesDataRef();
    void zIndexOpensNoEditor();
    void readingMarksNothing();
    void canvasChangesComeBackThroughTheSheet();
    void unitFactorsAreReadOnce();
    void layoutEntryShowsItsText();
    void doubleClickEditsTheValue();
    void copiedFormatKeepsPlaceAndIdentity();
    void longValuesStayWhole_data();
    void longValuesStayWhole();
    void ruleReadsWholeInANarrowColumn_data();
    void ruleReadsWholeInANarrowColumn();
};

namespace {

// Names of the direct children only, in the order the sheet holds them, so a comparison checks the
// order as well as the set.
QStringList childNames(QtProperty *p)
{
    QStringList names;
    for (QtProperty *sub : p->subProperties())
        names << sub->propertyName();
    return names;
}

} // namespace

// Within the groups the entries are sorted by name, which puts 类型 after the Latin names. The parts
// of an entry are not sorted: Padding keeps left, top, right, bottom.
void tst_FieldSheet::sheetGroupsInNameOrder()
{
    Fixture f;
    FieldItem *text = f.canvas->place(0, 1, f.viewPos(QPointF(50, 50)));
    const QList<QtProperty *> top = text->propertyBrowser()->properties();
    QCOMPARE(top.size(), 1);
    QCOMPARE(top.first()->propertyName(), QStringLiteral("属性"));
    QCOMPARE(childNames(top.first()), (QStringList{"基础属性", "高级属性", "扩展属性"}));
    QCOMPARE(childNames(top.first()->subProperties().at(0)),
             (QStringList{"AnnotVisible", "Boundary", "DataRef", "FixedNode", "ID", "NoFill", "Padding", "Printable",
                          "SaveAsAnnot", "SaveAsFreeText", "Visible", "ZIndex"}));
    QCOMPARE(childNames(top.first()->subProperties().at(1)),
             (QStringList{"Alignment", "CustomDataName", "CustomTagName", "Font", "FontColor", "Layout",
                          "LetterSpacing", "Value", "WordWrap", "类型"}));
    QCOMPARE(childNames(entry(text, "Padding")), (QStringList{"left", "top", "right", "bottom"}));
    QCOMPARE(childNames(entry(text, "Font")), (QStringList{"Family", "Point Size", "Bold", "Italic"}));
    QCOMPARE(childNames(entry(text, "Alignment")), (QStringList{"Horizontal", "Vertical"}));
    QCOMPARE(entry(text, "Horizontal")->valueText(), QStringLiteral("水平居中"));
    QCOMPARE(entry(text, "DataRef")->valueText(), QStringLiteral("DataRef_1"));
    // The number field's value is a number with six decimals.
    FieldItem *number = f.canvas->place(1, 1, f.viewPos(QPointF(50, 150)));
    // The sheet shows a zero for a number that was never set, so this text can't be used to tell
    // whether a value was given. An unset date shows nothing.
    QCOMPARE(entry(number, "Value")->valueText(), QStringLiteral("0.000000"));
    QCOMPARE(entry(number, "RoundMode")->valueText(), QStringLiteral("四舍五入"));
    FieldItem *date = f.canvas->place(2, 1, f.viewPos(QPointF(50, 250)));
    QCOMPARE(entry(date, "Value")->valueText(), QString());
}

// In the panel at its narrowest every name shows whole ("SaveAsFreeText",
// not "SaveAsFre…"), however deep it sits.
void tst_FieldSheet::namesAreReadWhole()
{
    Fixture f;
    FieldItem *text = f.canvas->place(0, 1, f.viewPos(QPointF(50, 50)));
    MXFieldPropertyPanel panel(QStringLiteral("域属性"));
    // The narrowest width the panel allows is the worst case; any wider panel leaves the name
    // column no less to prove.
    panel.resize(panel.minimumSizeHint().width(), 700);
    panel.showField(text);
    panel.show();
    QTreeWidget *tree = text->propertyBrowser()->treeWidget();
    // Entries inside a collapsed branch have an empty rectangle and would pass the width check
    // without being measured, so the whole tree is opened first.
    tree->expandAll();
    QTRY_VERIFY_WITH_TIMEOUT(tree->isVisible(), 30000);
    QApplication::processEvents();
    // The right end of the name column in viewport coordinates, the same coordinates
    // visualItemRect uses below.
    const int right = tree->header()->sectionViewportPosition(0) + tree->header()->sectionSize(0);
    const QFontMetrics metrics(tree->font());
    int names = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++names) {
        const QString name = (*it)->text(0);
        // The item's left edge already includes the indentation of its depth, so deeper names need
        // more room. The 6 pixels are for the cell's own margins around the text.
        const int needed = tree->visualItemRect(*it).left() + metrics.horizontalAdvance(name) + 6;
        QVERIFY2(needed <= right, qPrintable(QStringLiteral("%1 needs %2 px, the column ends at %3").arg(name).arg(needed).arg(right)));
    }
    // Guards the loop: an empty or half-built tree would otherwise pass without one name being
    // checked.
    QVERIFY(names > 20);
}

// Changes the width through the sheet in millimetres and follows it to the pixel property, the
// rectangle on the canvas, the signal and the undo stack.
void tst_FieldSheet::boundaryWidthFromTheSheet()
{
    Fixture f;
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(50, 50)));
    QtProperty *boundary = entry(field, "Boundary");
    // The manager is cast without a check on the next line, so its class is confirmed first.
    QCOMPARE(boundary->propertyManager()->metaObject()->className(), "QtRectFPropertyManager");
    auto *rects = static_cast<QtRectFPropertyManager *>(boundary->propertyManager());
    const QRectF mm = rects->value(boundary);
    // A new text field is 100 pixels wide, which the sheet must show as 100 × 25.4 / 96, about
    // 26.4583 mm.
    QVERIFY(qAbs(mm.width() - 100 * 25.4 / 96) < 1e-4);
    const int before = field->viewRect().width();
    QSignalSpy announced(field, SIGNAL(propertyValueChanged(QString)));
    // What the "Width" spin box commits.
    rects->subDoublePropertyManager()->setValue(boundary->subProperties().at(2), 60.0);
    // Sub-property 2 is the width, after x and y. The value went in as 60 mm, so the field must
    // hold about 226.77 pixels.
    QVERIFY(qAbs(field->property("Boundary").toRectF().width() - mmToPx(60)) < 1e-3);
    // Compared exactly: the sheet must keep the 60 that was entered and not a value sent through
    // pixels and back.
    QCOMPARE(rects->value(boundary).width(), 60.0);
    QVERIFY(field->viewRect().width() > before);
    // The drawn rectangle is in whole pixels, so 226.77 is rounded to 227.
    QCOMPARE(field->viewRect().width(), qRound(mmToPx(60)));
    QVERIFY(announced.count() >= 1);
    QCOMPARE(announced.first().first().toString(), QStringLiteral("Boundary"));
    // Placing the field leaves no entry of its own on the stack; the one entry is the width.
    QCOMPARE(f.canvas->undoStack()->count(), 1);
}

// Thirty mouse moves change the boundary again and again, yet undo must take the field back to its
// start in one step.
void tst_FieldSheet::dragLeavesOneUndoEntry()
{
    Fixture f;
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    const QRectF start = field->property("Boundary").toRectF();
    QWidget *vp = f.canvas->viewport();
    // The field's corner is at (100, 100), so this point lies 50 pixels in and 15 down, away from
    // the edges, and the drag moves the field without resizing it.
    const QPoint from = f.viewPos(QPointF(150, 115));
    press(vp, from);
    for (int step = 1; step <= 30; ++step)
        moveTo(vp, from + QPoint(3 * step, 2 * step), Qt::LeftButton);
    // The release is at the position of the last move (3 × 30, 2 × 30), so it adds no further
    // distance.
    release(vp, from + QPoint(90, 60));
    const QRectF end = field->property("Boundary").toRectF();
    // The view is at a scale where one pixel of mouse travel is one unit of the boundary, so the
    // 90 and 60 pixels arrive unscaled.
    QVERIFY(qAbs(end.x() - start.x() - 90) < 0.01);
    QVERIFY(qAbs(end.y() - start.y() - 60) < 0.01);
    QCOMPARE(f.canvas->undoStack()->count(), 1);
    QCOMPARE(f.canvas->undoStack()->text(0), QStringLiteral("Boundary changed"));
    f.canvas->undoStack()->undo();
    QCOMPARE(field->property("Boundary").toRectF(), start);
    // The sheet follows the undo.
    auto *rects = static_cast<QtRectFPropertyManager *>(entry(field, "Boundary")->propertyManager());
    QVERIFY(qAbs(rects->value(entry(field, "Boundary")).x() - start.x() * 25.4 / 96) < 1e-4);
    f.canvas->undoStack()->redo();
    QVERIFY(qAbs(field->property("Boundary").toRectF().x() - end.x()) < 1e-6);
}

// Runs of changes to one property merge, and a change to another property starts a new entry.
void tst_FieldSheet::fontSizeTwiceAndColourGiveTwoEntries()
{
    Fixture f;
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    QtProperty *size = entry(field, "Point Size");
    auto *ints = static_cast<QtIntPropertyManager *>(size->propertyManager());
    ints->setValue(size, 14);
    ints->setValue(size, 16);
    // Red is a part of FontColor, so the entry carries the name of the whole property and not of
    // the part.
    QtProperty *red = entry(field, "Red");
    static_cast<QtIntPropertyManager *>(red->propertyManager())->setValue(red, 200);
    QUndoStack *stack = f.canvas->undoStack();
    QCOMPARE(stack->count(), 2);
    QCOMPARE(stack->text(0), QStringLiteral("Font changed"));
    QCOMPARE(stack->text(1), QStringLiteral("FontColor changed"));
    QCOMPARE(field->property("Font").value<QFont>().pointSize(), 16);
    // The first undo takes back only the colour. The second goes from 16 straight to 12, since the
    // step at 14 was merged away, and the sheet's spin value follows.
    stack->undo();
    QCOMPARE(field->property("FontColor").value<QColor>(), QColor(Qt::black));
    stack->undo();
    QCOMPARE(field->property("Font").value<QFont>().pointSize(), 12);
    QCOMPARE(ints->value(size), 12);
}

// Turning FixedNode on both empties DataRef and locks its entry; turning it off only unlocks the
// entry.
void tst_FieldSheet::fixedNodeEmptiesDataRef()
{
    Fixture f;
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    QtProperty *fixed = entry(field, "FixedNode");
    QtProperty *dataRef = entry(field, "DataRef");
    auto *bools = static_cast<QtBoolPropertyManager *>(fixed->propertyManager());
    bools->setValue(fixed, true);
    QVERIFY(!dataRef->isEnabled());
    QCOMPARE(field->property("DataRef").toString(), QString());
    QCOMPARE(dataRef->valueText(), QString());
    // A disabled entry must refuse an editor even when asked for it by code, not only when
    // clicked.
    QVERIFY(!field->propertyBrowser()->editProperty(dataRef));
    bools->setValue(fixed, false);
    QVERIFY(dataRef->isEnabled());
    QCOMPARE(field->property("DataRef").toString(), QString()); // not brought back
    // A record of a fixed node loads with its entry greyed.
    FieldItem *loaded = f.load("<TextBox DataRef=\"D\" FixedNode=\"true\"/>");
    QVERIFY(!entry(loaded, "DataRef")->isEnabled());
}

// Clicks two value cells in the same way, one read-only and one editable.
void tst_FieldSheet::zIndexOpensNoEditor()
{
    Fixture f;
    FieldItem *field = f.load("<TextBox ZIndex=\"4\"/>");
    QtTreePropertyBrowser *sheet = field->propertyBrowser();
    // Without a parent the sheet becomes a window of its own that can be shown and clicked.
    // Nothing owns it after that, hence the delete at the end.
    sheet->setParent(nullptr);
    sheet->resize(400, 700);
    sheet->show();
    QVERIFY(QTest::qWaitForWindowExposed(sheet, 30000));
    QtProperty *z = entry(field, "ZIndex");
    QCOMPARE(z->valueText(), QStringLiteral("4"));
    QTreeWidget *tree = sheet->treeWidget();
    QTreeWidgetItem *item = sheet->itemOf(z);
    tree->scrollToItem(item);
    // The click goes 5 pixels into column 1, the value column; a click in the name column would
    // not show whether the value can be edited.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(item).topLeft() + QPoint(tree->columnViewportPosition(1) + 5, 5));
    QVERIFY(!sheet->currentEditor());
    // An editable neighbour does open one.
    QtProperty *visible = entry(field, "Visible");
    // The second click proves that clicks of this kind reach the sheet; without it the check on
    // ZIndex would also pass if no click had arrived.
    tree->scrollToItem(sheet->itemOf(visible));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(sheet->itemOf(visible)).topLeft() +
                          QPoint(tree->columnViewportPosition(1) + 5, 5));
    QVERIFY(sheet->currentEditor());
    delete sheet;
}

// Loading sets several properties, but none of them may count as a change by the user. The later
// edit shows that the same recorder does notice a real one.
void tst_FieldSheet::readingMarksNothing()
{
    Fixture f;
    FieldItem *field = f.load("<TextBox ID=\"3\" DataRef=\"x\" Boundary=\"1 1 20 10\" Value=\"v\"/>");
    QVERIFY(field);
    QCOMPARE(f.fake->statusChanges(), QList<bool>());
    QCOMPARE(f.canvas->undoStack()->count(), 0);
    QtProperty *value = entry(field, "Value");
    static_cast<QtStringPropertyManager *>(value->propertyManager())->setValue(value, "w");
    QVERIFY(!f.fake->statusChanges().isEmpty());
    QCOMPARE(f.fake->statusChanges().last(), true);
    QCOMPARE(f.canvas->undoStack()->count(), 1);
}

// Covers both directions: a property set by code must reach the sheet, and an edit in the sheet
// must not come back as a second announcement.
void tst_FieldSheet::canvasChangesComeBackThroughTheSheet()
{
    Fixture f;
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    QSignalSpy announced(field, SIGNAL(propertyValueChanged(QString)));
    // Not an edit in the sheet: a change of the canvas.
    field->setProperty("Horizontal", 2);
    QStringList names;
    for (const QList<QVariant> &call : announced)
        names << call.first().toString();
    // Looks for the name among all signals, because the change also alters Alignment and the
    // number and order of the signals are not fixed here.
    QVERIFY(names.contains("Horizontal"));
    QCOMPARE(entry(field, "Horizontal")->valueText(), QStringLiteral("右对齐"));
    // Only the horizontal half changes; the vertical centring of a new field stays in the combined
    // flags.
    QCOMPARE(field->property("Alignment").toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // An edit of the sheet is announced once and not echoed again.
    announced.clear();
    QtProperty *tag = entry(field, "CustomTagName");
    static_cast<QtStringPropertyManager *>(tag->propertyManager())->setValue(tag, "/node");
    // Exactly one signal: if the field sent the value back to the sheet and the sheet answered,
    // there would be more.
    QCOMPARE(announced.count(), 1);
}

// Placing, twenty moves, writing the record and painting all need pixel and millimetre factors,
// but the counted conversions may not grow with that work.
void tst_FieldSheet::unitFactorsAreReadOnce()
{
    Fixture f;
    // Taken before the field is placed, so that conversions made while creating it count towards
    // the limit.
    const int before = f.fake->conversionCalls();
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    QWidget *vp = f.canvas->viewport();
    const QPoint from = f.viewPos(QPointF(150, 115));
    press(vp, from);
    for (int step = 1; step <= 20; ++step)
        moveTo(vp, from + QPoint(step, 12 + step), Qt::LeftButton);
    release(vp, from + QPoint(20, 32));
    FieldTestCanvas::recordText(field);
    vp->grab();
    // The limit is two calls for everything since the count was taken. A conversion asked for on
    // each move would already give twenty or more.
    QVERIFY(f.fake->conversionCalls() - before <= 2);
}

void tst_FieldSheet::layoutEntryShowsItsText()
{
    Fixture f;
    FieldItem *text = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    QtProperty *layout = entry(text, "Layout");
    QVERIFY(layout);
    QCOMPARE(layout->valueText(), QStringLiteral("布局查看与编辑"));
    // Its editor is the button that opens the rule dialog, with no text to
    // type into.
    QWidget *editor = text->propertyBrowser()->editProperty(layout);
    QVERIFY(editor);
    QVERIFY(!editor->findChild<QLineEdit *>());
    QCOMPARE(editor->findChild<QPushButton *>(QStringLiteral("selectBtn"))->text(), QStringLiteral("布局查看编辑"));
    // The entry belongs to text fields; a number field has none, and the lookup then gives null.
    QVERIFY(!entry(f.canvas->place(1, 1, f.viewPos(QPointF(100, 300))), "Layout"));
}

void tst_FieldSheet::doubleClickEditsTheValue()
{
    Fixture f;
    FieldItem *text = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    QWidget *vp = f.canvas->viewport();
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, f.viewPos(QPointF(110, 110)));
    auto *edit = vp->findChild<QLineEdit *>();
    QVERIFY(edit);
    // The line covers the field's rectangle and reaches one pixel beyond it on each side, hiding
    // the frame while editing.
    QCOMPARE(edit->geometry(), text->viewRect().adjusted(-1, -1, 1, 1));
    edit->selectAll();
    QTest::keyClicks(edit, "Li Si");
    // Return commits the text. Typing five characters must end as one undo entry, not one for each
    // key.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(text->property("Value").toString(), QStringLiteral("Li Si"));
    QCOMPARE(text->labelText(), QStringLiteral("Li Si"));
    QCOMPARE(f.canvas->undoStack()->count(), 1);
}

// Copies the look of one field onto another. Size and alignment are taken over, while position,
// value, ID and DataRef remain the target's own.
void tst_FieldSheet::copiedFormatKeepsPlaceAndIdentity()
{
    Fixture f;
    FieldItem *source = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    source->setProperty("Boundary", QRectF(100, 100, 250, 60));
    source->setProperty("Value", "source");
    source->setProperty("Horizontal", 2);
    FieldItem *target = f.canvas->place(0, 1, f.viewPos(QPointF(100, 300)));
    target->setProperty("Value", "mine");
    const QRectF before = target->property("Boundary").toRectF();
    // Drops the entries made while setting up, so that the undo loop at the end takes back the
    // copied format and nothing else.
    f.canvas->undoStack()->clear();
    // This point lies between the fields: the source ends at y = 160 and the target begins at 300.
    // A press that misses the target must return false and leave it alone.
    QMouseEvent miss(QEvent::MouseButtonPress, f.viewPos(QPointF(100, 200)), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QVERIFY(!target->applyFormatAt(&miss, source));
    QMouseEvent hit(QEvent::MouseButtonPress, f.viewPos(QPointF(110, 310)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QVERIFY(target->applyFormatAt(&hit, source));
    const QRectF after = target->property("Boundary").toRectF();
    QCOMPARE(after.topLeft(), before.topLeft());
    QCOMPARE(after.size(), QSizeF(250, 60));
    QCOMPARE(target->property("Value").toString(), QStringLiteral("mine"));
    QCOMPARE(target->property("ID").toInt(), 2);
    QCOMPARE(target->property("DataRef").toString(), QStringLiteral("DataRef_2"));
    QCOMPARE(target->property("Alignment").toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // Undo, one property at a time, back to the old size.
    while (f.canvas->undoStack()->canUndo())
        f.canvas->undoStack()->undo();
    QCOMPARE(target->property("Boundary").toRectF().size(), before.size());
}

namespace {

// What is wrong with the rule of a line holding a long value, empty when
// nothing: it is shown, whole ("输入或删除将替换整个值" in room for all of
// it), within the window, and beside the value's characters rather than
// over them.
QString ruleFault(const QLineEdit *line)
{
    const QString whole = QStringLiteral("输入或删除将替换整个值");
    // The notice can sit in either of two places: as a label inside the line, or as a sibling of
    // the line under another name. Searching direct children only avoids picking up the label of
    // some other line.
    auto *inside = line->findChild<QLabel *>(QStringLiteral("longValueRule"), Qt::FindDirectChildrenOnly);
    auto *beside = line->parentWidget()
        ? line->parentWidget()->findChild<QLabel *>(QStringLiteral("longValueRuleBeside"), Qt::FindDirectChildrenOnly)
        : nullptr;
    // The inside label wins if both are visible. With neither visible the pointer is null, which
    // is a fault of its own.
    const QLabel *rule = inside && inside->isVisible() ? inside : beside && beside->isVisible() ? beside : nullptr;
    if (!rule)
        return QStringLiteral("the line does not say that a key replaces the value");
    if (rule->text() != whole)
        return QStringLiteral("the rule reads \"%1\" where \"%2\" was to be read (a line of %3 pixels)")
            .arg(rule->text(), whole)
            .arg(line->width());
    const int needed = QFontMetrics(rule->font()).horizontalAdvance(whole);
    // A label that wraps may use several lines, so its width alone proves nothing and only the
    // single-line form is measured.
    if (!rule->wordWrap() && rule->contentsRect().width() < needed)
        return QStringLiteral("the rule has %1 pixels for the %2 of its text").arg(rule->contentsRect().width()).arg(needed);
    // Mapped into window coordinates, as the label's own geometry is relative to its parent and
    // could not be compared with the window's rectangle.
    const QRect at(rule->mapTo(rule->window(), QPoint()), rule->size());
    if (!rule->window()->rect().contains(at))
        return QStringLiteral("the rule runs out of the window");
    // QRect::right() is the last pixel inside the label, so a left margin of at least that much
    // keeps the characters clear of it.
    if (rule == inside && line->textMargins().left() < rule->geometry().right())
        return QStringLiteral("the value's text runs under the rule");
    // Both rectangles are relative to the same parent here, so they can be compared without
    // mapping.
    if (rule == beside && rule->geometry().intersects(line->geometry()))
        return QStringLiteral("the rule covers the value's line");
    return QString();
}

// A field's sheet in a window of its own, beside a button that a click
// elsewhere lands on.
struct SheetWindow
{
    QWidget window;
    QPushButton *elsewhere = nullptr;
    SheetWindow(QtTreePropertyBrowser *sheet, int width, int height)
    {
        // Adding the sheet to this layout makes the window its parent. The sheet is then deleted
        // with this struct, which the tests declare after the Fixture, so it goes before the field
        // does.
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(sheet);
        sheet->show();
        elsewhere = new QPushButton(QStringLiteral("elsewhere"), &window);
        layout->addWidget(elsewhere);
        window.resize(width, height);
    }
};

// Clicks the Value cell of `field`'s sheet as a person does; the line it
// opened, or null.
QLineEdit *openValueCell(QtTreePropertyBrowser *sheet, FieldItem *field)
{
    QTreeWidget *tree = sheet->treeWidget();
    QTreeWidgetItem *item = sheet->itemOf(entry(field, "Value"));
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(item).topLeft() + QPoint(tree->columnViewportPosition(1) + 5, 5));
    return qobject_cast<QLineEdit *>(sheet->currentEditor());
}

} // namespace

// Four sizes with four ways of leaving the sheet and two of leaving the canvas line make 24 rows.
// 32767 and 32768 sit on either side of the limit of a QLineEdit, and the larger sizes go far
// beyond it.
void tst_FieldSheet::longValuesStayWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<bool>("onCanvas");
    for (int size : {32767, 32768, 100000, 524288}) {
        for (const char *leave : {"click elsewhere", "click another entry", "Return", "Esc"})
            QTest::addRow("sheet, %d, %s", size, leave) << size << QString::fromLatin1(leave) << false;
        for (const char *leave : {"focus leaves", "Return"})
            QTest::addRow("canvas, %d, %s", size, leave) << size << QString::fromLatin1(leave) << true;
    }
}

// A text field's value of more than 32,767 characters was cut to 32,767
// when its Value cell in the sheet (or its line on the canvas) was opened
// and left: the toolkit's line kept no more and wrote its text back, and
// the save kept the cut.  Opened and left as a person does, the value stays
// whole, nothing is marked, and the record saved and read again holds it.
void tst_FieldSheet::longValuesStayWhole()
{
    QFETCH(int, size);
    QFETCH(QString, leave);
    QFETCH(bool, onCanvas);
    const QString value = LongValue::text(size);
    Fixture f;
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    field->setProperty("Value", value);
    // Setting the value was itself a change. The stack is emptied and the number of marks noted,
    // so that anything found later comes from opening and leaving the line.
    f.canvas->undoStack()->clear();
    const int marks = f.fake->statusChanges().size();
    // The sheet, active as a person has it: a line that never had the
    // focus never loses it.
    QtTreePropertyBrowser *sheet = field->propertyBrowser();
    SheetWindow sheetWindow(sheet, 400, 700);
    QPushButton *elsewhere = sheetWindow.elsewhere;
    QWidget *shown = onCanvas ? static_cast<QWidget *>(f.canvas.get()) : &sheetWindow.window;
    // There is no button beside the canvas. The canvas rows leave by Return or by dropping the
    // focus, so the null pointer is not used.
    if (onCanvas)
        elsewhere = nullptr;
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown, 30000));
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown, 30000));
    // Leaving may delete the line, and the pointer then turns null, which the wait further down
    // accepts as the focus being gone.
    QPointer<QLineEdit> line;
    if (onCanvas) {
        QTest::mouseDClick(f.canvas->viewport(), Qt::LeftButton, Qt::NoModifier, f.viewPos(QPointF(110, 110)));
        line = f.canvas->viewport()->findChild<QLineEdit *>();
    } else {
        line = openValueCell(sheet, field);
    }
    QVERIFY2(line, "no line opened on the value");
    QTRY_VERIFY_WITH_TIMEOUT(line->hasFocus(), 30000);
    // The line shows the value's ends and says that a key replaces it (told
    // after what was kept).
    QString looks;
    // A line holding a long value is read-only and shows at most 4096 characters, so the shortened
    // text can't be taken for the value. A fault is only noted here, letting the check of the kept
    // value run first.
    if (line->text().size() > 4096 || !line->isReadOnly())
        looks = QStringLiteral("the line holds %1 characters for editing").arg(line->text().size());
    else
        looks = ruleFault(line);
    if (!onCanvas && leave == QLatin1String("click another entry")) {
        QTreeWidget *tree = sheet->treeWidget();
        QTreeWidgetItem *other = sheet->itemOf(entry(field, "DataRef"));
        tree->scrollToItem(other);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(other).topLeft() + QPoint(tree->columnViewportPosition(1) + 5, 5));
    } else if (leave == QLatin1String("Return")) {
        QTest::keyClick(line, Qt::Key_Return);
    } else if (leave == QLatin1String("Esc")) {
        // Escape alone need not take the focus away, so a click on the button follows and the row
        // still ends with the line being left.
        QTest::keyClick(line, Qt::Key_Escape);
        QTest::mouseClick(elsewhere, Qt::LeftButton);
    } else if (leave == QLatin1String("focus leaves")) {
        line->clearFocus();
    } else {
        QTest::mouseClick(elsewhere, Qt::LeftButton);
    }
    // After Return the line may keep the focus, so waiting for it to go would time out; the other
    // ways must end without it.
    if (leave != QLatin1String("Return"))
        QTRY_VERIFY_WITH_TIMEOUT(!line || !line->hasFocus(), 30000);
    const QString kept = field->property("Value").toString();
    // The value is checked before undo and marks, since a shortened value would explain faults in
    // those as well.
    QVERIFY2(kept == value, qPrintable(QStringLiteral("the field's value: ") + LongValue::difference(kept, value)));
    QVERIFY2(f.canvas->undoStack()->count() == 0, "leaving the value unchanged made an undo entry");
    QVERIFY2(f.fake->statusChanges().size() == marks, "leaving the value unchanged marked the document");
    // Saved and read again.
    const QString record = FieldTestCanvas::recordText(field);
    FieldItem *again = f.load(record);
    QVERIFY(again);
    const QString read = again->property("Value").toString();
    QVERIFY2(read == value, qPrintable(QStringLiteral("the value saved and read again: ") + LongValue::difference(read, value)));
    QVERIFY2(looks.isEmpty(), qPrintable(looks));
}

// The two widths select the two places for the notice: too little room in the column at 300
// pixels, enough at 700.
void tst_FieldSheet::ruleReadsWholeInANarrowColumn_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("sheet of 300 pixels: a value column narrower than the rule") << 300;
    QTest::newRow("sheet of 700 pixels: a value column with room for it") << 700;
}

// The line of a long value in the sheet's value column says that a key
// typed or a delete key replaces the whole value; in a narrow column it
// was cut to "输…" (the designer's 域属性 at 1280 x 800).  Whatever the
// column's width, the rule reads whole while the line is being edited.
void tst_FieldSheet::ruleReadsWholeInANarrowColumn()
{
    QFETCH(int, width);
    Fixture f;
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(100, 100)));
    field->setProperty("Value", LongValue::text(100000));
    QtTreePropertyBrowser *sheet = field->propertyBrowser();
    SheetWindow sheetWindow(sheet, width, 500);
    QWidget &window = sheetWindow.window;
    QPushButton *elsewhere = sheetWindow.elsewhere;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, 30000));
    QPointer<QLineEdit> line = openValueCell(sheet, field);
    QVERIFY2(line, qPrintable(QStringLiteral("no line opened on the value (sheet %1 wide, value column at %2)")
                                  .arg(sheet->treeWidget()->width())
                                  .arg(sheet->treeWidget()->columnViewportPosition(1))));
    QTRY_VERIFY_WITH_TIMEOUT(line->hasFocus(), 30000);
    // Pending events are handled once the line has the focus, so that the label has its final
    // place and size before it is measured.
    QCoreApplication::processEvents();
    // The picture is taken before the verdict, so a failing row has one as well.
    MirvexTest::grabShown(&window, QStringLiteral("fieldsheet-rule-%1").arg(width));
    const QString fault = ruleFault(line);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The rule beside the line goes when the line is left.
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!line || !line->hasFocus(), 30000);
    // Hidden labels are found too, so each one is tested for visibility. If the label was deleted
    // together with the line, the list is empty and that is fine as well.
    for (const QLabel *label : window.findChildren<QLabel *>(QStringLiteral("longValueRuleBeside")))
        QVERIFY2(!label->isVisible(), "the rule stayed beside the line once it was left");
}

// As the test class is defined in this source file, its moc output has to be included after it for
// the signals and slots to link.
QTEST_MAIN(tst_FieldSheet)
#include "tst_fieldsheet.moc"
