// Pen input on the fixed-layout page view, offscreen, over a fake document
// whose annotation manager records each commit: what a stroke turns into,
// when strokes are committed, where the annotation's rectangle lies after
// the view moved, and the render thread under load.
//
// Threads: also run by hand under ThreadSanitizer (a -fsanitize=thread
// build of this test with tests/common/tsan-qt-locks.cpp preloaded, as
// described there): all cases pass and no report touches the pen input's
// own data; what remains is inside Qt (QThread's internal wait condition,
// the D-Bus and GLib threads), which the preload cannot make visible.

#include "penviewtest.h"

#include <QtTest>

using namespace PenViewTest;

class tst_PenView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void strokeBecomesOneAnnotation();
    void inkShowsWhileDrawing();
    void clickGivesEmptyText();
    void tabletThenMouse();
    void pressureSetsWidth_data();
    void pressureSetsWidth();
    void quickStrokesJoin();
    void pressOnAnotherPageCommitsFirst();
    void wheelIgnoredWhilePending();
    void rightClickFinishes();
    void lockedViewTakesNoInk();
    void otherToolsKeepTheirInput();
    void commitRectangle_data();
    void commitRectangle();
    void manyStrokesWhilePainting();
};

void tst_PenView::initTestCase()
{
    MXUtil_setScaleDpi(96);
}

