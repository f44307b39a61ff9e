#ifndef CSMOOTHPEN_H
#define CSMOOTHPEN_H

#include <vector>

// One pen stroke as points with a pressure each, smoothed with a fixed
// 11-tap filter and turned into a closed outline of cubic Bezier pieces
// whose width follows the pressure.  The outline is never stored: it goes
// out piece by piece through the virtual operations, which do nothing here.
//
// All arithmetic is in 32-bit floats, in a fixed order, so that the outline
// of a stroke is the same on every run and every build.
class CSmoothPen
{
public:
    using Values = std::vector<float>;

    CSmoothPen() = default;

    void SetPenWidth(float width) { m_penWidth = width; }
    float GetPenWidth() const { return m_penWidth; }
    void SetCompose(bool on) { m_compose = on; }
    bool GetCompose() const { return m_compose; }

    // Stroke beginning, then a new stroke with this first point.
    void FilterLineDown(float x, float y, float pressure);
    void FilterLineMove(float x, float y, float pressure, bool redraw);
    // Appends the last point, redraws when asked, then the stroke end.
    void FilterLineUp(float x, float y, float pressure, bool redraw);
    // Emits the outline of the stored stroke again between a stroke
    // beginning and a stroke end.
    void Invalidate();

    // Smooths one array in place.
    static void SmoothFilter(Values &values);
    // Builds and emits the outline of three equally long arrays whose
    // coordinates are already divided by the coordinate scale.
    void DrawPath(const Values &x, const Values &y, const Values &pressure);

    int pointCount() const { return int(m_x.size()); }

protected:
    // Deliberately no virtual destructor: objects are made and freed
    // through their concrete type.
    ~CSmoothPen() = default;

    virtual void OnStrokeBeginning() {}
    virtual void OnPreparePath() {}
    virtual void OnAddMoveTo(float, float) {}
    virtual void OnAddBezierPath(float, float, float, float, float, float) {}
    virtual void OnClosePath() {}
    virtual void OnFillPath() {}
    virtual void OnStrokeEnd() {}
    virtual void OnCompose(int, int *, float *, float *, float *, float *, float *, float *) {}

private:
    struct Vec
    {
        float x;
        float y;
    };
    class Composer;

    void append(float x, float y, float pressure);
    void redraw();
    Vec halfWidth(Vec d, float pressure) const;
    void emitPieces(const std::vector<Vec> &points, const Values &pressure, Composer *out);

    Values m_x;
    Values m_y;
    Values m_pressure;
    float m_penWidth = 4.2f;
    float m_scale = 2048.0f;
    bool m_compose = false;
};

#endif // CSMOOTHPEN_H
