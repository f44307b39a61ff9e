// Properties, permissions, custom metadata and fonts of OFD and PDF
// documents through MXDocument: what each name reads, what a write does to
// the document and its modified state, and that writes survive a save.

#include "MXDocManager.h"
#include "MXDocument.h"
#include "mxdoctest.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace mxdoctest;

namespace {

// Goes into each of the three XML parts as %1. The prefix is bound per part, so a part written
// without it would not parse as namespaced XML.
const char kNs[] = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// A one-page OFD package with the given DocInfo (inner XML); `afterPages`
// goes into Document.xml after its page list (Permissions, VPreferences).
QByteArray ofdPackage(const QString &docInfo, const QString &afterPages = QString())
{
    MirvexTest::Zip zip;
    // Both values go through one arg() call on purpose: it replaces them in a single pass, so a
    // percent sign and digit inside docInfo is not taken for another marker.
    zip.add("OFD.xml", QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 Version=\"1.0\" DocType=\"OFD\">"
                               "<ofd:DocBody><ofd:DocInfo>%2</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                               "</ofd:DocBody></ofd:OFD>")
                           .arg(kNs, docInfo)
                           .toUtf8());
    // BaseLoc is relative to the folder of Document.xml, so "Pages/Page_0/Content.xml" has to
    // match the entry Doc_0/Pages/Page_0/Content.xml added below. MaxUnitID 20 stays above the
    // page's ID 10; raise it when adding objects with higher IDs.
    zip.add("Doc_0/Document.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData><ofd:MaxUnitID>20"
                    "</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100</ofd:PhysicalBox></ofd:PageArea>"
                    "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"10\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                    "</ofd:Pages>%2</ofd:Document>")
                .arg(kNs, afterPages)
                .toUtf8());
    zip.add("Doc_0/Pages/Page_0/Content.xml",
            QString("<?xml version=\"1.0\"?><ofd:Page %1><ofd:Content/></ofd:Page>").arg(kNs).toUtf8());
    return zip.bytes();
}

// A one-page PDF whose Info dictionary holds the given entries.
QByteArray pdfWithInfo(const QByteArray &info)
{
    // The references count on the objects being numbered from 1 in list order: the catalog is 1,
    // the page tree 2, the page 3 and the Info dictionary 4. An object put in before the last one
    // shifts the number that the trailer entry "/Info 4 0 R" must name.
    return MirvexTest::assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", "<< " + info + " >>"},
                                   "/Info 4 0 R");
}

// Holds the same title, author, creator and custom entries as the PDF text below, so that the data
// rows can loop over both kinds with one set of expected values. Only the OFD has a DocID.
// Changing a value here means changing it there and in the tests that name "Old", "a,1" or "b,2".
const char kOfdInfo[] = "<ofd:DocID>old-id</ofd:DocID><ofd:Title>Old</ofd:Title><ofd:Author>A</ofd:Author>"
                        "<ofd:CreationDate>2020-08-17</ofd:CreationDate><ofd:Creator>Maker</ofd:Creator>"
                        "<ofd:CustomDatas><ofd:CustomData Name=\"a\">1</ofd:CustomData>"
                        "<ofd:CustomData Name=\"b\">2</ofd:CustomData></ofd:CustomDatas>";
// The custom entries a and b are plain keys next to the standard ones, since an Info dictionary
// has no separate place for them. The tests expect just these two to be listed as custom data.
const char kPdfInfo[] = "/Title (Old) /Author (A) /CreationDate (D:20200817) /Creator (Maker) /a (1) /b (2)";

// Takes "pdf" for the PDF and answers any other text with the OFD package, so a misspelt kind
// silently tests the OFD.
QByteArray fixture(const QString &kind)
{
    return kind == QLatin1String("pdf") ? pdfWithInfo(kPdfInfo) : ofdPackage(QString::fromUtf8(kOfdInfo));
}

// The alias keeps the comma of the map's template arguments out of QFETCH, which as a macro would
// split the type there. The map can hold several names because one write may show up under more
// than one, as PermsPrint and PermsPrintCount do.
typedef QMap<QString, QVariant> Expected;

} // namespace

