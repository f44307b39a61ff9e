// text-search: how fast the text manager finds words, cold and warm.
//
//   text-search [PDF]
//
// On a generated 1,000-page OFD (about 1,200 Chinese and Latin glyphs a
// page, the keyword on pages 500 and 1,000) and on valgrind_manual.pdf of
// the samples (or the PDF given), it prints:
//  - the first searchAllText, which reads every page's text (cold);
//  - a second searchAllText with another keyword, served from the text
//    cache (warm);
//  - a forward search for a word that is nowhere (a miss over every page);
//  - the page texts read, the cache's pages and bytes, and the process's
//    peak resident memory;
//  - for reference, a four-line `mutool run` script that calls page.search
//    on every PDF page (which ignores case), when mutool is installed.
// Aim: cold within 1.5 times the script, warm within a tenth of cold.

#include "MXDocTextManager.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"
#include "mirvextest.h"
#include "text-package.h"
#include "zel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

struct Stats {
    int pages = 0;
    int64_t extractions = 0, bytes = 0;
};

Stats cacheStats(MXDocument &doc)
{
    Stats s;
    auto *impl = dynamic_cast<MXDocumentPrivate_Ofd *>(doc.documentPrivate());
    zel_text_cache_stats(impl ? impl->document() : nullptr, &s.pages, &s.extractions, &s.bytes);
    return s;
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every hit of keyword: the time in ms and the number of hits.
double searchAll(MXDocTextManager *text, const QString &keyword, int *hits)
{
    QElapsedTimer timer;
    timer.start();
    const QList<MXTextInfo *> found = text->searchAllText(keyword, false, false);
    const double ms = timer.nsecsElapsed() / 1e6;
    for (MXTextInfo *chain : found)
        MXTextInfo::freeChain(chain);
    *hits = found.size();
    return ms;
}

double forwardMiss(MXDocTextManager *text, const QString &keyword, bool *found)
{
    QElapsedTimer timer;
    timer.start();
    MXTextInfo *hit = text->searchStart(keyword, 1, false, false, false);
    const double ms = timer.nsecsElapsed() / 1e6;
    *found = hit != nullptr;
    MXTextInfo::freeChain(hit);
    text->searchEnd();
    return ms;
}

// Cold, warm and a miss on one document; false when it cannot be opened.
bool measure(const QString &name, const QString &path, const QString &cold, const QString &warm)
{
    MXDocument doc;
    if (!doc.open(path)) {
        std::printf("%s: cannot be opened\n", qPrintable(name));
        return false;
    }
    MXDocTextManager *text = doc.getTextManager();
    if (!text) {
        std::printf("%s: no text manager\n", qPrintable(name));
        return false;
    }
    int coldHits = 0, warmHits = 0;
    bool missFound = false;
    const double coldMs = searchAll(text, cold, &coldHits);
    const Stats afterCold = cacheStats(doc);
    const double warmMs = searchAll(text, warm, &warmHits);
    const double missMs = forwardMiss(text, QStringLiteral("zqxjkv"), &missFound);
    const Stats after = cacheStats(doc);
    std::printf("%s: %d pages\n", qPrintable(name), doc.getPageCount());
    std::printf("  searchAllText \"%s\" (cold)  %9.1f ms  %d hits  %lld page texts read\n", qPrintable(cold),
                coldMs, coldHits, (long long)afterCold.extractions);
    std::printf("  searchAllText \"%s\" (warm)  %9.1f ms  %d hits  (%.3f of cold)\n", qPrintable(warm), warmMs,
                warmHits, coldMs > 0 ? warmMs / coldMs : 0.0);
    std::printf("  forward miss                  %9.1f ms  %s\n", missMs, missFound ? "FOUND (wrong)" : "null");
    std::printf("  page texts read in all %lld; cache %d pages, %.1f MiB\n", (long long)after.extractions,
                after.pages, after.bytes / 1048576.0);
    return true;
}

// The reference: MuPDF's own page search over every page through mutool.
void mutoolReference(const QString &pdf, const QString &keyword)
{
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    if (mutool.isEmpty()) {
        std::printf("  reference: mutool not installed\n");
        return;
    }
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("search.js"));
    MirvexTest::writeFile(script, "var doc = new Document(scriptArgs[0]);\n"
                                  "var n = 0;\n"
                                  "for (var i = 0; i < doc.countPages(); i++) "
                                  "n += doc.loadPage(i).search(scriptArgs[1]).length;\n"
                                  "print(n);\n");
    QProcess run;
    QElapsedTimer timer;
    timer.start();
    run.start(mutool, {QStringLiteral("run"), script, pdf, keyword});
    if (!run.waitForFinished(120000) || run.exitCode() != 0) {
        std::printf("  reference: mutool run failed\n");
        return;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("  reference: mutool run page.search \"%s\"  %9.1f ms  %s hits (ignoring case)\n",
                qPrintable(keyword), ms, run.readAllStandardOutput().trimmed().constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("book.ofd"));
    QMap<int, QString> words;
    words.insert(500, QStringLiteral("关键词needle"));
    words.insert(1000, QStringLiteral("关键词needle"));
    words.insert(750, QStringLiteral("haystack"));
    if (!MirvexTest::writeFile(book, BenchText::textPackage(1000, words))) {
        std::printf("cannot write the generated package\n");
        return 1;
    }
    measure(QStringLiteral("generated OFD"), book, QStringLiteral("关键词needle"), QStringLiteral("haystack"));

    QString pdf = argc > 1 ? QString::fromLocal8Bit(argv[1])
                           : MirvexTest::samplesDir() + QStringLiteral("/valgrind_manual.pdf");
    if (QFileInfo::exists(pdf)) {
        if (measure(QFileInfo(pdf).fileName(), pdf, QStringLiteral("memcheck"), QStringLiteral("leak")))
            mutoolReference(pdf, QStringLiteral("memcheck"));
    } else {
        std::printf("%s: absent, skipped\n", qPrintable(pdf));
    }
    std::printf("peak resident memory %.1f MiB\n", peakKiB() / 1024.0);
    return 0;
}
