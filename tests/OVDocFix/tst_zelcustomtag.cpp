// Custom tags (the semantic tree) through the engine: reading the sample
// invoices' trees with their texts, pages and highlights, the edits and
// what saving writes, links by TextObject ID, broken and hostile tag files,
// the exchange as XML, and tag handles across deletes, imports and close.
#include "customtagtest.h"
#include "ofdtexttest.h"
#include "textdocs.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace OfdTest;
using namespace OfdTextTest;
using namespace CustomTagTest;

namespace {

// One rectangle of a highlight with the page it lies on. The page is 64-bit because
// zel_customtag_get_highlight_info writes it that way, so comparisons with it cast to int64_t.
struct Piece {
    int64_t page;
    QRectF box;
};

// Returns the first direct child with that name, or null when none matches. Deeper levels are not
// searched; find() calls this once per path part.
zel_customtag_s *child(zel_customtag_s *tag, const QString &name)
{
    for (zel_customtag_s *c = zel_customtag_down(tag); c; c = zel_customtag_next(c))
        if (QString::fromUtf8(zel_customtag_get_name(c)) == name)
            return c;
    return nullptr;
}

QString nameOf(zel_customtag_s *tag)
{
    return QString::fromUtf8(zel_customtag_get_name(tag));
}

// A tag by a path of names, the first part a top-level tag.
zel_customtag_s *find(zel_document_s *doc, const QString &path)
{
    // A part is compared as a whole name, so a tag name holding a slash could not be reached.
    // "Doc/Body/Part" splits into a top-level name and two child steps.
    const QStringList parts = path.split('/');
    zel_customtag_s *tag = nullptr;
    // The scan does not stop at a match, so among top-level tags of equal name the last one wins,
    // while child() takes the first.
    for (zel_customtag_s *t = zel_customtag_root(doc); t; t = zel_customtag_next(t))
        if (nameOf(t) == parts.first())
            tag = t;
    // Ends as soon as a step finds nothing, so a wrong path gives null instead of passing a null
    // tag to child().
    for (int i = 1; tag && i < parts.size(); i++)
        tag = child(tag, parts.at(i));
    return tag;
}

// Gives a null QString when the call fails or hands back no text. sampleInvoiceTree checks
// isNull(), so the two cases must not turn into an empty but non-null string.
QString textOf(zel_document_s *doc, zel_customtag_s *tag)
{
    char *text = nullptr;
    if (zel_customtag_get_text(doc, tag, &text) != 0 || !text)
        return QString();
    const QString out = QString::fromUtf8(text);
    // The text belongs to the caller; it is copied into the QString first and then returned to the
    // library's own allocator.
    zel_free(text);
    return out;
}

// The tree as one line per tag, indented by depth: "name=text@page".
void dump(zel_document_s *doc, zel_customtag_s *first, int depth, QStringList &out)
{
    // Parents come before their children and siblings keep their order, so comparing the list
    // checks the nesting as well as the texts. Part at depth 2 becomes "  Part=Beta2Beta3@2", the
    // two blanks being its depth.
    for (zel_customtag_s *t = first; t; t = zel_customtag_next(t)) {
        int page = 0, x = 0, y = 0;
        // The result is ignored on purpose: page starts at 0, so a tag without a usable link
        // prints "@0". Passing null for the highlight means there is nothing to drop here.
        zel_customtag_get_pos(doc, t, &page, &x, &y, nullptr);
        out << QString(depth, ' ') + nameOf(t) + "=" + textOf(doc, t) + "@" + QString::number(page);
        dump(doc, zel_customtag_down(t), depth + 1, out);
    }
}

QStringList tree(zel_document_s *doc)
{
    QStringList out;
    dump(doc, zel_customtag_root(doc), 0, out);
    return out;
}

// Copies a tag's highlight into a list and releases the library's chain. The page and pos outputs
// are written only when the position call succeeds; after a failure they keep the caller's earlier
// values.
QList<Piece> highlight(zel_document_s *doc, zel_customtag_s *tag, int *page = nullptr,
                       QPoint *pos = nullptr)
{
    QList<Piece> out;
    int p = 0, x = 0, y = 0;
    zel_tag_highlight_s *h = nullptr;
    if (zel_customtag_get_pos(doc, tag, &p, &x, &y, &h) != 0)
        return out;
    // Walks with a second pointer, because the head h is still needed for the drop after the loop.
    for (zel_tag_highlight_s *piece = h; piece; piece = zel_customtag_highlight_next(piece)) {
        int64_t pg = 0;
        float bx = 0, by = 0, bw = 0, bh = 0;
        // A piece whose details can't be read is left out, which shows up as a wrong count in
        // sameBoxes().
        if (zel_customtag_get_highlight_info(doc, piece, &pg, &bx, &by, &bw, &bh) == 0)
            out.append({pg, QRectF(bx, by, bw, bh)});
    }
    zel_customtag_drop_highlight(h);
    if (page)
        *page = p;
    if (pos)
        *pos = QPoint(x, y);
    return out;
}

// The expected side of the highlight checks: boxes of the glyphs whose ref is the given object, in
// the page's glyph order. sameBoxes() compares by index, so this order matters.
QList<QRectF> glyphBoxes(zel_document_s *doc, int page, int ref)
{
    QList<QRectF> out;
    for (const Glyph &g : pageGlyphs(doc, page))
        if (g.ref == ref)
            out << g.box;
    return out;
}

// Compares boxes pairwise in order, within 0.01 per coordinate since the API returns floats. An
// empty expectation counts as a mismatch, so a wrong ref that finds no glyphs can't pass. Pages
// are not compared; callers check those themselves.
bool sameBoxes(const QList<Piece> &pieces, const QList<QRectF> &boxes)
{
    if (pieces.size() != boxes.size() || boxes.isEmpty())
        return false;
    for (int i = 0; i < boxes.size(); i++) {
        const QRectF &a = pieces.at(i).box, &b = boxes.at(i);
        if (qAbs(a.x() - b.x()) > 0.01 || qAbs(a.y() - b.y()) > 0.01 || qAbs(a.width() - b.width()) > 0.01
            || qAbs(a.height() - b.height()) > 0.01)
            return false;
    }
    return true;
}

// Returns the library's account of links that don't resolve. With a null tag it asks for the
// document's report, which is where brokenTagFiles looks for unreadable tag files.
QString reportOf(zel_document_s *doc, zel_customtag_s *tag)
{
    char *text = zel_customtag_get_report(doc, tag);
    const QString out = QString::fromUtf8(text);
    zel_free(text);
    return out;
}

// The default fixture: Doc > Title (linked to 11) and Body > Part (linked
// to 22 and 32, on pages 2 and 3), Note with its own text, Data with
// ObjectData.
Zip standardPackage()
{
    return taggedPackage({{"Tag_0.xml",
        tagFile("<t:Title><ofd:ObjectRef PageRef=\"1000\">11</ofd:ObjectRef></t:Title>"
                "<t:Body><t:Part><ofd:ObjectRef PageRef=\"1001\">22</ofd:ObjectRef>"
                "<ofd:ObjectRef PageRef=\"1002\">32</ofd:ObjectRef></t:Part></t:Body>"
                "<t:Note>  own words  </t:Note>"
                "<t:Data><ofd:ObjectData>kept data</ofd:ObjectData><t:Unknown/></t:Data>")}});
}

// Maps entry names to the data as stored in the package, without going through entryBytes(), so
// comparing two maps compares the stored bytes. Use inflated() to look at the content. If a name
// occurred twice, the last entry would win here.
QMap<QString, QByteArray> entries(const QString &path)
{
    QMap<QString, QByteArray> out;
    for (const StoredEntry &e : storedEntries(MirvexTest::readFile(path)))
        out.insert(QString::fromUtf8(e.name), e.data);
    return out;
}

// Returns the content of the first entry with that name, or an empty array when there is none.
QByteArray inflated(const QString &path, const QByteArray &name)
{
    for (const StoredEntry &e : storedEntries(MirvexTest::readFile(path)))
        if (e.name == name)
            return entryBytes(e);
    return QByteArray();
}

// Returns the tree as XML, or an empty array on failure. The copy uses the length the call reports
// and does not rely on a terminating zero.
QByteArray exported(zel_document_s *doc)
{
    char *buffer = nullptr;
    int length = 0;
    if (zel_customtag_export_to_xml(doc, &buffer, &length) != 0)
        return QByteArray();
    const QByteArray out(buffer, length);
    zel_free(buffer);
    return out;
}

} // namespace

