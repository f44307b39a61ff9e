// Pen input over a real OFD document and the real engine: the committed ink
// is where the live ink was, and strokes still waiting when the window
// saves are in the saved file.

#include "penviewtest.h"

#include "MXDocManager.h"
#include "mirvextest.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace PenViewTest;

namespace {

bool differs(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 90;
}

struct RealView
{
    MXDocument doc;
    stAnnotation style;
    QWidget host;
    MXFixedDocViewScene *view = nullptr;

    bool open(const QString &path, float zoom, int rotate)
    {
        if (!doc.open(path))
            return false;
        style.type = ANNOT_HANDWRITING;
        style.lineWidth = 3;
        style.strokeColor = QColor(0, 0, 255);
        doc.getAnnotManager()->setAnnotationArg(&style);
        view = new MXFixedDocViewScene(nullptr, &host);
        host.resize(1200, 1000);
        host.show();
        ViewTest::setViewportSize(*view, QSize(1000, 800));
        view->loadDoc(&doc);
        doc.setScale(zoom);
        doc.setRotate(rotate);
        view->initFinished();
        view->gotoPage(1);
        view->setTool(5);
        return true;
    }
    ~RealView()
    {
        if (doc.getAnnotManager())
            doc.getAnnotManager()->setAnnotationArg(nullptr);
        delete view;
    }
    QPoint at(QPointF physical) const
    {
        const QPointF onPage = view->physicalPagePosToviewPagePos(1, physical);
        return AnnotViewTest::viewportPos(*view, 1, onPage.toPoint());
    }
    void stroke(const QVector<QPointF> &points)
    {
        AnnotViewTest::send(*view, QEvent::MouseButtonPress, at(points.first()), Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i < points.size() - 1; ++i)
            AnnotViewTest::send(*view, QEvent::MouseMove, at(points.at(i)), Qt::NoButton, Qt::LeftButton);
        AnnotViewTest::send(*view, QEvent::MouseButtonRelease, at(points.last()), Qt::LeftButton, Qt::NoButton);
    }
};

// A zigzag in page units, inside the first screen at every zoom used.
QVector<QPointF> zigzag()
{
    QVector<QPointF> points;
    for (int i = 0; i <= 24; ++i)
        points << QPointF(60 + i * 6, 120 + ((i / 4) % 2 ? (i % 4) * 12 : (4 - i % 4) * 12));
    return points;
}

int annotationsOn(const QString &path, int page)
{
    MXDocument doc;
    if (!doc.open(path))
        return -1;
    MXDocAnnotManager *annots = doc.getAnnotManager();
    annots->loadAllAnnot();
    int count = 0;
    for (int i = 0; i < annots->annotCount(); ++i)
        count += annots->getAnnotInfo(i).pageNo == page ? 1 : 0;
    return count;
}

} // namespace

class tst_PenReal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void committedInkStaysInPlace_data();
    void committedInkStaysInPlace();
    void pendingStrokesAreSaved();

private:
    QString sample() const { return MirvexTest::samplesDir() + QStringLiteral("/ofdrw__999.ofd"); }
    QTemporaryDir m_dir;
};

void tst_PenReal::initTestCase()
{
    MXUtil_setScaleDpi(96);
    MXDocManager::instance();
    QVERIFY(m_dir.isValid());
}

void tst_PenReal::committedInkStaysInPlace_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotate");
    for (float zoom : {1.0f, 2.0f})
        for (int rotate : {0, 90})
            QTest::addRow("zoom %.0f, %d degrees", double(zoom), rotate) << zoom << rotate;
}

// At least 90 % of the pixels that the live ink changed are still ink after
// the commit, when the page shows the annotation.  The grabs stay in the
// test's working folder.
void tst_PenReal::committedInkStaysInPlace()
{
    QFETCH(float, zoom);
    QFETCH(int, rotate);
    if (!QFileInfo::exists(sample()))
        QSKIP("the sample documents are not available");
    const QString copy = m_dir.filePath(QStringLiteral("ink-%1-%2.ofd").arg(zoom).arg(rotate));
    QVERIFY(QFile::copy(sample(), copy));
    RealView r;
    QVERIFY(r.open(copy, zoom, rotate));
    QVERIFY(ViewTest::waitIdle(*r.view, 30000));
    const QImage before = ViewTest::grabViewport(*r.view);
    // The test commits the ink itself: on a loaded machine the pen's idle
    // second could pass while the live ink is awaited, and the grab would
    // then catch the page between the ink's removal and the annotation's
    // render.
    QObject::disconnect(r.view->penInput(), &MXPenInput::strokesIdle, r.view, nullptr);
    r.stroke(zigzag());
    QTRY_VERIFY_WITH_TIMEOUT(!r.view->penInput()->getHWComPixmap().isNull(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!r.view->penInput()->isRunning(), 30000);
    QCoreApplication::processEvents();
    const QImage live = ViewTest::grabViewport(*r.view);
    r.view->commitPendingStrokes();
    QCoreApplication::processEvents();
    QVERIFY(ViewTest::waitIdle(*r.view, 30000));
    const QImage after = ViewTest::grabViewport(*r.view);
    const QString tag = QStringLiteral("penink-z%1-r%2").arg(zoom).arg(rotate);
    before.save(tag + QStringLiteral("-before.png"));
    live.save(tag + QStringLiteral("-live.png"));
    after.save(tag + QStringLiteral("-after.png"));
    int ink = 0;
    int kept = 0;
    for (int y = 0; y < live.height(); ++y) {
        for (int x = 0; x < live.width(); ++x) {
            if (!differs(live.pixel(x, y), before.pixel(x, y)))
                continue;
            ++ink;
            kept += differs(after.pixel(x, y), before.pixel(x, y)) ? 1 : 0;
        }
    }
    QVERIFY2(ink > 200, qPrintable(QString::number(ink)));
    QVERIFY2(kept >= ink * 9 / 10, qPrintable(QStringLiteral("%1 of %2 ink pixels kept").arg(kept).arg(ink)));
}

void tst_PenReal::pendingStrokesAreSaved()
{
    if (!QFileInfo::exists(sample()))
        QSKIP("the sample documents are not available");
    const QString copy = m_dir.filePath(QStringLiteral("save.ofd"));
    const QString saved = m_dir.filePath(QStringLiteral("saved.ofd"));
    QVERIFY(QFile::copy(sample(), copy));
    const int before = annotationsOn(copy, 1);
    QVERIFY(before >= 0);
    {
        RealView r;
        QVERIFY(r.open(copy, 1.0f, 0));
        r.stroke(zigzag());
        // What the window's save does first, within the second after the
        // release.
        QVERIFY(r.view->penInput()->isHandWriting());
        r.view->finishenAnnotAction();
        QVERIFY(!r.view->penInput()->isHandWriting());
        QVERIFY(r.doc.saveAs(saved));
    }
    QCOMPARE(annotationsOn(saved, 1), before + 1);
}

QTEST_MAIN(tst_PenReal)
#include "tst_penreal.moc"
