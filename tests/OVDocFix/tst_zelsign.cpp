// The signature list: what the samples' signatures say (company, type, ID,
// pages, seal rectangles, signing times), how untidy lists are read, the
// hit test, the byte data in two calls, and the certificate texts against
// the foundation's own certificate reader.
#include "sealtest.h"

#include "MXCertTool.h"

#include <QtTest>

using namespace SealTest;

namespace {

QString samplePath(const QString &name)
{
    return MirvexTest::samplesDir() + "/" + name;
}

// The index counts from 0 in list order. A list shorter than that gives null, because the loop
// stops at the first missing entry.
zel_sign_s *signAt(zel_document_s *doc, int index)
{
    zel_sign_s *s = zel_get_sign_list(doc);
    for (int i = 0; s && i < index; i++)
        s = zel_get_sign_next(doc, s);
    return s;
}

// Walks the whole list each time, as the count comes from the same first and next calls that a
// reader of the list would use.
int signCount(zel_document_s *doc)
{
    int n = 0;
    for (zel_sign_s *s = zel_get_sign_list(doc); s; s = zel_get_sign_next(doc, s))
        n++;
    return n;
}

// The pages of every place, joined by ",", and the first place's rectangle
// (x, y, width, height), as the signature list shows them.
QString pagesOf(zel_sign_s *sign)
{
    // One number is added per place and not per page, so two seals on page 1 would read "1,1". A
    // signature without a place gives an empty string.
    QStringList pages;
    for (zel_page_sign_s *p = zel_sign_get_page_sign(sign); p; p = zel_page_sign_next(p))
        pages << QString::number(zel_page_sign_get_pageno(p));
    return pages.join(',');
}

// The library reports left, top, right and bottom; the subtraction turns them into a width and a
// height. Edges 340 and 454 become x 340, width 114. A signature without a place, or a failed
// call, gives the null QRect that the "Sign" rows expect.
QRect firstRect(zel_document_s *doc, zel_sign_s *sign)
{
    zel_page_sign_s *p = zel_sign_get_page_sign(sign);
    int l = 0, t = 0, r = 0, b = 0;
    if (!p || zel_page_sign_get_rect(doc, p, &l, &t, &r, &b) != ZEL_OK)
        return QRect();
    return QRect(l, t, r - l, b - t);
}

// The report is text with one key=value pair per line. The "=" is part of the prefix, so a key
// that merely begins with the same letters does not match. A missing key gives an empty string.
QString reportValue(zel_document_s *doc, zel_sign_s *sign, const QString &key)
{
    char *report = zel_verify_get_report(doc, sign);
    const QStringList lines = QString::fromUtf8(report).split('\n');
    // The report belongs to the caller. It can be freed here because the lines already hold their
    // own copy.
    zel_free(report);
    for (const QString &line : lines)
        if (line.startsWith(key + "="))
            return line.mid(key.size() + 1);
    return QString();
}

// Wraps the given elements in a Signature root with the namespace declaration. Both strings go
// into one arg() call, so a "%1" inside the content would stay as it is.
QByteArray signatureFile(const QString &inner)
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Signature %1>%2</ofd:Signature>")
        .arg(ns(), inner)
        .toUtf8();
}

// The date is fixed. Seal places go in through extra, after the provider and the date, and the
// provider is handed in so that a test can write it in another form.
QString signedInfo(const QString &provider, const QString &extra = QString())
{
    return "<ofd:SignedInfo>" + provider +
           "<ofd:SignatureDateTime>2020-07-16 16:04:27</ofd:SignatureDateTime>" + extra +
           "</ofd:SignedInfo>";
}

// ProviderName and Company differ on purpose: an expected company of "P" shows that the name
// attribute is the one used when both are there.
const QString kProvider = "<ofd:Provider ProviderName=\"P\" Company=\"C\" Version=\"1\"/>";

// A one-page document (page ID 1000) whose signature list and signature
// files are given whole.
QByteArray listFixture(const QString &entries, const Entries &files)
{
    // Starts from the plain document with an empty page, then adds the list and each given file
    // under its full package path. A path that the list names but files lacks stays missing, which
    // some rows rely on.
    Entries e = document(QString());
    setEntry(e, "Doc_0/Signs/Signatures.xml", signatureList(entries));
    for (const auto &f : files)
        setEntry(e, f.first, f.second);
    return zipOf(e);
}

