// Every entry point of the engine with null handles: each answers with the
// failure code or its neutral value and never crashes.  Also a page that
// outlives its document's close.
#include "zeltestpdf.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// One row of the table: the text shown when the row fails, and a closure that makes the call and
// returns true when the answer is the expected one. The name is kept as a bare pointer, so it has
// to be a string literal or something else that lives as long as the test run.
struct NullCase {
    const char *name;
    std::function<bool()> holds;
};

// Compares with the exact code, so a call that fails for another reason, such as ZEL_ERROR_OPEN,
// does not satisfy a row that expects its arguments to be refused.
bool failsWithArgument(zel_result rc)
{
    return rc == ZEL_ERROR_ARGUMENT;
}

// One row per entry point (and per null argument where a call takes two).
QVector<NullCase> nullCases()
{
    // Typed null handles let the rows pass a null of the right pointer type. The closures capture
    // them by value with [=], since they run after this function has returned and a reference to
    // these locals would dangle.
    zel_document_s *const noDoc = nullptr;
    fz_page_s *const noPage = nullptr;
    zel_pixmap *const noPix = nullptr;
    // Out parameters start with a value that must not survive: 7 in the boxes, address 1 in the
    // pointers. Such a row holds only if the call really wrote zero or null, not if it returned
    // early and left them alone. The start_validperiod row checks the opposite: its buffer must
    // still begin with 'x'. Rows that end in a plain "return true" ask only that the call comes
    // back. Without a document the unit conversion uses 96 pixels per inch, so 96 px gives 25.4 mm
    // and 25.4 mm gives 96 px, compared with a small tolerance for float rounding.
    return {
        {"zel_free(NULL)", [] { zel_free(nullptr); return true; }},
        {"zel_malloc(0) is freeable", [] { void *p = zel_malloc(0); zel_free(p); return p != nullptr; }},
        {"zel_get_error_msg(NULL, code)", [=] { char *m = zel_get_error_msg(noDoc, 9999); bool ok = m && *m; zel_free(m); return ok; }},
        {"zel_get_last_error(NULL)", [=] { zel_get_last_error(noDoc); return true; }},
        {"zel_library_get_version", [] { const char *v = zel_library_get_version(); return v && *v; }},
        {"zel_open_document(NULL path)", [] { zel_document_s *d = nullptr; return failsWithArgument(zel_open_document(nullptr, &d, 0)) && !d; }},
        {"zel_open_document(empty path)", [] { zel_document_s *d = nullptr; return failsWithArgument(zel_open_document("", &d, 0)) && !d; }},
        {"zel_open_document(NULL out)", [] { return failsWithArgument(zel_open_document("x.pdf", nullptr, 0)); }},
        {"zel_set_show_params(NULL)", [=] { zel_set_show_params(noDoc, 1, 0); return true; }},
        {"zel_count_pages(NULL)", [=] { return zel_count_pages(noDoc) == 0; }},
        {"zel_document_get_format(NULL)", [=] { return zel_document_get_format(noDoc) == -1; }},
        {"zel_save_document(NULL)", [=] { return failsWithArgument(zel_save_document(noDoc)); }},
        {"zel_saveas_document(NULL, path)", [=] { return failsWithArgument(zel_saveas_document(noDoc, "x.pdf")); }},
        {"zel_close_document(NULL)", [=] { zel_close_document(noDoc); return true; }},
        {"zel_get_document_count(NULL)", [=] { return zel_get_document_count(noDoc) == 0; }},
        {"zel_set_active_document(NULL)", [=] { return failsWithArgument(zel_set_active_document(noDoc, 0)); }},
        {"zel_document_get_default_version(NULL)", [=] { return zel_document_get_default_version(noDoc, 0) == -1; }},
        {"zel_document_get_versions(NULL, ids)", [=] { int *ids = reinterpret_cast<int *>(0x1); int n = zel_document_get_versions(noDoc, 0, &ids); return n == 0 && !ids; }},
        {"zel_document_get_versions(NULL, NULL)", [=] { return zel_document_get_versions(noDoc, 0, nullptr) == 0; }},
        {"zel_is_designer_doc(NULL)", [] { return zel_is_designer_doc(nullptr) != 0; }},
        {"zel_load_page(NULL)", [=] { return zel_load_page(noDoc, 1) == nullptr; }},
        {"zel_drop_page(NULL)", [=] { zel_drop_page(noPage); return true; }},
        {"zel_document_get_page_box(NULL)", [=] { int32_t b[4] = {7, 7, 7, 7}; return failsWithArgument(zel_document_get_page_box(noDoc, 1, 0, b)) && !b[0] && !b[1] && !b[2] && !b[3]; }},
        {"zel_document_get_page_box(NULL box)", [=] { return failsWithArgument(zel_document_get_page_box(noDoc, 1, 0, nullptr)); }},
        {"zel_get_physical_box(NULL)", [=] { int a = 7, b = 7, w = 7, h = 7; zel_get_physical_box(noDoc, &a, &b, &w, &h); return !a && !b && !w && !h; }},
        {"zel_get_physical_box(NULL, NULL outs)", [=] { zel_get_physical_box(noDoc, nullptr, nullptr, nullptr, nullptr); return true; }},
        {"zel_ofd_px_to_mm(NULL)", [=] { return qAbs(zel_ofd_px_to_mm(noDoc, 96) - 25.4f) < 1e-4f; }},
        {"zel_ofd_mm_to_px(NULL)", [=] { return qAbs(zel_ofd_mm_to_px(noDoc, 25.4f) - 96) < 1e-3f; }},
        {"zel_ofd_px_to_mm(NaN)", [=] { return zel_ofd_px_to_mm(noDoc, qQNaN()) == 0; }},
        {"zel_page_get_layer_visibility(NULL)", [=] { return zel_page_get_layer_visibility(noPage) == 0; }},
        {"zel_page_set_layer_visibility(NULL)", [=] { return failsWithArgument(zel_page_set_layer_visibility(noPage, 1)); }},
        {"zel_page_get_custom_pixmap(NULL page)", [=] { zel_pixmap *p = reinterpret_cast<zel_pixmap *>(0x1); return failsWithArgument(zel_page_get_custom_pixmap(noPage, &p, 0, 0, 10, 10, 1, 0)) && !p; }},
        {"zel_page_get_custom_pixmap(NULL out)", [=] { return failsWithArgument(zel_page_get_custom_pixmap(noPage, nullptr, 0, 0, 10, 10, 1, 0)); }},
        {"zel_pixmap_get_width(NULL)", [=] { return zel_pixmap_get_width(noPix) == 0; }},
        {"zel_pixmap_get_height(NULL)", [=] { return zel_pixmap_get_height(noPix) == 0; }},
        {"zel_pixmap_get_depth(NULL)", [=] { return zel_pixmap_get_depth(noPix) == 0; }},
        {"zel_pixmap_get_data(NULL)", [=] { return zel_pixmap_get_data(noPix) == nullptr; }},
        {"zel_drop_pixmap(NULL, NULL)", [=] { zel_drop_pixmap(noDoc, noPix); return true; }},
        {"zel_document_convert(NULL files)", [] { return failsWithArgument(zel_document_convert(nullptr, nullptr, "ofd", "pdf", 0, "", 96)); }},
        {"zel_document_convert(NULL formats)", [] { return failsWithArgument(zel_document_convert("a.ofd", "b.pdf", nullptr, nullptr, 0, "*", 0)); }},
        {"zel_document_convert(no such file)", [] { return zel_document_convert("/nonexistent/a.ofd", "/nonexistent/b.pdf", "ofd", "pdf", 0, "*", 0) == ZEL_ERROR_OPEN; }},
        {"zel_conver_to_ofd(NULL files)", [] { return failsWithArgument(zel_conver_to_ofd(nullptr, "b.ofd")); }},
        {"zel_conver_to_ofd(NULL target)", [] { return failsWithArgument(zel_conver_to_ofd("a.pdf", nullptr)); }},
        {"zel_close_form_page(NULL)", [] { zel_close_form_page(nullptr); return true; }},
        {"zel_count_attachment(NULL)", [=] { return zel_count_attachment(noDoc) == 0; }},
        {"zel_get_attachment(NULL)", [=] { return !zel_get_attachment(noDoc, 0); }},
        {"zel_attachment_size(NULL, NULL)", [=] { return !zel_attachment_size(noDoc, nullptr); }},
        {"zel_attachment_get_visible(NULL, NULL)", [=] { return zel_attachment_get_visible(noDoc, nullptr) == -1; }},
        {"zel_attachment_write_fd(NULL, NULL)", [=] { int64_t n = 5; return zel_attachment_write_fd(noDoc, nullptr, 1, &n) != 0 && n == 0; }},
        {"zel_add_attachment_with_time(NULL)", [=] { return zel_add_attachment_with_time(noDoc, "/etc/hostname", 1, nullptr, nullptr) != 0; }},
        {"zel_del_attachment(NULL)", [=] { return zel_del_attachment(noDoc, 0) != 0; }},
        {"zel_open_form_page(NULL)", [=] { return !zel_open_form_page(noDoc, 1); }},
        {"zel_get_field_string(NULL)", [] { char *t = reinterpret_cast<char *>(1); return !zel_get_field_string(nullptr, 0, &t) && !t; }},
        {"zel_remove_field(NULL, NULL)", [] { return zel_remove_field(nullptr, nullptr) != 0; }},
        {"zel_search_free(NULL, NULL)", [=] { zel_search_free(noDoc, nullptr); return true; }},
        {"zel_document_get_title(NULL)", [=] { const char *t = zel_document_get_title(noDoc); return t && !*t; }},
        {"zel_document_get_title_by_index(NULL)", [=] { const char *t = zel_document_get_title_by_index(noDoc, 0); return t && !*t; }},
        {"zel_document_get_id(NULL)", [=] { const char *t = zel_document_get_id(noDoc); return t && !*t; }},
        {"zel_document_set_title(NULL)", [=] { return failsWithArgument(zel_document_set_title(noDoc, "t")); }},
        {"zel_document_get_customdata_count(NULL)", [=] { return zel_document_get_customdata_count(noDoc) == 0; }},
        {"zel_document_get_metadata_by_index(NULL)", [=] { char *n = reinterpret_cast<char *>(1), *v = n; return failsWithArgument(zel_document_get_metadata_by_index(noDoc, 0, &n, &v)) && !n && !v; }},
        {"zel_document_get_metadata(NULL)", [=] { char *v = reinterpret_cast<char *>(1); return failsWithArgument(zel_document_get_metadata(noDoc, "n", &v)) && !v; }},
        {"zel_document_set_metadata(NULL)", [=] { return failsWithArgument(zel_document_set_metadata(noDoc, "n", "v")); }},
        {"zel_document_del_metadata_by_index(NULL)", [=] { return failsWithArgument(zel_document_del_metadata_by_index(noDoc, 0)); }},
        {"zel_document_perms_get_edit(NULL)", [=] { return zel_document_perms_get_edit(noDoc) == 0; }},
        {"zel_document_perms_get_print_count(NULL)", [=] { return zel_document_perms_get_print_count(noDoc) == -1; }},
        {"zel_document_perms_get_start_validperiod(NULL)", [=] { char b[30] = "x"; return zel_document_perms_get_start_validperiod(noDoc, b, 30) == 0 && b[0] == 'x'; }},
        {"zel_document_perms_set_print(NULL)", [=] { return failsWithArgument(zel_document_perms_set_print(noDoc, 1, -1)); }},
        {"zel_simple_sign(NULL)", [=] { return failsWithArgument(zel_simple_sign(noDoc, nullptr, nullptr, 0, nullptr, 0, 40, 40, 0, 0, 1)); }},
        {"zel_batch_sign(NULL)", [=] { return failsWithArgument(zel_batch_sign(noDoc, nullptr, nullptr, 0, nullptr, 0, 40, 40, 0, 0, nullptr)); }},
        {"zel_crosspage_sign(NULL)", [=] { return failsWithArgument(zel_crosspage_sign(noDoc, nullptr, nullptr, 0, nullptr, 0, 40, 40, 0.2f, 0, 0, 0, 2, nullptr)); }},
        {"zel_delete_sign(NULL)", [=] { return failsWithArgument(zel_delete_sign(noDoc, nullptr, nullptr)); }},
        {"zel_sign_broken_by_sealing(NULL)", [=] { return zel_sign_broken_by_sealing(noDoc, nullptr) == 0; }},
    };
}

} // namespace

