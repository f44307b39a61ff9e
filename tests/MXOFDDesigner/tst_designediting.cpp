// The canvas's editing operations in the designer window, on a template the
// engine made and its real form store: every operation undone, redone and
// undone again with the lists, the store's records and the saved file
// (opened again) compared after each step; alignment through the ribbon;
// the refusals and their messages; Ctrl+click inside a group; the context
// menu; members of a dissolved group free again.

#include "designertest.h"
#include "designwindowtest.h"

#include "FieldItemGroup.h"
#include "MXDocManager.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "QtPropertyManagers.h"
#include "mirvextest.h"
#include "ofdbook.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <functional>

using namespace DesignWindowTest;
using DesignerTest::entry;

namespace {

// The third argument of record() is built from the ID, so ID 3 passes "ref3". Numbering the names
// this way keeps them distinct as long as the IDs are.
QString boxRecord(const QString &root, int id, QRectF mm, int page = 1)
{
    return record(root, id, QStringLiteral("ref%1").arg(id), mm, page);
}

// Three free fields, and group 5 laying out 4 and 6 side by side; 6's
// record follows the group's, and field 7 lies on page 2.
QStringList standardRecords()
{
    // The group's margins of 1 above and below leave 8 of its height of 10, which is the height
    // the records of 4 and 6 already have. ChildNode names the members by ID and fixes their
    // order, even though 6 is stored after the group.
    return {boxRecord(QStringLiteral("TextBox"), 1, QRectF(10, 10, 30, 8)),
            boxRecord(QStringLiteral("TextBox"), 2, QRectF(10, 30, 30, 8)),
            boxRecord(QStringLiteral("NumberBox"), 3, QRectF(10, 50, 40, 8)),
            boxRecord(QStringLiteral("TextBox"), 4, QRectF(60, 100, 20, 8)),
            QStringLiteral("<Group ID=\"5\" Boundary=\"60.0000 100.0000 60.0000 10.0000\" LayoutDirection=\"1\" "
                           "LayoutTopMargin=\"1.0000\" LayoutLeftMargin=\"1.0000\" LayoutRightMargin=\"1.0000\" "
                           "LayoutBottomMargin=\"1.0000\" LayoutSpacing=\"4.0000\" ChildNode=\"4;6\"/>\n"),
            boxRecord(QStringLiteral("TextBox"), 6, QRectF(90, 100, 20, 8)),
            boxRecord(QStringLiteral("DateBox"), 7, QRectF(10, 10, 30, 8), 2)};
}

// The top level by ID, sorted, each group with its members in order:
// "1 2 3 5[4 6] 7".
QString structure(TemplateDesignScene *canvas)
{
    // Sorting by ID keeps the position in the canvas's list out of the comparison, because an undo
    // may put a field back in another row. The members of a group are left unsorted on purpose:
    // their order is part of what is compared.
    QList<FieldItem *> top = canvas->topLevelFields();
    std::sort(top.begin(), top.end(), [](FieldItem *a, FieldItem *b) {
        return a->property(QStringLiteral("ID")).toInt() < b->property(QStringLiteral("ID")).toInt();
    });
    QStringList parts;
    for (FieldItem *field : top) {
        QString part = QString::number(field->property(QStringLiteral("ID")).toInt());
        // Type 8 is the one treated as having members, which go in brackets after the group's own
        // ID.
        if (field->typeId() == 8) {
            QStringList ids;
            for (FieldItem *member : field->members())
                ids << QString::number(member->property(QStringLiteral("ID")).toInt());
            part += QLatin1Char('[') + ids.join(QLatin1Char(' ')) + QLatin1Char(']');
        }
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

// Compares as a set of texts, whatever the order in the store. That the order agrees with the
// canvas is checked separately in snapshot(), record by record.
QStringList sortedRecords(MXDocFormManager *store)
{
    QStringList records;
    for (int i = 0; i < store->getFieldCount(); ++i)
        records << store->getField(i);
    records.sort();
    return records;
}

// What a user can tell of a template: the lists of the canvas, the
// records of its store, and both again from the saved file opened anew.
struct Snapshot
{
    // Stays empty when snapshot() gives up before reading the lists, so an empty text here marks a
    // failed snapshot and not an empty template.
    QString lists;
    QStringList records;
    QString reopenedLists;
    QStringList reopenedRecords;

    bool operator==(const Snapshot &o) const
    {
        return lists == o.lists && records == o.records && reopenedLists == o.reopenedLists &&
               reopenedRecords == o.reopenedRecords;
    }
};

char *describe(const Snapshot &s)
{
    // The records are filled in last, so a percent sign inside them cannot be taken for a place
    // marker of a later arg(). qstrdup() allocates with new[], which is what QTest expects of a
    // text it will free itself.
    return qstrdup(qPrintable(QStringLiteral("lists %1, reopened %2, %3 records: %4")
                                  .arg(s.lists, s.reopenedLists)
                                  .arg(s.records.size())
                                  .arg(s.records.join(QString()))));
}

// The designer window on a template made from a two-page OFD book, with
// `records` in its form store.
struct Template
{
    // Any failing step leaves window null instead of failing the test, because QVERIFY cannot
    // report usefully from a constructor. Each test therefore starts by checking t.window before
    // it uses another member.
    explicit Template(const QStringList &records = standardRecords())
    {
        const QString source = dir.filePath(QStringLiteral("source.ofd"));
        path = dir.filePath(QStringLiteral("form.ofd"));
        if (!MirvexTest::writeFile(source, MirvexTest::makeOfdBook(2)) || !MXDocManager::converToOFD(source, path))
            return;
        {
            // This block has its own document on the file and ends before the window opens the
            // same path, so the two never hold it at once. The records go into the store directly
            // and are saved, and the window then meets them as ordinary file content.
            MXDocument doc;
            if (!doc.open(path) || !doc.getFormManager() || !doc.getFormManager()->loadTemplate(1))
                return;
            for (const QString &text : records)
                doc.getFormManager()->addField(text);
            if (!doc.save())
                return;
            doc.close();
        }
        window.reset(new TemplateDesignChildFrame(nullptr));
        // clickControl() looks its buttons up in the ribbon bar, so the bar has to be loaded
        // before a test can press anything.
        window->loadRibbonBar();
        settle(window.get());
        if (!window->loadFile(path))
            window.reset();
        QCoreApplication::processEvents();
    }

    ~Template()
    {
        if (!window)
            return;
        if (MXDocument *doc = window->getDoc())
            doc->changeDocStatus(false);
        window->close();
        window.reset();
        // Objects given to deleteLater() are deleted here, while dir still exists: the data
        // members are destroyed only after this body has run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TemplateDesignScene *canvas() const { return window->canvas(); }
    QWidget *viewport() const { return canvas()->viewport(); }
    MXDocFormManager *store() const { return window->getDoc()->getFormManager(); }
    QUndoStack *stack() const { return window->undoStack(); }

    // Searches allFields(), which holds group members as well as top-level fields, and returns
    // null for an ID that is not there. contextMenuDeletes() uses that null to see that a field is
    // gone.
    FieldItem *byId(int id) const
    {
        for (FieldItem *field : canvas()->allFields()) {
            if (field && field->property(QStringLiteral("ID")).toInt() == id)
                return field;
        }
        return nullptr;
    }
    // Turns the canvas to the field's page first, since a position in the viewport only means
    // something for a page in view. The ID must exist. As a side effect the page stays turned:
    // after centreOf(7) the canvas is on page 2.
    QPoint centreOf(int id) const
    {
        FieldItem *field = byId(id);
        canvas()->gotoPage(field->page());
        QCoreApplication::processEvents();
        return viewPos(canvas(), field->property(QStringLiteral("Boundary")).toRectF().center(), field->page());
    }
    void ctrlClick(int id) const { click(viewport(), centreOf(id), Qt::ControlModifier); }
    // Selects the first field by the list's choice, the others by Ctrl+click.
    void select(const QList<int> &ids) const
    {
        // Choosing the first field without the mouse selects a group itself, where a click could
        // pick the member under the pointer. That is why the callers put group 5 first, as in
        // select({5, 1}). The list must not be empty.
        canvas()->selectField(byId(ids.first()));
        for (int id : ids.mid(1))
            ctrlClick(id);
    }
    void clickControl(const char *name) const
    {
        auto *control = window->ribbonBar()->findChild<MXRibbonControl *>(QLatin1String(name));
        // A missing control and one whose content is no tool button both end as null and fail with
        // the control's name. A disabled button fails too, as a click on it would do nothing and
        // the test would go on without its operation.
        auto *button = control ? qobject_cast<QToolButton *>(control->contentWidget()) : nullptr;
        QVERIFY2(button, name);
        QVERIFY2(button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The canvas's shortcut of `keys`, as the key would start it.
    void shortcut(const QKeySequence &keys) const
    {
        // Emits the signal directly, so the result does not depend on which widget has the focus
        // or on the window being active. A key sequence without a shortcut does nothing.
        for (QShortcut *s : canvas()->shortcuts()) {
            if (s->key() == keys)
                emit s->activated();
        }
    }

    // Saves as the window does, checks the store index-parallel to the
    // canvas, and reads the saved file in a canvas of its own.
    Snapshot snapshot()
    {
        // Saves over the file at path each time. undoMatrix() undoes and redoes after taking a
        // snapshot, so saving must leave the undo steps in place.
        Snapshot s;
        if (!window->saveFile(path))
            return s;
        const QList<FieldItem *> fields = canvas()->allFields();
        if (fields.size() != store()->getFieldCount())
            return s;
        // Record i of the store has to be the text of field i of the canvas. One field out of step
        // ends the snapshot with empty lists, which the callers' checks then show.
        for (int i = 0; i < fields.size(); ++i) {
            if (TemplateDesignScene::fieldRecordText(fields.at(i)) != store()->getField(i))
                return s;
        }
        s.lists = structure(canvas());
        s.records = sortedRecords(store());
        // QFile::copy() does not overwrite, so each copy needs a name of its own. undoMatrix()
        // takes five snapshots and leaves reopened-1.ofd to reopened-5.ofd.
        const QString copy = dir.filePath(QStringLiteral("reopened-%1.ofd").arg(++reopened));
        if (!QFile::copy(path, copy))
            return s;
        MXDocument doc;
        if (!doc.open(copy))
            return s;
        {
            // The second canvas lives in a block of its own so that it is gone before the document
            // it shows is closed.
            TemplateDesignScene again(nullptr, nullptr);
            again.loadDoc(&doc);
            s.reopenedLists = structure(&again);
            s.reopenedRecords = sortedRecords(doc.getFormManager());
        }
        doc.close();
        return s;
    }

    // Declared before window and so destroyed after it: the directory is removed only once nothing
    // of the window is left to use the file.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TemplateDesignChildFrame> window;
    int reopened = 0;
};

QRectF boundary(FieldItem *field)
{
    return field->property(QStringLiteral("Boundary")).toRectF();
}

// Sets a field's boundary without an undo step (the test's starting point).
void put(FieldItem *field, const QRectF &r)
{
    // Recording is switched on again unconditionally, so this is meant for fields that were
    // recording before. With it off, the change puts nothing on the undo stack and a later undo
    // stops at this boundary.
    field->setRecording(false);
    field->setProperty(QStringLiteral("Boundary"), r);
    field->setRecording(true);
}

using Operation = std::function<void(Template &)>;

} // namespace

namespace QTest {
// QCOMPARE picks this up to print both sides when two snapshots differ. The specialization has to
// come before the first QCOMPARE of a Snapshot, or the general template would already be in use.
template <>
char *toString(const Snapshot &s)
{
    return describe(s);
}
} // namespace QTest

// Lets an Operation be stored in a QVariant, which the data columns of undoMatrix() and refusals()
// need. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Operation)

class tst_DesignEditing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void undoMatrix_data();
    void undoMatrix();
    void alignment_data();
    void alignment();
    void alignmentLeavesFixedAndSingleFields();
    void refusals_data();
    void refusals();
    void ctrlClickAddsASecondMember();
    void contextMenuDeletes();
    void dissolvedMembersAreFreeAgain();
    void pasteTwiceAndGroupThree();

private:
    QTemporaryDir m_home;
};

void tst_DesignEditing::initTestCase()
{
    QVERIFY(m_home.isValid());
    // HOME is changed before the library is initialized, so whatever is looked up through it from
    // then on lands in the temporary directory and not with the user running the tests.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qRegisterMetaType<FieldItem *>();
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme(QStringLiteral("default")));
}

void tst_DesignEditing::cleanup()
{
    // Runs after each data row as well as after each plain test, so deletions still pending from
    // one do not reach into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_DesignEditing::undoMatrix_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::newRow("place") << Operation([](Template &t) {
        t.canvas()->setTool(11);
        click(t.viewport(), viewPos(t.canvas(), QPointF(300, 600), 1));
    });
    QTest::newRow("paste") << Operation([](Template &t) {
        // Only free fields can be copied; a group in the selection is refused, as refusals()
        // checks.
        t.select({1, 3});
        t.shortcut(QKeySequence(Qt::CTRL + Qt::Key_C));
        t.shortcut(QKeySequence(Qt::CTRL + Qt::Key_V));
    });
    QTest::newRow("duplicate") << Operation([](Template &t) {
        t.select({2});
        t.clickControl("ribbon_button_copy");
    });
    QTest::newRow("delete") << Operation([](Template &t) {
        t.select({2, 3});
        t.shortcut(QKeySequence(Qt::Key_Delete));
    });
    QTest::newRow("delete a member") << Operation([](Template &t) {
        t.select({4});
        t.shortcut(QKeySequence(Qt::Key_Delete));
    });
    QTest::newRow("delete a group with one member") << Operation([](Template &t) {
        // The group and one of its own members are selected together, so the deletion has to deal
        // with 6 both by itself and through group 5, and one undo must bring back each of them
        // once. The count makes sure that the Ctrl+click added 6 to the selection instead of
        // replacing it.
        t.select({5, 6});
        QCOMPARE(t.canvas()->selection().size(), 2);
        t.shortcut(QKeySequence(Qt::Key_Delete));
    });
    QTest::newRow("group") << Operation([](Template &t) {
        t.select({1, 2, 3});
        t.clickControl("ribbon_button_unite");
    });
    QTest::newRow("dissolve") << Operation([](Template &t) {
        t.select({5});
        t.clickControl("ribbon_button_unite_cancel");
    });
    QTest::newRow("drag") << Operation([](Template &t) {
        // Nothing is selected beforehand: the press itself takes hold of field 3. The two moves,
        // to (20, 10) and then (40, 20), must still make one undo step, since undoMatrix() undoes
        // only once.
        const QPoint from = t.centreOf(3);
        QTest::mousePress(t.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        DesignerTest::moveTo(t.viewport(), from + QPoint(20, 10), Qt::LeftButton);
        DesignerTest::moveTo(t.viewport(), from + QPoint(40, 20), Qt::LeftButton);
        QTest::mouseRelease(t.viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 20));
    });
    QTest::newRow("nudge") << Operation([](Template &t) {
        t.select({3});
        QTest::keyClick(t.canvas(), Qt::Key_Right);
    });
    QTest::newRow("align") << Operation([](Template &t) {
        // Field 3 comes first and is the one the others line up with. All three start at 10 mm,
        // but 3 is 40 wide and the others 30, so the right edges lie at 50 and 40 and the others
        // have to move. Aligning left would change nothing and fail the row.
        t.select({3, 1, 2});
        t.clickControl("ribbon_button_alignright");
    });
    QTest::newRow("sheet edit") << Operation([](Template &t) {
        // Sets the value through the property's manager, the way an editor in the sheet would, so
        // the change arrives at the field as a user's edit.
        QtProperty *dataRef = entry(t.byId(1), QStringLiteral("DataRef"));
        QVERIFY(dataRef);
        static_cast<QtStringPropertyManager *>(dataRef->propertyManager())->setValue(dataRef, "renamed");
    });
}

// Each operation, however many fields it touches, must be undone by a single trigger. The
// snapshots before and after are the two states that undo and redo have to reach exactly.
void tst_DesignEditing::undoMatrix()
{
    QFETCH(Operation, operation);
    Template t;
    QVERIFY(t.window);
    QCOMPARE(structure(t.canvas()), QStringLiteral("1 2 3 5[4 6] 7"));
    const Snapshot opened = t.snapshot();
    // Two snapshots that failed early would compare equal, so both states are checked to hold
    // something before they are compared with others.
    QVERIFY(!opened.lists.isEmpty());
    QCOMPARE(opened.reopenedLists, opened.lists);
    QCOMPARE(opened.reopenedRecords, opened.records);

    operation(t);
    // A failed QVERIFY inside the operation or clickControl() only returns from that function, so
    // the test has to stop here by itself.
    if (QTest::currentTestFailed())
        return;
    const Snapshot done = t.snapshot();
    QVERIFY(!done.lists.isEmpty());
    QVERIFY2(!(done == opened), "the operation changed nothing");
    QCOMPARE(done.reopenedLists, done.lists);
    QCOMPARE(done.reopenedRecords, done.records);

    t.window->undoAction()->trigger();
    QCOMPARE(t.snapshot(), opened);
    t.window->redoAction()->trigger();
    QCOMPARE(t.snapshot(), done);
    // The second undo works on what the redo made, so it fails if a command still relies on fields
    // from before the first undo.
    t.window->undoAction()->trigger();
    QCOMPARE(t.snapshot(), opened);
}

void tst_DesignEditing::alignment_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QRectF>("b");
    QTest::addColumn<QRectF>("c");
    // A is (100, 100, 200, 60); B starts at (400, 300, 100, 40), C at
    // (50, 500, 80, 20).
    QTest::newRow("1 left") << QByteArray("ribbon_button_alignleft") << QRectF(100, 300, 100, 40)
                            << QRectF(100, 500, 80, 20);
    // A reaches from 100 to 300 across, so B, 100 wide, goes to 300 - 100 = 200 and C, 80 wide, to
    // 300 - 80 = 220.
    QTest::newRow("2 right") << QByteArray("ribbon_button_alignright") << QRectF(200, 300, 100, 40)
                             << QRectF(220, 500, 80, 20);
    // Despite its name this button changes only the vertical position. The middle of A is at 100 +
    // 30 = 130, so B, 40 high, goes to 130 - 20 = 110 and C, 20 high, to 130 - 10 = 120.
    QTest::newRow("4 moves up or down") << QByteArray("ribbon_button_alignhcenter") << QRectF(400, 110, 100, 40)
                                        << QRectF(50, 120, 80, 20);
    QTest::newRow("32 top") << QByteArray("ribbon_button_aligntop") << QRectF(400, 100, 100, 40)
                            << QRectF(50, 100, 80, 20);
    // The lower edge of A is 160, which gives 160 - 40 = 120 for B and 160 - 20 = 140 for C.
    QTest::newRow("64 bottom") << QByteArray("ribbon_button_alignbottom") << QRectF(400, 120, 100, 40)
                               << QRectF(50, 140, 80, 20);
    // The counterpart of the row for 4: the middle of A across is 200, so B goes to 200 - 50 = 150
    // and C to 200 - 40 = 160, and no field moves up or down.
    QTest::newRow("128 moves sideways") << QByteArray("ribbon_button_alignvcenter") << QRectF(150, 300, 100, 40)
                                        << QRectF(160, 500, 80, 20);
}

