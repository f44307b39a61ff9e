/*
 * ofd-zip.cpp: the ZIP level of writing a package: the central directory
 * of the package as it is stored, raw copies of its entries, new entries,
 * and the directory of the new file.
 *
 * An entry copied from the package keeps its compressed bytes, CRC, sizes,
 * method and stored name: a file that a seal digests comes out with the
 * very bytes it went in with, and nothing is decompressed to copy it.  Its
 * local header is written anew (sizes in the header, no data descriptor),
 * so entries that a streaming writer left with a descriptor come out
 * ordinary.  ZIP64 is read where the package uses it and written where the
 * new file needs it.
 *
 * Everything here is plain C++ that reports failures by its result; the
 * only MuPDF calls (reading the package's stream) are wrapped so that no
 * MuPDF error can jump across these frames.
 */
#include "ofd-imp.h"

#include <zlib.h>

#include <errno.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const uint32_t SIG_LOCAL = 0x04034b50;
const uint32_t SIG_CENTRAL = 0x02014b50;
const uint32_t SIG_END = 0x06054b50;
const uint32_t SIG_END64 = 0x06064b50;
const uint32_t SIG_LOCATOR64 = 0x07064b50;
const uint32_t SIG_DESCRIPTOR = 0x08074b50;
const uint64_t MAX32 = 0xffffffffu;
/* A central directory larger than this is not a package of ours. */
const uint64_t MAX_DIRECTORY = 64u << 20;

