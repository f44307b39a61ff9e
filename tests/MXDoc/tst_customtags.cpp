// The custom-tag manager: the tree it builds, adding and removing nodes
// (with what a refusal leaves), linking nodes to selected text, the
// re-reading after page edits, node and highlight lifetimes across remove,
// import and close, the exchange of whole trees through files, the shipped
// templates, and what the log may carry.
#include "MXDocCustomTag.h"
#include "MXDocCustomTagManager_Ofd.h"
#include "MXDocTextManager.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"
#include "Log.h"
#include "customtagtest.h"
#include "mxdoctest.h"
#include "zel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace CustomTagTest;

namespace {

// The tree as lines "name=text@page", indented by depth.
void dump(MXDocCustomTag *node, int depth, QStringList &out)
{
    // Goes depth first and writes the children of the node, not the node itself, so the root does
    // not appear and the top-level nodes have no indent. A node without a link prints page 0.
    for (int i = 0; i < node->childCount(); i++) {
        MXDocCustomTag *c = node->child(i);
        out << QString(depth, ' ') + c->getName() + "=" + c->getText() + "@" + QString::number(c->linkPageNo());
        dump(c, depth + 1, out);
    }
}

// A missing manager or root gives an empty list, so a comparison fails with a message instead of
// crashing.
QStringList tree(MXDocCustomTagManager *tags)
{
    QStringList out;
    if (tags && tags->getCustomTagRoot())
        dump(tags->getCustomTagRoot(), 0, out);
    return out;
}

// Follows the names from the root down and gives null as soon as one part has no match. Among
// siblings of the same name the first one is taken.
MXDocCustomTag *find(MXDocCustomTagManager *tags, const QString &path)
{
    MXDocCustomTag *node = tags->getCustomTagRoot();
    for (const QString &part : path.split('/')) {
        MXDocCustomTag *next = nullptr;
        for (int i = 0; node && i < node->childCount() && !next; i++)
            if (node->child(i)->getName() == part)
                next = node->child(i);
        node = next;
    }
    return node;
}

// Boxes of a chain, each with its page.
QList<QPair<qint64, QRectF>> boxes(MXTextInfo *chain, bool free = true)
{
    // Frees the chain unless told otherwise, so the caller must not use it afterwards. The boxes
    // are copies and stay valid, which lets tests compare them after a save or a close.
    QList<QPair<qint64, QRectF>> out;
    for (MXTextInfo *n = chain; n; n = n->next)
        out << qMakePair(n->pageNo, n->rect);
    if (free)
        MXTextInfo::freeChain(chain);
    return out;
}

// Glyph boxes of the page text drawn by one text object.
QList<QPair<qint64, QRectF>> objectBoxes(MXDocument &doc, int page, int ref)
{
    // The page number counts from 1, and ref is the object's ID in the page content. Nothing found
    // gives an empty list.
    QList<QPair<qint64, QRectF>> out;
    MXTextInfo *text = doc.getTextManager()->getText(page);
    for (MXTextInfo *n = text; n; n = n->next)
        if (n->textRef == ref)
            out << qMakePair(n->pageNo, n->rect);
    MXTextInfo::freeChain(text);
    return out;
}

// Five pages; Doc > Title (page 1), Body > Part (pages 2 and 3), Tail (page
// 5), Note with a text of its own.
QByteArray fivePages()
{
    // PageRef 1000 is page 1 and 1004 is page 5. The object IDs are ten times the page plus a
    // position: 11 draws "Alpha1", 22 draws "Beta2" and 32 draws "Beta3". Part therefore links two
    // objects on two pages.
    return taggedPackage({{"Tag_0.xml",
                              tagFile("<t:Title><ofd:ObjectRef PageRef=\"1000\">11</ofd:ObjectRef></t:Title>"
                                      "<t:Body><t:Part><ofd:ObjectRef PageRef=\"1001\">22</ofd:ObjectRef>"
                                      "<ofd:ObjectRef PageRef=\"1002\">32</ofd:ObjectRef></t:Part></t:Body>"
                                      "<t:Tail><ofd:ObjectRef PageRef=\"1004\">51</ofd:ObjectRef></t:Tail>"
                                      "<t:Note>secret words</t:Note>")}},
        true, 5)
        .bytes();
}

// A node with several links shows their texts joined in link order and the page of the first link,
// so Part reads "Beta2Beta3" at page 2. Note has text but no link, hence page 0.
const QStringList kFiveTree = {"Doc=@0", " Title=Alpha1@1", " Body=@0", "  Part=Beta2Beta3@2", " Tail=Alpha5@5",
                               " Note=secret words@0"};

} // namespace

