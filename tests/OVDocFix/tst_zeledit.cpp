// Page edits through the engine, for OFD and PDF documents alike: deleting,
// inserting and moving pages, what a refused edit leaves, page handles
// across edits, and what saving an edited document writes.
//
// The fixtures' pages are each filled with one colour, so that a page is
// recognised by its centre pixel: page n of the document is named "n", page
// n of the other file "an", an empty page "E".
#include "ofdtestpackage.h"
#include "zeltestpdf.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <unistd.h>

namespace {

// Hue steps by 37 degrees per page and brightness cycles through 160, 200 and 240: page 1 is hue
// 37 at 200, page 10 wraps to hue 10 at 200. Full saturation leaves one channel at 0, which keeps
// these colours far from otherColour(), whose lowest channel is about 131.
QColor mainColour(int n)
{
    return QColor::fromHsv((n * 37) % 360, 255, 160 + (n % 3) * 40);
}

// Hues sit 18 degrees beside those of mainColour(), at a lower saturation and one brightness. The
// brightest channel is 230, so a page filled with it can't be taken for a white, empty one.
QColor otherColour(int n)
{
    return QColor::fromHsv((n * 37 + 18) % 360, 110, 230);
}

// Numbers start at 1, so list[0] is the colour of page 1 and the names in the expected strings
// equal positions in the fixture.
QList<QColor> colours(int count, QColor (*colour)(int))
{
    QList<QColor> list;
    for (int n = 1; n <= count; n++)
        list << colour(n);
    return list;
}

// A PDF of 100 x 100 mm pages, page i filled with colours[i].
QByteArray colourPdf(const QList<QColor> &list)
{
    // 100 mm in PDF points: 100 * 72 / 25.4 = 283.465. The same text serves the MediaBox and the
    // filled rectangle, so the colour covers the page to its edges.
    const QByteArray side = QByteArray::number(100 * 72 / 25.4, 'f', 3);
    // Objects are numbered by their place in the list, from 1: the catalog is 1 and the page tree
    // is 2. The tree is an empty slot for now because its kids are known only after the loop.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray()};
    QByteArray kids;
    for (const QColor &c : list) {
        // The number the next appended object will get. Each colour adds a page and then its
        // content, so the first page is object 3 with content 4, the second 5 with 6; appending
        // anything between the two would break the /Contents reference.
        const int page = objects.size() + 1;
        kids += QByteArray::number(page) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + side + " " + side
                + "] /Resources << >> /Contents " + QByteArray::number(page + 1) + " 0 R >>";
        objects << MirvexTest::pdfStream(QByteArray::number(c.redF(), 'f', 4) + " "
            + QByteArray::number(c.greenF(), 'f', 4) + " " + QByteArray::number(c.blueF(), 'f', 4)
            + " rg 0 0 " + side + " " + side + " re f\n");
    }
    // Fills the slot reserved for object 2, now that the page numbers have been collected.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(list.size()) + " >>";
    return MirvexTest::assemblePdf(objects);
}

// Both kinds are built from the same colour list, so one string of expected names serves OFD and
// PDF rows. A kind other than "pdf" gives an OFD package.
QByteArray fixture(const QString &kind, int count, QColor (*colour)(int))
{
    return kind == "pdf" ? colourPdf(colours(count, colour))
                         : OfdTest::colourPages(colours(count, colour)).bytes();
}

// Three levels of slack per channel absorb the rounding of colours written as decimals and the
// loss of a JPEG. The palettes must stay further apart than that, or nameOf() would return the
// first match.
bool near(QRgb a, QColor b)
{
    return qAbs(qRed(a) - b.red()) <= 3 && qAbs(qGreen(a) - b.green()) <= 3
        && qAbs(qBlue(a) - b.blue()) <= 3;
}

// The name of a picture of a page by its centre pixel.
QString nameOf(const QImage &image)
{
    // A page that could not be drawn gets a name of its own, so it shows up in a failed comparison
    // instead of stopping the test.
    if (image.isNull())
        return "null";
    const QRgb c = image.pixel(image.width() / 2, image.height() / 2);
    if (c == qRgb(255, 255, 255))
        return "E";
    // Twelve covers the largest fixture compared by name, the ten pages of rangeTexts(). A fixture
    // with more colours needs a higher bound here and a check that the hues still differ.
    for (int n = 1; n <= 12; n++) {
        if (near(c, mainColour(n)))
            return QString::number(n);
        if (near(c, otherColour(n)))
            return "a" + QString::number(n);
    }
    return "?";
}

// Draws the pages by number, so the string describes the order the document has now, for example
// "1,E,2". A tenth of the size is enough, since nameOf() looks at one pixel in the middle.
QString pageNames(zel_document_s *doc)
{
    QStringList names;
    for (int n = 1; n <= zel_count_pages(doc); n++)
        names << nameOf(zeltestRenderPage(doc, n, 0.1f, 0));
    return names.join(',');
}

// Draws through a handle already held, not by number, so it tells what that handle shows whatever
// has moved in the document. 378 is 100 mm at 96 dpi (100 / 25.4 * 96 = 377.95), the size of a
// fixture page.
QString renderName(fz_page_s *page)
{
    return nameOf(zeltestRender(page, QRectF(0, 0, 378, 378), 0.1f, 0));
}

// Returns null when opening fails, so callers check the result before using it. The caller closes
// the document.
zel_document_s *openDoc(const QString &path)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return nullptr;
    zel_set_show_params(doc, 1.0f, 0.0f);
    return doc;
}

