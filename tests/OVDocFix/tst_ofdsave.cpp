// Saving OFD packages: what a saved package keeps byte for byte, what an
// edit writes and leaves out, pages of another file with everything they
// draw, every sample document saved and opened again, and a save refused
// when a file of it could not be read back, or when its name is not a
// regular file.
#include "ofdtestpackage.h"
#include "specialfiles.h"
#include "zeltestpdf.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using OfdTest::StoredEntry;

namespace {

zel_document_s *openDoc(const QString &path)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return nullptr;
    zel_set_show_params(doc, 1.0f, 0.0f);
    return doc;
}

// Pictures of every page at a small zoom: what "the same pages and pixels"
// compares.
QList<QImage> pictures(zel_document_s *doc, float zoom = 0.25f)
{
    QList<QImage> list;
    for (int n = 1; n <= zel_count_pages(doc); n++)
        list << zeltestRenderPage(doc, n, zoom, 0);
    return list;
}

QList<QImage> picturesOf(const QString &path, float zoom = 0.25f)
{
    zel_document_s *doc = openDoc(path);
    const QList<QImage> list = doc ? pictures(doc, zoom) : QList<QImage>();
    zel_close_document(doc);
    return list;
}

QMap<QByteArray, StoredEntry> entriesByName(const QString &path)
{
    QMap<QByteArray, StoredEntry> map;
    for (const StoredEntry &e : OfdTest::storedEntries(MirvexTest::readFile(path)))
        map.insert(e.name, e);
    return map;
}

bool sameStored(const StoredEntry &a, const StoredEntry &b)
{
    return a.method == b.method && a.crc == b.crc && a.size == b.size && a.data == b.data;
}

// Every ID attribute of every XML file of a package, with its file.
QMultiMap<quint32, QByteArray> idsOf(const QString &path)
{
    QMultiMap<quint32, QByteArray> ids;
    for (const StoredEntry &e : OfdTest::storedEntries(MirvexTest::readFile(path))) {
        if (!e.name.endsWith(".xml"))
            continue;
        QXmlStreamReader xml(OfdTest::entryBytes(e));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.attributes().hasAttribute("ID"))
                ids.insert(xml.attributes().value("ID").toUInt(), e.name);
        }
    }
    return ids;
}

QByteArray entryText(const QString &path, const QByteArray &name)
{
    return OfdTest::entryBytes(entriesByName(path).value(name));
}

