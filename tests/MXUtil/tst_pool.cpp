// The object pool base: lending order, reuse, failures of the factory,
// clearing, and use from several threads.

#include "MXPoolBase.h"

#include <QAtomicInt>
#include <QThread>
#include <QtTest>

#include <vector>

namespace {

// A pool of ints that counts what it makes and disposes of, and that can be
// told to fail the next creations.
class IntPool : public MXPoolBase
{
public:
    explicit IntPool(QObject *parent = nullptr)
        : MXPoolBase(parent)
    {
    }
    // Only the derived pool can reach createOrg, so it fills itself.
    explicit IntPool(int count)
        : MXPoolBase(count, nullptr)
    {
        initPool(initialCount());
    }
    // Clearing has to happen here: once the base destructor runs, a virtual call no longer reaches
    // this class's destroyOrg, and the counters are gone.
    ~IntPool() override { clearPool(); }

    // Objects hold 1, 2, 3 and so on in order of creation, which lets tests tell them apart by
    // value. A failed creation uses up neither a number nor a count.
    void *createOrg() override
    {
        if (failNext > 0) {
            --failNext;
            return nullptr;
        }
        created.ref();
        return new int(nextValue++);
    }
    void destroyOrg(void *object) override
    {
        // The value is noted before the delete, so tests can check the order of disposal.
        destroyedValues.push_back(*static_cast<int *>(object));
        destroyed.ref();
        delete static_cast<int *>(object);
    }

    int failNext = 0;
    int nextValue = 1;
    QAtomicInt created;
    QAtomicInt destroyed;
    std::vector<int> destroyedValues;
};

int valueOf(void *object)
{
    return *static_cast<int *>(object);
}

} // namespace

class TestPool : public QObject
{
    Q_OBJECT

private slots:
    void popCreatesThenReuses();
    void lendsLastReturnedFirst();
    void nullIsIgnored();
    void failingFactory();
    void initPoolSkipsFailures();
    void clearPoolDisposesFreeAndLent();
    void foreignObjectIsTakenIn();
    void countingConstructorLeavesFillingToDerivedPool();
    void baseWarnsAboutUndisposedObjects();
    void threadsShareOnePool();
};

void TestPool::popCreatesThenReuses()
{
    IntPool pool;
    bool created = false;
    void *first = pool.popOrg(created);
    QVERIFY(first);
    QVERIFY(created);
    QCOMPARE(pool.inUseCount(), 1);

    pool.pushOrg(first);
    QCOMPARE(pool.inUseCount(), 0);
    QCOMPARE(pool.freeCount(), 1);

    void *again = pool.popOrg(created);
    QCOMPARE(again, first);
    QVERIFY(!created);
    // The second pop did not go to the factory.
    QCOMPARE(int(pool.created), 1);
    pool.pushOrg(again);
}

void TestPool::lendsLastReturnedFirst()
{
    IntPool pool;
    void *a = pool.popOrg();
    void *b = pool.popOrg();
    void *c = pool.popOrg();
    // Returned as a, c, b, an order unlike the one they were lent in, so the pops below can only
    // match if the latest return goes out first.
    pool.pushOrg(a);
    pool.pushOrg(c);
    pool.pushOrg(b);
    QCOMPARE(pool.popOrg(), b);
    QCOMPARE(pool.popOrg(), c);
    QCOMPARE(pool.popOrg(), a);
    bool created = false;
    void *d = pool.popOrg(created);
    QVERIFY(created);
    // All three earlier objects are lent again, so a fourth had to be made.
    QCOMPARE(valueOf(d), 4);
}

void TestPool::nullIsIgnored()
{
    IntPool pool;
    pool.initPool(1);
    pool.pushOrg(nullptr);
    QCOMPARE(pool.freeCount(), 1);
    QCOMPARE(pool.inUseCount(), 0);
}

void TestPool::failingFactory()
{
    IntPool pool;
    void *held = pool.popOrg();
    pool.failNext = 1;
    bool created = false;
    QCOMPARE(pool.popOrg(created), nullptr);
    // The flag says the factory was asked, not that it succeeded; a caller has to check the
    // pointer as well.
    QVERIFY(created);
    QCOMPARE(pool.inUseCount(), 1);
    QCOMPARE(pool.freeCount(), 0);
    pool.pushOrg(held);
}

