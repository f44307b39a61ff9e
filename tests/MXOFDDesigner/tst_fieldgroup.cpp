// The group field: how it lays its members out, how it moves them, what
// its record holds and how reading links members, how presses pick the
// group or its members, and what it paints.
#include "designertest.h"
#include "edittestcanvas.h"

#include "QtPropertyManagers.h"

#include <QImage>
#include <QUndoStack>

using namespace DesignerTest;

using EditFixture = CanvasFixture<EditTestCanvas>;

// Builds groups of fields on an editing canvas and checks the bond between a group and its members
// from several sides: geometry, undo, records, selection and painting. Two ways of changing a
// value are used on purpose: setting the property directly, and going through the property sheet's
// manager as an edit by the user would, which is where undo steps are counted. A group either lays
// its members out, and then their own boundaries are locked, or leaves them free, and then they
// follow its moves. Reading tests feed record lists to the canvas and compare the resulting tree
// written as text, with members in brackets after their group's ID.
class tst_FieldGroup : public QObject
{
    Q_OBJECT
private slots:
    void layoutTable_data();
    void layoutTable();
    void sheetLayoutIsOneUndoStep();
    void directionNoneFreesTheMembers();
    void movingTheGroupMovesFreeMembers();
    void writesItsRecord();
    void readsMembers_data();
    void readsMembers();
    void recordWithoutChildNodeKeepsDefaults();
    void smallRectangleWidensWithoutMovingMembers_data();
    void smallRectangleWidensWithoutMovingMembers();
    void pressesPickMembers();
    void paintsFrameAndSelection();
};

namespace {

// Three text fields on page `page` and a group of them.
FieldItemGroup *threeInAGroup(EditTestCanvas *canvas, int page = 1)
{
    QList<FieldItem *> fields;
    // The members lie at (100, 100), (220, 110) and (340, 120), each 100 by 30, so the group spans
    // 340 by 50. The gaps of 20 pixels between them are what other tests press and sample to reach
    // the group itself.
    for (int i = 0; i < 3; ++i)
        fields << canvas->add(0, QRectF(100 + 120 * i, 100 + 10 * i, 100, 30), page);
    return canvas->group(fields);
}

QList<QRectF> boundaries(const QList<FieldItem *> &fields)
{
    QList<QRectF> rects;
    for (FieldItem *f : fields)
        rects << f->property("Boundary").toRectF();
    return rects;
}

// Changes a value through the sheet entry's own manager, so the field learns of it by the
// manager's signals. The manager type must fit the kind of entry: enumerations and numbers have
// different ones.
template <class Manager, class Value>
void setInSheet(FieldItem *field, const QString &name, Value value)
{
    QtProperty *p = entry(field, name);
    // A failed check leaves only this helper, not the test that called it; the test is marked as
    // failed but goes on with its next line.
    QVERIFY2(p, qPrintable(name));
    auto *manager = qobject_cast<Manager *>(p->propertyManager());
    QVERIFY(manager);
    manager->setValue(p, value);
}

// Gives a record as a map, so two records can be compared without regard to the order of their
// attributes.
QMap<QString, QString> attributesOf(const QString &record)
{
    QDomDocument doc;
    doc.setContent(record);
    QMap<QString, QString> map;
    const QDomNamedNodeMap attrs = doc.documentElement().attributes();
    for (int i = 0; i < attrs.count(); ++i)
        map.insert(attrs.item(i).nodeName(), attrs.item(i).nodeValue());
    return map;
}

QString groupRecord(const QString &attributes)
{
    return QStringLiteral("<Group %1/>").arg(attributes);
}

// The ID also forms the data reference, so ID 2 refers to D2. The boundary is in millimetres: x,
// y, width, height.
QString textRecord(int id, const QString &boundary = QStringLiteral("10 10 20 10"))
{
    return QStringLiteral("<TextBox ID=\"%1\" DataRef=\"D%1\" Boundary=\"%2\"/>").arg(id).arg(boundary);
}

} // namespace

