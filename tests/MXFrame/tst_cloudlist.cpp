// The cloud documents in a real main frame, against a loopback HTTPS
// service: the start page's "我的云文档" list, opening a listed document
// (its token only in a header), the logout that closes it, and the
// remote-file dialog.
#include "accounttest.h"
#include "mainframetest.h"
#include "ofdbook.h"
#include "screengrab.h"
#include "showntexts.h"

#include "MXCloudDocDialog.h"
#include "MXCloudFileWidget.h"
#include "MXDocPanel.h"
#include "MXDocRowWidget.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXGlobalManager.h"
#include "MXRecentFileManager.h"
#include "MXScale.h"
#include "MXTitleBarTabItem.h"
#include "OfdChildFrame.h"
#include "PdfChildFrame.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace AccountTest;
using MainFrameTest::FrameWindow;

namespace {

const QByteArray kList = R"({"code":0,"data":{"total":3,"records":[)"
                         R"({"id":"11","docName":"y","docType":"png","docSize":10},)"
                         R"({"id":"12","docName":"发票","docType":"ofd","docSize":16048,"modifyDate":"2024-05-01 10:00:00"},)"
                         R"({"id":"13","docName":"x","docType":"PDF","docSize":1572864}]}})";

} // namespace

class TestCloudList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listShowsOfdAndPdfOnly();
    void emptyCountAsksNoList();
    void longListIsBuiltInBatches();
    void clickDuringLoadIsIgnored();
    void openAndLogOut();
    void remoteDialogOpensAddress();
    void remoteDialogCancelledOrEmpty();
    void kindFromTheFirstBytes_data();
    void kindFromTheFirstBytes();
    void namedKindAndBytesDiffer_data();
    void namedKindAndBytesDiffer();
    void savingACloudDocument();
    void secondRequestWhileOpening_data();
    void secondRequestWhileOpening();

private:
    // The frame's client pointed at the service (with waits long enough for
    // a loaded machine); logged in when asked.  False when that failed.
    bool connectFrame(bool logIn);
    MXCloudFileWidget *cloud() const { return m_top->frame->docPanel()->cloudList(); }

    QTemporaryDir m_home;
    Tls m_tls;
    std::unique_ptr<Server> m_server;
    std::unique_ptr<FrameWindow> m_top;
};

void TestCloudList::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    if (!m_tls.make(m_home.filePath(QStringLiteral("tls"))))
        QSKIP("the openssl command is needed to make the test certificates");
}

void TestCloudList::init()
{
    m_server.reset(new Server(m_tls.cert("good"), m_tls.key("good")));
    m_server->route("/auth/oauth/token", Reply::ok(tokens()));
    m_server->route("/res/user/info",
        Reply::ok(R"({"code":"200","data":{"loginName":"u","userName":"张三"}})"));
    m_server->route("/cloud/api/service/doc/list", Reply::ok(kList));
    m_top.reset(new FrameWindow);
    m_top->top->resize(1200, 800);
    m_top->top->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_top->top.get()));
}

void TestCloudList::cleanup()
{
    m_top.reset();
    m_server.reset();
}

bool TestCloudList::connectFrame(bool logIn)
{
    MXSetting *settings = m_top->frame->getSetting();
    settings->AuthAddress = m_server->url(QString());
    settings->ResAddress = m_server->url(QString());
    settings->gzAddress = m_server->url(QString());
    settings->CloudAddress = m_server->url(QStringLiteral("/cloud"));
    // The frame's settings load the transfer defaults: the test root again.
    MXHttpFile::setTrustedCaFile(m_tls.dir + QStringLiteral("/ca.pem"));
    MXUserInfoManager *client = m_top->frame->getUserInfoMng();
    client->setWaitTimeout(30000);
    return !logIn || (client->login(QStringLiteral("u"), QStringLiteral("pw")) && client->hasToken());
}

