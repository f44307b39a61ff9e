// custom-tags: how fast the custom-tag manager builds a document's
// semantic tree.
//
//   custom-tags [OFD]
//
// For ofdrw__draw_param_ref.ofd of the samples (or the OFD given) and for a
// generated 50-page OFD whose one tag file holds 5,000 tags, each linked to
// a TextObject (100 a page), it prints the time to build the tree (the
// manager's first request, which reads every tag's name, text, position
// and highlight), the tags read, the page texts the engine extracted (one
// per page per build: positions and highlights share the cached page
// text), and the process's peak resident memory.

#include "MXDocCustomTag.h"
#include "MXDocCustomTagManager.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"
#include "mirvextest.h"
#include "zel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Linux gives ru_maxrss in KiB. It is a high-water mark for the whole process, so it never falls:
// the figure for the second document also covers the first one and the building of the generated
// package in memory.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Counts the descendants of a node, not the node itself, and gives 0 for null. A root with 50
// children of 100 leaves each counts 50 x 101 = 5,050, so group tags are in the printed total as
// well as the linked ones.
int countTags(MXDocCustomTag *node)
{
    int n = 0;
    for (int i = 0; node && i < node->childCount(); i++)
        n += 1 + countTags(node->child(i));
    return n;
}

// Builds the whole package in memory. Pages, objects and layers draw their IDs from one counter,
// and the tags must repeat those same IDs for their links to resolve.
QByteArray generated(int pages, int perPage)
{
    const QString ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    MirvexTest::Zip zip;
    zip.add("OFD.xml", QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 DocType=\"OFD\" "
                               "Version=\"1.0\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>bench</ofd:DocID>"
                               "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"
                               "</ofd:OFD>").arg(ns).toUtf8());
    QString list, tags;
    // With 100 objects a page, the first page takes ID 1, its objects 2 to 101 and its layer 102;
    // the second page starts at 103.
    int id = 1;
    for (int p = 0; p < pages; p++) {
        // Kept for the whole pass because the page list and each tag's PageRef both need it after
        // the counter has moved on.
        const int pageId = id++;
        list += QString("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(pageId).arg(p);
        QString units;
        tags += QString("<t:Page%1>").arg(p + 1);
        for (int k = 0; k < perPage; k++) {
            const int obj = id++;
            // Rows are 2.8 mm apart and 2.5 mm high, so they don't overlap. The 100th starts at 5
            // + 99 x 2.8 = 282.2 and ends at 284.7, inside the 297 mm page.
            units += QString("<ofd:TextObject ID=\"%1\" Boundary=\"10 %2 180 2.5\" Font=\"1\" Size=\"2\">"
                             "<ofd:TextCode X=\"0\" Y=\"2\">Field %3 of page %4</ofd:TextCode></ofd:TextObject>")
                         .arg(obj)
                         .arg(5 + k * 2.8)
                         .arg(k)
                         .arg(p + 1);
            tags += QString("<t:F%1><ofd:ObjectRef PageRef=\"%2\">%3</ofd:ObjectRef></t:F%1>").arg(k).arg(pageId).arg(obj);
        }
        tags += QString("</t:Page%1>").arg(p + 1);
        zip.addDeflated(QString("Doc_0/Pages/Page_%1/Content.xml").arg(p),
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page %1><ofd:Content><ofd:Layer ID=\"%2\">"
                    "%3</ofd:Layer></ofd:Content></ofd:Page>").arg(ns).arg(id++).arg(units).toUtf8());
    }
    // Written after the loop because it needs the full page list and the final counter, which is
    // 5,101 for 50 pages of 100 objects and so above every ID handed out there.
    zip.add("Doc_0/Document.xml",
        QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData><ofd:MaxUnitID>%2"
                "</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages>%3</ofd:Pages>"
                "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags></ofd:Document>")
            .arg(ns).arg(id).arg(list).toUtf8());
    zip.add("Doc_0/PublicRes.xml", QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res %1 BaseLoc=\"Res\">"
                                           "<ofd:Fonts><ofd:Font ID=\"1\" FontName=\"Arial\"/></ofd:Fonts></ofd:Res>")
                                       .arg(ns).toUtf8());
    zip.add("Doc_0/Tags/CustomTags.xml", QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:CustomTags %1>"
                                                 "<ofd:CustomTag TypeID=\"\"><ofd:FileLoc>Tag_0.xml</ofd:FileLoc>"
                                                 "</ofd:CustomTag></ofd:CustomTags>").arg(ns).toUtf8());
    // One Report element wraps the PageN groups, which gives the tag file the single root that XML
    // requires.
    zip.addDeflated("Doc_0/Tags/Tag_0.xml", QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><t:Report "
                                                    "xmlns:t=\"urn:bench\" %1>%2</t:Report>").arg(ns, tags).toUtf8());
    return zip.bytes();
}

// Each call opens its own document, so the tree and page texts of an earlier run are not reused. A
// document that fails to open is reported and the run goes on.
void measure(const QString &label, const QString &path)
{
    MXDocument doc;
    if (!doc.open(path)) {
        std::printf("%s: cannot open %s\n", qPrintable(label), qPrintable(path));
        return;
    }
    // Started after the open, so parsing the package is not part of the build time.
    QElapsedTimer timer;
    timer.start();
    MXDocCustomTagManager *tags = doc.getCustomTagManager();
    // Read before the tags are counted below, which keeps that walk out of the figure.
    const double ms = timer.nsecsElapsed() / 1e6;
    int64_t extractions = 0;
    // The cast gives null when the document has another kind of backend.
    auto *impl = dynamic_cast<MXDocumentPrivate_Ofd *>(doc.documentPrivate());
    zel_text_cache_stats(impl ? impl->document() : nullptr, nullptr, &extractions, nullptr);
    std::printf("%-28s %5d pages %6d tags  build %8.1f ms  page texts read %4lld  peak %ld KiB\n",
                qPrintable(label), doc.getPageCount(), countTags(tags ? tags->getCustomTagRoot() : nullptr), ms,
                (long long)extractions, peakKiB());
}

} // namespace

// The exit status is 1 only when the generated file can't be written; a missing sample is just
// reported.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Used only when no argument is given. A variable that is set but empty still replaces the
    // built-in folder.
    const QString samples = qEnvironmentVariableIsSet("MIRVEX_SAMPLES")
                                ? qEnvironmentVariable("MIRVEX_SAMPLES")
                                : QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/samples");
    const QString sample = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QDir(samples).filePath("ofdrw__draw_param_ref.ofd");
    if (QFile::exists(sample))
        measure(QFileInfo(sample).fileName(), sample);
    else
        std::printf("%s is not there: skipped\n", qPrintable(sample));
    QTemporaryDir dir;
    const QString path = dir.filePath("tags-50x100.ofd");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(generated(50, 100)) < 0)
        return 1;
    // Flushes what QFile still buffers, so that the document opened next by path sees the complete
    // package.
    out.close();
    measure("generated 50 x 100 tags", path);
    return 0;
}
