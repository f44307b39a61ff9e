// Attachments and the template form store of OFD documents through the
// engine interface: what the list reports, reading and streaming files
// out of hostile packages, adding, replacing and deleting, and what a save
// keeps.
#include "ofdtestpackage.h"
#include "specialfiles.h"
#include "zeltestpdf.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using OfdTest::StoredEntry;

namespace {

// Owns one open document for the length of a scope, so a test that returns early from a failed
// QVERIFY or QCOMPARE still closes it. Keep it a single named local: a copy would hold the same
// pointer and close the document a second time.
struct DocCloser
{
    // Stays null when openDoc fails. A test that closes the document by hand has to set this back
    // to null.
    zel_document_s *doc = nullptr;
    ~DocCloser() { zel_close_document(doc); }
};

// Gives null when the engine refuses the file, otherwise a document the caller must close,
// normally by putting it straight into a DocCloser. The path goes through QFile::encodeName
// because the engine takes file system bytes, not a QString.
zel_document_s *openDoc(const QString &path)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(QFile::encodeName(path).constData(), &doc, 0) != 0)
        return nullptr;
    zel_set_show_params(doc, 1.0f, 0.0f);
    return doc;
}

// Takes over a string the engine allocated: copies it as UTF-8 and frees it with zel_free. A null
// pointer becomes a null QString. QCOMPARE treats null and empty strings as equal, so a test that
// cares about the difference has to ask isNull().
QString take(char *raw)
{
    if (!raw)
        return QString();
    const QString s = QString::fromUtf8(raw);
    zel_free(raw);
    return s;
}

// One attachment's texts as the engine reports them.
struct Row
{
    QString name, format, created, modified, size;
    // Neither 0 nor 1, so a row left at its defaults because no attachment was found cannot match
    // an expected visibility.
    int visible = -1;
};

// Fetches a handle, reads each text through take() so that nothing leaks, and drops the handle
// again. An index without an attachment gives a default Row rather than a failure, so the caller's
// comparisons are what catch it.
Row rowOf(zel_document_s *doc, int index)
{
    Row r;
    zel_attachment_s *att = zel_get_attachment(doc, index);
    if (!att)
        return r;
    r.name = take(zel_attachment_get_name(doc, att));
    r.format = take(zel_attachment_get_format(doc, att));
    r.created = take(zel_attachment_get_create_date(doc, att));
    r.modified = take(zel_attachment_get_modify_date(doc, att));
    r.size = take(zel_attachment_size(doc, att));
    r.visible = zel_attachment_get_visible(doc, att);
    zel_drop_attachment(doc, att);
    return r;
}

// The bytes streamed out of attachment `index`, or a null array when the
// engine refuses (then *written says how much it had written).
QByteArray streamed(zel_document_s *doc, int index, int64_t *written = nullptr, int *rc = nullptr)
{
    // Without a handle, *written and *rc keep the values the caller gave them; a caller that
    // checks rc should therefore start it at a value its check would reject.
    zel_attachment_s *att = zel_get_attachment(doc, index);
    if (!att)
        return QByteArray();
    QTemporaryFile out;
    out.open();
    // Starts at -1 so that a count the engine never set differs from a true zero.
    int64_t n = -1;
    const int result = zel_attachment_write_fd(doc, att, out.handle(), &n);
    zel_drop_attachment(doc, att);
    if (written)
        *written = n;
    if (rc)
        *rc = result;
    if (result != 0)
        return QByteArray();
    // The engine wrote through the raw descriptor and left its offset at the end, so the file is
    // rewound before it is read back.
    out.seek(0);
    return out.readAll();
}

// The counterpart of streamed() for the call that returns the whole file in memory. The engine
// allocates the buffer and the caller frees it, so the bytes are copied into the QByteArray before
// zel_free. A refusal gives a null array and leaves its code in *rc.
QByteArray dataOf(zel_document_s *doc, int index, int *rc = nullptr)
{
    zel_attachment_s *att = zel_get_attachment(doc, index);
    if (!att)
        return QByteArray();
    unsigned char *data = nullptr;
    int64_t len = 0;
    const int result = zel_attachment_get_data(doc, att, &data, &len);
    zel_drop_attachment(doc, att);
    if (rc)
        *rc = result;
    if (result != 0)
        return QByteArray();
    QByteArray bytes(reinterpret_cast<const char *>(data), int(len));
    zel_free(data);
    return bytes;
}

// Wraps ready-made record elements in a list root with the namespace declaration. The records go
// in unescaped, so callers must pass valid XML. Both values are filled in by one arg() call, which
// does not look for place markers inside the inserted text.
QString attachmentXml(const QString &records)
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Attachments %1>%2</ofd:Attachments>")
        .arg(OfdTest::ns(), records);
}

// A one-page package whose Document.xml names Attachs/Attachments.xml.
MirvexTest::Zip withAttachments(const QString &records)
{
    MirvexTest::Zip zip;
    zip.add("OFD.xml", OfdTest::ofdXml());
    QByteArray document = OfdTest::documentXml("0 0 100 100", 1);
    // The element goes in just before the closing tag. Its path is relative to Document.xml, so it
    // names the entry Doc_0/Attachs/Attachments.xml added below, and a plain FileLoc in a record
    // then counts from Doc_0/Attachs.
    document.replace("</ofd:Document>", "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments></ofd:Document>");
    zip.add("Doc_0/Document.xml", document);
    zip.add("Doc_0/DocumentRes.xml", OfdTest::resXml(QString()));
    zip.add("Doc_0/Pages/Page_0/Content.xml", OfdTest::pageXml(QString()));
    zip.add("Doc_0/Attachs/Attachments.xml", attachmentXml(records).toUtf8());
    return zip;
}

