// Documents used by different threads at the same time: each thread opens
// its own documents, and the pictures equal those rendered alone.  (Run this
// one under ThreadSanitizer by hand after changes to contexts or caches.)
#include "helddrawing.h"
#include "ofdtestpackage.h"
#include "slowpageofd.h"
#include "zeltestpdf.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Job {
    QString path;
    int pages;
    QVector<QImage> expected; // per page and rotation, rendered alone
};

const int kRotations[] = {0, 90};

QVector<QImage> renderAll(const QString &path, int pages)
{
    QVector<QImage> images;
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return images;
    zel_set_show_params(doc, 1.0f, 0.0f);
    for (int n = 1; n <= pages; n++)
        for (int rotation : kRotations)
            images << zeltestRenderPage(doc, n, 1.0f, rotation);
    zel_close_document(doc);
    return images;
}

// One page of Chinese text in four families the machine substitutes, with a
// character from each of 80 blocks of 256: documents share their substitute
// fonts, and whoever draws such a character first fills that block of the
// font's character table.
QByteArray manyBlocksPage()
{
    const char *const families[] = {"宋体", "黑体", "楷体", "仿宋"};
    QString fonts, units;
    int id = 10;
    for (int f = 0; f < 4; f++) {
        fonts += QString("<ofd:Font ID=\"%1\" FontName=\"%2\"/>").arg(f + 1).arg(QString::fromUtf8(families[f]));
        for (int row = 0; row < 8; row++) {
            QString text;
            for (int k = 0; k < 10; k++)
                text += QChar(0x4E00 + ((row * 10 + k) << 8) + 0x20 + f);
            units += QString("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"%2\" Size=\"2.4\">"
                             "<ofd:TextCode X=\"%3\" Y=\"%4\" DeltaX=\"g 9 2.4\">%5</ofd:TextCode></ofd:TextObject>")
                         .arg(id++)
                         .arg(f + 1)
                         .arg(1 + f * 25)
                         .arg(10 + row * 10)
                         .arg(text);
        }
    }
    return OfdTest::onePage(units, "<ofd:Fonts>" + fonts + "</ofd:Fonts>").bytes();
}

// Stands for the engine's hook setter: keeps the hook and its argument
// apart, as the engine does, for a worker to read one and then the other.
struct KeptHook {
    static void (*hook)(void *);
    static void *arg;
    static void set(void (*h)(void *), void *a)
    {
        arg = a;
        hook = h;
    }
};
void (*KeptHook::hook)(void *) = nullptr;
void *KeptHook::arg = nullptr;

} // namespace

class TestZelThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { zel_library_init(1, 0); }
    void cleanupTestCase() { zel_library_release(); }
    void documentsOnSeveralThreads();
    void sharedFontsFirstUsedOnSeveralThreads();
    void drawingStoppedFromAnotherThread();
    void drawingStoppedOnItsThreadOnly();
    void holdEndingAsAWorkerComesIn();
};

void TestZelThreads::documentsOnSeveralThreads()
{
    QTemporaryDir dir;
    const QString fixture = dir.filePath("fixture.pdf");
    QVERIFY(MirvexTest::writeFile(fixture, zeltestFixturePdf()));
    const QDir samples(MirvexTest::samplesDir());
    QStringList paths;
    for (const char *name : {"libtasn1.pdf", "shared-mime-info-spec.pdf"})
        paths << (samples.exists(name) ? samples.filePath(name) : fixture);

    QVector<Job> jobs;
    for (int copy = 0; copy < 2; copy++)
        for (const QString &path : paths) {
            Job job{path, 3, {}};
            job.expected = renderAll(path, job.pages);
            QCOMPARE(job.expected.size(), job.pages * 2);
            jobs << job;
        }

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (const Job &job : jobs)
        threads.emplace_back([&job, &mismatches] {
            for (int round = 0; round < 3; round++)
                if (renderAll(job.path, job.pages) != job.expected)
                    mismatches++;
        });
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(mismatches.load(), 0);
}

// Threads that start drawing the same new characters at once, each with its
// own document: every picture equals the one drawn alone afterwards, and no
// part of a font's character table is made twice (the leak check of the
// test run sees a block one thread made and another replaced).
void TestZelThreads::sharedFontsFirstUsedOnSeveralThreads()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("blocks.ofd");
    QVERIFY(MirvexTest::writeFile(path, manyBlocksPage()));
    const int count = 8;
    QVector<zel_document_s *> docs(count, nullptr);
    for (zel_document_s *&doc : docs) {
        QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), 0);
        zel_set_show_params(doc, 1.0f, 0.0f);
    }
    QVector<QImage> pictures(count);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; i++)
        threads.emplace_back([&, i] {
            ready++;
            while (ready.load() < count)
                std::this_thread::yield();
            pictures[i] = zeltestRenderPage(docs[i], 1, 1.0f, 0);
        });
    for (std::thread &t : threads)
        t.join();
    const QImage alone = zeltestRenderPage(docs[0], 1, 1.0f, 0);
    for (zel_document_s *doc : docs)
        zel_close_document(doc);
    QVERIFY(!alone.isNull());
    for (const QImage &picture : pictures)
        QVERIFY(picture == alone);
}

