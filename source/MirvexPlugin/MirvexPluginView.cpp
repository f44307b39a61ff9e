// Script methods on printing, rights, the user interface, the view and
// navigation, the user and the log: each hands the call to the frame
// operation of the same name, numbers narrowed or widened between the
// page's double and the frame's float.
#include "MirvexPlugin.h"

#include "Log.h"
#include "MXFrame.h"

// --- Printing, rights and user interface -----------------------------------------

bool MirvexPlugin::printFile(const QString &docName, bool bGray)
{
    // The name may be a web address or a path, so it passes the same check as in openFile before
    // anything is printed.
    return m_frame && isPageAddressAllowed(docName, "printFile") && m_frame->printFile(docName, bGray);
}

bool MirvexPlugin::WebPrint(int copies, const QString &printerName, const QString &pageArea, bool showDlg)
{
    return m_frame && m_frame->WebPrint(copies, printerName, pageArea, showDlg);
}

bool MirvexPlugin::PrintWaterMark(const QString &strContent, const QString &strFName, int nFSize, int nFRColor,
    int nFGColor, int nFBColor, int nRoate)
{
    return m_frame && m_frame->PrintWaterMark(strContent, strFName, nFSize, nFRColor, nFGColor, nFBColor, nRoate);
}

void MirvexPlugin::setCompositeVisible(const QString &strCompName, bool bVisible)
{
    // Answers nothing, so a page cannot tell a missing frame from a switched part.
    if (m_frame)
        m_frame->setCompositeVisible(strCompName, bVisible);
}

void MirvexPlugin::setCompositeEnable(const QString &compName, bool bEnable)
{
    if (m_frame)
        m_frame->setCompositeEnable(compName, bEnable);
}

void MirvexPlugin::setViewPreference(const QString &key, const QString &value)
{
    if (m_frame)
        m_frame->setViewPreference(key, value);
}

bool MirvexPlugin::EnableTools(const QString &toolNames, int Enabled)
{
    // Tested before the names are looked at, so that without a frame no name takes up a place in
    // m_toolNames.
    if (!m_frame)
        return false;
    // The frame keeps the state of every name it is given for as long as it
    // lives: a page naming new long names call after call would grow it
    // without end.  Tool names are short ids, and a page switches a few
    // hundred of them at most.
    QStringList kept;
    // Remembers that the frame got less than the page asked for, which turns the answer to false
    // even if the remaining names were switched.
    bool leftOut = false;
    for (const QString &name : toolNames.split(QLatin1Char(';'))) {
        // A name accepted once passes for good, even when the set is full, so the page can still
        // switch back a tool it switched before.
        const bool known = m_toolNames.contains(name);
        // A name of 128 characters passes and one of 129 does not; the set stops growing at 1024
        // names. With the set full, "a;b;c" where only c is new reaches the frame as "a;b", and
        // the call answers false.
        if (!known && (name.size() > kMaxToolNameLength || m_toolNames.size() >= kMaxToolNames)) {
            leftOut = true;
            continue;
        }
        // Entered before the frame is called, so the name keeps its place whatever the frame
        // answers.
        if (!known)
            m_toolNames.insert(name);
        kept << name;
    }
    // One line per call however many names were dropped, giving the limits but not the names,
    // since those come from the page.
    if (leftOut)
        Log::instance()->info(QStringLiteral("MirvexPlugin::EnableTools: names over %1 characters, or "
                                             "beyond %2 different names, left out")
                                  .arg(kMaxToolNameLength)
                                  .arg(kMaxToolNames));
    // Splitting gives at least one part, even for an empty text, so kept is empty only if every
    // name was left out. The frame is then not called, and leftOut makes the answer false.
    const bool switched = kept.isEmpty() || m_frame->EnableTools(kept.join(QLatin1Char(';')), Enabled);
    return switched && !leftOut;
}

bool MirvexPlugin::EnablePages(const QString &pages, bool visible, const QString &prohitText)
{
    return m_frame && m_frame->EnablePages(pages, visible, prohitText);
}

void MirvexPlugin::setDocumentReadOnly(bool readOnly)
{
    if (m_frame)
        m_frame->setDocumentReadOnly(readOnly);
}

void MirvexPlugin::setReaderMode(int)
{
}

void MirvexPlugin::setSaveRight(int iRight)
{
    // The value is kept by the frame, not here: the SaveRight property reads it back from there.
    // PrintRight and CursorState work the same way.
    if (m_frame)
        m_frame->setSaveRight(iRight);
}

void MirvexPlugin::setPrintRight(int iRight)
{
    if (m_frame)
        m_frame->setPrintRight(iRight);
}

