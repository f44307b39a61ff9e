// The rulers of the design canvas in a designer window over a fake
// template: the window's ruler command shows them in the canvas's grid
// with room made beside the pages; their ticks, labels and marker as a
// grab of the canvas shows them; labels that read page 1 under the tick
// after scrolling and zooming; the guide lines a press leaves; the
// placement tools' millimetre read-out that goes with the rulers; and a
// canvas that falls quiet after a guide press.

#include "designwindowtest.h"

#include "QDRuler.h"
#include "UILoad.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

using namespace DesignWindowTest;

namespace {

struct RulerWindow
{
    explicit RulerWindow(int pages = 3)
    {
        fake = TemplateFakeDocument::adopt(doc, pages);
        window.reset(new TemplateDesignChildFrame(nullptr));
        window->loadRibbonBar();
        settle(window.get());
        window->loadCloudFile(&doc);
        QCoreApplication::processEvents();
    }

    TemplateDesignScene *canvas() const { return window->canvas(); }
    QWidget *viewport() const { return canvas()->viewport(); }
    QDRuler *top() const { return canvas()->horizontalRuler(); }
    QDRuler *left() const { return canvas()->verticalRuler(); }

    // The ruler command as the ribbon's button sends it.
    void rulerCommand() const
    {
        QObject sender;
        sender.setObjectName(QStringLiteral("ribbon_button_ruler"));
        UILoad *loader = window->findChild<UILoad *>();
        QVERIFY(loader);
        emit loader->controlSignal(&sender, QLatin1String("clicked()"), QList<void *>());
    }

    void waitForPages() const { QTRY_VERIFY_WITH_TIMEOUT(canvas()->isRenderIdle(), 30000); }

    // What the canvas shows over a ruler's place.
    QImage grabOver(QWidget *ruler) const { return canvas()->grab(ruler->geometry()).toImage(); }

    MXDocument doc;
    TemplateFakeDocument *fake = nullptr;
    std::unique_ptr<TemplateDesignChildFrame> window;
};

// Black ink: the fake pages are coloured squares, some of them dark, but
// none black.
bool dark(QRgb p)
{
    return qRed(p) < 48 && qGreen(p) < 48 && qBlue(p) < 48;
}

// Places along a ruler image (columns of the top ruler, rows of the left
// one) where a tick line runs from `depth` across the ruler to just before
// its edge line: labels stop short of the edge, so only ticks qualify.
QList<int> ticksFrom(const QImage &image, bool horizontal, int depth)
{
    QList<int> found;
    const int length = horizontal ? image.width() : image.height();
    const int thickness = horizontal ? image.height() : image.width();
    for (int i = 0; i < length; ++i) {
        bool line = true;
        for (int d = depth; d <= thickness - 2 && line; ++d)
            line = dark(horizontal ? image.pixel(i, d) : image.pixel(d, i));
        if (line)
            found << i;
    }
    return found;
}

// The label a tick at `c` along the ruler must show: the whole page pixel
// of page 1 under that place of the viewport, converted by the document.
// The top ruler starts at the viewport's left edge and the left ruler at
// its top edge, so a tick at c stands over viewport column (row) c.
QString expectedLabel(RulerWindow &w, QDRuler *ruler, qreal c)
{
    const bool horizontal = ruler == w.top();
    const QPointF inView = horizontal ? QPointF(int(c), -ruler->height() / 2) : QPointF(-ruler->width() / 2, int(c));
    const QPointF page = w.canvas()->clientViewPosTophysicalPagePos(1, inView);
    return QString::number(int(w.doc.pxConvertToMM(int(horizontal ? page.x() : page.y()))));
}

// The labels from `first` to `last` millimetres, `step` apart.
QStringList millimetres(int first, int last, int step)
{
    QStringList texts;
    for (int mm = first; mm <= last; mm += step)
        texts << QString::number(mm);
    return texts;
}

class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QList<QWidget *> widgets)
    {
        for (QWidget *w : widgets)
            w->installEventFilter(this);
    }
    QMap<QObject *, int> paints;
    int total() const
    {
        int n = 0;
        for (int p : paints)
            n += p;
        return n;
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

void hover(QWidget *w, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

} // namespace

class tst_CanvasRulers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandShowsAndHidesTheRulers();
    void ticksOnTheCanvas_data();
    void ticksOnTheCanvas();
    void labelsReadPageOneUnderTheTick();
    void markerTextsAndUnits();
    void guideLinesFromPresses();
    void quietAfterAGuidePress();
    void placementReadOutGoesWithTheRulers();

private:
    QTemporaryDir m_home;
};

