// The design canvas in its window, over a fake template whose form store
// lives in memory: placing fields with the ribbon's tools, the store kept
// index-parallel to the canvas (unread records keep their slots), saving
// that stops at a refused record, selection by click, Ctrl+click and
// rubber band, nudging, the format painter, the field list's rows and the
// ribbon's dispatch table and zoom.

#include "designwindowtest.h"

#include "FieldRecord.h"
#include "FieldListModel.h"
#include "MXFieldPropertyPanel.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "MXRibbonQuickAccessBar.h"
#include "UILoad.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDomDocument>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>

using namespace DesignWindowTest;

namespace {

// One designer window (no main window) over a fake template of `pages`
// A4 pages whose store starts with `records`.
struct Design
{
    // The fake, with its pages and records, has to be adopted before the window loads the
    // document, because the canvas builds its fields from the store during loadCloudFile(). The
    // ribbon is loaded first too, so its controls exist by the time the document sets their state.
    // The closing processEvents() lets queued work finish before a test reads positions.
    explicit Design(int pages = 2, const QStringList &records = QStringList())
    {
        fake = TemplateFakeDocument::adopt(doc, pages, records);
        window.reset(new TemplateDesignChildFrame(nullptr));
        window->loadRibbonBar();
        settle(window.get());
        window->loadCloudFile(&doc);
        QCoreApplication::processEvents();
    }

    TemplateDesignScene *canvas() const { return window->canvas(); }
    // The live store, not a copy: a test sees each record as the canvas has last written it.
    MemoryFormStore *store() const { return fake->store; }
    QWidget *viewport() const { return canvas()->viewport(); }

    // Looks the control up by object name and hands back the widget inside it, whose enabled and
    // checked states the tests read. Null when the ribbon has no control of that name.
    QWidget *control(const char *name) const
    {
        auto *c = window->ribbonBar()->findChild<MXRibbonControl *>(QLatin1String(name));
        return c ? c->contentWidget() : nullptr;
    }
    // Works for tool buttons; another kind of widget fails the cast. QVERIFY2 returns from this
    // helper alone, so after a missing button the calling test is marked failed but still runs on.
    void clickControl(const char *name) const
    {
        auto *button = qobject_cast<QToolButton *>(control(name));
        QVERIFY2(button, name);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The loader's signal, as a control of that name would send it.
    void send(const QString &name, const char *signature) const
    {
        // A bare object carrying the name is enough for the dispatch. Emitting the loader's signal
        // directly goes around the button itself, so a test can send a command whose button is
        // disabled, or a signature the button would not send. The sender lives for this call
        // alone, so a receiver may not keep it.
        QObject sender;
        sender.setObjectName(name);
        UILoad *loader = window->findChild<UILoad *>();
        emit loader->controlSignal(&sender, QLatin1String(signature), QList<void *>());
    }
    // A field placed by the ribbon's tool at a page-pixel point.
    FieldItem *place(const char *toolButton, QPointF at, int page = 1)
    {
        // Scrolling comes first and its events are run, because viewPos() turns the page point
        // into a viewport point for the place where the canvas then stands.
        canvas()->gotoPage(page);
        QCoreApplication::processEvents();
        clickControl(toolButton);
        // The count is taken just before the click on the page. A new field is appended, so it is
        // the last one; when the list did not grow the answer is null, not some older field.
        const int before = canvas()->allFields().size();
        click(viewport(), viewPos(canvas(), at, page));
        return canvas()->allFields().size() > before ? canvas()->allFields().last() : nullptr;
    }
    // Compares the two lengths, not the contents: one canvas slot per stored record, slots of
    // unread records included. Call it after anything that adds or removes a field.
    void checkParallel() const
    {
        QCOMPARE(canvas()->allFields().size(), store()->getFieldCount());
    }

    // Declared before the window, so it is destroyed after it: the window was given this object's
    // address.
    MXDocument doc;
    // A plain pointer this struct does not delete; it gives access to the store and to the count
    // of saves.
    TemplateFakeDocument *fake = nullptr;
    std::unique_ptr<TemplateDesignChildFrame> window;
};

// The field's rectangle in page pixels, as the tests place it; the stored record has the same
// rectangle in millimetres.
QRectF boundary(FieldItem *field)
{
    return field->property(QStringLiteral("Boundary")).toRectF();
}

} // namespace

// Each test builds its own Design, so fields, store and undo history start afresh; what they share
// is the home directory and theme set up in initTestCase(). A slot with a _data partner runs once
// per row of it.
class tst_DesignCanvas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void placement_data();
    void placement();
    void placementNeedsAPageAndRightClickLeaves();
    void unreadRecordsKeepTheirSlots();
    void groupsTakeTheirMembersOnLoading();
    void savingStopsAtARefusedRecord();
    void clickCtrlClickAndEmptyPage();
    void rubberBandStaysOnItsPage();
    void arrowKeysNudge();
    void formatPainterNeedsOneSource();
    void fieldListRows();
    void fieldListKeepsCurrentRow();
    void dispatchTable_data();
    void dispatchTable();
    void zoom_data();
    void zoom();
    void selectionStates();
    void quickAccessUndoAndRedo();

private:
    // Stands in for the user's home while the tests run and is deleted with the test object.
    QTemporaryDir m_home;
};

