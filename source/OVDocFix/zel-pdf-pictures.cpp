/*
 * zel-pdf-pictures.cpp: a PDF page's JPEG 2000 pictures weighed before the
 * page runs.
 *
 * MuPDF decodes a JPEG 2000 picture of a PDF when its interpreter loads
 * the picture (pdf_load_image -> pdf_load_jpx), before any device call is
 * made for it: the weighing device in front of the list would only see
 * the decoded pixels, seconds and hundreds of megabytes later (an 8000 x
 * 8000 picture: 5.2 s and 317 MiB).  pdf_load_image first looks the
 * picture's object up in MuPDF's store, and takes what it finds there.
 * So before the page runs, its resources (and those of the forms,
 * patterns, soft masks and Type 3 fonts they name, and of its annotations'
 * appearances) are walked for pictures of JPEG 2000, whose SIZ marker says
 * what decoding them will cost (ofd-picture-charge.cpp).  One too heavy to
 * decode gets a stand-in in the store under its object: a picture of its
 * codestream that is not decoded, which the weighing device weighs by the
 * same header and refuses, naming it in the page's reason; the stand-ins
 * are taken back once the page has run, so that nothing else meets them.
 * The others are decoded by the interpreter as before, their weight
 * counted in the drawing's forecast.  A picture whose soft mask is such a
 * JPEG 2000 gets the stand-in itself (MuPDF loads a soft mask with its
 * picture, not through the store).
 *
 * A processor filter could not do this: the interpreter loads the picture
 * before it hands it to any processor.
 */
#include "zel-pdf-pictures.h"

#include "ofd-imp.h"
#include "ofd-picture-charge.h"
#include "zel-drawing-clock.h"

#include <mupdf/pdf.h>

#include <algorithm>
#include <map>
#include <pthread.h>
#include <set>
#include <new>
#include <string.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct engine_pdf_stand_ins {
    std::vector<std::pair<pdf_obj *, fz_image *>> placed; /* kept key, kept stand-in */
    std::vector<std::pair<pdf_obj *, pdf_font_desc *>> fonts; /* kept key, kept stand-in */
    std::vector<std::pair<fz_font *, int>> glyphs;            /* left out of those fonts */
};