// Each test writes a file of its own through write(), opens it, changes properties and compares
// what is read back, often through a second MXDocument on the same path. The tests share only the
// temporary directory and the file counter, so they do not depend on the order they run in.
class tst_DocProperties : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void writesSurviveSave_data();
    void writesSurviveSave();
    void equalWriteChangesNothing_data();
    void equalWriteChangesNothing();
    void writesThatReachNoEngine();
    void customDatas_data();
    void customDatas();
    void validityBounds_data();
    void validityBounds();
    void readOnlyForbidsEditing();
    void pdfPrintingIsAlwaysAllowed();
    void withoutEngineDocument();
    void metaData();
    void fontsOfSamples_data();
    void fontsOfSamples();
    void samplesKeepWrites();
    void signedPdfKeepsItsBytes();

private:
    QString write(const QString &name, const QByteArray &bytes);

    // Lives as long as the test object and removes its files with it, so a path returned by
    // write() stays usable through the whole run.
    QTemporaryDir m_dir;
    // Number of files written so far; it is raised before use, so the first file gets the prefix
    // 1.
    int m_files = 0;
};

// Qt runs no test function when a check fails here, so the tests may take the directory for
// granted. The manager instance is requested before the first document is made.
void tst_DocProperties::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXDocManager::instance();
}

// Puts the counter in front of the name, so data rows that all ask for "doc.ofd" get "1-doc.ofd",
// "2-doc.ofd" and so on and never share a file. The suffix stays at the end. An empty result means
// that the file could not be written.
QString tst_DocProperties::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QString::number(++m_files) + "-" + name);
    return writeFile(path, bytes) ? path : QString();
}

// A row is one write and the values that must be readable afterwards. Each written value has to
// differ from the fixture's, because the test expects exactly one change signal and an equal write
// gives none.
void tst_DocProperties::writesSurviveSave_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Expected>("expected");
    const QStringList texts = {"Title", "Author", "Subject", "Abstract", "DocUsage", "Keywords", "CreateVersion"};
    for (const QString kind : {"ofd", "pdf"}) {
        for (const QString &name : texts) {
            // Title gets Chinese text with a full-width comma and DocUsage a bare word. The rest
            // get their own name plus a suffix, for example "Author 值;2", so a value stored under
            // the wrong name would be noticed.
            const QString value = name == "Title" ? "中文标题，第二版" : name == "DocUsage" ? "EBook" : name + " 值;2";
            QTest::addRow("%s %s", qPrintable(kind), qPrintable(name)) << kind << name << QVariant(value)
                                                                       << Expected{{name, value}};
        }
        // The list replaces the fixture's entries a and b: b gets a new value, a is missing and so
        // goes away. The second text is split at its first comma into the name 新 and the value
        // 值,带逗号.
        QTest::addRow("%s CustomDatas", qPrintable(kind))
            << kind << "CustomDatas" << QVariant(QStringList{"b,20", "新,值,带逗号"})
            << Expected{{"CustomDatas", QStringList{"b,20", "新,值,带逗号"}}};
    }
    QTest::newRow("ofd DocID") << "ofd" << "DocID" << QVariant("new-id") << Expected{{"DocID", "new-id"}};
    // The fixture has no Permissions element and these names must read as allowed from it;
    // otherwise writing false would be an equal write and the expected signal would not come.
    for (const char *name : {"PermsEdit", "PermsAnnot", "PermsExport", "PermsSignature", "PermsWatermark",
                             "PrintScreen"})
        QTest::addRow("ofd %s forbidden", name) << "ofd" << name << QVariant(false) << Expected{{name, false}};
    // The text form of PermsPrint is the flag, a comma and the number of copies. "0,-1" is read
    // back as two properties: printing false and a count of -1, which stands for no limit.
    QTest::newRow("ofd print forbidden without limit")
        << "ofd" << "PermsPrint" << QVariant("0,-1") << Expected{{"PermsPrint", false}, {"PermsPrintCount", -1}};
    QTest::newRow("ofd print four copies")
        << "ofd" << "PermsPrint" << QVariant("1,4") << Expected{{"PermsPrint", true}, {"PermsPrintCount", 4}};
    // Writing the count alone must leave the flag as it is: the fixture allows printing, so the
    // result is true with 6 copies, not a flag derived from the number.
    QTest::newRow("ofd copy limit alone keeps printing")
        << "ofd" << "PermsPrintCount" << QVariant(6) << Expected{{"PermsPrint", true}, {"PermsPrintCount", 6}};
}