void tst_FieldGroup::layoutTable_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QRectF>("boundary");
    QTest::addColumn<QRectF>("margins"); // left, top, right, bottom
    QTest::addColumn<double>("spacing");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QRectF>>("expected");

    // The inside is 200 - 5 - 5 = 190 wide; two gaps of 10 leave 170 for three members. The second
    // starts at 5 + 56.67 + 10 = 71.67 and the third at 138.33.
    const double w = 56.66666793823242; // 170 / 3 in single precision
    QTest::newRow("horizontal, three") << 1 << QRectF(0, 0, 200, 50) << QRectF(5, 5, 5, 5) << 10.0 << 3
                                       << QList<QRectF>{QRectF(5, 5, w, 40), QRectF(71.66666793823242, 5, w, 40),
                                                        QRectF(138.33333587646484, 5, w, 40)};
    QTest::newRow("vertical, one fills the inside")
        << 2 << QRectF(10, 20, 100, 60) << QRectF(5, 5, 5, 5) << 10.0 << 1 << QList<QRectF>{QRectF(15, 25, 90, 50)};
    // Four different margins reveal any mix-up of sides. The width is 100 - 1 - 3 = 96; the height
    // is (100 - 2 - 4 - 6) / 2 = 44, so the second member starts at 2 + 44 + 6 = 52.
    QTest::newRow("vertical, two, uneven margins")
        << 2 << QRectF(0, 0, 100, 100) << QRectF(1, 2, 3, 4) << 6.0 << 2
        << QList<QRectF>{QRectF(1, 2, 96, 44), QRectF(1, 52, 96, 44)};
    // An unknown direction lays nothing out.
    QTest::newRow("direction 7") << 7 << QRectF(0, 0, 300, 100) << QRectF(5, 5, 5, 5) << 10.0 << 2
                                 << QList<QRectF>{};
}

void tst_FieldGroup::layoutTable()
{
    QFETCH(int, direction);
    QFETCH(QRectF, boundary);
    QFETCH(QRectF, margins);
    QFETCH(double, spacing);
    QFETCH(int, count);
    QFETCH(QList<QRectF>, expected);

    EditFixture f;
    QList<FieldItem *> fields;
    for (int i = 0; i < count; ++i)
        fields << f.canvas->add(0, QRectF(300 + 40 * i, 300, 30, 20));
    FieldItemGroup *g = f.canvas->group(fields);
    // Taken after grouping but before any layout value changes, as the reference for the case
    // without a layout.
    const QList<QRectF> before = boundaries(fields);
    // The rectangle is only a carrier for four numbers here: its width holds the right margin and
    // its height the bottom one.
    g->setProperty("LayoutLeftMargin", margins.x());
    g->setProperty("LayoutTopMargin", margins.y());
    g->setProperty("LayoutRightMargin", margins.width());
    g->setProperty("LayoutBottomMargin", margins.height());
    g->setProperty("LayoutSpacing", spacing);
    g->setProperty("LayoutDirection", direction);
    // Set last, so the final rectangle meets margins, spacing and direction that are already in
    // place, and the resulting layout is the one compared.
    g->setProperty("Boundary", boundary);
    const QList<QRectF> after = boundaries(fields);
    // An empty expectation stands for a direction that lays nothing out; such rows leave through
    // the return below and skip the exact comparison.
    if (expected.isEmpty()) {
        // Without a layout the members only follow the group's move.
        const QPointF shift = boundary.topLeft() - QRectF(300, 300, 30 + 40 * (count - 1), 20).topLeft();
        // The group started at the union of its members, at (300, 300). With a boundary at the
        // origin the shift is (-300, -300), so the second member goes from (340, 300) to (40, 0).
        // The group's new size has no effect on them.
        for (int i = 0; i < count; ++i)
            QCOMPARE(after.at(i), before.at(i).translated(shift));
        for (FieldItem *m : fields)
            QVERIFY(m->property("BoundaryEnabled").toBool());
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Exact: the member size is the single-precision quotient.
        QCOMPARE(after.at(i).x(), expected.at(i).x());
        QCOMPARE(after.at(i).y(), expected.at(i).y());
        QCOMPARE(after.at(i).width(), expected.at(i).width());
        QCOMPARE(after.at(i).height(), expected.at(i).height());
        // While a layout is active it owns the members' rectangles, so both the property and its
        // sheet entry must refuse editing.
        QVERIFY(!fields.at(i)->property("BoundaryEnabled").toBool());
        QVERIFY(!entry(fields.at(i), "Boundary")->isEnabled());
    }
    // The members' sheets show where they went.
    QtProperty *shown = entry(fields.first(), "Boundary");
    const QRectF mm = static_cast<QtRectFPropertyManager *>(shown->propertyManager())->value(shown);
    // The sheet works in millimetres and the property in pixels at 96 per inch: an x of 5 pixels
    // shows as about 1.3229. The tolerance covers the precision lost in the conversion.
    QVERIFY(qAbs(mm.x() - expected.first().x() * 25.4 / 96) < 1e-4);
}

