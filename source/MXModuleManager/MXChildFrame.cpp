#include "MXChildFrame.h"

#include "MXMainWindow.h"

#include <QStackedWidget>

namespace {

// A frame is born inside the stack that will hold it: moving a styled
// widget tree to another parent later restyles every widget in it again.
QWidget *frameHost(MXMainWindow *mainWindow)
{
    if (mainWindow && mainWindow->frameStack())
        return mainWindow->frameStack();
    return mainWindow;
}

} // namespace

MXChildFrame::MXChildFrame(MXMainWindow *mainWindow, bool myCloudFile)
    : QMainWindow(frameHost(mainWindow), Qt::SubWindow)
    , m_myCloudFile(myCloudFile)
    , m_mainWindow(mainWindow)
{
    // A main window is always made a window of its own; the stack's layout
    // only turns a frame into a plain child when it has to move it there,
    // so a frame that starts inside the stack drops the window type itself.
    if (mainWindow && parentWidget() == mainWindow->frameStack())
        setWindowFlags(windowFlags() & ~Qt::WindowType_Mask);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

MXChildFrame::~MXChildFrame() = default;

QString MXChildFrame::currentFile()
{
    return QString();
}

bool MXChildFrame::close()
{
    return true;
}

bool MXChildFrame::hasUnsavedChanges()
{
    return false;
}

bool MXChildFrame::isMyCloudFile() const
{
    return m_myCloudFile;
}

void MXChildFrame::setMyCloudFile(bool myCloudFile)
{
    m_myCloudFile = myCloudFile;
}

MXMainWindow *MXChildFrame::mainWindow() const
{
    return m_mainWindow;
}
