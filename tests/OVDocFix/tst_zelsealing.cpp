// Sealing and seal deletion in the engine: a first seal on the samples
// (kept beside the old one, every other file byte for byte, its value
// checked by the openssl command), batch and cross-page seals with the
// share table, the refusals made before the component is asked, a failing
// component leaving the document as it was, deletion newest first and the
// refusal of deleting a covered seal, and the report of seals that cover
// the signature list.
//
// The component is our own liboes.so with a seal oes-tool makes in a
// temporary store; a stand-in forwards to it where a case needs another
// answer or counts the calls.
#include "sealstore.h"
#include "sealtest.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>
#include <signal.h>
#include <sys/resource.h>

#include <functional>

using namespace SealTest;
using SealStore::Seal;

namespace {

QString samplePath(const QString &name)
{
    return MirvexTest::samplesDir() + "/" + name;
}

QList<zel_sign_s *> signsOf(zel_document_s *doc)
{
    QList<zel_sign_s *> out;
    for (zel_sign_s *s = zel_get_sign_list(doc); s; s = zel_get_sign_next(doc, s))
        out << s;
    return out;
}

QString errorText(zel_document_s *doc, zel_result code)
{
    char *text = zel_get_error_msg(doc, code);
    const QString out = QString::fromUtf8(text);
    zel_free(text);
    return out;
}

// Each place of a signature: "page:left-right" (page pixels).
QStringList placesOf(zel_document_s *doc, zel_sign_s *sign)
{
    QStringList out;
    for (zel_page_sign_s *p = zel_sign_get_page_sign(sign); p; p = zel_page_sign_next(p)) {
        int l = 0, t = 0, r = 0, b = 0;
        zel_page_sign_get_rect(doc, p, &l, &t, &r, &b);
        out << QString("%1:%2-%3").arg(zel_page_sign_get_pageno(p)).arg(l).arg(r);
    }
    return out;
}

QRect firstRect(zel_document_s *doc, zel_sign_s *sign)
{
    int l = 0, t = 0, r = 0, b = 0;
    zel_page_sign_s *p = zel_sign_get_page_sign(sign);
    if (!p || zel_page_sign_get_rect(doc, p, &l, &t, &r, &b) != ZEL_OK)
        return QRect();
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

QStringList reportLines(zel_document_s *doc, zel_sign_s *sign, const QString &key)
{
    char *report = zel_verify_get_report(doc, sign);
    QStringList out;
    for (const QString &line : QString::fromUtf8(report).split('\n'))
        if (line.startsWith(key + "="))
            out << line.mid(key.size() + 1);
    zel_free(report);
    return out;
}

// A package of `pages` empty pages of 254 x 100 mm (960 x 378 page pixels)
// without a signature list.
QByteArray blankPages(int pages)
{
    MirvexTest::Zip zip;
    zip.add("OFD.xml", OfdTest::ofdXml());
    zip.add("Doc_0/Document.xml", OfdTest::documentXml("0 0 254 100", pages));
    zip.add("Doc_0/DocumentRes.xml", OfdTest::resXml(QString()));
    for (int i = 0; i < pages; i++)
        zip.add(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i),
            OfdTest::pageXml(QString("<ofd:Layer ID=\"%1\" Type=\"Body\"/>").arg(2000 + i)));
    return zip.bytes();
}

// The seal rendered over white: where it is red.
int redCount(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) > 180 && qGreen(p) < 120 && qBlue(p) < 120;
        }
    return n;
}

QImage renderArea(zel_document_s *doc, int page, const QRect &area)
{
    fz_page_s *p = zel_load_page(doc, page);
    QImage image = zeltestRender(p, QRectF(area), 1.0f, 0.0f);
    zel_drop_page(p);
    return image;
}

// Every entry of a saved package that differs from, or is missing in,
// the original, apart from the names given.
QStringList changedEntries(const Entries &before, const Entries &after, const QStringList &except)
{
    QStringList out;
    for (const auto &e : before) {
        if (except.contains(e.first))
            continue;
        bool same = false;
        for (const auto &a : after)
            same = same || (a.first == e.first && a.second == e.second);
        if (!same)
            out << e.first;
    }
    return out;
}

QStringList namesOf(const Entries &e)
{
    QStringList out;
    for (const auto &p : e)
        out << p.first;
    return out;
}

typedef std::function<zel_result(zel_document_s *, stOESWrapper *, const Seal &)> SealCall;

} // namespace

Q_DECLARE_METATYPE(SealCall)

class TestZelSealing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tagEditsAroundASeal();

    void firstSeal_data();
    void firstSeal();
    void twoSealsInARow_data();
    void twoSealsInARow();
    void everyMakerOfTheTrustFolderCounts();
    void firstSealMakesTheList();
    void editsMadeBeforeSealingStay_data();
    void editsMadeBeforeSealingStay();
    void annotationsEditedAcrossASeal();
    void batchAndCrossPageSealsThenDeletion();

    void shareTable_data();
    void shareTable();
    void stripsMakeTheSeal();

    void refusedBeforeTheComponent_data();
    void refusedBeforeTheComponent();
    void componentRefusalChangesNothing_data();
    void componentRefusalChangesNothing();
    void fullDiskKeepsTheFile();

    void sealsCoveringTheList();
    void deletedHandles();

private:
    QString copyOf(const QString &sample);
    zel_document_s *open(const QString &path);
    zel_result sealAt(zel_document_s *doc, int page, int x, int y, stOESWrapper *table = nullptr);

    QTemporaryDir m_dir;
    SealStore::Store m_store;
    SealStore::Component m_component;
    Seal m_seal;
    int m_copies = 0;
};

void TestZelSealing::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
    QVERIFY2(m_component.load(), dlerror());
    QString why;
    QVERIFY2(m_store.make(m_component, QStringLiteral("测试合同章"), &m_seal, &why), qPrintable(why));
    QCOMPARE(m_component.login(SealStore::kPin), OES_OK);
}

QString TestZelSealing::copyOf(const QString &sample)
{
    const QString path = m_dir.filePath(QString("copy%1-%2").arg(++m_copies).arg(sample));
    return QFile::copy(samplePath(sample), path) ? path : QString();
}

