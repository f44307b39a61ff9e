/*
 * Turns mouse drags on the page view into a highlighted run of glyphs, and paints, copies or drops
 * that run. A left press fixes the start point, each move over a page asks the document's text
 * manager for the run between the two points, and the release ends the drag. Whichever way a run
 * arrives, it goes through replaceChain, which owns the linked glyph chain and marks the merged
 * line rectangles stale. Painting rebuilds those rectangles on demand, so a change costs no merge
 * until something asks for them.
 */
#include "MXDocViewText.h"

#include "MXDocDefine.h"
#include "MXDocTextManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXScale.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QHash>
#include <QPair>

#include <algorithm>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// Alpha 100 of 255 lets the glyphs under the highlight show through.
const QColor kHighlightColor(65, 200, 250, 100);

} // namespace

MXDocViewText::MXDocViewText(MXDocViewScene *view)
    : QObject(view), m_view(view)
{
}

MXDocViewText::~MXDocViewText()
{
    MXTextInfo::freeChain(m_highlight);
}

void MXDocViewText::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    // Any other button leaves the highlight alone, so the menu can still offer to copy it.
    if (event->button() != Qt::LeftButton) {
        createTextMenu(pos);
        return;
    }
    // A left click without a drag therefore just removes the highlight.
    clear();
    m_selecting = false;
    m_startPage = m_view->getPageNoByPos(pos);
    // A press off the pages leaves m_selecting false, and the moves that follow are ignored.
    if (m_startPage < 1)
        return;
    // Kept relative to the page rather than the viewport, so scrolling during the drag does not
    // shift the start.
    m_startPoint = m_view->clientViewPosToviewPagePos(m_startPage, QPointF(pos)).toPoint();
    m_highlightType = HighlightSelection;
    m_selecting = true;
}

void MXDocViewText::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !m_view->getDoc())
        return;
    const int page = m_view->getPageNoByPos(event->pos());
    // Between pages the last end point stands, and the highlight with it.
    if (page < 1)
        return;
    m_endPage = page;
    m_endPoint = m_view->clientViewPosToviewPagePos(page, QPointF(event->pos())).toPoint();
    updateHighlight();
}

void MXDocViewText::mouseReleaseEvent(QMouseEvent *)
{
    m_selecting = false;
}

void MXDocViewText::mouseDoubleClickEvent(QMouseEvent *) {}
void MXDocViewText::wheelEvent(QWheelEvent *) {}

void MXDocViewText::updateHighlight()
{
    MXDocument *doc = m_view->getDoc();
    MXDocTextManager *texts = doc ? doc->getTextManager() : nullptr;
    if (!texts)
        return;
    // The points are held in page view coordinates, while the text manager is asked in page units,
    // rounded to whole numbers.
    auto physical = [this](int page, QPoint point) {
        const QPointF p = m_view->viewPagePosTophysicalPagePos(page, QPointF(point));
        return QPoint(qRound(p.x()), qRound(p.y()));
    };
    MXTextInfo *run = texts->getText(m_startPage, physical(m_startPage, m_startPoint), m_endPage,
                                     physical(m_endPage, m_endPoint));
    // The chain belongs to the tool from here on; the one from the previous move is freed.
    replaceChain(run, HighlightSelection);
    // Still selecting even while nothing lies between the two points.
    m_highlightType = HighlightSelection;
    m_view->viewport()->update();
}

void MXDocViewText::mergeTextPos(const MXTextInfo *chain, QVector<textPosInfo> &lines)
{
    // Glyphs share a line when their page and rounded top are equal: tops of 20.3 and 20.4 both
    // give 20, but 20.6 gives 21 and starts another line.
    QHash<QPair<qint64, int>, int> index;
    // Lines already in the list take part in the merge; where two have the same key, the first one
    // receives the glyphs.
    for (int i = 0; i < lines.size(); ++i) {
        const QPair<qint64, int> key(lines.at(i).pageNo, lines.at(i).rect.top());
        if (!index.contains(key))
            index.insert(key, i);
    }
    for (const MXTextInfo *glyph = chain; glyph; glyph = glyph->next) {
        const QRectF &r = glyph->rect;
        textPosInfo record;
        // Built from two corners, so right() and bottom() are the rounded edges themselves: x 10.2
        // with width 5 gives left 10 and right 15.
        record.rect = QRect(QPoint(qRound(r.x()), qRound(r.y())),
                            QPoint(qRound(r.x() + r.width()), qRound(r.y() + r.height())));
        record.pageNo = glyph->pageNo;
        const QPair<qint64, int> key(record.pageNo, record.rect.top());
        const auto found = index.constFind(key);
        if (found == index.constEnd()) {
            index.insert(key, lines.size());
            lines.append(record);
            continue;
        }
        QRect &line = lines[*found].rect;
        // Left and right only widen, while the bottom is taken from the latest glyph. Merging
        // (10,20)-(15,28) with (15,20)-(21,30) gives (10,20)-(21,30).
        line.setLeft(std::min(line.left(), record.rect.left()));
        line.setRight(std::max(line.right(), record.rect.right()));
        line.setBottom(record.rect.bottom());
    }
}

const QVector<textPosInfo> &MXDocViewText::highlightLines()
{
    // The reference returned stays current only until the chain is replaced, which empties the
    // list.
    if (!m_linesValid) {
        m_lines.clear();
        if (m_highlight) {
            mergeTextPos(m_highlight, m_lines);
            ++m_merges;
        }
        m_linesValid = true;
    }
    return m_lines;
}

