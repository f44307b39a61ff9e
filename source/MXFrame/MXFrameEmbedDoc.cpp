// The embedding calls on the active document: view, pages, text, marks,
// permissions and metadata.  Each hands its arguments to the window's
// operation of the same name; the window decides what it can do.

#include "MXFrame.h"

#include "MXDocument.h"
#include "MXFrameEmbed_p.h"
#include "MXSetting.h"

using MXEmbed::forward;
using MXEmbed::line;
using MXEmbed::run;
using W = MXFixedChildFrame;

// --- View -------------------------------------------------------------------------

void MXFrame::setZoomRadio(float zoomValue)
{
    // The log shows the value with six significant digits, so 1.5 reads "MXFrame::setZoomRadio:
    // 1.5", while the window gets the float unrounded. Without an active window the call ends
    // after the log line, and the caller gets no sign of it.
    run(this, line("MXFrame::setZoomRadio", zoomValue), [=](W *w) { w->setZoomRadio(zoomValue); });
}

float MXFrame::getZoomRadio()
{
    // The fallback also fixes the return type, since forward deduces R from it. A plain 0 would
    // make R an int and cut a zoom of 1.5 down to 1.
    return forward(this, line("MXFrame::getZoomRadio"), 0.0f, [](W *w) { return w->getZoomRadio(); });
}

void MXFrame::switchFullScreenRead()
{
    // The mode comes from the frame's settings, or is 0 when there are none. It is read before run
    // so that the log line and the window get the same value.
    const int mode = m_setting ? m_setting->IsFullScreenInOther : 0;
    run(this, line("MXFrame::switchFullScreenRead", mode), [=](W *w) { w->switchFullScreenRead(mode); });
}

void MXFrame::FullSize()
{
    run(this, line("MXFrame::FullSize"), [](W *w) { w->FullSize(); });
}

void MXFrame::SmallSize()
{
    run(this, line("MXFrame::SmallSize"), [](W *w) { w->SmallSize(); });
}

bool MXFrame::LockScreen()
{
    // False has two readings here: the window answered false, or there was no window to ask.
    return forward(this, line("MXFrame::LockScreen"), false, [](W *w) { return w->LockScreen(); });
}

bool MXFrame::UnLockScreen()
{
    return forward(this, line("MXFrame::UnLockScreen"), false, [](W *w) { return w->UnLockScreen(); });
}

bool MXFrame::SetSelectState(int state)
{
    return forward(this, line("MXFrame::SetSelectState", state), false,
        [=](W *w) { return w->SetSelectState(state); });
}

// Another name for SetSelectState, so a change there changes this call as well. One call leaves
// two log lines, its own first, both with the same state.
bool MXFrame::setCursorState(int state)
{
    MXEmbed::log(line("MXFrame::setCursorState", state));
    return SetSelectState(state);
}

int MXFrame::CursorState()
{
    return forward(this, line("MXFrame::CursorState"), 0, [](W *w) { return w->CursorState(); });
}

bool MXFrame::WebSetScrollBarPos(int xPos, int yPos)
{
    return forward(this, line("MXFrame::WebSetScrollBarPos", xPos, yPos), false,
        [=](W *w) { return w->WebSetScrollBarPos(xPos, yPos); });
}

void MXFrame::SetPostilPenColor()
{
    run(this, line("MXFrame::SetPostilPenColor"), [](W *w) { w->SetPostilPenColor(); });
}

void MXFrame::SetPostilPenWidth(int width)
{
    run(this, line("MXFrame::SetPostilPenWidth", width), [=](W *w) { w->SetPostilPenWidth(width); });
}

// --- Pages ------------------------------------------------------------------------

int MXFrame::getPageCount()
{
    return forward(this, line("MXFrame::getPageCount"), 0, [](W *w) { return w->getPageCount(); });
}

// The number is handed back as the window gives it, with no shift between counting from 0 and from
// 1. jumpToPage passes its index on in the same way, so a change of base has to be made in both.
int MXFrame::getCurPageNo()
{
    return forward(this, line("MXFrame::getCurPageNo"), 0, [](W *w) { return w->getCurPageNo(); });
}