// HOME is redirected before the utilities and the theme are set up, so that anything they look up
// through it lands in the temporary directory. FieldItem pointers are registered as a metatype
// because signal spies and queued connections need that to carry such an argument.
void tst_DesignCanvas::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qRegisterMetaType<FieldItem *>();
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme(QStringLiteral("default")));
}

// One row per placing tool: the ribbon button, the tool number the canvas then reports, the root
// tag of the stored record, the prefix of the row in the field list, and the size a single click
// gives the field.
void tst_DesignCanvas::placement_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSizeF>("size");
    const QSizeF field(100, 30);
    QTest::newRow("text") << QByteArray("ribbon_button_textfield") << 11 << "TextBox" << "text" << field;
    QTest::newRow("number") << QByteArray("ribbon_button_numfield") << 12 << "NumberBox" << "number" << field;
    QTest::newRow("date") << QByteArray("ribbon_button_datefield") << 13 << "DateBox" << "date" << field;
    QTest::newRow("image") << QByteArray("ribbon_button_imgfield") << 14 << "ImageBox" << "image" << field;
    QTest::newRow("seal") << QByteArray("ribbon_button_sealfield") << 15 << "SealBox" << "seal" << field;
    QTest::newRow("embedded document") << QByteArray("ribbon_button_ofdfield") << 16 << "OFDBox" << "ofd" << field;
    QTest::newRow("qr code") << QByteArray("ribbon_button_qrcodefield") << 17 << "BarcodeBox" << "qr" << field;
    // A check box is placed 20 x 20 page pixels.
    QTest::newRow("check box") << QByteArray("ribbon_button_checkbox") << 18 << "CheckBox" << "checkBox"
                               << QSizeF(20, 20);
}

// Follows one field from the ribbon button through the canvas, the store, the property sheet and
// the field list, then back and forth through undo and redo. Page 2 is used so that a record
// falling back to the first page would be noticed.
void tst_DesignCanvas::placement()
{
    QFETCH(QByteArray, button);
    QFETCH(int, tool);
    QFETCH(QString, root);
    QFETCH(QString, kind);
    QFETCH(QSizeF, size);
    Design d(2);
    d.canvas()->gotoPage(2);
    QCoreApplication::processEvents();
    d.clickControl(button.constData());
    QCOMPARE(d.canvas()->tool(), tool);
    QVERIFY(d.control(button.constData())->property("checked").toBool());
    // Attached after the tool was chosen, so the count of one further down belongs to the
    // placement itself.
    QSignalSpy finished(d.canvas(), &TemplateDesignScene::fieldEditFinished);
    click(d.viewport(), viewPos(d.canvas(), QPointF(120, 200), 2));

    QCOMPARE(d.canvas()->allFields().size(), 1);
    d.checkParallel();
    FieldItem *field = d.canvas()->allFields().first();
    QCOMPARE(field->page(), 2);
    QCOMPARE(boundary(field), QRectF(QPointF(120, 200), size));
    // An empty store numbers from 1, and the default DataRef is built from the same ID.
    QCOMPARE(field->property(QStringLiteral("ID")).toInt(), 1);
    QCOMPARE(field->property(QStringLiteral("DataRef")).toString(), QStringLiteral("DataRef_1"));
    QDomDocument stored;
    // The record is parsed instead of compared as text, so the test does not depend on attribute
    // order or spacing.
    QVERIFY(stored.setContent(d.store()->records.first()));
    QCOMPARE(stored.documentElement().tagName(), root);
    QCOMPARE(stored.documentElement().attribute(QStringLiteral("Page")), QStringLiteral("2"));
    // The new field is the selection, its sheet is shown; the add
    // command's redo left its own flag clear.
    QCOMPARE(d.canvas()->selection(), QList<FieldItem *>{field});
    QVERIFY(!field->isSelected());
    QCOMPARE(d.window->fieldPropertyPanel()->widget(), static_cast<QWidget *>(field->propertyBrowser()));
    // A tool places one field and then gives way to the move tool, which is 0; the ribbon's
    // checked button has to follow.
    QCOMPARE(d.canvas()->tool(), 0);
    QCOMPARE(finished.count(), 1);
    QVERIFY(d.control("ribbon_button_yidong")->property("checked").toBool());
    QVERIFY(!d.control(button.constData())->property("checked").toBool());
    QCOMPARE(d.window->fieldListPanel()->model()->index(0, 1).data().toString(), kind + QStringLiteral(":(DataRef_1)"));
    QVERIFY(d.doc.isDocModifyed());

    // Undo must take the field out of the store and the canvas together, or later indexes would
    // point at the wrong record.
    d.window->undoAction()->trigger();
    QCOMPARE(d.store()->getFieldCount(), 0);
    d.checkParallel();
    QCOMPARE(d.canvas()->topLevelFieldCount(), 0);
    QVERIFY(d.canvas()->selection().isEmpty());
    d.window->redoAction()->trigger();
    d.checkParallel();
    QCOMPARE(d.store()->getFieldCount(), 1);
    // Redo brings back the same object, not a new one built from the record, so the field has to
    // stay alive while it is undone.
    QCOMPARE(d.canvas()->topLevelFields(), QList<FieldItem *>{field});
    QVERIFY(!field->isSelected());
}

