// An export stopped while a page is being drawn: the stop ends that
// drawing too, instead of waiting for its time to run out, and nothing is
// written.

#include "fakedocument.h"

#include "MXExportJob.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using MirvexTest::FakeDocumentPrivate;

class tst_ExportJob : public QObject
{
    Q_OBJECT
private slots:
    void stopEndsThePageBeingDrawn();
};

void tst_ExportJob::stopEndsThePageBeingDrawn()
{
    MXDocument doc;
    FakeDocumentPrivate *fake = FakeDocumentPrivate::adopt(doc, 3);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    MXExportJob job(&doc, out.filePath(QStringLiteral("1.png")), QStringLiteral("all"));
    // Held as a page whose drawing would not end on its own; the release
    // only rescues a failing run.
    fake->hold();
    bool written = true;
    std::thread worker([&job, &written]() { written = job.run(); });
    const auto join = qScopeGuard([&worker, fake]() {
        fake->release();
        if (worker.joinable())
            worker.join();
    });
    QVERIFY(fake->waitUntilInside(30000));
    job.stop();
    QTRY_COMPARE_WITH_TIMEOUT(fake->stoppedRenders(), 1, 30000);
    worker.join();
    QVERIFY(!written);
    QCOMPARE(job.errorString(), QStringLiteral("stopped"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(fake->calls().size(), 1);
}

QTEST_MAIN(tst_ExportJob)
#include "tst_exportjob.moc"
