// Where added resources go: a font file, a picture watermark, the font of
// an annotation's text, a program's layer (text and picture) and the
// resources of an inserted page all join
// the document's one DocumentRes file (made once when it has none), their
// files are in the package, IDs stay unique, the saved copy draws as the
// edited document did, and edits that are taken back leave nothing.
#include "ofdtestpackage.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

using namespace OfdTest;

class tst_OfdResFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void additionsJoinOneFile_data();
    void additionsJoinOneFile();
    void takenBackLeavesThePackage_data();
    void takenBackLeavesThePackage();

private:
    QString fixture(const QString &kind);
    QTemporaryDir m_dir;
    QByteArray m_face;
    int m_made = 0;
};

namespace {

const char *const kRed = "<ofd:PathObject ID=\"3\" Boundary=\"0 0 30 30\" Fill=\"true\"><ofd:FillColor "
                         "Value=\"255 0 0\"/><ofd:AbbreviatedData>M 0 0 L 30 0 L 30 30 L 0 30 C"
                         "</ofd:AbbreviatedData></ofd:PathObject>";

// A resource file's items: element name, ID and the files it names
// (FontFile, MediaFile), resolved against its BaseLoc.
struct ResItem
{
    QString kind;
    QString id;
    QString family;
    QString file;
};

QString resolve(const QString &dir, const QString &ref)
{
    if (ref.startsWith('/'))
        return QDir::cleanPath(ref.mid(1));
    return QDir::cleanPath(dir.isEmpty() ? ref : dir + "/" + ref);
}

QString dirOf(const QString &path)
{
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash);
}

QList<ResItem> resItems(const QString &path, const QByteArray &xml)
{
    QList<ResItem> out;
    QXmlStreamReader r(xml);
    QString base = dirOf(path);
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement())
            --depth;
        if (!r.isStartElement())
            continue;
        ++depth;
        const QString name = r.name().toString();
        if (depth == 1)
            base = resolve(dirOf(path), r.attributes().value("BaseLoc").toString());
        else if (depth == 3)
            out << ResItem{name, r.attributes().value("ID").toString(), r.attributes().value("FamilyName").toString(),
                           QString()};
        else if (depth == 4 && (name == "FontFile" || name == "MediaFile") && !out.isEmpty())
            out.last().file = resolve(base, r.readElementText()), --depth;
    }
    return out;
}

// The package as the tests look at it: entries by name.
struct Package
{
    QMap<QString, QByteArray> entries;
    explicit Package(const QString &path)
    {
        for (const StoredEntry &e : storedEntries(MirvexTest::readFile(path)))
            entries.insert(QString::fromUtf8(e.name), entryBytes(e));
    }
    // The resource files Document.xml lists under `local`, as package paths.
    QStringList listed(const char *local) const
    {
        QStringList out;
        QRegularExpression re(QString("<(?:\\w+:)?%1>([^<]*)<").arg(local));
        auto it = re.globalMatch(QString::fromUtf8(entries.value("Doc_0/Document.xml")));
        while (it.hasNext())
            out << resolve("Doc_0", it.next().captured(1).trimmed());
        return out;
    }
    QList<ResItem> items(const char *local) const
    {
        QList<ResItem> out;
        for (const QString &f : listed(local))
            out += resItems(f, entries.value(f));
        return out;
    }
    // Every ID attribute of the package's XML, with how often it occurs.
    QMap<QString, int> ids() const
    {
        QMap<QString, int> out;
        QRegularExpression re("\\sID=\"(\\d+)\"");
        for (auto e = entries.begin(); e != entries.end(); ++e) {
            if (!e.key().endsWith(".xml") || e.key().endsWith("Signatures.xml") || e.key().endsWith("Signature.xml"))
                continue;
            auto it = re.globalMatch(QString::fromUtf8(e.value()));
            while (it.hasNext())
                out[it.next().captured(1)]++;
        }
        return out;
    }
};