void tst_DesignEditing::alignment()
{
    QFETCH(QByteArray, button);
    QFETCH(QRectF, b);
    QFETCH(QRectF, c);
    Template t;
    QVERIFY(t.window);
    const QRectF a(100, 100, 200, 60);
    put(t.byId(1), a);
    put(t.byId(2), QRectF(400, 300, 100, 40));
    put(t.byId(3), QRectF(50, 500, 80, 20));
    // The order matters: the field selected first is the one that stays, and the other two move to
    // it.
    t.select({1, 2, 3});
    QCOMPARE(t.canvas()->selection().size(), 3);
    const int steps = t.stack()->count();
    t.clickControl(button.constData());
    QCOMPARE(boundary(t.byId(1)), a);
    QCOMPARE(boundary(t.byId(2)), b);
    QCOMPARE(boundary(t.byId(3)), c);
    // One press, one undo step.
    QCOMPARE(t.stack()->count(), steps + 1);
    t.window->undoAction()->trigger();
    QCOMPARE(boundary(t.byId(2)), QRectF(400, 300, 100, 40));
    QCOMPARE(boundary(t.byId(3)), QRectF(50, 500, 80, 20));
}

void tst_DesignEditing::alignmentLeavesFixedAndSingleFields()
{
    Template t;
    QVERIFY(t.window);
    // Member 4 is placed by its group's layout.
    const QRectF member = boundary(t.byId(4));
    // Field 1 is the reference and 4 may not be moved, so nothing is left to align. The press must
    // then add no undo step at all, not an empty one.
    t.select({1, 4});
    QCOMPARE(t.canvas()->selection().size(), 2);
    t.clickControl("ribbon_button_alignleft");
    QCOMPARE(boundary(t.byId(4)), member);
    QCOMPARE(t.stack()->count(), 0);
    // One selected field has nothing to line up with.
    const QRectF alone = boundary(t.byId(3));
    t.select({3});
    // clickControl() insists on an enabled button, so this also requires the button to stay
    // enabled with one field selected.
    t.clickControl("ribbon_button_alignright");
    QCOMPARE(boundary(t.byId(3)), alone);
    QCOMPARE(t.stack()->count(), 0);
}