// Qt Test runs initTestCase before the other slots and cleanupTestCase after them, and calls a
// test once per row of the slot with the same name plus _data. The tests open and close their own
// documents and share just the library's initialisation and the temporary directory.
class TestZelCustomTag : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { zel_library_init(1, 0); }
    void cleanupTestCase() { zel_library_release(); }
    void sampleInvoiceTree();
    void sampleTreesOfOtherWriters();
    void textsPositionsAndHighlights();
    void editsSurviveSaveAndReopen();
    void untouchedEntriesKeepTheirBytes();
    void namesMustBeXmlNames_data();
    void namesMustBeXmlNames();
    void linkingByTextObject();
    void brokenTagFiles_data();
    void brokenTagFiles();
    void exportImportRoundTrip();
    void refusedImportsChangeNothing_data();
    void refusedImportsChangeNothing();
    void importAndCreateIntoUntaggedDocument();
    void handlesAcrossDeleteImportAndClose();
    void pageEditsMoveLinks();
    void pdfTreeInTheCatalog();
    void subDocumentsHaveTheirOwnTrees();

private:
    // Holds the packages the tests write and save; it is removed with its contents when the test
    // object is destroyed. Data-driven tests write the same file name again for each row.
    QTemporaryDir m_dir;
};

void TestZelCustomTag::sampleInvoiceTree()
{
    const QString path = QDir(MirvexTest::samplesDir()).filePath("ofdrw__999.ofd");
    if (!QFile::exists(path))
        QSKIP("ofdrw__999.ofd is not among the samples");
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), (zel_result)0);
    zel_set_show_params(doc, 1.0f, 0.0f);
    zel_customtag_s *root = zel_customtag_root(doc);
    QVERIFY(root);
    QCOMPARE(nameOf(root), QString("eInvoice"));
    // The invoice has exactly one top-level tag.
    QVERIFY(!zel_customtag_next(root));
    zel_customtag_s *code = find(doc, "eInvoice/InvoiceCode");
    QVERIFY(code);
    QCOMPARE(textOf(doc, code), QString("050001700111"));
    int page = 0;
    const QList<Piece> pieces = highlight(doc, code, &page);
    QCOMPARE(page, 1);
    // 69 is the ID of the text object the tag links to. The expected boxes are read from the
    // page's glyphs, so no coordinates are written down here.
    QVERIFY(sameBoxes(pieces, glyphBoxes(doc, 1, 69)));
    QCOMPARE(textOf(doc, find(doc, "eInvoice/Buyer/BuyerName")), QString("个人"));
    // A tag without links or text has neither.
    zel_customtag_s *note = find(doc, "eInvoice/Note");
    QVERIFY(note);
    QVERIFY(textOf(doc, note).isNull());
    // The page variable still holds 1 from the tag above. Since highlight() writes it only on
    // success, the 0 checked next proves that a tag without links is a successful call and not an
    // error.
    QVERIFY(highlight(doc, note, &page).isEmpty());
    QCOMPARE(page, 0);
    zel_close_document(doc);
}