zel_document_s *TestZelSealing::open(const QString &path)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != ZEL_OK)
        return nullptr;
    zel_set_show_params(doc, 1.0f, 0.0f);
    return doc;
}

zel_result TestZelSealing::sealAt(zel_document_s *doc, int page, int x, int y, stOESWrapper *table)
{
    return zel_simple_sign(doc, table ? table : &m_component.table,
        reinterpret_cast<unsigned char *>(m_seal.data.data()), m_seal.data.size(), m_seal.id.constData(),
        m_seal.id.size(), m_seal.width, m_seal.height, x, y, page);
}

#define SKIP_WITHOUT_SAMPLES()                                                                     \
    do {                                                                                           \
        if (!QFile::exists(samplePath("ofdrw__999.ofd")))                                          \
            QSKIP("sample documents are not available");                                           \
    } while (0)

// ---- a first seal ------------------------------------------------------------

// Custom tags edited before a seal, and edited again after it: the seal
// fixes the tag files' bytes, and the later edit is still what is saved.
void TestZelSealing::tagEditsAroundASeal()
{
    SKIP_WITHOUT_SAMPLES();
    const QString path = copyOf("ofdrw__999.ofd");
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    zel_customtag_s *root = zel_customtag_root(doc), *added = nullptr;
    QVERIFY(root);
    QCOMPARE(zel_customtag_add_down(doc, root, "BeforeSeal", &added), zel_result(ZEL_OK));
    QCOMPARE(zel_customtag_add_root(doc, "TopBefore", &added), zel_result(ZEL_OK));
    QCOMPARE(sealAt(doc, 1, 100, 100), zel_result(ZEL_OK));
    QCOMPARE(zel_customtag_add_down(doc, root, "AfterSeal", &added), zel_result(ZEL_OK));
    QCOMPARE(zel_customtag_add_down(doc, added, "Inner", &added), zel_result(ZEL_OK));
    QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
    zel_close_document(doc);
    doc = open(path);
    QVERIFY(doc);
    QStringList names;
    for (zel_customtag_s *t = zel_customtag_root(doc); t; t = zel_customtag_next(t)) {
        names << QString::fromUtf8(zel_customtag_get_name(t));
        for (zel_customtag_s *c = zel_customtag_down(t); c; c = zel_customtag_next(c))
            if (QString::fromUtf8(zel_customtag_get_name(c)).endsWith("Seal"))
                names << QString::fromUtf8(zel_customtag_get_name(c))
                         + (zel_customtag_down(c) ? "+" + QString::fromUtf8(zel_customtag_get_name(zel_customtag_down(c))) : QString());
    }
    QCOMPARE(names, QStringList({"eInvoice", "BeforeSeal", "AfterSeal+Inner", "TopBefore"}));
    zel_close_document(doc);
}

void TestZelSealing::firstSeal_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("id");    // the new signature's ID
    QTest::addColumn<QString>("maxId"); // MaxSignId after it
    QTest::newRow("ofdrw__999") << "ofdrw__999.ofd" << "3" << "4";
    QTest::newRow("ofdrw__1") << "ofdrw__1.ofd" << "3" << "4";
    QTest::newRow("ofdrw__SignScaleError") << "ofdrw__SignScaleError.ofd" << "2" << "3";
}

