// ofd-convert: how fast the engine converts OFD documents to PDF, how large
// the PDF is and how much of its text can be extracted.
//
//   ofd-convert [-n RUNS] [-c CONVERTER] [SAMPLES_FOLDER]
//
// For every OFD file of the folder (default $MIRVEX_SAMPLES): the time of
// one conversion in a new process, as a user's conversion runs ("cold":
// CONVERTER, default the build's bin/ovdraw, started with posix_spawn as
// `ovdraw -F pdf -o OUT FILE`: loading the program and its libraries,
// library set-up, fonts found and parsed for the first time), beside the
// time of one conversion in a fork of this process (what "cold" measured
// before: no program loaded, and caches this process warmed inherited),
// the median of RUNS conversions (default
// 10) in this process after one run that warms the caches ("warm"), the
// size of the PDF, how many shadings, pictures and masks of pictures it
// holds, and the
// characters that MuPDF extracts from it.  The samples with a time to reach
// print it under their row.  Figures
// published for other converters (one run each, machine not stated; so
// indicative only) are printed beside the samples they were taken on.
// Then two generated documents of 40 pages, a seal picture stamped on the
// first page only and on every page: the time per page of each (the PDF
// holds the picture once, so a page costs about the same) and their ratio.
#include "zel.h"

#include "../benchzip.h"

#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

struct Published {
    const char *sample;
    const char *figures;
};

// OFD to PDF times published for two other converters.
const Published kPublished[] = {
    {"ofdrw__ano.ofd", "easyofd-rust 76 ms, zc310/ofd 254 ms"},
    {"ofdrw__999.ofd", "easyofd-rust 156 ms, zc310/ofd 287 ms"},
};
// Whole-process times to reach (cold), in milliseconds.
const Published kTargets[] = {
    {"ofdrw__ano.ofd", "70"},
    {"ofdrw__999.ofd", "120"},
    {"zc310__helloworld-shadings.ofd", "60"},
};

const char *kPublishedHello = "\"hello\" (not among the samples): easyofd-rust 42 ms, zc310/ofd 120 ms";

bool convert(const std::string &src, const std::string &dst)
{
    return zel_document_convert(src.c_str(), dst.c_str(), "ofd", "pdf", 0, "*", 0) == 0;
}

// One conversion in a fork of this process that starts the library
// itself; its wall time from fork to exit, or -1.
double cold_ms(const std::string &src, const std::string &dst)
{
    double start = now_ms();
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        zel_library_init(1, 0);
        bool ok = convert(src, dst);
        zel_library_release();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double took = now_ms() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

// One conversion by the converter program in a new process; its wall time
// from spawn to exit, or -1.
double spawn_ms(const std::string &converter, const std::string &src, const std::string &dst)
{
    std::vector<std::string> args = {converter, "-F", "pdf", "-o", dst, src};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    double start = now_ms();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, converter.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double took = now_ms() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

// The build's ovdraw, beside this program's folder (bench-bin/../bin).
std::string default_converter()
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "ovdraw";
    std::string path(self, size_t(n));
    path.erase(path.rfind('/'));
    return path + "/../bin/ovdraw";
}

std::string read_all(const std::string &path)
{
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    fclose(f);
    return bytes;
}

// How often a PDF's objects say `what` (the writer puts no objects in
// compressed streams): "/ShadingType" for shadings.
int occurrences(const std::string &pdf, const char *what)
{
    const std::string bytes = read_all(pdf);
    if (bytes.empty())
        return -1;
    int count = 0;
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1))
        count++;
    return count;
}

// The image objects of a PDF: dictionaries with "/Subtype /Image" (white
// space or none between the two names).  A picture's name in a page's
// resources, "/ImageB" in a procedure set and the like are no picture.
// Those that another image names as its mask ("/SMask N 0 R", "/Mask N 0 R")
// are counted apart: a picture with transparency is two image objects, the
// picture and its mask.
struct Images {
    int pictures = -1;
    int masks = 0;
};