// A picture watermark placed on page 1; its resource ID.
int addWatermark(zel_document_s *doc)
{
    QImage green(16, 16, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QByteArray png = pngOf(green);
    int id = 0;
    if (zel_document_add_picture_watermark(doc, reinterpret_cast<const unsigned char *>(png.constData()),
                                           size_t(png.size()), 16, 16, 4, 0, 0, "1", "test", 1, 1, 0,
                                           &id) != ZEL_OK)
        return 0;
    fz_page_s *page = zel_load_page(doc, 1);
    zel_annot_s *a = page ? zel_create_annot(page, ZEL_ANNOT_PICTURE_WATERMARK) : nullptr;
    const float box[4] = {150, 150, 250, 250};
    const bool ok = a && zel_annot_set_composite_id(a, id) == ZEL_OK && zel_annot_set_rect(a, box) == ZEL_OK;
    zel_drop_page(page);
    return ok ? id : 0;
}

// A free text in a family the document does not name.
bool addTextAnnot(zel_document_s *doc)
{
    fz_page_s *page = zel_load_page(doc, 1);
    zel_annot_s *a = page ? zel_create_annot(page, ZEL_ANNOT_FREE_TEXT) : nullptr;
    const float box[4] = {20, 250, 300, 300};
    const float blue[3] = {0, 0, 1};
    uint64_t id = 0;
    const bool ok = a && zel_annot_set_rect(a, box) == 0 && zel_annot_query_sub_nodes(a, &id, 1) == 1 &&
                    zel_annot_set_fillcolor_with_id(a, id, blue, 3) == 0 &&
                    zel_annot_set_font_size_with_id(a, id, 20) == 0 &&
                    zel_annot_set_font_with_id(a, id, "Mirvex Annot Face") == 0 &&
                    zel_annot_set_contents_with_id(a, id, "Mirvex") == 0;
    zel_drop_page(page);
    return ok;
}

// A program's layer: a line of text and a picture.
bool addLayer(zel_document_s *doc)
{
    uint32_t layer = 0;
    if (zel_page_begin_layer(doc, 1, &layer) != ZEL_OK)
        return false;
    zel_layer_text t{};
    t.box[0] = 40, t.box[1] = 10, t.box[2] = 50, t.box[3] = 10;
    t.x = 1, t.y = 6;
    t.font = "Mirvex Layer Face";
    t.size = 4;
    t.rgba = 0x000000ff;
    t.text = "layer";
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QByteArray png = pngOf(blue);
    const float clip[4] = {60, 60, 20, 20};
    return zel_layer_add_text(doc, 1, layer, &t) == ZEL_OK &&
           zel_layer_add_png(doc, 1, layer, reinterpret_cast<const unsigned char *>(png.constData()),
                             size_t(png.size()), clip, clip, 1) == ZEL_OK &&
           zel_page_end_layer(doc, 1, layer) == ZEL_OK;
}

// A page drawing a picture of its document's resources, to insert.
QByteArray pictureSource()
{
    QImage yellow(10, 10, QImage::Format_RGB32);
    yellow.fill(Qt::yellow);
    Zip zip = onePage("<ofd:ImageObject ID=\"3\" Boundary=\"10 10 40 40\" CTM=\"40 0 0 40 0 0\" ResourceID=\"7\"/>",
                      "<ofd:MultiMedias><ofd:MultiMedia ID=\"7\" Type=\"Image\" Format=\"PNG\">"
                      "<ofd:MediaFile>pic.png</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>");
    zip.add("Doc_0/Res/pic.png", pngOf(yellow));
    return zip.bytes();
}

} // namespace

void tst_OfdResFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
    char *installed = nullptr;
    if (zel_font_find_substitute("Arial", 0, 0, &installed, nullptr) == 0) {
        QFile file(QString::fromUtf8(installed));
        zel_free(installed);
        if (file.open(QIODevice::ReadOnly))
            m_face = file.readAll();
    }
}

