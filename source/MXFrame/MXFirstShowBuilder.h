#ifndef MXFIRSTSHOWBUILDER_H
#define MXFIRSTSHOWBUILDER_H

#include "MXFrame_global.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Builds a widget's content the first time the widget stays on screen: a
// page shown for a moment while the program starts, then covered by a
// document given on the command line, costs nothing.  After the widget is
// shown, the build waits for the event loop and runs only when the widget
// is still visible then; otherwise it waits for the next showing.  run()
// builds at once (for callers that need the content).
class MXFRAME_EXPORT MXFirstShowBuilder : public QObject
{
    Q_OBJECT
public:
    MXFirstShowBuilder(QWidget *widget, std::function<void()> build, QObject *parent = nullptr);

    bool isBuilt() const;
    // Builds now unless built already.
    void run();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onQueued();

    QPointer<QWidget> m_widget;
    std::function<void()> m_build;
    bool m_built = false;
    bool m_queued = false;
};

#endif // MXFIRSTSHOWBUILDER_H
