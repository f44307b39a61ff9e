#include "MXStartupReport.h"

#include "MainWindow.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"

#include <QEvent>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <time.h>

MXStartupReport::Mode MXStartupReport::modeOf(const QString &text)
{
    if (text == QLatin1String("1"))
        return Print;
    if (text == QLatin1String("quit"))
        return PrintAndQuit;
    return Off;
}

MXStartupReport::MXStartupReport(MainWindow *window, Mode mode, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_mode(mode)
{
    if (window && window->frame())
        connect(window->frame(), &MXFrame::OnOpen, this, &MXStartupReport::onOpen);
}

void MXStartupReport::start()
{
    if (m_mode == PrintAndQuit && m_waiting.isEmpty() && m_painting.isEmpty() && m_window) {
        m_closing = true;
        QTimer::singleShot(0, m_window.data(), &QWidget::close);
    }
}

qint64 MXStartupReport::monotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QRect MXStartupReport::visiblePageOnScreen(MXDocViewScene *view)
{
    if (!view || !view->getDoc())
        return QRect();
    const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    const QRect page = view->getPageArea(view->curPageNo()).translated(-scroll);
    const QRect shown = page & view->viewport()->rect();
    if (shown.isEmpty())
        return QRect();
    return QRect(view->viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

void MXStartupReport::onOpen()
{
    MXFixedChildFrame *window = m_window && m_window->frame() ? m_window->frame()->activeMdiChild()
                                                                : nullptr;
    MXDocViewScene *view = window ? window->getView() : nullptr;
    if (!view || m_waiting.contains(view))
        return;
    m_waiting.insert(view);
    connect(view, &MXDocViewScene::renderIdle, this, [this, view]() { onRenderIdle(view); });
    connect(view, &QObject::destroyed, this, [this, view]() { m_waiting.remove(view); });
}

void MXStartupReport::onRenderIdle(MXDocViewScene *view)
{
    // Idle before the view is on screen means nothing was drawn yet.
    if (!m_waiting.contains(view) || !view->isVisible() || visiblePageOnScreen(view).isEmpty())
        return;
    m_waiting.remove(view);
    // The rendered blocks reach the screen with the view's next paint: ask
    // for one and tell once it is done.  The window paints it together with
    // whatever else it still has to paint, as it would without the report.
    m_painting.insert(view);
    connect(view, &QObject::destroyed, this, [this, view]() { m_painting.remove(view); });
    view->viewport()->installEventFilter(this);
    view->viewport()->update();
}

bool MXStartupReport::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint)
        return false;
    MXDocViewScene *painted = nullptr;
    for (MXDocViewScene *view : qAsConst(m_painting)) {
        if (view->viewport() == watched)
            painted = view;
    }
    if (!painted)
        return false;
    m_painting.remove(painted);
    watched->removeEventFilter(this);
    // The painted blocks reach the screen when the window's paint ends,
    // after this event.
    QPointer<MXDocViewScene> guard(painted);
    QTimer::singleShot(0, this, [this, guard]() {
        if (guard)
            print(guard);
    });
    return false;
}

void MXStartupReport::print(MXDocViewScene *view)
{
    if (m_mode == Off) {
        emit pagePainted();
        // Nothing to print: the first page was all the program wanted.
        if (m_window && m_window->frame())
            disconnect(m_window->frame(), &MXFrame::OnOpen, this, &MXStartupReport::onOpen);
        m_waiting.clear();
        for (MXDocViewScene *other : qAsConst(m_painting))
            other->viewport()->removeEventFilter(this);
        m_painting.clear();
        return;
    }
    const QRect page = visiblePageOnScreen(view);
    std::fprintf(stderr, "mirvex: painted %s t=%lld page=%d,%d,%d,%d\n",
        view->getDoc()->fileName().toUtf8().constData(), static_cast<long long>(monotonicMs()),
        page.x(), page.y(), page.width(), page.height());
    std::fflush(stderr);
    // What the paint sets off is printed after its line.
    emit pagePainted();
    if (m_mode == PrintAndQuit && !m_closing && m_window) {
        m_closing = true;
        m_window->close();
    }
}