// Most tests follow one pattern: open a package, change the tree through the manager or its nodes,
// and compare the dumped lines, often a second time after a save into a fresh document. This shows
// that the nodes in memory and the tags in the file stay in step.
class tst_CustomTags : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buildsTheTree();
    void addShapes_data();
    void addShapes();
    void relocateBySelectedText();
    void pageEditsReread_data();
    void pageEditsReread();
    void lifetimes();
    void exchangeThroughFiles();
    void refusalsKeepTreeFlagAndFile();
    void templatesImport();
    void sampleInvoice();
    void samplePdf();
    void logCarriesNoTagText();

private:
    QString write(const QByteArray &bytes, const QString &suffix = QStringLiteral("ofd"));
    QTemporaryDir m_dir;
};

void tst_CustomTags::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString tst_CustomTags::write(const QByteArray &bytes, const QString &suffix)
{
    // The counter gives each call a file of its own, so a test can hold several documents open,
    // and a save in one test cannot reach the input of another.
    static int n = 0;
    const QString path = m_dir.filePath(QStringLiteral("tags%1.%2").arg(++n).arg(suffix));
    return mxdoctest::writeFile(path, bytes) ? path : QString();
}

void tst_CustomTags::buildsTheTree()
{
    MXDocument doc;
    QVERIFY(doc.open(write(fivePages())));
    MXDocCustomTagManager *tags = doc.getCustomTagManager();
    QVERIFY(tags);
    // Asking again gives the same manager, so callers may keep the pointer while the document is
    // open.
    QCOMPARE(doc.getCustomTagManager(), tags);
    QCOMPARE(tree(tags), kFiveTree);
    MXDocCustomTag *root = tags->getCustomTagRoot();
    // The root is nobody's child and so has no position among siblings. Its one child here is Doc,
    // which makes 1 the first index out of range.
    QCOMPARE(root->getIndex(), -1);
    QVERIFY(!root->child(-1));
    QVERIFY(!root->child(1));
    QVERIFY(!root->getTextInfo());
    MXDocCustomTag *part = find(tags, "Doc/Body/Part");
    QCOMPARE(part->getIndex(), 0);
    QCOMPARE(part->linkPos(), QPoint(OfdTest::px(10), OfdTest::px(40)));
    // The highlight is the linked objects' glyphs, as the page text has them.
    MXTextInfo *chain = part->getTextInfo();
    QVERIFY(chain);
    // The head of a highlight chain carries a page and a box but refers to no glyph, character or
    // text object, unlike the chains of the text manager.
    QCOMPARE(chain->glyphIndex, -1);
    QCOMPARE(chain->character, -1);
    QCOMPARE(chain->textRef, -1);
    // The boxes follow the order of the links: first those on page 2, then those on page 3. The
    // call also frees the chain.
    QCOMPARE(boxes(chain), objectBoxes(doc, 2, 22) + objectBoxes(doc, 3, 32));
    // A text of the node's own is not a link, so there is nothing on a page to highlight.
    QVERIFY(!find(tags, "Doc/Note")->getTextInfo());

    // A document without tags has a root without children; a PDF too.
    MXDocument plain;
    QVERIFY(plain.open(write(taggedPackage({}, false).bytes())));
    QVERIFY(plain.getCustomTagManager()->getCustomTagRoot());
    QCOMPARE(plain.getCustomTagManager()->getCustomTagRoot()->childCount(), 0);
    MXDocument pdf;
    QVERIFY(pdf.open(write(mxdoctest::makePdf(2), "pdf")));
    QVERIFY(pdf.getCustomTagManager()->getCustomTagRoot());
    QCOMPARE(pdf.getCustomTagManager()->getCustomTagRoot()->childCount(), 0);
}

