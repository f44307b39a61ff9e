/*
 * ofd-page-pieces.cpp: a large page drawn a few objects at a time.
 *
 * Parsed whole, a page of many objects holds a tree twice the size of its
 * text (100,000 paths: some 45 MB of nodes over 23 MB of text), and the
 * tree lives as long as the page is cached.  The content of such a page's
 * layers is therefore cut out of its text before parsing: what is parsed
 * and cached is the page with its layers left empty, and each layer keeps
 * the places in the text where it can be split between two of its
 * objects.  The text itself is not kept: drawing a layer reads its pieces
 * from the page's file in turn, and parses, draws and drops each.
 *
 * The cut follows the text's tags only.  Text that it cannot follow with
 * certainty (a DOCTYPE, an encoding other than UTF-8, end tags that do not
 * match, nesting past the XML depth limit) is parsed whole, as any smaller
 * page is, and meets the same checks.  A piece that does not parse is left
 * out and the page reports that it was cut short.
 */
#include "ofd-imp.h"
#include "zel-drawing-clock.h"

#include <string.h>

#include <new>

/* Content files from this size on are cut; a piece is at least this long
 * (but holds whole objects). */
static const size_t OFD_CUT_PAGE_TEXT = (size_t)1 << 20;
static const size_t OFD_PIECE_TEXT = (size_t)256 << 10;
/* The text a page's drawing is judged by at the least (see
 * ofd_project_pieces), unless what it drew is already this part of the
 * work its time limit can do. */
static const size_t OFD_JUDGED_TEXT = (size_t)16 << 10;
static const double OFD_JUDGED_WORK_PART = 1.0 / 6;