// Sealed, saved and opened again: the seal shows where it was put, it and
// the old seal verify, its dataHash is the SM3 of the saved Signature.xml,
// openssl accepts its signature, and every other file is as it was.
void TestZelSealing::firstSeal()
{
    QFETCH(QString, file);
    QFETCH(QString, id);
    QFETCH(QString, maxId);
    SKIP_WITHOUT_SAMPLES();
    const QString path = copyOf(file);
    const Entries before = unzip(MirvexTest::readFile(path));
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    const QRect place(200, 150, OfdTest::px(m_seal.width), OfdTest::px(m_seal.height));
    // A handle held across the sealing (the document model keeps its pages)
    // has recorded its picture already: it must show the seal too.
    fz_page_s *held = zel_load_page(doc, 1);
    QVERIFY(held);
    auto dropHeld = qScopeGuard([&] { zel_drop_page(held); });
    const int redBefore = redCount(zeltestRender(held, QRectF(place), 1.0f, 0.0f));
    const zel_result rc = sealAt(doc, 1, place.x(), place.y());
    QVERIFY2(rc == ZEL_OK, qPrintable(errorText(doc, rc)));
    // The seal shows at once, before any save.
    const int enough = redBefore + place.width() * place.height() / 20;
    QVERIFY(redCount(zeltestRender(held, QRectF(place), 1.0f, 0.0f)) > enough);
    QVERIFY(redCount(renderArea(doc, 1, place)) > enough);
    dropHeld.dismiss();
    zel_drop_page(held);
    QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
    zel_close_document(doc);

    doc = open(path);
    QVERIFY(doc);
    const QList<zel_sign_s *> signs = signsOf(doc);
    QCOMPARE(signs.size(), 2);
    for (zel_sign_s *s : signs)
        QCOMPARE(zel_verify(doc, nullptr, s, 0), zel_result(ZEL_OK));
    zel_sign_s *mine = signs.last();
    QCOMPARE(QString::fromUtf8(zel_sign_get_company(doc, mine)), QStringLiteral("mirvex"));
    QCOMPARE(QString::fromUtf8(zel_sign_get_flag(doc, mine)), id);
    QCOMPARE(QString::fromUtf8(zel_sign_get_name(doc, mine)), QString::fromUtf8(m_seal.name));
    const QRect rect = firstRect(doc, mine);
    QVERIFY2(qAbs(rect.x() - place.x()) <= 1 && qAbs(rect.y() - place.y()) <= 1 &&
                 qAbs(rect.width() - place.width()) <= 1 && qAbs(rect.height() - place.height()) <= 1,
        qPrintable(QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
    QVERIFY(redCount(renderArea(doc, 1, place)) > redBefore + place.width() * place.height() / 20);
    zel_close_document(doc);

    const Entries after = unzip(MirvexTest::readFile(path));
    const QString list = "Doc_0/Signs/Signatures.xml";
    QCOMPARE(changedEntries(before, after, {list}), QStringList());
    QStringList added = namesOf(after);
    for (const auto &e : before)
        added.removeAll(e.first);
    added.sort();
    QCOMPARE(added, QStringList({"Doc_0/Signs/Sign_1/Seal.esl", "Doc_0/Signs/Sign_1/Signature.xml",
                                    "Doc_0/Signs/Sign_1/SignedValue.dat"}));
    QCOMPARE(entry(after, "Doc_0/Signs/Sign_1/Seal.esl"), m_seal.data);
    const QString listText = QString::fromUtf8(entry(after, list));
    QVERIFY2(listText.contains(QString("ID=\"%1\"").arg(id)), qPrintable(listText));
    QVERIFY2(listText.contains(QString("MaxSignId>%1<").arg(maxId)), qPrintable(listText));

    // The value: TBS_Sign {version, seal, time, dataHash, propertyInfo},
    // the signer's certificate, the algorithm, the signature.
    const QByteArray xml = entry(after, "Doc_0/Signs/Sign_1/Signature.xml");
    const QList<QByteArray> value = derChildren(entry(after, "Doc_0/Signs/Sign_1/SignedValue.dat"));
    QCOMPARE(value.size(), 4);
    const QList<QByteArray> tbs = derChildren(value.at(0));
    QVERIFY(tbs.size() >= 5);
    QCOMPARE(derContent(tbs.at(3)).mid(1), digest(xml));
    QCOMPARE(derContent(tbs.at(4)), QByteArray("/Doc_0/Signs/Sign_1/Signature.xml"));
    QVERIFY(xml.contains("FileRef=\"/Doc_0/Document.xml\""));
    QVERIFY(!xml.contains("Signatures.xml"));

    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty())
        QSKIP("the openssl command is not installed");
    const QString tbsFile = m_dir.filePath("tbs.der"), sigFile = m_dir.filePath("sig.der"),
                  pub = m_dir.filePath("signer-pub.pem");
    QVERIFY(MirvexTest::writeFile(tbsFile, value.at(0)));
    QVERIFY(MirvexTest::writeFile(sigFile, derContent(value.at(3)).mid(1)));
    const QString signerPem = qEnvironmentVariable("MIRVEX_SEAL_STORE") + "/" + m_seal.id + "/signer.pem";
    QCOMPARE(QProcess::execute(openssl, {"x509", "-in", signerPem, "-pubkey", "-noout", "-out", pub}), 0);
    QProcess check;
    check.start(openssl, {"pkeyutl", "-verify", "-rawin", "-digest", "sm3", "-pkeyopt",
                             "distid:1234567812345678", "-pubin", "-inkey", pub, "-sigfile", sigFile,
                             "-in", tbsFile});
    QVERIFY(check.waitForFinished(300000));
    const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
    QVERIFY2(check.exitCode() == 0 && said.contains("Signature Verified Successfully"), said.constData());
}

void TestZelSealing::twoSealsInARow_data()
{
    QTest::addColumn<bool>("saveBetween");
    QTest::newRow("without a save between") << false;
    QTest::newRow("with a save between") << true;
}

// The second seal covers the first one's files, whether they are saved yet
// or not; all three verify.
void TestZelSealing::twoSealsInARow()
{
    QFETCH(bool, saveBetween);
    SKIP_WITHOUT_SAMPLES();
    const QString path = copyOf("ofdrw__1.ofd");
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    QCOMPARE(sealAt(doc, 1, 100, 100), zel_result(ZEL_OK));
    if (saveBetween) {
        QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
        zel_close_document(doc);
        doc = open(path);
        QVERIFY(doc);
    }
    QCOMPARE(sealAt(doc, 1, 400, 200), zel_result(ZEL_OK));
    QCOMPARE(signsOf(doc).size(), 3);
    for (zel_sign_s *s : signsOf(doc))
        QCOMPARE(zel_verify(doc, nullptr, s, 0), zel_result(ZEL_OK));
    QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
    zel_close_document(doc);

    doc = open(path);
    const QList<zel_sign_s *> signs = signsOf(doc);
    QCOMPARE(signs.size(), 3);
    QStringList ids;
    for (zel_sign_s *s : signs) {
        QCOMPARE(zel_verify(doc, nullptr, s, 0), zel_result(ZEL_OK));
        ids << QString::fromUtf8(zel_sign_get_flag(doc, s));
    }
    QCOMPARE(ids, QStringList({"2", "3", "5"}));
    zel_close_document(doc);
}

// Every seal maker of oes-tool has the same name: with the makers of two
// seals in the trust folder, a seal of either is trusted, the one whose
// maker's file sorts last too (the maker's own certificate, self-signed,
// is checked as well as the signer's).
void TestZelSealing::everyMakerOfTheTrustFolderCounts()
{
    Seal second;
    QString why;
    QVERIFY2(m_store.make(m_component, QStringLiteral("测试财务章"), &second, &why), qPrintable(why));
    QCOMPARE(m_component.login(SealStore::kPin), OES_OK);
    const QString trust = m_dir.filePath("two-makers");
    QVERIFY(m_store.trustBothMakers(trust, m_seal, second));
    const QByteArray oldTrust = qgetenv("MIRVEX_SEAL_TRUST");
    qputenv("MIRVEX_SEAL_TRUST", QFile::encodeName(trust));
    for (const Seal &seal : {second, m_seal}) {
        const QString path = m_dir.filePath(QString("trusted-%1.ofd").arg(++m_copies));
        QVERIFY(MirvexTest::writeFile(path, blankPages(1)));
        zel_document_s *doc = open(path);
        QVERIFY(doc);
        QByteArray data = seal.data;
        QCOMPARE(zel_simple_sign(doc, &m_component.table, reinterpret_cast<unsigned char *>(data.data()),
                     data.size(), seal.id.constData(), seal.id.size(), seal.width, seal.height, 100, 100, 1),
            zel_result(ZEL_OK));
        zel_sign_s *sealed = signsOf(doc).last();
        QCOMPARE(zel_verify(doc, nullptr, sealed, 0), zel_result(ZEL_OK));
        char *report = zel_verify_get_report(doc, sealed);
        const QString text = QString::fromUtf8(report);
        zel_free(report);
        zel_close_document(doc);
        QVERIFY2(text.contains("state=valid\n"), qPrintable(seal.name + ": " + text));
    }
    qputenv("MIRVEX_SEAL_TRUST", oldTrust);
}

void TestZelSealing::editsMadeBeforeSealingStay_data()
{
    QTest::addColumn<QString>("sample"); // "" for a blank document without a list
    QTest::newRow("a document without a list") << "";
    QTest::newRow("ofdrw__999") << "ofdrw__999.ofd";
}

// A title set before sealing is part of what the seal covers: it reads
// back at once, is saved, and the seal verifies over it.
void TestZelSealing::editsMadeBeforeSealingStay()
{
    QFETCH(QString, sample);
    if (!sample.isEmpty())
        SKIP_WITHOUT_SAMPLES();
    QTemporaryDir dir;
    const QString path = sample.isEmpty() ? dir.filePath("blank.ofd") : copyOf(sample);
    if (sample.isEmpty())
        QVERIFY(MirvexTest::writeFile(path, blankPages(2)));
    const QByteArray title = "盖章前的标题";
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    QCOMPARE(zel_document_set_title(doc, title.constData()), zel_result(ZEL_OK));
    QCOMPARE(sealAt(doc, 1, 10, 10), zel_result(ZEL_OK));
    QCOMPARE(QByteArray(zel_document_get_title(doc)), title);
    QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
    QCOMPARE(QByteArray(zel_document_get_title(doc)), title);
    zel_close_document(doc);

    doc = open(path);
    QVERIFY(doc);
    QCOMPARE(QByteArray(zel_document_get_title(doc)), title);
    const QList<zel_sign_s *> signs = signsOf(doc);
    QVERIFY(!signs.isEmpty());
    for (zel_sign_s *s : signs)
        QCOMPARE(zel_verify(doc, nullptr, s, 0), zel_result(ZEL_OK));
    zel_close_document(doc);
}

// An annotation drawn before a seal is covered by it and stays usable
// after it: its handle reads, and an edit after the seal is saved (and
// breaks that seal, as any change of a file it covers does).
void TestZelSealing::annotationsEditedAcrossASeal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("annotated.ofd");
    QVERIFY(MirvexTest::writeFile(path, blankPages(1)));
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    auto dropPage = qScopeGuard([&] { zel_drop_page(page); });
    zel_annot_s *annot = zel_create_annot(page, ZEL_ANNOT_SQUARE);
    QVERIFY(annot);
    QCOMPARE(zel_annot_set_rect_path(annot, zel_point{100, 100}, zel_point{300, 200}), zel_result(ZEL_OK));
    QCOMPARE(zel_annot_set_remark(annot, "before"), zel_result(ZEL_OK));
    QCOMPARE(sealAt(doc, 1, 500, 10), zel_result(ZEL_OK));
    QCOMPARE(zel_verify(doc, nullptr, zel_get_sign_list(doc), 0), zel_result(ZEL_OK));
    QCOMPARE(QByteArray(zel_annot_get_remark(annot)), QByteArray("before"));
    QVERIFY(!zeltestRender(page, QRectF(0, 0, 400, 300), 1.0f, 0.0f).isNull());
    QCOMPARE(zel_annot_set_remark(annot, "after"), zel_result(ZEL_OK));
    QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
    dropPage.dismiss();
    zel_drop_page(page);
    zel_close_document(doc);

    doc = open(path);
    QVERIFY(doc);
    page = zel_load_page(doc, 1);
    QVERIFY(page);
    zel_annot_s *saved = zel_get_all_annot_in_page(page);
    QVERIFY(saved);
    QCOMPARE(QByteArray(zel_annot_get_remark(saved)), QByteArray("after"));
    QCOMPARE(zel_verify(doc, nullptr, zel_get_sign_list(doc), 0), zel_result(ZEL_VERIFY_CHANGED));
    zel_drop_page(page);
    zel_close_document(doc);
}

