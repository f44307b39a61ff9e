// Document information, custom metadata and permissions through the
// engine: OFD DocInfo (OFD.xml), CustomDatas and Permissions (Document.xml);
// a PDF's Info dictionary, /ID, encryption bits and catalogue; writes that
// survive a save, and signed PDFs saved incrementally.
#include "ofdtestpackage.h"
#include "zeltestpdf.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace OfdTest;

namespace {

// An OFD package of one A4 page per DocBody; each DocInfo's inner XML is
// given, and `permissions`/`preferences` go into the first Document.xml.
QByteArray infoPackage(const QStringList &docInfos, const QString &permissions = QString(),
                       const QString &preferences = QString())
{
    // Body i in OFD.xml points at Doc_i/Document.xml, so the index ties the DocInfo, the document
    // root and the page files of one document together. An empty list gives a package without any
    // document, which is why tests that need no DocInfo pass one empty string.
    Zip zip;
    QString bodies;
    // The inner XML is put in by the first arg(), and the second arg() scans the resulting text
    // again. A DocInfo given here must therefore hold no place marker such as %1 of its own.
    for (int i = 0; i < docInfos.size(); ++i)
        bodies += QString("<ofd:DocBody><ofd:DocInfo>%1</ofd:DocInfo><ofd:DocRoot>Doc_%2/Document.xml"
                          "</ofd:DocRoot></ofd:DocBody>")
                      .arg(docInfos.at(i))
                      .arg(i);
    // Both texts go in through a single arg() call, which fills its markers in one pass, so a
    // percent sign inside the bodies is not taken for a marker.
    zip.add("OFD.xml", QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 DocType=\"OFD\" "
                               "Version=\"1.0\">%2</ofd:OFD>")
                           .arg(ns(), bodies)
                           .toUtf8());
    for (int i = 0; i < docInfos.size(); ++i) {
        // The page box is A4 in millimetres, 210 by 297.
        QByteArray document = documentXml("0 0 210 297", 1);
        // The extra elements are spliced in right behind the closing Pages tag, Permissions before
        // VPreferences. ofdPermissionWrites relies on this place when it checks the order of the
        // children of Document.
        if (i == 0)
            document.replace("</ofd:Pages>", "</ofd:Pages>" + permissions.toUtf8() + preferences.toUtf8());
        // These paths must match the DocRoot written into OFD.xml above.
        zip.add(QString("Doc_%1/Document.xml").arg(i), document);
        zip.add(QString("Doc_%1/DocumentRes.xml").arg(i), resXml(QString()));
        zip.add(QString("Doc_%1/Pages/Page_0/Content.xml").arg(i), pageXml(QString()));
    }
    return zip.bytes();
}

// The local names of an element's children, found by the element's local
// name anywhere in the XML.
QStringList childNames(const QByteArray &xml, const QString &parent)
{
    // The scan stops at the end of the first element with that name, so with two DocInfos the
    // names come from the first. A name that is not found gives an empty list, and malformed XML
    // ends the loop with what was gathered so far.
    QXmlStreamReader reader(xml);
    QStringList names;
    // The depth is -1 until the parent is found, 0 directly inside it and 1 inside a child. For
    // Keywords with two Keyword children it runs 0, 1, 0, 1, 0, and both names are taken on the
    // step up to 1.
    int depth = -1;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // The increment runs for each start tag inside the parent, not just for direct
            // children, so that grandchildren are counted and their end tags balance. A grandchild
            // brings the depth to 2 and is not listed.
            if (depth >= 0 && ++depth == 1)
                names << reader.name().toString();
            else if (depth < 0 && reader.name() == parent)
                depth = 0;
        } else if (reader.isEndElement() && depth >= 0) {
            // An end tag met at depth 0 is the parent's own. The decrement after the comparison
            // brings the depth back from a child in the other cases.
            if (depth-- == 0)
                break;
        }
    }
    return names;
}

// Finds a package entry by its exact name and returns its content. A missing entry gives an empty
// array, the same answer as an entry without content.
QByteArray entryOf(const QByteArray &zip, const QByteArray &name)
{
    for (const StoredEntry &e : storedEntries(zip))
        if (e.name == name)
            return entryBytes(e);
    return QByteArray();
}

// Copies an engine string into a QString, so the result no longer depends on the engine's memory.
// A null pointer and an empty string both compare equal to QString().
QString text(const char *t)
{
    return QString::fromUtf8(t);
}

// A custom metadata entry by index: {name, value}, or {} with null outs.
QStringList metaAt(zel_document_s *doc, int index)
{
    // The out-parameters start at an address that is neither null nor a real string. A failing
    // call that leaves them untouched is thereby noticed: the list then holds the stale text
    // instead of being empty, and the comparison in the test fails.
    char *name = reinterpret_cast<char *>(1);
    char *value = reinterpret_cast<char *>(1);
    const zel_result rc = zel_document_get_metadata_by_index(doc, index, &name, &value);
    QStringList out;
    if (rc == 0 && name && value)
        out << text(name) << text(value);
    else if (name || value)
        out << "stale out-parameter";
    // The strings belong to the caller after the call. They can be released here because text()
    // has already copied them.
    zel_free(name);
    zel_free(value);
    return out;
}

QString metaNamed(zel_document_s *doc, const char *name)
{
    char *value = reinterpret_cast<char *>(1);
    const zel_result rc = zel_document_get_metadata(doc, name, &value);
    const QString out = rc == 0 ? text(value) : value ? QString("stale") : QString("<none>");
    // After a failure the pointer may still be the preset address 1, which must not reach
    // zel_free, so null is passed instead.
    zel_free(rc == 0 ? value : nullptr);
    return out;
}

// Lists the custom entries as "name=value" in the engine's index order, which lets one comparison
// check count, order and content. An entry that cannot be read still takes a place in the list, as
// an empty string.
QStringList allMeta(zel_document_s *doc)
{
    QStringList out;
    const int n = zel_document_get_customdata_count(doc);
    for (int i = 0; i < n; ++i)
        out << metaAt(doc, i).join('=');
    return out;
}

// Gathers the seven permission answers in a fixed order. The expected vectors in
// ofdPermissions_data, pdfPermissions_data and ofdPermissionWrites are written in this order, so a
// change here must be made there as well.
QVector<int> permissions(zel_document_s *doc)
{
    return {zel_document_perms_get_edit(doc),      zel_document_perms_get_annot(doc),
            zel_document_perms_get_export(doc),    zel_document_perms_get_signature(doc),
            zel_document_perms_get_watermark(doc), zel_document_perms_get_printscreen(doc),
            zel_document_perms_get_print(doc)};
}

// Writes bytes as a PDF hexadecimal string. Unlike the literal form in parentheses it needs no
// escaping, so binary keys can go into a dictionary as they are.
QByteArray hex(const QByteArray &bytes)
{
    return "<" + bytes.toHex() + ">";
}