// What one signature is expected to say; the rows fill the fields in this order. The flag is the
// ID attribute from the signature list. The rectangle is that of the first place, and the name is
// the seal's or, for a "Sign" signature, the signer's.
struct Row {
    QString company, type, flag, version, pages;
    QRect rect;
    QString date, name;
};

} // namespace

// Rows and package entries travel through data columns, so both types have to be known to the
// meta-type system. The macros stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Row)
Q_DECLARE_METATYPE(SealTest::Entries)

class TestZelSign : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void samples_data();
    void samples();
    void documentsWithoutSignatures();
    void hitTest_data();
    void hitTest();
    void laterSealWinsWhereSealsOverlap();
    void byteDataInTwoCalls();
    void untidyLists_data();
    void untidyLists();
    void manyEntriesAreCapped();
    void datesWithoutAValueTime_data();
    void datesWithoutAValueTime();
    void certificateTextsMatchCertTool_data();
    void certificateTextsMatchCertTool();

private:
    // Gives null when the sample cannot be opened. The caller closes the document, and the
    // signature handles taken from it are used only while it is open.
    zel_document_s *openSample(const QString &name)
    {
        zel_document_s *doc = nullptr;
        if (zel_open_document(samplePath(name).toUtf8().constData(), &doc, 0) != ZEL_OK)
            return nullptr;
        return doc;
    }
    zel_document_s *open(const QByteArray &bytes) { return OfdTextTest::openPackage(m_dir, bytes); }

    QTemporaryDir m_dir;
};

void TestZelSign::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before the library starts, so the setting is in place from the beginning and a value
    // from the user's environment plays no part. No test here creates the path it names.
    qputenv("MIRVEX_SEAL_TRUST", m_dir.filePath("no-trust").toUtf8());
    zel_library_init(1, 0);
}

// The index picks the signature within the file, counted from 0. Dates are expected in UTC as
// yyyyMMddhhmmss with a "Z", however the file writes them.
void TestZelSign::samples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    QTest::addColumn<Row>("row");

    QTest::newRow("ofdrw__1") << "ofdrw__1.ofd" << 0
        << Row{"gomain_eseal", "Seal", "2", "2.0", "1", QRect(340, 30, 114, 76), "20200723130907Z",
               "国家税务总局浙江省税务局"};
    // PageRef 10 is the ID of the first page.
    QTest::newRow("ofdrw__999") << "ofdrw__999.ofd" << 0
        << Row{"KingGrid", "Seal", "1", "4.0", "1", QRect(340, 30, 114, 76), "20200817111329Z",
               "测试全国统一发票监制章国家税务总局重庆市税务局"};
    // Its SignatureDateTime says 20200305112131Z: China's time with a "Z".
    QTest::newRow("ofdrw__draw_param_ref") << "ofdrw__draw_param_ref.ofd" << 0
        << Row{"gomain_eseal", "Seal", "2", "2.0", "1", QRect(340, 34, 114, 76), "20200305032131Z",
               "测试全国统一发票监制章国家税务总局重庆市税务局"};
    QTest::newRow("ofdrw__SignScaleError") << "ofdrw__SignScaleError.ofd" << 0
        << Row{"AntChainGov", "Seal", "1", "1.0", "1", QRect(329, 15, 128, 98), "20221031061635Z",
               "浙江省电子发票(票据)综合服务平台专用章"};
    // A seal across five pages: one strip per page at the right edge.
    QTest::newRow("ofdrw__h across pages") << "ofdrw__h.ofd" << 0
        << Row{"ofdrw-sign", "Seal", "s001", "1.5.2", "1,2,3,4,5", QRect(763, 486, 31, 151),
               "20200716080427Z", "OFD R&W 测试用印章"};
    // The second signature of the same file carries the whole seal, 151 wide and high. The strip
    // on each page in the row above is 31 wide, about a fifth of it, with the same height.
    QTest::newRow("ofdrw__h single") << "ofdrw__h.ofd" << 1
        << Row{"ofdrw-sign", "Seal", "s007", "1.5.2", "1", QRect(189, 189, 151, 151),
               "20200716080536Z", "OFD R&W 测试用印章"};
    // Provider written as child elements; a GM/T 0031 seal.
    QTest::newRow("ofdrw__n") << "ofdrw__n.ofd" << 0
        << Row{"iOFD® 2.1.1 ©2019-2020 dms360.cn", "Seal", "0", "2.1.1", "2", QRect(465, 140, 124, 125),
               "20200125073156Z", "某某省人力资源和社会测试章"};
    // "Sign" signatures have no seal place; their name is the signer's.
    QTest::newRow("ofdrw__testImageNotFound") << "ofdrw__testImageNotFound.ofd" << 1
        << Row{"gomain_eseal", "Sign", "2", "2.0", "", QRect(), "20221101092233Z",
               "一部手机办事通设备证书"};
    // No certificate and no time in the value: Signature.xml's
    // "2020-04-22 16:22:44" is China's time.
    QTest::newRow("ofdrw__DigitalSign") << "ofdrw__DigitalSign.ofd" << 0
        << Row{"ofdrw-sign", "Sign", "s001", "1.2.0", "", QRect(), "20200422082244Z", ""};
}