// Each step: "down|next|prev PATH NAME" on the node at PATH (empty PATH:
// the root), expecting a new node or, with "!" before the verb, null.
void tst_CustomTags::addShapes_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    // The lines below Doc, so that the rows can splice new nodes in. mid(1) leaves out Title, and
    // mid(0, 4) stops after Tail.
    const QStringList tail = {" Title=Alpha1@1", " Body=@0", "  Part=Beta2Beta3@2", " Tail=Alpha5@5",
                              " Note=secret words@0"};
    // addDown() appends: B comes after A, and both come after the Doc that was there before.
    QTest::newRow("addDown on the root twice")
        << QStringList{"down - A", "down - B"} << kFiveTree + QStringList{"A=@0", "B=@0"};
    QTest::newRow("next and prev of the first child")
        << QStringList{"next Doc/Title N", "prev Doc/Title P"}
        << QStringList{"Doc=@0", " P=@0", " Title=Alpha1@1", " N=@0"} + tail.mid(1);
    QTest::newRow("next and prev of a middle child")
        << QStringList{"next Doc/Body N", "prev Doc/Body P"}
        << QStringList{"Doc=@0", " Title=Alpha1@1", " P=@0", " Body=@0", "  Part=Beta2Beta3@2", " N=@0",
                       " Tail=Alpha5@5", " Note=secret words@0"};
    QTest::newRow("next and prev of the last child")
        << QStringList{"next Doc/Note N", "prev Doc/Note P"}
        << QStringList{"Doc=@0"} + tail.mid(0, 4) + QStringList{" P=@0", " Note=secret words@0", " N=@0"};
    QTest::newRow("top-level siblings")
        << QStringList{"next Doc N", "prev Doc P"} << QStringList{"P=@0"} + kFiveTree + QStringList{"N=@0"};
    // The root takes no siblings, and a name must not be empty, start with a digit or hold a
    // space, slash or ampersand. The step "!down Doc " ends in a space, so its name part is empty.
    QTest::newRow("refusals") << QStringList{"!next - A", "!prev - A", "!down Doc ", "!down Doc a b",
                                             "!down Doc 1a", "!down Doc a/b", "!down Doc a&b", "!next Doc/Title 1a"}
                              << kFiveTree;
}

void tst_CustomTags::addShapes()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    MXDocument doc;
    QVERIFY(doc.open(write(fivePages())));
    MXDocCustomTagManager *tags = doc.getCustomTagManager();
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    int accepted = 0;
    for (const QString &step : steps) {
        const QStringList parts = step.split(' ');
        const bool refused = parts.at(0).startsWith('!');
        const QString verb = parts.at(0).mid(refused ? 1 : 0);
        MXDocCustomTag *node = parts.at(1) == "-" ? tags->getCustomTagRoot() : find(tags, parts.at(1));
        QVERIFY2(node, qPrintable(step));
        // The name may itself hold spaces, as in "a b", and the split took it apart. Joining the
        // rest restores it; for a step that ends in a space it gives an empty name.
        const QString name = parts.mid(2).join(' ');
        MXDocCustomTag *added = verb == "down" ? node->addDown(name)
                                : verb == "next" ? node->addNext(name)
                                                 : node->addPrev(name);
        // A step marked with "!" must give null and one without it a node, so the two flags have
        // to differ.
        QVERIFY2((added != nullptr) != refused, qPrintable(step));
        if (added) {
            accepted++;
            QCOMPARE(added->getName(), name);
            QCOMPARE(added->parent(), verb == "down" ? node : node->parent());
        }
    }
    QCOMPARE(tree(tags), expected);
    // Each accepted step signals once and a refused one not at all. A row of refusals alone must
    // also leave the document unmodified.
    QCOMPARE(modified.count(), accepted);
    QCOMPARE(doc.isDocModifyed(), accepted > 0);
    // What the tree shows is what the document holds.
    const QString saved = m_dir.filePath(QStringLiteral("shape-%1.ofd").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    QVERIFY(doc.saveAs(saved));
    MXDocument again;
    QVERIFY(again.open(saved));
    QCOMPARE(tree(again.getCustomTagManager()), expected);
}

