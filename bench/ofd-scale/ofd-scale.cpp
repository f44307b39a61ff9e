// ofd-scale: the OFD reader on large generated packages.
//
//   ofd-scale [-s SIZES] [-o second|last] [-z] [-n RUNS] [-p PATHS] [-k] [-I] [-B LIBDIR]
//
// -z writes each package also with every entry deflated ("second/z",
// "last/z"), as most writers store them: opening inflates Document.xml.
// -k keeps the generated files (their folder is printed) for profiling.
// -I and -B add a table of open + page 1 in new processes (this program
// started again with posix_spawn, timing itself from before the library
// set-up to page 1 drawn), each size paired with the 1-page package run
// just before it, the median of RUNS pairs: -B LIBDIR runs every process
// also with the engine library of LIBDIR (an earlier build's OVDocFix.so,
// through LD_LIBRARY_PATH) alternating with this build's, as "before" and
// "after"; -I adds each one's instruction count under callgrind (whole
// process) and its ratio to the 1-page package's.
// Writes packages of SIZES pages (default 1,1000,10000,50000; 3 text and 3
// path objects on each A4 page, every page its own content file) into a
// temporary folder, each twice: with Document.xml the second entry, after
// OFD.xml, and with it the last, after every page (-o keeps one of the
// two); the 1-page yardstick has it second, and is deflated too for the
// deflated rows.  For each, in a process of its own, prints:
//   - open + page 1: open the package and render page 1 (96 pixels per
//     inch) in a fresh process, the median of RUNS, and the median ratio
//     of each such process to one on a 1-page package run just before it;
//   - last page: render the last page after that;
//   - all pages: render every page in order; the mean per page over the
//     first hundred and over the last tenth, and their ratio;
//   - the process's peak resident memory, and that peak less MuPDF's store
//     limit (what a full run holds beyond the cache).
// Then one page of PATHS (default 100,000) filled and stroked paths, written
// as OFD and as PDF with the same drawing: the engine rendering the OFD page
// against `mutool draw` rendering the PDF page, both at 96 pixels per inch,
// each in a process of its own (time from start to exit, best of RUNS, and
// peak memory), side by side.
#include "../benchpdf.h"
#include "zel.h"

#include "../benchzip.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using BenchZip::ZipWriter;

double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

const char *kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
const size_t kStoreLimit = 256u << 20; // the engine's default cache size

// ---- generated documents -------------------------------------------------------

std::string ofd_xml()
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD ") + kNs +
           " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>scale</ofd:DocID>"
           "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
}

std::string document_xml(int pages, const char *box)
{
    std::string list;
    list.reserve(size_t(pages) * 64);
    for (int i = 0; i < pages; i++)
        list += "<ofd:Page ID=\"" + std::to_string(100 + i) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) +
                "/Content.xml\"/>";
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document ") + kNs +
           "><ofd:CommonData><ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>" + box +
           "</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>"
           "</ofd:CommonData><ofd:Pages>" +
           list + "</ofd:Pages></ofd:Document>";
}

std::string document_res()
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res ") + kNs +
           " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"SimSun\" FamilyName=\"SimSun\"/>"
           "</ofd:Fonts></ofd:Res>";
}

// A statement page: three lines of text and three ruled boxes, told apart
// by the page number.
std::string statement_page(int n)
{
    const std::string num = std::to_string(n + 1);
    std::string units;
    for (int i = 0; i < 3; i++) {
        const std::string y = std::to_string(30 + i * 20);
        units += "<ofd:TextObject ID=\"" + std::to_string(10 + i) + "\" Boundary=\"20 " + y +
                 " 170 8\" Font=\"1\" Size=\"5\"><ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" "
                 "Y=\"5\">Account statement page " +
                 num + ", line " + std::to_string(i + 1) + ": 1,234.56</ofd:TextCode></ofd:TextObject>";
        units += "<ofd:PathObject ID=\"" + std::to_string(20 + i) + "\" Boundary=\"18 " +
                 std::to_string(28 + i * 20) + " 174 14\" LineWidth=\"0.35\" Fill=\"true\">"
                 "<ofd:FillColor Value=\"230 240 " +
                 std::to_string(200 + (n * 7 + i) % 56) +
                 "\"/><ofd:StrokeColor Value=\"40 60 120\"/><ofd:AbbreviatedData>M 1 1 L 173 1 L 173 13 "
                 "L 1 13 C</ofd:AbbreviatedData></ofd:PathObject>";
    }
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page ") + kNs +
           "><ofd:Content><ofd:Layer ID=\"2\" Type=\"Body\">" + units + "</ofd:Layer></ofd:Content></ofd:Page>";
}