// Opens the sample, steps to the signature and compares each text with the row. A missing sample
// file skips its row alone.
void TestZelSign::samples()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    QFETCH(Row, row);
    if (!QFile::exists(samplePath(file)))
        QSKIP("sample documents are not available");
    zel_document_s *doc = openSample(file);
    QVERIFY(doc);
    zel_sign_s *s = signAt(doc, index);
    QVERIFY(s);
    QCOMPARE(QString::fromUtf8(zel_sign_get_company(doc, s)), row.company);
    QCOMPARE(QString::fromUtf8(zel_sign_get_type(doc, s)), row.type);
    QCOMPARE(QString::fromUtf8(zel_sign_get_flag(doc, s)), row.flag);
    QCOMPARE(QString::fromUtf8(zel_sign_get_version(doc, s)), row.version);
    QCOMPARE(pagesOf(s), row.pages);
    // Only the first place is measured. For the seal across five pages that is the strip on page
    // 1; the other places are covered by the page list above.
    QCOMPARE(firstRect(doc, s), row.rect);
    QCOMPARE(QString::fromUtf8(zel_sign_get_dosign_date(doc, s)), row.date);
    QCOMPARE(QString::fromUtf8(zel_sign_get_name(doc, s)), row.name);
    zel_close_document(doc);
}

// A document without signatures has to give empty answers and not errors: no list, no hit and an
// empty document ID for a PDF, and the same for null handles. These checks come first so that they
// run even where the sample needed further down is absent.
void TestZelSign::documentsWithoutSignatures()
{
    // The PDF is made by the test itself and written to the temporary directory, so this part
    // needs no sample.
    const QString pdf = m_dir.filePath("fixture.pdf");
    QVERIFY(MirvexTest::writeFile(pdf, zeltestFixturePdf()));
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(pdf.toUtf8().constData(), &doc, 0), ZEL_OK);
    QVERIFY(!zel_get_sign_list(doc));
    QVERIFY(!zel_get_sign(doc, 1, 100, 100));
    QCOMPARE(QString(zel_document_get_id(doc)), QString());
    zel_close_document(doc);
    QVERIFY(!zel_get_sign_list(nullptr));
    QVERIFY(!zel_sign_get_page_sign(nullptr));
    QCOMPARE(QString(zel_sign_get_company(nullptr, nullptr)), QString());

    // GM/T 0099 integrity entries are no signatures.
    if (!QFile::exists(samplePath("ofdrw__hello-integrity.ofd")))
        QSKIP("sample ofdrw__hello-integrity.ofd not available: integrity entries not checked");
    // This package has integrity entries, and a reader that took them for signatures would return
    // a list here.
    zel_document_s *integrity = openSample("ofdrw__hello-integrity.ofd");
    QVERIFY(integrity);
    QVERIFY(!zel_get_sign_list(integrity));
    QVERIFY(!zel_get_sign(integrity, 1, 10, 10));
    zel_close_document(integrity);
}

