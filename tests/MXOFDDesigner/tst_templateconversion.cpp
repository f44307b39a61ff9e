// Making a template from a file: the conversion runs on a worker under the
// window's progress, the window stays live while a page is converted, and
// 停止 or the window closing ends it at once with nothing written; the
// engine's conversion tells its pages and stops between them; and the
// manual program takes relative names from the folder it was started in.

#include "designwindowtest.h"
#include "helddrawing.h"
#include "showntexts.h"

#include "MXDocManager.h"
#include "MXOFDDesignerPlugin.h"
#include "mirvextest.h"
#include "zel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <pthread.h>
#include <thread>

using namespace DesignWindowTest;

namespace {

const int kLong = 120000;

// The (done, total) pairs a conversion told, in order.
using Calls = QList<QPair<int, int>>;

// A PDF of `pages` pages, each a square of colour.
QByteArray pagesPdf(int pages)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray()};
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + QByteArray::number(4 + 2 * i)
                + " 0 R >>";
        objects << MirvexTest::pdfStream("0 0 1 rg 20 20 " + QByteArray::number(20 + i) + " 50 re f");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return MirvexTest::assemblePdf(objects);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

TemplateDesignChildFrame *firstDesigner(MXOFDDesignerPlugin &plugin)
{
    return plugin.windows().isEmpty() ? nullptr : qobject_cast<TemplateDesignChildFrame *>(plugin.windows().first());
}

// The engine's conversion with a progress call that keeps what it was told
// and asks to stop at call number `stopAt` (from 1; 0: never).
struct Told
{
    Calls calls;
    int stopAt = 0;
    static int tell(void *self, int done, int total)
    {
        auto *told = static_cast<Told *>(self);
        told->calls << qMakePair(done, total);
        return told->stopAt > 0 && told->calls.size() >= told->stopAt ? 1 : 0;
    }
};

} // namespace

class tst_TemplateConversion : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void windowLiveWhileAPageIsConverted_data();
    void windowLiveWhileAPageIsConverted();
    void madeUnderProgress();
    void pagesToldAndStopped_data();
    void pagesToldAndStopped();
    void pageBeingConvertedCutFromAnotherThread();
    void relativeNamesFromTheStartingFolder();

private:
    QTemporaryDir m_home;
};

void tst_TemplateConversion::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qRegisterMetaType<FieldItem *>();
    MXUtil_Initialize();
    QVERIFY(MXThemeManager::instance()->setTheme(QStringLiteral("default")));
    MXDocManager::instance();
}

void tst_TemplateConversion::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_TemplateConversion::windowLiveWhileAPageIsConverted_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("停止 on the progress") << "stop";
    QTest::newRow("designer tab closed") << "tab";
    QTest::newRow("main window closed") << "window";
}

