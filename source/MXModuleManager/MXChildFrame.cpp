#include "MXChildFrame.h"

#include "MXMainWindow.h"

MXChildFrame::MXChildFrame(MXMainWindow *mainWindow, bool myCloudFile)
    : QMainWindow(mainWindow, Qt::SubWindow)
    , m_myCloudFile(myCloudFile)
    , m_mainWindow(mainWindow)
{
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
