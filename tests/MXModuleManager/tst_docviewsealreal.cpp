// Sealing through the page view end to end: a seal that oes-tool makes in a
// temporary store, loaded from its seal file as mxpageview's "Seal from
// file…" loads it (the program's component loader, the "mirvex" component,
// its PIN), stamped with the view's seal tools on a copy of a real invoice,
// read back from the signature list, saved, reopened and verified.

#include "annotviewtest.h"
#include "sealfile.h"
#include "sealstore.h"

#include "MXDocManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocViewSignature.h"
#include "MXSealRecords.h"
#include "MXUtil.h"
#include "mirvextest.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace AnnotViewTest;
using ViewTest::setViewportSize;
using ViewTest::waitIdle;

namespace {

const QString kSample = QStringLiteral("ofdrw__999.ofd");
// A seal small enough for a picture cursor at zoom 1 and 2 (113 and 226
// pixels: the cursor takes up to 256).
const int kSealMm = 30;

QString samplePath()
{
    return MirvexTest::samplesDir() + QLatin1Char('/') + kSample;
}

// This has to be a macro: QSKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would run on. The do/while makes it one statement.
#define SKIP_WITHOUT_SAMPLE()                                                                      \
    do {                                                                                           \
        if (!QFile::exists(samplePath()))                                                          \
            QSKIP("sample documents are not available");                                           \
    } while (0)

// The PIN answers of one load, in turn; counts the questions.
struct PinAnswers
{
    QList<QByteArray> answers; // a null entry gives up
    QList<bool> retries;
    // The returned function captures `this`, so the PinAnswers must outlive the load that calls
    // it. The retry flag is noted before the answer is looked at, so a question answered by giving
    // up is counted too: {"wrong-pin", pin} leaves the list empty, and a null first entry is not
    // taken off.
    SealFile::AskPin ask()
    {
        return [this](bool retry, QByteArray *pin) {
            retries << retry;
            // An exhausted list gives up like a null entry, so a loader that keeps asking cannot
            // loop here. An empty but non-null entry would be handed over as a PIN.
            if (answers.isEmpty() || answers.first().isNull())
                return false;
            *pin = answers.takeFirst();
            return true;
        };
    }
};

// The real document shown in a view of 1000 x 800 pixels.
struct Shown
{
    // Declared before the view, so it is destroyed after it.
    MXDocument doc;
    MXDocViewScene view;
    // Shows and sizes the view before the document goes in, and sets the zoom before
    // initFinished(), so the page positions that the tests read belong to the final size and zoom.
    // False means that opening, sizing or waiting failed, and the callers stop there.
    bool open(const QString &path, float zoom)
    {
        if (!doc.open(path))
            return false;
        view.show();
        if (!setViewportSize(view, QSize(1000, 800)))
            return false;
        view.loadDoc(&doc);
        doc.setScale(zoom);
        view.initFinished();
        view.gotoPage(1);
        return waitIdle(view, 60000);
    }
    // Runs before the members are destroyed, so the view lets go of the document while both are
    // still alive.
    ~Shown() { view.loadDoc(nullptr); }
    // Sends what a real mouse would: a move to the spot, the press with the button held, then the
    // release with no button held.
    void click(QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        send(view, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        send(view, QEvent::MouseButtonPress, pos, button, button);
        send(view, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
    }
    // A viewport point over the page point (view pixels of that page),
    // scrolled into view first.
    QPoint onPage(int page, QPoint pagePoint)
    {
        // Aims to bring the point to (500, 400), the middle of the 1000 x 800 viewport; near the
        // ends of the document the scroll bars clamp the value and the point lies elsewhere. The
        // result therefore comes from viewportPos() after scrolling, and holds only until the next
        // scroll. The point may lie outside the page, as the click into the gap needs.
        const QRect area = view.getPageArea(page);
        view.verticalScrollBar()->setValue(area.top() + pagePoint.y() - 400);
        view.horizontalScrollBar()->setValue(area.left() + pagePoint.x() - 500);
        QCoreApplication::processEvents();
        return viewportPos(view, page, pagePoint);
    }
    MXDocSignatureManager *seals() { return doc.getSignatureManager(); }
    QList<MXSignatureInfo> signatures()
    {
        // Reloads the list before reading it, so each call gives the state of that moment. The
        // tests take one list before the click and one after it, and compare them with added().
        QList<MXSignatureInfo> list;
        seals()->loadAllSign();
        for (int i = 0; i < seals()->signCount(); ++i)
            list << seals()->getSignInfo(i);
        return list;
    }
};

// The records in `after` whose flag is not in `before`.
QList<MXSignatureInfo> added(const QList<MXSignatureInfo> &before, const QList<MXSignatureInfo> &after)
{
    QList<MXSignatureInfo> out;
    for (const MXSignatureInfo &info : after) {
        // The flag alone identifies a signature; place and pages are not compared. The order of
        // `after` is kept.
        const bool known = std::any_of(before.begin(), before.end(),
                                       [&](const MXSignatureInfo &old) { return old.flag == info.flag; });
        if (!known)
            out << info;
    }
    return out;
}

} // namespace

// All tests share the seal, the trust folder and the loader that initTestCase sets up, but each
// document test stamps its own copy of the sample, so no stamp is carried from one test to the
// next. The usual path is: copy, open, load the record, hand it to the view, pick the tool, click,
// compare the signature lists, then save and verify.
class tst_DocViewSealReal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sealFromFile_data();
    void sealFromFile();
    void cursorIsTheSealAtItsSize_data();
    void cursorIsTheSealAtItsSize();
    void clickStampsCentredAndVerifiesAfterSaving_data();
    void clickStampsCentredAndVerifiesAfterSaving();
    void repeatedUntilRightClickAndGapClicks();
    void crossPageSealOnEveryPage();
    void crossPageStripsAreOneSignature_data();
    void crossPageStripsAreOneSignature();

private:
    bool loadRecord(stSignature *record);
    QString copyOfSample();
    std::unique_ptr<stVerifySignData> verifyAfterReopen(const QString &path, const MXSignatureInfo &seal,
                                                        stSignature *record);

