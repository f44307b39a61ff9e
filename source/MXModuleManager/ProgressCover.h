// What a modal progress window does to the window under it, less the one
// thing a person must keep: while a cover lives, input meant for the
// covered window (and the windows it owns) is held back, as a window-modal
// progress window would hold it, except the presses that close it.
//
// A window-modal window cannot be used for that: the toolkit drops every
// mouse event and the window manager's close of a window under a modal
// one before any widget sees them, so the caption's close button, a tab's
// close icon and the window manager's close did nothing until the work
// ended.  Under a cover the window manager's close reaches the window, and
// a passage chosen by the window's owner lets its closes through.
//
// The covered window is told it is blocked (QEvent::WindowBlocked) while
// the cover lives and unblocked after, as a modal window tells it, so
// that what waits for a modal window to go (paths handed over by a later
// start) waits for the cover too.
#ifndef PROGRESSCOVER_H
#define PROGRESSCOVER_H

#include "MXModuleManager_global.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QMouseEvent;
class QWidget;

class MXMODULEMANAGER_EXPORT ProgressCover : public QObject
{
public:
    // Whether a mouse event (a move, press, release or double-click) on a
    // widget of the covered window still reaches it.
    using Passage = std::function<bool(QWidget *receiver, const QMouseEvent &event)>;

    // Covers covered's window; progress, the windows it owns and any modal
    // window opened meanwhile (a question the closing asks) stay live.
    ProgressCover(QWidget *covered, QWidget *progress, Passage passage);
    ~ProgressCover() override;
    ProgressCover(const ProgressCover &) = delete;
    ProgressCover &operator=(const ProgressCover &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isCovered(const QWidget *widget) const;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_progress;
    Passage m_passage;
};

#endif // PROGRESSCOVER_H