// The message is handed over to the caller, so it is copied into a QString before zel_free()
// releases it. A null message reads as empty text.
QString errorText(zel_document_s *doc, zel_result rc)
{
    char *msg = zel_get_error_msg(doc, rc);
    const QString text = QString::fromUtf8(msg ? msg : "");
    zel_free(msg);
    return text;
}

// Applies one edit written as "d3" (delete page 3), "e2" (an empty A4 page
// at 2), "e2:WxH" (an empty page of W x H mm), "m2>5" (move 2 to 5) or
// "f3:RANGE" (the pages RANGE of `other` at 3).
zel_result applyEdit(zel_document_s *doc, const QString &op, const QString &other)
{
    // The first letter picks the edit and the rest is its argument, so op must not be empty.
    // Numbers are passed on unchecked, because the refusal tests need 0, negative sizes and nan to
    // reach the engine.
    const QString arg = op.mid(1);
    switch (op.at(0).toLatin1()) {
    case 'd': return zel_delete_page(doc, arg.toLongLong());
    case 'e': {
        const QStringList parts = arg.split(':');
        float w = 210, h = 297;
        // "e2:210x-1" splits into position 2 and the size "210x-1", then into 210 and -1. Without
        // a colon the A4 size above stands.
        if (parts.size() > 1) {
            const QStringList size = parts.at(1).split('x');
            w = size.at(0).toFloat();
            h = size.at(1).toFloat();
        }
        // This call returns a page handle, not a result code, so a null handle is turned into the
        // document's last error. The handle is dropped at once; the page itself stays in the
        // document.
        fz_page_s *page = zel_insert_page_with_box(doc, parts.at(0).toLongLong(), 0, 0, w, h);
        zel_drop_page(page);
        return page ? 0 : zel_get_last_error(doc);
    }
    case 'm': {
        const QStringList ends = arg.split('>');
        return zel_move_page_to(doc, ends.at(0).toInt(), ends.at(1).toInt());
    }
    case 'f': {
        // Splits at the first colon: "f3:2-3" gives position 3 and range "2-3". "f1:" gives an
        // empty range, which one refusal row relies on.
        const int colon = arg.indexOf(':');
        return zel_insert_page_from_file(doc, other.toUtf8().constData(),
            arg.mid(colon + 1).toUtf8().constData(), arg.left(colon).toInt());
    }
    }
    // An unknown letter gives a value that isn't 0, so a mistyped operation can't pass for a
    // successful edit.
    return -1;
}

} // namespace

// Tests of the editing calls, mostly driven by rows. A test writes its fixtures to m_dir, applies
// edits, compares the page names with an expected string, and often saves and opens the result
// again to see that the file agrees with the document in memory. File names such as "doc.pdf" are
// used again by later rows, so a test must write its own files and not count on earlier ones.
class TestZelEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The conversions' temporary files go to a folder of this test's
        // own: tests run at the same time leave theirs in the shared one,
        // where this test looks for what it left behind.
        QVERIFY(m_tmp.isValid());
        // Set before the library starts, so that it can't pick up the shared folder first.
        // QDir::tempPath() follows the same variable, which is how insertOtherKinds() later looks
        // into this folder.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        zel_library_init(1, 0);
    }
    void cleanupTestCase() { zel_library_release(); }
    // Qt Test calls a slot named X_data() before X() and then runs X() once per row, so the two
    // names must match.
    void edits_data();
    void edits();
    void refusals_data();
    void refusals();
    void rangeTexts_data();
    void rangeTexts();
    void insertOtherKinds_data();
    void insertOtherKinds();
    void heldHandlesKeepTheirPage_data();
    void heldHandlesKeepTheirPage();
    void storedPagesFollowEdits();
    void writeCopyLeavesTheNameAlone_data();
    void writeCopyLeavesTheNameAlone();
    void failedSaveKeepsTheFile();
    void insertIntoItself_data();
    void insertIntoItself();
    void nullAndClosedDocuments();
    void insertFromUntrustworthyPageTrees_data();
    void insertFromUntrustworthyPageTrees();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // Holds the fixtures and the saved results. Both folders are removed with their content when
    // the test object is destroyed.
    QTemporaryDir m_dir;
    QTemporaryDir m_tmp;
};

// A one-colour page (otherColour(1)) that a page tree names `times` times,
// directly from its root, or through one Pages node of `perNode` kids named
// times / perNode times; the root claims `count` pages.
QByteArray repeatedPagePdf(int times, qint64 count, int perNode = 0)
{
    // Object 3 is the page, 4 its content, 2 the root and 5 the optional Pages node. The page
    // exists once however often it is named, so the file's size grows just by the references.
    const QByteArray side = QByteArray::number(100 * 72 / 25.4, 'f', 3);
    const QColor c = otherColour(1);
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + side + " " + side
            + "] /Resources << >> /Contents 4 0 R >>",
        MirvexTest::pdfStream(QByteArray::number(c.redF(), 'f', 4) + " "
            + QByteArray::number(c.greenF(), 'f', 4) + " " + QByteArray::number(c.blueF(), 'f', 4)
            + " rg 0 0 " + side + " " + side + " re f\n")};
    QByteArray kids;
    // The inner node states its true count; a false one can be claimed only by the root. With
    // times 100000 and perNode 1000 the root names object 5 100 times. The division drops a
    // remainder, so times should be a multiple of perNode.
    if (perNode) {
        QByteArray inner;
        for (int i = 0; i < perNode; i++)
            inner += "3 0 R ";
        objects << "<< /Type /Pages /Parent 2 0 R /Kids [" + inner + "] /Count "
                + QByteArray::number(perNode) + " >>";
        for (int i = 0; i < times / perNode; i++)
            kids += "5 0 R ";
    } else {
        for (int i = 0; i < times; i++)
            kids += "3 0 R ";
    }
    // The count is written as given and needn't match the kids: one kid with a claim of
    // 2,000,000,000 is a valid call.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>";
    return MirvexTest::assemblePdf(objects);
}