// A document's drawing stopped from another thread, as a window that goes
// away stops its worker: it ends at its next check, long before its time
// limit, with the page saying it was stopped.
// Only drawings under way of that document end: another document drawn
// meanwhile is whole, and a request when nothing draws, or for no
// document, stops no drawing that comes after it.
void TestZelThreads::drawingStoppedFromAnotherThread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("slow.ofd");
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::slowPageOfd(45000)));
    zel_document_s *slow = OfdTest::openOfdFile(path);
    zel_document_s *other = OfdTest::openOfdFile(path);
    const auto closeBoth = qScopeGuard([&] {
        zel_library_set_drawing_time_limit(0);
        zel_close_document(slow);
        zel_close_document(other);
    });
    QVERIFY(slow && other);
    const auto incomplete = [](zel_document_s *doc) {
        char *reason = nullptr;
        const int page = zel_document_get_incomplete_page(doc, &reason);
        const QByteArray why(reason);
        zel_free(reason);
        return qMakePair(page, why);
    };
    // A limit the page would take minutes to reach.
    zel_library_set_drawing_time_limit(600000);
    zel_document_abort_drawing(nullptr);
    zel_document_abort_drawing(slow);

    QImage stopped;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread drawer([&] {
        stopped = zeltestRenderPage(slow, 1, 1.0f, 0);
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    std::thread bystander([&] { zeltestRenderPage(other, 1, 0.05f, 0); });
    {
        // Asked again until the drawer ends: the first request may come
        // before its drawing has begun, and reaches only drawings begun.
        std::unique_lock<std::mutex> lock(mutex);
        while (!done) {
            zel_document_abort_drawing(slow);
            ended.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    drawer.join();
    bystander.join();
    const auto slowWhy = incomplete(slow);
    const auto otherWhy = incomplete(other);
    QCOMPARE(slowWhy.first, 1);
    QCOMPARE(slowWhy.second, QByteArray("page cut short: its drawing was stopped"));
    // Stopped before its last square was drawn (the picture of a page
    // stopped while its lists were recorded may hold nothing at all).
    QVERIFY(!stopped.isNull());
    QVERIFY((stopped.pixel(OfdTest::px(70), OfdTest::px(70)) | 0xff000000u) != qRgb(255, 0, 0));
    QVERIFY2(otherWhy.first == 0, otherWhy.second.constData());

    zel_document_abort_drawing(slow);
    const QImage after = zeltestRenderPage(slow, 2, 1.0f, 0);
    QCOMPARE(after.pixel(OfdTest::px(20), OfdTest::px(20)) | 0xff000000u, qRgb(255, 0, 0));
    QCOMPARE(incomplete(slow).first, 0);
}

// A job stopped names the thread it draws on: a drawing of the same
// document on another thread (a print, while the print preview that went
// before it is stopped) runs on to its own end, and the drawing on the
// thread named stops.
void TestZelThreads::drawingStoppedOnItsThreadOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("slow.ofd");
    QVERIFY(MirvexTest::writeFile(path, MirvexTest::slowPageOfd(45000)));
    // Ends by its clock within a second or so when nothing stops it.
    zel_library_set_drawing_time_limit(600);
    const auto unlimited = qScopeGuard([] { zel_library_set_drawing_time_limit(0); });
    for (const bool named : {false, true}) {
        // A document of its own each time: a page once cut short is drawn
        // from what was recorded of it.
        zel_document_s *slow = OfdTest::openOfdFile(path);
        QVERIFY(slow);
        const auto close = qScopeGuard([slow] { zel_close_document(slow); });
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::thread drawer([&] {
            zeltestRenderPage(slow, 1, 1.0f, 0);
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            ended.notify_all();
        });
        const uintptr_t target = named ? uintptr_t(drawer.native_handle()) : uintptr_t(pthread_self());
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (!done) {
                zel_document_abort_drawing_on(slow, target);
                ended.wait_for(lock, std::chrono::milliseconds(10));
            }
        }
        drawer.join();
        char *why = nullptr;
        QCOMPARE(zel_document_get_incomplete_page(slow, &why), 1);
        const QByteArray reason(why);
        zel_free(why);
        if (named)
            QCOMPARE(reason, QByteArray("page cut short: its drawing was stopped"));
        else
            QVERIFY2(reason.contains("ms of processor time"), reason.constData());
    }
}

// The tests' hold on drawings ends while a worker is between reading the
// hook and calling it: the worker read the hook before the hold was taken
// away, and its argument then, or before as well.  Either way it goes on at
// once, and never reaches the state of the hold that has ended.
void TestZelThreads::holdEndingAsAWorkerComesIn()
{
    auto hold = std::make_unique<MirvexTest::HeldDrawing>(120000, &KeptHook::set);
    void (*const hook)(void *) = KeptHook::hook;
    void *const arg = KeptHook::arg;
    QVERIFY(hook);
    hold.reset();
    QVERIFY2(!KeptHook::hook && !KeptHook::arg, "the hold's end left the hook set");
    std::atomic<int> through{0};
    std::thread worker([&] {
        hook(nullptr);
        through++;
        hook(arg);
        through++;
    });
    QTRY_VERIFY2_WITH_TIMEOUT(through == 2, qPrintable(QString("the worker came through %1 of 2 late calls of the hook")
                                                           .arg(through.load())),
                              60000);
    worker.join();
}

QTEST_GUILESS_MAIN(TestZelThreads)
#include "tst_zelthreads.moc"