void tst_PenView::strokeBecomesOneAnnotation()
{
    PenFixture f;
    QVERIFY(f.view->isHandWritingMode());
    f.stroke({f.at(1, {100, 100}), f.at(1, {140, 120}), f.at(1, {180, 110})});
    QVERIFY(f.pen()->isHandWriting());
    QVERIFY(f.annots->wacoms.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(f.annots->wacoms.size(), 1, 30000);
    QString letters;
    const QVector<QPointF> points = pathPoints(f.annots->wacoms.first().path, &letters);
    QCOMPARE(letters, QStringLiteral("MBBB"));
    QCOMPARE(points.size(), 10);
    QCOMPARE(f.annots->wacoms.first().page, 1);
    // Cleared: nothing pending, no picture held.
    QVERIFY(!f.pen()->isHandWriting());
    QVERIFY(f.pen()->getHWComPixmap().isNull());
    QVERIFY(f.pen()->pathToString().isEmpty());
}

void tst_PenView::inkShowsWhileDrawing()
{
    PenFixture f;
    f.style.strokeColor = QColor(0, 0, 255);
    const QVector<QPoint> points = line(f.at(1, {100, 300}), f.at(1, {400, 300}), 12);
    f.mouse(QEvent::MouseButtonPress, points.first());
    for (int i = 1; i < points.size(); ++i)
        f.mouse(QEvent::MouseMove, points.at(i));
    // Still pressed: the picture follows the pointer.
    const QPoint middle = points.at(6);
    QTRY_VERIFY_WITH_TIMEOUT(!f.pen()->getHWComPixmap().isNull()
                                 && qAlpha(f.pen()->getHWComPixmap().pixel(middle)) > 0,
                             30000);
    const QRgb ink = f.pen()->getHWComPixmap().pixel(middle);
    QVERIFY(qBlue(ink) > 200 && qRed(ink) < 50);
    // Off the line nothing is painted.
    QCOMPARE(qAlpha(f.pen()->getHWComPixmap().pixel(middle + QPoint(0, 40))), 0);
    QVERIFY(f.annots->wacoms.isEmpty());
}

void tst_PenView::clickGivesEmptyText()
{
    PenFixture f;
    const QPoint p = f.at(1, {200, 200});
    f.mouse(QEvent::MouseButtonPress, p);
    f.mouse(QEvent::MouseButtonRelease, p);
    QTRY_COMPARE_WITH_TIMEOUT(f.annots->wacoms.size(), 1, 30000);
    QVERIFY(f.annots->wacoms.first().path.isEmpty());
}

void tst_PenView::tabletThenMouse()
{
    PenFixture f;
    f.tabletStroke({f.at(1, {100, 100}), f.at(1, {150, 120}), f.at(1, {200, 100})}, 0.8);
    // The mouse no longer draws once a tablet was used.
    f.stroke({f.at(1, {300, 300}), f.at(1, {320, 330}), f.at(1, {340, 300}), f.at(1, {360, 320})});
    QTRY_COMPARE_WITH_TIMEOUT(f.annots->wacoms.size(), 1, 30000);
    QString letters;
    const QVector<QPointF> points = pathPoints(f.annots->wacoms.first().path, &letters);
    QCOMPARE(letters, QStringLiteral("MBBB"));
    for (const QPointF &p : points)
        QVERIFY2(p.y() < 200, qPrintable(QStringLiteral("%1 %2").arg(p.x()).arg(p.y())));
}

void tst_PenView::pressureSetsWidth_data()
{
    QTest::addColumn<qreal>("pressure");
    QTest::newRow("light") << 0.2;
    QTest::newRow("full") << 1.0;
}

void tst_PenView::pressureSetsWidth()
{
    // A straight horizontal stroke: the outline's height is twice the half
    // width W * p / 2, W being the style's width (page units at zoom 1).
    QFETCH(qreal, pressure);
    PenFixture f;
    f.style.lineWidth = 10;
    f.tabletStroke(line(f.at(1, {100, 300}), f.at(1, {400, 300}), 30), pressure);
    f.view->commitPendingStrokes();
    QCOMPARE(f.annots->wacoms.size(), 1);
    const QRectF rect = f.annots->wacoms.first().rect;
    const double expected = 10 * pressure;
    QVERIFY2(qAbs(rect.height() - expected) <= 0.15 * expected + 1.0,
             qPrintable(QStringLiteral("height %1, expected %2").arg(rect.height()).arg(expected)));
    QVERIFY(rect.width() > 290 && rect.width() < 310);
}

void tst_PenView::quickStrokesJoin()
{
    PenFixture f;
    f.stroke({f.at(1, {100, 100}), f.at(1, {140, 120}), f.at(1, {180, 110})});
    f.stroke({f.at(1, {100, 200}), f.at(1, {140, 220}), f.at(1, {180, 210})});
    QTRY_COMPARE_WITH_TIMEOUT(f.annots->wacoms.size(), 1, 30000);
    QString letters;
    pathPoints(f.annots->wacoms.first().path, &letters);
    QCOMPARE(letters, QStringLiteral("MBBBMBBB"));
    // A stroke begun so soon that it arrives as a double click counts too.
    f.stroke({f.at(1, {300, 100}), f.at(1, {340, 120}), f.at(1, {380, 110})});
    f.mouse(QEvent::MouseButtonDblClick, f.at(1, {300, 150}));
    f.mouse(QEvent::MouseMove, f.at(1, {340, 170}));
    f.mouse(QEvent::MouseButtonRelease, f.at(1, {380, 160}));
    QTRY_COMPARE_WITH_TIMEOUT(f.annots->wacoms.size(), 2, 30000);
    letters.clear();
    pathPoints(f.annots->wacoms.at(1).path, &letters);
    QCOMPARE(letters, QStringLiteral("MBBBMBBB"));
    const QRectF rect = f.annots->wacoms.first().rect;
    QVERIFY(rect.top() < 105 && rect.bottom() > 205);
    QVERIFY(f.annots->wacoms.at(1).rect.bottom() > 155);
}

void tst_PenView::pressOnAnotherPageCommitsFirst()
{
    PenFixture f(3, QSize(600, 300));
    f.stroke({f.at(1, {100, 100}), f.at(1, {140, 120}), f.at(1, {180, 110})});
    f.mouse(QEvent::MouseButtonPress, f.at(2, {100, 100}));
    // At once, not after the delay.
    QCOMPARE(f.annots->wacoms.size(), 1);
    QCOMPARE(f.annots->wacoms.first().page, 1);
    f.mouse(QEvent::MouseMove, f.at(2, {150, 150}));
    f.mouse(QEvent::MouseButtonRelease, f.at(2, {200, 120}));
    QTRY_COMPARE_WITH_TIMEOUT(f.annots->wacoms.size(), 2, 30000);
    QCOMPARE(f.annots->wacoms.at(1).page, 2);
    QVERIFY(!f.annots->wacoms.at(1).path.isEmpty());
}

void tst_PenView::wheelIgnoredWhilePending()
{
    PenFixture f;
    const int top = f.view->verticalScrollBar()->value();
    f.stroke({f.at(1, {100, 100}), f.at(1, {140, 120}), f.at(1, {180, 110})});
    ViewTest::wheel(f.view->viewport(), -120);
    QCOMPARE(f.view->verticalScrollBar()->value(), top);
    QTRY_COMPARE_WITH_TIMEOUT(f.annots->wacoms.size(), 1, 30000);
    ViewTest::wheel(f.view->viewport(), -120);
    QVERIFY(f.view->verticalScrollBar()->value() > top);
}

void tst_PenView::rightClickFinishes()
{
    PenFixture f;
    QSignalSpy finished(f.view.get(), &MXDocViewScene::annotFinished);
    f.mouse(QEvent::MouseButtonPress, f.at(1, {100, 100}));
    f.mouse(QEvent::MouseMove, f.at(1, {140, 130}));
    // The right button ends the stroke where it is pressed.
    f.mouse(QEvent::MouseButtonPress, f.at(1, {180, 110}), Qt::RightButton);
    QVERIFY(!f.pen()->isPressed());
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(f.annots->wacoms.size(), 1);
    QString letters;
    pathPoints(f.annots->wacoms.first().path, &letters);
    QCOMPARE(letters, QStringLiteral("MBBB"));
}

void tst_PenView::lockedViewTakesNoInk()
{
    PenFixture f;
    QVERIFY(f.view->LockScreen());
    f.stroke({f.at(1, {100, 100}), f.at(1, {140, 120}), f.at(1, {180, 110})});
    f.tabletStroke({f.at(1, {100, 200}), f.at(1, {140, 220}), f.at(1, {180, 210})}, 1.0);
    QVERIFY(!f.pen()->isHandWriting());
    QVERIFY(f.pen()->pathToString().isEmpty());
    QVERIFY(f.pen()->getPath().isEmpty());
}

void tst_PenView::otherToolsKeepTheirInput()
{
    // Outside handwriting mode the drawing tool gets the mouse, and the
    // pen nothing.
    PenFixture f;
    f.style.type = ANNOT_PEN;
    f.view->setTool(5);
    QVERIFY(!f.view->isHandWritingMode());
    f.stroke({f.at(1, {100, 100}), f.at(1, {140, 120}), f.at(1, {180, 110})});
    QVERIFY(!f.pen()->isHandWriting());
    QCOMPARE(f.annots->added.size(), 1);
}

void tst_PenView::commitRectangle_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotate");
    QTest::addColumn<QString>("between");
    for (float zoom : {0.5f, 1.0f, 2.0f})
        for (int rotate : {0, 90})
            for (const char *between : {"nothing", "scroll", "zoom", "rotation", "reading mode", "resize"})
                QTest::addRow("%.1f %d %s", double(zoom), rotate, between) << zoom << rotate << QString::fromLatin1(between);
}