    // Holds the sample copies, the saved documents and the trust folder, and removes them when the
    // test object goes.
    QTemporaryDir m_dir;
    SealStore::Store m_store;
    QString m_sealFile;
    QString m_sealId;
    QString m_trust;
    QByteArray m_oldTrust;
    std::unique_ptr<SealFile> m_loader;
    // Raised for every sample copy and every saved document, so names in m_dir never repeat.
    // QFile::copy does not overwrite an existing file, so a repeated name would make a copy fail.
    int m_copies = 0;
};

void tst_DocViewSealReal::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before any document or view exists: the sizes expected below are worked out at 96 dots
    // per inch.
    MXUtil_setScaleDpi(96);
    MXDocManager::instance();
    // Sends the component loader's messages to the test log; a modal box would wait for someone to
    // close it.
    OESPluginManager::setMessageBox([](QWidget *, const QString &, const QString &text) {
        qWarning("component loader message: %s", qPrintable(text));
    });
    // The seal, made as a user makes one: oes-tool into the store.
    QProcess tool;
    tool.start(QStringLiteral(OES_TOOL), {QStringLiteral("--lib"), QStringLiteral(OES_LIBRARY),
                                          QStringLiteral("make-seal"), QStringLiteral("测试公章"),
                                          QStringLiteral("--pin-stdin"), QStringLiteral("--size"),
                                          QString::number(kSealMm)});
    QVERIFY(tool.waitForStarted(10000));
    // The tool reads the PIN as a line from its standard input, and closing the channel then gives
    // it the end of the input.
    tool.write(SealStore::kPin + "\n");
    tool.closeWriteChannel();
    // In milliseconds: five minutes instead of Qt's default of thirty seconds.
    QVERIFY(tool.waitForFinished(300000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    const QDir store(qEnvironmentVariable("MIRVEX_SEAL_STORE"));
    const QStringList seals = store.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The store has one folder per seal, named by the seal's id. Exactly one must be there, or
    // first() below could pick a seal other than the one just made, or fail on an empty list.
    QCOMPARE(seals.size(), 1);
    m_sealId = seals.first();
    m_sealFile = store.filePath(m_sealId + QStringLiteral("/seal.esl"));
    QVERIFY(QFile::exists(m_sealFile));
    // The seal's maker is trusted, so that a good seal reads "valid".
    m_trust = m_dir.filePath(QStringLiteral("trust"));
    QVERIFY(QDir().mkpath(m_trust));
    QVERIFY(QFile::copy(store.filePath(m_sealId + QStringLiteral("/maker.pem")), m_trust + QStringLiteral("/maker.pem")));
    qputenv("MIRVEX_SEAL_TRUST", QFile::encodeName(m_trust));
    m_loader.reset(new SealFile(QStringLiteral(MIRVEX_BIN_DIR)));
}

bool tst_DocViewSealReal::loadRecord(stSignature *record)
{
    // Holds a single, right PIN. Should the loader ask again, the list is empty and the load fails
    // instead of repeating. A stCrossSignature can be passed as well; its own fields are set by
    // the caller afterwards.
    PinAnswers pins;
    pins.answers << SealStore::kPin;
    QString why;
    const bool loaded = m_loader->load(m_sealFile, pins.ask(), record, &why);
    if (!loaded)
        qWarning("seal not loaded: %s", qPrintable(why));
    return loaded;
}

QString tst_DocViewSealReal::copyOfSample()
{
    // The first copy is named "1-ofdrw__999.ofd". The sample itself is only read, and an empty
    // path tells the caller that copying failed.
    const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++m_copies).arg(kSample));
    return QFile::copy(samplePath(), path) ? path : QString();
}

