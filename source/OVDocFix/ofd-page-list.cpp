/*
 * ofd-page-list.cpp: opening a long page list without parsing it.
 *
 * The Pages element of a Document.xml listing 10,000 pages is nearly all of
 * the file, and page 1 needs one of its entries.  Writers put it down as a
 * plain run of empty elements, <ofd:Page ID="1" BaseLoc="Pages/Page_0/
 * Content.xml"/>.  When the list has exactly that form (Page elements with
 * quoted attributes and blanks between them, no comments, text, entities or
 * children), its entries are read straight from the bytes, and the rest of
 * the file is parsed as usual with the list cut out.  Anything else about
 * the list, or a cut that the parser does not see where it was made, and
 * the whole file is parsed as it always was: the plain form is one that
 * the parser reads the same way, so the document is the same either way.
 */
#include "ofd-imp.h"

#include <string.h>

#include <algorithm>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

/* Lists shorter than this are parsed with the file: nothing to gain. */
const size_t OFD_CUT_PAGE_LIST = 16 << 10;

/* Byte classes of the scan.  The bytes scanned end in a NUL, which is in
 * no class and stops every loop. */
enum : unsigned char {
    OFD_PL_SPACE = 1,
    OFD_PL_NAME_START = 2,
    OFD_PL_NAME = 4,
    OFD_PL_VALUE_STOP = 8, /* ends a plain attribute value: a quote, or what the parser changes */
};

struct ofd_pl_classes {
    unsigned char of[256] = {};
    ofd_pl_classes()
    {
        for (const char *c = " \t\n\r"; *c; c++)
            of[(unsigned char)*c] |= OFD_PL_SPACE;
        for (int c = 0; c < 256; c++) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
                of[c] |= OFD_PL_NAME_START | OFD_PL_NAME;
            if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':')
                of[c] |= OFD_PL_NAME;
        }
        for (const char *c = "\"'<&\r"; *c; c++)
            of[(unsigned char)*c] |= OFD_PL_VALUE_STOP;
        of[0] |= OFD_PL_VALUE_STOP;
    }
};
const ofd_pl_classes kClasses;

inline bool ofd_pl_is(char c, unsigned char cls)
{
    return kClasses.of[(unsigned char)c] & cls;
}

inline bool ofd_pl_space(char c)
{
    return ofd_pl_is(c, OFD_PL_SPACE);
}

inline bool ofd_pl_name_start(char c)
{
    return ofd_pl_is(c, OFD_PL_NAME_START);
}

inline bool ofd_pl_name_char(char c)
{
    return ofd_pl_is(c, OFD_PL_NAME);
}

/* The end of the name at p, and its part after the last colon in *local;
 * null when no name starts there. */
inline const char *ofd_pl_name(const char *p, const char **local)
{
    if (!ofd_pl_name_start(*p))
        return nullptr;
    *local = p;
    for (; ofd_pl_name_char(*p); p++)
        if (*p == ':')
            *local = p + 1;
    return p;
}

inline const char *ofd_pl_skip_space(const char *p)
{
    while (ofd_pl_space(*p))
        p++;
    return p;
}

#ifdef __SSE2__
/* The first byte from p that ends a plain attribute value, looked for in
 * the whole 16-byte blocks before end; null when they hold none, with
 * *rest where the blocks ended. */
inline const char *ofd_pl_value_stop_blocks(const char *p, const char *end, const char **rest)
{
    /* Three tests a block find a few bytes more than the stops: those up
     * to '\r' (NUL and CR among them), '"' to '\'' ('"', '&' and '\''
     * among them) and '<'.  A byte found that is no stop is passed over. */
    const __m128i cr = _mm_set1_epi8('\r'), quote = _mm_set1_epi8('"'), five = _mm_set1_epi8(5),
                  lt = _mm_set1_epi8('<');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i t = _mm_sub_epi8(v, quote);
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, cr), v), _mm_cmpeq_epi8(_mm_min_epu8(t, five), t)),
            _mm_cmpeq_epi8(v, lt));
        for (unsigned bits = (unsigned)_mm_movemask_epi8(hit); bits; bits &= bits - 1) {
            const char *q = p + __builtin_ctz(bits);
            if (ofd_pl_is(*q, OFD_PL_VALUE_STOP))
                return q;
        }
    }
    *rest = p;
    return nullptr;
}
#endif