void tst_CustomTags::relocateBySelectedText()
{
    MXDocument doc;
    QVERIFY(doc.open(write(fivePages())));
    MXDocCustomTagManager *tags = doc.getCustomTagManager();
    MXDocCustomTag *title = find(tags, "Doc/Title");
    // A selection over both text objects of page 4, linked as the semantic
    // tree view links it: the first glyph replaces, each new object adds.
    MXTextInfo *selection = doc.getTextManager()->getText(4);
    QVERIFY(selection);
    // With false as the last argument the new link takes the place of the old ones, which drops
    // "Alpha1" from the node.
    QVERIFY(title->relocate(int(selection->pageNo), selection->textRef, false));
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    // Neighbouring glyphs mostly belong to the same object. Remembering the last one makes a
    // single call per object instead of one per glyph.
    int previous = selection->textRef;
    for (MXTextInfo *n = selection->next; n; n = n->next) {
        if (n->textRef != previous)
            QVERIFY(title->relocate(int(n->pageNo), n->textRef, true));
        previous = n->textRef;
    }
    // Linking an object again adds nothing.
    QVERIFY(title->relocate(4, 41, true));
    MXTextInfo::freeChain(selection);
    QCOMPARE(title->getText(), QString("Alpha4Beta4"));
    QCOMPARE(title->linkPageNo(), 4);
    QCOMPARE(boxes(title->getTextInfo()), objectBoxes(doc, 4, 41) + objectBoxes(doc, 4, 42));
    // The spy starts after the first relocate(), so it sees object 42 added in the loop and object
    // 41 linked again. The repeated link still signals a change although the text stays the same.
    QCOMPARE(modified.count(), 2);
    // Refused: a PDF-style line number, a path object, a page without it.
    modified.clear();
    // The number is 65538, which is no object on this page.
    QVERIFY(!title->relocate(4, (1 << 16) | 2, false));
    QVERIFY(!title->relocate(4, 43, false));
    QVERIFY(!title->relocate(1, 41, false));
    // The root is a mere container and cannot be linked.
    QVERIFY(!tags->getCustomTagRoot()->relocate(4, 41, false));
    QCOMPARE(title->getText(), QString("Alpha4Beta4"));
    QCOMPARE(modified.count(), 0);
}

// Each edit, then each node's expected link page.
void tst_CustomTags::pageEditsReread_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QList<int>>("pages"); // Title, Part, Tail
    // Part keeps its link on page 2 and loses the one on page 3. Tail moves from page 5 to 4.
    QTest::newRow("delete 3") << "delete 3" << QList<int>{1, 2, 4};
    // Part loses its first link, and the second takes over: its page 3 has become page 2, so the
    // number is the same as in the row above for another reason.
    QTest::newRow("delete 2") << "delete 2" << QList<int>{1, 2, 4};
    // Title had its only link on the deleted page and reads 0. Part's first page moves from 2 to
    // 1.
    QTest::newRow("delete 1") << "delete 1" << QList<int>{0, 1, 4};
    // Page 5 takes place 2 and pushes pages 2 to 4 up by one, so Part goes from 2 to 3 and Title
    // stays.
    QTest::newRow("move 5 to 2") << "move 5 2" << QList<int>{1, 3, 2};
    // The new page takes place 1 itself, so all the old pages move up by one.
    QTest::newRow("insert at 1") << "insert 1" << QList<int>{2, 3, 6};
}

