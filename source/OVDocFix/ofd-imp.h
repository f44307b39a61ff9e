/*
 * ofd-imp.h: the OFD reader's structures and the functions shared between
 * its files (ofd-*.cpp).
 *
 * The reader gives MuPDF a document type of its own: ofd_document derives
 * from fz_document and ofd_page from fz_page, and a page draws itself into
 * whatever fz_device it is handed.  Rendering, text extraction and export
 * therefore run through the same MuPDF code paths as for PDF.
 *
 * MuPDF reports failures with setjmp/longjmp.  A function holding a fz_try
 * keeps no object with a destructor alive across it; the C++ containers of
 * this reader live on the heap inside the document and the page, and are
 * deleted by their drop functions only.  XML is parsed with pugixml and
 * elements are matched by their local name (prefix and namespace ignored).
 *
 * Units: OFD's millimetres.  MuPDF's page space is in points, so a page's
 * base matrix scales millimetres by 72/25.4.
 */
#ifndef OFD_IMP_H
#define OFD_IMP_H

#include <mupdf/fitz.h>

#include <pugixml.hpp>

#include "zel-memory.h"
#include "zel.h"

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#define OFD_PT_PER_MM (72.0f / 25.4f)

/* Limits on everything in a package that can grow.  Over a limit, the
 * structure fails to open or the object is skipped, never more.  The
 * per-page budgets cut a page short: it is drawn as far as they go, and
 * the page reports what was left out (ofd_page_shortfall). */
struct ofd_limits {
    /* The package's entry index is bounded by the memory it takes, not by
     * a count: archives of 10,000 pages and more are real. */
    size_t max_index_bytes = 64u << 20;
    size_t max_entry_size = 64u << 20;
    size_t max_total_size = 512u << 20; /* inflated bytes, each entry counted once */
    /* Content (pages, pictures, fonts, ...) inflated over the document's
     * life, each entry counted once, without a memory budget; with one,
     * twice that budget (2 GiB by default): about a second of inflating,
     * and four times the largest books met. */
    size_t max_content_size = (size_t)2 << 30;
    int max_depth = 64;                 /* PageBlocks and composite units nested */
    int max_xml_depth = 256;            /* elements nested in any XML file */
    int max_path_commands = 250000;
    int max_page_objects = 100000;
    int max_clip_depth = 32;            /* clips in force at once */
    int64_t max_image_pixels = ZEL_MAX_IMAGE_PIXELS; /* pixels of a picture decoded whole */
    float max_page_mm = 100000.0f; /* 100 m: far beyond any real paper */
};

const ofd_limits &ofd_default_limits(void);

/* What placing one glyph weighs (a unit is about 200 ns of drawing, see
 * ofd-charge.cpp): looked up, placed and copied from the glyph cache.  Its
 * outline is weighed on top, by its points and reach at the drawn size,
 * each time the renderer rasterises it. */
#define OFD_GLYPH_WORK 16

/* Glyphs one text may have; the glyphs past it are not drawn. */
#define OFD_MAX_TEXT_GLYPHS 500000

/* Processor time one drawing of a page may take, in milliseconds, before
 * it is cut short between objects (0: no limit); the library's setting. */
void ofd_set_drawing_time_limit(int64_t ms);
int64_t ofd_drawing_time_limit(void);

/* ---- ofd-package.cpp -------------------------------------------------- */

/* The ZIP package with an index of its entries under clean names (no
 * leading "/" or "./", forward slashes, "." and ".." resolved).  The
 * package reads the ZIP's central directory itself, once, and opens every
 * entry from its local header: a lookup is a hash probe, exact name first,
 * then without regard to case. */
struct ofd_entry {
    uint64_t offset = 0; /* of the local header, in the package's stream */
    uint64_t csize = 0, usize = 0;
    uint32_t stored = 0, clean = 0; /* offsets of the names in ofd_package::names */
    uint16_t stored_len = 0, clean_len = 0;
    uint16_t method = 0, flags = 0;
    bool charged = false; /* its inflated size is in total_read */
    bool content_charged = false; /* its inflated size is in content_read */
    uint32_t ordinal = 0; /* of its record in the directory */
};

struct ofd_changes; /* ofd-writer.cpp: what the document changed */

/* A picture made of a package entry: null when the entry is missing or
 * not a picture, or (with its size) when it has too many pixels. */
struct ofd_entry_image {
    fz_image *image = nullptr;
    int w = 0, h = 0; /* of a picture refused for its size */
    bool over_total = false; /* the document's content total refused it */
    bool cut_short = false;  /* JPEG 2000 whose codestream ends early, refused by its decoder */
    size_t bytes = 0;   /* what the picture holds (fz_image_size) */
    uint64_t used = 0;  /* the package's image clock when last looked up */
};

struct ofd_zip_directory;

struct ofd_package {
    fz_stream *file = nullptr; /* the package's bytes */
    /* The index grows as lookups need it: opening checks every record of
     * the directory, and a record becomes an entry when a lookup reads on
     * to it (a name not found reads to the end).  Opening and drawing
     * page 1 of a 50,000-page package reads a handful.  Neither array
     * moves once made: pointers into them stay valid while it grows.
     * Whatever walks every entry calls ofd_index_whole_package first.
     * A name far ahead is looked for by skimming the records' name ends
     * and taken into the index alone (`ahead`), before the records
     * between, which are taken in when reached. */
    mutable std::vector<ofd_entry> entries; /* in the directory's order, but for those taken ahead */
    mutable std::string names;              /* every name, each ended by a NUL */
    /* Open-addressing tables of entry index + 1 (0: empty) under the top
     * half of the name's hash, by clean name and by clean name folded to
     * lower case; the first entry of a name wins, as in any ZIP reader.
     * The folded table is built when a name is first not found exactly
     * (most packages never need it). */
    mutable std::vector<uint64_t> by_name;
    mutable std::vector<uint64_t> by_folded;
    /* The directory's records not in the index yet (null once all are). */
    mutable ofd_zip_directory *unread = nullptr;
    mutable size_t unread_at = 0;    /* where the next record starts in it */
    mutable uint64_t unread_left = 0; /* records after it */
    /* Ordinals of the records taken into the index ahead of their turn
     * and not reached yet, in order; and how many skims were made (a few
     * at most: past them, lookups read on in order). */
    mutable uint32_t ahead[4] = {};
    mutable unsigned ahead_count = 0, skims = 0;
    mutable void *gbk = nullptr;      /* converter of GBK names (iconv_t), opened on need */
    size_t total_read = 0; /* inflated bytes of the entries read so far */
    size_t content_read = 0; /* the same for content (max_content_size) */
    unsigned content_refusals = 0; /* reads the content total refused */
    size_t content_total = 0;      /* the total they passed */
    /* Pictures and embedded fonts made of the package's entries, by the
     * entry (ofd_entry_identity): resources of any ID, and references of
     * any spelling, that name one entry share what was made of it (or
     * that nothing could be), so that a small package naming one large
     * entry from thousands of resources reads and decodes it once.
     * Cleared when a data file changes (ofd_forget_entry_objects). */
    std::unordered_map<std::string, ofd_entry_image> entry_images;
    size_t entry_image_bytes = 0; /* their bytes, summed */
    uint64_t image_clock = 0;     /* counts lookups of entry_images */
    std::unordered_map<std::string, fz_font *> entry_fonts;
    /* While a conversion to PDF runs (ofd_keep_reads), deflated entries
     * read whole are kept with their entry's index when their stream
     * proved sound, so that the writer can copy their deflated bytes for
     * the very buffer instead of deflating it again (ofd-package-reads.cpp). */
    bool keeping_reads = false;
    std::vector<std::pair<fz_buffer *, uint32_t>> kept_reads;
    ofd_changes *changes = nullptr; /* made on the first change */
};

/* Opens the package over the stream; throws on an unreadable ZIP. */
ofd_package *ofd_open_package(fz_context *ctx, fz_stream *stm);
/* Opens a file for reading only when it is a regular file (or a link to
 * one), without ever waiting on it: a FIFO, device, socket or folder sets
 * *not_regular and gives -1, as does a failed open (errno says why).  st,
 * when given, gets the file's status. */
int ofd_open_regular_file(const char *path, struct stat *st, bool *not_regular);
/* What a refusal of such a file says after its name. */
#define OFD_NOT_REGULAR "不是普通文件"
/* A package file as a stream (ofd-file.cpp): read in large blocks, seeks
 * within the block held free.  Only a regular file is opened. */
fz_stream *ofd_open_file_stream(fz_context *ctx, const char *path);
/* The descriptor of a stream made by ofd_open_file_stream, else -1. */
int ofd_file_stream_fd(fz_stream *stm);
/* Reads up to len bytes at offset, retrying short reads: the bytes read
 * (fewer only at the end of the file), or -1. */
ssize_t ofd_file_pread(int fd, int64_t offset, void *dst, size_t len);
void ofd_drop_package(fz_context *ctx, ofd_package *pkg);
/* Clean form of a package path; false when it climbs out of the package. */
bool ofd_clean_path(const char *path, std::string &out);
/* Folder part of a clean path ("Doc_0/Pages/Page_0" for its Content.xml),
 * "" for the root. */
std::string ofd_dirname(const std::string &path);
/* Resolves a reference found in a file of folder `dir`: from the package
 * root when it starts with "/", else relative to dir.  Empty on failure. */
std::string ofd_resolve(const std::string &dir, const char *ref);
/* The same for the `len` bytes at ref, which need not end in a NUL. */
std::string ofd_resolve_n(const std::string &dir, const char *ref, size_t len);
/* How many records ahead of those read in order a name must lie for a
 * lookup to skim for it (the fuzz target takes every name ahead). */
extern uint64_t ofd_skim_near;
/* Whether the package holds the entry (clean path). */
bool ofd_has_entry(fz_context *ctx, ofd_package *pkg, const std::string &path);
/* The entry's name as the ZIP stores it (exact, else without regard to
 * case), or null. */
const char *ofd_stored_name(ofd_package *pkg, const std::string &path);
/* Puts every entry of the package's directory into its index (which
 * lookups otherwise grow as they need): before walking ofd_package::
 * entries.  Never throws; out of memory leaves the rest out. */
void ofd_index_whole_package(const ofd_package *pkg);
/* Whether any entry of the package lies in the folder (clean path, any
 * case). */
bool ofd_package_has_folder(ofd_package *pkg, const std::string &folder);
/* A stream over an entry's bytes as the document reads them now (changed
 * or stored, inflated); throws when it is missing.  For reading a few
 * bytes of a large entry: nothing is counted towards the package's total. */
fz_stream *ofd_open_entry(fz_context *ctx, ofd_package *pkg, const std::string &path);
/* Reads an entry whole, within the size limits; throws when it is missing
 * or too large.  Its inflated size counts towards the package's total once,
 * however often it is read again.
 *
 * The total guards what the document's structure can make the reader
 * inflate in one go: the files read on opening and the lists behind the
 * document's parts, where a small package could name thousands of large
 * entries.  Content is read with ofd_read_content_entry instead and
 * counted against a total of its own (max_content_size), each entry once:
 * a page's content, its resources, templates, pictures, fonts and
 * annotations, and the files a seal is checked over.  Each is read only as
 * that page is wanted or that check made, so the time it takes follows
 * what the user asks for; a 600-page book whose pages inflate to 1 MiB
 * each is a real document, not a bomb, while a small package naming
 * thousands of entries that each inflate to the entry limit is. */
fz_buffer *ofd_read_entry(fz_context *ctx, ofd_package *pkg, const std::string &path);
fz_buffer *ofd_read_content_entry(fz_context *ctx, ofd_package *pkg, const std::string &path);
/* ofd_read_entry for a file kept whole once read (Document.xml): one of
 * OFD_HUGE_KEPT_WORTH or more is read into a block on huge pages of its
 * own, a smaller one into ordinary pages populated in one call (one read
 * through the stream, its deflated bytes not inflating whole at once,
 * takes huge pages from ENGINE_HUGE_WORTH on). */
#define OFD_HUGE_KEPT_WORTH ((size_t)1 << 20)
fz_buffer *ofd_read_kept_entry(fz_context *ctx, ofd_package *pkg, const std::string &path);
/* What names the bytes a path reads now, whatever its spelling: the
 * change's path when the document changed or added the file, else the
 * entry's stored name, else the path itself (marked as missing). */
std::string ofd_entry_identity(ofd_package *pkg, const std::string &path);
/* Drops the pictures and fonts made of entries (a data file changed). */
void ofd_forget_entry_objects(fz_context *ctx, ofd_package *pkg);
/* Starts or ends keeping the entries read whole (ending drops them). */
void ofd_keep_reads(fz_context *ctx, ofd_package *pkg, bool keep);
/* The entry whose stored bytes are known to inflate to exactly `buf` (the
 * very buffer a read returned while reads were kept), or null. */