namespace {

/* The glyphs left out of the Type 3 fonts placed for pages under way, on
 * any thread: the weighing device asks of every Type 3 glyph it weighs,
 * which costs one atomic read while there are none. */
pthread_mutex_t g_left_out_lock = PTHREAD_MUTEX_INITIALIZER;
std::set<std::pair<fz_font *, int>> g_left_out;
int g_left_out_count = 0;

void note_left_out(const std::vector<std::pair<fz_font *, int>> &glyphs, bool add)
{
    pthread_mutex_lock(&g_left_out_lock);
    for (const auto &g : glyphs) {
        if (add)
            g_left_out.insert(g);
        else
            g_left_out.erase(g);
    }
    __atomic_store_n(&g_left_out_count, (int)g_left_out.size(), __ATOMIC_RELEASE);
    pthread_mutex_unlock(&g_left_out_lock);
}

/* Bytes read from the start of a stream to find the SIZ marker; a JP2
 * file whose codestream box comes later is read whole. */
const size_t kHeadBytes = 64 * 1024;
/* Objects a page's walk looks at, at most. */
const int kMostObjects = 20000;

/*
 * Content read again.  The interpreter reads a form's content anew at each
 * use (its stream opened, its operators parsed, its box clipped), and a
 * form used by a form is read as often as the two uses multiply: forms of
 * an A4 page nested 8 deep, each using the next 8 times (2 KB), are 2.4
 * million readings of 12 us each, made of device calls too light for any
 * weight to see.  So before the page runs, the contents that use forms
 * which themselves use forms, patterns or soft masks are scanned for the
 * names they use ("/Fm1 Do"), and what one reading of the page's content
 * costs with all it reads again is foreseen (engine_drawing_foresee_reading).
 * A page whose forms use none (nearly every page) scans nothing.
 */

/* What one use of a form costs the interpreter besides its operators
 * (Release: 12 us each, nested 6 and 7 deep), and each byte of content
 * read, in units of 200 ns. */
const double kReadingPerRun = 60;
const double kReadingPerByte = 0.025;
/* Bytes of content a page's scan inflates, at most; past that, what is
 * left counts each name it could use once. */
const size_t kMostScanned = 16 << 20;
/* Nesting followed, at most (the interpreter refuses deeper). */
const int kMostNesting = 64;
/* Resources a page's reckoning looks at, at most (forms without
 * resources of their own read with those of the form using them). */
const int kMostVisits = 50000;
/* A reading's cost is kept below this: it only has to be far past any
 * drawing's time. */
const double kMostReading = 1e15;

struct reading {
    fz_context *ctx;
    size_t scanned = 0;
    int visits = 0; /* resources looked at */
    /* One reading of a content (its object) with the resources in force,
     * everything it reads again included. */
    std::map<std::pair<int, pdf_obj *>, double> cost;
    std::unordered_set<int> under_way; /* contents being reckoned */
};

bool is_space(unsigned char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_delimiter(unsigned char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

/* Operators that paint: a tiling pattern's cell in force is read again
 * for each (MuPDF's list records a tile each time), and a soft mask's
 * group in force too (the mask is made anew for each object drawn).  An
 * inline picture is counted at its ID (its EI is skipped with its data). */
bool is_painting(const char *word, size_t len)
{
    static const char *const ops[] = {"f", "F",  "f*", "B",  "B*", "b",  "b*", "S",
                                      "s", "Tj", "TJ", "'",  "\"", "sh", "Do", "ID"};
    for (const char *op : ops)
        if (strlen(op) == len && !memcmp(op, word, len))
            return true;
    return false;
}

/* How often each name is the operand of the operators that read content
 * of a resource again: Do (forms), scn and SCN (patterns), gs (soft
 * masks), and under the empty name how many painting operators there
 * are.  The names are read as the interpreter reads them (#hh escapes),
 * strings and comments skipped, an inline picture's data up to its EI. */
void count_names(const unsigned char *p, size_t n, std::unordered_map<std::string, double> *uses)
{
    size_t i = 0;
    std::string name;
    bool after_name = false;
    while (i < n) {
        const unsigned char c = p[i];
        if (is_space(c)) {
            i++;
        } else if (c == '%') {
            while (i < n && p[i] != '\n' && p[i] != '\r')
                i++;
        } else if (c == '(') {
            int depth = 0;
            for (; i < n; i++) {
                if (p[i] == '\\')
                    i++;
                else if (p[i] == '(')
                    depth++;
                else if (p[i] == ')' && --depth == 0) {
                    i++;
                    break;
                }
            }
            after_name = false;
        } else if (c == '<' && i + 1 < n && p[i + 1] != '<') {
            while (i < n && p[i] != '>')
                i++;
            i++;
            after_name = false;
        } else if (c == '/') {
            name.clear();
            for (i++; i < n && !is_space(p[i]) && !is_delimiter(p[i]); i++) {
                int hi, lo;
                if (p[i] == '#' && i + 2 < n && (hi = ofd_hex_digit(p[i + 1])) >= 0 &&
                    (lo = ofd_hex_digit(p[i + 2])) >= 0) {
                    name += (char)(hi * 16 + lo);
                    i += 2;
                } else {
                    name += (char)p[i];
                }
            }
            after_name = true;
        } else if (is_delimiter(c)) {
            i++;
            after_name = false;
        } else {
            const size_t start = i;
            while (i < n && !is_space(p[i]) && !is_delimiter(p[i]))
                i++;
            const size_t len = i - start;
            const char *word = (const char *)p + start;
            if (after_name && ((len == 2 && (!memcmp(word, "Do", 2) || !memcmp(word, "gs", 2))) ||
                               (len == 3 && (!memcmp(word, "scn", 3) || !memcmp(word, "SCN", 3)))))
                (*uses)[name] += 1;
            if (is_painting(word, len))
                (*uses)[std::string()] += 1; /* no name is empty */
            if (len == 2 && !memcmp(word, "ID", 2)) {
                /* An inline picture's data, to the EI after it. */
                for (i++; i + 2 <= n; i++) {
                    if (p[i] == 'E' && p[i + 1] == 'I' && is_space(p[i - 1]) && (i + 2 == n || is_space(p[i + 2]) ||
                                                                                   is_delimiter(p[i + 2]))) {
                        i += 2;
                        break;
                    }
                }
            }
            after_name = false;
        }
    }
}

/* Adds the uses in a content's stream (or array of streams) to *uses;
 * false when they could not all be counted: the page's bound on bytes
 * scanned reached, or the stream unreadable or past memory (the caller
 * then counts each name once).  It throws nothing, as what calls it
 * holds C++ objects a throw would leave behind. */
bool scan_content(reading *r, pdf_obj *content, std::unordered_map<std::string, double> *uses)
{
    fz_context *ctx = r->ctx;
    if (pdf_is_array(ctx, content)) {
        for (int i = 0, n = pdf_array_len(ctx, content); i < n; i++)
            if (!scan_content(r, pdf_array_get(ctx, content, i), uses))
                return false;
        return true;
    }
    if (!pdf_is_stream(ctx, content))
        return true;
    if (r->scanned >= kMostScanned)
        return false;
    fz_stream *stm = nullptr;
    fz_buffer *buf = nullptr;
    fz_var(stm);
    fz_var(buf);
    bool counted = false;
    fz_try(ctx)
    {
        stm = pdf_open_stream(ctx, content);
        /* Inflated up to what the page's bound leaves, and one byte more
         * to know whether there was more. */
        const size_t room = kMostScanned - r->scanned;
        buf = fz_new_buffer(ctx, 4096);
        for (;;) {
            if (buf->len == buf->cap)
                fz_grow_buffer(ctx, buf);
            const size_t want = std::min(buf->cap - buf->len, room + 1 - buf->len);
            const size_t got = want ? fz_read(ctx, stm, buf->data + buf->len, want) : 0;
            buf->len += got;
            if (!got || buf->len > room)
                break;
        }
        r->scanned += std::min(buf->len, room);
        try {
            count_names(buf->data, buf->len, uses);
            counted = buf->len <= room;
        } catch (...) {
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) counted = false;
    return counted;
}

/* The bytes of a stream (or array of streams) as stored: what its reading
 * is reckoned by when it is not scanned. */
double stored_bytes(fz_context *ctx, pdf_obj *content)
{
    if (!pdf_is_array(ctx, content))
        return pdf_is_stream(ctx, content) ? (double)pdf_dict_get_int(ctx, content, PDF_NAME(Length)) : 0;
    double bytes = 0;
    for (int i = 0, n = pdf_array_len(ctx, content); i < n; i++)
        bytes += stored_bytes(ctx, pdf_array_get(ctx, content, i));
    return bytes;
}

/* A resource whose content the interpreter reads at each use: a form, a
 * tiling pattern, a soft mask's group (through its graphics state), with
 * the resources it reads them with (a form without its own takes those
 * in force); null otherwise. */
pdf_obj *read_content(fz_context *ctx, pdf_obj *kind, pdf_obj *value, pdf_obj *res, pdf_obj **own_res)
{
    pdf_obj *content = nullptr;
    if (kind == PDF_NAME(XObject)) {
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, value, PDF_NAME(Subtype)), PDF_NAME(Form)))
            content = value;
    } else if (kind == PDF_NAME(Pattern)) {
        if (pdf_dict_get_int(ctx, value, PDF_NAME(PatternType)) == 1)
            content = value;
    } else {
        pdf_obj *smask = pdf_dict_get(ctx, value, PDF_NAME(SMask));
        if (pdf_is_dict(ctx, smask))
            content = pdf_dict_get(ctx, smask, PDF_NAME(G));
    }
    if (!pdf_is_stream(ctx, content))
        return nullptr;
    pdf_obj *own = pdf_dict_get(ctx, content, PDF_NAME(Resources));
    *own_res = pdf_is_dict(ctx, own) ? own : res;
    return content;
}

/* What one reading of the content costs, with what it reads again.  A
 * content whose resources read no content is read once per use, as the
 * clock sees; one that does is scanned for how often it uses each, but
 * not a page's own content (root) whose resources read only such
 * contents: nearly every page that has forms. */
double content_reading(reading *r, pdf_obj *content, pdf_obj *res, bool root, int depth)
{
    fz_context *ctx = r->ctx;
    /* A stream is known by its number (resolved, it is a dictionary). */
    const int num = pdf_to_num(ctx, content);
    res = pdf_resolve_indirect(ctx, res);
    const double plain = kReadingPerRun + kReadingPerByte * stored_bytes(ctx, content);
    if (depth > kMostNesting || r->visits > kMostVisits)
        return plain;
    const auto key = std::make_pair(num, res);
    auto known = r->cost.find(key);
    if (known != r->cost.end())
        return known->second;
    if (!r->under_way.insert(num).second)
        return 0; /* a form that uses itself: the interpreter refuses it */
    static pdf_obj *const kinds[] = {PDF_NAME(XObject), PDF_NAME(Pattern), PDF_NAME(ExtGState)};
    struct resource {
        std::string name;
        pdf_obj *kind;
        double each;
    };
    std::vector<resource> named;
    bool nested = false;
    for (pdf_obj *kind : kinds) {
        pdf_obj *dict = pdf_dict_get(ctx, res, kind);
        for (int i = 0, n = pdf_dict_len(ctx, dict); i < n && ++r->visits <= kMostVisits; i++) {
            pdf_obj *own_res = nullptr;
            pdf_obj *inner = read_content(ctx, kind, pdf_dict_get_val(ctx, dict, i), res, &own_res);
            if (!inner)
                continue;
            const double each = content_reading(r, inner, own_res, false, depth + 1);
            nested = nested || each > kReadingPerRun + kReadingPerByte * stored_bytes(ctx, inner);
            named.push_back({pdf_to_name(ctx, pdf_dict_get_key(ctx, dict, i)), kind, each});
        }
    }
    r->under_way.erase(num);
    double cost = plain;
    if (!named.empty() && (nested || !root)) {
        std::unordered_map<std::string, double> uses;
        /* Past the bound on bytes scanned, each is counted once. */
        const bool counted = scan_content(r, content, &uses);
        for (const auto &n : named) {
            auto u = uses.find(n.name);
            double times = counted ? (u == uses.end() ? 0 : u->second) : 1;
            /* A pattern or a soft mask chosen is read again at each
             * painting after. */
            if (n.kind != PDF_NAME(XObject) && times > 0)
                times = std::max(times, uses[std::string()]);
            cost += times * n.each;
        }
    }
    cost = std::min(cost, kMostReading);
    r->cost.emplace(key, cost);
    return cost;
}

struct walk {
    fz_context *ctx;
    std::unordered_set<int> seen; /* indirect objects walked */
    int objects = 0;
    engine_pdf_stand_ins *stand_ins = nullptr;
    reading read;
};

/* The JPEG 2000 codestream (or JP2 file) of a picture's stream, enough of
 * it to read its header. */
fz_buffer *jpx_head(fz_context *ctx, pdf_obj *image)
{
    fz_buffer *head = fz_new_buffer(ctx, kHeadBytes);
    fz_stream *stm = nullptr;
    fz_var(stm);
    fz_try(ctx)
    {
        stm = pdf_open_stream(ctx, image);
        head->len = fz_read(ctx, stm, head->data, kHeadBytes);
    }
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, head);
        fz_rethrow(ctx);
    }
    /* The coding styles of a tile-part past the head weigh as much as the
     * main header's: such a stream is read whole. */
    ofd_jpx_size size;
    if (head->len == kHeadBytes && (!ofd_read_jpx_size(head->data, head->len, &size) || !size.whole)) {
        fz_drop_buffer(ctx, head);
        head = pdf_load_stream(ctx, image);
    }
    return head;
}

