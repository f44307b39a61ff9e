// The semantic tree view on a fake tree: the name dialog's rules, where new
// nodes go, the context menus, highlighting and linking, the edit
// permission, importing templates and exporting.
#include "boxanswer.h"
#include "mainframetest.h"
#include "navieditfakes.h"
#include "naviviewtest.h"

#include "MXCustomTagImportDialog.h"
#include "MXCustomTagInputDialog.h"
#include "MXCustomTagView.h"
#include "MXNaviPanel.h"
#include "MXPushButton.h"
#include "MXTreeWidget.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace NaviEditFakes;
using namespace NaviViewTest;

namespace {

// Runs the semantic tree view against a fake document and checks the tree's rows and the
// document's nodes side by side. A tree test fills the fixture's root, calls onUpdateContent so
// that rows exist, picks a current row and then acts on it. Calls that open a dialog do not return
// until it closes, so its answer is arranged beforehand; message boxes are answered and recorded
// by a BoxAnswerer, whose take() hands over the texts so far. The fake manager's answers and
// recorded calls show whether an action reached the document at all.
const int kWait = 30000;

// Three top-level nodes; the first has two children, the second is linked.
void threeNodes(FakeTagManager *tags)
{
    // The order of these calls fixes the row numbers the tests use: 0 is eInvoice, 1 is Buyer, 2
    // is Seller. Inserting a node here shifts them.
    FakeTag *first = FakeTag::under(tags->root(), QStringLiteral("eInvoice"));
    FakeTag::under(first, QStringLiteral("InvoiceCode"), 1, QPoint(30, 40));
    FakeTag::under(first, QStringLiteral("InvoiceNo"));
    // Page 2 has to agree with the relocation that clickHighlightsOrClears adds to this node, as
    // that test expects the view to land on page 2.
    FakeTag::under(tags->root(), QStringLiteral("Buyer"), 2, QPoint(5, 5));
    FakeTag::under(tags->root(), QStringLiteral("Seller"));
}

// The document's side of a comparison. Direct children alone are listed, in document order, so a
// node put at the wrong place fails as well as a missing one.
QStringList childNames(MXDocCustomTag *node)
{
    QStringList names;
    for (int i = 0; i < node->childCount(); ++i)
        names << node->child(i)->getName();
    return names;
}

// The widget's side, the counterpart of childNames: tests compare both with the same list, so a
// row without its node, or a node without its row, is noticed.
QStringList childTexts(QTreeWidgetItem *row)
{
    QStringList texts;
    for (int i = 0; i < row->childCount(); ++i)
        texts << row->child(i)->text(0);
    return texts;
}

// A separator would appear here as an empty text, so the expected lists in menus_data also state
// that the menus have none.
QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    return texts;
}

// Types `name` into the next name dialog and presses OK.
void answerName(const QString &name)
{
    // Call this before the action that opens the dialog. The handler runs after this function has
    // returned, which is why the name is captured by value.
    MainFrameTest::whenShown<MXCustomTagInputDialog>(
        &QApplication::activeModalWidget, [name](MXCustomTagInputDialog *dialog) {
            dialog->lineEdit()->setText(name);
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        });
}

} // namespace

// Qt Test runs the private slots in order and calls each test once per row of its _data slot.
// Every test builds its own objects, so none depends on what another left behind.
class TestNaviTagView : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void emptyOrRefusedNameAddsNothing();
    void positions_data();
    void positions();
    void menus_data();
    void menus();
    void clickHighlightsOrClears();
    void linkOnePiecePerTextObject();
    void buttonsTriggerTheirActions();
    void editsNeedPermission();
    void importAsksOnlyOverRows();
    void templateDialog();
    void exportPaths_data();
    void exportPaths();
    void exportNeedsPermission();
};