bool MXFrame::jumpToPage(int index)
{
    return forward(this, line("MXFrame::jumpToPage", index), false, [=](W *w) { return w->jumpToPage(index); });
}

bool MXFrame::GotoFirstPage()
{
    return forward(this, line("MXFrame::GotoFirstPage"), false, [](W *w) { return w->GotoFirstPage(); });
}

bool MXFrame::GotoLastPage()
{
    return forward(this, line("MXFrame::GotoLastPage"), false, [](W *w) { return w->GotoLastPage(); });
}

bool MXFrame::GotoPreviousPage()
{
    return forward(this, line("MXFrame::GotoPreviousPage"), false, [](W *w) { return w->GotoPreviousPage(); });
}

bool MXFrame::GotoNextPage()
{
    return forward(this, line("MXFrame::GotoNextPage"), false, [](W *w) { return w->GotoNextPage(); });
}

bool MXFrame::GotoPreviousScreen()
{
    return forward(this, line("MXFrame::GotoPreviousScreen"), false,
        [](W *w) { return w->GotoPreviousScreen(); });
}

bool MXFrame::GotoNextScreen()
{
    return forward(this, line("MXFrame::GotoNextScreen"), false, [](W *w) { return w->GotoNextScreen(); });
}

int MXFrame::GetPageSize(int pageNo, int index)
{
    return forward(this, line("MXFrame::GetPageSize", pageNo, index), 0,
        [=](W *w) { return w->GetPageSize(pageNo, index); });
}

bool MXFrame::EnablePages(QString pages, bool visible, QString prohitText)
{
    // An empty string keeps its place in the log line: with empty pages, visible true and the text
    // "x" it reads "MXFrame::EnablePages: , 1, x".
    return forward(this, line("MXFrame::EnablePages", pages, visible, prohitText), false,
        [=](W *w) { return w->EnablePages(pages, visible, prohitText); });
}

// --- Text and marks ---------------------------------------------------------------

void MXFrame::search(QString str)
{
    run(this, line("MXFrame::search", str), [=](W *w) { w->search(str); });
}

QString MXFrame::SearchText(QString text)
{
    return forward(this, line("MXFrame::SearchText", text), QString(), [=](W *w) { return w->SearchText(text); });
}

QString MXFrame::GetTextPosition(int pageNo, QString text, bool casesensitive, int PType)
{
    return forward(this, line("MXFrame::GetTextPosition", pageNo, text, casesensitive, PType), QString(),
        [=](W *w) { return w->GetTextPosition(pageNo, text, casesensitive, PType); });
}

QString MXFrame::ContentText()
{
    return forward(this, line("MXFrame::ContentText"), QString(), [](W *w) { return w->ContentText(); });
}

QString MXFrame::getTaggedText(const QString &tagId)
{
    // Capturing tagId by reference works because forward calls the lambda before it returns. If
    // forward ever queued the call, this and the other [&] lambdas would have to capture by value.
    return forward(this, line("MXFrame::getTaggedText", tagId), QString(),
        [&](W *w) { return w->getTaggedText(tagId); });
}

QString MXFrame::GetBookMarks()
{
    return forward(this, line("MXFrame::GetBookMarks"), QString(), [](W *w) { return w->GetBookMarks(); });
}

int MXFrame::GotoBookMark(QString name)
{
    return forward(this, line("MXFrame::GotoBookMark", name), 0, [=](W *w) { return w->GotoBookMark(name); });
}

QString MXFrame::SelectedBookMarkName()
{
    return forward(this, line("MXFrame::SelectedBookMarkName"), QString(),
        [](W *w) { return w->SelectedBookMarkName(); });
}

bool MXFrame::SetCoordinate(QString value)
{
    return forward(this, line("MXFrame::SetCoordinate", value), false,
        [=](W *w) { return w->SetCoordinate(value); });
}

QString MXFrame::GetCoordinate()
{
    return forward(this, line("MXFrame::GetCoordinate"), QString(), [](W *w) { return w->GetCoordinate(); });
}

// --- Rights and permissions ---------------------------------------------------------

