// The attachment manager: the rows the attachments view shows, the files it
// opens (always inside the private folder, whatever the name) and exports,
// additions with their dates, and what failures leave behind.
#include "MXDocAttachedManager_Ofd.h"
#include "MXDocTempFiles.h"
#include "MXDocument.h"
#include "mxdoctest.h"
#include "ofdtestpackage.h"
#include "specialfiles.h"
#include "zel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

namespace {

// Both values go into one arg() call, so a percent sequence inside the records is left as it is
// and not taken for a placeholder.
QString attachmentXml(const QString &records)
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Attachments %1>%2</ofd:Attachments>")
        .arg(OfdTest::ns(), records);
}

// A one-page package with the given attachment records and files (paths
// below Doc_0/Attachs).
QByteArray withAttachments(const QString &records, const QList<QPair<QString, QByteArray>> &files = {})
{
    // The list's location is written relative to Doc_0, while the entries below need their full
    // path in the package. A file reaches the manager only if the FileLoc of a record names it, so
    // record() and files must use the same names.
    MirvexTest::Zip zip;
    zip.add("OFD.xml", OfdTest::ofdXml());
    QByteArray document = OfdTest::documentXml("0 0 100 100", 1);
    // The plain fixture has no link to an attachment list. It is inserted just before the closing
    // tag, which keeps the document well formed.
    document.replace("</ofd:Document>", "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments></ofd:Document>");
    zip.add("Doc_0/Document.xml", document);
    zip.add("Doc_0/DocumentRes.xml", OfdTest::resXml(QString()));
    zip.add("Doc_0/Pages/Page_0/Content.xml", OfdTest::pageXml(QString()));
    zip.add("Doc_0/Attachs/Attachments.xml", attachmentXml(records).toUtf8());
    for (const auto &f : files)
        zip.add("Doc_0/Attachs/" + f.first, f.second);
    return zip.bytes();
}

// The attrs come ready escaped from attr() and go in unchanged, while loc is escaped here. The id
// fills %1 first, so the second call finds %2 and %3 as the lowest placeholders left.
QString record(int id, const QString &attrs, const QString &loc)
{
    return QString("<ofd:Attachment ID=\"%1\" %2><ofd:FileLoc>%3</ofd:FileLoc></ofd:Attachment>")
        .arg(id)
        .arg(attrs, loc.toHtmlEscaped());
}

// A literal line break in an XML attribute is read back as a space, so it has to travel as a
// character reference. The replacement runs after the escaping; the other way round its ampersand
// would be escaped too and the name would hold the text of the reference.
QString attr(const QString &name, const QString &value)
{
    return QString("%1=\"%2\"").arg(name, value.toHtmlEscaped().replace("\n", "&#10;"));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase() first, and takes
// the rows of a test from the slot of the same name with _data added. The tests share m_dir and
// the private folder below it, so files of an earlier test can still be there.
class tst_AttachedManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void namesWithSuffix_data();
    void namesWithSuffix();
    void rowsOfTheSample();
    void outOfRangeIndexes();
    void hostileNamesStayInThePrivateFolder_data();
    void hostileNamesStayInThePrivateFolder();
    void sameNamesShareTheirOpenedFile();
    void exportWritesTheBytes();
    void failedReadsWriteNothing();
    void addTakesTheFileDates();
    void addRefusesWhatIsNoFile_data();
    void addRefusesWhatIsNoFile();
    void addReplacesByNameAndDeleteShifts();

private:
    // Gives the path of the file written, or a null string when the write failed. Calls without a
    // name write over the same doc.ofd, so a test that needs two packages at once has to name one
    // of them.
    QString write(const QByteArray &bytes, const QString &name = "doc.ofd")
    {
        const QString path = m_dir.filePath(name);
        return mxdoctest::writeFile(path, bytes) ? path : QString();
    }
    // Holds the packages, the export targets and the cache folder of the whole run, and takes them
    // along when the test object goes.
    QTemporaryDir m_dir;
};

void tst_AttachedManager::initTestCase()
{
    // The private folder goes below the test's own cache folder; dates of
    // additions are local time.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath("cache")));
    // The zone has to be set before tzset(), which reads it. With a fixed zone, mktime() and the
    // expected date strings agree on any machine.
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    zel_library_init(1, 0);
}