uint16_t get16(const unsigned char *p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

uint32_t get32(const unsigned char *p)
{
    return (uint32_t)get16(p) | ((uint32_t)get16(p + 2) << 16);
}

uint64_t get64(const unsigned char *p)
{
    return (uint64_t)get32(p) | ((uint64_t)get32(p + 4) << 32);
}

void put16(std::string &out, unsigned v)
{
    out += (char)(v & 0xff);
    out += (char)((v >> 8) & 0xff);
}

void put32(std::string &out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

void put64(std::string &out, uint64_t v)
{
    put32(out, (uint32_t)v);
    put32(out, (uint32_t)(v >> 32));
}

/* Size of the stream; -1 when it cannot be measured. */
int64_t zip_stream_size(fz_context *ctx, fz_stream *stm)
{
    int64_t size = -1;
    fz_var(size);
    fz_try(ctx)
    {
        fz_seek(ctx, stm, 0, SEEK_END);
        size = fz_tell(ctx, stm);
    }
    fz_catch(ctx) size = -1;
    return size;
}

/* Reads exactly len bytes at offset; false when the stream has fewer. */
bool zip_read_at(fz_context *ctx, fz_stream *stm, int64_t offset, unsigned char *dst, size_t len)
{
    size_t got = 0;
    fz_var(got);
    fz_try(ctx)
    {
        fz_seek(ctx, stm, offset, SEEK_SET);
        while (got < len) {
            size_t n = fz_read(ctx, stm, dst + got, len - got);
            if (n == 0)
                break;
            got += n;
        }
    }
    fz_catch(ctx) got = 0;
    return got == len;
}

/* The extra field without its ZIP64 block, which the writer makes anew. */
std::string zip_strip_zip64(const unsigned char *p, size_t len)
{
    std::string out;
    size_t i = 0;
    while (i + 4 <= len) {
        unsigned id = get16(p + i), n = get16(p + i + 2);
        if (i + 4 + n > len)
            break;
        if (id != 0x0001)
            out.append((const char *)p + i, 4 + n);
        i += 4 + n;
    }
    return out;
}

/* Takes the 64-bit values a ZIP64 block holds for the fields set to
 * 0xffffffff, in the order the format gives them. */
void zip_apply_zip64(const unsigned char *p, size_t len, ofd_zip_entry *e, bool offset_too)
{
    size_t i = 0;
    while (i + 4 <= len) {
        unsigned id = get16(p + i), n = get16(p + i + 2);
        if (i + 4 + n > len)
            return;
        if (id == 0x0001) {
            const unsigned char *v = p + i + 4, *end = v + n;
            if (e->usize == MAX32 && v + 8 <= end)
                e->usize = get64(v), v += 8;
            if (e->csize == MAX32 && v + 8 <= end)
                e->csize = get64(v), v += 8;
            if (offset_too && e->offset == MAX32 && v + 8 <= end)
                e->offset = get64(v);
            return;
        }
        i += 4 + n;
    }
}

struct zip_end_record {
    int64_t at = -1;      /* offset of the end record used (ZIP64 or plain) */
    uint64_t count = 0;   /* entries */
    uint64_t dir_size = 0;
    uint64_t dir_offset = 0;
};

bool zip_find_end(fz_context *ctx, fz_stream *stm, int64_t size, zip_end_record *end,
                  std::string *why)
{
    int64_t back = size < 65557 ? size : 65557;
    std::vector<unsigned char> tail((size_t)back);
    if (back < 22 || !zip_read_at(ctx, stm, size - back, tail.data(), tail.size())) {
        *why = "not a ZIP package";
        return false;
    }
    for (int64_t i = back - 22; i >= 0; i--) {
        const unsigned char *p = tail.data() + i;
        if (get32(p) != SIG_END)
            continue;
        end->at = size - back + i;
        end->count = get16(p + 10);
        end->dir_size = get32(p + 12);
        end->dir_offset = get32(p + 16);
        /* A ZIP64 package puts a locator right before the end record, and
         * the record it points to before the locator. */
        unsigned char loc[20], rec[56];
        if (end->at >= 20 + 56 && zip_read_at(ctx, stm, end->at - 20, loc, sizeof loc) &&
            get32(loc) == SIG_LOCATOR64 && get64(loc + 8) <= (uint64_t)(end->at - 20 - 56) &&
            zip_read_at(ctx, stm, (int64_t)get64(loc + 8), rec, sizeof rec) &&
            get32(rec) == SIG_END64) {
            end->at = (int64_t)get64(loc + 8);
            end->count = get64(rec + 32);
            end->dir_size = get64(rec + 40);
            end->dir_offset = get64(rec + 48);
        }
        return true;
    }
    *why = "no ZIP directory";
    return false;
}

} // namespace

/* The whole length of the directory record at p (its 46 fixed bytes
 * there), and its name's in *name_len. */
static inline size_t zip_record_length(const unsigned char *p, size_t *name_len)
{
    *name_len = get16(p + 28);
    return 46 + *name_len + get16(p + 30) + get16(p + 32);
}

/* Moves what is left of the window from *at to its front and reads on
 * into the rest; false when nothing more could be read.  A fill adds at
 * least half a window, so that a window grows to hold the largest record
 * (46 bytes and three fields of up to 65,535) when it meets one. */
static const size_t DIRECTORY_WINDOW = 64 * 1024;

static bool zip_fill_window(ofd_zip_directory &dir, size_t *at)
{
    auto &d = dir.bytes;
    const size_t keep = d.size() - *at;
    const size_t room = keep + DIRECTORY_WINDOW / 2 > DIRECTORY_WINDOW ? DIRECTORY_WINDOW / 2
                                                                       : DIRECTORY_WINDOW - keep;
    const size_t want = (size_t)std::min<uint64_t>(room, dir.size - dir.read);
    if (want == 0 || dir.failed)
        return false;
    memmove(d.data(), d.data() + *at, keep);
    d.resize(keep + want);
    *at = 0;
    const int64_t from = dir.offset + (int64_t)dir.read;
    const bool read = dir.fd >= 0 ? ofd_file_pread(dir.fd, from, d.data() + keep, want) == (ssize_t)want
                      : dir.stm ? zip_read_at(dir.ctx, dir.stm, from, d.data() + keep, want)
                                : false;
    if (!read) {
        dir.failed = true;
        d.resize(keep);
        return false;
    }
    dir.read += want;
    return true;
}

bool ofd_zip_load_directory(fz_context *ctx, fz_stream *stm, ofd_zip_directory *dir,
                            std::string *why)
{
    int64_t size = zip_stream_size(ctx, stm);
    zip_end_record end;
    if (size < 0 || !zip_find_end(ctx, stm, size, &end, why))
        return false;
    /* The directory is bounded by the memory it takes, and by the file: a
     * record takes at least 46 bytes of it, so a count that the directory
     * cannot hold is a lie. */
    if (end.dir_size > MAX_DIRECTORY || end.dir_size > (uint64_t)end.at ||
        end.dir_offset > (uint64_t)end.at || end.count > end.dir_size / 46) {
        *why = "damaged ZIP directory";
        return false;
    }
    /* Bytes before the ZIP (a stub) move every offset by the same amount.
     * Every term lies within the file, checked above: nothing overflows. */
    dir->file_size = size;
    dir->bias = (end.at - (int64_t)end.dir_size) - (int64_t)end.dir_offset;
    dir->count = end.count;
    dir->size = end.dir_size;
    dir->offset = (int64_t)end.dir_offset + dir->bias;
    dir->ctx = ctx;
    dir->stm = stm;
    dir->bytes.reserve((size_t)std::min<uint64_t>(end.dir_size, DIRECTORY_WINDOW));
    size_t at = 0;
    if (dir->size > 0 && !zip_fill_window(*dir, &at)) {
        *why = "truncated ZIP directory";
        return false;
    }
    return true;
}

/* Puts the record's local header where it lies in the stream.  A stored
 * offset (from a ZIP64 block, any 64-bit value) that points outside the
 * file, or stored bytes that run past its end, make the entry one at the
 * file's end with nothing stored, where no header can be read: that entry
 * alone fails as damaged, and no later sum of offsets and sizes can
 * overflow. */
static void zip_place_entry(const ofd_zip_directory &dir, ofd_zip_entry *e)
{
    const uint64_t end = (uint64_t)dir.file_size;
    const int64_t at = e->offset > end ? -1 : (int64_t)e->offset + dir.bias;
    if (at < 0 || (uint64_t)at > end || e->csize > end - (uint64_t)at) {
        e->offset = end;
        e->csize = 0;
        return;
    }
    e->offset = (uint64_t)at;
}

bool ofd_zip_next_record(ofd_zip_directory &dir, size_t *at, ofd_zip_record *rec)
{
    const unsigned char *p = nullptr;
    size_t nlen = 0, elen = 0, clen = 0;
    for (;;) {
        const size_t i = *at;
        const auto &d = dir.bytes;
        if (i + 46 <= d.size()) {
            p = &d[i];
            if (get32(p) != SIG_CENTRAL)
                return false;
            nlen = get16(p + 28);
            elen = get16(p + 30);
            clen = get16(p + 32);
            if (i + 46 + nlen + elen + clen <= d.size())
                break;
        }
        /* The record runs past the window: the rest of the directory
         * comes after what is left of it. */
        if (!zip_fill_window(dir, at))
            return false;
    }
    ofd_zip_entry &e = rec->sizes;
    e.flags = get16(p + 8);
    e.method = get16(p + 10);
    e.csize = get32(p + 20);
    e.usize = get32(p + 24);
    e.offset = get32(p + 42);
    zip_apply_zip64(p + 46 + nlen, elen, &e, true);
    zip_place_entry(dir, &e);
    rec->record = p;
    rec->name = (const char *)p + 46;
    rec->name_len = nlen;
    rec->extra = p + 46 + nlen;
    rec->extra_len = elen;
    rec->comment = (const char *)p + 46 + nlen + elen;
    rec->comment_len = clen;
    *at += 46 + nlen + elen + clen;
    return true;
}

uint64_t ofd_zip_tell(const ofd_zip_directory &dir, size_t at)
{
    return dir.read - (dir.bytes.size() - at);
}

void ofd_zip_seek(ofd_zip_directory &dir, uint64_t pos, size_t *at)
{
    const uint64_t first = dir.read - dir.bytes.size();
    if (pos >= first && pos <= dir.read) {
        *at = (size_t)(pos - first);
        return;
    }
    /* Only a directory read through the descriptor leaves the window
     * (any other is held whole): it is read again from there. */
    dir.bytes.clear();
    dir.read = pos;
    dir.failed = false;
    *at = 0;
}

bool ofd_zip_name_end_of(const char *want, size_t want_len, ofd_zip_name_end *end)
{
    const char *slash = (const char *)memrchr(want, '/', want_len);
    const char *part = slash ? slash + 1 : want;
    const size_t n = (size_t)(want + want_len - part);
    if (n == 0)
        return false;
    /* Only bytes below 0x80 stand for themselves in every form a stored
     * name is brought to (a GBK name's UTF-8 included). */
    for (size_t i = 0; i < n; i++)
        if ((unsigned char)part[i] >= 0x80)
            return false;
    end->len = n < sizeof end->bytes ? n : sizeof end->bytes;
    memset(end->bytes, 0, sizeof end->bytes);
    memcpy(end->bytes + sizeof end->bytes - end->len, part + n - end->len, end->len);
    return true;
}

namespace {

/* The last bytes of a name whose last part cleaning drops: "", ".", "..". */
struct zip_name_end_stops {
    bool of[256] = {};
    zip_name_end_stops() { of['/'] = of['\\'] = of['.'] = true; }
    bool operator[](unsigned char c) const { return of[c]; }
};
const zip_name_end_stops zip_name_end_stop;

/* Which of a run's 64 bits stands for names ending in the 8 bytes at p. */
inline unsigned zip_name_end_bit(const unsigned char *p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return (unsigned)((v * 0x9e3779b97f4a7c15ull) >> 58);
}

#ifdef __SSE2__
/* From offset n, 16 - n bytes of 0xff and n of 0. */
const unsigned char zip_before_name[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                           0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
#endif

/* Whether a stored name may come to a clean name ending in `end`'s part:
 * a NUL ends it early, a last part that is empty, "." or ".." is dropped
 * in cleaning, and otherwise the clean name's last part is the stored
 * one's, whose last bytes must then be the part's.  The name lies in its
 * record, whose 46 fixed bytes before it can always be read. */
struct zip_name_test {
#ifdef __SSE2__
    __m128i want;
    unsigned mask;
    explicit zip_name_test(const ofd_zip_name_end &end)
        : want(_mm_loadu_si128(reinterpret_cast<const __m128i *>(end.bytes))),
          mask(0xffffu & (0xffffu << (16 - end.len)))
    {
    }
    bool may_be(const unsigned char *name, size_t n) const
    {
        /* A large package's names are longer than 16 bytes. */
        if (__builtin_expect(n <= 16, 0))
            return may_be_short(name, n);
        if (zip_name_end_stop[name[n - 1]])
            return true;
        /* The 16 bytes that end the name, and its every byte for a NUL. */
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(name + n - 16));
        __m128i low = _mm_min_epu8(tail, _mm_loadu_si128(reinterpret_cast<const __m128i *>(name)));
        if (n > 32) {
            low = _mm_min_epu8(low, _mm_loadu_si128(reinterpret_cast<const __m128i *>(name + 16)));
            for (size_t i = 32; i + 16 < n; i += 16)
                low = _mm_min_epu8(low, _mm_loadu_si128(reinterpret_cast<const __m128i *>(name + i)));
        }
        const unsigned nul = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_setzero_si128()));
        return nul || ((unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(tail, want)) & mask) == mask;
    }
    bool may_be_short(const unsigned char *name, size_t n) const
    {
        if (n == 0)
            return false;
        if (zip_name_end_stop[name[n - 1]])
            return true;
        /* Some of the record's fixed fields come before the name in the
         * 16 bytes that end it. */
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(name + n - 16));
        const unsigned nul =
            (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(tail, _mm_setzero_si128())) & (0xffffu << (16 - n));
        return nul || ((unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(tail, want)) & mask) == mask;
    }