void tst_DesignEditing::refusals_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("message");
    // Rows of undoMatrix() have already copied fields in this same process, so the row holds only
    // if the buffer starts empty with each new window.
    QTest::newRow("paste with an empty buffer")
        << Operation([](Template &t) { t.shortcut(QKeySequence(Qt::CTRL + Qt::Key_V)); })
        << QStringLiteral("没有选中域，至少需要先选中一个域才能复制！");
    QTest::newRow("a group in the buffer") << Operation([](Template &t) {
        t.select({5, 1});
        t.shortcut(QKeySequence(Qt::CTRL + Qt::Key_C));
        t.shortcut(QKeySequence(Qt::CTRL + Qt::Key_V));
    }) << QStringLiteral("组合不能复制！");
    QTest::newRow("grouping a member") << Operation([](Template &t) {
        t.select({4, 1});
        t.clickControl("ribbon_button_unite");
    }) << QStringLiteral("在组合中的节点不能再组合！");
    QTest::newRow("grouping a group") << Operation([](Template &t) {
        t.select({5, 1});
        t.clickControl("ribbon_button_unite");
    }) << QStringLiteral("组合节点不能组合！");
    QTest::newRow("grouping two pages") << Operation([](Template &t) {
        // The Ctrl+click on 7 turns to page 2. The count checks that field 1 on page 1 stayed
        // selected through that, without which there would be no mixed group to refuse.
        t.select({1, 7});
        QCOMPARE(t.canvas()->selection().size(), 2);
        t.clickControl("ribbon_button_unite");
    }) << QStringLiteral("不同页的域不能组合！");
    QTest::newRow("a taken ID in the sheet") << Operation([](Template &t) {
        QtProperty *id = entry(t.byId(2), QStringLiteral("ID"));
        QVERIFY(id);
        // ID 6 belongs to a member of group 5, so the check for a taken ID has to look inside
        // groups as well as at the top level.
        static_cast<QtIntPropertyManager *>(id->propertyManager())->setValue(id, 6);
    }) << QStringLiteral("域ID已存在！");
}