// A PDF text string in UTF-16BE with its byte order mark.
QByteArray utf16(const QString &s)
{
    // Each UTF-16 unit is written high byte first, so 中 (U+4E2D) becomes 4e 2d and the whole
    // string <feff4e2d>. A character beyond the basic plane is two QChars and comes out as its
    // surrogate pair.
    QByteArray out("\xfe\xff", 2);
    for (QChar c : s) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xff));
    }
    return hex(out);
}

// Builds a PDF with one empty page. Object numbers follow the place in the list: the catalogue is
// 1, the page tree 2 and the page 3, so the first object in `more` is 4. Callers count on this
// when they write "4 0 R" or "3 0 R" into their extras.
QByteArray onePagePdf(const QByteArray &catalogExtra = QByteArray(), const QList<QByteArray> &more = {},
                      const QByteArray &trailerExtra = QByteArray())
{
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    };
    // Appending keeps numbers 1 to 3 fixed, whatever the caller adds.
    objects << more;
    return MirvexTest::assemblePdf(objects, trailerExtra);
}

// A PDF whose Info dictionary (object 4) holds the given entries.
QByteArray infoPdf(const QByteArray &info, const QByteArray &trailerExtra = QByteArray())
{
    return onePagePdf(QByteArray(), {"<< " + info + " >>"}, "/Info 4 0 R " + trailerExtra);
}

// The RC4 stream cipher: the key shuffles a table of 256 bytes, which then yields a key stream
// that is XORed with the data. Applying it twice with the same key restores the input. The key
// must not be empty, since its size is used as a divisor.
QByteArray rc4(const QByteArray &key, const QByteArray &data)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uchar(i);
    // Key scheduling. The key is repeated as often as needed, so a key of 5 bytes is read at
    // positions 0 to 4 and then from 0 again.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + uchar(key[i % key.size()])) & 0xff;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), 0);
    // The table keeps changing while the stream is drawn, so the bytes must be produced in order
    // from the first one on.
    for (int n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        out[n] = char(uchar(data[n]) ^ s[(s[i] + s[j]) & 0xff]);
    }
    return out;
}

// A PDF encrypted with the standard handler, revision 2, an empty user
// password and the permission bits P (ISO 32000, 7.6.3.3 and 7.6.3.4).
QByteArray encryptedPdf(qint32 p)
{
    static const char pad[] = "\x28\xbf\x4e\x5e\x4e\x75\x8a\x41\x64\x00\x4e\x56\xff\xfa\x01\x08"
                              "\x2e\x2e\x00\xb6\xd0\x68\x3e\x80\x2f\x0c\xa9\xfe\x64\x53\x69\x7a";
    // The length is given because the padding contains zero bytes, at which a QByteArray made from
    // the bare pointer would end.
    const QByteArray padding(pad, 32);
    const QByteArray id("0123456789abcdef");
    auto md5 = [](const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5); };
    // The owner password is filled up to 32 bytes, here 5 letters and the first 27 bytes of the
    // padding. Revision 2 hashes it once and keeps 5 bytes, a 40-bit key.
    const QByteArray ownerKey = md5(QByteArray("owner" + padding).left(32)).left(5);
    // An empty user password padded to 32 bytes is the padding itself, so that is what gets
    // encrypted for /O.
    const QByteArray o = rc4(ownerKey, padding);
    QByteArray pBytes;
    // P enters the hash as four bytes, lowest first: -4 gives fc ff ff ff. The unsigned cast makes
    // the shift of a negative number well defined.
    for (int i = 0; i < 4; ++i)
        pBytes.append(char((quint32(p) >> (8 * i)) & 0xff));
    // A reader computes the same hash from the password, /O, /P and the first /ID string. The
    // order of the parts and the values written into the file below must agree with it, or the
    // empty password does not open the document.
    const QByteArray key = md5(padding + o + pBytes + id).left(5);
    // For revision 2, /U is the padding encrypted with the file key, which is how a reader
    // recognises the right password.
    const QByteArray u = rc4(key, padding);
    // The Encrypt dictionary becomes object 4. The other objects hold neither strings nor streams,
    // so nothing else in the file has to be encrypted.
    return onePagePdf(QByteArray(),
                      {"<< /Filter /Standard /V 1 /R 2 /O " + hex(o) + " /U " + hex(u) + " /P " +
                       QByteArray::number(p) + " >>"},
                      "/Encrypt 4 0 R /ID [" + hex(id) + " " + hex(id) + "]");
}

} // namespace

// The tests of document information, one private slot per subject. They go through the engine's C
// interface: a package or PDF is built in memory, written to the temporary directory, opened,
// questioned or changed, and for writes saved and opened again. Qt Test pairs a slot with the slot
// of the same name ending in _data, runs it once per row and fetches the columns by name.
class TestZelInfo : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the first test; if the check in it fails, the tests are not run.
    void initTestCase();
    void ofdInformation();
    void ofdWritesSurviveSave();
    void ofdDescriptionReachesItsPdf_data();
    void ofdDescriptionReachesItsPdf();
    void ofdCustomData();
    void ofdPermissions_data();
    void ofdPermissions();
    void ofdPermissionWrites();
    void sampleTitleKeepsOtherEntries();
    void pdfInformation();
    void pdfDates_data();
    void pdfDates();
    void pdfWrites();
    void pdfPermissions_data();
    void pdfPermissions();
    void pdfViewPreferences_data();
    void pdfViewPreferences();
    void pdfStatedPreferences_data();
    void pdfStatedPreferences();
    void signedPdfSavedIncrementally();

private:
    // Writes the bytes under the given name in the temporary directory and opens that file. Null
    // means that either step failed, so callers check the result first. The caller closes the
    // document.
    zel_document_s *open(const QString &name, const QByteArray &bytes);
    // Opens a file that already exists, given by its full path rather than by a name in the
    // temporary directory. The samples are opened this way too. The caller closes the document.
    zel_document_s *reopen(const QString &path);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Holds the files the tests write and removes them when the test object is destroyed. Rows of
    // one test reuse the same file name and overwrite it.
    QTemporaryDir m_dir;
};

void TestZelInfo::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

zel_document_s *TestZelInfo::open(const QString &name, const QByteArray &bytes)
{
    if (!MirvexTest::writeFile(path(name), bytes))
        return nullptr;
    return reopen(path(name));
}

zel_document_s *TestZelInfo::reopen(const QString &file)
{
    zel_document_s *doc = nullptr;
    // The pointer is handed on after a result of 0 only, so callers need to test for nothing but
    // null.
    return zel_open_document(file.toUtf8().constData(), &doc, 0) == 0 ? doc : nullptr;
}