// Returns the full path in m_dir, or a null string if writing failed.
QString TestZelEdit::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    return MirvexTest::writeFile(path, bytes) ? path : QString();
}

void TestZelEdit::edits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("ops"); // separated by blanks
    QTest::addColumn<QString>("pages");
    // Positions in an operation refer to the document as the operations before it left it. "d1 d4"
    // on five pages leaves 2,3,4,5 and then drops the fourth, page 5. The target of a move is
    // where the page ends up: "m2>5" gives 1,3,4,5,2. An insertion puts the new page at the given
    // number, so count + 1 appends.
    const struct {
        const char *name, *ops, *pages;
    } cases[] = {
        {"delete 3 of 5", "d3", "1,2,4,5"},
        {"delete the first and the last", "d1 d4", "2,3,4"},
        {"empty page at 2", "e2", "1,E,2,3,4,5"},
        {"empty page at the end", "e6", "1,2,3,4,5,E"},
        {"move 2 to 5", "m2>5", "1,3,4,5,2"},
        {"move 5 to 2", "m5>2", "1,5,2,3,4"},
        {"move to the front and back", "m4>1 m1>4", "1,2,3,4,5"},
        {"pages 2-3 of another file at 3", "f3:2-3", "1,2,a2,a3,3,4,5"},
        {"all of another file at the end", "f6:*", "1,2,3,4,5,a1,a2,a3,a4"},
        {"listed order is kept", "f1:3,1", "a3,a1,1,2,3,4,5"},
        {"every kind of edit", "d2 e1 f3:2-3 m1>4", "1,a2,a3,E,3,4,5"},
        {"moves after an insertion", "f2:4 m2>6 d1", "2,3,4,5,a4"},
    };
    for (const char *kind : {"ofd", "pdf"})
        for (const auto &c : cases)
            QTest::addRow("%s: %s", kind, c.name) << QString(kind) << QString(c.ops) << QString(c.pages);
}

void TestZelEdit::edits()
{
    QFETCH(QString, kind);
    QFETCH(QString, ops);
    QFETCH(QString, pages);
    const QString path = write("doc." + kind, fixture(kind, 5, mainColour));
    const QString other = write("other." + kind, fixture(kind, 4, otherColour));
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    // Applied in order to one open document without saving in between, so later edits work on
    // unsaved state.
    for (const QString &op : ops.split(' ')) {
        const zel_result rc = applyEdit(doc, op, other);
        QVERIFY2(rc == 0, qPrintable(op + ": " + errorText(doc, rc)));
    }
    QCOMPARE(pageNames(doc), pages);
    // The expected string has one comma fewer than pages.
    QCOMPARE(zel_count_pages(doc), pages.count(',') + 1);
    for (int n = 1; n <= zel_count_pages(doc); n++) {
        // An empty page is A4 (794 x 1123 page pixels), the others 100 mm.
        int32_t box[4] = {0, 0, 0, 0};
        QCOMPARE(zel_document_get_page_box(doc, n, 0, box), zel_result(0));
        const bool empty = pages.split(',').at(n - 1) == "E";
        // Page pixels are 1/96 inch: 210 mm is 793.7 and 297 mm is 1122.5, rounded to 794 and
        // 1123; 100 mm is 377.95, rounded to 378.
        QCOMPARE(QSize(box[2] - box[0], box[3] - box[1]), empty ? QSize(794, 1123) : QSize(378, 378));
    }

    // Saved (in place and under another name) and opened again: the same.
    const QString copy = m_dir.filePath("saved." + kind);
    // The order matters: saving under another name binds the document to that name, so the plain
    // save that follows goes to the copy. That is why the file at path is expected to hold its
    // five pages unchanged at the end.
    QCOMPARE(zel_saveas_document(doc, copy.toUtf8().constData()), zel_result(0));
    QCOMPARE(zel_save_document(doc), zel_result(0));
    zel_close_document(doc);
    for (const QString &saved : {copy}) {
        zel_document_s *again = openDoc(saved);
        QVERIFY(again);
        QCOMPARE(pageNames(again), pages);
        zel_close_document(again);
    }
    zel_document_s *original = openDoc(path);
    QVERIFY(original);
    QCOMPARE(pageNames(original), QString("1,2,3,4,5"));
    zel_close_document(original);
}