#else
    const ofd_zip_name_end &end;
    explicit zip_name_test(const ofd_zip_name_end &e) : end(e) {}
    bool may_be(const unsigned char *name, size_t n) const
    {
        if (n == 0)
            return false;
        if (zip_name_end_stop[name[n - 1]] || memchr(name, 0, n))
            return true;
        return n >= end.len && memcmp(name + n - end.len, end.bytes + sizeof end.bytes - end.len, end.len) == 0;
    }
#endif
};

} // namespace

bool ofd_zip_skim(ofd_zip_directory &dir, size_t *at, uint64_t *left, const ofd_zip_name_end &end)
{
    const zip_name_test test(end);
    /* A name's last part of 8 bytes or more has its bit in the runs that
     * may hold it; runs without it, and without unusual names, are passed
     * over whole (the runs were made when every record was checked). */
    const bool by_runs = end.len >= 8 && dir.runs.size() == (dir.count + OFD_ZIP_RUN - 1) / OFD_ZIP_RUN;
    const unsigned bit = by_runs ? zip_name_end_bit(end.bytes + sizeof end.bytes - 8) : 0;
    size_t i = *at;
    uint64_t rest = *left;
    bool found = false;
    while (rest && !found) {
        const uint64_t ordinal = dir.count - rest;
        uint64_t stop = 0; /* records left when this walk ends */
        if (by_runs) {
            const uint64_t run = ordinal / OFD_ZIP_RUN;
            const uint64_t in_run = std::min<uint64_t>(rest, OFD_ZIP_RUN - ordinal % OFD_ZIP_RUN);
            const ofd_zip_directory::run &r = dir.runs[(size_t)run];
            if (ordinal % OFD_ZIP_RUN == 0 && !r.unusual && !(r.ends >> bit & 1)) {
                rest -= in_run;
                if (rest)
                    ofd_zip_seek(dir, dir.runs[(size_t)run + 1].offset, &i);
                continue;
            }
            stop = rest - in_run;
        }
        const unsigned char *d = dir.bytes.data();
        const size_t size = dir.bytes.size();
        /* Opening checked every record's signature and lengths: a record
         * passed over is not used, and one stopped at is read in full
         * (ofd_zip_next_record), which checks it again. */
        for (; rest > stop && i + 46 <= size; rest--) {
            const unsigned char *p = d + i;
            size_t nlen;
            const size_t len = zip_record_length(p, &nlen);
            if (i + len > size)
                break;
            if (test.may_be(p + 46, nlen)) {
                found = true;
                break;
            }
            i += len;
        }
        if (rest > stop && !found) {
            /* The next record runs past the window. */
            *at = i;
            if (!zip_fill_window(dir, at))
                break;
            i = *at;
        }
    }
    *at = i;
    *left = rest;
    return found;
}

