// The batch conversion dialog and its worker: where each PDF goes, what is
// refused or asked before a start, the state of every row, stopping and
// closing mid-batch, and that nothing stopped or failed leaves a file.
#include "boxanswer.h"
#include "helddrawing.h"
#include "mainframetest.h"
#include "mirvextest.h"
#include "ofdbook.h"
#include "partlydrawnofd.h"
#include "showntexts.h"

#include "MXConvertDlg.h"
#include "MXConvertThread.h"
#include "MXDocument.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include "zel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWaitCondition>
#include <QtTest>

#include <atomic>
#include <functional>

namespace {

const int kLong = 30000;

QStringList rowStates(MXConvertDlg &dlg)
{
    auto *table = dlg.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QStringList states;
    for (int row = 0; row < table->rowCount(); ++row)
        states << (table->item(row, 1) ? table->item(row, 1)->text() : QString());
    return states;
}

void clickStart(MXConvertDlg &dlg)
{
    dlg.findChild<QPushButton *>(QStringLiteral("dlgOK"))->click();
}

// Waits for the batch to end and for its last reports to reach the table.
bool batchEnds(MXConvertDlg &dlg, int ceiling = kLong)
{
    if (!dlg.thread())
        return true;
    if (dlg.thread()->isRunning() && !QSignalSpy(dlg.thread(), &QThread::finished).wait(ceiling)
        && dlg.thread()->isRunning())
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

// Files in the folder whose names the conversion would use for its
// temporary copies (".<name>.XXXXXX").
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression(QStringLiteral("^\\.")));
}

// Holds a batch on its worker thread once a progress message is told,
// until the test releases it or the batch is asked to stop, so that the
// test looks at a batch known to be running however fast the conversion
// is.  Made before the dialog, so that the dialog's end (which stops the
// worker and lets it go) comes first.
class BatchHold
{
public:
    void attach(MXConvertThread *thread, const QString &message)
    {
        m_connection = QObject::connect(thread, &MXConvertThread::converResult, thread,
            [this, thread, message](const QString &, const QString &msg) {
                if (msg != message)
                    return;
                m_held = true;
                QMutexLocker lock(&m_mutex);
                // The ceiling only keeps a failing test from hanging.
                QDeadlineTimer ceiling(2 * kLong);
                while (!m_released && !thread->isStopRequested() && !ceiling.hasExpired())
                    m_wake.wait(&m_mutex, 10);
            },
            Qt::DirectConnection);
    }
    ~BatchHold()
    {
        release();
        QObject::disconnect(m_connection);
    }

    bool held() const { return m_held; }
    void release()
    {
        QMutexLocker lock(&m_mutex);
        m_released = true;
        m_wake.wakeAll();
    }

private:
    QMetaObject::Connection m_connection;
    std::atomic<bool> m_held{false};
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_released = false;
};

// Watches the message boxes a close asks, without answering the question
// whether to stop (a question still open after a ceiling is answered 否,
// so that a failing test ends); it presses 确定 of any other box.  Their
// texts in order.
class QuestionLeftOpen : public QObject
{
public:
    explicit QuestionLeftOpen(std::function<void()> onQuestion)
        : m_onQuestion(std::move(onQuestion))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this]() { look(); });
        m_poll.start();
    }
    QStringList texts;

private:
    void look()
    {
        auto *box = qobject_cast<MXMessageBox *>(QApplication::activeModalWidget());
        if (box && box == m_last && m_question == box && m_ceiling.hasExpired()) {
            if (auto *no = box->findChild<MXButton *>(QStringLiteral("NoBtn")))
                QTimer::singleShot(0, box, [box, no]() { box->on_btn_clicked(no); });
            m_question = nullptr;
        }
        if (!box || box == m_last)
            return;
        m_last = box;
        texts << boxText(box);
        if (box->findChild<MXButton *>(QStringLiteral("YesBtn"))) {
            m_question = box;
            m_ceiling = QDeadlineTimer(2 * kLong);
            m_onQuestion();
            return;
        }
        if (auto *ok = box->findChild<MXButton *>(QStringLiteral("OkBtn")))
            QTimer::singleShot(0, box, [box, ok]() { box->on_btn_clicked(ok); });
        else
            QTimer::singleShot(0, box, &QWidget::close);
    }

    std::function<void()> m_onQuestion;
    QTimer m_poll;
    QPointer<MXMessageBox> m_last;
    QPointer<MXMessageBox> m_question;
    QDeadlineTimer m_ceiling;
};