void TestZelEdit::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count"); // pages of the document
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("other"); // "other", "missing", "kind", "picture"
    QTest::addColumn<int>("code");
    // The rows mark the limits: a page to delete or move, and the target of a move, must lie in 1
    // to count, an insertion in 1 to count + 1, and the last remaining page can't be deleted. A
    // bad position gives ZEL_ERROR_PAGE, while a bad size or a range that names no page gives
    // ZEL_ERROR_ARGUMENT.
    const struct {
        const char *name;
        int count;
        const char *op, *other;
        int code;
    } cases[] = {
        {"delete page 0", 5, "d0", "other", ZEL_ERROR_PAGE},
        {"delete after the last", 5, "d6", "other", ZEL_ERROR_PAGE},
        {"delete the only page", 1, "d1", "other", ZEL_ERROR_PAGE},
        {"empty page at 0", 5, "e0", "other", ZEL_ERROR_PAGE},
        {"empty page at count + 2", 5, "e7", "other", ZEL_ERROR_PAGE},
        {"empty page of no width", 5, "e2:0x297", "other", ZEL_ERROR_ARGUMENT},
        {"empty page of negative height", 5, "e2:210x-1", "other", ZEL_ERROR_ARGUMENT},
        {"empty page beyond 5080 mm", 5, "e2:5081x297", "other", ZEL_ERROR_ARGUMENT},
        {"empty page of nan", 5, "e2:nanx297", "other", ZEL_ERROR_ARGUMENT},
        {"move page 0", 5, "m0>2", "other", ZEL_ERROR_PAGE},
        {"move to 0", 5, "m2>0", "other", ZEL_ERROR_PAGE},
        {"move after the last", 5, "m2>6", "other", ZEL_ERROR_PAGE},
        {"insert at 0", 5, "f0:*", "other", ZEL_ERROR_PAGE},
        {"insert at count + 2", 5, "f7:*", "other", ZEL_ERROR_PAGE},
        {"insert a missing file", 5, "f1:*", "missing", ZEL_ERROR_OPEN},
        {"a range naming no page of the other kind", 5, "f1:9", "kind", ZEL_ERROR_ARGUMENT},
        {"a range naming no page of a picture", 5, "f1:2", "picture", ZEL_ERROR_ARGUMENT},
        {"a file of no known kind", 5, "f1:*", "text", ZEL_ERROR_FORMAT},
        {"a range naming no page", 5, "f1:9", "other", ZEL_ERROR_ARGUMENT},
        {"an empty range", 5, "f1:", "other", ZEL_ERROR_ARGUMENT},
        {"a word is not a range", 5, "f1:all", "other", ZEL_ERROR_ARGUMENT},
    };
    for (const char *kind : {"ofd", "pdf"})
        for (const auto &c : cases)
            QTest::addRow("%s: %s", kind, c.name)
                << QString(kind) << c.count << QString(c.op) << QString(c.other) << c.code;
}

void TestZelEdit::refusals()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(QString, op);
    QFETCH(QString, other);
    QFETCH(int, code);
    const QString path = write("doc." + kind, fixture(kind, count, mainColour));
    const QString otherKind = kind == "pdf" ? "ofd" : "pdf";
    // The word from the row becomes a real file here. A picture counts as one page, so range "2"
    // names nothing in it; the last branch gives a path at which nothing is written.
    QString file;
    if (other == "other")
        file = write("other." + kind, fixture(kind, 4, otherColour));
    else if (other == "kind")
        file = write("other." + otherKind, fixture(otherKind, 4, otherColour));
    else if (other == "picture")
        file = write("picture.png", OfdTest::pngOf(QImage(8, 8, QImage::Format_RGB32)));
    else if (other == "text")
        file = write("notes.txt", "neither PDF nor OFD nor a picture\n");
    else
        file = m_dir.filePath("no-such-file." + kind);
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    // Taken from the document itself, so the comparison also works for the row with a single page.
    const QString before = pageNames(doc);
    const zel_result rc = applyEdit(doc, op, file);
    QCOMPARE(rc, zel_result(code));
    // The code must be kept on the document as well as returned. It is read straight after the
    // edit, before other calls on the same document. For an "e" operation applyEdit() has read it
    // once already, so reading must not clear it.
    QCOMPARE(zel_get_last_error(doc), zel_result(code));
    QCOMPARE(zel_count_pages(doc), count);
    QCOMPARE(pageNames(doc), before);
    // Nothing was changed that a save would write.
    const QString copy = m_dir.filePath("copy." + kind);
    QCOMPARE(zel_saveas_document(doc, copy.toUtf8().constData()), zel_result(0));
    zel_close_document(doc);
    zel_document_s *again = openDoc(copy);
    QVERIFY(again);
    QCOMPARE(pageNames(again), before);
    zel_close_document(again);
}

void TestZelEdit::insertOtherKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("other"); // "kind" (the other document kind), "png", "jpg"
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("pages");
    // The document has three pages, so "f4" appends. Pictures are filled with otherColour(5) and
    // therefore read as "a5", a name that the four pages of the other document never have.
    for (const char *kind : {"ofd", "pdf"}) {
        QTest::addRow("%s: all of the other kind at the end", kind)
            << QString(kind) << "kind" << "f4:*" << "1,2,3,a1,a2,a3,a4";
        QTest::addRow("%s: listed pages of the other kind keep their order", kind)
            << QString(kind) << "kind" << "f2:4,2" << "1,a4,a2,2,3";
        QTest::addRow("%s: a PNG picture at the front", kind) << QString(kind) << "png" << "f1:*" << "a5,1,2,3";
        QTest::addRow("%s: a JPEG picture in the middle", kind) << QString(kind) << "jpg" << "f3:1" << "1,2,a5,3";
    }
}