namespace {

/* Whether any of the names added holds a NUL: with SSE2, the lowest byte
 * met at each of 16 places, which is zero once one did. */
struct zip_nul_watch {
#ifdef __SSE2__
    __m128i low = _mm_set1_epi8((char)0xff);
    /* A short name is read with the record's fixed fields before it,
     * which count as 0xff (n is at least 1). */
    __attribute__((always_inline)) void add(const unsigned char *name, size_t n)
    {
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(name + n - 16));
        if (n < 16) {
            low = _mm_min_epu8(
                low, _mm_or_si128(tail, _mm_loadu_si128(reinterpret_cast<const __m128i *>(zip_before_name + n))));
            return;
        }
        low = _mm_min_epu8(low, _mm_min_epu8(tail, _mm_loadu_si128(reinterpret_cast<const __m128i *>(name))));
        if (n > 32) {
            low = _mm_min_epu8(low, _mm_loadu_si128(reinterpret_cast<const __m128i *>(name + 16)));
            for (size_t j = 32; j + 16 < n; j += 16)
                low = _mm_min_epu8(low, _mm_loadu_si128(reinterpret_cast<const __m128i *>(name + j)));
        }
    }
    bool seen() const { return _mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_setzero_si128())) != 0; }
#else
    bool nul = false;
    void add(const unsigned char *name, size_t n) { nul = nul || memchr(name, 0, n); }
    bool seen() const { return nul; }