// Starts a one-file batch and waits for its end, so that the dialog has
// its worker to hold before the batch the test is about; the PDF made is
// removed.
MXConvertThread *firstBatch(MXConvertDlg &dlg, const QString &file)
{
    dlg.addFiles({file});
    clickStart(dlg);
    if (!dlg.thread() || !batchEnds(dlg))
        return nullptr;
    QFile::remove(MXConvertDlg::pdfTarget(file, QString()));
    return dlg.thread();
}

} // namespace

class tst_ConvertDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfTarget_data();
    void pdfTarget();
    void refusedBeforeStart();
    void existingTargets_data();
    void existingTargets();
    void rowStatesOfABatch();
    void partlyWrittenPagesAreNamed();
    void stopLeavesNoFile_data();
    void stopLeavesNoFile();
    void secondStartAndDeletedRow();
    void closingMidBatch_data();
    void closingMidBatch();
    void stopReachesThePageBeingDrawn();
    void questionGoesWhenTheBatchEnds();
    void samplesToPdf();
    void changedWindowConvertsWhatItShows();

private:
    QString book(const QString &name, int pages, bool exportAllowed = true);
    QTemporaryDir m_dir;
};

void tst_ConvertDlg::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
}

QString tst_ConvertDlg::book(const QString &name, int pages, bool exportAllowed)
{
    const QString path = m_dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    return MirvexTest::writeFile(path, MirvexTest::makeOfdBook(pages, false, exportAllowed ? QByteArray() : MirvexTest::ofdNoExportPermission())) ? path : QString();
}

void tst_ConvertDlg::pdfTarget_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("target");
    QTest::newRow("beside") << "/data/a.ofd" << "" << "/data/a.pdf";
    QTest::newRow("into a folder") << "/data/a.ofd" << "/out" << "/out/a.pdf";
    QTest::newRow(".ofd in a folder name stays") << "/x.ofd/a.ofd" << "" << "/x.ofd/a.pdf";
    QTest::newRow("suffix in capitals") << "A.OFD" << "" << "A.pdf";
    QTest::newRow("no suffix") << "a" << "" << "a.pdf";
    QTest::newRow("other suffix") << "/d/a.xml" << "/out" << "/out/a.xml.pdf";
    QTest::newRow("only the last .ofd") << "/d/a.ofd.ofd" << "" << "/d/a.ofd.pdf";
}

void tst_ConvertDlg::pdfTarget()
{
    QFETCH(QString, source);
    QFETCH(QString, folder);
    QFETCH(QString, target);
    QCOMPARE(MXConvertDlg::pdfTarget(source, folder), target);
}

// A target that is a link to its own source fails its row and the source
// stays; two rows that would write one PDF stop the start with a message
// naming both.
void tst_ConvertDlg::refusedBeforeStart()
{
    const QString source = book(QStringLiteral("self/a.ofd"), 2);
    const QByteArray bytes = MirvexTest::readFile(source);
    QVERIFY(QFile::link(source, m_dir.filePath(QStringLiteral("self/a.pdf"))));
    {
        BoxAnswerer boxes;
        MXConvertDlg dlg(nullptr);
        dlg.addFiles({source});
        clickStart(dlg);
        QVERIFY(batchEnds(dlg));
        MX_COMPARE_TEXTS(rowStates(dlg), QStringList{"转换失败"});
        QCOMPARE(MirvexTest::readFile(source), bytes);
        MX_COMPARE_TEXTS(boxes.texts, QStringList());
    }

    const QString one = book(QStringLiteral("d1/a.ofd"), 1);
    const QString two = book(QStringLiteral("d2/a.ofd"), 1);
    const QString out = m_dir.filePath(QStringLiteral("clash"));
    QVERIFY(QDir().mkpath(out));
    BoxAnswerer boxes;
    MXConvertDlg dlg(nullptr);
    dlg.addFiles({one, two, one});
    QCOMPARE(rowStates(dlg).size(), 2);
    dlg.setOutputFolder(out);
    clickStart(dlg);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, kLong);
    QVERIFY(boxes.texts.first().contains(one));
    QVERIFY(boxes.texts.first().contains(two));
    QVERIFY(!dlg.thread() || !dlg.thread()->isRunning());
    MX_COMPARE_TEXTS(rowStates(dlg), (QStringList{"", ""}));
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_ConvertDlg::existingTargets_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("states");
    QTest::newRow("是 replaces") << int(MXMessageBox::Yes) << QStringList{"转换成功", "转换成功"};
    QTest::newRow("否 skips it") << int(MXMessageBox::No) << QStringList{"已跳过", "转换成功"};
}

