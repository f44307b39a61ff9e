// The signature manager over real documents: the list the signature view
// shows, the hit test, seal names read by a seal component, which component
// verifies a signature, the verification rows and signals, and the engine
// lock around every engine call.  Sealing and deleting: tst_sealing.
//
// The component "mirvex" is our own liboes.so, loaded as the suite loads
// it; seals whose trust is checked are made by the test with fresh keys.
#include "MXDocEngineLocker.h"
#include "MXDocManager.h"
#include "MXDocSignatureManager_Pdf.h"
#include "MXDocument.h"
#include "mxdoctest.h"
#include "sealtest.h"

#include "zel.h"

#include <memory>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <dlfcn.h>

#include <atomic>
#include <functional>

using namespace SealTest;

namespace {

QString samplePath(const QString &name)
{
    return MirvexTest::samplesDir() + QLatin1Char('/') + name;
}

// Our own component, loaded once for the whole run.
struct OwnComponent
{
    // Null until load() succeeds in opening the library. The destructor closes this handle, so a
    // copy of the struct would close it a second time; keep it as the one member of the test
    // class.
    void *handle = nullptr;
    // Value-initialised, so entries load() doesn't resolve, logout for one, stay null. Tests pass
    // the table's address around, which means this struct must outlive the records and components
    // pointing at it.
    stOESWrapper table = {};

    // Opens the library once and fills the table by symbol name. A later call returns at once when
    // the handle is set. False leaves the reason to dlerror(), which initTestCase prints.
    bool load()
    {
        if (handle)
            return true;
        // RTLD_NOW binds undefined functions here, so a missing dependency fails the load and not
        // some later verification. RTLD_LOCAL keeps the library's symbols out of the global scope,
        // which is why each function is fetched through the handle.
        handle = dlopen(OES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        // dlsym gives null for a name the library lacks, and the null goes into the table
        // unchecked; the return statement below looks at the two entries that the tests can't do
        // without.
        auto get = [this](const char *name) { return dlsym(handle, name); };
        table.getProviderInfo = reinterpret_cast<OES_GetProviderInfo_t>(get("OES_GetProviderInfo"));
        table.getSealList = reinterpret_cast<OES_GetSealList_t>(get("OES_GetSealList"));
        table.getSeal = reinterpret_cast<OES_GetSeal_t>(get("OES_GetSeal"));
        table.getSealImage = reinterpret_cast<OES_GetSealImage_t>(get("OES_GetSealImage"));
        table.getSignDateTime = reinterpret_cast<OES_GetSignDateTime_t>(get("OES_GetSignDateTime"));
        table.getSignMethod = reinterpret_cast<OES_GetSignMethod_t>(get("OES_GetSignMethod"));
        table.getDigestMethod = reinterpret_cast<OES_GetDigestMethod_t>(get("OES_GetDigestMethod"));
        table.digest = reinterpret_cast<OES_Digest_t>(get("OES_Digest"));
        table.getSealInfo = reinterpret_cast<OES_GetSealInfo_t>(get("OES_GetSealInfo"));
        table.sign = reinterpret_cast<OES_Sign_t>(get("OES_Sign"));
        table.verify = reinterpret_cast<OES_Verify_t>(get("OES_Verify"));
        table.cancelSeal = reinterpret_cast<OES_CancelSeal_t>(get("OES_CancelSeal"));
        table.getErrMessage = reinterpret_cast<OES_GetErrMessage_t>(get("OES_GetErrMessage"));
        // Seal names need getSealInfo and verification needs verify. Another entry may be null
        // without failing the load.
        return table.getSealInfo && table.verify;
    }
    // The function pointers in the table must not be called after this, since closing the last
    // handle may unmap the code they point to.
    ~OwnComponent()
    {
        if (handle)
            dlclose(handle);
    }
};

// A component whose OES_GetSealInfo answers as a test tells it and counts
// its calls.
namespace FakeInfo {
// The component interface takes a plain function pointer with no context argument, so the fake's
// settings and its counter have to be globals. They keep their values from one data row to the
// next until reset() is called.
int calls = 0;
// Returned by the size query, the call with a null name buffer. A non-zero value stands for a
// failure.
int firstResult = 0;
// Returned by the reading call; a non-zero value ends that call before a buffer is touched.
int secondResult = 0;
// What the size query claims for the name, item 4. It may differ from the true size of name, so
// that a test can report nonsense.
int reportedNameLength = 0;
// What the size query claims for the ten items other than the name.
int reportedOtherLength = 3;
QByteArray name;

// Follows the two-call protocol: with a null name buffer it reports the eleven lengths, and with a
// buffer it fills the items in. The seal bytes passed in are ignored, so the answer depends on the
// globals alone.
int getSealInfo(unsigned char *, int, unsigned char *b0, int *l0, unsigned char *b1, int *l1,
                unsigned char *b2, int *l2, unsigned char *b3, int *l3, unsigned char *b4, int *l4,
                unsigned char *b5, int *l5, unsigned char *b6, int *l6, unsigned char *b7, int *l7,
                unsigned char *b8, int *l8, unsigned char *b9, int *l9, unsigned char *b10, int *l10)
{
    // Counted ahead of every return, so a refused call counts too. The tests use the number to see
    // whether the reading call was made at all.
    ++calls;
    unsigned char *buffers[] = {b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10};
    int *lengths[] = {l0, l1, l2, l3, l4, l5, l6, l7, l8, l9, l10};
    // The name buffer alone tells the two calls apart; the other ten buffers are not looked at for
    // this.
    if (!b4) {
        // The loop sets item 4 along with the rest, so the name's length has to be written after
        // it.
        for (int *l : lengths)
            *l = reportedOtherLength;
        *l4 = reportedNameLength;
        // The lengths have been written even when this reports a failure, so a caller that ignored
        // the result would go on to a second call and the count would show it.
        return firstResult;
    }
    if (secondResult)
        return secondResult;
    // Writes the full length stated for each item, with no null check: the caller has to supply
    // real buffers of the size it was told. With the default of 3, ten items become "xxx". Item 4
    // is left for the name.
    for (int i = 0; i < 11; ++i) {
        if (i == 4)
            continue;
        memset(buffers[i], 'x', size_t(*lengths[i]));
    }
    // The length passed in is the room in the buffer, in bytes. An empty name passes this check
    // with a length of 0.
    if (*l4 < name.size())
        return OES_ERR_BUFFER_TOO_SMALL;
    // No terminating zero is written; the length stored next is what tells the caller where the
    // name ends.
    memcpy(b4, name.constData(), size_t(name.size()));
    *l4 = name.size();
    return OES_OK;
}

// Puts the fake back to plain success with a truthful name length. Call it before setting
// overrides, because it overwrites them. The length is in UTF-8 bytes: the five characters of
// 合同专用章 take 15.
void reset(const QByteArray &sealName)
{
    calls = 0;
    firstResult = 0;
    secondResult = 0;
    name = sealName;
    reportedNameLength = sealName.size();
    reportedOtherLength = 3;
}
} // namespace FakeInfo

// The caller owns the result and frees it, mostly with qDeleteAll over the list it was put into.
// The table is borrowed and has to live longer than the component.
stOESinterface *component(const QString &name, stOESWrapper *table = nullptr)
{
    auto *c = new stOESinterface;
    c->providerName = name;
    c->functions = table;
    return c;
}

// Components with the given provider names and no function table;
// "<null>" stands for a null entry.
QVector<stOESinterface *> components(const QStringList &names)
{
    // A null entry keeps its place in the list, so the expected indexes count it: in {"<null>",
    // "ABC"} the component ABC has index 1. Freeing such a list with qDeleteAll is fine, as
    // deleting null does nothing.
    QVector<stOESinterface *> list;
    for (const QString &name : names)
        list << (name == QLatin1String("<null>") ? nullptr : component(name));
    return list;
}

// Flattens the rows into one string so that a single comparison covers their number, order and
// verdicts, for example "ofdrw-sign:0 ofdrw-sign:1". The bool prints as 0 or 1, and no rows give
// an empty string.
QString rowsText(const QVector<stVerifySignData *> &rows)
{
    QStringList out;
    for (const stVerifySignData *row : rows)
        out << QStringLiteral("%1:%2").arg(row->company).arg(row->verified);
    return out.join(QLatin1Char(' '));
}

} // namespace

// A test column needs a type registered with the meta-type system. The typedef gives the function
// type one name to register, and the registration has to stand outside the anonymous namespace
// above.
typedef std::function<void(MXDocSignatureManager *)> ManagerCall;
Q_DECLARE_METATYPE(ManagerCall)

class tst_SignatureManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void listOfSamples_data();
    void listOfSamples();
    void signaturesWithoutCompanyAreCountedNotListed();
    void hitTestAndProvider();
    void neutralWithoutEngineDocument();

