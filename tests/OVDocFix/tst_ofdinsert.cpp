// Inserting the pages of an OFD file that shares much between its pages,
// or that asks for more than a document may hold: what the pages share is
// copied once and stays shared, the inserted pages draw as they did in
// their file (also after saving), and an insertion beyond the budget is
// refused with the reason and leaves the document as it was.
#include "ofdtestpackage.h"
#include "oversizedofd.h"

#include <QRegularExpression>
#include <QtTest>

using namespace OfdTest;

class tst_OfdInsert : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sharedPartsCopiedOnce_data();
    void sharedPartsCopiedOnce();
    void beyondTheBudgetRefused();
    void templatesSharingOneFile();

private:
    QTemporaryDir m_dir;
};

namespace {

const int kPages = 1000;

// A picture that does not compress: a copy too many shows in the package.
QByteArray noisePng()
{
    return OfdTest::noisePng(128, 12345);
}

// A composite unit of many small paths, drawn across each page.
QString compositeUnit(int id)
{
    QString paths;
    for (int i = 0; i < 200; i++)
        paths += QString("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 4 4\" Fill=\"true\" Stroke=\"false\">"
                         "<ofd:FillColor Value=\"200 0 %4\"/><ofd:AbbreviatedData>M 0 0 L 4 0 L 4 4 C"
                         "</ofd:AbbreviatedData></ofd:PathObject>")
                     .arg(100 + i)
                     .arg(i % 20 * 4)
                     .arg(i / 20 * 4)
                     .arg(i % 256);
    return QString("<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"%1\" Width=\"80\" Height=\"40\">"
                   "<ofd:Content><ofd:Layer ID=\"99\">%2</ofd:Layer></ofd:Content></ofd:CompositeGraphicUnit>"
                   "</ofd:CompositeGraphicUnits>")
        .arg(id)
        .arg(paths);
}

QString multiMedia(int id, const QString &file)
{
    return QString("<ofd:MultiMedia ID=\"%1\" Type=\"Image\" Format=\"PNG\"><ofd:MediaFile>%2</ofd:MediaFile>"
                   "</ofd:MultiMedia>")
        .arg(id)
        .arg(file);
}

// One page's units: the composite unit twice and the picture `media`.
QString pageUnits(int media)
{
    return QString("<ofd:Layer ID=\"2\" Type=\"Body\">"
                   "<ofd:CompositeObject ID=\"3\" Boundary=\"5 5 80 40\" ResourceID=\"20\"/>"
                   "<ofd:CompositeObject ID=\"4\" Boundary=\"5 50 80 40\" ResourceID=\"20\"/>"
                   "<ofd:ImageObject ID=\"5\" Boundary=\"60 60 30 30\" CTM=\"30 0 0 30 0 0\" ResourceID=\"%1\"/>"
                   "</ofd:Layer>")
        .arg(media);
}

// A package of kPages pages that share: "resource file" a PageRes file
// every page lists (the composite unit and the picture in it), "content
// file" one content file that every page names, "picture spellings"
// one picture that document resources name in other spellings (the
// package finds its entries without regard to case).
QByteArray sharingSource(const QString &kind, const QByteArray &png)
{
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    QString list;
    for (int i = 0; i < kPages; i++)
        list += QString("<ofd:Page ID=\"%1\" BaseLoc=\"%2\"/>")
                    .arg(1000 + i)
                    .arg(kind == "content file" ? QString("Pages/Shared.xml")
                                                : QString("Pages/Page_%1/Content.xml").arg(i));
    zip.add("Doc_0/Document.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                    "<ofd:MaxUnitID>9999</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100"
                    "</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>"
                    "</ofd:CommonData><ofd:Pages>%2</ofd:Pages></ofd:Document>")
                .arg(ns(), list)
                .toUtf8());
    zip.add("Doc_0/Res/pic.png", png);
    const QString pageRes = "<ofd:PageRes>../Res.xml</ofd:PageRes>";
    if (kind == "picture spellings") {
        const QStringList spellings = {"pic.png", "PIC.png", "Pic.png", "./pic.PNG", "pIc.png", "piC.Png"};
        QString media;
        for (int k = 0; k < spellings.size(); k++)
            media += multiMedia(21 + k, spellings.at(k));
        zip.addDeflated("Doc_0/DocumentRes.xml",
                        resXml(compositeUnit(20) + "<ofd:MultiMedias>" + media + "</ofd:MultiMedias>"));
        for (int i = 0; i < kPages; i++)
            zip.addDeflated(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i),
                            pageXml(pageUnits(21 + i % spellings.size())));
        return zip.bytes();
    }
    zip.add("Doc_0/DocumentRes.xml", resXml(QString()));
    // The PageRes file's BaseLoc leads to the document's Res folder.
    zip.addDeflated("Doc_0/Pages/Res.xml",
                    resXml(compositeUnit(20) + "<ofd:MultiMedias>" + multiMedia(21, "pic.png") +
                           "</ofd:MultiMedias>")
                        .replace("BaseLoc=\"Res\"", "BaseLoc=\"../Res\""));
    if (kind == "content file") {
        zip.addDeflated("Doc_0/Pages/Shared.xml", pageXml(pageUnits(21), "<ofd:PageRes>Res.xml</ofd:PageRes>"));
        return zip.bytes();
    }
    for (int i = 0; i < kPages; i++)
        zip.addDeflated(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i), pageXml(pageUnits(21), pageRes));
    return zip.bytes();
}