void tst_DesignEditing::refusals()
{
    QFETCH(Operation, operation);
    QFETCH(QString, message);
    Template t;
    QVERIFY(t.window);
    const Snapshot before = t.snapshot();
    // Has to exist before the operation runs, because it collects the texts of the boxes that the
    // operation brings up.
    BoxAnswerer boxes;
    operation(t);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 30000);
    QVERIFY2(boxes.texts.first().contains(message), qPrintable(boxes.texts.first()));
    // A refusal must leave no trace: no undo step, and the same lists, records and saved file as
    // before. For the taken ID this means that the field keeps its old ID 2.
    QCOMPARE(t.stack()->count(), 0);
    QCOMPARE(t.snapshot(), before);
}

void tst_DesignEditing::ctrlClickAddsASecondMember()
{
    Template t;
    QVERIFY(t.window);
    auto *group = qobject_cast<FieldItemGroup *>(t.byId(5));
    QVERIFY(group);
    // A plain click on a member selects the member and not its group. The Ctrl+click that follows
    // extends the selection inside the group, in the order of the clicks, while the group itself
    // stays unselected.
    click(t.viewport(), t.centreOf(4));
    QCOMPARE(t.canvas()->selection(), QList<FieldItem *>({t.byId(4)}));
    t.ctrlClick(6);
    QCOMPARE(t.canvas()->selection(), QList<FieldItem *>({t.byId(4), t.byId(6)}));
    QCOMPARE(group->selectedMembers(), QList<FieldItem *>({t.byId(4), t.byId(6)}));
    QVERIFY(t.byId(4)->isSelected());
    QVERIFY(t.byId(6)->isSelected());
    QVERIFY(!group->isSelected());
    // A plain click picks one member anew.
    click(t.viewport(), t.centreOf(6));
    QCOMPARE(group->selectedMembers(), QList<FieldItem *>({t.byId(6)}));
    QVERIFY(!t.byId(4)->isSelected());
}

