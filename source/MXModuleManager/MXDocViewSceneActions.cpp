// The page view's document actions (destinations, bookmarks, addresses,
// files), its search and its one highlighted run.

#include "MXDocViewScene.h"

#include "MXDocBookmarkManager.h"
#include "MXDocTempFiles.h"
#include "MXDocTextManager.h"
#include "MXDocViewLauncher.h"
#include "MXDocViewScene_p.h"
#include "MXDocViewText.h"
#include "MXDocument.h"
#include "MXMessageBox.h"
#include "MXScale.h"
#include "MXShellLog_p.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>

namespace {

// The zoom a document may be given, as the zoom controls allow it.
constexpr float kMinZoom = 0.1f;
constexpr float kMaxZoom = 64.0f;

bool isNavigation(const MXDocActionManager::ActionInfo &action)
{
    return action.type == 0 || action.type == 1;
}

} // namespace

void MXDocViewScene::doAction(MXDocActionManager::ActionInfo action)
{
    Q_D(MXDocViewScene);
    if (!d || !d->document || d->documentClosed)
        return;
    switch (action.type) {
    case 0:
        gotoDestination(action);
        break;
    case 1:
        gotoBookmark(action.text);
        break;
    case 3:
        openAddress(action.text);
        break;
    case 2:
    case 4:
    case 5:
        openActionFile(action.text);
        break;
    default:
        break;
    }
}

void MXDocViewScene::gotoDestination(const MXDocActionManager::ActionInfo &action)
{
    Q_D(MXDocViewScene);
    const int page = action.page;
    if (page < 1 || page > d->pageCount())
        return;
    const QString kind = action.destType.toLower();
    const QRectF rect = action.rect;
    auto viewPoint = [&](QPointF physical) {
        const QPointF p = d->physicalPagePosToviewPagePos(page, physical);
        return QPoint(qRound(p.x()), qRound(p.y()));
    };
    if (kind == QLatin1String("xyz")) {
        // Zero (and anything not a number) leaves the zoom as it is.
        if (action.zoom > 0.0f)
            d->document->setScale(qBound(kMinZoom, action.zoom, kMaxZoom));
        gotoPage(page, viewPoint(rect.topLeft()));
    } else if (kind == QLatin1String("fit")) {
        gotoPage(page, QPoint(0, 0));
        changeZoomMode(3);
    } else if (kind == QLatin1String("fith")) {
        gotoPage(page, QPoint(0, int(d->physicalPagePosToviewPagePos(page, rect.topLeft()).y())));
        changeZoomMode(1);
    } else if (kind == QLatin1String("fitv")) {
        gotoPage(page, QPoint(int(d->physicalPagePosToviewPagePos(page, rect.topLeft()).x()), 0));
        changeZoomMode(2);
    } else if (kind == QLatin1String("fitr")) {
        // A region without area cannot be fitted: go to its corner instead.
        if (rect.width() <= 0 || rect.height() <= 0)
            gotoPage(page, viewPoint(rect.topLeft()));
        else
            adaptPageRegion(page, rect.topLeft(), rect.bottomRight());
    }
}

void MXDocViewScene::gotoBookmark(const QString &name)
{
    Q_D(MXDocViewScene);
    if (!d || !d->document)
        return;
    MXDocBookmarkManager *bookmarks = d->document->getBookMarkManager();
    gotoBookmark(bookmarks ? bookmarks->getBookmarkByName(name) : nullptr);
}

void MXDocViewScene::gotoBookmark(MXDocBookmark *mark)
{
    Q_D(MXDocViewScene);
    if (!d || !d->document || !mark)
        return;
    const int page = mark->pageNo();
    if (page < 1 || page > d->pageCount())
        return;
    const QString kind = mark->getType().toLower();
    // Positions are physical: converted after the zoom mode changed, at
    // the zoom the page will be shown at.
    auto viewPoint = [&]() {
        const QPointF p = d->physicalPagePosToviewPagePos(page, QPointF(mark->pagePos()));
        return QPoint(qRound(p.x()), qRound(p.y()));
    };
    if (kind.isEmpty()) {
        gotoPage(page, QPoint(0, 0));
    } else if (kind == QLatin1String("xyz")) {
        changeZoomMode(4);
        if (mark->pageZoom() > 0.0f)
            d->document->setScale(qBound(kMinZoom, mark->pageZoom(), kMaxZoom));
        gotoPage(page, viewPoint());
    } else if (kind == QLatin1String("fit")) {
        changeZoomMode(3);
        gotoPage(page, QPoint(0, 0));
    } else if (kind == QLatin1String("fith")) {
        changeZoomMode(1);
        gotoPage(page, viewPoint());
    } else if (kind == QLatin1String("fitv")) {
        changeZoomMode(2);
        gotoPage(page, viewPoint());
    } else if (kind == QLatin1String("fitr")) {
        adaptPageRegion(page, mark->pagePos(), mark->pageEndPos());
    }
}

