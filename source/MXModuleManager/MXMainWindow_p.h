#ifndef MXMAINWINDOW_P_H
#define MXMAINWINDOW_P_H

#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

class HomeChildFrame;
class MXApplicationBar;
class MXChildFrame;
class MXDragProxy;
class MXMainWindow;
class MXNavigationBar;
class MXTitleBarTabItem;
class QMainWindow;
class QStackedWidget;

class MXMainWindowPrivate
{
public:
    explicit MXMainWindowPrivate(MXMainWindow *q)
        : q_ptr(q)
    {
    }

    // The tab strip of the application bar's title bar, if any.
    MXNavigationBar *tabs() const;
    // The frame of document tab index: the one the tab stands for, else the
    // stack's widget at index + 1.
    MXChildFrame *frameForTab(int index) const;
    // Takes a frame whose tab goes out of the stack.  It may be running its
    // own code (its close() confirmed through sureCloseFile), so it is
    // deleted once control is back in the event loop.
    void releaseFrame(MXChildFrame *frame);
    MXDragProxy *dragProxy();
    // The theme picture "<suffix>.png" for the path's suffix.
    static QString tabIcon(const QString &path);
    // The tab of a frame being stacked by initFrameAndBar: a document
    // frame's tab reads its tab text, with the local path (or the web
    // document's file name) for tool tip and picture.
    MXTitleBarTabItem *addDocumentTab(MXChildFrame *frame);
    // initChildFrame failed: tell the user and drop the frame.
    void reportStackFailure(MXChildFrame *frame);
    // The tab strip gave no tab: tell the user, take the frame out again.
    void reportTabFailure(MXChildFrame *frame, const QString &path);

    MXMainWindow *q_ptr;
    QPointer<MXApplicationBar> appBar;
    QPointer<HomeChildFrame> home;
    QStackedWidget *stack = nullptr;
    QPointer<QMainWindow> topWindow;
    QPointer<MXDragProxy> proxy;
    QPointer<MXChildFrame> active;
    QSize normalSize;
    QPoint normalPos;
    QString logFilePath;
    bool closingAll = false;
    // Closing all has asked the frames without unsaved changes.
    bool closingRest = false;
    // Frames whose close() is running, and frames whose removal the user
    // confirmed: neither is asked (again) by the tab strip's veto.
    QSet<MXChildFrame *> asking;
    QSet<MXChildFrame *> confirmed;
};

#endif // MXMAINWINDOW_P_H
