// ofd-insert: inserting the pages of a small package that shares much
// between its pages, and drawing an inserted page; time, peak memory and
// what the saved document became.
//
//   ofd-insert [-n RUNS] [-p PAGES | -t TEMPLATES] ENGINE.so [ENGINE.so ...]
//
// The generated package (about 16 KB) has PAGES pages (default 1,000) that
// name one content file, which lists one page resource file holding a
// composite unit of 1,500 paths (about 300 KB) drawn twice on the page.
// With -t, it has instead one page that uses TEMPLATES templates, all of
// which name the page's own content file.
// For each engine library given (for example a build before and after a
// change), each step runs in a child process that loads the library, so
// that its peak resident memory is its own:
//   insert  open a one-page document, insert every page at 2, save as a
//           new file
//   source  open the package itself and draw its page 1 at zoom 1
//   drawn   open the saved document and draw its page 2 at zoom 1
// The best time of RUNS runs (default 3) and the largest peak memory are
// printed, with the saved file's size and the bytes its entries unpack to.
// Then, for each engine, the insert step with PDF files: a generated PDF
// of 1,000 and one of 65,536 pages (the most one insertion takes), every
// page an object of its own, inserted at 2 into a one-page PDF and saved;
// the time per page inserted of each and their ratio, which stays near 1
// when the pages go in at a cost proportional to their number.
#include "../benchzip.h"
#include "zel.h"

#include <zlib.h>

#include <dlfcn.h>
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

double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A ZIP of deflated entries at `path`.
bool write_zip(const std::string &path, const std::vector<std::pair<std::string, std::string>> &files)
{
    BenchZip::ZipWriter zip(path);
    for (const auto &f : files)
        zip.addDeflated(f.first, f.second);
    return zip.finish();
}

// Bytes the entries of a ZIP of ours (or the engine's) unpack to, from its
// central directory.
uint64_t unpacked_size(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    std::string bytes;
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    fclose(f);
    auto u16 = [&](size_t at) { return uint32_t((unsigned char)bytes[at]) | uint32_t((unsigned char)bytes[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos)
        return 0;
    uint64_t total = 0;
    size_t at = u32(end + 16);
    for (uint32_t i = 0, count = u16(end + 10); i < count && at + 46 <= bytes.size(); i++) {
        total += u32(at + 24);
        at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
    }
    return total;
}

const char *kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

std::string ofd_xml()
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD ") + kNs +
           " DocType=\"OFD\" Version=\"1.0\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>bench</ofd:DocID>"
           "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
}

std::string document_xml(int pages, const std::string &loc)
{
    std::string list;
    for (int i = 0; i < pages; i++)
        list += "<ofd:Page ID=\"" + std::to_string(1000 + i) + "\" BaseLoc=\"" +
                (loc.empty() ? "Pages/Page_" + std::to_string(i) + "/Content.xml" : loc) + "\"/>";
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document ") + kNs +
           "><ofd:CommonData><ofd:MaxUnitID>9999</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>"
           "0 0 210 297</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>" +
           list + "</ofd:Pages></ofd:Document>";
}

std::string page_xml(const std::string &head, const std::string &units)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page ") + kNs + ">" + head +
           "<ofd:Content><ofd:Layer ID=\"2\" Type=\"Body\">" + units + "</ofd:Layer></ofd:Content></ofd:Page>";
}

