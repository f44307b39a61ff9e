// The themed tree: full-width bands for the selected and the hovered row at
// every level, no focus rectangle, and the context-menu release.

#include "MXThemeManager.h"
#include "MXTreeWidget.h"
#include "MXUtil.h"

#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

class TestTreeWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectedBandSpansTheRowAtEveryLevel();
    void hoveredBandIsGreyAndSelectionWins();
    void focusedRowShowsNoFocusRectangle();
    void rightReleaseRequestsMenuAndKeepsCurrent();
    void cutRowsTipTheirWholeText();

private:
    QColor pixelAt(int x, QTreeWidgetItem *item) const;

    MXTreeWidget *m_tree = nullptr;
    QTreeWidgetItem *m_top = nullptr;
    QTreeWidgetItem *m_middle = nullptr;
    QTreeWidgetItem *m_leaf = nullptr;
    QTreeWidgetItem *m_other = nullptr;
};

void TestTreeWidget::initTestCase()
{
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme("default"));
}

void TestTreeWidget::init()
{
    m_tree = new MXTreeWidget;
    m_tree->setHeaderHidden(true);
    m_top = new QTreeWidgetItem(m_tree, {"第一章"});
    m_middle = new QTreeWidgetItem(m_top, {"第一节"});
    m_leaf = new QTreeWidgetItem(m_middle, {"一、要点"});
    m_other = new QTreeWidgetItem(m_tree, {"第二章"});
    m_tree->expandAll();
    m_tree->resize(300, 200);
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree));
}

void TestTreeWidget::cleanup()
{
    delete m_tree;
    m_tree = nullptr;
}

QColor TestTreeWidget::pixelAt(int x, QTreeWidgetItem *item) const
{
    const QRect rect = m_tree->visualItemRect(item);
    return m_tree->viewport()->grab().toImage().pixelColor(x, rect.top() + 2);
}

void TestTreeWidget::selectedBandSpansTheRowAtEveryLevel()
{
    const QColor white(255, 255, 255);
    for (QTreeWidgetItem *item : {m_top, m_middle, m_leaf}) {
        m_tree->clearSelection();
        item->setSelected(true);
        // Left of the indentation and near the right end: the band.
        for (int x : {3, m_tree->width() - 8}) {
            const QColor band = pixelAt(x, item);
            QVERIFY2(band.blue() > band.red() + 30 && band != white, qPrintable(band.name()));
        }
        QCOMPARE(pixelAt(3, m_other), white);
    }
}

void TestTreeWidget::hoveredBandIsGreyAndSelectionWins()
{
    const QPoint overLeaf = m_tree->visualItemRect(m_leaf).center();
    // The tree takes no hover while the pointer is on a branch arrow: put
    // it where the events say it is.
    QCursor::setPos(m_tree->viewport()->mapToGlobal(overLeaf));
    QHoverEvent enter(QEvent::HoverEnter, overLeaf, QPoint(-1, -1));
    QCoreApplication::sendEvent(m_tree->viewport(), &enter);
    QHoverEvent hover(QEvent::HoverMove, overLeaf, overLeaf);
    QCoreApplication::sendEvent(m_tree->viewport(), &hover);
    const QColor grey = pixelAt(3, m_leaf);
    QVERIFY2(grey.red() == grey.green() && grey.green() == grey.blue() && grey.red() < 255,
             qPrintable(grey.name()));

    m_leaf->setSelected(true);
    const QColor selected = pixelAt(3, m_leaf);
    m_tree->clearSelection();
    const QPoint empty(m_tree->viewport()->width() - 5, m_tree->viewport()->height() - 2);
    QCursor::setPos(m_tree->viewport()->mapToGlobal(empty));
    QHoverEvent away(QEvent::HoverMove, empty, overLeaf);
    QCoreApplication::sendEvent(m_tree->viewport(), &away);
    m_leaf->setSelected(true);
    // Selected and hovered looks exactly like selected alone.
    QCOMPARE(pixelAt(3, m_leaf), selected);
}

void TestTreeWidget::focusedRowShowsNoFocusRectangle()
{
    m_tree->activateWindow();
    m_tree->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(m_tree));
    QTRY_VERIFY_WITH_TIMEOUT(m_tree->hasFocus(), 30000);
    const QImage before = m_tree->viewport()->grab().toImage();

    // The current row, neither selected nor hovered, with the focus.
    const QModelIndex middle = m_tree->model()->index(0, 0, m_tree->model()->index(0, 0));
    QCOMPARE(middle.data().toString(), m_middle->text(0));
    m_tree->selectionModel()->setCurrentIndex(middle, QItemSelectionModel::NoUpdate);
    QVERIFY(m_tree->selectedItems().isEmpty());
    const QImage after = m_tree->viewport()->grab().toImage();
    const QRect row = m_tree->visualItemRect(m_middle);
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = 0; x < after.width(); ++x)
            QCOMPARE(after.pixelColor(x, y), before.pixelColor(x, y));
    }
}

void TestTreeWidget::rightReleaseRequestsMenuAndKeepsCurrent()
{
    QSignalSpy menu(m_tree, &QWidget::customContextMenuRequested);
    m_tree->setCurrentItem(m_top);
    const QPoint onLeaf = m_tree->visualItemRect(m_leaf).center();
    QMouseEvent release(QEvent::MouseButtonRelease, onLeaf, m_tree->viewport()->mapToGlobal(onLeaf),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_tree->viewport(), &release);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toPoint(), onLeaf);
    QCOMPARE(m_tree->currentItem(), m_top);

    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, onLeaf);
    QCOMPARE(m_tree->currentItem(), m_leaf);
}

QTEST_MAIN(TestTreeWidget)
void TestTreeWidget::cutRowsTipTheirWholeText()
{
    const QString longText = QStringLiteral("签章厂商：一家名字长得在这棵树的宽度里放不下的电子签章服务有限责任公司");
    auto *cut = new QTreeWidgetItem(m_middle, {longText});
    auto *own = new QTreeWidgetItem(m_middle, {longText});
    own->setToolTip(0, QStringLiteral("自己的提示"));
    m_tree->expandAll();
    QVERIFY(m_tree->visualItemRect(cut).width() < m_tree->fontMetrics().horizontalAdvance(longText));
    const auto hover = [this](QTreeWidgetItem *item) {
        const QPoint at = m_tree->visualItemRect(item).center();
        QHelpEvent help(QEvent::ToolTip, at, m_tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(m_tree->viewport(), &help);
    };
    // A cut row tips its whole text, a row's own tip wins, a row that
    // fits shows none: not at first, and not after a tip either.  The tip
    // before the fitting row is too long for the toolkit to take down by
    // itself within the wait (it keeps a tip 10 s and 40 ms for every
    // character past 100), so only the tree's own hiding passes.
    const QString longer = longText.repeated(40);
    auto *cutLonger = new QTreeWidgetItem(m_middle, {longer});
    m_tree->expandAll();
    const QPair<QTreeWidgetItem *, QString> cases[] = {{m_leaf, QString()},
        {cut, longText}, {own, QStringLiteral("自己的提示")}, {cutLonger, longer}, {m_leaf, QString()}};
    for (const auto &c : cases) {
        const bool tipBefore = QToolTip::isVisible();
        hover(c.first);
        if (c.second.isEmpty()) {
            // Never a tip of the fitting row's own text.
            QVERIFY(!QToolTip::isVisible() || QToolTip::text() != c.first->text(0));
            if (!tipBefore)
                QVERIFY(!QToolTip::isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 30000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 30000);
            QCOMPARE(QToolTip::text(), c.second);
        }
    }
}

#include "tst_treewidget.moc"
