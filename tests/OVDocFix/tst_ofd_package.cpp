// OFD packages through the engine: page boxes, the lenient reading of
// untidy packages, documents and versions in one package, lazy pages,
// template and body-layer visibility, and packages that must be refused.
#include "ofdtestpackage.h"
#include "zeltestpdf.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

using namespace OfdTest;

namespace {

// Empty when a package that must not open was refused with a reason.
QString refusalProblem(zel_document_s *doc, zel_result rc)
{
    // Either sign of success counts as a problem: a zero result with no document, or a document
    // handed out with an error code. The returned text is what a failed QCOMPARE against QString()
    // prints.
    if (rc == 0 || doc)
        return QStringLiteral("opened (result %1)").arg(rc);
    // The message is asked for with a null document, because a refused open leaves none to ask.
    // The text is copied into a QString before the engine's buffer goes back through zel_free.
    char *msg = zel_get_error_msg(nullptr, rc);
    const QString text = QString::fromUtf8(msg);
    zel_free(msg);
    return text.isEmpty() ? QStringLiteral("refused without a reason") : QString();
}

// qRgb sets alpha to 0xff, so these constants compare equal to what pixelAt returns, which forces
// the same alpha.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);


QString layer(const QString &units)
{
    return "<ofd:Layer ID=\"2\">" + units + "</ofd:Layer>";
}

QRgb pixelAt(const QImage &image, double xmm, double ymm)
{
    // Millimetres become pixels at 96 dpi, rounded down: 20 mm is 20 * 96 / 25.4 = 75.6, so pixel
    // 75. Alpha is forced to opaque, so the comparisons look at colour alone. The point must lie
    // inside the image.
    return image.pixel(int(xmm * 96 / 25.4), int(ymm * 96 / 25.4)) | 0xff000000u;
}

// When a stage fails: at open, at the first page, or never (the package is
// read leniently and page 1 renders).
// Renders: the whole page is drawn.  RendersPart: the page is drawn as far
// as the engine's limits go, and the engine says what it left out.
enum Stage { FailsToOpen, PageFails, Renders, RendersPart };
} // namespace
// The macro specializes a Qt template and has to stand at global scope, so the unnamed namespace
// is closed before it and opened again after it. Without it Stage could not be a column type for
// addColumn and QFETCH.
Q_DECLARE_METATYPE(Stage)

namespace {
// ZIP fields are little-endian, so the low byte goes first: 0x1234 is appended as 34 12. Bits
// above the lowest 16 are dropped.
void put16(QByteArray &out, unsigned v)
{
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}
// The low half goes first, so the signature 0x06064b50 comes out as the bytes 50 4b 06 06.
void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
// Also low half first. The cast to quint32 cuts off the upper half, which the second call then
// writes.
void put64(QByteArray &out, quint64 v)
{
    put32(out, quint32(v));
    put32(out, quint32(v >> 32));
}
// Each byte goes through uchar because a plain char may be signed: a byte of 0x80 or more would
// otherwise extend its sign over the higher bytes. The caller makes sure that at + 3 is still
// inside the array.
quint32 get32(const QByteArray &b, int at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16 |
           quint32(uchar(b[at + 3])) << 24;
}

// What a ZIP64 end record and its locator say, where it matters; kReal:
// what the package really has.
const quint64 kReal = ~0ull;
// A default-constructed shape describes a truthful package, and a test row changes just the field
// it wants to lie about. As kReal is all ones, that value cannot itself be used as a false
// directory or locator offset.
struct Zip64Shape
{
    quint64 directoryOffset = kReal;
    quint64 locatorPointsAt = kReal;
    // Compared with the full entry name. Left empty, it matches none of the named entries, and the
    // directory is copied unchanged.
    QByteArray entry;              // this entry's offset goes in a ZIP64 field
    // Unlike the two offsets above, this one is written as it stands, with no replacement of
    // kReal, so a row that names an entry sets this field as well.
    quint64 entryOffset = kReal;
};

// The package (as Zip writes it: no extra fields, no comment) with a ZIP64
// end record and locator before its end record, which keeps the true
// values, as a writer may.
QByteArray zip64Package(const QByteArray &zip, const Zip64Shape &shape)
{
    // An end record without a comment is exactly 22 bytes and closes the file. A package comment
    // would move its start and make the two reads below pick up wrong bytes.
    const int end = zip.size() - 22;
    // Within the end record, offset 10 holds the total number of entries and offset 16 the
    // position of the central directory.
    const int count = uchar(zip[end + 10]) | uchar(zip[end + 11]) << 8;
    const int dirAt = int(get32(zip, end + 16));
    // Everything before the directory, that is the local headers and their data, is copied byte
    // for byte, so the local offsets in the directory records stay true.
    QByteArray out = zip.left(dirAt), dir;
    for (int i = 0, at = dirAt; i < count; i++) {
        // A central directory record is 46 fixed bytes followed by the name, whose length is at
        // offset 28. Stepping by 46 + nameLen reaches the next record only because there are no
        // extra fields or entry comments.
        const int nameLen = uchar(zip[at + 28]) | uchar(zip[at + 29]) << 8;
        QByteArray record = zip.mid(at, 46 + nameLen);
        if (record.mid(46) == shape.entry) {
            // The extra field length at offset 30 becomes 12: two bytes of tag, two of size and
            // eight of offset. The high byte at 31 is already zero, as the record had no extra
            // field.
            record[30] = 12;
            // All ones in the 32-bit local offset tells a reader to take the real one from the
            // ZIP64 extra field.
            record.replace(42, 4, QByteArray(4, char(0xff)));
            // The record ends with its name here, so appending puts the extra field where it
            // belongs: tag 0x0001, a data size of 8, then the 64-bit offset. Sizes are left out of
            // the field because their 32-bit fields still hold real values.
            put16(record, 0x0001);
            put16(record, 8);
            put64(record, shape.entryOffset);
        }
        dir += record;
        at += 46 + nameLen;
    }
    out += dir;
    // Taken after the directory is appended and before the ZIP64 end record is, so it is the
    // position of that record, which the locator has to give.
    const quint64 recordAt = quint64(out.size());
    put32(out, 0x06064b50);
    // The size counts what follows this field: 2 + 2 + 4 + 4 for the versions and disk numbers and
    // 4 * 8 for the 64-bit values, 44 in all.
    put64(out, 44);
    // 45 stands for ZIP version 4.5, the first with ZIP64, once as the version made by and once as
    // the version needed.
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    // The count is written twice, for the entries on this disk and the entries in total, which are
    // the same in a single file.
    put64(out, quint64(count));
    put64(out, quint64(count));
    put64(out, quint64(dir.size()));
    // The first place where a shape can lie: the directory really starts at dirAt, whatever is
    // written here.
    put64(out, shape.directoryOffset == kReal ? quint64(dirAt) : shape.directoryOffset);
    // The locator is 20 bytes: signature, disk number, position of the ZIP64 end record and number
    // of disks. It has to stand directly before the ordinary end record, because readers look for
    // it there.
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, shape.locatorPointsAt == kReal ? recordAt : shape.locatorPointsAt);
    put32(out, 1);
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, unsigned(count));
    put16(out, unsigned(count));
    // The size is that of the rebuilt directory, which is 12 bytes larger than the original when
    // an entry was given a ZIP64 field.
    put32(out, quint32(dir.size()));
    put32(out, quint32(dirAt));
    put16(out, 0);
    return out;
}
} // namespace