void tst_DesignEditing::contextMenuDeletes()
{
    Template t;
    QVERIFY(t.window);
    t.select({2});
    QStringList offered;
    QTimer poll;
    poll.setInterval(10);
    // An open menu may run an event loop of its own and hold up the click below until it closes. A
    // timer still fires in such a loop, so the menu is read, used and closed from here.
    connect(&poll, &QTimer::timeout, &poll, [&]() {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before the action is triggered, so that a further tick cannot handle the same
        // menu twice.
        poll.stop();
        for (QAction *action : menu->actions())
            offered << action->text();
        if (!menu->actions().isEmpty())
            menu->actions().first()->trigger();
        menu->close();
    });
    poll.start();
    click(t.viewport(), t.centreOf(2), Qt::NoModifier, Qt::RightButton);
    QTRY_VERIFY_WITH_TIMEOUT(!offered.isEmpty(), 30000);
    QCOMPARE(offered, QStringList({QStringLiteral("删除")}));
    // Waits for the field to disappear, as the deletion need not be finished when the click
    // returns.
    QTRY_VERIFY_WITH_TIMEOUT(!t.byId(2), 30000);
    QCOMPARE(t.canvas()->allFields().size(), t.store()->getFieldCount());
    QVERIFY(t.canvas()->selection().isEmpty());
    t.window->undoAction()->trigger();
    QVERIFY(t.byId(2));
    QCOMPARE(t.canvas()->allFields().size(), t.store()->getFieldCount());
}