// 从文件中创建模板 on a page whose drawing outlasts every stop (a Type 3
// font tiled at 0.05 pt held the window dead for 57 s, and a close meant
// meanwhile was lost): while the worker's page is held the window answers
// its events, and 停止 or closing the designer comes back with the page
// still held.  Once the page is let go the worker ends by itself; nothing
// is written, the source is as it was, and nothing is said but the stop.
void tst_TemplateConversion::windowLiveWhileAPageIsConverted()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("book.pdf"));
    QVERIFY(MirvexTest::writeFile(source, pagesPdf(3)));
    const QByteArray sourceBytes = MirvexTest::readFile(source);
    const QString target = dir.filePath(QStringLiteral("made.ofd"));

    // Let go at the end of the row whatever happens; its ceiling only
    // guards a GUI thread that waits for it, which fails the row.
    MirvexTest::HeldDrawing hold(30000);
    BoxAnswerer boxes;
    auto shown = std::make_unique<TopWindow>();
    MXOFDDesignerPlugin plugin(shown->main);
    plugin.funcBtnClicked();
    QPointer<TemplateDesignChildFrame> window = firstDesigner(plugin);
    QVERIFY(window);

    // While the page is held: a zero-timer posted to the window's loop is
    // timed, then the window is stopped or closed and that call timed.
    struct Seen
    {
        qint64 answerMs = -1;
        bool answeredWhileHeld = false;
        qint64 closeMs = -1;
        bool closedWhileHeld = false;
        bool progressShown = false;
    } seen;
    bool answered = false;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&]() {
        if (!hold.holding() || !window)
            return;
        if (!answered) {
            answered = true;
            auto *clock = new QElapsedTimer;
            clock->start();
            QTimer::singleShot(0, [&, clock]() {
                seen.answerMs = clock->elapsed();
                seen.answeredWhileHeld = hold.holding();
                delete clock;
            });
            return;
        }
        if (seen.answerMs < 0)
            return;
        QProgressDialog *progress = nullptr;
        for (QProgressDialog *p : window->findChildren<QProgressDialog *>())
            if (p->isVisible())
                progress = p;
        // 停止 is pressed once a person could see it.
        if (how == QLatin1String("stop") && !progress)
            return;
        driver.stop();
        seen.progressShown = progress != nullptr;
        QElapsedTimer clock;
        clock.start();
        if (how == QLatin1String("stop")) {
            QPushButton *button = progress->findChild<QPushButton *>();
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
        } else if (how == QLatin1String("tab")) {
            shown->main->strip()->removeTab(shown->main->strip()->findItem(window));
        } else {
            shown->main->closeWindow();
        }
        seen.closeMs = clock.elapsed();
        seen.closedWhileHeld = hold.holding();
    });
    driver.start();
    const bool made = window->createTemplate(source, target);
    driver.stop();
    const bool stillHeld = hold.holding();
    qInfo("held page: the window answered in %lld ms, %s returned in %lld ms", seen.answerMs,
          qPrintable(how), seen.closeMs);
    QVERIFY2(!made, qPrintable(how + QStringLiteral(": the template was said made though the page was held until after")));
    QCOMPARE(hold.onGuiThread(), 0);
    QVERIFY2(seen.answeredWhileHeld, "the window's events waited for the page being converted");
    QVERIFY2(seen.closedWhileHeld, "the stop or close waited for the page being converted");
    QVERIFY2(stillHeld, "making the template waited for the page being converted");
    QVERIFY2(seen.answerMs <= MirvexTest::kHeldAnswerMs,
        qPrintable(QStringLiteral("the window's events took %1 ms with the page held").arg(seen.answerMs)));
    QVERIFY2(seen.closeMs <= MirvexTest::kHeldAnswerMs,
        qPrintable(QStringLiteral("%1 took %2 ms with the page held").arg(how).arg(seen.closeMs)));
    if (how == QLatin1String("stop")) {
        QVERIFY(seen.progressShown);
        QVERIFY(window);
        QVERIFY(!window->getDoc());
        MX_COMPARE_TEXTS(shown->main->tabTexts(), QStringList{QStringLiteral("模板设计器")});
    } else {
        QTRY_VERIFY_WITH_TIMEOUT((QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), !window), kLong);
        QCOMPARE(shown->main->tabTexts(), QStringList());
    }
    shown.reset();
    QVERIFY2(!hold.gaveUp(), "something waited for the held page until it gave up");
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(
        (QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), MXDocWorkers::busy() == 0), kLong);
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("book.pdf")});
    QCOMPARE(MirvexTest::readFile(source), sourceBytes);
    MX_COMPARE_TEXTS(boxes.texts, QStringList());
}

// The conversion on its worker makes the template, and the window says
// what it always said: a page written in part, or a failure.
void tst_TemplateConversion::madeUnderProgress()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("book.pdf"));
    QVERIFY(MirvexTest::writeFile(source, pagesPdf(4)));
    TopWindow shown;
    MXOFDDesignerPlugin plugin(shown.main);
    plugin.funcBtnClicked();
    TemplateDesignChildFrame *window = firstDesigner(plugin);
    QVERIFY(window);
    const QString target = dir.filePath(QStringLiteral("made.ofd"));
    {
        BoxAnswerer boxes;
        QVERIFY(window->createTemplate(source, target));
        MX_COMPARE_TEXTS(boxes.texts, QStringList());
    }
    QVERIFY(MXDocManager::isTemplateDoc(target));
    QCOMPARE(window->getDoc()->getPageCount(), 4);
    MX_COMPARE_TEXTS(shown.main->tabTexts(), QStringList{QStringLiteral("模板设计器—made.ofd")});

    {
        BoxAnswerer boxes;
        const QString broken = dir.filePath(QStringLiteral("broken.pdf"));
        QVERIFY(MirvexTest::writeFile(broken, "%PDF-1.7\nnothing more"));
        QVERIFY(!window->createTemplate(broken, dir.filePath(QStringLiteral("x.ofd"))));
        QTRY_VERIFY2_WITH_TIMEOUT(boxes.texts == QStringList{QStringLiteral("文件转换失败！")},
            MirvexTest::textsDiffer(boxes.texts, {QStringLiteral("文件转换失败！")}).constData(), kLong);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.ofd"))));
    }
}

void tst_TemplateConversion::pagesToldAndStopped_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<Calls>("calls");
    QTest::newRow("PDF: every page, then the finish") << false << 0 << Calls{{1, 3}, {2, 3}, {3, 3}, {3, 3}};
    QTest::newRow("PDF: stopped after page 2") << false << 2 << Calls{{1, 3}, {2, 3}};
    QTest::newRow("PDF: stopped while finishing") << false << 4 << Calls{{1, 3}, {2, 3}, {3, 3}, {3, 3}};
    QTest::newRow("picture: one step") << true << 0 << Calls{{1, 1}};
    QTest::newRow("picture: stopped") << true << 1 << Calls{{1, 1}};
}