// Another file whose pages draw with everything a page can use: page 1 a
// template, an image, a DrawParam inheriting from another and a colour
// space of PublicRes; page 2 a PageRes that reuses a document resource's
// ID, and a link to page 1.
QByteArray richFile()
{
    using namespace OfdTest;
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml",
        QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                "<ofd:MaxUnitID>30</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100"
                "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
                "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>"
                "<ofd:TemplatePage ID=\"7\" Name=\"bar\" BaseLoc=\"Tpls/Tpl_0/Content.xml\"/>"
                "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"10\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                "<ofd:Page ID=\"11\" BaseLoc=\"Pages/Page_1/Content.xml\"/></ofd:Pages></ofd:Document>")
            .arg(ns())
            .toUtf8());
    zip.add("Doc_0/PublicRes.xml",
        resXml("<ofd:ColorSpaces><ofd:ColorSpace ID=\"2\" Type=\"RGB\"/></ofd:ColorSpaces>"));
    zip.add("Doc_0/DocumentRes.xml",
        resXml("<ofd:MultiMedias><ofd:MultiMedia ID=\"5\" Type=\"Image\"><ofd:MediaFile>pic.png"
               "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias><ofd:DrawParams>"
               "<ofd:DrawParam ID=\"6\"><ofd:FillColor Value=\"255 0 0\"/></ofd:DrawParam>"
               "<ofd:DrawParam ID=\"8\" Relative=\"6\" LineWidth=\"1\"/></ofd:DrawParams>"));
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(QColor(250, 200, 0));
    zip.add("Doc_0/Res/pic.png", pngOf(pic));
    const QString square = "<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 40 40\" Fill=\"true\" "
                           "Stroke=\"false\" %4><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 40 L 0 40 C"
                           "</ofd:AbbreviatedData>%5</ofd:PathObject>";
    zip.add("Doc_0/Tpls/Tpl_0/Content.xml",
        pageXml("<ofd:Layer ID=\"20\">" + square.arg(21).arg(0).arg(0).arg("", "<ofd:FillColor Value=\"0 0 0\"/>")
            + "</ofd:Layer>"));
    zip.add("Doc_0/Pages/Page_0/Content.xml",
        pageXml("<ofd:Layer ID=\"12\"><ofd:ImageObject ID=\"13\" ResourceID=\"5\" Boundary=\"50 0 40 40\" "
                "CTM=\"40 0 0 40 0 0\"/>"
                + square.arg(14).arg(0).arg(50).arg("DrawParam=\"8\"", "")
                + square.arg(15).arg(50).arg(50).arg("", "<ofd:FillColor ColorSpace=\"2\" Value=\"0 0 255\"/>")
                + "</ofd:Layer>",
            "<ofd:Template TemplateID=\"7\"/>"));
    zip.add("Doc_0/Pages/Page_1/Res/PageRes.xml",
        resXml("<ofd:DrawParams><ofd:DrawParam ID=\"6\"><ofd:FillColor Value=\"0 200 0\"/>"
               "</ofd:DrawParam></ofd:DrawParams>"));
    zip.add("Doc_0/Pages/Page_1/Content.xml",
        QString("<?xml version=\"1.0\"?><ofd:Page %1><ofd:PageRes>Res/PageRes.xml</ofd:PageRes>"
                "<ofd:Area><ofd:PhysicalBox>0 0 120 90</ofd:PhysicalBox></ofd:Area><ofd:Content>"
                "<ofd:Layer ID=\"16\">%2</ofd:Layer></ofd:Content><ofd:Actions><ofd:Action Event=\"CLICK\">"
                "<ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"10\" Left=\"0\" Top=\"0\"/></ofd:Goto>"
                "</ofd:Action></ofd:Actions></ofd:Page>")
            .arg(ns(), square.arg(17).arg(30).arg(30).arg("DrawParam=\"6\"", ""))
            .toUtf8());
    return zip.bytes();
}

} // namespace

class TestOfdSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { zel_library_init(1, 0); }
    void cleanupTestCase() { zel_library_release(); }
    void unchangedEntriesKeepTheirBytes();
    void sealsStayOnTheirPage();
    void deletedPageLeavesItsFiles();
    void declaredEncodingKept();
    void otherPagesBringWhatTheyDraw_data();
    void otherPagesBringWhatTheyDraw();
    void samplesSaveAndReopen_data();
    void samplesSaveAndReopen();
    void samplesEdited_data();
    void samplesEdited();
    void fileTooLargeToReadIsNotSaved();
    void onlyRegularFilesAreReplaced_data();
    void onlyRegularFilesAreReplaced();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();

private:
    QString copySample(const QString &name);
    QTemporaryDir m_dir;
};

QString TestOfdSave::copySample(const QString &name)
{
    const QString from = QDir(MirvexTest::samplesDir()).filePath(name);
    if (!QFile::exists(from))
        return QString();
    const QString to = m_dir.filePath("copy-" + name);
    QFile::remove(to);
    return QFile::copy(from, to) ? to : QString();
}

