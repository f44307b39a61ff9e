// The thumbnail list: visible-item tracking and its throttle, the row-move
// marker, dragging the display area, painting and the context-menu release.

#include "ctrltest.h"

#include "ListWidgetDelegate.h"
#include "MXListWidget.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using CtrlTest::sendMouse;

namespace {

const QSize kThumb(60, 80);
const int kRows = 30;

QPixmap thumbnail(const QColor &colour)
{
    QPixmap picture(kThumb);
    picture.fill(colour);
    return picture;
}

} // namespace

class TestListWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void visibleItemsFollowScrolling();
    void scrollRecomputesAreThrottled();
    void moveDestination_data();
    void moveDestination();
    void displayAreaDrag();
    void frameColour_data();
    void frameColour();
    void zeroWheelLinesAndMissingSizes();
    void rightReleaseKeepsSelection();

private:
    int rowHeight() const { return kThumb.height() + 2 * m_list->fontMetrics().height() + 4; }
    QPoint inRow(int row, double fraction) const;

    MXListWidget *m_list = nullptr;
};

void TestListWidget::initTestCase()
{
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme("default"));
}

void TestListWidget::init()
{
    // As the thumbnail view sets its list up.
    m_list = new MXListWidget;
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int row = 0; row < kRows; ++row) {
        auto *item = new QListWidgetItem(QString::number(row + 1));
        item->setIcon(QIcon(thumbnail(QColor(40, 90 + row, 160))));
        m_list->m_itemSizes << kThumb;
        m_list->addItem(item);
    }
    m_list->resize(200, 400);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list));
    QTRY_VERIFY_WITH_TIMEOUT(m_list->verticalScrollBar()->maximum() > 0, 30000);
}

void TestListWidget::cleanup()
{
    delete m_list;
    m_list = nullptr;
}

QPoint TestListWidget::inRow(int row, double fraction) const
{
    const QRect rect = m_list->visualItemRect(m_list->item(row));
    return QPoint(rect.center().x(), rect.top() + int(rect.height() * fraction));
}

void TestListWidget::visibleItemsFollowScrolling()
{
    const int H = rowHeight();
    const int scroll = 5 * H + H / 2; // row 5 half out of view at the top
    // Showing the list already dropped the pictures below the first screen;
    // the owner renders them again.
    for (int row = 0; row < kRows; ++row)
        m_list->item(row)->setIcon(QIcon(thumbnail(Qt::darkBlue)));
    m_list->verticalScrollBar()->setValue(scroll);
    m_list->onViewPortActive();

    const int viewHeight = m_list->viewport()->height();
    QVector<QListWidgetItem *> expected;
    for (int row = 0; row < kRows; ++row) {
        const int top = row * H - scroll;
        if (top <= viewHeight - 1 && top + H - 1 >= 0)
            expected << m_list->item(row);
    }
    QCOMPARE(expected.first(), m_list->item(5));
    QCOMPARE(m_list->getVItems(), expected);
    for (int row = 0; row < kRows; ++row) {
        const bool visible = expected.contains(m_list->item(row));
        QCOMPARE(m_list->item(row)->icon().isNull(), !visible);
    }
}

void TestListWidget::scrollRecomputesAreThrottled()
{
    QSignalSpy updated(m_list, &MXListWidget::viewItemsUpdated);
    QScrollBar *bar = m_list->verticalScrollBar();
    QElapsedTimer clock;

    // Two changes one after the other: one recompute at the first, none at
    // the second (within 50 ms of it), one more when the settle timer fires
    // about 300 ms later.  A loaded machine may hold this thread past 50 ms
    // between the two: then the pair is tried again, the two changes always
    // between the same two places.
    qint64 gap = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTest::qWait(400); // past the throttle window and any settle timer
        updated.clear();
        clock.start();
        bar->setValue(10);
        QCOMPARE(updated.count(), 1);
        bar->setValue(20);
        gap = clock.elapsed();
        if (gap < 45)
            break;
    }
    QVERIFY2(gap < 45, "the machine never kept two calls in a row within 45 ms");
    QVERIFY2(updated.count() == 1,
             qPrintable(QString("two changes %1 ms apart recomputed %2 times: the second was not held back")
                            .arg(gap)
                            .arg(updated.count())));
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 2, 30000);
    // The settle timer is a coarse one, which may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= 280, qPrintable(QString("settled after %1 ms").arg(clock.elapsed())));
    const int settled = updated.count();
    QTest::qWait(350);
    QCOMPARE(updated.count(), settled); // the settle timer fires once

    // A change more than 50 ms after a recompute recomputes at once and
    // starts the settle timer again.  A pause the machine stretched past
    // the settle timer's time lets the timer recompute first: tried again.
    qint64 paused = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTest::qWait(400);
        updated.clear();
        clock.start();
        bar->setValue(30);
        QCOMPARE(updated.count(), 1);
        QTest::qWait(60);
        paused = clock.elapsed();
        bar->setValue(40);
        if (paused < 250)
            break;
    }
    QVERIFY2(paused < 250, "the machine never kept a 60 ms wait under 250 ms");
    QVERIFY2(updated.count() == 2,
             qPrintable(QString("a change %1 ms after a recompute recomputed %2 times in all, where it recomputes at once")
                            .arg(paused)
                            .arg(updated.count())));
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 3, 30000);
}