void tst_CustomTags::pageEditsReread()
{
    QFETCH(QString, edit);
    QFETCH(QList<int>, pages);
    MXDocument doc;
    QVERIFY(doc.open(write(fivePages())));
    // The manager is fetched before the edit and used after it, so the new page numbers must come
    // from a tree that follows the edit and not from a first reading. The nodes are looked up
    // again afterwards, since an edit may rebuild them.
    MXDocCustomTagManager *tags = doc.getCustomTagManager();
    const QStringList e = edit.split(' ');
    if (e.at(0) == "delete")
        QVERIFY(doc.deletePage(e.at(1).toInt()));
    else if (e.at(0) == "move")
        QVERIFY(doc.movePage(e.at(1).toInt(), e.at(2).toInt()));
    else
        QVERIFY(doc.insertPage(e.at(1).toInt(), QSizeF(100, 100)));
    const QList<int> actual = {find(tags, "Doc/Title")->linkPageNo(), find(tags, "Doc/Body/Part")->linkPageNo(),
                               find(tags, "Doc/Tail")->linkPageNo()};
    QCOMPARE(actual, pages);
    // A node whose page is gone reads no link and no highlight.
    if (pages.first() == 0)
        QVERIFY(!find(tags, "Doc/Title")->getTextInfo());
}

void tst_CustomTags::lifetimes()
{
    const QString path = write(fivePages());
    {
        // Closing with highlights held: the tree goes after the engine
        // document, its highlights with it.
        MXDocument doc;
        QVERIFY(doc.open(path));
        MXDocCustomTagManager *tags = doc.getCustomTagManager();
        // A highlight chain belongs to whoever asked for it. It must stay readable after the
        // document is closed and be freed by the caller.
        MXTextInfo *held = find(tags, "Doc/Title")->getTextInfo();
        QVERIFY(held);
        doc.close();
        QCOMPARE(held->pageNo, qint64(1));
        MXTextInfo::freeChain(held);
    }
    MXDocument doc;
    QVERIFY(doc.open(path));
    MXDocCustomTagManager *tags = doc.getCustomTagManager();
    // Removing a parent takes its subtree, in memory and in the document.
    MXDocCustomTag *body = find(tags, "Doc/Body");
    QVERIFY(body->remove());
    QCOMPARE(tree(tags), QStringList({"Doc=@0", " Title=Alpha1@1", " Tail=Alpha5@5", " Note=secret words@0"}));
    // An import rebuilds the tree; nodes held before are gone, new ones work.
    const QString xml = m_dir.filePath("lifetimes.xml");
    QVERIFY(tags->exportCustomTagToXml(xml));
    QVERIFY(tags->importCustomTagFromXml(xml));
    // Node pointers from before the import are invalid, so the title has to be looked up in the
    // new tree.
    MXDocCustomTag *title = find(tags, "Doc/Title");
    QVERIFY(title->relocate(2, 21, false));
    QCOMPARE(title->getText(), QString("Alpha2"));
    // After the close, nodes refuse without touching the engine.
    doc.close();
    // The manager and its nodes outlive close() as objects, so held pointers can still be called
    // while doc exists; they answer with false or null.
    QVERIFY(!title->relocate(2, 22, false));
    QVERIFY(!title->addNext("X"));
    QVERIFY(!title->remove());
    QVERIFY(!tags->exportCustomTagToXml(xml));
    QVERIFY(!tags->importCustomTagFromXml(xml));
}

void tst_CustomTags::exchangeThroughFiles()
{
    MXDocument doc;
    QVERIFY(doc.open(write(fivePages())));
    MXDocCustomTagManager *tags = doc.getCustomTagManager();
    // A name outside ASCII has to pass through the exported file and the saved package unharmed.
    find(tags, "Doc/Title")->addDown("子节点");
    const QStringList before = tree(tags);
    const QString first = m_dir.filePath("first.xml"), second = m_dir.filePath("second.xml");
    QVERIFY(tags->exportCustomTagToXml(first));
    QVERIFY(tags->importCustomTagFromXml(first));
    // The import replaces the tree. Had it added to the existing one, every node would appear
    // twice.
    QCOMPARE(tree(tags), before);
    QVERIFY(tags->exportCustomTagToXml(second));
    // Export, import and export again must give the same bytes, so a round trip neither reorders
    // nor reformats anything.
    QCOMPARE(mxdoctest::readFile(second), mxdoctest::readFile(first));
    // Into another document, and through its save.
    MXDocument other;
    // The other document has the same five pages but no tags. The references in the file then find
    // the same objects, and the whole dump, with texts and page numbers, can be compared.
    QVERIFY(other.open(write(taggedPackage({}, false, 5).bytes())));
    QVERIFY(other.getCustomTagManager()->importCustomTagFromXml(first));
    QVERIFY(other.isDocModifyed());
    const QString saved = m_dir.filePath("exchanged.ofd");
    QVERIFY(other.saveAs(saved));
    MXDocument again;
    QVERIFY(again.open(saved));
    QCOMPARE(tree(again.getCustomTagManager()), before);
}