#endif
};

} // namespace

bool ofd_zip_check_directory(fz_context *ctx, fz_stream *stm, ofd_zip_directory *dir,
                             uint64_t *name_bytes, std::string *why)
{
    dir->fd = ofd_file_stream_fd(stm);
    if (!ofd_zip_load_directory(ctx, stm, dir, why))
        return false;
    if (dir->fd < 0 && dir->read < dir->size) {
        const size_t have = dir->bytes.size();
        dir->bytes.resize((size_t)dir->size);
        if (!zip_read_at(ctx, stm, dir->offset + (int64_t)dir->read, dir->bytes.data() + have,
                         (size_t)(dir->size - dir->read))) {
            *why = "truncated ZIP directory";
            return false;
        }
        dir->read = dir->size;
    }
    /* Every record must be whole where it lies, as ofd_zip_next_record
     * will find it: only the lengths are read, a window at a time. */
    uint64_t names = 0, k = 0;
    size_t i = 0;
    dir->runs.reserve((size_t)((dir->count + OFD_ZIP_RUN - 1) / OFD_ZIP_RUN));
    /* The run being gathered: the bits of its names' ends, whether one
     * ends in a separator or ".", and whether one holds a NUL. */
    uint64_t ends = 0;
    bool unusual = false;
    zip_nul_watch nul;
    while (k < dir->count) {
        const unsigned char *d = dir->bytes.data();
        const size_t n = dir->bytes.size();
        for (; k < dir->count && i + 46 <= n; k++) {
            const unsigned char *p = d + i;
            if (get32(p) != SIG_CENTRAL) {
                *why = "damaged ZIP directory";
                return false;
            }
            size_t nlen;
            const size_t len = zip_record_length(p, &nlen);
            if (i + len > n)
                break;
            if (k % OFD_ZIP_RUN == 0) {
                if (k) {
                    dir->runs.back().ends = ends;
                    dir->runs.back().unusual = unusual || nul.seen();
                }
                ends = 0;
                unusual = false;
                nul = zip_nul_watch();
                dir->runs.emplace_back();
                dir->runs.back().offset = dir->read - (n - i);
            }
            const unsigned char *name = p + 46;
            if (nlen) {
                if (nlen >= 8)
                    ends |= 1ull << zip_name_end_bit(name + nlen - 8);
                unusual |= zip_name_end_stop[name[nlen - 1]];
                nul.add(name, nlen);
            }
            i += len;
            names += nlen + 1;
        }
        /* The next record runs past the window. */
        size_t at = i;
        if (k < dir->count && !zip_fill_window(*dir, &at)) {
            *why = dir->failed ? "truncated ZIP directory" : "damaged ZIP directory";
            return false;
        }
        i = at;
    }
    if (k) {
        dir->runs.back().ends = ends;
        dir->runs.back().unusual = unusual || nul.seen();
    }
    *name_bytes = names;
    if (dir->fd >= 0 && dir->read > dir->bytes.size()) {
        /* Read again from the start as the index needs it, into the same
         * window. */
        dir->bytes.clear();
        dir->read = 0;
    }
    return true;
}

