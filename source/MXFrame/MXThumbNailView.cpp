/*
 * Shows one list row per page with a small picture, and on the current page's row a frame for the
 * part the page view shows. buildRows() makes rows without pictures, itemIconUpdate() queues
 * renders for rows in view that lack one, and onThumbnailRendered() stores a result only while its
 * generation, scale and page area still match. Scrolling the page view moves the frame through
 * updateDisplayArea(), and dragging the frame scrolls the page view through moveDisplayArea().
 * Moving, deleting or inserting a page ends in a rebuild of the list.
 */
#include "MXThumbNailView.h"

#include "ListWidgetDelegate.h"
#include "MXDocViewRenderQueue.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFixedDocViewScene.h"
#include "MXFrame.h"
#include "MXListWidget.h"
#include "MXMenuStyle_p.h"
#include "MXMessageBox.h"
#include "MXNaviPanel.h"
#include "MXPageInsert.h"
#include "MXScale.h"

#include <QCursor>
#include <QLabel>
#include <QListWidgetItem>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// The comma expression runs registerView() while the program's static objects are set up; the
// constant itself just holds true.
const bool kThumbNailViewRegistered =
    (MXNaviPanel::registerView(1, [](MXDocViewScene *scene) { return new MXThumbNailView(scene); }), true);

// The part of the page in view, in thumbnail pixels from the picture's corner; a null rectangle
// means no frame.
const int kFrameRole = Qt::UserRole + 1;
// The page area a row's picture shows.
const int kPictureRole = Qt::UserRole + 2;

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

} // namespace

MXThumbNailView::MXThumbNailView(MXDocViewScene *scene, QWidget *parent)
    : MXPanelView(scene, parent)
{
    Q_UNUSED(kThumbNailViewRegistered);
    initCtrl();
    if (scene) {
        // Each scroll of the page view, in either direction, places the frame again.
        connect(scene->horizontalScrollBar(), &QScrollBar::valueChanged, this, &MXThumbNailView::updateDisplayArea);
        connect(scene->verticalScrollBar(), &QScrollBar::valueChanged, this, &MXThumbNailView::updateDisplayArea);
        // The current row follows the page view's current page.
        connect(scene, QOverload<int>::of(&MXDocViewScene::currentPageChanged), this,
                [this](int page) { onPageJump(page); });
    }
    m_jumpTimer.setInterval(20);
    m_jumpTimer.setSingleShot(true);
    connect(&m_jumpTimer, &QTimer::timeout, this, &MXThumbNailView::onDelayJumplTimeOut);
}

void MXThumbNailView::initCtrl()
{
    m_title = makeTitle(tr("缩略图"), 30);
    m_list = new MXListWidget(this);
    m_list->setIconSize(m_largest);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSpacing(MXUtil_scalePixel(0));
    m_list->setContentsMargins(12, 12, 12, 12);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUpdatesEnabled(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_list, &QListWidget::clicked, this, &MXThumbNailView::onPageClicked);
    connect(m_list, &MXListWidget::viewItemsUpdated, this, &MXThumbNailView::itemIconUpdate);
    // With another kind of delegate the list still works, but dragging the frame does not scroll
    // the page view.
    if (auto *delegate = qobject_cast<ListWidgetDelegate *>(m_list->itemDelegate()))
        connect(delegate, &ListWidgetDelegate::moveItem, this, &MXThumbNailView::moveDisplayArea);
    connect(m_list, &QWidget::customContextMenuRequested, this, &MXThumbNailView::onCustomContextMenuRequested);
}

MXListWidget *MXThumbNailView::list() const
{
    return m_list;
}

int MXThumbNailView::framedPage() const
{
    return m_framedPage;
}

MXThumbNailView::Stats MXThumbNailView::stats() const
{
    return m_stats;
}

void MXThumbNailView::resetStats()
{
    m_stats = Stats();
}

// The smaller of the two ratios makes the whole page fit the thumbnail box with its proportions
// kept: a page twice as wide and three times as high as the box gets 1/3.
float MXThumbNailView::firstPageScale(double width, double height)
{
    // A page without size would divide by zero.
    if (width < 1 || height < 1)
        return 0.15f;
    return std::min(float(ThumbWidth / width), float(ThumbHeight / height));
}