// A one-page package: "DocumentRes" lists one (with a font of its own),
// "PublicRes" only a PublicRes, "none" no resource file, "two" two
// DocumentRes files as other producers write them; a sample by its name.
QString tst_OfdResFile::fixture(const QString &kind)
{
    const QString path = m_dir.filePath(QString("%1-%2.ofd").arg(kind).arg(++m_made));
    if (kind.endsWith(".ofd")) {
        const QString sample = MirvexTest::samplesDir() + "/" + kind;
        return QFile::exists(sample) && QFile::copy(sample, path) ? path : QString();
    }
    const QString font = "<ofd:Fonts><ofd:Font ID=\"5\" FontName=\"Old\" FamilyName=\"Old\"/></ofd:Fonts>";
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    QByteArray document = documentXml("0 0 100 100", 1);
    const QByteArray listing = "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>";
    if (kind == "PublicRes") {
        document.replace(listing, "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>");
        zip.add("Doc_0/PublicRes.xml", resXml(font));
    } else if (kind == "none") {
        document.replace(listing, "");
    } else {
        zip.add("Doc_0/DocumentRes.xml", resXml(font));
        if (kind == "two") {
            document.replace(listing, listing + "<ofd:DocumentRes>Other/Res.xml</ofd:DocumentRes>");
            zip.add("Doc_0/Other/Res.xml",
                    resXml("<ofd:Fonts><ofd:Font ID=\"6\" FontName=\"More\" FamilyName=\"More\"/></ofd:Fonts>"));
        }
    }
    zip.add("Doc_0/Document.xml", document);
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml(QString("<ofd:Layer ID=\"2\">%1</ofd:Layer>").arg(kRed)));
    return writeFile(path, zip.bytes()) ? path : QString();
}

void tst_OfdResFile::additionsJoinOneFile_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"DocumentRes", "PublicRes", "none", "two", "ofdrw__ano.ofd", "ofdrw__n.ofd"})
        QTest::newRow(kind) << QString(kind);
}