// Files of another kind come in through their conversion: the pages show
// what the file shows, in the order asked, and stay after a save.
void TestZelEdit::insertOtherKinds()
{
    QFETCH(QString, kind);
    QFETCH(QString, other);
    QFETCH(QString, op);
    QFETCH(QString, pages);
    const QString path = write("doc." + kind, fixture(kind, 3, mainColour));
    const QString otherKind = kind == "pdf" ? "ofd" : "pdf";
    QString file;
    if (other == "kind") {
        file = write("other." + otherKind, fixture(otherKind, 4, otherColour));
    } else {
        // The sides differ, so that a page with width and height exchanged fails the size check
        // below.
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(otherColour(5));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The JPEG is written at quality 95, since its flat colour must come back within the three
        // levels near() allows.
        QVERIFY(picture.save(&buffer, other == "png" ? "PNG" : "JPEG", 95));
        file = write("picture." + other, bytes);
    }
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    const zel_result rc = applyEdit(doc, op, file);
    QVERIFY2(rc == 0, qPrintable(errorText(doc, rc)));
    QCOMPARE(pageNames(doc), pages);
    if (other != "kind") {
        // One page the picture's size at 96 dpi.
        const int at = op.mid(1, op.indexOf(':') - 1).toInt();
        int32_t box[4] = {0, 0, 0, 0};
        QCOMPARE(zel_document_get_page_box(doc, at, 0, box), zel_result(0));
        // One pixel of slack, because the size passes through the units of the document kind and
        // is rounded on the way back.
        QVERIFY2(qAbs(box[2] - box[0] - 300) <= 1 && qAbs(box[3] - box[1] - 200) <= 1,
            qPrintable(QString("%1 x %2").arg(box[2] - box[0]).arg(box[3] - box[1])));
    }
    const QString copy = m_dir.filePath("saved." + kind);
    QCOMPARE(zel_saveas_document(doc, copy.toUtf8().constData()), zel_result(0));
    zel_close_document(doc);
    zel_document_s *again = openDoc(copy);
    QVERIFY(again);
    QCOMPARE(pageNames(again), pages);
    zel_close_document(again);
    // No temporary file of the conversion is left behind.
    const QStringList left = QDir(QDir::tempPath()).entryList({"mirvex-insert-*"}, QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
}

void TestZelEdit::rangeTexts_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("inserted"); // empty: refused
    QTest::newRow("all") << "*" << "a1,a2,a3,a4,a5,a6,a7,a8,a9,a10";
    QTest::newRow("list and range") << "1,3,5-7" << "a1,a3,a5,a6,a7";
    // Pages come in the order in which they are first named: 5-7 already covers 6, so the later 6
    // adds nothing and 1 goes last.
    QTest::newRow("first-named order") << "5-7,6,1" << "a5,a6,a7,a1";
    QTest::newRow("repeats once") << "2,2,2" << "a2";
    // A falling range is not counted backwards: "7-5" gives page 5 alone, not 7,6,5.
    QTest::newRow("falling range ends at its second number") << "7-5" << "a5";
    // Ranges are cut to the pages that exist: "0-3" starts at 1, and "8-20" below stops at 10.
    QTest::newRow("range from 0") << "0-3" << "a1,a2,a3";
    QTest::newRow("range past the end") << "8-20" << "a8,a9,a10";
    QTest::newRow("open start") << "-2" << "a1,a2";
    QTest::newRow("blanks and a sign") << " 3 ,+4" << "a3,a4";
    // A piece that can't be read is left out without failing the call, which is refused only if no
    // page remains. "1-2-3" and "x" go, 4 stays.
    QTest::newRow("bad pieces skipped") << "1-2-3,x,4" << "a4";
    // The two open forms differ: "-2" above starts from page 1, but "4-" does not run to the end.
    QTest::newRow("open end names nothing") << "4-" << "";
    QTest::newRow("beyond the last") << "12" << "";
    QTest::newRow("a word") << "odd" << "";
    // The star means all pages when it is the whole text; as a piece of a list it is skipped like
    // a word.
    QTest::newRow("a star among numbers is no number") << "*,1" << "a1";
}

void TestZelEdit::rangeTexts()
{
    QFETCH(QString, range);
    QFETCH(QString, inserted);
    // With one page in the document, position 2 appends, so the result is "1," followed by the
    // inserted names.
    const QString path = write("doc.ofd", fixture("ofd", 1, mainColour));
    const QString other = write("other.ofd", fixture("ofd", 10, otherColour));
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    const zel_result rc = zel_insert_page_from_file(
        doc, other.toUtf8().constData(), range.toUtf8().constData(), 2);
    if (inserted.isEmpty()) {
        QCOMPARE(rc, zel_result(ZEL_ERROR_ARGUMENT));
        QCOMPARE(pageNames(doc), QString("1"));
    } else {
        QCOMPARE(rc, zel_result(0));
        QCOMPARE(pageNames(doc), "1," + inserted);
    }
    zel_close_document(doc);
}

void TestZelEdit::heldHandlesKeepTheirPage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ofd") << "ofd";
    QTest::newRow("pdf") << "pdf";
}