void TestOfdSave::unchangedEntriesKeepTheirBytes()
{
    // A page added at the end of a sealed sample: every entry but
    // Document.xml and the new page's keeps its stored bytes (what the
    // seals digest), and the package reads as before plus the page.
    const QString path = copySample("ofdrw__h.ofd");
    if (path.isEmpty())
        QSKIP("no sample documents (set MIRVEX_SAMPLES)");
    const QMap<QByteArray, StoredEntry> before = entriesByName(path);
    const QList<QImage> pages = picturesOf(path);
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    fz_page_s *added = zel_insert_page_with_box(doc, 6, 0, 0, 210, 297);
    QVERIFY(added);
    zel_drop_page(added);
    QCOMPARE(zel_save_document(doc), zel_result(0));
    // Saved twice from the same state: the second save writes the same.
    QCOMPARE(zel_save_document(doc), zel_result(0));
    zel_close_document(doc);

    const QMap<QByteArray, StoredEntry> after = entriesByName(path);
    QStringList changed, added_;
    for (auto it = before.begin(); it != before.end(); ++it) {
        QVERIFY2(after.contains(it.key()), it.key().constData());
        if (!sameStored(it.value(), after.value(it.key())))
            changed << it.key();
    }
    for (const QByteArray &name : after.keys())
        if (!before.contains(name))
            added_ << name;
    QCOMPARE(changed, QStringList{"Doc_0/Document.xml"});
    QCOMPARE(added_, QStringList{"Doc_0/Pages/Page_5/Content.xml"});
    QCOMPARE(OfdTest::storedEntries(MirvexTest::readFile(path)).first().name, QByteArray("Doc_0/Document.xml"));

    const QList<QImage> saved = picturesOf(path);
    QCOMPARE(saved.size(), 6);
    for (int i = 0; i < 5; i++)
        QVERIFY2(saved.at(i) == pages.at(i), qPrintable(QString("page %1").arg(i + 1)));
    QCOMPARE(saved.at(5).size(), QSize(199, 281)); // A4 at zoom 0.25
    QCOMPARE(saved.at(5).pixel(100, 140), qRgb(255, 255, 255));
}

void TestOfdSave::sealsStayOnTheirPage()
{
    // Seals name their page by ID: moved pages, and handles held across the
    // move, show the seals they showed before; saved, the same.
    const QString path = copySample("ofdrw__h.ofd");
    if (path.isEmpty())
        QSKIP("no sample documents (set MIRVEX_SAMPLES)");
    const QList<QImage> before = picturesOf(path);
    QCOMPARE(before.size(), 5);
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    QList<fz_page_s *> held;
    QList<QRectF> boxes;
    for (int n = 1; n <= 5; n++) {
        held << zel_load_page(doc, n);
        int32_t box[4];
        QCOMPARE(zel_document_get_page_box(doc, n, 0, box), zel_result(0));
        boxes << QRectF(box[0], box[1], box[2] - box[0], box[3] - box[1]);
    }
    QCOMPARE(zel_move_page_to(doc, 1, 5), zel_result(0));
    QCOMPARE(zel_move_page_to(doc, 2, 4), zel_result(0));
    const QList<int> order = {2, 4, 5, 3, 1}; // former numbers, in page order
    for (int n = 1; n <= 5; n++) {
        QVERIFY2(zeltestRender(held.at(n - 1), boxes.at(n - 1), 0.25f, 0) == before.at(n - 1),
            qPrintable(QString("held page %1").arg(n)));
        QVERIFY2(zeltestRenderPage(doc, n, 0.25f, 0) == before.at(order.at(n - 1) - 1),
            qPrintable(QString("page %1").arg(n)));
    }
    for (fz_page_s *page : held)
        zel_drop_page(page);
    QCOMPARE(zel_save_document(doc), zel_result(0));
    zel_close_document(doc);
    const QList<QImage> saved = picturesOf(path);
    for (int n = 1; n <= 5; n++)
        QVERIFY2(saved.at(n - 1) == before.at(order.at(n - 1) - 1), qPrintable(QString("saved page %1").arg(n)));
}

