// annot-list: how fast the annotation manager lists a long document's
// annotations, with how much memory, and how often it parses the
// annotation files.
//
//   annot-list [SAMPLES_FOLDER]
//
// A generated package of 1,000 A4 pages, three annotations on each (every
// page with its own annotation file, all listed in one Annotations.xml),
// and the Valgrind manual from the samples folder (default
// $MIRVEX_SAMPLES): each is opened in a child process, whose peak resident
// memory is its own, and listed twice.  The first pass loads every page;
// the second finds them loaded.  Annotations.xml should be parsed once
// per document, and each page's file once.
#include "MXDocAnnotManager.h"
#include "MXDocument.h"
#include "zel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include "../benchzip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The list and entries strings grow in one loop so that a page's ID in Document.xml and its PageID
// in Annotations.xml come from the same number; annotations reach their page through that match.
// zip_of gets no deflate function, so the entries are stored uncompressed.
std::string generatedPackage(int pages)
{
    const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    std::vector<std::pair<std::string, std::string>> files;
    files.push_back({"OFD.xml", "<ofd:OFD " + ns + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody>"
                                "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"});
    std::string list, entries;
    for (int i = 0; i < pages; i++) {
        // Page IDs start at 10, clear of the layer ID 4 and text ID 6 used in the page contents:
        // page 0 is 10, page 999 is 1009.
        const std::string id = std::to_string(10 + i), n = std::to_string(i);
        list += "<ofd:Page ID=\"" + id + "\" BaseLoc=\"Pages/Page_" + n + "/Content.xml\"/>";
        // FileLoc is relative to the folder of Annotations.xml, so page 7 gives
        // Page_7/Annotation.xml, stored below as Doc_0/Annots/Page_7/Annotation.xml. Both paths
        // must change together.
        entries += "<ofd:Page PageID=\"" + id + "\"><ofd:FileLoc>Page_" + n +
                   "/Annotation.xml</ofd:FileLoc></ofd:Page>";
    }
    files.push_back({"Doc_0/Document.xml",
                     "<ofd:Document " + ns + "><ofd:CommonData><ofd:MaxUnitID>100000</ofd:MaxUnitID>"
                     "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                     "</ofd:CommonData><ofd:Pages>" + list + "</ofd:Pages>"
                     "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations></ofd:Document>"});
    files.push_back({"Doc_0/Annots/Annotations.xml", "<ofd:Annotations " + ns + ">" + entries + "</ofd:Annotations>"});
    for (int i = 0; i < pages; i++) {
        const std::string n = std::to_string(i);
        files.push_back({"Doc_0/Pages/Page_" + n + "/Content.xml",
                         "<ofd:Page " + ns + "><ofd:Content><ofd:Layer ID=\"4\"><ofd:TextObject ID=\"6\" "
                         "Boundary=\"10 290 100 5\" Size=\"4\"><ofd:TextCode X=\"0\" Y=\"4\">page " + n +
                         "</ofd:TextCode></ofd:TextObject></ofd:Layer></ofd:Content></ofd:Page>"});
        std::string annots;
        for (int k = 0; k < 3; k++) {
            // The left edges are 20, 70 and 120 mm; with a width of 30 the last one ends at 150,
            // inside the 210 mm page.
            const std::string x = std::to_string(20 + 50 * k);
            // Ten IDs are set aside per page: annotations take offsets 0 to 2 and their paths 5 to
            // 7. Page 999 ends at 29997, below the MaxUnitID of 100000.
            annots += "<ofd:Annot ID=\"" + std::to_string(20000 + i * 10 + k) +
                      "\" Type=\"Path\" Subtype=\"Square\" Creator=\"bench\" LastModDate=\"2024-01-02\" "
                      "ReadOnly=\"false\"><ofd:Remark>note " + n + "</ofd:Remark><ofd:Appearance Boundary=\"" + x +
                      " 20 30 20\"><ofd:PathObject ID=\"" + std::to_string(20005 + i * 10 + k) +
                      "\" Boundary=\"0 0 30 20\"><ofd:StrokeColor Value=\"255 0 0\"/><ofd:AbbreviatedData>"
                      "M 1 1 L 29 1 L 29 19 L 1 19 C</ofd:AbbreviatedData></ofd:PathObject></ofd:Appearance>"
                      "</ofd:Annot>";
        }
        files.push_back({"Doc_0/Annots/Page_" + n + "/Annotation.xml",
                         "<ofd:PageAnnot " + ns + ">" + annots + "</ofd:PageAnnot>"});
    }
    return BenchZip::zip_of(files);
}

