// Layers that programs add to a page: texts, pictures and paths written in
// millimetres with new IDs, read back as page content after a save;
// removing a layer; the form store's list of appearance layers; and
// leaving a template's own parts out of a copy.
#include "ofdtestpackage.h"

#include <QtTest>

using namespace OfdTest;

// Each test makes its own template under its own name in one shared folder, so the tests do not
// depend on each other's files. A stage that changes a document sits in its own braces, and the
// file is then opened again to see what was really saved.
class tst_ZelPageLayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void layerContentSurvivesASave();
    void refusals_data();
    void refusals();
    void appearanceListRoundTrip();
    void droppingTheTemplate();

private:
    // Leaves two files in the folder: the package as written, under name + ".plain.ofd", and the
    // converted one, whose path it returns. An empty string means the conversion failed.
    QString makeTemplate(const QString &name);
    QTemporaryDir m_dir;
};

namespace {

// Holds a document open for one scope. The closing brace ends the editing session before the test
// reads the saved file.
struct Doc
{
    zel_document_s *doc = nullptr;
    explicit Doc(const QString &path) { zel_open_document(QFile::encodeName(path).constData(), &doc, 0); }
    ~Doc() { zel_close_document(doc); }
};

// Reads page 1 from the file itself, so changes that were not saved do not show. The result is
// empty for a page without text, and also when the page or its text cannot be loaded.
QString pageText(const QString &path)
{
    Doc d(path);
    fz_page_s *page = zel_load_page(d.doc, 1);
    zel_text_s *text = nullptr;
    QString out;
    if (page && zel_page_load_text(page, &text) == ZEL_OK) {
        for (int i = 0; i < zel_page_glyph_count(page, text); ++i) {
            int c = 0;
            zel_page_get_glyph_info(page, zel_page_get_glyph(page, text, i), &c, nullptr, nullptr, nullptr, nullptr,
                                    nullptr);
            // c holds one whole code point with no terminator after it, so the length 1 must be
            // given.
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        }
        // Freeing the text takes the page, so this comes before the page is dropped.
        zel_page_free_text(page, text);
    }
    zel_drop_page(page);
    return out;
}

// The struct keeps the two pointers as given, so the characters and deltas must outlive its use.
// Deltas are the steps between characters: "Hi!" has three characters and two deltas.
zel_layer_text textAt(const char *characters, const float *deltas, int n)
{
    zel_layer_text t{};
    // Left, top, width and height: 60 wide and 10 high, not a second corner.
    t.box[0] = 10, t.box[1] = 10, t.box[2] = 60, t.box[3] = 10;
    t.x = 1, t.y = 6;
    t.font = "DejaVu Sans";
    t.size = 4;
    t.rgba = 0x000000ff;
    t.text = characters;
    t.deltas = deltas;
    t.delta_count = n;
    return t;
}

} // namespace

void tst_ZelPageLayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

QString tst_ZelPageLayer::makeTemplate(const QString &name)
{
    const QString plain = m_dir.filePath(name + ".plain.ofd");
    const QString path = m_dir.filePath(name + ".ofd");
    writeFile(plain, onePage(QString()).bytes());
    // The conversion gives the document its form store: appearanceListRoundTrip gets 0 entries
    // from the converted file but -1 from the plain one.
    if (zel_conver_to_ofd(QFile::encodeName(plain).constData(), QFile::encodeName(path).constData()) != ZEL_OK)
        return QString();
    return path;
}

