// The queue of handed-over paths: a flood that arrives while a path opens
// or while a failure is shown waits instead of opening a box inside the
// box; failures of one kind are shown once with their count; the queue is
// bounded.

#include "MXOpenQueue.h"

#include <QtTest>

namespace {

const QString kMissing = QStringLiteral("该文件不存在。");
const QString kTwice = QStringLiteral("文件重复打开！");

// Opens by the path's name: "/missing…" and "/open…" fail with their
// texts, anything else opens.  Records how deep opens and boxes nest.
struct Harness
{
    explicit Harness(int maxPending = MXOpenQueue::kDefaultMaxPending)
        : queue([this](const QString &path) { return open(path); },
              [this](const QString &text) { report(text); }, maxPending)
    {
    }

    QStringList open(const QString &path)
    {
        ++depth;
        maxDepth = qMax(maxDepth, depth);
        opened << path;
        if (onOpen)
            onOpen(path);
        --depth;
        if (path.startsWith(QLatin1String("/missing")))
            return {kMissing};
        if (path.startsWith(QLatin1String("/open")))
            return {kTwice};
        if (path.startsWith(QLatin1String("/gone")))
            return {kMissing + QLatin1Char('\n') + path};
        return {};
    }
    void report(const QString &text)
    {
        ++depth;
        maxDepth = qMax(maxDepth, depth);
        shown << text;
        // A modal box runs an event loop: hand-overs come in meanwhile.
        if (onReport)
            onReport(text);
        --depth;
    }

    MXOpenQueue queue;
    std::function<void(const QString &)> onOpen, onReport;
    QStringList opened, shown;
    int depth = 0, maxDepth = 0;
};

} // namespace

class TestOpenQueue : public QObject
{
    Q_OBJECT

private slots:
    void floodDuringABoxWaits();
    void floodDuringAnOpenWaits();
    void failuresShownOncePerKind_data();
    void failuresShownOncePerKind();
    void failuresNameTheirFiles_data();
    void failuresNameTheirFiles();
    void queueIsBounded();
    void holdKeepsPathsUntilResumed();
};

// Thousands of missing paths handed over while the first failure is shown:
// one box at a time, and one box for all of them.
void TestOpenQueue::floodDuringABoxWaits()
{
    Harness h;
    bool flooded = false;
    h.onReport = [&](const QString &) {
        if (flooded)
            return;
        flooded = true;
        for (int i = 0; i < 900; ++i)
            QVERIFY(h.queue.enqueue(QStringLiteral("/missing/%1.ofd").arg(i)));
    };
    QVERIFY(h.queue.enqueue(QStringLiteral("/missing/first.ofd")));
    QCOMPARE(h.maxDepth, 1);
    QCOMPARE(h.opened.size(), 901);
    QCOMPARE(h.shown, QStringList({kMissing, MXOpenQueue::summary(kMissing, 900)}));
    QCOMPARE(h.queue.pending(), 0);
}

void TestOpenQueue::floodDuringAnOpenWaits()
{
    Harness h;
    h.onOpen = [&](const QString &path) {
        if (path == QLatin1String("/first.ofd"))
            for (int i = 0; i < 5; ++i)
                h.queue.enqueue(QStringLiteral("/missing/%1.ofd").arg(i));
    };
    QVERIFY(h.queue.enqueue(QStringLiteral("/first.ofd")));
    QCOMPARE(h.maxDepth, 1);
    QCOMPARE(h.opened.size(), 6);
    QCOMPARE(h.opened.last(), QStringLiteral("/missing/4.ofd"));
    QCOMPARE(h.shown, QStringList {MXOpenQueue::summary(kMissing, 5)});
}

void TestOpenQueue::failuresShownOncePerKind_data()
{
    QTest::addColumn<QStringList>("paths"); // the first one brings the rest
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("one failure keeps its text")
        << QStringList {QStringLiteral("/missing/a.ofd")} << QStringList {kMissing};
    QTest::newRow("a good path shows nothing")
        << QStringList {QStringLiteral("/good.ofd")} << QStringList();
    QTest::newRow("two kinds, in their first order")
        << QStringList {QStringLiteral("/good.ofd"), QStringLiteral("/open/a.ofd"),
               QStringLiteral("/missing/a.ofd"), QStringLiteral("/open/b.ofd"),
               QStringLiteral("/missing/b.ofd"), QStringLiteral("/missing/c.ofd")}
        << QStringList {MXOpenQueue::summary(kTwice, 2), MXOpenQueue::summary(kMissing, 3)};
}

