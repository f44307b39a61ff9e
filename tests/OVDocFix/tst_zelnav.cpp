// Outline, bookmarks and actions through the engine calls: the samples'
// bookmarks, outlines and links, bookmark edits that survive a save in OFD
// and PDF, and a hand-made PDF whose outline loops, whose links point to
// other files and programs, and whose pages are edited.
#include "ofdtestpackage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Owns one open document for a scope: the constructor opens it and the destructor closes it, so a
// block's end decides when the file is closed. A failed open shows up only as a null d, since the
// return code is dropped; tests therefore check d.d before going on. Keep it uncopied, because a
// copy would hold the same pointer and close it again.
struct Doc
{
    zel_document_s *d = nullptr;
    explicit Doc(const QString &path) { zel_open_document(path.toUtf8().constData(), &d, 0); }
    ~Doc() { zel_close_document(d); }
    operator zel_document_s *() const { return d; }
};

// For text the engine hands over to the caller: the bytes are copied into a QString first and
// freed afterwards. A null text gives a null QString. Titles, URIs and destination types do not
// come through here; their pointers are read and left alone.
QString take(char *text)
{
    QString s = text ? QString::fromUtf8(text) : QString();
    zel_free(text);
    return s;
}

// Compares by value, so a list read before a save can be matched against one read from the
// reopened file, where node pointers would mean nothing.
struct Mark
{
    QString name;
    int page;
    QPoint pos;
    bool operator==(const Mark &o) const { return name == o.name && page == o.page && pos == o.pos; }
};

// Reads the live bookmarks in index order; a deleted one no longer counts, so it drops out of the
// list. The name goes through take() because the caller must free it.
QList<Mark> marks(zel_document_s *d)
{
    QList<Mark> list;
    for (int i = 0; i < zel_bookmark_count(d); i++) {
        fz_outline_s *n = zel_bookmark_get_by_index(d, i);
        Mark m{take(zel_bookmark_get_name(d, n)), -1, QPoint()};
        // The -1 start values cannot be mistaken for the position 0,0, which is a real result in
        // the OFD sample.
        int x = -1, y = -1;
        zel_bookmark_get_pos(d, n, &m.page, &x, &y);
        m.pos = QPoint(x, y);
        list << m;
    }
    return list;
}

// One outline line as walk() met it. The node is kept so that a test can later ask for its
// position or its actions, even after pages have been deleted.
struct Entry
{
    QString title;
    int depth;
    bool expanded;
    fz_outline_s *node;
};

// Visits a node, then its children, then its next sibling, so a child follows its parent directly:
// navPdf() gives One, Five (depth 1), Two, Three. It has no loop check of its own and ends only
// because the engine's next and down calls come to null, which is just what the looping outline
// puts to the test.
void walk(fz_outline_s *n, int depth, QList<Entry> *out)
{
    for (; n; n = zel_outline_next(n)) {
        *out << Entry{QString::fromUtf8(zel_outline_get_title(n)), depth, zel_outline_get_expanded(n) != 0, n};
        walk(zel_outline_down(n), depth + 1, out);
    }
}

QList<Entry> outline(zel_document_s *d)
{
    QList<Entry> list;
    walk(zel_outline_root(d), 0, &list);
    return list;
}

// The defaults mark a destination that was never read: page -1 differs from page 0, which the
// engine gives for a target that does not exist.
struct Dest
{
    zel_result rc = -1;
    QString type;
    int page = -1;
    QRect rect;
    float zoom = -1;
};

// Reads the one action given, not the chain behind it. The failure code is kept in rc instead of
// being checked here, because some tests expect a failure and still look at the page.
Dest destOf(_zel_action_s *a)
{
    Dest out;
    const char *type = nullptr, *bookmark = nullptr;
    int32_t r[4] = {0, 0, 0, 0};
    out.rc = zel_action_get_dest(a, &type, &out.page, r, &out.zoom, &bookmark);
    out.type = QString::fromUtf8(type);
    // The four numbers are left, top, right and bottom. QRect built from two corners keeps them
    // exactly, but its width is one more than right minus left, so compare it only with rectangles
    // built from corners too.
    out.rect = QRect(QPoint(r[0], r[1]), QPoint(r[2], r[3]));
    return out;
}

