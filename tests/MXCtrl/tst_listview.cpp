// The two-level list: reading its XML and string forms, collapsing groups,
// separator lines, badges and the row painting.

#include "MXListDelegate.h"
#include "MXListModel.h"
#include "MXListView.h"
#include "MXScale.h"
#include "MXUtil.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "g:label" for a group row, "i:label" for an item row, in row order.
QStringList rowsOf(const QAbstractItemModel *model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        auto *node = index.data(Qt::UserRole).value<MXListModel::TreeNode *>();
        rows << QStringLiteral("%1:%2").arg(node && node->kind == 1 ? "g" : "i", index.data().toString());
    }
    return rows;
}

const char kFonts[] = R"(<root><layout>
  <Node label="宋体" info="3"><Node label="GBK" info="编码"/><Node label="TrueType"/></Node>
  <Node label="黑体" collapse="1"><Node label="Unicode"/></Node>
  <Node label="楷体" collapse="yes"><Node label="嵌入"/></Node>
  <Node label="无子项"/>
</layout></root>)";

} // namespace

class TestListView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void visibleRows_data();
    void visibleRows();
    void badFillsKeepContent();
    void collapseAndExpand();
    void linesUnderGroupsAndLastItems();
    void refillReplacesTree();
    void badgeText_data();
    void badgeText();
    void paintsLinesBadgesAndIcons();
};

void TestListView::initTestCase()
{
    MXUtil_Initialize();
    MXUtil_setScaleDpi(96);
}

void TestListView::visibleRows_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("groups, items, collapsed and bad collapse")
        << QString(kFonts) << QStringList()
        << QStringList{"g:宋体", "i:GBK", "i:TrueType", "g:黑体", "g:楷体", "i:嵌入", "g:无子项"};
    QTest::newRow("comment and text make empty rows")
        << "<r><layout><!-- a --><G label=\"A\">text<I label=\"x\"/></G>loose</layout></r>" << QStringList()
        << QStringList{"g:", "g:A", "i:", "i:x", "g:"};
    QTest::newRow("any tag names, deeper levels ignored")
        << "<doc><layout><a label=\"A\"><b label=\"B\"><c label=\"C\"/></b></a></layout></doc>" << QStringList()
        << QStringList{"g:A", "i:B"};
    QTest::newRow("no layout element") << "<root><list><Node label=\"A\"/></list></root>" << QStringList()
                                       << QStringList();
    QTest::newRow("first layout only")
        << "<root><layout><N label=\"A\"/></layout><layout><N label=\"B\"/></layout></root>" << QStringList()
        << QStringList{"g:A"};

    QTest::newRow("item before its group")
        << QString() << QStringList{"x||0|", "a|A|0|", "A||0|1", "b|A|0|"} << QStringList{"g:x", "g:A", "i:a", "i:b"};
    QTest::newRow("two fields skipped") << QString() << QStringList{"A||0|", "b|A", "c|A|0|"}
                                        << QStringList{"g:A", "i:c"};
    QTest::newRow("label shared by two groups")
        << QString() << QStringList{"A||0|", "B||0|", "A||0|", "i|A|0|"}
        << QStringList{"g:A", "i:i", "g:B", "g:A", "i:i"};
    QTest::newRow("collapsed group and orphan")
        << QString() << QStringList{"A||1|", "a|A||", "o|none||"} << QStringList{"g:A"};
}

void TestListView::visibleRows()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, strings);
    QFETCH(QStringList, rows);

    MXListView view;
    QVERIFY(!view.model()); // nothing shows before the first fill
    if (strings.isEmpty()) {
        // Start from other content, so that an empty result is a real reset.
        view.setData({"old||0|"});
        QAbstractItemModelTester tester(view.listModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.readDataString(xml);
        QCOMPARE(rowsOf(view.model()), rows);
    } else {
        QAbstractItemModelTester tester(view.listModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.setData(strings);
        QCOMPARE(rowsOf(view.model()), rows);
    }
    QCOMPARE(view.model(), static_cast<QAbstractItemModel *>(view.listModel()));
}

void TestListView::badFillsKeepContent()
{
    MXListView view;
    view.readDataString(kFonts);
    const QStringList before = rowsOf(view.model());

    view.readDataString("<root><layout><Node label=\"A\"></layout>"); // not well-formed
    view.readData("/nonexistent/fonts.xml");
    view.setData({});
    QCOMPARE(rowsOf(view.model()), before);

    QTemporaryDir dir;
    const QString path = dir.filePath("fonts.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<root><layout><N label=\"来自文件\" info=\"1\"/></layout></root>");
    file.close();
    view.readData(path);
    QCOMPARE(rowsOf(view.model()), QStringList{"g:来自文件"});
}

void TestListView::collapseAndExpand()
{
    MXListView view;
    view.readDataString(kFonts);
    QAbstractItemModel *model = view.model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(model->rowCount(), 7);

    emit view.doubleClicked(model->index(0, 0)); // 宋体, two items
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    QCOMPARE(removed.at(0).at(2).toInt(), 2);
    QCOMPARE(rowsOf(model), (QStringList{"g:宋体", "g:黑体", "g:楷体", "i:嵌入", "g:无子项"}));

    emit view.doubleClicked(model->index(1, 0)); // 黑体 was collapsed by its attribute
    QCOMPARE(model->rowCount(), 6);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 2);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);

    // An item row and a group without items change nothing.
    emit view.doubleClicked(model->index(4, 0));
    emit view.doubleClicked(model->index(5, 0));
    QCOMPARE(model->rowCount(), 6);
    QCOMPARE(removed.count() + inserted.count(), 2);

    emit view.doubleClicked(model->index(0, 0));
    QCOMPARE(rowsOf(model),
             (QStringList{"g:宋体", "i:GBK", "i:TrueType", "g:黑体", "i:Unicode", "g:楷体", "i:嵌入", "g:无子项"}));
}

