// Opens web documents served at a fixed rate by a local server through the
// registry and prints, per document: its size, the time to the engine's
// first open (openCloudFileFinished) and to the completed document
// (downloadCloudFileFinished), the time the server needed to send it, the
// engine's parse attempts, the page count and the process's peak resident
// memory.  Arguments: [PDF rate in KiB/s] [OFD rate in KiB/s].

#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"
#include "httptestserver.h"
#include "mirvextest.h"

#include "zel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Reads the number from a line such as "VmHWM:   20480 kB": the name is cut off, the rest trimmed
// and its first word taken, here 20480. `field` must include the colon, or the rest would start
// with it and read as 0. Without the file or the line the result is -1.
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// An OFD package of about `megabytes` MB: pages of filled paths, stored
// uncompressed so that the bytes on the wire are the package's size.
QByteArray generatedOfd(int megabytes)
{
    MirvexTest::Zip zip;
    zip.add(QStringLiteral("OFD.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:OFD "
        "xmlns:ofd=\"http://www.ofdspec.org/2016\" "
        "Version=\"1.0\" "
        "DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>bench</ofd:DocID></ofd:DocInfo>"
        "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    // Each page is filled to about 100,000 bytes below, so ten make a megabyte: 20 MB gives 200
    // pages, with IDs 1000 to 1199.
    const int pages = megabytes * 10;
    QByteArray list;
    for (int i = 0; i < pages; ++i)
        list += "<ofd:Page ID=\"" + QByteArray::number(1000 + i) + "\" BaseLoc=\"Pages/Page_"
            + QByteArray::number(i) + "/Content.xml\"/>";
    zip.add(QStringLiteral("Doc_0/Document.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Document "
        "xmlns:ofd=\"http://www.ofdspec.org/2016\">"
        "<ofd:CommonData><ofd:MaxUnitID>999999</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 "
        "210 297"
        "</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>"
            + list + "</ofd:Pages></ofd:Document>");
    // The fixed seed gives the same package on every run, so that times from different runs can be
    // compared.
    QRandomGenerator random(42);
    for (int i = 0; i < pages; ++i) {
        QByteArray content
            = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Page "
              "xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content><ofd:Layer ID=\"1\">";
        int id = 2;
        // The size is tested before each object is added, so a page ends a little above 100,000
        // bytes.
        while (content.size() < 100 * 1000) {
            const int x = random.bounded(190), y = random.bounded(280);
            content += "<ofd:PathObject ID=\"" + QByteArray::number(id++) + "\" Boundary=\""
                + QByteArray::number(x) + " " + QByteArray::number(y)
                + " 20 20\" Fill=\"true\"><ofd:FillColor Value=\""
                + QByteArray::number(random.bounded(256))
                + " 80 120\"/><ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 "
                  "L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>";
        }
        content += "</ofd:Layer></ofd:Content></ofd:Page>";
        zip.add(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i), content);
    }
    return zip.bytes();
}

// Serves `body` at the given rate, opens it by URL and waits in a local event loop until the
// download completes, an error is reported or ten minutes pass. Once open() has given a document,
// the figures are printed whichever of these ended the wait; a time whose signal was not received
// stays -1.
void measure(
    const char *label, const QByteArray &body, const QByteArray &path, qint64 bytesPerSecond)
{
    HttpTest::Server server;
    HttpTest::Reply reply = HttpTest::Reply::ok(body);
    reply.bytesPerSecond = bytesPerSecond;
    server.route(path, reply);

    // VmHWM is the highest resident size of the process so far, `body` and earlier documents
    // included, so only a rise above this value belongs to this measurement.
    const long peakBefore = statusKiB("VmHWM:");
    QElapsedTimer clock;
    clock.start();
    qint64 firstOpen = -1;
    qint64 complete = -1;
    MXDocument *doc = MXDocManager::instance()->open(server.url(QString::fromLatin1(path)));
    if (!doc) {
        std::printf("%s: the download failed\n", label);
        return;
    }
    // The loop is also the context of the lambda connections. It is destroyed before the clock and
    // the times they write to, which ends the connections, so a later signal cannot reach dead
    // variables.
    QEventLoop loop;
    // Connected only after open() has returned, so a signal sent during that call is missed and
    // firstOpen stays -1.
    QObject::connect(
        doc, &MXDocument::openCloudFileFinished, &loop, [&] { firstOpen = clock.elapsed(); });
    QObject::connect(doc, &MXDocument::downloadCloudFileFinished, &loop, [&] {
        complete = clock.elapsed();
        loop.quit();
    });
    QObject::connect(doc, &MXDocument::openURLError, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    // When the download ended during open(), its signal has already gone by, and waiting would
    // last until the timer fires.
    if (!doc->isDownloadCloudFileFinished())
        loop.exec();
    auto *impl = dynamic_cast<MXDocumentPrivate_Ofd *>(doc->documentPrivate());
    // -1 is printed when the private part is not an MXDocumentPrivate_Ofd.
    const int attempts = impl ? zel_document_url_attempts(impl->document()) : -1;
    // The shortest time the rate allows: 20 MB at 8192 KiB/s (8,388,608 bytes/s) takes about 2.38
    // s.
    const double sendTime = double(body.size()) / double(bytesPerSecond);
    std::printf("%s: %.1f MB at %lld KiB/s (sending takes %.2f s)\n", label, body.size() / 1e6,
        bytesPerSecond / 1024, sendTime);
    std::printf("  first open:        %lld ms%s\n", firstOpen,
        firstOpen < 0 ? " (opened during open(), before any connection)" : "");
    std::printf("  download complete: %lld ms\n", complete);
    std::printf("  open attempts:     %d\n", attempts);
    std::printf("  pages:             %d\n", doc->getPageCount());
    std::printf("  peak memory:       %ld MiB (was %ld MiB before)\n", statusKiB("VmHWM:") / 1024,
        peakBefore / 1024);
    MXDocManager::instance()->close(doc->fileName());
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Rates are given in KiB/s and passed on in bytes: 1024 becomes 1,048,576 bytes/s.
    const qint64 pdfRate = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024) * 1024;
    const qint64 ofdRate = (argc > 2 ? QByteArray(argv[2]).toLongLong() : 8192) * 1024;

    QTemporaryDir dir;
    const QString sample = MirvexTest::samplesDir() + QStringLiteral("/valgrind_manual.pdf");
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (QFileInfo::exists(sample) && !qpdf.isEmpty()) {
        // The copy goes to the temporary folder, so the sample stays as it is. Linearising puts
        // what the first page needs near the front, so that a reader can open it before the rest
        // arrives.
        const QString linear = dir.filePath(QStringLiteral("manual.pdf"));
        QProcess::execute(qpdf, {QStringLiteral("--linearize"), sample, linear});
        measure("linearised PDF (valgrind_manual.pdf)", MirvexTest::readFile(linear), "/manual.pdf",
            pdfRate);
    } else {
        std::printf(
            "linearised PDF: skipped (needs qpdf and valgrind_manual.pdf in the samples folder)\n");
    }
    measure("generated OFD", generatedOfd(20), "/generated.ofd", ofdRate);
    return 0;
}