std::unique_ptr<stVerifySignData> tst_DocViewSealReal::verifyAfterReopen(const QString &path,
                                                                         const MXSignatureInfo &seal,
                                                                         stSignature *record)
{
    // A second document object reads the file from disk, so the verdict is about what was saved
    // and not about what the first document still holds in memory. Null means that the file did
    // not open or that no verdict came back.
    MXDocument reopened;
    if (!reopened.open(path))
        return nullptr;
    MXDocSignatureManager *seals = reopened.getSignatureManager();
    // For pages "1,3,5" this is 1. `rect` is the seal's box on the first of its pages, so page and
    // point have to be taken together.
    const int page = seal.pages.section(QLatin1Char(','), 0, 0).toInt();
    // verifySignature() returns a void pointer; the unique_ptr takes the result over, and it is
    // returned after the document has been closed.
    std::unique_ptr<stVerifySignData> result(
        static_cast<stVerifySignData *>(seals->verifySignature(page, seal.rect.center(), record, false)));
    reopened.close();
    return result;
}

void tst_DocViewSealReal::sealFromFile_data()
{
    // An empty path stands for the seal file itself; the other values are keywords that the test
    // turns into real paths. `retries` has one entry per expected question: {false} is a single
    // question, {false, true} one that was repeated after a wrong PIN.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<QByteArray>>("pins");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QList<bool>>("retries");
    QTest::addColumn<QString>("why");
    const QByteArray pin = SealStore::kPin;
    QTest::newRow("the seal file") << QString() << QList<QByteArray>{pin} << true << QList<bool>{false} << QString();
    QTest::newRow("the seal's folder") << QStringLiteral("folder") << QList<QByteArray>{pin} << true
                                       << QList<bool>{false} << QString();
    QTest::newRow("a wrong PIN, then the right one")
        << QString() << QList<QByteArray>{"wrong-pin", pin} << true << QList<bool>{false, true} << QString();
    QTest::newRow("a wrong PIN, then giving up")
        << QString() << QList<QByteArray>{"wrong-pin", QByteArray()} << false << QList<bool>{false, true}
        << QStringLiteral("PIN 码错误");
    QTest::newRow("no PIN given") << QString() << QList<QByteArray>{QByteArray()} << false << QList<bool>{false}
                                  << QStringLiteral("没有输入 PIN 码");
    // No retries are expected in this row and the next: the file has to be refused before the PIN
    // is asked for, although a right PIN is ready.
    QTest::newRow("another file of the seal's folder")
        << QStringLiteral("signer.pem") << QList<QByteArray>{pin} << false << QList<bool>{}
        << QStringLiteral("不是印章库中的印章文件");
    QTest::newRow("a seal file no store lists")
        << QStringLiteral("unlisted") << QList<QByteArray>{pin} << false << QList<bool>{}
        << QStringLiteral("印章库中没有这个印章");
}