void tst_FieldGroup::sheetLayoutIsOneUndoStep()
{
    EditFixture f;
    FieldItemGroup *g = threeInAGroup(f.canvas.get());
    const QList<FieldItem *> members = g->members();
    const QList<QRectF> before = boundaries(members);
    QUndoStack *stack = f.canvas->undoStack();
    // Adding and grouping may have left steps of their own, so the count is compared with this
    // starting value and not with zero.
    const int steps = stack->count();
    setInSheet<QtEnumPropertyManager>(g, "LayoutDirection", 1);
    QCOMPARE(g->property("LayoutDirection").toInt(), 1);
    const QList<QRectF> laidOut = boundaries(members);
    QVERIFY(laidOut != before);
    // Three members moved, yet the stack grows by one: their new rectangles belong to the same
    // step as the direction.
    QCOMPARE(stack->count(), steps + 1);

    stack->undo();
    QCOMPARE(g->property("LayoutDirection").toInt(), 0);
    // Compared exactly, since undo must put the stored rectangles back and not calculate them
    // anew.
    QCOMPARE(boundaries(members), before);
    for (FieldItem *m : members)
        QVERIFY(m->property("BoundaryEnabled").toBool());
    stack->redo();
    QCOMPARE(g->property("LayoutDirection").toInt(), 1);
    QCOMPARE(boundaries(members), laidOut);
    // A second undo after the redo shows that redoing did not overwrite the remembered rectangles.
    stack->undo();
    QCOMPARE(boundaries(members), before);

    // A margin typed in the sheet is one step too.
    setInSheet<QtEnumPropertyManager>(g, "LayoutDirection", 2);
    // The vertical layout becomes the new reference, because the next undo must go back to it and
    // not to the free positions.
    const QList<QRectF> vertical = boundaries(members);
    setInSheet<QtDoublePropertyManager>(g, "LayoutSpacing", 2.5);
    QVERIFY(boundaries(members) != vertical);
    stack->undo();
    // Only the spacing returns to its default of 10; the direction set one step earlier stays,
    // which the unchanged vertical layout confirms.
    QCOMPARE(g->property("LayoutSpacing").toDouble(), 10.0);
    QCOMPARE(boundaries(members), vertical);
}

void tst_FieldGroup::directionNoneFreesTheMembers()
{
    EditFixture f;
    FieldItemGroup *g = threeInAGroup(f.canvas.get());
    setInSheet<QtEnumPropertyManager>(g, "LayoutDirection", 1);
    for (FieldItem *m : g->members()) {
        QVERIFY(!m->property("BoundaryEnabled").toBool());
        QVERIFY(!entry(m, "Boundary")->isEnabled());
    }
    setInSheet<QtEnumPropertyManager>(g, "LayoutDirection", 0);
    // Read after the layout is switched off, so the comparison below starts from the places the
    // members were left in.
    const QList<QRectF> before = boundaries(g->members());
    for (FieldItem *m : g->members()) {
        QVERIFY(m->property("BoundaryEnabled").toBool());
        QVERIFY(entry(m, "Boundary")->isEnabled());
    }
    // Members stay where the layout put them, and now follow the group.
    g->setProperty("Boundary", g->property("Boundary").toRectF().translated(30, -12));
    const QList<QRectF> after = boundaries(g->members());
    // With the layout gone, a move shifts the members by the same amount without resizing or
    // rearranging them.
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(after.at(i), before.at(i).translated(30, -12));
}

