/*
 * Hands each outline operation to the matching entry of the caller's C table. These calls run
 * inside the FilterLine or Invalidate call that caused them, and the table is read anew each time,
 * so it must stay alive as long as strokes are fed.
 */
#include "CHWSmoothPen.h"

void CHWSmoothPen::OnStrokeBeginning()
{
    if (m_listener && m_listener->strokeBeginning)
        m_listener->strokeBeginning(m_user);
}

void CHWSmoothPen::OnPreparePath()
{
    if (m_listener && m_listener->preparePath)
        m_listener->preparePath(m_user);
}

void CHWSmoothPen::OnAddMoveTo(float x, float y)
{
    if (m_listener && m_listener->addMoveTo)
        m_listener->addMoveTo(x, y, m_user);
}

void CHWSmoothPen::OnAddBezierPath(float x1, float y1, float x2, float y2, float x3, float y3)
{
    if (m_listener && m_listener->addBezierPath)
        m_listener->addBezierPath(x1, y1, x2, y2, x3, y3, m_user);
}

void CHWSmoothPen::OnClosePath()
{
    if (m_listener && m_listener->closePath)
        m_listener->closePath(m_user);
}

void CHWSmoothPen::OnFillPath()
{
    if (m_listener && m_listener->fillPath)
        m_listener->fillPath(m_user);
}

void CHWSmoothPen::OnStrokeEnd()
{
    if (m_listener && m_listener->strokeEnd)
        m_listener->strokeEnd(m_user);
}

void CHWSmoothPen::OnCompose(int count, int *types, float *x1, float *y1, float *x2, float *y2, float *x3,
                             float *y3)
{
    // The arrays are freed once DrawPath() returns. A stroke of 3 points gives 7 entries.
    if (m_listener && m_listener->compose)
        m_listener->compose(count, types, x1, y1, x2, y2, x3, y3, m_user);
}
