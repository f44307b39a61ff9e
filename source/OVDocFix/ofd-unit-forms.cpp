/*
 * ofd-unit-forms.cpp: composite units a conversion writes once.
 *
 * A CompositeGraphicUnit is a resource: a page may use it any number of
 * times, each use with its own matrix.  Drawn in place, each use draws the
 * unit's content again, which is what a picture needs; a PDF can say "this
 * form, here" instead.  While a conversion records a page (see
 * ofd_unit_forms), the first use of a unit in a given state has its
 * content drawn into a device of the conversion, and that use and every
 * later one is marked on the page's device as an empty tile whose matrix
 * takes the content as first drawn to the use's place.
 *
 * What the content draws depends on more than the unit: the line settings
 * and colours it inherits, the resources its IDs are looked up in, and
 * the nesting and clips in force (past their limits objects are left
 * out).  The key names all of them, so that two uses share a form only
 * when their content would draw the same.
 */
#include "ofd-imp.h"
#include "zel-drawing-clock.h"

#include <stdio.h>
#include <string.h>

static thread_local ofd_unit_forms *t_forms = nullptr;

void ofd_set_unit_forms(ofd_unit_forms *forms)
{
    t_forms = forms;
}

ofd_unit_forms *ofd_unit_forms_for(fz_device *dev)
{
    return t_forms && dev && t_forms->device == dev ? t_forms : nullptr;
}

namespace {

/* The bytes of a key, field by field (no padding of the structs read). */
struct form_key {
    char bytes[512];
    size_t len = 0;

    template <typename T> void add(const T &value)
    {
        if (len + sizeof value <= sizeof bytes) {
            memcpy(bytes + len, &value, sizeof value);
            len += sizeof value;
        }
    }
    void add_color(const ofd_color &c)
    {
        add(c.cs);
        for (float v : c.v)
            add(v);
        add(c.alpha);
        add(c.set);
        add(c.none);
        add(c.shading.internal_object());
    }
};

void ofd_form_key(const ofd_run *run, pugi::xml_node unit, const ofd_line *line, form_key *key)
{
    key->add(unit.internal_object());
    key->add(run->body);
    key->add(run->page_res);
    key->add(run->depth);
    key->add(run->clips);
    key->add(line != nullptr);
    if (!line)
        return;
    key->add(line->width);
    key->add(line->cap);
    key->add(line->join);
    key->add(line->miter);
    key->add(line->dash_offset);
    key->add(line->dash_len);
    for (int i = 0; i < line->dash_len && i < 32; i++)
        key->add(line->dash[i]);
    key->add_color(line->fill);
    key->add_color(line->stroke);
}

/* What recording the content left out, when the run stopped inside it
 * without saying so (the loop of units ends at the clock quietly). */
void ofd_note_stopped(const ofd_run *run, char *out, size_t size)
{
    if (out[0] || !ofd_run_stopped(run))
        return;
    if (run->clock_abort && __atomic_load_n(run->clock_abort, __ATOMIC_RELAXED))
        engine_drawing_cut_message(out, size);
    else
        snprintf(out, size, "page cut short");
}

/* Draws the unit's content into the form's device.  Off the page at this
 * use is not off the page at another: nothing is culled by the page's
 * area meanwhile. */
void ofd_record_form(fz_context *ctx, ofd_run *run, fz_device *record, fz_matrix ctm, pugi::xml_node content,
                     const ofd_line *inherited, char *left_out, size_t size)
{
    fz_device *dev = run->dev;
    const fz_rect area = run->area;
    const float area_size = run->area_size;
    char *shortfall_out = run->shortfall_out;
    const size_t shortfall_size = run->shortfall_size;
    run->dev = record;
    run->area = fz_infinite_rect;
    run->area_size = 0;
    run->shortfall_out = left_out;
    run->shortfall_size = size;
    fz_try(ctx) ofd_draw_children(ctx, run, ctm, content, inherited);
    fz_always(ctx)
    {
        run->dev = dev;
        run->area = area;
        run->area_size = area_size;
        run->shortfall_out = shortfall_out;
        run->shortfall_size = shortfall_size;
    }
    fz_catch(ctx) fz_rethrow(ctx);
    ofd_note_stopped(run, left_out, size);
    /* The page was told as it happened; the run's own receiver now. */
    if (left_out[0] && shortfall_out && shortfall_size && !shortfall_out[0])
        fz_strlcpy(shortfall_out, left_out, shortfall_size);
}

} // namespace

bool ofd_draw_unit_form(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node unit,
                        pugi::xml_node content, const ofd_line *inherited)
{
    ofd_unit_forms *forms = run->forms;
    form_key key;
    ofd_form_key(run, unit, inherited, &key);
    fz_matrix space = fz_identity;
    fz_device *record = nullptr;
    fz_rect bounds = fz_empty_rect;
    const char *known_left_out = nullptr;
    const int form =
        forms->use(ctx, forms->user, key.bytes, key.len, ctm, &space, &record, &bounds, &known_left_out);
    if (form <= 0)
        return false;
    if (record) {
        char left_out[160] = "";
        ofd_record_form(ctx, run, record, ctm, content, inherited, left_out, sizeof left_out);
        forms->recorded(ctx, forms->user, form, left_out, &bounds);
    } else if (known_left_out && known_left_out[0] && !(run->page && run->page->shortfall[0])) {
        /* Every page that uses a form drawn in part is drawn in part. */
        ofd_report_shortfall(ctx, run, "%s", known_left_out);
    }
    /* Where the content was drawn (the first use, and any use at the
     * same place) the mark is exact: no rounding of the matrix. */
    const bool same = ctm.a == space.a && ctm.b == space.b && ctm.c == space.c && ctm.d == space.d &&
                      ctm.e == space.e && ctm.f == space.f;
    const fz_matrix use = same ? fz_identity : fz_concat(fz_invert_matrix(space), ctm);
    fz_begin_tile_id(ctx, run->dev, bounds, bounds, 1, 1, use, OFD_UNIT_FORM_TILE(form));
    fz_end_tile(ctx, run->dev);
    return true;
}