void TestOfdSave::deletedPageLeavesItsFiles()
{
    // Page 2 has an annotation file: deleting the page takes its entry out
    // of Annotations.xml and leaves both files out of the package.
    OfdTest::Zip zip = OfdTest::colourPages({Qt::red, Qt::green, Qt::blue}, 1,
        "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>");
    zip.add("Doc_0/Annots/Annotations.xml",
        QString("<?xml version=\"1.0\"?><ofd:Annotations %1><ofd:Page PageID=\"1\"><ofd:FileLoc>"
                "Page_0/Annotation.xml</ofd:FileLoc></ofd:Page><ofd:Page PageID=\"4\"><ofd:FileLoc>"
                "Page_1/Annotation.xml</ofd:FileLoc></ofd:Page></ofd:Annotations>")
            .arg(OfdTest::ns())
            .toUtf8());
    const QByteArray annot = QString("<?xml version=\"1.0\"?><ofd:PageAnnot %1><ofd:Annot ID=\"50\" "
                                     "Type=\"Highlight\"/></ofd:PageAnnot>")
                                 .arg(OfdTest::ns())
                                 .toUtf8();
    zip.add("Doc_0/Annots/Page_0/Annotation.xml", annot);
    zip.add("Doc_0/Annots/Page_1/Annotation.xml", annot);
    const QByteArray bytes = zip.bytes();
    const QString path = m_dir.filePath("annotated.ofd");
    QVERIFY(MirvexTest::writeFile(path, bytes));
    const QMap<QByteArray, StoredEntry> before = entriesByName(path);
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    fz_page_s *held = zel_load_page(doc, 2);
    QCOMPARE(zel_delete_page(doc, 2), zel_result(0));
    QCOMPARE(zel_save_document(doc), zel_result(0));
    // The deleted page still draws for whoever holds it.
    const QImage image = zeltestRender(held, QRectF(0, 0, 378, 378), 0.1f, 0);
    QCOMPARE(image.pixel(18, 18), qRgb(0, 255, 0));
    zel_drop_page(held);
    zel_close_document(doc);

    const QMap<QByteArray, StoredEntry> after = entriesByName(path);
    QVERIFY(!after.contains("Doc_0/Pages/Page_1/Content.xml"));
    QVERIFY(!after.contains("Doc_0/Annots/Page_1/Annotation.xml"));
    for (const QByteArray &name : {QByteArray("Doc_0/Pages/Page_0/Content.xml"),
             QByteArray("Doc_0/Pages/Page_2/Content.xml"), QByteArray("Doc_0/Annots/Page_0/Annotation.xml"),
             QByteArray("OFD.xml")})
        QVERIFY2(sameStored(before.value(name), after.value(name)), name.constData());
    const QByteArray list = entryText(path, "Doc_0/Annots/Annotations.xml");
    QVERIFY(list.contains("PageID=\"1\""));
    QVERIFY(!list.contains("PageID=\"4\""));
    QVERIFY(!list.contains("Page_1/Annotation.xml"));
    zel_document_s *saved = openDoc(path);
    QVERIFY(saved);
    QCOMPARE(zel_count_pages(saved), 2);
    zel_close_document(saved);
}

void TestOfdSave::declaredEncodingKept()
{
    // Document.xml in GB2312 (as some writers make it), with a bookmark
    // named 书签: written back, its bytes and its declaration stay.
    OfdTest::Zip colours = OfdTest::colourPages({Qt::red, Qt::green});
    OfdTest::Zip zip;
    const QByteArray gbk("\xca\xe9\xc7\xa9");
    for (const StoredEntry &e : OfdTest::storedEntries(colours.bytes())) {
        QByteArray text = OfdTest::entryBytes(e);
        if (e.name == "Doc_0/Document.xml") {
            text.replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\" encoding=\"GB2312\"?>");
            text.replace("</ofd:Pages>", "</ofd:Pages><ofd:Bookmarks><ofd:Bookmark Name=\"" + gbk
                                             + "\"/></ofd:Bookmarks>");
        }
        zip.addRaw(e.name, text);
    }
    const QString path = m_dir.filePath("gbk.ofd");
    QVERIFY(MirvexTest::writeFile(path, zip.bytes()));
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    QCOMPARE(zel_move_page_to(doc, 2, 1), zel_result(0));
    QCOMPARE(zel_save_document(doc), zel_result(0));
    zel_close_document(doc);
    const QByteArray document = entryText(path, "Doc_0/Document.xml");
    QVERIFY2(document.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"), document.left(60).constData());
    QVERIFY(document.contains("Name=\"" + gbk + "\""));
    QVERIFY(document.indexOf("Page_1/Content.xml") < document.indexOf("Page_0/Content.xml"));
}

void TestOfdSave::otherPagesBringWhatTheyDraw_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QList<int>>("pages"); // of the other file, in order
    QTest::newRow("both pages") << "*" << QList<int>{1, 2};
    QTest::newRow("the page with its own resources alone") << "2" << QList<int>{2};
    QTest::newRow("reversed") << "2,1" << QList<int>{2, 1};
}