bool ofd_zip_read_directory(fz_context *ctx, fz_stream *stm, std::vector<ofd_zip_entry> *out,
                            std::string *why)
{
    ofd_zip_directory dir;
    if (!ofd_zip_load_directory(ctx, stm, &dir, why))
        return false;
    size_t i = 0;
    for (uint64_t k = 0; k < dir.count; k++) {
        ofd_zip_record r;
        if (!ofd_zip_next_record(dir, &i, &r)) {
            *why = "damaged ZIP directory";
            return false;
        }
        const unsigned char *p = r.record;
        ofd_zip_entry e = r.sizes;
        e.made_by = get16(p + 4);
        e.needed = get16(p + 6);
        e.time = get16(p + 12);
        e.date = get16(p + 14);
        e.crc = get32(p + 16);
        e.internal_attr = get16(p + 36);
        e.external_attr = get32(p + 38);
        e.name.assign(r.name, r.name_len);
        e.extra = zip_strip_zip64(r.extra, r.extra_len);
        e.comment.assign(r.comment, r.comment_len);
        out->push_back(e);
    }
    return true;
}

/* ---- writing ---------------------------------------------------------- */

void ofd_zip_out_init(ofd_zip_out *z, int fd)
{
    z->fd = fd;
    z->offset = 0;
    z->failed = false;
    z->buf.clear();
    z->central.clear();
    z->count = 0;
    z->ahead.reset();
    z->ahead_len = 0;
    z->ahead_at = -1;
}

static bool zip_flush(ofd_zip_out *z)
{
    const char *p = z->buf.data();
    size_t n = z->buf.size();
    while (n > 0 && !z->failed) {
        ssize_t k = write(z->fd, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            z->failed = true;
            z->error = std::string("cannot write: ") + strerror(k < 0 ? errno : EIO);
            break;
        }
        p += k;
        n -= (size_t)k;
    }
    z->buf.clear();
    return !z->failed;
}

static bool zip_write(ofd_zip_out *z, const void *data, size_t len)
{
    if (z->failed)
        return false;
    z->buf.append(static_cast<const char *>(data), len);
    z->offset += len;
    return z->buf.size() < (1u << 20) || zip_flush(z);
}

static bool zip_write(ofd_zip_out *z, const std::string &s)
{
    return zip_write(z, s.data(), s.size());
}

/* Local header and central record of an entry whose data starts now. */
static void zip_begin_entry(ofd_zip_out *z, const ofd_zip_entry &e, const std::string &local_extra)
{
    bool big = e.csize >= MAX32 || e.usize >= MAX32;
    std::string h;
    put32(h, SIG_LOCAL);
    put16(h, big ? std::max<unsigned>(e.needed, 45) : e.needed);
    put16(h, e.flags);
    put16(h, e.method);
    put16(h, e.time);
    put16(h, e.date);
    put32(h, e.crc);
    put32(h, big ? (uint32_t)MAX32 : (uint32_t)e.csize);
    put32(h, big ? (uint32_t)MAX32 : (uint32_t)e.usize);
    put16(h, (unsigned)e.name.size());
    std::string extra = local_extra;
    if (big) {
        put16(extra, 0x0001);
        put16(extra, 16);
        put64(extra, e.usize);
        put64(extra, e.csize);
    }
    put16(h, (unsigned)extra.size());
    h += e.name;
    h += extra;

    /* The central record, written at the end. */
    uint64_t at = z->offset;
    std::string z64;
    if (e.usize >= MAX32)
        put64(z64, e.usize);
    if (e.csize >= MAX32)
        put64(z64, e.csize);
    if (at >= MAX32)
        put64(z64, at);
    std::string cextra = e.extra;
    if (!z64.empty()) {
        put16(cextra, 0x0001);
        put16(cextra, (unsigned)z64.size());
        cextra += z64;
    }
    std::string &c = z->central;
    put32(c, SIG_CENTRAL);
    put16(c, e.made_by);
    put16(c, z64.empty() ? e.needed : std::max<unsigned>(e.needed, 45));
    put16(c, e.flags);
    put16(c, e.method);
    put16(c, e.time);
    put16(c, e.date);
    put32(c, e.crc);
    put32(c, e.csize >= MAX32 ? (uint32_t)MAX32 : (uint32_t)e.csize);
    put32(c, e.usize >= MAX32 ? (uint32_t)MAX32 : (uint32_t)e.usize);
    put16(c, (unsigned)e.name.size());
    put16(c, (unsigned)std::min<size_t>(cextra.size(), 0xffff));
    put16(c, (unsigned)std::min<size_t>(e.comment.size(), 0xffff));
    put16(c, 0); /* disk */
    put16(c, e.internal_attr);
    put32(c, e.external_attr);
    put32(c, at >= MAX32 ? (uint32_t)MAX32 : (uint32_t)at);
    c += e.name;
    c.append(cextra, 0, 0xffff);
    c.append(e.comment, 0, 0xffff);
    z->count++;
    zip_write(z, h);
}