// The package whose pages share their content and its resource file.
bool write_sharing_source(const std::string &path, int pages)
{
    std::string paths;
    for (int i = 0; i < 1500; i++)
        paths += "<ofd:PathObject ID=\"" + std::to_string(100 + i) + "\" Boundary=\"" +
                 std::to_string(i % 50 * 3) + " " + std::to_string(i / 50 * 3) +
                 " 3 3\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"200 0 " +
                 std::to_string(i % 256) + "\"/><ofd:AbbreviatedData>M 0 0 L 3 0 L 3 3 C"
                 "</ofd:AbbreviatedData></ofd:PathObject>";
    const std::string res = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res ") + kNs +
                            " BaseLoc=\"Res\"><ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"20\" "
                            "Width=\"150\" Height=\"90\"><ofd:Content><ofd:Layer ID=\"99\">" +
                            paths + "</ofd:Layer></ofd:Content></ofd:CompositeGraphicUnit>"
                                    "</ofd:CompositeGraphicUnits></ofd:Res>";
    const std::string units = "<ofd:CompositeObject ID=\"3\" Boundary=\"10 10 150 90\" ResourceID=\"20\"/>"
                              "<ofd:CompositeObject ID=\"4\" Boundary=\"10 150 150 90\" ResourceID=\"20\"/>";
    return write_zip(path, {{"OFD.xml", ofd_xml()},
                {"Doc_0/Document.xml", document_xml(pages, "Pages/Shared.xml")},
                {"Doc_0/Pages/Res.xml", res},
                {"Doc_0/Pages/Shared.xml", page_xml("<ofd:PageRes>Res.xml</ofd:PageRes>", units)}});
}

// One page that uses `templates` templates, all naming its content file.
bool write_template_source(const std::string &path, int templates)
{
    std::string declared, used;
    for (int k = 0; k < templates; k++) {
        const std::string id = std::to_string(2000 + k);
        declared += "<ofd:TemplatePage ID=\"" + id + "\" BaseLoc=\"Pages/Page_0/Content.xml\"/>";
        used += "<ofd:Template TemplateID=\"" + id + "\"/>";
    }
    std::string document = document_xml(1, "");
    document.insert(document.find("</ofd:CommonData>"), declared);
    const std::string unit = "<ofd:PathObject ID=\"3\" Boundary=\"10 10 50 50\" Fill=\"true\" Stroke=\"false\">"
                             "<ofd:FillColor Value=\"200 0 0\"/><ofd:AbbreviatedData>M 0 0 L 50 0 L 50 50 C"
                             "</ofd:AbbreviatedData></ofd:PathObject>";
    return write_zip(path, {{"OFD.xml", ofd_xml()},
                {"Doc_0/Document.xml", document},
                {"Doc_0/Pages/Page_0/Content.xml", page_xml(used, unit)}});
}

bool write_one_page_target(const std::string &path)
{
    const std::string fill = "<ofd:PathObject ID=\"3\" Boundary=\"0 0 210 297\" Fill=\"true\" Stroke=\"false\">"
                             "<ofd:FillColor Value=\"0 200 0\"/><ofd:AbbreviatedData>M 0 0 L 210 0 L 210 297 "
                             "L 0 297 C</ofd:AbbreviatedData></ofd:PathObject>";
    return write_zip(path, {{"OFD.xml", ofd_xml()},
                {"Doc_0/Document.xml", document_xml(1, "")},
                {"Doc_0/Pages/Page_0/Content.xml", page_xml("", fill)}});
}

