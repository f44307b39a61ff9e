// attachments: adding, saving and exporting a large attachment.
//
//   attachments [-s MEGABYTES] [FOLDER]
//
// A one-page OFD document gets a file of MEGABYTES (default 500) attached
// and is saved; the saved file is opened again and the attachment streamed
// out to a file.  Each step runs in a child process, so its peak resident
// memory is its own: it should stay flat, whatever the file's size, as the
// bytes only pass through a spool file and fixed blocks.
#include "zel.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

// The monotonic clock is not moved by changes to the system time, so differences between two calls
// hold.
double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Works bit by bit without a table, which is enough for the few short XML entries that pass
// through it; the payload never does. The mask 0u - (c & 1) is all ones when the low bit is set
// and zero otherwise, which replaces a branch. Empty input gives 0.
uint32_t crc32_of(const std::string &s)
{
    uint32_t c = 0xffffffffu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Appends the low bytes of v, lowest first, as ZIP needs: 0x04034b50 in 4 bytes becomes 50 4b 03
// 04. bytes must not exceed 4, the width of v.
void put(std::string &out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out += char((v >> (8 * i)) & 0xff);
}

// A ZIP of stored entries.
std::string zip(const std::string (*entries)[2], int n)
{
    std::string out, central;
    for (int i = 0; i < n; i++) {
        const std::string &name = entries[i][0], &data = entries[i][1];
        // Taken before anything of this entry is appended, as the directory record must point at
        // the start of the local header.
        uint32_t offset = (uint32_t)out.size(), crc = crc32_of(data);
        // The run of fields from flags to name length is the same in both headers, so it is built
        // once and added to each.
        std::string common;
        put(common, 0, 2);
        put(common, 0, 2);
        put(common, 0, 2);
        // The DOS date holds the day in the low five bits and the month above them: 1 + (1 << 5) =
        // 0x21, the first of January 1980.
        put(common, 0x21, 2);
        put(common, crc, 4);
        // Packed and unpacked size are equal because the entry is stored.
        put(common, (uint32_t)data.size(), 4);
        put(common, (uint32_t)data.size(), 4);
        put(common, (uint32_t)name.size(), 2);
        put(out, 0x04034b50, 4);
        put(out, 20, 2);
        out += common;
        put(out, 0, 2);
        out += name + data;
        put(central, 0x02014b50, 4);
        // The directory record has two version fields, made by and needed, where the local header
        // has one.
        put(central, 20, 2);
        put(central, 20, 2);
        central += common;
        put(central, 0, 2);
        put(central, 0, 2);
        put(central, 0, 2);
        put(central, 0, 2);
        put(central, 0, 4);
        put(central, offset, 4);
        central += name;
    }
    // The end record needs the directory's start, so it is noted before central is appended.
    uint32_t at = (uint32_t)out.size();
    out += central;
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, (uint32_t)n, 2);
    put(out, (uint32_t)n, 2);
    put(out, (uint32_t)central.size(), 4);
    put(out, at, 4);
    put(out, 0, 2);
    return out;
}

const char *NS = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

std::string one_page_ofd()
{
    std::string entries[][2] = {
        {"OFD.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD ") + NS +
                        " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>b</ofd:DocID>"
                        "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"},
        {"Doc_0/Document.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document ") + NS +
                                   "><ofd:CommonData><ofd:MaxUnitID>10</ofd:MaxUnitID><ofd:PageArea>"
                                   "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData>"
                                   "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                                   "</ofd:Pages></ofd:Document>"},
        {"Doc_0/Pages/Page_0/Content.xml",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page ") + NS + "><ofd:Content/></ofd:Page>"},
    };
    // The count must match the number of rows above, since zip gets only a pointer.
    return zip(entries, 3);
}

bool write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may fail to reach the disk only at fclose, so its result counts too. The file
    // is closed even after a short write.
    return f && fclose(f) == 0 && ok;
}