// One question lists the PDFs that exist; only 是 replaces them.
void tst_ConvertDlg::existingTargets()
{
    QFETCH(int, answer);
    QFETCH(QStringList, states);
    const QString folder = QStringLiteral("existing-%1").arg(answer);
    const QString old = book(folder + QStringLiteral("/old.ofd"), 2);
    const QString fresh = book(folder + QStringLiteral("/fresh.ofd"), 1);
    const QString oldPdf = MXConvertDlg::pdfTarget(old, QString());
    QVERIFY(MirvexTest::writeFile(oldPdf, "older PDF"));
    BoxAnswerer boxes({answer});
    MXConvertDlg dlg(nullptr);
    dlg.addFiles({old, fresh});
    clickStart(dlg);
    QTRY_VERIFY_WITH_TIMEOUT(dlg.thread() && dlg.thread()->isFinished(), kLong);
    QVERIFY(batchEnds(dlg));
    MX_COMPARE_TEXT_COUNT(boxes.texts, 1);
    QVERIFY(boxes.texts.first().contains(oldPdf));
    QVERIFY(!boxes.texts.first().contains(MXConvertDlg::pdfTarget(fresh, QString())));
    MX_COMPARE_TEXTS(rowStates(dlg), states);
    const bool replaced = answer == MXMessageBox::Yes;
    QCOMPARE(MirvexTest::readFile(oldPdf) == "older PDF", !replaced);
    QVERIFY(QFileInfo::exists(MXConvertDlg::pdfTarget(fresh, QString())));
}

// Three files, the middle one cut short, one whose document forbids
// export: each row's states in order, the pages counted, PDFs only for
// the good ones, and nothing else left in the folder.
void tst_ConvertDlg::rowStatesOfABatch()
{
    const QString first = book(QStringLiteral("batch/first.ofd"), 3);
    const QString cut = book(QStringLiteral("batch/cut.ofd"), 3);
    const QByteArray whole = MirvexTest::readFile(cut);
    QVERIFY(MirvexTest::writeFile(cut, whole.left(whole.size() / 2)));
    const QString last = book(QStringLiteral("batch/last.ofd"), 2);
    const QString locked = book(QStringLiteral("batch/locked.ofd"), 2, false);

    BoxAnswerer boxes;
    MXConvertDlg dlg(nullptr);
    dlg.addFiles({first, cut, last, locked});
    // The first row's states as its cell shows them, each once, in order.
    // (Read on this thread: a spy on the converting thread's signal, made
    // once the batch has started, could take a report in the middle of
    // being made.)
    QStringList firstStates;
    auto *table = dlg.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QVERIFY(table);
    QObject::connect(table, &QTableWidget::itemChanged, &dlg, [&firstStates](QTableWidgetItem *item) {
        if (item->row() == 0 && item->column() == 1 && item->text().startsWith(QStringLiteral("转换"))
            && (firstStates.isEmpty() || firstStates.last() != item->text()))
            firstStates << item->text();
    });
    clickStart(dlg);
    QVERIFY(dlg.thread());
    QVERIFY(batchEnds(dlg));
    MX_COMPARE_TEXTS(rowStates(dlg), (QStringList{"转换成功", "转换失败", "转换成功", "转换失败"}));
    QCOMPARE(firstStates,
        (QStringList{"转换中...", "转换中... 1/3", "转换中... 2/3", "转换中... 3/3", "转换成功"}));
    QCOMPARE(QDir(m_dir.filePath(QStringLiteral("batch"))).entryList(QDir::Files | QDir::Hidden),
        (QStringList{"cut.ofd", "first.ofd", "first.pdf", "last.ofd", "last.pdf", "locked.ofd"}));
    MX_COMPARE_TEXTS(boxes.texts, QStringList());
}

