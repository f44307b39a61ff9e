#include "CSmoothPen.h"

#include <algorithm>
#include <cmath>

namespace {

// Kernel weights by distance from the centre (11 taps, symmetric).
const float kWeight[6] = {0.1999519f, 0.1750641f, 0.11933498f, 0.06515636f, 0.029321121f, 0.01114744f};
// Sum of the weights of a window reaching h values either side.
const float kWindowSum[6] = {0.1999519f, 0.5500801f, 0.78875005f, 0.9190628f, 0.97770506f, 0.99999994f};

// The window sum around `i` reaching `h` values either side: the centre
// term first, then for each distance the left and the right term.
float windowSum(const std::vector<float> &in, int i, int h)
{
    float sum = kWeight[0] * in[size_t(i)];
    for (int k = 1; k <= h; ++k) {
        sum = sum + kWeight[k] * in[size_t(i - k)];
        sum = sum + kWeight[k] * in[size_t(i + k)];
    }
    return sum;
}

} // namespace

// The outline of compose mode: seven zero-filled arrays of 6N - 11 entries,
// entry 0 left empty.
class CSmoothPen::Composer
{
public:
    explicit Composer(int count)
        : types(size_t(count), 0), x1(size_t(count), 0.0f), y1(size_t(count), 0.0f),
          x2(size_t(count), 0.0f), y2(size_t(count), 0.0f), x3(size_t(count), 0.0f),
          y3(size_t(count), 0.0f)
    {
    }

    void moveTo(Vec p)
    {
        types[next] = 1;
        x1[next] = p.x;
        y1[next] = p.y;
        ++next;
    }
    void bezier(Vec c1, Vec c2, Vec end)
    {
        types[next] = 2;
        x1[next] = c1.x;
        y1[next] = c1.y;
        x2[next] = c2.x;
        y2[next] = c2.y;
        x3[next] = end.x;
        y3[next] = end.y;
        ++next;
    }
    void mark(int type) { types[next++] = type; }

    std::vector<int> types;
    std::vector<float> x1, y1, x2, y2, x3, y3;
    size_t next = 1;
};

void CSmoothPen::append(float x, float y, float pressure)
{
    m_x.push_back(x);
    m_y.push_back(y);
    m_pressure.push_back(pressure);
}

void CSmoothPen::FilterLineDown(float x, float y, float pressure)
{
    OnStrokeBeginning();
    m_x.clear();
    m_y.clear();
    m_pressure.clear();
    append(x, y, pressure);
}

void CSmoothPen::FilterLineMove(float x, float y, float pressure, bool redraw)
{
    append(x, y, pressure);
    if (redraw)
        this->redraw();
}

void CSmoothPen::FilterLineUp(float x, float y, float pressure, bool redraw)
{
    append(x, y, pressure);
    if (redraw)
        this->redraw();
    OnStrokeEnd();
}

void CSmoothPen::Invalidate()
{
    OnStrokeBeginning();
    redraw();
    OnStrokeEnd();
}

void CSmoothPen::redraw()
{
    // The stored points stay raw: every redraw starts from the first point.
    Values x = m_x;
    Values y = m_y;
    Values pressure = m_pressure;
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = x[i] / m_scale;
        y[i] = y[i] / m_scale;
    }
    SmoothFilter(x);
    SmoothFilter(y);
    SmoothFilter(pressure);
    DrawPath(x, y, pressure);
}

void CSmoothPen::SmoothFilter(Values &values)
{
    const int n = int(values.size());
    if (n <= 0)
        return;
    const Values in = values;
    const int lo = std::min(5, n / 2);
    const int hi = std::max(n - 6, n / 2);
    // The head keeps its raw values; the middle takes the whole kernel
    // without normalising; the tail is averaged over a window that shrinks
    // so that it always ends at the last value.
    for (int i = lo; i < hi; ++i)
        values[size_t(i)] = windowSum(in, i, 5);
    for (int i = std::max(hi, 0); i < n; ++i) {
        const int h = std::min(std::min(n - i - 1, 5), i);
        values[size_t(i)] = windowSum(in, i, h) / kWindowSum[h];
    }
}