/* What decoding the JPEG 2000 picture costs (0: not JPEG 2000, or its
 * header unreadable: OpenJPEG then decodes nothing), and its stream's
 * head in *head. */
double jpx_work(fz_context *ctx, pdf_obj *image, fz_buffer **head)
{
    *head = nullptr;
    if (!pdf_is_jpx_image(ctx, image))
        return 0;
    *head = jpx_head(ctx, image);
    ofd_jpx_size size;
    if (!ofd_read_jpx_size((*head)->data, (*head)->len, &size))
        return 0;
    return ofd_jpx_decode_work(size);
}

/* A picture of the codestream, as large as its header says, that the
 * weighing device weighs as a JPEG 2000 and refuses.  A conversion that
 * writes the page as vectors copies it as it is: the picture's own
 * stream, read whole, stands in for it. */
fz_image *stand_in(fz_context *ctx, fz_buffer *head)
{
    ofd_jpx_size size;
    ofd_read_jpx_size(head->data, head->len, &size);
    return ofd_new_undecoded_jpx(ctx, head, size);
}

/* Places a stand-in for the picture `key` made of `head` (its own
 * stream's head, or its mask's), unless the store holds its pixels
 * already. */
void place(walk *w, pdf_obj *key, fz_buffer *head, bool own)
{
    fz_context *ctx = w->ctx;
    fz_image *known = (fz_image *)pdf_find_item(ctx, fz_drop_image_imp, key);
    if (known) {
        fz_drop_image(ctx, known);
        return;
    }
    if (!w->stand_ins)
        w->stand_ins = new (std::nothrow) engine_pdf_stand_ins;
    if (!w->stand_ins)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    fz_buffer *whole = own && head->len == kHeadBytes ? pdf_load_stream(ctx, key) : fz_keep_buffer(ctx, head);
    fz_image *image = nullptr;
    fz_try(ctx) image = stand_in(ctx, whole);
    fz_always(ctx) fz_drop_buffer(ctx, whole);
    fz_catch(ctx) fz_rethrow(ctx);
    bool kept = false;
    try {
        w->stand_ins->placed.emplace_back(pdf_keep_obj(ctx, key), image);
        kept = true;
    } catch (...) {
    }
    if (!kept) {
        pdf_drop_obj(ctx, key);
        fz_drop_image(ctx, image);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    }
    pdf_store_item(ctx, key, image, fz_image_size(ctx, image));
}