// QtTest runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the test of the same name, which then runs once for each row. The tests share the
// temporary folder, the file counter and the initialized library, but each opens and closes
// documents of its own.
class TestOfdPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs once after the last test and is the counterpart of zel_library_init in initTestCase, so
    // no document may be used after it.
    void cleanupTestCase() { zel_library_release(); }
    void pageBoxes();
    void physicalBox();
    void untidyPackages_data();
    void untidyPackages();
    void badPackages_data();
    void badPackages();
    void zip64Directories_data();
    void zip64Directories();
    void deflatedPageContent_data();
    void deflatedPageContent();
    void documentsAndVersions();
    void pagesAreReadWhenLoaded();
    void templateAndBodyVisibility();
    void viewPreferences_data();
    void viewPreferences();

private:
    QString write(const QByteArray &bytes);
    zel_document_s *open(const QString &path, zel_result *rc = nullptr);
    // The folder and the packages in it are removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // Counts up for packages and for written copies alike, so no two files of a run share a name
    // and a row cannot meet a file left by an earlier one.
    int m_count = 0;
};

void TestOfdPackage::initTestCase()
{
    // When this fails, QtTest runs none of the test functions, so they can rely on having a folder
    // to write to.
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

QString TestOfdPackage::write(const QByteArray &bytes)
{
    // The counter is raised before use, so the first file is package1.ofd. An empty path is
    // returned when the file could not be written.
    const QString path = m_dir.filePath(QString("package%1.ofd").arg(++m_count));
    return writeFile(path, bytes) ? path : QString();
}

// The caller owns the returned document and closes it with zel_close_document. The result code is
// passed on only when asked for; the tests of refusals need it, the others just check the pointer.
zel_document_s *TestOfdPackage::open(const QString &path, zel_result *rc)
{
    // Starting from null makes a failed open return null even if the engine leaves the pointer
    // alone.
    zel_document_s *doc = nullptr;
    // The temporary UTF-8 array lives until the end of this statement, which covers the whole
    // call.
    const zel_result r = zel_open_document(path.toUtf8().constData(), &doc, 0);
    if (rc)
        *rc = r;
    if (doc)
        zel_set_show_params(doc, 1.0f, 0.0f);
    return doc;
}

void TestOfdPackage::pageBoxes()
{
    // Page 1 takes the document's PageArea; page 2's Area overrides it, and
    // page 3's Area starts away from the origin: its content is drawn
    // relative to the page, so a square at the Area's corner shows at (0, 0).
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 100 100", 3));
    zip.add("Doc_0/DocumentRes.xml", resXml(QString()));
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml(layer(square(10, 10, 10, "255 0 0"))));
    zip.add("Doc_0/Pages/Page_1/Content.xml",
            pageXml(QString(), "<ofd:Area><ofd:PhysicalBox>0 0 50 80</ofd:PhysicalBox></ofd:Area>"));
    // The page starts at (10, 20) and the square sits at the same point, so the expected position
    // after the shift is the page's top left corner.
    zip.add("Doc_0/Pages/Page_2/Content.xml",
            pageXml(layer(square(10, 20, 10, "255 0 0")),
                    "<ofd:Area><ofd:PhysicalBox>10 20 50 80</ofd:PhysicalBox></ofd:Area>"));
    zel_document_s *doc = open(write(zip.bytes()));
    QVERIFY(doc);
    QCOMPARE(zel_document_get_format(doc), int(ZEL_FORMAT_OFD));
    QCOMPARE(zel_count_pages(doc), 3);
    // The third box starts at (0, 0) too, although its Area starts at (10, 20): the engine reports
    // boxes relative to the page, with just the size taken from the Area.
    const QVector<QRect> want{QRect(0, 0, px(100), px(100)), QRect(0, 0, px(50), px(80)),
                              QRect(0, 0, px(50), px(80))};
    for (int n = 1; n <= 3; n++) {
        // The -1 values show up in the comparison if the call reports success without filling the
        // box.
        int32_t box[4] = {-1, -1, -1, -1};
        QCOMPARE(zel_document_get_page_box(doc, n, 0, box), zel_result(0));
        // The corner that QRect takes is the last pixel inside, while the box gives the first one
        // outside, hence the -1. A box of 0, 0, 100, 50 becomes a rectangle of 100 by 50.
        QCOMPARE(QRect(QPoint(box[0], box[1]), QPoint(box[2] - 1, box[3] - 1)), want[n - 1]);
    }
    int a = -1, b = -1, w = 0, h = 0;
    QCOMPARE(zel_get_physical_box(doc, &a, &b, &w, &h), zel_result(0));
    QCOMPARE(QSize(w, h), QSize(px(100), px(100)));
    const QImage shifted = zeltestRenderPage(doc, 3, 1.0f, 0.0f);
    QCOMPARE(shifted.size(), QSize(px(50), px(80)));
    // The 10 mm square now covers 0 to 10 mm, so (5, 5) is inside it. Without the shift it would
    // start at (10, 20) and this point would be white.
    QCOMPARE(pixelAt(shifted, 5, 5), kRed);
    QCOMPARE(pixelAt(shifted, 15, 15), kWhite);
    int32_t box[4];
    // Pages are counted from 1, so 4 is the first number past the end and has to give an error.
    QVERIFY(zel_document_get_page_box(doc, 4, 0, box) != 0);
    zel_close_document(doc);
}

// The physical box is the document's default page area (CommonData's
// PageArea), whatever page 1 has; without one it is page 1's box.
void TestOfdPackage::physicalBox()
{
    // The page is 50 by 80 mm, the document's area 120 by 150 mm, so the size alone tells which of
    // the two an answer came from.
    const QByteArray ownArea = pageXml(layer(square(10, 10, 10, "255 0 0")),
                                       "<ofd:Area><ofd:PhysicalBox>0 0 50 80</ofd:PhysicalBox></ofd:Area>");
    for (const bool withPageArea : {true, false}) {
        Zip zip;
        zip.add("OFD.xml", ofdXml());
        zip.add("Doc_0/Document.xml", documentXml(withPageArea ? "5 5 120 150" : "", 1));
        zip.add("Doc_0/DocumentRes.xml", resXml(QString()));
        zip.add("Doc_0/Pages/Page_0/Content.xml", ownArea);
        zel_document_s *doc = open(write(zip.bytes()));
        QVERIFY(doc);
        int a = -1, b = -1, w = 0, h = 0;
        QCOMPARE(zel_get_physical_box(doc, &a, &b, &w, &h), zel_result(0));
        // The PageArea starts at (5, 5), yet the expected box starts at (0, 0) and keeps the full
        // 120 by 150 mm.
        QCOMPARE(QRect(a, b, w, h), withPageArea ? QRect(0, 0, px(120), px(150)) : QRect(0, 0, px(50), px(80)));
        int32_t box[4] = {0, 0, 0, 0};
        QCOMPARE(zel_document_get_page_box(doc, 1, 0, box), zel_result(0));
        // The page's own Area decides its page box in both rounds, so the two calls disagree when
        // the document has a PageArea.
        QCOMPARE(QSize(box[2] - box[0], box[3] - box[1]), QSize(px(50), px(80)));
        zel_close_document(doc);
    }
}