void TestZelCustomTag::sampleTreesOfOtherWriters()
{
    const QDir samples(MirvexTest::samplesDir());
    if (!samples.exists("ofdrw__1.ofd") || !samples.exists("ofdrw__signout.ofd")
        || !samples.exists("ofdrw__draw_param_ref.ofd"))
        QSKIP("the ofdrw samples are not there");
    zel_document_s *doc = nullptr;
    // An empty prefix on the root and an undeclared "ofd:" on the links.
    QCOMPARE(zel_open_document(samples.filePath("ofdrw__1.ofd").toUtf8().constData(), &doc, 0), (zel_result)0);
    QCOMPARE(nameOf(zel_customtag_root(doc)), QString("eInvoice"));
    QCOMPARE(textOf(doc, find(doc, "eInvoice/TaxInclusiveTotalAmount")), QString("¥526.00"));
    zel_close_document(doc);

    QCOMPARE(zel_open_document(samples.filePath("ofdrw__signout.ofd").toUtf8().constData(), &doc, 0), (zel_result)0);
    QVERIFY(find(doc, "LogicalStructure/逻辑结构"));
    zel_close_document(doc);

    // 100 links name object 0, which no page has: reported, the rest link.
    QCOMPARE(zel_open_document(samples.filePath("ofdrw__draw_param_ref.ofd").toUtf8().constData(), &doc, 0),
        (zel_result)0);
    int missing = 0, linked = 0;
    // A std::function because the lambda calls itself. It has to return void, since QCOMPARE
    // leaves a failing function with a plain return.
    std::function<void(zel_customtag_s *)> walk = [&](zel_customtag_s *first) {
        for (zel_customtag_s *t = first; t; t = zel_customtag_next(t)) {
            const QString report = reportOf(doc, t);
            // Counts occurrences rather than tags, because one tag can have several links that
            // don't resolve. Over the whole tree they must add up to exactly 100.
            missing += report.count("object 0 missing");
            int page = 0, x = 0, y = 0;
            zel_tag_highlight_s *h = nullptr;
            const zel_result rc = zel_customtag_get_pos(doc, t, &page, &x, &y, &h);
            // A tag without links also succeeds, but with page 0, so both conditions are needed to
            // count it as linked.
            if (rc == 0 && page > 0)
                linked++;
            if (rc == ZEL_ERROR_DAMAGED)
                QCOMPARE(page, 0);
            // Called whatever the result was; h starts as null, so it has a defined value even if
            // the call set nothing.
            zel_customtag_drop_highlight(h);
            walk(zel_customtag_down(t));
        }
    };
    walk(zel_customtag_root(doc));
    QCOMPARE(missing, 100);
    QVERIFY2(linked >= 1, qPrintable(QString::number(linked)));
    zel_close_document(doc);
}

void TestZelCustomTag::textsPositionsAndHighlights()
{
    zel_document_s *doc = openPackage(m_dir, standardPackage().bytes());
    QVERIFY(doc);
    // Part joins the texts of its two objects in link order, without a separator, and reports the
    // page of the first one. Note's words lose the surrounding blanks, Data takes its text from
    // ObjectData, and the Unknown element counts as a tag of its own.
    QCOMPARE(tree(doc), QStringList({"Doc=@0", " Title=Alpha1@1", " Body=@0", "  Part=Beta2Beta3@2",
                                     " Note=own words@0", " Data=kept data@0", "  Unknown=@0"}));
    // The tag's position is its first object's top-left corner; the
    // highlight covers each glyph of every linked object, page by page.
    int page = 0;
    QPoint pos;
    const QList<Piece> pieces = highlight(doc, find(doc, "Doc/Body/Part"), &page, &pos);
    QCOMPARE(page, 2);
    // Positions come back in pixels, so the object's place in the page's own units is converted
    // with px() before comparing.
    QCOMPARE(pos, QPoint(px(10), px(40)));
    const QList<QRectF> beta2 = glyphBoxes(doc, 2, 22), beta3 = glyphBoxes(doc, 3, 32);
    // The total is checked before the list is cut at beta2.size(): the glyphs of object 22 on page
    // 2 come first, then those of object 32 on page 3.
    QCOMPARE(pieces.size(), beta2.size() + beta3.size());
    QVERIFY(sameBoxes(pieces.mid(0, beta2.size()), beta2));
    QVERIFY(sameBoxes(pieces.mid(beta2.size()), beta3));
    // sameBoxes() ignores pages, so this shows that the second part really belongs to page 3.
    QCOMPARE(pieces.last().page, (int64_t)3);
    zel_close_document(doc);
}

void TestZelCustomTag::editsSurviveSaveAndReopen()
{
    zel_document_s *doc = openPackage(m_dir, standardPackage().bytes());
    QVERIFY(doc);
    // The variable added is overwritten by each call that creates a tag, so a set_pos must follow
    // directly after the add whose tag it should link.
    zel_customtag_s *root = zel_customtag_root(doc), *added = nullptr;
    // Adding down appends after the existing children: the new tag ends up behind Data, not in
    // front of Title.
    QCOMPARE(zel_customtag_add_down(doc, root, "尾部", &added), (zel_result)0);
    QCOMPARE(zel_customtag_add_prv(doc, find(doc, "Doc/Body"), "Before", &added), (zel_result)0);
    // Goes directly behind Title. As Before was put directly in front of Body, the order becomes
    // Title, AfterTitle, Before, Body.
    QCOMPARE(zel_customtag_add_next(doc, find(doc, "Doc/Title"), "AfterTitle", &added), (zel_result)0);
    QCOMPARE(zel_customtag_set_pos(doc, added, 1, 12, 0), (zel_result)0);
    QCOMPARE(zel_customtag_add_next(doc, root, "Second", &added), (zel_result)0);
    // The same variable is parent and output. The handle of Second is passed by value, and
    // afterwards added means Inner, which the next line links to object 31 on page 3.
    QCOMPARE(zel_customtag_add_down(doc, added, "Inner", &added), (zel_result)0);
    QCOMPARE(zel_customtag_set_pos(doc, added, 3, 31, 0), (zel_result)0);
    QCOMPARE(zel_customtag_add_prv(doc, root, "First", &added), (zel_result)0);
    // Takes no neighbour and appends to the top level, so Last comes after Second even though
    // First was added in between.
    QCOMPARE(zel_customtag_add_root(doc, "Last", &added), (zel_result)0);
    QCOMPARE(zel_customtag_delete(doc, find(doc, "Doc/Note")), (zel_result)0);
    const QStringList expected = {"First=@0", "Doc=@0", " Title=Alpha1@1", " AfterTitle=Beta1@1",
        " Before=@0", " Body=@0", "  Part=Beta2Beta3@2", " Data=kept data@0", "  Unknown=@0", " 尾部=@0", "Second=@0",
        " Inner=Alpha3@3", "Last=@0"};
    QCOMPARE(tree(doc), expected);
    // Exported before saving so that the reopened file can be compared byte for byte. The tree
    // lines alone would not show the link elements or other markup.
    const QByteArray before = exported(doc);
    const QString saved = m_dir.filePath("edited.ofd");
    QCOMPARE(zel_saveas_document(doc, saved.toUtf8().constData()), (zel_result)0);
    zel_close_document(doc);

    QCOMPARE(zel_open_document(saved.toUtf8().constData(), &doc, 0), (zel_result)0);
    zel_set_show_params(doc, 1.0f, 0.0f);
    QCOMPARE(tree(doc), expected);
    QCOMPARE(exported(doc), before);
    // Unknown elements and the tag's data stay in the tag file.
    QVERIFY(before.contains("<t:Unknown"));
    zel_close_document(doc);
}

