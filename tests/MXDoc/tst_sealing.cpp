// Sealing and seal deletion through the signature manager: the seal id
// gate and the modes, what each kind of seal hands the engine, the
// signals and the modified flag, engine and component refusals reaching
// the failure signals, deleting the seal under a point, deleting every
// seal of the loaded providers (walking again while a pass removed one),
// and the seals a new seal would break.
//
// The component "mirvex" is our own liboes.so with a seal that oes-tool
// makes in a temporary store.
#include "MXDocEngineLocker.h"
#include "MXDocManager.h"
#include "MXDocSignatureManager_Ofd.h"
#include "MXDocument.h"
#include "mxdoctest.h"
#include "sealstore.h"

#include "zel.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using SealStore::Seal;

namespace {

QString samplePath(const QString &name)
{
    return MirvexTest::samplesDir() + QLatin1Char('/') + name;
}

// A component that is not loaded in the store's sense: its seal name comes
// from a stand-in OES_GetSealInfo, which counts its calls.
namespace OtherInfo {
int calls = 0;
const char kName[] = "外部印章";

int getSealInfo(unsigned char *, int, unsigned char *b0, int *l0, unsigned char *b1, int *l1,
                unsigned char *b2, int *l2, unsigned char *b3, int *l3, unsigned char *b4, int *l4,
                unsigned char *b5, int *l5, unsigned char *b6, int *l6, unsigned char *b7, int *l7,
                unsigned char *b8, int *l8, unsigned char *b9, int *l9, unsigned char *b10, int *l10)
{
    ++calls;
    int *lengths[] = {l0, l1, l2, l3, l5, l6, l7, l8, l9, l10};
    unsigned char *buffers[] = {b0, b1, b2, b3, b5, b6, b7, b8, b9, b10};
    for (int i = 0; i < 10; ++i) {
        if (buffers[i] && *lengths[i] > 0)
            buffers[i][0] = 'x';
        *lengths[i] = 1;
    }
    const int need = int(sizeof kName - 1);
    if (b4)
        memcpy(b4, kName, size_t(need));
    *l4 = need;
    return OES_OK;
}
} // namespace OtherInfo

// The record of a seal, as the signing service fills it.
void fill(stSignature *record, stOESWrapper *table, const Seal &seal, int positionMode = SIGN_POSITION_ONCE,
          const QString &range = QString())
{
    stSeal source;
    source.sealId = seal.id.toStdString();
    source.sealData = static_cast<unsigned char *>(calloc(size_t(seal.data.size()) + 1, 1));
    memcpy(source.sealData, seal.data.constData(), size_t(seal.data.size()));
    source.sealDataLen = seal.data.size();
    source.width = seal.width;
    source.height = seal.height;
    record->copySeal(&source);
    record->functions = table;
    record->providerName = QStringLiteral("mirvex");
    record->positionMode = positionMode;
    record->pageRange = range;
}

int modifiedTrue(const QSignalSpy &spy)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.at(0).toBool();
    return n;
}

stOESinterface *component(const QString &name, stOESWrapper *table)
{
    auto *c = new stOESinterface;
    c->providerName = name;
    c->functions = table;
    return c;
}

} // namespace

class tst_Sealing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sealIdGateAndModes();
    void simpleSealSignalsOnce();
    void batchSealTakesTheRangeText();
    void crossPageRecordReachesTheEngine();
    void refusalsReachAddSignatureFail_data();
    void refusalsReachAddSignatureFail();
    void deleteSealUnderPoint();
    void deleteAllSignature_data();
    void deleteAllSignature();
    void sealsBrokenBySealing();

private:
    MXDocument *openCopy(const QString &sample);
    MXDocument *openBytes(const QString &name, const QByteArray &bytes);
    bool sealTwice(MXDocument *doc);

    QTemporaryDir m_dir;
    SealStore::Store m_store;
    SealStore::Component m_component;
    Seal m_seal;
    stOESWrapper m_other = {};
    QStringList m_opened;
    int m_copies = 0;
};