/* A picture named by a page: its JPEG 2000 (or its soft mask's) weighed. */
void weigh_image(walk *w, pdf_obj *key)
{
    fz_context *ctx = w->ctx;
    fz_buffer *head = nullptr, *mask_head = nullptr;
    fz_var(head);
    fz_var(mask_head);
    fz_try(ctx)
    {
        const double work = jpx_work(ctx, key, &head);
        /* A soft mask, or a mask given as a picture, is loaded with it. */
        pdf_obj *mask = pdf_dict_geta(ctx, key, PDF_NAME(SMask), PDF_NAME(Mask));
        const double mask_work = pdf_is_dict(ctx, mask) ? jpx_work(ctx, mask, &mask_head) : 0;
        if (work > OFD_DECODE_LIMIT || mask_work > OFD_DECODE_LIMIT) {
            place(w, key, work >= mask_work ? head : mask_head, work >= mask_work);
        } else if (work + mask_work > 0) {
            fz_image *known = (fz_image *)pdf_find_item(ctx, fz_drop_image_imp, key);
            if (known)
                fz_drop_image(ctx, known);
            else
                engine_drawing_foresee(work + mask_work);
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, head);
        fz_drop_buffer(ctx, mask_head);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

/* One reading of a page's content, an appearance or a glyph's procedure,
 * with what it reads again; out of memory thrown as MuPDF throws it. */
double reading_of(reading *r, pdf_obj *content, pdf_obj *res)
{
    double cost = 0;
    bool done = false;
    try {
        cost = content_reading(r, content, res, true, 0);
        done = true;
    } catch (const std::bad_alloc &) {
    }
    if (!done)
        fz_throw(r->ctx, FZ_ERROR_MEMORY, "out of memory");
    return cost;
}

/* A Type 3 font whose glyph procedures read more than one call may
 * weigh: MuPDF runs every procedure of a font when it loads it (into a
 * list for each glyph), in a call no clock can end, and a procedure using
 * forms that use forms is read as often as their uses multiply (a glyph
 * of forms nested 8 deep took 18 s and 270 MB there).  Such a font is
 * loaded before the page runs, without those procedures, and placed in
 * MuPDF's store, where the interpreter takes it from; its glyphs left out
 * are weighed past any call by the weighing device.  `res` is what the
 * font is read with when it has no resources of its own. */
void weigh_type3(walk *w, pdf_obj *font, pdf_obj *res)
{
    fz_context *ctx = w->ctx;
    pdf_obj *own = pdf_dict_get(ctx, font, PDF_NAME(Resources));
    pdf_obj *font_res = pdf_is_dict(ctx, own) ? own : res;
    pdf_obj *procs = pdf_dict_get(ctx, font, PDF_NAME(CharProcs));
    std::vector<pdf_obj *> heavy;
    for (int i = 0, n = pdf_dict_len(ctx, procs); i < n; i++) {
        pdf_obj *proc = pdf_dict_get_val(ctx, procs, i);
        if (pdf_is_stream(ctx, proc) && reading_of(&w->read, proc, font_res) > ENGINE_CALL_LIMIT)
            heavy.push_back(proc);
    }
    if (heavy.empty())
        return;
    pdf_document *doc = pdf_get_bound_document(ctx, font);
    if (!doc)
        return;
    pdf_font_desc *desc = pdf_load_type3_font(ctx, doc, res, font);
    pdf_font_desc *known = (pdf_font_desc *)pdf_find_item(ctx, desc->storable.drop, font);
    if (known) {
        /* Loaded already: its cost is paid, and each glyph is weighed by
         * the list it made. */
        pdf_drop_font(ctx, known);
        pdf_drop_font(ctx, desc);
        return;
    }
    /* The procedures as the font holds them, by code: a code whose
     * procedure has the bytes of one found too costly is loaded without
     * it (the same bytes read with the same resources cost the same). */
    std::vector<std::pair<fz_font *, int>> left_out;
    left_out.reserve(256); /* nothing allocated inside the fz_try below */
    fz_buffer *bytes = nullptr;
    fz_var(bytes);
    fz_try(ctx)
    {
        for (pdf_obj *proc : heavy) {
            bytes = pdf_load_stream(ctx, proc);
            for (int gid = 0; gid < 256; gid++) {
                fz_buffer *own = desc->font->t3procs[gid];
                if (own && own->len == bytes->len && !memcmp(own->data, bytes->data, bytes->len)) {
                    fz_drop_buffer(ctx, own);
                    desc->font->t3procs[gid] = nullptr;
                    left_out.emplace_back(desc->font, gid);
                }
            }
            fz_drop_buffer(ctx, bytes);
            bytes = nullptr;
        }
        /* Stored before its glyphs are made, as MuPDF stores a font it
         * loads: a procedure showing the font's own glyphs finds it. */
        pdf_store_item(ctx, font, desc, desc->size);
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, bytes);
        pdf_drop_font(ctx, desc);
        fz_rethrow(ctx);
    }
    if (!w->stand_ins)
        w->stand_ins = new (std::nothrow) engine_pdf_stand_ins;
    bool kept = false;
    pdf_obj *key = pdf_keep_obj(ctx, font);
    try {
        if (w->stand_ins) {
            w->stand_ins->fonts.emplace_back(key, desc);
            kept = true;
            w->stand_ins->glyphs.insert(w->stand_ins->glyphs.end(), left_out.begin(), left_out.end());
            note_left_out(left_out, true);
        }
    } catch (...) {
    }
    if (!kept) {
        pdf_remove_item(ctx, desc->storable.drop, font);
        pdf_drop_obj(ctx, key);
        pdf_drop_font(ctx, desc);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    }
    pdf_load_type3_glyphs(ctx, doc, desc);
}

void walk_resources(walk *w, pdf_obj *res, int depth);

/* Whether the object is walked now: once per page, up to a bound. */
bool first_visit(walk *w, pdf_obj *obj)
{
    if (++w->objects > kMostObjects)
        return false;
    const int num = pdf_to_num(w->ctx, obj);
    return num <= 0 || w->seen.insert(num).second;
}

/* A content stream's resources (a form, a pattern, an appearance). */
void walk_content(walk *w, pdf_obj *content, int depth)
{
    if (first_visit(w, content))
        walk_resources(w, pdf_dict_get(w->ctx, content, PDF_NAME(Resources)), depth + 1);
}

void walk_resources(walk *w, pdf_obj *res, int depth)
{
    fz_context *ctx = w->ctx;
    if (!pdf_is_dict(ctx, res) || depth > 32)
        return;
    pdf_obj *xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n && w->objects <= kMostObjects; i++) {
        pdf_obj *x = pdf_dict_get_val(ctx, xobjects, i);
        pdf_obj *subtype = pdf_dict_get(ctx, x, PDF_NAME(Subtype));
        if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) {
            if (pdf_is_indirect(ctx, x) && first_visit(w, x))
                weigh_image(w, x);
        } else if (pdf_name_eq(ctx, subtype, PDF_NAME(Form))) {
            walk_content(w, x, depth);
        }
    }
    pdf_obj *patterns = pdf_dict_get(ctx, res, PDF_NAME(Pattern));
    for (int i = 0, n = pdf_dict_len(ctx, patterns); i < n; i++)
        walk_content(w, pdf_dict_get_val(ctx, patterns, i), depth);
    pdf_obj *states = pdf_dict_get(ctx, res, PDF_NAME(ExtGState));
    for (int i = 0, n = pdf_dict_len(ctx, states); i < n; i++) {
        pdf_obj *smask = pdf_dict_get(ctx, pdf_dict_get_val(ctx, states, i), PDF_NAME(SMask));
        if (pdf_is_dict(ctx, smask))
            walk_content(w, pdf_dict_get(ctx, smask, PDF_NAME(G)), depth);
    }
    pdf_obj *fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
    for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n; i++) {
        pdf_obj *font = pdf_dict_get_val(ctx, fonts, i);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)), PDF_NAME(Type3)) && first_visit(w, font)) {
            walk_resources(w, pdf_dict_get(ctx, font, PDF_NAME(Resources)), depth + 1);
            weigh_type3(w, font, res);
        }
    }
}

