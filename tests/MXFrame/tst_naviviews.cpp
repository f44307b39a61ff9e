// The navigation views on the counting fake document: bookmarks (names,
// places, destinations, edits), the outline (rows, expansion, actions, the
// PDF road), thumbnails (visible-only rendering off the GUI thread, scales,
// throttle, frame, page edits) and layers.
#include "boxanswer.h"
#include "showntexts.h"
#include "naviviewtest.h"
#include "navifakes.h"
#include "viewtest.h"

#include "MXBookMarkView.h"
#include "MXDocViewRenderQueue.h"
#include "MXListWidget.h"
#include "MXMapLayerView.h"
#include "MXModifyView.h"
#include "MXNaviPanel.h"
#include "MXOutLineView.h"
#include "MXThumbNailView.h"
#include "MXTreeWidget.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>

using namespace NaviFakes;
using namespace NaviViewTest;

namespace {

const int kWait = 30000;

// A fake document shown in a recording page view, as a window shows it.
struct Fixture
{
    MXDocument doc;
    EditableDocument *fake = nullptr;
    std::unique_ptr<RecordingScene> view;

    explicit Fixture(const QVector<QSize> &sizes, QSize viewport = QSize(800, 600))
    {
        fake = EditableDocument::adopt(doc, sizes);
        view.reset(new RecordingScene);
        view->show();
        ViewTest::setViewportSize(*view, viewport);
        view->loadDoc(&doc);
        view->changeReadMode(0);
        view->changeZoomMode(4);
        view->initFinished();
    }
    Fixture(int pages, QSize size = QSize(600, 800), QSize viewport = QSize(800, 600))
        : Fixture(QVector<QSize>(pages, size), viewport)
    {
    }
    ~Fixture()
    {
        fake->release();
        view.reset();
    }
    FakeBookmarkManager *bookmarks()
    {
        if (!fake->m_bookmarkManager)
            fake->m_bookmarkManager = new FakeBookmarkManager(&doc);
        return static_cast<FakeBookmarkManager *>(fake->m_bookmarkManager.data());
    }
};

// Thumbnail renders are whole pages at a small zoom; the view's blocks are
// drawn at the view's zoom.
int thumbnailRenders(FakeDocumentPrivate *fake)
{
    int count = 0;
    for (const auto &call : fake->calls())
        count += call.zoom < 0.5f ? 1 : 0;
    return count;
}

int iconsHeld(MXListWidget *list)
{
    int held = 0;
    for (int row = 0; row < list->count(); ++row)
        held += list->item(row)->icon().isNull() ? 0 : 1;
    return held;
}

} // namespace

class TestNaviViews : public QObject
{
    Q_OBJECT

private slots:
    void panelHoldsTheViews();

    void defaultNames_data();
    void defaultNames();
    void addKeepsNamesApart();
    void refusedAddLeavesNoRow();
    void renameRefused_data();
    void renameRefused();
    void renameLeftAsItIsKeepsALongName_data();
    void renameLeftAsItIsKeepsALongName();
    void rowEditorKeepsALongName_data();
    void rowEditorKeepsALongName();
    void placeNeverNegative();
    void destinations_data();
    void destinations();
    void sameNamesKeepTheirPlaces();
    void deleteAsksAndPermissionRefuses();
    void rebuildWhileAdding();

    void outlineRowsAndExpansion();
    void outlineActionsInOrder();
    void deepOutline();
    void outlineWithoutActionManager();

    void scaleTable_data();
    void scaleTable();
    void visibleOnlyRendering();
    void rowsPulledIntoViewAreDrawn();
    void largePageFitsItsBox();
    void staleResultsAreDropped();
    void heldRendererKeepsTheListAlive();
    void thumbnailStoppedFromOutsideIsDrawnAgain();
    void jumpThrottle();
    void frameDragStopsAtEdges_data();
    void frameDragStopsAtEdges();
    void pageMoves();
    void pageEditsNeedPermission();

    void layers();
};

void TestNaviViews::panelHoldsTheViews()
{
    Fixture f(3);
    MXNaviPanel panel(f.view.get(), QStringLiteral("导航"), nullptr);
    QVERIFY(qobject_cast<MXOutLineView *>(panel.view(0)));
    QVERIFY(qobject_cast<MXThumbNailView *>(panel.view(1)));
    QVERIFY(qobject_cast<MXBookMarkView *>(panel.view(2)));
    QVERIFY(qobject_cast<MXMapLayerView *>(panel.view(5)));
    auto *modify = qobject_cast<MXModifyView *>(panel.view(8));
    QVERIFY(modify);
    panel.setDefaultNavi(8);
    QCOMPARE(modify->tree()->topLevelItemCount(), 0);
}

// --- Bookmarks ------------------------------------------------------------------------

void TestNaviViews::defaultNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("next");
    QTest::newRow("highest number wins") << QStringList{"无标题1", "无标题7", "目录"} << "无标题8";
    QTest::newRow("letters leave the counter") << QStringList{"无标题x"} << "无标题1";
    QTest::newRow("bare prefix counts as 0") << QStringList{"无标题"} << "无标题1";
    QTest::newRow("none") << QStringList{} << "无标题1";
}

void TestNaviViews::defaultNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, next);
    Fixture f(3);
    for (const QString &name : names)
        f.bookmarks()->add(name);
    MXBookMarkView view(f.view.get());
    view.onUpdateContent();
    QCOMPARE(rowTexts(view.tree()), names);
    QCOMPARE(view.nextDefaultName(), next);
    // The counter survives a rebuild and never goes down.
    view.onUpdateContent();
    QCOMPARE(view.nextDefaultName(), next);
}

// The document refuses the bookmark (here the name put in place of a taken
// one was taken meanwhile by another road): the user is told, and no row
// stands for a bookmark the document does not have.
void TestNaviViews::refusedAddLeavesNoRow()
{
    Fixture f(3);
    f.bookmarks()->add(QStringLiteral("目录"));
    MXBookMarkView view(f.view.get());
    view.resize(300, 500);
    view.show();
    view.onUpdateContent();
    f.bookmarks()->add(QStringLiteral("无标题1"));
    BoxAnswerer boxes;
    boxes.grabAs(1, QStringLiteral("bookmark-add-failed"));
    view.onAddBookmark();
    QVERIFY(view.editor());
    view.editor()->setText(QStringLiteral("目录"));
    emit view.editor()->editingFinished();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, kWait);
    MX_COMPARE_TEXTS(boxes.take(), (QStringList{QStringLiteral("名字重复，请重新命名"), QStringLiteral("添加书签失败！")}));
    // A notice, then a failure: the error picture under a failure's title.
    QCOMPARE(boxes.icons, (QList<int>{int(MXMessageBox::Information), int(MXMessageBox::Error)}));
    MX_COMPARE_TEXTS(boxes.titles, (QStringList {QStringLiteral("提示"), QStringLiteral("错误")}));
    QCOMPARE(f.bookmarks()->getBookmarkCount(), 2);
    MX_COMPARE_TEXTS(rowTexts(view.tree()), QStringList{QStringLiteral("目录")});
    QVERIFY(!view.pendingRow());
    QVERIFY(!view.editor());
}