// The format is added as a suffix unless the name already ends in it, whatever the case. It does
// not replace another suffix: "notes.txt" with "pdf" gives "notes.txt.pdf".
void tst_AttachedManager::namesWithSuffix_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("shown");
    QTest::newRow("format appended") << attr("Name", "report") + " " + attr("Format", "pdf") << "report.pdf";
    QTest::newRow("suffix in another case") << attr("Name", "report.PDF") + " " + attr("Format", "pdf")
                                            << "report.PDF";
    QTest::newRow("another suffix") << attr("Name", "notes.txt") + " " + attr("Format", "pdf") << "notes.txt.pdf";
    QTest::newRow("no dot") << attr("Name", "README") + " " + attr("Format", "md") << "README.md";
    QTest::newRow("no format") << attr("Name", "plain") << "plain";
    // Without a Name the stored file's own name is shown. It already ends in the format, so the
    // result is "stored.bin" and not "stored.bin.bin".
    QTest::newRow("no Name") << attr("Format", "bin") << "stored.bin";
}

void tst_AttachedManager::namesWithSuffix()
{
    // Only attrs is fetched by hand, since QTEST looks up the expected value in the "shown" column
    // itself.
    QFETCH(QString, attrs);
    MXDocument doc;
    QVERIFY(doc.open(write(withAttachments(record(7, attrs, "stored.bin"), {{"stored.bin", "abc"}}))));
    MXDocAttachedManager *m = doc.getAttachedManager();
    QVERIFY(m);
    QCOMPARE(m->getAttachedCount(), 1);
    QTEST(m->getAttachInfo(0).name, "shown");
    // The opened copy carries the shown name.
    QTEST(QFileInfo(m->openAttached(0)).fileName(), "shown");
}

void tst_AttachedManager::rowsOfTheSample()
{
    const QString sample = mxdoctest::samplesDir() + "/ofdrw__999.ofd";
    if (!QFile::exists(sample))
        QSKIP("samples folder not available");
    MXDocument doc;
    QVERIFY(doc.open(sample));
    // The spy is set up after open(), so it counts only what reading the row and opening the
    // attachment would emit, which must be nothing.
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    MXDocAttachedManager *m = doc.getAttachedManager();
    const MXAttachedInfo info = m->getAttachInfo(0);
    QCOMPARE(info.name, QString("original_invoice.xml"));
    // The 41256 bytes checked below are about 40.3 times 1024. Rounding down would also give 40,
    // but addTakesTheFileDates() has 3000 bytes, about 2.9, shown as 3 KB, so the two together fix
    // rounding to the nearest.
    QCOMPARE(info.size, QString("40 KB"));
    QCOMPARE(info.createDate, QString("2020-08-17 19:13:09"));
    // A date or usage the record does not give is a null string and not merely an empty one.
    QVERIFY(info.modifyDate.isNull());
    QVERIFY(info.usage.isNull());
    QVERIFY(!info.visible);
    const QString opened = m->openAttached(0);
    QCOMPARE(QFileInfo(opened).size(), qint64(41256));
    QVERIFY(modified.isEmpty());
}

void tst_AttachedManager::outOfRangeIndexes()
{
    MXDocument doc;
    QVERIFY(doc.open(write(withAttachments(record(1, attr("Name", "a.txt"), "a.txt"), {{"a.txt", "a"}}))));
    MXDocAttachedManager *m = doc.getAttachedManager();
    const QString target = m_dir.filePath("never.txt");
    // With one record the valid index is 0, so these are one below the range, the first one past
    // its end, and one far outside.
    for (int index : {-1, 1, 100}) {
        const MXAttachedInfo info = m->getAttachInfo(index);
        QVERIFY(info.name.isNull() && info.size.isNull() && info.createDate.isNull() && !info.visible);
        QCOMPARE(m->openAttached(index), QString());
        // Nothing written is not an export.
        QVERIFY(!m->exportAttached(index, target));
        QVERIFY(!m->deleteAttached(index));
    }
    QVERIFY(!QFile::exists(target));
    // A PDF has no attachment manager at all.
    MXDocument pdf;
    QVERIFY(pdf.open(write(mxdoctest::makePdf(1), "a.pdf")));
    QVERIFY(!pdf.getAttachedManager());
}

