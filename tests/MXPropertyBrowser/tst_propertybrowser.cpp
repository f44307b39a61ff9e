// The property-sheet layer: managers report a value change only when the
// value really differs (also for values set from code), compound values
// report a sub-entry edit once for their parent, and the tree sheet opens
// editors only where it should and commits what is typed.
#include "QtCompoundPropertyManagers.h"
#include "QtEditorFactories.h"
#include "QtTreePropertyBrowser.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

// Exercises the property layer from the managers up to the tree sheet. The manager tests build an
// entry through makeKind, change it and count the signals a spy collects. The sheet tests put
// entries into a QtTreePropertyBrowser, some with an editor factory set for their manager, then
// click, type or set values from code and compare the tree, the editor and the entry. Objects live
// on the stack or in a Kind, so nothing is shared between tests except the metatype registered at
// the start.
class tst_PropertyBrowser : public QObject
{
    Q_OBJECT
private slots:
    // QSignalSpy stores signal arguments as variants and needs the pointer type registered to do
    // so. Qt Test runs initTestCase before the other tests, so this is in place before the first
    // spy.
    void initTestCase() { qRegisterMetaType<QtProperty *>(); }
    void valueChangedOnlyOnRealChange_data();
    void valueChangedOnlyOnRealChange();
    void subEntryEditEmitsOnceForParent_data();
    void subEntryEditEmitsOnceForParent();
    void rectangleSizesAreNotClamped();
    void enumMinusOneShowsNothing();
    void sheetShowsHeadingsAndFactorylessText();
    void disabledEntryOpensNoEditor();
    void typedValueCommitsOnEnter_data();
    void typedValueCommitsOnEnter();
    void editorFollowsValueSetFromCode();
    void removedSubEntryLeavesTheSheet();
};