// The loader finds the component, the seal and its picture, asks for the
// PIN until it opens the store or the user gives up, and leaves the record
// alone when it fails.
void tst_DocViewSealReal::sealFromFile()
{
    QFETCH(QString, path);
    QFETCH(QList<QByteArray>, pins);
    QFETCH(bool, loaded);
    QFETCH(QList<bool>, retries);
    QFETCH(QString, why);
    const QString store = qEnvironmentVariable("MIRVEX_SEAL_STORE");
    QString file = m_sealFile;
    if (path == QLatin1String("folder")) {
        file = QFileInfo(m_sealFile).absolutePath();
    } else if (path == QLatin1String("signer.pem")) {
        file = QFileInfo(m_sealFile).absolutePath() + QStringLiteral("/signer.pem");
    } else if (path == QLatin1String("unlisted")) {
        // A folder whose name is no seal id of the store's seals.
        const QString other = m_dir.filePath(QStringLiteral("other/Not_A_Seal"));
        QVERIFY(QDir().mkpath(other));
        // The file has the name of a seal file, so this row gets past the name check that refuses
        // signer.pem and fails on the store instead.
        QVERIFY(MirvexTest::writeFile(other + QStringLiteral("/seal.esl"), QByteArray("not a seal")));
        file = other + QStringLiteral("/seal.esl");
    }
    PinAnswers answers;
    answers.answers = pins;
    stSignature record;
    QString reason;
    // The store in use is another one, until a seal of the chosen store
    // loads.
    const QString before = m_dir.filePath(QStringLiteral("store-in-use"));
    qputenv("MIRVEX_SEAL_STORE", QFile::encodeName(before));
    QCOMPARE(m_loader->load(file, answers.ask(), &record, &reason), loaded);
    QCOMPARE(answers.retries, retries);
    // Read before the store is put back, because the checks below need to know what the load
    // itself left in the variable.
    const QString after = qEnvironmentVariable("MIRVEX_SEAL_STORE");
    qputenv("MIRVEX_SEAL_STORE", QFile::encodeName(store));
    if (!loaded) {
        QVERIFY2(reason.contains(why), qPrintable(reason));
        // The record was fresh, so all three pointers must still be null: a failed load may not
        // leave it half filled.
        QVERIFY(!record.sealData && !record.picture && !record.functions);
        QCOMPARE(after, before);
        return;
    }
    // Compared as canonical paths, since the loader may spell the same folder differently, for
    // instance through a symbolic link.
    QCOMPARE(QFileInfo(after).canonicalFilePath(), QFileInfo(store).canonicalFilePath());
    // Built from pointer and length, so the check does not depend on a terminating zero.
    QCOMPARE(QByteArray(record.sealId, int(record.sealIdLen)), m_sealId.toUtf8());
    QCOMPARE(record.providerName, QStringLiteral("mirvex"));
    QVERIFY(record.functions && record.functions->sign);
    QCOMPARE(record.width, float(kSealMm));
    QCOMPARE(record.height, float(kSealMm));
    QVERIFY(record.sealData && record.sealDataLen > 0);
    QCOMPARE(m_loader->sealName(), QStringLiteral("测试公章"));
    QImage picture;
    QVERIFY(picture.loadFromData(record.picture, int(record.pictureLen)));
}

void tst_DocViewSealReal::cursorIsTheSealAtItsSize_data()
{
    QTest::addColumn<float>("zoom");
    QTest::newRow("zoom 1") << 1.0f;
    QTest::newRow("zoom 2") << 2.0f;
}