// Reads the high-water mark the kernel keeps for the calling process, so it must run in the child
// being measured. Gives -1 when the file or the line is missing.
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// In a child: open, list twice, print the figures.
void listInChild(const QString &path, const char *label)
{
    // fork copies unwritten stdout text into the child, whose own flush would then print it a
    // second time.
    fflush(stdout);
    const pid_t pid = fork();
    if (pid != 0) {
        int status = 0;
        // Waiting here keeps the documents one after the other, so they don't compete for
        // processor time.
        waitpid(pid, &status, 0);
        return;
    }
    int argc = 1;
    char name[] = "annot-list";
    char *argv[] = {name, nullptr};
    // Created after the fork, so each child has a Qt application of its own and the parent has
    // none.
    QGuiApplication app(argc, argv);
    MXDocument doc;
    if (!doc.open(path)) {
        printf("%s: cannot open %s\n", label, qPrintable(path));
        _exit(1);
    }
    MXDocAnnotManager *annots = doc.getAnnotManager();
    // Both counts are taken after the open and subtracted at the end, so parses made while opening
    // the document are left out.
    const int64_t lists = zel_library_count_xml_parses("Annotations.xml");
    const int64_t pageFiles = zel_library_count_xml_parses("Annotation.xml");
    double ms[2];
    int counts[2];
    for (int pass = 0; pass < 2; pass++) {
        QElapsedTimer timer;
        timer.start();
        annots->loadAllAnnot();
        // The time is read before annotCount, which keeps the counting out of the figure.
        ms[pass] = double(timer.nsecsElapsed()) / 1e6;
        counts[pass] = annots->annotCount();
    }
    printf("%s (%d pages)\n", label, doc.getPageCount());
    printf("  first pass:  %6d annotations in %8.1f ms\n", counts[0], ms[0]);
    printf("  second pass: %6d annotations in %8.1f ms\n", counts[1], ms[1]);
    // The peak covers opening the document and both passes, not the listing alone.
    printf("  peak memory: %.1f MiB\n", double(peakKiB()) / 1024.0);
    printf("  Annotations.xml parsed %lld time(s), page annotation files %lld time(s)\n",
           (long long)(zel_library_count_xml_parses("Annotations.xml") - lists),
           (long long)(zel_library_count_xml_parses("Annotation.xml") - pageFiles));
    // _exit does not flush stdio, so without this the figures could be lost when stdout is a pipe
    // or file. It also skips the destructors of doc and app.
    fflush(stdout);
    _exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    std::string samples = argc > 1 ? argv[1] : "";
    if (samples.empty()) {
        const char *env = getenv("MIRVEX_SAMPLES");
        // An empty variable counts as unset. MIRVEX_SOURCE_DIR has to be a string literal, as it
        // is joined to the path at compile time.
        samples = env && *env ? env : MIRVEX_SOURCE_DIR "/../shared/samples";
    }
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char dir[] = "/tmp/annot-list-XXXXXX";
    if (!mkdtemp(dir)) {
        perror("annot-list");
        return 1;
    }
    const std::string generated = std::string(dir) + "/generated.ofd";
    {
        // The block ends the string's life before the fork; a child starts with its parent's
        // memory, and the package would otherwise weigh on its peak.
        const std::string bytes = generatedPackage(1000);
        FILE *f = fopen(generated.c_str(), "wb");
        if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            perror("annot-list");
            return 1;
        }
        fclose(f);
    }
    listInChild(QString::fromStdString(generated), "generated OFD");
    const std::string manual = samples + "/valgrind_manual.pdf";
    if (access(manual.c_str(), R_OK) == 0)
        listInChild(QString::fromStdString(manual), "valgrind_manual.pdf");
    else
        printf("valgrind_manual.pdf: not found in %s\n", samples.c_str());
    // The file goes first because rmdir removes only an empty folder.
    unlink(generated.c_str());
    rmdir(dir);
    return 0;
}