namespace {

// One manager kind: an entry, two different values to set, and a spy on
// the manager's valueChanged.
struct Kind
{
    // Owns the manager, while entry and both setters hold plain pointers to it or to its entry.
    // They stay valid when a Kind is moved, because the manager itself stays at its heap address,
    // but must not be used after the Kind is gone.
    std::unique_ptr<QtAbstractPropertyManager> manager;
    QtProperty *entry = nullptr;
    std::function<void()> setFirst;
    std::function<void()> setSecond;
    // The text made by the SIGNAL macro. The signatures differ from manager to manager, so a
    // string lets one test body spy on them all.
    const char *signal = nullptr;
};

// Builds the manager, entry, setters and signal for one kind name. An unknown name yields a Kind
// whose entry is null, which valueChangedOnlyOnRealChange checks before using it.
Kind makeKind(const QString &kind)
{
    Kind k;
    if (kind == "bool") {
        auto *m = new QtBoolPropertyManager;
        QtProperty *e = k.entry = m->addProperty("b");
        k.setFirst = [=] { m->setValue(e, true); };
        k.setSecond = [=] { m->setValue(e, false); };
        k.signal = SIGNAL(valueChanged(QtProperty *, bool));
        k.manager.reset(m);
    } else if (kind == "int") {
        auto *m = new QtIntPropertyManager;
        QtProperty *e = k.entry = m->addProperty("i");
        k.setFirst = [=] { m->setValue(e, 5); };
        k.setSecond = [=] { m->setValue(e, -7); };
        k.signal = SIGNAL(valueChanged(QtProperty *, int));
        k.manager.reset(m);
    } else if (kind == "double") {
        auto *m = new QtDoublePropertyManager;
        QtProperty *e = k.entry = m->addProperty("d");
        // Differs from the first only beyond the shown decimals.
        k.setFirst = [=] { m->setValue(e, 1.25); };
        k.setSecond = [=] { m->setValue(e, 1.2500001); };
        k.signal = SIGNAL(valueChanged(QtProperty *, double));
        k.manager.reset(m);
    } else if (kind == "string") {
        auto *m = new QtStringPropertyManager;
        QtProperty *e = k.entry = m->addProperty("s");
        k.setFirst = [=] { m->setValue(e, "a"); };
        // Differs from the first value in case alone, so a comparison that ignores case would miss
        // the change.
        k.setSecond = [=] { m->setValue(e, "A"); };
        k.signal = SIGNAL(valueChanged(QtProperty *, const QString &));
        k.manager.reset(m);
    } else if (kind == "enum") {
        auto *m = new QtEnumPropertyManager;
        QtProperty *e = k.entry = m->addProperty("e");
        // The names have to be set before the setters run: an index outside the names is ignored,
        // so setting 2 needs three names.
        m->setEnumNames(k.entry, {"x", "y", "z"});
        k.setFirst = [=] { m->setValue(e, 2); };
        // -1 lies outside the names yet is accepted, as the state with nothing chosen.
        k.setSecond = [=] { m->setValue(e, -1); };
        k.signal = SIGNAL(valueChanged(QtProperty *, int));
        k.manager.reset(m);
    } else if (kind == "datetime") {
        auto *m = new QtDateTimePropertyManager;
        QtProperty *e = k.entry = m->addProperty("t");
        k.setFirst = [=] { m->setValue(e, QDateTime(QDate(2021, 3, 1), QTime(8, 0))); };
        // A null date-time counts as a value of its own, so clearing a date must be reported.
        k.setSecond = [=] { m->setValue(e, QDateTime()); };
        k.signal = SIGNAL(valueChanged(QtProperty *, const QDateTime &));
        k.manager.reset(m);
    } else if (kind == "rect") {
        auto *m = new QtRectPropertyManager;
        QtProperty *e = k.entry = m->addProperty("r");
        k.setFirst = [=] { m->setValue(e, QRect(1, 2, 3, 4)); };
        // Just the height differs, from 4 to 5, so all four parts have to be compared.
        k.setSecond = [=] { m->setValue(e, QRect(1, 2, 3, 5)); };
        k.signal = SIGNAL(valueChanged(QtProperty *, const QRect &));
        k.manager.reset(m);
    } else if (kind == "rectF") {
        auto *m = new QtRectFPropertyManager;
        QtProperty *e = k.entry = m->addProperty("rf");
        // QRectF's own == would call these equal.
        k.setFirst = [=] { m->setValue(e, QRectF(10, 15, 50, 20)); };
        // The widths differ by about 1e-12. Qt's fuzzy comparison scales that by 1e12 to about 1,
        // far below 50, and so treats them as equal. The manager has to compare exactly to report
        // this.
        k.setSecond = [=] { m->setValue(e, QRectF(10, 15, 50.000000000001, 20)); };
        k.signal = SIGNAL(valueChanged(QtProperty *, const QRectF &));
        k.manager.reset(m);
    } else if (kind == "font") {
        auto *m = new QtFontPropertyManager;
        QtProperty *e = k.entry = m->addProperty("f");
        QFont a(QStringLiteral("Sans"));
        a.setPointSize(12);
        // Copied from the first font, so italic is the one difference between the two.
        QFont b = a;
        b.setItalic(true);
        k.setFirst = [=] { m->setValue(e, a); };
        k.setSecond = [=] { m->setValue(e, b); };
        k.signal = SIGNAL(valueChanged(QtProperty *, const QFont &));
        k.manager.reset(m);
    } else if (kind == "color") {
        auto *m = new QtColorPropertyManager;
        QtProperty *e = k.entry = m->addProperty("c");
        k.setFirst = [=] { m->setValue(e, QColor(0, 0, 255, 128)); };
        // Same colour with alpha 129 instead of 128, so a comparison of red, green and blue alone
        // would miss it.
        k.setSecond = [=] { m->setValue(e, QColor(0, 0, 255, 129)); };
        k.signal = SIGNAL(valueChanged(QtProperty *, const QColor &));
        k.manager.reset(m);
    }
    return k;
}

QStringList kinds()
{
    return {"bool", "int", "double", "string", "enum", "datetime", "rect", "rectF", "font", "color"};
}

// Gives a point inside the item's value column, in viewport coordinates, so clicks must go to the
// tree's viewport and not to the tree. The five pixels each way keep the point off the cell's
// edge.
QPoint valueCell(QTreeWidget *tree, QTreeWidgetItem *item)
{
    return tree->visualItemRect(item).topLeft() + QPoint(tree->columnViewportPosition(1) + 5, 5);
}

} // namespace