/* An annotation's appearances: a stream, or a stream for each state. */
void walk_appearance(walk *w, pdf_annot *annot)
{
    fz_context *ctx = w->ctx;
    pdf_obj *normal = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(AP)), PDF_NAME(N));
    if (pdf_is_stream(ctx, normal)) {
        walk_content(w, normal, 0);
        return;
    }
    for (int i = 0, n = pdf_dict_len(ctx, normal); i < n; i++)
        walk_content(w, pdf_dict_get_val(ctx, normal, i), 0);
}

/* Foresees what the page's contents and its annotations' appearances read
 * again, beyond one reading of each. */
void foresee_reading(walk *w, pdf_page *page)
{
    fz_context *ctx = w->ctx;
    reading &r = w->read;
    double again = 0;
    auto add = [&](pdf_obj *content, pdf_obj *res) {
        again += reading_of(&r, content, res) - kReadingPerRun - kReadingPerByte * stored_bytes(ctx, content);
    };
    add(pdf_page_contents(ctx, page), pdf_page_resources(ctx, page));
    for (int widgets = 0; widgets < 2; widgets++) {
        for (pdf_annot *a = widgets ? pdf_first_widget(ctx, page) : pdf_first_annot(ctx, page); a;
             a = widgets ? pdf_next_widget(ctx, a) : pdf_next_annot(ctx, a)) {
            pdf_obj *normal = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_annot_obj(ctx, a), PDF_NAME(AP)), PDF_NAME(N));
            if (!pdf_is_stream(ctx, normal))
                normal = pdf_dict_get(ctx, normal, pdf_dict_get(ctx, pdf_annot_obj(ctx, a), PDF_NAME(AS)));
            if (pdf_is_stream(ctx, normal))
                add(normal, pdf_dict_get(ctx, normal, PDF_NAME(Resources)));
        }
    }
    engine_drawing_foresee_reading(again);
}

} // namespace