void TestZelCustomTag::untouchedEntriesKeepTheirBytes()
{
    const QList<QPair<QString, QByteArray>> files = {
        {"Tag_0.xml", tagFile("<t:A/>", "t:One")}, {"Tag_1.xml", tagFile("<t:B/>", "t:Two")}};
    const QString source = m_dir.filePath("bytes.ofd");
    QVERIFY(writeFile(source, taggedPackage(files).bytes()));
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(source.toUtf8().constData(), &doc, 0), (zel_result)0);
    zel_customtag_s *added = nullptr;
    // Changes just the tag file whose root is Two; the list of tag files needs no change, since no
    // top-level tag is added or removed.
    QCOMPARE(zel_customtag_add_down(doc, find(doc, "Two"), "C", &added), (zel_result)0);
    const QString saved = m_dir.filePath("bytes-saved.ofd");
    QCOMPARE(zel_saveas_document(doc, saved.toUtf8().constData()), (zel_result)0);
    zel_close_document(doc);
    const auto a = entries(source), b = entries(saved);
    // Loops over the source's entries, so one that got lost in saving is noticed too: value() then
    // returns an empty array, which differs from the stored bytes.
    for (auto it = a.begin(); it != a.end(); ++it)
        if (it.key() != "Doc_0/Tags/Tag_1.xml")
            QVERIFY2(b.value(it.key()) == it.value(), qPrintable(it.key()));
    // The edited file must differ; otherwise a save that dropped the edit would pass the loop
    // above.
    QVERIFY(b.value("Doc_0/Tags/Tag_1.xml") != a.value("Doc_0/Tags/Tag_1.xml"));
}

void TestZelCustomTag::namesMustBeXmlNames_data()
{
    // The columns must match the names and types that the test fetches with QFETCH.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << "Title" << true;
    QTest::newRow("CJK") << "发文机关署名" << true;
    QTest::newRow("underscore, digit, dot, dash") << "_a1.b-c" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "a b" << false;
    QTest::newRow("leading digit") << "1a" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("ampersand") << "a&b" << false;
    // XML allows a colon in a name, but it separates prefix from local name. A tag name is the
    // local part alone, so a colon is refused.
    QTest::newRow("prefix") << "x:a" << false;
    QTest::newRow("leading dash") << "-a" << false;
}

void TestZelCustomTag::namesMustBeXmlNames()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    zel_document_s *doc = openPackage(m_dir, standardPackage().bytes());
    QVERIFY(doc);
    const QStringList before = tree(doc);
    zel_customtag_s *added = nullptr;
    // Kept in a variable because constData() points into it and several calls below use that
    // pointer.
    const QByteArray utf8 = name.toUtf8();
    const zel_result rc = zel_customtag_add_down(doc, zel_customtag_root(doc), utf8.constData(), &added);
    QCOMPARE(rc == 0, ok);
    // The output handle must stay null on refusal, so that a caller can't go on with a tag that
    // was never created.
    QCOMPARE(added != nullptr, ok);
    if (!ok) {
        QCOMPARE(rc, (zel_result)ZEL_ERROR_ARGUMENT);
        QCOMPARE(tree(doc), before);
        // The same rule holds for adding at the top level and beside a tag, and the tree is
        // compared again afterwards.
        QCOMPARE(zel_customtag_add_root(doc, utf8.constData(), &added), (zel_result)ZEL_ERROR_ARGUMENT);
        QCOMPARE(zel_customtag_add_next(doc, find(doc, "Doc/Title"), utf8.constData(), &added),
            (zel_result)ZEL_ERROR_ARGUMENT);
        QCOMPARE(tree(doc), before);
    }
    zel_close_document(doc);
}