void TestNaviTagView::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    // The rows mark both sides of the rule: a digit is refused in first place but taken later,
    // while a blank is refused in either place.
    QTest::newRow("leading digit") << "1abc" << false;
    QTest::newRow("inner blank") << "a b" << false;
    QTest::newRow("leading blank") << " a" << false;
    QTest::newRow("digit later") << "a1" << true;
    QTest::newRow("underscore") << "a_b" << true;
    QTest::newRow("Chinese") << "名称" << true;
}

void TestNaviTagView::names()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    MXCustomTagInputDialog dialog;
    QCOMPARE(dialog.lineEdit()->placeholderText(), QStringLiteral("新节点"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Has to exist before the click, since a refused name opens a modal box that needs an answer.
    BoxAnswerer boxes;
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.lineEdit()->setText(name);
    // A real click: a press and a release.  The check runs once.
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWait);
    // A refused name closes the dialog as Rejected; it does not stay open for another try.
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // One text exactly for a refused name: a check that ran twice for one click would leave two
    // and fail here.
    QCOMPARE(boxes.take(),
        accepted ? QStringList() : QStringList {QStringLiteral("内容首字母为数字或者包含空格")});
    QCOMPARE(finished.count(), 1);
    // The typed text is returned even after a refusal, so a caller has to look at the dialog's
    // result before using the name.
    QCOMPARE(dialog.getInputName(), name);
}

void TestNaviTagView::emptyOrRefusedNameAddsNothing()
{
    ViewFixture f;
    threeNodes(f.tags);
    MXCustomTagView view(f.view.get());
    view.onUpdateContent();
    view.tree()->setCurrentItem(view.tree()->topLevelItem(2));
    BoxAnswerer boxes;

    // OK with nothing typed: the placeholder is no name.
    answerName(QString());
    view.onAddNext();
    // The document refuses "a/b" although the dialog takes it.
    answerName(QStringLiteral("a/b"));
    view.onAdd();
    QCOMPARE(rowTexts(view.tree()), (QStringList {"eInvoice", "Buyer", "Seller"}));
    QCOMPARE(childNames(f.tags->root()), (QStringList {"eInvoice", "Buyer", "Seller"}));
    // Together with the two top-level lists this covers both places a node could have gone: beside
    // the current row, Seller, or under it.
    QCOMPARE(view.tree()->topLevelItem(2)->childCount(), 0);
    // A name refused by the document is dropped without a message, unlike one refused by the
    // dialog below.
    QVERIFY(boxes.take().isEmpty());

    // A name the dialog refuses reaches nothing either.
    answerName(QStringLiteral("9a"));
    view.onAdd();
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("内容首字母为数字或者包含空格")});
    QCOMPARE(f.tags->root()->child(2)->childCount(), 0);
}

void TestNaviTagView::positions_data()
{
    // The placement travels as an int, which needs no metatype declaration to be a test column;
    // positions() casts it back.
    QTest::addColumn<int>("placement");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("top");
    QTest::addColumn<QStringList>("children");
    const QStringList kids {"InvoiceCode", "InvoiceNo"};
    QTest::newRow("below the last") << int(MXCustomTagView::AddBelow) << 2
                                    << QStringList {"eInvoice", "Buyer", "Seller", "New"} << kids;
    // Row 0 is eInvoice, so a node below it gets index 1 and pushes Buyer to 2 and Seller to 3.
    QTest::newRow("below the first") << int(MXCustomTagView::AddBelow) << 0
                                     << QStringList {"eInvoice", "New", "Buyer", "Seller"} << kids;
    QTest::newRow("above the first") << int(MXCustomTagView::AddAbove) << 0
                                     << QStringList {"New", "eInvoice", "Buyer", "Seller"} << kids;
    QTest::newRow("a child") << int(MXCustomTagView::AddChild) << 0
                             << QStringList {"eInvoice", "Buyer", "Seller"}
                             << QStringList {"InvoiceCode", "InvoiceNo", "New"};
}