const ofd_entry *ofd_entry_read_into(const ofd_package *pkg, const fz_buffer *buf);
/* Keeps `buf`, read whole from the entry's deflated bytes and known to be
 * exactly what they inflate to, while reads are kept. */
void ofd_keep_read(fz_context *ctx, ofd_package *pkg, fz_buffer *buf, const ofd_entry &e);
/* Parses an entry as XML into a new document: no DOCTYPE is accepted (so no
 * entity is ever declared), and elements nested deeper than max_xml_depth
 * are refused (blocks of a page have a limit of their own, checked when
 * they are drawn).  Throws on a missing entry or a parse failure. */
pugi::xml_document *ofd_load_xml(fz_context *ctx, ofd_package *pkg, const std::string &path);
/* The same for content (see ofd_read_content_entry). */
pugi::xml_document *ofd_load_content_xml(fz_context *ctx, ofd_package *pkg, const std::string &path);
/* The same over bytes in memory; extra_options adds pugixml parse options
 * (the writer keeps declarations, comments and lone blanks of the files it
 * writes back). */
pugi::xml_document *ofd_parse_xml(fz_context *ctx, const char *data, size_t len,
                                  const char *what, unsigned extra_options = 0);
/* The same, telling in *held the bytes the new document holds (its tree
 * and its copy of the text, as allocated). */
pugi::xml_document *ofd_parse_xml_measured(fz_context *ctx, const char *data, size_t len,
                                           const char *what, size_t *held);
/* The same, parsing in place: the tree points into data, which must stay
 * alive and unchanged as long as the document (a large page is not copied
 * a second time). */
pugi::xml_document *ofd_parse_xml_inplace(fz_context *ctx, char *data, size_t len,
                                          const char *what, size_t *held);
/* Bytes that parsed XML of every document holds now. */
int64_t ofd_xml_bytes_held(void);

/* ---- XML helpers (ofd-package.cpp) ------------------------------------ */

/* Local name of an element: the part after a prefix. */
const char *ofd_local_name(pugi::xml_node node);
/* Whether a name, less any prefix ("ofd:"), is `local`. */
bool ofd_local_name_is(const char *qname, const char *local);
/* First child element with that local name, or an empty node. */
pugi::xml_node ofd_child(pugi::xml_node node, const char *local);
/* Next sibling element with that local name. */
pugi::xml_node ofd_next(pugi::xml_node node, const char *local);
/* Attribute by name, ignoring a prefix on the attribute. */
pugi::xml_attribute ofd_attr(pugi::xml_node node, const char *name);
/* Several attributes by name in one pass over the node's attributes:
 * out[i] is what ofd_attr(node, names[i]) answers. */
void ofd_read_attrs(pugi::xml_node node, const char *const *names, int count,
                    pugi::xml_attribute *out);
/* Several child elements by local name in one pass over the node's
 * children: out[i] is what ofd_child(node, names[i]) answers. */
void ofd_read_children(pugi::xml_node node, const char *const *names, int count,
                       pugi::xml_node *out);
/* Trimmed text of the first child element with that local name. */
std::string ofd_child_text(pugi::xml_node node, const char *local);
/* Numbers from a whitespace- or comma-separated list; returns the count
 * read (at most max).  Stops at the first token that is not a number. */
int ofd_parse_floats(const char *text, float *out, int max);
/* The value of a hexadecimal digit, or -1. */
inline int ofd_hex_digit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
/* fz_strtof, with the same result for every input, faster on the short
 * decimals documents are made of. */
float ofd_strtof(const char *s, char **end);
float ofd_attr_float(pugi::xml_node node, const char *name, float fallback);
bool ofd_attr_bool(pugi::xml_node node, const char *name, bool fallback);
/* The same over an attribute already found (fallback when it is empty). */
bool ofd_bool_value(pugi::xml_attribute a, bool fallback);
float ofd_float_value(pugi::xml_attribute a, float fallback);
/* An ID reference ("12"), 0 when absent or not a number. */
uint32_t ofd_attr_id(pugi::xml_node node, const char *name);
uint32_t ofd_id_value(pugi::xml_attribute a);
/* The ID an attribute text gives (digits, leading blanks allowed), read up
 * to the first byte that is not a digit; 0 when there is none. */
uint32_t ofd_id_text(const char *text);
/* "x y w h" into a rectangle in millimetres; false when absent or bad. */
bool ofd_parse_box(const char *text, fz_rect *box);

/* ---- ofd-resource.cpp ------------------------------------------------- */

struct ofd_resource {
    pugi::xml_node node; /* ColorSpace, DrawParam, Font, MultiMedia, ... */
    std::string base;    /* folder that the resource's files are relative to */
};

/* Resources of one scope (document or page), by ID. */
struct ofd_resources {
    std::vector<pugi::xml_document *> files;
    std::unordered_map<uint32_t, ofd_resource> by_id;
    /* Why a resource file that the package holds could not be read (the
     * first such file): what uses its resources is not drawn fully. */
    std::string unreadable;
};

/* Loads one resource file into the table; a missing file only warns, one
 * that is there but cannot be read is also noted in res->unreadable.  A
 * page's own resource files are content (ofd_read_content_entry). */
void ofd_load_resource_file(fz_context *ctx, ofd_package *pkg, ofd_resources *res,
                            const std::string &path, bool content = false);
void ofd_drop_resources(fz_context *ctx, ofd_resources *res);

/* The line and colour settings that DrawParam, the layer and the object
 * give, each with a flag telling whether it was set. */
struct ofd_color {
    fz_colorspace *cs = nullptr; /* borrowed device colour space */
    float v[4] = {0, 0, 0, 0};
    float alpha = 1.0f;
    bool set = false;
    bool none = false; /* set, but without a flat colour (no or unreadable Value) */
    /* The colour element when it holds a shading or pattern, which is what
     * is drawn; v is then only the fallback for one that cannot be drawn. */
    pugi::xml_node shading;
};

struct ofd_line {
    float width = 0.353f;
    fz_linecap cap = FZ_LINECAP_BUTT;
    fz_linejoin join = FZ_LINEJOIN_MITER;
    float miter = 3.528f;
    float dash_offset = 0;
    float dash[32];
    int dash_len = 0;
    ofd_color fill, stroke;
};

/* ---- ofd-document.cpp ------------------------------------------------- */

struct ofd_template {
    uint32_t id = 0;
    std::string loc;       /* clean path of its Content.xml */
    bool foreground = false;
    bool hidden = false;
};

/* A template file parsed once, however many templates name it. */
struct ofd_template_file {
    pugi::xml_document *xml = nullptr; /* null when it could not be read */
    std::string error;                 /* why it could not be read */
};

/* A page's resolved path, held in a string of its own when there is one:
 * eight bytes in the page's reference, which a list of 50,000 pages has
 * 50,000 of, against a whole string's 32. */
