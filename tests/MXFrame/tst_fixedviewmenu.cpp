// The fixed-layout page view's hover tips, context menu and settings
// setters, offscreen over a fake document.

#include "penviewtest.h"

#include <QMenu>
#include <QtTest>

using namespace PenViewTest;

namespace {

// The command actions of a menu and its sub-menus, by text.
QMap<QString, QAction *> commands(QMenu *menu)
{
    // Keys are the visible texts, so two entries with the same text collapse into one and a size
    // check on the result comes up short. A sub-menu gives its own entries but not its title. The
    // pointers belong to the menu and are good only while it lives.
    QMap<QString, QAction *> found;
    for (QAction *action : menu->actions()) {
        if (action->menu())
            found.insert(commands(action->menu()));
        else if (!action->isSeparator())
            found.insert(action->text(), action);
    }
    return found;
}

} // namespace

// Each test builds its own PenFixture, so the scale set in initTestCase is all they share.
class tst_FixedViewMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void annotationTip_data();
    void annotationTip();
    void coordinateTip();
    void gapKeepsTheTip();
    void menuEntriesAndCodes();
    void toolStatesAndPermissions_data();
    void toolStatesAndPermissions();
    void fullScreenMenu();
    void background();
};

void tst_FixedViewMenu::initTestCase()
{
    // Fixed before any view exists, so that page units and pixels relate the same way whatever
    // screen the test runs on.
    MXUtil_setScaleDpi(96);
}

void tst_FixedViewMenu::annotationTip_data()
{
    QTest::addColumn<QString>("remark");
    QTest::addColumn<bool>("showMousePos");
    QTest::addColumn<QString>("tip");
    // With an empty remark the whole remark line goes, not just its text. The blank before the
    // first line break is part of the tip.
    QTest::newRow("no remark") << "" << false << "创建者:张三 \r\n修改时间:2024-05-01 10:00:00";
    QTest::newRow("remark") << "看这里" << false << "创建者:张三 \r\n备注:看这里\r\n修改时间:2024-05-01 10:00:00";
    // The remark looks like QString::arg placeholders: building the tip with chained arg() calls
    // would replace them with later values. The row also shows that the annotation's tip wins over
    // the coordinates under tool 1.
    QTest::newRow("remark, positions on") << "%1 %2" << true << "创建者:张三 \r\n备注:%1 %2\r\n修改时间:2024-05-01 10:00:00";
}

void tst_FixedViewMenu::annotationTip()
{
    QFETCH(QString, remark);
    QFETCH(bool, showMousePos);
    QFETCH(QString, tip);
    PenFixture f;
    f.view->setShowMousePos(showMousePos);
    f.annots->tipMark.creator = QStringLiteral("张三");
    f.annots->tipMark.remark = remark;
    f.annots->tipMark.modifyDate = QStringLiteral("2024-05-01 10:00:00");
    f.view->setTool(1);
    const QPoint pos = f.at(1, {100, 100});
    QCOMPARE(f.view->coordinateText(pos), tip);
    // Other tools: the coordinates, or nothing.
    f.view->setTool(0);
    QCOMPARE(f.view->coordinateText(pos).isEmpty(), !showMousePos);
}

void tst_FixedViewMenu::coordinateTip()
{
    PenFixture f;
    f.view->setTool(0);
    const QPoint pos = f.at(1, {100, 50});
    const QString hidden = f.view->coordinateText(pos);
    // A null string is empty too, so both checks are needed: here the answer must be empty but not
    // null, which differs from the null that a gap between pages gives.
    QVERIFY(!hidden.isNull() && hidden.isEmpty());
    f.view->setShowMousePos(true);
    const QRect area = f.view->getPageArea(1);
    const QPoint scroll(f.view->horizontalScrollBar()->value(), f.view->verticalScrollBar()->value());
    // The mouse position is relative to the viewport, the page area to the scrolled content. With
    // pos (150, 80), scroll (0, 30) and the page at (20, 10), the point on the page is (130, 100).
    const QPoint onPage = pos + scroll - area.topLeft();
    const QString expected = QStringLiteral("屏幕坐标:%1 %2\r\n页号:1\r\n页面坐标:%3 %4\r\n页面单位坐标:100 50\r\n"
                                            "页面区域:%5 %6 %7 %8")
                                 .arg(pos.x())
                                 .arg(pos.y())
                                 .arg(onPage.x())
                                 .arg(onPage.y())
                                 .arg(area.left())
                                 .arg(area.top())
                                 .arg(area.width())
                                 .arg(area.height());
    QCOMPARE(f.view->coordinateText(pos), expected);
    // Page units as "%g" writes them.
    f.doc.setScale(1.5f);
    const QPoint odd = f.at(1, {100.5, 61.25});
    // A QPoint holds whole pixels, so converting back need not give exactly 100.5 and 61.25. The
    // expected text therefore starts from the pixel, as the tip does.
    const QPointF physical = f.view->clientViewPosTophysicalPagePos(1, QPointF(odd));
    QVERIFY(f.view->coordinateText(odd).contains(
        QStringLiteral("页面单位坐标:%1 %2\r\n").arg(QString::asprintf("%g", physical.x()), QString::asprintf("%g", physical.y()))));
}