void tst_CustomTags::refusalsKeepTreeFlagAndFile()
{
    MXDocument doc;
    QVERIFY(doc.open(write(fivePages())));
    MXDocCustomTagManager *tags = doc.getCustomTagManager();
    QSignalSpy modified(&doc, &MXDocument::docModifyed);
    // The first case is well-formed XML, so it is refused for its document type and entity and not
    // for bad syntax. The second closes its elements in the wrong order, and the third has no
    // bytes at all.
    const struct {
        const char *name;
        QByteArray bytes;
    } refused[] = {
        {"doctype", "<!DOCTYPE x [<!ENTITY e \"a\">]><X>&e;</X>"},
        {"broken", "<X><Y></X>"},
        {"empty", ""},
    };
    for (const auto &r : refused) {
        const QString path = write(r.bytes, "xml");
        QVERIFY2(!tags->importCustomTagFromXml(path), r.name);
        QCOMPARE(tree(tags), kFiveTree);
    }
    // Over 64 MiB: refused by its size, before it is read.
    const QString big = m_dir.filePath("big.xml");
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One byte over the limit. Setting the length avoids writing 64 MiB of data, and most file
        // systems store such a file without filling it.
        QVERIFY(f.resize(MXDocCustomTagManager_Ofd::kMaxImportBytes + 1));
    }
    QVERIFY(!tags->importCustomTagFromXml(big));
    QVERIFY(!tags->importCustomTagFromXml(m_dir.filePath("missing.xml")));
    QCOMPARE(tree(tags), kFiveTree);
    // No refused import may signal, not even one that failed halfway through the parsing.
    QCOMPARE(modified.count(), 0);
    QVERIFY(!doc.isDocModifyed());

    // A failed export leaves an existing file alone.
    QVERIFY(!tags->exportCustomTagToXml(m_dir.filePath("no/such/folder/x.xml")));
    const QString kept = write("keep me", "xml");
    // Closing the document makes the export fail although the target could be written, so the
    // file's bytes show whether the target was touched too early.
    doc.close();
    QVERIFY(!tags->exportCustomTagToXml(kept));
    QCOMPARE(mxdoctest::readFile(kept), QByteArray("keep me"));
}

void tst_CustomTags::templatesImport()
{
    const QString sample = QDir(MirvexTest::samplesDir()).filePath("ofdrw__n.ofd");
    if (!QFile::exists(sample))
        QSKIP("ofdrw__n.ofd is not among the samples");
    const QDir templates(QStringLiteral(MIRVEX_SOURCE_DIR "/config/template"));
    const struct {
        const char *file;
        QStringList topLevel;
    } cases[] = {
        {"语义树模板最简.xml", {"标题", "正文", "发文机关署名", "成文日期"}},
        {"语义树模板.xml", {"公文标识", "文种", "份号", "密级和保密期限", "紧急程度", "发文机关标志", "发文字号",
                          "签发人", "标题", "主送机关", "附件说明", "发文机关或签发人署名", "成文日期", "附注",
                          "抄送机关", "印发机关", "印发日期", "发布层次"}},
    };
    // Each template goes into a freshly opened document, so neither sees the tree of the other.
    for (const auto &c : cases) {
        MXDocument doc;
        QVERIFY(doc.open(sample));
        MXDocCustomTagManager *tags = doc.getCustomTagManager();
        QVERIFY2(tags->importCustomTagFromXml(templates.filePath(QString::fromUtf8(c.file))), c.file);
        MXDocCustomTag *root = tags->getCustomTagRoot();
        // A template has a single top node; the names listed above are the children of that node.
        QCOMPARE(root->childCount(), 1);
        QStringList names;
        for (int i = 0; i < root->child(0)->childCount(); i++)
            names << root->child(0)->child(i)->getName();
        QCOMPARE(names, c.topLevel);
        // The number of names, 4 or 18, keeps the two saved files apart.
        const QString saved = m_dir.filePath(QStringLiteral("template-%1.ofd").arg(names.size()));
        QVERIFY(doc.saveAs(saved));
        MXDocument again;
        QVERIFY(again.open(saved));
        QCOMPARE(tree(again.getCustomTagManager()), tree(tags));
    }
}