void MXFrame::setDocumentReadOnly(bool readOnly)
{
    run(this, line("MXFrame::setDocumentReadOnly", readOnly), [=](W *w) { w->setDocumentReadOnly(readOnly); });
}

// Unlike the permission setters after it, this one needs the document itself, to put the modified
// flag back after the write. A window without a document is left as it was.
void MXFrame::setDocumentPermsEdit(bool flag)
{
    run(this, line("MXFrame::setDocumentPermsEdit", flag), [=](W *w) {
        MXDocument *doc = w->getDoc();
        // A cloud document is left alone until its download has finished. The request is not kept
        // for later, so a caller that comes too early has to call again, although the log line is
        // written either way.
        if (!doc || (doc->isUrl() && !doc->isDownloadCloudFileFinished()))
            return;
        // Writing the permission is no change of the user's, but changes
        // made before it are: a close must still offer to save them.
        const bool modified = doc->isDocModifyed();
        // The flag must be read before this write and put back after it: a document without
        // changes goes in and comes out as false, one with unsaved edits stays true.
        w->updatePerms(PERMS_EDIT, flag, 0);
        doc->changeDocStatus(modified);
    });
}

void MXFrame::setDocumentPermsAnnot(bool flag)
{
    // The 0 fills the count argument of updatePerms; among the permission setters only
    // setDocumentPermsPrint passes on a count from its caller.
    run(this, line("MXFrame::setDocumentPermsAnnot", flag), [=](W *w) { w->updatePerms(PERMS_ANNOT, flag, 0); });
}

void MXFrame::setDocumentPermsExport(bool flag)
{
    run(this, line("MXFrame::setDocumentPermsExport", flag),
        [=](W *w) { w->updatePerms(PERMS_EXPORT, flag, 0); });
}

void MXFrame::setDocumentPermsSignature(bool flag)
{
    run(this, line("MXFrame::setDocumentPermsSignature", flag),
        [=](W *w) { w->updatePerms(PERMS_SIGNATURE, flag, 0); });
}

void MXFrame::setDocumentPermsWatermark(bool flag)
{
    run(this, line("MXFrame::setDocumentPermsWatermark", flag),
        [=](W *w) { w->updatePerms(PERMS_WATERMARK, flag, 0); });
}

void MXFrame::setDocumentPrintScreen(bool flag)
{
    run(this, line("MXFrame::setDocumentPrintScreen", flag),
        [=](W *w) { w->updatePerms(PERMS_PRINTSCREEN, flag, 0); });
}

void MXFrame::setDocumentPermsPrint(bool flag, int count)
{
    run(this, line("MXFrame::setDocumentPermsPrint", flag, count),
        [=](W *w) { w->updatePerms(PERMS_PRINT, flag, count); });
}