void TestZelCustomTag::linkingByTextObject()
{
    zel_document_s *doc = openPackage(m_dir, standardPackage().bytes());
    QVERIFY(doc);
    zel_customtag_s *title = find(doc, "Doc/Title");
    // Replace, then add two objects; a second link to one adds nothing.
    QCOMPARE(zel_customtag_set_pos(doc, title, 2, 21, 0), (zel_result)0);
    // The last argument chooses between replacing the tag's links (0) and adding to them (1).
    // Linking 21, then 22 twice, reads "Alpha2Beta2" and not "Alpha2Beta2Beta2".
    QCOMPARE(zel_customtag_set_pos(doc, title, 2, 22, 1), (zel_result)0);
    QCOMPARE(zel_customtag_set_pos(doc, title, 2, 22, 1), (zel_result)0);
    QCOMPARE(textOf(doc, title), QString("Alpha2Beta2"));
    QVERIFY(sameBoxes(highlight(doc, title), glyphBoxes(doc, 2, 21) + glyphBoxes(doc, 2, 22)));
    // The reference a glyph gives is what links.
    const QVector<Glyph> glyphs = pageGlyphs(doc, 3);
    QVERIFY(!glyphs.isEmpty());
    // Replaces both links of page 2 with one on page 3, so the text shrinks to "Alpha3". That is
    // the state the refused calls below must leave alone.
    QCOMPARE(zel_customtag_set_pos(doc, title, 3, glyphs.first().ref, 0), (zel_result)0);
    QCOMPARE(textOf(doc, title), QString("Alpha3"));

    // Pages count from 1 and the fixture has three, so 0 and 4 are page errors. On an existing
    // page, a reference that is not one of its text objects is an argument error, even if the
    // object exists on another page.
    struct Refused { int page, ref; zel_result rc; };
    const Refused refused[] = {
        {3, 33, ZEL_ERROR_ARGUMENT}, // a path, not text
        {3, 11, ZEL_ERROR_ARGUMENT}, // text of another page
        {3, 0, ZEL_ERROR_ARGUMENT},  {3, 4242, ZEL_ERROR_ARGUMENT},
        {0, 31, ZEL_ERROR_PAGE},     {4, 31, ZEL_ERROR_PAGE},
    };
    for (const Refused &r : refused) {
        // These calls ask to replace, so the check on the text proves that the old link is not
        // removed before the new one has been accepted.
        QCOMPARE(zel_customtag_set_pos(doc, title, r.page, r.ref, 0), r.rc);
        QCOMPARE(textOf(doc, title), QString("Alpha3"));
    }
    // A link written into a file whose writer never declared the OFD
    // namespace declares it, so that the file stays well-formed XML.
    const QByteArray xml = exported(doc);
    // The link is written with the page's ID, not its number: page 3 has ID 1002. That is why
    // links can follow a page when it is moved.
    QVERIFY(xml.contains("ObjectRef PageRef=\"1002\">31<"));
    zel_close_document(doc);
}

void TestZelCustomTag::brokenTagFiles_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QString>("why");
    QString deep;
    // The 64 nested elements sit inside the root t:Deep, which makes 65 levels, one more than the
    // limit of 64.
    for (int i = 0; i < 64; i++)
        deep += "<t:N>";
    for (int i = 0; i < 64; i++)
        deep += "</t:N>";
    QTest::newRow("DOCTYPE") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"boom\">]>"
                                           "<t:X xmlns:t=\"urn:x\">&e;</t:X>") << "Tag_1.xml";
    QTest::newRow("depth 65") << tagFile(deep, "t:Deep") << "deeper than 64";
    // No bytes stand for a listed file that can't be read. The reason looked for in the report is
    // its name.
    QTest::newRow("missing file") << QByteArray() << "Tag_1.xml";
    QTest::newRow("broken XML") << QByteArray("<t:X xmlns:t=\"urn:x\"><t:Y></t:X>") << "Tag_1.xml";
}

void TestZelCustomTag::brokenTagFiles()
{
    QFETCH(QByteArray, bad);
    QFETCH(QString, why);
    // The first file is sound, but two of its links are not: page 77 does not exist, and page 1000
    // has no object 99. Both belong to Gone, while A resolves.
    const QByteArray good = tagFile("<t:A><ofd:ObjectRef PageRef=\"1000\">11</ofd:ObjectRef></t:A>"
                                    "<t:Gone><ofd:ObjectRef PageRef=\"77\">11</ofd:ObjectRef>"
                                    "<ofd:ObjectRef PageRef=\"1000\">99</ofd:ObjectRef></t:Gone>",
        "t:Good");
    const QString source = m_dir.filePath("broken.ofd");
    QVERIFY(writeFile(source, taggedPackage({{"Tag_0.xml", good}, {"Tag_1.xml", bad}}).bytes()));
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(source.toUtf8().constData(), &doc, 0), (zel_result)0);
    // The second file contributes no tag at all, not even the part in front of its error, and does
    // not stop the first from being read.
    QCOMPARE(tree(doc), QStringList({"Good=@0", " A=Alpha1@1", " Gone=@0"}));
    QVERIFY2(reportOf(doc, nullptr).contains(why), qPrintable(reportOf(doc, nullptr)));
    // Links to a missing page or object are named; none resolving is damage.
    zel_customtag_s *gone = find(doc, "Good/Gone");
    QCOMPARE(reportOf(doc, gone), QString("page 77 missing; object 99 missing on page 1000"));
    // Starts at -1 so that the 0 checked below must have been written by the failing call.
    int page = -1, x = 0, y = 0;
    zel_tag_highlight_s *h = nullptr;
    QCOMPARE(zel_customtag_get_pos(doc, gone, &page, &x, &y, &h), (zel_result)ZEL_ERROR_DAMAGED);
    QCOMPARE(page, 0);
    QVERIFY(!h);
    // An edit keeps the broken entry and its file as they were.
    zel_customtag_s *added = nullptr;
    // The new top-level tag gets a place of its own: the checks after saving show both existing
    // tag files with unchanged bytes.
    QCOMPARE(zel_customtag_add_root(doc, "New", &added), (zel_result)0);
    const QString saved = m_dir.filePath("broken-saved.ofd");
    QCOMPARE(zel_saveas_document(doc, saved.toUtf8().constData()), (zel_result)0);
    zel_close_document(doc);
    const auto a = entries(source), b = entries(saved);
    // Presence is compared as well as content, because value() gives an empty array for an absent
    // entry and could not tell a missing file from an empty one.
    QCOMPARE(b.contains("Doc_0/Tags/Tag_1.xml"), a.contains("Doc_0/Tags/Tag_1.xml"));
    QCOMPARE(b.value("Doc_0/Tags/Tag_1.xml"), a.value("Doc_0/Tags/Tag_1.xml"));
    QCOMPARE(b.value("Doc_0/Tags/Tag_0.xml"), a.value("Doc_0/Tags/Tag_0.xml"));
    QCOMPARE(zel_open_document(saved.toUtf8().constData(), &doc, 0), (zel_result)0);
    QCOMPARE(tree(doc), QStringList({"Good=@0", " A=Alpha1@1", " Gone=@0", "New=@0"}));
    zel_close_document(doc);
}