engine_pdf_stand_ins *engine_pdf_weigh_pictures(fz_context *ctx, fz_page *page)
{
    pdf_page *pdfpage = pdf_page_from_fz_page(ctx, page);
    if (!pdfpage)
        return nullptr;
    walk *w = new (std::nothrow) walk;
    if (!w)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    w->ctx = ctx;
    w->read.ctx = ctx;
    engine_pdf_stand_ins *placed = nullptr;
    fz_var(placed);
    fz_try(ctx)
    {
        walk_resources(w, pdf_page_resources(ctx, pdfpage), 0);
        for (pdf_annot *a = pdf_first_annot(ctx, pdfpage); a; a = pdf_next_annot(ctx, a))
            walk_appearance(w, a);
        for (pdf_annot *a = pdf_first_widget(ctx, pdfpage); a; a = pdf_next_widget(ctx, a))
            walk_appearance(w, a);
        foresee_reading(w, pdfpage);
    }
    fz_always(ctx)
    {
        placed = w->stand_ins;
        delete w;
    }
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY || fz_caught(ctx) == FZ_ERROR_ABORT) {
            engine_pdf_take_back_pictures(ctx, placed);
            fz_rethrow(ctx);
        }
        /* A damaged resource is met again, and reported, when the page
         * runs; what was walked before it stands. */
        fz_warn(ctx, "pictures of the page not weighed: %s", fz_caught_message(ctx));
    }
    return placed;
}

