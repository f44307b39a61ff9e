#ifndef MXCHILDFRAME_H
#define MXCHILDFRAME_H

#include "MXModuleManager_global.h"

#include "ProgressCover.h"

#include <QMainWindow>
#include <QString>

class MXMainWindow;
class QMouseEvent;

// Base of every tab frame of the main window: the home page, the document
// frames and the picture windows.  The main window finds the frame that
// shows a path by currentFile() and asks a frame through close() whether
// its tab may go.
class MXMODULEMANAGER_EXPORT MXChildFrame : public QMainWindow
{
    Q_OBJECT
public:
    // myCloudFile marks a frame made for a document of the start page's
    // cloud list.
    MXChildFrame(MXMainWindow *mainWindow, bool myCloudFile);
    ~MXChildFrame() override;

    // The file the frame shows; empty for frames without one.
    virtual QString currentFile();
    // Whether the frame agrees to go.  A frame that must ask the user first
    // answers false and later gives the user's answer to
    // MXMainWindow::sureCloseFile(); it is not asked again after a
    // confirmation.  This hides QWidget::close(): the main window always
    // asks through an MXChildFrame pointer.
    virtual bool close();
    // Whether closing would lose changes (and so asks the user): closing
    // the main window asks these frames before it closes any other.
    virtual bool hasUnsavedChanges();

    bool isMyCloudFile() const;
    MXMainWindow *mainWindow() const;

    // Whether a mouse event on the main window closes this frame or the
    // main window: the caption (its buttons and drag, as a window
    // manager's frame stays live under a modal window) and this frame's
    // tab, over its close icon.  What a progress window over the frame
    // lets through (ProgressCover).
    bool isCloseInput(QWidget *receiver, const QMouseEvent &event) const;
    // The closes that reach the window under a progress window over
    // `covered`: those of the tab frame that holds it, if any.
    static ProgressCover::Passage closePassage(QWidget *covered);

protected:
    void setMyCloudFile(bool myCloudFile);

private:
    bool m_myCloudFile = false;
    MXMainWindow *m_mainWindow = nullptr;
};

#endif // MXCHILDFRAME_H