// Where Document.xml lies among the package's entries: second, after
// OFD.xml, or last, after every page (as many writers put it, having
// listed the pages while writing them).
enum class Order { DocumentSecond, DocumentLast };

const char *order_name(Order order)
{
    return order == Order::DocumentLast ? "last" : "second";
}

bool write_statements(const std::string &path, int pages, Order order, bool deflated = false)
{
    ZipWriter zip(path);
    const auto add = [&](const std::string &name, const std::string &data) {
        if (deflated)
            zip.addDeflated(name, data);
        else
            zip.add(name, data);
    };
    add("OFD.xml", ofd_xml());
    if (order == Order::DocumentSecond)
        add("Doc_0/Document.xml", document_xml(pages, "0 0 210 297"));
    add("Doc_0/DocumentRes.xml", document_res());
    for (int i = 0; i < pages && zip.ok(); i++)
        add("Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", statement_page(i));
    if (order == Order::DocumentLast)
        add("Doc_0/Document.xml", document_xml(pages, "0 0 210 297"));
    return zip.finish();
}

// The many-paths drawing: a grid of small boxes on an A4 page, each filled
// with its own colour and stroked with a thin line, in millimetres from the
// top left.  Each path's Boundary is its grid cell, which holds the whole
// stroke (as writers that measure their strokes make it).
struct Cell {
    double x, y, w, h;
    int r, g, b;
};

std::vector<Cell> grid(int paths)
{
    const int cols = 250, rows = (paths + cols - 1) / cols;
    const double cw = 200.0 / cols, ch = 287.0 / rows;
    std::vector<Cell> cells;
    cells.reserve(paths);
    for (int i = 0; i < paths; i++) {
        const int c = i % cols, r = i / cols;
        cells.push_back({5 + c * cw, 5 + r * ch, cw, ch, (c * 3) % 256, (r * 5) % 256, (i * 11) % 256});
    }
    return cells;
}

// Line width and the path's distance from its cell's edge, in millimetres;
// both formats stroke with OFD's default miter limit.
const double kLine = 0.05, kInset = 0.12, kMiter = 3.528;