namespace {

/* The text is read in windows of this size (larger when one item of
 * markup is longer). */
const size_t OFD_CUT_WINDOW = (size_t)256 << 10;

bool ofd_name_ends(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

bool ofd_local_is(const char *name, size_t len, const char *want)
{
    const char *local = name;
    for (size_t i = 0; i < len; i++)
        if (name[i] == ':')
            local = name + i + 1;
    const size_t n = len - size_t(local - name);
    return n == strlen(want) && !memcmp(local, want, n);
}

const char *ofd_find(const char *p, const char *end, const char *what)
{
    const size_t n = strlen(what);
    while (p && end - p >= (ptrdiff_t)n) {
        p = static_cast<const char *>(memchr(p, what[0], size_t(end - p) - n + 1));
        if (!p || !memcmp(p, what, n))
            return p;
        p++;
    }
    return nullptr;
}

bool ofd_starts(const char *p, const char *end, const char *what)
{
    const size_t n = strlen(what);
    return end - p >= (ptrdiff_t)n && !memcmp(p, what, n);
}

/* UTF-8 text, said so or left unsaid: pieces are parsed as UTF-8. */
bool ofd_text_is_utf8(const char *p, const char *end)
{
    if (end - p < 2 || (unsigned char)p[0] == 0xfe || (unsigned char)p[0] == 0xff || !p[0] || !p[1])
        return false;
    if (ofd_starts(p, end, "\xef\xbb\xbf"))
        p += 3;
    if (!ofd_starts(p, end, "<?xml"))
        return true;
    const char *decl_end = ofd_find(p, end, "?>");
    if (!decl_end)
        return false;
    const char *enc = ofd_find(p, decl_end, "encoding");
    if (!enc)
        return true;
    enc += 8;
    while (enc < decl_end && (*enc == ' ' || *enc == '=' || *enc == '"' || *enc == '\''))
        enc++;
    return (decl_end - enc >= 5 && !strncasecmp(enc, "utf-8", 5)) ||
           (decl_end - enc >= 4 && !strncasecmp(enc, "utf8", 4));
}

/* Walks the tags of a page's text, window by window, cutting out the
 * content of each Layer of the page's Content.  Offsets are from the
 * start of the text. */
class ofd_page_cutter
{
public:
    explicit ofd_page_cutter(ofd_page_pieces *out) : m_out(out) {}

    /* Walks the window [win, win + len), which starts at offset `base`;
     * `last` when no text follows it.  Returns how much of it was walked
     * (the rest is an item of markup that goes on past it), or SIZE_MAX
     * when the text is not followed with certainty. */
    size_t feed(const char *win, size_t len, size_t base, bool last)
    {
        m_win = win;
        m_end = win + len;
        m_base = base;
        m_last = last;
        const char *p = win;
        while ((p = static_cast<const char *>(memchr(p, '<', size_t(m_end - p))))) {
            m_more = false;
            const char *next = step(p);
            if (m_more && !last)
                break;
            if (!next)
                return SIZE_MAX;
            p = next;
        }
        const size_t walked = p ? size_t(p - win) : len;
        /* What lies outside the layers goes into the outline as it is
         * passed, so that the window can move on. */
        if (!m_inside)
            copy_to(base + walked);
        if (last && (!m_open.empty() || m_inside || walked != len))
            return SIZE_MAX;
        return walked;
    }

private:
    void copy_to(size_t at)
    {
        m_out->outline.append(m_win + (m_copied - m_base), at - m_copied);
        m_copied = at;
    }

    size_t offset(const char *p) const { return m_base + size_t(p - m_win); }

    /* Null when the item is not followed, or (with m_more) not whole in
     * the window. */
    const char *need_more()
    {
        m_more = true;
        return nullptr;
    }

    /* One markup item from its '<'; what follows it. */
    const char *step(const char *p)
    {
        if (m_end - p < 9 && !m_last)
            return need_more();
        if (ofd_starts(p, m_end, "<!--")) {
            const char *q = ofd_find(p + 4, m_end, "-->");
            return q ? q + 3 : need_more();
        }
        if (ofd_starts(p, m_end, "<![CDATA[")) {
            if (m_open.empty())
                return nullptr;
            const char *q = ofd_find(p + 9, m_end, "]]>");
            return q ? q + 3 : need_more();
        }
        if (ofd_starts(p, m_end, "<?")) {
            const char *q = ofd_find(p + 2, m_end, "?>");
            return q ? q + 2 : need_more();
        }
        if (ofd_starts(p, m_end, "<!"))
            return nullptr;
        if (ofd_starts(p, m_end, "</"))
            return end_tag(p);
        return start_tag(p);
    }

    const char *end_tag(const char *p)
    {
        const char *name = p + 2;
        const char *q = static_cast<const char *>(memchr(name, '>', size_t(m_end - name)));
        if (!q)
            return need_more();
        size_t len = 0;
        while (name + len < q && !ofd_name_ends(name[len]))
            len++;
        if (m_open.empty() || m_open.back() != len ||
            memcmp(m_names.data() + m_names.size() - len, name, len) != 0)
            return nullptr;
        m_open.pop_back();
        m_names.resize(m_names.size() - len);
        if (m_inside && m_open.size() == 2)
            close_layer(offset(p));
        else if (m_inside && m_open.size() == 3)
            unit_ended(offset(q + 1));
        return q + 1;
    }

    const char *start_tag(const char *p)
    {
        const char *name = p + 1;
        size_t len = 0;
        while (name + len < m_end && !ofd_name_ends(name[len]))
            len++;
        if (name + len == m_end)
            return need_more();
        if (!len)
            return nullptr;
        const char *q = name + len;
        while (q < m_end && *q != '>') {
            if (*q == '"' || *q == '\'') {
                q = static_cast<const char *>(memchr(q + 1, *q, size_t(m_end - q - 1)));
                if (!q)
                    return need_more();
            } else if (*q == '<') {
                return nullptr;
            }
            q++;
        }
        if (q >= m_end)
            return need_more();
        if (ofd_local_is(name, len, "Actions"))
            m_out->names_actions = true;
        const bool layer = m_open.size() == 2 && in_content() && ofd_local_is(name, len, "Layer");
        if (q[-1] == '/') {
            if (layer && !m_inside)
                m_out->layers.emplace_back();
            else if (m_inside && m_open.size() == 3)
                unit_ended(offset(q + 1));
            return q + 1;
        }
        if ((int)m_open.size() + 1 >= ofd_default_limits().max_xml_depth)
            return nullptr;
        if (m_open.size() == 1)
            m_second_is_content = ofd_local_is(name, len, "Content");
        m_open.push_back(len);
        m_names.append(name, len);
        if (layer && !m_inside)
            open_layer(offset(q + 1));
        return q + 1;
    }

    bool in_content() const { return m_second_is_content; }

    void open_layer(size_t at)
    {
        copy_to(at);
        m_out->layers.emplace_back();
        m_inside = true;
        m_piece = at;
    }

    void close_layer(size_t at)
    {
        if (at > m_piece)
            m_out->layers.back().emplace_back(m_piece, at);
        m_copied = at;
        m_inside = false;
    }

    void unit_ended(size_t at)
    {
        if (at - m_piece >= OFD_PIECE_TEXT) {
            m_out->layers.back().emplace_back(m_piece, at);
            m_piece = at;
        }
    }

    ofd_page_pieces *m_out;
    const char *m_win = nullptr, *m_end = nullptr;
    size_t m_base = 0;
    bool m_last = false, m_more = false;
    std::vector<size_t> m_open; /* lengths of the open elements' names */
    std::string m_names;        /* their names, one after another */
    bool m_second_is_content = false;
    size_t m_copied = 0, m_piece = 0;
    bool m_inside = false;
};

/* Reads the file window by window into the cutter; false when the cut
 * cannot be made. */
bool ofd_cut_stream(fz_context *ctx, fz_stream *stm, ofd_page_cutter *cutter, fz_buffer *buf)
{
    const size_t most = ofd_default_limits().max_entry_size;
    size_t have = 0, base = 0;
    for (bool first = true;; first = false) {
        const size_t n = fz_read(ctx, stm, buf->data + have, buf->cap - have);
        const bool last = have + n < buf->cap;
        have += n;
        if (base + have > most)
            fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: page file larger than %zu bytes", most);
        if (first && !ofd_text_is_utf8((const char *)buf->data, (const char *)buf->data + have))
            return false;
        const size_t walked = cutter->feed((const char *)buf->data, have, base, last);
        if (walked == SIZE_MAX)
            return false;
        if (last)
            return true;
        memmove(buf->data, buf->data + walked, have - walked);
        have -= walked;
        base += walked;
        if (have == buf->cap)
            fz_resize_buffer(ctx, buf, buf->cap * 2);
    }
}

} // namespace

ofd_page_pieces *ofd_cut_page_entry(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    uint64_t size = 0;
    if (!ofd_entry_size(pkg, path, &size) || size < OFD_CUT_PAGE_TEXT)
        return nullptr;
    ofd_page_pieces *pieces = new (std::nothrow) ofd_page_pieces;
    ofd_page_cutter *cutter = pieces ? new (std::nothrow) ofd_page_cutter(pieces) : nullptr;
    if (!cutter) {
        delete pieces;
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    }
    fz_stream *stm = nullptr;
    fz_buffer *buf = nullptr;
    bool cut = false;
    fz_var(stm);
    fz_var(buf);
    fz_var(cut);
    fz_try(ctx)
    {
        stm = ofd_open_entry(ctx, pkg, path);
        buf = fz_new_buffer(ctx, OFD_CUT_WINDOW);
        try {
            cut = ofd_cut_stream(ctx, stm, cutter, buf);
        } catch (...) {
            cut = false;
        }
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stm);
        fz_drop_buffer(ctx, buf);
        delete cutter;
    }
    fz_catch(ctx)
    {
        delete pieces;
        fz_rethrow(ctx);
    }
    if (!cut) {
        delete pieces;
        return nullptr;
    }
    return pieces;
}