    void signNameByComponent_data();
    void signNameByComponent();
    void signNameByOwnComponentEqualsEngineName_data();
    void signNameByOwnComponentEqualsEngineName();

    void componentChoice_data();
    void componentChoice();

    void verifySignatureRow();
    void verifySignatureRefusals();
    void trustFollowsTheTrustFolder();
    void autoVerifyEverySignatureOnce_data();
    void autoVerifyEverySignatureOnce();
    void batchVerifyRows_data();
    void batchVerifyRows();
    void batchVerifyNamesTheComponentUsed();
    void wholeDocumentVerificationNeedsComponents();

    void engineCallsWaitForTheLock_data();
    void engineCallsWaitForTheLock();
    void signCountWaitsForNoWorker();

private:
    MXDocument *openSample(const QString &file);
    MXDocument *openFile(const QString &path);
    void closeAll();

    // Holds the generated documents and both trust folders, and is removed with the test object.
    QTemporaryDir m_dir;
    OwnComponent m_own;
    // Paths that openFile() opened and closeAll() has yet to close. A failed check leaves its test
    // function before the closeAll() at the end, so the path stays here and the next closeAll()
    // picks it up.
    QStringList m_opened;
    // The variable's value from before the run. A null array means that it was not set, which is
    // different from set but empty.
    QByteArray m_oldTrust;
};

// A failure in here keeps the test functions from running. The trust variable is replaced before
// the first verification, so each verdict in the suite starts from the same empty folder.
void tst_SignatureManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXDocManager::instance();
    // The user's own trust folder must not decide the verdicts.
    m_oldTrust = qgetenv("MIRVEX_SEAL_TRUST");
    // The folder really exists but holds no certificate, so an intact seal comes out as untrusted
    // unless a test points the variable elsewhere.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("no-trust"))));
    qputenv("MIRVEX_SEAL_TRUST", m_dir.filePath(QStringLiteral("no-trust")).toUtf8());
    QVERIFY2(m_own.load(), dlerror());
}

// Closes what a failed last test may have left open and then gives the environment back as it was
// found.
void tst_SignatureManager::cleanupTestCase()
{
    closeAll();
    // Unsetting and setting to an empty value are not the same for a program that reads the
    // variable, so the null case gets its own branch.
    if (m_oldTrust.isNull())
        qunsetenv("MIRVEX_SEAL_TRUST");
    else
        qputenv("MIRVEX_SEAL_TRUST", m_oldTrust);
}

// Records the path after a successful open, so closeAll() never closes a document that failed to
// open. Null is passed on for the caller to check.
MXDocument *tst_SignatureManager::openFile(const QString &path)
{
    MXDocument *doc = MXDocManager::instance()->open(path);
    if (doc)
        m_opened << path;
    return doc;
}

MXDocument *tst_SignatureManager::openSample(const QString &file)
{
    return openFile(samplePath(file));
}

// Documents are closed by path through the manager that opened them. Treat document and signature
// manager pointers taken before this call as gone afterwards.
void tst_SignatureManager::closeAll()
{
    for (const QString &path : qAsConst(m_opened))
        MXDocManager::instance()->close(path);
    m_opened.clear();
    // Carries out pending deleteLater() requests now instead of waiting for an event loop. This
    // matters inside a single test function: trustFollowsTheTrustFolder closes one document and
    // opens the next without returning in between.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Has to be a macro: QSKIP returns from the function it is written in, so inside a helper function
// it would leave just the helper and the test would carry on. The do/while makes it one statement
// that takes a semicolon.
#define SKIP_WITHOUT_SAMPLE(file)                                                                  \
    do {                                                                                           \
        if (!QFile::exists(samplePath(file)))                                                      \
            QSKIP("sample documents are not available");                                           \
    } while (0)

// ---- The list ------------------------------------------------------------

void tst_SignatureManager::listOfSamples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("all");            // getSignCount()
    // Six fields divided by "|". A "*" for the rectangle or the date means that this field is not
    // compared; the other four are compared in every record.
    QTest::addColumn<QStringList>("records"); // company|type|flag|pages|x,y,w,h|date

    QTest::newRow("ofdrw__1") << "ofdrw__1.ofd" << 1
        << QStringList{"gomain_eseal|Seal|2|1|340,30,114,76|20200723130907Z"};
    // One seal cut into strips across five pages, then one on page 1.
    QTest::newRow("ofdrw__h") << "ofdrw__h.ofd" << 2
        << QStringList{"ofdrw-sign|Seal|s001|1,2,3,4,5|763,486,31,151|20200716080427Z",
                       "ofdrw-sign|Seal|s007|1|189,189,151,151|20200716080536Z"};
    // A seal and a "Sign", which shows nowhere.
    // Two signatures without seals ("Sign"), which show nowhere.
    QTest::newRow("ofdrw__testImageNotFound") << "ofdrw__testImageNotFound.ofd" << 2
        << QStringList{"gomain_eseal|Sign|1||0,0,0,0|*", "gomain_eseal|Sign|2||0,0,0,0|20221101092233Z"};
    QTest::newRow("ofdrw__n on page 2") << "ofdrw__n.ofd" << 1
        << QStringList{"iOFD® 2.1.1 ©2019-2020 dms360.cn|Seal|0|2|465,140,124,125|20200125073156Z"};
    // No signatures at all: both counts are 0 and the loop over the records doesn't run.
    QTest::newRow("ofdrw__hello-integrity") << "ofdrw__hello-integrity.ofd" << 0 << QStringList();
}

