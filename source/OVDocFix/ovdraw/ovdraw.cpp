// ovdraw: renders pages of a document through the engine and reports them.
//
//   ovdraw [-z ZOOM] [-r DEGREES] [-p PAGES] [-o PATTERN] [-t] [-s OUT] FILE
//   ovdraw -F pdf [-p PAGES] [-T] [-R DPI] -o OUT FILE
//   ovdraw -F ofd -o OUT FILE
//   ovdraw -V [--trust DIR] [--online] FILE
//
// One line per page, "page N: W x H px, T ms", then "pages: N, total: T ms".
// A page that the engine drew only in part (over one of its budgets) also
// gets "ovdraw: page N: incomplete: REASON" on stderr.  With -s the document
// is first saved as OUT through the engine's save-as (so a saved copy can be
// checked from a shell), and the pages drawn are those of the document
// saved.  Exit code 0 when the file opened (and was saved) and every page
// rendered whole, 1 when the file could not be opened or saved (the
// engine's error text on stderr), 2 when some page failed or was
// incomplete.  Scripts and benchmarks rely on exactly this interface.
//
// With -F the file is converted instead of drawn: to PDF through the
// engine's zel_document_convert (an OFD document, or pages of a PDF; -p
// pages as the engine reads them, "1,3,5-7"; -T cuts every font to the
// glyphs used; -R makes each page one picture of that many dpi), to OFD
// through zel_conver_to_ofd (a PDF, OFD or picture file, marked as a
// template).  It prints "converted: OUT, T ms"; exit code 0, or 1 with the
// engine's error text on stderr.  A PDF written with pages the engine drew
// only in part gets "ovdraw: page N: incomplete: REASON" on stderr for each
// of them, as drawing does, and exit code 2.
//
// The environment's OVDRAW_DRAWING_MS, when set, is the drawing clock's
// limit in milliseconds (for measuring whole drawings under a profiler).
//
// With -V the signatures are verified instead (ovdraw-verify.h): one line
// per signature, exit code 0 whatever their states; --trust DIR names the
// trust folder for that run; --online also asks each signer certificate's
// issuer whether it was revoked, as "在线验章" does.
#include "ovdraw-png.h"
#include "ovdraw-verify.h"
#include "zel.h"

#include <algorithm>
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    float zoom = 1.0f;
    float rotation = 0.0f;
    const char *pages = nullptr;
    const char *pattern = nullptr;
    bool text = false;
    const char *save_as = nullptr;
    const char *file = nullptr;
    const char *convert = nullptr; /* -F: "pdf" or "ofd" */
    bool trim = false;
    float resolution = 0;
    bool verify = false;          /* -V */
    const char *trust = nullptr;  /* --trust DIR */
    bool online = false;          /* --online */
    bool help = false;            /* -h, --help: the usage, nothing else */
};

double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void usage(FILE *to)
{
    fprintf(to, "usage: ovdraw [-z ZOOM] [-r DEGREES] [-p PAGES] [-o PATTERN] [-t] [-s OUT] FILE\n"
                    "  -z  zoom factor (1.0 = 96 pixels per inch)\n"
                    "  -r  rotation: 0, 90, 180 or 270\n"
                    "  -p  pages, such as \"1-3,7\" or \"5-\" (default: all)\n"
                    "  -o  write each page as PNG; %%d in PATTERN becomes the page number\n"
                    "  -t  print each page's text instead of rendering it\n"
                    "  -s  save the document as OUT first\n"
                    "       ovdraw -F pdf [-p PAGES] [-T] [-R DPI] -o OUT FILE\n"
                    "       ovdraw -F ofd -o OUT FILE\n"
                    "  -F  convert FILE to OUT (pdf or ofd) instead of drawing it\n"
                    "  -T  with -F pdf: cut every font to the glyphs used\n"
                    "  -R  with -F pdf: each page one picture of DPI dots per inch\n"
                    "       ovdraw -V [--trust DIR] [--online] FILE\n"
                    "  -V  verify the signatures: one line per signature, \"N provider signer\n"
                    "      pages state reasons\" (tab-separated); DIR is the trust folder;\n"
                    "      --online also asks the issuers whether the signers were revoked\n"
                    "       ovdraw -h | --help\n"
                    "  -h  print this text\n");
}