void TestOpenQueue::failuresShownOncePerKind()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, shown);
    Harness h;
    h.onOpen = [&](const QString &path) {
        if (path == paths.first())
            for (const QString &next : paths.mid(1))
                h.queue.enqueue(next);
    };
    h.queue.enqueue(paths.first());
    QCOMPARE(h.shown, shown);
    QCOMPARE(h.opened, paths);
    QCOMPARE(MXOpenQueue::summary(kMissing, 1), kMissing);
    QVERIFY(MXOpenQueue::summary(kMissing, 3).startsWith(kMissing));
    QVERIFY(MXOpenQueue::summary(kMissing, 3).contains(QLatin1String("3")));
}

void TestOpenQueue::failuresNameTheirFiles_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown"); // "<n>" stands for the n-th path
    QTest::newRow("one") << 1 << "该文件不存在。\n<0>";
    QTest::newRow("three, grouped by their first line") << 3 << "该文件不存在。\n<0>\n<1>\n<2>\n（共 3 个文件）";
    QTest::newRow("twelve: ten named") << 12
        << "该文件不存在。\n<0>\n<1>\n<2>\n<3>\n<4>\n<5>\n<6>\n<7>\n<8>\n<9>\n…\n（共 12 个文件）";
}

void TestOpenQueue::failuresNameTheirFiles()
{
    QFETCH(int, count);
    QFETCH(QString, shown);
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("/gone/%1.ofd").arg(i);
    for (int i = 0; i < count; ++i)
        shown.replace(QStringLiteral("<%1>").arg(i), paths.at(i));
    Harness h;
    h.onOpen = [&](const QString &path) {
        if (path == paths.first())
            for (const QString &next : paths.mid(1))
                h.queue.enqueue(next);
    };
    h.queue.enqueue(paths.first());
    QCOMPARE(h.shown, QStringList {shown});
}

void TestOpenQueue::queueIsBounded()
{
    Harness h(5);
    int accepted = 0;
    h.onOpen = [&](const QString &path) {
        if (path == QLatin1String("/first.ofd"))
            for (int i = 0; i < 12; ++i)
                accepted += h.queue.enqueue(QStringLiteral("/missing/%1.ofd").arg(i)) ? 1 : 0;
    };
    QVERIFY(h.queue.enqueue(QStringLiteral("/first.ofd")));
    QCOMPARE(accepted, 5);
    QCOMPARE(h.queue.refused(), 7);
    QCOMPARE(h.opened.size(), 6);
    QCOMPARE(h.shown, QStringList {MXOpenQueue::summary(kMissing, 5)});
    // Room again once the queue has been worked off.
    QVERIFY(h.queue.enqueue(QStringLiteral("/good.ofd")));
}

// While the hold holds (a modal dialog is up) paths wait, in order, also
// one that an opening left a hold behind; resume() opens them once it is
// gone, and not before.
void TestOpenQueue::holdKeepsPathsUntilResumed()
{
    Harness h;
    bool held = true;
    h.queue.setHold([&held]() { return held; });
    QVERIFY(h.queue.enqueue(QStringLiteral("/a.ofd")));
    QVERIFY(h.queue.enqueue(QStringLiteral("/missing/b.ofd")));
    QVERIFY(h.opened.isEmpty());
    QCOMPARE(h.queue.pending(), 2);
    h.queue.resume();
    QVERIFY(h.opened.isEmpty());

    held = false;
    // The first opening leaves a dialog up: the second path waits for it.
    h.onOpen = [&held](const QString &) { held = true; };
    h.queue.resume();
    QCOMPARE(h.opened, QStringList{QStringLiteral("/a.ofd")});
    QCOMPARE(h.queue.pending(), 1);
    h.onOpen = nullptr;
    held = false;
    h.queue.resume();
    QCOMPARE(h.opened, (QStringList{QStringLiteral("/a.ofd"), QStringLiteral("/missing/b.ofd")}));
    QCOMPARE(h.shown, QStringList{MXOpenQueue::summary(kMissing, 1)});
    QCOMPARE(h.queue.pending(), 0);
}

QTEST_MAIN(TestOpenQueue)
#include "tst_openqueue.moc"