std::string fmt(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

bool write_paths_ofd(const std::string &path, const std::vector<Cell> &cells)
{
    std::string units;
    units.reserve(cells.size() * 230);
    int id = 10;
    for (const Cell &c : cells) {
        units += "<ofd:PathObject ID=\"" + std::to_string(id++) + "\" Boundary=\"" + fmt(c.x) + " " + fmt(c.y) +
                 " " + fmt(c.w) + " " + fmt(c.h) + "\" LineWidth=\"" + fmt(kLine) +
                 "\" Fill=\"true\"><ofd:FillColor Value=\"" + std::to_string(c.r) + " " + std::to_string(c.g) +
                 " " + std::to_string(c.b) + "\"/><ofd:AbbreviatedData>M " + fmt(kInset) + " " + fmt(kInset) +
                 " L " + fmt(c.w - kInset) + " " + fmt(kInset) + " L " + fmt(c.w - kInset) + " " +
                 fmt(c.h - kInset) + " L " + fmt(kInset) + " " + fmt(c.h - kInset) +
                 " C</ofd:AbbreviatedData></ofd:PathObject>";
    }
    ZipWriter zip(path);
    zip.add("OFD.xml", ofd_xml());
    std::string doc = document_xml(1, "0 0 210 297");
    doc.replace(doc.find("<ofd:MaxUnitID>99<"), 18, "<ofd:MaxUnitID>" + std::to_string(id) + "<");
    zip.add("Doc_0/Document.xml", doc);
    zip.add("Doc_0/DocumentRes.xml", document_res());
    zip.add("Doc_0/Pages/Page_0/Content.xml",
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page ") + kNs +
                "><ofd:Content><ofd:Layer ID=\"2\" Type=\"Body\">" + units + "</ofd:Layer></ofd:Content></ofd:Page>");
    return zip.finish();
}

// The same drawing as a PDF page: millimetres to points, y up.
bool write_paths_pdf(const std::string &path, const std::vector<Cell> &cells)
{
    const double k = 72.0 / 25.4, height = 297 * k;
    std::string content;
    content.reserve(cells.size() * 90);
    content += "0 0 0 RG " + fmt(kLine * k) + " w " + fmt(kMiter) + " M\n";
    for (const Cell &c : cells) {
        const double x0 = (c.x + kInset) * k, x1 = (c.x + c.w - kInset) * k;
        const double y0 = height - (c.y + kInset) * k, y1 = height - (c.y + c.h - kInset) * k;
        content += fmt(c.r / 255.0) + " " + fmt(c.g / 255.0) + " " + fmt(c.b / 255.0) + " rg " + fmt(x0) + " " +
                   fmt(y0) + " m " + fmt(x1) + " " + fmt(y0) + " l " + fmt(x1) + " " + fmt(y1) + " l " + fmt(x0) +
                   " " + fmt(y1) + " l h B\n";
    }
    const std::string pdf = benchOnePagePdf(fmt(210 * k), fmt(height), content);
    FILE *f = fopen(path.c_str(), "wb");
    const bool ok = f && fwrite(pdf.data(), 1, pdf.size(), f) == pdf.size();
    return f && fclose(f) == 0 && ok;
}

// ---- measuring -------------------------------------------------------------

bool render_page(zel_document_s *doc, int n, bool *incomplete = nullptr)
{
    int32_t box[4];
    if (zel_document_get_page_box(doc, n, 0, box) != 0)
        return false;
    fz_page_s *page = zel_load_page(doc, n);
    zel_pixmap *pix = nullptr;
    const bool ok = page && zel_page_get_custom_pixmap(page, &pix, box[0], box[1], box[2] - box[0],
                                                       box[3] - box[1], 1.0f, 0.0f) == 0;
    zel_drop_pixmap(doc, pix);
    zel_drop_page(page);
    if (incomplete) {
        char *why = nullptr;
        *incomplete = zel_document_get_incomplete_page(doc, &why) != 0;
        zel_free(why);
    }
    return ok;
}

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What one child process reports back.
struct Scale {
    double open_first = 0, last = 0, first_hundred = 0, last_tenth = 0;
    long rss_kib = 0;
    int pages = 0;
    bool ok = false;
};

// In the child: open and page 1, and unless `first_only`, the last page,
// then every page.
Scale measure_scale(const std::string &path, bool first_only)
{
    Scale s;
    zel_library_init(1, 0);
    const double t0 = now_ms();
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.c_str(), &doc, 0) != 0)
        return s;
    zel_set_show_params(doc, 1.0f, 0.0f);
    s.pages = zel_count_pages(doc);
    s.ok = s.pages > 0 && render_page(doc, 1);
    s.open_first = now_ms() - t0;
    if (first_only) {
        zel_close_document(doc);
        zel_library_release();
        return s;
    }
    double t = now_ms();
    s.ok = s.ok && render_page(doc, s.pages);
    s.last = now_ms() - t;
    std::vector<double> times;
    times.reserve(s.pages);
    for (int n = 1; n <= s.pages && s.ok; n++) {
        t = now_ms();
        s.ok = render_page(doc, n);
        times.push_back(now_ms() - t);
    }
    if (s.ok) {
        const size_t hundred = std::min<size_t>(100, times.size());
        const size_t tenth = std::max<size_t>(1, times.size() / 10);
        for (size_t i = 0; i < hundred; i++)
            s.first_hundred += times[i] / hundred;
        for (size_t i = times.size() - tenth; i < times.size(); i++)
            s.last_tenth += times[i] / tenth;
    }
    zel_close_document(doc);
    s.rss_kib = peak_rss_kib();
    zel_library_release();
    return s;
}

// Runs `work` in a child process, which writes its result into a pipe;
// false when the child fails.
template <typename T, typename F> bool in_child(F work, T *out, double *wall_ms = nullptr, long *rss_kib = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    fflush(stdout);
    // What this process freed (the packages it wrote) goes back to the
    // system first: a child reusing it would pay a copy for every page it
    // writes, which a process opening a document does not.
    malloc_trim(0);
    const double t0 = now_ms();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(fds[0]);
        T result = work();
        const bool written = ::write(fds[1], &result, sizeof result) == ssize_t(sizeof result);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    const bool got = read(fds[0], out, sizeof *out) == ssize_t(sizeof *out);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (wall_ms)
        *wall_ms = now_ms() - t0;
    if (rss_kib)
        *rss_kib = usage.ru_maxrss;
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The engine on the many-paths page: open and render page 1.
struct PathsRun {
    double render_ms = 0;
    bool ok = false, incomplete = false;
};

PathsRun engine_paths(const std::string &path)
{
    PathsRun r;
    zel_library_init(1, 0);
    const double t0 = now_ms();
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.c_str(), &doc, 0) == 0) {
        zel_set_show_params(doc, 1.0f, 0.0f);
        r.ok = render_page(doc, 1, &r.incomplete);
        zel_close_document(doc);
    }
    r.render_ms = now_ms() - t0;
    zel_library_release();
    return r;
}