QString uriOf(_zel_action_s *a)
{
    const char *uri = nullptr, *base = nullptr;
    if (zel_action_get_uri(a, &uri, &base) != 0)
        return QStringLiteral("<failed>");
    return (base ? QString::fromUtf8(base) + "|" : QString()) + QString::fromUtf8(uri);
}

// Gives a test its own copy to edit and save, leaving the samples folder as it was. An empty
// result means the sample is absent or could not be copied, and the caller skips on it.
QString copySample(const QTemporaryDir &dir, const QString &name)
{
    const QString from = MirvexTest::samplesDir() + "/" + name;
    const QString to = dir.filePath(name);
    if (!QFile::exists(from))
        return QString();
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(to);
    return QFile::copy(from, to) ? to : QString();
}

// A PDF of five 612 x 792 pages (816 x 1056 page pixels).  Its outline's
// last entry points back to the first; page 1 carries links of every kind
// the engine reads and one it skips; page 2 has an open action.
QByteArray navPdf()
{
    // The references rely on list order: the first entry is object 1, the catalogue. Pages are
    // objects 4 to 8, outline entries 9 to 12 and annotations 13 to 17. An entry put in the middle
    // would shift every later number, so add new objects at the end.
    QList<QByteArray> o;
    o << "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /OpenAction [4 0 R /Fit] "
         "/URI << /Base (http://base/) >> >>";
    o << "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 5 >>";
    o << "<< /First 9 0 R /Last 11 0 R /Count 3 >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [13 0 R 14 0 R 15 0 R 16 0 R 17 0 R] >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /AA << /O << /S /URI /URI (open.html) >> >> >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    o << "<< /Title (One) /Parent 3 0 R /Next 10 0 R /Dest [4 0 R /XYZ 72 720 1.5] /Count 1 /First 12 0 R /Last 12 0 R >>";
    o << "<< /Title (Two) /Parent 3 0 R /Prev 9 0 R /Next 11 0 R /Dest [5 0 R /XYZ 0 792 null] >>";
    o << "<< /Title (Three) /Parent 3 0 R /Prev 10 0 R /Next 9 0 R /A << /S /GoTo /D [6 0 R /FitR 72 72 144 144] >> >>";
    o << "<< /Title (Five) /Parent 9 0 R /Dest [8 0 R /Fit] >>";
    o << "<< /Type /Annot /Subtype /Link /Rect [72 692 144 720] /Dest [7 0 R /XYZ 0 792 0] >>";
    o << "<< /Type /Annot /Subtype /Link /Rect [72 600 144 640] /A << /S /GoToR /F (other.pdf) /D [0 /Fit] >> >>";
    o << "<< /Type /Annot /Subtype /Link /Rect [72 500 144 540] /A << /S /Launch /F << /Type /Filespec /F (prog.sh) /UF (prog.sh) >> >> >>";
    o << "<< /Type /Annot /Subtype /Link /Rect [200 400 300 500] /QuadPoints [200 500 220 500 200 480 220 480] /A << /S /URI /URI (page.html) >> >>";
    o << "<< /Type /Annot /Subtype /Link /Rect [0 0 612 792] /A << /S /JavaScript /JS (app.alert(1)) >> >>";
    return MirvexTest::assemblePdf(o);
}

} // namespace