// The rectangle includes its left and top edge and excludes its right and bottom one: 340 + 114 =
// 454 and 30 + 76 = 106 are the first pixels outside. The rows probe both sides of these edges.
void TestZelSign::hitTest_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("hit");
    // ofdrw__1's seal covers x 340..453, y 30..105 of page 1.
    QTest::newRow("middle") << 1 << QPoint(400, 60) << true;
    QTest::newRow("top left corner") << 1 << QPoint(340, 30) << true;
    // The last pixel inside, one less than the exclusive right and bottom edges in both
    // directions.
    QTest::newRow("bottom right corner") << 1 << QPoint(453, 105) << true;
    QTest::newRow("right of it") << 1 << QPoint(454, 60) << false;
    QTest::newRow("left of it") << 1 << QPoint(339, 60) << false;
    QTest::newRow("below it") << 1 << QPoint(400, 106) << false;
    // Page numbers start at 1, so 0 is as far outside as the page after the last one. The point
    // itself would hit on page 1.
    QTest::newRow("page 0") << 0 << QPoint(400, 60) << false;
    QTest::newRow("page after the last") << 2 << QPoint(400, 60) << false;
}

// A hit is checked by pointer: the handle found at a point has to be the very one the list starts
// with, so callers may compare the two.
void TestZelSign::hitTest()
{
    QFETCH(int, page);
    QFETCH(QPoint, point);
    QFETCH(bool, hit);
    if (!QFile::exists(samplePath("ofdrw__1.ofd")))
        QSKIP("sample documents are not available");
    zel_document_s *doc = openSample("ofdrw__1.ofd");
    QVERIFY(doc);
    zel_sign_s *found = zel_get_sign(doc, page, point.x(), point.y());
    QCOMPARE(found, hit ? zel_get_sign_list(doc) : nullptr);
    zel_close_document(doc);
}

// In millimetres, seal a covers 10 to 50 and seal b 30 to 70 in both directions. The point at 20
// lies in a alone and the one at 60 in b alone. The point at 40 lies in both, and there the later
// entry of the list has to answer.
void TestZelSign::laterSealWinsWhereSealsOverlap()
{
    const QString info = signedInfo(kProvider);
    const QByteArray bytes = listFixture(
        "<ofd:Signature ID=\"a\" BaseLoc=\"A/Signature.xml\"/>"
        "<ofd:Signature ID=\"b\" BaseLoc=\"B/Signature.xml\"/>",
        {{"Doc_0/Signs/A/Signature.xml",
             signatureFile(signedInfo(kProvider, stamp("10 10 40 40")))},
            {"Doc_0/Signs/B/Signature.xml",
                signatureFile(signedInfo(kProvider, stamp("30 30 40 40")))}});
    zel_document_s *doc = open(bytes);
    QVERIFY(doc);
    zel_sign_s *a = zel_get_sign_list(doc), *b = zel_get_sign_next(doc, a);
    QVERIFY(a && b);
    // The seal places are written in millimetres while the hit test takes pixels, so the points
    // are converted first.
    const int mm20 = OfdTest::px(20), mm40 = OfdTest::px(40), mm60 = OfdTest::px(60);
    QCOMPARE(zel_get_sign(doc, 1, mm20, mm20), a);
    QCOMPARE(zel_get_sign(doc, 1, mm40, mm40), b);
    QCOMPARE(zel_get_sign(doc, 1, mm60, mm60), b);
    zel_close_document(doc);
}