// A document without a list gets one, and OFD.xml names it; the seal covers
// OFD.xml as saved, and a second seal changes OFD.xml no more.
void TestZelSealing::firstSealMakesTheList()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("blank.ofd");
    QVERIFY(MirvexTest::writeFile(path, blankPages(2)));
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    QCOMPARE(sealAt(doc, 2, 10, 10), zel_result(ZEL_OK));
    QCOMPARE(zel_verify(doc, nullptr, zel_get_sign_list(doc), 0), zel_result(ZEL_OK));
    QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
    zel_close_document(doc);

    const Entries saved = unzip(MirvexTest::readFile(path));
    QVERIFY(entry(saved, "OFD.xml").contains("<ofd:Signatures>/Doc_0/Signs/Signatures.xml</ofd:Signatures>"));
    QVERIFY(entry(saved, "Doc_0/Signs/Sign_0/Signature.xml").contains("FileRef=\"/OFD.xml\""));
    doc = open(path);
    QVERIFY(doc);
    zel_sign_s *first = zel_get_sign_list(doc);
    QVERIFY(first);
    QCOMPARE(QString::fromUtf8(zel_sign_get_flag(doc, first)), QStringLiteral("1"));
    QCOMPARE(placesOf(doc, first).size(), 1);
    QVERIFY(placesOf(doc, first).at(0).startsWith("2:10-"));
    QCOMPARE(zel_verify(doc, nullptr, first, 0), zel_result(ZEL_OK));
    QCOMPARE(zel_sign_broken_by_sealing(doc, first), 0);
    QCOMPARE(sealAt(doc, 1, 10, 10), zel_result(ZEL_OK));
    QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
    zel_close_document(doc);
    QCOMPARE(entry(unzip(MirvexTest::readFile(path)), "OFD.xml"), entry(saved, "OFD.xml"));
    doc = open(path);
    for (zel_sign_s *s : signsOf(doc))
        QCOMPARE(zel_verify(doc, nullptr, s, 0), zel_result(ZEL_OK));
    zel_close_document(doc);
}