void TestOfdSave::otherPagesBringWhatTheyDraw()
{
    QFETCH(QString, range);
    QFETCH(QList<int>, pages);
    // The document's IDs (1 .. 6) overlap the other file's everywhere.
    const QString path = m_dir.filePath("doc.ofd");
    QVERIFY(MirvexTest::writeFile(path, OfdTest::colourPages({Qt::red, Qt::blue}).bytes()));
    const QString other = m_dir.filePath("rich.ofd");
    QVERIFY(MirvexTest::writeFile(other, richFile()));
    const QList<QImage> wanted = picturesOf(other, 0.5f);
    QCOMPARE(wanted.size(), 2);

    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    QCOMPARE(zel_insert_page_from_file(doc, other.toUtf8().constData(), range.toUtf8().constData(), 2),
        zel_result(0));
    const QString saved = m_dir.filePath("saved.ofd");
    QCOMPARE(zel_saveas_document(doc, saved.toUtf8().constData()), zel_result(0));
    for (zel_document_s *d : {doc, openDoc(saved)}) {
        QVERIFY(d);
        QCOMPARE(zel_count_pages(d), 2 + pages.size());
        const QList<QImage> got = pictures(d, 0.5f);
        for (int i = 0; i < pages.size(); i++)
            QVERIFY2(got.at(1 + i) == wanted.at(pages.at(i) - 1),
                qPrintable(QString("inserted page %1").arg(pages.at(i))));
        zel_close_document(d);
    }

    // One object per ID, all at most MaxUnitID, which went up.
    const QMultiMap<quint32, QByteArray> ids = idsOf(saved);
    for (quint32 id : ids.uniqueKeys())
        QVERIFY2(ids.count(id) == 1, qPrintable(QString("ID %1 used %2 times").arg(id).arg(ids.count(id))));
    const QByteArray document = entryText(saved, "Doc_0/Document.xml");
    QXmlStreamReader xml(document);
    quint32 max = 0;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("MaxUnitID"))
            max = xml.readElementText().toUInt();
    QVERIFY(max > 6);
    QCOMPARE(ids.lastKey(), max);
    // The link of page 2 follows page 1 when it came along, and goes when not.
    const bool withFirst = pages.contains(1);
    bool linked = false;
    for (const StoredEntry &e : OfdTest::storedEntries(MirvexTest::readFile(saved)))
        linked = linked || OfdTest::entryBytes(e).contains("PageID=");
    QCOMPARE(linked, withFirst);
    // The other file's page resources did not come as PageRes files.
    QVERIFY(!document.contains("PageRes"));
}