// Both getters follow one pattern: a call with a null buffer reports the length, and a second call
// with a buffer fills it. The length is an input as well and tells how large the buffer is.
void TestZelSign::byteDataInTwoCalls()
{
    const QByteArray sample = MirvexTest::readFile(samplePath("ofdrw__draw_param_ref.ofd"));
    const QByteArray other = MirvexTest::readFile(samplePath("ofdrw__testImageNotFound.ofd"));
    if (sample.isEmpty() || other.isEmpty())
        QSKIP("sample documents are not available");
    // The same package is unpacked separately, so the bytes from the library are compared with the
    // stored files and not with another answer of the library.
    const Entries e = unzip(sample);
    zel_document_s *doc = open(sample);
    QVERIFY(doc);
    zel_sign_s *s = zel_get_sign_list(doc);
    long length = 0;
    // The seal inside the value is the one stored beside it.
    QCOMPARE(zel_get_doc_sign_data(doc, s, &length, nullptr), zel_result(ZEL_OK));
    // One byte more than needed, preset to zero. After the second call that spare byte has to be
    // zero still, which would show up data written past the reported length.
    QByteArray seal(int(length) + 1, 0);
    QCOMPARE(zel_get_doc_sign_data(doc, s, &length, reinterpret_cast<unsigned char *>(seal.data())),
        zel_result(ZEL_OK));
    QCOMPARE(seal.left(int(length)), entry(e, "Doc_0/Signs/Sign_0/Seal.esl"));
    QCOMPARE(seal.at(int(length)), '\0');
    QCOMPARE(zel_get_doc_sign_value_dat_content(doc, s, &length, nullptr), zel_result(ZEL_OK));
    QByteArray value(int(length), 0);
    QCOMPARE(zel_get_doc_sign_value_dat_content(doc, s, &length,
                 reinterpret_cast<unsigned char *>(value.data())),
        zel_result(ZEL_OK));
    QCOMPARE(value, entry(e, "Doc_0/Signs/Sign_0/SignedValue.dat"));
    // A buffer one byte short is refused and left alone.
    QByteArray small(value.size() - 1, 'k');
    // Tells the call that there is one byte less than the value needs. The buffer is filled with
    // 'k' so that even a partial copy before the refusal would be seen.
    length = small.size();
    QCOMPARE(zel_get_doc_sign_value_dat_content(doc, s, &length,
                 reinterpret_cast<unsigned char *>(small.data())),
        zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(small, QByteArray(value.size() - 1, 'k'));
    // Without a place for the length neither step of the pattern can work, so this is an argument
    // error.
    QCOMPARE(zel_get_doc_sign_data(doc, s, nullptr, nullptr), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(QString(zel_document_get_id(doc)), QString("90baf370c9dc11e980000b7700000a77"));
    zel_close_document(doc);

    // A "Sign" signature has no seal: nothing to read, and no failure.
    doc = open(other);
    QVERIFY(doc);
    // A start value other than 0 makes sure that the 0 checked below was written by the call and
    // was not simply left over.
    length = 99;
    QCOMPARE(zel_get_doc_sign_data(doc, zel_get_sign_list(doc), &length, nullptr), zel_result(ZEL_OK));
    QCOMPARE(length, 0L);
    zel_close_document(doc);
}

// The flags column lists the IDs expected in list order, and the last three columns describe the
// first signature. An empty company or page list means the entry is there but had nothing to read.
void TestZelSign::untidyLists_data()
{
    QTest::addColumn<QString>("entries");
    QTest::addColumn<Entries>("files");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("company"); // of the first
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("pages");

    const QString one = "Doc_0/Signs/S/Signature.xml";
    // The usual content: provider P and one seal place. Most rows change only the list entry that
    // leads to it.
    const QByteArray plain = signatureFile(signedInfo(kProvider, stamp("10 10 20 20")));
    // The entry has no Type attribute, and "Seal" is what is reported then.
    QTest::newRow("BaseLoc relative to the list's folder")
        << "<ofd:Signature ID=\"7\" BaseLoc=\"S/Signature.xml\"/>" << Entries{{one, plain}}
        << QStringList{"7"} << "P" << "Seal" << "1";
    // The leading slash means the package root. The Type attribute is passed on as written, and
    // the seal place is still listed although the type says "Sign".
    QTest::newRow("BaseLoc from the package root")
        << "<ofd:Signature ID=\"7\" Type=\"Sign\" BaseLoc=\"/Doc_0/Signs/S/Signature.xml\"/>"
        << Entries{{one, plain}} << QStringList{"7"} << "P" << "Sign" << "1";
    // Read from the list's folder this would be Doc_0/Signs/Doc_0/Signs/S/Signature.xml, which
    // does not exist, so the path also has to be tried from the root.
    QTest::newRow("BaseLoc relative to the root without a slash")
        << "<ofd:Signature ID=\"7\" BaseLoc=\"Doc_0/Signs/S/Signature.xml\"/>"
        << Entries{{one, plain}} << QStringList{"7"} << "P" << "Seal" << "1";
    // From Doc_0/Signs, "../../x" is the root's x, which is missing.
    QTest::newRow("BaseLoc ../../x")
        << "<ofd:Signature ID=\"7\" BaseLoc=\"../../x\"/>" << Entries{{one, plain}}
        << QStringList{"7"} << "" << "Seal" << "";
    // The list lies two folders deep, and four steps up leave the package. Such an entry is
    // dropped from the list, unlike one whose file is merely missing.
    QTest::newRow("BaseLoc climbing out of the package")
        << "<ofd:Signature ID=\"7\" BaseLoc=\"../../../../x\"/>" << Entries{{one, plain}}
        << QStringList() << "" << "" << "";
    // The counter elements between the entries must not end or disturb the reading. Both entries
    // point to the same file, and each still counts as a signature of its own.
    QTest::newRow("MaxSignId repeated between the entries")
        << "<ofd:MaxSignId>1</ofd:MaxSignId><ofd:Signature ID=\"a\" BaseLoc=\"S/Signature.xml\"/>"
           "<ofd:MaxSignId>2</ofd:MaxSignId><ofd:Signature ID=\"b\" BaseLoc=\"S/Signature.xml\"/>"
           "<ofd:MaxSignId>3</ofd:MaxSignId>"
        << Entries{{one, plain}} << QStringList{"a", "b"} << "P" << "Seal" << "1";
    // Without a ProviderName the Company is used in its place. There is no seal place either, so
    // the page list is empty.
    QTest::newRow("provider as child elements, Company alone")
        << "<ofd:Signature ID=\"7\" BaseLoc=\"S/Signature.xml\"/>"
        << Entries{{one, signatureFile(signedInfo(
                        "<ofd:Provider><ofd:Company>Only Company</ofd:Company></ofd:Provider>"))}}
        << QStringList{"7"} << "Only Company" << "Seal" << "";
    // The signed value comes before the signed information, and the seal place before the
    // provider. The value file v.dat is not in the package, which must not keep the other texts
    // from being read.
    QTest::newRow("elements in any order")
        << "<ofd:Signature ID=\"7\" BaseLoc=\"S/Signature.xml\"/>"
        << Entries{{one, signatureFile("<ofd:SignedValue>v.dat</ofd:SignedValue><ofd:SignedInfo>" +
                                       stamp("10 10 20 20") + kProvider + "</ofd:SignedInfo>")}}
        << QStringList{"7"} << "P" << "Seal" << "1";
    // The page list is looked up by ID; places on missing pages are left out.
    QTest::newRow("PageRef of a page that does not exist")
        << "<ofd:Signature ID=\"7\" BaseLoc=\"S/Signature.xml\"/>"
        << Entries{{one, signatureFile(signedInfo(kProvider, stamp("10 10 20 20", "", "1") +
                                                                 stamp("10 10 20 20", "", "1000")))}}
        << QStringList{"7"} << "P" << "Seal" << "1";
    // The entry stays in the list, as its ID and type do not depend on the file; the company and
    // the pages do, and are empty.
    QTest::newRow("missing Signature.xml is listed without texts")
        << "<ofd:Signature ID=\"7\" BaseLoc=\"S/Missing.xml\"/>" << Entries() << QStringList{"7"}
        << "" << "Seal" << "";
}

// Compares the IDs of the whole list first and looks at the texts only if the list should have an
// entry, since there is no first signature otherwise.
void TestZelSign::untidyLists()
{
    QFETCH(QString, entries);
    QFETCH(Entries, files);
    QFETCH(QStringList, flags);
    QFETCH(QString, company);
    QFETCH(QString, type);
    QFETCH(QString, pages);
    zel_document_s *doc = open(listFixture(entries, files));
    QVERIFY(doc);
    QStringList got;
    for (zel_sign_s *s = zel_get_sign_list(doc); s; s = zel_get_sign_next(doc, s))
        got << QString::fromUtf8(zel_sign_get_flag(doc, s));
    QCOMPARE(got, flags);
    if (!flags.isEmpty()) {
        zel_sign_s *s = zel_get_sign_list(doc);
        QCOMPARE(QString::fromUtf8(zel_sign_get_company(doc, s)), company);
        QCOMPARE(QString::fromUtf8(zel_sign_get_type(doc, s)), type);
        QCOMPARE(pagesOf(s), pages);
        // Whatever the list, reading and verifying never fails hard.
        QCOMPARE(QString::fromUtf8(zel_sign_get_name(doc, s)), QString());
        // None of the rows supplies a signature value, so the answer has to be that it cannot be
        // verified, and not a crash or a verdict of valid.
        QCOMPARE(qint64(zel_verify(doc, nullptr, s, 0)), qint64(ZEL_VERIFY_CANNOT_VERIFY));
    }
    zel_close_document(doc);
}

// Two limits are checked at once. Of 100000 entries, 1000 are kept. Each has 200 places, which
// would make 200000, but reading stops at 100000 for the document, so the first 500 signatures
// have places and the rest have none.
void TestZelSign::manyEntriesAreCapped()
{
    QString list;
    list.reserve(100000 * 48);
    for (int i = 0; i < 100000; i++)
        list += QString("<ofd:Signature ID=\"%1\" BaseLoc=\"S/Signature.xml\"/>").arg(i);
    QString stamps;
    for (int i = 0; i < 200; i++)
        stamps += stamp("10 10 20 20");
    zel_document_s *doc = open(listFixture(list,
        {{"Doc_0/Signs/S/Signature.xml", signatureFile(signedInfo(kProvider, stamps))}}));
    QVERIFY(doc);
    QCOMPARE(signCount(doc), 1000);
    // Places are read up to a limit for the whole document too.
    int places = 0;
    // Counts through the same list calls as a reader would; signatures past the limit simply
    // contribute no places.
    for (zel_sign_s *s = zel_get_sign_list(doc); s; s = zel_get_sign_next(doc, s))
        for (zel_page_sign_s *p = zel_sign_get_page_sign(s); p; p = zel_page_sign_next(p))
            places++;
    QCOMPARE(places, 100000);
    // 200 places each: the 500th signature holds the last ones read.
    QCOMPARE(zel_get_sign(doc, 1, OfdTest::px(20), OfdTest::px(20)), signAt(doc, 499));
    // The page still draws, with all of them.
    QVERIFY(!zeltestRenderPage(doc, 1, 0.5f, 0).isNull());
    // All the seal places were stacked on the same 20 mm square, from 10 to 30, which is why one
    // point at 20 was enough to find the last signature that has a place.
    zel_close_document(doc);
}

// A time without a zone is taken as China's, eight hours ahead of UTC; a "Z" or an offset in the
// text is followed instead. Text that is no valid time is given back as written.
void TestZelSign::datesWithoutAValueTime_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("date");
    // 16:04:27 less eight hours is 08:04:27.
    QTest::newRow("China's time with a blank") << "2020-07-16 16:04:27" << "20200716080427Z";
    QTest::newRow("China's time, digits only") << "20221031141634" << "20221031061634Z";
    // The fraction is cut off and not rounded: 07.763 seconds stay 07. The "Z" marks the time as
    // UTC, so nothing is subtracted.
    QTest::newRow("UTC with a fraction") << "20200723130907.763Z" << "20200723130907Z";
    QTest::newRow("ISO with T, fraction and Z") << "2020-01-25T07:31:56.377Z" << "20200125073156Z";
    // The offset is taken off to reach UTC: 07:31:56 at +01:00 is 06:31:56.
    QTest::newRow("ISO with an offset") << "2020-01-25T07:31:56+01:00" << "20200125063156Z";
    // The short form has a two-digit year, and 20 becomes 2020.
    QTest::newRow("UTCTime") << "200101000000Z" << "20200101000000Z";
    // Three o'clock less eight hours falls on the evening before, so the day, month and year
    // change as well.
    QTest::newRow("across the year") << "2021-01-01 03:00:00" << "20201231190000Z";
    QTest::newRow("not a time") << "yesterday" << "yesterday";
    // The shape is right but the day does not exist. The text is kept as it is and does not roll
    // over into March.
    QTest::newRow("30 February") << "2023-02-30 12:00:00" << "2023-02-30 12:00:00";
}

void TestZelSign::datesWithoutAValueTime()
{
    QFETCH(QString, written);
    QFETCH(QString, date);
    // A bare SM2 value carries no time: the text of Signature.xml counts.
    const QByteArray xml = signatureFile(
        "<ofd:SignedInfo>" + kProvider + "<ofd:SignatureDateTime>" + written +
        "</ofd:SignatureDateTime></ofd:SignedInfo><ofd:SignedValue>v.dat</ofd:SignedValue>");
    // The value is just a sequence of two integers, and it lies in the same folder as the
    // Signature.xml that names it. With no time to be found there, the date can come only from the
    // written text.
    zel_document_s *doc = open(listFixture("<ofd:Signature ID=\"7\" Type=\"Sign\" BaseLoc=\"S/Signature.xml\"/>",
        {{"Doc_0/Signs/S/Signature.xml", xml},
            {"Doc_0/Signs/S/v.dat", seq({integer(12345), integer(67890)})}}));
    QVERIFY(doc);
    QCOMPARE(QString::fromUtf8(zel_sign_get_dosign_date(doc, zel_get_sign_list(doc))), date);
    zel_close_document(doc);
}

// One row for each way of storing the signer's certificate, so that each branch of the search for
// it in the test below is used.
void TestZelSign::certificateTextsMatchCertTool_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    QTest::newRow("SES v4") << "ofdrw__1.ofd" << 0;
    QTest::newRow("SES v4, Latin names") << "ofdrw__h.ofd" << 1;
    QTest::newRow("GM/T 0031") << "ofdrw__n.ofd" << 0;
    QTest::newRow("SignedData") << "ofdrw__testImageNotFound.ofd" << 0;
}