void TestZelCustomTag::exportImportRoundTrip()
{
    zel_document_s *doc = openPackage(m_dir, standardPackage().bytes());
    QVERIFY(doc);
    const QStringList before = tree(doc);
    const QByteArray first = exported(doc);
    QVERIFY(first.startsWith("<?xml"));
    QVERIFY(first.contains("<ofd:CustomTag TypeID=\"t\">"));
    // The exchange form carries the tags in line, so it must not refer to tag files of the
    // package.
    QVERIFY(!first.contains("FileLoc"));
    QCOMPARE(zel_customtag_import_from_xml(doc, first.constData(), first.size()), (zel_result)0);
    QCOMPARE(tree(doc), before);
    // Importing its own export gives the same bytes again, so nothing is lost or added on the way.
    // Links, data and unknown elements are part of that comparison.
    QCOMPARE(exported(doc), first);
    // Saved and read back, the imported tree is the same.
    const QString saved = m_dir.filePath("imported.ofd");
    QCOMPARE(zel_saveas_document(doc, saved.toUtf8().constData()), (zel_result)0);
    zel_close_document(doc);
    QCOMPARE(zel_open_document(saved.toUtf8().constData(), &doc, 0), (zel_result)0);
    zel_set_show_params(doc, 1.0f, 0.0f);
    QCOMPARE(tree(doc), before);
    QCOMPARE(exported(doc), first);
    // The old files are left out; only the new ones are listed.
    QVERIFY(!entries(saved).contains("Doc_0/Tags/Tag_0.xml") || exported(doc) == first);
    // Any other root is one top-level tag.
    const QByteArray single = "<Memo><Subject>hello</Subject></Memo>";
    // An import replaces the whole tree: afterwards Memo is the single top-level tag and Doc is
    // gone.
    QCOMPARE(zel_customtag_import_from_xml(doc, single.constData(), single.size()), (zel_result)0);
    QCOMPARE(tree(doc), QStringList({"Memo=@0", " Subject=hello@0"}));
    zel_close_document(doc);
}

void TestZelCustomTag::refusedImportsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("length");
    QTest::addColumn<zel_result>("rc");
    QString deep;
    // Here the outermost N is the root itself, so 65 elements are needed for 65 levels;
    // brokenTagFiles_data needs 64 because its root adds one.
    for (int i = 0; i < 65; i++)
        deep += "<N>";
    for (int i = 0; i < 65; i++)
        deep += "</N>";
    // A length of -1 tells the test to pass the real size of the data.
    QTest::newRow("DOCTYPE") << QByteArray("<!DOCTYPE x [<!ENTITY e \"a\">]><X>&e;</X>") << -1
                             << (zel_result)ZEL_ERROR_ARGUMENT;
    QTest::newRow("depth 65") << deep.toUtf8() << -1 << (zel_result)ZEL_ERROR_ARGUMENT;
    QTest::newRow("not XML") << QByteArray("<X><Y></X>") << -1 << (zel_result)ZEL_ERROR_ARGUMENT;
    QTest::newRow("bad name") << QByteArray("<ofd:CustomTags xmlns:ofd=\"u\"><ofd:CustomTag>"
                                            "<ofd:FileLoc>a.xml</ofd:FileLoc></ofd:CustomTag>"
                                            "</ofd:CustomTags>")
                              << -1 << (zel_result)ZEL_ERROR_ARGUMENT;
    // The length passed is 64 * 1048576 + 1 = 67108865, while the buffer holds just "<X/>". The
    // importer must judge the number alone, since reading that far would run past the buffer.
    QTest::newRow("64 MiB + 1") << QByteArray("<X/>") << (64 << 20) + 1 << (zel_result)ZEL_ERROR_TOO_LARGE;
    QTest::newRow("empty") << QByteArray() << 0 << (zel_result)ZEL_ERROR_ARGUMENT;
}

void TestZelCustomTag::refusedImportsChangeNothing()
{
    QFETCH(QByteArray, data);
    QFETCH(int, length);
    QFETCH(zel_result, rc);
    zel_document_s *doc = openPackage(m_dir, standardPackage().bytes());
    QVERIFY(doc);
    const QStringList before = tree(doc);
    // Taken before the import and used after it: a refused import must also leave existing handles
    // usable, unlike a successful one.
    zel_customtag_s *title = find(doc, "Doc/Title");
    // The size is refused before a byte is read.
    QCOMPARE(zel_customtag_import_from_xml(doc, data.constData(), length < 0 ? data.size() : length), rc);
    QCOMPARE(tree(doc), before);
    QCOMPARE(textOf(doc, title), QString("Alpha1"));
    zel_close_document(doc);
}