// Reads the fields of a package with two documents, the first with a full DocInfo and the second
// with a title alone.
void TestZelInfo::ofdInformation()
{
    zel_document_s *doc = open("info.ofd",
        infoPackage({"<ofd:DocID>id-1</ofd:DocID><ofd:Title>标题</ofd:Title><ofd:Author>作者</ofd:Author>"
                     "<ofd:Subject>S</ofd:Subject><ofd:Abstract>A</ofd:Abstract>"
                     "<ofd:CreationDate>2020-08-17</ofd:CreationDate><ofd:ModDate>2020-08-18T10:00:00</ofd:ModDate>"
                     "<ofd:DocUsage>EBook</ofd:DocUsage><ofd:Keywords><ofd:Keyword>甲</ofd:Keyword>"
                     "<ofd:Keyword>b c</ofd:Keyword></ofd:Keywords><ofd:Creator>Maker</ofd:Creator>"
                     "<ofd:CreatorVersion>1.2</ofd:CreatorVersion>",
                     "<ofd:Title>Second</ofd:Title>"}));
    QVERIFY(doc);
    // Texts come as stored; a caller may hold one while asking the next.
    const char *title = zel_document_get_title(doc);
    // The title pointer was taken before these ten calls and is compared after them, so a getter
    // that reused one shared buffer would fail the test.
    const QStringList got = {text(zel_document_get_id(doc)),        text(zel_document_get_author(doc)),
                             text(zel_document_get_subject(doc)),   text(zel_document_get_abstract(doc)),
                             text(zel_document_get_creation_date(doc)), text(zel_document_get_mod_date(doc)),
                             text(zel_document_get_doc_usage(doc)), text(zel_document_get_keywords(doc)),
                             text(zel_document_get_creator(doc)),   text(zel_document_get_creator_version(doc))};
    // Several Keyword elements are answered as one text joined by semicolons. Dates come back as
    // written, one as a bare day and one with a time.
    QCOMPARE(got, (QStringList{"id-1", "作者", "S", "A", "2020-08-17", "2020-08-18T10:00:00", "EBook", "甲;b c",
                               "Maker", "1.2"}));
    QCOMPARE(text(title), QString("标题"));

    QCOMPARE(text(zel_document_get_title_by_index(doc, 0)), QString("标题"));
    QCOMPARE(text(zel_document_get_title_by_index(doc, 1)), QString("Second"));
    // With two documents the valid indexes are 0 and 1. An index past the end or below zero gives
    // an empty title.
    QCOMPARE(text(zel_document_get_title_by_index(doc, 2)), QString());
    QCOMPARE(text(zel_document_get_title_by_index(doc, -7)), QString());
    // The getters without an index answer for the active document, so the same call now reads the
    // second DocInfo.
    QCOMPARE(zel_set_active_document(doc, 1), zel_result(0));
    QCOMPARE(text(zel_document_get_title(doc)), QString("Second"));
    QCOMPARE(text(zel_document_get_author(doc)), QString()); // absent: empty, never null
    zel_close_document(doc);
}

void TestZelInfo::ofdDescriptionReachesItsPdf_data()
{
    QTest::addColumn<QString>("docInfo");
    QTest::addColumn<QStringList>("described"); // title, author, subject, keywords of the PDF
    // The Abstract is in the input but has no column: just these four fields are compared. The
    // keywords must arrive in the joined form the OFD getter gives, "甲;b c".
    QTest::newRow("all four") << "<ofd:Title>标题 Title</ofd:Title><ofd:Author>作者</ofd:Author>"
                                 "<ofd:Subject>S</ofd:Subject><ofd:Abstract>A</ofd:Abstract><ofd:Keywords>"
                                 "<ofd:Keyword>甲</ofd:Keyword><ofd:Keyword>b c</ofd:Keyword></ofd:Keywords>"
                              << QStringList{"标题 Title", "作者", "S", "甲;b c"};
    QTest::newRow("title only") << "<ofd:Title>Only</ofd:Title>" << QStringList{"Only", "", "", ""};
    // A DocInfo with none of the four fields must leave them empty in the PDF; the DocID must not
    // turn up as a title.
    QTest::newRow("none") << "<ofd:DocID>x</ofd:DocID>" << QStringList{"", "", "", ""};
}

void TestZelInfo::ofdDescriptionReachesItsPdf()
{
    QFETCH(QString, docInfo);
    QFETCH(QStringList, described);
    QVERIFY(MirvexTest::writeFile(path("described.ofd"), infoPackage({docInfo})));
    QCOMPARE(zel_document_convert(path("described.ofd").toUtf8().constData(), path("described.pdf").toUtf8().constData(),
                 "ofd", "pdf", 0, "*", 0),
        zel_result(0));
    zel_document_s *pdf = reopen(path("described.pdf"));
    QVERIFY(pdf);
    // The texts are copied and the document is closed before the comparison, because a failing
    // QCOMPARE leaves the function at once.
    const QStringList got = {text(zel_document_get_title(pdf)), text(zel_document_get_author(pdf)),
                             text(zel_document_get_subject(pdf)), text(zel_document_get_keywords(pdf))};
    zel_close_document(pdf);
    QCOMPARE(got, described);
}

void TestZelInfo::ofdWritesSurviveSave()
{
    // A DocInfo holding only custom data: each field written is made in
    // its place in the schema's order, before CustomDatas.
    zel_document_s *doc = open("write.ofd",
        infoPackage({"<ofd:CustomDatas><ofd:CustomData Name=\"k\">v</ofd:CustomData></ofd:CustomDatas>",
                     "<ofd:Title>Second</ofd:Title>"}));
    QVERIFY(doc);
    // A table of setter, getter and value, so that one loop can write and another can check after
    // the save. The fields are deliberately out of schema order here, while the element order
    // checked at the end follows the schema.
    const struct {
        zel_result (*write)(zel_document_s *, const char *);
        const char *(*read)(zel_document_s *);
        const char *value;
    } fields[] = {
        {zel_document_set_keywords, zel_document_get_keywords, "关键词;two words"},
        {zel_document_set_title, zel_document_get_title, "中文标题, with a comma"},
        {zel_document_set_creator_version, zel_document_get_creator_version, "2.0"},
        {zel_document_set_id, zel_document_get_id, "new-id"},
        {zel_document_set_doc_usage, zel_document_get_doc_usage, "ENewsPaper"},
        {zel_document_set_author, zel_document_get_author, "作者 & <co>"},
        {zel_document_set_abstract, zel_document_get_abstract, "摘要"},
        {zel_document_set_subject, zel_document_get_subject, "主题"},
    };
    for (const auto &f : fields) {
        // Read back at once, this shows the value in the open document; the loop after reopening
        // shows that it reached the file.
        QCOMPARE(f.write(doc, f.value), zel_result(0));
        QCOMPARE(text(f.read(doc)), QString::fromUtf8(f.value));
    }
    // Null is refused as an argument and does not clear the title, as the check after reopening
    // confirms.
    QCOMPARE(zel_document_set_title(doc, nullptr), zel_result(ZEL_ERROR_ARGUMENT));
    const QString saved = path("written.ofd");
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), zel_result(0));
    zel_close_document(doc);

    doc = reopen(saved);
    QVERIFY(doc);
    for (const auto &f : fields)
        QCOMPARE(text(f.read(doc)), QString::fromUtf8(f.value));
    QCOMPARE(text(zel_document_get_title_by_index(doc, 1)), QString("Second")); // the other DocInfo stays
    QCOMPARE(allMeta(doc), QStringList{"k=v"});
    zel_close_document(doc);
    // The getters cannot show element order, so the XML itself is examined.
    const QByteArray ofdXml = entryOf(MirvexTest::readFile(saved), "OFD.xml");
    // Just the written fields and the custom data are there. No CreationDate, ModDate or Creator
    // is added on the way.
    QCOMPARE(childNames(ofdXml, "DocInfo"), (QStringList{"DocID", "Title", "Author", "Subject", "Abstract", "DocUsage",
                                                         "Keywords", "CreatorVersion", "CustomDatas"}));
    // The keyword text is split at the semicolon: "关键词;two words" is stored as two elements. The
    // comma in the title splits nothing.
    QCOMPARE(childNames(ofdXml, "Keywords"), (QStringList{"Keyword", "Keyword"}));
}