void TestOfdPackage::untidyPackages_data()
{
    // Every row holds a red square at 10..30 mm on page 1.
    QTest::addColumn<QByteArray>("package");
    const QString red = layer(square(10, 10, 20, "255 0 0"));
    // The prefix goes on the entry names only. The paths inside the XML stay as they are, so the
    // reader has to match Doc_0/Document.xml with an entry called /Doc_0/Document.xml or
    // ./Doc_0/Document.xml.
    auto standard = [&](const QString &prefix) {
        Zip zip;
        zip.add(prefix + "OFD.xml", ofdXml());
        zip.add(prefix + "Doc_0/Document.xml", documentXml("0 0 100 100", 1));
        zip.add(prefix + "Doc_0/DocumentRes.xml", resXml(QString()));
        zip.add(prefix + "Doc_0/Pages/Page_0/Content.xml", pageXml(red));
        return zip.bytes();
    };
    QTest::newRow("leading slash in entry names") << standard("/");
    QTest::newRow("leading dot folder in entry names") << standard("./");
    // Offsets inside the ZIP are counted from its own start and are now 300 too small for the
    // file, so the reader has to work out the shift.
    QTest::newRow("bytes before the ZIP") << QByteArray(300, 'x') + standard(QString());
    // A stub longer than the first kilobyte that the format check reads:
    // the package is found by its end record.
    QTest::newRow("2 KB stub before the ZIP") << QByteArray(2048, 'x') + standard(QString());
    // With 16 bytes behind it, the end record no longer closes the file and has to be searched for
    // backwards.
    QTest::newRow("bytes after the ZIP") << standard(QString()) + QByteArray("signed by a tool", 16);

    Zip backslash;
    // Two oddities at once: the DocRoot begins with a slash, and the entries it leads to are
    // stored with backslashes.
    backslash.add("OFD.xml", ofdXml("/Doc_0/Document.xml"));
    backslash.add("Doc_0\\Document.xml", documentXml("0 0 100 100", 1));
    backslash.add("Doc_0\\DocumentRes.xml", resXml(QString()));
    backslash.add("Doc_0\\Pages\\Page_0\\Content.xml", pageXml(red));
    QTest::newRow("backslashes and an absolute DocRoot") << backslash.bytes();

    Zip cased;
    // The XML still refers to the usual mixed-case names, so the entries are found only by a
    // comparison that ignores case.
    cased.add("ofd.xml", ofdXml());
    cased.add("doc_0/document.xml", documentXml("0 0 100 100", 1));
    cased.add("doc_0/pages/page_0/content.xml", pageXml(red));
    QTest::newRow("entry names in another case") << cased.bytes();

    // The XML comes in by value, so the edits work on a copy. The prefixed namespace declaration
    // becomes a default one with the given address, and the ofd: prefixes are then taken off the
    // element names.
    auto unprefixed = [](QByteArray xml, const char *nsUri) {
        xml.replace("xmlns:ofd=\"http://www.ofdspec.org/2016\"", QByteArray("xmlns=\"") + nsUri + "\"");
        xml.replace("ofd:", "");
        return xml;
    };
    Zip bare;
    bare.add("OFD.xml", unprefixed(ofdXml(), "http://www.ofdspec.org"));
    bare.add("Doc_0/Document.xml", unprefixed(documentXml("0 0 100 100", 1), "http://www.ofdspec.org"));
    bare.add("Doc_0/DocumentRes.xml", unprefixed(resXml(QString()), "http://www.ofdspec.org"));
    // The page keeps the 2016 address while the other three files use the shorter one, so the
    // package also mixes namespaces.
    bare.add("Doc_0/Pages/Page_0/Content.xml", unprefixed(pageXml(red), "http://www.ofdspec.org/2016"));
    QTest::newRow("old namespace and no prefixes") << bare.bytes();

    Zip chinese;
    const QString folder = QString::fromUtf8("文档_0");
    chinese.add("OFD.xml", ofdXml(folder + "/Document.xml"));
    // The page paths in the document are renamed together with the entry below. The two have to
    // agree, or the page would not be found.
    chinese.add(folder + "/Document.xml", documentXml("0 0 100 100", 1).replace("Pages/Page_", QString::fromUtf8("页面/页_").toUtf8()));
    chinese.add(folder + QString::fromUtf8("/页面/页_0/Content.xml"), pageXml(red));
    QTest::newRow("Chinese entry names") << chinese.bytes();

    // Not every Qt build has the GBK codec. Without it the row is left out and the test still
    // passes.
    if (QTextCodec *gbk = QTextCodec::codecForName("GBK")) {
        Zip gbkNames;
        gbkNames.add("OFD.xml", ofdXml(folder + "/Document.xml"));
        // addRaw takes the name as bytes. The DocRoot in OFD.xml is still Unicode text, so a match
        // requires the reader to decode the name as GBK.
        gbkNames.addRaw(gbk->fromUnicode(folder + "/Document.xml"), documentXml("0 0 100 100", 1));
        gbkNames.addRaw(gbk->fromUnicode(folder + "/Pages/Page_0/Content.xml"), pageXml(red));
        QTest::newRow("GBK entry names without the UTF-8 flag") << gbkNames.bytes();
    }

    Zip order;
    // The page has its Content before its Area and the document its Pages before its CommonData,
    // while OFD.xml comes last in the ZIP. PublicRes.xml is declared and never added, which must
    // not stop the page.
    order.add("Doc_0/Pages/Page_0/Content.xml",
              QString("<?xml version=\"1.0\"?><ofd:Page %1><ofd:Content>%2</ofd:Content><ofd:Area><ofd:PhysicalBox>"
                      "0 0 100 100</ofd:PhysicalBox></ofd:Area></ofd:Page>").arg(ns(), red).toUtf8());
    order.add("Doc_0/Document.xml",
              QString("<ofd:Document %1><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
                      "<ofd:CommonData><ofd:PublicRes>PublicRes.xml</ofd:PublicRes><ofd:PageArea><ofd:PhysicalBox>0 0 "
                      "100 100</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData></ofd:Document>").arg(ns()).toUtf8());
    order.add("OFD.xml", ofdXml());
    QTest::newRow("unusual element and entry order, declared PublicRes absent") << order.bytes();
}

