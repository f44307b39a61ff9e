// Editing fields: deleting with undo and redo (members go back into their
// groups, records follow), the refusals of paste and grouping, pasted
// copies, alignment on the first selected field, and IDs the sheet
// refuses.
#include "designertest.h"
#include "edittestcanvas.h"

#include "../MXFrame/boxanswer.h"

#include "DeleteCommand.h"
#include "FieldEditing.h"
#include "QtPropertyManagers.h"

#include <QUndoStack>

using namespace DesignerTest;

using EditFixture = CanvasFixture<EditTestCanvas>;

// Drives the editing code on an in-memory test canvas and compares the outcome with expected
// texts, rectangles and messages. Every test builds its own fixture, so no canvas state passes
// from one test or data row to the next. Most start from the layout of groupAndField and address
// fields by the IDs it produces, which makes the order of creation part of the expected values.
// The delete test also takes snapshots of the canvas and compares them across undo and redo, and
// checks after each step that no field is lost or held twice.
class tst_FieldEditing : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row,
    // so renaming one without the other breaks the link.
    void deleteUndoRedo_data();
    void deleteUndoRedo();
    void refusals_data();
    void refusals();
    void pastedCopies();
    void alignment_data();
    void alignment();
    void alignmentLeavesFixedAndSingleFields();
    void sheetRefusesATakenId();
};

namespace {

// Fields 1, 2 and 3 in group 4 (three side by side), and a free field 5.
void groupAndField(EditTestCanvas *canvas)
{
    // IDs follow creation order: the members get 1 to 3, the group 4 and the last field 5. Adding
    // a field earlier would shift the numbers that the data rows rely on.
    QList<FieldItem *> members;
    for (int i = 0; i < 3; ++i)
        members << canvas->add(0, QRectF(100 + 120 * i, 100, 100, 30));
    canvas->group(members);
    canvas->add(1, QRectF(100, 300, 80, 30));
}

struct Snapshot
{
    // Written as top-level fields in order, with a group's members in brackets: "4[1 2 3] 5" is
    // group 4 holding 1, 2 and 3, followed by free field 5.
    QString structure;
    QStringList records; // sorted: the set of record texts
    QString reopened;    // the structure after saving and reading again
};

// A failing QCOMPARE returns from this helper only, not from the test that called it; a caller
// that must not go on has to ask QTest::currentTestFailed().
void verifySame(const Snapshot &now, const Snapshot &then)
{
    QCOMPARE(now.structure, then.structure);
    QCOMPARE(now.records, then.records);
    QCOMPARE(now.reopened, then.reopened);
}

Snapshot snapshot(EditTestCanvas *canvas)
{
    Snapshot s;
    s.structure = canvas->structure();
    s.records = canvas->records;
    // Undo appends the returning records at the end, so their order may differ from the one before
    // the deletion; sorting keeps that from counting as a difference.
    std::sort(s.records.begin(), s.records.end());
    // Loading the saved form into a second canvas shows whether what gets written agrees with the
    // live fields, not just whether the live fields look right.
    EditTestCanvas again;
    again.loadDoc(canvas->getDoc());
    again.load(canvas->saved());
    s.reopened = again.structure();
    return s;
}

// Every field is held once: at the top level or by one group, and the
// canvas keeps one record per field.
void verifyConsistent(EditTestCanvas *canvas)
{
    QCOMPARE(canvas->records.size(), canvas->all.size());
    // Counts one level of members: for "4[1 2 3] 5" that is 2 top-level fields plus 3 members,
    // equal to the 5 in all. A field held twice or by nobody upsets the sum.
    int places = canvas->top.size();
    for (FieldItem *f : qAsConst(canvas->top)) {
        places += f->members().size();
        QVERIFY(!f->parentGroup());
        for (FieldItem *m : f->members()) {
            QCOMPARE(m->parentGroup(), f);
            QVERIFY(canvas->all.contains(m));
        }
    }
    QCOMPARE(places, canvas->all.size());
}

} // namespace