void tst_Sealing::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXDocManager::instance();
    QVERIFY2(m_component.load(), dlerror());
    QString why;
    QVERIFY2(m_store.make(m_component, QStringLiteral("测试公章"), &m_seal, &why), qPrintable(why));
    QCOMPARE(m_component.login(SealStore::kPin), OES_OK);
    m_other.getSealInfo = OtherInfo::getSealInfo;
}

void tst_Sealing::cleanup()
{
    for (const QString &path : qAsConst(m_opened))
        MXDocManager::instance()->close(path);
    m_opened.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MXDocument *tst_Sealing::openBytes(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++m_copies).arg(name));
    if (!MirvexTest::writeFile(path, bytes))
        return nullptr;
    MXDocument *doc = MXDocManager::instance()->open(path);
    if (doc)
        m_opened << path;
    return doc;
}

MXDocument *tst_Sealing::openCopy(const QString &sample)
{
    return openBytes(sample, MirvexTest::readFile(samplePath(sample)));
}

// Two seals on page 1 at (200, 150) and (400, 300).
bool tst_Sealing::sealTwice(MXDocument *doc)
{
    stSignature record;
    fill(&record, &m_component.table, m_seal);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    return manager->addSignature(1, QPoint(200, 150), &record, 0)
        && manager->addSignature(1, QPoint(400, 300), &record, 0);
}

#define SKIP_WITHOUT_SAMPLES()                                                                     \
    do {                                                                                           \
        if (!QFile::exists(samplePath(QStringLiteral("ofdrw__999.ofd"))))                          \
            QSKIP("sample documents are not available");                                           \
    } while (0)

// A seal id that differs only in case is another seal: refused before the
// engine or the component is called.  Mode 2, and position mode 3 in mode
// 0, are no sealing at all: false without a signal.
void tst_Sealing::sealIdGateAndModes()
{
    MXDocument *doc = openBytes(QStringLiteral("gate.ofd"), mxdoctest::makeOfd(2));
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    QSignalSpy fail(manager, &MXDocSignatureManager::addSignatureFail);
    QSignalSpy ok(manager, &MXDocSignatureManager::addSignatureSuccess);
    stOESWrapper stand = SealStore::Stand::table(m_component.table);
    OtherInfo::calls = 0;
    stand.getSealInfo = OtherInfo::getSealInfo;
    Seal seal = m_seal;
    seal.id = "seal-ABC";
    stSignature record;
    fill(&record, &stand, seal);

    manager->setSealId(QStringLiteral("seal-abc"));
    QVERIFY(!manager->addSignature(1, QPoint(10, 10), &record, 0));
    QCOMPARE(fail.count(), 1);
    QCOMPARE(fail.at(0).at(0).toString(), QStringLiteral("不能对当前文档应用该印章！"));

    manager->setSealId(QStringLiteral("seal-ABC"));
    QVERIFY(!manager->addSignature(1, QPoint(10, 10), &record, 2));
    record.positionMode = 3;
    QVERIFY(!manager->addSignature(1, QPoint(10, 10), &record, 0));
    QCOMPARE(fail.count(), 1);
    QCOMPARE(ok.count(), 0);
    QCOMPARE(SealStore::Stand::calls() + OtherInfo::calls, 0);
    QCOMPARE(manager->getSignCount(), 0);
}

