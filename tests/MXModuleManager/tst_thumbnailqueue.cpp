// The render queue's second list: whole-page thumbnail jobs that the page
// view's passes leave alone and that wait while any block waits; and what
// both lists do with a block already in flight.
#include "viewtest.h"

#include "MXDocViewRenderQueue.h"

#include <QtTest>

#include <QElapsedTimer>

#include <chrono>
#include <thread>

using namespace ViewTest;

namespace {

MXDocViewRenderJob thumbnailJob(int page)
{
    MXDocViewRenderJob job;
    job.page = page;
    job.physicalRect = QRectF(0, 0, 200, 300);
    job.zoom = 0.1f;
    job.generation = 1;
    return job;
}

MXDocViewRenderJob blockJob(int page, int block)
{
    MXDocViewRenderJob job;
    job.page = page;
    job.block = block;
    job.physicalRect = QRectF(0, 0, 100, 100);
    job.zoom = 1.0f;
    job.generation = 1;
    return job;
}

} // namespace

class TestThumbnailQueue : public QObject
{
    Q_OBJECT

private slots:
    void blocksGoFirstAndPassesKeepThumbnails();
    void resultsAreMarked();
    void shutDownDropsThumbnails();
    void aBlockInFlightIsNotQueuedAgain_data();
    void aBlockInFlightIsNotQueuedAgain();
    void aBusyGuiThreadIsHandedTheNewestPictureOnly();
};

void TestThumbnailQueue::blocksGoFirstAndPassesKeepThumbnails()
{
    MXDocument doc;
    FakeDocumentPrivate *fake = FakeDocumentPrivate::adopt(doc, 10, QSize(200, 300));
    MXDocViewRenderQueue queue(&doc);
    QSignalSpy results(&queue, &MXDocViewRenderQueue::blockRendered);
    fake->hold();
    // The worker takes the first block and is held inside the renderer.
    queue.replaceJobs({blockJob(1, 1)});
    QVERIFY(fake->waitUntilInside(30000));
    QCOMPARE(queue.replaceThumbnailJobs({thumbnailJob(2), thumbnailJob(3)}), 0);
    // View passes replace their own list only.
    queue.replaceJobs({blockJob(4, 1), blockJob(5, 1)});
    queue.replaceJobs({blockJob(5, 1), blockJob(6, 1)});
    QCOMPARE(queue.waitingThumbnails(), 2);
    // A new thumbnail list drops the waiting thumbnails it no longer holds.
    QCOMPARE(queue.replaceThumbnailJobs({thumbnailJob(3), thumbnailJob(7)}), 1);
    fake->release();
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 5, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(queue.isIdle(), 30000);

    QList<int> order;
    for (const FakeDocumentPrivate::RenderCall &call : fake->calls()) {
        order << call.page;
        QVERIFY(!call.onGuiThread);
    }
    // Blocks 1, 5, 6 first, then the thumbnails 3 and 7.
    QCOMPARE(order, (QList<int>{1, 5, 6, 3, 7}));
}

void TestThumbnailQueue::resultsAreMarked()
{
    MXDocument doc;
    FakeDocumentPrivate::adopt(doc, 3, QSize(200, 300));
    MXDocViewRenderQueue queue(&doc);
    QSignalSpy results(&queue, &MXDocViewRenderQueue::blockRendered);
    queue.replaceThumbnailJobs({thumbnailJob(2)});
    QVERIFY(results.wait(30000) || results.count() == 1);
    const auto job = results.first().at(0).value<MXDocViewRenderJob>();
    const auto image = results.first().at(1).value<QImage>();
    QVERIFY(job.thumbnail);
    QCOMPARE(job.page, 2);
    QCOMPARE(image.size(), QSize(20, 30));
    // A block of the same page and generation is another job.
    MXDocViewRenderJob block = thumbnailJob(2);
    QVERIFY(!block.sameBlock(job));
}

void TestThumbnailQueue::shutDownDropsThumbnails()
{
    MXDocument doc;
    FakeDocumentPrivate *fake = FakeDocumentPrivate::adopt(doc, 10, QSize(200, 300));
    MXDocViewRenderQueue queue(&doc);
    fake->hold();
    queue.replaceThumbnailJobs({thumbnailJob(1), thumbnailJob(2), thumbnailJob(3)});
    QVERIFY(fake->waitUntilInside(30000));
    // Shut down while the first thumbnail is held inside the renderer: the
    // two waiting ones never start.
    std::thread closer([&queue]() { queue.shutDown(); });
    QTRY_VERIFY_WITH_TIMEOUT(queue.isShutDown(), 30000);
    fake->release();
    closer.join();
    QCOMPARE(queue.waitingThumbnails(), 0);
    QCOMPARE(fake->calls().size(), 1);
    QCOMPARE(queue.replaceThumbnailJobs({thumbnailJob(4)}), 0);
    QCOMPARE(queue.waitingThumbnails(), 0);
}