void tst_FieldEditing::deleteUndoRedo_data()
{
    // The order of the IDs is the order in which the command receives the fields. Group 4 with
    // member 2 is listed both ways round because dissolving the group first changes where the
    // member sits when its turn comes.
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QString>("after");
    QTest::newRow("a free field") << QList<int>{5} << "4[1 2 3]";
    QTest::newRow("a member") << QList<int>{2} << "4[1 3] 5";
    QTest::newRow("two members, later first") << QList<int>{2, 1} << "4[3] 5";
    QTest::newRow("the group (dissolve)") << QList<int>{4} << "1 2 3 5";
    QTest::newRow("the group, then a member") << QList<int>{4, 2} << "1 3 5";
    QTest::newRow("a member, then its group") << QList<int>{2, 4} << "1 3 5";
    QTest::newRow("everything") << QList<int>{1, 2, 3, 4, 5} << "";
}

void tst_FieldEditing::deleteUndoRedo()
{
    QFETCH(QList<int>, ids);
    QFETCH(QString, after);
    EditFixture f;
    EditTestCanvas *c = f.canvas.get();
    groupAndField(c);
    QCOMPARE(c->structure(), QStringLiteral("4[1 2 3] 5"));
    QList<FieldItem *> fields;
    for (int id : ids)
        fields << c->byId(id);
    const Snapshot before = snapshot(c);
    // Makes sure that the layout survives saving and reading before anything is deleted, so a
    // later mismatch points to the command.
    QCOMPARE(before.reopened, before.structure);

    // push() calls redo() at once, so the deletion has already happened when the next line runs.
    c->undoStack()->push(new DeleteCommand(c, fields));
    const Snapshot deleted = snapshot(c);
    QCOMPARE(deleted.structure, after);
    QCOMPARE(deleted.reopened, after);
    verifyConsistent(c);
    // The helpers' failures do not leave this function, and undoing from a broken state would only
    // bury the first error under others.
    if (QTest::currentTestFailed())
        return;

    // Undo puts every field back where it was: members into their group at
    // their place, never twice; the reopened file agrees although the
    // records came back at the end.
    c->undoStack()->undo();
    verifySame(snapshot(c), before);
    verifyConsistent(c);
    if (QTest::currentTestFailed())
        return;
    // These pointers were collected before the deletion and are used again here, so undo has to
    // bring back the same objects instead of building new ones.
    for (FieldItem *field : qAsConst(fields))
        QVERIFY(!field->isSelected());

    // A second round shows that the command can be replayed: undo must leave it ready to delete
    // again with the same result.
    c->undoStack()->redo();
    verifySame(snapshot(c), deleted);
    verifyConsistent(c);
    c->undoStack()->undo();
    verifySame(snapshot(c), before);
    verifyConsistent(c);
}

void tst_FieldEditing::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QString>("message");
    // An empty message means that the action is allowed. In the refused rows with fields, an
    // offending one often comes second, so testing just the first field would not be enough; a
    // member may be pasted but not grouped.
    QTest::newRow("paste nothing") << "paste" << QList<int>{} << "没有选中域，至少需要先选中一个域才能复制！";
    QTest::newRow("paste a group") << "paste" << QList<int>{5, 4} << "组合不能复制！";
    QTest::newRow("paste fields") << "paste" << QList<int>{5, 2} << "";
    QTest::newRow("group a member") << "group" << QList<int>{5, 2} << "在组合中的节点不能再组合！";
    QTest::newRow("group a group") << "group" << QList<int>{4, 5} << "组合节点不能组合！";
    QTest::newRow("group two pages") << "group" << QList<int>{5, 6} << "不同页的域不能组合！";
    QTest::newRow("group one page") << "group" << QList<int>{5, 7} << "";
}

void tst_FieldEditing::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, ids);
    QFETCH(QString, message);
    EditFixture f(2);
    groupAndField(f.canvas.get());
    // Becomes field 6 on page 2, while the next one becomes field 7 on page 1, where field 5 also
    // lies; hence {5, 6} is refused and {5, 7} passes.
    f.canvas->add(0, QRectF(10, 10, 50, 20), 2);
    f.canvas->add(0, QRectF(10, 10, 50, 20), 1);
    QList<FieldItem *> fields;
    for (int id : ids)
        fields << f.canvas->byId(id);
    const QString refusal =
        kind == QLatin1String("paste") ? FieldEditing::pasteRefusal(fields) : FieldEditing::groupRefusal(fields);
    QCOMPARE(refusal, message);
}

