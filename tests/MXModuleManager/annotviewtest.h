// Helpers of the annotation tools' tests: an annotation manager that
// records what the page view asks of it and answers from a list the test
// gives, and mouse events placed in a page's own view pixels.
#ifndef ANNOTVIEWTEST_H
#define ANNOTVIEWTEST_H

#include "viewtest.h"

#include "MXDocAnnotManager.h"
#include "MXDocViewLauncher.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

namespace AnnotViewTest {

// Tests fill `existing`, and lookups, moves and loads address an entry by the handle of its list
// position. Removing or inserting an entry therefore changes what an earlier handle means. Adding
// is only logged: `addAnnotation` puts nothing into `existing`.
class RecordingAnnotManager : public MXDocAnnotManager
{
public:
    struct Added
    {
        QVector<QPoint> points;
        int page;
        stAnnotation style;
    };
    struct Moved
    {
        void *annot;
        QVector<QPointF> points;
        int page;
    };
    struct Existing
    {
        int page;
        QRectF rect;
        enAnnotType type;
    };

    explicit RecordingAnnotManager(MXDocument *doc)
        : MXDocAnnotManager(doc)
    {
    }

    bool addAnnotation(QVector<QPoint> points, int page) override
    {
        // The style is copied, so later changes to the shared one leave this record alone; with no
        // style set, a default one is stored. Refused additions are recorded too.
        added.append({points, page, m_style ? *m_style : stAnnotation()});
        return acceptAdd;
    }
    bool addHighLightAnnot(MXTextInfo *, enAnnotHighlightSubtype) override { return false; }
    bool deleteAnnot(QPointF, int) override { return false; }
    bool deleteAnnot(int) override { return false; }
    bool hasAnnot(QPointF point, int page, stAnnotMark &mark) override
    {
        // On a miss `mark` stays untouched, so a caller must look at the result before reading it.
        const int i = find(point, page);
        if (i < 0)
            return false;
        mark.annot = handle(i);
        mark.pageNo = page;
        mark.annotType = existing.at(i).type;
        mark.rect = existing.at(i).rect;
        return true;
    }
    bool addWacom(QString, QRectF, int) override { return false; }
    bool addWacom(QPixmap, QRectF, int) override { return false; }
    void *getAnnotRect(QPointF point, int page, QRectF &rect, enAnnotType &type) override
    {
        const int i = find(point, page);
        if (i < 0)
            return nullptr;
        rect = existing.at(i).rect;
        type = existing.at(i).type;
        return handle(i);
    }
    bool modifyAnnotPos(void *annot, QVector<QPointF> points, int page) override
    {
        // Logged before `acceptMove` is consulted, so a test also sees the moves it refuses.
        moved.append({annot, points, page});
        if (!acceptMove)
            return false;
        const int i = index(annot);
        // First and last points are taken as opposite corners in either order: (50,80) and (10,20)
        // give a rectangle at (10,20), 40 wide and 60 high. With fewer than two points, or an
        // unknown handle, the rectangle stays but the move still succeeds.
        if (i >= 0 && points.size() >= 2)
            existing[i].rect = QRectF(points.first(), points.last()).normalized();
        return true;
    }
    void loadAllAnnot() override
    {
        ++loads;
        // Emptied first, so that loading twice does not list an annotation twice.
        m_marks.clear();
        for (int i = 0; i < existing.size(); ++i) {
            stAnnotMark mark;
            mark.annot = handle(i);
            mark.pageNo = existing.at(i).page;
            mark.annotType = existing.at(i).type;
            mark.rect = existing.at(i).rect;
            m_marks.append(mark);
        }
    }
    bool setAnnotVisable(void *, bool) override { return false; }
    bool addLinkAnnot(QVector<QPoint>, int, int, QString, QString) override { return false; }

    // Handles are addresses inside the list's own storage, never followed.
    void *handle(int i) { return reinterpret_cast<char *>(&handles) + i + 1; }
    // Inverse of `handle`, by search; null or a foreign pointer gives -1.
    int index(void *annot)
    {
        for (int i = 0; i < existing.size(); ++i)
            if (handle(i) == annot)
                return i;
        return -1;
    }

    QList<Added> added;
    QList<Moved> moved;
    QList<Existing> existing;
    bool acceptAdd = true;
    bool acceptMove = true;
    int loads = 0;

private:
    int find(QPointF point, int page) const
    {
        // Runs from the end, so where rectangles overlap the entry appended last wins.
        for (int i = existing.size() - 1; i >= 0; --i)
            if (existing.at(i).page == page && existing.at(i).rect.contains(point))
                return i;
        return -1;
    }
    // Entry 0 maps to byte 1, so entries 0 to 62 have addresses inside the array.
    char handles[64] = {};
};

// A viewport position from a page's own view pixels.
inline QPoint viewportPos(MXDocViewScene &view, int page, QPoint pagePoint)
{
    // With the page area at (20,10), a page point (5,5) and a vertical scroll of 100, the result
    // is (25,-85), above the visible part.
    const QPoint scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    return view.getPageArea(page).topLeft() + pagePoint - scroll;
}

// A mouse event sent to the viewport as the window system would send it.
inline void send(MXDocViewScene &view, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                 Qt::MouseButtons held)
{
    QWidget *viewport = view.viewport();
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, held, Qt::NoModifier);
    // Delivery is synchronous: the handlers have run on return, which is why the event can live on
    // the stack.
    QApplication::sendEvent(viewport, &event);
}

// A launcher that records what the view asks and opens, and starts nothing.
class RecLauncher : public MXDocViewLauncher
{
public:
    bool confirmUrl(QWidget *, const QUrl &url) override
    {
        // Logged whatever the answer, so refused addresses can be checked as well.
        asked << url.toString();
        return answer;
    }
    void openUrl(const QUrl &url) override { opened << url.toString(); }
    void openFile(const QString &path) override { files << path; }
    void fileFailed(QWidget *) override { ++failures; }
    bool answer = true;
    QStringList asked;
    QStringList opened;
    QStringList files;
    int failures = 0;
};

} // namespace AnnotViewTest

#endif // ANNOTVIEWTEST_H