void TestPool::initPoolSkipsFailures()
{
    IntPool pool;
    pool.failNext = 1;
    pool.initPool(3);
    // Three attempts, the first of which fails: it is skipped and not tried again.
    QCOMPARE(pool.freeCount(), 2);
    QCOMPARE(int(pool.created), 2);
    // Zero and negative counts add nothing and remove nothing.
    pool.initPool(0);
    pool.initPool(-2);
    QCOMPARE(pool.freeCount(), 2);
}

void TestPool::clearPoolDisposesFreeAndLent()
{
    IntPool pool;
    pool.initPool(2); // values 1, 2 free; 2 is lent first
    void *lent = pool.popOrg();
    QCOMPARE(valueOf(lent), 2);
    void *second = pool.popOrg();
    pool.pushOrg(second); // 1 free again
    pool.initPool(1); // 3 free, on top

    pool.clearPool();
    QCOMPARE(int(pool.destroyed), 3);
    // Free objects go from the last added to the first, then the lent ones.
    QCOMPARE(pool.destroyedValues, (std::vector<int> {3, 1, 2}));
    QCOMPARE(pool.freeCount(), 0);
    QCOMPARE(pool.inUseCount(), 0);

    pool.clearPool();
    // Still 3: the first clearing forgot its objects, so none is deleted twice.
    QCOMPARE(int(pool.destroyed), 3);
    // The pool works again after clearing.
    bool created = false;
    void *fresh = pool.popOrg(created);
    QVERIFY(created);
    pool.pushOrg(fresh);
}

void TestPool::foreignObjectIsTakenIn()
{
    IntPool pool;
    // The pool becomes the owner and later disposes of it through destroyOrg, so the object must
    // come from a plain new int to match the delete there.
    pool.pushOrg(new int(42));
    QCOMPARE(pool.freeCount(), 1);
    void *object = pool.popOrg();
    QCOMPARE(valueOf(object), 42);
    pool.pushOrg(object);
}

void TestPool::countingConstructorLeavesFillingToDerivedPool()
{
    IntPool pool(3);
    QCOMPARE(pool.initialCount(), 3);
    QCOMPARE(pool.freeCount(), 3);
    // Filled with 1, 2, 3, so the last one added is lent first. It stays lent, yet clearPool()
    // disposes of it too, which gives 3 below.
    QCOMPARE(valueOf(pool.popOrg()), 3);
    pool.clearPool();
    QCOMPARE(int(pool.destroyed), 3);
}

void TestPool::baseWarnsAboutUndisposedObjects()
{
    // Never calls clearPool(), so the base destructor finds the lent object. That object is a
    // member, so there is nothing to free and destroyOrg can stay empty.
    struct ForgetfulPool : MXPoolBase
    {
        void *createOrg() override { return &storage; }
        void destroyOrg(void *) override { }
        int storage = 0;
    };
    auto *pool = new ForgetfulPool;
    pool->popOrg();
    // Must be registered before the delete, which is when the warning comes; the test fails if it
    // does not.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("MXPoolBase: destroyed holding 0 free and 1 lent"));
    delete pool;
}

void TestPool::threadsShareOnePool()
{
    IntPool pool;
    const int threads = 8;
    const int rounds = 2000;
    std::vector<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(QThread::create([&pool] {
            for (int i = 0; i < rounds; ++i) {
                // Each thread holds two objects at a time, so threads keep competing for the free
                // ones.
                void *a = pool.popOrg();
                void *b = pool.popOrg();
                pool.pushOrg(a);
                pool.pushOrg(b);
            }
        }));
        workers.back()->start();
    }
    for (QThread *worker : workers) {
        // All workers have to end before the counts are read and the pool goes out of scope.
        QVERIFY(worker->wait(60000));
        delete worker;
    }
    // Every object made is either free now or was never lost.
    QCOMPARE(pool.inUseCount(), 0);
    QCOMPARE(pool.freeCount(), int(pool.created));
    // At most 8 * 2 = 16 objects are out at once, and a new one is made only when none is free.
    QVERIFY(int(pool.created) <= 2 * threads);
}

QTEST_GUILESS_MAIN(TestPool)
#include "tst_pool.moc"