static const size_t ZIP_AHEAD = 1u << 20;

/* The bytes [offset, offset + len) of the package (len at most a block),
 * through the read-ahead block; null when the package is shorter. */
static const unsigned char *zip_view(fz_context *ctx, ofd_zip_out *z, fz_stream *stm,
                                     int64_t offset, size_t len)
{
    if (z->ahead_at >= 0 && offset >= z->ahead_at &&
        offset + (int64_t)len <= z->ahead_at + (int64_t)z->ahead_len)
        return z->ahead.get() + (offset - z->ahead_at);
    if (!z->ahead)
        z->ahead.reset(new unsigned char[ZIP_AHEAD]);
    size_t got = 0;
    fz_var(got);
    fz_try(ctx)
    {
        fz_seek(ctx, stm, offset, SEEK_SET);
        while (got < ZIP_AHEAD) {
            size_t n = fz_read(ctx, stm, z->ahead.get() + got, ZIP_AHEAD - got);
            if (n == 0)
                break;
            got += n;
        }
    }
    fz_catch(ctx) got = 0;
    z->ahead_at = offset;
    z->ahead_len = got;
    return got >= len ? z->ahead.get() : nullptr;
}

bool ofd_zip_copy_raw(fz_context *ctx, ofd_zip_out *z, fz_stream *stm, const ofd_zip_entry &e)
{
    const unsigned char *head = zip_view(ctx, z, stm, (int64_t)e.offset, 30);
    if (!head || get32(head) != SIG_LOCAL) {
        z->error = "damaged ZIP entry " + e.name;
        return false;
    }
    size_t nlen = get16(head + 26), elen = get16(head + 28);
    const unsigned char *extra = zip_view(ctx, z, stm, (int64_t)e.offset + 30 + (int64_t)nlen, elen);
    if (!extra) {
        z->error = "damaged ZIP entry " + e.name;
        return false;
    }
    int64_t data = (int64_t)e.offset + 30 + (int64_t)nlen + (int64_t)elen;

    ofd_zip_entry w = e;
    /* Sizes go into the header.  An encrypted entry keeps its descriptor:
     * with bit 3 its password check byte comes from the time field. */
    bool encrypted = (e.flags & 1) != 0;
    bool descriptor = encrypted && (e.flags & 8) != 0;
    if (!descriptor)
        w.flags &= ~8u;
    zip_begin_entry(z, w, zip_strip_zip64(extra, elen));

    for (uint64_t done = 0; done < e.csize && !z->failed;) {
        size_t n = (size_t)std::min<uint64_t>(ZIP_AHEAD / 2, e.csize - done);
        const unsigned char *bytes = zip_view(ctx, z, stm, data + (int64_t)done, n);
        if (!bytes) {
            z->error = "truncated ZIP entry " + e.name;
            return false;
        }
        zip_write(z, bytes, n);
        done += n;
    }
    if (descriptor) {
        std::string d;
        put32(d, SIG_DESCRIPTOR);
        put32(d, e.crc);
        if (e.csize >= MAX32 || e.usize >= MAX32) {
            put64(d, e.csize);
            put64(d, e.usize);
        } else {
            put32(d, (uint32_t)e.csize);
            put32(d, (uint32_t)e.usize);
        }
        zip_write(z, d);
    }
    return !z->failed;
}

