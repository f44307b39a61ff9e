// The engine's counting allocator, built into the test: what a block is
// charged, and where it goes when MuPDF resizes it the ways it does.
#include "zel-memory.h"

#include <QtTest>

#include <malloc.h>
#include <string.h>

namespace {

struct Steps {
    void *block = nullptr;
    int moves = 0;
};

// One resize through the allocator; counts the times the block moved.
void resize(engine_budget *budget, Steps *s, size_t size)
{
    void *p = engine_budget_allocator.realloc(budget, s->block, size);
    QVERIFY2(p, qPrintable(QStringLiteral("resize to %1 refused").arg(size)));
    if (p != s->block)
        s->moves++;
    s->block = p;
}

} // namespace

class TestZelMemory : public QObject
{
    Q_OBJECT

private slots:
    void growthBySmallSteps_data();
    void growthBySmallSteps();
    void cutBlockGivesMemoryBack();
};

// A block of some size grown by small steps, with what MuPDF asks for
// between the steps.  It must be copied a handful of times, however many
// steps there are (a quarter more room each time it moves), and charge its
// budget exactly its size throughout.
void TestZelMemory::growthBySmallSteps_data()
{
    QTest::addColumn<size_t>("start");
    QTest::addColumn<size_t>("step");
    QTest::addColumn<long>("between"); // size asked for between steps, relative; 1: none

    // A PDF's object table, one object (24 bytes) at a time.
    QTest::newRow("one entry at a time") << size_t(96 << 10) << size_t(24) << 1L;
    // A text's glyphs grow 36 (576 bytes) at a time, and MuPDF asks for the
    // size the text has whenever it ends exactly at its room.
    QTest::newRow("text asked its own size between steps") << size_t(64 << 10) << size_t(576) << 0L;
    // A buffer trimmed by a few bytes before it grows again.
    QTest::newRow("trimmed a little between steps") << size_t(128 << 10) << size_t(1024) << -16L;
}

void TestZelMemory::growthBySmallSteps()
{
    QFETCH(size_t, start);
    QFETCH(size_t, step);
    QFETCH(long, between);
    engine_budget *budget = engine_new_budget(size_t(1) << 30);
    QVERIFY(budget);
    Steps s;
    s.block = engine_budget_allocator.malloc(budget, start);
    QVERIFY(s.block);
    size_t size = start;
    const int steps = 400;
    for (int i = 0; i < steps; i++) {
        if (between != 1) {
            const size_t asked = size - size_t(-between);
            resize(budget, &s, asked);
            QCOMPARE(engine_budget_used(budget), asked);
            size = asked;
        }
        size += step;
        resize(budget, &s, size);
        QCOMPARE(engine_budget_used(budget), size);
        memset(static_cast<unsigned char *>(s.block) + size - step, 0x5a, step);
    }
    // 400 steps make the block 1.7 to 4.2 times larger: at a quarter more
    // room per move, at most 7 moves (MuPDF's first step included).
    QVERIFY2(s.moves <= 8, qPrintable(QStringLiteral("the block moved %1 times in %2 steps").arg(s.moves).arg(steps)));
    engine_budget_allocator.free(budget, s.block);
    QCOMPARE(engine_budget_used(budget), size_t(0));
    engine_drop_budget(budget);
}

// A block cut well below the room it holds gives its memory back, as MuPDF
// trimming a finished buffer expects; its budget is charged what is left.
void TestZelMemory::cutBlockGivesMemoryBack()
{
    engine_budget *budget = engine_new_budget(size_t(1) << 30);
    QVERIFY(budget);
    Steps s;
    s.block = engine_budget_allocator.malloc(budget, size_t(1) << 20);
    QVERIFY(s.block);
    resize(budget, &s, (size_t(1) << 20) + 64); // given room to grow
    resize(budget, &s, size_t(100) << 10);
    QCOMPARE(engine_budget_used(budget), size_t(100) << 10);
    QVERIFY2(malloc_usable_size(static_cast<char *>(s.block) - 16) < (size_t(200) << 10),
             qPrintable(QStringLiteral("a block cut to 100 KiB still holds %1 bytes")
                            .arg(malloc_usable_size(static_cast<char *>(s.block) - 16))));
    engine_budget_allocator.free(budget, s.block);
    engine_drop_budget(budget);
}

QTEST_GUILESS_MAIN(TestZelMemory)
#include "tst_zelmemory.moc"