void tst_AttachedManager::hostileNamesStayInThePrivateFolder_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("loc");
    QTest::newRow("climbing") << attr("Name", "../x") << "f.bin";
    QTest::newRow("absolute") << attr("Name", "/etc/passwd") << "f.bin";
    QTest::newRow("hidden") << attr("Name", ".bashrc") << "f.bin";
    QTest::newRow("device") << attr("Name", "CON") << "f.bin";
    QTest::newRow("device with suffix") << attr("Name", "nul") + " " + attr("Format", "txt") << "f.bin";
    QTest::newRow("line break") << attr("Name", "x\n.desktop") << "f.bin";
    // The name is 304 bytes long with its suffix, more than the 255 bytes that common Linux file
    // systems take for one name.
    QTest::newRow("300 bytes") << attr("Name", QString(300, 'n') + ".txt") << "f.bin";
    // The record has no Name, so the name comes from the file location.
    QTest::newRow("no name") << QString() << "f.bin";
}

void tst_AttachedManager::hostileNamesStayInThePrivateFolder()
{
    QFETCH(QString, attrs);
    QFETCH(QString, loc);
    MXDocument doc;
    QVERIFY(doc.open(write(withAttachments(record(3, attrs, loc), {{loc, "payload"}}))));
    const QString path = doc.getAttachedManager()->openAttached(0);
    QVERIFY(!path.isEmpty());
    const QFileInfo info(path);
    // The folder of the opened file must be exactly the private folder. A mere prefix check on the
    // path would let a subfolder, or a name that still holds "..", pass.
    QCOMPARE(info.absolutePath(), QFileInfo(MXDocTempFiles::folder()).absoluteFilePath());
    // Shows that the cache variable set in initTestCase() took effect, so the test does not write
    // into the cache of the user who runs it.
    QVERIFY(info.absoluteFilePath().startsWith(m_dir.filePath("cache")));
    QVERIFY(!info.fileName().startsWith('.'));
    QVERIFY(!info.fileName().contains('\n'));
    // Counted in UTF-8 bytes, as the file system does, and not in characters.
    QVERIFY(info.fileName().toUtf8().size() <= 160);
    // The prefix check covers both device rows, the bare "CON" and the "nul.txt" that the name and
    // format of the other row would make.
    QVERIFY(!info.fileName().startsWith("CON") && !info.fileName().startsWith("nul"));
    struct stat st;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask leaves the permission bits: the owner may read and write, and nobody else has
    // access.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(mxdoctest::readFile(path), QByteArray("payload"));
}

void tst_AttachedManager::sameNamesShareTheirOpenedFile()
{
    MXDocument doc;
    QVERIFY(doc.open(write(withAttachments(record(1, attr("Name", "same.txt"), "one.txt")
                                               + record(2, attr("Name", "same.txt"), "two.txt"),
                                           {{"one.txt", "first"}, {"two.txt", "second"}}))));
    MXDocAttachedManager *m = doc.getAttachedManager();
    // The first copy is read before the second is opened, because both records lead to one path
    // and the later open replaces the bytes there.
    const QString first = m->openAttached(0);
    QCOMPARE(mxdoctest::readFile(first), QByteArray("first"));
    const QString second = m->openAttached(1);
    QCOMPARE(second, first);
    QCOMPARE(mxdoctest::readFile(second), QByteArray("second"));
}

void tst_AttachedManager::exportWritesTheBytes()
{
    const QString sample = mxdoctest::samplesDir() + "/ofdrw__AddAttachment.ofd";
    if (!QFile::exists(sample))
        QSKIP("samples folder not available");
    MXDocument doc;
    QVERIFY(doc.open(sample));
    MXDocAttachedManager *m = doc.getAttachedManager();
    QCOMPARE(m->getAttachInfo(0).name, QString("Gao"));
    const QString target = m_dir.filePath("gao.jpg");
    QVERIFY(m->exportAttached(0, target));
    // The expected picture is taken straight from the package's entry, without the manager, so the
    // comparison does not rest on the code under test.
    QByteArray jpeg;
    for (const OfdTest::StoredEntry &e : OfdTest::storedEntries(mxdoctest::readFile(sample)))
        if (e.name == "Doc_0/Res/eg_tulip.jpg")
            jpeg = OfdTest::entryBytes(e);
    // Without this check a missing entry would leave jpeg empty, and an empty export would then
    // compare equal.
    QVERIFY(jpeg.size() > 1000);
    QCOMPARE(mxdoctest::readFile(target), jpeg);
    // A folder that does not exist cannot be written.
    QVERIFY(!m->exportAttached(0, m_dir.filePath("missing/gao.jpg")));
}