void tst_DesignCanvas::placementNeedsAPageAndRightClickLeaves()
{
    Design d(1);
    d.clickControl("ribbon_button_textfield");
    // Beside the page: the viewport is wider than an A4 page at zoom 1.
    const QRect page = d.canvas()->getPageArea(1).translated(-d.canvas()->horizontalScrollBar()->value(),
                                                             -d.canvas()->verticalScrollBar()->value());
    // The click below lands 5 pixels left of the page, so the margin must be wide enough for that
    // point to lie inside the viewport.
    QVERIFY(page.left() > 10);
    click(d.viewport(), QPoint(page.left() - 5, page.top() + 50));
    QCOMPARE(d.store()->getFieldCount(), 0);
    // A click that misses the page places nothing and keeps the tool armed for another try.
    QCOMPARE(d.canvas()->tool(), 11);
    QSignalSpy finished(d.canvas(), &TemplateDesignScene::fieldEditFinished);
    // This click is on the page, where the left button would have placed a field; the right one
    // drops the tool, and that still counts as a finished edit.
    click(d.viewport(), page.center(), Qt::NoModifier, Qt::RightButton);
    QCOMPARE(d.canvas()->tool(), 0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(d.store()->getFieldCount(), 0);
    QVERIFY(d.control("ribbon_button_yidong")->property("checked").toBool());
}

void tst_DesignCanvas::unreadRecordsKeepTheirSlots()
{
    // Slots 0 and 4 can be read. Slot 1 has its tag in the wrong case, slot 2 is cut off before
    // its end, and slot 3 has a tag the designer does not know.
    const QStringList records{
        record(QStringLiteral("TextBox"), 3, QStringLiteral("name")),
        QStringLiteral("<textbox ID=\"4\"/>\n"),
        QStringLiteral("<TextBox ID=\"5\" DataRef=\"x\""),
        QStringLiteral("<Sticker ID=\"9\" Members=\"1\"/>\n"),
        record(QStringLiteral("NumberBox"), 7, QStringLiteral("sum"), QRectF(20, 40, 30, 8)),
    };
    Design d(1, records);
    const QList<FieldItem *> all = d.canvas()->allFields();
    QCOMPARE(all.size(), 5);
    // An unread record is a null entry in allFields(), so code walking that list has to check each
    // pointer.
    QVERIFY(all.at(0) && all.at(4));
    QVERIFY(!all.at(1) && !all.at(2) && !all.at(3));
    QCOMPARE(d.canvas()->topLevelFieldCount(), 2);
    QCOMPARE(d.window->fieldListPanel()->model()->rowCount(), 2);
    // One more than the highest ID among the fields that were read, 7. The unread record with ID 9
    // does not count, or this would be 10.
    QCOMPARE(d.canvas()->nextFieldId(), 8);
    // Reading marks nothing and leaves nothing to undo.
    QVERIFY(!d.doc.isDocModifyed());
    QCOMPARE(d.window->undoStack()->count(), 0);
    QVERIFY(!d.canvas()->containsField(nullptr));

    // The readable records take the designer's own form once; from then on
    // a record whose field did not change is not written again.
    QVERIFY(d.canvas()->saveFields());
    const QStringList normalized = d.store()->records;
    for (int i = 1; i < 4; ++i)
        QCOMPARE(normalized.at(i), records.at(i));

    // Appended after the five existing slots, at index 5, so the null entries before it do not
    // shift its place.
    FieldItem *placed = d.place("ribbon_button_textfield", QPointF(300, 500));
    QVERIFY(placed);
    QCOMPARE(placed->property(QStringLiteral("ID")).toInt(), 8);
    QCOMPARE(placed->property(QStringLiteral("DataRef")).toString(), QStringLiteral("DataRef_8"));
    d.checkParallel();
    // This field is the second readable one but sits in slot 4. An index counted over readable
    // fields would be 1 and overwrite an unread record.
    all.at(4)->setProperty(QStringLiteral("DataRef"), QStringLiteral("total"));
    QVERIFY(d.canvas()->saveFields());
    d.checkParallel();
    // Untouched and unread records keep their bytes in their places; the
    // changed field is written at its own index, not one slot early.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(d.store()->records.at(i), normalized.at(i));
    QDomDocument changed;
    QVERIFY(changed.setContent(d.store()->records.at(4)));
    QCOMPARE(changed.documentElement().tagName(), QStringLiteral("NumberBox"));
    QCOMPARE(changed.documentElement().attribute(QStringLiteral("DataRef")), QStringLiteral("total"));
    QVERIFY(d.store()->records.at(5).contains(QStringLiteral("DataRef_8")));

    // Undoing the placement removes the placed record, not a neighbour.
    d.window->undoStack()->setIndex(0);
    // Back to the five loaded records. Slot 4 is left out of the comparison below because the save
    // rewrote it after the normalized copy was taken.
    QCOMPARE(d.store()->getFieldCount(), 5);
    d.checkParallel();
    for (int i = 0; i < 4; ++i)
        QCOMPARE(d.store()->records.at(i), normalized.at(i));
    QVERIFY(!d.store()->records.join(QString()).contains(QStringLiteral("DataRef_8")));
}

void tst_DesignCanvas::groupsTakeTheirMembersOnLoading()
{
    // The group's record comes between its two members: both join it, only
    // the group is listed, and reading records no undo step.
    const QStringList records{
        record(QStringLiteral("TextBox"), 1, QStringLiteral("a")),
        QStringLiteral("<Group ID=\"3\" ChildNode=\"1;2\" Boundary=\"10 10 60 20\" Page=\"1\"/>\n"),
        record(QStringLiteral("TextBox"), 2, QStringLiteral("b"), QRectF(40, 10, 30, 8)),
    };
    // When the group in slot 1 is read, its second member in slot 2 has not been seen yet, so
    // joining cannot be finished at the group's own record.
    Design d(1, records);
    const QList<FieldItem *> all = d.canvas()->allFields();
    QCOMPARE(all.size(), 3);
    QVERIFY(all.at(0) && all.at(1) && all.at(2));
    // The members stand in the order of ChildNode, \"1;2\", which are IDs and not slots: ID 2 is
    // found in slot 2, but ID 1 in slot 0.
    QCOMPARE(all.at(1)->members(), (QList<FieldItem *>{all.at(0), all.at(2)}));
    QCOMPARE(all.at(0)->parentGroup(), all.at(1));
    QCOMPARE(all.at(2)->parentGroup(), all.at(1));
    // Members still have their slots in allFields() but are not top-level, so three records give
    // one row.
    QCOMPARE(d.canvas()->topLevelFieldCount(), 1);
    QCOMPARE(d.window->fieldListPanel()->model()->rowCount(), 1);
    // The group's ID counts like a field's: the highest is 3, so the next is 4.
    QCOMPARE(d.canvas()->nextFieldId(), 4);
    QVERIFY(!d.doc.isDocModifyed());
    QCOMPARE(d.window->undoStack()->count(), 0);
}

void tst_DesignCanvas::savingStopsAtARefusedRecord()
{
    // Three fields, so that one lies before the refused record, one is refused and one comes after
    // it.
    Design d(1, {record(QStringLiteral("TextBox"), 1, QStringLiteral("a"), QRectF(10, 10, 30, 8)),
                 record(QStringLiteral("TextBox"), 2, QStringLiteral("b"), QRectF(10, 30, 30, 8)),
                 record(QStringLiteral("TextBox"), 3, QStringLiteral("c"), QRectF(10, 50, 30, 8))});
    const QStringList before = d.store()->records;
    // Every field is changed, since an unchanged one would not be written and the call count below
    // would mean nothing.
    for (FieldItem *field : d.canvas()->allFields())
        field->setProperty(QStringLiteral("DataRef"), QStringLiteral("changed"));
    QVERIFY(d.doc.isDocModifyed());
    // The index of the record the fake store turns down; -1 further down means it takes them all.
    d.store()->refuse = 1;
    QVERIFY(!d.canvas()->saveFields());
    // Index 0 is written, index 1 is refused and index 2 is not tried, which makes two calls. The
    // record already written stays written: a failed save does not roll the store back.
    QCOMPARE(d.store()->changeCalls, 2);
    QVERIFY(d.store()->records.at(0) != before.at(0));
    QCOMPARE(d.store()->records.at(2), before.at(2));

    // The window's save reports it, writes nothing and stays modified.
    BoxAnswerer boxes;
    // The document is not to be written once a record was refused, hence the save count of 0
    // below. The message text is waited for, as it may be noted down after save() has returned.
    QVERIFY(!d.window->save());
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{QStringLiteral("保存失败！")}, 30000);
    QCOMPARE(d.fake->saveCalls, 0);
    QVERIFY(d.doc.isDocModifyed());

    // Once the store takes it, the save goes through and the flag clears.
    d.store()->refuse = -1;
    // The same changes are still pending after the failure, so a second save succeeds without
    // another edit.
    QVERIFY(d.window->save());
    QCOMPARE(d.fake->saveCalls, 1);
    QVERIFY(!d.doc.isDocModifyed());
    // Nothing changed since: no record is written again.
    const int calls = d.store()->changeCalls;
    QVERIFY(d.canvas()->saveFields());
    QCOMPARE(d.store()->changeCalls, calls);
}