void TestOfdSave::samplesSaveAndReopen_data()
{
    QTest::addColumn<QString>("name");
    const QDir dir(MirvexTest::samplesDir());
    for (const QString &name : dir.entryList({"*.ofd"}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << name;
    if (dir.entryList({"*.ofd"}, QDir::Files).isEmpty())
        QTest::newRow("none") << QString();
}

void TestOfdSave::samplesSaveAndReopen()
{
    // Saved unchanged, the package keeps every entry's bytes; with its page
    // list written anew (a page moved and moved back), it reads the same.
    QFETCH(QString, name);
    const QString path = name.isEmpty() ? QString() : copySample(name);
    if (path.isEmpty())
        QSKIP("no sample documents (set MIRVEX_SAMPLES)");
    const QList<StoredEntry> before = OfdTest::storedEntries(MirvexTest::readFile(path));
    const QList<QImage> pages = picturesOf(path);
    QVERIFY(!pages.isEmpty());
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    QCOMPARE(zel_save_document(doc), zel_result(0));
    const QList<StoredEntry> same = OfdTest::storedEntries(MirvexTest::readFile(path));
    QCOMPARE(same.size(), before.size());
    for (int i = 0; i < same.size(); i++)
        QVERIFY2(same.at(i).name == before.at(i).name && sameStored(same.at(i), before.at(i)),
            before.at(i).name.constData());
    if (pages.size() > 1) {
        QCOMPARE(zel_move_page_to(doc, 1, pages.size()), zel_result(0));
        QCOMPARE(zel_move_page_to(doc, pages.size(), 1), zel_result(0));
    } else {
        fz_page_s *page = zel_insert_page_with_box(doc, 2, 0, 0, 100, 100);
        zel_drop_page(page);
        QCOMPARE(zel_delete_page(doc, 2), zel_result(0));
    }
    const QString renamed = m_dir.filePath("renamed-" + name);
    QCOMPARE(zel_saveas_document(doc, renamed.toUtf8().constData()), zel_result(0));
    QCOMPARE(zel_save_document(doc), zel_result(0)); // now to the new name
    zel_close_document(doc);
    for (const QString &saved : {path, renamed}) {
        const QList<QImage> again = picturesOf(saved);
        QCOMPARE(again.size(), pages.size());
        for (int i = 0; i < pages.size(); i++)
            QVERIFY2(again.at(i) == pages.at(i), qPrintable(QString("%1 page %2").arg(saved).arg(i + 1)));
    }
}

void TestOfdSave::samplesEdited_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("other");
    QTest::newRow("ofd") << "ofdrw__999.ofd" << "ofdrw__Page5.ofd";
    QTest::newRow("pdf") << "valgrind_manual.pdf" << "libtasn1.pdf";
}

void TestOfdSave::samplesEdited()
{
    // Delete page 2, insert an empty A4 page at 1, pages 2-3 of another
    // file at 3, move page 1 to 4; save, open again: pages in that order,
    // pixel for pixel.
    QFETCH(QString, name);
    QFETCH(QString, other);
    const QString path = copySample(name);
    const QString otherPath = copySample(other);
    if (path.isEmpty() || otherPath.isEmpty())
        QSKIP("no sample documents (set MIRVEX_SAMPLES)");
    zel_document_s *doc = openDoc(path);
    zel_document_s *src = openDoc(otherPath);
    QVERIFY(doc && src);
    const int count = zel_count_pages(doc);
    // Pictures of the pages that end up first, and of the last page.
    const float zoom = 0.2f;
    QList<QImage> expected = {zeltestRenderPage(doc, 1, zoom, 0), zeltestRenderPage(src, 2, zoom, 0),
        zeltestRenderPage(src, 3, zoom, 0), QImage(), zeltestRenderPage(doc, 3, zoom, 0),
        zeltestRenderPage(doc, 4, zoom, 0)};
    const QImage last = zeltestRenderPage(doc, count, zoom, 0);
    zel_close_document(src);

    QCOMPARE(zel_delete_page(doc, 2), zel_result(0));
    fz_page_s *page = zel_insert_page_with_box(doc, 1, 0, 0, 210, 297);
    QVERIFY(page);
    zel_drop_page(page);
    QCOMPARE(zel_insert_page_from_file(doc, otherPath.toUtf8().constData(), "2-3", 3), zel_result(0));
    QCOMPARE(zel_move_page_to(doc, 1, 4), zel_result(0));
    QCOMPARE(zel_save_document(doc), zel_result(0));
    zel_close_document(doc);

    zel_document_s *saved = openDoc(path);
    QVERIFY(saved);
    QCOMPARE(zel_count_pages(saved), count + 2);
    for (int i = 0; i < expected.size(); i++) {
        const QImage got = zeltestRenderPage(saved, i + 1, zoom, 0);
        if (expected.at(i).isNull()) {
            QCOMPARE(got.size(), QSize(159, 225)); // A4 at zoom 0.2
            QCOMPARE(got.pixel(80, 110), qRgb(255, 255, 255));
        } else {
            QVERIFY2(got == expected.at(i), qPrintable(QString("page %1").arg(i + 1)));
        }
    }
    QVERIFY(zeltestRenderPage(saved, count + 2, zoom, 0) == last);
    zel_close_document(saved);
}

// An annotation whose remark makes its page's annotation file larger than
// a reader takes: the save is refused with the reason, the file on disk
// keeps its bytes, and once the remark is sound the save goes through and
// the annotation reads back.
void TestOfdSave::fileTooLargeToReadIsNotSaved()
{
    const QString path = m_dir.filePath("oversized.ofd");
    QVERIFY(OfdTest::writeFile(path, OfdTest::onePage(QString()).bytes()));
    const QByteArray original = MirvexTest::readFile(path);
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    zel_annot_s *annot = zel_create_annot(page, ZEL_ANNOT_SQUARE);
    QVERIFY(annot);
    const float rect[4] = {10, 10, 60, 60};
    QCOMPARE(zel_annot_set_rect(annot, rect), zel_result(0));
    const QByteArray huge((65 << 20), 'x');
    QCOMPARE(zel_annot_set_remark(annot, huge.constData()), zel_result(0));

    QCOMPARE(zel_save_document(doc), zel_result(ZEL_ERROR_SAVE));
    char *why = zel_get_error_msg(doc, ZEL_ERROR_SAVE);
    const QString reason = QString::fromUtf8(why);
    zel_free(why);
    QVERIFY2(reason.contains("Annot") && reason.contains("MiB"), qPrintable(reason));
    QCOMPARE(MirvexTest::readFile(path), original);
    QCOMPARE(QDir(m_dir.path()).entryList({"oversized*"}, QDir::Files), QStringList{"oversized.ofd"});

    QCOMPARE(zel_annot_set_remark(annot, "sound"), zel_result(0));
    QCOMPARE(zel_save_document(doc), zel_result(0));
    zel_drop_page(page);
    zel_close_document(doc);

    zel_document_s *reopened = openDoc(path);
    QVERIFY(reopened);
    fz_page_s *again = zel_load_page(reopened, 1);
    QVERIFY(again);
    zel_annot_s *read = zel_get_all_annot_in_page(again);
    QVERIFY(read);
    QCOMPARE(QByteArray(zel_annot_get_remark(read)), QByteArray("sound"));
    zel_drop_page(again);
    zel_close_document(reopened);
}

namespace {

// What a name is, without following a link: the kinds the test makes.
mode_t kindOf(const QString &path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

bool makeSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr = {};
    if (size_t(name.size()) >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        close(fd);
    return made;
}

// Makes `path` a thing of the kind: "fifo", "socket", "device" (a node of
// /dev/null's numbers, which root can make), or "link to X" (X made beside
// it).  A link to a device names /dev/null itself only when the test does
// not run as root: a fault would then fail to replace it, not replace it.
bool makeSpecial(const QString &kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == "fifo")
        return mkfifo(name.constData(), 0600) == 0;
    if (kind == "socket")
        return makeSocket(path);
    if (kind == "device")
        return mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const QString what = kind.mid(QString("link to ").size());
    if (what == "device" && geteuid() != 0)
        return QFile::link("/dev/null", path);
    return makeSpecial(what, path + "." + what) && QFile::link(path + "." + what, path);
}

} // namespace

// Saving, writing a copy and converting all end in a rename over the
// target: a device, FIFO or socket there, or a link to one, would be
// replaced by a regular file (through a link, the device node itself).
void TestOfdSave::onlyRegularFilesAreReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("road");
    const QStringList kinds = {"device", "link to device", "fifo", "link to fifo", "socket"};
    const QStringList roads = {"save", "save as", "write copy", "convert to PDF", "convert to OFD"};
    for (const QString &kind : kinds)
        for (const QString &road : roads)
            QTest::addRow("%s, %s", qPrintable(kind), qPrintable(road)) << kind << road;
}