void TestNaviTagView::positions()
{
    QFETCH(int, placement);
    QFETCH(int, row);
    QFETCH(QStringList, top);
    QFETCH(QStringList, children);
    ViewFixture f;
    threeNodes(f.tags);
    MXCustomTagView view(f.view.get());
    view.onUpdateContent();
    view.tree()->setCurrentItem(view.tree()->topLevelItem(row));
    QTreeWidgetItem *added
        = view.addNode(MXCustomTagView::Placement(placement), QStringLiteral("New"));
    // Stops the test on a null row before the lines below use it.
    QVERIFY(added);
    QCOMPARE(view.tree()->currentItem(), added);
    // The rows and the document's nodes agree, and the row holds its node.
    QCOMPARE(rowTexts(view.tree()), top);
    QCOMPARE(childNames(f.tags->root()), top);
    // eInvoice is looked up by name because its row can move: with "above the first", New takes
    // row 0 and eInvoice goes to row 1.
    QCOMPARE(childTexts(view.tree()->topLevelItem(top.indexOf("eInvoice"))), children);
    QCOMPARE(childNames(f.tags->root()->child(top.indexOf("eInvoice"))), children);
    QCOMPARE(MXCustomTagView::nodeOf(added)->getName(), QStringLiteral("New"));
}

void TestNaviTagView::menus_data()
{
    QTest::addColumn<bool>("children");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QStringList>("menu");
    // A node with children is not offered the link entry, and whether it is linked makes no
    // difference to its menu.
    const QStringList withChildren {"添加子节点", "插入同级上节点", "插入同级下节点", "删除语义"};
    QTest::newRow("children, not linked") << true << false << withChildren;
    QTest::newRow("children, linked") << true << true << withChildren;
    QTest::newRow("leaf, not linked")
        << false << false
        << QStringList {"关联", "添加子节点", "插入同级上节点", "插入同级下节点", "删除语义"};
    // A linked leaf can be linked anew but gets no entry for adding a child; the unlinked leaf
    // above is the one case with all five entries.
    QTest::newRow("leaf, linked") << false << true
                                  << QStringList {
                                         "关联", "插入同级上节点", "插入同级下节点", "删除语义"};
}

void TestNaviTagView::menus()
{
    QFETCH(bool, children);
    QFETCH(bool, linked);
    QFETCH(QStringList, menu);
    ViewFixture f;
    // The page and the point alone make the node linked here: page 1 with a point is linked, page
    // 0 with a null point is not. No relocation is added.
    FakeTag *node = FakeTag::under(
        f.tags->root(), QStringLiteral("n"), linked ? 1 : 0, linked ? QPoint(3, 4) : QPoint());
    if (children)
        FakeTag::under(node, QStringLiteral("c"));
    MXCustomTagView view(f.view.get());
    view.onUpdateContent();
    // The caller owns the menu. Declared after the view, it is destroyed before it, so a menu
    // parented to the view would not be deleted twice.
    std::unique_ptr<QMenu> shown(view.menuFor(view.tree()->topLevelItem(0)));
    QVERIFY(shown);
    QCOMPARE(actionTexts(shown.get()), menu);
}

void TestNaviTagView::clickHighlightsOrClears()
{
    ViewFixture f;
    threeNodes(f.tags);
    // Child 1 is Buyer. The values are page 2, text object 69 and the flag that
    // linkOnePiecePerTextObject expects to be false on a first piece.
    static_cast<FakeTag *>(f.tags->root()->child(1))->relocations.append({2, 69, false});
    MXCustomTagView view(f.view.get());
    view.onUpdateContent();
    QCOMPARE(view.tree()->topLevelItem(0)->childCount(), 2);
    QVERIFY(view.tree()->topLevelItem(0)->isExpanded());

    // A linked node: its page comes into view, its text is highlighted.
    view.on_SenmanticItemClicked(view.tree()->topLevelItem(1), 0);
    // The page change may need the event loop, so it is waited for before the highlight is read.
    QTRY_COMPARE_WITH_TIMEOUT(f.view->curPageNo(), 2, kWait);
    MXTextInfo *run = f.view->getHighLightText();
    QVERIFY(run);
    QCOMPARE(int(run->pageNo), 2);
    // A node without a link clears the highlight and stays on the page.
    view.on_SenmanticItemClicked(view.tree()->topLevelItem(2), 0);
    QVERIFY(!f.view->getHighLightText());
    QCOMPARE(f.view->curPageNo(), 2);
}