// Pages share page 1's scale, so smaller ones also look smaller, and only a page that would
// overflow the box is shrunk further. With a first scale of 0.2, a page that fits at 0.5 keeps
// 0.2, and one that fits at 0.1 gets 0.1.
float MXThumbNailView::pageScale(float firstScale, double width, double height)
{
    // A page far larger than page 1 would make a huge picture at page 1's
    // scale; a crafted file could exhaust memory with it.
    if (width < 1 || height < 1)
        return firstScale;
    return std::min(firstScale, std::min(float(ThumbWidth / width), float(ThumbHeight / height)));
}

// Gives the page's size at zoom 1 by dividing its area in the page view by the current zoom: 1200
// pixels at zoom 2 give 600. The page is checked against the rows of the list, so the rows must be
// built first. On false the two outputs are left untouched.
bool MXThumbNailView::sizeAtOne(int page, double *width, double *height) const
{
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    const float zoom = doc ? doc->getScale() : 0.0f;
    if (!view || !(zoom > 0) || page < 1 || page > m_list->count())
        return false;
    const QRect area = view->getPageArea(page);
    *width = roundHalfUp(double(area.width()) / zoom);
    *height = roundHalfUp(double(area.height()) / zoom);
    return true;
}

float MXThumbNailView::scaleOf(int page) const
{
    // The page view learns a page's size when the page is first loaded:
    // the scale follows what it knows now.
    double w = 0, h = 0;
    // 0 means no scale is known: itemIconUpdate() then skips the page, and the frame is neither
    // placed nor dragged.
    return sizeAtOne(page, &w, &h) ? pageScale(m_scale, w, h) : 0.0f;
}

void MXThumbNailView::onUpdateContent()
{
    updateDocPtr();
    m_list->onViewPortActive();
}

void MXThumbNailView::buildRows()
{
    MXDocument *doc = document();
    m_list->clear();
    m_list->m_itemSizes.clear();
    // Renders still on their way belong to the rows just cleared; the new number makes
    // onThumbnailRendered() drop them.
    ++m_generation;
    if (!doc)
        return;
    const int count = doc->getPageCount();
    const int rowWidth = width() - MXUtil_scalePixel(24);
    for (int i = 1; i <= count; ++i) {
        // The text is the page number, counted from 1, and itemIconUpdate() reads the page back
        // from it. The row is one less.
        auto *item = new QListWidgetItem(QString::number(i));
        item->setIcon(QIcon());
        item->setTextAlignment(Qt::AlignHCenter);
        m_list->m_itemSizes.insert(i - 1, QSize(ThumbWidth, ThumbHeight));
        item->setSizeHint(QSize(rowWidth, ThumbHeight + MXUtil_scalePixel(26)));
        m_list->insertItem(i - 1, item);
    }
    m_list->setIconSize(QSize(ThumbWidth, ThumbHeight));
}

// Must run after buildRows(), because sizeAtOne() refuses a page that has no row yet. Without a
// size for page 1 the zeros lead firstPageScale() to its fallback of 0.15.
void MXThumbNailView::computeScales()
{
    double w = 0, h = 0;
    if (!sizeAtOne(1, &w, &h))
        w = h = 0;
    m_scale = firstPageScale(w, h);
}

void MXThumbNailView::updateDocPtr()
{
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    m_list->clear();
    if (!view || !doc)
        return;
    buildRows();
    computeScales();
    // This method runs again at every onUpdateContent(); unique connections keep one signal from
    // calling its slot several times.
    connect(doc, &MXDocument::scaleChanged, this, &MXThumbNailView::updateDisplayArea, Qt::UniqueConnection);
    connect(doc, &MXDocument::rotateChanged, this, &MXThumbNailView::updateLayout, Qt::UniqueConnection);
    // Connected after the page view: it has the page's size by then.
    connect(doc, &MXDocument::pageLoaded, this, &MXThumbNailView::onPageLoaded, Qt::UniqueConnection);
    if (MXDocViewRenderQueue *queue = view->renderQueue())
        connect(queue, &MXDocViewRenderQueue::blockRendered, this, &MXThumbNailView::onThumbnailRendered,
                Qt::UniqueConnection);
    updateDisplayArea();
}

void MXThumbNailView::updateLayout()
{
    if (!scene() || !document())
        return;
    // m_largest only grows as pictures arrive, so it is set to the plain box again before the
    // turned pages are drawn.
    m_largest = QSize(ThumbWidth, ThumbHeight);
    buildRows();
    // A turned page must still fit its box.
    computeScales();
    updateDisplayArea();
    m_list->onViewPortActive();
}