void tst_DesignCanvas::clickCtrlClickAndEmptyPage()
{
    Design d(1);
    FieldItem *a = d.place("ribbon_button_textfield", QPointF(100, 100));
    FieldItem *b = d.place("ribbon_button_textfield", QPointF(100, 300));
    // Field a covers (100, 100) to (200, 130) and b the same span 200 pixels lower, so the points
    // (150, 115) and (150, 315) used below are their centres.
    QVERIFY(a && b);
    // Fields placed one after the other get consecutive IDs.
    QCOMPARE(b->property(QStringLiteral("ID")).toInt(), 2);
    QCOMPARE(b->property(QStringLiteral("DataRef")).toString(), QStringLiteral("DataRef_2"));
    click(d.viewport(), viewPos(d.canvas(), QPointF(150, 115), 1));
    QCOMPARE(d.canvas()->selection(), QList<FieldItem *>{a});
    QVERIFY(a->isSelected() && !b->isSelected());
    click(d.viewport(), viewPos(d.canvas(), QPointF(150, 315), 1), Qt::ControlModifier);
    // Ctrl+click appends to the selection, so its order is the order of the clicks, and the
    // property sheet shown is that of the field added last.
    QCOMPARE(d.canvas()->selection(), (QList<FieldItem *>{a, b}));
    QVERIFY(a->isSelected() && b->isSelected());
    QCOMPARE(d.window->fieldPropertyPanel()->widget(), static_cast<QWidget *>(b->propertyBrowser()));
    // A point on the page but outside both fields, which clears the selection.
    click(d.viewport(), viewPos(d.canvas(), QPointF(500, 800), 1));
    QVERIFY(d.canvas()->selection().isEmpty());
    QVERIFY(!a->isSelected() && !b->isSelected());
    // A press and release without movement between them must not shift the field.
    QCOMPARE(boundary(a), QRectF(100, 100, 100, 30));
}