void TestCloudList::listShowsOfdAndPdfOnly()
{
    QVERIFY(connectFrame(true));
    // The login reloaded the list.
    QCOMPARE(cloud()->list()->count(), 2);
    MX_COMPARE_TEXT(cloud()->files().at(0).fileName, QStringLiteral("发票.ofd"));
    MX_COMPARE_TEXT(cloud()->files().at(1).fileName, QStringLiteral("x.PDF"));
    auto *row = qobject_cast<MXDocRowWidget *>(cloud()->list()->itemWidget(cloud()->list()->item(1)));
    QVERIFY(row);
    QCOMPARE(row->dataSize(), QStringLiteral("1.5 MB"));
    // ".PDF" as written has no picture of its own in the theme: the PDF one.
    const QImage pdf = MXDocRowWidget::typePicture(QStringLiteral("pdf"), QString()).toImage();
    QVERIFY(!pdf.isNull());
    QCOMPARE(row->typeImage().toImage(), pdf);
    QVERIFY(!row->pathName().contains(QLatin1String("AT1")));

    // The panel's button shows the list and asks again.
    auto *button = m_top->frame->docPanel()->findChild<QAbstractButton *>(QStringLiteral("cloudBtn"));
    button->click();
    QCOMPARE(m_top->frame->docPanel()->stack()->currentWidget(), cloud());
    QVERIFY(button->isChecked());
    QCOMPARE(cloud()->list()->count(), 2);
    // For a look by eye: MIRVEX_GRAB_DIR=folder keeps a picture of the page.
    const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
    for (const QSize &size : {QSize(1600, 1000), QSize(1280, 800)}) {
        if (grabs.isEmpty())
            break;
        m_top->top->resize(size);
        m_top->top->grab().save(grabs + QStringLiteral("/cloudlist-%1x%2.png").arg(size.width()).arg(size.height()));
    }
}

// Five thousand documents: the list shows its first rows at once, adds the
// rest between the window's events, stops at its limit and says how many
// it left out.
void TestCloudList::longListIsBuiltInBatches()
{
    const int total = 5000;
    QByteArray records;
    for (int i = 0; i < total; ++i)
        records += (i ? "," : "") + QStringLiteral(R"({"id":"%1","docName":"文档%1","docType":"ofd","docSize":2048,)"
                                                   R"("modifyDate":"2024-05-01 10:00:00"})")
                                        .arg(i)
                                        .toUtf8();
    m_server->route("/cloud/api/service/doc/list",
        Reply::ok(R"({"code":0,"data":{"total":)" + QByteArray::number(total) + R"(,"records":[)" + records + "]}}"));
    QVERIFY(connectFrame(true));
    QTRY_VERIFY_WITH_TIMEOUT(!cloud()->isBuilding(), 30000);

    // The window's events are served while rows are added: a timer of the
    // test's own fires between the batches.
    int turnsWhileBuilding = 0;
    QTimer tick;
    tick.setInterval(0);
    connect(&tick, &QTimer::timeout, this, [this, &turnsWhileBuilding]() {
        turnsWhileBuilding += cloud()->isBuilding() ? 1 : 0;
    });
    tick.start();
    cloud()->loadData();
    // The first batch is there, the rest follows.
    QVERIFY(cloud()->isBuilding());
    QVERIFY(cloud()->list()->count() > 0);
    QVERIFY(cloud()->list()->count() < MXCloudFileWidget::kShownLimit);
    QTRY_VERIFY_WITH_TIMEOUT(!cloud()->isBuilding(), 30000);
    QCOMPARE(cloud()->files().size(), MXCloudFileWidget::kShownLimit);
    QCOMPARE(cloud()->list()->count(), MXCloudFileWidget::kShownLimit + 1);
    QCOMPARE(cloud()->files().last().id, QString::number(MXCloudFileWidget::kShownLimit - 1));
    tick.stop();
    QVERIFY(turnsWhileBuilding > 0);
    QListWidgetItem *note = cloud()->list()->item(MXCloudFileWidget::kShownLimit);
    MX_COMPARE_TEXT(note->text(), QStringLiteral("另有 %1 个文档未列出").arg(total - MXCloudFileWidget::kShownLimit));
    QVERIFY(!(note->flags() & Qt::ItemIsEnabled));
    // A reload while rows are added starts over and ends the same.
    cloud()->loadData();
    cloud()->loadData();
    QTRY_VERIFY_WITH_TIMEOUT(!cloud()->isBuilding(), 30000);
    QCOMPARE(cloud()->list()->count(), MXCloudFileWidget::kShownLimit + 1);
}