// Compares the list with the records in order, then loads a second time and asks for indexes on
// both sides of the valid range.
void tst_SignatureManager::listOfSamples()
{
    QFETCH(QString, file);
    QFETCH(int, all);
    QFETCH(QStringList, records);
    SKIP_WITHOUT_SAMPLE(file);
    MXDocument *doc = openSample(file);
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    QVERIFY(manager);
    QCOMPARE(manager->signCount(), 0); // nothing before the first load

    manager->loadAllSign();
    // Two different counts: getSignCount() takes in every signature of the document, signCount()
    // the entries of the loaded list. signaturesWithoutCompanyAreCountedNotListed shows them
    // apart, with 2 against 0.
    QCOMPARE(manager->getSignCount(), all);
    QCOMPARE(manager->signCount(), records.size());
    for (int i = 0; i < records.size(); ++i) {
        // split() keeps empty parts, which the "Sign" records rely on: in
        // "gomain_eseal|Sign|1||0,0,0,0|*" the pages are the empty string at index 3 and the
        // rectangle is still at index 4.
        const QStringList want = records.at(i).split(QLatin1Char('|'));
        const MXSignatureInfo info = manager->getSignInfo(i);
        QCOMPARE(info.company, want.at(0));
        QCOMPARE(info.type, want.at(1));
        QCOMPARE(info.flag, want.at(2));
        QCOMPARE(info.pages, want.at(3));
        if (want.at(4) != QLatin1String("*")) {
            const QStringList r = want.at(4).split(QLatin1Char(','));
            QCOMPARE(info.rect, QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt()));
        }
        if (want.at(5) != QLatin1String("*"))
            QCOMPARE(info.signDate, want.at(5));
        // Holds for a "Sign" as well, although that one keeps no seal to take a name from.
        QVERIFY(!info.signName.isEmpty());
    }
    // Loading again replaces the list rather than adding to it.
    manager->loadAllSign();
    QCOMPARE(manager->signCount(), records.size());

    // An index below 0 or equal to signCount() gives a blank record with a null rectangle, so a
    // view may ask with a stale row number.
    const MXSignatureInfo none = manager->getSignInfo(-1);
    QVERIFY(none.company.isEmpty() && none.signName.isEmpty() && none.pages.isEmpty());
    QCOMPARE(none.rect, QRect());
    QCOMPARE(manager->getSignInfo(manager->signCount()).rect, QRect());
    closeAll();
}

// Signatures whose provider names no company are not listed, but counted.
void tst_SignatureManager::signaturesWithoutCompanyAreCountedNotListed()
{
    Entries e = document(QString());
    // Builds a signature file around the given provider element. The two-argument arg() fills %1
    // and %2 in one pass, so a percent sign in the first text is not taken for the second marker.
    // Both signatures share the same stamp box.
    auto signatureFile = [](const QString &provider) {
        return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Signature %1><ofd:SignedInfo>%2"
                       "<ofd:SignatureDateTime>20240506070809Z</ofd:SignatureDateTime>"
                       "<ofd:StampAnnot ID=\"5\" PageRef=\"1000\" Boundary=\"10 10 20 20\"/>"
                       "</ofd:SignedInfo><ofd:SignedValue>SignedValue.dat</ofd:SignedValue></ofd:Signature>")
            .arg(ns(), provider)
            .toUtf8();
    };
    setEntry(e, "Doc_0/Signs/Signatures.xml",
             signatureList("<ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/>"
                           "<ofd:Signature ID=\"2\" BaseLoc=\"Sign_1/Signature.xml\"/>"));
    // Two ways of having no company: here the Provider element is present without a name, and in
    // the next entry there is no such element.
    setEntry(e, "Doc_0/Signs/Sign_0/Signature.xml", signatureFile("<ofd:Provider Version=\"1\"/>"));
    setEntry(e, "Doc_0/Signs/Sign_1/Signature.xml", signatureFile(QString()));
    const QString path = m_dir.filePath(QStringLiteral("no-company.ofd"));
    QVERIFY(MirvexTest::writeFile(path, zipOf(e)));
    MXDocument *doc = openFile(path);
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    manager->loadAllSign();
    // Both signatures are in the document, yet neither makes it into the list.
    QCOMPARE(manager->getSignCount(), 2);
    QCOMPARE(manager->signCount(), 0);
    // Still found under the point: the page view asks regardless of the list.
    QVERIFY(manager->hasSign(1, QPoint(50, 50)));
    // An empty provider name therefore doesn't mean that nothing is under the point; hasSign() is
    // what answers that. The box of 10 to 30 mm covers about 38 to 113 pixels, so (50, 50) is
    // inside.
    QCOMPARE(manager->getProviderName(1, QPoint(50, 50)), QString());
    closeAll();
}

void tst_SignatureManager::hitTestAndProvider()
{
    SKIP_WITHOUT_SAMPLE("ofdrw__h.ofd");
    MXDocument *doc = openSample(QStringLiteral("ofdrw__h.ofd"));
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    // The strip of the cross-page seal on page 3 and the whole seal on page 1.
    QVERIFY(manager->hasSign(3, QPoint(770, 550)));
    // The strip's rectangle from listOfSamples is 763,486,31,151, so it spans x 763 to 794 and y
    // 486 to 637 and holds (770, 550) on each of its five pages.
    QCOMPARE(manager->getProviderName(3, QPoint(770, 550)), QStringLiteral("ofdrw-sign"));
    QVERIFY(manager->hasSign(1, QPoint(250, 250)));
    // The whole seal, 189 to 340 in both directions, is on page 1 alone. On page 2 the same point
    // lies outside the strip, so there is neither a hit nor a provider.
    QVERIFY(!manager->hasSign(2, QPoint(250, 250)));
    QCOMPARE(manager->getProviderName(2, QPoint(250, 250)), QString());
    // Pages count from 1. Numbers outside the document, 0 and 99 here, give no hit even at a point
    // that is inside the strip on the real pages.
    QVERIFY(!manager->hasSign(99, QPoint(770, 550)));
    QVERIFY(!manager->hasSign(0, QPoint(770, 550)));
    closeAll();
}

// A PDF lists nothing yet; a closed document, or a manager left behind by
// its implementation, answers neutrally.
void tst_SignatureManager::neutralWithoutEngineDocument()
{
    const QString pdfPath = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(MirvexTest::writeFile(pdfPath, mxdoctest::makePdf(1)));
    MXDocument *pdf = openFile(pdfPath);
    QVERIFY(pdf);
    // The cast also checks that a PDF gets its own kind of manager. This half needs no sample and
    // so comes before the skip.
    auto *pdfManager = qobject_cast<MXDocSignatureManager_Pdf *>(pdf->getSignatureManager());
    QVERIFY(pdfManager);
    pdfManager->loadAllSign();
    QCOMPARE(pdfManager->signCount(), 0);
    QCOMPARE(pdfManager->getSignCount(), 0);

    SKIP_WITHOUT_SAMPLE("ofdrw__1.ofd");
    MXDocument *doc = openSample(QStringLiteral("ofdrw__1.ofd"));
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    manager->loadAllSign();
    QCOMPARE(manager->signCount(), 1);
    // Closed directly and not through MXDocManager, so that the signature manager can still be
    // called. The path stays in m_opened for closeAll().
    doc->close();
    QSignalSpy success(manager, &MXDocSignatureManager::veritySignatureSuccess);
    QSignalSpy fail(manager, &MXDocSignatureManager::veritySignatureFail);
    // Loading again on the closed document empties the list, which held one entry, instead of
    // keeping what was read before.
    manager->loadAllSign();
    QCOMPARE(manager->signCount(), 0);
    QCOMPARE(manager->getSignCount(), 0);
    QVERIFY(!manager->hasSign(1, QPoint(400, 60)));
    stSignature record;
    record.functions = &m_own.table;
    QVERIFY(!manager->verifySignature(1, QPoint(400, 60), &record, false));
    // The list holds a working component on purpose. With an empty one the two calls below would
    // do nothing anyway, and the test would say nothing about the closed document.
    QVector<stOESinterface *> list{component(QStringLiteral("mirvex"), &m_own.table)};
    QVector<stVerifySignData *> rows;
    auto cleanup = qScopeGuard([&] {
        qDeleteAll(list);
        qDeleteAll(rows);
    });
    manager->autoVerifySign(list);
    manager->batchVerifySign(QStringLiteral("mirvex"), list, rows);
    QVERIFY(rows.isEmpty());
    // Neither signal is sent: without a document there is no verdict, so not even a failure is
    // reported.
    QCOMPARE(success.count() + fail.count(), 0);
    closeAll();
}