bool ofd_match_page_pieces(ofd_page_pieces *pieces, pugi::xml_node root)
{
    pieces->nodes.clear();
    try {
        for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || strcmp(ofd_local_name(c), "Content") != 0)
                continue;
            for (pugi::xml_node l = c.first_child(); l; l = l.next_sibling())
                if (l.type() == pugi::node_element && !strcmp(ofd_local_name(l), "Layer"))
                    pieces->nodes.push_back(l.internal_object());
        }
    } catch (...) {
        return false;
    }
    return pieces->nodes.size() == pieces->layers.size();
}

/* Parses one piece in place in `text` and draws its objects. */
static void ofd_draw_piece(fz_context *ctx, ofd_run *run, fz_matrix ctm, char *text, size_t len,
                           const ofd_line *line, const ofd_children_progress *progress)
{
    pugi::xml_document *xml = new (std::nothrow) pugi::xml_document;
    if (!xml)
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    fz_try(ctx)
    {
        const unsigned opts =
            ((pugi::parse_default | pugi::parse_fragment) & ~pugi::parse_wconv_attribute);
        pugi::xml_parse_result r = xml->load_buffer_inplace(text, len, opts, pugi::encoding_utf8);
        if (r.status == pugi::status_out_of_memory)
            fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
        if (r)
            ofd_draw_children(ctx, run, ctm, *xml, line, progress);
        else
            ofd_report_shortfall(ctx, run, "page objects not drawn: %s", r.description());
    }
    fz_always(ctx) delete xml;
    fz_catch(ctx) fz_rethrow(ctx);
}