void TestZelInfo::ofdCustomData()
{
    // There are two groups: one with three named entries and one whose single entry has no Name.
    // The second group is what remains at the end of this test.
    const QByteArray package = infoPackage(
        {"<ofd:DocID>x</ofd:DocID><ofd:CustomDatas><ofd:CustomData Name=\"a\">1</ofd:CustomData>"
         "<ofd:CustomData Name=\"b\">2</ofd:CustomData><ofd:CustomData Name=\"c\">x,y</ofd:CustomData>"
         "</ofd:CustomDatas><ofd:CustomDatas><ofd:CustomData>no name</ofd:CustomData></ofd:CustomDatas>"});
    zel_document_s *doc = open("custom.ofd", package);
    QVERIFY(doc);
    // Entries without a name are no entries.
    QCOMPARE(allMeta(doc), (QStringList{"a=1", "b=2", "c=x,y"}));
    // Three entries have indexes 0 to 2. Outside that range the call must fail and set both
    // out-parameters to null.
    QCOMPARE(metaAt(doc, 3), QStringList());
    QCOMPARE(metaAt(doc, -1), QStringList());
    QCOMPARE(metaNamed(doc, "b"), QString("2"));
    QCOMPARE(metaNamed(doc, "zz"), QString("<none>"));

    // Deleting what is not there changes nothing, not even OFD.xml's bytes.
    QCOMPARE(zel_document_del_metadata(doc, "zz"), zel_result(0));
    const QString untouched = path("untouched.ofd");
    QCOMPARE(zel_document_write_copy(doc, untouched.toUtf8().constData()), zel_result(0));
    // The comparison is with the package as built, so even a change in formatting would be
    // noticed.
    QCOMPARE(entryOf(MirvexTest::readFile(untouched), "OFD.xml"), entryOf(package, "OFD.xml"));

    // Setting an existing name replaces the value in its place, while a new name goes to the end.
    // From a=1, b=2, c=x,y these three calls make b=20, c=x,y, 新=值.
    QCOMPARE(zel_document_set_metadata(doc, "b", "20"), zel_result(0));
    QCOMPARE(zel_document_set_metadata(doc, "新", "值"), zel_result(0));
    QCOMPARE(zel_document_del_metadata(doc, "a"), zel_result(0));
    // An empty name and an index outside the list are refused, and the list below shows that
    // neither call changed anything.
    QCOMPARE(zel_document_set_metadata(doc, "", "v"), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_document_del_metadata_by_index(doc, 7), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(allMeta(doc), (QStringList{"b=20", "c=x,y", "新=值"}));
    // Since "a" is gone, index 0 is now "b". Indexes move up after a deletion.
    QCOMPARE(zel_document_del_metadata_by_index(doc, 0), zel_result(0));
    const QString saved = path("custom-saved.ofd");
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), zel_result(0));
    zel_close_document(doc);

    doc = reopen(saved);
    QVERIFY(doc);
    QCOMPARE(allMeta(doc), (QStringList{"c=x,y", "新=值"}));
    // A group left without entries goes too (the schema wants one in it);
    // the group of the nameless entry stays.
    QCOMPARE(zel_document_del_metadata(doc, "c"), zel_result(0));
    QCOMPARE(zel_document_del_metadata(doc, "新"), zel_result(0));
    QCOMPARE(zel_document_get_customdata_count(doc), 0);
    // This writes over the file the document was opened from.
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), zel_result(0));
    zel_close_document(doc);
    // The count was 0, yet one CustomDatas is still there: the nameless entry is not counted, but
    // its group is kept.
    QCOMPARE(childNames(entryOf(MirvexTest::readFile(saved), "OFD.xml"), "DocInfo"),
             (QStringList{"DocID", "CustomDatas"}));

    // A real invoice lists its entries in file order.
    const QString sample = MirvexTest::samplesDir() + "/ofdrw__999.ofd";
    // The checks above have already run by this point. Without the samples the test is reported as
    // skipped, not as failed.
    if (!QFile::exists(sample))
        QSKIP("samples not available");
    doc = reopen(sample);
    QVERIFY(doc);
    QCOMPARE(allMeta(doc).mid(0, 4),
             (QStringList{"native-producer=HuhuangSDK", "producer-version=v1.0.0518.2", "价税合计=10600.00",
                          "发票代码=050001700111"}));
    QCOMPARE(zel_document_get_customdata_count(doc), 11);
    zel_close_document(doc);
}