// ---- Seal names through a component -----------------------------------------

void tst_SignatureManager::signNameByComponent_data()
{
    QTest::addColumn<int>("firstResult");
    QTest::addColumn<int>("nameLength"); // reported by the size query; -1: the name's own
    QTest::addColumn<int>("otherLength");
    QTest::addColumn<int>("secondResult");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("calls");

    // Size query, then reading call: two calls and the whole name back. In the rows that fail, the
    // name column is empty because it is also the expected result.
    QTest::newRow("name read") << 0 << -1 << 3 << 0 << QStringLiteral("合同专用章") << 2;
    QTest::newRow("size query fails") << int(OES_ERR_MALFORMED_SEAL) << -1 << 3 << 0 << QString() << 1;
    QTest::newRow("reading call fails") << 0 << -1 << 3 << int(OES_ERR_INTERNAL) << QString() << 2;
    // Lengths are the component's word; nonsense is not allocated.
    QTest::newRow("negative name length") << 0 << -5 << 3 << 0 << QString() << 1;
    // This -1 is really reported as a length. The meaning "use the name's own" belongs to the
    // nameLength column alone.
    QTest::newRow("negative other length") << 0 << -1 << -1 << 0 << QString() << 1;
    // One byte past the limit, 67108865. A single call is expected, which means the length is
    // rejected before memory is requested for it.
    QTest::newRow("name over 64 MB") << 0 << 64 * 1024 * 1024 + 1 << 3 << 0 << QString() << 1;
    // The largest int, and for an item the caller has no use for: the limit applies to each of the
    // lengths and not just to the name's.
    QTest::newRow("item over 64 MB") << 0 << -1 << 0x7fffffff << 0 << QString() << 1;
    // A length of 0 is valid. The reading call still takes place and the result is an empty name,
    // which the call count tells apart from a refusal.
    QTest::newRow("empty name") << 0 << 0 << 3 << 0 << QString() << 2;
}

void tst_SignatureManager::signNameByComponent()
{
    QFETCH(int, firstResult);
    QFETCH(int, nameLength);
    QFETCH(int, otherLength);
    QFETCH(int, secondResult);
    QFETCH(QString, name);
    QFETCH(int, calls);
    // The reset comes first because it sets the reported lengths and both results; the overrides
    // after it would otherwise be lost.
    FakeInfo::reset(name.toUtf8());
    FakeInfo::firstResult = firstResult;
    FakeInfo::secondResult = secondResult;
    FakeInfo::reportedOtherLength = otherLength;
    // True for every value except -1, so the -5 of the negative row is passed on while -1 keeps
    // the length set by reset().
    if (nameLength >= 0 || nameLength < -1)
        FakeInfo::reportedNameLength = nameLength;
    stOESWrapper table = {};
    table.getSealInfo = FakeInfo::getSealInfo;
    // An empty DER sequence, tag 0x30 with length 0. The fake never reads it; the call merely
    // needs some seal bytes to hand over.
    const unsigned char seal[] = {0x30, 0x00};
    QCOMPARE(MXDocSignatureManager_Ofd::getSignName(&table, seal, sizeof seal), name);
    QCOMPARE(FakeInfo::calls, calls);
}