void tst_DesignCanvas::rubberBandStaysOnItsPage()
{
    // Both fields get the same place on different pages, so the page is the one thing that can
    // tell them apart.
    Design d(2);
    FieldItem *first = d.place("ribbon_button_textfield", QPointF(100, 100), 1);
    FieldItem *second = d.place("ribbon_button_numfield", QPointF(100, 100), 2);
    QVERIFY(first && second);
    d.clickControl("ribbon_button_xuanze");
    QCOMPARE(d.canvas()->tool(), 3);
    d.canvas()->gotoPage(2);
    QCoreApplication::processEvents();
    // The band runs from (50, 50) to (250, 160) and so encloses a field at (100, 100) of 100 x 30.
    // On page 1 the same numbers would enclose the other field.
    const QPoint from = viewPos(d.canvas(), QPointF(50, 50), 2);
    const QPoint to = viewPos(d.canvas(), QPointF(250, 160), 2);
    QTest::mousePress(d.viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(d.viewport(), to);
    QTest::mouseRelease(d.viewport(), Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(d.canvas()->selection(), QList<FieldItem *>{second});
    QVERIFY(second->isSelected());
    QVERIFY(!first->isSelected());
}

void tst_DesignCanvas::arrowKeysNudge()
{
    Design d(1);
    FieldItem *a = d.place("ribbon_button_textfield", QPointF(100, 100));
    FieldItem *b = d.place("ribbon_button_datefield", QPointF(100, 300));
    // Selects both fields, so that each key has to move the two together.
    click(d.viewport(), viewPos(d.canvas(), QPointF(150, 115), 1));
    click(d.viewport(), viewPos(d.canvas(), QPointF(150, 315), 1), Qt::ControlModifier);
    // A plain arrow moves 10 pixels and one with Ctrl moves 1. Right gives x = 100 + 10 = 110;
    // Ctrl+Down and then Up give y = 100 + 1 - 10 = 91, and 291 for the lower field.
    QTest::keyClick(d.canvas(), Qt::Key_Right);
    QTest::keyClick(d.canvas(), Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(d.canvas(), Qt::Key_Up);
    QCOMPARE(boundary(a), QRectF(110, 91, 100, 30));
    QCOMPARE(boundary(b), QRectF(110, 291, 100, 30));
    // At 96 pixels to the inch, 110 pixels are 110 * 25.4 / 96 = 29.1042 mm and 91 pixels are
    // 24.0771 mm. Saving comes first because the nudged place is looked for in the store.
    QVERIFY(d.canvas()->saveFields());
    // The store holds the nudged place in millimetres.
    QVERIFY(d.store()->records.first().contains(QStringLiteral("Boundary=\"29.1042 24.0771")));
}

void tst_DesignCanvas::formatPainterNeedsOneSource()
{
    Design d(1);
    FieldItem *a = d.place("ribbon_button_textfield", QPointF(100, 100));
    FieldItem *b = d.place("ribbon_button_textfield", QPointF(100, 300));
    FieldItem *c = d.place("ribbon_button_textfield", QPointF(100, 500));
    // A size unlike the default 100 x 30, so that a copy onto another field can be seen.
    a->setProperty(QStringLiteral("Boundary"), QRectF(100, 100, 160, 50));
    const QString cBefore = TemplateDesignScene::fieldRecordText(c);

    // Two selected: the ribbon's button is off, and the tool itself gives
    // up at the press.
    click(d.viewport(), viewPos(d.canvas(), QPointF(150, 115), 1));
    click(d.viewport(), viewPos(d.canvas(), QPointF(150, 315), 1), Qt::ControlModifier);
    // The button is disabled here, so the command is sent through the loader instead. That still
    // arms tool 19; the check for a single source is made at the press on the page.
    QVERIFY(!d.control("ribbon_button_format")->isEnabled());
    d.send(QStringLiteral("ribbon_button_format"), "clicked()");
    QCOMPARE(d.canvas()->tool(), 19);
    click(d.viewport(), viewPos(d.canvas(), QPointF(150, 515), 1));
    QCOMPARE(d.canvas()->tool(), 0);
    QCOMPARE(TemplateDesignScene::fieldRecordText(c), cBefore);

    // One selected: its size goes onto the field clicked, which becomes
    // the selection.
    click(d.viewport(), viewPos(d.canvas(), QPointF(150, 115), 1));
    d.clickControl("ribbon_button_format");
    click(d.viewport(), viewPos(d.canvas(), QPointF(150, 515), 1));
    // The size comes from a, while the target keeps its own corner at (100, 500).
    QCOMPARE(boundary(c), QRectF(100, 500, 160, 50));
    QCOMPARE(d.canvas()->selection(), QList<FieldItem *>{c});
    QCOMPARE(d.canvas()->tool(), 0);
    // A field that was neither source nor target keeps its size, though it was selected during the
    // refused attempt.
    QCOMPARE(boundary(b), QRectF(100, 300, 100, 30));
}

void tst_DesignCanvas::fieldListRows()
{
    Design d(1);
    // The tester watches the model from before the first row is added and reports a broken
    // insertion, removal or index as a failure of this test.
    QAbstractItemModelTester tester(d.window->fieldListPanel()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModel *model = d.window->fieldListPanel()->model();
    FieldItem *field = d.place("ribbon_button_textfield", QPointF(100, 100));
    QVERIFY(field);
    QCOMPARE(model->rowCount(), 1);
    // Column 0 holds the field's ID and column 1 its description: the kind, then the DataRef in
    // brackets while the field has no value.
    QCOMPARE(model->index(0, 0).data().toInt(), 1);
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("text:(DataRef_1)"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("DataRef"));
    d.window->undoAction()->trigger();
    QCOMPARE(model->rowCount(), 0);
    d.window->redoAction()->trigger();
    QCOMPARE(model->rowCount(), 1);

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // A value takes the place of the DataRef in the row.
    field->setProperty(QStringLiteral("Value"), QStringLiteral("张三"));
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("text:(张三)"));
    // A value of hundreds of kilobytes was laid out whole each time its
    // row was drawn: the row holds the value's start, and shows what the
    // whole value showed.
    const QString large = QStringLiteral("合同 No. ").repeated(40000);
    field->setProperty(QStringLiteral("Value"), large);
    const QString shown = model->index(0, 1).data().toString();
    // The value is 7 characters repeated 40000 times, 280000 in all, of which the row may keep
    // about a thousand.
    QVERIFY2(shown.size() <= 1100, qPrintable(QStringLiteral("%1 characters in the row").arg(shown.size())));
    const QFontMetrics metrics(d.window->fieldListPanel()->view()->font());
    // The shortened text must elide exactly like the whole one, so the cut has to lie beyond what
    // fits in the widest of these columns, 1600 pixels.
    for (int width : {100, 400, 1600})
        QCOMPARE(metrics.elidedText(shown, Qt::ElideRight, width),
                 metrics.elidedText(QStringLiteral("text:(") + large + QLatin1Char(')'), Qt::ElideRight, width));
    // An empty DataRef is reported in the row with an icon, even though the field still has its
    // large value.
    field->setProperty(QStringLiteral("DataRef"), QString());
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("DataRef不能为空"));
    QVERIFY(!model->index(0, 1).data(Qt::DecorationRole).value<QPixmap>().isNull());
    // A fixed node has its own text, which wins over the warning: the DataRef is still empty here,
    // yet the icon is gone.
    field->setProperty(QStringLiteral("FixedNode"), true);
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("text:模板底图域"));
    QVERIFY(!model->index(0, 1).data(Qt::DecorationRole).isValid());
    // A lower bound, not an exact count: four properties were set since the spy was attached.
    QVERIFY(changed.count() >= 3);
}

void tst_DesignCanvas::fieldListKeepsCurrentRow()
{
    Design d(1);
    MXFieldListPanel *list = d.window->fieldListPanel();
    FieldItem *a = d.place("ribbon_button_textfield", QPointF(100, 100));
    FieldItem *b = d.place("ribbon_button_textfield", QPointF(100, 300));
    // A freshly placed field becomes the current row.
    QCOMPARE(list->currentField(), b);
    // A click on a's row selects a on the canvas.
    const QRect row = list->view()->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QCOMPARE(d.canvas()->selection(), QList<FieldItem *>{a});
    QCOMPARE(list->currentField(), a);
    // The lists change under it: its row stays current.
    d.window->undoAction()->trigger();
    // The undo removed b, which was placed last, and left the row of a.
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(list->currentField(), a);
    d.window->redoAction()->trigger();
    // Placing b had made it current, but its return through redo does not take the current row
    // away from a.
    QCOMPARE(list->currentField(), a);
}

// Each row gives a control name, a signal signature and the tool before and after. Rows that must
// be ignored have equal numbers; where these are 3 and not 0, a dispatch that wrongly fell back to
// the move tool would show.
void tst_DesignCanvas::dispatchTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("move") << "ribbon_button_yidong" << QByteArray("clicked()") << 3 << 0;
    QTest::newRow("select") << "ribbon_button_xuanze" << QByteArray("clicked()") << 0 << 3;
    QTest::newRow("select by another signal") << "ribbon_button_xuanze" << QByteArray("clicked(bool)") << 0 << 0;
    QTest::newRow("text") << "ribbon_button_textfield" << QByteArray("clicked()") << 0 << 11;
    QTest::newRow("number") << "ribbon_button_numfield" << QByteArray("clicked()") << 0 << 12;
    QTest::newRow("date") << "ribbon_button_datefield" << QByteArray("clicked()") << 0 << 13;
    QTest::newRow("image") << "ribbon_button_imgfield" << QByteArray("clicked()") << 0 << 14;
    QTest::newRow("seal") << "ribbon_button_sealfield" << QByteArray("clicked()") << 0 << 15;
    QTest::newRow("ofd") << "ribbon_button_ofdfield" << QByteArray("clicked()") << 0 << 16;
    QTest::newRow("qr code") << "ribbon_button_qrcodefield" << QByteArray("clicked()") << 0 << 17;
    QTest::newRow("check box") << "ribbon_button_checkbox" << QByteArray("clicked()") << 0 << 18;
    QTest::newRow("check box toggled") << "ribbon_button_checkbox" << QByteArray("toggled(bool)") << 0 << 0;
    // The format painter is armed even with no field on the canvas, since the dispatch does not
    // look at the selection.
    QTest::newRow("format painter") << "ribbon_button_format" << QByteArray("clicked()") << 0 << 19;
    QTest::newRow("unknown name") << "ribbon_button_nothing" << QByteArray("clicked()") << 3 << 3;
    QTest::newRow("zoom box clicked") << "ribbon_button_bili" << QByteArray("clicked()") << 3 << 3;
}