void TestNaviViews::addKeepsNamesApart()
{
    Fixture f(3);
    f.bookmarks()->add(QStringLiteral("目录"));
    MXBookMarkView view(f.view.get());
    view.resize(300, 500);
    view.show();
    view.onUpdateContent();
    BoxAnswerer boxes;

    view.onAddBookmark();
    QVERIFY(view.editor());
    MX_COMPARE_TEXT(view.editor()->text(), QStringLiteral("无标题1"));
    // A second add while the first is typed does not start another.
    view.editor()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(view.editor()->hasFocus(), kWait);
    view.onAddBookmark();
    QCOMPARE(view.tree()->topLevelItemCount(), 2);

    // A taken name becomes the next default one.
    view.editor()->setText(QStringLiteral("目录"));
    emit view.editor()->editingFinished();
    QTRY_COMPARE_WITH_TIMEOUT(f.bookmarks()->getBookmarkCount(), 2, kWait);
    MX_COMPARE_TEXTS(boxes.take(), QStringList{QStringLiteral("名字重复，请重新命名")});
    MX_COMPARE_TEXT(f.bookmarks()->getBookmark(1)->getName(), QStringLiteral("无标题1"));
    MX_COMPARE_TEXTS(rowTexts(view.tree()), (QStringList{"目录", "无标题1"}));
    QVERIFY(!view.pendingRow());
    MX_COMPARE_TEXT(view.nextDefaultName(), QStringLiteral("无标题2"));
    // The row goes to its bookmark.
    QCOMPARE(view.tree()->topLevelItem(1)->data(0, Qt::UserRole).toULongLong(),
             quint64(reinterpret_cast<quintptr>(f.bookmarks()->getBookmark(1))));
}

void TestNaviViews::renameRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("renamed");
    QTest::newRow("free") << "附录" << "附录" << true;
    QTest::newRow("taken") << "目录" << "前言" << false;
    QTest::newRow("empty") << "" << "前言" << false;
    QTest::newRow("default name counts") << "无标题5" << "无标题5" << true;
}

void TestNaviViews::renameRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(bool, renamed);
    Fixture f(3);
    f.bookmarks()->add(QStringLiteral("目录"));
    f.bookmarks()->add(QStringLiteral("前言"));
    MXBookMarkView view(f.view.get());
    view.onUpdateContent();
    BoxAnswerer boxes;
    QTreeWidgetItem *row = view.tree()->topLevelItem(1);
    view.tree()->setCurrentItem(row);
    QVERIFY(view.renameBookmark(row));
    QVERIFY(view.editor());
    view.editor()->setText(name);
    emit view.editor()->editingFinished();
    QCOMPARE(row->text(0), shown);
    QCOMPARE(f.bookmarks()->getBookmark(1)->getName(), shown);
    QCOMPARE(boxes.take().isEmpty(), renamed);
    QVERIFY(!view.editor());
    MX_COMPARE_TEXT(view.nextDefaultName(), name == QStringLiteral("无标题5") ? QStringLiteral("无标题6")
                                                                      : QStringLiteral("无标题1"));
}

void TestNaviViews::renameLeftAsItIsKeepsALongName_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("32,768") << 32768;
    QTest::newRow("100,000") << 100000;
}

// A bookmark's name of more than 32,767 characters, its rename opened and
// left as it is: the toolkit's line kept 32,767 characters and the
// bookmark was renamed to them (a short name left as it was was refused as
// taken by itself).
void TestNaviViews::renameLeftAsItIsKeepsALongName()
{
    QFETCH(int, size);
    const QString words = QStringLiteral("第一章 Chapter 1 总则 ");
    const QString name = words.repeated(size / words.size() + 1).left(size);
    Fixture f(3);
    f.bookmarks()->add(name);
    MXBookMarkView view(f.view.get());
    view.onUpdateContent();
    QTreeWidgetItem *row = view.tree()->topLevelItem(0);
    view.tree()->setCurrentItem(row);
    BoxAnswerer boxes;
    QVERIFY(view.renameBookmark(row));
    QVERIFY(view.editor());
    emit view.editor()->editingFinished();
    const QString kept = f.bookmarks()->getBookmark(0)->getName();
    QVERIFY2(kept == name, qPrintable(QStringLiteral("%1 characters of %2 kept").arg(kept.size()).arg(size)));
    QVERIFY(!view.editor());
    // Its own name is not taken.
    MX_COMPARE_TEXTS(boxes.take(), QStringList());
}

void TestNaviViews::rowEditorKeepsALongName_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("leave");
    const QList<QPair<const char *, int>> sizes = {
        {"32,767", 32767}, {"32,768", 32768}, {"100,000", 100000}, {"524,288", 524288}};
    for (const auto &size : sizes)
        for (const char *leave : {"Return", "a click elsewhere", "Esc"})
            QTest::addRow("%s: F2, %s", size.first, leave) << size.second << "F2" << leave;
    QTest::addRow("100,000: a double click, Return") << 100000 << "double click" << "Return";
}