void tst_FieldGroup::movingTheGroupMovesFreeMembers()
{
    EditFixture f;
    FieldItemGroup *g = threeInAGroup(f.canvas.get());
    const QList<QRectF> before = boundaries(g->members());
    const QRectF start = g->property("Boundary").toRectF();
    // A drag by the mouse: press inside the group between the members.
    const QPoint from = f.viewPos(QPointF(start.x() + 105, start.y() + 5));
    press(f.canvas->viewport(), from);
    QVERIFY(g->isSelected());
    // Two moves, so the drag goes on after its start; the members must follow both parts, not just
    // the first.
    moveTo(f.canvas->viewport(), from + QPoint(20, 0), Qt::LeftButton);
    moveTo(f.canvas->viewport(), from + QPoint(40, 25), Qt::LeftButton);
    release(f.canvas->viewport(), from + QPoint(40, 25));
    const QRectF end = g->property("Boundary").toRectF();
    QVERIFY(end.topLeft() != start.topLeft());
    // The shift is taken from the group's actual move, so the test demands that members follow
    // exactly without fixing how the drag rounds.
    const QPointF shift = end.topLeft() - start.topLeft();
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(boundaries(g->members()).at(i), before.at(i).translated(shift));
    // One undo step takes the group and its members back.
    f.canvas->undoStack()->undo();
    // The drag changed four rectangles in several events, and a single undo has to bring all of
    // them back.
    QCOMPARE(g->property("Boundary").toRectF(), start);
    QCOMPARE(boundaries(g->members()), before);

    // Laid out, a moved group places its members anew.
    g->setProperty("LayoutDirection", 1);
    g->setProperty("Boundary", QRectF(0, 0, 200, 50));
    g->setProperty("Boundary", QRectF(40, 60, 230, 50));
    // The new inside is 230 - 10 - 20 = 200 wide, so a member takes 200 / 3 in single precision
    // and the second begins at about 121.67. Merely shifting the old layout would have kept the
    // old width and given another value.
    QCOMPARE(boundaries(g->members()).at(1).x(), 40 + 5 + double(float(200.0 / 3)) + 10);
}

