/*
 * ofd-resource.cpp: resource files, lookup by ID, DrawParam inheritance.
 *
 * A resource file ("PublicRes.xml", "DocumentRes.xml" or a page's PageRes)
 * is a Res element whose BaseLoc names the folder of the files its
 * resources point to; its children group resources by kind (ColorSpaces,
 * DrawParams, Fonts, MultiMedias, CompositeGraphicUnits), each with an ID
 * unique in the document.  Lookups need only the ID, so one table per scope
 * holds every kind.
 */
#include "ofd-imp.h"

#include <string.h>

void ofd_load_resource_file(fz_context *ctx, ofd_package *pkg, ofd_resources *res,
                            const std::string &path, bool content)
{
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    if (path.empty())
        return;
    fz_try(ctx) xml = content ? ofd_load_content_xml(ctx, pkg, path) : ofd_load_xml(ctx, pkg, path);
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        /* Writers declare PublicRes files they never write: only a file
         * that is there but cannot be read leaves content out. */
        ofd_warn(ctx, "resource file %s unreadable: %s", path.c_str(), fz_caught_message(ctx));
        if (res->unreadable.empty() && ofd_has_entry(ctx, pkg, path))
            res->unreadable = path + ": " + fz_caught_message(ctx);
    }
    if (!xml)
        return;
    res->files.push_back(xml);
    pugi::xml_node root = xml->document_element();
    std::string base = ofd_resolve(ofd_dirname(path), ofd_attr(root, "BaseLoc").value());
    if (base.empty())
        base = ofd_dirname(path);
    for (pugi::xml_node group = root.first_child(); group; group = group.next_sibling()) {
        for (pugi::xml_node item = group.first_child(); item; item = item.next_sibling()) {
            uint32_t id = ofd_attr_id(item, "ID");
            if (item.type() != pugi::node_element || id == 0)
                continue;
            ofd_resource r;
            r.node = item;
            r.base = base;
            res->by_id.emplace(id, r); /* the first of a duplicated ID wins */
        }
    }
}

void ofd_drop_resources(fz_context *ctx, ofd_resources *res)
{
    if (!res)
        return;
    for (pugi::xml_document *x : res->files)
        delete x;
    delete res;
}

const ofd_resource *ofd_lookup_resource(ofd_run *run, uint32_t id)
{
    if (id == 0)
        return nullptr;
    if (run->page_res) {
        auto it = run->page_res->by_id.find(id);
        if (it != run->page_res->by_id.end())
            return &it->second;
    }
    auto it = run->body->res->by_id.find(id);
    return it != run->body->res->by_id.end() ? &it->second : nullptr;
}

static fz_linecap ofd_parse_cap(const char *v, fz_linecap fallback)
{
    if (!strcmp(v, "Butt"))
        return FZ_LINECAP_BUTT;
    if (!strcmp(v, "Round"))
        return FZ_LINECAP_ROUND;
    if (!strcmp(v, "Square"))
        return FZ_LINECAP_SQUARE;
    return fallback;
}

static fz_linejoin ofd_parse_join(const char *v, fz_linejoin fallback)
{
    if (!strcmp(v, "Miter"))
        return FZ_LINEJOIN_MITER;
    if (!strcmp(v, "Round"))
        return FZ_LINEJOIN_ROUND;
    if (!strcmp(v, "Bevel"))
        return FZ_LINEJOIN_BEVEL;
    return fallback;
}

/* Line attributes shared by DrawParam and graphic units. */
static void ofd_apply_line_values(const pugi::xml_attribute *at, ofd_line *line)
{
    float w = ofd_float_value(at[0], line->width);
    if (w >= 0)
        line->width = w;
    line->cap = ofd_parse_cap(at[1].value(), line->cap);
    line->join = ofd_parse_join(at[2].value(), line->join);
    float m = ofd_float_value(at[3], line->miter);
    if (m >= 1)
        line->miter = m;
    line->dash_offset = ofd_float_value(at[4], line->dash_offset);
    pugi::xml_attribute dash = at[5];
    if (dash) {
        float d[32];
        int n = ofd_parse_floats(dash.value(), d, 32);
        float sum = 0;
        for (int i = 0; i < n; i++) {
            if (d[i] < 0)
                n = 0;
            else
                sum += d[i];
        }
        /* An all-zero pattern would make a stroker spin: draw solid. */
        line->dash_len = sum > 0 ? n : 0;
        memcpy(line->dash, d, sizeof(float) * (size_t)line->dash_len);
    }
}

static void ofd_apply_line_attrs(pugi::xml_node node, ofd_line *line)
{
    /* Every graphic unit asks for all six, and most have none of them:
     * one pass over its attributes. */
    static const char *const names[] = {"LineWidth",  "Cap",        "Join",
                                        "MiterLimit", "DashOffset", "DashPattern"};
    pugi::xml_attribute at[6];
    ofd_read_attrs(node, names, 6, at);
    ofd_apply_line_values(at, line);
}

static void ofd_apply_color_nodes(fz_context *ctx, ofd_run *run, pugi::xml_node fill,
                                  pugi::xml_node stroke, ofd_line *line)
{
    if (fill)
        ofd_parse_color(ctx, run, fill, &line->fill);
    if (stroke)
        ofd_parse_color(ctx, run, stroke, &line->stroke);
}

static void ofd_apply_colors(fz_context *ctx, ofd_run *run, pugi::xml_node node, ofd_line *line)
{
    ofd_apply_color_nodes(ctx, run, ofd_child(node, "FillColor"), ofd_child(node, "StrokeColor"),
                          line);
}

static void ofd_apply_draw_param_chain(fz_context *ctx, ofd_run *run, uint32_t id, ofd_line *line,
                                       int depth)
{
    const ofd_resource *r = ofd_lookup_resource(run, id);
    if (!r || strcmp(ofd_local_name(r->node), "DrawParam") != 0) {
        if (id)
            ofd_warn(ctx, "no DrawParam %u", id);
        return;
    }
    /* A Relative chain is applied from its far end, so that nearer
     * DrawParams override; a chain that loops stops after a few steps. */
    uint32_t parent = ofd_attr_id(r->node, "Relative");
    if (parent && parent != id && depth < 16)
        ofd_apply_draw_param_chain(ctx, run, parent, line, depth + 1);
    ofd_apply_line_attrs(r->node, line);
    ofd_apply_colors(ctx, run, r->node, line);
}

void ofd_apply_draw_param(fz_context *ctx, ofd_run *run, uint32_t id, ofd_line *line)
{
    if (id)
        ofd_apply_draw_param_chain(ctx, run, id, line, 0);
}

void ofd_apply_unit_line(fz_context *ctx, ofd_run *run, pugi::xml_node unit, ofd_line *line)
{
    ofd_apply_draw_param(ctx, run, ofd_attr_id(unit, "DrawParam"), line);
    ofd_apply_line_attrs(unit, line);
    ofd_apply_colors(ctx, run, unit, line);
}

void ofd_apply_unit_line_read(fz_context *ctx, ofd_run *run, pugi::xml_attribute draw_param,
                              const pugi::xml_attribute *line_attrs, pugi::xml_node fill_color,
                              pugi::xml_node stroke_color, ofd_line *line)
{
    ofd_apply_draw_param(ctx, run, ofd_id_value(draw_param), line);
    ofd_apply_line_values(line_attrs, line);
    ofd_apply_color_nodes(ctx, run, fill_color, stroke_color, line);
}
