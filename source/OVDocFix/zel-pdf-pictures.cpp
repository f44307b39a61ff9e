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
#include "zel.h"

#include <mupdf/pdf.h>

#include <algorithm>
#include <map>
#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <stdlib.h>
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
/* Objects a page's walk looks at, at most, besides its pictures: forms,
 * patterns, soft masks and Type 3 fonts.  Every picture named by what it
 * looks at is looked at (once each), as one past the bound would be
 * decoded unweighed when the page loads it. */
const int kMostObjects = 20000;
/* Bytes of JPEG 2000 streams a page's walk reads to weigh them, at most:
 * a picture past that is refused unread. */
const size_t kMostHeadBytes = 64 << 20;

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
/* Resources that read content a page's reckoning looks at, at most
 * (forms without resources of their own read with those of the form using
 * them), and names it looks through for them, at most: names of other
 * resources ahead of the forms do not hide them. */
const int kMostVisits = 50000;
const int kMostNames = 1 << 20;
/* A reading's cost is kept below this: it only has to be far past any
 * drawing's time. */
const double kMostReading = 1e15;

struct reading {
    fz_context *ctx;
    size_t scanned = 0;
    int visits = 0; /* resources looked at */
    int names = 0;  /* names looked through */
    /* One reading of a content (its object) with the resources in force,
     * everything it reads again included. */
    std::map<std::pair<int, pdf_obj *>, double> cost;
    /* The same for a content reckoned as read once for each reading of
     * the page (see content_reading), and whether it left uses out. */
    std::map<std::pair<int, pdf_obj *>, std::pair<double, bool>> cost_once;
    /* Contents being reckoned, by their place in the chain reckoning
     * them, and the earliest place of one met again (counted as 0) while
     * reckoning the innermost: a cost counted so stands only for a
     * reckoning started there, and is not kept. */
    std::unordered_map<int, int> under_way;
    int met_again = INT_MAX;
    /* Paintings of one reading of a form (its object, the resources in
     * force, whether a group counts one), and those being counted. */
    std::map<std::pair<std::pair<int, pdf_obj *>, bool>, double> paintings;
    std::unordered_set<int> painting_under_way;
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

/* What a content's operators do to the reading: how often each name is
 * the operand of Do, how many paintings each pattern or soft mask chosen
 * is in force for (MuPDF's list records a tiling pattern's cell anew for
 * each painting, and makes a soft mask's group anew for each object
 * drawn), and the forms used while one is in force, whose own paintings
 * it is in force for too. */
struct scanned {
    std::unordered_map<std::string, double> uses;     /* Do, by name */
    std::unordered_map<std::string, double> in_force; /* paintings, by pattern or mask name */
    /* Uses of a form (first) while a pattern or soft mask (second) was in
     * force; `mask` in the key tells which. */
    std::map<std::pair<std::string, std::string>, std::pair<double, bool>> under;
    double paintings = 0; /* of the content itself */
};

/* What the scan knows of the names in force: those of the graphics
 * states that choose a soft mask (others leave it as it is). */
struct scan_names {
    const std::unordered_set<std::string> *masks = nullptr;
};

/* The pattern and soft mask in force, saved by q and restored by Q. */
struct in_force_state {
    const std::string *fill = nullptr, *stroke = nullptr, *mask = nullptr;
};

enum { kPaintsFill = 1, kPaintsStroke = 2 };

/* Which of the fill and the stroke an operator paints with (0: none).  An
 * inline picture is counted at its ID (its EI is skipped with its data);
 * a form or picture used with Do paints with both (its own operators). */
int painting(const char *word, size_t len)
{
    static const struct {
        const char *op;
        int kind;
    } ops[] = {{"f", kPaintsFill},  {"F", kPaintsFill},   {"f*", kPaintsFill},  {"B", 3},     {"B*", 3},
               {"b", 3},            {"b*", 3},            {"S", kPaintsStroke}, {"s", kPaintsStroke},
               {"Tj", 3},           {"TJ", 3},            {"'", 3},             {"\"", 3},    {"sh", kPaintsFill},
               {"Do", 3},           {"ID", kPaintsFill}};
    for (const auto &o : ops)
        if (strlen(o.op) == len && !memcmp(o.op, word, len))
            return o.kind;
    return 0;
}

bool word_is(const char *word, size_t len, const char *op)
{
    return strlen(op) == len && !memcmp(op, word, len);
}

/* The bytes of an unfiltered inline picture's data, from its dictionary's
 * keys as read (-1: filtered, or not known): MuPDF reads exactly so many
 * before it looks for EI. */
struct inline_dict {
    double w = 0, h = 0, bpc = 8, comps = 1;
    bool filtered = false, known_space = true;
    double data_bytes() const
    {
        if (filtered || !known_space || !(w > 0) || !(h > 0))
            return -1;
        return ceil(w * comps * bpc / 8) * h;
    }
};

/* Reads the content's operators into *out, as the interpreter reads them
 * (names with #hh escapes; strings, comments and inline pictures' data
 * skipped). */
void count_names(const unsigned char *p, size_t n, const scan_names &names, scanned *out)
{
    size_t i = 0;
    std::string name, key;
    bool after_name = false;
    std::vector<in_force_state> saved;
    in_force_state now;
    bool after_number = false;
    bool in_inline = false; /* between BI and ID */
    inline_dict dict;
    const auto add_painting = [&](int kind) {
        out->paintings += 1;
        if ((kind & kPaintsFill) && now.fill)
            out->in_force[*now.fill] += 1;
        if ((kind & kPaintsStroke) && now.stroke)
            out->in_force[*now.stroke] += 1;
        if (now.mask)
            out->in_force[*now.mask] += 1;
    };
    /* The name the map keeps (its key outlives the scan's strings). */
    const auto keep = [&](const std::string &s) -> const std::string * {
        return &out->in_force.emplace(s, 0).first->first;
    };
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
            after_name = after_number = false;
        } else if (c == '<' && i + 1 < n && p[i + 1] != '<') {
            while (i < n && p[i] != '>')
                i++;
            i++;
            after_name = after_number = false;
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
            if (in_inline) {
                /* A key, or the value of /CS or /F. */
                if (key == "CS" || key == "ColorSpace") {
                    dict.comps = name == "RGB" || name == "DeviceRGB" ? 3
                                 : name == "CMYK" || name == "DeviceCMYK" ? 4
                                 : name == "G" || name == "DeviceGray" || name == "I" || name == "Indexed" ? 1
                                 : 0;
                    dict.known_space = dict.comps > 0;
                    key.clear();
                } else if (key == "F" || key == "Filter") {
                    dict.filtered = true;
                    key.clear();
                } else {
                    key = name;
                }
            }
            after_name = true;
            after_number = false;
        } else if (c == '[' && in_inline && (key == "F" || key == "Filter" || key == "CS" || key == "ColorSpace")) {
            /* A filter array, or an indexed or named colour space. */
            if (key == "F" || key == "Filter")
                dict.filtered = true;
            else
                dict.known_space = false;
            key.clear();
            i++;
        } else if (is_delimiter(c)) {
            i++;
            after_name = after_number = false;
        } else {
            const size_t start = i;
            while (i < n && !is_space(p[i]) && !is_delimiter(p[i]))
                i++;
            const size_t len = i - start;
            const char *word = (const char *)p + start;
            if (in_inline) {
                const double v = atof(std::string(word, len).c_str());
                if (key == "W" || key == "Width")
                    dict.w = v;
                else if (key == "H" || key == "Height")
                    dict.h = v;
                else if (key == "BPC" || key == "BitsPerComponent")
                    dict.bpc = v;
                else if ((key == "IM" || key == "ImageMask") && word_is(word, len, "true"))
                    dict.bpc = 1, dict.comps = 1, dict.known_space = true;
            }
            if (after_name && !in_inline) {
                if (word_is(word, len, "Do")) {
                    out->uses[name] += 1;
                    if (now.fill)
                        out->under[std::make_pair(name, *now.fill)].first += 1;
                    if (now.stroke && now.stroke != now.fill)
                        out->under[std::make_pair(name, *now.stroke)].first += 1;
                    if (now.mask) {
                        auto &u = out->under[std::make_pair(name, *now.mask)];
                        u.first += 1;
                        u.second = true;
                    }
                } else if (word_is(word, len, "scn") || word_is(word, len, "sc")) {
                    now.fill = keep(name);
                } else if (word_is(word, len, "SCN") || word_is(word, len, "SC")) {
                    now.stroke = keep(name);
                } else if (word_is(word, len, "gs")) {
                    if (names.masks && names.masks->count(name))
                        now.mask = keep(name);
                }
            } else if (!in_inline) {
                /* A colour of its own, or a new colour space, ends the
                 * pattern chosen. */
                if (word_is(word, len, "rg") || word_is(word, len, "g") || word_is(word, len, "k") ||
                    word_is(word, len, "cs") || ((word_is(word, len, "sc") || word_is(word, len, "scn")) && after_number))
                    now.fill = nullptr;
                else if (word_is(word, len, "RG") || word_is(word, len, "G") || word_is(word, len, "K") ||
                         word_is(word, len, "CS") ||
                         ((word_is(word, len, "SC") || word_is(word, len, "SCN")) && after_number))
                    now.stroke = nullptr;
            }
            if (!in_inline) {
                if (word_is(word, len, "q")) {
                    try {
                        saved.push_back(now);
                    } catch (...) {
                        /* Past memory: what q saved stays in force. */
                    }
                } else if (word_is(word, len, "Q")) {
                    if (!saved.empty()) {
                        now = saved.back();
                        saved.pop_back();
                    }
                } else if (const int kind = painting(word, len)) {
                    add_painting(kind);
                }
            }
            const bool is_number = len > 0 && (isdigit((unsigned char)word[0]) || word[0] == '.' || word[0] == '-' ||
                                               word[0] == '+');
            if (word_is(word, len, "BI")) {
                in_inline = true;
                dict = inline_dict();
                key.clear();
            } else if (word_is(word, len, "ID")) {
                in_inline = false;
                /* An inline picture's data, to the EI after it; one
                 * without filters is as long as its dictionary says. */
                const double bytes = dict.data_bytes();
                i++; /* the white space after ID */
                if (bytes >= 0)
                    i = bytes < (double)(n - std::min(i, n)) ? i + (size_t)bytes : n;
                for (; i + 2 <= n; i++) {
                    if (p[i] == 'E' && p[i + 1] == 'I' && (i == 0 || is_space(p[i - 1]) || bytes >= 0) &&
                        (i + 2 == n || is_space(p[i + 2]) || is_delimiter(p[i + 2]))) {
                        i += 2;
                        break;
                    }
                }
                if (i + 2 > n)
                    i = n;
            }
            after_number = is_number && !in_inline;
            after_name = false;
        }
    }
}