void tst_ZelPageLayer::layerContentSurvivesASave()
{
    const QString path = makeTemplate("content");
    QVERIFY(!path.isEmpty());
    uint32_t layer = 0;
    {
        Doc d(path);
        QCOMPARE(zel_page_begin_layer(d.doc, 1, &layer), zel_result(ZEL_OK));
        // layer started at 0, so this shows that the call filled in an ID.
        QVERIFY(layer > 0);
        const float deltas[] = {4, 4};
        const zel_layer_text t = textAt("Hi!", deltas, 2);
        QCOMPARE(zel_layer_add_text(d.doc, 1, layer, &t), zel_result(ZEL_OK));
        zel_layer_path p{};
        p.box[0] = 50, p.box[1] = 50, p.box[2] = 20, p.box[3] = 20;
        // Path coordinates count from the box's corner: 0 to 20 in a box at 50, 50 covers 50 to 70
        // on the page, and the probe at 60, 60 is its middle.
        p.data = "M 0 0 L 20 0 L 20 20 L 0 20 C";
        p.fill = 1;
        // Red is the top byte and alpha the lowest: 00, ff, 00, ff is opaque green.
        p.fill_rgba = 0x00ff00ff;
        QCOMPARE(zel_layer_add_path(d.doc, 1, layer, &p), zel_result(ZEL_OK));
        QImage blue(8, 8, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        const QByteArray png = pngOf(blue);
        const float clip[4] = {10, 50, 20, 20};
        // Two places of four numbers each, on a diagonal inside the clip: 10 to 20 across by 50 to
        // 60 down, then 20 to 30 by 60 to 70. The point 25, 55 is within the clip but in neither
        // place, so it must stay white.
        const float places[8] = {10, 50, 10, 10, 20, 60, 10, 10};
        QCOMPARE(zel_layer_add_png(d.doc, 1, layer, reinterpret_cast<const unsigned char *>(png.constData()),
                                   size_t(png.size()), clip, places, 2),
                 zel_result(ZEL_OK));
        QCOMPARE(zel_page_end_layer(d.doc, 1, layer), zel_result(ZEL_OK));
        QCOMPARE(zel_save_document(d.doc), zel_result(ZEL_OK));
    }
    QCOMPARE(pageText(path), QStringLiteral("Hi!"));
    {
        Doc d(path);
        fz_page_s *page = zel_load_page(d.doc, 1);
        zel_pixmap *pix = nullptr;
        // Drawn from the page's corner at zoom 1 without rotation, so px() of a page position is
        // also the pixel in the picture.
        QCOMPARE(zel_page_get_custom_pixmap(page, &pix, 0, 0, px(100), px(100), 1, 0), zel_result(ZEL_OK));
        const int w = zel_pixmap_get_width(pix);
        // The image borrows the pixmap's memory, so the probes must come before the pixmap is
        // dropped.
        const QImage image(zel_pixmap_get_data(pix), w, zel_pixmap_get_height(pix), 4 * w,
                           QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(image.pixelColor(px(60), px(60)), QColor(Qt::green));
        QCOMPARE(image.pixelColor(px(15), px(55)), QColor(Qt::blue));  // first place
        QCOMPARE(image.pixelColor(px(25), px(65)), QColor(Qt::blue));  // second place
        QCOMPARE(image.pixelColor(px(25), px(55)), QColor(Qt::white)); // between them
        zel_drop_pixmap(d.doc, pix);
        zel_drop_page(page);
        // The ID from the first session still names the layer after the save and reopening. The
        // second removal is refused because the first takes effect at once, before a save.
        QCOMPARE(zel_page_remove_layer(d.doc, 1, layer), zel_result(ZEL_OK));
        QCOMPARE(zel_page_remove_layer(d.doc, 1, layer), zel_result(ZEL_ERROR_ARGUMENT));
        QCOMPARE(zel_save_document(d.doc), zel_result(ZEL_OK));
    }
    QCOMPARE(pageText(path), QString());
}

// kind picks the case in refusals(). A row without a case leaves rc at 0, the success code, and so
// fails.
void tst_ZelPageLayer::refusals_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("page 0") << 0 << int(ZEL_ERROR_PAGE);
    QTest::newRow("page past the end") << 1 << int(ZEL_ERROR_PAGE);
    QTest::newRow("unknown layer") << 2 << int(ZEL_ERROR_ARGUMENT);
    QTest::newRow("text without characters") << 3 << int(ZEL_ERROR_ARGUMENT);
    QTest::newRow("size not finite") << 4 << int(ZEL_ERROR_ARGUMENT);
    QTest::newRow("picture that is no PNG") << 5 << int(ZEL_ERROR_ARGUMENT);
    QTest::newRow("path with neither fill nor stroke") << 6 << int(ZEL_ERROR_ARGUMENT);
    QTest::newRow("embedded font the document lacks") << 7 << int(ZEL_ERROR_ARGUMENT);
}

// The layer is real and the other arguments are valid, so each case has one reason to be refused.
void tst_ZelPageLayer::refusals()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    const QString path = makeTemplate("refusals");
    Doc d(path);
    uint32_t layer = 0;
    QCOMPARE(zel_page_begin_layer(d.doc, 1, &layer), zel_result(ZEL_OK));
    zel_layer_text t = textAt("x", nullptr, 0);
    // Zeroed, so fill and stroke both stay off, which is what case 6 needs.
    zel_layer_path p{};
    p.box[2] = p.box[3] = 1;
    p.data = "M 0 0 L 1 1";
    const unsigned char jpeg[] = {0xff, 0xd8, 0xff, 0xe0, 0, 0, 0, 0, 0, 0};
    const float box[4] = {0, 0, 1, 1};
    int64_t rc = 0;
    switch (kind) {
    case 0: rc = zel_page_begin_layer(d.doc, 0, &layer); break;
    case 1: rc = zel_layer_add_text(d.doc, 2, layer, &t); break;
    case 2: rc = zel_layer_add_text(d.doc, 1, layer + 1000, &t); break;
    case 3: t.text = nullptr; rc = zel_layer_add_text(d.doc, 1, layer, &t); break;
    case 4: t.size = qInf(); rc = zel_layer_add_text(d.doc, 1, layer, &t); break;
    case 5: rc = zel_layer_add_png(d.doc, 1, layer, jpeg, sizeof jpeg, box, box, 1); break;
    case 6: rc = zel_layer_add_path(d.doc, 1, layer, &p); break;
    case 7: t.font = "@gou.ttf"; rc = zel_layer_add_text(d.doc, 1, layer, &t); break;
    }
    QCOMPARE(int(rc), code);
}