// Indexes a package by entry name. The map sorts its keys, so comparing two key lists ignores the
// order of entries in the package, and of two entries with one name only the later is kept.
QMap<QByteArray, StoredEntry> entriesByName(const QString &path)
{
    QMap<QByteArray, StoredEntry> map;
    for (const StoredEntry &e : OfdTest::storedEntries(MirvexTest::readFile(path)))
        map.insert(e.name, e);
    return map;
}

// The bytes of a package entry, read back from the file.
QByteArray entryOf(const QString &path, const QByteArray &name)
{
    // A name that is not in the package reaches entryBytes as a default StoredEntry, not as an
    // error. Tests that need to know whether an entry exists ask entriesByName(...).contains()
    // instead.
    return OfdTest::entryBytes(entriesByName(path).value(name));
}

// A file of `size` bytes that reads as zeros, made without writing them.
bool sparseFile(const QString &path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

// Makes repeatable test bytes in which a shifted or repeated block shows up. The i * 7 term alone
// would repeat every 256 bytes; i >> 8 moves each further block on by one. With seed 3, byte 0 is
// 3, byte 1 is 10, and byte 256 is 3 + 1792 + 1, which is 4 after wrapping.
QByteArray pattern(int size, char seed)
{
    QByteArray b(size, 0);
    for (int i = 0; i < size; i++)
        b[i] = char(seed + i * 7 + (i >> 8));
    return b;
}

// A template made from a one-page document by the converter.
QString makeTemplate(const QTemporaryDir &dir)
{
    // The converter reads one file and writes another, so the plain document and the template get
    // separate names in the caller's folder. An empty result means that either the write or the
    // conversion failed.
    const QString plain = dir.filePath("plain.ofd");
    const QString marked = dir.filePath("template.ofd");
    if (!MirvexTest::writeFile(plain, OfdTest::onePage(QString()).bytes()))
        return QString();
    return zel_conver_to_ofd(QFile::encodeName(plain).constData(), QFile::encodeName(marked).constData()) == 0
        ? marked
        : QString();
}

// Collects the texts of a form page in index order. Each text is allocated for the caller, so
// take() frees it; text is reset to null on every turn so that a refused index adds a null string
// instead of freeing the previous pointer again.
QStringList fieldsOf(void *form)
{
    QStringList out;
    for (int i = 0; i < zel_get_fields_count(form); i++) {
        char *text = nullptr;
        zel_get_field_string(form, i, &text);
        out << take(text);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in order and calls a slot once per row of its _data partner.
// Tests build their own packages in a QTemporaryDir, which is declared before the DocCloser:
// destructors run in reverse, so the document is closed before its folder is deleted.
class TestZelAttachments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Dates of additions are local time: fix the zone.
        qputenv("TZ", "Asia/Shanghai");
        // The C library may already have read a time zone; tzset makes it read TZ again, so this
        // has to follow qputenv.
        tzset();
        zel_library_init(1, 0);
    }

    // Pairs with zel_library_init and runs once after the last test, when the DocClosers of all
    // tests have already closed their documents.
    void cleanupTestCase() { zel_library_release(); }

    // Expected texts for real packages, one row per file. The size column is in whole units of
    // 1024 bytes, and the third row has no format, which the null QString stands for.
    void samples_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("visible");
        QTest::newRow("hidden invoice") << "ofdrw__999.ofd" << "original_invoice" << "xml"
                                        << "2020-08-17 19:13:09" << "40" << 0;
        QTest::newRow("xbrl data") << "ofdrw__SignScaleError.ofd" << "data" << "xbrl"
                                   << "2022-10-31 14:16:35" << "4" << 1;
        QTest::newRow("root-relative FileLoc") << "ofdrw__AddAttachment.ofd" << "Gao" << QString()
                                               << "2020-05-20" << "36" << 1;
    }
    void samples()
    {
        QFETCH(QString, file);
        const QString path = MirvexTest::samplesDir() + "/" + file;
        // The sample packages are optional: a missing file skips this row and does not fail the
        // run.
        if (!QFile::exists(path))
            QSKIP("samples folder not available");
        DocCloser d{openDoc(path)};
        QVERIFY(d.doc);
        // Checked before rowOf so that a wrong count shows as such and not as a row of empty
        // texts.
        QCOMPARE(zel_count_attachment(d.doc), 1);
        const Row r = rowOf(d.doc, 0);
        QTEST(r.name, "name");
        QTEST(r.format, "format");
        QTEST(r.created, "created");
        QTEST(r.size, "size");
        QTEST(r.visible, "visible");
    }

    void sampleBytesStreamAndRead()
    {
        const QString path = MirvexTest::samplesDir() + "/ofdrw__AddAttachment.ofd";
        if (!QFile::exists(path))
            QSKIP("samples folder not available");
        // The expected bytes come from the test's own package reader, not from the engine, so both
        // engine reads are held against an independent source.
        const QByteArray jpeg = entryOf(path, "Doc_0/Res/eg_tulip.jpg");
        // FF D8 opens every JPEG. Without this check a missing entry and a refused read could both
        // be empty and compare as equal.
        QVERIFY(jpeg.startsWith("\xff\xd8"));
        DocCloser d{openDoc(path)};
        QCOMPARE(dataOf(d.doc, 0), jpeg);
        int64_t written = 0;
        QCOMPARE(streamed(d.doc, 0, &written), jpeg);
        QCOMPARE(written, int64_t(jpeg.size()));
    }

    // Each row varies one record attribute or the file length. The reported size is the real
    // length in whole units of 1024 bytes: 1023 bytes give no text, 1024 give "1", and 41256 give
    // "40" (40.29 rounded down) although the record claims 30.9297.
    void recordsAsReported_data()
    {
        QTest::addColumn<QString>("attrs");
        QTest::addColumn<QString>("fileLoc");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("created");
        QTest::addColumn<int>("visible");
        QTest::newRow("empty file") << "Name=\"a\" Visible=\"true\"" << "a.bin" << 0 << "a" << QString()
                                    << QString() << 1;
        QTest::newRow("1023 bytes") << "Name=\"a\"" << "a.bin" << 1023 << "a" << QString() << QString() << 1;
        QTest::newRow("1024 bytes") << "Name=\"a\"" << "a.bin" << 1024 << "a" << "1" << QString() << 1;
        QTest::newRow("41256 bytes") << "Name=\"a\" Size=\"30.9297\"" << "a.bin" << 41256 << "a" << "40"
                                     << QString() << 1;
        // A missing or empty Name falls back to the last part of FileLoc, without its folders.
        QTest::newRow("no Name: FileLoc's base name") << "" << "sub/file.bin" << 10 << "file.bin" << QString()
                                                      << QString() << 1;
        QTest::newRow("empty Name") << "Name=\"\"" << "/Doc_0/Attachs/x.dat" << 10 << "x.dat" << QString()
                                    << QString() << 1;
        // The stored date has a T between date and time and may carry a trailing space; the
        // reported text has a blank instead of the T and is trimmed. A date without a time stays
        // as it is.
        QTest::newRow("dateTime trimmed") << "Name=\"a\" CreationDate=\"2020-08-17T19:13:09 \" Visible=\"false\""
                                          << "a.bin" << 1 << "a" << QString() << "2020-08-17 19:13:09" << 0;
        // Visible follows XML's boolean, so "0" hides an attachment just as "false" does. Rows
        // without the attribute expect 1.
        QTest::newRow("date only") << "Name=\"a\" CreationDate=\"2020-05-20\" Visible=\"0\"" << "a.bin" << 1
                                   << "a" << QString() << "2020-05-20" << 0;
    }
    void recordsAsReported()
    {
        QFETCH(QString, attrs);
        QFETCH(QString, fileLoc);
        QFETCH(int, bytes);
        MirvexTest::Zip zip = withAttachments(
            QString("<ofd:Attachment ID=\"50\" %1><ofd:FileLoc>%2</ofd:FileLoc></ofd:Attachment>").arg(attrs, fileLoc));
        // Finds the entry name the FileLoc must resolve to. A leading slash counts from the
        // package root and is cut off, since entry names have none; anything else counts from the
        // list's folder. So "/Doc_0/Attachs/x.dat" becomes "Doc_0/Attachs/x.dat", and
        // "sub/file.bin" becomes "Doc_0/Attachs/sub/file.bin".
        QString clean = fileLoc.startsWith('/') ? fileLoc.mid(1) : "Doc_0/Attachs/" + fileLoc;
        zip.add(clean, pattern(bytes, 3));
        QTemporaryDir dir;
        const QString path = dir.filePath("a.ofd");
        QVERIFY(MirvexTest::writeFile(path, zip.bytes()));
        DocCloser d{openDoc(path)};
        QVERIFY(d.doc);
        const Row r = rowOf(d.doc, 0);
        QTEST(r.name, "name");
        QTEST(r.size, "size");
        QTEST(r.created, "created");
        QTEST(r.visible, "visible");
        // Reading the content as well proves that FileLoc was resolved to the right entry, which
        // the reported texts alone would not show.
        QCOMPARE(streamed(d.doc, 0), pattern(bytes, 3));
    }

    // Packages that lie: nothing comes out of them, and nothing partial is
    // reported as done.
    void hostilePackages()
    {
        // The liar entry inflates to these 5000 bytes while claiming only 1000, so an engine that
        // trusts either number alone gives itself away.
        const QByteArray real = pattern(5000, 9);
        MirvexTest::Zip zip = withAttachments(
            "<ofd:Attachment ID=\"1\" Name=\"climb\"><ofd:FileLoc>../../../x</ofd:FileLoc></ofd:Attachment>"
            "<ofd:Attachment ID=\"2\" Name=\"liar\"><ofd:FileLoc>liar.bin</ofd:FileLoc></ofd:Attachment>"
            "<ofd:Attachment ID=\"3\" Name=\"gone\"><ofd:FileLoc>gone.bin</ofd:FileLoc></ofd:Attachment>"
            "<ofd:Attachment ID=\"4\" Name=\"big\"><ofd:FileLoc>big.bin</ofd:FileLoc></ofd:Attachment>");
        // From Doc_0/Attachs, ../../../x climbs one level above the package root. An engine that
        // merely stopped at the root would find this entry and return it, so it is here as bait.
        zip.add("x", "outside");
        zip.addDeflatedClaiming("Doc_0/Attachs/liar.bin", real, 1000);
        // 65 << 20 is 68157440 bytes, which deflate to very little because they are all the same
        // letter.
        zip.addDeflated("Doc_0/Attachs/big.bin", QByteArray(65 << 20, 'z'));
        QTemporaryDir dir;
        const QString path = dir.filePath("hostile.ofd");
        QVERIFY(MirvexTest::writeFile(path, zip.bytes()));
        DocCloser d{openDoc(path)};
        QVERIFY(d.doc);
        QCOMPARE(zel_count_attachment(d.doc), 4);
        // Records 0 to 2 are the climbing path, the false size and the missing file; both ways of
        // reading have to refuse each. The fourth is treated apart below because one of the two
        // must succeed.
        for (int i = 0; i < 3; i++) {
            int rc = 0;
            QVERIFY2(dataOf(d.doc, i, &rc).isNull() && rc != 0, qPrintable(QString::number(i)));
            int64_t written = -1;
            QVERIFY(streamed(d.doc, i, &written, &rc).isNull());
            QVERIFY(rc != 0);
            // A stream may fail after it has begun, so some output is allowed, but never more than
            // the 1000 bytes the false entry claims.
            QVERIFY(written <= 1000);
        }
        // Too large for a whole read, not for a stream.
        int rc = 0;
        QVERIFY(dataOf(d.doc, 3, &rc).isNull());
        QCOMPARE(rc, int(ZEL_ERROR_TOO_LARGE));
        int64_t written = 0;
        const QByteArray big = streamed(d.doc, 3, &written);
        QCOMPARE(written, int64_t(65 << 20));
        QCOMPARE(big.size(), 65 << 20);
        // The length together with the count of z shows that every byte is right, without building
        // a second 65 MiB array to compare with.
        QCOMPARE(big.count('z'), 65 << 20);
    }

    void pdfHasNoAttachmentsOrForms()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.pdf");
        QVERIFY(MirvexTest::writeFile(path, zeltestFixturePdf()));
        DocCloser d{openDoc(path)};
        QVERIFY(d.doc);
        QCOMPARE(zel_count_attachment(d.doc), 0);
        QVERIFY(!zel_get_attachment(d.doc, 0));
        // The PDF itself is offered as the file to attach. It exists and is readable, so the
        // refusal can only come from the kind of document.
        QCOMPARE(zel_add_attachment_with_time(d.doc, QFile::encodeName(path).constData(), 1, nullptr, nullptr),
                 int(ZEL_ERROR_UNSUPPORTED));
        QCOMPARE(zel_del_attachment(d.doc, 0), int(ZEL_ERROR_UNSUPPORTED));
        QVERIFY(!zel_open_form_page(d.doc, 1));
    }

    // A PDF's own embedded files and file attachment annotations are kept
    // by a save, though the engine offers no calls for them.
    void pdfEmbeddedFilesSurviveSave()
    {
        // References such as "5 0 R" count this list from 1, so the order of the entries matters.
        // The empty fourth dictionary only holds its number; removing it would shift every later
        // object away from its references.
        QList<QByteArray> objects;
        objects << "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(inner.txt) 5 0 R] >> >> >>";
        objects << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [7 0 R] >>";
        objects << "<< >>";
        objects << "<< /Type /Filespec /F (inner.txt) /UF (inner.txt) /EF << /F 6 0 R >> >>";
        objects << MirvexTest::pdfStream("EMBEDDED-PAYLOAD-ONE");
        objects << "<< /Type /Annot /Subtype /FileAttachment /Rect [10 10 30 30] /FS 8 0 R >>";
        objects << "<< /Type /Filespec /F (note.bin) /EF << /F 9 0 R >> >>";
        objects << MirvexTest::pdfStream("ANNOT-PAYLOAD-TWO");
        QTemporaryDir dir;
        const QString path = dir.filePath("embedded.pdf"), saved = dir.filePath("saved.pdf");
        QVERIFY(MirvexTest::writeFile(path, MirvexTest::assemblePdf(objects)));
        DocCloser d{openDoc(path)};
        QVERIFY(d.doc);
        QCOMPARE(zel_saveas_document(d.doc, QFile::encodeName(saved).constData()), 0);
        // The payloads are looked for as plain text in the saved file, so the test also relies on
        // the save leaving these streams uncompressed.
        const QByteArray bytes = MirvexTest::readFile(saved);
        QVERIFY(bytes.contains("EMBEDDED-PAYLOAD-ONE"));
        QVERIFY(bytes.contains("ANNOT-PAYLOAD-TWO"));
        QVERIFY(bytes.contains("/EmbeddedFiles"));
        QVERIFY(bytes.contains("/FileAttachment"));
    }

    // What a person may try to attach that is no file to copy, and
    // attributes that are out of range.
    void addRefusals_data()
    {
        // kind is both the name of the file in the temporary folder and the choice of what is
        // created there. The "good" rows use an ordinary readable file, so the visibility or the
        // date is the only reason left for a refusal.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("visible");
        QTest::addColumn<QString>("created");
        QTest::newRow("FIFO") << "fifo" << 1 << QString();
        QTest::newRow("character device") << "device" << 1 << QString();
        QTest::newRow("folder") << "folder" << 1 << QString();
        QTest::newRow("missing") << "missing" << 1 << QString();
        QTest::newRow("unreadable") << "locked" << 1 << QString();
        QTest::newRow("visibility 2") << "good" << 2 << QString();
        QTest::newRow("date form") << "good" << 1 << "2021/05/11 09:30:00";
        QTest::newRow("date with T") << "good" << 1 << "2021-05-11T09:30:00";
        QTest::newRow("month 13") << "good" << 1 << "2021-13-11 09:30:00";
    }

    void addRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(int, visible);
        QFETCH(QString, created);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.ofd");
        QVERIFY(MirvexTest::writeFile(path, OfdTest::onePage(QString()).bytes()));
        QString attached = dir.filePath(kind);
        if (kind == "fifo") {
            // Nobody opens the other end of this FIFO. A plain blocking open for reading would
            // wait for a writer for ever, so an engine that opens before it checks the file type
            // hangs here.
            QCOMPARE(mkfifo(QFile::encodeName(attached).constData(), 0600), 0);
        } else if (kind == "device") {
            QString why;
            // Not every environment can provide a character device; an empty path comes with the
            // reason, which is then used to skip the row.
            attached = MirvexTest::characterDevice(dir.path(), &why);
            if (attached.isEmpty())
                QSKIP(qPrintable(why));
        } else if (kind == "folder") {
            QVERIFY(QDir(dir.path()).mkdir(kind));
        } else if (kind == "good" || kind == "locked") {
            QVERIFY(MirvexTest::writeFile(attached, "secret"));
        }
        if (kind == "locked") {
            QVERIFY(QFile::setPermissions(attached, QFileDevice::Permissions()));
            // Root can read a file that has no permission bits at all. The row would then prove
            // nothing, so it is skipped when access() still allows reading.
            if (::access(QFile::encodeName(attached).constData(), R_OK) == 0)
                QSKIP("running with rights that ignore file permissions");
        }
        DocCloser d{openDoc(path)};
        QVERIFY(d.doc);
        // A null created has to reach the engine as a null pointer. The bytes of a null QString
        // would still point to an empty string, which is why isNull() is asked in the call below.
        const QByteArray created8 = created.toUtf8();
        QVERIFY(zel_add_attachment_with_time(d.doc, QFile::encodeName(attached).constData(), visible,
                                             created.isNull() ? nullptr : created8.constData(), nullptr)
                != 0);
        QCOMPARE(zel_count_attachment(d.doc), 0);
        // Nothing was changed: the save is the original, entry for entry.
        const QString copy = dir.filePath("copy.ofd");
        QCOMPARE(zel_document_write_copy(d.doc, QFile::encodeName(copy).constData()), 0);
        // Compares the sorted entry names, so a list or an Attach_ file left behind by a refused
        // addition would show.
        QCOMPARE(entriesByName(copy).keys(), entriesByName(path).keys());
    }

    // The first attachment makes the list and its Document.xml element in
    // the schema's place; the package path is made of the new ID, never of
    // the user's name.
    void firstAdditionMakesTheList()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.ofd");
        MirvexTest::Zip zip;
        zip.add("OFD.xml", OfdTest::ofdXml());
        QByteArray document = OfdTest::documentXml("0 0 100 100", 1);
        // The existing Extensions element gives the new one something to stand in front of;
        // without it, appending at the end would look just as correct.
        document.replace("</ofd:Document>", "<ofd:Extensions>Ext.xml</ofd:Extensions></ofd:Document>");
        zip.add("Doc_0/Document.xml", document);
        zip.add("Doc_0/Ext.xml", QString("<ofd:Extensions %1/>").arg(OfdTest::ns()).toUtf8());
        zip.add("Doc_0/DocumentRes.xml", OfdTest::resXml(QString()));
        zip.add("Doc_0/Pages/Page_0/Content.xml", OfdTest::pageXml(QString()));
        QVERIFY(MirvexTest::writeFile(path, zip.bytes()));
        // Leading dots, a space and a line break are legal in a Linux file name but awkward in a
        // package path. The record has to keep the name unchanged, while the entry takes only its
        // extension.
        const QString file = dir.filePath("..weird name\n.desktop");
        QVERIFY(MirvexTest::writeFile(file, "hello"));
        const QString saved = dir.filePath("saved.ofd");
        {
            DocCloser d{openDoc(path)};
            QCOMPARE(zel_add_attachment_with_time(d.doc, QFile::encodeName(file).constData(), 0,
                                                  "2021-05-11 09:30:00", ""),
                     0);
            QCOMPARE(zel_count_attachment(d.doc), 1);
            const Row r = rowOf(d.doc, 0);
            QCOMPARE(r.name, QString("..weird name\n.desktop"));
            QCOMPARE(r.format, QString("desktop"));
            QCOMPARE(r.created, QString("2021-05-11 09:30:00"));
            QVERIFY(r.modified.isNull());
            QCOMPARE(r.visible, 0);
            QCOMPARE(streamed(d.doc, 0), QByteArray("hello"));
            QCOMPARE(zel_saveas_document(d.doc, QFile::encodeName(saved).constData()), 0);
        }
        const QByteArray doc = entryOf(saved, "Doc_0/Document.xml");
        // The two elements are matched as one string, so this checks the path and the order, with
        // Attachments directly before Extensions.
        QVERIFY(doc.indexOf("<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments><ofd:Extensions>") > 0);
        const QByteArray list = entryOf(saved, "Doc_0/Attachs/Attachments.xml");
        // The new number 10000 has to agree in three places: the record's ID, the name of the
        // stored file, and MaxUnitID in Document.xml, which rises so that the next addition gets
        // another one.
        QVERIFY2(list.contains("ID=\"10000\""), list.constData());
        QVERIFY(list.contains("CreationDate=\"2021-05-11T09:30:00\""));
        QVERIFY(list.contains("Visible=\"false\""));
        QVERIFY(!list.contains("ModDate"));
        QCOMPARE(entryOf(saved, "Doc_0/Attachs/Attach_10000.desktop"), QByteArray("hello"));
        QVERIFY(entryOf(saved, "Doc_0/Document.xml").contains("<ofd:MaxUnitID>10000</ofd:MaxUnitID>"));
    }

    // Add, replace by name in another case, delete, save, reopen: every
    // byte where it belongs, IDs kept, untouched entries as they were.
    void editSaveReopen()
    {
        const QString sample = MirvexTest::samplesDir() + "/ofdrw__999.ofd";
        if (!QFile::exists(sample))
            QSKIP("samples folder not available");
        QTemporaryDir dir;
        const QString path = dir.filePath("999.ofd");
        QVERIFY(QFile::copy(sample, path));
        const QString zeros = dir.filePath("zeros.bin");
        QVERIFY(sparseFile(zeros, 1 << 20));
        // Larger than any whole read may be: it has to stream through.
        const QString large = dir.filePath("large.dat");
        // 70 << 20 is 73400320 bytes, which the list reports as 71680 after division by 1024.
        QVERIFY(sparseFile(large, 70 << 20));
        {
            QFile f(large);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The five letters overwrite the last five zeros, so the length stays the same. A copy
            // that stops early or loses its end is caught by the endsWith check further down.
            f.seek((70 << 20) - 5);
            f.write("tail!");
        }
        const QString accent = dir.filePath("Été.txt");
        QVERIFY(MirvexTest::writeFile(accent, "first"));
        // Differs from the first name only in case, including the accented first letter, so a
        // comparison that folds ASCII alone would add a fifth record instead of replacing.
        const QString accent2 = dir.filePath("b/été.TXT");
        QVERIFY(QDir(dir.path()).mkdir("b"));
        QVERIFY(MirvexTest::writeFile(accent2, "second, longer"));
        const QString saved = dir.filePath("saved.ofd");
        {
            DocCloser d{openDoc(path)};
            for (const QString &f : {zeros, large, accent})
                QCOMPARE(zel_add_attachment_with_time(d.doc, QFile::encodeName(f).constData(), 1, nullptr, nullptr), 0);
            // The sample's own attachment is at index 0, followed by zeros.bin, large.dat and
            // Été.txt at 1 to 3.
            QCOMPARE(zel_count_attachment(d.doc), 4);
            // This handle is kept through the replacement and both deletions to show that it
            // belongs to the record and not to the index.
            zel_attachment_s *att = zel_get_attachment(d.doc, 3);
            QVERIFY(att);
            QCOMPARE(streamed(d.doc, 3), QByteArray("first"));
            // The same name in another case replaces, at its place.
            QCOMPARE(zel_add_attachment_with_time(d.doc, QFile::encodeName(accent2).constData(), 1,
                                                  "2022-01-02 03:04:05", nullptr),
                     0);
            QCOMPARE(zel_count_attachment(d.doc), 4);
            // Replacing keeps the record's first spelling of the name; the date and the content
            // come from the new file.
            QCOMPARE(take(zel_attachment_get_name(d.doc, att)), QString("Été.txt"));
            QCOMPARE(take(zel_attachment_get_create_date(d.doc, att)), QString("2022-01-02 03:04:05"));
            QCOMPARE(streamed(d.doc, 3), QByteArray("second, longer"));
            // Handles follow their record: deleting the one before leaves
            // this one naming its own.
            QCOMPARE(zel_del_attachment(d.doc, 1), 0);
            QCOMPARE(take(zel_attachment_get_name(d.doc, att)), QString("Été.txt"));
            zel_attachment_s *gone = zel_get_attachment(d.doc, 0);
            QCOMPARE(zel_del_attachment(d.doc, 0), 0);
            QVERIFY(!zel_attachment_get_name(d.doc, gone));
            int64_t n = 0;
            // Descriptor 1 is standard output. The call has to fail because the record behind the
            // handle is gone.
            QVERIFY(zel_attachment_write_fd(d.doc, gone, 1, &n) != 0);
            // A handle whose record was deleted still has to be dropped by the caller.
            zel_drop_attachment(d.doc, gone);
            zel_drop_attachment(d.doc, att);
            QCOMPARE(zel_count_attachment(d.doc), 2);
            QCOMPARE(zel_saveas_document(d.doc, QFile::encodeName(saved).constData()), 0);
        }
        // The editing document was closed at the end of the block above, so everything read from
        // here on comes from the saved file.
        DocCloser d{openDoc(saved)};
        QVERIFY(d.doc);
        QCOMPARE(zel_count_attachment(d.doc), 2);
        QCOMPARE(rowOf(d.doc, 0).name, QString("large.dat"));
        QCOMPARE(rowOf(d.doc, 0).size, QString("71680"));
        const QByteArray big = streamed(d.doc, 0);
        QCOMPARE(big.size(), 70 << 20);
        QVERIFY(big.endsWith("tail!"));
        QCOMPARE(big.count('\0'), (70 << 20) - 5);
        QCOMPARE(rowOf(d.doc, 1).name, QString("Été.txt"));
        QCOMPARE(streamed(d.doc, 1), QByteArray("second, longer"));

        // IDs of the added records stand above the old MaxUnitID, and the
        // replaced one kept its own.
        const QByteArray list = entryOf(saved, "Doc_0/Attachs/Attachments.xml");
        // large.dat and Été.txt were the second and third additions, hence 791 and 792. A
        // replacement that took a new ID would leave 792 missing from the list.
        QVERIFY2(list.contains("ID=\"791\"") && list.contains("ID=\"792\""), list.constData());
        QVERIFY(!list.contains("ID=\"8\""));
        // The deleted sample file went, the other entries are the same bytes.
        const QMap<QByteArray, StoredEntry> before = entriesByName(path), after = entriesByName(saved);
        QVERIFY(!after.contains("Doc_0/Attachs/original_invoice.xml"));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // These three entries have to change or vanish: the deleted file, the list itself, and
            // Document.xml.
            if (it.key() == "Doc_0/Attachs/original_invoice.xml" || it.key() == "Doc_0/Attachs/Attachments.xml"
                || it.key() == "Doc_0/Document.xml")
                continue;
            QVERIFY2(after.contains(it.key()), it.key().constData());
            QCOMPARE(after.value(it.key()).data, it.value().data);
        }
        // The replaced file is not left behind.
        int attachFiles = 0;
        // Each match adds 1. Two files may remain, for large.dat and the new Été.txt; a third
        // would be the content of zeros.bin or of the replaced "first".
        for (const QByteArray &name : after.keys())
            attachFiles += name.startsWith("Doc_0/Attachs/Attach_");
        QCOMPARE(attachFiles, 2);
    }

    // Two records naming one file: deleting one keeps the file for the other.
    void sharedFileStaysWhileNamed()
    {
        // One FileLoc is relative and the other starts at the root, yet both lead to
        // Doc_0/Attachs/s.bin. The engine must compare resolved paths; comparing the texts would
        // remove a file that record b still needs.
        MirvexTest::Zip zip = withAttachments(
            "<ofd:Attachment ID=\"1\" Name=\"a\"><ofd:FileLoc>s.bin</ofd:FileLoc></ofd:Attachment>"
            "<ofd:Attachment ID=\"2\" Name=\"b\"><ofd:FileLoc>/Doc_0/Attachs/s.bin</ofd:FileLoc></ofd:Attachment>");
        zip.add("Doc_0/Attachs/s.bin", "shared");
        QTemporaryDir dir;
        const QString path = dir.filePath("a.ofd"), saved = dir.filePath("b.ofd"), saved2 = dir.filePath("c.ofd");
        QVERIFY(MirvexTest::writeFile(path, zip.bytes()));
        DocCloser d{openDoc(path)};
        QCOMPARE(zel_del_attachment(d.doc, 0), 0);
        // Record b has moved down to index 0 and must still be readable before anything is saved.
        QCOMPARE(streamed(d.doc, 0), QByteArray("shared"));
        QCOMPARE(zel_document_write_copy(d.doc, QFile::encodeName(saved).constData()), 0);
        QCOMPARE(entryOf(saved, "Doc_0/Attachs/s.bin"), QByteArray("shared"));
        QCOMPARE(zel_del_attachment(d.doc, 0), 0);
        // The list is empty by now, so index 0 is out of range and is reported as an argument
        // error.
        QCOMPARE(zel_del_attachment(d.doc, 0), int(ZEL_ERROR_ARGUMENT));
        QCOMPARE(zel_document_write_copy(d.doc, QFile::encodeName(saved2).constData()), 0);
        QVERIFY(!entriesByName(saved2).contains("Doc_0/Attachs/s.bin"));
    }

    // A record's file that pages may draw, or that lies elsewhere in the
    // package, stays when the record goes.
    void filesOthersUseStay()
    {
        MirvexTest::Zip zip;
        zip.add("OFD.xml", OfdTest::ofdXml());
        QByteArray document = OfdTest::documentXml("0 0 100 100", 1);
        document.replace("</ofd:Document>", "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments></ofd:Document>");
        zip.add("Doc_0/Document.xml", document);
        // With BaseLoc "Attachs" the resource media.png resolves to Doc_0/Attachs/media.png, the
        // very file the first attachment record names. The link shows only after both paths are
        // resolved.
        zip.add("Doc_0/DocumentRes.xml",
                QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res %1 BaseLoc=\"Attachs\"><ofd:MultiMedias>"
                        "<ofd:MultiMedia ID=\"70\" Type=\"Image\"><ofd:MediaFile>media.png</ofd:MediaFile>"
                        "</ofd:MultiMedia></ofd:MultiMedias></ofd:Res>")
                    .arg(OfdTest::ns())
                    .toUtf8());
        zip.add("Doc_0/Pages/Page_0/Content.xml", OfdTest::pageXml(QString()));
        zip.add("Doc_0/Attachs/Attachments.xml",
                attachmentXml("<ofd:Attachment ID=\"1\" Name=\"m\"><ofd:FileLoc>media.png</ofd:FileLoc></ofd:Attachment>"
                              "<ofd:Attachment ID=\"2\" Name=\"p\"><ofd:FileLoc>/Doc_0/Res/p.jpg</ofd:FileLoc></ofd:Attachment>"
                              "<ofd:Attachment ID=\"3\" Name=\"o\"><ofd:FileLoc>own.bin</ofd:FileLoc></ofd:Attachment>")
                    .toUtf8());
        zip.add("Doc_0/Attachs/media.png", "png bytes");
        zip.add("Doc_0/Res/p.jpg", "jpg bytes");
        zip.add("Doc_0/Attachs/own.bin", "own bytes");
        QTemporaryDir dir;
        const QString path = dir.filePath("a.ofd"), saved = dir.filePath("b.ofd");
        QVERIFY(MirvexTest::writeFile(path, zip.bytes()));
        DocCloser d{openDoc(path)};
        // Index 0 is deleted three times because the remaining records move down after each
        // deletion.
        for (int i = 0; i < 3; i++)
            QCOMPARE(zel_del_attachment(d.doc, 0), 0);
        QCOMPARE(zel_count_attachment(d.doc), 0);
        QCOMPARE(zel_document_write_copy(d.doc, QFile::encodeName(saved).constData()), 0);
        const QMap<QByteArray, StoredEntry> after = entriesByName(saved);
        QVERIFY(after.contains("Doc_0/Attachs/media.png"));
        QVERIFY(after.contains("Doc_0/Res/p.jpg"));
        QVERIFY(!after.contains("Doc_0/Attachs/own.bin"));
    }

    void formsOfUnmarkedDocuments()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.ofd");
        QVERIFY(MirvexTest::writeFile(path, OfdTest::onePage(QString()).bytes()));
        DocCloser d{openDoc(path)};
        // This document never went through the converter that makeTemplate uses, so it has no form
        // page to open.
        QVERIFY(!zel_open_form_page(d.doc, 1));
        // Null handles must be harmless: the count is 0, storing gives null, and closing does
        // nothing. Callers can thus pass on the result of a failed open.
        QCOMPARE(zel_get_fields_count(nullptr), 0);
        QVERIFY(!zel_save_string2field(nullptr, nullptr, "<TextBox/>"));
        zel_close_form_page(nullptr);
    }

    // Three records, one changed, one deleted, saved and read back byte for
    // byte (CR LF and CJK included); the file stays a template.
    void formStoreRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = makeTemplate(dir);
        QVERIFY(!path.isEmpty());
        // The answer for a template is 0, as with a status code, so it must not be read as a
        // boolean "no".
        QCOMPARE(zel_is_designer_doc(QFile::encodeName(path).constData()), 0);
        const QByteArray cjk = "<TextBox Name=\"姓名\">\r\n  <Value>张三 &amp; 李四</Value>\r\n</TextBox>";
        const QByteArray crlf = "<CheckBox>\r\n\r\n</CheckBox>\r\n";
        const QByteArray third = "<DateBox/>";
        const QByteArray changed = "<NumberBox>\r\n42</NumberBox>";
        const QString saved = dir.filePath("saved.ofd");
        {
            DocCloser d{openDoc(path)};
            // Pages count from 1; page 2 of this one-page document is refused below.
            void *form = zel_open_form_page(d.doc, 1);
            QVERIFY(form);
            QCOMPARE(zel_get_fields_count(form), 0);
            QVERIFY(!zel_open_form_page(d.doc, 2));
            // A null field adds a new record and returns its handle. Passing an existing handle
            // replaces that record's text and returns the same handle, as the change of c shows.
            void *a = zel_save_string2field(form, nullptr, cjk.constData());
            void *b = zel_save_string2field(form, nullptr, crlf.constData());
            void *c = zel_save_string2field(form, nullptr, third.constData());
            QVERIFY(a && b && c);
            // Refused texts: not UTF-8, too long, a field of no page.
            QVERIFY(!zel_save_string2field(form, a, "\xc3\x28"));
            // ED A0 80 is the surrogate U+D800 written in UTF-8 form, which the encoding forbids
            // although its bytes look well shaped.
            QVERIFY(!zel_save_string2field(form, nullptr, "\xed\xa0\x80"));
            // One byte over 4 MiB, 4194305 in all.
            QVERIFY(!zel_save_string2field(form, nullptr, QByteArray((4 << 20) + 1, 'x').constData()));
            // The form handle is a valid pointer but not a field, so the engine has to check what
            // it is given against the page's own fields.
            QVERIFY(!zel_save_string2field(form, form, "<x/>"));
            QCOMPARE(zel_save_string2field(form, c, changed.constData()), c);
            // A null field is accepted and removes nothing: the two texts left below are the three
            // stored ones less b.
            QCOMPARE(zel_remove_field(form, nullptr), 0);
            QCOMPARE(zel_remove_field(form, b), 0);
            QCOMPARE(fieldsOf(form), QStringList({QString::fromUtf8(cjk), QString::fromUtf8(changed)}));
            // A second page handle reads what the first stored.
            void *again = zel_open_form_page(d.doc, 1);
            QCOMPARE(zel_get_fields_count(again), 2);
            zel_close_form_page(again);
            zel_close_form_page(form);
            QCOMPARE(zel_saveas_document(d.doc, QFile::encodeName(saved).constData()), 0);
        }
        QCOMPARE(zel_is_designer_doc(QFile::encodeName(saved).constData()), 0);
        DocCloser d{openDoc(saved)};
        void *form = zel_open_form_page(d.doc, 1);
        QCOMPARE(zel_get_fields_count(form), 2);
        char *text = nullptr;
        zel_get_field_string(form, 0, &text);
        QCOMPARE(QByteArray(text), cjk);
        zel_free(text);
        zel_get_field_string(form, 1, &text);
        QCOMPARE(QByteArray(text), changed);
        zel_free(text);
        // After zel_free, text still holds the old address. The null check on the next line
        // therefore proves that the engine clears the pointer for an index past the end, so nobody
        // frees it twice.
        QVERIFY(!zel_get_field_string(form, 2, &text));
        QVERIFY(!text);
        // The document is closed with the page still open: the engine frees
        // it, and a late close of the handle does nothing.
        zel_close_document(d.doc);
        // Without this the DocCloser would close the same document again at the end of the test.
        d.doc = nullptr;
        zel_close_form_page(form);
    }
};

// Builds a main() with a core application only, so the tests run without a display. The moc file
// included after it is needed because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestZelAttachments)
#include "tst_zelattachments.moc"