void MXThumbNailView::onPageLoaded(int page)
{
    if (!scene() || !document())
        return;
    // Page 1 sets the scale for the other pages as well, so a change in it makes the pictures in
    // view out of date, not just its own.
    if (page == 1) {
        const float before = m_scale;
        computeScales();
        if (m_scale != before) {
            updateView();
            return;
        }
    }
    // A picture made while the page's size was still a guess.
    QListWidgetItem *item = m_list->item(page - 1);
    // Compares the page area stored with the picture against the one known now; a row without a
    // picture needs nothing here.
    if (item && !item->icon().isNull() && item->data(kPictureRole).toRectF() != physicalPageRect(page)) {
        item->setIcon(QIcon());
        itemIconUpdate();
    }
}

void MXThumbNailView::updateView()
{
    // Results still on their way show the old pictures: a new generation.
    ++m_generation;
    for (QListWidgetItem *item : m_list->getVItems())
        item->setIcon(QIcon());
    itemIconUpdate();
}

// Converts two opposite corners of the page from view to physical coordinates. The conversion can
// swap left with right or top with bottom, and normalized() puts them back in order. Needs a
// scene, which is not tested here.
QRectF MXThumbNailView::physicalPageRect(int page) const
{
    MXDocViewScene *view = scene();
    const QRect area = view->getPageArea(page);
    const QPointF a = view->viewPagePosTophysicalPagePos(page, QPointF(0, 0));
    const QPointF b = view->viewPagePosTophysicalPagePos(page, QPointF(area.width(), area.height()));
    return QRectF(a, b).normalized();
}

void MXThumbNailView::itemIconUpdate()
{
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    MXDocViewRenderQueue *queue = view ? view->renderQueue() : nullptr;
    if (!doc || !queue)
        return;
    // The waiting list becomes the rows in view without a picture: rows
    // that left the view are never drawn.
    QVector<MXDocViewRenderJob> jobs;
    for (QListWidgetItem *item : m_list->getVItems()) {
        // A row that has its picture is not drawn again; to get a new one its icon must be cleared
        // first, as updateView() does.
        if (!item->icon().isNull())
            continue;
        // Text that is no number gives 0 and is skipped by the next test.
        const int page = int(item->text().toLong(nullptr, 10));
        if (page < 1 || scaleOf(page) <= 0)
            continue;
        MXDocViewRenderJob job;
        job.page = page;
        job.block = 0;
        job.physicalRect = physicalPageRect(page);
        job.zoom = scaleOf(page);
        job.rotate = doc->getRotate();
        // The scale, page area and generation travel with the job, so that onThumbnailRendered()
        // can tell whether the result still fits.
        job.generation = m_generation;
        job.thumbnail = true;
        // The queue is drawing this very job already; asking again would draw the same picture
        // twice.
        if (queue->isInFlight(job))
            continue;
        jobs.append(job);
    }
    // Handed over even when empty, so that jobs waiting for rows no longer in view go away.
    queue->replaceThumbnailJobs(jobs);
    m_stats.queued += jobs.size();
}

void MXThumbNailView::onThumbnailRendered(const MXDocViewRenderJob &job, const QImage &image)
{
    // The same queue draws the page view's own blocks, and its signal announces them here too.
    if (!job.thumbnail)
        return;
    QListWidgetItem *item = m_list->item(job.page - 1);
    // Outdated results are dropped: the rows were rebuilt or the pictures reset since the request,
    // the page has no row any more, or its row has left the view.
    if (job.generation != m_generation || !item || !m_list->getVItems().contains(item)) {
        ++m_stats.dropped;
        return;
    }
    // Drawn before the page view knew the page's real size (it learnt it
    // from this very render): drawn again.
    if (job.zoom != scaleOf(job.page) || job.physicalRect != physicalPageRect(job.page)) {
        ++m_stats.dropped;
        // Asked for from the event loop, after this handler has returned, and with the scale and
        // area known by then.
        QTimer::singleShot(0, this, &MXThumbNailView::itemIconUpdate);
        return;
    }
    // A picture stopped from outside (another window of the document went
    // while it was drawn) is asked for again at once; another page without
    // a picture at the next announcement.
    if (job.stopped && item->icon().isNull()) {
        QTimer::singleShot(0, this, &MXThumbNailView::itemIconUpdate);
        return;
    }
    // A failed render leaves the row empty, and a picture that is already there is kept.
    if (image.isNull() || !item->icon().isNull())
        return;
    // Width and height grow separately: a largest size of 150 by 200 and a picture of 160 by 180
    // give 160 by 200.
    m_largest = m_largest.expandedTo(image.size());
    const QSize rowSize(width() - MXUtil_scalePixel(24), m_largest.height() + MXUtil_scalePixel(26));
    // A row that changes height (the list sizes rows by their pictures)
    // moves the rows after it: rows pulled into view, or pushed out, are
    // found again once the list has settled.
    const bool resized = job.page - 1 < m_list->m_itemSizes.size() && m_list->m_itemSizes.at(job.page - 1) != image.size();
    // Must be tested before the new sizes are stored below; afterwards the old and new values
    // would be equal and no recheck would follow.
    if (resized || item->sizeHint() != rowSize || m_list->iconSize() != m_largest)
        recheckShownRows();
    if (job.page - 1 < m_list->m_itemSizes.size())
        m_list->m_itemSizes[job.page - 1] = image.size();
    item->setSizeHint(rowSize);
    m_list->setIconSize(m_largest);
    item->setIcon(QIcon(QPixmap::fromImage(image)));
    // Lets onPageLoaded() find out later that the picture was made for a different page area.
    item->setData(kPictureRole, job.physicalRect);
    ++m_stats.stored;
    m_stats.peakIcons = std::max(m_stats.peakIcons, iconsHeld());
}