// Each test opens its own document and shares no state with the others. Tests on sample files skip
// when the samples are absent, while the generated OFD pages and the hand-made PDF always run.
// Page numbers passed to and returned by the engine count from 1.
class TestZelNav : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this slot once, before any other test.
    void initTestCase() { zel_library_init(1, 0); }

    void ofdSampleBookmark()
    {
        const QString path = MirvexTest::samplesDir() + "/ofdrw__Page5.ofd";
        if (!QFile::exists(path))
            QSKIP("samples folder absent");
        Doc d(path);
        QVERIFY(d.d);
        // An unprefixed Bookmark whose XYZ Dest has no Left or Top.
        QCOMPARE(marks(d), QList<Mark>({{QStringLiteral("新建书签"), 1, QPoint(0, 0)}}));
        fz_outline_s *n = zel_bookmark_get_by_index(d, 0);
        QCOMPARE(take(zel_bookmark_get_type(d, n)), QStringLiteral("XYZ"));
        // An index past the end or below zero gives null, not the nearest bookmark.
        QVERIFY(!zel_bookmark_get_by_index(d, 1));
        QVERIFY(!zel_bookmark_get_by_index(d, -1));
    }

    // Add, rename, relocate and delete on copies of an OFD and a PDF sample;
    // after a save and a reopen the list and its exact positions are the
    // same.  The PDF's bookmarks are named destinations for other readers.
    void bookmarkEditsSurviveSave_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::newRow("ofd") << "ofdrw__Page5.ofd";
        QTest::newRow("pdf") << "libtasn1.pdf";
    }
    void bookmarkEditsSurviveSave()
    {
        QFETCH(QString, sample);
        QTemporaryDir dir;
        const QString path = copySample(dir, sample);
        if (path.isEmpty())
            QSKIP("samples folder absent");
        QList<Mark> expected;
        {
            Doc d(path);
            QVERIFY(d.d);
            const int before = zel_bookmark_count(d);
            fz_outline_s *a = nullptr, *b = nullptr, *c = nullptr;
            QCOMPARE(zel_bookmark_add(d, 2, 100, 200, "甲 one", &a), 0);
            QCOMPARE(zel_bookmark_add(d, 3, 7, 9, "second", &b), 0);
            QCOMPARE(zel_bookmark_add(d, 1, 1, 1, "third", &c), 0);
            QVERIFY(a && b && c);
            // Names are unique; empty names are refused.
            fz_outline_s *dup = reinterpret_cast<fz_outline_s *>(1);
            QVERIFY(zel_bookmark_add(d, 1, 0, 0, "second", &dup) != 0);
            // dup began as a non-null value, so this passes only if the refused call cleared it.
            QVERIFY(!dup);
            QVERIFY(zel_bookmark_add(d, 1, 0, 0, "", &dup) != 0);
            QVERIFY(zel_bookmark_rename(d, a, "second") != 0);
            QVERIFY(zel_bookmark_rename(d, a, "") != 0);
            QCOMPARE(zel_bookmark_rename(d, a, "甲 renamed"), 0);
            QCOMPARE(zel_bookmark_rename(d, a, "甲 renamed"), 0); // its own name is no clash
            QCOMPARE(zel_bookmark_relocate(d, b, 4, 321, 654), 0);
            QCOMPARE(zel_bookmark_delete(d, c), 0);
            // A deleted node stays, dead.
            QVERIFY(!zel_bookmark_get_name(d, c));
            // The handle is used again on purpose: a second delete has to fail cleanly instead of
            // touching the list.
            QVERIFY(zel_bookmark_delete(d, c) != 0);
            // The refusal must also leave the bookmark where it was; the list below still expects
            // page 4 at 321, 654.
            QVERIFY(zel_bookmark_relocate(d, b, 99, 0, 0) != 0); // no page 99
            QCOMPARE(zel_bookmark_count(d), before + 2);
            expected = marks(d);
            // Skips whatever bookmarks the sample already had, leaving those added here: the
            // renamed first and the moved second, in the order they were added.
            QCOMPARE(expected.mid(before),
                     QList<Mark>({{QStringLiteral("甲 renamed"), 2, QPoint(100, 200)},
                                  {QStringLiteral("second"), 4, QPoint(321, 654)}}));
            float zoom = -1;
            int x = -1, y = -1;
            QCOMPARE(zel_bookmark_get_pos2(d, b, &zoom, &x, &y), 0);
            // The bookmark was added without a zoom, which reads as 0; the -1 above shows that the
            // call really wrote it.
            QCOMPARE(zoom, 0.0f);
            QCOMPARE(take(zel_bookmark_get_type(d, b)), QStringLiteral("XYZ"));
            QCOMPARE(zel_save_document(d), 0);
        }
        Doc again(path);
        QVERIFY(again.d);
        QCOMPARE(marks(again), expected);
        // The engine reading back its own bookmarks does not show that others can, so a separate
        // program lists the PDF's named destinations. By now the reopened list has been compared,
        // so a missing mutool skips only this last part.
        if (sample.endsWith(".pdf")) {
            const QString mutool = QStandardPaths::findExecutable("mutool");
            if (mutool.isEmpty())
                QSKIP("mutool absent: the named destinations are not checked");
            QProcess show;
            show.start(mutool, {"show", path, "trailer/Root/Dests"});
            QVERIFY(show.waitForFinished(300000));
            const QString out = QString::fromUtf8(show.readAllStandardOutput());
            QVERIFY2(out.contains("/second"), qPrintable(out));
            // A PDF name may write bytes as # and two hex digits: E7 94 B2 is the UTF-8 form of
            // the first character and 20 is the space. Either that form or the plain character is
            // accepted.
            QVERIFY2(out.contains("/#E7#94#B2#20renamed") || out.contains("甲"), qPrintable(out));
            QVERIFY(!out.contains("/third"));
        }
    }

    void ofdOutlineSample()
    {
        const QString path = MirvexTest::samplesDir() + "/ofdrw__testImageNotFound.ofd";
        if (!QFile::exists(path))
            QSKIP("samples folder absent");
        Doc d(path);
        QVERIFY(d.d);
        const QList<Entry> list = outline(d);
        QCOMPARE(list.size(), 2);
        for (int i = 0; i < 2; i++) {
            QCOMPARE(list[i].title, QStringLiteral("Beijing Suwell Tech.LCD"));
            QVERIFY(list[i].expanded);
            int page = -1, pos[2] = {-1, -1};
            QCOMPARE(zel_outline_get_pos(d, list[i].node, &page, pos), 0);
            // Two entries share one title, so only the page tells them apart: the first leads to
            // page 1, the second to page 2.
            QCOMPARE(page, i + 1);
            QCOMPARE(QPoint(pos[0], pos[1]), QPoint(0, 0));
            _zel_action_s *acts = zel_outline_to_actions(d, list[i].node);
            QVERIFY(acts);
            QCOMPARE(zel_action_get_type(acts), 1);
            const Dest dest = destOf(acts);
            QCOMPARE(dest.rc, 0);
            QCOMPARE(dest.type, QStringLiteral("XYZ"));
            QCOMPARE(dest.page, i + 1);
            QCOMPARE(dest.zoom, 1.0f);
            QVERIFY(!zel_action_next(acts));
            zel_release_actions(acts);
        }
    }

    void pdfOutlineSample()
    {
        const QString path = MirvexTest::samplesDir() + "/libtasn1.pdf";
        if (!QFile::exists(path))
            QSKIP("samples folder absent");
        Doc d(path);
        QVERIFY(d.d);
        const QList<Entry> list = outline(d);
        QCOMPARE(list.size(), 21);
        QCOMPARE(list[0].title, QStringLiteral("1 Introduction"));
        int page = -1, pos[2] = {-1, -1};
        QCOMPARE(zel_outline_get_pos(d, list[0].node, &page, pos), 0);
        QCOMPARE(page, 4);
        QCOMPARE(QPoint(pos[0], pos[1]), QPoint(120, 96));
        QCOMPARE(list[1].title, QStringLiteral("2 ASN.1 structure handling"));
        QVERIFY(!list[1].expanded);
        // The file's own named destinations are not the engine's bookmarks.
        QCOMPARE(zel_bookmark_count(d), 0);
    }

    void pdfLinkSample()
    {
        const QString path = MirvexTest::samplesDir() + "/libtasn1.pdf";
        if (!QFile::exists(path))
            QSKIP("samples folder absent");
        Doc d(path);
        QVERIFY(d.d);
        int links = 0, gotos = 0;
        QStringList uris;
        for (int p = 1; p <= zel_count_pages(d); p++) {
            fz_page_s *page = zel_load_page(d, p);
            QVERIFY(page);
            // The head of the chain is kept apart from the loop variable, which is null once the
            // loop ends; releasing the head frees the chain.
            _zel_action_s *first = zel_page_get_click_actions(page);
            for (_zel_action_s *a = first; a; a = zel_action_next(a)) {
                links++;
                int32_t r[4];
                QCOMPARE(zel_action_get_rect(a, r), 0);
                QVERIFY(r[2] >= r[0] && r[3] >= r[1]);
                if (zel_action_get_type(a) == 1) {
                    const Dest dest = destOf(a);
                    QCOMPARE(dest.rc, 0);
                    QVERIFY(dest.page >= 1 && dest.page <= zel_count_pages(d));
                    gotos++;
                } else {
                    // In these files a link that is not a go-to (type 1) must be a URI (type 3);
                    // any other type fails here.
                    QCOMPARE(zel_action_get_type(a), 3);
                    uris << uriOf(a);
                }
            }
            zel_release_actions(first);
            zel_drop_page(page);
        }
        // The counts run over all pages and must add up: 75 go-to links and 3 addresses, of which
        // 2 are web and 1 is mail.
        QCOMPARE(links, 78);
        QCOMPARE(gotos, 75);
        QCOMPARE(uris.size(), 3);
        QCOMPARE(uris.filter(QRegularExpression("^https?://")).size(), 2);
        QCOMPARE(uris.filter(QRegularExpression("^mailto:")).size(), 1);
    }

    // Links of a 3-page file that point to PageIDs 5 to 63: every link hits,
    // and its destination is page 0 with a failure, never a crash.
    void ofdLinksToMissingPages()
    {
        const QString path = MirvexTest::samplesDir() + "/ofdrw__ano.ofd";
        if (!QFile::exists(path))
            QSKIP("samples folder absent");
        Doc d(path);
        QVERIFY(d.d);
        fz_page_s *page = zel_load_page(d, 3);
        QVERIFY(page);
        _zel_action_s *first = zel_page_get_click_actions(page);
        QVERIFY(first);
        int count = 0;
        for (_zel_action_s *a = first; a; a = zel_action_next(a), count++) {
            QCOMPARE(zel_action_get_type(a), 1);
            int32_t r[4];
            QCOMPARE(zel_action_get_rect(a, r), 0);
            QVERIFY(r[2] > r[0] && r[3] > r[1]);
            const Dest dest = destOf(a);
            // The box above still reads although the destination fails: a broken target does not
            // take the link itself away. The cast gives QCOMPARE the same type on both sides.
            QCOMPARE(dest.rc, zel_result(ZEL_ERROR_PAGE));
            QCOMPARE(dest.page, 0);
        }
        QVERIFY(count > 5);
        // The first link's box, 46.8312 26.2114 138.3947 8.4667 mm, rounded outward.
        int32_t r[4];
        zel_action_get_rect(first, r);
        QCOMPARE(QRect(QPoint(r[0], r[1]), QPoint(r[2], r[3])), QRect(QPoint(177, 99), QPoint(701, 132)));
        zel_release_actions(first);
        zel_drop_page(page);
    }

    // A page's links are found whatever its file is like: small or read in
    // pieces (from a megabyte on), UTF-8 or UTF-16; a page whose file holds
    // no actions has none.
    void ofdLinksWhateverThePageFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<QString>("opens"); // the page's open action, if any
        const QString link = "<ofd:PathObject ID=\"5\" Boundary=\"10 10 20 20\"><ofd:Actions><ofd:Action "
                             "Event=\"CLICK\"><ofd:URI URI=\"http://in-layer/\"/></ofd:Action></ofd:Actions>"
                             "<ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 C</ofd:AbbreviatedData></ofd:PathObject>";
        QString filler, few;
        // Each object takes about 116 bytes, so 10000 of them come to some 1.16 million, past the
        // 1048576 of a megabyte. IDs start at 100 to stay clear of the layer's 2 and the link's 5.
        // The first ten alone make the small page.
        for (int i = 0; i < 10000; ++i) {
            filler += QString("<ofd:PathObject ID=\"%1\" Boundary=\"0 0 1 1\"><ofd:AbbreviatedData>M 0 0 L 1 1"
                              "</ofd:AbbreviatedData></ofd:PathObject>")
                          .arg(100 + i);
            if (i == 9)
                few = filler;
        }
        const auto page = [](const QString &units) {
            return OfdTest::pageXml(QString("<ofd:Layer ID=\"2\" Type=\"Body\">%1</ofd:Layer>").arg(units));
        };
        // Guards the rows named "read in pieces": were the filler ever shortened below a megabyte,
        // they would pass without testing that path.
        QVERIFY(page(filler).size() > (1 << 20));
        const QStringList found{"http://in-layer/"};
        QTest::newRow("small page, a link in its layer") << page(link) << found << QString();
        QTest::newRow("small page without actions") << page(few) << QStringList() << QString();
        QTest::newRow("page read in pieces, a link after a megabyte") << page(filler + link) << found << QString();
        QTest::newRow("page read in pieces without actions") << page(filler) << QStringList() << QString();
        QByteArray opening = page(filler);
        // Replacing the closing tag puts the open action at the very end, so it is found only if
        // the whole long page is looked through.
        opening.replace("</ofd:Page>", "<ofd:Actions><ofd:Action Event=\"PO\"><ofd:URI URI=\"http://opened/\"/>"
                                       "</ofd:Action></ofd:Actions></ofd:Page>");
        QTest::newRow("page read in pieces, an open action after its content")
            << opening << QStringList() << QString("http://opened/");
        QString utf16 = QString::fromUtf8(page(link));
        // The declaration has to name the encoding the bytes will really have, since the text is
        // converted below.
        utf16.replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
        // The length is given because these two bytes, the little-endian byte order mark, are not
        // text. The QString's units are then copied as they lie in memory, two bytes each, hence
        // size times 2.
        QByteArray bytes("\xff\xfe", 2);
        bytes += QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
        QTest::newRow("UTF-16 page with a link") << bytes << found << QString();
    }
    void ofdLinksWhateverThePageFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, uris);
        QFETCH(QString, opens);
        QTemporaryDir dir;
        MirvexTest::Zip package;
        package.add("OFD.xml", OfdTest::ofdXml());
        package.add("Doc_0/Document.xml", OfdTest::documentXml("0 0 100 100", 1));
        package.add("Doc_0/DocumentRes.xml", OfdTest::resXml(QString()));
        package.add("Doc_0/Pages/Page_0/Content.xml", content);
        const QString path = dir.filePath("links.ofd");
        QVERIFY(MirvexTest::writeFile(path, package.bytes()));
        Doc d(path);
        QVERIFY(d.d);
        fz_page_s *p = zel_load_page(d, 1);
        QVERIFY(p);
        _zel_action_s *first = zel_page_get_click_actions(p);
        QStringList got;
        for (_zel_action_s *a = first; a; a = zel_action_next(a))
            got << uriOf(a);
        // Released before the comparison, as a failing QCOMPARE returns at once; the list holds
        // its own copies of the strings.
        zel_release_actions(first);
        QCOMPARE(got, uris);
        // The quick yes-or-no call and the full list below must agree for every row; a click
        // action in the layer must not count as an open action.
        QCOMPARE(zel_page_has_open_actions(p), opens.isEmpty() ? 0 : 1);
        _zel_action_s *open = zel_page_get_open_actions(p);
        QCOMPARE(open ? uriOf(open) : QString(), opens);
        zel_release_actions(open);
        zel_drop_page(p);
    }

    void pdfOutlineLoopsAndLinks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("nav.pdf");
        QVERIFY(MirvexTest::writeFile(path, navPdf()));
        Doc d(path);
        QVERIFY(d.d);
        // The last entry's /Next leads back to the first: the walk stops.
        const QList<Entry> list = outline(d);
        QStringList titles;
        // Writes each entry as one string: a dash per level, the title, and a plus when expanded.
        // "-Five" is thus a closed entry one level down.
        for (const Entry &e : list)
            titles << QString("%1%2%3").arg(QString(e.depth, '-'), e.title, e.expanded ? "+" : "");
        QCOMPARE(titles, QStringList({"One+", "-Five", "Two", "Three"}));

        struct Want { QString type; int page; QRect rect; float zoom; };
        // Asks the engine afresh each time, so the same call shows where an entry leads before and
        // after the page is deleted. An entry without actions keeps the defaults, page -1.
        auto outlineDest = [&](int i) {
            _zel_action_s *a = zel_outline_to_actions(d, list[i].node);
            Dest dest;
            if (a) {
                dest = destOf(a);
                zel_release_actions(a);
            }
            return dest;
        };
        Dest one = outlineDest(0);
        QCOMPARE(one.page, 1);
        QCOMPARE(one.rect.topLeft(), QPoint(96, 96));
        QCOMPARE(one.zoom, 1.5f); // a factor, not a percentage
        Dest two = outlineDest(2);
        QCOMPARE(two.zoom, 0.0f); // null
        QCOMPARE(two.rect.topLeft(), QPoint(0, 0));
        Dest three = outlineDest(3);
        QCOMPARE(three.type, QStringLiteral("FitR"));
        QCOMPARE(three.page, 3);
        // PDF measures up from the bottom in points, the engine down from the top in pixels, 4/3
        // per point. Left is 72 * 4/3 = 96, top (792 - 144) * 4/3 = 864, bottom (792 - 72) * 4/3 =
        // 960.
        QCOMPARE(three.rect, QRect(QPoint(96, 864), QPoint(192, 960)));

        // Links: a go-to, GoToR and Launch as file: addresses, a URI with
        // the catalogue's base and its QuadPoints as a region; JavaScript is
        // skipped.
        fz_page_s *page = zel_load_page(d, 1);
        _zel_action_s *first = zel_page_get_click_actions(page);
        QStringList got;
        for (_zel_action_s *a = first; a; a = zel_action_next(a)) {
            int32_t r[4];
            zel_action_get_rect(a, r);
            // A start value no link here has, so a count of 0 in the result was really written.
            uint32_t regions = 99;
            zel_action_get_region_area_count(a, &regions);
            QString what = zel_action_get_type(a) == 1 ? QString("goto %1").arg(destOf(a).page) : uriOf(a);
            got << QString("%1 @%2,%3,%4,%5 r%6").arg(what).arg(r[0]).arg(r[1]).arg(r[2]).arg(r[3]).arg(regions);
        }
        // Boxes are rounded outward. The first link's bottom is (792 - 692) * 4/3 = 133.33, giving
        // 134; the last one's left is 200 * 4/3 = 266.67, giving 266, and its right is exactly
        // 400.
        QCOMPARE(got, QStringList({"goto 4 @96,96,192,134 r0", "file:other.pdf @96,202,192,256 r0",
                                   "file:prog.sh @96,336,192,390 r0",
                                   "http://base/|page.html @266,389,400,523 r1"}));
        int32_t region[4];
        // The address with the region is the fourth link, so the chain is released only after it
        // has been examined.
        _zel_action_s *uri = zel_action_next(zel_action_next(zel_action_next(first)));
        QCOMPARE(zel_action_get_region_area(uri, 0, region), 0);
        QCOMPARE(QRect(QPoint(region[0], region[1]), QPoint(region[2], region[3])),
                 QRect(QPoint(266, 389), QPoint(294, 416)));
        QVERIFY(zel_action_get_region_area(uri, 1, region) != 0);
        zel_release_actions(first);

        // Open actions: the document's and page 2's.
        _zel_action_s *open = zel_document_get_open_actions(d);
        QVERIFY(open);
        QCOMPARE(destOf(open).type, QStringLiteral("Fit"));
        QCOMPARE(destOf(open).page, 1);
        zel_release_actions(open);
        fz_page_s *second = zel_load_page(d, 2);
        open = zel_page_get_open_actions(second);
        QCOMPARE(uriOf(open), QStringLiteral("http://base/|open.html"));
        zel_release_actions(open);
        QVERIFY(!zel_page_get_open_actions(page));
        // The quick answer agrees, and is not fooled by the click actions
        // inside page 1's content.
        QCOMPARE(zel_page_has_open_actions(second), 1);
        QCOMPARE(zel_page_has_open_actions(page), 0);
        QCOMPARE(zel_page_has_open_actions(nullptr), 0);

        // After page 1 goes, destinations follow their pages; one to the
        // deleted page gives page 0 and a failure.  The held page handle's
        // links still read.
        QCOMPARE(zel_delete_page(d, 1), 0);
        Dest gone = outlineDest(0);
        QCOMPARE(gone.rc, zel_result(ZEL_ERROR_PAGE));
        QCOMPARE(gone.page, 0);
        // Entries Two, Three and Five pointed to pages 2, 3 and 5 and each moves down by one.
        // Index 1 is Five, because a child is listed right after its parent.
        QCOMPARE(outlineDest(2).page, 1);
        QCOMPARE(outlineDest(3).page, 2);
        QCOMPARE(outlineDest(1).page, 4);
        // A new chain is read from the page handle loaded before the deletion. Its go-to link led
        // to page 4, which is page 3 now.
        first = zel_page_get_click_actions(page);
        QVERIFY(first);
        QCOMPARE(destOf(first).page, 3);
        zel_release_actions(first);
        zel_drop_page(second);
        zel_drop_page(page);
    }

    void nullsAndDeadHandles()
    {
        QCOMPARE(zel_bookmark_count(nullptr), 0);
        QVERIFY(!zel_bookmark_get_by_index(nullptr, 0));
        QVERIFY(!zel_outline_root(nullptr));
        QVERIFY(!zel_outline_down(nullptr));
        QVERIFY(!zel_outline_get_title(nullptr));
        QVERIFY(!zel_page_get_click_actions(nullptr));
        QVERIFY(!zel_document_get_open_actions(nullptr));
        QVERIFY(!zel_outline_to_actions(nullptr, nullptr));
        zel_release_actions(nullptr);
        QCOMPARE(zel_action_get_type(nullptr), 0);
        // Starting at 7 shows that a failed call still sets the count to 0, so a caller looping
        // over it does nothing.
        uint32_t n = 7;
        QVERIFY(zel_action_get_region_area_count(nullptr, &n) != 0);
        QCOMPARE(n, 0u);
        QVERIFY(!zel_get_attachment_by_id(nullptr, 1));
    }
};

QTEST_GUILESS_MAIN(TestZelNav)
#include "tst_zelnav.moc"