void tst_CanvasRulers::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme(QStringLiteral("default")));
}

void tst_CanvasRulers::commandShowsAndHidesTheRulers()
{
    RulerWindow w;
    TemplateDesignScene *canvas = w.canvas();
    QWidget *corner = canvas->findChild<QWidget *>(QStringLiteral("rulerCorner"));
    QVERIFY(corner);
    const QRect fullView = w.viewport()->geometry();
    QVERIFY(!w.top()->isVisible() && !w.left()->isVisible() && !corner->isVisible());
    QVERIFY(!canvas->isRulerVisible());

    w.rulerCommand();
    QCoreApplication::processEvents();
    QVERIFY(w.top()->isVisible() && w.left()->isVisible() && corner->isVisible());
    QVERIFY(canvas->isRulerVisible());
    QVERIFY(w.top()->isTracking() && w.left()->isTracking());
    // The pages move aside for the rulers: the corner, the top ruler and
    // the left ruler frame the viewport exactly, and no ruler reaches over
    // a scroll bar.
    const QRect view = w.viewport()->geometry();
    QCOMPARE(view.topLeft(), fullView.topLeft() + QPoint(20, 20));
    QCOMPARE(corner->geometry(), QRect(fullView.topLeft(), QSize(20, 20)));
    QCOMPARE(w.top()->geometry(), QRect(view.left(), view.top() - 20, view.width(), 20));
    QCOMPARE(w.left()->geometry(), QRect(view.left() - 20, view.top(), 20, view.height()));
    for (QScrollBar *bar : {canvas->verticalScrollBar(), canvas->horizontalScrollBar()}) {
        if (!bar->isVisible())
            continue;
        const QRect barRect(bar->mapTo(canvas, QPoint(0, 0)), bar->size());
        QVERIFY(!barRect.intersects(w.top()->geometry()));
        QVERIFY(!barRect.intersects(w.left()->geometry()));
    }

    w.rulerCommand();
    QCoreApplication::processEvents();
    QVERIFY(!w.top()->isVisible() && !w.left()->isVisible() && !corner->isVisible());
    QVERIFY(!canvas->isRulerVisible());
    QVERIFY(!w.top()->isTracking());
    QCOMPARE(w.viewport()->geometry(), fullView);
}

void tst_CanvasRulers::ticksOnTheCanvas_data()
{
    // Where page 1 begins along the ruler (its left edge 76 pixels into the
    // viewport, its top edge 10 pixels down), and the labelled millimetres
    // the ruler's length holds at 100 %.
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("origin");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("step");
    QTest::newRow("top ruler") << true << 76 << -20 << 220 << 20;
    QTest::newRow("left ruler") << false << 10 << 0 << 190 << 10;
}

void tst_CanvasRulers::ticksOnTheCanvas()
{
    QFETCH(bool, horizontal);
    QFETCH(int, origin);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, step);
    RulerWindow w;
    w.rulerCommand();
    w.waitForPages();
    QDRuler *ruler = horizontal ? w.top() : w.left();
    const QImage image = w.grabOver(ruler);
    const int length = horizontal ? image.width() : image.height();
    QVERIFY(length > 300);
    // The ticks over the lower half stand at round millimetres of page 1
    // (96 / 25.4 pixels each at 100 %), one labelled step apart; shorter
    // ones lie between them.
    QCOMPARE(ruler->labelStep(), step);
    const QList<int> found = ticksFrom(image, horizontal, 11);
    QCOMPARE(found.size(), (last - first) / step + 1);
    for (int i = 0; i < found.size(); ++i) {
        const double expected = origin + (first + i * step) * 96 / 25.4;
        QVERIFY2(qAbs(found.at(i) - expected) <= 1, qPrintable(QStringLiteral("%1 for %2").arg(found.at(i)).arg(expected)));
    }
    QVERIFY(ticksFrom(image, horizontal, 16).size() > found.size());
    // The labels lie beside the ticks: ink that is no tick.
    int labelInk = 0;
    for (int i = 0; i < length; ++i) {
        if (!found.contains(i) && dark(horizontal ? image.pixel(i, 14) : image.pixel(5, i)))
            ++labelInk;
    }
    QVERIFY2(labelInk > 10, qPrintable(QString::number(labelInk)));
}