// The seal tool's cursor is the seal's picture at its size in millimetres
// at 96 dots per inch times the zoom, with its hot spot in the middle.
void tst_DocViewSealReal::cursorIsTheSealAtItsSize()
{
    SKIP_WITHOUT_SAMPLE();
    QFETCH(float, zoom);
    Shown shown;
    QVERIFY(shown.open(copyOfSample(), zoom));
    // Declared after `shown`, so it is destroyed first. That is fine because the view works on its
    // own copy of the record.
    stSignature record;
    QVERIFY(loadRecord(&record));
    shown.view.setSimpleSign(&record);
    shown.view.setTool(4);
    const QCursor cursor = shown.view.viewport()->cursor();
    // 30 mm are 113.39 pixels at zoom 1 and 226.77 at zoom 2. The fraction is cut, not rounded,
    // which gives 113 and 226 and hot spots at 56 and 113.
    const int side = int(kSealMm * 96.0 / 25.4 * zoom);
    QCOMPARE(cursor.pixmap().size(), QSize(side, side));
    QCOMPARE(cursor.hotSpot(), QPoint(side / 2, side / 2));
    // The stamp's red ring crosses the middle of the left edge's quarter.
    const QImage image = cursor.pixmap().toImage();
    int red = 0;
    // At zoom 1 this looks at columns 0 to 27 of row 56. The alpha test keeps transparent pixels
    // from counting, whatever colour they carry.
    for (int x = 0; x < side / 4; ++x) {
        const QColor c = image.pixelColor(x, side / 2);
        red += c.alpha() > 128 && c.red() > 150 && c.green() < 100;
    }
    QVERIFY2(red > 0, "no red of the stamp on the cursor's middle line");

    // Zoomed while the tool is active: the cursor follows.
    const float other = zoom == 1.0f ? 2.0f : 1.0f;
    // Neither the seal nor the tool is set again, so the view has to rebuild the cursor because of
    // the zoom change alone.
    shown.doc.setScale(other);
    const int otherSide = int(kSealMm * 96.0 / 25.4 * other);
    QCOMPARE(shown.view.viewport()->cursor().pixmap().size(), QSize(otherSide, otherSide));
}

void tst_DocViewSealReal::clickStampsCentredAndVerifiesAfterSaving_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotate");
    QTest::newRow("zoom 1") << 1.0f << 0;
    QTest::newRow("zoom 2") << 2.0f << 0;
    QTest::newRow("zoom 2, turned") << 2.0f << 90;
}

// One click stamps the seal on the clicked page, centred within one page
// pixel of the click (on a turned page too); the tool ends; the saved copy
// verifies as valid.
void tst_DocViewSealReal::clickStampsCentredAndVerifiesAfterSaving()
{
    SKIP_WITHOUT_SAMPLE();
    QFETCH(float, zoom);
    QFETCH(int, rotate);
    Shown shown;
    QVERIFY(shown.open(copyOfSample(), zoom));
    if (rotate) {
        shown.doc.setRotate(rotate);
        // Turning changes the layout of the pages, so the view must settle again before positions
        // are read from it.
        QVERIFY(waitIdle(shown.view, 60000));
    }
    stSignature record;
    QVERIFY(loadRecord(&record));
    shown.view.setSimpleSign(&record);
    shown.view.setTool(4);
    // Taken before the click, because the sample may already carry signatures and only the
    // difference counts.
    const QList<MXSignatureInfo> before = shown.signatures();
    QSignalSpy finished(&shown.view, &MXDocViewScene::SignFinished);
    QSignalSpy refused(shown.seals(), &MXDocSignatureManager::addSignatureFail);

    // In view pixels of the page, so it grows with the zoom: (303, 201) at zoom 1 and (603, 401)
    // at zoom 2.
    const QPoint inPage(int(300 * zoom) + 3, int(200 * zoom) + 1);
    const QPoint pos = shown.onPage(2, inPage);
    // The expected centre is the same point taken back to page coordinates, which removes zoom and
    // rotation. `seal.rect` is in those coordinates too.
    const QPointF clicked = shown.view.viewPagePosTophysicalPagePos(2, QPointF(inPage));
    shown.click(pos);
    // The refusal is checked first because it carries the reason. The conditional in the message
    // is needed: QVERIFY2 may evaluate its text even on success, and first() must not be called on
    // an empty list.
    QVERIFY2(refused.isEmpty(), refused.isEmpty() ? "" : qPrintable(refused.first().first().toString()));
    QCOMPARE(finished.count(), 1);

    const QList<MXSignatureInfo> stamped = added(before, shown.signatures());
    QCOMPARE(stamped.size(), 1);
    const MXSignatureInfo seal = stamped.first();
    QCOMPARE(seal.pages, QStringLiteral("2"));
    QCOMPARE(seal.company, QStringLiteral("mirvex"));
    // A QRectF keeps half pixels in its centre, where the centre of a QRect is cut to whole ones
    // and would use up part of the tolerance.
    const QRectF box(seal.rect);
    QVERIFY2(std::abs(box.center().x() - clicked.x()) <= 1.0 && std::abs(box.center().y() - clicked.y()) <= 1.0,
             qPrintable(QStringLiteral("seal centre %1,%2, click %3,%4")
                            .arg(box.center().x()).arg(box.center().y()).arg(clicked.x()).arg(clicked.y())));
    // 30 mm at 96 dots per inch, in page pixels.
    const double side = kSealMm * 96.0 / 25.4;
    QVERIFY2(std::abs(box.width() - side) <= 1.0 && std::abs(box.height() - side) <= 1.0,
             qPrintable(QStringLiteral("seal box %1 x %2").arg(box.width()).arg(box.height())));

    const QString saved = m_dir.filePath(QStringLiteral("stamped-%1.ofd").arg(++m_copies));
    QVERIFY(shown.doc.saveAs(saved));
    const std::unique_ptr<stVerifySignData> verdict = verifyAfterReopen(saved, seal, &record);
    QVERIFY(verdict);
    QVERIFY2(verdict->state() == VERIFY_STATE_VALID, qPrintable(verdict->report));
}