bool parse_number(const char *text, float *value)
{
    char *end = nullptr;
    errno = 0;
    *value = strtof(text, &end);
    return errno == 0 && end != text && *end == '\0';
}

bool parse_options(int argc, char **argv, Options *o)
{
    int c;
    static const option long_options[] = {{"trust", required_argument, nullptr, 'U'},
                                          {"online", no_argument, nullptr, 'N'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {nullptr, 0, nullptr, 0}};
    while ((c = getopt_long(argc, argv, "z:r:p:o:ts:F:TR:Vh", long_options, nullptr)) != -1) {
        switch (c) {
        case 'z':
            if (!parse_number(optarg, &o->zoom) || !(o->zoom > 0))
                return false;
            break;
        case 'r':
            if (!parse_number(optarg, &o->rotation) ||
                (o->rotation != 0 && o->rotation != 90 && o->rotation != 180 && o->rotation != 270))
                return false;
            break;
        case 'p': o->pages = optarg; break;
        case 'o': o->pattern = optarg; break;
        case 't': o->text = true; break;
        case 's': o->save_as = optarg; break;
        case 'F': o->convert = optarg; break;
        case 'T': o->trim = true; break;
        case 'R':
            if (!parse_number(optarg, &o->resolution) || !(o->resolution > 0))
                return false;
            break;
        case 'V': o->verify = true; break;
        case 'U': o->trust = optarg; break;
        case 'N': o->online = true; break;
        case 'h': o->help = true; return true;
        default: return false;
        }
    }
    if (optind != argc - 1)
        return false;
    o->file = argv[optind];
    if (o->verify || o->trust || o->online)
        return o->verify && !o->convert && !o->pattern && !o->text && !o->save_as && !o->pages &&
               !o->trim && o->resolution == 0 && o->zoom == 1 && o->rotation == 0;
    if (o->convert) {
        if (!o->pattern || o->text || o->save_as || o->zoom != 1 || o->rotation != 0)
            return false;
        if (!strcmp(o->convert, "ofd")) /* the whole file, as it is */
            return !o->pages && !o->trim && o->resolution == 0;
        return !strcmp(o->convert, "pdf");
    }
    return !o->trim && o->resolution == 0;
}

// Pages first..last, both included.
struct PageRange {
    long first;
    long last;
};

// "1-3,7,9-" against the page count, as ranges (never a list of every page:
// a document may claim billions); false on a malformed list.
bool parse_pages(const char *list, int count, std::vector<PageRange> *pages)
{
    if (!list) {
        pages->push_back({1, count});
        return true;
    }
    const char *s = list;
    while (*s) {
        char *end;
        long first = strtol(s, &end, 10);
        if (end == s)
            return false;
        long last = first;
        s = end;
        if (*s == '-') {
            s++;
            last = (*s == ',' || *s == '\0') ? count : strtol(s, &end, 10);
            if (*s != ',' && *s != '\0') {
                if (end == s)
                    return false;
                s = end;
            }
        }
        pages->push_back({first, last});
        if (*s == ',')
            s++;
        else if (*s)
            return false;
    }
    return true;
}

// Says on stderr when the engine drew the last page only in part; true
// when it drew everything.
bool report_incomplete(zel_document_s *doc, const std::string &what)
{
    char *reason = nullptr;
    if (!zel_document_get_incomplete_page(doc, &reason))
        return true;
    fprintf(stderr, "ovdraw: %s: incomplete: %s\n", what.c_str(), reason ? reason : "");
    zel_free(reason);
    return false;
}

std::string output_name(const char *pattern, int page)
{
    std::string name(pattern);
    size_t at = name.find("%d");
    if (at != std::string::npos)
        name.replace(at, 2, std::to_string(page));
    return name;
}

void print_engine_error(const char *what, zel_document_s *doc, zel_result rc)
{
    char *msg = zel_get_error_msg(doc, rc);
    fprintf(stderr, "ovdraw: %s: %s\n", what, msg ? msg : "unknown error");
    zel_free(msg);
}

// Loads a page and its box (box 0, page pixels); null when either failed
// (reason on stderr).
fz_page_s *load_page_with_box(zel_document_s *doc, int number, const std::string &what,
                              int32_t box[4])
{
    fz_page_s *page = zel_load_page(doc, number);
    if (!page) {
        print_engine_error(what.c_str(), doc, zel_get_last_error(doc));
        return nullptr;
    }
    zel_result rc = zel_document_get_page_box(doc, number, 0, box);
    if (rc != 0) {
        print_engine_error(what.c_str(), doc, rc);
        zel_drop_page(page);
        return nullptr;
    }
    return page;
}

// Renders one page; false when it failed (reason on stderr).  *complete
// tells whether the engine drew all of it.
bool draw_page(zel_document_s *doc, int number, const Options &o, int *w, int *h, bool *complete)
{
    std::string what = "page " + std::to_string(number);
    int32_t box[4] = {0, 0, 0, 0};
    fz_page_s *page = load_page_with_box(doc, number, what, box);
    if (!page)
        return false;
    zel_pixmap *pix = nullptr;
    zel_result rc = zel_page_get_custom_pixmap(page, &pix, box[0], box[1], box[2] - box[0],
                                               box[3] - box[1], o.zoom, o.rotation);
    bool ok = rc == 0;
    if (!ok)
        print_engine_error(what.c_str(), doc, rc);
    else
        *complete = report_incomplete(doc, what);
    if (ok) {
        *w = zel_pixmap_get_width(pix);
        *h = zel_pixmap_get_height(pix);
    }
    if (ok && o.pattern) {
        std::string name = output_name(o.pattern, number);
        bool not_regular = false;
        ok = ovdraw_write_png(name.c_str(), zel_pixmap_get_data(pix), *w, *h, &not_regular);
        if (!ok)
            fprintf(stderr, "ovdraw: %s: cannot write %s: %s\n", what.c_str(), name.c_str(),
                    not_regular ? "不是普通文件" : strerror(errno));
    }
    zel_drop_pixmap(doc, pix);
    zel_drop_page(page);
    return ok;
}

// Appends a character as UTF-8.
void put_utf8(std::string *out, int c)
{
    if (c < 0 || c > 0x10ffff)
        c = 0xfffd;
    if (c < 0x80) {
        *out += char(c);
    } else if (c < 0x800) {
        *out += char(0xc0 | (c >> 6));
        *out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        *out += char(0xe0 | (c >> 12));
        *out += char(0x80 | ((c >> 6) & 0x3f));
        *out += char(0x80 | (c & 0x3f));
    } else {
        *out += char(0xf0 | (c >> 18));
        *out += char(0x80 | ((c >> 12) & 0x3f));
        *out += char(0x80 | ((c >> 6) & 0x3f));
        *out += char(0x80 | (c & 0x3f));
    }
}

// Prints one page's text in the engine's reading order, a space or a line
// break where the engine puts one; false when it failed (reason on
// stderr).  *complete as for draw_page.
bool print_page_text(zel_document_s *doc, int number, int *w, int *h, bool *complete)
{
    std::string what = "page " + std::to_string(number);
    int32_t box[4] = {0, 0, 0, 0};
    fz_page_s *page = load_page_with_box(doc, number, what, box);
    if (!page)
        return false;
    zel_text_s *text = nullptr;
    zel_result rc = zel_page_load_text(page, &text);
    if (rc != 0) {
        print_engine_error(what.c_str(), doc, rc);
        zel_drop_page(page);
        return false;
    }
    *complete = report_incomplete(doc, what);
    *w = box[2] - box[0];
    *h = box[3] - box[1];
    std::string out;
    int count = zel_page_glyph_count(page, text);
    for (int i = 0; i < count; i++) {
        zel_glyph_s *glyph = zel_page_get_glyph(page, text, i);
        int c = 0;
        if (zel_page_get_glyph_info(page, glyph, &c, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
            continue;
        int brk = zel_page_get_glyph_break(page, glyph);
        if (brk == ZEL_GLYPH_LINE)
            out += '\n';
        else if (brk == ZEL_GLYPH_SPACE)
            out += ' ';
        put_utf8(&out, c);
    }
    if (!out.empty())
        printf("%s\n", out.c_str());
    zel_page_free_text(page, text);
    zel_drop_page(page);
    return true;
}

// Whether the file starts as a PDF does.  Only a regular file is read (a
// FIFO would hold the open); the conversion then says what else it is.
bool is_pdf_file(const char *file)
{
    char head[5] = {0};
    const int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    ssize_t n = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        n = pread(fd, head, sizeof head, 0);
    close(fd);
    return n == (ssize_t)sizeof head && !memcmp(head, "%PDF-", 5);
}

// -F: converts the file; the exit code.
int convert_file(const Options &o)
{
    double start = now_ms();
    zel_result rc;
    if (!strcmp(o.convert, "pdf"))
        rc = zel_document_convert(o.file, o.pattern, is_pdf_file(o.file) ? "pdf" : "ofd", "pdf",
                                  o.trim ? 1 : 0, o.pages ? o.pages : "*", o.resolution);
    else
        rc = zel_conver_to_ofd(o.file, o.pattern);
    if (rc != 0) {
        print_engine_error(o.file, nullptr, rc);
        return 1;
    }
    printf("converted: %s, %.1f ms\n", o.pattern, now_ms() - start);
    int code = 0;
    char *reason = nullptr;
    for (int n = 0, page; (page = zel_convert_get_incomplete_page(n, &reason)) > 0; n++) {
        fprintf(stderr, "ovdraw: page %d: incomplete: %s\n", page, reason ? reason : "");
        zel_free(reason);
        code = 2;
    }
    return code;
}

} // namespace

// OVDRAW_DRAWING_MS sets the drawing clock's limit in milliseconds: the
// benchmarks count the instructions of whole drawings under callgrind,
// which runs some fifty times slower than the processor and would
// otherwise have the 3 s clock cut a page that draws whole in 0.1 s.
void apply_drawing_time_limit()
{
    const char *text = getenv("OVDRAW_DRAWING_MS");
    if (!text || !*text)
        return;
    char *end = nullptr;
    const long long ms = strtoll(text, &end, 10);
    if (end && *end == 0 && ms > 0)
        zel_library_set_drawing_time_limit(ms);
}

int main(int argc, char **argv)
{
    apply_drawing_time_limit();
    Options o;
    if (!parse_options(argc, argv, &o)) {
        usage(stderr);
        return 1;
    }
    if (o.help) {
        usage(stdout);
        return 0;
    }
    if (o.verify)
        return ovdraw_verify(o.file, o.trust, o.online);
    if (o.convert) {
        zel_library_init(1, 0);
        int code = convert_file(o);
        zel_library_release();
        return code;
    }
    double start = now_ms();
    zel_library_init(1, 0);
    zel_document_s *doc = nullptr;
    zel_result rc = zel_open_document(o.file, &doc, 0);
    if (rc != 0) {
        print_engine_error(o.file, nullptr, rc);
        zel_library_release();
        return 1;
    }
    zel_set_show_params(doc, 1.0f, 0.0f);
    if (o.save_as) {
        rc = zel_saveas_document(doc, o.save_as);
        if (rc != 0) {
            print_engine_error(o.save_as, doc, rc);
            zel_close_document(doc);
            zel_library_release();
            return 1;
        }
    }
    std::vector<PageRange> pages;
    if (!parse_pages(o.pages, zel_count_pages(doc), &pages)) {
        fprintf(stderr, "ovdraw: -p: cannot read the page list \"%s\"\n", o.pages);
        zel_close_document(doc);
        zel_library_release();
        return 2;
    }
    const long count = zel_count_pages(doc);
    // Each page's text is read once and printed: the engine's cache of page
    // texts (for search and selection) would only hold a whole book's
    // glyphs in memory.
    if (o.text)
        zel_text_cache_set_budget(doc, 1);
    int failed = 0;
    long done = 0;
    for (const PageRange &range : pages) {
        // Past the last page every page fails alike: the first one missing
        // is reported, not each of a range that may run to billions.
        long last = range.last > count ? std::max(range.first, count + 1) : range.last;
        for (long p = range.first; p <= last; p++) {
            // The engine numbers pages as int: a number beyond is no page.
            int number = p < 1 ? 0 : p > 0x7fffffffL ? 0x7fffffff : (int)p;
            double t0 = now_ms();
            int w = 0, h = 0;
            bool complete = true;
            bool ok = o.text ? print_page_text(doc, number, &w, &h, &complete)
                             : draw_page(doc, number, o, &w, &h, &complete);
            double t = now_ms() - t0;
            if (ok)
                printf("page %d: %d x %d px, %.1f ms\n", number, w, h, t);
            else
                printf("page %d: failed, %.1f ms\n", number, t);
            failed += !ok || !complete;
            done++;
        }
    }
    zel_close_document(doc);
    zel_library_release();
    printf("pages: %ld, total: %.1f ms\n", done, now_ms() - start);
    return failed ? 2 : 0;
}