void tst_PropertyBrowser::valueChangedOnlyOnRealChange_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void tst_PropertyBrowser::valueChangedOnlyOnRealChange()
{
    QFETCH(QString, kind);
    Kind k = makeKind(kind);
    QVERIFY(k.entry);
    // Sets the starting value before the spy exists, so this change is not counted.
    k.setFirst();
    QSignalSpy changed(k.manager.get(), k.signal);
    QVERIFY(changed.isValid());
    // Setting the value already held must stay silent.
    k.setFirst();
    QCOMPARE(changed.count(), 0);
    k.setSecond();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QtProperty *>(), k.entry);
    k.setSecond();
    QCOMPARE(changed.count(), 1);
    // Going back to the first value is a real change again. The spy accumulates, so the count goes
    // from 1 to 2.
    k.setFirst();
    QCOMPARE(changed.count(), 2);
}

void tst_PropertyBrowser::subEntryEditEmitsOnceForParent_data()
{
    QTest::addColumn<QString>("kind");
    // The sub-entry's property name, which the test matches exactly against the names the compound
    // manager gives its parts.
    QTest::addColumn<QString>("part");
    QTest::newRow("rect width") << "rect" << "Width";
    QTest::newRow("rectF x") << "rectF" << "X";
    QTest::newRow("font bold") << "font" << "Bold";
    QTest::newRow("font size") << "font" << "Point Size";
    QTest::newRow("color alpha") << "color" << "Alpha";
}

void tst_PropertyBrowser::subEntryEditEmitsOnceForParent()
{
    QFETCH(QString, kind);
    QFETCH(QString, part);
    Kind k = makeKind(kind);
    k.setFirst();
    // Stays null if no sub-entry bears the name, and the check after the loop then stops the test
    // before the pointer is used.
    QtProperty *sub = nullptr;
    for (QtProperty *p : k.entry->subProperties()) {
        if (p->propertyName() == part)
            sub = p;
    }
    QVERIFY(sub);
    // Watches the compound manager, not the one that holds the sub-entry. The edit below goes to
    // the sub-entry's manager, so a report here shows that the change travelled up to the parent.
    QSignalSpy parentChanged(k.manager.get(), k.signal);
    // What an editor of the sub-entry commits.
    if (auto *m = qobject_cast<QtIntPropertyManager *>(sub->propertyManager()))
        m->setValue(sub, m->value(sub) + 3);
    else if (auto *m = qobject_cast<QtDoublePropertyManager *>(sub->propertyManager()))
        m->setValue(sub, m->value(sub) + 0.5);
    else if (auto *m = qobject_cast<QtBoolPropertyManager *>(sub->propertyManager()))
        m->setValue(sub, !m->value(sub));
    // The edits above really change the value: width 3 becomes 6, x 10 becomes 10.5, point size 12
    // becomes 15, alpha 128 becomes 131, and bold flips. One edit must give one report, even if
    // the parent writes its new value back to its parts.
    QCOMPARE(parentChanged.count(), 1);
    QCOMPARE(parentChanged.at(0).at(0).value<QtProperty *>(), k.entry);
}

void tst_PropertyBrowser::rectangleSizesAreNotClamped()
{
    // Margins are carried as rectangles: negative parts must survive.
    QtRectFPropertyManager m;
    QtProperty *r = m.addProperty("Padding");
    // The parts come in the order x, y, width, height, so index 3 is the height and index 2, used
    // below, the width.
    QtProperty *height = r->subProperties().at(3);
    // Goes from part to whole: -2.5 set on the height must arrive in the rectangle, with the other
    // parts still 0.
    m.subDoublePropertyManager()->setValue(height, -2.5);
    QCOMPARE(m.value(r), QRectF(0, 0, 0, -2.5));
    // Goes the other way, from whole to part: the width of -3 must reach the sub-entry without
    // being raised to 0.
    m.setValue(r, QRectF(-1, -2, -3, -4));
    QCOMPARE(m.subDoublePropertyManager()->value(r->subProperties().at(2)), -3.0);
}