void MXDocViewScene::openAddress(const QString &address)
{
    Q_D(MXDocViewScene);
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A document may name any scheme; only the web and mail are opened,
    // and only after the user saw the address.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")
                           && scheme != QLatin1String("mailto"))) {
        MXSHELL_INFO("MXDocViewScene::openAddress", QStringLiteral("refused address scheme: %1").arg(scheme));
        return;
    }
    if (!d->launcher)
        d->launcher = new MXDocViewLauncher;
    MXDocViewLauncher *launcher = d->launcher;
    if (launcher->confirmUrl(this, url) && d_ptr && d_ptr->launcher == launcher)
        launcher->openUrl(url);
}

bool MXDocViewScene::openActionFile(const QString &path)
{
    Q_D(MXDocViewScene);
    if (!d)
        return false;
    if (!d->launcher)
        d->launcher = new MXDocViewLauncher;
    // Only files the document's managers wrote into their own folder are
    // opened: a path the document names itself never reaches the opener.
    const QString folder = MXDocTempFiles::folder();
    const QString canonicalFolder = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(path);
    const QString canonical = path.isEmpty() ? QString() : file.canonicalFilePath();
    if (canonical.isEmpty() || canonicalFolder.isEmpty() || !file.isFile()
        || !canonical.startsWith(canonicalFolder + QLatin1Char('/')) || MXDocTempFiles::isDesktopEntry(canonical)) {
        if (!path.isEmpty())
            MXSHELL_INFO("MXDocViewScene::openActionFile",
                         QStringLiteral("refused a file outside the folder or a desktop entry"));
        d->launcher->fileFailed(this);
        return false;
    }
    MXDocViewLauncher *launcher = d->launcher;
    if (MXDocTempFiles::needsConfirmation(canonical)) {
        // The question runs an event loop: the view may lose its launcher
        // meanwhile.
        if (!launcher->confirmFile(this, file.fileName()) || !d_ptr || d_ptr->launcher != launcher)
            return false;
    }
    launcher->openFile(canonical);
    return true;
}

// A seal refused, or one that could not be read or checked: failure boxes,
// titled "错误" with the error picture, as the document window shows them.
void MXDocViewScene::onVeritySignatureFail(QString errMsg)
{
    MXMessageBox::information(this, QStringLiteral("错误"), errMsg, MXMessageBox::Ok, MXMessageBox::Error);
}

void MXDocViewScene::onAddSignatureFail(QString errMsg)
{
    MXMessageBox::information(this, QStringLiteral("错误"), errMsg, MXMessageBox::Ok, MXMessageBox::Error);
}

void MXDocViewScene::setLauncher(MXDocViewLauncher *launcher)
{
    Q_D(MXDocViewScene);
    if (!d) {
        delete launcher;
        return;
    }
    if (launcher == d->launcher)
        return;
    delete d->launcher;
    d->launcher = launcher;
}

void MXDocViewScene::initAction()
{
    Q_D(MXDocViewScene);
    if (!d || !d->document || d->actionsStarted)
        return;
    d->actionsStarted = true;
    if (MXDocActionManager *actions = d->document->getActionManager()) {
        for (const MXDocActionManager::ActionInfo &action : actions->getDocOpenAction()) {
            // Opening a document moves the view at most; anything that
            // starts a program or asks waits for a click.
            if (isNavigation(action))
                doAction(action);
            else
                MXSHELL_INFO("MXDocViewScene::initAction",
                             QStringLiteral("skipped open action of type %1").arg(action.type));
        }
    }
    connect(this, QOverload<int>::of(&MXDocViewScene::currentPageChanged), this, &MXDocViewScene::onPageNoChanged,
            Qt::UniqueConnection);
    onPageNoChanged();
}

void MXDocViewScene::onPageNoChanged()
{
    Q_D(MXDocViewScene);
    if (!d || !d->document || d->documentClosed)
        return;
    const int page = d->curPage;
    if (page < 1 || d->visitedPages.contains(page))
        return;
    d->visitedPages.append(page);
    MXDocActionManager *actions = d->document->getActionManager();
    if (!actions)
        return;
    for (const MXDocActionManager::ActionInfo &action : actions->getPageOpenAction(page)) {
        if (isNavigation(action))
            doAction(action);
        else
            MXSHELL_INFO("MXDocViewScene::onPageNoChanged",
                         QStringLiteral("skipped open action of type %1 on page %2").arg(action.type).arg(page));
    }
}