void TestZelInfo::ofdPermissions_data()
{
    // Answers: edit, annot, export, signature, watermark, print screen,
    // print; then the copy limit and the two validity bounds.
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QVector<int>>("allowed");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    // The answers follow the order of permissions(). A copy limit of -1 means no limit, and an
    // empty date means that the bound is not given.
    const QVector<int> all{1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("no Permissions: everything allowed") << QString() << all << -1 << "" << "";
    QTest::newRow("empty Permissions") << "<ofd:Permissions/>" << all << -1 << "" << "";
    // The values are written in different ways on purpose: "0", "false" with blanks around it and
    // capital letters must all read as false. Printing is forbidden through an attribute, the
    // others through element text.
    QTest::newRow("each forbidden")
        << "<ofd:Permissions><ofd:Edit>false</ofd:Edit><ofd:Annot>0</ofd:Annot><ofd:Export> false </ofd:Export>"
           "<ofd:Signature>FALSE</ofd:Signature><ofd:Watermark>false</ofd:Watermark>"
           "<ofd:PrintScreen>false</ofd:PrintScreen><ofd:Print Printable=\"false\"/></ofd:Permissions>"
        << QVector<int>{0, 0, 0, 0, 0, 0, 0} << -1 << "" << "";
    QTest::newRow("true and 1 allow")
        << "<ofd:Permissions><ofd:Edit>true</ofd:Edit><ofd:Annot>1</ofd:Annot></ofd:Permissions>" << all << -1
        << "" << "";
    QTest::newRow("print three copies")
        << "<ofd:Permissions><ofd:Print Printable=\"true\" Copies=\"3\"/></ofd:Permissions>" << all << 3 << ""
        << "";
    // A copy limit that cannot be read counts as none, and a Print element without Printable still
    // allows printing.
    QTest::newRow("copies that are no number")
        << "<ofd:Permissions><ofd:Print Copies=\"many\"/></ofd:Permissions>" << all << -1 << "" << "";
    // The bounds are answered as written, so one keeps its time and the other stays a bare day.
    QTest::newRow("validity period")
        << "<ofd:Permissions><ofd:ValidPeriod StartDate=\"2024-01-01T00:00:00\" EndDate=\"2025-12-31\"/>"
           "</ofd:Permissions>"
        << all << -1 << "2024-01-01T00:00:00" << "2025-12-31";
    QTest::newRow("start only") << "<ofd:Permissions><ofd:ValidPeriod StartDate=\"2024-01-01\"/></ofd:Permissions>"
                                << all << -1 << "2024-01-01" << "";
}

void TestZelInfo::ofdPermissions()
{
    QFETCH(QString, xml);
    QFETCH(QVector<int>, allowed);
    QFETCH(int, copies);
    QFETCH(QString, start);
    QFETCH(QString, end);
    // The list holds one empty string and so makes one document with an empty DocInfo; the
    // permissions go into its Document.xml.
    zel_document_s *doc = open("perms.ofd", infoPackage({QString()}, xml));
    QVERIFY(doc);
    QCOMPARE(permissions(doc), allowed);
    QCOMPARE(zel_document_perms_get_print_count(doc), copies);
    char buffer[30];
    // Filled with a letter, the buffer has no zero byte of its own, so the text ends correctly
    // only if the call writes the terminator.
    memset(buffer, 'x', sizeof buffer);
    // The call answers 1 when the bound is there and 0 when it is not. The buffer is looked at in
    // the first case only.
    QCOMPARE(zel_document_perms_get_start_validperiod(doc, buffer, 30), start.isEmpty() ? 0 : 1);
    QCOMPARE(start.isEmpty() ? QString() : QString(buffer), start);
    QCOMPARE(zel_document_perms_get_end_validperiod(doc, buffer, 30), end.isEmpty() ? 0 : 1);
    QCOMPARE(end.isEmpty() ? QString() : QString(buffer), end);
    if (!start.isEmpty()) {
        // A small buffer gets the start of the text, terminated.
        char small[5];
        // Five bytes hold four characters and the terminator, so "2024-01-01" comes back as
        // "2024". The call still answers 1 for a shortened text.
        QCOMPARE(zel_document_perms_get_start_validperiod(doc, small, 5), 1);
        QCOMPARE(QString(small), start.left(4));
    }
    zel_close_document(doc);
}

void TestZelInfo::ofdPermissionWrites()
{
    // The document starts with preferences but no Permissions element, so the first write has to
    // create one in front of VPreferences.
    zel_document_s *doc = open("perms-write.ofd",
        infoPackage({QString()}, QString(), "<ofd:VPreferences><ofd:PageMode>UseOutlines</ofd:PageMode></ofd:VPreferences>"));
    QVERIFY(doc);
    QCOMPARE(zel_document_perms_set_edit(doc, 0), zel_result(0));
    QCOMPARE(zel_document_perms_set_printscreen(doc, 0), zel_result(0));
    // Forbidden and then allowed again: the permission reads as allowed, and its element stays in
    // the file, as the list of children at the end shows.
    QCOMPARE(zel_document_perms_set_signature(doc, 0), zel_result(0));
    QCOMPARE(zel_document_perms_set_signature(doc, 1), zel_result(0));
    // The copy limit is stored even though printing is forbidden; the two are read separately
    // below.
    QCOMPARE(zel_document_perms_set_print(doc, 0, 5), zel_result(0));
    // Edit, print screen and print are now 0. The four that are not forbidden, among them the
    // restored signature, answer 1.
    QCOMPARE(permissions(doc), (QVector<int>{0, 1, 1, 1, 1, 0, 0}));
    const QString saved = path("perms-written.ofd");
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), zel_result(0));
    zel_close_document(doc);

    doc = reopen(saved);
    QVERIFY(doc);
    QCOMPARE(permissions(doc), (QVector<int>{0, 1, 1, 1, 1, 0, 0}));
    QCOMPARE(zel_document_perms_get_print_count(doc), 5);
    // 2 is the answer for UseOutlines, as in the PDF table further down.
    QCOMPARE(zel_document_vperferences_get_pagemode(doc), 2); // the preferences stay
    // No limit is the format's default: the limit goes.
    QCOMPARE(zel_document_perms_set_print(doc, 1, -1), zel_result(0));
    QCOMPARE(zel_document_perms_get_print_count(doc), -1);
    QCOMPARE(zel_document_perms_get_print(doc), 1);
    zel_close_document(doc);
    // The copy was written before the limit was taken away, and no save followed, so this file is
    // the one with the limit of 5.
    const QByteArray document = entryOf(MirvexTest::readFile(saved), "Doc_0/Document.xml");
    QCOMPARE(childNames(document, "Document"), (QStringList{"CommonData", "Pages", "Permissions", "VPreferences"}));
    // Print screen was written before signature, but the file has them in schema order.
    // Permissions that were never set get no element.
    QCOMPARE(childNames(document, "Permissions"), (QStringList{"Edit", "Signature", "PrintScreen", "Print"}));
}

// The invoice's seal does not cover OFD.xml: a new title changes that file
// only, and the seal verifies as before.
void TestZelInfo::sampleTitleKeepsOtherEntries()
{
    const QString sample = MirvexTest::samplesDir() + "/ofdrw__999.ofd";
    if (!QFile::exists(sample))
        QSKIP("samples not available");
    zel_document_s *doc = reopen(sample);
    QVERIFY(doc);
    // The verdict on the untouched file is kept and compared later. The test asks for the same
    // result, whatever that is, rather than for a particular one.
    const zel_result verified = zel_verify(doc, nullptr, zel_get_sign_list(doc), 0);
    QCOMPARE(zel_document_set_title(doc, "电子发票"), zel_result(0));
    const QString saved = path("invoice.ofd");
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), zel_result(0));
    zel_close_document(doc);

    const QList<StoredEntry> before = storedEntries(MirvexTest::readFile(sample));
    const QList<StoredEntry> after = storedEntries(MirvexTest::readFile(saved));
    // Entries are compared by position, so the copy must keep their number and their order as well
    // as their content.
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(after.at(i).name, before.at(i).name);
        if (before.at(i).name == "OFD.xml")
            continue;
        // The data is compared as it is stored in the package, together with its checksum. The
        // entry's name is the message, so a failure tells which file changed.
        QVERIFY2(after.at(i).data == before.at(i).data && after.at(i).crc == before.at(i).crc,
                 before.at(i).name.constData());
    }
    doc = reopen(saved);
    QVERIFY(doc);
    QCOMPARE(text(zel_document_get_title(doc)), QString("电子发票"));
    // The ID is in the same OFD.xml as the title and must come through the rewrite unchanged.
    QCOMPARE(text(zel_document_get_id(doc)), QString("050001700111_12235358"));
    QCOMPARE(zel_verify(doc, nullptr, zel_get_sign_list(doc), 0), verified);
    zel_close_document(doc);
}