// The entries of a package, inflated.
QMap<QString, QByteArray> unpacked(const QString &path)
{
    QMap<QString, QByteArray> out;
    for (const StoredEntry &e : storedEntries(MirvexTest::readFile(path)))
        out.insert(QString::fromUtf8(e.name), entryBytes(e));
    return out;
}

qint64 unpackedSize(const QMap<QString, QByteArray> &entries)
{
    qint64 total = 0;
    for (const QByteArray &bytes : entries)
        total += bytes.size();
    return total;
}



QString errorText(zel_document_s *doc, zel_result code)
{
    char *text = zel_get_error_msg(doc, code);
    const QString out = QString::fromUtf8(text);
    zel_free(text);
    return out;
}

} // namespace

void tst_OfdInsert::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

void tst_OfdInsert::cleanupTestCase()
{
    zel_library_release();
}

void tst_OfdInsert::sharedPartsCopiedOnce_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"resource file", "content file", "picture spellings"})
        QTest::newRow(kind) << QString(kind);
}

// Each shared part is one copy in the saved document, which is about as
// large as its two sources together, and every inserted page draws as in
// its file, before and after saving.
void tst_OfdInsert::sharedPartsCopiedOnce()
{
    QFETCH(QString, kind);
    const QByteArray png = noisePng();
    const QString source = m_dir.filePath(kind + ".ofd");
    const QString target = m_dir.filePath(kind + "-target.ofd");
    const QString saved = m_dir.filePath(kind + "-saved.ofd");
    QVERIFY(writeFile(source, sharingSource(kind, png)));
    QVERIFY(writeFile(target, colourPages({Qt::green}).bytes()));

    zel_document_s *from = openOfdFile(source);
    QVERIFY(from);
    const QImage first = drawSquarePage(from, 1), last = drawSquarePage(from, kPages);
    zel_close_document(from);
    QVERIFY(!first.isNull());
    QCOMPARE(last, first);

    zel_document_s *doc = openOfdFile(target);
    QVERIFY(doc);
    QCOMPARE(zel_insert_page_from_file(doc, QFile::encodeName(source).constData(), "*", 2), zel_result(ZEL_OK));
    QCOMPARE(zel_count_pages(doc), 1 + kPages);
    QCOMPARE(drawSquarePage(doc, 2), first);
    QCOMPARE(drawSquarePage(doc, 1 + kPages), first);
    QCOMPARE(zel_saveas_document(doc, QFile::encodeName(saved).constData()), zel_result(ZEL_OK));
    zel_close_document(doc);

    const QMap<QString, QByteArray> out = unpacked(saved);
    int units = 0, pictures = 0;
    const QRegularExpression unit("<(\\w+:)?CompositeGraphicUnit[\\s>]");
    for (auto e = out.begin(); e != out.end(); ++e) {
        pictures += e.value() == png;
        units += QString::fromUtf8(e.value()).count(unit);
    }
    QCOMPARE(units, 1);
    QCOMPARE(pictures, 1);
    const qint64 both = unpackedSize(unpacked(source)) + unpackedSize(unpacked(target));
    QVERIFY2(unpackedSize(out) < both + both / 4,
             qPrintable(QString("%1 bytes unpacked from %2").arg(unpackedSize(out)).arg(both)));

    zel_document_s *reopened = openOfdFile(saved);
    QVERIFY(reopened);
    QCOMPARE(zel_count_pages(reopened), 1 + kPages);
    QCOMPARE(drawSquarePage(reopened, 2), first);
    QCOMPARE(drawSquarePage(reopened, 1 + kPages), first);
    zel_close_document(reopened);
}