// Qt Test runs the slots in the order they are declared, and feeds a slot from the one with the
// same name plus _data. A new check therefore needs its data slot named to match, or it runs once
// without rows.
class TestZelNull : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first row, so every engine call in the tests below happens between this
    // and the release in cleanupTestCase.
    void initTestCase() { zel_library_init(1, 0); }
    void cleanupTestCase() { zel_library_release(); }
    void nullHandles_data();
    void nullHandles();
    void badRenderArguments_data();
    void badRenderArguments();
    void pageOutlivesClosedDocument();
};

// The column carries only the position in the table. An int is a type Qt Test can store and fetch
// without registration, which a struct holding a std::function is not.
void TestZelNull::nullHandles_data()
{
    QTest::addColumn<int>("index");
    // The list is a local copy that is gone when the rows run; nullHandles builds it again. That
    // works because nullCases returns the same rows in the same order on each call, so index 3
    // here is index 3 there.
    const QVector<NullCase> cases = nullCases();
    for (int i = 0; i < cases.size(); i++)
        QTest::newRow(cases[i].name) << i;
}

void TestZelNull::nullHandles()
{
    QFETCH(int, index);
    // The rebuilt table is a temporary that lives until the end of this full expression, so the
    // closure is still alive while holds() runs. Keep the lookup and the call in one statement, or
    // store the table in a variable first.
    QVERIFY(nullCases().at(index).holds());
}