// A batch seal on the odd pages and a cross-page seal over the five pages
// of ofdrw__999.ofd after a first seal: all four signatures hold.  Deleting
// an older one first is refused, naming the newer seal; deleting newest
// first gives back the original files, apart from the list.
void TestZelSealing::batchAndCrossPageSealsThenDeletion()
{
    SKIP_WITHOUT_SAMPLES();
    const QString path = copyOf("ofdrw__999.ofd");
    const Entries original = unzip(MirvexTest::readFile(path));
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    unsigned char *data = reinterpret_cast<unsigned char *>(m_seal.data.data());
    QCOMPARE(sealAt(doc, 1, 300, 200), zel_result(ZEL_OK));
    QCOMPARE(zel_batch_sign(doc, &m_component.table, data, m_seal.data.size(), m_seal.id.constData(),
                 m_seal.id.size(), m_seal.width, m_seal.height, 500, 300, "odd"),
        zel_result(ZEL_OK));
    QCOMPARE(zel_crosspage_sign(doc, &m_component.table, data, m_seal.data.size(), m_seal.id.constData(),
                 m_seal.id.size(), m_seal.width, m_seal.height, 0.2f, 150, 0, 2, 2, ""),
        zel_result(ZEL_OK));
    QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
    zel_close_document(doc);

    doc = open(path);
    QList<zel_sign_s *> signs = signsOf(doc);
    QCOMPARE(signs.size(), 4);
    for (zel_sign_s *s : signs)
        QCOMPARE(zel_verify(doc, nullptr, s, 0), zel_result(ZEL_OK));
    const int w = OfdTest::px(m_seal.width);
    QCOMPARE(placesOf(doc, signs.at(2)),
        QStringList({QString("1:500-%1").arg(500 + w), QString("3:500-%1").arg(500 + w),
            QString("5:500-%1").arg(500 + w)}));
    // Five strips of a fifth of the seal, each flush with its page's right
    // edge (210 mm: 794 page pixels).
    const QStringList strips = placesOf(doc, signs.at(3));
    QCOMPARE(strips.size(), 5);
    for (int i = 0; i < 5; i++) {
        const QStringList edges = strips.at(i).section(':', 1).split('-');
        QCOMPARE(strips.at(i).section(':', 0, 0).toInt(), i + 1);
        QCOMPARE(edges.at(1).toInt(), 794);
        QVERIFY(qAbs(794 - edges.at(0).toInt() - w / 5) <= 1);
    }

    // The batch seal covers the first seal's files.
    const QString batchId = QString::fromUtf8(zel_sign_get_flag(doc, signs.at(2)));
    const zel_result refused = zel_delete_sign(doc, nullptr, signs.at(1));
    QCOMPARE(refused, zel_result(ZEL_ERROR_SEAL_COVERED));
    QVERIFY2(errorText(doc, refused).contains(batchId), qPrintable(errorText(doc, refused)));
    QCOMPARE(signsOf(doc).size(), 4);
    // A page handle held across the deletions stops showing the first seal.
    fz_page_s *held = zel_load_page(doc, 1);
    QVERIFY(held);
    auto dropHeld = qScopeGuard([&] { zel_drop_page(held); });
    const QRectF first(300, 200, w, OfdTest::px(m_seal.height));
    const int redSealed = redCount(zeltestRender(held, first, 1.0f, 0.0f));
    for (int i = 3; i >= 1; i--)
        QCOMPARE(zel_delete_sign(doc, nullptr, signs.at(i)), zel_result(ZEL_OK));
    QCOMPARE(signsOf(doc), QList<zel_sign_s *>({signs.at(0)}));
    QVERIFY(redCount(zeltestRender(held, first, 1.0f, 0.0f)) < redSealed - w * w / 40);
    dropHeld.dismiss();
    zel_drop_page(held);
    QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
    zel_close_document(doc);

    const Entries after = unzip(MirvexTest::readFile(path));
    QCOMPARE(namesOf(after), namesOf(original));
    QCOMPARE(changedEntries(original, after, {"Doc_0/Signs/Signatures.xml"}), QStringList());
    // MaxSignId keeps the IDs handed out.
    QVERIFY(entry(after, "Doc_0/Signs/Signatures.xml").contains("MaxSignId>14<"));
    doc = open(path);
    QCOMPARE(signsOf(doc).size(), 1);
    QCOMPARE(zel_verify(doc, nullptr, zel_get_sign_list(doc), 0), zel_result(ZEL_OK));
    zel_close_document(doc);
}

// ---- the share table ------------------------------------------------------------

void TestZelSealing::shareTable_data()
{
    QTest::addColumn<int>("rangeKind");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("list");
    // Each place as "page:left-right@offset": its visible part (page
    // pixels; pages are 960 wide, the seal 240) and where its strip starts
    // on the seal (its Clip, in pixels of the seal).
    QTest::addColumn<QStringList>("places");

    // Odd pages of seven: 1, 3, 5, 7; first share 0.2, step 2.
    QTest::newRow("0: pairs") << 1 << 0 << QString()
        << QStringList{"1:912-960@0", "3:0-192@48", "5:912-960@0", "7:0-192@48"};
    QTest::newRow("0: odd count pairs the last page with the one before") << 0 << 0 << QString()
        << QStringList{"1:912-960@0", "2:0-192@48", "3:912-960@0", "4:0-192@48", "5:912-960@0",
               "6:0-192@48", "6:912-960@0", "7:0-192@48"};
    QTest::newRow("1: first share, the rest equally") << 1 << 1 << QString()
        << QStringList{"1:912-960@0", "3:896-960@48", "5:896-960@112", "7:896-960@176"};
    QTest::newRow("2: equal strips") << 1 << 2 << QString()
        << QStringList{"1:900-960@0", "3:900-960@60", "5:900-960@120", "7:900-960@180"};
    QTest::newRow("3: first share, then groups of two") << 1 << 3 << QString()
        << QStringList{"1:912-960@0", "3:864-960@48", "5:864-960@144", "7:768-960@48"};
    QTest::newRow("4: a whole seal per group of two") << 1 << 4 << QString()
        << QStringList{"1:840-960@0", "3:840-960@120", "5:840-960@0", "7:840-960@120"};
    QTest::newRow("5: the list, in its order") << 1 << 5 << QString("1-0.2,5-0.3,3-0.5")
        << QStringList{"1:912-960@0", "5:888-960@48", "3:840-960@120"};
    QTest::newRow("even pages") << 2 << 2 << QString()
        << QStringList{"2:880-960@0", "4:880-960@80", "6:880-960@160"};
}