void MirvexPlugin::setCursorState(int state)
{
    if (m_frame)
        m_frame->setCursorState(state);
}

bool MirvexPlugin::SetSelectState(int state)
{
    return m_frame && m_frame->SetSelectState(state);
}

void MirvexPlugin::FullSize()
{
    if (m_frame)
        m_frame->FullSize();
}

void MirvexPlugin::SmallSize()
{
    if (m_frame)
        m_frame->SmallSize();
}

void MirvexPlugin::switchFullScreenRead()
{
    if (m_frame)
        m_frame->switchFullScreenRead();
}

bool MirvexPlugin::LockScreen()
{
    return m_frame && m_frame->LockScreen();
}

bool MirvexPlugin::UnLockScreen()
{
    return m_frame && m_frame->UnLockScreen();
}

void MirvexPlugin::SetPostilPenColor()
{
    if (m_frame)
        m_frame->SetPostilPenColor();
}

void MirvexPlugin::SetPostilPenWidth(int width)
{
    if (m_frame)
        m_frame->SetPostilPenWidth(width);
}

// --- View, navigation, bookmarks, coordinates and search -----------------------

void MirvexPlugin::setZoomRadio(double zoomValue)
{
    // Narrowing to float rounds: 1.1 becomes about 1.1000000238, so a page that reads the zoom
    // back should not compare it for equality.
    if (m_frame)
        m_frame->setZoomRadio(float(zoomValue));
}

double MirvexPlugin::getZoomRadio()
{
    // Widening is exact, so the page sees the frame's float as it is, rounding included.
    return m_frame ? double(m_frame->getZoomRadio()) : 0.0;
}

int MirvexPlugin::getPageCount()
{
    // Without a frame the count is 0, which leaves no valid page number.
    return m_frame ? m_frame->getPageCount() : 0;
}

int MirvexPlugin::getCurPageNo()
{
    return m_frame ? m_frame->getCurPageNo() : 0;
}

void MirvexPlugin::jumpToPage(int index)
{
    // The number is not checked against the page count here; the frame gets it unchanged.
    if (m_frame)
        m_frame->jumpToPage(index);
}

bool MirvexPlugin::GotoFirstPage()
{
    // False stands for a missing frame as well as for a false answer from the frame; the other
    // Goto methods returning bool do the same.
    return m_frame && m_frame->GotoFirstPage();
}

bool MirvexPlugin::GotoLastPage()
{
    return m_frame && m_frame->GotoLastPage();
}

bool MirvexPlugin::GotoPreviousPage()
{
    return m_frame && m_frame->GotoPreviousPage();
}

bool MirvexPlugin::GotoNextPage()
{
    return m_frame && m_frame->GotoNextPage();
}

bool MirvexPlugin::GotoPreviousScreen()
{
    return m_frame && m_frame->GotoPreviousScreen();
}

bool MirvexPlugin::GotoNextScreen()
{
    return m_frame && m_frame->GotoNextScreen();
}

bool MirvexPlugin::WebSetScrollBarPos(int xPos, int yPos)
{
    return m_frame && m_frame->WebSetScrollBarPos(xPos, yPos);
}

int MirvexPlugin::GetPageSize(int pageNo, int index)
{
    return m_frame ? m_frame->GetPageSize(pageNo, index) : 0;
}

void MirvexPlugin::jumpToBookmark(const QString &)
{
}

int MirvexPlugin::GotoBookMark(const QString &name)
{
    return m_frame ? m_frame->GotoBookMark(name) : 0;
}

QString MirvexPlugin::GetBookMarks()
{
    return m_frame ? m_frame->GetBookMarks() : QString();
}

bool MirvexPlugin::SetCoordinate(const QString &value)
{
    return m_frame && m_frame->SetCoordinate(value);
}

QString MirvexPlugin::GetCoordinate()
{
    return m_frame ? m_frame->GetCoordinate() : QString();
}

void MirvexPlugin::search(const QString &str)
{
    // Gives the page no result, unlike SearchText, which answers with a text.
    if (m_frame)
        m_frame->search(str);
}

QString MirvexPlugin::SearchText(const QString &text)
{
    return m_frame ? m_frame->SearchText(text) : QString();
}

void MirvexPlugin::FindNext()
{
    if (m_frame)
        m_frame->FindNext();
}

QString MirvexPlugin::GetTextPosition(int pageNo, const QString &text, bool casesensitive, int PType)
{
    return m_frame ? m_frame->GetTextPosition(pageNo, text, casesensitive, PType) : QString();
}

QString MirvexPlugin::getTaggedText(const QString &tagId)
{
    return m_frame ? m_frame->getTaggedText(tagId) : QString();
}

// --- User, seal id, metadata, trace and log --------------------------------------

