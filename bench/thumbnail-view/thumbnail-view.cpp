// The thumbnail list of a long PDF in an offscreen 230 x 800 view: it
// scrolls from top to bottom in wheel steps every 16 ms, then jumps to the
// last page.  Prints:
//  - thumbnails rendered, rows ever in view, and renders of rows never in
//    view (which must be 0);
//  - GUI-thread time per announcement of the rows in view (p50, p95, max):
//    from the start of the event that announced them (a wheel step, the
//    timer that announces the rows once scrolling has settled) to the
//    announcement, so the wait for that timer is not counted as work;
//  - GUI-thread stalls while the thumbnails fill: the time of every event
//    the GUI thread handled, outermost dispatches only, and of the
//    benchmark's own direct calls into the view (onUpdateContent,
//    onPageJump, scrollToBottom) (p95, max, and what the longest was);
//    the goal is none over 50 ms;
//  - time until the icons in view are filled after the jump;
//  - peak icons held and resident memory.

#include "MXDocViewRenderQueue.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXListWidget.h"
#include "MXThumbNailView.h"
#include "mirvextest.h"
#include "../benchstats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidgetItem>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times every event the GUI thread dispatches from its event loop (or from
// the benchmark's own sendEvent), not the events sent inside another.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        m_event.start();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        record(double(m_event.nsecsElapsed()) / 1e6, [&]() {
            return QStringLiteral("event type %1 to %2")
                .arg(int(event->type()))
                .arg(QLatin1String(receiver->metaObject()->className()));
        });
        return handled;
    }

    // Runs `call` on the GUI thread outside any event, as the benchmark's
    // own code does, and counts its time as a stall like an event's.
    template <typename Call>
    void timeDirect(const char *name, const Call &call)
    {
        ++m_depth;
        m_event.start();
        call();
        --m_depth;
        record(double(m_event.nsecsElapsed()) / 1e6, [name]() { return QStringLiteral("direct call %1").arg(QLatin1String(name)); });
    }

    // Milliseconds since the event being dispatched began; -1 outside one.
    double inEventMs() const { return m_depth > 0 ? double(m_event.nsecsElapsed()) / 1e6 : -1; }
    void setRecording(bool on) { m_recording = on; }
    const std::vector<double> &eventMs() const { return m_eventMs; }
    double longestMs() const { return m_longestMs; }
    QString longest() const { return m_longest; }

private:
    template <typename Describe>
    void record(double ms, const Describe &describe)
    {
        if (!m_recording)
            return;
        m_eventMs.push_back(ms);
        if (ms > m_longestMs) {
            m_longestMs = ms;
            m_longest = describe();
        }
    }

    int m_depth = 0;
    bool m_recording = false;
    QElapsedTimer m_event;
    std::vector<double> m_eventMs;
    double m_longestMs = 0;
    QString m_longest;
};

void turn(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool filled(MXListWidget *list)
{
    for (QListWidgetItem *item : list->getVItems())
        if (item->icon().isNull())
            return false;
    return !list->getVItems().isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : MirvexTest::samplesDir() + QStringLiteral("/valgrind_manual.pdf");
    MXDocument doc;
    if (!QFile::exists(path) || !doc.open(path)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    MXDocViewScene scene;
    scene.resize(900, 800);
    scene.show();
    scene.loadDoc(&doc);
    scene.changeReadMode(0);
    scene.changeZoomMode(1);
    scene.initFinished();

    MXThumbNailView view(&scene);
    view.resize(230, 800);
    view.show();
    MXListWidget *list = view.list();

    // Every announcement: its time on the GUI thread, and the rows it
    // names.  The view's own handler runs first (it was connected first).
    // The jump below is made by the benchmark's own code, outside any
    // event: it is timed from the call.
    std::vector<double> announceMs;
    QSet<int> everVisible;
    int peakIcons = 0;
    QElapsedTimer direct;
    QObject::connect(list, &MXListWidget::viewItemsUpdated, &view, [&]() {
        const double ms = app.inEventMs();
        if (direct.isValid())
            announceMs.push_back(double(direct.nsecsElapsed()) / 1e6);
        else if (ms >= 0)
            announceMs.push_back(ms);
        for (QListWidgetItem *item : list->getVItems())
            everVisible.insert(list->row(item));
    });
    auto countIcons = [&]() {
        int held = 0;
        for (int row = 0; row < list->count(); ++row)
            held += list->item(row)->icon().isNull() ? 0 : 1;
        peakIcons = std::max(peakIcons, held);
    };

    // Every thumbnail the worker drew, by row.
    QList<int> renderedRows;
    QObject::connect(scene.renderQueue(), &MXDocViewRenderQueue::blockRendered, &view,
                     [&](const MXDocViewRenderJob &job, const QImage &) {
                         if (job.thumbnail)
                             renderedRows.append(job.page - 1);
                     });

    // Both windows on screen and painted once (their first paint sets up
    // the window system's surfaces and fonts, a cost of showing a window,
    // not of filling thumbnails), as the panel is before rows come.
    QElapsedTimer shown;
    shown.start();
    while (!(scene.windowHandle() && scene.windowHandle()->isExposed() && view.windowHandle() &&
             view.windowHandle()->isExposed()) &&
           shown.elapsed() < 30000)
        turn(5);
    turn(50);

    app.setRecording(true);
    app.timeDirect("onUpdateContent", [&]() { view.onUpdateContent(); });
    QElapsedTimer clock;
    clock.start();
    while (!filled(list) && clock.elapsed() < 120000)
        turn(5);
    std::printf("pages %d, first icons filled in %lld ms\n", list->count(), clock.elapsed());

    // Wheel steps every 16 ms to the bottom.
    while (list->verticalScrollBar()->value() < list->verticalScrollBar()->maximum()) {
        const QPointF at(list->viewport()->width() / 2.0, list->viewport()->height() / 2.0);
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
        turn(16);
        countIcons();
    }
    turn(400);

    // The jump to the last page.
    direct.start();
    app.timeDirect("onPageJump", [&]() { view.onPageJump(list->count()); });
    app.timeDirect("scrollToBottom", [&]() { list->scrollToBottom(); });
    direct.invalidate();
    clock.restart();
    while ((!filled(list) || !scene.renderQueue()->isIdle()) && clock.elapsed() < 120000) {
        turn(2);
        countIcons();
    }
    const qint64 fillMs = clock.elapsed();
    app.setRecording(false);

    const MXThumbNailView::Stats stats = view.stats();
    int offScreen = 0;
    for (int row : qAsConst(renderedRows))
        offScreen += everVisible.contains(row) ? 0 : 1;
    std::printf("thumbnails rendered %d (stored %d, dropped as out of view %d), rows ever visible %d\n",
                renderedRows.size(), stats.stored, stats.dropped, everVisible.size());
    std::printf("off-screen renders %d\n", offScreen);
    std::printf("announcement on the GUI thread: p50 %.2f ms, p95 %.2f ms, max %.2f ms (%zu)\n",
                percentile(announceMs, 0.5), percentile(announceMs, 0.95),
                announceMs.empty() ? 0.0 : *std::max_element(announceMs.begin(), announceMs.end()),
                announceMs.size());
    std::printf("GUI-thread stalls while filling: p95 %.2f ms, max %.2f ms (%s; %zu events)\n",
                percentile(app.eventMs(), 0.95), app.longestMs(), qPrintable(app.longest()), app.eventMs().size());
    std::printf("icons in view filled %lld ms after the jump\n", fillMs);
    std::printf("peak icons held %d, resident memory %ld KiB\n", std::max(peakIcons, stats.peakIcons),
                residentKiB());
    return 0;
}