// The engine's conversion to a template tells each page, and a stop asked
// from its progress call writes nothing and leaves an older file as it was.
void tst_TemplateConversion::pagesToldAndStopped()
{
    QFETCH(bool, picture);
    QFETCH(int, stopAt);
    QFETCH(Calls, calls);
    QTemporaryDir dir;
    const QString source = dir.filePath(picture ? QStringLiteral("scan.png") : QStringLiteral("book.pdf"));
    if (picture) {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(source));
    } else {
        QVERIFY(MirvexTest::writeFile(source, pagesPdf(3)));
    }
    const QString target = dir.filePath(QStringLiteral("made.ofd"));
    QVERIFY(MirvexTest::writeFile(target, "an older file"));
    Told told;
    told.stopAt = stopAt;
    const zel_result rc = zel_conver_to_ofd_progress(QFile::encodeName(source).constData(),
                                                     QFile::encodeName(target).constData(), &Told::tell, &told);
    QCOMPARE(told.calls, calls);
    QStringList expected{QFileInfo(source).fileName(), QStringLiteral("made.ofd")};
    expected.sort();
    QCOMPARE(filesIn(dir.path()), expected);
    if (stopAt > 0) {
        QCOMPARE(int(rc), int(ZEL_ERROR_CANCELLED));
        QCOMPARE(MirvexTest::readFile(target), QByteArray("an older file"));
        QCOMPARE(zel_convert_get_incomplete_page(0, nullptr), 0);
    } else {
        QCOMPARE(int(rc), int(ZEL_OK));
        QVERIFY(MXDocManager::isTemplateDoc(target));
    }
}

// A stop asked from another thread cuts the page a worker converts
// (though no caller can name the conversion's document) and ends that
// conversion with nothing written; another thread's conversion, with a
// stop of its own, goes on whole.
void tst_TemplateConversion::pageBeingConvertedCutFromAnotherThread()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("book.pdf"));
    QVERIFY(MirvexTest::writeFile(source, pagesPdf(1)));
    MirvexTest::HeldDrawing hold(kLong);
    struct Run
    {
        zel_convert_stop *stop = zel_new_convert_stop();
        zel_result rc = ZEL_OK;
        int cutPage = -1;
        ~Run() { zel_drop_convert_stop(stop); }
    };
    const auto convert = [&](Run *run, const QString &target) {
        run->rc = zel_conver_to_ofd_stoppable(QFile::encodeName(source).constData(),
                                              QFile::encodeName(target).constData(), nullptr, nullptr, run->stop);
        run->cutPage = zel_convert_get_incomplete_page(0, nullptr);
    };
    Run cut, whole;
    std::thread first(convert, &cut, dir.filePath(QStringLiteral("cut.ofd")));
    QTRY_VERIFY_WITH_TIMEOUT(hold.holding(), kLong);
    std::thread second(convert, &whole, dir.filePath(QStringLiteral("whole.ofd")));
    // Both pages held, then only the first conversion stopped.
    QTRY_COMPARE_WITH_TIMEOUT(hold.heldCount(), 2, kLong);
    zel_convert_stop_request(cut.stop);
    hold.release();
    first.join();
    second.join();
    QCOMPARE(int(cut.rc), int(ZEL_ERROR_CANCELLED));
    QCOMPARE(cut.cutPage, 0);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("cut.ofd"))));
    QCOMPARE(int(whole.rc), int(ZEL_OK));
    QCOMPARE(whole.cutPage, 0);
    QVERIFY(MXDocManager::isTemplateDoc(dir.filePath(QStringLiteral("whole.ofd"))));
}

// mxdesigner --from SOURCE OUT with names relative to the folder it was
// started in: start-up changes the folder, and SOURCE was made absolute
// after that (every file failed with 文件转换失败！).
void tst_TemplateConversion::relativeNamesFromTheStartingFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("in")));
    QVERIFY(MirvexTest::writeFile(dir.filePath(QStringLiteral("in/book.pdf")), pagesPdf(2)));
    QProcess designer;
    designer.setWorkingDirectory(dir.path());
    designer.setProcessChannelMode(QProcess::ForwardedChannels);
    designer.start(QStringLiteral(MXDESIGNER_PROGRAM),
                   {QStringLiteral("--from"), QStringLiteral("in/book.pdf"), QStringLiteral("--grab"),
                    QStringLiteral("shot.png"), QStringLiteral("made.ofd")});
    QVERIFY(designer.waitForStarted(kLong));
    if (!designer.waitForFinished(kLong)) {
        designer.kill();
        designer.waitForFinished(kLong);
        QFAIL("mxdesigner --from in/book.pdf made.ofd had not ended after two minutes: stopped");
    }
    QVERIFY2(designer.exitStatus() == QProcess::NormalExit, "mxdesigner crashed");
    QVERIFY2(designer.exitCode() == 0,
        qPrintable(QStringLiteral("mxdesigner ended with %1 (1: the template could not be made or saved)")
                       .arg(designer.exitCode())));
    QVERIFY(MXDocManager::isTemplateDoc(dir.filePath(QStringLiteral("made.ofd"))));
    QVERIFY(!QImage(dir.filePath(QStringLiteral("shot.png"))).isNull());
}

QTEST_MAIN(tst_TemplateConversion)
#include "tst_templateconversion.moc"