// A file whose pages the engine draws only in part is converted as far as
// they go, and its row names those pages instead of reading 转换成功; the
// next file of the batch reads as before.
void tst_ConvertDlg::partlyWrittenPagesAreNamed()
{
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("partly"))));
    const QString partly = m_dir.filePath(QStringLiteral("partly/partly.ofd"));
    QVERIFY(MirvexTest::writeFile(partly, MirvexTest::partlyDrawnOfd()));
    const QString whole = book(QStringLiteral("partly/whole.ofd"), 2);
    BoxAnswerer boxes;
    MXConvertDlg dlg(nullptr);
    dlg.addFiles({partly, whole});
    clickStart(dlg);
    QVERIFY(dlg.thread());
    QVERIFY(batchEnds(dlg));
    MX_COMPARE_TEXTS(rowStates(dlg), (QStringList{"转换不完整: 第2、3页", "转换成功"}));
    QVERIFY(QFile::exists(MXConvertDlg::pdfTarget(partly, QString())));
    MX_COMPARE_TEXTS(boxes.texts, QStringList());
    // A long list is cut to its first pages and its count.
    QList<QPair<int, QString>> many;
    for (int page = 1; page <= 7; page++)
        many << qMakePair(page, QStringLiteral("cut"));
    MX_COMPARE_TEXT(MXConvertThread::doneState(many), QStringLiteral("转换不完整: 第1、2、3、4、5页等7页"));
}

void tst_ConvertDlg::stopLeavesNoFile_data()
{
    QTest::addColumn<bool>("olderPdf");
    QTest::newRow("new PDF") << false;
    QTest::newRow("an older PDF keeps its bytes") << true;
}

// A stop asked while page 2 is told: the row reads 已停止, no PDF and no
// temporary file; later rows are not started.
void tst_ConvertDlg::stopLeavesNoFile()
{
    QFETCH(bool, olderPdf);
    const QString folder = olderPdf ? QStringLiteral("stop-old") : QStringLiteral("stop-new");
    const QString source = book(folder + QStringLiteral("/long.ofd"), 6);
    const QString next = book(folder + QStringLiteral("/next.ofd"), 1);
    const QString pdf = MXConvertDlg::pdfTarget(source, QString());
    if (olderPdf)
        QVERIFY(MirvexTest::writeFile(pdf, "older PDF"));
    BoxAnswerer boxes({MXMessageBox::Yes});
    MXConvertDlg dlg(nullptr);
    dlg.addFiles({source, next});
    // The worker is made on the first start; the stop is asked on the
    // worker itself, at page 2, in a second batch.
    clickStart(dlg);
    MXConvertThread *thread = dlg.thread();
    QVERIFY(thread);
    QVERIFY(batchEnds(dlg));
    QFile::remove(MXConvertDlg::pdfTarget(source, QString()));
    QFile::remove(MXConvertDlg::pdfTarget(next, QString()));
    if (olderPdf)
        QVERIFY(MirvexTest::writeFile(pdf, "older PDF"));
    connect(thread, &MXConvertThread::converResult, thread,
        [thread](const QString &, const QString &msg) {
            if (msg == QStringLiteral("转换中... 2/6"))
                thread->stop();
        },
        Qt::DirectConnection);
    boxes.setAnswers({MXMessageBox::Yes});
    clickStart(dlg);
    QVERIFY(batchEnds(dlg));
    // The second row keeps the state of the first batch: it was not started.
    MX_COMPARE_TEXTS(rowStates(dlg), (QStringList{"已停止", "转换成功"}));
    QCOMPARE(QFileInfo::exists(pdf), olderPdf);
    if (olderPdf)
        QCOMPARE(MirvexTest::readFile(pdf), QByteArray("older PDF"));
    QVERIFY(!QFileInfo::exists(MXConvertDlg::pdfTarget(next, QString())));
    QCOMPARE(leftovers(m_dir.filePath(folder)), QStringList());
}

// A start while the batch runs only says so; deleting the row being
// converted hides its result and the batch goes on.
void tst_ConvertDlg::secondStartAndDeletedRow()
{
    const QString big = book(QStringLiteral("busy/big.ofd"), 4);
    const QString small = book(QStringLiteral("busy/small.ofd"), 1);
    BoxAnswerer boxes;
    BatchHold hold;
    MXConvertDlg dlg(nullptr);
    MXConvertThread *thread = firstBatch(dlg, big);
    QVERIFY(thread);
    hold.attach(thread, QStringLiteral("转换中... 1/4"));
    dlg.addFiles({small});
    clickStart(dlg);
    QTRY_VERIFY_WITH_TIMEOUT(hold.held(), kLong);
    QVERIFY(thread->isRunning());
    clickStart(dlg);
    QTRY_VERIFY2_WITH_TIMEOUT(boxes.texts == QStringList{"正在转换中, 请稍候...."},
        MirvexTest::textsDiffer(boxes.texts, QStringList{"正在转换中, 请稍候...."}).constData(), kLong);
    auto *table = dlg.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    table->setCurrentCell(0, 0);
    dlg.findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
    hold.release();
    QVERIFY(batchEnds(dlg));
    QCOMPARE(table->rowCount(), 1);
    MX_COMPARE_TEXTS(rowStates(dlg), QStringList{"转换成功"});
    QVERIFY(QFileInfo::exists(MXConvertDlg::pdfTarget(big, QString())));
    QVERIFY(QFileInfo::exists(MXConvertDlg::pdfTarget(small, QString())));
}