void tst_FieldEditing::pastedCopies()
{
    EditFixture f;
    EditTestCanvas *c = f.canvas.get();
    groupAndField(c);
    FieldItem *source = c->byId(5);
    source->setProperty("Value", 12.5);
    source->setProperty("Font", QFont(QStringLiteral("宋体"), 20));
    // Selected beforehand so that the check further down can tell that pasting moves the selection
    // from the source to the copy.
    source->setSelected(true);
    FieldItem *copy = FieldEditing::pastedCopy(source, c, 6);
    QVERIFY(copy);
    QCOMPARE(copy->typeId(), 1);
    // The copy is shifted by 20 both ways from its source, (100, 300) to (120, 320), and keeps its
    // size.
    QCOMPARE(copy->property("Boundary").toRectF(), QRectF(120, 320, 80, 30));
    QCOMPARE(copy->property("ID").toInt(), 6);
    // DataRef is built from the new ID passed in by the caller, not carried over from the source.
    QCOMPARE(copy->property("DataRef").toString(), QStringLiteral("DataRef_6"));
    QCOMPARE(copy->property("Value").toDouble(), 12.5);
    QCOMPARE(copy->property("Font").value<QFont>().pointSize(), 20);
    QCOMPARE(copy->page(), source->page());
    QVERIFY(copy->isSelected());
    QVERIFY(copy->isRecording());
    QVERIFY(!source->isSelected());
    // A second paste of the same source lands on the first copy.
    FieldItem *again = FieldEditing::pastedCopy(source, c, 7);
    QCOMPARE(again->property("Boundary").toRectF(), copy->property("Boundary").toRectF());

    // A copy of a laid-out member is a free field: nudges and alignment
    // move it.
    auto *g = qobject_cast<FieldItemGroup *>(c->byId(4));
    g->setProperty("LayoutDirection", 1);
    g->setProperty("Boundary", g->property("Boundary").toRectF());
    FieldItem *member = c->byId(2);
    // The layout must have locked the member by now; otherwise the enabled Boundary of its copy
    // would prove nothing.
    QVERIFY(!member->property("BoundaryEnabled").toBool());
    FieldItem *memberCopy = FieldEditing::pastedCopy(member, c, 8);
    QVERIFY(memberCopy->property("BoundaryEnabled").toBool());
    QVERIFY(!memberCopy->parentGroup());
}

void tst_FieldEditing::alignment_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QRectF>("b");
    QTest::addColumn<QRectF>("c");
    // A (100, 100, 80, 40) is the reference; B (300, 200, 40, 20) and
    // C (50, 400, 120, 60) move.
    QTest::newRow("1 left edges") << 1 << QRectF(100, 200, 40, 20) << QRectF(100, 400, 120, 60);
    // A's right edge is at 180, so B goes to 180 - 40 = 140 and C to 180 - 120 = 60. Sizes stay as
    // they are in all the rows.
    QTest::newRow("2 right edges") << 2 << QRectF(140, 200, 40, 20) << QRectF(60, 400, 120, 60);
    // Centres are matched vertically: A's lies at y = 120, giving 120 - 10 = 110 for B and 120 -
    // 30 = 90 for C.
    QTest::newRow("4 moves up or down") << 4 << QRectF(300, 110, 40, 20) << QRectF(50, 90, 120, 60);
    QTest::newRow("32 top edges") << 32 << QRectF(300, 100, 40, 20) << QRectF(50, 100, 120, 60);
    // A's bottom edge is at 140, so the tops land at 140 - 20 = 120 and 140 - 60 = 80.
    QTest::newRow("64 bottom edges") << 64 << QRectF(300, 120, 40, 20) << QRectF(50, 80, 120, 60);
    // Centres are matched horizontally at x = 140: 140 - 20 = 120 for B and 140 - 60 = 80 for C.
    QTest::newRow("128 moves sideways") << 128 << QRectF(120, 200, 40, 20) << QRectF(80, 400, 120, 60);
}

