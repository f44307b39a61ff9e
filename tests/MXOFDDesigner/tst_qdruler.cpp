// The canvas rulers: their three tick series, millimetre labels of page 1
// that follow scrolling and zoom without an engine call per tick, the
// marker's read-out, and the guide line a press leaves, which must not
// make the ruler and the canvas repaint each other for ever.
#include "designertest.h"

#include "QDRuler.h"

#include <QElapsedTimer>
#include <QImage>

using namespace DesignerTest;

class tst_QDRuler : public QObject
{
    Q_OBJECT
private slots:
    void tickSeries_data();
    void tickSeries();
    void labelsFollowScrollAndZoom();
    void markerReadsMillimetres();
    void guideLineAfterPress();
    void idleAfterGuidePress();
};

namespace {

// Positions along the ruler (columns of the horizontal one, rows of the
// vertical one) that hold ink at depth `depth` across it.
QList<int> inkAt(const QImage &image, bool horizontal, int depth)
{
    QList<int> found;
    const int length = horizontal ? image.width() : image.height();
    for (int i = 0; i < length; ++i) {
        const QRgb p = horizontal ? image.pixel(i, depth) : image.pixel(depth, i);
        if (qGray(p) < 128)
            found << i;
    }
    return found;
}

// The label a tick at ruler position `c` must show: the page-1 position of
// that point, in whole pixels, converted by the document.
QString expectedLabel(Fixture &f, QDRuler *ruler, qreal c)
{
    const QPoint onRuler = ruler->kind() == QDRuler::Horizontal ? QPoint(int(c), ruler->height() / 2)
                                                                : QPoint(ruler->width() / 2, int(c));
    const QPoint inView = f.canvas->viewport()->mapFrom(f.canvas.get(), ruler->mapTo(f.canvas.get(), onRuler));
    const QPointF page = f.canvas->clientViewPosTophysicalPagePos(1, QPointF(inView));
    const int px = int(ruler->kind() == QDRuler::Horizontal ? page.x() : page.y());
    return QString::number(int(f.doc.pxConvertToMM(px)));
}

// Rulers over the canvas's top and left edges; the canvas repaints when a
// guide line moves, as the design canvas does.
struct Rulers
{
    QDRuler *top;
    QDRuler *left;
    explicit Rulers(Fixture &f)
        : top(new QDRuler(QDRuler::Horizontal, f.canvas.get())), left(new QDRuler(QDRuler::Vertical, f.canvas.get()))
    {
        top->setGeometry(20, 0, f.canvas->width() - 20, 20);
        left->setGeometry(0, 20, 20, f.canvas->height() - 20);
        for (QDRuler *r : {top, left}) {
            QObject::connect(r, &QDRuler::guideLineChanged, f.canvas->viewport(), QOverload<>::of(&QWidget::update));
            r->setMouseTrack(true);
            r->show();
        }
    }
};

class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

void tst_QDRuler::tickSeries_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("horizontal") << int(QDRuler::Horizontal);
    QTest::newRow("vertical") << int(QDRuler::Vertical);
}

void tst_QDRuler::tickSeries()
{
    QFETCH(int, kind);
    // Without a document the ruler draws ticks only: the pixels are theirs.
    MXDocViewScene view;
    QDRuler ruler(kind, &view);
    const bool horizontal = kind == QDRuler::Horizontal;
    ruler.resize(horizontal ? QSize(420, 20) : QSize(20, 420));
    QCOMPARE(ruler.minimumSizeHint(), QSize(20, 20));
    const QImage image = ruler.grab().toImage();
    // Depth 12 crosses the lower half (every 25), 7 the lower three
    // quarters (every 50), 2 the whole thickness (every 100).
    const struct
    {
        int depth;
        int step;
    } series[] = {{12, 25}, {7, 50}, {2, 100}};
    for (const auto &s : series) {
        const QList<int> ink = inkAt(image, horizontal, s.depth);
        QCOMPARE(ink.size(), 420 / s.step + 1);
        QVERIFY2(ink.first() <= 1, qPrintable(QString::number(ink.first())));
        for (int i = 1; i < ink.size(); ++i)
            QCOMPARE(ink.at(i) - ink.at(i - 1), s.step);
    }
    // The edge towards the pages is a 2-pixel line.
    const QRgb edge = horizontal ? image.pixel(200 + 3, 19) : image.pixel(19, 200 + 3);
    QVERIFY(qGray(edge) < 128);
}

