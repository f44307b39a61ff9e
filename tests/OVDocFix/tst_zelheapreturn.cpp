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
// memory back), takes its step, and reads the top's size.
#include "ofdtestpackage.h"

#include <QTemporaryDir>
#include <QtTest>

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

} // namespace

Q_DECLARE_METATYPE(Step)

class TestZelHeapReturn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void freeTopGivenBack_data();
    void freeTopGivenBack();

private:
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

void TestZelHeapReturn::freeTopGivenBack_data()
{
    QTest::addColumn<Step>("step");
    QTest::newRow("document drawn and closed") << Step::CloseDocument;
    QTest::newRow("closed document kept by a page: its drop") << Step::DropLastPage;
    QTest::newRow("OFD converted to PDF") << Step::ConvertToPdf;
    QTest::newRow("picture converted to OFD, no document opened") << Step::ConvertPictureToOfd;
}

void TestZelHeapReturn::freeTopGivenBack()
{
    QFETCH(Step, step);
    const QByteArray ofd = QFile::encodeName(m_ofd);
    const size_t kept = size_t(32) << 20;
    size_t before = 0;
    if (step == Step::CloseDocument || step == Step::DropLastPage) {
        zel_document_s *doc = OfdTest::openOfdFile(m_ofd);
        QVERIFY(doc);
        fz_page_s *page = nullptr;
        if (step == Step::CloseDocument) {
            QVERIFY(!OfdTest::drawSquarePage(doc, 1).isNull());
        } else {
            page = zel_load_page(doc, 1);
            QVERIFY(page);
            zel_close_document(doc);
        }
        m_heap.leaveFreeAtTop();
        before = m_heap.freeAtTop();
        if (step == Step::CloseDocument)
            zel_close_document(doc);
        else
            zel_drop_page(page);
    } else {
        const QString target = m_dir.filePath(QStringLiteral("converted-%1").arg(QTest::currentDataTag()));
        m_heap.leaveFreeAtTop();
        before = m_heap.freeAtTop();
        const zel_result rc = step == Step::ConvertToPdf
            ? zel_document_convert(ofd.constData(), QFile::encodeName(target + ".pdf").constData(), "ofd", "pdf", 0,
                                   "*", 0)
            : zel_conver_to_ofd(QFile::encodeName(m_png).constData(), QFile::encodeName(target + ".ofd").constData());
        QCOMPARE(rc, ZEL_OK);
    }
    const size_t after = m_heap.freeAtTop();
    // The fixture's own premise: glibc kept the 40 MiB.
    QVERIFY2(before >= kept, qPrintable(QStringLiteral("only %1 KiB free at the heap's top before the step")
                                            .arg(before >> 10)));
    QVERIFY2(after < (size_t(4) << 20),
             qPrintable(QStringLiteral("%1 KiB still free at the heap's top after the step (%2 KiB before)")
                            .arg(after >> 10)
                            .arg(before >> 10)));
}

QTEST_GUILESS_MAIN(TestZelHeapReturn)
#include "tst_zelheapreturn.moc"
