#ifndef MXMAINWINDOW_H
#define MXMAINWINDOW_H

#include "MXModuleManager_global.h"

#include <QMainWindow>
#include <QString>

class HomeChildFrame;
class MXApplicationBar;
class MXChildFrame;
class MXFixedChildFrame;
class MXMainWindowPrivate;
class MXTitleBar;
class QStackedWidget;

// Library entry points of the shell, called by the main window base when it
// is built and destroyed.  Initialising starts the document registry (and
// with it the engine), loads the recent-file list and lets the toolkit find
// its plug-ins in the program folder.
MXMODULEMANAGER_EXPORT bool MXMainWindow_Initialize();
MXMODULEMANAGER_EXPORT void MXMainWindow_Uninitialize();

// Base of the suite's main frame: a stack of tab frames (the home page at
// index 0 once it is built, then one frame per document) kept in step with
// the title bar's document tabs.  The home page is built when it is first
// shown or asked for: a program started with a document never builds it
// unless the user goes there.  It opens the event log, initialises the libraries of the shell,
// titles the window and maximises and restores the frameless top-level
// window that holds it.
//
// The derived main frame creates the application bar, hands it over with
// setApplicationBar(), connects the title bar's and tab strip's signals to
// the protected slots below and shows the home page with on_home_clicked(),
// or with showHomeUnlessCovered() when documents may follow at once.
class MXMODULEMANAGER_EXPORT MXMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MXMainWindow(QWidget *parent = nullptr);
    ~MXMainWindow() override;

    // Asks every tab's frame to close.  Frames with unsaved changes come
    // first, one at a time: while one asks, the others stay, and its
    // sureCloseFile() answer goes on with the next or ends the pass.  Then
    // the others, first to last.  False when one refused; its tab stays,
    // and its later sureCloseFile() answer decides.
    bool closeWindow();
    // The application bar's title bar; null before the bar is set.
    MXTitleBar *titleBar();
    MXApplicationBar *applicationBar() const;
    // The active frame when it shows a fixed-layout document; null for the
    // home page and other frames.
    MXFixedChildFrame *activeMdiChild();
    // The stacked frame that shows path (the whole text, query included,
    // with its "docIndex" and "docVersion"); null when none does.  A
    // document frame is known by its document's own file name.
    MXChildFrame *findChildFrame(const QString &path);
    // The home page, built (and stacked, not shown) when it was not yet.
    HomeChildFrame *getHome();
    // Selects the home button of the tab strip now and shows the home page
    // once the event loop runs, unless a frame has been shown by then (a
    // document opened at start covers the home page, which then waits for
    // the user).
    void showHomeUnlessCovered();
    QStackedWidget *frameStack() const;
    QString getLogFilePath() const;
    // Titles the top-level window, the title bar and this window.
    void setWindowTitle(const QString &title);
    // The user's answer for a frame that asked before closing: confirmed
    // removes its tab (and, while closing all, closes the top-level window
    // after the last one); not confirmed ends a closing-all pass.
    void sureCloseFile(MXChildFrame *frame, bool confirmed);
    bool initChildFrame(MXChildFrame *frame);
    // Shows (or hides) a stacked frame; a document frame shown refreshes
    // its whole ribbon.
    void showChildFrame(MXChildFrame *frame, bool show);
    void hideAllChildFrame();
    // Cycle the document tabs, wrapping at either end; nothing with fewer
    // than two tabs.
    void activateNextSubWindow();
    void activatePreviousSubWindow();
    // Stack the frame and give it a tab; false (and the frame gone) on
    // failure.  initFrameAndBar() also records path in the recent-file list
    // with the type ("ofd", "pdf", ...), without the query of a local path
    // and without "docIndex" and "docVersion" of a web address.
    bool addChildFrame(MXChildFrame *frame, bool activate);
    bool initFrameAndBar(MXChildFrame *frame, const QString &path, QString type);
    // Records entry, as it is, in the recent-file list with type, unless
    // keepsInRecentList() refuses it.
    void recordRecentFile(const QString &entry, const QString &type);
    // A document saved under another name: its entry in the recent-file
    // list follows it (the new name on top, the old one taken out).
    void recordSavedAs(const QString &before, const QString &after, const QString &type);
    void adjustControl();

public slots:
    virtual bool openFile(const QString &filePath) = 0;
    void setActiveSubWindow(QWidget *window);

signals:
    // After maximising (true) and restoring (false).
    void WindMaximized(bool maximized);

protected slots:
    void onMinBtnClicked();
    void onRestoreBtnClicked();
    void onCloseBtnClicked();
    // Fills the available area of the top-level window's screen.
    void showMaximized();
    // Back to the drag proxy's normal rectangle, with 3-pixel borders to
    // resize by.
    void showNormal();
    void saveWindowPos(const QPoint &pos);
    void on_home_clicked();
    void on_tab_selected_changed(int index);
    // The tab strip's veto: isClose becomes the frame's answer.
    void on_tab_removed_changed(int index, bool &isClose);

protected:
    void setApplicationBar(MXApplicationBar *bar);
    // Called once, right after the home page is built and stacked.
    virtual void homeBuilt(HomeChildFrame *home);
    // Whether a document opened or saved as path enters the user's
    // recent-file list; all do here.
    virtual bool keepsInRecentList(const QString &path) const;
    void resizeEvent(QResizeEvent *event) override;

private:
    Q_DECLARE_PRIVATE(MXMainWindow)
    MXMainWindowPrivate *d_ptr;
};

#endif // MXMAINWINDOW_H