// Several pictures arriving in a row lead to one new layout: while a recheck is pending, further
// calls return at once.
void MXThumbNailView::recheckShownRows()
{
    if (m_recheckPending)
        return;
    m_recheckPending = true;
    QTimer::singleShot(0, this, [this]() {
        // Cleared before the layout, so that a size change during it can ask for another recheck.
        m_recheckPending = false;
        // The list lays rows out again only when told: new row heights
        // are not where the rows are until then.
        m_list->doItemsLayout();
        m_list->onViewPortActive();
    });
}

int MXThumbNailView::iconsHeld() const
{
    int held = 0;
    for (int row = 0; row < m_list->count(); ++row)
        held += m_list->item(row)->icon().isNull() ? 0 : 1;
    return held;
}

// Turns the visible part of the current page into thumbnail pixels: dividing by the zoom gives the
// size at zoom 1, and the thumbnail's scale shrinks that. At zoom 2 and scale 0.2 a left edge of
// 300 becomes 30. Fractions are cut off.
void MXThumbNailView::updateDisplayArea()
{
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    if (!view || !doc)
        return;
    const int page = view->curPageNo();
    const QRect shown = view->displayArea(page);
    const float s = scaleOf(page);
    const float z = doc->getScale();
    // Without a scale the frame cannot be placed: it stays as it is.
    if (!(s > 0) || !(z > 0))
        return;
    const int x = int((shown.left() * s) / z);
    const int y = int((shown.top() * s) / z);
    const int w = int((shown.width() * s) / z);
    const int h = int((shown.height() * s) / z);
    if (w < 1 || h < 1)
        return;
    QListWidgetItem *item = m_list->item(page - 1);
    if (!item)
        return;
    // A QRect made from two points includes the second one, hence the -1: x 10 and width 30 end at
    // 39.
    item->setData(kFrameRole, QRect(QPoint(x, y), QPoint(x + w - 1, y + h - 1)));
    if (m_framedPage != 0 && m_framedPage != page) {
        QListWidgetItem *old = m_list->item(m_framedPage - 1);
        if (!old)
            return;
        // A null rectangle takes the frame off the previous page's row.
        old->setData(kFrameRole, QRect());
    }
    m_framedPage = page;
}

// The way back from updateDisplayArea(): a drag in thumbnail pixels is multiplied by zoom over
// scale. At zoom 2 and scale 0.2 the factor is 10, so a drag of 3 scrolls by 30. While no page is
// framed the scale is 0 and nothing moves.
void MXThumbNailView::moveDisplayArea(QPoint deltaPos)
{
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    const float s = scaleOf(m_framedPage);
    if (!view || !doc || !(s > 0))
        return;
    const double r = double(doc->getScale()) / s;
    const int dx = roundHalfUp(deltaPos.x() * r);
    const int dy = roundHalfUp(deltaPos.y() * r);
    const QRect shown = view->displayArea(m_framedPage);
    const QRect page = view->getPageArea(m_framedPage);
    // Keeps the visible part on the page: with a page 1000 wide and 400 of it shown, left stays
    // between 0 and 600. The outer max() wins, so the result is not negative even if the page is
    // narrower than the shown part.
    const int left = std::max(0, std::min(shown.left() + dx, page.width() - shown.width()));
    const int top = std::max(0, std::min(shown.top() + dy, page.height() - shown.height()));
    QScrollBar *vertical = view->verticalScrollBar();
    QScrollBar *horizontal = view->horizontalScrollBar();
    // The targets are worked out before either bar moves, because a moved bar runs
    // updateDisplayArea(), which can change m_framedPage. That same call makes the frame follow
    // the drag.
    vertical->setValue(vertical->value() + top - shown.top());
    horizontal->setValue(horizontal->value() + left - shown.left());
}