void tst_SignatureManager::signNameByOwnComponentEqualsEngineName_data()
{
    QTest::addColumn<QString>("file");
    for (const char *f : {"ofdrw__1.ofd", "ofdrw__999.ofd", "ofdrw__SignScaleError.ofd",
                          "ofdrw__draw_param_ref.ofd", "ofdrw__h.ofd", "ofdrw__n.ofd"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

// Opens the file a second time directly in the engine and walks its signatures beside the
// manager's list. Three sources have to agree on each name: our component reading the seal bytes,
// the engine, and the loaded list.
void tst_SignatureManager::signNameByOwnComponentEqualsEngineName()
{
    QFETCH(QString, file);
    SKIP_WITHOUT_SAMPLE(file);
    MXDocument *doc = openSample(file);
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    manager->loadAllSign();
    QVERIFY(manager->signCount() > 0);
    zel_document_s *engine = nullptr;
    QVERIFY(zel_open_document(samplePath(file).toUtf8().constData(), &engine, 0) == ZEL_OK);
    int index = 0;
    // The index follows the engine's order, and that matches the manager's list as long as every
    // signature of the sample names a company. A sample with an unlisted signature would shift the
    // entries and can't be added here as it is.
    for (zel_sign_s *s = zel_get_sign_list(engine); s; s = zel_get_sign_next(engine, s), ++index) {
        long length = 0;
        // With a null buffer the call just stores the length. The second call fills the array
        // allocated from it. QCOMPARE wants both sides to have one type, hence the conversion of
        // ZEL_OK.
        QCOMPARE(zel_get_doc_sign_data(engine, s, &length, nullptr), zel_result(ZEL_OK));
        QByteArray seal(int(length), '\0');
        QCOMPARE(zel_get_doc_sign_data(engine, s, &length, reinterpret_cast<unsigned char *>(seal.data())),
                 zel_result(ZEL_OK));
        const QString byComponent = MXDocSignatureManager_Ofd::getSignName(
            &m_own.table, reinterpret_cast<const unsigned char *>(seal.constData()), length);
        QCOMPARE(byComponent, QString::fromUtf8(zel_sign_get_name(engine, s)));
        QCOMPARE(manager->getSignInfo(index).signName, byComponent);
    }
    zel_close_document(engine);
    closeAll();
}

// ---- Which component verifies -------------------------------------------------

void tst_SignatureManager::componentChoice_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("defaultProvider");
    // Expected choices are positions in names, and -1 means that no component was chosen.
    QTest::addColumn<int>("autoChoice");
    QTest::addColumn<int>("batchChoice");

    // Both want the equal name, else the first name that contains the
    // company; without either, automatic verification takes mirvex and
    // batch verification the default provider.
    QTest::newRow("ABC Ltd before ABC") << QStringList{"ABC Ltd", "ABC"} << "ABC" << "ABC Ltd" << 1 << 1;
    // A component fits when its name contains the company, not the other way round: "ABC Ltd"
    // contains "ABC". So index 1 wins over mirvex at index 0.
    QTest::newRow("only ABC Ltd") << QStringList{"mirvex", "ABC Ltd"} << "ABC" << "ABC Ltd" << 1 << 1;
    // Both ABC names contain the company and the earlier one is taken. The fallback to mirvex
    // isn't reached, although it is listed first and is the default provider too.
    QTest::newRow("two names hold it: the first")
        << QStringList{"mirvex", "ABC Ltd", "ABC Inc"} << "ABC" << "mirvex" << 1 << 1;
    QTest::newRow("equal name wins over mirvex")
        << QStringList{"mirvex", "KingGrid"} << "KingGrid" << "mirvex" << 1 << 1;
    // Nothing matches "Other", so both choices fall back to mirvex, one by its fixed name and the
    // other as the default provider. Among equal fallback names the last one wins, whereas among
    // partial matches the first does.
    QTest::newRow("two mirvex: the later") << QStringList{"X", "mirvex", "mirvex"} << "Other" << "mirvex" << 2 << 2;
    // The last resort: neither mirvex nor the default provider is loaded, and the first component
    // is used instead of none.
    QTest::newRow("default provider missed: the first")
        << QStringList{"X", "Y"} << "Other" << "Z" << 0 << 0;
    // The two rules part here. Automatic verification ignores the default provider and takes the
    // first entry, index 0; batch verification takes the later Z at index 2.
    QTest::newRow("two default providers: the later")
        << QStringList{"Z", "X", "Z"} << "Other" << "Z" << 0 << 2;
    // Every name contains the empty string, so an empty company must not be matched at all.
    // Otherwise A would win at once, or the unnamed component at index 2 as the equal name.
    // Instead the fallbacks apply: mirvex at 1, the default provider A at 0.
    QTest::newRow("empty company") << QStringList{"A", "mirvex", ""} << "" << "A" << 1 << 0;
    QTest::newRow("empty company, empty default") << QStringList{"", "A"} << "" << "" << 0 << 0;
    // Matching respects case, so "abc" doesn't serve "ABC". Automatic verification goes on to
    // mirvex, batch verification with its empty default to the first entry.
    QTest::newRow("case differs") << QStringList{"abc", "mirvex"} << "ABC" << "" << 1 << 0;
    QTest::newRow("null entries skipped") << QStringList{"<null>", "ABC"} << "ABC" << "" << 1 << 1;
    QTest::newRow("no components") << QStringList() << "ABC" << "ABC" << -1 << -1;
}

void tst_SignatureManager::componentChoice()
{
    QFETCH(QStringList, names);
    QFETCH(QString, company);
    QFETCH(QString, defaultProvider);
    QFETCH(int, autoChoice);
    QFETCH(int, batchChoice);
    const QVector<stOESinterface *> list = components(names);
    auto cleanup = qScopeGuard([&] { qDeleteAll(list); });
    // indexOf compares pointers, so two components with the same name are told apart by their
    // place in the list.
    QCOMPARE(list.indexOf(MXDocSignatureManager_Ofd::autoVerifyComponent(list, company)), autoChoice);
    QCOMPARE(list.indexOf(MXDocSignatureManager_Ofd::batchVerifyComponent(list, company, defaultProvider)),
             batchChoice);
}

// ---- Verification ---------------------------------------------------------------

void tst_SignatureManager::verifySignatureRow()
{
    SKIP_WITHOUT_SAMPLE("ofdrw__1.ofd");
    MXDocument *doc = openSample(QStringLiteral("ofdrw__1.ofd"));
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    QSignalSpy success(manager, &MXDocSignatureManager::veritySignatureSuccess);
    QSignalSpy fail(manager, &MXDocSignatureManager::veritySignatureFail);
    QSignalSpy modified(doc, &MXDocument::docModifyed);
    stSignature record;
    record.functions = &m_own.table;
    record.providerName = QStringLiteral("mirvex");

    // The point lies in the seal's rectangle 340,30,114,76. The returned row belongs to the
    // caller, who deletes it further down.
    auto *row = static_cast<stVerifySignData *>(manager->verifySignature(1, QPoint(400, 60), &record, false));
    QVERIFY(row);
    // verified tells whether the signature is intact and says nothing about its signer. It is true
    // here even though trust and state report an untrusted one.
    QVERIFY(row->verified);
    // Intact, but the test trust folder holds no root of the invoice's signer.
    QCOMPARE(row->trust, int(VERIFY_SIGNER_NOT_TRUSTED));
    QCOMPARE(row->state(), VERIFY_STATE_UNTRUSTED);
    // The report is plain text with one key=value entry per line, so it is split before the
    // search; a bare substring test could also match part of a longer entry.
    QVERIFY2(row->report.split('\n').contains(QStringLiteral("state=untrusted")), qPrintable(row->report));
    QCOMPARE(row->signDate, QStringLiteral("20200723130907Z"));
    // The company comes from the signature in the document, the provider name from the record that
    // did the checking. They differ whenever a foreign seal is checked by our component.
    QCOMPARE(row->company, QStringLiteral("gomain_eseal"));
    QCOMPARE(row->providerName, QStringLiteral("mirvex"));

    // A second, independent engine document supplies the expected lengths, id and name. The name
    // is copied into a QString before that document is closed, since it is compared again at the
    // end.
    zel_document_s *engine = nullptr;
    QVERIFY(zel_open_document(samplePath("ofdrw__1.ofd").toUtf8().constData(), &engine, 0) == ZEL_OK);
    zel_sign_s *s = zel_get_sign_list(engine);
    long sealLength = 0, valueLength = 0;
    QCOMPARE(zel_get_doc_sign_data(engine, s, &sealLength, nullptr), zel_result(ZEL_OK));
    QCOMPARE(zel_get_doc_sign_value_dat_content(engine, s, &valueLength, nullptr), zel_result(ZEL_OK));
    QCOMPARE(row->docId, QString::fromUtf8(zel_document_get_id(engine)));
    const QString engineName = QString::fromUtf8(zel_sign_get_name(engine, s));
    zel_close_document(engine);
    QVERIFY(sealLength > 0 && valueLength > 0);
    QCOMPARE(row->sealDataLen, sealLength);
    QCOMPARE(row->signDataLen, valueLength);
    QCOMPARE(row->sealData[0], uchar(0x30)); // a DER SEQUENCE
    // Each buffer carries a zero byte just past its stated length: a seal of n bytes has data at 0
    // to n-1 and the zero at index n. The length doesn't include it.
    QCOMPARE(row->sealData[sealLength], uchar(0));
    QCOMPARE(row->signData[valueLength], uchar(0));
    QCOMPARE(MXDocSignatureManager_Ofd::getSignName(&m_own.table, row->sealData, row->sealDataLen), engineName);
    delete row;

    // The success signal carries the seal's name and then the verdict, and is sent once for this
    // one signature.
    QCOMPARE(success.count(), 1);
    QCOMPARE(success.at(0).at(0).toString(), engineName);
    QCOMPARE(success.at(0).at(1).toBool(), true);
    QCOMPARE(fail.count(), 0);
    // Verifying reads the document and must leave it unmarked, or the user would be asked to save
    // something that never changed.
    QCOMPARE(modified.count(), 0);
    QVERIFY(!doc->isDocModifyed());
    closeAll();
}

// No signature, no record: nothing; an online check: the engine's reason.
void tst_SignatureManager::verifySignatureRefusals()
{
    SKIP_WITHOUT_SAMPLE("ofdrw__1.ofd");
    MXDocument *doc = openSample(QStringLiteral("ofdrw__1.ofd"));
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    QSignalSpy success(manager, &MXDocSignatureManager::veritySignatureSuccess);
    QSignalSpy fail(manager, &MXDocSignatureManager::veritySignatureFail);
    stSignature record;
    record.functions = &m_own.table;

    // (10, 10) is outside the seal's rectangle. Nothing was checked in either of these calls, so
    // they return null and send no signal.
    QVERIFY(!manager->verifySignature(1, QPoint(10, 10), &record, false));
    QVERIFY(!manager->verifySignature(1, QPoint(400, 60), nullptr, false));
    QCOMPARE(success.count() + fail.count(), 0);

    // Online, without an address to ask: a row that could not be checked,
    // reported as not verified, never a bare failure.
    std::unique_ptr<stVerifySignData> online(
        static_cast<stVerifySignData *>(manager->verifySignature(1, QPoint(400, 60), &record, true)));
    QVERIFY(online);
    QCOMPARE(online->state(), VERIFY_STATE_CANNOT_CHECK);
    QVERIFY(!online->verified);
    QVERIFY(online->sealDataLen > 0);
    QVERIFY2(!online->reportValue(QStringLiteral("reason")).isEmpty(), qPrintable(online->report));
    QCOMPARE(fail.count(), 0);
    // The success signal means that a row was produced, not that the signature is good. The
    // verdict is its second argument, false here; code that listens has to look at it.
    QCOMPARE(success.count(), 1);
    QCOMPARE(success.at(0).at(1).toBool(), false);
    closeAll();
}

// A seal made now, whose maker's certificate is or is not in the trust
// folder: the row tells the three states apart.
void tst_SignatureManager::trustFollowsTheTrustFolder()
{
    // Fresh keys on each run, so no trust folder outside this test can already know the signer's
    // root.
    const Signer signer = Signer::make();
    SealSpec spec;
    spec.picture = framedPng(qRgb(255, 0, 0));
    Entries e = document(QString());
    seal(e, signer, spec, stamp("20 20 40 40"));
    const QString path = m_dir.filePath(QStringLiteral("made-seal.ofd"));
    QVERIFY(MirvexTest::writeFile(path, zipOf(e)));
    const QString trusted = m_dir.filePath(QStringLiteral("trusted"));
    QVERIFY(QDir().mkpath(trusted));
    QVERIFY(MirvexTest::writeFile(trusted + "/root.pem", pem(signer.rootCert)));

    MXDocument *doc = openFile(path);
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    stSignature record;
    record.functions = &m_own.table;
    record.providerName = QStringLiteral("mirvex");
    // 20 mm from the corner is 75.6 page pixels; the seal is 40 mm wide.
    const QPoint inSeal(120, 120);

    // Saved so that the variable can be put back right after each call made with the trusted
    // folder, before the next check. A failed check leaves the function at once and would
    // otherwise pass the trusted folder on to later tests.
    const QByteArray noTrust = qgetenv("MIRVEX_SEAL_TRUST");
    qputenv("MIRVEX_SEAL_TRUST", trusted.toUtf8());
    std::unique_ptr<stVerifySignData> valid(
        static_cast<stVerifySignData *>(manager->verifySignature(1, inSeal, &record, false)));
    qputenv("MIRVEX_SEAL_TRUST", noTrust);
    QVERIFY(valid);
    QVERIFY2(valid->state() == VERIFY_STATE_VALID, qPrintable(valid->report));
    QCOMPARE(valid->trust, int(VERIFY_SIGNER_TRUSTED));

    // Same open document, same point and same record; just the variable has changed. The different
    // answer shows that the trust folder is looked up at each verification and not kept from the
    // first one.
    std::unique_ptr<stVerifySignData> untrusted(
        static_cast<stVerifySignData *>(manager->verifySignature(1, inSeal, &record, false)));
    QVERIFY(untrusted);
    QCOMPARE(untrusted->state(), VERIFY_STATE_UNTRUSTED);
    QCOMPARE(untrusted->company, QStringLiteral("mirvex"));
    closeAll();

    // The same seal over a changed page.
    Entries changed = e;
    QByteArray page = entry(changed, "Doc_0/Pages/Page_0/Content.xml");
    // Adds a space after each "Layer". XML allows white space after a tag name, so the layer tags
    // still parse, but the bytes differ from those the seal covers.
    page.replace("Layer", "Layer ");
    setEntry(changed, "Doc_0/Pages/Page_0/Content.xml", page);
    const QString changedPath = m_dir.filePath(QStringLiteral("made-seal-changed.ofd"));
    QVERIFY(MirvexTest::writeFile(changedPath, zipOf(changed)));
    doc = openFile(changedPath);
    QVERIFY(doc);
    // The signer's root is in the trusted folder again, so the invalid state can't come from a
    // missing certificate. The change to the page is the one thing that differs from the valid
    // case.
    qputenv("MIRVEX_SEAL_TRUST", trusted.toUtf8());
    std::unique_ptr<stVerifySignData> invalid(static_cast<stVerifySignData *>(
        doc->getSignatureManager()->verifySignature(1, inSeal, &record, false)));
    qputenv("MIRVEX_SEAL_TRUST", noTrust);
    QVERIFY(invalid);
    QCOMPARE(invalid->state(), VERIFY_STATE_INVALID);
    // Trust isn't granted for a broken seal, even with the root at hand: being invalid comes
    // before the question of who signed.
    QCOMPARE(invalid->trust, int(VERIFY_SIGNER_NOT_TRUSTED));
    QVERIFY2(invalid->report.contains(QStringLiteral("changed=/Doc_0/Pages/Page_0/Content.xml")),
             qPrintable(invalid->report));
    closeAll();
}

void tst_SignatureManager::autoVerifyEverySignatureOnce_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("components"); // "mirvex" is our component, others have no table
    QTest::addColumn<QString>("verdicts");       // one per signature, in document order

    // The later seal covers the list file, which changed when it was added.
    QTest::newRow("ofdrw__h") << "ofdrw__h.ofd" << QStringList{"mirvex"} << "0 1";
    // A foreign seal checked with whatever component stands in: the engine
    // checks the standard structures itself.
    QTest::newRow("ofdrw__1 by the fallback") << "ofdrw__1.ofd" << QStringList{"ABC"} << "1";
    // Neither name contains the company gomain_eseal, so by the rule in componentChoice the
    // fallback is mirvex and not ABC at the front. The verdict is the same as in the row above.
    QTest::newRow("ofdrw__1 by mirvex") << "ofdrw__1.ofd" << QStringList{"ABC", "mirvex"} << "1";
    QTest::newRow("ofdrw__testImageNotFound") << "ofdrw__testImageNotFound.ofd" << QStringList{"mirvex"}
                                              << "1 1";
    // A value without a certificate cannot be checked: not valid here.
    QTest::newRow("ofdrw__DigitalSign") << "ofdrw__DigitalSign.ofd" << QStringList{"mirvex"} << "0";
    QTest::newRow("ofdrw__n, GM/T 0031") << "ofdrw__n.ofd" << QStringList{"mirvex"} << "0";
    // A document without signatures sends no signal, which joins to the empty string.
    QTest::newRow("ofdrw__hello-integrity") << "ofdrw__hello-integrity.ofd" << QStringList{"mirvex"} << "";
}

// One digit is collected per success signal, so the comparison catches a signature that is
// skipped, checked twice or reported out of order, as well as a wrong verdict.
void tst_SignatureManager::autoVerifyEverySignatureOnce()
{
    QFETCH(QString, file);
    QFETCH(QStringList, components);
    QFETCH(QString, verdicts);
    SKIP_WITHOUT_SAMPLE(file);
    MXDocument *doc = openSample(file);
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    QVector<stOESinterface *> list;
    auto cleanup = qScopeGuard([&] { qDeleteAll(list); });
    // Components other than mirvex get no function table, so verification has to cope with a null
    // one.
    for (const QString &name : components)
        list << component(name, name == QLatin1String("mirvex") ? &m_own.table : nullptr);
    QSignalSpy success(manager, &MXDocSignatureManager::veritySignatureSuccess);
    QSignalSpy fail(manager, &MXDocSignatureManager::veritySignatureFail);

    manager->autoVerifySign(list);
    QStringList got;
    for (const QList<QVariant> &signal : qAsConst(success))
        got << QString::number(signal.at(1).toBool());
    QCOMPARE(got.join(' '), verdicts);
    // Signatures that are broken or can't be checked also arrive through the success signal, with
    // false; the failure signal stays silent throughout.
    QCOMPARE(fail.count(), 0);
    QVERIFY(!doc->isDocModifyed());
    closeAll();
}

void tst_SignatureManager::batchVerifyRows_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("rows"); // company:verified per row
    QTest::addColumn<QString>("changed"); // a changed entry the first row's report names
    // One state per row. The bool alone can't tell a broken seal from one that could not be
    // checked, since both are 0 in the rows column.
    QTest::addColumn<QList<int>>("states");

    const int untrusted = VERIFY_STATE_UNTRUSTED, invalid = VERIFY_STATE_INVALID,
              cannot = VERIFY_STATE_CANNOT_CHECK;
    // The first seal covers the signature list, and adding the second changed that file: the first
    // is broken, and its report names the list. The second is intact but its signer is unknown
    // here.
    QTest::newRow("ofdrw__h") << "ofdrw__h.ofd" << "ofdrw-sign:0 ofdrw-sign:1"
                              << "/Doc_0/Signs/Signatures.xml" << QList<int>{invalid, untrusted};
    // A "Sign" keeps no seal: a row with no seal bytes, not a failure.
    QTest::newRow("ofdrw__testImageNotFound") << "ofdrw__testImageNotFound.ofd"
                                              << "gomain_eseal:1 gomain_eseal:1" << ""
                                              << QList<int>{untrusted, untrusted};
    // Cannot be checked: a row all the same, which says why.
    QTest::newRow("ofdrw__DigitalSign") << "ofdrw__DigitalSign.ofd" << "ofdrw-sign:0" << ""
                                        << QList<int>{cannot};
    QTest::newRow("ofdrw__n") << "ofdrw__n.ofd" << "iOFD® 2.1.1 ©2019-2020 dms360.cn:0" << ""
                              << QList<int>{cannot};
    QTest::newRow("ofdrw__hello-integrity") << "ofdrw__hello-integrity.ofd" << "" << ""
                                            << QList<int>();
}

