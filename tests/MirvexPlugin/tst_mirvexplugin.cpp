// The plug-in widget itself, offscreen: the frame it holds, what it does
// with the toolkit's blocking notices, and how its methods treat the page's
// file paths and the read-only switch.

#include "MirvexPlugin.h"

#include "Log.h"
#include "MXDocAnnotManager.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "httptestserver.h"
#include "mirvextest.h"
#include "ofdbook.h"
#include "specialfiles.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Counts the blocking notices a window of the browser would get.
class Neighbour : public QWidget
{
public:
    int blocked = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)
            ++blocked;
        return QWidget::event(event);
    }
};

} // namespace

class TestMirvexPlugin : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("HOME", QFile::encodeName(m_tmp.path()));
    }

    void frameFillsTheWidget()
    {
        MirvexPlugin widget;
        QSignalSpy loaded(&widget, &MirvexPlugin::OnPluginLoadFinished);
        QVERIFY(widget.frame());
        QVERIFY(widget.frame()->isPluginMode());
        QCOMPARE(widget.frame()->parentWidget(), &widget);
        QVERIFY(!widget.frame()->isWindow());
        widget.resize(640, 480);
        QCOMPARE(widget.frame()->geometry(), QRect(0, 0, 640, 480));
        QVERIFY(loaded.wait(30000));
        QCOMPARE(loaded.count(), 1);

        widget.show();
        widget.setPluginVisible(false);
        QVERIFY(widget.frame()->isHidden());
        QVERIFY(widget.isVisible());
        widget.setPluginVisible(true);
        QVERIFY(widget.frame()->isVisible());
    }

    // While a widget lives, no window of the process hears that a modal
    // window blocks it: inside a browser those are the browser's windows.
    void blockingNoticesAreSwallowed()
    {
        Neighbour neighbour;
        {
            MirvexPlugin widget;
            QEvent blocked(QEvent::WindowBlocked);
            QEvent unblocked(QEvent::WindowUnblocked);
            QApplication::sendEvent(&neighbour, &blocked);
            QApplication::sendEvent(&neighbour, &unblocked);
            QCOMPARE(neighbour.blocked, 0);
        }
        QEvent blocked(QEvent::WindowBlocked);
        QApplication::sendEvent(&neighbour, &blocked);
        QCOMPARE(neighbour.blocked, 1);
    }

    // The read-only switch follows only a successful opening: a failed
    // openFile(x, false) must not lift read-only from the document shown.
    // Read-only has no reader of its own yet; the frame's log line for the
    // switch shows each time it is set.
    void readOnlyFollowsOnlyASuccessfulOpen()
    {
        MirvexPlugin widget;
        const QString book = m_tmp.path() + "/book.ofd";
        const QString missing = m_tmp.path() + "/missing.ofd";
        QVERIFY(MirvexTest::writeFile(book, MirvexTest::makeOfdBook(3)));
        widget.access().rememberChosen(book);
        widget.access().rememberChosen(missing);
        const QString logPath = m_tmp.path() + "/events.log";
        Log::instance()->init(logPath);
        Log::instance()->enable(true);

        QVERIFY(widget.openFile(book, true));
        QCOMPARE(widget.getPageCount(), 3);
        // The frame tells the user of the failure in a box; closed here.
        QTimer closer;
        connect(&closer, &QTimer::timeout, []() {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        closer.start(50);
        QVERIFY(!widget.openFile(missing, false));
        closer.stop();
        QCOMPARE(widget.getPageCount(), 3);

        const QByteArray log = MirvexTest::readFile(logPath);
        Log::instance()->enable(false);
        QCOMPARE(log.count("MXFrame::setDocumentReadOnly"), 1);
        QVERIFY(log.contains("MXFrame::setDocumentReadOnly: 1"));
    }

    // A path the user did not pick, and that is not below the configured
    // folder (the build's Config.ini names none), is refused before the
    // frame is asked; a picked one is saved.
    void pagePathsAreChecked()
    {
        MirvexPlugin widget;
        const QString book = m_tmp.path() + "/paths.ofd";
        QVERIFY(MirvexTest::writeFile(book, MirvexTest::makeOfdBook(2)));
        widget.access().rememberChosen(book);
        QVERIFY(widget.openFile(book, false));

        const QString outside = m_tmp.path() + "/outside.ofd";
        QVERIFY(!widget.saveFile(outside));
        QVERIFY(!QFileInfo::exists(outside));
        QVERIFY(!widget.exportFile(outside, 0, 96, QString(), 0));
        QVERIFY(!QFileInfo::exists(outside));

        const QString picked = m_tmp.path() + "/picked.ofd";
        widget.access().rememberChosen(picked);
        QVERIFY(widget.saveFile(picked));
        QVERIFY(QFileInfo(picked).size() > 0);
    }

    // Every method that takes a path or a "file:" address from the page
    // applies the rule of openFile: a file the user did not pick is
    // neither opened (whose text the page could then read), printed,
    // converted nor written, whichever way it is named; picked files go
    // through.
    void everyPathTakingMethodAppliesTheRule()
    {
        MirvexPlugin widget;
        const QString secret = m_tmp.path() + "/secret.ofd";
        const QString own = m_tmp.path() + "/own.ofd";
        const QString other = m_tmp.path() + "/other.ofd";
        QVERIFY(MirvexTest::writeFile(secret, MirvexTest::makeOfdBook(5)));
        QVERIFY(MirvexTest::writeFile(own, MirvexTest::makeOfdBook(2)));
        QVERIFY(MirvexTest::writeFile(other, MirvexTest::makeOfdBook(3)));
        widget.access().rememberChosen(own);
        widget.access().rememberChosen(other);
        const QString logPath = m_tmp.path() + "/rule.log";
        QFile::remove(logPath);
        Log::instance()->init(logPath);
        Log::instance()->enable(true);
        // Failures the frame shows in a box are closed here.
        QTimer closer;
        connect(&closer, &QTimer::timeout, []() {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        closer.start(50);
        QVERIFY(widget.openFile(own, false));
        QCOMPARE(widget.getPageCount(), 2);

        const QString written = m_tmp.path() + "/written.ofd";
        const QString pdf = m_tmp.path() + "/converted.pdf";
        widget.access().rememberChosen(pdf);
        for (const QString &name : {secret, QUrl::fromLocalFile(secret).toString()}) {
            QVERIFY(!widget.openFile(name, false));
            QVERIFY(!widget.WebOpenUrlFile(name));
            QVERIFY(!widget.opencloudFileBySaveUrl(name, own));
            QVERIFY(!widget.WebOpenLocalFile(name));
            QVERIFY(!widget.printFile(name, false));
            QVERIFY(!widget.OFD2PDF(name, pdf, 0, QString(), 96));
            QCOMPARE(widget.getPageCount(), 2);
            QVERIFY(!QFileInfo::exists(pdf));
            // A picked file named by the download's source, the saving
            // address or the office server's address reaches no other.
            QVERIFY(!widget.WebDownLoadFile(name, own));
        }
        for (const QString &name : {written, QUrl::fromLocalFile(written).toString()}) {
            QVERIFY(!widget.opencloudFileBySaveUrl(own, name));
            QVERIFY(!widget.saveFileToOfficeServer("written.ofd", name));
            QVERIFY(!widget.saveFile(name));
            QVERIFY(!QFileInfo::exists(written));
        }
        QCOMPARE(widget.getPageCount(), 2);
        QCOMPARE(MirvexTest::readFile(own), MirvexTest::makeOfdBook(2));
        const QByteArray log = MirvexTest::readFile(logPath);
        for (const char *method : {"WebOpenUrlFile", "opencloudFileBySaveUrl", "printFile", "WebDownLoadFile",
                 "saveFileToOfficeServer"})
            QVERIFY2(log.contains(QByteArray("MirvexPlugin::") + method + " refused"), method);
        // The page's path never reaches the log.
        QVERIFY(!log.contains("secret.ofd"));

        // Picked files: opened by address, also with a picked saving
        // address.
        QVERIFY(widget.WebOpenUrlFile(other));
        QCOMPARE(widget.getPageCount(), 3);
        QVERIFY(widget.WebOpenLocalFile(own));
        QCOMPARE(widget.getPageCount(), 2);
        widget.access().rememberChosen(written);
        QVERIFY(widget.opencloudFileBySaveUrl(other, written));
        QCOMPARE(widget.getPageCount(), 3);
        closer.stop();
        Log::instance()->enable(false);
    }

    // Calls that add to the document, each within the bridge's bound on its
    // arguments, made again and again: the process grew by gigabytes.  What
    // a page adds to one document is bounded in number and in bytes (text
    // annotations also per page); the call past the bound is refused,
    // leaves the document as it was and is logged, every one of them.  A
    // page adding notes as a person would (twenty, or a few hundred on a
    // form) keeps them all.  The counts below are what a page is promised.
    void addingCallsAreBounded_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("bytes"); // of text the page hands over in each
        QTest::addColumn<int>("page");  // 0: the twelve pages in turn
        QTest::addColumn<int>("taken"); // calls taken before the first refusal; -n: n calls, none refused
        QTest::newRow("setMetaData, short entries") << "setMetaData" << 64 << 1 << 256;
        QTest::newRow("setMetaData, 16 KiB entries: 1 MiB") << "setMetaData" << 16384 << 1 << 64;
        QTest::newRow("setMetaData, one key again and again") << "setMetaData again" << 16384 << 1 << -300;
        QTest::newRow("addTrackInfo, short") << "addTrackInfo" << 64 << 1 << 64;
        QTest::newRow("addTrackInfo, 32 KiB: 1 MiB") << "addTrackInfo" << 32768 << 1 << 32;
        QTest::newRow("addTextAnnot, twenty on a page") << "addTextAnnot" << 64 << 1 << -20;
        QTest::newRow("addTextAnnot, short, one page") << "addTextAnnot" << 64 << 1 << 256;
        QTest::newRow("addTextAnnot, 16 KiB, one page: 64 KiB") << "addTextAnnot" << 16384 << 1 << 4;
        QTest::newRow("addTextAnnot, short, page after page") << "addTextAnnot" << 64 << 0 << 1024;
        QTest::newRow("addTextAnnot, 1 KiB, page after page: 256 KiB") << "addTextAnnot" << 1024 << 0 << 256;
        // Watermarks, pictures and bar codes share one tally.
        QTest::newRow("WateMark") << "WateMark" << 64 << 0 << 64;
        QTest::newRow("InsertImageExt") << "InsertImageExt" << 64 << 0 << 64;
        QTest::newRow("addBarCode, bar codes") << "addBarCode" << 32 << 0 << 64;
        QTest::newRow("addBarCode, pictures") << "addBarCode picture" << 64 << 0 << 64;
        QTest::newRow("pictures and watermarks together") << "marks mixed" << 64 << 0 << 64;
    }

    void addingCallsAreBounded()
    {
        QFETCH(QString, call);
        QFETCH(int, bytes);
        QFETCH(int, page);
        QFETCH(int, taken);
        MirvexPlugin widget;
        const QString book = m_tmp.path() + "/bounded.ofd";
        QVERIFY(MirvexTest::writeFile(book, MirvexTest::makeOfdBook(12)));
        widget.access().rememberChosen(book);
        QVERIFY(widget.openFile(book, false));
        const QString logPath = m_tmp.path() + "/bounded.log";
        QFile::remove(logPath);
        Log::instance()->init(logPath);
        Log::instance()->enable(true);

        // One call with the n-th text of `bytes` bytes (what the bound counts).
        const auto make = [bytes](int n, int overhead) {
            const QString unique = QString::number(n) + QLatin1Char('-');
            return unique + QString(qMax(0, bytes - overhead - unique.size()), QLatin1Char('x'));
        };
        // A small picture below the folder the page may name.
        const QString picture = m_tmp.path() + "/mark.png";
        if (call.contains(QLatin1String("picture")) || call.contains(QLatin1String("Image"))
            || call.contains(QLatin1String("mixed"))) {
            QImage small(8, 8, QImage::Format_RGB32);
            small.fill(Qt::red);
            QVERIFY(small.save(picture, "PNG"));
            widget.access().rememberChosen(picture);
        }
        const auto once = [&](int n) -> bool {
            const int onPage = page ? page : 1 + n % 12;
            if (call == QLatin1String("WateMark") || (call == QLatin1String("marks mixed") && n % 2))
                return widget.WateMark(onPage, onPage, make(n, 0), 50, 12, 0, false, -1, -1);
            if (call == QLatin1String("InsertImageExt") || call == QLatin1String("marks mixed"))
                return widget.InsertImageExt(onPage, 10, 10, 0, 0, picture, false, 1.0, 0);
            if (call == QLatin1String("addBarCode"))
                return widget.storeBarCode(make(n, 0), onPage, 10, 10, 0, 0, 100, true, 0);
            if (call == QLatin1String("addBarCode picture"))
                return widget.storeBarCode(picture, onPage, 10, 10, 0, 0, 100, false, 0);
            if (call == QLatin1String("setMetaData"))
                return widget.storeMetaData(make(n, 1), QStringLiteral("v"));
            if (call == QLatin1String("setMetaData again"))
                return widget.storeMetaData(QStringLiteral("key"), make(n, 3));
            if (call == QLatin1String("addTrackInfo"))
                return widget.storeTrackInfo(make(n, 0));
            // The font, size and colour take 11 bytes.
            return widget.storeTextAnnot(onPage, make(n, 11), QStringLiteral("宋体"), QStringLiteral("12"), 20, 20,
                QStringLiteral("red"));
        };
        // The notes the document holds.
        const auto notes = [&widget]() {
            MXFixedChildFrame *window = widget.frame() ? widget.frame()->activeMdiChild() : nullptr;
            MXDocAnnotManager *annots = window && window->getDoc() ? window->getDoc()->getAnnotManager() : nullptr;
            if (!annots)
                return -1;
            annots->loadAllAnnot();
            return annots->annotCount();
        };
        const int calls = qAbs(taken);
        for (int n = 0; n < calls; ++n) {
            QVERIFY2(once(n), qPrintable(QStringLiteral("call %1 refused").arg(n + 1)));
            // What is taken reaches the document (a bar code is made of its
            // text, which names no file).
            if (n == 0 && call.startsWith(QLatin1String("addBarCode")))
                QCOMPARE(widget.DocumentModified(), 1);
        }
        if (taken >= 0) {
            QVERIFY(!once(calls));
            QVERIFY(!once(calls + 1));
            if (call == QLatin1String("setMetaData"))
                QCOMPARE(widget.getMetaData(make(calls, 1)), QString());
        }
        if (call == QLatin1String("addTextAnnot"))
            QCOMPARE(notes(), calls);
        const QByteArray log = MirvexTest::readFile(logPath);
        Log::instance()->enable(false);
        // Every refused call is logged, and nothing else is.
        QCOMPARE(log.count(": refused: a page adds"), taken < 0 ? 0 : 2);
        if (taken >= 0 && call != QLatin1String("marks mixed")) {
            const QByteArray named = "MirvexPlugin::" + call.section(QLatin1Char(' '), 0, 0).toLatin1() + ": refused";
            QVERIFY2(log.count(named) == 2, log.constData());
        }
        if (call == QLatin1String("addTrackInfo")) {
            // Removed, the marks count no longer.
            widget.clearTrackInfo();
            QVERIFY(once(calls + 2));
        }
        // The next document starts afresh.
        const QString next = m_tmp.path() + "/next.ofd";
        QVERIFY(MirvexTest::writeFile(next, MirvexTest::makeOfdBook(2)));
        widget.access().rememberChosen(next);
        QVERIFY(widget.openFile(next, false));
        if (call.contains(QLatin1String("mixed")) || call.contains(QLatin1String("Image")) || call.contains(QLatin1String("WateMark"))
            || call.contains(QLatin1String("addBarCode"))) {
            QVERIFY(widget.WateMark(1, 1, QStringLiteral("m"), 50, 12, 0, false, -1, -1));
            return;
        }
        QVERIFY(call == QLatin1String("addTextAnnot") ? widget.storeTextAnnot(1, QStringLiteral("n"), QStringLiteral("宋体"),
                    QStringLiteral("12"), 20, 20, QStringLiteral("red"))
                                                    : call == QLatin1String("addTrackInfo")
                        ? widget.storeTrackInfo(QStringLiteral("<p/>"))
                        : widget.storeMetaData(QStringLiteral("k"), QStringLiteral("v")));
    }

    // The page names a file the user picked, but what is there is a FIFO,
    // a device or a folder: a download into it replaced a FIFO by a file,
    // a picture read from a FIFO held the page for good.  Each call is
    // refused at once, adds nothing and leaves the FIFO a FIFO.
    void fileRoadsRefuseWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("kind");
        for (const char *call : {"WebDownLoadFile", "InsertImageExt", "addBarCode picture"}) {
            for (const char *kind : {"fifo", "link to fifo", "device", "folder"})
                QTest::addRow("%s, %s", call, kind) << QString(call) << QString(kind);
        }
    }
    void fileRoadsRefuseWhatIsNoFile()
    {
        QFETCH(QString, call);
        QFETCH(QString, kind);
        MirvexPlugin widget;
        const QString book = m_tmp.path() + "/roads.ofd";
        QVERIFY(MirvexTest::writeFile(book, MirvexTest::makeOfdBook(2)));
        widget.access().rememberChosen(book);
        QVERIFY(widget.openFile(book, false));
        QTemporaryDir dir;
        const QString path = dir.filePath(call == QLatin1String("WebDownLoadFile") ? "download.ofd" : "mark.png");
        QString fifo;
        if (kind == QLatin1String("device")) {
            // A download that went wrong would rename its file over the
            // device: only one made here is offered.
            QString why;
            const QString device = MirvexTest::ownCharacterDevice(dir.path(), &why);
            if (device.isEmpty())
                QSKIP(qPrintable(why));
            QVERIFY(QFile::link(device, path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            fifo = kind == QLatin1String("fifo") ? path : path + ".fifo";
            QVERIFY(MirvexTest::makeFifo(fifo));
            if (fifo != path)
                QVERIFY(QFile::link(fifo, path));
        }
        widget.access().rememberChosen(path);
        HttpTest::Server server;
        server.route("/document.ofd", HttpTest::Reply::ok(MirvexTest::makeOfdBook(1)));
        bool taken = true;
        {
            const QStringList fifos = fifo.isEmpty() ? QStringList() : QStringList{fifo};
            MirvexTest::FifoRescue rescue(fifos, std::chrono::seconds(60));
            if (call == QLatin1String("WebDownLoadFile"))
                taken = widget.WebDownLoadFile(server.url(QStringLiteral("/document.ofd")), path);
            else if (call == QLatin1String("InsertImageExt"))
                taken = widget.InsertImageExt(1, 10, 10, 0, 0, path, false, 1.0, 0);
            else
                taken = widget.storeBarCode(path, 1, 10, 10, 0, 0, 100, false, 0);
            QVERIFY2(!rescue.rescued(), "the call waited on the FIFO until it was given a writer");
        }
        QVERIFY(!taken || call == QLatin1String("addBarCode picture"));
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(widget.DocumentModified(), 0);
        if (!fifo.isEmpty()) {
            struct stat st;
            QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        }
        if (kind == QLatin1String("link to fifo") || kind == QLatin1String("device")) {
            QVERIFY(QFileInfo(path).isSymLink());
            QVERIFY(!QFileInfo(path).isFile());
        }
    }
};

QTEST_MAIN(TestMirvexPlugin)
#include "tst_mirvexplugin.moc"