void tst_FieldEditing::alignment()
{
    QFETCH(int, code);
    QFETCH(QRectF, b);
    QFETCH(QRectF, c);
    EditFixture f;
    FieldItem *A = f.canvas->add(0, QRectF(100, 100, 80, 40));
    FieldItem *B = f.canvas->add(0, QRectF(300, 200, 40, 20));
    FieldItem *C = f.canvas->add(0, QRectF(50, 400, 120, 60));
    FieldEditing::alignFields({A, B, C}, code);
    QCOMPARE(A->property("Boundary").toRectF(), QRectF(100, 100, 80, 40));
    QCOMPARE(B->property("Boundary").toRectF(), b);
    QCOMPARE(C->property("Boundary").toRectF(), c);
    // One undo step for each field that moved.
    QCOMPARE(f.canvas->undoStack()->count(), 2);
    // Each call takes back one field's move, so both are needed before the two start positions can
    // be compared.
    f.canvas->undoStack()->undo();
    f.canvas->undoStack()->undo();
    QCOMPARE(B->property("Boundary").toRectF(), QRectF(300, 200, 40, 20));
    QCOMPARE(C->property("Boundary").toRectF(), QRectF(50, 400, 120, 60));
}

void tst_FieldEditing::alignmentLeavesFixedAndSingleFields()
{
    EditFixture f;
    groupAndField(f.canvas.get());
    auto *g = qobject_cast<FieldItemGroup *>(f.canvas->byId(4));
    g->setProperty("LayoutDirection", 1);
    FieldItem *free = f.canvas->byId(5);
    FieldItem *member = f.canvas->byId(2);
    // Read after the layout direction is set, so a shift caused by the layout itself is not
    // mistaken for one caused by alignment.
    const QRectF memberAt = member->property("Boundary").toRectF();
    FieldEditing::alignFields({free, member}, 1);
    QCOMPARE(member->property("Boundary").toRectF(), memberAt);
    // A member fixed by its group's layout cannot be moved, yet it still serves as the reference
    // when it comes first.
    FieldEditing::alignFields({member, free}, 1);
    QCOMPARE(free->property("Boundary").toRectF().x(), memberAt.x());
    const QRectF freeAt = free->property("Boundary").toRectF();
    // A lone field is its own reference, so nothing changes.
    FieldEditing::alignFields({free}, 64);
    QCOMPARE(free->property("Boundary").toRectF(), freeAt);
}

void tst_FieldEditing::sheetRefusesATakenId()
{
    EditFixture f;
    groupAndField(f.canvas.get());
    BoxAnswerer boxes;
    // Runs once for a free field and once for a group; ID 2 belongs to a member, so IDs inside
    // groups count as taken too.
    for (int fieldId : {5, 4}) {
        FieldItem *field = f.canvas->byId(fieldId);
        QtProperty *idEntry = entry(field, "ID");
        QVERIFY(idEntry);
        auto *manager = qobject_cast<QtIntPropertyManager *>(idEntry->propertyManager());
        // Taken afresh in each round, so steps left by the previous round's accepted change do not
        // disturb the comparison.
        const int steps = f.canvas->undoStack()->count();
        manager->setValue(idEntry, 2);
        const QStringList told = boxes.take();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("域ID已存在！")), qPrintable(told.first()));
        // A refusal has to leave the old ID in the field, in the sheet's editor and in the field's
        // attributes alike, and must add no undo step.
        QCOMPARE(field->property("ID").toInt(), fieldId);
        QCOMPARE(manager->value(idEntry), fieldId);
        QCOMPARE(attributes(field).value("ID"), QString::number(fieldId));
        QCOMPARE(f.canvas->undoStack()->count(), steps);
        // A free ID is taken as typed.
        manager->setValue(idEntry, fieldId + 10);
        QVERIFY(boxes.take().isEmpty());
        QCOMPARE(field->property("ID").toInt(), fieldId + 10);
    }
}

// QTEST_MAIN supplies main() with the application object that fonts need. As the Q_OBJECT class is
// declared in a .cpp file, the .moc include has to stay below it, or linking fails.
QTEST_MAIN(tst_FieldEditing)
#include "tst_fieldediting.moc"