CSmoothPen::Vec CSmoothPen::halfWidth(Vec d, float pressure) const
{
    // 0.0001 keeps a zero-length step finite: its vector is then zero.
    const float length = std::sqrt(d.x * d.x + d.y * d.y + 0.0001f);
    const float twice = 2.0f * length;
    return Vec{d.x / twice * m_penWidth * pressure, d.y / twice * m_penWidth * pressure};
}

void CSmoothPen::DrawPath(const Values &x, const Values &y, const Values &pressure)
{
    const int n = int(std::min(std::min(x.size(), y.size()), pressure.size()));
    if (n <= 2)
        return;
    std::vector<Vec> points(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        points[size_t(i)] = Vec{x[size_t(i)] * m_scale, y[size_t(i)] * m_scale};
    // Only the first two points carry the offset.
    points[0].x = points[0].x + 0.1f;
    points[1].x = points[1].x + 0.1f;
    if (!m_compose) {
        OnPreparePath();
        emitPieces(points, pressure, nullptr);
        return;
    }
    Composer composer(6 * n - 11);
    emitPieces(points, pressure, &composer);
    OnCompose(6 * n - 11, composer.types.data(), composer.x1.data(), composer.y1.data(), composer.x2.data(),
              composer.y2.data(), composer.x3.data(), composer.y3.data());
}

void CSmoothPen::emitPieces(const std::vector<Vec> &pts, const Values &q, Composer *out)
{
    const auto add = [](Vec a, Vec b) { return Vec{a.x + b.x, a.y + b.y}; };
    const auto sub = [](Vec a, Vec b) { return Vec{a.x - b.x, a.y - b.y}; };
    const auto perp = [](Vec v) { return Vec{v.y, -v.x}; };
    const auto moveTo = [&](Vec p) {
        if (out)
            out->moveTo(p);
        else
            OnAddMoveTo(p.x, p.y);
    };
    const auto bezier = [&](Vec c1, Vec c2, Vec end) {
        if (out)
            out->bezier(c1, c2, end);
        else
            OnAddBezierPath(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    };
    const int n = int(pts.size());
    Vec a0 = pts[0];
    Vec a = halfWidth(sub(pts[1], pts[0]), q[0]);
    for (int j = 2; j <= n - 2; ++j) {
        const Vec p = pts[size_t(j - 1)];
        const Vec m{(pts[size_t(j - 1)].x + pts[size_t(j)].x) / 2.0f, (pts[size_t(j - 1)].y + pts[size_t(j)].y) / 2.0f};
        const Vec b = halfWidth(sub(m, p), (q[size_t(j - 1)] + q[size_t(j)]) / 2.0f);
        const Vec na = perp(a);
        const Vec nb = perp(b);
        moveTo(add(a0, na));
        bezier(add(p, na), add(p, nb), add(m, nb));
        bezier(add(add(m, nb), b), add(sub(m, nb), b), sub(m, nb)); // cap bulging forwards
        bezier(sub(p, nb), sub(p, na), sub(a0, na));
        bezier(sub(sub(a0, na), a), sub(add(a0, na), a), add(a0, na)); // cap bulging backwards
        if (out)
            out->mark(3);
        else
            OnClosePath();
        a0 = m;
        a = b;
    }
    // The last piece ends in a point at the last position.
    const Vec p = pts[size_t(n - 2)];
    const Vec last{pts[size_t(n - 1)].x, pts[size_t(n - 1)].y};
    const Vec na = perp(a);
    moveTo(add(a0, na));
    bezier(add(p, na), add(p, na), last);
    bezier(sub(p, na), sub(p, na), sub(a0, na));
    bezier(sub(sub(a0, na), a), sub(add(a0, na), a), add(a0, na));
    if (out) {
        out->mark(3);
        out->mark(4);
    } else {
        OnClosePath();
        OnFillPath();
    }
}