// Takes the certificate out of the signature value by position, reads it with MXCertTool and
// expects the library to report the same signer and validity. The two readers are separate, so a
// mistake in one shows up as a difference.
void TestZelSign::certificateTextsMatchCertTool()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    if (!QFile::exists(samplePath(file)))
        QSKIP("sample documents are not available");
    zel_document_s *doc = openSample(file);
    QVERIFY(doc);
    zel_sign_s *s = signAt(doc, index);
    long length = 0;
    QCOMPARE(zel_get_doc_sign_value_dat_content(doc, s, &length, nullptr), zel_result(ZEL_OK));
    QByteArray value(int(length), 0);
    zel_get_doc_sign_value_dat_content(doc, s, &length, reinterpret_cast<unsigned char *>(value.data()));
    // Where each form keeps the signer's certificate.
    const QList<QByteArray> top = derChildren(value);
    // Three layouts are told apart by their number of children. Four at the top: the certificate
    // is wrapped in the second. Seven inside the first child: it is wrapped in the sixth.
    // Otherwise the value is a SignedData, whose fourth element holds the certificates, and the
    // first is taken. In the first two cases the wrapper has to be removed; in the last the
    // element already is the certificate.
    QByteArray cert;
    if (top.size() == 4)
        cert = derContent(top[1]);
    else if (derChildren(top[0]).size() == 7)
        cert = derContent(derChildren(top[0])[5]);
    else
        cert = derChildren(derChildren(derChildren(top[1])[0])[3])[0];
    MXCertTool tool;
    QVERIFY(tool.open(reinterpret_cast<unsigned char *>(cert.data()), cert.size()));
    // The common name is checked twice, from the signature itself and from the verification
    // report, as both have to name the same signer.
    QCOMPARE(QString::fromUtf8(zel_sign_get_signer(doc, s)), tool.getSubjectCN());
    QCOMPARE(reportValue(doc, s, "signer"), tool.getSubjectCN());
    // The times are brought to UTC before formatting, and the "Z" is added by hand to match the
    // report. Without an AM/PM mark in the format, Qt's hh counts 24 hours.
    QCOMPARE(reportValue(doc, s, "cert-from"), tool.notBeforeUtc().toUTC().toString("yyyyMMddhhmmss") + "Z");
    QCOMPARE(reportValue(doc, s, "cert-to"), tool.notAfterUtc().toUTC().toString("yyyyMMddhhmmss") + "Z");
    zel_close_document(doc);
}

// As no window is needed, a QCoreApplication is enough. The moc output is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestZelSign)
#include "tst_zelsign.moc"