/* The first byte from p that ends a plain attribute value (end, where a
 * NUL lies, at the latest). */
inline const char *ofd_pl_value_stop(const char *p, const char *end)
{
#ifdef __SSE2__
    if (const char *stop = ofd_pl_value_stop_blocks(p, end, &p))
        return stop;
#else
    (void)end;
#endif
    while (!ofd_pl_is(*p, OFD_PL_VALUE_STOP))
        p++;
    return p;
}

/* Whether the n bytes at a and at b are the same, compared in place eight
 * bytes at a time: the pieces compared are a dozen bytes or so, for every
 * page, where a library call costs more than the comparison. */
inline bool ofd_pl_same(const char *a, const char *b, size_t n)
{
    if (n < 8) {
        for (size_t i = 0; i < n; i++)
            if (a[i] != b[i])
                return false;
        return true;
    }
    uint64_t diff = 0, x, y;
    if (n <= 16) {
        /* The first eight and the last eight, which may overlap. */
        memcpy(&x, a, 8);
        memcpy(&y, b, 8);
        diff = x ^ y;
        memcpy(&x, a + n - 8, 8);
        memcpy(&y, b + n - 8, 8);
        return (diff | (x ^ y)) == 0;
    }
    for (size_t i = 0; i + 8 <= n; i += 8) {
        memcpy(&x, a + i, 8);
        memcpy(&y, b + i, 8);
        diff |= x ^ y;
    }
    memcpy(&x, a + n - 8, 8);
    memcpy(&y, b + n - 8, 8);
    return (diff | (x ^ y)) == 0;
}

/* The same where eight bytes can be read at a and at b whatever n is (the
 * bytes past n are not compared). */
inline bool ofd_pl_same_short(const char *a, const char *b, size_t n)
{
    if (n >= 8)
        return ofd_pl_same(a, b, n);
    uint64_t x, y;
    memcpy(&x, a, 8);
    memcpy(&y, b, 8);
    return n == 0 || ((x ^ y) & (~0ull >> (64 - 8 * n))) == 0;
}

/* The run of digits at p, eight bytes read at once (there must be eight
 * to read): its length, up to 8, and its value in *v.  Subtracting '0'
 * from every byte borrows only into the bytes after the first that is no
 * digit, which are not used; the digits found are shifted up, as if led
 * by zeros to eight, and summed in pairs, fours and eights. */
