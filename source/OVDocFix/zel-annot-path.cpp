/*
 * zel-annot-path.cpp: the strict reading of path text that callers hand to
 * zel_annot_set_path.
 *
 * The page reader is lenient with the paths of files (it skips what it
 * cannot use); a caller's path is checked instead, so that a typing error
 * is refused rather than saved as a shape nobody meant.  Every command is
 * one letter standing alone, followed by its complete group of numbers:
 *
 *   S x y, M x y      start a figure          Q x1 y1 x y      quadratic curve
 *   L x y             straight line           B x1 y1 x2 y2 x y  cubic curve
 *   A rx ry angle large sweep x y   elliptic arc (as in SVG)
 *   C                 close the figure
 *
 * Quadratic curves and arcs become cubic curves, the one curve kind the
 * engine keeps.
 */
#include "zel-annot-imp.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct path_reader {
    const char *p;
    std::vector<char> *ops;
    std::vector<fz_point> *points;
    std::string *why;
    float max_coord;
    fz_point current = {0, 0};
    fz_point start = {0, 0};
    bool has_current = false;
    bool drawn = false;
};

void skip_blanks(const char *&p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ',')
        p++;
}

bool is_number_char(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

/* One number standing alone; false without changing *out otherwise. */
bool read_number(path_reader &r, float *out)
{
    skip_blanks(r.p);
    const char *begin = r.p;
    const char *end = begin;
    while (is_number_char(*end))
        end++;
    if (end == begin || (*end && !strchr(" \t\n\r,", *end))) {
        *r.why = "a number is missing or malformed";
        return false;
    }
    std::string token(begin, end);
    char *stop = nullptr;
    double v = strtod(token.c_str(), &stop);
    if (!stop || *stop || !isfinite(v) || fabs(v) > r.max_coord) {
        *r.why = "number " + token + " is not usable";
        return false;
    }
    *out = (float)v;
    r.p = end;
    return true;
}

bool read_numbers(path_reader &r, float *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!read_number(r, &v[i]))
            return false;
    return true;
}

void add(path_reader &r, char op, std::initializer_list<fz_point> pts)
{
    r.ops->push_back(op);
    for (const fz_point &q : pts)
        r.points->push_back(q);
}

/* An arc from the current point (endpoint form, as SVG gives it) as cubic
 * curves of at most a quarter turn each. */