void tst_SignatureManager::batchVerifyRows()
{
    QFETCH(QString, file);
    QFETCH(QString, rows);
    QFETCH(QString, changed);
    QFETCH(QList<int>, states);
    SKIP_WITHOUT_SAMPLE(file);
    MXDocument *doc = openSample(file);
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    QVector<stOESinterface *> list{component(QStringLiteral("mirvex"), &m_own.table)};
    QVector<stVerifySignData *> result;
    auto cleanup = qScopeGuard([&] {
        qDeleteAll(result);
        qDeleteAll(list);
    });
    QSignalSpy success(manager, &MXDocSignatureManager::veritySignatureSuccess);
    QSignalSpy fail(manager, &MXDocSignatureManager::veritySignatureFail);

    // Rows the caller already holds stay first.
    auto *earlier = new stVerifySignData;
    earlier->company = QStringLiteral("earlier");
    result << earlier;
    manager->batchVerifySign(QStringLiteral("mirvex"), list, result);
    // The call appends to the vector. The earlier row is then taken out and deleted by hand, so
    // the scope guard doesn't free it twice and row i lines up with signal i in the loop below.
    QCOMPARE(result.first(), earlier);
    result.removeFirst();
    delete earlier;

    QCOMPARE(rowsText(result), rows);
    QCOMPARE(success.count(), result.size());
    for (int i = 0; i < result.size(); ++i) {
        QCOMPARE(success.at(i).at(1).toBool(), result.at(i)->verified);
        QCOMPARE(result.at(i)->providerName, QStringLiteral("mirvex"));
        // Both pointers are set even when there is no seal. The length is then 0 and the buffer
        // holds a single zero byte, so a reader needs the length and not a null test.
        QVERIFY(result.at(i)->sealData && result.at(i)->signData);
        QVERIFY(result.at(i)->signDataLen > 0);
        QVERIFY(!result.at(i)->report.isEmpty());
        QCOMPARE(int(result.at(i)->state()), states.at(i));
        if (states.at(i) == VERIFY_STATE_CANNOT_CHECK)
            QVERIFY(!result.at(i)->reportValue(QStringLiteral("reason")).isEmpty());
    }
    // A "Sign" and a bare SM2 value keep no seal.
    if (file == QLatin1String("ofdrw__testImageNotFound.ofd")
        || file == QLatin1String("ofdrw__DigitalSign.ofd")) {
        for (const stVerifySignData *row : qAsConst(result)) {
            // The length is a long, and QCOMPARE needs both sides to have the same type, hence 0L.
            QCOMPARE(row->sealDataLen, 0L);
            QCOMPARE(row->sealData[0], uchar(0));
        }
    } else {
        for (const stVerifySignData *row : qAsConst(result))
            QVERIFY(row->sealDataLen > 0);
    }
    if (!changed.isEmpty())
        QVERIFY2(result.at(0)->report.split('\n').contains("changed=" + changed), qPrintable(result.at(0)->report));
    QCOMPARE(fail.count(), 0);
    closeAll();
}

