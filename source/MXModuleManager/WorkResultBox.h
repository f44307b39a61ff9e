// The box that says how a piece of work over a window ended (a print, an
// export): its message and 确定 alone.
#ifndef WORKRESULTBOX_H
#define WORKRESULTBOX_H

#include "MXMessageBox.h"
#include "MXModuleManager_global.h"

#include <QString>

class QWidget;

// Shows the box over `over`'s window and returns once 确定 (Return, Esc,
// its close) was pressed, or the window closed.  Not modal: the toolkit
// drops the closes of a window under a modal box, and the window could
// not be closed until 确定; a cover (ProgressCover) holds the rest of the
// window's input back instead, as under the work's progress, and a close
// of the window (its tab, the caption, the window manager's) takes the
// box with the window.
MXMODULEMANAGER_EXPORT void MXTellWorkResult(QWidget *over, const QString &title, const QString &text,
    MXMessageBox::Icons icon);

#endif // WORKRESULTBOX_H