void tst_FieldGroup::writesItsRecord()
{
    EditFixture f(2);
    // Page 2 is used because a group that ignored its members' page and took the first would pass
    // unnoticed on page 1.
    FieldItemGroup *g = threeInAGroup(f.canvas.get(), 2);
    g->setProperty("Boundary", QRectF(mmToPx(10), mmToPx(20), mmToPx(100), mmToPx(30)));
    g->setProperty("LayoutSpacing", 2.25);
    const QMap<QString, QString> a = attributes(g);
    // The three members were added first and hold 1 to 3, so the group gets the next ID.
    QCOMPARE(a.value("ID"), QStringLiteral("4"));
    // Pixels go back to millimetres with four decimals, whole numbers included.
    QCOMPARE(a.value("Boundary"), QStringLiteral("10.0000 20.0000 100.0000 30.0000"));
    QCOMPARE(a.value("LayoutDirection"), QStringLiteral("0"));
    for (const char *name : {"LayoutTopMargin", "LayoutLeftMargin", "LayoutRightMargin", "LayoutBottomMargin"})
        QCOMPARE(a.value(name), QStringLiteral("5.0000"));
    QCOMPARE(a.value("LayoutSpacing"), QStringLiteral("2.2500"));
    QCOMPARE(a.value("ChildNode"), QStringLiteral("1;2;3"));
    // The group lies on its members' page.
    QCOMPARE(a.value("Page"), QStringLiteral("2"));
    // These attributes belong to other kinds of field; a group's record must leave them out
    // altogether, not write them empty.
    for (const char *name : {"DataRef", "Padding", "Visible", "Printable", "NoFill", "FixedNode", "ZIndex"})
        QVERIFY2(!a.contains(name), name);

    // Read back on another canvas: members, layout values and page return.
    EditFixture again(2);
    again.canvas->load(f.canvas->saved());
    // Reads as group 4 holding fields 1, 2 and 3, in the order of its ChildNode list.
    QCOMPARE(again.canvas->structure(), QStringLiteral("4[1 2 3]"));
    auto *read = qobject_cast<FieldItemGroup *>(again.canvas->byId(4));
    QVERIFY(read);
    QCOMPARE(read->page(), 2);
    QCOMPARE(read->property("LayoutSpacing").toDouble(), 2.25);
    const QStringList first = f.canvas->saved();
    const QStringList second = again.canvas->saved();
    // Must come before the loop, which uses one index for both lists.
    QCOMPARE(second.size(), first.size());
    for (int i = 0; i < first.size(); ++i)
        QCOMPARE(attributesOf(second.at(i)), attributesOf(first.at(i)));
    // Without members there is no ChildNode.
    g->setMembers({});
    QVERIFY(!attributes(g).contains("ChildNode"));
}

void tst_FieldGroup::readsMembers_data()
{
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("structure");

    QTest::newRow("members before the group")
        << QStringList{textRecord(1), textRecord(2), groupRecord("ID=\"3\" ChildNode=\"1;2\"")} << "3[1 2]";
    // Undone deletes and redone adds append records: a member may follow.
    QTest::newRow("a member after the group")
        << QStringList{textRecord(1), groupRecord("ID=\"3\" ChildNode=\"1;2\""), textRecord(2)} << "3[1 2]";
    QTest::newRow("listed twice links once")
        << QStringList{textRecord(3), groupRecord("ID=\"5\" ChildNode=\"3;3\"")} << "5[3]";
    // Neither 9, which no record has, nor x, which is no number, may stop the rest of the list
    // from being read.
    QTest::newRow("an unknown ID is skipped")
        << QStringList{textRecord(1), groupRecord("ID=\"5\" ChildNode=\"9;1;x\"")} << "5[1]";
    // Grouping never nests, and a field belongs to one group.
    QTest::newRow("a group's ID is skipped")
        << QStringList{textRecord(1), textRecord(2), groupRecord("ID=\"5\" ChildNode=\"1\""),
                       groupRecord("ID=\"6\" ChildNode=\"5;1;2\"")}
        << "5[1] 6[2]";
    // Two fields share ID 1. The group takes one of them, and the other stays at the top level and
    // is not lost.
    QTest::newRow("a duplicate field ID links one field")
        << QStringList{textRecord(1), textRecord(1, "50 50 20 10"), groupRecord("ID=\"5\" ChildNode=\"1\"")}
        << "1 5[1]";
}

void tst_FieldGroup::readsMembers()
{
    QFETCH(QStringList, records);
    QFETCH(QString, structure);
    EditFixture f;
    f.canvas->load(records);
    QCOMPARE(f.canvas->structure(), structure);
    // Each field is painted once: in the top level or in one group.
    int places = f.canvas->top.size();
    // Adds the members of each top-level field to the top-level count. For "5[1] 6[2]" that is 2 +
    // 1 + 1 = 4, the number of fields; a field shown twice or dropped would change the sum.
    for (FieldItem *field : qAsConst(f.canvas->top))
        places += field->members().size();
    QCOMPARE(places, f.canvas->all.size());
    for (FieldItem *field : qAsConst(f.canvas->all)) {
        // The link must hold from both ends: a field that names a parent has to appear exactly
        // once in that parent's list, which the total alone would not show.
        if (FieldItem *group = field->parentGroup())
            QVERIFY(group->members().count(field) == 1);
    }
}