void TestZelInfo::pdfInformation()
{
    // The title is in UTF-16 and the other texts are plain literals. DocUsage is a name object
    // instead of a string, and the two halves of /ID differ so that the test can tell which one is
    // answered.
    zel_document_s *doc = open("info.pdf",
        infoPdf("/Title " + utf16("中文标题") + " /Author (Ann) /Subject (S) /Keywords (k1, k2) /Creator (Writer)"
                " /Producer (Maker 1.0) /CreationDate (D:20240102150405+08'00') /ModDate (D:20240103)"
                " /Abstract (Abs) /DocUsage /EBook /Company (ACME) /Dept (R&D) /Trapped /False",
                "/ID [<0a1B2c3D> <ffff>]"));
    QVERIFY(doc);
    const QStringList got = {text(zel_document_get_title(doc)),     text(zel_document_get_author(doc)),
                             text(zel_document_get_subject(doc)),   text(zel_document_get_keywords(doc)),
                             text(zel_document_get_creator(doc)),   text(zel_document_get_creator_version(doc)),
                             text(zel_document_get_creation_date(doc)), text(zel_document_get_mod_date(doc)),
                             text(zel_document_get_abstract(doc)),  text(zel_document_get_doc_usage(doc)),
                             text(zel_document_get_id(doc))};
    // Producer is answered as the creator version, the dates are turned into ISO form, and the ID
    // is the first /ID string in lower-case hex: 0a1B2c3D becomes 0a1b2c3d.
    QCOMPARE(got, (QStringList{"中文标题", "Ann", "S", "k1, k2", "Writer", "Maker 1.0", "2024-01-02T15:04:05+08:00",
                               "2024-01-03", "Abs", "EBook", "0a1b2c3d"}));
    QCOMPARE(text(zel_document_get_title_by_index(doc, 0)), QString("中文标题"));
    QCOMPARE(text(zel_document_get_title_by_index(doc, 1)), QString());
    // Every other Info key is a custom entry; document information is not.
    QCOMPARE(allMeta(doc), (QStringList{"Company=ACME", "Dept=R&D"}));
    QCOMPARE(metaNamed(doc, "Dept"), QString("R&D"));
    // The lookup by name follows the same division: a document information key is not found as
    // custom data even though it is in the Info dictionary.
    QCOMPARE(metaNamed(doc, "Title"), QString("<none>"));
    zel_close_document(doc);

    // Without Info and /ID everything is empty.
    doc = open("bare.pdf", onePagePdf());
    QVERIFY(doc);
    QCOMPARE(text(zel_document_get_title(doc)), QString());
    QCOMPARE(text(zel_document_get_id(doc)), QString());
    QCOMPARE(zel_document_get_customdata_count(doc), 0);
    QCOMPARE(metaAt(doc, 0), QStringList());
    zel_close_document(doc);
}

void TestZelInfo::pdfDates_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("iso");
    // The rows show that precision is kept: a bare day or year gets no invented time, and a date
    // without a zone gets none. Text that is no date is handed back unchanged.
    QTest::newRow("with zone") << QByteArray("D:20240102150405+08'00'") << "2024-01-02T15:04:05+08:00";
    QTest::newRow("zone without apostrophes") << QByteArray("D:20240102150405-0530") << "2024-01-02T15:04:05-05:30";
    QTest::newRow("UTC") << QByteArray("D:20240102150405Z") << "2024-01-02T15:04:05Z";
    QTest::newRow("no zone") << QByteArray("D:20240102150405") << "2024-01-02T15:04:05";
    // An hour needs minutes in ISO form, so 15 becomes 15:00 and the zone +01 becomes +01:00.
    // Seconds are not added.
    QTest::newRow("hours only") << QByteArray("D:2024010215+01") << "2024-01-02T15:00+01:00";
    QTest::newRow("day") << QByteArray("D:20240102") << "2024-01-02";
    QTest::newRow("year") << QByteArray("D:2024") << "2024";
    QTest::newRow("without D:") << QByteArray("20240102153000") << "2024-01-02T15:30:00";
    QTest::newRow("no date at all") << QByteArray("last Tuesday") << "last Tuesday";
}

void TestZelInfo::pdfDates()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, iso);
    zel_document_s *doc = open("date.pdf", infoPdf("/CreationDate (" + stored + ")"));
    QVERIFY(doc);
    QCOMPARE(text(zel_document_get_creation_date(doc)), iso);
    zel_close_document(doc);
}

void TestZelInfo::pdfWrites()
{
    // One PDF with an Info dictionary, one without: writes make it.
    const QList<QByteArray> files = {infoPdf("/Company (ACME) /Dept (R&D) /Title (Old)", "/ID [<01> <01>]"),
                                     onePagePdf()};
    for (const QByteArray &bytes : files) {
        zel_document_s *doc = open("write.pdf", bytes);
        QVERIFY(doc);
        QCOMPARE(zel_document_set_title(doc, "新标题"), zel_result(0));
        QCOMPARE(zel_document_set_author(doc, "作者"), zel_result(0));
        QCOMPARE(zel_document_set_abstract(doc, "Abs"), zel_result(0));
        QCOMPARE(zel_document_set_doc_usage(doc, "EBook"), zel_result(0));
        QCOMPARE(zel_document_set_creator_version(doc, "Mirvex 1"), zel_result(0));
        QCOMPARE(zel_document_set_metadata(doc, "Dept", "Sales"), zel_result(0));
        QCOMPARE(zel_document_set_metadata(doc, "地区", "华东"), zel_result(0));
        // In the second file there is no Company to delete, and the call succeeds there too.
        QCOMPARE(zel_document_del_metadata(doc, "Company"), zel_result(0));
        // What a PDF cannot take is refused, not silently dropped.
        QCOMPARE(zel_document_set_id(doc, "x"), zel_result(ZEL_ERROR_UNSUPPORTED));
        // A PDF's permissions are part of its encryption, so these setters answer that it is
        // unsupported. The check after reopening shows edit still allowed.
        QCOMPARE(zel_document_perms_set_edit(doc, 0), zel_result(ZEL_ERROR_UNSUPPORTED));
        QCOMPARE(zel_document_perms_set_print(doc, 0, 1), zel_result(ZEL_ERROR_UNSUPPORTED));
        // Keys of the document information are closed to the custom data calls. They are refused
        // as a wrong argument, not as something a PDF cannot hold.
        QCOMPARE(zel_document_set_metadata(doc, "Title", "x"), zel_result(ZEL_ERROR_ARGUMENT));
        QCOMPARE(zel_document_del_metadata(doc, "Author"), zel_result(ZEL_ERROR_ARGUMENT));
        QCOMPARE(zel_add_font_res(doc, "f.ttf", "abcd", 4), 0);
        const QString saved = path("written.pdf");
        QCOMPARE(zel_saveas_document(doc, saved.toUtf8().constData()), zel_result(0));
        zel_close_document(doc);

        doc = reopen(saved);
        QVERIFY(doc);
        QCOMPARE(text(zel_document_get_title(doc)), QString("新标题"));
        QCOMPARE(text(zel_document_get_author(doc)), QString("作者"));
        QCOMPARE(text(zel_document_get_abstract(doc)), QString("Abs"));
        QCOMPARE(text(zel_document_get_doc_usage(doc)), QString("EBook"));
        QCOMPARE(text(zel_document_get_creator_version(doc)), QString("Mirvex 1"));
        QCOMPARE(metaNamed(doc, "Dept"), QString("Sales"));
        QCOMPARE(metaNamed(doc, "地区"), QString("华东"));
        QCOMPARE(metaNamed(doc, "Company"), QString("<none>"));
        QCOMPARE(zel_document_perms_get_edit(doc), 1);
        zel_close_document(doc);
    }
}