void tst_SignatureManager::batchVerifyNamesTheComponentUsed()
{
    SKIP_WITHOUT_SAMPLE("ofdrw__1.ofd");
    MXDocument *doc = openSample(QStringLiteral("ofdrw__1.ofd"));
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    // "gomain" is contained in the company, which is not the same provider.
    QVector<stOESinterface *> list{component(QStringLiteral("gomain")),
                                   component(QStringLiteral("mirvex"), &m_own.table)};
    auto cleanup = qScopeGuard([&] { qDeleteAll(list); });
    // Company gomain_eseal matches no component, so the default decides: mirvex is found, "nobody"
    // is not and the first entry gomain steps in, and gomain is found by name. The row must name
    // the component actually used, not the default that was asked for.
    const QStringList defaults{"mirvex", "nobody", "gomain"};
    const QStringList used{"mirvex", "gomain", "gomain"};
    for (int i = 0; i < defaults.size(); ++i) {
        QVector<stVerifySignData *> rows;
        // Declared inside the loop, so each round frees its own rows, also when a check fails
        // halfway.
        auto rowsCleanup = qScopeGuard([&] { qDeleteAll(rows); });
        manager->batchVerifySign(defaults.at(i), list, rows);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first()->providerName, used.at(i));
        QVERIFY(rows.first()->verified);
    }
    closeAll();
}

