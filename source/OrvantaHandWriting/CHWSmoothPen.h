#ifndef CHWSMOOTHPEN_H
#define CHWSMOOTHPEN_H

#include "CSmoothPen.h"
#include "OrvantaHandWriting.h"

// The smoother behind a handle of the C interface: forwards every outline
// operation to the caller's listener table, with the caller's user pointer
// as the last argument.  Without a table, and for a null entry, nothing is
// called.
class CHWSmoothPen final : public CSmoothPen
{
public:
    CHWSmoothPen() = default;
    ~CHWSmoothPen() = default;

    void setListener(const ovLineListener *table, void *user)
    {
        m_listener = table;
        m_user = user;
    }

protected:
    void OnStrokeBeginning() override;
    void OnPreparePath() override;
    void OnAddMoveTo(float x, float y) override;
    void OnAddBezierPath(float x1, float y1, float x2, float y2, float x3, float y3) override;
    void OnClosePath() override;
    void OnFillPath() override;
    void OnStrokeEnd() override;
    void OnCompose(int count, int *types, float *x1, float *y1, float *x2, float *y2, float *x3,
                   float *y3) override;

private:
    const ovLineListener *m_listener = nullptr;
    void *m_user = nullptr;
};

#endif // CHWSMOOTHPEN_H
