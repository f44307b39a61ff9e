// The C interface of the handwriting library.  No exception leaves an entry:
// a stroke that cannot grow (memory) keeps the points it had.

#include "OrvantaHandWriting.h"

#include "CHWSmoothPen.h"

#include <new>

// The public handle type is opaque; inside it is the smoother itself.
struct ovHandwritingObject
{
    CHWSmoothPen pen;
};

#define OV_API extern "C" __attribute__((visibility("default")))

namespace {

template <typename Body>
void guarded(ovHandwriting handle, Body body)
{
    if (!handle)
        return;
    try {
        body(handle->pen);
    } catch (...) {
        // Out of memory or a callback that threw: the stroke stays as it was.
    }
}

} // namespace

OV_API void ovCreateHandwriting(ovHandwriting *out)
{
    if (!out)
        return;
    *out = new (std::nothrow) ovHandwritingObject();
}

OV_API void ovFreeHandwriting(ovHandwriting handle)
{
    delete handle;
}

OV_API void ovSetPenWidth(ovHandwriting handle, float width)
{
    guarded(handle, [&](CHWSmoothPen &pen) { pen.SetPenWidth(width); });
}

OV_API void ovGetPenWidth(ovHandwriting handle, float *out)
{
    if (out)
        guarded(handle, [&](CHWSmoothPen &pen) { *out = pen.GetPenWidth(); });
}

OV_API void ovSetLineListener(ovHandwriting handle, const ovLineListener *table, void *user)
{
    guarded(handle, [&](CHWSmoothPen &pen) { pen.setListener(table, user); });
}

OV_API void ovLineDown(ovHandwriting handle, float x, float y, float pressure)
{
    guarded(handle, [&](CHWSmoothPen &pen) { pen.FilterLineDown(x, y, pressure); });
}

OV_API void ovLineMove(ovHandwriting handle, bool redraw, float x, float y, float pressure)
{
    guarded(handle, [&](CHWSmoothPen &pen) { pen.FilterLineMove(x, y, pressure, redraw); });
}

OV_API void ovLineUp(ovHandwriting handle, bool redraw, float x, float y, float pressure)
{
    guarded(handle, [&](CHWSmoothPen &pen) { pen.FilterLineUp(x, y, pressure, redraw); });
}

OV_API void ovSetCompose(ovHandwriting handle, bool on)
{
    guarded(handle, [&](CHWSmoothPen &pen) { pen.SetCompose(on); });
}

OV_API void ovGetCompose(ovHandwriting handle, bool *out)
{
    if (out)
        guarded(handle, [&](CHWSmoothPen &pen) { *out = pen.GetCompose(); });
}

OV_API void ovInvalidate(ovHandwriting handle)
{
    guarded(handle, [&](CHWSmoothPen &pen) { pen.Invalidate(); });
}