// Repeated placement stamps on every click and a right click ends it; a
// click between two pages neither stamps nor ends the tool.
void tst_DocViewSealReal::repeatedUntilRightClickAndGapClicks()
{
    SKIP_WITHOUT_SAMPLE();
    Shown shown;
    QVERIFY(shown.open(copyOfSample(), 1.0f));
    stSignature record;
    QVERIFY(loadRecord(&record));
    // Changed before setSimpleSign(), because the view copies the record and would not see a later
    // change.
    record.positionMode = SIGN_POSITION_REPEATED;
    shown.view.setSimpleSign(&record);
    shown.view.setTool(4);
    const QList<MXSignatureInfo> before = shown.signatures();
    QSignalSpy finished(&shown.view, &MXDocViewScene::SignFinished);

    // Between pages 1 and 2.
    const QRect first = shown.view.getPageArea(1);
    const QRect second = shown.view.getPageArea(2);
    QVERIFY(second.top() - first.bottom() > 2);
    // A y beyond the page's height lies below page 1; half the distance to page 2 is added to
    // reach the middle of the gap.
    const QPoint gap = shown.onPage(1, QPoint(first.width() / 2, first.height() + (second.top() - first.bottom()) / 2));
    // 0 means no page. Without this check the click could land on a page, and the two checks after
    // it would not be about the gap.
    QCOMPARE(shown.view.getPageNoByPos(gap), 0);
    shown.click(gap);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(added(before, shown.signatures()).size(), 0);

    // The points are 250 pixels apart and the seal is 113 wide, so the stamps do not overlap.
    // onPage() is called anew for each one because it scrolls.
    for (const QPoint &inPage : {QPoint(150, 150), QPoint(400, 150), QPoint(650, 150)})
        shown.click(shown.onPage(1, inPage));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(shown.view.tool(), 4);
    const QList<MXSignatureInfo> stamped = added(before, shown.signatures());
    QCOMPARE(stamped.size(), 3);
    for (const MXSignatureInfo &seal : stamped)
        QCOMPARE(seal.pages, QStringLiteral("1"));

    // This point is on the page, where a left click would stamp, so the unchanged count shows that
    // the right click only ends the tool.
    shown.click(shown.onPage(1, QPoint(300, 300)), Qt::RightButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(added(before, shown.signatures()).size(), 3);
}

// The cross-page seal lands on every page of the range, and the saved copy
// verifies.
void tst_DocViewSealReal::crossPageSealOnEveryPage()
{
    SKIP_WITHOUT_SAMPLE();
    Shown shown;
    QVERIFY(shown.open(copyOfSample(), 1.0f));
    const int pages = shown.doc.getPageCount();
    QVERIFY(pages >= 2);
    stCrossSignature record;
    QVERIFY(loadRecord(&record));
    record.pageRangeKind = 0; // all pages
    shown.view.setSimpleSign(&record);
    shown.view.setTool(6);
    const QList<MXSignatureInfo> before = shown.signatures();
    QSignalSpy finished(&shown.view, &MXDocViewScene::SignFinished);
    QSignalSpy refused(shown.seals(), &MXDocSignatureManager::addSignatureFail);
    shown.click(shown.onPage(1, QPoint(300, 200)));
    QVERIFY2(refused.isEmpty(), refused.isEmpty() ? "" : qPrintable(refused.first().first().toString()));
    QCOMPARE(finished.count(), 1);
    const QList<MXSignatureInfo> stamped = added(before, shown.signatures());
    // However many pages it spans, the cross-page seal is a single entry in the list.
    QCOMPARE(stamped.size(), 1);
    // Pairs of pages share the seal; an odd last page pairs with the one
    // before it, which then carries two strips.
    QStringList every;
    for (int page = 1; page <= pages; ++page)
        every << QString::number(page);
    // A page with two strips can be named twice: "1,2,2,3" becomes 1, 2, 3. removeDuplicates()
    // keeps the first of each and the order, so the pages must also come in ascending order.
    QStringList carrying = stamped.first().pages.split(QLatin1Char(','));
    carrying.removeDuplicates();
    QCOMPARE(carrying, every);

    const QString saved = m_dir.filePath(QStringLiteral("cross-%1.ofd").arg(++m_copies));
    QVERIFY(shown.doc.saveAs(saved));
    const std::unique_ptr<stVerifySignData> verdict = verifyAfterReopen(saved, stamped.first(), &record);
    QVERIFY(verdict);
    QVERIFY2(verdict->state() == VERIFY_STATE_VALID, qPrintable(verdict->report));
}

void tst_DocViewSealReal::crossPageStripsAreOneSignature_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("share");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<double>("firstShare");
    QTest::addColumn<bool>("lastAtRight");
    // The expected page lists fit a sample of exactly five pages. The first share is the part of
    // the seal's width on the first page: of 113.4 pixels, a third is 37.8, 0.3 is 34.0 and 0.2 is
    // 22.7.
    QTest::newRow("odd pages, equal") << 1 << 2 << 20 << QString() << "1,3,5" << 1.0 / 3 << true;
    // Pages 2 and 4 form a pair, so the last strip continues the seal at the left edge of page 4,
    // while the other rows end at a right edge.
    QTest::newRow("even pages, two-sided 30") << 2 << 0 << 30 << QString() << "2,4" << 0.3 << false;
    QTest::newRow("odd pages, custom 20/30/50")
        << 1 << 5 << 20 << "1-0.2,3-0.3,5-0.5" << "1,3,5" << 0.2 << true;
}