void tst_CustomTags::sampleInvoice()
{
    const QString sample = QDir(MirvexTest::samplesDir()).filePath("ofdrw__999.ofd");
    if (!QFile::exists(sample))
        QSKIP("ofdrw__999.ofd is not among the samples");
    // The test saves in place, so it works on a copy and leaves the sample as it is. The sample is
    // also needed later for comparing the entries.
    const QString copy = m_dir.filePath("invoice.ofd");
    QVERIFY(QFile::copy(sample, copy));
    MXDocument doc;
    QVERIFY(doc.open(copy));
    MXDocCustomTagManager *tags = doc.getCustomTagManager();
    MXDocCustomTag *code = find(tags, "eInvoice/InvoiceCode");
    QVERIFY(code);
    QCOMPARE(code->getText(), QString("050001700111"));
    QCOMPARE(code->linkPageNo(), 1);
    QCOMPARE(boxes(code->getTextInfo()), objectBoxes(doc, 1, 69));
    QCOMPARE(find(tags, "eInvoice/Buyer/BuyerName")->getText(), QString("个人"));
    // Add, link and remove, save over the copy, and read it back.
    MXDocCustomTag *added = find(tags, "eInvoice")->addDown("Remark");
    QVERIFY(added);
    QVERIFY(added->relocate(1, 70, false));
    QVERIFY(find(tags, "eInvoice/Checker")->remove());
    const QStringList before = tree(tags);
    // Taken as copied boxes before the save, because the document and its chains are gone when
    // they are compared.
    const auto highlight = boxes(added->getTextInfo());
    QVERIFY(!highlight.isEmpty());
    QVERIFY(doc.save());
    doc.close();
    // Only the tag file that changed is written again.
    QMap<QByteArray, QByteArray> original, written;
    for (const OfdTest::StoredEntry &e : OfdTest::storedEntries(mxdoctest::readFile(sample)))
        original.insert(e.name, e.data);
    for (const OfdTest::StoredEntry &e : OfdTest::storedEntries(mxdoctest::readFile(copy)))
        written.insert(e.name, e.data);
    // The save neither adds nor drops an entry. The loop below then compares the data of all
    // entries but the tag file.
    QCOMPARE(written.keys(), original.keys());
    for (const QByteArray &name : original.keys())
        if (name != "Doc_0/Tags/Tag_Invoice.xml")
            QVERIFY2(written.value(name) == original.value(name), name.constData());
    MXDocument again;
    QVERIFY(again.open(copy));
    MXDocCustomTagManager *reread = again.getCustomTagManager();
    QCOMPARE(tree(reread), before);
    const auto rereadHighlight = boxes(find(reread, "eInvoice/Remark")->getTextInfo());
    // The sizes are compared first so that the loop cannot run past the end of the shorter list.
    QCOMPARE(rereadHighlight.size(), highlight.size());
    for (int i = 0; i < highlight.size(); i++) {
        QCOMPARE(rereadHighlight.at(i).first, highlight.at(i).first);
        // The positions went through the saved file and back, so they are compared with a small
        // tolerance and not for equality.
        QVERIFY(qAbs(rereadHighlight.at(i).second.x() - highlight.at(i).second.x()) < 0.01);
        QVERIFY(qAbs(rereadHighlight.at(i).second.y() - highlight.at(i).second.y()) < 0.01);
    }
}