void TestOfdPackage::untidyPackages()
{
    QFETCH(QByteArray, package);
    // Starting at -1 keeps a result that was never written from passing as 0.
    zel_result rc = -1;
    zel_document_s *doc = open(write(package), &rc);
    QCOMPARE(rc, zel_result(0));
    QCOMPARE(zel_count_pages(doc), 1);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    // A failed QCOMPARE returns from the function at once, so closing before the image is checked
    // keeps a failure there from leaving the document open.
    zel_close_document(doc);
    QCOMPARE(image.size(), QSize(px(100), px(100)));
    QCOMPARE(pixelAt(image, 20, 20), kRed);
    // A point outside the 10 to 30 mm square, which catches a page filled with red as well as a
    // square drawn at the wrong scale.
    QCOMPARE(pixelAt(image, 40, 40), kWhite);
}

void TestOfdPackage::badPackages_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<Stage>("stage");
    auto package = [](const QByteArray &ofd, const QByteArray &document, const QByteArray &page) {
        Zip zip;
        // isNull rather than isEmpty: a default-constructed QByteArray leaves OFD.xml out of the
        // package altogether.
        if (!ofd.isNull())
            zip.add("OFD.xml", ofd);
        zip.add("Doc_0/Document.xml", document);
        zip.add("Doc_0/Pages/Page_0/Content.xml", page);
        return zip.bytes();
    };
    const QByteArray doc = documentXml("0 0 100 100", 1);
    const QByteArray page = pageXml(layer(square(10, 10, 20, "255 0 0")));
    const QByteArray good = package(ofdXml(), doc, page);

    QTest::newRow("no OFD.xml") << package(QByteArray(), doc, page) << FailsToOpen;
    // The directory and the end record stand at the end of a ZIP, so the first half has lost the
    // end record a reader starts from.
    QTest::newRow("truncated ZIP") << good.left(good.size() / 2) << FailsToOpen;
    // The old XML declaration is cut off by starting at the root element, as a declaration may
    // stand only at the very beginning. The added text does not refer to the entity, so its
    // declaration alone has to lead to refusal.
    QTest::newRow("DOCTYPE with an entity")
        << package("<?xml version=\"1.0\"?><!DOCTYPE ofd:OFD [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                       ofdXml().mid(ofdXml().indexOf("<ofd:OFD")),
                   doc, page)
        << FailsToOpen;
    // Entity b would expand to four times the ten letters of a, 40 characters. The row asks for
    // refusal of the declarations, whatever size they would grow to.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>";
    QTest::newRow("entity expansion in Document.xml")
        << package(ofdXml(), laughs + doc.mid(doc.indexOf("<ofd:Document")), page) << FailsToOpen;
    QTest::newRow("not XML") << package("PK garbage", doc, page) << FailsToOpen;
    QTest::newRow("no DocBody")
        << package(QString("<ofd:OFD %1 Version=\"1.0\"/>").arg(ns()).toUtf8(), doc, page) << FailsToOpen;
    QTest::newRow("DocRoot names a missing file") << package(ofdXml("Doc_9/Document.xml"), doc, page) << FailsToOpen;
    QTest::newRow("DocRoot climbs out of the package")
        << package(ofdXml("../../../../etc/passwd"), doc, page) << FailsToOpen;
    // A bad box in the document stops the open, while a bad box in a page, as in the next row,
    // costs only that page.
    QTest::newRow("huge document PhysicalBox")
        << package(ofdXml(), documentXml("0 0 1e30 1e30", 1), page) << FailsToOpen;

    // 1e9 mm is about 3.78e9 pixels at 96 dpi, more than the 2147483647 an int32_t page box can
    // hold.
    QTest::newRow("huge page PhysicalBox")
        << package(ofdXml(), doc, pageXml(QString(), "<ofd:Area><ofd:PhysicalBox>0 0 1e9 1e9</ofd:PhysicalBox></ofd:Area>"))
        << PageFails;
    // The replacement works on a copy, so the shared doc stays intact for the rows after it.
    QTest::newRow("page BaseLoc climbs out of the package")
        << package(ofdXml(), QByteArray(doc).replace("Pages/Page_0/Content.xml", "../../../../etc/passwd"), page)
        << PageFails;
    QTest::newRow("page content missing")
        << package(ofdXml(), QByteArray(doc).replace("Page_0", "Page_7"), page) << PageFails;
    QTest::newRow("DOCTYPE in a page")
        << package(ofdXml(), doc, "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x \"y\">]>" + page.mid(page.indexOf("<ofd:Page")))
        << PageFails;
    // Blocks nested beyond the drawing limit: only the deep blocks are
    // refused; 60 nested blocks are drawn whole.  XML nested beyond what
    // any file may have refuses the page.
    const auto nestedBlocks = [&](int depth) {
        // The red square stands outside the nested blocks and the blue one in the innermost. Red
        // has to appear whenever the page renders, and blue shows whether the drawing reached the
        // bottom.
        QString blocks = square(10, 10, 20, "255 0 0");
        for (int i = 0; i < depth; i++)
            blocks += "<ofd:PageBlock>";
        blocks += square(50, 50, 10, "0 0 255");
        for (int i = 0; i < depth; i++)
            blocks += "</ofd:PageBlock>";
        return package(ofdXml(), doc, pageXml(layer(blocks)));
    };
    QTest::newRow("60 nested blocks") << nestedBlocks(60) << Renders;
    // Deep enough to pass the drawing limit but not the XML limit: the page loads, the red square
    // is drawn, and the engine has to report the page as incomplete.
    QTest::newRow("200 nested blocks") << nestedBlocks(200) << RendersPart;
    QTest::newRow("XML nested 300 deep") << nestedBlocks(300) << PageFails;

    // 70 MB of page content that deflates to almost nothing.
    Zip bomb;
    bomb.add("OFD.xml", ofdXml());
    bomb.add("Doc_0/Document.xml", doc);
    // 70 << 20 is 73400320 bytes of spaces. They deflate so well that the file itself stays small,
    // so the size of the package gives no hint of what the entry expands to.
    bomb.addDeflated("Doc_0/Pages/Page_0/Content.xml",
                     page.left(page.indexOf("<ofd:Content>")) + "<ofd:Content>" + QByteArray(70 << 20, ' '));
    QTest::newRow("entry expanding beyond the size limit") << bomb.bytes() << PageFails;
    Zip deflated;
    deflated.add("OFD.xml", ofdXml());
    deflated.addDeflated("Doc_0/Document.xml", doc);
    deflated.addDeflated("Doc_0/Pages/Page_0/Content.xml", page);
    QTest::newRow("deflated entries") << deflated.bytes() << Renders;

    // Composite units that each use the next twenty times: 20^10 objects if
    // nothing stopped the expansion.
    QString units;
    // The units are numbered 100 to 109, and each uses the next one 20 times. One use of unit 100
    // on the page leads to 20 uses of 101, 400 of 102 and 512 billion of 109. The last unit refers
    // to 110, which is not defined.
    for (int level = 0; level < 10; level++) {
        QString uses;
        for (int i = 0; i < 20; i++)
            uses += QString("<ofd:CompositeObject ID=\"5\" ResourceID=\"%1\"/>").arg(101 + level);
        units += QString("<ofd:CompositeGraphicUnit ID=\"%1\" Width=\"10\" Height=\"10\"><ofd:Content>%2"
                         "</ofd:Content></ofd:CompositeGraphicUnit>").arg(100 + level).arg(uses);
    }
    Zip fanout;
    fanout.add("OFD.xml", ofdXml());
    fanout.add("Doc_0/Document.xml", doc);
    fanout.add("Doc_0/DocumentRes.xml", resXml("<ofd:CompositeGraphicUnits>" + units + "</ofd:CompositeGraphicUnits>"));
    // The square stands before the composite object, so it is drawn whatever becomes of the
    // expansion.
    fanout.add("Doc_0/Pages/Page_0/Content.xml",
               pageXml(layer(square(10, 10, 20, "255 0 0") + "<ofd:CompositeObject ID=\"4\" ResourceID=\"100\"/>")));
    QTest::newRow("composite units multiplying without end") << fanout.bytes() << RendersPart;

    // One move and 260000 lines make 260001 commands. Only this path may be left out: the red
    // square that follows it in the same layer is still expected.
    QString huge = "M 0 0";
    for (int i = 0; i < 260000; i++)
        huge += " L 1 1";
    QTest::newRow("path over the command limit is skipped")
        << package(ofdXml(), doc,
                   pageXml(layer("<ofd:PathObject ID=\"4\"><ofd:AbbreviatedData>" + huge +
                                 "</ofd:AbbreviatedData></ofd:PathObject>" + square(10, 10, 20, "255 0 0"))))
        << RendersPart;
}

