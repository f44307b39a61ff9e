#ifndef MXSTARTUPREPORT_H
#define MXSTARTUPREPORT_H

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>

class MXDocViewScene;
class MainWindow;

// What the environment variable MIRVEX_STARTUP_REPORT asks for: "1" prints,
// for every document window, once its page view has rendered what it shows
// for the first time and painted it,
//     mirvex: painted <path> t=<CLOCK_MONOTONIC in ms> page=<x,y,w,h>
// on standard error, the rectangle being the visible part of the current
// page in screen coordinates; "quit" prints the same and then closes the
// window as a user would (also at once when no document window is waiting
// to be painted).  Benchmarks and the tests under a display read it.
// With either, the program also prints, when the system's image plugins
// it held back at start are let in (before they are),
//     mirvex: image plugins t=<CLOCK_MONOTONIC in ms> after <the page|the window|a while>
// Whatever the mode, pagePainted tells the same moment to the program.
class MXStartupReport : public QObject
{
    Q_OBJECT
public:
    enum Mode { Off, Print, PrintAndQuit };

    // The mode the variable's text asks for; Off for anything else.
    static Mode modeOf(const QString &text);

    MXStartupReport(MainWindow *window, Mode mode, QObject *parent = nullptr);

    // To be called once the event loop runs: with PrintAndQuit and nothing
    // waiting, the window closes now.
    void start();

    // Milliseconds of CLOCK_MONOTONIC.
    static qint64 monotonicMs();
    // The visible part of the view's current page in screen coordinates;
    // empty when none of it is on screen.
    static QRect visiblePageOnScreen(MXDocViewScene *view);

signals:
    // A document window's page has reached the screen for the first time.
    void pagePainted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onOpen();

private:
    void onRenderIdle(MXDocViewScene *view);
    void print(MXDocViewScene *view);

    QPointer<MainWindow> m_window;
    Mode m_mode = Off;
    QSet<MXDocViewScene *> m_waiting;
    // Rendered, and waiting for the paint that puts it on the screen.
    QSet<MXDocViewScene *> m_painting;
    bool m_closing = false;
};

#endif // MXSTARTUPREPORT_H