void TestListWidget::moveDestination_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("dest");

    QTest::newRow("lower half of 2") << 2 << 0.75 << -1;
    QTest::newRow("upper half of 3") << 3 << 0.25 << -1;
    QTest::newRow("lower half of 3") << 3 << 0.75 << -1;
    QTest::newRow("upper half of 4") << 4 << 0.25 << -1;
    QTest::newRow("upper half of 2") << 2 << 0.25 << 2;
    QTest::newRow("lower half of 4") << 4 << 0.75 << 5;
    QTest::newRow("upper half of 5") << 5 << 0.25 << 5;
    QTest::newRow("lower half of the last") << kRows - 1 << 0.75 << kRows;
}

void TestListWidget::moveDestination()
{
    QFETCH(int, row);
    QFETCH(double, fraction);
    QFETCH(int, dest);

    // The row above the hovered one at the top: the target gap is in view.
    m_list->verticalScrollBar()->setValue(qMax(0, (row - 1) * rowHeight()));
    m_list->setMoveRowSrc(3);
    sendMouse(m_list->viewport(), QEvent::MouseMove, inRow(row, fraction), Qt::NoButton, Qt::NoButton);
    QCOMPARE(m_list->moveRowDest(), dest);

    const QImage image = m_list->viewport()->grab().toImage();
    const QColor red(255, 0, 0);
    const QRect rect = m_list->visualItemRect(m_list->item(row));
    const int x = rect.center().x();
    if (dest == kRows) {
        QCOMPARE(image.pixelColor(x, rect.bottom()), red);
        QCOMPARE(image.pixelColor(x, rect.bottom() - 1), red);
    } else if (dest >= 0) {
        const QRect target = m_list->visualItemRect(m_list->item(dest));
        QCOMPARE(image.pixelColor(x, target.top()), red);
        QCOMPARE(image.pixelColor(x, target.top() + 1), red);
        QVERIFY(image.pixelColor(x, target.top() + 2) != red);
    } else {
        for (int y = 0; y < image.height(); y += 1)
            QVERIFY2(image.pixelColor(x, y) != red, qPrintable(QString::number(y)));
    }

    // Ending the move clears the marker.
    m_list->setMoveRowSrc(-1);
    sendMouse(m_list->viewport(), QEvent::MouseMove, inRow(row, fraction), Qt::NoButton, Qt::NoButton);
    QCOMPARE(m_list->moveRowDest(), -1);
}