// Each row gives an area, zoom and rotation and the code that rendering must return. A result of 0
// also means that an image must come back, and any other result that none may, which
// badRenderArguments checks for all rows alike.
void TestZelNull::badRenderArguments_data()
{
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<float>("rotation");
    // Qt Test asserts that a streamed value has exactly the type of its column. That is why the
    // codes below are wrapped in zel_result(...), the numbers carry an f suffix and qQNaN(), a
    // double, is converted to float.
    QTest::addColumn<zel_result>("result");
    // QRectF holds doubles; the float infinity stays infinite when it is converted, so the
    // "infinite width" row really passes an infinite width.
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("zero width") << QRectF(0, 0, 0, 10) << 1.0f << 0.0f << zel_result(ZEL_ERROR_ARGUMENT);
    QTest::newRow("negative height") << QRectF(0, 0, 10, -1) << 1.0f << 0.0f << zel_result(ZEL_ERROR_ARGUMENT);
    QTest::newRow("zoom 0") << QRectF(0, 0, 10, 10) << 0.0f << 0.0f << zel_result(ZEL_ERROR_ARGUMENT);
    // NaN compares false with everything, so a test such as "zoom <= 0" lets it through. The NaN
    // rows make sure that it is refused on its own account.
    QTest::newRow("zoom NaN") << QRectF(0, 0, 10, 10) << float(qQNaN()) << 0.0f << zel_result(ZEL_ERROR_ARGUMENT);
    QTest::newRow("infinite width") << QRectF(0, 0, inf, 10) << 1.0f << 0.0f << zel_result(ZEL_ERROR_ARGUMENT);
    QTest::newRow("rotation NaN") << QRectF(0, 0, 10, 10) << 1.0f << float(qQNaN()) << zel_result(ZEL_ERROR_ARGUMENT);
    // 768 x 60 is 46080 and 576 x 60 is 34560, together about 1.59 thousand million pixels. Each
    // argument is sensible by itself, so the expected code is "too large" and not "argument".
    QTest::newRow("a gigapixel") << QRectF(0, 0, 768, 576) << 60.0f << 0.0f << zel_result(ZEL_ERROR_TOO_LARGE);
    // The area is only 10 by 10, but its left edge at 1e12 is far beyond the range of a 32-bit
    // integer, which ends near 2.1e9. The position has to be checked as well as the size.
    QTest::newRow("far outside") << QRectF(1e12, 0, 10, 10) << 1.0f << 0.0f << zel_result(ZEL_ERROR_TOO_LARGE);
    // 0.01 at zoom 1 is a hundredth of a pixel. Cutting it down to a whole number would give an
    // empty image, yet the row expects success and an image that is not null.
    QTest::newRow("tiny area is one pixel") << QRectF(5, 5, 0.01, 0.01) << 1.0f << 0.0f << zel_result(0);
    // Angles are reduced before MuPDF sees them: it brings an angle into
    // range by steps of 360 degrees, which never ends for these.
    QTest::newRow("rotation 1e10") << QRectF(0, 0, 50, 50) << 1.0f << 1e10f << zel_result(0);
    // Why stepping never ends: floats near 1e10 lie 1024 apart, so taking away 360 rounds back to
    // the same number. Near 1e30 the gap is larger still, and this row covers the negative side.
    QTest::newRow("rotation -1e30") << QRectF(0, 0, 50, 50) << 1.0f << -1e30f << zel_result(0);
    // 450 less one full turn is 90, so the 50 by 20 area must come out 20 wide and 50 high. The
    // area is not square so that a missing or doubled quarter turn shows in the size.
    QTest::newRow("rotation 450 is 90") << QRectF(0, 0, 50, 20) << 1.0f << 450.0f << zel_result(0);
}

