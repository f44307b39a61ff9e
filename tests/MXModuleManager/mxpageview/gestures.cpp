/*
 * Turns one text step into mouse events for the view's viewport. The step is checked completely
 * before anything is sent, so a rejected one has no effect. All events of a step share one
 * position and are delivered before the function returns.
 */
#include "gestures.h"

#include "MXDocViewScene.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

namespace Gestures {

bool mouseStep(MXDocViewScene *view, const QString &step, QPoint *pointer)
{
    if (step.isEmpty())
        return false;
    const QChar what = step.at(0);
    const QString rest = step.mid(1).trimmed();
    bool okX = false;
    bool okY = false;
    // "p 120,40" gives (120,40); "p 120" has an empty second part, so `okY` stays false and the
    // step is rejected.
    const QPoint inPage(rest.section(QLatin1Char(','), 0, 0).toInt(&okX),
                        rest.section(QLatin1Char(','), 1, 1).toInt(&okY));
    if (!okX || !okY || !QStringLiteral("pmrhRd").contains(what))
        return false;
    const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    const QPoint pos = view->getPageArea(1).topLeft() - scroll + inPage;
    // Written only for a valid step, so the caller keeps the last good position.
    if (pointer)
        *pointer = pos;
    QWidget *viewport = view->viewport();
    auto send = [viewport, pos](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    if (what == QLatin1Char('p')) {
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    } else if (what == QLatin1Char('m')) {
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    } else if (what == QLatin1Char('h')) {
        send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    } else if (what == QLatin1Char('r')) {
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    } else if (what == QLatin1Char('R')) {
        send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
        send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
    } else {
        // Only the second click is sent; no ordinary press and release precede it.
        send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    }
    return true;
}

} // namespace Gestures