void TestZelInfo::pdfPermissions_data()
{
    // Answers: edit, annot, export, signature, watermark, print screen, print.
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QVector<int>>("allowed");
    QTest::newRow("not encrypted") << onePagePdf() << QVector<int>{1, 1, 1, 1, 1, 1, 1};
    // In -4 the two lowest bits are clear and the rest are set. Each later row clears one more
    // bit: -4 & ~8 is -12.
    QTest::newRow("everything allowed") << encryptedPdf(-4) << QVector<int>{1, 1, 1, 1, 1, 1, 1};
    // One bit can answer for two permissions. The modifying bit governs edit and watermark, and
    // the copying bit in the next row governs export and print screen.
    QTest::newRow("no modifying") << encryptedPdf(-4 & ~8) << QVector<int>{0, 1, 1, 1, 0, 1, 1};
    QTest::newRow("no copying") << encryptedPdf(-4 & ~16) << QVector<int>{1, 1, 0, 1, 1, 0, 1};
    // Annotating and signing are answered from separate bits: clearing 32 forbids annotations
    // alone, and clearing 256 in the next row forbids signing alone.
    QTest::newRow("no annotating") << encryptedPdf(-4 & ~32) << QVector<int>{1, 0, 1, 1, 1, 1, 1};
    QTest::newRow("no form filling") << encryptedPdf(-4 & ~256) << QVector<int>{1, 1, 1, 0, 1, 1, 1};
    QTest::newRow("no printing") << encryptedPdf(-4 & ~4) << QVector<int>{1, 1, 1, 1, 1, 1, 0};
}

void TestZelInfo::pdfPermissions()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QVector<int>, allowed);
    zel_document_s *doc = open("perms.pdf", pdf);
    QVERIFY(doc);
    QCOMPARE(permissions(doc), allowed);
    // A PDF states neither a copy limit nor a validity period, so the answers are those of an OFD
    // without them: -1 and 0.
    QCOMPARE(zel_document_perms_get_print_count(doc), -1);
    char buffer[30];
    QCOMPARE(zel_document_perms_get_start_validperiod(doc, buffer, 30), 0);
    zel_close_document(doc);
}

void TestZelInfo::pdfViewPreferences_data()
{
    // Answers: page mode, page layout, tab display, the three hide flags,
    // zoom mode; then the zoom.
    QTest::addColumn<QByteArray>("catalog");
    QTest::addColumn<QList<QByteArray>>("more");
    QTest::addColumn<QVector<int>>("answers");
    QTest::addColumn<float>("zoom");
    const QList<QByteArray> none;
    // Without an entry in the catalogue the layout is 1, one column, and the other answers are 0.
    QTest::newRow("none given: one column") << QByteArray() << none << QVector<int>{0, 1, 0, 0, 0, 0, 0} << 0.0f;
    QTest::newRow("outline, two columns right")
        << QByteArray("/PageMode /UseOutlines /PageLayout /TwoColumnRight") << none
        << QVector<int>{2, 5, 0, 0, 0, 0, 0} << 0.0f;
    // DisplayDocTitle sets the tab display answer, the third one. The layout 0 is the single page,
    // which differs from the default of 1.
    QTest::newRow("full screen, single page, every viewer preference")
        << QByteArray("/PageMode /FullScreen /PageLayout /SinglePage /ViewerPreferences << /HideToolbar true "
                      "/HideMenubar true /HideWindowUI true /DisplayDocTitle true >>")
        << none << QVector<int>{1, 0, 1, 1, 1, 1, 0} << 0.0f;
    QTest::newRow("thumbnails, two pages left") << QByteArray("/PageMode /UseThumbs /PageLayout /TwoPageLeft")
                                                << none << QVector<int>{3, 2, 0, 0, 0, 0, 0} << 0.0f;
    QTest::newRow("layers, two columns left") << QByteArray("/PageMode /UseOC /PageLayout /TwoColumnLeft") << none
                                              << QVector<int>{5, 3, 0, 0, 0, 0, 0} << 0.0f;
    QTest::newRow("attachments, two pages right")
        << QByteArray("/PageMode /UseAttachments /PageLayout /TwoPageRight") << none
        << QVector<int>{6, 4, 0, 0, 0, 0, 0} << 0.0f;
    // A name that is not known and a string where a name belongs both give the default answers.
    QTest::newRow("unknown names") << QByteArray("/PageMode /Sideways /PageLayout (OneColumn)") << none
                                   << QVector<int>{0, 1, 0, 0, 0, 0, 0} << 0.0f;
    // The fitting destinations answer through the zoom mode: Fit is 3, FitH is 2 and FitV is 1.
    // The zoom itself stays 0.
    QTest::newRow("open at Fit") << QByteArray("/OpenAction [3 0 R /Fit]") << none
                                 << QVector<int>{0, 1, 0, 0, 0, 0, 3} << 0.0f;
    QTest::newRow("open at FitH") << QByteArray("/OpenAction [3 0 R /FitH 800]") << none
                                  << QVector<int>{0, 1, 0, 0, 0, 0, 2} << 0.0f;
    QTest::newRow("GoTo FitV") << QByteArray("/OpenAction << /S /GoTo /D [3 0 R /FitV 0] >>") << none
                               << QVector<int>{0, 1, 0, 0, 0, 0, 1} << 0.0f;
    // An XYZ destination is the other way round: the factor goes into the zoom and the mode stays
    // 0. A factor of 0 in the next row means that the zoom is kept, so both are 0.
    QTest::newRow("XYZ at 150 %") << QByteArray("/OpenAction [3 0 R /XYZ 0 800 1.5]") << none
                                  << QVector<int>{0, 1, 0, 0, 0, 0, 0} << 1.5f;
    QTest::newRow("XYZ keeping the zoom") << QByteArray("/OpenAction [3 0 R /XYZ null null 0]") << none
                                          << QVector<int>{0, 1, 0, 0, 0, 0, 0} << 0.0f;
    // The action gives a name, which has to be looked up in the name tree in object 4, the first
    // extra object. The destination found there is FitH, hence mode 2.
    QTest::newRow("named destination")
        << QByteArray("/OpenAction (start) /Names << /Dests 4 0 R >>")
        << QList<QByteArray>{"<< /Names [(start) [3 0 R /FitH 0]] >>"} << QVector<int>{0, 1, 0, 0, 0, 0, 2} << 0.0f;
    QTest::newRow("a web link opens nothing") << QByteArray("/OpenAction << /S /URI /URI (http://example.com) >>")
                                              << none << QVector<int>{0, 1, 0, 0, 0, 0, 0} << 0.0f;
}