// Each row writes the fixture into a directory of its own and opens it afresh, so a refused render
// cannot influence the rows after it.
void TestZelNull::badRenderArguments()
{
    QFETCH(QRectF, area);
    QFETCH(float, zoom);
    QFETCH(float, rotation);
    QFETCH(zel_result, result);
    // Declared before the document is opened, so the directory is deleted when the function ends,
    // after the document has been closed.
    QTemporaryDir dir;
    const QString path = dir.filePath("f.pdf");
    QVERIFY(MirvexTest::writeFile(path, zeltestFixturePdf()));
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));
    fz_page_s *page = zel_load_page(doc, 1);
    // Starts at a value other than 0, so a row that expects success passes only if the render
    // helper really stored its code here.
    zel_result rc = -1;
    const QImage image = zeltestRender(page, area, zoom, rotation, &rc);
    QCOMPARE(rc, result);
    // Ties the image to the code in both directions: a failure that still returns pixels is as
    // wrong as a success without any.
    QCOMPARE(image.isNull(), result != 0);
    // The exact comparison of floats is fine here: 450 is representable and comes unchanged from
    // the row. Only this row has a size worked out by hand.
    if (rotation == 450.0f)
        QCOMPARE(image.size(), QSize(20, 50));
    // The usual order, page first and document second. The reverse order is the subject of
    // pageOutlivesClosedDocument.
    zel_drop_page(page);
    zel_close_document(doc);
}

