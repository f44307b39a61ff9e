/*
 * OrvantaHandWriting: turns pen strokes into the filled outline of a brush
 * stroke whose width follows the pressure.
 *
 * A caller creates a handle, gives it a table of callbacks and a user
 * pointer, and feeds it the points of each stroke.  The outline comes back
 * synchronously, inside the call that asked for it, either element by
 * element (prepare, move-to, cubic Bezier, close, fill) or, in compose
 * mode, as one call with seven arrays.  Outline coordinates are in the
 * units of the points fed in.
 *
 * Every function does nothing when the handle is null.  A handle is used by
 * one thread at a time; a callback must not free the handle that calls it.
 * Plain C99.
 */
#ifndef ORVANTAHANDWRITING_H
#define ORVANTAHANDWRITING_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An opaque handle to one stroke smoother. */
typedef struct ovHandwritingObject *ovHandwriting;

/*
 * The callbacks, in this order.  Each gets the user pointer given with the
 * table as its last argument.  A null entry is skipped.  Compose arrays
 * belong to the library and are freed when the callback returns: element
 * types (0 nothing, 1 move-to, 2 cubic Bezier, 3 close, 4 fill) and x, y of
 * the first, second and third point of each element.
 */
typedef struct ovLineListener
{
    void (*strokeBeginning)(void *user);
    void (*preparePath)(void *user);
    void (*addMoveTo)(float x, float y, void *user);
    void (*addBezierPath)(float x1, float y1, float x2, float y2, float x3, float y3, void *user);
    void (*closePath)(void *user);
    void (*fillPath)(void *user);
    void (*strokeEnd)(void *user);
    void (*compose)(int count, int *types, float *x1, float *y1, float *x2, float *y2, float *x3,
                    float *y3, void *user);
} ovLineListener;

/* Writes a new handle to *out (null when memory runs out): pen width 4.2,
 * per-element mode, no listener. */
void ovCreateHandwriting(ovHandwriting *out);
void ovFreeHandwriting(ovHandwriting handle);

/* Full stroke width at pressure 1, in the units of the points. */
void ovSetPenWidth(ovHandwriting handle, float width);
/* Nothing when out is null. */
void ovGetPenWidth(ovHandwriting handle, float *out);

/* Stores both pointers (the table is not copied: it must outlive its use);
 * a null table switches every callback off. */
void ovSetLineListener(ovHandwriting handle, const ovLineListener *table, void *user);

/* Stroke beginning, then a new stroke with this first point. */
void ovLineDown(ovHandwriting handle, float x, float y, float pressure);
/* Appends a point; with redraw the whole outline is emitted again. */
void ovLineMove(ovHandwriting handle, bool redraw, float x, float y, float pressure);
/* Appends the last point, emits the outline when redraw is set, then the
 * stroke end. */
void ovLineUp(ovHandwriting handle, bool redraw, float x, float y, float pressure);

void ovSetCompose(ovHandwriting handle, bool on);
/* Nothing when out is null. */
void ovGetCompose(ovHandwriting handle, bool *out);

/* Stroke beginning, the outline of the stored stroke, stroke end. */
void ovInvalidate(ovHandwriting handle);

#ifdef __cplusplus
}
#endif

#endif /* ORVANTAHANDWRITING_H */