void tst_FieldGroup::recordWithoutChildNodeKeepsDefaults()
{
    EditFixture f;
    f.canvas->load({groupRecord("ID=\"2\" Boundary=\"1 2 30 40\" LayoutDirection=\"1\" LayoutSpacing=\"3\" "
                                "LayoutTopMargin=\"1\"")});
    FieldItem *g = f.canvas->byId(2);
    QVERIFY(g);
    // The record asks for direction 1, spacing 3 and a top margin of 1, but with no ChildNode the
    // layout values are left at 0, 10 and 5.
    QCOMPARE(g->property("LayoutDirection").toInt(), 0);
    QCOMPARE(g->property("LayoutSpacing").toDouble(), 10.0);
    QCOMPARE(g->property("LayoutTopMargin").toDouble(), 5.0);
    // The boundary is read all the same, so it is just the layout part that depends on members.
    // The tolerance is for the conversion from millimetres.
    QVERIFY(qAbs(g->property("Boundary").toRectF().width() - mmToPx(30)) < 1e-3);
}

void tst_FieldGroup::smallRectangleWidensWithoutMovingMembers_data()
{
    QTest::addColumn<QString>("boundary");
    // The members cover 20 to 60 mm across and 30 to 60 mm down. The first two rows give a
    // rectangle that does not contain them, and the third one that cannot be read; all three must
    // end as the union.
    QTest::newRow("smaller than the union") << "10 10 5 5";
    QTest::newRow("elsewhere and smaller") << "100 150 1 1";
    QTest::newRow("not four numbers") << "1 2 3";
}

void tst_FieldGroup::smallRectangleWidensWithoutMovingMembers()
{
    QFETCH(QString, boundary);
    EditFixture f;
    f.canvas->load({textRecord(1, "20 30 40 10"), textRecord(2, "20 50 40 10"),
                    groupRecord(QStringLiteral("ID=\"3\" Boundary=\"%1\" ChildNode=\"1;2\"").arg(boundary))});
    QCOMPARE(f.canvas->structure(), QStringLiteral("3[1 2]"));
    FieldItem *one = f.canvas->byId(1);
    FieldItem *two = f.canvas->byId(2);
    // Correcting the group's rectangle differs from moving the group: if it went through the usual
    // move, the free members would be shifted from the places their records give.
    const QRectF stored(mmToPx(20), mmToPx(30), mmToPx(40), mmToPx(10));
    QVERIFY(qAbs(one->property("Boundary").toRectF().x() - stored.x()) < 1e-3);
    QVERIFY(qAbs(one->property("Boundary").toRectF().y() - stored.y()) < 1e-3);
    const QRectF united = one->property("Boundary").toRectF() | two->property("Boundary").toRectF();
    // Exact, because the group has to take the union of the rectangles as they were read, with no
    // rounding of its own.
    QCOMPARE(f.canvas->byId(3)->property("Boundary").toRectF(), united);
    // Reading changes nothing: the document is not marked modified.
    QVERIFY(!f.fake->statusChanges().contains(true));
}