// Limits how often the list follows the page view. The first jump acts at once and starts the 20
// ms timer; later ones only replace m_pendingPage until it ends. Jumps to pages 3, 4 and 5 within
// that time select page 3 and then page 5. Pages below 1 are ignored.
void MXThumbNailView::onPageJump(long page, QPointF)
{
    if (page < 1)
        return;
    m_pendingPage = int(page);
    if (m_jumpTimer.isActive())
        return;
    m_jumpTimer.start();
    m_list->setCurrentRow(int(page) - 1);
    updateDisplayArea();
}

void MXThumbNailView::onDelayJumplTimeOut()
{
    // The single-shot timer is no longer active here, so this call goes through and starts it
    // again. The stop() after it ends that run; otherwise the timeouts would go on every 20 ms.
    onPageJump(m_pendingPage);
    m_jumpTimer.stop();
}

void MXThumbNailView::cancelMove()
{
    // A source row of -1 means that no move is armed; the cursor set by armMove() goes with it.
    m_list->setMoveRowSrc(-1);
    m_list->unsetCursor();
}

// A click means one of two things: without an armed move it goes to the page, unless that page is
// framed already, and with one it drops the page at the list's destination row.
void MXThumbNailView::onPageClicked(const QModelIndex &index)
{
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    const int src = m_list->moveRowSrc();
    if (src == -1) {
        if (view && index.row() + 1 != m_framedPage)
            view->gotoPage(index.row() + 1, QPoint(-1, -1));
        return;
    }
    if (!view || !doc)
        return;
    // Rows count from 0 and pages from 1, and a move upwards adds one to the destination: source
    // row 4 with destination 1 calls movePage(5, 2), while source row 1 with destination 4 calls
    // movePage(2, 4).
    const int dest = m_list->moveRowDest();
    if (dest == -1) {
        // No destination: nothing is moved, and the selection, which the click may have changed,
        // returns to the page view's page.
        m_list->setCurrentRow(view->curPageNo() - 1);
    } else if (doc->movePage(src + 1, dest + (dest < src ? 1 : 0))) {
        afterPageEdit();
    }
    // The click ends the move whether or not the document accepted it.
    cancelMove();
}

// Returns true after telling the user that editing is not allowed. Callers test it last, so the
// message appears only when nothing else already stands in the way of the edit.
bool MXThumbNailView::editRefused()
{
    if (editAllowed())
        return false;
    MXMessageBox::information(this, tr("提示"), tr("当前文档不允许编辑"), MXMessageBox::Ok, MXMessageBox::Information);
    return true;
}

void MXThumbNailView::afterPageEdit()
{
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    if (!view || !doc)
        return;
    // The page view is laid out anew first, because rebuilding the list reads page areas and the
    // current page from it.
    view->reset();
    onUpdateContent();
    doc->changeDocStatus(true);
    auto *fixed = qobject_cast<MXFixedDocViewScene *>(view);
    MXFrame *frame = fixed ? fixed->getMainFrame() : nullptr;
    if (MXFixedChildFrame *window = frame ? frame->activeMdiChild() : nullptr)
        window->updateRibbons(8);
    // The rebuilt list has lost its selection; this selects the current page again.
    onPageJump(view->curPageNo());
}

// The actions hold the row number by value, so the menu is valid only for the list as it is now.
// The caller deletes the menu.
QMenu *MXThumbNailView::buildMenu(int row)
{
    auto *menu = new QMenu(this);
    menu->setStyleSheet(mxContextMenuStyle(20));
    QAction *blank = menu->addAction(tr("插入空白页"));
    QAction *file = menu->addAction(tr("插入文件"));
    connect(blank, &QAction::triggered, this, [this, row]() { insertAt(row, false); });
    connect(file, &QAction::triggered, this, [this, row]() { insertAt(row, true); });
    QAction *move = menu->addAction(tr("移动页"));
    QAction *remove = menu->addAction(tr("删除页"));
    // The only page can be neither moved nor deleted; armMove() and deletePageAt() check this
    // again themselves.
    const bool several = m_list->count() > 1;
    move->setEnabled(several);
    remove->setEnabled(several);
    connect(move, &QAction::triggered, this, [this, row]() { armMove(row); });
    connect(remove, &QAction::triggered, this, [this, row]() { deletePageAt(row); });
    return menu;
}

