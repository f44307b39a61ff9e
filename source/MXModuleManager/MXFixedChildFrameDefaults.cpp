// The embedding calls as a frame answers them when its window does not
// implement them.  The embedding page takes true (and a seal index of 0) as
// "done", so a call that does nothing says so: false, -1, 0 or empty.

#include "MXFixedChildFrame.h"
#include "MXDocViewScene.h"

// Does nothing and reports nothing. Like the other void defaults below, it gives the caller no
// sign that the request was ignored.
void MXFixedChildFrame::showNaviPanel(bool) { }

// The null QString returned here also tests as empty, so a caller can't tell an unimplemented call
// from having no bookmark selected.
QString MXFixedChildFrame::SelectedBookMarkName()
{
    return QString();
}

QString MXFixedChildFrame::ContentText()
{
    return QString();
}

int MXFixedChildFrame::CursorState()
{
    return 0;
}

bool MXFixedChildFrame::EnableTools(QString, int)
{
    return false;
}

bool MXFixedChildFrame::ShowSignDlg(int)
{
    return false;
}

bool MXFixedChildFrame::EnablePages(QString, bool, QString)
{
    return false;
}

void MXFixedChildFrame::FullSize() { }

void MXFixedChildFrame::SmallSize() { }

bool MXFixedChildFrame::GotoPreviousScreen()
{
    return false;
}

bool MXFixedChildFrame::GotoNextScreen()
{
    return false;
}

bool MXFixedChildFrame::WebSetScrollBarPos(int, int)
{
    return false;
}

bool MXFixedChildFrame::SetSelectState(int)
{
    return false;
}

bool MXFixedChildFrame::GotoFirstPage()
{
    return false;
}

bool MXFixedChildFrame::GotoLastPage()
{
    return false;
}

bool MXFixedChildFrame::GotoPreviousPage()
{
    return false;
}

bool MXFixedChildFrame::GotoNextPage()
{
    return false;
}

bool MXFixedChildFrame::WebPrint(int, QString, QString, bool)
{
    return false;
}

int MXFixedChildFrame::CreateSignature(int, QString, int, int, QString, QString)
{
    return -1;
}

// Unlike the two Create calls, this one returns bool, so failure has to be false. A -1 here would
// convert to true and read as success.
bool MXFixedChildFrame::SeriesSignature(int, int, int, QString, int, QString, QString)
{
    return false;
}

bool MXFixedChildFrame::FastSeriesSignature(int, int, int, QString, int, QString, QString, int)
{
    return false;
}

int MXFixedChildFrame::CreateStraddleSignature(int, QString, QString, int, int, QString, QString)
{
    // Index 0 would name a real seal, so failure needs a negative value.
    return -1;
}

bool MXFixedChildFrame::DestroySignature()
{
    return false;
}

QString MXFixedChildFrame::SignatureItem(int)
{
    return QString();
}

int MXFixedChildFrame::GetPageSize(int, int)
{
    return 0;
}

// The int result is 0 here, not the -1 of the seal calls. Code that tests for a negative value
// would miss this default.
int MXFixedChildFrame::GotoBookMark(QString)
{
    return 0;
}

bool MXFixedChildFrame::WateMark(int, int, QString, int, int, int, bool, int, int)
{
    return false;
}

bool MXFixedChildFrame::InsertImageExt(int, int, int, int, int, QString, bool, float, int)
{
    return false;
}

bool MXFixedChildFrame::PrintWaterMark(QString, QString, int, int, int, int, int)
{
    return false;
}

void MXFixedChildFrame::FindFirst() { }

void MXFixedChildFrame::FindNext() { }

QString MXFixedChildFrame::SearchText(QString)
{
    return QString();
}

QString MXFixedChildFrame::GetTextPosition(int, QString, bool, int)
{
    return QString();
}

void MXFixedChildFrame::SetPostilPenColor() { }

void MXFixedChildFrame::SetPostilPenWidth(int) { }

QString MXFixedChildFrame::GetBookMarks()
{
    return QString();
}

float MXFixedChildFrame::FileSize()
{
    return 0.0f;
}

bool MXFixedChildFrame::SetCoordinate(QString)
{
    return false;
}

QString MXFixedChildFrame::GetCoordinate()
{
    return QString();
}

bool MXFixedChildFrame::SetDisplaySignName(QString)
{
    return false;
}

void MXFixedChildFrame::setExportEnabled(bool) { }

void MXFixedChildFrame::setImportEnabled(bool) { }

void MXFixedChildFrame::loadRibbonBar() { }

// Ignores every bit of the mask, so a refresh request, even RibbonAll, is harmless on a frame that
// has no ribbon.
void MXFixedChildFrame::updateRibbons(int) { }

bool MXFixedChildFrame::LockScreen()
{
    MXDocViewScene *view = getView();
    // The && tests the pointer first, so the view is called only when one is set. Without a view
    // the answer is false.
    return view && view->LockScreen();
}

bool MXFixedChildFrame::UnLockScreen()
{
    MXDocViewScene *view = getView();
    return view && view->UnLockScreen();
}

// Not virtual, unlike the two calls above. A window that overrides those must still keep the
// view's own lock state right, because this answer comes from the view alone. False means either
// unlocked or no view.
bool MXFixedChildFrame::isLockScreen()
{
    MXDocViewScene *view = getView();
    return view && view->isLockScreen();
}

void MXFixedChildFrame::switchFullScreenRead(int mode)
{
    // The mode is passed on unchecked, and without a view it is dropped rather than kept for a
    // view set later.
    if (MXDocViewScene *view = getView())
        view->switchFullScreenRead(mode);
}