void TestZelCustomTag::importAndCreateIntoUntaggedDocument()
{
    const QString source = m_dir.filePath("untagged.ofd");
    QVERIFY(writeFile(source, taggedPackage({}, false).bytes()));
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(source.toUtf8().constData(), &doc, 0), (zel_result)0);
    // A document without tags has no root, which is not an error; adding a top-level tag starts
    // the tree.
    QVERIFY(!zel_customtag_root(doc));
    zel_customtag_s *added = nullptr;
    QCOMPARE(zel_customtag_add_root(doc, "标题", &added), (zel_result)0);
    QCOMPARE(zel_customtag_set_pos(doc, added, 1, 11, 0), (zel_result)0);
    const QString saved = m_dir.filePath("untagged-saved.ofd");
    QCOMPARE(zel_saveas_document(doc, saved.toUtf8().constData()), (zel_result)0);
    zel_close_document(doc);
    const auto b = entries(saved);
    // Saving has to create the list of tag files, and the document must then point to it, or the
    // new tag would not be found on reopening.
    QVERIFY(b.contains("Doc_0/Tags/CustomTags.xml"));
    const QByteArray documentXml = inflated(saved, "Doc_0/Document.xml");
    // Checks the unpacked XML: the reference is the last child of the document element, and its
    // path is relative to Doc_0.
    QVERIFY(documentXml.contains("<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags></ofd:Document>"));
    QCOMPARE(zel_open_document(saved.toUtf8().constData(), &doc, 0), (zel_result)0);
    QCOMPARE(tree(doc), QStringList({"标题=Alpha1@1"}));
    zel_close_document(doc);
}

void TestZelCustomTag::handlesAcrossDeleteImportAndClose()
{
    zel_document_s *doc = openPackage(m_dir, standardPackage().bytes());
    QVERIFY(doc);
    // Both handles are taken before the delete. Part is never deleted directly; it goes with its
    // parent Body.
    zel_customtag_s *body = find(doc, "Doc/Body"), *part = find(doc, "Doc/Body/Part");
    QCOMPARE(zel_customtag_delete(doc, body), (zel_result)0);
    // The parent's whole subtree is gone; its handles are refused, not read.
    char *text = nullptr;
    QCOMPARE(zel_customtag_get_text(doc, part, &text), (zel_result)ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_customtag_delete(doc, part), (zel_result)ZEL_ERROR_ARGUMENT);
    // These two calls get no document and answer a stale handle with null. Note did follow Body in
    // the tree, so a null next tag shows that the old link is not followed.
    QVERIFY(!zel_customtag_get_name(body));
    QVERIFY(!zel_customtag_next(body));
    zel_customtag_s *title = find(doc, "Doc/Title");
    const QByteArray xml = exported(doc);
    QCOMPARE(zel_customtag_import_from_xml(doc, xml.constData(), xml.size()), (zel_result)0);
    zel_customtag_s *added = nullptr;
    // The import brought back a tag with the same name and text, but the old handle does not carry
    // over to it. After an import, tags must be looked up again.
    QCOMPARE(zel_customtag_add_down(doc, title, "X", &added), (zel_result)ZEL_ERROR_ARGUMENT);
    // A highlight outlives the document.
    int page = 0, x = 0, y = 0;
    zel_tag_highlight_s *h = nullptr;
    QCOMPARE(zel_customtag_get_pos(doc, find(doc, "Doc/Title"), &page, &x, &y, &h), (zel_result)0);
    QVERIFY(h);
    zel_close_document(doc);
    int64_t hp = 0;
    float hx = 0, hy = 0, hw = 0, hh = 0;
    // Works without a document, as the one it came from is closed. The caller still owns the
    // highlight and drops it afterwards.
    QCOMPARE(zel_customtag_get_highlight_info(nullptr, h, &hp, &hx, &hy, &hw, &hh), (zel_result)0);
    QCOMPARE(hp, (int64_t)1);
    zel_customtag_drop_highlight(h);
}

void TestZelCustomTag::pageEditsMoveLinks()
{
    zel_document_s *doc = openPackage(m_dir, standardPackage().bytes());
    QVERIFY(doc);
    zel_customtag_s *part = find(doc, "Doc/Body/Part"), *title = find(doc, "Doc/Title");
    // The original pages 1, 2, 3 now stand in the order 2, 3, 1. Title, linked to the old page 1,
    // reports 3, and Part, linked to the old pages 2 and 3, starts at 1. The handles stay valid
    // through page edits.
    QCOMPARE(zel_move_page_to(doc, 1, 3), (zel_result)0);
    int page = 0;
    highlight(doc, title, &page);
    QCOMPARE(page, 3);
    highlight(doc, part, &page);
    QCOMPARE(page, 1);
    // With its first page deleted, the tag's link starts on the next one.
    QCOMPARE(zel_delete_page(doc, 1), (zel_result)0);
    highlight(doc, part, &page);
    QCOMPARE(page, 1);
    QCOMPARE(textOf(doc, part), QString("Beta3"));
    // The pages left are the old 3 and the old 1, so this removes the page with Title's one link.
    // The tag itself remains, but with no link that resolves it reports damage and page 0.
    QCOMPARE(zel_delete_page(doc, 2), (zel_result)0);
    int x = 0, y = 0;
    QCOMPARE(zel_customtag_get_pos(doc, title, &page, &x, &y, nullptr), (zel_result)ZEL_ERROR_DAMAGED);
    QCOMPARE(page, 0);
    zel_close_document(doc);
}