void TestCloudList::emptyCountAsksNoList()
{
    m_server->route("/cloud/api/service/doc/list", Reply::ok(R"({"code":0,"data":{"total":0}})"));
    QVERIFY(connectFrame(true));
    QCOMPARE(cloud()->list()->count(), 0);
    int lists = 0;
    for (const Request &request : m_server->requests())
        lists += request.target.startsWith("/cloud/") ? 1 : 0;
    QCOMPARE(lists, 1);
}

void TestCloudList::clickDuringLoadIsIgnored()
{
    QVERIFY(connectFrame(true));
    const int before = m_server->requests().size();
    Reply slow = Reply::ok(kList);
    slow.firstDelay = 300;
    m_server->route("/cloud/api/service/doc/list", slow);
    int inner = -1;
    QTimer::singleShot(50, cloud(), [this, &inner]() {
        cloud()->loadData();
        inner = cloud()->list()->count();
    });
    cloud()->loadData();
    QCOMPARE(inner, 0);
    QCOMPARE(cloud()->list()->count(), 2);
    // One count and one list: the second click asked nothing.
    QCOMPARE(m_server->requests().size() - before, 2);
}

void TestCloudList::openAndLogOut()
{
    const QString samples = MirvexTest::samplesDir();
    if (!QFileInfo::exists(samples + QStringLiteral("/ofdrw__1.ofd")))
        QSKIP("the sample documents are not there");
    Reply document = Reply::ok(MirvexTest::readFile(samples + QStringLiteral("/ofdrw__1.ofd")));
    document.headers << qMakePair(QByteArray("Content-Disposition"),
        QByteArray(R"(attachment; filename="%E5%8F%91%E7%A5%A8.ofd")"));
    m_server->route("/cloud/api/service/doc/download", document);
    QVERIFY(connectFrame(true));

    // A local document that must survive the logout.
    QTemporaryDir docs;
    const QString local = docs.filePath(QStringLiteral("local.pdf"));
    QVERIFY(MirvexTest::writeFile(local, MainFrameTest::makePdf(1)));
    QVERIFY(m_top->frame->openFile(local));

    QSignalSpy opened(m_top->frame, &MXFrame::OnOpen);
    emit cloud()->openCloudFile(cloud()->files().at(0).id, cloud()->files().at(0).fileName);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(m_top->tabCount(), 2);
    MX_COMPARE_TEXT(m_top->tabs()->getItem(1)->text(), QStringLiteral("发票.ofd"));

    Request download;
    for (const Request &request : m_server->requests())
        if (request.target.startsWith("/cloud/api/service/doc/download"))
            download = request;
    QCOMPARE(download.target, QByteArray("/cloud/api/service/doc/download?id=12"));
    QCOMPARE(download.header("token"), QByteArray("AT1"));
    for (const Request &request : m_server->requests()) {
        QVERIFY2(!request.target.contains("header="), request.target.constData());
        QVERIFY2(!request.target.contains("AT1"), request.target.constData());
    }
    // Cloud documents are not recent documents.
    m_top->frame->getUserInfoMng()->unregister();
    QCOMPARE(m_top->tabCount(), 1);
    QCOMPARE(cloud()->list()->count(), 0);
    MXGlobalManager::instance()->recentFileManager()->waitForSaved();
    const QByteArray recent = MirvexTest::readFile(
        MXGlobalManager::instance()->recentFiles(QStringLiteral("recentfiles.xml")));
    QVERIFY(recent.contains("local.pdf"));
    QVERIFY(!recent.contains("AT1"));
    QVERIFY(!recent.contains("header"));
    QVERIFY(!recent.contains("发票"));
}