Images image_objects(const std::string &pdf)
{
    const std::string bytes = read_all(pdf);
    Images found;
    if (bytes.empty())
        return found;
    const auto skip_space = [&](size_t at) {
        while (at < bytes.size() && strchr(" \t\r\n\f", bytes[at]) && bytes[at] != 0)
            at++;
        return at;
    };
    int images = 0;
    const std::string key = "/Subtype";
    for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        const size_t value = skip_space(at + key.size());
        if (bytes.compare(value, 6, "/Image") != 0)
            continue;
        const size_t after = value + 6;
        if (after < bytes.size() && isalnum((unsigned char)bytes[after]))
            continue;
        images++;
    }
    // The objects named as masks, each once however many images name it.
    std::vector<long> masks;
    for (const char *name : {"/SMask", "/Mask"}) {
        const std::string k = name;
        for (size_t at = bytes.find(k); at != std::string::npos; at = bytes.find(k, at + 1)) {
            const size_t value = skip_space(at + k.size());
            if (value < bytes.size() && isalnum((unsigned char)bytes[at + k.size()]))
                continue;
            if (value >= bytes.size() || !isdigit((unsigned char)bytes[value]))
                continue;
            const long num = strtol(bytes.c_str() + value, nullptr, 10);
            if (std::find(masks.begin(), masks.end(), num) == masks.end())
                masks.push_back(num);
        }
    }
    found.masks = int(masks.size());
    found.pictures = images - found.masks;
    return found;
}

// The characters MuPDF extracts from every page of the PDF.
long extractable(const std::string &pdf)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(pdf.c_str(), &doc, 0) != 0)
        return -1;
    long total = 0;
    int count = zel_count_pages(doc);
    for (int n = 1; n <= count; n++) {
        fz_page_s *page = zel_load_page(doc, n);
        zel_text_s *text = nullptr;
        if (page && zel_page_load_text(page, &text) == 0)
            total += zel_page_glyph_count(page, text);
        if (page)
            zel_page_free_text(page, text);
        zel_drop_page(page);
    }
    zel_close_document(doc);
    return total;
}

// ---- a stamp on one page or on every page ------------------------------------

const char *kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
const int kStampPages = 40;

// A 400 x 400 BMP of a red ring: a seal's picture, which MuPDF decodes
// and the PDF writer deflates again at each use it writes.
std::string seal_bmp()
{
    const int side = 400, row = side * 3;
    std::string bmp = "BM";
    BenchZip::put(bmp, uint32_t(54 + row * side), 4);
    BenchZip::put(bmp, 0, 4);
    BenchZip::put(bmp, 54, 4);
    BenchZip::put(bmp, 40, 4);
    BenchZip::put(bmp, side, 4);
    BenchZip::put(bmp, side, 4);
    BenchZip::put(bmp, 1, 2);
    BenchZip::put(bmp, 24, 2);
    for (int i = 0; i < 6; i++)
        BenchZip::put(bmp, 0, 4);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const int dx = x - side / 2, dy = y - side / 2, r2 = dx * dx + dy * dy;
            const bool ink = (r2 >= 150 * 150 && r2 <= 190 * 190) || (dx * dx < 400 && dy * dy < 3600);
            bmp += char(ink ? 0x20 : 0xff); // blue, green, red
            bmp += char(ink ? 0x20 : 0xff);
            bmp += char(ink ? 0xd0 : 0xff);
        }
    return bmp;
}

// kStampPages pages of a line of text each, the seal picture stamped on
// every page or on the first only.
bool write_stamped(const std::string &path, bool every)
{
    BenchZip::ZipWriter zip(path);
    std::string pages;
    for (int i = 0; i < kStampPages; i++)
        pages += "<ofd:Page ID=\"" + std::to_string(100 + i) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) +
                 "/Content.xml\"/>";
    zip.add("OFD.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD ") + kNs +
                           " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>stamps"
                           "</ofd:DocID></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                           "</ofd:DocBody></ofd:OFD>");
    zip.add("Doc_0/Document.xml",
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document ") + kNs +
                "><ofd:CommonData><ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
                "</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>"
                "</ofd:CommonData><ofd:Pages>" +
                pages + "</ofd:Pages></ofd:Document>");
    zip.add("Doc_0/DocumentRes.xml",
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res ") + kNs +
                " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"SimSun\"/></ofd:Fonts>"
                "<ofd:MultiMedias><ofd:MultiMedia ID=\"2\" Type=\"Image\" Format=\"BMP\"><ofd:MediaFile>"
                "seal.bmp</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias></ofd:Res>");
    zip.add("Doc_0/Res/seal.bmp", seal_bmp());
    for (int i = 0; i < kStampPages && zip.ok(); i++) {
        std::string units = "<ofd:TextObject ID=\"10\" Boundary=\"20 30 170 8\" Font=\"1\" Size=\"5\">"
                            "<ofd:TextCode X=\"0\" Y=\"5\">Payment receipt " +
                            std::to_string(i + 1) + "</ofd:TextCode></ofd:TextObject>";
        if (every || i == 0)
            units += "<ofd:ImageObject ID=\"11\" Boundary=\"130 200 40 40\" CTM=\"40 0 0 40 0 0\" "
                     "ResourceID=\"2\"/>";
        zip.add("Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml",
                std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page ") + kNs +
                    "><ofd:Content><ofd:Layer ID=\"3\">" + units + "</ofd:Layer></ofd:Content></ofd:Page>");
    }
    return zip.finish();
}