// A small package whose pictures inflate to more than the document may
// take in: refused with the reason, the document as it was.
void tst_OfdInsert::beyondTheBudgetRefused()
{
    const QString source = m_dir.filePath("bomb.ofd");
    QVERIFY(writeFile(source, MirvexTest::oversizedPicturesOfd()));
    QVERIFY(QFileInfo(source).size() < 1 << 20);

    const QString target = m_dir.filePath("bomb-target.ofd");
    QVERIFY(writeFile(target, colourPages({Qt::green, Qt::blue}).bytes()));
    zel_document_s *doc = openOfdFile(target);
    QVERIFY(doc);
    const QString before = m_dir.filePath("bomb-before.ofd"), after = m_dir.filePath("bomb-after.ofd");
    QCOMPARE(zel_document_write_copy(doc, QFile::encodeName(before).constData()), zel_result(ZEL_OK));

    const zel_result rc = zel_insert_page_from_file(doc, QFile::encodeName(source).constData(), "*", 2);
    QCOMPARE(rc, zel_result(ZEL_ERROR_TOO_LARGE));
    const QString why = errorText(doc, rc);
    QVERIFY2(why.contains("more than 512 MiB"), qPrintable(why));
    QCOMPARE(zel_count_pages(doc), 2);
    QCOMPARE(zel_document_write_copy(doc, QFile::encodeName(after).constData()), zel_result(ZEL_OK));
    QCOMPARE(MirvexTest::readFile(after), MirvexTest::readFile(before));
    QCOMPARE(drawSquarePage(doc, 2).pixelColor(px(50), px(50)), QColor(Qt::blue));
    zel_close_document(doc);
}

// A page whose many templates all name one file, its own content file:
// the file is copied once for them all, each template keeps its own entry,
// and the page draws as in its file.
void tst_OfdInsert::templatesSharingOneFile()
{
    const int templates = 500;
    QString declared, used;
    for (int k = 0; k < templates; k++) {
        declared += QString("<ofd:TemplatePage ID=\"%1\" Name=\"t%2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>")
                        .arg(2000 + k)
                        .arg(k);
        used += QString("<ofd:Template TemplateID=\"%1\"/>").arg(2000 + k);
    }
    const QString source = m_dir.filePath("templates.ofd");
    const QString target = m_dir.filePath("templates-target.ofd");
    const QString saved = m_dir.filePath("templates-saved.ofd");
    QVERIFY(writeFile(source, onePage(fillUnit(Qt::red, 30), QString(), declared, used).bytes()));
    QVERIFY(writeFile(target, colourPages({Qt::green}).bytes()));

    zel_document_s *from = openOfdFile(source);
    QVERIFY(from);
    const QImage page = drawSquarePage(from, 1);
    zel_close_document(from);
    QCOMPARE(page.pixelColor(px(10), px(10)), QColor(Qt::red));

    zel_document_s *doc = openOfdFile(target);
    QVERIFY(doc);
    QCOMPARE(zel_insert_page_from_file(doc, QFile::encodeName(source).constData(), "*", 2), zel_result(ZEL_OK));
    QCOMPARE(drawSquarePage(doc, 2), page);
    QCOMPARE(zel_saveas_document(doc, QFile::encodeName(saved).constData()), zel_result(ZEL_OK));
    zel_close_document(doc);

    const QMap<QString, QByteArray> out = unpacked(saved);
    const QByteArray document = out.value("Doc_0/Document.xml");
    QCOMPARE(document.count("<ofd:TemplatePage "), templates);
    QStringList copies;
    for (auto e = out.begin(); e != out.end(); ++e)
        if (e.value().contains("<ofd:Template "))
            copies << e.key();
    // The inserted page and the one copy of the file its templates name.
    QCOMPARE(copies.size(), 2);
    const qint64 both = unpackedSize(unpacked(source)) + unpackedSize(unpacked(target));
    QVERIFY2(unpackedSize(out) < 2 * both,
             qPrintable(QString("%1 bytes unpacked from %2").arg(unpackedSize(out)).arg(both)));

    zel_document_s *reopened = openOfdFile(saved);
    QVERIFY(reopened);
    QCOMPARE(drawSquarePage(reopened, 2), page);
    zel_close_document(reopened);
}

QTEST_GUILESS_MAIN(tst_OfdInsert)
#include "tst_ofdinsert.moc"
