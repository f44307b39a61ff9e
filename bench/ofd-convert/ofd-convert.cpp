// ofd-convert: how fast the engine converts OFD documents to PDF, how large
// the PDF is and how much of its text can be extracted.
//
//   ofd-convert [-n RUNS] [SAMPLES_FOLDER]
//
// For every OFD file of the folder (default $MIRVEX_SAMPLES): the time of
// one conversion in a fresh process ("cold": library set-up, fonts found
// and parsed for the first time), the median of RUNS conversions (default
// 10) in this process after one run that warms the caches ("warm"), the
// size of the PDF, how many shadings and pictures it holds, and the
// characters that MuPDF extracts from it.  The samples with a time to reach
// print it under their row.  Figures
// published for other converters (one run each, machine not stated; so
// indicative only) are printed beside the samples they were taken on.
#include "zel.h"

#include <dirent.h>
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

// One conversion in a child process that starts the library itself; its
// wall time from fork to exit, or -1.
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

// How often a PDF's objects say `what` (the writer puts no objects in
// compressed streams): "/ShadingType" for shadings, "/Image" for pictures.
int occurrences(const std::string &pdf, const char *what)
{
    FILE *f = fopen(pdf.c_str(), "rb");
    if (!f)
        return -1;
    std::string bytes;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    fclose(f);
    int count = 0;
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1))
        count++;
    return count;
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

} // namespace

int main(int argc, char **argv)
{
    int runs = 10;
    int c;
    while ((c = getopt(argc, argv, "n:")) != -1) {
        if (c == 'n' && atoi(optarg) > 0) {
            runs = atoi(optarg);
        } else {
            fprintf(stderr, "usage: ofd-convert [-n RUNS] [SAMPLES_FOLDER]\n");
            return 1;
        }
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
    printf("OFD to PDF, vector output, fonts whole; warm: median of %d runs\n", runs);
    printf("%-42s %9s %9s %10s %8s %8s %8s\n", "sample", "cold ms", "warm ms", "PDF bytes", "shadings",
           "pictures", "chars");
    int failed = 0;
    for (const std::string &name : names) {
        const std::string src = folder + "/" + name;
        double cold = cold_ms(src, out);
        if (cold < 0 || !convert(src, out)) {
            printf("%-42s  conversion failed\n", name.c_str());
            failed++;
            continue;
        }
        std::vector<double> times;
        for (int i = 0; i < runs; i++) {
            double start = now_ms();
            convert(src, out);
            times.push_back(now_ms() - start);
        }
        std::sort(times.begin(), times.end());
        struct stat st {};
        stat(out.c_str(), &st);
        printf("%-42s %9.1f %9.1f %10lld %8d %8d %8ld\n", name.c_str(), cold, times[times.size() / 2],
               (long long)st.st_size, occurrences(out, "/ShadingType"), occurrences(out, "/Image"),
               extractable(out));
        for (const Published &p : kTargets)
            if (name == p.sample)
                printf("%-42s   target: cold <= %s ms\n", "", p.figures);
        for (const Published &p : kPublished)
            if (name == p.sample)
                printf("%-42s   published: %s\n", "", p.figures);
    }
    printf("%s\n", kPublishedHello);
    zel_library_release();
    unlink(out.c_str());
    rmdir(tmpl);
    return failed ? 2 : 0;
}