void TestNaviTagView::linkOnePiecePerTextObject()
{
    ViewFixture f;
    threeNodes(f.tags);
    MXCustomTagView view(f.view.get());
    view.onUpdateContent();
    view.tree()->setCurrentItem(view.tree()->topLevelItem(2));
    // Nothing selected: nothing linked.
    view.onLink();
    auto *seller = static_cast<FakeTag *>(f.tags->root()->child(2));
    // This also makes sure the list starts empty, so the pieces compared at the end come from the
    // second onLink.
    QVERIFY(seller->relocations.isEmpty());

    // Glyphs of text objects 69, 69, 70, 70 (page 1) and 70, 71 (page 2).
    MXTextInfo *chain = nullptr;
    const QList<QPair<int, int>> glyphs {{1, 69}, {1, 69}, {1, 70}, {1, 70}, {2, 70}, {2, 71}};
    for (const auto &g : glyphs) {
        auto *glyph = new MXTextInfo;
        glyph->pageNo = g.first;
        glyph->textRef = g.second;
        // The first round passes a null chain; each result is carried into the next round, keeping
        // the glyphs in reading order.
        chain = MXTextInfo::append(chain, glyph);
    }
    f.view->setHighLightText(chain, HighlightSelection);
    view.onLink();
    // Six glyphs give three pieces, one for each change of text object. Object 70 runs on from
    // page 1 to page 2 and keeps the single piece {1, 70}, so {2, 70} does not appear. The flag is
    // false on the first piece and true on the later ones.
    QCOMPARE(
        seller->relocations, (QVector<Relocation> {{1, 69, false}, {1, 70, true}, {2, 71, true}}));
}

void TestNaviTagView::buttonsTriggerTheirActions()
{
    ViewFixture f;
    threeNodes(f.tags);
    MXCustomTagView view(f.view.get());
    view.resize(300, 500);
    // Shown before the pictures are measured, so that the buttons have their laid-out sizes.
    view.show();
    view.onUpdateContent();
    QCOMPARE(view.addButton()->toolTip(), QStringLiteral("添加子节点"));
    QCOMPARE(view.deleteButton()->toolTip(), QStringLiteral("删除节点"));
    // Each button's whole picture inside its padding, not cut by it.
    for (QPushButton *button : {static_cast<QPushButton *>(view.importButton()), static_cast<QPushButton *>(view.exportButton()),
             static_cast<QPushButton *>(view.addButton()), static_cast<QPushButton *>(view.deleteButton())})
        QCOMPARE(NaviViewTest::pictureCut(button), QString());
    // Buyer becomes the parent of the node added by the button below.
    view.tree()->setCurrentItem(view.tree()->topLevelItem(1));

    answerName(QStringLiteral("Address"));
    view.addButton()->click();
    QCOMPARE(childTexts(view.tree()->topLevelItem(1)), QStringList {"Address"});
    QCOMPARE(childNames(f.tags->root()->child(1)), QStringList {"Address"});

    // The delete button takes the current node and its subtree.
    view.tree()->setCurrentItem(view.tree()->topLevelItem(0));
    // No answer is arranged, as deleting is expected to go ahead without a question, even for
    // eInvoice with its two children.
    view.deleteButton()->click();
    QCOMPARE(rowTexts(view.tree()), (QStringList {"Buyer", "Seller"}));
    QCOMPARE(childNames(f.tags->root()), (QStringList {"Buyer", "Seller"}));
}