// One click with the cross-page tool: one new signature whose first strip
// is its share of the seal at the page's right edge, where the outline
// was; saved and reopened it verifies from its last strip, the older seal
// keeps its state, and deleting from that strip removes every strip.
void tst_DocViewSealReal::crossPageStripsAreOneSignature()
{
    SKIP_WITHOUT_SAMPLE();
    QFETCH(int, range);
    QFETCH(int, kind);
    QFETCH(int, share);
    QFETCH(QString, list);
    QFETCH(QString, pages);
    QFETCH(double, firstShare);
    QFETCH(bool, lastAtRight);

    Shown shown;
    QVERIFY(shown.open(copyOfSample(), 1.0f));
    stCrossSignature record;
    QVERIFY(loadRecord(&record));
    record.pageRangeKind = range;
    record.distributionKind = kind;
    record.firstPageShare = share;
    record.customList = list;
    shown.view.setSimpleSign(&record);
    shown.view.setTool(6);
    const QList<MXSignatureInfo> before = shown.signatures();
    // What the older seals verify as before the cross-page seal.
    auto states = [&](MXDocSignatureManager *seals) {
        // Takes the manager as a parameter so that the same probes, at the places of the older
        // seals, can run on the open document and later on the reopened one. -1 marks a place that
        // gave no verdict.
        QList<int> out;
        for (const MXSignatureInfo &old : before) {
            const int page = old.pages.section(QLatin1Char(','), 0, 0).toInt();
            std::unique_ptr<stVerifySignData> verdict(
                static_cast<stVerifySignData *>(seals->verifySignature(page, old.rect.center(), &record, false)));
            out << (verdict ? int(verdict->state()) : -1);
        }
        return out;
    };
    const QList<int> oldStates = states(shown.seals());
    // Without this, a seal that gives no verdict either before or after would compare as equal
    // below.
    QVERIFY(!oldStates.contains(-1));
    QSignalSpy refused(shown.seals(), &MXDocSignatureManager::addSignatureFail);
    // The click is on page 1 even in the row for even pages, whose strips begin on page 2: the
    // clicked page need not carry a strip.
    const QPoint inPage(300, 200);
    const QPoint pos = shown.onPage(1, inPage);
    const QPointF clicked = shown.view.viewPagePosTophysicalPagePos(1, QPointF(inPage));
    shown.click(pos);
    QVERIFY2(refused.isEmpty(), refused.isEmpty() ? "" : qPrintable(refused.first().first().toString()));
    const QList<MXSignatureInfo> stamped = added(before, shown.signatures());
    QCOMPARE(stamped.size(), 1);
    const MXSignatureInfo seal = stamped.first();
    QCOMPARE(seal.pages, pages);

    const double side = kSealMm * 96.0 / 25.4;
    const int first = pages.section(QLatin1Char(','), 0, 0).toInt();
    const int last = pages.section(QLatin1Char(','), -1).toInt();
    const QRectF strip(seal.rect);
    const double pageWidth = shown.doc.getPageSize(first).width();
    const QString where = QStringLiteral("strip %1,%2 %3 x %4, page width %5, click %6,%7")
                              .arg(strip.x()).arg(strip.y()).arg(strip.width()).arg(strip.height())
                              .arg(pageWidth).arg(clicked.x()).arg(clicked.y());
    QVERIFY2(std::abs(strip.width() - side * firstShare) <= 1.5, qPrintable(where));
    // Across the page the strip sits at the edge wherever the click was; only the click's height
    // counts, checked next as half a side (56.7 pixels) above it.
    QVERIFY2(std::abs(strip.right() - pageWidth) <= 1.5, qPrintable(where));
    QVERIFY2(std::abs(strip.top() - (clicked.y() - side / 2)) <= 1.0, qPrintable(where));
    QVERIFY2(std::abs(strip.height() - side) <= 1.0, qPrintable(where));

    const QString saved = m_dir.filePath(QStringLiteral("strips-%1.ofd").arg(++m_copies));
    QVERIFY(shown.doc.saveAs(saved));
    // Kept open here instead of using verifyAfterReopen(), because the deletion below needs the
    // same document.
    MXDocument reopened;
    QVERIFY(reopened.open(saved));
    MXDocSignatureManager *seals = reopened.getSignatureManager();
    const double lastWidth = reopened.getPageSize(last).width();
    // Three pixels inside the edge, well within the last strip, whose width is at least a third of
    // the seal. Its height comes from the first strip, as the strips lie level on all pages.
    const QPoint onLast(int(lastAtRight ? lastWidth - 3 : 3), int(strip.center().y()));
    std::unique_ptr<stVerifySignData> verdict(
        static_cast<stVerifySignData *>(seals->verifySignature(last, onLast, &record, false)));
    QVERIFY(verdict);
    QVERIFY2(verdict->state() == VERIFY_STATE_VALID, qPrintable(verdict->report));
    QCOMPARE(states(seals), oldStates);

    // An empty string means that the seal was deleted; otherwise it is the reason for the refusal.
    const QString refusal = seals->deleteSignature(last, onLast, &record);
    QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    seals->loadAllSign();
    // The count and the flags are both needed: the count alone would also fit if an older seal had
    // been removed and the new one kept.
    QCOMPARE(seals->signCount(), before.size());
    for (int i = 0; i < seals->signCount(); ++i)
        QVERIFY(seals->getSignInfo(i).flag != seal.flag);
    reopened.close();
}

QTEST_MAIN(tst_DocViewSealReal)
#include "tst_docviewsealreal.moc"