// A PDF of `pages` pages, one flat page tree, every page its own object
// with one shared content stream (a filled square).
bool write_pdf(const std::string &path, int pages)
{
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    auto object = [&](const std::string &body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    kids.reserve(size_t(pages) * 10);
    for (int i = 0; i < pages; i++)
        kids += std::to_string(4 + i) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    const std::string content = "0.2 0.6 0.2 rg 50 50 200 200 re f\n";
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    for (int i = 0; i < pages; i++)
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> /Contents 3 0 R >>");
    const size_t xref = pdf.size();
    char entry[32];
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t at : offsets) {
        snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(pdf.data(), 1, pdf.size(), f) == pdf.size();
    return fclose(f) == 0 && ok;
}

struct Engine {
    decltype(&zel_library_init) init;
    decltype(&zel_open_document) open;
    decltype(&zel_close_document) close;
    decltype(&zel_insert_page_from_file) insert;
    decltype(&zel_saveas_document) save_as;
    decltype(&zel_load_page) load_page;
    decltype(&zel_drop_page) drop_page;
    decltype(&zel_page_get_custom_pixmap) pixmap;
    decltype(&zel_drop_pixmap) drop_pixmap;
    decltype(&zel_get_error_msg) error_msg;
};

template <typename F> bool find(void *lib, const char *name, F &out)
{
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

bool load_engine(const char *path, Engine *e)
{
    void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "ofd-insert: %s\n", dlerror());
        return false;
    }
    return find(lib, "zel_library_init", e->init) && find(lib, "zel_open_document", e->open) &&
           find(lib, "zel_close_document", e->close) && find(lib, "zel_insert_page_from_file", e->insert) &&
           find(lib, "zel_saveas_document", e->save_as) && find(lib, "zel_load_page", e->load_page) &&
           find(lib, "zel_drop_page", e->drop_page) && find(lib, "zel_page_get_custom_pixmap", e->pixmap) &&
           find(lib, "zel_drop_pixmap", e->drop_pixmap) && find(lib, "zel_get_error_msg", e->error_msg);
}

struct Paths {
    std::string source, target, saved;
};

// One step in this (child) process; 0 on success.
int run_step(const Engine &e, const std::string &step, const Paths &p)
{
    e.init(1, 0);
    zel_document_s *doc = nullptr;
    if (step == "insert") {
        if (e.open(p.target.c_str(), &doc, 0) != ZEL_OK)
            return 1;
        zel_result rc = e.insert(doc, p.source.c_str(), "*", 2);
        if (rc == ZEL_OK)
            rc = e.save_as(doc, p.saved.c_str());
        if (rc != ZEL_OK) {
            char *why = e.error_msg(doc, rc);
            fprintf(stderr, "ofd-insert: %s\n", why ? why : "failed");
            return 1;
        }
        e.close(doc);
        return 0;
    }
    const std::string &file = step == "source" ? p.source : p.saved;
    if (e.open(file.c_str(), &doc, 0) != ZEL_OK)
        return 1;
    fz_page_s *page = e.load_page(doc, step == "source" ? 1 : 2);
    zel_pixmap *pix = nullptr;
    const bool ok = page && e.pixmap(page, &pix, 0, 0, 794, 1123, 1, 0) == ZEL_OK;
    if (pix)
        e.drop_pixmap(doc, pix);
    e.drop_page(page);
    e.close(doc);
    return ok ? 0 : 1;
}

struct Figure {
    double best_ms = 0;
    double best_cpu_ms = 0; // user and system time of the process
    long peak_kib = 0;
    bool ok = true;
};

