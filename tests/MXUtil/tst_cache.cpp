#include "MXCacheManager.h"

#include <QtTest>

namespace {
// Pictures that tell which slot they were stored in, so eviction can be
// checked without guessing; ASan reports any picture a cache fails to delete.
QImage *picture(int tag)
{
    QImage *img = new QImage(1, 1, QImage::Format_RGB32);
    img->setText("tag", QString::number(tag));
    return img;
}
} // namespace

class TestCache : public QObject
{
    Q_OBJECT

private slots:
    void pageAndBlockEviction_data()
    {
        QTest::addColumn<QList<int>>("pages"); // stored in this order, block 0 each
        QTest::addColumn<QList<int>>("kept");
        QTest::addColumn<QList<int>>("dropped");

        QList<int> hundred;
        for (int p = 1; p <= 100; ++p)
            hundred << p;
        QTest::newRow("101st page drops smallest")
            << (hundred + QList<int> {200}) << QList<int> {2, 100, 200} << QList<int> {1};
        QTest::newRow("smaller new page drops smallest held")
            << (hundred + QList<int> {0}) << QList<int> {0, 2, 100} << QList<int> {1};
        QTest::newRow("under the limit") << QList<int> {5, 3} << QList<int> {3, 5} << QList<int> {};
    }

    void pageAndBlockEviction()
    {
        QFETCH(QList<int>, pages);
        QFETCH(QList<int>, kept);
        QFETCH(QList<int>, dropped);
        MXDocumentCache cache;
        for (int p : pages)
            cache.insertImage(p, 0, picture(p));
        for (int p : kept) {
            QVERIFY2(cache.getImage(p, 0), qPrintable(QString("page %1").arg(p)));
            QCOMPARE(cache.getImage(p, 0)->text("tag"), QString::number(p));
        }
        for (int p : dropped)
            QVERIFY(!cache.getImage(p, 0));
    }

    void blocksOfOnePage()
    {
        MXDocumentCache cache;
        for (int b = 1; b <= 10; ++b)
            cache.insertImage(7, b, picture(b));
        cache.insertImage(7, 11, picture(11));
        QVERIFY(!cache.getImage(7, 1));
        QVERIFY(cache.getImage(7, 2));
        QVERIFY(cache.getImage(7, 11));

        // A slot already held keeps its first picture; the offered one stays
        // the caller's.
        QImage *offered = picture(99);
        cache.insertImage(7, 5, offered);
        QCOMPARE(cache.getImage(7, 5)->text("tag"), QString("5"));
        delete offered;

        cache.clearPageCache(7);
        QVERIFY(!cache.getImage(7, 2));
        cache.clearPageCache(12345); // not held: nothing
    }

    void documentEviction()
    {
        MXCacheManager manager;
        const QStringList names = {"b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
        for (const QString &n : names) {
            auto *c = new MXDocumentCache();
            manager.insertImage(n, c, 1, 1, picture(1));
        }
        // Eleventh name, smaller than all: the smallest registered goes first.
        auto *a = new MXDocumentCache();
        manager.insertDocumentCache("a", a);
        QVERIFY(!manager.getDocumentCache("b"));
        QCOMPARE(manager.getDocumentCache("a"), a);
        QVERIFY(manager.getImage("c", 1, 1));

        // Registering a name twice keeps the first cache.
        MXDocumentCache second;
        manager.insertDocumentCache("a", &second);
        QCOMPARE(manager.getDocumentCache("a"), a);

        manager.clearDocumentCache("c");
        QVERIFY(!manager.getDocumentCache("c"));
        manager.clearDocumentCache("zz");
        manager.clearPageCache("d", 1);
        QVERIFY(!manager.getImage("d", 1, 1));
        QVERIFY(!manager.getImage("nope", 1, 1));
    }

    // One cache object under two names would be deleted twice (ASan reports
    // it when the manager goes) and left dangling by evicting either name.
    void oneCacheIsRegisteredOnce()
    {
        auto *manager = new MXCacheManager;
        auto *cache = new MXDocumentCache;
        manager->insertImage("a", cache, 1, 1, picture(1));
        QVERIFY(manager->insertDocumentCache("a", cache)); // already there: fine
        QVERIFY(!manager->insertDocumentCache("b", cache));
        QVERIFY(!manager->insertDocumentCache("c", nullptr));
        // The picture still goes to the cache given, which "a" owns.
        manager->insertImage("b", cache, 1, 2, picture(2));
        QVERIFY(!manager->getDocumentCache("b"));
        QCOMPARE(manager->getImage("a", 1, 2)->text("tag"), QString("2"));
        manager->clearDocumentCache("b"); // not registered: nothing
        QCOMPARE(manager->getDocumentCache("a"), cache);
        delete manager;
    }

    void invalidInsertsStoreNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withCache");
        QTest::addColumn<bool>("withImage");
        QTest::newRow("empty name") << "" << true << true;
        QTest::newRow("null cache") << "x" << false << true;
        QTest::newRow("null picture") << "x" << true << false;
    }

    void invalidInsertsStoreNothing()
    {
        QFETCH(QString, name);
        QFETCH(bool, withCache);
        QFETCH(bool, withImage);
        MXCacheManager manager;
        MXDocumentCache cache;
        QScopedPointer<QImage> image(withImage ? picture(0) : nullptr);
        manager.insertImage(name, withCache ? &cache : nullptr, 1, 1, image.data());
        QVERIFY(!manager.getDocumentCache(name));
        QVERIFY(!cache.getImage(1, 1));
    }
};

QTEST_GUILESS_MAIN(TestCache)
#include "tst_cache.moc"