/* As the pieces are drawn, the drawing is told what those not yet drawn
 * will weigh if they weigh as those drawn did, by their bytes: a page far
 * past its time ends early, before most of it is drawn in vain.  The page
 * is judged from its first 16 KB on, without its heaviest call: a page
 * that begins with a picture of its whole area and goes on with thousands
 * of light texts (a scan with its recognised text) is not taken for
 * thousands of pictures.  It is judged sooner once what it drew besides
 * that call is a sixth of what its time can do: 5,000 page fills of an
 * extended radial shading, 480 bytes and 0.64 s each at zoom 4, ran 19 s
 * to their first 16 KB. */
namespace {

struct ofd_piece_at {
    size_t all; /* bytes of all the page's pieces */
    size_t len; /* of the piece being drawn */
};

void ofd_project_pieces(ofd_run *run, void *arg, size_t done, size_t count)
{
    const ofd_piece_at *at = static_cast<const ofd_piece_at *>(arg);
    const double drawn_bytes = (double)run->piece_bytes_drawn + (count ? (double)at->len * done / count : 0);
    if (!(drawn_bytes > 0) || !(drawn_bytes < (double)at->all))
        return;
    const double drawn = engine_drawing_total() - run->work_before_pieces - engine_drawing_peak();
    const double judged = (double)ofd_drawing_time_limit() * ENGINE_WORK_PER_MS * OFD_JUDGED_WORK_PART;
    if (!(drawn_bytes >= (double)OFD_JUDGED_TEXT) && !(drawn >= judged))
        return;
    engine_drawing_project(drawn * ((double)at->all / drawn_bytes - 1));
}

} // namespace

/* Reads the layer's pieces from the page's file in turn, each into the
 * same buffer, and draws them. */
static void ofd_draw_pieces(fz_context *ctx, ofd_run *run, fz_matrix ctm, const ofd_page_pieces *pieces,
                            size_t layer, const ofd_line *line)
{
    fz_stream *stm = nullptr;
    fz_buffer *buf = nullptr;
    fz_var(stm);
    fz_var(buf);
    fz_try(ctx)
    {
        stm = ofd_open_entry(ctx, run->doc->pkg, pieces->loc);
        size_t at = 0, all = 0;
        for (const auto &each : pieces->layers)
            for (const auto &piece : each)
                all += piece.second - piece.first;
        for (size_t k = 0; k < pieces->layers[layer].size() && !ofd_run_stopped(run); k++) {
            const size_t begin = pieces->layers[layer][k].first, end = pieces->layers[layer][k].second;
            const size_t len = end - begin;
            if (!buf)
                buf = fz_new_buffer(ctx, len + 1);
            else if (buf->cap < len + 1)
                fz_resize_buffer(ctx, buf, len + 1);
            if (fz_skip(ctx, stm, begin - at) != begin - at || fz_read(ctx, stm, buf->data, len) != len)
                fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: %s ends early", pieces->loc.c_str());
            at = end;
            if (run->work_before_pieces < 0)
                run->work_before_pieces = engine_drawing_total();
            ofd_piece_at piece_at = {all, len};
            const ofd_children_progress progress = {ofd_project_pieces, &piece_at};
            ofd_draw_piece(ctx, run, ctm, (char *)buf->data, len, line, &progress);
            run->piece_bytes_drawn += len;
            ofd_project_pieces(run, &piece_at, 0, 0);
        }
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stm);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
    {
        const int code = fz_caught(ctx);
        if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER)
            fz_rethrow(ctx);
        ofd_report_shortfall(ctx, run, "layer not drawn: %s", fz_caught_message(ctx));
    }
}

bool ofd_draw_layer_pieces(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node layer,
                           const ofd_line *line)
{
    const ofd_page_pieces *pieces = run->pieces;
    if (!pieces)
        return false;
    size_t i = 0;
    while (i < pieces->nodes.size() && pieces->nodes[i] != layer.internal_object())
        i++;
    if (i == pieces->nodes.size())
        return false;
    if (!pieces->layers[i].empty())
        ofd_draw_pieces(ctx, run, ctm, pieces, i, line);
    return true;
}

void ofd_drop_page_pieces(ofd_page_pieces *pieces)
{
    delete pieces;
}
