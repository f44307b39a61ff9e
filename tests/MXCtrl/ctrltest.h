// Helpers of the controls' tests: the default theme, modal loops driven
// from a timer, and mouse events with the held buttons spelled out.
#ifndef CTRLTEST_H
#define CTRLTEST_H

#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace CtrlTest {

// The shipped default theme, as start-up selects it.
inline bool useDefaultTheme()
{
    MXUtil_Initialize();
    return MXThemeManager::instance()->setTheme("default");
}

// Runs `act` on the modal widget as soon as one is up.  Should `act` leave
// it open, the widget is closed after five seconds, so that a fault fails
// the test instead of hanging it.
inline void onModal(std::function<void(QWidget *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        poll->stop();
        poll->deleteLater();
        QPointer<QWidget> guard(modal);
        act(modal);
        QTimer::singleShot(5000, [guard]() {
            if (guard && guard->isVisible())
                guard->close();
        });
    });
    poll->start();
}

// A mouse event at a local position of `widget`, with `held` the buttons
// down after it; sent through the application, so that a press no child
// takes reaches its parents as it would from the window system.
inline void sendMouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
    Qt::MouseButtons held)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The same with the screen position given: a window that moves under the
// cursor sees local positions change while the global one does not.
inline void sendMouseAt(QWidget *widget, QEvent::Type type, QPoint global, Qt::MouseButton button,
    Qt::MouseButtons held)
{
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace CtrlTest

#endif // CTRLTEST_H