/* MS-DOS time and date of now, local time, as ZIP stores them. */
static void zip_dos_now(uint16_t *time_out, uint16_t *date_out)
{
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    if (tm.tm_year < 80) {
        *time_out = 0;
        *date_out = (0 << 9) | (1 << 5) | 1;
        return;
    }
    *time_out = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    *date_out = (uint16_t)(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

/* Raw deflate of the data; false when it does not make it smaller. */
static bool zip_deflate(const unsigned char *data, size_t len, std::vector<unsigned char> *out)
{
    if (len < 64 || len > 0x7fffffff)
        return false;
    z_stream s;
    memset(&s, 0, sizeof s);
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out->resize(deflateBound(&s, (uLong)len));
    s.next_in = const_cast<unsigned char *>(data);
    s.avail_in = (uInt)len;
    s.next_out = out->data();
    s.avail_out = (uInt)out->size();
    int rc = deflate(&s, Z_FINISH);
    size_t made = out->size() - s.avail_out;
    deflateEnd(&s);
    if (rc != Z_STREAM_END || made >= len)
        return false;
    out->resize(made);
    return true;
}

bool ofd_zip_add(ofd_zip_out *z, const ofd_zip_entry *like, const std::string &name,
                 const unsigned char *data, size_t len)
{
    ofd_zip_entry e;
    if (like) {
        /* A changed file keeps its place's stored name and attributes. */
        e = *like;
        e.flags &= 0x0800; /* only "name is UTF-8" still holds */
    } else {
        e.name = name;
        e.made_by = (3 << 8) | 20; /* Unix, ZIP 2.0 */
        e.external_attr = 0100644u << 16;
        bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return (unsigned char)c < 0x80; });
        e.flags = ascii ? 0 : 0x0800;
        e.extra.clear();
        e.comment.clear();
    }
    std::vector<unsigned char> packed;
    bool deflated = zip_deflate(data, len, &packed);
    e.method = deflated ? 8 : 0;
    e.needed = 20;
    e.crc = (uint32_t)crc32(crc32(0, nullptr, 0), data, (uInt)len);
    e.usize = len;
    e.csize = deflated ? packed.size() : len;
    zip_dos_now(&e.time, &e.date);
    zip_begin_entry(z, e, std::string());
    if (deflated)
        zip_write(z, packed.data(), packed.size());
    else
        zip_write(z, data, len);
    return !z->failed;
}

bool ofd_zip_add_spool(ofd_zip_out *z, const ofd_zip_entry *like, const std::string &name, int fd,
                       uint64_t size, uint32_t crc)
{
    ofd_zip_entry e;
    if (like) {
        e = *like;
        e.flags &= 0x0800;
    } else {
        e.name = name;
        e.made_by = (3 << 8) | 20;
        e.external_attr = 0100644u << 16;
        bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return (unsigned char)c < 0x80; });
        e.flags = ascii ? 0 : 0x0800;
        e.extra.clear();
        e.comment.clear();
    }
    /* Stored: deflating would need the packed size before the header, or
     * the whole file in memory. */
    e.method = 0;
    e.needed = 20;
    e.crc = crc;
    e.usize = e.csize = size;
    zip_dos_now(&e.time, &e.date);
    zip_begin_entry(z, e, std::string());
    if (!zip_flush(z))
        return false;
    std::vector<unsigned char> block(1u << 20);
    for (uint64_t done = 0; done < size && !z->failed;) {
        size_t want = (size_t)std::min<uint64_t>(block.size(), size - done);
        ssize_t n = pread(fd, block.data(), want, (off_t)done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            z->failed = true;
            z->error = "cannot read the spooled file for " + name;
            return false;
        }
        zip_write(z, block.data(), (size_t)n);
        done += (uint64_t)n;
    }
    return !z->failed;
}

bool ofd_zip_finish(ofd_zip_out *z)
{
    uint64_t dir_at = z->offset, dir_size = z->central.size();
    zip_write(z, z->central);
    bool big = z->count >= 0xffff || dir_at >= MAX32 || dir_size >= MAX32;
    std::string t;
    if (big) {
        uint64_t end64 = z->offset;
        put32(t, SIG_END64);
        put64(t, 44);
        put16(t, (3 << 8) | 45);
        put16(t, 45);
        put32(t, 0);
        put32(t, 0);
        put64(t, z->count);
        put64(t, z->count);
        put64(t, dir_size);
        put64(t, dir_at);
        put32(t, SIG_LOCATOR64);
        put32(t, 0);
        put64(t, end64);
        put32(t, 1);
    }
    put32(t, SIG_END);
    put16(t, 0);
    put16(t, 0);
    put16(t, big ? 0xffff : (unsigned)z->count);
    put16(t, big ? 0xffff : (unsigned)z->count);
    put32(t, big ? (uint32_t)MAX32 : (uint32_t)dir_size);
    put32(t, big ? (uint32_t)MAX32 : (uint32_t)dir_at);
    put16(t, 0);
    zip_write(z, t);
    return zip_flush(z);
}
