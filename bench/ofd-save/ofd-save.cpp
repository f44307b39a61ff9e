// ofd-save: how fast the engine saves an edited document, and with how
// much memory.
//
//   ofd-save [-n RUNS] [SAMPLES_FOLDER]
//
// A generated package of 1,000 deflated A4 pages has one page moved and is
// saved: its untouched entries are copied as stored, never re-serialised,
// so the save should take about the time of copying the file.  The Valgrind
// manual (from the samples folder, default $MIRVEX_SAMPLES) has a page
// deleted and is saved.  Each save runs in a child process, whose peak
// resident memory is its own; the best time of RUNS runs (default 3) is
// printed beside the time of copying the same file (read, write, fsync).
#include "zel.h"

#include "../benchzip.h"

#include <zlib.h>

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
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

std::string deflated(const std::string &data)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = (Bytef *)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef *)&out[0];
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// 1,000 A4 pages, each with 40 filled paths and a line of text of its own;
// with `ballast` bytes of an attachment that does not compress (a scan, a
// video), stored as such.
std::string generated_package(int pages, size_t ballast)
{
    const char *ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    std::vector<std::pair<std::string, std::string>> files;
    files.push_back({"OFD.xml", std::string("<ofd:OFD ") + ns + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody>"
                                "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"});
    std::string list;
    for (int i = 0; i < pages; i++)
        list += "<ofd:Page ID=\"" + std::to_string(10 + i) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) +
                "/Content.xml\"/>";
    files.push_back({"Doc_0/Document.xml",
                     std::string("<ofd:Document ") + ns + "><ofd:CommonData><ofd:MaxUnitID>2000</ofd:MaxUnitID>"
                     "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                     "</ofd:CommonData><ofd:Pages>" + list + "</ofd:Pages></ofd:Document>"});
    for (int i = 0; i < pages; i++) {
        std::string units;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 5; x++)
                units += "<ofd:PathObject ID=\"5\" Boundary=\"" + std::to_string(10 + x * 38) + " " +
                         std::to_string(10 + y * 35) + " 12 12\" Fill=\"true\"><ofd:FillColor Value=\"" +
                         std::to_string((x * 18 + i) % 256) + " 120 " + std::to_string(y * 12) +
                         "\"/><ofd:AbbreviatedData>M 1 1 L 11 1 L 11 11 L 1 11 C</ofd:AbbreviatedData>"
                         "</ofd:PathObject>";
        files.push_back({"Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml",
                         std::string("<ofd:Page ") + ns + "><ofd:Content><ofd:Layer ID=\"4\">" + units +
                             "<ofd:TextObject ID=\"6\" Boundary=\"10 290 100 5\" Size=\"4\"><ofd:TextCode X=\"0\" "
                             "Y=\"4\">page " + std::to_string(i + 1) + "</ofd:TextCode></ofd:TextObject>"
                             "</ofd:Layer></ofd:Content></ofd:Page>"});
    }
    if (ballast) {
        std::string bytes(ballast, '\0');
        uint32_t x = 12345;
        for (char &c : bytes) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        files.push_back({"Doc_0/Attachs/scan.bin", bytes});
    }
    return BenchZip::zip_of(files, deflated);
}

bool write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f)
        fclose(f);
    return ok;
}

// Copying the file as a save writes it: read, write, flush to disk.
double copy_ms(const std::string &from, const std::string &to)
{
    double t0 = now_ms();
    int in = open(from.c_str(), O_RDONLY), out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buf(1 << 20);
    ssize_t n;
    while (in >= 0 && out >= 0 && (n = read(in, buf.data(), buf.size())) > 0)
        if (write(out, buf.data(), (size_t)n) != n)
            break;
    if (out >= 0) {
        fsync(out);
        close(out);
    }
    if (in >= 0)
        close(in);
    return now_ms() - t0;
}

struct Figures {
    double ms = -1;
    long peak_kib = 0;
};

// In a child: open, edit, save as `to`; the child's own time and peak.
Figures save_in_child(const std::string &from, const std::string &to, bool pdf)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return Figures();
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        zel_library_init(1, 0);
        zel_document_s *doc = nullptr;
        double ms = -1;
        if (zel_open_document(from.c_str(), &doc, 0) == 0) {
            double t0 = now_ms();
            zel_result rc = pdf ? zel_delete_page(doc, 2) : zel_move_page_to(doc, 1, 500);
            if (rc == 0 && zel_saveas_document(doc, to.c_str()) == 0)
                ms = now_ms() - t0;
            zel_close_document(doc);
        }
        if (write(pipefd[1], &ms, sizeof ms) != sizeof ms)
            _exit(1);
        _exit(ms < 0);
    }
    close(pipefd[1]);
    Figures f;
    if (read(pipefd[0], &f.ms, sizeof f.ms) != sizeof f.ms)
        f.ms = -1;
    close(pipefd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    f.peak_kib = usage.ru_maxrss;
    return f;
}

bool run(const char *name, const std::string &file, bool pdf, int runs, const std::string &dir)
{
    Figures best;
    double copy = 1e30;
    for (int r = 0; r < runs; r++) {
        Figures f = save_in_child(file, dir + "/saved", pdf);
        if (f.ms < 0) {
            printf("%-40s FAILED\n", name);
            return false;
        }
        if (best.ms < 0 || f.ms < best.ms)
            best = f;
        copy = std::min(copy, copy_ms(file, dir + "/copied"));
    }
    printf("%-40s %10.1f %10.1f %8.2fx %10ld\n", name, best.ms, copy, best.ms / copy, best.peak_kib / 1024);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 3;
    const char *folder = getenv("MIRVEX_SAMPLES");
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-n") && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else
            folder = argv[i];
    }
    char dir[] = "/tmp/ofd-save-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string generated = std::string(dir) + "/generated.ofd";
    printf("%-40s %10s %10s %9s %10s\n", "document", "save ms", "copy ms", "ratio", "peak MiB");
    bool ok = true;
    for (size_t ballast : {size_t(0), size_t(64) << 20}) {
        if (!write_file(generated, generated_package(1000, ballast)))
            return 1;
        ok = run(ballast ? "1,000 pages + 64 MiB attachment, moved" : "1,000 pages OFD, one page moved",
                 generated, false, runs, dir) && ok;
    }
    const std::string manual = folder ? std::string(folder) + "/valgrind_manual.pdf" : std::string();
    if (!manual.empty() && access(manual.c_str(), R_OK) == 0)
        ok = run("valgrind_manual.pdf, one page deleted", manual, true, runs, dir) && ok;
    else
        printf("%-40s (no samples folder)\n", "valgrind_manual.pdf");
    for (const char *f : {"/generated.ofd", "/saved", "/copied"})
        remove((std::string(dir) + f).c_str());
    rmdir(dir);
    return ok ? 0 : 1;
}
