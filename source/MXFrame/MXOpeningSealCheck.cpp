#include "MXOpeningSealCheck.h"

#include "MXDocViewScene.h"

#include <QEvent>
#include <QTimer>

MXOpeningSealCheck::MXOpeningSealCheck(
    MXDocViewScene *view, std::function<void()> check, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_check(std::move(check))
{
    if (!view)
        return;
    connect(view, &MXDocViewScene::renderIdle, this, &MXOpeningSealCheck::onRenderIdle);
    view->viewport()->installEventFilter(this);
}

void MXOpeningSealCheck::arm()
{
    m_pending = true;
    m_rendered = false;
    m_queued = false;
}

void MXOpeningSealCheck::disarm()
{
    m_pending = false;
}

bool MXOpeningSealCheck::isPending() const
{
    return m_pending;
}

bool MXOpeningSealCheck::runNow()
{
    if (!m_pending)
        return false;
    m_pending = false;
    if (m_check)
        m_check();
    emit finished();
    return true;
}

void MXOpeningSealCheck::onRenderIdle()
{
    // Idle while the view is off screen means nothing was drawn yet.
    if (!m_pending || !m_view || !m_view->isVisible())
        return;
    m_rendered = true;
    // The last rendered block may already be on screen when the idle news
    // arrives; ask for one more paint so the check is never left waiting.
    m_view->viewport()->update();
}

bool MXOpeningSealCheck::eventFilter(QObject *watched, QEvent *event)
{
    // The first paint of the rendered pages puts the page on screen; the
    // check follows it, once control is back in the event loop.
    if (event->type() == QEvent::Paint && m_pending && m_rendered && !m_queued && m_view
        && watched == m_view->viewport()) {
        m_queued = true;
        QTimer::singleShot(0, this, [this]() {
            m_queued = false;
            runNow();
        });
    }
    return QObject::eventFilter(watched, event);
}
