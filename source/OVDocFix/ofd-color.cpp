/*
 * ofd-color.cpp: colour spaces and colours (FillColor, StrokeColor).
 *
 * A colour's Value holds one component per channel of its colour space
 * (RGB by default, or the document's DefaultCS), each 0 to 2^bits - 1;
 * some writers give the components in hexadecimal ("#FF #00 #00").  Index
 * picks a value from the colour space's Palette instead.  Alpha is 0-255.
 */
#include "ofd-imp.h"

#include <stdlib.h>
#include <string.h>

struct ofd_color_space {
    fz_colorspace *cs;
    int bits;
    pugi::xml_node palette;
};

static ofd_color_space ofd_lookup_color_space(fz_context *ctx, ofd_run *run, uint32_t id)
{
    ofd_color_space out = {run->body->default_cs ? run->body->default_cs : fz_device_rgb(ctx), 8,
                           pugi::xml_node()};
    const ofd_resource *r = ofd_lookup_resource(run, id);
    if (!r || strcmp(ofd_local_name(r->node), "ColorSpace") != 0) {
        if (id)
            ofd_warn(ctx, "no ColorSpace %u", id);
        return out;
    }
    const char *type = ofd_attr(r->node, "Type").value();
    if (!strcmp(type, "GRAY"))
        out.cs = fz_device_gray(ctx);
    else if (!strcmp(type, "CMYK"))
        out.cs = fz_device_cmyk(ctx);
    else
        out.cs = fz_device_rgb(ctx);
    int bits = (int)ofd_attr_float(r->node, "BitsPerComponent", 8);
    out.bits = bits >= 1 && bits <= 16 ? bits : 8;
    out.palette = ofd_child(r->node, "Palette");
    return out;
}

/* Components from a Value text: decimal or "#hex" tokens. */
static int ofd_parse_components(const char *text, float *out, int max)
{
    int n = 0;
    const char *p = text;
    while (p && n < max) {
        while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\r' || *p == '\n')
            p++;
        if (!*p)
            break;
        char *end = nullptr;
        const char *start = *p == '#' ? p + 1 : p;
        if (*p == '#')
            out[n] = (float)strtol(start, &end, 16);
        else
            out[n] = ofd_strtof(start, &end);
        if (end == start || !(out[n] == out[n]))
            break;
        n++;
        p = end;
    }
    return n;
}

/* The text of the palette's CV at index, or null. */
static const char *ofd_palette_value(pugi::xml_node palette, long index)
{
    long i = 0;
    for (pugi::xml_node cv = ofd_child(palette, "CV"); cv; cv = ofd_next(cv, "CV"), i++)
        if (i == index)
            return cv.child_value();
    return nullptr;
}

static bool ofd_has_shading(pugi::xml_node node)
{
    if (!node.first_child())
        return false; /* nearly every colour: a bare element */
    return ofd_child(node, "AxialShd") || ofd_child(node, "RadialShd") ||
           ofd_child(node, "GouraudShd") || ofd_child(node, "LaGourandShd") ||
           ofd_child(node, "Pattern");
}

void ofd_parse_color(fz_context *ctx, ofd_run *run, pugi::xml_node node, ofd_color *color)
{
    /* Every object's colour: its attributes in one pass. */
    static const char *const names[] = {"ColorSpace", "Index", "Value", "Alpha"};
    pugi::xml_attribute at[4];
    ofd_read_attrs(node, names, 4, at);
    ofd_color_space space = ofd_lookup_color_space(ctx, run, ofd_id_value(at[0]));
    int n = fz_colorspace_n(ctx, space.cs);
    float max = (float)((1 << space.bits) - 1);
    const char *text = nullptr;
    pugi::xml_attribute index = at[1];
    pugi::xml_attribute value = at[2];
    if (index && space.palette)
        text = ofd_palette_value(space.palette, strtol(index.value(), nullptr, 10));
    if (!text && value)
        text = value.value();

    color->set = true;
    color->none = false;
    color->cs = space.cs;
    color->alpha = fz_clamp(ofd_float_value(at[3], 255) / 255.0f, 0, 1);
    memset(color->v, 0, sizeof color->v);
    /* A shading or pattern is what the colour draws, also beside a Value
     * (writers put a Value there for readers without shadings: a state
     * emblem with a red RadialShd carries Value "0 0 0"). */
    color->shading = ofd_has_shading(node) ? node : pugi::xml_node();
    if (!text) {
        /* A bare colour element is black, as readers commonly take it. */
        color->none = bool(color->shading);
        return;
    }
    float c[4];
    int got = ofd_parse_components(text, c, 4);
    if (got < n && !(got == 1 && n == 3)) {
        ofd_warn(ctx, "colour \"%s\" has %d of %d components", text, got, n);
        color->none = true;
        return;
    }
    for (int i = 0; i < n; i++)
        color->v[i] = fz_clamp((got == 1 ? c[0] : c[i]) / max, 0, 1);
}