void tst_DesignCanvas::dispatchTable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, signature);
    QFETCH(int, before);
    QFETCH(int, after);
    Design d(1);
    // The starting tool is set on the canvas directly, so the signal sent below is the only
    // dispatch under test.
    d.canvas()->setTool(before);
    const float scale = d.doc.getScale();
    d.send(name, signature.constData());
    QCOMPARE(d.canvas()->tool(), after);
    // Choosing a tool must not zoom, and neither must a plain click on the zoom box.
    QCOMPARE(d.doc.getScale(), scale);
}

// The starting zoom is a factor, the expected text a percentage. The last two columns say whether
// zooming in and out is still possible afterwards: a button goes off when its limit, 6400 % or 10
// %, is reached.
void tst_DesignCanvas::zoom_data()
{
    QTest::addColumn<float>("from");
    QTest::addColumn<QString>("action"); // "+", "-" or a typed text
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inEnabled");
    QTest::addColumn<bool>("outEnabled");
    // The step stops at the upper limit, 6400 %, and the row below it stops at the lower one, 10
    // %.
    QTest::newRow("6395 % in") << 63.95f << "+" << "6400.0%" << false << true;
    QTest::newRow("15 % out") << 0.15f << "-" << "10.0%" << true << false;
    QTest::newRow("100 % in") << 1.0f << "+" << "110.0%" << true << true;
    // A typed zoom below the limit is raised to it, so 5 becomes 10.0%.
    QTest::newRow("typed 5") << 1.0f << "5" << "10.0%" << true << false;
    QTest::newRow("typed 250%") << 1.0f << "250%" << "250.0%" << true << true;
    QTest::newRow("typed 250") << 1.0f << "250" << "250.0%" << true << true;
    // The zoom does not change here, yet the typed \"100\" must still be rewritten as \"100.0%\".
    QTest::newRow("typed the current zoom") << 1.0f << "100" << "100.0%" << true << true;
}