inline int ofd_pl_digits8(const char *p, uint32_t *v)
{
    uint64_t x;
    memcpy(&x, p, 8);
    const uint64_t d = x - 0x3030303030303030ull;
    const uint64_t bad = (d | (d + 0x7676767676767676ull)) & 0x8080808080808080ull;
    const int k = bad ? __builtin_ctzll(bad) / 8 : 8;
    if (k == 0)
        return 0;
    uint64_t y = d << (8 * (8 - k));
    y = y * 10 + (y >> 8);
    y = (((y & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((y >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    *v = (uint32_t)y;
    return k;
}

/* What a Page element gives its page: the ID, and the BaseLoc's bytes. */
struct ofd_pl_entry {
    uint32_t id = 0;
    const char *base = "";
    uint32_t base_len = 0;
};

/* What the general reading of a Page element saw: its attributes, and
 * where the values of its ID and BaseLoc lie. */
struct ofd_pl_seen {
    int attrs = 0;
    const char *id = nullptr, *id_close = nullptr, *base = nullptr, *base_close = nullptr;
};

/* The bytes around the values of an element read in full that had an ID
 * of digits and then a BaseLoc and nothing else: writers repeat them for
 * every page, so the next element is read by comparing them. */
struct ofd_pl_shape {
    const char *head = nullptr; /* "<" up to the ID's opening quote */
    const char *middle = nullptr; /* the ID's closing quote to BaseLoc's opening one */
    const char *tail = nullptr; /* BaseLoc's closing quote to the element's end */
    size_t head_len = 0, middle_len = 0, tail_len = 0;
};

/* The Page element at p read by its shape; where it ends, or null when
 * it differs (the general reading then decides). */
inline const char *ofd_pl_read_like(const ofd_pl_shape &s, const char *p, const char *end,
                                    ofd_pl_entry *ref)
{
    if ((size_t)(end - p) < s.head_len + s.middle_len + s.tail_len + 2 || !ofd_pl_same(p, s.head, s.head_len))
        return nullptr;
    const char *digits = p + s.head_len, *q = digits;
    uint32_t id = 0;
    const int k = end - digits > 8 ? ofd_pl_digits8(digits, &id) : 8;
    if (k < 8) {
        q += k;
    } else {
        for (id = 0; *q >= '0' && *q <= '9' && q - digits < 9; q++)
            id = id * 10 + uint32_t(*q - '0');
    }
    if (q == digits || (size_t)(end - q) < s.middle_len || !ofd_pl_same(q, s.middle, s.middle_len))
        return nullptr;
    const char *value = q + s.middle_len;
    const char *close = ofd_pl_value_stop(value, end);
    if (*close != *s.tail || (size_t)(end - close) < s.tail_len)
        return nullptr;
    if (end - close >= 8 ? !ofd_pl_same_short(close, s.tail, s.tail_len) : !ofd_pl_same(close, s.tail, s.tail_len))
        return nullptr;
    ref->id = id;
    if (close > value) {
        ref->base = value;
        ref->base_len = (uint32_t)(close - value);
    }
    return close + s.tail_len;
}

#ifdef __SSE2__
/* The shape as three 16-byte blocks, each compared in one load, for the
 * run of elements laid out alike: how nearly every element of a long list
 * is read. */
struct ofd_pl_blocks {
    __m128i head = _mm_setzero_si128(), middle = _mm_setzero_si128(), tail = _mm_setzero_si128();
    unsigned head_mask = 0, middle_mask = 0, tail_mask = 0;
    size_t head_len = 0, middle_len = 0, tail_len = 0;
    char quote = 0; /* the BaseLoc's closing quote: the tail's first byte */
};

inline __m128i ofd_pl_block(const char *p, size_t n)
{
    char b[16] = {};
    memcpy(b, p, n);
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
}

/* False when a piece of the shape is longer than a block. */
bool ofd_pl_blocks_of(const ofd_pl_shape &s, ofd_pl_blocks *b)
{
    if (!s.head || !s.head_len || s.head_len > 16 || s.middle_len > 16 || !s.tail_len || s.tail_len > 16)
        return false;
    b->head = ofd_pl_block(s.head, s.head_len);
    b->middle = ofd_pl_block(s.middle, s.middle_len);
    b->tail = ofd_pl_block(s.tail, s.tail_len);
    b->head_mask = (1u << s.head_len) - 1;
    b->middle_mask = (1u << s.middle_len) - 1;
    b->tail_mask = (1u << s.tail_len) - 1;
    b->head_len = s.head_len;
    b->middle_len = s.middle_len;
    b->tail_len = s.tail_len;
    b->quote = *s.tail;
    return true;
}

/* Whether the 16 bytes at p begin with the piece (its mask's bytes). */
inline bool ofd_pl_starts(const char *p, __m128i piece, unsigned mask)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return ((unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, piece)) & mask) == mask;
}

/* Reads the elements from p laid out as the blocks, with blanks between
 * them, into out (room for `room`), each as ofd_pl_read_like would, and
 * stops before one it cannot read so or that lies within 48 bytes of the
 * end (it then decides); where it stopped, and in *count how many it
 * read.  Every load lies before end. */
__attribute__((noinline)) const char *ofd_pl_read_run(const ofd_pl_blocks &b, const char *p, const char *end, ofd_page_ref *out,
                            size_t room, uint32_t serial, size_t *count)
{
    size_t n = 0;
    /* The last element read in full, when it took at most 64 bytes: the
     * next is most often the same but for the last digit of its ID and a
     * byte or two of its BaseLoc, and is then read where its bytes differ
     * (every other byte is one already checked). */
    __m128i last[4] = {};
    /* The bytes that must be the same (all but the ID's digits and the
     * BaseLoc), the ID's digits before its last, and the BaseLoc's. */
    uint64_t len_mask = 0, fixed_mask = 0, carry_mask = 0, value_mask = 0;
    size_t len = 0, digit_at = 0, value_at = 0, id_at = 0, id_len = 0;
    uint32_t last_id = 0, base_len = 0;
    unsigned char last_digit = 0;
    while (n < room && end - p >= 48) {
        while (len_mask && n < room && end - p >= 64) {
            __m128i now[4];
            uint64_t same = 0;
            for (int i = 0; i < 4; i++) {
                now[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
                same |= uint64_t((unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(now[i], last[i]))) << (16 * i);
            }
            const unsigned char digit = (unsigned char)p[digit_at];
            if ((~same & fixed_mask) || (unsigned char)(digit - '0') > 9)
                break;
            if (~same & carry_mask) {
                /* A digit before the last changed too (109, 110): the ID
                 * is read again from its digits, all still digits. */
                uint32_t id = 0;
                size_t i = 0;
                for (; i < id_len && (unsigned char)(p[id_at + i] - '0') <= 9; i++)
                    id = id * 10 + uint32_t(p[id_at + i] - '0');
                if (i < id_len)
                    break;
                last_id = id;
            } else {
                last_id += uint32_t(digit) - uint32_t(last_digit);
            }
            bool stop = false;
            for (uint64_t bits = ~same & value_mask; bits && !stop; bits &= bits - 1)
                stop = ofd_pl_is(p[__builtin_ctzll(bits)], OFD_PL_VALUE_STOP);
            if (stop)
                break;
            last_digit = digit;
            ofd_page_ref &page = *::new (static_cast<void *>(out + n++)) ofd_page_ref;
            page.id = last_id;
            page.base = base_len ? p + value_at : "";
            page.base_len = base_len;
            page.serial = serial++;
            for (int i = 0; i < 4; i++)
                last[i] = now[i];
            p += len;
        }
        if (n == room || end - p < 48)
            break;
        if (!ofd_pl_starts(p, b.head, b.head_mask)) {
            if (!ofd_pl_space(*p))
                break;
            p = ofd_pl_skip_space(p);
            continue;
        }
        len_mask = 0;
        /* The head is at most 16 bytes, the ID at most 9 digits and the
         * middle 16: all of them lie within the 48 bytes. */
        const char *digits = p + b.head_len, *q = digits;
        uint32_t id = 0;
        const int k = ofd_pl_digits8(digits, &id);
        if (k < 8) {
            q += k;
        } else {
            for (id = 0; *q >= '0' && *q <= '9' && q - digits < 9; q++)
                id = id * 10 + uint32_t(*q - '0');
        }
        if (q == digits || !ofd_pl_starts(q, b.middle, b.middle_mask))
            break;
        const char *value = q + b.middle_len, *rest = nullptr;
        const char *close = ofd_pl_value_stop_blocks(value, end, &rest);
        if (!close || *close != b.quote || end - close < 16 || !ofd_pl_starts(close, b.tail, b.tail_mask))
            break;
        ofd_page_ref &page = *::new (static_cast<void *>(out + n++)) ofd_page_ref;
        page.id = id;
        page.base = close > value ? value : "";
        page.base_len = (uint32_t)(close - value);
        page.serial = serial++;
        const char *next = close + b.tail_len;
        len = (size_t)(next - p);
        if (len <= 64 && end - p >= 64) {
            /* Most often only the ID's last digit differs, so that the ID
             * is read from it alone. */
            for (int i = 0; i < 4; i++)
                last[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
            len_mask = len == 64 ? ~0ull : (1ull << len) - 1;
            digit_at = (size_t)(q - 1 - p);
            id_at = (size_t)(digits - p);
            id_len = (size_t)(q - digits);
            carry_mask = ((1ull << digit_at) - 1) & ~((1ull << id_at) - 1);
            value_at = (size_t)(value - p);
            value_mask = ((1ull << (close - p)) - 1) & ~((1ull << value_at) - 1);
            fixed_mask = len_mask & ~value_mask & ~carry_mask & ~(1ull << digit_at);
            last_id = id;
            last_digit = (unsigned char)q[-1];
            base_len = page.base_len;
        }
        p = next;
    }
    *count = n;
    return p;
}
#endif

/* The Page element at p (its "<") read into ref; where it ends, or null
 * when it is not of the plain form.  The first ID and BaseLoc win, as
 * ofd_read_attrs has it. */
const char *ofd_pl_read_page(const char *p, const char *end, ofd_pl_entry *ref, ofd_pl_seen *seen)
{
    const char *local;
    const char *name = p + 1;
    p = ofd_pl_name(name, &local);
    if (!p || p - local != 4 || memcmp(local, "Page", 4) != 0)
        return nullptr;
    const size_t name_len = (size_t)(p - name);
    bool have_id = false, have_base = false;
    for (;;) {
        const char *blank = p;
        p = ofd_pl_skip_space(p);
        if (*p == '/')
            return p[1] == '>' ? p + 2 : nullptr;
        if (*p == '>') {
            /* <Page ...></Page>, with blanks at most between. */
            p = ofd_pl_skip_space(p + 1);
            if ((size_t)(end - p) < name_len + 3 || p[0] != '<' || p[1] != '/' ||
                memcmp(p + 2, name, name_len) != 0)
                return nullptr;
            p = ofd_pl_skip_space(p + 2 + name_len);
            return *p == '>' ? p + 1 : nullptr;
        }
        const char *attr = p, *attr_local;
        if (p == blank || !(p = ofd_pl_name(p, &attr_local)))
            return nullptr;
        const size_t local_len = (size_t)(p - attr_local);
        const bool xmlns = p - attr >= 5 && memcmp(attr, "xmlns", 5) == 0;
        p = ofd_pl_skip_space(p);
        if (*p != '=')
            return nullptr;
        p = ofd_pl_skip_space(p + 1);
        const char quote = *p;
        if (quote != '"' && quote != '\'')
            return nullptr;
        /* Up to the quote, through nothing the parser would change
         * (entities, line ends) or refuse. */
        const char *value = p + 1, *close = ofd_pl_value_stop(value, end);
        while (*close != quote) {
            if (*close != '"' && *close != '\'')
                return nullptr;
            close = ofd_pl_value_stop(close + 1, end);
        }
        if (close >= end)
            return nullptr;
        p = close + 1;
        seen->attrs++;
        if (xmlns)
            continue;
        if (!have_id && local_len == 2 && attr_local[0] == 'I' && attr_local[1] == 'D') {
            have_id = true;
            ref->id = ofd_id_text(value);
            seen->id = value;
            seen->id_close = close;
        } else if (!have_base && local_len == 7 && memcmp(attr_local, "BaseLoc", 7) == 0) {
            have_base = true;
            seen->base = value;
            seen->base_close = close;
            if (close > value) {
                ref->base = value;
                ref->base_len = (uint32_t)(close - value);
            }
        }
    }
}

/* Where the first start tag named Pages (any prefix) begins its name, and
 * where its content starts; false when there is none, or it is empty. */
bool ofd_pl_find_pages(const char *text, size_t len, size_t *name_at, size_t *name_len,
                       size_t *content_at)
{
    const char *end = text + len;
    for (const char *p = text;;) {
        const char *hit = static_cast<const char *>(memmem(p, (size_t)(end - p), "Pages", 5));
        if (!hit || hit + 5 >= end)
            return false;
        p = hit + 5;
        if (!ofd_pl_space(*p) && *p != '>' && *p != '/')
            continue;
        const char *start = hit;
        if (start > text && start[-1] == ':') {
            start--;
            while (start > text && ofd_pl_name_char(start[-1]))
                start--;
            if (!ofd_pl_name_start(*start))
                continue;
        }
        if (start == text || start[-1] != '<')
            continue;
        char quote = 0;
        const char *gt = p;
        for (; gt < end; gt++) {
            if (quote) {
                if (*gt == quote)
                    quote = 0;
            } else if (*gt == '"' || *gt == '\'') {
                quote = *gt;
            } else if (*gt == '>') {
                break;
            }
        }
        if (gt >= end || gt[-1] == '/')
            return false;
        *name_at = (size_t)(start - text);
        *name_len = (size_t)(p - start);
        *content_at = (size_t)(gt + 1 - text);
        return true;
    }
}

/* Room made in a page list for entries built where they lie: what it adds
 * is built by the reader, each entry whole as it is read, and what is
 * left over is built before the list is cut back (so that every entry is
 * one when it is dropped). */
struct ofd_pl_room {
    ofd_page_list &pages;
    size_t built;
    explicit ofd_pl_room(ofd_page_list &p) : pages(p), built(p.size()) {}
    ofd_pl_room(const ofd_pl_room &) = delete;
    ofd_pl_room &operator=(const ofd_pl_room &) = delete;
    /* Room for n entries in all, the first `built` of them built. */
    void make(size_t n)
    {
        ofd_page_list_in_place = true;
        try {
            pages.resize(n);
        } catch (...) {
            ofd_page_list_in_place = false;
            throw;
        }
        ofd_page_list_in_place = false;
    }
    /* Cuts the list to n entries, the first `built` of them built. */
    void cut(size_t n)
    {
        for (size_t i = built; i < pages.size(); i++)
            ::new (static_cast<void *>(pages.data() + i)) ofd_page_ref;
        pages.resize(n);
        built = n;
    }
    ~ofd_pl_room()
    {
        if (built < pages.size())
            cut(built);
    }
};

/* Reads the plain Page elements from `from` up to the end tag of Pages
 * (name given) into body->pages; where that end tag starts, or 0 when the
 * list is not of the plain form (body->pages is then as it was). */
size_t ofd_pl_read_list(const char *text, size_t len, size_t from, const char *name,
                        size_t name_len, ofd_body *body)
{
    const char *end = text + len;
    ofd_page_list &pages = body->pages;
    /* Entries are built in place in pages, kept longer than what has been
     * read (n) and cut to it at the end. */
    const size_t had = pages.size();
    size_t n = had;
    ofd_pl_room room(pages);
    uint32_t serial = body->next_serial;
    ofd_pl_shape shape;
#ifdef __SSE2__
    ofd_pl_blocks blocks;
    bool have_blocks = false;
#endif
    for (const char *p = text + from;;) {
#ifdef __SSE2__
        if (have_blocks && n < pages.size()) {
            size_t count = 0;
            p = ofd_pl_read_run(blocks, p, end, pages.data() + n, pages.size() - n, serial, &count);
            n += count;
            room.built = n;
            serial += (uint32_t)count;
        }
#endif
        const char *start = p;
        p = ofd_pl_skip_space(p);
        if (p + 1 >= end || *p != '<')
            break;
        if (p[1] == '/') {
            const char *after = p + 2 + name_len;
            if (after < end && memcmp(p + 2, name, name_len) == 0 &&
                (ofd_pl_space(*after) || *after == '>')) {
                room.cut(n);
                body->next_serial = serial;
                return (size_t)(p - text);
            }
            break;
        }
        ofd_pl_entry ref;
        const char *next = shape.head ? ofd_pl_read_like(shape, p, end, &ref) : nullptr;
        if (!next) {
            ofd_pl_seen seen;
            ref = ofd_pl_entry();
            next = ofd_pl_read_page(p, end, &ref, &seen);
            if (!next)
                break;
            shape = ofd_pl_shape();
            if (seen.attrs == 2 && seen.id && seen.base && seen.id < seen.base &&
                seen.id_close > seen.id && seen.id_close - seen.id <= 9 &&
                std::all_of(seen.id, seen.id_close, [](char c) { return c >= '0' && c <= '9'; })) {
                shape.head = p;
                shape.head_len = (size_t)(seen.id - p);
                shape.middle = seen.id_close;
                shape.middle_len = (size_t)(seen.base - seen.id_close);
                shape.tail = seen.base_close;
                shape.tail_len = (size_t)(next - seen.base_close);
            }
#ifdef __SSE2__
            have_blocks = ofd_pl_blocks_of(shape, &blocks);
#endif
        }
        if (n == pages.size()) {
            /* Room for as many as there would be if every element took as
             * much as this one (the first has the fewest digits), else
             * twice as many as there are. */
            const size_t first = (size_t)(next - start);
            const size_t more = n == had ? (size_t)(end - next) / std::max<size_t>(first, 16) + 16
                                         : std::max<size_t>(n - had, 16);
            room.make(n + more);
        }
        p = next;
        ofd_page_ref &page = *::new (static_cast<void *>(pages.data() + n++)) ofd_page_ref;
        page.id = ref.id;
        page.base = ref.base;
        page.base_len = ref.base_len;
        page.serial = serial++;
        room.built = n;
    }
    room.cut(had);
    return 0;
}

} // namespace

bool ofd_cut_page_list(fz_context *ctx, ofd_body *body, fz_buffer *buf)
{
    /* The scan's loops stop at a NUL after the bytes (beyond their
     * length, where no reader of the buffer looks). */
    if (buf->cap <= buf->len)
        return false;
    buf->data[buf->len] = 0;
    const char *text = (const char *)buf->data;
    const size_t len = buf->len;
    size_t name_at, name_len, from;
    if (!ofd_pl_find_pages(text, len, &name_at, &name_len, &from))
        return false;
    const size_t had = body->pages.size();
    const uint32_t serial = body->next_serial;
    size_t to = 0;
    try {
        to = ofd_pl_read_list(text, len, from, text + name_at, name_len, body);
    } catch (const std::bad_alloc &) {
        fz_throw(ctx, FZ_ERROR_MEMORY, "ofd: out of memory");
    }
    if (!to)
        return false;
    if (to - from < OFD_CUT_PAGE_LIST) {
        body->pages.resize(had);
        body->next_serial = serial;
        return false;
    }
    /* The file without the list, parsed in its own bytes. */
    fz_buffer *rest = nullptr;
    pugi::xml_document *xml = nullptr;
    fz_var(rest);
    fz_var(xml);
    fz_try(ctx)
    {
        rest = fz_new_buffer(ctx, len - (to - from) + 1);
        fz_append_data(ctx, rest, text, from);
        fz_append_data(ctx, rest, text + to, len - to);
        xml = ofd_parse_xml_inplace(ctx, (char *)rest->data, rest->len, body->root.c_str(), nullptr);
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, rest);
        rest = nullptr;
        body->pages.resize(had);
        body->next_serial = serial;
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        /* The whole file's parse gives the reason. */
        return false;
    }
    /* The cut must be where the parser found the document's Pages: its
     * name lies in the bytes at the place it was cut from. */
    pugi::xml_node pages = ofd_child(xml->document_element(), "Pages");
    if (!pages || pages.name() != (const char *)rest->data + name_at || pages.first_child()) {
        delete xml;
        fz_drop_buffer(ctx, rest);
        body->pages.resize(had);
        body->next_serial = serial;
        return false;
    }
    body->xml = xml;
    body->xml_text = rest;
    body->page_text = fz_keep_buffer(ctx, buf);
    body->page_text_from = from;
    body->page_text_len = to - from;
    return true;
}

bool ofd_load_page_elements(ofd_body *body)
{
    if (!body->page_text || !body->page_text_len)
        return true;
    try {
        pugi::xml_node pages = ofd_child(body->xml->document_element(), "Pages");
        if (!pages)
            return false;
        pugi::xml_document list;
        const unsigned opts = ((pugi::parse_default | pugi::parse_fragment) & ~pugi::parse_wconv_attribute);
        if (!list.load_buffer(body->page_text->data + body->page_text_from, body->page_text_len, opts,
                              pugi::encoding_utf8))
            return false;
        /* Before anything an edit put there since; all or nothing. */
        const pugi::xml_node first = pages.first_child();
        for (pugi::xml_node p = list.first_child(); p; p = p.next_sibling()) {
            if (p.type() != pugi::node_element)
                continue;
            if (!(first ? pages.insert_copy_before(p, first) : pages.append_copy(p))) {
                while (pages.first_child() != first)
                    pages.remove_child(pages.first_child());
                return false;
            }
        }
        body->page_text_len = 0;
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}