void tst_ConvertDlg::closingMidBatch_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("否 keeps the dialog and the batch") << false;
    QTest::newRow("是 stops and closes") << true;
}

void tst_ConvertDlg::closingMidBatch()
{
    QFETCH(bool, stop);
    const QString folder = stop ? QStringLiteral("close-stop") : QStringLiteral("close-keep");
    const QString big = book(folder + QStringLiteral("/big.ofd"), 4);
    BoxAnswerer boxes({stop ? MXMessageBox::Yes : MXMessageBox::No});
    BatchHold hold;
    MXConvertDlg dlg(nullptr);
    MXConvertThread *thread = firstBatch(dlg, big);
    QVERIFY(thread);
    hold.attach(thread, QStringLiteral("转换中... 1/4"));
    dlg.show();
    clickStart(dlg);
    QTRY_VERIFY_WITH_TIMEOUT(hold.held(), kLong);
    QVERIFY(thread->isRunning());
    // The close asks while the batch is held: 是 stops it (the stop also
    // lets the hold go), 否 leaves it held and the dialog open.
    dlg.close();
    QTRY_VERIFY2_WITH_TIMEOUT(boxes.texts == QStringList{"正在转换中，是否停止转换？"},
        MirvexTest::textsDiffer(boxes.texts, QStringList{"正在转换中，是否停止转换？"}).constData(), kLong);
    if (stop) {
        QVERIFY(!dlg.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!thread->isRunning(), kLong);
        QCoreApplication::sendPostedEvents();
        MX_COMPARE_TEXT(rowStates(dlg).value(0), QStringLiteral("已停止"));
        QVERIFY(!QFileInfo::exists(MXConvertDlg::pdfTarget(big, QString())));
    } else {
        QVERIFY(dlg.isVisible());
        QVERIFY(thread->isRunning());
        hold.release();
        QVERIFY(batchEnds(dlg));
        MX_COMPARE_TEXT(rowStates(dlg).value(0), QStringLiteral("转换成功"));
        QVERIFY(QFileInfo::exists(MXConvertDlg::pdfTarget(big, QString())));
    }
    QCOMPARE(leftovers(m_dir.filePath(folder)), QStringList());
}

// 是 while the worker is inside the engine, drawing page 1 of 4: the stop
// reaches the conversion there, and once that drawing goes on (cut short)
// no other drawing begins, neither a page recorded nor one written.  The
// work after the stop is counted in drawings, not timed.
void tst_ConvertDlg::stopReachesThePageBeingDrawn()
{
    const QString source = book(QStringLiteral("stop-drawing/four.ofd"), 4);
    BoxAnswerer boxes({MXMessageBox::Yes});
    MirvexTest::HeldDrawing drawing(2 * kLong);
    MXConvertDlg dlg(nullptr);
    dlg.addFiles({source});
    dlg.show();
    clickStart(dlg);
    QPointer<MXConvertThread> thread = dlg.thread();
    QVERIFY(thread);
    QTRY_VERIFY_WITH_TIMEOUT(drawing.holding(), kLong);
    dlg.close();
    QTRY_VERIFY2_WITH_TIMEOUT(boxes.texts == QStringList{"正在转换中，是否停止转换？"},
        MirvexTest::textsDiffer(boxes.texts, QStringList{"正在转换中，是否停止转换？"}).constData(), kLong);
    QVERIFY(!dlg.isVisible());
    QVERIFY(thread->isStopRequested());
    const int begun = drawing.begun();
    drawing.release();
    QTRY_VERIFY_WITH_TIMEOUT(!thread->isRunning(), 2 * kLong);
    QVERIFY2(drawing.begun() == begun,
        qPrintable(QStringLiteral("%1 drawings began after the stop").arg(drawing.begun() - begun)));
    QCoreApplication::sendPostedEvents();
    MX_COMPARE_TEXTS(rowStates(dlg), QStringList{"已停止"});
    QVERIFY(!QFileInfo::exists(MXConvertDlg::pdfTarget(source, QString())));
    QCOMPARE(leftovers(m_dir.filePath(QStringLiteral("stop-drawing"))), QStringList());
}