int MXDocViewScene::searchText(const QString &text, bool wholeWord, bool ignoreCase, bool backwards)
{
    Q_D(MXDocViewScene);
    if (!d || !d->document || d->documentClosed)
        return -1;
    MXDocTextManager *texts = d->document->getTextManager();
    if (!texts)
        return -1;
    const bool continued = text == d->lastSearchText && wholeWord == d->lastWholeWord
                           && ignoreCase == d->lastIgnoreCase;
    if (!continued)
        d->searchPageNo = qMax(1, firstPageNo());
    MXTextInfo *hit = texts->searchStart(text, d->searchPageNo, wholeWord, !ignoreCase, backwards);
    if (!hit)
        return continued ? 2 : 1;
    const int page = int(hit->pageNo);
    QRectF glyphs;
    for (const MXTextInfo *glyph = hit; glyph; glyph = glyph->next) {
        if (int(glyph->pageNo) == page)
            glyphs |= glyph->rect;
    }
    setHighLightText(hit, HighlightSearch);
    d->revealHit(page, glyphs);
    d->lastSearchText = text;
    d->lastWholeWord = wholeWord;
    d->lastIgnoreCase = ignoreCase;
    d->searchPageNo = page;
    return 0;
}

void MXDocViewScene::setSearchCover(QWidget *window)
{
    Q_D(MXDocViewScene);
    if (d)
        d->searchCover = window;
}

void MXDocViewScenePrivate::revealHit(int page, const QRectF &glyphs)
{
    const QRect pageRect = getPageArea(page);
    const QPointF a = physicalPagePosToviewPagePos(page, glyphs.topLeft());
    const QPointF b = physicalPagePosToviewPagePos(page, glyphs.bottomRight());
    // The hit in the view's content, as the scroll bars count.
    const QRect hit = QRectF(a, b).normalized().toAlignedRect().translated(pageRect.topLeft());
    const int vw = viewWidth();
    const int vh = viewHeight();
    // A glyph's box is about its em square: ascenders, accents and a
    // person's eye need room above it, never the very edge.
    const int margin = qMax(MXUtil_scalePixel(24), hit.height());
    int h = view->horizontalScrollBar()->value();
    if (hit.left() < h + margin || hit.right() > h + vw - margin)
        h = hit.left() - margin;
    int top = margin;
    if (searchCover && searchCover->isVisible()) {
        const QRect frame = searchCover->frameGeometry();
        const QRect cover(view->viewport()->mapFromGlobal(frame.topLeft()), frame.size());
        const QRect shown(hit.left() - h, top, hit.width(), hit.height());
        if (cover.intersects(shown.adjusted(-margin, -margin, margin, margin))) {
            // Below the cover when the hit fits there, else above it.
            if (cover.bottom() + 1 + margin + hit.height() + margin <= vh)
                top = cover.bottom() + 1 + margin;
            else if (cover.top() - margin - hit.height() >= 0)
                top = cover.top() - margin - hit.height();
        }
    }
    QPoint pos(h - pageRect.left(), hit.top() - top - pageRect.top());
    if (pos == QPoint(-1, -1)) // the page's start, for gotoPage
        pos.ry() = 0;
    gotoPage(page, pos);
    moveCoverOffHit(hit, margin);
}

void MXDocViewScenePrivate::moveCoverOffHit(const QRect &hit, int margin)
{
    if (!searchCover || !searchCover->isVisible())
        return;
    // The scroll bars stop at the document's ends: a hit near the first
    // page's top can stay where the cover stands, and then the cover moves.
    const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    QWidget *viewport = view->viewport();
    const QRect shown(viewport->mapToGlobal(hit.topLeft() - scroll), hit.size());
    const QRect cover = searchCover->frameGeometry();
    const QRect room = shown.adjusted(-margin, -margin, margin, margin);
    if (!cover.intersects(room))
        return;
    // It stays over the window it searches: below the hit, else above it,
    // else beside it, in line with where it was wherever it can.
    const QRect area = view->window()->frameGeometry();
    const auto fits = [&](const QRect &place) { return area.contains(place); };
    const QList<QPoint> places = {
        QPoint(cover.left(), room.bottom() + 1),
        QPoint(cover.left(), room.top() - cover.height()),
        QPoint(room.right() + 1, cover.top()),
        QPoint(room.left() - cover.width(), cover.top()),
    };
    for (const QPoint &place : places) {
        if (fits(QRect(place, cover.size()))) {
            searchCover->move(place);
            return;
        }
    }
}

void MXDocViewScene::setHighLightText(MXTextInfo *run, HighlightType type)
{
    Q_D(MXDocViewScene);
    if (!d) {
        MXTextInfo::freeChain(run);
        return;
    }
    d->textTool->setHighlightText(run, type);
}

MXTextInfo *MXDocViewScene::getHighLightText()
{
    Q_D(MXDocViewScene);
    return d ? d->textTool->getHighlightText() : nullptr;
}