void MXThumbNailView::onCustomContextMenuRequested(QPoint pos)
{
    if (!scene() || !document())
        return;
    // While a move is armed, a right click calls it off instead of opening the menu.
    if (m_list->moveRowSrc() != -1) {
        cancelMove();
        return;
    }
    const QModelIndex index = m_list->indexAt(pos);
    if (!index.isValid())
        return;
    QMenu *menu = buildMenu(index.row());
    // exec() returns once the menu is closed, and a chosen action has run by then, so the menu can
    // be deleted right after it. Left to its parent, each menu would stay until this view goes.
    menu->exec(m_list->viewport()->mapToGlobal(pos));
    delete menu;
}

// Returns true only if the page was really deleted; a bad row, a single page, a refused edit, the
// answer No and a failure in the document all give false. Row 0 is page 1.
bool MXThumbNailView::deletePageAt(int row)
{
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    if (!view || !doc || row < 0 || row >= m_list->count() || m_list->count() < 2 || editRefused())
        return false;
    const QString text = tr("是否要删除页面 - ") + tr("第%1页").arg(row + 1) + QStringLiteral("?");
    if (MXMessageBox::information(this, tr("提示"), text, MXMessageBox::Yes | MXMessageBox::No,
                                  MXMessageBox::Information)
        != MXMessageBox::Yes)
        return false;
    if (!doc->deletePage(row + 1))
        return false;
    afterPageEdit();
    return true;
}

bool MXThumbNailView::insertAt(int row, bool fromFile)
{
    // Inserting needs the main frame, which only a fixed-layout page view provides; with another
    // kind of scene the result is false.
    auto *view = qobject_cast<MXFixedDocViewScene *>(scene());
    MXFrame *frame = view ? view->getMainFrame() : nullptr;
    if (!frame || !document() || row < 0 || row >= m_list->count() || editRefused())
        return false;
    const bool inserted = fromFile ? MXPageInsert::insertFromFile(frame, row + 1)
                                   : MXPageInsert::insertBlankPage(frame, row + 1);
    // The insertion step already re-laid the view out, marked the document
    // and refreshed the page controls: only the list is left.
    if (inserted) {
        onUpdateContent();
        onPageJump(scene()->curPageNo());
    }
    return inserted;
}

// Only prepares the move: it records the source row, and the next click, handled in
// onPageClicked(), carries it out or ends it.
bool MXThumbNailView::armMove(int row)
{
    QListWidgetItem *item = m_list->item(row);
    if (!scene() || !document() || !item || m_list->count() < 2 || editRefused())
        return false;
    const QSize size = item->sizeHint();
    QPixmap picture = item->icon().pixmap(size, QIcon::Normal, QIcon::Off);
    // The page's picture becomes the cursor, and the hot spot -1, -1 puts the pointer at its
    // centre. A row without a picture keeps the usual cursor, but the move is armed all the same.
    if (!picture.isNull())
        m_list->setCursor(QCursor(picture, -1, -1));
    m_list->setMoveRowSrc(row);
    return true;
}

void MXThumbNailView::resizeEvent(QResizeEvent *event)
{
    m_title->move(MXUtil_scalePixel(2), MXUtil_scalePixel(9));
    if (document()) {
        // Row widths are fixed by their size hints, so they must be set again for the new panel
        // width.
        const QSize hint(width() - MXUtil_scalePixel(24), ThumbHeight + MXUtil_scalePixel(26));
        for (int row = 0; row < m_list->count(); ++row)
            m_list->item(row)->setSizeHint(hint);
    }
    // A panel smaller than the margins would give a negative size; qMax() stops at 0.
    m_list->resize(qMax(0, width() - MXUtil_scalePixel(24)), qMax(0, height() - MXUtil_scalePixel(30)));
    m_list->move(MXUtil_scalePixel(2), MXUtil_scalePixel(30));
    MXPanelView::resizeEvent(event);
}
