// The document frame's reading of the semantic tree for the embedding
// page: getTaggedText walks a path of tag names, findCustomTag one level.
#include "frametest.h"

#include "MXDocCustomTag.h"
#include "MXDocCustomTagManager.h"
#include "MXDocManager.h"
#include "customtagtest.h"

#include <QTemporaryDir>
#include <QtTest>

using FrameTest::TestDocFrame;
using namespace CustomTagTest;

// Writes one OFD package with a tag tree to a temporary folder, then loads it into a new frame for
// each test and compares the text found under tag names. initTestCase must succeed first, because
// the tests share the path it leaves in m_path and do not change the file. The expected texts
// cover tags that point at page objects as well as tags that hold their own words.
class tst_FrameTags : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void taggedText_data();
    void taggedText();
    void findCustomTagOneLevel();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void tst_FrameTags::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MXDocManager::instance();
    m_path = m_dir.filePath(QStringLiteral("tags.ofd"));
    // Title and Part hold only references to page objects, so the expected "Alpha1" and "Beta2"
    // stand nowhere in this XML. The two Note tags carry their words inline and give the case of a
    // repeated name.
    const QByteArray tags = tagFile(
        "<t:Title><ofd:ObjectRef PageRef=\"1000\">11</ofd:ObjectRef></t:Title>"
        "<t:Body><t:Part><ofd:ObjectRef PageRef=\"1001\">22</ofd:ObjectRef></t:Part></t:Body>"
        "<t:Note>own words</t:Note><t:Note>second note</t:Note>");
    QVERIFY(MirvexTest::writeFile(m_path, taggedPackage({{"Tag_0.xml", tags}}).bytes()));
}

void tst_FrameTags::taggedText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::newRow("a tag") << "Doc/Title" << "Alpha1";
    QTest::newRow("three levels") << "Doc/Body/Part" << "Beta2";
    QTest::newRow("last part missing: the deepest found") << "Doc/Note/Missing" << "own words";
    QTest::newRow("first of two with the name") << "Doc/Note" << "own words";
    // With no first match there is no deeper tag to fall back on, so the answer is empty, unlike
    // the Doc/Note/Missing row.
    QTest::newRow("first part missing") << "Missing/Title" << "";
    QTest::newRow("leading slash matches no name") << "/Doc/Title" << "";
    QTest::newRow("trailing slash") << "Doc/Body/Part/" << "Beta2";
    QTest::newRow("empty") << "" << "";
}

void tst_FrameTags::taggedText()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    TestDocFrame frame;
    QVERIFY(frame.loadFile(m_path));
    QCOMPARE(frame.getTaggedText(path), text);
    TestDocFrame empty;
    QCOMPARE(empty.getTaggedText(path), QString());
}

void tst_FrameTags::findCustomTagOneLevel()
{
    TestDocFrame frame;
    QVERIFY(frame.loadFile(m_path));
    MXDocCustomTag *root = frame.getDoc()->getCustomTagManager()->getCustomTagRoot();
    // A start value that no tag holds shows whether a failed lookup writes to the string.
    QString text = QStringLiteral("unchanged");
    QVERIFY(!frame.findCustomTag(nullptr, QStringLiteral("Doc"), text));
    QVERIFY(!frame.findCustomTag(root, QStringLiteral("Title"), text)); // not a top-level tag
    QCOMPARE(text, QStringLiteral("unchanged"));
    MXDocCustomTag *doc = frame.findCustomTag(root, QStringLiteral("Doc"), text);
    QVERIFY(doc);
    QCOMPARE(text, QString()); // the top-level tag has no text of its own
    // Title is the first child of Doc, so the pointer check proves that the tag itself is
    // returned, not just its text.
    QCOMPARE(frame.findCustomTag(doc, QStringLiteral("Title"), text), doc->child(0));
    QCOMPARE(text, QStringLiteral("Alpha1"));
}

QTEST_MAIN(tst_FrameTags)
#include "tst_frametags.moc"