void TestZelEdit::heldHandlesKeepTheirPage()
{
    QFETCH(QString, kind);
    const QString path = write("doc." + kind, fixture(kind, 5, mainColour));
    const QString other = write("other." + kind, fixture(kind, 4, otherColour));
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    // Each handle is owned by the test and dropped once at the end, before the document is closed.
    QList<fz_page_s *> held;
    for (int n = 1; n <= 5; n++) {
        held << zel_load_page(doc, n);
        QCOMPARE(renderName(held.last()), QString::number(n));
    }
    // Each edit, then: every held handle still shows its own page, and a
    // load by number gives the page that is at that position now (MuPDF
    // would hand back a page still open under that number).
    const struct {
        const char *op, *pages;
    } steps[] = {{"d2", "1,3,4,5"}, {"m1>4", "3,4,5,1"}, {"e1", "E,3,4,5,1"}, {"f2:1", "E,a1,3,4,5,1"}};
    // The steps build on each other. "d2" removes page 2 while its handle is held, and that handle
    // must go on drawing page 2; "m1>4" and the insertions then shift the numbers under the other
    // handles.
    for (const auto &step : steps) {
        QCOMPARE(applyEdit(doc, step.op, other), zel_result(0));
        for (int n = 1; n <= 5; n++)
            QCOMPARE(renderName(held.at(n - 1)), QString::number(n));
        QCOMPARE(pageNames(doc), QString(step.pages));
    }
    for (fz_page_s *page : held)
        zel_drop_page(page);
    zel_close_document(doc);
}

void TestZelEdit::storedPagesFollowEdits()
{
    // 1,000 pages, page n (1-based) 100 + n mm wide: a page's width names it.
    // Pages read from the package are kept parsed by position-free keys:
    // after an edit, no page may be drawn from another page's parse.
    MirvexTest::Zip zip;
    zip.add("OFD.xml", OfdTest::ofdXml());
    QString list;
    for (int n = 1; n <= 1000; n++)
        list += QString("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%1/Content.xml\"/>").arg(n);
    zip.add("Doc_0/Document.xml",
        QString("<?xml version=\"1.0\"?><ofd:Document %1><ofd:CommonData><ofd:MaxUnitID>1000"
                "</ofd:MaxUnitID></ofd:CommonData><ofd:Pages>%2</ofd:Pages></ofd:Document>")
            .arg(OfdTest::ns(), list)
            .toUtf8());
    // The page box is what identifies a page here; the colours repeat after seven pages and are
    // not compared.
    for (int n = 1; n <= 1000; n++)
        zip.add(QString("Doc_0/Pages/Page_%1/Content.xml").arg(n),
            OfdTest::pageXml(QString("<ofd:Layer ID=\"1\">%1</ofd:Layer>").arg(OfdTest::fillUnit(mainColour(n % 7 + 1), 100)),
                QString("<ofd:Area><ofd:PhysicalBox>0 0 %1 100</ofd:PhysicalBox></ofd:Area>").arg(100 + n)));
    const QString path = write("thousand.ofd", zip.bytes());
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    // Drawn at full scale, so the image is as wide as the page in pixels and shows which page was
    // really parsed.
    auto width = [&](int page) {
        const QImage image = zeltestRenderPage(doc, page, 1, 0);
        return image.width();
    };
    // The width expected for a page by its original number. Neighbours differ by 1 mm, nearly 4
    // pixels, so rounding can't make two pages look alike.
    auto widthOf = [](int original) { return OfdTest::px(100 + original); };
    // Puts pages 1 and 3 among those already read before the deletion shifts the numbers.
    QCOMPARE(width(1), widthOf(1));
    QCOMPARE(width(3), widthOf(3));
    // From here position n shows original page n + 1 for n of 2 and up: 2 shows 3, 3 shows 4, 900
    // shows 901.
    QCOMPARE(zel_delete_page(doc, 2), zel_result(0));
    QCOMPARE(zel_save_document(doc), zel_result(0));
    QCOMPARE(width(900), widthOf(901)); // never read before
    QCOMPARE(width(3), widthOf(4));     // read under position 3 before
    QCOMPARE(width(2), widthOf(3));
    // Original page 3 goes from position 2 to the end. Those behind it move up by one, so position
    // 2 now shows page 4.
    QCOMPARE(zel_move_page_to(doc, 2, 999), zel_result(0));
    QCOMPARE(width(2), widthOf(4));
    QCOMPARE(width(999), widthOf(3));
    zel_close_document(doc);

    zel_document_s *saved = openDoc(path);
    QVERIFY(saved);
    QCOMPARE(zel_count_pages(saved), 999);
    int32_t box[4];
    // The file was saved after the deletion but before the move, so position 900 holds page 901;
    // with the move it would be 902.
    QCOMPARE(zel_document_get_page_box(saved, 900, 0, box), zel_result(0));
    QCOMPARE(box[2] - box[0], widthOf(901));
    zel_close_document(saved);
}

void TestZelEdit::writeCopyLeavesTheNameAlone_data()
{
    // Borrows the rows of the other test: one for "ofd" and one for "pdf".
    heldHandlesKeepTheirPage_data();
}

