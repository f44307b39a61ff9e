/*
 * Watches a widget's Show events and defers the build to a zero timer, which checks visibility
 * again before run() does the work once.
 */
#include "MXFirstShowBuilder.h"

#include <QEvent>
#include <QTimer>

MXFirstShowBuilder::MXFirstShowBuilder(QWidget *widget, std::function<void()> build, QObject *parent)
    : QObject(parent)
    , m_widget(widget)
    , m_build(std::move(build))
{
    if (!widget)
        return;
    widget->installEventFilter(this);
    // Shown already: the same wait as for a later showing.
    if (widget->isVisible())
        onQueued();
}

bool MXFirstShowBuilder::isBuilt() const
{
    return m_built;
}

void MXFirstShowBuilder::run()
{
    if (m_built)
        return;
    // Set before m_build is called, so a nested run() from inside the build returns at once.
    m_built = true;
    if (m_widget)
        m_widget->removeEventFilter(this);
    if (m_build)
        m_build();
}

void MXFirstShowBuilder::onQueued()
{
    if (m_queued || m_built)
        return;
    // Several showings before the timer fires share one timer. The flag is cleared even when the
    // widget is hidden by then, so a later showing can queue again.
    m_queued = true;
    QTimer::singleShot(0, this, [this]() {
        m_queued = false;
        if (m_widget && m_widget->isVisible())
            run();
    });
}

bool MXFirstShowBuilder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::Show)
        onQueued();
    return QObject::eventFilter(watched, event);
}