void tst_PenView::commitRectangle()
{
    // The rectangle holds every point of the path text (clipped to the
    // page), whatever the view did between the release and the commit, and
    // the ink lies where it was drawn on the page.
    QFETCH(float, zoom);
    QFETCH(int, rotate);
    QFETCH(QString, between);
    PenFixture f;
    f.doc.setScale(zoom);
    f.doc.setRotate(rotate);
    f.view->gotoPage(1);
    const QPointF from(60, 200);
    const QPointF to(330, 260);
    f.reveal(1, {from, to});
    QVector<QPoint> points;
    for (int i = 0; i < 12; ++i)
        points << f.at(1, from + (to - from) * i / 11.0);
    f.stroke(points);
    if (between == QLatin1String("scroll")) {
        QScrollBar *bar = f.view->verticalScrollBar();
        bar->setValue(bar->value() + 40);
        QCOMPARE(f.annots->wacoms.size(), 1);
    } else if (between == QLatin1String("zoom")) {
        f.doc.setScale(zoom * 1.25f);
        QCOMPARE(f.annots->wacoms.size(), 1);
    } else if (between == QLatin1String("rotation")) {
        f.doc.setRotate((rotate + 90) % 360);
        QCOMPARE(f.annots->wacoms.size(), 1);
    } else if (between == QLatin1String("reading mode")) {
        f.view->changeReadMode(2);
        QCOMPARE(f.annots->wacoms.size(), 1);
    } else if (between == QLatin1String("resize")) {
        f.view->resize(f.view->size() - QSize(120, 60));
        QCOMPARE(f.annots->wacoms.size(), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.annots->wacoms.size(), 1, 30000);
    const PenAnnots::Wacom &w = f.annots->wacoms.first();
    const QRectF page(QPointF(0, 0), QSizeF(794, 1123));
    QVERIFY(page.contains(w.rect));
    const QRectF grown = w.rect.adjusted(-1e-3, -1e-3, 1e-3, 1e-3);
    const QVector<QPointF> ink = pathPoints(w.path);
    QVERIFY(!ink.isEmpty());
    for (const QPointF &p : ink) {
        if (page.contains(p))
            QVERIFY2(grown.contains(p), qPrintable(QStringLiteral("%1 %2").arg(p.x()).arg(p.y())));
        // Within a pen width (and a pixel's rounding) of the drawn line.
        const QPointF d = to - from;
        const double t = qBound(0.0, QPointF::dotProduct(p - from, d) / QPointF::dotProduct(d, d), 1.0);
        const QPointF nearest = from + d * t;
        QVERIFY2(QLineF(p, nearest).length() < 4 + 2.0 / zoom,
                 qPrintable(QStringLiteral("%1 %2 off the line").arg(p.x()).arg(p.y())));
    }
}

void tst_PenView::manyStrokesWhilePainting()
{
    // 200 strokes, long ones among them (their stable head goes into the
    // work picture), while the render thread paints; then clear() and the
    // view's end with runs possibly in progress.
    PenFixture f;
    for (int i = 0; i < 200; ++i) {
        const double y = 50 + (i % 50) * 20;
        const int count = i % 10 == 0 ? 60 : 8;
        f.stroke(line(f.at(1, {40, y}), f.at(1, {700, y + 10}), count));
        if (i % 7 == 0)
            QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!f.pen()->getHWComPixmap().isNull(), 30000);
    QCOMPARE(f.pen()->getPath().size(), 200);
    f.pen()->clear();
    QVERIFY(f.pen()->getHWComPixmap().isNull());
    f.stroke(line(f.at(1, {40, 500}), f.at(1, {700, 520}), 60));
    // Destroyed with a run possibly still going.
}

QTEST_MAIN(tst_PenView)
#include "tst_penview.moc"