void TestZelEdit::writeCopyLeavesTheNameAlone()
{
    QFETCH(QString, kind);
    const QString path = write("doc." + kind, fixture(kind, 5, mainColour));
    // Kept as bytes, so that a rewrite of the file with the same pages would be noticed too.
    const QByteArray original = MirvexTest::readFile(path);
    const QString copy = m_dir.filePath("copy." + kind);
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    QCOMPARE(zel_delete_page(doc, 1), zel_result(0));
    QCOMPARE(zel_document_write_copy(doc, copy.toUtf8().constData()), zel_result(0));
    QCOMPARE(MirvexTest::readFile(path), original);
    // Makes the later save differ from the copy: 2,3,4,5 becomes 3,2,4,5. The copy must keep the
    // first order and the document's own file get the second.
    QCOMPARE(zel_move_page_to(doc, 1, 2), zel_result(0));
    QCOMPARE(zel_save_document(doc), zel_result(0)); // still to its own file
    // A target that is a web address or empty is refused as a bad argument, not as a failed save.
    QCOMPARE(zel_document_write_copy(doc, "https://example.org/x"), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_document_write_copy(doc, ""), zel_result(ZEL_ERROR_ARGUMENT));
    zel_close_document(doc);
    zel_document_s *copied = openDoc(copy);
    zel_document_s *saved = openDoc(path);
    QVERIFY(copied && saved);
    QCOMPARE(pageNames(copied), QString("2,3,4,5"));
    QCOMPARE(pageNames(saved), QString("3,2,4,5"));
    zel_close_document(copied);
    zel_close_document(saved);
}

void TestZelEdit::failedSaveKeepsTheFile()
{
    const QString path = write("doc.ofd", fixture("ofd", 3, mainColour));
    const QByteArray original = MirvexTest::readFile(path);
    // A folder nobody may write to: a read-only one, or for root (who
    // writes anywhere permissions allow) one of /proc.
    QTemporaryDir locked;
    QString folder = locked.path();
    // Reading and entering stay allowed, because the checks below look into the folder for
    // leftovers; without them those checks would find nothing whatever was there.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    if (geteuid() == 0)
        folder = "/proc/self";
    const QString target = folder + "/doc.ofd";
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    QCOMPARE(zel_delete_page(doc, 2), zel_result(0));
    QCOMPARE(zel_saveas_document(doc, target.toUtf8().constData()), zel_result(ZEL_ERROR_SAVE));
    QCOMPARE(zel_document_write_copy(doc, target.toUtf8().constData()), zel_result(ZEL_ERROR_SAVE));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(MirvexTest::readFile(path), original);
    // Hidden entries are listed too, since the names searched for include ones that begin with a
    // dot.
    QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("doc\\.ofd|^\\.mxsave-")).isEmpty());
    // The document is still bound to its file and saves there.
    QCOMPARE(zel_save_document(doc), zel_result(0));
    zel_close_document(doc);
    // Gives back the write permission before the QTemporaryDir removes its folder.
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    zel_document_s *saved = openDoc(path);
    QVERIFY(saved);
    QCOMPARE(pageNames(saved), QString("1,3"));
    zel_close_document(saved);
}

void TestZelEdit::insertIntoItself_data()
{
    heldHandlesKeepTheirPage_data();
}

void TestZelEdit::insertIntoItself()
{
    // The document's own file is read as it was last saved, not as edited.
    QFETCH(QString, kind);
    const QString path = write("doc." + kind, fixture(kind, 3, mainColour));
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    QCOMPARE(zel_delete_page(doc, 1), zel_result(0));
    // The document is 2,3 by now, but the file still holds 1,2,3, and these three are appended at
    // position 3.
    QCOMPARE(zel_insert_page_from_file(doc, path.toUtf8().constData(), "*", 3), zel_result(0));
    QCOMPARE(pageNames(doc), QString("2,3,1,2,3"));
    QCOMPARE(zel_save_document(doc), zel_result(0));
    // After the save the file reads 2,3,1,2,3, so its pages 1-2 are 2 and 3, and they go to the
    // front.
    QCOMPARE(zel_insert_page_from_file(doc, path.toUtf8().constData(), "1-2", 1), zel_result(0));
    QCOMPARE(pageNames(doc), QString("2,3,2,3,1,2,3"));
    zel_close_document(doc);
}

void TestZelEdit::nullAndClosedDocuments()
{
    const QString path = write("doc.ofd", fixture("ofd", 3, mainColour));
    const QByteArray file = path.toUtf8();
    QCOMPARE(zel_delete_page(nullptr, 1), zel_result(ZEL_ERROR_ARGUMENT));
    QVERIFY(!zel_insert_page_with_box(nullptr, 1, 0, 0, 10, 10));
    // The call above returns just a null page, so the reason is asked for separately; for a null
    // document the answer is ZEL_ERROR_ARGUMENT.
    QCOMPARE(zel_get_last_error(nullptr), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_insert_page_from_file(nullptr, file.constData(), "*", 1), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_move_page_to(nullptr, 1, 2), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_document_write_copy(nullptr, file.constData()), zel_result(ZEL_ERROR_ARGUMENT));
    // A page handle keeps a closed document in memory: edits are refused.
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    // This handle is what allows doc to be passed on after the close. It must be dropped last,
    // after the final call that uses doc.
    fz_page_s *page = zel_load_page(doc, 1);
    zel_close_document(doc);
    const QString copy = m_dir.filePath("closed-copy.ofd");
    QCOMPARE(zel_delete_page(doc, 1), zel_result(ZEL_ERROR_CLOSED));
    QVERIFY(!zel_insert_page_with_box(doc, 1, 0, 0, 10, 10));
    QCOMPARE(zel_insert_page_from_file(doc, file.constData(), "*", 1), zel_result(ZEL_ERROR_CLOSED));
    QCOMPARE(zel_move_page_to(doc, 1, 2), zel_result(ZEL_ERROR_CLOSED));
    QCOMPARE(zel_document_write_copy(doc, copy.toUtf8().constData()), zel_result(ZEL_ERROR_CLOSED));
    QVERIFY(!QFile::exists(copy));
    zel_drop_page(page);
}

