// Memory given back to the system: the engine lets glibc keep up to
// 64 MiB free at the top of its heap for the next block, and hands it back
// once a document has gone (its close, or the drop of the last page handle
// that kept it) and once a conversion has ended.
//
// The heap watched is glibc's own, reached through its functions: under
// AddressSanitizer the program's blocks come from the sanitizer and its
// mallopt does not reach glibc, but glibc's malloc_trim is the one the
// engine calls.  Each row leaves 40 MiB free at the heap's top with the
// engine's thresholds (more than the engine waits for before it gives
// memory back), takes its step, and reads the top's size once the engine's
// own thread has given back what it was asked to: the thread that closed
// the document or converted never waits for that.
#include "ofdtestpackage.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

#include <dlfcn.h>
#include <malloc.h>
#include <string.h>

namespace {

struct GlibcHeap
{
    void *(*malloc)(size_t) = nullptr;
    void (*free)(void *) = nullptr;
    int (*mallopt)(int, int) = nullptr;
    struct mallinfo2 (*mallinfo2)(void) = nullptr;

    // Looked up in the C library itself: the sanitizer's runtime may come
    // before it in the program's own lookup.
    bool find()
    {
        void *libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!libc)
            return false;
        malloc = reinterpret_cast<void *(*)(size_t)>(dlsym(libc, "malloc"));
        free = reinterpret_cast<void (*)(void *)>(dlsym(libc, "free"));
        mallopt = reinterpret_cast<int (*)(int, int)>(dlsym(libc, "mallopt"));
        mallinfo2 = reinterpret_cast<struct mallinfo2 (*)(void)>(dlsym(libc, "mallinfo2"));
        dlclose(libc);
        return malloc && free && mallopt && mallinfo2;
    }
    // Free bytes at the main heap's top, which only a trim gives back.
    size_t freeAtTop() const { return mallinfo2().keepcost; }
    // 40 MiB in blocks of 1 MiB (below the line of blocks mapped on their
    // own), written, then freed: they join the heap's top.
    void leaveFreeAtTop()
    {
        void *blocks[40];
        for (void *&block : blocks) {
            block = malloc(size_t(1) << 20);
            if (block)
                memset(block, 0x5a, size_t(1) << 20);
        }
        for (int i = 39; i >= 0; --i)
            free(blocks[i]);
    }
};

enum class Step { CloseDocument, DropLastPage, ConvertToPdf, ConvertPictureToOfd };

// Stands for a trim that lasts: the first call waits until released and
// notes its thread; later calls (requests made meanwhile) go through.
struct HeldTrim
{
    QSemaphore entered, released;
    std::atomic<int> calls {0};
    std::atomic<std::thread::id> thread {};

    static void hook(void *arg)
    {
        auto *held = static_cast<HeldTrim *>(arg);
        if (held->calls++ != 0)
            return;
        held->thread = std::this_thread::get_id();
        held->entered.release();
        // A bar for a hang only: the row releases it.
        held->released.tryAcquire(1, 600000);
    }
};

} // namespace

Q_DECLARE_METATYPE(Step)

class TestZelHeapReturn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void freeTopGivenBack_data();
    void freeTopGivenBack();
    void callerNeverWaitsForTheTrim_data();
    void callerNeverWaitsForTheTrim();

private:
    // Readies the step up to its last call, which frees the document or
    // ends the conversion, and leaves the free top; returns that call.
    std::function<bool()> prepare(Step step);
    void steps_data();

    GlibcHeap m_heap;
    QTemporaryDir m_dir;
    QString m_ofd, m_png;
};

void TestZelHeapReturn::initTestCase()
{
    QVERIFY2(m_heap.find(), "glibc's malloc, free, mallopt or mallinfo2 not found");
    QVERIFY(m_dir.isValid());
    QCOMPARE(zel_library_init(1, 0), ZEL_OK);
    // The engine's thresholds, set again where its own call is the
    // sanitizer's.
    m_heap.mallopt(M_MMAP_THRESHOLD, 32 << 20);
    m_heap.mallopt(M_TRIM_THRESHOLD, 64 << 20);
    m_ofd = m_dir.filePath(QStringLiteral("square.ofd"));
    QVERIFY(OfdTest::writeFile(m_ofd, OfdTest::onePage(OfdTest::square(10, 10, 50, "200 0 0")).bytes()));
    m_png = m_dir.filePath(QStringLiteral("noise.png"));
    QVERIFY(OfdTest::writeFile(m_png, OfdTest::noisePng(300, 7)));
}

void TestZelHeapReturn::cleanupTestCase()
{
    zel_library_release();
}

void TestZelHeapReturn::init()
{
    // What an earlier row asked for is done before this one leaves its
    // free top.
    zel_wait_memory_returned_for_test();
}

void TestZelHeapReturn::cleanup()
{
    zel_set_memory_return_hook_for_test(nullptr, nullptr);
}