void add_arc(path_reader &r, float rx, float ry, float angle, bool large, bool sweep, fz_point to)
{
    fz_point from = r.current;
    rx = fabsf(rx);
    ry = fabsf(ry);
    if (from.x == to.x && from.y == to.y)
        return;
    if (rx == 0 || ry == 0) {
        add(r, 'L', {to});
        return;
    }
    double phi = angle * M_PI / 180.0, c = cos(phi), s = sin(phi);
    double dx = (from.x - to.x) / 2.0, dy = (from.y - to.y) / 2.0;
    double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
    double lambda = (x1 * x1) / ((double)rx * rx) + (y1 * y1) / ((double)ry * ry);
    if (lambda > 1) {
        rx = (float)(rx * sqrt(lambda));
        ry = (float)(ry * sqrt(lambda));
    }
    double rx2 = (double)rx * rx, ry2 = (double)ry * ry;
    double num = rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1;
    double den = rx2 * y1 * y1 + ry2 * x1 * x1;
    double k = den > 0 && num > 0 ? sqrt(num / den) : 0;
    if (large == sweep)
        k = -k;
    double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    double cx = c * cx1 - s * cy1 + (from.x + to.x) / 2.0;
    double cy = s * cx1 + c * cy1 + (from.y + to.y) / 2.0;
    auto angle_of = [](double ux, double uy, double vx, double vy) {
        return atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    double t1 = angle_of(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double dt = angle_of((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    if (!sweep && dt > 0)
        dt -= 2 * M_PI;
    else if (sweep && dt < 0)
        dt += 2 * M_PI;
    int parts = (int)ceil(fabs(dt) / (M_PI / 2) - 1e-9);
    if (parts < 1)
        parts = 1;
    double step = dt / parts, kappa = 4.0 / 3.0 * tan(step / 4);
    auto at = [&](double t) {
        double ex = rx * cos(t), ey = ry * sin(t);
        return fz_make_point((float)(c * ex - s * ey + cx), (float)(s * ex + c * ey + cy));
    };
    for (int i = 0; i < parts; i++) {
        double a0 = t1 + i * step, a1 = a0 + step;
        /* The control points: each end plus or minus kappa times the
         * tangent there, in the ellipse's own axes, then turned. */
        double tx0 = -rx * sin(a0), ty0 = ry * cos(a0);
        double tx1 = -rx * sin(a1), ty1 = ry * cos(a1);
        double ex0 = rx * cos(a0) + kappa * tx0, ey0 = ry * sin(a0) + kappa * ty0;
        double ex1 = rx * cos(a1) - kappa * tx1, ey1 = ry * sin(a1) - kappa * ty1;
        fz_point c1 = fz_make_point((float)(c * ex0 - s * ey0 + cx), (float)(s * ex0 + c * ey0 + cy));
        fz_point c2 = fz_make_point((float)(c * ex1 - s * ey1 + cx), (float)(s * ex1 + c * ey1 + cy));
        fz_point end = i == parts - 1 ? to : at(a1);
        add(r, 'C', {c1, c2, end});
    }
}

bool read_command(path_reader &r, char op)
{
    float v[7];
    switch (op) {
    case 'S':
    case 'M':
        if (!read_numbers(r, v, 2))
            return false;
        r.current = r.start = fz_make_point(v[0], v[1]);
        r.has_current = true;
        add(r, 'M', {r.current});
        return true;
    case 'C':
        if (!r.has_current) {
            *r.why = "C closes no figure";
            return false;
        }
        r.ops->push_back('Z');
        r.current = r.start;
        return true;
    default:
        break;
    }
    if (!r.has_current) {
        *r.why = std::string(1, op) + " comes before any start point";
        return false;
    }
    switch (op) {
    case 'L':
        if (!read_numbers(r, v, 2))
            return false;
        r.current = fz_make_point(v[0], v[1]);
        add(r, 'L', {r.current});
        break;
    case 'B':
        if (!read_numbers(r, v, 6))
            return false;
        r.current = fz_make_point(v[4], v[5]);
        add(r, 'C', {fz_make_point(v[0], v[1]), fz_make_point(v[2], v[3]), r.current});
        break;
    case 'Q': {
        if (!read_numbers(r, v, 4))
            return false;
        fz_point p0 = r.current, q = fz_make_point(v[0], v[1]), e = fz_make_point(v[2], v[3]);
        add(r, 'C',
            {fz_make_point(p0.x + 2.0f / 3.0f * (q.x - p0.x), p0.y + 2.0f / 3.0f * (q.y - p0.y)),
             fz_make_point(e.x + 2.0f / 3.0f * (q.x - e.x), e.y + 2.0f / 3.0f * (q.y - e.y)), e});
        r.current = e;
        break;
    }
    case 'A':
        if (!read_numbers(r, v, 7))
            return false;
        if ((v[3] != 0 && v[3] != 1) || (v[4] != 0 && v[4] != 1)) {
            *r.why = "an arc's flags are 0 or 1";
            return false;
        }
        add_arc(r, v[0], v[1], v[2], v[3] != 0, v[4] != 0, fz_make_point(v[5], v[6]));
        r.current = fz_make_point(v[5], v[6]);
        break;
    default:
        *r.why = std::string("unknown command ") + op;
        return false;
    }
    r.drawn = true;
    return true;
}

} // namespace

bool engine_parse_path_text(const char *text, int max_commands, float max_coord, std::vector<char> *ops,
                            std::vector<fz_point> *points, std::string *why)
{
    if (!text) {
        *why = "no path";
        return false;
    }
    path_reader r;
    r.p = text;
    r.ops = ops;
    r.points = points;
    r.why = why;
    r.max_coord = max_coord;
    ops->clear();
    points->clear();
    int commands = 0;
    for (;;) {
        skip_blanks(r.p);
        if (!*r.p)
            break;
        char op = *r.p++;
        if (*r.p && !strchr(" \t\n\r,", *r.p)) {
            *why = std::string("command ") + op + " does not stand alone";
            return false;
        }
        if (++commands > max_commands) {
            *why = "more than " + std::to_string(max_commands) + " commands";
            return false;
        }
        if (!read_command(r, op))
            return false;
    }
    if (!r.drawn) {
        *why = "the path draws nothing";
        return false;
    }
    return true;
}
