// Helpers of the pen view tests: the fixed-layout view in handwriting mode
// over a fake document whose annotation manager records every commit, and
// synthetic mouse and tablet input placed in page units.
#ifndef PENVIEWTEST_H
#define PENVIEWTEST_H

#include "annotviewtest.h"

#include "MXFixedDocViewScene.h"
#include "MXPenInput.h"

#include <QRegularExpression>
#include <QTabletEvent>

namespace PenViewTest {

class PenAnnots : public AnnotViewTest::RecordingAnnotManager
{
public:
    struct Wacom
    {
        QString path;
        QRectF rect;
        int page;
    };
    using RecordingAnnotManager::RecordingAnnotManager;
    bool addWacom(QString path, QRectF rect, int page) override
    {
        wacoms.append({path, rect, page});
        return !path.isEmpty();
    }
    bool hasAnnot(QPointF point, int page, stAnnotMark &mark) override
    {
        if (!tipMark.creator.isEmpty() && page == 1) {
            mark = tipMark;
            return true;
        }
        return RecordingAnnotManager::hasAnnot(point, page, mark);
    }
    QList<Wacom> wacoms;
    stAnnotMark tipMark;
};

struct PenFixture
{
    MXDocument doc;
    MirvexTest::FakeDocumentPrivate *fake = nullptr;
    PenAnnots *annots = nullptr;
    stAnnotation style;
    // The view is a child, as in a document window (a top-level view is in
    // full-screen reading).
    QWidget host;
    std::unique_ptr<MXFixedDocViewScene> view;

    explicit PenFixture(int pages = 3, QSize page = QSize(794, 1123), QSize viewport = QSize(1000, 800))
    {
        fake = MirvexTest::FakeDocumentPrivate::adopt(doc, pages, page);
        annots = new PenAnnots(&doc);
        fake->m_annotManager = annots;
        style.type = ANNOT_HANDWRITING;
        style.lineWidth = 4;
        annots->setAnnotationArg(&style);
        view.reset(new MXFixedDocViewScene(nullptr, &host));
        host.resize(viewport + QSize(400, 300));
        host.show();
        ViewTest::setViewportSize(*view, viewport);
        view->loadDoc(&doc);
        view->changeReadMode(0);
        view->changeZoomMode(4);
        view->initFinished();
        view->setTool(5);
    }
    ~PenFixture()
    {
        fake->release();
        view.reset();
    }
    MXPenInput *pen() const { return view->penInput(); }
    // Scrolls so that the page points lie well inside the viewport.
    void reveal(int page, const QVector<QPointF> &points)
    {
        QRect box;
        for (const QPointF &p : points)
            box |= QRect(at(page, p), QSize(1, 1));
        const QRect inner = view->viewport()->rect().adjusted(60, 60, -60, -60);
        QScrollBar *h = view->horizontalScrollBar();
        QScrollBar *v = view->verticalScrollBar();
        if (box.right() > inner.right())
            h->setValue(h->value() + box.right() - inner.right());
        if (box.bottom() > inner.bottom())
            v->setValue(v->value() + box.bottom() - inner.bottom());
    }
    // A viewport point from a page point in page units (zoom 1, no rotation).
    QPoint at(int page, QPointF physical) const
    {
        const QPointF onPage = view->physicalPagePosToviewPagePos(page, physical);
        return AnnotViewTest::viewportPos(*view, page, onPage.toPoint());
    }
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        AnnotViewTest::send(*view, type, pos, type == QEvent::MouseMove ? Qt::NoButton : button, held);
    }
    // A mouse stroke through the points (press at the first, release at the
    // last).
    void stroke(const QVector<QPoint> &points)
    {
        mouse(QEvent::MouseButtonPress, points.first());
        for (int i = 1; i < points.size() - 1; ++i)
            mouse(QEvent::MouseMove, points.at(i));
        mouse(QEvent::MouseButtonRelease, points.last());
    }
    void tablet(QEvent::Type type, QPointF pos, qreal pressure)
    {
        QWidget *viewport = view->viewport();
        const Qt::MouseButtons held = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
        QTabletEvent event(type, pos, viewport->mapToGlobal(pos.toPoint()), QTabletEvent::Stylus, QTabletEvent::Pen,
                           pressure, 0, 0, 0, 0, 0, Qt::NoModifier, 1, Qt::LeftButton, held);
        QApplication::sendEvent(viewport, &event);
    }
    void tabletStroke(const QVector<QPoint> &points, qreal pressure)
    {
        tablet(QEvent::TabletPress, points.first(), pressure);
        for (int i = 1; i < points.size() - 1; ++i)
            tablet(QEvent::TabletMove, points.at(i), pressure);
        tablet(QEvent::TabletRelease, points.last(), pressure);
    }
};

// Points along a segment, `count` of them, ends included.
inline QVector<QPoint> line(QPoint from, QPoint to, int count)
{
    QVector<QPoint> points;
    for (int i = 0; i < count; ++i)
        points << from + (to - from) * i / (count - 1);
    return points;
}

// The points of a path text, in order, with the item letters.
inline QVector<QPointF> pathPoints(const QString &text, QString *letters = nullptr)
{
    QVector<QPointF> points;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < words.size();) {
        const QString item = words.at(i++);
        const int pairs = item == QLatin1String("M") ? 1 : 3;
        if (letters)
            *letters += item;
        for (int p = 0; p < pairs && i + 1 < words.size(); ++p, i += 2)
            points << QPointF(words.at(i).toDouble(), words.at(i + 1).toDouble());
    }
    return points;
}

} // namespace PenViewTest

#endif // PENVIEWTEST_H