void TestOfdSave::onlyRegularFilesAreReplaced()
{
    QFETCH(QString, kind);
    QFETCH(QString, road);
    QTemporaryDir dir(QDir::tempPath() + "/mxsave-XXXXXX"); /* short: a socket's name is short */
    QVERIFY(dir.isValid());
    const QString source = dir.filePath("source.ofd");
    QVERIFY(OfdTest::writeFile(source, OfdTest::onePage(QString()).bytes()));
    const QString target = dir.filePath("target");
    if (kind.endsWith("device") && geteuid() == 0 && !makeSpecial("device", dir.filePath("probe")))
        QSKIP("this root may not make device nodes");
    if (kind == "device" && geteuid() != 0)
        QSKIP("only root makes device nodes");
    zel_document_s *doc = openDoc(source);
    QVERIFY(doc);
    if (road == "save") {
        // The document's own name became something else after it opened.
        QVERIFY(QFile::remove(source));
        QVERIFY(makeSpecial(kind, source));
    } else {
        QVERIFY(makeSpecial(kind, target));
    }
    const QString named = road == "save" ? source : target;
    const mode_t before = kindOf(named);
    const QByteArray to = QFile::encodeName(target);
    zel_result rc = -1;
    QString why;
    if (road == "save")
        rc = zel_save_document(doc);
    else if (road == "save as")
        rc = zel_saveas_document(doc, to.constData());
    else if (road == "write copy")
        rc = zel_document_write_copy(doc, to.constData());
    if (rc != zel_result(-1)) {
        char *msg = zel_get_error_msg(doc, rc);
        why = QString::fromUtf8(msg ? msg : "");
        zel_free(msg);
    }
    zel_close_document(doc);
    if (road.startsWith("convert")) {
        const QByteArray from = QFile::encodeName(source);
        rc = road == "convert to PDF" ? zel_document_convert(from.constData(), to.constData(), "ofd", "pdf", 0, "*", 0)
                                      : zel_conver_to_ofd(from.constData(), to.constData());
        char *msg = zel_get_error_msg(nullptr, rc);
        why = QString::fromUtf8(msg ? msg : "");
        zel_free(msg);
    }
    QCOMPARE(rc, zel_result(ZEL_ERROR_SAVE));
    QVERIFY2(why.contains("不是普通文件") && why.contains(named), qPrintable(why));
    QCOMPARE(kindOf(named), before);
    struct stat st;
    QVERIFY(stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
    QCOMPARE(QDir(dir.path()).entryList({".mxsave-*"}, QDir::Files | QDir::Hidden), QStringList());
}

// Every road that reads a file the caller names looks at what it is before
// it reads: opening a FIFO for reading waits for a writer, so a FIFO held
// the open, an insertion or a conversion (and the thread that asked) for
// good.  Each is refused at once, by name.
void TestOfdSave::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("road");
    const QStringList kinds = {"fifo", "link to fifo", "socket", "link to device", "folder"};
    const QStringList roads = {"open", "open with a query", "insert pages", "convert to PDF", "convert to OFD"};
    for (const QString &kind : kinds)
        for (const QString &road : roads)
            QTest::addRow("%s, %s", qPrintable(kind), qPrintable(road)) << kind << road;
}