Figure measure(const char *engine, const std::string &step, const Paths &p, int runs)
{
    Figure f;
    for (int r = 0; r < runs && f.ok; r++) {
        const double t0 = now_ms();
        pid_t pid = fork();
        if (pid == 0) {
            Engine e;
            _exit(load_engine(engine, &e) ? run_step(e, step, p) : 2);
        }
        int status = 0;
        rusage use{};
        if (pid < 0 || wait4(pid, &status, 0, &use) != pid) {
            f.ok = false;
            break;
        }
        const double ms = now_ms() - t0;
        f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        const double cpu = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
                           (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
        f.best_ms = r == 0 ? ms : std::min(f.best_ms, ms);
        f.best_cpu_ms = r == 0 ? cpu : std::min(f.best_cpu_ms, cpu);
        f.peak_kib = std::max(f.peak_kib, use.ru_maxrss);
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 3, pages = 1000, templates = 0, opt;
    while ((opt = getopt(argc, argv, "n:p:t:")) != -1) {
        if (opt == 'n')
            runs = std::max(1, atoi(optarg));
        else if (opt == 'p')
            pages = std::max(1, atoi(optarg));
        else if (opt == 't')
            templates = std::max(1, atoi(optarg));
        else
            return 1;
    }
    if (optind >= argc) {
        fprintf(stderr, "usage: ofd-insert [-n RUNS] [-p PAGES | -t TEMPLATES] ENGINE.so [ENGINE.so ...]\n");
        return 1;
    }
    char dir[] = "/tmp/ofd-insert-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    Paths p{std::string(dir) + "/source.ofd", std::string(dir) + "/target.ofd", std::string(dir) + "/saved.ofd"};
    if (templates)
        pages = 1;
    if (!(templates ? write_template_source(p.source, templates) : write_sharing_source(p.source, pages)) ||
        !write_one_page_target(p.target))
        return 1;
    struct stat st {};
    stat(p.source.c_str(), &st);
    printf("source: %d pages, %d templates, %lld bytes, %llu bytes unpacked\n", pages, templates,
           (long long)st.st_size, (unsigned long long)unpacked_size(p.source));
    printf("%-8s %-44s %10s %10s\n", "step", "engine", "best ms", "peak MB");
    int failed = 0;
    for (int i = optind; i < argc; i++) {
        for (const char *step : {"insert", "source", "drawn"}) {
            const Figure f = measure(argv[i], step, p, runs);
            failed += !f.ok;
            printf("%-8s %-44s %10.0f %10.1f%s\n", step, argv[i], f.best_ms, f.peak_kib / 1024.0,
                   f.ok ? "" : "  (failed)");
            if (!strcmp(step, "insert")) {
                stat(p.saved.c_str(), &st);
                printf("         saved: %lld bytes, %llu bytes unpacked\n", (long long)st.st_size,
                       (unsigned long long)unpacked_size(p.saved));
            }
        }
        unlink(p.saved.c_str());
    }

    // PDF pages, each an object of its own: 65,536 against 1,000, each
    // less the run of one page (the process, the library, the files).
    const int pdfPages[3] = {1, 1000, 65536};
    Paths pdf[3];
    for (int k = 0; k < 3; k++) {
        pdf[k] = {std::string(dir) + "/source-" + std::to_string(pdfPages[k]) + ".pdf", std::string(dir) + "/target.pdf",
                  std::string(dir) + "/saved.pdf"};
        if (!write_pdf(pdf[k].source, pdfPages[k]) || !write_pdf(pdf[k].target, 1))
            return 1;
    }
    printf("\nPDF pages inserted at 2 into a one-page PDF and saved, best of %d; per page: the time over\n"
           "that of one page, per page more\n", runs);
    printf("%-8s %-44s %10s %10s %14s\n", "pages", "engine", "best ms", "CPU ms", "CPU us/page");
    for (int i = optind; i < argc; i++) {
        double cpu[3] = {0, 0, 0}, perPage[3] = {0, 0, 0};
        for (int k = 0; k < 3; k++) {
            const Figure f = measure(argv[i], "insert", pdf[k], runs);
            failed += !f.ok;
            cpu[k] = f.best_cpu_ms;
            if (k > 0)
                perPage[k] = (cpu[k] - cpu[0]) * 1000.0 / (pdfPages[k] - 1);
            char each[32] = "-";
            if (k > 0)
                snprintf(each, sizeof each, "%.1f", perPage[k]);
            printf("%-8d %-44s %10.0f %10.0f %14s%s\n", pdfPages[k], argv[i], f.best_ms, f.best_cpu_ms, each,
                   f.ok ? "" : "  (failed)");
        }
        printf("%-8s %-44s %10s %10s %13.2fx  (about 1 when the cost is proportional)\n", "65,536",
               "per page, against 1,000", "", "", perPage[1] > 0 ? perPage[2] / perPage[1] : 0.0);
        unlink(pdf[0].saved.c_str());
    }
    for (const Paths &q : pdf)
        unlink(q.source.c_str());
    unlink(pdf[0].target.c_str());
    unlink(p.source.c_str());
    unlink(p.target.c_str());
    rmdir(dir);
    return failed ? 2 : 0;
}