// Checks the value twice, first in the open document and then in a new one that can know it only
// from the saved file. The first document lives in an inner scope, so it is destroyed before the
// file is opened again.
void tst_DocProperties::writesSurviveSave()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(Expected, expected);
    const QString path = write("doc." + kind, fixture(kind));
    {
        MXDocument doc;
        QVERIFY(doc.open(path));
        QSignalSpy modified(&doc, &MXDocument::docModifyed);
        doc.setDocProperty(name, value, -1);
        // One write must announce itself exactly once, with true as the argument, even where it
        // changes two readable values as "1,4" does.
        QCOMPARE(modified.size(), 1);
        QCOMPARE(modified.at(0).at(0).toBool(), true);
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(doc.getDocProperty(it.key(), -1), it.value());
        QVERIFY(doc.save());
        // A successful save has to clear the modified state that the write has just set.
        QVERIFY(!doc.isDocModifyed());
    }
    MXDocument reopened;
    QVERIFY(reopened.open(path));
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        QCOMPARE(reopened.getDocProperty(it.key(), -1), it.value());
}

// Each value here is what the fixture already answers for that name. The permission rows work
// although neither fixture stores a permission, because a missing one reads as allowed.
void tst_DocProperties::equalWriteChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    for (const QString kind : {"ofd", "pdf"}) {
        QTest::addRow("%s same title", qPrintable(kind)) << kind << "Title" << QVariant("Old");
        QTest::addRow("%s same custom data", qPrintable(kind))
            << kind << "CustomDatas" << QVariant(QStringList{"a,1", "b,2"});
        QTest::addRow("%s editing allowed already", qPrintable(kind)) << kind << "PermsEdit" << QVariant(true);
    }
    // The permission reads as a bool, so this row shows that the text "true" is converted before
    // it is compared with the present value.
    QTest::newRow("ofd same print permission as text") << "ofd" << "PermsPrint" << QVariant("true");
}

void tst_DocProperties::equalWriteChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    const QString path = write("same." + kind, fixture(kind));
    // Taken before the document is opened and compared at the end. No save() is called here, so a
    // difference could come only from opening the file or from the write itself.
    const QByteArray before = readFile(path);
    MXDocument doc;
    QVERIFY(doc.open(path));
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    doc.setDocProperty(name, value, -1);
    QCOMPARE(modified.size(), 0);
    QVERIFY(!doc.isDocModifyed());
    // The value read equals the value written except in the row that writes the text "true", where
    // the bool true comes back. The name is part of the condition because the title "Old" is a
    // string too and must be compared as it is.
    QCOMPARE(doc.getDocProperty(name, -1), value.userType() == QMetaType::QString && name == "PermsPrint"
                                                ? QVariant(true)
                                                : value);
    QCOMPARE(readFile(path), before);
}