// A planner asks isInFlight() and then replaces the list; the worker may
// take a block in between.  A block that is rendering, or rendered and not
// yet delivered, is left out of the new list, so it is rendered once.
void TestThumbnailQueue::aBlockInFlightIsNotQueuedAgain_data()
{
    QTest::addColumn<bool>("thumbnail");
    QTest::newRow("page block") << false;
    QTest::newRow("thumbnail") << true;
}

void TestThumbnailQueue::aBlockInFlightIsNotQueuedAgain()
{
    QFETCH(bool, thumbnail);
    MXDocument doc;
    FakeDocumentPrivate *fake = FakeDocumentPrivate::adopt(doc, 10, QSize(200, 300));
    MXDocViewRenderQueue queue(&doc);
    QSignalSpy results(&queue, &MXDocViewRenderQueue::blockRendered);
    const auto replace = [&](const QVector<MXDocViewRenderJob> &jobs) {
        return thumbnail ? queue.replaceThumbnailJobs(jobs) : queue.replaceJobs(jobs);
    };
    const MXDocViewRenderJob first = thumbnail ? thumbnailJob(1) : blockJob(1, 1);
    const MXDocViewRenderJob second = thumbnail ? thumbnailJob(2) : blockJob(2, 1);
    fake->hold();
    replace({first});
    QVERIFY(fake->waitUntilInside(30000));
    // Rendering now: a list that still holds it does not render it again.
    replace({first, second});
    fake->release();
    // The worker goes on to the second; its result and the first's wait
    // for this thread's event loop, which does not run meanwhile.
    for (int i = 0; i < 3000 && fake->calls().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QCOMPARE(fake->calls().size(), 2);
    // Rendered and not yet delivered: still in flight (a thumbnail job as
    // the queue marks it).
    MXDocViewRenderJob asked = first;
    asked.thumbnail = thumbnail;
    QVERIFY(queue.isInFlight(asked));
    replace({first, second});
    QTRY_VERIFY_WITH_TIMEOUT(queue.isIdle(), 30000);
    QCOMPARE(results.count(), 2);
    QList<int> pages;
    for (const FakeDocumentPrivate::RenderCall &call : fake->calls())
        pages << call.page;
    QCOMPARE(pages, (QList<int>{1, 2}));
}



// A script changes the page again and again while the GUI thread does not
// get to its events: each change plans the block anew, and the worker
// renders each plan.  Only the newest picture of a block is kept for
// delivery; the stale ones are let go at once, not held in the event
// queue (a thousand changes held some 3 GB of pictures).
void TestThumbnailQueue::aBusyGuiThreadIsHandedTheNewestPictureOnly()
{
    MXDocument doc;
    FakeDocumentPrivate *fake = FakeDocumentPrivate::adopt(doc, 3, QSize(200, 300));
    MXDocViewRenderQueue queue(&doc);
    QSignalSpy results(&queue, &MXDocViewRenderQueue::blockRendered);
    const int changes = 50;
    for (int n = 0; n < changes; ++n) {
        MXDocViewRenderJob job = blockJob(1, 1);
        job.pageGeneration = quint64(n + 1);
        queue.replaceJobs({job});
        // Waits without taking the GUI thread's events.
        QElapsedTimer waited;
        waited.start();
        while (fake->calls().size() < n + 1 && waited.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCOMPARE(fake->calls().size(), n + 1);
    }
    QCOMPARE(results.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(queue.isIdle(), 30000);
    // The newest finished picture waited; the last one may still have been
    // rendering when the events were taken, and came after it.
    QVERIFY2(results.count() <= 2, qPrintable(QString::number(results.count())));
    QCOMPARE(results.last().at(0).value<MXDocViewRenderJob>().pageGeneration, quint64(changes));
    QVERIFY(!results.last().at(1).value<QImage>().isNull());
}

QTEST_MAIN(TestThumbnailQueue)
#include "tst_thumbnailqueue.moc"