void tst_OfdResFile::additionsJoinOneFile()
{
    QFETCH(QString, kind);
    if (m_face.isEmpty())
        QSKIP("no installed Latin font to add");
    const QString path = fixture(kind);
    if (path.isEmpty() && kind.endsWith(".ofd"))
        QSKIP("the samples folder does not hold this file");
    QVERIFY(!path.isEmpty());
    const Package original(path);
    const QStringList publicRes = original.listed("PublicRes");
    const QStringList documentRes = original.listed("DocumentRes");

    zel_document_s *doc = openOfdFile(path);
    QVERIFY(doc);
    const int font = zel_add_font_res(doc, "face.ttf", m_face.constData(), m_face.size());
    QVERIFY(font > 0);
    const int watermark = addWatermark(doc);
    QVERIFY(watermark > 0);
    QVERIFY(addTextAnnot(doc));
    QVERIFY(addLayer(doc));
    const QString source = m_dir.filePath(QString("source-%1.ofd").arg(++m_made));
    QVERIFY(writeFile(source, pictureSource()));
    QCOMPARE(zel_insert_page_from_file(doc, QFile::encodeName(source).constData(), "1", 2), zel_result(ZEL_OK));
    const QImage edited = drawSquarePage(doc, 1), inserted = drawSquarePage(doc, 2);
    QVERIFY(!edited.isNull());
    QCOMPARE(inserted.pixelColor(px(30), px(30)), QColor(Qt::yellow));
    const QString saved = m_dir.filePath(kind + "-saved.ofd");
    QCOMPARE(zel_document_write_copy(doc, QFile::encodeName(saved).constData()), zel_result(ZEL_OK));
    zel_close_document(doc);
    // Kept for a look in other readers when asked for.
    if (!qEnvironmentVariableIsEmpty("MIRVEX_TEST_PICTURES"))
        QFile::copy(saved, qEnvironmentVariable("MIRVEX_TEST_PICTURES") + "/resfile-" + kind + ".ofd");

    // One DocumentRes when there was none; the others stay as listed, and
    // resource files of other kinds keep their bytes.
    const Package copy(saved);
    QCOMPARE(copy.listed("PublicRes"), publicRes);
    for (const QString &p : publicRes)
        QCOMPARE(copy.entries.value(p), original.entries.value(p));
    const QStringList now = copy.listed("DocumentRes");
    QCOMPARE(now.size(), qMax(1, documentRes.size()));
    if (!documentRes.isEmpty())
        QCOMPARE(now, documentRes);

    // Every addition is in the first one; what it had before stays.
    const QList<ResItem> first = resItems(now.first(), copy.entries.value(now.first()));
    QStringList ids, families;
    int pictures = 0;
    for (const ResItem &item : first) {
        ids << item.id;
        families << item.family;
        pictures += item.kind == "MultiMedia";
        QVERIFY2(item.file.isEmpty() || copy.entries.contains(item.file), qPrintable(item.file));
    }
    if (!documentRes.isEmpty())
        for (const ResItem &item : resItems(documentRes.first(), original.entries.value(documentRes.first())))
            QVERIFY2(ids.contains(item.id), qPrintable(item.id));
    QVERIFY(ids.contains(QString::number(font)));
    QVERIFY(ids.contains(QString::number(watermark)));
    QVERIFY(families.contains("Mirvex Annot Face"));
    QVERIFY(families.contains("Mirvex Layer Face"));
    const int picturesBefore = documentRes.isEmpty() ? 0 : [&] {
        int n = 0;
        for (const ResItem &item : resItems(documentRes.first(), original.entries.value(documentRes.first())))
            n += item.kind == "MultiMedia";
        return n;
    }();
    QCOMPARE(pictures, picturesBefore + 3); // watermark, layer, inserted page
    for (const ResItem &item : copy.items("DocumentRes") + copy.items("PublicRes"))
        QVERIFY2(item.file.isEmpty() || copy.entries.contains(item.file), qPrintable(item.file));
    // No new ID is used twice or twice over an old one (a sample may come
    // with repeats of its own), and MaxUnitID covers the new ones.
    const QMap<QString, int> all = copy.ids(), had = original.ids();
    QRegularExpression maxRe("<(?:\\w+:)?MaxUnitID>\\s*(\\d+)");
    const uint max = maxRe.match(QString::fromUtf8(copy.entries.value("Doc_0/Document.xml"))).captured(1).toUInt();
    for (auto it = all.begin(); it != all.end(); ++it) {
        QVERIFY2(it.value() == 1 || it.value() == had.value(it.key()), qPrintable(it.key()));
        QVERIFY2(had.contains(it.key()) || it.key().toUInt() <= max, qPrintable(it.key()));
    }
    // The copy draws as the edited document did.
    zel_document_s *reopened = openOfdFile(saved);
    QVERIFY(reopened);
    QCOMPARE(drawSquarePage(reopened, 1), edited);
    QCOMPARE(drawSquarePage(reopened, 2), inserted);
    zel_close_document(reopened);
}

void tst_OfdResFile::takenBackLeavesThePackage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("edit");
    for (const char *kind : {"DocumentRes", "none", "ofdrw__ano.ofd"}) {
        QTest::addRow("%s: watermark on no page", kind) << QString(kind) << 0;
        QTest::addRow("%s: watermark deleted", kind) << QString(kind) << 1;
        QTest::addRow("%s: layer picture refused", kind) << QString(kind) << 2;
        QTest::addRow("%s: font that is no font", kind) << QString(kind) << 3;
    }
}