void MXDocViewText::paint(QPainter &painter)
{
    if (!m_highlight)
        return;
    const QVector<textPosInfo> &lines = highlightLines();
    const QPoint scroll(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
    // The visible part in content coordinates, the same ones getPageArea uses.
    const QRect screen(scroll, m_view->viewport()->size());
    // Only pages on screen are painted; each page is asked once.
    QHash<qint64, QRect> visible;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kHighlightColor);
    for (const textPosInfo &line : lines) {
        auto it = visible.find(line.pageNo);
        if (it == visible.end()) {
            const QRect area = m_view->getPageArea(int(line.pageNo));
            // A null rectangle records a page that is off screen, so its other lines are skipped
            // without asking again.
            it = visible.insert(line.pageNo, area.intersects(screen) ? area : QRect());
        }
        if (it->isNull())
            continue;
        const int page = int(line.pageNo);
        const QPointF a = m_view->physicalPagePosToviewPagePos(page, QPointF(line.rect.left(), line.rect.top()));
        const QPointF b = m_view->physicalPagePosToviewPagePos(page, QPointF(line.rect.right(), line.rect.bottom()));
        // On a turned page the converted corners can swap sides, hence normalized(). The shift
        // goes from page to viewport: a page at (20,1000) with scroll (0,900) moves its lines by
        // (20,100).
        painter.drawRect(QRectF(a, b).normalized().translated(it->topLeft() - scroll));
    }
    painter.restore();
}

void MXDocViewText::clear()
{
    replaceChain(nullptr, HighlightNone);
    m_view->viewport()->update();
}

MXTextInfo *MXDocViewText::getHighlightText() const
{
    return m_highlight;
}

void MXDocViewText::replaceChain(MXTextInfo *run, HighlightType type)
{
    // Handing back the chain already held must not free it. Its merged lines are kept too, so a
    // chain altered in place would still paint its old rectangles.
    if (run != m_highlight) {
        MXTextInfo::freeChain(m_highlight);
        m_highlight = run;
        m_linesValid = false;
        m_lines.clear();
    }
    m_highlightType = run ? type : HighlightNone;
}

void MXDocViewText::setHighlightText(MXTextInfo *run, HighlightType type)
{
    // Ends a drag in progress, or the next mouse move would replace the run just set.
    m_selecting = false;
    replaceChain(run, type);
    m_view->viewport()->update();
}

void MXDocViewText::createTextMenu(const QPoint &pos)
{
    // Stored before the menu opens, because selecting the current page looks up the page at this
    // point.
    m_menuPos = pos;
    QMenu menu(m_view);
    menu.setStyleSheet(
        QStringLiteral("QMenu{background-color: rgb(245, 245, 245);border: 1px solid rgb(125, 125, 125);"
                       "border-radius:3px;padding:3px 3px;}"
                       "QMenu::item {height:%1px;color:#000000;padding-left:%2px;padding-right:%3px;}"
                       "QMenu::item:selected:enabled{color:#000000;background-color:#568FFF;}"
                       "QMenu::item:!enabled{color:grey;background-color:#E6E6E6;}")
            .arg(MXUtil_scalePixel(30))
            .arg(MXUtil_scalePixel(20))
            .arg(MXUtil_scalePixel(0)));
    if (m_highlight)
        connect(menu.addAction(QStringLiteral("复制")), &QAction::triggered, this,
                &MXDocViewText::onCopyTextMenuEvent);
    connect(menu.addAction(QStringLiteral("选择当前页")), &QAction::triggered, this,
            &MXDocViewText::onSelectCurPageMenuEvent);
    connect(menu.addAction(QStringLiteral("选择所有页")), &QAction::triggered, this,
            &MXDocViewText::onSelectAllPageMenuEvent);
    connect(menu.addAction(QStringLiteral("取消选择")), &QAction::triggered, this,
            &MXDocViewText::onCancelSelectMenuEvent);
    // Blocks until the menu closes; the chosen slot runs before this returns, while the menu on
    // the stack still exists.
    menu.exec(m_view->viewport()->mapToGlobal(pos));
}

void MXDocViewText::onCopyTextMenuEvent()
{
    // Code points, not 16-bit cuts: text beyond the basic plane survives.
    const QString text = MXTextInfo::text(m_highlight);
    // With no text to copy, the clipboard keeps what it had.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void MXDocViewText::onSelectCurPageMenuEvent()
{
    MXDocument *doc = m_view->getDoc();
    MXDocTextManager *texts = doc ? doc->getTextManager() : nullptr;
    if (!texts)
        return;
    // The old highlight goes even when the point turns out to lie on no page.
    clear();
    // The page under the press that opened the menu.
    const int page = m_view->getPageNoByPos(m_menuPos);
    if (page >= 1)
        replaceChain(texts->getText(page), HighlightSelection);
    m_view->viewport()->update();
}

void MXDocViewText::onSelectAllPageMenuEvent()
{
    MXDocument *doc = m_view->getDoc();
    MXDocTextManager *texts = doc ? doc->getTextManager() : nullptr;
    if (!texts)
        return;
    clear();
    // The chain can span the whole document, but paint converts only the lines of pages on screen.
    replaceChain(texts->getAllText(), HighlightSelection);
    m_view->viewport()->update();
}

void MXDocViewText::onCancelSelectMenuEvent()
{
    clear();
}