void TestZelInfo::pdfViewPreferences()
{
    QFETCH(QByteArray, catalog);
    QFETCH(QList<QByteArray>, more);
    QFETCH(QVector<int>, answers);
    QFETCH(float, zoom);
    zel_document_s *doc = open("prefs.pdf", onePagePdf(catalog, more));
    QVERIFY(doc);
    const QVector<int> got{zel_document_vperferences_get_pagemode(doc),   zel_document_vperferences_get_pagelayout(doc),
                           zel_document_vperferences_get_tabdisplay(doc), zel_document_vperferences_get_hidetoolbar(doc),
                           zel_document_vperferences_get_hidemenubar(doc), zel_document_vperferences_get_hidewindow(doc),
                           zel_document_vperferences_get_zoommode(doc)};
    QCOMPARE(got, answers);
    QCOMPARE(zel_document_vperferences_get_zoom(doc), zoom);
    zel_close_document(doc);
}

// What a PDF's catalogue names is stated; what it leaves out is not, even
// where the answer is the same.
void TestZelInfo::pdfStatedPreferences_data()
{
    QTest::addColumn<QByteArray>("catalog");
    QTest::addColumn<int>("stated");
    QTest::newRow("nothing stated") << QByteArray() << 0;
    // OneColumn is also the answer when nothing is given, so the getter alone could not tell this
    // row from the first one.
    QTest::newRow("page layout") << QByteArray("/PageLayout /OneColumn") << int(ZEL_VPREF_PAGELAYOUT);
    // The result is a set of flags, one for each stated preference. UseNone counts as stated
    // although it equals the default.
    QTest::newRow("page mode and a fitting open action")
        << QByteArray("/PageMode /UseNone /OpenAction [3 0 R /Fit]") << int(ZEL_VPREF_PAGEMODE | ZEL_VPREF_ZOOMMODE);
    // An unknown name does not count as stated, and a zoom factor does not set the zoom mode flag.
    QTest::newRow("unknown layout, zoom by factor")
        << QByteArray("/PageLayout /Sideways /OpenAction [3 0 R /XYZ 0 800 1.5]") << 0;
}

void TestZelInfo::pdfStatedPreferences()
{
    QFETCH(QByteArray, catalog);
    QFETCH(int, stated);
    zel_document_s *doc = open("stated.pdf", onePagePdf(catalog, {}));
    QVERIFY(doc);
    const int got = zel_document_vperferences_get_stated(doc);
    zel_close_document(doc);
    QCOMPARE(got, stated);
}

// What a signature signs is the file's bytes: a signed PDF is saved as
// those bytes followed by an update.
void TestZelInfo::signedPdfSavedIncrementally()
{
    // No signature is verified in this test. What counts is that the field in object 4 has a
    // value, the reference to object 5 where this dictionary ends up.
    const QByteArray sigValue = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                                "/ByteRange [0 10 20 10] /Contents <0000> >>";
    const QByteArray signedPdf = MirvexTest::assemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
         "<< /FT /Sig /T (Signature1) /V 5 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R >>",
         sigValue});
    const QString file = path("signed.pdf");
    QVERIFY(MirvexTest::writeFile(file, signedPdf));
    zel_document_s *doc = reopen(file);
    QVERIFY(doc);
    // Saved without a change, it keeps its bytes exactly.
    QCOMPARE(zel_save_document(doc), zel_result(0));
    // Without a change not even an empty update may be added.
    QCOMPARE(MirvexTest::readFile(file), signedPdf);

    QCOMPARE(zel_document_set_title(doc, "签过的文件"), zel_result(0));
    QCOMPARE(zel_save_document(doc), zel_result(0));
    const QByteArray once = MirvexTest::readFile(file);
    QVERIFY(once.size() > signedPdf.size());
    // The file must have grown and still begin with the original bytes, which together mean that
    // the update was appended.
    QVERIFY(once.startsWith(signedPdf));
    // Saved again after another change: still the original bytes first.
    QCOMPARE(zel_document_set_metadata(doc, "Reviewed", "yes"), zel_result(0));
    QCOMPARE(zel_save_document(doc), zel_result(0));
    QVERIFY(MirvexTest::readFile(file).startsWith(signedPdf));
    zel_close_document(doc);

    doc = reopen(file);
    QVERIFY(doc);
    // The title comes from the first update and the custom entry from the second, so both must be
    // reachable after reopening.
    QCOMPARE(text(zel_document_get_title(doc)), QString("签过的文件"));
    QCOMPARE(metaNamed(doc, "Reviewed"), QString("yes"));
    QCOMPARE(zel_count_pages(doc), 1);
    zel_close_document(doc);

    // A PDF whose signature field has no value is written anew.
    QByteArray unsignedPdf = signedPdf;
    // The nine characters are replaced by nine blanks, which keeps the length and with it the
    // offsets in the cross-reference table. SigFlags and the signature object stay in the file, so
    // the field's value alone makes the difference.
    unsignedPdf.replace("/V 5 0 R ", "         ");
    const QString plain = path("unsigned.pdf");
    QVERIFY(MirvexTest::writeFile(plain, unsignedPdf));
    doc = reopen(plain);
    QVERIFY(doc);
    QCOMPARE(zel_document_set_title(doc, "T"), zel_result(0));
    QCOMPARE(zel_save_document(doc), zel_result(0));
    zel_close_document(doc);
    // The title check below shows that the change was saved, so a file that no longer begins with
    // the old bytes has been rewritten and not appended to.
    QVERIFY(!MirvexTest::readFile(plain).startsWith(unsignedPdf));
    doc = reopen(plain);
    QVERIFY(doc);
    QCOMPARE(text(zel_document_get_title(doc)), QString("T"));
    zel_close_document(doc);
}

// The main function creates no GUI application, so the tests run without a display. The moc file
// is included because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestZelInfo)
#include "tst_zelinfo.moc"