void TestZelSealing::shareTable()
{
    QFETCH(int, rangeKind);
    QFETCH(int, kind);
    QFETCH(QString, list);
    QFETCH(QStringList, places);
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.ofd");
    QVERIFY(MirvexTest::writeFile(path, blankPages(7)));
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    const float sealMm = 63.5f; // 240 page pixels
    const zel_result rc = zel_crosspage_sign(doc, &m_component.table,
        reinterpret_cast<unsigned char *>(m_seal.data.data()), m_seal.data.size(), m_seal.id.constData(),
        m_seal.id.size(), sealMm, 25.4f, 0.2f, 50, rangeKind, kind, 2, list.toUtf8().constData());
    QVERIFY2(rc == ZEL_OK, qPrintable(errorText(doc, rc)));
    zel_sign_s *sign = zel_get_sign_list(doc);
    const QString copy = dir.filePath("copy.ofd");
    QCOMPARE(zel_document_write_copy(doc, copy.toUtf8().constData()), zel_result(ZEL_OK));
    const QString xml = QString::fromUtf8(entry(unzip(MirvexTest::readFile(copy)),
        "Doc_0/Signs/Sign_0/Signature.xml"));
    QStringList offsets;
    const QRegularExpression clip("Clip=\"([-0-9.]+) ");
    for (auto m = clip.globalMatch(xml); m.hasNext();)
        offsets << QString::number(qRound(m.next().captured(1).toDouble() * 96 / 25.4));
    QStringList got = placesOf(doc, sign);
    QCOMPARE(got.size(), offsets.size());
    for (int i = 0; i < got.size(); i++)
        got[i] += "@" + offsets.at(i);
    QCOMPARE(got, places);
    // Every strip at height y, the seal's height tall.
    for (zel_page_sign_s *p = zel_sign_get_page_sign(sign); p; p = zel_page_sign_next(p)) {
        int t = 0, b = 0;
        zel_page_sign_get_rect(doc, p, nullptr, &t, nullptr, &b);
        QCOMPARE(t, 50);
        QCOMPARE(b, 146);
    }
    QCOMPARE(zel_verify(doc, nullptr, sign, 0), zel_result(ZEL_OK));
    zel_close_document(doc);
}

// Laid side by side, the strips of a cross-page seal show the whole seal
// as a single seal of the same size shows it.
void TestZelSealing::stripsMakeTheSeal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("strips.ofd");
    QVERIFY(MirvexTest::writeFile(path, blankPages(4)));
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    QCOMPARE(sealAt(doc, 1, 100, 200), zel_result(ZEL_OK));
    QCOMPARE(zel_crosspage_sign(doc, &m_component.table,
                 reinterpret_cast<unsigned char *>(m_seal.data.data()), m_seal.data.size(),
                 m_seal.id.constData(), m_seal.id.size(), m_seal.width, m_seal.height, 0.2f, 20, 0, 2, 2,
                 ""),
        zel_result(ZEL_OK));
    const QList<zel_sign_s *> signs = signsOf(doc);
    QCOMPARE(signs.size(), 2);
    const QImage whole = renderArea(doc, 1, firstRect(doc, signs.at(0)));
    QImage joined(whole.size(), QImage::Format_ARGB32);
    joined.fill(Qt::white);
    int x = 0;
    for (zel_page_sign_s *p = zel_sign_get_page_sign(signs.at(1)); p; p = zel_page_sign_next(p)) {
        int l = 0, t = 0, r = 0, b = 0;
        zel_page_sign_get_rect(doc, p, &l, &t, &r, &b);
        const QImage strip = renderArea(doc, int(zel_page_sign_get_pageno(p)), QRect(l, t, r - l, b - t));
        for (int y = 0; y < strip.height() && y < joined.height(); y++)
            for (int sx = 0; sx < strip.width() && x + sx < joined.width(); sx++)
                joined.setPixel(x + sx, y, strip.pixel(sx, y));
        x += strip.width();
    }
    QVERIFY(qAbs(x - whole.width()) <= 2);
    long diff = 0;
    for (int y = 0; y < whole.height(); y++)
        for (int xx = 0; xx < whole.width(); xx++) {
            const QRgb a = whole.pixel(xx, y), b = joined.pixel(xx, y);
            diff += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        }
    const double mean = double(diff) / (3.0 * whole.width() * whole.height());
    QVERIFY2(redCount(whole) > whole.width() * whole.height() / 10, "the seal is not drawn");
    QVERIFY2(mean < 12, qPrintable(QString("mean difference %1").arg(mean)));
    zel_close_document(doc);
}

// ---- refusals ----------------------------------------------------------------