// One success signal with the seal's name as its component reads it; the
// document is not marked and the list not reloaded (the callers save, and
// the signature view reloads on the signal).
void tst_Sealing::simpleSealSignalsOnce()
{
    SKIP_WITHOUT_SAMPLES();
    MXDocument *doc = openCopy(QStringLiteral("ofdrw__999.ofd"));
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    manager->loadAllSign();
    QCOMPARE(manager->signCount(), 1);
    QSignalSpy ok(manager, &MXDocSignatureManager::addSignatureSuccess);
    QSignalSpy fail(manager, &MXDocSignatureManager::addSignatureFail);
    stSignature record;
    fill(&record, &m_component.table, m_seal, SIGN_POSITION_REPEATED);
    manager->setSealId(QString::fromUtf8(m_seal.id));
    QVERIFY(manager->addSignature(1, QPoint(200, 150), &record, 0));
    QCOMPARE(ok.count(), 1);
    QCOMPARE(ok.at(0).at(0).toString(), QString::fromUtf8(m_seal.name));
    QCOMPARE(fail.count(), 0);
    QVERIFY(!doc->isDocModifyed());
    QCOMPARE(manager->signCount(), 1);

    manager->loadAllSign();
    QCOMPARE(manager->signCount(), 2);
    const MXSignatureInfo info = manager->getSignInfo(1);
    QCOMPARE(info.company, QStringLiteral("mirvex"));
    QCOMPARE(info.signName, QString::fromUtf8(m_seal.name));
    QCOMPARE(info.pages, QStringLiteral("1"));
    QCOMPARE(info.rect.topLeft(), QPoint(200, 150));
    QVERIFY(manager->hasSign(1, QPoint(210, 160)));

    // Saved by the caller, it verifies with the old seal.
    QVERIFY(doc->save());
    QVector<stOESinterface *> list{component(QStringLiteral("mirvex"), &m_component.table)};
    QVector<stVerifySignData *> rows;
    auto cleanup = qScopeGuard([&] {
        qDeleteAll(list);
        qDeleteAll(rows);
    });
    manager->batchVerifySign(QStringLiteral("mirvex"), list, rows);
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows.at(0)->verified && rows.at(1)->verified);
}

// Position mode 2 hands the page range text over as it is, with the point.
void tst_Sealing::batchSealTakesTheRangeText()
{
    SKIP_WITHOUT_SAMPLES();
    MXDocument *doc = openCopy(QStringLiteral("ofdrw__999.ofd"));
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    stSignature record;
    fill(&record, &m_component.table, m_seal, SIGN_POSITION_PAGE_RANGE, QStringLiteral("odd"));
    QVERIFY(manager->addSignature(4, QPoint(300, 120), &record, 0));
    manager->loadAllSign();
    const MXSignatureInfo info = manager->getSignInfo(1);
    QCOMPARE(info.pages, QStringLiteral("1,3,5"));
    QCOMPARE(info.rect.topLeft(), QPoint(300, 120));
}

// Mode 1 reads the cross-page fields: 20 % reaches the engine as 0.2 with
// range kind 1, distribution 3 and step 2, at the point's height; neither
// the page nor the point's x is passed.
void tst_Sealing::crossPageRecordReachesTheEngine()
{
    MXDocument *doc = openBytes(QStringLiteral("cross.ofd"), mxdoctest::makeOfd(7));
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    QSignalSpy ok(manager, &MXDocSignatureManager::addSignatureSuccess);
    stCrossSignature record;
    fill(&record, &m_component.table, m_seal);
    record.firstPageShare = 20;
    record.pageRangeKind = 1;
    record.distributionKind = 3;
    record.pageStep = 2;
    QVERIFY(manager->addSignature(99, QPoint(-5000, 240), &record, 1));
    QCOMPARE(ok.count(), 1);
    manager->loadAllSign();
    const MXSignatureInfo info = manager->getSignInfo(0);
    QCOMPARE(info.pages, QStringLiteral("1,3,5,7"));
    // The first page's strip: a fifth of the seal at the right edge of the
    // 794 pixels wide page.
    const int width = qRound(m_seal.width * 96 / 25.4);
    QCOMPARE(info.rect.y(), 240);
    QCOMPARE(info.rect.x() + info.rect.width(), 794);
    QVERIFY(qAbs(info.rect.width() - width / 5) <= 1);
}

void tst_Sealing::refusalsReachAddSignatureFail_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::newRow("provider logged out") << "logout";
    QTest::newRow("wrong PIN") << "pin";
    QTest::newRow("a PDF document, provider logged out") << "pdf";
}