// Names the engine does not write still mark the document; what they name
// stays as it was, and malformed texts mark nothing at all.
void tst_DocProperties::writesThatReachNoEngine()
{
    const QString path = write("no-engine.ofd", fixture("ofd"));
    MXDocument doc;
    QVERIFY(doc.open(path));
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    doc.setDocProperty("CreationDate", "2030-01-01", -1);
    doc.setDocProperty("Creator", "Someone else", -1);
    doc.setDocProperty("PermsValidPriodStart", QDateTime(QDate(2030, 1, 1), QTime(0, 0)), -1);
    doc.setDocProperty("NoSuchName", 7, -1);
    // One signal for each of the four writes, the unknown name included, although the reads below
    // show that none of them took effect.
    QCOMPARE(modified.size(), 4);
    QCOMPARE(doc.getDocProperty("CreationDate", -1), QVariant("2020-08-17"));
    QCOMPARE(doc.getDocProperty("Creator", -1), QVariant("Maker"));
    // The fixture has no validity period, so a null date here means that the written 2030 date was
    // not kept.
    QVERIFY(doc.getDocProperty("PermsValidPriodStart", -1).toDateTime().isNull());
    QVERIFY(!doc.getDocProperty("NoSuchName", -1).isValid());

    // Emptied so that the malformed writes below are counted from zero and not on top of the four
    // signals above.
    modified.clear();
    // PermsPrint as text needs exactly two fields. "1" has one and "1,2,3" has three, so both are
    // dropped whole; the flag is not taken from the first field.
    doc.setDocProperty("PermsPrint", "1", -1);
    doc.setDocProperty("PermsPrint", "1,2,3", -1);
    // A single string is not accepted in place of a list. Taken as a list of one it would have
    // deleted b, which the last check would show.
    doc.setDocProperty("CustomDatas", "a,1", -1);
    QCOMPARE(modified.size(), 0);
    QCOMPARE(doc.getDocProperty("PermsPrintCount", -1), QVariant(-1));
    QCOMPARE(doc.getDocProperty("CustomDatas", -1), QVariant(QStringList{"a,1", "b,2"}));
}

// The fixture starts with a=1 and b=2. A written list is the complete new state and not an
// addition, so the column "read" holds all that is left afterwards.
void tst_DocProperties::customDatas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("read");
    for (const QString kind : {"ofd", "pdf"}) {
        QTest::addRow("%s a,5 and c,3 replace a, delete b, add c", qPrintable(kind))
            << kind << QStringList{"a,5", "c,3"} << QStringList{"a,5", "c,3"};
        // Only the first comma separates: the name is k and the value "1,2". Splitting at each
        // comma would lose the 2.
        QTest::addRow("%s a value with a comma is kept whole", qPrintable(kind))
            << kind << QStringList{"k,1,2"} << QStringList{"k,1,2"};
        // "x" has no comma and is skipped, which leaves a list without entries. The write still
        // counts, so a and b are deleted and the result is empty.
        QTest::addRow("%s texts without a comma name nothing", qPrintable(kind))
            << kind << QStringList{"x"} << QStringList();
        QTest::addRow("%s the last of a name counts", qPrintable(kind))
            << kind << QStringList{"a,first", "a,last"} << QStringList{"a,last"};
    }
}

void tst_DocProperties::customDatas()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, written);
    QFETCH(QStringList, read);
    const QString path = write("custom." + kind, fixture(kind));
    {
        MXDocument doc;
        QVERIFY(doc.open(path));
        // Confirms the starting entries first, so that a later mismatch points to the write and
        // not to the reading of the fixture.
        QCOMPARE(doc.getDocProperty("CustomDatas", -1), QVariant(QStringList{"a,1", "b,2"}));
        doc.setDocProperty("CustomDatas", written, -1);
        QCOMPARE(doc.getDocProperty("CustomDatas", -1), QVariant(read));
        QVERIFY(doc.save());
    }
    MXDocument reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(reopened.getDocProperty("CustomDatas", -1), QVariant(read));
    // A document without entries takes a first one.
    const QString bare = write("bare." + kind, kind == "pdf" ? pdfWithInfo("/Title (T)") : ofdPackage("<ofd:DocID>x</ofd:DocID>"));
    MXDocument empty;
    QVERIFY(empty.open(bare));
    // An open document without entries answers with an empty list, which is a valid variant. An
    // invalid one is the answer of a closed document, as withoutEngineDocument checks.
    QCOMPARE(empty.getDocProperty("CustomDatas", -1), QVariant(QStringList()));
    empty.setDocProperty("CustomDatas", QStringList{"c,3"}, -1);
    QCOMPARE(empty.getDocProperty("CustomDatas", -1), QVariant(QStringList{"c,3"}));
}