void TestOfdPackage::badPackages()
{
    QFETCH(QByteArray, package);
    QFETCH(Stage, stage);
    zel_result rc = -1;
    zel_document_s *doc = open(write(package), &rc);
    // A refused open must give no document, so there is nothing to close before returning.
    if (stage == FailsToOpen) {
        QCOMPARE(refusalProblem(doc, rc), QString());
        return;
    }
    // From here on even the rows with a broken page must open and count one page, because the
    // fault belongs to the page and not to the document.
    QCOMPARE(rc, zel_result(0));
    QCOMPARE(zel_count_pages(doc), 1);
    int32_t box[4] = {0, 0, 0, 0};
    fz_page_s *page = zel_load_page(doc, 1);
    if (stage == PageFails) {
        QVERIFY(!page);
        // The page box needs the page's content too, so it fails together with the load.
        QVERIFY(zel_document_get_page_box(doc, 1, 0, box) != 0);
    } else {
        QVERIFY(page);
        // This handle only proves that the page loads. The render below goes by page number.
        zel_drop_page(page);
        const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
        QCOMPARE(pixelAt(image, 20, 20), kRed);
        char *reason = nullptr;
        // Asked after the render, since the parts left out are found while drawing.
        const int incomplete = zel_document_get_incomplete_page(doc, &reason);
        // QByteArray copies the text, and a null pointer gives an empty array, so the engine's
        // string can be freed before the checks.
        const QByteArray why(reason);
        zel_free(reason);
        QCOMPARE(incomplete, stage == RendersPart ? 1 : 0);
        QCOMPARE(why.isEmpty(), stage == Renders);
        // Among the rows that render whole, those with "nested" in their name have the blue square
        // at 50 to 60 mm. Finding it at 55 mm proves that the innermost block was drawn.
        if (stage == Renders && QByteArray(QTest::currentDataTag()).contains("nested"))
            QCOMPARE(pixelAt(image, 55, 55), QColor(0, 0, 255).rgb());
    }
    zel_close_document(doc);
}

// Offsets of a ZIP64 directory are 64-bit values a file can set to
// anything: none may make the reader's sums overflow (the sanitizers stop
// the test then), and each refuses only what it spoils.
void TestOfdPackage::zip64Directories_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<Stage>("stage");
    // Tells whether a copy of the opened package can be written. It has no effect for rows that
    // fail to open, because the test returns before it is used.
    QTest::addColumn<bool>("saves");
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 100 100", 1));
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml(layer(square(10, 10, 20, "255 0 0"))));
    const QByteArray good = zip.bytes();

    QTest::newRow("sound") << zip64Package(good, Zip64Shape()) << Renders << true;
    Zip64Shape shape;
    // 2^63 is one more than a signed 64-bit offset can hold, so it turns negative if it is
    // converted without a check.
    shape.directoryOffset = 0x8000000000000000ull;
    QTest::newRow("directory offset 2^63") << zip64Package(good, shape) << FailsToOpen << false;
    // 2^40 fits a signed 64-bit value and overflows nothing. It has to be refused by comparing it
    // with the size of the file.
    shape.directoryOffset = 1ull << 40;
    QTest::newRow("directory offset past the file") << zip64Package(good, shape) << FailsToOpen << false;
    // Back to a truthful shape, so that each row tests one false value and not those of the rows
    // before it as well.
    shape = Zip64Shape();
    shape.locatorPointsAt = 0xb18008005b5b5b5bull;
    QTest::newRow("locator pointing past 2^63") << zip64Package(good, shape) << FailsToOpen << false;
    shape = Zip64Shape();
    shape.entry = "Doc_0/Pages/Page_0/Content.xml";
    // This is 2^63 - 16, still a valid signed value, but adding the 30 bytes of a local header
    // would overflow it. The directory and the other entries are true, so the document opens and
    // just the page is lost.
    shape.entryOffset = 0x7ffffffffffffff0ull;
    QTest::newRow("page entry offset near 2^63") << zip64Package(good, shape) << PageFails << false;
    // This is 2^64 - 9. Adding 30 in unsigned arithmetic wraps round to 21, which would look like
    // a valid position near the start of the file.
    shape.entryOffset = ~0ull - 8;
    QTest::newRow("page entry offset near 2^64") << zip64Package(good, shape) << PageFails << false;
    // The fuzzer's input (302 bytes): a locator and a ZIP64 end record
    // whose offsets lie far beyond the file.
    QFile fuzzed(QFINDTESTDATA("fuzz/seeds/ofd/zip-directory-offset-overflow.bin"));
    // If the seed file cannot be opened the check fails here, so the row cannot go missing
    // unnoticed.
    QVERIFY(fuzzed.open(QIODevice::ReadOnly));
    QTest::newRow("fuzzer's directory offset overflow") << fuzzed.readAll() << FailsToOpen << false;
}