void tst_DesignEditing::dissolvedMembersAreFreeAgain()
{
    Template t;
    QVERIFY(t.window);
    // This pointer is used through the dissolving, the nudge and both undos, so the same object
    // has to live on as the field moves out of its group and back in.
    FieldItem *member = t.byId(4);
    QVERIFY(!member->property(QStringLiteral("BoundaryEnabled")).toBool());
    t.select({5});
    t.clickControl("ribbon_button_unite_cancel");
    QCOMPARE(structure(t.canvas()), QStringLiteral("1 2 3 4 6 7"));
    // The last rows of the list are the former members.
    QCOMPARE(t.canvas()->topLevelFields().mid(t.canvas()->topLevelFieldCount() - 2),
             QList<FieldItem *>({t.byId(4), t.byId(6)}));
    // Taken after the dissolving and compared again when the group is back, so leaving the group
    // must not move the member from where the layout had put it.
    const QRectF before = boundary(member);
    t.select({4});
    QTest::keyClick(t.canvas(), Qt::Key_Right);
    // One press of the arrow key moves a field by 10, and it works here only because the former
    // member may be placed freely again.
    QCOMPARE(boundary(member), before.translated(10, 0));
    // The first undo takes back the nudge, the second the dissolving.
    t.window->undoAction()->trigger();
    t.window->undoAction()->trigger();
    QCOMPARE(structure(t.canvas()), QStringLiteral("1 2 3 5[4 6] 7"));
    QCOMPARE(boundary(member), before);
    // Back in its group the member is placed by the layout again.
    QVERIFY(!member->property(QStringLiteral("BoundaryEnabled")).toBool());
}