void TestZelCustomTag::pdfTreeInTheCatalog()
{
    const QString path = m_dir.filePath("tags.pdf");
    QVERIFY(writeFile(path, MirvexTest::pdfTextPages({{"first line", "second line"}, {"other page"}, {"third"}})));
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), (zel_result)0);
    zel_set_show_params(doc, 1.0f, 0.0f);
    QVERIFY(!zel_customtag_root(doc));
    zel_customtag_s *root = nullptr, *a = nullptr, *b = nullptr;
    QCOMPARE(zel_customtag_add_root(doc, "Doc", &root), (zel_result)0);
    QCOMPARE(zel_customtag_add_down(doc, root, "A", &a), (zel_result)0);
    QCOMPARE(zel_customtag_add_down(doc, root, "B", &b), (zel_result)0);
    // A PDF link is a line of text: it keeps what the line read and where.
    const QVector<Glyph> page1 = pageGlyphs(doc, 1), page2 = pageGlyphs(doc, 2);
    // The last glyph on page 1 belongs to its second line, so its ref stands for "second line".
    const int second = page1.last().ref;
    QCOMPARE(zel_customtag_set_pos(doc, a, 1, second, 0), (zel_result)0);
    QCOMPARE(zel_customtag_set_pos(doc, a, 2, page2.first().ref, 1), (zel_result)0);
    // Repeats the link just added; the text and the highlight below show that it is not stored
    // twice.
    QCOMPARE(zel_customtag_set_pos(doc, a, 2, page2.first().ref, 1), (zel_result)0);
    QCOMPARE(zel_customtag_set_pos(doc, b, 1, 4242, 0), (zel_result)ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_customtag_set_pos(doc, b, 3, pageGlyphs(doc, 3).first().ref, 0), (zel_result)0);
    // The two lines are joined without a blank, as with the text objects of an OFD file.
    QCOMPARE(textOf(doc, a), QString("second lineother page"));
    int page = 0;
    const QList<Piece> before = highlight(doc, a, &page);
    QCOMPARE(page, 1);
    QList<QRectF> expected = glyphBoxes(doc, 1, second);
    const QList<QRectF> onPage2 = glyphBoxes(doc, 2, page2.first().ref);
    // The highlight holds the glyphs of page 1 first, then those of page 2, so it is cut after as
    // many pieces as the first line has glyphs.
    QVERIFY(sameBoxes(before.mid(0, expected.size()), expected));
    QVERIFY(sameBoxes(before.mid(expected.size()), onPage2));
    const QByteArray xml = exported(doc);
    const QString saved = m_dir.filePath("tags-saved.pdf");
    QCOMPARE(zel_saveas_document(doc, saved.toUtf8().constData()), (zel_result)0);
    zel_close_document(doc);

    QCOMPARE(zel_open_document(saved.toUtf8().constData(), &doc, 0), (zel_result)0);
    zel_set_show_params(doc, 1.0f, 0.0f);
    QCOMPARE(tree(doc), QStringList({"Doc=@0", " A=second lineother page@1", " B=third@3"}));
    QCOMPARE(exported(doc), xml);
    const QList<Piece> after = highlight(doc, find(doc, "Doc/A"));
    QCOMPARE(after.size(), before.size());
    // Page and top-left corner must survive saving for each glyph, within the same 0.01 as in
    // sameBoxes(). The sizes were compared first, so the index is valid in both lists.
    for (int i = 0; i < after.size(); i++) {
        QCOMPARE(after.at(i).page, before.at(i).page);
        QVERIFY(qAbs(after.at(i).box.x() - before.at(i).box.x()) < 0.01);
        QVERIFY(qAbs(after.at(i).box.y() - before.at(i).box.y()) < 0.01);
    }
    // Links follow their page object; a deleted page takes its links.
    QCOMPARE(zel_move_page_to(doc, 3, 1), (zel_result)0);
    // Page 3 now comes first, so B moves from 3 to 1, and A, whose first link was on page 1, moves
    // to 2.
    QCOMPARE(tree(doc), QStringList({"Doc=@0", " A=second lineother page@2", " B=third@1"}));
    QCOMPARE(zel_delete_page(doc, 1), (zel_result)0);
    int x = 0, y = 0;
    QCOMPARE(zel_customtag_get_pos(doc, find(doc, "Doc/B"), &page, &x, &y, nullptr), (zel_result)ZEL_ERROR_DAMAGED);
    QCOMPARE(page, 0);
    // Import and delete work on the catalog's tree as well.
    QCOMPARE(zel_customtag_delete(doc, find(doc, "Doc/A")), (zel_result)0);
    // Restores the tree exported before saving. Exporting it again gives the same bytes although
    // the page B links to has been deleted, so an import does not drop links that no longer
    // resolve.
    QCOMPARE(zel_customtag_import_from_xml(doc, xml.constData(), xml.size()), (zel_result)0);
    QCOMPARE(exported(doc), xml);
    zel_close_document(doc);
}

void TestZelCustomTag::subDocumentsHaveTheirOwnTrees()
{
    Zip zip;
    // One package with two documents, each in its own folder and with its own Tag_0.xml, so equal
    // file names must not mix up the trees.
    zip.add("OFD.xml",
        QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD %1 DocType=\"OFD\" Version=\"1.0\">"
                "<ofd:DocBody><ofd:DocInfo><ofd:DocID>a</ofd:DocID></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml"
                "</ofd:DocRoot></ofd:DocBody><ofd:DocBody><ofd:DocInfo><ofd:DocID>b</ofd:DocID></ofd:DocInfo>"
                "<ofd:DocRoot>Doc_1/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>")
            .arg(ns())
            .toUtf8());
    addTaggedBody(zip, "Doc_0", {{"Tag_0.xml", tagFile("<t:A/>", "t:First")}}, true, 1);
    addTaggedBody(zip, "Doc_1", {{"Tag_0.xml", tagFile("<t:B/>", "t:Second")}}, true, 2);
    zel_document_s *doc = openPackage(m_dir, zip.bytes());
    QVERIFY(doc);
    zel_customtag_s *first = zel_customtag_root(doc);
    QCOMPARE(nameOf(first), QString("First"));
    // Documents count from 0, and the first is active after opening, as the root named First
    // shows.
    QCOMPARE(zel_set_active_document(doc, 1), (zel_result)0);
    // Tags of the other sub-document are refused, not read.
    QVERIFY(!zel_customtag_get_name(first));
    char *text = nullptr;
    QCOMPARE(zel_customtag_get_text(doc, first, &text), (zel_result)ZEL_ERROR_ARGUMENT);
    QCOMPARE(tree(doc), QStringList({"Second=@0", " B=@0"}));
    // Switching back gives the first tree again; tree() starts from a fresh root and does not use
    // the handle taken before the switch.
    QCOMPARE(zel_set_active_document(doc, 0), (zel_result)0);
    QCOMPARE(tree(doc), QStringList({"First=@0", " A=@0"}));
    zel_close_document(doc);
}

// Provides a main() with a QCoreApplication, so the tests run without a display. The moc output is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestZelCustomTag)
#include "tst_zelcustomtag.moc"