bool MirvexPlugin::setUserName(const QString &userName)
{
    return m_frame && m_frame->setUserName(userName);
}

QString MirvexPlugin::getUserName()
{
    return m_frame ? m_frame->getUserName() : QString();
}

void MirvexPlugin::setSealId(const QString &sealId)
{
    if (m_frame)
        m_frame->setSealId(sealId);
}

void MirvexPlugin::setMetaData(const QString &id, const QString &val)
{
    // The answer is dropped because the script method returns nothing; a page learns of a refusal
    // only by reading the entry back, while the log notes a full quota.
    storeMetaData(id, val);
}

bool MirvexPlugin::storeMetaData(const QString &id, const QString &val)
{
    // Null without a frame, a window or a document, so this one test also covers the later use of
    // m_frame.
    const void *doc = quotaDocument();
    if (!doc)
        return false;
    // Name and value are counted together in UTF-8 bytes: "title" with the value "签章" is 5 + 6 =
    // 11. The entry is booked here, before the frame stores it, so a refused one does not reach
    // the document.
    if (!m_quota.takeMetaData(doc, id, id.toUtf8().size() + val.toUtf8().size())) {
        noteRefusal("setMetaData",
            QStringLiteral("%1 metadata entries of %2 bytes to a document")
                .arg(PluginQuota::kMetaData.count)
                .arg(PluginQuota::kMetaData.bytes));
        return false;
    }
    m_frame->setMetaData(id, val);
    return true;
}

QString MirvexPlugin::getMetaData(const QString &id)
{
    // Reading adds nothing to the document, so the quota is not involved.
    return m_frame ? m_frame->getMetaData(id) : QString();
}

void MirvexPlugin::setLogSrvURL(const QString &url)
{
    if (m_frame)
        m_frame->setLogSrvURL(url);
}

void MirvexPlugin::addTrackInfo(const QString &xmlParam)
{
    storeTrackInfo(xmlParam);
}

bool MirvexPlugin::storeTrackInfo(const QString &xmlParam)
{
    const void *doc = quotaDocument();
    if (!doc)
        return false;
    // The size of the whole text is what counts; its XML is not looked into here.
    if (!m_quota.takeTrackInfo(doc, xmlParam.toUtf8().size())) {
        noteRefusal("addTrackInfo",
            QStringLiteral("%1 trace watermarks of %2 bytes to a document")
                .arg(PluginQuota::kTrackInfo.count)
                .arg(PluginQuota::kTrackInfo.bytes));
        return false;
    }
    m_frame->addTrackInfo(xmlParam);
    return true;
}

void MirvexPlugin::clearTrackInfo()
{
    // The frame needs its own test here, because its clearTrackInfo is called below even when no
    // document is active.
    if (!m_frame)
        return;
    // Frees the active document's share of trace entries, so that the page may add new ones after
    // clearing. The other tallies are not touched by this call.
    if (const void *doc = quotaDocument())
        m_quota.clearTrackInfo(doc);
    m_frame->clearTrackInfo();
}

QString MirvexPlugin::getLogFilePath()
{
    return m_frame ? m_frame->getLogFilePath() : QString();
}

// --- Properties ------------------------------------------------------------------

QString MirvexPlugin::SelectedBookMarkName() const
{
    return m_frame ? m_frame->SelectedBookMarkName() : QString();
}

int MirvexPlugin::SaveRight() const
{
    // Asked of the frame at each reading, so the property also shows a change that did not come
    // from the page.
    return m_frame ? m_frame->SaveRight() : 0;
}

int MirvexPlugin::PrintRight() const
{
    return m_frame ? m_frame->PrintRight() : 0;
}

bool MirvexPlugin::PrintStatus() const
{
    return m_frame && m_frame->PrintStatus();
}

bool MirvexPlugin::EditStatus() const
{
    return m_frame && m_frame->EditStatus();
}

int MirvexPlugin::isOpen() const
{
    // The && binds tighter than the ?:, so a missing frame and a frame with nothing open both give
    // 0. The page gets a number because the property is declared as int.
    return m_frame && m_frame->isOpen() ? 1 : 0;
}

QString MirvexPlugin::ContentText() const
{
    return m_frame ? m_frame->ContentText() : QString();
}

QString MirvexPlugin::Version() const
{
    return m_frame ? m_frame->Version() : QString();
}

int MirvexPlugin::CursorState() const
{
    return m_frame ? m_frame->CursorState() : 0;
}

int MirvexPlugin::DocumentModified() const
{
    // Turns the frame's answer into exactly 1 or 0; a missing frame counts as not modified.
    return m_frame && m_frame->DocumentModified() ? 1 : 0;
}
