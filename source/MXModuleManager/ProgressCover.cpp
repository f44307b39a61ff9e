#include "ProgressCover.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace {

// The widget an event is for: shortcuts and actions go to objects owned
// by a widget.
QWidget *widgetOf(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (o->isWidgetType())
            return static_cast<QWidget *>(o);
        // A window's own object is not a widget's: its widget gets the
        // event next, and is judged then.
        if (o->isWindowType())
            return nullptr;
    }
    return nullptr;
}

bool isMouse(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

// The input a modal window holds back from the windows under it.
bool isOtherInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

ProgressCover::ProgressCover(QWidget *covered, QWidget *progress, Passage passage)
    : m_window(covered ? covered->window() : nullptr), m_progress(progress), m_passage(std::move(passage))
{
    if (!m_window)
        return;
    QCoreApplication::instance()->installEventFilter(this);
    QEvent blocked(QEvent::WindowBlocked);
    QCoreApplication::sendEvent(m_window, &blocked);
}

ProgressCover::~ProgressCover()
{
    if (!m_window)
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    QEvent unblocked(QEvent::WindowUnblocked);
    QCoreApplication::sendEvent(m_window, &unblocked);
}

bool ProgressCover::isCovered(const QWidget *widget) const
{
    // Up the chain of owning windows: the covered window and what it owns
    // are covered, the progress window and a modal window opened
    // meanwhile are not, whatever owns them.
    for (const QWidget *window = widget->window(); window;) {
        if (window == m_progress)
            return false;
        if (window == m_window)
            return true;
        if (window->windowModality() != Qt::NonModal)
            return false;
        const QWidget *owner = window->parentWidget();
        window = owner ? owner->window() : nullptr;
    }
    return false;
}

bool ProgressCover::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowActivate) {
        // The covered window brought forward (a click on it) hands the
        // keys to the progress window, as a window manager does for a
        // modal one: its Esc stops the work.
        if (watched == m_window && m_progress && m_progress->isVisible()) {
            const QPointer<QWidget> progress = m_progress;
            QTimer::singleShot(0, progress, [progress]() {
                if (progress && progress->isVisible())
                    progress->activateWindow();
            });
        }
        return false;
    }
    const bool mouse = isMouse(type);
    if (!mouse && !isOtherInput(type))
        return false;
    QWidget *widget = widgetOf(watched);
    if (!widget || !m_window || !isCovered(widget))
        return false;
    if (mouse && m_passage && m_passage(widget, *static_cast<QMouseEvent *>(event)))
        return false;
    return true;
}