void TestOfdPackage::zip64Directories()
{
    QFETCH(QByteArray, package);
    QFETCH(Stage, stage);
    QFETCH(bool, saves);
    zel_result rc = -1;
    zel_document_s *doc = open(write(package), &rc);
    if (stage == FailsToOpen) {
        QCOMPARE(refusalProblem(doc, rc), QString());
        return;
    }
    QCOMPARE(rc, zel_result(0));
    QCOMPARE(zel_count_pages(doc), 1);
    fz_page_s *page = zel_load_page(doc, 1);
    // A page handle has to come back for the sound row and for no other that gets this far.
    QCOMPARE(page != nullptr, stage == Renders);
    if (page) {
        zel_drop_page(page);
        QCOMPARE(pixelAt(zeltestRenderPage(doc, 1, 1.0f, 0.0f), 20, 20), kRed);
    }
    // A copy is written from the entries as stored: one that cannot be
    // found is a clean refusal.
    const QString copy = m_dir.filePath(QString("copy%1.ofd").arg(++m_count));
    rc = zel_document_write_copy(doc, copy.toUtf8().constData());
    if (saves) {
        QCOMPARE(rc, zel_result(0));
        // The copy is opened and rendered as a package of its own, which shows more than the
        // result code of the write does.
        zel_document_s *again = open(copy);
        QVERIFY(again);
        QCOMPARE(pixelAt(zeltestRenderPage(again, 1, 1.0f, 0.0f), 20, 20), kRed);
        zel_close_document(again);
    } else {
        QVERIFY(rc != 0);
        // The document is open here, so the message is asked of it, unlike in refusalProblem.
        char *msg = zel_get_error_msg(doc, rc);
        // The null check comes first and keeps strstr from reading a null pointer. The message has
        // to name the ZIP, so that the reason given fits the fault.
        QVERIFY2(msg && strstr(msg, "ZIP"), msg);
        zel_free(msg);
        // A refused copy must not leave a half-written file at the target path.
        QVERIFY(!QFile::exists(copy));
    }
    zel_close_document(doc);
}

void TestOfdPackage::deflatedPageContent_data()
{
    // Page 1 holds a red square at 10..30 mm and, after it, a blue one at
    // 50..70 mm, its content deflated.  A sound stream is read whole
    // whatever size the directory gives (growing past a size claimed too
    // small); a damaged one is read up to the fault, whose XML then breaks
    // off, and the page fails rather than drawing part of itself.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("drawn");
    // The first column picks the branch in deflatedPageContent that damages the data. "sound" has
    // an empty string, matches no branch and goes in unchanged.
    QTest::newRow("sound") << "" << true;
    QTest::newRow("bytes after the stream's end") << "after" << true;
    QTest::newRow("size claimed a quarter") << "quarter" << true;
    QTest::newRow("size claimed three times") << "thrice" << true;
    QTest::newRow("size claimed 0") << "zero" << true;
    QTest::newRow("stream cut in the second square") << "cut" << false;
    QTest::newRow("bytes overwritten in the second square") << "overwritten" << false;
}

void TestOfdPackage::deflatedPageContent()
{
    QFETCH(QString, fault);
    QFETCH(bool, drawn);
    // Padding between the squares, so that a fault in the stream's second
    // half falls after the first square's element.
    QString padding;
    // The numbers jump about, 0, 7919, 5831 and so on, so the comments do not compress to almost
    // nothing and the padding keeps a real share of the stream. The largest product, 399 * 7919,
    // fits an int easily.
    for (int i = 0; i < 400; i++)
        padding += QString("<!-- %1 -->").arg(i * 7919 % 10007);
    const QByteArray page = pageXml(layer(square(10, 10, 20, "255 0 0") + padding + square(50, 50, 20, "0 0 255")));
    const QByteArray z = qCompress(page, 9);
    // qCompress puts a 4-byte length and a 2-byte zlib header before the raw deflate data and a
    // 4-byte checksum after it. A ZIP entry holds only the raw data, so 6 bytes go in front and 10
    // in all: 1000 bytes leave 990.
    QByteArray deflated = z.mid(6, z.size() - 10);
    QByteArray claimed = page;
    // The first four faults leave the stream itself complete and change what follows it or the
    // size claimed for it. The last two spoil its final tenth, by removing it or by overwriting it
    // with 0xff at the same length.
    if (fault == "after")
        deflated += QByteArray("not part of the stream");
    else if (fault == "quarter")
        claimed.truncate(page.size() / 4);
    else if (fault == "thrice")
        claimed = page + page + page;
    else if (fault == "zero")
        claimed.clear();
    else if (fault == "cut")
        deflated.truncate(deflated.size() * 9 / 10);
    else if (fault == "overwritten")
        for (int i = deflated.size() * 9 / 10; i < deflated.size(); i++)
            deflated[i] = char(0xff);
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 100 100", 1));
    zip.addDeflatedAs("Doc_0/Pages/Page_0/Content.xml", deflated, claimed);
    zel_result rc = -1;
    zel_document_s *doc = open(write(zip.bytes()), &rc);
    // The document opens in every row, the damaged ones included, because the page's content is
    // not needed until the page is.
    QCOMPARE(rc, zel_result(0));
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    zel_close_document(doc);
    // A page that fails gives a null image, so one comparison covers both the drawn and the
    // failing rows.
    QCOMPARE(!image.isNull(), drawn);
    if (drawn) {
        QCOMPARE(pixelAt(image, 20, 20), kRed);
        QCOMPARE(pixelAt(image, 60, 60), kBlue);
    }
}