// `mutool draw` on the PDF page: time from start to exit, and peak memory.
bool mutool_paths(const std::string &pdf, double *wall_ms, long *rss_kib, double *page_ms)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    fflush(stdout);
    const double t0 = now_ms();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        dup2(fds[1], 2);
        dup2(fds[1], 1);
        close(fds[0]);
        execlp("mutool", "mutool", "draw", "-s", "t", "-r", "96", pdf.c_str(), "1", (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    *wall_ms = now_ms() - t0;
    *rss_kib = usage.ru_maxrss;
    // "page file.pdf 1 123ms" (the draw alone).
    *page_ms = 0;
    const size_t at = out.find("ms");
    if (at != std::string::npos) {
        size_t start = at;
        while (start > 0 && (isdigit((unsigned char)out[start - 1]) || out[start - 1] == '.'))
            start--;
        *page_ms = atof(out.c_str() + start);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- new processes ---------------------------------------------------------

// Runs argv (argv[0] a path) in a new process with LD_LIBRARY_PATH set to
// libdir when it is not empty; its standard output (and with `err`, its
// standard error) collected; false unless it exits with 0.
bool run_process(const std::vector<std::string> &args, const std::string &libdir, std::string *out, bool err)
{
    std::vector<std::string> env_strings;
    for (char **e = environ; *e; e++)
        if (strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0)
            env_strings.push_back(*e);
    if (!libdir.empty())
        env_strings.push_back("LD_LIBRARY_PATH=" + libdir);
    std::vector<char *> envp, argv;
    for (std::string &e : env_strings)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> a = args;
    for (std::string &x : a)
        argv.push_back(&x[0]);
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], err ? 2 : 1);
    if (err)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out->append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string self_path()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// Open + page 1 of `file` in a new process: its own time in ms, or -1.
double fresh_open_first(const std::string &file, const std::string &libdir)
{
    std::string out;
    if (!run_process({self_path(), "--open-first", file}, libdir, &out, false))
        return -1;
    return atof(out.c_str());
}

// The instructions of that process under callgrind, or 0.
double fresh_instructions(const std::string &file, const std::string &libdir)
{
    std::string err;
    if (!run_process({"/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", self_path(),
                      "--open-first", file},
                     libdir, &err, true))
        return 0;
    const size_t at = err.find("Collected : ");
    return at == std::string::npos ? 0 : atof(err.c_str() + at + 12);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One row of the new-process table for the package of `pages` pages.
std::string fresh_row(const std::string &one, const std::string &path, int pages, const char *order, int runs,
                      const std::string &before, bool instructions)
{
    std::vector<double> ms[2], ratios[2];
    for (int r = 0; r < runs; r++)
        for (int side = before.empty() ? 1 : 0; side < 2; side++) {
            const std::string lib = side == 0 ? before : std::string();
            const double yard = fresh_open_first(one, lib), t = fresh_open_first(path, lib);
            if (yard > 0 && t > 0) {
                ms[side].push_back(t);
                ratios[side].push_back(t / yard);
            }
        }
    double ir[2] = {0, 0}, ir_ratio[2] = {0, 0};
    for (int side = before.empty() ? 1 : 0; side < 2 && instructions; side++) {
        const std::string lib = side == 0 ? before : std::string();
        const double yard = fresh_instructions(one, lib);
        ir[side] = fresh_instructions(path, lib);
        ir_ratio[side] = yard > 0 ? ir[side] / yard : 0;
    }
    char row[256];
    snprintf(row, sizeof row, "%8d %8s %10.1f %7.2fx %10.1f %7.2fx %12.0f %7.2fx %12.0f %7.2fx", pages, order,
             median(ms[0]), median(ratios[0]), median(ms[1]), median(ratios[1]), ir[0], ir_ratio[0], ir[1],
             ir_ratio[1]);
    return row;
}

std::vector<int> parse_sizes(const char *text)
{
    std::vector<int> sizes;
    for (const char *p = text; *p;) {
        char *end = nullptr;
        const long v = strtol(p, &end, 10);
        if (end == p)
            break;
        if (v > 0 && v <= 1000000)
            sizes.push_back(int(v));
        p = *end == ',' ? end + 1 : end;
    }
    return sizes;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && !strcmp(argv[1], "--open-first")) {
        const Scale s = measure_scale(argv[2], true);
        printf("%.3f\n", s.open_first);
        return s.ok ? 0 : 1;
    }
    std::vector<int> sizes = {1, 1000, 10000, 50000};
    std::vector<Order> orders = {Order::DocumentSecond, Order::DocumentLast};
    int runs = 9, paths = 100000;
    bool keep = false, instructions = false, deflated = false;
    std::string before;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-s") && i + 1 < argc)
            sizes = parse_sizes(argv[++i]);
        else if (!strcmp(argv[i], "-n") && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "-o") && i + 1 < argc && !strcmp(argv[i + 1], "second") && ++i)
            orders = {Order::DocumentSecond};
        else if (!strcmp(argv[i], "-o") && i + 1 < argc && !strcmp(argv[i + 1], "last") && ++i)
            orders = {Order::DocumentLast};
        else if (!strcmp(argv[i], "-p") && i + 1 < argc)
            paths = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "-z"))
            deflated = true;
        else if (!strcmp(argv[i], "-k"))
            keep = true;
        else if (!strcmp(argv[i], "-I"))
            instructions = true;
        else if (!strcmp(argv[i], "-B") && i + 1 < argc)
            before = argv[++i];
        else {
            fprintf(stderr,
                    "usage: ofd-scale [-s SIZES] [-o second|last] [-z] [-n RUNS] [-p PATHS] [-k] [-I] [-B LIBDIR]\n");
            return 2;
        }
    }
    char dir[] = "/tmp/ofd-scale-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    bool ok = true;

    printf("%8s %8s %12s %8s %10s %12s %12s %7s %9s %13s\n", "pages", "Doc.xml", "open+p1 ms", "x 1 pg",
           "last ms", "first 100", "last tenth", "ratio", "peak MB", "MB over store");
    // The 1-page package is the yardstick of open + page 1: a fresh process
    // on it runs right before each fresh process on the size measured, and
    // the median of those pairs' ratios is printed, so that the machine's
    // load moves both sides of a ratio alike.
    // A deflated package is measured against a deflated yardstick: its
    // open inflates what a stored one reads as it is.
    const std::string ones[2] = {std::string(dir) + "/statements-yardstick.ofd",
                                 std::string(dir) + "/statements-yardstick-deflated.ofd"};
    for (bool packed : {false, true})
        if ((packed ? deflated : true) && !write_statements(ones[packed], 1, Order::DocumentSecond, packed)) {
            printf("cannot write the 1-page package%s\n", packed ? " (deflated)" : "");
            ok = false;
        }
    std::vector<std::string> fresh_rows;
    std::vector<bool> packings = {false};
    if (deflated)
        packings.push_back(true);
    for (int pages : sizes)
        for (Order order : orders)
            for (bool packed : packings) {
                const std::string name = std::string(order_name(order)) + (packed ? "/z" : "");
                const std::string &one = ones[packed];
                const std::string path = std::string(dir) + "/statements-" + std::to_string(pages) + "-" +
                                         order_name(order) + (packed ? "-deflated" : "") + ".ofd";
                if (!write_statements(path, pages, order, packed)) {
                    printf("%8d %8s cannot write the package\n", pages, name.c_str());
                    ok = false;
                    continue;
                }
                Scale s;
                bool ran = in_child([&] { return measure_scale(path, false); }, &s) && s.ok && s.pages == pages;
                // Open + page 1 is a few milliseconds: the median of RUNS fresh
                // processes, each paired with one on the 1-page package.
                std::vector<double> firsts, ratios;
                for (int r = 0; r < runs && ran; r++) {
                    Scale yard, again;
                    ran = in_child([&] { return measure_scale(one, true); }, &yard) && yard.ok &&
                          in_child([&] { return measure_scale(path, true); }, &again) && again.ok;
                    firsts.push_back(again.open_first);
                    ratios.push_back(again.open_first / std::max(1e-6, yard.open_first));
                }
                if (ran && (instructions || !before.empty()))
                    fresh_rows.push_back(fresh_row(one, path, pages, name.c_str(), runs, before, instructions));
                if (!keep)
                    remove(path.c_str());
                if (!ran) {
                    printf("%8d %8s FAILED\n", pages, name.c_str());
                    ok = false;
                    continue;
                }
                s.open_first = median(firsts);
                const double mb = s.rss_kib / 1024.0;
                printf("%8d %8s %12.1f %8s %10.2f %12.3f %12.3f %7.2f %9.1f %13.1f\n", pages, name.c_str(),
                       s.open_first, (fmt(median(ratios)).substr(0, 5) + "x").c_str(), s.last, s.first_hundred,
                       s.last_tenth, s.first_hundred > 0 ? s.last_tenth / s.first_hundred : 0.0, mb,
                       mb - kStoreLimit / 1048576.0);
            }
    if (!keep)
        for (const std::string &one : ones)
            remove(one.c_str());
    printf("(per-page times in ms; \"x 1 pg\": against the 1-page package, deflated for the /z rows; "
           "the store limit is %zu MB)\n\n", kStoreLimit >> 20);
    if (!fresh_rows.empty()) {
        double load[3] = {0, 0, 0};
        getloadavg(load, 3);
        printf("open + page 1 in new processes, x the 1-page package run before each, median of %d pairs; "
               "load average %.2f %.2f %.2f\n",
               runs, load[0], load[1], load[2]);
        printf("%8s %8s %10s %8s %10s %8s %12s %8s %12s %8s\n", "pages", "Doc.xml", "before ms", "x 1 pg",
               "after ms", "x 1 pg", "before Ir", "x 1 pg", "after Ir", "x 1 pg");
        for (const std::string &row : fresh_rows)
            printf("%s\n", row.c_str());
        printf("(before: the engine library of %s; Ir: instructions of the whole process)\n\n",
               before.empty() ? "(none given)" : before.c_str());
    }

    const std::vector<Cell> cells = grid(paths);
    const std::string ofd = std::string(dir) + "/paths.ofd", pdf = std::string(dir) + "/paths.pdf";
    if (!write_paths_ofd(ofd, cells) || !write_paths_pdf(pdf, cells)) {
        printf("cannot write the %d-path page\n", paths);
        ok = false;
    } else {
        double best_engine = 1e30, best_mutool = 1e30, mutool_page = 1e30;
        long engine_rss = 0, mutool_rss = 0;
        bool incomplete = false, have_mutool = true;
        for (int r = 0; r < runs; r++) {
            PathsRun run;
            double wall = 0;
            long rss = 0;
            if (!in_child([&] { return engine_paths(ofd); }, &run, &wall, &rss) || !run.ok) {
                ok = false;
                break;
            }
            incomplete = incomplete || run.incomplete;
            best_engine = std::min(best_engine, wall);
            engine_rss = std::max(engine_rss, rss);
            double page = 0;
            if (have_mutool && mutool_paths(pdf, &wall, &rss, &page)) {
                best_mutool = std::min(best_mutool, wall);
                mutool_page = std::min(mutool_page, page);
                mutool_rss = std::max(mutool_rss, rss);
            } else {
                have_mutool = false;
            }
        }
        printf("%d paths on one page, open + render at 96 dpi, whole process, best of %d:\n", paths, runs);
        if (best_engine < 1e30)
            printf("  engine (OFD)       %8.1f ms %8.1f MB%s\n", best_engine, engine_rss / 1024.0,
                   incomplete ? "  (page cut short by a budget)" : "");
        else
            printf("  engine (OFD)       FAILED\n");
        if (have_mutool && best_mutool < 1e30) {
            printf("  mutool draw (PDF)  %8.1f ms %8.1f MB  (its own page time %.1f ms)\n", best_mutool,
                   mutool_rss / 1024.0, mutool_page);
            if (best_engine < 1e30)
                printf("  engine / mutool    %8.2fx %8.2fx\n", best_engine / best_mutool,
                       double(engine_rss) / std::max(1L, mutool_rss));
        } else {
            printf("  mutool draw (PDF)  not run: mutool is not installed\n");
        }
    }
    if (keep) {
        printf("generated files kept in %s\n", dir);
    } else {
        remove(ofd.c_str());
        remove(pdf.c_str());
        rmdir(dir);
    }
    return ok ? 0 : 1;
}