void tst_PropertyBrowser::enumMinusOneShowsNothing()
{
    QtEnumPropertyManager m;
    QtProperty *e = m.addProperty("Horizontal");
    m.setEnumNames(e, {"左对齐", "水平居中"});
    // With names set and no value chosen, the entry stands at the first name. Showing nothing
    // therefore takes an explicit -1.
    QCOMPARE(m.value(e), 0);
    m.setValue(e, -1);
    QCOMPARE(m.value(e), -1);
    QCOMPARE(e->valueText(), QString());
    m.setValue(e, 2); // outside the names: ignored
    QCOMPARE(m.value(e), -1);

    // Created while the value is -1, so the empty cell comes from filling the row and the later
    // text from an update of a row already there.
    QtTreePropertyBrowser sheet;
    sheet.addProperty(e);
    QCOMPARE(sheet.itemOf(e)->text(1), QString());
    m.setValue(e, 1);
    QCOMPARE(sheet.itemOf(e)->text(1), QStringLiteral("水平居中"));
}

void tst_PropertyBrowser::sheetShowsHeadingsAndFactorylessText()
{
    // The managers are declared before the sheet, so the sheet is destroyed first, while the
    // entries it shows still exist. The other sheet tests keep this order.
    QtGroupPropertyManager groups;
    QtStringPropertyManager texts;
    QtTreePropertyBrowser sheet;
    QtProperty *heading = groups.addProperty("属性");
    QtProperty *kind = texts.addProperty("类型");
    texts.setValue(kind, "Text");
    heading->addSubProperty(kind);
    sheet.addProperty(heading);
    sheet.show();
    QTreeWidgetItem *headingItem = sheet.itemOf(heading);
    QVERIFY(headingItem);
    // A group entry has no value to show, so its bold heading runs across both columns.
    QVERIFY(headingItem->isFirstColumnSpanned());
    QVERIFY(headingItem->font(0).bold());
    QCOMPARE(headingItem->childCount(), 1);
    QCOMPARE(headingItem->child(0)->text(0), QStringLiteral("类型"));
    QCOMPARE(headingItem->child(0)->text(1), QStringLiteral("Text"));
    // No factory: the entry stays text.
    QVERIFY(!sheet.editProperty(kind));
    // A heading has no value to edit, so it must refuse an editor as well.
    QVERIFY(!sheet.editProperty(heading));
    // A sub-entry added later shows up under its parent.
    QtProperty *late = texts.addProperty("Late");
    heading->addSubProperty(late);
    QCOMPARE(headingItem->childCount(), 2);
}

void tst_PropertyBrowser::disabledEntryOpensNoEditor()
{
    QtStringPropertyManager texts;
    QtLineEditFactory edits;
    QtTreePropertyBrowser sheet;
    sheet.setFactoryForManager(&texts, &edits);
    QtProperty *dataRef = texts.addProperty("DataRef");
    sheet.addProperty(dataRef);
    sheet.resize(400, 300);
    sheet.show();
    // Mouse events need a window that is laid out and on screen. The wait ends as soon as it is
    // exposed, and 30 seconds is the limit for slow machines.
    QVERIFY(QTest::qWaitForWindowExposed(&sheet, 30000));
    dataRef->setEnabled(false);
    QTreeWidget *tree = sheet.treeWidget();
    // The entry's state has to reach the tree item's flags, which is where the tree view looks.
    QVERIFY(!(sheet.itemOf(dataRef)->flags() & Qt::ItemIsEnabled));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, valueCell(tree, sheet.itemOf(dataRef)));
    QVERIFY(!sheet.currentEditor());
    // A direct call must be refused too, not just the click, since it does not pass through the
    // tree's own handling of disabled items.
    QVERIFY(!sheet.editProperty(dataRef));
    dataRef->setEnabled(true);
    // The same click at the same place opens the editor once the entry is enabled. This shows that
    // the earlier click failed because of the disabled state and not because it missed the cell.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, valueCell(tree, sheet.itemOf(dataRef)));
    QVERIFY(qobject_cast<QLineEdit *>(sheet.currentEditor()));
    // Disabling an entry while it is edited closes its editor.
    dataRef->setEnabled(false);
    QVERIFY(!sheet.currentEditor());
}