void TestZelEdit::insertFromUntrustworthyPageTrees_data()
{
    // The columns are the arguments of repeatedPagePdf(), the range asked for, the expected code
    // and the number of pages that must come in.
    QTest::addColumn<int>("times");
    QTest::addColumn<qint64>("claimed");
    QTest::addColumn<int>("perNode");
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("rc");
    QTest::addColumn<int>("inserted");
    // A count the file cannot hold: the pages the tree reaches come in.
    QTest::newRow("one page claiming two billion") << 1 << qint64(2000000000) << 0 << "*" << 0 << 1;
    QTest::newRow("two billion, a range to the claim") << 1 << qint64(2000000000) << 0 << "1-2000000000" << 0 << 1;
    // Many pages of one object, each a page of its own here.
    QTest::newRow("one page named 4,000 times") << 4000 << qint64(4000) << 0 << "*" << 0 << 4000;
    // The root names the node 100 times, but its 1,000 pages come in once, not 100,000 times. A
    // page named repeatedly, as in the row above, does count each time.
    QTest::newRow("one Pages node named 100 times") << 100000 << qint64(100000) << 1000 << "*" << 0 << 1000;
    // As many as an insertion may add, each page an object of its own (what
    // that costs against 1,000 pages is bench/ofd-insert's); one more is
    // refused, the document unchanged.
    QTest::newRow("one page named 65,536 times") << 65536 << qint64(65536) << 0 << "*" << 0 << 65536;
    QTest::newRow("one page named 65,537 times")
        << 65537 << qint64(65537) << 0 << "*" << int(ZEL_ERROR_TOO_LARGE) << 0;
    QTest::newRow("one page named 100,000 times")
        << 100000 << qint64(100000) << 0 << "*" << int(ZEL_ERROR_TOO_LARGE) << 0;
    // The limit applies to the pages picked, not to those in the file: three out of 100,000 are
    // accepted.
    QTest::newRow("three of those") << 100000 << qint64(100000) << 0 << "2-4" << 0 << 3;
}

// A PDF whose page tree claims more pages than it holds, or names one page
// or one Pages node many times: its pages are counted as a document's are
// when it opens, and the list is bounded before it is made.  (What an
// insertion of 65,536 pages costs against one of 1,000 is bench/ofd-insert's.)
void TestZelEdit::insertFromUntrustworthyPageTrees()
{
    QFETCH(int, times);
    QFETCH(qint64, claimed);
    QFETCH(int, perNode);
    QFETCH(QString, range);
    QFETCH(int, rc);
    QFETCH(int, inserted);
    const QString other = write("tree.pdf", repeatedPagePdf(times, claimed, perNode));
    const QString path = write("doc.pdf", fixture("pdf", 2, mainColour));
    zel_document_s *doc = openDoc(path);
    QVERIFY(doc);
    const zel_result got = zel_insert_page_from_file(doc, other.toUtf8().constData(),
                                                     range.toUtf8().constData(), 2);
    QCOMPARE(int(got), rc);
    // The message must name the limit, so that a user learns how many pages are allowed.
    if (rc == ZEL_ERROR_TOO_LARGE)
        QVERIFY2(errorText(doc, got).contains("65536"), qPrintable(errorText(doc, got)));
    QCOMPARE(zel_count_pages(doc), 2 + inserted);
    QCOMPARE(nameOf(zeltestRenderPage(doc, 1, 0.1f, 0)), QString("1"));
    // The pages go in at position 2, between the document's two. With 1,000 inserted, 2 and 1001
    // are the first and last of them and 1002 is old page 2. Just these ends are drawn, since
    // drawing 65,536 pages would take long; with none inserted, page 2 stays at 2.
    if (inserted) {
        QCOMPARE(nameOf(zeltestRenderPage(doc, 2, 0.1f, 0)), QString("a1"));
        QCOMPARE(nameOf(zeltestRenderPage(doc, 1 + inserted, 0.1f, 0)), QString("a1"));
    }
    QCOMPARE(nameOf(zeltestRenderPage(doc, 2 + inserted, 0.1f, 0)), QString("2"));

    // Saved, the inserted pages read back in their place.
    const QString saved = m_dir.filePath("tree-saved.pdf");
    // Saved for refused rows too, where the file must come back with its two pages.
    QCOMPARE(zel_saveas_document(doc, saved.toUtf8().constData()), zel_result(0));
    zel_close_document(doc);
    zel_document_s *reopened = openDoc(saved);
    QVERIFY(reopened);
    QCOMPARE(zel_count_pages(reopened), 2 + inserted);
    QCOMPARE(nameOf(zeltestRenderPage(reopened, 2 + inserted, 0.1f, 0)), QString("2"));
    zel_close_document(reopened);
}

// Runs without a GUI application object; the tests draw into QImage, which doesn't need one. The
// moc file is included below because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestZelEdit)
#include "tst_zeledit.moc"