void tst_DesignEditing::pasteTwiceAndGroupThree()
{
    Template t;
    QVERIFY(t.window);
    t.select({1});
    t.shortcut(QKeySequence(Qt::CTRL + Qt::Key_C));
    t.shortcut(QKeySequence(Qt::CTRL + Qt::Key_V));
    t.shortcut(QKeySequence(Qt::CTRL + Qt::Key_V));
    // New IDs follow the highest one in use, which is 7 at the start, so the copies get 8 and 9
    // and the group made below gets 10.
    FieldItem *first = t.byId(8);
    FieldItem *second = t.byId(9);
    QVERIFY(first && second);
    const QRectF source = boundary(t.byId(1));
    QCOMPARE(boundary(first), source.translated(20, 20));
    // Both copies are offset by 20 from the source. The offset does not add up from one paste to
    // the next, so the second copy covers the first.
    QCOMPARE(boundary(second), source.translated(20, 20));
    QCOMPARE(first->property(QStringLiteral("DataRef")).toString(), QStringLiteral("DataRef_8"));
    // After a paste only the newest copy is selected, and the canvas is back at the tool for
    // moving.
    QCOMPARE(t.canvas()->selection(), QList<FieldItem *>({second}));
    QCOMPARE(t.canvas()->tool(), int(TemplateDesignScene::MoveTool));
    QCOMPARE(t.canvas()->allFields().size(), t.store()->getFieldCount());

    // Three fields grouped: one group record at the end, listed with its
    // members below it.
    const int records = t.store()->getFieldCount();
    // The two copies lie on top of each other: a click picks the first.
    t.select({2, 3, 8});
    t.clickControl("ribbon_button_unite");
    QCOMPARE(t.store()->getFieldCount(), records + 1);
    QDomDocument last;
    // The count from before the grouping, 7 + 2 = 9, is also the index of the record added by it.
    // Grouping must therefore append its record and leave the members' records in the store.
    QVERIFY(last.setContent(t.store()->getField(records)));
    QCOMPARE(last.documentElement().tagName(), QStringLiteral("Group"));
    QCOMPARE(last.documentElement().attribute(QStringLiteral("ChildNode")), QStringLiteral("2;3;8"));
    QCOMPARE(structure(t.canvas()), QStringLiteral("1 5[4 6] 7 9 10[2 3 8]"));
    QVERIFY(t.canvas()->isSingleGroupSelected());
    // The list panel has to follow the canvas: the new group is selected there and must be the
    // current row here too.
    MXFieldListPanel *list = t.window->fieldListPanel();
    QCOMPARE(list->currentField(), t.byId(10));
}

QTEST_MAIN(tst_DesignEditing)
#include "tst_designediting.moc"