void TestOfdSave::onlyRegularFilesAreRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, road);
    QTemporaryDir dir(QDir::tempPath() + "/mxread-XXXXXX"); /* short: a socket's name is short */
    QVERIFY(dir.isValid());
    const QString named = dir.filePath("named.ofd");
    if (kind == "folder")
        QVERIFY(QDir().mkdir(named));
    else if (kind == "link to device")
        QVERIFY(QFile::link("/dev/null", named)); /* read, it would only end */
    else
        QVERIFY(makeSpecial(kind, named));
    const QString fifo = kind.endsWith("fifo") ? (kind == "fifo" ? named : named + ".fifo") : QString();
    MirvexTest::FifoRescue rescue(fifo.isEmpty() ? QStringList() : QStringList {fifo}, std::chrono::seconds(60));

    const QByteArray from = QFile::encodeName(road == "open with a query" ? named + "?docIndex=0" : named);
    const QString target = dir.filePath("target");
    const QByteArray to = QFile::encodeName(target);
    zel_result rc = ZEL_OK;
    QString why;
    zel_document_s *other = nullptr;
    if (road.startsWith("open")) {
        zel_document_s *doc = nullptr;
        rc = zel_open_document(from.constData(), &doc, 0);
        QVERIFY(!doc);
    } else if (road == "insert pages") {
        const QString host = dir.filePath("host.ofd");
        QVERIFY(OfdTest::writeFile(host, OfdTest::onePage(QString()).bytes()));
        other = openDoc(host);
        QVERIFY(other);
        rc = zel_insert_page_from_file(other, from.constData(), "*", 2);
        QCOMPARE(zel_count_pages(other), 1);
    } else if (road == "convert to PDF") {
        rc = zel_document_convert(from.constData(), to.constData(), "ofd", "pdf", 0, "*", 0);
    } else {
        rc = zel_conver_to_ofd(from.constData(), to.constData());
    }
    char *msg = zel_get_error_msg(other, rc);
    why = QString::fromUtf8(msg ? msg : "");
    zel_free(msg);
    zel_close_document(other);
    QVERIFY2(!rescue.rescued(), "the road waited on the FIFO until it was given a writer");
    QCOMPARE(rc, zel_result(ZEL_ERROR_OPEN));
    QVERIFY2(why.contains(named + ": 不是普通文件"), qPrintable(why));
    QVERIFY(!QFileInfo::exists(target));
}

QTEST_GUILESS_MAIN(TestOfdSave)
#include "tst_ofdsave.moc"