void tst_DesignCanvas::zoom()
{
    QFETCH(float, from);
    QFETCH(QString, action);
    QFETCH(QString, text);
    QFETCH(bool, inEnabled);
    QFETCH(bool, outEnabled);
    Design d(1);
    // Set on the document and not through the ribbon, so the buttons must step from the document's
    // zoom and not from a value of their own.
    d.doc.setScale(from);
    auto *combo = qobject_cast<QComboBox *>(d.control("ribbon_button_bili"));
    QVERIFY(combo);
    if (action == QLatin1String("+")) {
        d.clickControl("ribbon_button_bilijia");
    } else if (action == QLatin1String("-")) {
        d.clickControl("ribbon_button_bilijian");
    } else {
        // The old text is cleared so that the keys do not add to it; Return then commits the
        // entry.
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), action);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    }
    QCOMPARE(combo->currentText(), text);
    // The box and the document must agree. chopped(1) drops the percent sign, and the tolerance
    // allows for the rounding of a float factor.
    QVERIFY(qAbs(d.doc.getScale() * 100.0f - text.chopped(1).toFloat()) < 0.01f);
    QCOMPARE(d.control("ribbon_button_bilijia")->isEnabled(), inEnabled);
    QCOMPARE(d.control("ribbon_button_bilijian")->isEnabled(), outEnabled);
    // Longer numbers than the limits allow cannot be typed.
    int pos = 0;
    // A variable because validate() takes its text by non-const reference. Any answer but
    // Acceptable will do, whether the entry is invalid or merely incomplete.
    QString tooLong = QStringLiteral("123456");
    QVERIFY(combo->validator());
    QVERIFY(combo->validator()->validate(tooLong, pos) != QValidator::Acceptable);
}

