#ifndef MXOPENINGSEALCHECK_H
#define MXOPENINGSEALCHECK_H

#include "MXFrame_global.h"

#include <QObject>
#include <QPointer>

#include <functional>

class MXDocViewScene;

// The check of a document's seals that opening asks for, held back until
// the reader sees the first page: verifying costs about as much as drawing
// an invoice, and nothing of it is needed to show the page.
//
// arm() makes the check pending; it then runs once, just after the page
// view has painted its rendered pages on screen.  Whoever is about to act on
// the seals' states (printing, saving, the signatures view) calls runNow()
// first, so nobody acts on a document not checked yet.  finished() follows
// every run.
class MXFRAME_EXPORT MXOpeningSealCheck : public QObject
{
    Q_OBJECT
public:
    MXOpeningSealCheck(MXDocViewScene *view, std::function<void()> check, QObject *parent = nullptr);

    void arm();
    // Drops a pending check (the document went away).
    void disarm();
    bool isPending() const;
    // Runs the pending check now; false when none was pending.
    bool runNow();

signals:
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onRenderIdle();

    QPointer<MXDocViewScene> m_view;
    std::function<void()> m_check;
    bool m_pending = false;
    // The view has rendered what it shows on screen since arm().
    bool m_rendered = false;
    bool m_queued = false;
};

#endif // MXOPENINGSEALCHECK_H