// The median time of RUNS conversions of src.
double warm_ms(const std::string &src, const std::string &dst, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; i++) {
        double start = now_ms();
        convert(src, dst);
        times.push_back(now_ms() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A picture stamped on every page against one stamped once: the PDF
// holds it once either way, and a page costs about the same.
int stamp_rows(const std::string &folder, const std::string &out, int runs)
{
    printf("\n%d generated pages, a 400 x 400 seal picture: warm ms per page (median of %d)\n", kStampPages, runs);
    printf("%-42s %9s %10s %8s %6s\n", "stamped", "ms/page", "PDF bytes", "pictures", "masks");
    double per_page[2] = {0, 0};
    for (int every = 0; every < 2; every++) {
        const std::string src = folder + (every ? "/stamp-every-page.ofd" : "/stamp-first-page.ofd");
        if (!write_stamped(src, every) || !convert(src, out)) {
            printf("%-42s  conversion failed\n", every ? "on every page" : "on the first page");
            return 1;
        }
        per_page[every] = warm_ms(src, out, runs) / kStampPages;
        struct stat st {};
        stat(out.c_str(), &st);
        const Images images = image_objects(out);
        printf("%-42s %9.2f %10lld %8d %6d\n", every ? "on every page" : "on the first page", per_page[every],
               (long long)st.st_size, images.pictures, images.masks);
        unlink(src.c_str());
    }
    printf("%-42s %9.2fx   target: <= 1.10x\n", "every page against the first", per_page[1] / per_page[0]);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 10;
    std::string converter = default_converter();
    int c;
    while ((c = getopt(argc, argv, "n:c:")) != -1) {
        if (c == 'n' && atoi(optarg) > 0) {
            runs = atoi(optarg);
        } else if (c == 'c') {
            converter = optarg;
        } else {
            fprintf(stderr, "usage: ofd-convert [-n RUNS] [-c CONVERTER] [SAMPLES_FOLDER]\n");
            return 1;
        }
    }
    if (access(converter.c_str(), X_OK) != 0) {
        fprintf(stderr, "ofd-convert: no converter %s (give one with -c)\n", converter.c_str());
        return 1;
    }
    const char *env = getenv("MIRVEX_SAMPLES");
    std::string folder = optind < argc ? argv[optind] : env ? env : "../shared/samples";
    DIR *dir = opendir(folder.c_str());
    if (!dir) {
        fprintf(stderr, "ofd-convert: no samples folder %s\n", folder.c_str());
        return 1;
    }
    std::vector<std::string> names;
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ofd") == 0)
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    char tmpl[] = "/tmp/ofd-convert-XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("ofd-convert");
        return 1;
    }
    const std::string out = std::string(tmpl) + "/out.pdf";

    zel_library_init(1, 0);
    printf("OFD to PDF, vector output, fonts whole; cold: a new process (%s -F pdf);\n"
           "fork: a fork of this warmed process (the former \"cold\"); warm: median of %d runs\n",
           converter.c_str(), runs);
    printf("%-42s %9s %9s %9s %10s %8s %8s %6s %8s\n", "sample", "cold ms", "fork ms", "warm ms", "PDF bytes",
           "shadings", "pictures", "masks", "chars");
    int failed = 0;
    for (const std::string &name : names) {
        const std::string src = folder + "/" + name;
        const double cold = spawn_ms(converter, src, out);
        const double forked = cold_ms(src, out);
        if (cold < 0 || forked < 0 || !convert(src, out)) {
            printf("%-42s  conversion failed\n", name.c_str());
            failed++;
            continue;
        }
        const double warm = warm_ms(src, out, runs);
        struct stat st {};
        stat(out.c_str(), &st);
        const Images images = image_objects(out);
        printf("%-42s %9.1f %9.1f %9.1f %10lld %8d %8d %6d %8ld\n", name.c_str(), cold, forked, warm,
               (long long)st.st_size, occurrences(out, "/ShadingType"), images.pictures, images.masks,
               extractable(out));
        for (const Published &p : kTargets)
            if (name == p.sample)
                printf("%-42s   target: cold <= %s ms\n", "", p.figures);
        for (const Published &p : kPublished)
            if (name == p.sample)
                printf("%-42s   published: %s\n", "", p.figures);
    }
    printf("%s\n", kPublishedHello);
    failed += stamp_rows(tmpl, out, runs);
    zel_library_release();
    unlink(out.c_str());
    rmdir(tmpl);
    return failed ? 2 : 0;
}