void TestNaviTagView::editsNeedPermission()
{
    ViewFixture f;
    threeNodes(f.tags);
    f.fake->setProperty(QStringLiteral("PermsEdit"), false);
    MXCustomTagView view(f.view.get());
    view.onUpdateContent();
    view.tree()->setCurrentItem(view.tree()->topLevelItem(2));
    auto *chain = new MXTextInfo;
    chain->pageNo = 1;
    chain->textRef = 5;
    // With a current row and a selected text in place, linking and the other edits have something
    // to work on, so a refusal comes from the permission and not from a missing target.
    f.view->setHighLightText(chain, HighlightSelection);
    BoxAnswerer boxes;

    view.onAdd();
    view.onAddNext();
    view.onDel();
    view.onLink();
    view.onImport();
    const QString refused = QStringLiteral("当前文档不允许编辑");
    // One message for each of the five calls above.
    QCOMPARE(boxes.take(), (QStringList {refused, refused, refused, refused, refused}));
    // The functions beneath the slots are called directly too: they have to refuse by themselves,
    // not rely on the slot having asked.
    QVERIFY(!view.addNode(MXCustomTagView::AddBelow, QStringLiteral("x")));
    QVERIFY(!view.importTemplate(QStringLiteral("语义树模板.xml")));
    QCOMPARE(childNames(f.tags->root()), (QStringList {"eInvoice", "Buyer", "Seller"}));
    QCOMPARE(view.tree()->topLevelItemCount(), 3);
    QVERIFY(static_cast<FakeTag *>(f.tags->root()->child(2))->relocations.isEmpty());
    QVERIFY(f.tags->imported.isEmpty());
}

void TestNaviTagView::importAsksOnlyOverRows()
{
    ViewFixture f;
    // The top-level names that the fake's tree has after a successful import.
    f.tags->replacement = QStringList {"标题", "正文"};
    MXCustomTagView view(f.view.get());
    view.onUpdateContent();
    // The answers are used in order, one per box. The first import must not take the No, or the
    // two imports over rows would get the wrong ones.
    BoxAnswerer boxes({MXMessageBox::No, MXMessageBox::Yes});

    // An empty tree is replaced without a question.
    QVERIFY(view.importTemplate(QStringLiteral("语义树模板最简.xml")));
    QVERIFY(boxes.take().isEmpty());
    // Compared by its ending, because the folder in front of /template depends on where the
    // program runs.
    QVERIFY(f.tags->imported.last().endsWith(QStringLiteral("/template/语义树模板最简.xml")));
    QCOMPARE(rowTexts(view.tree()), (QStringList {"标题", "正文"}));

    // Over rows: No keeps them, Yes replaces them.
    f.tags->replacement = QStringList {"eInvoice"};
    QVERIFY(!view.importTemplate(QStringLiteral("语义树模板.xml")));
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("是否替换现有语义树")});
    // Still the one import from before: answering No ends the matter before the document is asked.
    QCOMPARE(f.tags->imported.size(), 1);
    QCOMPARE(rowTexts(view.tree()), (QStringList {"标题", "正文"}));
    QVERIFY(view.importTemplate(QStringLiteral("语义树模板.xml")));
    QCOMPARE(rowTexts(view.tree()), QStringList {"eInvoice"});

    // A failed import leaves the rows and says which template failed.
    f.tags->importAnswer = false;
    // Drops the question of the import just made, so that told holds the texts of the failing one
    // alone.
    boxes.take();
    // Two boxes are expected: the question, answered Yes, and then the failure message, answered
    // Ok.
    boxes.setAnswers({MXMessageBox::Yes, MXMessageBox::Ok});
    QVERIFY(!view.importTemplate(QStringLiteral("语义树模板.xml")));
    QCOMPARE(rowTexts(view.tree()), QStringList {"eInvoice"});
    const QStringList told = boxes.take();
    QCOMPARE(told.size(), 2);
    QVERIFY2(told.at(1).startsWith(QStringLiteral("语义树导入失败")), qPrintable(told.at(1)));
    QVERIFY2(told.at(1).contains(QStringLiteral("语义树模板.xml")), qPrintable(told.at(1)));
}