void tst_ZelPageLayer::appearanceListRoundTrip()
{
    const QString path = makeTemplate("list");
    {
        Doc d(path);
        int *pages = nullptr;
        uint32_t *layers = nullptr;
        // A store without the list lists nothing.
        QCOMPARE(zel_form_get_appearance_layers(d.doc, &pages, &layers), 0);
        const int wantPages[] = {1, 1};
        // No layers with these IDs were begun here: the list is expected to be stored as given.
        const uint32_t wantLayers[] = {12000, 12001};
        QCOMPARE(zel_form_set_appearance_layers(d.doc, wantPages, wantLayers, 2), zel_result(ZEL_OK));
        // A second list replaces the first.
        QCOMPARE(zel_form_set_appearance_layers(d.doc, wantPages, wantLayers + 1, 1), zel_result(ZEL_OK));
        QCOMPARE(zel_save_document(d.doc), zel_result(ZEL_OK));
    }
    Doc d(path);
    int *pages = nullptr;
    uint32_t *layers = nullptr;
    // One entry, 12001, shows replacement; had the second list been appended, there would be
    // three.
    QCOMPARE(zel_form_get_appearance_layers(d.doc, &pages, &layers), 1);
    QCOMPARE(pages[0], 1);
    QCOMPARE(layers[0], 12001u);
    // Both arrays belong to the caller and are freed separately.
    zel_free(pages);
    zel_free(layers);
    // A plain document has no store at all.
    const QString plain = m_dir.filePath("list.plain.ofd");
    Doc p(plain);
    QCOMPARE(zel_form_get_appearance_layers(p.doc, &pages, &layers), -1);
    QCOMPARE(zel_get_last_error(p.doc), zel_result(ZEL_ERROR_UNSUPPORTED));
}

void tst_ZelPageLayer::droppingTheTemplate()
{
    const QString path = makeTemplate("drop");
    const QString copy = m_dir.filePath("drop-copy.ofd");
    {
        Doc d(path);
        uint32_t layer = 0;
        QCOMPARE(zel_page_begin_layer(d.doc, 1, &layer), zel_result(ZEL_OK));
        const zel_layer_text t = textAt("label", nullptr, 0);
        QCOMPARE(zel_layer_add_text(d.doc, 1, layer, &t), zel_result(ZEL_OK));
        const int page = 1;
        // Listing the layer marks it as the template's own, so dropping the template takes its
        // label out of the copy.
        QCOMPARE(zel_form_set_appearance_layers(d.doc, &page, &layer, 1), zel_result(ZEL_OK));
        void *form = zel_open_form_page(d.doc, 1);
        QVERIFY(zel_save_string2field(form, nullptr, "<TextBox ID=\"1\"/>"));
        zel_close_form_page(form);
        // No zel_page_end_layer comes before this save, yet the label is expected in the file.
        QCOMPARE(zel_save_document(d.doc), zel_result(ZEL_OK));
    }
    QCOMPARE(pageText(path), QStringLiteral("label"));
    {
        Doc d(path);
        // This changes only the open document. The result is written to another path and never
        // saved back, so the template on disk stays whole.
        QCOMPARE(zel_document_drop_template(d.doc), zel_result(ZEL_OK));
        QCOMPARE(zel_document_write_copy(d.doc, QFile::encodeName(copy).constData()), zel_result(ZEL_OK));
    }
    // 1 is expected of the copy without its template parts, and 0 of the template itself.
    QCOMPARE(zel_is_designer_doc(QFile::encodeName(copy).constData()), 1);
    QCOMPARE(pageText(copy), QString());
    // The template itself keeps everything.
    QCOMPARE(zel_is_designer_doc(QFile::encodeName(path).constData()), 0);
    QCOMPARE(pageText(path), QStringLiteral("label"));
}

QTEST_MAIN(tst_ZelPageLayer)
#include "tst_zelpagelayer.moc"