bool engine_pdf_left_out_glyphs(const engine_pdf_stand_ins *stand_ins)
{
    return stand_ins && !stand_ins->glyphs.empty();
}

bool engine_pdf_glyph_left_out(fz_font *font, int gid)
{
    if (!__atomic_load_n(&g_left_out_count, __ATOMIC_ACQUIRE))
        return false;
    pthread_mutex_lock(&g_left_out_lock);
    const bool out = g_left_out.count(std::make_pair(font, gid)) > 0;
    pthread_mutex_unlock(&g_left_out_lock);
    return out;
}

void engine_pdf_take_back_pictures(fz_context *ctx, engine_pdf_stand_ins *stand_ins)
{
    if (!stand_ins)
        return;
    for (auto &p : stand_ins->placed) {
        /* Only our own stand-in is taken out (the store may have let it go
         * and kept the picture decoded since). */
        fz_image *known = (fz_image *)pdf_find_item(ctx, fz_drop_image_imp, p.first);
        if (known == p.second)
            pdf_remove_item(ctx, fz_drop_image_imp, p.first);
        fz_drop_image(ctx, known);
        fz_drop_image(ctx, p.second);
        pdf_drop_obj(ctx, p.first);
    }
    note_left_out(stand_ins->glyphs, false);
    for (auto &f : stand_ins->fonts) {
        pdf_font_desc *known = (pdf_font_desc *)pdf_find_item(ctx, f.second->storable.drop, f.first);
        if (known == f.second)
            pdf_remove_item(ctx, f.second->storable.drop, f.first);
        if (known)
            pdf_drop_font(ctx, known);
        pdf_drop_font(ctx, f.second);
        pdf_drop_obj(ctx, f.first);
    }
    delete stand_ins;
}