/* Bytes of content the page walks have scanned, in the whole process
 * (for the tests). */
long long g_content_scanned = 0;

/* Appends the inflated bytes of a content's stream (or array of streams,
 * which the interpreter reads as one) to buf, up to the page's bound on
 * bytes scanned; false when that was reached. */
bool gather_content(reading *r, pdf_obj *content, fz_buffer *buf)
{
    fz_context *ctx = r->ctx;
    if (pdf_is_array(ctx, content)) {
        for (int i = 0, n = pdf_array_len(ctx, content); i < n; i++)
            if (!gather_content(r, pdf_array_get(ctx, content, i), buf))
                return false;
        return true;
    }
    if (!pdf_is_stream(ctx, content))
        return true;
    if (r->scanned >= kMostScanned)
        return false;
    fz_stream *stm = pdf_open_stream(ctx, content);
    bool whole = true;
    fz_try(ctx)
    {
        /* Inflated up to what the page's bound leaves, and one byte more
         * to know whether there was more. */
        const size_t room = kMostScanned - r->scanned, from = buf->len;
        for (;;) {
            if (buf->len == buf->cap)
                fz_grow_buffer(ctx, buf);
            const size_t want = std::min(buf->cap - buf->len, room + 1 - (buf->len - from));
            const size_t got = want ? fz_read(ctx, stm, buf->data + buf->len, want) : 0;
            buf->len += got;
            if (!got || buf->len - from > room)
                break;
        }
        whole = buf->len - from <= room;
        r->scanned += std::min(buf->len - from, room);
        __atomic_add_fetch(&g_content_scanned, (long long)std::min(buf->len - from, room), __ATOMIC_RELAXED);
        /* Streams of an array are separate tokens. */
        fz_append_byte(ctx, buf, '\n');
    }
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx) fz_rethrow(ctx);
    return whole;
}