void tst_FixedViewMenu::gapKeepsTheTip()
{
    PenFixture f(3, QSize(600, 300));
    f.view->setShowMousePos(true);
    const QRect first = f.view->getPageArea(1);
    const QRect second = f.view->getPageArea(2);
    const int scrollY = f.view->verticalScrollBar()->value();
    // Halfway between the pages: a bottom of 400 and a top of 410 give 405, less the scroll
    // offset. The x stays at the page's centre, so the point misses the page only vertically.
    const QPoint gap(first.center().x() - f.view->horizontalScrollBar()->value(),
                     (first.bottom() + second.top()) / 2 - scrollY);
    // Page numbers start at 1 and 0 means no page. Checked first, so that the null tip below is
    // known to come from a gap.
    QCOMPARE(f.view->getPageNoByPos(gap), 0);
    QVERIFY(f.view->coordinateText(gap).isNull());
}

void tst_FixedViewMenu::menuEntriesAndCodes()
{
    PenFixture f;
    QSignalSpy codes(f.view.get(), &MXDocViewScene::rightContextMenu);
    // The caller owns the menu. Declared after the fixture, it is destroyed before the view.
    std::unique_ptr<QMenu> menu(f.view->makeContextMenu());
    const QList<QAction *> top = menu->actions();
    QStringList shape;
    for (QAction *a : top)
        shape << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(shape, (QStringList{"全屏显示", "-", "清空全部批注", "-", "缩放", "页面显示", "页面大小", "页面旋转"}));
    const QMap<QString, QAction *> found = commands(menu.get());
    // Code 10 is absent because it belongs to leaving full screen, which fullScreenMenu covers.
    const QList<QPair<QString, int>> expected = {{"放大", 1}, {"缩小", 2}, {"单页", 3}, {"单页连续", 4},
        {"实际大小", 5}, {"适合宽度", 6}, {"顺时针旋转90°", 7}, {"逆时针旋转90°", 8}, {"全屏显示", 9},
        {"清空全部批注", 11}};
    // Equal sizes plus a lookup of each expected text make the match exact, so an extra command
    // fails too.
    QCOMPARE(found.size(), expected.size());
    for (const auto &entry : expected) {
        QVERIFY2(found.contains(entry.first), qPrintable(entry.first));
        found.value(entry.first)->trigger();
        QCOMPARE(codes.takeLast().at(0).toInt(), entry.second);
    }
    QVERIFY(!found.contains(QStringLiteral("退出全屏")));
}

void tst_FixedViewMenu::toolStatesAndPermissions_data()
{
    QTest::addColumn<int>("zoomInState");
    QTest::addColumn<bool>("annotPermission");
    QTest::addColumn<bool>("zoomInEnabled");
    QTest::addColumn<bool>("clearEnabled");
    // State 0 disables the zoom entry, while 1 and 2 both enable it. Clearing annotations follows
    // the annotation permission alone.
    QTest::newRow("state 0, may annotate") << 0 << true << false << true;
    QTest::newRow("state 2") << 2 << true << true << true;
    QTest::newRow("state 1, no annotating") << 1 << false << true << false;
}

void tst_FixedViewMenu::toolStatesAndPermissions()
{
    QFETCH(int, zoomInState);
    QFETCH(bool, annotPermission);
    QFETCH(bool, zoomInEnabled);
    QFETCH(bool, clearEnabled);
    PenFixture f;
    f.fake->setProperty(QStringLiteral("PermsEdit"), true);
    f.fake->setProperty(QStringLiteral("PermsAnnot"), annotPermission);
    f.view->setToolStates({{QStringLiteral("ribbon_button_bilijia"), zoomInState}});
    std::unique_ptr<QMenu> menu(f.view->makeContextMenu());
    const QMap<QString, QAction *> found = commands(menu.get());
    QCOMPARE(found.value(QStringLiteral("放大"))->isEnabled(), zoomInEnabled);
    QCOMPARE(found.value(QStringLiteral("清空全部批注"))->isEnabled(), clearEnabled);
    // Ids not in the map stay enabled.
    QVERIFY(found.value(QStringLiteral("缩小"))->isEnabled());
}

void tst_FixedViewMenu::fullScreenMenu()
{
    PenFixture f;
    QSignalSpy codes(f.view.get(), &MXDocViewScene::rightContextMenu);
    f.view->switchFullScreenRead(0);
    QVERIFY(f.view->isFullScreenRead());
    std::unique_ptr<QMenu> menu(f.view->makeContextMenu());
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("退出全屏"));
    menu->actions().first()->trigger();
    QCOMPARE(codes.takeLast().at(0).toInt(), 10);
    f.view->exitFullScreenRead();
}

void tst_FixedViewMenu::background()
{
    PenFixture f(1, QSize(300, 200));
    QCOMPARE(f.view->pageBackground(), QColor(0xa0, 0xa0, 0xa0));
    f.view->setPageBackground(QColor(QStringLiteral("#204060")));
    // Waits for pending rendering, so the grabbed picture is the settled one with the new
    // background.
    QVERIFY(ViewTest::waitIdle(*f.view, 30000));
    const QImage shot = ViewTest::grabViewport(*f.view);
    // Beside the page: the background colour.
    QCOMPARE(QColor(shot.pixel(shot.width() - 5, shot.height() - 5)), QColor(0x20, 0x40, 0x60));
    // An invalid colour name keeps the colour.
    f.view->setPageBackground(QColor(QStringLiteral("no such colour")));
    QCOMPARE(f.view->pageBackground(), QColor(0x20, 0x40, 0x60));
}

// The moc file is included because the Q_OBJECT class is declared in this source file, not in a
// header.
QTEST_MAIN(tst_FixedViewMenu)
#include "tst_fixedviewmenu.moc"
