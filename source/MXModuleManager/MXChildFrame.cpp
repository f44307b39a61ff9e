#include "MXChildFrame.h"

#include "MXMainWindow.h"
#include "MXNavigationBar.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"

#include <QMouseEvent>
#include <QPointer>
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

bool MXChildFrame::isCloseInput(QWidget *receiver, const QMouseEvent &event) const
{
    MXMainWindow *main = mainWindow();
    MXTitleBar *caption = main ? main->titleBar() : nullptr;
    if (!caption || !receiver)
        return false;
    // The caption's own area: its minimise, maximise and close buttons and
    // the drag that moves the window.
    if (receiver == caption)
        return true;
    // This window's tab: a press and release on its close icon, and the
    // mouse over the tab, which lights the icon up and down.
    MXNavigationBar *strip = caption->naviBar();
    MXTitleBarTabItem *tab = strip ? strip->findItem(const_cast<MXChildFrame *>(this)) : nullptr;
    if (!tab || !strip->isAncestorOf(receiver))
        return false;
    const QRect area = event.type() == QEvent::MouseMove ? strip->tabRect(tab) : strip->tabCloseRect(tab);
    return area.contains(strip->mapFromGlobal(event.globalPos()));
}

ProgressCover::Passage MXChildFrame::closePassage(QWidget *covered)
{
    MXChildFrame *frame = nullptr;
    for (QWidget *w = covered; w && !frame; w = w->parentWidget())
        frame = qobject_cast<MXChildFrame *>(w);
    if (!frame)
        return {};
    const QPointer<MXChildFrame> held(frame);
    return [held](QWidget *receiver, const QMouseEvent &event) {
        return held && held->isCloseInput(receiver, event);
    };
}