void TestListView::linesUnderGroupsAndLastItems()
{
    MXListView view;
    view.readDataString(kFonts);
    QAbstractItemModel *model = view.model();
    auto lineBelow = [&](int row) {
        return model->index(row, 0).data(Qt::UserRole).value<MXListModel::TreeNode *>()->lineBelow;
    };
    // 宋体, GBK, TrueType, 黑体 (collapsed), 楷体, 嵌入, 无子项: only the
    // last item of each expanded group carries the item line.
    QCOMPARE(lineBelow(1), false);
    QCOMPARE(lineBelow(2), true);
    QCOMPARE(lineBelow(5), true);

    // Expanding 黑体 moves nothing else: its one item is its last.
    emit view.doubleClicked(model->index(3, 0));
    QCOMPARE(lineBelow(4), true);
    QCOMPARE(lineBelow(2), true);
}

void TestListView::refillReplacesTree()
{
    // Refilled three times: every earlier tree is released (ASan's leak
    // check fails the run otherwise), and the rows are the last fill's.
    MXListView view;
    view.readDataString(kFonts);
    view.setData({"A||0|", "a|A|0|"});
    view.readDataString("<r><layout><N label=\"Z\"/></layout></r>");
    QCOMPARE(rowsOf(view.model()), QStringList{"g:Z"});
}

void TestListView::badgeText_data()
{
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("badge");

    QTest::newRow("1000") << "1000" << "999+";
    QTest::newRow("12345") << "12345" << "999+";
    QTest::newRow("999") << "999" << "999";
    QTest::newRow("six letters") << "abcdef" << "abcd..";
    QTest::newRow("negative") << "-5" << "-5";
    QTest::newRow("four letters") << "abcd" << "abcd";
    QTest::newRow("chinese") << "未嵌入字体" << "未嵌入字..";
    QTest::newRow("empty") << "" << "";
}

void TestListView::badgeText()
{
    QFETCH(QString, info);
    QFETCH(QString, badge);
    QCOMPARE(MXListDelegate::tipText(info), badge);
}

void TestListView::paintsLinesBadgesAndIcons()
{
    MXListView view;
    view.resize(300, 200);
    view.readDataString(R"(<r><layout><N label="A" info="1000"><N label="a"/><N label="b" info="x"/></N>
                           <N label="B"/></layout></r>)");
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QColor normal(239, 241, 250);
    const QColor line(214, 216, 224);
    const QColor badge(133, 153, 216);

    const QRect group = view.visualRect(view.model()->index(0, 0));
    const QRect itemA = view.visualRect(view.model()->index(1, 0));
    const QRect itemB = view.visualRect(view.model()->index(2, 0));
    QCOMPARE(group.height(), 35);
    QCOMPARE(itemA.height(), 28);

    QImage image = view.viewport()->grab().toImage();
    auto at = [&](int x, int y) { return image.pixelColor(x, y); };
    // Badges: a rounded pill near the right end, from right - 48 to right - 5.
    // Probed inside its round left end, clear of the centred text.
    const int pillX = group.right() - 44;
    QCOMPARE(at(pillX, group.center().y()), badge);
    QCOMPARE(at(pillX, itemA.center().y()), normal);
    QCOMPARE(at(pillX, itemB.center().y()), badge);
    // The minus sign of the expanded group: a bar from x 8 to 18 of the
    // icon, drawn in the selected background colour.
    QCOMPARE(at(10, group.center().y()).blue() < 230, true);
    QCOMPARE(at(10, itemA.center().y()), normal);

    // Lines on the bottom pixel row of the group and of the group's last
    // item; the other items have none.
    QCOMPARE(at(100, group.bottom()), line);
    QCOMPARE(at(100, itemA.bottom()), normal);
    QCOMPARE(at(100, itemB.bottom()), line);

    view.setLineVisible(false);
    view.setInfoVisible(false);
    view.viewport()->repaint();
    image = view.viewport()->grab().toImage();
    QCOMPARE(at(100, group.bottom()), normal);
    QCOMPARE(at(pillX, group.center().y()), normal);
}

QTEST_MAIN(TestListView)
#include "tst_listview.moc"