namespace {

// A permission property read as a flag: "PermsPrint" holds "allowed,count".
bool permissionFlag(W *window, const QString &name)
{
    MXDocument *doc = window->getDoc();
    if (!doc)
        return false;
    const QVariant value = doc->getDocProperty(name, -1);
    // Values that are not strings, such as a bool or a number, are left to QVariant's own
    // conversion, which gives false for an invalid one.
    if (value.type() != QVariant::String)
        return value.toBool();
    // toBool would not do for a string: QVariant takes text other than "", "0" and "false" as
    // true, so "0,5" would read as allowed. Here the part before the first comma decides: "0,5"
    // gives "0" and so false, "1,5" gives "1" and so true, and "True" matches in any case.
    const QString text = value.toString().section(QLatin1Char(','), 0, 0).trimmed();
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Reads the property from the document, where SaveRight asks the window. False also covers no
// window and a window without a document, so it does not tell "not allowed" from "nothing open".
bool MXFrame::EditStatus()
{
    return forward(this, line("MXFrame::EditStatus"), false,
        [](W *w) { return permissionFlag(w, QStringLiteral("PermsEdit")); });
}

bool MXFrame::PrintStatus()
{
    return forward(this, line("MXFrame::PrintStatus"), false,
        [](W *w) { return permissionFlag(w, QStringLiteral("PermsPrint")); });
}

int MXFrame::SaveRight()
{
    // The window's answer is reduced to 1 or 0, so a number given to setSaveRight need not come
    // back unchanged. PrintRight and setPrintRight work the same way.
    return forward(this, line("MXFrame::SaveRight"), 0, [](W *w) { return w->SaveRight() ? 1 : 0; });
}

void MXFrame::setSaveRight(int iRight)
{
    run(this, line("MXFrame::setSaveRight", iRight), [=](W *w) { w->setSaveRight(iRight); });
}

int MXFrame::PrintRight()
{
    return forward(this, line("MXFrame::PrintRight"), 0, [](W *w) { return w->PrintRight() ? 1 : 0; });
}

void MXFrame::setPrintRight(int iRight)
{
    run(this, line("MXFrame::setPrintRight", iRight), [=](W *w) { w->setPrintRight(iRight); });
}

void MXFrame::setMetaData(const QString &id, const QString &val)
{
    run(this, line("MXFrame::setMetaData", id, val), [&](W *w) { w->setMetaData(id, val); });
}

QString MXFrame::getMetaData(const QString &id)
{
    // Without a window the answer is the text "MetaData" and not an empty string, so a non-empty
    // answer does not prove that a document is open.
    return forward(this, line("MXFrame::getMetaData", id), QStringLiteral("MetaData"),
        [&](W *w) { return w->getMetaData(id); });
}

// --- Writing into the document ------------------------------------------------------

void MXFrame::addTextAnnot(int pageNo, QString text, QString font, QString fontSize, int x, int y, QString color)
{
    run(this, line("MXFrame::addTextAnnot", pageNo, text, font, fontSize, x, y, color),
        [=](W *w) { w->addTextAnnot(pageNo, text, font, fontSize, x, y, color); });
}

void MXFrame::addBarCode(QString imgFile, int pageNo, int x, int y, int width, int height, int alpha,
    bool isBarCode, int rotate)
{
    // Six ints stand in a row from pageNo to alpha, so a swapped pair still compiles. A change of
    // order has to be made in the log line and in the window call alike.
    run(this, line("MXFrame::addBarCode", imgFile, pageNo, x, y, width, height, alpha, isBarCode, rotate),
        [=](W *w) { w->addBarCode(imgFile, pageNo, x, y, width, height, alpha, isBarCode, rotate); });
}

void MXFrame::addTrackInfo(const QString &xmlParam)
{
    run(this, line("MXFrame::addTrackInfo", xmlParam), [&](W *w) { w->addTrackInfo(xmlParam); });
}

void MXFrame::clearTrackInfo()
{
    run(this, line("MXFrame::clearTrackInfo"), [](W *w) { w->clearTrackInfo(); });
}

bool MXFrame::WateMark(int startPage, int endPage, QString text, int nstork, int fontSize, int rotate,
    bool back, int x, int y)
{
    return forward(this, line("MXFrame::WateMark", startPage, endPage, text, nstork, fontSize, rotate, back, x, y),
        false, [=](W *w) { return w->WateMark(startPage, endPage, text, nstork, fontSize, rotate, back, x, y); });
}

bool MXFrame::InsertImageExt(int pageNo, int x, int y, int width, int height, QString image, bool tback,
    float dTran, int rotate)
{
    // dTran is rounded in the log alone: 0.1234567 reads "0.123457" there, while the window gets
    // the float as passed.
    return forward(this,
        line("MXFrame::InsertImageExt", pageNo, x, y, width, height, image, tback, dTran, rotate), false,
        [=](W *w) { return w->InsertImageExt(pageNo, x, y, width, height, image, tback, dTran, rotate); });
}

bool MXFrame::PrintWaterMark(QString strContent, QString strFName, int nFSize, int nFRColor, int nFGColor,
    int nFBColor, int nRoate)
{
    // The int arguments are logged in decimal, so 0xFF passed as nFRColor reads 255.
    return forward(this,
        line("MXFrame::PrintWaterMark", strContent, strFName, nFSize, nFRColor, nFGColor, nFBColor, nRoate),
        false, [=](W *w) {
            return w->PrintWaterMark(strContent, strFName, nFSize, nFRColor, nFGColor, nFBColor, nRoate);
        });
}