// The engine's text (the provider's own words for its refusal) reaches
// addSignatureFail; the file and the document stay as they were.
void tst_Sealing::refusalsReachAddSignatureFail()
{
    QFETCH(QString, refusal);
    const bool pdf = refusal == QLatin1String("pdf");
    const QByteArray bytes = pdf ? mxdoctest::makePdf(2) : mxdoctest::makeOfd(2);
    MXDocument *doc = openBytes(pdf ? QStringLiteral("refused.pdf") : QStringLiteral("refused.ofd"), bytes);
    QVERIFY(doc);
    MXDocSignatureManager *manager = doc->getSignatureManager();
    QSignalSpy fail(manager, &MXDocSignatureManager::addSignatureFail);
    QSignalSpy ok(manager, &MXDocSignatureManager::addSignatureSuccess);
    stSignature record;
    fill(&record, &m_component.table, m_seal);
    if (refusal == QLatin1String("logout") || pdf)
        QCOMPARE(m_component.table.logout(), OES_OK);
    else if (refusal == QLatin1String("pin"))
        QVERIFY(m_component.login("not-the-pin") != OES_OK);
    const bool sealed = manager->addSignature(1, QPoint(10, 10), &record, 0);
    QCOMPARE(m_component.login(SealStore::kPin), OES_OK);
    QVERIFY(!sealed);
    QCOMPARE(ok.count(), 0);
    QCOMPARE(fail.count(), 1);
    const QString text = fail.at(0).at(0).toString();
    QCOMPARE(text, QString::fromUtf8(m_component.message(OES_ERR_NOT_LOGGED_IN)));
    QCOMPARE(manager->getSignCount(), 0);
    QVERIFY(!doc->isDocModifyed());
    QCOMPARE(MirvexTest::readFile(m_opened.last()), bytes);
}

// The seal under a point: refused while a later seal covers it (the
// engine's text by veritySignatureFail and as the result, nothing marked),
// then deleted once that one has gone (the document marked, one success
// signal with the seal's name).
void tst_Sealing::deleteSealUnderPoint()
{
    MXDocument *doc = openBytes(QStringLiteral("delete.ofd"), mxdoctest::makeOfd(1));
    QVERIFY(doc);
    QVERIFY(sealTwice(doc));
    QVERIFY(doc->save());
    MXDocSignatureManager *manager = doc->getSignatureManager();
    QSignalSpy refused(manager, &MXDocSignatureManager::veritySignatureFail);
    QSignalSpy deleted(manager, &MXDocSignatureManager::deleteSignatureSuccess);
    QSignalSpy modified(doc, &MXDocument::docModifyed);
    stSignature record;
    record.functions = &m_component.table;

    QCOMPARE(manager->deleteSignature(1, QPoint(5, 5), &record), QString());
    QCOMPARE(manager->deleteSignature(1, QPoint(210, 160), nullptr), QString());
    const QString why = manager->deleteSignature(1, QPoint(210, 160), &record);
    QVERIFY(!why.isEmpty());
    QVERIFY2(why.contains(QStringLiteral("编号 3")), qPrintable(why)); // the later seal
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).toString(), why);
    QCOMPARE(deleted.count(), 0);
    QVERIFY(!doc->isDocModifyed());

    QCOMPARE(manager->deleteSignature(1, QPoint(410, 310), &record), QString());
    QCOMPARE(manager->deleteSignature(1, QPoint(210, 160), &record), QString());
    QCOMPARE(deleted.count(), 2);
    QCOMPARE(deleted.at(0).at(0).toString(), QString::fromUtf8(m_seal.name));
    QVERIFY(doc->isDocModifyed());
    QCOMPARE(modifiedTrue(modified), 2);
    QCOMPARE(manager->getSignCount(), 0);
    QVERIFY(!manager->hasSign(1, QPoint(210, 160)));
}