// The column "stored" goes unchanged into the XML attributes. Rows without a zone expect local
// time, the others a fixed offset; QTimeZone takes it in seconds, so +08:00 is 8 * 3600 = 28800.
void tst_DocProperties::validityBounds_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("date only is that day at 00:00") << "2024-03-01" << QDateTime(QDate(2024, 3, 1), QTime(0, 0));
    QTest::newRow("date and time") << "2024-03-01T08:30:00" << QDateTime(QDate(2024, 3, 1), QTime(8, 30));
    QTest::newRow("with zone")
        << "2024-03-01T08:30:00+08:00" << QDateTime(QDate(2024, 3, 1), QTime(8, 30), QTimeZone(8 * 3600));
    QTest::newRow("date with zone")
        << "2024-03-01+08:00" << QDateTime(QDate(2024, 3, 1), QTime(0, 0), QTimeZone(8 * 3600));
    QTest::newRow("UTC") << "2024-03-01T00:00:00Z" << QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
    // The null string makes the test leave out the Permissions element altogether, while "soon"
    // below puts in an attribute that cannot be read as a date. Both must end as a null date.
    QTest::newRow("absent") << QString() << QDateTime();
    QTest::newRow("no date") << "soon" << QDateTime();
}

void tst_DocProperties::validityBounds()
{
    QFETCH(QString, stored);
    QFETCH(QDateTime, expected);
    // arg() replaces both places marked %1, so the start and the end carry the same text and the
    // loop below can hold them to one expected value.
    const QString period = stored.isNull() ? QString()
        : QString("<ofd:Permissions><ofd:ValidPeriod StartDate=\"%1\" EndDate=\"%1\"/></ofd:Permissions>").arg(stored);
    const QString path = write("valid.ofd", ofdPackage("<ofd:DocID>v</ofd:DocID>", period));
    MXDocument doc;
    QVERIFY(doc.open(path));
    for (const char *name : {"PermsValidPriodStart", "PermsValidPriodEnd"}) {
        const QVariant bound = doc.getDocProperty(name, -1);
        // The variant carries a QDateTime even when no bound is stored, so callers can tell "no
        // limit" (a null date) from a closed document (an invalid variant).
        QCOMPARE(bound.userType(), int(QMetaType::QDateTime));
        // QDateTime compares moments in time: 08:30 at +08:00 is 00:30 UTC. A reader that dropped
        // the zone would fail here on machines whose local offset is not +08:00.
        QCOMPARE(bound.toDateTime(), expected);
        QCOMPARE(bound.toDateTime().isNull(), stored.isNull() || !expected.isValid());
    }
}

void tst_DocProperties::readOnlyForbidsEditing()
{
    const QString path = write("readonly.ofd", fixture("ofd"));
    MXDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(doc.getDocProperty("PermsEdit", -1), QVariant(true));
    doc.setDocumentReadOnly(true);
    QCOMPARE(doc.getDocProperty("PermsEdit", -1), QVariant(false));
    // Writing what it reads changes nothing; the document still allows it.
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    doc.setDocProperty("PermsEdit", false, -1);
    QCOMPARE(modified.size(), 0);
    // Had the false been stored in the document, the permission would stay false after the
    // read-only state is lifted.
    doc.setDocumentReadOnly(false);
    QCOMPARE(doc.getDocProperty("PermsEdit", -1), QVariant(true));
}

// A PDF's print permission is never held against the user; its other
// permissions come from the file and cannot be written.
void tst_DocProperties::pdfPrintingIsAlwaysAllowed()
{
    const QString path = write("print.pdf", fixture("pdf"));
    MXDocument doc;
    QVERIFY(doc.open(path));
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    doc.setDocProperty("PermsPrint", "0,-1", -1);
    doc.setDocProperty("PermsEdit", false, -1);
    // Both writes count as changes although the reads below give the old answers, just as with the
    // names that the engine does not write.
    QCOMPARE(modified.size(), 2);
    QCOMPARE(doc.getDocProperty("PermsPrint", -1), QVariant(true));
    QCOMPARE(doc.getDocProperty("PermsEdit", -1), QVariant(true));
    QCOMPARE(doc.getDocProperty("PermsPrintCount", -1), QVariant(-1));
    QVERIFY(doc.getDocProperty("PermsValidPriodEnd", -1).toDateTime().isNull());
}