void tst_CustomTags::samplePdf()
{
    const QString sample = QDir(MirvexTest::samplesDir()).filePath("libtasn1.pdf");
    if (!QFile::exists(sample))
        QSKIP("libtasn1.pdf is not among the samples");
    const QString copy = m_dir.filePath("libtasn1.pdf");
    QVERIFY(QFile::copy(sample, copy));
    // The copy takes over the sample's permissions. If the sample is read-only, saving over the
    // copy could fail for a reason that has nothing to do with tags.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    MXDocument doc;
    QVERIFY(doc.open(copy));
    MXDocCustomTagManager *tags = doc.getCustomTagManager();
    MXDocCustomTag *root = tags->getCustomTagRoot();
    MXDocCustomTag *manual = root->addDown("Manual");
    QVERIFY(manual);
    MXDocCustomTag *title = manual->addDown("标题");
    MXDocCustomTag *gone = manual->addDown("Gone");
    QVERIFY(title && gone);
    // Link a selection of page 3's text: its first two lines.
    MXTextInfo *page = doc.getTextManager()->getText(3);
    QVERIFY(page);
    // In a PDF the textRef stands for a line of the page, so a link made from one glyph covers its
    // whole line.
    QVERIFY(title->relocate(3, page->textRef, false));
    MXTextInfo *second = page->next;
    // Skips the rest of the first line and stops at the first glyph of the next, or at null if the
    // page has one line only.
    while (second && second->textRef == page->textRef)
        second = second->next;
    QVERIFY(second);
    QVERIFY(title->relocate(3, second->textRef, true));
    // The second pointer leads into this chain, so the chain may be freed only after its last use
    // above.
    MXTextInfo::freeChain(page);
    // Only checked for being present. The exact text is compared below, through the dump before
    // and after the save.
    QVERIFY(!title->getText().isEmpty());
    QCOMPARE(title->linkPageNo(), 3);
    // Removed before the dump is taken, so the reopened file must not bring the node back.
    QVERIFY(gone->remove());
    const QStringList before = tree(tags);
    const auto highlight = boxes(title->getTextInfo());
    QVERIFY(!highlight.isEmpty());
    QVERIFY(doc.save());
    doc.close();
    MXDocument again;
    QVERIFY(again.open(copy));
    QCOMPARE(tree(again.getCustomTagManager()), before);
    const auto reread = boxes(find(again.getCustomTagManager(), "Manual/标题")->getTextInfo());
    QCOMPARE(reread.size(), highlight.size());
    for (int i = 0; i < highlight.size(); i++) {
        QCOMPARE(reread.at(i).first, highlight.at(i).first);
        QVERIFY(qAbs(reread.at(i).second.x() - highlight.at(i).second.x()) < 0.01);
        QVERIFY(qAbs(reread.at(i).second.width() - highlight.at(i).second.width()) < 0.01);
    }
}

void tst_CustomTags::logCarriesNoTagText()
{
    const QString logPath = m_dir.filePath("tags.log");
    Log::instance()->init(logPath);
    Log::instance()->enable(true);
    {
        MXDocument doc;
        QVERIFY(doc.open(write(fivePages())));
        MXDocCustomTagManager *tags = doc.getCustomTagManager();
        // Adding a node runs the code that handles its name while the log is on.
        find(tags, "Doc")->addDown("PrivateName");
    }
    // Switched off after the inner block, so what closing the document logs is covered too.
    Log::instance()->enable(false);
    const QByteArray log = mxdoctest::readFile(logPath);
    // Shows that the tag code did write to the log. Without it, the checks below would also pass
    // on an empty log.
    QVERIFY(log.contains("MXDocCustomTag_Ofd loadTag()"));
    // The three strings stand for the three kinds of content: a node's own text, the page text
    // behind a link, and the name of a new node.
    QVERIFY(!log.contains("secret words"));
    QVERIFY(!log.contains("Alpha1"));
    QVERIFY(!log.contains("PrivateName"));
}

QTEST_MAIN(tst_CustomTags)
#include "tst_customtags.moc"