// A file of `mb` megabytes holding a pattern (not sparse: it is read).
bool make_payload(const std::string &path, long mb)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::string block(1 << 20, '\0');
    for (long i = 0; i < mb; i++) {
        // Changes one byte in each 4096 per round. As k is a multiple of 4096, it adds nothing to
        // the low byte: round 3 sets them all to 3, and the pattern repeats after 256 blocks.
        for (size_t k = 0; k < block.size(); k += 4096)
            block[k] = char(i + k);
        if (fwrite(block.data(), 1, block.size(), f) != block.size()) {
            fclose(f);
            return false;
        }
    }
    return fclose(f) == 0;
}

// Runs `step` in a child; prints its time and peak memory.
template <typename F> bool run(const char *what, F step)
{
    // The clock starts before the fork, so the printed time includes starting the child and the
    // library.
    double t0 = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        zel_library_init(1, 0);
        // _exit leaves the child's copy of the parent's unwritten stdout text alone; a normal exit
        // would print it again.
        _exit(step() ? 0 : 1);
    }
    int status = 0;
    struct rusage ru;
    // wait4 reports the usage of this one child, which keeps the steps' peaks apart. A child ended
    // by a signal counts as failed.
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        printf("%-34s FAILED\n", what);
        return false;
    }
    // Linux gives ru_maxrss in KiB, hence the division.
    printf("%-34s %9.0f ms  peak %6ld MB\n", what, now_ms() - t0, ru.ru_maxrss / 1024);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    long mb = 500;
    int opt;
    while ((opt = getopt(argc, argv, "s:")) != -1)
        if (opt == 's')
            mb = atol(optarg);
    std::string dir = optind < argc ? argv[optind] : "/tmp";
    // The process ID keeps the files of runs going on at the same time apart.
    std::string base = dir + "/mirvex-bench-attach-" + std::to_string(getpid());
    std::string doc = base + ".ofd", payload = base + "-payload.bin", saved = base + "-saved.ofd",
                out = base + "-export.bin";
    // The payload is written here in the parent, outside the timed steps.
    if (!write_file(doc, one_page_ofd()) || !make_payload(payload, mb)) {
        fprintf(stderr, "attachments: cannot write in %s\n", dir.c_str());
        return 1;
    }
    printf("attachment of %ld MB\n", mb);
    // The step runs in a child, so nothing it sets in memory comes back; only its exit status and
    // the saved file do.
    bool ok = run("add + save", [&] {
        zel_document_s *d = nullptr;
        if (zel_open_document(doc.c_str(), &d, 0) != 0)
            return false;
        // The document is saved only if the attachment went in, and closed either way.
        bool done = zel_add_attachment_with_time(d, payload.c_str(), 1, nullptr, nullptr) == 0 &&
                    zel_saveas_document(d, saved.c_str()) == 0;
        zel_close_document(d);
        return done;
    });
    // Skipped when the first step failed, as it needs the saved file.
    ok = ok && run("reopen + export", [&] {
        zel_document_s *d = nullptr;
        if (zel_open_document(saved.c_str(), &d, 0) != 0)
            return false;
        zel_attachment_s *att = zel_get_attachment(d, 0);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int64_t written = 0;
        // The byte count must match as well: 500 << 20 is 524,288,000. The cast comes before the
        // shift, so it is done in 64 bits.
        bool done = att && fd >= 0 && zel_attachment_write_fd(d, att, fd, &written) == 0 &&
                    written == (int64_t)mb << 20;
        if (fd >= 0)
            close(fd);
        // The attachment is dropped while its document is still open, since the call takes both.
        zel_drop_attachment(d, att);
        zel_close_document(d);
        return done;
    });
    struct stat a, b;
    // Compares sizes on disk, not contents; a file that cannot be examined counts as a difference.
    if (ok && (stat(payload.c_str(), &a) != 0 || stat(out.c_str(), &b) != 0 || a.st_size != b.st_size)) {
        printf("export size differs\n");
        ok = false;
    }
    // Reached after a failed step too; unlink on a file that was never made just returns an error,
    // which is ignored.
    unlink(doc.c_str());
    unlink(payload.c_str());
    unlink(saved.c_str());
    unlink(out.c_str());
    return ok ? 0 : 1;
}