void tst_DocProperties::withoutEngineDocument()
{
    const QString path = write("closed.ofd", fixture("ofd"));
    MXDocument doc;
    QVERIFY(doc.open(path));
    doc.close();
    // Made after close(), so that signals sent by opening or closing do not count against the
    // calls below.
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    for (const char *name : {"Title", "PermsEdit", "PermsPrint", "CustomDatas", "PermsValidPriodStart"})
        QVERIFY2(!doc.getDocProperty(name, -1).isValid(), name);
    doc.setDocProperty("Title", "x", -1);
    doc.setDocumentMetaData("a", "b");
    doc.deleteDocumentMateData("a");
    QCOMPARE(modified.size(), 0);
    QCOMPARE(doc.getDocumentMetaDataCount(), 0);
    // Filled beforehand to show that a closed document leaves the caller's strings alone. An open
    // document asked for an index past the end empties them instead, as metaData checks.
    QString name = "kept";
    QString value = "kept";
    doc.getDocumentMetaDataByIndex(0, name, value);
    QCOMPARE(name + value, QString("keptkept"));
    QVERIFY(doc.getFontInfo().isEmpty());
    QCOMPARE(doc.addFontResource("f.ttf", "abc", 3), 0);
}

void tst_DocProperties::metaData()
{
    for (const QString kind : {"ofd", "pdf"}) {
        const QString path = write("meta." + kind, fixture(kind));
        MXDocument doc;
        QVERIFY(doc.open(path));
        QSignalSpy modified(&doc, &MXDocument::docModifyed);
        // Only the entries a and b count. Title, Author and the others are left out, also in the
        // PDF, where they sit in the same dictionary.
        QCOMPARE(doc.getDocumentMetaDataCount(), 2);
        QCOMPARE(doc.getDocumentMetaData("b"), QString("2"));
        QCOMPARE(doc.getDocumentMetaData("none"), QString());
        QString name;
        QString value;
        doc.getDocumentMetaDataByIndex(1, name, value);
        QCOMPARE(name + "=" + value, QString("b=2"));
        // An index past the end leaves no stale texts behind.
        doc.getDocumentMetaDataByIndex(5, name, value);
        QVERIFY(name.isEmpty() && value.isEmpty());

        doc.setDocumentMetaData("签发人", "张三");
        QCOMPARE(modified.size(), 1);
        QCOMPARE(doc.getDocumentMetaDataCount(), 3);
        doc.setDocumentMetaData("b", "20");
        QCOMPARE(doc.getDocumentMetaDataCount(), 3);
        doc.deleteDocumentMateData("never there");
        // The third signal comes from deleting a name that does not exist: the new entry was the
        // first, the changed b the second. Changing b has left the count at 3.
        QCOMPARE(modified.size(), 3);
        // Removes a, the first entry, for both kinds; the check after reopening expects b and 签发人
        // to be left.
        doc.deleteDocumentMetaDataByIndex(0);
        QCOMPARE(modified.size(), 4);
        QVERIFY(doc.save());
        doc.close();

        MXDocument reopened;
        QVERIFY(reopened.open(path));
        // An OFD package keeps its entries in file order; a PDF dictionary
        // has no order of its own.
        QStringList entries = reopened.getDocProperty("CustomDatas", -1).toStringList();
        if (kind == "pdf")
            entries.sort();
        // The extra parentheses keep QCOMPARE from splitting its arguments at the comma inside the
        // braces.
        QCOMPARE(entries, (QStringList{"b,20", "签发人,张三"}));
        QCOMPARE(reopened.getDocumentMetaData("签发人"), QString("张三"));
    }
}

void tst_DocProperties::fontsOfSamples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("count"); // -1: any
    QTest::newRow("OFD with embedded fonts") << "ofdrw__ano.ofd" << -1;
    QTest::newRow("PDF of 14 fonts") << "libtasn1.pdf" << 14;
}