void TestZelSealing::refusedBeforeTheComponent_data()
{
    QTest::addColumn<int>("pages"); // of a blank document; 0: a PDF
    QTest::addColumn<SealCall>("call");
    QTest::addColumn<qint64>("result");

    auto simple = [](float w, float h, long page, std::function<void(stOESWrapper *)> change = nullptr,
                      QByteArray data = QByteArray(), QByteArray id = QByteArray(), long length = -1) {
        return SealCall([=](zel_document_s *doc, stOESWrapper *t, const Seal &s) {
            stOESWrapper table = *t;
            if (change)
                change(&table);
            QByteArray d = data.isNull() ? s.data : data;
            const QByteArray i = id.isNull() ? s.id : id;
            return zel_simple_sign(doc, &table, reinterpret_cast<unsigned char *>(d.data()),
                length >= 0 ? length : d.size(), i.constData(), i.size(), w, h, 10, 10, page);
        });
    };
    auto batch = [](const char *range) {
        return SealCall([=](zel_document_s *doc, stOESWrapper *t, const Seal &s) {
            QByteArray d = s.data;
            return zel_batch_sign(doc, t, reinterpret_cast<unsigned char *>(d.data()), d.size(),
                s.id.constData(), s.id.size(), 40, 40, 10, 10, range);
        });
    };
    auto cross = [](int range, int kind, float share, const char *list) {
        return SealCall([=](zel_document_s *doc, stOESWrapper *t, const Seal &s) {
            QByteArray d = s.data;
            return zel_crosspage_sign(doc, t, reinterpret_cast<unsigned char *>(d.data()), d.size(),
                s.id.constData(), s.id.size(), 40, 40, share, 10, range, kind, 2, list);
        });
    };
    const qint64 arg = ZEL_ERROR_ARGUMENT, page = ZEL_ERROR_PAGE;
    QTest::newRow("table without slot 10")
        << 3 << simple(40, 40, 1, [](stOESWrapper *t) { t->sign = nullptr; }) << arg;
    QTest::newRow("table without slot 6")
        << 3 << simple(40, 40, 1, [](stOESWrapper *t) { t->getSignMethod = nullptr; }) << arg;
    QTest::newRow("table without slot 0")
        << 3 << simple(40, 40, 1, [](stOESWrapper *t) { t->getProviderInfo = nullptr; }) << arg;
    QTest::newRow("empty seal") << 3 << simple(40, 40, 1, nullptr, QByteArray("")) << arg;
    QTest::newRow("empty seal id") << 3 << simple(40, 40, 1, nullptr, QByteArray(), QByteArray("")) << arg;
    QTest::newRow("seal over 64 MB")
        << 3 << simple(40, 40, 1, nullptr, QByteArray(), QByteArray(), 64L * 1024 * 1024 + 1) << arg;
    QTest::newRow("width 0") << 3 << simple(0, 40, 1) << arg;
    QTest::newRow("height over 500 mm") << 3 << simple(40, 500.5f, 1) << arg;
    QTest::newRow("width not a number") << 3 << simple(std::nanf(""), 40, 1) << arg;
    QTest::newRow("page 0") << 3 << simple(40, 40, 0) << page;
    QTest::newRow("page after the last") << 3 << simple(40, 40, 4) << page;
    QTest::newRow("range naming no page") << 3 << batch(" ") << page;
    QTest::newRow("range past the last page") << 3 << batch("1,3-4") << page;
    QTest::newRow("range not a range") << 3 << batch("1;2") << arg;
    QTest::newRow("cross-page over one page") << 1 << cross(0, 2, 0.2f, "") << page;
    QTest::newRow("cross-page over the even page of three") << 3 << cross(2, 2, 0.2f, "") << page;
    QTest::newRow("list page outside the range") << 3 << cross(1, 5, 0.2f, "1-0.5,2-0.5") << page;
    QTest::newRow("list over a whole seal") << 3 << cross(0, 5, 0.2f, "1-0.6,2-0.6") << arg;
    QTest::newRow("list of one page") << 3 << cross(0, 5, 0.2f, "1-1") << page;
    QTest::newRow("first share of 1") << 3 << cross(0, 1, 1.0f, "") << arg;
    QTest::newRow("distribution 6") << 3 << cross(0, 6, 0.2f, "") << arg;
    QTest::newRow("PDF, page after the last") << 0 << simple(40, 40, 4) << page;
}

// Wrong arguments fail before the component is asked anything, and the
// document stays without a signature.
void TestZelSealing::refusedBeforeTheComponent()
{
    QFETCH(int, pages);
    QFETCH(SealCall, call);
    QFETCH(qint64, result);
    QTemporaryDir dir;
    const QString path = dir.filePath(pages ? "doc.ofd" : "doc.pdf");
    QVERIFY(MirvexTest::writeFile(path, pages ? blankPages(pages) : zeltestFixturePdf()));
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    stOESWrapper stand = SealStore::Stand::table(m_component.table);
    const zel_result rc = call(doc, &stand, m_seal);
    QCOMPARE(qint64(rc), result);
    QVERIFY(!errorText(doc, rc).isEmpty());
    QCOMPARE(SealStore::Stand::calls(), 0);
    QVERIFY(!zel_get_sign_list(doc));
    zel_close_document(doc);
}

void TestZelSealing::componentRefusalChangesNothing_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::newRow("slot 10 fails") << "sign";
    QTest::newRow("slot 5 answers 5 KB") << "time";
    QTest::newRow("empty provider name") << "provider";
    QTest::newRow("provider logged out") << "logout";
    QTest::newRow("wrong PIN") << "pin";
}

// A component that refuses part-way leaves the document and its file as
// they were; its own text is the error's.
void TestZelSealing::componentRefusalChangesNothing()
{
    QFETCH(QString, refusal);
    SKIP_WITHOUT_SAMPLES();
    const QString path = copyOf("ofdrw__1.ofd");
    const QByteArray file = MirvexTest::readFile(path);
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    stOESWrapper stand = SealStore::Stand::table(m_component.table);
    QString text;
    if (refusal == "sign") {
        SealStore::Stand::answers().signFails = 0x7777;
        text = QStringLiteral("测试组件拒绝签名");
    } else if (refusal == "time") {
        SealStore::Stand::answers().timeLength = 5 * 1024;
        text = QStringLiteral("签章时间");
    } else if (refusal == "provider") {
        SealStore::Stand::answers().emptyProvider = true;
        text = QStringLiteral("厂商名称");
    } else {
        if (refusal == "logout")
            QCOMPARE(m_component.table.logout(), OES_OK);
        else
            QVERIFY(m_component.login("not-the-pin") != OES_OK);
        text = QString::fromUtf8(m_component.message(OES_ERR_NOT_LOGGED_IN));
        QVERIFY(!text.isEmpty());
    }
    const zel_result rc = sealAt(doc, 1, 100, 100, &stand);
    QCOMPARE(m_component.login(SealStore::kPin), OES_OK);
    QCOMPARE(rc, zel_result(ZEL_ERROR_SEAL_COMPONENT));
    QVERIFY2(errorText(doc, rc).contains(text), qPrintable(errorText(doc, rc)));
    QVERIFY(SealStore::Stand::calls() > 0);

    QCOMPARE(signsOf(doc).size(), 1);
    const QString copy = m_dir.filePath("unchanged.ofd");
    QFile::remove(copy);
    QCOMPARE(zel_document_write_copy(doc, copy.toUtf8().constData()), zel_result(ZEL_OK));
    const Entries before = unzip(file), written = unzip(MirvexTest::readFile(copy));
    QCOMPARE(namesOf(written), namesOf(before));
    QCOMPARE(changedEntries(before, written, {}), QStringList());
    zel_close_document(doc);
    QCOMPARE(MirvexTest::readFile(path), file);
}

