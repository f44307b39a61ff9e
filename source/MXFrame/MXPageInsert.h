#ifndef MXPAGEINSERT_H
#define MXPAGEINSERT_H

#include "MXFrame_global.h"

#include <QCoreApplication>

class MXFixedChildFrame;
class MXFrame;

// The page insertion steps that the thumbnail menu and the windows run on
// the active window's document: the dialog, the insertion, then the view,
// the ribbon and the changed state brought up to date.  A refused
// insertion is told to the user ("插入页面失败！").  Each answers whether
// the document changed.
class MXFRAME_EXPORT MXPageInsert
{
    Q_DECLARE_TR_FUNCTIONS(MXPageInsert)
public:
    // "插入空白页", `page` being the page the user started from (from 1).
    static bool insertBlankPage(MXFrame *frame, int page);
    // "插入文件": the file is chosen first ("打开文件"); no choice ends it.
    static bool insertFromFile(MXFrame *frame, int page);

private:
    // After an insertion: refused is told; done refreshes the window.
    static bool finish(MXFrame *frame, MXFixedChildFrame *window, bool inserted);
};

#endif // MXPAGEINSERT_H
