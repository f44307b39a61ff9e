// The document frame's simple search, for the embedding page.

#include "MXFixedChildFrame.h"
#include "MXFixedChildFrame_p.h"

#include "MXDocTextManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXShellLog_p.h"

void MXFixedChildFrame::search(QString text)
{
    // The log may leave the machine: the text is named by its length.
    MXSHELL_INFO("MXFixedChildFrame::search",
        QStringLiteral("MXFixedChildFrame::search: %1 chars").arg(text.size()));
    MXDocument *doc = m_d->doc;
    MXDocViewScene *view = m_d->view;
    MXDocTextManager *manager = doc && view ? doc->getTextManager() : nullptr;
    if (!manager)
        return;
    // One request: the manager's walk goes on to the last page by itself.
    // From the page of the previous hit it continues that search.
    MXTextInfo *hit = manager->searchStart(text, qMax(1, view->curPageNo()), false, false, false);
    if (!hit)
        return;
    const int page = int(hit->pageNo);
    const QPointF corner(int(hit->rect.left()), int(hit->rect.top()));
    MXTextInfo::freeChain(hit);
    view->gotoPage(page, view->physicalPagePosToviewPagePos(page, corner).toPoint());
}