void TestNaviTagView::templateDialog()
{
    MXCustomTagImportDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("导入语义模板"));
    QCOMPARE(dialog.list()->count(), 2);
    QCOMPARE(dialog.list()->item(0)->text(), QStringLiteral("电子公文"));
    QCOMPARE(dialog.list()->item(1)->text(), QStringLiteral("最简公文"));
    // Confirmed at once: the full template.
    QCOMPARE(dialog.getImportName(), QStringLiteral("语义树模板.xml"));
    dialog.list()->setCurrentRow(1);
    QCOMPARE(dialog.getImportName(), QStringLiteral("语义树模板最简.xml"));
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    // The simulated click is delivered before mouseClick returns, so no waiting is needed.
    QCOMPARE(accepted.count(), 1);
}

void TestNaviTagView::exportPaths_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "/t/a"
                               << "/t/a.xml";
    // The suffix is appended, not exchanged: a.txt becomes a.txt.xml.
    QTest::newRow("other suffix") << "/t/a.txt"
                                  << "/t/a.txt.xml";
    // A name with .xml in the middle is left as it is, so the test is not for the ending alone.
    QTest::newRow(".xml inside") << "/t/a.xml.bak"
                                 << "/t/a.xml.bak";
    QTest::newRow(".xml") << "/t/a.xml"
                          << "/t/a.xml";
    // An empty path stays empty instead of becoming ".xml", so a cancelled dialog can still be
    // told from a chosen file.
    QTest::newRow("cancelled") << ""
                               << "";
}

void TestNaviTagView::exportPaths()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(MXCustomTagView::exportPath(chosen), written);
}

void TestNaviTagView::exportNeedsPermission()
{
    ViewFixture f;
    threeNodes(f.tags);
    MXCustomTagView view(f.view.get());
    view.onUpdateContent();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    BoxAnswerer boxes;

    // Through the save dialog: a name typed with another suffix.
    MainFrameTest::onFileDialog([&dir](QFileDialog *dialog) {
        // A failing compare returns from this handler only and skips the accept below.
        QCOMPARE(dialog->nameFilters(), QStringList {"语义树(*.xml)"});
        dialog->selectFile(dir.filePath(QStringLiteral("tree.txt")));
        // Called by name because accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    view.onExport();
    // The typed tree.txt passes through the suffix rule and reaches the document as tree.txt.xml.
    QCOMPARE(f.tags->exported, QStringList {dir.filePath(QStringLiteral("tree.txt.xml"))});

    QVERIFY(boxes.take().isEmpty());

    // A file that cannot be written is named.
    f.tags->exportAnswer = false;
    const QString refused = dir.filePath(QStringLiteral("nowhere/tree.xml"));
    QVERIFY(!view.exportTo(refused));
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("语义树导出失败：无法写入文件 ") + refused});
    QCOMPARE(boxes.icons.last(), int(MXMessageBox::Error));
    // Restored so that the next refusal can come from the permission alone.
    f.tags->exportAnswer = true;

    f.fake->setProperty(QStringLiteral("PermsExport"), false);
    // No file dialog handler is arranged this time: the permission is expected to be checked
    // before any dialog opens.
    view.onExport();
    QCOMPARE(boxes.take(), QStringList {QStringLiteral("当前文档不允许导出语义树")});
    // The first export and the failed one, which the fake records although it answers false. The
    // refused call adds nothing.
    QCOMPARE(f.tags->exported.size(), 2);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestNaviTagView)
#include "tst_navitagview.moc"