// A file that cannot be read out of the package leaves no file, partial or
// empty, and no path.
void tst_AttachedManager::failedReadsWriteNothing()
{
    // The list, an entry inflating beyond what it declares, and none at all
    // for the second record.
    MXDocument doc;
    {
        // The package is built by hand because withAttachments() has no way to add an entry that
        // declares a wrong size.
        MirvexTest::Zip z;
        z.add("OFD.xml", OfdTest::ofdXml());
        QByteArray document = OfdTest::documentXml("0 0 100 100", 1);
        document.replace("</ofd:Document>", "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments></ofd:Document>");
        z.add("Doc_0/Document.xml", document);
        z.add("Doc_0/DocumentRes.xml", OfdTest::resXml(QString()));
        z.add("Doc_0/Pages/Page_0/Content.xml", OfdTest::pageXml(QString()));
        z.add("Doc_0/Attachs/Attachments.xml",
              attachmentXml(record(1, attr("Name", "liar.bin"), "liar.bin")
                            + record(2, attr("Name", "gone.bin"), "gone.bin"))
                  .toUtf8());
        // The entry inflates to 200000 bytes but declares 100. The second record's file, gone.bin,
        // is not added at all.
        z.addDeflatedClaiming("Doc_0/Attachs/liar.bin", QByteArray(200000, 'q'), 100);
        QVERIFY(doc.open(write(z.bytes())));
    }
    MXDocAttachedManager *m = doc.getAttachedManager();
    // Earlier tests leave files in this folder, so it is compared with its own listing and not
    // expected to be empty. Hidden files are included, so a leftover whose name starts with a dot
    // would show as well.
    const QStringList before = QDir(MXDocTempFiles::folder()).entryList(QDir::Files | QDir::Hidden);
    for (int i = 0; i < 2; i++) {
        QCOMPARE(m->openAttached(i), QString());
        const QString target = m_dir.filePath(QString("export%1.bin").arg(i));
        QVERIFY(!m->exportAttached(i, target));
        QVERIFY(!QFile::exists(target));
    }
    QCOMPARE(QDir(MXDocTempFiles::folder()).entryList(QDir::Files | QDir::Hidden), before);
    // A file already at the target keeps its bytes.
    const QString kept = m_dir.filePath("kept.bin");
    // The failing export must not have opened the target for writing before the entry was read, or
    // these bytes would be lost.
    QVERIFY(mxdoctest::writeFile(kept, "mine"));
    QVERIFY(!m->exportAttached(0, kept));
    QCOMPARE(mxdoctest::readFile(kept), QByteArray("mine"));
}

void tst_AttachedManager::addTakesTheFileDates()
{
    MXDocument doc;
    QVERIFY(doc.open(write(OfdTest::onePage(QString()).bytes())));
    const QString file = m_dir.filePath("dated.txt");
    QVERIFY(mxdoctest::writeFile(file, QByteArray(3000, 'd')));
    // 11 May 2021, half past nine in the morning, local time.
    struct tm tm = {};
    // The years count from 1900 and the months from 0, so 121 and 4 stand for May 2021.
    tm.tm_year = 121;
    tm.tm_mon = 4;
    tm.tm_mday = 11;
    tm.tm_hour = 9;
    tm.tm_min = 30;
    // A negative value leaves it to mktime() to find out whether summer time applies.
    tm.tm_isdst = -1;
    struct utimbuf times = {mktime(&tm), mktime(&tm)};
    QCOMPARE(utime(QFile::encodeName(file).constData(), &times), 0);
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    MXDocAttachedManager *m = doc.getAttachedManager();
    QVERIFY(m->addAttached(file));
    QCOMPARE(modified.count(), 1);
    QCOMPARE(m->getAttachedCount(), 1);
    const MXAttachedInfo info = m->getAttachInfo(0);
    QCOMPARE(info.name, QString("dated.txt"));
    QCOMPARE(info.modifyDate, QString("2021-05-11 09:30:00"));
    // The creation date is checked by its length alone: the form "2021-05-11 09:30:00" has 19
    // characters.
    QCOMPARE(info.createDate.size(), 19);
    QCOMPARE(info.size, QString("3 KB"));
    QVERIFY(info.visible);
}