void TestOfdPackage::documentsAndVersions()
{
    // Two documents: Doc_0 has one red page; Doc_1 three blue pages, and two
    // versions, the second current; version 1 has a Document.xml of its own
    // with two pages.
    Zip zip;
    zip.add("OFD.xml",
            QString("<ofd:OFD %1 Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>a</ofd:DocID>"
                    "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody><ofd:DocBody>"
                    "<ofd:DocInfo><ofd:DocID>b</ofd:DocID></ofd:DocInfo><ofd:DocRoot>Doc_1/Document.xml</ofd:DocRoot>"
                    "<ofd:Versions><ofd:Version ID=\"1\" Index=\"1\" BaseLoc=\"Doc_1/Version_1.xml\"/>"
                    "<ofd:Version ID=\"2\" Index=\"2\" Current=\"true\" BaseLoc=\"Doc_1/Version_2.xml\"/>"
                    "</ofd:Versions></ofd:DocBody></ofd:OFD>").arg(ns()).toUtf8());
    zip.add("Doc_0/Document.xml", documentXml("0 0 100 100", 1));
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml(layer(square(10, 10, 20, "255 0 0"))));
    zip.add("Doc_1/Document.xml", documentXml("0 0 100 100", 3));
    zip.add("Doc_1/Document_v1.xml", documentXml("0 0 100 100", 2));
    // The DocRoot in the version file is relative to that file's folder: Document_v1.xml means
    // Doc_1/Document_v1.xml. The package has no Version_2.xml, and the current version is expected
    // to show the three pages of Doc_1/Document.xml.
    zip.add("Doc_1/Version_1.xml", QString("<ofd:DocVersion %1 ID=\"1\"><ofd:DocRoot>Document_v1.xml</ofd:DocRoot>"
                                           "</ofd:DocVersion>").arg(ns()).toUtf8());
    // Version 1 has no pages of its own: its two are the first two of these three.
    for (int i = 0; i < 3; i++)
        zip.add(QString("Doc_1/Pages/Page_%1/Content.xml").arg(i), pageXml(layer(square(10, 10, 20, "0 0 255"))));
    const QString path = write(zip.bytes());

    zel_document_s *doc = open(path);
    QVERIFY(doc);
    QCOMPARE(zel_get_document_count(doc), 2);
    QCOMPARE(zel_count_pages(doc), 1);
    // A pointer that is neither null nor usable: the check below passes only if the call itself
    // writes null when there are no versions.
    int *ids = reinterpret_cast<int *>(1);
    QCOMPARE(zel_document_get_versions(doc, 0, &ids), 0);
    QVERIFY(!ids);
    zel_free(ids);
    // The return value is the length of the array, which belongs to the caller and is released
    // with zel_free.
    QCOMPARE(zel_document_get_versions(doc, 1, &ids), 2);
    QVERIFY(ids);
    QCOMPARE(ids[0], 1);
    QCOMPARE(ids[1], 2);
    zel_free(ids);
    // The answer is the ID of the version marked as current, or -1 for a document without
    // versions.
    QCOMPARE(zel_document_get_default_version(doc, 0), -1);
    QCOMPARE(zel_document_get_default_version(doc, 1), 2);
    QCOMPARE(pixelAt(zeltestRenderPage(doc, 1, 1.0f, 0.0f), 20, 20), kRed);

    // Documents are counted from 0, unlike pages. The switch changes what the page count and the
    // page numbers refer to on the same handle.
    QCOMPARE(zel_set_active_document(doc, 1), zel_result(0));
    QCOMPARE(zel_count_pages(doc), 3);
    QCOMPARE(pixelAt(zeltestRenderPage(doc, 1, 1.0f, 0.0f), 20, 20), kBlue);
    // An index outside 0 and 1 is refused without touching the active document, which the count of
    // 3 below confirms.
    QVERIFY(zel_set_active_document(doc, 2) != 0);
    QVERIFY(zel_set_active_document(doc, -1) != 0);
    QCOMPARE(zel_count_pages(doc), 3);
    QCOMPARE(zel_set_active_document(doc, 0), zel_result(0));
    QCOMPARE(zel_count_pages(doc), 1);
    QCOMPARE(pixelAt(zeltestRenderPage(doc, 1, 1.0f, 0.0f), 20, 20), kRed);
    zel_close_document(doc);

    // The query of the path selects the document and the version.
    doc = open(path + "?docIndex=1");
    QVERIFY(doc);
    QCOMPARE(zel_count_pages(doc), 3);
    zel_close_document(doc);
    doc = open(path + "?docIndex=1&docVersion=1");
    QVERIFY(doc);
    QCOMPARE(zel_count_pages(doc), 2);
    zel_close_document(doc);
    // An index in the query that does not exist falls back to the first document, with its one
    // page, whereas zel_set_active_document refuses such an index.
    doc = open(path + "?docIndex=7");
    QVERIFY(doc);
    QCOMPARE(zel_count_pages(doc), 1);
    zel_close_document(doc);
}

void TestOfdPackage::pagesAreReadWhenLoaded()
{
    // Page 3's content is broken: the document opens, pages 1 and 2 render,
    // and only page 3 fails.
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 100 100", 3));
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml(layer(square(10, 10, 20, "255 0 0"))));
    zip.add("Doc_0/Pages/Page_1/Content.xml", pageXml(layer(square(10, 10, 20, "0 255 0"))));
    zip.add("Doc_0/Pages/Page_2/Content.xml", "<ofd:Page><ofd:Content><unclosed");
    zel_document_s *doc = open(write(zip.bytes()));
    QVERIFY(doc);
    QCOMPARE(zel_count_pages(doc), 3);
    // A good page is rendered before the broken one is loaded and another one after it, so a
    // failed load must leave the document usable.
    QCOMPARE(pixelAt(zeltestRenderPage(doc, 2, 1.0f, 0.0f), 20, 20), kGreen);
    QVERIFY(!zel_load_page(doc, 3));
    QCOMPARE(pixelAt(zeltestRenderPage(doc, 1, 1.0f, 0.0f), 20, 20), kRed);
    zel_close_document(doc);
}

void TestOfdPackage::templateAndBodyVisibility()
{
    // A red background template over the whole page, a green body square
    // and a blue foreground template square.
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    // Template 90 states no ZOrder and is expected among the background templates, while 91 asks
    // for the foreground.
    zip.add("Doc_0/Document.xml",
            documentXml("0 0 100 100", 2,
                        "<ofd:TemplatePage ID=\"90\" BaseLoc=\"Tpls/B/Content.xml\"/>"
                        "<ofd:TemplatePage ID=\"91\" BaseLoc=\"Tpls/F/Content.xml\" ZOrder=\"Foreground\"/>"));
    zip.add("Doc_0/Tpls/B/Content.xml", pageXml(layer(square(0, 0, 100, "255 0 0"))));
    zip.add("Doc_0/Tpls/F/Content.xml", pageXml(layer(square(60, 60, 20, "0 0 255"))));
    const QString head = "<ofd:Template TemplateID=\"90\"/><ofd:Template TemplateID=\"91\"/>";
    // Both pages are made alike, so page 2 can show that a switch made on a handle of page 1 does
    // not reach it.
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml(layer(square(10, 10, 20, "0 255 0")), head));
    zip.add("Doc_0/Pages/Page_1/Content.xml", pageXml(layer(square(10, 10, 20, "0 255 0")), head));
    zel_document_s *doc = open(write(zip.bytes()));
    QVERIFY(doc);

    // Both arrays stay usable together, as the layers view keeps them.
    int *back = nullptr, *front = nullptr;
    QCOMPARE(zel_document_get_background_templates(doc, &back), 1);
    QCOMPARE(zel_document_get_foreground_templates(doc, &front), 1);
    QCOMPARE(back[0], 90);
    QCOMPARE(front[0], 91);

    // One page handle rendered again after each switch, as the page view
    // does: what it draws must follow the switches.
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    const QRectF whole(0, 0, px(100), px(100));
    // Each call renders the page again through the same handle, so a probe sees the switches as
    // they are at that moment. The coordinates are in millimetres.
    auto probe = [&](double x, double y) { return pixelAt(zeltestRender(page, whole, 1, 0), x, y); };
    // The three probe points each show one source: (50, 50) just the background template, (20, 20)
    // the body over it, and (70, 70) the foreground template.
    QCOMPARE(probe(50, 50), kRed);
    QCOMPARE(probe(20, 20), kGreen);
    QCOMPARE(probe(70, 70), kBlue);

    // A value of 1 hides the template and 0 shows it again, so the red gives way to the white of
    // the page while the body square stays.
    QCOMPARE(zel_document_set_template_visibility(doc, 90, 1), zel_result(0));
    QCOMPARE(probe(50, 50), kWhite);
    QCOMPARE(probe(20, 20), kGreen);
    QCOMPARE(zel_document_set_template_visibility(doc, 91, 1), zel_result(0));
    QCOMPARE(probe(70, 70), kWhite);
    // An ID that no template has is an error and not silently ignored.
    QVERIFY(zel_document_set_template_visibility(doc, 12345, 1) != 0);
    // Both templates are shown again before the body is hidden below, because those checks rely on
    // seeing red and blue.
    QCOMPARE(zel_document_set_template_visibility(doc, 90, 0), zel_result(0));
    QCOMPARE(zel_document_set_template_visibility(doc, 91, 0), zel_result(0));

    // Here too 1 means hidden, but the switch belongs to the page handle and covers its body, not
    // its templates.
    QCOMPARE(zel_page_set_layer_visibility(page, 1), zel_result(0));
    QVERIFY(zel_page_get_layer_visibility(page) != 0);
    QCOMPARE(probe(20, 20), kRed); // the body is gone, its template stays
    QCOMPARE(probe(70, 70), kBlue);
    QCOMPARE(pixelAt(zeltestRenderPage(doc, 2, 1.0f, 0.0f), 20, 20), kGreen); // other pages keep theirs
    // The hidden body belongs to that handle: another handle of the same
    // page, and printing, still draw it.
    fz_page_s *other = zel_load_page(doc, 1);
    QVERIFY(other);
    QCOMPARE(zel_page_get_layer_visibility(other), 0);
    QCOMPARE(pixelAt(zeltestRender(other, whole, 1, 0), 20, 20), kGreen);
    zel_drop_page(other);
    const float all[4] = {0, 0, float(px(100)), float(px(100))};
    zel_pixmap *printed = zel_print_get_page_pixmap(doc, 1, 0, all, ZEL_PRINT_BODY | ZEL_PRINT_JOB, 1.0f,
                                                    nullptr, 0, 96, 96);
    QVERIFY(printed);
    const int pw = zel_pixmap_get_width(printed);
    // QImage wraps the pixmap's memory without copying it, so the pixmap has to live until the
    // last read. Four bytes a pixel give a line length of pw * 4.
    const QImage print(zel_pixmap_get_data(printed), pw, zel_pixmap_get_height(printed), pw * 4,
                       QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(pixelAt(print, 20, 20), kGreen);
    // From here on print refers to freed memory and must not be read.
    zel_drop_pixmap(doc, printed);
    QCOMPARE(probe(20, 20), kRed); // and the handle keeps its own state
    QCOMPARE(zel_page_set_layer_visibility(page, 0), zel_result(0));
    QCOMPARE(probe(20, 20), kGreen);
    zel_drop_page(page);

    // back still holds the array from above, so the check after this shows that the call sets the
    // pointer to null even without a document.
    QCOMPARE(zel_document_get_background_templates(nullptr, &back), 0);
    QVERIFY(!back);
    QVERIFY(zel_document_set_template_visibility(nullptr, 90, 1) != 0);
    zel_close_document(doc);
}