void TestZelHeapReturn::steps_data()
{
    QTest::addColumn<Step>("step");
    QTest::newRow("document drawn and closed") << Step::CloseDocument;
    QTest::newRow("closed document kept by a page: its drop") << Step::DropLastPage;
    QTest::newRow("OFD converted to PDF") << Step::ConvertToPdf;
    QTest::newRow("picture converted to OFD, no document opened") << Step::ConvertPictureToOfd;
}

std::function<bool()> TestZelHeapReturn::prepare(Step step)
{
    if (step == Step::CloseDocument || step == Step::DropLastPage) {
        zel_document_s *doc = OfdTest::openOfdFile(m_ofd);
        if (!doc)
            return nullptr;
        if (step == Step::CloseDocument) {
            if (OfdTest::drawSquarePage(doc, 1).isNull())
                return nullptr;
            m_heap.leaveFreeAtTop();
            return [doc] {
                zel_close_document(doc);
                return true;
            };
        }
        fz_page_s *page = zel_load_page(doc, 1);
        zel_close_document(doc);
        if (!page)
            return nullptr;
        m_heap.leaveFreeAtTop();
        return [page] {
            zel_drop_page(page);
            return true;
        };
    }
    const QByteArray source = QFile::encodeName(step == Step::ConvertToPdf ? m_ofd : m_png);
    const QByteArray target = QFile::encodeName(
        m_dir.filePath(QStringLiteral("converted-%1-%2").arg(QTest::currentTestFunction(), QTest::currentDataTag()))
        + (step == Step::ConvertToPdf ? ".pdf" : ".ofd"));
    m_heap.leaveFreeAtTop();
    return [step, source, target] {
        const zel_result rc = step == Step::ConvertToPdf
            ? zel_document_convert(source.constData(), target.constData(), "ofd", "pdf", 0, "*", 0)
            : zel_conver_to_ofd(source.constData(), target.constData());
        return rc == ZEL_OK;
    };
}

void TestZelHeapReturn::freeTopGivenBack_data()
{
    steps_data();
}

void TestZelHeapReturn::freeTopGivenBack()
{
    QFETCH(Step, step);
    const size_t kept = size_t(32) << 20;
    const std::function<bool()> last = prepare(step);
    QVERIFY2(last, "the document could not be opened, drawn or its page loaded");
    const size_t before = m_heap.freeAtTop();
    QVERIFY2(last(), "the conversion failed");
    zel_wait_memory_returned_for_test();
    const size_t after = m_heap.freeAtTop();
    // The fixture's own premise: glibc kept the 40 MiB.
    QVERIFY2(before >= kept, qPrintable(QStringLiteral("only %1 KiB free at the heap's top before the step")
                                            .arg(before >> 10)));
    QVERIFY2(after < (size_t(4) << 20),
             qPrintable(QStringLiteral("%1 KiB still free at the heap's top after the step (%2 KiB before)")
                            .arg(after >> 10)
                            .arg(before >> 10)));
}

void TestZelHeapReturn::callerNeverWaitsForTheTrim_data()
{
    steps_data();
}

// The step's last call is made on a thread of the row's; the trim it asks
// for is held.  The call returns while the trim is held, the trim is on
// another thread, and once let go it gives the top back.
void TestZelHeapReturn::callerNeverWaitsForTheTrim()
{
    QFETCH(Step, step);
    HeldTrim held;
    zel_set_memory_return_hook_for_test(&HeldTrim::hook, &held);
    const std::function<bool()> last = prepare(step);
    QVERIFY2(last, "the document could not be opened, drawn or its page loaded");
    QSemaphore returned;
    std::atomic<bool> ok {false};
    std::thread caller([&] {
        ok = last();
        returned.release();
    });
    const std::thread::id callerId = caller.get_id();
    const bool trimmed = held.entered.tryAcquire(1, 120000);
    // Order of events, whatever the machine's load: the call is back
    // before the trim it asked for is let go.
    const bool back = trimmed && held.thread != callerId && returned.tryAcquire(1, 120000);
    const bool trimmedOnCaller = trimmed && held.thread == callerId;
    held.released.release();
    caller.join();
    QVERIFY2(trimmed, "no memory was given back after the step");
    QVERIFY2(!trimmedOnCaller, "the memory was given back on the thread that made the step's call");
    QVERIFY2(back, "the step's call did not return while the memory was being given back");
    QVERIFY2(ok, "the conversion failed");
    zel_wait_memory_returned_for_test();
    QVERIFY2(m_heap.freeAtTop() < (size_t(4) << 20),
             qPrintable(QStringLiteral("%1 KiB still free at the heap's top once the held trim was let go")
                            .arg(m_heap.freeAtTop() >> 10)));
}

QTEST_GUILESS_MAIN(TestZelHeapReturn)
#include "tst_zelheapreturn.moc"