// The question whether to stop is open when the batch ends (its one page
// written): the question goes by itself, the dialog says the batch
// finished and stays, and its PDF is kept.
void tst_ConvertDlg::questionGoesWhenTheBatchEnds()
{
    const QString source = book(QStringLiteral("ends-asked/one.ofd"), 1);
    BatchHold hold;
    QuestionLeftOpen boxes([&hold]() { hold.release(); });
    MXConvertDlg dlg(nullptr);
    MXConvertThread *thread = firstBatch(dlg, source);
    QVERIFY(thread);
    hold.attach(thread, QStringLiteral("转换中... 1/1"));
    dlg.show();
    clickStart(dlg);
    QTRY_VERIFY_WITH_TIMEOUT(hold.held(), kLong);
    dlg.close();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, 2 * kLong);
    MX_COMPARE_TEXTS(boxes.texts, (QStringList{"正在转换中，是否停止转换？", "转换已完成"}));
    QVERIFY(dlg.isVisible());
    QVERIFY(!thread->isStopRequested());
    QVERIFY(batchEnds(dlg));
    MX_COMPARE_TEXTS(rowStates(dlg), QStringList{"转换成功"});
    QVERIFY(QFileInfo::exists(MXConvertDlg::pdfTarget(source, QString())));
    // Closed again, nothing is asked.
    dlg.close();
    QVERIFY(!dlg.isVisible());
    MX_COMPARE_TEXT_COUNT(boxes.texts, 2);
}

// Every OFD sample through the worker into one folder: a PDF for each,
// with its pages.
void tst_ConvertDlg::samplesToPdf()
{
    const QDir samples(MirvexTest::samplesDir());
    if (!samples.exists())
        QSKIP("no sample documents (set MIRVEX_SAMPLES)");
    QStringList files;
    for (const QString &name : samples.entryList({QStringLiteral("*.ofd")}, QDir::Files, QDir::Name))
        files << samples.filePath(name);
    QVERIFY(!files.isEmpty());
    const QString out = m_dir.filePath(QStringLiteral("samples"));
    QVERIFY(QDir().mkpath(out));
    BoxAnswerer boxes;
    MXConvertDlg dlg(nullptr);
    dlg.addFiles(files);
    dlg.setOutputFolder(out);
    clickStart(dlg);
    // Every sample in one batch: on a loaded machine with the sanitizers
    // this takes minutes.
    QVERIFY(batchEnds(dlg, 20 * kLong));
    MX_COMPARE_TEXTS(rowStates(dlg), QVector<QString>(files.size(), QStringLiteral("转换成功")).toList());
    QCOMPARE(QDir(out).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), files.size());
    QCOMPARE(leftovers(out), QStringList());
}

void tst_ConvertDlg::changedWindowConvertsWhatItShows()
{
    const QString path = book(QStringLiteral("window/changed.ofd"), 3);
    const QString others = book(QStringLiteral("window/other.ofd"), 2);
    MainFrameTest::FrameWindow shown;
    MXFixedChildFrame *window = MainFrameTest::openShown(shown, path);
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    QVERIFY(doc->insertPage(2, QSizeF(210, 297)));
    doc->changeDocStatus(true);

    BoxAnswerer boxes;
    MXConvertDlg dlg(shown.frame);
    dlg.addFiles({others});
    clickStart(dlg);
    QVERIFY(batchEnds(dlg));
    MX_COMPARE_TEXTS(rowStates(dlg), (QStringList{"转换成功", "转换成功"}));
    // The PDF holds the page the window shows and its file does not.
    MXDocument pdf;
    QVERIFY(pdf.open(MXConvertDlg::pdfTarget(path, QString())));
    QCOMPARE(pdf.getPageCount(), 4);
    pdf.close();
    MXDocument other;
    QVERIFY(other.open(MXConvertDlg::pdfTarget(others, QString())));
    QCOMPARE(other.getPageCount(), 2);
    // The window keeps its own file, its changes still to be saved.
    QCOMPARE(doc->fileName(), path);
    QVERIFY(doc->isDocModifyed());
    QCOMPARE(QDir(m_dir.filePath(QStringLiteral("window"))).entryList(QDir::Files | QDir::Hidden),
        (QStringList{"changed.ofd", "changed.pdf", "other.ofd", "other.pdf"}));
    MX_COMPARE_TEXTS(boxes.texts, QStringList());
}

QTEST_MAIN(tst_ConvertDlg)
#include "tst_convertdlg.moc"
