// Bookmarks, outline and actions through the document's managers: reading
// them from samples and hand-made files, what a refused change leaves,
// following page edits, decoding every kind of action, hit-testing link
// areas, and the private folder files are opened from.
#include "mxdoctest.h"

#include "MXDocActionManager.h"
#include "MXDocActionManager_Ofd.h"
#include "MXDocBookmarkManager.h"
#include "MXDocOutline_Ofd.h"
#include "MXDocOutlineManager.h"
#include "MXDocTempFiles.h"
#include "MXDocument.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using Info = MXDocActionManager::ActionInfo;

namespace {

// Each XML entry of the hand-made package is a document of its own, so this binding of the ofd
// prefix has to go into the root element of every one; without it the prefixed names below would
// be unbound.
const QByteArray kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// A unit with CLICK actions at a Boundary (millimetres; 25.4 mm is 96 page
// pixels), invisible as link paths usually are.
QByteArray linkUnit(int id, const QByteArray &boundary, const QByteArray &action, const QByteArray &region = {})
{
    // The fragments are pasted in as they are, so callers pass finished, escaped XML. The region
    // goes inside the Action, after the action's own element; the default empty one leaves the
    // whole Boundary as the link.
    return "<ofd:PathObject ID=\"" + QByteArray::number(id) + "\" Visible=\"false\" Boundary=\"" + boundary
        + "\"><ofd:Actions><ofd:Action Event=\"CLICK\">" + action + region
        + "</ofd:Action></ofd:Actions><ofd:AbbreviatedData>M 0 0 L 1 0 L 1 1 C</ofd:AbbreviatedData>"
          "</ofd:PathObject>";
}

// The target is the page's ID, not its number: navOfd gives page n the ID 9 + n, so gotoDest(13,
// ...) leads to page 4.
QByteArray gotoDest(int pageId, const QByteArray &attrs)
{
    // The attrs text brings its own quotes and is placed before the closing slash, so one helper
    // serves XYZ, FitR and Fit.
    return "<ofd:Goto><ofd:Dest PageID=\"" + QByteArray::number(pageId) + "\" " + attrs + "/></ofd:Goto>";
}

// Links of page 1, one per row of the decoding table, each in a band of its
// own: row k covers y from 25.4 k to 25.4 k + 12.7 mm (page pixels 96 k to
// 96 k + 48), x from 0 to 25.4 mm (0 to 96); rows from 11 on lie in a
// second column from x = 152.4 mm (576 px).
QByteArray decodingLinks()
{
    // The position in this list is the row number that decoding_data uses, so a new action belongs
    // at the end or the rows after it must be renumbered. Resource 62 and attachment 77 are absent
    // from navOfd on purpose. The newline is written as a character reference because an XML
    // parser turns a raw line break in an attribute into a space. The last address is 12 + 8200 =
    // 8212 bytes, just over 8192.
    const QList<QByteArray> actions = {
        gotoDest(11, "Type=\"XYZ\" Left=\"25.4\" Top=\"50.8\" Zoom=\"2\""),
        gotoDest(12, "Type=\"FitR\" Left=\"25.4\" Top=\"25.4\" Right=\"50.8\" Bottom=\"76.2\""),
        "<ofd:Goto><ofd:Bookmark Name=\"B3\"/></ofd:Goto>",
        "<ofd:URI URI=\"/c/d.html\" Base=\"http://a/b/\"/>",
        "<ofd:GotoA AttachID=\"50\"/>",
        "<ofd:Sound ResourceID=\"60\"/>",
        "<ofd:Movie ResourceID=\"61\" Operator=\"Pause\"/>",
        "<ofd:Movie ResourceID=\"62\"/>",
        "<ofd:Unknown/>",
        "<ofd:URI URI=\"http://x/&#10;rm -rf\"/>",
        "<ofd:URI URI=\"mailto:a@b\" Base=\"http://ignored/\"/>",
        "<ofd:GotoA AttachID=\"77\"/>",
        "<ofd:URI URI=\"http://long/" + QByteArray(8200, 'a') + "\"/>",
    };
    QByteArray units;
    // Unit IDs run from 100 to 112 here, clear of the 200s below and of the page, layer and
    // resource IDs. Row 12, for example, gets the Boundary "152.4 25.4 25.4 12.7", which is x 576
    // to 672 and y 96 to 144 in page pixels.
    for (int k = 0; k < actions.size(); ++k)
        units += linkUnit(100 + k, QByteArray::number(k < 11 ? 0 : 152.4) + " " + QByteArray::number(25.4 * (k % 11))
                              + " 25.4 12.7", actions[k]);
    // Hit-test fixtures at x from 127 mm (480 px): a zero-width link, a
    // large link with a small region, and two overlapping links.
    units += linkUnit(200, "127 0 0 12.7", gotoDest(10, "Type=\"Fit\""));
    // The Boundary is x 480 to 672, y 96 to 192 in pixels, and the region is the triangle
    // (480,96), (528,96), (528,144). The rectangle also covers the link of row 12, so that row
    // finds a single record only because the region is honoured.
    units += linkUnit(201, "127 25.4 50.8 25.4", gotoDest(10, "Type=\"Fit\""),
                      "<ofd:Region><ofd:Area Start=\"0 0\"><ofd:Line Point1=\"12.7 0\"/>"
                      "<ofd:Line Point1=\"12.7 12.7\"/></ofd:Area></ofd:Region>");
    // This unit and the next share one Boundary, x 480 to 576 and y 288 to 336. The goto comes
    // first and the address second, and hitTest expects the records in that order.
    units += linkUnit(202, "127 76.2 25.4 12.7", gotoDest(11, "Type=\"Fit\""));
    units += linkUnit(203, "127 76.2 25.4 12.7", "<ofd:URI URI=\"http://second/\"/>");
    return units;
}

// Five A4 pages (IDs 10 to 14) with bookmarks and outline entries on pages
// 1, 2, 3 and 5, links on page 1, an open action of page 2 and of the
// document, an attachment and two media files.
QByteArray navOfd(const QByteArray &attachment, const QByteArray &sound)
{
    // The entry names must agree with the locations written in the XML: page and attachment lists
    // are found from Doc_0, media files from the Res folder named by BaseLoc, and data.bin from
    // the folder of Attachments.xml.
    MirvexTest::Zip zip;
    zip.add("OFD.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD " + kNs
                           + " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>n</ofd:DocID>"
                             "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    QByteArray pages, marks, outline;
    // The IDs 10 to 14 are what the destinations refer to, while the folder names count from 0:
    // page 2 has ID 11 and lies in Page_1.
    for (int i = 0; i < 5; ++i)
        pages += "<ofd:Page ID=\"" + QByteArray::number(10 + i) + "\" BaseLoc=\"Pages/Page_" + QByteArray::number(i)
            + "/Content.xml\"/>";
    // Page 4 is left without a bookmark and an outline entry, so the page lists have a gap that
    // shows whether a page edit shifts numbers or merely counts entries.
    for (int p : {1, 2, 3, 5}) {
        // Left grows with the page so that entries can be told apart: for page 2 it is 50.8 mm or
        // 192 pixels, and Top is 48 pixels for all of them.
        const QByteArray dest = "<ofd:Dest Type=\"XYZ\" PageID=\"" + QByteArray::number(9 + p) + "\" Left=\""
            + QByteArray::number(25.4 * p) + "\" Top=\"12.7\"/>";
        marks += "<ofd:Bookmark Name=\"B" + QByteArray::number(p) + "\">" + dest + "</ofd:Bookmark>";
        // Only the entry of page 2 carries an Expanded attribute; the others leave it out so that
        // outlineTree can check the default.
        outline += "<ofd:OutlineElem Title=\"O" + QByteArray::number(p) + "\""
            + (p == 2 ? " Expanded=\"false\"" : "") + "><ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto>" + dest
            + "</ofd:Goto></ofd:Action></ofd:Actions></ofd:OutlineElem>";
    }
    // The document has two actions, of which only the DO one is an open action. The CLICK one is a
    // decoy that getDocOpenAction must leave out.
    zip.add("Doc_0/Document.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document " + kNs
                + "><ofd:CommonData><ofd:MaxUnitID>900</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
                  "</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData>"
                  "<ofd:Pages>" + pages + "</ofd:Pages><ofd:Outlines>" + outline + "</ofd:Outlines>"
                  "<ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:URI URI=\"http://not-open/\"/></ofd:Action>"
                  "<ofd:Action Event=\"DO\">" + gotoDest(13, "Type=\"Fit\"") + "</ofd:Action></ofd:Actions>"
                  "<ofd:Bookmarks>" + marks + "</ofd:Bookmarks><ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"
                  "</ofd:Document>");
    // Only 60 and 61 are declared, so a Movie action naming 62 has no file to open.
    zip.add("Doc_0/DocumentRes.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res " + kNs
                + " BaseLoc=\"Res\"><ofd:MultiMedias><ofd:MultiMedia ID=\"60\" Type=\"Audio\"><ofd:MediaFile>beep.wav"
                  "</ofd:MediaFile></ofd:MultiMedia><ofd:MultiMedia ID=\"61\" Type=\"Video\"><ofd:MediaFile>clip.mp4"
                  "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias></ofd:Res>");
    zip.add("Doc_0/Res/beep.wav", sound);
    zip.add("Doc_0/Res/clip.mp4", "movie bytes");
    // The name holds a space and a semicolon and its suffix differs from Format, so the written
    // file shows both steps: the characters are replaced and the format is appended, giving
    // a_b_x.txt.pdf.
    zip.add("Doc_0/Attachs/Attachments.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Attachments " + kNs
                + "><ofd:Attachment ID=\"50\" Name=\"a b;x.txt\" Format=\"pdf\"><ofd:FileLoc>data.bin</ofd:FileLoc>"
                  "</ofd:Attachment></ofd:Attachments>");
    zip.add("Doc_0/Attachs/data.bin", attachment);
    for (int i = 0; i < 5; ++i) {
        // Only index 1, which is page 2, gets a page open action; openActions follows that page
        // through a move and deletions.
        const QByteArray head = i == 1 ? "<ofd:Actions><ofd:Action Event=\"PO\"><ofd:URI URI=\"http://po/\"/>"
                                         "</ofd:Action></ofd:Actions>"
                                       : QByteArray();
        // The links go on the first page alone, which leaves page 2 as a page without links for
        // hitTest.
        zip.add(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page " + kNs + "><ofd:Content><ofd:Layer ID=\""
                    + QByteArray::number(20 + i) + "\">" + (i == 0 ? decodingLinks() : QByteArray())
                    + "</ofd:Layer></ofd:Content>" + head + "</ofd:Page>");
    }
    return zip.bytes();
}

// Five US-letter pages (816 x 1056 page pixels) with outline entries on
// pages 1, 2, 3 and 5.
QByteArray navPdf()
{
    // The references rely on list position: the entry at index k is object k + 1. That makes the
    // catalog 1, the page tree 2, the outline root 3, the pages 4 to 8 and the outline entries 9
    // to 12, so inserting an object in between means renumbering the references.
    QList<QByteArray> o;
    o << "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>";
    o << "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 5 >>";
    o << "<< /First 9 0 R /Last 12 0 R /Count 4 >>";
    for (int i = 0; i < 5; ++i)
        o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    // Page p is object 3 + p, so the last entry, for page 5, points to object 8. Entry k is object
    // 9 + k and names 10 + k as its Next, except the last, which ends the chain.
    const int pages[] = {1, 2, 3, 5};
    for (int k = 0; k < 4; ++k)
        o << "<< /Title (O" + QByteArray::number(pages[k]) + ") /Parent 3 0 R "
                + (k < 3 ? "/Next " + QByteArray::number(10 + k) + " 0 R " : QByteArray())
                + "/Dest [" + QByteArray::number(3 + pages[k]) + " 0 R /XYZ 72 720 null] >>";
    return MirvexTest::assemblePdf(o);
}

// Lists the page of each bookmark in the manager's order, so one comparison checks both numbers
// and order; a bookmark whose page was deleted shows as 0.
QList<int> bookmarkPages(MXDocBookmarkManager *m)
{
    QList<int> pages;
    for (int i = 0; i < m->getBookmarkCount(); ++i)
        pages << m->getBookmark(i)->pageNo();
    return pages;
}

// Reads the top level only, which is all the hand-made files have. Without a root the list is
// empty, and the comparison in the test fails instead of a null pointer being followed.
QList<int> outlinePages(MXDocOutlineManager *m)
{
    QList<int> pages;
    MXDocOutline *root = m->getOutlineRoot();
    for (int i = 0; root && i < root->childCount(); ++i)
        pages << root->child(i)->linkPageNo();
    return pages;
}

// Flattens a record into type|text|destType|page|x,y,width,height|zoom, so that a table row can
// state all the fields and a mismatch prints them together.
QString describe(const Info &a)
{
    // A jump to page 2 at (96,192) with zoom 2 reads "0||XYZ|2|96,192,0,0|2"; fields that do not
    // apply show as empty or 0.
    return QStringLiteral("%1|%2|%3|%4|%5,%6,%7,%8|%9")
        .arg(a.type)
        .arg(a.text, a.destType)
        .arg(a.page)
        .arg(a.rect.x())
        .arg(a.rect.y())
        .arg(a.rect.width())
        .arg(a.rect.height())
        .arg(double(a.zoom));
}

} // namespace

// The tests on hand-made files write the document anew and open it in a fresh MXDocument, so page
// edits and saves do not carry over from one row to the next. Those that need the samples folder
// skip themselves when it is absent.
class tst_Navigation : public QObject
{
    Q_OBJECT

private:
    // Holds the documents the tests open and is removed with the object.
    QTemporaryDir m_dir;
    // Stands in for the user's cache folder; it is separate from m_dir so that a path starting
    // with it proves a file was written through the cache setting.
    QTemporaryDir m_cache;
    // Gives an empty path when the bytes cannot be written; callers do not test for that but go
    // straight on to open() under QVERIFY.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        return mxdoctest::writeFile(path, bytes) ? path : QString();
    }

private slots:
    // Qt Test runs this before the other slots, and a failure here keeps them from running, so
    // nothing is stored before the cache folder has been redirected.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid() && m_cache.isValid());
        // Files opened from documents go to this run's own cache folder.
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
    }

    void sampleBookmark()
    {
        const QString path = mxdoctest::samplesDir() + "/ofdrw__Page5.ofd";
        if (!QFile::exists(path))
            QSKIP("samples folder absent");
        MXDocument doc;
        QVERIFY(doc.open(path));
        MXDocBookmarkManager *m = doc.getBookMarkManager();
        QVERIFY(m);
        QCOMPARE(m->getBookmarkCount(), 1);
        QCOMPARE(m->getBookmark(0)->getName(), QStringLiteral("新建书签"));
        QCOMPARE(m->getBookmark(0)->pageNo(), 1);
        QCOMPARE(m->getBookmark(0)->getType(), QStringLiteral("XYZ"));
        // Both lookups must return the same pointer: the manager hands out its own objects, not
        // copies.
        QCOMPARE(m->getBookmarkByName(QStringLiteral("新建书签")), m->getBookmark(0));
        QVERIFY(doc.getActionManager());
    }

    // What is refused changes nothing and marks nothing; what succeeds
    // marks the document.
    void bookmarkChanges_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("ofd") << "ofd";
        QTest::newRow("pdf") << "pdf";
    }
    void bookmarkChanges()
    {
        // Both kinds are brought to the same start, four bookmarks and an unmodified document, so
        // that the rest of the test runs unchanged for either.
        QFETCH(QString, kind);
        const QString path = write("marks." + kind, kind == "ofd" ? navOfd("x", "y") : navPdf());
        MXDocument doc;
        QVERIFY(doc.open(path));
        MXDocBookmarkManager *m = doc.getBookMarkManager();
        QVERIFY(m);
        if (kind == "pdf") {
            QCOMPARE(m->getBookmarkCount(), 0);
            // The PDF comes without bookmarks, so they are added here, index -1 meaning at the
            // end. Their places, 25 p and 17, return in the expected names after saving.
            for (int p : {1, 2, 3, 5})
                QVERIFY(m->addBookmark(-1, p, "B" + QString::number(p), QPoint(25 * p, 17)));
            // Adding the bookmarks marked the document; the mark is cleared so that the checks on
            // refused changes below start from an unmodified one.
            doc.changeDocStatus(false);
        }
        QCOMPARE(m->getBookmarkCount(), 4);
        // Created after the setup so that it counts only the signals of the changes under test.
        QSignalSpy marked(&doc, &MXDocument::docModifyed);
        // Valid indexes are 0 to 3, so these two lie just outside either end; the lookup by name
        // after them shows that case matters.
        QVERIFY(!m->getBookmark(-1));
        QVERIFY(!m->getBookmark(4));
        QVERIFY(!m->getBookmarkByName("b1"));

        // A name another bookmark has, and an empty name, are refused.
        QVERIFY(!m->addBookmark(0, 1, "B2", QPoint(1, 1)));
        // This pointer is used through the refusals, the insertion at 0 and the changes below, so
        // a manager that rebuilt its objects on a change would break the test.
        MXDocBookmark *b1 = m->getBookmarkByName("B1");
        QVERIFY(!b1->rename(""));
        QVERIFY(!b1->rename("B3"));
        QCOMPARE(b1->getName(), QStringLiteral("B1"));
        // A move the document refuses keeps the old place.
        const QPoint oldPos = b1->pagePos();
        // The document has 5 pages, so 99 must be refused as a whole: neither the page nor the
        // position may have been taken over.
        QVERIFY(!b1->relocate(99, QPoint(5, 5)));
        QCOMPARE(b1->pageNo(), 1);
        QCOMPARE(b1->pagePos(), oldPos);
        QVERIFY(!m->deleteBookmark(5));
        QVERIFY(!m->deleteBookmark(-1));
        QCOMPARE(m->getBookmarkCount(), 4);
        // Both are checked because the signal and the flag are separate ways to learn of a change.
        QVERIFY(marked.isEmpty());
        QVERIFY(!doc.isDocModifyed());

        // With the new one in front the order is 新, B1, B2, B3, B5, so every older bookmark moves
        // up by one index.
        MXDocBookmark *added = m->addBookmark(0, 4, "新", QPoint(40, 50));
        QVERIFY(added);
        QCOMPARE(m->getBookmark(0), added);
        QCOMPARE(added->pageNo(), 4);
        QCOMPARE(added->pagePos(), QPoint(40, 50));
        QCOMPARE(marked.size(), 1);
        QVERIFY(b1->rename("B1 renamed"));
        QVERIFY(b1->relocate(3, QPoint(11, 12)));
        QCOMPARE(b1->pageNo(), 3);
        QCOMPARE(b1->getType(), QStringLiteral("XYZ"));
        // Index 4 is B5 after the insertion at 0, which is why B5 is missing from the names read
        // back below.
        QVERIFY(m->deleteBookmark(4));
        QCOMPARE(m->getBookmarkCount(), 4);
        QVERIFY(doc.isDocModifyed());

        // Saved and opened again (the order of an add at 0 lasts only
        // until then).
        QVERIFY(doc.save());
        // A second document reads the file from disk, so what is compared is what was saved and
        // not what the first one still holds in memory.
        MXDocument again;
        QVERIFY(again.open(path));
        QStringList names;
        MXDocBookmarkManager *m2 = again.getBookMarkManager();
        for (int i = 0; i < m2->getBookmarkCount(); ++i)
            names << QString("%1@%2:%3,%4").arg(m2->getBookmark(i)->getName()).arg(m2->getBookmark(i)->pageNo())
                         .arg(m2->getBookmark(i)->pagePos().x()).arg(m2->getBookmark(i)->pagePos().y());
        // The OFD places come from the file, 25.4 mm times the page and 12.7 mm, so B2 is at
        // 192,48; the PDF ones are the points given to addBookmark, so B2 is at 50,17.
        const QString b2 = kind == "ofd" ? "B2@2:192,48" : "B2@2:50,17";
        const QString b3 = kind == "ofd" ? "B3@3:288,48" : "B3@3:75,17";
        QCOMPARE(names, QStringList({"B1 renamed@3:11,12", b2, b3, "新@4:40,50"}));
    }

    // Bookmarks and outline entries on pages 1, 2, 3 and 5 of 5 follow the
    // page edits; one on a deleted page reads page 0.
    void pageEdits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QList<int>>("pages");
        // The lists follow entries 1, 2, 3 and 5. Deleting page 2 gives 0 for its own entry and
        // lowers 3 and 5 to 2 and 4. Inserting at 2 raises all but the first. Moving 5 to 2 pushes
        // 2 and 3 to 3 and 4, and the moved page's entry reads 2.
        for (const char *kind : {"ofd", "pdf"}) {
            QTest::addRow("%s delete 2", kind) << kind << "delete" << QList<int>{1, 0, 2, 4};
            QTest::addRow("%s insert at 2", kind) << kind << "insert" << QList<int>{1, 3, 4, 6};
            QTest::addRow("%s move 5 to 2", kind) << kind << "move" << QList<int>{1, 3, 4, 2};
        }
    }
    void pageEdits()
    {
        QFETCH(QString, kind);
        QFETCH(QString, edit);
        QFETCH(QList<int>, pages);
        const QString path = write("edit." + kind, kind == "ofd" ? navOfd("x", "y") : navPdf());
        MXDocument doc;
        QVERIFY(doc.open(path));
        // Both managers are fetched before the edit and read again after it, so they have to
        // follow the change themselves; fetching them anew would not test that.
        MXDocBookmarkManager *marks = doc.getBookMarkManager();
        MXDocOutlineManager *outline = doc.getOutlineManager();
        QVERIFY(marks && outline);
        if (kind == "pdf")
            for (int p : {1, 2, 3, 5})
                QVERIFY(marks->addBookmark(-1, p, "B" + QString::number(p), QPoint(10, 10)));
        QCOMPARE(bookmarkPages(marks), QList<int>({1, 2, 3, 5}));
        QCOMPARE(outlinePages(outline), QList<int>({1, 2, 3, 5}));
        // The third entry points to page 3, which survives all three edits under a new number; its
        // place on the page must stay as it was.
        const QPoint kept = outline->getOutlineRoot()->child(2)->linkPos();
        if (edit == "delete")
            QVERIFY(doc.deletePage(2));
        else if (edit == "insert")
            QVERIFY(doc.insertPage(2, QSizeF(210, 297)));
        else
            QVERIFY(doc.movePage(5, 2));
        QCOMPARE(bookmarkPages(marks), pages);
        QCOMPARE(outlinePages(outline), pages);
        QCOMPARE(outline->getOutlineRoot()->child(2)->linkPos(), kept);
    }

    void outlineTree()
    {
        const QString path = write("tree.ofd", navOfd("x", "y"));
        MXDocument doc;
        QVERIFY(doc.open(path));
        MXDocOutline *root = doc.getOutlineManager()->getOutlineRoot();
        QVERIFY(root);
        // The root has no parent to be counted in, so its index is -1, while children count from
        // 0.
        QCOMPARE(root->getIndex(), -1);
        QCOMPARE(root->childCount(), 4);
        QVERIFY(!root->child(-1));
        QVERIFY(!root->child(4));
        QCOMPARE(root->child(2)->getIndex(), 2);
        QCOMPARE(root->child(0)->getName(), QStringLiteral("O1"));
        // An entry without the Expanded attribute counts as expanded; only an explicit false
        // closes it.
        QVERIFY(root->child(0)->isExpanded());
        QVERIFY(!root->child(1)->isExpanded());
        QCOMPARE(root->child(1)->linkPos(), QPoint(192, 48));
        // Deleting a middle child keeps the others in order.
        delete root->child(1);
        // Destroying a child takes it out of its parent's list, and the indexes close up: O3 moves
        // from 2 to 1. Pointers to the other children stay usable.
        QCOMPARE(root->childCount(), 3);
        QCOMPARE(root->child(1)->getName(), QStringLiteral("O3"));
        QCOMPARE(root->child(1)->getIndex(), 1);
    }

    void sampleOutlines()
    {
        const QString ofd = mxdoctest::samplesDir() + "/ofdrw__testImageNotFound.ofd";
        const QString pdf = mxdoctest::samplesDir() + "/libtasn1.pdf";
        if (!QFile::exists(ofd) || !QFile::exists(pdf))
            QSKIP("samples folder absent");
        MXDocument doc;
        QVERIFY(doc.open(ofd));
        MXDocOutline *root = doc.getOutlineManager()->getOutlineRoot();
        QCOMPARE(root->childCount(), 2);
        MXDocActionManager *actions = doc.getActionManager();
        QVERIFY(actions);
        // A null outline entry is allowed and yields no actions.
        QVERIFY(actions->getOulineAction(nullptr).isEmpty());
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(root->child(i)->linkPageNo(), i + 1);
            const QList<Info> list = actions->getOulineAction(root->child(i));
            QCOMPARE(list.size(), 1);
            // The action must name the same page as linkPageNo() above; these entries read with
            // position 0,0 and zoom 1.
            QCOMPARE(describe(list[0]), QStringLiteral("0||XYZ|%1|0,0,0,0|1").arg(i + 1));
        }
        MXDocument book;
        QVERIFY(book.open(pdf));
        MXDocOutline *top = book.getOutlineManager()->getOutlineRoot();
        QCOMPARE(top->child(0)->getName(), QStringLiteral("1 Introduction"));
        QCOMPARE(top->child(0)->linkPageNo(), 4);
        QCOMPARE(top->child(0)->linkPos(), QPoint(120, 96));
        QVERIFY(!top->child(1)->isExpanded());
        // The action manager that follows the page links reads the
        // outline's destinations too: the same page.
        QVERIFY(book.getActionManager());
        const QList<MXDocActionManager::ActionInfo> outlineActions = book.getActionManager()->getOulineAction(top->child(0));
        QCOMPARE(outlineActions.size(), 1);
        QCOMPARE(outlineActions.first().type, 0);
        QCOMPARE(outlineActions.first().page, 4);
    }

    // One row per link of page 1 (each in a band of its own).
    void decoding_data()
    {
        // A star in the expected text stands for the folder of the written file, which differs
        // from run to run. An empty expectation means no link is found at all, unlike type 6,
        // where the link is hit but there is nothing to do.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("goto xyz") << 0 << "0||XYZ|2|96,192,0,0|2";
        // The rectangle is the distance between the edges: 25.4 to 50.8 mm is 96 pixels wide, and
        // 25.4 to 76.2 mm is 192 high.
        QTest::newRow("goto fitr") << 1 << "0||FitR|3|96,96,96,192|0";
        QTest::newRow("goto bookmark") << 2 << "1|B3||0|0,0,0,0|0";
        QTest::newRow("uri with base") << 3 << "3|http://a/b/c/d.html||0|0,0,0,0|0";
        QTest::newRow("attachment") << 4 << "2|*a_b_x.txt.pdf||0|0,0,0,0|0";
        QTest::newRow("sound") << 5 << "4|*beep.wav||0|0,0,0,0|0";
        QTest::newRow("movie") << 6 << "5|*clip.mp4||0|0,0,0,0|0";
        QTest::newRow("movie of no file") << 7 << "6|||0|0,0,0,0|0";
        QTest::newRow("unknown kind") << 8 << "";
        QTest::newRow("uri with a newline") << 9 << "6|||0|0,0,0,0|0";
        QTest::newRow("uri with a scheme") << 10 << "3|mailto:a@b||0|0,0,0,0|0";
        // A missing attachment keeps its type 2 with an empty text, whereas a movie without a file
        // turns into type 6; callers have to test the text as well as the type.
        QTest::newRow("attachment that is not there") << 11 << "2|||0|0,0,0,0|0";
        QTest::newRow("uri over 8 KB") << 12 << "6|||0|0,0,0,0|0";
    }
    void decoding()
    {
        QFETCH(int, row);
        QFETCH(QString, expected);
        // At 70016 bytes the attachment is larger than 64 KB, so a copy cut off at that size would
        // fail the comparison of the bytes.
        const QByteArray attachment = QByteArray("%PDF attachment ") + QByteArray(70000, 'z');
        const QString path = write("decode.ofd", navOfd(attachment, "RIFF sound"));
        MXDocument doc;
        QVERIFY(doc.open(path));
        MXDocActionManager *m = doc.getActionManager();
        QVERIFY(m);
        // Aims at the middle of the row's band: row 4 gives (48, 408) and row 12, in the second
        // column, (624, 120). It must match the layout in decodingLinks.
        const QPointF at(48 + (row < 11 ? 0 : 576), 96 * (row % 11) + 24);
        const QList<Info> list = m->getAction(at, 1);
        // The quick test and the full decoding have to agree, also for the unknown kind, where
        // both find nothing.
        QCOMPARE(m->hasAction(at, 1), !expected.isEmpty());
        if (expected.isEmpty()) {
            QVERIFY(list.isEmpty());
            return;
        }
        QCOMPARE(list.size(), 1);
        QString got = describe(list[0]);
        if (expected.startsWith(QLatin1String("2|*")) || expected.startsWith(QLatin1String("4|*"))
            || expected.startsWith(QLatin1String("5|*"))) {
            // A written file: its name, where it lies, its bytes and mode.
            const QString file = list[0].text;
            // Takes the second field and drops the star: "2|*a_b_x.txt.pdf||0|..." gives
            // a_b_x.txt.pdf.
            const QString name = expected.section('|', 1, 1).mid(1);
            QVERIFY2(file.endsWith("/" + name), qPrintable(file));
            QCOMPARE(QFileInfo(file).absolutePath(), MXDocTempFiles::folder());
            QVERIFY(file.startsWith(m_cache.path()));
            const QByteArray bytes = mxdoctest::readFile(file);
            QCOMPARE(bytes, row == 4 ? attachment : row == 5 ? QByteArray("RIFF sound") : QByteArray("movie bytes"));
            struct stat st;
            QCOMPARE(stat(QFile::encodeName(file).constData(), &st), 0);
            // Read and write for the owner only, and no execute right, since the content comes
            // from whatever document was opened.
            QCOMPARE(int(st.st_mode & 0777), 0600);
            // Puts the star back in place of the real path, so the remaining fields can be
            // compared with the table row as one string.
            got.replace(list[0].text, "*" + name);
        }
        QCOMPARE(got, expected);
    }

    void openActions()
    {
        const QString path = write("open.ofd", navOfd("x", "y"));
        MXDocument doc;
        QVERIFY(doc.open(path));
        MXDocActionManager *m = doc.getActionManager();
        const QList<Info> docOpen = m->getDocOpenAction();
        QCOMPARE(docOpen.size(), 1);
        // The DO action leads to page ID 13, which is page 4; the type is 0, as for a goto link.
        QCOMPARE(describe(docOpen[0]), QStringLiteral("0||Fit|4|0,0,0,0|0"));
        // These calls also matter for the second half: they make the manager look at the pages
        // before the edits, so an answer remembered under an old number would show up there.
        QCOMPARE(m->getPageOpenAction(2).size(), 1);
        QCOMPARE(m->getPageOpenAction(2)[0].text, QStringLiteral("http://po/"));
        QVERIFY(m->getPageOpenAction(1).isEmpty());
        QVERIFY(m->getPageOpenAction(0).isEmpty());
        QVERIFY(m->getPageOpenAction(6).isEmpty());

        // What was learnt of each page follows it to its new number: after
        // a move and a deletion the page with the action is asked for
        // under its new number, and the one without under the old one.
        QVERIFY(doc.movePage(2, 1));
        // The move swaps pages 1 and 2, so the page with the action is now 1. Deleting page 2 then
        // leaves it in place, and deleting page 1 removes it together with its action.
        QCOMPARE(m->getPageOpenAction(1).size(), 1);
        QVERIFY(m->getPageOpenAction(2).isEmpty());
        QVERIFY(doc.deletePage(2));
        QCOMPARE(m->getPageOpenAction(1).size(), 1);
        QVERIFY(doc.deletePage(1));
        QVERIFY(m->getPageOpenAction(1).isEmpty());
    }

    void hitTest_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("records");
        // Row 0's link: x 0..96, y 0..48.
        QTest::newRow("inside") << QPointF(50, 20) << 1 << 1;
        // The edges belong to the link: both (0,0) and (96,48) hit, while half a pixel further out
        // does not.
        QTest::newRow("left top corner") << QPointF(0, 0) << 1 << 1;
        QTest::newRow("right bottom edge") << QPointF(96, 48) << 1 << 1;
        QTest::newRow("just outside") << QPointF(96.5, 20) << 1 << 0;
        // The point lies exactly on the link's left edge at 480, yet an area without width can
        // never be hit.
        QTest::newRow("zero width") << QPointF(480, 20) << 1 << 0;
        // Measured from the Boundary's corner at (480,96) the point is at (10,4), inside the
        // triangle; the one in the next row is at (120,54), inside the rectangle only, and also
        // below row 12's link, which ends at y 144.
        QTest::newRow("region hit") << QPointF(490, 100) << 1 << 1;
        QTest::newRow("rect but not region") << QPointF(600, 150) << 1 << 0;
        QTest::newRow("two overlapping") << QPointF(500, 300) << 1 << 2;
        // Page numbers count from 1, so 0, -1 and 6 of 5 pages must find nothing even though the
        // point would hit a link on page 1.
        QTest::newRow("page 0") << QPointF(50, 20) << 0 << 0;
        QTest::newRow("negative page") << QPointF(50, 20) << -1 << 0;
        QTest::newRow("beyond the pages") << QPointF(50, 20) << 6 << 0;
        QTest::newRow("page without links") << QPointF(50, 20) << 2 << 0;
    }
    void hitTest()
    {
        QFETCH(QPointF, at);
        QFETCH(int, page);
        QFETCH(int, records);
        const QString path = write("hit.ofd", navOfd("x", "y"));
        MXDocument doc;
        QVERIFY(doc.open(path));
        MXDocActionManager *m = doc.getActionManager();
        QCOMPARE(m->hasAction(at, page), records > 0);
        const QList<Info> list = m->getAction(at, page);
        QCOMPARE(list.size(), records);
        // Overlapping links are all returned, in the order they have in the page content, so a
        // caller taking the first gets the goto.
        if (records == 2) {
            QCOMPARE(list[0].type, 0);
            QCOMPARE(list[1].text, QStringLiteral("http://second/"));
        }
    }

    // Links to pages a 3-page file does not have: they hit, and decode to
    // nothing to do.
    void linksToMissingPages()
    {
        const QString path = mxdoctest::samplesDir() + "/ofdrw__ano.ofd";
        if (!QFile::exists(path))
            QSKIP("samples folder absent");
        MXDocument doc;
        QVERIFY(doc.open(path));
        MXDocActionManager *m = doc.getActionManager();
        QVERIFY(m->hasAction(QPointF(300, 110), 3));
        const QList<Info> list = m->getAction(QPointF(300, 110), 3);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].type, 6);
    }

    void joinAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("joined");
        // Exactly one slash stands between base and address, however many the two bring along; an
        // empty base adds none, and an address with its own scheme drops the base.
        QTest::newRow("base with slash") << "http://a/b/" << "c" << "http://a/b/c";
        QTest::newRow("both slashes") << "http://a/b/" << "/c" << "http://a/b/c";
        QTest::newRow("no slash") << "http://a/b" << "c" << "http://a/b/c";
        QTest::newRow("no base") << "" << "c" << "c";
        QTest::newRow("scheme wins") << "http://a/" << "https://x/y" << "https://x/y";
    }
    void joinAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, address);
        QFETCH(QString, joined);
        QCOMPARE(MXDocActionManager_Ofd::joinAddress(base, address), joined);
    }

    void cleanNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");
        QTest::newRow("plain") << "报告.pdf" << "报告.pdf";
        // Space, semicolon, dollar sign and backquote each become an underscore, while the
        // parentheses stay.
        QTest::newRow("shell characters") << "a b;x$(id)`.txt" << "a_b_x_(id)_.txt";
        // Only the part after the last slash or backslash is kept, so a name from a document
        // cannot choose another folder.
        QTest::newRow("path") << "../../etc/passwd" << "passwd";
        QTest::newRow("windows path") << "C:\\x\\y.doc" << "y.doc";
        QTest::newRow("leading dash and dots") << "-..-rf.sh" << "rf.sh";
        QTest::newRow("control characters") << "a\nb\t.c" << "a_b_.c";
        // Nothing follows the last slash, so the result is empty; store() answers an empty name
        // with an empty path, as tempFolder checks.
        QTest::newRow("nothing left") << "../" << "";
        QTest::newRow("empty") << "" << "";
        // The result is 156 + 4 = 160 characters: the stem is shortened and the suffix kept, so
        // the file type stays recognisable.
        QTest::newRow("long") << QString(300, 'x') + ".pdf" << QString(156, 'x') + ".pdf";
        // Device names are matched without regard to case and with any suffix set aside, as the
        // next rows show, but only as the whole stem: console.txt is left alone.
        QTest::newRow("DOS device") << "CON" << "_CON";
        QTest::newRow("DOS device with suffix") << "nul.txt" << "_nul.txt";
        QTest::newRow("numbered DOS device") << "com1.log" << "_com1.log";
        QTest::newRow("device name inside a word") << "console.txt" << "console.txt";
    }
    void cleanNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        QCOMPARE(MXDocTempFiles::cleanName(name), clean);
    }

    void tempFolder()
    {
        const QString dir = MXDocTempFiles::folder();
        QVERIFY(dir.startsWith(m_cache.path()));
        struct stat st;
        QCOMPARE(stat(QFile::encodeName(dir).constData(), &st), 0);
        // Nobody but the owner may enter or list the folder, in addition to the 0600 of the files
        // in it.
        QCOMPARE(int(st.st_mode & 0777), 0700);
        // The same bytes again give the same file; other bytes never
        // replace a file a user may have changed.
        const QString a = MXDocTempFiles::store("same.txt", QByteArray("one"));
        QCOMPARE(MXDocTempFiles::store("same.txt", QByteArray("one")), a);
        const QString b = MXDocTempFiles::store("same.txt", QByteArray("two"));
        // The counter goes before the suffix, so the second file keeps its type.
        QCOMPARE(QFileInfo(b).fileName(), QStringLiteral("same (2).txt"));
        QCOMPARE(mxdoctest::readFile(a), QByteArray("one"));
        QVERIFY(MXDocTempFiles::store("", QByteArray("x")).isEmpty());
        // This form takes a function that writes the content; when it returns false, the path is
        // empty and no half-written file may stay behind.
        QVERIFY(MXDocTempFiles::store("fail.txt", [](int) { return false; }).isEmpty());
        QVERIFY(!QFile::exists(dir + "/fail.txt"));
        // A folder that is a link is not used.
        QTemporaryDir other;
        // The place where the folder would be made is taken by a link to a real, existing
        // directory, so only a check for the link itself can reject it.
        const QString cache = other.filePath("cache");
        QVERIFY(QDir().mkpath(cache));
        QVERIFY(QFile::link(other.path(), cache + "/mirvex-opened"));
        const QString run = other.filePath("run");
        QVERIFY(QDir().mkpath(run));
        // Gives the owner alone access, which the XDG rules require of a runtime folder.
        QVERIFY(QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // Kept so that the process gets its own setting back once the fallback has been checked.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", cache.toUtf8());
        qputenv("XDG_RUNTIME_DIR", run.toUtf8());
        // The runtime folder stands in.
        QCOMPARE(MXDocTempFiles::folder(), run + "/mirvex-opened");
        // Points the cache back at this run's folder, and restores the runtime folder or removes
        // the variable if it had no value before.
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime);
    }
};

// Runs the tests with a core application only, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Navigation)
#include "tst_navigation.moc"