void tst_DesignCanvas::selectionStates()
{
    Design d(1);
    QWidget *format = d.control("ribbon_button_format");
    QVERIFY(format);
    QVERIFY(!format->isEnabled());
    FieldItem *a = d.place("ribbon_button_textfield", QPointF(100, 100));
    d.place("ribbon_button_textfield", QPointF(100, 300));
    QVERIFY(a);
    // The field just placed is the whole selection, and exactly one selected field enables the
    // format painter; none or two disable it.
    QVERIFY(format->isEnabled());
    // The second placement had made its own field the selection, so Ctrl+click on a brings it to
    // two.
    click(d.viewport(), viewPos(d.canvas(), QPointF(150, 115), 1), Qt::ControlModifier);
    QCOMPARE(d.canvas()->selection().size(), 2);
    QVERIFY(!format->isEnabled());
    click(d.viewport(), viewPos(d.canvas(), QPointF(500, 800), 1));
    QVERIFY(d.canvas()->selection().isEmpty());
    QVERIFY(!format->isEnabled());
    // Undo and redo follow the stack.
    MXRibbonQuickAccessBar *quick = d.window->ribbonBar()->getQuickAccessBar();
    // Buttons 2 and 3 are undo and redo. Two placements can be undone, and the selection clicks
    // since then have added nothing to redo.
    QVERIFY(quick->button(2)->isEnabled());
    QVERIFY(!quick->button(3)->isEnabled());
    d.window->undoAction()->trigger();
    QVERIFY(quick->button(3)->isEnabled());
}

// The undo and redo buttons at the top of the ribbon step through the
// canvas's history, the form store with it, and are enabled only while
// there is a step to take.
void tst_DesignCanvas::quickAccessUndoAndRedo()
{
    Design d(1);
    MXRibbonQuickAccessBar *quick = d.window->ribbonBar()->getQuickAccessBar();
    QVERIFY(quick);
    QToolButton *undo = quick->button(2);
    QToolButton *redo = quick->button(3);
    QVERIFY(undo && redo);
    // Loading the template leaves no step behind, so both buttons start disabled.
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    FieldItem *field = d.place("ribbon_button_textfield", QPointF(100, 100));
    QVERIFY(field);
    // A second step on top of the placement: the first undo below restores the default DataRef and
    // the next one removes the field.
    field->setProperty(QStringLiteral("DataRef"), QStringLiteral("name"));
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());

    QTest::mouseClick(undo, Qt::LeftButton);
    // Reading the field stays valid after the undo steps too, because the history keeps the object
    // for redo.
    QCOMPARE(field->property(QStringLiteral("DataRef")).toString(), QStringLiteral("DataRef_1"));
    QVERIFY(redo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(d.canvas()->topLevelFieldCount(), 0);
    QCOMPARE(d.store()->getFieldCount(), 0);
    QVERIFY(!undo->isEnabled());

    // Two steps forward again, the placement and then the name, which leaves nothing to redo.
    QTest::mouseClick(redo, Qt::LeftButton);
    QTest::mouseClick(redo, Qt::LeftButton);
    d.checkParallel();
    QCOMPARE(d.canvas()->topLevelFields(), QList<FieldItem *>{field});
    QCOMPARE(field->property(QStringLiteral("DataRef")).toString(), QStringLiteral("name"));
    QVERIFY(!redo->isEnabled());
    QVERIFY(undo->isEnabled());
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_DesignCanvas)
#include "tst_designcanvas.moc"
