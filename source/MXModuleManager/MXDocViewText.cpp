#include "MXDocViewText.h"

#include "MXDocDefine.h"
#include "MXDocViewScene.h"

#include <QHash>
#include <QPainter>
#include <QScrollBar>

MXDocViewText::MXDocViewText(MXDocViewScene *view)
    : QObject(view), m_view(view)
{
}

MXDocViewText::~MXDocViewText()
{
    MXTextInfo::freeChain(m_highlight);
}

void MXDocViewText::mousePressEvent(QMouseEvent *) {}
void MXDocViewText::mouseMoveEvent(QMouseEvent *) {}
void MXDocViewText::mouseReleaseEvent(QMouseEvent *) {}
void MXDocViewText::mouseDoubleClickEvent(QMouseEvent *) {}
void MXDocViewText::wheelEvent(QWheelEvent *) {}

void MXDocViewText::paint(QPainter &painter)
{
    if (!m_highlight)
        return;
    const QPoint scroll(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
    const QRect screen(scroll, m_view->viewport()->size());
    // Whether each page met is on screen, asked once per page.
    QHash<qint64, QRect> visible;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 120, 215, 80));
    for (const MXTextInfo *node = m_highlight; node; node = node->next) {
        const int page = int(node->pageNo);
        auto it = visible.find(page);
        if (it == visible.end()) {
            const QRect area = m_view->getPageArea(page);
            it = visible.insert(page, area.intersects(screen) ? area : QRect());
        }
        if (it->isNull())
            continue;
        const QPointF a = m_view->physicalPagePosToviewPagePos(page, node->rect.topLeft());
        const QPointF b = m_view->physicalPagePosToviewPagePos(page, node->rect.bottomRight());
        painter.drawRect(QRectF(a, b).normalized().translated(it->topLeft() - scroll));
    }
    painter.restore();
}

void MXDocViewText::clear()
{
    setHighlightText(nullptr, HighlightNone);
}

MXTextInfo *MXDocViewText::getHighlightText() const
{
    return m_highlight;
}

void MXDocViewText::setHighlightText(MXTextInfo *run, HighlightType type)
{
    if (run == m_highlight && type == m_highlightType)
        return;
    if (run != m_highlight)
        MXTextInfo::freeChain(m_highlight);
    m_highlight = run;
    m_highlightType = run ? type : HighlightNone;
    m_view->viewport()->update();
}