// An edit taken back, or refused, leaves the saved package with the files
// and resources it had; a save that fails leaves the file as it was.
void tst_OfdResFile::takenBackLeavesThePackage()
{
    QFETCH(QString, kind);
    QFETCH(int, edit);
    const QString path = fixture(kind);
    if (path.isEmpty() && kind.endsWith(".ofd"))
        QSKIP("the samples folder does not hold this file");
    QVERIFY(!path.isEmpty());
    const QByteArray bytes = MirvexTest::readFile(path);
    const Package original(path);

    zel_document_s *doc = openOfdFile(path);
    QVERIFY(doc);
    const QImage before = drawSquarePage(doc, 1);
    if (edit == 0) {
        QImage grey(4, 4, QImage::Format_RGB32);
        grey.fill(Qt::gray);
        const QByteArray png = pngOf(grey);
        int id = 0;
        QCOMPARE(zel_document_add_picture_watermark(doc, reinterpret_cast<const unsigned char *>(png.constData()),
                                                    size_t(png.size()), 4, 4, 4, 0, 0, "1", "test", 1, 1, 0, &id),
                 zel_result(ZEL_OK));
    } else if (edit == 1) {
        QVERIFY(addWatermark(doc) > 0);
        fz_page_s *page = zel_load_page(doc, 1);
        zel_annot_s *last = nullptr;
        for (zel_annot_s *a = zel_get_all_annot_in_page(page); a; a = zel_annot_next(a))
            if (zel_annot_get_type(a) == ZEL_ANNOT_PICTURE_WATERMARK)
                last = a;
        QVERIFY(last);
        QCOMPARE(zel_delete_annot(last), zel_result(ZEL_OK));
        zel_drop_page(page);
    } else if (edit == 2) {
        uint32_t layer = 0;
        QCOMPARE(zel_page_begin_layer(doc, 1, &layer), zel_result(ZEL_OK));
        const unsigned char jpeg[] = {0xff, 0xd8, 0xff, 0xe0, 0, 0, 0, 0, 0, 0};
        const float box[4] = {0, 0, 10, 10};
        QCOMPARE(zel_layer_add_png(doc, 1, layer, jpeg, sizeof jpeg, box, box, 1), zel_result(ZEL_ERROR_ARGUMENT));
        QCOMPARE(zel_page_remove_layer(doc, 1, layer), zel_result(ZEL_OK));
    } else {
        QCOMPARE(zel_add_font_res(doc, "junk.ttf", "not a font", 10), 0);
    }
    // Saving into a folder that is not there fails and changes nothing.
    const QString nowhere = m_dir.filePath("missing/copy.ofd");
    QVERIFY(zel_document_write_copy(doc, QFile::encodeName(nowhere).constData()) != ZEL_OK);
    QVERIFY(!QFile::exists(nowhere));
    QCOMPARE(MirvexTest::readFile(path), bytes);
    const QString saved = m_dir.filePath(QString("taken-back-%1.ofd").arg(++m_made));
    QCOMPARE(zel_document_write_copy(doc, QFile::encodeName(saved).constData()), zel_result(ZEL_OK));
    zel_close_document(doc);

    const Package copy(saved);
    QCOMPARE(copy.listed("DocumentRes"), original.listed("DocumentRes"));
    QCOMPARE(copy.listed("PublicRes"), original.listed("PublicRes"));
    auto idsOf = [](const QList<ResItem> &items) {
        QStringList out;
        for (const ResItem &i : items)
            out << i.kind + ":" + i.id;
        return out;
    };
    QCOMPARE(idsOf(copy.items("DocumentRes")), idsOf(original.items("DocumentRes")));
    // (A deleted annotation leaves the annotation list it made.)
    QStringList names = copy.entries.keys();
    if (edit == 1 && !original.entries.contains("Doc_0/Annots/Annotations.xml"))
        names.removeAll("Doc_0/Annots/Annotations.xml");
    QCOMPARE(names, original.entries.keys());
    zel_document_s *reopened = openOfdFile(saved);
    QVERIFY(reopened);
    QCOMPARE(drawSquarePage(reopened, 1), before);
    zel_close_document(reopened);
}

QTEST_GUILESS_MAIN(tst_OfdResFile)
#include "tst_ofdresfile.moc"