void TestCloudList::kindFromTheFirstBytes_data()
{
    QTest::addColumn<QString>("docType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<QString>("tab"); // empty: refused with the message below
    QTest::addColumn<QString>("message");

    const QByteArray text = QByteArray("<html>sign in first</html>") + QByteArray(3000, ' ');
    const QString neither = QStringLiteral("下载的文件既不是OFD文档，也不是PDF文档");
    QTest::newRow("no suffix, PDF bytes") << QString() << MainFrameTest::makePdf(1) << 1
                                          << QStringLiteral("合同") << QString();
    QTest::newRow("no suffix, OFD bytes") << QString() << MirvexTest::makeOfdBook(1) << 1
                                          << QStringLiteral("合同") << QString();
    QTest::newRow("no suffix, neither") << QString() << text << 1 << QString() << neither;
    QTest::newRow("ofd suffix, neither") << QStringLiteral("ofd") << text << 1 << QString() << neither;
    // The window has the document before the last bytes come.
    QTest::newRow("ofd suffix, neither, in pieces")
        << QStringLiteral("ofd") << text << 4 << QString() << neither;
}

// A record whose name has no suffix is listed, and opening it takes its
// kind from the bytes that arrive; bytes that are no document are refused
// with a message that says so, not as a failed download.
void TestCloudList::kindFromTheFirstBytes()
{
    QFETCH(QString, docType);
    QFETCH(QByteArray, body);
    QFETCH(int, pieces);
    QFETCH(QString, tab);
    QFETCH(QString, message);
    m_server->route("/cloud/api/service/doc/list",
        Reply::ok(QStringLiteral(R"({"code":0,"data":{"total":1,"records":[)"
                                 R"({"id":"21","docName":"合同","docType":"%1","docSize":900}]}})")
                      .arg(docType)
                      .toUtf8()));
    m_server->route("/cloud/api/service/doc/download", Reply::ok(body, pieces, 40));
    QVERIFY(connectFrame(true));
    QCOMPARE(cloud()->files().size(), 1);
    const auto row = [this]() {
        return qobject_cast<MXDocRowWidget *>(cloud()->list()->itemWidget(cloud()->list()->item(0)));
    };
    QVERIFY(row());
    // The name alone, never "合同." with the dot of a record without a type.
    MX_COMPARE_TEXT(row()->fileName(), docType.isEmpty() ? QStringLiteral("合同") : QStringLiteral("合同.") + docType);
    if (row()->typeImage().isNull()) {
        // Its kind is not known before it is opened: no picture, but the
        // name stands where the other rows' names do, after the picture's room.
        row()->resize(600, row()->sizeHint().height());
        const QImage shown = row()->grab().toImage();
        int ink = shown.width();
        for (int x = 0; x < shown.width() && ink == shown.width(); ++x) {
            for (int y = 0; y < shown.height(); ++y) {
                if (qGray(shown.pixel(x, y)) < 200) {
                    ink = x;
                    break;
                }
            }
        }
        QVERIFY2(ink >= MXUtil_scalePixel(26), qPrintable(QStringLiteral("name starts at %1").arg(ink)));
    }

    MainFrameTest::BoxCatcher boxes;
    emit cloud()->openCloudFile(cloud()->files().at(0).id, cloud()->files().at(0).fileName);
    if (!tab.isEmpty()) {
        QCOMPARE(m_top->tabCount(), 1);
        MX_COMPARE_TEXT(m_top->tabs()->getItem(0)->text(), tab);
        MX_COMPARE_TEXT(m_top->frame->windowTitle(), tab);
        MX_COMPARE_TEXTS(boxes.take(), QStringList());
        // The pictures of the kind the bytes showed: the tab's, and the
        // list row's, also after the list is loaded again.
        const QString kind = body.startsWith("%PDF") ? QStringLiteral("pdf") : QStringLiteral("ofd");
        QCOMPARE(QFileInfo(m_top->tabs()->getItem(0)->image()).fileName(), kind + QStringLiteral(".png"));
        const QImage expected = MXDocRowWidget::typePicture(kind, QString()).toImage();
        QVERIFY(!expected.isNull());
        QCOMPARE(row()->typeImage().toImage(), expected);
        cloud()->loadData();
        QTRY_VERIFY_WITH_TIMEOUT(row() && !cloud()->isBuilding(), 30000);
        QCOMPARE(row()->typeImage().toImage(), expected);
        MX_COMPARE_TEXT(row()->fileName(), tab);
        const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
        if (!grabs.isEmpty()) {
            m_top->top->grab().save(grabs + QStringLiteral("/cloud-tab-%1.png").arg(kind));
            // The list is on the start page, behind the document's tab.
            if (!cloud()->isVisible())
                cloud()->resize(900, 200);
            cloud()->grab().save(grabs + QStringLiteral("/cloud-row-%1.png").arg(kind));
        }
        return;
    }
    QTRY_VERIFY2_WITH_TIMEOUT(boxes.texts.size() == 1, qUtf8Printable(MirvexTest::shownTexts(boxes.texts)), 30000);
    QVERIFY2(boxes.texts.at(0).contains(message), qUtf8Printable(boxes.texts.at(0)));
    QVERIFY2(!boxes.texts.at(0).contains(QStringLiteral("文件下载失败")), qUtf8Printable(boxes.texts.at(0)));
    QTRY_COMPARE_WITH_TIMEOUT(m_top->tabCount(), 0, 30000);
}

void TestCloudList::namedKindAndBytesDiffer_data()
{
    QTest::addColumn<QString>("docType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("picture");
    QTest::newRow("混合.Pdf holding an OFD package") << QStringLiteral("Pdf") << MirvexTest::makeOfdBook(1) << QStringLiteral("ofd");
    QTest::newRow("大写.PDF") << QStringLiteral("PDF") << MainFrameTest::makePdf(1) << QStringLiteral("pdf");
    QTest::newRow("合同.OFD") << QStringLiteral("OFD") << MirvexTest::makeOfdBook(1) << QStringLiteral("ofd");
    QTest::newRow("报告.ofd holding a PDF file") << QStringLiteral("ofd") << MainFrameTest::makePdf(1) << QStringLiteral("pdf");
}

// An entry opens in the window of the kind its bytes are, whatever its
// name's suffix says or how it is written, without a box, and its tab
// has that kind's picture.
void TestCloudList::namedKindAndBytesDiffer()
{
    QFETCH(QString, docType);
    QFETCH(QByteArray, body);
    QFETCH(QString, picture);
    m_server->route("/cloud/api/service/doc/list",
        Reply::ok(QStringLiteral(R"({"code":0,"data":{"total":1,"records":[)"
                                 R"({"id":"22","docName":"混合","docType":"%1","docSize":900}]}})")
                      .arg(docType)
                      .toUtf8()));
    m_server->route("/cloud/api/service/doc/download", Reply::ok(body));
    QVERIFY(connectFrame(true));
    QCOMPARE(cloud()->files().size(), 1);
    const QString name = QStringLiteral("混合.") + docType;

    MainFrameTest::BoxCatcher boxes;
    emit cloud()->openCloudFile(cloud()->files().at(0).id, cloud()->files().at(0).fileName);
    MX_COMPARE_TEXTS(boxes.take(), QStringList());
    QCOMPARE(m_top->tabCount(), 1);
    MX_COMPARE_TEXT(m_top->tabs()->getItem(0)->text(), name);
    MX_COMPARE_TEXT(m_top->frame->windowTitle(), name);
    QWidget *window = m_top->window(0);
    QVERIFY(window);
    QCOMPARE(bool(qobject_cast<PdfChildFrame *>(window)), picture == QLatin1String("pdf"));
    MXDocument *doc = qobject_cast<MXFixedChildFrame *>(window)->getDoc();
    QTRY_VERIFY_WITH_TIMEOUT(doc->isDownloadCloudFileFinished(), 30000);
    QVERIFY(doc->getPageCount() >= 1);
    MX_COMPARE_TEXTS(boxes.take(), QStringList());
    const QString image = m_top->tabs()->getItem(0)->image();
    QCOMPARE(QFileInfo(image).fileName(), picture + QStringLiteral(".png"));
    QVERIFY2(QFileInfo::exists(image), qUtf8Printable(image));
    const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
    if (!grabs.isEmpty())
        m_top->top->grab().save(grabs + QStringLiteral("/cloud-kind-%1-%2.png").arg(docType, picture));
}

// Ctrl+S on a cloud document: 另存为 proposes the entry's own name, the
// copy goes up with the token as a request header only, and the tab and
// the window keep the document's name.
void TestCloudList::savingACloudDocument()
{
    m_server->route("/cloud/api/service/doc/list",
        Reply::ok(QByteArray(R"({"code":0,"data":{"total":1,"records":[)"
                             R"({"id":"c7","docName":"合同","docType":"ofd","docSize":900}]}})")));
    m_server->route("/cloud/api/service/doc/download", Reply::ok(MirvexTest::makeOfdBook(2)));
    QVERIFY(connectFrame(true));
    emit cloud()->openCloudFile(cloud()->files().at(0).id, cloud()->files().at(0).fileName);
    auto *window = qobject_cast<OfdChildFrame *>(m_top->frame->activeMdiChild());
    QVERIFY(window);
    MXDocument *doc = window->getDoc();
    QTRY_VERIFY_WITH_TIMEOUT(doc->isDownloadCloudFileFinished(), 30000);
    doc->changeDocStatus(true);
    QTRY_VERIFY_WITH_TIMEOUT(window->hasUnsavedChanges(), 30000);

    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("合同.ofd"));
    QString proposed;
    MainFrameTest::onFileDialog([&](QFileDialog *dialog) {
        const QStringList chosen = dialog->selectedFiles();
        proposed = chosen.isEmpty() ? QString() : QFileInfo(chosen.first()).fileName();
        dialog->selectFile(target);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const int before = m_server->requests().size();
    MainFrameTest::BoxCatcher boxes;
    QVERIFY(window->save());
    MX_COMPARE_TEXT(proposed, QStringLiteral("合同.ofd"));
    QVERIFY(QFileInfo::exists(target));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requests().size() > before, 30000);
    const Request upload = m_server->requests().at(before);
    QCOMPARE(upload.method, QByteArray("POST"));
    QVERIFY2(upload.target.startsWith("/cloud/api/service/doc/download?id=c7"), upload.target.constData());
    QVERIFY2(!upload.target.contains("header"), upload.target.constData());
    QVERIFY2(!upload.target.contains("AT1"), upload.target.constData());
    QCOMPARE(upload.header("token"), QByteArray("AT1"));
    MX_COMPARE_TEXT(m_top->tabs()->getItem(0)->text(), QStringLiteral("合同.ofd"));
    MX_COMPARE_TEXT(m_top->frame->windowTitle(), QStringLiteral("合同.ofd"));
    MX_COMPARE_TEXTS(boxes.take(), QStringList());
    const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
    if (!grabs.isEmpty())
        m_top->top->grab().save(grabs + QStringLiteral("/cloud-saved.png"));
}

void TestCloudList::secondRequestWhileOpening_data()
{
    QTest::addColumn<bool>("fromList"); // else the address itself
    QTest::newRow("a double click on a row of 我的云文档") << true;
    QTest::newRow("a web address asked for twice") << false;
}

// A double click on a row asks for the document twice; the second request
// comes while the first waits for the server's answer.  It shows no box
// (the registry refuses a second opening of the same address), and the
// document opens once, in one tab brought forward.
void TestCloudList::secondRequestWhileOpening()
{
    QFETCH(bool, fromList);
    Reply document = Reply::ok(MirvexTest::makeOfdBook(2));
    document.held = true;
    m_server->route("/cloud/api/service/doc/download", document);
    m_server->route("/docs/a.ofd", document);
    QVERIFY(connectFrame(true));
    const QString address = m_server->url(QStringLiteral("/docs/a.ofd"));
    const auto ask = [this, fromList, address]() {
        if (fromList)
            emit cloud()->openCloudFile(cloud()->files().at(0).id, cloud()->files().at(0).fileName);
        else
            QVERIFY(m_top->frame->openFile(address));
    };
    const QByteArray path = fromList ? "/cloud/api/service/doc/download" : "/docs/a.ofd";
    const auto downloads = [this, path]() {
        int count = 0;
        for (const Request &request : m_server->requests())
            count += request.target.startsWith(path);
        return count;
    };
    MainFrameTest::BoxCatcher boxes;
    bool askedAgain = false;
    QTimer::singleShot(0, m_top->frame, [&]() {
        // The first request waits for the server's answer meanwhile.
        QTRY_COMPARE_WITH_TIMEOUT(downloads(), 1, 30000);
        ask();
        askedAgain = true;
        m_server->releaseHeld();
    });
    ask();
    QVERIFY(askedAgain);
    // What was shown, if anything, is printed.
    MX_COMPARE_TEXTS(boxes.take(), QStringList());
    QCOMPARE(m_top->tabCount(), 1);
    QCOMPARE(static_cast<QWidget *>(m_top->frame->activeMdiChild()), m_top->window(0));
    MirvexTest::grabShown(m_top->top.get(), QStringLiteral("cloud-second-request-%1").arg(fromList ? "list" : "address"));
    QCOMPARE(downloads(), 1);
    // Asked for once more when it is open: the same tab comes forward.
    ask();
    MX_COMPARE_TEXTS(boxes.take(), QStringList());
    QCOMPARE(m_top->tabCount(), 1);
}

void TestCloudList::remoteDialogOpensAddress()
{
    const QString samples = MirvexTest::samplesDir();
    if (!QFileInfo::exists(samples + QStringLiteral("/valgrind_manual.pdf")))
        QSKIP("the sample documents are not there");
    m_server->route("/docs/valgrind_manual.pdf",
        Reply::ok(MirvexTest::readFile(samples + QStringLiteral("/valgrind_manual.pdf"))));
    const QString address = m_server->url(QStringLiteral("/docs/valgrind_manual.pdf"));
    MainFrameTest::whenShown<MXCloudDocDialog>(&QApplication::activeModalWidget,
        [address](MXCloudDocDialog *dialog) {
            dialog->addressEdit()->setText(address);
            dialog->okButton()->click();
        });
    m_top->frame->docPanel()->findChild<QAbstractButton *>(QStringLiteral("remoteFileBtn"))->click();
    QCOMPARE(m_top->tabCount(), 1);
    QVERIFY(m_top->frame->activeMdiChild());
}

void TestCloudList::remoteDialogCancelledOrEmpty()
{
    MainFrameTest::whenShown<MXCloudDocDialog>(&QApplication::activeModalWidget,
        [](MXCloudDocDialog *dialog) { dialog->okButton()->click(); });
    QVERIFY(!m_top->frame->openCloud());
    MainFrameTest::whenShown<MXCloudDocDialog>(
        &QApplication::activeModalWidget, [](MXCloudDocDialog *dialog) { dialog->reject(); });
    QVERIFY(!m_top->frame->openCloud());
    QCOMPARE(m_top->tabCount(), 0);

    // The address field fits inside the dialog.
    MXCloudDocDialog dialog(m_top->frame);
    dialog.show();
    const QRect field(dialog.addressEdit()->mapTo(&dialog, QPoint(0, 0)), dialog.addressEdit()->size());
    QVERIFY(dialog.rect().contains(field));
}

QTEST_MAIN(TestCloudList)
#include "tst_cloudlist.moc"
