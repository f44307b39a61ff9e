/*
 * Keeps the five points of one callout, fits the text editor to the zoom whenever they are set,
 * and strokes the lines in red with the caller's painter. setScale() just stores the factor, so it
 * has to run before setNoteBoxLinePos() for the editor to get the new size.
 */
#include "MXNoteBoxCtrl.h"

#include "MXScale.h"
#include "MXTextEditCtrl.h"

#include <QPainter>
#include <QPen>

MXNoteBoxCtrl::MXNoteBoxCtrl(MXTextEditCtrl *editor)
    : QObject(nullptr), m_editor(editor)
{
    if (m_editor)
        m_editor->setWindowModality(Qt::NonModal);
}

MXNoteBoxCtrl::~MXNoteBoxCtrl() = default;

void MXNoteBoxCtrl::setNoteBoxLinePos(QPoint p0, QPoint p1, QPoint p2, QPoint p3, QPoint p4)
{
    m_points[0] = p0;
    m_points[1] = p1;
    m_points[2] = p2;
    m_points[3] = p3;
    m_points[4] = p4;
    if (m_editor) {
        // The box is 146 x 50 page pixels, at the page's zoom.
        const int w = int(float(MXUtil_scalePixel(146)) * m_scale);
        // The casts drop fractions: if MXUtil_scalePixel() returns 50 unchanged, zoom 1.25 gives
        // 62.5 and so 62.
        const int h = int(float(MXUtil_scalePixel(50)) * m_scale);
        m_editor->setTextEditSize(w, h);
    }
}

void MXNoteBoxCtrl::paintEvent(QPainter &painter)
{
    // A callout not placed yet has its points at the origin.
    if (m_points[0].x() == 0 && m_points[1].x() == 0)
        return;
    // Gives the page view its own pen and render hints back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QBrush(Qt::red), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(m_points[0], m_points[1]);
    painter.drawLine(m_points[1], m_points[2]);
    painter.drawLine(m_points[0], m_points[3]);
    painter.drawLine(m_points[0], m_points[4]);
    painter.restore();
}

void MXNoteBoxCtrl::clearData()
{
    if (m_editor)
        m_editor->clearText();
    // Points at the origin make paintEvent() draw nothing.
    for (QPoint &p : m_points)
        p = QPoint(0, 0);
}

void MXNoteBoxCtrl::setScale(float scale)
{
    m_scale = scale;
}

QPoint MXNoteBoxCtrl::point(int index) const
{
    return index >= 0 && index < 5 ? m_points[index] : QPoint();
}