void tst_CanvasRulers::labelsReadPageOneUnderTheTick()
{
    RulerWindow w;
    w.rulerCommand();
    w.waitForPages();
    auto labels = [](QDRuler *r) {
        QStringList texts;
        for (const auto &tick : r->ticksEvery(r->labelStep()))
            texts << QString::number(tick.second);
        return texts;
    };
    // Each label names the millimetre of page 1 under its tick.
    auto verify = [&](QDRuler *r) {
        for (const auto &tick : r->ticksEvery(r->labelStep())) {
            const int read = expectedLabel(w, r, tick.first).toInt();
            QVERIFY2(qAbs(read - tick.second) <= 1, qPrintable(QStringLiteral("%1 over %2").arg(tick.second).arg(read)));
        }
    };
    verify(w.top());
    verify(w.left());
    QCOMPARE(labels(w.top()), millimetres(-20, 220, 20));
    QCOMPARE(labels(w.left()), millimetres(0, 190, 10));

    // Scrolling down: the left ruler reads further down page 1 (and past
    // it), and both rulers are drawn again.
    PaintCounter counter({w.top(), w.left()});
    QScrollBar *down = w.canvas()->verticalScrollBar();
    down->setValue(down->value() + 400);
    verify(w.left());
    QCOMPARE(labels(w.left()), millimetres(110, 300, 10));
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints.value(w.left()) > 0 && counter.paints.value(w.top()) > 0, 30000);

    // Zooming in: the same ruler pixels cover fewer millimetres.
    counter.paints.clear();
    w.doc.setScale(2.0f);
    w.waitForPages();
    verify(w.top());
    verify(w.left());
    QCOMPARE(labels(w.top()), millimetres(50, 160, 10));
    QCOMPARE(labels(w.left()), millimetres(105, 200, 5));
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints.value(w.top()) > 0, 30000);

    // Drawing every label asks the document for no conversion.
    const int calls = w.fake->conversionCalls();
    w.canvas()->grab();
    QCOMPARE(w.fake->conversionCalls(), calls);
}

void tst_CanvasRulers::markerTextsAndUnits()
{
    RulerWindow w;
    w.rulerCommand();
    w.waitForPages();
    const QString top = w.top()->markerText(QPoint(300, 10));
    QVERIFY2(top.endsWith(QStringLiteral("mm")), qPrintable(top));
    QCOMPARE(top.chopped(2), expectedLabel(w, w.top(), 300));
    const QString left = w.left()->markerText(QPoint(10, 300));
    QVERIFY2(!left.contains(QStringLiteral("mm")), qPrintable(left));
    QCOMPARE(left, expectedLabel(w, w.left(), 300));
}