void tst_AttachedManager::addRefusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("character device") << "device";
    QTest::newRow("folder") << "folder";
    QTest::newRow("absent") << "absent";
}

void tst_AttachedManager::addRefusesWhatIsNoFile()
{
    QFETCH(QString, kind);
    QTemporaryDir here;
    QString path = here.filePath(kind);
    if (kind == "fifo") {
        // Opening a FIFO for reading blocks until a writer comes, and none does here. An add that
        // simply opened the path would hang the test instead of failing it.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "device") {
        QString why;
        path = MirvexTest::characterDevice(here.path(), &why);
        if (path.isEmpty())
            QSKIP(qPrintable(why));
    } else if (kind == "folder") {
        QVERIFY(QDir(here.path()).mkdir(kind));
    }
    // The "absent" row takes none of the branches above, so its path names nothing on disk.
    MXDocument doc;
    QVERIFY(doc.open(write(OfdTest::onePage(QString()).bytes())));
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    MXDocAttachedManager *m = doc.getAttachedManager();
    QVERIFY2(!m->addAttached(path), qPrintable(path));
    QVERIFY(modified.isEmpty());
    QCOMPARE(m->getAttachedCount(), 0);
}

// Adding a file of a shown name (in any case) replaces that row; deleting
// moves the later rows down; all of it survives a save.
void tst_AttachedManager::addReplacesByNameAndDeleteShifts()
{
    MXDocument doc;
    QVERIFY(doc.open(write(withAttachments(record(1, attr("Name", "report") + " " + attr("Format", "pdf"), "r.pdf")
                                               + record(2, attr("Name", "keep.txt"), "k.txt"),
                                           {{"r.pdf", "old report"}, {"k.txt", "keep"}}))));
    MXDocAttachedManager *m = doc.getAttachedManager();
    QVERIFY(QDir(m_dir.path()).mkpath("in"));
    // The first record is shown as "report.pdf", put together from its name and format. The match
    // is against that shown name, not against the bare "report" in the record.
    const QString replacement = m_dir.filePath("in/REPORT.PDF");
    QVERIFY(mxdoctest::writeFile(replacement, "new report"));
    const QString extra = m_dir.filePath("in/extra.bin");
    QVERIFY(mxdoctest::writeFile(extra, "extra"));
    QVERIFY(m->addAttached(replacement));
    QCOMPARE(m->getAttachedCount(), 2);
    // The row keeps its place and its old spelling; only the content is replaced, which the export
    // after the save shows.
    QCOMPARE(m->getAttachInfo(0).name, QString("report.pdf"));
    QVERIFY(m->addAttached(extra));
    QCOMPARE(m->getAttachedCount(), 3);
    // Set up after the two additions, so the single signal belongs to the deletion.
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    QVERIFY(m->deleteAttached(1));
    QCOMPARE(modified.count(), 1);
    QCOMPARE(m->getAttachInfo(1).name, QString("extra.bin"));
    const QString saved = m_dir.filePath("saved.ofd");
    QVERIFY(doc.saveAs(saved));

    MXDocument again;
    QVERIFY(again.open(saved));
    MXDocAttachedManager *m2 = again.getAttachedManager();
    QCOMPARE(m2->getAttachedCount(), 2);
    const QString out = m_dir.filePath("report-out.pdf");
    // The shown name did not change with the replacement, so only the bytes can tell the new file
    // from the old one.
    QVERIFY(m2->exportAttached(0, out));
    QCOMPARE(mxdoctest::readFile(out), QByteArray("new report"));
    // A successful export replaces a file already at the target. The 5 bytes of "extra" go over a
    // 10-byte file, so an export that did not shorten it would leave a tail behind.
    QVERIFY(m2->exportAttached(1, out));
    QCOMPARE(mxdoctest::readFile(out), QByteArray("extra"));
}

QTEST_MAIN(tst_AttachedManager)
#include "tst_attachedmanager.moc"