// The sample does hold a signature, but with no component loaded both calls do nothing: no row and
// no signal, not even a negative verdict.
void tst_SignatureManager::wholeDocumentVerificationNeedsComponents()
{
    SKIP_WITHOUT_SAMPLE("ofdrw__1.ofd");
    MXDocument *doc = openSample(QStringLiteral("ofdrw__1.ofd"));
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    QSignalSpy success(manager, &MXDocSignatureManager::veritySignatureSuccess);
    QVector<stOESinterface *> none;
    QVector<stVerifySignData *> rows;
    manager->autoVerifySign(none);
    manager->batchVerifySign(QStringLiteral("mirvex"), none, rows);
    QVERIFY(rows.isEmpty());
    QCOMPARE(success.count(), 0);
    closeAll();
}

// ---- Sealing --------------------------------------------------------------------

// The engine cannot seal yet: the checks that need no engine answer as
// they will, and everything else is a reported refusal, never a success.
// ---- The engine lock ----------------------------------------------------------

void tst_SignatureManager::engineCallsWaitForTheLock_data()
{
    QTest::addColumn<ManagerCall>("call");
    // Each entry wraps one manager method, since a data column can hold a callable but not the
    // different argument lists. The points at (400, 60) hit the sample's seal, so the call has
    // real work to do.
    QTest::newRow("loadAllSign") << ManagerCall([](MXDocSignatureManager *m) { m->loadAllSign(); });
    QTest::newRow("hasSign") << ManagerCall([](MXDocSignatureManager *m) { m->hasSign(1, QPoint(400, 60)); });
    QTest::newRow("getProviderName")
        << ManagerCall([](MXDocSignatureManager *m) { m->getProviderName(1, QPoint(400, 60)); });
    QTest::newRow("verifySignature") << ManagerCall([](MXDocSignatureManager *m) {
        stSignature record;
        // The caller owns the row, and the lambda runs twice per test. Deleting is fine as well
        // when the call returned null.
        delete static_cast<stVerifySignData *>(m->verifySignature(1, QPoint(400, 60), &record, false));
    });
    QTest::newRow("autoVerifySign") << ManagerCall([](MXDocSignatureManager *m) {
        // The component lives on the stack and the list merely holds its address, so just the rows
        // are deleted at the end, never the list's entries.
        stOESinterface any;
        QVector<stOESinterface *> list{&any};
        m->autoVerifySign(list);
    });
    QTest::newRow("batchVerifySign") << ManagerCall([](MXDocSignatureManager *m) {
        stOESinterface any;
        QVector<stOESinterface *> list{&any};
        QVector<stVerifySignData *> rows;
        m->batchVerifySign(QString(), list, rows);
        qDeleteAll(rows);
    });
    // Refused by the engine for want of a component, after taking the lock.
    QTest::newRow("addSignature") << ManagerCall([](MXDocSignatureManager *m) {
        stSignature record;
        m->addSignature(1, QPoint(10, 10), &record, 0);
    });
    QTest::newRow("deleteSignature") << ManagerCall([](MXDocSignatureManager *m) {
        stSignature record;
        m->deleteSignature(1, QPoint(400, 60), &record);
    });
    QTest::newRow("deleteAllSignature") << ManagerCall([](MXDocSignatureManager *m) {
        stOESinterface other;
        // The name matches no signature in the sample, so the walk over the seals runs but deletes
        // none, and the second run of this lambda meets the same document as the first.
        other.providerName = QStringLiteral("no such provider");
        QVector<stOESinterface *> list{&other};
        m->deleteAllSignature(list);
    });
}

// Another thread holds the document's engine lock: the manager's call
// returns only after that thread has let it go.
void tst_SignatureManager::engineCallsWaitForTheLock()
{
    QFETCH(ManagerCall, call);
    SKIP_WITHOUT_SAMPLE("ofdrw__1.ofd");
    MXDocument *doc = openSample(QStringLiteral("ofdrw__1.ofd"));
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    call(manager); // the engine reads the signatures once, outside the race

    QSemaphore locked;
    std::atomic<bool> released(false);
    QThread *holder = QThread::create([&] {
        // Declared first in the lambda and therefore unlocked last, after released has been set.
        // Setting the flag outside the locker's scope would let the waiting call return before the
        // flag is true.
        MXDocEngineLocker locker(doc);
        locked.release();
        QThread::msleep(100);
        released = true;
    });
    holder->start();
    // Blocks until the holder has the lock. Without this the call could win the race for it and
    // return with released still false.
    locked.acquire();
    call(manager);
    // Read before wait(): once the holder has finished, the flag is true in any case and would
    // prove nothing.
    const bool waited = released;
    // The thread is joined and deleted before the check, because a failing QVERIFY returns at once
    // while the lambda still refers to this function's variables.
    holder->wait();
    delete holder;
    QVERIFY(waited);
    closeAll();
}

// A worker holds the document (it reads a page): the count of signatures,
// which a window asks as it opens or saves, is the one kept with the
// document, given without waiting; the count is read anew once the
// document is free.
void tst_SignatureManager::signCountWaitsForNoWorker()
{
    SKIP_WITHOUT_SAMPLE("ofdrw__1.ofd");
    MXDocument *doc = openSample(QStringLiteral("ofdrw__1.ofd"));
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    const int count = manager->getSignCount();
    // A count above 0 is needed, or a manager that simply answers 0 while the document is busy
    // would pass for one that kept the count.
    QVERIFY(count > 0);

    QSemaphore locked, letGo;
    std::atomic<bool> released(false);
    QThread *holder = QThread::create([&] {
        MXDocEngineLocker locker(doc);
        locked.release();
        // Let go after a ceiling all the same: a count that waits fails
        // then instead of hanging.
        letGo.tryAcquire(1, 20000);
        // Reached when the main thread releases letGo, or after 20 seconds if it is stuck in
        // getSignCount(). In the second case the flag is true when the count comes back and the
        // test fails.
        released = true;
    });
    holder->start();
    locked.acquire();
    // Asked while the worker certainly holds the lock, so the answer can't have been read from the
    // engine just now.
    const int kept = manager->getSignCount();
    const bool waited = released;
    // Must come before wait(), which would otherwise sit out the holder's full 20 seconds.
    letGo.release();
    holder->wait();
    delete holder;
    QVERIFY2(!waited, "the count waited for the worker holding the document");
    QCOMPARE(kept, count);
    // The document is free again, so this count may go to the engine; it has to agree with the
    // kept one because nothing was sealed or deleted.
    QCOMPARE(manager->getSignCount(), count);
    closeAll();
}

// The guiless main creates a QCoreApplication, so the suite runs without a display. The moc output
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_SignatureManager)
#include "tst_signaturemanager.moc"