class ofd_page_path {
public:
    ofd_page_path() = default;
    ofd_page_path(const ofd_page_path &o) : s_(o.s_ ? new std::string(*o.s_) : nullptr) {}
    ofd_page_path(ofd_page_path &&o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    ~ofd_page_path() { delete s_; }
    ofd_page_path &operator=(const ofd_page_path &o) { return *this = o.str(); }
    ofd_page_path &operator=(ofd_page_path &&o) noexcept
    {
        std::swap(s_, o.s_);
        return *this;
    }
    ofd_page_path &operator=(const std::string &v)
    {
        if (v.empty()) {
            delete s_;
            s_ = nullptr;
        } else if (s_) {
            *s_ = v;
        } else {
            s_ = new std::string(v);
        }
        return *this;
    }
    const std::string &str() const
    {
        static const std::string none;
        return s_ ? *s_ : none;
    }
    operator const std::string &() const { return str(); }
    bool empty() const { return !s_ || s_->empty(); }

private:
    std::string *s_ = nullptr;
};

struct ofd_page_ref {
    uint32_t id = 0;
    /* Names the page for the life of the document, whatever edits move it:
     * never reused, unlike its position or (in untidy files) its ID. */
    uint32_t serial = 0;
    mutable uint32_t base_len = 0; /* 0: base ends in a NUL */
    /* Unresolved BaseLoc: in the body's DOM, or in its page list's text
     * (ofd_body::page_text), where it is base_len bytes without a NUL. */
    mutable const char *base = nullptr;
    /* Clean path of Content.xml, through ofd_page_loc: opening a large
     * document keeps only the BaseLoc text of Document.xml (base) and
     * resolves it when the page is first used. */
    mutable ofd_page_path loc;
};

/* The allocator of a document's page list: a long list is given a huge
 * page of its own (engine_alloc_array), so that filling it on opening
 * takes one page fault instead of one for every 4 KiB.  Below a megabyte
 * (some 30,000 pages) the faults cost less than the system clearing the
 * whole 2 MiB huge page. */
#define OFD_HUGE_LIST_WORTH ((size_t)1 << 20)
/* Set on a thread while the reader of a long page list (ofd-page-list.cpp)
 * makes room for the entries it builds where they lie: what resize() adds
 * is then left as it is for the reader to build, not cleared first. */
inline thread_local bool ofd_page_list_in_place = false;
template <typename T> struct ofd_array_allocator {
    using value_type = T;
    ofd_array_allocator() = default;
    template <typename U> ofd_array_allocator(const ofd_array_allocator<U> &) {}
    template <typename U> void construct(U *p)
    {
        if (!ofd_page_list_in_place)
            ::new (static_cast<void *>(p)) U();
    }
    template <typename U, typename... Args> void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    T *allocate(size_t n)
    {
        void *p = nullptr;
        if (n <= SIZE_MAX / sizeof(T))
            p = n * sizeof(T) >= OFD_HUGE_LIST_WORTH ? engine_alloc_array(n * sizeof(T)) : malloc(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        /* The room a list's reader makes on ordinary pages is filled
         * through: its pages come in one call, not a fault each. */
        if (ofd_page_list_in_place && n * sizeof(T) < OFD_HUGE_LIST_WORTH)
            engine_populate(p, n * sizeof(T));
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) { engine_free_array(p); }
};
template <typename T, typename U>
bool operator==(const ofd_array_allocator<T> &, const ofd_array_allocator<U> &)
{
    return true;
}
template <typename T, typename U>
bool operator!=(const ofd_array_allocator<T> &, const ofd_array_allocator<U> &)
{
    return false;
}
using ofd_page_list = std::vector<ofd_page_ref, ofd_array_allocator<ofd_page_ref>>;

struct ofd_body;

/* The clean path of a page's Content.xml ("" when its BaseLoc is unusable),
 * resolved on first use.  Never throws: out of memory leaves it unresolved
 * and answers "". */
const std::string &ofd_page_loc(const ofd_body *body, const ofd_page_ref &ref);
/* Resolves every page of a body: before its DOM changes under the
 * unresolved references. */
void ofd_resolve_page_locs(const ofd_body *body);

struct ofd_font_cache;
struct ofd_page_annots;
struct ofd_signatures;

/* The annotation list (Annotations.xml) of a document, read once: for each
 * page ID its annotation file, resolved. */
struct ofd_annot_list {
    bool loaded = false;
    std::string path;  /* clean path of Annotations.xml, "" when there is none */
    std::string error; /* the list is named but could not be read */
    std::unordered_map<uint32_t, std::string> files;
};

/* One document of the package (one DocBody), read when first made active. */
struct ofd_body {
    std::string root;                  /* clean path of Document.xml */
    std::string dir;                   /* its folder */
    pugi::xml_document *xml = nullptr; /* Document.xml */
    fz_buffer *xml_text = nullptr;     /* its bytes, when the tree was built in them */
    /* A long page list is not parsed on opening: the tree is built from
     * Document.xml with the Pages element's children cut out, and pages
     * are read from these bytes (the whole file) as plain Page elements.
     * The Page elements join the tree when something first looks for them
     * there (ofd_load_page_elements). */
    fz_buffer *page_text = nullptr;
    size_t page_text_from = 0, page_text_len = 0; /* the cut children */
    fz_rect page_area = {0, 0, 210, 297}; /* PhysicalBox in millimetres */
    bool has_page_area = false;        /* CommonData gives a PageArea */
    fz_colorspace *default_cs = nullptr;
    ofd_page_list pages;
    std::vector<ofd_template> templates;
    ofd_resources *res = nullptr;      /* PublicRes and DocumentRes */
    std::unordered_map<uint32_t, fz_image *> images; /* by resource ID */
    /* Pictures refused for their size, by resource ID: width x height
     * (-1 x -1: refused by the document's content total; -2 x -2: a
     * JPEG 2000 codestream cut short). */
    std::unordered_map<uint32_t, std::pair<int, int>> oversized_images;
    std::unordered_map<std::string, ofd_template_file> template_files; /* by loc */
    ofd_annot_list annot_list;
    /* Annotations of its pages by page ID, read on first use (ofd-annot.cpp). */
    std::unordered_map<uint32_t, ofd_page_annots *> *page_annots = nullptr;
    std::vector<int> versions;         /* Version IDs of the DocBody */
    int default_version = -1;
    bool loaded = false;
    ofd_font_cache *fonts = nullptr; /* made on first text drawn */
    ofd_signatures *signs = nullptr; /* read on first need */
    uint32_t next_serial = 1;          /* for pages added by edits */
    /* Page content files numbered for MuPDF's store, which keeps one parse
     * of each file however many pages name it. */
    std::unordered_map<std::string, uint32_t> content_keys;
    uint32_t next_id = 0;              /* first free object ID; 0: not known yet */
};

struct ofd_document {
    fz_document super;
    ofd_package *pkg;
    pugi::xml_document *ofd_xml;
    std::vector<ofd_body *> *bodies; /* one per DocBody, in file order */
    int active;
    int display_stamp; /* bumped when template visibility changes */
    /* Template IDs handed out by the template queries: [0] background,
     * [1] foreground; each stays valid until the next query of its kind. */
    std::vector<int> *template_ids;
    /* The outlines of glyphs drawn, as the drawing charge measured them
     * (ofd-charge.cpp). */
    struct ofd_glyph_shapes *glyph_shapes;
};
/* Forgets the glyph outlines measured for the document. */
void ofd_drop_glyph_shapes(fz_context *ctx, ofd_document *doc);
/* Forgets the glyph outlines kept in *store (see ofd_run::glyph_store). */
void ofd_drop_glyph_store(fz_context *ctx, struct ofd_glyph_shapes **store);

/* Opens an OFD package from the stream, with the given DocBody active (an
 * out-of-range index falls back to the first) and, when doc_version is not
 * -1, the Document.xml of that version.  Throws on failure. */
fz_document *ofd_open_document(fz_context *ctx, fz_stream *stm, int doc_index, int doc_version);
/* The same over a package already open, which the document takes over
 * (and drops, also when the open fails). */
fz_document *ofd_open_document_with_package(fz_context *ctx, ofd_package *pkg, int doc_index,
                                            int doc_version);
void ofd_drop_document(fz_context *ctx, fz_document *doc);
/* Whether the document is one of this reader's. */
ofd_document *ofd_document_from_fz(fz_document *doc);
/* Makes another DocBody active; throws when it cannot be read. */
void ofd_set_active_body(fz_context *ctx, ofd_document *doc, int index);
ofd_body *ofd_active_body(ofd_document *doc);
/* Reads a DocBody's Document.xml and resource lists (once). */
void ofd_load_body(fz_context *ctx, ofd_document *doc, ofd_body *body);
/* Puts the Page elements that opening left out of the body's tree back
 * into its Pages element (once); false when memory runs out.  Never
 * throws.  Whatever reads or changes the tree's Page elements calls it
 * first. */
bool ofd_load_page_elements(ofd_body *body);
/* Opens Document.xml (its bytes in buf, which the body keeps a reference
 * to) with a long page list of the plain form cut out of the tree and read
 * into body->pages; false, with the body as it was, when the whole file is
 * to be parsed instead.  Throws on memory only. */
bool ofd_cut_page_list(fz_context *ctx, ofd_body *body, fz_buffer *buf);

/* ---- ofd-page.cpp ----------------------------------------------------- */

struct ofd_page {
    fz_page super;
    ofd_body *body;
    /* What the page was loaded for, kept in the page itself: page edits
     * move and drop entries of body->pages, and a held page must go on
     * drawing its own content.  (Its position, super.number, is stale after
     * an edit and names nothing.) */
    uint32_t id;             /* the Page's ID, for its annotations */
    uint32_t serial;         /* ofd_page_ref::serial */
    uint32_t content_key;    /* its Content.xml's key in MuPDF's store (content_keys) */
    std::string *loc;        /* its Content.xml */
    std::string *dir;        /* folder of its Content.xml (which MuPDF's store holds) */
    ofd_resources *res;      /* PageRes, or null */
    fz_rect area;            /* PhysicalBox in millimetres */
    char shortfall[160];     /* what the last drawing left out, "" for nothing */
    bool in_pieces;          /* its layers are read piece by piece (ofd-page-pieces.cpp) */
    bool open_actions;       /* its Page element has an Actions child */
    bool names_actions;      /* its file may hold Actions anywhere (false: it holds none) */
};

fz_page *ofd_load_page(fz_context *ctx, fz_document *doc, int chapter, int number);
/* Removes the document's parsed pages from MuPDF's store (at its drop). */
void ofd_forget_page_xml(fz_context *ctx, ofd_document *doc);
/* Whether a page layer is hidden on screen, and the set of a document's
 * hidden layer IDs (empty: none); ofd-layer-hidden.cpp. */
bool ofd_layer_is_hidden(const ofd_document *doc, pugi::xml_node layer);
void ofd_set_hidden_layers(const ofd_document *doc, const std::set<uint32_t> &ids);
/* Draws the page's templates and layers, leaving out its body layers when
 * hide_body is set (the page content that run_page_contents draws whole). */
void ofd_run_page_layers(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix transform,
                         fz_cookie *cookie, bool hide_body);
/* Draws the page's content for printing: its Background templates only
 * when background_templates is set. */
void ofd_run_page_print(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix transform,
                        fz_cookie *cookie, bool background_templates);
/* The reason the page's last drawing was cut short, null when it drew
 * everything (and for a page that is not this reader's); cleared by
 * ofd_clear_page_shortfall before a drawing. */
const char *ofd_page_shortfall(fz_page *page);
/* Whether the page is so large that its layers are drawn piece by piece. */
bool ofd_page_in_pieces(fz_page *page);
/* The tree of a page's Content.xml that drawing reads, from MuPDF's store
 * (parsed and stored when it is not there), kept in *held until
 * ofd_drop_page_tree; null for a page read in pieces, which has no whole
 * tree.  Throws when the file cannot be read. */
struct ofd_page_dom;
const pugi::xml_document *ofd_keep_page_tree(fz_context *ctx, ofd_page *page, ofd_page_dom **held);
void ofd_drop_page_tree(fz_context *ctx, ofd_page_dom *held);
void ofd_clear_page_shortfall(fz_page *page);

/* A picture made in bands of `rows` rows of its whole width, `area` in
 * device pixels, reached from the space its calls are recorded in by
 * `ctm` (0 rows: made at once). */
struct ofd_bands {
    fz_matrix ctm;
    fz_irect area;
    int rows;
    /* The page view's blocks (see ofd_weigh_over_blocks): a block of at
     * most `rows` rows may lie anywhere across them, not on their rows. */
    bool unaligned = false;
};

/* What one page's drawing needs, kept on the stack of run_page_contents
 * and passed by pointer: nothing of it is stored in the document. */
struct ofd_run {
    fz_device *dev;
    fz_cookie *cookie;
    ofd_document *doc;
    ofd_body *body;
    ofd_resources *page_res; /* may be null */
    int depth;
    int objects;
    ofd_page *page = nullptr; /* told what is left out; may be null */
    int64_t work = 0;         /* path commands and glyphs drawn */
    int clips = 0;            /* clips in force */
    double group_bytes = 0;   /* the pixels of the groups in force, in bytes */
    int64_t refused = 0;      /* device calls left out for their weight */
    int64_t passed = 0;       /* and those weighed and made */
    bool cut = false;         /* a page budget ran out: nothing more is drawn */
    /* The stroke state of the last stroked path, shared by the next ones
     * whose line settings are the same: a display list then holds one
     * stroke state for a page of many like paths, not one each.  Owned by
     * the run: whoever makes a run drops it with ofd_run_release. */
    fz_stroke_state *stroke = nullptr;
    /* The work each composite unit's content costs, counted once per unit
     * before it is drawn (a pointer: nothing with a destructor lives in a
     * run).  Released with the run. */
    struct ofd_composite_costs *composite_costs = nullptr;
    /* The page's layers kept as text (ofd-page-pieces.cpp), or null. */
    const struct ofd_page_pieces *pieces = nullptr;
    /* Of those: the bytes of the pieces drawn, and the drawing's work
     * noted before the first (-1: none drawn yet). */
    size_t piece_bytes_drawn = 0;
    double work_before_pieces = -1;
    fz_rect area = {0, 0, 0, 0}; /* the page in device space (ofd_run_set_page) */
    float area_size = 0;         /* its area; 0: covered area is not counted */
    /* Device pixels per unit of the device the run draws to (the zoom
     * drawn at), which calls are weighed at; 0: nothing is rasterised
     * (text is read), and nothing is weighed. */
    double scale = 0;
    /* The largest picture the run's calls are replayed into, in device
     * pixels along the units' axes (0, 0: the page): what one call can
     * paint of a page-size shading. */
    fz_point window = {0, 0};
    /* The bands the run's calls are replayed into (0 rows: a picture made
     * at once): a shading is weighed over each band it reaches. */
    ofd_bands bands = {{1, 0, 0, 1, 0, 0}, {0, 0, 0, 0}, 0};
    /* The page view's blocks that share the run's lists (0 rows: none; a
     * picture made in bands has bands instead): a path or glyph too heavy
     * for the whole page is weighed over each block it reaches. */
    ofd_bands blocks = {{1, 0, 0, 1, 0, 0}, {0, 0, 0, 0}, 0};
    /* A glyph too heavy for the whole picture is being weighed over one
     * of those bands (its area the band's): what is measured then is not
     * remembered for the drawing. */
    bool weighing_band = false;
    /* The thread's processor time (ns) past which drawing stops, 0 for
     * none (a run inside a drawing is bounded by the drawing's clock). */
    int64_t deadline = 0;
    /* Set when the drawing's clock has run out, or null. */
    const int *clock_abort = nullptr;
    /* What the charge has learnt during this drawing: glyph outlines
     * measured, glyphs and pictures already rasterised (ofd-charge.cpp).
     * Released with the run. */
    struct ofd_charge_memo *memo = nullptr;
    /* Where glyph outlines are kept when the run draws for another
     * document than an OFD one (a PDF page's texts); null: the run's
     * document keeps them. */
    struct ofd_glyph_shapes **glyph_store = nullptr;
    /* Told the first part left out, besides the page (may be null). */
    char *shortfall_out = nullptr;
    size_t shortfall_size = 0;
    /* A conversion that writes each composite unit once (see
     * ofd_unit_forms), or null: every other run draws units in place. */
    struct ofd_unit_forms *forms = nullptr;
};

/* A stroke state for these line settings, owned by the run (not to be
 * dropped by the caller). */
const fz_stroke_state *ofd_run_stroke_state(fz_context *ctx, ofd_run *run, const ofd_line *line);
/* Drops what the run holds. */
void ofd_run_release(fz_context *ctx, ofd_run *run);
/* The outline of a glyph drawn through trm, placed at the origin (trm's e
 * and f left out), kept by the run for the glyph's next use: *kept is
 * set and the path is the run's, not the caller's.  *kept false: the
 * font's outlines are not kept (the caller reads them itself). */
fz_path *ofd_glyph_outline_at_origin(fz_context *ctx, ofd_run *run, fz_font *font, int gid, fz_matrix trm,
                                     bool *kept);
/* Forgets the costs of composite units the run has worked out. */
void ofd_drop_composite_costs(ofd_run *run);

/* Records that the page is not drawn fully (the first reason stays) and
 * warns; the drawing goes on with what is left. */
void ofd_report_shortfall(fz_context *ctx, ofd_run *run, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
/* Weighs one device call (units of drawing work at the device's
 * resolution); false, reported, when it is too heavy to be made. */
bool ofd_charge_work(fz_context *ctx, ofd_run *run, int64_t amount, const char *what);
/* The same for a call whose share of the page's work is `amount` and that
 * weighs `in_picture` in the pictures it is drawn into (see
 * ofd_weigh_shade): judged by the latter. */
bool ofd_charge_work_within(fz_context *ctx, ofd_run *run, int64_t amount, int64_t in_picture, const char *what);
/* Weighs the pixels `times` drawings of the box cover on the page as one
 * call; false when too heavy.  One too heavy for the whole page's picture
 * is weighed over each band or page view's block it reaches. */
bool ofd_charge_cover(fz_context *ctx, ofd_run *run, fz_rect box, double times, const char *what);
/* Weighs a transparency group over the device box as one call; false
 * when too heavy.  Its painting back through `alpha` and its fresh memory
 * are work the forecast foresees besides. */
bool ofd_charge_group(fz_context *ctx, ofd_run *run, fz_rect box, float alpha = 1);
/* The bytes a group over box holds while it is in force, at the device's
 * resolution; true when they fit beside the groups in force already. */
bool ofd_group_fits(const ofd_run *run, fz_rect box, double *bytes);
/* Tells the run where the page lies on the device, and starts its clock. */
void ofd_run_set_page(fz_context *ctx, ofd_run *run, fz_page *page, fz_matrix transform);
/* Whether drawing stops here: aborted, or a page budget ran out. */
bool ofd_run_stopped(const ofd_run *run);
/* Reads the thread's processor clock now and then (between objects) and
 * cuts the page short once its drawing time is spent. */
void ofd_run_check_clock(fz_context *ctx, ofd_run *run);
/* Forgets what the charge has learnt (at the run's release). */
void ofd_drop_charge_memo(fz_context *ctx, ofd_run *run);
/* A path unit drawn through one matrix with one line is weighed the same
 * every time: one whose every call was left out is remembered for the
 * run, and then passed by without being read again (a unit used
 * thousands of times). */
struct ofd_path_use {
    const void *unit;
    float m[6];
    float width, miter, dash_offset;
    int cap, join, dash_len;
    float dash[32];
    const void *fill_shading, *stroke_shading;
};
void ofd_path_use_of(ofd_path_use *use, pugi::xml_node unit, fz_matrix m, const ofd_line &line);
bool ofd_path_use_refused(const ofd_run *run, const ofd_path_use &use);
void ofd_note_path_use_refused(ofd_run *run, const ofd_path_use &use);

/* ---- ofd-charge.cpp: the device calls of the reader -------------------
 * Every drawing call the reader makes goes through these, which charge
 * the page's budget by what the renderer will do for it and make the call
 * only when it fits.  A fill or stroke that does not fit is left out
 * (false); a clip that does not fit throws, so that what it would have
 * clipped is not drawn either. */
bool ofd_fill_path(fz_context *ctx, ofd_run *run, const fz_path *path, int even_odd, fz_matrix ctm,
                   fz_colorspace *cs, const float *color, float alpha);
bool ofd_stroke_path(fz_context *ctx, ofd_run *run, const fz_path *path, const fz_stroke_state *st,
                     fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha);
void ofd_clip_path(fz_context *ctx, ofd_run *run, const fz_path *path, int even_odd, fz_matrix ctm);
void ofd_clip_stroke_path(fz_context *ctx, ofd_run *run, const fz_path *path,
                          const fz_stroke_state *st, fz_matrix ctm);
bool ofd_fill_text(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm,
                   fz_colorspace *cs, const float *color, float alpha,
                   fz_color_params cp = fz_default_color_params);
bool ofd_stroke_text(fz_context *ctx, ofd_run *run, const fz_text *text, const fz_stroke_state *st,
                     fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha,
                     fz_color_params cp = fz_default_color_params);
/* Pushes the text's glyphs as one clip, weighed as ofd_charge_text_outline
 * weighs outlines; throws when it is too heavy to draw. */
void ofd_clip_text(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm);
/* Adds glyph i of `span` to `into`, at its place, in its span's font,
 * direction and language. */
void ofd_copy_glyph(fz_context *ctx, fz_text *into, const fz_text_span *span, int i);
/* Fills the glyphs [from, to) of `text`, counted over its spans, as one
 * call on the run's device; nothing once the run is stopped. */
void ofd_fill_text_piece(fz_context *ctx, ofd_run *run, const fz_text *text, int64_t from, int64_t to,
                         fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params cp);
/* The glyphs of the text when all are light (glyphs the glyph cache takes
 * of a font that cannot be hostile, weighed without their outlines), else
 * -1, the glyphs of a piece and what the text weighs; and such a text
 * filled in pieces the clock can end between. */
int64_t ofd_light_text_glyphs(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm, int64_t *piece,
                              double *work);
void ofd_fill_light_text(fz_context *ctx, ofd_run *run, const fz_text *text, int64_t glyphs, int64_t piece,
                         double work, fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha,
                         fz_color_params cp);
/* What the text's glyphs weigh made into one clip (units of drawing
 * work). */
double ofd_text_clip_work(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm);
/* The same clip reaching `reach`, weighed over each band of `bands` (or
 * each of the page view's blocks) it reaches: the heaviest band's weight,
 * *rest the others' (0 over blocks); 0 when it reaches none. */
double ofd_weigh_text_clip_over(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm, fz_rect reach,
                                fz_rect area, const ofd_bands *bands, bool blocks, double *rest);
bool ofd_fill_image(fz_context *ctx, ofd_run *run, fz_image *image, fz_matrix ctm, float alpha);
/* Weighs a picture placed through ctm: its decoding once per drawing
 * (against a limit of its own), its box each time; false, reported, when
 * it is too heavy to be drawn. */
bool ofd_charge_picture(fz_context *ctx, ofd_run *run, fz_image *image, fz_matrix ctm);
bool ofd_fill_shade(fz_context *ctx, ofd_run *run, fz_shade *shade, fz_matrix ctm, float alpha);
/* What rasterising the outlines of the text's glyphs costs, filled (st
 * null) or stroked, each glyph each time: text made into a path (a text
 * clip, outlined or thickened text) is not drawn from the glyph cache.
 * Too heavy for the whole picture, it is weighed over each band or page
 * view's block it reaches, unless `in_bands` is false: each band draws
 * all of it.  False, and the page cut short, when it does not fit. */
bool ofd_charge_text_outline(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm,
                             const fz_stroke_state *st, const char *what, bool in_bands = true);
/* Whether the path is one rectangle with its sides along the axes of the
 * device it is drawn to through ctm (the writer keeps such a clip as a
 * boundary; MuPDF clips by it without a mask).  Never throws. */
bool ofd_path_is_device_rect(fz_context *ctx, const fz_path *path, fz_matrix ctm);
/* What a path drawn through ctm weighs on a device of `scale` pixels per
 * unit whose page covers `area` (units of drawing work; `clip`: as a clip,
 * which by a rectangle along the device's axes costs only the call), and
 * what the pixels of box covered `times` weigh. */
double ofd_weigh_path(fz_context *ctx, const fz_path *path, const fz_stroke_state *st, fz_matrix ctm,
                      double scale, fz_rect area, bool clip = false);
double ofd_weigh_cover(fz_rect box, double times, double scale, fz_rect area);
/* The same path on a picture made in bands (see ofd_weigh_over_bands):
 * each band's replay flattens the whole path and steps the rows of the
 * band it crosses.  A path that reaches no band is weighed whole (it is
 * flattened all the same). */
double ofd_weigh_path_in_bands(fz_context *ctx, const fz_path *path, const fz_stroke_state *st, fz_matrix ctm,
                               double scale, fz_rect area, bool clip, const ofd_bands *bands, double *rest);
/* The same path in the page view's blocks (see ofd_weigh_over_blocks):
 * what the heaviest block it reaches draws of it. */
double ofd_weigh_path_in_blocks(fz_context *ctx, const fz_path *path, const fz_stroke_state *st, fz_matrix ctm,
                                double scale, fz_rect area, bool clip, const ofd_bands *blocks);

/* What reading and building the path cost, whatever is then drawn of
 * it. */
double ofd_path_read_work(fz_context *ctx, const fz_path *path);
/* What a clip by the path costs before anything is drawn within it: its
 * outline flattened (rows and pixels come with what it clips). */
double ofd_weigh_clip_outline(fz_context *ctx, const fz_path *path, const fz_stroke_state *st, fz_matrix ctm,
                              double scale, fz_rect area);
/* ---- ofd-charge-areas.cpp: calls that paint or hold areas -------------
 * Each weighs what MuPDF's draw device does for the call at `scale`
 * device pixels per unit, over what it can reach: the box of
 * ofd_reachable_box (its own bounds, the scissor of the clip in force,
 * the page's area).  Never throw but for memory. */
fz_rect ofd_reachable_box(fz_rect box, fz_rect scissor, fz_rect area);
/* A shading filled through ctm under `scissor` (a mesh by its triangles),
 * over all it reaches of the page: its part of the page's work.  As one
 * call, *in_window: what it weighs in a picture no larger than `window`
 * (device pixels along the units' axes; 0 for the whole page), which is
 * all the draw device paints of it there (a block of the page view at
 * zoom 8 paints a page-size shading over its own million pixels, not the
 * page's 57 million). */
double ofd_weigh_shade(fz_context *ctx, fz_shade *shade, fz_matrix ctm, fz_rect scissor, double scale,
                       fz_rect area, fz_point window, double *in_window);
/* A call on a picture made in bands is a call in each band it reaches:
 * weigh(arg, what of `area` a band covers, in the units of the calls) for
 * each band that `reach` (the call's bounds) meets.  Returns the heaviest
 * band's weight, the call judged against the limit; *rest: the other
 * bands' weight, work besides. */
double ofd_weigh_over_bands(fz_rect reach, fz_rect area, const ofd_bands *bands, double *rest,
                            double (*weigh)(void *arg, fz_rect within), void *arg);
/* A call recorded into lists that the page view's blocks share is a call
 * in each block it reaches: the blocks' rows, of the whole page's width,
 * weighed as bands are; the heaviest block's weight is the call judged
 * (what the call weighs over the page is the page's work, of which each
 * block draws its share).  Blocks not on those rows (`unaligned`) are
 * judged over every two neighbouring rows of blocks, which hold any
 * block. */
double ofd_weigh_over_blocks(fz_rect reach, fz_rect area, const ofd_bands *blocks,
                             double (*weigh)(void *arg, fz_rect within), void *arg);
/* The same shading on a picture made in bands: a call in each band it
 * reaches, weighed over that band.  Returns the heaviest band's weight,
 * the call judged; *rest: the other bands' weight, work besides. */
double ofd_weigh_shade_in_bands(fz_context *ctx, fz_shade *shade, fz_matrix ctm, fz_rect scissor, double scale,
                                fz_rect area, fz_point window, const ofd_bands *bands, double *rest);
/* A transparency group or a soft mask over box, and the bytes it holds
 * while in force: no more than a picture of picture_px pixels (the one
 * drawn, which the draw device cuts them to; 0: not known).  A group not
 * `isolated` starts from a copy of what lies under it. */
double ofd_weigh_group(fz_rect box, double scale, double picture_px, double *bytes, bool isolated = true);
/* What a group over box blended back at an alpha below 1 adds: every
 * pixel of its picture painted back through the alpha. */
double ofd_weigh_group_alpha(fz_rect box, double scale, double picture_px);
/* What making a picture of `bytes` costs besides its pixels when it is
 * too large for the allocator to keep: fresh memory each time. */
double ofd_fresh_picture_work(double bytes);
/* What drawing one object in a knockout group adds, box the group's area
 * in force around it: a picture of it made, copied and blended back. */
double ofd_weigh_knockout(fz_rect box, double scale, double picture_px);
/* What blending a group back by a mode other than Normal costs beyond
 * the group, for `content_work` drawn into it.  Told to the drawing's
 * forecast only, when the group ends: no call is left out for it. */
double ofd_blend_extra_work(double content_work);
double ofd_weigh_mask(fz_rect box, double scale, double picture_px, double *bytes);
/* The bytes a clip that needs a mask (not a rectangle along the device's
 * axes) holds over box while in force. */
double ofd_clip_bytes(fz_rect box, double scale, double picture_px);
/* What a clip with a mask costs over box of what it clips: its mask made
 * there and what it clips blended back through it. */
double ofd_weigh_clip_pixels(fz_rect box, double scale);
/* A tiled pattern over `area` (the units of the calls, already within
 * what it can reach), its cell `view` in pattern space drawn through ctm
 * every xstep and ystep, and the bytes of its tile's picture. */
double ofd_weigh_tile(fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm, double scale,
                      double *bytes);
/* Bytes that the groups, masks and clips in force may hold at once past
 * the outermost: OFD_HELD_BYTES_LIMIT, or two pictures of picture_px
 * pixels when that is more. */
#define OFD_HELD_BYTES_LIMIT (128.0 * 1024 * 1024)
double ofd_held_bytes_limit(double picture_px);
/* Bytes a pixel of a group's picture and of a soft mask's hold. */
double ofd_group_pixel_bytes(void);
/* Bytes the draw device maps besides for groups holding `bytes`
 * (ofd_weigh_group) that are not isolated: the alpha of what is drawn in
 * each, kept apart from the copy of what lies under it. */
double ofd_group_alpha_apart(double bytes);
double ofd_mask_pixel_bytes(void);
/* What touching `bytes` of memory the drawing has not held before costs. */
double ofd_fresh_bytes_work(double bytes);
/* Whether the glyph, drawn through trm (glyph space to device), may show
 * on the page: a glyph outline wholly off the page adds nothing to a
 * path filled or clipped by the non-zero rule there. */
bool ofd_glyph_may_show(fz_context *ctx, ofd_run *run, fz_font *font, int gid, fz_matrix trm);

/* Told every few units how far ofd_draw_children has come: `done` of the
 * parent's `count` units drawn; at once after a unit that weighed this
 * much (10 ms) or more. */
#define OFD_HEAVY_UNIT_WORK 50000.0
struct ofd_children_progress {
    void (*note)(ofd_run *run, void *arg, size_t done, size_t count);
    void *arg;
};
/* Draws the graphic units under `parent` (a Layer, PageBlock or composite
 * Content) with the inherited line settings. */
void ofd_draw_children(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node parent,
                       const ofd_line *inherited, const ofd_children_progress *progress = nullptr);

/* ---- ofd-unit-forms.cpp ----------------------------------------------- */

/* What a conversion to PDF gives the reader so that a composite unit's
 * content is recorded once and each use refers to it (a PDF form painted
 * with the use's matrix): a unit of a 200,000-segment path used 50,000
 * times is then one path and 50,000 references.  It holds for runs that
 * start on `device` (a page's list being recorded for the conversion);
 * drawing, text extraction, search and seal pictures never see it. */
struct ofd_unit_forms {
    fz_device *device;
    void *user;
    /* The form of a unit's content drawn in the state `key` names (from
     * 1), or 0 to draw it in place.  A new form gets in *record a device
     * to draw its content into, at `ctm`; a known one *bounds, what its
     * content covers, and *left_out, what its drawing left out ("" for
     * nothing; valid until the next call).  *space: the matrix its content
     * is drawn at. */
    int (*use)(fz_context *ctx, void *user, const char *key, size_t key_len, fz_matrix ctm, fz_matrix *space,
               fz_device **record, fz_rect *bounds, const char **left_out);
    /* After a new form's content is drawn into *record: what it left out;
     * *bounds gets what its content covers. */
    void (*recorded)(fz_context *ctx, void *user, int form, const char *left_out, fz_rect *bounds);
};
/* The tile id a use of form n is marked with on the run's device: an
 * empty tile over the form's bounds whose matrix takes the form's space
 * to the use's. */
#define OFD_UNIT_FORM_TILE(n) (-(n))
/* Sets the calling thread's forms (null: none) for the runs that start on
 * forms->device. */
void ofd_set_unit_forms(ofd_unit_forms *forms);
/* The calling thread's forms for a run starting on dev, or null. */
ofd_unit_forms *ofd_unit_forms_for(fz_device *dev);
/* Draws the content of a composite unit (its resource element `unit`) as
 * a use of its form; false when it is to be drawn in place. */
bool ofd_draw_unit_form(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node unit,
                        pugi::xml_node content, const ofd_line *inherited);

/* ---- ofd-page-pieces.cpp ---------------------------------------------- */

/* A large page parsed without the content of its layers: `outline` is the
 * page's text with every Layer of its Content left empty, `layers` holds
 * for each such Layer, in the order of the text, the pieces of the file
 * `loc` (begin and end offsets) its content was cut into, each ending
 * between two objects; `nodes` the Layer elements of the parsed outline. */
struct ofd_page_pieces {
    bool names_actions = false; /* an element named Actions was passed */
    std::string outline;
    std::vector<std::vector<std::pair<size_t, size_t>>> layers;
    std::vector<const void *> nodes;
    std::string loc;
};
/* The cut of a large page's file, read window by window, or null for a
 * file to read and parse whole (small, or not followed with certainty).
 * Throws when the file cannot be read. */
ofd_page_pieces *ofd_cut_page_entry(fz_context *ctx, ofd_package *pkg, const std::string &path);
/* Finds the Layer elements of the parsed outline; false when they are not
 * the ones cut. */
bool ofd_match_page_pieces(ofd_page_pieces *pieces, pugi::xml_node root);
/* Draws a layer of the run's cut page piece by piece; false when the
 * layer is not one of them (its children are drawn as they are). */
bool ofd_draw_layer_pieces(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node layer,
                           const ofd_line *line);
void ofd_drop_page_pieces(ofd_page_pieces *pieces);
/* Pushes the unit's Boundary and Clips and applies its CTM; returns the
 * number of clips pushed, which ofd_pop_unit_clips pops.  Throws (and
 * leaves the page short) when they would pass the clips in force that a
 * page may have.  `paints`, when given, bounds what the unit paints in
 * its own space (before its CTM): a Boundary it lies inside is not
 * pushed, as it would change no pixel. */
int ofd_push_unit_clips(fz_context *ctx, ofd_run *run, fz_matrix parent, pugi::xml_node unit,
                        fz_matrix *unit_ctm, const fz_rect *paints = nullptr);
/* The same from the unit's Boundary and CTM attributes and its Clips
 * child, already read. */
int ofd_push_unit_clips_read(fz_context *ctx, ofd_run *run, fz_matrix parent,
                             pugi::xml_node unit, pugi::xml_attribute boundary,
                             pugi::xml_attribute ctm, pugi::xml_node clips,
                             fz_matrix *unit_ctm, const fz_rect *paints);
void ofd_pop_unit_clips(fz_context *ctx, ofd_run *run, int count);

/* ---- ofd-resource.cpp: lookups -------------------------------------- */

/* The resource with that ID: page resources first, then the document's. */
const ofd_resource *ofd_lookup_resource(ofd_run *run, uint32_t id);
/* Applies a DrawParam (and, first, the chain of its Relative parents). */
void ofd_apply_draw_param(fz_context *ctx, ofd_run *run, uint32_t id, ofd_line *line);
/* Applies a unit's own line attributes and colour children. */
void ofd_apply_unit_line(fz_context *ctx, ofd_run *run, pugi::xml_node unit, ofd_line *line);
/* The same from what the caller has already read of the unit: its
 * DrawParam, its six line attributes (LineWidth, Cap, Join, MiterLimit,
 * DashOffset, DashPattern, in that order) and its FillColor and
 * StrokeColor children. */
void ofd_apply_unit_line_read(fz_context *ctx, ofd_run *run, pugi::xml_attribute draw_param,
                              const pugi::xml_attribute *line_attrs, pugi::xml_node fill_color,
                              pugi::xml_node stroke_color, ofd_line *line);

/* ---- ofd-color.cpp ---------------------------------------------------- */

/* Reads a colour element (FillColor, StrokeColor, ...) into *color. */
void ofd_parse_color(fz_context *ctx, ofd_run *run, pugi::xml_node node, ofd_color *color);

/* ---- ofd-path.cpp ----------------------------------------------------- */

/* Builds a path from AbbreviatedData; throws past the command limit.
 * *commands, when not null, receives the number of commands read. */
fz_path *ofd_parse_abbreviated_data(fz_context *ctx, const char *data, int max_commands,
                                    int *commands = nullptr);
/* The attributes a PathObject is drawn from, Visible among them, read in
 * one pass: a page may hold a hundred thousand paths. */
enum { OFD_PATH_ATTRS = 14 };
void ofd_read_path_attrs(pugi::xml_node unit, pugi::xml_attribute *at);
bool ofd_path_visible(const pugi::xml_attribute *at);
/* Draws a PathObject with its Boundary and Clips (parent: the matrix of
 * what holds it) from its attributes read by ofd_read_path_attrs. */
void ofd_draw_path_unit(fz_context *ctx, ofd_run *run, fz_matrix parent, pugi::xml_node unit,
                        const ofd_line *inherited, const pugi::xml_attribute *at);
fz_stroke_state *ofd_new_stroke_state(fz_context *ctx, const ofd_line *line);
/* Walks one path into another (the fz_path given as the walker's argument),
 * as glyph outlines are gathered into a single path. */
extern const fz_path_walker ofd_append_path_walker;

/* ---- ofd-image.cpp ---------------------------------------------------- */

void ofd_draw_image_object(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node unit);
void ofd_drop_images(fz_context *ctx, ofd_body *body);
/* Lets go of the pictures kept for the document, the longest unused
 * first, while they hold more than their share of the document's memory.
 * Only between runs: a run borrows the pictures it looks up. */
void ofd_trim_images(fz_context *ctx, ofd_document *doc);
/* Whether a picture's pixels stay within the limit once decoded, known
 * before anything of it is decoded; seal pictures are held to it too. */
bool ofd_image_size_allowed(fz_context *ctx, fz_image *img);

/* Reports a problem in one object; the drawing goes on. */
void ofd_warn(fz_context *ctx, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/* ==== Text, fonts, shadings and annotations (ofd-text.cpp, ofd-font.cpp,
 * ofd-shade.cpp, ofd-annot.cpp) ========================================= */

/* Style family of a font name, for choosing a substitute that looks like
 * the font a document names but does not embed. */
enum ofd_font_style {
    OFD_FONT_SONG,      /* 宋体, Ming: serif CJK */
    OFD_FONT_HEI,       /* 黑体: sans CJK */
    OFD_FONT_KAI,       /* 楷体: brush CJK */
    OFD_FONT_FANGSONG,  /* 仿宋 */
    OFD_FONT_BIAOSONG,  /* 小标宋: heavy song for titles */
    OFD_FONT_SERIF,     /* Times New Roman */
    OFD_FONT_SANS,      /* Arial */
    OFD_FONT_MONO       /* Courier New */
};

/* A font ready for drawing text. */
struct ofd_text_font {
    fz_font *font = nullptr;  /* kept by the cache that made it */
    bool embedded = false;    /* glyph IDs of CGTransform address it */
    ofd_font_style style = OFD_FONT_SONG;
    bool bold = false, italic = false; /* asked for by the object or the resource */
};

/* Fonts loaded for one document (one DocBody), by what the Font resource
 * says (its file, names and style) and the style asked for: pages may
 * reuse resource IDs in their own resource files. */
struct ofd_font_cache {
    std::unordered_map<std::string, ofd_text_font> by_key;
};

/* ofd-font.cpp.  The font of resource id for a text object asking for bold
 * and/or italic: the embedded file, else an installed substitute, else the
 * built-in CJK font.  Never throws for a bad font (only for memory); the
 * result's font is borrowed from the document's cache. */
ofd_text_font ofd_lookup_text_font(fz_context *ctx, ofd_run *run, uint32_t id, bool bold,
                                   bool italic);
void ofd_drop_font_cache(fz_context *ctx, ofd_font_cache *cache);
/* Style family of a font name. */
ofd_font_style ofd_font_style_of(const char *name);
/* Installed file standing in for a font name (empty when only the built-in
 * fallback remains): the path, face index, and whether the file's face is
 * already bold/italic. */
struct ofd_font_match {
    std::string file;
    int index = 0;
    bool bold = false;
    bool italic = false;
};
ofd_font_match ofd_match_system_font(const char *name, bool bold, bool italic);
/* ofd-font-choices.cpp: choices of earlier runs, kept in the user's cache
 * folder while fontconfig's configuration and font folders are unchanged.
 * resolver names the engine's own tables (a change forgets the choices).
 * Font mutex held. */
typedef struct _FcConfig FcConfig;
bool ofd_lookup_font_choice(const std::string &resolver, const std::string &key, ofd_font_match *out);
void ofd_remember_font_choice(FcConfig *config, const std::string &key, const ofd_font_match &m);
/* Writes the choices remembered since the last write, if any (font mutex
 * held); ofd_save_font_choices takes the mutex itself.  Called when a
 * document closes and when the library is released. */
void ofd_save_font_choices_now(void);
void ofd_save_font_choices(void);
/* Opens path for reading when it is a regular file of at most max_size
 * bytes (stat in *st), without waiting on a FIFO or touching a device;
 * -1 for anything else. */
int ofd_open_regular_file(const char *path, long long max_size, struct stat *st);
/* A substitute font (kept reference) for a name: the installed face of
 * that weight and slant when there is one.  Text drawing synthesises bold
 * and italic that the face lacks. */
fz_font *ofd_load_substitute_font(fz_context *ctx, const char *name, bool bold, bool italic);
/* Drops the substitutes shared by all documents (when the engine stops:
 * they belong to its base context; open documents keep their own). */
void ofd_drop_shared_fonts(fz_context *ctx);
/* Where a TrueType font file (face 0) keeps its glyphs' outlines: false
 * for any other font, or tables that do not fit the file.  And the bytes
 * of one plain glyph's outline there, which bound what rasterising it
 * costs: false for a composite glyph (it draws others), a glyph the font
 * does not have, or offsets that do not fit. */
struct ofd_true_glyph_table {
    const unsigned char *loca = nullptr, *glyf = nullptr;
    size_t glyf_len = 0, glyphs = 0, offsets = 0; /* glyphs: maxp's count; offsets: loca's */
    bool long_offsets = false;
};
bool ofd_true_glyph_table_of(const unsigned char *data, size_t len, ofd_true_glyph_table *out);
bool ofd_true_glyph_bytes(const ofd_true_glyph_table &t, unsigned gid, size_t *bytes);
/* Widens a TrueType font's box (face `index` of its file) to hold every
 * glyph its glyph headers bound, when the head table says less: text is
 * bounded by the font's box, and a box that ends above the glyphs' feet
 * narrows the clip of the text's Boundary onto them.  A font whose box is
 * right, or whose tables are damaged, keeps its box. */
void ofd_true_font_box(fz_context *ctx, fz_font *font, int index);
/* Whether the font is one of the installed substitutes (not from any
 * document). */
bool ofd_font_is_substitute(const fz_font *font);
/* A font for a character that `font` lacks, in the given style; kept, or
 * null.  *glyph receives the glyph. */
fz_font *ofd_load_fallback_glyph(fz_context *ctx, ofd_font_style style, int unicode, int *glyph);
/* fz_encode_character for fonts that threads share (a system font serves
 * every document, and each document draws on its own thread).  MuPDF fills
 * a font's character-to-glyph table 256 entries at a time on first use,
 * with no lock: two threads filling the same block lose one copy, and one
 * may read a block the other is still filling.  The engine encodes through
 * this call only. */
int ofd_encode_character(fz_context *ctx, fz_font *font, int unicode);

/* ofd-text.cpp */
/* An integer attribute, clamped to [lo, hi]; fallback when absent or not
 * a finite number. */
int ofd_attr_int(pugi::xml_node node, const char *name, int fallback, int lo, int hi);
void ofd_draw_text_object(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node unit,
                          const ofd_line *inherited);
/* Tells the device that reads page text (zel-text-extract.cpp) which
 * TextObject draws next, so that each glyph keeps its object's ID; any
 * other device is left alone.  The reader stays usable without the page-text
 * code: that code registers, once while the library loads, how its device
 * is recognised (its fill_text) and what to tell it. */
typedef void (*ofd_text_object_note)(fz_device *dev, uint32_t id);
void ofd_listen_to_text_objects(decltype(fz_device::fill_text) fill_text, ofd_text_object_note note);
void ofd_note_text_object(fz_context *ctx, fz_device *dev, uint32_t id);
/* Clip > Area > Text: pushes the text's outline as a clip (one
 * fz_pop_clip); false when the area has no usable text. */
bool ofd_push_text_clip(fz_context *ctx, ofd_run *run, pugi::xml_node text, fz_matrix ctm);
/* The same outline appended to `out` through ctm (a clip of several Areas
 * is their union); false when the text has no glyphs. */
bool ofd_append_text_clip(fz_context *ctx, ofd_run *run, pugi::xml_node text, fz_matrix ctm,
                          fz_path *out);
/* Expands a DeltaX/DeltaY list ("1.5 g 3 2.0 4") into at most max
 * advances; returns the count. */
int ofd_parse_deltas(const char *text, float *out, int max);

/* ofd-shade.cpp.  Paints the shading (AxialShd, RadialShd, GouraudShd,
 * LaGourandShd) or pattern of a colour element through the fill of the
 * path, or through its stroke when stroke is not null; false when the
 * element holds none that could be drawn. */
bool ofd_paint_shading(fz_context *ctx, ofd_run *run, fz_path *path, int even_odd,
                       const fz_stroke_state *stroke, fz_matrix ctm, pugi::xml_node color,
                       float alpha);
/* The same through the fill of the path. */
bool ofd_fill_shading(fz_context *ctx, ofd_run *run, fz_path *path, int even_odd, fz_matrix ctm,
                      pugi::xml_node color, float alpha);

/* ofd-annot.cpp.  Annotations of a page, read once per document and kept
 * in its body by the page's ID: every page object of the page (and
 * printing, which loads its own) draws the same annotations with the same
 * session state. */
struct ofd_annot {
    pugi::xml_node node; /* the Annot element (empty once deleted) */
    std::string type;    /* "Link", "Path", "Highlight", "Stamp", "Watermark", ... */
    int zel_type = -1;   /* the engine's type (zel_annot_type_e) */
    bool visible = true; /* Visible: drawn on screen */
    bool print = true;   /* Print: printed */
    bool hidden = false; /* hidden in this session: drawn nowhere, never written */
    bool dead = false;   /* deleted: its element is gone */
    uint32_t unit_id = 0; /* the unit the engine drew for it, 0 for none */
    bool under = false;   /* a written watermark laid under the page content */
};
struct ofd_page_annots {
    std::string path;                  /* the page's annotation file, "" while it has none */
    pugi::xml_document *xml = nullptr; /* that file; owned here until its first edit */
    bool in_table = false;             /* the change table owns xml now */
    std::vector<ofd_annot *> annots;   /* in file order; deleted ones stay, dead */
    bool loaded = false;
    std::string error;   /* the page's annotations exist but cannot be read */
    uint32_t max_id = 0; /* the largest ID the file uses */
};
/* Annotations per page that are read; the rest are left out. */
#define OFD_MAX_PAGE_ANNOTS 10000
/* The page's annotations (read once; never null).  Throws only when
 * memory runs out. */
ofd_page_annots *ofd_load_page_annots(fz_context *ctx, ofd_document *doc, ofd_body *body,
                                      uint32_t page_id);
void ofd_drop_body_annots(ofd_body *body);
/* Draws the page's annotations as the screen (print false: Visible ones)
 * or a printer (Print ones that are Visible or print masks) shows them;
 * hidden and deleted ones never. */
void ofd_run_annots(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix transform,
                    fz_cookie *cookie, bool print);
/* The same for one layer: the watermarks laid under the content (drawn
 * before it), or every other annotation (drawn after it).  ofd_run_annots
 * draws both, the under ones first, for callers that draw the content
 * before all annotations. */
enum ofd_annot_layer { OFD_ANNOTS_UNDER, OFD_ANNOTS_ABOVE };
void ofd_run_annot_layer(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix transform,
                         fz_cookie *cookie, bool print, ofd_annot_layer layer);
void ofd_run_page_annots(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix transform,
                         fz_cookie *cookie);

/* What an Annot element says.  Type: the Parameter "zel.type", else a
 * known Subtype, else the standard Type (Link 1, Highlight 8, Stamp 12,
 * Watermark 23, anything else -1).  ReadOnly: absent is read-only, as the
 * standard's default says.  Date: the Parameter "zel.date" (seconds since
 * 1970 UTC), else LastModDate; false when there is none. */
int ofd_annot_read_type(pugi::xml_node annot);
/* Type, Visible and Print of the entry's element into the entry. */
void ofd_annot_read_flags(ofd_annot *a);
bool ofd_annot_read_readonly(pugi::xml_node annot);
bool ofd_annot_read_date(pugi::xml_node annot, int64_t *seconds);
/* An xs:date or xs:dateTime (a blank allowed for the "T"), local time
 * without a zone, into seconds since 1970 UTC. */
bool ofd_parse_annot_date(const char *text, int64_t *seconds);
/* The names the engine writes for its types: the standard Type, and the
 * Subtype (null when the type has none). */
const char *ofd_annot_standard_type(int zel_type);
const char *ofd_annot_subtype_name(int zel_type);

/* Counts a parse of an XML file by the last part of its path, and the
 * count so far (a figure for benchmarks and tests). */
void ofd_count_xml_parse(const char *path);
int64_t ofd_xml_parse_count(const char *name);

/* ==== Signatures and seals (ofd-signature.cpp) ========================== */

struct ofd_signature;

/* One StampAnnot: where a signature shows its seal on a page. */
struct ofd_stamp {
    ofd_signature *sign;
    uint32_t page_id;  /* PageRef: a page ID, mapped to a page on each use */
    fz_rect boundary;  /* millimetres, page space */
    fz_rect clip;      /* millimetres, Boundary space; infinite without a Clip */
};

/* One signature of a DocBody, as Signatures.xml and its Signature.xml
 * describe it.  Lives, with every text handed out for it, until the
 * document is dropped. */
struct ofd_signature {
    ofd_body *body;
    std::string id;         /* ID in Signatures.xml */
    std::string type;       /* "Seal" (the default) or "Sign" */
    std::string xml_path;   /* clean path of its Signature.xml */
    std::string value_path; /* SignedValue, "" when not named */
    std::string seal_path;  /* Seal/BaseLoc, "" without */
    std::string provider_name, company, version, method, date_text;
    std::vector<ofd_stamp> stamps;
    /* The seal picture, made on first draw and kept: an image, or the
     * display list of an OFD picture's first page with its area (points). */
    bool picture_loaded = false;
    fz_image *image = nullptr;
    fz_display_list *picture = nullptr;
    fz_rect picture_area = {0, 0, 0, 0};
    /* What the picture's calls weighed when it was recorded, at the device
     * scale of that drawing: each placement drawn from its vectors costs
     * about that again, by the square of its own scale to that one. */
    double picture_work = 0;
    double picture_scale = 0;
    /* The picture has no transparency of its own (a BMP, JPEG or GIF with a
     * white background, an OFD picture with a white fill): it multiplies
     * with the page, so that what the issuer printed inside the seal shows. */
    bool picture_multiply = false;
    /* What the picture leaves out ("" for nothing): a picture over the
     * pixel limit, or what an OFD picture's page could not draw.  Every
     * page that shows the seal is reported incomplete with it. */
    std::string picture_shortfall;
    /* Texts of the engine's interface, read from the value on first need. */
    bool texts_read = false;
    std::string name, signer, date;
    std::string report; /* of the last verification */
    /* Removed by a seal deletion: the record (and its handle) stays until
     * the document is dropped, but nothing lists or draws it. */
    bool deleted = false;
};

struct ofd_signatures {
    std::vector<ofd_signature *> list; /* in Signatures.xml's order */
    bool loaded = false;
};

/* The clean path of the body's signature list as OFD.xml names it; ""
 * when it names none. */
std::string ofd_signature_list_path(ofd_document *doc, ofd_body *body);
/* Reads a signature just added to the body's list (its entry's ID, Type
 * and resolved Signature.xml) and appends it to the loaded list. */
ofd_signature *ofd_append_signature(fz_context *ctx, ofd_document *doc, ofd_body *body,
                                    const std::string &id, const std::string &type,
                                    const std::string &xml_path);
/* The body's signatures, read once (never null).  Throws only when memory
 * runs out; a missing or broken list gives no signatures. */
ofd_signatures *ofd_load_signatures(fz_context *ctx, ofd_document *doc, ofd_body *body);
void ofd_drop_signatures(fz_context *ctx, ofd_signatures *signs);
/* The part of a seal place that shows, in page millimetres: its Boundary
 * cut by its Clip. */
fz_rect ofd_stamp_area(const ofd_stamp *stamp);
/* 0-based page of a page ID in the body, or -1. */
int ofd_page_index_of_id(const ofd_body *body, uint32_t id);
/* Draws the seals of a page (the page's widgets: above its annotations). */
void ofd_run_page_widgets(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix transform,
                          fz_cookie *cookie);

/* ==== Changing and writing the package (ofd-writer.cpp, ofd-zip.cpp) ===== */

/* The document owns the XML of every package file it changes.  Editors of
 * a document (pages, annotations, signatures, properties, attachments, ...)
 * change files only through these calls, never by hand, and never keep
 * edited XML only in MuPDF's store (which drops what it likes):
 *
 * - ofd_edit_xml: the DOM of a file to edit in place, taken into the
 *   table on first use (parsed keeping declarations, comments and lone
 *   blanks).  Edit it, and it is what the file reads and saves as.
 * - ofd_put_xml / ofd_put_data: a new file, or one replaced whole; the
 *   table owns the DOM (even when the call fails) and keeps a reference to
 *   the buffer.
 * - ofd_omit_entry: the file is left out of the next save; it still reads,
 *   for page handles that show a deleted page.
 * - ofd_touch_body: Document.xml of a body is saved from the body's DOM
 *   (body->xml, which the reader keeps), so edit that DOM and touch it.
 * - ofd_first_free_id / ofd_claim_ids: IDs of new objects are taken from
 *   the first free one upwards; claiming the last used raises MaxUnitID.
 *
 * Reads (ofd_read_entry, ofd_has_entry) see the table before the package.
 * Replacing a file forgets the parsed pages in MuPDF's store; page handles
 * and display lists of a changed page are the editor's to renew. */
pugi::xml_document *ofd_edit_xml(fz_context *ctx, ofd_document *doc, const std::string &path);
void ofd_put_xml(fz_context *ctx, ofd_document *doc, const std::string &path,
                 pugi::xml_document *xml);
void ofd_put_data(fz_context *ctx, ofd_document *doc, const std::string &path, fz_buffer *buf);
/* A file too large to hold in memory: its bytes stay in an unlinked spool
 * file, which the table owns from then on (even when the call fails) and
 * streams into the next save as it is. */
struct ofd_spool {
    int fd = -1;
    uint64_t size = 0;
    uint32_t crc = 0; /* CRC-32 of the bytes, as ZIP wants it */
};
void ofd_put_spool(fz_context *ctx, ofd_document *doc, const std::string &path, ofd_spool *spool);
/* Copies what `src` gives, up to `limit` bytes, into a new spool in the
 * temporary folder; null with the reason (errno-style) when it cannot, or
 * when more than `limit` bytes come (EFBIG).  Never throws. */
ofd_spool *ofd_new_spool(int src, uint64_t limit, int *why);
void ofd_drop_spool(ofd_spool *spool);
/* The spool's bytes whole (within the entry limit) or as a stream. */
fz_buffer *ofd_read_spool(fz_context *ctx, ofd_spool *spool);
fz_stream *ofd_open_spool(fz_context *ctx, ofd_spool *spool);
/* A stream over a changed or new file's bytes, or null when the package's
 * own bytes stand. */
fz_stream *ofd_open_changed_entry(fz_context *ctx, ofd_package *pkg, const std::string &path);
/* The size of a file as the document reads it now (changed, or as the
 * ZIP's directory declares it); false when there is no such file.  Never
 * throws. */
bool ofd_changed_entry_size(ofd_package *pkg, const std::string &path, uint64_t *size);
bool ofd_entry_size(ofd_package *pkg, const std::string &path, uint64_t *size);
void ofd_omit_entry(fz_context *ctx, ofd_document *doc, const std::string &path);
void ofd_touch_body(fz_context *ctx, ofd_document *doc, ofd_body *body);
/* The first ID above every ID the body is known to use (MaxUnitID, pages,
 * templates, document resources); 0 when none is left.  Never throws. */
uint32_t ofd_first_free_id(ofd_body *body);
/* IDs up to `last` are in use now: MaxUnitID becomes `last`. */
void ofd_claim_ids(fz_context *ctx, ofd_document *doc, ofd_body *body, uint32_t last);
/* Parses a package file as ofd_edit_xml does, without taking it into the
 * table (a new DOM for the caller). */
pugi::xml_document *ofd_load_xml_to_write(fz_context *ctx, ofd_package *pkg,
                                          const std::string &path);

/* Used by the package and by editors; never throw. */
bool ofd_has_changed_entry(ofd_package *pkg, const std::string &path);
/* The DOM the change table holds for a file (edited or put), or null. */
pugi::xml_document *ofd_lookup_changed_xml(ofd_package *pkg, const std::string &path);
bool ofd_entry_omitted(ofd_package *pkg, const std::string &path);
/* Whether a path is taken (in the package or the table), or any file lies
 * in a folder. */
bool ofd_path_in_use(ofd_package *pkg, const std::string &path);
bool ofd_folder_in_use(ofd_package *pkg, const std::string &folder);
/* Takes a file added by a failed edit out of the table again. */
void ofd_forget_change(fz_context *ctx, ofd_package *pkg, const std::string &path);
/* A changed or new file's current bytes (new reference), or null when the
 * package's own bytes stand. */
fz_buffer *ofd_read_changed_entry(fz_context *ctx, ofd_package *pkg, const std::string &path);
void ofd_drop_changes(fz_context *ctx, ofd_changes *changes);
/* A new element named with the prefix of the file's root, before `before`
 * (appended when it is empty); empty when memory runs out. */
pugi::xml_node ofd_add_element(pugi::xml_node parent, const char *local, pugi::xml_node before);

/* Every file the next save writes, by clean path: the package's entries
 * that are not left out (folders excepted), then the new files.  Never
 * throws. */
void ofd_saved_entries(ofd_package *pkg, std::vector<std::string> *paths);
/* Turns every changed XML file into its serialised bytes, which saves then
 * write as they are: a seal has just digested them.  An editor takes the
 * DOM anew from ofd_edit_xml (the body's Document.xml from ofd_touch_body
 * as always); a DOM the table owned stays alive until the document closes,
 * and an editor that still holds one puts it back with ofd_put_xml. */
void ofd_fix_xml_changes(fz_context *ctx, ofd_document *doc);

/* Writes the package with its changes to the descriptor; false with the
 * reason.  Never throws. */
bool ofd_write_package(fz_context *ctx, ofd_document *doc, int fd, std::string *why);

/* One entry of a ZIP's central directory, as stored. */
struct ofd_zip_entry {
    std::string name; /* stored bytes */
    uint16_t made_by = 20, needed = 20, flags = 0, method = 0, time = 0, date = 0;
    uint32_t crc = 0;
    uint64_t csize = 0, usize = 0, offset = 0; /* offset of the local header */
    uint16_t internal_attr = 0;
    uint32_t external_attr = 0;
    std::string extra, comment; /* without a ZIP64 block */
};

/* A ZIP being written to a descriptor. */
struct ofd_zip_out {
    int fd = -1;
    uint64_t offset = 0;
    bool failed = false;
    std::string error;
    std::string buf;     /* not yet written */
    std::string central; /* the central directory so far */
    uint64_t count = 0;
    /* Read-ahead of the package being copied: its entries lie one after
     * the other, so a copy reads it in large blocks. */
    std::unique_ptr<unsigned char[]> ahead; /* a block, made on first use */
    size_t ahead_len = 0;
    int64_t ahead_at = -1;
};

bool ofd_zip_read_directory(fz_context *ctx, fz_stream *stm, std::vector<ofd_zip_entry> *out,
                            std::string *why);

/* The central directory as stored (at most 64 MiB, and never a count of
 * records it cannot hold), read front to back through a window of a few
 * hundred kilobytes: a 50,000-entry directory is not held whole. */
struct ofd_zip_directory {
    /* The window; bytes it grows by are read into at once, so they are
     * left unset rather than cleared first. */
    struct uninit_allocator : std::allocator<unsigned char> {
        template <typename U> struct rebind {
            using other = uninit_allocator;
        };
        void construct(unsigned char *) noexcept {}
        void construct(unsigned char *p, unsigned char v) noexcept { *p = v; }
    };
    std::vector<unsigned char, uninit_allocator> bytes;
    uint64_t count = 0;
    int64_t bias = 0;   /* bytes before the ZIP */
    int64_t file_size = 0; /* of the whole stream: every offset lies within it */
    uint64_t size = 0;  /* the directory's bytes */
    uint64_t read = 0;  /* of them read so far */
    int64_t offset = 0; /* where it starts in the stream */
    fz_context *ctx = nullptr;
    fz_stream *stm = nullptr;
    int fd = -1;         /* when not -1, read through this instead (ofd_file_stream_fd) */
    bool failed = false; /* a read of it failed */
    /* What checking the directory saw of each run of OFD_ZIP_RUN records,
     * for skimming past the runs that cannot hold a name: where the run
     * starts, a bit for each hash of its names' last 8 bytes, and whether
     * a name of it holds a NUL or ends in a separator or "." (cleaning
     * then gives it another last part). */
    struct run {
        uint64_t offset = 0;
        uint64_t ends = 0;
        bool unusual = false;
    };
    std::vector<run> runs;
};
enum { OFD_ZIP_RUN = 512 };
/* One record of it, pointing into its bytes: `sizes` holds the flags,
 * method, sizes and local header offset (ZIP64 applied, bias added). */
struct ofd_zip_record {
    const unsigned char *record = nullptr;
    const char *name = nullptr;
    size_t name_len = 0;
    const unsigned char *extra = nullptr;
    size_t extra_len = 0;
    const char *comment = nullptr;
    size_t comment_len = 0;
    ofd_zip_entry sizes;
};
bool ofd_zip_load_directory(fz_context *ctx, fz_stream *stm, ofd_zip_directory *dir,
                            std::string *why);
/* The same with every record checked to lie whole in the directory;
 * *name_bytes: the length of all their names, each with one byte more.
 * A file's directory (ofd_file_stream_fd) is checked window by window and
 * left to be read again from its first record through the descriptor,
 * without the context; any other stream's is read whole into the window. */
bool ofd_zip_check_directory(fz_context *ctx, fz_stream *stm, ofd_zip_directory *dir,
                             uint64_t *name_bytes, std::string *why);
/* The next record, *at being where it starts in the window (0 for the
 * first) and moved past it; false when it is damaged.  The record points
 * into the window, which the next call may move. */
bool ofd_zip_next_record(ofd_zip_directory &dir, size_t *at, ofd_zip_record *rec);
/* Where the record at `at` starts, as an offset into the directory; and
 * the window set back to read on from such an offset. */
uint64_t ofd_zip_tell(const ofd_zip_directory &dir, size_t at);
void ofd_zip_seek(ofd_zip_directory &dir, uint64_t pos, size_t *at);
/* The last bytes (up to 16) of a clean name's last part, for skimming the
 * directory for it. */
struct ofd_zip_name_end {
    unsigned char bytes[16];
    size_t len = 0;
};
/* False when the name's last part is empty or not ASCII (a stored name
 * in another encoding could come to it from other bytes). */
bool ofd_zip_name_end_of(const char *want, size_t want_len, ofd_zip_name_end *end);
/* Reads on from the record at *at (*left of them remaining, counted down
 * as records are passed) to the first whose name may be the one `end`
 * was made from once cleaned, looking at its lengths and last bytes only:
 * true with *at there, false when no record is left that may be (or the
 * directory cannot be read on).  Moves the window as reading does. */
bool ofd_zip_skim(ofd_zip_directory &dir, size_t *at, uint64_t *left, const ofd_zip_name_end &end);
void ofd_zip_out_init(ofd_zip_out *z, int fd);
/* Copies an entry of the stream's ZIP as it is stored. */
bool ofd_zip_copy_raw(fz_context *ctx, ofd_zip_out *z, fz_stream *stm, const ofd_zip_entry &e);
/* Adds a file, deflated when that makes it smaller; `like` (may be null)
 * gives the stored name and attributes of the entry it replaces. */
bool ofd_zip_add(ofd_zip_out *z, const ofd_zip_entry *like, const std::string &name,
                 const unsigned char *data, size_t len);
/* Adds a file stored as it is, its `size` bytes read from the descriptor
 * from offset 0 (crc: their CRC-32, known beforehand). */
bool ofd_zip_add_spool(ofd_zip_out *z, const ofd_zip_entry *like, const std::string &name, int fd,
                       uint64_t size, uint32_t crc);
bool ofd_zip_finish(ofd_zip_out *z);

/* ==== Page edits (ofd-edit.cpp, ofd-import.cpp) ========================= */

/* A MuPDF failure carried through C++ code: the editing files run each
 * fz-style call through ofd_guard, which turns what it throws into this
 * exception once its fz_try has been left.  Page edits return false with
 * the reason in an ofd_error (code: FZ_ERROR_*). */
struct ofd_error {
    int code;
    char message[256];
};

template <typename F> void ofd_guard(fz_context *ctx, F &&call)
{
    int failed = 0;
    ofd_error e = {0, ""};
    fz_var(failed);
    fz_try(ctx) call();
    fz_catch(ctx)
    {
        failed = 1;
        e.code = fz_caught(ctx);
        fz_strlcpy(e.message, fz_caught_message(ctx), sizeof e.message);
    }
    if (failed)
        throw e;
}

/* Sets the error; returns false. */
bool ofd_edit_failed(ofd_error *err, int code, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* Page edits of the active document, positions 0-based.  Deleting leaves
 * the page's content and annotation files out of the next save and takes
 * its annotation-list entry out; an empty page has the Area `area` (in
 * millimetres); a move takes page `from` to position `to`.  Each refuses
 * what is out of range and changes nothing when it fails. */
bool ofd_delete_page(fz_context *ctx, ofd_document *doc, int index, ofd_error *err);
bool ofd_insert_blank_page(fz_context *ctx, ofd_document *doc, int index, fz_rect area,
                           ofd_error *err);
bool ofd_move_page(fz_context *ctx, ofd_document *doc, int from, int to, ofd_error *err);
/* Inserts pages `indexes` (0-based, distinct) of src's active document at
 * `index`, with their templates and resources under new IDs.  What the
 * pages share in src (content and resource files, resources, pictures) is
 * copied once; what the copy adds is bounded by the package's total limit
 * (max_total_size), beyond which it fails with OFD_ERROR_TOO_LARGE and
 * changes nothing. */
#define OFD_ERROR_TOO_LARGE 0x4f46
bool ofd_import_pages(fz_context *ctx, ofd_document *dst, ofd_document *src,
                      const std::vector<int> &indexes, int index, ofd_error *err);

/* Helpers of the edits. */
extern const char *OFD_DEFAULT_NAMESPACE;
std::string ofd_format_box(fz_rect box); /* "x y w h", millimetres */
std::string ofd_format_number(float v);  /* at most 4 decimals, no trailing zeros */
std::string ofd_namespace_of(pugi::xml_node root);
std::string ofd_path_in(const std::string &dir, const std::string &rel);
/* A path dir/stem<k>tail, k counting from `from`, that nothing uses yet
 * (nor its folder, when tail names a file inside one); returns stem<k>tail. */
std::string ofd_unused_path(ofd_package *pkg, const std::set<std::string> &taken,
                            const std::string &dir, const char *stem, unsigned from,
                            const char *tail);
pugi::xml_node ofd_nth_page_element(ofd_body *body, int index);
/* A new Page element at position index of the Pages list. */
pugi::xml_node ofd_add_page_element(ofd_body *body, int index, uint32_t id, const std::string &rel);
/* A new child of CommonData in its place in the schema's order. */
pugi::xml_node ofd_add_common_element(ofd_body *body, const char *local);
/* Where the body's new resources go (ofd-res-file.cpp): `path`, the package
 * path of the DocumentRes file they join (a name nothing uses yet when the
 * body has none that can take them), and `media`, a new folder for their
 * data files, relative to the body's folder and within that file's base.
 * The caller makes a Res element whose BaseLoc is `media`. */
void ofd_new_resource_paths(fz_context *ctx, ofd_document *doc, ofd_body *body, std::string *path,
                            std::string *media);
/* Adds the resources of `xml` (a Res element as above, owned from here on)
 * to the DocumentRes file at `path`, or lists `xml` as that file when it
 * is new, and stores the data file when data is given; the resources read
 * from then on.  On failure all of it is taken back and the error thrown
 * on. */
void ofd_add_resource_file(fz_context *ctx, ofd_document *doc, ofd_body *body, const std::string &path,
                           pugi::xml_document *xml, const std::string &data_path, const unsigned char *data,
                           size_t len);
/* Takes the resources of these IDs out of the body's DocumentRes files,
 * with the data files they name; a file left empty goes with its listing. */
void ofd_remove_resources(fz_context *ctx, ofd_document *doc, ofd_body *body, const std::set<uint32_t> &ids);

/* ==== Document information, permissions, added fonts (ofd-info.cpp) ===== */

/* OFD.xml as the document has it now: the change table's DOM once a write
 * took it there, else the reader's.  Whoever reads DocBody entries reads
 * them here. */
pugi::xml_document *ofd_root_xml(ofd_document *doc);
/* DocInfo of DocBody `index` (-1: the active one), or an empty node. */
pugi::xml_node ofd_lookup_doc_info(ofd_document *doc, int index);
/* A DocInfo field's text as stored ("Keywords": its Keyword elements
 * joined with ';'); false when the field is absent. */
bool ofd_info_text(ofd_document *doc, int index, const char *field, std::string *out);
/* Writes a field of the active DocInfo ("Keywords" split at ';'); the
 * element is made in its place in the schema's order when missing. */
bool ofd_set_info_text(fz_context *ctx, ofd_document *doc, const char *field, const char *value,
                       ofd_error *err);
/* CustomDatas of the active DocInfo: named entries in file order.  A set
 * replaces the first entry of the name or appends one; a deletion takes
 * every entry of the name (and changes nothing when there is none). */
int ofd_custom_count(ofd_document *doc);
bool ofd_custom_at(ofd_document *doc, int index, std::string *name, std::string *value);
bool ofd_custom_get(ofd_document *doc, const char *name, std::string *value);
bool ofd_set_custom(fz_context *ctx, ofd_document *doc, const char *name, const char *value,
                    ofd_error *err);
bool ofd_del_custom(fz_context *ctx, ofd_document *doc, const char *name, ofd_error *err);
bool ofd_del_custom_at(fz_context *ctx, ofd_document *doc, int index, ofd_error *err);
/* Permissions of the active document (absent ones allow): Edit, Annot,
 * Export, Signature, Watermark, PrintScreen as 1 or 0; Print's Printable
 * and Copies (-1: no limit); ValidPeriod's StartDate or EndDate as
 * stored (false without one). */
int ofd_permission(ofd_document *doc, const char *name);
void ofd_print_permission(ofd_document *doc, int *printable, int *copies);
bool ofd_valid_period(ofd_document *doc, bool end, std::string *out);
bool ofd_set_permission(fz_context *ctx, ofd_document *doc, const char *name, bool allowed,
                        ofd_error *err);
bool ofd_set_print_permission(fz_context *ctx, ofd_document *doc, bool allowed, int copies,
                              ofd_error *err);
/* Adds a font file to the active document as a Font resource of a new
 * DocumentRes file (its bytes in that file's folder, under the last part
 * of `name`); the same file name with the same bytes gives the existing
 * resource's ID.  Returns the ID, or 0 with the reason (bytes that are no
 * font, no free ID). */
uint32_t ofd_add_font_file(fz_context *ctx, ofd_document *doc, const char *name,
                           const unsigned char *data, size_t len, ofd_error *err);

/* ==== Annotation edits (ofd-annot-edit.cpp) ================================= */

/* Edits of annotations (C++; false with the reason in err, nothing changed
 * when refused).  Each hands the page's annotation file to the change
 * table first.  ofd_annot_add writes a new Annot (a new file, list entry
 * and list when the page or document has none) with an ID above every ID
 * in use, raising MaxUnitID, and an empty Appearance.  A new Boundary
 * scales the Appearance's units when its size changes. */
enum ofd_annot_field { OFD_ANNOT_CREATOR, OFD_ANNOT_REMARK };
/* What the engine draws for an annotation: one PathObject filling the
 * Boundary (millimetres, page space), its path in millimetres from the
 * Boundary's corner. */
/* A TextObject of the drawing: one line in a Font resource named by its
 * family (reused when the document has one, never embedded); boundary,
 * baseline start and DeltaX in millimetres from the Boundary's corner. */
struct ofd_annot_text_unit {
    uint32_t id = 0;
    fz_rect boundary = {0, 0, 0, 0};
    std::string family, text;
    float size = 0; /* millimetres */
    int weight = 400;
    bool italic = false;
    float rgb[3] = {0, 0, 0};
    float x = 0, baseline = 0;
    std::vector<float> deltas;
};
/* A CLICK action carried by the drawing's path (kind 0: none). */
struct ofd_annot_action {
    int kind = 0;       /* 1 Goto a page, 2 URI, 3 GotoA */
    uint32_t page_id = 0;
    float left = 0, top = 0; /* millimetres on that page */
    std::string uri;
    uint32_t attach_id = 0;
};
struct ofd_annot_drawing {
    fz_rect boundary;
    std::string path; /* AbbreviatedData; empty: no PathObject */
    bool stroke = true, fill = false;
    float stroke_rgb[3] = {0, 0, 0}, fill_rgb[3] = {0, 0, 0};
    int alpha = 255;        /* 0..255 */
    float line_width = 0;   /* millimetres */
    bool path_visible = true;
    bool round = false;     /* Cap and Join "Round" on the path */
    ofd_annot_action action;
    std::vector<ofd_annot_text_unit> texts;
    /* Further stroked paths, written after the texts in this order. */
    struct path_unit {
        uint32_t id = 0;
        fz_rect boundary;       /* millimetres, from the appearance's corner */
        std::string path;       /* AbbreviatedData, from the unit's corner */
        float line_width = 0;   /* millimetres */
        float rgb[3] = {0, 0, 0};
    };
    std::vector<path_unit> paths;
    /* Pictures (composite resources), written last in this order. */
    struct composite_unit {
        uint32_t id = 0;
        fz_rect boundary;       /* millimetres, from the appearance's corner */
        fz_matrix ctm;          /* the resource's space to the unit's */
        uint32_t res = 0;
    };
    std::vector<composite_unit> composites;
};
/* A new object ID for a part of an annotation of the page (claimed, so
 * that MaxUnitID covers it); 0 with the reason in err. */
uint32_t ofd_annot_claim_id(fz_context *ctx, ofd_document *doc, ofd_body *body, ofd_page_annots *store,
                            ofd_error *err);
/* Writes Visible="false" on the annotation (shown no more on screen). */
bool ofd_annot_set_invisible(fz_context *ctx, ofd_document *doc, ofd_page_annots *store, ofd_annot *a,
                             ofd_error *err);
ofd_annot *ofd_annot_add(fz_context *ctx, ofd_document *doc, ofd_body *body, uint32_t page_id,
                         ofd_page_annots *store, int zel_type, int64_t date, ofd_error *err);
bool ofd_annot_remove(fz_context *ctx, ofd_document *doc, ofd_page_annots *store, ofd_annot *a,
                      ofd_error *err);
bool ofd_annot_set_text(fz_context *ctx, ofd_document *doc, ofd_page_annots *store, ofd_annot *a,
                        ofd_annot_field field, const char *text, ofd_error *err);
bool ofd_annot_set_date(fz_context *ctx, ofd_document *doc, ofd_page_annots *store, ofd_annot *a,
                        int64_t seconds, ofd_error *err);
bool ofd_annot_set_boundary(fz_context *ctx, ofd_document *doc, ofd_page_annots *store, ofd_annot *a,
                            fz_rect mm, ofd_error *err);
bool ofd_annot_draw(fz_context *ctx, ofd_document *doc, ofd_body *body, ofd_page_annots *store,
                    ofd_annot *a, const ofd_annot_drawing &drawing, ofd_error *err);

/* A written watermark's appearance: Boundary `boundary` (millimetres, page
 * space), holding one CompositeObject of the resource `res` whose CTM is
 * `ctm` (from the Boundary's corner); and the annotation's Parameters
 * `params` (name, value), set or replaced. */
bool ofd_annot_draw_composite(fz_context *ctx, ofd_document *doc, ofd_body *body, ofd_page_annots *store,
                              ofd_annot *a, fz_rect boundary, fz_matrix ctm, uint32_t res,
                              const std::vector<std::pair<std::string, std::string>> &params,
                              ofd_error *err);

/* ==== Sealing and seal deletion (ofd-sign-write.cpp) ===================== */

/* One place of a new seal: 0-based page, Boundary in page millimetres and
 * Clip in the Boundary's space (infinite: the whole seal shows). */
struct ofd_new_stamp {
    int page = 0;
    fz_rect boundary = {0, 0, 0, 0};
    fz_rect clip = fz_infinite_rect;
};

/* What a new signature says: the component's answers and the seal. */
struct ofd_new_signature {
    std::string provider, company, version;
    std::string sign_method, digest_method, date;
    std::string seal; /* the seal data, written as Seal.esl */
    std::vector<ofd_new_stamp> stamps;
};

/* Where a new signature of the active document goes and the names it
 * takes, found without changing the document. */
struct ofd_sign_plan {
    ofd_body *body = nullptr;
    std::string list_path;     /* Signatures.xml, clean */
    bool list_exists = false;
    bool name_list = false;    /* OFD.xml gets a Signatures element */
    std::string ofd_xml;       /* OFD.xml's bytes then */
    std::string folder;        /* Doc_N/Signs/Sign_K */
    std::string sign_id, max_id;
    std::vector<std::string> stamp_ids;
};

bool ofd_plan_signature(fz_context *ctx, ofd_document *doc, size_t stamps, ofd_sign_plan *plan,
                        ofd_error *err);
/* Hands every file that a new signature lists to visit, with the bytes the
 * next save writes for it (OFD.xml as the plan makes it): every file of the
 * package but the new signature's own and the signature lists.  Stops at
 * the first false of visit. */
typedef bool (*ofd_signed_file_visit)(void *state, const std::string &path,
                                      const unsigned char *data, size_t size, ofd_error *err);
bool ofd_visit_signed_files(fz_context *ctx, ofd_document *doc, const ofd_sign_plan &plan,
                            ofd_signed_file_visit visit, void *state, ofd_error *err);
/* The new Signature.xml: Provider, methods, time, the References (path and
 * base64 CheckValue each), the StampAnnots, the seal and the value. */
std::string ofd_signature_file(const ofd_sign_plan &plan, const ofd_new_signature &sig,
                               const std::vector<std::pair<std::string, std::string>> &checks);
/* Writes the signature into the document: its three files, the list entry
 * (and list, and OFD.xml's element), the record.  Changes nothing when it
 * fails. */
bool ofd_commit_signature(fz_context *ctx, ofd_document *doc, const ofd_sign_plan &plan,
                          const ofd_new_signature &sig, const std::string &xml,
                          const std::string &value, ofd_error *err);
/* Files whose change breaks a signature covering them: what sealing would
 * change (the list; OFD.xml when it must name a new list), and what
 * deleting s would remove or change. */
void ofd_files_sealing_changes(fz_context *ctx, ofd_document *doc, std::vector<std::string> *paths);
void ofd_files_deletion_changes(fz_context *ctx, ofd_document *doc, const ofd_signature *s,
                                std::vector<std::string> *paths);
/* The first of the paths that the signature's References name, or "". */
std::string ofd_signature_covers(fz_context *ctx, ofd_document *doc, const ofd_signature *s,
                                 const std::vector<std::string> &paths);
/* Removes the signature's list entry and files; the record is marked
 * deleted.  Changes nothing when it fails. */
bool ofd_remove_signature(fz_context *ctx, ofd_document *doc, ofd_signature *s, ofd_error *err);

#endif /* OFD_IMP_H */