void tst_DocProperties::fontsOfSamples()
{
    QFETCH(QString, file);
    QFETCH(int, count);
    const QString path = samplesDir() + "/" + file;
    // QSKIP ends the present row only, so the other sample is still tried.
    if (!QFile::exists(path))
        QSKIP("samples not available");
    MXDocument doc;
    QVERIFY(doc.open(path));
    const QList<MXFontInfo> fonts = doc.getFontInfo();
    if (count >= 0)
        QCOMPARE(fonts.size(), count);
    QVERIFY(!fonts.isEmpty());
    for (const MXFontInfo &f : fonts)
        QVERIFY2(!f.name.isEmpty() && !f.type.isEmpty(), qPrintable(f.family));
    if (file.endsWith(".ofd")) {
        int embedded = 0;
        // Counts each font whose type is not "System" as embedded; the comparison adds 1 or 0.
        for (const MXFontInfo &f : fonts)
            embedded += f.type != QLatin1String("System");
        QVERIFY(embedded > 0);
    }
}

// On copies of real documents: a Chinese title, the print permission and
// new metadata entries read back the same after save and reopen.
void tst_DocProperties::samplesKeepWrites()
{
    for (const QString file : {"ofdrw__999.ofd", "libtasn1.pdf"}) {
        const QString sample = samplesDir() + "/" + file;
        // Here the samples share one test function, so a missing first file skips the second one
        // as well.
        if (!QFile::exists(sample))
            QSKIP("samples not available");
        // The test saves over its file, so it works on a copy and leaves the sample as it was.
        const QString path = write(file, readFile(sample));
        const bool ofd = file.endsWith(".ofd");
        {
            MXDocument doc;
            QVERIFY(doc.open(path));
            doc.setDocProperty("Title", "电子发票（副本）", -1);
            doc.setDocProperty("Author", "测试", -1);
            doc.setDocProperty("PermsPrint", "0,-1", -1);
            if (ofd)
                doc.setDocProperty("PermsAnnot", false, -1);
            doc.setDocumentMetaData("签发人", "张三");
            doc.setDocumentMetaData("成文日期", "2024/01/02");
            QVERIFY(doc.save());
        }
        MXDocument doc;
        QVERIFY(doc.open(path));
        QCOMPARE(doc.getDocProperty("Title", -1), QVariant("电子发票（副本）"));
        QCOMPARE(doc.getDocProperty("Author", -1), QVariant("测试"));
        // The same write is made to both kinds, but a PDF goes on allowing printing: false is
        // expected for the OFD and true for the PDF. PermsAnnot below was written to the OFD only.
        QCOMPARE(doc.getDocProperty("PermsPrint", -1), QVariant(!ofd));
        QCOMPARE(doc.getDocProperty("PermsAnnot", -1), QVariant(!ofd));
        QCOMPARE(doc.getDocumentMetaData("签发人"), QString("张三"));
        QCOMPARE(doc.getDocumentMetaData("成文日期"), QString("2024/01/02"));
        // The sample's own entries must still come first and in their old order; the two new ones
        // may only follow them.
        if (ofd)
            QCOMPARE(doc.getDocProperty("CustomDatas", -1).toStringList().mid(0, 3),
                     (QStringList{"native-producer,HuhuangSDK", "producer-version,v1.0.0518.2", "价税合计,10600.00"}));
        QCOMPARE(doc.getPageCount() > 0, true);
    }
}

void tst_DocProperties::signedPdfKeepsItsBytes()
{
    // Object 4 is form field and page widget in one, so it is listed under Fields and under
    // Annots, and its /V leads to the signature dictionary, object 5. The signature value is a
    // dummy: the test is about the structure, not about verifying it.
    const QByteArray signedPdf = MirvexTest::assemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
         "<< /FT /Sig /T (S1) /V 5 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R >>",
         "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 1 2 1] /Contents <00> >>"});
    const QString path = write("signed.pdf", signedPdf);
    {
        MXDocument doc;
        QVERIFY(doc.open(path));
        doc.setDocProperty("Title", "已签名", -1);
        QVERIFY(doc.save());
    }
    // A signature covers byte ranges of the file, so a save may only append to a signed PDF. The
    // old bytes must be an exact prefix of the new file, while the new title is still found when
    // it is opened again.
    QVERIFY(readFile(path).startsWith(signedPdf));
    MXDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(doc.getDocProperty("Title", -1), QVariant("已签名"));
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(tst_DocProperties)
#include "tst_docproperties.moc"