// Closes a document while one of its pages is still held. Rendering that page must fail, the calls
// on the closed handle must answer in their failing form, and the file on disk must stay as it
// was.
void TestZelNull::pageOutlivesClosedDocument()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.pdf");
    QVERIFY(MirvexTest::writeFile(path, zeltestFixturePdf()));
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));
    // Has to be loaded before the close, since zel_load_page on a closed document returns null.
    // This reference is also what makes it legal to go on using doc below.
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    zel_close_document(doc);
    zel_pixmap *pix = nullptr;
    // The document and page are real and the size is valid, so the refusal can only come from the
    // close. That separates this code from the ZEL_ERROR_ARGUMENT a null page gets.
    QCOMPARE(zel_page_get_custom_pixmap(page, &pix, 0, 0, 10, 10, 1, 0), zel_result(ZEL_ERROR_CLOSED));
    QVERIFY(!pix);

    // The held page keeps the closed document in memory: every document
    // call on it fails with ZEL_ERROR_CLOSED (or answers its neutral value
    // with that code recorded), and nothing is written.
    const QString copy = dir.filePath("copy.pdf");
    // Kept in a named variable because the save closure takes constData() from it later; a
    // temporary would be destroyed before the closure runs.
    const QByteArray copyPath = copy.toUtf8();
    const float box4[4] = {0, 0, 10, 10};
    // The closures capture by reference, which is enough since they run inside this function.
    // Neutral does not mean zero throughout: the format is -1 and the page layout is 1. In the
    // physical box row w starts at 7 and must be set to 0 although the call fails. A call added
    // here must also leave ZEL_ERROR_CLOSED as the last error.
    const struct {
        const char *name;
        std::function<bool()> neutral;
    } calls[] = {
        {"zel_load_page", [&] { return zel_load_page(doc, 1) == nullptr; }},
        {"zel_count_pages", [&] { return zel_count_pages(doc) == 0; }},
        {"zel_document_get_format", [&] { return zel_document_get_format(doc) == -1; }},
        {"zel_document_get_page_box", [&] { int32_t b[4]; return zel_document_get_page_box(doc, 1, 0, b) == ZEL_ERROR_CLOSED; }},
        {"zel_get_physical_box", [&] { int w = 7; return zel_get_physical_box(doc, nullptr, nullptr, &w, nullptr) == ZEL_ERROR_CLOSED && w == 0; }},
        {"zel_save_document", [&] { return zel_save_document(doc) == ZEL_ERROR_CLOSED; }},
        {"zel_saveas_document", [&] { return zel_saveas_document(doc, copyPath.constData()) == ZEL_ERROR_CLOSED; }},
        {"zel_get_document_count", [&] { return zel_get_document_count(doc) == 0; }},
        {"zel_set_active_document", [&] { return zel_set_active_document(doc, 0) == ZEL_ERROR_CLOSED; }},
        {"zel_print_get_page_pixmap", [&] { return !zel_print_get_page_pixmap(doc, 1, 0, box4, 0x21, 1, nullptr, 0, 96, 96); }},
        {"zel_font_get_font", [&] { return zel_font_get_font(doc) == nullptr; }},
        {"zel_document_get_background_templates", [&] { int *ids = nullptr; return zel_document_get_background_templates(doc, &ids) == 0; }},
        {"zel_document_get_title", [&] { return !*zel_document_get_title(doc); }},
        {"zel_document_set_title", [&] { return zel_document_set_title(doc, "t") == ZEL_ERROR_CLOSED; }},
        {"zel_document_set_metadata", [&] { return zel_document_set_metadata(doc, "n", "v") == ZEL_ERROR_CLOSED; }},
        {"zel_document_perms_get_print", [&] { return zel_document_perms_get_print(doc) == 0; }},
        {"zel_document_vperferences_get_pagelayout", [&] { return zel_document_vperferences_get_pagelayout(doc) == 1; }},
        {"zel_simple_sign", [&] { unsigned char seal = 1; return zel_simple_sign(doc, nullptr, &seal, 1, "id", 2, 40, 40, 0, 0, 1) == ZEL_ERROR_CLOSED; }},
        {"zel_delete_sign", [&] { return zel_delete_sign(doc, nullptr, nullptr) == ZEL_ERROR_CLOSED; }},
    };
    for (const auto &call : calls) {
        // The loop has no data rows, so the name is passed along to tell which call failed.
        QVERIFY2(call.neutral(), call.name);
        // Read right after the call and before the next one can change it. The neutral value alone
        // is not enough: a count of 0 says nothing about why there are no pages.
        QVERIFY2(zel_get_last_error(doc) == ZEL_ERROR_CLOSED, call.name);
    }
    // Covers the refused zel_saveas_document, which must not leave copy.pdf behind, not even
    // empty. Hidden files are listed too, so a temporary file with a leading dot would also be
    // noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f.pdf"});
    // The original must still match the fixture byte for byte after the refused save, title,
    // metadata and signing calls. This relies on zeltestFixturePdf returning the same bytes on
    // each call.
    QCOMPARE(MirvexTest::readFile(path), zeltestFixturePdf());
    // Must come before the page is dropped: until then the page keeps doc alive, afterwards the
    // handle may not be passed to anything.
    zel_close_document(doc); // a second close is ignored, not a second release
    zel_drop_page(page); // releases the document's last reference
}

// Starts the tests with a QCoreApplication, so they need no display; QImage works without a GUI
// application.
QTEST_GUILESS_MAIN(TestZelNull)
#include "tst_zelnull.moc"