void TestOfdPackage::viewPreferences_data()
{
    // The answers: page mode, page layout, tab display, the three hide
    // flags, zoom mode, zoom.
    QTest::addColumn<QString>("preferences");
    QTest::addColumn<QVector<int>>("answers");
    QTest::addColumn<float>("zoom");
    // Which of page mode, layout and zoom mode the document states itself.
    QTest::addColumn<int>("stated");
    // With nothing given the answers are the defaults: page layout is 1 and everything else 0.
    QTest::newRow("none given") << QString() << QVector<int>{0, 1, 0, 0, 0, 0, 0} << 0.0f << 0;
    QTest::newRow("two columns, odd pages right; bookmarks")
        << "<ofd:PageMode>UseBookmarks</ofd:PageMode><ofd:PageLayout>TwoColumnR</ofd:PageLayout>"
        << QVector<int>{7, 5, 0, 0, 0, 0, 0} << 0.0f << (ZEL_VPREF_PAGEMODE | ZEL_VPREF_PAGELAYOUT);
    // FullScreen, DocTitle and the two true flags each answer 1, and FitWidth answers 2. No layout
    // is given, so it stays at 1 and its bit is missing from the stated value. Tab display and the
    // hide flags add no bit.
    QTest::newRow("full screen, title, hidden bars, fit width")
        << "<ofd:PageMode>FullScreen</ofd:PageMode><ofd:TabDisplay>DocTitle</ofd:TabDisplay>"
           "<ofd:HideToolbar>true</ofd:HideToolbar><ofd:HideMenubar>true</ofd:HideMenubar>"
           "<ofd:HideWindowUI>false</ofd:HideWindowUI><ofd:ZoomMode>FitWidth</ofd:ZoomMode>"
        << QVector<int>{1, 1, 1, 1, 1, 0, 2} << 0.0f << (ZEL_VPREF_PAGEMODE | ZEL_VPREF_ZOOMMODE);
    // Unknown names give the default answers and do not count as stated. A zoom factor alone does
    // not set the zoom mode either.
    QTest::newRow("zoom 1.5 and unknown values")
        << "<ofd:PageMode>Sideways</ofd:PageMode><ofd:PageLayout>Spiral</ofd:PageLayout><ofd:Zoom>1.5</ofd:Zoom>"
        << QVector<int>{0, 1, 0, 0, 0, 0, 0} << 1.5f << 0;
    // The seven answers are the same as for "none given". Only the stated bits tell a document
    // that asks for the defaults from one that says nothing.
    QTest::newRow("the default values stated")
        << "<ofd:PageLayout>OneColumn</ofd:PageLayout><ofd:ZoomMode>Default</ofd:ZoomMode>"
        << QVector<int>{0, 1, 0, 0, 0, 0, 0} << 0.0f << (ZEL_VPREF_PAGELAYOUT | ZEL_VPREF_ZOOMMODE);
}

void TestOfdPackage::viewPreferences()
{
    QFETCH(QString, preferences);
    QFETCH(QVector<int>, answers);
    QFETCH(float, zoom);
    QFETCH(int, stated);
    QByteArray document = documentXml("0 0 100 100", 1);
    // The element is put in just before the closing tag of the document. Empty preferences leave
    // it out completely, which is not the same as an empty VPreferences element.
    if (!preferences.isEmpty())
        document.replace("</ofd:Document>", "<ofd:VPreferences>" + preferences.toUtf8() + "</ofd:VPreferences></ofd:Document>");
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", document);
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml(QString()));
    zel_document_s *doc = open(write(zip.bytes()));
    QVERIFY(doc);
    // The order has to match that of the answers column, since the two are compared position by
    // position.
    const QVector<int> got{zel_document_vperferences_get_pagemode(doc),   zel_document_vperferences_get_pagelayout(doc),
                           zel_document_vperferences_get_tabdisplay(doc), zel_document_vperferences_get_hidetoolbar(doc),
                           zel_document_vperferences_get_hidemenubar(doc), zel_document_vperferences_get_hidewindow(doc),
                           zel_document_vperferences_get_zoommode(doc)};
    QCOMPARE(got, answers);
    // QCOMPARE is tolerant for floats, but with an expected 0 only an exact 0 passes.
    QCOMPARE(zel_document_vperferences_get_zoom(doc), zoom);
    QCOMPARE(zel_document_vperferences_get_stated(doc), stated);
    zel_close_document(doc);
    // Without a document the getters have to answer with plain zeros.
    QCOMPARE(zel_document_vperferences_get_stated(nullptr), 0);
    QCOMPARE(zel_document_vperferences_get_pagemode(nullptr), 0);
    QCOMPARE(zel_document_vperferences_get_zoom(nullptr), 0.0f);
}

QTEST_GUILESS_MAIN(TestOfdPackage)
#include "tst_ofd_package.moc"