// A sealed document that cannot be written (the disk is full) keeps its
// file as it was.
void TestZelSealing::fullDiskKeepsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("full.ofd");
    const QByteArray file = blankPages(2);
    QVERIFY(MirvexTest::writeFile(path, file));
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    QCOMPARE(sealAt(doc, 1, 10, 10), zel_result(ZEL_OK));
    // Writes past the file size limit fail as on a full disk.
    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = rlim_t(file.size());
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const zel_result rc = zel_save_document(doc);
    setrlimit(RLIMIT_FSIZE, &old);
    QCOMPARE(rc, zel_result(ZEL_ERROR_SAVE));
    QCOMPARE(MirvexTest::readFile(path), file);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"full.ofd"}));
    // The seal is still there for the next save.
    QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
    zel_close_document(doc);
    doc = open(path);
    QCOMPARE(signsOf(doc).size(), 1);
    zel_close_document(doc);
}

// ---- what a new seal breaks, and deleted handles ----------------------------------

// ofdrw__draw_param_ref.ofd's seal lists the signature list: it is
// reported before sealing, and afterwards the list is the one file its
// verification finds changed.  ofdrw__999.ofd's seal does not list it.
void TestZelSealing::sealsCoveringTheList()
{
    SKIP_WITHOUT_SAMPLES();
    zel_document_s *plain = open(samplePath("ofdrw__999.ofd"));
    QVERIFY(plain);
    QCOMPARE(zel_sign_broken_by_sealing(plain, zel_get_sign_list(plain)), 0);
    zel_close_document(plain);

    const QString path = copyOf("ofdrw__draw_param_ref.ofd");
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    zel_sign_s *old = zel_get_sign_list(doc);
    QCOMPARE(zel_sign_broken_by_sealing(doc, old), 1);
    QCOMPARE(zel_verify(doc, nullptr, old, 0), zel_result(ZEL_OK));
    QCOMPARE(sealAt(doc, 1, 300, 300), zel_result(ZEL_OK));
    QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
    zel_close_document(doc);

    doc = open(path);
    const QList<zel_sign_s *> signs = signsOf(doc);
    QCOMPARE(signs.size(), 2);
    QCOMPARE(zel_verify(doc, nullptr, signs.at(0), 0), ZEL_VERIFY_CHANGED);
    QCOMPARE(reportLines(doc, signs.at(0), "changed"), QStringList({"/Doc_0/Signs/Signatures.xml"}));
    QCOMPARE(zel_verify(doc, nullptr, signs.at(1), 0), zel_result(ZEL_OK));
    // A broken seal no longer protects anything: the new one may go.
    QCOMPARE(zel_delete_sign(doc, nullptr, signs.at(1)), zel_result(ZEL_OK));
    zel_close_document(doc);
}

// After a page move every seal is broken, so any may be deleted; a deleted
// handle answers with an error, and the walk goes on from it.
void TestZelSealing::deletedHandles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("three.ofd");
    QVERIFY(MirvexTest::writeFile(path, blankPages(3)));
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    for (int page = 1; page <= 3; page++)
        QCOMPARE(sealAt(doc, page, 10, 10), zel_result(ZEL_OK));
    const QList<zel_sign_s *> signs = signsOf(doc);
    QCOMPARE(signs.size(), 3);
    // Intact, the last one protects the middle one's files.
    QCOMPARE(zel_delete_sign(doc, nullptr, signs.at(1)), zel_result(ZEL_ERROR_SEAL_COVERED));
    QCOMPARE(zel_move_page_to(doc, 1, 3), zel_result(ZEL_OK));
    QCOMPARE(zel_delete_sign(doc, nullptr, signs.at(1)), zel_result(ZEL_OK));

    QCOMPARE(zel_get_sign_next(doc, signs.at(1)), signs.at(2));
    QCOMPARE(zel_get_sign_next(doc, signs.at(0)), signs.at(2));
    QCOMPARE(QByteArray(zel_sign_get_name(doc, signs.at(1))), QByteArray());
    QCOMPARE(zel_get_last_error(doc), zel_result(ZEL_ERROR_ARGUMENT));
    QVERIFY(!zel_sign_get_page_sign(signs.at(1)));
    QCOMPARE(zel_verify(doc, nullptr, signs.at(1), 0), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_delete_sign(doc, nullptr, signs.at(1)), zel_result(ZEL_ERROR_ARGUMENT));
    // Its page is page 1 now; its seal is gone from it.
    QVERIFY(!zel_get_sign(doc, 1, 20, 20));
    QVERIFY(zel_get_sign(doc, 2, 20, 20));
    QCOMPARE(zel_save_document(doc), zel_result(ZEL_OK));
    zel_close_document(doc);

    const Entries saved = unzip(MirvexTest::readFile(path));
    QVERIFY(entry(saved, "Doc_0/Signs/Sign_1/Signature.xml").isNull());
    QVERIFY(entry(saved, "Doc_0/Signs/Sign_1/Seal.esl").isNull());
    QVERIFY(!entry(saved, "Doc_0/Signs/Sign_2/Signature.xml").isNull());
    doc = open(path);
    QStringList ids;
    for (zel_sign_s *s : signsOf(doc))
        ids << QString::fromUtf8(zel_sign_get_flag(doc, s));
    QCOMPARE(ids, QStringList({"1", "5"}));
    zel_close_document(doc);
}

QTEST_GUILESS_MAIN(TestZelSealing)
#include "tst_zelsealing.moc"