void tst_QDRuler::labelsFollowScrollAndZoom()
{
    Fixture f(3);
    Rulers rulers(f);
    QTRY_VERIFY_WITH_TIMEOUT(f.canvas->isRenderIdle(), 30000);
    auto labels = [&](QDRuler *r) {
        QStringList texts;
        for (const auto &tick : r->ticksEvery(r->labelStep()))
            texts << QString::number(tick.second);
        return texts;
    };
    // Labels fall on round millimetres (a step of 1, 2 or 5 times a power
    // of ten), each over the point of page 1 it names, and never closer
    // than a label's width.
    auto verifyLabels = [&](QDRuler *r) {
        const int step = r->labelStep();
        QVERIFY2(QList<int>({1, 2, 5, 10, 20, 50, 100, 200, 500}).contains(step), qPrintable(QString::number(step)));
        const QList<QPair<qreal, int>> ticks = r->ticksEvery(step);
        QVERIFY(ticks.size() >= 2);
        for (int i = 0; i < ticks.size(); ++i) {
            QCOMPARE(ticks.at(i).second % step, 0);
            const double read = expectedLabel(f, r, ticks.at(i).first).toDouble();
            QVERIFY2(qAbs(read - ticks.at(i).second) <= 1, qPrintable(QStringLiteral("%1 over %2").arg(ticks.at(i).second).arg(read)));
            if (i > 0) {
                QCOMPARE(ticks.at(i).second - ticks.at(i - 1).second, step);
                QVERIFY(ticks.at(i).first - ticks.at(i - 1).first >= r->fontMetrics().height());
            }
        }
    };
    // The millimetres each ruler labels, from the first label to the last.
    auto millimetres = [](int first, int last, int step) {
        QStringList texts;
        for (int mm = first; mm <= last; mm += step)
            texts << QString::number(mm);
        return texts;
    };
    verifyLabels(rulers.top);
    verifyLabels(rulers.left);
    QCOMPARE(labels(rulers.top), millimetres(-20, 240, 20));
    QCOMPARE(labels(rulers.left), millimetres(10, 210, 10));
    f.canvas->verticalScrollBar()->setValue(f.canvas->verticalScrollBar()->value() + 300);
    verifyLabels(rulers.left);
    QCOMPARE(labels(rulers.left), millimetres(90, 290, 10));
    f.doc.setScale(2.0f);
    QTRY_VERIFY_WITH_TIMEOUT(f.canvas->isRenderIdle(), 30000);
    verifyLabels(rulers.top);
    QCOMPARE(labels(rulers.top), millimetres(50, 170, 10));

    // Painting every label costs no engine conversion.
    const int calls = f.fake->conversionCalls();
    rulers.top->grab();
    rulers.left->grab();
    QCOMPARE(f.fake->conversionCalls(), calls);
}

void tst_QDRuler::markerReadsMillimetres()
{
    Fixture f;
    Rulers rulers(f);
    const QString top = rulers.top->markerText(QPoint(300, 10));
    QVERIFY2(top.endsWith(QStringLiteral("mm")), qPrintable(top));
    QCOMPARE(top.chopped(2), expectedLabel(f, rulers.top, 300));
    const QString left = rulers.left->markerText(QPoint(10, 300));
    QVERIFY(!left.contains(QStringLiteral("mm")));
    bool number = false;
    left.toInt(&number);
    QVERIFY(number);
}

void tst_QDRuler::guideLineAfterPress()
{
    Fixture f;
    Rulers rulers(f);
    QVERIFY(rulers.top->guideLine().isNull());
    QTest::mouseMove(rulers.top, QPoint(150, 10));
    QTest::mousePress(rulers.top, Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    moveTo(rulers.top, QPoint(180, 10), Qt::LeftButton);
    QCOMPARE(rulers.top->markerPosition(), QPoint(180, 10));
    QTest::mouseRelease(rulers.top, Qt::LeftButton, Qt::NoModifier, QPoint(180, 10));
    rulers.top->grab();
    QVERIFY(rulers.top->hasGuide());
    const QLine line = rulers.top->guideLine();
    const QPoint x = f.canvas->viewport()->mapFrom(f.canvas.get(), rulers.top->mapTo(f.canvas.get(), QPoint(180, 0)));
    QCOMPARE(line.x1(), x.x());
    QCOMPARE(line.x2(), x.x());
    QCOMPARE(line.y2(), f.canvas->viewport()->height());
    // The line stays where the release left it while the mouse moves on.
    QTest::mouseMove(rulers.top, QPoint(400, 10));
    rulers.top->grab();
    QCOMPARE(rulers.top->guideLine(), line);
    // The vertical ruler has no guide until pressed.
    QVERIFY(rulers.left->guideLine().isNull());
}

void tst_QDRuler::idleAfterGuidePress()
{
    Fixture f;
    Rulers rulers(f);
    QTRY_VERIFY_WITH_TIMEOUT(f.canvas->isRenderIdle(), 30000);
    QTest::mouseMove(rulers.top, QPoint(150, 10));
    QTest::mousePress(rulers.top, Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    QTest::mouseRelease(rulers.top, Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    QTRY_VERIFY_WITH_TIMEOUT(!rulers.top->guideLine().isNull(), 30000);
    PaintCounter counter;
    rulers.top->installEventFilter(&counter);
    f.canvas->viewport()->installEventFilter(&counter);
    // A repaint of the canvas repaints the ruler over it: once settled the
    // two stay quiet.
    f.canvas->viewport()->update();
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QVERIFY2(counter.paints <= 4, qPrintable(QString::number(counter.paints)));
}

QTEST_MAIN(tst_QDRuler)
#include "tst_qdruler.moc"