// A bookmark once renamed stays editable in its row, where F2 or a double
// click opens the tree's own line on its name: the toolkit's kept 32,767
// characters of a longer name and put them in the row when it was left,
// and the next rename, left as it was, renamed the bookmark to them.
void TestNaviViews::rowEditorKeepsALongName()
{
    QFETCH(int, size);
    QFETCH(QString, open);
    QFETCH(QString, leave);
    const QString words = QStringLiteral("第一章 Chapter 1 总则 \U0001F600 ");
    QString name = words.repeated(size / words.size() + 1).left(size);
    if (name.at(size - 1).isHighSurrogate())
        name.replace(size - 1, 1, QLatin1Char('x'));
    Fixture f(3);
    f.bookmarks()->add(name);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *view = new MXBookMarkView(f.view.get());
    column->addWidget(view);
    auto *elsewhere = new QLineEdit(&window);
    column->addWidget(elsewhere);
    window.resize(400, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    view->onUpdateContent();
    QTreeWidget *tree = view->tree();
    QTreeWidgetItem *row = tree->topLevelItem(0);
    tree->setCurrentItem(row);
    BoxAnswerer boxes;
    QVERIFY(view->renameBookmark(row));
    QVERIFY(view->editor());
    emit view->editor()->editingFinished();
    QVERIFY(!view->editor());
    QVERIFY2(row->flags() & Qt::ItemIsEditable, "a renamed bookmark's row is not editable any more");
    tree->setFocus();
    if (open == QLatin1String("F2")) {
        QTest::keyClick(tree, Qt::Key_F2);
    } else {
        const QPoint at = tree->visualItemRect(row).center();
        // As a person's: press, release, the second press, release.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    QLineEdit *line = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT((line = qobject_cast<QLineEdit *>(QApplication::focusWidget())) && line != elsewhere,
        qPrintable(QStringLiteral("%1 opened no line in the row").arg(open)), 30000);
    const QPointer<QLineEdit> editor(line);
    if (leave == QLatin1String("Return"))
        QTest::keyClick(line, Qt::Key_Return);
    else if (leave == QLatin1String("Esc"))
        QTest::keyClick(line, Qt::Key_Escape);
    else
        QTest::mouseClick(elsewhere, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(!editor || !editor->isVisible(), "the row's line stayed open", 30000);
    const QString shown = row->text(0);
    QVERIFY2(shown == name, qPrintable(QStringLiteral("%1 characters of a name of %2 kept in the row after %3")
                                           .arg(shown.size()).arg(size).arg(leave)));
    // And the rename after it, left as it is, keeps the bookmark's name.
    QVERIFY(view->renameBookmark(row));
    emit view->editor()->editingFinished();
    const QString kept = f.bookmarks()->getBookmark(0)->getName();
    QVERIFY2(kept == name, qPrintable(QStringLiteral("%1 characters of %2 kept").arg(kept.size()).arg(size)));
    MX_COMPARE_TEXTS(boxes.take(), QStringList());
}

void TestNaviViews::placeNeverNegative()
{
    Fixture f(5);
    f.bookmarks();
    MXBookMarkView view(f.view.get());
    view.onUpdateContent();
    // At the top the page's corner lies inside the viewport (the margin).
    int page = 0;
    QPoint pos;
    QVERIFY(view.placeShown(&page, &pos));
    QCOMPARE(page, 1);
    QCOMPARE(pos, QPoint(0, 0));
    // Further down the top of page 2 is 100 units above the viewport.
    const QRect second = f.view->getPageArea(2);
    f.view->verticalScrollBar()->setValue(second.top() + 100);
    QVERIFY(view.placeShown(&page, &pos));
    QCOMPARE(page, 2);
    QCOMPARE(pos.y(), 100);
    QCOMPARE(pos.x(), 0);

    BoxAnswerer boxes;
    view.onAddBookmark();
    emit view.editor()->editingFinished();
    QCOMPARE(f.bookmarks()->getBookmarkCount(), 1);
    QCOMPARE(f.bookmarks()->getBookmark(0)->pageNo(), 2);
    QCOMPARE(f.bookmarks()->getBookmark(0)->pagePos(), QPoint(0, 100));
}

void TestNaviViews::destinations_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("mode");      // -1: unchanged
    QTest::addColumn<float>("scale");   // the document's zoom afterwards
    QTest::addColumn<int>("offsetY");   // scroll below page 4's top; -1 not checked
    QTest::newRow("empty") << "" << 0.0f << -1 << 1.0f << 0;
    QTest::newRow("xyz zoom 0") << "XYZ" << 0.0f << 4 << 1.0f << 200;
    QTest::newRow("xyz zoom 2") << "XYZ" << 2.0f << 4 << 2.0f << 400;
    QTest::newRow("xyz gigantic zoom") << "xyz" << 1e9f << 4 << 64.0f << -1;
    QTest::newRow("fit") << "Fit" << 0.0f << 3 << -1.0f << 0;
    QTest::newRow("fit width") << "fith" << 0.0f << 1 << -1.0f << -1;
    QTest::newRow("fit height") << "FitV" << 0.0f << 2 << -1.0f << -1;
    QTest::newRow("fit region") << "fitr" << 0.0f << -1 << -1.0f << -1;
    QTest::newRow("unknown") << "other" << 0.0f << -1 << 1.0f << -2;
}

void TestNaviViews::destinations()
{
    QFETCH(QString, type);
    QFETCH(float, zoom);
    QFETCH(int, mode);
    QFETCH(float, scale);
    QFETCH(int, offsetY);
    Fixture f(8, QSize(600, 800));
    f.bookmarks()->add(QStringLiteral("甲"), 4, QPoint(30, 200), type, zoom, QPoint(330, 500));
    MXBookMarkView view(f.view.get());
    view.onUpdateContent();
    const int modeBefore = f.view->zoomMode();
    const int before = f.view->verticalScrollBar()->value();
    view.onBookmarkItemClicked(view.tree()->topLevelItem(0), 0);
    QCOMPARE(f.view->zoomMode(), mode == -1 ? modeBefore : mode);
    if (scale > 0)
        QCOMPARE(f.doc.getScale(), scale);
    if (offsetY == -2) {
        QCOMPARE(f.view->verticalScrollBar()->value(), before);
    } else {
        QCOMPARE(f.view->curPageNo(), 4);
        if (offsetY >= 0)
            QCOMPARE(f.view->verticalScrollBar()->value() - f.view->getPageArea(4).top(), offsetY);
    }
    if (type == QLatin1String("fitr")) {
        // The region's 300 x 300 units fill the 800 x 600 viewport.
        QCOMPARE(f.doc.getScale(), 2.0f);
    }
    // A click outside column 0 counts for nothing.
    f.view->gotoPage(1);
    view.onBookmarkItemClicked(view.tree()->topLevelItem(0), 1);
    QCOMPARE(f.view->curPageNo(), 1);
}

void TestNaviViews::sameNamesKeepTheirPlaces()
{
    Fixture f(8);
    f.bookmarks()->add(QStringLiteral("同名"), 3);
    f.bookmarks()->add(QStringLiteral("同名"), 7);
    MXBookMarkView view(f.view.get());
    view.onUpdateContent();
    view.onBookmarkItemClicked(view.tree()->topLevelItem(1), 0);
    QCOMPARE(f.view->curPageNo(), 7);
    view.onBookmarkItemClicked(view.tree()->topLevelItem(0), 0);
    QCOMPARE(f.view->curPageNo(), 3);
    view.tree()->setCurrentItem(view.tree()->topLevelItem(1));
    MX_COMPARE_TEXT(view.selectBookmark(), QStringLiteral("同名"));
    view.tree()->setCurrentItem(nullptr);
    QCOMPARE(view.selectBookmark(), QString());
}

void TestNaviViews::deleteAsksAndPermissionRefuses()
{
    Fixture f(3);
    f.bookmarks()->add(QStringLiteral("目录"));
    f.bookmarks()->add(QStringLiteral("无标题3"));
    MXBookMarkView view(f.view.get());
    view.onUpdateContent();
    BoxAnswerer boxes({MXMessageBox::No, MXMessageBox::Yes});
    view.tree()->setCurrentItem(view.tree()->topLevelItem(1));
    view.onDeleteBookmark();
    MX_COMPARE_TEXTS(boxes.take(), QStringList{QStringLiteral("是否要删除书签 - 无标题3?")});
    QCOMPARE(f.bookmarks()->getBookmarkCount(), 2);
    view.onDeleteBookmark();
    QCOMPARE(f.bookmarks()->getBookmarkCount(), 1);
    MX_COMPARE_TEXTS(rowTexts(view.tree()), QStringList{"目录"});
    boxes.take();

    // Without the edit permission nothing is added or deleted, and the
    // menu offers its actions disabled.
    f.fake->setProperty(QStringLiteral("PermsEdit"), false);
    view.tree()->setCurrentItem(view.tree()->topLevelItem(0));
    view.onAddBookmark();
    view.onDeleteBookmark();
    MX_COMPARE_TEXTS(boxes.take(), (QStringList{"当前文档不允许编辑", "当前文档不允许编辑"}));
    QCOMPARE(f.bookmarks()->getBookmarkCount(), 1);
    QCOMPARE(view.tree()->topLevelItemCount(), 1);
    const QRect first = view.tree()->visualItemRect(view.tree()->topLevelItem(0));
    std::unique_ptr<QMenu> onRow(view.buildMenu(first.center()));
    QCOMPARE(onRow->actions().size(), 4);
    for (QAction *action : onRow->actions())
        QVERIFY(!action->isEnabled());
    std::unique_ptr<QMenu> onNothing(view.buildMenu(QPoint(5, first.bottom() + 200)));
    QCOMPARE(onNothing->actions().size(), 1);
    MX_COMPARE_TEXT(onNothing->actions().first()->text(), QStringLiteral("添加书签"));
}

void TestNaviViews::rebuildWhileAdding()
{
    Fixture f(3);
    f.bookmarks();
    MXBookMarkView view(f.view.get());
    view.resize(300, 500);
    view.show();
    view.onUpdateContent();
    view.onAddBookmark();
    QPointer<QLineEdit> editor = view.editor();
    QVERIFY(editor);
    editor->setText(QStringLiteral("正在输入"));
    editor->setFocus();
    // The rows go while the editor has the focus; the editor may report
    // on its way out.
    view.onUpdateContent();
    QCoreApplication::processEvents();
    QVERIFY(!view.pendingRow());
    QVERIFY(!view.editor());
    if (editor)
        emit editor->editingFinished();
    QTRY_VERIFY_WITH_TIMEOUT(!editor, kWait);
    QCOMPARE(f.bookmarks() ? f.bookmarks()->getBookmarkCount() : 0, 0);
    QCOMPARE(view.tree()->topLevelItemCount(), 0);
    // A new add works as before.
    view.onAddBookmark();
    emit view.editor()->editingFinished();
    QCOMPARE(f.bookmarks()->getBookmarkCount(), 1);
}

// --- Outline ----------------------------------------------------------------------------

void TestNaviViews::outlineRowsAndExpansion()
{
    Fixture f(5);
    auto *manager = new FakeOutlineManager(&f.doc);
    f.fake->m_outlineManager = manager;
    auto *one = new FakeOutline(&f.doc, manager->root(), QStringLiteral("一"));
    new FakeOutline(&f.doc, one, QStringLiteral("一.1"));
    auto *two = new FakeOutline(&f.doc, manager->root(), QStringLiteral("二"), false);
    new FakeOutline(&f.doc, two, QStringLiteral("二.1"));
    new FakeOutline(&f.doc, manager->root(), QStringLiteral("三"));
    MXOutLineView view(f.view.get());
    view.onUpdateContent();
    MX_COMPARE_TEXTS(rowTexts(view.tree()), (QStringList{"一", "二", "三"}));
    QTreeWidgetItem *rowOne = view.tree()->topLevelItem(0);
    QTreeWidgetItem *rowTwo = view.tree()->topLevelItem(1);
    QVERIFY(rowOne->isExpanded());
    QVERIFY(!rowTwo->isExpanded());
    MX_COMPARE_TEXT(rowTwo->child(0)->text(0), QStringLiteral("二.1"));
    // The user's own expanding does not survive a refresh.
    rowTwo->setExpanded(true);
    rowOne->setExpanded(false);
    view.onUpdateContent();
    QVERIFY(view.tree()->topLevelItem(0)->isExpanded());
    QVERIFY(!view.tree()->topLevelItem(1)->isExpanded());

    // Without an outline the tree stays empty.
    f.fake->m_outlineManager = nullptr;
    view.onUpdateContent();
    QCOMPARE(view.tree()->topLevelItemCount(), 0);
    delete manager;
}

void TestNaviViews::outlineActionsInOrder()
{
    Fixture f(8);
    auto *manager = new FakeOutlineManager(&f.doc);
    f.fake->m_outlineManager = manager;
    auto *actions = new FakeActionManager(&f.doc);
    f.fake->m_actionManager = actions;
    auto *chapter = new FakeOutline(&f.doc, manager->root(), QStringLiteral("章"));
    new FakeOutline(&f.doc, manager->root(), QStringLiteral("无动作"));
    MXDocActionManager::ActionInfo toSix;
    toSix.type = 0;
    toSix.destType = QStringLiteral("XYZ");
    toSix.page = 6;
    MXDocActionManager::ActionInfo toThree = toSix;
    toThree.page = 3;
    actions->actions.insert(chapter, {toSix, toThree});
    MXOutLineView view(f.view.get());
    view.onUpdateContent();
    view.on_outlineItemClicked(view.tree()->topLevelItem(0), 0);
    QCOMPARE(f.view->actions.size(), 2);
    QCOMPARE(f.view->actions.at(0).page, 6);
    QCOMPARE(f.view->actions.at(1).page, 3);
    QCOMPARE(f.view->curPageNo(), 3);
    // An entry without actions, and a click off column 0, do nothing.
    view.on_outlineItemClicked(view.tree()->topLevelItem(1), 0);
    view.on_outlineItemClicked(view.tree()->topLevelItem(0), 1);
    QCOMPARE(f.view->actions.size(), 2);
}

void TestNaviViews::deepOutline()
{
    Fixture f(2);
    auto *manager = new FakeOutlineManager(&f.doc);
    f.fake->m_outlineManager = manager;
    FakeOutline *node = manager->root();
    for (int depth = 0; depth < 10000; ++depth)
        node = new FakeOutline(&f.doc, node, QString::number(depth), depth % 2 == 0);
    {
        MXOutLineView view(f.view.get());
        view.resize(300, 600);
        view.show();
        view.onUpdateContent();
        view.onUpdateContent();
        QTreeWidgetItem *row = view.tree()->topLevelItem(0);
        int depth = 0;
        while (row && row->childCount() == 1) {
            row = row->child(0);
            ++depth;
        }
        QCOMPARE(depth, 9999);
        QCOMPARE(row->text(0), QStringLiteral("9999"));
        QCoreApplication::processEvents();
    }
    f.fake->m_outlineManager = nullptr;
    delete manager;
}

void TestNaviViews::outlineWithoutActionManager()
{
    Fixture f(8);
    auto *manager = new FakeOutlineManager(&f.doc);
    f.fake->m_outlineManager = manager;
    new FakeOutline(&f.doc, manager->root(), QStringLiteral("第五页"), true, 5, QPoint(40, 120));
    new FakeOutline(&f.doc, manager->root(), QStringLiteral("无页"), true, 0, QPoint(40, 120));
    f.doc.setScale(2.0f);
    MXOutLineView view(f.view.get());
    view.onUpdateContent();
    view.on_outlineItemClicked(view.tree()->topLevelItem(0), 0);
    QCOMPARE(f.view->curPageNo(), 5);
    // (40, 120) at zoom 2.
    QCOMPARE(f.view->verticalScrollBar()->value() - f.view->getPageArea(5).top(), 240);
    const int at = f.view->verticalScrollBar()->value();
    view.on_outlineItemClicked(view.tree()->topLevelItem(1), 0);
    QCOMPARE(f.view->verticalScrollBar()->value(), at);
    QVERIFY(f.view->actions.isEmpty());
}

// --- Thumbnails -----------------------------------------------------------------------

void TestNaviViews::scaleTable_data()
{
    QTest::addColumn<QSizeF>("first");
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<float>("firstScale");
    QTest::addColumn<float>("pageScale");
    QTest::newRow("equal pages") << QSizeF(794, 1123) << QSizeF(794, 1123) << float(119.0 / 794)
                                 << float(119.0 / 794);
    QTest::newRow("wide page 1") << QSizeF(1190, 842) << QSizeF(1190, 842) << float(119.0 / 1190)
                                 << float(119.0 / 1190);
    QTest::newRow("ten times larger") << QSizeF(794, 1123) << QSizeF(7940, 11230) << float(119.0 / 794)
                                      << float(119.0 / 7940);
    QTest::newRow("smaller page keeps page 1's scale")
        << QSizeF(794, 1123) << QSizeF(397, 561) << float(119.0 / 794) << float(119.0 / 794);
    QTest::newRow("zero-size page 1") << QSizeF(0, 1123) << QSizeF(794, 1123) << 0.15f << float(119.0 / 794);
    QTest::newRow("zero-size page") << QSizeF(794, 1123) << QSizeF(0, 0) << float(119.0 / 794)
                                    << float(119.0 / 794);
}

void TestNaviViews::scaleTable()
{
    QFETCH(QSizeF, first);
    QFETCH(QSizeF, page);
    QFETCH(float, firstScale);
    QFETCH(float, pageScale);
    const float s = MXThumbNailView::firstPageScale(first.width(), first.height());
    QCOMPARE(s, firstScale);
    const float p = MXThumbNailView::pageScale(s, page.width(), page.height());
    QVERIFY(qAbs(p - std::min(pageScale, s)) < 1e-6f);
    QVERIFY(page.width() * p <= 119.5 && page.height() * p <= 169.5);
}

void TestNaviViews::visibleOnlyRendering()
{
    Fixture f(400, QSize(600, 800));
    MXThumbNailView view(f.view.get());
    view.resize(230, 800);
    view.show();
    view.onUpdateContent();
    MXListWidget *list = view.list();
    QCOMPARE(list->count(), 400);
    QTRY_VERIFY_WITH_TIMEOUT(visibleIconsFilled(list), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(f.view->renderQueue()->isIdle(), kWait);
    for (const auto &call : f.fake->calls())
        QVERIFY(!call.onGuiThread);

    // Wheel down about a hundred pages, notch by notch.
    QSet<int> entered;
    connect(list, &MXListWidget::viewItemsUpdated, &view, [&]() {
        for (QListWidgetItem *item : list->getVItems())
            entered.insert(list->row(item));
    });
    f.fake->clearCalls();
    view.resetStats();
    const int rowHeight = list->visualItemRect(list->item(1)).top() - list->visualItemRect(list->item(0)).top();
    for (int notch = 0; notch < 5000 && list->verticalScrollBar()->value() < rowHeight * 100; ++notch) {
        ViewTest::wheel(list->viewport(), -120);
        QVERIFY(iconsHeld(list) <= list->getVItems().size());
        QCoreApplication::processEvents();
    }
    QVERIFY(list->verticalScrollBar()->value() >= rowHeight * 100);
    QTRY_VERIFY_WITH_TIMEOUT(visibleIconsFilled(list) && f.view->renderQueue()->isIdle(), kWait);
    // Only rows that were announced in view were ever drawn, each once.
    QSet<int> rendered;
    for (const auto &call : f.fake->calls()) {
        if (call.zoom >= 0.5f)
            continue;
        QVERIFY2(entered.contains(call.page - 1), qPrintable(QString::number(call.page)));
        rendered.insert(call.page);
    }
    QVERIFY(thumbnailRenders(f.fake) <= entered.size());
    QVERIFY(iconsHeld(list) <= list->getVItems().size());
    QVERIFY(view.stats().peakIcons <= list->getVItems().size() + 2);
    // The icon is the page's picture at the page's scale, of the page as
    // the page view knows it (this fake never reports its pages loaded).
    QListWidgetItem *shown = list->getVItems().first();
    const int page = shown->text().toInt();
    const QSize known = f.view->getPageArea(page).size();
    std::unique_ptr<QImage> expected(
        f.fake->picture(page, QRectF(QPointF(0, 0), QSizeF(known)), view.scaleOf(page), 0, 0));
    QCOMPARE(shown->icon().availableSizes().value(0), expected->size());
    QCOMPARE(shown->icon().pixmap(expected->size()).toImage().convertToFormat(QImage::Format_RGB32),
             expected->convertToFormat(QImage::Format_RGB32));
}

// Wide pages make rows lower than the rows laid out before any picture:
// as pictures arrive, rows below come into view, and they are drawn too.
void TestNaviViews::rowsPulledIntoViewAreDrawn()
{
    Fixture f(12, QSize(600, 400));
    MXThumbNailView view(f.view.get());
    view.resize(230, 500);
    view.show();
    view.onUpdateContent();
    MXListWidget *list = view.list();
    const int before = list->viewport()->height() / list->visualItemRect(list->item(0)).height();
    QTRY_VERIFY_WITH_TIMEOUT(shownRowsFilled(list), kWait);
    const QRect area = list->viewport()->rect();
    int shown = 0;
    for (int row = 0; row < list->count(); ++row)
        shown += list->visualItemRect(list->item(row)).intersects(area) ? 1 : 0;
    QVERIFY2(shown > before + 1, qPrintable(QStringLiteral("%1 rows then %2").arg(before).arg(shown)));
}

void TestNaviViews::largePageFitsItsBox()
{
    // The second page is ten times larger than page 1.
    Fixture f({QSize(600, 800), QSize(6000, 8000), QSize(600, 800)});
    MXThumbNailView view(f.view.get());
    view.resize(230, 800);
    view.show();
    view.onUpdateContent();
    QTRY_VERIFY_WITH_TIMEOUT(visibleIconsFilled(view.list()) && f.view->renderQueue()->isIdle(), kWait);
    QCOMPARE(view.list()->item(0)->icon().availableSizes().value(0), QSize(119, 159));
    QCOMPARE(view.list()->item(1)->icon().availableSizes().value(0), QSize(119, 159));
    QVERIFY(qAbs(view.scaleOf(2) - view.scaleOf(1) / 10) < 1e-6f);
    for (const auto &call : f.fake->calls())
        QVERIFY(call.zoom >= 0.5f || (call.area.width() * call.zoom < 120 && call.area.height() * call.zoom < 170));
}

// A turn or a page edit while a thumbnail is being drawn: the picture of
// the old page reaches the list (the render after it is held, so the queue
// cannot let it go first), and the list never shows it.  Every picture a
// row takes is checked the moment it is taken: it is the page's picture
// for its content, zoom and turn of that moment.  The pages are square, so
// that only the list's own record of what it asked for tells a picture of
// the unturned page from one of the turned page.
void TestNaviViews::staleResultsAreDropped()
{
    Fixture f(20, QSize(700, 700));
    MXThumbNailView view(f.view.get());
    view.resize(230, 800);
    view.show();
    QVERIFY(ViewTest::waitIdle(*f.view, kWait));
    QHash<int, int> versions;
    int taken = 0;
    QStringList wrong;
    connect(view.list()->model(), &QAbstractItemModel::dataChanged, &view,
        [&](const QModelIndex &from, const QModelIndex &to, const QVector<int> &roles) {
            if (!roles.isEmpty() && !roles.contains(Qt::DecorationRole))
                return;
            for (int row = from.row(); row <= to.row(); ++row) {
                const QIcon icon = view.list()->item(row)->icon();
                if (icon.isNull())
                    continue;
                ++taken;
                const int page = row + 1;
                const QRgb seen = icon.pixmap(icon.availableSizes().value(0)).toImage().pixel(0, 0);
                const QRgb wanted = FakeDocumentPrivate::colourOf(
                    page, versions.value(page), view.scaleOf(page), f.doc.getRotate(), QPoint(0, 0));
                if (seen != wanted)
                    wrong << QStringLiteral("page %1: %2 instead of %3")
                                 .arg(page)
                                 .arg(QColor(seen).name(), QColor(wanted).name());
            }
        });
    QSignalSpy delivered(f.view->renderQueue(), &MXDocViewRenderQueue::blockRendered);
    // The first result of a thumbnail of page `page` drawn as it was.
    const auto oldPictureDelivered = [&delivered](int from, int page) {
        for (int i = from; i < delivered.count(); ++i) {
            const auto job = delivered.at(i).at(0).value<MXDocViewRenderJob>();
            if (job.thumbnail && job.page == page)
                return true;
        }
        return false;
    };

    // Turned while the first picture is being drawn: it is of the old turn.
    f.fake->hold();
    view.onUpdateContent();
    QVERIFY(f.fake->waitUntilInside(kWait));
    const int first = f.fake->calls().last().page;
    QCOMPARE(f.fake->calls().last().rotate, 0);
    f.doc.setRotate(90);
    f.fake->passOne();
    QTRY_VERIFY_WITH_TIMEOUT(oldPictureDelivered(0, first), kWait);
    f.fake->release();
    QTRY_VERIFY_WITH_TIMEOUT(visibleIconsFilled(view.list()) && f.view->renderQueue()->isIdle(), kWait);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    QVERIFY(taken >= 1);

    // The first page deleted while a picture is drawn: every page now
    // shows what the page after it showed, and the picture on its way is
    // of the old pages.
    f.fake->answer = true;
    f.fake->hold();
    view.updateView();
    QVERIFY(f.fake->waitUntilInside(kWait));
    const int drawn = f.fake->calls().last().page;
    const int from = delivered.count();
    taken = 0;
    BoxAnswerer boxes({MXMessageBox::Yes});
    QVERIFY(view.deletePageAt(0));
    QCOMPARE(f.fake->deletes, QList<int>{1});
    for (int page = 1; page <= f.doc.getPageCount(); ++page) {
        versions.insert(page, 1);
        f.fake->setPageVersion(page, 1);
    }
    f.fake->passOne();
    QTRY_VERIFY_WITH_TIMEOUT(oldPictureDelivered(from, drawn), kWait);
    f.fake->release();
    QTRY_VERIFY_WITH_TIMEOUT(visibleIconsFilled(view.list()) && f.view->renderQueue()->isIdle(), kWait);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    QVERIFY(taken >= 1);
}

void TestNaviViews::heldRendererKeepsTheListAlive()
{
    Fixture f(200);
    MXThumbNailView view(f.view.get());
    view.resize(230, 800);
    view.show();
    f.fake->hold();
    view.onUpdateContent();
    QVERIFY(f.fake->waitUntilInside(kWait));
    QTRY_VERIFY_WITH_TIMEOUT(view.list()->verticalScrollBar()->maximum() > 0, kWait);
    QSignalSpy announced(view.list(), &MXListWidget::viewItemsUpdated);
    // The reader keeps turning the wheel until the list announces rows
    // below the first screen.
    auto announcedBelow = [&]() {
        if (view.list()->verticalScrollBar()->value() < 4000)
            ViewTest::wheel(view.list()->viewport(), -120);
        return announced.count() >= 1 && !view.list()->getVItems().isEmpty()
            && view.list()->row(view.list()->getVItems().first()) > 5;
    };
    QTRY_VERIFY_WITH_TIMEOUT(announcedBelow(), kWait);
    QVERIFY(view.list()->verticalScrollBar()->value() > 0);
    // The waiting jobs follow the rows in view, not the ones left behind.
    QVERIFY(f.view->renderQueue()->waitingThumbnails() <= view.list()->getVItems().size());
    f.fake->release();
    QTRY_VERIFY_WITH_TIMEOUT(visibleIconsFilled(view.list()), kWait);
}

// Another user of the document stops its drawing while a thumbnail is
// drawn (its window went): that row gets its picture all the same, without
// waiting for the list to be scrolled.
void TestNaviViews::thumbnailStoppedFromOutsideIsDrawnAgain()
{
    Fixture f(6);
    QVERIFY(ViewTest::waitIdle(*f.view, kWait));
    MXThumbNailView view(f.view.get());
    view.resize(230, 800);
    view.show();
    view.onUpdateContent();
    QTRY_VERIFY_WITH_TIMEOUT(visibleIconsFilled(view.list()) && f.view->renderQueue()->isIdle(), kWait);
    // Every picture drawn again, the rows settled: nothing else asks.
    f.fake->hold();
    view.updateView();
    QVERIFY(f.fake->waitUntilInside(kWait));
    QVERIFY(f.fake->calls().last().zoom < 0.5f);
    f.doc.abortDrawing();
    QTRY_COMPARE_WITH_TIMEOUT(f.fake->stoppedRenders(), 1, kWait);
    f.fake->release();
    QTRY_VERIFY_WITH_TIMEOUT(visibleIconsFilled(view.list()) && f.view->renderQueue()->isIdle(), kWait);
}

void TestNaviViews::jumpThrottle()
{
    Fixture f(30);
    MXThumbNailView view(f.view.get());
    view.resize(230, 800);
    view.show();
    view.onUpdateContent();
    view.onPageJump(3);
    view.onPageJump(9);
    view.onPageJump(17);
    QCOMPARE(view.list()->currentRow(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(view.list()->currentRow(), 16, kWait);
    // A single change is applied at once and once more when the window
    // ends (the row moved away meanwhile comes back).
    view.onPageJump(5);
    QCOMPARE(view.list()->currentRow(), 4);
    view.list()->setCurrentRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(view.list()->currentRow(), 4, kWait);
    view.onPageJump(0);
    QCOMPARE(view.list()->currentRow(), 4);
}

void TestNaviViews::frameDragStopsAtEdges_data()
{
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QString>("edge");
    QTest::newRow("right and bottom") << QPoint(500, 500) << "far";
    QTest::newRow("left and top") << QPoint(-500, -500) << "near";
    QTest::newRow("small step") << QPoint(2, 3) << "inside";
}

void TestNaviViews::frameDragStopsAtEdges()
{
    QFETCH(QPoint, delta);
    QFETCH(QString, edge);
    // Pages wider and taller than the viewport at zoom 1.
    Fixture f(4, QSize(1600, 2000), QSize(800, 600));
    MXThumbNailView view(f.view.get());
    view.resize(230, 800);
    view.show();
    view.onUpdateContent();
    f.view->gotoPage(2, QPoint(400, 500));
    QTRY_COMPARE_WITH_TIMEOUT(view.framedPage(), 2, kWait);
    const QRect before = f.view->displayArea(2);
    const QRect frameBefore = view.list()->item(1)->data(Qt::UserRole + 1).toRect();
    QVERIFY(frameBefore.isValid());
    QMetaObject::invokeMethod(&view, "moveDisplayArea", Q_ARG(QPoint, delta));
    const QRect after = f.view->displayArea(2);
    const QRect page = f.view->getPageArea(2);
    if (edge == QLatin1String("far")) {
        QCOMPARE(after.right(), page.width() - 1);
        QCOMPARE(after.bottom(), page.height() - 1);
    } else if (edge == QLatin1String("near")) {
        QCOMPARE(after.topLeft(), QPoint(0, 0));
    } else {
        const float r = f.doc.getScale() / view.scaleOf(2);
        QCOMPARE(after.left() - before.left(), qRound(2 * r));
        QCOMPARE(after.top() - before.top(), qRound(3 * r));
    }
    QCOMPARE(view.framedPage(), 2);
    QVERIFY(view.list()->item(1)->data(Qt::UserRole + 1).toRect() != frameBefore);
}

void TestNaviViews::pageMoves()
{
    Fixture f(10);
    MXThumbNailView view(f.view.get());
    view.resize(230, 800);
    view.show();
    view.onUpdateContent();
    MXListWidget *list = view.list();
    QTRY_VERIFY_WITH_TIMEOUT(visibleIconsFilled(list), kWait);

    // Page 5 to the gap before row 1.
    QVERIFY(view.armMove(4));
    list->scrollToTop();
    const QRect first = list->visualItemRect(list->item(0));
    moveOver(list, QPoint(first.center().x(), first.top() + 2));
    QCOMPARE(list->moveRowDest(), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(first.center().x(), first.top() + 2));
    QCOMPARE(f.fake->moves, (QList<QPair<int, int>>{{5, 1}}));
    QCOMPARE(list->moveRowSrc(), -1);

    // Page 2 to the gap after the last of 10 rows.
    QVERIFY(view.armMove(1));
    list->scrollToBottom();
    const QRect last = list->visualItemRect(list->item(9));
    moveOver(list, QPoint(last.center().x(), last.bottom() - 2));
    QCOMPARE(list->moveRowDest(), 10);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(last.center().x(), last.bottom() - 2));
    QCOMPARE(f.fake->moves.last(), qMakePair(2, 10));
    // Refused by the document: the rows stay as they were.
    QCOMPARE(list->count(), 10);

    // The source row itself ends the move without one.
    QVERIFY(view.armMove(9));
    moveOver(list, last.center());
    QCOMPARE(list->moveRowDest(), -1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, last.center());
    QCOMPARE(f.fake->moves.size(), 2);
    QCOMPARE(list->moveRowSrc(), -1);

    // A right click cancels an armed move and shows no menu.
    QVERIFY(view.armMove(3));
    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, last.center());
    QCOMPARE(list->moveRowSrc(), -1);
    QVERIFY(!QApplication::activePopupWidget());
}

void TestNaviViews::pageEditsNeedPermission()
{
    Fixture f(4);
    f.fake->answer = true;
    MXThumbNailView view(f.view.get());
    view.resize(230, 800);
    view.show();
    view.onUpdateContent();
    BoxAnswerer boxes({MXMessageBox::No});
    // No answers no.
    QVERIFY(!view.deletePageAt(2));
    MX_COMPARE_TEXTS(boxes.take(), QStringList{QStringLiteral("是否要删除页面 - 第3页?")});
    QVERIFY(f.fake->deletes.isEmpty());

    f.fake->setProperty(QStringLiteral("PermsEdit"), false);
    QVERIFY(!view.deletePageAt(2));
    QVERIFY(!view.armMove(2));
    MX_COMPARE_TEXTS(boxes.take(), (QStringList{"当前文档不允许编辑", "当前文档不允许编辑"}));
    QVERIFY(f.fake->deletes.isEmpty());
    QCOMPARE(view.list()->moveRowSrc(), -1);

    // One page: the insertions stay offered, moving and deleting are
    // offered disabled.
    Fixture single(1);
    MXThumbNailView alone(single.view.get());
    alone.onUpdateContent();
    std::unique_ptr<QMenu> menu(alone.buildMenu(0));
    QStringList texts;
    QList<bool> enabled;
    for (QAction *action : menu->actions()) {
        texts << action->text();
        enabled << action->isEnabled();
    }
    MX_COMPARE_TEXTS(texts, (QStringList{"插入空白页", "插入文件", "移动页", "删除页"}));
    QCOMPARE(enabled, (QList<bool>{true, true, false, false}));
}

// --- Layers -------------------------------------------------------------------------------

void TestNaviViews::layers()
{
    Fixture f(6);
    f.fake->backgrounds = 2;
    f.fake->foregrounds = 1;
    f.fake->hiddenBodies = {3};
    MXMapLayerView view(f.view.get());
    view.onUpdateContent();
    MXTreeWidget *tree = view.tree();
    MX_COMPARE_TEXTS(rowTexts(tree), (QStringList{"背景模板", "前景模板", "第1页"}));
    QTreeWidgetItem *second = tree->topLevelItem(0)->child(1);
    MX_COMPARE_TEXT(second->text(0), QStringLiteral("背景模板2"));
    QTreeWidgetItem *body = tree->topLevelItem(2)->child(0);
    QCOMPARE(body->checkState(0), Qt::Checked);

    second->setCheckState(0, Qt::Unchecked);
    emit tree->itemClicked(second, 0);
    QCOMPARE(f.fake->templateCalls.size(), 1);
    QCOMPARE(f.fake->templateCalls.at(0).index, 1);
    QVERIFY(!f.fake->templateCalls.at(0).visible);
    QVERIFY(f.fake->templateCalls.at(0).background);
    QTreeWidgetItem *front = tree->topLevelItem(1)->child(0);
    emit tree->itemClicked(front, 0);
    QVERIFY(f.fake->templateCalls.at(1).visible);
    QVERIFY(!f.fake->templateCalls.at(1).background);

    // Group and page rows do nothing.
    emit tree->itemClicked(tree->topLevelItem(0), 0);
    emit tree->itemClicked(tree->topLevelItem(2), 0);
    QCOMPARE(f.fake->templateCalls.size(), 2);
    QVERIFY(f.fake->hiddenBodies == QList<int>{3});

    body->setCheckState(0, Qt::Unchecked);
    emit tree->itemClicked(body, 0);
    QCOMPARE(f.fake->hiddenBodies, (QList<int>{3, 1}));

    // The page row follows the current page; the tree is built once.
    f.view->gotoPage(3);
    QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItem(2)->text(0), QStringLiteral("第3页"), kWait);
    QCOMPARE(tree->topLevelItem(2)->child(0)->checkState(0), Qt::Unchecked);
    f.fake->hiddenBodies.clear();
    f.view->gotoPage(5);
    QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItem(2)->text(0), QStringLiteral("第5页"), kWait);
    QCOMPARE(tree->topLevelItem(2)->child(0)->checkState(0), Qt::Checked);
    view.onUpdateContent();
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(second->checkState(0), Qt::Unchecked);

    // A switch the document refuses is told, and the box shows the layer
    // as it still is.
    f.fake->refuseLayers = true;
    BoxAnswerer boxes;
    second->setCheckState(0, Qt::Checked);
    emit tree->itemClicked(second, 0);
    QCOMPARE(second->checkState(0), Qt::Unchecked);
    QTreeWidgetItem *shownBody = tree->topLevelItem(2)->child(0);
    shownBody->setCheckState(0, Qt::Unchecked);
    emit tree->itemClicked(shownBody, 0);
    QCOMPARE(shownBody->checkState(0), Qt::Checked);
    MX_COMPARE_TEXTS(boxes.take(), (QStringList{QStringLiteral("图层显示失败：背景模板2"), QStringLiteral("图层隐藏失败：正文")}));
    QCOMPARE(boxes.icons, (QList<int>{int(MXMessageBox::Error), int(MXMessageBox::Error)}));
}

QTEST_MAIN(TestNaviViews)
#include "tst_naviviews.moc"