void tst_PropertyBrowser::typedValueCommitsOnEnter_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line edit") << "string" << "DataRef_9" << "DataRef_9";
    QTest::newRow("spin box") << "int" << "42" << "42";
    // The expected text differs from the typed one because the double manager formats its value
    // with two decimals: 60 is shown as 60.00.
    QTest::newRow("double spin box") << "double" << "60" << "60.00";
}

void tst_PropertyBrowser::typedValueCommitsOnEnter()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QtStringPropertyManager texts;
    QtIntPropertyManager ints;
    QtDoublePropertyManager doubles;
    QtLineEditFactory edits;
    QtSpinBoxFactory spins;
    QtDoubleSpinBoxFactory doubleSpins;
    QtTreePropertyBrowser sheet;
    sheet.setFactoryForManager(&texts, &edits);
    sheet.setFactoryForManager(&ints, &spins);
    sheet.setFactoryForManager(&doubles, &doubleSpins);
    // A kind other than string or int falls through to the double manager. The factories are set
    // for all three, so whichever is picked finds its editor.
    QtProperty *entry = kind == "string" ? texts.addProperty("v") : kind == "int" ? ints.addProperty("v")
                                                                                  : doubles.addProperty("v");
    sheet.addProperty(entry);
    sheet.resize(400, 300);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet, 30000));
    // Uses the signal of the base class, which the three managers share, so the test needs no
    // signature per value type.
    QSignalSpy changed(entry->propertyManager(), &QtAbstractPropertyManager::propertyChanged);
    QTreeWidget *tree = sheet.treeWidget();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, valueCell(tree, sheet.itemOf(entry)));
    QWidget *editor = sheet.currentEditor();
    QVERIFY(editor);
    QWidget *input = editor;
    // A spin box opens with its current number in the field. Selecting it makes the typed digits
    // replace that number instead of being inserted beside it.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor))
        spin->selectAll();
    QTest::keyClicks(input, typed);
    QCOMPARE(changed.count(), 0); // nothing before Enter
    // Enter is the commit: the spy must go from 0 to exactly 1, so an editor that reported both
    // the key and the end of editing would fail.
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(entry->valueText(), shown);
}

void tst_PropertyBrowser::editorFollowsValueSetFromCode()
{
    QtIntPropertyManager ints;
    QtSpinBoxFactory spins;
    QtTreePropertyBrowser sheet;
    sheet.setFactoryForManager(&ints, &spins);
    QtProperty *entry = ints.addProperty("ID");
    sheet.addProperty(entry);
    sheet.show();
    // Opens the editor through the sheet's own call instead of a click, so this test need not wait
    // for the window to be exposed.
    auto *spin = qobject_cast<QSpinBox *>(sheet.editProperty(entry));
    QVERIFY(spin);
    QSignalSpy changed(&ints, SIGNAL(valueChanged(QtProperty *, int)));
    // The manager has to push 7 into the open spin box. The spin box then signals its own change,
    // which comes back to the manager as a value it already holds.
    ints.setValue(entry, 7);
    QCOMPARE(spin->value(), 7);
    QCOMPARE(changed.count(), 1); // the editor's update is no second report
}

void tst_PropertyBrowser::removedSubEntryLeavesTheSheet()
{
    QtFontPropertyManager fonts;
    QtTreePropertyBrowser sheet;
    QtProperty *font = fonts.addProperty("Font");
    sheet.addProperty(font);
    // The seven parts of a font each get a child row as soon as the font entry is added to the
    // sheet.
    QCOMPARE(sheet.itemOf(font)->childCount(), 7);
    for (QtProperty *part : font->subProperties()) {
        if (part->propertyName() == "Underline")
            font->removeSubProperty(part);
    }
    // Removing the part from its parent entry is enough: the sheet drops the row without being
    // told directly.
    QCOMPARE(sheet.itemOf(font)->childCount(), 6);
    // Deleting the manager's entries empties the sheet without dangling rows.
    fonts.clear();
    // The entries are gone by now, so font must not be used any more and the check asks the tree
    // alone.
    QCOMPARE(sheet.treeWidget()->topLevelItemCount(), 0);
}

// The sheet and its editors are widgets, so this test needs a full QApplication.
QTEST_MAIN(tst_PropertyBrowser)
#include "tst_propertybrowser.moc"
