// Documents used by different threads at the same time: each thread opens
// its own documents, and the pictures equal those rendered alone.  (Run this
// one under ThreadSanitizer by hand after changes to contexts or caches.)
#include "zeltestpdf.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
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

} // namespace

class TestZelThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { zel_library_init(1, 0); }
    void cleanupTestCase() { zel_library_release(); }
    void documentsOnSeveralThreads();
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

QTEST_GUILESS_MAIN(TestZelThreads)
#include "tst_zelthreads.moc"