void TestListWidget::displayAreaDrag()
{
    auto *delegate = qobject_cast<ListWidgetDelegate *>(m_list->itemDelegate());
    QVERIFY(delegate);
    QSignalSpy moved(delegate, &ListWidgetDelegate::moveItem);
    const QRect area(10, 20, 30, 40); // in the thumbnail's pixels
    m_list->item(0)->setData(Qt::UserRole + 1, area);

    const QRect cell = m_list->visualItemRect(m_list->item(0));
    const int left = (cell.width() - kThumb.width()) / 2;
    const QPoint inside(cell.left() + left + 25, cell.top() + 2 + 40);
    const QPoint outside(cell.left() + left + 5, cell.top() + 2 + 5);

    sendMouse(m_list->viewport(), QEvent::MouseMove, outside, Qt::NoButton, Qt::NoButton);
    QCOMPARE(m_list->cursor().shape(), Qt::ArrowCursor);
    sendMouse(m_list->viewport(), QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton);
    QCOMPARE(m_list->cursor().shape(), Qt::OpenHandCursor);

    sendMouse(m_list->viewport(), QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(m_list->cursor().shape(), Qt::ClosedHandCursor);
    sendMouse(m_list->viewport(), QEvent::MouseMove, inside + QPoint(5, -3), Qt::NoButton, Qt::LeftButton);
    sendMouse(m_list->viewport(), QEvent::MouseMove, inside + QPoint(7, -3), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(moved.count(), 2);
    QCOMPARE(moved.at(0).at(0).toPoint(), QPoint(5, -3));
    QCOMPARE(moved.at(1).at(0).toPoint(), QPoint(2, 0));
    // The press went to the drag, not to the selection.
    QVERIFY(m_list->selectedItems().isEmpty());

    // Leaving the widget ends the drag.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_list, &leave);
    sendMouse(m_list->viewport(), QEvent::MouseMove, outside, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(moved.count(), 2);
    sendMouse(m_list->viewport(), QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);

    // While a row move is pending, the area cannot be grabbed.
    m_list->setMoveRowSrc(4);
    sendMouse(m_list->viewport(), QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton);
    sendMouse(m_list->viewport(), QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    sendMouse(m_list->viewport(), QEvent::MouseMove, inside + QPoint(5, 5), Qt::NoButton, Qt::LeftButton);
    sendMouse(m_list->viewport(), QEvent::MouseButtonRelease, inside + QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(moved.count(), 2);
}

void TestListWidget::frameColour_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("withIcon");
    QTest::addColumn<QColor>("frame");

    QTest::newRow("selected with picture") << true << true << QColor(86, 143, 255);
    QTest::newRow("selected, picture dropped") << true << false << QColor(241, 241, 241);
    QTest::newRow("not selected") << false << true << QColor(241, 241, 241);
}

void TestListWidget::frameColour()
{
    QFETCH(bool, selected);
    QFETCH(bool, withIcon);
    QFETCH(QColor, frame);

    QListWidgetItem *item = m_list->item(1);
    if (!withIcon)
        item->setIcon(QIcon());
    item->setSelected(selected);
    const QRect cell = m_list->visualItemRect(item);
    const QImage image = m_list->viewport()->grab().toImage();
    // The frame shows 2 pixels around the picture: the first pixel that is
    // not the white list, half way down the picture, is the frame's.
    const int y = cell.top() + 2 + kThumb.height() / 2;
    int left = 0;
    while (left < image.width() && image.pixelColor(left, y) == QColor(Qt::white))
        ++left;
    QCOMPARE(image.pixelColor(left, y), frame);
    QCOMPARE(image.pixelColor(left + 1, y), frame);
    QVERIFY(image.pixelColor(left + 2, y) != frame || !withIcon);
    left += 2;
    // The caption is centred under the picture, in black.
    bool black = false;
    for (int row = cell.top() + kThumb.height() + 4; row < cell.bottom() && !black; ++row) {
        for (int x = left; x < left + kThumb.width() && !black; ++x)
            black = image.pixelColor(x, row).lightness() < 60;
    }
    QVERIFY(black);
}

void TestListWidget::zeroWheelLinesAndMissingSizes()
{
    // The toolkit reads a setting of 0 as "the platform's default", so 0
    // cannot be forced here; the step is one row per notch either way.
    const int lines = QApplication::wheelScrollLines();
    QApplication::setWheelScrollLines(0);
    m_list->m_itemSizes = m_list->m_itemSizes.mid(0, 3); // rows 3.. have no size
    m_list->resize(210, 400); // lays the rows out again
    QTRY_COMPARE_WITH_TIMEOUT(m_list->verticalScrollBar()->singleStep(), rowHeight() / qMax(1, QApplication::wheelScrollLines()), 30000);

    m_list->scrollToItem(m_list->item(kRows - 1));
    m_list->item(kRows - 1)->setData(Qt::UserRole + 1, QRect(1, 1, 5, 5));
    const QImage image = m_list->viewport()->grab().toImage();
    QVERIFY(!image.isNull());
    sendMouse(m_list->viewport(), QEvent::MouseMove, inRow(kRows - 1, 0.5), Qt::NoButton, Qt::NoButton);
    QCOMPARE(m_list->cursor().shape(), Qt::ArrowCursor); // nothing to grab
    QWheelEvent wheel(QPointF(50, 50), QPointF(m_list->viewport()->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_list->viewport(), &wheel);
    m_list->onViewPortActive();
    QApplication::setWheelScrollLines(lines);
}

void TestListWidget::rightReleaseKeepsSelection()
{
    QSignalSpy menu(m_list, &QWidget::customContextMenuRequested);
    m_list->setCurrentRow(2);
    const QPoint onRow5 = inRow(5, 0.5);
    sendMouse(m_list->viewport(), QEvent::MouseButtonRelease, onRow5, Qt::RightButton, Qt::NoButton);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toPoint(), onRow5);
    QCOMPARE(m_list->currentRow(), 2);
    QCOMPARE(m_list->selectedItems(), QList<QListWidgetItem *>{m_list->item(2)});

    // A left click still selects.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, onRow5);
    QCOMPARE(m_list->currentRow(), 5);
}

QTEST_MAIN(TestListWidget)
#include "tst_listwidget.moc"