void tst_FieldGroup::pressesPickMembers()
{
    EditFixture f;
    FieldItemGroup *g = threeInAGroup(f.canvas.get());
    // A copy in the group's order, kept so that later selections can be compared by position.
    const QList<FieldItem *> m = g->members();
    auto centre = [&](FieldItem *field) { return field->viewRect().center(); };
    press(f.canvas->viewport(), centre(m.at(0)));
    release(f.canvas->viewport(), centre(m.at(0)));
    QVERIFY(m.at(0)->isSelected());
    QVERIFY(!g->isSelected());
    // A member can be picked alone: the group keeps track of it while not being selected itself.
    QCOMPARE(g->selectedMembers(), QList<FieldItem *>{m.at(0)});
    // Ctrl adds the second member and keeps the first.
    QTest::mousePress(f.canvas->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(m.at(1)));
    QTest::mouseRelease(f.canvas->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(m.at(1)));
    QVERIFY(m.at(0)->isSelected());
    QVERIFY(m.at(1)->isSelected());
    QCOMPARE(g->selectedMembers(), (QList<FieldItem *>{m.at(0), m.at(1)}));
    // The canvas's own selection has to agree with the group's list, in the same order, or
    // commands acting on the selection would miss a member.
    QCOMPARE(f.canvas->selection, (QList<FieldItem *>{m.at(0), m.at(1)}));
    // A plain press on the third picks it alone.
    press(f.canvas->viewport(), centre(m.at(2)));
    release(f.canvas->viewport(), centre(m.at(2)));
    QVERIFY(!m.at(0)->isSelected());
    QVERIFY(!m.at(1)->isSelected());
    QCOMPARE(g->selectedMembers(), QList<FieldItem *>{m.at(2)});
    // A press inside the group but on no member picks the group and drops
    // the members.
    const QRectF b = g->property("Boundary").toRectF();
    // Lands at (205, 103), in the gap between the first two members and inside the group.
    press(f.canvas->viewport(), f.viewPos(QPointF(b.x() + 105, b.y() + 3)));
    release(f.canvas->viewport(), f.viewPos(QPointF(b.x() + 105, b.y() + 3)));
    QVERIFY(g->isSelected());
    QVERIFY(g->selectedMembers().isEmpty());
    for (FieldItem *member : m)
        QVERIFY(!member->isSelected());
    // Deselecting the group deselects picked members too.
    press(f.canvas->viewport(), centre(m.at(1)));
    // The press has picked a member and not the group, so this call must clear the picked members
    // even though the group's own flag is already off.
    g->setSelected(false);
    QVERIFY(!m.at(1)->isSelected());
    QVERIFY(g->selectedMembers().isEmpty());
}

void tst_FieldGroup::paintsFrameAndSelection()
{
    EditFixture f;
    FieldItemGroup *g = threeInAGroup(f.canvas.get());
    // The page is rendered in the background. Two grabs are compared below, and a page that
    // appeared between them would change pixels for the wrong reason.
    QTRY_VERIFY_WITH_TIMEOUT(f.canvas->isRenderIdle(), 30000);
    const QRect v = g->viewRect();
    // Between the first two members, below the first: group, not member.
    const QPoint gap = f.viewPos(QPointF(205, 135));
    QVERIFY(v.contains(gap));
    const QImage plain = f.canvas->viewport()->grab().toImage();
    // The frame is dashed: along its top edge both frame and page show.
    int frame = 0;
    // Counts frame-coloured pixels in the row just above the view rectangle, where the frame is
    // drawn; a true comparison adds 1.
    for (int x = v.left(); x < v.right(); ++x)
        frame += plain.pixelColor(x, v.top() - 1) == QColor(120, 120, 120);
    // A dashed line colours part of the row. For a width of 340, more than 85 pixels must match,
    // and fewer than all of them, which would be a solid line.
    QVERIFY(frame > v.width() / 4);
    QVERIFY(frame < v.width());
    g->setSelected(true);
    const QImage selected = f.canvas->viewport()->grab().toImage();
    // Sampled away from handles and members, so the difference comes from the selected group's own
    // fill.
    QVERIFY(selected.pixelColor(gap) != plain.pixelColor(gap));
    // Eight handles; none is hovered, so all are magenta (members paint
    // over the parts inside them).
    QCOMPARE(selected.pixelColor(v.topLeft() + QPoint(-3, -3)), QColor(250, 50, 250));
    // Three pixels outside the corner, where no member can paint over the handle.
    QCOMPARE(selected.pixelColor(v.bottomRight() + QPoint(3, 3)), QColor(250, 50, 250));
}

QTEST_MAIN(tst_FieldGroup)
#include "tst_fieldgroup.moc"