void tst_Sealing::deleteAllSignature_data()
{
    QTest::addColumn<QString>("file");          // a sample, or "" for a blank document
    QTest::addColumn<bool>("addSeals");         // two seals of ours added first
    QTest::addColumn<QStringList>("providers"); // the loaded components
    QTest::addColumn<QStringList>("names");     // deleteSignatureSuccess, in order
    QTest::addColumn<int>("left");

    const QString ours = QStringLiteral("测试公章");
    const QString other = QString::fromUtf8(OtherInfo::kName);
    // The walk meets the older seal first, which the newer one covers: it
    // goes in the second pass.  KingGrid's seal has no component and stays.
    QTest::newRow("a provider not loaded keeps its seal")
        << "ofdrw__999.ofd" << true << QStringList{"mirvex"} << QStringList{ours, ours} << 1;
    QTest::newRow("every provider loaded")
        << "ofdrw__999.ofd" << true << QStringList{"KingGrid", "mirvex"}
        << QStringList{ours, ours, other} << 0;
    // The second signature covers the first one's files.
    QTest::newRow("a later seal covering an earlier one")
        << "ofdrw__testImageNotFound.ofd" << false << QStringList{"gomain_eseal"}
        << QStringList{other, other} << 0;
    QTest::newRow("no components") << "ofdrw__999.ofd" << true << QStringList() << QStringList() << 3;
    QTest::newRow("a document without seals") << "" << false << QStringList{"mirvex"} << QStringList() << 0;
}

void tst_Sealing::deleteAllSignature()
{
    QFETCH(QString, file);
    QFETCH(bool, addSeals);
    QFETCH(QStringList, providers);
    QFETCH(QStringList, names);
    QFETCH(int, left);
    if (!file.isEmpty())
        SKIP_WITHOUT_SAMPLES();
    MXDocument *doc = file.isEmpty() ? openBytes(QStringLiteral("none.ofd"), mxdoctest::makeOfd(1))
                                     : openCopy(file);
    QVERIFY(doc);
    if (addSeals) {
        QVERIFY(sealTwice(doc));
        QVERIFY(doc->save());
    }
    MXDocSignatureManager *manager = doc->getSignatureManager();
    QSignalSpy deleted(manager, &MXDocSignatureManager::deleteSignatureSuccess);
    QSignalSpy refused(manager, &MXDocSignatureManager::veritySignatureFail);
    QSignalSpy modified(doc, &MXDocument::docModifyed);
    QVector<stOESinterface *> list;
    for (const QString &name : providers)
        list << component(name, name == QLatin1String("mirvex") ? &m_component.table : &m_other);
    auto cleanupList = qScopeGuard([&] { qDeleteAll(list); });
    manager->deleteAllSignature(list);

    QStringList got;
    for (const QList<QVariant> &args : qAsConst(deleted))
        got << args.at(0).toString();
    QCOMPARE(got, names);
    QCOMPARE(refused.count(), 0);
    QCOMPARE(manager->getSignCount(), left);
    QCOMPARE(modifiedTrue(modified), names.isEmpty() ? 0 : 1);
}

// ofdrw__draw_param_ref.ofd's seal lists the signature list, so a new seal
// would break it; ofdrw__999.ofd's does not.
void tst_Sealing::sealsBrokenBySealing()
{
    SKIP_WITHOUT_SAMPLES();
    MXDocument *broken = openCopy(QStringLiteral("ofdrw__draw_param_ref.ofd"));
    MXDocument *kept = openCopy(QStringLiteral("ofdrw__999.ofd"));
    QVERIFY(broken && kept);
    auto *manager = qobject_cast<MXDocSignatureManager_Ofd *>(broken->getSignatureManager());
    QVERIFY(manager);
    const QStringList names = manager->sealsBrokenBySealing();
    QCOMPARE(names.size(), 1);
    QVERIFY(!names.at(0).isEmpty());
    QCOMPARE(qobject_cast<MXDocSignatureManager_Ofd *>(kept->getSignatureManager())->sealsBrokenBySealing(),
        QStringList());
}

QTEST_GUILESS_MAIN(tst_Sealing)
#include "tst_sealing.moc"