void tst_CanvasRulers::guideLinesFromPresses()
{
    RulerWindow w;
    w.rulerCommand();
    w.waitForPages();
    TemplateDesignScene *canvas = w.canvas();
    QVERIFY(canvas->firstGuideLine().isNull());

    // A press on the top ruler, a drag along it and a release: the canvas
    // holds a vertical line under the marker down to its bottom edge,
    // following the drag.
    hover(w.top(), QPoint(150, 10));
    QTest::mousePress(w.top(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    QTRY_COMPARE_WITH_TIMEOUT(canvas->firstGuideLine().x1(), 150, 30000);
    {
        QMouseEvent drag(QEvent::MouseMove, QPoint(230, 10), w.top()->mapToGlobal(QPoint(230, 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.top(), &drag);
    }
    QTRY_COMPARE_WITH_TIMEOUT(canvas->firstGuideLine().x1(), 230, 30000);
    QTest::mouseRelease(w.top(), Qt::LeftButton, Qt::NoModifier, QPoint(230, 10));
    const QLine first = canvas->firstGuideLine();
    QCOMPARE(first.x2(), 230);
    QCOMPARE(first.y2(), w.viewport()->height());
    QVERIFY(first.y1() <= 0);

    // The line stays where the release left it while the mouse moves on.
    hover(w.top(), QPoint(400, 10));
    QTRY_COMPARE_WITH_TIMEOUT(w.top()->markerPosition(), QPoint(230, 10), 30000);
    w.canvas()->grab();
    QCOMPARE(canvas->firstGuideLine(), first);

    // The canvas draws it: dash-dot-dot ink down viewport column 230 and
    // not in the columns beside it.
    auto inkDown = [&](const QImage &image, int column) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            n += dark(image.pixel(column, y)) ? 1 : 0;
        return n;
    };
    const QImage shown = w.viewport()->grab().toImage();
    QVERIFY2(inkDown(shown, 230) > shown.height() / 3, qPrintable(QString::number(inkDown(shown, 230))));
    QCOMPARE(inkDown(shown, 226), 0);

    // The left ruler leaves a horizontal line across to the right edge.
    QVERIFY(canvas->secondGuideLine().isNull());
    QTest::mousePress(w.left(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 120));
    QTest::mouseRelease(w.left(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 120));
    QTRY_COMPARE_WITH_TIMEOUT(canvas->secondGuideLine().y1(), 120, 30000);
    QCOMPARE(canvas->secondGuideLine().x2(), w.viewport()->width());

    // Hidden rulers take their guide lines with them.
    w.rulerCommand();
    const QImage hidden = w.viewport()->grab().toImage();
    QCOMPARE(inkDown(hidden, 230), 0);
}

void tst_CanvasRulers::quietAfterAGuidePress()
{
    RulerWindow w;
    w.rulerCommand();
    w.waitForPages();
    hover(w.top(), QPoint(150, 10));
    QTest::mousePress(w.top(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    QTest::mouseRelease(w.top(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    QTRY_VERIFY_WITH_TIMEOUT(!w.canvas()->firstGuideLine().isNull(), 30000);
    PaintCounter counter({w.top(), w.left(), w.viewport()});
    // One repaint of each: the ruler writes its (unchanged) guide line
    // again and the canvas looks at page 1's (unchanged) place; neither
    // may ask for the other again.  Over a still second only these few
    // paints may happen.
    w.viewport()->update();
    w.top()->update();
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QVERIFY2(counter.total() <= 4, qPrintable(QString::number(counter.total())));
}

void tst_CanvasRulers::placementReadOutGoesWithTheRulers()
{
    RulerWindow w;
    w.waitForPages();
    TemplateDesignScene *canvas = w.canvas();
    canvas->setTool(11);
    const QPoint at = viewPos(canvas, QPointF(200, 300), 1);
    hover(w.viewport(), at);
    // Rulers hidden: no read-out, no lines from the cursor to the edges.
    QVERIFY(canvas->placementReadOut().isEmpty());
    auto inkAbove = [&](const QImage &image, QPoint cursor) {
        int n = 0;
        for (int y = 0; y < cursor.y() - 15; ++y)
            n += dark(image.pixel(cursor.x(), y)) ? 1 : 0;
        return n;
    };
    QCOMPARE(inkAbove(w.viewport()->grab().toImage(), at), 0);

    w.rulerCommand();
    // The viewport moved aside for the rulers: the cursor is where the
    // mouse is over the viewport now.
    const QPoint now = viewPos(canvas, QPointF(200, 300), 1);
    hover(w.viewport(), now);
    const QStringList readOut = canvas->placementReadOut();
    QCOMPARE(readOut.size(), 2);
    const QPointF page = canvas->clientViewPosTophysicalPagePos(1, now);
    const double across = w.doc.pxConvertToMM(qRound(page.x()));
    const double down = w.doc.pxConvertToMM(qRound(page.y()));
    QVERIFY2(qAbs(readOut.at(0).toDouble() - across) < 0.0051, qPrintable(readOut.join(' ')));
    QVERIFY2(qAbs(readOut.at(1).toDouble() - down) < 0.0051, qPrintable(readOut.join(' ')));
    QCOMPARE(readOut.at(0).section('.', 1).size(), 2);
    const int above = inkAbove(w.viewport()->grab().toImage(), now);
    QVERIFY2(above > now.y() / 2, qPrintable(QStringLiteral("%1 dark pixels above the cursor at %2,%3")
                                                  .arg(above)
                                                  .arg(now.x())
                                                  .arg(now.y())));
    // The mouse going on over a ruler leaves the read-out where it was.
    hover(w.top(), QPoint(40, 10));
    hover(w.left(), QPoint(10, 40));
    QCOMPARE(canvas->placementReadOut(), readOut);

    w.rulerCommand();
    QVERIFY(canvas->placementReadOut().isEmpty());
    QCOMPARE(inkAbove(w.viewport()->grab().toImage(), now), 0);
}

QTEST_MAIN(tst_CanvasRulers)
#include "tst_canvasrulers.moc"