/* Reads what a content's stream (or array of streams) does into *out;
 * false when it could not all be read: the page's bound on bytes scanned
 * reached, or the stream unreadable or past memory (the caller then
 * counts each name once).  It throws nothing, as what calls it holds C++
 * objects a throw would leave behind. */
bool scan_content(reading *r, pdf_obj *content, const scan_names &names, scanned *out)
{
    fz_context *ctx = r->ctx;
    fz_buffer *buf = nullptr;
    fz_var(buf);
    bool counted = false;
    fz_try(ctx)
    {
        buf = fz_new_buffer(ctx, 4096);
        const bool whole = gather_content(r, content, buf);
        try {
            count_names(buf->data, buf->len, names, out);
            counted = whole;
        } catch (...) {
        }
    }
    fz_always(ctx) fz_drop_buffer(ctx, buf);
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

/* The paintings one reading of a form makes, those of the forms it uses
 * included (each use of a form counts as one painting where the form is a
 * group: a soft mask in force is made once for it). */
double form_paintings(reading *r, pdf_obj *form, pdf_obj *res, bool mask, int depth)
{
    fz_context *ctx = r->ctx;
    const int num = pdf_to_num(ctx, form);
    res = pdf_resolve_indirect(ctx, res);
    if (mask && pdf_is_dict(ctx, pdf_dict_get(ctx, form, PDF_NAME(Group))))
        return 1;
    if (depth > kMostNesting)
        return 1;
    const auto key = std::make_pair(std::make_pair(num, res), mask);
    auto known = r->paintings.find(key);
    if (known != r->paintings.end())
        return known->second;
    if (!r->painting_under_way.insert(num).second)
        return 0;
    scanned s;
    double paintings = 1;
    if (scan_content(r, form, scan_names(), &s)) {
        paintings = s.paintings;
        pdf_obj *xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
        for (const auto &u : s.uses) {
            pdf_obj *own_res = nullptr;
            pdf_obj *inner = read_content(ctx, PDF_NAME(XObject), pdf_dict_gets(ctx, xobjects, u.first.c_str()), res,
                                          &own_res);
            if (inner)
                paintings += u.second * (form_paintings(r, inner, own_res, mask, depth + 1) - 1);
        }
    }
    r->painting_under_way.erase(num);
    paintings = std::min(std::max(paintings, 1.0), kMostReading);
    r->paintings.emplace(key, paintings);
    return paintings;
}

/* A pattern or soft mask in force over a form's use is in force over
 * each of the form's own paintings too (a soft mask over a form that is a
 * group is made once for it): those are added to what it is in force for. */
void add_forms_under(reading *r, pdf_obj *res, scanned &s, int depth)
{
    fz_context *ctx = r->ctx;
    pdf_obj *xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    for (const auto &u : s.under) {
        pdf_obj *own_res = nullptr;
        pdf_obj *form = read_content(ctx, PDF_NAME(XObject), pdf_dict_gets(ctx, xobjects, u.first.first.c_str()), res,
                                     &own_res);
        if (!form)
            continue;
        const double more = form_paintings(r, form, own_res, u.second.second, depth + 1) - 1;
        if (more > 0)
            s.in_force[u.first.second] = std::min(s.in_force[u.first.second] + u.second.first * more, kMostReading);
    }
}

/* What one reading of the content costs, with what it reads again.  A
 * content whose resources read no content is read once per use, as the
 * clock sees; one that does is scanned for how often it uses each, but
 * not a page's own content (root) whose resources read only such
 * contents: nearly every page that has forms.  With `forms_once`, a form
 * of its own resources that the root uses once is read once for each
 * reading of the root, as the root is, and is reckoned as the root is
 * (and so on inwards): print systems and office suites write a page as
 * one form, and a page stamped onto another is two, whose hundreds of
 * kilobytes of content were scanned at every drawing for one use of an
 * empty group in each (38 % of drawing the CUPS forms stamped one onto
 * the other at zoom 1).  *uncounted (with `root` only) tells that the
 * cost left uses out so: it stands only for a content read at most once
 * for each reading of the one using it, which that one makes sure of. */
double content_reading(reading *r, pdf_obj *content, pdf_obj *res, bool root, bool forms_once, int depth,
                       bool *uncounted)
{
    fz_context *ctx = r->ctx;
    if (uncounted)
        *uncounted = false;
    /* A stream is known by its number (resolved, it is a dictionary). */
    const int num = pdf_to_num(ctx, content);
    res = pdf_resolve_indirect(ctx, res);
    const double plain = kReadingPerRun + kReadingPerByte * stored_bytes(ctx, content);
    if (depth > kMostNesting || r->visits >= kMostVisits || r->names >= kMostNames)
        return plain;
    const bool as_root_once = root && forms_once;
    const auto key = std::make_pair(num, res);
    if (as_root_once) {
        auto known = r->cost_once.find(key);
        if (known != r->cost_once.end()) {
            if (uncounted)
                *uncounted = known->second.second;
            return known->second.first;
        }
    } else {
        auto known = r->cost.find(key);
        if (known != r->cost.end())
            return known->second;
    }
    const auto again = r->under_way.find(num);
    if (again != r->under_way.end()) {
        /* A form that uses itself: the interpreter refuses it.  Or one
         * named by the resources in force (a form without its own takes
         * them) while the content using it is being reckoned. */
        r->met_again = std::min(r->met_again, again->second);
        return 0;
    }
    const int place = (int)r->under_way.size();
    r->under_way.emplace(num, place);
    const int met_outside = r->met_again;
    r->met_again = INT_MAX;
    static pdf_obj *const kinds[] = {PDF_NAME(XObject), PDF_NAME(Pattern), PDF_NAME(ExtGState)};
    struct resource {
        std::string name;
        pdf_obj *kind, *inner, *res;
        double each;
        bool uncounted;
    };
    std::vector<resource> named;
    std::unordered_set<std::string> masks;
    for (pdf_obj *kind : kinds) {
        pdf_obj *dict = pdf_dict_get(ctx, res, kind);
        for (int i = 0, n = pdf_dict_len(ctx, dict); i < n && r->visits < kMostVisits && ++r->names <= kMostNames;
             i++) {
            pdf_obj *own_res = nullptr;
            pdf_obj *inner = read_content(ctx, kind, pdf_dict_get_val(ctx, dict, i), res, &own_res);
            if (!inner)
                continue;
            r->visits++;
            named.push_back({pdf_to_name(ctx, pdf_dict_get_key(ctx, dict, i)), kind, inner, own_res, 0, false});
            if (kind == PDF_NAME(ExtGState))
                masks.insert(named.back().name);
        }
    }
    /* How often the content reads each (1 each when it could not all be
     * scanned). */
    scanned s;
    scan_names names;
    names.masks = &masks;
    bool scanned_it = false, counted = false;
    const auto times = [&](const resource &n) {
        if (!counted)
            return 1.0;
        const auto &counts = n.kind == PDF_NAME(XObject) ? s.uses : s.in_force;
        auto u = counts.find(n.name);
        return u == counts.end() ? 0.0 : u->second;
    };
    const auto reads_again = [&](const resource &n) {
        return n.each > kReadingPerRun + kReadingPerByte * stored_bytes(ctx, n.inner);
    };
    /* A page's own content is scanned only when what it names reads
     * content again, so all it names is reckoned first.  Any other is
     * scanned first, and only what it uses reckoned: a form without
     * resources of its own reads with those in force, which name the forms
     * around it too (reckoning each of them from each would take factorial
     * time). */
    if (!root && !named.empty()) {
        counted = scan_content(r, content, names, &s);
        scanned_it = true;
    }
    bool nested = false, left_uncounted = false;
    for (resource &n : named) {
        if (scanned_it && !(times(n) > 0))
            continue;
        /* Only a form whose resources are its own: those in force name
         * the content using it. */
        const bool once = as_root_once && n.kind == PDF_NAME(XObject) && pdf_resolve_indirect(ctx, n.res) != res;
        n.each = content_reading(r, n.inner, n.res, once, once, depth + 1, &n.uncounted);
        nested = nested || reads_again(n);
    }
    /* Forms reckoned as read once, which left uses out: so they stand
     * when this content uses each at most once.  It is scanned to know
     * (as it will be when what it names reads content again), unless it
     * is longer than they are together: then each is scanned and
     * reckoned as any form is. */
    double theirs = 0;
    for (const resource &n : named)
        if (n.uncounted)
            theirs += stored_bytes(ctx, n.inner);
    if (theirs > 0 && !scanned_it && (nested || stored_bytes(ctx, content) <= theirs)) {
        counted = scan_content(r, content, names, &s);
        scanned_it = true;
    }
    for (resource &n : named) {
        if (!n.uncounted)
            continue;
        if (counted && times(n) <= 1) {
            left_uncounted = true;
            continue;
        }
        n.uncounted = false;
        n.each = content_reading(r, n.inner, n.res, false, false, depth + 1, nullptr);
        nested = nested || reads_again(n);
    }
    r->under_way.erase(num);
    double cost = plain;
    if (!named.empty() && (nested || !root)) {
        /* Past the bound on bytes scanned, each is counted once. */
        if (!scanned_it)
            counted = scan_content(r, content, names, &s);
        if (counted)
            add_forms_under(r, res, s, depth);
        for (const auto &n : named)
            cost += times(n) * n.each;
    } else if (!named.empty()) {
        left_uncounted = true;
    }
    cost = std::min(cost, kMostReading);
    /* Kept unless it counted a content reckoned further out as 0: met
     * again from here later, that one is reckoned whole. */
    if (r->met_again >= place) {
        if (as_root_once)
            r->cost_once.emplace(key, std::make_pair(cost, left_uncounted));
        else
            r->cost.emplace(key, cost);
    }
    r->met_again = std::min(r->met_again, met_outside);
    if (uncounted)
        *uncounted = as_root_once && left_uncounted;
    return cost;
}

struct walk {
    fz_context *ctx;
    std::unordered_set<int> seen; /* indirect objects walked */
    int objects = 0;
    size_t head_bytes = 0; /* of JPEG 2000 streams read */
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

/* What decoding the JPEG 2000 picture costs (0: not JPEG 2000), and its
 * stream's head in *head.  One whose header cannot be read (or that is
 * past the page's bound on bytes read, left unread: an empty head) weighs
 * past any limit: MuPDF would decode it whole to learn what it holds. */
double jpx_work(walk *w, pdf_obj *image, fz_buffer **head)
{
    fz_context *ctx = w->ctx;
    *head = nullptr;
    if (!pdf_is_jpx_image(ctx, image))
        return 0;
    if (w->head_bytes >= kMostHeadBytes) {
        *head = fz_new_buffer(ctx, 1);
        return HUGE_VAL;
    }
    *head = jpx_head(ctx, image);
    w->head_bytes += (*head)->len;
    ofd_jpx_size size;
    if (!ofd_read_jpx_size((*head)->data, (*head)->len, &size))
        return HUGE_VAL;
    return ofd_jpx_decode_work(size);
}

/* A picture of the codestream, as large as its header says, that the
 * weighing device weighs as a JPEG 2000 and refuses.  A conversion that
 * writes the page as vectors copies it as it is: the picture's own
 * stream, read whole, stands in for it. */
fz_image *stand_in(fz_context *ctx, fz_buffer *head)
{
    ofd_jpx_size size;
    if (!ofd_read_jpx_size(head->data, head->len, &size)) {
        /* Its header unread: the weighing refuses it as such. */
        size = ofd_jpx_size();
        size.w = size.h = 1;
        size.comps = 1;
    }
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
    fz_buffer *whole = own && head->len == kHeadBytes && w->head_bytes < kMostHeadBytes ? pdf_load_stream(ctx, key)
                                                                                          : fz_keep_buffer(ctx, head);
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
        const double work = jpx_work(w, key, &head);
        /* A soft mask, or a mask given as a picture, is loaded with it. */
        pdf_obj *mask = pdf_dict_geta(ctx, key, PDF_NAME(SMask), PDF_NAME(Mask));
        const double mask_work = pdf_is_dict(ctx, mask) ? jpx_work(w, mask, &mask_head) : 0;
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
 * with what it reads again; out of memory thrown as MuPDF throws it.
 * `forms_once`: the forms it uses once are reckoned as it is (not for a
 * glyph's procedure, which MuPDF runs where no clock reaches, so that
 * every use in it is counted). */
double reading_of(reading *r, pdf_obj *content, pdf_obj *res, bool forms_once)
{
    double cost = 0;
    bool done = false;
    try {
        cost = content_reading(r, content, res, true, forms_once, 0, nullptr);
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
        if (pdf_is_stream(ctx, proc) && reading_of(&w->read, proc, font_res, false) > ENGINE_CALL_LIMIT)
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
    for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n; i++) {
        pdf_obj *x = pdf_dict_get_val(ctx, xobjects, i);
        pdf_obj *subtype = pdf_dict_get(ctx, x, PDF_NAME(Subtype));
        if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) {
            if (pdf_is_indirect(ctx, x) && w->seen.insert(pdf_to_num(ctx, x)).second)
                weigh_image(w, x);
        } else if (pdf_name_eq(ctx, subtype, PDF_NAME(Form)) && w->objects <= kMostObjects) {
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
        again += reading_of(&r, content, res, true) - kReadingPerRun - kReadingPerByte * stored_bytes(ctx, content);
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

extern "C" ZEL_API long long zel_get_content_scanned_for_test(void)
{
    return __atomic_load_n(&g_content_scanned, __ATOMIC_RELAXED);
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
